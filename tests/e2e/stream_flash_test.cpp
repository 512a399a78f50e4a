// orvexcam stream --photo flash: a photo with the flash on while the preview runs. The controller's pre-flash lights
// frame after frame until its exposure is settled, the main flash fires on the one frame after it and the still pin
// takes that frame; the host prints the 3A side's frames beside the driver's flash log. The same dark scene without
// the flash gives a darker photo: djpeg reads both, exiftool reads whether the flash fired.
#include "run_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
// "12,13,14" or "none".
std::set<unsigned> Frames(const std::string &list)
{
    std::set<unsigned> frames;
    if (list == "none")
        return frames;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        frames.insert(static_cast<unsigned>(std::stoul(item)));
    return frames;
}

// The word after `key` up to the next comma-space, space or line end.
std::string Field(const std::string &out, const std::string &key)
{
    const size_t at = out.find(key);
    if (at == std::string::npos)
        return "";
    const size_t from = at + key.size();
    const size_t end = out.find_first_of(" \n", from);
    std::string value = out.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (!value.empty() && value.back() == ',')
        value.pop_back();
    return value;
}

// The mean of every sample djpeg decodes from the photo; -1 when it cannot read it.
double MeanOf(const fs::path &photo, std::string *header)
{
    int status = -1;
    const std::string pnm = RunCommand("djpeg -pnm '" + photo.string() + "'", &status);
    if (status != 0)
        return -1.0;
    // "P6\nW H\n255\n" then the samples.
    size_t pos = 0;
    for (int lines = 0; lines < 3 && pos != std::string::npos; ++lines)
        pos = pnm.find('\n', pos) + 1;
    if (pos == 0 || pos >= pnm.size())
        return -1.0;
    *header = pnm.substr(0, pos - 1);
    double sum = 0.0;
    for (size_t i = pos; i < pnm.size(); ++i)
        sum += static_cast<unsigned char>(pnm[i]);
    return sum / static_cast<double>(pnm.size() - pos);
}

class StreamFlashTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
    }
    std::string Host(const std::string &arguments, int *status)
    {
        return RunCommand("ORVEX_SYSROOT='" + (m_temp.Path() / "root").string() + "' '" + ORVEX_E2E_HOST + "' " +
                              arguments + " 2>/dev/null",
                          status);
    }
    TempDir m_temp;
};

TEST_F(StreamFlashTest, TheMainFlashLightsThePhotosFrameAfterThePreFlashAndBrightensADarkScene)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    const fs::path folder = m_temp.Path() / "out";
    out = Host("stream --photo flash --out '" + folder.string() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("flash control: 0x00000000"), std::string::npos) << out;
    EXPECT_NE(out.find("flash photo: agrees with the driver's flash log"), std::string::npos) << out;

    // The 3A side: the pre-flash frames it ran on and the photo's frame; the driver: every frame each light lit.
    const std::set<unsigned> seen = Frames(Field(out, "flash photo: 3a pre-flash frames "));
    const std::string photoFrame = Field(out, "main-flash frame ");
    const std::set<unsigned> torch = Frames(Field(out, "driver flash log: torch frames "));
    const std::set<unsigned> pre = Frames(Field(out, ", pre-flash frames "));
    const std::set<unsigned> main = Frames(Field(out, "main-flash frames "));
    ASSERT_FALSE(photoFrame.empty() || photoFrame == "unknown") << out;
    ASSERT_FALSE(pre.empty()) << out;
    ASSERT_FALSE(seen.empty()) << out;
    EXPECT_TRUE(torch.empty()) << "the pre-flash is the flash's own, not the torch: " << out;
    // The pre-flash lights an unbroken run of frames, more than one (its exposure is measured before it ends).
    EXPECT_GE(pre.size(), 2u) << out;
    EXPECT_EQ(*pre.rbegin() - *pre.begin() + 1, pre.size()) << out;
    // The 3A side's pre-flash runs lie within the pre-flash; the main-flash frame takes, for its photo, the results
    // of the run that fired the main flash, so its preview frame may carry them too. No frame after it does.
    for (unsigned frame : seen)
    {
        EXPECT_GE(frame, *pre.begin()) << out;
        EXPECT_LE(frame, *pre.rbegin() + 1) << out;
    }
    // One main flash, on the frame after the pre-flash, and it is the photo's.
    ASSERT_EQ(main.size(), 1u) << out;
    EXPECT_EQ(*main.begin(), *pre.rbegin() + 1) << out;
    EXPECT_EQ(std::to_string(*main.begin()), photoFrame) << out;

    // Without the flash nothing is lit and the photo of the same scene is darker.
    EXPECT_NE(out.find("lit frames 0"), std::string::npos) << out;
    std::string header, plainHeader;
    const double lit = MeanOf(folder / "photo-flash.jpg", &header);
    const double plain = MeanOf(folder / "photo-noflash.jpg", &plainHeader);
    EXPECT_EQ(header, "P6\n1920 1080\n255");
    EXPECT_EQ(plainHeader, "P6\n1920 1080\n255");
    ASSERT_GT(plain, 0.0);
    EXPECT_GT(lit, plain * 1.3) << "flash " << lit << ", without " << plain;
    for (const auto &[photo, flash] : {std::pair<const char *, const char *>{"photo-flash.jpg", "Fired\n"},
                                       std::pair<const char *, const char *>{"photo-noflash.jpg", "No Flash\n"}})
    {
        out = RunCommand("exiftool -s3 -Flash '" + (folder / photo).string() + "'", &status);
        EXPECT_EQ(status, 0) << photo;
        EXPECT_EQ(out, flash) << photo;
        // The simulated module's lens: 3.67 mm, as its characterisation gives it.
        out = RunCommand("exiftool -n -s3 -FocalLength '" + (folder / photo).string() + "'", &status);
        EXPECT_EQ(status, 0) << photo;
        EXPECT_EQ(out, "3.67\n") << photo;
    }
}

// On a lit scene the main flash's exposure, taken from the pre-flash's measurement, gives a photo as bright as the
// one without the flash: their means within half a stop (the codes' ratio on the sRGB curve, about 2.2 per stop).
TEST_F(StreamFlashTest, OnALitSceneTheFlashPhotoKeepsTheNoFlashPhotosLevel)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    const fs::path folder = m_temp.Path() / "lit";
    out = Host("stream --photo flash brightness=1 --out '" + folder.string() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("flash photo: agrees with the driver's flash log"), std::string::npos) << out;
    std::string header, plainHeader;
    const double lit = MeanOf(folder / "photo-flash.jpg", &header);
    const double plain = MeanOf(folder / "photo-noflash.jpg", &plainHeader);
    ASSERT_GT(lit, 0.0);
    ASSERT_GT(plain, 0.0);
    const double stops = 2.2 * std::log2(lit / plain);
    EXPECT_LE(std::fabs(stops), 0.5) << "flash " << lit << ", without " << plain;
}
} // namespace
