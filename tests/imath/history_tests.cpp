/*
 * Exercises the history filters, which keep recent vectors in a ring and return one filtered
 * vector. The mode number at creation picks the filter: plain mean, trimmed mean, trimmed mean
 * over a time window, median, weighted mean or age-weighted mean. A test creates a history, pushes
 * values with timestamps and limits, and reads the result back, often for an int and a float
 * history side by side so that the int rounding shows. Resizing hands over the old handle and
 * gives back the one to use from then on.
 */
#include "imath/ka_ulo_history.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace
{

struct Deleter
{
    // Releases through the library's own destroy call, since the handle comes from its create
    // functions. unique_ptr skips this for a null handle.
    void operator()(ka_ulo_history *h) const
    {
        ka_ulo_history_destroy(h);
    }
};
using History = std::unique_ptr<ka_ulo_history, Deleter>;

struct Step
{
    float value;
    uint64_t ts;
    float expected_float; // filtered value after this push
    int32_t expected_int;
};

// Feeds the same sequence to an int and a float history of one element and checks every get.
void RunSequence(int32_t mode, uint32_t depth, uint32_t max_age, uint32_t min_count, const std::vector<Step> &steps)
{
    History hi(ka_ulo_history_create_int(mode, depth, nullptr, 1));
    History hf(ka_ulo_history_create_float(mode, depth, nullptr, 1));
    ASSERT_TRUE(hi && hf);
    size_t n = 0;
    for (const Step &s : steps)
    {
        const int32_t vi = static_cast<int32_t>(s.value);
        ka_ulo_history_push_int(hi.get(), &vi, s.ts, max_age, min_count);
        ka_ulo_history_push_float(hf.get(), &s.value, s.ts, max_age, min_count);
        // The presets lie far from the values used here, so a get that writes nothing fails the
        // step.
        int32_t oi = INT32_MIN;
        float of = -1e30f;
        ka_ulo_history_get_int(hi.get(), &oi);
        ka_ulo_history_get_float(hf.get(), &of);
        EXPECT_EQ(s.expected_int, oi) << "mode " << mode << " step " << n;
        EXPECT_NEAR(s.expected_float, of, 1e-4f) << "mode " << mode << " step " << n;
        ++n;
    }
}

} // namespace

TEST(History, MovingMean)
{
    RunSequence(0, 3, 0, 0,
                {{1, 0, 1.0f, 1}, {2, 0, 1.5f, 2}, {3, 0, 2.0f, 2}, {4, 0, 3.0f, 3}, {10, 0, 17 / 3.0f, 6}});
    // Negative means round half up like positive ones.
    RunSequence(0, 2, 0, 0, {{-1, 0, -1.0f, -1}, {-2, 0, -1.5f, -1}, {-4, 0, -3.0f, -3}});
}

TEST(History, TrimmedMeanKeepsExtremesAcrossTheRing)
{
    // From three entries on, one smallest and one largest are left out of the mean: 1, 5, 9 gives
    // 5. With two entries nothing would remain, so both count.
    RunSequence(1, 5, 0, 0, {{1, 0, 1, 1}, {5, 0, 3, 3}, {9, 0, 5, 5}});
    RunSequence(1, 5, 0, 0, {{4, 0, 4, 4}, {7, 0, 5.5f, 6}});
    RunSequence(1, 3, 0, 0, {{1, 0, 1, 1}, {2, 0, 1.5f, 2}, {3, 0, 2, 2}, {10, 0, 3, 3}});
    // 5 then 1 leave the ring: the maximum follows the new value, the minimum is rescanned.
    RunSequence(1, 3, 0, 0, {{5, 0, 5, 5}, {1, 0, 3, 3}, {7, 0, 5, 5}, {8, 0, 7, 7}, {9, 0, 8, 8}});
}

TEST(History, WindowedTrimmedMean)
{
    RunSequence(2, 3, 1000, 1, {{1, 100, 1, 1}, {2, 200, 1.5f, 2}, {3, 300, 2, 2}, {100, 400, 3, 3}});
    // An equal timestamp ends the window at the new entry.
    RunSequence(2, 4, 1000, 1, {{10, 100, 10, 10}, {20, 200, 15, 15}, {30, 200, 30, 30}});
    // Too old entries end the window, unless the minimum count still needs them.
    RunSequence(2, 4, 150, 1, {{10, 0, 10, 10}, {20, 100, 15, 15}, {30, 200, 25, 25}});
    // At 200 the first entry is past the age limit of 150, but three entries are demanded, so 10,
    // 20, 30 gives 20. At 300 the 20 is too old as well and is kept for the count alone.
    RunSequence(2, 4, 150, 3, {{10, 0, 10, 10}, {20, 100, 15, 15}, {30, 200, 20, 20}, {40, 300, 30, 30}});
}

