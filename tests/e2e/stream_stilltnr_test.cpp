// orvexcam stream --photo=tnr: a photo in a low-light preview+still session on a module with the GPU still denoise.
// The controller chooses the still TNR, the still pin takes the burst and runs its GPU TNR7 step over it through the
// GPU TNR library (prepare tnr=1): the delivered JPEG's flat patch is less noisy than the same scene's photo on a
// module without the GPU still denoise. Without the library the photo goes out undenoised. The host runs from a
// copy of its own so that the libraries it installs are seen by this test alone.
#include "run_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
struct Session
{
    unsigned fed = 0, delivered = 0, dropped = 0, photos = 0;
    int stillFrames = -1;
};

// The counts of the line that starts with `name`; false when the line is missing or not whole.
bool SessionLine(const std::string &out, const std::string &name, Session *s)
{
    const size_t at = out.find("\n" + name + ": preview fed ");
    if (at == std::string::npos)
        return false;
    return std::sscanf(out.c_str() + at + 1 + name.size(),
                       ": preview fed %u, delivered %u, dropped %u; still frames fed %d, photos %u", &s->fed,
                       &s->delivered, &s->dropped, &s->stillFrames, &s->photos) == 5;
}

bool NoiseLine(const std::string &out, double *road, double *plain, double *roadMean, double *plainMean)
{
    const size_t at = out.find("photo: flat grey patch noise ");
    double factor = 0;
    return at != std::string::npos &&
           std::sscanf(out.c_str() + at,
                       "photo: flat grey patch noise %lf with the still TNR road, %lf without (factor %lf); patch "
                       "mean %lf and %lf",
                       road, plain, &factor, roadMean, plainMean) == 5;
}

class StreamStillTnrTest : public CopiedHostTest
{
  protected:
    // The root prepared with `prepare`, then the photo taken on it: what the host printed, the sessions' counts
    // checked.
    void PreparedStream(const std::string &prepare, std::string *out)
    {
        int status = -1;
        *out = Host(prepare, &status);
        ASSERT_EQ(status, 0) << *out;
        *out = Host("stream --photo=tnr out='" + (m_temp.Path() / "out").string() + "'", &status);
        ASSERT_EQ(status, 0) << *out;
        ASSERT_NO_FATAL_FAILURE(ExpectWhole(*out));
    }
    // Each session: one photo, and every preview frame fed came out or was dropped.
    void ExpectWhole(const std::string &out)
    {
        for (const char *name : {"still tnr road", "no still tnr road"})
        {
            SCOPED_TRACE(name);
            Session s;
            ASSERT_TRUE(SessionLine(out, name, &s)) << out;
            EXPECT_EQ(s.photos, 1u) << out;
            EXPECT_GT(s.fed, 0u) << out;
            EXPECT_EQ(s.delivered + s.dropped, s.fed) << out;
        }
    }
};

TEST_F(StreamStillTnrTest, ThePhotoOfTheStillTnrRoadIsLessNoisy)
{
    std::string out;
    ASSERT_NO_FATAL_FAILURE(PreparedStream("prepare tnr=1", &out));
    EXPECT_NE(out.find("library: GPU TNR present"), std::string::npos) << out;
    // The low light's gain is far above the threshold: the burst is the tuned trigger count's, more than a frame.
    const size_t road = out.find("photo: from the still TNR road, the GPU TNR library filtered ");
    ASSERT_NE(road, std::string::npos) << out;
    unsigned filtered = 0;
    ASSERT_EQ(
        std::sscanf(out.c_str() + road, "photo: from the still TNR road, the GPU TNR library filtered %u", &filtered),
        1)
        << out;
    EXPECT_GE(filtered, 5u) << out;
    EXPECT_LE(filtered, 15u) << out;
    double denoised = 0, plain = 0, denoisedMean = 0, plainMean = 0;
    ASSERT_TRUE(NoiseLine(out, &denoised, &plain, &denoisedMean, &plainMean)) << out;
    EXPECT_GT(plain, 0.0) << out;
    EXPECT_GT(denoised, 0.0) << out;
    // A burst of five or more averaged where nothing moves leaves well under the undenoised still's noise.
    EXPECT_LT(denoised, 0.7 * plain) << out;
    // The same scene at the same exposure: the denoise keeps the patch's level.
    EXPECT_NEAR(denoisedMean, plainMean, 0.1 * plainMean + 1.0) << out;
    // The moving bar is in both photos, and the denoised one shows no copy of it where it was during the burst.
    const size_t bar = out.find("photo: moving bar ");
    ASSERT_NE(bar, std::string::npos) << out;
    unsigned roadBar = 0, roadTrail = 0, plainBar = 0, plainTrail = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + bar,
                          "photo: moving bar %u columns, trail %u columns with the still TNR road; %u and %u", &roadBar,
                          &roadTrail, &plainBar, &plainTrail),
              4)
        << out;
    EXPECT_GT(roadBar, 0u) << out;
    EXPECT_GT(plainBar, 0u) << out;
    EXPECT_LE(roadTrail, plainTrail + 4) << out;
    for (const char *photo : {"photo-stilltnr.jpg", "photo-plain.jpg"})
    {
        int status = -1;
        const std::string pnm =
            RunCommand("djpeg -pnm '" + (m_temp.Path() / "out" / photo).string() + "' | head -c 17", &status);
        EXPECT_EQ(status, 0) << photo;
        EXPECT_EQ(pnm.rfind("P6\n1920 1080\n255", 0), 0u) << photo << ": " << pnm;
    }
}

TEST_F(StreamStillTnrTest, WithoutTheLibraryThePhotoGoesOutUndenoised)
{
    std::string out;
    ASSERT_NO_FATAL_FAILURE(PreparedStream("prepare", &out));
    EXPECT_NE(out.find("library: GPU TNR absent"), std::string::npos) << out;
    EXPECT_NE(out.find("the still TNR road is not available (library absent), the still goes out undenoised"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("photo: from the still TNR road"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(m_temp.Path() / "out" / "photo-stilltnr.jpg")) << out;
}
} // namespace
