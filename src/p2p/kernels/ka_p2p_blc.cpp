// Black-level (BLC: global 1, sensor types 2-4, combined 268) and lens-shading (LSC 1.0: sensor types 6-8)
// correction grids. Both families share one body; the family table holds where their records keep the grid and
// how strictly their operations check what they are given.
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"

#include "p2p/ka_p2p_kernel_ids.h"

#include <iterator>

namespace
{

constexpr uint32_t BLC_SLOT = 2;      // global black levels
constexpr uint32_t BLC_GRID_SLOT = 4; // the black-level grid
constexpr uint32_t PLANE_ENTRIES = 4096;
constexpr uint32_t PLANE_BYTES = 4 * PLANE_ENTRIES;
constexpr uint32_t PAIR_BYTES = 2 * PLANE_BYTES;

// The program words of the fragment's grid position; the decoder restores the grid size and the start.
#define KA_P2P_GRID_PROGRAM(width, height)                                                                             \
    {                                                                                                                  \
        ka_p2p_field_computed(KA_P2P_GRID_ACROSS, 0, 0, 8, width, 0),                                                  \
            ka_p2p_field_computed(KA_P2P_GRID_DOWN, 0, 8, 8, height, 0), ka_p2p_field{4, 0, 16, 4},                    \
            ka_p2p_field{8, 0, 20, 4}, ka_p2p_field_computed(KA_P2P_GRID_PER_STRIPE, 0, 24, 8),                        \
            ka_p2p_field_computed(KA_P2P_GRID_COLUMN, 1, 0, 15, 12, KA_P2P_FIELD_SIGNED),                              \
            ka_p2p_field_computed(KA_P2P_GRID_ROW, 1, 16, 15, 16, KA_P2P_FIELD_SIGNED)                                 \
    }

constexpr ka_p2p_field blc_program[] = KA_P2P_GRID_PROGRAM(262164, 262168);
constexpr ka_p2p_field lsc_program[] = KA_P2P_GRID_PROGRAM(262168, 262172);

#undef KA_P2P_GRID_PROGRAM

struct grid_family
{
    ka_p2p_kernel_id first; // the id of sensor type 0
    uint32_t planes;        // plane A0
    int32_t width;          // grid width, height and disable words
    int32_t height;
    uint32_t disable;
    bool rows_of_64;        // a cell's entry is (i div W) x 64 + (i mod W), else i
    int16_t granularity[3]; // by mode
    bool checked;           // the operations refuse what does not fit (BLC) or write what fits (LSC)
    ka_p2p_field_table program;
};

constexpr grid_family blc = {KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0,
                             20,
                             262164,
                             262168,
                             262172,
                             false,
                             {8, 2, 1},
                             true,
                             ka_p2p_fields_of(blc_program)};
constexpr grid_family lsc = {KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_0,
                             24,
                             262168,
                             262172,
                             262176,
                             true,
                             {2, 1, 1},
                             false,
                             ka_p2p_fields_of(lsc_program)};

const grid_family *family_of(ka_p2p_kernel_id id)
{
    if ((id >= KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL && id <= KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_2) ||
        id == KA_P2P_ISA_KERNEL_ID_COMBINED_BLC_GRIDOB)
        return &blc;
    if (id >= KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_0 && id <= KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_2)
        return &lsc;
    return nullptr;
}

const uint8_t *grid_payload(const ka_p2p_param_table *params, ka_p2p_kernel_id id)
{
    const grid_family *f = family_of(id);
    if (!f || !params)
        return nullptr;
    return params->slots[f == &blc ? BLC_GRID_SLOT : 1];
}

uint32_t payload_size_of(const grid_family &f)
{
    return ka_p2p_slot_payload_size(&f == &blc ? BLC_GRID_SLOT : 1);
}

// The grid of the record's mode; false for a mode outside the three layouts.
bool grid_of(const grid_family &f, const uint8_t *p, ka_p2p_grid_source *source)
{
    const uint32_t mode = ka_p2p_load_u32(p);
    if (mode > 2)
        return false;
    *source = {
        f.width, f.height, 4, 8, true, 0, 12, 16, KA_P2P_GRID_POINTS, f.granularity[mode], mode < 2 ? 128u : 32u};
    return true;
}

// Where word j of section s of a mode takes its two halves from: a cell and two planes (byte offsets from A0),
// or a cell and the next cell of one plane.
struct section_word
{
    uint32_t cell;
    uint32_t low_plane; // byte offset of the plane from A0
    uint32_t high_plane;
    bool next_cell; // the high half is the next cell of the low half's plane
};

uint32_t sections_of(uint32_t mode)
{
    return mode == 2 ? 8 : 4;
}

uint64_t words_of(uint32_t mode, uint64_t cells)
{
    return mode == 0 ? cells / 8 : mode == 1 ? cells / 2 : cells;
}

section_word word_at(uint32_t mode, uint32_t section, uint32_t j)
{
    switch (mode)
    {
    case 0:
        return {2 * section + 8 * j, 0, 0, true};
    case 1: {
        const uint32_t pair = (section % 2) * 2 * PAIR_BYTES; // A0/B0 or A2/B2
        return {section / 2 + 2 * j, pair, pair + PLANE_BYTES, false};
    }
    default:
        return {j, section * PAIR_BYTES, section * PAIR_BYTES + PLANE_BYTES, false};
    }
}

// Byte of cell i in a plane, or none past the plane.
bool entry_of(const grid_family &f, uint32_t grid_width, uint64_t cell, uint64_t *at)
{
    const uint64_t entry = f.rows_of_64 ? (cell / grid_width) * 64 + cell % grid_width : cell;
    if (entry >= PLANE_ENTRIES)
        return false;
    *at = 4 * entry;
    return true;
}

// The checks of a spatial section: the section's words, or 0 when it cannot be written.
uint64_t section_words(const grid_family &f, uint32_t mode, uint32_t section, uint32_t width, uint32_t height,
                       uint32_t size, ka_err *status)
{
    const uint64_t cells = static_cast<uint64_t>(width) * height;
    const uint64_t words = words_of(mode, cells);
    *status = ka_err_none;
    // Every cell must have its place in the planes (LSC rows of at most 64 cells).
    const bool fits = width != 0 && cells <= PLANE_ENTRIES && (!f.rows_of_64 || width <= 64);
    if (f.checked && (section >= sections_of(mode) || words * 4 != size || !fits))
    {
        *status = ka_err_not_found;
        return 0;
    }
    if (!fits || section >= sections_of(mode))
        return 0;
    return words < size / 4 ? words : size / 4;
}

// The control word of black-level section 0 (from both records), the global levels of section 1 and the
// lens-shading control word.
enum : uint32_t
{
    GRID_ON,
    GLOBAL_ON,
    ANY_ON,
    MODE,
    CONTROLS,
};

constexpr ka_p2p_field blc_control[] = {
    ka_p2p_field_constant(0, 0, 8, 0),         ka_p2p_field_computed(GRID_ON, 0, 8, 1),
    ka_p2p_field_computed(GLOBAL_ON, 0, 9, 1), ka_p2p_field_computed(ANY_ON, 0, 10, 1),
    ka_p2p_field_computed(MODE, 0, 16, 2),     ka_p2p_field_constant(0, 20, 2, 0),
};
constexpr ka_p2p_field blc_levels[] = {ka_p2p_field_u16_run(12, 0, 16)};
constexpr ka_p2p_field lsc_control[] = {
    ka_p2p_field_constant(0, 0, 8, 0),  {262176, 0, 8, 1, KA_P2P_FIELD_NEGATED}, {20, 0, 12, 3}, {0, 0, 16, 2},
    ka_p2p_field_constant(0, 20, 2, 0),
};

// The combined kernel's entry: the fragment, the constant words and the grid's mode.
constexpr ka_p2p_field blc_entry[] = {
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 32),
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_HEIGHT, 1, 0, 32),
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_X, 2, 0, 32),
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_Y, 3, 0, 32),
    ka_p2p_field_constant(4, 0, 32, 0),
    ka_p2p_field_constant(5, 0, 32, 0),
    ka_p2p_field_constant(6, 0, 32, 0),
    ka_p2p_field_constant(7, 0, 32, 0),
    ka_p2p_field_constant(8, 0, 32, 0),
    ka_p2p_field_constant(9, 0, 32, 1),
    ka_p2p_field_constant(10, 0, 32, 1),
    {0, 12, 0, 32},
};

