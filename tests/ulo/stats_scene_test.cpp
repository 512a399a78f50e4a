// Scene values and wide-grid conversions of the statistics store against hand results on small grids.
#include "stats_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A frame whose input 0 carries a face over the given face-space rectangle.
struct FaceFrame : Frame
{
    std::vector<ka_ulo_face> faces = std::vector<ka_ulo_face>(1);
    ka_ulo_face_list list{1, nullptr, 0, 0, 0};

    FaceFrame(uint64_t id, uint64_t time, uint8_t level, uint8_t flag_a, uint32_t word5 = 0) : Frame(8, 8, level)
    {
        faces[0].words[2] = 4096;
        faces[0].words[3] = 8192;
        faces[0].words[5] = word5;
        list.faces = faces.data();
        list.face_flag_a = flag_a;
        in.faces = &list;
        in.frame_id = id;
        in.frame_timestamp = time;
    }
};

ka_ulo_statistics *TakeFocus(ka_ulo_stats_store *s, uint64_t id, std::vector<int32_t> &plane)
{
    static ka_ulo_af_grid af;
    static ka_ulo_af_grid *list[1] = {&af};
    af = {16, 12, 8, 8, plane.data(), nullptr};
    Frame f(16, 12, 50);
    f.in.frame_id = id;
    f.in.af_grids = list;
    f.in.num_af_grids = 1;
    return Take(s, f.in);
}

// A wide grid of one value per channel.
struct WideFrame : Frame
{
    std::vector<uint32_t> wide;
    ka_ulo_hdr_rgbs_grid hdr{};

    WideFrame(uint32_t value, uint32_t depth, uint32_t inputs = 1, uint8_t corrected = 1)
        : Frame(4, 3, 10, 10000, 1.0f, inputs)
    {
        wide.assign(12 * 5, value);
        for (size_t k = 4; k < wide.size(); k += 5)
            wide[k] = 2;
        hdr = {wide.data(), 4, 3, depth, corrected};
        in.hdr_rgbs_grid = &hdr;
    }
};
} // namespace

TEST(StatsScene, FocusChangeCountsChangedBlocksAndSmooths)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 16, 12, 1, nullptr, nullptr));
    std::vector<int32_t> plane(16 * 12, 100);
    // The first frame has nothing to compare with.
    ka_ulo_statistics *set = TakeFocus(s.get(), 1, plane);
    EXPECT_EQ(ka_ulo_dsd_detect_10(set), 0);
    // The upper half of the 8 x 6 blocks (2 x 2 cells each) doubles: 24 of 48 changed, level 50, mean of 0 and 50.
    for (size_t k = 0; k < 16 * 6; ++k)
        plane[k] = 200;
    set = TakeFocus(s.get(), 2, plane);
    EXPECT_EQ(ka_ulo_dsd_detect_10(set), 25);
    plane.assign(plane.size(), 0);
    EXPECT_EQ(ka_ulo_dsd_detect_10(set), 25); // kept for the frame
    // The same blocks again: level 0; the trimmed mean of 0, 50, 0 drops one 0 and the 50.
    for (size_t k = 0; k < 16 * 6; ++k)
        plane[k] = 200;
    for (size_t k = 16 * 6; k < plane.size(); ++k)
        plane[k] = 100;
    set = TakeFocus(s.get(), 3, plane);
    EXPECT_EQ(ka_ulo_dsd_detect_10(set), 0);
    // Without a focus grid: 0.
    Frame none(16, 12, 50);
    none.in.frame_id = 4;
    EXPECT_EQ(ka_ulo_dsd_detect_10(Take(s.get(), none.in)), 0);
}

