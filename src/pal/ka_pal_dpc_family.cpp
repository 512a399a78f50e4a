// The shared DPC block writers over a generation's layout.
#include "pal/ka_pal_dpc_family.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_dpc_curves.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_paf_pattern.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <array>
#include <cmath>

const int32_t ka_pal_dpc_class0_records[4][6] = {
    {10, 23, 9, 26, 17, 19}, {38, 25, 39, 22, 31, 29}, {8, 18, 2, 12, 32, 20}, {40, 30, 46, 36, 16, 28}};
const int32_t ka_pal_dpc_class1_records[4][6] = {
    {10, 23, 9, 10, 25, 11}, {22, 17, 15, 22, 31, 29}, {38, 23, 37, 38, 25, 39}, {26, 17, 19, 26, 31, 33}};
const int32_t ka_pal_dpc_shared_records[4][6] = {
    {8, 17, 9, 8, 23, 15}, {12, 17, 11, 12, 25, 19}, {25, 40, 33, 31, 40, 39}, {31, 36, 37, 23, 36, 29}};
const int32_t ka_pal_dpc_class_block[48] = {17, 15, 19, 17, 9,  11, 17, 15, 19, 17, 9,  11, 31, 37, 39, 31,
                                            29, 33, 31, 37, 39, 31, 29, 33, 17, 15, 19, 17, 9,  11, 17, 15,
                                            19, 17, 9,  11, 31, 37, 39, 31, 29, 33, 31, 37, 39, 31, 29, 33};

namespace
{

// Evaluated at compile time. The cycle of 16 does not line up with the six-word records, so the
// second record starts at cycle position 6 and the records repeat only after eight of them, or 48
// words.
constexpr std::array<uint32_t, 384> typed_records()
{
    constexpr uint32_t cycle[16] = {2, 11, 1, 2, 13, 3, 10, 7, 5, 10, 17, 15, 22, 11, 21, 22};
    std::array<uint32_t, 384> t{};
    for (size_t i = 0; i < t.size(); ++i)
    {
        t[i] = cycle[i % 16];
    }
    return t;
}
constexpr std::array<uint32_t, 384> kTypedRecords = typed_records();

// Negative numbers are stored as their two's complement bit pattern, so -10 becomes 0xFFFFFFF6.
void put_signed(uint32_t *words, uint32_t at, const int32_t *values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        words[at + i] = static_cast<uint32_t>(values[i]);
    }
}

} // namespace

// The table has static storage: the pointer stays valid for the whole run and must not be freed.
const uint32_t *ka_pal_dpc_typed_records()
{
    return kTypedRecords.data();
}

// Writes four blocks of 22 words and steps over the ten words that ka_pal_dpc_write_median_scaling
// fills, so the two can run in either order. With curves at 160 the blocks start at 160, 182, 214
// and 236, and the gap is 204 to 213.
void ka_pal_dpc_write_thresholds(const ka_pal_dpc_layout &layout, const int32_t tuning[24], uint32_t *words)
{
    // The tuning's order; the record keeps the median scaling between the cold and the hot pair.
    const uint32_t at[4] = {layout.curves, layout.curves + ka_pal_dpc_curve_words,
                            layout.curves + 2 * ka_pal_dpc_curve_words + ka_pal_dpc_short_curve_words,
                            layout.curves + 3 * ka_pal_dpc_curve_words + ka_pal_dpc_short_curve_words};
    for (int c = 0; c < 4; ++c)
    {
        uint32_t knots[8];
        int32_t values[7], slopes[7];
        // Each curve takes six tuning words, three x and then three y. Its block holds the slopes
        // at 0 to 6, the knots at 7 to 14 and the values at 15 to 21.
        ka_pal_dpc_compute_thresholds(tuning + 6 * c, tuning + 6 * c + 3, knots, values, slopes);
        put_signed(words, at[c], slopes, 7);
        std::copy(knots, knots + 8, words + at[c] + 7);
        put_signed(words, at[c] + 15, values, 7);
    }
}

ka_err ka_pal_dpc_write_gains(const ka_pal_dpc_layout &layout, const ka_pal_wb_gains_input *wb, uint32_t *words)
{
    if (wb == nullptr)
    {
        return ka_err_argument;
    }
    // A local copy in the order the curve routines expect, so limiting and raising the gains
    // leaves the caller's input as it was.
    float gains[4] = {wb->gr, wb->r, wb->b, wb->gb};
    for (float &g : gains)
    {
        // The input's range; NaN counts as its lowest value.
        g = std::isnan(g) ? 0.0f : std::clamp(g, 0.0f, 100.0f);
    }
    // The order matters: raising the small gains first keeps zero out of the inverse. With a
    // largest gain of 100, a gain of 1 is raised to 6.25 and is stored as 16 with the inverse
    // 4096.
    ka_err status = ka_pal_dpc_max_channel_gain(gains);
    status = status | ka_pal_dpc_normalize_channel_gains(gains, words + layout.gains, words + layout.gains + 16);
    return status;
}

void ka_pal_dpc_write_median_scaling(const ka_pal_dpc_layout &layout, int32_t softness_thr, uint32_t *words)
{
    uint32_t knots[4];
    int32_t values[3], slopes[3];
    ka_pal_dpc_set_median_scaling(softness_thr, knots, values, slopes);
    ka_pal_dpc_put_short_curve(words, layout.curves + 2 * ka_pal_dpc_curve_words, knots, values, slopes);
}

