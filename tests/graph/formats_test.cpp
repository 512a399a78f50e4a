/*
 * Checks the pixel format table and the size calculations built on it. A FourCC or a name leads to
 * a row; the row gives the bytes per line, and these with the height give the buffer size.
 * Compressed formats go on to the DEC400 layout, which is chosen by a separate frame-format id and
 * places tile-status arrays behind the image. The table is shared by the whole process and must be
 * filled before lookups work, so the tests fill it first. Expected sizes are written out as
 * numbers, and one test recomputes lower bounds for each row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "graph/gqmz_formats.h"
#include "graph/gqmz_frameformat.h"
#include "graph_test_util.h"

using graph_test::CaptureLog;

namespace
{
constexpr uint32_t kNV12 = ka_qmz_fourcc("NV12");

// Builds the code at run time from a string in a table of cases, with the first character in the
// top byte: "P21Y" becomes 0x50323159. Each character goes through uint8_t first, so one above 127
// cannot sign-extend into the other bytes.
uint32_t Fcc(const char *text)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

// Fills the table on each call, so a test can use it without any set-up. On an unknown FourCC the
// expectation fails and the caller gets a zeroed row.
ka_qmz_format Row(const char *fourcc)
{
    ka_qmz_format_table_init();
    ka_qmz_format row{};
    EXPECT_EQ(0, ka_qmz_format_by_fourcc(Fcc(fourcc), &row)) << fourcc;
    return row;
}
} // namespace

// The empty table can be seen only in a process where nothing has filled it yet. The threadsafe
// style starts the program anew for the child, so tests that ran earlier have no effect on it. The
// child reports through its exit code: 0 only if the lookups failed before the fill and succeeded
// after it. The value 99 shows that a failed lookup leaves the caller's row alone.
TEST(FormatTableDeathTest, LookupsSeeAnEmptyTableUntilItIsFilled)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ka_qmz_format row{};
            row.bpp = 99;
            bool empty = ka_qmz_format_by_fourcc(kNV12, &row) == -8 && row.bpp == 99 &&
                         ka_qmz_format_get_plane_count(kNV12) == -1 &&
                         ka_qmz_format_set_format_id("YUV420_8_SP", 5) == -32;
            ka_qmz_format_table_init();
            bool filled = ka_qmz_format_by_fourcc(kNV12, &row) == 0 && row.bpp == 12;
            std::exit(empty && filled ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(FormatTable, RowsAreUniqueAndComplete)
{
    ka_qmz_format_table_init();
    // Every FourCC the bytes-per-line rules and frame-format ids name, plus the rows.
    const char *fourccs[] = {"SR48", "BGGR", "GBRG", "GRBG", "RGGB", "BA10", "BG10", "GB10", "GR10", "RG10", "pBAA",
                             "pGAA", "pgAA", "pRAA", "bV0G", "bV0K", "CSL0", "CSL1", "CSL2", "CSL3", "CSL4", "CSL5",
                             "CSL6", "CSL7", "BG8C", "GB8C", "GR8C", "RG8C", "BG1C", "GB1C", "GR1C", "RG1C", "UYVY",
                             "YUY2", "CS40", "CS42", "y032", "V420", "P412", "S420", "C420", "IYUV", "CIYU", "P01Y",
                             "P21Y", "YV12", "NANA", "M420", "NV12", "CT12", "CN12", "NV21", "NV16", "TILE", "CILE",
                             "P010", "PC10", "P01L", "P012", "PC12", "PL12", "T010", "T01L", "C012", "T012", "TL12",
                             "C010", "P016", "PAFn", "PAFi", "PF8i", "PF1i", "PF2i", "PF4i", "PF6i", "PF8n", "PF1n",
                             "PF2n", "PF4n", "PF6n", "CSYI", "IR16", "Y008", "RESI", "MOVE"};
    // Ties the list to the table's size, so a row added to the table has to be added here too.
    ASSERT_EQ(ka_qmz_format_count, std::size(fourccs));
    std::set<std::string> names;
    uint32_t compressed = 0;
    for (const char *fourcc : fourccs)
    {
        ka_qmz_format row = Row(fourcc);
        // Equal names collapse in the set, so its size matches the row count at the end only when
        // each name is unique.
        names.insert(row.name);
        compressed += row.compressed;
        EXPECT_EQ(1, row.marker);
        // Both ka_qmz_format_get_bpp and ka_qmz_format_by_name return the compressed flag of the
        // row, not a number of bits or a row index.
        EXPECT_EQ(row.compressed, ka_qmz_format_get_bpp(row.fourcc)) << fourcc;
        EXPECT_EQ(row.compressed, ka_qmz_format_by_name(row.name)) << fourcc;
        ka_qmz_format byName{};
        ASSERT_EQ(0, ka_qmz_format_record_by_name(row.name, &byName));
        EXPECT_EQ(row.fourcc, byName.fourcc);
    }
    EXPECT_EQ(ka_qmz_format_count, names.size());
    EXPECT_EQ(19u, compressed);

    EXPECT_EQ(0, ka_qmz_format_get_bpp(kNV12));
    EXPECT_EQ(1, ka_qmz_format_get_bpp(ka_qmz_fourcc("CN12")));
    // An unknown FourCC or name gives 0, the same as an uncompressed format. A caller that has to
    // tell these apart needs the record lookups, which return -8.
    EXPECT_EQ(0, ka_qmz_format_get_bpp(ka_qmz_fourcc("ZZZZ")));
    EXPECT_EQ(0, ka_qmz_format_by_name("yuv420_8_sp"));

    ka_qmz_format row{};
    row.bpp = 99;
    std::string log = CaptureLog([&] { EXPECT_EQ(-8, ka_qmz_format_by_fourcc(ka_qmz_fourcc("ZZZZ"), &row)); });
    EXPECT_EQ(99u, row.bpp);
    // The message prints the code in decimal: "ZZZZ" is 0x5A5A5A5A, which is 1515870810.
    EXPECT_NE(std::string::npos, log.find("GQMZFormats[XOS] Could not find format with fourcc 1515870810"));
    // The trailing space makes the name unknown, so names are compared whole and not by prefix.
    EXPECT_EQ(-8, ka_qmz_format_record_by_name("YUV420_8_SP ", &row));

    ka_qmz_format tnr = Row("CT12");
    EXPECT_STREQ("YUV420_8_SP_C_TNR", tnr.name);
    EXPECT_STREQ("YUV", tnr.class_name);
    ASSERT_EQ(2u, tnr.plane_count);
    EXPECT_STREQ("UV", tnr.planes[1].name);
    ka_qmz_format rev = Row("YV12");
    // This layout stores V before U, so the plane at index 1 is V.
    EXPECT_STREQ("V", rev.planes[1].name);
    EXPECT_EQ(15u, Row("SR48").bit_depth);
    EXPECT_EQ(10u, Row("CSL4").bit_depth);
    EXPECT_EQ(14u, Row("PF4i").bit_depth);

    EXPECT_EQ(2, ka_qmz_format_get_plane_count(kNV12));
    EXPECT_EQ(3, ka_qmz_format_get_plane_count(ka_qmz_fourcc("IYUV")));
    // A known format without separate planes has a count of 0, while -1 means that the FourCC is
    // unknown.
    EXPECT_EQ(0, ka_qmz_format_get_plane_count(ka_qmz_fourcc("BGGR")));
    EXPECT_EQ(-1, ka_qmz_format_get_plane_count(ka_qmz_fourcc("ZZZZ")));

    EXPECT_EQ(0u, Row("MOVE").format_id);
    ASSERT_EQ(0, ka_qmz_format_set_format_id("MOT_VEC", 77));
    // Row fills the table again before it looks up, so reading 77 also shows that a repeated fill
    // keeps ids that were set.
    EXPECT_EQ(77u, Row("MOVE").format_id);
    EXPECT_EQ(-32, ka_qmz_format_set_format_id("NOPE", 1));
}

TEST(FormatTable, BytesPerLine)
{
    // At a width of 1920, NV12 takes one byte per pixel and P010 two, 1920 and 3840. The packed
    // pBAA needs 2400 bytes for ten bits per pixel and is rounded up to 2432, a multiple of 64;
    // NV12 at 1000 becomes 1024 in the same way. CIYU and P01Y go up to a power of two instead,
    // 2048 and 4096. At width 0 some formats give 0, while CIYU, P01Y and C420 still give 64.
    struct Case
    {
        const char *fourcc;
        uint32_t width;
        uint32_t bpl;
    } cases[] = {
        {"NV12", 1920, 1920},
        {"P010", 1920, 3840},
        {"CSL0", 1920, 7680},
        {"y032", 1920, 11520},
        {"CS42", 1920, 2944},
        {"CIYU", 1920, 2048},
        {"P01Y", 1920, 4096},
        {"BG8C", 1920, 2048},
        {"V420", 1000, 2048},
        {"IYUV", 1000, 1024},
        {"BG1C", 1000, 2048},
        {"NV12", 1000, 1024},
        {"C420", 1000, 2048},
        {"CIYU", 0, 64},
        {"P01Y", 0, 64},
        {"C420", 0, 64},
        {"NV12", 0, 0},
        {"P010", 0, 0},
        {"CS42", 0, 0},
        {"BGGR", 1920, 1920},
        // Formats wider than a byte per pixel hold their whole line.
        {"UYVY", 1920, 3840},
        {"YUY2", 1920, 3840},
        {"P016", 1920, 3840},
        {"bV0G", 1920, 3840},
        {"SR48", 1920, 11520},
        {"MOVE", 1920, 7680},
        {"pBAA", 1920, 2432},
        {"CS40", 1920, 2560},
        {"S420", 1920, 3840},
        {"P21Y", 1920, 3840},
        {"T01L", 1920, 3840},
        {"TL12", 1000, 2048},
    };
    for (const Case &c : cases)
    {
        uint32_t fourcc = Fcc(c.fourcc);
        EXPECT_EQ(c.bpl, ka_qmz_format_calc_bpl(fourcc, c.width)) << c.fourcc << " " << c.width;
    }

    // An unknown FourCC is not refused here: the width itself is taken as the byte count and
    // rounded up to a multiple of 64, so 1921 gives 1984, and a message notes the default.
    std::string log = CaptureLog([] { EXPECT_EQ(1984u, ka_qmz_format_calc_bpl(ka_qmz_fourcc("ZZZZ"), 1921)); });
    EXPECT_NE(std::string::npos, log.find("bpl defaulting to width"));
    log = CaptureLog([] { ka_qmz_format_calc_bpl(kNV12, 64); });
    EXPECT_EQ(std::string::npos, log.find("bpl defaulting to width"));

    // A line beyond 32 bits is refused rather than wrapped.
    EXPECT_EQ(0u, ka_qmz_format_calc_bpl(ka_qmz_fourcc("P010"), 0xFFFFFFFFu));
    EXPECT_EQ(0u, ka_qmz_format_calc_bpl(ka_qmz_fourcc("y032"), 0x40000000u));
    EXPECT_EQ(0u, ka_qmz_format_calc_bpl(ka_qmz_fourcc("CIYU"), 0xFFFFFF00u));
    // Two bytes per pixel make 0x80000002, and the next power of two would be 2 to the 32nd. One
    // pixel less gives exactly 0x80000000, the largest power of two that fits.
    EXPECT_EQ(0u, ka_qmz_format_calc_bpl(ka_qmz_fourcc("P01Y"), 0x40000001u));
    EXPECT_EQ(0x80000000u, ka_qmz_format_calc_bpl(ka_qmz_fourcc("P01Y"), 0x40000000u));
    EXPECT_EQ(0u, ka_qmz_format_record_calc_bpl(nullptr, 64));

    // Zero gives 1, an exact power stays as it is, and a value above 0x80000000 gives 0 because no
    // higher power fits in 32 bits. Callers have to treat that 0 as an overflow.
    EXPECT_EQ(1u, ka_qmz_next_pow2(0));
    EXPECT_EQ(1u, ka_qmz_next_pow2(1));
    EXPECT_EQ(2u, ka_qmz_next_pow2(2));
    EXPECT_EQ(4u, ka_qmz_next_pow2(3));
    EXPECT_EQ(2048u, ka_qmz_next_pow2(1920));
    EXPECT_EQ(0x80000000u, ka_qmz_next_pow2(0x80000000u));
    EXPECT_EQ(0u, ka_qmz_next_pow2(0x80000001u));
}

TEST(FormatTable, BufferSizes)
{
    ka_qmz_format tile = Row("TILE");
    // Tiled planes are padded to 32 lines each: 1080 luma lines become 1088 and 540 chroma lines
    // become 544, so 1632 lines of 1920 bytes make 3133440.
    EXPECT_EQ(3133440u, ka_qmz_format_calc_buffer_size(&tile, 1920, 1080, 1920, nullptr, nullptr));
    ka_qmz_format bayer = Row("BG10");
    // A stride of 0 asks for the table's own bytes per line, here 3840 for a width of 1920.
    EXPECT_EQ(3840u * 1080, ka_qmz_format_calc_buffer_size(&bayer, 1920, 1080, 0, nullptr, nullptr));
    ka_qmz_format y032 = Row("y032");
    // Each stored line covers two picture lines, so 1080 lines need 540 of 11520 bytes.
    EXPECT_EQ(540u * 11520, ka_qmz_format_calc_buffer_size(&y032, 1920, 1080, 0, nullptr, nullptr));

    // The DEC400 road reports its tile-status layout; others leave the arrays alone.
    ka_qmz_format cn12 = Row("CN12");
    uint32_t offsets[3] = {9, 9, 9}, sizes[3] = {9, 9, 9};
    // The image takes 3133440 bytes. The luma status of 2040 bytes starts there and is padded to
    // 4096, the chroma status starts at 3137536, and its 1020 bytes are padded as well, which
    // gives 3141632. The third entry becomes 0 because there is no third plane.
    EXPECT_EQ(3141632u, ka_qmz_format_calc_buffer_size(&cn12, 1920, 1080, 1920, offsets, sizes));
    EXPECT_EQ(3133440u, offsets[0]);
    EXPECT_EQ(3137536u, offsets[1]);
    EXPECT_EQ(0u, offsets[2]);
    EXPECT_EQ(1020u, sizes[1]);
    ka_qmz_format nv12 = Row("NV12");
    uint32_t untouched[3] = {9, 9, 9};
    // Plain NV12 is not padded to 32 lines: 1920 times 1620 lines is 3110400, less than the tiled
    // frame of the same size.
    EXPECT_EQ(3110400u, ka_qmz_format_calc_buffer_size(&nv12, 1920, 1080, 0, untouched, untouched));
    EXPECT_EQ(9u, untouched[0]);

    // P21Y is compressed but sized as an uncompressed frame; the compressed-size query refuses it.
    ka_qmz_format p21y = Row("P21Y");
    EXPECT_EQ(3840u * 1080 * 3 / 2, ka_qmz_format_calc_buffer_size(&p21y, 1920, 1080, 0, offsets, sizes));
    std::string log = CaptureLog(
        [&] { EXPECT_EQ(0u, ka_qmz_format_calc_compressed_size(p21y.fourcc, 1920, 1080, 3840, 12, offsets, sizes)); });
    EXPECT_NE(std::string::npos, log.find("Unsupported compressed format 0x50323159, not calculating buffer size."));
    // The refusal also clears the arrays, which still held the CN12 layout from above, so a caller
    // cannot take old offsets for new ones.
    EXPECT_EQ(0u, offsets[0] | offsets[1] | sizes[0]);
    // The width of 0 does not matter here: the stride and the height alone determine the size.
    EXPECT_EQ(3141632u, ka_qmz_format_calc_compressed_size(cn12.fourcc, 0, 1080, 1920, 8, offsets, sizes));

    // Exact for any caller's stride, where single precision would lose the last bytes; the odd height has 5001
    // chroma lines.
    EXPECT_EQ(1921u * 10001 + 1921u * 5001, ka_qmz_format_calc_buffer_size(&nv12, 1920, 10001, 1921, nullptr, nullptr));
    EXPECT_EQ(1921u * 10000 * 3 / 2, ka_qmz_format_calc_buffer_size(&nv12, 1920, 10000, 1921, nullptr, nullptr));
    // Tiled chroma of an odd height: 33 lines, padded to 64 like the 65 luma lines to 96.
    EXPECT_EQ((64u + 96) * 128, ka_qmz_format_calc_buffer_size(&tile, 100, 65, 128, nullptr, nullptr));
    EXPECT_EQ(33u * 11520, ka_qmz_format_calc_buffer_size(&y032, 1920, 65, 0, nullptr, nullptr));
    // Full-height chroma and three full planes.
    ka_qmz_format nv16 = Row("NV16");
    EXPECT_EQ(2u * 1920 * 1080, ka_qmz_format_calc_buffer_size(&nv16, 1920, 1080, 0, nullptr, nullptr));
    ka_qmz_format nana = Row("NANA");
    EXPECT_EQ(3u * 1920 * 1080, ka_qmz_format_calc_buffer_size(&nana, 1920, 1080, 0, nullptr, nullptr));

    // A frame beyond 32 bits is refused.
    EXPECT_EQ(0u, ka_qmz_format_calc_buffer_size(&nv12, 0, 65536, 65536, nullptr, nullptr));
    EXPECT_EQ(0u, ka_qmz_format_calc_buffer_size(&cn12, 0, 65536, 65536, offsets, sizes));
    EXPECT_EQ(0u, ka_qmz_format_calc_buffer_size(nullptr, 64, 64, 0, nullptr, nullptr));
}

// Every format's buffer holds its frame: each line holds the line's samples, and the buffer holds all lines of
// every plane at the bytes per line the table gives.
TEST(FormatTable, EveryFormatsBufferHoldsItsLayout)
{
    // The lookups below go straight to the table and not through Row, so it has to be filled here.
    ka_qmz_format_table_init();
    const uint32_t widths[] = {1, 33, 640, 1920, 4208};
    // Odd heights too: a 4:2:0 frame of h lines has (h + 1) / 2 chroma lines.
    const uint32_t heights[] = {1, 2, 18, 65, 480, 1080, 1081, 3120};
    uint32_t checked = 0;
    for (const char *name : {"SRGB48",
                             "BGGR_8",
                             "GBRG_8",
                             "GRBG_8",
                             "RGGB_8",
                             "BA10",
                             "BGGR_10",
                             "GBRG_10",
                             "GRBG_10",
                             "RGGB_10",
                             "BGGR_10_P",
                             "GBRG_10_P",
                             "GRBG_10_P",
                             "RGGB_10_P",
                             "GRBG_10_V",
                             "GRBG_12_V",
                             "BGGR_10_LI",
                             "GBRG_10_LI",
                             "GRBG_10_LI",
                             "RGGB_10_LI",
                             "BGGR_12_LI",
                             "GBRG_12_LI",
                             "GRBG_12_LI",
                             "RGGB_12_LI",
                             "BGGR_8_C",
                             "GBRG_8_C",
                             "GRBG_8_C",
                             "RGGB_8_C",
                             "BGGR_10_C",
                             "GBRG_10_C",
                             "GRBG_10_C",
                             "RGGB_10_C",
                             "UYVY",
                             "YUV422_8_P64",
                             "YUV420_10_P64",
                             "YUV420_12_P64",
                             "YUV420_10_V",
                             "YUV420_10_PL",
                             "YUV420_12_PL",
                             "YUV420_16_PL",
                             "YUV420_16_PL_C",
                             "YUV420_8_PL",
                             "YUV420_8_PL_C",
                             "YUV420_10_PL_C",
                             "YUV420_12_PL_C",
                             "YUV420_8_PL_REV",
                             "YUV444_8_PL",
                             "YUV420_8_SP_LINE",
                             "YUV420_8_SP",
                             "YUV420_8_SP_C_TNR",
                             "YUV420_8_SP_C",
                             "YUV420_8_SP_REV",
                             "YUV422_8_SP",
                             "TileYUV420_8_SP",
                             "TileYUV420_8_SP_C",
                             "YUV420_10_SP",
                             "YUV420_10_SP_C",
                             "YUV420_10_SP_LSB",
                             "YUV420_12_SP",
                             "YUV420_12_SP_C",
                             "YUV420_12_SP_LSB",
                             "TileYUV420_10_SP",
                             "TileYUV420_10_SP_LSB",
                             "TileYUV420_12_SP_C",
                             "TileYUV420_12_SP",
                             "TileYUV420_12_SP_LSB",
                             "TileYUV420_10_SP_C",
                             "YUV420_16_SP",
                             "PAFn",
                             "PAFi",
                             "PDAF_08i",
                             "PDAF_10i",
                             "PDAF_12i",
                             "PDAF_14i",
                             "PDAF_16i",
                             "PDAF_8n",
                             "PDAF_10n",
                             "PDAF_12n",
                             "PDAF_14n",
                             "PDAF_16n",
                             "YUV420_8_INTERNAL",
                             "IR",
                             "Y_8",
                             "REC_SIM",
                             "MOT_VEC"})
    {
        // The row is the only input to the bounds below. They are derived from its bit counts and
        // not from the functions under test.
        ka_qmz_format row{};
        ASSERT_EQ(0, ka_qmz_format_record_by_name(name, &row)) << name;
        ++checked;
        // Bits per pixel of one line of the first plane: the stored element of planar layouts and of 4:2:0 lines
        // that carry their chroma between luma lines, the pixel size of interleaved ones.
        const bool chromaLines = row.plane_count == 0 && std::strstr(row.name, "YUV420") != nullptr;
        // For a row of 12 bits per pixel and 8-bit elements, a line holds 8 bits per pixel and the
        // frame needs 1.5 stored lines per picture line. An interleaved row uses its full pixel
        // size, which gives a ratio of 1.
        uint32_t lineBits = row.plane_count > 0 || chromaLines ? row.bpe : row.bpp;
        // Frame lines per picture line, in lines of lineBits per pixel.
        double linesPerLine = static_cast<double>(row.bpp) / lineBits;
        // The V layout stores two picture lines with their chroma in each line.
        if (row.fourcc == ka_qmz_fourcc("y032"))
        {
            // Six bytes per pixel of width match the 11520 bytes that a 1920 wide line takes, and
            // each such line serves two picture lines.
            lineBits = 48;
            linesPerLine = 0.5;
        }
        for (uint32_t width : widths)
        {
            for (uint32_t height : heights)
            {
                // The DEC400 layout follows the compressor's own line counts, given for even heights.
                if (height % 2 != 0 && row.compressed && row.fourcc != ka_qmz_fourcc("P21Y"))
                    continue;
                // Both results are widened to 64 bits, so the products in the checks cannot wrap
                // and let a buffer that is too small pass.
                const uint64_t bpl = ka_qmz_format_record_calc_bpl(&row, width);
                const uint64_t size = ka_qmz_format_calc_buffer_size(&row, width, height, 0, nullptr, nullptr);
                // Padding may make a line longer, so this is a lower bound: 33 pixels of 8 bits
                // need 264 bits, and a 64 byte line offers 512.
                EXPECT_GE(bpl * 8, static_cast<uint64_t>(width) * lineBits) << name << " " << width;
                // Rounding up counts the last chroma line of an odd height: 1081 lines at 1.5 give
                // 1621.5, so 1622 lines, which is 1081 luma and 541 chroma.
                const uint64_t lines = static_cast<uint64_t>(std::ceil(height * linesPerLine));
                EXPECT_GE(size, lines * bpl) << name << " " << width << "x" << height;
                // A second bound that uses only the picture size and the bits per pixel, so it
                // also holds the buffer to account if the line model above is wrong for a row.
                EXPECT_GE(size * 8, static_cast<uint64_t>(width) * height * row.bpp) << name;
            }
        }
    }
    // Proves that the list of names covers the whole table, so a new row cannot go unchecked.
    EXPECT_EQ(ka_qmz_format_count, checked);
}

TEST(FrameFormat, FourccToFrameFormatIds)
{
    // Several codes share an id and differ only in the flags: CS40 and CSYI are both 3, and only
    // CS40 is packed. The mapping does not depend on the format table, and some codes here, such
    // as pGCC and GR08, have no row in it.
    struct Case
    {
        const char *fourcc;
        uint32_t id;
        uint8_t raw;
        uint8_t packed;
    } cases[] = {
        {"NV12", 5, 0, 0},  {"YUY2", 14, 0, 0}, {"YV12", 4, 0, 0},  {"CS40", 3, 0, 1},  {"CSYI", 3, 0, 0},
        {"GR10", 20, 1, 0}, {"pgAA", 20, 1, 1}, {"BGGR", 22, 1, 0}, {"pGCC", 23, 1, 1}, {"GR08", 25, 1, 0},
        {"CSL7", 42, 1, 0}, {"bV0E", 43, 1, 0}, {"bV0L", 43, 1, 0}, {"bV0M", 43, 1, 1}, {"bV0S", 43, 1, 1},
        {"y036", 47, 0, 1}, {"P01L", 49, 0, 0}, {"PC12", 52, 0, 0}, {"C012", 56, 0, 0}, {"PF8n", 61, 1, 0},
        {"PF6i", 62, 1, 0}, {"IR16", 63, 0, 0}, {"CSYP", 16, 0, 0}, {"BIN8", 28, 0, 0}, {"M420", 24, 0, 0},
    };
    for (const Case &c : cases)
    {
        uint32_t id = 0;
        // The flags start at 9, a value that no case expects, so a flag that is not written shows
        // up as a failure.
        uint8_t raw = 9, packed = 9;
        ASSERT_EQ(0, fourcc_to_qmz_frame_format(Fcc(c.fourcc), &id, &raw, &packed)) << c.fourcc;
        EXPECT_EQ(c.id, id) << c.fourcc;
        EXPECT_EQ(c.raw, raw) << c.fourcc;
        EXPECT_EQ(c.packed, packed) << c.fourcc;
    }
    // Having a table row does not imply an id: BG10 and P016 have rows but no id, although GR10
    // has one. On failure the outputs keep their old values, so a caller must check the status
    // before using them.
    for (const char *none : {"BG10", "GB10", "RG10", "bV0D", "bV0U", "CSL8", "P016"})
    {
        uint32_t id = 77;
        uint8_t raw = 7, packed = 7;
        EXPECT_EQ(-32, fourcc_to_qmz_frame_format(Fcc(none), &id, &raw, &packed)) << none;
        EXPECT_EQ(77u, id);
        EXPECT_EQ(7, raw);
        EXPECT_EQ(7, packed);
    }
    // Each output is optional, so a caller can simply ask whether a code has an id.
    EXPECT_EQ(0, fourcc_to_qmz_frame_format(kNV12, nullptr, nullptr, nullptr));

    EXPECT_EQ(3u, ka_qmz_frame_format_plane_count(3));
    EXPECT_EQ(2u, ka_qmz_frame_format_plane_count(51));
    EXPECT_EQ(1u, ka_qmz_frame_format_plane_count(22));
    EXPECT_EQ(2u, ka_qmz_frame_format_chroma_height_divisor(7));
    EXPECT_EQ(1u, ka_qmz_frame_format_chroma_height_divisor(14));
    // Id 3 has two separate chroma planes, each with half the luma stride. Id 5 interleaves both
    // in one plane, which keeps the full stride.
    EXPECT_EQ(2u, ka_qmz_frame_format_chroma_stride_divisor(3));
    EXPECT_EQ(1u, ka_qmz_frame_format_chroma_stride_divisor(5));
    EXPECT_EQ(2u, ka_qmz_fourcc_plane_count(ka_qmz_fourcc("PC10")));
    // BG10 has no id, and the count falls back to 1. The table's own plane count differs in this:
    // it gives 0 for a Bayer format.
    EXPECT_EQ(1u, ka_qmz_fourcc_plane_count(ka_qmz_fourcc("BG10")));
}

TEST(FrameFormat, Dec400Layouts)
{
    // Offsets and sizes describe the tile-status arrays, not the image planes. For id 22, 3840
    // times 1080 is 4147200, which is rounded up to a multiple of 4096, so the status starts at
    // 4149248. Its 4050 bytes take another 4096, for a total of 4153344. For id 3 the 1080 lines
    // are not padded to 1088 as they are for id 5.
    struct Case
    {
        uint32_t id;
        uint32_t depth;
        uint8_t tnr;
        uint32_t stride;
        uint32_t height;
        uint32_t total;
        uint32_t offsets[3];
        uint32_t sizes[3];
    } cases[] = {
        // CN12 at 1920 x 1080
        {5, 8, 0, 1920, 1080, 3141632, {3133440, 3137536, 0}, {2040, 1020, 0}},
        {3, 8, 0, 2048, 1080, 3330048, {3317760, 3321856, 3325952}, {2160, 540, 540}},
        // a compressed BGGR
        {22, 10, 0, 3840, 1080, 4153344, {4149248, 0, 0}, {4050, 0, 0}},
        // CILE: tiled, eight status bits per tile
        {7, 8, 0, 1920, 1080, 3145728, {3133440, 3141632, 0}, {8160, 4080, 0}},
    };
    for (const Case &c : cases)
    {
        // The arrays start at 1 so that the zeros expected for unused planes must have been
        // written by the call.
        uint32_t offsets[3] = {1, 1, 1}, sizes[3] = {1, 1, 1};
        EXPECT_EQ(c.total, nci_dec400_cmprs_calc_buf_size(c.id, c.depth, c.tnr, c.stride, c.height, 0, offsets, sizes))
            << c.id;
        for (int plane = 0; plane < 3; ++plane)
        {
            EXPECT_EQ(c.offsets[plane], offsets[plane]) << c.id << " plane " << plane;
            EXPECT_EQ(c.sizes[plane], sizes[plane]) << c.id << " plane " << plane;
        }
    }

    uint32_t offsets[3], sizes[3];
    std::string log = CaptureLog([&] {
        // The wrapper finds the id from the FourCC and reaches the same total as the direct call
        // with id 5. The logged height of 1088 is the padded one.
        EXPECT_EQ(3141632u, ka_qmz_dec400_buf_size(ka_qmz_fourcc("CN12"), 8, 0, 1920, 1080, 0, offsets, sizes));
    });
    EXPECT_NE(std::string::npos,
              log.find("KA_DEC400_UTIL_WRAPPER[XOS] nci_dec400_cmprs_calc_buf_size || {img_buf_size_total: 2088960, "
                       "stride: 1920, height: 1088, tile_size[0]: 128, img_buf_size[0]: 2088960, ts_sizes[0]: 2040}"));
    // Extra bytes after the planes move the tile-status arrays.
    EXPECT_EQ(3149824u, nci_dec400_cmprs_calc_buf_size(5, 8, 0, 1920, 1080, 5000, offsets, sizes));
    EXPECT_EQ(3141632u, offsets[0]);
    EXPECT_EQ(3145728u, offsets[1]);
    // A FourCC without an id is sized as the tiled layout.
    EXPECT_EQ(3145728u, ka_qmz_dec400_buf_size(ka_qmz_fourcc("ZZZZ"), 8, 0, 1920, 1080, 0, offsets, sizes));

    // Ids and depths without tile sizes are unsupported rather than divided by zero; so is a frame beyond 32 bits.
    for (uint32_t id : {49u, 51u, 14u, 0u})
    {
        EXPECT_EQ(0u, nci_dec400_cmprs_calc_buf_size(id, 10, 0, 1920, 1080, 0, offsets, sizes)) << id;
        EXPECT_EQ(0u, offsets[0] | sizes[0]);
    }
    // Support depends on the pair of id and depth: id 22 works at depth 10 above but has no tile
    // size for 14.
    EXPECT_EQ(0u, nci_dec400_cmprs_calc_buf_size(22, 14, 0, 1920, 1080, 0, offsets, sizes));
    EXPECT_EQ(0u, nci_dec400_cmprs_calc_buf_size(5, 8, 0, 65536, 65536, 0, offsets, sizes));
    // The offsets array is required here, unlike the outputs of the FourCC lookup; without it the
    // size is 0.
    EXPECT_EQ(0u, nci_dec400_cmprs_calc_buf_size(5, 8, 0, 1920, 1080, 0, nullptr, sizes));

    uint32_t image = 0, status = 0;
    // 2088960 bytes in tiles of 128 make 16320 tiles, and one status bit for each makes 2040
    // bytes. With the flag set to 1 below, each 256 byte tile takes a whole byte, so 8160 tiles
    // need 8160 bytes.
    EXPECT_EQ(2088960u + 2040, ka_qmz_dec400_tile_status_size(1920, 1088, 128, 0, &image, &status));
    EXPECT_EQ(2088960u, image);
    EXPECT_EQ(2040u, status);
    EXPECT_EQ(2088960u + 8160, ka_qmz_dec400_tile_status_size(1920, 1088, 256, 1, nullptr, nullptr));
    // A tile size of 0 is caught before the division, and the outputs are cleared, so the values
    // from the first call do not remain.
    EXPECT_EQ(0u, ka_qmz_dec400_tile_status_size(1920, 1088, 0, 0, &image, &status));
    EXPECT_EQ(0u, image);
    // The image fits 32 bits, the image with its tile status does not.
    image = status = 9;
    // The image is 4294901760 bytes, just under the 32-bit limit, and its 67107840 status bytes
    // push the sum over it. Both outputs become 0, even though each part would fit by itself.
    EXPECT_EQ(0u, ka_qmz_dec400_tile_status_size(65536, 65535, 64, 1, &image, &status));
    EXPECT_EQ(0u, image | status);
}
