// Lens shading of the ISA: the correction's control words and its per-fragment grid placement (266) and the gain
// grid itself (267), both over the one lsc_1_1 record. The grid's layout follows the sensor's colour pattern: one
// gain table, four (2 x 2) or sixteen (4 x 4). LSC 1.1 of the input system (113-115) reads a record of the same
// layout in another slot: it shares the grid placement and program words, and lays out its rows its own way.
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"

#include "p2p/ka_p2p_kernel_ids.h"

#include <cstring>

namespace
{

// Slot of the lsc_1_1 record that kernels 266 and 267 read. It is also the default slot argument
// of the helpers below, so a call made for the input-system record has to name its own slot or it
// silently reads this one.
constexpr uint32_t SLOT = 121;
constexpr uint32_t PARAM_IN_SIZE = 184;
constexpr uint32_t PROGRAM_SIZE = 8;
// One 32-bit word more than the plain grid entry: fragment_param appends the sensor type behind
// it. The LSC 1.1 entry further down has no such word, so the two sizes are not interchangeable.
constexpr uint32_t ENTRY_SIZE = 4 * KA_P2P_GRID_ENTRY_WORDS + 4;

// Byte offsets into the record. The gains start at 24 and sixteen tables of 16384 bytes (64 x 64
// words) follow, so they end at 24 + 262144 = 262168, which is exactly where the grid width lies.
constexpr uint32_t SENSOR_TYPE = 0;
constexpr uint32_t LOG2_CELL_WIDTH = 4;
constexpr uint32_t LOG2_CELL_HEIGHT = 8;
constexpr uint32_t GAINS = 24;
constexpr uint32_t GRID_WIDTH = 262168;
constexpr uint32_t GRID_HEIGHT = 262172;
constexpr uint32_t BYPASS = 262176;

// The gain tables hold 64 x 64 entries; a sixteen-table row half holds 32 cells of 16 bytes.
constexpr uint32_t TABLE_CELLS = 64;
constexpr uint32_t TYPE_2_STRIDE = 1024;
// 1024 / 2 / 16 = 32 cells. A 33rd cell of a first-half table would start at byte 512, where the
// tables of the second half begin.
constexpr uint32_t TYPE_2_HALF_CELLS = TYPE_2_STRIDE / 2 / 16;

// The program's computed values beyond the grid's: the cell sizes' logarithms (0 while bypassed).
constexpr uint32_t LOG2_WIDTH_VALUE = KA_P2P_GRID_VALUES, LOG2_HEIGHT_VALUE = KA_P2P_GRID_VALUES + 1;
// Size of the value array that encode_program fills. The two logarithms sit behind the grid's own
// values, so ka_p2p_grid_values_of and the two assignments after it do not touch each other's
// entries.
constexpr uint32_t PROGRAM_VALUES = KA_P2P_GRID_VALUES + 2;

// Each row names a record offset, then the word, first bit and width in the section; a run adds a
// count and the record step. The runs take 8, 7, 7, 8, 7 and 7 words from word 2 on, so the last
// is word 45 and the section has 46 words, the 184 bytes of PARAM_IN_SIZE. A row added or resized
// has to keep that sum.
constexpr ka_p2p_field param_in[] = {
    {BYPASS, 0, 8, 1, KA_P2P_FIELD_NEGATED},
    {20, 0, 12, 3},
    {SENSOR_TYPE, 0, 16, 2},
    {262180, 1, 0, 1},
    ka_p2p_field_run(262184, 2, 0, 20, 8, 4),
    ka_p2p_field_run(262216, 10, 0, 15, 7, 4),
    ka_p2p_field_run(262244, 17, 0, 11, 7, 4),
    ka_p2p_field_run(262272, 24, 0, 15, 8, 4),
    ka_p2p_field_run(262304, 32, 0, 20, 7, 4),
    ka_p2p_field_run(262332, 39, 0, 14, 7, 4),
};

// Two words, filled from the computed values rather than straight from the record. The record
// offset in a row is where decoding puts the field back; the per-stripe count has none because the
// record holds no such word. Column and row are signed 15-bit fields, which leaves bits 15 and 31
// of the second word out of the layout.
constexpr ka_p2p_field program[] = {
    ka_p2p_field_computed(KA_P2P_GRID_ACROSS, 0, 0, 8, GRID_WIDTH, 0),
    ka_p2p_field_computed(KA_P2P_GRID_DOWN, 0, 8, 8, GRID_HEIGHT, 0),
    ka_p2p_field_computed(LOG2_WIDTH_VALUE, 0, 16, 4, LOG2_CELL_WIDTH, 0),
    ka_p2p_field_computed(LOG2_HEIGHT_VALUE, 0, 20, 4, LOG2_CELL_HEIGHT, 0),
    ka_p2p_field_computed(KA_P2P_GRID_PER_STRIPE, 0, 24, 8),
    ka_p2p_field_computed(KA_P2P_GRID_COLUMN, 1, 0, 15, 12, KA_P2P_FIELD_SIGNED),
    ka_p2p_field_computed(KA_P2P_GRID_ROW, 1, 16, 15, 16, KA_P2P_FIELD_SIGNED),
};

// The lens-shading records of the input system (slot 1) share this record's layout; every helper takes its slot.
const uint8_t *payload_of(const ka_p2p_param_table *params, uint32_t slot = SLOT)
{
    // The encoders and decoders below take a null result as a missing record and answer
    // ka_err_argument, so they test it before they rely on any word of the record.
    return ka_p2p_slot_payload(params, slot);
}

uint32_t word(const ka_p2p_param_table *params, uint32_t offset, uint32_t slot = SLOT)
{
    return ka_p2p_slot_word(params, slot, offset);
}

bool correcting(const ka_p2p_param_table *params, uint32_t slot)
{
    // The record stores a bypass, not an enable: a word of 0 means the correction runs, and
    // another value makes the program encoder and the fragment entries skip the grid placement.
    return ka_p2p_slot_word_is(params, slot, BYPASS, 0);
}

bool has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id)
{
    return payload_of(params) != nullptr;
}

