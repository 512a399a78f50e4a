// The engine's and the library's results to the bit over a few frames of moving scenes: a digest of every output
// plane, curve and reported value. A faster filter, table or loop that changes one value by one fails here. Each
// case runs in each form of the engine's lane loops (512-bit, 256-bit and plain).
#include "lane_forms.h"
#include "ltm/ka_ltm.h"
#include "ltm/ka_ltm_internal.h"
#include "ltm/tme_internal.h"
#include "tests/result_digest.h"
#include "tme_fixture.h"

#include "sim/ltm/sim_ltm_frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
struct EngineCase
{
    const char *name;
    uint16_t height, width;
    bool coarse_levels;  // the two block levels of the base layer as well as the full one
    bool refine;         // the edge-aware refinement of the gain map
    uint16_t kernel;     // the temporal stage's smoothing
    uint8_t static_mode; // 0: the confidence drives the contrast
    uint64_t digest;
};

// iterations 0 keeps the default contrast iterations; strength_pct above 100 lengthens them further.
uint64_t RunEngine(const EngineCase &c, uint16_t iterations = 0, uint16_t strength_pct = 100, uint8_t power_mode = 1)
{
    TmeFrameState s(c.height, c.width);
    ResultDigest d;
    for (uint32_t frame = 0; frame < 6; ++frame)
    {
        const std::vector<uint16_t> img = TmeMovingScene(c.height, c.width, frame);
        tme_frame_params p = TmeDefaultFrameParams(frame, strength_pct);
        if (iterations != 0)
            p.contrast_iterations = iterations;
        p.power_mode = power_mode;
        if (c.coarse_levels)
        {
            p.level_weight[0] = 0.25f;
            p.level_weight[1] = 0.5f;
        }
        p.grid_smooth_mode = c.refine ? 1 : 0;
        p.static_mode = c.static_mode;
        auto b = s.Frame(img.data());
        tme_run_frame(&p, &b);
        tme_temporal_params t = TmeDefaultTemporalParams(frame, s.gain);
        t.smooth_kernel = c.kernel;
        auto tb = s.Temporal(s.tone.data());
        tme_run_temporal(&t, &tb);
        d.Add(s.tone.data(), s.tone.size() * sizeof(uint16_t));
        d.Add(&s.curve, sizeof(s.curve));
        d.Add(&s.gain, sizeof(s.gain));
        d.Add(&s.confidence, sizeof(s.confidence));
        d.Add(s.diff.data(), s.diff.size() * sizeof(int16_t));
        d.Add(&s.acc_x, sizeof(s.acc_x));
        d.Add(&s.acc_y, sizeof(s.acc_y));
    }
    return d.h;
}

struct LtmCase
{
    const char *name;
    uint32_t type;
    bool defog;
    uint64_t digest;
    // The half-resolution image the grid type reads, and the stream's size (0: the one the frame input gives).
    uint32_t image_width = sim::kImageWidth, image_height = sim::kImageHeight;
    uint32_t stream_width = 0, stream_height = 0;
};

uint64_t RunLtm(const LtmCase &c)
{
    std::vector<uint8_t> binary = sim::TuningBinary(c.type);
    const ka_binary_data tuning{binary.data(), static_cast<uint32_t>(binary.size())};
    ka_ltm_state *state = ka_ltm_init(&tuning, nullptr);
    EXPECT_NE(state, nullptr);
    if (state == nullptr)
        return 0;
    state->config.defog.defog_enable = c.defog ? 1 : 0;
    ResultDigest d;
    for (uint32_t frame = 0; frame < 4; ++frame)
    {
        auto stats = sim::MakeLumaStats(sim::Scene::window, sim::kLumaWidth, sim::kLumaHeight, 1.0f + 0.1f * frame);
        sim::Image image(sim::Scene::window, c.image_width, c.image_height, 15, 1.0f + 0.1f * frame);
        ka_ltm_input input = sim::LtmFrameInput(stats.get(), image);
        if (c.stream_width != 0)
        {
            input.width = c.stream_width;
            input.height = c.stream_height;
        }
        ka_ltm_result *result = nullptr;
        ka_ltm_planes *planes = nullptr;
        EXPECT_EQ(ka_ltm_run(state, &input, &result, &planes), ka_err_none);
        if (result != nullptr)
            d.Add(result, sizeof(*result));
        if (planes != nullptr)
            d.Add(planes, sizeof(*planes));
    }
    ka_ltm_deinit(state);
    return d.h;
}
} // namespace

