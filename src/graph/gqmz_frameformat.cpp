/*
 * Turns FourCCs into frame-format ids through one constant table and sizes DEC400-compressed
 * frames from those ids. A sizing call by FourCC looks up the id, derives the plane count and a
 * tile size per plane from it, adds up the image planes in 64 bits and then places the tile-status
 * arrays behind them. Small predicates on the id decide planes, line padding and status bits, so a
 * new id may need entries there as well as a table row. No state is kept between calls; results
 * leave through the return value and the caller's pointers.
 */
#include "graph/gqmz_frameformat.h"

#include <cstring>

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_formats.h"

namespace
{
constexpr const char *kFormatTag = "XOS_PSYS_FORMAT_UTILS[XOS]";
constexpr const char *kDec400Tag = "KA_DEC400_UTIL_WRAPPER[XOS]";

// One FourCC with its id and flags. Several FourCCs share an id (NV12, CN12 and CT12 all give 5),
// so an id cannot be turned back into a FourCC.
struct FrameFormatEntry
{
    uint32_t fourcc;
    uint32_t id;
    // This flag and the next are handed out as they stand; the size calculations below do not read
    // them.
    uint8_t raw;
    uint8_t packed;
};

// Accepts exactly four characters, because the array bound includes the terminating zero. Being
// constexpr, it lets the table be built at compile time.
constexpr FrameFormatEntry E(const char (&fourcc)[5], uint32_t id, uint8_t raw, uint8_t packed)
{
    return FrameFormatEntry{ka_qmz_fourcc(fourcc), id, raw, packed};
}

// Rows are grouped by id for the reader; the search does not depend on the order. Case counts:
// pgAA (20) and pGAA (23) are different rows. A FourCC entered twice would answer with its first
// row.
constexpr FrameFormatEntry kFrameFormats[] = {
    E("C420", 3, 0, 0),  E("CIYU", 3, 0, 0),  E("CSYI", 3, 0, 0),  E("IYUV", 3, 0, 0),  E("P01Y", 3, 0, 0),
    E("P412", 3, 0, 0),  E("S420", 3, 0, 0),  E("V420", 3, 0, 0),  E("CS40", 3, 0, 1),  E("CS42", 3, 0, 1),
    E("YV12", 4, 0, 0),  E("NV12", 5, 0, 0),  E("CN12", 5, 0, 0),  E("CT12", 5, 0, 0),  E("TILE", 7, 0, 0),
    E("CILE", 7, 0, 0),  E("NV21", 8, 0, 0),  E("NV16", 11, 0, 0), E("YUY2", 14, 0, 0), E("CSYP", 16, 0, 0),
    E("GRBG", 20, 1, 0), E("GR10", 20, 1, 0), E("GR1C", 20, 1, 0), E("GR8C", 20, 1, 0), E("pgAA", 20, 1, 1),
    E("pgCC", 20, 1, 1), E("RGGB", 21, 1, 0), E("RG1C", 21, 1, 0), E("RG8C", 21, 1, 0), E("pRAA", 21, 1, 1),
    E("pRCC", 21, 1, 1), E("BGGR", 22, 1, 0), E("BG1C", 22, 1, 0), E("BG8C", 22, 1, 0), E("pBAA", 22, 1, 1),
    E("pBCC", 22, 1, 1), E("GBRG", 23, 1, 0), E("GB1C", 23, 1, 0), E("GB8C", 23, 1, 0), E("pGAA", 23, 1, 1),
    E("pGCC", 23, 1, 1), E("M420", 24, 0, 0), E("CSYC", 24, 0, 0), E("BA10", 25, 1, 0), E("BA12", 25, 1, 0),
    E("CSBA", 25, 1, 0), E("GR08", 25, 1, 0), E("BIN8", 28, 0, 0), E("CSL0", 42, 1, 0), E("CSL1", 42, 1, 0),
    E("CSL2", 42, 1, 0), E("CSL3", 42, 1, 0), E("CSL4", 42, 1, 0), E("CSL5", 42, 1, 0), E("CSL6", 42, 1, 0),
    E("CSL7", 42, 1, 0), E("bV0E", 43, 1, 0), E("bV0F", 43, 1, 0), E("bV0G", 43, 1, 0), E("bV0H", 43, 1, 0),
    E("bV0I", 43, 1, 0), E("bV0J", 43, 1, 0), E("bV0K", 43, 1, 0), E("bV0L", 43, 1, 0), E("bV0M", 43, 1, 1),
    E("bV0N", 43, 1, 1), E("bV0O", 43, 1, 1), E("bV0P", 43, 1, 1), E("bV0Q", 43, 1, 1), E("bV0R", 43, 1, 1),
    E("bV0S", 43, 1, 1), E("bV0T", 43, 1, 1), E("y032", 47, 0, 0), E("y036", 47, 0, 1), E("P01L", 49, 0, 0),
    E("P010", 50, 0, 0), E("PC10", 50, 0, 0), E("PL12", 51, 0, 0), E("P012", 52, 0, 0), E("PC12", 52, 0, 0),
    E("T010", 54, 0, 0), E("C010", 54, 0, 0), E("T012", 56, 0, 0), E("C012", 56, 0, 0), E("PAFn", 61, 1, 0),
    E("PF1n", 61, 1, 0), E("PF2n", 61, 1, 0), E("PF4n", 61, 1, 0), E("PF6n", 61, 1, 0), E("PF8n", 61, 1, 0),
    E("PAFi", 62, 1, 0), E("PF1i", 62, 1, 0), E("PF2i", 62, 1, 0), E("PF4i", 62, 1, 0), E("PF6i", 62, 1, 0),
    E("PF8i", 62, 1, 0), E("IR16", 63, 0, 0),
};

// Linear scan; the pointer leads into the constant table, so it stays valid for the whole run and
// is not owned by the caller.
const FrameFormatEntry *findFrameFormat(uint32_t fourcc)
{
    for (const FrameFormatEntry &entry : kFrameFormats)
    {
        if (entry.fourcc == fourcc)
            return &entry;
    }
    return nullptr;
}

// Ids with a luma plane and one plane of interleaved chroma. The range also takes in numbers that
// have no table row, such as 53 and 55.
bool isSemiPlanarId(uint32_t id)
{
    return id == 5 || id == 7 || (id >= 49 && id <= 56);
}

// Ids whose plane heights are rounded up to 32 lines before sizing. Ids 49 and 51 have two planes
// too but are not padded.
bool padsLines(uint32_t id)
{
    return id == 5 || id == 7 || id == 50 || id == 52 || id == 54 || id == 56;
}

// Ids that spend a whole status byte on a tile whatever its size; all three are also in the padded
// set.
bool isTiled(uint32_t id)
{
    return id == 7 || id == 54 || id == 56;
}

// Bytes per tile of the plane; 0 where the id has none for the bit depth and tnr flag.
uint32_t tileSize(uint32_t id, uint32_t plane, uint32_t depth, uint8_t tnr)
{
    // Any nonzero flag becomes 1, because it serves as a factor below: 128 * (t + 1) must give 128
    // or 256.
    const uint32_t t = tnr != 0 ? 1 : 0;
    switch (id)
    {
    case 3:
        return plane == 0 ? 256 : 128;
    case 5:
        return plane == 0 ? (t ? 512 : 128) : 128 * (t + 1);
    case 7:
    case 54:
    case 56:
        return 256;
    case 50:
    case 52:
        // Here the flag changes plane 0 alone, whereas for id 5 it enlarges both planes.
        return plane == 0 ? (t ? 512 : 256) : 256;
    case 20:
    case 21:
    case 22:
    case 23:
        // These ids have a single plane. A depth other than 8, 10 or 12 gives 0, which makes the
        // buffer calculation refuse the frame.
        return plane == 0 && (depth == 8 || depth == 10 || depth == 12) ? 512 : 0;
    default:
        return 0;
    }
}

// Without tiling the cost grows with the tile: 128 bytes take 1 bit, 256 take 2, and 512 falls
// through to 4.
uint32_t statusBits(uint32_t tile, bool tiled)
{
    if (tiled)
        return 8;
    if (tile == 64 || tile == 128)
        return 1;
    if (tile == 256)
        return 2;
    return 4;
}

// Rounds up by division, so the alignment need not be a power of two but must not be 0: 1080 to 32
// gives 1111 / 32 * 32 = 1088.
constexpr uint64_t alignUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}
} // namespace