TEST(History, MovingMedian)
{
    // Slots never written hold 0 and take part.
    RunSequence(3, 4, 0, 0, {{4, 0, 0, 0}, {1, 0, 1, 1}, {3, 0, 3, 3}, {2, 0, 3, 3}});
    // The median is the entry at half the depth after sorting, the upper middle when the depth is
    // even: 4, 1, 3, 2 in four slots gives 3. Here 7, 9 and three zeros give 0.
    RunSequence(3, 5, 0, 0, {{7, 0, 0, 0}, {9, 0, 0, 0}});
    RunSequence(3, 3, 0, 0, {{5, 0, 0, 0}, {1, 0, 1, 1}, {9, 0, 5, 5}, {2, 0, 2, 2}});
}

TEST(History, WeightedMeanCountsEverySlotOnce)
{
    History hi(ka_ulo_history_create_int(4, 3, nullptr, 1));
    History hf(ka_ulo_history_create_float(4, 3, nullptr, 1));
    const struct
    {
        float v, w;
        uint64_t ts;
        float expected;
        int32_t expected_int;
    } steps[] = {
        {10, 1, 0, 10.0f, 10},
        {20, 3, 100, 17.5f, 18},
        {30, 2, 200, 130.0f / 6, 22},
        {40, 1, 300, 160.0f / 6, 27}, // full ring: the new slot enters the window once
    };
    for (const auto &s : steps)
    {
        // The last push overwrites the 10: (20 * 3 + 30 * 2 + 40 * 1) / 6 = 26.67, rounded to 27
        // in the int form. Counting a slot twice or leaving an old weight behind would shift the
        // quotient.
        const int32_t vi = static_cast<int32_t>(s.v);
        ka_ulo_history_push_weighted_int(hi.get(), &vi, s.w, s.ts, 1000, 1);
        ka_ulo_history_push_weighted_float(hf.get(), &s.v, s.w, s.ts, 1000, 1);
        int32_t oi = 0;
        float of = 0;
        ka_ulo_history_get_int(hi.get(), &oi);
        ka_ulo_history_get_float(hf.get(), &of);
        EXPECT_NEAR(s.expected, of, 1e-4f);
        EXPECT_EQ(s.expected_int, oi);
    }
    // The plain push leaves a weighted history unchanged.
    const float v = 1000;
    ka_ulo_history_push_float(hf.get(), &v, 400, 1000, 1);
    float of = 0;
    ka_ulo_history_get_float(hf.get(), &of);
    EXPECT_NEAR(160.0f / 6, of, 1e-4f);
}

TEST(History, ResizeMovesTheWeights)
{
    History h(ka_ulo_history_create_float(4, 3, nullptr, 1));
    const float a = 10, b = 20, c = 30;
    ka_ulo_history_push_weighted_float(h.get(), &a, 1.0f, 0, 1000, 1);
    ka_ulo_history_push_weighted_float(h.get(), &b, 3.0f, 100, 1000, 1);
    // release empties h first because the resize takes the old handle over; reset then has nothing
    // to free and adopts whichever handle comes back.
    h.reset(ka_ulo_history_resize_float(h.release(), 4));
    float out = 0;
    ka_ulo_history_get_float(h.get(), &out);
    EXPECT_NEAR(17.5f, out, 1e-4f);
    ka_ulo_history_push_weighted_float(h.get(), &c, 2.0f, 200, 1000, 1);
    ka_ulo_history_get_float(h.get(), &out);
    EXPECT_NEAR(130.0f / 6, out, 1e-4f); // the kept entries keep their weights 3 and 1
}

TEST(History, WeightedMeanEdgeCases)
{
    History h(ka_ulo_history_create_float(4, 3, nullptr, 1));
    float out = -1;
    ka_ulo_history_get_float(h.get(), &out);
    EXPECT_EQ(0.0f, out); // never pushed
    const float v = 5;
    // With a weight sum of 0 the quotient would be 0 / 0, so the pushed vector is passed through
    // and the entry isn't counted.
    ka_ulo_history_push_weighted_float(h.get(), &v, 0.0f, 0, 1000, 1);
    ka_ulo_history_get_float(h.get(), &out);
    EXPECT_EQ(5.0f, out); // a zero weight alone gives the vector itself
    EXPECT_EQ(0u, ka_ulo_history_get_count(h.get()));
}

