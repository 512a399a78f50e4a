/*
 * Turns a numeric colour-order code into channel positions and into a row-major 4 x 4 grid of
 * colour IDs. Codes 0-3 and 4-11 have a 2 x 2 period, 128-131 one that is 4 wide and 2 high, and
 * 256-263 a 4 x 4 one. For the ID grid, the first three ranges look up positions and write IDs
 * there, while the last shifts a fixed base grid. A mixed pattern in the record then raises the
 * IDs at its zero pixels.
 */
#include "imath/ka_ulo_color_order.h"

#include <cstring>

namespace
{

struct Bayer
{
    ka_ulo_xy r, gr, gb, b;
};

const Bayer kBayer[4] = {
    {{1, 0}, {0, 0}, {1, 1}, {0, 1}},
    {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
    {{1, 1}, {0, 1}, {1, 0}, {0, 0}},
    {{0, 1}, {1, 1}, {0, 0}, {1, 0}},
};

struct RgbIr
{
    ka_ulo_xy r, g, b, ir;
};

const RgbIr kRgbIr2x2[8] = {
    {{1, 0}, {0, 0}, {0, 1}, {1, 1}}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
    {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {{1, 1}, {1, 0}, {0, 0}, {0, 1}}, {{1, 1}, {0, 1}, {0, 0}, {1, 0}},
    {{0, 1}, {0, 0}, {1, 0}, {1, 1}}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
};

struct Doubled
{
    ka_ulo_xy r, gr, gb, b, r2, gr2, gb2, b2;
};

// Each colour covers two adjacent columns: for code 128, Gr sits at x 0 and 1 and R at x 2 and 3
// of row 0.
const Doubled kDoubled[4] = {
    {{2, 0}, {0, 0}, {2, 1}, {0, 1}, {3, 0}, {1, 0}, {3, 1}, {1, 1}},
    {{0, 0}, {2, 0}, {0, 1}, {2, 1}, {1, 0}, {3, 0}, {1, 1}, {3, 1}},
    {{2, 1}, {0, 1}, {2, 0}, {0, 0}, {3, 1}, {1, 1}, {3, 0}, {1, 0}},
    {{0, 1}, {2, 1}, {0, 0}, {2, 0}, {1, 1}, {3, 1}, {1, 0}, {3, 0}},
};

struct RgbIr4x4
{
    ka_ulo_xy r, gr, gb, b, ir;
};

const RgbIr4x4 kRgbIr4x4[8] = {
    {{2, 0}, {0, 1}, {1, 0}, {0, 0}, {1, 1}}, {{1, 0}, {1, 1}, {0, 0}, {1, 2}, {0, 1}},
    {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {1, 1}}, {{1, 2}, {1, 1}, {0, 0}, {1, 0}, {0, 1}},
    {{0, 1}, {0, 0}, {1, 1}, {2, 1}, {1, 0}}, {{3, 1}, {1, 0}, {0, 1}, {1, 1}, {0, 0}},
    {{2, 1}, {0, 0}, {1, 1}, {0, 1}, {1, 0}}, {{1, 1}, {1, 0}, {0, 1}, {3, 1}, {0, 0}},
};

// ID grid for code 256. It must agree with kRgbIr4x4: R (ID 1) is at x 2, y 0 in both.
const uint32_t kRgbIr4x4Base[4][4] = {{2, 3, 1, 3}, {0, 4, 0, 4}, {1, 3, 2, 3}, {0, 4, 0, 4}};

} // namespace

// Slots the code does not use keep their old contents, and an unsupported code writes nothing, so
// clear the struct first if those slots are read.
ka_err ka_ulo_color_order_setup(int32_t code, ka_ulo_channel_positions *positions)
{
    if (positions == nullptr)
        return ka_err_argument;
    if (code >= 0 && code <= 3)
    {
        const Bayer &t = kBayer[code];
        positions->r = t.r;
        positions->gr = t.gr;
        positions->gb = t.gb;
        positions->b = t.b;
    }
    else if (code >= 4 && code <= 11)
    {
        const RgbIr &t = kRgbIr2x2[code - 4];
        positions->r = t.r;
        positions->gr = t.g;
        positions->gb = t.g;
        positions->b = t.b;
        positions->ir = t.ir;
    }
    else if (code >= 128 && code <= 131)
    {
        const Doubled &t = kDoubled[code - 128];
        positions->r = t.r;
        positions->gr = t.gr;
        positions->gb = t.gb;
        positions->b = t.b;
        positions->r2 = t.r2;
        positions->gr2 = t.gr2;
        positions->gb2 = t.gb2;
        positions->b2 = t.b2;
    }
    else if (code >= 256 && code <= 263)
    {
        const RgbIr4x4 &t = kRgbIr4x4[code - 256];
        positions->r = t.r;
        positions->gr = t.gr;
        positions->gb = t.gb;
        positions->b = t.b;
        positions->ir = t.ir;
    }
    else
    {
        return ka_err_unsupported;
    }
    return ka_err_none;
}

// True just for the ranges whose setup fills ir. Codes 0-3 and 128-131 give false although setup
// accepts them.
bool ka_ulo_color_order_is_valid(int32_t code)
{
    return (code >= 4 && code <= 11) || (code >= 256 && code <= 263);
}

bool ka_ulo_is_format_128_to_131(int32_t code)
{
    return code >= 128 && code <= 131;
}

bool ka_ulo_cfa_pattern_is_mixed(const ka_ulo_cfa_record *record)
{
    if (record == nullptr)
        return false;
    for (int i = 1; i < 16; ++i)
        if (record->pattern[i] != record->pattern[0])
            return true;
    return false;
}

// The arrays must not overlap: entry 2 of the output is written before row 1 reads entry 2 of the
// input.
void ka_ulo_cfa_tile_2x2(const uint32_t pattern2[4], uint32_t pattern4[16])
{
    if (pattern2 == nullptr || pattern4 == nullptr)
        return;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pattern4[x + 4 * y] = pattern2[(x % 2) + 2 * (y % 2)];
}

ka_err ka_ulo_cfa_from_color_order(const ka_ulo_cfa_record *record, uint32_t ids[16])
{
    if (record == nullptr || ids == nullptr)
        return ka_err_argument;
    const int32_t code = record->color_order;
    uint32_t result[16] = {};
    ka_ulo_channel_positions pos{};
    if (code <= 11)
    {
        if (ka_ulo_color_order_setup(code, &pos) != ka_err_none)
            return ka_err_unsupported;
        uint32_t block[4] = {};
        auto at = [&](ka_ulo_xy p) -> uint32_t & { return block[p.x + 2 * p.y]; };
        at(pos.gr) = ka_ulo_cfa_id_gr;
        at(pos.r) = ka_ulo_cfa_id_r;
        at(pos.b) = ka_ulo_cfa_id_b;
        // The fourth site of the block is Gb for codes 0-3 and IR for 4-11, and both get ID 3.
        // Code 0 gives the block 0, 1, 2, 3, tiled to rows 0 1 0 1 and 2 3 2 3.
        at(code <= 3 ? pos.gb : pos.ir) = ka_ulo_cfa_id_gb;
        ka_ulo_cfa_tile_2x2(block, result);
    }
    else if (ka_ulo_is_format_128_to_131(code))
    {
        ka_ulo_color_order_setup(code, &pos);
        auto at = [&](ka_ulo_xy p) -> uint32_t & { return result[p.x + 4 * p.y]; };
        at(pos.gr) = at(pos.gr2) = ka_ulo_cfa_id_gr;
        at(pos.r) = at(pos.r2) = ka_ulo_cfa_id_r;
        at(pos.b) = at(pos.b2) = ka_ulo_cfa_id_b;
        at(pos.gb) = at(pos.gb2) = ka_ulo_cfa_id_gb;
        // The positions reach just rows 0 and 1, so rows 2 and 3 repeat them.
        std::memcpy(result + 8, result, 8 * sizeof(uint32_t));
    }
    else if (code >= 256 && code <= 263)
    {
        // Column shift and row shift of the base grid: code 261 gives c = 1 and r = 1, so its
        // first pixel is base row 1, column 1, which is IR.
        const int c = code % 4, r = (code / 4) % 2;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                result[x + 4 * y] = kRgbIr4x4Base[(y + r) % 4][(x + c) % 4];
    }
    else
    {
        return ka_err_unsupported;
    }
    // An all-zero pattern is uniform, not mixed, and adds nothing.
    if (ka_ulo_cfa_pattern_is_mixed(record))
        for (int i = 0; i < 16; ++i)
            if (record->pattern[i] == 0)
                result[i] += ka_ulo_cfa_id_ir;
    // ids is written at the very end, so an error leaves it unchanged.
    std::memcpy(ids, result, sizeof result);
    return ka_err_none;
}