constexpr uint32_t ENTRY_SIZE = 52;

} // namespace

const ka_p2p_section_layout ka_p2p_blc_global_sections[1] = {
    {KA_P2P_SECTION_PARAM_IN, 1, 32, ka_p2p_fields_of(blc_levels)},
};
const ka_p2p_section_layout ka_p2p_blc_sections[1] = {
    {KA_P2P_SECTION_PROGRAM, 0, 8, ka_p2p_fields_of(blc_program)},
};
const ka_p2p_section_layout ka_p2p_blc_combined_sections[2] = {
    {KA_P2P_SECTION_PROGRAM, 0, 8, ka_p2p_fields_of(blc_program)},
    {KA_P2P_SECTION_FRAGMENT_PARAM, 0, ENTRY_SIZE, ka_p2p_fields_of(blc_entry)},
};
const ka_p2p_section_layout ka_p2p_lsc_v1_0_sections[2] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(lsc_control)},
    {KA_P2P_SECTION_PROGRAM, 0, 8, ka_p2p_fields_of(lsc_program)},
};
// Ranges of the grid records that no section carries.
const ka_p2p_field ka_p2p_blc_grid_checks[6] = {
    ka_p2p_field_ranged({4, 0, 0, 32, KA_P2P_FIELD_NO_DECODE}, 3, 8),
    ka_p2p_field_ranged({8, 0, 0, 32, KA_P2P_FIELD_NO_DECODE}, 3, 8),
    ka_p2p_field_ranged({12, 0, 0, 32, KA_P2P_FIELD_SIGNED | KA_P2P_FIELD_NO_DECODE}, -8192, 8191),
    ka_p2p_field_ranged({16, 0, 0, 32, KA_P2P_FIELD_SIGNED | KA_P2P_FIELD_NO_DECODE}, -8192, 8191),
    ka_p2p_field_ranged({262164, 0, 0, 32, KA_P2P_FIELD_NO_DECODE}, 8, 64),
    ka_p2p_field_ranged({262168, 0, 0, 32, KA_P2P_FIELD_NO_DECODE}, 8, 64),
};
const ka_p2p_field ka_p2p_lsc_v1_0_checks[7] = {
    ka_p2p_field_ranged({4, 0, 0, 32, KA_P2P_FIELD_NO_DECODE}, 3, 8),
    ka_p2p_field_ranged({8, 0, 0, 32, KA_P2P_FIELD_NO_DECODE}, 3, 8),
    ka_p2p_field_ranged({12, 0, 0, 32, KA_P2P_FIELD_SIGNED | KA_P2P_FIELD_NO_DECODE}, -4096, 0),
    ka_p2p_field_ranged({16, 0, 0, 32, KA_P2P_FIELD_SIGNED | KA_P2P_FIELD_NO_DECODE}, -4096, 0),
    ka_p2p_field_ranged({20, 0, 0, 32, KA_P2P_FIELD_NO_DECODE}, 0, 4),
    ka_p2p_field_ranged({262168, 0, 0, 32, KA_P2P_FIELD_NO_DECODE}, 8, 64),
    ka_p2p_field_ranged({262172, 0, 0, 32, KA_P2P_FIELD_NO_DECODE}, 8, 64),
};

