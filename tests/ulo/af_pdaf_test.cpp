// Phase-detection focus (the regions of the PDAF window, the region classes and pick, the closed loop on the
// simulated lens with the PDAF grid decoded from the sensor's record 105), the frame trace and the window-slot
// learning.
#include "sim/uloloop/sim_af_loop.h"
#include "sim/uloloop/sim_af_loop_pdaf.h"
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_pdaf.h"
#include "ulo/af/ka_ulo_af_noise_learning.h"
#include "ulo/af/ka_ulo_af_slot_learning.h"
#include "ulo/af/ka_ulo_af_trace.h"
#include "ulo/core/ka_ulo_core.h"

#include <gtest/gtest.h>

#include <algorithm>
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
            // Each phase-guided move covers at most four fifths of the measured shift (the region means are
            // weighed by their confidence, capped at 0.8), and the move ends only once two frames in a row lie in
            // the band. A far scene seen from position 0 thus needs four moves and a closing frame, where the
            // contrast search is short too, as it is wherever the scene is sharp within a few steps of infinity,
            // where the search starts: there the phase path takes half the frames, elsewhere fewer.
            const bool near_infinity = distance >= 500.0;
            if (near_infinity)
            {
                EXPECT_LE(2 * phase.frames, contrast.frames) << distance << " from " << start;
            }
            else
            {
                EXPECT_LT(2 * phase.frames, contrast.frames)
                    << distance << " from " << start << ": fewer than half the frames of contrast alone";
            }
            std::printf("pdaf %.0f mm from %d: %d frames, contrast alone %d\n", distance, start, phase.frames,
                        contrast.frames);
        }
}

// The phase detection acts from within the frame's search step, after the frame's analyses: a frame on which it
// moves the lens still enters the focus history with its cells, its luma and its lens position.
TEST(AfPdafLoop, PhaseGuidedFramesEnterTheFocusHistory)
{
    sim::AfLoop loop(300);
    loop.lens.PlaceScene(500);
    loop.pdaf = true;
    int guided = 0;
    for (int frame = 0; frame < 8; ++frame)
    {
        const uint32_t status = loop.Step();
        const ka_ulo_af_state *s = loop.State();
        const ka_ulo_af_cell_stats &c = s->stats;
        const uint32_t cells = s->roi.cells;
        ASSERT_GT(cells, 0u);
        const uint32_t slot = static_cast<uint32_t>((s->frame_counter - 1) % static_cast<int32_t>(ka_ulo_af_ring_frames));
        for (uint32_t i = 0; i < cells; ++i)
        {
            ASSERT_EQ(c.fv1_history[slot * cells + i], c.fv1[i]) << "frame " << frame << ", cell " << i;
            ASSERT_EQ(c.luma_history[slot * cells + i], c.luma[i]) << "frame " << frame << ", cell " << i;
        }
        EXPECT_EQ(static_cast<int32_t>(c.position_history[slot * cells]), s->current_position) << frame;
        guided += status == 5 ? 1 : 0;
    }
    EXPECT_GT(guided, 0) << "the phase detection guided the lens";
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
    // Each frame that advanced the counter has its slot: the lens parked at the end of its travel goes to the
    // fallback position first, then the phase-guided moves, then the focused frame; the settled frames after it
    // write only the request and the distance.
    const ka_ulo_af_trace &t = loop.State()->trace;
    const uint32_t statuses[5] = {0, 5, 5, 5, 3};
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

namespace
{
TEST(AfNoiseLearning, ListsSurviveTheUlodAndBadCountsAreCut)
{
    sim::AfLoop loop(0);
    loop.lens.PlaceScene(500);
    ASSERT_EQ(loop.RunToEnd(60), 3u);
    ka_ulo_af_state *s = loop.State();
    MknPtr ulod(ka_mkn_create(0, 1 << 20, 0));
    ASSERT_EQ(ka_ulo_af_write_ulod(s, ulod.get()), ka_err_none);
    const ka_binary_data view = ka_mkn_serialize(ulod.get(), 0);
    StatePtr again(ka_ulo_af_init(nullptr, &view, nullptr, nullptr));
    ASSERT_TRUE(again);
    const ka_ulo_af_noise_lists &a = s->noise, &b = again->noise;
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(b.low_count[k], a.low_count[k]) << k;
        EXPECT_EQ(b.high_count[k], a.high_count[k]) << k;
        EXPECT_EQ(0, std::memcmp(b.low_bins[k], a.low_bins[k], 2 * a.low_count[k])) << k;
        EXPECT_EQ(0, std::memcmp(b.high_bins[k], a.high_bins[k], 2 * a.high_count[k])) << k;
        EXPECT_EQ(b.low_max[k], a.low_max[k]);
        EXPECT_EQ(b.low_min[k], a.low_min[k]);
        EXPECT_EQ(b.high_min[k], a.high_min[k]);
        EXPECT_EQ(b.high_max[k], a.high_max[k]);
        EXPECT_EQ(b.low_max_slot[k], a.low_max_slot[k]);
        EXPECT_EQ(b.high_min_slot[k], a.high_min_slot[k]);
        EXPECT_EQ(b.low_weight[k], a.low_weight[k]);
        EXPECT_EQ(b.high_mean[k], a.high_mean[k]);
    }
    EXPECT_GT(b.low_count[0] + b.low_count[1], 0);
    // The class-B ends sit where the lens learning reads them.
    EXPECT_EQ(again->persistent.u16(26, 1), a.low_min[1]);
    EXPECT_EQ(again->persistent.u16(27, 1), a.high_max[1]);
    // A record with counts and slots beyond the list capacity is cut to it.
    ka_ulo_af_persistent_data &p = again->persistent;
    p.u16(19, 2) = 60000, p.u16(26, 2) = 60000, p.u16(23, 3) = 0xffff, p.u16(27, 3) = 0xffff;
    ka_ulo_af_load_noise_lists(again.get());
    const uint32_t P = again->p_count;
    EXPECT_EQ(b.low_count[0], P);
    EXPECT_LT(b.low_max_slot[0], P);
    EXPECT_EQ(b.high_count[1], P);
    EXPECT_LT(b.high_min_slot[1], P);
}

TEST(AfPdafStep, TunedFloatPartAndFaceAttributeSwitchTheStep)
{
    // The float part of the AF tuning: idle band, focused band and lowest confidence as floats, two flags.
    ka_ulo_af_tuning_fields f{};
    f.f0 = 2.5f;
    const float focused = 0.75f, lowest = 0.4f;
    std::memcpy(&f.w1_bits, &focused, 4);
    std::memcpy(&f.w2_bits, &lowest, 4);
    f.flag_a = 1, f.flag_b = 0;
    const ka_ulo_af_pdaf_tuning t = ka_ulo_af_pdaf_tuning_from(f);
    EXPECT_EQ(t.idle_band, 2.5f);
    EXPECT_EQ(t.focused_band, 0.75f);
    EXPECT_EQ(t.min_confidence, 0.4f);
    EXPECT_EQ(t.centre_first, 1);
    EXPECT_EQ(t.with_faces, 0);
    // Without tuning the defaults stand.
    StatePtr plain(ka_ulo_af_init(nullptr, nullptr, nullptr, nullptr));
    const ka_ulo_af_pdaf_tuning d = ka_ulo_af_pdaf_tuning_from(plain->tuning);
    EXPECT_EQ(d.idle_band, 1.0f);
    EXPECT_EQ(d.focused_band, 1.0f);
    EXPECT_EQ(d.min_confidence, 0.23f);
    EXPECT_EQ(d.centre_first, 0);
    EXPECT_EQ(d.with_faces, 1);

    // A phase-guided move under a face ROI stops (the search resets) when faces are tuned out or the face
    // list's attribute is 8; with attribute 0 and faces allowed it goes on.
    const struct
    {
        uint8_t with_faces;
        int32_t attribute;
        bool stops;
    } cases[] = {{1, 0, false}, {1, 8, true}, {0, 0, true}};
    for (const auto &c : cases)
    {
        sim::AfLoop loop(0);
        loop.lens.PlaceScene(500);
        loop.pdaf = true;
        loop.Step();
        ka_ulo_af_state *s = loop.State();
        ASSERT_GT(s->roi.pdaf_cells, 0u);
        s->tuning.flag_b = c.with_faces;
        s->face_attribute = c.attribute;
        s->roi.roi_from_face = 1;
        s->output.status = 5;
        ka_ulo_af_pdaf_step(s, s->current_position, 0);
        EXPECT_EQ(s->output.status == 0, c.stops) << int(c.with_faces) << " " << c.attribute;
    }
}
} // namespace