TEST(StatsScene, HighlightLevelsFromTheFaceAgainstTheFrame)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 4, 3, 1, nullptr, nullptr));
    ka_ulo_tuning_row_insert_key(ka_ulo_stats_store_key_table(s.get()), 1, 0.5f);
    Frame f(4, 3, 50);
    ka_ulo_statistics *set = Take(s.get(), f.in);
    ka_ulo_stats_grid_conversion c{};
    c.second_max_bin = 255;
    c.second_mean = 240.0f;
    ka_ulo_stats_face_region entry{};
    entry.percentiles_5[0] = 40.0f;
    ka_ulo_stats_face_regions r{1, &entry};
    // x = (240 / 255) / (40 / 255 + 0.0001) ~ 6: highlight 1, flatness 0.
    EXPECT_FLOAT_EQ(ka_ulo_stats_get_highlight_level(set, &c, &r), 1.0f);
    EXPECT_FLOAT_EQ(ka_ulo_stats_get_flatness_level(set), 0.0f);
    c.second_mean = 10.0f;
    EXPECT_FLOAT_EQ(ka_ulo_stats_get_highlight_level(set, &c, &r), 1.0f); // kept for the frame

    // x ~ 0.25 next frame: highlight 0 and flatness 1, each the mean with the first frame's.
    f.in.frame_id = 2;
    set = Take(s.get(), f.in);
    EXPECT_NEAR(ka_ulo_stats_get_highlight_level(set, &c, &r), 0.5f, 1e-6f);
    EXPECT_NEAR(ka_ulo_stats_get_flatness_level(set), 0.5f, 1e-6f);

    // Without regions while auto exposure holds them: the levels stay.
    f.in.frame_id = 3;
    set = Take(s.get(), f.in);
    set->region_hold = 1;
    EXPECT_NEAR(ka_ulo_stats_get_highlight_level(set, &c, nullptr), 0.5f, 1e-6f);
    // Without regions and without the hold: both reset to 0, and a new face starts the smoothing afresh.
    f.in.frame_id = 4;
    set = Take(s.get(), f.in);
    set->region_hold = 0;
    EXPECT_EQ(ka_ulo_stats_get_highlight_level(set, &c, nullptr), 0.0f);
    f.in.frame_id = 5;
    set = Take(s.get(), f.in);
    c.second_mean = 240.0f;
    EXPECT_FLOAT_EQ(ka_ulo_stats_get_highlight_level(set, &c, &r), 1.0f);
    // Regions without a conversion: nothing to compare, 0.
    f.in.frame_id = 6;
    set = Take(s.get(), f.in);
    EXPECT_EQ(ka_ulo_stats_get_highlight_level(set, nullptr, &r), 0.0f);
}

TEST(StatsScene, SceneFlagFollowsASteadyEvenlyLitFace)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 8, 8, 1, nullptr, nullptr));
    // Detection marks each frame (face_flag_a): the face is steady from its fourth frame on.
    const uint8_t expected[] = {0, 0, 0, 1, 1};
    for (uint64_t k = 0; k < 5; ++k)
    {
        FaceFrame f(k + 1, 1000 + k * 33000, 100, 1);
        ka_ulo_statistics *set = Take(s.get(), f.in);
        EXPECT_EQ(ka_ulo_stats_get_scene_flag(set), expected[k]) << "frame " << k + 1;
        EXPECT_EQ(ka_ulo_stats_get_scene_flag(set), expected[k]); // one computation per frame
    }
    // The face region brightens by more than 20 % under the same exposure: not trusted for that frame.
    FaceFrame brighter(6, 200000, 150, 1);
    EXPECT_EQ(ka_ulo_stats_get_scene_flag(Take(s.get(), brighter.in)), 0);
    FaceFrame same(7, 233000, 150, 1);
    EXPECT_EQ(ka_ulo_stats_get_scene_flag(Take(s.get(), same.in)), 1);
    // The face moves: the count starts again.
    FaceFrame moved(8, 266000, 150, 1);
    moved.faces[0].words[0] = 4096;
    moved.faces[0].words[2] = 8192;
    EXPECT_EQ(ka_ulo_stats_get_scene_flag(Take(s.get(), moved.in)), 0);
    // A frame without faces clears the tracker.
    Frame empty(8, 8, 100);
    empty.in.frame_id = 9;
    EXPECT_EQ(ka_ulo_stats_get_scene_flag(Take(s.get(), empty.in)), 0);
}

TEST(StatsScene, SceneFlagWithoutDetectionMarksWaitsByRoll)
{
    struct Case
    {
        uint32_t word5;
        uint64_t after;
        uint8_t flag;
    };
    const Case cases[] = {{0, 200000, 0}, {0, 400000, 1}, {40, 400000, 0}, {40, 2100000, 1}};
    for (const Case &c : cases)
    {
        StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 8, 8, 1, nullptr, nullptr));
        FaceFrame first(1, 1000, 100, 0, c.word5);
        EXPECT_EQ(ka_ulo_stats_get_scene_flag(Take(s.get(), first.in)), 0);
        FaceFrame later(2, 1000 + c.after, 100, 0, c.word5);
        EXPECT_EQ(ka_ulo_stats_get_scene_flag(Take(s.get(), later.in)), c.flag)
            << "word 5 " << c.word5 << " after " << c.after;
    }
}

