#include "graph/gqmz_formats.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_frameformat.h"

namespace
{
constexpr const char *kTag = "GQMZFormats[XOS]";

constexpr ka_qmz_format_plane kNone{nullptr, 0};

constexpr ka_qmz_format Row(const char *name, const char (&fourcc)[5], const char *className, uint32_t bpp,
                            uint32_t depth, uint32_t bpe, uint32_t aux, uint8_t compressed)
{
    return ka_qmz_format{name, ka_qmz_fourcc(fourcc), className, bpp, depth, bpe, aux, 1, compressed,
                         0,    {kNone, kNone, kNone}, 0};
}

constexpr ka_qmz_format Planar(const char *name, const char (&fourcc)[5], uint32_t bpp, uint32_t depth, uint32_t bpe,
                               uint8_t compressed, const char *p0, const char *p1, const char *p2, uint32_t bits)
{
    return ka_qmz_format{
        name, ka_qmz_fourcc(fourcc), "YUV", bpp, depth, bpe, 0, 1, compressed, 3, {{p0, bits}, {p1, bits}, {p2, bits}},
        0};
}

constexpr ka_qmz_format SemiPlanar(const char *name, const char (&fourcc)[5], uint32_t bpp, uint32_t depth,
                                   uint32_t bpe, uint8_t compressed, const char *chroma, uint32_t bits)
{
    return ka_qmz_format{
        name, ka_qmz_fourcc(fourcc), "YUV", bpp, depth, bpe, 0, 1, compressed, 2, {{"Y", bits}, {chroma, bits}, kNone},
        0};
}

// The built-in rows, in table order; constant-initialised, so they exist before any static constructor runs.
constexpr std::array<ka_qmz_format, ka_qmz_format_count> kTemplate{{
    Row("SRGB48", "SR48", "sRGB", 48, 15, 48, 0, 0),
    Row("BGGR_8", "BGGR", "BAYER", 8, 8, 8, 0, 0),
    Row("GBRG_8", "GBRG", "BAYER", 8, 8, 8, 0, 0),
    Row("GRBG_8", "GRBG", "BAYER", 8, 8, 8, 0, 0),
    Row("RGGB_8", "RGGB", "BAYER", 8, 8, 8, 0, 0),
    Row("BA10", "BA10", "BAYER", 16, 10, 16, 0, 0),
    Row("BGGR_10", "BG10", "BAYER", 16, 10, 16, 0, 0),
    Row("GBRG_10", "GB10", "BAYER", 16, 10, 16, 0, 0),
    Row("GRBG_10", "GR10", "BAYER", 16, 10, 16, 0, 0),
    Row("RGGB_10", "RG10", "BAYER", 16, 10, 16, 0, 0),
    Row("BGGR_10_P", "pBAA", "BAYER", 10, 10, 10, 0, 0),
    Row("GBRG_10_P", "pGAA", "BAYER", 10, 10, 10, 0, 0),
    Row("GRBG_10_P", "pgAA", "BAYER", 10, 10, 10, 0, 0),
    Row("RGGB_10_P", "pRAA", "BAYER", 10, 10, 10, 0, 0),
    Row("GRBG_10_V", "bV0G", "BAYER", 16, 10, 16, 32, 0),
    Row("GRBG_12_V", "bV0K", "BAYER", 16, 12, 16, 32, 0),
    Row("BGGR_10_LI", "CSL0", "BAYER", 10, 10, 10, 1, 0),
    Row("GBRG_10_LI", "CSL1", "BAYER", 10, 10, 10, 1, 0),
    Row("GRBG_10_LI", "CSL2", "BAYER", 10, 10, 10, 1, 0),
    Row("RGGB_10_LI", "CSL3", "BAYER", 10, 10, 10, 1, 0),
    Row("BGGR_12_LI", "CSL4", "BAYER", 12, 10, 10, 1, 0),
    Row("GBRG_12_LI", "CSL5", "BAYER", 12, 10, 10, 1, 0),
    Row("GRBG_12_LI", "CSL6", "BAYER", 12, 10, 10, 1, 0),
    Row("RGGB_12_LI", "CSL7", "BAYER", 12, 10, 10, 1, 0),
    Row("BGGR_8_C", "BG8C", "BAYER", 8, 8, 8, 0, 1),
    Row("GBRG_8_C", "GB8C", "BAYER", 8, 8, 8, 0, 1),
    Row("GRBG_8_C", "GR8C", "BAYER", 8, 8, 8, 0, 1),
    Row("RGGB_8_C", "RG8C", "BAYER", 8, 8, 8, 0, 1),
    Row("BGGR_10_C", "BG1C", "BAYER", 16, 10, 16, 0, 1),
    Row("GBRG_10_C", "GB1C", "BAYER", 16, 10, 16, 0, 1),
    Row("GRBG_10_C", "GR1C", "BAYER", 16, 10, 16, 0, 1),
    Row("RGGB_10_C", "RG1C", "BAYER", 16, 10, 16, 0, 1),
    Row("UYVY", "UYVY", "YUV", 16, 8, 8, 0, 0),
    Row("YUV422_8_P64", "YUY2", "YUV", 16, 8, 8, 0, 0),
    Row("YUV420_10_P64", "CS40", "YUV", 15, 10, 10, 0, 0),
    Row("YUV420_12_P64", "CS42", "YUV", 18, 12, 12, 0, 0),
    Row("YUV420_10_V", "y032", "YUV", 24, 10, 16, 1, 0),
    Planar("YUV420_10_PL", "V420", 24, 10, 16, 0, "Y", "U", "V", 16),
    Planar("YUV420_12_PL", "P412", 24, 12, 16, 0, "Y", "U", "V", 12),
    Planar("YUV420_16_PL", "S420", 24, 16, 16, 0, "Y", "U", "V", 16),
    Planar("YUV420_16_PL_C", "C420", 24, 16, 16, 1, "Y", "U", "V", 16),
    Planar("YUV420_8_PL", "IYUV", 12, 8, 8, 0, "Y", "U", "V", 8),
    Planar("YUV420_8_PL_C", "CIYU", 12, 8, 8, 1, "Y", "U", "V", 8),
    Planar("YUV420_10_PL_C", "P01Y", 24, 10, 16, 1, "Y", "U", "V", 10),
    Planar("YUV420_12_PL_C", "P21Y", 24, 12, 16, 1, "Y", "U", "V", 12),
    Planar("YUV420_8_PL_REV", "YV12", 12, 8, 8, 0, "Y", "V", "U", 8),
    Planar("YUV444_8_PL", "NANA", 24, 8, 8, 0, "Y", "U", "V", 8),
    SemiPlanar("YUV420_8_SP_LINE", "M420", 12, 8, 8, 0, "UV", 8),
    SemiPlanar("YUV420_8_SP", "NV12", 12, 8, 8, 0, "UV", 8),
    SemiPlanar("YUV420_8_SP_C_TNR", "CT12", 12, 8, 8, 1, "UV", 8),
    SemiPlanar("YUV420_8_SP_C", "CN12", 12, 8, 8, 1, "UV", 8),
    SemiPlanar("YUV420_8_SP_REV", "NV21", 12, 8, 8, 0, "VU", 8),
    SemiPlanar("YUV422_8_SP", "NV16", 16, 8, 8, 0, "UV", 8),
    SemiPlanar("TileYUV420_8_SP", "TILE", 12, 8, 8, 0, "UV", 8),
    SemiPlanar("TileYUV420_8_SP_C", "CILE", 12, 8, 8, 1, "UV", 8),
    SemiPlanar("YUV420_10_SP", "P010", 24, 10, 16, 0, "UV", 10),
    SemiPlanar("YUV420_10_SP_C", "PC10", 24, 10, 16, 1, "UV", 10),
    SemiPlanar("YUV420_10_SP_LSB", "P01L", 24, 10, 16, 0, "UV", 10),
    SemiPlanar("YUV420_12_SP", "P012", 24, 12, 16, 0, "UV", 12),
    SemiPlanar("YUV420_12_SP_C", "PC12", 24, 12, 16, 1, "UV", 12),
    SemiPlanar("YUV420_12_SP_LSB", "PL12", 24, 12, 16, 0, "UV", 12),
    SemiPlanar("TileYUV420_10_SP", "T010", 24, 10, 16, 0, "UV", 10),
    SemiPlanar("TileYUV420_10_SP_LSB", "T01L", 24, 10, 16, 0, "UV", 10),
    SemiPlanar("TileYUV420_12_SP_C", "C012", 24, 12, 16, 1, "UV", 12),
    SemiPlanar("TileYUV420_12_SP", "T012", 24, 12, 16, 0, "UV", 12),
    SemiPlanar("TileYUV420_12_SP_LSB", "TL12", 24, 12, 16, 0, "UV", 12),
    SemiPlanar("TileYUV420_10_SP_C", "C010", 24, 10, 16, 1, "UV", 10),
    SemiPlanar("YUV420_16_SP", "P016", 24, 16, 16, 0, "UV", 16),
    Row("PAFn", "PAFn", "BAYER", 16, 16, 16, 0, 0),
    Row("PAFi", "PAFi", "BAYER", 16, 16, 16, 0, 0),
    Row("PDAF_08i", "PF8i", "BAYER", 8, 8, 8, 0, 0),
    Row("PDAF_10i", "PF1i", "BAYER", 16, 10, 16, 0, 0),
    Row("PDAF_12i", "PF2i", "BAYER", 16, 12, 16, 0, 0),
    Row("PDAF_14i", "PF4i", "BAYER", 16, 14, 16, 0, 0),
    Row("PDAF_16i", "PF6i", "BAYER", 16, 16, 16, 0, 0),
    Row("PDAF_8n", "PF8n", "BAYER", 8, 8, 8, 0, 0),
    Row("PDAF_10n", "PF1n", "BAYER", 16, 10, 16, 0, 0),
    Row("PDAF_12n", "PF2n", "BAYER", 16, 12, 16, 0, 0),
    Row("PDAF_14n", "PF4n", "BAYER", 16, 14, 16, 0, 0),
    Row("PDAF_16n", "PF6n", "BAYER", 16, 16, 16, 0, 0),
    Planar("YUV420_8_INTERNAL", "CSYI", 12, 8, 8, 0, "Y", "U", "V", 8),
    Row("IR", "IR16", "IR", 16, 16, 16, 0, 0),
    Row("Y_8", "Y008", "YUV", 8, 8, 8, 0, 0),
    Row("REC_SIM", "RESI", "META", 8, 8, 8, 0, 0),
    Row("MOT_VEC", "MOVE", "META", 32, 32, 32, 0, 0),
}};

// The format table is the template once filled; only the format ids differ from it. The flag and the ids are
// atomic so that graphs built on several work items may fill and read the table at the same time.
std::atomic<bool> gTableFilled{false};
std::array<std::atomic<uint32_t>, ka_qmz_format_count> gFormatIds{};

void fillIfEmpty()
{
    gTableFilled.store(true, std::memory_order_release);
}

template <typename Match> int32_t findRow(Match match)
{
    if (!gTableFilled.load(std::memory_order_acquire))
        return -1;
    for (uint32_t index = 0; index < ka_qmz_format_count; ++index)
    {
        if (match(kTemplate[index]))
            return static_cast<int32_t>(index);
    }
    return -1;
}

int32_t rowByFourcc(uint32_t fourcc)
{
    return findRow([fourcc](const ka_qmz_format &row) { return row.fourcc == fourcc; });
}

int32_t rowByName(const char *name)
{
    if (name == nullptr)
        return -1;
    return findRow([name](const ka_qmz_format &row) { return std::strcmp(row.name, name) == 0; });
}

ka_qmz_format copyRow(int32_t index)
{
    ka_qmz_format row = kTemplate[static_cast<size_t>(index)];
    row.format_id = gFormatIds[static_cast<size_t>(index)].load(std::memory_order_relaxed);
    return row;
}

constexpr uint64_t alignUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// A result beyond 32 bits would wrap into a buffer too small for the frame: refused as 0.
uint32_t narrow(uint64_t value, const char *what, uint32_t fourcc)
{
    if (value > UINT32_MAX)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s of format 0x%x does not fit 32 bits", what, fourcc);
        return 0;
    }
    return static_cast<uint32_t>(value);
}

