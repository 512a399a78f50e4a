// What a user of the host sees of the camera: every stream run given a folder leaves the last preview frame it
// delivered there as preview.png, whatever scene and option it ran, beside the pictures of its own.
#include "run_command.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
class StreamPictureTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        int status = -1;
        const std::string out = Host("prepare", &status);
        ASSERT_EQ(0, status) << out;
    }
    std::string Host(const std::string &arguments, int *status)
    {
        return RunCommand("ORVEX_SYSROOT='" + (m_temp.Path() / "root").string() + "' '" + ORVEX_E2E_HOST + "' " +
                              arguments + " 2>/dev/null",
                          status);
    }
    TempDir m_temp;
};

int ExitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The width and height a PNG file's header gives; false for a file that is not a PNG.
bool PngSize(const fs::path &path, uint32_t *width, uint32_t *height)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char *>(head), sizeof(head));
    if (!in || head[1] != 'P' || head[2] != 'N' || head[3] != 'G' || std::string(head + 12, head + 16) != "IHDR")
        return false;
    const auto be = [&](int at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
    };
    *width = be(16);
    *height = be(20);
    return true;
}
} // namespace

// The scene runs, the 3A run, the controls run, the GPU run and the flash photo each write the preview they showed
// last; before, only the plain run did. A photo run writes its JPEG there too.
TEST_F(StreamPictureTest, EveryRunGivenAFolderWritesItsLastPreview)
{
    struct Case
    {
        const char *arguments;
        const char *also; // another picture the run writes, or null
    };
    const Case cases[] = {
        {"--frames 12 scene=chart illuminant=A", nullptr},
        {"--frames 12 --3a scene=texture", nullptr},
        {"--frames 30 --control zoom=1", nullptr},
        {"--frames 8 zoom=1", "preview_gpu.png"},
        {"--photo=flash", "photo-flash.jpg"},
    };
    int index = 0;
    for (const Case &c : cases)
    {
        const fs::path folder = m_temp.Path() / ("run" + std::to_string(index++));
        int status = -1;
        const std::string out =
            Host(std::string("stream ") + c.arguments + " --out '" + folder.string() + "'", &status);
        EXPECT_EQ(0, ExitCode(status)) << c.arguments << "\n" << out;
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(PngSize(folder / "preview.png", &width, &height)) << c.arguments << "\n" << out;
        EXPECT_EQ(1280u, width) << c.arguments;
        EXPECT_EQ(720u, height) << c.arguments;
        std::error_code ec;
        if (c.also != nullptr)
            EXPECT_GT(fs::file_size(folder / c.also, ec), 1000u) << c.arguments << ": " << c.also;
    }
}
