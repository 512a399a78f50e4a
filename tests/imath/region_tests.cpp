/*
 * Checks painting, window tests and flood fills on small 8-bit planes, plus a flood fill over RGB
 * floats. The tests set up a value plane and a label plane, run one call and compare labels and
 * statistics with results worked out by hand. The fills keep their pending seeds in a stack
 * supplied by the caller, so its capacity is an input that can make them fail. Rectangles exclude
 * their right and bottom edges, and a null rectangle means the whole plane.
 */
#include "imath/ka_ulo_region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Owns the pixels and the C view that points at them. The member order matters: data is
// initialised first, and plane then takes its address. A copied Plane would still view the pixels
// of the one it was copied from.
struct Plane
{
    std::vector<uint8_t> data; // exactly width x height, so any stray access trips the sanitizer
    ka_ulo_plane_u8 plane;
    Plane(uint16_t w, uint16_t h, uint8_t fill = 0) : data(static_cast<size_t>(w) * h, fill), plane{data.data(), w, h}
    {
    }
    // Row by row addressing with no range check, so callers stay within width and height.
    uint8_t &At(int x, int y)
    {
        return data[y * plane.width + x];
    }
};

// Window masks, row by row: a nonzero entry means the pixel under it takes part. The cross leaves
// out the four corners.
const uint8_t kFull3[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
const uint8_t kCross3[9] = {0, 1, 0, 1, 1, 1, 0, 1, 0};

} // namespace

