// The statistics store: key table, intake into the banks, shading, and the derived values on small grids.
#include "imath/ka_ulo_color_order.h"
#include "stats_test_util.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

TEST(StatsStore, LimitsAndRefusals)
{
    // A store needs room for at least one input, so a maximum of 0 yields no store at all. Sizes
    // that are too large are treated differently: they are cut to the limits, as the next store
    // shows, where 640 x 480 with 8 inputs becomes 200 x 200 with 5.
    EXPECT_EQ(ka_ulo_stats_store_init(nullptr, nullptr, 640, 480, 0, nullptr, nullptr), nullptr);
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 640, 480, 8, nullptr, nullptr));
    ASSERT_NE(s, nullptr);
    uint32_t w, h, n;
    ka_ulo_stats_store_limits(s.get(), &w, &h, &n);
    EXPECT_EQ(w, 200u);
    EXPECT_EQ(h, 200u);
    EXPECT_EQ(n, 5u);
    // No tuning was passed at init, so there is no shading state to hand out. Callers have to
    // expect null here.
    EXPECT_EQ(ka_ulo_stats_store_shading(s.get()), nullptr);
    EXPECT_EQ(ka_ulo_stats_store_set_tuning(nullptr, nullptr), ka_err_argument);
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t m = 0; m < ka_ulo_stats_mutexes; ++m)
            EXPECT_NE(ka_ulo_stats_store_mutex(s.get(), b, m), nullptr);
}

TEST(StatsStore, KeyTableInsertsSortedAndLooksUp)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 8, 6, 1, nullptr, nullptr));
    ka_ulo_stats_key_table *t = ka_ulo_stats_store_key_table(s.get());
    EXPECT_EQ(ka_ulo_tuning_row_insert_key(nullptr, 0, 0.5f), ka_err_argument);
    // The keys go in out of order and one goes in twice. The repeated 0.5 still returns 0 but adds
    // no entry, which is why the count below is 3 and not 4.
    EXPECT_EQ(ka_ulo_tuning_row_insert_key(t, 0, 0.9f), 0);
    EXPECT_EQ(ka_ulo_tuning_row_insert_key(t, 0, 0.1f), 0);
    EXPECT_EQ(ka_ulo_tuning_row_insert_key(t, 0, 0.5f), 0);
    EXPECT_EQ(ka_ulo_tuning_row_insert_key(t, 0, 0.5f), 0);
    ASSERT_EQ(t->rows[0].count, 3u);
    EXPECT_EQ(t->rows[0].keys[0], 0.1f);
    EXPECT_EQ(t->rows[0].keys[1], 0.5f);
    EXPECT_EQ(t->rows[0].keys[2], 0.9f);
    // Seventeen new keys from 0.91 to 0.926 fill the row from 3 to 20 entries. The row is then
    // full, and 0.99, which would be the 21st, is refused.
    for (int k = 0; k < 17; ++k)
        EXPECT_EQ(ka_ulo_tuning_row_insert_key(t, 0, 0.91f + k * 0.001f), 0);
    EXPECT_EQ(ka_ulo_tuning_row_insert_key(t, 0, 0.99f), ka_err_argument);

    Frame f(4, 3, 100);
    ka_ulo_statistics *set = Take(s.get(), f.in);
    ASSERT_NE(set, nullptr);
    // Values pair with keys by position in the sorted row, not by order of insertion: 0.1 reads
    // 3.7, 0.5 reads 10.2 and 0.9 reads 0.4. The remaining places are zero.
    float values[20] = {3.7f, 10.2f, 0.4f};
    EXPECT_EQ(ka_ulo_stats_lookup_int(set, 0, 0.5f, values), 10);
    // The integer lookup cuts the fraction off, so 10.2 gives 10. Here 0.4 would give 0, and the
    // result is raised to 1.
    EXPECT_EQ(ka_ulo_stats_lookup_int(set, 0, 0.9f, values), 1); // truncates to 0
    // The key 0.3 was never registered. Both lookups then fall back to 1 and do not take a
    // neighbouring key's value.
    EXPECT_EQ(ka_ulo_stats_lookup_int(set, 0, 0.3f, values), 1);
    EXPECT_EQ(ka_ulo_stats_lookup_float(set, 0, 0.3f, values), 1.0f);
    EXPECT_EQ(ka_ulo_stats_lookup_float(set, 0, 0.1f, values), 3.7f);
    // A tuning update clears every registered key.
    EXPECT_EQ(ka_ulo_stats_store_set_tuning(s.get(), nullptr), 0);
    // The pointer fetched before the update still shows the store's table, now emptied. Whoever
    // needs keys has to register them again after a tuning update.
    EXPECT_EQ(t->rows[0].count, 0u);
}

