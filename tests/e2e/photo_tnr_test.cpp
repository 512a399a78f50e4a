// orvexcam photo tnr=1: a burst of stills through the GPU TNR session on the stand-in Direct3D device when the
// simulated imaging-core and TNR7 libraries lie beside the host (prepare tnr=1): the still's noise on a flat grey
// patch falls by the filter's depth and the moving bar leaves no trail; without them the still goes out
// undenoised. The host runs from a copy of its own so that the libraries it installs are seen by this test alone.
#include "run_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
class PhotoTnrTest : public CopiedHostTest
{
  protected:
    std::string Photo() const
    {
        return (m_temp.Path() / "tnr.jpg").string();
    }
};

TEST_F(PhotoTnrTest, TheSessionDenoisesTheStillWithoutATrail)
{
    int status = -1;
    std::string out = Host("prepare tnr=1", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(fs::exists(m_host.parent_path() / "orvexic.so")) << out;
    ASSERT_TRUE(fs::exists(m_host.parent_path() / "tnr7_qvd.so")) << out;
    out = Host("photo tnr=1 width=640 height=480 out='" + Photo() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("GPU TNR7 instance made; 8 stills through it, the library filtered 8 of 8"), std::string::npos)
        << out;
    const size_t noise = out.find("tnr: flat grey patch noise ");
    ASSERT_NE(noise, std::string::npos) << out;
    double before = 0, after = 0, factor = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + noise, "tnr: flat grey patch noise %lf undenoised, %lf denoised (factor %lf)",
                          &before, &after, &factor),
              3)
        << out;
    EXPECT_GT(before, 1.0) << out;
    // Eight stills averaged where nothing moved: about the square root of an eighth (0.35) of the noise is left.
    EXPECT_LT(factor, 0.5) << out;
    EXPECT_GT(factor, 0.25) << out;
    const size_t trail = out.find("tnr: moving bar trail ");
    ASSERT_NE(trail, std::string::npos) << out;
    double left = 1;
    int columns = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + trail, "tnr: moving bar trail %lf of its contrast over the %d columns", &left,
                          &columns),
              2)
        << out;
    EXPECT_LT(left, 0.05) << out;
    EXPECT_GE(columns, 8) << out;
    const std::string pnm = RunCommand("djpeg -pnm '" + Photo() + "' | head -c 15", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pnm.rfind("P6\n640 480\n255", 0), 0u) << pnm;
}

TEST_F(PhotoTnrTest, WithoutTheLibrariesTheStillGoesOutUndenoised)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_FALSE(fs::exists(m_host.parent_path() / "orvexic.so"));
    out = Host("photo tnr=1 width=640 height=480 out='" + Photo() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("tnr: not available, the still goes out undenoised"), std::string::npos) << out;
    EXPECT_EQ(out.find("tnr: flat grey patch"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(Photo()));
    // A later prepare without tnr=1 takes installed libraries away again; the two ways of making the still go one
    // at a time.
    Host("prepare tnr=1", &status);
    ASSERT_TRUE(fs::exists(m_host.parent_path() / "tnr7_qvd.so"));
    Host("prepare", &status);
    EXPECT_FALSE(fs::exists(m_host.parent_path() / "tnr7_qvd.so"));
    Host("photo tnr=1 hdr=1 width=640 height=480 out='" + Photo() + "'", &status);
    EXPECT_NE(status, 0);
    Host("prepare tnr=2", &status);
    EXPECT_NE(status, 0);
}
} // namespace
