// Phase-detection focus (the regions of the PDAF window, the region classes and pick, the closed loop on the
// simulated lens with the PDAF grid decoded from the sensor's record 105), the frame trace and the window-slot
// learning.
#include "sim/uloloop/sim_af_loop.h"
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_pdaf.h"
#include "ulo/af/ka_ulo_af_noise_learning.h"
#include "ulo/af/ka_ulo_af_slot_learning.h"
#include "ulo/af/ka_ulo_af_trace.h"
#include "ulo/core/ka_ulo_core.h"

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

namespace
{
struct StateDeleter
{
    void operator()(ka_ulo_af_state *s) const
    {
        ka_ulo_af_deinit(s);
    }
};
using StatePtr = std::unique_ptr<ka_ulo_af_state, StateDeleter>;
struct MknDeleter
{
    void operator()(ka_mkn *m) const
    {
        ka_mkn_destroy(m);
    }
};
using MknPtr = std::unique_ptr<ka_mkn, MknDeleter>;

// Payload bytes of each record of the container, by id (0 when absent).
std::vector<uint32_t> RecordSizes(ka_mkn *mkn)
{
    ka_binary_data view = ka_mkn_serialize(mkn, 0);
    int32_t count = 0;
    EXPECT_EQ(ka_mkn_list_records(&view, &count, nullptr), ka_err_none);
    std::vector<ka_mkn_record_header> headers(static_cast<size_t>(std::max(count, 0)));
    EXPECT_EQ(ka_mkn_list_records(&view, &count, headers.data()), ka_err_none);
    std::vector<uint32_t> sizes(256, 0);
    for (const ka_mkn_record_header &h : headers)
        if (h.record_id < 256)
            sizes[h.record_id] = h.size - ka_mkn_record_header_size;
    return sizes;
}

TEST(AfTrace, RollingRecordsSitInTheMakerNote)
{
    sim::AfLoop loop(0);
    MknPtr mkn(ka_mkn_create(0, 1 << 18, 0));
    loop.State()->maker_note = mkn.get();
    loop.lens.PlaceScene(500);
    loop.pdaf = true;
    for (int i = 0; i < 30; ++i)
        loop.Step();
    const uint32_t cells = loop.State()->roi.cells;
    ASSERT_GT(cells, 0u);
    const std::vector<uint32_t> sizes = RecordSizes(mkn.get());
    const struct
    {
        uint32_t id, bytes;
    } expected[] = {{1, 4},   {8, 96},  {9, 96},  {33, 96 * cells}, {34, 96 * cells}, {35, 96},
                    {36, 96}, {37, 96}, {38, 96}, {39, 4},          {40, 96},         {41, 96},
                    {42, 96}, {43, 96}, {44, 4},  {111, 1},         {112, 4 * cells}, {113, 4 * cells}};
    for (const auto &e : expected)
        EXPECT_EQ(sizes[e.id], e.bytes) << "record " << e.id;
    // Each frame that advanced the counter has its slot: the phase-guided moves, then the focused frame; the
    // settled frames after it write only the request and the distance.
    const ka_ulo_af_trace &t = loop.State()->trace;
    const uint32_t statuses[5] = {5, 5, 5, 5, 3};
    for (uint32_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(t.frame[k], k);
        EXPECT_EQ(t.status[k], statuses[k]) << k;
    }
    EXPECT_EQ(t.position[0], 0u);
    EXPECT_GT(t.position[1], 0u);
    EXPECT_EQ(t.status[5], 0u);
}

TEST(AfTrace, SettledResultWritesOnlyTheRequestAndDistance)
{
    StatePtr s(ka_ulo_af_init(nullptr, nullptr, nullptr, nullptr));
    MknPtr mkn(ka_mkn_create(0, 1 << 16, 0));
    s->maker_note = mkn.get();
    s->output.status = 3, s->output.if_LFR = 1, s->output.action = 0, s->output.next_vcm = 300;
    s->output.distance = 10000;
    s->peak_found = 0;
    ka_ulo_af_write_trace(s.get(), nullptr, 300);
    std::vector<uint32_t> sizes = RecordSizes(mkn.get());
    EXPECT_EQ(sizes[1], 4u);
    EXPECT_EQ(sizes[44], 4u);
    EXPECT_EQ(sizes[8], 0u);
    // With the peak still set the whole trace is written; without cell statistics no per-cell ring.
    s->peak_found = 1;
    s->frame_counter = 25;
    ka_ulo_af_write_trace(s.get(), nullptr, 300);
    sizes = RecordSizes(mkn.get());
    EXPECT_EQ(sizes[8], 96u);
    EXPECT_EQ(sizes[33], 0u);
    EXPECT_EQ(s->trace.frame[0], 24u);
    EXPECT_EQ(s->trace.position[0], 300u);
    ka_binary_data view = ka_mkn_serialize(mkn.get(), 0);
    ka_mkn_record_header q{4, ka_mkn_format_u32, 0, 44};
    uint32_t distance = 0;
    ASSERT_EQ(ka_mkn_get_record(&view, nullptr, &q, &distance), ka_err_none);
    EXPECT_EQ(distance, 10000u);
}

TEST(AfSlotLearning, QuantilesAndBinWidth)
{
    uint32_t h[40] = {};
    EXPECT_EQ(ka_ulo_af_histogram_quantile(h, 0, 40, 0.025f), 40) << "an empty slot";
    h[39] = 5;
    EXPECT_EQ(ka_ulo_af_histogram_quantile(h, 5, 39, 0.025f), 39);
    uint32_t g[40] = {};
    g[3] = 1, g[4] = 10, g[5] = 100;
    EXPECT_EQ(ka_ulo_af_histogram_quantile(g, 111, 3, 0.025f), 5) << "stops once past more than its own bin";

    StatePtr s(ka_ulo_af_init(nullptr, nullptr, nullptr, nullptr));
    const ka_ulo_af_slot_histograms sh = ka_ulo_af_slot_histograms_of(s->learned);
    const struct
    {
        const char *name;
        uint32_t bin0, bin1, bin39;
        float factor;
    } cases[] = {
        {"60 of 2000 in bin 0: narrower bins", 60, 0, 0, 1 / 1.25f},
        {"20 in bins 0 and 1, 1400 in bin 39: wider bins", 10, 10, 1400, 1.25f},
        {"nothing at either end: unchanged", 0, 10, 100, 1.0f},
    };
    for (const auto &c : cases)
    {
        uint32_t *bins = sh.unit;
        std::memset(bins, 0, 160);
        bins[0] = c.bin0, bins[1] = c.bin1, bins[39] = c.bin39, bins[20] = 2000 - c.bin0 - c.bin1 - c.bin39;
        sh.unit_counts[0] = 2000;
        sh.unit_min_bins[0] = 0;
        sh.ratio_counts[0] = 0;
        s->persistent.slot_unit_eighths()[0] = 1000;
        s->persistent.slot_step_units()[0] = 8000;
        ka_ulo_af_update_slot(s.get(), 0);
        EXPECT_EQ(s->persistent.slot_unit_eighths()[0], static_cast<uint32_t>(1000 * c.factor)) << c.name;
        EXPECT_EQ(sh.unit_counts[0], c.factor == 1.0f ? 2000u : 0u) << c.name;
    }
    // A filter ratio of 1.2464 falls into bin 0, one of 1.8 into bin 39; one sample does not move the ratio.
    s->persistent.slot_floats()[1] = 1.2464f;
    s->persistent.slot_unit_eighths()[1] = 10;
    uint32_t fv1[2] = {5000, 5000};
    float score[2] = {0.0f, 1.8f - 1.2464f};
    ka_ulo_af_cell_stats cells{};
    cells.fv1 = fv1;
    float *own_score = s->analysis.cell_score;
    uint32_t *own_mask = s->bright_cells_mask;
    const uint16_t own_cells = s->roi.cells;
    s->analysis.cell_score = score;
    s->bright_cells_mask = nullptr;
    s->roi.cells = 2;
    s->tuning.fv_levels[2] = 100;
    ka_ulo_af_learn_slot_histograms(&cells, s.get(), 1);
    EXPECT_EQ(sh.ratio[40 + 0], 1u);
    EXPECT_EQ(sh.ratio[40 + 39], 1u);
    EXPECT_EQ(sh.ratio_counts[1], 2u);
    EXPECT_EQ(sh.ratio_min_bins[1], 0);
    EXPECT_EQ(sh.unit[40 + 39], 2u) << "5000 / 10 lies above bin 39";
    s->analysis.cell_score = own_score;
    s->bright_cells_mask = own_mask;
    s->roi.cells = own_cells;
    sh.ratio_counts[1] = 1;
    ka_ulo_af_update_slot(s.get(), 1);
    EXPECT_EQ(s->persistent.slot_floats()[1], 1.2464f);
}
} // namespace

