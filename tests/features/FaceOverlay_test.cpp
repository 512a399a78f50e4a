// The face and object overlays: the rows and columns they draw in NV12 and YUY2, and every edge held to the frame
// (odd heights, chroma rows, pitch, boxes before the origin or far beyond the frame).
#include "features/FaceOverlay.h"

#include "media_samples.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>
#include <vector>

namespace
{
// These go into frameFormat. The drawing takes 4 and 6, while 0 is refused below with
// E_UNEXPECTED.
constexpr UINT32 kNv12 = 4;
constexpr UINT32 kYuy2 = 6;
// Drawn pixels are recognised only by differing from this value, so it must stay different from
// the overlay's luma and chroma values.
constexpr BYTE kBackground = 0x11;

// A frame in a buffer of exactly its size, so that the sanitizer sees any write past it.
struct TestFrame
{
    // The order matters: OverlayFrameBytes works from the descriptor, so format, height and pitch
    // must be set before the buffer is sized, and size and pixels can only be taken from the
    // finished buffer. Since pixels holds the address of this object's own bytes, a copied
    // TestFrame would still point at the buffer of the first one.
    TestFrame(UINT32 format, UINT32 width, UINT32 height, UINT32 pitch)
    {
        frame.frameFormat = format;
        frame.libraryFormat = format == kYuy2 ? kRvkFormatYuy2 : kRvkFormatNv12;
        frame.width = width;
        frame.height = height;
        frame.pitch = pitch;
        bytes.assign(OverlayFrameBytes(frame), kBackground);
        frame.size = static_cast<UINT32>(bytes.size());
        frame.pixels = reinterpret_cast<UINT64>(bytes.data());
    }
    // Here x is a byte offset in the row. In NV12 that is also the pixel column; in YUY2 a pixel
    // takes two bytes, so those tests index bytes themselves.
    BYTE Luma(UINT32 x, UINT32 y) const
    {
        return bytes[y * frame.pitch + x];
    }
    // NV12 only: the chroma plane starts after pitch * height luma bytes, at 3072 for a 64x48
    // frame with pitch 64. Each of its rows serves two luma rows, with U and V bytes alternating.
    BYTE Chroma(UINT32 x, UINT32 row) const
    {
        return bytes[frame.pitch * frame.height + row * frame.pitch + x];
    }
    FaceFrameDescriptor frame = {};
    std::vector<BYTE> bytes;
};

// Owns the entries that its result set points to, so it must outlive the drawing call and must not
// be copied: the copy's set would refer to the first object's array.
struct Faces
{
    explicit Faces(std::vector<RvkRegion> boxes)
    {
        set.faces = entries;
        set.count = static_cast<INT32>(boxes.size());
        // There is no bound check here, so a caller may pass at most kRvkMaxResults boxes.
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            entries[i].left = boxes[i].left;
            entries[i].top = boxes[i].top;
            entries[i].right = boxes[i].right;
            entries[i].bottom = boxes[i].bottom;
        }
    }
    RvkFaceEntry entries[kRvkMaxResults] = {};
    FaceResultSet set = {};
};

std::set<std::pair<UINT32, UINT32>> DrawnLuma(const TestFrame &f)
{
    std::set<std::pair<UINT32, UINT32>> drawn;
    // The scan runs to the pitch and not to the width, so a pixel drawn into the row padding also
    // turns up in the set.
    for (UINT32 y = 0; y < f.frame.height; ++y)
        for (UINT32 x = 0; x < f.frame.pitch; ++x)
            if (f.Luma(x, y) != kBackground)
                drawn.insert({x, y});
    return drawn;
}

// The luma pixels of a two-pixel rectangle: edge rows over [left, right), side columns over rows [top, bottom).
std::set<std::pair<UINT32, UINT32>> Rectangle(std::vector<UINT32> rows, UINT32 left, UINT32 right,
                                              std::vector<UINT32> columns, UINT32 top, UINT32 bottom)
{
    // A set lets the corners, which belong to both an edge row and a side column, be inserted
    // twice without harm.
    std::set<std::pair<UINT32, UINT32>> pixels;
    for (UINT32 y : rows)
        for (UINT32 x = left; x < right; ++x)
            pixels.insert({x, y});
    for (UINT32 x : columns)
        for (UINT32 y = top; y < bottom; ++y)
            pixels.insert({x, y});
    return pixels;
}

