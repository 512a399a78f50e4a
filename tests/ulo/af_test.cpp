// Auto focus: state set-up, lens conversions and bracketing, the fixed modes on the simulated lens, the
// statistics window and cells, the per-frame analyses and the persistent focus data.
#include "sim/lens/sim_lens.h"
#include "sim/statsgen/sim_statsgen.h"
#include "sim/uloloop/sim_af_loop.h"
#include "tuning_test_util.h"
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_noise_learning.h"
#include "ulo/af/ka_ulo_af_slot_learning.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"
#include "ulo_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
struct HandleDeleter
{
    void operator()(ka_ulo_handle *h) const
    {
        ka_ulo_deinit(h);
    }
};
using HandlePtr = std::unique_ptr<ka_ulo_handle, HandleDeleter>;

struct StateDeleter
{
    void operator()(ka_ulo_af_state *s) const
    {
        ka_ulo_af_deinit(s);
    }
};
using StatePtr = std::unique_ptr<ka_ulo_af_state, StateDeleter>;

StatePtr DefaultState(const ka_binary_data *ulod = nullptr, ka_mkn *mkn = nullptr)
{
    return StatePtr(ka_ulo_af_init(nullptr, ulod, mkn, nullptr));
}

// One frame of statistics: an RGBS grid and a focus grid of the same block layout.
struct Frame
{
    uint16_t width = 32, height = 24;
    std::vector<uint8_t> rgbs;
    std::vector<int32_t> fv1, fv2;
    ka_ulo_rgbs_grid grid{};
    ka_ulo_rgbs_grid *grids[1]{};
    ka_ulo_af_grid af{};
    ka_ulo_af_grid *afs[1]{};
    ka_ulo_ae_exposure_params exposure{};
    ka_ulo_ae_exposure_result result{};
    ka_ulo_ae_results ae{};
    ka_ulo_statistics_input in{};

    Frame(uint64_t timestamp, uint64_t id)
    {
        exposure.exposure_time = 10000;
        exposure.num_stages = 2;
        exposure.stages[0].gain = exposure.stages[1].gain = 1.0f;
        result.exposure = &exposure;
        ae.exposures = &result;
        ae.num_exposures = 1;
        in.frame_ae_results = &ae;
        rgbs.assign(static_cast<size_t>(width) * height * 5, 0);
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        {
            for (int c = 0; c < 4; ++c)
                rgbs[5 * i + c] = static_cast<uint8_t>(60 + (i % 7) * 10);
            rgbs[5 * i + 4] = static_cast<uint8_t>(i % 5);
        }
        grid = {rgbs.data(), width, height, 1, 0};
        grids[0] = &grid;
        in.frame_id = id;
        in.frame_timestamp = timestamp;
        in.rgbs_grids = grids;
        in.num_rgbs_grids = 1;
    }
    void SetFocus(std::vector<int32_t> a, std::vector<int32_t> b)
    {
        fv1 = std::move(a);
        fv2 = std::move(b);
        af = {width, height, 16, 16, fv1.data(), fv2.empty() ? nullptr : fv2.data()};
        afs[0] = &af;
        in.af_grids = afs;
        in.num_af_grids = 1;
    }
};

// The cells gathered from a frame's 32 x 24 focus grid with the default window: cell (row, col) sums the blocks
// of column segments col and col + 1 over its rows.
void ExpectHandSummedCells(ka_ulo_handle *h, Frame &f)
{
    ASSERT_EQ(ka_ulo_statistics_set(h, &f.in), ka_err_none);
    ka_ulo_af_state *s = h->af;
    ASSERT_EQ(ka_ulo_af_configure_window(h->statistics, s, nullptr), ka_err_none);
    ka_ulo_af_cell_stats *c = ka_ulo_af_gather_cells(s, h->statistics, 1.0f, nullptr);
    ASSERT_NE(c, nullptr);
    const int cw = s->roi.cell_width, ch = s->roi.cell_height, sx = s->roi.start_x, sy = s->roi.start_y;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col)
        {
            uint64_t s1 = 0, s2 = 0;
            for (int y = sy + row * ch; y < sy + (row + 1) * ch; ++y)
                for (int x = sx + col * cw; x < sx + (col + 2) * cw; ++x)
                    s1 += static_cast<uint32_t>(f.fv1[y * 32 + x]), s2 += static_cast<uint32_t>(f.fv2[y * 32 + x]);
            EXPECT_EQ(c->fv1[row * 5 + col], s1) << row << "," << col;
            EXPECT_EQ(c->fv2[row * 5 + col], s2) << row << "," << col;
        }
}
} // namespace

TEST(AfState, LensRangeGivesScaleAndCounts)
{
    struct Case
    {
        uint32_t max;
        int32_t offset;
        uint16_t s;
        uint32_t L, P;
    } cases[] = {{1023, 0, 1, 1024, 10},
                 {1024, 0, 2, 513, 5},
                 {3999, 0, 4, 1000, 10},
                 {1000, -24, 2, 513, 5},
                 {999, -24, 1, 1024, 10}};
    for (const Case &c : cases)
    {
        uint16_t s = 0;
        uint32_t L = 0, P = 0;
        ka_ulo_af_lens_range(c.max, c.offset, &s, &L, &P);
        EXPECT_EQ(s, c.s) << c.max;
        EXPECT_EQ(L, c.L) << c.max;
        EXPECT_EQ(P, c.P) << c.max;
    }
}

TEST(AfState, DefaultsWithoutTuningOrCharacterisation)
{
    StatePtr s = DefaultState();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->optics.hyperfocal, 1800);
    EXPECT_EQ(s->optics.settle_time_us, 24000u);
    EXPECT_EQ(s->optics.max_lens_position, 1023u);
    EXPECT_EQ(s->active.cal_infinity, 175);
    EXPECT_EQ(s->active.cal_highest, 430);
    const uint32_t divisors[5] = {7, 5, 4, 3, 2};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(s->tuning.step_divisors[k], divisors[k]);
    const uint32_t t[16] = {28, 20, 26, 22, 20, 18, 12, 100, 42, 32, 26, 22, 20, 18, 16, 100};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(s->tuning.thresholds[k], t[k]) << k;
    EXPECT_EQ(s->output.distance, 10000);
    EXPECT_EQ(s->output.if_LFR, 1);
    // The 5 x 3 grid: centre 7, cross 2, 6, 7, 8, 12, corners 0, 4, 10, 14.
    EXPECT_EQ(s->roi.cells, 15);
    EXPECT_EQ(s->roi.centre_cell, 7);
    EXPECT_EQ(s->roi.cell_above, 2);
    EXPECT_EQ(s->roi.cell_below, 12);
    EXPECT_EQ(s->roi.cell_left, 6);
    EXPECT_EQ(s->roi.cell_right, 8);
    const uint16_t corners[4] = {0, 4, 10, 14};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(s->roi.corners[k], corners[k]);
}

TEST(AfState, StepDivisorsFollowTheBase)
{
    StatePtr s = DefaultState();
    ka_ulo_af_set_step_divisors(s.get(), 512);
    const uint32_t expected[5] = {4, 3, 2, 2, 1};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(s->tuning.step_divisors[k], expected[k]) << k;
}

TEST(AfLens, ConversionsOfTheDefaultCalibration)
{
    StatePtr s = DefaultState();
    const ka_ulo_af_lens_calibration &p = s->active;
    const ka_ulo_af_optics &o = s->optics;
    EXPECT_EQ(ka_ulo_af_position_to_distance(&p, &o, 175), 10000);
    EXPECT_EQ(ka_ulo_af_position_to_distance(&p, &o, 100), 10000);
    EXPECT_EQ(ka_ulo_af_position_to_distance(&p, &o, 380), 100);
    EXPECT_EQ(ka_ulo_af_distance_to_position(&p, &o, 100), 380);
    EXPECT_EQ(ka_ulo_af_distance_to_position(&p, &o, 20), 380); // below the minimum focus distance
    EXPECT_EQ(ka_ulo_af_image_distance_to_position(&p, &o, 4390), 175);
    EXPECT_EQ(ka_ulo_af_image_distance_to_position(&p, &o, 100), 175);
    EXPECT_EQ(ka_ulo_af_position_to_image_distance(175, &p, &o), 4390);
    // Round trips over the range, monotone: nearer positions focus nearer.
    int32_t last = 10001;
    for (int32_t v = 176; v <= 380; ++v)
    {
        const int32_t d = ka_ulo_af_position_to_distance(&p, &o, v);
        EXPECT_LE(d, last) << v;
        last = d;
        if (d < 10000)
        {
            EXPECT_NEAR(ka_ulo_af_distance_to_position(&p, &o, static_cast<uint32_t>(d)), v, 1) << v;
        }
        const int32_t img = ka_ulo_af_position_to_image_distance(v, &p, &o);
        EXPECT_NEAR(ka_ulo_af_image_distance_to_position(&p, &o, static_cast<uint32_t>(img)), v, 1) << v;
    }
}

TEST(AfLens, GravityShiftsTheCalibration)
{
    StatePtr s = DefaultState();
    struct Case
    {
        float g;
        int32_t shift;
    } cases[] = {{-0.5f, -40}, {1.0f, 80}, {-1.0f, -80}, {0.0f, 0}};
    for (const Case &c : cases)
    {
        ka_ulo_af_lens_calibration out{};
        out.flags = 0x55;
        ka_ulo_af_apply_gravity(&s->active, &out, &s->optics, c.g);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(ka_ulo_af_cal_word(out, i), ka_ulo_af_cal_word(s->active, i) + c.shift) << c.g;
        EXPECT_EQ(out.flags, 0x55u);
    }
}

TEST(AfLens, Bracketing)
{
    StatePtr s = DefaultState();
    s->active.cal_ref[6] = 175 + 225;
    ASSERT_EQ(ka_ulo_af_compute_bracket(s.get(), 5, 300, 0), ka_err_none);
    const int32_t centred[5] = {264, 282, 300, 318, 336};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(s->bracket_positions[i], centred[i]);
        EXPECT_EQ(s->bracket_distances[i], ka_ulo_af_position_to_distance(&s->active, &s->optics, centred[i]));
    }
    s->bracket_positions[0] = -1;
    EXPECT_EQ(ka_ulo_af_compute_bracket(s.get(), 13, 300, 0), ka_err_argument);
    EXPECT_EQ(s->bracket_positions[0], -1);
    ASSERT_EQ(ka_ulo_af_compute_bracket(s.get(), 12, 300, 1), ka_err_none);
    EXPECT_EQ(s->bracket_positions[0], 300);
    EXPECT_EQ(s->bracket_positions[11], 430); // held at the highest usable position
    ASSERT_EQ(ka_ulo_af_compute_bracket(s.get(), 12, 250, 2), ka_err_none);
    EXPECT_EQ(s->bracket_positions[11], 100); // and at the lowest
}

TEST(AfLens, PublicFunctionsNeedTheState)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ASSERT_NE(h, nullptr);
    uint32_t d = 0;
    EXPECT_EQ(ka_ulo_calculate_focus_distance(h.get(), 380, &d), ka_err_none);
    EXPECT_EQ(d, 100u);
    EXPECT_EQ(ka_ulo_calculate_focus_distance(h.get(), 380, nullptr), ka_err_argument);
    ka_ulo_af_bracket_input in{};
    in.count = 3;
    in.last.next_vcm = 300;
    ka_ulo_af_bracket_result *out = nullptr;
    EXPECT_EQ(ka_ulo_af_bracket(h.get(), &in, &out), ka_err_none);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->positions[1], 300);
}

// The fixed modes move the lens to the sim's own in-focus positions.
TEST(AfRun, FixedModesOnTheSimulatedLens)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ASSERT_NE(h, nullptr);
    // The simulated module's lens: infinity at 175, 186 um of extension over the 190 positions between the
    // second and sixth references, focal length 4.39 mm.
    sim::SimLens lens(sim::LensOpticsFromCalibration(175, 190, 380, 16, 202, 4390));
    struct Case
    {
        uint32_t mode;
        double distance_mm;
        uint8_t kind;
    } cases[] = {{1, 10000, 0}, {2, 1800, 0}, {3, 500, 1}, {3, 150, 1}};
    uint64_t t = 100000;
    for (const Case &c : cases)
    {
        lens.PlaceScene(c.distance_mm);
        Frame f(t, t / 1000);
        ASSERT_EQ(ka_ulo_statistics_set(h.get(), &f.in), ka_err_none);
        ka_ulo_af_manual manual{static_cast<uint32_t>(c.distance_mm), 0, 0, c.kind};
        ka_ulo_af_input in{};
        in.run_mode = 2;
        in.lens_position = lens.Position();
        in.af_mode = c.mode;
        in.manual = &manual;
        ka_ulo_af_result *r = nullptr;
        ASSERT_EQ(ka_ulo_af_run(h.get(), &in, &r), ka_err_none);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->status, 3u);
        EXPECT_NEAR(r->next_vcm, lens.InFocusPosition(), 1023 * 0.01) << c.mode << " " << c.distance_mm;
        // The statistics carry where the lens goes, as a distance by the active calibration, for the others.
        EXPECT_EQ(h->statistics->focus_distance,
                  static_cast<uint16_t>(ka_ulo_af_position_to_distance(&h->af->active, &h->af->optics, r->next_vcm)))
            << c.mode << " " << c.distance_mm;
        EXPECT_GT(h->statistics->focus_distance, 0u);
        lens.Move(r->next_vcm, t);
        t += 33333;
    }
    // A manual lens position is honoured exactly; kind 0 keeps the lens.
    for (uint8_t kind : {uint8_t{2}, uint8_t{0}})
    {
        Frame f(t, t / 1000);
        ASSERT_EQ(ka_ulo_statistics_set(h.get(), &f.in), ka_err_none);
        ka_ulo_af_manual manual{0, 321, 0, kind};
        ka_ulo_af_input in{};
        in.lens_position = 250;
        in.af_mode = 3;
        in.manual = &manual;
        ka_ulo_af_result *r = nullptr;
        ASSERT_EQ(ka_ulo_af_run(h.get(), &in, &r), ka_err_none);
        EXPECT_EQ(r->next_vcm, kind == 2 ? 321 : 250);
        EXPECT_EQ(r->action, kind == 2 ? 1u : 0u);
        t += 33333;
    }
}

TEST(AfRun, ReversedLensConvertsAtTheBoundary)
{
    StatePtr s = DefaultState();
    s->active.flags = 1;
    EXPECT_EQ(ka_ulo_af_to_internal(s.get(), 100), 923);
    EXPECT_EQ(ka_ulo_af_to_external(s.get(), 923), 100);
    EXPECT_EQ(ka_ulo_af_to_external(s.get(), -5), 1023); // a negative position leaves as 0 before reversal
}

TEST(AfWindow, DefaultWindowOverTheFocusGrid)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    MknPtr mkn(ka_mkn_create(0, 1 << 16, 0));
    h->af->maker_note = mkn.get();
    Frame f(1000, 1);
    f.SetFocus(std::vector<int32_t>(32 * 24, 100), std::vector<int32_t>(32 * 24, 80));
    ASSERT_EQ(ka_ulo_statistics_set(h.get(), &f.in), ka_err_none);
    ka_ulo_af_state *s = h->af;
    ASSERT_EQ(ka_ulo_af_configure_window(h->statistics, s, nullptr), ka_err_none);
    EXPECT_EQ(s->roi.nx, 6);
    EXPECT_EQ(s->roi.ny, 3);
    EXPECT_EQ(s->roi.cell_width, 4);
    EXPECT_EQ(s->roi.cell_height, 5);
    EXPECT_EQ(s->roi.start_x, 4);
    EXPECT_EQ(s->roi.start_y, 5);
    ka_binary_data view = ka_mkn_serialize(mkn.get(), 0);
    const float expected[4] = {0.125f, 0.2083333f, 0.875f, 0.8333333f};
    const uint16_t ids[4] = {4, 6, 5, 7};
    for (int k = 0; k < 4; ++k)
    {
        ka_mkn_record_header q{4, ka_mkn_format_f32, 0, ids[k]};
        float v = 0;
        ASSERT_EQ(ka_mkn_get_record(&view, nullptr, &q, &v), ka_err_none);
        EXPECT_NEAR(v, expected[k], 1e-5) << ids[k];
    }
    // A caller ROI shrinks the grid to 3 x 3; without it the tuning grid returns.
    s->roi.roi_from_caller = 1;
    s->roi.roi = {1000, 1000, 4000, 4000};
    ASSERT_EQ(ka_ulo_af_configure_window(h->statistics, s, nullptr), ka_err_none);
    EXPECT_EQ(s->roi.grid_width, 3);
    EXPECT_EQ(s->roi.cells, 9);
    s->roi.roi_from_caller = 0;
    ASSERT_EQ(ka_ulo_af_configure_window(h->statistics, s, nullptr), ka_err_none);
    EXPECT_EQ(s->roi.grid_width, 5);
    EXPECT_EQ(s->roi.cells, 15);
}

TEST(AfWindow, CellsAreTheHandSummedBlocks)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    Frame f(1000, 1);
    std::vector<int32_t> a(32 * 24), b(32 * 24);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<int32_t>(1000 + 37 * i % 911), b[i] = static_cast<int32_t>(800 + 13 * i % 501);
    f.SetFocus(a, b);
    ExpectHandSummedCells(h.get(), f);
    ka_ulo_af_state *s = h->af;
    // An RGBS grid smaller than the focus grid is not read past its end.
    f.grid.width = 8;
    f.grid.height = 6;
    ASSERT_EQ(ka_ulo_statistics_set(h.get(), &f.in), ka_err_none);
    EXPECT_NE(ka_ulo_af_gather_cells(s, h->statistics, 1.0f, nullptr), nullptr);
}

// Both paths gather brightness peaks; only the mapped one (a focus grid of blocks) sums the brightness of the
// unsaturated blocks, the direct one (a focus grid of cells) leaves it 0.
TEST(AfWindow, OnlyTheMappedPathGathersTheUnsaturatedBrightness)
{
    struct Case
    {
        uint16_t af_width, af_height;
        bool unsaturated;
    } cases[] = {{32, 24, true}, {5, 3, false}};
    for (const Case &k : cases)
    {
        HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
        Frame f(1000, 1);
        // The statistics bring the focus grid to the RGBS grid's size: both get the case's size.
        const size_t blocks = static_cast<size_t>(k.af_width) * k.af_height;
        f.width = k.af_width, f.height = k.af_height;
        f.rgbs.resize(blocks * 5);
        f.grid = {f.rgbs.data(), f.width, f.height, 1, 0};
        f.SetFocus(std::vector<int32_t>(blocks, 500), std::vector<int32_t>(blocks, 300));
        ASSERT_EQ(ka_ulo_statistics_set(h.get(), &f.in), ka_err_none);
        ka_ulo_af_state *s = h->af;
        ASSERT_EQ(ka_ulo_af_configure_window(h->statistics, s, nullptr), ka_err_none);
        ka_ulo_af_cell_stats *c = ka_ulo_af_gather_cells(s, h->statistics, 1.0f, nullptr);
        ASSERT_NE(c, nullptr);
        for (uint32_t i = 0; i < s->roi.cells; ++i)
        {
            EXPECT_GT(c->peak_luma[i], 0) << k.af_width << " cell " << i;
            EXPECT_EQ(c->unsaturated_count[i] != 0, k.unsaturated) << k.af_width << " cell " << i;
            EXPECT_EQ(c->unsaturated_luma[i] != 0, k.unsaturated) << k.af_width << " cell " << i;
        }
    }
}

TEST(AfWindow, SeventeenthHeaderSharesTheLastSlot)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 64, 48, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    for (uint16_t k = 0; k < 17; ++k)
    {
        Frame f(1000 + k, k);
        f.width = static_cast<uint16_t>(16 + k);
        f.height = 12;
        f.rgbs.assign(static_cast<size_t>(f.width) * 12 * 5, 50);
        f.grid = {f.rgbs.data(), f.width, 12, 1, 0};
        f.SetFocus(std::vector<int32_t>(f.width * 12, 5), {});
        ASSERT_EQ(ka_ulo_statistics_set(h.get(), &f.in), ka_err_none);
        EXPECT_EQ(ka_ulo_af_find_window_slot(h->statistics, s), std::min<uint32_t>(k, 15));
    }
}

TEST(AfWindow, PdafWindowIsBounded)
{
    StatePtr s = DefaultState();
    struct Case
    {
        uint16_t w, h;
    } cases[] = {{64, 48}, {2, 2}, {1, 1}, {40, 3}};
    for (const Case &c : cases)
    {
        std::vector<int32_t> shifts(c.w * c.h, 3);
        std::vector<uint8_t> conf(c.w * c.h, 200);
        ka_ulo_af_pdaf_grid g{c.w, c.h, shifts.data(), conf.data()};
        ka_ulo_af_configure_pdaf_window(&g, s.get());
        EXPECT_LE(s->roi.pdaf_cells, ka_ulo_af_pdaf_max_cells);
        EXPECT_LE(s->roi.pdaf_start_x + s->roi.pdaf_width, c.w);
        EXPECT_LE(s->roi.pdaf_start_y + s->roi.pdaf_height, c.h);
        std::vector<uint8_t> rgbs(4 * 3 * 5, 7);
        ka_ulo_rgbs_grid small{rgbs.data(), 4, 3, 0, 0};
        ka_ulo_af_gather_pdaf(&small, &g, &s->roi, s->stats.pdaf_a);
        if (s->roi.pdaf_cells > 0)
        {
            EXPECT_EQ(s->stats.pdaf_a->entries[0].shift, 3);
        }
    }
}

TEST(AfSearch, NearestIntAndCurveClass)
{
    EXPECT_EQ(ka_ulo_af_nearest_int(-2.5f), -3);
    EXPECT_EQ(ka_ulo_af_nearest_int(2.5f), 3);
    EXPECT_EQ(ka_ulo_af_nearest_int(0.49f), 0);
    StatePtr s = DefaultState();
    struct Case
    {
        uint32_t c[6];
        uint8_t cls;
    } cases[] = {{{20, 0, 0, 0, 0, 0}, 0}, {{10, 10, 0, 0, 0, 0}, 1}, {{2, 3, 8, 7, 0, 0}, 3}, {{0, 0, 5, 5, 6, 4}, 5}};
    for (const Case &c : cases)
    {
        std::memcpy(s->deltas.level_counts, c.c, sizeof(c.c));
        ASSERT_EQ(ka_ulo_af_classify_curve(s.get(), 20), ka_err_none);
        EXPECT_EQ(s->curve_class, c.cls);
    }
    s->curve_class = 9;
    EXPECT_EQ(ka_ulo_af_classify_curve(s.get(), 21), ka_err_argument);
    EXPECT_EQ(s->curve_class, 9);
    const uint32_t v[5] = {5, 1, 9, 3, 3};
    const uint32_t idx[5] = {0, 1, 2, 3, 4};
    EXPECT_EQ(ka_ulo_af_max_spread(v, idx, 5), 8u);
    EXPECT_EQ(ka_ulo_af_max_spread(v, idx, 0), 0u);
}