int32_t fourcc_to_qmz_frame_format(uint32_t fourcc, uint32_t *frame_format, uint8_t *raw, uint8_t *packed)
{
    ka_qmz_log(ka_qmz_log_entry, kFormatTag, "E:%s", "fourcc_to_qmz_frame_format");
    const FrameFormatEntry *entry = findFrameFormat(fourcc);
    // Leaving before any out is written matters to ka_qmz_dec400_buf_size, whose preset id must
    // survive a failed lookup.
    if (entry == nullptr)
        return -ka_err_argument;
    if (frame_format != nullptr)
        *frame_format = entry->id;
    if (raw != nullptr)
        *raw = entry->raw;
    if (packed != nullptr)
        *packed = entry->packed;
    return ka_err_none;
}

// Ids without a rule count as one plane, so a result of 1 does not show that the id is known.
uint32_t ka_qmz_frame_format_plane_count(uint32_t frame_format)
{
    if (frame_format == 3)
        return 3;
    return isSemiPlanarId(frame_format) ? 2 : 1;
}

uint32_t ka_qmz_frame_format_chroma_height_divisor(uint32_t frame_format)
{
    return frame_format == 3 || isSemiPlanarId(frame_format) ? 2 : 1;
}

// Only id 3 has its chroma in two separate half-width planes; in the two-plane ids both components
// share a line of full stride.
uint32_t ka_qmz_frame_format_chroma_stride_divisor(uint32_t frame_format)
{
    return frame_format == 3 ? 2 : 1;
}

