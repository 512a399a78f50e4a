// Arbitrary phase-detection layout and optics records, as a module's characterisation may carry them, into the
// phase-detection statistics, pixel extraction and depth-map kernels. The pixel list and the block grid sit at
// the end of heap blocks of exactly the size the record claims (at most 32 pixels and 256 blocks are stored), so
// any read past what the kernels accept shows; every result is one the kernels document.
#include "fuzz_reader.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// The layout as the characterisation parser hands it on: its first 32 bytes, the pixel list, the block grid and
// the parser's table.
struct LayoutRecord
{
    uint8_t head[32];
    uint8_t *entries;
    uint32_t *grid;
    uint32_t *table;
};

uint16_t U16(const uint8_t *at)
{
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

template <typename T> T InRange(fuzz_reader::Reader &in, T low, T high)
{
    const int64_t span = int64_t{high} - low + 1;
    return static_cast<T>(low + static_cast<int64_t>(in.Take<uint32_t>() % static_cast<uint64_t>(span)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader in{data, size};
    LayoutRecord layout{};
    for (uint8_t &b : layout.head)
    {
        b = in.Take<uint8_t>();
    }
    // Small types and block sizes most of the time, so that the computations are reached.
    layout.head[8] = static_cast<uint8_t>(layout.head[8] % 4);
    layout.head[9] = 0;
    layout.head[10] = static_cast<uint8_t>(layout.head[10] % 2);
    layout.head[11] = 0;
    const uint32_t count = U16(layout.head + 16);
    const uint32_t stored = count <= 32 ? count : 0;
    std::unique_ptr<ka_cmc_pdaf_pixel[]> pixels(stored == 0 ? nullptr : new ka_cmc_pdaf_pixel[stored]);
    for (uint32_t i = 0; i < stored; ++i)
    {
        pixels[i].x = static_cast<uint16_t>(in.Take<uint8_t>() & 0x1F);
        pixels[i].y = static_cast<uint16_t>(in.Take<uint8_t>() & 0x1F);
        pixels[i].type = static_cast<uint16_t>(in.Take<uint8_t>() % 3);
    }
    layout.entries = reinterpret_cast<uint8_t *>(pixels.get());
    const uint32_t blocks = uint32_t{U16(layout.head + 22)} * U16(layout.head + 24);
    const uint32_t grid_stored = std::min<uint32_t>(blocks, 256);
    std::unique_ptr<uint32_t[]> grid(grid_stored == 0 ? nullptr : new uint32_t[grid_stored]);
    for (uint32_t i = 0; i < grid_stored; ++i)
    {
        grid[i] = in.Take<uint32_t>();
    }
    layout.grid = grid.get();

    uint8_t optics[64];
    for (uint8_t &b : optics)
    {
        b = in.Take<uint8_t>();
    }
    uint8_t color_filter[40];
    for (uint8_t &b : color_filter)
    {
        b = in.Take<uint8_t>();
    }
    ka_isp_vyr_resolution_info history{};
    history.output_width = in.Take<int16_t>();
    history.output_height = in.Take<int16_t>();
    history.input_crop.left = in.Take<int16_t>();
    history.input_crop.top = in.Take<int16_t>();
    history.input_crop.right = in.Take<int16_t>();
    history.input_crop.bottom = in.Take<int16_t>();
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    rk.resolution_history = &history;

    // The tunings within the ranges their validation allows.
    ka_pal_pafstatistics_1_input paf;
    ka_pal_set_input_defaults(41114, &paf);
    paf.paf_en = InRange(in, 0, 1);
    paf.input_mode = InRange(in, 0, 7);
    paf.skip_horizontal_start = InRange(in, 0, 16320);
    paf.skip_vertical_start = InRange(in, 0, 8192);
    paf.pixels_per_line = InRange(in, 0, 16384);
    ka_pal_x2i_md_1_0_input md;
    ka_pal_set_input_defaults(26559, &md);
    md.is_sve = InRange(in, 0, 1);
    for (int32_t &w : md.y_compute_weights)
    {
        w = InRange(in, 0, 255);
    }
    md.max_depth = InRange(in, 0, 8191);
    md.vcm_value_shift = InRange(in, 0, 31);
    md.current_camera_orientation = InRange(in, 0, 2);
    ka_pal_pext_1_0_input pext;
    ka_pal_set_input_defaults(15875, &pext);

    std::vector<uint8_t> out(2048);
    rk.kernel_uuid = 38817;
    const int32_t a = ka_pal_compute_pafstatistics_1_1(&rk, &paf, &layout, color_filter, out.data());
    if (a != 0 && a != -1)
    {
        std::abort();
    }
    rk.kernel_uuid = 43213;
    const int32_t b = ka_pal_compute_pext_1_0(&rk, &pext, color_filter, &layout, out.data());
    if (b != 0 && b != 8 && b != 32 && b != 40)
    {
        std::abort();
    }
    rk.kernel_uuid = 59520;
    if (ka_pal_compute_x2i_md_1_0(&rk, &md, &layout, optics, out.data()) != 0)
    {
        std::abort();
    }
    // Every distance of the table lies between 0 and the farthest depth.
    for (uint32_t k = 0; k < 187; ++k)
    {
        int32_t d;
        std::memcpy(&d, out.data() + 1228 + 4 * k, 4);
        if (d < 0 || d > std::max(md.max_depth, 3303))
        {
            std::abort();
        }
    }
    return 0;
}