TEST(AfSearch, ExposureCompensation)
{
    StatePtr s = DefaultState();
    ka_ulo_af_cell_stats &c = s->stats;
    c.fv2 = nullptr;
    s->output.status = 2;
    struct Case
    {
        uint32_t before, after;
        uint8_t kind;
    } cases[] = {{1000, 1060, 2}, {1000, 1040, 0}, {1060, 1000, 1}};
    for (const Case &k : cases)
    {
        s->frame_counter = 1;
        s->exposure_history[0] = k.before;
        s->exposure_history[1] = k.after;
        s->exposure_change = static_cast<int32_t>(k.after - k.before);
        s->exposure_change_kind = 0;
        for (uint32_t i = 0; i < s->roi.cells; ++i)
            c.fv1[i] = 10600;
        EXPECT_EQ(ka_ulo_af_compensate_exposure(s.get(), &c), k.kind);
        const float factor = 1.0f - static_cast<float>(s->exposure_change) / static_cast<float>(k.after);
        EXPECT_EQ(c.fv1[0], k.kind == 0 ? 10600u : static_cast<uint32_t>(10600 * factor));
    }
}

TEST(AfSearch, CellAnalysisRingsAndPercentiles)
{
    StatePtr s = DefaultState();
    ka_ulo_af_cell_stats &c = s->stats;
    c.fv2 = nullptr;
    s->deltas.cell_blocks = 20;
    for (uint32_t i = 0; i < 15; ++i)
        c.fv1[i] = 100 * (i + 1), c.luma[i] = 4000;
    s->frame_counter = 0;
    ka_ulo_af_analyse_cells(&c, s.get(), 0);
    // The first frame compares with itself: every difference becomes 1.
    EXPECT_EQ(s->deltas.fv1_rise[0], 1);
    EXPECT_EQ(s->deltas.fv1_fall[0], 1);
    EXPECT_EQ(s->deltas.fv1_change_rel[0], 10); // 1 / 100 x 1024
    EXPECT_EQ(s->deltas.luma_level[0], 100);
    EXPECT_EQ(s->deltas.fv1_p30, 500u);  // k = 4
    EXPECT_EQ(s->deltas.fv1_p87, 1400u); // k = 13
    s->frame_counter = 1;
    c.fv1[0] = 100;
    c.fv1[1] = 1100;
    c.fv1[2] = 0;
    ka_ulo_af_analyse_cells(&c, s.get(), 3);
    EXPECT_EQ(s->deltas.fv1_rise[0], 1);
    EXPECT_EQ(s->deltas.fv1_rise[1], 900);
    EXPECT_EQ(s->deltas.fv1_change_rel[2], 0);
    EXPECT_EQ(s->deltas.fv1_p30, 500u); // unchanged while focused
}

// Cells off focus while the lens sweeps: rising when the lens moves towards the in-focus position, falling
// past it when it moves away.
TEST(AfSearch, ScoresClassifyRisingAndFallingSides)
{
    // The window slot's baseline ratio of the two filters: that of a well defocused texture.
    const float kRatio = 0.5f;
    sim::SimLens lens(sim::LensOpticsFromCalibration(175, 190, 380, 16, 202, 4390));
    lens.PlaceScene(300);
    const double focus = lens.InFocusPosition();
    struct Case
    {
        int32_t from, to;
        bool rising;
    } cases[] = {{static_cast<int32_t>(focus) - 60, static_cast<int32_t>(focus) - 30, true},
                 {static_cast<int32_t>(focus) + 10, static_cast<int32_t>(focus) + 60, false}};
    for (const Case &k : cases)
    {
        StatePtr s = DefaultState();
        s->deltas.cell_blocks = 20;
        s->output.status = 2;
        s->direction = k.to > k.from ? 1 : -1;
        ka_ulo_af_cell_stats &c = s->stats;
        uint64_t t = 0;
        for (int32_t p : {k.from, k.to})
        {
            lens.Move(p, t);
            t += 100000;
            for (uint32_t i = 0; i < s->roi.cells; ++i)
            {
                c.fv1[i] = lens.Filter(1, 40000 * 64, t);
                c.fv2[i] = lens.Filter(2, 21000 * 64, t);
                c.luma[i] = 4000;
            }
            s->prev_position = s->current_position;
            s->current_position = p;
            ka_ulo_af_analyse_cells(&c, s.get(), 2);
            std::memset(s->analysis.class_counts, 0, sizeof(s->analysis.class_counts));
            s->analysis.spread_factor = 1.0f;
            ka_ulo_af_score_cells(s.get(), &c, p, kRatio);
            s->frame_counter += 1;
        }
        const uint32_t *n = s->analysis.class_counts;
        if (k.rising)
            EXPECT_EQ(n[1] + n[2], s->roi.cells) << n[0] << n[3] << n[4] << n[5];
        else
            EXPECT_EQ(n[4] + n[5], s->roi.cells) << n[0] << n[1] << n[2] << n[3];
    }
}

TEST(AfLearning, RescaleAndInfinityLearning)
{
    EXPECT_EQ(ka_ulo_af_rescale_position(300, 430, 175, 185), 305);
    EXPECT_EQ(ka_ulo_af_rescale_position(300, 430, 430, 185), 300); // old reference at the anchor
    StatePtr s = DefaultState();
    for (int k = 0; k < 10; ++k)
        ka_ulo_af_learn_infinity(s.get(), s->active.cal_infinity);
    EXPECT_EQ(s->learned.successes(), 10u);
    EXPECT_EQ(s->learned.infinity_index(), 175);
    // The scans stop at the ends of the index range.
    s->learned.lower_counts()[1] = 100000;
    s->learned.upper_counts()[1] = 100000;
    s->persistent.u16(26, 1) = 0xffff;
    s->persistent.u16(27, 1) = 0xffff;
    ka_ulo_af_learn_range(s.get());
    ka_ulo_af_rebuild_learning(s.get());
    SUCCEED();
}

TEST(AfLearning, CalibrationFarOutsideTheLensRangeIsKept)
{
    // The calibration comes back from persistent data: a position beyond 2^28 is corrupt and stays as it is; at the
    // limit itself the adaptation runs (its highest position below the learned floor is raised to it).
    struct Case
    {
        int32_t highest;
        bool adapted;
    };
    for (const Case &c : {Case{-(1 << 28), true}, Case{-(1 << 28) - 1, false}, Case{INT32_MIN + 175, false}})
    {
        StatePtr s = DefaultState();
        s->persistent.calibration() = s->active;
        ka_ulo_af_cal_word(s->persistent.calibration(), 9) = c.highest;
        const ka_ulo_af_lens_calibration before = s->persistent.calibration();
        const uint32_t flags = ka_ulo_af_adapt_calibration(s.get());
        EXPECT_EQ(flags != 0, c.adapted) << c.highest;
        if (!c.adapted)
        {
            EXPECT_EQ(std::memcmp(&before, &s->persistent.calibration(), sizeof before), 0) << c.highest;
        }
    }
}

TEST(AfLearning, RebuildFromAnExtremeCalibrationStaysInTheIndexRange)
{
    // Infinity positions at either end of 32 bits: the rebuild index stays inside the learned table.
    for (const int32_t infinity : {INT32_MIN + 1, INT32_MAX - 1, 0})
    {
        StatePtr s = DefaultState();
        s->persistent.calibration() = s->active;
        s->persistent.calibration().cal_infinity = infinity;
        s->persistent.calibration().cal_lowest = infinity;
        ka_ulo_af_rebuild_learning(s.get());
        EXPECT_LT(s->learned.rebuild_index(), s->learned.L) << infinity;
    }
}

TEST(AfLearning, CorruptLearnedSumsGiveADefinedIndex)
{
    // The sums come back from persistent data: NaN and infinite sums give index 0 or the top of the range.
    struct Case
    {
        float weighted;
        uint16_t index;
    };
    for (const Case &c : {Case{NAN, 0}, Case{INFINITY, 65535}, Case{-INFINITY, 0}, Case{1e30f, 65535}})
    {
        StatePtr s = DefaultState();
        s->learned.weighted_index_sum() = c.weighted;
        ka_ulo_af_learn_infinity(s.get(), s->active.cal_infinity);
        EXPECT_EQ(s->learned.infinity_index(), c.index) << c.weighted;
    }
}

TEST(AfUlod, LearnedDataSurviveAReopen)
{
    StatePtr s = DefaultState();
    for (int k = 0; k < 4; ++k)
        ka_ulo_af_learn_infinity(s.get(), 180);
    std::strcpy(s->persistent.identity(), "MODULE-A");
    s->persistent.calibration() = s->active;
    s->persistent.calibration().cal_infinity = 181;
    MknPtr ulod(ka_mkn_create(0, 1 << 16, 0));
    ASSERT_EQ(ka_ulo_af_write_ulod(s.get(), ulod.get()), ka_err_none);
    std::vector<uint8_t> bytes;
    {
        ka_binary_data v = ka_mkn_serialize(ulod.get(), 0);
        const uint8_t *p = static_cast<const uint8_t *>(v.data);
        bytes.assign(p, p + v.size);
    }
    ka_binary_data view{bytes.data(), static_cast<uint32_t>(bytes.size())};
    EXPECT_EQ(ka_ulo_af_read_ulod(&view, s.get(), 2), 0u);
    EXPECT_EQ(ka_ulo_af_read_ulod(&view, s.get(), 3), 0u);
    StatePtr again = DefaultState(&view);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->learned.successes(), 4u);
    EXPECT_EQ(again->learned.infinity_index(), 180);
    EXPECT_STREQ(again->persistent.identity(), "MODULE-A");
    EXPECT_EQ(again->persistent.calibration().cal_infinity, 181);
    // A damaged version record: the start values serve.
    std::vector<uint8_t> damaged = bytes;
    for (size_t i = 24; i + 4 <= damaged.size(); ++i)
        if (std::memcmp(&damaged[i], "\x17\x05\x17\x00", 4) == 0)
        {
            damaged[i] = 0x18;
            break;
        }
    ka_binary_data dview{damaged.data(), static_cast<uint32_t>(damaged.size())};
    StatePtr fallback = DefaultState(&dview);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->learned.successes(), 0u);
    // A container of another lens range (another record size) is ignored.
    StatePtr bigger = DefaultState();
    bigger->learned.size -= 8;
    EXPECT_EQ(ka_ulo_af_read_ulod(&view, bigger.get(), 2), 8u);
    bigger->learned.size += 8;
    // A full container is reported.
    MknPtr tiny(ka_mkn_create(0, 64, 0));
    EXPECT_NE(ka_ulo_af_write_ulod(s.get(), tiny.get()), ka_err_none);
}

TEST(AfUlod, OtherModuleLosesItsCalibration)
{
    std::vector<uint8_t> tuning = GeneratedTuningBinary();
    ka_binary_data tuning_view{tuning.data(), static_cast<uint32_t>(tuning.size())};
    CmcOwner cmc(ka_cmc_parser_init(&tuning_view, nullptr));
    ASSERT_NE(cmc, nullptr);
    ASSERT_NE(cmc->name, nullptr);
    for (bool same : {true, false})
    {
        HandlePtr h(ka_ulo_init(&tuning_view, nullptr, nullptr, 32, 24, 1, cmc.get(), nullptr));
        ASSERT_NE(h->af, nullptr);
        ka_ulo_af_state *s = h->af;
        EXPECT_EQ(std::strncmp(s->persistent.identity(), cmc->name, 16), 0);
        if (!same)
            std::memcpy(s->persistent.identity(), "OTHER-MODULE-XYZ", 16);
        s->persistent.calibration() = s->active;
        s->persistent.calibration().cal_infinity = 200;
        for (int k = 0; k < 2; ++k)
            ka_ulo_af_learn_infinity(s, 190);
        ka_binary_data out{};
        ASSERT_EQ(ka_ulo_get_ulod_data(h.get(), &out), ka_err_none);
        std::vector<uint8_t> bytes(static_cast<const uint8_t *>(out.data),
                                   static_cast<const uint8_t *>(out.data) + out.size);
        ka_binary_data view{bytes.data(), static_cast<uint32_t>(bytes.size())};
        HandlePtr again(ka_ulo_init(&tuning_view, nullptr, &view, 32, 24, 1, cmc.get(), nullptr));
        // The learned statistics stay either way; another module's calibration vector does not.
        EXPECT_EQ(again->af->learned.successes(), 2u);
        EXPECT_EQ(again->af->persistent.calibration().cal_infinity, same ? 200 : 0) << same;
        EXPECT_EQ(std::strncmp(again->af->persistent.identity(), cmc->name, 16), 0);
    }
}

// The lens's focus values peak at focus and fall on both sides alike, as a lens's contrast does: filter 1 (fine
// detail) loses more than an eighteenth one search step (16 positions) out, over half 64 positions out and over
// 95 % 150 positions out; filter 2 falls more slowly. In focus a block's filter 1 reads 1.9 times its
// filter 2, out of focus the ratio falls towards the sensor noise's 1.25.
TEST(AfLens, FocusValuesFallOnBothSidesOfFocus)
{
    sim::SimLens lens;
    lens.PlaceScene(10000);
    const int32_t focus = static_cast<int32_t>(lens.InFocusPosition());
    ASSERT_EQ(static_cast<double>(focus), lens.InFocusPosition());
    uint64_t t = 0;
    auto at = [&](int32_t offset, int filter) {
        lens.Move(focus + offset, t);
        t += 100000;
        return static_cast<double>(lens.Filter(filter, 100000, t)) / 100000.0;
    };
    const struct
    {
        int32_t offset;
        double fv1_above, fv1_below, fv2_above; // filter 1 lies between the first two, filter 2 above the third
    } cases[] = {{0, 1.0, 1.0, 1.0},
                 {8, 0.97, 1.0, 0.99},
                 {16, 0.90, 1.0 - 1.0 / 18, 0.96},
                 {64, 0.35, 0.50, 0.55},
                 {150, 0.0, 0.05, 0.0}};
    for (const auto &k : cases)
        for (int32_t side : {-1, 1})
        {
            SCOPED_TRACE(testing::Message() << "offset " << side * k.offset);
            const double fv1 = at(side * k.offset, 1), fv2 = at(side * k.offset, 2);
            EXPECT_GE(fv1, k.fv1_above);
            EXPECT_LE(fv1, k.fv1_below);
            EXPECT_GE(fv2, k.fv2_above);
            EXPECT_GE(fv2, fv1);
            EXPECT_DOUBLE_EQ(fv1, at(-side * k.offset, 1)) << "the same on the other side";
        }
    std::vector<int32_t> fv1, fv2;
    const std::tuple<int32_t, double, double> ratios[] = {{0, 1.85, 1.95}, {40, 1.5, 1.8}, {400, 1.2, 1.3}};
    for (const auto &[offset, low, high] : ratios)
    {
        lens.Move(focus + offset, t);
        t += 100000;
        lens.FillFilterGrid(32, 24, t, &fv1, &fv2);
        for (size_t i = 0; i < fv1.size(); ++i)
        {
            const double ratio = static_cast<double>(fv1[i]) / fv2[i];
            EXPECT_GE(ratio, low) << offset << " block " << i;
            EXPECT_LE(ratio, high) << offset << " block " << i;
        }
    }
}

TEST(AfLens, SimulatedLensSettlesAndPeaksAtFocus)
{
    sim::SimLens lens;
    lens.PlaceScene(500);
    const double focus = lens.InFocusPosition();
    lens.Move(static_cast<int32_t>(std::lround(focus)), 0);
    EXPECT_FALSE(lens.Settled(10000));
    EXPECT_TRUE(lens.Settled(24000));
    const uint32_t at = lens.Filter(1, 1000, 30000);
    lens.Move(static_cast<int32_t>(focus) + 40, 30000);
    EXPECT_LT(lens.Filter(1, 1000, 60000), at);
    EXPECT_LT(lens.Filter(1, 1000, 60000), lens.Filter(2, 1000, 60000));
    lens.SetGravity(-1.0);
    EXPECT_NEAR(lens.InFocusPosition(), focus - 80, 1e-9);
    sim::SensorSettings settings;
    lens.Apply(&settings, 100000);
    EXPECT_EQ(settings.lens_position, static_cast<int32_t>(focus) + 40);
    EXPECT_EQ(settings.focus_position, static_cast<int32_t>(std::lround(focus - 80)));
}

namespace
{
// A tuning object whose AF record carries a grid part of w x h cells.
struct GridTuning
{
    ka_ulo_tuning tuning{};
    GridTuning(uint8_t w, uint8_t h)
    {
        tuning.records = ka_ulo_tuning_records_create();
        ka_ulo_af_tuning af;
        af.record.assign(48, 0);
        af.record[4] = 106;
        af.record[34] = w, af.record[35] = h, af.record[36] = 70, af.record[37] = 67;
        af.af_block_a = 34;
        tuning.records->af = af;
    }
    ~GridTuning()
    {
        ka_ulo_tuning_records_free(tuning.records);
    }
};
} // namespace

TEST(AfState, TuningGrowsTheCellBufferAndNeverShrinksIt)
{
    StatePtr s = DefaultState();
    ASSERT_EQ(s->cell_capacity, 15u);
    s->stats.fv1[14] = 77;
    GridTuning bigger(6, 5);
    ASSERT_EQ(ka_ulo_af_set_tuning(s.get(), &bigger.tuning), ka_err_none);
    EXPECT_EQ(s->roi.cells, 30);
    EXPECT_EQ(s->cell_capacity, 30u);
    EXPECT_EQ(s->stats.fv1[14], 0u); // a grown buffer starts zeroed
    EXPECT_FLOAT_EQ(s->analysis.cell_weight[29], 0.5f);
    s->stats.fv1[3] = 9;
    GridTuning smaller(3, 3);
    ASSERT_EQ(ka_ulo_af_set_tuning(s.get(), &smaller.tuning), ka_err_none);
    EXPECT_EQ(s->roi.cells, 9);
    EXPECT_EQ(s->cell_capacity, 30u);
    EXPECT_EQ(s->stats.fv1[3], 9u);
    // The similarity workspace over the cell grid comes with the buffer, its tables filled.
    ASSERT_NE(s->ssim.gamma_table, nullptr);
    EXPECT_GT(s->ssim.gamma_table[255], s->ssim.gamma_table[16]);
    EXPECT_EQ(ka_ulo_af_set_tuning(nullptr, &smaller.tuning), ka_err_argument);
    // A disabling tuning gives no state.
    GridTuning off(5, 3);
    off.tuning.records->af->record[8] = 1;
    EXPECT_EQ(ka_ulo_af_init(&off.tuning, nullptr, nullptr, nullptr), nullptr);
}

TEST(AfRun, AutomaticFramesWaitForTheLensAndRunTheDriver)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    sim::SimLens lens;
    lens.PlaceScene(400);
    uint64_t t = 1000000;
    auto frame = [&](uint64_t moved, const ka_ulo_af_window *window, uint32_t trigger) {
        Frame f(t, t / 1000);
        std::vector<int32_t> a, b;
        lens.FillFilterGrid(32, 24, t, &a, &b);
        f.SetFocus(a, b);
        EXPECT_EQ(ka_ulo_statistics_set(h.get(), &f.in), ka_err_none);
        ka_ulo_af_input in{};
        in.run_mode = 2;
        in.lens_position = lens.Position();
        in.lens_movement_time = moved;
        in.window = window;
        in.af_trigger = trigger;
        ka_ulo_af_result *r = nullptr;
        EXPECT_EQ(ka_ulo_af_run(h.get(), &in, &r), ka_err_none);
        t += 33333;
        return r;
    };
    frame(0, nullptr, 0);
    EXPECT_EQ(s->frame_counter, 1);
    EXPECT_EQ(s->roi.grid_changed, 0);
    EXPECT_EQ(s->window_slot, 0);
    // A lens move asked for: the frames inside the settle time wait.
    s->output.action = 1;
    frame(t - 1000, nullptr, 0);
    EXPECT_EQ(s->settle_wait, 1);
    EXPECT_EQ(s->output.action, 0u);
    EXPECT_EQ(s->frame_counter, 1);
    lens.Move(lens.Position() + 50, t - 100000);
    frame(t - 100000, nullptr, 0);
    EXPECT_EQ(s->settle_wait, 0);
    EXPECT_EQ(s->frame_counter, 2);
    // A caller window that moves by one unit replaces the ROI and, with trigger 1, restarts the search.
    ka_ulo_af_window w{1000, 1000, 5000, 5000};
    frame(0, &w, 1);
    EXPECT_EQ(s->roi.roi_from_caller, 1);
    EXPECT_EQ(s->roi.grid_width, 3);
    s->output.status = 3;
    w.left += 1;
    frame(0, &w, 1);
    EXPECT_EQ(s->output.status, 0u);
    EXPECT_EQ(s->roi.roi.x, 1001u);
    frame(0, nullptr, 0);
    EXPECT_EQ(s->roi.roi_from_caller, 0);
    EXPECT_EQ(s->roi.grid_width, 5);
}

TEST(AfUlod, HandleWritesAndReopensWithIt)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    for (int k = 0; k < 3; ++k)
        ka_ulo_af_learn_infinity(h->af, 176);
    ka_binary_data out{};
    ASSERT_EQ(ka_ulo_get_ulod_data(h.get(), &out), ka_err_none);
    std::vector<uint8_t> bytes(static_cast<const uint8_t *>(out.data),
                               static_cast<const uint8_t *>(out.data) + out.size);
    ka_binary_data view{bytes.data(), static_cast<uint32_t>(bytes.size())};
    HandlePtr again(ka_ulo_init(nullptr, nullptr, &view, 32, 24, 1, nullptr, nullptr));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->af->learned.successes(), 3u);
    EXPECT_EQ(again->af->learned.infinity_index(), 176);
}

namespace
{
// Pushes one motion-sensor event whose gravity factor (-a / b of its fifth and sixth words) is g.
void PushGravity(ka_ulo_handle *h, float g)
{
    uint32_t event[8] = {};
    const float a = -g, b = 1.0f;
    std::memcpy(&event[4], &a, 4);
    std::memcpy(&event[5], &b, 4);
    ka_ulo_stats_sensor_events events{};
    events.lists[0] = {event, 1};
    ASSERT_EQ(ka_ulo_sensor_events_set(h, &events), ka_err_none);
}
} // namespace