bool is_enabled(const ka_p2p_param_table *params)
{
    return correcting(params, SLOT);
}

// The grid on a fragment: mode 1, the column alignment and limit of the sensor type (none for another type).
struct column_rule
{
    int16_t alignment;
    uint32_t limit;
};
// Indexed by sensor type. Type 0 packs two gains into each 4-byte unit of a line, which goes with
// its column alignment of 2; the other types hold whole cells and can start at any column. Type
// 2's limit of 32 equals the cells of one line half.
constexpr column_rule by_sensor_type[] = {{2, 128}, {1, 128}, {1, 32}};

ka_p2p_grid_source grid_source(uint32_t sensor_type)
{
    // The bound test comes before the lookup because the sensor type is a raw record word and the
    // array has three entries.
    const column_rule rule = sensor_type < 3 ? by_sensor_type[sensor_type] : column_rule{0, 0};
    // The initialiser is positional, so its order has to follow the members of ka_p2p_grid_source.
    // The values 12 and 16 are the record offsets of the grid's x and y offsets, the same words
    // the program's signed column and row fields decode into.
    return {GRID_WIDTH, GRID_HEIGHT, LOG2_CELL_WIDTH,    LOG2_CELL_HEIGHT, true,      1,
            12,         16,          KA_P2P_GRID_POINTS, rule.alignment,   rule.limit};
}

ka_err place(const ka_p2p_param_table *params, const ka_p2p_fragment_desc &fragment, ka_p2p_grid_rect *rects,
             uint32_t index, ka_p2p_grid_summary *summary, uint32_t slot = SLOT)
{
    // Sensor type and payload must come from the same slot, since the alignment and limit chosen
    // by the type are applied to that payload's grid. The caller provides the rectangle array and
    // keeps the index below KA_P2P_MAX_FRAGMENTS.
    return ka_p2p_grid_of_fragment(grid_source(word(params, SENSOR_TYPE, slot)), payload_of(params, slot), fragment,
                                   rects, index, summary);
}

ka_err param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)
{
    // The section has one fixed size, so a larger buffer is refused just as a smaller one is;
    // nothing is written in either case.
    if (section != 0 || size != PARAM_IN_SIZE)
        return ka_err_not_found;
    return ka_p2p_slot_fields_encode(params, SLOT, ka_p2p_fields_of(param_in), destination, size);
}

ka_err param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)
{
    if (section != 0 || size != PARAM_IN_SIZE)
        return ka_err_not_found;
    // This restores the sensor type among other words. The grid decoder picks its table layout by
    // that type, so this section has to be decoded before the gain grid.
    return ka_p2p_slot_fields_decode(params, SLOT, ka_p2p_fields_of(param_in), source, size);
}

// The grid's placement on the fragment while correcting, zeros while bypassed.
ka_err encode_program(const ka_p2p_param_table *params, uint32_t slot, uint32_t section,
                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, void *scratch,
                      uint32_t fragment_index)
{
    if (section != 0 || size != PROGRAM_SIZE)
        return ka_err_not_found;
    const uint8_t *p = payload_of(params, slot);
    if (!p || !fragment || !destination)
        return ka_err_argument;
    // The index goes to place together with the scratch area, which is treated as an array of one
    // rectangle per fragment. Refusing a large index here keeps it within that array.
    if (fragment_index >= KA_P2P_MAX_FRAGMENTS)
        return ka_err_not_found;
    ka_p2p_grid_summary r = {};
    // Zeroed up front because the bypassed path assigns nothing: both program words are then still
    // written, with every computed field 0.
    uint32_t values[PROGRAM_VALUES] = {};
    if (correcting(params, slot))
    {
        // A failing placement returns before the destination is touched. fragment_param handles
        // the same failure differently and still writes its entry.
        if (const ka_err status =
                place(params, *fragment, static_cast<ka_p2p_grid_rect *>(scratch), fragment_index, &r, slot);
            status != ka_err_none)
            return status;
        ka_p2p_grid_values_of(r, 0, 0, values);
        values[LOG2_WIDTH_VALUE] = word(params, LOG2_CELL_WIDTH, slot);
        values[LOG2_HEIGHT_VALUE] = word(params, LOG2_CELL_HEIGHT, slot);
    }
    // The payload travels with its parsed size and the computed values with their count, so the
    // field encoder knows the extent of both. PROGRAM_VALUES must therefore cover the highest
    // value index used in the program rows.
    ka_p2p_field_input in = {p, ka_p2p_slot_payload_size(slot)};
    in.computed = values;
    in.computed_count = PROGRAM_VALUES;
    return ka_p2p_fields_encode(ka_p2p_fields_of(program), in, destination, size);
}

