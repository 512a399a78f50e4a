#include "run_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

// The host prepares its own system root, opens the media runtime there and encodes a frame that djpeg reads.
TEST(MediaHost, PreparedRuntimeEncodesAFrameThatDjpegDecodes)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("orvex_e2e_media_" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::string env = "ORVEX_SYSROOT='" + root.string() + "' ";
    const std::string host = env + "'" ORVEX_E2E_HOST "' ";
    int status = 0;
    std::string out = RunCommand(host + "prepare 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("libnuqhw64.so"), std::string::npos) << out;
    const std::string jpeg = (root / "frame.jpg").string();
    out = RunCommand(host + "media encode='" + jpeg + "' width=4096 height=3072 quality=85 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("adapter 0: vendor 0x7e3d device 0x0001"), std::string::npos) << out;
    EXPECT_NE(out.find("runtime: storage 1 (machine registry)"), std::string::npos) << out;
    EXPECT_NE(out.find("merit 1 version 1.35"), std::string::npos) << out;
    EXPECT_NE(out.find("media: runtime 1.35 opened on 1 adapter(s), one frame encoded"), std::string::npos) << out;
    out = RunCommand("djpeg -pnm '" + jpeg + "' | head -c 20", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.rfind("P6\n4096 3072\n", 0), 0u) << out;
    // Without the runtime the command says so and fails.
    std::filesystem::remove_all(root / "c" / "Windows" / "System32" / "DriverStore");
    out = RunCommand(host + "media 2>&1", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("media: no runtime"), std::string::npos) << out;
    EXPECT_NE(out.find("refused: machine registry"), std::string::npos) << out;
    std::filesystem::remove_all(root);
}

} // namespace