TEST(AfRun, GravityEventRebuildsTheCalibration)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    const int32_t infinity = s->active.cal_infinity;
    // The module faces down by half.
    PushGravity(h.get(), -0.5f);
    Frame f(1000, 1);
    ASSERT_EQ(ka_ulo_statistics_set(h.get(), &f.in), ka_err_none);
    ka_ulo_af_input in{};
    in.af_mode = 1;
    in.lens_position = 300;
    ka_ulo_af_result *r = nullptr;
    ASSERT_EQ(ka_ulo_af_run(h.get(), &in, &r), ka_err_none);
    EXPECT_FLOAT_EQ(s->gravity, -0.5f);
    EXPECT_EQ(s->active.cal_infinity, infinity - 40);
    EXPECT_EQ(r->next_vcm, infinity - 40); // infinity mode follows the shifted calibration
}

TEST(AfRun, GravityOffsetsDoNotAccumulate)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    const int32_t infinity = s->active.cal_infinity;
    for (float g : {0.5f, 1.0f, -1.0f})
    {
        PushGravity(h.get(), g);
        Frame f(1000, 1);
        ASSERT_EQ(ka_ulo_statistics_set(h.get(), &f.in), ka_err_none);
        ka_ulo_af_input in{};
        in.af_mode = 1;
        ka_ulo_af_result *r = nullptr;
        ASSERT_EQ(ka_ulo_af_run(h.get(), &in, &r), ka_err_none);
        EXPECT_EQ(s->active.cal_infinity, infinity + static_cast<int32_t>(80 * g)) << g;
        EXPECT_EQ(s->nvm.cal_infinity, infinity + static_cast<int32_t>(80 * g)) << g;
    }
}

namespace
{
sim::GeneratedStats RenderedStats(const sim::SimLens &lens, uint64_t t)
{
    sim::SensorSettings s;
    s.read_noise = 0;
    s.shot_noise = false;
    lens.Apply(&s, t);
    sim::RawFrame f;
    EXPECT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), s, 320, 240, 0, &f));
    sim::StatsOptions o;
    o.rgbs_width = 32;
    o.rgbs_height = 24;
    o.af_width = 32;
    o.af_height = 24;
    return sim::GenerateStats(f, nullptr, o);
}
} // namespace

// The sensor model driven by the simulated lens: both focus filters of record 101 peak at the lens's own
// in-focus position, and the cells gathered from them are the hand-summed blocks.
TEST(AfWindow, GeneratedFocusRecordPeaksAtFocusAndGathersIntoCells)
{
    sim::SimLens lens;
    lens.PlaceScene(600);
    const int32_t focus = static_cast<int32_t>(std::lround(lens.InFocusPosition()));
    uint64_t best[2] = {0, 0};
    int32_t best_at[2] = {-1, -1};
    uint64_t t = 0;
    for (int32_t p = focus - 120; p <= focus + 120; p += 40)
    {
        lens.Move(p, t);
        t += 100000;
        const sim::GeneratedStats g = RenderedStats(lens, t);
        for (int k = 0; k < 2; ++k)
        {
            uint64_t sum = 0;
            for (uint64_t v : g.filter_exact[k])
                sum += v;
            if (sum > best[k])
                best[k] = sum, best_at[k] = p;
        }
    }
    EXPECT_EQ(best_at[0], focus);
    EXPECT_EQ(best_at[1], focus);

    lens.Move(focus + 40, t);
    t += 100000;
    const sim::GeneratedStats g = RenderedStats(lens, t);
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    Frame f(t, 1);
    f.SetFocus(std::vector<int32_t>(g.filter_full[0].begin(), g.filter_full[0].end()),
               std::vector<int32_t>(g.filter_full[1].begin(), g.filter_full[1].end()));
    ExpectHandSummedCells(h.get(), f);
}

// Faces move the ROI only when no face still at the ROI counts as comparable in size.
TEST(AfRun, FacesMoveTheRoi)
{
    struct Case
    {
        uint32_t face1_right; // face 1 {0, 0, right, bottom} at the previous ROI or not
        bool moves;
    } cases[] = {{0, true}, {1, false}, {2, true}};
    for (const Case &k : cases)
    {
        HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
        ka_ulo_af_state *s = h->af;
        s->prev_roi = {2048, 2048, 4096, 4096};
        std::vector<ka_ulo_face> faces(2);
        // Face 0 covers about 10 % of the frame away from the ROI.
        const uint32_t f0[4] = {100, 100, 100 + 2591, 100 + 2591};
        std::memcpy(faces[0].words, f0, sizeof(f0));
        // Face 1 sits at the ROI: the same area (counts) or half of it (does not count).
        const uint32_t side = k.face1_right == 2 ? 1832 : 2591;
        const uint32_t f1[4] = {2048, 2048, 2048 + side, 2048 + side};
        if (k.face1_right == 0)
        {
            const uint32_t far[4] = {6000, 6000, 6100, 6100};
            std::memcpy(faces[1].words, far, sizeof(far));
        }
        else
            std::memcpy(faces[1].words, f1, sizeof(f1));
        ka_ulo_face_list list{2, faces.data(), 0, 0, 0};
        Frame f(1000, 1);
        f.in.faces = &list;
        ASSERT_EQ(ka_ulo_statistics_set(h.get(), &f.in), ka_err_none);
        // Face 1 counts only when it has not moved from the ROI with a comparable area.
        if (k.face1_right != 0)
            s->prev_roi = {2048, 2048, side, side};
        ka_ulo_af_input in{};
        ka_ulo_af_result *r = nullptr;
        ASSERT_EQ(ka_ulo_af_run(h.get(), &in, &r), ka_err_none);
        EXPECT_EQ(s->roi.roi_from_face, 1);
        EXPECT_EQ(s->roi.roi.x == 100, k.moves) << k.face1_right;
    }
}

namespace
{
// A characterisation holding only an optomechanics record with the given trailing position table.
struct OptomechanicsCmc
{
    std::vector<uint8_t> record;
    std::vector<uint16_t> positions;
    ka_cmc cmc{};
    ka_ulo_tuning tuning{};

    explicit OptomechanicsCmc(std::vector<uint16_t> table) : positions(std::move(table))
    {
        record.assign(80 + 2 * positions.size(), 0);
        ka_ulo_put_u32(record.data() + ka_ulo_om_range_end, 1023);
        ka_ulo_put_u16(record.data() + 70, static_cast<uint16_t>(positions.size()));
        cmc.optomechanics = record.data();
        cmc.optomechanics_positions = positions.empty() ? nullptr : positions.data();
        tuning.cmc = &cmc;
    }
};
} // namespace

// The hyperfocal distance F^2 / (N x 0.002 x p) takes p from the first entry of the record's position table, 240
// without one, and is held at 1800 mm (default focal length 439, f-number 140: 1800 lies between p 382 and 383).
TEST(AfState, HyperfocalFromTheFirstTablePosition)
{
    struct Case
    {
        std::vector<uint16_t> table;
        uint16_t hyperfocal;
    } cases[] = {{{}, 1800}, {{240, 100}, 1800}, {{382}, 1800}, {{383}, 1797}, {{500, 240}, 1376}, {{1000}, 688}};
    for (const Case &c : cases)
    {
        OptomechanicsCmc om(c.table);
        StatePtr s(ka_ulo_af_init(&om.tuning, nullptr, nullptr, nullptr));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->optics.hyperfocal, c.hyperfocal) << (c.table.empty() ? 0 : c.table[0]);
    }
}

// The previous continuous result holds while every cell has a reference and few cells moved from it (15 cells:
// half 7, third 5, two thirds 10, quarter 3).
TEST(AfRun, PreviousResultValidLimits)
{
    struct Case
    {
        uint32_t rise[5], fall[5], luma[5];
        bool unreferenced_cell, valid;
    } cases[] = {
        {{}, {}, {}, false, true},
        {{}, {}, {}, true, false},
        {{0, 0, 0}, {0, 0, 7}, {}, false, true},
        {{0, 0, 0}, {0, 0, 8}, {}, false, false},
        {{0, 0, 8}, {0, 0, 6}, {}, false, true},
        {{0, 0, 8}, {0, 0, 7}, {}, false, false},
        {{0, 0, 9}, {0, 0, 7}, {}, false, true},
        {{}, {0, 5}, {}, false, true},
        {{}, {0, 6}, {}, false, false},
        {{0, 4}, {0, 5}, {}, false, true},
        {{0, 5}, {0, 5}, {}, false, false},
        {{0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}, {}, false, true},
        {{0, 0, 0, 0, 2}, {0, 0, 0, 0, 1}, {}, false, false},
        {{}, {}, {0, 0, 0, 0, 1}, false, true},
        {{}, {}, {0, 0, 0, 0, 2}, false, false},
    };
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        const Case &c = cases[k];
        StatePtr s = DefaultState();
        for (uint32_t i = 0; i < s->roi.cells; ++i)
            s->monitor.ref_fv1[i] = 100;
        if (c.unreferenced_cell)
            s->monitor.ref_fv1[14] = 0;
        std::memcpy(s->monitor.ref_rise_counts, c.rise, sizeof(c.rise));
        std::memcpy(s->monitor.ref_fall_counts, c.fall, sizeof(c.fall));
        std::memcpy(s->monitor.ref_luma_counts, c.luma, sizeof(c.luma));
        EXPECT_EQ(ka_ulo_af_previous_result_valid(s.get()), c.valid) << k;
    }
}

// A one-shot run straight after a continuous run whose result still holds finishes at once: focused, the lens
// kept where the caller has it; at lens position 0, after another run mode or with a result no longer valid the
// search starts over.
TEST(AfRun, OneShotAfterAValidContinuousResultFinishesAtOnce)
{
    struct Case
    {
        uint32_t previous_run_mode;
        int32_t lens_position;
        bool valid, finishes;
    } cases[] = {{2, 300, true, true}, {2, 0, true, false}, {0, 300, true, false}, {2, 300, false, false}};
    for (const Case &c : cases)
    {
        StatePtr s = DefaultState();
        for (uint32_t i = 0; i < s->roi.cells; ++i)
            s->monitor.ref_fv1[i] = c.valid ? 100 : 0;
        s->run_mode = c.previous_run_mode;
        s->output.next_vcm = 500;
        s->output.action = 1;
        // Assist light value 2: on, but not the value that asks for the assist.
        ASSERT_EQ(ka_ulo_af_process(nullptr, s.get(), 1, 0, 0, 0, 2, nullptr, c.lens_position, 0, nullptr, 0),
                  ka_err_none);
        EXPECT_EQ(s->output.status, c.finishes ? 3u : 0u) << c.lens_position;
        if (c.finishes)
        {
            EXPECT_EQ(s->output.next_vcm, 300);
            EXPECT_EQ(s->output.action, 0u);
            EXPECT_EQ(s->output.image_distance,
                      static_cast<uint32_t>(ka_ulo_af_position_to_image_distance(300, &s->active, &s->optics)));
        }
    }
}

// Once the hold after a lost face has passed the automatic path restarts the search and measures the next step
// base against the whole frame.
TEST(AfRun, FaceHoldEndRestartsTheSearch)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    sim::SimLens lens;
    lens.PlaceScene(400);
    std::vector<ka_ulo_face> faces(1);
    const uint32_t f0[4] = {100, 100, 100 + 2591, 100 + 2591};
    std::memcpy(faces[0].words, f0, sizeof(f0));
    ka_ulo_face_list list{1, faces.data(), 0, 0, 0};
    auto frame = [&](uint64_t t, bool with_face) {
        Frame f(t, t / 1000);
        std::vector<int32_t> a, b;
        lens.FillFilterGrid(32, 24, t, &a, &b);
        f.SetFocus(a, b);
        if (with_face)
            f.in.faces = &list;
        ASSERT_EQ(ka_ulo_statistics_set(h.get(), &f.in), ka_err_none);
        ka_ulo_af_input in{};
        in.run_mode = 2;
        in.lens_position = lens.Position();
        ka_ulo_af_result *r = nullptr;
        ASSERT_EQ(ka_ulo_af_run(h.get(), &in, &r), ka_err_none);
    };
    frame(1000000, true);
    ASSERT_EQ(s->roi.roi_from_face, 1);
    frame(1033333, false);
    ASSERT_EQ(s->roi.roi_lost_timestamp, 1033333u);
    s->step_ref_roi = {1, 2, 3, 4};
    s->output.status = 4;
    s->output.action = 0;
    s->peak_found = 0;
    frame(1033333 + 20000000, false);
    EXPECT_EQ(s->roi.roi_lost_timestamp, 0u);
    EXPECT_EQ(s->step_ref_roi.x, 0u);
    EXPECT_EQ(s->step_ref_roi.w, 8192u);
    EXPECT_NE(s->output.status, 4u);
}

namespace
{
using FocusLoop = sim::AfLoop;

std::string ArtifactPath(const char *name)
{
    // The case tables go where the run asks, else to the temporary folder: never into the folder a test is run from.
    const char *dir = std::getenv("TEST_ARTIFACT_DIR");
    return (dir != nullptr ? std::string(dir) : std::filesystem::temp_directory_path().string()) + "/" + name;
}
} // namespace

// Each textured scene, at full light and at a sixteenth, focuses from both ends of the range and from the
// middle within 30 frames and 20 moves, to within 10 positions of the lens's own focus; one CSV row per case.
namespace
{
void ExpectTexturedScenesFocus(sim::FocusSource source, const char *csv_name)
{
    std::FILE *csv = std::fopen(ArtifactPath(csv_name).c_str(), "w");
    if (csv != nullptr)
        std::fprintf(csv, "distance_mm,light,start,status,frames,search_frames,moves,position,in_focus,error\n");
    for (double light : {1.0, 1.0 / 16})
        for (double distance : {150.0, 500.0, 3000.0})
            for (int32_t start : {0, 512, 1023})
            {
                FocusLoop loop(start, source);
                loop.lens.PlaceScene(distance);
                loop.lens.SetTexture(light);
                loop.light = light;
                const uint32_t status = loop.RunToEnd(80);
                const int32_t error = loop.Error();
                if (csv != nullptr)
                    std::fprintf(csv, "%.0f,%.4f,%d,%u,%d,%d,%d,%d,%.1f,%d\n", distance, light, start, status,
                                 loop.frames, loop.SearchFrames(), loop.moves, loop.lens.Position(),
                                 loop.lens.InFocusPosition(), error);
                SCOPED_TRACE(testing::Message() << distance << " mm, light " << light << ", start " << start);
                EXPECT_EQ(status, 3u);
                // The monitor first waits for the scene to hold still; the search then ends within 30 frames.
                EXPECT_LE(loop.SearchFrames(), 30);
                EXPECT_LE(loop.moves, 20);
                EXPECT_LE(std::abs(error), 10);
            }
    if (csv != nullptr)
        std::fclose(csv);
}
} // namespace

// A one-shot run counts the frames that leave the search running; the frame whose step ends the search is not
// counted, it marks the run done.
TEST(AfContrast, OneShotCountFollowsTheStatusTheStepLeaves)
{
    FocusLoop loop(0);
    loop.lens.PlaceScene(500);
    loop.lens.SetTexture(1.0);
    loop.run_mode = 1;
    ka_ulo_af_state *s = loop.State();
    uint32_t before = 0;
    bool ended = false;
    for (int k = 0; k < 80 && !ended; ++k)
    {
        const uint8_t frames = s->one_shot_frames, done = s->one_shot_done;
        before = s->output.status;
        const uint32_t now = loop.Step();
        if (s->stats_changed != 1 || (s->monitor_flags & 1) != 0)
            continue;
        SCOPED_TRACE(testing::Message() << "frame " << k << ", status " << before << " -> " << now);
        if ((before == 1 || before == 2) && (now == 3 || now == 4))
        {
            EXPECT_EQ(s->one_shot_frames, frames);
            EXPECT_EQ(s->one_shot_done, 1);
            ended = true;
        }
        else if (now == 1 || now == 2)
        {
            EXPECT_EQ(s->one_shot_frames, std::min(255, frames + 1));
            EXPECT_EQ(s->one_shot_done, done);
        }
    }
    EXPECT_TRUE(ended);
}

// The closed loop on the lens's block model.
TEST(AfContrast, TexturedScenesFocusFromAnyStart)
{
    ExpectTexturedScenesFocus(sim::FocusSource::LensModel, "af_focus_cases.csv");
}

// The closed loop through the rendered frame: the sensor model blurs the textured chart by the lens's defocus,
// the generator writes record 101 and the unit's decoder reads it back for the 3A library.
TEST(AfContrast, RecordLoopFocusesTexturedScenesFromAnyStart)
{
    ExpectTexturedScenesFocus(sim::FocusSource::Record101, "af_record_focus_cases.csv");
}

namespace
{
// The focus window the AF lays over the loop's grid, as its first frame sets it up.
ka_ulo_af_roi FocusWindow(sim::FocusSource source)
{
    FocusLoop probe(0, source);
    probe.Step();
    return probe.State()->roi;
}
} // namespace

// Without texture there is no peak: on the lens's block model the searches fail and the lens parks at the tuned
// fallback position; through the rendered frame's record 101 the searches end. The two-depth scene focuses on the
// near object in front of the far background, on both.
TEST(AfContrast, FlatWallFailsAndNearObjectWins)
{
    for (sim::FocusSource source : {sim::FocusSource::LensModel, sim::FocusSource::Record101})
        for (int32_t start : {0, 512, 1023})
        {
            SCOPED_TRACE(testing::Message() << "source " << static_cast<int>(source) << ", start " << start);
            FocusLoop wall(start, source);
            wall.lens.PlaceScene(500);
            wall.lens.SetTexture(0.0);
            uint32_t status = 0;
            for (int k = 0; k < 160 && !(status == 4 && wall.last.action == 0); ++k)
                status = wall.Step();
            if (source == sim::FocusSource::LensModel)
            {
                EXPECT_EQ(status, 4u);
                EXPECT_EQ(wall.lens.Position(), static_cast<int32_t>(wall.State()->fallback_position));
            }
            else
            {
                // The rendered frame's cells are small: the sensor noise moves their filter values by several
                // percent from frame to frame, which a search may read as a peak and end focused on.
                EXPECT_TRUE(status == 3u || status == 4u) << status;
            }

            // The near object covers the left two columns of cells, two fifths of the focus window: a column spans
            // two segments of the window and the next begins one segment on. The loop sees it from its first frame,
            // with the lens where `start` puts it.
            const ka_ulo_af_roi r = FocusWindow(source);
            FocusLoop two(start, source);
            two.lens.PlaceScene(3000);
            two.lens.PlaceNearObject(150, 0, 0, static_cast<uint16_t>(r.start_x + 3 * r.cell_width), 24);
            EXPECT_EQ(two.RunToEnd(80), 3u);
            EXPECT_LE(two.SearchFrames(), 30);
            EXPECT_NEAR(two.lens.Position(), two.lens.InFocusPosition(150), 10);
        }
}

// A near object in front of a far background, on the lens's block model, starting at the far end: the sweep climbs
// on the object's cells while the background's fall. A fifth of the cells still climbing is too few to hold the
// sweep once two thirds fall, and it stops past the background's peak; one cell more holds it to the object's peak.
TEST(AfContrast, NearObjectHoldsTheSweepFromOneCellAboveAFifth)
{
    const ka_ulo_af_roi r = FocusWindow(sim::FocusSource::LensModel);
    ASSERT_EQ(r.cells, 15u);
    ASSERT_EQ(r.frac_fifth, 3u);
    struct Case
    {
        const char *name;
        uint16_t segments, rows; // the object's blocks: from the window's left, segments of cell width; cell rows
        int32_t position;        // where the search leaves the lens
    } cases[] = {
        {"the left column: 3 cells, a fifth", 2, 3, 348},
        {"two columns of the top two rows: 4 cells", 3, 2, 311},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        FocusLoop loop(0);
        loop.lens.PlaceScene(3000);
        loop.lens.PlaceNearObject(150, 0, 0, static_cast<uint16_t>(r.start_x + c.segments * r.cell_width),
                                  static_cast<uint16_t>(r.start_y + c.rows * r.cell_height));
        EXPECT_EQ(loop.RunToEnd(80), 3u);
        EXPECT_EQ(loop.lens.Position(), c.position);
    }
}

// The monitor holds a focused scene: 300 still frames start no search and leave the lens, nor does a bar moving
// across the scene; a step of the scene's distance starts a search within 10 frames, which focuses again. Both
// on the lens's block model and through the rendered frame's record 101, whose sensor noise changes every frame.
TEST(AfContrast, MonitorHoldsFocusAndRefocusesAfterADistanceStep)
{
    for (sim::FocusSource source : {sim::FocusSource::LensModel, sim::FocusSource::Record101})
    {
        SCOPED_TRACE(static_cast<int>(source));
        FocusLoop loop(512, source);
        loop.lens.PlaceScene(500);
        ASSERT_EQ(loop.RunToEnd(40), 3u);
        const int32_t focused = loop.lens.Position();
        const int moves = loop.moves;
        for (int k = 0; k < 300; ++k)
            EXPECT_EQ(loop.Step(), 3u);
        EXPECT_EQ(loop.lens.Position(), focused);
        EXPECT_EQ(loop.moves, moves);

        // A bright bar crossing the scene changes a few cells only: no search.
        for (int x = 0; x < 32; ++x)
        {
            loop.bar = x;
            EXPECT_EQ(loop.Step(), 3u) << x;
        }
        loop.bar = -1;
        loop.Step();
        EXPECT_EQ(loop.moves, moves);

        loop.lens.PlaceScene(150);
        int started = -1;
        for (int k = 0; k < 10 && started < 0; ++k)
            if (loop.Step() == 1)
                started = k;
        ASSERT_GE(started, 0);
        loop.frames = 0, loop.moves = 0;
        EXPECT_EQ(loop.RunToEnd(40), 3u);
        EXPECT_LE(loop.frames, 30);
        EXPECT_LE(loop.moves, 20);
        EXPECT_LE(std::abs(loop.Error()), 10);
    }
}

// An exposure step or a cut during a search ends it; once the scene holds still again a new search focuses.
TEST(AfContrast, ExposureStepOrCutAbortsAndRestarts)
{
    for (int kind = 0; kind < 2; ++kind)
    {
        SCOPED_TRACE(kind);
        FocusLoop loop(512);
        loop.lens.PlaceScene(150);
        uint32_t status = 0;
        while (status != 2 && loop.frames < 20)
            status = loop.Step();
        ASSERT_EQ(status, 2u);
        if (kind == 0)
            loop.exposure_time = 20000;
        else
            loop.cut = true;
        EXPECT_EQ(loop.Step(), 0u);
        EXPECT_EQ(loop.State()->abort, 1);
        EXPECT_EQ(loop.RunToEnd(40), 3u);
        EXPECT_LE(std::abs(loop.Error()), 10);
    }
}