KA_P2P_DEFINE_CHECK(ka_p2p_blc_check_params, KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL)
KA_P2P_DEFINE_CHECK(ka_p2p_blc_grid_check_params, KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0)
KA_P2P_DEFINE_CHECK(ka_p2p_lsc_v1_0_check_params, KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_0)

// Section 0 of every black-level kernel reads both records; section 1 of the global kernel its levels.
ka_err ka_p2p_blc_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                  void *destination, uint32_t size)
{
    if (!family_of(id) || family_of(id) != &blc)
        return ka_err_not_found;
    const uint8_t *levels = params ? params->slots[BLC_SLOT] : nullptr;
    if (section == 1 && size == 32 && id == KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL)
    {
        if (!levels)
            return ka_err_argument;
        return ka_p2p_fields_encode(ka_p2p_fields_of(blc_levels), {levels, ka_p2p_slot_payload_size(BLC_SLOT)},
                                    destination, size);
    }
    if (section != 0 || size != 4)
        return ka_err_not_found;
    const uint8_t *grid = params ? params->slots[BLC_GRID_SLOT] : nullptr;
    if (!levels || !grid)
        return ka_err_argument;
    const uint32_t grid_disable = ka_p2p_load_u32(grid + blc.disable);
    const uint32_t global_bypass = ka_p2p_load_u32(levels + 4);
    const uint32_t computed[CONTROLS] = {grid_disable == 0, global_bypass == 0, grid_disable == 0 || global_bypass == 0,
                                         ka_p2p_load_u32(levels)};
    ka_p2p_field_input in = {nullptr, 0};
    in.computed = computed;
    in.computed_count = CONTROLS;
    return ka_p2p_fields_encode(ka_p2p_fields_of(blc_control), in, destination, size);
}

