// orvexcam stream --photo sequence=...: photo sequences handed to the transform as an application hands them over.
// A fixed-rate sequence gives a photo for each frame from its start on, each a whole JPEG (djpeg) whose EXIF
// exposure time (exiftool) is there. For a variable sequence the per-frame record
// reaches the controller's scheduler, which sends the driver one sensor-settings record for every frame; a record
// with an EV past the sensor's two stops is taken and its step applied at the edge of the range. `preview=off` runs
// the record stream in the preview's place.
#include "run_command.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class StreamSequenceTest : public ::testing::Test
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
    fs::path Out() const
    {
        return m_temp.Path() / "out";
    }
    TempDir m_temp;
};

int ExitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

// An EV past the sensor's two stops is no refusal: the record is taken and the sequence gives its photos, each a
// whole JPEG.
TEST_F(StreamSequenceTest, AnEvPastTheSensorsRangeIsTakenAndItsPhotosAreMade)
{
    for (const char *sequence : {"ev:-3,0", "ev:0,3"})
    {
        SCOPED_TRACE(sequence);
        int status = -1;
        const std::string out =
            Host(std::string("stream --frames 60 --photo sequence=") + sequence + " --out '" + Out().string() + "'",
                 &status);
        EXPECT_EQ(0, ExitCode(status)) << out;
        EXPECT_NE(std::string::npos, out.find("per-frame record 0x00000000")) << out;
        int fed = -1, photos = -1, wanted = -1, records = -1;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            std::sscanf(line.c_str(), "photo sequence: frames fed %d, photos %d of %d, scheduler records %d", &fed,
                        &photos, &wanted, &records);
        EXPECT_EQ(2, wanted) << out;
        EXPECT_EQ(2, photos) << out;
        for (const char *photo : {"photo-1.jpg", "photo-2.jpg"})
        {
            ASSERT_TRUE(fs::exists(Out() / photo)) << photo;
            RunCommand("djpeg -pnm '" + (Out() / photo).string() + "' > /dev/null", &status);
            EXPECT_EQ(0, ExitCode(status)) << photo;
        }
    }
}

// Two stops either way is the edge of the range: the record is taken, and from the stream's first frame on every
// frame the controller steps sends the driver one sensor-settings record.
TEST_F(StreamSequenceTest, TwoStopsAreTakenAndEveryFrameGetsOneSchedulerRecord)
{
    int status = -1;
    // The host stops at the sequence's last photo; the frames past it are room for a loaded machine, whose still
    // road may take a step more than a frame time (the third photo comes on about frame 30).
    const std::string out =
        Host("stream --frames 60 --photo sequence=ev:-2,0,2 --out '" + Out().string() + "'", &status);
    EXPECT_NE(std::string::npos,
              out.find("photo sequence: 3 frames, photo mode 0x00000000, per-frame record 0x00000000"))
        << out;
    int fed = -1, photos = -1, wanted = -1, records = -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        std::sscanf(line.c_str(), "photo sequence: frames fed %d, photos %d of %d, scheduler records %d", &fed, &photos,
                    &wanted, &records);
    EXPECT_EQ(3, wanted) << out;
    EXPECT_EQ(3, photos) << out;
    ASSERT_GT(fed, 0) << out;
    // A frame never gets two records. A step is sent for its delay and once more as its final record; the frames
    // after that until the still pin moves the sequence on (once it took the step's still from the still road) get
    // none, one frame a step while the road takes about a frame time; and the last frame fed may not have reached
    // the 3A side when the count is read.
    EXPECT_LE(records, fed) << out;
    EXPECT_GE(records, fed - wanted - 1) << out;
}