// NV12 shares one chroma pair between 2x2 pixels, so corners go down to even numbers: 11, 7, 51,
// 31 become 10, 6, 50, 30. Right and bottom are exclusive, which puts the last pairs at columns 48
// and 49 and rows 28 and 29.
TEST(FaceOverlay, Nv12FaceDrawsItsEvenCorners)
{
    TestFrame f(kNv12, 64, 48, 64);
    Faces faces({{11, 7, 51, 31}});
    ASSERT_EQ(DrawFaceRectsOnImage(&faces.set, &f.frame, nullptr), S_OK);
    EXPECT_EQ(DrawnLuma(f), Rectangle({6, 7, 28, 29}, 10, 50, {10, 11, 48, 49}, 6, 30));
    EXPECT_EQ(f.Luma(10, 6), kOverlayLuma);
    // Chroma rows 3 and 14 under the edges, U at even and V at odd positions; the side pairs on rows 3 to 14.
    for (UINT32 x = 10; x < 50; ++x)
        for (UINT32 row : {3u, 14u})
            EXPECT_EQ(f.Chroma(x, row), (x & 1) == 0 ? kOverlayU : kOverlayV) << x << "," << row;
    for (UINT32 row = 4; row < 14; ++row)
    {
        EXPECT_EQ(f.Chroma(10, row), kOverlayU);
        EXPECT_EQ(f.Chroma(11, row), kOverlayV);
        EXPECT_EQ(f.Chroma(48, row), kOverlayU);
        EXPECT_EQ(f.Chroma(49, row), kOverlayV);
        // The column next to the left side is still background: the rectangle is an outline and is
        // not filled.
        EXPECT_EQ(f.Chroma(12, row), kBackground);
    }
    EXPECT_EQ(f.Chroma(10, 2), kBackground);
    EXPECT_EQ(f.Chroma(10, 15), kBackground);
}

// A YUY2 macropixel holds two pixels in four bytes, Y U Y V. The left edge 11 goes down to 8 and
// the right edge 51 to 48, so the last macropixel of a row starts at 46.
TEST(FaceOverlay, Yuy2FaceDrawsMacropixelsFromMultiplesOfFour)
{
    TestFrame f(kYuy2, 64, 48, 128);
    Faces faces({{11, 7, 51, 31}});
    ASSERT_EQ(DrawFaceRectsOnImage(&faces.set, &f.frame, nullptr), S_OK);
    std::set<std::pair<UINT32, UINT32>> drawn;
    for (UINT32 y = 0; y < 48; ++y)
        for (UINT32 x = 0; x < 64; x += 2)
        {
            const BYTE *p = &f.bytes[y * 128 + x * 2];
            // A macropixel must be drawn whole or not touched at all; one with only some of its
            // bytes changed fails in the else branch.
            if (p[0] == kOverlayLuma && p[1] == kOverlayU && p[2] == kOverlayLuma && p[3] == kOverlayV)
                drawn.insert({x, y});
            else
                EXPECT_TRUE(p[0] == kBackground && p[1] == kBackground && p[2] == kBackground && p[3] == kBackground);
        }
    std::set<std::pair<UINT32, UINT32>> expected;
    for (UINT32 y : {6u, 7u, 28u, 29u})
        for (UINT32 x = 8; x < 48; x += 2)
            expected.insert({x, y});
    for (UINT32 y = 6; y < 30; ++y)
    {
        expected.insert({8, y});
        expected.insert({46, y});
    }
    EXPECT_EQ(drawn, expected);
}

struct SkipCase
{
    RvkRegion box;
    const char *why;
};

