// The phase-detection kernels: statistics set-up, pixel extraction and the depth-map block's grid and table.
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_pafstatistics_1.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <array>
#include <cstring>
#include <vector>

namespace
{

// Builds phase-detection layout records and optics bytes by hand, runs the statistics, extraction
// and depth-map kernels on them and compares the output words. PafKernelTest holds the run
// settings, resolution history, colour-filter bytes and output record; the fixtures derived from
// it reuse those and add a payload of their own. Each test edits the kernel parameters in the
// shared context or the layout and then calls a run helper, so an edit stays in force for the
// later runs of the same test. Outputs are often prefilled with 0xA5, which makes a word the
// kernel did not write visible.
void PutU16(uint8_t *at, uint32_t offset, uint16_t v)
{
    // The byte copy works at an offset of any alignment and stores the value in the host's byte
    // order.
    std::memcpy(at + offset, &v, 2);
}

// The phase-detection layout as the characterisation parser hands it on: its first 32 bytes, then the pixel list,
// the block grid and the parser's table.
struct LayoutRecord
{
    // The helpers below write 16-bit values at bytes 8 to 25: type, sub-mode, block start, pixel
    // count, block size and grid size. The remaining bytes stay zero.
    uint8_t head[32];
    uint8_t *entries;
    uint32_t *grid;
    uint32_t *table;
};
// 32 header bytes and three pointers of 8 bytes make 56, so this holds only where pointers are 64
// bits wide.
static_assert(sizeof(LayoutRecord) == 56);

// A phase-detection layout record: type and sub-mode, pattern offset, block size, pixel list and block grid.
struct Layout
{
    Layout(uint16_t type, uint16_t sub_mode)
    {
        PutU16(record.head, 8, type);
        PutU16(record.head, 10, sub_mode);
    }
    void Block(uint16_t x0, uint16_t y0, uint16_t cw, uint16_t ch)
    {
        PutU16(record.head, 12, x0);
        PutU16(record.head, 14, y0);
        PutU16(record.head, 18, cw);
        PutU16(record.head, 20, ch);
    }
    // The record keeps a bare pointer into the vector's buffer, so the vector must outlive the run
    // and must not grow afterwards. A copied Layout would still point at the pixels of its source.
    void Pixels(std::vector<ka_cmc_pdaf_pixel> list)
    {
        // The move comes first because the pointer and the count below are taken from the member,
        // not from the argument.
        pixels = std::move(list);
        record.entries = reinterpret_cast<uint8_t *>(pixels.data());
        PutU16(record.head, 16, static_cast<uint16_t>(pixels.size()));
    }
    // Values run row by row, w to a row. Nothing here checks that w x h equals the number of
    // values, so the caller must pass matching sizes.
    void Grid(uint16_t w, uint16_t h, std::vector<uint32_t> values)
    {
        grid = std::move(values);
        record.grid = grid.data();
        PutU16(record.head, 22, w);
        PutU16(record.head, 24, h);
    }
    // Value-initialised, so a layout without Pixels or Grid carries null pointers and zero sizes.
    // No helper sets the table pointer, which stays null.
    LayoutRecord record{};
    std::vector<ka_cmc_pdaf_pixel> pixels;
    std::vector<uint32_t> grid;
};

// Eight pixels in two row pairs of opposite phases: a layout the analysis recognises.
const std::vector<ka_cmc_pdaf_pixel> kTwoRowPixels = {{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 1},
                                                      {0, 2, 1}, {1, 2, 0}, {2, 2, 1}, {3, 2, 0}};

class PafKernelTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        history_.output_width = 4032;
        history_.output_height = 3024;
        rk_.enable = 1;
        rk_.resolution_history = &history_;
        // A field the kernel leaves alone then reads as 0xA5 bytes and fails the comparison with
        // its expected value.
        std::memset(&out_, 0xA5, sizeof(out_));
        const uint16_t width = 4208, height = 3120;
        std::memcpy(cfa_.data() + ka_cmc_color_filter_width_at, &width, 2);
        std::memcpy(cfa_.data() + ka_cmc_color_filter_height_at, &height, 2);
    }
    ka_pal_pafstatistics_1_input &In()
    {
        return context_->pafstatistics_1;
    }
    // The kernel id is set on every call because all the run helpers share rk_. field5 carries the
    // layout record, and null stands for a sensor without one.
    int32_t Run11(void *field5 = nullptr)
    {
        rk_.kernel_uuid = 38817;
        return ka_pal_compute_pafstatistics_1_1(&rk_, &In(), field5, cfa_.data(), &out_);
    }
    int32_t Run1(void *field5 = nullptr)
    {
        rk_.kernel_uuid = 47216;
        return ka_pal_compute_pafstatistics_1(&rk_, &In(), field5, cfa_.data(), &out_);
    }
    // Gives the bytes a setter produces over a 0xA5 fill. Comparing them with Out() needs out_ to
    // have held the same fill before the run, or bytes the setter skips would differ.
    std::vector<uint8_t> Image(void (*setter)(void *)) const
    {
        std::vector<uint8_t> bytes(sizeof(out_), 0xA5);
        setter(bytes.data());
        return bytes;
    }
    std::vector<uint8_t> Out() const
    {
        const auto *b = reinterpret_cast<const uint8_t *>(&out_);
        return {b, b + sizeof(out_)};
    }

    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels rk_{};
    std::array<uint8_t, 40> cfa_{};
    ka_pal_pafstatistics_1_params out_;
};

