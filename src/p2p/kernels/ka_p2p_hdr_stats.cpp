// HDR statistics of both generations (60-63 and 239-242): the control words, the program word of 239, the frame
// grids and the decoders of the RGBY, RGBS and YDRC grids into decode-cache blocks 107, 106 and 108. The YDRC
// decoders also leave their plane in the frame context, where the DRC spatial encoder reads it.
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"

#include "p2p/ka_p2p_kernel_ids.h"

#include <iterator>

namespace
{

constexpr uint32_t SLOT = 48;
constexpr uint32_t WORD_RGBS_LEVEL = 16;
constexpr uint32_t WORD_YDRC_SELECT = 28;
constexpr uint32_t BLOCK_BYTES = 64;

// Controls of the statistics unit, eight u16 of the low halves of their words.
constexpr ka_p2p_field control_fields[] = {
    ka_p2p_field_ranged(ka_p2p_field_u16(0, 0), 0, 1),      ka_p2p_field_ranged(ka_p2p_field_u16(8, 1), 0, 1),
    ka_p2p_field_ranged(ka_p2p_field_u16(4, 2), 0, 1),      ka_p2p_field_ranged(ka_p2p_field_u16(16, 3), 0, 3),
    ka_p2p_field_ranged(ka_p2p_field_u16(20, 4), 0, 32767), ka_p2p_field_ranged(ka_p2p_field_u16(36, 5), 0, 1),
    ka_p2p_field_ranged(ka_p2p_field_u16(28, 6), 0, 1),     ka_p2p_field_ranged(ka_p2p_field_u16(32, 7), 0, 1),
};

// Words the frame grids read (or nothing reads) whose range the check still covers.
constexpr ka_p2p_field range_only(uint32_t payload, int64_t min, int64_t max)
{
    return ka_p2p_field_ranged({payload, 0, 0, 32, KA_P2P_FIELD_NO_DECODE}, min, max);
}

} // namespace

const ka_p2p_section_layout ka_p2p_hdr_stats_sections[1] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 16, ka_p2p_fields_of(control_fields)},
};

const ka_p2p_field ka_p2p_hdr_stats_checks[8] = {
    range_only(12, 0, 3),   range_only(24, 0, 6),   range_only(40, 2, 80),  range_only(44, 2, 60),
    range_only(48, 2, 484), range_only(52, 2, 276), range_only(56, 2, 484), range_only(60, 2, 276),
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_hdr_stats_param_in_encode, ka_p2p_hdr_stats_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_HDR_STATS)
KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_hdr_stat_1_param_in_encode, ka_p2p_hdr_stat_1_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1)
KA_P2P_DEFINE_CHECK(ka_p2p_hdr_stats_check_params, KA_P2P_PSYS_KERNEL_ID_HDR_STATS)

// The word of a later fragment: the 64-pixel blocks by which it reaches back into the previous one, times 32.
ka_err ka_p2p_hdr_stat_1_program_encode(ka_p2p_handle *, ka_p2p_kernel_id, uint32_t section,
                                        const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, void *,
                                        uint32_t fragment_index)
{
    if (section != 0)
        return ka_err_none;
    if (!destination || !fragment || size < 8)
        return ka_err_not_found;
    uint32_t word = 0;
    // Fragments come as one array, so the previous one is just before this one.
    if (fragment_index > 0 && fragment->x != 0)
    {
        const ka_p2p_fragment_desc &previous = fragment[-1];
        const int32_t q = (static_cast<int32_t>(previous.width) - 1 + previous.x - fragment->x) / 64;
        word = static_cast<uint32_t>(32 * q);
    }
    auto *out = static_cast<uint8_t *>(destination);
    ka_p2p_store_u32(out, word);
    ka_p2p_store_u32(out + 4, 0);
    return ka_err_none;
}

