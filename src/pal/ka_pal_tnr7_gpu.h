// The structures of the GPU TNR7 library's frame call and how the output pins fill them from the parameter
// records of tnr7_ims_1_1 (48987), tnr7_bc_1_1 (54840) and tnr7_blend_1_0 (32696): field maps from library word
// to record word, and the named data items of the still-image TNR component, all as data.
#pragma once

#include "pal/kernels/ka_pal_tnr7.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

struct tnr7_ims_1_0_t
{
    int32_t enable;
    int32_t update_limit;
    int32_t update_coeff;
    int32_t d_ml[16];
    int32_t d_slopes[16];
    int32_t d_top[16];
    int32_t gpu_mode;
    int32_t outofbounds[16];
    int32_t radial_start;
    int32_t radial_coeff;
    int32_t frame_center_y;
    int32_t frame_center_x;
    int32_t r_coeff;
};
static_assert(sizeof(tnr7_ims_1_0_t) == 292);
static_assert(offsetof(tnr7_ims_1_0_t, gpu_mode) == 51 * 4);
static_assert(offsetof(tnr7_ims_1_0_t, radial_start) == 68 * 4);

struct tnr7_bc_1_0_t
{
    int32_t enable;
    int32_t is_first_frame;
    int32_t do_update;
    int32_t coeffs[3];
    int32_t gpu_mode;
    int32_t tune_sensitivity;
    int32_t global_protection;
    int32_t global_protection_sensitivity_lut_values[3];
    int32_t global_protection_sensitivity_lut_slopes[2];
    int32_t reserved;
    int32_t global_protection_inv_num_pixels;
};
static_assert(sizeof(tnr7_bc_1_0_t) == 64);

// The blend record goes to the library as it stands.
using tnr7_blend_1_0_t = ka_pal_tnr7_blend_1_0_params;
static_assert(sizeof(tnr7_blend_1_0_t) == 608);

// The scaler structure has the layout of the tnr_scale_1_0 record's words 0-20; the pins hand the library a
// zero-filled one.
struct tnr_scale_1_0_t
{
    int32_t words[21];
};
static_assert(sizeof(tnr_scale_1_0_t) == 84);
static_assert(offsetof(ka_pal_tnr_scale_1_0_params, reserved) == sizeof(tnr_scale_1_0_t));

// A run of `count` words copied from record word `payload` to library word `library`.
struct ka_pal_tnr7_word_map
{
    uint16_t library;
    uint16_t payload;
    uint16_t count;
};

inline constexpr ka_pal_tnr7_word_map ka_pal_tnr7_ims_map[] = {
    {0, 0, 3}, {3, 4, 48}, {51, 116, 1}, {52, 52, 16}, {68, 117, 5},
};
// Library word 1 is the pin's first-frame flag, not the record's.
inline constexpr uint16_t ka_pal_tnr7_bc_first_frame_word = 1;
inline constexpr ka_pal_tnr7_word_map ka_pal_tnr7_bc_map[] = {
    {0, 0, 1},  {2, 2, 1},  {3, 3, 3},   {6, 9, 1},   {7, 10, 1},
    {8, 11, 1}, {9, 12, 3}, {12, 15, 2}, {14, 17, 1}, {15, 19, 1},
};
static_assert(offsetof(ka_pal_tnr7_ims_1_1_params, gpu_mode) == 116 * 4);
static_assert(offsetof(ka_pal_tnr7_ims_1_1_params, radial_start) == 117 * 4);
static_assert(offsetof(ka_pal_tnr7_bc_params, gpu_mode) == 9 * 4);
static_assert(offsetof(ka_pal_tnr7_bc_params, reserved17) == 17 * 4);
static_assert(offsetof(ka_pal_tnr7_bc_params, global_protection_inv_num_pixels) == 19 * 4);

enum class ka_pal_tnr7_source : uint8_t
{
    ims,
    bc,
    blend,
};

// A named data item: `count` record words from `first`, handed over as consecutive doubles.
struct ka_pal_tnr7_item
{
    const char *key;
    ka_pal_tnr7_source source;
    uint16_t first;
    uint16_t count;
};