bool isOneOf(uint32_t fourcc, std::initializer_list<uint32_t> list)
{
    for (uint32_t entry : list)
    {
        if (entry == fourcc)
            return true;
    }
    return false;
}

using F = uint32_t;
constexpr F f(const char (&text)[5])
{
    return ka_qmz_fourcc(text);
}

bool isDec400(uint32_t fourcc)
{
    return isOneOf(fourcc,
                   {f("BG8C"), f("GB8C"), f("GR8C"), f("RG8C"), f("BG1C"), f("GB1C"), f("GR1C"), f("RG1C"), f("C420"),
                    f("CIYU"), f("P01Y"), f("CN12"), f("CT12"), f("CILE"), f("PC10"), f("PC12"), f("C010"), f("C012")});
}

// align(next power of two, 64) of a line; a line beyond 2^31 has no power of two and gives 0.
uint64_t powerOfTwoLine(uint64_t line)
{
    if (line > (1u << 31))
        return 0;
    return alignUp(ka_qmz_next_pow2(static_cast<uint32_t>(line)), 64);
}

uint32_t dec400Size(uint32_t fourcc, uint32_t bitDepth, uint32_t stride, uint32_t height, uint32_t *tsOffsets,
                    uint32_t *tsSizes)
{
    uint32_t offsets[3] = {};
    uint32_t sizes[3] = {};
    uint8_t tnr = fourcc == f("CT12") ? 1 : 0;
    uint32_t total = ka_qmz_dec400_buf_size(fourcc, bitDepth, tnr, stride, height, 0, offsets, sizes);
    if (tsOffsets != nullptr)
        std::memcpy(tsOffsets, offsets, sizeof(offsets));
    if (tsSizes != nullptr)
        std::memcpy(tsSizes, sizes, sizeof(sizes));
    return total;
}
} // namespace