// The flash status selects the bank, and each bank keeps its own set, so a flash frame and the
// ordinary frame before it can be compared. The set pointers stay bound to their banks: later
// intakes show through the old `ordinary` pointer, which the refusal checks below rely on.
TEST(StatsIntake, BanksByFlashStatusAndRefusals)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 8, 6, 2, nullptr, nullptr));
    Frame plain(4, 3, 50);
    ka_ulo_statistics *ordinary = Take(s.get(), plain.in);
    ASSERT_NE(ordinary, nullptr);
    EXPECT_EQ(ka_ulo_stats_store_current_bank(s.get()), 0u);
    Frame lit(4, 3, 200);
    lit.in.frame_id = 2;
    lit.flash.status = 2;
    lit.ae.flashes = &lit.flash;
    lit.ae.num_flashes = 1;
    ka_ulo_statistics *flash = Take(s.get(), lit.in);
    ASSERT_NE(flash, nullptr);
    EXPECT_NE(flash, ordinary);
    EXPECT_EQ(ka_ulo_stats_store_current_bank(s.get()), 1u);
    // Either set leads to the other: the ordinary one finds its flash partner, and the flash one
    // finds its reference.
    EXPECT_EQ(ka_ulo_stats_get_flash_set(ordinary), flash);
    EXPECT_EQ(ka_ulo_stats_get_reference_set(flash), ordinary);
    EXPECT_EQ(ordinary->inputs[0].rgbs_grid->cells[0], 50); // untouched by the flash frame
    EXPECT_EQ(flash->inputs[0].rgbs_grid->cells[0], 200);
    EXPECT_EQ(flash->num_flashes, 1u);

    // Counts above max inputs: refused, nothing changed.
    Frame many(4, 3, 10);
    // The store was made for 2 inputs. The count is checked before anything is copied, so the bank
    // still reads 50 and not this frame's 10.
    many.in.num_rgbs_grids = 3;
    EXPECT_EQ(Take(s.get(), many.in), nullptr);
    EXPECT_EQ(ordinary->inputs[0].rgbs_grid->cells[0], 50);
    // A gain-stage count unlike the module's: taken, but no statistics.
    Frame odd(4, 3, 77);
    odd.in.frame_id = 5;
    // This refusal differs from the one above. The cells have already been copied when no set
    // comes back, so the bank reads 77. A null result therefore does not prove that the bank is
    // unchanged.
    odd.exposure[0].num_stages = 3;
    EXPECT_EQ(Take(s.get(), odd.in), nullptr);
    EXPECT_EQ(ordinary->inputs[0].rgbs_grid->cells[0], 77);
    // A grid above the store's cells is skipped, the rest taken.
    Frame big(9, 6, 1);
    big.in.frame_id = 6;
    ka_ulo_statistics *set = Take(s.get(), big.in);
    ASSERT_NE(set, nullptr);
    // The grid has 9 x 6 = 54 cells against the store's 8 x 6 = 48. Its pointer is null for this
    // frame and does not keep showing the grid of the frame before, so readers must check each
    // grid even when the set itself is valid.
    EXPECT_EQ(set->inputs[0].rgbs_grid, nullptr);
    EXPECT_NE(set->inputs[0].exposure, nullptr);
}

