/*
 * Exercises the path from a text calibration source to NVM bytes, and separately the byte-level
 * record writer. Source text is written to a file, loaded into a source structure, built into
 * quantised tables and then serialised, so a wrong rule at one stage shows up in the sizes or grid
 * bytes checked after it. The writer tests pin exact offsets and padding, because readers locate
 * fields by position.
 */
#include "sim/lightmodel/sim_lightmodel.h"
#include "sim/nvm/sim_nvm.h"
#include "sim/ulob/sim_ulob_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{
// The temporary stream is destroyed at the end of its statement, so the text is flushed and closed
// before the caller opens the path. The tests/sim folder must already exist, as an ofstream
// creates no directories.
std::string WriteSource(const std::string &name, const std::string &text)
{
    const std::string path = std::string(ORVEX_BINARY_DIR) + "/tests/sim/" + name;
    std::ofstream(path) << text;
    return path;
}

const char kMinimal[] = "af = near=300 far=100 start=50 end=400\n"
                        "lsc_grid = width=7 height=5 frac_bits=6\n"
                        "lens = half_diagonal_fov_deg=35\n"
                        "light = D65 x=0.3127 y=0.3290 corner=2,2,2,2 wb=800,500,400,800\n";
} // namespace

TEST(NvmGenerator, SourceErrorsNameTheLine)
{
    struct Case
    {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"vcm_bits = 20\n", ":1: vcm_bits out of range"},
        {"af = near=1 far=2\n", ":1: missing start"},
        {"light = D65 x=0.31 y=0.32 corner=2,2,2 wb=800,500,400,800\n", "corner needs 4 numbers"},
        {"light = D65 x=0.31 y=0.32 corner=2,2,2,2 wb=800,500,40,800\n", "52..971"},
        {"colour = blue\n", "unknown key colour"},
        {"just words\n", "expected key = value"},
        {"# nothing but a comment\n", "one to 255 lights"},
    };
    for (const Case &c : cases)
    {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the search.
        sim::NvmSource source;
        std::string error;
        EXPECT_FALSE(sim::LoadNvmSource(WriteSource("bad_nvm.txt", c.text), &source, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    sim::NvmSource source;
    std::string error;
    EXPECT_FALSE(sim::LoadNvmSource("/nonexistent/nvm.txt", &source, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(NvmGenerator, FalloffRisesFromTheCentreToTheCorners)
{
    sim::NvmSource source;
    std::string error;
    ASSERT_TRUE(sim::LoadNvmSource(WriteSource("minimal_nvm.txt", kMinimal), &source, &error)) << error;
    const sim::NvmData d = sim::BuildNvmData(source, 1);
    ASSERT_EQ(d.lsc_grids.size(), 4u);
    const std::vector<uint8_t> &grid = d.lsc_grids[0];
    // Row 2, column 3 of a grid 7 wide is index 17, the middle of 35 knots. A knot stores gain
    // minus one, hence 0 here.
    EXPECT_EQ(grid[2 * 7 + 3], 0); // centre: gain 1.0
    // The corner of the calibration field: the lens' gain there, the 2.0 it reaches at the array's corner (6
    // fraction bits).
    const sim::ShadingField &f = sim::kModuleShadingField;
    // The corner's distance from the centre as a share of the array's half diagonal; a field of
    // width and height 1 gives r = 1.
    const double r = std::hypot(f.width * 2048, f.height * 1536) / std::hypot(2048.0, 1536.0);
    EXPECT_EQ(grid[0], std::lround(64 * sim::LensFalloffShape(r, 35 * 3.14159265358979323846 / 180)));
    EXPECT_EQ(grid[0], 64); // the field is the whole array: its corner is the array's
    EXPECT_LT(grid[2 * 7 + 4], grid[2 * 7 + 5]);
    EXPECT_LT(grid[1 * 7 + 3], grid[0 * 7 + 3]);
    const std::vector<uint8_t> bytes = sim::WriteStandardNvm(d);
    // 10 fixed bytes + 8 AF + 2 CIE + 8 white balance + 1 frac byte + 4 grids of 7 x 5.
    EXPECT_EQ(bytes.size(), 10u + 8 + 2 + 8 + 1 + 4 * 35);
    EXPECT_EQ(sim::NvmCrc16(reinterpret_cast<const uint8_t *>("123456789"), 9), 0xBB3D);
}

TEST(UlobWriter, HeaderRecordsAndChecksum)
{
    sim::UlobWriter writer(3, 4, 5);
    const uint8_t payload[3] = {1, 2, 3};
    writer.AddRecord(300, 100, payload);
    const sim::UlobRelocation pair{0, 8};
    writer.AddRelocatableRecord(267, 101, std::vector<uint8_t>(12, 7), {&pair, 1});
    const std::vector<uint8_t> b = writer.Finish();
    // The 3-byte record takes 8 + 3 = 11 bytes, padded to 16. The second has an 8-byte header, 12
    // payload bytes padded to 16, 8 for the pair and 8 ending in the count, making 80 in all.
    ASSERT_EQ(b.size(), 24u + 16 + (8 + 16 + 8 + 8));
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "ULOB");
    EXPECT_EQ(b[4], b.size());
    EXPECT_EQ(b[8], 3);
    EXPECT_EQ(b[16], 5);
    // The top byte is widened to unsigned first, since shifting it as an int could reach the sign
    // bit.
    const uint32_t checksum = b[20] | (b[21] << 8) | (b[22] << 16) | (static_cast<uint32_t>(b[23]) << 24);
    EXPECT_EQ(checksum, sim::RecordWordSum({b.data() + 24, b.size() - 24}));
    EXPECT_EQ(b[24], 16);  // padded to 8
    EXPECT_EQ(b[28], 100); // version
    EXPECT_EQ(b[30] | (b[31] << 8), 300);
    EXPECT_EQ(b[24 + 16 + 8 + 16 + 12], 1); // pair count closes the relocatable record
    // The odd tail byte counts as a zero-padded little-endian word: 1 + 2 = 3.
    EXPECT_EQ(sim::RecordWordSum(std::vector<uint8_t>{1, 0, 0, 0, 2}), 3u);

    sim::ByteWriter w;
    // Values are packed without implicit alignment: 1 + 2 + 4 = 7 bytes, padded to 8, then the
    // float fills 8 to 11.
    w.U8(1).U16(0x0302).U32(0x07060504).Align(8).F32(1.0f);
    w.PatchU32(4, 0xAABBCCDD);
    EXPECT_EQ(w.Size(), 12u);
    EXPECT_EQ(w.Bytes()[4], 0xDD);
    EXPECT_EQ(w.Bytes()[11], 0x3F);
}

TEST(UlobWriter, BinaryFilesOfAnySizeIncludingEmpty)
{
    const std::string path = testing::TempDir() + "ulob_writer_empty.bin";
    std::string error;
    ASSERT_TRUE(sim::WriteBinaryFile(path, {}, &error)) << error;
    std::ifstream empty(path, std::ios::binary | std::ios::ate);
    // Opening with ate puts the position at the end, so tellg gives the file size.
    EXPECT_EQ(empty.tellg(), 0);
    const std::vector<uint8_t> bytes{1, 2, 3};
    ASSERT_TRUE(sim::WriteBinaryFile(path, bytes, &error)) << error;
    std::ifstream three(path, std::ios::binary | std::ios::ate);
    EXPECT_EQ(three.tellg(), 3);
    EXPECT_FALSE(sim::WriteBinaryFile(testing::TempDir() + "no/such/folder/file.bin", bytes, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
    std::remove(path.c_str());
}