ka_err ka_p2p_blc_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section, const void *source,
                                  uint32_t size)
{
    auto *levels = params ? const_cast<uint8_t *>(params->slots[BLC_SLOT]) : nullptr;
    auto *grid = params ? const_cast<uint8_t *>(params->slots[BLC_GRID_SLOT]) : nullptr;
    if (section == 1 && size == 32 && id == KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL)
        return levels ? ka_p2p_fields_decode(ka_p2p_fields_of(blc_levels), source, size, levels,
                                             ka_p2p_slot_payload_size(BLC_SLOT))
                      : ka_err_argument;
    if (section != 0 || size != 4)
        return ka_err_not_found;
    if (!source || !levels || !grid)
        return ka_err_argument;
    const uint32_t word = ka_p2p_load_u32(static_cast<const uint8_t *>(source));
    // The mode goes to both records, the enable bits back into the words they negate.
    ka_p2p_store_u32(levels, (word >> 16) & 3);
    ka_p2p_store_u32(grid, (word >> 16) & 3);
    ka_p2p_store_u32(grid + blc.disable, (word >> 8) & 1 ? 0 : 1);
    ka_p2p_store_u32(levels + 4, (word >> 9) & 1 ? 0 : 1);
    return ka_err_none;
}

// The fragment's position in the grid; black level reports the calculation, lens shading never fails.
ka_err ka_p2p_blc_program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                 const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, uint32_t,
                                 void *work_area, uint32_t fragment_index)
{
    const grid_family *f = family_of(id);
    if (!f)
        return ka_err_not_found;
    if (f->checked && (id == KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL || section != 0 || size != 8))
        return ka_err_not_found;
    const uint8_t *p = params ? grid_payload(params, id) : nullptr;
    if (!p || !fragment || !destination)
        return f->checked ? ka_err_argument : ka_err_none;
    ka_p2p_grid_source source;
    if (!grid_of(*f, p, &source) || fragment_index >= KA_P2P_MAX_FRAGMENTS || size < 8)
        return f->checked ? ka_err_not_found : ka_err_none;
    ka_p2p_grid_summary r = {};
    const ka_err status =
        ka_p2p_grid_of_fragment(source, p, *fragment, static_cast<ka_p2p_grid_rect *>(work_area), fragment_index, &r);
    uint32_t computed[KA_P2P_GRID_VALUES];
    ka_p2p_grid_values_of(r, ka_p2p_load_u32(p + 4), ka_p2p_load_u32(p + 8), computed);
    ka_p2p_field_input in = {p, payload_size_of(*f)};
    in.computed = computed;
    in.computed_count = KA_P2P_GRID_VALUES;
    const ka_err written = ka_p2p_fields_encode(f->program, in, destination, size);
    if (!f->checked)
        return ka_err_none;
    // A grid of no cells is a record the parameter layer has not filled: no fragment lies outside it, and its
    // empty part fails no frame.
    const bool empty = ka_p2p_load_u32(p + f->width) == 0 || ka_p2p_load_u32(p + f->height) == 0;
    return written != ka_err_none ? written : empty ? ka_err_none : status;
}