// A second intake with the same frame id adds to the set and does not replace it, so grids that
// arrive in separate calls end up together.
TEST(StatsIntake, SameFrameMergesAndFocusGridsAreResampled)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    Frame f(32, 24, 90);
    ASSERT_NE(Take(s.get(), f.in), nullptr);
    std::vector<int32_t> plane(16 * 12);
    for (size_t k = 0; k < plane.size(); ++k)
        plane[k] = static_cast<int32_t>(k);
    ka_ulo_af_grid af{16, 12, 64, 64, plane.data(), nullptr};
    ka_ulo_af_grid *afs[1] = {&af};
    ka_ulo_statistics_input second = f.in;
    // The copy keeps the frame id but carries no colour grid, so the grid found afterwards can
    // only come from the first intake.
    second.rgbs_grids = nullptr;
    second.num_rgbs_grids = 0;
    second.af_grids = afs;
    second.num_af_grids = 1;
    ka_ulo_statistics *set = Take(s.get(), second);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->inputs[0].rgbs_grid, nullptr); // kept from the first intake of the frame
    const ka_ulo_af_grid *g = set->inputs[0].af_grid;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, 32);
    EXPECT_EQ(g->height, 24);
    // The cell counts double and the block sizes halve, so the grid still covers the same area: 16
    // x 64 = 32 x 32 = 1024 across and 12 x 64 = 24 x 32 = 768 down.
    EXPECT_EQ(g->block_width, 32);
    EXPECT_EQ(g->block_height, 32);
    EXPECT_EQ(g->filter_response_1[0], 0);
    // The second filter plane is optional. When the input has none, the resampled grid has none
    // either, so it must be checked before it is read.
    EXPECT_EQ(g->filter_response_2, nullptr);
}

TEST(StatsIntake, FacesAreClampedAndBadValuesMended)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 8, 6, 1, nullptr, nullptr));
    Frame f(8, 6, 100);
    std::vector<ka_ulo_face> faces(11);
    // The words are unsigned but the coordinate is read as signed: -20 becomes 0. Read as unsigned
    // it would be a huge value and end up at the far edge, 8192.
    faces[0].words[0] = static_cast<uint32_t>(-20);
    faces[0].words[1] = 100;
    faces[0].words[2] = 9000;
    faces[0].words[3] = 50; // below top: raised
    ka_ulo_face_list list{11, faces.data(), 0, 0, 0};
    f.in.faces = &list;
    f.in.orientation = 9;
    ka_ulo_statistics *set = Take(s.get(), f.in);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->faces, nullptr);
    // Eleven faces arrive and ten are kept; the surplus is dropped and the intake still succeeds.
    EXPECT_EQ(set->faces->count, 10);
    EXPECT_EQ(set->faces->faces[0].words[0], 0u);
    EXPECT_EQ(set->faces->faces[0].words[2], 8192u);
    EXPECT_EQ(set->faces->faces[0].words[3], 100u);
    // An orientation beyond the five known codes is taken as upright.
    EXPECT_NE(ka_ulo_stats_get_face_regions(set, 0), nullptr);

    Frame g(8, 6, 100);
    g.in.frame_id = 2;
    ka_ulo_face_list negative{-3, faces.data(), 0, 0, 0};
    g.in.faces = &negative;
    set = Take(s.get(), g.in);
    ASSERT_NE(set, nullptr);
    // A negative count is treated as no faces. The frame is still taken, and the faces of frame 1
    // do not carry over into it.
    EXPECT_EQ(set->faces, nullptr);
    EXPECT_EQ(ka_ulo_stats_get_face_regions(set, 0), nullptr);
}

// Checks shading in both directions. Intake applies the gain to a grid marked uncorrected and
// keeps the raw cells beside it; the conversion takes the gain off a grid that arrived corrected.
// With this table 100 becomes 150 and 150 goes back to 100.
TEST(StatsIntake, ShadingAppliedToAnUncorrectedGridEqualsTheCorrectedGrid)
{
    ShadedModule m;
    StorePtr s(ka_ulo_stats_store_init(nullptr, &m.tuning, 4, 3, 1, nullptr, nullptr));
    ASSERT_NE(ka_ulo_stats_store_shading(s.get()), nullptr);
    HalfGainShading shading;
    std::vector<uint16_t> &table = shading.table;
    ka_ulo_sa_output &sa = shading.sa;
    Frame raw(4, 3, 100);
    raw.grids[0].shading_corrected = 0;
    raw.cells[0][4] = 7; // saturated count of the first cell
    raw.in.frame_sa_output = &sa;
    ka_ulo_statistics *set = Take(s.get(), raw.in);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->inputs[0].rgbs_grid_uncorrected, nullptr);
    EXPECT_EQ(set->inputs[0].rgbs_grid_uncorrected->cells[0], 100);
    const ka_ulo_rgbs_grid *g = set->inputs[0].rgbs_grid;
    EXPECT_EQ(g->shading_corrected, 1);
    Frame corrected(4, 3, 150);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(g->cells[c], corrected.cells[0][c]);
    // Only the four channel values are multiplied by the gain. The fifth byte of a cell is a
    // count, and scaling it would falsify the saturation figures.
    EXPECT_EQ(g->cells[4], 7); // the cell's own saturated count

    // Removing the shading again from a corrected grid gives the raw values back (rounded up).
    corrected.in.frame_id = 2;
    corrected.in.frame_sa_output = &sa;
    set = Take(s.get(), corrected.in);
    const ka_ulo_rgbs_grid *back = ka_ulo_stats_get_converted_sa(set, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->cells[0], 100);
    // A zero table value leaves the cell as it is.
    table[0] = 0;
    Frame again(4, 3, 150);
    again.in.frame_id = 3;
    again.in.frame_sa_output = &sa;
    set = Take(s.get(), again.in);
    back = ka_ulo_stats_get_converted_sa(set, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->cells[0], 150);
    // Offset 5 is the first channel of the second cell, since a cell takes five bytes. Its table
    // value is untouched, so the shading still comes off there: a zero entry affects only the
    // values it belongs to.
    EXPECT_EQ(back->cells[5], 100);
}