TEST_F(PafKernelTest, DefaultsWithoutLayout)
{
    ASSERT_EQ(Run11(), 0);
    EXPECT_EQ(out_.enable, 1u);
    EXPECT_EQ(out_.frame_width, 4032u);
    EXPECT_EQ(out_.frame_height, 3024u);
    // On a 4032 x 3024 frame, 252 x 126 cells are 16 pixels wide and 24 lines high.
    EXPECT_EQ(out_.grid_width, 252u);
    EXPECT_EQ(out_.grid_height, 126u);
    EXPECT_EQ(out_.pixels_per_line, 4032u);
    EXPECT_EQ(out_.paf_shifter, 2u);
    EXPECT_EQ(out_.x_start, 0);
    EXPECT_EQ(out_.min_shift, -5);
    EXPECT_EQ(out_.control_word, 10u);
    EXPECT_EQ(out_.shading_coeff_r[191], 128u);
    EXPECT_EQ(out_.paf_abs_shifter, 0u);
    // pafstatistics_1 computes the same record.
    const std::vector<uint8_t> first = Out();
    // Cleared to 0 rather than 0xA5: a byte that neither kernel writes would now be 0 here and
    // 0xA5 in the first copy, so equality also shows that the whole record is written.
    std::memset(&out_, 0, sizeof(out_));
    ASSERT_EQ(Run1(), 0);
    EXPECT_EQ(Out(), first);
}

TEST_F(PafKernelTest, TypeTwoLayoutHalvesTheLine)
{
    Layout layout(2, 0);
    // Half the 4032 frame width; the layout type halves it again to the 1008 expected below.
    In().pixels_per_line = 2016;
    In().input_mode = 2;
    ASSERT_EQ(Run11(&layout.record), 0);
    EXPECT_EQ(out_.grid_width, 60u);
    EXPECT_EQ(out_.grid_height, 252u);
    EXPECT_EQ(out_.pixels_per_line, 1008u);
    EXPECT_EQ(out_.split_across_multiple_lines, 1u);
    EXPECT_EQ(out_.x_start, 24);
    EXPECT_EQ(out_.paf_shifter, 7u); // log2(60 x 252) = 13.9
    EXPECT_EQ(out_.input_mode, 2u);
    // A line as long as the frame is not split.
    In().pixels_per_line = 4032;
    // The split test must look at the line length given in the parameters. After halving, 4032
    // becomes 2016, which is shorter than the frame and would count as split.
    ASSERT_EQ(Run11(&layout.record), 0);
    EXPECT_EQ(out_.split_across_multiple_lines, 0u);
    // One pixel below the frame width is enough to split, which pins the comparison to strictly
    // less than.
    In().pixels_per_line = 4031;
    ASSERT_EQ(Run11(&layout.record), 0);
    EXPECT_EQ(out_.split_across_multiple_lines, 1u);
}

