/*
 * Checks the setters for zoom, region of interest, distortion grid and read-out ratio, and the
 * geometry that limits where the region may lie. Each test starts from a 640 x 480 pass-through
 * stream with identity at 1, calls a setter and reads the result straight from the state. Some
 * values are written into the state directly, to reach conditions the setters would refuse or to
 * make a change by the call visible. Null state pointers are expected to give ka_err_argument.
 */
#include "dvs_fixture.h"

#include <limits>

using namespace dvs_test;

namespace
{
class DvsZoom : public ::testing::Test
{
  protected:
    // gtest skips the test body after a fatal failure here, so every test can rely on identity
    // being 1 at its start.
    void SetUp() override
    {
        ka_dvs_config_params config = PassThroughConfig();
        ASSERT_EQ(ka_dvs_config(state.get(), &config, 1.0f), ka_err_none);
        ASSERT_EQ(state->identity, 1);
    }
    State state = NewState();
};

TEST_F(DvsZoom, ZoomRatio)
{
    // A pass-through stream zooms far enough for six pixels of room: (480 + 6) / 480.
    ASSERT_EQ(ka_dvs_set_zoom_ratio(state.get(), 1.001f), ka_err_none);
    EXPECT_FLOAT_EQ(state->mesh.zoom_ratio, 486.0f / 480.0f);
    EXPECT_FLOAT_EQ(state->mesh.inv_zoom, 480.0f / 486.0f);
    EXPECT_EQ(state->identity, 0);
    ASSERT_EQ(ka_dvs_set_zoom_ratio(state.get(), 1.0f), ka_err_none);
    EXPECT_EQ(state->identity, 1);
    // 40 is refused and the ratio stays, but the stream is no longer a pass-through.
    EXPECT_EQ(ka_dvs_set_zoom_ratio(state.get(), 40.0f), ka_err_argument);
    EXPECT_FLOAT_EQ(state->mesh.zoom_ratio, 1.0f);
    EXPECT_EQ(state->identity, 0);
    EXPECT_EQ(ka_dvs_set_zoom_ratio(state.get(), 0.5f), ka_err_argument);
    // NaN compares false with both limits, so a plain check for too small or too large would let
    // it through.
    EXPECT_EQ(ka_dvs_set_zoom_ratio(state.get(), std::numeric_limits<float>::quiet_NaN()), ka_err_argument);
    EXPECT_EQ(ka_dvs_set_zoom_ratio(state.get(), 32.0f), ka_err_none);
    EXPECT_EQ(ka_dvs_set_zoom_ratio(nullptr, 2.0f), ka_err_argument);
    state->result_ready = 0;
    ASSERT_EQ(ka_dvs_set_zoom_ratio(state.get(), 2.0f), ka_err_none);
    EXPECT_EQ(state->result_ready, 1);
}

TEST_F(DvsZoom, RegionOfInterest)
{
    // Edges are left, top, right, bottom. The right and bottom edges may equal the input size, but
    // a region without width (100 to 100) or with its bottom above its top (50 to 40) is refused.
    struct Case
    {
        ka_dvs_rect rect;
        ka_err result;
        uint8_t identity;
    } cases[] = {
        {{0, 0, 640, 480}, ka_err_none, 1},       {{0, 0, 639, 480}, ka_err_none, 0},
        {{10, 20, 300, 200}, ka_err_none, 0},     {{-1, 0, 100, 100}, ka_err_argument, 1},
        {{100, 0, 100, 100}, ka_err_argument, 1}, {{0, 0, 641, 480}, ka_err_argument, 1},
        {{0, 50, 100, 40}, ka_err_argument, 1},   {{0, 0, 100, 481}, ka_err_argument, 1},
    };
    for (const Case &c : cases)
    {
        const ka_dvs_rect before = state->mesh.roi_rect;
        // Cleared before the call, so a 1 afterwards was written by the call itself, in the
        // refused cases too.
        state->identity = 0;
        EXPECT_EQ(ka_dvs_set_roi(state.get(), &c.rect), c.result) << c.rect.left << "," << c.rect.right;
        EXPECT_EQ(state->identity, c.identity) << c.rect.left << "," << c.rect.right;
        if (c.result != ka_err_none)
        {
            EXPECT_EQ(memcmp(&state->mesh.roi_rect, &before, sizeof(before)), 0);
        }
    }
    EXPECT_EQ(ka_dvs_set_roi(state.get(), nullptr), ka_err_argument);
    EXPECT_EQ(ka_dvs_set_roi_mode(state.get(), 7), ka_err_none);
    EXPECT_EQ(state->mesh.roi_mode, 7u);
    EXPECT_EQ(ka_dvs_set_roi_mode(nullptr, 1), ka_err_argument);
}

TEST_F(DvsZoom, RegionCentreIsCheckedAndClampedEachFrame)
{
    const ka_dvs_point inside{320, 240}, corner{0, 0}, outside{641, 10};
    EXPECT_EQ(ka_dvs_set_roi_center(state.get(), &outside), ka_err_argument);
    EXPECT_EQ(ka_dvs_set_roi_center(state.get(), nullptr), ka_err_argument);
    ASSERT_EQ(ka_dvs_set_roi_center(state.get(), &inside), ka_err_none);
    ASSERT_EQ(ka_dvs_set_zoom_ratio(state.get(), 2.0f), ka_err_none);
    // The setter accepts the corner because it lies within the input. How close to the edge a
    // centre may come depends on the zoom, so the clamp waits for ka_dvs_execute and writes a
    // separate field.
    ASSERT_EQ(ka_dvs_set_roi_center(state.get(), &corner), ka_err_none);
    ASSERT_EQ(ka_dvs_execute(state.get(), 0), ka_err_none);
    // Nearest allowed centre: half the zoomed output and half the margin (pass-through margins are still
    // configured) plus one.
    EXPECT_EQ(state->mesh.roi_center_clamped.x, 160 + 8 + 1);
    EXPECT_EQ(state->mesh.roi_center_clamped.y, 120 + 8 + 1);
    const ka_dvs_point far{640, 480};
    ASSERT_EQ(dvs_clamp_roi_center(state.get(), &far), ka_err_none);
    // The far limit is 470, one pixel tighter than the mirror of the near one (640 - 169 = 471).
    EXPECT_EQ(state->mesh.roi_center_clamped.x, 640 - 8 - 160 - 2);
    // Written directly, since ka_dvs_set_zoom_ratio already refuses 0.5. The failed clamp must
    // leave the last centre, 470, in place.
    state->mesh.zoom_ratio = 0.0f;
    EXPECT_EQ(dvs_clamp_roi_center(state.get(), &far), ka_err_argument);
    EXPECT_EQ(state->mesh.roi_center_clamped.x, 640 - 8 - 160 - 2);
}

TEST_F(DvsZoom, DistortionGridIsCheckedAndFreezesTheLensTables)
{
    // Sized for the largest grid in the table, 201 x 200 = 40200 entries, so no case can read past
    // the arrays even if it were accepted.
    std::vector<float> dx(201 * 200, 0.5f), dy(201 * 200, -0.5f);
    struct Case
    {
        int16_t width, height;
        uint16_t step;
        ka_err result;
    } cases[] = {{201, 200, 16, ka_err_argument}, {0, 10, 16, ka_err_argument}, {10, -1, 16, ka_err_argument},
                 {10, 10, 0, ka_err_argument},    {200, 200, 16, ka_err_none},  {1, 1, 1, ka_err_none}};
    for (const Case &c : cases)
    {
        state->result_ready = 0;
        const ka_dvs_distortion_grid grid{0, 0, c.width, c.height, c.step, c.step, dx.data(), dy.data()};
        EXPECT_EQ(ka_dvs_set_distortion_grid(state.get(), &grid), c.result) << c.width << "x" << c.height;
        // Expected after refused grids as well, not only after accepted ones.
        EXPECT_EQ(state->result_ready, 1);
    }
    EXPECT_EQ(state->mesh.user_grid, 1);
    EXPECT_EQ(state->mesh.distortion_enable, 1);
    EXPECT_EQ(state->mesh.distortion_grid.width, 1);
    EXPECT_EQ(state->mesh.distortion_dx[0], 0.5f);
    EXPECT_EQ(ka_dvs_set_distortion_grid(state.get(), nullptr), ka_err_argument);
}

TEST_F(DvsZoom, ReadOutRatio)
{
    // Unlike the zoom ratio, a value out of range is clamped to 0 or 1 and reported as success;
    // only NaN, which has no nearest limit, is refused.
    ASSERT_EQ(ka_dvs_set_rs_readout_ratio(state.get(), 1.5f), ka_err_none);
    EXPECT_EQ(state->rs_readout_ratio, 1.0f);
    EXPECT_FLOAT_EQ(state->rs_row_time, state->half_diagonal / 480.0f);
    ASSERT_EQ(ka_dvs_set_rs_readout_ratio(state.get(), -0.5f), ka_err_none);
    EXPECT_EQ(state->rs_readout_ratio, 0.0f);
    EXPECT_EQ(ka_dvs_set_rs_readout_ratio(state.get(), std::numeric_limits<float>::quiet_NaN()), ka_err_argument);
    EXPECT_EQ(ka_dvs_set_rs_readout_ratio(nullptr, 0.5f), ka_err_argument);
}
// The rectangle's room is the nearer edge's distance less half the margin, and none (never negative) once the
// region touches or reaches into that half margin: 640 x 480 input, margins 40 and 20.
TEST_F(DvsZoom, RectangleRoomIsNeverNegative)
{
    state->in_width = 640;
    state->in_height = 480;
    state->margin_x = 40;
    state->margin_y = 20;
    struct
    {
        ka_dvs_rect rect;
        // Each axis takes its own nearer edge. In the second case the left side would leave 200 -
        // 20 = 180, but the right side leaves only 39.
        int32_t room_x, room_y;
    } const cases[] = {
        {{100, 50, 500, 400}, 80, 40}, // left and top nearer: 100 - 20, 50 - 10
        {{200, 60, 580, 460}, 39, 9},  // right and bottom nearer: 640 - 580 - 20 - 1, 480 - 460 - 10 - 1
        {{20, 10, 300, 200}, 0, 0},    // on half the margin
        {{21, 11, 300, 200}, 1, 1},    // one pixel off it
        {{19, 9, 300, 200}, 0, 0},     // one pixel into it
        {{0, 0, 640, 480}, 0, 0},      // the whole frame
    };
    for (const auto &c : cases)
    {
        state->mesh.roi_rect = c.rect;
        // Neither value is an expected room, so a 0 read back was really written by the call.
        int32_t x = 99, y = 99;
        dvs_roi_rect_room(state.get(), &x, &y);
        EXPECT_EQ(x, c.room_x) << c.rect.left;
        EXPECT_EQ(y, c.room_y) << c.rect.top;
    }
}
} // namespace
