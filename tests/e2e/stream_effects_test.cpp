// orvexcam stream faces=N --control effects=...: with the simulated effects library installed beside the transform
// (prepare fx=1) the transform's effects controls switch the library's effects on and off on a running preview, and
// what it did to the delivered frames is judged against the scene: the foreground mask covers the faces and bodies,
// the background loses its detail, the eyes move up, the skin's noise drops, the framing crop holds every face.
// Without the library every frame passes as the camera made it. The host runs from a copy of its own so that the
// library it installs is seen by this test alone.
#include "run_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
class StreamEffectsTest : public CopiedHostTest
{
  protected:
    fs::path Installed() const
    {
        return Root() / "c" / "Windows" / "System32" / "drivers" / "yoqa.so";
    }
    fs::path Out() const
    {
        return m_temp.Path() / "out";
    }
    std::string Effects(const std::string &list, int *status)
    {
        return Host("stream faces=2 frames=60 --control effects=" + list + " --out '" + Out().string() + "'", status);
    }
};

// The library runs only while the controls are on: on a third of the 60 frames.
void ExpectOnlyWhileOn(const std::string &out)
{
    const size_t at = out.find("effects: frames processed by the library ");
    ASSERT_NE(at, std::string::npos) << out;
    unsigned before = 0, on = 0, after = 0, with = 0, plainBefore = 0, plainAfter = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at,
                          "effects: frames processed by the library %u before the controls, %u while on, %u after "
                          "them; delivered with effects %u, plain %u before and %u after",
                          &before, &on, &after, &with, &plainBefore, &plainAfter),
              6)
        << out;
    EXPECT_EQ(before, 0u) << out;
    EXPECT_EQ(after, 0u) << out;
    EXPECT_GE(on, 15u) << out;
    EXPECT_EQ(with + plainBefore + plainAfter, 60u) << out;
    EXPECT_NE(out.find("stream 0: frames delivered 60 of 60"), std::string::npos) << out;
}

TEST_F(StreamEffectsTest, BlurAndBeautyOnTheFacesScene)
{
    int status = -1;
    std::string out = Host("prepare fx=1", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(fs::exists(Installed())) << out;
    out = Effects("blur,beauty", &status);
    ASSERT_EQ(status, 0) << out;
    ExpectOnlyWhileOn(out);
    const size_t blur = out.find("effects: blur: ");
    ASSERT_NE(blur, std::string::npos) << out;
    double covered = 0, spill = 0, detailBefore = 0, detailWith = 0;
    unsigned masks = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + blur,
                          "effects: blur: mask coverage of the faces and bodies %lf, mask outside them %lf (%u "
                          "frames); background detail %lf before, %lf with the blur",
                          &covered, &spill, &masks, &detailBefore, &detailWith),
              5)
        << out;
    EXPECT_GE(covered, 0.9) << out;
    EXPECT_LE(spill, 0.1) << out;
    EXPECT_GE(masks, 15u) << out;
    EXPECT_LT(detailWith, 0.6 * detailBefore) << out;
    const size_t beauty = out.find("effects: beauty: ");
    ASSERT_NE(beauty, std::string::npos) << out;
    double noiseBefore = 0, noiseWith = 0;
    unsigned strength = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + beauty, "effects: beauty: skin noise %lf before, %lf with strength %u",
                          &noiseBefore, &noiseWith, &strength),
              3)
        << out;
    EXPECT_EQ(strength, 100u) << out;
    EXPECT_GT(noiseBefore, 0.0) << out;
    EXPECT_LT(noiseWith, 0.7 * noiseBefore) << out;
    EXPECT_TRUE(fs::exists(Out() / "effects.png")) << out;
    EXPECT_TRUE(fs::exists(Out() / "mask.png")) << out;
    EXPECT_NE(out.find("stream: ok"), std::string::npos) << out;
}

TEST_F(StreamEffectsTest, GazeAndFramingOnTheFacesScene)
{
    int status = -1;
    ASSERT_EQ((Host("prepare fx=1", &status), status), 0);
    const std::string out = Effects("gaze,framing", &status);
    ASSERT_EQ(status, 0) << out;
    ExpectOnlyWhileOn(out);
    const size_t gaze = out.find("effects: gaze: ");
    ASSERT_NE(gaze, std::string::npos) << out;
    double eyes = 0, eyesBefore = 0;
    unsigned shift = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + gaze, "effects: gaze: eyes %lf px from the scene's (%lf before, shift %u px",
                          &eyes, &eyesBefore, &shift),
              3)
        << out;
    // The eyes sit where the scene puts them until the correction moves them up by its shift.
    EXPECT_LT(std::abs(eyesBefore), 1.0) << out;
    EXPECT_GE(shift, 2u) << out;
    EXPECT_LE(eyes, eyesBefore - shift / 2.0) << out;
    const size_t framing = out.find("effects: framing: crop ");
    ASSERT_NE(framing, std::string::npos) << out;
    int left = 0, top = 0, right = 0, bottom = 0;
    unsigned inside = 0, framed = 0, narrower = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + framing,
                          "effects: framing: crop %d,%d-%d,%d (%*dx%*d of %*ux%*u), every face "
                          "inside it in %u of %u frames, narrower than the frame in %u",
                          &left, &top, &right, &bottom, &inside, &framed, &narrower),
              7)
        << out;
    EXPECT_LE(right - left, 1280) << out;
    EXPECT_GE(narrower, 1u) << out;
    EXPECT_GE(framed, 15u) << out;
    EXPECT_GE(inside * 10, framed * 9) << out;
    EXPECT_NE(out.find("stream: ok"), std::string::npos) << out;
}

// The transform refuses background segmentation while eye-gaze correction is on: the blur never runs and the run
// says so.
TEST_F(StreamEffectsTest, TheTransformRefusesBlurBesideGaze)
{
    int status = -1;
    ASSERT_EQ((Host("prepare fx=1", &status), status), 0);
    const std::string out = Effects("gaze,blur", &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("(0x00000000 0x00000001)"), std::string::npos) << out;
    EXPECT_NE(out.find("(0 frames)"), std::string::npos) << out;
    EXPECT_NE(out.find("stream: failed"), std::string::npos) << out;
}

TEST_F(StreamEffectsTest, WithoutTheLibraryFramesPassUnchanged)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_FALSE(fs::exists(Installed()));
    out = Effects("blur,beauty", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("no effects library beside the transform"), std::string::npos) << out;
    EXPECT_NE(out.find("processed by the library 0 before the controls, 0 while on, 0 after them; delivered with "
                       "effects 0"),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(Out() / "effects.png")) << out;
    EXPECT_NE(out.find("stream: ok"), std::string::npos) << out;
    // A later prepare without fx=1 takes an installed library away again.
    Host("prepare fx=1", &status);
    ASSERT_TRUE(fs::exists(Installed()));
    Host("prepare", &status);
    EXPECT_FALSE(fs::exists(Installed()));
    // The effects are named, and go alone.
    Host("stream faces=2 --control effects=sepia", &status);
    EXPECT_NE(status, 0);
    Host("stream faces=2 --control effects=blur --control zoom=2", &status);
    EXPECT_NE(status, 0);
    Host("prepare fx=2", &status);
    EXPECT_NE(status, 0);
}
} // namespace
