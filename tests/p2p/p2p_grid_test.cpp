// The fragment-grid calculator: the cell range of each pass, the overlap removal between the fragments of one
// frame, the bounds check (nothing written on failure), the derived lines per set and the descriptors; and the
// fragment-size user parameter.
#include "p2p/kernels/ka_p2p_grid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

struct grid_case
{
    const char *name;
    uint32_t mode;
    ka_p2p_fragment_desc fragment;
    ka_p2p_grid_config grid;
    int16_t alignment;
    uint32_t limit;
    ka_err status;
    ka_p2p_grid_rect rect; // expected when status is 0
};

// grid: columns, rows, cell width, cell height, lines per set, x origin, y origin
const grid_case kCases[] = {
    // Touched cells: (100 / 16) = 6 aligned down to 4; ceil(300 / 16) = 19, one past aligned up to 20.
    {"touched_aligned", 0, {200, 100, 100, 0}, {32, 16, 16, 16, 4, 0, 0}, 4, 0, 0, {4, 0, 16, 7}},
    // Grid points: the next multiple of 4 strictly above 19, one more row than the touched cells.
    {"points_aligned", 1, {200, 100, 100, 0}, {32, 16, 16, 16, 4, 0, 0}, 4, 0, 0, {4, 0, 16, 8}},
    {"points_alignment_1", 1, {200, 100, 100, 0}, {32, 16, 16, 16, 4, 0, 0}, 1, 0, 0, {6, 0, 14, 8}},
    // Right edge: ceil(320 / 16) = 20 cells, the extra grid-point column needs a 21st.
    {"points_right_edge_fits", 1, {320, 16, 0, 0}, {21, 2, 16, 16, 1, 0, 0}, 1, 0, 0, {0, 0, 21, 2}},
    {"points_right_edge_leaves", 1, {320, 16, 0, 0}, {20, 2, 16, 16, 1, 0, 0}, 1, 0, ka_err_not_found, {}},
    {"touched_right_edge_fits", 0, {320, 16, 0, 0}, {20, 1, 16, 16, 1, 0, 0}, 1, 0, 0, {0, 0, 20, 1}},
    {"touched_past_right_edge", 0, {321, 16, 0, 0}, {20, 1, 16, 16, 1, 0, 0}, 1, 0, ka_err_not_found, {}},
    {"touched_bottom_edge_fits", 0, {16, 32, 0, 0}, {1, 2, 16, 16, 1, 0, 0}, 1, 0, 0, {0, 0, 1, 2}},
    {"touched_past_bottom_edge", 0, {16, 33, 0, 0}, {1, 2, 16, 16, 1, 0, 0}, 1, 0, ka_err_not_found, {}},
    {"points_bottom_edge_leaves", 1, {16, 32, 0, 0}, {2, 2, 16, 16, 1, 0, 0}, 1, 0, ka_err_not_found, {}},
    // The grid origin moves the fragment relative to the grid.
    {"touched_origin", 0, {64, 64, 96, 96}, {16, 16, 16, 16, 1, 32, 32}, 1, 0, 0, {4, 4, 4, 4}},
    // Whole cells of a frame-wide fragment: floor(1920 / 64) = 30 aligned down to 28, clamped to the grid.
    {"whole_frame", 2, {1920, 1080, 0, 0}, {32, 17, 64, 64, 1, 0, 0}, 4, 0, 0, {0, 0, 28, 16}},
    {"whole_frame_grid_at_limit", 2, {1920, 1080, 0, 0}, {28, 16, 64, 64, 1, 0, 0}, 4, 0, 0, {0, 0, 28, 16}},
    {"whole_frame_grid_below", 2, {1920, 1080, 0, 0}, {27, 15, 64, 64, 1, 0, 0}, 4, 0, 0, {0, 0, 27, 15}},
    {"whole_cells_partial_ends", 2, {100, 100, 10, 10}, {32, 32, 16, 16, 1, 0, 0}, 1, 0, 0, {1, 1, 5, 5}},
    {"whole_cells_above_mode_2", 3, {100, 100, 10, 10}, {32, 32, 16, 16, 1, 0, 0}, 1, 0, 0, {1, 1, 5, 5}},
    // Starting left of and above the grid: the part starts at the grid's first cell.
    {"whole_cells_before_origin", 2, {200, 200, 0, 0}, {32, 32, 16, 16, 1, 100, 100}, 1, 0, 0, {0, 0, 6, 6}},
    // Ending left of and above the grid: an empty part, not a negative count.
    {"whole_cells_end_before_origin", 2, {50, 50, 0, 0}, {32, 32, 16, 16, 1, 100, 100}, 1, 0, 0, {0, 0, 0, 0}},
    // Zero cell sizes and alignment never divide.
    {"touched_zero_alignment", 0, {200, 100, 100, 0}, {32, 16, 16, 16, 1, 0, 0}, 0, 0, 0, {0, 0, 0, 7}},
    {"touched_zero_cells", 0, {200, 100, 100, 0}, {32, 16, 0, 0, 1, 0, 0}, 1, 0, 0, {0, 0, 0, 0}},
    {"points_zero_cells", 1, {200, 100, 100, 0}, {32, 16, 0, 0, 1, 0, 0}, 1, 0, 0, {0, 0, 1, 1}},
    {"whole_cells_zero_cells", 2, {200, 100, 100, 0}, {32, 16, 0, 0, 1, 0, 0}, 0, 0, 0, {0, 0, 0, 0}},
};

