// Phase-detection pixel layout analysis and grid placement.
#include "pal/ka_pal_paf_pattern.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_dpc_patterns.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace
{

// One past the eight groups 0 ... 7 of ka_pal_paf_classify_group, so it never equals a real class.
constexpr uint32_t kClassNone = 8;
// Neither 0 nor 1, so a row without a sub-pattern sets none of the first four descriptor words.
constexpr uint32_t kSubNone = 2;

void log_overflow()
{
    ka_log_write(0, "REZIR: ERROR: Max array size exceeded");
}

// What the descriptor needs of an analysis of one pixel list: whether the grid was filled, whether a layout was
// found, the row count, the first two rows and the pattern.
struct analysis
{
    ka_err filled = ka_err_none;
    bool found = false;
    uint32_t row_count = 0;
    ka_pal_paf_row row0{}, row1{};
    uint32_t pattern = ka_pal_paf_no_pattern;
    uint32_t sub_pattern = 0;
};

// The state must be reset first: filling marks only the listed cells, and the analysis appends
// rows after row_count, so leftovers would mix into the new layout. A refused list returns early
// with found still false.
analysis analyse(ka_pal_paf_pattern_state *state, const ka_cmc_pdaf_pixel_record *pdaf)
{
    analysis a;
    ka_pal_paf_pattern_init(state);
    a.filled = ka_pal_paf_fill_grid(state, pdaf);
    if (a.filled != ka_err_none)
    {
        return a;
    }
    a.found = ka_pal_paf_analyse_grid(state);
    a.row_count = state->row_count;
    if (a.row_count > 0)
    {
        a.row0 = state->rows[0];
        // A layout of one row hands out that row twice, so row1 is usable whenever row_count is
        // not 0.
        a.row1 = a.row_count > 1 ? state->rows[1] : state->rows[0];
    }
    a.pattern = state->pattern;
    a.sub_pattern = state->sub_pattern;
    return a;
}

// The outcome of one pixel list, by the list's own entries.
struct kept_analysis
{
    // Keeps an unused entry from matching an empty list, whose count of 0 it shares.
    bool valid = false;
    uint32_t count = 0;
    ka_cmc_pdaf_pixel pixels[ka_pal_paf_max_pixels] = {};
    analysis result;
};

// Every kernel of a run that has the phase-detection layout, on whichever pipeline thread it runs, analyses the
// same list of the module's characterisation: the outcomes are kept once for the process, the lists the last runs
// analysed, and read by every thread under the lock. The pattern state an analysis needs (about 400 KB) lives only
// while the analysis runs, so no thread keeps one of its own.
constexpr uint32_t kKeptAnalyses = 4;

// A small ring: next is the entry to be overwritten. A hit does not move it, so the entry stored
// longest ago goes first, however often it was read.
struct kept_analyses
{
    std::mutex lock;
    kept_analysis entries[kKeptAnalyses];
    uint32_t next = 0;
};

kept_analyses &analyses()
{
    static kept_analyses kept;
    return kept;
}

bool same_list(const kept_analysis &k, uint32_t count, bool listed, const ka_cmc_pdaf_pixel_record *pdaf)
{
    // Compares the entries by content, not by address. The count must already be cut to
    // ka_pal_paf_max_pixels, or the comparison would run past the kept array.
    return k.valid && k.count == count &&
           (count == 0 || (listed && std::memcmp(k.pixels, pdaf->pixels, count * sizeof(ka_cmc_pdaf_pixel)) == 0));
}

// The analysis of the list, from the kept outcome when the list is the same; false without memory for the state.
bool analyse_cached(const ka_cmc_pdaf_pixel_record *pdaf, analysis *out)
{
    const uint32_t count = std::min<uint32_t>(pdaf->pixel_count, ka_pal_paf_max_pixels);
    const bool listed = count != 0 && pdaf->pixels != nullptr;
    kept_analyses &kept = analyses();
    // The lock is held through the analysis as well, so threads that arrive with the same new list
    // wait and then find it kept instead of each repeating the work.
    std::lock_guard<std::mutex> guard(kept.lock);
    for (const kept_analysis &k : kept.entries)
    {
        if (same_list(k, count, listed, pdaf))
        {
            *out = k.result;
            return true;
        }
    }
    const std::unique_ptr<ka_pal_paf_pattern_state> state(new (std::nothrow) ka_pal_paf_pattern_state);
    if (!state)
    {
        // False means only that the state could not be allocated. A list the grid refuses still
        // returns true, with the reason in out->filled.
        return false;
    }
    *out = analyse(state.get(), pdaf);
    // A list the grid refused (or a missing one) is not kept: its pointer says nothing of the next list.
    if (count == 0 || listed)
    {
        kept_analysis &k = kept.entries[kept.next];
        kept.next = (kept.next + 1) % kKeptAnalyses;
        k.valid = true;
        k.count = count;
        if (listed)
        {
            std::memcpy(k.pixels, pdaf->pixels, count * sizeof(ka_cmc_pdaf_pixel));
        }
        k.result = *out;
    }
    return true;
}

bool rows_match(const ka_pal_paf_pattern_state &s, const uint32_t (&classes)[4])
{
    // Reads four rows without looking at row_count; the caller asks only when there are at least
    // four.
    for (uint32_t k = 0; k < 4; ++k)
    {
        if (s.rows[k].cls != classes[k])
        {
            return false;
        }
    }
    return true;
}

// Pattern of the first four row classes, or 10.
uint32_t four_row_pattern(const ka_pal_paf_pattern_state &s)
{
    struct Row
    {
        uint32_t classes[4];
        uint32_t pattern;
    };
    static constexpr Row kRows[] = {
        {{1, 0, 1, 0}, 0}, {{1, 0, 0, 1}, 4}, {{0, 1, 0, 1}, 1}, {{0, 1, 1, 0}, 5},
        {{3, 3, 3, 3}, 2}, {{3, 2, 3, 2}, 6}, {{2, 2, 2, 2}, 3}, {{2, 3, 2, 3}, 7},
    };
    for (const Row &r : kRows)
    {
        if (rows_match(s, r.classes))
        {
            return r.pattern;
        }
    }
    return ka_pal_paf_no_pattern;
}

uint32_t two_row_pattern(uint32_t c0, uint32_t c1)
{
    struct Row
    {
        uint32_t c0, c1, pattern;
    };
    static constexpr Row kRows[] = {{2, 2, 2}, {2, 3, 6}, {3, 3, 3}, {3, 2, 7}, {1, 0, 0}, {0, 1, 1}};
    for (const Row &r : kRows)
    {
        // The order of the rows counts: classes 1, 0 give pattern 0, while 0, 1 give pattern 1.
        if (r.c0 == c0 && r.c1 == c1)
        {
            return r.pattern;
        }
    }
    return ka_pal_paf_no_pattern;
}

// floor(a / b) for b > 0.
int64_t floor_div(int64_t a, int64_t b)
{
    // C++ division cuts towards zero, so -7 / 2 gives -3 with remainder -1; the correction makes
    // it -4.
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// First position and blocks of the grid along one axis of the cropped image.
struct Axis
{
    int64_t start;
    int64_t blocks;
};
// Works in coordinates of the cropped image. When the crop removes the origin, the start moves on
// by whole blocks until it is inside again. With size 4000, origin 20, block 64 and 100 cropped
// before, the start is -80, moves by 2 x 64 to 48, and 3980 - 128 = 3852 left gives 60 blocks. The
// block must not be 0.
Axis place_axis(int64_t size, int64_t origin, int64_t block, int64_t crop_before, int64_t crop_after, bool vertical)
{
    int64_t start = origin - crop_before;
    int64_t left = vertical ? size : size - origin;
    if (crop_before > origin)
    {
        const int64_t k = (crop_before - origin + block - 1) / block * block;
        start += k;
        left -= k;
    }
    // The vertical case takes the origin off here and the horizontal one above; both come to size
    // less origin, skipped blocks and rear crop.
    const int64_t span = vertical ? left - crop_after - origin : left - crop_after;
    // A crop that leaves nothing makes the span negative, which counts as no blocks.
    return {start, std::max<int64_t>(floor_div(span, block), 0)};
}

// Non-negative remainder; a block of size 0 has phase 0.
uint32_t phase(int64_t position, int64_t block)
{
    // The remainder of a negative position is negative in C++, so the block is added once: -5 in a
    // block of 16 gives 11.
    return block == 0 ? 0u : static_cast<uint32_t>(((position % block) + block) % block);
}

} // namespace

void ka_pal_paf_row_init(ka_pal_paf_row *row)
{
    if (row == nullptr)
    {
        return;
    }
    std::memset(row->types, 0, sizeof row->types);
    // Pixel types kept in a row are 0 and 1, so 2 marks a row that holds none yet. The first type
    // collected overwrites it.
    row->types[0] = 2;
    row->cls = kClassNone;
    row->sub_pattern = kSubNone;
    row->length = 0;
}

void ka_pal_paf_pattern_init(ka_pal_paf_pattern_state *state)
{
    if (state == nullptr)
    {
        return;
    }
    for (ka_pal_paf_row &row : state->rows)
    {
        ka_pal_paf_row_init(&row);
    }
    state->row_count = 0;
    std::memset(state->grid, 0, sizeof state->grid);
    state->pattern = ka_pal_paf_no_pattern;
    state->sub_pattern = kSubNone;
}

void ka_pal_paf_reset_rows(ka_pal_paf_pattern_state *state)
{
    if (state != nullptr)
    {
        // Only the count is cleared; the rows behind it keep their contents until they are
        // overwritten.
        state->row_count = 0;
    }
}

void ka_pal_paf_reset_row(ka_pal_paf_row *row)
{
    if (row != nullptr)
    {
        // The old types stay in place, so readers must go by length and not by the contents of
        // types.
        row->length = 0;
    }
}

uint32_t ka_pal_paf_get_row_count(const ka_pal_paf_pattern_state *state)
{
    return state == nullptr ? 0 : state->row_count;
}

// The row handed out lies inside the state: it lives no longer than the state and changes with the
// next analysis.
ka_err ka_pal_paf_get_row(const ka_pal_paf_pattern_state *state, uint32_t index, const ka_pal_paf_row **row)
{
    if (state == nullptr || row == nullptr || index >= state->row_count)
    {
        return ka_err_argument;
    }
    *row = &state->rows[index];
    return ka_err_none;
}

uint32_t ka_pal_paf_get_pattern(const ka_pal_paf_pattern_state *state)
{
    return state == nullptr ? ka_pal_paf_no_pattern : state->pattern;
}

uint32_t ka_pal_paf_get_sub_pattern(const ka_pal_paf_pattern_state *state)
{
    return state == nullptr ? kSubNone : state->sub_pattern;
}

uint32_t ka_pal_paf_row_length(const ka_pal_paf_row *row)
{
    return row == nullptr ? 0 : row->length;
}

ka_err ka_pal_paf_fill_grid(ka_pal_paf_pattern_state *state, const ka_cmc_pdaf_pixel_record *pdaf)
{
    if (state == nullptr || pdaf == nullptr)
    {
        return ka_err_argument;
    }
    const uint32_t count = std::min<uint32_t>(pdaf->pixel_count, ka_pal_paf_max_pixels);
    // An empty list is no error here; it leaves the grid unmarked, so the analysis finds no rows.
    if (count == 0)
    {
        return ka_err_none;
    }
    if (pdaf->pixels == nullptr)
    {
        return ka_err_argument;
    }
    // The entries come from the module's characterisation: every one must lie on the grid before any is marked.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (pdaf->pixels[i].x >= ka_pal_paf_grid_size || pdaf->pixels[i].y >= ka_pal_paf_grid_size)
        {
            return ka_err_argument;
        }
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const ka_cmc_pdaf_pixel &p = pdaf->pixels[i];
        // The type is stored plus 1 so that 0 can mean an empty cell. If two entries name the same
        // cell, the later one stands.
        state->grid[p.y][p.x] = static_cast<uint16_t>(p.type + 1);
    }
    return ka_err_none;
}

