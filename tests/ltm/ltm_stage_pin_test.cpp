// The gain-map, defog and equalisation frames to the bit on scenes and sizes beside the window scene the library
// pin uses: dark and bright rooms, a single hot pixel, odd plane sizes and a gain ramp over the frames. The
// percentile helper that serves several ranks in one pass is held to the single-rank one. The stage cases run in
// each form of the engine's lane loops (512-bit, 256-bit and plain).
#include "ltm/ka_ltm.h"
#include "ltm/ka_ltm_internal.h"
#include "ltm/tme.h"
#include "ltm/tme_internal.h"
#include "tests/result_digest.h"

#include "lane_forms.h"

#include "sim/ltm/sim_ltm_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
struct StageCase
{
    const char *name;
    uint32_t type;
    bool defog;
    sim::Scene scene;
    uint32_t width, height;
    uint64_t digest;
};

uint64_t RunStage(const StageCase &c)
{
    std::vector<uint8_t> binary = sim::TuningBinary(c.type);
    const ka_binary_data tuning{binary.data(), static_cast<uint32_t>(binary.size())};
    ka_ltm_state *state = ka_ltm_init(&tuning, nullptr);
    EXPECT_NE(state, nullptr);
    if (state == nullptr)
        return 0;
    state->config.defog.defog_enable = c.defog ? 1 : 0;
    ResultDigest d;
    for (uint32_t frame = 0; frame < 5; ++frame)
    {
        const float gain = 0.8f + 0.15f * frame;
        auto stats = sim::MakeLumaStats(c.scene, c.width, c.height, gain);
        sim::Image image(c.scene, sim::kImageWidth, sim::kImageHeight, 15, gain);
        const ka_ltm_input input = sim::LtmFrameInput(stats.get(), image);
        ka_ltm_result *result = nullptr;
        ka_ltm_planes *planes = nullptr;
        EXPECT_EQ(ka_ltm_run(state, &input, &result, &planes), ka_err_none) << c.name;
        if (result != nullptr)
            d.Add(result, sizeof(*result));
        if (planes != nullptr)
            d.Add(planes, sizeof(*planes));
    }
    ka_ltm_deinit(state);
    return d.h;
}
} // namespace

TEST(LtmStagePinned, GainMapDefogAndEqualisationAreUnchangedToTheBit)
{
    using sim::Scene;
    const StageCase cases[] = {
        {"gain map, dark", 0, false, Scene::dark, sim::kLumaWidth, sim::kLumaHeight, 0xf774e63c7bd9880bull},
        {"gain map, bright, odd size", 0, false, Scene::bright, 101, 57, 0xb17aafc005994d5aull},
        {"gain map, hot pixel", 0, false, Scene::hot, 64, 2, 0xc674a6175d902f3dull},
        {"defog, dark", 11, true, Scene::dark, sim::kLumaWidth, sim::kLumaHeight, 0x270224d23d40d298ull},
        {"defog, bright, odd size", 11, true, Scene::bright, 101, 57, 0xe6f0dabaef77946dull},
        {"defog, window, small", 11, true, Scene::window, 33, 40, 0x82a9a1d3ca3be5d2ull},
        {"equalisation, dark", 11, false, Scene::dark, sim::kLumaWidth, sim::kLumaHeight, 0x86e9475ed1f45a2bull},
        {"equalisation, bright, odd size", 11, false, Scene::bright, 101, 57, 0xa88e533c2805b54dull},
        {"equalisation, hot pixel", 11, false, Scene::hot, 64, 2, 0xcaa550dc675b3cecull},
    };
    for (const tme::LaneForm form : kLaneForms)
    {
        tme::SetLanes(form);
        for (const StageCase &c : cases)
        {
            const uint64_t got = RunStage(c);
            EXPECT_EQ(got, c.digest) << c.name << LaneFormSuffix(form);
        }
    }
    tme::SetWideLanes(true);
}

