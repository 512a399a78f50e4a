// Colour-pattern, cell-class and multi-exposure tables of the dpc_2_0 family.
#include "pal/ka_pal_dpc_patterns.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_dpc_curves.h"
#include "pal/ka_pal_inputs.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{

// One record per cell: 16 cells of 24 words make up the 384 words of a table.
constexpr uint32_t kRecordWords = 24;
// Half a class record, so two neighbour records fill the same 24 words per cell and both kinds of
// table have one size.
constexpr uint32_t kNeighbourWords = 12;

// Colour-pattern tables (1 green, 5 red or blue) by colour-order code.
constexpr uint32_t kPatterns[4][16] = {
    {1, 1, 1, 1, 1, 5, 1, 5, 1, 1, 1, 1, 1, 5, 1, 5}, // 4, 10, 256, 258
    {5, 1, 5, 1, 1, 1, 1, 1, 5, 1, 5, 1, 1, 1, 1, 1}, // 5, 11, 261, 263
    {1, 1, 1, 1, 5, 1, 5, 1, 1, 1, 1, 1, 5, 1, 5, 1}, // 6, 8, 257, 259
    {1, 5, 1, 5, 1, 1, 1, 1, 1, 5, 1, 5, 1, 1, 1, 1}, // 7, 9, 260, 262
};

// Class indices of the 4 x 4 orders (period 4) and of the Bayer orders (period 2).
constexpr uint32_t kClassIndex4[4][16] = {
    {0, 2, 0, 2, 1, 3, 1, 3, 0, 2, 0, 2, 1, 3, 1, 3}, // 256, 258
    {2, 0, 2, 0, 3, 1, 3, 1, 2, 0, 2, 0, 3, 1, 3, 1}, // 257, 259
    {1, 3, 1, 3, 0, 2, 0, 2, 1, 3, 1, 3, 0, 2, 0, 2}, // 260, 262
    {3, 1, 3, 1, 2, 0, 2, 0, 3, 1, 3, 1, 2, 0, 2, 0}, // 261, 263
};
// The Bayer orders use classes 3 to 6 and the 4 x 4 orders 0 to 3. The four rows are one 2 x 2
// arrangement shifted by a row, a column or both.
constexpr uint32_t kClassIndex2[4][4] = {
    {6, 5, 4, 3}, // 4, 10
    {3, 4, 5, 6}, // 5, 11
    {5, 6, 3, 4}, // 6, 8
    {4, 3, 6, 5}, // 7, 9
};

// The neighbour offsets each pixel class compares, as the block reads them.
constexpr uint32_t kClassRecords[7][kRecordWords] = {
    {8, 17, 9, 8, 23, 15, 36, 23, 29, 36, 31, 37, 12, 17, 11, 12, 25, 19, 40, 25, 33, 40, 31, 39},
    {8, 17, 1, 12, 17, 5, 36, 31, 43, 40, 31, 47, 8, 32, 16, 12, 30, 18, 40, 16, 32, 36, 18, 30},
    {8, 23, 7, 12, 25, 13, 36, 23, 35, 40, 25, 41, 8, 32, 16, 12, 30, 18, 40, 16, 32, 36, 18, 30},
    {8, 0, 0, 10, 0, 0, 12, 0, 0, 22, 0, 0, 26, 0, 0, 36, 0, 0, 38, 0, 0, 40, 0, 0},
    {8, 17, 1, 8, 31, 15, 36, 17, 29, 36, 31, 43, 12, 17, 5, 12, 31, 19, 40, 17, 33, 40, 31, 47},
    {8, 23, 7, 8, 25, 9, 12, 23, 11, 12, 25, 13, 36, 23, 35, 36, 25, 37, 40, 23, 39, 40, 25, 41},
    {8, 23, 7, 8, 25, 9, 12, 23, 11, 12, 25, 13, 36, 23, 35, 36, 25, 37, 40, 23, 39, 40, 25, 41},
};

// Neighbour records by direction code: 0 above, 1 right, 2 below, 3 left.
constexpr uint32_t kNeighbourRecords[4][kNeighbourWords] = {
    {8, 17, 1, 36, 17, 29, 12, 17, 5, 40, 17, 33},
    {8, 25, 9, 36, 25, 37, 12, 25, 13, 40, 25, 41},
    {8, 31, 15, 36, 31, 43, 12, 31, 19, 40, 31, 47},
    {8, 23, 7, 36, 23, 35, 12, 23, 11, 40, 23, 39},
};

