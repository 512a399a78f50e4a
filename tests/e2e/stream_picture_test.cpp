// What a user of the host sees of the camera: every stream run given a folder leaves the last preview frame it
// delivered there as preview.png, whatever scene and option it ran, beside the pictures of its own.
#include "run_command.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class StreamPictureTest : public ::testing::Test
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

// The white balance's settling as the host prints it: "white balance over N frames from frame F, red gain A to B,
// frame-to-frame change at most red R %, blue U %"; false without the line.
struct Settling
{
    unsigned frames = 0, from = 0;
    double least = 0, most = 0, red = 0, blue = 0;
};
bool ReadSettling(const std::string &out, Settling *s)
{
    const size_t at = out.find("white balance over ");
    return at != std::string::npos &&
           std::sscanf(out.c_str() + at,
                       "white balance over %u frames from frame %u, red gain %lf to %lf, frame-to-frame change at "
                       "most red %lf %%, blue %lf %%",
                       &s->frames, &s->from, &s->least, &s->most, &s->red, &s->blue) == 6;
}

// The width and height a PNG file's header gives; false for a file that is not a PNG.
bool PngSize(const fs::path &path, uint32_t *width, uint32_t *height)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char *>(head), sizeof(head));
    if (!in || head[1] != 'P' || head[2] != 'N' || head[3] != 'G' || std::string(head + 12, head + 16) != "IHDR")
        return false;
    const auto be = [&](int at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
    };
    *width = be(16);
    *height = be(20);
    return true;
}
} // namespace

// The scene runs, the 3A run, the controls run, the GPU run and the flash photo each write the preview they showed
// last; before, only the plain run did. A photo run writes its JPEG there too.
TEST_F(StreamPictureTest, EveryRunGivenAFolderWritesItsLastPreview)
{
    struct Case
    {
        const char *arguments;
        const char *also; // another picture the run writes, or null
    };
    const Case cases[] = {
        {"--frames 12 scene=chart illuminant=A", nullptr},
        {"--frames 12 --3a scene=texture", nullptr},
        {"--frames 30 --control zoom=1", nullptr},
        {"--frames 8 zoom=1", "preview_gpu.png"},
        {"--photo=flash", "photo-flash.jpg"},
    };
    int index = 0;
    for (const Case &c : cases)
    {
        const fs::path folder = m_temp.Path() / ("run" + std::to_string(index++));
        int status = -1;
        const std::string out =
            Host(std::string("stream ") + c.arguments + " --out '" + folder.string() + "'", &status);
        EXPECT_EQ(0, ExitCode(status)) << c.arguments << "\n" << out;
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(PngSize(folder / "preview.png", &width, &height)) << c.arguments << "\n" << out;
        EXPECT_EQ(1280u, width) << c.arguments;
        EXPECT_EQ(720u, height) << c.arguments;
        std::error_code ec;
        if (c.also != nullptr)
        {
            EXPECT_GT(fs::file_size(folder / c.also, ec), 1000u) << c.arguments << ": " << c.also;
        }
    }
}

// The delivered preview shows the scene upright: the module is mounted turned by half a turn (its device settings'
// rotation angle) and sees the scene so, the transform turns its frames back. In the last frame of the plain run the
// chart's white patch is at the left end of its grey row and the black one at the right, in the upper half, and the
// grey strip below the chart runs from dark at the left to light at the right; upside down, each of these places
// shows the plain background.
TEST_F(StreamPictureTest, ThePreviewIsUpright)
{
    const fs::path folder = m_temp.Path() / "upright";
    int status = -1;
    const std::string out = Host("stream --frames 12 --out '" + folder.string() + "'", &status);
    ASSERT_EQ(0, ExitCode(status)) << out;
    std::ifstream in(folder / "preview_last.nv12", std::ios::binary);
    std::vector<unsigned char> frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr uint32_t kW = 1280, kH = 720;
    ASSERT_GE(frame.size(), size_t(kW) * kH * 3 / 2);
    // The mean luma over a small square around a point given in fractions of the frame.
    const auto luma = [&](double u, double t) {
        double sum = 0;
        int n = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx, ++n)
                sum += frame[size_t(t * kH + dy) * kW + size_t(u * kW + dx)];
        return sum / n;
    };
    // The grey row is the chart's fourth (rows of 0.1 from 0.05), its six patches 0.8 / 6 wide from 0.1.
    const double white = luma(0.1 + 0.5 * 0.8 / 6, 0.40), black = luma(0.1 + 5.5 * 0.8 / 6, 0.40);
    EXPECT_GT(white, black + 120) << "white " << white << ", black " << black;
    // The strip lies from 0.48 to 0.55 of the height.
    const double dark = luma(0.05, 0.515), light = luma(0.85, 0.515);
    EXPECT_GT(light, dark + 80) << "strip from " << dark << " to " << light;
}

