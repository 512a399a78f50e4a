/*
 * Checks the text source of a camera module's description, the binary records written from it, and
 * the line reader beneath both. The first tests feed one good or bad line at a time behind a small
 * valid start and look at the verdict and the error. The next ones carry a loaded source through
 * the record writer, find a record by its id and compare fields at fixed offsets. The last ones
 * call the line reader and its number parsers directly, for base files and for values that are not
 * finite.
 */
#include "sim/cmc/sim_cmc.h"
#include "sim/source/sim_source_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
bool Load(const std::string &extra, std::string *error)
{
    // One file per process: test programs of several checkouts share the temporary folder.
    const std::string path = testing::TempDir() + "/cmc_source_test_" + std::to_string(::getpid()) + ".txt";
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // it is loaded.
    std::ofstream(path) << "name = M\nsensor = width=64 height=48 color_order=0 bits=10\n"
                           "sensitivity = base_iso=100\n"
                        << extra;
    sim::CmcSource source;
    const bool ok = sim::LoadCmcSource(path, &source, error);
    std::remove(path.c_str());
    return ok;
}

// The offset of record `id` in a writer's output (after the 24-byte head, records of {u32 size, u8 version, ...,
// u16 id at 6}), 0 when it is not there.
size_t FindRecord(const std::vector<uint8_t> &bytes, uint16_t id, uint32_t *size)
{
    size_t at = 24;
    // Eight bytes are needed to read the size and the id, so a shorter tail ends the search.
    while (at + 8 <= bytes.size())
    {
        // Written for each record visited, not just the one found, so a caller has to check the
        // offset before using the size.
        std::memcpy(size, &bytes[at], 4);
        uint16_t record = 0;
        std::memcpy(&record, &bytes[at + 6], 2);
        // A size below 8 could not hold the fields just read, and a size of 0 would keep the loop
        // on the same record for ever. A record running past the end stops the search too. The 0
        // returned cannot be mistaken for a place, since the first record is at 24.
        if (*size < 8 || at + *size > bytes.size())
            return 0;
        if (record == id)
            return at;
        // The size counts the whole record, its head included: a first record of 64 bytes puts the
        // next at 24 + 64 = 88.
        at += *size;
    }
    return 0;
}
} // namespace