// A caller window that changes the cell grid during a search starts afresh on the new grid, which then focuses;
// tuned step thresholds of zero size the step as the defaults do.
TEST(AfContrast, GridChangeAndZeroThresholds)
{
    FocusLoop loop(512);
    loop.lens.PlaceScene(500);
    uint32_t status = 0;
    while (status != 2 && loop.frames < 20)
        status = loop.Step();
    ASSERT_EQ(status, 2u);
    const ka_ulo_af_window w{2000, 2000, 6000, 6000};
    loop.window = &w;
    EXPECT_EQ(loop.Step(), 0u);
    EXPECT_EQ(loop.State()->roi.grid_width, 3);
    EXPECT_EQ(loop.RunToEnd(40), 3u);
    EXPECT_LE(std::abs(loop.Error()), 10);

    FocusLoop zero(512);
    zero.lens.PlaceScene(500);
    zero.Step();
    const int32_t step = zero.State()->step;
    std::memset(zero.State()->tuning.byte_thresholds, 0, sizeof(zero.State()->tuning.byte_thresholds));
    zero.Step();
    EXPECT_EQ(zero.State()->step, step);
    EXPECT_GT(step, 0);
}

int RunUloCommand(int argc, char **argv);

// The host command focuses the chart at 500 mm and prints where; an unknown argument is a usage error.
TEST(AfContrast, HostCommandPrintsTheFocusedLine)
{
    char af[] = "--af", dist[] = "--distance", mm[] = "500";
    char *args[] = {af, dist, mm};
    testing::internal::CaptureStdout();
    const int rc = RunUloCommand(3, args);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    const size_t at = out.find("af focused: frame ");
    ASSERT_NE(at, std::string::npos) << out;
    int frame = 0, position = 0, focus = 0, error = 99;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "af focused: frame %d, position %d, in-focus %d, error %d", &frame,
                          &position, &focus, &error),
              4)
        << out;
    EXPECT_LE(std::abs(error), 10);
    char bad[] = "--zoom";
    char *bad_args[] = {af, bad};
    EXPECT_EQ(RunUloCommand(2, bad_args), 2);
}

// Run mode 3: a dark scene, or more failed searches than the limit, takes the lens to the fallback position in
// four approach steps of a quarter of the distance (the first from the frame that decides it); a bright scene
// with searches left starts no approach.
TEST(AfMonitor, DarkHoldAndRepeatedFailureApproachTheFallback)
{
    struct Case
    {
        uint32_t brightness;
        bool beyond_limit; // more failed searches than the limit
        uint8_t dark_hold;
        uint32_t status;
        uint32_t approach_count;
    } cases[] = {{5, false, 1, 0, 4}, {200, true, 0, 4, 4}, {200, false, 0, 0, 0}};
    for (const Case &k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.brightness << (k.beyond_limit ? " beyond the limit" : ""));
        HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
        ka_ulo_af_state *s = h->af;
        s->run_mode = 3;
        const int32_t fallback = static_cast<int32_t>(s->fallback_position);
        for (uint32_t &b : s->brightness_history)
            b = k.brightness;
        s->failed_searches = static_cast<uint8_t>(k.beyond_limit ? s->tuning.failure_limit + 1 : 0);
        int32_t pos = fallback + 100;
        ka_ulo_af_monitor_step(nullptr, 0, &s->stats, s, pos);
        EXPECT_EQ(s->dark_hold, k.dark_hold);
        EXPECT_EQ(s->output.status, k.status);
        EXPECT_EQ(s->approach_count, k.approach_count);
        if (k.approach_count == 0)
            continue;
        int moves = 0;
        for (int frame = 0; frame < 6 && s->output.action == 1; ++frame)
        {
            EXPECT_EQ(pos - s->output.next_vcm, 25);
            pos = s->output.next_vcm;
            ++moves;
            s->output.action = 0;
            ka_ulo_af_monitor_step(nullptr, 0, &s->stats, s, pos);
        }
        EXPECT_EQ(moves, 4);
        EXPECT_EQ(pos, fallback);
    }
}

namespace
{
void SetBitForTest(uint32_t *mask, uint32_t cell)
{
    mask[cell >> 5] |= 1u << (cell & 31);
}

template <size_t N> std::vector<uint32_t> Counts(const uint32_t (&counts)[N])
{
    return std::vector<uint32_t>(counts, counts + 5);
}
} // namespace

// The monitor's counters against the reference, the bracket of the lens position in the ring, the scale of the
// stability limits and the flags that block a start.
TEST(AfRestart, ReferenceCountersBracketScaleAndStartFlags)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_stats &c = s->stats;
    const uint32_t cells = s->roi.cells;
    ASSERT_GE(cells, 9u);
    for (uint32_t i = 0; i < cells; ++i)
    {
        c.fv1[i] = s->monitor.ref_fv1[i] = 1000;
        c.luma[i] = s->monitor.ref_luma[i] = 100;
        SetBitForTest(s->active_mask, i);
    }
    // Cell 0 rose from 100 to 130: past a seventh and a fifth, not a quarter. Cell 1 fell from 100 to 40 while
    // inactive: every fall test. Cell 2's brightness rose by 30 %: the first luma test and both after it.
    c.fv1[0] = 130, s->monitor.ref_fv1[0] = 100;
    c.fv1[1] = 40, s->monitor.ref_fv1[1] = 100;
    s->active_mask[0] &= ~2u;
    c.luma[2] = 130;
    c.fv1[3] = s->tuning.fv_levels[4] + 5000;
    ka_ulo_af_count_reference_changes(&c, s, 40);
    const ka_ulo_af_monitor &m = s->monitor;
    // Cell 3, far above its reference, rises past every test.
    EXPECT_EQ(Counts(m.ref_rise_counts), (std::vector<uint32_t>{2, 1, 1, 2, 1}));
    EXPECT_EQ(Counts(m.ref_fall_counts), (std::vector<uint32_t>{1, 1, 1, 1, 1}));
    EXPECT_EQ(Counts(m.ref_luma_counts), (std::vector<uint32_t>{0, 1, 1, 0, 1}));
    EXPECT_EQ(m.fallen_inactive_cells, 1);
    EXPECT_EQ(m.strongest_cell, 3);
    EXPECT_EQ(m.max_motion, 40);

    // Positions 300, 280, 260, 240, 260 for the frames 3 to 7 old; the lens at 250 lies halfway between the
    // frames 5 and 6 old.
    const int32_t n = 20;
    const int32_t positions[5] = {300, 280, 260, 240, 260};
    for (int g = 3; g <= 7; ++g)
        for (uint32_t i = 0; i < cells; ++i)
            c.position_history[((n - g) % 15) * cells + i] = static_cast<uint32_t>(positions[g - 3]);
    uint8_t g1 = 0, g2 = 0;
    float q = -1;
    EXPECT_TRUE(ka_ulo_af_find_bracket(&c, cells, n, 250, 3, 20, &g1, &g2, &q));
    EXPECT_EQ(g1, 5);
    EXPECT_EQ(g2, 6);
    EXPECT_FLOAT_EQ(q, 0.5f);

    struct Scale
    {
        uint32_t change_frames, wait_frames;
        int32_t frame_counter;
        float scale;
    } scales[] = {{20, 0, 20, 1.3705f}, {30, 0, 20, 2.0777f}, {0, 100, 50, 2.0f},
                  {0, 1000, 50, 2.5f},  {0, 9, 50, 1.0f},     {0, 0, 50, 1.7f}};
    for (const Scale &k : scales)
        EXPECT_NEAR(ka_ulo_af_restart_scale(k.change_frames, k.wait_frames, k.frame_counter, 1.7f), k.scale, 1e-4)
            << k.change_frames << " " << k.wait_frames;

    // Every cell active and stable: no flag. Centre and cross cells inactive with few votes: 64 and 128.
    s->run_mode = 0;
    s->stable_fv_cells = static_cast<uint16_t>(cells);
    s->start_votes = 3;
    std::memset(s->monitor.ref_fall_counts, 0, sizeof(s->monitor.ref_fall_counts));
    s->monitor.strongest_cell = -1;
    for (uint32_t i = 0; i < cells; ++i)
        SetBitForTest(s->active_mask, i);
    EXPECT_EQ(ka_ulo_af_start_flags(&c, s, 300), 0u);
    std::memset(s->active_mask, 0, 4 * s->mask_words);
    EXPECT_EQ(ka_ulo_af_start_flags(&c, s, 300), 64u | 128u);
}

// Far from infinity, under strong motion and after many change frames, a brightness jump of more than the
// limit from the reference brightness votes for a start and marks the scene change; a smaller one does not.
TEST(AfRestart, BrightnessJumpUnderMotionVotes)
{
    for (uint32_t b0 : {300u, 800u})
    {
        SCOPED_TRACE(b0);
        HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
        ka_ulo_af_state *s = h->af;
        ka_ulo_af_cell_stats &c = s->stats;
        for (uint32_t i = 0; i < s->roi.cells; ++i)
        {
            c.fv1[i] = s->monitor.ref_fv1[i] = 5000;
            c.luma[i] = s->monitor.ref_luma[i] = 400;
            s->deltas.fv1_rise[i] = s->deltas.prev_fv1_rise[i] = 0;
        }
        s->monitor.ref_fv1[0] = 0; // a cell without reference
        s->run_mode = 0;
        s->frame_counter = 30;
        s->current_position = s->active.cal_ref[5] + 10;
        s->motion_history[30 % 2] = 80;
        s->change_frames = 25;
        s->monitor.dark_ref_brightness = 1000;
        s->brightness_history[30 % 4] = b0;
        // Unstable cells: no vote but the jump's.
        for (uint32_t i = 0; i < s->roi.cells; ++i)
            s->deltas.fv1_rise[i] = 4000;
        float stability = 0;
        const bool voted = ka_ulo_af_restart_analysis(&c, s, s->current_position, &stability);
        EXPECT_EQ(voted, b0 == 300u); // the limit is trunc(1000 / (6 / 1.633)) = 272
        EXPECT_EQ(s->scene_change_seen, b0 == 300u ? 1 : 0);
    }
}

// The wait-or-vote step with every cell's brightness stable: a one-shot run with more than half its cells stable
// votes once it has run half its limit, or else in the dark without the assist light (neither vote nor wait
// otherwise); a continuous run with that share goes on to the last test and waits.
TEST(AfRestart, HalfTheCellsStableVoteOrWaitByRunMode)
{
    struct Case
    {
        const char *name;
        uint8_t run_mode;
        bool long_run;
        uint32_t b0;
        uint8_t assist;
        bool voted;
        uint32_t waits;
    } const cases[] = {
        {"one-shot, half its limit run", 1, true, 200, 0, true, 0},
        {"one-shot, early, in the dark", 1, false, 50, 0, true, 0},
        {"one-shot, early, dark with the assist light", 1, false, 50, 1, false, 0},
        {"one-shot, early, bright", 1, false, 200, 0, false, 0},
        {"continuous, in the dark", 0, false, 50, 0, false, 1},
        {"continuous, bright", 0, false, 200, 0, false, 1},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.name);
        HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
        ka_ulo_af_state *s = h->af;
        ka_ulo_af_cell_stats &c = s->stats;
        const uint32_t cells = s->roi.cells;
        const uint32_t stable = s->roi.frac_half + 1;
        ASSERT_GE(cells, 9u);
        ASSERT_LE(stable, s->roi.frac_two_thirds);
        ASSERT_GT(s->tuning.one_shot_frame_limit >> 1, 0u);
        for (uint32_t i = 0; i < cells; ++i)
        {
            c.fv1[i] = s->monitor.ref_fv1[i] = s->deltas.prev_fv1[i] = 5000;
            c.luma[i] = s->monitor.ref_luma[i] = s->deltas.prev_luma[i] = 400;
            s->deltas.luma_change[i] = s->deltas.prev_luma_change[i] = 0;
            s->deltas.prev_fv1_rise[i] = 0;
            s->deltas.fv1_rise[i] = i < stable ? 0 : 4000;
        }
        s->run_mode = k.run_mode;
        s->last_run_mode = 0;
        s->frame_counter = 30;
        s->change_frames = 6;
        s->wait_frames = 0;
        s->start_votes = 0;
        s->assist_used = k.assist;
        s->output.if_use_ast = 0;
        s->one_shot_frames = k.long_run ? s->tuning.one_shot_frame_limit >> 1 : 0;
        s->current_position = s->active.cal_infinity;
        s->brightness_history[30 % 4] = k.b0;
        float stability = 0;
        EXPECT_EQ(ka_ulo_af_restart_analysis(&c, s, s->current_position, &stability), k.voted);
        EXPECT_EQ(s->stable_fv_cells, stable);
        EXPECT_EQ(s->wait_frames, k.waits);
    }
}

// A cell's brightness is stable when this frame's change and, outside the one-shot runs, the last frame's change
// stay within limits that both scale by the curve of this frame's brightness: 400 gives 1.59987, so the last
// frame's limit for a brightness of 100 is trunc(159.987) / 20 = 7 (the curve of 100 itself, 1.8998, gives 9).
TEST(AfRestart, BrightnessLimitsScaleByThisFramesCurve)
{
    struct Case
    {
        uint8_t run_mode;
        uint32_t prev_change;
        uint16_t stable;
    } const cases[] = {{0, 7, 1}, {0, 8, 0}, {1, 9, 1}, {3, 7, 1}, {3, 8, 0}};
    for (const Case &k : cases)
    {
        SCOPED_TRACE(testing::Message() << "run mode " << int(k.run_mode) << ", change " << k.prev_change);
        HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
        ka_ulo_af_state *s = h->af;
        ka_ulo_af_cell_stats &c = s->stats;
        for (uint32_t i = 0; i < s->roi.cells; ++i)
        {
            c.luma[i] = 400, s->deltas.prev_luma[i] = 100;
            s->deltas.luma_change[i] = 0;
            s->deltas.prev_luma_change[i] = i == 0 ? k.prev_change : 1000;
        }
        s->run_mode = k.run_mode;
        s->frame_counter = 30;
        s->change_frames = 0, s->wait_frames = 0;
        s->stable_luma_cells = 0;
        if (k.run_mode == 3)
            std::copy(s->tuning.thresholds, s->tuning.thresholds + 8, s->tuning.thresholds + 8);
        ka_ulo_af_count_stable_cells(&c, s);
        EXPECT_EQ(s->stable_luma_cells, k.run_mode == 1 ? s->roi.cells : k.stable);
    }
}

namespace
{
// A search frame of one cell as the frame analysis leaves it: the rise and fall of filter 1 (1 where it
// would be 0) and the brightness change.
struct TrackedCell
{
    ka_ulo_af_state *s;
    uint32_t cell;
    uint32_t luma = 100;

    void Start(uint32_t f)
    {
        ka_ulo_af_cell_stats &c = s->stats;
        c.fv1[cell] = s->deltas.prev_fv1[cell] = f;
        c.luma[cell] = luma;
        s->trackers.fv1_sweep_max[cell] = s->trackers.fv1_max[cell] = s->trackers.fv1_rebound_ref[cell] = f;
        s->peaks.fv1_min[cell] = f;
        s->trackers.rebound_count[cell] = 1;
        s->peaks.trend[cell] = s->peaks.prev_trend[cell] = s->peaks.rise_run[cell] = 0;
        SetBitForTest(s->active_mask, cell);
        s->active_cells += 1, s->active_plain_cells += 1;
    }

    // Returns whether the cell is still active after the frame.
    bool Step(uint32_t f, uint32_t new_luma)
    {
        ka_ulo_af_cell_stats &c = s->stats;
        ka_ulo_af_cell_deltas &d = s->deltas;
        d.prev_fv1[cell] = c.fv1[cell];
        d.prev_fv1_rise[cell] = d.fv1_rise[cell], d.prev_fv1_fall[cell] = d.fv1_fall[cell];
        const int32_t r = static_cast<int32_t>(f) - static_cast<int32_t>(c.fv1[cell]);
        d.fv1_rise[cell] = r == 0 ? 1 : r, d.fv1_fall[cell] = r == 0 ? 1 : -r;
        d.luma_change[cell] = new_luma > c.luma[cell] ? new_luma - c.luma[cell] : c.luma[cell] - new_luma;
        c.fv1[cell] = f, c.luma[cell] = new_luma;
        ka_ulo_af_update_cell_trackers(&c, s, 300, cell);
        return (s->active_mask[cell >> 5] >> (cell & 31) & 1u) != 0;
    }
};
} // namespace

// Pruning of the contrast search's cells: runs of four, brightness changes, a V-shaped trend and a second
// rebound drop a cell; the luma counters count every cell; the ratio counters follow the largest rise.
TEST(AfTrackers, RunsReboundsAndBrightnessChangesPruneCells)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    uint32_t *const fv2 = s->stats.fv2;
    ASSERT_NE(fv2, nullptr);
    ASSERT_GE(s->roi.cells, 4u);
    std::memset(s->active_mask, 0, 4 * s->mask_words);
    s->active_cells = s->active_plain_cells = 0;
    s->direction = s->prev_direction = 1;
    s->run_mode = 0, s->reversed = 0, s->sweep = 1, s->count_rises = 0;

    struct Case
    {
        const char *name;
        uint32_t status;
        std::vector<uint32_t> fv1;
        size_t dropped_at; // index of the frame that drops the cell, fv1.size() when it stays
        uint32_t pruned;
        bool two_filters = false;
    };
    const std::vector<Case> cases = {
        {"four rises while probing", 1, {1000, 1100, 1200, 1300, 1400, 1500}, 4, 0},
        {"four falls while probing", 1, {1500, 1400, 1300, 1200, 1100, 1000}, 4, 0},
        {"three rises while probing", 1, {1000, 1100, 1200, 1300}, 4, 0},
        {"climbing rises are not runs", 2, {1000, 1100, 1200, 1300, 1400, 1500}, 6, 0},
        {"V-shape with one filter", 2, {1000, 1200, 1000, 1200}, 3, 1},
        {"V-shape with two filters is only released", 2, {1000, 1200, 1000, 1200}, 4, 1, true},
        {"second rebound", 2, {1000, 1100, 1090, 1110, 1100, 1120}, 5, 1},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.name);
        s->stats.fv2 = k.two_filters ? fv2 : nullptr;
        s->output.status = k.status;
        s->peaks.pruned_cells = 0;
        TrackedCell t{s, 0};
        t.Start(k.fv1[0]);
        size_t dropped = k.fv1.size();
        for (size_t n = 1; n < k.fv1.size() && dropped == k.fv1.size(); ++n)
            if (!t.Step(k.fv1[n], 100))
                dropped = n;
        EXPECT_EQ(dropped, k.dropped_at);
        EXPECT_EQ(s->peaks.pruned_cells, k.pruned);
        std::memset(s->active_mask, 0, 4 * s->mask_words);
        s->active_cells = s->active_plain_cells = 0;
    }

    s->stats.fv2 = nullptr;

    // A falling cell whose brightness jumps past the curve's limit leaves; the same jump on a rising cell does
    // not. Every cell with a change over 1/18 of its level is counted, active or not.
    s->output.status = 2;
    TrackedCell falling{s, 1}, rising{s, 2};
    falling.Start(1000), rising.Start(1000);
    std::memset(s->deltas.luma_change_counts, 0, sizeof(s->deltas.luma_change_counts));
    const uint32_t jump = 100 + static_cast<uint32_t>(ka_ulo_af_atan_curve(100) * 100 / 7) + 1;
    EXPECT_FALSE(falling.Step(900, jump));
    EXPECT_TRUE(rising.Step(1100, jump));
    EXPECT_EQ(s->active_cells, 1u);
    EXPECT_EQ(Counts(s->deltas.luma_change_counts)[1], 2u);

    // The rising cell rose by 100 of its maximum 1100: past 1/18 and 1/32, not 1/7.
    std::memset(s->trackers.rise_counts, 0, sizeof(s->trackers.rise_counts));
    std::memset(s->trackers.range_counts, 0, sizeof(s->trackers.range_counts));
    EXPECT_TRUE(rising.Step(1100, jump));
    EXPECT_EQ(Counts(s->trackers.rise_counts), (std::vector<uint32_t>{0, 1, 1, 0, 0}));
    // Over the search it ranged from 1000 to 1100: a tenth of its maximum counts in [0], [1] and [2].
    EXPECT_EQ(Counts(s->trackers.range_counts), (std::vector<uint32_t>{1, 1, 1, 0, 0}));
    s->stats.fv2 = fv2;
}