inline constexpr ka_pal_tnr7_item ka_pal_tnr7_items[] = {
    {"tnr7us/pal:update_limit", ka_pal_tnr7_source::ims, 1, 1},
    {"tnr7us/pal:update_coeff", ka_pal_tnr7_source::ims, 2, 1},
    {"tnr7us/pal:d_ml", ka_pal_tnr7_source::ims, 4, 16},
    {"tnr7us/pal:d_slopes", ka_pal_tnr7_source::ims, 20, 16},
    {"tnr7us/pal:d_top", ka_pal_tnr7_source::ims, 36, 16},
    {"tnr7us/pal:outofbounds", ka_pal_tnr7_source::ims, 52, 16},
    {"tnr7us/pal:radial_start", ka_pal_tnr7_source::ims, 117, 1},
    {"tnr7us/pal:radial_coeff", ka_pal_tnr7_source::ims, 118, 1},
    {"tnr7us/pal:frame_center_y", ka_pal_tnr7_source::ims, 119, 1},
    {"tnr7us/pal:frame_center_x", ka_pal_tnr7_source::ims, 120, 1},
    {"tnr7us/pal:r_coeff", ka_pal_tnr7_source::ims, 121, 1},
    {"tnr7us/pal:is_first_frame", ka_pal_tnr7_source::bc, 1, 1},
    {"tnr7us/pal:do_update", ka_pal_tnr7_source::bc, 2, 1},
    {"tnr7us/pal:coeffs", ka_pal_tnr7_source::bc, 3, 3},
    {"tnr7us/pal:tune_sensitivity", ka_pal_tnr7_source::bc, 10, 1},
    {"tnr7us/pal:global_protection", ka_pal_tnr7_source::bc, 11, 1},
    {"tnr7us/pal:global_protection_sensitivity_lut_values", ka_pal_tnr7_source::bc, 12, 3},
    {"tnr7us/pal:global_protection_sensitivity_lut_slopes", ka_pal_tnr7_source::bc, 15, 2},
    {"tnr7us/pal:global_protection_inv_num_pixels", ka_pal_tnr7_source::bc, 19, 1},
    {"tnr7us/pal:max_recursive_similarity", ka_pal_tnr7_source::blend, 5, 1},
};

// The doubles of all items in table order.
inline constexpr size_t ka_pal_tnr7_item_values()
{
    size_t n = 0;
    for (const ka_pal_tnr7_item &item : ka_pal_tnr7_items)
    {
        n += item.count;
    }
    return n;
}
static_assert(ka_pal_tnr7_item_values() == 85);

// Each item lies inside its record.
inline constexpr bool ka_pal_tnr7_items_fit()
{
    for (const ka_pal_tnr7_item &item : ka_pal_tnr7_items)
    {
        const size_t words = item.source == ka_pal_tnr7_source::ims  ? sizeof(ka_pal_tnr7_ims_1_1_params) / 4
                             : item.source == ka_pal_tnr7_source::bc ? sizeof(ka_pal_tnr7_bc_params) / 4
                                                                     : sizeof(ka_pal_tnr7_blend_1_0_params) / 4;
        if (item.first + item.count > words)
        {
            return false;
        }
    }
    return true;
}
static_assert(ka_pal_tnr7_items_fit());

namespace ka_pal_tnr7_detail
{
inline int32_t word(const void *record, size_t i)
{
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(record) + 4 * i, sizeof v);
    return v;
}
template <size_t N> void apply(const ka_pal_tnr7_word_map (&map)[N], const void *record, void *library)
{
    for (const ka_pal_tnr7_word_map &m : map)
    {
        std::memcpy(static_cast<uint8_t *>(library) + 4 * size_t{m.library},
                    static_cast<const uint8_t *>(record) + 4 * size_t{m.payload}, 4 * size_t{m.count});
    }
}
} // namespace ka_pal_tnr7_detail

inline void ka_pal_tnr7_fill_ims(const ka_pal_tnr7_ims_1_1_params &record, tnr7_ims_1_0_t *ims)
{
    ka_pal_tnr7_detail::apply(ka_pal_tnr7_ims_map, &record, ims);
}

inline void ka_pal_tnr7_fill_bc(const ka_pal_tnr7_bc_params &record, int32_t first_frame, tnr7_bc_1_0_t *bc)
{
    ka_pal_tnr7_detail::apply(ka_pal_tnr7_bc_map, &record, bc);
    bc->is_first_frame = first_frame;
}

inline void ka_pal_tnr7_fill_blend(const ka_pal_tnr7_blend_1_0_params &record, tnr7_blend_1_0_t *blend)
{
    std::memcpy(blend, &record, sizeof *blend);
}

// The items' values in table order into ka_pal_tnr7_item_values() doubles, the BC record's first-frame word
// replaced by the pin's flag.
inline void ka_pal_tnr7_fill_items(const ka_pal_tnr7_ims_1_1_params &ims, const ka_pal_tnr7_bc_params &bc,
                                   const ka_pal_tnr7_blend_1_0_params &blend, int32_t first_frame, double *values)
{
    size_t out = 0;
    for (const ka_pal_tnr7_item &item : ka_pal_tnr7_items)
    {
        const void *record = item.source == ka_pal_tnr7_source::ims  ? static_cast<const void *>(&ims)
                             : item.source == ka_pal_tnr7_source::bc ? static_cast<const void *>(&bc)
                                                                     : static_cast<const void *>(&blend);
        for (size_t i = 0; i < item.count; ++i)
        {
            const bool flag = item.source == ka_pal_tnr7_source::bc && item.first + i == 1;
            values[out++] = flag ? first_frame : ka_pal_tnr7_detail::word(record, item.first + i);
        }
    }
}

// The records the GPU TNR7 path reads.
inline constexpr int32_t ka_pal_tnr7_ims_record_uuid = 48987;
inline constexpr int32_t ka_pal_tnr7_bc_record_uuid = 54840;
inline constexpr int32_t ka_pal_tnr7_blend_record_uuid = 32696;