// Copied as it stands: neither the offsets nor the exposures alter it. The second 24 words repeat
// the first.
constexpr uint32_t kDefaultTable[ka_pal_dpc_default_words] = {
    32, 16, 44, 32, 16, 44, 32, 16, 44, 32, 16, 44, 16, 4, 32, 16, 4, 32, 16, 4, 32, 16, 4, 32,
    32, 16, 44, 32, 16, 44, 32, 16, 44, 32, 16, 44, 16, 4, 32, 16, 4, 32, 16, 4, 32, 16, 4, 32,
};

// Direction pairs of the default two-exposure neighbour table, one per cell in row-major order.
constexpr uint8_t kDefaultDirections[16][2] = {{2, 3}, {0, 2}, {0, 1}, {3, 1}, {0, 2}, {0, 1}, {3, 1}, {2, 3},
                                               {0, 1}, {3, 1}, {2, 3}, {0, 2}, {3, 1}, {2, 3}, {0, 2}, {0, 1}};

// Lays the records out as the exposure-neighbour builder does, so either table can stand in for
// the other. Cell 1 has directions 0 and 2, so its words 24 to 35 hold the record for above and 36
// to 47 the one for below.
constexpr std::array<uint32_t, ka_pal_dpc_table_words> default_neighbours()
{
    std::array<uint32_t, ka_pal_dpc_table_words> table{};
    for (uint32_t cell = 0; cell < 16; ++cell)
    {
        for (uint32_t k = 0; k < 2; ++k)
        {
            for (uint32_t w = 0; w < kNeighbourWords; ++w)
            {
                table[(cell * 2 + k) * kNeighbourWords + w] = kNeighbourRecords[kDefaultDirections[cell][k]][w];
            }
        }
    }
    return table;
}
// Built at compile time with static storage, so a pointer to it stays valid for the whole run.
constexpr std::array<uint32_t, ka_pal_dpc_table_words> kDefaultNeighbours = default_neighbours();

// Row of kPatterns (and of the class-index tables) for a code; -1 for a code without tables.
int32_t pattern_row(int32_t code)
{
    switch (code)
    {
    case 4:
    case 10:
    case 256:
    case 258:
        return 0;
    case 5:
    case 11:
    case 261:
    case 263:
        return 1;
    case 6:
    case 8:
    case 257:
    case 259:
        return 2;
    case 7:
    case 9:
    case 260:
    case 262:
        return 3;
    default:
        // Callers use this as the test for a supported code and reject it before they write any
        // output. Codes 128 to 131 end here too.
        return -1;
    }
}

// Row of kClassIndex4 for the 4 x 4 orders, whose grouping differs from the colour patterns'.
int32_t class_row_4x4(int32_t code)
{
    // The rows do not match pattern_row: code 257 is row 1 here but row 2 there, and 261 is row 3
    // here but row 1 there. Using one row number for both tables would pick the wrong classes.
    switch (code)
    {
    case 256:
    case 258:
        return 0;
    case 257:
    case 259:
        return 1;
    case 260:
    case 262:
        return 2;
    default:
        // Any other code lands here as well, so the caller must first have accepted the code and
        // know that it is a 4 x 4 order.
        return 3; // 261, 263
    }
}

// Maps an image cell to its place in the unshifted pattern. With top 1, left 3 and period 4, row 0
// and column 2 give row 1 and column 5 mod 4 = 1, so index 5. The wrap keeps the index below
// period squared, also for negative offsets.
uint32_t cell_index(ka_pal_dpc_cell_offsets offsets, int32_t row, int32_t column, int32_t period)
{
    return static_cast<uint32_t>(ka_pal_dpc_mod_positive(row + offsets.top, period) * period +
                                 ka_pal_dpc_mod_positive(column + offsets.left, period));
}

uint16_t u16_at(const void *record, uint32_t offset)
{
    if (record == nullptr)
    {
        return 0;
    }
    uint16_t v;
    // Copied byte by byte because the record is untyped and the field may not be aligned for a
    // 16-bit read.
    std::memcpy(&v, static_cast<const uint8_t *>(record) + offset, sizeof v);
    return v;
}

} // namespace

const uint32_t *ka_pal_dpc_default_neighbour_table()
{
    return kDefaultNeighbours.data();
}