// The climb and fall counters: a cell already past its peak never climbs, a steep weak cell counts in every
// climb counter, a centre-cross cell near infinity always climbs in run mode 3, a steep fall with a steady
// brightness counts in every fall counter.
TEST(AfTrackers, RisingAndPassedCellsFillTheClimbAndFallCounters)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_stats &c = s->stats;
    ka_ulo_af_cell_deltas &d = s->deltas;
    const uint32_t centre = s->roi.centre_cell;
    const uint32_t edge = s->roi.corners[0] + 1;
    d.fv1_p30 = d.fv1_p87 = 0;
    s->direction = 1;
    s->output.status = 2;
    auto reset = [&] {
        std::memset(d.climb_counts, 0, sizeof(d.climb_counts));
        std::memset(d.fall_counts, 0, sizeof(d.fall_counts));
        s->analysis.weak_climbing_cells = s->analysis.sharp_passed_cells = 0;
    };
    for (uint32_t i : {centre, edge})
    {
        c.fv1[i] = 2000, c.luma[i] = 100;
        s->trackers.fv1_sweep_max[i] = 2000;
        d.fv1_rise[i] = 100, d.fv1_change_rel[i] = 0, d.luma_change[i] = 0;
        s->analysis.cell_class[i] = 0, s->analysis.cell_score[i] = 0.5f;
    }
    s->run_mode = 0;
    reset();
    ka_ulo_af_count_rising_cell(&c, s, 300, edge);
    EXPECT_EQ(Counts(d.climb_counts), (std::vector<uint32_t>{1, 1, 1, 1, 0}));
    EXPECT_EQ(s->analysis.weak_climbing_cells, 1u);

    reset();
    SetBitForTest(s->peaks.fv1_passed_mask, edge);
    ka_ulo_af_count_rising_cell(&c, s, 300, edge);
    EXPECT_EQ(Counts(d.climb_counts), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
    s->peaks.fv1_passed_mask[edge >> 5] &= ~(1u << (edge & 31));

    // Run mode 3 with no relative change: only the centre-cross cell below the third reference climbs.
    s->run_mode = 3;
    reset();
    ka_ulo_af_count_rising_cell(&c, s, s->active.cal_ref[2] - 1, edge);
    EXPECT_EQ(d.climb_counts[3], 0u);
    ka_ulo_af_count_rising_cell(&c, s, s->active.cal_ref[2] - 1, centre);
    EXPECT_EQ(d.climb_counts[3], 1u);
    s->run_mode = 0;

    // A fall of 200 from 2000 passes 1/68, 1/48, 1/42, 1/32 and 1/18 of the value.
    uint32_t *const fv2 = c.fv2;
    c.fv2 = nullptr;
    reset();
    d.fv1_fall[edge] = 200, c.fv1[edge] = 1800;
    ka_ulo_af_count_passed_cell(&c, s, edge);
    EXPECT_EQ(Counts(d.fall_counts), (std::vector<uint32_t>{1, 1, 1, 1, 1}));
    // The same fall under a brightness change of a quarter leaves out the steady-light counter.
    reset();
    d.luma_change[edge] = 25;
    ka_ulo_af_count_passed_cell(&c, s, edge);
    EXPECT_EQ(Counts(d.fall_counts), (std::vector<uint32_t>{1, 1, 1, 1, 0}));
    c.fv2 = fv2;
}
// The focus-held check after a search: the current value against the value the sweep leads us to expect
// between the two frames that bracket the lens position (on the cell's parabola when its fitted peak lies
// between them), and the brightness against the previous frame.
TEST(AfMonitor, FocusHeldCheckComparesWithTheSweep)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_stats &c = s->stats;
    const uint32_t cells = s->roi.cells;
    ASSERT_GE(cells, 9u);
    struct Case
    {
        uint32_t x, y, v, l, pl;
        bool fit, changed;
    } cases[] = {
        {1000, 600, 800, 100, 100, false, false},  // inside the bracket
        {1000, 600, 500, 100, 100, false, true},   // a fall of 300 below the expected 800
        {1000, 600, 1100, 100, 100, false, true},  // a rise above it
        {1000, 1000, 900, 100, 100, false, false}, // a small fall out of the bracket
        {1000, 1000, 2000, 100, 100, false, true}, // a sharp peak read as a straight line
        {1000, 1000, 2000, 100, 100, true, false}, // the same on its parabola
        {1000, 600, 800, 100, 160, false, true},   // the brightness jumped
        {1000, 600, 800, 100, 120, false, false},  // it moved a little
    };
    for (const Case &k : cases)
    {
        for (uint32_t i = 0; i < cells; ++i)
        {
            c.fv1_history[0 * cells + i] = k.v, c.fv1_history[1 * cells + i] = k.x, c.fv1_history[2 * cells + i] = k.y;
            c.position_history[1 * cells + i] = 100, c.position_history[2 * cells + i] = 120;
            c.luma_history[0 * cells + i] = k.l, c.luma_history[3 * cells + i] = k.pl;
            // y = -10 (p - 110)^2 + 2000: 1000 at 100 and at 120.
            s->peaks.fit_valid[i] = k.fit ? 1 : 0;
            s->peaks.fit1[i] = 110.0f, s->peaks.fv1_peak_pos[i] = k.fit ? 110 : 100;
            s->peaks.fit_a[i] = -10.0, s->peaks.fit_b[i] = 2200.0, s->peaks.fit_c[i] = -119000.0;
        }
        EXPECT_EQ(ka_ulo_af_count_changed_cells(&c, s, 0, 1, 2, 3, 110, 0.5f, 0.25f, 0.18f, 0.15f), k.changed)
            << k.x << " " << k.y << " " << k.v << " " << k.pl << " " << k.fit;
    }

    // No frame of the ring near the lens: strong motion or an exposure step alone says the focus changed.
    s->frame_counter = 20;
    s->step = 10, s->approach_step = 0, s->frames_since_search = 0;
    for (uint32_t g = 0; g < 15; ++g)
        for (uint32_t i = 0; i < cells; ++i)
            c.position_history[g * cells + i] = 500;
    s->exposure_change = 0;
    s->exposure_history[0] = 1000;
    s->motion_history[0] = 80;
    EXPECT_TRUE(ka_ulo_af_focus_changed(&c, s, 200));
    EXPECT_EQ(s->frames_since_search, 1u);
    s->motion_history[0] = 10;
    EXPECT_FALSE(ka_ulo_af_focus_changed(&c, s, 200));
    s->exposure_change = 100;
    EXPECT_TRUE(ka_ulo_af_focus_changed(&c, s, 200));
}

// A search starts on the cells the restart analysis found stable; a continuous search on every cell.
TEST(AfMonitor, SearchStartsOnTheStableCells)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_stats &c = s->stats;
    const uint32_t cells = s->roi.cells;
    ASSERT_GE(cells, 9u);
    for (uint32_t af_mode : {0u, 5u})
    {
        std::memset(s->active_mask, 0, 4 * s->mask_words);
        std::memset(s->stable_mask, 0, 4 * s->mask_words);
        for (uint32_t i = 0; i < cells; ++i)
            c.fv1[i] = 100;
        SetBitForTest(s->active_mask, 2), SetBitForTest(s->stable_mask, 2);
        SetBitForTest(s->active_mask, 5), SetBitForTest(s->stable_mask, 5);
        s->search_cells = 2;
        s->af_mode = af_mode;
        ka_ulo_af_init_search(&c, s, 300);
        uint32_t active = 0;
        for (uint32_t i = 0; i < cells; ++i)
            active += (s->active_mask[i >> 5] >> (i & 31)) & 1u;
        const uint32_t expected = af_mode == 5 ? cells : 2u;
        EXPECT_EQ(active, expected) << af_mode;
        EXPECT_EQ(s->search_cells, expected);
        EXPECT_EQ(s->output.status, 1u);
    }
}
// The drop tests of a passed cell on the default calibration (infinity 175, reference 7 at 400, highest 430):
// the level test on flat curves late in a climb, the sweep-maximum rule, the bright-cell rule and the
// return-sweep test on a peak far above the first sweep's.
TEST(AfPassedCells, LevelSweepMaximumAndReturnSweepTestsDropCells)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_stats &c = s->stats;
    ka_ulo_af_cell_trackers &t = s->trackers;
    const uint32_t cells = s->roi.cells, quarter = s->roi.frac_quarter;
    ASSERT_EQ(s->active.cal_infinity, 175);
    struct Level
    {
        uint32_t status;
        int32_t direction, position;
        uint32_t range0, range1, climb_frames, x, n;
        int32_t rise;
        int keep;
    } levels[] = {
        {1, 1, 200, 0, 0, 9, 100000, 99000, 0, 1},           // only while climbing
        {2, -1, 240, 0, 0, 9, 100000, 99000, 0, 1},          // towards the near end below P(0.35)
        {2, 1, 200, quarter + 1, 0, 2, 100000, 99000, 0, 1}, // flat, early in the climb
        {2, 1, 200, quarter + 1, 0, 5, 100000, 99000, 0, 0}, // flat, five frames on
        {2, 1, 200, quarter + 1, 0, 1, 100000, 99000, 5, 0}, // flat and still rising a little
        {2, 1, 200, 0, quarter + 1, 4, 100000, 95000, 0, 0}, // shallow in sweep 1 after four frames
        {2, 1, 200, 0, quarter + 1, 1, 100000, 95000, 0, 1}, // the same one frame in
        {2, 1, 200, 0, 0, 9, 100000, 50000, 0, 1},           // a clear peak
    };
    for (const Level &k : levels)
    {
        s->output.status = k.status, s->direction = k.direction, s->run_mode = 0, s->sweep = 1, s->reversed = 0;
        s->roi.roi_from_face = 0;
        t.range_counts[0] = k.range0, t.range_counts[1] = k.range1, t.range_counts[4] = 0;
        s->climb_frames = static_cast<uint8_t>(k.climb_frames);
        c.fv1[0] = 100000, t.fv1_max[0] = k.x, s->peaks.fv1_min[0] = k.n, s->deltas.fv1_rise[0] = k.rise;
        SetBitForTest(s->active_mask, 0);
        s->active_cells = cells;
        EXPECT_EQ(ka_ulo_af_level_test(&c, s, k.position, 0), k.keep)
            << k.range0 << " " << k.range1 << " " << k.climb_frames;
        EXPECT_EQ((s->active_mask[0] & 1u) != 0, k.keep == 1);
    }

    // The sweep's maximum against the search's: kept between 0.8 and 1.8 times, or at the peak itself.
    struct Sweep
    {
        uint32_t sweep_max;
        int32_t peak;
        bool bright, dropped;
    } sweeps[] = {
        {90000, 150, false, false}, {50000, 150, false, true}, {50000, 200, false, false},
        {200000, 150, false, true}, {100000, 300, true, true}, {100000, 205, true, false},
    };
    for (const Sweep &k : sweeps)
    {
        s->output.status = 2, s->direction = 1, s->sweep = 1, s->probe_phase = 0, s->step = 20;
        std::memset(t.range_counts, 0, sizeof(t.range_counts));
        std::memset(s->bright_cells_mask, 0, 4 * s->mask_words);
        if (k.bright)
            SetBitForTest(s->bright_cells_mask, 0);
        c.fv1[0] = 90000, t.fv1_max[0] = 100000, s->peaks.fv1_min[0] = 10000, t.fv1_sweep_max[0] = k.sweep_max;
        s->peaks.fv1_peak_pos[0] = k.peak;
        SetBitForTest(s->active_mask, 0);
        EXPECT_EQ(ka_ulo_af_drop_passed_cell(&c, s, 200, 0), k.dropped) << k.sweep_max << " " << k.peak;
    }

    // Return sweep: a passed bright cell whose peak lies far above the first sweep's, with brackets apart.
    ka_ulo_af_cell_peaks &pk = s->peaks;
    s->sweep = 2, s->reversed = 0;
    pk.first_fv1_peak_pos[0] = 2, pk.first_fv1_peak_lo[0] = 0, pk.first_fv1_peak_hi[0] = 10;
    pk.fv1_peak_pos[0] = 300, pk.fv1_peak_lo[0] = 280, pk.fv1_peak_hi[0] = 320;
    pk.fv2_peak_pos[0] = 300, pk.first_fv2_peak_pos[0] = 2;
    pk.fv2_peak_lo[0] = 280, pk.fv2_peak_hi[0] = 320, pk.first_fv2_peak_lo[0] = 0, pk.first_fv2_peak_hi[0] = 10;
    SetBitForTest(pk.fv1_passed_mask, 0);
    SetBitForTest(s->bright_cells_mask, 0);
    SetBitForTest(s->active_mask, 0);
    EXPECT_FALSE(ka_ulo_af_return_sweep_test(s, 0));
    // Not bright, or brackets that overlap, or an unseen bracket side: kept.
    SetBitForTest(s->active_mask, 0);
    s->bright_cells_mask[0] = 0;
    EXPECT_TRUE(ka_ulo_af_return_sweep_test(s, 0));
    SetBitForTest(s->bright_cells_mask, 0);
    pk.first_fv1_peak_hi[0] = 290;
    EXPECT_TRUE(ka_ulo_af_return_sweep_test(s, 0));
    pk.first_fv1_peak_hi[0] = 10, pk.fv1_peak_lo[0] = -1;
    EXPECT_TRUE(ka_ulo_af_return_sweep_test(s, 0));
    pk.fv1_peak_lo[0] = 280, s->sweep = 1;
    EXPECT_TRUE(ka_ulo_af_return_sweep_test(s, 0));

    // A fall puts the cell among the passed ones; a clear rise takes it out again, a small one far past the
    // peak does not.
    struct Pass
    {
        int32_t rise;
        uint32_t sweep_max;
        bool passed;
    } passes[] = {{-500, 100000, true}, {100, 100000, true}, {20000, 100000, false}};
    std::memset(pk.fv1_passed_mask, 0, 4 * s->mask_words);
    s->output.status = 2, s->sweep = 1, s->direction = 1;
    for (const Pass &k : passes)
    {
        c.fv1[0] = 80000, t.fv1_sweep_max[0] = k.sweep_max, pk.fv1_peak_pos[0] = 300, t.fv1_max[0] = k.sweep_max;
        s->deltas.fv1_rise[0] = k.rise, s->deltas.fv1_fall[0] = -k.rise;
        s->deltas.prev_fv1_rise[0] = 0;
        ka_ulo_af_update_cell_peak(&c, s, 0, 200);
        EXPECT_EQ((pk.fv1_passed_mask[0] & 1u) != 0, k.passed) << k.rise;
    }
}

// The probing decisions at a stop after a reversal (phase 8), a fall both ways towards infinity (phase 16 and
// its end), a probe back over the first range (the first sweep's peak) and the phase of a well textured scene.
TEST(AfProbe, ReversalStopsAndPhases)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_stats c = s->stats;
    c.fv2 = nullptr; // one filter: every move is 1.35 steps
    const uint32_t cells = s->roi.cells;
    auto start = [&] {
        for (uint32_t i = 0; i < cells; ++i)
            c.fv1[i] = 1000;
        s->af_mode = 5;
        ka_ulo_af_init_search(&c, s, 300);
        s->step = 20, s->direction = 1, s->active_cells = cells, s->run_mode = 0;
        std::memset(s->trackers.range_counts, 0, sizeof(s->trackers.range_counts));
        std::memset(s->trackers.rise_counts, 0, sizeof(s->trackers.rise_counts));
    };
    // A candidate cell whose peak at 290 the sweep gained half its maximum towards and has fallen half of it again.
    auto peak = [&] {
        ka_ulo_af_cell_peaks &k = s->peaks;
        ka_ulo_af_cell_trackers &t = s->trackers;
        k.fv1_peak_pos[0] = 290, t.fv1_max[0] = t.fv1_sweep_max[0] = 50000, t.fv1_sweep_gain[0] = 25000;
        c.fv1[0] = 25000, k.fv1_min[0] = 1000;
        ASSERT_TRUE(ka_ulo_af_add_candidate(&c, s, 0));
    };

    start();
    peak();
    s->stop_balance = 0, s->reversed = 1, s->probe_phase = 1;
    ka_ulo_af_probe_decide(&c, s, 300);
    EXPECT_EQ(s->probe_phase, 8);
    EXPECT_EQ(s->direction, -1);
    EXPECT_EQ(s->output.next_vcm, 300 + 27);
    // The next stop after it ends on the best cell's peak.
    s->stop_balance = 0, s->reversed = 1;
    ka_ulo_af_probe_decide(&c, s, 320);
    EXPECT_EQ(s->output.status, 3u);
    EXPECT_EQ(s->output.next_vcm, 290);

    // Falling both ways while moving towards infinity: once more towards the near end, then no peak.
    start();
    s->stop_balance = -2, s->probe_phase = 2;
    ka_ulo_af_probe_decide(&c, s, 300);
    EXPECT_EQ(s->probe_phase, 16);
    EXPECT_EQ(s->direction, -1);
    EXPECT_EQ(s->output.next_vcm, 320);
    EXPECT_EQ(s->stop_balance, 0);
    s->stop_balance = -2, s->direction = 1;
    ka_ulo_af_probe_decide(&c, s, 300);
    EXPECT_EQ(s->output.status, 0u);
    EXPECT_EQ(s->abort, 1);

    // Back over the range probed first (below P(0.42) = 269 going towards infinity): the first sweep's peak.
    start();
    s->stop_balance = 0, s->reversed = 0, s->probe_phase = 2;
    s->peaks.prev_best_cell = 3, s->peaks.prev_sweep_fv1_peak_pos[3] = 250, s->prev_use_fv2_peak = 0;
    ka_ulo_af_probe_decide(&c, s, 260);
    EXPECT_EQ(s->output.status, 3u);
    EXPECT_EQ(s->output.next_vcm, 250);
    EXPECT_EQ(s->peak_found, 1);

    // A best cell whose peak lay at the start of the search: found when the search began below reference 5,
    // else the other side is looked at and the edge peaks are forgotten.
    for (uint8_t past_ref5 : {0, 1})
    {
        start();
        peak();
        s->peaks.first_fv1_peak_pos[0] = 290;
        SetBitForTest(s->peaks.edge_peak_mask, 0);
        s->peaks.edge_peak_count = 1;
        s->past_ref5 = past_ref5, s->active_plain_cells = 0;
        s->stop_balance = 0, s->reversed = 1, s->probe_phase = 2;
        ka_ulo_af_probe_decide(&c, s, 300);
        EXPECT_EQ(s->output.status, past_ref5 == 0 ? 3u : 1u);
        EXPECT_EQ(s->peaks.edge_peak_count, past_ref5 == 0 ? 1u : 0u);
        EXPECT_EQ(s->direction, past_ref5 == 0 ? 1 : -1);
    }
    // A cell that falls at the very first move is an edge peak; one that rises is not.
    start();
    s->probe_phase = 1, s->prev_direction = 0;
    s->deltas.fv1_fall[0] = 10, s->deltas.fv1_rise[0] = -10;
    s->deltas.fv1_fall[1] = -10, s->deltas.fv1_rise[1] = 10;
    s->deltas.prev_fv1[0] = s->deltas.prev_fv1[1] = 1000; // the start value, the sweep's maximum
    ka_ulo_af_update_cell_peak(&c, s, 0, 280);
    ka_ulo_af_update_cell_peak(&c, s, 1, 280);
    EXPECT_EQ(s->peaks.edge_peak_mask[0] & 3u, 1u);
    EXPECT_EQ(s->peaks.edge_peak_count, 1u);

    // Well textured and rising: phase 6, the step on.
    start();
    s->stop_balance = 0, s->reversed = 0, s->probe_phase = 1;
    s->trackers.range_counts[2] = cells, s->trackers.range_counts[0] = cells, s->trackers.rise_counts[2] = cells;
    ka_ulo_af_probe_decide(&c, s, 300);
    EXPECT_EQ(s->probe_phase, 6);
    EXPECT_EQ(s->output.next_vcm, 300 - 27);
}

// The abort test: an exposure step by its size, direction and position, and a cut only with strong motion.
TEST(AfContrast, AbortTestOnExposureStepsAndCuts)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    const uint32_t cells = s->roi.cells;
    struct Case
    {
        int32_t exposure_change, direction, position;
        uint8_t motion, scene_change_seen;
        bool cut, aborts;
    } cases[] = {
        {110, -1, 200, 0, 0, false, true}, // more than a tenth
        {90, 1, 300, 0, 0, false, true},   // more than 8 % towards infinity past reference 4
        {90, -1, 300, 0, 0, false, false}, // the same towards the near end
        {90, 1, 200, 0, 0, false, false},  // or below reference 4
        {20, -1, 300, 0, 1, false, true},  // a small step after a scene change
        {20, -1, 300, 0, 0, false, false}, // a small step alone
        {0, -1, 300, 80, 0, true, true},   // a cut under strong motion
        {0, -1, 300, 80, 0, false, false}, // strong motion over the same scene
        {0, -1, 300, 40, 0, true, false},  // a cut with little motion
    };
    for (const Case &k : cases)
    {
        s->frame_counter = 10, s->run_mode = 0, s->change_scale = 1.0f, s->assist_used = 0;
        s->active_cells = cells, s->output.status = 0;
        s->exposure_history[0] = 1000, s->exposure_change = k.exposure_change;
        s->direction = k.direction, s->current_position = k.position;
        s->motion_history[0] = k.motion, s->scene_change_seen = k.scene_change_seen;
        for (uint32_t i = 0; i < cells; ++i)
        {
            s->deltas.prev_luma_level[i] = static_cast<uint8_t>(60 + (i % 5) * 20);
            s->deltas.luma_level[i] =
                k.cut ? static_cast<uint8_t>(i % 2 != 0 ? 30 : 220) : s->deltas.prev_luma_level[i];
        }
        EXPECT_EQ(ka_ulo_af_abort_test(nullptr, &s->stats, s), k.aborts)
            << k.exposure_change << " " << k.direction << " " << k.position << " " << int(k.motion) << " " << k.cut;
    }
}

// The per-frame peak bookkeeping: the trusted mask by rebounds, score and class, and the counters of peak,
// near-peak, flat and confirmed cells.
TEST(AfPeaks, TrustedMaskAndPeakCounters)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_stats &c = s->stats;
    ka_ulo_af_cell_trackers &t = s->trackers;
    ka_ulo_af_cell_peaks &k = s->peaks;
    ka_ulo_af_cell_analysis &a = s->analysis;
    const uint32_t cells = s->roi.cells;
    ASSERT_GT(s->roi.grid_width, 0u);
    struct Trust
    {
        uint8_t rebounds, above_low, cls, low;
        uint32_t f;
        int32_t gain;
        bool before, after;
    } trusts[] = {
        {2, 1, 4, 0, 1000, 500, true, false}, // rebounded once: never trusted
        {1, 1, 0, 1, 500, 0, false, true},    // a good score
        {1, 0, 4, 1, 500, 0, false, true},    // class 4
        {1, 0, 1, 0, 1000, 0, false, true},   // class 1 at its maximum
        {1, 0, 2, 0, 1000, 100, false, true}, // class 2 at its maximum with a clear gain
        {1, 0, 2, 0, 1000, 50, false, false}, // ... and with too small a gain
        {1, 0, 0, 1, 1000, 0, true, false},   // a low class-0 cell at its maximum
        {1, 0, 0, 1, 500, 0, true, false},    // ... and below it
        {1, 0, 2, 1, 500, 0, true, true},     // below the maximum a class-2 cell keeps its flag
    };
    s->run_mode = 0, s->sweep = 1, s->direction = 1, s->step = 16, s->prev_position = 300;
    for (const Trust &e : trusts)
    {
        ka_ulo_af_reset_frame_peaks(s);
        std::memset(k.candidate_mask, 0, 4 * s->mask_words), std::memset(k.first_candidate_mask, 0, 4 * s->mask_words);
        k.trusted_mask[0] = e.before ? 1u : 0u;
        t.rebound_count[0] = e.rebounds, a.score_above_low[0] = e.above_low, a.cell_class[0] = e.cls,
        a.low_score[0] = e.low;
        c.fv1[0] = e.f, t.fv1_sweep_max[0] = 1000, t.fv1_sweep_gain[0] = e.gain, t.fv1_rise_max[0] = 0;
        ka_ulo_af_count_peak_cell(&c, s, 0, 316);
        EXPECT_EQ((k.trusted_mask[0] & 1u) != 0, e.after) << int(e.rebounds) << " " << int(e.cls) << " " << e.f;
        EXPECT_EQ(k.peak_cells + k.near_peak_cells + k.flat_low_cells + k.confirmed_peak_cells, 0u);
    }

    struct Count
    {
        uint32_t cell;
        bool candidate;
        int32_t rise_max, peak_pos, direction, position;
        uint32_t peak, upper, near, flat;
    } counts[] = {
        {0, true, 250, 310, 1, 316, 1, 1, 1, 0},         // a clear rise behind the lens
        {cells - 1, true, 250, 400, 1, 316, 1, 0, 0, 0}, // the last row counts no upper peak
        {0, true, 150, 400, -1, 316, 0, 0, 1, 0},        // returning: the first sweep's gain is small
        {0, false, 250, 310, 1, 316, 0, 0, 0, 0},        // not a candidate
        {0, true, 50, 100, 1, 150, 0, 0, 1, 1},          // flat below infinity after a clear rise
    };
    for (const Count &e : counts)
    {
        ka_ulo_af_reset_frame_peaks(s);
        std::memset(k.candidate_mask, 0, 4 * s->mask_words), std::memset(k.first_candidate_mask, 0, 4 * s->mask_words);
        if (e.candidate)
            SetBitForTest(k.candidate_mask, e.cell);
        s->direction = e.direction, s->sweep = e.direction == -1 ? 2 : 1;
        t.rebound_count[e.cell] = 1, a.cell_class[e.cell] = 2, a.low_score[e.cell] = 0, a.score_above_low[e.cell] = 0;
        c.fv1[e.cell] = 900, t.fv1_sweep_max[e.cell] = 1000, t.fv1_rise_max[e.cell] = e.rise_max;
        t.first_sweep_gain[e.cell] = 20, s->deltas.fv1_rise[e.cell] = 5;
        k.fv1_peak_pos[e.cell] = e.peak_pos;
        ka_ulo_af_count_peak_cell(&c, s, e.cell, e.position);
        EXPECT_EQ(k.peak_cells, e.peak) << e.cell << " " << e.rise_max;
        EXPECT_EQ(k.peak_cells_upper, e.upper) << e.cell;
        EXPECT_EQ(k.near_peak_cells, e.near) << e.peak_pos;
        EXPECT_EQ(k.flat_low_cells, e.flat) << e.position;
    }

    // A first-sweep candidate found again within a twenty-second of the range confirms its peak.
    const int32_t tol = std::abs(s->active.cal_ref[6] - s->active.cal_infinity) / 22;
    for (int32_t off : {0, tol, tol + 1})
    {
        ka_ulo_af_reset_frame_peaks(s);
        std::memset(k.first_candidate_mask, 0, 4 * s->mask_words), std::memset(k.fv1_passed_mask, 0, 4 * s->mask_words);
        SetBitForTest(k.first_candidate_mask, 0), SetBitForTest(k.fv1_passed_mask, 0);
        t.first_sweep_gain[0] = 100, t.fv1_sweep_max[0] = 1000;
        k.first_fv1_peak_lo[0] = 290, k.first_fv1_peak_hi[0] = 310, k.first_fv1_peak_pos[0] = 300;
        k.fv1_peak_pos[0] = 300 + off;
        ka_ulo_af_count_peak_cell(&c, s, 0, 250);
        EXPECT_EQ(k.confirmed_peak_cells, off <= tol ? 1u : 0u) << off;
    }
    EXPECT_EQ(k.min_peak_pos, static_cast<int32_t>(s->optics.max_lens_position) - s->optics.lens_position_offset);
    EXPECT_EQ(k.max_peak_pos, 0);
}

