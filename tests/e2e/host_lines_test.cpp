// The host's lines name what they read: the photo line's size is the JPEG's own frame header.
#include "tools/orvexcam/jpeg_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
std::vector<uint8_t> Segment(uint8_t marker, const std::vector<uint8_t> &body)
{
    const size_t length = body.size() + 2;
    std::vector<uint8_t> out = {0xFF, marker, uint8_t(length >> 8), uint8_t(length)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> Frame(uint8_t marker, uint16_t width, uint16_t height)
{
    return Segment(marker,
                   {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0});
}

std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>> &parts)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t> &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(HostLines, TheJpegSizeIsItsFrameHeadersNotTheThumbnails)
{
    const std::vector<uint8_t> soi = {0xFF, 0xD8};
    // An EXIF block whose thumbnail carries a frame header of its own, inside the APP1 segment.
    const std::vector<uint8_t> thumbnail = Join({soi, Frame(0xC0, 160, 120), {0xFF, 0xD9}});
    const std::vector<uint8_t> app1 = Segment(0xE1, thumbnail);
    const std::vector<uint8_t> tables = Segment(0xC4, {0, 1, 2, 3});
    const std::vector<uint8_t> sos = Segment(0xDA, {1, 1, 0, 0, 63, 0});
    const std::vector<uint8_t> photo = Join({soi, app1, tables, {0xFF, 0xFF}, Frame(0xC0, 4096, 3072), sos});
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(JpegFrameSize(photo, &width, &height));
    EXPECT_EQ(width, 4096u);
    EXPECT_EQ(height, 3072u);
    // A progressive frame is a frame header too; the tables' markers among the start-of-frame codes are not.
    ASSERT_TRUE(JpegFrameSize(Join({soi, Segment(0xCC, {0, 0}), Frame(0xC2, 1920, 1080)}), &width, &height));
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);

    const std::vector<uint8_t> header = Join({soi, app1, tables, Frame(0xC0, 4096, 3072)});
    const struct
    {
        const char *what;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"empty", {}},
        {"no start of image", std::vector<uint8_t>(photo.begin() + 2, photo.end())},
        {"the scan before a frame header", Join({soi, sos, Frame(0xC0, 4096, 3072)})},
        {"the image's end before a frame header", Join({soi, {0xFF, 0xD9}, Frame(0xC0, 4096, 3072)})},
        {"cut inside the frame header", std::vector<uint8_t>(header.begin(), header.end() - 1)},
        {"a segment's length past the end", Join({soi, {0xFF, 0xE1, 0xFF, 0xFF, 0}})},
        {"a length below its own two bytes", Join({soi, {0xFF, 0xE1, 0, 1}, Frame(0xC0, 4096, 3072)})},
        {"a frame header too short for a size", Join({soi, Segment(0xC0, {8, 0, 1, 0})})},
        {"bytes that are no marker", Join({soi, {0x12, 0x34, 0x56, 0x78}})},
    };
    for (const auto &r : refused)
        EXPECT_FALSE(JpegFrameSize(r.bytes, &width, &height)) << r.what;
    // The whole frame header on the last byte of the data is read; one byte short is refused.
    EXPECT_TRUE(JpegFrameSize(header, &width, &height));
}
} // namespace
