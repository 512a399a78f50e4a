// Pieces of the backlight analysis: histogram smoothing, the valley between two populations, the position
// weight of a subject and the masked mean.
#include "ulo/ae/ka_ulo_ae_backlight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(AeBacklight, SmoothAveragesSevenBinsAndFindsThePeak)
{
    std::vector<uint32_t> h(16, 0);
    h[8] = 70;
    const uint32_t peak = ka_ulo_ae_hist_smooth(h.data(), 16);
    EXPECT_EQ(peak, 10u);
    for (uint32_t k = 5; k <= 11; ++k)
        EXPECT_EQ(h[k], 10u) << k;
    EXPECT_EQ(h[4], 0u);
    EXPECT_EQ(h[0], 0u);
    EXPECT_EQ(ka_ulo_ae_window_mean(h.data(), 16, 0, 3), 0u);
    EXPECT_EQ(ka_ulo_ae_window_mean(h.data(), 16, 15, 5), 0u);
    EXPECT_EQ(ka_ulo_ae_window_mean(h.data(), 16, 8, 3), 10u);
}

TEST(AeBacklight, ValleyBetweenTwoPopulations)
{
    // A dark and a bright population with an empty gap between them.
    std::vector<uint32_t> h(256, 0);
    for (uint32_t k = 20; k < 60; ++k)
        h[k] = 100;
    for (uint32_t k = 150; k < 230; ++k)
        h[k] = 200;
    const uint32_t peak = ka_ulo_ae_hist_smooth(h.data(), 256);
    const uint32_t v = ka_ulo_ae_find_valley(h.data(), 256, peak, 70, 220);
    EXPECT_GE(v, 62u);
    EXPECT_LT(v, 150u);
    EXPECT_EQ(ka_ulo_ae_find_valley(h.data(), 256, peak, 100, 100), 100u);
    // A flat histogram never rises: the walk ends at the end bin.
    std::vector<uint32_t> flat(64, 5);
    EXPECT_EQ(ka_ulo_ae_find_valley(flat.data(), 64, 5, 3, 40), 40u);
}