// With an age limit, an entry weighs 1 - age / max_age. At 1000 the values 10, 20 and 30 weigh 0,
// 0.5 and 1: (20 * 0.5 + 30) / 1.5 = 26.67.
TEST(History, DecayingMean)
{
    // max_age 0: weights 1 over the n newest.
    RunSequence(5, 4, 0, 2, {{10, 0, 10, 10}, {20, 100, 15, 15}, {30, 200, 25, 25}});
    // Linear fall-off with age.
    RunSequence(5, 4, 1000, 1, {{10, 0, 10, 10}, {20, 500, 25 / 1.5f, 17}, {30, 1000, 40 / 1.5f, 27}});
}

TEST(History, ResizeKeepsTheWindowOfTimedModes)
{
    History h(ka_ulo_history_create_float(5, 4, nullptr, 1));
    const float vs[3] = {10, 20, 30};
    const uint64_t ts[3] = {0, 500, 1000};
    for (int i = 0; i < 3; ++i)
        ka_ulo_history_push_float(h.get(), &vs[i], ts[i], 1000, 1);
    // The cut to two entries drops the 10, whose weight had already fallen to 0, so the filtered
    // value must not move. Timestamps have to come along: at 1500 the 30 is 500 old and counts
    // half, (40 + 15) / 1.5.
    ka_ulo_history *resized = ka_ulo_history_resize_float(h.release(), 2);
    h.reset(resized);
    float out = 0;
    ka_ulo_history_get_float(h.get(), &out);
    EXPECT_NEAR(40 / 1.5f, out, 1e-4f);
    EXPECT_EQ(2u, ka_ulo_history_get_depth(h.get()));
    const float v = 40;
    ka_ulo_history_push_float(h.get(), &v, 1500, 1000, 1);
    ka_ulo_history_get_float(h.get(), &out);
    EXPECT_NEAR(55 / 1.5f, out, 1e-4f); // only the kept entry joins the window
}

TEST(History, ResizeRebuildsSumsOfRingModes)
{
    History h(ka_ulo_history_create_int(0, 4, nullptr, 1));
    for (int32_t v : {1, 2, 3, 4})
        ka_ulo_history_push_int(h.get(), &v, 0, 0, 0);
    // The running sum must be rebuilt from the kept 3 and 4. Carried over, the old sum of 10 would
    // give 5 for two entries instead of 3.5.
    h.reset(ka_ulo_history_resize_int(h.release(), 2));
    int32_t out = 0;
    ka_ulo_history_get_int(h.get(), &out);
    EXPECT_EQ(4, out); // 3.5 rounded
    EXPECT_EQ(2u, ka_ulo_history_get_count(h.get()));
    const int32_t five = 5;
    ka_ulo_history_push_int(h.get(), &five, 0, 0, 0);
    ka_ulo_history_get_int(h.get(), &out);
    EXPECT_EQ(5, out); // 4.5 rounded: 3 left the ring
    h.reset(ka_ulo_history_resize_int(h.release(), 4));
    const int32_t six = 6;
    ka_ulo_history_push_int(h.get(), &six, 0, 0, 0);
    ka_ulo_history_get_int(h.get(), &out);
    EXPECT_EQ(5, out); // 4, 5, 6
    ka_ulo_history_get_newest_int(h.get(), &out);
    EXPECT_EQ(6, out);

    History t(ka_ulo_history_create_float(1, 3, nullptr, 1));
    for (float v : {1.0f, 2.0f, 3.0f})
        ka_ulo_history_push_float(t.get(), &v, 0, 0, 0);
    t.reset(ka_ulo_history_resize_float(t.release(), 5));
    float f = 0;
    ka_ulo_history_get_float(t.get(), &f);
    EXPECT_FLOAT_EQ(2.0f, f);
    const float ten = 10;
    ka_ulo_history_push_float(t.get(), &ten, 0, 0, 0);
    ka_ulo_history_get_float(t.get(), &f);
    EXPECT_FLOAT_EQ(2.5f, f); // (16 - 1 - 10) / 2

    History m(ka_ulo_history_create_int(3, 3, nullptr, 1));
    for (int32_t v : {5, 1, 9})
        ka_ulo_history_push_int(m.get(), &v, 0, 0, 0);
    // Both added slots hold 0 and take part in the median, so the result falls from 5 to 1 without
    // a push.
    m.reset(ka_ulo_history_resize_int(m.release(), 5));
    ka_ulo_history_get_int(m.get(), &out);
    EXPECT_EQ(1, out); // 0, 0, 1, 5, 9

    ka_ulo_history *same = m.get();
    // An unchanged depth and a depth of 0 both hand back the same handle, so m keeps ownership and
    // is not released first.
    EXPECT_EQ(same, ka_ulo_history_resize_int(same, 5));
    EXPECT_EQ(same, ka_ulo_history_resize_int(same, 0));
    EXPECT_EQ(nullptr, ka_ulo_history_resize_int(nullptr, 3));
}