ka_err program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section,
                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, uint32_t, void *scratch,
                      uint32_t fragment_index)
{
    // The unnamed integer argument of the operation's signature plays no part here; slot 121 is
    // what tells this kernel apart from LSC 1.1, which calls the same encoder with slot 1.
    return encode_program(params, SLOT, section, fragment, destination, size, scratch, fragment_index);
}

ka_err program_decode(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size, ka_p2p_param_table *params)
{
    if (section != 0 || size != PROGRAM_SIZE)
        return ka_err_not_found;
    // The program was computed for one fragment, so what returns to the record's x and y offsets
    // is that fragment's column and row, not necessarily the values the frame was set up with.
    return ka_p2p_slot_fields_decode(params, SLOT, ka_p2p_fields_of(program), source, size);
}

// The entry is written also when the grid does not fit the fragment; the calculator's status tells.
ka_err fragment_param(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t, uint32_t fragment_index,
                      const ka_p2p_fragment_desc *fragment, uint32_t size, void *entry)
{
    if (size != ENTRY_SIZE)
        return ka_err_not_found;
    // A null handle becomes a null parameter table, so the payload test on the next line covers a
    // missing handle and a missing record together.
    const ka_p2p_param_table *params = handle ? &handle->params : nullptr;
    if (!payload_of(params) || !fragment || !entry)
        return ka_err_argument;
    ka_p2p_grid_summary r = {};
    ka_err status = ka_err_none;
    if (is_enabled(params))
    {
        // This operation gets no scratch area, so the rectangles live on the stack. An index past
        // the array falls back to 0 instead of failing, unlike the program encoder, which refuses
        // it.
        ka_p2p_grid_rect own_rects[KA_P2P_MAX_FRAGMENTS] = {};
        status = place(params, *fragment, own_rects, fragment_index < KA_P2P_MAX_FRAGMENTS ? fragment_index : 0, &r);
    }
    // The grid entry and the sensor type.
    uint32_t words[ENTRY_SIZE / 4];
    // With the correction bypassed the summary is still all zeros, and the entry is built from the
    // fragment and that empty summary. The call stays outside the branch so that the entry's words
    // are set on every path.
    ka_p2p_grid_entry_words(*fragment, r, words);
    words[KA_P2P_GRID_ENTRY_WORDS] = word(params, SENSOR_TYPE);
    std::memcpy(entry, words, sizeof words);
    return status;
}

// ---- The gain grid (267) ----

uint32_t grid_width(const ka_p2p_param_table *params)
{
    return word(params, GRID_WIDTH);
}

uint32_t grid_height(const ka_p2p_param_table *params)
{
    return word(params, GRID_HEIGHT);
}

// Line bytes of a sensor type's grid of `width` cells; 0 for another type. An odd one-table width gets room for
// its last gain.
uint32_t stride_of(uint32_t sensor_type, uint32_t width)
{
    // Widths count gains, not bytes. Type 0 stores two gains in a 4-byte unit, so 33 gains need 33
    // / 2 + 1 = 17 units; type 1 needs 8 bytes per cell for its four gains. Type 2 has a fixed
    // line, because its second half must start at byte 512 whatever the width.
    switch (sensor_type)
    {
    case 0:
        return ka_p2p_cell_stride(4, width / 2 + width % 2);
    case 1:
        return ka_p2p_cell_stride(8, width);
    case 2:
        return TYPE_2_STRIDE;
    default:
        return 0;
    }
}

uint32_t grid_stride(const ka_p2p_param_table *params, uint32_t, ka_p2p_kernel_id)
{
    // Without a record the stride is 0, which grid_size turns into a size of 0. Neither the
    // element size nor the kernel id influences the result, so grid_size can pass -1 as the id.
    return payload_of(params) ? stride_of(word(params, SENSOR_TYPE), grid_width(params)) : 0;
}