ka_pal_dpc_cell_offsets ka_pal_dpc_cell_offsets_of(const ka_isp_vyr_resolution_info *history)
{
    if (history == nullptr)
    {
        return {0, 0};
    }
    return {history->input_crop.left, history->input_crop.top};
}

uint16_t ka_pal_cfa_order(const void *color_filter)
{
    return u16_at(color_filter, ka_cmc_color_filter_order_at);
}

uint16_t ka_pal_cfa_sensor_width(const void *color_filter)
{
    return u16_at(color_filter, ka_cmc_color_filter_width_at);
}

uint16_t ka_pal_cfa_sensor_height(const void *color_filter)
{
    return u16_at(color_filter, ka_cmc_color_filter_height_at);
}

uint8_t ka_pal_cfa_cell(const void *color_filter, uint32_t index)
{
    // The 0 returned here is also a valid exposure index, so a caller cannot tell a failed read
    // from a cell that holds 0.
    if (color_filter == nullptr || index >= 16)
    {
        return 0;
    }
    return static_cast<const uint8_t *>(color_filter)[ka_cmc_color_filter_cell_at + index];
}

int32_t ka_pal_dpc_mod_positive(int32_t a, int32_t b)
{
    if (b == 0)
    {
        return 0;
    }
    // Widened to 64 bits so that the most negative 32-bit divisor can be negated.
    const int64_t m = static_cast<int64_t>(b) < 0 ? -static_cast<int64_t>(b) : b;
    // The % operator keeps the sign of the dividend, so -1 % 4 is -1; adding 4 and reducing again
    // gives 3. A plain % would index in front of the tables.
    return static_cast<int32_t>(((a % m) + m) % m);
}

ka_err ka_pal_dpc_color_order_to_index(int32_t code, int32_t *kind)
{
    if (kind == nullptr)
    {
        return ka_err_argument;
    }
    if ((code >= 4 && code <= 11) || (code >= 256 && code <= 263))
    {
        *kind = 2;
    }
    else if (code >= 128 && code <= 131)
    {
        *kind = 1;
    }
    else
    {
        *kind = 0;
    }
    return ka_err_none;
}

ka_err ka_pal_dpc_shift_pattern_table(int32_t code, uint32_t pattern[16], ka_pal_dpc_cell_offsets offsets)
{
    const int32_t row = pattern_row(code);
    if (row < 0 || pattern == nullptr)
    {
        return ka_err_argument;
    }
    for (int32_t r = 0; r < 4; ++r)
    {
        for (int32_t c = 0; c < 4; ++c)
        {
            // Code 4 with left 1 and top 1 reads entry 5 for the first cell and stores 5 instead
            // of 1. The whole result then equals the row of code 5.
            pattern[r * 4 + c] = kPatterns[row][cell_index(offsets, r, c, 4)];
        }
    }
    return ka_err_none;
}

ka_err ka_pal_dpc_fill_cell_class_table(int32_t code, uint32_t table[ka_pal_dpc_table_words],
                                        ka_pal_dpc_cell_offsets offsets)
{
    const int32_t row = pattern_row(code);
    if (row < 0 || table == nullptr)
    {
        return ka_err_argument;
    }
    std::fill(table, table + ka_pal_dpc_table_words, 0u);
    // The code has passed pattern_row, so 256 and above can mean just 256 to 263. This is also
    // what makes the call to class_row_4x4 valid.
    const bool four_by_four = code >= 256;
    const int32_t period = four_by_four ? 4 : 2;
    uint32_t at = 0;
    for (int32_t r = 0; r < 4; ++r)
    {
        for (int32_t c = 0; c < 4; ++c)
        {
            const uint32_t i = cell_index(offsets, r, c, period);
            // For code 4 without offsets, cell 1 has index 1 and class 5. The Bayer index repeats
            // every two cells, so cells 3, 9 and 11 get the same class.
            const uint32_t cls = four_by_four ? kClassIndex4[class_row_4x4(code)][i] : kClassIndex2[row][i];
            std::copy(kClassRecords[cls], kClassRecords[cls] + kRecordWords, table + at);
            at += kRecordWords;
        }
    }
    return ka_err_none;
}