TEST(AeBacklight, PositionWeightAcrossOrientations)
{
    const struct
    {
        float a, b;
        uint32_t orientation;
        float weight;
    } cases[] = {
        {8.0f, 12.0f, 1, 1.0f},  // centre column, lower part of the frame
        {0.0f, 12.0f, 1, 0.0f},  // at the left border
        {8.0f, 0.0f, 1, 0.0f},   // at the top
        {8.0f, 3.0f, 0, 0.5f},   // e = 0.2: half way up the ramp
        {8.0f, 14.0f, 3, 0.0f},  // upside down: the bottom row counts as the top
        {4.0f, 8.0f, 2, 1.0f},   // turned: u along the rows
        {12.0f, 8.0f, 4, 1.0f},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(ka_ulo_ae_position_weight(c.a, c.b, 17, 16, c.orientation), c.weight, 1e-4f)
            << c.a << "," << c.b << " code " << c.orientation;
}

TEST(AeBacklight, RegionMeanOverTheMask)
{
    const uint8_t plane[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    const uint8_t mask[9] = {1, 0, 1, 0, 0, 0, 1, 0, 1};
    EXPECT_FLOAT_EQ(ka_ulo_ae_region_mean(plane, mask, 3, 3, {0, 0, 2, 2}), 50.0f);
    EXPECT_FLOAT_EQ(ka_ulo_ae_region_mean(plane, mask, 3, 3, {0, 0, 0, 0}), 10.0f);
    EXPECT_FLOAT_EQ(ka_ulo_ae_region_mean(plane, mask, 3, 3, {1, 1, 1, 1}), 0.0f);
    // Bounds beyond the plane are clipped.
    EXPECT_FLOAT_EQ(ka_ulo_ae_region_mean(plane, mask, 3, 3, {-4, -4, 9, 9}), 50.0f);
}

namespace
{
// A bright background with a dark block of the given size, its top-left corner at (x, y).
std::vector<uint8_t> Plane(uint16_t w, uint16_t h, int bx, int by, int bw, int bh, uint8_t bright = 220,
                           uint8_t dark = 20)
{
    std::vector<uint8_t> p(static_cast<size_t>(w) * h, bright);
    for (int y = by; y < by + bh; ++y)
        for (int x = bx; x < bx + bw; ++x)
            if (x >= 0 && x < w && y >= 0 && y < h)
                p[static_cast<size_t>(y) * w + x] = dark;
    return p;
}
} // namespace

TEST(AeBacklight, DarkRegionsAgainstTheBackground)
{
    constexpr uint16_t W = 40, H = 30;
    const struct
    {
        const char *what;
        int x, y, w, h;
        bool kept;
    } cases[] = {
        {"subject in the lower middle, 25 %", 12, 12, 16, 18, true},
        {"small spot under 8 %", 18, 18, 6, 6, false},
        {"dark over 75 %", 0, 3, 40, 27, false},
        {"no dark cell at all", 0, 0, 0, 0, false},
    };
    std::vector<uint8_t> visited(W * H), mask(W * H);
    for (const auto &c : cases)
    {
        const std::vector<uint8_t> plane = Plane(W, H, c.x, c.y, c.w, c.h);
        ka_ulo_ae_backlight_region kept{};
        ASSERT_EQ(ka_ulo_ae_backlight_regions(plane.data(), W, H, 120, 30, 220.0f, 1, visited.data(), mask.data(),
                                              &kept),
                  ka_err_none)
            << c.what;
        EXPECT_EQ(kept.count > 0, c.kept) << c.what << ": " << kept.count << " cells";
        if (c.kept)
        {
            EXPECT_GT(kept.score, 0.5f) << c.what;
            EXPECT_FLOAT_EQ(kept.factor, 1.0f) << c.what;
            EXPECT_NEAR(kept.mean, 20.0f, 0.5f) << c.what;
            // Seeds lie at least 3 cells from every border.
            EXPECT_GE(kept.seed_x, 3);
            EXPECT_GE(kept.seed_y, 3);
            EXPECT_LE(kept.seed_y, H - 4);
        }
    }
    // Grids larger than the work buffers are refused.
    std::vector<uint8_t> big(101 * 10, 0), bv(101 * 10), bm(101 * 10);
    ka_ulo_ae_backlight_region kept{};
    EXPECT_EQ(ka_ulo_ae_backlight_regions(big.data(), 101, 10, 120, 30, 220.0f, 1, bv.data(), bm.data(), &kept),
              ka_err_argument);
}

// The second look needs each of its four conditions, each on its own limit: on a grid of 10 x 9 cells a quarter
// is 22.5, so 22 cells are fewer and 23 are not.
TEST(AeBacklight, SecondLookOnEachLimit)
{
    const struct
    {
        float weight;
        uint32_t kept;
        size_t cells;
        float factor;
        uint32_t threshold, second_bin;
        bool look;
    } cases[] = {
        {0.5f, 22, 90, 0.5f, 100, 120, true},   {0.5f, 23, 90, 0.5f, 100, 120, false},
        {0.5f, 24, 100, 0.5f, 100, 120, true},  {0.5f, 25, 100, 0.5f, 100, 120, false},
        {0.9f, 10, 90, 0.5f, 100, 120, false},  {0.89f, 10, 90, 0.5f, 100, 120, true},
        {0.5f, 10, 90, 0.1f, 100, 120, false},  {0.5f, 10, 90, 0.11f, 100, 120, true},
        {0.5f, 10, 90, 0.5f, 120, 120, false},  {0.5f, 10, 90, 0.5f, 119, 120, true},
        {0.5f, 0, 90, 0.5f, 100, 120, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ka_ulo_ae_backlight_second_look(c.weight, c.kept, c.cells, c.factor, c.threshold, c.second_bin),
                  c.look)
            << c.weight << " " << c.kept << "/" << c.cells << " " << c.factor << " " << c.threshold;
}

TEST(AeBacklight, ShoulderAnalysisFindsTheHead)
{
    // Column projection of a head-and-shoulders mask on a 40-row grid: shoulders 12 rows high, a round head
    // reaching 30 rows in the middle.
    constexpr uint32_t n = 40;
    std::vector<uint16_t> p(n, 0);
    for (uint32_t k = 4; k < 36; ++k)
        p[k] = 12;
    for (int k = 15; k <= 25; ++k)
    {
        const float x = (k - 20) / 5.5f;
        p[k] = static_cast<uint16_t>(12 + std::lround(18 * std::sqrt(std::max(0.0f, 1.0f - x * x))));
    }
    const ka_ulo_ae_shoulders s = ka_ulo_ae_profile_analyse(p.data(), n, 40);
    std::printf("head %d..%d, shoulders %d..%d, score %.3f\n", s.head_first, s.head_last, s.outer_first,
                s.outer_last, s.score);
    EXPECT_GT(s.score, 0.5f);
    EXPECT_GE(s.head_first, 14);
    EXPECT_LE(s.head_last, 26);
    EXPECT_LE(s.outer_first, 6);
    EXPECT_GE(s.outer_last, 33);
    // On a short profile a head of one entry is long enough (0.08 x 9 entries): it is found and its shoulders
    // reach the ends of the span.
    const uint16_t one[10] = {0, 2, 2, 2, 9, 2, 2, 2, 0, 0};
    const ka_ulo_ae_shoulders narrow = ka_ulo_ae_profile_analyse(one, 10, 10);
    EXPECT_EQ(narrow.head_first, 4);
    EXPECT_EQ(narrow.head_last, 4);
    EXPECT_EQ(narrow.outer_first, 1);
    EXPECT_EQ(narrow.outer_last, 7);
    // A shoulder runs on over an empty entry inside the span (the running minimum then is 0) and stops at the
    // first entry more than 0.08 x L above it.
    const uint16_t gap[12] = {0, 2, 0, 2, 2, 9, 2, 2, 2, 0, 0, 0};
    const ka_ulo_ae_shoulders over = ka_ulo_ae_profile_analyse(gap, 12, 10);
    EXPECT_EQ(over.head_first, 5);
    EXPECT_EQ(over.outer_first, 2);
    EXPECT_EQ(over.outer_last, 8);
    // A plain block has no head inside it.
    std::vector<uint16_t> block(n, 0);
    for (uint32_t k = 8; k < 32; ++k)
        block[k] = 20;
    EXPECT_EQ(ka_ulo_ae_profile_analyse(block.data(), n, 40).score, 0.0f);
    EXPECT_EQ(ka_ulo_ae_profile_analyse(nullptr, n, 40).score, 0.0f);
}