TEST_F(PafKernelTest, TypeThreeLayouts)
{
    // Sub-mode 1: every other column, the grid from the frame; the shift one lower.
    Layout half(3, 1);
    ASSERT_EQ(Run11(&half.record), 0);
    EXPECT_EQ(out_.pixels_per_line, 2016u);
    EXPECT_EQ(out_.grid_width, 124u); // 4032 / 32 = 126 cut to 124
    EXPECT_EQ(out_.grid_height, 252u);
    EXPECT_EQ(out_.input_mode, 3u);
    EXPECT_EQ(out_.paf_shifter, 7u); // log2(124 x 252) = 14.9: 14 - 6 - 1

    // Sub-mode 0: the statistics area of the recognised layout.
    Layout pattern(3, 0);
    pattern.Block(4, 8, 16, 16);
    pattern.Pixels(kTwoRowPixels);
    In().skip_horizontal_start = 8; // kept: the offset does not pass one block
    ASSERT_EQ(Run11(&pattern.record), 0);
    EXPECT_EQ(out_.x_start, 0);
    EXPECT_EQ(out_.input_mode, 6u);
    // From the block start at 4, (4208 - 4) / 16 = 262.75 gives 262 whole blocks. Four types in
    // each make a frame of 1048, and half of that, 524, is the line.
    EXPECT_EQ(out_.frame_width, 4u * 262); // 262 blocks of 4 types
    EXPECT_EQ(out_.pixels_per_line, 4u * 262 / 2);
}

TEST_F(PafKernelTest, UnalignedStartAndDisabled)
{
    LogCapture log;
    In().skip_horizontal_start = 6;
    // A start of 6 is refused while 0, 4 and 8 are accepted in these tests. The two kernels leave
    // different records on this failure: this one the defaults, the other the disabled image.
    EXPECT_EQ(Run1(), -1);
    EXPECT_EQ(Out(), Image(ka_pal_set_output_defaults_pafstatistics_1));
    // Refilled so that bytes the disabled setter skips match those in Image().
    std::memset(&out_, 0xA5, sizeof(out_));
    EXPECT_EQ(Run11(), -1);
    EXPECT_EQ(Out(), Image(ka_pal_set_output_disabled_pafstatistics_1_1));
    EXPECT_EQ(g_lines, std::vector<std::string>{
                           "REZIR: ERROR: No resolution history structure(run_kernels->resolution_history)!"});
    In().skip_horizontal_start = 4;
    EXPECT_EQ(Run11(), 0);
    EXPECT_EQ(out_.x_start, 4);

    // paf_en 0: everything computed, the block off.
    In().skip_horizontal_start = 0;
    In().paf_en = 0;
    ASSERT_EQ(Run1(), 0);
    EXPECT_EQ(out_.enable, 0u);
    EXPECT_EQ(out_.grid_width, 252u);

    // The run-kernel switch gives the disabled image and status 0, whereas paf_en above only
    // clears the enable word of a computed record.
    rk_.enable = 0;
    std::memset(&out_, 0xA5, sizeof(out_));
    EXPECT_EQ(Run11(), 0);
    EXPECT_EQ(Out(), Image(ka_pal_set_output_disabled_pafstatistics_1_1));
    rk_.enable = 1;
    // Missing parameters are not an error: the status is 0 and the defaults are written. The
    // record is not refilled before this call, so the defaults must also replace what the disabled
    // image left where the two differ.
    EXPECT_EQ(ka_pal_compute_pafstatistics_1_1(&rk_, nullptr, nullptr, nullptr, &out_), 0);
    EXPECT_EQ(Out(), Image(ka_pal_set_output_defaults_pafstatistics_1_1));

    // Cleared so that the count below covers just the next two calls, each of which logs one line.
    g_lines.clear();
    EXPECT_EQ(ka_pal_compute_pafstatistics_1(nullptr, &In(), nullptr, nullptr, &out_), -1);
    rk_.resolution_history = nullptr;
    EXPECT_EQ(Run1(), -1);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[1], "REZIR: ERROR: No resolution history structure(run_kernels->resolution_history)!");
}

TEST_F(PafKernelTest, FixedKernel)
{
    // The same layout changes the grid in the computing kernel; here the output must still be the
    // plain defaults.
    Layout layout(2, 0);
    rk_.kernel_uuid = 44308;
    ASSERT_EQ(ka_pal_compute_pafstatistics_1_2(&rk_, &In(), &layout.record, cfa_.data(), &out_), 0);
    EXPECT_EQ(Out(), Image(ka_pal_set_output_defaults_pafstatistics_1_2));
    rk_.enable = 0;
    ASSERT_EQ(ka_pal_compute_pafstatistics_1_2(&rk_, &In(), &layout.record, cfa_.data(), &out_), 0);
    EXPECT_EQ(Out(), Image(ka_pal_set_output_disabled_pafstatistics_1_2));
    // With the kernel still switched off, a missing layout gives the defaults, not the disabled
    // image, so the layout check takes precedence over the switch.
    ASSERT_EQ(ka_pal_compute_pafstatistics_1_2(&rk_, &In(), nullptr, cfa_.data(), &out_), 0);
    EXPECT_EQ(Out(), Image(ka_pal_set_output_defaults_pafstatistics_1_2));
}