void ka_qmz_format_table_init()
{
    fillIfEmpty();
}

int32_t ka_qmz_format_by_fourcc(uint32_t fourcc, ka_qmz_format *format)
{
    if (format == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Null format record given");
        return -ka_err_corrupted;
    }
    int32_t index = rowByFourcc(fourcc);
    if (index < 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Could not find format with fourcc %d", static_cast<int32_t>(fourcc));
        return -ka_err_corrupted;
    }
    *format = copyRow(index);
    return ka_err_none;
}

int32_t ka_qmz_format_record_by_name(const char *name, ka_qmz_format *format)
{
    if (format == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Null format record given");
        return -ka_err_corrupted;
    }
    int32_t index = rowByName(name);
    if (index < 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Could not find format with name %s", name != nullptr ? name : "(null)");
        return -ka_err_corrupted;
    }
    *format = copyRow(index);
    return ka_err_none;
}

int32_t ka_qmz_format_get_plane_count(uint32_t fourcc)
{
    int32_t index = rowByFourcc(fourcc);
    if (index < 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Format not found %d", static_cast<int32_t>(fourcc));
        return -1;
    }
    return static_cast<int32_t>(kTemplate[static_cast<size_t>(index)].plane_count);
}

int32_t ka_qmz_format_set_format_id(const char *name, uint32_t id)
{
    int32_t index = rowByName(name);
    if (index < 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to set format id for %s", name != nullptr ? name : "(null)");
        return -ka_err_argument;
    }
    gFormatIds[static_cast<size_t>(index)].store(id, std::memory_order_relaxed);
    return ka_err_none;
}

