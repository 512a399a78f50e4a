// Phase-detection pixel layouts: row classes, patterns, grid placement, positions and the record checks.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_paf_pattern.h"
#include "pal_log_capture.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// A state whose rows the test writes directly.
class PalPafRows : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        state_ = std::make_unique<ka_pal_paf_pattern_state>();
        // Must run before AddRow(), which uses the state's row count as its write index.
        ka_pal_paf_pattern_init(state_.get());
    }
    // Writes just the types and the length; the class is worked out later by Decide(). There is no
    // bounds check, so a test must stay within the state's row and type arrays.
    void AddRow(const std::vector<uint32_t> &types)
    {
        ka_pal_paf_row &row = state_->rows[state_->row_count++];
        std::copy(types.begin(), types.end(), row.types);
        row.length = static_cast<uint32_t>(types.size());
    }
    // Runs the two steps in the order they depend on: the pattern is decided from the row classes.
    // 100 marks a failed classification and cannot be mistaken for a pattern here, as the tests
    // expect values up to 10, where 10 means that no pattern fits.
    uint32_t Decide()
    {
        if (!ka_pal_paf_classify_rows(state_.get()))
        {
            return 100;
        }
        ka_pal_paf_decide_pattern(state_.get());
        return state_->pattern;
    }
    std::unique_ptr<ka_pal_paf_pattern_state> state_;
};

TEST_F(PalPafRows, RowClasses)
{
    struct Case
    {
        std::vector<uint32_t> types;
        // 0 stands for all zeros, 1 for all ones, 2 for a mixed row starting with 0 and 3 for one
        // starting with 1. 8 means the opening group is not recognised.
        uint32_t cls;
        // 0 marks groups such as 0,0,1,1, 1 marks groups such as 0,1,1,0, and 2 is the value for
        // all other rows.
        uint32_t sub;
        // 8 reports failure in two ways: with class 8 when the first group is unknown, or with a
        // valid class when a later group or the tail breaks the repetition.
        ka_err result;
    };
    const Case cases[] = {
        {{}, 8, 2, 8},
        {{0}, 0, 2, 0},
        {{1}, 1, 2, 0},
        {{1, 1}, 1, 2, 0},
        {{1, 0}, 3, 2, 0},
        {{0, 1}, 2, 2, 0},
        {{0, 0}, 0, 2, 0},
        {{0, 0, 0}, 0, 2, 0},
        {{1, 1, 1}, 1, 2, 0},
        {{0, 1, 0}, 8, 2, 8},
        {{0, 1, 0, 1}, 2, 2, 0},
        {{1, 0, 1, 0}, 3, 2, 0},
        {{0, 0, 1, 1}, 2, 0, 0},
        {{1, 1, 0, 0}, 3, 0, 0},
        {{0, 1, 1, 0}, 2, 1, 0},
        {{1, 0, 0, 1}, 3, 1, 0},
        {{1, 1, 1, 0}, 8, 2, 8},
        {{0, 1, 0, 1, 0, 1, 0, 1}, 2, 2, 0},
        {{0, 1, 0, 1, 1, 0, 1, 0}, 2, 2, 8}, // a later group differs
        {{0, 1, 0, 1, 0, 1}, 2, 2, 0},       // tail {0, 1}
        {{0, 1, 0, 1, 0}, 2, 2, 8},          // tail too short
        {{1, 0, 1, 0, 1, 0}, 3, 2, 0},
        {{0, 0, 0, 0, 0, 0, 0}, 0, 2, 0},
        {{0, 0, 0, 0, 0, 1}, 0, 2, 8},
        {{1, 1, 1, 1, 1}, 1, 2, 0},
        {{0, 0, 1, 1, 0, 0}, 2, 0, 8}, // shifted groups take no tail
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.types));
        ka_pal_paf_row row;
        // A fresh row for each case, so neither a class nor leftover types carry over from the one
        // before.
        ka_pal_paf_row_init(&row);
        std::copy(c.types.begin(), c.types.end(), row.types);
        row.length = static_cast<uint32_t>(c.types.size());
        EXPECT_EQ(ka_pal_paf_classify_row(&row), c.result);
        EXPECT_EQ(row.cls, c.cls);
        EXPECT_EQ(row.sub_pattern, c.sub);
    }
}

TEST_F(PalPafRows, PatternsOfTwoAndFourRows)
{
    // Both rows classify alone, as classes 2 and 3; the pattern comes from the pair and its order.
    AddRow({0, 1, 0, 1});
    AddRow({1, 0, 1, 0});
    EXPECT_EQ(Decide(), 6u);
}