uint32_t ka_qmz_fourcc_plane_count(uint32_t fourcc)
{
    const FrameFormatEntry *entry = findFrameFormat(fourcc);
    return entry != nullptr ? ka_qmz_frame_format_plane_count(entry->id) : 1;
}

uint32_t ka_qmz_dec400_tile_status_size(uint32_t stride, uint32_t lines, uint32_t tile_size, uint8_t tiled,
                                        uint32_t *image_size, uint32_t *ts_size)
{
    // Widened before multiplying, since two 32-bit factors can exceed 32 bits.
    uint64_t image = static_cast<uint64_t>(stride) * lines;
    // The check for 0 guards the division. Stride 4096 with 1080 lines and 256-byte tiles, not
    // tiled: 4423680 / 256 = 17280 tiles, 2 bits each, 34560 bits, 4320 bytes.
    uint64_t status = tile_size != 0 ? ((image / tile_size) * statusBits(tile_size, tiled != 0) + 7) / 8 : 0;
    // The sum sizes the plane's buffer: beyond 32 bits it would wrap into a short one.
    if (tile_size == 0 || image + status > UINT32_MAX)
    {
        if (image_size != nullptr)
            *image_size = 0;
        if (ts_size != nullptr)
            *ts_size = 0;
        return 0;
    }
    if (image_size != nullptr)
        *image_size = static_cast<uint32_t>(image);
    if (ts_size != nullptr)
        *ts_size = static_cast<uint32_t>(status);
    return static_cast<uint32_t>(image + status);
}

