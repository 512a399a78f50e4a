#include "ctrl3a_test_controller.h"

#include <platform/files.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct FrameCase
{
    UINT64 frame;
    UINT32 interval, first, count;
    bool dumped;
};

TEST(DumpFrameTest, IntervalFirstAndCount)
{
    static const FrameCase kCases[] = {
        {0, 0, 0, 0, true},          {7, 0, 0, 0, true},
        {5, 4, 4, 0, true},          {10, 4, 4, 0, true},
        {15, 4, 4, 0, true},         {0, 4, 4, 0, false}, // below the first frame
        {6, 4, 4, 0, false},         {0, 0, 0, 3, true},
        {2, 0, 0, 3, true},          {3, 0, 0, 3, false},
        {12, 0, 10, 3, true},        {13, 0, 10, 3, false},
        {9, 0, 10, 3, false},
        // An interval of 0xFFFFFFFF: a period of 2^32 frames, never a division by zero.
        {0, 0xFFFFFFFF, 0, 0, true}, {1, 0xFFFFFFFF, 0, 0, false},
        {0xFFFFFFFFull, 0xFFFFFFFF, 0, 0, false}, {0x100000000ull, 0xFFFFFFFF, 0, 0, true},
        {0x100000000ull, 0xFFFFFFFF, 0, 0xFFFFFFFF, false}, {0x200000000ull, 0xFFFFFFFF, 1, 0, true},
        {0xFFFFFFFFull, 0xFFFFFFFE, 0xFFFFFFFF, 1, true},
    };
    for (const FrameCase &c : kCases)
        EXPECT_EQ(CAdvCI3ABase::IsDumpFrame(c.frame, c.interval, c.first, c.count), c.dumped)
            << "frame " << c.frame << " interval " << c.interval << " first " << c.first << " count " << c.count;
}

// A controller whose statistics ring and dump settings the test fills; the system root is a temporary folder.
class DumpTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("orvex_ctrl3a_dumps_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "c");
        OrvexSetSysRoot(root.c_str());
        dump = root / "c" / "ProgramData" / "Orvex" / "Camera" / "dump";
    }
    void TearDown() override
    {
        OrvexSetSysRoot(nullptr);
        fs::remove_all(root);
    }
    static void Append(std::vector<BYTE> *buffer, UINT32 tag, UINT32 size)
    {
        const size_t at = buffer->size();
        buffer->resize(at + size, static_cast<BYTE>(tag));
        memcpy(buffer->data() + at, &tag, 4);
        memcpy(buffer->data() + at + 4, &size, 4);
    }
    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        if (fs::exists(dump))
            for (const auto &entry : fs::directory_iterator(dump))
                names.insert(entry.path().filename().string() + ":" + std::to_string(fs::file_size(entry.path())));
        return names;
    }
    fs::path root, dump;
};

TEST_F(DumpTest, StatisticsOfTheSelectedFramesOnly)
{
    CountingController controller;
    ASSERT_EQ(controller.ResetStatisticsInput(), S_OK);
    // Statistics dumps on, every third frame from frame 3, two frames.
    controller.SetDumpSettings(4, 2, 3, 4);
    std::vector<BYTE> frame;
    Append(&frame, STATS_TAG_AF, 64);
    Append(&frame, STATS_TAG_AWB, 128);
    Append(&frame, STATS_TAG_AE, 32);
    for (UINT32 n = 1; n <= 10; ++n)
    {
        ASSERT_TRUE(controller.ReceiveKernelStatistics(frame.data(), static_cast<UINT32>(frame.size()), n, n, 0, 0));
        ASSERT_EQ(controller.TakeKernelStatistics(), 0u);
    }
    // Frames 3 and 6 (9 lies beyond the count); no PDAF record, no PDAF file.
    const std::set<std::string> expected = {
        "RawPin_3A_Statistics_AF_SIMS4K_size(64)_ISYSISA(0)_ID3.bin:64",
        "RawPin_3A_Statistics_AE_SIMS4K_size(32)_ISYSISA(0)_ID3.bin:32",
        "RawPin_3A_Statistics_AWB_SIMS4K_size(128)_ISYSISA(0)_ID3.bin:128",
        "RawPin_3A_Statistics_AF_SIMS4K_size(64)_ISYSISA(0)_ID6.bin:64",
        "RawPin_3A_Statistics_AE_SIMS4K_size(32)_ISYSISA(0)_ID6.bin:32",
        "RawPin_3A_Statistics_AWB_SIMS4K_size(128)_ISYSISA(0)_ID6.bin:128",
    };
    EXPECT_EQ(Files(), expected);
    std::ifstream in(dump / "RawPin_3A_Statistics_AE_SIMS4K_size(32)_ISYSISA(0)_ID6.bin", std::ios::binary);
    std::vector<char> bytes(32);
    in.read(bytes.data(), 32);
    EXPECT_EQ(static_cast<BYTE>(bytes[31]), STATS_TAG_AE) << "the buffer's raw bytes";
}