// A face that cannot be placed is skipped without an error: the call still returns S_OK and the
// frame keeps its background.
TEST(FaceOverlay, FacesOnTheFirstRowOrColumnOrOutsideAreNotDrawn)
{
    const SkipCase cases[] = {
        {{0, 7, 51, 31}, "left 0"},
        {{1, 7, 51, 31}, "left 1 truncates to 0"},
        {{11, 0, 51, 31}, "top 0"},
        {{64, 7, 80, 31}, "left at the width"},
        {{11, 48, 51, 60}, "top at the height"},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, "huge box from before the origin"},
        {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, "far box"},
    };
    for (UINT32 format : {kNv12, kYuy2})
        for (const SkipCase &c : cases)
        {
            TestFrame f(format, 64, 48, format == kYuy2 ? 128 : 64);
            Faces faces({c.box});
            EXPECT_EQ(DrawFaceRectsOnImage(&faces.set, &f.frame, nullptr), S_OK) << c.why;
            // Comparing the whole buffer covers chroma and every row, which a luma check alone
            // would not.
            EXPECT_EQ(std::vector<BYTE>(f.bytes.size(), kBackground), f.bytes) << c.why << " format " << format;
        }
}

// Unlike a bad left or top, a right or bottom beyond the frame does not drop the face: 500 is cut
// to 64 and 900 to 48, and the outline closes at the frame's edge.
TEST(FaceOverlay, FaceCutAtTheFrameEdges)
{
    // Right beyond the width: cut at the width (right side at columns 62 and 63); bottom beyond the height: rows 46
    // and 47.
    TestFrame f(kNv12, 64, 48, 64);
    Faces faces({{40, 30, 500, 900}});
    ASSERT_EQ(DrawFaceRectsOnImage(&faces.set, &f.frame, nullptr), S_OK);
    EXPECT_EQ(DrawnLuma(f), Rectangle({30, 31, 46, 47}, 40, 64, {40, 41, 62, 63}, 30, 48));
}

// Edges the old drawing wrote outside the frame: the sanitizer catches any such write into the exact-size buffer.
struct ClipCase
{
    const char *why;
    UINT32 format;
    // Width and pitch are given separately so that a case can claim more pixels than a row has
    // bytes for.
    UINT32 width, height, pitch;
    RvkRegion box;
};

// The assertions look only at the return value; staying within bounds is checked by running under
// the sanitizer. In the odd-width case a row has 126 bytes, and a macropixel at column 62 would
// take bytes 124 to 127, which on the last row lies past the buffer.
TEST(FaceOverlay, EveryEdgeStaysInsideTheFrame)
{
    const ClipCase cases[] = {
        {"odd height, bottom on the last row", kNv12, 64, 47, 64, {10, 40, 30, 47}},
        {"odd height, huge bottom", kNv12, 64, 47, 64, {10, 40, 30, INT_MAX}},
        {"right and bottom before the origin", kNv12, 64, 48, 64, {20, 20, -100, -100}},
        {"right and bottom before the origin", kYuy2, 64, 48, 128, {20, 20, -100, -100}},
        {"right at INT_MIN", kNv12, 64, 48, 64, {20, 20, INT_MIN, 30}},
        {"right at INT_MIN", kYuy2, 64, 48, 128, {20, 20, INT_MIN, 30}},
        {"huge box", kNv12, 64, 48, 64, {2, 2, INT_MAX, INT_MAX}},
        {"huge box", kYuy2, 64, 48, 128, {4, 2, INT_MAX, INT_MAX}},
        {"width beyond the pitch", kNv12, 80, 48, 64, {10, 10, 79, 40}},
        {"width beyond the pitch", kYuy2, 80, 48, 128, {10, 10, 79, 40}},
        {"odd width", kYuy2, 63, 47, 126, {10, 10, 63, 47}},
    };
    for (const ClipCase &c : cases)
    {
        TestFrame f(c.format, c.width, c.height, c.pitch);
        Faces faces({c.box});
        EXPECT_EQ(DrawFaceRectsOnImage(&faces.set, &f.frame, nullptr), S_OK) << c.why;
        // The object box goes onto the same frame after the face, so both ways of drawing meet the
        // same limits.
        EXPECT_EQ(DrawObjectBox(&c.box, &f.frame), S_OK) << c.why;
    }
}

// The right edge 200 is cut to the width 60 and not to the pitch 64. Column 59 is therefore the
// last one drawn, and columns 60 to 63 stay background.
TEST(FaceOverlay, PaddingBeyondTheWidthIsNotDrawn)
{
    TestFrame f(kNv12, 60, 48, 64);
    Faces faces({{40, 10, 200, 40}});
    ASSERT_EQ(DrawFaceRectsOnImage(&faces.set, &f.frame, nullptr), S_OK);
    for (UINT32 y = 0; y < 48; ++y)
        for (UINT32 x = 60; x < 64; ++x)
            EXPECT_EQ(f.Luma(x, y), kBackground);
    EXPECT_EQ(f.Luma(59, 20), kOverlayLuma);
}

