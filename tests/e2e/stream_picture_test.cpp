// What a user of the host sees of the camera: every stream run given a folder leaves the last preview frame it
// delivered there as preview.png, whatever scene and option it ran, beside the pictures of its own.
#include "run_command.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
        {
            EXPECT_GT(fs::file_size(folder / c.also, ec), 1000u) << c.arguments << ": " << c.also;
        }
    }
}

// The delivered preview shows the scene upright: the module is mounted turned by half a turn (its device settings'
// rotation angle) and sees the scene so, the transform turns its frames back. In the last frame of the plain run the
// chart's white patch is at the left end of its grey row and the black one at the right, in the upper half, and the
// grey strip below the chart runs from dark at the left to light at the right; upside down, each of these places
// shows the plain background.
TEST_F(StreamPictureTest, ThePreviewIsUpright)
{
    const fs::path folder = m_temp.Path() / "upright";
    int status = -1;
    const std::string out = Host("stream --frames 12 --out '" + folder.string() + "'", &status);
    ASSERT_EQ(0, ExitCode(status)) << out;
    std::ifstream in(folder / "preview_last.nv12", std::ios::binary);
    std::vector<unsigned char> frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr uint32_t kW = 1280, kH = 720;
    ASSERT_GE(frame.size(), size_t(kW) * kH * 3 / 2);
    // The mean luma over a small square around a point given in fractions of the frame.
    const auto luma = [&](double u, double t) {
        double sum = 0;
        int n = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx, ++n)
                sum += frame[size_t(t * kH + dy) * kW + size_t(u * kW + dx)];
        return sum / n;
    };
    // The grey row is the chart's fourth (rows of 0.1 from 0.05), its six patches 0.8 / 6 wide from 0.1.
    const double white = luma(0.1 + 0.5 * 0.8 / 6, 0.40), black = luma(0.1 + 5.5 * 0.8 / 6, 0.40);
    EXPECT_GT(white, black + 120) << "white " << white << ", black " << black;
    // The strip lies from 0.48 to 0.55 of the height.
    const double dark = luma(0.05, 0.515), light = luma(0.85, 0.515);
    EXPECT_GT(light, dark + 80) << "strip from " << dark << " to " << light;
}
