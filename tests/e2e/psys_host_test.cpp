// The host's psys command as shipped: the simulated device's report and frames through the PSYS stage.
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <platform/files.h>
#include <platform/security.h>

#include "run_command.h"

namespace
{
std::string Host(const std::string &arguments, int *status)
{
    return RunCommand("'" + std::string(ORVEX_E2E_HOST) + "' " + arguments + " 2>/dev/null", status);
}

TEST(PsysHost, ReportsTheDeviceAndItsPublishedStages)
{
    int status = 0;
    std::string out = Host("psys", &status);
    EXPECT_EQ(status, 0) << out;
    // The fixed-function groups 182 and 183 are served after the roads' groups and 188, each under its stage.
    for (const char *line :
         {"model zeb6\n", "manifest 0 pg 187 size ", "manifest 1 pg 189 ", "manifest 2 pg 198 ", "manifest 3 pg 196 ",
          "manifest 4 pg 188 ", "manifest 5 pg 182 size ", "manifest 6 pg 183 size ", "published 0x00bb4730\n",
          "published 0x00bc4730\n", "published 0x00b64730\n", "published 0x00b74730\n", "published 0x494c4353\n",
          "psys: model zeb6, 7 manifests"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(PsysHost, RunsFramesOneLineEach)
{
    int status = 0;
    std::string out = Host("psys frames=4", &status);
    EXPECT_EQ(status, 0) << out;
    for (int frame = 0; frame < 4; ++frame)
        EXPECT_NE(out.find("frame " + std::to_string(frame) + " stage 0x00bb4730 ok"), std::string::npos) << out;
    // Each frame's statistics come back through the pipe controller's decode cache.
    EXPECT_NE(out.find(" cache=10088\n"), std::string::npos) << out;
    EXPECT_NE(out.find("psys: 4 frames on stage 0x00bb4730, 0 failed"), std::string::npos) << out;
    Host("psys frames=zero", &status);
    EXPECT_NE(status, 0);
}
TEST(PsysHost, TheDebugSwitchLeavesOneProcessGroupDumpPerFrame)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("orvex-psys-dump-" + std::to_string(::getpid()));
    // The process-group dumps go to the dump folder below the camera data folder.
    const fs::path folder = root / "c" / "ProgramData" / "Orvex" / "Camera" / "dump";
    // The folders as the service makes them: its own owner and rights (a folder a user made takes no dump).
    fs::create_directories(root / "c" / "ProgramData");
    OrvexSetSysRoot(root.c_str());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;LS)(A;OICI;FA;;;BA)", SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    for (const WCHAR *made :
         {L"C:\\ProgramData\\Orvex", L"C:\\ProgramData\\Orvex\\Camera", L"C:\\ProgramData\\Orvex\\Camera\\dump"})
        EXPECT_TRUE(CreateDirectoryW(made, &attributes)) << made;
    LocalFree(descriptor);
    OrvexSetSysRoot(nullptr);
    int status = 0;
    std::string out = RunCommand("ORVEX_SYSROOT='" + root.string() + "' camera_qmz_debug=64 '" +
                                     std::string(ORVEX_E2E_HOST) + "' psys frames=3 2>/dev/null",
                                 &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> dumps;
    for (const auto &entry : fs::directory_iterator(folder))
        dumps.push_back(entry.path().filename().string());
    EXPECT_EQ(dumps.size(), 3u);
    for (const std::string &name : dumps)
    {
        EXPECT_EQ(name.rfind("pg_dump_", 0), 0u) << name;
        EXPECT_NE(name.find("_fg[0]_f["), std::string::npos) << name;
        EXPECT_EQ(name.substr(name.size() - 8), "_187.pgd") << name;
    }
    fs::remove_all(root);
}
} // namespace
