// The lens-shading kernels on one small shading result whose sixteen tables each hold one gain, so that a grid's
// value tells which table it came from: grid geometry by frame, tables by colour order, the refused frames, the
// curves of lsc_1_1 and lsc_1_2 and plexa's packed maps.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal_log_capture.h"
#include "ulo/cmc/ka_cmc_records.h"
#include "ulo/ka_ulo_results.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Fills the payload with a marker word before each kernel call, then reads single words back, so
// every test can tell a written value, a cleared zero and an untouched word apart. The helpers of
// PalShading set the kernel id where one is needed, size the payload for that kernel's record and
// index it as 32-bit words. The shading tables, the colour pattern and the frame size are shared
// fixture state, so a change made in a test stays in force for its later calls. PalPlexa reuses
// that state and adds gains and exposure values.
constexpr uint32_t kUnwritten = 0xEEEEEEEE;
// Word offsets in the lens-shading records: word 0 is the mode, words 1 to 5 the geometry, then
// come sixteen grids of 64 x 64 words. 6 + 16 x 4096 = 65542 gives the grid width, followed by the
// height and the bypass flag.
constexpr uint32_t kGrids = 6, kGridWidth = 65542, kBypass = 65544;

// The value every cell of a grid resampled from table k holds: table k has the gain 1 + (k + 1) / 16.
constexpr uint32_t Cell(uint32_t k)
{
    // The cells hold the gain above 1 with 11 fraction bits: table 0 has the gain 1.0625, and
    // 0.0625 x 2048 = 128.
    return 128 * (k + 1);
}

class PalShading : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (uint32_t k = 0; k < 16; ++k)
        {
            // With 10 fraction bits 1024 is a gain of 1, so table 0 holds 1088. A constant table
            // resamples to the same constant at any grid size, which keeps the expected cells
            // independent of interpolation.
            tables_[k].assign(8 * 6, static_cast<uint16_t>(1024 + 64 * (k + 1)));
            // sa_ borrows the storage of tables_, so a test may change the values in place but
            // must not make a vector reallocate.
            sa_.grids[k] = tables_[k].data();
        }
        sa_.width = 8;
        sa_.height = 6;
        sa_.fraction_bits = 10;
        sa_.color_order = 0;
        ka_pal_set_input_defaults(52383, &lsc_);
        lsc_.bypass_compression = 0;
        ka_pal_set_input_defaults(51557, &merge_);
        ka_pal_set_input_defaults(13749, &exposure_);
        Frame(1920, 1080);
        run_.enable = 1;
        run_.resolution_history = &history_;
    }
    void Frame(uint32_t w, uint32_t h)
    {
        // Input and output size are kept equal, so these tests do not show which of the two a
        // kernel reads.
        history_.output_width = history_.input_width = w;
        history_.output_height = history_.input_height = h;
    }
    void Pattern(std::initializer_list<uint8_t> cells)
    {
        // Writes the given cells and no more: a shorter list leaves the rest of the pattern as it
        // was.
        std::copy(cells.begin(), cells.end(), cfa_.begin() + ka_cmc_color_filter_cell_at);
    }
    int32_t Lsc11(const void *pwl = nullptr)
    {
        run_.kernel_uuid = 16882;
        // Refilled on each call, so nothing from an earlier run can satisfy a check. The record
        // has 65590 words.
        payload_.assign(262360 / 4, kUnwritten);
        return ka_pal_compute_lsc_1_1(&run_, &lsc_, &sa_, &merge_, &exposure_, cfa_.data(), const_cast<void *>(pwl),
                                      payload_.data());
    }
    int32_t Lsc12(void *decompand, void *compression, void *expansion, uint8_t single = 0)
    {
        run_.kernel_uuid = 2144;
        // 65622 words, 32 more than lsc_1_1, because the curves here have 13 knots instead of 8.
        payload_.assign(262488 / 4, kUnwritten);
        uint8_t system_api = single;
        return ka_pal_compute_lsc_1_2(&run_, &sa_, &merge_, &exposure_, cfa_.data(), decompand, compression, expansion,
                                      &system_api, payload_.data());
    }
    // The run kernel is a parameter so that a test can pass null; the record ends right after the
    // bypass flag, at 65546 words.
    int32_t VyrLsc(const ka_isp_vyr_run_kernels *run)
    {
        payload_.assign(262184 / 4, kUnwritten);
        return ka_pal_compute_vyr_lsc(run, &sa_, payload_.data());
    }
    uint32_t GridCell(uint32_t grid, uint32_t row, uint32_t column) const
    {
        // The row stride is 64 words whatever the grid width in use, so cells beyond the used
        // width can be read too.
        return payload_[kGrids + 4096 * grid + 64 * row + column];
    }
    std::vector<uint32_t> Geometry() const
    {
        return {payload_[1], payload_[2], payload_[kGridWidth], payload_[kGridWidth + 1]};
    }

    std::array<std::vector<uint16_t>, 16> tables_;
    ka_ulo_sa_output sa_{};
    ka_pal_lsc_1_1_input lsc_;
    ka_pal_sve_input merge_;
    ka_pal_exposure_input exposure_;
    // All zero unless a test calls Pattern, which is the uniform pattern that the 128 orders see
    // by default.
    std::array<uint8_t, 40> cfa_{};
    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels run_{};
    std::vector<uint32_t> payload_;
};