TEST(History, IntegerSumsDoNotWrap)
{
    History h(ka_ulo_history_create_int(0, 4, nullptr, 1));
    const int32_t big = INT32_MAX, zero = 0;
    // Four times INT32_MAX needs 33 bits, so the sum must be wider than an element. Once a zero
    // replaces one entry the mean is 1610612735.25; the tolerance of 256 leaves room for single
    // precision, whose values lie 128 apart there.
    for (int i = 0; i < 4; ++i)
        ka_ulo_history_push_int(h.get(), &big, 0, 0, 0);
    int32_t out = 0;
    ka_ulo_history_get_int(h.get(), &out);
    EXPECT_EQ(INT32_MAX, out);
    ka_ulo_history_push_int(h.get(), &zero, 0, 0, 0);
    ka_ulo_history_get_int(h.get(), &out);
    EXPECT_NEAR(1610612735.0, out, 256.0);

    History d(ka_ulo_history_create_int(0, 2, nullptr, 1));
    ka_ulo_history_push_int(d.get(), &big, 0, 0, 0);
    ka_ulo_history_push_int(d.get(), &big, 0, 0, 0);
    const int32_t low = INT32_MIN;
    // INT32_MAX - INT32_MIN is 4294967295, too large for an int32_t, so the difference needs a
    // wider type and the result is held at INT32_MAX.
    ka_ulo_history_mean_abs_diff_int(d.get(), &low, &out);
    EXPECT_EQ(INT32_MAX, out);
    ka_ulo_history_mean_abs_diff_int(d.get(), &zero, &out);
    EXPECT_EQ(INT32_MAX, out);
}

TEST(History, NewestOldestAndAbsoluteDifferences)
{
    History f(ka_ulo_history_create_float(0, 3, nullptr, 1));
    for (float v : {1.0f, 2.0f})
        ka_ulo_history_push_float(f.get(), &v, 0, 0, 0);
    float out = 0;
    ka_ulo_history_get_newest_float(f.get(), &out);
    EXPECT_EQ(2.0f, out);
    // Two more pushes fill the ring and wrap it: 4 takes the place of 1. Newest and oldest must
    // follow the push order, not the slot order.
    for (float v : {3.0f, 4.0f})
        ka_ulo_history_push_float(f.get(), &v, 0, 0, 0);
    ka_ulo_history_get_newest_float(f.get(), &out);
    EXPECT_EQ(4.0f, out);
    ka_ulo_history_get_oldest_float(f.get(), &out);
    EXPECT_EQ(2.0f, out);

    History w(ka_ulo_history_create_int(2, 3, nullptr, 1));
    const int32_t a = 1, b = 2, c = 5;
    ka_ulo_history_push_int(w.get(), &a, 0, 1000, 1);
    ka_ulo_history_push_int(w.get(), &b, 100, 1000, 1);
    ka_ulo_history_push_int(w.get(), &c, 100, 1000, 1); // window of one
    int32_t newest = 0;
    ka_ulo_history_get_newest_int(w.get(), &newest);
    EXPECT_EQ(5, newest);

    History s(ka_ulo_history_create_float(2, 3, nullptr, 1));
    const float sv[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i)
        ka_ulo_history_push_float(s.get(), &sv[i], 100 * i, 1000, 1);
    const float ref = 2;
    // Despite the name, the sum is divided by the count: (1 + 0 + 1) / 3.
    ka_ulo_history_sum_abs_diff(s.get(), &ref, &out);
    EXPECT_NEAR(2.0f / 3, out, 1e-6f);
}

