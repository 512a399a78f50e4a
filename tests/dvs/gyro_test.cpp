/*
 * Exercises the gyroscope side of the stabiliser: sample windows, smoothing, periodic reset,
 * rotation budget and rolling-shutter records. The tests share one state per fixture, which must
 * be configured before it is used. Whole frames go through the public calls, statistics first and
 * then execution, with synthetic samples whose time stamps keep rising from frame to frame. Other
 * tests write samples straight into the ring or set fields of the state by hand, then call a
 * single internal step and read the result back from the state.
 */
#include "dvs_fixture.h"

#include "imath/ka_ulo_geometry.h"

using namespace dvs_test;

namespace
{
// Microseconds: about one frame at the fixture's 30 frames per second.
constexpr uint64_t kPeriod = 33333;
// Later than one period, so samples dated before the first frame do not wrap below zero.
constexpr uint64_t kT0 = 1'000'000;

// Quaternions are stored x, y, z, w. The absolute value of w makes q and -q, which are the same
// rotation, give the same angle, between 0 and 180 degrees.
float AngleDegrees(const float q[4])
{
    const float v = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    return 2.0f * std::atan2(v, std::fabs(q[3])) * 180.0f / static_cast<float>(M_PI);
}

class DvsGyro : public ::testing::Test
{
  protected:
    // Can be called repeatedly on the same state. The smoothing method is written after
    // ka_dvs_config so that the configuration cannot replace the requested one. A failed ASSERT in
    // here leaves only this helper, not the calling test.
    void Configure(uint32_t use_case, uint32_t smoothing = 3, uint32_t cell_check = 1, int32_t cell_height = 30)
    {
        ka_dvs_config_params c = BaseConfig();
        c.use_case = use_case;
        c.cell_check = cell_check;
        c.cell_height = cell_height;
        ASSERT_EQ(ka_dvs_config(state.get(), &c, 1.0f), ka_err_none);
        state->smoothing_method = smoothing;
    }
    // One frame with gyroscope samples every 5 ms at a rate of `rate` degrees per second about x.
    ka_err Frame(uint32_t i, float rate, bool with_gyro = true)
    {
        const uint64_t t0 = kT0 + i * kPeriod, t1 = t0 + kPeriod / 2;
        std::vector<ka_dvs_gyro_sample> gyro;
        // Starts almost one period before the frame and stops before its end. Frame 0 gets nine
        // samples, from 971,667 to 1,011,667, for a frame that ends at 1,016,666.
        for (uint64_t t = t0 > kPeriod ? t0 - kPeriod + 5000 : 5000; t < t1; t += 5000)
        {
            // Ranges of neighbouring frames overlap. Frame 1 starts again at 1,005,000, so its
            // first two samples are dropped and 1,015,000 is the first one delivered.
            if (t <= last_gyro)
                continue;
            ka_dvs_gyro_sample g{};
            g.timestamp = t;
            g.rate[0] = rate;
            gyro.push_back(g);
        }
        if (!gyro.empty())
            last_gyro = gyro.back().timestamp;
        ka_dvs_sample_block block{};
        if (with_gyro)
        {
            // The block borrows the vector's storage, which stays alive until ka_dvs_execute has
            // returned.
            block.gyro_samples = gyro.data();
            block.gyro_count = static_cast<uint32_t>(gyro.size());
        }
        ka_dvs_set_statistics(state.get(), nullptr, nullptr, nullptr, with_gyro ? &block : nullptr, t0, t1);
        return ka_dvs_execute(state.get(), 0);
    }
    // Writes the ring directly, without a frame. The head counts on without wrapping and is
    // reduced only when indexing, while the valid count stops at the ring size.
    void PutSample(uint64_t t, float rate)
    {
        ka_dvs_state *s = state.get();
        ka_dvs_gyro_sample g{};
        g.timestamp = t;
        g.rate[0] = g.rate[1] = g.rate[2] = rate;
        s->rings.gyro_samples[s->gyro_head % dvs_ring_slots] = g;
        ++s->gyro_head;
        s->gyro_valid = std::min(s->gyro_valid + 1, dvs_ring_slots);
    }
    State state = NewState();
    uint64_t last_gyro = 0;
};

TEST_F(DvsGyro, NoGyroscopeDataLeavesTheCorrection)
{
    for (uint32_t method : {0u, 1u, 2u, 3u})
    {
        Configure(10, method);
        float before[4];
        memcpy(before, state->q_correction, sizeof(before));
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(Frame(i, 0.0f, false), ka_err_none);
        // Compared bit for bit: without samples even a rounding change in the correction would
        // fail, yet a result is still reported as ready.
        EXPECT_EQ(memcmp(before, state->q_correction, sizeof(before)), 0) << method;
        EXPECT_EQ(state->result_ready, 1);
    }
}

TEST_F(DvsGyro, WindowCoverage)
{
    Configure(10);
    ka_dvs_gyro_sample out[50];
    // A single sample older than the window covers all of it.
    PutSample(kT0 - 100, 30.0f);
    ASSERT_EQ(dvs_gyro_window(state.get(), kT0, kT0 + kPeriod, out), 1u);
    // The rate field comes back as an angle, rate times covered seconds: 30 degrees per second
    // over 33,333 us is about 1 degree.
    EXPECT_NEAR(out[0].rate[0], 30.0f * kPeriod * 1e-6f, 1e-5f);
    // Samples inside the window each cover up to the next one; the oldest covers from the window start.
    PutSample(kT0 + 10000, 60.0f);
    PutSample(kT0 + 20000, 90.0f);
    ASSERT_EQ(dvs_gyro_window(state.get(), kT0, kT0 + kPeriod, out), 3u);
    // Entries come newest first. The covered times 13,333, 10,000 and 10,000 us add up to the
    // window, giving about 1.2, 0.6 and 0.3 degrees.
    EXPECT_NEAR(out[0].rate[0], 90.0f * (kPeriod - 20000) * 1e-6f, 1e-5f);
    EXPECT_NEAR(out[1].rate[0], 60.0f * 10000 * 1e-6f, 1e-5f);
    EXPECT_NEAR(out[2].rate[0], 30.0f * 10000 * 1e-6f, 1e-5f);
    float q[4];
    ASSERT_TRUE(dvs_gyro_rotation(state.get(), kT0, kT0 + kPeriod, q));
    // A window entirely before the ring: nothing.
    EXPECT_EQ(dvs_gyro_window(state.get(), 1000, 2000, out), 0u);
}

TEST_F(DvsGyro, WindowAcrossTheSignedRangeOfTimeStamps)
{
    // Time stamps are unsigned: a window that starts below 2^63 and ends above it covers its samples as any
    // other window does.
    for (uint64_t start :
         {(uint64_t{1} << 63) - 20000, (uint64_t{1} << 63) - 1, uint64_t{1} << 63, UINT64_MAX - kPeriod})
    {
        // A fresh state drops the samples of the previous start, so the count of 2 comes from the
        // two put here. The last start makes the window end exactly at UINT64_MAX, without
        // wrapping.
        state = NewState();
        Configure(10);
        ka_dvs_gyro_sample out[50];
        PutSample(start - 100, 30.0f);
        PutSample(start + 10000, 60.0f);
        ASSERT_EQ(dvs_gyro_window(state.get(), start, start + kPeriod, out), 2u) << start;
        EXPECT_NEAR(out[0].rate[0], 60.0f * (kPeriod - 10000) * 1e-6f, 1e-5f) << start;
        EXPECT_NEAR(out[1].rate[0], 30.0f * 10000 * 1e-6f, 1e-5f) << start;
    }
}

TEST_F(DvsGyro, ShakeIsCorrectedForEverySmoothingMethod)
{
    for (uint32_t method : {0u, 1u, 2u, 3u})
    {
        Configure(10, method);
        // Time restarts at frame 0 for each method. With the old value kept, Frame would skip
        // every sample as already delivered.
        last_gyro = 0;
        for (uint32_t i = 0; i < 60; ++i)
        {
            // 6 Hz seen at 30 frames per second repeats every five frames: about 0, 19, 11.8,
            // -11.8 and -19 degrees per second.
            const float rate = 20.0f * std::sin(2.0f * static_cast<float>(M_PI) * 6.0f * i / 30.0f);
            ASSERT_EQ(Frame(i, rate), ka_err_none);
            for (float v : state->q_correction)
                ASSERT_TRUE(std::isfinite(v)) << method << " frame " << i;
        }
        EXPECT_GT(AngleDegrees(state->q_orientation), 0.0f) << method;
        EXPECT_EQ(state->t_prev_start, kT0 + 59 * kPeriod);
    }
}

TEST_F(DvsGyro, Mode110ResetsTheCorrectionEvery30Frames)
{
    Configure(110, 3);
    ASSERT_EQ(state->stream_mode, 110u);
    ASSERT_EQ(state->reset_period, -1.0f);
    for (uint32_t i = 0; i < 30; ++i)
        ASSERT_EQ(Frame(i, 15.0f), ka_err_none);
    EXPECT_EQ(state->frame_count, 30u);
    // A unit quaternion with w equal to 1 is no rotation, so the thirtieth frame ends with the
    // leaky state, and the correction equal to it, back at identity.
    EXPECT_EQ(state->q_leaky[3], 1.0f);
    EXPECT_EQ(memcmp(state->q_correction, state->q_leaky, sizeof(state->q_leaky)), 0);
    ASSERT_EQ(Frame(30, 15.0f), ka_err_none);
    // The next frame accumulates rotation again, so the reset is a single event and does not hold
    // the state at identity.
    EXPECT_NE(state->q_leaky[0], 0.0f);
    EXPECT_GT(state->rs_record_count, 1u);
    // A period shorter than a frame never resets.
    state->reset_period = 0.01f;
    for (uint32_t i = 31; i < 61; ++i)
        ASSERT_EQ(Frame(i, 15.0f), ka_err_none);
    EXPECT_NE(state->q_leaky[0], 0.0f);
}

TEST_F(DvsGyro, UseCaseOutsideTheListReturnsAtOnce)
{
    Configure(5);
    state->stream_mode = 110; // as a tuning record would set it
    // Marker values that a processed frame would overwrite. Execution is called directly, since
    // Frame would first pass in new frame times.
    state->t_prev_start = 123;
    state->t_prev_end = 456;
    state->result_ready = 0;
    EXPECT_EQ(ka_dvs_execute(state.get(), 0), ka_err_none);
    EXPECT_EQ(state->t_prev_start, 123u);
    EXPECT_EQ(state->t_prev_end, 456u);
    EXPECT_EQ(state->result_ready, 0);
}

TEST_F(DvsGyro, RotationBudget)
{
    struct Case
    {
        const char *name;
        float correction_degrees;
        uint32_t method;
    } cases[] = {{"still", 0.0f, 0}, {"large correction", 10.0f, 0}, {"large, Kalman", 10.0f, 3}};
    for (const Case &c : cases)
    {
        Configure(10, c.method);
        ka_dvs_state *s = state.get();
        // Half the angle in radians, as a quaternion needs: 10 degrees gives 0.0873, so x is about
        // 0.087 and w about 0.996.
        const float h = c.correction_degrees * static_cast<float>(M_PI) / 360.0f;
        const float q[4] = {std::sin(h), 0, 0, std::cos(h)};
        memcpy(s->q_correction, q, sizeof(q));
        dvs_estimate_rotation_budget(s);
        EXPECT_GE(s->limit_angle, 3.2f) << c.name;
        if (c.correction_degrees == 0.0f)
        {
            // Without a correction the limit sits exactly on its floor of 3.2, although the
            // configuration carries 3.5.
            EXPECT_EQ(s->limit_angle, 3.2f);
        }
        EXPECT_GE(s->leak_weight, 0.0f) << c.name;
        EXPECT_LE(s->leak_weight, 1.0f) << c.name;
    }
    // No envelope: the bounds coincide with the output and the leak weight stays finite.
    ka_dvs_config_params c = BaseConfig();
    c.use_case = 10;
    c.in_width = c.out_width = 960;
    c.in_height = c.out_height = 540;
    c.envelope_x = c.envelope_y = c.margin_x = c.margin_y = 0;
    c.input_window = {0, 0, 960, 540};
    ASSERT_EQ(ka_dvs_config(state.get(), &c, 1.0f), ka_err_none);
    dvs_estimate_rotation_budget(state.get());
    EXPECT_TRUE(std::isfinite(state->leak_weight));
    EXPECT_GE(state->leak_weight, 0.0f);
    EXPECT_LE(state->leak_weight, 1.0f);
}

TEST_F(DvsGyro, CellCheckFailsTallCells)
{
    // Cells of 16 working rows are 32 full-resolution rows: inside the limit of 40 until the warp stretches them.
    struct Case
    {
        float stretch;
        uint32_t extra_updates;
    } cases[] = {{1.0f, 0}, {1.5f, 100}};
    for (const Case &c : cases)
    {
        Configure(10, 3, 2, 16);
        ka_dvs_state *s = state.get();
        s->mesh.grid_scale_y = c.stretch;
        s->kf_updates = 1;
        dvs_estimate_rotation_budget(s);
        // A failed check shows up as 100 added to the update counter. 32 rows times 1.0 pass and
        // leave 1; 32 times 1.5 are 48, over 40, and give 101.
        EXPECT_EQ(s->kf_updates, 1 + c.extra_updates) << c.stretch;
        EXPECT_EQ(s->limit_angle, 3.2f);
    }
}

TEST_F(DvsGyro, RollingShutterRecords)
{
    Configure(110, 3);
    ka_dvs_state *s = state.get();
    s->t_frame_start = kT0;
    s->t_frame_end = kT0 + 16666;
    dvs_build_rs_records(s);
    ASSERT_EQ(s->rs_record_count, 1u) << "without samples only the closing line";
    uint64_t t;
    // A record is a segment followed directly by its 64-bit time stamp. The buffer is addressed in
    // bytes, so the value is copied out instead of read through a cast pointer.
    memcpy(&t, s->rs_records + sizeof(ka_ulo_segment), sizeof(t));
    EXPECT_EQ(t, kT0 + 16666);
    // Fifty samples inside the frame and the closing line: never more than the buffer holds.
    for (uint32_t i = 0; i < 50; ++i)
        PutSample(kT0 + 100 + 300 * i, 5.0f);
    dvs_build_rs_records(s);
    // The last sample lies 14,800 us into a frame of 16,666, so all fifty are inside. With the
    // closing line that would make 51, and the count stays at 50.
    EXPECT_EQ(s->rs_record_count, 50u);
    const auto *first = reinterpret_cast<const ka_ulo_segment *>(s->rs_records);
    // The line runs from left to right across x = 0, so its coordinates are centred rather than
    // counted from the left edge.
    EXPECT_LT(first->start_point.x, 0.0f);
    EXPECT_GT(first->end_point.x, 0.0f);
}
} // namespace
