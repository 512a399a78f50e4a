// orvexcam photo codes the scene itself: whichever road the frame takes to the encoder (a texture the media runtime
// reads where it lies, memory for WIC, a bracket delivered unmerged and copied into the texture), djpeg decodes the
// photo to the scene's colours at every pixel, within what coding at quality 98 loses. A frame read at the wrong
// row pitch, chroma taken from the wrong rows or a texture left unfilled would show as a picture far from the scene.
#include "run_command.h"
#include "sim/camera/simcamera_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace
{

struct PhotoCase
{
    const char *name;
    const char *arguments;
    unsigned width, height;
};

void PrintTo(const PhotoCase &c, std::ostream *os)
{
    *os << c.name;
}

// A PPM of djpeg's (P6, maxval 255): the pixels, empty when it is not one of that size.
std::vector<unsigned char> ReadPpm(const std::string &path, unsigned width, unsigned height)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    unsigned w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    if (!in || magic != "P6" || w != width || h != height || max != 255)
        return {};
    std::vector<unsigned char> pixels(size_t(width) * height * 3);
    in.read(reinterpret_cast<char *>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return in ? pixels : std::vector<unsigned char>();
}

double Clamp(double v)
{
    return v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v);
}

// The mean absolute difference of each channel between the decoded photo and the scene in RGB (the JPEG's colour
// conversion), and the largest of the three.
double SceneDifference(const std::vector<unsigned char> &rgb, unsigned width, unsigned height)
{
    double sum[3] = {0, 0, 0};
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            // NV12 carries the chroma of each 2 x 2 block's top-left pixel.
            const orvex::simcamera::Yuv luma = orvex::simcamera::ScenePixel(x, y, width, height, 0);
            const orvex::simcamera::Yuv chroma = orvex::simcamera::ScenePixel(x & ~1u, y & ~1u, width, height, 0);
            const double Y = luma.y, U = chroma.u - 128.0, V = chroma.v - 128.0;
            const double expected[3] = {Clamp(Y + 1.402 * V), Clamp(Y - 0.344136 * U - 0.714136 * V),
                                        Clamp(Y + 1.772 * U)};
            const unsigned char *p = &rgb[(size_t(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c)
                sum[c] += std::fabs(p[c] - expected[c]);
        }
    double worst = 0;
    for (double s : sum)
        worst = std::max(worst, s / (double(width) * height));
    return worst;
}

class PhotoPixelsTest : public ::testing::TestWithParam<PhotoCase>
{
};

TEST_P(PhotoPixelsTest, ThePhotoDecodesToTheScene)
{
    const PhotoCase &c = GetParam();
    TempDir temp;
    std::string host;
    ASSERT_TRUE(PrepareRoot(temp, &host));
    const std::string jpeg = (temp.Path() / "photo.jpg").string(), ppm = (temp.Path() / "photo.ppm").string();
    int status = -1;
    const std::string out =
        RunCommand(host + "photo width=" + std::to_string(c.width) + " height=" + std::to_string(c.height) + " " +
                       c.arguments + " out='" + jpeg + "' 2>&1",
                   &status);
    ASSERT_EQ(status, 0) << out;
    RunCommand("djpeg -pnm -outfile '" + ppm + "' '" + jpeg + "'", &status);
    ASSERT_EQ(status, 0);
    const std::vector<unsigned char> rgb = ReadPpm(ppm, c.width, c.height);
    ASSERT_FALSE(rgb.empty()) << "djpeg did not decode a " << c.width << "x" << c.height << " picture";
    EXPECT_LE(SceneDifference(rgb, c.width, c.height), 2.0) << out;
}

// 640 and 646 wide: rows of the texture lie further apart than the width, as they do at every size; 482 rows: a
// last band of coded rows the frame only partly fills.
INSTANTIATE_TEST_SUITE_P(Roads, PhotoPixelsTest,
                         ::testing::Values(PhotoCase{"MediaRuntime", "", 640, 480},
                                           PhotoCase{"MediaRuntimeUnevenSize", "", 646, 482},
                                           PhotoCase{"Wic", "sw=1", 646, 482},
                                           PhotoCase{"BracketUnmerged", "hdr=1", 646, 482}),
                         [](const ::testing::TestParamInfo<PhotoCase> &info) { return std::string(info.param.name); });

} // namespace
