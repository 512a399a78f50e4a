// The simulated PSYS device's reader of the AE unit's grid on sections of any bytes: its parameter section, and a
// fragment's part of the grid at any origin, phase and cell count. Never a crash nor an overflow; a grid taken has
// columns of two or four pixels and cells of a power of two of them, and every cell, clipped to the frame, lies in it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "sim/psys/sim_psys_statistics.h"
#include "sim/statsgen/sim_stats_cells.h"

namespace
{
using namespace orvex::sim;

// [parameter section, kPsysAeConfigBytes][u16 frame width][u16 frame height][u16 fragment x, y, width, height]
// [i16 x phase][i16 y phase][u8 cells across][u8 cells down].
constexpr size_t kInput = kPsysAeConfigBytes + 4 + 8 + 4 + 2;

template <class T> void Append(std::vector<uint8_t> &out, const T &value)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

std::vector<uint8_t> Seed(uint32_t sensor_mode, uint32_t log2_width, uint32_t log2_height, bool four_across,
                          uint16_t width, uint16_t height, uint16_t x, int16_t x_phase, int16_t y_phase, uint8_t across,
                          uint8_t down)
{
    std::vector<uint8_t> seed;
    Append(seed, 1u | 1u << 8 | sensor_mode << 16);
    Append(seed, log2_width | log2_height << 8);
    for (uint32_t word = 0; word < 4; ++word)
    {
        uint32_t v = 0;
        for (uint32_t k = 0; k < 4; ++k)
            v |= (four_across ? 2 * k + word % 2 : 2 * (k % 2) + word % 2) << (8 * k);
        Append(seed, v);
    }
    Append(seed, 0x07070707u);
    Append(seed, 0x07070707u);
    for (const uint16_t v : {width, height, x, uint16_t{0}, static_cast<uint16_t>(width - x), height})
        Append(seed, v);
    Append(seed, x_phase);
    Append(seed, y_phase);
    seed.push_back(across);
    seed.push_back(down);
    return seed;
}

std::vector<std::vector<uint8_t>> Seeds()
{
    return {Seed(1, 4, 6, false, 1920, 1080, 0, 0, 28, 30, 16), Seed(1, 5, 7, false, 4096, 2304, 0, 0, 0, 32, 18),
            Seed(2, 3, 3, true, 640, 480, 320, 4, 8, 32, 24), Seed(1, 15, 15, false, 64, 64, 0, -32768, 32767, 63, 31),
            Seed(0, 4, 4, false, 256, 256, 0, 0, 0, 16, 16)};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_seeds::WriteSeedsIfAsked(Seeds(), "ae_grid_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kInput)
        return 0;
    // The section in memory of exactly its size, so that a read past it is caught.
    const std::vector<uint8_t> config(data, data + kPsysAeConfigBytes);
    const uint8_t *at = data + kPsysAeConfigBytes;
    uint16_t sizes[6];
    std::memcpy(sizes, at, sizeof sizes);
    int16_t phase[2];
    std::memcpy(phase, at + sizeof sizes, sizeof phase);
    const uint32_t across = at[16], down = at[17];
    PsysAeGrid grid;
    if (!PsysAeGridOf(config.data(), &grid))
    {
        if (grid.column_pixels != 0 || grid.cell_width != 0 || grid.cell_height != 0)
            __builtin_trap();
        return 0;
    }
    if ((grid.column_pixels != 2 && grid.column_pixels != 4) || grid.cell_width % grid.column_pixels != 0 ||
        (grid.cell_width & (grid.cell_width - 1)) != 0 || (grid.cell_height & (grid.cell_height - 1)) != 0)
        __builtin_trap();
    ::sim::RawFrame frame;
    frame.width = sizes[0];
    frame.height = sizes[1];
    ka_qmz_fragment_descriptor fragment{};
    fragment.x = sizes[2];
    fragment.y = sizes[3];
    fragment.width = sizes[4];
    fragment.height = sizes[5];
    for (uint32_t j = 0; j < down; ++j)
        for (uint32_t i = 0; i < across; ++i)
        {
            const ::sim::CellRange cell = PsysAeCell(grid, fragment, phase[0], phase[1], i, j);
            if (cell.x0 > cell.x1 || cell.y0 > cell.y1)
                __builtin_trap();
            const ::sim::CellRange seen = ::sim::ClipCell(frame, cell);
            if ((seen.x0 < seen.x1 && seen.x1 > frame.width) || (seen.y0 < seen.y1 && seen.y1 > frame.height))
                __builtin_trap();
        }
    return 0;
}