// With no tables there is nothing to apply, so both the corrected and the uncorrected grid carry
// the input values and readers of either find data.
TEST(StatsIntake, WithoutShadingTablesAnUncorrectedGridIsTakenAsItIs)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 4, 3, 1, nullptr, nullptr));
    Frame raw(4, 3, 80);
    raw.grids[0].shading_corrected = 0;
    ka_ulo_statistics *set = Take(s.get(), raw.in);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->inputs[0].rgbs_grid->cells[0], 80);
    EXPECT_EQ(set->inputs[0].rgbs_grid_uncorrected->cells[0], 80);
}

TEST(StatsDerived, PercentilesOfAHandHistogram)
{
    // Each key is a share of the total of 10, and the target is cut to a whole count: 0.25 x 10 =
    // 2.5 becomes 2. Without the cut the first percentile would be 1.25 instead of 1.
    ka_ulo_stats_key_row row{3, {0.25f, 0.5f, 0.9f}};
    const uint32_t counts[4] = {2, 2, 4, 2};
    float p[3] = {-1, -1, -1}, mean = 0;
    EXPECT_EQ(ka_ulo_stats_hist_percentiles(&row, counts, 10, 4, p, &mean), 0);
    // Targets 2, 5 and 9: bin 0 reaches 2 exactly, bin 2 brings 4 -> 8 (5 at 1/4), bin 3 8 -> 10 (9 at 1/2).
    EXPECT_FLOAT_EQ(p[0], 0.0f + 2.0f / 2.0f);
    EXPECT_FLOAT_EQ(p[1], 2.0f + 1.0f / 4.0f);
    EXPECT_FLOAT_EQ(p[2], 3.0f + 1.0f / 2.0f);
    // The mean weighs bin numbers by their counts: (0 + 2 + 8 + 6) / 10 = 1.6.
    EXPECT_FLOAT_EQ(mean, (0 * 2 + 1 * 2 + 2 * 4 + 3 * 2) / 10.0f);
    EXPECT_EQ(ka_ulo_stats_hist_percentiles(&row, nullptr, 10, 4, p, &mean), ka_err_argument);
}

TEST(StatsDerived, LongExposuresSaturateTheProductAndKeepTheBrightness)
{
    // 4 s at gain 2000 is past the u32 range of the product; 100 x a product of 50,000,000 is past it too.
    struct Case
    {
        uint32_t time;
        float gain;
        uint32_t product;
    };
    // In the first case 4,000,000 x 2000 = 8,000,000,000 stops at 4,294,967,295. In the second the
    // product fits, but 100 x 50,000,000 = 5,000,000,000 does not. Wrapped to 32 bits it would be
    // 705,032,704, and the brightness would come out near 2.16 instead of 0.30.
    for (const Case &c : {Case{4000000, 2000.0f, 0xffffffffu}, Case{5000000, 10.0f, 50000000u}})
    {
        StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 4, 3, 1, nullptr, nullptr));
        Frame f(4, 3, 0, c.time, c.gain);
        for (size_t k = 0; k < 12; ++k)
        {
            uint8_t *cell = f.cells[0].data() + 5 * k;
            cell[0] = cell[1] = cell[2] = cell[3] = 50, cell[4] = 0;
        }
        ka_ulo_statistics *set = Take(s.get(), f.in);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(ka_ulo_stats_get_exposure_product(set, 0), c.product);
        const double expected = 7758375424.0 / (100.0 * c.product) * (50.0 / 255.0);
        EXPECT_NEAR(ka_ulo_stats_get_scene_brightness(set), expected, expected * 1e-4);
    }
}

