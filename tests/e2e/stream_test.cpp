// The streaming road as the camera pipeline drives it: the host's stream session and the start/stop matrix.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_command.h"

namespace fs = std::filesystem;

namespace
{
class StreamHostTest : public ::testing::Test
{
  protected:
    // The host's standard output and error together; streams picks one ("2>/dev/null": standard output alone,
    // "2>&1 >/dev/null": standard error alone).
    std::string Host(const std::string &arguments, int *status, const std::string &environment = "",
                     const std::string &streams = "2>&1")
    {
        return RunCommand(environment + " ORVEX_SYSROOT='" + m_temp.Path().string() + "' '" + ORVEX_E2E_HOST + "' " +
                              arguments + " " + streams,
                          status);
    }
    void SetUp() override
    {
        int status = -1;
        const std::string out = Host("prepare", &status);
        ASSERT_EQ(status, 0) << out;
    }

    TempDir m_temp;
};
} // namespace

TEST_F(StreamHostTest, PreviewSessionDeliversEveryFrameWithMetadataAndAPicture)
{
    int status = -1;
    const fs::path out = m_temp.Path() / "out";
    const std::string text = Host("stream --frames 30 --out '" + out.string() + "'", &status);
    EXPECT_EQ(status, 0) << text;
    for (const char *expected :
         {"initialise: ok", "stream 0: frames delivered 30, from psys 30, dropped 0, ", "metadata: frame setting",
          "second session: frames delivered 10 of 10", "shutdown: 0x00000000",
          "psys requests: begin 2, end 2, reconfiguration 4/4, streaming value 1",
          // Every raw frame of both sessions ran through 187 and 189 on the device and its buffer came back once.
          "psys commands: 187 40, 189 40, 198 0, 196 0", "usecase: stand-in frames taken 0",
          "samples: 30 from psys, 30 of them with their raw frame done once",
          "raw buffers: fed 40, returned 40, outstanding 0", "live samples 0, buffers 0", "stream: ok"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The frame carries what the 3A step published for it, not fixed settings.
    EXPECT_EQ(text.find("exposure 330000 (100 ns), ISO 200"), std::string::npos) << text;
    EXPECT_EQ(text.find("exposure 0 (100 ns)"), std::string::npos) << text;
    EXPECT_EQ(fs::file_size(out / "preview_first.nv12"), 1280u * 720u * 3u / 2u);
    std::ifstream png(out / "preview.png", std::ios::binary);
    char signature[8] = {};
    png.read(signature, sizeof(signature));
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

// 189's temporal noise reduction on the transform's own stream: the preview's settings entry gives the TNR kernel its
// geometry, so every frame of 189 reads back the reference frame and similarity map it wrote the frame before, the
// reference a whole 1280x720 frame (1.5 bytes a pixel), the map one 16-bit cell per 4 x 4 block. The record entry
// gives none: its frames run without the pairs, still all on the device (the second session is a preview one).
TEST_F(StreamHostTest, ThePreviewsBayerGroupReadsBackFrameSizedTnrReferencesOnEveryFrame)
{
    struct Case
    {
        const char *arguments;
        const char *delivered;
        unsigned long tnrFrames; // of the 40 frames of 189
    } cases[] = {{"stream --frames 30", "stream 0: frames delivered 30, from psys 30, dropped 0, ", 40},
                 {"stream --frames 30 --roles record", "stream 1: frames delivered 30, from psys 30, dropped 0, ", 10}};
    for (const Case &c : cases)
    {
        int status = -1;
        const std::string text =
            Host(std::string(c.arguments) + " --out '" + (m_temp.Path() / "out").string() + "'", &status);
        EXPECT_EQ(status, 0) << text;
        EXPECT_NE(text.find(c.delivered), std::string::npos) << c.arguments << "\n" << text;
        EXPECT_NE(text.find("psys commands: 187 40, 189 40, "), std::string::npos) << c.arguments << "\n" << text;
        const size_t at = text.find("psys tnr: ");
        ASSERT_NE(at, std::string::npos) << text;
        unsigned long frames = 0, of = 0, reference = 0, similarity = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at,
                              "psys tnr: 189 ran %lu of %lu frames on its reference and similarity pairs, reference "
                              "%lu bytes, similarity map %lu bytes",
                              &frames, &of, &reference, &similarity),
                  4)
            << text.substr(at, 200);
        EXPECT_EQ(frames, c.tnrFrames) << c.arguments;
        EXPECT_EQ(of, 40u) << c.arguments;
        EXPECT_GE(reference, 1280ul * 720ul * 3ul / 2ul) << c.arguments;
        EXPECT_LT(reference, 1280ul * 720ul * 3ul / 2ul + 2ul * 4096ul) << c.arguments;
        EXPECT_EQ(similarity, 320ul * 180ul * 2ul) << c.arguments;
    }
}

// Preview and record together on the use-case road: one use case runs both streams' frames through 187 and 189,
// and every delivered frame of both is what the device made of its raw frame.
TEST_F(StreamHostTest, PreviewAndRecordRunOnThePsysDevice)
{
    int status = -1;
    const fs::path out = m_temp.Path() / "out";
    const std::string text = Host("stream --frames 20 --roles preview,record --out '" + out.string() + "'", &status);
    EXPECT_EQ(status, 0) << text;
    for (const char *expected :
         {"stream 0: frames delivered 20, from psys 20, dropped 0, ",
          "stream 1: frames delivered 20, from psys 20, dropped 0, ", "psys commands: 187 30, 189 30, 198 0, 196 0",
          // The preview is the display pipe's output, scaled as the host's output-scaler program says.
          "psys scaler: 20 outputs as their program said, 0 programs refused",
          "samples: 40 from psys, 40 of them with their raw frame done once",
          "psys requests: begin 2, end 2, reconfiguration 6/6", "raw buffers: fed 30, returned 30, outstanding 0",
          "live samples 0, buffers 0", "stream: ok"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// A run's delivered preview frames as the host wrote them with previews=all: each frame's bytes, and the raw frame
// it shows with the digest of what the device made it of (the ISP values it ran and the sensor's exposure).
struct PreviewRun
{
    struct Frame
    {
        unsigned sequence = 0;
        unsigned long long madeOf = 0;
        std::string from;
    };
    std::vector<Frame> frames;
    std::vector<char> bytes;
    static constexpr size_t kFrameBytes = 1280 * 720 * 3 / 2;

    ::testing::AssertionResult Read(const fs::path &out)
    {
        std::ifstream in(out / "previews.nv12", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::ifstream list(out / "previews.txt");
        std::string line;
        for (size_t i = 0; std::getline(list, line); ++i)
        {
            Frame frame;
            size_t index = 0;
            char from[8] = {};
            if (std::sscanf(line.c_str(), "preview %zu: raw frame %u, made of %llx, from %7s", &index, &frame.sequence,
                            &frame.madeOf, from) != 4 ||
                index != i)
                return ::testing::AssertionFailure() << "line " << i << ": " << line;
            frame.from = from;
            frames.push_back(frame);
        }
        if (bytes.size() != frames.size() * kFrameBytes)
            return ::testing::AssertionFailure() << bytes.size() << " bytes for " << frames.size() << " frames";
        return ::testing::AssertionSuccess();
    }
    const char *FrameAt(size_t i) const
    {
        return bytes.data() + i * kFrameBytes;
    }
};

// A device of narrower line buffers: group 189 takes fragments of at most 1280 columns, so the host cuts the video
// road's 1920-column frames in two and the display pipe's scaler runs a program per fragment. A cut preview frame is
// the frame the uncut road makes of the same raw frame with the same settings, within rounding. Which 3A result a
// frame's settings take follows the threads' timing, so the frames of the two runs are paired by what the device
// made them of: the first frame, made before any 3A result, always pairs; of the frames after the 3A moved the
// settings, the runs need share one at least (the 3A settles, but not always at one point), which another uncut run
// gives when the first shares none. The option's width is 64 to 4096.
TEST_F(StreamHostTest, APreviewCutIntoFragmentsIsThePreviewOfOneFragment)
{
    constexpr int kFrames = 16;
    constexpr int kMostWholeRuns = 4;
    const auto run = [&](bool cut, int attempt, PreviewRun *previews) {
        int status = -1;
        const fs::path out = m_temp.Path() / ((cut ? "cut" : "whole") + std::to_string(attempt));
        const std::string text =
            Host("stream --frames " + std::to_string(kFrames) + " --roles preview,record previews=all" +
                     (cut ? " fragment-width=1280" : "") + " --out '" + out.string() + "'",
                 &status);
        ASSERT_EQ(status, 0) << text;
        for (const std::string &line :
             {"stream 0: frames delivered " + std::to_string(kFrames) + ", from psys " + std::to_string(kFrames) +
                  ", dropped 0",
              std::string("0 programs refused, the last in ") + (cut ? "2" : "1") + " fragments"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        if (cut)
        {
            EXPECT_NE(text.find("psys fragments: group 189 takes fragments of up to 1280 columns"), std::string::npos)
                << text;
        }
        ASSERT_TRUE(previews->Read(out));
        ASSERT_EQ(previews->frames.size(), static_cast<size_t>(kFrames));
        for (const PreviewRun::Frame &frame : previews->frames)
            EXPECT_EQ(frame.from, "psys") << frame.sequence;
    };
    PreviewRun cut;
    ASSERT_NO_FATAL_FAILURE(run(true, 0, &cut));
    int settledPairs = 0, runs = 0;
    for (; runs < kMostWholeRuns && settledPairs == 0; ++runs)
    {
        SCOPED_TRACE("uncut run " + std::to_string(runs));
        PreviewRun whole;
        ASSERT_NO_FATAL_FAILURE(run(false, runs, &whole));
        // The first frames show the same raw frame with the settings of before the 3A's first result.
        EXPECT_EQ(cut.frames[0].sequence, whole.frames[0].sequence);
        EXPECT_EQ(cut.frames[0].madeOf, whole.frames[0].madeOf);
        int pairs = 0;
        for (size_t c = 0; c < cut.frames.size(); ++c)
            for (size_t w = 0; w < whole.frames.size(); ++w)
            {
                if (cut.frames[c].sequence != whole.frames[w].sequence ||
                    cut.frames[c].madeOf != whole.frames[w].madeOf)
                    continue;
                ++pairs;
                if (cut.frames[c].madeOf != cut.frames[0].madeOf)
                    ++settledPairs;
                int worst = 0;
                for (size_t i = 0; i < PreviewRun::kFrameBytes; ++i)
                    worst = std::max(worst, std::abs(static_cast<unsigned char>(cut.FrameAt(c)[i]) -
                                                     static_cast<unsigned char>(whole.FrameAt(w)[i])));
                EXPECT_LE(worst, 1) << "raw frame " << cut.frames[c].sequence;
            }
        EXPECT_GE(pairs, 1);
    }
    EXPECT_GE(settledPairs, 1) << "no frame after the 3A's first result made of the same in " << runs << " uncut runs";
    struct Refused
    {
        const char *arguments;
        const char *why;
    };
    const Refused refused[] = {
        {"fragment-width=63", "fragment-width is 64 to 4096"},
        {"fragment-width=4097", "fragment-width is 64 to 4096"},
        {"fragment-width=x", "fragment-width is 64 to 4096"},
        {"previews=some", "previews is last or all"},
        {"previews=all scene=chart", "previews=all goes with the plain stream"},
    };
    for (const Refused &r : refused)
    {
        int status = -1;
        const std::string text = Host(std::string("stream --frames 2 ") + r.arguments, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << r.arguments << "\n" << text;
        EXPECT_NE(text.find(r.why), std::string::npos) << r.arguments << "\n" << text;
    }
}

// The record stream at the size the host asks for: the 4K type the stream offers runs on the PSYS device at that
// size; a size the stream does not offer is refused before anything begins, and one the option cannot take is a
// usage error.
TEST_F(StreamHostTest, TheRecordStreamRunsAtTheSizeAsked)
{
    struct Case
    {
        const char *size;
        int status;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"3840x2160",
         0,
         {"record: 3840x2160 nv12, last frame 12441600 bytes (the size's)",
          "stream 1: frames delivered 3, from psys 3, dropped 0", "first session pace: 3 frames in", "stream: ok"}},
        {"16384x2", 1, {"first session: refused, psys begin 0, end 0", "stream: failed"}},
        {"2x2", 1, {"first session: refused, psys begin 0, end 0", "stream: failed"}},
        {"16386x2", 2, {"record-size is WIDTHxHEIGHT"}},
        {"0x2", 2, {"record-size is WIDTHxHEIGHT"}},
        {"3840x2161", 2, {"record-size is WIDTHxHEIGHT"}},
        {"3840x", 2, {"record-size is WIDTHxHEIGHT"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.size);
        int status = -1;
        const fs::path out = m_temp.Path() / "out";
        const std::string text = Host("stream --frames 3 --roles record record-size=" + std::string(c.size) +
                                          " --out '" + out.string() + "'",
                                      &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status << "\n" << text;
        for (const std::string &expected : c.expected)
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

TEST_F(StreamHostTest, EveryCellOfTheStartStopMatrixBalances)
{
    int status = -1;
    const std::string text = Host("stream --matrix", &status);
    EXPECT_EQ(status, 0) << text;
    for (const char *role : {"preview", "record", "preview+record", "preview+still"})
        for (const char *cycle : {"start-stop", "start-stop-start", "stop-without-start", "double-stop",
                                  "stop-in-flight", "second-session", "shutdown-running"})
        {
            const std::string cell = std::string("cell ") + role + " " + cycle + ":";
            const size_t at = text.find(cell);
            ASSERT_NE(at, std::string::npos) << cell << "\n" << text;
            const std::string line = text.substr(at, text.find('\n', at) - at);
            EXPECT_NE(line.find("live samples 0, buffers 0: ok"), std::string::npos) << line;
            // A photo taken during the cycle: every trigger the driver took came out as one photo.
            const std::string c = cycle;
            if (std::string(role) == "preview+still" && c != "stop-without-start")
            {
                EXPECT_NE(
                    line.find(c == "start-stop-start" || c == "second-session" ? "photos 2 of 2" : "photos 1 of 1"),
                    std::string::npos)
                    << line;
                // None of them is the driver's own rendering.
                EXPECT_NE(line.find(" from psys, 0 default, live samples"), std::string::npos) << line;
            }
        }
    // A 30 fps session, then the preview at 60 fps: the sensor runs at 60, so the preview is thinned to every second
    // frame, alone and beside the record stream.
    for (const auto &[cell, fast] : {std::pair{"cell preview reconfigure-60fps:", "at 60 fps 8 of 16,"},
                                     std::pair{"cell preview+record reconfigure-60fps:", "at 60 fps 8 of 16,"}})
    {
        const size_t at = text.find(cell);
        ASSERT_NE(at, std::string::npos) << cell << "\n" << text;
        const std::string line = text.substr(at, text.find('\n', at) - at);
        EXPECT_NE(line.find(fast), std::string::npos) << line;
        EXPECT_NE(line.find("live samples 0, buffers 0: ok"), std::string::npos) << line;
    }
    EXPECT_NE(text.find("matrix: 40 cells, 0 failed"), std::string::npos) << text;
}

TEST_F(StreamHostTest, PhotoWhileStreamingIsAJpegWithExifAndAThumbnail)
{
    int status = -1;
    const fs::path out = m_temp.Path() / "out";
    const std::string text = Host("stream --frames 20 --photo --out '" + out.string() + "'", &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("photo: 4096x3072 JPEG"), std::string::npos) << text;
    // The frames fed with the still stream until the still road's still came out are frames of the session, each
    // made by the device; the one still the driver handed out is the still road's.
    EXPECT_NE(text.find("stream 0: frames delivered 20, from psys 20, dropped 0"), std::string::npos) << text;
    EXPECT_NE(text.find(" from psys, 0 default\ndriver stills: 1 from psys, 0 default\n"), std::string::npos) << text;
    // The still road's two stages each ran the photo's raw frame on the device.
    EXPECT_NE(text.find(", 198 1, 196 1"), std::string::npos) << text;
    EXPECT_NE(text.find(", dropped 0, "), std::string::npos) << text;
    EXPECT_NE(text.find("outstanding 0"), std::string::npos) << text;
    const std::string photo = (out / "photo.jpg").string();
    const std::string pnm = RunCommand("djpeg -pnm '" + photo + "' | head -c 16", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(pnm.find("4096 3072"), std::string::npos) << pnm;
    const std::string exif =
        RunCommand("exiftool -s -Make -Model -ExposureTime -ISO -ThumbnailLength '" + photo + "'", &status);
    EXPECT_EQ(status, 0) << exif;
    for (const char *expected : {"Make", "Model", "ExposureTime", "ISO", "ThumbnailLength"})
        EXPECT_NE(exif.find(expected), std::string::npos) << expected << "\n" << exif;
    // The thumbnail is a JPEG of its own, a sixteenth of the photo's width.
    const std::string thumb =
        RunCommand("exiftool -b -ThumbnailImage '" + photo + "' | djpeg -pnm | head -c 16", &status);
    EXPECT_NE(thumb.find("256 192"), std::string::npos) << thumb;
}

// A record alone runs on the sensor mode that serves it (the binned band at 1920x1080, the 16:9 band at 4K); a
// full-size photo beside it moves the record to the whole array, and the photo is whole while every record frame
// is delivered.
TEST_F(StreamHostTest, APhotoBesideARecordOfEitherSizeIsAWholeJpeg)
{
    for (const char *size : {"1920x1080", "3840x2160"})
    {
        SCOPED_TRACE(size);
        int status = -1;
        const fs::path out = m_temp.Path() / (std::string("record-") + size);
        const std::string text = Host(std::string("stream --frames 20 --roles record record-size=") + size +
                                          " --photo --out '" + out.string() + "'",
                                      &status);
        EXPECT_EQ(status, 0) << text;
        EXPECT_NE(text.find("photo: 4096x3072 JPEG"), std::string::npos) << text;
        EXPECT_NE(text.find("stream 1: frames delivered 20, from psys 20, dropped 0"), std::string::npos) << text;
        EXPECT_NE(text.find("driver stills: 1 from psys, 0 default\n"), std::string::npos) << text;
        const std::string pnm = RunCommand("djpeg -pnm '" + (out / "photo.jpg").string() + "' | head -c 16", &status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(pnm.find("4096 3072"), std::string::npos) << pnm;
    }
}

// A good run with a photo: the standard output holds the host's own lines, none of the camera libraries' log lines,
// and the terminal no trace line. The error-level lines of the roads that ended well (a raw frame the still road
// declined while no still was due, the graph reader's own) are there for a trace level that asks for them.
TEST_F(StreamHostTest, AGoodRunShowsTheHostsLinesOnly)
{
    int status = -1;
    const std::string out = (m_temp.Path() / "out").string();
    const std::string lines = Host("stream --frames 12 --photo --out '" + out + "'", &status, "", "2>/dev/null");
    ASSERT_EQ(status, 0) << lines;
    EXPECT_NE(lines.find("photo: 4096x3072 JPEG"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\nstream: ok\n"), std::string::npos) << lines;
    for (const char *library : {"[XOS]", "CBasePin", "\r"})
        EXPECT_EQ(lines.find(library), std::string::npos) << library << "\n" << lines;
    const std::string quiet = Host("stream --frames 12 --photo --out '" + out + "'", &status, "", "2>&1 >/dev/null");
    EXPECT_EQ(status, 0) << quiet;
    EXPECT_EQ(quiet, "");
    const std::string errors =
        Host("stream --frames 12 --photo --out '" + out + "'", &status, "ORVEX_TRACE_LEVEL=2", "2>&1 >/dev/null");
    EXPECT_EQ(status, 0) << errors;
    EXPECT_NE(errors.find("[trace L2] "), std::string::npos) << errors;
    EXPECT_NE(errors.find(" declined, capture mode 0"), std::string::npos) << errors;
    // The camera libraries' lines come through the trace at their own levels: the graph reader's errors here.
    EXPECT_NE(errors.find("} GQMZ[XOS] "), std::string::npos) << errors;
}

// A client that asks for the real-time face but never hands a work queue over, and one that hands it over only once
// the first stream's frames flow: the 3A side takes every frame's statistics (none turned away by a full ring), its
// results reach the frames, and the photo triggered in the middle of the run comes out.
TEST_F(StreamHostTest, AClientWithoutAWorkQueueOrWithALateOneGetsThe3AStepAndItsPhoto)
{
    struct Case
    {
        const char *form;
        const char *initialised;
    };
    for (const Case &c : {Case{"--no-work-queue", "initialise: ok, no work queue"},
                          Case{"--late-work-queue", "initialise: ok, work queue set once the frames flow"}})
    {
        SCOPED_TRACE(c.form);
        int status = -1;
        const fs::path out = m_temp.Path() / (std::string(c.form).substr(2));
        // The photo is triggered at frame 20, well past the statistics ring's seven slots.
        const std::string text =
            Host("stream --frames 40 --photo " + std::string(c.form) + " --out '" + out.string() + "'", &status);
        EXPECT_EQ(status, 0) << text;
        for (const char *expected :
             {c.initialised, "photo: 4096x3072 JPEG", "driver stills: 1 from psys, 0 default", "shutdown: 0x00000000",
              "outstanding 0", "live samples 0, buffers 0", "stream: ok"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        if (std::string(c.form) == "--late-work-queue")
        {
            EXPECT_NE(text.find("work queue: set before frame 12, 0x00000000"), std::string::npos) << text;
        }
        EXPECT_EQ(text.find("ring full"), std::string::npos) << text;
        // The frame carries what the 3A step published for it, not fixed settings.
        EXPECT_EQ(text.find("exposure 330000 (100 ns), ISO 200"), std::string::npos) << text;
        EXPECT_EQ(text.find("exposure 0 (100 ns)"), std::string::npos) << text;
        int djpeg = -1;
        const std::string pnm = RunCommand("djpeg -pnm '" + (out / "photo.jpg").string() + "' | head -c 16", &djpeg);
        EXPECT_EQ(djpeg, 0);
        EXPECT_NE(pnm.find("4096 3072"), std::string::npos) << pnm;
    }
}

TEST_F(StreamHostTest, RefusesBadArguments)
{
    int status = -1;
    Host("stream --frames 0", &status);
    EXPECT_NE(status, 0);
    Host("stream --colour red", &status);
    EXPECT_NE(status, 0);
    // The work-queue forms belong to the plain stream.
    Host("stream --frames 2 --3a --no-work-queue", &status);
    EXPECT_NE(status, 0);
}

// The camera controls of the host's run, each set, read back and its completion event checked.
TEST_F(StreamHostTest, CameraControlsAreTakenReadBackAndSignalled)
{
    int status = -1;
    // At error level: the transform's error lines that must not come show up when they do.
    const std::string text = Host("controls", &status, "ORVEX_TRACE_LEVEL=2");
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("roi              SET 0x00000000 GET 0x00000000 value 1 event fired: ok"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" passed, 0 failed"), std::string::npos) << text;
    // The roll set before the preview turns every preview frame within its landscape type, and the region set while
    // streaming is placed in the streamed frame, before any 3A run has recorded a size.
    EXPECT_NE(text.find("preview turned: 10 of 10 frames"), std::string::npos) << text;
    EXPECT_EQ(text.find("ProcessSampleToOutput"), std::string::npos) << text;
    EXPECT_EQ(text.find("region refused"), std::string::npos) << text;
}

namespace
{
// What ffprobe reads of an elementary stream: codec, size and the frames it decoded.
std::string Probe(const fs::path &file, int *status)
{
    return RunCommand("ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,nb_read_frames "
                      "-of default=nw=1 '" +
                          file.string() + "'",
                      status);
}
} // namespace

// Coded record streams and burst stills: the record stream coded by the machine's encoder and read back by ffprobe,
// a coded start the stream cannot serve, and the matrix cells of both.
TEST_F(StreamHostTest, CodedRecordStreamsAreWhatFfprobeReads)
{
    struct Case
    {
        const char *codec;
        int frames;
    };
    for (const Case &c : {Case{"h264", 60}, Case{"hevc", 30}})
    {
        SCOPED_TRACE(c.codec);
        int status = -1;
        const fs::path out = m_temp.Path() / c.codec;
        const std::string frames = std::to_string(c.frames);
        const std::string text = Host("stream --frames " + frames + " --roles preview,record record=" + c.codec +
                                          " --out '" + out.string() + "'",
                                      &status);
        EXPECT_EQ(status, 0) << text;
        for (const std::string &expected :
             {"stream 0: frames delivered " + frames + ", from psys " + frames + ", dropped 0",
              std::string("live samples 0, buffers 0"), std::string("stream: ok")})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        // The encoder may let a frame go when a loaded machine encodes slower than the frames come, and says so:
        // every frame is delivered or dropped, a few at the most dropped, and each delivered one is a coded sample
        // of the stream.
        int delivered = -1, dropped = -1, coded = -1;
        const size_t record = text.find("stream 1: frames delivered ");
        ASSERT_NE(record, std::string::npos) << text;
        ASSERT_EQ(2, std::sscanf(text.c_str() + record, "stream 1: frames delivered %d, from psys %*d, dropped %d",
                                 &delivered, &dropped))
            << text;
        EXPECT_EQ(delivered + dropped, c.frames) << text;
        EXPECT_LE(dropped, c.frames / 5) << text;
        const std::string summary = "record: 1920x1080 " + std::string(c.codec) + ", ";
        const size_t at = text.find(summary);
        ASSERT_NE(at, std::string::npos) << text;
        ASSERT_EQ(1, std::sscanf(text.c_str() + at + summary.size(), "%d coded samples", &coded)) << text;
        EXPECT_EQ(coded, delivered) << text;
        const std::string probe = Probe(out / (std::string("record.") + c.codec), &status);
        EXPECT_EQ(status, 0) << probe;
        for (const std::string &expected : {"codec_name=" + std::string(c.codec), std::string("width=1920"),
                                            std::string("height=1080"), "nb_read_frames=" + std::to_string(coded)})
            EXPECT_NE(probe.find(expected), std::string::npos) << expected << "\n" << probe;
    }
}

// Without an encoder on the machine the record stream offers no coded type: an H.264 start is refused before the
// pipeline begins anything, and the transform still shuts down balanced.
TEST_F(StreamHostTest, ACodedStartWithoutAnEncoderBeginsNoSession)
{
    int status = -1;
    const fs::path out = m_temp.Path() / "out";
    const std::string text =
        Host("stream --frames 10 --roles record record=h264 encoders=0 --out '" + out.string() + "'", &status);
    EXPECT_NE(status, 0) << text;
    for (const char *expected : {"first session: refused, psys begin 0, end 0", "shutdown: 0x00000000",
                                 "psys requests: begin 0, end 0", "live samples 0, buffers 0", "stream: failed"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(StreamHostTest, BurstAndCodedCellsOfTheMatrixBalance)
{
    struct Cell
    {
        const char *cycle;
        const char *photos;
        // Every still the driver handed out is the still road's picture of its frame.
        const char *stills;
    };
    struct Case
    {
        const char *role;
        std::vector<Cell> cells;
    };
    // The cells' one-frame variable sequence runs in sequence mode on the normal still use case, with the dual still
    // pipeline (the default) and, as an integrator may set it, with one still pipeline.
    const Case cases[] = {
        {"record+burst",
         {{"start-stop", "photos 1 of 1", "stills 1 from psys, 0 default"},
          {"second-session", "photos 2 of 2", "stills 2 from psys, 0 default"}}},
        {"record+burst-alone", {{"start-stop", "photos 1 of 1", "stills 1 from psys, 0 default"}}},
        {"preview+h264",
         {{"start-stop", "photos 0 of 0", "stills 0 from psys, 0 default"},
          {"second-session", "photos 0 of 0", "stills 0 from psys, 0 default"}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.role);
        int status = -1;
        const std::string text = Host(std::string("stream --matrix=") + c.role, &status);
        EXPECT_EQ(status, 0) << text;
        for (const Cell &cell : c.cells)
        {
            const std::string name = std::string("cell ") + c.role + " " + cell.cycle + ":";
            const size_t at = text.find(name);
            ASSERT_NE(at, std::string::npos) << name << "\n" << text;
            const std::string line = text.substr(at, text.find('\n', at) - at);
            EXPECT_NE(line.find(cell.photos), std::string::npos) << line;
            EXPECT_NE(line.find(cell.stills), std::string::npos) << line;
            EXPECT_NE(line.find("released 0,"), std::string::npos) << line;
            EXPECT_NE(line.find("live samples 0, buffers 0: ok"), std::string::npos) << line;
        }
        EXPECT_NE(text.find("matrix: " + std::to_string(c.cells.size()) + " cells, 0 failed"), std::string::npos)
            << text;
    }
}

// A record stream is NV12, H.264 or HEVC.
TEST_F(StreamHostTest, RefusesAnUnknownRecordCodec)
{
    int status = -1;
    const std::string text = Host("stream --frames 10 record=vp9", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(text.find("record is nv12, h264 or hevc"), std::string::npos) << text;
}
