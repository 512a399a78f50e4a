// Phase-detection statistics unit: kernel 172 configures it from the pafstatistics record (three param-in
// sections and a user-parameter entry per fragment), kernel 187 brings its spatial output back into the PDAF
// block of the decode cache.
#include "p2p/kernels/ka_p2p_pdaf_v2.h"

#include "p2p/kernels/ka_p2p_kernel_table.h"

#include "p2p/ka_p2p_kernel_ids.h"

#include <cstring>
#include <iterator>

namespace
{

constexpr uint32_t kSlot = KA_P2P_PDAF_V2_SLOT;
constexpr uint32_t kRecordSize = 1624;

enum : uint32_t
{
    W_ENABLE = 0,
    W_SKIP_H_START = 12,
    W_SKIP_V_START = 16,
    W_H_BLOCKS = 20,
    W_V_BLOCKS = 24,
    W_ACCUM_H = 28,
    W_SKIP_H = 32,
    W_ACCUM_V = 36,
    W_SKIP_V = 40,
    W_MIN_SHIFT = 44,
    W_SHIFT_STEPS = 48,
    W_SHIFT_STEP_SIZE = 52,
    W_SHIFTER = 56,
    W_SPLIT = 60,
    W_PIXELS_PER_LINE = 64,
    W_INPUT_MODE = 68,
    W_INPUT_BPP = 72,
    W_UNIT_CONSTANT = 76,
    W_BLACKLEVEL = 80,
    W_SHADING_L = 84,
    W_SHADING_R = 852,
    W_ABS_SHIFTER = 1620,
};

// The four counts the unit takes less one (a stored 0 means 1), as computed values of the configuration rows.
constexpr uint32_t kLessOne[] = {W_H_BLOCKS, W_V_BLOCKS, W_ACCUM_H, W_ACCUM_V};

constexpr ka_p2p_field kConfig[] = {
    {W_ENABLE, 0, 0, 1},
    {W_SHIFTER, 0, 1, 5},
    {W_UNIT_CONSTANT, 0, 6, 4},
    {W_ABS_SHIFTER, 0, 10, 3},
    {W_SKIP_H_START, 1, 0, 14},
    {W_SKIP_V_START, 1, 16, 14},
    {W_PIXELS_PER_LINE, 2, 0, 15},
    ka_p2p_field_computed(0, 3, 0, 10),
    ka_p2p_field_computed(1, 3, 10, 10),
    ka_p2p_field_computed(2, 4, 0, 6),
    {W_SKIP_H, 4, 6, 6},
    ka_p2p_field_computed(3, 4, 12, 6),
    {W_SKIP_V, 4, 18, 6},
    {W_MIN_SHIFT, 5, 0, 5, KA_P2P_FIELD_SIGNED},
    {W_SHIFT_STEPS, 5, 5, 4},
    {W_SHIFT_STEP_SIZE, 5, 9, 3},
    {W_SPLIT, 6, 0, 1},
    {W_INPUT_MODE, 6, 1, 3},
    {W_INPUT_BPP, 6, 5, 3},
    {W_BLACKLEVEL, 6, 8, 10},
};

// Entry i of the shading table: left coefficients 2i and 2i + 1, then the right ones.
constexpr ka_p2p_field kShading[] = {
    ka_p2p_field_run(W_SHADING_L, 0, 0, 8, 96, 8),
    ka_p2p_field_run(W_SHADING_L + 4, 0, 8, 8, 96, 8),
    ka_p2p_field_run(W_SHADING_R, 0, 16, 8, 96, 8),
    ka_p2p_field_run(W_SHADING_R + 4, 0, 24, 8, 96, 8),
};

constexpr uint32_t kSectionSizes[] = {28, 4, 384};

uint32_t word_of(const uint8_t *record, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

void put(void *destination, uint32_t offset, uint32_t value)
{
    std::memcpy(static_cast<uint8_t *>(destination) + offset, &value, 4);
}

const uint8_t *record_of(const ka_p2p_param_table *params)
{
    return params ? params->slots[kSlot] : nullptr;
}

bool paired_lines(const uint8_t *record)
{
    return ka_p2p_pdaf_v2_paired_line_mode(word_of(record, W_INPUT_MODE));
}

// Cell c's value k in a row of the unit's output: six 64-byte planes, two u16 per cell in each.
uint32_t cell_value_offset(uint32_t c, uint32_t k)
{
    return 64 * (k / 2) + 4 * c + 2 * (k % 2);
}

} // namespace

bool ka_p2p_pdaf_v2_paired_line_mode(uint32_t input_mode)
{
    return ((input_mode - 2u) & ~5u) == 0;
}

bool ka_p2p_pdaf_v2_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id)
{
    return record_of(params) != nullptr;
}