// Each photo of an EV sequence is a still-road JPEG of its own sensor frame: its EXIF exposure time is the exposure
// the sensor log holds for that frame, and the -2 EV photo's grey (the frame's median level) is a quarter of the
// 0 EV one's. Beside the preview the still decision takes only the frames the steps were applied on; beside the record
// stream it takes every frame and the still pin takes, of each step, the frame its settings were last sent for.
TEST_F(StreamSequenceTest, EachPhotoOfAnEvSequenceCarriesItsOwnFramesExposure)
{
    for (const char *preview : {"on", "off"})
    {
        SCOPED_TRACE(std::string("preview ") + preview);
        int status = -1;
        const std::string out = Host("stream --frames 90 --photo sequence=ev:-2,0,2 preview=" + std::string(preview) +
                                         " --out '" + Out().string() + "'",
                                     &status);
        ASSERT_EQ(0, ExitCode(status)) << out;
        int psys = -1, fallback = -1;
        struct Taken
        {
            int ev;
            unsigned frame;
            double exposureUs, metadataUs;
            std::string path;
        };
        std::vector<Taken> taken;
        double low = -1, middle = -1, high = -1;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
        {
            unsigned index = 0, frame = 0;
            int ev = 99;
            double exposureUs = 0, metadataUs = 0;
            char path[512] = {};
            if (std::sscanf(line.c_str(),
                            "photo %u: ev %d, sensor frame %u, exposure %lf us (metadata %lf us), mean %*f, grey %*f, "
                            "%*u bytes to %511s",
                            &index, &ev, &frame, &exposureUs, &metadataUs, path) == 6)
                taken.push_back({ev, frame, exposureUs, metadataUs, path});
            std::sscanf(line.c_str(), "photo sequence: grey ratios %lf : %lf : %lf", &low, &middle, &high);
            std::sscanf(line.c_str(), "driver stills: %d from psys, %d default", &psys, &fallback);
        }
        EXPECT_EQ(0, fallback) << out;
        if (std::string(preview) == "on")
            EXPECT_EQ(3, psys) << out;
        else
            EXPECT_GT(psys, 3) << "a still of every frame\n" << out;
        ASSERT_EQ(3u, taken.size()) << out;
        EXPECT_FALSE(fs::exists(Out() / "photo-4.jpg")) << out;
        const int stops[] = {-2, 0, 2};
        for (size_t k = 0; k < taken.size(); ++k)
        {
            SCOPED_TRACE(taken[k].path);
            EXPECT_EQ(stops[k], taken[k].ev);
            EXPECT_TRUE(k == 0 || taken[k].frame > taken[k - 1].frame) << out;
            // Each step's exposure is longer than the one before: no photo is a frame of the step before.
            EXPECT_TRUE(k == 0 || taken[k].exposureUs > taken[k - 1].exposureUs) << out;
            ASSERT_GT(taken[k].exposureUs, 0.0) << out;
            int read = -1;
            const std::string pnm = RunCommand("djpeg -pnm '" + taken[k].path + "' | head -c 17", &read);
            EXPECT_EQ(0, pnm.compare(0, 15, "P6\n4096 3072\n25"));
            const std::string exif = RunCommand("exiftool -s -s -s -n -ExposureTime '" + taken[k].path + "'", &read);
            ASSERT_EQ(0, read);
            // The block holds the time in microseconds.
            EXPECT_NEAR(taken[k].exposureUs, std::stod(exif) * 1e6, 1.0) << exif;
            // The photo's capture metadata carries the same exposure, in 100-ns units.
            EXPECT_NEAR(taken[k].exposureUs, taken[k].metadataUs, 1.0) << out;
        }
        EXPECT_EQ(1.0, middle) << out;
        EXPECT_NEAR(0.25, low, 0.25 * 0.15) << out;
        fs::remove_all(Out());
    }
}