uint32_t nci_dec400_cmprs_calc_buf_size(uint32_t frame_format, uint32_t bit_depth, uint8_t tnr, uint32_t stride,
                                        uint32_t height, uint32_t extra_bytes, uint32_t ts_offsets[3],
                                        uint32_t ts_sizes[3])
{
    const char *fn = "nci_dec400_cmprs_calc_buf_size";
    if (ts_offsets == nullptr || ts_sizes == nullptr)
        return 0;
    // Cleared before anything can fail, so that every later refusal leaves zeros and planes the
    // format lacks read as 0.
    std::memset(ts_offsets, 0, 3 * sizeof(uint32_t));
    std::memset(ts_sizes, 0, 3 * sizeof(uint32_t));

    const uint32_t planes = ka_qmz_frame_format_plane_count(frame_format);
    const bool tiled = isTiled(frame_format);
    uint32_t tiles[3] = {};
    // All tile sizes are settled before the sums, because each is a divisor further down and a
    // single 0 refuses the whole frame.
    for (uint32_t plane = 0; plane < planes; ++plane)
    {
        tiles[plane] = tileSize(frame_format, plane, bit_depth, tnr);
        if (tiles[plane] == 0)
        {
            ka_qmz_log(ka_qmz_log_error, kDec400Tag,
                       "%s || unsupported frame format %u (bit depth %u, tnr %u), not calculating buffer size\n", fn,
                       frame_format, bit_depth, tnr);
            return 0;
        }
    }

    // 64-bit sums: a layout beyond 32 bits is refused instead of wrapping into a short buffer.
    uint64_t offsets[3] = {};
    uint64_t sizes[3] = {};
    // Example for NV12, stride 1920, height 1080, tnr 0: 1080 lines become 1088, the image takes
    // 2088960 bytes, that is 16320 tiles of 128 bytes, and the status 2040 bytes.
    uint64_t lines0 = padsLines(frame_format) ? alignUp(height, 32) : height;
    uint64_t image0 = lines0 * stride;
    sizes[0] = ((image0 / tiles[0]) * statusBits(tiles[0], tiled) + 7) / 8;
    uint64_t total = image0;
    ka_qmz_log(ka_qmz_log_error, kDec400Tag,
               "%s || {img_buf_size_total: %llu, stride: %u, height: %llu, tile_size[0]: %u, img_buf_size[0]: %llu, "
               "ts_sizes[0]: %llu}\n",
               fn, (unsigned long long)image0, stride, (unsigned long long)lines0, tiles[0], (unsigned long long)image0,
               (unsigned long long)sizes[0]);
    if (planes >= 2)
    {
        // The height is halved first and padded afterwards: 1080 gives 540, then 544. In the NV12
        // example plane 1 takes 1044480 bytes and 1020 status bytes.
        uint64_t lines1 = frame_format == 3 || isSemiPlanarId(frame_format) ? height / 2 : height;
        if (padsLines(frame_format))
            lines1 = alignUp(lines1, 32);
        uint64_t chromaStride = stride / ka_qmz_frame_format_chroma_stride_divisor(frame_format);
        uint64_t image1 = lines1 * chromaStride;
        sizes[1] = ((image1 / tiles[1]) * statusBits(tiles[1], tiled) + 7) / 8;
        total += image1;
        ka_qmz_log(ka_qmz_log_error, kDec400Tag,
                   "%s || {img_buf_size_total: %llu, stride: %u, height: %llu, tile_size[1]: %u, img_buf_size[1]: "
                   "%llu, ts_sizes[1]: %llu}\n",
                   fn, (unsigned long long)total, stride, (unsigned long long)lines1, tiles[1],
                   (unsigned long long)image1, (unsigned long long)sizes[1]);
        if (planes == 3)
        {
            uint64_t image2 = lines1 * chromaStride;
            sizes[2] = ((image2 / tiles[2]) * statusBits(tiles[2], tiled) + 7) / 8;
            total += image2;
            ka_qmz_log(ka_qmz_log_error, kDec400Tag,
                       "%s || {img_buf_size_total: %llu, stride: %u, height: %llu, tile_size[2]: %u, img_buf_size[2]: "
                       "%llu, ts_sizes[2]: %llu}\n",
                       fn, (unsigned long long)total, stride, (unsigned long long)lines1, tiles[2],
                       (unsigned long long)image2, (unsigned long long)sizes[2]);
        }
    }
    // The extra bytes lie between the last image plane and the first tile-status array, so they
    // shift the status offsets but not the planes.
    total += extra_bytes;
    ka_qmz_log(ka_qmz_log_error, kDec400Tag, "%s || {img_buf_size_total after extra_mem (%u bytes): %llu}\n", fn,
               extra_bytes, (unsigned long long)total);

    // In the NV12 example the planes add up to 3133440, already 765 * 4096, so plane 0's status
    // starts right there.
    offsets[0] = alignUp(total, 4096);
    ka_qmz_log(ka_qmz_log_error, kDec400Tag, "%s || {ts_offsets[0]: %llu, ts_sizes[0]: %llu}\n", fn,
               (unsigned long long)offsets[0], (unsigned long long)sizes[0]);
    if (planes >= 2)
    {
        // Continues the example: 3133440 + 2040 rounds up to 3137536.
        offsets[1] = alignUp(offsets[0] + sizes[0], 4096);
        ka_qmz_log(ka_qmz_log_error, kDec400Tag, "%s || {ts_offsets[1]: %llu, ts_sizes[1]: %llu}\n", fn,
                   (unsigned long long)offsets[1], (unsigned long long)sizes[1]);
    }
    if (planes == 3)
    {
        offsets[2] = alignUp(offsets[1] + sizes[1], 4096);
        ka_qmz_log(ka_qmz_log_error, kDec400Tag, "%s || {ts_offsets[2]: %llu, ts_sizes[2]: %llu\n}", fn,
                   (unsigned long long)offsets[2], (unsigned long long)sizes[2]);
    }
    const uint32_t last = planes - 1;
    // The end is rounded as well: 3137536 + 1020 gives 3141632 bytes for the example frame.
    uint64_t combined = alignUp(offsets[last] + sizes[last], 4096);
    if (combined > UINT32_MAX)
    {
        ka_qmz_log(ka_qmz_log_error, kDec400Tag, "%s || frame of %llu bytes does not fit 32 bits\n", fn,
                   (unsigned long long)combined);
        return 0;
    }
    ka_qmz_log(ka_qmz_log_error, kDec400Tag,
               "%s || {img_buf_size_total: %llu, combined_buf_size: %llu, num_planes: %u, ts_offsets[num_planes - 1]: "
               "%llu, ts_sizes[num_planes - 1]: %llu}\n",
               fn, (unsigned long long)total, (unsigned long long)combined, planes, (unsigned long long)offsets[last],
               (unsigned long long)sizes[last]);
    // The outs are filled only after the total is known to fit, so the casts cannot cut anything
    // off: each offset and size lies below the total.
    for (uint32_t plane = 0; plane < planes; ++plane)
    {
        ts_offsets[plane] = static_cast<uint32_t>(offsets[plane]);
        ts_sizes[plane] = static_cast<uint32_t>(sizes[plane]);
    }
    return static_cast<uint32_t>(combined);
}

uint32_t ka_qmz_dec400_buf_size(uint32_t fourcc, uint32_t bit_depth, uint8_t tnr, uint32_t stride, uint32_t height,
                                uint32_t extra_bytes, uint32_t ts_offsets[3], uint32_t ts_sizes[3])
{
    // Stays in force when the lookup fails, which is why its status is not checked. Id 7 means two
    // padded planes, 256-byte tiles and a status byte per tile.
    uint32_t id = 7;
    fourcc_to_qmz_frame_format(fourcc, &id, nullptr, nullptr);
    return nci_dec400_cmprs_calc_buf_size(id, bit_depth, tnr, stride, height, extra_bytes, ts_offsets, ts_sizes);
}
