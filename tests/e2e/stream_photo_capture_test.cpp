// orvexcam stream --photo=hdr|ull: the multi-frame captures on the transform's own road. The HDR control SET on the
// transform reaches the 3A controller as the driver's control event, the photo trigger arms the capture, the still
// pin takes the frames the capture asks for while its bracket reaches the simulated sensor, and the merge reads
// three frames of different exposures; the capture's dumps show them. Without the computational-photography
// stand-in the still goes out unmerged; the low-light control makes the capture active, and since the controller
// never sets the mode flags that start it, its photo goes out unmerged too. djpeg reads every photo.
#include "run_command.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class StreamPhotoCaptureTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        m_host = m_temp.Path() / "host" / fs::path(ORVEX_E2E_HOST).filename();
        fs::create_directories(m_host.parent_path());
        std::error_code ec;
        fs::create_hard_link(ORVEX_E2E_HOST, m_host, ec);
        if (ec)
            fs::copy_file(ORVEX_E2E_HOST, m_host);
    }
    std::string Host(const std::string &arguments, int *status)
    {
        return RunCommand("ORVEX_SYSROOT='" + Root().string() + "' ORVEX_TRACE_LEVEL=4 ORVEX_TRACE_FILE='" +
                              Trace().string() + "' '" + m_host.string() + "' " + arguments + " 2>/dev/null",
                          status);
    }
    fs::path Root() const
    {
        return m_temp.Path() / "root";
    }
    fs::path Trace() const
    {
        return m_temp.Path() / "trace.txt";
    }
    std::string TraceText() const
    {
        std::ifstream file(Trace());
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // djpeg's view of the photo: "P6\n1920 1080\n255" for a whole one.
    static std::string PnmHeader(const fs::path &photo)
    {
        int status = -1;
        const std::string pnm = RunCommand("djpeg -pnm '" + photo.string() + "' | head -c 17", &status);
        return status == 0 ? pnm : std::string();
    }
    std::vector<std::string> HdrDumps() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(Root() / "c" / "ProgramData" / "Orvex" / "Camera" / "MFT0", ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_temp;
    fs::path m_host;
};

TEST_F(StreamPhotoCaptureTest, TheHdrControlAndATriggerMergeThreeBracketedStills)
{
    int status = -1;
    std::string out = Host("prepare cp=1", &status);
    ASSERT_EQ(status, 0) << out;
    const fs::path folder = m_temp.Path() / "out";
    out = Host("stream --photo=hdr --out '" + folder.string() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    const size_t at = out.find("hdr: merged 3 frames mean ");
    ASSERT_NE(at, std::string::npos) << out;
    double mean = 0, dark = 0, bright = 0;
    ASSERT_EQ(
        std::sscanf(out.c_str() + at, "hdr: merged 3 frames mean %lf (dark %lf, bright %lf)", &mean, &dark, &bright), 3)
        << out;
    EXPECT_LT(dark, mean) << out;
    EXPECT_LT(mean, bright) << out;
    // Two stops either side of the regular exposure: frames far apart, not noise around one exposure.
    EXPECT_GT(bright - dark, 60.0) << out;
    // The chart's bar moved between the bracketed stills; the merged photo shows it once.
    const size_t bar = out.find("hdr: copies of the moving bar ");
    ASSERT_NE(bar, std::string::npos) << out;
    int copies = 0, moved = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + bar,
                          "hdr: copies of the moving bar in the merged frame %d (it moved up to %d columns", &copies,
                          &moved),
              2)
        << out;
    EXPECT_EQ(copies, 1) << out;
    EXPECT_GE(moved, 8) << out;
    EXPECT_NE(out.find("photos delivered 1\n"), std::string::npos) << out;
    EXPECT_NE(TraceText().find("CAdvCIHDR::SetConfig: configuration 0x9, enabled"), std::string::npos);
    // One capture: its three sources under one dump counter, the merged frame under the next.
    EXPECT_EQ(HdrDumps(), (std::vector<std::string>{"HDR_1920x1080_0000_0.nv12", "HDR_1920x1080_0000_1.nv12",
                                                    "HDR_1920x1080_0000_2.nv12", "HDR_1920x1080_0001_4.nv12"}));
    EXPECT_EQ(PnmHeader(folder / "photo_hdr.jpg"), "P6\n1920 1080\n255\n") << out;
}

TEST_F(StreamPhotoCaptureTest, WithoutTheLibraryTheHdrPhotoGoesOutUnmerged)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    const fs::path folder = m_temp.Path() / "out";
    out = Host("stream --photo=hdr --out '" + folder.string() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("hdr: not available, delivered unmerged"), std::string::npos) << out;
    EXPECT_EQ(out.find("hdr: merged"), std::string::npos) << out;
    EXPECT_NE(TraceText().find("CAdvCIHDR::SetConfig: configuration 0x9, enabled"), std::string::npos);
    EXPECT_TRUE(HdrDumps().empty());
    EXPECT_EQ(PnmHeader(folder / "photo_hdr.jpg"), "P6\n1920 1080\n255\n") << out;
}

TEST_F(StreamPhotoCaptureTest, TheLowLightControlMakesTheCaptureActiveAndThePhotoGoesOutUnmerged)
{
    int status = -1;
    std::string out = Host("prepare cp=1", &status);
    ASSERT_EQ(status, 0) << out;
    const fs::path folder = m_temp.Path() / "out";
    out = Host("stream --photo=ull --out '" + folder.string() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("ull: configuration word 2 sent; no capture armed (mode flags 0), delivered unmerged"),
              std::string::npos)
        << out;
    const std::string trace = TraceText();
    EXPECT_NE(trace.find("CAdvCIULL::SetConfig: configuration word 2, active"), std::string::npos);
    EXPECT_EQ(trace.find("low-light capture armed"), std::string::npos);
    EXPECT_EQ(PnmHeader(folder / "photo_ull.jpg"), "P6\n1920 1080\n255\n") << out;
}

TEST_F(StreamPhotoCaptureTest, AnUnknownCaptureIsRefused)
{
    int status = -1;
    Host("prepare", &status);
    const std::string out = Host("stream --photo=hdx --out '" + (m_temp.Path() / "out").string() + "'", &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << out;
}
} // namespace