// A fixed-rate sequence taken while the AE still rises gives a photo a frame, each a still-road JPEG whose EXIF
// exposure time is the one the sensor used for its own frame.
TEST_F(StreamSequenceTest, AFixedRateSequenceGivesAPhotoAFrame)
{
    int status = -1;
    const std::string out = Host("stream --frames 40 --photo sequence=fixed:3 --out '" + Out().string() + "'", &status);
    ASSERT_EQ(0, ExitCode(status)) << out;
    struct Taken
    {
        unsigned frame;
        double exposureUs, metadataUs;
        std::string path;
    };
    std::vector<Taken> taken;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        unsigned index = 0, frame = 0;
        double exposureUs = 0, metadataUs = 0;
        char path[512] = {};
        if (std::sscanf(line.c_str(),
                        "photo %u: ev +0, sensor frame %u, exposure %lf us (metadata %lf us), mean %*f, grey %*f, %*u "
                        "bytes to %511s",
                        &index, &frame, &exposureUs, &metadataUs, path) != 5)
            continue;
        EXPECT_TRUE(taken.empty() || frame > taken.back().frame) << "one photo a frame, in order: " << line;
        taken.push_back({frame, exposureUs, metadataUs, path});
    }
    EXPECT_GE(taken.size(), 3u) << out;
    for (size_t k = 0; k < taken.size(); ++k)
    {
        const std::string &path = taken[k].path;
        int read = -1;
        const std::string pnm = RunCommand("djpeg -pnm '" + path + "' | head -c 17", &read);
        EXPECT_EQ(0, pnm.compare(0, 15, "P6\n4096 3072\n25")) << path;
        if (taken[k].exposureUs <= 0)
            continue; // the last frame's log entry may not be whole yet
        const std::string exif = RunCommand("exiftool -s -s -s -n -ExposureTime '" + path + "'", &read);
        ASSERT_EQ(0, read) << path;
        // The block holds the exposure the sensor log has for the photo's own frame, in microseconds, and so does
        // the photo's capture metadata (in 100-ns units): not a neighbouring frame's while the AE still moves.
        EXPECT_NEAR(taken[k].exposureUs, std::stod(exif) * 1e6, 1.0) << path << "\n" << out;
        EXPECT_NEAR(taken[k].exposureUs, taken[k].metadataUs, 1.0) << path << "\n" << out;
    }
}

// Both kinds of sequence run on the normal still use case in sequence mode (flags 0x21): every photo is a frame
// of still kind 0 that it took and the still road on the device made, and no burst use case runs. (In a fixed-rate
// sequence the transform says yes to every frame; the driver makes a still of those the still stream asked for.)
TEST_F(StreamSequenceTest, SequencesRunOnTheStillUseCaseInSequenceMode)
{
    struct Case
    {
        const char *sequence;
        int photos;
    } cases[] = {{"ev:-2,0,2", 3}, {"fixed:4", 4}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.sequence);
        const fs::path trace = m_temp.Path() / (std::string("trace-") + (c.sequence[0] == 'e' ? "ev" : "fixed"));
        int status = -1;
        const std::string out = RunCommand("ORVEX_TRACE_LEVEL=4 ORVEX_TRACE_FILE='" + trace.string() +
                                               "' ORVEX_SYSROOT='" + (m_temp.Path() / "root").string() + "' '" +
                                               ORVEX_E2E_HOST + "' stream --frames 90 --photo sequence=" + c.sequence +
                                               " --out '" + Out().string() + "' 2>/dev/null",
                                           &status);
        ASSERT_EQ(0, ExitCode(status)) << out;
        int photos = -1, wanted = -1, psys = -1, fallback = -1;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
        {
            std::sscanf(line.c_str(), "photo sequence: frames fed %*d, photos %d of %d", &photos, &wanted);
            std::sscanf(line.c_str(), "driver stills: %d from psys, %d default", &psys, &fallback);
        }
        EXPECT_EQ(c.photos, wanted) << out;
        EXPECT_EQ(c.photos, photos) << out;
        // A fixed-rate sequence may give one more still while the streams stop; each came from the still road.
        EXPECT_GE(psys, c.photos) << out;
        EXPECT_EQ(0, fallback) << out;
        std::ifstream file(trace);
        int taken = 0, otherTaken = 0, burst = 0;
        for (std::string line; std::getline(file, line);)
        {
            if (line.find(" still still: flags ") != std::string::npos && line.find("answer 1") != std::string::npos)
                ++(line.find("flags 0x21 ") != std::string::npos && line.find("kind 0 ") != std::string::npos
                       ? taken
                       : otherTaken);
            if (line.find(" burst still: ") != std::string::npos)
                ++burst;
        }
        EXPECT_GE(taken, psys);
        EXPECT_EQ(0, otherTaken);
        EXPECT_EQ(0, burst);
    }
}

TEST_F(StreamSequenceTest, AnUnreadableSequenceIsAUsageError)
{
    for (const char *sequence : {"ev:", "ev:1,,2", "iso:100", "ev:x", "fixed:0", "fixed:19", "fixed:2x"})
    {
        int status = -1;
        Host(std::string("stream --photo sequence=") + sequence, &status);
        EXPECT_EQ(2, ExitCode(status)) << sequence;
    }
}