TEST(StatsDerived, GridConversionExposureProductAndSceneBrightness)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 4, 3, 1, nullptr, nullptr));
    ka_ulo_tuning_row_insert_key(ka_ulo_stats_store_key_table(s.get()), 0, 0.5f);
    Frame f(4, 3, 0, 20000, 2.0f);
    // Cells Gr, R, B, Gb = 40, 80, 20, 60: luminance 50, green 50.
    for (size_t k = 0; k < 12; ++k)
    {
        uint8_t *c = f.cells[0].data() + 5 * k;
        // Twelve saturated samples in the first cell and none in the other eleven average to 1 per
        // cell, which `saturated_mean` reports below.
        c[0] = 40, c[1] = 80, c[2] = 20, c[3] = 60, c[4] = k == 0 ? 12 : 0;
    }
    ka_ulo_statistics *set = Take(s.get(), f.in);
    ASSERT_NE(set, nullptr);
    // The plain product covers the gains alone, here 2. The per-input product also multiplies by
    // the exposure time: 20000 x 2 = 40000.
    EXPECT_FLOAT_EQ(ka_ulo_exposure_product(set->inputs[0].exposure), 2.0f);
    EXPECT_EQ(ka_ulo_stats_get_exposure_product(set, 0), 40000u);
    ka_ulo_stats_grid_conversion *g = ka_ulo_stats_get_rgbs_grid(set, 0);
    ASSERT_NE(g, nullptr);
    // The conversion is made once per frame, and a repeated call returns the same object.
    EXPECT_EQ(g, ka_ulo_stats_get_rgbs_grid(set, 0));
    EXPECT_EQ(g->plain->arrays[0][80], 12u);
    EXPECT_EQ(g->plain->arrays[1][50], 12u);
    EXPECT_EQ(g->plain->arrays[3][50], 12u);
    EXPECT_EQ(g->plain->arrays[5][50], 12u);
    // Array 3 gets three counts from each of the 12 cells, hence 36, while bin 50 holds only 12 of
    // them.
    EXPECT_EQ(g->plain->totals[3], 36u);
    EXPECT_FLOAT_EQ(g->luma_mean, 50.0f);
    EXPECT_EQ(g->saturated_mean, 1);
    EXPECT_EQ(g->max_bin, 255u);
    // Key 0.5 of 12 cells asks for the 6th. Bin 50 holds all 12, so the result lies halfway into
    // it, at 50.5. The key registered in row 0 above is what fills this first entry.
    EXPECT_FLOAT_EQ(g->luma_percentiles[0], 50.0f + 6.0f / 12.0f);
    EXPECT_EQ(ka_ulo_stats_get_luma_plane(set, 0)[3], 50);
    // This comes to about 380, above the limit of 100, so `ka_ulo_dsd_detect_08` is expected to
    // give 0.
    const float expected = 7758375424.0f / (100.0f * 40000.0f) * (50.0f / 255.0f);
    EXPECT_NEAR(ka_ulo_stats_get_scene_brightness(set), expected, expected * 1e-5f);
    EXPECT_EQ(ka_ulo_dsd_detect_08(set), expected <= 100.0f ? 1 : 0);
    // A new frame recomputes.
    f.in.frame_id = 2;
    for (size_t k = 0; k < 12; ++k)
        f.cells[0][5 * k + 1] = 100;
    set = Take(s.get(), f.in);
    g = ka_ulo_stats_get_rgbs_grid(set, 0);
    EXPECT_EQ(g->plain->arrays[0][100], 12u);
}