bool ka_p2p_pdaf_v2_is_enabled(const ka_p2p_param_table *params)
{
    const uint8_t *record = record_of(params);
    return record && word_of(record, W_ENABLE) == 1;
}

ka_err ka_p2p_pdaf_v2_write_config_section(const uint8_t *record, void *destination, uint32_t size)
{
    uint32_t less_one[std::size(kLessOne)];
    for (uint32_t i = 0; i < std::size(kLessOne); ++i)
        less_one[i] = word_of(record, kLessOne[i]) - 1;
    ka_p2p_field_input in{record, kRecordSize};
    in.computed = less_one;
    in.computed_count = static_cast<uint32_t>(std::size(less_one));
    return ka_p2p_fields_encode(ka_p2p_fields_of(kConfig), in, destination, size);
}

ka_err ka_p2p_pdaf_v2_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                      uint32_t size)
{
    if (section >= std::size(kSectionSizes) || size != kSectionSizes[section])
        return ka_err_not_found;
    const uint8_t *record = record_of(params);
    if (!record || !destination)
        return ka_err_argument;
    switch (section)
    {
    case 0:
        return ka_p2p_pdaf_v2_write_config_section(record, destination, size);
    case 1:
        put(destination, 0, paired_lines(record) ? 2 : 4);
        return ka_err_none;
    default:
        return ka_p2p_fields_encode(ka_p2p_fields_of(kShading), {record, kRecordSize}, destination, size);
    }
}

ka_err ka_p2p_pdaf_v2_param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)
{
    if (section >= std::size(kSectionSizes) || size != kSectionSizes[section])
        return ka_err_not_found;
    uint8_t *record = params ? const_cast<uint8_t *>(params->slots[kSlot]) : nullptr;
    if (!record || !source)
        return ka_err_argument;
    if (section == 1)
        return ka_err_none;
    if (section == 2)
        return ka_p2p_fields_decode(ka_p2p_fields_of(kShading), source, size, record, kRecordSize);
    if (const ka_err status = ka_p2p_fields_decode(ka_p2p_fields_of(kConfig), source, size, record, kRecordSize);
        status != ka_err_none)
        return status;
    // The counts stored less one come back from their bit ranges.
    const auto *words = static_cast<const uint8_t *>(source);
    const struct
    {
        uint32_t word, low, width;
    } less_one[] = {{3, 0, 10}, {3, 10, 10}, {4, 0, 6}, {4, 12, 6}};
    for (uint32_t i = 0; i < std::size(kLessOne); ++i)
    {
        const uint32_t w = word_of(words, 4 * less_one[i].word);
        put(record, kLessOne[i], ((w >> less_one[i].low) & ((1u << less_one[i].width) - 1)) + 1);
    }
    return ka_err_none;
}

ka_err ka_p2p_pdaf_v2_fill_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t,
                                          const ka_p2p_fragment_desc *fragment, uint32_t size, void *entry, void *)
{
    const uint8_t *record = record_of(params);
    if (!record || !fragment || !entry)
        return ka_err_argument;
    if (size < KA_P2P_PDAF_V2_ENTRY_SIZE)
        return ka_err_not_found;
    const bool paired = paired_lines(record);
    const uint32_t words[12] = {paired ? uint32_t{fragment->width} >> 1 : fragment->width,
                                paired ? uint32_t{fragment->height} * 2 : fragment->height,
                                fragment->x,
                                fragment->y,
                                word_of(record, W_H_BLOCKS),
                                word_of(record, W_V_BLOCKS) * 2,
                                KA_P2P_PDAF_GRID_WIDTH,
                                KA_P2P_PDAF_GRID_HEIGHT,
                                16,
                                1,
                                1,
                                12};
    std::memcpy(entry, words, sizeof words);
    return ka_err_none;
}

ka_err ka_p2p_pdaf_stats_v2_frame_grid(const ka_p2p_param_table *, ka_p2p_kernel_id, const ka_p2p_fragment_desc *,
                                       uint32_t fragment_count, void *frame_grid)
{
    if (!frame_grid)
        return ka_err_none;
    // Every fragment covers the unit's whole grid.
    const uint16_t entry[4] = {0, 0, KA_P2P_PDAF_GRID_WIDTH, KA_P2P_PDAF_GRID_HEIGHT};
    for (uint32_t f = 0; f < fragment_count && f < KA_P2P_MAX_FRAGMENTS; ++f)
        std::memcpy(static_cast<uint8_t *>(frame_grid) + sizeof entry * f, entry, sizeof entry);
    return ka_err_none;
}