// Laid over the kernel's output as 40 consecutive words: word 0 is the class, words 1 to 6 the
// layout, 7 to 38 the flags and 39 the count.
struct PextPayload
{
    uint32_t pattern_class;
    uint32_t layout[6];
    uint32_t flags[32];
    uint32_t count;
};

class PextTest : public PafKernelTest
{
  protected:
    // The colour-filter bytes come before the layout here, the reverse of the order in the
    // pafstatistics calls.
    int32_t Run(void *field5)
    {
        rk_.kernel_uuid = 43213;
        return ka_pal_compute_pext_1_0(&rk_, &context_->pext_1_0, cfa_.data(), field5, &pext_);
    }
    PextPayload pext_{};
};

TEST_F(PextTest, LayoutWordsFromTheAnalysis)
{
    Layout layout(3, 0);
    layout.Block(4, 8, 16, 16);
    layout.Pixels(kTwoRowPixels);
    ASSERT_EQ(Run(&layout.record), 0);
    EXPECT_EQ(pext_.pattern_class, 3u);
    EXPECT_EQ(pext_.layout[4], 4u * 262);
    EXPECT_EQ(pext_.count, 32u);
    EXPECT_EQ(pext_.flags[0], 0u);

    // The tuning switch clears the set-up, but the analysis still fills it.
    context_->pext_1_0.enable = 0;
    ASSERT_EQ(Run(&layout.record), 0);
    EXPECT_EQ(pext_.pattern_class, 3u);
}

TEST_F(PextTest, FallBacksAndStatuses)
{
    // Shows that the values expected below are really written and not left over from a zeroed
    // payload.
    std::memset(&pext_, 0xA5, sizeof(pext_));
    ASSERT_EQ(Run(nullptr), 0);
    EXPECT_EQ(pext_.layout[4], 1024u);
    EXPECT_EQ(pext_.layout[5], 1024u);
    EXPECT_EQ(pext_.layout[0], 0u);
    EXPECT_EQ(pext_.count, 1u);

    // Not recognised: the set-up stays, the flags are cleared.
    Layout unknown(3, 0);
    unknown.Block(4, 8, 16, 16);
    // Row pair 0 has two pixels and row pair 1 has four. Unequal rows make the analysis fail, yet
    // the kernel still returns 0 and keeps its fall-back values.
    unknown.Pixels({{0, 0, 0}, {1, 0, 1}, {0, 2, 1}, {1, 2, 0}, {2, 2, 1}, {3, 2, 0}});
    ASSERT_EQ(Run(&unknown.record), 0);
    EXPECT_EQ(pext_.layout[4], 1024u);
    EXPECT_EQ(pext_.count, 1u);

    // 32 pixels are read; 33 are refused before any is read.
    Layout many(3, 0);
    many.Block(4, 8, 16, 16);
    many.Pixels(std::vector<ka_cmc_pdaf_pixel>(32, ka_cmc_pdaf_pixel{0, 0, 0}));
    // Only status 8, the refusal for too many pixels, is ruled out. All 32 pixels share one cell,
    // so the analysis may still end in another way.
    EXPECT_NE(Run(&many.record), 8);
    many.Pixels(std::vector<ka_cmc_pdaf_pixel>(33, ka_cmc_pdaf_pixel{0, 0, 0}));
    // Set after Pixels(), which would put a valid pointer back. With null here, reading a pixel
    // before checking the count would crash the test.
    many.record.entries = nullptr;
    EXPECT_EQ(Run(&many.record), 8);

    // Disabled: words 1-4 cleared and the count 1, the rest kept.
    std::memset(&pext_, 0xA5, sizeof(pext_));
    // The switch wins over the unrecognised layout, so none of the 1024 fall-back sizes is
    // written.
    rk_.enable = 0;
    ASSERT_EQ(Run(&unknown.record), 0);
    EXPECT_EQ(pext_.pattern_class, 0xA5A5A5A5u);
    EXPECT_EQ(pext_.layout[3], 0u);
    EXPECT_EQ(pext_.layout[4], 0xA5A5A5A5u);
    EXPECT_EQ(pext_.count, 1u);
}