// Reads two grid lines as one row, in cells of 2 x 2 from left to right, each in the order top
// left, top right, bottom left, bottom right. The types are appended to what the row holds, so its
// length must be reset between pairs.
void ka_pal_paf_collect_row_pair(const ka_pal_paf_pattern_state *state, uint32_t pair, ka_pal_paf_row *row)
{
    if (state == nullptr || row == nullptr || pair >= ka_pal_paf_grid_size / 2)
    {
        return;
    }
    const uint16_t *top = state->grid[2 * pair];
    const uint16_t *bottom = state->grid[2 * pair + 1];
    for (uint32_t x = 0; x < ka_pal_paf_grid_size; x += 2)
    {
        const uint16_t cells[4] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
        for (const uint16_t cell : cells)
        {
            // Only types 0 and 1, stored as 1 and 2, take part in the layout; empty cells and
            // other types are passed over.
            if (cell != 1 && cell != 2)
            {
                continue;
            }
            if (row->length >= ka_pal_paf_max_types)
            {
                // A full row keeps the types it has, and each further one is logged and dropped.
                log_overflow();
                continue;
            }
            row->types[row->length++] = cell - 1u;
        }
    }
}

// Gives the index of the group equal to the four types from start on, for example 2 for 0, 1, 0,
// 1, or kClassNone. It does not know the row's length, so the caller must make sure that four
// types are there.
void ka_pal_paf_classify_group(const uint32_t *types, uint32_t *cls, uint32_t start)
{
    if (types == nullptr || cls == nullptr)
    {
        return;
    }
    static constexpr uint32_t kGroups[8][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}, {1, 0, 1, 0},
                                               {0, 0, 1, 1}, {1, 1, 0, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}};
    *cls = kClassNone;
    for (uint32_t g = 0; g < 8; ++g)
    {
        if (std::equal(kGroups[g], kGroups[g] + 4, types + start))
        {
            *cls = g;
            return;
        }
    }
}