// The grid type's curves to the bit on images of other sizes: odd sizes, a frame so large that the soft counts
// gather as floats, and an image taller than the frame's shape, whose lower rows fall past the grid.
TEST(LtmStagePinned, GridCurvesAreUnchangedToTheBitAcrossImageSizes)
{
    struct GridCase
    {
        const char *name;
        sim::Scene scene;
        uint32_t width, height;
        uint64_t digest;
    };
    const GridCase cases[] = {
        {"odd size", sim::Scene::window, 961, 541, 0xc9170cf0bf2b0f48ull},
        {"full size, float counts", sim::Scene::window, 1920, 1080, 0x60c65c3e8b29fea7ull},
        {"taller than the frame", sim::Scene::dark, 960, 1080, 0xa53ff949bfc17680ull},
    };
    for (const GridCase &c : cases)
    {
        std::vector<uint8_t> binary = sim::TuningBinary(10);
        const ka_binary_data tuning{binary.data(), static_cast<uint32_t>(binary.size())};
        ka_ltm_state *state = ka_ltm_init(&tuning, nullptr);
        ASSERT_NE(state, nullptr);
        ResultDigest d;
        for (uint32_t frame = 0; frame < 3; ++frame)
        {
            const float gain = 0.8f + 0.2f * frame;
            auto stats = sim::MakeLumaStats(c.scene, sim::kLumaWidth, sim::kLumaHeight, gain);
            sim::Image image(c.scene, c.width, c.height, 15, gain);
            // A bright scene light, so that the image's distributions weigh in the curves.
            const sim::LtmExposure exposure(600.0f + 300.0f * frame);
            const ka_ltm_input input = sim::LtmFrameInput(stats.get(), image, &exposure.results);
            ka_ltm_result *result = nullptr;
            ka_ltm_planes *planes = nullptr;
            EXPECT_EQ(ka_ltm_run(state, &input, &result, &planes), ka_err_none) << c.name;
            if (result != nullptr)
                d.Add(result, sizeof(*result));
        }
        ka_ltm_deinit(state);
        EXPECT_EQ(d.h, c.digest) << c.name;
    }
}

