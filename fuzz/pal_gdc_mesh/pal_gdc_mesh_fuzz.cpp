// Arbitrary dewarp meshes (counts, points) into the tetragon conversion of every list layout, and arbitrary
// distortion curves and module tables into the GDC5 lens-distortion table: no crash, no read past the mesh or the
// curve, no write outside the payload (each sits in a heap block of exactly its size).
#include "fuzz_reader.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_gdc5_layout.h"
#include "pal/ka_pal_gdc5_ldc.h"
#include "pal/ka_pal_gdc_mesh.h"
#include "pal/ka_pal_gdc_view.h"
#include "pal/ka_pal_inputs.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

constexpr uint32_t kUuids[] = {14376, 15925, 35089, 55837, 41165};

float Value(fuzz_reader::Reader &in)
{
    // Mostly plain coordinates, sometimes any bit pattern.
    const uint8_t kind = in.Take<uint8_t>();
    // One kind in sixteen passes raw float bits through, NaN and infinity among them; the others
    // stay within 0 to 4095.9375.
    if (kind < 16)
    {
        return in.Take<float>();
    }
    return static_cast<float>(in.Take<uint16_t>()) / 16.0f;
}

} // namespace

// Two stages run in turn: a mesh through gdc_fill_tetragons, then a curve and a module table
// through gdc5_set_ldc on a payload of its own. Only the position in the input carries over, so
// changing how much the first stage reads shifts every value of the second.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader in{data, size};
    const uint32_t uuid = kUuids[in.Take<uint8_t>() % 5];
    const gdc_list_layout &layout = gdc_layout_of(uuid);
    std::unique_ptr<uint8_t[]> payload(new uint8_t[layout.payload_size]());
    uint32_t counts[4];
    for (uint32_t &c : counts)
    {
        c = in.Take<uint8_t>() % 160;
    }
    // The counts, filter size and interpolation type are placed in the payload before the
    // conversion is called; config below gets the first two counts and the same size and type, so
    // the two agree.
    std::memcpy(payload.get() + layout.counts_at, counts, sizeof counts);
    const int32_t filter_size = in.Take<uint8_t>() % 8, type = in.Take<uint8_t>() % 4;
    std::memcpy(payload.get() + layout.filter_size_at, &filter_size, 4);
    std::memcpy(payload.get() + layout.interpolation_type_at, &type, 4);

    ka_pal_dewarp_mesh mesh{};
    // The mesh is sized apart from the counts, 0 to 160 a side and at most 25600 points, so counts
    // of 159 can meet an empty mesh.
    mesh.chroma_across = in.Take<uint8_t>() % 161;
    mesh.chroma_down = in.Take<uint8_t>() % 161;
    const size_t points = static_cast<size_t>(mesh.chroma_across) * mesh.chroma_down;
    std::unique_ptr<float[]> x(new float[points == 0 ? 1 : points]), y(new float[points == 0 ? 1 : points]);
    for (size_t i = 0; i < points; ++i)
    {
        x[i] = Value(in);
        y[i] = Value(in);
    }
    mesh.x = x.get();
    mesh.y = y.get();
    const uint16_t width = in.Take<uint16_t>(), height = in.Take<uint16_t>();
    const uint8_t flags = in.Take<uint8_t>();
    gdc_block_config config{};
    // Several arguments share the bits of one byte. With flags at 198 (0xC6), the two after
    // filter_size are 4 + 198 % 5 = 7 and 4 + 24 % 5 = 8, and the top two bits give 3. Bit 2 is
    // set, so config is passed; with it clear the conversion gets null.
    gdc_set_block_config(&config, filter_size, 4 + flags % 5, 4 + (flags >> 3) % 5, counts[0], counts[1], type, 0,
                         flags >> 6, width, height);
    gdc_fill_tetragons((flags & 4) ? &config : nullptr, width, height, &mesh, flags & 1, flags & 2, payload.get(),
                       uuid);

    // The lens-distortion table on a GDC5 payload.
    std::unique_ptr<uint8_t[]> gdc5(new uint8_t[gdc5_at::payload_size]());
    gdc5_put(gdc5.get(), gdc5_at::operating_mode, in.Take<uint8_t>() % 4);
    gdc5_put(gdc5.get(), gdc5_at::ldc_scale, in.Take<int8_t>());
    const int32_t curve_points = in.Take<uint8_t>() % 70;
    std::unique_ptr<float[]> curve_values(new float[curve_points == 0 ? 1 : curve_points]);
    for (int32_t i = 0; i < curve_points; ++i)
    {
        curve_values[i] = in.Take<float>();
    }
    direct_cmc_distortion_curve curve = {in.Take<float>(), in.Take<float>(), in.Take<uint8_t>() % 3u, curve_points,
                                         curve_values.get()};
    std::unique_ptr<uint32_t[]> table(new uint32_t[260]);
    for (uint32_t i = 0; i < 260; ++i)
    {
        table[i] = in.Take<uint32_t>();
    }
    float optical[6];
    for (float &o : optical)
    {
        o = in.Take<float>();
    }
    direct_cmc_parsed_geometric_distortion2 distortion = {in.Take<uint8_t>() % 3u, table.get(), in.Take<float>(),
                                                          &curve, optical};
    // Signed 16-bit reads let zero and negative sizes and crops reach the table code.
    ka_isp_vyr_resolution_info history = {
        in.Take<int16_t>(),
        in.Take<int16_t>(),
        {in.Take<int16_t>(), in.Take<int16_t>(), in.Take<int16_t>(), in.Take<int16_t>()},
        in.Take<int16_t>(),
        in.Take<int16_t>(),
        {0, 0, 0, 0}};
    ka_isp_vyr_run_kernels run{};
    run.resolution_info = &history;
    run.resolution_history = &history;
    ka_pal_wfov_view view{};
    view.sensor_sf = in.Take<float>();
    view.gdc_in_sf = in.Take<float>();
    auto ldc = std::make_unique<ka_pal_gdc5_ldc_input>();
    ka_pal_set_input_defaults(50057, ldc.get());
    // Set after the defaults are filled in, so that the drawn value is the one that counts.
    ldc->valid = in.Take<uint8_t>() & 1;
    // The call has to return true for every input, even with valid at 0 or NaN in the curve; false
    // aborts, which the fuzzer reports as a crash.
    const bool given = gdc5_set_ldc(&run, &distortion, ldc.get(), &view, gdc5.get());
    if (!given)
    {
        std::abort();
    }
    return 0;
}