ka_err ka_pal_dpc_select_pattern_table(ka_pal_dpc_cell_offsets offsets, const void *color_filter, uint32_t pattern[16],
                                       uint32_t table[ka_pal_dpc_table_words])
{
    if (color_filter == nullptr || pattern == nullptr || table == nullptr)
    {
        return ka_err_argument;
    }
    const int32_t code = ka_pal_cfa_order(color_filter);
    // Checked before either builder runs, so that a code without tables leaves both outputs
    // untouched.
    if (pattern_row(code) < 0)
    {
        return ka_err_argument;
    }
    // The result can be dropped because the code and the pointer it would reject were checked
    // above.
    ka_pal_dpc_shift_pattern_table(code, pattern, offsets);
    return ka_pal_dpc_fill_cell_class_table(code, table, offsets);
}

ka_err ka_pal_dpc_exposure_ratios(int32_t *count, float ratios[4], const ka_pal_exposure_input *exposures)
{
    if (count == nullptr || ratios == nullptr || exposures == nullptr)
    {
        return ka_err_argument;
    }
    *count = 0;
    const int32_t n = exposures->num_of_exposures;
    // The upper limit also protects the four-element array below. A single exposure leaves through
    // here with count 0, which is not an error.
    if (n < 2 || n > 4)
    {
        return ka_err_none;
    }
    int32_t t[4];
    // Sorted in a copy, so the caller's times keep their order.
    std::copy(exposures->exposure_times, exposures->exposure_times + n, t);
    std::sort(t, t + n);
    // A ratio against a zero (or negative) time means nothing: the gains then stay as they are.
    if (t[0] <= 0)
    {
        return ka_err_none;
    }
    const int32_t e = n - 1;
    for (int32_t i = 0; i < e; ++i)
    {
        // Times 40, 10 and 20 sort to 10, 20 and 40. The ratios become 2, 4 and 1 with count 2,
        // and the fourth entry is not written.
        ratios[i] = static_cast<float>(t[i + 1]) / static_cast<float>(t[0]);
    }
    ratios[e] = 1.0f;
    *count = e;
    return ka_err_none;
}

ka_err ka_pal_dpc_apply_exposure_ratios(ka_pal_dpc_cell_offsets offsets, const void *color_filter,
                                        uint32_t gains_q8[16], int32_t count, const float ratios[4],
                                        uint8_t pattern[16])
{
    if (color_filter == nullptr || gains_q8 == nullptr || ratios == nullptr || pattern == nullptr)
    {
        return ka_err_argument;
    }
    // Count 0 means there is nothing to compensate: gains and pattern stay as they are.
    if (count < 1 || count > 3)
    {
        return ka_err_none;
    }
    uint8_t index[16];
    for (int32_t r = 0; r < 4; ++r)
    {
        for (int32_t c = 0; c < 4; ++c)
        {
            index[r * 4 + c] = ka_pal_cfa_cell(color_filter, cell_index(offsets, r, c, 4));
        }
    }
    // The record comes from the module's characterisation: an exposure it names must exist.
    if (std::any_of(index, index + 16, [count](uint8_t x) { return x > count; }))
    {
        return ka_err_not_found;
    }
    for (uint32_t i = 0; i < 16; ++i)
    {
        if (count > 1)
        {
            // Index 0 reads the closing 1.0 and keeps its gain. With ratios 2, 4 and 1, index 1 is
            // divided by 4 and index 2 by 2, so a gain of 1024 becomes 256 or 512.
            const float ratio = ratios[count - index[i]];
            const float g = static_cast<float>(gains_q8[i]) / ratio;
            // 4294967040 is the largest float below 2 to the power 32; converting a larger,
            // negative or non-finite float to uint32_t is undefined, hence the limit and the
            // fallback to 0. The fraction is cut off, not rounded.
            gains_q8[i] = std::isfinite(g) && g > 0.0f ? static_cast<uint32_t>(std::min(g, 4294967040.0f)) : 0u;
        }
        else
        {
            pattern[i] = index[i];
        }
    }
    return ka_err_none;
}