// Several ranks at once give what one rank at a time gives: ranks that share a high byte, ranks in different high
// bytes, more ranks than one pass holds, the first and last rank and the ranks past either end.
TEST(TmePercentiles, SeveralRanksMatchOneRankAtATime)
{
    struct Plane
    {
        const char *name;
        std::vector<uint16_t> values;
    };
    std::vector<uint16_t> ramp(1000), spread(777), flat(64, 300), single(1, 65535);
    for (uint32_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint16_t>((i * 37) % 1000); // 0..999 in a scrambled order, high bytes 0..3
    for (uint32_t i = 0; i < spread.size(); ++i)
        spread[i] = static_cast<uint16_t>((i * 2654435761u) >> 16);
    const Plane planes[] = {{"ramp", ramp}, {"spread", spread}, {"flat", flat}, {"single", single}};
    const std::vector<float> percents = {0.0f,  0.05f, 1.0f,  25.0f, 25.1f, 50.0f,  50.05f, 75.0f, 90.0f,
                                         92.0f, 95.0f, 98.0f, 99.0f, 99.9f, 100.0f, 150.0f, -5.0f, -0.01f};
    for (const Plane &plane : planes)
    {
        const auto n = static_cast<uint32_t>(plane.values.size());
        std::vector<uint16_t> got(percents.size(), 0xABCD);
        tme_percentiles_u16(plane.values.data(), n, percents.data(), got.data(), static_cast<uint32_t>(got.size()));
        std::vector<float> as_float(plane.values.begin(), plane.values.end());
        std::vector<uint16_t> scratch(n), got_f(percents.size(), 0xABCD);
        tme_percentiles_f32(as_float.data(), scratch.data(), n, percents.data(), got_f.data(),
                            static_cast<uint32_t>(got_f.size()));
        for (size_t i = 0; i < percents.size(); ++i)
        {
            std::vector<uint16_t> copy(n);
            const uint16_t one = tme_percentile_u16(plane.values.data(), copy.data(), n, percents[i]);
            EXPECT_EQ(got[i], one) << plane.name << " " << percents[i];
            const uint16_t one_f = tme_percentile_f32(as_float.data(), copy.data(), n, percents[i]);
            EXPECT_EQ(got_f[i], one_f) << plane.name << " " << percents[i];
        }
    }
}

TEST(TmePercentiles, WithoutValuesEveryAnswerIsZero)
{
    const float percents[2] = {10.0f, 90.0f};
    const uint16_t values[3] = {5, 6, 7};
    uint16_t scratch[3];
    uint16_t out[2] = {1, 1};
    tme_percentiles_u16(nullptr, 3, percents, out, 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    out[0] = out[1] = 1;
    tme_percentiles_u16(values, 0, percents, out, 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    out[0] = out[1] = 1;
    tme_percentiles_f32(nullptr, scratch, 3, percents, out, 2);
    EXPECT_EQ(out[1], 0);
    tme_percentiles_u16(values, 3, percents, nullptr, 2); // nowhere to answer: nothing happens
    out[0] = out[1] = 1;
    tme_percentiles_u16(values, 3, percents, out, 0);
    EXPECT_EQ(out[0], 1);
}

// Every rank, one and several at a time, is the value a sort puts there: on counts either side of the sixteen
// values the counting pass compares at once, with the ranks' values only in the last, partial group, only in the
// first value, or everywhere, and with nine ranks in nine high bytes (one more than the eight counted side by side).
TEST(TmePercentiles, RanksAreTheSortedValuesAtEveryGroupBoundary)
{
    const float percents[9] = {0.0f, 12.5f, 25.0f, 37.5f, 50.0f, 62.5f, 75.0f, 87.5f, 100.0f};
    for (uint32_t n : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 1000u})
        for (int pattern = 0; pattern < 4; ++pattern)
        {
            std::vector<uint16_t> values(n);
            for (uint32_t i = 0; i < n; ++i)
            {
                switch (pattern)
                {
                case 0: // one value apart: only the last group's values lie in the top bin
                    values[i] = static_cast<uint16_t>(i + 1 == n ? 0xFF00 : 0x0100 + (i & 7));
                    break;
                case 1: // the first value alone stands out
                    values[i] = static_cast<uint16_t>(i == 0 ? 0x0005 : 0x8000 + i % 3);
                    break;
                case 2: // spread over every high byte
                    values[i] = static_cast<uint16_t>((i * 2654435761u) >> 16);
                    break;
                default: // nine high bytes in turn
                    values[i] = static_cast<uint16_t>(((i % 9) << 12) | (i & 0xFF));
                    break;
                }
            }
            std::vector<uint16_t> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            uint16_t several[9];
            tme_percentiles_u16(values.data(), n, percents, several, 9);
            for (uint32_t p = 0; p < 9; ++p)
            {
                std::vector<uint16_t> scratch(n);
                const uint32_t rank = percents[p] >= 100.0f ? n - 1 : static_cast<uint32_t>(n * percents[p] / 100.0);
                EXPECT_EQ(several[p], sorted[rank]) << "n " << n << " pattern " << pattern << " at " << percents[p];
                EXPECT_EQ(tme_percentile_u16(values.data(), scratch.data(), n, percents[p]), sorted[rank])
                    << "n " << n << " pattern " << pattern << " at " << percents[p];
            }
        }
}

// A float value counts as its nearest 16-bit value, halves away from zero, held to 0..32767 (NaN as 0): one value
// alone is its own every percentile.
TEST(TmePercentiles, FloatValuesCountRoundedAndHeldToTheRange)
{
    const struct
    {
        float value;
        uint16_t counted;
    } cases[] = {
        {-0.0f, 0},
        {-0.4f, 0},
        {-1.0f, 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {0.49999997f, 0},
        {0.5f, 1},
        {1.49999988f, 1},
        {1.5f, 2},
        {0.49999999f, 1}, // the float nearest this is 0.5
        {32766.49f, 32766},
        {32766.5f, 32767},
        {32767.0f, 32767},
        {32767.5f, 32767},
        {1e30f, 32767},
        {std::numeric_limits<float>::infinity(), 32767},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto &c : cases)
    {
        uint16_t scratch = 0xABCD, out[2] = {0xABCD, 0xABCD};
        const float percents[2] = {0.0f, 100.0f};
        tme_percentiles_f32(&c.value, &scratch, 1, percents, out, 2);
        EXPECT_EQ(out[0], c.counted) << c.value;
        EXPECT_EQ(out[1], c.counted) << c.value;
        EXPECT_EQ(tme_percentile_f32(&c.value, &scratch, 1, 50.0f), c.counted) << c.value;
    }
}

// The rounded values the scratch receives are RoundSat's on both sides of every whole number and every half up to
// past the top (where a float sum with the half would round), and on arbitrary bit patterns.
TEST(TmePercentiles, FloatValuesRoundAsRoundSatOnEveryHalfAndWholeNumber)
{
    std::vector<float> values;
    for (uint32_t t = 0; t <= 32769; ++t)
        for (const float v : {static_cast<float>(t), static_cast<float>(t) + 0.5f})
        {
            values.push_back(v);
            values.push_back(std::nextafter(v, -INFINITY));
            values.push_back(std::nextafter(v, INFINITY));
            values.push_back(-v);
        }
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < 200000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        float v;
        std::memcpy(&v, &seed, sizeof(v));
        values.push_back(v);
    }
    const uint32_t n = static_cast<uint32_t>(values.size());
    std::vector<uint16_t> scratch(n);
    const float percent = 50.0f;
    uint16_t out = 0;
    tme_percentiles_f32(values.data(), scratch.data(), n, &percent, &out, 1);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(scratch[i], tme::RoundSat(values[i], 0, 32767)) << values[i];
}