// Rows of one to three types have their own rules. From four on, the first group gives the class
// and the rest of the row must repeat it. A row that breaks the repetition returns
// ka_err_corrupted but keeps the class of its first group, so the class and the return value say
// different things.
ka_err ka_pal_paf_classify_row(ka_pal_paf_row *row)
{
    if (row == nullptr)
    {
        return ka_err_corrupted;
    }
    const uint32_t n = std::min(row->length, ka_pal_paf_max_types);
    const uint32_t *t = row->types;
    row->sub_pattern = kSubNone;
    bool matched = true;
    if (n == 0)
    {
        row->cls = kClassNone;
        return ka_err_corrupted;
    }
    if (n == 1)
    {
        row->cls = t[0] != 0 ? 1 : 0;
    }
    else if (n == 2)
    {
        // Numbers the pairs like the groups of four: 0,0 is 0, 1,1 is 1, 0,1 is 2 and 1,0 is 3.
        row->cls = t[0] == 1 ? (t[1] == 1 ? 1 : 3) : (t[1] == 1 ? 2 : 0);
    }
    else if (n == 3)
    {
        const bool zeros = t[0] == 0 && t[1] == 0 && t[2] == 0;
        const bool ones = t[0] == 1 && t[1] == 1 && t[2] == 1;
        row->cls = zeros ? 0 : ones ? 1 : kClassNone;
        if (row->cls == kClassNone)
        {
            return ka_err_corrupted;
        }
    }
    else
    {
        uint32_t cls = kClassNone;
        ka_pal_paf_classify_group(t, &cls, 0);
        row->cls = cls;
        if (cls == kClassNone)
        {
            return ka_err_corrupted;
        }
        uint32_t at = 4;
        for (; at + 4 <= n; at += 4)
        {
            uint32_t next = kClassNone;
            ka_pal_paf_classify_group(t, &next, at);
            // Groups are compared by their unfolded class; folding comes after the loop, because
            // 0,0,1,1 and 0,1,1,0 both fold to class 2 and could no longer be told apart.
            matched = matched && next == cls;
        }
        const uint32_t tail = n - at;
        // One to three types may be left over. The uniform classes accept any such number, the
        // alternating ones just one more pair: 0,1,0,1,0,1 passes as class 2.
        if (tail != 0)
        {
            static constexpr uint32_t kZeros[4] = {0, 0, 0, 0}, kOnes[4] = {1, 1, 1, 1};
            if (cls == 0)
            {
                matched = matched && std::equal(t + at, t + n, kZeros);
            }
            else if (cls == 1)
            {
                matched = matched && std::equal(t + at, t + n, kOnes);
            }
            else if (cls == 2)
            {
                matched = matched && tail == 2 && t[at] == 0 && t[at + 1] == 1;
            }
            else if (cls == 3)
            {
                matched = matched && tail == 2 && t[at] == 1 && t[at + 1] == 0;
            }
            else
            {
                // Classes 4 ... 7 need all four types to show their layout, so a partial group
                // cannot confirm them.
                matched = false;
            }
        }
        // The shifted groups are the same layouts with the other phase first.
        static constexpr uint32_t kFold[4][2] = {{2, 0}, {3, 0}, {2, 1}, {3, 1}};
        // For example, 0,0,1,1 is group 4 and becomes class 2 with sub-pattern 0, and 0,1,1,0 is
        // group 6 and becomes class 2 with sub-pattern 1. Classes 2 and 3 found directly keep
        // kSubNone.
        if (cls >= 4)
        {
            row->cls = kFold[cls - 4][0];
            row->sub_pattern = kFold[cls - 4][1];
        }
    }
    return matched ? ka_err_none : ka_err_corrupted;
}