uint32_t grid_size(const ka_p2p_param_table *params, uint32_t element_size)
{
    // The product is formed in 64 bits and capped at UINT32_MAX. A huge height in the record then
    // gives a size too large to satisfy rather than one that wrapped round to a small number.
    const uint64_t size = static_cast<uint64_t>(grid_stride(params, element_size, -1)) * grid_height(params);
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

// Where gain (r, c) of table `table` sits in a line: its byte offset from the line start.
struct gain_place
{
    // Index of the gain table in the record, as gain_at takes it; it need not match the entry's
    // position in its array.
    uint8_t table;
    uint16_t base;  // the first cell's entry
    uint8_t step;   // bytes per cell
    bool half_line; // in the line's second half (sixteen tables)
};

constexpr gain_place one_table[] = {{0, 0, 2, false}};
// The 2 x 2 pattern takes tables 0, 1, 4 and 5, the top left corner of a 4 x 4 pattern numbered
// row by row. These numbers must not be closed up to 0-3: gain_at multiplies them by 16384, so
// table 4 starts at record byte 24 + 65536 = 65560.
constexpr gain_place four_tables[] = {{0, 0, 8, false}, {1, 2, 8, false}, {4, 4, 8, false}, {5, 6, 8, false}};
// Tables 0-7 share the first half of a line and 8-15 the second, with the same base offsets in
// both. Within a half a cell is 16 bytes, eight gains of 2 bytes.
constexpr gain_place sixteen_tables[] = {
    {0, 0, 16, false}, {1, 2, 16, false},  {2, 4, 16, false},  {3, 6, 16, false},
    {4, 8, 16, false}, {5, 10, 16, false}, {6, 12, 16, false}, {7, 14, 16, false},
    {8, 0, 16, true},  {9, 2, 16, true},   {10, 4, 16, true},  {11, 6, 16, true},
    {12, 8, 16, true}, {13, 10, 16, true}, {14, 12, 16, true}, {15, 14, 16, true},
};

struct grid_layout
{
    const gain_place *places;
    uint32_t count;
    uint32_t max_width;
};

bool layout_of(uint32_t sensor_type, grid_layout *layout)
{
    // On false the layout is left unset, so callers must test the result before they read it; the
    // conditions in grid_encode and grid_decode depend on that order of evaluation.
    switch (sensor_type)
    {
    case 0:
        *layout = {one_table, 1, TABLE_CELLS};
        return true;
    case 1:
        *layout = {four_tables, 4, TABLE_CELLS};
        return true;
    case 2:
        *layout = {sixteen_tables, 16, TYPE_2_HALF_CELLS};
        return true;
    default:
        return false;
    }
}

uint32_t gain_at(uint32_t table, uint32_t row, uint32_t column)
{
    // Rows are 64 words apart whatever the grid's width, so a narrow grid leaves gaps in the
    // record. Gain (2, 3) of table 1 lies at 24 + 16384 + 512 + 12 = 16932.
    return GAINS + 16384 * table + 256 * row + 4 * column;
}

// Whether a grid of `width` x `height` cells at `stride` fits the tables, a line and `size` bytes: the last
// byte written is that of the last cell's last entry of the last line.
bool grid_fits(const grid_layout &layout, uint32_t width, uint32_t height, uint32_t stride, uint32_t size)
{
    // The zero tests come first in effect: width - 1 and height - 1 below are unsigned and would
    // wrap to huge values. The width and height limits also keep gain_at inside one table.
    if (width == 0 || height == 0 || width > layout.max_width || height > TABLE_CELLS || stride == 0)
        return false;
    uint64_t line = 0;
    for (uint32_t i = 0; i < layout.count; ++i)
    {
        const gain_place &g = layout.places[i];
        // End of this table's last gain in a line. For type 2 with 32 cells and a stride of 1024,
        // table 15 ends at 512 + 14 + 16 x 31 + 2 = 1024, so the line is filled exactly.
        const uint64_t end = (g.half_line ? stride / 2 : 0) + g.base + uint64_t{g.step} * (width - 1) + 2;
        line = end > line ? end : line;
    }
    // The last line needs no padding after its final gain. Three lines of 80 used bytes at a
    // stride of 128 fit in 2 x 128 + 80 = 336 bytes, not 384.
    return line <= stride && static_cast<uint64_t>(height - 1) * stride + line <= size;
}

ka_err grid_encode(const ka_p2p_param_table *params, void *, uint32_t section, void *destination, uint32_t size,
                   uint32_t row_stride)
{
    const uint8_t *p = payload_of(params);
    if (section != 0)
        return ka_err_not_found;
    if (!p || !destination)
        return ka_err_argument;
    grid_layout layout;
    const uint32_t type = word(params, SENSOR_TYPE);
    const uint32_t width = grid_width(params), height = grid_height(params);
    // The caller's stride has to equal this value exactly, because the second half of a type 2
    // line is found from it. The decoder instead accepts any stride that the grid fits.
    const uint32_t stride = stride_of(type, width);
    // Nothing is written for another sensor type, a grid past the tables or a section that cannot hold it.
    if (!layout_of(type, &layout) || row_stride != stride || !grid_fits(layout, width, height, stride, size))
        return ka_err_not_found;
    auto *out = static_cast<uint8_t *>(destination);
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c)
            for (uint32_t i = 0; i < layout.count; ++i)
            {
                const gain_place &g = layout.places[i];
                uint8_t *at =
                    out + static_cast<uint64_t>(r) * stride + (g.half_line ? stride / 2 : 0) + g.base + g.step * c;
                // The record keeps a gain in 32 bits and the section in 16, so the upper half is
                // dropped: 65537 would be stored as 1. Padding bytes, including the spare half of
                // an odd type 0 line, are not written.
                ka_p2p_store_u16(at, static_cast<uint16_t>(ka_p2p_load_u32(p + gain_at(g.table, r, c))));
            }
    return ka_err_none;
}