ka_err ka_p2p_lsc_v1_0_program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                      uint32_t flag, void *work_area, uint32_t fragment_index)
{
    return ka_p2p_blc_program_encode(params, id, section, fragment, destination, size, flag, work_area, fragment_index);
}

ka_err ka_p2p_blc_lsc_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                     const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                     void *work_area, uint32_t fragment_index)
{
    return ka_p2p_blc_program_encode(handle ? &handle->params : nullptr, id, section, fragment, destination, size, 0,
                                     work_area, fragment_index);
}

ka_err ka_p2p_blc_lsc_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                 const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid)
{
    const grid_family *f = family_of(id);
    const uint8_t *p = grid_payload(params, id);
    ka_p2p_grid_source source;
    if (!f || !p || !grid_of(*f, p, &source))
        return f && f->checked ? ka_err_argument : ka_err_none;
    const ka_err status = ka_p2p_grid_frame(source, p, fragments, fragment_count, frame_grid,
                                            f->checked ? KA_P2P_GRID_REPORT_LAST : KA_P2P_GRID_REPORT_NONE);
    return f->checked ? status : ka_err_none;
}

ka_err ka_p2p_blc_fill_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t,
                                      const ka_p2p_fragment_desc *fragment, uint32_t size, void *entry, void *)
{
    const uint8_t *p = grid_payload(params, id);
    if (!p || size != ENTRY_SIZE)
        return ka_err_not_found;
    ka_p2p_field_input in = {p, payload_size_of(blc)};
    in.fragment = fragment;
    return ka_p2p_fields_encode(ka_p2p_fields_of(blc_entry), in, entry, size);
}

// The grid tables, split into the channel sections of the record's mode.
ka_err ka_p2p_blc_lsc_spatial_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, void *,
                                              uint32_t section, void *destination, uint32_t size, uint32_t)
{
    const grid_family *f = family_of(id);
    const uint8_t *p = grid_payload(params, id);
    if (!f || !p || !destination)
        return f && f->checked ? ka_err_argument : ka_err_none;
    const uint32_t mode = ka_p2p_load_u32(p);
    if (mode > 2 || (f->checked && ka_p2p_load_u32(p + f->disable) != 0))
        return f->checked ? ka_err_not_found : ka_err_none;
    const uint32_t width = ka_p2p_load_u32(p + f->width), height = ka_p2p_load_u32(p + f->height);
    ka_err status;
    const uint64_t words = section_words(*f, mode, section, width, height, size, &status);
    const uint8_t *a0 = p + f->planes;
    auto *out = static_cast<uint8_t *>(destination);
    for (uint32_t j = 0; j < words; ++j)
    {
        const section_word w = word_at(mode, section, j);
        uint64_t low = 0, high = 0;
        if (!entry_of(*f, width, w.cell, &low) || !entry_of(*f, width, w.next_cell ? w.cell + 1 : w.cell, &high))
            continue;
        const uint32_t low_value = ka_p2p_load_u32(a0 + w.low_plane + low) & 0xFFFF;
        const uint32_t high_value = ka_p2p_load_u32(a0 + w.high_plane + high) & 0xFFFF;
        ka_p2p_store_u32(out + 4 * j, low_value | high_value << 16);
    }
    return status;
}