TEST(StatsDerived, IspHistogramBecomesTheSecondWithItsLuminanceAsFourth)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 4, 3, 1, nullptr, nullptr));
    Frame f(4, 3, 60);
    std::vector<uint32_t> arrays[6];
    ka_ulo_histogram h{};
    h.num_bins = 16;
    for (int a = 0; a < 6; ++a)
    {
        arrays[a].assign(16, 0);
        // Each array has its counts in the bin of its own index, so a bin number tells which array
        // the data came from.
        arrays[a][a] = 5;
        h.arrays[a] = arrays[a].data();
        h.totals[a] = 5;
    }
    ka_ulo_histogram *hs[1] = {&h};
    f.in.histograms = hs;
    f.in.num_histograms = 1;
    ka_ulo_statistics *set = Take(s.get(), f.in);
    ka_ulo_stats_grid_conversion *g = ka_ulo_stats_get_rgbs_grid(set, 0);
    ASSERT_NE(g, nullptr);
    // The conversion points at the histogram held in the set and makes no copy. The fourth array
    // there has been overwritten with the sixth, so its counts are in bin 5 and bin 3 is empty.
    EXPECT_EQ(g->second, set->inputs[0].histogram);
    EXPECT_EQ(g->second->arrays[3][5], 5u);
    EXPECT_EQ(g->second->arrays[3][3], 0u);
    EXPECT_EQ(g->second_max_bin, 15u);
    // The mean follows the replaced array; taken over the fourth array as delivered it would be 3.
    EXPECT_FLOAT_EQ(g->second_mean, 5.0f);
}

TEST(StatsDerived, FaceRegionsOnASmallGrid)
{
    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 8, 8, 1, nullptr, nullptr));
    ka_ulo_tuning_row_insert_key(ka_ulo_stats_store_key_table(s.get()), 1, 0.5f);
    Frame f(8, 8, 100);
    std::vector<ka_ulo_face> faces(2);
    // The left half of the frame: cells 0..3 by 0..7.
    faces[0].words[2] = 4096;
    faces[0].words[3] = 8192;
    faces[0].words[6] = 42;
    faces[0].words[23] = 150;
    // A face two rows high: the uneven-lighting test has no thirds and is skipped.
    faces[1].words[0] = 4096;
    faces[1].words[2] = 8192;
    // On 8 rows, 2048 of 8192 is 2 rows. A third of that is less than one whole row, so there is
    // nothing to compare.
    faces[1].words[3] = 2048;
    ka_ulo_face_list list{2, faces.data(), 0, 0, 0};
    f.in.faces = &list;
    ka_ulo_statistics *set = Take(s.get(), f.in);
    ka_ulo_stats_face_regions *r = ka_ulo_stats_get_face_regions(set, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->count, 2u);
    const ka_ulo_stats_face_region &a = r->entries[0];
    EXPECT_EQ(a.face.x0, 0);
    EXPECT_EQ(a.face.x1, 4);
    EXPECT_EQ(a.face.y1, 8);
    EXPECT_EQ(a.word6, 42u);
    // Word 23 is held in hundredths: 150 becomes 1.5.
    EXPECT_FLOAT_EQ(a.word23, 1.5f);
    // 4 x 8 = 32 of the frame's 64 cells.
    EXPECT_FLOAT_EQ(a.area_ratio, 0.5f);
    // Every cell is the same grey: the whole face is counted, at bin 100.
    EXPECT_EQ(a.histogram.totals[5], 32u);
    EXPECT_EQ(a.histogram.arrays[5][100], 32u);
    EXPECT_FLOAT_EQ(a.mean_6, 100.0f);
    EXPECT_EQ(a.uneven_lighting, 0);
    const ka_ulo_stats_face_region &b = r->entries[1];
    EXPECT_EQ(b.face.y1 - b.face.y0, 2);
    EXPECT_EQ(b.uneven_lighting, 0);
}