uint8_t ka_qmz_format_by_name(const char *name)
{
    fillIfEmpty();
    int32_t index = rowByName(name);
    if (index < 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Could not find format with name %s", name != nullptr ? name : "(null)");
        return 0;
    }
    return kTemplate[static_cast<size_t>(index)].compressed;
}

uint8_t ka_qmz_format_get_bpp(uint32_t fourcc)
{
    fillIfEmpty();
    int32_t index = rowByFourcc(fourcc);
    if (index < 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Could not find format with fourcc %d", static_cast<int32_t>(fourcc));
        return 0;
    }
    return kTemplate[static_cast<size_t>(index)].compressed;
}

uint32_t ka_qmz_next_pow2(uint32_t x)
{
    if (x < 2)
        return 1;
    if (x > (1u << 31))
        return 0;
    uint32_t power = 1;
    while (power < x)
        power <<= 1;
    return power;
}

uint32_t ka_qmz_format_calc_bpl(uint32_t fourcc, uint32_t width)
{
    const uint64_t w = width;
    uint64_t bpl = 0;
    if (isOneOf(fourcc, {f("V420"), f("P412"), f("PC10"), f("PC12"), f("T010"), f("T012"), f("C010"), f("C012"),
                         // 16-bit containers of the planar and tiled twins above
                         f("S420"), f("P21Y"), f("T01L"), f("TL12")}))
        bpl = alignUp(2 * w, 128);
    else if (isOneOf(fourcc, {f("IYUV"), f("TILE"), f("CILE"), f("CN12"), f("CT12")}))
        bpl = alignUp(w, 128);
    else if (isOneOf(fourcc,
                     {f("BA10"), f("BG10"), f("GB10"), f("GR10"), f("RG10"), f("bV0K"), f("P010"), f("P012"), f("P01L"),
                      f("PL12"), f("IR16"), f("PAFn"), f("PAFi"), f("PF8i"), f("PF1n"), f("PF2n"), f("PF4n"), f("PF6n"),
                      // two bytes per pixel on a line
                      f("bV0G"), f("UYVY"), f("YUY2"), f("P016")}))
        bpl = alignUp(2 * w, 64);
    else if (isOneOf(fourcc, {f("CSL0"), f("CSL1"), f("CSL2"), f("CSL3"), f("CSL4"), f("CSL5"), f("CSL6"), f("CSL7"),
                              f("PF1i"), f("PF2i"), f("PF4i"), f("PF6i"), f("MOVE")}))
        bpl = alignUp(4 * w, 64);
    else if (isOneOf(fourcc, {f("y032"), f("SR48")}))
        bpl = alignUp(6 * w, 64);
    else if (fourcc == f("NV12"))
        bpl = alignUp(w, 64);
    else if (isOneOf(fourcc, {f("BG8C"), f("GB8C"), f("GR8C"), f("RG8C")}))
        bpl = alignUp(w, 512);
    else if (isOneOf(fourcc, {f("BG1C"), f("GB1C"), f("GR1C"), f("RG1C")}))
        bpl = alignUp(2 * w, 512);
    else if (fourcc == f("CS42"))
        bpl = static_cast<uint64_t>(std::ceil(static_cast<double>(width) * 0.5 / 42.0)) * 128;
    else if (fourcc == f("CS40"))
        // six 10-bit samples per 64-bit word
        bpl = alignUp((w + 5) / 6 * 8, 64);
    else if (isOneOf(fourcc, {f("pBAA"), f("pGAA"), f("pgAA"), f("pRAA")}))
        // four 10-bit samples in five bytes
        bpl = alignUp((w * 10 + 7) / 8, 64);
    else if (fourcc == f("CIYU"))
        bpl = powerOfTwoLine(alignUp(w, 256));
    else if (isOneOf(fourcc, {f("P01Y"), f("C420")}))
        bpl = powerOfTwoLine(alignUp(2 * w, 256));
    else
    {
        ka_qmz_log(ka_qmz_log_warning, kTag, "bpl defaulting to width");
        bpl = alignUp(w, 64);
    }
    return narrow(bpl, "Bytes per line", fourcc);
}