void ka_pal_dpc_put_short_curve(uint32_t *words, uint32_t at, const uint32_t knots[4], const int32_t values[3],
                                const int32_t slopes[3])
{
    put_signed(words, at, slopes, 3);
    std::copy(knots, knots + 4, words + at + 3);
    put_signed(words, at + 7, values, 3);
}

void ka_pal_dpc_write_detail_curve(int32_t brightness_thr, int32_t darkness_thr, uint32_t *words, uint32_t at)
{
    uint32_t knots[4];
    int32_t values[3], slopes[3];
    ka_pal_dpc_set_detail_curve(brightness_thr, darkness_thr, knots, values, slopes);
    ka_pal_dpc_put_short_curve(words, at, knots, values, slopes);
}

void ka_pal_dpc_write_gain_curve(int32_t med_blend_power, uint32_t *words, uint32_t at)
{
    uint32_t knots[4];
    // The gain curve routine sets only two values and two slopes, but the block copies three of
    // each. The initialisers make the third words 0 instead of indeterminate.
    int32_t values[3] = {}, slopes[3] = {};
    ka_pal_dpc_set_gain_curve(med_blend_power, knots, values, slopes);
    ka_pal_dpc_put_short_curve(words, at, knots, values, slopes);
}

void ka_pal_dpc_write_curve_points(int32_t directional_details_thr, uint32_t *words, uint32_t at)
{
    int32_t p[5];
    ka_pal_dpc_set_curve_points(directional_details_thr, &p[0], &p[1], &p[2], &p[3], &p[4]);
    put_signed(words, at, p, 5);
}

bool ka_pal_dpc_paf_usable(const ka_cmc_pdaf_pixel_record *pdaf)
{
    return pdaf != nullptr && pdaf->block_width != 0 && pdaf->block_height != 0;
}

ka_err ka_pal_dpc_write_paf_positions(const ka_pal_dpc_layout &layout, const ka_isp_vyr_resolution_info *history,
                                      const ka_cmc_pdaf_pixel_record *pdaf, uint32_t *words)
{
    uint32_t list[ka_pal_paf_position_words];
    // The routine refuses a count above 32 before it reads a single entry.
    const ka_err status = ka_pal_dpc_fill_paf_positions(history, pdaf, list);
    // Leaving here also protects the loop below, which reads pdaf and uses its pixel count as an
    // index bound for the 32-word tables.
    if (status != ka_err_none)
    {
        return status;
    }
    const uint32_t *enable = list, *x_period = list + 32, *y_period = list + 64, *x_phase = list + 96,
                   *y_phase = list + 128;
    // Only the listed pixels are written; the remaining entries of each table keep what the record
    // held, so a caller that needs them cleared must do that first.
    for (uint32_t i = 0; i < pdaf->pixel_count; ++i)
    {
        // An offset of 0 stands for "no flags" and is never used as a place; without the test the
        // flags would land on the words at the start of the payload.
        if (layout.paf_valid != 0)
        {
            words[layout.paf_valid + i] = enable[i];
        }
        // The list has periods before phases, while the record puts the phase first for each axis.
        // With the 2.0 layout, pixel 3 goes to words 3, 35, 67 and 99, and its flag to word 729.
        words[layout.paf + i] = x_phase[i];
        words[layout.paf + 32 + i] = x_period[i];
        words[layout.paf + 64 + i] = y_phase[i];
        words[layout.paf + 96 + i] = y_period[i];
    }
    return ka_err_none;
}

// Call this only with a layout whose paf_pattern is not 0. The offset is not tested here, and a 0
// would send the section over payload words 0 to 48.
void ka_pal_dpc_write_paf_pattern(const ka_pal_dpc_layout &layout, const uint32_t desc[50], uint32_t *words)
{
    // Descriptor word -> place in the section (relative to the pattern number's word); -1: not in the section.
    static constexpr int32_t kPlace[ka_pal_paf_desc_words] = {
        1,  2,  3,  4,  5,  6,  41, 43, 42, 44, 45, 47, 46, 48, 7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
        18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, -1, 0};
    for (uint32_t i = 0; i < ka_pal_paf_desc_words; ++i)
    {
        // The 49 other entries cover places 0 to 48 once each, so the section is filled
        // completely. Descriptor word 49 goes to its first word and descriptor word 7 to place 43,
        // which is word 801 in the 2.0 layout.
        if (kPlace[i] >= 0)
        {
            words[layout.paf_pattern + static_cast<uint32_t>(kPlace[i])] = desc[i];
        }
    }
}

void ka_pal_dpc_fill_records(const int32_t first[4][6], const int32_t second[4][6], uint32_t out[384])
{
    // The second half repeats the first, so the choice of group has a period of eight.
    static constexpr bool kSecond[16] = {false, true, false, true, true, false, true, false,
                                         false, true, false, true, true, false, true, false};
    for (int g = 0; g < 16; ++g)
    {
        const int32_t(*group)[6] = kSecond[g] ? second : first;
        for (int r = 0; r < 4; ++r)
        {
            for (int w = 0; w < 6; ++w)
            {
                // A group takes 24 words and a record six. Group 1, record 2, word 3 is out[24 +
                // 12 + 3] = out[39] and comes from second[2][3].
                out[24 * g + 6 * r + w] = static_cast<uint32_t>(group[r][w]);
            }
        }
    }
}
