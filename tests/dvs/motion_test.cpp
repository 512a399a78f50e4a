/*
 * Feeds made-up feature matches with known motion through the stabiliser and checks the motion it
 * measures and the matrices it hands out. A test first configures the state, which sets the mesh
 * and half diagonal the vector builder reads, then builds vectors and runs them as one or more
 * frames. The checks read fields of the state directly, and these carry over from frame to frame.
 * Positions are in units of the half diagonal, so pixel amounts are divided by it on the way in
 * and multiplied back in the checks.
 */
#include "dvs_fixture.h"

#include <limits>

using namespace dvs_test;

namespace
{
class DvsMotion : public ::testing::Test
{
  protected:
    // A failed assert in here leaves only this helper; the calling test runs on.
    void Configure(uint32_t use_case)
    {
        ka_dvs_config_params c = BaseConfig();
        c.use_case = use_case;
        ASSERT_EQ(ka_dvs_config(state.get(), &c, 1.0f), ka_err_none);
        // Set after the configure call, so the zero holds whatever that call stored.
        state->warmup_frames = 0;
    }
    // A grid of features over the output window, each moved by (dx, dy) pixels and turned by `roll` radians.
    std::vector<ka_dvs_motion_vector> Vectors(uint32_t n, float dx, float dy, float roll = 0.0f)
    {
        // Relies on the first mesh node being the corner with the smallest x and y, so negating it
        // gives the half extents.
        const float hd = state->half_diagonal, wx = -state->mesh.grid_x[0], wy = -state->mesh.grid_y[0];
        std::vector<ka_dvs_motion_vector> v;
        // Rounded up so the square grid has room for n: 200 gives 15 a side, 13 full rows and 5
        // features in the next. With n = 0 the side is 0, but the loop never runs and nothing is
        // divided by it.
        const uint32_t side = static_cast<uint32_t>(std::ceil(std::sqrt(static_cast<float>(n))));
        for (uint32_t i = 0; v.size() < n; ++i)
        {
            // Features sit at cell centres, off the window's edge: with 20 a side the first is at
            // -0.95 wx.
            const float x = -wx + 2 * wx * (static_cast<float>(i % side) + 0.5f) / static_cast<float>(side);
            const float y = -wy + 2 * wy * (static_cast<float>(i / side % side) + 0.5f) / static_cast<float>(side);
            // The turn is about the origin and comes first, so the shift is not turned with it.
            const float xb = std::cos(roll) * x - std::sin(roll) * y + dx / hd;
            const float yb = std::sin(roll) * x + std::cos(roll) * y + dy / hd;
            v.push_back({x, y, xb, yb, 1.0f});
        }
        return v;
    }
    // The vectors are held by value because the library gets a bare pointer to them, which must
    // stay valid until execute returns.
    ka_err Frame(std::vector<ka_dvs_motion_vector> v, float brightness = 0.0f)
    {
        ka_dvs_motion_vectors mv{v.size(), v.data()};
        ka_dvs_exposure exposure{};
        exposure.brightness = brightness;
        EXPECT_EQ(ka_dvs_set_statistics(state.get(), &mv, &exposure, nullptr, nullptr, 0, 0), ka_err_none);
        return ka_dvs_execute(state.get(), 0);
    }
    bool Finite() const
    {
        for (float v : state->output_matrix)
            if (!std::isfinite(v))
                return false;
        return true;
    }
    State state = NewState();
};

TEST_F(DvsMotion, UseCase5DoesNoWork)
{
    Configure(5);
    EXPECT_EQ(state->stream_mode, 4u);
    // Cleared by hand so that a zero after the frame shows that execute did not set it.
    state->result_ready = 0;
    EXPECT_EQ(Frame(Vectors(200, 5, 0)), ka_err_none);
    EXPECT_EQ(state->result_ready, 0);
    EXPECT_EQ(state->motion.accepted_count, 0u);
}

TEST_F(DvsMotion, TranslationIsMeasured)
{
    struct Case
    {
        uint32_t use_case;
        float dx, dy;
    } cases[] = {{3, 6, 0}, {3, 0, -4}, {2, 5, 3}, {4, -3, 2}};
    for (const Case &c : cases)
    {
        Configure(c.use_case);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(Frame(Vectors(400, c.dx, c.dy)), ka_err_none);
        const float hd = state->half_diagonal;
        EXPECT_NEAR(state->motion.translation_x * hd, c.dx, 0.2f) << c.use_case;
        EXPECT_NEAR(state->motion.translation_y * hd, c.dy, 0.2f) << c.use_case;
        EXPECT_NEAR(state->scale_estimate, 1.0f, 1e-3f);
        EXPECT_TRUE(Finite());
        EXPECT_NE(state->output_matrix[2], 0.0f) << "a correction is handed out";
    }
}

TEST_F(DvsMotion, StaticSceneAfterThreeOfFiveFrames)
{
    Configure(4);
    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_EQ(Frame(Vectors(400, 0, 0)), ka_err_none);
        EXPECT_EQ(state->motion.dir_hist[8], 400);
        EXPECT_EQ(state->motion.static_scene, i >= 3 ? 1u : 0u) << i;
    }
    // Mostly still, a few moving: only the still ones are accepted.
    std::vector<ka_dvs_motion_vector> v = Vectors(400, 0, 0);
    // Shifts 50 of the 400 by five pixels in x, which leaves 350 still.
    for (int i = 0; i < 50; ++i)
        v[i].x_b += 5 / state->half_diagonal;
    ASSERT_EQ(Frame(v), ka_err_none);
    EXPECT_EQ(state->motion.accepted_count, 350u);
}