TEST(StatsOps, WeightsLimitsCentringAndEvents)
{
    const float one[1][2] = {{1.0f, 1.0f}};
    float w[3];
    const float wp[2] = {0.5f, 0.5f};
    EXPECT_EQ(ka_ulo_stats_compute_weights(one, nullptr, nullptr, 1, nullptr, wp, w, 0, nullptr, nullptr), 0);
    // A single light takes the full weight, although the white point is not on it.
    EXPECT_FLOAT_EQ(w[0], 1.0f);
    EXPECT_EQ(ka_ulo_stats_compute_weights(nullptr, nullptr, nullptr, 1, nullptr, wp, w, 0, nullptr, nullptr),
              ka_err_argument);
    const float three[3][2] = {{0.5f, 0.5f}, {1.0f, 0.5f}, {0.5f, 1.5f}};
    ka_ulo_stats_compute_weights(three, nullptr, nullptr, 3, nullptr, wp, w, 0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(w[0], 1.0f); // the white point on light 0
    // The distances to the three lights are 0.1, 0.4 and about 1.005. The third light is dropped,
    // and the weights left over still sum to 1.
    const float near[2] = {0.6f, 0.5f};
    ka_ulo_stats_compute_weights(three, nullptr, nullptr, 3, nullptr, near, w, 0, nullptr, nullptr);
    EXPECT_GT(w[0], w[1]);
    EXPECT_GT(w[1], 0.0f);
    EXPECT_EQ(w[2], 0.0f); // below 5 % of the largest
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-6f);

    ka_ulo_ae_exposure_params e{};
    e.num_stages = 2;
    e.stages[0].gain = 2.0f;
    e.stages[1].gain = 1.5f;
    // The time is set only to show that the product leaves it out: 2 x 1.5 = 3. Without exposure
    // data the product is the neutral 1.
    e.exposure_time = 12345;
    EXPECT_FLOAT_EQ(ka_ulo_exposure_product(&e), 3.0f);
    EXPECT_FLOAT_EQ(ka_ulo_exposure_product(nullptr), 1.0f);

    std::vector<uint32_t> fifth(4, 0);
    fifth[3] = 5;
    ka_ulo_histogram h{};
    h.num_bins = 4;
    h.arrays[4] = fifth.data();
    h.totals[4] = 10;
    EXPECT_EQ(ka_ulo_ae_histogram_limit(nullptr, &h, 0.0f, 0, 0.5f, nullptr), 1u);
    EXPECT_EQ(ka_ulo_ae_histogram_limit(nullptr, &h, 10.0f, 0, 0.5f, nullptr), 6u);

    StorePtr s(ka_ulo_stats_store_init(nullptr, nullptr, 4, 3, 1, nullptr, nullptr));
    Frame f(4, 3, 50);
    std::vector<ka_ulo_face> faces(1);
    // The face fills the whole frame, which gives the factor 0.4 below and turns a time of 1000
    // into 400.
    faces[0].words[2] = 8192;
    faces[0].words[3] = 8192;
    ka_ulo_face_list list{1, faces.data(), 0, 0, 0};
    f.in.faces = &list;
    ka_ulo_statistics *set = Take(s.get(), f.in);
    EXPECT_FLOAT_EQ(ka_ulo_stats_face_centring_factor(set), 0.4f);
    EXPECT_EQ(ka_ulo_stats_face_centred_time(set, 1000), 400);
    // Without a set the time passed in is not returned: the result is 1000000, so callers cannot
    // take it for an unscaled time.
    EXPECT_EQ(ka_ulo_stats_face_centred_time(nullptr, 1000), 1000000);
    EXPECT_FLOAT_EQ(ka_ulo_af_atan_curve(0), 1.57079f * 20.0f + 1.5f);
    EXPECT_FALSE(ka_ulo_stats_brightness_changed(set, 0, -1.0f, 1.0f, 0));
    const float b = ka_ulo_stats_get_scene_brightness(set);
    EXPECT_FALSE(ka_ulo_stats_brightness_changed(set, 0, b, 1.0f, 0));
    EXPECT_TRUE(ka_ulo_stats_brightness_changed(set, 0, b * 100.0f, 100.0f, 0));

    uint8_t entries[3][32] = {};
    for (uint64_t k = 0; k < 3; ++k)
    {
        const uint64_t t = 100 * (k + 1);
        // The time sits in the first 8 bytes of a 32-byte entry. It is copied with memcpy because
        // a byte array need not be aligned for a 64-bit access.
        std::memcpy(entries[k], &t, 8);
    }
    ka_ulo_stats_sensor_events ev{};
    ev.lists[0] = {entries, 3};
    EXPECT_EQ(ka_ulo_stats_push_sensor_events(nullptr, &ev), ka_err_argument);
    EXPECT_EQ(ka_ulo_stats_push_sensor_events(s.get(), &ev), 0);
    uint8_t out[3][32];
    // Of the times 100, 200 and 300, two are later than 150, and they come back newest first. The
    // events were pushed to the store after the set was taken, yet they are reached through the
    // set. Only the first two entries of `out` may be read.
    EXPECT_EQ(ka_ulo_stats_get_recent_events(set, 150, 0, 3, out), 2u);
    uint64_t newest;
    std::memcpy(&newest, out[0], 8);
    EXPECT_EQ(newest, 300u);
}
