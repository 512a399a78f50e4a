// Colour-order codes of a sensor's colour-filter arrangement: channel positions within the pattern period and
// the 4 x 4 colour-ID pattern that the statistics kernels program.
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

struct ka_ulo_xy
{
    uint8_t x; // column within the period
    uint8_t y; // row within the period
};

// Slot order R, Gr, Gb, B, IR, then R2, Gr2, Gb2, B2; a code fills only its own slots.
struct ka_ulo_channel_positions
{
    ka_ulo_xy r, gr, gb, b, ir, r2, gr2, gb2, b2;
};
static_assert(sizeof(ka_ulo_channel_positions) == 18);

// The fields of the characterisation's colour-filter record that the colour-order routines read.
struct ka_ulo_cfa_record
{
    uint16_t color_order;
    uint8_t pattern[16]; // 4 x 4 pixel pattern, row-major; pixels marked 0 in a mixed pattern form a second set
};

// Colour IDs of the 4 x 4 pattern.
enum : uint32_t
{
    ka_ulo_cfa_id_gr = 0,
    ka_ulo_cfa_id_r = 1,
    ka_ulo_cfa_id_b = 2,
    ka_ulo_cfa_id_gb = 3, // IR for the 2 x 2 RGB-IR codes
    ka_ulo_cfa_id_ir = 4, // IR for the 4 x 4 RGB-IR codes; also added for the second set of a mixed pattern
};

ka_err ka_ulo_color_order_setup(int32_t code, ka_ulo_channel_positions *positions);
bool ka_ulo_color_order_is_valid(int32_t code);
bool ka_ulo_is_format_128_to_131(int32_t code);
bool ka_ulo_cfa_pattern_is_mixed(const ka_ulo_cfa_record *record);
void ka_ulo_cfa_tile_2x2(const uint32_t pattern2[4], uint32_t pattern4[16]);
ka_err ka_ulo_cfa_from_color_order(const ka_ulo_cfa_record *record, uint32_t ids[16]);