TEST(StatsScene, WindowRegionsAreMadeOncePerWindowAndFrame)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 4, 4, 1, nullptr, nullptr));
    ka_ulo_tuning_row_insert_key(ka_ulo_stats_store_key_table(s.get()), 2, 0.5f);
    Frame f(4, 4, 100);
    ka_ulo_statistics *set = Take(s.get(), f.in);
    const ka_coord_rect quarter{0, 0, 4096, 4096};
    ka_ulo_stats_window_region *w = ka_ulo_stats_get_window_region(set, &quarter);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size, 4u);
    EXPECT_EQ(w->histogram.arrays[5][100], 4u);
    EXPECT_EQ(w->histogram.totals[4], 12u);
    EXPECT_FLOAT_EQ(w->mean_6, 100.0f);
    EXPECT_FLOAT_EQ(w->percentiles_6[0], 100.5f);
    // The same window, also when given outside the frame and clamped onto it.
    const ka_coord_rect outside{-50, -50, 4096, 4096};
    EXPECT_EQ(ka_ulo_stats_get_window_region(set, &outside), w);
    const ka_coord_rect empty{4096, 0, 4096, 8192}; // no column of cells
    EXPECT_EQ(ka_ulo_stats_get_window_region(set, &empty), nullptr);
    EXPECT_EQ(ka_ulo_stats_get_window_region(set, nullptr), nullptr);
    for (int32_t k = 1; k < 20; ++k)
    {
        const ka_coord_rect r{0, 0, 4096 + k, 8192};
        EXPECT_NE(ka_ulo_stats_get_window_region(set, &r), nullptr) << k;
    }
    const ka_coord_rect twenty_first{0, 0, 8000, 8000};
    EXPECT_EQ(ka_ulo_stats_get_window_region(set, &twenty_first), nullptr);
    // A new frame starts with no windows.
    f.in.frame_id = 2;
    set = Take(s.get(), f.in);
    EXPECT_NE(ka_ulo_stats_get_window_region(set, &twenty_first), nullptr);
}

TEST(StatsScene, WindowRegionsCountTheMeteringWeightsWhenTuned)
{
    ka_ulo_tuning_records records{};
    records.ae.ae_params.param_b = 1;
    ka_ulo_tuning tuning;
    tuning.records = &records;
    StorePtr s(ka_ulo_stats_store_init(nullptr, &tuning, 4, 4, 1, nullptr, nullptr));
    Frame f(4, 4, 100);
    std::vector<uint8_t> weights(16, 3);
    ka_ulo_ae_weight_grid wg{4, 4, weights.data()};
    f.ae.weight_grid = &wg;
    ka_ulo_statistics *set = Take(s.get(), f.in);
    const ka_coord_rect quarter{0, 0, 4096, 4096};
    ka_ulo_stats_window_region *w = ka_ulo_stats_get_window_region(set, &quarter);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size, 12u);
    EXPECT_EQ(w->histogram.arrays[5][100], 12u);
    tuning.records = nullptr;
}