TEST(PlaneRegion, FillRectIsClippedToThePlane)
{
    Plane p(4, 4);
    ka_ulo_fill_rect_u8(&p.plane, nullptr, 7);
    for (uint8_t v : p.data)
        EXPECT_EQ(7, v);
    // Neither rectangle covers a pixel: the first has equal left and right edges, the second has
    // its right edge before its left. Both must leave the plane as it was.
    const ka_ulo_rect empty{2, 2, 2, 4}, inverted{3, 0, 1, 4};
    ka_ulo_fill_rect_u8(&p.plane, &empty, 1);
    ka_ulo_fill_rect_u8(&p.plane, &inverted, 1);
    for (uint8_t v : p.data)
        EXPECT_EQ(7, v);
    // Clipped to the 4 x 4 plane this covers x 0 to 2 and y 1 to 3, as the right edge 3 is
    // excluded.
    const ka_ulo_rect wide{-2, 1, 3, 10};
    ka_ulo_fill_rect_u8(&p.plane, &wide, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ((y >= 1 && x < 3) ? 2 : 7, p.At(x, y)) << x << "," << y;
}

TEST(PlaneRegion, WindowInRangeClipsToTheRectangle)
{
    Plane v(5, 5, 5);
    for (int y = 0; y < 5; ++y)
        v.At(4, y) = 0;
    const ka_ulo_rect r{0, 0, 4, 5};
    // The window around (3, 2) reaches x = 4, where the values are 0. The rectangle ends before x
    // = 4, so those pixels are ignored; without it they fall outside the range 4 to 6 and the test
    // fails.
    EXPECT_TRUE(ka_ulo_window_in_range(v.data.data(), 5, 5, &r, kFull3, 3, 3, 2, 4, 6));
    EXPECT_FALSE(ka_ulo_window_in_range(v.data.data(), 5, 5, nullptr, kFull3, 3, 3, 2, 4, 6));
    // Centre on the rectangle's corner: only the part inside counts.
    const ka_ulo_rect corner{0, 0, 2, 2};
    v.At(2, 2) = 0;
    EXPECT_TRUE(ka_ulo_window_in_range(v.data.data(), 5, 5, &corner, kFull3, 3, 1, 1, 4, 6));
    EXPECT_FALSE(ka_ulo_window_in_range(v.data.data(), 5, 5, nullptr, kFull3, 3, 1, 1, 4, 6));

    // A window wider than the rectangle on both sides is clipped on both.
    Plane narrow(3, 3, 0);
    for (int y = 0; y < 3; ++y)
        narrow.At(1, y) = 5;
    uint8_t mask5[25];
    std::fill(mask5, mask5 + 25, 1);
    const ka_ulo_rect column{1, 0, 2, 3};
    // The 5 x 5 window around (1, 1) spans -1 to 3 in both directions, past the plane as well as
    // the one-column rectangle. What remains is column 1, where the values are 5.
    EXPECT_TRUE(ka_ulo_window_in_range(narrow.data.data(), 3, 3, &column, mask5, 5, 1, 1, 4, 6));
}

TEST(PlaneRegion, WindowHasDark)
{
    Plane v(5, 5, 5);
    EXPECT_FALSE(ka_ulo_window_has_dark(v.data.data(), 5, 5, nullptr, kCross3, 3, 2, 2, 3, 6)); // nothing dark
    v.At(2, 1) = 2;
    // One pixel darker than 3 under the mask is enough, as long as nothing under the mask is above
    // 6.
    EXPECT_TRUE(ka_ulo_window_has_dark(v.data.data(), 5, 5, nullptr, kCross3, 3, 2, 2, 3, 6));
    v.At(1, 1) = 9; // outside the cross
    EXPECT_TRUE(ka_ulo_window_has_dark(v.data.data(), 5, 5, nullptr, kCross3, 3, 2, 2, 3, 6));
    v.At(3, 2) = 9;
    // (3, 2) is under the cross and above 6, which overrules the dark pixel at (2, 1).
    EXPECT_FALSE(ka_ulo_window_has_dark(v.data.data(), 5, 5, nullptr, kCross3, 3, 2, 2, 3, 6));
    v.At(3, 2) = 5;
    // Closer than half a window to an edge: false whatever the pixels.
    v.At(0, 1) = 0;
    EXPECT_FALSE(ka_ulo_window_has_dark(v.data.data(), 5, 5, nullptr, kCross3, 3, 0, 1, 3, 6));
    const ka_ulo_rect r{2, 0, 5, 5};
    // The rectangle's edges count like the plane's: the centre x = 2 sits on its left edge, so the
    // answer is false although (2, 1) is dark and inside. The range test above clips its window
    // instead.
    EXPECT_FALSE(ka_ulo_window_has_dark(v.data.data(), 5, 5, &r, kCross3, 3, 2, 2, 3, 6));
    EXPECT_FALSE(ka_ulo_window_has_dark(v.data.data(), 5, 5, nullptr, kCross3, 0, 2, 2, 3, 6));
}

TEST(PlaneRegion, FloodFillRing)
{
    Plane values(3, 3, 1), labels(3, 3, 0);
    values.At(1, 1) = 0;
    ka_ulo_fill_seed stack[16];
    ka_ulo_region_stats stats{};
    ASSERT_EQ(ka_err_none,
              ka_ulo_flood_fill_u8(stack, 16, values.data.data(), &labels.plane, 0, 0, 0, 1, 1, 5, nullptr, &stats));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ((x == 1 && y == 1) ? 0 : 5, labels.At(x, y)) << x << "," << y;
    // The left column is queued twice before it is filled, so it is counted twice.
    EXPECT_EQ(9u, stats.count);
    EXPECT_FLOAT_EQ(1.0f, stats.mean_value);
    // The x values of the eight ring pixels add up to 8, and the pixel counted again has x = 0, so
    // the mean is 8 / 9, cut down to 0.
    EXPECT_EQ(0, stats.mean_x);
    EXPECT_EQ(1, stats.mean_y);

    // A rectangle beyond the plane is clipped to it.
    Plane again(3, 3, 0);
    const ka_ulo_rect huge{-5, -5, 100, 100};
    ASSERT_EQ(ka_err_none,
              ka_ulo_flood_fill_u8(stack, 16, values.data.data(), &again.plane, 0, 2, 2, 1, 1, 5, &huge, &stats));
    // A fill started from the opposite corner must label the same pixels, whatever order it visits
    // them in.
    EXPECT_EQ(labels.data, again.data);
}

TEST(PlaneRegion, FloodFillRefusals)
{
    Plane values(3, 3, 1), labels(3, 3, 0);
    values.At(1, 1) = 0;
    ka_ulo_fill_seed stack[16];
    ka_ulo_region_stats stats{};
    ASSERT_EQ(ka_err_none,
              ka_ulo_flood_fill_u8(stack, 16, values.data.data(), &labels.plane, 0, 1, 1, 1, 1, 5, nullptr, &stats));
    // A seed whose value is out of range is no error: nothing is painted, the count and mean are
    // 0, and the mean position is the seed itself.
    EXPECT_EQ(0u, stats.count);
    EXPECT_EQ(0.0f, stats.mean_value);
    EXPECT_EQ(1, stats.mean_x);
    EXPECT_EQ(1, stats.mean_y);
    for (uint8_t v : labels.data)
        EXPECT_EQ(0, v);

    // A seed outside the plane, x = 7 of 3, also succeeds with an empty result.
    ASSERT_EQ(ka_err_none,
              ka_ulo_flood_fill_u8(stack, 16, values.data.data(), &labels.plane, 0, 7, 1, 1, 1, 5, nullptr, &stats));
    EXPECT_EQ(0u, stats.count);
    EXPECT_EQ(ka_err_argument,
              ka_ulo_flood_fill_u8(nullptr, 16, values.data.data(), &labels.plane, 0, 0, 0, 1, 1, 5, nullptr, &stats));

    // The ring needs two pending seeds at once: a stack of one is full.
    EXPECT_EQ(ka_err_nomemory,
              ka_ulo_flood_fill_u8(stack, 1, values.data.data(), &labels.plane, 0, 0, 0, 1, 1, 5, nullptr, &stats));
    // Running out of stack does not undo the work: pixels labelled before the failure keep their
    // label, so the caller has to clear the plane itself.
    EXPECT_EQ(5, labels.At(0, 0));
}

TEST(PlaneRegion, FloodFillOnTheLabelPlane)
{
    Plane values(4, 1, 9), labels(4, 1, 1);
    labels.At(2, 0) = 0;
    ka_ulo_fill_seed stack[8];
    ka_ulo_region_stats stats{};
    // With the flag set to 1 the range is matched against the labels instead of the values. The
    // fill turns label 1 into 2 and stops at the 0, so the last pixel is not reached. The mean is
    // still taken from the values, hence 9.
    ASSERT_EQ(ka_err_none,
              ka_ulo_flood_fill_u8(stack, 8, values.data.data(), &labels.plane, 1, 0, 0, 1, 1, 2, nullptr, &stats));
    EXPECT_EQ(2, labels.At(0, 0));
    EXPECT_EQ(2, labels.At(1, 0));
    EXPECT_EQ(0, labels.At(2, 0));
    EXPECT_EQ(1, labels.At(3, 0));
    EXPECT_EQ(2u, stats.count);
    EXPECT_FLOAT_EQ(9.0f, stats.mean_value);
}

TEST(PlaneRegion, BrushFillPaintsOnlyCleanWindows)
{
    Plane values(7, 7, 0), labels(7, 7, 0), visited(7, 7, 0);
    for (int y = 1; y <= 5; ++y)
        for (int x = 1; x <= 5; ++x)
            values.At(x, y) = 5;
    values.At(4, 3) = 1;
    ka_ulo_fill_seed stack[32];
    ka_ulo_region_stats stats{};
    // A centre is accepted when all values under the cross lie in 4 to 6, and then the whole cross
    // is painted. The 1 at (4, 3) and the 0 border leave five centres: (2, 2), (3, 2), (2, 3), (2,
    // 4) and (3, 4). Their crosses together cover 15 pixels.
    ASSERT_EQ(ka_err_none, ka_ulo_brush_fill_u8(stack, 32, visited.data.data(), values.data.data(), &labels.plane, 2, 2,
                                                4, 6, 3, kCross3, 3, nullptr, &stats));
    const std::vector<std::pair<int, int>> painted = {{2, 2}, {1, 2}, {3, 2}, {2, 1}, {2, 3}, {4, 2}, {3, 1}, {3, 3},
                                                      {1, 3}, {2, 4}, {1, 4}, {3, 4}, {2, 5}, {4, 4}, {3, 5}};
    int labelled = 0;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            if (labels.At(x, y) == 3)
            {
                ++labelled;
                EXPECT_EQ(5, values.At(x, y)) << x << "," << y;
            }
    EXPECT_EQ(15, labelled);
    for (auto [x, y] : painted)
        EXPECT_EQ(3, labels.At(x, y)) << x << "," << y;
    // Crosses overlap, yet a pixel counts once. The x values add up to 36, so the mean 2.4 is cut
    // to 2; the y values add up to 45, giving 3.
    EXPECT_EQ(15u, stats.count);
    EXPECT_FLOAT_EQ(5.0f, stats.mean_value);
    EXPECT_EQ(2, stats.mean_x);
    EXPECT_EQ(3, stats.mean_y);
    EXPECT_EQ(1, visited.At(3, 4));
    // visited marks accepted centres, not painted pixels: (3, 3) is painted by its neighbours'
    // crosses, but its own cross touches the 1.
    EXPECT_EQ(0, visited.At(3, 3));

    Plane other(7, 7, 0), seen(7, 7, 0);
    ASSERT_EQ(ka_err_none, ka_ulo_brush_fill_u8(stack, 32, seen.data.data(), values.data.data(), &other.plane, 3, 3, 4,
                                                6, 3, kCross3, 3, nullptr, &stats));
    EXPECT_EQ(0u, stats.count); // the seed's window holds the 1
    EXPECT_EQ(ka_err_argument, ka_ulo_brush_fill_u8(stack, 32, seen.data.data(), values.data.data(), &other.plane, 2, 2,
                                                    4, 6, 3, nullptr, 3, nullptr, &stats));
}

TEST(PlaneRegion, RgbFloodFill)
{
    // Three floats per pixel; the NaN is the middle channel of pixel (1, 0). NaN fails any range
    // comparison, so that pixel is skipped and (1, 1) has to be reached through (0, 1).
    const float rgb[12] = {0.5f, 0.5f, 0.5f, 0.5f, NAN, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    Plane labels(2, 2, 0);
    const float lo[3] = {0.4f, 0.4f, 0.4f}, hi[3] = {0.6f, 0.6f, 0.6f};
    ka_ulo_fill_seed stack[8];
    ASSERT_EQ(ka_err_none, ka_ulo_flood_fill_rgb(stack, 8, rgb, &labels.plane, 0, 0, lo, hi, 4, nullptr));
    EXPECT_EQ(4, labels.At(0, 0));
    EXPECT_EQ(0, labels.At(1, 0)); // NaN channel
    EXPECT_EQ(4, labels.At(0, 1));
    EXPECT_EQ(4, labels.At(1, 1));
    Plane none(2, 2, 0);
    // Starting on the NaN pixel succeeds and paints nothing.
    ASSERT_EQ(ka_err_none, ka_ulo_flood_fill_rgb(stack, 8, rgb, &none.plane, 1, 0, lo, hi, 4, nullptr));
    for (uint8_t v : none.data)
        EXPECT_EQ(0, v);
}
