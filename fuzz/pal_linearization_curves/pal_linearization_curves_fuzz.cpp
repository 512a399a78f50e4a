// Companding-curve and linearization-curve records of any content (knot counts 0..255, knots in any order, any
// bit counts) fed to linearization2_0, and any HDR decompanding control and bit depth fed to hdr_pwldecomp_1.
// Each knot array is allocated at its exact count, so a read past the record's knots is caught.
#include "fuzz_reader.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Takes count values into a heap block of that many elements. A count of zero yields a null
// pointer, so an empty record reaches the kernel with no array at all. The caller must hold the
// returned owner for as long as the record's raw pointer is used.
template <typename T> std::unique_ptr<T[]> TakeArray(fuzz_reader::Reader &r, size_t count)
{
    std::unique_ptr<T[]> a(new T[count == 0 ? 1 : count]);
    for (size_t i = 0; i < count; ++i)
    {
        a[i] = r.Take<T>();
    }
    return count == 0 ? nullptr : std::move(a);
}

void Linearization(fuzz_reader::Reader &r)
{
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    rk.metadata[0] = r.Take<int8_t>();
    rk.metadata[1] = r.Take<uint8_t>() & 1;
    ka_pal_sve_input hdr_merge{};
    ka_pal_rgb_ir_2_0_input rgb_ir{};
    ka_pal_exposure_input exposure{};
    ka_pal_x2i_md_1_0_input sve{};
    ka_pal_wb_gains_input wb{};
    ka_pal_dol_input dol{};
    // The defaults come first because the fields set below override them; the other way round they
    // could be lost.
    ka_pal_set_input_defaults_exposure(&exposure);
    exposure.apply_dg_in_zeb = 1;
    exposure.num_of_exposures = 1;
    exposure.digital_gain[0] = r.Take<float>();
    ka_cmc_color_filter_record cfa{};
    cfa.param_b = r.Take<uint16_t>();
    ka_pal_black_level_input black{};
    black.cc1 = r.Take<float>();
    black.cc2 = r.Take<float>();
    black.cc3 = r.Take<float>();
    black.cc4 = r.Take<float>();

    direct_cmc_parsed_sensor_decompand d{};
    d.enabled = r.Take<uint8_t>();
    d.pedestal = r.Take<uint16_t>();
    d.input_bits = r.Take<uint8_t>();
    d.output_bits = r.Take<uint8_t>();
    d.knot_count = r.Take<uint8_t>();
    // d_x and d_y own the knots while d only borrows them, so they must live until the kernel call
    // at the end. The same holds for the arrays of k and l.
    auto d_x = TakeArray<uint16_t>(r, d.knot_count);
    auto d_y = TakeArray<uint32_t>(r, d.knot_count);
    d.input_knots = d_x.get();
    d.output_knots = d_y.get();

    direct_cmc_parsed_pwl_compression k{};
    k.enabled = r.Take<uint8_t>();
    k.segment_count = r.Take<uint8_t>();
    // Segments are bounded by knots, so there is one knot more than segments: 3 segments take 4
    // knots, 3 starts and 3 slopes. With no segments a single knot remains and the other two
    // pointers are null.
    auto k_knots = TakeArray<uint32_t>(r, k.segment_count + 1u);
    auto k_start = TakeArray<uint16_t>(r, k.segment_count);
    auto k_slope = TakeArray<uint16_t>(r, k.segment_count);
    k.knots = k_knots.get();
    k.segment_start = k_start.get();
    k.slope = k_slope.get();

    direct_cmc_parsed_linearization l{};
    l.enabled = r.Take<uint8_t>();
    l.knot_count = r.Take<uint8_t>();
    auto l_x = TakeArray<int32_t>(r, l.knot_count);
    auto l_y = TakeArray<uint32_t>(r, l.knot_count);
    l.input_knots = l_x.get();
    l.output_knots = l_y.get();

    // Each low bit passes or withholds one record: 5 passes d and l and leaves k null. The records
    // are read from the input either way, so this byte does not change how the bytes before it are
    // laid out.
    const uint8_t present = r.Take<uint8_t>();
    std::vector<uint8_t> payload(sizeof(uint32_t) * 4242);
    // No output value is checked; the run looks for bad reads, bad writes and arithmetic errors.
    ka_pal_compute_linearization2_0(&rk, &hdr_merge, &rgb_ir, &exposure, &sve, &cfa, &black, &wb, &dol,
                                    (present & 1) ? &d : nullptr, (present & 2) ? &k : nullptr,
                                    (present & 4) ? &l : nullptr, payload.data());
}

void PwlDecompanding(fuzz_reader::Reader &r)
{
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    ka_cmc_color_filter_record cfa{};
    cfa.param_b = r.Take<uint16_t>();
    ka_pal_hdr_pwldecomp_1_input in{};
    // The switches are taken as full integers, not folded to 0 or 1, so the kernel also meets
    // values outside the usual ones.
    in.enable = r.Take<int32_t>();
    in.MSBalign = r.Take<int32_t>();
    in.decompress_enable = r.Take<int32_t>();
    for (int32_t &v : in.knots)
    {
        v = r.Take<int32_t>();
    }
    for (int32_t &v : in.slope_shifts)
    {
        v = r.Take<int32_t>();
    }
    in.use64 = r.Take<int32_t>();
    std::vector<uint8_t> payload(784);
    // The last byte decides whether the colour-filter record is given or null.
    ka_pal_compute_hdr_pwldecomp_1(&rk, r.Take<uint8_t>() & 1 ? &cfa : nullptr, &in, payload.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader r{data, size};
    // The low bit of the first byte picks the kernel, and the chosen body reads on from the second
    // byte.
    if (r.Take<uint8_t>() & 1)
    {
        PwlDecompanding(r);
    }
    else
    {
        Linearization(r);
    }
    return 0;
}