uint32_t ka_qmz_format_record_calc_bpl(const ka_qmz_format *format, uint32_t width)
{
    if (format == nullptr)
        return 0;
    return ka_qmz_format_calc_bpl(format->fourcc, width);
}

uint32_t ka_qmz_format_calc_buffer_size(const ka_qmz_format *format, uint32_t width, uint32_t height, uint32_t bpl,
                                        uint32_t *ts_offsets, uint32_t *ts_sizes)
{
    if (format == nullptr)
        return 0;
    const uint32_t fourcc = format->fourcc;
    const uint64_t b = bpl != 0 ? bpl : ka_qmz_format_record_calc_bpl(format, width);
    const uint64_t h = height;
    uint64_t size = 0;
    if (isOneOf(fourcc, {f("BGGR"), f("GBRG"), f("GRBG"), f("RGGB"), f("BA10"), f("BG10"), f("GB10"), f("GR10"),
                         f("RG10"), f("bV0K"), f("CSBA")}))
        size = b * h;
    else if (isOneOf(fourcc, {f("TILE"), f("T010"), f("T012"), f("T01L"), f("TL12")}))
        // luma and chroma line counts each padded to whole tiles of 32 lines; an odd height has (h + 1) / 2
        // chroma lines
        size = (alignUp((h + 1) / 2, 32) + alignUp(h, 32)) * b;
    else if (fourcc == f("y032"))
        // two picture lines in each line, the last one alone for an odd height
        size = ((h + 1) / 2) * b;
    else if (isDec400(fourcc))
        return dec400Size(fourcc, format->bit_depth, static_cast<uint32_t>(b), height, ts_offsets, ts_sizes);
    else if (fourcc == f("NV16"))
        // full-height chroma plane
        size = 2 * b * h;
    else if (fourcc == f("NANA"))
        size = 3 * b * h;
    else
        // luma plane and half-height chroma: (h + 1) / 2 lines for an odd height
        size = b * h + b * ((h + 1) / 2);
    return narrow(size, "Buffer size", fourcc);
}

uint32_t ka_qmz_format_calc_compressed_size(uint32_t fourcc, uint32_t width, uint32_t height, uint32_t stride,
                                            uint32_t bit_depth, uint32_t *ts_offsets, uint32_t *ts_sizes)
{
    (void)width;
    if (isDec400(fourcc))
        return dec400Size(fourcc, bit_depth, stride, height, ts_offsets, ts_sizes);
    ka_qmz_log(ka_qmz_log_warning, kTag, "Unsupported compressed format 0x%x, not calculating buffer size.", fourcc);
    const uint32_t zeros[3] = {};
    if (ts_offsets != nullptr)
        std::memcpy(ts_offsets, zeros, sizeof(zeros));
    if (ts_sizes != nullptr)
        std::memcpy(ts_sizes, zeros, sizeof(zeros));
    return 0;
}