TEST(TmePinned, EngineResultsAreUnchangedToTheBit)
{
    const EngineCase cases[] = {
        {"1080p statistics, defaults", 276, 484, false, false, 1, 1, 0x0182090ca678b162ull},
        {"odd sizes, every level, refined", 57, 101, true, true, 3, 0, 0x7c3cdb15406a530aull},
        {"two rows, unsmoothed", 2, 64, false, true, 0, 1, 0x2a17cad95468eb20ull},
        {"largest box, confidence-driven", 40, 33, true, false, 6, 0, 0xc7612e9cde2eeef0ull},
        // Block grids of a single row and of two, and a plane two values wide.
        {"two rows, every level", 2, 64, true, false, 1, 1, 0x4f6666146708af5aull},
        {"three rows, two wide, every level", 3, 2, true, true, 2, 0, 0x23fa0c7ff5c89e87ull},
        {"five rows, odd width, every level", 5, 9, true, false, 1, 1, 0xde18c0720340678dull},
    };
    for (const tme::LaneForm form : kLaneForms)
    {
        tme::SetLanes(form);
        for (const EngineCase &c : cases)
        {
            const uint64_t got = RunEngine(c);
            EXPECT_EQ(got, c.digest) << c.name << LaneFormSuffix(form);
        }
    }
    tme::SetWideLanes(true);
}

// The 4K statistics size, and contrast curves applied several times over (where the per-pixel curve iterates
// towards its fixed point), with the gamma step on and off.
TEST(TmePinned, LargeFramesAndIteratedCurvesAreUnchangedToTheBit)
{
    struct IteratedCase
    {
        EngineCase engine;
        uint16_t iterations;
        uint16_t strength_pct;
        uint8_t power_mode;
    };
    const IteratedCase cases[] = {
        {{"4K statistics, defaults", 552, 968, false, false, 1, 1, 0x10d88019d1bd7c9full}, 0, 100, 1},
        {{"4K statistics, every level, refined", 552, 968, true, true, 2, 0, 0x58c1da9caa973c6dull}, 3, 100, 1},
        {{"odd sizes, five iterations", 57, 101, false, false, 1, 1, 0xbaa740199833cd10ull}, 5, 100, 1},
        {{"odd sizes, stronger, no gamma", 75, 131, true, false, 3, 1, 0xc53b9dac33387c74ull}, 4, 160, 0},
        {{"weaker, confidence-driven", 40, 33, false, true, 1, 0, 0x75791ca7ebe1cc39ull}, 6, 40, 1},
    };
    for (const tme::LaneForm form : kLaneForms)
    {
        tme::SetLanes(form);
        for (const IteratedCase &c : cases)
        {
            const uint64_t got = RunEngine(c.engine, c.iterations, c.strength_pct, c.power_mode);
            EXPECT_EQ(got, c.engine.digest) << c.engine.name << LaneFormSuffix(form);
        }
    }
    tme::SetWideLanes(true);
}

TEST(LtmPinned, LibraryResultsAreUnchangedToTheBit)
{
    const LtmCase cases[] = {
        {"grid", 10, false, 0xbce3d880658a7f43ull},
        // A 4K stream's grid reads a 1920 x 1080 image.
        {"grid at 4K", 10, false, 0x7da84d1338029d8bull, 1920, 1080, 3840, 2160},
        {"gain map", 0, false, 0xb58d1d5c5dae99caull},
        {"curve with defog", 11, true, 0x9e14f93b522b6be2ull},
        {"curve with equalisation", 11, false, 0xb7ded37fd7668a7cull},
    };
    for (const tme::LaneForm form : kLaneForms)
    {
        tme::SetLanes(form);
        for (const LtmCase &c : cases)
        {
            const uint64_t got = RunLtm(c);
            EXPECT_EQ(got, c.digest) << c.name << LaneFormSuffix(form);
        }
    }
    tme::SetWideLanes(true);
}