ka_err ka_p2p_hdr_stat_1_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                    const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid)
{
    if (!params || !params->slots[SLOT] || !fragments || !frame_grid || fragment_count > KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    const uint8_t *p = params->slots[SLOT];
    auto *rows = static_cast<uint8_t *>(frame_grid);
    if (id == KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT)
    {
        const uint16_t w = ka_p2p_load_u16(p + 56);
        const uint16_t packed = static_cast<uint16_t>(((w >> 2) + (w & 3)) << 5);
        const uint16_t across = fragment_count == 1 ? static_cast<uint16_t>((packed + 31) & ~31)
                                                    : static_cast<uint16_t>(((packed >> 1) + 31) & ~31);
        for (uint32_t i = 0; i < fragment_count; ++i)
        {
            uint16_t x = static_cast<uint16_t>(fragments[0].x >> 1);
            if (i > 0)
            {
                const int32_t d = static_cast<int32_t>(fragments[i - 1].x) - fragments[i].x + fragments[i - 1].width;
                x = static_cast<uint16_t>(static_cast<uint16_t>(static_cast<uint16_t>(d / 2) + fragments[i].x) >> 1);
            }
            const uint16_t row[4] = {x, 0, across, ka_p2p_load_u16(p + 60)};
            std::memcpy(rows + 8 * i, row, sizeof row);
        }
        return ka_err_none;
    }
    if (id != KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBY_OUT && id != KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBS_OUT)
        return ka_err_none;
    const uint16_t height = ka_p2p_load_u16(p + (id == KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBY_OUT ? 52 : 44));
    for (uint32_t i = 0; i < fragment_count; ++i)
    {
        const uint16_t row[4] = {static_cast<uint16_t>(fragments[i].x >> 1), 0,
                                 static_cast<uint16_t>(fragments[i].width >> 1), height};
        std::memcpy(rows + 8 * i, row, sizeof row);
    }
    return ka_err_none;
}

// The first generation's frame grids: every output kernel calculates its grid (cell sizes from the format words).
ka_err ka_p2p_hdr_stats_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                   const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid)
{
    if (!params || !params->slots[SLOT])
        return ka_err_argument;
    const uint8_t *p = params->slots[SLOT];
    const int32_t level = static_cast<int32_t>(ka_p2p_load_u32(p + WORD_RGBS_LEVEL));
    const int32_t select = static_cast<int32_t>(ka_p2p_load_u32(p + WORD_YDRC_SELECT));
    static constexpr uint16_t rgbs_cells[4] = {8, 16, 32, 64};
    static constexpr uint16_t ydrc_cells[2] = {16, 8};
    ka_p2p_grid_source source = {48,
                                 52,
                                 KA_P2P_GRID_NO_WORD,
                                 KA_P2P_GRID_NO_WORD,
                                 false,
                                 1,
                                 KA_P2P_GRID_NO_WORD,
                                 KA_P2P_GRID_NO_WORD,
                                 KA_P2P_GRID_WHOLE_CELLS,
                                 1,
                                 0,
                                 8};
    switch (id)
    {
    case KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBY_OUT:
        break;
    case KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBS_OUT:
        // A format word outside its table has no cell size: refused.
        if (level < 0 || level > 3)
            return ka_err_not_found;
        source.width = 56;
        source.height = 60;
        source.cell_pixels = rgbs_cells[level];
        break;
    case KA_P2P_PSYS_KERNEL_ID_HDR_STATS_YDRC_OUT:
        if (select < 0 || select > 1)
            return ka_err_not_found;
        source.width = 56;
        source.height = 60;
        source.mode = KA_P2P_GRID_POINTS;
        source.cell_pixels = ydrc_cells[select];
        break;
    default:
        return ka_err_none;
    }
    return ka_p2p_grid_frame(source, p, fragments, fragment_count, frame_grid, KA_P2P_GRID_REPORT_NONE);
}

// ---- Statistics decoders -------------------------------------------------------------------------------------