// The plain road is the measured road: with every stage's section read by the device, the chart under daylight,
// tungsten and fluorescent light is neutral on the delivered frames (frames 30 on), by the host's own chart
// measurement. Before, the device held the white balance at the model's fixed gains and the chart under tungsten
// came out orange (grey delta-E about 17). At the default EV the greys but white stay below the clip: before, the
// device's ISP scaled every frame by 1 / 0.6 beside the sections' gains, and the two lightest greys clipped.
TEST_F(StreamPictureTest, TheChartIsNeutralUnderEachLightOnThePlainRoad)
{
    const struct
    {
        const char *light;
        double most;
    } cases[] = {{"D65", 3.0}, {"A", 3.0}, {"F2", 5.0}};
    for (const auto &c : cases)
    {
        int status = -1;
        const std::string out = Host(std::string("stream --frames 90 scene=chart illuminant=") + c.light + " --out '" +
                                         (m_temp.Path() / c.light).string() + "'",
                                     &status);
        ASSERT_EQ(0, ExitCode(status)) << out;
        const size_t at = out.find("measure: awb: illuminant ");
        ASSERT_NE(at, std::string::npos) << out;
        char named[16] = {};
        double cct = 0, grey = -1, chart = -1;
        ASSERT_EQ(4, std::sscanf(out.c_str() + at,
                                 "measure: awb: illuminant %15[^,], cct %lf, grey delta-E %lf, chart "
                                 "delta-E %lf",
                                 named, &cct, &grey, &chart))
            << out;
        EXPECT_LT(grey, c.most) << c.light << "\n" << out;
        EXPECT_GE(grey, 0.0) << c.light;
        // At the default EV every grey but white keeps below the clip (255): the picture carries the exposure the
        // loop chose and no gain beside it.
        const size_t greysAt = out.find("measure: greys: ");
        ASSERT_NE(greysAt, std::string::npos) << out;
        double greys[6] = {}, midGrey = 0;
        ASSERT_EQ(7, std::sscanf(out.c_str() + greysAt,
                                 "measure: greys: white to black %lf %lf %lf %lf %lf %lf of 255, mid-grey x%lf",
                                 &greys[0], &greys[1], &greys[2], &greys[3], &greys[4], &greys[5], &midGrey))
            << out;
        for (int i = 1; i < 6; ++i)
        {
            EXPECT_LT(greys[i], 254.5) << c.light << " grey " << i << "\n" << out;
            EXPECT_LT(greys[i], greys[i - 1]) << c.light << " grey " << i;
        }
        // And mid-grey shows at its reflectance within 10 %: the exposure meters the statistics behind the lens's
        // shading correction, and the module's median target puts an 18 % grey where the picture shows it at 18 %.
        EXPECT_NEAR(midGrey, 1.0, 0.1) << c.light << "\n" << out;
    }
}

// On every scene the white balance settles: from frame 30 on its gains change by less than 2 % from one delivered
// frame to the next.
TEST_F(StreamPictureTest, TheWhiteBalanceSettlesOnEveryScene)
{
    for (const char *scene : {"chart", "cut", "backlight", "document", "barcode", "dim", "high-key", "window",
                              "checkerboard", "chart-low", "flat", "portrait", "texture"})
    {
        int status = -1;
        const std::string out = Host(std::string("stream --frames 45 scene=") + scene, &status);
        ASSERT_EQ(0, ExitCode(status)) << scene << "\n" << out;
        Settling s;
        ASSERT_TRUE(ReadSettling(out, &s)) << scene << "\n" << out;
        EXPECT_GE(s.frames, 10u) << scene;
        EXPECT_LT(s.red, 2.0) << scene;
        EXPECT_LT(s.blue, 2.0) << scene;
        EXPECT_GT(s.least, 0.5) << scene;
    }
}