TEST_F(PalShading, GridGeometryByFrame)
{
    struct Case
    {
        uint32_t w, h;
        uint32_t code;
        std::vector<uint32_t> geometry; // log2 block width, height, grid width, height
        uint32_t mode;
    };
    // The blocks are the smallest power of two, from 8 pixels up, that covers both sides in at
    // most 63 blocks; each side then gets one more cell, and the width is rounded up to even. For
    // 1920 x 1080, 16 pixels would need 120 blocks, 32 need 60 and 34: 61 cells become 62, and 35
    // stay odd. With the limit of 31, 4000 x 3000 takes 256 x 128 pixel blocks: 16 + 1 becomes 18,
    // and 24 + 1 is 25.
    const Case cases[] = {
        {4000, 3000, 1, {6, 6, 64, 48}, 1},   {1920, 1080, 1, {5, 5, 62, 35}, 1},
        {4000, 3000, 128, {8, 7, 18, 25}, 2}, // a uniform 4 x 4 pattern: 31 instead of 63
        {16128, 16128, 0, {8, 8, 64, 64}, 1}, // the largest frame the grids hold
        {1, 1, 0, {3, 3, 2, 2}, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " code " + std::to_string(c.code));
        Frame(c.w, c.h);
        sa_.color_order = c.code;
        ASSERT_EQ(Lsc11(), 0);
        EXPECT_EQ(payload_[kBypass], 0u);
        EXPECT_EQ(payload_[0], c.mode);
        EXPECT_EQ(Geometry(), c.geometry);
        EXPECT_EQ((std::vector<uint32_t>{payload_[3], payload_[4], payload_[5]}), (std::vector<uint32_t>{0, 0, 4}));
    }
}

TEST_F(PalShading, OddGridLeavesTheExtraColumnZero)
{
    ASSERT_EQ(Lsc11(), 0); // 1920: 61 cells, the grid width counts 62
    for (const uint32_t row : {0u, 34u})
    {
        // Row 34 is the last of the 35 rows and column 60 the last of the 61 real cells, so these
        // are the far edges of the resampled area.
        EXPECT_EQ(GridCell(0, row, 60), Cell(0));
        EXPECT_EQ(GridCell(0, row, 61), 0u);
    }
    EXPECT_EQ(GridCell(0, 35, 0), 0u); // below the grid: the cleared grid
}

TEST_F(PalShading, GainsBecomeQ11Excess)
{
    struct Case
    {
        uint16_t value; // with 10 fraction bits
        uint32_t cell;
    };
    // A cell is (value - 1024) x 2, held within 0 to 32767. 1025 gives 2; a gain below 1, such as
    // 1023, gives 0 instead of wrapping; 17408 is a gain of 17 and would give 32768, one too many.
    const Case cases[] = {{1024, 0}, {2048, 2048}, {512, 0}, {1023, 0}, {1025, 2}, {17408, 32767}, {65535, 32767}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.value);
        // Filling in place keeps the pointer in sa_.grids[0] valid.
        std::fill(tables_[0].begin(), tables_[0].end(), c.value);
        ASSERT_EQ(Lsc11(), 0);
        EXPECT_EQ(GridCell(0, 0, 0), c.cell);
        EXPECT_EQ(GridCell(0, 34, 60), c.cell);
    }
}