// The kernel's output seen as a flat array, so the tests address fields by word index.
struct MdPayload
{
    int32_t words[494];
};
// Word indices into the payload. The 16 weights take 12 to 27, a full grid of 256 entries takes 42
// to 297, and the distance table's 187 entries run from 307 to the last word, 493.
constexpr int kGrid = 42, kRangeStart = 301, kRangeEnd = 302, kLut = 307, kWeights = 12;

class X2iMdTest : public PafKernelTest
{
  protected:
    void SetUp() override
    {
        PafKernelTest::SetUp();
        layout_.Block(0, 0, 256, 256);
        std::vector<uint32_t> values(48);
        for (uint32_t i = 0; i < 48; ++i)
        {
            // Each block gets its own value, so a misplaced entry reveals which source block it
            // came from.
            values[i] = 100 + i;
        }
        layout_.Grid(8, 6, values);
        // Orientation 1, focal length 4.00 mm, offsets 10 and 20, 100 um at code 200, 300 um at code 600.
        optics_[9] = 1;
        PutU16(optics_.data(), 14, 400);
        PutU16(optics_.data(), 24, 10);
        PutU16(optics_.data(), 26, 20);
        PutU16(optics_.data(), 42, 100);
        PutU16(optics_.data(), 44, 300);
        PutU16(optics_.data(), 52, 200);
        PutU16(optics_.data(), 54, 600);
    }
    int32_t Run()
    {
        rk_.kernel_uuid = 59520;
        return ka_pal_compute_x2i_md_1_0(&rk_, &context_->x2i_md_1_0, &layout_.record, optics_.data(), &md_);
    }
    // The local payload starts without values, so comparing whole copies relies on the setter
    // writing all 494 words.
    std::vector<int32_t> Defaults() const
    {
        MdPayload d;
        ka_pal_set_output_defaults_x2i_md_1_0(&d);
        return {d.words, d.words + 494};
    }
    std::vector<int32_t> Words() const
    {
        return {md_.words, md_.words + 494};
    }
    // The pixel list is never set in this fixture: the tests here supply only blocks and a grid.
    Layout layout_{3, 0};
    std::array<uint8_t, 64> optics_{};
    MdPayload md_{};
};

TEST_F(X2iMdTest, LumaWeights)
{
    auto &in = context_->x2i_md_1_0;
    for (int i = 5; i <= 15; ++i)
    {
        // Entries 5 to 15 become 1 to 11, whose mean and middle value are both 6, the single value
        // expected in all 16 output weights.
        in.y_compute_weights[i] = i - 4;
    }
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(std::vector<int32_t>(md_.words + kWeights, md_.words + kWeights + 16), std::vector<int32_t>(16, 6));
    // With the flag set the weights differ by position: entry 15 is 15 - 4 = 11, and entry 4,
    // which the loop did not touch, reads 0.
    in.is_sve = 1;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(md_.words[kWeights + 15], 11);
    EXPECT_EQ(md_.words[kWeights + 4], 0);
}

