#include "dvs_fixture.h"

using namespace dvs_test;

namespace
{
class DvsSmoothing : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_dvs_config_params c = BaseConfig();
        c.use_case = 10;
        ASSERT_EQ(ka_dvs_config(state.get(), &c, 1.0f), ka_err_none);
    }
    static void Rotation(float q[4], float degrees)
    {
        const float h = degrees * static_cast<float>(M_PI) / 360.0f;
        q[0] = 0;
        q[1] = std::sin(h);
        q[2] = 0;
        q[3] = std::cos(h);
    }
    State state = NewState();
};

TEST_F(DvsSmoothing, FirFirstFrameIsTheOrientationThenWeightsTheHistory)
{
    ka_dvs_state *s = state.get();
    Rotation(s->q_orientation, 2.0f);
    s->frame_count = 1;
    dvs_fir_smooth_orientation(s);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(s->q_smoothed[i], s->q_orientation[i], 1e-6f);
    EXPECT_EQ(s->fir_pos, 4u);
    // Second frame: weights 12 (old) and 20 (new) average the two orientations.
    Rotation(s->q_orientation, 4.0f);
    s->frame_count = 2;
    dvs_fir_smooth_orientation(s);
    const float expected = 2.0f * std::asin(s->q_smoothed[1]) * 180.0f / static_cast<float>(M_PI);
    EXPECT_NEAR(expected, (12 * 2.0f + 20 * 4.0f) / 32.0f, 0.01f);
}