namespace
{

enum : uint8_t
{
    RGBY,
    RGBS,
    YDRC,
};

// Where each sub-array of a firmware block goes: a plane of the kernel's block, or the frame context's plane.
enum : uint8_t
{
    TO_CONTEXT = 0xFF,
};

struct hdr_output
{
    ka_p2p_kernel_id id;
    uint8_t kind;
    uint8_t subs;
    uint8_t planes[4];    // destination plane of sub-array s
    bool context;         // sub-array 0 also goes to the frame context
    bool repeat_last_row; // the firmware delivers H - 1 rows; the last repeats the one before
};

constexpr hdr_output outputs[] = {
    {KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBY_OUT, RGBY, 4, {2, 0, 1, 3}, false, false},
    {KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBY_OUT, RGBY, 4, {0, 2, 1, 3}, false, false},
    {KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBS_OUT, RGBS, 4, {1, 0, 2, 3}, false, false},
    {KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBS_OUT, RGBS, 4, {0, 1, 2, 3}, false, false},
    {KA_P2P_PSYS_KERNEL_ID_HDR_STATS_YDRC_OUT, YDRC, 2, {1, 0}, true, false},
    {KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT, YDRC, 2, {1, 0}, true, true},
};

struct block_format
{
    uint32_t cache_block;
    uint32_t capacity; // cells of every plane
    uint8_t plane_count;
    uint32_t offsets[4];
    uint8_t bytes[4];
};

constexpr block_format formats[] = {
    {KA_P2P_CACHE_HDR_RGBY, 133584, 4, {16, 267184, 534352, 801520}, {2, 2, 2, 2}},
    {KA_P2P_CACHE_HDR_RGBS, 6912, 4, {16, 27664, 55312, 82960}, {4, 4, 4, 1}},
    {KA_P2P_CACHE_HDR_YDRC, 133584, 2, {16, 267184}, {2, 2}},
};

constexpr uint32_t rgbs_per_block[4] = {8, 4, 2, 1};
constexpr uint32_t ydrc_per_block[2] = {4, 8};

// Cells per firmware block; 0 when the kernel's word lies outside its table (or the slot is empty).
uint32_t per_block_of(const hdr_output &o, const ka_p2p_param_table *params)
{
    if (o.kind == RGBY)
        return 8;
    if (!params || !params->slots[SLOT])
        return 0;
    const int32_t word = static_cast<int32_t>(
        ka_p2p_load_u32(params->slots[SLOT] + (o.kind == RGBS ? WORD_RGBS_LEVEL : WORD_YDRC_SELECT)));
    if (o.kind == RGBS)
        return word >= 0 && word < 4 ? rgbs_per_block[word] : 0;
    return word >= 0 && word < 2 ? ydrc_per_block[word] : 0;
}

} // namespace

ka_err ka_p2p_hdr_stats_spatial_param_out_decode(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                 uint32_t section, const void *source, uint32_t size,
                                                 uint32_t row_stride, uint32_t grid_width, uint32_t grid_height,
                                                 ka_p2p_decode_cache *cache, void *frame_context)
{
    const hdr_output *o = nullptr;
    for (const hdr_output &candidate : outputs)
        if (candidate.id == id)
            o = &candidate;
    if (!o || section != 0)
        return ka_err_none;
    const block_format &format = formats[o->kind];
    if (!cache || !cache->blocks[format.cache_block])
        return ka_err_argument;
    const uint32_t per_block = per_block_of(*o, params);
    // A grid beyond the planes, or a cell format outside the tables, is refused before anything is written.
    const uint64_t cells = static_cast<uint64_t>(grid_width) * grid_height;
    if (per_block == 0 || cells > format.capacity || (o->repeat_last_row && grid_height < 2))
        return ka_err_not_found;
    const uint32_t rows = o->repeat_last_row ? grid_height - 1 : grid_height;

    uint8_t *block = cache->blocks[format.cache_block];
    ka_p2p_cell_plane planes[5];
    for (uint32_t p = 0; p < format.plane_count; ++p)
        planes[p] = {block + format.offsets[p], format.capacity, format.bytes[p], format.bytes[p]};
    ka_p2p_cell_field fields[5];
    uint32_t field_count = 0;
    for (uint8_t s = 0; s < o->subs; ++s)
        fields[field_count++] = {0, static_cast<uint8_t>(format.bytes[o->planes[s]] == 1 ? 8 : 16), o->planes[s], s};
    uint32_t plane_count = format.plane_count;
    if (o->context && frame_context)
    {
        planes[plane_count] = {static_cast<uint8_t *>(frame_context) + KA_P2P_YDRC_CONTEXT_OFFSET,
                               KA_P2P_YDRC_CONTEXT_CELLS, 2, 2};
        fields[field_count++] = {0, 16, static_cast<uint8_t>(plane_count++), 0};
    }
    const ka_p2p_cell_layout layout = {BLOCK_BYTES, per_block, fields, field_count};
    if (const ka_err status = ka_p2p_read_cells(layout, source, size, row_stride, grid_width, {0, 0, grid_width, rows},
                                                planes, plane_count);
        status != ka_err_none)
        return status;
    if (o->repeat_last_row)
        for (uint32_t p = 0; p < format.plane_count; ++p)
        {
            uint8_t *plane = block + format.offsets[p];
            const uint32_t row_bytes = grid_width * format.bytes[p];
            std::memcpy(plane + static_cast<uint64_t>(rows) * row_bytes,
                        plane + static_cast<uint64_t>(rows - 1) * row_bytes, row_bytes);
        }
    return ka_err_none;
}
