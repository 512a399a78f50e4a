// Dump switches, recorded HDR sources, kernel-set files and the library log routing.
#include "pins/dumps.h"

#include "cipr/ka_cipr_dumpfile.h"
#include "cipr/ka_log.h"
#include "common/RegistrySettings.h"
#include "common/Tracing.h"

#include <platform/files.h>
#include <platform/registry.h>
#include <platform/trace.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr WCHAR kSettingsKey[] = L"SOFTWARE\\OrvexTest\\PinSettings";

class DumpsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        RegistrySettings::ResetTable();
        RegistrySettings::DestroyInstance();
        wcscpy(g_RegistrySettingsKeyPath, kSettingsKey);
        m_root = std::filesystem::temp_directory_path() /
                 (std::string("orvex_dumps_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                  std::to_string(::getpid()));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "c");
        OrvexSetSysRoot(m_root.c_str());
        // The camera data folder as the service makes it: only its own folders give files to read.
        ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\Debug\\x"));
    }
    void TearDown() override
    {
        RegistrySettings::ResetTable();
        RegistrySettings::DestroyInstance();
        g_RegistrySettingsKeyPath[0] = L'\0';
        OrvexRegReset();
        OrvexSetSysRoot(nullptr);
        std::filesystem::remove_all(m_root);
    }
    void LoadSettings(std::initializer_list<std::pair<const WCHAR *, DWORD>> values)
    {
        RegistrySettings::CreateMachineKey(kSettingsKey);
        for (auto [name, value] : values)
            RegistrySettings::WriteMachineDword(kSettingsKey, name, value);
        RegistrySettings::Instance()->LoadAll();
    }
    std::filesystem::path Debug() const
    {
        return m_root / "c" / "ProgramData" / "Orvex" / "Camera" / "Debug";
    }
    std::filesystem::path m_root;
};

TEST_F(DumpsTest, SwitchTable)
{
    LoadSettings({{L"DumpPreview", 1}, {L"DumpAll", 1}, {L"DumpULL", 0}});
    EXPECT_EQ(1, IsDumpEnabled(DUMP_PREVIEW));
    EXPECT_EQ(0, IsDumpEnabled(DUMP_VIDEO));
    EXPECT_EQ(0, IsDumpEnabled(DUMP_ULL));
    EXPECT_EQ(0, IsDumpEnabled(8)) << "kind 8 has no switch";
    EXPECT_EQ(1, IsDumpEnabled(DUMP_ALL));
    EXPECT_EQ(0, IsDumpEnabled(10));
}

TEST_F(DumpsTest, HdrSourceNeedsTheSwitchAndTheExactSize)
{
    std::vector<char> frame(96, 'h');
    std::ofstream(Debug() / "HdrSrc2.nv12", std::ios::binary).write(frame.data(), 96);
    std::ofstream(Debug() / "HdrSrc3.nv12", std::ios::binary).write(frame.data(), 95);
    std::vector<char> buffer(96, 0);
    EXPECT_EQ(0, LoadHdrSource(2, 96, buffer.data())) << "switch off";
    EXPECT_EQ(0, buffer[0]);
    LoadSettings({{L"DumpHDR", 1}});
    EXPECT_EQ(1, LoadHdrSource(2, 96, buffer.data()));
    EXPECT_EQ('h', buffer[95]);
    buffer.assign(96, 0);
    EXPECT_EQ(0, LoadHdrSource(3, 96, buffer.data())) << "short file";
    EXPECT_EQ(0, LoadHdrSource(2, 64, buffer.data())) << "longer file";
    EXPECT_EQ(0, LoadHdrSource(9, 96, buffer.data())) << "no file";
    EXPECT_EQ(0, LoadHdrSource(2, 96, nullptr));
    EXPECT_EQ(0, buffer[0]);
}

TEST_F(DumpsTest, KernelSetFiles)
{
    struct Case
    {
        const char *name;
        const char *text;
        bool ok;
        size_t entries;
    } cases[] = {
        {"comments and repeats", "# kernels\n\n12,3,4\n12,5,6\n 7, 8 ,9x\n", true, 2},
        {"two fields", "1,2,3\n4,5\n6,7,8\n", false, 1},
        {"not a number", "1,2,3\nabc,1,2\n", false, 1},
        {"out of range", "1,2,99999999999\n", false, 0},
    };
    for (const Case &c : cases)
    {
        const auto path = m_root / "c" / "ks.txt";
        std::ofstream(path) << c.text;
        std::map<UINT32, UINT32> first, second;
        EXPECT_EQ(c.ok, ReadKernelSetFile("C:\\ks.txt", first, second)) << c.name;
        EXPECT_EQ(c.entries, first.size()) << c.name;
        if (c.entries == 2)
        {
            EXPECT_EQ(3u, first[12]);
            EXPECT_EQ(4u, second[12]);
            EXPECT_EQ(9u, second[7]);
        }
    }
    std::map<UINT32, UINT32> first, second;
    EXPECT_TRUE(ReadKernelSetFile("C:\\missing.txt", first, second));
    EXPECT_TRUE(first.empty());
}

std::vector<std::pair<UCHAR, std::string>> g_lines;

TEST_F(DumpsTest, LibraryLogMaskRoutesLevels)
{
    RegistrySettings::CreateMachineKey(L"SOFTWARE\\Orvex\\Camera");
    RegistrySettings::WriteMachineDword(L"SOFTWARE\\Orvex\\Camera", L"CCALogLevel", 5);
    OrvexTraceReset();
    OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
    SoftwareTraceRegister();
    g_lines.clear();
    OrvexTraceSetSink(
        [](const ORVEX_TRACE_RECORD *record, void *) {
            if (std::string(record->text).find("lib-") != std::string::npos)
                g_lines.emplace_back(record->level, record->text);
        },
        nullptr);
    ASSERT_EQ(S_OK, InitLibraryLogging());
    EXPECT_EQ(5u, GetLibraryLogMask());
    ka_log_write(0, "lib-error %d", 1);
    ka_log_write(1, "lib-debug %d", 2);
    ka_log_write(2, "lib-info %s", std::string(400, 'i').c_str());
    ka_log_clear_env();
    SoftwareTraceUnregister();
    OrvexTraceReset();
    ASSERT_EQ(2u, g_lines.size());
    EXPECT_EQ(DMFT_TRACE_ERROR, g_lines[0].first);
    EXPECT_NE(std::string::npos, g_lines[0].second.find("lib-error 1"));
    EXPECT_EQ(DMFT_TRACE_INFO, g_lines[1].first);
    EXPECT_EQ(std::string::npos, g_lines[1].second.find(std::string(250, 'i'))) << "cut at 254 characters";
}

} // namespace