TEST_F(PalPafRows, FourClassThreeRowsAreTwoButTwoAreThree)
{
    for (int i = 0; i < 4; ++i)
    {
        AddRow({1, 0, 1, 0});
    }
    EXPECT_EQ(Decide(), 2u);
    // Shortening the count reuses the rows already stored. One or two class 3 rows give 3, four
    // give 2, and three match nothing, so the result depends on the number of rows as well as on
    // their class.
    state_->row_count = 2;
    EXPECT_EQ(Decide(), 3u);
    state_->row_count = 1;
    EXPECT_EQ(Decide(), 3u);
    state_->row_count = 3;
    EXPECT_EQ(Decide(), 10u);
}

TEST_F(PalPafRows, EightRowsOfZeroZeroOneOne)
{
    const std::vector<uint32_t> zeros = {0, 0}, ones = {1, 1};
    // Each row holds a single repeated type, so the 0,0,1,1 sequence runs down the rows and not
    // along them.
    for (const auto &r : {zeros, zeros, ones, ones, ones, ones, zeros, zeros})
    {
        AddRow(r);
    }
    EXPECT_EQ(Decide(), 8u);
    EXPECT_EQ(state_->sub_pattern, 0u);
    // The first four rows still classify, hence 10 and not 100: the sequence is accepted only with
    // all eight.
    state_->row_count = 4;
    EXPECT_EQ(Decide(), 10u);
}

TEST_F(PalPafRows, FurtherRowsMustRepeatTheFirstFour)
{
    for (const auto &r : {std::vector<uint32_t>{1}, {0}, {1}, {0}, {1}, {0}})
    {
        AddRow(r);
    }
    EXPECT_EQ(Decide(), 0u);
    // Row 5 must equal row 1, which is 0. The edit takes effect because Decide() classifies the
    // rows again from their types.
    state_->rows[5].types[0] = 1;
    EXPECT_EQ(Decide(), 10u);
}

TEST_F(PalPafRows, UnequalLengthsFailUnlessTheTwelveRowLayout)
{
    AddRow({0, 1});
    AddRow({0, 1, 0, 1});
    // Either row passes on its own as class 2; it is the difference between 2 and 4 types that
    // fails the whole set.
    EXPECT_EQ(Decide(), 100u);
}

TEST_F(PalPafRows, RowAndTypeOverflowIsDroppedWithTheMessage)
{
    LogCapture log;
    // Every cell of every grid row holds a type: 512 types per row pair and 128 pairs.
    for (auto &line : state_->grid)
    {
        // A row pair reads two grid lines of 256 cells, which gives the 512 types.
        std::fill(std::begin(line), std::end(line), 1);
    }
    ka_pal_paf_row row;
    ka_pal_paf_row_init(&row);
    // Collection stops at the limit and logs; the row keeps the types that fitted, with its length
    // at the maximum.
    ka_pal_paf_collect_row_pair(state_.get(), 0, &row);
    EXPECT_EQ(row.length, ka_pal_paf_max_types);
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: Max array size exceeded");
    // Valid pairs are 0 to 127. The row is passed in full, so an unchanged length shows that it
    // was neither cleared nor extended.
    ka_pal_paf_collect_row_pair(state_.get(), 128, &row); // past the grid: nothing
    EXPECT_EQ(row.length, ka_pal_paf_max_types);
    ka_pal_paf_analyse_grid(state_.get());
    EXPECT_EQ(state_->row_count, 128u);
}

TEST_F(PalPafRows, AccessorsAndReset)
{
    AddRow({0, 1});
    const ka_pal_paf_row *row = nullptr;
    EXPECT_EQ(ka_pal_paf_get_row(state_.get(), 0, &row), 0);
    EXPECT_EQ(ka_pal_paf_row_length(row), 2u);
    // One row is stored, so index 1 is the first invalid one; it is reported as 32.
    EXPECT_EQ(ka_pal_paf_get_row(state_.get(), 1, &row), 32);
    EXPECT_EQ(ka_pal_paf_get_row_count(state_.get()), 1u);
    ka_pal_paf_reset_rows(state_.get());
    EXPECT_EQ(ka_pal_paf_get_row_count(state_.get()), 0u);
    // Reset brings back the undecided values, pattern 10 and sub-pattern 2, along with the empty
    // row list.
    EXPECT_EQ(ka_pal_paf_get_pattern(state_.get()), 10u);
    EXPECT_EQ(ka_pal_paf_get_sub_pattern(state_.get()), 2u);
    ka_pal_paf_row fresh;
    ka_pal_paf_row_init(&fresh);
    // An unused type is 2, which cannot be confused with the phases 0 and 1.
    EXPECT_EQ(fresh.types[0], 2u);
    EXPECT_EQ(fresh.cls, 8u);
}