ka_err grid_decode(uint32_t section, const void *source, uint32_t size, uint32_t width, uint32_t height,
                   uint32_t stride, ka_p2p_param_table *params)
{
    // Decoding writes into the slot's payload in place, so the record must already exist; this
    // function does not create one.
    auto *p = const_cast<uint8_t *>(payload_of(params));
    if (section != 0)
        return ka_err_not_found;
    if (!p || !source)
        return ka_err_argument;
    grid_layout layout;
    // The table layout depends on the sensor type already in the record, while width, height and
    // stride come from the caller. Those sizes are checked here but not stored back.
    if (!layout_of(word(params, SENSOR_TYPE), &layout) || !grid_fits(layout, width, height, stride, size))
        return ka_err_not_found;
    const auto *in = static_cast<const uint8_t *>(source);
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c)
            for (uint32_t i = 0; i < layout.count; ++i)
            {
                const gain_place &g = layout.places[i];
                const uint8_t *at =
                    in + static_cast<uint64_t>(r) * stride + (g.half_line ? stride / 2 : 0) + g.base + g.step * c;
                // The 16-bit gain fills the whole 32-bit record word, so its upper half becomes 0.
                // Cells of the 64 x 64 table outside the given grid keep what they held.
                ka_p2p_store_u32(p + gain_at(g.table, r, c), ka_p2p_load_u16(at));
            }
    return ka_err_none;
}

// Every fragment's part of the grid into the terminal's frame-grid area, up to the first that does not fit.
ka_err grid_desc(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t fragment_count,
                 const ka_p2p_fragment_desc *fragments, void *frame_grid)
{
    const ka_p2p_param_table *params = handle ? &handle->params : nullptr;
    if (!payload_of(params))
        return ka_err_argument;
    // No fragments is a success that leaves the frame-grid area as it was; the record is tested
    // first, so a missing one is still reported.
    if (fragment_count == 0)
        return ka_err_none;
    return ka_p2p_grid_frame(grid_source(word(params, SENSOR_TYPE)), payload_of(params), fragments, fragment_count,
                             frame_grid, KA_P2P_GRID_REPORT_FIRST);
}

} // namespace

// The named operations of the two kernels, which their records take.
bool ka_p2p_lsc_hdr_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id id)
{
    return has_params(params, id);
}

bool ka_p2p_lsc_hdr_is_enabled(const ka_p2p_param_table *params)
{
    return is_enabled(params);
}

ka_err ka_p2p_lsc_hdr_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                      uint32_t size)
{
    return param_in_encode(params, section, destination, size);
}

ka_err ka_p2p_lsc_hdr_param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)
{
    return param_in_decode(params, section, source, size);
}

ka_err ka_p2p_lsc_hdr_program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                     uint32_t zero, void *scratch, uint32_t fragment_index)
{
    return program_encode(params, id, section, fragment, destination, size, zero, scratch, fragment_index);
}

ka_err ka_p2p_lsc_hdr_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                     ka_p2p_param_table *params)
{
    return program_decode(id, section, source, size, params);
}

ka_err ka_p2p_lsc_hdr_fragment_param(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t fragment_count,
                                     uint32_t fragment_index, const ka_p2p_fragment_desc *fragment, uint32_t size,
                                     void *destination)
{
    return fragment_param(handle, id, fragment_count, fragment_index, fragment, size, destination);
}

uint32_t ka_p2p_lsc_hdr_grid_width(const ka_p2p_param_table *params)
{
    return grid_width(params);
}

uint32_t ka_p2p_lsc_hdr_grid_height(const ka_p2p_param_table *params)
{
    return grid_height(params);
}

uint32_t ka_p2p_lsc_hdr_grid_stride(const ka_p2p_param_table *params, uint32_t element_size, ka_p2p_kernel_id id)
{
    return grid_stride(params, element_size, id);
}

uint32_t ka_p2p_lsc_hdr_grid_size(const ka_p2p_param_table *params, uint32_t element_size)
{
    return grid_size(params, element_size);
}

ka_err ka_p2p_lsc_hdr_grid_encode(const ka_p2p_param_table *params, void *work_buffer, uint32_t section,
                                  void *destination, uint32_t size, uint32_t row_stride)
{
    return grid_encode(params, work_buffer, section, destination, size, row_stride);
}

ka_err ka_p2p_lsc_hdr_grid_decode(uint32_t section, const void *source, uint32_t size, uint32_t grid_width,
                                  uint32_t grid_height, uint32_t row_stride, ka_p2p_param_table *params)
{
    return grid_decode(section, source, size, grid_width, grid_height, row_stride, params);
}

ka_err ka_p2p_lsc_hdr_grid_desc(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t fragment_count,
                                const ka_p2p_fragment_desc *fragments, void *frame_grid)
{
    return grid_desc(handle, id, fragment_count, fragments, frame_grid);
}

