// orvexcam stream --control zoom=Z --control flip=F: the zoom reaches the transform as the application's extended
// zoom control and the flip as the driver's orientation update, and the transform's own GPU path zooms and mirrors
// the preview frames; the host only compares the last frame with one from before the controls. Every frame still
// comes from the PSYS device: the processed samples keep the attributes of the frames they were made from.
#include "run_command.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

namespace
{
class StreamControlsTest : public ::testing::Test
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

// The numbers after the marker, as the host prints them: "controls: zoom correlation C (the frame as it was P,
// zoomed and not mirrored Z)".
bool Correlations(const std::string &out, double *c, double *plain, double *zoomOnly)
{
    const size_t at = out.find("controls: zoom correlation ");
    return at != std::string::npos &&
           std::sscanf(out.c_str() + at,
                       "controls: zoom correlation %lf (the frame as it was %lf, zoomed and not "
                       "mirrored %lf)",
                       c, plain, zoomOnly) == 3;
}

// The preview's frames beside the record stream, as the host counts them: a frame the preview delivers is the
// record's scaled copy; a frame whose copy does not come within the preview's wait is dropped, and the transform
// traces the drop.
struct PartnerFrames
{
    int delivered = -1, fed = -1, psys = -1, dropped = -1;
};

bool ReadPartnerFrames(const std::string &out, PartnerFrames *f)
{
    const size_t at = out.find("stream 0: frames delivered ");
    const size_t drops = out.find("stream 0: frames dropped ");
    return at != std::string::npos && drops != std::string::npos &&
           std::sscanf(out.c_str() + at, "stream 0: frames delivered %d of %d, from psys %d", &f->delivered, &f->fed,
                       &f->psys) == 3 &&
           std::sscanf(out.c_str() + drops, "stream 0: frames dropped %d", &f->dropped) == 1;
}

// Every frame of the preview is delivered or dropped, never both, and most are delivered: on a loaded machine the odd
// one may miss the preview's wait, not most of them.
void ExpectPartnerFrames(const std::string &out, int frames)
{
    PartnerFrames f;
    ASSERT_TRUE(ReadPartnerFrames(out, &f)) << out;
    EXPECT_EQ(frames, f.fed) << out;
    EXPECT_EQ(frames, f.delivered + f.dropped) << "a frame lost, or delivered and dropped\n" << out;
    EXPECT_EQ(f.delivered, f.psys) << "a delivered frame that the device did not make\n" << out;
    EXPECT_LT(f.dropped * 2, frames) << "the partner's copies mostly missed the wait\n" << out;
    EXPECT_NE(std::string::npos,
              out.find("stream 1: frames delivered " + std::to_string(frames) + " of " + std::to_string(frames)))
        << out;
}
} // namespace

TEST_F(StreamControlsTest, ZoomAndFlipComeOutOfTheTransformOnFramesFromThePsysDevice)
{
    int status = -1;
    const std::string out = Host("stream --control zoom=2 --control flip=1 --frames 60", &status);
    ASSERT_EQ(0, ExitCode(status)) << out;
    EXPECT_NE(std::string::npos, out.find("stream 0: frames delivered 60 of 60, from psys 60")) << out;
    double c = 0, plain = 0, zoomOnly = 0;
    // The driver's frames come in CPU memory; once the GPU engine zooms and mirrors the preview they go into
    // textures, are turned there (the camera's rotation setting) and come out in the engine's textures: every frame
    // after the controls, none before.
    EXPECT_NE(std::string::npos, out.find("stream 0: frames on textures 40, the last on a texture")) << out;
    ASSERT_TRUE(Correlations(out, &c, &plain, &zoomOnly)) << out;
    EXPECT_GE(c, 0.95) << "the centre, mirrored, is the unzoomed centre scaled by two";
    EXPECT_LT(plain, 0.8) << "the zoom changed the frame";
    EXPECT_LT(zoomOnly, 0.8) << "the flip mirrored it";
}

// Zoom 1 is no zoom: the controls run streams and its last frame is the unchanged one (the scene held still), and
// the GPU path's run at zoom 1 writes each stream's frame as delivered; zoom 2 beside it works the engine. Over a
// whole run the chart's moving bar had crossed the compared centre, and the engine, given nothing to do at zoom 1,
// refused the frame and left its picture unwritten.
TEST_F(StreamControlsTest, ZoomOneIsNoZoomAndStreams)
{
    int status = -1;
    std::string out = Host("stream --control zoom=1 --frames 90", &status);
    EXPECT_EQ(0, ExitCode(status)) << out;
    double c = 0, plain = 0, zoomOnly = 0;
    ASSERT_TRUE(Correlations(out, &c, &plain, &zoomOnly)) << out;
    EXPECT_GE(plain, 0.95) << "without a zoom the last frame is the frame as it was\n" << out;
    for (const char *zoom : {"1", "2"})
    {
        const std::filesystem::path folder = m_temp.Path() / (std::string("gpu") + zoom);
        out = Host(std::string("stream --frames 10 zoom=") + zoom + " --out '" + folder.string() + "'", &status);
        EXPECT_EQ(0, ExitCode(status)) << "zoom " << zoom << "\n" << out;
        for (const char *name : {"preview_gpu.png", "record_gpu.png"})
        {
            EXPECT_NE(std::string::npos, out.find("wrote " + (folder / name).string())) << out;
            std::error_code ec;
            EXPECT_GT(std::filesystem::file_size(folder / name, ec), 1000u) << name << " zoom " << zoom;
        }
    }
}