bool ka_pal_paf_classify_rows(ka_pal_paf_pattern_state *state)
{
    if (state == nullptr || state->row_count == 0)
    {
        return false;
    }
    const uint32_t length = state->rows[0].length;
    bool last = false;
    for (uint32_t r = 0; r < state->row_count; ++r)
    {
        ka_pal_paf_row &row = state->rows[r];
        // Rows of unequal length have no common class layout. The false sends
        // ka_pal_paf_analyse_grid on to its check for twelve rows.
        if (row.length != length)
        {
            return false;
        }
        last = ka_pal_paf_classify_row(&row) == ka_err_none;
        if (row.cls == kClassNone)
        {
            return false;
        }
    }
    return last;
}

// Turns the row classes into a pattern number, so the rows must be classified first. The number is
// stored on failure too, as ka_pal_paf_no_pattern; a layout of three rows always ends that way.
bool ka_pal_paf_decide_pattern(ka_pal_paf_pattern_state *state)
{
    if (state == nullptr)
    {
        return false;
    }
    const uint32_t n = state->row_count;
    const ka_pal_paf_row *rows = state->rows;
    uint32_t pattern = ka_pal_paf_no_pattern;
    if (n == 1)
    {
        pattern = rows[0].cls == 2 ? 2 : rows[0].cls == 3 ? 3 : ka_pal_paf_no_pattern;
    }
    else if (n == 2)
    {
        pattern = two_row_pattern(rows[0].cls, rows[1].cls);
    }
    else if (n >= 4)
    {
        pattern = four_row_pattern(*state);
        if (pattern != ka_pal_paf_no_pattern)
        {
            // Rows after the fourth must repeat the first four in turn: with six rows, row 4 must
            // equal row 0 and row 5 row 1.
            for (uint32_t k = 4; k < n; ++k)
            {
                if (rows[k].cls != rows[k % 4].cls)
                {
                    pattern = ka_pal_paf_no_pattern;
                    break;
                }
            }
        }
        else if (n == 8)
        {
            // Its first four classes 0, 0, 1, 1 are not in the four-row table, which is why this
            // layout is looked for only after that table has failed.
            static constexpr uint32_t kEight[8] = {0, 0, 1, 1, 1, 1, 0, 0};
            bool same = true;
            for (uint32_t k = 0; k < 8; ++k)
            {
                same = same && rows[k].cls == kEight[k];
            }
            if (same)
            {
                pattern = 8;
                state->sub_pattern = 0;
            }
        }
    }
    state->pattern = pattern;
    return pattern != ka_pal_paf_no_pattern;
}