// Starting from a value-initialised record leaves the operations not named here at their defaults.
// The gain grid's operations belong to the second record below.
const ka_p2p_kernel_ops ka_p2p_lsc_hdr_ops = [] {
    ka_p2p_kernel_ops o{};
    o.has_params = ka_p2p_lsc_hdr_has_params;
    o.is_enabled = ka_p2p_lsc_hdr_is_enabled;
    o.param_in_encode = ka_p2p_lsc_hdr_param_in_encode;
    o.param_in_decode = ka_p2p_lsc_hdr_param_in_decode;
    o.program_encode = ka_p2p_lsc_hdr_program_encode;
    o.program_decode = ka_p2p_lsc_hdr_program_decode;
    o.fragment_param = ka_p2p_lsc_hdr_fragment_param;
    return o;
}();

// Takes the same has_params and is_enabled as the first record, so both kernels are present and
// active under the same conditions on slot 121.
const ka_p2p_kernel_ops ka_p2p_lsc_hdr_grid_ops = [] {
    ka_p2p_kernel_ops o{};
    o.has_params = ka_p2p_lsc_hdr_has_params;
    o.is_enabled = ka_p2p_lsc_hdr_is_enabled;
    o.spatial_in_encode = ka_p2p_lsc_hdr_grid_encode;
    o.spatial_in_decode = ka_p2p_lsc_hdr_grid_decode;
    o.grid_width = ka_p2p_lsc_hdr_grid_width;
    o.grid_height = ka_p2p_lsc_hdr_grid_height;
    o.spatial_in_stride = ka_p2p_lsc_hdr_grid_stride;
    o.spatial_in_size = ka_p2p_lsc_hdr_grid_size;
    o.frame_grid = ka_p2p_lsc_hdr_grid_desc;
    return o;
}();

// ---- LSC 1.1 of the input system (113-115, sensor types 0-2) over the vyr_lsc record -------------------------

namespace
{

constexpr uint32_t LSC_1_1_SLOT = 1;
// The plain grid entry without a trailing sensor type. It must stay equal to the bytes that
// ka_p2p_lsc_v1_1_fill_fragment_param copies, since that function is not told the size of its
// destination.
constexpr uint32_t LSC_1_1_ENTRY_SIZE = 4 * KA_P2P_GRID_ENTRY_WORDS;

// The sixteen tables of a 4 x 4 pattern in order, 32 bytes a column.
constexpr gain_place sixteen_in_order[] = {
    {0, 0, 32, false},   {1, 2, 32, false},   {2, 4, 32, false},   {3, 6, 32, false},
    {4, 8, 32, false},   {5, 10, 32, false},  {6, 12, 32, false},  {7, 14, 32, false},
    {8, 16, 32, false},  {9, 18, 32, false},  {10, 20, 32, false}, {11, 22, 32, false},
    {12, 24, 32, false}, {13, 26, 32, false}, {14, 28, 32, false}, {15, 30, 32, false},
};

// Bytes of a grid row; the one table's cells go two at a time, so an odd width takes a whole last pair.
uint64_t lsc_1_1_row_bytes(uint32_t sensor_type, uint32_t width)
{
    // A width of 33 gives 4 x 17 = 68, 264 or 1056 bytes for types 0, 1 and 2. The callers compute
    // this before they bound the width, hence the 64-bit arithmetic; an unknown type gives 0 and
    // is refused by their own type test.
    switch (sensor_type)
    {
    case 0:
        return 4 * (uint64_t{width} / 2 + width % 2);
    case 1:
        return 8 * uint64_t{width};
    case 2:
        return 32 * uint64_t{width};
    default:
        return 0;
    }
}

// What the program decoder takes back: the grid's width and height from bytes 0 and 1, the two 15-bit phases
// sign-extended into the record's x and y offsets.
constexpr ka_p2p_field lsc_1_1_program_read_back[] = {
    {GRID_WIDTH, 0, 0, 8},
    {GRID_HEIGHT, 0, 8, 8},
    {12, 1, 0, 15, KA_P2P_FIELD_SIGNED},
    {16, 1, 16, 15, KA_P2P_FIELD_SIGNED},
};

} // namespace

ka_err ka_p2p_lsc_v1_1_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section,
                                       void *destination, uint32_t size)
{
    // The kernel id of the caller is ignored and the first sensor type's id is passed instead, so
    // the module lookup here does not depend on which of the three kernels asked. The decoder
    // below hands on the id it was given.
    return ka_p2p_module_param_in_encode(params, KA_P2P_ISYS_KERNEL_ID_LSC_V1_1_SENSOR_TYPE_0, section, destination,
                                         size);
}

ka_err ka_p2p_lsc_v1_1_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                       ka_p2p_param_table *params)
{
    return ka_p2p_module_param_in_decode(params, id, section, source, size);
}

ka_err ka_p2p_lsc_v1_1_program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section,
                                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, void *,
                                      void *frame_grid, uint32_t fragment_index)
{
    // The frame-grid argument serves as the scratch array for the per-fragment rectangles, so it
    // has to be large enough for the fragment index in use while the correction runs.
    return encode_program(params, LSC_1_1_SLOT, section, fragment, destination, size, frame_grid, fragment_index);
}