TEST(FaceOverlay, RefusesWhatItCannotDraw)
{
    TestFrame f(kNv12, 64, 48, 64);
    Faces faces({{11, 7, 51, 31}});
    EXPECT_EQ(DrawFaceRectsOnImage(nullptr, &f.frame, nullptr), E_POINTER);
    EXPECT_EQ(DrawFaceRectsOnImage(&faces.set, nullptr, nullptr), E_POINTER);
    const RvkRegion box = {10, 10, 20, 20};
    EXPECT_EQ(DrawObjectBox(nullptr, &f.frame), E_POINTER);
    // The copied descriptor still points at f's pixels, so anything drawn through it would show in
    // the comparison of f.bytes below.
    FaceFrameDescriptor other = f.frame;
    other.frameFormat = 0;
    EXPECT_EQ(DrawFaceRectsOnImage(&faces.set, &other, nullptr), E_UNEXPECTED);
    EXPECT_EQ(DrawObjectBox(&box, &other), E_UNEXPECTED);
    // A size one byte short of the rows: nothing drawn.
    FaceFrameDescriptor shortFrame = f.frame;
    // Only the stated size shrinks and the memory stays complete, so the refusal has to come from
    // comparing size with what the rows need.
    shortFrame.size -= 1;
    EXPECT_EQ(DrawFaceRectsOnImage(&faces.set, &shortFrame, nullptr), E_INVALIDARG);
    EXPECT_EQ(DrawObjectBox(&box, &shortFrame), E_INVALIDARG);
    // This must come before the successful drawing below, because it covers all the refused calls
    // at once.
    EXPECT_EQ(std::vector<BYTE>(f.bytes.size(), kBackground), f.bytes);
    // Exactly the size: drawn.
    EXPECT_EQ(DrawObjectBox(&box, &f.frame), S_OK);
    EXPECT_EQ(f.Luma(10, 10), kOverlayLuma);
}

// The same box as in the face test, but the lower edge lies on the bottom row 30 and on row 31,
// where a face has 28 and 29. Its chroma row is accordingly 30 / 2 = 15.
TEST(ObjectOverlay, Nv12BoxDrawsBottomAndTheRowBelow)
{
    TestFrame f(kNv12, 64, 48, 64);
    const RvkRegion box = {11, 7, 51, 31};
    ASSERT_EQ(DrawObjectBox(&box, &f.frame), S_OK);
    EXPECT_EQ(DrawnLuma(f), Rectangle({6, 7, 30, 31}, 10, 50, {10, 11, 48, 49}, 6, 30));
    // One chroma value (124) under the edge rows and on the sides' even rows.
    for (UINT32 x = 10; x < 50; ++x)
        for (UINT32 row : {3u, 15u})
            EXPECT_EQ(f.Chroma(x, row), kOverlayV);
    for (UINT32 row = 4; row < 15; ++row)
        for (UINT32 x : {10u, 11u, 48u, 49u})
            EXPECT_EQ(f.Chroma(x, row), kOverlayV);
    EXPECT_EQ(f.Chroma(12, 8), kBackground);
}

TEST(ObjectOverlay, Yuy2BoxDrawsMacropixels)
{
    TestFrame f(kYuy2, 64, 48, 128);
    const RvkRegion box = {11, 7, 51, 31};
    ASSERT_EQ(DrawObjectBox(&box, &f.frame), S_OK);
    // True only for a macropixel with all four overlay bytes; x must be even, as x * 2 is the byte
    // offset of a pair.
    const auto isMacro = [&](UINT32 x, UINT32 y) {
        const BYTE *p = &f.bytes[y * 128 + x * 2];
        return p[0] == kOverlayLuma && p[1] == kOverlayU && p[2] == kOverlayLuma && p[3] == kOverlayV;
    };
    for (UINT32 y : {6u, 7u, 30u, 31u})
        for (UINT32 x = 8; x < 48; x += 2)
            EXPECT_TRUE(isMacro(x, y)) << x << "," << y;
    // Starts at 8 because rows 6 and 7 belong to the top edge, where column 10 is drawn too.
    for (UINT32 y = 8; y < 30; ++y)
    {
        EXPECT_TRUE(isMacro(8, y));
        EXPECT_TRUE(isMacro(46, y));
        EXPECT_FALSE(isMacro(10, y));
    }
    // Right is exclusive: 51 goes down to 48, and the macropixel there is untouched.
    EXPECT_FALSE(isMacro(48, 6));
}