class GridCalculate : public ::testing::TestWithParam<grid_case>
{
};

TEST_P(GridCalculate, PartOfTheGrid)
{
    const grid_case &c = GetParam();
    ka_p2p_grid_rect rects[2];
    std::memset(rects, 0xAB, sizeof(rects));
    ka_p2p_frame_grid_desc frame{};
    ka_p2p_grid_summary summary{};
    std::memset(&frame, 0xCD, sizeof(frame));
    std::memset(&summary, 0xCD, sizeof(summary));
    const ka_p2p_frame_grid_desc frame_before = frame;
    const ka_p2p_grid_summary summary_before = summary;

    ASSERT_EQ(ka_p2p_grid_calculate(c.mode, &c.fragment, &c.grid, c.alignment, c.limit, &frame, rects, 0, &summary),
              c.status);
    if (c.status != 0)
    {
        // Nothing is written when the part leaves the grid.
        EXPECT_EQ(std::memcmp(&frame, &frame_before, sizeof(frame)), 0);
        EXPECT_EQ(std::memcmp(&summary, &summary_before, sizeof(summary)), 0);
        EXPECT_EQ(rects[0].first_column, 0xABAB);
        return;
    }
    EXPECT_EQ(rects[0].first_column, c.rect.first_column);
    EXPECT_EQ(rects[0].first_row, c.rect.first_row);
    EXPECT_EQ(rects[0].width, c.rect.width);
    EXPECT_EQ(rects[0].height, c.rect.height);
    EXPECT_EQ(rects[1].first_column, 0xABAB) << "only the current entry is written";
    EXPECT_EQ(frame.width, c.rect.width);
    EXPECT_EQ(summary.width, c.rect.width);
    EXPECT_EQ(summary.height, c.rect.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridCalculate, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GridCalculate, DescriptorAndSummaryFields)
{
    // Touched cells 4..20 of x = 100 (phase 64 - 100 = -36), rows 1..8 of y = 20 (phase 16 - 20 = -4).
    const ka_p2p_fragment_desc fragment{200, 100, 100, 20};
    const ka_p2p_grid_config grid{32, 16, 16, 16, 3, 0, 0};
    ka_p2p_grid_rect rect{};
    ka_p2p_frame_grid_desc frame{};
    ka_p2p_grid_summary summary{};
    ASSERT_EQ(ka_p2p_grid_calculate(0, &fragment, &grid, 4, 160, &frame, &rect, 0, &summary), 0);
    EXPECT_EQ(rect.first_row, 1);
    EXPECT_EQ(rect.height, 7);
    const uint16_t expect_frame[10] = {16,  3,  1, 3, 16, 16, static_cast<uint16_t>(-36), static_cast<uint16_t>(-4),
                                       200, 100};
    EXPECT_EQ(std::memcmp(&frame, expect_frame, sizeof(expect_frame)), 0);
    const uint16_t expect_summary[7] = {16, 7, 16, 16, 3, static_cast<uint16_t>(-36), static_cast<uint16_t>(-4)};
    EXPECT_EQ(std::memcmp(&summary, expect_summary, sizeof(expect_summary)), 0);
}

TEST(GridCalculate, LinesPerSetFromLimit)
{
    // A part 20 cells wide under limit 160 holds 8 rows per set; the set count rounds the rows up.
    struct
    {
        uint16_t rows;
        uint16_t sets;
    } rows_cases[] = {{16, 2}, {17, 3}, {20, 3}, {8, 1}};
    for (const auto &c : rows_cases)
    {
        const ka_p2p_fragment_desc fragment{320, static_cast<uint16_t>(c.rows * 16), 0, 0};
        const ka_p2p_grid_config grid{20, 32, 16, 16, 0, 0, 0};
        ka_p2p_frame_grid_desc frame{};
        ka_p2p_grid_summary summary{};
        ASSERT_EQ(ka_p2p_grid_calculate(0, &fragment, &grid, 1, 160, &frame, nullptr, 0, &summary), 0);
        EXPECT_EQ(frame.lines_per_set, 8);
        EXPECT_EQ(summary.lines_per_set, 8);
        EXPECT_EQ(frame.set_count, c.sets) << c.rows << " rows";
    }
    // An empty part keeps lines per set 0 and counts no sets.
    const ka_p2p_fragment_desc empty{50, 50, 0, 0};
    const ka_p2p_grid_config grid{20, 32, 16, 16, 0, 100, 100};
    ka_p2p_frame_grid_desc frame{};
    ASSERT_EQ(ka_p2p_grid_calculate(2, &empty, &grid, 1, 160, &frame, nullptr, 0, nullptr), 0);
    EXPECT_EQ(frame.lines_per_set, 0);
    EXPECT_EQ(frame.set_count, 0);
}

// Whole cells of two or three fragments of one frame, computed in order into one array.
struct overlap_case
{
    const char *name;
    std::vector<ka_p2p_fragment_desc> fragments; // the last one is checked
    uint16_t first_column;
    uint16_t width;
};

// 64-pixel cells, 30 x 17 grid at the origin.
const overlap_case kOverlap[] = {
    // Earlier part 0..15; the current part 14..30 overlaps it by one cell and starts after it.
    {"left_end_one_cell", {{1000, 1080, 0, 0}, {1024, 1080, 896, 0}}, 15, 15},
    // The earlier part ends exactly where the current one starts: no overlap, nothing cut.
    {"left_end_touching", {{960, 1080, 0, 0}, {960, 1080, 960, 0}}, 15, 15},
    // The earlier part covers the right end.
    {"right_end", {{960, 1080, 960, 0}, {1280, 1080, 0, 0}}, 0, 15},
    // An earlier part inside the current one leaves it whole.
    {"inside", {{320, 1080, 640, 0}, {1920, 1080, 0, 0}}, 0, 30},
    // An earlier part spanning the current one leaves it empty.
    {"spanning", {{1920, 1080, 0, 0}, {640, 1080, 640, 0}}, 10, 0},
    // Rows that do not overlap keep the columns.
    {"rows_apart", {{1920, 512, 0, 0}, {1920, 512, 0, 512}}, 0, 30},
    // Each earlier fragment is taken in order: 0..10 then 10..20 leave 20..30.
    {"two_earlier", {{640, 1080, 0, 0}, {1280, 1080, 0, 0}, {1920, 1080, 0, 0}}, 20, 10},
};

class GridOverlap : public ::testing::TestWithParam<overlap_case>
{
};

TEST_P(GridOverlap, EarlierFragmentsOwnTheirCells)
{
    const overlap_case &c = GetParam();
    const ka_p2p_grid_config grid{30, 17, 64, 64, 1, 0, 0};
    ka_p2p_grid_rect rects[KA_P2P_MAX_FRAGMENTS]{};
    for (uint32_t i = 0; i < c.fragments.size(); ++i)
        ASSERT_EQ(ka_p2p_grid_calculate(2, &c.fragments[i], &grid, 1, 0, nullptr, rects, i, nullptr), 0);
    const ka_p2p_grid_rect &last = rects[c.fragments.size() - 1];
    EXPECT_EQ(last.first_column, c.first_column);
    EXPECT_EQ(last.width, c.width);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridOverlap, ::testing::ValuesIn(kOverlap),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GridOverlap, OnlyTheWholeCellsPassCutsAndNullRectsAreAccepted)
{
    const ka_p2p_grid_config grid{30, 17, 64, 64, 1, 0, 0};
    const ka_p2p_fragment_desc fragment{640, 1080, 640, 0};
    ka_p2p_grid_rect rects[2] = {{0, 0, 30, 17}, {}};
    ASSERT_EQ(ka_p2p_grid_calculate(0, &fragment, &grid, 1, 0, nullptr, rects, 1, nullptr), 0);
    EXPECT_EQ(rects[1].first_column, 10);
    EXPECT_EQ(rects[1].width, 10);
    ka_p2p_grid_summary summary{};
    ASSERT_EQ(ka_p2p_grid_calculate(2, &fragment, &grid, 1, 0, nullptr, nullptr, 3, &summary), 0);
    EXPECT_EQ(summary.width, 10);
}

TEST(CopyU16Pair, WritesWidthAndHeightAsTwoWords)
{
    const ka_p2p_fragment_desc fragment{1920, 1080, 640, 480};
    uint8_t entry[12];
    std::memset(entry, 0xFF, sizeof(entry));
    ASSERT_EQ(ka_p2p_copy_u16_pair(nullptr, 0, 1, 0, &fragment, 8, entry), 0);
    uint32_t words[3];
    std::memcpy(words, entry, sizeof(words));
    EXPECT_EQ(words[0], 1920u);
    EXPECT_EQ(words[1], 1080u);
    EXPECT_EQ(words[2], 0xFFFFFFFFu) << "nothing past the 8-byte entry";
}

} // namespace