TEST_F(DvsMotion, TooFewVectorsDecayTheEstimate)
{
    Configure(3);
    ASSERT_EQ(Frame(Vectors(400, 6, 0)), ka_err_none);
    // Kept before the two weak frames, as the later check compares magnitudes against it.
    const float tx = state->motion.translation_x;
    // Exactly min_vectors accepted: no mean length, and the estimate decays.
    ASSERT_EQ(Frame(Vectors(state->min_vectors, 6, 0)), ka_err_none);
    EXPECT_EQ(state->motion.accepted_count, state->min_vectors);
    EXPECT_EQ(state->motion.mean_magnitude, 0.0f);
    ASSERT_EQ(Frame({}), ka_err_none);
    EXPECT_LT(std::fabs(state->motion.translation_x), std::fabs(tx));
    EXPECT_TRUE(Finite());
}

TEST_F(DvsMotion, DirectionTieSelectsTheLowerBin)
{
    Configure(3);
    state->coverage_floor_dir = 40.0f;
    // Both sets start from the same 10 by 10 points, so neither direction has more vectors or a
    // wider spread. Bin 0 is +x and bin 2 is +y.
    std::vector<ka_dvs_motion_vector> right = Vectors(100, 5, 0), down = Vectors(100, 0, 5);
    right.insert(right.end(), down.begin(), down.end());
    ASSERT_EQ(Frame(right), ka_err_none);
    EXPECT_TRUE(state->motion.dir_selected[0]);
    EXPECT_FALSE(state->motion.dir_selected[2]);
}

TEST_F(DvsMotion, BrokenVectorsAreRejected)
{
    Configure(3);
    std::vector<ka_dvs_motion_vector> v = Vectors(400, 4, 0);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    // Entries 0 to 39 get a bad position and 40 to 79 a bad weight, NaN at even and infinity at
    // odd indices, so at most 400 - 80 = 320 can be accepted.
    for (int i = 0; i < 40; ++i)
    {
        v[i].x_b = bad[i % 2];
        v[i + 40].weight = bad[i % 2];
    }
    ASSERT_EQ(Frame(v), ka_err_none);
    EXPECT_LE(state->motion.accepted_count, 320u);
    EXPECT_NEAR(state->motion.translation_x * state->half_diagonal, 4.0f, 0.2f);
    EXPECT_TRUE(Finite());
}

TEST_F(DvsMotion, DegenerateModelDecaysInsteadOfDividing)
{
    Configure(3); // least-squares model
    // Every feature on one point: the fit has no unique solution.
    std::vector<ka_dvs_motion_vector> v(100, ka_dvs_motion_vector{0.1f, 0.1f, 0.11f, 0.1f, 1.0f});
    ASSERT_EQ(Frame(v), ka_err_none);
    EXPECT_GT(state->scale_estimate, 0.0f);
    EXPECT_TRUE(Finite());
    EXPECT_GT(state->scale_output, 0.0f);
}

TEST_F(DvsMotion, SkewGainZeroKeepsTheSkewsAtZero)
{
    Configure(2); // stream mode 1, line fit
    state->rs_gain_pct = 0.0f;
    for (int i = 0; i < 5; ++i)
    {
        std::vector<ka_dvs_motion_vector> v = Vectors(400, 6, 0);
        for (auto &m : v)
            m.x_b += 0.02f * m.y_a; // rolling-shutter lean
        ASSERT_EQ(Frame(v), ka_err_none);
    }
    EXPECT_EQ(state->rs_skew_x, 0.0f);
    EXPECT_EQ(state->rs_skew_y, 0.0f);
    // The fit still sees the lean, so the zero skews above come from the gain and not from a
    // missing measurement.
    EXPECT_NE(state->motion.skew_fit_x.skew_step, 0.0f);
}

TEST_F(DvsMotion, RotationIsEstimated)
{
    Configure(4);
    const float roll = 0.004f;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Frame(Vectors(400, 0, 0, roll)), ka_err_none);
    // The tolerance is a quarter of the roll, so zero or a turn the wrong way fails.
    EXPECT_NEAR(state->motion.rotation_small[3], roll, 0.001f);
    EXPECT_TRUE(Finite());
}

TEST_F(DvsMotion, TestMotionAlternatesAxes)
{
    Configure(200);
    ASSERT_EQ(Frame({}), ka_err_none);
    ASSERT_EQ(Frame({}), ka_err_none);
    EXPECT_NE(state->translation_matrix[2], 0.0f);
    EXPECT_EQ(state->translation_matrix[5], 0.0f);
    // Jumps the counter instead of running the frames between; the shift then moves from x (entry
    // 2) to y (entry 5).
    state->frame_count = 60;
    ASSERT_EQ(Frame({}), ka_err_none);
    EXPECT_EQ(state->translation_matrix[2], 0.0f);
    EXPECT_NE(state->translation_matrix[5], 0.0f);
}
} // namespace