struct BoxCase
{
    RvkRegion box;
    bool drawn;
    const char *why;
};

// An object box that reaches the frame's edge is left out, where a face would be cut: right 64 or
// bottom 48 draws nothing, while 62 and 46 still leave room for the second column or row. A box
// counts as empty only when both its width and its height are zero.
TEST(ObjectOverlay, WhichBoxesAreDrawn)
{
    const BoxCase cases[] = {
        {{10, 10, 20, 10}, true, "top equals bottom only: not empty"},
        {{20, 10, 20, 10}, false, "empty"},
        {{0, 10, 20, 30}, false, "left below 1"},
        {{1, 10, 20, 30}, false, "left truncates to 0"},
        {{2, 10, 20, 30}, true, "left 2"},
        {{10, 1, 20, 30}, false, "top truncates to 0"},
        {{10, 10, 62, 30}, true, "right one step before the last even column"},
        {{10, 10, 64, 30}, false, "right at the width"},
        {{10, 10, 20, 46}, true, "bottom before the last even row"},
        {{10, 10, 20, 48}, false, "bottom at the height"},
        {{30, 10, 20, 40}, true, "left beyond right: the sides only"},
    };
    for (const BoxCase &c : cases)
    {
        // A fresh frame for each case, so that pixels of an earlier box cannot count for a later
        // one.
        TestFrame f(kNv12, 64, 48, 64);
        ASSERT_EQ(DrawObjectBox(&c.box, &f.frame), S_OK) << c.why;
        EXPECT_EQ(!DrawnLuma(f).empty(), c.drawn) << c.why;
    }
}

TEST(ObjectOverlay, OddHeightKeepsTheRowBelowTheBottomInside)
{
    // Height 47: bottom 46 is inside, its second row 47 is not and is not drawn; the sanitizer guards the buffer.
    for (UINT32 format : {kNv12, kYuy2})
    {
        TestFrame f(format, 64, 47, format == kYuy2 ? 128 : 64);
        const RvkRegion box = {10, 10, 40, 46};
        ASSERT_EQ(DrawObjectBox(&box, &f.frame), S_OK);
        // Byte 20 is pixel 20 in NV12 and pixel 10 in YUY2. Both lie on the bottom edge, so one
        // check serves both formats.
        EXPECT_NE(f.bytes[46 * f.frame.pitch + 20], kBackground);
    }
}

TEST(FaceOverlay, DrawFaceRectsLocksTheSample)
{
    auto sample = features_test::Frame(64, 48, kBackground);
    FaceFrameDescriptor frame = {};
    // Only format, size in pixels and default stride are given. The pitch is found by locking the
    // sample and is left in the descriptor, as the check after the call shows.
    frame.frameFormat = kNv12;
    frame.width = 64;
    frame.height = 48;
    frame.defaultStride = 64;
    Faces faces({{11, 7, 51, 31}});
    ASSERT_EQ(DrawFaceRects(sample.Get(), &frame, &faces.set, nullptr), S_OK);
    EXPECT_EQ(frame.pitch, 64u);
    ComPtr<IMFMediaBuffer> buffer;
    sample->GetBufferByIndex(0, buffer.GetAddressOf());
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    EXPECT_EQ(data[6 * 64 + 10], kOverlayLuma);
    EXPECT_EQ(data[6 * 64 + 9], kBackground);
    buffer->Unlock();
    // A buffer shorter than its frame is left alone.
    auto shortSample = features_test::Frame(64, 48, kBackground, 64 * 48);
    // The short buffer has 64 * 48 = 3072 bytes, enough for luma alone, while the NV12 frame needs
    // 4608.
    EXPECT_EQ(DrawFaceRects(shortSample.Get(), &frame, &faces.set, nullptr), E_INVALIDARG);
    EXPECT_EQ(features_test::FirstLuma(shortSample.Get()), kBackground);
}
} // namespace