ka_err ka_p2p_lsc_v1_1_spatial_param_in_encode(const ka_p2p_param_table *params, void *destination, uint32_t size,
                                               uint32_t row_stride)
{
    const uint8_t *p = payload_of(params, LSC_1_1_SLOT);
    if (!p || !destination)
        return ka_err_argument;
    const uint32_t type = word(params, SENSOR_TYPE, LSC_1_1_SLOT);
    const uint32_t width = word(params, GRID_WIDTH, LSC_1_1_SLOT), height = word(params, GRID_HEIGHT, LSC_1_1_SLOT);
    const uint64_t row = lsc_1_1_row_bytes(type, width);
    // The type is tested before the empty grid, so an unknown type fails even when the width is 0.
    if (type > 2)
        return ka_err_not_found;
    // An empty grid succeeds with nothing written, whereas grid_encode refuses one. Returning here
    // also keeps height - 1 from wrapping and the divisions by width below from dividing by zero.
    if (width == 0 || height == 0)
        return ka_err_none;
    // The grid must lie in the tables' 64 x 64 cells, each row in its stride and the rows in the section.
    if (width > TABLE_CELLS || height > TABLE_CELLS || row > row_stride ||
        uint64_t{height - 1} * row_stride + row > size)
        return ka_err_not_found;
    auto *out = static_cast<uint8_t *>(destination);
    if (type == 0)
    {
        // A running cell counter: with an odd width the pairs straddle the grid rows.
        uint32_t n = 0;
        // With a grid of 3 x 2, the first row takes counters 0-3 and the last of them is cell (1,
        // 0). The second row therefore starts with counter 4, cell (1, 1). With an even width the
        // counter and the grid rows stay in step.
        for (uint32_t r = 0; r < height; ++r)
            for (uint32_t k = 0; 2 * k < width; ++k, n += 2)
                for (uint32_t j = 0; j < 2; ++j)
                    ka_p2p_store_u16(
                        out + uint64_t{r} * row_stride + 4 * k + 2 * j,
                        static_cast<uint16_t>(ka_p2p_load_u32(p + gain_at(0, (n + j) / width, (n + j) % width))));
        return ka_err_none;
    }
    // The loop below adds base and step but does not look at half_line, so both arrays must keep
    // it false. The other kernel's sixteen_tables relies on that flag and cannot be used here.
    const gain_place *places = type == 1 ? four_tables : sixteen_in_order;
    const uint32_t count = type == 1 ? 4 : 16;
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c)
            for (uint32_t i = 0; i < count; ++i)
                ka_p2p_store_u16(out + uint64_t{r} * row_stride + places[i].base + places[i].step * c,
                                 static_cast<uint16_t>(ka_p2p_load_u32(p + gain_at(places[i].table, r, c))));
    return ka_err_none;
}

ka_err ka_p2p_lsc_v1_1_program_decode(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size,
                                      ka_p2p_param_table *params)
{
    if (section != 0 || size != PROGRAM_SIZE)
        return ka_err_not_found;
    if (!source)
        return ka_err_argument;
    // This restores the grid width and height that the spatial decoder reads, so it has to run
    // before it. The cell-size and per-stripe bits are not taken back. A program encoded while
    // bypassed holds zeros, which leaves a grid of 0 x 0 behind.
    return ka_p2p_slot_fields_decode(params, LSC_1_1_SLOT, ka_p2p_fields_of(lsc_1_1_program_read_back), source, size);
}

ka_err ka_p2p_lsc_v1_1_spatial_param_in_decode(const void *source, uint32_t size, uint32_t row_stride,
                                               ka_p2p_param_table *params)
{
    const uint8_t *record = payload_of(params, LSC_1_1_SLOT);
    if (!record || !source)
        return ka_err_argument;
    const uint32_t type = word(params, SENSOR_TYPE, LSC_1_1_SLOT);
    // Unlike grid_decode, the size comes from the record, so the parameter and program sections
    // must have been decoded into it first. With a width or height still 0 the call succeeds
    // without restoring a gain.
    const uint32_t width = word(params, GRID_WIDTH, LSC_1_1_SLOT), height = word(params, GRID_HEIGHT, LSC_1_1_SLOT);
    const uint64_t row = lsc_1_1_row_bytes(type, width);
    if (type > 2)
        return ka_err_not_found;
    if (width == 0 || height == 0)
        return ka_err_none;
    if (width > TABLE_CELLS || height > TABLE_CELLS || row > row_stride ||
        uint64_t{height - 1} * row_stride + row > size)
        return ka_err_not_found;
    // The inverse decoders restore the slot payload they were given.
    auto *p = const_cast<uint8_t *>(record);
    const auto *in = static_cast<const uint8_t *>(source);
    if (type == 0)
    {
        // The last pair of an odd-sized grid carries one value past the grid, which no cell takes back.
        const uint32_t cells = width * height;
        uint32_t n = 0;
        for (uint32_t r = 0; r < height; ++r)
            for (uint32_t k = 0; 2 * k < width; ++k, n += 2)
                for (uint32_t j = 0; j < 2 && n + j < cells; ++j)
                    ka_p2p_store_u32(p + gain_at(0, (n + j) / width, (n + j) % width),
                                     ka_p2p_load_u16(in + uint64_t{r} * row_stride + 4 * k + 2 * j));
        return ka_err_none;
    }
    // Must choose the same placements as the encoder, or the gains would land in the wrong tables.
    const gain_place *places = type == 1 ? four_tables : sixteen_in_order;
    const uint32_t count = type == 1 ? 4 : 16;
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c)
            for (uint32_t i = 0; i < count; ++i)
                ka_p2p_store_u32(p + gain_at(places[i].table, r, c),
                                 ka_p2p_load_u16(in + uint64_t{r} * row_stride + places[i].base + places[i].step * c));
    return ka_err_none;
}