TEST(History, SeedResetAndRefusals)
{
    const int32_t seven = 7, nine = 9;
    // A seed counts as a first push: it can be read at once, and the 9 is averaged with it to 8.
    History h(ka_ulo_history_create_int(0, 3, &seven, 1));
    int32_t out = 0;
    ka_ulo_history_get_int(h.get(), &out);
    EXPECT_EQ(7, out);
    ka_ulo_history_push_int(h.get(), &nine, 0, 0, 0);
    ka_ulo_history_get_int(h.get(), &out);
    EXPECT_EQ(8, out);

    // A seeded trimmed history keeps its seed as the oldest entry of the ring.
    const float five = 5;
    History t(ka_ulo_history_create_float(1, 3, &five, 1));
    for (float v : {6.0f, 7.0f, 8.0f})
        ka_ulo_history_push_float(t.get(), &v, 0, 0, 0);
    float f = 0;
    ka_ulo_history_get_float(t.get(), &f);
    EXPECT_FLOAT_EQ(7.0f, f);

    const int32_t ten = 10;
    History d(ka_ulo_history_create_int(5, 3, &ten, 1));
    ka_ulo_history_get_int(d.get(), &out);
    EXPECT_EQ(10, out);
    ka_ulo_history_reset_int(d.get(), nullptr);
    ka_ulo_history_get_int(d.get(), &out);
    EXPECT_EQ(0, out);
    EXPECT_EQ(0u, ka_ulo_history_get_count(d.get()));

    EXPECT_EQ(nullptr, ka_ulo_history_create_int(0, 0, nullptr, 1));
    EXPECT_EQ(nullptr, ka_ulo_history_create_float(0, 3, nullptr, 0));

    // An unknown mode is accepted at creation, but after a push the get writes nothing, so the -5
    // survives. The handle alone doesn't tell a caller.
    History odd(ka_ulo_history_create_int(9, 3, nullptr, 2));
    ASSERT_TRUE(odd);
    const int32_t v[2] = {1, 2};
    ka_ulo_history_push_int(odd.get(), v, 0, 0, 0);
    int32_t o[2] = {-5, -5};
    ka_ulo_history_get_int(odd.get(), o);
    EXPECT_EQ(-5, o[0]);

    // Wrong element type or a null vector changes nothing.
    float fv = 3;
    ka_ulo_history_push_float(h.get(), &fv, 0, 0, 0);
    ka_ulo_history_push_int(h.get(), nullptr, 0, 0, 0);
    ka_ulo_history_get_int(h.get(), &out);
    EXPECT_EQ(8, out);
    ka_ulo_history_destroy(nullptr);
}

TEST(History, VectorsFilterPerElement)
{
    // The last argument is the vector length: push reads three values and get writes three, so
    // buffers must be that long. Each element has its own mean, (10 + 30) / 2 = 20 for the second.
    History h(ka_ulo_history_create_float(0, 2, nullptr, 3));
    const float a[3] = {1, 10, 100}, b[3] = {3, 30, 300};
    ka_ulo_history_push_float(h.get(), a, 0, 0, 0);
    ka_ulo_history_push_float(h.get(), b, 0, 0, 0);
    float out[3];
    ka_ulo_history_get_float(h.get(), out);
    EXPECT_FLOAT_EQ(2, out[0]);
    EXPECT_FLOAT_EQ(20, out[1]);
    EXPECT_FLOAT_EQ(200, out[2]);
}

// The int mean absolute difference takes at most the five newest entries; the float form takes all of them.
TEST(History, AbsoluteDifferencesTakeTheNewestEntries)
{
    const struct
    {
        uint32_t pushes;
        int32_t expected_int; // over the min(count, 5) newest of 1..pushes, reference 0
        float expected_float; // over all count entries
    } cases[] = {{4, 10 / 4, 2.5f}, {5, 15 / 5, 3.0f}, {6, 20 / 5, 3.5f}, {8, 30 / 5, 4.5f}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.pushes);
        // The depth of 8 holds even the longest run, so the limit of five alone separates the two
        // forms. With 6 pushes the int form takes 2 to 6, 20 / 5 = 4, and the float form 1 to 6,
        // 21 / 6 = 3.5.
        History hi(ka_ulo_history_create_int(0, 8, nullptr, 1));
        History hf(ka_ulo_history_create_float(0, 8, nullptr, 1));
        for (uint32_t k = 1; k <= c.pushes; ++k)
        {
            const int32_t vi = static_cast<int32_t>(k);
            const float vf = static_cast<float>(k);
            ka_ulo_history_push_int(hi.get(), &vi, 0, 0, 0);
            ka_ulo_history_push_float(hf.get(), &vf, 0, 0, 0);
        }
        const int32_t zi = 0;
        const float zf = 0;
        int32_t oi = -1;
        float of = -1;
        ka_ulo_history_mean_abs_diff_int(hi.get(), &zi, &oi);
        ka_ulo_history_sum_abs_diff(hf.get(), &zf, &of);
        EXPECT_EQ(c.expected_int, oi);
        EXPECT_FLOAT_EQ(c.expected_float, of);
    }
}