// Collects the rows from the filled grid, classifies them and decides the pattern. Rows are added
// after row_count, so the state must come freshly initialised and filled, or with its rows reset.
bool ka_pal_paf_analyse_grid(ka_pal_paf_pattern_state *state)
{
    if (state == nullptr)
    {
        return false;
    }
    ka_pal_paf_row working;
    ka_pal_paf_row_init(&working);
    for (uint32_t pair = 0; pair < ka_pal_paf_grid_size / 2; ++pair)
    {
        ka_pal_paf_collect_row_pair(state, pair, &working);
        // Line pairs without a phase-detection pixel make no row, so row_count counts occupied
        // pairs and says nothing of the distance between them.
        if (working.length == 0)
        {
            continue;
        }
        if (state->row_count >= ka_pal_paf_max_rows)
        {
            log_overflow();
        }
        else
        {
            state->rows[state->row_count++] = working;
        }
        // Needed after an overflow as well, or the types of the next pair would be appended to
        // this one.
        ka_pal_paf_reset_row(&working);
    }
    if (ka_pal_paf_classify_rows(state))
    {
        return ka_pal_paf_decide_pattern(state);
    }
    // The one layout whose rows differ in length: twelve rows in the order 2, 4, 2.
    static constexpr uint32_t kTwelve[12] = {2, 4, 2, 2, 4, 2, 2, 4, 2, 2, 4, 2};
    // The number of rows and their lengths alone decide this layout; the row classes play no part.
    if (state->row_count != 12)
    {
        return false;
    }
    for (uint32_t k = 0; k < 12; ++k)
    {
        if (state->rows[k].length != kTwelve[k])
        {
            return false;
        }
    }
    state->pattern = 9;
    // The type of the first pixel, 0 or 1, tells the two variants apart and ends up in descriptor
    // word 49.
    state->sub_pattern = state->rows[0].types[0];
    return true;
}