TEST(StatsWide, ConversionBinsFollowTheRangeOfTheLastInput)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 4, 3, 2, nullptr, nullptr));
    ka_ulo_tuning_row_insert_key(ka_ulo_stats_store_key_table(s.get()), 0, 0.5f);
    // 14 bits, one input: values shift by 2 into 4096 bins.
    WideFrame one(8000, 14);
    ka_ulo_statistics *set = Take(s.get(), one.in);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(ka_ulo_stats_wide_grid_max_value(set, nullptr), 16383u);
    ka_ulo_stats_grid_conversion *c = ka_ulo_stats_get_wide_grid(set);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c, ka_ulo_stats_get_wide_grid(set));
    EXPECT_EQ(c->max_bin, 4095u);
    EXPECT_EQ(c->plain->arrays[5][2000], 12u);
    EXPECT_EQ(c->plain->totals[3], 36u);
    EXPECT_FLOAT_EQ(c->luma_mean, 2000.0f);
    EXPECT_FLOAT_EQ(c->luma_percentiles[0], 2000.5f);
    EXPECT_EQ(c->saturated_mean, 2);
    EXPECT_EQ(c->second->arrays[3][2000], 12u);
    EXPECT_EQ(c->second->totals[4], 36u);
    EXPECT_FLOAT_EQ(c->second_mean, 2000.0f);

    // The last input a quarter of the first's exposure: the range and the bins shrink, values are limited.
    WideFrame two(8000, 14, 2);
    two.in.frame_id = 2;
    two.exposure[1].exposure_time = 2500;
    set = Take(s.get(), two.in);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(ka_ulo_stats_wide_grid_max_value(set, nullptr), 4095u);
    c = ka_ulo_stats_get_wide_grid(set);
    EXPECT_EQ(c->max_bin, 1023u);
    EXPECT_EQ(c->plain->arrays[5][1023], 12u);
    // The sensor's bit depth bounds the range.
    ka_cmc_color_filter_record cf{};
    cf.param_b = 10;
    EXPECT_EQ(ka_ulo_stats_wide_grid_max_value(set, &cf), 255u);
    // Without a wide grid: nothing.
    Frame plain(4, 3, 10);
    plain.in.frame_id = 3;
    set = Take(s.get(), plain.in);
    EXPECT_EQ(ka_ulo_stats_get_wide_grid(set), nullptr);
    EXPECT_EQ(ka_ulo_stats_wide_grid_max_value(set, nullptr), 0u);
    EXPECT_EQ(ka_ulo_stats_get_face_regions_wide(set), nullptr);
}

TEST(StatsWide, ShadingComesOffTheWideGridAndFacesAreFound)
{
    ShadedModule m;
    StorePtr s(ka_ulo_stats_store_init(nullptr, &m.tuning, 4, 3, 1, nullptr, nullptr));
    HalfGainShading shading;
    ka_ulo_sa_output &sa = shading.sa;
    WideFrame f(1500, 14);
    f.in.frame_sa_output = &sa;
    std::vector<ka_ulo_face> faces(1);
    faces[0].words[2] = 8192;
    faces[0].words[3] = 8192;
    ka_ulo_face_list list{1, faces.data(), 0, 0, 0};
    f.in.faces = &list;
    ka_ulo_statistics *set = Take(s.get(), f.in);
    ASSERT_NE(set, nullptr);
    const ka_ulo_hdr_rgbs_grid *raw = ka_ulo_stats_get_converted_sa_wide(set);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->cells[0], 1000u); // (1500 << 10) + 1023, over 1536
    EXPECT_EQ(raw->cells[4], 2u);
    EXPECT_EQ(raw->bit_depth, 14u);
    EXPECT_EQ(ka_ulo_stats_get_converted_sa_wide(set), raw);

    // Faces on the wide grid read its cells brought to 8 bits: 1500 -> bin 375 of 4096 -> 23.
    ka_ulo_stats_face_regions *r = ka_ulo_stats_get_face_regions_wide(set);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->count, 1u);
    EXPECT_EQ(r->entries[0].histogram.totals[5], 12u);
    EXPECT_EQ(r->entries[0].histogram.arrays[5][23], 12u);

    // A grid that arrived uncorrected is its own unshaded grid.
    WideFrame u(1000, 14, 1, 0);
    u.in.frame_id = 2;
    u.in.frame_sa_output = &sa;
    set = Take(s.get(), u.in);
    EXPECT_EQ(ka_ulo_stats_get_converted_sa_wide(set), set->hdr_grid_uncorrected);
    EXPECT_EQ(set->hdr_grid->cells[0], 1500u);
}

