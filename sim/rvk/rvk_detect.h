// The simulated vision library's detector: finds the scene's faces (skin-toned ovals with two dark eyes) in an
// NV12 or YUY2 frame, either way up, by chroma and luma thresholds on a grid of cells and the connected parts of the
// skin mask, and follows a box from frame to frame over the same parts. Plain and deterministic: the same frame gives
// the same answer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rvksim
{
// The image record callers pass (56 bytes, the first 48 the library's).
struct ImageRecord
{
    uint64_t pixels;
    uint32_t size;
    uint32_t width;
    uint32_t height;
    uint32_t format; // 0 NV12, 4 YUY2
    uint32_t pitch;
    int32_t rotation;
    uint8_t track_only;
    uint8_t reserved[15];
    uint32_t default_stride;
    uint32_t frame_format;
};
static_assert(sizeof(ImageRecord) == 56);

constexpr uint32_t kFormatNv12 = 0;
constexpr uint32_t kFormatYuy2 = 4;
// The largest frame side the detector takes.
constexpr uint32_t kMaxSide = 16384;

struct Box
{
    int32_t left, top, right, bottom;
};

struct Face
{
    Box box;
    // Eye centres in pixels.
    int32_t left_eye_x, left_eye_y, right_eye_x, right_eye_y;
};

// The detector's skin test on one pixel's luma and chroma.
bool IsSkin(int y, int u, int v);

// Whether the record describes a frame the detector can read: a known format, sides 1..kMaxSide, a pitch that
// holds a row and a size that holds the frame (the chroma plane included).
bool ValidImage(const ImageRecord &image);

// Faces whose smaller side is at least min_ratio of the frame's smaller side, largest first, at most max; the
// count found (never above max). 0 for an image that is not valid.
size_t DetectFaces(const ImageRecord &image, double min_ratio, Face *out, size_t max);

// The eyes inside a box: false when either half of its upper part holds no dark spot.
bool FindEyes(const ImageRecord &image, const Box &box, Face *face);

// The skin part that overlaps the box most (any shape); false when none does. The box follows it.
bool TrackBox(const ImageRecord &image, Box *box);
} // namespace rvksim