// A pixel record, sensor and history for the whole analysis.
class PalPafPattern : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        record_.start_x = 4;
        record_.start_y = 8;
        record_.block_width = 16;
        record_.block_height = 16;
        const uint16_t width = 4208, height = 3120;
        std::memcpy(cfa_.data() + ka_cmc_color_filter_width_at, &width, 2);
        std::memcpy(cfa_.data() + ka_cmc_color_filter_height_at, &height, 2);
    }
    // The record points into pixels_, so the move has to come before data() is taken, and later
    // changes to the vector need another call.
    void Pixels(std::vector<ka_cmc_pdaf_pixel> pixels)
    {
        pixels_ = std::move(pixels);
        record_.pixels = pixels_.data();
        record_.pixel_count = static_cast<uint16_t>(pixels_.size());
    }
    // No state is passed, so the analysis runs with the default argument. desc_ is not cleared
    // between calls and keeps earlier words when a fill writes nothing.
    ka_err Fill()
    {
        return ka_pal_dpc_fill_paf_pattern(&history_, &record_, cfa_.data(), desc_);
    }
    ka_cmc_pdaf_pixel_record record_{};
    std::vector<ka_cmc_pdaf_pixel> pixels_;
    std::array<uint8_t, 40> cfa_{};
    ka_isp_vyr_resolution_info history_{};
    uint32_t desc_[ka_pal_paf_desc_words] = {};
};

TEST_F(PalPafPattern, TwoRowLayoutAndItsGrid)
{
    // Grid rows 0-1 give types 0,1,0,1 and rows 2-3 give 1,0,1,0: pattern 6.
    Pixels({{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 1}, {0, 2, 1}, {1, 2, 0}, {2, 2, 1}, {3, 2, 0}});
    history_.input_crop = {10, 0, 0, 0};
    ASSERT_EQ(Fill(), 0);
    EXPECT_EQ(desc_[49], 6u);
    EXPECT_EQ(desc_[48], 3u);
    EXPECT_EQ(desc_[6], 10u); // crop left 10 past X0 4: k = 16, start 10
    // Width left 4208 - 4 - 16 = 4188: 261 blocks of 16 across, 4 types each.
    EXPECT_EQ(desc_[4], 4u * 261);
    // The end is the start plus the whole blocks: 10 + 261 x 16 = 4186.
    EXPECT_EQ(desc_[7], 10u + 261 * 16);
    // The top crop is 0, so the vertical start stays at the record's 8.
    EXPECT_EQ(desc_[8], 8u);
    // Two type rows for each block down: 3112 / 16 = 194.5 gives 194 blocks and 388 rows.
    EXPECT_EQ(desc_[5], 2u * ((3120 - 8) / 16));
    EXPECT_EQ(desc_[10], 1u);
    EXPECT_EQ(desc_[13], 1u);
    EXPECT_EQ(desc_[14], 0u);
    EXPECT_EQ(desc_[46], 32u);
    EXPECT_EQ(desc_[47], 0u);
}

TEST_F(PalPafPattern, CropAtTheStartAndOnePast)
{
    Pixels({{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 1}, {0, 2, 1}, {1, 2, 0}, {2, 2, 1}, {3, 2, 0}});
    // The crop falls exactly on the block start, so both starts are 0 and no block is skipped.
    history_.input_crop = {4, 8, 0, 0};
    ASSERT_EQ(Fill(), 0);
    EXPECT_EQ(desc_[6], 0u);
    EXPECT_EQ(desc_[8], 0u);
    history_.input_crop = {5, 9, 0, 0};
    ASSERT_EQ(Fill(), 0);
    // One pixel further the first block is cut, and the start moves to the next one: 4 - 5 + 16 =
    // 15, and likewise 8 - 9 + 16 = 15 vertically.
    EXPECT_EQ(desc_[6], 15u);
    EXPECT_EQ(desc_[8], 15u);
}

