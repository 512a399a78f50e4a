// orvexcam stream faces=N: with the simulated vision library installed (prepare rvk=1) the transform's face
// detection finds the scene's faces on the examined preview frames, hands each frame's faces to the 3A controller's
// face input (seen in the transform's software trace), reports each to the driver and puts them in the capture
// metadata; without it the command says so. The host runs from a copy of its own so that the library it
// installs is seen by this test alone.
#include "run_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
class StreamFacesTest : public CopiedHostTest
{
  protected:
    fs::path Installed() const
    {
        return Root() / "c" / "Windows" / "System32" / "drivers" / "rvk64.so";
    }
};

// The checks of a faces run of 90 frames whose dumped frame goes to folder.
// Under a light far from daylight the first frames, before the white balance settles, can be too far off the
// skin's tone for the detector: `everyFrame` false allows a few examined frames without faces.
void ExpectFacesFound(const std::string &out, const fs::path &folder, bool everyFrame = true)
{
    const size_t at = out.find("faces: frames ");
    ASSERT_NE(at, std::string::npos) << out;
    unsigned examined = 0, total = 0, found = 0, reports = 0, handed = 0, metadata = 0;
    double iou = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "faces: frames %u/%u found %u iou %lf reports %u 3a %u metadata %u",
                          &examined, &total, &found, &iou, &reports, &handed, &metadata),
              7)
        << out;
    EXPECT_EQ(total, 90u);
    // Every second frame is examined by default; each examined frame is reported once.
    EXPECT_GE(examined, 40u) << out;
    EXPECT_EQ(reports, examined) << out;
    // The faces of each frame they were found on reach the 3A controller's face input once.
    EXPECT_LE(found, examined) << out;
    EXPECT_GE(found + (everyFrame ? 0u : 5u), examined) << out;
    EXPECT_EQ(handed, found) << out;
    EXPECT_GE(iou, 0.5) << out;
    // The metadata carries the faces from the first examined frame on.
    EXPECT_GE(metadata, found) << out;
    EXPECT_TRUE(fs::exists(folder / "faces.png")) << out;
    // The faces are drawn into the dumped frame: two boxes of two-pixel lines.
    const size_t overlay = out.find("overlay: ");
    ASSERT_NE(overlay, std::string::npos) << out;
    unsigned pixels = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + overlay, "overlay: %u pixels", &pixels), 1) << out;
    EXPECT_GT(pixels, 1000u) << out;
    EXPECT_NE(out.find("stream: ok"), std::string::npos) << out;
}

TEST_F(StreamFacesTest, TheVisionLibraryFindsTheScenesFaces)
{
    int status = -1;
    std::string out = Host("prepare rvk=1", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(fs::exists(Installed())) << out;
    const fs::path folder = m_temp.Path() / "out";
    out = Host("stream faces=2 frames=90 --out '" + folder.string() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    ExpectFacesFound(out, folder);
    EXPECT_EQ(out.find("gpu: "), std::string::npos) << out;
}

// The faces scene takes the light of `illuminant=`: under tungsten light the white balance settles on it (a red gain
// well below daylight's) and the faces are found as under daylight.
TEST_F(StreamFacesTest, TheFacesSceneTakesTheChosenLight)
{
    int status = -1;
    std::string out = Host("prepare rvk=1", &status);
    ASSERT_EQ(status, 0) << out;
    const fs::path folder = m_temp.Path() / "out";
    double red[2] = {};
    const char *lights[2] = {"D65", "A"};
    for (int i = 0; i < 2; ++i)
    {
        out = Host(std::string("stream faces=2 frames=90 illuminant=") + lights[i] + " --out '" + folder.string() + "'",
                   &status);
        ASSERT_EQ(status, 0) << out;
        ExpectFacesFound(out, folder, i == 0);
        const size_t at = out.find("red gain ");
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "red gain %lf", &red[i]), 1) << out;
    }
    EXPECT_LT(red[1], red[0] * 0.8) << out;
    // The faces scene is its own: another scene or brightness with it is refused.
    Host("stream faces=2 scene=chart brightness=2", &status);
    EXPECT_NE(status, 0);
}

// With the pipeline's graphics device manager the preview frames are textures: the face detector reads them
// through the transform's buffer cache and finds the faces as on frames in memory, and the boxes drawn reach the
// texture. On the device the face step's read of a frame is one copy, and a drawing adds the copy it reads and the
// copy back; the frame road itself copies each frame once: the camera's rotation turns it into a pooled texture and
// the turned frame goes back into the frame's own.
TEST_F(StreamFacesTest, FacesAreFoundOnTextureFrames)
{
    int status = -1;
    std::string out = Host("prepare rvk=1", &status);
    ASSERT_EQ(status, 0) << out;
    const fs::path folder = m_temp.Path() / "out";
    out = Host("stream faces=2 frames=90 gpu=1 --out '" + folder.string() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    ExpectFacesFound(out, folder);
    const size_t at = out.find("gpu: frames in textures ");
    ASSERT_NE(at, std::string::npos) << out;
    unsigned textures = 0, delivered = 0, examined0 = 0, frames0 = 0, examined = 0, frames = 0;
    unsigned long long copies0 = 0, copies = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at,
                          "gpu: frames in textures %u/%u, device copies %llu for %u examined of %u frames (default "
                          "control), %llu for %u examined of %u frames (drawn)",
                          &textures, &delivered, &copies0, &examined0, &frames0, &copies, &examined, &frames),
              8)
        << out;
    EXPECT_EQ(textures, delivered) << out;
    EXPECT_EQ(frames0 + frames, delivered) << out;
    EXPECT_GT(examined0, 0u) << out;
    EXPECT_EQ(copies0, examined0 + frames0) << out;
    EXPECT_LE(copies, examined + 3ull * frames) << out;
    EXPECT_GE(copies, examined + frames + 2ull) << out;
}

TEST_F(StreamFacesTest, WithoutTheLibraryFacesAreNotAvailable)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_FALSE(fs::exists(Installed()));
    out = Host("stream faces=2 frames=10 --out '" + (m_temp.Path() / "out").string() + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("faces: not available"), std::string::npos) << out;
    EXPECT_EQ(out.find("faces: frames"), std::string::npos) << out;
    // A later prepare without rvk=1 takes an installed library away again.
    Host("prepare rvk=1", &status);
    ASSERT_TRUE(fs::exists(Installed()));
    Host("prepare", &status);
    EXPECT_FALSE(fs::exists(Installed()));
    // The face count is checked.
    Host("stream faces=0", &status);
    EXPECT_NE(status, 0);
    Host("stream faces=5", &status);
    EXPECT_NE(status, 0);
    Host("stream faces=2 gpu=2", &status);
    EXPECT_NE(status, 0);
}
} // namespace
