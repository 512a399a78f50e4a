// Coded record streams and burst stills on the host: the record stream coded by the machine's encoder and read back
// by ffprobe, a coded start the stream cannot serve, and the matrix cells of both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_command.h"

namespace fs = std::filesystem;

namespace
{
// Each test runs the host binary as a separate process under a temporary root that SetUp has
// prepared, then judges the run by its exit status and by exact fragments of the text it printed.
// Coded output is also checked independently, by having ffprobe decode the file the host wrote.
// The expected fragments are therefore tied to the host's wording, so a change to its messages has
// to be matched here.
class StreamRecordTest : public ::testing::Test
{
  protected:
    std::string Host(const std::string &arguments, int *status)
    {
        // Standard error is merged in, so refusals and errors can be matched in the same text as
        // the report.
        return RunCommand(
            "ORVEX_SYSROOT='" + m_temp.Path().string() + "' '" + ORVEX_E2E_HOST + "' " + arguments + " 2>&1", status);
    }
    void SetUp() override
    {
        int status = -1;
        const std::string out = Host("prepare", &status);
        // A fatal failure here makes GoogleTest skip the test body, so no stream runs on a root
        // that was not prepared.
        ASSERT_EQ(status, 0) << out;
    }
    // What ffprobe reads of an elementary stream: codec, size and the frames it decoded.
    static std::string Probe(const fs::path &file, int *status)
    {
        // With -count_frames ffprobe decodes the stream to fill nb_read_frames, and nw=1 drops the
        // section wrappers, leaving plain key=value lines to search for.
        return RunCommand("ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,nb_read_frames "
                          "-of default=nw=1 '" +
                              file.string() + "'",
                          status);
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's root or output.
    TempDir m_temp;
};
} // namespace

TEST_F(StreamRecordTest, CodedRecordStreamsAreWhatFfprobeReads)
{
    struct Case
    {
        // Serves as the record option's value, the output folder, the file's extension and
        // ffprobe's codec_name, so it must be valid as all four.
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
        // The comma after a count closes the number: "delivered 30, " does not match a run that
        // delivered 300.
        for (const std::string &expected :
             {"record: 1920x1080 " + std::string(c.codec) + ", " + frames + " coded samples",
              "stream 0: frames delivered " + frames + ", from psys " + frames + ", dropped 0",
              "stream 1: frames delivered " + frames + ", ", std::string("live samples 0, buffers 0"),
              std::string("stream: ok")})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        const std::string probe = Probe(out / (std::string("record.") + c.codec), &status);
        EXPECT_EQ(status, 0) << probe;
        for (const std::string &expected : {"codec_name=" + std::string(c.codec), std::string("width=1920"),
                                            std::string("height=1080"), "nb_read_frames=" + frames})
            EXPECT_NE(probe.find(expected), std::string::npos) << expected << "\n" << probe;
    }
}

// Without an encoder on the machine the record stream offers no coded type: an H.264 start is refused before the
// pipeline begins anything, and the transform still shuts down balanced.
TEST_F(StreamRecordTest, ACodedStartWithoutAnEncoderBeginsNoSession)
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

TEST_F(StreamRecordTest, BurstAndCodedCellsOfTheMatrixBalance)
{
    struct Case
    {
        const char *role;
        // Indexed like cycles below: record+burst expects "photos 1 of 1" in start-stop and
        // "photos 2 of 2" in second-session.
        const char *photos[2];
    };
    for (const Case &c : {Case{"record+burst", {"photos 1 of 1", "photos 2 of 2"}},
                          Case{"preview+h264", {"photos 0 of 0", "photos 0 of 0"}}})
    {
        SCOPED_TRACE(c.role);
        int status = -1;
        const std::string text = Host(std::string("stream --matrix=") + c.role, &status);
        EXPECT_EQ(status, 0) << text;
        const char *cycles[] = {"start-stop", "second-session"};
        for (int i = 0; i < 2; ++i)
        {
            const std::string cell = std::string("cell ") + c.role + " " + cycles[i] + ":";
            const size_t at = text.find(cell);
            // Must be fatal, since substr throws when given npos as its start.
            ASSERT_NE(at, std::string::npos) << cell << "\n" << text;
            // Cutting at the newline keeps the second cell's text from satisfying the first cell's
            // checks; on a last line without one, substr clamps the length to the end of the text.
            const std::string line = text.substr(at, text.find('\n', at) - at);
            EXPECT_NE(line.find(c.photos[i]), std::string::npos) << line;
            EXPECT_NE(line.find("released 0,"), std::string::npos) << line;
            EXPECT_NE(line.find("live samples 0, buffers 0: ok"), std::string::npos) << line;
        }
        // One role gives two cells, one for each cycle.
        EXPECT_NE(text.find("matrix: 2 cells, 0 failed"), std::string::npos) << text;
    }
}

// A record stream is NV12, H.264 or HEVC.
TEST_F(StreamRecordTest, RefusesAnUnknownRecordCodec)
{
    int status = -1;
    const std::string text = Host("stream --frames 10 record=vp9", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(text.find("record is nv12, h264 or hevc"), std::string::npos) << text;
}