TEST_F(PalPafPattern, SingleRowFillsButReports32)
{
    Pixels({{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 1}});
    // Status 32 does not mean an untouched descriptor: with a single row the words are written all
    // the same. Status 64 in the next test leaves them alone.
    EXPECT_EQ(Fill(), 32);
    EXPECT_EQ(desc_[49], 2u);
    EXPECT_EQ(desc_[2], desc_[0]);
}

TEST_F(PalPafPattern, NoLayoutLeavesTheDescriptor)
{
    Pixels({{0, 0, 0}, {1, 0, 1}, {0, 2, 1}, {1, 2, 0}, {2, 2, 1}, {3, 2, 0}});
    // A known fill, so that any write to the descriptor would show.
    std::fill(desc_, desc_ + ka_pal_paf_desc_words, 77u);
    EXPECT_EQ(Fill(), 64);
    EXPECT_EQ(desc_[0], 77u);
    EXPECT_EQ(desc_[49], 77u);
}

TEST_F(PalPafPattern, RecordChecks)
{
    std::vector<ka_cmc_pdaf_pixel> many(33, ka_cmc_pdaf_pixel{0, 0, 0});
    Pixels(many);
    record_.pixels = nullptr; // more than 32 is refused before any entry is read
    EXPECT_EQ(Fill(), 8);
    many.resize(32);
    Pixels(many);
    EXPECT_NE(Fill(), 8);

    // Coordinates run from 0 to 255. These two pixels land in row pairs 0 and 127 as one type
    // each, 0 and 1, which is a complete layout.
    Pixels({{255, 0, 0}, {0, 255, 1}});
    EXPECT_EQ(Fill(), 0); // the last grid row and column are still on the grid
    Pixels({{0, 0, 0}, {256, 0, 1}});
    EXPECT_EQ(Fill(), 32);
    Pixels({{0, 256, 0}});
    EXPECT_EQ(Fill(), 32);
    Pixels({});
    EXPECT_EQ(Fill(), 32); // no row
    Pixels({{0, 0, 0}, {1, 0, 1}});
    record_.block_width = 0;
    // This single row would otherwise report 32, as above, so 64 shows that the zero block width
    // is what stopped it.
    EXPECT_EQ(Fill(), 64);
    EXPECT_EQ(ka_pal_dpc_fill_paf_pattern(&history_, nullptr, cfa_.data(), desc_), 32);
    EXPECT_EQ(ka_pal_dpc_fill_paf_pattern(&history_, &record_, cfa_.data(), nullptr), 32);
}

TEST_F(PalPafPattern, PositionsArePhasesInsideTheBlock)
{
    Pixels({{3, 5, 0}, {0, 0, 1}});
    history_.input_crop = {10, 20, 0, 0};
    uint32_t list[ka_pal_paf_position_words];
    // Words that must be cleared, such as the flag of an absent third pixel, would otherwise keep
    // 77.
    std::fill(list, list + ka_pal_paf_position_words, 77u);
    ASSERT_EQ(ka_pal_dpc_fill_paf_positions(&history_, &record_, list), 0);
    // The list is read in sections of 32 words: used flags from 0, the two block sizes from 32 and
    // 64, then horizontal positions from 96 and vertical ones from 128.
    EXPECT_EQ(list[0], 1u);
    EXPECT_EQ(list[1], 1u);
    EXPECT_EQ(list[2], 0u);
    EXPECT_EQ(list[31], 0u);
    EXPECT_EQ(list[32], 16u);
    EXPECT_EQ(list[64], 16u);
    // Unsigned arithmetic wraps below zero at 3 - 10, and adding 4 + 16 brings it back to 13
    // before the remainder is taken.
    EXPECT_EQ(list[96], (3u - 10 + 4 + 16) % 16);  // 13
    EXPECT_EQ(list[97], (0u - 10 + 4 + 16) % 16);  // 10
    EXPECT_EQ(list[128], (5u - 20 + 8 + 16) % 16); // 9
    EXPECT_EQ(list[129], (0u - 20 + 8 + 32) % 16); // 4
    // Only the count is raised; the vector still holds two pixels, so the refusal must come before
    // the entries are read.
    record_.pixel_count = 33;
    EXPECT_EQ(ka_pal_dpc_fill_paf_positions(&history_, &record_, list), 8);
    EXPECT_EQ(ka_pal_dpc_fill_paf_positions(&history_, nullptr, list), 32);
}

