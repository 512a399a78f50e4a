// Arbitrary characterisation defect-pixel records (offsets, periods, pixel counts and entries), colour-filter
// records and exposures into the dpc_2_0, dpc_1_3 and gd_dpc_2_1 kernels. The pixel entries and every payload sit
// at the end of a heap block of exactly their size, so no read past the record's first 32 pixels and no write
// past a record goes unseen; a record that lists more than 32 pixels must leave the phase-detection tables as a
// run without the record leaves them. The input begins as the pattern routines' target reads it, so their
// corpus seeds this one.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_paf_pattern.h"
#include "pal_dpc_fuzz.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

struct Payload
{
    explicit Payload(size_t n) : size(n), bytes(new uint8_t[n])
    {
        std::memset(bytes.get(), 0xEE, n);
    }
    size_t size;
    std::unique_ptr<uint8_t[]> bytes;
};

bool SameWords(const Payload &a, const Payload &b, uint32_t word, uint32_t count)
{
    return std::memcmp(a.bytes.get() + 4 * word, b.bytes.get() + 4 * word, 4 * count) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader in{data, size};
    DpcRecordInput input;
    // A record that claims more pixels than are read carries the 32 that may be read.
    ReadDpcRecord(in, input, ka_pal_paf_max_pixels);
    ka_cmc_pdaf_pixel_record &record = input.record;
    ka_isp_vyr_resolution_info &history = input.history;
    std::vector<uint8_t> &color_filter = input.color_filter;

    ka_pal_exposure_input exposure;
    ka_pal_set_input_defaults(13749, &exposure);
    exposure.num_of_exposures = in.Take<uint8_t>() % 6;
    for (int32_t &time : exposure.exposure_times)
    {
        time = in.Take<int16_t>();
    }
    ka_pal_dpc_2_0_input dpc20;
    ka_pal_set_input_defaults(10368, &dpc20);
    dpc20.directional_details_thr = in.Take<uint8_t>() % 101;
    dpc20.softness_thr = in.Take<uint8_t>() % 128;
    ka_pal_dpc_1_3_input dpc13;
    ka_pal_set_input_defaults(37707, &dpc13);
    ka_pal_vyr_disparity_input gd;
    ka_pal_set_input_defaults(56116, &gd);
    ka_pal_sve_input merge;
    ka_pal_set_input_defaults(51557, &merge);
    merge.enable = in.Take<uint8_t>() & 1;
    ka_pal_wb_gains_input wb{};
    wb.gr = wb.r = wb.b = wb.gb = 1.0f;

    history.output_width = 1920;
    history.output_height = 1080;
    ka_isp_vyr_run_kernels run{};
    run.enable = 1;
    run.resolution_history = &history;

    // Each kernel with the record, then without it: too many pixels must change nothing the record would place.
    struct Kernel
    {
        size_t bytes;
        uint32_t paf; // the four phase-detection tables
        int32_t (*compute)(ka_isp_vyr_run_kernels *, ka_pal_dpc_2_0_input &, ka_pal_dpc_1_3_input &,
                           ka_pal_vyr_disparity_input &, ka_pal_wb_gains_input &, uint8_t *, ka_pal_exposure_input &,
                           void *, ka_pal_sve_input &, void *);
    };
    const Kernel kernels[] = {
        {3584, 0,
         [](ka_isp_vyr_run_kernels *r, ka_pal_dpc_2_0_input &t, ka_pal_dpc_1_3_input &, ka_pal_vyr_disparity_input &,
            ka_pal_wb_gains_input &w, uint8_t *cf, ka_pal_exposure_input &e, void *rec, ka_pal_sve_input &,
            void *out) { return ka_pal_compute_dpc_2_0(r, &t, &w, cf, &e, rec, out); }},
        {12448, 0,
         [](ka_isp_vyr_run_kernels *r, ka_pal_dpc_2_0_input &, ka_pal_dpc_1_3_input &t, ka_pal_vyr_disparity_input &,
            ka_pal_wb_gains_input &w, uint8_t *cf, ka_pal_exposure_input &, void *rec, ka_pal_sve_input &,
            void *out) { return ka_pal_compute_dpc_1_3(r, &t, &w, cf, rec, out); }},
        {3704, 67,
         [](ka_isp_vyr_run_kernels *r, ka_pal_dpc_2_0_input &t, ka_pal_dpc_1_3_input &, ka_pal_vyr_disparity_input &g,
            ka_pal_wb_gains_input &w, uint8_t *cf, ka_pal_exposure_input &e, void *rec, ka_pal_sve_input &m,
            void *out) { return ka_pal_compute_gd_dpc_2_1(r, &t, &g, &w, cf, &e, rec, &m, out); }},
    };
    for (const Kernel &k : kernels)
    {
        Payload with(k.bytes), without(k.bytes);
        const int32_t r =
            k.compute(&run, dpc20, dpc13, gd, wb, color_filter.data(), exposure, &record, merge, with.bytes.get());
        const int32_t base =
            k.compute(&run, dpc20, dpc13, gd, wb, color_filter.data(), exposure, nullptr, merge, without.bytes.get());
        if (r < 0 || base < 0)
        {
            std::abort();
        }
        if (record.pixel_count > ka_pal_paf_max_pixels && !SameWords(with, without, k.paf, 128))
        {
            std::abort();
        }
    }
    return 0;
}