TEST_F(DvsSmoothing, LowPassModes)
{
    ka_dvs_state *s = state.get();
    Rotation(s->q_orientation, 3.0f);
    s->lowpass_mode = -1;
    dvs_quat_lowpass_filter(s);
    EXPECT_EQ(s->q_smoothed[3], 1.0f);
    EXPECT_EQ(s->q_smoothed[1], 0.0f);
    // A fixed cutoff follows a constant orientation slowly, from the identity's steady state.
    s->lowpass_mode = 0;
    dvs_quat_lowpass_filter(s);
    EXPECT_LT(s->q_smoothed[1], 0.5f * s->q_orientation[1]);
    for (int i = 0; i < 90; ++i)
        dvs_quat_lowpass_filter(s);
    EXPECT_NEAR(s->q_smoothed[1], s->q_orientation[1], 0.05f * s->q_orientation[1]);
    // A frame-rate change redesigns and restarts the memory.
    s->frame_rate = 60;
    dvs_quat_lowpass_filter(s);
    EXPECT_EQ(s->lowpass_rate, 60u);
    EXPECT_LT(s->q_smoothed[1], 0.5f * s->q_orientation[1]);
    // A zero memory and a zero input have no direction: the orientation passes.
    memset(s->lowpass.w1, 0, sizeof(s->lowpass.w1));
    memset(s->lowpass.w2, 0, sizeof(s->lowpass.w2));
    memset(s->q_orientation, 0, sizeof(s->q_orientation));
    dvs_quat_lowpass_filter(s);
    for (float v : s->q_smoothed)
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(DvsSmoothing, AdaptiveCutoffFollowsTheMotion)
{
    ka_dvs_state *s = state.get();
    s->lowpass_mode = 1;
    const float base_b0 = s->lowpass.c.b0;
    Rotation(s->q_delta, 0.0f);
    dvs_quat_lowpass_filter(s);
    EXPECT_NEAR(s->lowpass.c.b0, base_b0, 1e-7f) << "still camera keeps the base cutoff";
    Rotation(s->q_delta, 20.0f); // y component 0.17, sum 0.025 per frame
    for (int i = 0; i < 7; ++i)
        dvs_quat_lowpass_filter(s);
    EXPECT_NEAR(s->motion_sum[1], s->q_delta[1], 1e-5f);
    dvs_biquad fast;
    dvs_butterworth_design(s->cutoff_max_hz, 30.0f, &fast);
    EXPECT_NEAR(s->lowpass.c.b0, fast.b0, 1e-6f);
}

TEST_F(DvsSmoothing, SpringFirstRunThenPullsTheDeviation)
{
    ka_dvs_state *s = state.get();
    Rotation(s->q_orientation, 1.0f);
    Rotation(s->q_delta, 1.0f);
    dvs_spring_smooth_orientation(s);
    EXPECT_EQ(s->spring_first, 0);
    EXPECT_EQ(s->q_correction[3], 1.0f);
    EXPECT_EQ(s->q_smoothed[1], s->q_orientation[1]);
    dvs_spring_smooth_orientation(s);
    for (float v : s->q_correction)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(s->limit_angle, 3.2f);
}

TEST_F(DvsSmoothing, KalmanStepsTheMeasurementNoiseDown)
{
    struct Case
    {
        float estimate, measurement;
        float min_r, max_r; // the last measurement noise used
    } cases[] = {
        {1.0f, 1.0f, 0, 1e30f},     // equal: one step, R stays at its start
        {0.0f, 1.0f, 64.0f, 1e30f}, // a jump: R halves, never below 2^6
    };
    for (const Case &c : cases)
    {
        ka_dvs_state *s = state.get();
        dvs_reset_fir_kalman(s);
        s->kf_updates = 1;
        for (int i = 0; i < 4; ++i)
        {
            s->kf_x[i] = c.estimate;
            s->kf_p[i] = 0.0f;
            s->q_leaky[i] = c.measurement;
        }
        const float start = std::ldexp(1.0f, static_cast<int>(s->kf_r_exp[0]));
        dvs_kalman_smooth_orientation(s);
        if (c.estimate == c.measurement)
            EXPECT_EQ(s->kf_r[0], start);
        else
        {
            EXPECT_GE(s->kf_r[0], c.min_r);
            EXPECT_LT(s->kf_r[0], start);
        }
        EXPECT_EQ(s->kf_updates, 2u);
        for (float v : s->q_smoothed)
            EXPECT_TRUE(std::isfinite(v));
    }
}

TEST_F(DvsSmoothing, KalmanFirstUpdateAndZeroOutput)
{
    ka_dvs_state *s = state.get();
    Rotation(s->q_leaky, 2.0f);
    dvs_kalman_smooth_orientation(s);
    EXPECT_NEAR(s->kf_x[1], s->q_leaky[1], 1e-7f);
    EXPECT_EQ(s->kf_p[0], s->kf_r[0]);
    // Outputs of no length fall back to the measurement.
    memset(s->kf_x, 0, sizeof(s->kf_x));
    memset(s->kf_f, 0, sizeof(s->kf_f));
    memset(s->q_leaky, 0, sizeof(s->q_leaky));
    dvs_kalman_smooth_orientation(s);
    for (float v : s->q_smoothed)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(DvsSmoothing, ProcessNoiseAdaptation)
{
    ka_dvs_state *s = state.get();
    // An empty history leaves the noise alone.
    memset(s->q_leaky, 0, sizeof(s->q_leaky));
    const float q0 = s->kf_q[0], q3 = s->kf_q[3];
    dvs_adapt_kalman_noise(s);
    EXPECT_EQ(s->kf_q[0], q0);
    // A still camera: x, y, z angles 0 are below the noise angle and halve where they may; w compares pi/2.
    s->kf_q[0] = 4 * s->kf_q_min[0];
    Rotation(s->q_leaky, 0.0f);
    dvs_adapt_kalman_noise(s);
    EXPECT_EQ(s->kf_q[0], 2 * s->kf_q_min[0]);
    EXPECT_EQ(s->kf_q[3], 2 * q3) << "w always sees pi/2 above the noise angle";
}

// Four stored orientations whose w components cancel measure no angle: the ratios to a zero mean w would give
// +-pi by the sign of the other components (or nothing at all for 0/0), so the noise stays as it was.
TEST_F(DvsSmoothing, AHistoryWhoseWCancelsLeavesTheNoiseAlone)
{
    ka_dvs_state *s = state.get();
    for (int i = 0; i < 4; ++i)
    {
        s->kf_q_min[i] = 1;
        s->kf_q_max[i] = 1024;
        s->kf_q[i] = 16;
    }
    const float columns[4][4] = {
        {0.6f, -0.6f, 0.0f, 0.8f}, {0.6f, -0.6f, 0.0f, -0.8f}, {0.6f, -0.6f, 0.0f, 0.8f}, {0.6f, -0.6f, 0.0f, -0.8f}};
    for (int c = 1; c < 4; ++c)
        for (int i = 0; i < 4; ++i)
            s->kf_hist[i][c] = columns[c][i];
    s->kf_hist_pos = 0;
    memcpy(s->q_leaky, columns[0], sizeof(s->q_leaky));
    dvs_adapt_kalman_noise(s);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s->kf_q[i], 16.0f) << i;
    EXPECT_EQ(s->kf_hist_pos, 1u);
}
} // namespace
