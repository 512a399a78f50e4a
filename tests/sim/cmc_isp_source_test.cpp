/*
 * Checks how ISP tuning records are read from their text form and how an item is laid out in
 * bytes. Each text goes through a temporary file into the loader, which gives back records or an
 * error; the tests look for a telling part of that error rather than the whole of it. Items that
 * load well are then compared value by value, or turned into bytes and compared at fixed offsets.
 */
#include "sim/cmc/sim_cmc_isp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

namespace
{
bool Load(const std::string &text, std::vector<sim::IspTuningRecord> *records, std::string *error)
{
    // ctest runs the cases of this file side by side: each gets its own file.
    const std::string path = testing::TempDir() + "/cmc_isp_source_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(getpid()) + ".txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader opens it.
    std::ofstream(path) << text;
    const bool ok = sim::LoadIspTuningSource(path, records, error);
    std::remove(path.c_str());
    return ok;
}
} // namespace

TEST(CmcIspSource, LinesAreChecked)
{
    const struct
    {
        const char *name;
        std::string text;
        bool ok;
        // A part of the expected error, read only for refused cases. In "values short" two values
        // for each of two axis points make 4, but 3 are given, and ":2:" is the line of the item.
        const char *why;
    } cases[] = {
        {"good",
         "record = id=60001\nitem = uuid=45132 type=u16 count=1 selector_a=extra2 mode_a=log "
         "axis_a=0,1 values=3,4\n",
         true, ""},
        {"item first", "item = uuid=1 type=i32 count=1 values=1\n", false, "before any record"},
        {"low id", "record = id=300\n", false, "id out of range"},
        {"unknown type", "record = id=60001\nitem = uuid=1 type=f16 count=1 values=1\n", false, "type"},
        {"unknown mode", "record = id=60001\nitem = uuid=1 type=i32 count=1 mode_a=cubic values=1\n", false, "mode"},
        {"unknown selector", "record = id=60001\nitem = uuid=1 type=i32 count=1 selector_b=iso values=1\n", false,
         "selector"},
        {"values short", "record = id=60001\nitem = uuid=1 type=i32 count=2 axis_a=1,2 values=1,2,3\n", false,
         ":2: values needs 4"},
        {"unknown key", "record = id=60001\nbank = 2\n", false, "unknown key"},
        {"filled", "record = id=60001\nitem = uuid=1 type=i32 count=4 axis_a=1,2 fill=0\n", true, ""},
        {"fill and values", "record = id=60001\nitem = uuid=1 type=i32 count=1 fill=0 values=1\n", false,
         "values or fill"},
        {"fill not a number", "record = id=60001\nitem = uuid=1 type=i32 count=1 fill=none\n", false, "fill"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<sim::IspTuningRecord> records;
        std::string error;
        EXPECT_EQ(Load(c.text, &records, &error), c.ok) << error;
        if (!c.ok)
        {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
    // A filled item holds count values for every point, each the fill.
    std::vector<sim::IspTuningRecord> records;
    std::string error;
    ASSERT_TRUE(Load("record = id=60001\nitem = uuid=1 type=i32 count=4 axis_a=1,2 fill=7\n", &records, &error))
        << error;
    // The sizes are asserted, not just expected, because the next lines index into the vectors.
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].items.size(), 1u);
    // Four values for each of the two axis_a points make eight, all 7.
    EXPECT_EQ(records[0].items[0].values, std::vector<double>(8, 7.0));
}

TEST(CmcIspSource, ItemsAreLaidOutAsTheTuningBinaryHoldsThem)
{
    std::vector<sim::IspTuningRecord> records;
    std::string error;
    ASSERT_TRUE(Load("record = id=60001 version=101\nitem = uuid=27151 type=i8 count=2 selector_a=analog_gain "
                     "mode_a=linear axis_a=1,4 selector_b=cct mode_b=nearest axis_b=3000 values=-1,2,3,4\n",
                     &records, &error))
        << error;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].version, 101);
    // The header's 28 bytes, two 4-byte points of axis_a and one of axis_b reach offset 40; four
    // values end at 44, and padding brings the item to 48.
    const std::vector<uint8_t> b = sim::IspTuningItemBytes(records[0].items[0]);
    // 28-byte header, two and one axis points, four one-byte values, padded to 48.
    ASSERT_EQ(b.size(), 48u);
    // Copied out rather than cast, so alignment does not matter; the first six words cover bytes 0
    // to 23.
    uint32_t u32[6];
    std::memcpy(u32, b.data(), 24);
    EXPECT_EQ(u32[0], 48u);
    EXPECT_EQ(u32[2], 27151u);
    EXPECT_EQ(b[12], 1);
    EXPECT_EQ(b[13], 5);
    EXPECT_EQ(b[14], 1);
    EXPECT_EQ(b[15], 2);
    // The point counts of the two axes: axis_a=1,4 has two, axis_b=3000 has one.
    EXPECT_EQ(u32[4], 2u);
    EXPECT_EQ(u32[5], 1u);
    EXPECT_EQ(b[24] | (b[25] << 8), 2);
    EXPECT_EQ(b[26] | (b[27] << 8), 2);
    float axis_b = 0;
    // axis_b follows the two floats of axis_a: 28 + 2 * 4 = 36.
    std::memcpy(&axis_b, b.data() + 36, 4);
    EXPECT_EQ(axis_b, 3000.0f);
    // The bytes are unsigned, so -1 is held as 255 and needs the cast to compare as a signed
    // value.
    EXPECT_EQ(static_cast<int8_t>(b[40]), -1);
    EXPECT_EQ(b[43], 4);
    // The ending _cmc.txt becomes _isp.txt in the same folder; a name without that ending gives an
    // empty string.
    EXPECT_EQ(sim::IspTuningSourceBeside("/a/SIMMOD01_cmc.txt"), "/a/SIMMOD01_isp.txt");
    EXPECT_EQ(sim::IspTuningSourceBeside("/a/other.txt"), "");
}