ka_err ka_p2p_lsc_v1_1_frame_grid(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                  uint32_t fragment_count, void *frame_grid)
{
    const uint8_t *p = payload_of(params, LSC_1_1_SLOT);
    if (!p)
        return ka_err_argument;
    if (fragment_count == 0)
        return ka_err_none;
    return ka_p2p_grid_frame(grid_source(word(params, SENSOR_TYPE, LSC_1_1_SLOT)), p, fragments, fragment_count,
                             frame_grid, KA_P2P_GRID_REPORT_FIRST);
}

// Kernel 114's entry: nothing is written when the grid does not fit the fragment.
ka_err ka_p2p_lsc_v1_1_fill_fragment_param(const ka_p2p_param_table *params, uint32_t fragment_index,
                                           const ka_p2p_fragment_desc *fragment, void *entry)
{
    if (!payload_of(params, LSC_1_1_SLOT) || !fragment || !entry)
        return ka_err_argument;
    ka_p2p_grid_summary r = {};
    // While bypassed the summary stays zero and the entry is still written; a failure can come
    // only from the placement in this branch.
    if (correcting(params, LSC_1_1_SLOT))
    {
        ka_p2p_grid_rect own_rects[KA_P2P_MAX_FRAGMENTS] = {};
        if (const ka_err status = place(params, *fragment, own_rects,
                                        fragment_index < KA_P2P_MAX_FRAGMENTS ? fragment_index : 0, &r, LSC_1_1_SLOT);
            status != ka_err_none)
            return status;
    }
    uint32_t words[KA_P2P_GRID_ENTRY_WORDS];
    ka_p2p_grid_entry_words(*fragment, r, words);
    std::memcpy(entry, words, sizeof words);
    return ka_err_none;
}

ka_err ka_p2p_lsc_v1_1_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                             const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                             void *work_area, uint32_t fragment_index)
{
    // Adapts the module table's signature: the parameters are taken out of the handle, a null
    // handle becoming null parameters that the encoder rejects, and the work area becomes the
    // rectangle scratch array.
    return ka_p2p_lsc_v1_1_program_encode(handle ? &handle->params : nullptr, id, section, fragment, destination, size,
                                          nullptr, work_area, fragment_index);
}

ka_err ka_p2p_lsc_v1_1_spatial_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id, void *,
                                                      uint32_t section, void *destination, uint32_t size,
                                                      uint32_t row_stride)
{
    // The section index is tested here because the function called below does not receive it.
    if (section != 0)
        return ka_err_not_found;
    return ka_p2p_lsc_v1_1_spatial_param_in_encode(params, destination, size, row_stride);
}

ka_err ka_p2p_lsc_v1_1_spatial_param_in_decode_module(ka_p2p_kernel_id, uint32_t section, const void *source,
                                                      uint32_t size, uint32_t, uint32_t, uint32_t row_stride,
                                                      ka_p2p_param_table *params)
{
    if (section != 0)
        return ka_err_not_found;
    // The grid width and height of the module signature are ignored, since the decoder goes by the
    // record's own values.
    return ka_p2p_lsc_v1_1_spatial_param_in_decode(source, size, row_stride, params);
}

ka_err ka_p2p_lsc_v1_1_frame_grid_module(const ka_p2p_param_table *params, ka_p2p_kernel_id,
                                         const ka_p2p_fragment_desc *fragments, uint32_t fragment_count,
                                         void *frame_grid)
{
    return ka_p2p_lsc_v1_1_frame_grid(params, fragments, fragment_count, frame_grid);
}

// Only the 2 x 2 kernel has a user-parameter entry.
ka_err ka_p2p_lsc_v1_1_fill_fragment_param_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                  uint32_t fragment_index, const ka_p2p_fragment_desc *fragment,
                                                  uint32_t size, void *destination, void *)
{
    // The id is tested before the size, so the other two sensor types answer ka_err_data whatever
    // size they ask for.
    if (id != KA_P2P_ISYS_KERNEL_ID_LSC_V1_1_SENSOR_TYPE_1)
        return ka_err_data;
    // The size stops here and is not passed on, so this exact test is what ties the destination to
    // the number of bytes copied.
    if (size != LSC_1_1_ENTRY_SIZE)
        return ka_err_not_found;
    return ka_p2p_lsc_v1_1_fill_fragment_param(params, fragment_index, fragment, destination);
}