// The inverse: the section's pairs back into the planes, placed by the terminal's grid.
ka_err ka_p2p_blc_lsc_spatial_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                              uint32_t grid_width, uint32_t grid_height, uint32_t,
                                              ka_p2p_param_table *params)
{
    const grid_family *f = family_of(id);
    auto *p = const_cast<uint8_t *>(grid_payload(params, id));
    if (!f || !p || !source)
        return ka_err_argument;
    const uint32_t mode = ka_p2p_load_u32(p);
    if (mode > 2)
        return ka_err_not_found;
    ka_err status;
    const uint64_t words = section_words(*f, mode, section, grid_width, grid_height, size, &status);
    if (status != ka_err_none)
        return status;
    uint8_t *a0 = p + f->planes;
    const auto *in = static_cast<const uint8_t *>(source);
    for (uint32_t j = 0; j < words; ++j)
    {
        const section_word w = word_at(mode, section, j);
        uint64_t low = 0, high = 0;
        if (!entry_of(*f, grid_width, w.cell, &low) ||
            !entry_of(*f, grid_width, w.next_cell ? w.cell + 1 : w.cell, &high))
            continue;
        const uint32_t word = ka_p2p_load_u32(in + 4 * j);
        ka_p2p_store_u32(a0 + w.low_plane + low, word & 0xFFFF);
        ka_p2p_store_u32(a0 + w.high_plane + high, word >> 16);
    }
    return ka_err_none;
}

// ---- The family's operations by the names of its two kinds -------------------------------------------------

ka_err ka_p2p_blc_frame_grid(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                             uint32_t fragment_count, void *frame_grid)
{
    return ka_p2p_blc_lsc_frame_grid(params, KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0, fragments, fragment_count,
                                     frame_grid);
}

ka_err ka_p2p_lsc_v1_0_frame_grid(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                  uint32_t fragment_count, void *frame_grid)
{
    return ka_p2p_blc_lsc_frame_grid(params, KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_0, fragments, fragment_count,
                                     frame_grid);
}

ka_err ka_p2p_blc_spatial_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                          void *destination, uint32_t size)
{
    return ka_p2p_blc_lsc_spatial_param_in_encode(params, id, nullptr, section, destination, size, 0);
}

ka_err ka_p2p_lsc_v1_0_spatial_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                               void *destination, uint32_t size)
{
    return ka_p2p_blc_lsc_spatial_param_in_encode(params, id, nullptr, section, destination, size, 0);
}

ka_err ka_p2p_blc_spatial_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                          uint32_t grid_width, uint32_t grid_height, ka_p2p_param_table *params)
{
    return ka_p2p_blc_lsc_spatial_param_in_decode(id, section, source, size, grid_width, grid_height, 0, params);
}

ka_err ka_p2p_lsc_v1_0_spatial_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                               uint32_t grid_width, uint32_t grid_height, ka_p2p_param_table *params)
{
    return ka_p2p_blc_lsc_spatial_param_in_decode(id, section, source, size, grid_width, grid_height, 0, params);
}

ka_err ka_p2p_lsc_v1_0_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                       void *destination, uint32_t size)
{
    return ka_p2p_module_param_in_encode(params, id, section, destination, size);
}

ka_err ka_p2p_lsc_v1_0_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                       ka_p2p_param_table *params)
{
    return ka_p2p_module_param_in_decode(params, id, section, source, size);
}

ka_err ka_p2p_blc_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                 ka_p2p_param_table *params)
{
    return ka_p2p_module_program_decode(id, section, source, size, params);
}

ka_err ka_p2p_lsc_v1_0_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                      ka_p2p_param_table *params)
{
    return ka_p2p_module_program_decode(id, section, source, size, params);
}