TEST_F(X2iMdTest, GridCopiedTransposed)
{
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(md_.words[38], 8);
    EXPECT_EQ(md_.words[40], 8);
    EXPECT_EQ(md_.words[41], 6);
    // Source row r, column c goes to entry 6 c + r.
    EXPECT_EQ(md_.words[kGrid + 0], 100);
    // Row 1, column 0 is source value 100 + 8. Entry 6 is row 0, column 1, hence 101, and entry 47
    // is row 5, column 7, hence 147.
    EXPECT_EQ(md_.words[kGrid + 1], 108);
    EXPECT_EQ(md_.words[kGrid + 6], 101);
    EXPECT_EQ(md_.words[kGrid + 47], 147);
    // 8 x 6 blocks use 48 entries; the first one past them must be cleared.
    EXPECT_EQ(md_.words[kGrid + 48], 0);

    // Off the block grid the values are interpolated; a uniform grid stays uniform.
    layout_.Block(8, 8, 256, 256);
    std::fill(layout_.grid.begin(), layout_.grid.end(), 77u);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(md_.words[kGrid + 0], 77);
    EXPECT_EQ(md_.words[kGrid + 47], 77);
    EXPECT_EQ(md_.words[kGrid + 48], 0);
    // Halfway between two source columns of 0 and 100.
    for (uint32_t i = 0; i < 48; ++i)
    {
        layout_.grid[i] = (i % 8) % 2 == 0 ? 0 : 100;
    }
    // Column 0 is now centred at 128 + 128 = 256 and column 1 at 512. The sample at 384 lies
    // midway, so it is (0 + 100) / 2 = 50.
    layout_.Block(128, 0, 256, 256);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(md_.words[kGrid + 6], 50); // column 1, row 0: X = 384, half a cell past column 0's centre
    // Cells smaller than the sampling step: the samples past the source grid read 0.
    layout_.Block(8, 8, 200, 200);
    std::fill(layout_.grid.begin(), layout_.grid.end(), 77u);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(md_.words[38], 8); // ceil(log2 200)
    EXPECT_EQ(md_.words[kGrid + 0], 77);
    // Sampling goes in steps of 256, so column 7 is sampled at 7 x 256 + 128 = 1920, while the
    // source ends at 8 + 8 x 200 = 1608.
    EXPECT_EQ(md_.words[kGrid + 47], 0);
}

TEST_F(X2iMdTest, GridOfMoreThan256BlocksIsRefused)
{
    // 16 x 16 is exactly 256 blocks, the largest grid accepted; it fills the last entry, 255. The
    // 16 x 17 grid below has 272 and turns the whole output into defaults, with status still 0.
    layout_.Grid(16, 16, std::vector<uint32_t>(256, 5));
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(md_.words[kGrid + 255], 5);
    layout_.Grid(16, 17, std::vector<uint32_t>(272, 5));
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Words(), Defaults());
    // Blocks without a size are refused too.
    layout_.Grid(8, 6, std::vector<uint32_t>(48, 1));
    layout_.Block(0, 0, 0, 16);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Words(), Defaults());
}

TEST_F(X2iMdTest, RangeAndOrientation)
{
    auto &in = context_->x2i_md_1_0;
    // Without a shift the start is in plain lens codes. The line has slope (600 - 200) / (300 -
    // 100) = 2 and passes through zero, so 8.016 um gives 16.03, stored as 16.
    in.vcm_value_shift = 0;
    // f = 4 mm, D = 2000 mm: e = 8.016 um; the line through (100, 200) and (300, 600): c0 = 2 e = 16.
    struct
    {
        int32_t o;
        uint8_t t;
        int32_t start;
    } const cases[] = {{1, 1, 16}, {2, 1, 36}, {0, 2, 0}, {1, 0, 26}, {0, 0, 16}};
    // Equal orientations leave the start at 16. The starts 36 and 26 are 16 plus the optics
    // offsets 20 and 10.
    for (const auto &c : cases)
    {
        in.current_camera_orientation = c.o;
        optics_[9] = c.t;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(md_.words[kRangeStart], c.start) << c.o << " " << int(c.t);
        EXPECT_EQ(md_.words[kRangeEnd], c.start + 4480);
    }
    // The 32767 limit on the start, and on the end.
    in.current_camera_orientation = 1;
    optics_[9] = 1;
    in.vcm_value_shift = 11; // 16 << 11 = 32768
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(md_.words[kRangeStart], 32767);
    EXPECT_EQ(md_.words[kRangeEnd], 32767);
    in.vcm_value_shift = 10; // 16384 + 4480
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(md_.words[kRangeStart], 16384);
    EXPECT_EQ(md_.words[kRangeEnd], 20864);
}