// The moving faces (the vision library installed) keep the white balance where it settled: every frame examined
// finds its faces and hands them to the 3A controller, and from frame 30 on the gains change by less than 2 % from
// one frame to the next. The skin used to leave the simulated detector's chroma range while the white balance
// settled, so that early examined frames handed no faces on.
TEST_F(StreamPictureTest, TheMovingFacesWhiteBalanceSettles)
{
    int status = -1;
    std::string out = Host("prepare rvk=1", &status);
    ASSERT_EQ(0, status) << out;
    out = Host("stream faces=2 --frames 90 --out '" + (m_temp.Path() / "faces").string() + "'", &status);
    EXPECT_EQ(0, ExitCode(status)) << out;
    Settling s;
    ASSERT_TRUE(ReadSettling(out, &s)) << out;
    EXPECT_GE(s.frames, 50u) << out;
    EXPECT_LT(s.red, 2.0) << out;
    EXPECT_LT(s.blue, 2.0) << out;
    unsigned examined = 0, total = 0, found = 0, reports = 0, handed = 0, metadata = 0;
    double iou = 0;
    const size_t at = out.find("faces: frames ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(7, std::sscanf(out.c_str() + at, "faces: frames %u/%u found %u iou %lf reports %u 3a %u metadata %u",
                             &examined, &total, &found, &iou, &reports, &handed, &metadata))
        << out;
    // Under daylight the faces are found on every examined frame, and each frame's faces reach the 3A.
    EXPECT_EQ(found, examined) << out;
    EXPECT_EQ(handed, found) << out;
}

// The photo is full range as a JFIF reader takes it: djpeg decodes the chart's white patch (sRGB 243 in the chart's
// own values) at 247 or more, past the 235 a limited-range coding gives even a white at the clip, and its black patch
// well below, in the upright photo. The still road used to code limited range, so the white came out of the reader
// at 236. And the photo is shaded as the preview is: the white patch, at the chart's left end, shows the exposure
// the mid-grey near the middle shows, within 2 % (linear level over the patch's own). The still road used to pass
// the module's shading uncorrected past the model's plain falloff, and its white came out at 244, 4 % under the
// mid-grey's exposure.
TEST_F(StreamPictureTest, ThePhotoIsFullRangeForItsReader)
{
    const fs::path folder = m_temp.Path() / "photo";
    int status = -1;
    const std::string out = Host("stream --frames 90 --photo --out '" + folder.string() + "'", &status);
    ASSERT_EQ(0, ExitCode(status)) << out;
    const fs::path ppm = folder / "photo.ppm";
    const std::string decoded =
        RunCommand("djpeg -pnm '" + (folder / "photo.jpg").string() + "' > '" + ppm.string() + "' 2>&1", &status);
    ASSERT_EQ(0, ExitCode(status)) << decoded;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    unsigned width = 0, height = 0, most = 0;
    in >> magic >> width >> height >> most;
    in.get();
    ASSERT_EQ("P6", magic);
    ASSERT_EQ(4096u, width);
    ASSERT_EQ(3072u, height);
    ASSERT_EQ(255u, most);
    std::vector<unsigned char> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(rgb.size(), size_t(width) * height * 3);
    const auto level = [&](double u, double t) {
        double sum = 0;
        int n = 0;
        for (int dy = -16; dy <= 16; dy += 4)
            for (int dx = -16; dx <= 16; dx += 4, n += 3)
                for (int c = 0; c < 3; ++c)
                    sum += rgb[(size_t(t * height + dy) * width + size_t(u * width + dx)) * 3 + c];
        return sum / n;
    };
    // The photo is the whole 4:3 array: the scene's 16:9 band lies in its rows 384 to 2687.
    const double grey_row = (384 + 0.40 * 2304) / 3072;
    const double white = level(0.1 + 0.5 * 0.8 / 6, grey_row), black = level(0.1 + 5.5 * 0.8 / 6, grey_row);
    EXPECT_GE(white, 247.0) << out;
    EXPECT_LT(black, white - 100) << out;
    // Linear light of an sRGB code.
    const auto linear = [](double code) {
        const double v = code / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The chart's white and mid-grey (its fourth grey) as their own sRGB codes give them.
    const double midGrey = level(0.1 + 3.5 * 0.8 / 6, grey_row);
    const double whiteExposure = linear(white) / linear(243), midExposure = linear(midGrey) / linear(122);
    ASSERT_GT(midExposure, 0.0);
    EXPECT_NEAR(whiteExposure / midExposure, 1.0, 0.02) << "white " << white << ", mid-grey " << midGrey << "\n" << out;
}

// The photo's greys are the preview's of the same raw frame: the host reads the decoded JPEG as it reads a preview
// frame (each grey's highest channel as an sRGB code, over the patch's inner area) and the preview frame made of the
// raw frame the still was made of; every grey agrees within 2 codes. A still road that coded limited range, took the
// range step twice, missed the tone curve or ran on a raw frame of another exposure parts from it by more.
TEST_F(StreamPictureTest, ThePhotosGreysAreThePreviewsOfTheSameRawFrame)
{
    const fs::path folder = m_temp.Path() / "greys";
    int status = -1;
    const std::string out = Host("stream --frames 30 --photo --out '" + folder.string() + "'", &status);
    ASSERT_EQ(0, ExitCode(status)) << out;
    const auto greys = [&](const char *line, std::array<double, 6> *codes) {
        const size_t at = out.find(line);
        if (at == std::string::npos)
            return false;
        const size_t from = out.find("greys: white to black ", at);
        auto &c = *codes;
        return from != std::string::npos &&
               std::sscanf(out.c_str() + from, "greys: white to black %lf %lf %lf %lf %lf %lf", &c[0], &c[1], &c[2],
                           &c[3], &c[4], &c[5]) == 6;
    };
    std::array<double, 6> photo{}, preview{};
    ASSERT_TRUE(greys("photo greys: ", &photo)) << out;
    ASSERT_TRUE(greys("photo's raw frame ", &preview)) << out;
    for (size_t i = 0; i < photo.size(); ++i)
        EXPECT_NEAR(preview[i], photo[i], 2.0) << "grey " << i << "\n" << out;
    // Full range as the reader takes it: the white past the 235 of a limited-range coding.
    EXPECT_GE(photo[0], 247.0) << out;
}

// The photo's shading is the preview's of the same raw frame: over the chart scene's grey background the host
// prints the ratio of the photo's linear light to the preview's per band of the scene's rows, from its top and its
// bottom, and every band agrees within 1 %. A still road whose table was cut for the video's band and spread over the
// whole array darkened the band's edges to 0.96 of the preview and its rows a tenth in to 0.97.
TEST_F(StreamPictureTest, ThePhotosShadingIsThePreviewsOfTheSameRawFrame)
{
    const fs::path folder = m_temp.Path() / "shading";
    int status = -1;
    const std::string out = Host("stream --frames 30 --photo --out '" + folder.string() + "'", &status);
    ASSERT_EQ(0, ExitCode(status)) << out;
    const size_t at = out.find("photo / preview over the background by rows, top / bottom: ");
    ASSERT_NE(std::string::npos, at) << out;
    double r[8] = {};
    ASSERT_EQ(8, std::sscanf(out.c_str() + at,
                             "photo / preview over the background by rows, top / bottom: edge %lf %lf, tenth %lf %lf, "
                             "quarter %lf %lf, middle %lf %lf",
                             &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7]))
        << out;
    static constexpr const char *kBands[8] = {"top edge",    "bottom edge",    "top tenth", "bottom tenth",
                                              "top quarter", "bottom quarter", "middle",    "middle below"};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(r[i], 1.0, 0.01) << kBands[i] << "\n" << out;
}