namespace
{
TEST(AfNoiseLearning, RingMeansAndClassCounts)
{
    StatePtr s(ka_ulo_af_init(nullptr, nullptr, nullptr, nullptr));
    const ka_ulo_af_noise_view v = ka_ulo_af_noise_view_of(s->learned);
    ASSERT_GT(v.L, 300u);
    // One active cell whose focus value moves by 10 % from frame to frame.
    uint32_t fv1[1] = {1000}, prev[1] = {900}, mask[1] = {1};
    ka_ulo_af_cell_stats cells{};
    cells.fv1 = fv1;
    uint32_t *own_prev = s->deltas.prev_fv1, *own_mask = s->active_mask;
    const uint16_t own_cells = s->roi.cells;
    s->deltas.prev_fv1 = prev, s->active_mask = mask, s->roi.cells = 1;
    const int32_t sc = std::max<int32_t>(s->position_scale, 1);
    for (int k = 0; k < 20; ++k)
        ka_ulo_af_learn_noise(&cells, s.get(), 300 * sc, 600 * sc);
    EXPECT_EQ(v.histogram[300], 20u);
    EXPECT_EQ(v.histogram[600], 20u);
    // Every value is 10: once the ring is full its mean is the last 19 values over 20.
    EXPECT_EQ(v.means[300], 19 * 10 / 20);
    const uint32_t total = s->learned.lower_counts()[0] + s->learned.lower_counts()[1] +
                           s->learned.upper_counts()[0] + s->learned.upper_counts()[1];
    EXPECT_EQ(total, 40u) << "each count adds one sample";
    EXPECT_EQ(s->noise.low_count[1], 2) << "a mean of 9 or 10 is noisy";
    EXPECT_EQ(s->noise.low_bins[1][0], 300);
    // One index for both positions takes both updates.
    ka_ulo_af_learn_noise(&cells, s.get(), 100 * sc, 100 * sc);
    EXPECT_EQ(v.histogram[100], 2u);
    EXPECT_EQ(v.means[100], 20);
    // Without active cells the fluctuation is 0.
    mask[0] = 0;
    ka_ulo_af_learn_noise(&cells, s.get(), 120 * sc, 120 * sc);
    EXPECT_EQ(v.rings[20 * 120], 0);
    EXPECT_EQ(v.histogram[120], 2u);
    s->deltas.prev_fv1 = own_prev, s->active_mask = own_mask, s->roi.cells = own_cells;
}

TEST(AfNoiseLearning, ClassChangeMovesTheSamplesAndListsStayBounded)
{
    StatePtr s(ka_ulo_af_init(nullptr, nullptr, nullptr, nullptr));
    const ka_ulo_af_noise_view v = ka_ulo_af_noise_view_of(s->learned);
    s->learned.rebuild_index() = 1000;
    uint32_t *lower = s->learned.lower_counts();
    lower[0] = 5, lower[1] = 0;
    // Index 50 had 5 quiet samples (mean 3) and now reads noisy: its samples move to class B.
    v.histogram[50] = 6, v.means[50] = 9;
    ka_ulo_af_count_noise_bin(s.get(), 0, 50, 3);
    EXPECT_EQ(lower[1], 6u);
    EXPECT_EQ(lower[0], 0u);
    // The list helpers.
    uint16_t list[4] = {3, 7, 9, 7}, count = 4;
    EXPECT_TRUE(ka_ulo_af_list_remove(7, list, &count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(list[1], 9);
    EXPECT_EQ(list[2], 7);
    EXPECT_FALSE(ka_ulo_af_list_remove(8, list, &count));
    // A full high list ignores an index not above its smallest entry; the lists hold P entries.
    const uint32_t P = s->p_count;
    for (uint32_t k = 0; k < P + 3; ++k)
    {
        const uint32_t i = 200 + 10 * k;
        v.histogram[i] = 1, v.means[i] = 2;
        ka_ulo_af_update_noise_lists(s.get(), i, 2);
    }
    EXPECT_EQ(s->noise.high_count[0], P);
    EXPECT_EQ(s->noise.low_count[0], P);
    EXPECT_EQ(s->noise.high_min[0], 200 + 10 * 3);
    EXPECT_EQ(s->noise.low_max[0], 200 + 10 * (P - 1));
    v.histogram[10] = 1, v.means[10] = 2;
    ka_ulo_af_update_noise_lists(s.get(), 10, 2);
    EXPECT_EQ(s->noise.high_min[0], 230) << "not above the smallest: ignored";
    EXPECT_EQ(s->noise.low_min[0], 10) << "the low list takes it";
}

TEST(AfNoiseLearning, ContrastSearchFillsTheFluctuationData)
{
    sim::AfLoop loop(0);
    loop.lens.PlaceScene(500);
    EXPECT_EQ(loop.RunToEnd(60), 3u);
    const ka_ulo_af_state *s = loop.State();
    const ka_ulo_af_noise_view v = ka_ulo_af_noise_view_of(s->learned);
    uint64_t samples = 0;
    for (uint32_t i = 0; i < v.L; ++i)
        samples += v.histogram[i];
    EXPECT_GT(samples, 0u);
    const uint64_t counted = uint64_t{s->learned.lower_counts()[0]} + s->learned.lower_counts()[1] +
                             s->learned.upper_counts()[0] + s->learned.upper_counts()[1];
    EXPECT_EQ(counted, samples);
    EXPECT_GT(s->noise.low_count[0] + s->noise.low_count[1], 0);
    EXPECT_GT(s->noise.high_count[0] + s->noise.high_count[1], 0);
    // The window slot's histograms fill as well.
    const ka_ulo_af_slot_histograms h = ka_ulo_af_slot_histograms_of(s->learned);
    EXPECT_GT(h.unit_counts[s->window_slot], 0u);
}
} // namespace
