// Phase-detection focus: the regions of the PDAF window, the region classes and pick, and the closed loop on the
// simulated lens with the PDAF grid decoded from the sensor's record 105.
#include "sim/uloloop/sim_af_loop.h"
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_pdaf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A PDAF window of w x h cells with regions of mw x mh, every cell at this shift and confidence.
struct Window
{
    ka_ulo_af_roi roi{};
    ka_ulo_af_pdaf_cells a{}, b{};
    ka_ulo_af_pdaf_estimator e{};
    Window(uint16_t w, uint16_t h, uint16_t mw, uint16_t mh)
    {
        roi.pdaf_width = w, roi.pdaf_height = h, roi.pdaf_min_width = mw, roi.pdaf_min_height = mh;
        roi.pdaf_cells = static_cast<uint16_t>(w * h);
        for (uint32_t k = 0; k < roi.pdaf_cells && k < ka_ulo_af_pdaf_max_cells; ++k)
        {
            a.entries[k] = {0, k};
            a.rows[k] = k / w, a.columns[k] = k % w;
        }
    }
};

TEST(AfPdafRegions, WindowIsCutIntoAtMost28Regions)
{
    const struct
    {
        uint16_t w, h, mw, mh;
        uint16_t regions;
        uint32_t per_row, rows;
    } cases[] = {
        {16, 12, 4, 5, 28, 7, 4}, // steps 2 and 2
        {16, 12, 2, 2, 28, 14, 2}, // 15 x 11 would be more: limited to the entries
        {1, 1, 1, 1, 1, 1, 1},    // zero steps: one region each way
        {16, 12, 0, 5, 0, 0, 0},
    };
    for (const auto &c : cases)
    {
        Window w(c.w, c.h, c.mw, c.mh);
        EXPECT_EQ(ka_ulo_af_pdaf_regions(&w.roi, &w.a, &w.b, &w.e), c.regions) << c.w << "x" << c.h;
        EXPECT_EQ(w.e.regions_per_row, c.per_row) << c.w << "x" << c.h << " " << c.mw;
    }
    Window none(16, 12, 4, 5);
    EXPECT_EQ(ka_ulo_af_pdaf_regions(&none.roi, &none.a, nullptr, &none.e), 0);
    none.roi.pdaf_cells = 0;
    EXPECT_EQ(ka_ulo_af_pdaf_regions(&none.roi, &none.a, &none.b, &none.e), 0);
}

TEST(AfPdafRegions, RegionStatisticsOfConfidences)
{
    ka_ulo_af_pdaf_cells a{};
    ka_ulo_af_pdaf_cells::Entry pairs[20];
    for (uint32_t j = 0; j < 20; ++j)
    {
        pairs[j] = {static_cast<int32_t>(100 - 5 * j), j};
        a.confidences[j] = 255;
    }
    ka_ulo_af_pdaf_region g{};
    ka_ulo_af_pdaf_region_stats(&a, pairs, 20, &g);
    EXPECT_EQ(g.count42, 8u);
    EXPECT_FLOAT_EQ(g.index15, 3.0f);
    EXPECT_EQ(g.shift15, pairs[3].shift);
    EXPECT_EQ(g.band_end_shift, pairs[17].shift);
    EXPECT_FLOAT_EQ(g.confidence_ratio, 0.8f);
    // All confidences 0: nothing is trusted.
    for (uint32_t j = 0; j < 20; ++j)
        a.confidences[j] = 0;
    ka_ulo_af_pdaf_region z{};
    ka_ulo_af_pdaf_region_stats(&a, pairs, 20, &z);
    EXPECT_EQ(z.confidence_ratio, 0.0f);
    EXPECT_EQ(z.confident_mean, 0.0f);
    EXPECT_EQ(z.band_mean, 0.0f);
    EXPECT_EQ(z.count42, 20u);
    EXPECT_FLOAT_EQ(z.index15, 21.0f);
    // Shifts sort largest first.
    ka_ulo_af_pdaf_cells::Entry x{5, 0}, y{-3, 1};
    EXPECT_EQ(ka_ulo_af_compare_shift_desc(&x, &y), -1);
    EXPECT_EQ(ka_ulo_af_compare_shift_desc(&y, &x), 1);
    EXPECT_EQ(ka_ulo_af_compare_shift_desc(&x, &x), 0);
}