ka_err ka_pal_dpc_find_same_neighbours(int32_t row, int32_t column, const uint8_t pattern[16], uint8_t value,
                                       int32_t directions[2])
{
    if (pattern == nullptr || directions == nullptr)
    {
        return ka_err_argument;
    }
    struct Step
    {
        int32_t dr, dc, code;
    };
    // The order of the steps fixes the order of the two results: matches on the left and right
    // come out as 3, 1. The default direction pairs follow the same order.
    static constexpr Step kSteps[4] = {{-1, 0, 0}, {1, 0, 2}, {0, -1, 3}, {0, 1, 1}};
    int32_t found = 0;
    for (const Step &s : kSteps)
    {
        // The 4 x 4 pattern repeats across the image, so the cell above row 0 is in row 3 and the
        // cell right of column 3 is in column 0.
        const int32_t r = ka_pal_dpc_mod_positive(row + s.dr, 4), c = ka_pal_dpc_mod_positive(column + s.dc, 4);
        if (pattern[r * 4 + c] != value)
        {
            continue;
        }
        // A third match has to stop here, because directions has room for two. On failure it may
        // already hold codes, so callers must go by the result.
        if (found == 2)
        {
            return ka_err_corrupted;
        }
        directions[found++] = s.code;
    }
    return found == 2 ? ka_err_none : ka_err_corrupted;
}

ka_err ka_pal_dpc_build_exposure_neighbour_table(const uint8_t pattern[16], uint32_t table[ka_pal_dpc_table_words])
{
    if (pattern == nullptr || table == nullptr)
    {
        return ka_err_argument;
    }
    std::fill(table, table + ka_pal_dpc_table_words, 0u);
    uint32_t at = 0;
    for (int32_t r = 0; r < 4; ++r)
    {
        for (int32_t c = 0; c < 4; ++c)
        {
            int32_t directions[2] = {-1, -1};
            if (ka_pal_dpc_find_same_neighbours(r, c, pattern, pattern[r * 4 + c], directions) != ka_err_none)
            {
                // The table is left partly filled at this point. The set-up overwrites it with the
                // default table, and another caller would have to do the same.
                return ka_err_corrupted;
            }
            for (const int32_t d : directions)
            {
                if (d < 0 || d > 3)
                {
                    return ka_err_not_found;
                }
                std::copy(kNeighbourRecords[d], kNeighbourRecords[d] + kNeighbourWords, table + at);
                at += kNeighbourWords;
            }
        }
    }
    return ka_err_none;
}

// The gains are both input and output: the caller fills them first, and a second call on the same
// array would divide them again.
ka_err ka_pal_dpc_setup_2_0(const ka_pal_exposure_input *exposures, ka_pal_dpc_cell_offsets offsets,
                            const void *color_filter, int32_t level, uint32_t default_table[ka_pal_dpc_default_words],
                            uint32_t gains_q8[16], uint32_t neighbours[ka_pal_dpc_table_words], uint32_t blend_knots[4],
                            int32_t blend_values[3], int32_t blend_slopes[3])
{
    if (default_table == nullptr || gains_q8 == nullptr || neighbours == nullptr || blend_knots == nullptr ||
        blend_values == nullptr || blend_slopes == nullptr)
    {
        return ka_err_argument;
    }
    std::copy(kDefaultTable, kDefaultTable + ka_pal_dpc_default_words, default_table);
    // The gains are left as they are on this path, and the blend curve's own result is not
    // reported.
    if (exposures == nullptr || color_filter == nullptr)
    {
        // Without the exposures or the sensor's layout the block works from its default tables.
        std::copy(kDefaultNeighbours.begin(), kDefaultNeighbours.end(), neighbours);
        ka_pal_dpc_set_blend_curve(level, blend_knots, blend_values, blend_slopes);
        return ka_err_argument;
    }
    int32_t count = 0;
    float ratios[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Both pointers were checked above, so the result carries no news. If no ratio applies, count
    // stays 0 and the next call changes nothing.
    ka_pal_dpc_exposure_ratios(&count, ratios, exposures);
    uint8_t pattern[16] = {};
    ka_err result = ka_pal_dpc_apply_exposure_ratios(offsets, color_filter, gains_q8, count, ratios, pattern);
    // The neighbour table is written for two exposures. With count 0, 2 or 3 it keeps what the
    // caller had in it.
    if (count == 1)
    {
        if (result == ka_err_none)
        {
            result = ka_pal_dpc_build_exposure_neighbour_table(pattern, neighbours);
        }
        if (result != ka_err_none)
        {
            // Covers both failures: a cell naming an exposure that does not exist, and a pattern
            // without exactly two matching neighbours. The error stays in the result although the
            // table is usable.
            std::copy(kDefaultNeighbours.begin(), kDefaultNeighbours.end(), neighbours);
        }
    }
    return result | ka_pal_dpc_set_blend_curve(level, blend_knots, blend_values, blend_slopes);
}