TEST_F(PalShading, TablesByColourOrder)
{
    struct Case
    {
        uint32_t code;
        uint32_t mode;
        std::array<uint32_t, 4> quad; // the tables of grids 0, 1, 4 and 5
    };
    // Order 1 swaps the tables within each pair, order 2 swaps the two pairs and order 3 does
    // both. Order 128 keeps the arrangement of order 0 but reports mode 2 for its uniform pattern.
    const Case cases[] = {
        {0, 1, {0, 1, 4, 5}}, {1, 1, {1, 0, 5, 4}}, {2, 1, {4, 5, 0, 1}}, {3, 1, {5, 4, 1, 0}}, {128, 2, {0, 1, 4, 5}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.code);
        sa_.color_order = c.code;
        ASSERT_EQ(Lsc11(), 0);
        EXPECT_EQ(payload_[0], c.mode);
        const uint32_t grids[4] = {0, 1, 4, 5};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(GridCell(grids[i], 3, 7), Cell(c.quad[i])) << "grid " << grids[i];
        }
    }
    for (const uint32_t code : {129u, 130u, 131u})
    {
        SCOPED_TRACE(code);
        sa_.color_order = code;
        ASSERT_EQ(Lsc11(), 0);
        EXPECT_EQ(payload_[kBypass], 0u);
        EXPECT_EQ(payload_[0], 2u);
    }
    // A mixed 4 x 4 pattern averages pairs into four grids.
    sa_.color_order = 128;
    // Unlike the uniform pattern, this one brings back mode 1 and with it the limit of 63 blocks,
    // hence the same geometry as a 2 x 2 order at 1920 x 1080.
    Pattern({1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1});
    ASSERT_EQ(Lsc11(), 0);
    EXPECT_EQ(payload_[0], 1u);
    EXPECT_EQ(Geometry(), (std::vector<uint32_t>{5, 5, 62, 35}));
    // An order the block cannot take.
    for (const uint32_t code : {12u, 127u, 132u, 264u})
    {
        // 127 and 132 sit just outside the accepted range 128 to 131. A refused order is no error
        // for lsc_1_1: it returns 0, sets the bypass flag and leaves the grids alone.
        SCOPED_TRACE(code);
        sa_.color_order = code;
        ASSERT_EQ(Lsc11(), 0);
        EXPECT_EQ(payload_[kBypass], 1u);
        EXPECT_EQ(GridCell(0, 0, 0), kUnwritten);
    }
}

TEST_F(PalShading, MergedExposuresShareOneGreen)
{
    // Sharing needs the merge enabled together with exactly the two exposures set here; the first
    // pattern cell then decides which green table serves both grids.
    merge_.enable = 1;
    exposure_.num_of_exposures = 2;
    Pattern({0});
    ASSERT_EQ(Lsc11(), 0);
    EXPECT_EQ(GridCell(5, 0, 0), Cell(0)); // Gb takes the Gr table
    EXPECT_EQ(GridCell(0, 0, 0), Cell(0));
    Pattern({1});
    ASSERT_EQ(Lsc11(), 0);
    EXPECT_EQ(GridCell(0, 0, 0), Cell(5)); // Gr takes the Gb table
    // With three exposures the sharing stops although the merge is still enabled, so both greens
    // get their own tables back.
    exposure_.num_of_exposures = 3;
    ASSERT_EQ(Lsc11(), 0);
    EXPECT_EQ(GridCell(0, 0, 0), Cell(0));
    EXPECT_EQ(GridCell(5, 0, 0), Cell(5));
}