bool ka_p2p_pdaf_stats_grid_decodable(uint32_t size, uint32_t row_stride, uint32_t grid_width, uint32_t grid_height)
{
    const uint64_t cells = uint64_t{grid_width} * grid_height;
    if (cells == 0 || cells > KA_P2P_PDAF_CELLS)
        return false;
    if (uint64_t{row_stride} * grid_height > size)
        return false;
    // The last row's last value must lie in the section too, whatever the stride.
    const uint64_t row_end = cell_value_offset(grid_width - 1, KA_P2P_PDAF_VALUES - 1) + 2;
    return uint64_t{row_stride} * (grid_height - 1) + row_end <= size;
}

void ka_p2p_pdaf_stats_decode_cells(const uint8_t *source, uint32_t size, uint32_t row_stride, uint32_t grid_width,
                                    uint32_t grid_height, uint8_t *block)
{
    if (!source || !block || !ka_p2p_pdaf_stats_grid_decodable(size, row_stride, grid_width, grid_height))
        return;
    uint8_t *cell = block + KA_P2P_PDAF_CELLS_OFFSET;
    for (uint32_t r = 0; r < grid_height; ++r)
    {
        const uint8_t *row = source + uint64_t{r} * row_stride;
        for (uint32_t c = 0; c < grid_width; ++c, cell += 4 * KA_P2P_PDAF_VALUES)
            for (uint32_t k = 0; k < KA_P2P_PDAF_VALUES; ++k)
            {
                uint16_t v;
                std::memcpy(&v, row + cell_value_offset(c, k), 2);
                // Each fragment adds its pixels' values: the cells are sums over the whole frame.
                put(cell, 4 * k, word_of(cell, 4 * k) + v);
            }
    }
}

ka_err ka_p2p_pdaf_stats_v2_spatial_param_out_decode(const ka_p2p_param_table *, ka_p2p_kernel_id, uint32_t section,
                                                     const void *source, uint32_t size, uint32_t row_stride,
                                                     uint32_t grid_width, uint32_t grid_height,
                                                     ka_p2p_decode_cache *cache, void *)
{
    if (section != 0 || !cache)
        return ka_err_none;
    ka_p2p_pdaf_stats_decode_cells(static_cast<const uint8_t *>(source), size, row_stride, grid_width, grid_height,
                                   cache->blocks[KA_P2P_CACHE_PDAF]);
    return ka_err_none;
}

// ---- The earlier unit (kernel 68): narrower fields of a shorter record, the same grid and output -------------------

namespace
{

constexpr uint32_t kWubSlot = 11, kWubRecordSize = 80;

constexpr ka_p2p_field kWubConfig[] = {
    {W_ENABLE, 0, 0, 1},
    {W_SHIFTER, 0, 1, 4},
    {W_UNIT_CONSTANT, 0, 5, 4},
    {W_SKIP_H_START, 1, 0, 10},
    {W_SKIP_V_START, 1, 10, 10},
    {W_PIXELS_PER_LINE, 1, 20, 11},
    ka_p2p_field_computed(0, 2, 0, 6),
    ka_p2p_field_computed(1, 2, 6, 6),
    ka_p2p_field_computed(2, 3, 0, 6),
    {W_SKIP_H, 3, 6, 6},
    ka_p2p_field_computed(3, 3, 12, 6),
    {W_SKIP_V, 3, 18, 6},
    {W_MIN_SHIFT, 4, 0, 5, KA_P2P_FIELD_SIGNED},
    {W_SHIFT_STEPS, 4, 5, 4},
    {W_SHIFT_STEP_SIZE, 4, 9, 2},
    {W_SPLIT, 5, 0, 1},
    {W_INPUT_MODE, 5, 1, 2}, // the mode's low two bits; section 2 carries the third
    {W_INPUT_BPP, 5, 5, 3},
};

} // namespace

ka_err ka_p2p_3a_stat_paf_wub_write_config_section(const uint8_t *record, void *destination, uint32_t size)
{
    uint32_t less_one[std::size(kLessOne)];
    for (uint32_t i = 0; i < std::size(kLessOne); ++i)
        less_one[i] = word_of(record, kLessOne[i]) - 1;
    ka_p2p_field_input in{record, kWubRecordSize};
    in.computed = less_one;
    in.computed_count = static_cast<uint32_t>(std::size(less_one));
    return ka_p2p_fields_encode(ka_p2p_fields_of(kWubConfig), in, destination, size);
}