TEST(AfPdafStep, RegionClassesAndPick)
{
    // w = 4, h = 3: centre regions 5 and 6, corners 0, 3, 8 and 11.
    const uint32_t expected[12] = {0, 1, 1, 0, 1, 2, 2, 1, 0, 1, 1, 0};
    for (uint32_t r = 0; r < 12; ++r)
        EXPECT_EQ(ka_ulo_af_region_class(r, 4, 3), expected[r]) << r;
    ka_ulo_af_pdaf_estimator e{};
    e.regions_per_row = 4, e.region_rows = 3;
    for (uint32_t k = 0; k < 12; ++k)
        e.rank[k] = {static_cast<float>(k), 1.0f, 2, k};
    e.kind2_regions = e.valid_regions = 12;
    ka_ulo_af_pdaf_tuning t;
    // The best (largest) is the corner 11; the first sorted centre or edge region of kind 2 is 10.
    EXPECT_EQ(ka_ulo_af_pdaf_pick_region(&e, 12, 11, t), 10.0f);
    e.kind2_regions = e.valid_regions = 2;
    EXPECT_EQ(ka_ulo_af_pdaf_pick_region(&e, 12, 11, t), 11.0f) << "few usable regions: the best stands";
    t.centre_first = 1;
    e.kind2_regions = e.valid_regions = 12;
    EXPECT_EQ(ka_ulo_af_pdaf_pick_region(&e, 12, 11, t), 6.0f);
}

struct LoopRun
{
    int frames;
    int32_t error;
    uint32_t status;
};

LoopRun Focus(double distance, int32_t start, bool pdaf, double light = 1.0)
{
    sim::AfLoop loop(start);
    loop.lens.PlaceScene(distance);
    loop.lens.SetTexture(light);
    loop.light = light;
    loop.pdaf = pdaf;
    const uint32_t status = loop.RunToEnd(60);
    return {loop.frames, loop.Error(), status};
}

TEST(AfPdafLoop, FocusesWithinEightFramesAndFasterThanContrastAlone)
{
    for (double distance : {150.0, 500.0, 3000.0})
        for (int32_t start : {0, 1023})
        {
            const LoopRun phase = Focus(distance, start, true);
            const LoopRun contrast = Focus(distance, start, false);
            EXPECT_EQ(phase.status, 3u) << distance << " from " << start;
            EXPECT_LE(phase.frames, 8) << distance << " from " << start;
            EXPECT_LE(std::abs(phase.error), 6) << distance << " from " << start;
            EXPECT_EQ(contrast.status, 3u) << distance << " from " << start << ": the contrast path still focuses";
            EXPECT_LT(phase.frames, contrast.frames) << distance << " from " << start;
            std::printf("pdaf %.0f mm from %d: %d frames, contrast alone %d\n", distance, start, phase.frames,
                        contrast.frames);
        }
}

} // namespace

int RunUloCommand(int argc, char **argv);

namespace
{
TEST(AfPdafLoop, HostCommandPrintsTheFocusedLine)
{
    char af[] = "--af", pdaf[] = "pdaf", dist[] = "--distance", mm[] = "500";
    char *args[] = {af, pdaf, dist, mm};
    testing::internal::CaptureStdout();
    const int rc = RunUloCommand(4, args);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    const size_t at = out.find("af focused: frame ");
    ASSERT_NE(at, std::string::npos) << out;
    int frame = 99;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "af focused: frame %d", &frame), 1);
    EXPECT_LE(frame, 8);
}
} // namespace