// Checks the input, analyses the pixel list and places the grid in the cropped image. The
// descriptor is built in a local array and copied at the end, so the early error returns leave
// desc as it was.
ka_err ka_pal_dpc_fill_paf_pattern(const ka_isp_vyr_resolution_info *history, const ka_cmc_pdaf_pixel_record *pdaf,
                                   const void *color_filter, ka_pal_paf_pattern_desc desc,
                                   ka_pal_paf_pattern_state *state)
{
    if (pdaf == nullptr || desc == nullptr || history == nullptr || color_filter == nullptr)
    {
        return ka_err_argument;
    }
    if (pdaf->pixel_count > ka_pal_paf_max_pixels)
    {
        return ka_err_corrupted;
    }
    // place_axis divides by the block size, so a block of 0 must be turned away before it.
    if (pdaf->block_width == 0 || pdaf->block_height == 0)
    {
        return ka_err_unsupported;
    }
    analysis own;
    // A caller that passes a state gets a fresh analysis and can read the rows from it afterwards;
    // without one the kept outcomes are used.
    if (state != nullptr)
    {
        own = analyse(state, pdaf);
    }
    else if (!analyse_cached(pdaf, &own))
    {
        return ka_err_nomemory;
    }
    const analysis *a = &own;
    if (a->filled != ka_err_none)
    {
        return ka_err_argument;
    }
    // Reached by an empty list and by one that has no pixel of type 0 or 1.
    if (a->row_count == 0)
    {
        return ka_err_argument;
    }
    if (!a->found)
    {
        return ka_err_unsupported;
    }

    const ka_pal_paf_row &row0 = a->row0;
    const ka_pal_paf_row &row1 = a->row1;
    uint32_t d[ka_pal_paf_desc_words] = {};
    d[0] = row0.sub_pattern == 0;
    d[1] = row0.sub_pattern == 1;
    d[2] = row1.sub_pattern == 0;
    d[3] = row1.sub_pattern == 1;

    const ka_isp_vyr_crop &crop = history->input_crop;
    const int64_t bw = pdaf->block_width, bh = pdaf->block_height;
    const Axis x = place_axis(ka_pal_cfa_sensor_width(color_filter), pdaf->start_x, bw, crop.left, crop.right, false);
    const Axis y = place_axis(ka_pal_cfa_sensor_height(color_filter), pdaf->start_y, bh, crop.top, crop.bottom, true);
    // Pixels of one row in a block times the blocks across: rows of 4 and 60 blocks give 240. Word
    // 5 is the same count downwards, rows times blocks.
    d[4] = static_cast<uint32_t>(row0.length * x.blocks);
    d[5] = static_cast<uint32_t>(y.blocks * a->row_count);
    d[6] = static_cast<uint32_t>(x.start);
    d[7] = static_cast<uint32_t>(x.start + x.blocks * bw);
    // The end is exclusive: a start of 48 and 60 blocks of 64 give 3888.
    d[8] = static_cast<uint32_t>(y.start);
    d[9] = static_cast<uint32_t>(y.start + y.blocks * bh);
    for (uint32_t w = 10; w <= 13; ++w)
    {
        d[w] = 1;
    }
    d[46] = 32;
    const uint32_t pattern = a->pattern;
    if (pattern == 8)
    {
        d[14] = d[17] = d[18] = d[21] = 1;
        // Replaces the general count above: the eight rows of a block count as four.
        d[5] = static_cast<uint32_t>(y.blocks * 4);
        d[46] = 8;
        d[48] = 2;
        d[49] = a->sub_pattern == 0;
    }
    else if (pattern == 9)
    {
        d[47] = 1;
        // The rows have no common length, so row0.length would be wrong here. The twelve rows hold
        // 4 x (2 + 4 + 2) = 32 pixels a block, counted as 4 across and 8 down.
        d[4] = static_cast<uint32_t>(x.blocks * 4);
        d[5] = static_cast<uint32_t>(y.blocks * 8);
        d[48] = 2;
        d[49] = a->sub_pattern == 0;
    }
    else
    {
        // Patterns 0, 1, 4 and 5 are made of rows with a single type each, classes 0 and 1;
        // patterns 2, 3, 6 and 7 come from rows that mix both types.
        d[48] = (pattern == 0 || pattern == 1 || pattern == 4 || pattern == 5) ? 1 : 3;
        d[49] = pattern;
    }
    std::copy(d, d + ka_pal_paf_desc_words, desc);
    // A layout of a single row fills desc and still returns ka_err_argument, so that error does
    // not mean that desc is untouched.
    return a->row_count == 1 ? ka_err_argument : ka_err_none;
}