TEST_F(X2iMdTest, DistanceTable)
{
    auto &in = context_->x2i_md_1_0;
    // The start is then 16 << 5 = 512 and the end 512 + 4480 = 4992. That equals 156 << 5, the
    // code of entry 70, where the table's step doubles.
    in.vcm_value_shift = 5;
    ASSERT_EQ(Run(), 0);
    // Entry 0 is the code of max_depth: 2000 mm (or just below by rounding).
    EXPECT_NEAR(md_.words[kLut], 2000, 2);
    // The table falls with the code: codes step by 2, then by 4 from entry 70.
    for (int k = 1; k < 187; ++k)
    {
        EXPECT_LE(md_.words[kLut + k], md_.words[kLut + k - 1]) << k;
    }
    // Code c: v = (c - 200) / 2000 + 0.05 + 4 mm. Entry 69 is code 16 + 138 = 154, entry 70 code 156.
    const auto distance = [](float code) {
        const float v = (code - 200) * 200 / 1000.0f / 400 + 0.1f + 4.0f;
        // The thin-lens equation solved for the object distance, in mm, rounded to the nearest
        // integer. For code 154, v is -0.023 + 0.1 + 4 = 4.077, and 4.077 x 4 / 0.077 = 211.8
        // gives 212.
        return static_cast<int32_t>(v * 4.0f / (v - 4.0f) + 0.5f);
    };
    EXPECT_EQ(md_.words[kLut + 69], distance(154));
    EXPECT_EQ(md_.words[kLut + 70], distance(156));
    EXPECT_EQ(md_.words[kLut + 71], distance(160));

    // Codes past infinity focus give no finite distance: stored as 0 (negative) or max_depth.
    PutU16(optics_.data(), 52, 2000);
    PutU16(optics_.data(), 54, 2400);
    ASSERT_EQ(Run(), 0);
    for (int k = 0; k < 187; ++k)
    {
        const int32_t d = md_.words[kLut + k];
        EXPECT_TRUE(d >= 0 && d <= 2000) << k;
    }
}

TEST_F(X2iMdTest, DegenerateOpticsKeepTheDefaultTable)
{
    const std::vector<int32_t> defaults = Defaults();
    // Reads md_ by reference, so each call judges the latest run. It covers the range start and
    // end and the distance table, the words that depend on the optics.
    const auto table_is_default = [&] {
        return std::equal(md_.words + kRangeStart, md_.words + kRangeEnd + 1, defaults.begin() + kRangeStart) &&
               std::equal(md_.words + kLut, md_.words + 494, defaults.begin() + kLut);
    };
    // Each case overwrites one optics word: equal displacements (100 and 100) would divide by
    // zero, equal codes (200 and 200) give a flat line that cannot be inverted, and a zero focal
    // length leaves no lens.
    struct
    {
        uint32_t offset;
        uint16_t value;
    } const cases[] = {{44, 100}, {54, 200}, {14, 0}};
    for (const auto &c : cases)
    {
        // Rewrites the optics word the previous case spoiled, so that only one is degenerate at a
        // time.
        SetUp();
        PutU16(optics_.data(), c.offset, c.value);
        ASSERT_EQ(Run(), 0);
        EXPECT_TRUE(table_is_default()) << c.offset;
        EXPECT_EQ(md_.words[kGrid], 100); // the rest is computed
    }
    SetUp();
    // The lens shift is f x f / (D - f), and D = f makes the divisor zero. At 5 mm the divisor is
    // 1 mm and the table is computed again.
    context_->x2i_md_1_0.max_depth = 4; // the focal length
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(table_is_default());
    context_->x2i_md_1_0.max_depth = 5;
    ASSERT_EQ(Run(), 0);
    EXPECT_FALSE(table_is_default());
}

TEST_F(X2iMdTest, BypassDisabledAndMissing)
{
    context_->x2i_md_1_0.bypass = 1;
    ASSERT_EQ(Run(), 0);
    std::vector<int32_t> expected = Defaults();
    // Bypass sets word 0 and leaves the other 493 words at their defaults, even though layout and
    // optics are valid.
    expected[0] = 1;
    EXPECT_EQ(Words(), expected);
    context_->x2i_md_1_0.bypass = 0;
    rk_.enable = 0;
    ASSERT_EQ(Run(), 0);
    MdPayload d;
    ka_pal_set_output_disabled_x2i_md_1_0(&d);
    EXPECT_EQ(Words(), std::vector<int32_t>(d.words, d.words + 494));
    rk_.enable = 1;
    // Missing optics are tolerated with status 0 and the full defaults; a missing output pointer
    // below gives -1 and one message.
    ASSERT_EQ(ka_pal_compute_x2i_md_1_0(&rk_, &context_->x2i_md_1_0, &layout_.record, nullptr, &md_), 0);
    EXPECT_EQ(Words(), Defaults());
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_x2i_md_1_0(&rk_, &context_->x2i_md_1_0, &layout_.record, optics_.data(), nullptr), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: x2i_md_1_0: no valid output pointer."});
}

} // namespace