// Lists whose analyses differ, to tell one kept outcome from another.
const std::vector<std::vector<ka_cmc_pdaf_pixel>> kDistinctLists = {
    {{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 1}, {0, 2, 1}, {1, 2, 0}, {2, 2, 1}, {3, 2, 0}},
    {{0, 0, 1}, {1, 0, 0}, {2, 0, 1}, {3, 0, 0}, {0, 2, 0}, {1, 2, 1}, {2, 2, 0}, {3, 2, 1}},
    {{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 1}},
    {{0, 0, 0}, {1, 0, 1}, {0, 2, 1}, {1, 2, 0}, {2, 2, 1}, {3, 2, 0}},
    {{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 1}, {4, 0, 0}, {5, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {2, 0, 1}, {3, 0, 0}},
};

// What a fill of the descriptor gives: its status and the descriptor over a known fill.
struct Filled
{
    ka_err status;
    std::array<uint32_t, ka_pal_paf_desc_words> desc;
    // The defaulted comparison covers the status and every descriptor word, including those still
    // holding the known fill.
    bool operator==(const Filled &) const = default;
};

class PalPafShared : public PalPafPattern
{
  protected:
    // A null state selects the shared, kept outcomes, while a state of the caller's own gives an
    // independent analysis. The record is copied, so the fixture's own pixel pointer stays as it
    // was.
    Filled FillWith(const std::vector<ka_cmc_pdaf_pixel> &pixels, ka_pal_paf_pattern_state *state)
    {
        ka_cmc_pdaf_pixel_record record = record_;
        record.pixels = pixels.data();
        record.pixel_count = static_cast<uint16_t>(pixels.size());
        Filled f{};
        // Every result starts from the same fill, so two fills that write nothing compare equal in
        // those words.
        f.desc.fill(77u);
        f.status = ka_pal_dpc_fill_paf_pattern(&history_, &record, cfa_.data(), f.desc.data(), state);
        return f;
    }
    // Each list analysed afresh in a state of the test's own.
    std::vector<Filled> Fresh()
    {
        auto state = std::make_unique<ka_pal_paf_pattern_state>();
        std::vector<Filled> fresh;
        for (const auto &list : kDistinctLists)
            fresh.push_back(FillWith(list, state.get()));
        return fresh;
    }
};

TEST_F(PalPafShared, KeptOutcomeEqualsAFreshAnalysis)
{
    const std::vector<Filled> fresh = Fresh();
    // All 15 pairs of the six lists must differ, otherwise returning the outcome of the wrong list
    // would go unnoticed below.
    for (size_t i = 0; i < fresh.size(); ++i)
        for (size_t j = i + 1; j < fresh.size(); ++j)
            ASSERT_FALSE(fresh[i] == fresh[j]) << "lists " << i << " and " << j << " cannot be told apart";
    // Each list twice in a row (the second from the kept outcome), then all of them again in turn: more lists than
    // are kept, so outcomes are replaced and looked up again on the way.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < kDistinctLists.size(); ++i)
        {
            EXPECT_EQ(FillWith(kDistinctLists[i], nullptr), fresh[i]) << "list " << i << " round " << round;
            if (round == 0)
            {
                EXPECT_EQ(FillWith(kDistinctLists[i], nullptr), fresh[i]) << "list " << i << " again";
            }
        }
    // A list changed in place behind the same pointer is analysed again.
    std::vector<ka_cmc_pdaf_pixel> list = kDistinctLists[0];
    EXPECT_EQ(FillWith(list, nullptr), fresh[0]);
    // Both lists have eight pixels, so the assignment reuses the buffer: pointer and count stay
    // the same and only the contents differ. A lookup by address and count alone would return the
    // old outcome.
    list = kDistinctLists[1];
    EXPECT_EQ(FillWith(list, nullptr), fresh[1]);
}

TEST_F(PalPafShared, ThreadsReadTheSameOutcomes)
{
    const std::vector<Filled> fresh = Fresh();
    constexpr int kThreads = 6, kRounds = 40;
    // Counted atomically because all the threads may add to it at once; the one check is made
    // after they end.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
            {
                // Half the threads stay on one list; the others walk all of them, replacing kept outcomes.
                const size_t i = t % 2 == 0 ? static_cast<size_t>(t / 2) : static_cast<size_t>(r + t) % fresh.size();
                if (!(FillWith(kDistinctLists[i], nullptr) == fresh[i]))
                    wrong++;
            }
        });
    // The threads use the local results and the counter by reference, so they must all end before
    // the counter is read and the locals go away.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