ka_err ka_pal_dpc_fill_paf_positions(const ka_isp_vyr_resolution_info *history, const ka_cmc_pdaf_pixel_record *pdaf,
                                     uint32_t list[ka_pal_paf_position_words])
{
    if (pdaf == nullptr || list == nullptr || history == nullptr)
    {
        return ka_err_argument;
    }
    // Each of the five lists has room for ka_pal_paf_max_pixels entries, so a longer pixel list is
    // refused before anything is written.
    if (pdaf->pixel_count > ka_pal_paf_max_pixels)
    {
        return ka_err_corrupted;
    }
    if (pdaf->pixel_count != 0 && pdaf->pixels == nullptr)
    {
        return ka_err_argument;
    }
    uint32_t *enable = list, *width = list + 32, *height = list + 64, *x_phase = list + 96, *y_phase = list + 128;
    // Only the enable words are cleared; past pixel_count the other four lists keep what the
    // caller had in them.
    std::fill(enable, enable + ka_pal_paf_max_pixels, 0u);
    const int32_t bw = pdaf->block_width, bh = pdaf->block_height;
    for (uint32_t i = 0; i < pdaf->pixel_count; ++i)
    {
        const ka_cmc_pdaf_pixel &p = pdaf->pixels[i];
        enable[i] = 1;
        width[i] = static_cast<uint32_t>(bw);
        height[i] = static_cast<uint32_t>(bh);
        // Folds the pixel's place in the cropped image back into one block: x = 10, start 20, crop
        // 100 and block 64 give -70, which becomes phase 58. A block of 0 is not refused here and
        // gives phase 0.
        x_phase[i] = phase(static_cast<int64_t>(p.x) - history->input_crop.left + pdaf->start_x, bw);
        y_phase[i] = phase(static_cast<int64_t>(p.y) - history->input_crop.top + pdaf->start_y, bh);
    }
    return ka_err_none;
}