TEST(CmcSource, LightsFlashShadingAndBlackLevelsAreChecked)
{
    // Lights need a shading grid, so this line goes before each light under test and leaves the
    // light line as the one thing that can fail. One case omits it to show that the grid is
    // required.
    const std::string shading = "shading = width=9 height=7 frac_bits=10 half_diagonal_fov_deg=38\n";
    const struct
    {
        const char *name;
        std::string lines;
        bool ok;
        const char *why;
    } cases[] = {
        {"good", shading + "light = D65 id=1 kind=daylight kelvin=6504 corner=2,2,2,2\n", true, ""},
        {"unknown kind", shading + "light = X id=1 kind=sodium kelvin=2000 corner=2,2,2,2\n", false, "kind"},
        {"daylight too warm", shading + "light = X id=1 kind=daylight kelvin=3000 corner=2,2,2,2\n", false, "kind"},
        {"three corners", shading + "light = X id=1 kind=f2 kelvin=4230 corner=2,2,2\n", false, ":5:"},
        {"lights without a grid", "light = D65 id=1 kind=daylight kelvin=6504 corner=2,2,2,2\n", false, "shading"},
        {"flash", "flash = kind=blackbody kelvin=5500 spread=0.04\n", true, ""},
        {"flash of no light", "flash = kind=candle kelvin=1800 spread=0.04\n", false, "flash"},
        {"black level", "black_level = key=0 product=1 levels=64,64,64,64\n", true, ""},
        {"black level short", "black_level = key=0 product=1 levels=64,64\n", false, ":4:"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new string for each case, so an error left by an earlier one cannot satisfy the search
        // below.
        std::string error;
        EXPECT_EQ(Load(c.lines, &error), c.ok) << error;
        if (!c.ok)
        {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
}

TEST(CmcSource, FocusCalibrationAndPhaseDetectionAreChecked)
{
    // Ends at "marks=", so the first three cases differ only in their list: eight marks load,
    // seven and nine are refused.
    const std::string calibration = "focus_calibration = orientation=0 offset_a=80 offset_b=80 p0=16 q0=190 p1=202 "
                                    "q1=380 mode=1 range_end=1023 range_limit=0 marks=";
    // The orientation 2 case also sits on the edges of the number ranges: q0=-32768 and q1=32767
    // are the ends of a signed 16-bit value, and p1=65535 loads as well. "code past i16" goes one
    // step over with q0=32768 and must be refused by that name.
    const struct
    {
        const char *name;
        std::string lines;
        bool ok;
        const char *why;
    } cases[] = {
        {"calibration", calibration + "1,2,3,4,5,6,7,8\n", true, ""},
        {"seven marks", calibration + "1,2,3,4,5,6,7\n", false, "eight marks"},
        {"nine marks", calibration + "1,2,3,4,5,6,7,8,9\n", false, "eight marks"},
        {"orientation 2",
         "focus_calibration = orientation=2 offset_a=0 offset_b=0 p0=0 q0=-32768 p1=65535 q1=32767 "
         "mode=0 range_end=0 range_limit=-65535 marks=0,0,0,0,0,0,0,0\n",
         true, ""},
        {"orientation 3",
         "focus_calibration = orientation=3 offset_a=0 offset_b=0 p0=0 q0=0 p1=1 q1=1 mode=0 "
         "range_end=0 range_limit=0 marks=0,0,0,0,0,0,0,0\n",
         false, "orientation"},
        {"code past i16",
         "focus_calibration = orientation=0 offset_a=0 offset_b=0 p0=0 q0=32768 p1=1 q1=1 mode=0 "
         "range_end=0 range_limit=0 marks=0,0,0,0,0,0,0,0\n",
         false, "q0"},
        {"pdaf", "pdaf = gain=400\n", true, ""},
        {"pdaf gain 0", "pdaf = gain=0\n", false, "gain"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(Load(c.lines, &error), c.ok) << error;
        if (!c.ok)
        {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
}

// The colour-filter record holds the sample depth both before the colour order (linear) and after it, where the
// black-level and linearisation kernels take the depth they scale the levels by; a depth read as anything else
// scales a black level of 64 to nothing.
TEST(CmcSource, ColourFilterRecordCarriesTheSampleDepth)
{
    // Two depths are tried so that a writer with a fixed depth would fail one of them.
    for (const uint16_t bits : {10, 12})
    {
        const std::string path = testing::TempDir() + "/cmc_filter_test_" + std::to_string(::getpid()) + ".txt";
        std::ofstream(path) << "name = M\nsensor = width=64 height=48 color_order=1 bits=" << bits
                            << "\nsensitivity = base_iso=100\n";
        sim::CmcSource source;
        std::string error;
        const bool ok = sim::LoadCmcSource(path, &source, &error);
        std::remove(path.c_str());
        // Asserted after the file is removed, so a failed load leaves nothing behind.
        ASSERT_TRUE(ok) << error;
        sim::UlobWriter writer;
        sim::AddCmcRecords(source, &writer);
        // The records are added first and Finish is called last, to give the bytes that are
        // searched.
        const std::vector<uint8_t> bytes = writer.Finish();
        uint32_t size = 0;
        const size_t at = FindRecord(bytes, 2, &size);
        ASSERT_NE(at, 0u);
        // The furthest field read is two bytes at offset 34, which ends at 36; a shorter record
        // would send the copies below into the next one.
        ASSERT_GE(size, 36u);
        uint16_t linear = 0, order = 0, depth = 0, last = 0;
        std::memcpy(&linear, &bytes[at + 12], 2);
        std::memcpy(&order, &bytes[at + 14], 2);
        std::memcpy(&depth, &bytes[at + 16], 2);
        // The depth is held a third time near the end of the record, so a change to how it is
        // written has to reach offsets 12, 16 and 34.
        std::memcpy(&last, &bytes[at + 34], 2);
        EXPECT_EQ(linear, bits);
        EXPECT_EQ(order, 1);
        EXPECT_EQ(depth, bits);
        EXPECT_EQ(last, bits);
    }
}

// Record 26 from the source: the time ratios alone keep equal gains; the gain pairs are each checked for
// 0 < lowest <= highest, equal ends allowed.
TEST(CmcSource, ExposureRatiosAndTheirGainPairs)
{
    const struct
    {
        const char *line;
        bool ok;
        // The ratio pair, the analog pair and the digital pair, each lowest then highest. A pair
        // the line does not name is expected as 1, 1. Refused cases leave this empty, as the loop
        // moves on before reading it.
        float first_last[6];
    } cases[] = {
        {"exposure_ratios = lowest=1 highest=16", true, {1, 16, 1, 1, 1, 1}},
        {"exposure_ratios = lowest=1 highest=16 analog=1,4 digital=1,2", true, {1, 16, 1, 4, 1, 2}},
        {"exposure_ratios = lowest=2 highest=2 analog=4,4", true, {2, 2, 4, 4, 1, 1}},
        {"exposure_ratios = lowest=2.01 highest=2", false, {}},
        {"exposure_ratios = lowest=1 highest=16 analog=4.01,4", false, {}},
        {"exposure_ratios = lowest=1 highest=16 digital=0,2", false, {}},
        {"exposure_ratios = lowest=0 highest=16", false, {}},
        {"exposure_ratios = lowest=1 highest=16 analog=1", false, {}},
    };
    for (const auto &c : cases)
    {
        const std::string path = testing::TempDir() + "/cmc_ratios_test.txt";
        std::ofstream(path) << "name = M\nsensor = width=64 height=48 color_order=0 bits=10\n"
                               "sensitivity = base_iso=100\n"
                            << c.line << "\n";
        sim::CmcSource source;
        std::string error;
        const bool ok = sim::LoadCmcSource(path, &source, &error);
        std::remove(path.c_str());
        ASSERT_EQ(ok, c.ok) << c.line << ": " << error;
        // A refused line has no source worth writing, so the record is checked only for accepted
        // ones.
        if (!ok)
            continue;
        sim::UlobWriter writer;
        sim::AddCmcRecords(source, &writer);
        const std::vector<uint8_t> bytes = writer.Finish();
        uint32_t size = 0;
        const size_t at = FindRecord(bytes, 26, &size);
        ASSERT_NE(at, 0u) << c.line;
        // Two groups of six floats, the second starting at 40, end at 40 + 6 * 4 = 64.
        ASSERT_EQ(size, 64u) << c.line;
        for (int k = 0; k < 6; ++k)
        {
            float first = 0, neighbours = 0;
            // The same six values are held twice, at 16 and again 24 bytes later at 40. For k = 1,
            // the highest ratio, the copies are at 20 and 44; with highest=16 both must read 16.
            std::memcpy(&first, &bytes[at + 16 + 4 * k], 4);
            std::memcpy(&neighbours, &bytes[at + 40 + 4 * k], 4);
            EXPECT_FLOAT_EQ(first, c.first_last[k]) << c.line << " value " << k;
            EXPECT_FLOAT_EQ(neighbours, c.first_last[k]) << c.line << " value " << k;
        }
    }
}

// A variant source names its base: the base's lines come first, so a later line of a one-value key wins; a base
// outside the folder, a missing one and a loop of bases are refused.
TEST(SourceFile, BaseFilesAreReadInPlace)
{
    const std::string dir = testing::TempDir();
    // Each call opens, writes and closes its file, so the whole set is on disk before the first
    // read.
    const auto write = [&](const char *name, const std::string &text) { std::ofstream(dir + "/" + name) << text; };
    write("src_base_a.txt", "one = 1\ntwo = 2\n");
    write("src_base_b.txt", "base = src_base_a.txt\ntwo = 3\n");
    write("src_base_loop.txt", "base = src_base_loop.txt\n");
    write("src_base_up.txt", "base = ../src_base_a.txt\n");
    write("src_base_missing.txt", "base = src_base_none.txt\n");
    // A base line names one file: two names on it are refused, though both files exist.
    write("src_base_two.txt", "base = src_base_a.txt src_base_b.txt\n");
    // A chain as deep as allowed (four bases below the file read) and one step deeper.
    write("src_base_d1.txt", "base = src_base_a.txt\n");
    write("src_base_d2.txt", "base = src_base_d1.txt\n");
    write("src_base_d3.txt", "base = src_base_d2.txt\n");
    write("src_base_d4.txt", "base = src_base_d3.txt\n");
    // Reading d5 passes through d4, d3, d2, d1 and a, five bases, one more than allowed; d4 has
    // just four.
    write("src_base_d5.txt", "base = src_base_d4.txt\n");
    std::vector<sim::SourceLine> lines;
    std::string error;
    ASSERT_TRUE(sim::ReadSourceFile(dir + "/src_base_b.txt", &lines, &error)) << error;
    // Two lines from the base and one of the file's own; the base line itself is not handed on.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].key, "one");
    // The key comes without its trailing space, but the text keeps all that follows the equals
    // sign, the leading space included.
    EXPECT_EQ(lines[1].text, " 2");
    EXPECT_EQ(lines[2].text, " 3");
    const struct
    {
        const char *name;
        bool ok;
    } cases[] = {{"src_base_loop.txt", false}, {"src_base_up.txt", false}, {"src_base_missing.txt", false},
                 {"src_base_two.txt", false},  {"src_base_d3.txt", true},  {"src_base_d4.txt", true},
                 {"src_base_d5.txt", false}};
    for (const auto &c : cases)
    {
        // Emptied so that a case does not start with the lines of the one before.
        lines.clear();
        EXPECT_EQ(sim::ReadSourceFile(dir + "/" + c.name, &lines, &error), c.ok) << c.name << ": " << error;
    }
}

// A number is finite: "nan" and "inf" are refused as a value, in a list of a count and in a list of any length.
TEST(SourceFile, NumbersAreFinite)
{
    const struct
    {
        const char *value;
        // -1e300 still fits a double, while 1e400 is a well-formed number beyond its range and is
        // refused like an infinity.
        bool ok;
    } cases[] = {{"1.5", true}, {"-1e300", true}, {"nan", false}, {"inf", false}, {"-inf", false}, {"1e400", false}};
    for (const auto &c : cases)
    {
        // Built by hand, without a file, so only the number parsers are tested.
        sim::SourceLine line;
        line.named["x"] = c.value;
        // The value under test comes second, after a good 1, so a parser that checked just the
        // first entry would let "1,nan" through.
        line.named["list"] = std::string("1,") + c.value;
        // Two places to match the count of 2 passed to SourceList; SourceNumbers takes a list of
        // any length and fills a vector instead.
        double one = 0, two[2] = {};
        std::vector<double> any;
        std::string error;
        EXPECT_EQ(sim::SourceNumber(line, "x", &one, &error), c.ok) << c.value;
        EXPECT_EQ(sim::SourceList(line, "list", 2, two, &error), c.ok) << c.value;
        EXPECT_EQ(sim::SourceNumbers(line, "list", &any, &error), c.ok) << c.value;
    }
}