// Candidates: the list stays sorted by peak position, highest first, and the best cell is the nearest peak;
// the return sweep only takes cells the first sweep listed; the chooser honours a forced centre cell, fails
// without candidates, walks to a clearly stronger farther cell and never leaves the centre cross; the filter-2
// peak is preferred only where it agrees better with the first sweep.
TEST(AfCandidates, SortedListBestCellAndFilterChoice)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_stats c = s->stats;
    ka_ulo_af_cell_trackers &t = s->trackers;
    ka_ulo_af_cell_peaks &k = s->peaks;
    const ka_ulo_af_roi &r = s->roi;
    const uint32_t cells = r.cells;
    ASSERT_GE(cells, 9u);
    std::vector<uint32_t> fv2(cells, 1000);
    for (uint32_t i = 0; i < cells; ++i)
        c.fv1[i] = 1000;
    s->af_mode = 5;
    ka_ulo_af_init_search(&c, s, 400);
    s->step = 20, s->direction = 1, s->sweep = 1, s->run_mode = 0, s->active_cells = s->active_plain_cells = cells;
    s->sweep_start_position = 400, s->current_position = 250;
    // A clear peak: the sweep gained half its maximum and has fallen half of it again.
    auto passed = [&](uint32_t i, int32_t peak, uint32_t max) {
        t.fv1_sweep_max[i] = max, t.fv1_sweep_gain[i] = static_cast<int32_t>(max / 2), c.fv1[i] = max / 2;
        k.fv1_peak_pos[i] = k.fv2_peak_pos[i] = peak, k.fit_valid[i] = 0;
        k.fv2_sweep_max[i] = max;
    };
    auto reset = [&] { ka_ulo_af_reset_frame_peaks(s); };

    c.fv2 = nullptr;
    reset();
    const struct
    {
        uint32_t cell;
        int32_t peak;
    } offers[] = {{0, 300}, {1, 350}, {2, 320}, {3, 350}, {4, 280}};
    for (const auto &o : offers)
    {
        passed(o.cell, o.peak, 2000);
        EXPECT_TRUE(ka_ulo_af_add_candidate(&c, s, o.cell)) << o.cell;
    }
    EXPECT_FALSE(ka_ulo_af_add_candidate(&c, s, 1)) << "listed once";
    const uint32_t order[] = {1, 3, 2, 0, 4};
    ASSERT_EQ(k.candidate_count, 5u);
    for (uint32_t j = 0; j < 5; ++j)
        EXPECT_EQ(k.candidate_cells[j], order[j]) << j;
    EXPECT_EQ(k.best_cell, 1);
    // A cell that gained little and did not rebound is no candidate; in the return sweep only the first
    // sweep's candidates count.
    passed(5, 330, 2000);
    t.fv1_sweep_gain[5] = 0, t.rebound_count[5] = 2;
    EXPECT_FALSE(ka_ulo_af_add_candidate(&c, s, 5));
    t.rebound_count[5] = 1;
    s->sweep = 2;
    passed(6, 330, 2000);
    std::memset(k.first_candidate_mask, 0, 4 * s->mask_words);
    EXPECT_FALSE(ka_ulo_af_add_candidate(&c, s, 6));
    SetBitForTest(k.first_candidate_mask, 6);
    EXPECT_TRUE(ka_ulo_af_add_candidate(&c, s, 6));
    s->sweep = 1;

    // The chooser: a forced centre cell, and no candidate at all.
    s->force_centre_cell = 1;
    EXPECT_TRUE(ka_ulo_af_select_best_cell(&c, s));
    EXPECT_EQ(k.best_cell, r.centre_cell);
    s->force_centre_cell = 0;
    reset();
    for (uint32_t i = 0; i < cells; ++i)
        s->deltas.fv1_rise[i] = -1;
    s->abort = 0, s->failed_searches = 0;
    EXPECT_FALSE(ka_ulo_af_select_best_cell(&c, s));
    EXPECT_EQ(s->abort, 1u);
    EXPECT_EQ(s->failed_searches, 1u);
    EXPECT_EQ(s->peak_found, 0u);
    // A listed candidate is chosen however little the search's summed value changed.
    reset();
    s->abort = 0;
    passed(0, 300, 2000);
    ASSERT_TRUE(ka_ulo_af_add_candidate(&c, s, 0));
    EXPECT_TRUE(ka_ulo_af_select_best_cell(&c, s));
    EXPECT_EQ(k.best_cell, 0);

    // The walk, with both filters: the nearest candidate lies outside the centre cross, a farther one has
    // clearly more contrast.
    c.fv2 = fv2.data();
    s->analysis.spread_factor = 1.0f, s->window_slot = -1;
    std::vector<uint32_t> outer;
    for (uint32_t i = 0; i < cells; ++i)
        if (i != r.centre_cell && i != r.cell_above && i != r.cell_below && i != r.cell_left && i != r.cell_right)
            outer.push_back(i);
    ASSERT_GE(outer.size(), 5u);
    auto walk = [&](uint32_t strong_cell, uint32_t strong_max) {
        reset();
        s->abort = 0;
        passed(outer[0], 360, 2000);
        passed(outer[1], 340, 2000);
        passed(outer[2], 330, 2000);
        passed(outer[3], 320, 2000);
        passed(strong_cell, 300, strong_max);
        for (uint32_t i : {outer[0], outer[1], outer[2], outer[3], strong_cell})
            EXPECT_TRUE(ka_ulo_af_add_candidate(&c, s, i)) << i;
        ASSERT_GT(k.candidate_count, r.frac_quarter);
        EXPECT_EQ(k.best_cell, static_cast<int32_t>(outer[0]));
        EXPECT_TRUE(ka_ulo_af_select_best_cell(&c, s));
    };
    walk(outer[4], 4000);
    EXPECT_EQ(k.best_cell, static_cast<int32_t>(outer[4])) << "twice the contrast";
    walk(outer[4], 2400);
    EXPECT_EQ(k.best_cell, static_cast<int32_t>(outer[0])) << "a fifth more is not enough";
    // A centre-cross cell as the nearest candidate is kept.
    reset();
    s->abort = 0;
    passed(r.centre_cell, 360, 2000);
    for (uint32_t j = 0; j < 4; ++j)
        passed(outer[j], 300 - static_cast<int32_t>(j), 8000);
    ASSERT_TRUE(ka_ulo_af_add_candidate(&c, s, r.centre_cell));
    for (uint32_t j = 0; j < 4; ++j)
        ka_ulo_af_add_candidate(&c, s, outer[j]);
    EXPECT_TRUE(ka_ulo_af_select_best_cell(&c, s));
    EXPECT_EQ(k.best_cell, static_cast<int32_t>(r.centre_cell));

    // The filter choice for the best cell.
    const uint32_t b = 0;
    k.best_cell = 0;
    struct Choice
    {
        int32_t p1, lo1, hi1, p2, lo2, hi2, f1, f2, first_hi1, first_hi2;
        bool at_max;
        uint8_t want;
    } choices[] = {
        {300, 290, 310, 305, 280, 320, 300, 300, 1000, 1000, false, 0}, // wider filter-2 bracket, not nearer
        {300, 290, 310, 296, 292, 300, 330, 300, 1000, 1000, false, 1}, // filter 2 agrees with the first sweep
        {300, 290, 310, 296, 292, 300, 300, 330, 1000, 1000, false, 0}, // filter 1 agrees better
        {300, 290, 310, 296, 292, 300, 330, 300, 1000, 1000, true, 0},  // still at the sweep maximum
        {300, 290, 310, 296, 280, 300, 300, 300, 280, 1000, false, 1},  // only filter 2 meets the first sweep
    };
    for (const Choice &e : choices)
    {
        k.fv1_peak_pos[b] = e.p1, k.fv1_peak_lo[b] = e.lo1, k.fv1_peak_hi[b] = e.hi1;
        k.fv2_peak_pos[b] = e.p2, k.fv2_peak_lo[b] = e.lo2, k.fv2_peak_hi[b] = e.hi2;
        k.first_fv1_peak_pos[b] = e.f1, k.first_fv2_peak_pos[b] = e.f2;
        k.first_fv1_peak_lo[b] = 0, k.first_fv1_peak_hi[b] = e.first_hi1;
        k.first_fv2_peak_lo[b] = 0, k.first_fv2_peak_hi[b] = e.first_hi2;
        k.fit_valid[b] = 0;
        t.fv1_sweep_max[b] = 2000, c.fv1[b] = e.at_max ? 2000 : 1500;
        k.fv2_sweep_max[b] = 2000, fv2[b] = 1500;
        EXPECT_EQ(ka_ulo_af_prefer_fv2_peak(&c, s->active, k, t), e.want) << e.p2 << " " << e.f1 << " " << e.first_hi1;
    }
}

// The abort test's cell rules: pruned and falling cells, too few active cells (counted as failed), the
// probing and climbing rules of the run mode 3 search, which may also end it as found.
TEST(AfContrast, AbortTestOnUnusableCells)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    const ka_ulo_af_roi &r = s->roi;
    const uint32_t cells = r.cells;
    const ka_ulo_af_lens_calibration &cal = s->active;
    ASSERT_GE(cells, 12u);
    enum Want
    {
        On,
        Fail,
        Found
    };
    struct Case
    {
        const char *what;
        uint32_t status, run_mode, active, pruned, falling, climb0, class4, class5, candidates;
        int32_t exposure_change, direction, stop_balance;
        uint8_t phase, reversed, failed_before;
        bool low; // below reference 3 (else above reference 5)
        Want want;
        uint8_t failed_after;
    } cases[] = {
        {"pruned while the exposure moves", 2, 0, cells, r.frac_quarter + 1u, 0, 0, 0, 0, 0, 1, -1, 2, 0, 0, 0, false,
         Fail, 0},
        {"pruned, exposure still", 2, 0, cells, r.frac_quarter + 1u, 0, 0, 0, 0, 0, 0, -1, 2, 0, 0, 0, false, On, 0},
        {"a third falling", 2, 0, cells, 0, r.frac_third + 1u, 5, 0, 0, 0, 0, -1, 2, 0, 0, 0, false, Fail, 0},
        {"a third falling, one-shot counts", 2, 1, cells, 0, r.frac_third + 1u, 5, 0, 0, 0, 0, -1, 2, 0, 0, 0, false,
         Fail, 1},
        {"a quarter falling towards infinity low", 2, 0, cells, 0, r.frac_quarter + 1u, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0,
         true, Fail, 0},
        {"few active", 2, 0, r.frac_sixth - 1u, 0, 0, 0, 0, 0, 0, 0, -1, 2, 0, 0, 0, false, Fail, 1},
        {"probing on a quarter", 1, 0, r.frac_quarter, 0, 0, 0, 0, 0, 0, 0, -1, 1, 1, 0, 0, false, Fail, 0},
        {"probing, run mode 0", 1, 0, cells, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, false, On, 0},
        {"run mode 3 probing, sharp", 1, 3, cells, 0, 0, 0, r.frac_half + 1u, 0, 0, 0, 1, 1, 1, 0, 0, false, Found, 0},
        {"run mode 3 probing low with candidates", 1, 3, cells, 0, 0, 0, 0, 0, 2, 0, 1, 1, 2, 0, 0, true, Found, 0},
        {"run mode 3 probing high", 1, 3, cells, 0, 0, 0, 0, 0, 2, 0, 1, 1, 2, 0, 0, false, On, 0},
        {"climbing on a quarter", 2, 0, r.frac_quarter, 0, 0, 0, 0, 0, 0, 0, -1, 2, 0, 0, 0, false, Fail, 1},
        {"climbing below half without the cross", 2, 0, r.frac_half - 1u, 0, 0, 0, 0, 0, 0, 0, -1, 2, 0, 0, 0, false,
         Fail, 1},
        {"run mode 3 return sweep low", 2, 3, cells, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 1, 0, true, Found, 0},
        {"run mode 3 return sweep high", 2, 3, cells, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 1, 0, false, On, 0},
    };
    for (const Case &k : cases)
    {
        s->frame_counter = 10, s->change_scale = 1.0f, s->assist_used = 0, s->scene_change_seen = 0;
        s->motion_history[0] = 0, s->exposure_history[0] = 1000, s->exposure_change = k.exposure_change;
        s->output.status = k.status, s->run_mode = k.run_mode, s->af_mode = 0;
        s->active_cells = s->active_plain_cells = k.active, s->search_cells = cells, s->bright_cells = 0;
        std::memset(s->active_mask, 0, 4 * s->mask_words);
        // The active cells, the centre cross last.
        for (uint32_t i = 0, n = 0; i < cells && n < k.active; ++i)
        {
            const bool cross =
                i == r.centre_cell || i == r.cell_above || i == r.cell_below || i == r.cell_left || i == r.cell_right;
            if (!cross || k.active == cells)
                SetBitForTest(s->active_mask, i), ++n;
        }
        s->peaks.pruned_cells = k.pruned, s->peaks.falling_cells = k.falling, s->peaks.candidate_count = k.candidates;
        s->peaks.best_cell = -1;
        std::memset(s->deltas.climb_counts, 0, sizeof(s->deltas.climb_counts));
        std::memset(s->analysis.class_counts, 0, sizeof(s->analysis.class_counts));
        s->deltas.climb_counts[0] = k.climb0, s->analysis.class_counts[4] = k.class4,
        s->analysis.class_counts[5] = k.class5;
        s->analysis.sharp_passed_cells = 0;
        s->direction = k.direction, s->stop_balance = k.stop_balance, s->probe_phase = k.phase,
        s->reversed = k.reversed;
        s->failed_searches = k.failed_before, s->end_zone = 0, s->peak_found = 0;
        s->current_position = k.low ? cal.cal_ref[2] - 1 : cal.cal_ref[4] + 1;
        const bool ends = ka_ulo_af_abort_test(nullptr, &s->stats, s);
        EXPECT_EQ(ends, k.want != On) << k.what;
        if (ends)
        {
            EXPECT_EQ(s->peak_found, k.want == Found ? 1u : 0u) << k.what;
        }
        EXPECT_EQ(s->failed_searches, k.failed_after) << k.what;
    }
}

// The reverse test at a near-direction stop: the first sweep turns back when it saw too few peaks or little
// sharp texture, a bright best cell, or cells still climbing at the near end; it ends on many active cells,
// and the return sweep ends on its best cell, or as found when most cells confirmed their peaks.
TEST(AfContrast, ReverseTestAtANearStop)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    const ka_ulo_af_roi &r = s->roi;
    const uint32_t cells = r.cells;
    ASSERT_GE(cells, 12u);
    struct Case
    {
        const char *what;
        uint32_t sweep, run_mode, active, peaks, class4, sharp, candidates, climb3, rise1, rise4, confirmed;
        int32_t end_zone;
        bool best, bright_best, first_listed;
        bool reverse, aborts;
    } cases[] = {
        {"bright best cell", 1, 0, cells, cells, cells, cells, cells, 0, 0, 0, 0, 0, true, true, true, true, false},
        {"few peaks, little sharp texture", 1, 0, cells, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false, true, true, false},
        {"few peaks, nothing listed in the first sweep", 1, 0, cells, 0, 0, cells, cells, 0, 0, 0, 0, 0, false, false,
         false, true, false},
        {"peaks on many active cells", 1, 0, cells, cells, cells, cells, cells, 0, 0, 0, 0, 0, false, false, true,
         false, false},
        {"climbing at the near end", 1, 0, cells, cells, cells, cells, cells, 1, 0, 0, 0, 1, false, false, true, true,
         false},
        {"return sweep climbing at the near end", 2, 0, cells, cells, cells, cells, cells, 1, 0, 0, 0, 1, false, false,
         true, false, true},
        {"return sweep with a best cell", 2, 0, r.frac_half, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, false, true, false,
         false},
        {"return sweep on few cells", 2, 0, r.frac_half, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false, true, true, false},
        {"... still rising strongly", 2, 0, r.frac_half, 0, 0, 0, 0, 0, 0, 1, 0, 0, false, false, true, false, false},
        {"... in run mode 3", 2, 3, r.frac_half, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false, true, false, false},
        {"run mode 3, peaks confirmed", 2, 3, cells, 0, 0, 0, 0, 0, 0, 0, r.frac_quarter + 1u, 0, false, false, true,
         false, true},
    };
    for (const Case &k : cases)
    {
        s->sweep = k.sweep, s->run_mode = k.run_mode, s->af_mode = 0, s->end_zone = k.end_zone;
        s->active_cells = s->active_plain_cells = k.active, s->abort = 0, s->peak_found = 0;
        s->current_position = s->active.cal_ref[4], s->sweep_start_position = s->active.cal_infinity;
        ka_ulo_af_cell_peaks &p = s->peaks;
        p.peak_cells = k.peaks, p.candidate_count = k.candidates, p.confirmed_peak_cells = k.confirmed;
        p.near_peak_cells = 0, p.falling_cells = 0;
        p.best_cell = k.best ? 0 : -1;
        std::memset(s->bright_cells_mask, 0, 4 * s->mask_words);
        if (k.bright_best)
            SetBitForTest(s->bright_cells_mask, 0);
        std::memset(p.first_candidate_mask, 0, 4 * s->mask_words);
        if (k.first_listed)
            SetBitForTest(p.first_candidate_mask, 1);
        std::memset(s->analysis.class_counts, 0, sizeof(s->analysis.class_counts));
        s->analysis.class_counts[4] = k.class4;
        s->analysis.sharp_passed_cells = k.sharp, s->analysis.sharp_rising_cells = 0;
        std::memset(s->deltas.climb_counts, 0, sizeof(s->deltas.climb_counts));
        s->deltas.climb_counts[3] = k.climb3;
        std::memset(s->trackers.rise_counts, 0, sizeof(s->trackers.rise_counts));
        s->trackers.rise_counts[1] = k.rise1, s->trackers.rise_counts[4] = k.rise4;
        EXPECT_EQ(ka_ulo_af_reverse_test(s, s->current_position), k.reverse) << k.what;
        EXPECT_EQ(s->abort != 0, k.aborts) << k.what;
        if (k.aborts)
        {
            EXPECT_EQ(s->peak_found, 1u) << k.what;
        }
    }
}