// The zoom's bounds are 1 and 8, the flip 0 or 1, and the controls need 30 frames: on each bound the run goes
// ahead (whatever its frames show), one step past it the host refuses it as a usage error.
TEST_F(StreamControlsTest, ControlsOutsideTheirBoundsAreUsageErrors)
{
    struct Case
    {
        const char *arguments;
        bool accepted;
    };
    const Case cases[] = {
        {"--control zoom=1 --frames 30", true},     {"--control zoom=8 --control flip=0 --frames 30", true},
        {"--control zoom=0.99 --frames 30", false}, {"--control zoom=8.01 --frames 30", false},
        {"--control flip=2 --frames 30", false},    {"--control flip=-1 --frames 30", false},
        {"--control zoom= --frames 30", false},     {"--control tilt=1 --frames 30", false},
        {"--control zoom=2 --frames 29", false},
    };
    for (const Case &c : cases)
    {
        int status = -1;
        const std::string out = Host(std::string("stream ") + c.arguments, &status);
        if (c.accepted)
        {
            EXPECT_NE(2, ExitCode(status)) << c.arguments;
            EXPECT_NE(std::string::npos, out.find("controls set before frame 10")) << c.arguments << "\n" << out;
        }
        else
            EXPECT_EQ(2, ExitCode(status)) << c.arguments;
    }
}

// The partner streams of the matrix: preview and record with the GPU path on, the larger stream handing the other
// its scaled copies; every frame comes out, is dropped (a preview frame whose copy missed its wait) or is released
// by the stop, and no sample or buffer is left behind (the copies a consumer did not take included).
TEST_F(StreamControlsTest, PartnerStreamCellsOfTheMatrixBalance)
{
    int status = -1;
    const std::string text = Host("stream --matrix=preview+record-partner", &status);
    EXPECT_EQ(0, ExitCode(status)) << text;
    for (const char *cycle : {"start-stop", "second-session", "stop-in-flight"})
    {
        const std::string name = std::string("cell preview+record-partner ") + cycle + ":";
        const size_t at = text.find(name);
        ASSERT_NE(at, std::string::npos) << name << "\n" << text;
        const std::string line = text.substr(at, text.find('\n', at) - at);
        int fed = -1, delivered = -1, dropped = -1, released = -1;
        ASSERT_EQ(4, std::sscanf(line.c_str() + name.size(), " fed %d, delivered %d, dropped %d, released %d,", &fed,
                                 &delivered, &dropped, &released))
            << line;
        EXPECT_EQ(fed, delivered + dropped + released) << line;
        if (std::string(cycle) != "stop-in-flight")
        {
            // Half the frames fed are the preview's.
            EXPECT_GT(fed, 0) << line;
            EXPECT_EQ(0, released) << line;
            EXPECT_LT(dropped * 4, fed) << "the partner's copies mostly missed the wait: " << line;
        }
        EXPECT_NE(line.find("live samples 0, buffers 0: ok"), std::string::npos) << line;
    }
    EXPECT_NE(text.find("matrix: 3 cells, 0 failed"), std::string::npos) << text;
}

// A zoom set on running partner streams: every frame of the record comes out, every frame of the preview comes out
// as the partner's scaled copy or is dropped.
TEST_F(StreamControlsTest, PartnerStreamsAccountForEveryFrameOfBoth)
{
    int status = -1;
    const std::string out = Host("stream --control zoom=2 --control partner=1 --frames 30", &status);
    EXPECT_EQ(0, ExitCode(status)) << out;
    ExpectPartnerFrames(out, 30);
}

// The preview's frames are the record's scaled copies: the consumer's wait is short, so the producer's copy must
// come while it waits. The transform's work runs on the pipeline's multithreaded queue, the two pins side by side,
// so the preview's frames go out as copies. On a one-thread queue the waiting pin held its partner back and every
// frame missed and was dropped.
TEST_F(StreamControlsTest, PartnerCopiesComeWhileThePreviewWaits)
{
    int status = -1;
    const std::string out = Host("stream --control partner=1 --frames 30", &status);
    EXPECT_EQ(0, ExitCode(status)) << out;
    ExpectPartnerFrames(out, 30);
}

// The photo-sequence cells of the matrix: a fixed-rate sequence started and stopped two frames later during the
// preview gives a photo for each of those frames, in each session, and leaves nothing behind.
TEST_F(StreamControlsTest, PhotoSequenceCellsOfTheMatrixGiveAPhotoAFrame)
{
    int status = -1;
    const std::string text = Host("stream --matrix=preview+photo-sequence", &status);
    EXPECT_EQ(0, ExitCode(status)) << text;
    // Each session's sequence gives a photo for every one of its frames, each the still road's picture of it.
    for (const auto &[cycle, wanted] : {std::pair{"start-stop", 2}, std::pair{"second-session", 4}})
    {
        const std::string name = std::string("cell preview+photo-sequence ") + cycle + ":";
        const size_t at = text.find(name);
        ASSERT_NE(at, std::string::npos) << name << "\n" << text;
        const std::string line = text.substr(at, text.find('\n', at) - at);
        int photos = -1, of = -1;
        const size_t p = line.find("photos ");
        ASSERT_NE(p, std::string::npos) << line;
        ASSERT_EQ(2, std::sscanf(line.c_str() + p, "photos %d of %d,", &photos, &of)) << line;
        EXPECT_EQ(wanted, of) << line;
        EXPECT_EQ(wanted, photos) << line;
        EXPECT_NE(line.find(std::string("stills ") + std::to_string(wanted) + " from psys, 0 default"),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find("released 0,"), std::string::npos) << line;
        EXPECT_NE(line.find("live samples 0, buffers 0: ok"), std::string::npos) << line;
    }
    EXPECT_NE(text.find("matrix: 2 cells, 0 failed"), std::string::npos) << text;
}