TEST_F(PalShading, FramesTheGridsCannotHoldAreBypassed)
{
    struct Case
    {
        uint32_t w, h;
    };
    // 16129 is one past 63 x 256, the most that the largest blocks cover. UINT32_MAX guards the
    // rounding: adding 255 in 32 bits would wrap to 254, which divides to 0 blocks and would look
    // like a tiny frame.
    for (const Case c : {Case{16129, 1080}, Case{1920, 16129}, Case{0, 1080}, Case{1920, 0}, Case{UINT32_MAX, 1}})
    {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        Frame(c.w, c.h);
        ASSERT_EQ(Lsc11(), 0);
        EXPECT_EQ(payload_[kBypass], 1u);
        EXPECT_EQ(GridCell(0, 0, 0), kUnwritten);
        // The defaults are stored before the frame is judged, so a bypassed record still carries a
        // valid geometry while its grids stay untouched.
        EXPECT_EQ(Geometry(), (std::vector<uint32_t>{3, 3, 8, 8})); // the defaults
        ASSERT_EQ(Lsc12(nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(payload_[kBypass], 1u);
        EXPECT_EQ(GridCell(0, 0, 0), kUnwritten);
    }
}

TEST_F(PalShading, Lsc11DisabledAndMissingArguments)
{
    run_.enable = 0;
    ASSERT_EQ(Lsc11(), 0);
    EXPECT_EQ(payload_[kBypass], 1u);
    // A disabled kernel fills the grids with defaults up to the very last cell, unlike a refused
    // frame, which leaves them unwritten.
    EXPECT_EQ(GridCell(15, 63, 63), 4096u);
    EXPECT_EQ(std::vector<uint32_t>(payload_.begin() + kBypass + 1, payload_.end()), std::vector<uint32_t>(45, 0));
    run_.enable = 1;
    {
        LogCapture log;
        payload_.assign(262360 / 4, kUnwritten);
        EXPECT_EQ(
            ka_pal_compute_lsc_1_1(nullptr, &lsc_, &sa_, &merge_, &exposure_, cfa_.data(), nullptr, payload_.data()),
            -1);
        EXPECT_EQ(payload_[kBypass], 1u);
        ASSERT_EQ(g_lines.size(), 1u); // the first entry's failure ends the run
        // rfind with position 0 is a prefix test, so whatever follows "run_kernels: " in the
        // message may vary.
        EXPECT_EQ(g_lines[0].rfind("REZIR: ERROR: LSC: error in arguments! run_kernels: ", 0), 0u);
    }
    payload_.assign(262360 / 4, kUnwritten);
    // A missing lsc input is milder than a missing run kernel: the call succeeds with the default
    // geometry and the bypass flag set.
    EXPECT_EQ(ka_pal_compute_lsc_1_1(&run_, nullptr, &sa_, &merge_, &exposure_, cfa_.data(), nullptr, payload_.data()),
              0);
    EXPECT_EQ(payload_[kBypass], 1u);
    EXPECT_EQ(Geometry(), (std::vector<uint32_t>{3, 3, 8, 8}));
}

TEST_F(PalShading, Lsc11Curves)
{
    ASSERT_EQ(Lsc11(), 0);
    // In lsc_1_1 this word is a bypass flag, so 0 means the curve is in use. lsc_1_2 keeps an
    // enable flag in the same word, with the opposite sense.
    EXPECT_EQ(payload_[65545], 0u);
    // Without a sensor curve a built-in one is used, whose last knot is 2^20 - 1.
    EXPECT_EQ(std::vector<uint32_t>(payload_.begin() + 65546, payload_.begin() + 65554),
              (std::vector<uint32_t>{0, 2304, 13953, 44547, 99590, 185739, 499678, 1048575}));
    EXPECT_EQ(payload_[65583], 2048u);
    // The sensor's 16-point curve reduced to 8 knots.
    std::array<uint32_t, 32> pwl{};
    for (uint32_t i = 0; i < 16; ++i)
    {
        // The first sixteen words are the inputs and the next sixteen the outputs. The curve is a
        // straight line, so the slopes stay the same whichever points the reduction keeps.
        pwl[i] = 1000 * i;
        pwl[16 + i] = 100 * i;
    }
    ASSERT_EQ(Lsc11(pwl.data()), 0);
    // The knots kept are points 0, 1, 4, 6, 8, 10, 13 and 15, so both ends of the curve survive
    // the reduction.
    EXPECT_EQ(std::vector<uint32_t>(payload_.begin() + 65546, payload_.begin() + 65554),
              (std::vector<uint32_t>{0, 1000, 4000, 6000, 8000, 10000, 13000, 15000}));
    // 0.1 x 1024 = 102.4, stored as 102.
    EXPECT_EQ(payload_[65561], 102u); // 100 / 1000 in Q10, rounded
    EXPECT_EQ(payload_[65568 + 1], 100u);
    // The way back has the inverse slope: 10 x 64 = 640.
    EXPECT_EQ(payload_[65583], 640u); // 1000 / 100 in Q6
    lsc_.bypass_compression = 1;
    ASSERT_EQ(Lsc11(pwl.data()), 0);
    EXPECT_EQ(payload_[65545], 1u);
    // With the curve bypassed its knots are not written at all, even though a sensor curve was
    // passed.
    EXPECT_EQ(payload_[65546], kUnwritten);
}

// The characterisation's curve records.
struct Curves
{
    // The records point into the arrays of the same object, so a copied or moved Curves would
    // still refer to the original. The tests build each one in place and keep it alive during the
    // call.
    direct_cmc_parsed_pwl_compression compression{};
    std::array<uint8_t, 48> expansion{};
    direct_cmc_parsed_sensor_decompand decompand{};
    std::array<uint32_t, 13> c_knots{};
    // Twelve segments lie between thirteen knots, so these arrays are one shorter than the knot
    // arrays. Their zeros do not matter to the checks below.
    std::array<uint16_t, 12> c_start{}, c_slope{};
    std::array<uint16_t, 13> d_in{};
    std::array<uint32_t, 13> d_out{};

    Curves()
    {
        for (uint32_t i = 0; i < 13; ++i)
        {
            c_knots[i] = 100 * i;
            d_in[i] = static_cast<uint16_t>(16 * i);
            d_out[i] = 64 * i;
        }
        compression.enabled = 1;
        compression.segment_count = 12;
        compression.knots = c_knots.data();
        compression.segment_start = c_start.data();
        compression.slope = c_slope.data();
        // The expansion is a plain byte block here; bytes 8 and 16 get the same 1 and 12 as
        // enabled and segment_count of the compression.
        expansion[8] = 1;
        expansion[16] = 12;
        Parameters(5, 5);
        decompand.input_bits = 12;
        decompand.output_bits = 20;
        decompand.knot_count = 13;
        decompand.input_knots = d_in.data();
        decompand.output_knots = d_out.data();
    }
    void Parameters(uint32_t c, uint32_t e)
    {
        // Both records carry a 32-bit value at byte 12, and the two must agree for the curves to
        // be used. memcpy writes it without an aligned or typed access.
        std::memcpy(reinterpret_cast<uint8_t *>(&compression) + 12, &c, 4);
        std::memcpy(expansion.data() + 12, &e, 4);
    }
};

TEST_F(PalShading, Lsc12CurvesFromTheCharacterisation)
{
    Curves c;
    ASSERT_EQ(Lsc12(&c.decompand, &c.compression, c.expansion.data()), 0);
    EXPECT_EQ(payload_[65545], 1u);
    // The value shared by both records at byte 12 is passed on in the record.
    EXPECT_EQ(payload_[65620], 5u);
    EXPECT_EQ(payload_[65621], 1u);
    EXPECT_EQ(payload_[65546 + 12], 1200u);
    // Derived expansion: knots 16 apart, 64 x 2^4 per knot: slope 64 x 16 / 16 = 64, then (1024 x 64) / 16.
    EXPECT_EQ(payload_[65583 + 12], 192u);
    EXPECT_EQ(payload_[65596 + 1], 1024u);
    EXPECT_EQ(payload_[65608], 4096u);

    // Different values in the two records switch the curves off, and the knots stay unwritten.
    c.Parameters(5, 6);
    ASSERT_EQ(Lsc12(&c.decompand, &c.compression, c.expansion.data()), 0);
    EXPECT_EQ(payload_[65545], 0u);
    EXPECT_EQ(payload_[65546], kUnwritten);
}

TEST_F(PalShading, Lsc12DerivedExpansionEdges)
{
    Curves c;
    c.d_in[3] = c.d_in[2]; // equal neighbours: the first-pass slope stays
    ASSERT_EQ(Lsc12(&c.decompand, &c.compression, c.expansion.data()), 0);
    // Knots 2 and 3 are both 32, so segment 2 has no width to divide by; it keeps 2^26 - 1.
    EXPECT_EQ(payload_[65608 + 2], 67108863u);

    Curves five;
    // Knots 0 to 4 remain, the last at 4 x 16 = 64. The spare knots and segment starts repeat the
    // last real ones.
    five.decompand.knot_count = 5;
    ASSERT_EQ(Lsc12(&five.decompand, &five.compression, five.expansion.data()), 0);
    for (uint32_t i = 5; i < 13; ++i)
    {
        EXPECT_EQ(payload_[65583 + i], 64u) << i; // the fifth knot
    }
    for (uint32_t i = 5; i < 12; ++i)
    {
        EXPECT_EQ(payload_[65596 + i], payload_[65596 + 4]) << i;
    }
    // Five knots bound four segments, 0 to 3. From segment 4 on the slope is 0, which keeps the
    // curve flat past its end.
    for (uint32_t i = 4; i < 12; ++i)
    {
        EXPECT_EQ(payload_[65608 + i], 0u) << i;
    }

    struct Case
    {
        uint8_t knots, output_bits;
        uint32_t enable;
    };
    // The record has room for 13 knots, so 14 and 255 must be refused before the arrays, which
    // also end at 13, are read. One knot is still accepted, none is not. The output may have up to
    // 24 bits, which fits the factor 2^4 applied at 20 bits.
    for (const Case k : {Case{0, 20, 0}, Case{1, 20, 1}, Case{13, 20, 1}, Case{14, 20, 0}, Case{255, 20, 0},
                         Case{13, 24, 1}, Case{13, 25, 0}})
    {
        SCOPED_TRACE(std::to_string(k.knots) + " knots, " + std::to_string(k.output_bits) + " bits");
        // A new object per case restores the valid settings, so only the two fields set below
        // differ.
        Curves d;
        d.decompand.knot_count = k.knots;
        d.decompand.output_bits = k.output_bits;
        ASSERT_EQ(Lsc12(&d.decompand, &d.compression, d.expansion.data()), 0);
        EXPECT_EQ(payload_[65545], k.enable);
    }
    Curves none;
    // Without the decompand record there is nothing to derive the expansion from, so even matching
    // compression and expansion records leave the curves off.
    ASSERT_EQ(Lsc12(nullptr, &none.compression, none.expansion.data()), 0);
    EXPECT_EQ(payload_[65545], 0u);
}

TEST_F(PalShading, Lsc12SystemApiAndDisabled)
{
    ASSERT_EQ(Lsc12(nullptr, nullptr, nullptr, 1), 0); // a 2 x 2 order keeps its four grids
    EXPECT_EQ(payload_[0], 1u);
    // With the system flag set, order 4 is accepted and gives mode 0, a single grid, where the 2 x
    // 2 order above kept mode 1.
    sa_.color_order = 4;
    ASSERT_EQ(Lsc12(nullptr, nullptr, nullptr, 1), 0);
    EXPECT_EQ(payload_[0], 0u);
    {
        LogCapture log;
        payload_.assign(262488 / 4, kUnwritten);
        // The flag's pointer itself is required: null fails the call, yet the bypass flag is still
        // set and one line is logged.
        EXPECT_EQ(ka_pal_compute_lsc_1_2(&run_, &sa_, &merge_, &exposure_, cfa_.data(), nullptr, nullptr, nullptr,
                                         nullptr, payload_.data()),
                  -1);
        EXPECT_EQ(payload_[kBypass], 1u);
        EXPECT_EQ(g_lines.size(), 1u);
    }
    run_.enable = 0;
    ASSERT_EQ(Lsc12(nullptr, nullptr, nullptr), 0);
    // Comparing the whole record shows that a disabled lsc_1_2 writes the bypass flag and nothing
    // else, whereas lsc_1_1 also stores defaults.
    std::vector<uint32_t> expected(262488 / 4, kUnwritten);
    expected[kBypass] = 1;
    EXPECT_EQ(payload_, expected);
}

TEST_F(PalShading, VyrLscSlots)
{
    ASSERT_EQ(VyrLsc(&run_), 0);
    EXPECT_EQ(payload_[0], 1u);
    EXPECT_EQ(Geometry(), (std::vector<uint32_t>{5, 5, 62, 35}));
    EXPECT_EQ((std::vector<uint32_t>{GridCell(0, 0, 0), GridCell(1, 0, 0), GridCell(4, 0, 0), GridCell(5, 0, 0)}),
              (std::vector<uint32_t>{Cell(0), Cell(1), Cell(4), Cell(5)}));
    // This kernel fills grids 0, 1, 4 and 5 and does not clear the others, so their first and last
    // cells keep the marker.
    for (const uint32_t untouched : {2u, 3u, 6u, 15u})
    {
        EXPECT_EQ(GridCell(untouched, 0, 0), kUnwritten);
        EXPECT_EQ(GridCell(untouched, 63, 63), kUnwritten);
    }
    LogCapture log;
    // A missing run kernel is not a failure here: the call returns 0 with the mode written and the
    // bypass flag set.
    ASSERT_EQ(VyrLsc(nullptr), 0);
    EXPECT_EQ(payload_[0], 1u);
    EXPECT_EQ(payload_[kBypass], 1u);
    sa_.color_order = 12;
    // An unknown colour order is an error in this kernel, while lsc_1_1 answers the same order 12
    // with 0 and a bypass.
    EXPECT_NE(VyrLsc(&run_), 0);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"REZIR: ERROR: LSC ERROR: error in arguments!",
                                                 "REZIR: ERROR: check_color_order failed"}));
    payload_.assign(262184 / 4, kUnwritten);
    // Missing shading results also return 0 with the bypass flag set, but this time the mode is
    // not written.
    EXPECT_EQ(ka_pal_compute_vyr_lsc(&run_, nullptr, payload_.data()), 0);
    EXPECT_EQ(payload_[kBypass], 1u);
    EXPECT_EQ(payload_[0], kUnwritten);
}