// The stop tests read the frame's cell counters: the broad fall of many cells (with a lower bar for sharp
// scenes, and only a strong fall under a changing exposure), the far-direction flags, the near-direction
// rules and the end test that reverses a first sweep.
TEST(AfContrast, StopAndEndTestsOnCellCounters)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    const ka_ulo_af_roi &r = s->roi;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const uint32_t cells = r.cells;
    ASSERT_GE(cells, 12u);
    ka_ulo_af_cell_analysis &an = s->analysis;
    ka_ulo_af_cell_deltas &d = s->deltas;
    ka_ulo_af_cell_peaks &k = s->peaks;
    auto clear = [&] {
        s->frame_counter = 10, s->exposure_history[0] = 1000, s->exposure_change = 0, s->change_scale = 1.0f;
        s->exposure_change_kind = 0, s->run_mode = 0, s->af_mode = 0, s->sweep = 1, s->past_ref5 = 1, s->reversed = 0;
        s->active_cells = s->active_plain_cells = cells, s->end_zone = 0, s->abort = 0, s->peak_found = 0;
        s->prev_position = s->current_position = cal.cal_ref[4] + 1, s->sweep_start_position = cal.cal_ref[4] + 1;
        std::memset(d.fall_counts, 0, sizeof(d.fall_counts)), std::memset(d.climb_counts, 0, sizeof(d.climb_counts));
        std::memset(an.class_counts, 0, sizeof(an.class_counts));
        std::memset(s->trackers.range_counts, 0, sizeof(s->trackers.range_counts));
        std::memset(s->trackers.drop_counts, 0, sizeof(s->trackers.drop_counts));
        an.sharp_passed_cells = an.sharp_passed_subset = an.sharp_rising_cells = 0;
        an.sharpness_scale = 1.0f, an.score_trend = 0.0f, d.mean_change_rel = 100;
        k.peak_cells = k.peak_cells_upper = k.flat_low_cells = k.candidate_count = k.near_peak_cells = 0;
        k.confirmed_peak_cells = 0, k.best_cell = -1;
        for (uint32_t *m :
             {s->active_mask, k.first_candidate_mask, k.edge_peak_mask, k.peak_confirmed_mask, s->bright_cells_mask})
            std::memset(m, 0, 4 * s->mask_words);
    };
    const int32_t pos = cal.cal_ref[4] + 1;

    // Broad fall.
    clear();
    EXPECT_FALSE(ka_ulo_af_broad_fall_test(s, pos, true));
    d.fall_counts[1] = r.frac_third + 1u;
    EXPECT_TRUE(ka_ulo_af_broad_fall_test(s, pos, true)) << "a third falling clearly";
    clear();
    d.fall_counts[2] = r.frac_quarter + 1u;
    EXPECT_FALSE(ka_ulo_af_broad_fall_test(s, pos, true)) << "a quarter is not enough";
    an.sharp_passed_cells = r.frac_quarter + 1u;
    EXPECT_TRUE(ka_ulo_af_broad_fall_test(s, pos, true)) << "... unless the scene is sharp";
    clear();
    d.fall_counts[0] = r.frac_two_thirds + 1u;
    EXPECT_TRUE(ka_ulo_af_broad_fall_test(s, cal.cal_ref[5] - 1, false));
    an.sharpness_scale = 0.3f;
    EXPECT_FALSE(ka_ulo_af_broad_fall_test(s, cal.cal_ref[5] - 1, false)) << "exposure moving, little sharpness";

    // Far-direction flags.
    clear();
    EXPECT_EQ(ka_ulo_af_stop_test_far(s, pos, 0), 0u);
    d.fall_counts[1] = r.frac_third + 1u, s->sweep = 2;
    EXPECT_EQ(ka_ulo_af_stop_test_far(s, pos, 0), 1u) << "broad fall in the return sweep";
    s->sweep = 1;
    EXPECT_EQ(ka_ulo_af_stop_test_far(s, pos, 0), 0u) << "first sweep started beyond reference 5";
    clear();
    s->end_zone = -1;
    EXPECT_EQ(ka_ulo_af_stop_test_far(s, cal.cal_infinity - 1, 0), 2u) << "lower end";
    clear();
    an.sharp_passed_cells = r.frac_quarter + 1u, an.sharp_passed_subset = 1;
    EXPECT_EQ(ka_ulo_af_stop_test_far(s, pos, 0), 4u) << "sharp cells passed";
    an.class_counts[4] = r.frac_half + 1u;
    EXPECT_EQ(ka_ulo_af_stop_test_far(s, pos, 1), 4u) << "phase detection says on";
    EXPECT_EQ(ka_ulo_af_stop_test_far(s, pos, 0), 4u | 8u) << "many sharp cells";
    clear();
    k.peak_cells_upper = 1, k.peak_cells = r.frac_quarter + 1u;
    EXPECT_EQ(ka_ulo_af_stop_test_far(s, pos, 0), 16u) << "peaks passed";
    k.peak_cells_upper = 0, k.candidate_count = r.frac_quarter + 1u;
    EXPECT_EQ(ka_ulo_af_stop_test_far(s, pos, 0), 0u);
    EXPECT_EQ(ka_ulo_af_stop_test_far(s, pos, -1), 16u) << "phase detection says back";

    // Near-direction rules.
    clear();
    EXPECT_FALSE(ka_ulo_af_stop_test_near(s, pos, 0));
    d.fall_counts[1] = 1;
    EXPECT_TRUE(ka_ulo_af_stop_test_near(s, pos, 0)) << "falling with no cell climbing";
    d.climb_counts[3] = d.climb_counts[0] = cells;
    EXPECT_FALSE(ka_ulo_af_stop_test_near(s, pos, 0)) << "most cells still climb";
    s->end_zone = 1;
    EXPECT_TRUE(ka_ulo_af_stop_test_near(s, pos, 0)) << "near end";
    clear();
    an.class_counts[5] = r.frac_third + 1u;
    EXPECT_TRUE(ka_ulo_af_stop_test_near(s, pos, 0)) << "very sharp beyond reference 5, nothing listed";
    SetBitForTest(k.first_candidate_mask, 0);
    EXPECT_FALSE(ka_ulo_af_stop_test_near(s, pos, 0));
    clear();
    an.class_counts[0] = r.frac_two_thirds + 1u, an.sharpness_scale = 0.3f, an.score_trend = -0.01f,
    d.mean_change_rel = 0;
    EXPECT_TRUE(ka_ulo_af_stop_test_near(s, pos, 0)) << "a flat curve";
    EXPECT_FALSE(ka_ulo_af_stop_test_near(s, cal.cal_ref[4], 0)) << "... not below reference 5 with little sharpness";

    // The end test.
    clear();
    d.fall_counts[1] = r.frac_third + 1u;
    EXPECT_TRUE(ka_ulo_af_far_end_test(s, pos, 0)) << "broad fall in the first sweep";
    clear();
    EXPECT_TRUE(ka_ulo_af_far_end_test(s, pos, 2)) << "the lower end without candidates";
    EXPECT_FALSE(ka_ulo_af_far_end_test(s, pos, 1)) << "a broad fall without candidates";
    k.best_cell = 0, k.candidate_count = 1, k.fv1_peak_pos[0] = s->sweep_start_position + 5;
    EXPECT_TRUE(ka_ulo_af_far_end_test(s, pos, 16)) << "the best peak lies behind the start";
    k.fv1_peak_pos[0] = s->sweep_start_position - 5;
    EXPECT_FALSE(ka_ulo_af_far_end_test(s, pos, 16));
    SetBitForTest(k.edge_peak_mask, 0);
    EXPECT_TRUE(ka_ulo_af_far_end_test(s, pos, 16)) << "the best peak at the start of the search";
    SetBitForTest(k.first_candidate_mask, 1);
    EXPECT_FALSE(ka_ulo_af_far_end_test(s, pos, 16));
    clear();
    s->run_mode = 3, s->sweep = 2, k.confirmed_peak_cells = r.frac_quarter + 1u;
    EXPECT_FALSE(ka_ulo_af_far_end_test(s, pos, 0));
    EXPECT_EQ(s->abort, 1u);
    EXPECT_EQ(s->peak_found, 1u) << "the return sweep confirmed the peaks";
}

// The bracket of a cell's peak: a new maximum reaches ahead by the share of the move that the rise suggests,
// the first fall behind it puts the other side behind the peak by the depth of the fall.
TEST(AfPeaks, BracketFromTheRiseAndTheFall)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_stats c = s->stats;
    c.fv2 = nullptr;
    ka_ulo_af_cell_peaks &k = s->peaks;
    ka_ulo_af_cell_deltas &d = s->deltas;
    struct Case
    {
        const char *what;
        int32_t direction, prev, position;
        uint32_t f, max;
        int32_t rise, fall;
        bool first_fall;
        int32_t lo, hi;
    } cases[] = {
        // q = ((20 x 6800) / 68) / 200 = 10 ahead of the lens.
        {"rising towards infinity", 1, 300, 280, 6800, 6800, 200, -200, false, 280, 290},
        {"rising towards the near end", -1, 280, 300, 6800, 6800, 200, -200, false, 290, 300},
        {"below the maximum: unchanged", 1, 300, 280, 6000, 6800, 200, -200, false, 100, 400},
        // q = (20 x 97) / 200 = 9 behind the peak at 280.
        {"a deep first fall", 1, 280, 260, 6600, 6800, -200, 200, true, 271, 400},
        {"a shallow first fall", 1, 280, 260, 6600, 6800, -50, 50, true, 260, 400},
        {"a later fall: unchanged", 1, 280, 260, 6600, 6800, -200, 200, false, 100, 400},
    };
    for (const Case &e : cases)
    {
        s->direction = e.direction, s->prev_position = e.prev, s->frame_counter = 5, s->reversed = 0;
        c.fv1[0] = e.f, s->trackers.fv1_sweep_max[0] = e.max;
        d.fv1_rise[0] = e.rise, d.fv1_fall[0] = e.fall, d.prev_fv1_rise[0] = 0;
        k.fv1_peak_lo[0] = 100, k.fv1_peak_hi[0] = 400, k.fv1_peak_pos[0] = 280, k.fit_valid[0] = 0;
        ka_ulo_af_track_bracket(&c, s, 0, e.position, 1, e.first_fall);
        EXPECT_EQ(k.fv1_peak_lo[0], e.lo) << e.what;
        EXPECT_EQ(k.fv1_peak_hi[0], e.hi) << e.what;
    }
}

// At a new best sample a cell's peak is its own estimate, at most one and a half steps ahead of the lens;
// once both sides of the best sample are known the parabola's vertex takes over.
TEST(AfPeaks, PeakEstimateAtANewMaximum)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_stats c = s->stats;
    c.fv2 = nullptr;
    ka_ulo_af_cell_peaks &k = s->peaks;
    for (uint32_t i = 0; i < s->roi.cells; ++i)
        c.fv1[i] = 1000;
    ka_ulo_af_init_search(&c, s, 300);
    std::memset(s->active_mask, 0, 4 * s->mask_words);
    s->step = 20, s->direction = 1, s->stats_changed = 1;
    auto frame = [&](int32_t position, uint32_t f, int32_t estimate) {
        s->prev_position = s->current_position, s->current_position = position;
        s->deltas.prev_fv1[0] = c.fv1[0];
        s->deltas.fv1_rise[0] = static_cast<int32_t>(f) - static_cast<int32_t>(c.fv1[0]);
        s->deltas.fv1_fall[0] = -s->deltas.fv1_rise[0];
        c.fv1[0] = f, s->trackers.fv1_sweep_max[0] = std::max(s->trackers.fv1_sweep_max[0], f);
        s->analysis.cell_position[0] = estimate;
        s->frame_counter += 1;
        const uint32_t slot = static_cast<uint32_t>(s->frame_counter % 15) * s->roi.cells;
        c.fv1_history[slot] = f, c.position_history[slot] = static_cast<uint32_t>(position);
        ka_ulo_af_update_cell_peak(&c, s, 0, position);
    };
    s->frame_counter = 3, s->probe_phase = 0;
    s->current_position = 300;
    frame(280, 1500, 200);
    EXPECT_EQ(k.fv1_peak_pos[0], 250) << "limited to 1.5 steps ahead";
    frame(260, 2000, 255);
    EXPECT_EQ(k.fv1_peak_pos[0], 255) << "the cell's estimate";
    frame(240, 1500, 200);
    ASSERT_NE(k.fit_valid[0] & 1, 0);
    EXPECT_NEAR(k.fv1_peak_pos[0], 260, 5) << "the vertex of the last three frames";
}

// The peak at the first fall: the parabola through the ring's last three frames, only when they lie strictly
// in the order of travel with the middle one the highest; an edge peak at the first move of a probing search.
TEST(AfPeaks, FitThroughTheLastThreeFrames)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_peaks &k = s->peaks;
    struct Case
    {
        const char *what;
        int32_t direction;
        uint8_t reversed, probe_phase;
        uint32_t x2, x1, x0, y2, y1, y0; // two frames back, the last frame, this frame
        int32_t peak;
        uint8_t valid;
        bool edge;
    } cases[] = {
        {"towards infinity", 1, 0, 0, 300, 280, 260, 1000, 2000, 1500, 277, 1, false},
        {"towards the near end", -1, 0, 0, 260, 280, 300, 1000, 2000, 1500, 283, 1, false},
        {"out of order", 1, 0, 0, 300, 280, 290, 1000, 2000, 1500, 270, 0, false},
        {"ordered against the travel", -1, 0, 0, 300, 280, 260, 1000, 2000, 1500, 270, 0, false},
        {"a zero position", 1, 0, 0, 300, 280, 0, 1000, 2000, 1500, 270, 0, false},
        {"the middle frame not the highest", 1, 0, 0, 300, 280, 260, 2500, 2000, 1500, 270, 0, false},
        {"right after a reversal", 1, 1, 0, 300, 280, 260, 1000, 2000, 1500, 270, 0, false},
        {"first move: an edge peak here", 1, 0, 1, 300, 280, 260, 1000, 2000, 1500, 270, 0, true},
        {"first move towards the near end: the last position", -1, 0, 1, 260, 280, 300, 1000, 2000, 1500, 280, 0, true},
    };
    uint32_t values[15] = {}, positions[15] = {};
    for (const Case &e : cases)
    {
        s->direction = e.direction, s->reversed = e.reversed, s->probe_phase = e.probe_phase, s->prev_direction = 0;
        k.edge_peak_mask[0] = 0, k.edge_peak_count = 0;
        positions[3] = e.x2, positions[4] = e.x1, positions[5] = e.x0;
        values[3] = e.y2, values[4] = e.y1, values[5] = e.y0;
        double a = 0, b = 0, c = 0;
        uint8_t valid = 0;
        EXPECT_EQ(ka_ulo_af_fit_peak(s, 5, &k, values, positions, 270, 1, 0, 0, 1u, &a, &b, &c, &valid), e.peak)
            << e.what;
        EXPECT_EQ(valid, e.valid) << e.what;
        EXPECT_EQ(k.edge_peak_mask[0] & 1u, e.edge ? 1u : 0u) << e.what;
        EXPECT_EQ(k.edge_peak_count, e.edge ? 1u : 0u) << e.what;
        if (e.valid != 0)
        {
            EXPECT_NEAR(a * e.x1 * e.x1 + b * e.x1 + c, e.y1, 1e-6) << e.what;
        }
    }
    // Without outputs the peak alone.
    s->direction = 1, s->reversed = 0, s->probe_phase = 0;
    positions[3] = 300, positions[4] = 280, positions[5] = 260, values[3] = 1000, values[4] = 2000, values[5] = 1500;
    EXPECT_EQ(ka_ulo_af_fit_peak(s, 5, &k, values, positions, 270, 1, 0, 0, 1u, nullptr, nullptr, nullptr, nullptr),
              277);
}

// A cell's first fall through the peak update: filter 1's fitted peak stays within a step behind the sweep's
// start, filter 2's is not limited; filter 2's passed mask takes the cell only where it fits, and keeps it while
// a new rise stays small against the drop.
TEST(AfPeaks, FirstFallLimitsFilterOneAndFillsBothPassedMasks)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_stats c = s->stats;
    ASSERT_NE(c.fv2, nullptr);
    ka_ulo_af_cell_peaks &k = s->peaks;
    ka_ulo_af_cell_deltas &d = s->deltas;
    const uint32_t cells = s->roi.cells;
    // Both filters present this frame.
    d.fv2_rise = d.fv2_rise_home, d.fv2_fall = d.fv2_fall_home, d.prev_fv2_rise = d.prev_fv2_rise_home;
    d.prev_fv2 = d.prev_fv2_home, c.fv2_history = c.fv2_history_home;
    ASSERT_NE(d.fv2_fall, nullptr);
    for (uint32_t i = 0; i < cells; ++i)
        c.fv1[i] = c.fv2[i] = 1000;
    ka_ulo_af_init_search(&c, s, 300);
    std::memset(s->active_mask, 0, 4 * s->mask_words);
    s->probe_phase = 0, s->prev_direction = 1, s->run_mode = 0, s->frame_counter = 5;
    // The last three frames of cell 0 on both filters: 1000, 2000 (the maximum), 1500.
    auto ring = [&](uint32_t x2, uint32_t x1, uint32_t x0) {
        const uint32_t x[3] = {x2, x1, x0}, y[3] = {1000, 2000, 1500};
        for (uint32_t g = 0; g < 3; ++g)
            c.position_history[(3 + g) * cells] = x[g], c.fv1_history[(3 + g) * cells] = y[g],
                                         c.fv2_history[(3 + g) * cells] = y[g];
    };
    auto filters = [&](uint32_t max, uint32_t prev, uint32_t f, int32_t rise, int32_t prev_rise) {
        c.fv1[0] = f;
        if (c.fv2 != nullptr)
            c.fv2[0] = f;
        s->trackers.fv1_sweep_max[0] = k.fv2_sweep_max[0] = max;
        d.prev_fv1[0] = d.prev_fv2[0] = prev;
        d.fv1_rise[0] = d.fv2_rise[0] = rise, d.fv1_fall[0] = d.fv2_fall[0] = -rise;
        d.prev_fv1_rise[0] = d.prev_fv2_rise[0] = prev_rise;
    };
    struct Fall
    {
        const char *what;
        int32_t direction, sweep_start, step;
        uint32_t x2, x1, x0;
        int32_t fv1_peak, fv2_peak;
    } falls[] = {
        {"within the limit", 1, 300, 20, 300, 280, 260, 277, 277},
        {"filter 1 lowered to a step behind the start", 1, 250, 5, 300, 280, 260, 255, 277},
        {"towards the near end: raised to a step behind the start", -1, 300, 5, 260, 280, 300, 295, 283},
    };
    for (const Fall &e : falls)
    {
        s->direction = e.direction, s->sweep_start_position = e.sweep_start, s->step = e.step, s->reversed = 0;
        k.fv1_passed_mask[0] = k.fv2_passed_mask[0] = 0, k.fit_valid[0] = 0;
        ring(e.x2, e.x1, e.x0);
        filters(2000, 2000, 1500, -500, 0);
        ka_ulo_af_update_cell_peak(&c, s, 0, static_cast<int32_t>(e.x0));
        EXPECT_EQ(k.fv1_peak_pos[0], e.fv1_peak) << e.what;
        EXPECT_EQ(k.fv2_peak_pos[0], e.fv2_peak) << e.what;
        EXPECT_EQ(k.fit_valid[0] & 1, 1) << e.what;
        EXPECT_EQ(k.fv1_passed_mask[0] & 1u, 1u) << e.what;
        EXPECT_EQ(k.fv2_passed_mask[0] & 1u, 1u) << e.what;
    }

    const ka_ulo_af_lens_calibration &cal = s->active;
    const int32_t far_enough = (cal.cal_ref[6] - cal.cal_infinity) / 16 + 1;
    struct Mask
    {
        const char *what;
        bool in_mask;
        uint32_t max, prev, f;
        int32_t rise, prev_rise, from_peak;
        bool stays;
    } masks[] = {
        {"a later fall does not join", false, 2000, 1800, 1500, -300, 0, far_enough, false},
        {"falling on stays", true, 2000, 1800, 1500, -300, 0, far_enough, true},
        {"a small rise far from the peak stays", true, 2000, 1500, 1505, 5, 0, far_enough, true},
        {"a small rise near the peak leaves", true, 2000, 1500, 1505, 5, 0, 0, false},
        {"a large rise leaves", true, 2000, 1600, 1900, 300, 0, far_enough, false},
        {"two rises together leave", true, 1700, 1470, 1500, 30, 40, far_enough, false},
        {"a rise beside a shallow drop leaves", true, 1510, 1500, 1505, 5, 0, far_enough, false},
    };
    s->direction = 1, s->sweep_start_position = 300, s->step = 20;
    for (const Mask &e : masks)
    {
        k.fv2_passed_mask[0] = e.in_mask ? 1u : 0u;
        k.fv2_peak_pos[0] = 250;
        filters(e.max, e.prev, e.f, e.rise, e.prev_rise);
        ka_ulo_af_update_cell_peak(&c, s, 0, 250 - e.from_peak);
        EXPECT_EQ((k.fv2_passed_mask[0] & 1u) != 0, e.stays) << e.what;
    }

    // One filter: the filter-2 fields stay as they were.
    c.fv2 = nullptr;
    k.fv2_passed_mask[0] = 0, k.fv2_peak_pos[0] = 123;
    ring(300, 280, 260);
    filters(2000, 2000, 1500, -500, 0);
    ka_ulo_af_update_cell_peak(&c, s, 0, 260);
    EXPECT_EQ(k.fv2_passed_mask[0], 0u);
    EXPECT_EQ(k.fv2_peak_pos[0], 123);
}

// At the first move of a probing search every fit that finds an edge peak counts it, for either filter; filter 1
// settles its edge peaks (a cell of filter 1 that climbs again is none) before filter 2 is tracked.
TEST(AfPeaks, EdgePeaksCountEveryFitAndFilterOneSettlesFirst)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_stats c = s->stats;
    ASSERT_NE(c.fv2, nullptr);
    ka_ulo_af_cell_peaks &k = s->peaks;
    ka_ulo_af_cell_deltas &d = s->deltas;
    const uint32_t cells = s->roi.cells;
    d.fv2_rise = d.fv2_rise_home, d.fv2_fall = d.fv2_fall_home, d.prev_fv2_rise = d.prev_fv2_rise_home;
    d.prev_fv2 = d.prev_fv2_home, c.fv2_history = c.fv2_history_home;
    for (uint32_t i = 0; i < cells; ++i)
        c.fv1[i] = c.fv2[i] = 1000;
    ka_ulo_af_init_search(&c, s, 300);
    std::memset(s->active_mask, 0, 4 * s->mask_words);
    s->run_mode = 0, s->frame_counter = 5, s->direction = 1, s->step = 20, s->sweep_start_position = 300;
    struct Case
    {
        const char *what;
        bool fv1_falls, fv2_falls;
        bool edge;
        uint32_t count;
    } cases[] = {
        {"both filters fall", true, true, true, 2},
        {"filter 1 falls", true, false, true, 1},
        {"filter 2 falls while filter 1 climbs", false, true, true, 1},
        {"both climb", false, false, false, 0},
    };
    for (const Case &e : cases)
    {
        s->probe_phase = 1, s->prev_direction = 0, s->reversed = 0;
        k.edge_peak_mask[0] = 0, k.edge_peak_count = 0;
        k.fv1_passed_mask[0] = k.fv2_passed_mask[0] = 0;
        // The start value is each filter's maximum; a falling filter drops from it, a climbing one rises above it.
        const auto filter = [&](bool falls, uint32_t *f, uint32_t *max, uint32_t *prev, int32_t *rise, int32_t *fall,
                                int32_t *prev_rise) {
            *prev = 1000;
            *f = falls ? 800 : 1200;
            *max = falls ? 1000 : 1200;
            *rise = falls ? -200 : 200, *fall = -*rise, *prev_rise = 0;
        };
        filter(e.fv1_falls, &c.fv1[0], &s->trackers.fv1_sweep_max[0], &d.prev_fv1[0], &d.fv1_rise[0], &d.fv1_fall[0],
               &d.prev_fv1_rise[0]);
        filter(e.fv2_falls, &c.fv2[0], &k.fv2_sweep_max[0], &d.prev_fv2[0], &d.fv2_rise[0], &d.fv2_fall[0],
               &d.prev_fv2_rise[0]);
        ka_ulo_af_update_cell_peak(&c, s, 0, 280);
        EXPECT_EQ((k.edge_peak_mask[0] & 1u) != 0, e.edge) << e.what;
        EXPECT_EQ(k.edge_peak_count, e.count) << e.what;
    }
}