namespace
{
TEST(AfInfinityLearning, FiveOpeningsOnAFarSceneLearnTheInfinityPosition)
{
    std::vector<uint8_t> ulod;
    uint32_t successes = 0;
    int32_t learned = 0, infinity = 0;
    for (int opening = 0; opening < 5; ++opening)
    {
        const ka_binary_data previous{ulod.data(), static_cast<uint32_t>(ulod.size())};
        sim::AfLoop loop(500, sim::FocusSource::LensModel, ulod.empty() ? nullptr : &previous);
        sim::PlaceInfinityChart(loop.lens);
        ASSERT_EQ(loop.RunToEnd(80), 3u) << opening;
        loop.Step(); // the frame after the search learns from it
        const ka_ulo_af_state *s = loop.State();
        successes = s->learned.successes();
        learned = s->learned.infinity_index() * std::max<int32_t>(s->position_scale, 1);
        infinity = static_cast<int32_t>(std::lround(loop.lens.InFocusPosition()));
        ka_binary_data out{};
        ASSERT_EQ(ka_ulo_get_ulod_data(loop.Handle(), &out), ka_err_none);
        ASSERT_NE(out.data, nullptr);
        const auto *bytes = static_cast<const uint8_t *>(out.data);
        ulod.assign(bytes, bytes + out.size);
    }
    // What the openings learned travels in the ULOD; as the window slot's step unit learns this scene's weak
    // contrast, later openings see it in higher focus-value ranges and no longer take it for a far scene.
    EXPECT_GE(successes, 2u) << "a later opening adds to what an earlier one learned";
    EXPECT_LE(successes, 5u);
    EXPECT_GT(learned, 0);
    EXPECT_LE(std::abs(learned - infinity), 2) << "learned " << learned << ", lens infinity " << infinity;
    std::printf("five openings: learned infinity %d, lens infinity %d\n", learned, infinity);
}
} // namespace