TEST(StatsOps, RegionBandFractionCountsTheMaskedCellsInTheBand)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 8, 8, 1, nullptr, nullptr));
    FaceFrame f(1, 1000, 100, 0);
    // The lower half of the face is darker: luminance 40 against 100.
    for (size_t k = 32; k < 64; ++k)
        for (int c = 0; c < 4; ++c)
            f.cells[0][5 * k + c] = 40;
    ka_ulo_statistics *set = Take(s.get(), f.in);
    const ka_ulo_stats_face_regions *r = ka_ulo_stats_get_face_regions(set, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(ka_ulo_stats_region_band_fraction(set, 0, 50, &r->entries[0]), 0.5f);
    EXPECT_FLOAT_EQ(ka_ulo_stats_region_band_fraction(set, 90, 255, &r->entries[0]), 0.5f);
    EXPECT_FLOAT_EQ(ka_ulo_stats_region_band_fraction(set, 41, 99, &r->entries[0]), 0.0f);
    ka_ulo_stats_face_region empty = r->entries[0];
    empty.face.x1 = empty.face.x0;
    EXPECT_FLOAT_EQ(ka_ulo_stats_region_band_fraction(set, 0, 255, &empty), 0.0f);
    EXPECT_FLOAT_EQ(ka_ulo_stats_region_band_fraction(set, 0, 255, nullptr), 0.0f);
}

TEST(StatsOps, FaceLandmarksTakeTheDarkestLevelsAroundTheirPoints)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 8, 8, 1, nullptr, nullptr));
    FaceFrame f(1, 1000, 100, 0);
    // Two eyes at cells (2, 2) and (5, 2); one dark cell beside the second, one three rows below the middle.
    const uint32_t points[4] = {2 * 1024 + 512, 2 * 1024 + 512, 5 * 1024 + 512, 2 * 1024 + 512};
    std::memcpy(&f.faces[0].words[8], points, sizeof(points));
    f.faces.push_back(f.faces[0]);
    f.faces[1].words[10] = 0; // no second point: not carried
    f.list.faces = f.faces.data();
    f.list.count = 2;
    for (int c = 0; c < 4; ++c)
    {
        f.cells[0][5 * (3 * 8 + 6) + c] = 20;
        f.cells[0][5 * (5 * 8 + 3) + c] = 30;
    }
    ka_ulo_statistics *set = Take(s.get(), f.in);
    const ka_ulo_stats_landmark_list *l = ka_ulo_stats_face_landmarks(set);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->count, 2u);
    const ka_ulo_stats_face_landmark &e = l->entries[0];
    ASSERT_EQ(e.valid, 1);
    EXPECT_EQ(e.points[1].x, 5);
    EXPECT_EQ(e.points[1].y, 2);
    EXPECT_EQ(e.point_levels[0], 100);
    EXPECT_EQ(e.point_levels[1], 20);
    EXPECT_EQ(e.middle_level, 100);
    EXPECT_EQ(e.below_level, 30); // three cells below the middle (3, 2)
    EXPECT_EQ(l->entries[1].valid, 0);
    Frame none(8, 8, 100);
    none.in.frame_id = 2;
    EXPECT_EQ(ka_ulo_stats_face_landmarks(Take(s.get(), none.in)), nullptr);
}

TEST(StatsOps, FillPlanesLaysOutSixPaddedPlanes)
{
    alignas(8) uint8_t memory[80 + 6 * 16 + 8] = {};
    uint8_t *bump = memory;
    ka_ulo_stats_float_planes *p = ka_ulo_stats_fill_planes(&bump, 3);
    ASSERT_EQ(static_cast<void *>(p), static_cast<void *>(memory));
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(reinterpret_cast<uint8_t *>(p->planes[k]), memory + 80 + 16 * k);
    EXPECT_EQ(bump, memory + 80 + 6 * 16);
    EXPECT_EQ(ka_ulo_stats_fill_planes(nullptr, 3), nullptr);
}

TEST(StatsStore, ExchangeFieldsAreBankZerosForBothSets)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 4, 3, 1, nullptr, nullptr));
    Frame f(4, 3, 50);
    f.flash.status = 3;
    f.ae.flashes = &f.flash;
    ka_ulo_statistics *flash_set = Take(s.get(), f.in);
    ka_ulo_stats_exchange *x = ka_ulo_stats_get_exchange(flash_set);
    ASSERT_NE(x, nullptr);
    EXPECT_FLOAT_EQ(x->gbce_exposure_scale, 1.0f);
    EXPECT_EQ(x->gbce_feedback_on, 0);
    EXPECT_EQ(x, ka_ulo_stats_get_exchange(ka_ulo_stats_get_reference_set(flash_set)));
    x->focus_byte = 7;
    EXPECT_EQ(ka_ulo_stats_config_byte(flash_set), 7);
    EXPECT_EQ(ka_ulo_stats_get_exchange(nullptr), nullptr);
}