ka_err ka_p2p_3a_stat_paf_wub_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                              uint32_t size)
{
    const uint8_t *record = params ? params->slots[kWubSlot] : nullptr;
    // A section it cannot hold, like an index without a section, is left as it was.
    if (!record || !destination)
        return ka_err_none;
    const int32_t mode = static_cast<int32_t>(word_of(record, W_INPUT_MODE));
    switch (section)
    {
    case 0:
        (void)ka_p2p_3a_stat_paf_wub_write_config_section(record, destination, size);
        break;
    case 1:
        if (size >= 4)
            put(destination, 0, paired_lines(record) ? 2 : 4);
        break;
    case 2:
        if (size >= 4)
        {
            const uint32_t w = word_of(static_cast<const uint8_t *>(destination), 0);
            put(destination, 0, (w & ~1u) | (mode >= 4 ? 1u : 0u));
        }
        break;
    default:
        break;
    }
    return ka_err_none;
}

ka_err ka_p2p_3a_stat_paf_wub_param_in_decode(uint32_t section, const void *source, uint32_t size,
                                              ka_p2p_param_table *params)
{
    constexpr uint32_t sizes[] = {24, 4, 4};
    if (section >= std::size(sizes) || size < sizes[section])
        return ka_err_not_found;
    // The inverse decoders restore the slot payload they were given.
    uint8_t *record = params ? const_cast<uint8_t *>(params->slots[kWubSlot]) : nullptr;
    if (!record || !source)
        return ka_err_argument;
    const auto *words = static_cast<const uint8_t *>(source);
    // Section 1's line count follows from the input mode; it restores nothing of its own.
    if (section == 1)
        return ka_err_none;
    if (section == 2)
    {
        // The third bit of the input mode, over the two that section 0 gave back.
        if (word_of(words, 0) & 1u)
            put(record, W_INPUT_MODE, word_of(record, W_INPUT_MODE) + 4);
        return ka_err_none;
    }
    if (const ka_err status = ka_p2p_fields_decode(ka_p2p_fields_of(kWubConfig), source, size, record, kWubRecordSize);
        status != ka_err_none)
        return status;
    // The counts stored less one come back from their bit ranges.
    const struct
    {
        uint32_t word, low;
    } less_one[] = {{2, 0}, {2, 6}, {3, 0}, {3, 12}};
    for (uint32_t i = 0; i < std::size(kLessOne); ++i)
        put(record, kLessOne[i], ((word_of(words, 4 * less_one[i].word) >> less_one[i].low) & 0x3Fu) + 1);
    return ka_err_none;
}

ka_err ka_p2p_3a_stat_paf_wub_module_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id,
                                                     uint32_t section, void *destination, uint32_t size)
{
    return ka_p2p_3a_stat_paf_wub_param_in_encode(params, section, destination, size);
}

ka_err ka_p2p_3a_stat_paf_wub_module_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section,
                                                     const void *source, uint32_t size)
{
    return ka_p2p_3a_stat_paf_wub_param_in_decode(section, source, size, params);
}

namespace
{

// Both kernels test the one record; only 172 encodes param-in sections.
constexpr ka_p2p_kernel_ops pdaf_ops(bool configures)
{
    ka_p2p_kernel_ops ops{};
    ops.has_params = ka_p2p_pdaf_v2_has_params;
    ops.is_enabled = ka_p2p_pdaf_v2_is_enabled;
    if (configures)
    {
        ops.param_in_encode = ka_p2p_pdaf_v2_param_in_encode;
        ops.param_in_decode = ka_p2p_pdaf_v2_param_in_decode;
    }
    return ops;
}

} // namespace

const ka_p2p_kernel_ops ka_p2p_pdaf_v2_ops = pdaf_ops(true);
const ka_p2p_kernel_ops ka_p2p_pdaf_stats_v2_ops = pdaf_ops(false);

void ka_p2p_pdaf_v2_init_descriptor(ka_p2p_kernel_desc *record)
{
    ka_p2p_desc_init_row(KA_P2P_ISL_PS_KERNEL_PDAF_V2, record);
}

void ka_p2p_pdaf_stats_v2_init_descriptor(ka_p2p_kernel_desc *record)
{
    ka_p2p_desc_init_row(KA_P2P_ISL_PS_KERNEL_PDAF_STATS_V2, record);
}