class PalPlexa : public PalShading
{
  protected:
    void SetUp() override
    {
        // The base must be set up first, since the exposure fields below would otherwise be
        // overwritten by its defaults.
        PalShading::SetUp();
        ka_pal_set_input_defaults(34710, &wb_);
        // One value for each outcome: 1.0 and 1.5 fit, 10.0 is too large and -1.0 is negative.
        wb_.gr = 1.0f, wb_.r = 1.5f, wb_.b = 10.0f, wb_.gb = -1.0f;
        exposure_.exposure_time_us[0] = 12345;
        // Analog and digital gain are multiplied: 1.5 x 2.0 = 3, stored with 8 fraction bits as
        // 768.
        exposure_.analog_gain[0] = 1.5f;
        exposure_.digital_gain[0] = 2.0f;
    }
    // The record with the next record's first bytes behind it.
    int32_t Run(void *shading)
    {
        // The record has 16394 words; the four marker words behind it reveal a write past its end.
        payload_.assign(65576 / 4 + 4, kUnwritten);
        return ka_pal_compute_plexa(&run_, shading, &wb_, &exposure_, payload_.data());
    }
    ka_pal_wb_gains_ccm_input wb_;
};

TEST_F(PalPlexa, MapsAt1080p)
{
    ASSERT_EQ(Run(&sa_), 0);
    EXPECT_EQ((std::vector<uint32_t>{payload_[0], payload_[1], payload_[6], payload_[7], payload_[8]}),
              (std::vector<uint32_t>{12345, 768, 61, 35, 4}));
    // Maps at payload bytes 36, 8576, 17116 and 25656, each 61 x 35.
    const uint32_t starts[4] = {36 / 4, 8576 / 4, 17116 / 4, 25656 / 4}, tables[4] = {0, 1, 4, 5};
    // The maps are packed without a row stride: 61 x 35 cells of 4 bytes are 8540 bytes, so the
    // first map at byte 36 ends where the second starts, at 8576. Checking both the first and the
    // last cell catches a wrong start or size.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(payload_[starts[k]], Cell(tables[k])) << k;
        EXPECT_EQ(payload_[starts[k] + 61 * 35 - 1], Cell(tables[k])) << k;
    }
    // The space for four full 64 x 64 maps is cleared first, words 9 to 16392. The one word after
    // it is padding and is left alone.
    EXPECT_EQ(payload_[starts[3] + 61 * 35], 0u);   // cleared past the last map
    EXPECT_EQ(payload_[65576 / 4 - 1], kUnwritten); // padding
    EXPECT_EQ(payload_[65576 / 4], kUnwritten);     // the next record
    EXPECT_EQ((std::vector<uint32_t>{payload_[2], payload_[3], payload_[4], payload_[5]}),
              (std::vector<uint32_t>{8192, 12288, 65535, 0}));
}