// The end of a search without a peak: the return sweep ends facing infinity in every run mode; with a peak and a
// best cell, run mode 3 approaches the peak in steps whatever the direction, other run modes go to the peak.
TEST(AfContrast, SearchFinishBranches)
{
    struct Case
    {
        uint8_t peak_found;
        uint32_t run_mode;
        int32_t direction, best_cell;
        uint32_t status;
        int32_t next_vcm, direction_after;
    } cases[] = {
        {0, 2, -1, -1, 0, 240, 1},  // sweep 2, no peak: back to the previous position, now facing infinity
        {1, 2, -1, 0, 3, 300, -1},  // the best cell's peak
        {1, 3, -1, 0, 3, 258, -1},  // 50 to the peak in steps of 5: six steps of 8
        {1, 3, -1, -1, 3, 250, -1}, // no best cell: the lens stays
    };
    for (const Case &c : cases)
    {
        StatePtr s = DefaultState();
        s->peak_found = c.peak_found;
        s->run_mode = c.run_mode;
        s->last_run_mode = c.run_mode;
        s->direction = c.direction;
        s->sweep = 2;
        s->step = 20;
        s->prev_position = 240;
        s->peaks.best_cell = c.best_cell;
        s->peaks.fv1_peak_pos[0] = 300;
        ka_ulo_af_search_finish(s.get(), 250);
        EXPECT_EQ(s->output.status, c.status) << int(c.peak_found) << " " << c.run_mode << " " << c.best_cell;
        EXPECT_EQ(s->output.next_vcm, c.next_vcm) << int(c.peak_found) << " " << c.run_mode << " " << c.best_cell;
        EXPECT_EQ(s->direction, c.direction_after) << int(c.peak_found) << " " << c.run_mode << " " << c.best_cell;
        EXPECT_EQ(s->output.action, 1u);
    }
}

// The driver reads the spread of the window slot's filter-ratio histogram between its 10 % and 90 % points,
// divided by 20 and held at 1, before the frame adds to the histogram.
TEST(AfSearch, SpreadFactorFromTheSlotRatioHistogram)
{
    struct Case
    {
        uint32_t bins[3][2]; // {bin, samples}
        float spread;
    } cases[] = {
        // The 10 % point is bin 3, the first empty bin after a bin of five: (20 - 3) / 20.
        {{{2, 5}, {10, 5}, {20, 10}}, 0.85f},
        {{{2, 5}, {10, 5}, {22, 10}}, 0.95f},
        {{{2, 5}, {10, 5}, {23, 10}}, 1.0f},
        {{{2, 5}, {10, 5}, {24, 10}}, 1.0f},
    };
    for (const Case &k : cases)
    {
        HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
        ka_ulo_af_state *s = h->af;
        sim::SimLens lens;
        lens.PlaceScene(400);
        auto frame = [&](uint64_t t) {
            Frame f(t, t / 1000);
            std::vector<int32_t> a, b;
            lens.FillFilterGrid(32, 24, t, &a, &b);
            f.SetFocus(a, b);
            ASSERT_EQ(ka_ulo_statistics_set(h.get(), &f.in), ka_err_none);
            ka_ulo_af_input in{};
            in.run_mode = 2;
            in.lens_position = lens.Position();
            ka_ulo_af_result *r = nullptr;
            ASSERT_EQ(ka_ulo_af_run(h.get(), &in, &r), ka_err_none);
        };
        frame(1000000);
        ASSERT_EQ(s->window_slot, 0);
        const ka_ulo_af_slot_histograms hist = ka_ulo_af_slot_histograms_of(s->learned);
        std::memset(hist.ratio, 0, 4 * ka_ulo_af_slot_bins);
        hist.ratio_counts[0] = 0;
        for (const auto &b : k.bins)
            hist.ratio[b[0]] += b[1], hist.ratio_counts[0] += b[1];
        hist.ratio_min_bins[0] = static_cast<uint16_t>(k.bins[0][0]);
        s->analysis.spread_factor = -1.0f;
        frame(1033333);
        EXPECT_FLOAT_EQ(s->analysis.spread_factor, k.spread) << k.bins[2][0];
    }
}

// The probing decisions at their rules' ends (15 cells, 10 active: the contrast test needs more than 6 cells in
// the middle range and more than 3 rising; the default calibration has its lowest position at 100, infinity at
// 175 and the seventh reference at 400).
TEST(AfContrast, ProbingDecisionsAtTheirEnds)
{
    struct Case
    {
        const char *name;
        int32_t stop_balance, direction, end_zone, position;
        uint8_t probe_phase;
        bool contrast;
        uint32_t status;
        int32_t next_vcm;
        uint8_t peak_found, abort, failed_searches;
        uint32_t action;
    } cases[] = {
        // The lower end reached while climbing: the best cell's first-filter peak, or the fallback.
        {"stop 2 below the end, contrast", 2, 1, 0, 10, 2, true, 3, 123, 1, 0, 0, 1},
        {"stop 2 below the end, flat", 2, 1, 0, 10, 2, false, 0, 175, 0, 1, 0, 1},
        // An end of travel after the first phase ends on the contrast test where the lens is.
        {"near end, contrast", 0, -1, 1, 400, 2, true, 3, 400, 1, 0, 0, 1},
        {"near end, flat", 0, -1, 1, 400, 2, false, 0, 400, 0, 1, 0, 1},
        {"lower end, flat", 0, 1, 0, 105, 2, false, 0, 100, 0, 1, 0, 1},
        // Back over the probed range without a first-sweep peak: idle, one more failed search, the lens stays
        // and the move flag keeps its value.
        {"sweep over, no first peak", 0, 1, 0, 200, 2, true, 0, 200, 0, 1, 1, 0},
        // Falling both ways with the second phase done: the lens stays, focused on the contrast test.
        {"falls both ways, phase 16", -2, 1, 0, 300, 16, true, 3, 300, 1, 0, 0, 1},
        // A fall with no best cell to choose outside run mode 3: back idle where the lens was going.
        {"falls, no best cell", -1, 1, 0, 300, 2, false, 0, 300, 0, 1, 1, 1},
        // One frame without a stop goes on, textured or not.
        {"no stop yet, flat", 1, 1, 0, 300, 1, false, 1, 280, 0, 0, 0, 1},
    };
    for (const Case &k : cases)
    {
        StatePtr s = DefaultState();
        s->output.status = 1;
        s->output.action = 0;
        s->run_mode = 2;
        s->step = 20;
        s->stop_balance = k.stop_balance;
        s->direction = k.direction;
        s->end_zone = k.end_zone;
        s->probe_phase = k.probe_phase;
        s->prev_position = 250;
        s->fallback_position = 175;
        s->active_cells = 10;
        s->trackers.range_counts[2] = k.contrast ? 7 : 6;
        s->trackers.rise_counts[2] = k.contrast ? 4 : 3;
        s->peaks.best_cell = 2;
        s->peaks.fv1_peak_pos[2] = 123;
        s->peaks.fv2_peak_pos[2] = 456;
        s->use_fv2_peak = 1;
        if (k.stop_balance == -1 || std::strncmp(k.name, "sweep", 5) == 0)
            s->peaks.best_cell = -1, s->peaks.prev_best_cell = -1;
        ka_ulo_af_probe_decide(&s->stats, s.get(), k.position);
        EXPECT_EQ(s->output.status, k.status) << k.name;
        EXPECT_EQ(s->output.next_vcm, k.next_vcm) << k.name;
        EXPECT_EQ(s->peak_found, k.peak_found) << k.name;
        EXPECT_EQ(s->abort, k.abort) << k.name;
        EXPECT_EQ(s->failed_searches, k.failed_searches) << k.name;
        EXPECT_EQ(s->output.action, k.action) << k.name;
    }
}

// Outside a search the cell analysis keeps adding the cells the last search kept to the active counts; they stop
// at their top instead of coming round to 0.
TEST(AfSearch, ActiveCountsStopAtTheirTopOutsideASearch)
{
    for (uint32_t status : {3u, 4u})
    {
        StatePtr s = DefaultState();
        ASSERT_GE(s->roi.cells, 2u);
        s->output.status = status;
        std::memset(s->active_mask, 0, 4 * s->mask_words);
        std::memset(s->bright_cells_mask, 0, 4 * s->mask_words);
        SetBitForTest(s->active_mask, 0), SetBitForTest(s->active_mask, 1), SetBitForTest(s->bright_cells_mask, 1);
        s->active_cells = 65533, s->active_plain_cells = 65534;
        ka_ulo_af_analyse_cells(&s->stats, s.get(), status);
        EXPECT_EQ(s->active_cells, 65535u) << status;
        EXPECT_EQ(s->active_plain_cells, 65535u) << status;
        ka_ulo_af_analyse_cells(&s->stats, s.get(), status);
        EXPECT_EQ(s->active_cells, 65535u) << status;
        EXPECT_EQ(s->active_plain_cells, 65535u) << status;
    }
}

// The search step learns the focus-value fluctuation of the move only on still (motion below 14), bright (at least
// 50) frames, and in run mode 3 only over a move longer than the step.
TEST(AfNoiseLearning, SearchStepLearnsOnStillBrightFrames)
{
    struct Case
    {
        uint8_t motion;
        uint32_t brightness, run_mode;
        int32_t moved;
        bool learns;
    } cases[] = {{13, 50, 2, 20, true},
                 {14, 50, 2, 20, false},
                 {13, 49, 2, 20, false},
                 {13, 50, 3, 20, false},
                 {13, 50, 3, 21, true}};
    for (const Case &k : cases)
    {
        StatePtr s = DefaultState();
        s->output.status = 1;
        s->run_mode = k.run_mode;
        s->direction = -1;
        s->step = 20;
        s->frame_counter = 3;
        s->motion_history[3 % 2] = k.motion;
        s->brightness_history[3 % 4] = k.brightness;
        s->prev_position = 300 - k.moved;
        s->current_position = 300;
        s->search_grid_cells = s->roi.cells;
        const ka_ulo_af_noise_view v = ka_ulo_af_noise_view_of(s->learned);
        const uint32_t before = v.histogram[300];
        ka_ulo_af_search_step(&s->stats, s.get(), 300);
        EXPECT_EQ(v.histogram[300] - before, k.learns ? 1u : 0u)
            << int(k.motion) << " " << k.brightness << " " << k.run_mode << " " << k.moved;
    }
}

// The return sweep's test takes the two sweeps' brackets as overlapping when either filter's overlap: a cell whose
// filter-2 brackets meet stays where its filter-1 brackets alone would drop it.
TEST(AfContrast, ReturnSweepTestReadsBothFiltersBrackets)
{
    struct Case
    {
        int32_t first1_lo, first1_hi, first1_pos, first2_lo, first2_hi, first2_pos, fv2_pos;
        bool keep;
    } cases[] = {
        // Filter-1 brackets apart: dropped as a bright cell unless the filter-2 brackets meet.
        {100, 150, 0, 100, 150, 0, 240, false},
        {100, 150, 0, 190, 250, 0, 240, true},
        // Filter-1 brackets meet, the first sweep's lower side above this one's upper: kept only by filter 2.
        {300, 400, 5000, 270, 300, 500, 10, false},
        {300, 400, 5000, 190, 250, 500, 10, true},
    };
    for (const Case &k : cases)
    {
        StatePtr s = DefaultState();
        s->sweep = 2;
        s->active_mask[0] = 1u;
        s->active_cells = 1;
        s->bright_cells_mask[0] = 1u;
        s->peaks.fv1_passed_mask[0] = 1u;
        ka_ulo_af_cell_peaks &p = s->peaks;
        p.fv1_peak_pos[0] = 230, p.fv1_peak_lo[0] = 200, p.fv1_peak_hi[0] = 260;
        p.fv2_peak_pos[0] = k.fv2_pos, p.fv2_peak_lo[0] = 200, p.fv2_peak_hi[0] = 260;
        p.first_fv1_peak_lo[0] = k.first1_lo, p.first_fv1_peak_hi[0] = k.first1_hi,
        p.first_fv1_peak_pos[0] = k.first1_pos;
        p.first_fv2_peak_lo[0] = k.first2_lo, p.first_fv2_peak_hi[0] = k.first2_hi,
        p.first_fv2_peak_pos[0] = k.first2_pos;
        EXPECT_EQ(ka_ulo_af_return_sweep_test(s.get(), 0), k.keep) << k.first1_lo << " " << k.first2_lo;
        EXPECT_EQ(s->active_mask[0] & 1u, k.keep ? 1u : 0u);
    }
}

// A search that ended, focused or failed, clears the failed-search count and is remembered as the last status.
TEST(AfMonitor, SearchEndClearsTheFailedCount)
{
    for (uint32_t status : {3u, 4u})
    {
        StatePtr s = DefaultState();
        s->run_mode = 2;
        s->output.status = status;
        s->peak_found = 1;
        s->failed_searches = 1;
        s->peaks.best_cell = -1;
        ka_ulo_af_monitor_step(nullptr, 0, &s->stats, s.get(), 300);
        EXPECT_EQ(s->failed_searches, 0u) << status;
        EXPECT_EQ(s->last_status, status);
        EXPECT_EQ(s->peak_found, 0u) << "the frame became the reference";
    }
}

// The frame a search ends on takes the scene as its reference and goes on: it sizes the next search step as any
// idle frame does, in every run mode and whether the search found focus or failed.
TEST(AfMonitor, ASearchEndFrameGoesOnToSizeTheStep)
{
    struct Case
    {
        uint32_t run_mode, status;
    } const cases[] = {{0, 3}, {0, 4}, {2, 3}, {3, 3}, {3, 4}};
    for (const Case &k : cases)
    {
        SCOPED_TRACE(testing::Message() << "run mode " << k.run_mode << " status " << k.status);
        StatePtr idle = DefaultState();
        idle->run_mode = k.run_mode;
        for (uint32_t &b : idle->brightness_history)
            b = 200;
        idle->step = 0;
        ka_ulo_af_monitor_step(nullptr, 0, &idle->stats, idle.get(), 300);
        ASSERT_GT(idle->step, 0);

        StatePtr s = DefaultState();
        s->run_mode = k.run_mode;
        for (uint32_t &b : s->brightness_history)
            b = 200;
        s->output.status = k.status;
        s->peak_found = 1;
        s->peaks.best_cell = -1;
        s->step = 0;
        ka_ulo_af_monitor_step(nullptr, 0, &s->stats, s.get(), 300);
        EXPECT_EQ(s->peak_found, 0u);
        EXPECT_EQ(s->step, idle->step);
    }
}

// A still scene the restart analysis votes for starts a search from any resting status, a failed one included
// (nothing parks the lens once the failure was taken), also right after the analysis ended a long one-shot run as
// focused. Without phase detection the monitor's phase step leaves no direction, so the start chooses it by the
// lens position: from infinity the search heads for the near end, whatever the last search's direction was.
TEST(AfMonitor, RestartFromEveryRestingStatusChoosesTheDirectionByPosition)
{
    struct Case
    {
        uint32_t status;
        bool long_one_shot; // more one-shot frames than the limit: the analysis ends the run as focused first
    } const cases[] = {{0, false}, {3, false}, {4, false}, {0, true}};
    for (const Case &k : cases)
    {
        const uint32_t status = k.status;
        SCOPED_TRACE(testing::Message() << "status " << status << (k.long_one_shot ? " after a long one-shot" : ""));
        HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
        ka_ulo_af_state *s = h->af;
        ka_ulo_af_cell_stats &c = s->stats;
        const uint32_t cells = s->roi.cells;
        ASSERT_GE(cells, 9u);
        s->run_mode = 3;
        for (uint32_t &b : s->brightness_history)
            b = 200;
        for (uint32_t i = 0; i < cells; ++i)
        {
            c.fv1[i] = s->monitor.ref_fv1[i] = 1000;
            c.luma[i] = s->monitor.ref_luma[i] = 100;
            s->deltas.prev_fv1[i] = 1000;
            SetBitForTest(s->active_mask, i);
        }
        s->output.status = status;
        s->last_status = status;
        s->change_frames = 6;
        if (k.long_one_shot)
            s->one_shot_frames = s->tuning.one_shot_frame_limit + 1;
        s->direction = 1;
        const int32_t pos = s->active.cal_infinity;
        s->current_position = pos;
        s->output.action = 0;
        ka_ulo_af_monitor_step(nullptr, 0, &c, s, pos);
        EXPECT_EQ(s->output.status, 1u);
        EXPECT_EQ(s->output.action, 1u);
        EXPECT_EQ(s->direction, -1);
        EXPECT_GT(s->output.next_vcm, pos) << "a move towards the near end";
    }
}

// The monitor takes its direction from the phase step on every resting frame, except the first frame of a
// one-shot run lit by the assist light (its statistics kept out of the brightness history): that frame keeps the
// direction it has. One one-shot frame is the limit; the second takes the step's answer (0 without phase cells).
TEST(AfMonitor, AnAssistedOneShotStartKeepsItsDirection)
{
    struct Case
    {
        uint32_t run_mode;
        uint8_t flash_lit, use_assist, one_shot_frames;
        int32_t direction;
    } const cases[] = {
        {1, 1, 1, 1, 1}, {1, 1, 1, 0, 1}, {1, 1, 1, 2, 0}, {1, 0, 1, 1, 0}, {1, 1, 0, 1, 0}, {0, 1, 1, 1, 0},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(testing::Message() << "run mode " << k.run_mode << ", lit " << int(k.flash_lit) << ", assist "
                                        << int(k.use_assist) << ", one-shot frames " << int(k.one_shot_frames));
        HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
        ka_ulo_af_state *s = h->af;
        ASSERT_EQ(s->roi.pdaf_cells, 0u);
        s->run_mode = k.run_mode;
        s->output.if_use_ast = k.use_assist;
        s->one_shot_frames = k.one_shot_frames;
        s->output.status = 0;
        s->direction = 1;
        s->pdaf.hold = 1; // the monitor ends right after the phase step
        ka_ulo_statistics st{};
        st.flash_lit = k.flash_lit;
        const int32_t pos = s->active.cal_infinity + 40;
        s->current_position = pos;
        ka_ulo_af_monitor_step(&st, 0, &s->stats, s, pos);
        EXPECT_EQ(s->direction, k.direction);
        EXPECT_EQ(s->output.status, 0u);
    }
}

// Run mode 3 starts no search on a scene of bright cells: more than two thirds of them, or half of them in a dim
// scene (below 80) with the lens short of the fourth reference; each limit on its edge and one step past.
TEST(AfMonitor, BrightCellsBlockARunModeThreeStart)
{
    struct Case
    {
        int bright; // cells: 0 two thirds, 1 two thirds + 1, 2 half - 1, 3 half
        uint32_t brightness;
        bool below_ref4;
        bool starts;
    } const cases[] = {
        {0, 200, true, true}, {1, 200, false, false}, {3, 79, true, false},
        {3, 80, true, true},  {3, 79, false, true},   {2, 79, true, true},
    };
    for (const Case &k : cases)
    {
        HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
        ka_ulo_af_state *s = h->af;
        ka_ulo_af_cell_stats &c = s->stats;
        const uint32_t cells = s->roi.cells;
        ASSERT_GE(cells, 9u);
        const uint32_t two_thirds = s->roi.frac_two_thirds, half = s->roi.frac_half;
        const uint32_t counts[] = {two_thirds, two_thirds + 1, half - 1, half};
        SCOPED_TRACE(testing::Message() << counts[k.bright] << " bright cells of " << cells << ", brightness "
                                        << k.brightness << (k.below_ref4 ? ", short of" : ", at")
                                        << " the fourth reference");
        s->run_mode = 3;
        for (uint32_t &b : s->brightness_history)
            b = k.brightness;
        for (uint32_t i = 0; i < cells; ++i)
        {
            c.fv1[i] = s->monitor.ref_fv1[i] = 1000;
            c.luma[i] = s->monitor.ref_luma[i] = 100;
            s->deltas.prev_fv1[i] = 1000;
            SetBitForTest(s->active_mask, i);
        }
        s->bright_cells = counts[k.bright];
        s->change_frames = 6;
        const int32_t pos = k.below_ref4 ? s->active.cal_ref[4] - 1 : s->active.cal_ref[4];
        s->current_position = pos;
        ka_ulo_af_monitor_step(nullptr, 0, &c, s, pos);
        EXPECT_EQ(s->output.status, k.starts ? 1u : 0u);
        EXPECT_EQ((s->monitor_flags & 32) != 0, !k.starts);
    }
}

// A search start resets each cell's peak brackets to the whole range at the lens; the second filter's first-sweep
// bracket keeps the last search's peak and upper side (its lower side is cleared), the first filter's starts over.
TEST(AfMonitor, SearchStartKeepsTheLastSecondFilterBracket)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_af_state *s = h->af;
    ka_ulo_af_cell_stats &c = s->stats;
    const int32_t far = static_cast<int32_t>(s->optics.max_lens_position) - s->optics.lens_position_offset;
    ka_ulo_af_cell_peaks &k = s->peaks;
    struct Row
    {
        int32_t pos, lo, hi;
    } const rows[] = {{240, 200, 260}, {far - 1, 0, far}, {1, 1, 2}};
    for (const Row &row : rows)
    {
        k.fv2_peak_pos[0] = row.pos, k.fv2_peak_lo[0] = row.lo, k.fv2_peak_hi[0] = row.hi;
        k.fv1_peak_pos[0] = row.pos, k.fv1_peak_lo[0] = row.lo, k.fv1_peak_hi[0] = row.hi;
        ka_ulo_af_init_search(&c, s, 300);
        EXPECT_EQ(k.first_fv2_peak_pos[0], row.pos);
        EXPECT_EQ(k.first_fv2_peak_lo[0], 0);
        EXPECT_EQ(k.first_fv2_peak_hi[0], row.hi) << row.hi;
        EXPECT_EQ(k.first_fv1_peak_pos[0], 300);
        EXPECT_EQ(k.first_fv1_peak_lo[0], 0);
        EXPECT_EQ(k.first_fv1_peak_hi[0], far);
        EXPECT_EQ(k.fv2_peak_pos[0], 300);
        EXPECT_EQ(k.fv2_peak_lo[0], 0);
        EXPECT_EQ(k.fv2_peak_hi[0], far);
        EXPECT_EQ(k.fv1_peak_hi[0], far);
    }
}

// The result's focus distance is recomputed only when the lens moved from the previous statistics frame's
// position, also on the first frames.
TEST(AfRun, DistanceFollowsOnlyALensMove)
{
    struct Case
    {
        int32_t prev_position, lens_position;
        bool recomputed;
    } cases[] = {{300, 300, false}, {299, 300, true}};
    for (const Case &k : cases)
    {
        StatePtr s = DefaultState();
        s->prev_position = k.prev_position;
        ASSERT_EQ(s->frame_counter, 0);
        ASSERT_EQ(ka_ulo_af_process(nullptr, s.get(), 2, 1, 0, 0, 0, nullptr, k.lens_position, 0, nullptr, 0),
                  ka_err_none);
        const uint16_t moved = static_cast<uint16_t>(ka_ulo_af_position_to_distance(&s->active, &s->optics, 300));
        ASSERT_NE(moved, ka_ulo_af_infinity_mm);
        EXPECT_EQ(s->output.distance, k.recomputed ? moved : ka_ulo_af_infinity_mm) << k.prev_position;
    }
}
