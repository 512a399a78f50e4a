// orvexcam photo hdr=1: three bracketed stills merged into one JPEG when the computational-photography stand-in
// lies beside the host, delivered unmerged when it does not. The host runs from a copy of its own so that the
// library it installs is seen by this test alone.
#include "run_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
class PhotoHdrTest : public CopiedHostTest
{
};

TEST_F(PhotoHdrTest, TheStandInMergesThreeBracketedStillsIntoOneJpeg)
{
    int status = -1;
    std::string out = Host("prepare cp=1", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(fs::exists(m_host.parent_path() / "libka_cp64.so")) << out;
    const std::string photo = (m_temp.Path() / "hdr.jpg").string();
    out = Host("photo hdr=1 width=640 height=480 out='" + photo + "'", &status);
    ASSERT_EQ(status, 0) << out;
    const size_t at = out.find("hdr: merged 3 frames mean ");
    ASSERT_NE(at, std::string::npos) << out;
    double mean = 0, dark = 0, bright = 0;
    ASSERT_EQ(
        std::sscanf(out.c_str() + at, "hdr: merged 3 frames mean %lf (dark %lf, bright %lf)", &mean, &dark, &bright), 3)
        << out;
    EXPECT_LT(dark, mean) << out;
    EXPECT_LT(mean, bright) << out;
    const std::string pnm = RunCommand("djpeg -pnm '" + photo + "' | head -c 15", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pnm.rfind("P6\n640 480\n255", 0), 0u) << pnm;
}

TEST_F(PhotoHdrTest, WithoutTheLibraryTheStillGoesOutUnmerged)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_FALSE(fs::exists(m_host.parent_path() / "libka_cp64.so"));
    const std::string photo = (m_temp.Path() / "plain.jpg").string();
    out = Host("photo hdr=1 width=640 height=480 out='" + photo + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("hdr: not available, delivered unmerged"), std::string::npos) << out;
    EXPECT_EQ(out.find("hdr: merged"), std::string::npos) << out;
    RunCommand("djpeg -pnm '" + photo + "' > /dev/null", &status);
    EXPECT_EQ(status, 0);
    // A later prepare without cp=1 takes an installed library away again.
    Host("prepare cp=1", &status);
    ASSERT_TRUE(fs::exists(m_host.parent_path() / "libka_cp64.so"));
    Host("prepare", &status);
    EXPECT_FALSE(fs::exists(m_host.parent_path() / "libka_cp64.so"));
}
} // namespace