TEST_F(PalPlexa, GainsInQ313)
{
    struct Case
    {
        float gain;
        uint32_t q;
    };
    // 65535 / 8192 = 7.9998779296875 is the largest gain that 16 bits can hold; 8.0 would need
    // 65536 and saturates. NaN must become 0, as converting it to an integer is undefined in C++.
    const Case cases[] = {{1.0f, 8192},
                          {0.5f, 4096},
                          {7.9998779296875f, 65535},
                          {8.0f, 65535},
                          {10.0f, 65535},
                          {0.0f, 0},
                          {-2.0f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0},
                          {std::numeric_limits<float>::infinity(), 65535}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.gain);
        wb_.r = c.gain;
        // Null shading results are allowed: the call succeeds and the gains are still written.
        ASSERT_EQ(Run(nullptr), 0);
        EXPECT_EQ(payload_[3], c.q);
    }
    EXPECT_EQ(payload_[6], kUnwritten); // without shading results no grid
    EXPECT_EQ(payload_[9], kUnwritten);
}

TEST_F(PalPlexa, FramesWithoutAFittingGridAreRefused)
{
    struct Case
    {
        uint32_t w, h;
        int32_t result;
    };
    // The limit is the same 16128 as for the lsc kernels, but here an unsuitable frame returns -1,
    // since no bypass flag is set for it.
    const Case cases[] = {{16128, 100, 0}, {16129, 100, -1}, {16200, 100, -1}, {100, 16129, -1},
                          {0, 100, -1},    {100, 0, -1},     {1, 1, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        Frame(c.w, c.h);
        // A capture per case lets the line count below refer to this call alone.
        LogCapture log;
        EXPECT_EQ(Run(&sa_), c.result);
        EXPECT_EQ(payload_[65576 / 4], kUnwritten);
        if (c.result != 0)
        {
            EXPECT_EQ(g_lines.size(), 1u);
            for (uint32_t w = 6; w < 65576 / 4; ++w)
            {
                // Word 8 is written before the grid is judged, so it is the one word from 6 on
                // that changes in a refused frame. Words 0 to 5 hold exposure and gains and are
                // left out of the check.
                ASSERT_EQ(payload_[w], w == 8 ? 4u : kUnwritten) << "word " << w;
            }
        }
    }
}

TEST_F(PalPlexa, MissingArgumentsAndOrders)
{
    LogCapture log;
    payload_.assign(65576 / 4, kUnwritten);
    // One argument is missing at a time, so each call must produce its own message, in the order
    // listed below.
    EXPECT_EQ(ka_pal_compute_plexa(&run_, &sa_, &wb_, &exposure_, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_plexa(nullptr, &sa_, &wb_, &exposure_, payload_.data()), -1);
    EXPECT_EQ(ka_pal_compute_plexa(&run_, &sa_, nullptr, &exposure_, payload_.data()), -1);
    EXPECT_EQ(ka_pal_compute_plexa(&run_, &sa_, &wb_, nullptr, payload_.data()), -1);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"REZIR: ERROR: Plexa: error in arguments!\n",
                                                 "REZIR: ERROR: Plexa: run_kernels not available!\n",
                                                 "REZIR: ERROR: Plexa: WB Gains are not available!\n",
                                                 "REZIR: ERROR: Plexa: Exposure params are not available!\n"}));
    // All the argument checks come before the first write, so the record is still entirely
    // unwritten.
    EXPECT_EQ(payload_, std::vector<uint32_t>(65576 / 4, kUnwritten));
    sa_.color_order = 12;
    EXPECT_EQ(Run(&sa_), -1);
    EXPECT_EQ(payload_[9], kUnwritten);
    sa_.color_order = 1; // a 2 x 2 order takes the quad as it stands
    ASSERT_EQ(Run(&sa_), 0);
    // lsc_1_1 would put table 1 into its first grid for this order; here the first map keeps table
    // 0.
    EXPECT_EQ(payload_[9], Cell(0));
    sa_.color_order = 130;
    ASSERT_EQ(Run(&sa_), 0);
    // The uniform 4 x 4 pattern does not coarsen the grid here: the width stays 61, as for a 2 x 2
    // order.
    EXPECT_EQ(payload_[6], 61u);
}

} // namespace