// The debug dumps name their files with the whole sensor-name field (up to 16 characters); the capture dumps
// keep a 15-character buffer, so a name of 15 characters or more is "Unknown" there. A name that is empty or
// holds anything but letters, digits, '_' and '-' is "Unknown" everywhere.
TEST_F(DumpTest, SensorNameFromTheDriverNeverLeadsOutOfTheFolder)
{
    struct NameCase
    {
        const char *sensor;
        const char *dumps;   // the name in the debug dumps' files
        const char *capture; // the name in the capture dumps' files
    };
    static const NameCase kCases[] = {
        {"IMX14CHARSNAME", "IMX14CHARSNAME", "IMX14CHARSNAME"},
        {"IMX15CHARSNAMES", "IMX15CHARSNAMES", "Unknown"},
        {"IMX16CHARSNAMESX", "IMX16CHARSNAMESX", "Unknown"}, // the whole field, no terminator
        {"..\\..\\evil", "Unknown", "Unknown"},
        {"a/b", "Unknown", "Unknown"},
        {"", "Unknown", "Unknown"},
    };
    const std::vector<BYTE> params(8, 1);
    for (const NameCase &c : kCases)
    {
        CAdvCISensorInfo info = SimSensorRecord();
        memset(info.sensorName, 0, sizeof(info.sensorName));
        memcpy(info.sensorName, c.sensor, strlen(c.sensor));
        CountingController controller(info);
        char name[17] = {};
        controller.GetDumpSensorName(name, sizeof(name));
        EXPECT_STREQ(name, c.dumps) << c.sensor;
        char capture[15] = {};
        controller.GetDumpSensorName(capture, sizeof(capture));
        EXPECT_STREQ(capture, c.capture) << c.sensor;
        fs::remove_all(dump);
        controller.SetDumpSettings(1, 0, 0, 0);
        EXPECT_TRUE(controller.DumpISPConfigParams("PSYS_ALL", 3, 0, params.data(), 8));
        EXPECT_EQ(Files(), std::set<std::string>{"RawPin_PAL_PSYS_ALL_VideoPipe_" + std::string(c.dumps) + "_ID3.bin:8"})
            << c.sensor;
    }
}

TEST_F(DumpTest, IspParametersByGroupModeAndFlag)
{
    CountingController controller;
    const std::vector<BYTE> params(300, 0x5A);
    struct IspCase
    {
        UINT32 flags;
        const char *name;
        UINT32 frame, mode;
        bool result;
        const char *file; // null: nothing written
    };
    static const IspCase kCases[] = {
        {1, "PSYS_ISL", 4, 0, true, "RawPin_PAL_PSYS_ISL_VideoPipe_SIMS4K_ID4.bin"},
        {1, "POSTGDC", 5, 2, true, "RawPin_PAL_POSTGDC_StillPipe_SIMS4K_ID5.bin"},
        {1, "PSYS_ISL", 6, 10, false, nullptr},  // mode 10
        {0, "PSYS_ISL", 7, 0, true, nullptr},    // ISP dumps off
        {1, "..\\x", 8, 0, true, nullptr},       // no program group of that name
        {1, nullptr, 9, 0, false, nullptr},
    };
    for (const IspCase &c : kCases)
    {
        fs::remove_all(dump);
        controller.SetDumpSettings(c.flags, 0, 0, 0);
        EXPECT_EQ(controller.DumpISPConfigParams(c.name, c.frame, c.mode, params.data(), 300), c.result);
        const std::set<std::string> expected =
            c.file != nullptr ? std::set<std::string>{std::string(c.file) + ":300"} : std::set<std::string>{};
        EXPECT_EQ(Files(), expected) << c.frame;
    }
    // A frame the settings do not select.
    controller.SetDumpSettings(1, 4, 0, 0);
    EXPECT_FALSE(controller.DumpISPConfigParams("PSYS_ALL", 3, 0, params.data(), 300));

    fs::remove_all(dump);
    EXPECT_TRUE(controller.DumpTNR7Params("x", 12, 0, 1920, 1080, params.data(), 300));
    EXPECT_EQ(Files(), std::set<std::string>{"Tnr7_PalParam_1920x1080_ID12.bin:300"});
}

TEST_F(DumpTest, FailedWritesLeaveNoFile)
{
    CountingController controller;
    // The dump folder cannot be made: a file holds the camera folder's name.
    fs::create_directories(dump.parent_path().parent_path());
    { std::ofstream(dump.parent_path()) << "x"; }
    const std::vector<BYTE> params(16, 1);
    EXPECT_FALSE(controller.DumpTNR7Params("x", 1, 0, 8, 8, params.data(), 16));
    fs::remove(dump.parent_path());
    // A write that fails part-way (the target is a folder): nothing is left under the name.
    fs::create_directories(dump / "Tnr7_PalParam_8x8_ID2.bin");
    CAdvCI3ABase::WriteDumpFile(params.data(), 16, (dump / "Tnr7_PalParam_8x8_ID2.bin").c_str());
    EXPECT_TRUE(fs::is_directory(dump / "Tnr7_PalParam_8x8_ID2.bin"));
    // Null data and a zero size write nothing.
    CAdvCI3ABase::WriteDumpFile(nullptr, 16, (dump / "a.bin").c_str());
    CAdvCI3ABase::WriteDumpFile(params.data(), 0, (dump / "b.bin").c_str());
    EXPECT_FALSE(fs::exists(dump / "a.bin"));
    EXPECT_FALSE(fs::exists(dump / "b.bin"));
}
} // namespace