// The photo keeps the detail its raw frame has: the host measures the 10-90 % rise of the chart's patch edges in the
// decoded JPEG, within 1.6 pixels across rows and across columns. An ISP that made one colour sample of each 2 x 2
// block of sites and scaled that up rose in 5.7 and 4.5; a still made of the binned 16:9 mode, its 2048x1152 frame
// stretched onto the 4096x3072 still, in 2.7 and 2.3. The still's sensor mode reads the whole array unbinned.
TEST_F(StreamPictureTest, ThePhotosEdgesKeepTheirSharpness)
{
    const fs::path folder = m_temp.Path() / "sharp";
    int status = -1;
    const std::string out = Host("stream --frames 30 --photo --out '" + folder.string() + "'", &status);
    ASSERT_EQ(0, ExitCode(status)) << out;
    const size_t at = out.find("edge rise 10-90 % ");
    ASSERT_NE(std::string::npos, at) << out;
    double rows = 0, columns = 0;
    ASSERT_EQ(2, std::sscanf(out.c_str() + at, "edge rise 10-90 %% %lf px across rows, %lf px across columns", &rows,
                             &columns))
        << out;
    EXPECT_GT(rows, 0.7) << out;
    EXPECT_LE(rows, 1.6) << out;
    EXPECT_GT(columns, 0.7) << out;
    EXPECT_LE(columns, 1.6) << out;
}
