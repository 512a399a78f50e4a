/*
 * Runs ka_dvs_set_statistics on made-up frames and checks the returned code together with what the
 * state keeps. use_case 10 lets the time and gyroscope checks decide the result, while use_case 4
 * stores its inputs and refuses a null vector list. Tests that loop over cases reuse one state, so
 * they configure it again for each case and then write the previous frame's times by hand. All
 * times are in microseconds.
 */
#include "dvs_fixture.h"

#include <limits>

using namespace dvs_test;

namespace
{
constexpr uint64_t kPeriod = 33333; // 30 frames per second

class DvsStatistics : public ::testing::Test
{
  protected:
    // use_case 10 runs the gyroscope path, where the time check decides the result.
    void Configure(uint32_t use_case)
    {
        ka_dvs_config_params config = BaseConfig();
        config.use_case = use_case;
        ASSERT_EQ(ka_dvs_config(state.get(), &config, 1.0f), ka_err_none);
    }
    // The block only points into gyro, which is a by-value parameter and so lives until the call
    // has returned. vectors may stay null with use_case 10 only; MotionVectorIntake checks the
    // refusal with use_case 4.
    ka_err Feed(uint64_t t0, uint64_t t1, std::vector<ka_dvs_gyro_sample> gyro,
                const ka_dvs_motion_vectors *vectors = nullptr)
    {
        ka_dvs_sample_block block{};
        block.gyro_samples = gyro.data();
        block.gyro_count = static_cast<uint32_t>(gyro.size());
        return ka_dvs_set_statistics(state.get(), vectors, nullptr, nullptr, &block, t0, t1);
    }
    static ka_dvs_gyro_sample Gyro(uint64_t t, float rate = 1.0f)
    {
        ka_dvs_gyro_sample g{};
        g.timestamp = t;
        g.rate[0] = g.rate[1] = g.rate[2] = rate;
        return g;
    }
    State state = NewState();
};

// Read-out of half the interval, with rs_readout_ratio 0.5, passes the read-out test in every case below.
TEST_F(DvsStatistics, FrameIntervalAgainstTheNominalPeriod)
{
    struct Case
    {
        // From the previous frame's start to this one's: 1.4 periods are 46666 us and pass, 1.6
        // are 53332 us and fail, so the upper limit lies between them.
        double periods;
        ka_err expected;
    } cases[] = {{1.0, ka_err_none}, {1.4, ka_err_none}, {1.6, ka_err_corrupted}, {0.4, ka_err_corrupted}};
    for (const Case &c : cases)
    {
        Configure(10);
        const uint64_t t0 = 10'000'000, t1 = t0 + kPeriod / 2;
        state->t_prev_start = t0 - static_cast<uint64_t>(c.periods * kPeriod);
        state->t_prev_end = state->t_prev_start + kPeriod / 2;
        EXPECT_EQ(Feed(t0, t1, {Gyro(t0 + 10)}), c.expected) << c.periods;
        if (c.expected != ka_err_none)
        {
            // The refused frame still becomes the previous one, so the next interval is measured
            // from t0 and does not count the same gap again.
            EXPECT_EQ(state->t_prev_start, t0) << "advanced at once";
            EXPECT_EQ(state->gyro_valid, 0u) << "rings unchanged";
        }
    }
}

TEST_F(DvsStatistics, FirstFrameFabricatesThePreviousTimes)
{
    Configure(10);
    const uint64_t t0 = 5'000'000, t1 = t0 + kPeriod / 2;
    EXPECT_EQ(Feed(t0, t1, {Gyro(t0 + 1)}), ka_err_none);
    EXPECT_EQ(state->t_prev_start, t0 - kPeriod);
    EXPECT_EQ(state->t_prev_end, t1 - kPeriod);
    // A frame starting within the first period uses 1: its interval is then far from a period.
    Configure(10);
    // t0 = 1000 is less than a period, so t0 - kPeriod would wrap around in uint64_t. Measured
    // from 1, the interval is 999 us, about 0.03 periods.
    state->t_prev_start = state->t_prev_end = 0;
    EXPECT_EQ(Feed(1000, 1000 + kPeriod / 2, {Gyro(1500)}), ka_err_corrupted);
}

TEST_F(DvsStatistics, GyroscopeCoverageOfTheFrame)
{
    struct Case
    {
        double seconds_before; // sample time before the frame start
        ka_err expected;
    } cases[] = {{0.4, ka_err_none}, {0.6, ka_err_corrupted}, {-0.001, ka_err_none}};
    for (const Case &c : cases)
    {
        Configure(10);
        const uint64_t t0 = 10'000'000, t1 = t0 + kPeriod / 2;
        state->t_prev_start = t0 - kPeriod;
        state->t_prev_end = t0 - 700'000; // the previous frame's end lies before both samples
        // The subtraction is done in double because seconds_before can be negative, and converting
        // a negative double to uint64_t is undefined. For 0.4 the sample lies at 9600000.
        const uint64_t t = static_cast<uint64_t>(static_cast<double>(t0) - c.seconds_before * 1e6);
        EXPECT_EQ(Feed(t0, t1, {Gyro(t)}), c.expected) << c.seconds_before;
    }
    Configure(10);
    state->t_prev_start = 10'000'000 - kPeriod;
    state->t_prev_end = 10'000'000 - kPeriod / 2;
    // This sample lies 1 us into the frame and would pass if it were read; gyro_count stays 0, and
    // the count decides.
    ka_dvs_gyro_sample one = Gyro(10'000'001);
    ka_dvs_sample_block empty{};
    empty.gyro_samples = &one; // a gyroscope array without samples
    EXPECT_EQ(
        ka_dvs_set_statistics(state.get(), nullptr, nullptr, nullptr, &empty, 10'000'000, 10'000'000 + kPeriod / 2),
        ka_err_corrupted);
}

TEST_F(DvsStatistics, RingsStoreEachSampleOnceAndSkipBadOnes)
{
    Configure(4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const uint64_t t0 = 1'000'000, t1 = t0 + kPeriod / 2;
    // The bad sample sits between good ones, so a count of 3 shows that it alone is skipped and
    // the one after it still stored.
    std::vector<ka_dvs_gyro_sample> gyro = {Gyro(t0 + 100), Gyro(t0 + 200), Gyro(t0 + 300, nan), Gyro(t0 + 400)};
    std::vector<ka_dvs_status_sample> status(2);
    status[0].timestamp = t0 + 150;
    status[1].timestamp = t0 + 250;
    ka_dvs_sample_block block{};
    block.gyro_samples = gyro.data();
    block.gyro_count = 4;
    block.status_samples = status.data();
    block.status_count = 2;
    block.aux_count = 9; // a count without an array is no samples
    const ka_dvs_motion_vectors none{0, nullptr};
    ASSERT_EQ(ka_dvs_set_statistics(state.get(), &none, nullptr, nullptr, &block, t0, t1), ka_err_none);
    EXPECT_EQ(state->gyro_valid, 3u);
    EXPECT_EQ(state->status_valid, 2u);
    EXPECT_EQ(state->aux_valid, 0u);
    EXPECT_EQ(state->new_gyro, 1);
    EXPECT_EQ(state->new_status, 1);
    // The same samples again: nothing new.
    ASSERT_EQ(ka_dvs_set_statistics(state.get(), &none, nullptr, nullptr, &block, t0, t1), ka_err_none);
    EXPECT_EQ(state->gyro_head, 3u);
    EXPECT_EQ(state->new_gyro, 0);
    // Sixty newer samples: the ring keeps the last fifty.
    std::vector<ka_dvs_gyro_sample> many;
    for (uint64_t i = 0; i < 60; ++i)
        many.push_back(Gyro(t0 + 1000 + i));
    block.gyro_samples = many.data();
    block.gyro_count = 60;
    block.status_count = 0;
    ASSERT_EQ(ka_dvs_set_statistics(state.get(), &none, nullptr, nullptr, &block, t0, t1), ka_err_none);
    EXPECT_EQ(state->gyro_valid, 50u);
    // 3 + 60 = 63: the head counts stored samples without wrapping at the ring's size, so the
    // newest sits in slot (63 - 1) % 50 = 12.
    EXPECT_EQ(state->gyro_head, 63u);
    EXPECT_EQ(state->rings.gyro_samples[(state->gyro_head - 1) % 50].timestamp, t0 + 1059);
}

TEST_F(DvsStatistics, MotionVectorIntake)
{
    Configure(4);
    std::vector<ka_dvs_motion_vector> v(5001, ka_dvs_motion_vector{0.1f, 0.2f, 0.3f, 0.4f, 1.0f});
    ka_dvs_motion_vectors list{5000, v.data()};
    ASSERT_EQ(ka_dvs_set_statistics(state.get(), &list, nullptr, nullptr, nullptr, 0, 0), ka_err_none);
    EXPECT_EQ(state->vector_count, 5000u);
    EXPECT_EQ(state->vectors[4999].y_b, 0.4f);
    list.count = 5001;
    // From the second entry on only 5000 are left, so the count of 5001 has to be refused before
    // the list is copied.
    list.vectors = v.data() + 1;
    EXPECT_EQ(ka_dvs_set_statistics(state.get(), &list, nullptr, nullptr, nullptr, 0, 0), ka_err_argument);
    EXPECT_EQ(state->vector_count, 5000u); // the previous frame's vectors stay
    EXPECT_EQ(ka_dvs_set_statistics(state.get(), nullptr, nullptr, nullptr, nullptr, 0, 0), ka_err_argument);
    // A count without an array means that many zero vectors here, unlike in the sample block. The
    // slots held nonzero values from the first call, so the 0 read below was written by this one.
    const ka_dvs_motion_vectors zeros{3, nullptr};
    ASSERT_EQ(ka_dvs_set_statistics(state.get(), &zeros, nullptr, nullptr, nullptr, 0, 0), ka_err_none);
    EXPECT_EQ(state->vector_count, 3u);
    EXPECT_EQ(state->vectors[0].x_a, 0.0f);
    EXPECT_EQ(ka_dvs_set_statistics(nullptr, &zeros, nullptr, nullptr, nullptr, 0, 0), ka_err_argument);
    // In the main path a failed time check leaves the vectors taken.
    ka_dvs_sample_block block{};
    // The count is still 5001, so the list is refused; with 7 below, times that run backwards do
    // not stop the call.
    EXPECT_EQ(ka_dvs_set_statistics(state.get(), &list, nullptr, nullptr, &block, 1, 0), ka_err_argument);
    list.count = 7;
    EXPECT_EQ(ka_dvs_set_statistics(state.get(), &list, nullptr, nullptr, &block, 100, 99), ka_err_none);
    EXPECT_EQ(state->vector_count, 7u);
}

TEST_F(DvsStatistics, ExposureAndDoublesAreCopied)
{
    Configure(4);
    uint8_t block[72];
    // Distinct nonzero bytes, so a shifted or partial copy cannot compare equal.
    for (int i = 0; i < 72; ++i)
        block[i] = static_cast<uint8_t>(i + 1);
    ka_dvs_exposure_results results{};
    results.exposure = block;
    ka_dvs_exposure exposure{};
    exposure.results = &results;
    exposure.brightness = 123.5f;
    const double doubles[3] = {1.5, 2.5, 3.5};
    const ka_dvs_motion_vectors none{0, nullptr};
    ASSERT_EQ(ka_dvs_set_statistics(state.get(), &none, &exposure, doubles, nullptr, 7, 8), ka_err_none);
    EXPECT_EQ(memcmp(state->exposure_block, block, 72), 0);
    EXPECT_EQ(state->brightness, 123.5f);
    EXPECT_EQ(state->doubles[2], 3.5);
    EXPECT_EQ(state->t_frame_start, 7u);
    EXPECT_EQ(state->t_frame_end, 8u);
    // Without results the stored block is cleared rather than kept: its first byte was 1 after the
    // call above.
    exposure.results = nullptr;
    ASSERT_EQ(ka_dvs_set_statistics(state.get(), &none, &exposure, nullptr, nullptr, 0, 0), ka_err_none);
    EXPECT_EQ(state->exposure_block[0], 0);
}
} // namespace
