// The defect-pixel kernels of four generations: one tuning through dpc_2_0, dpc_1_1, dpc_1_3 and gd_dpc_2_1 lands
// at each generation's offsets; the colour layouts, the exposures and the phase-detection pixels of dpc_2_0; the
// record sections of the 1.x kernels and the green-disparity side of gd_dpc_2_1.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_dpc_family.h"
#include "pal/ka_pal_dpc_patterns.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal_log_capture.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Payloads are filled with this byte before a run, so a word the kernel did not write reads as
// 0xEEEEEEEE and stands out from a written 0.
constexpr uint8_t kFill = 0xEE;

// The fixture holds one set of inputs for four kernels. A test changes the inputs, calls a runner
// such as Dpc20, and reads the payload by word index. The members are public because the table of
// generations below takes the addresses of the runners from outside the class.
class PalDpcFamily : public ::testing::Test
{
  public:
    void SetUp() override
    {
        // The id selects the structure and the address is passed untyped, so the compiler cannot
        // notice a wrong pair. An id must match the type of the member behind it, or the defaults
        // land in the wrong fields or past its end.
        ka_pal_set_input_defaults(10368, &dpc20_);
        ka_pal_set_input_defaults(53326, &dpc11_);
        ka_pal_set_input_defaults(37707, &dpc13_);
        ka_pal_set_input_defaults(56116, &gd_);
        ka_pal_set_input_defaults(13749, &exposure_);
        ka_pal_set_input_defaults(51557, &merge_);
        wb_ = {};
        wb_.gr = wb_.r = wb_.b = wb_.gb = 1.0f;
        dpc11_.type_selection = 1;
        history_.output_width = 1920;
        history_.output_height = 1080;
        run_.enable = 1;
        // The descriptor points at the member, so a test can still change the crop in history_
        // after the set-up and the next run sees it.
        run_.resolution_history = &history_;
        Order(0);
        const uint16_t width = 4208, height = 3120;
        std::memcpy(cfa_.data() + ka_cmc_color_filter_width_at, &width, 2);
        std::memcpy(cfa_.data() + ka_cmc_color_filter_height_at, &height, 2);
    }

    void Order(uint16_t code)
    {
        std::memcpy(cfa_.data() + ka_cmc_color_filter_order_at, &code, 2);
    }
    // The times rise in steps of 1000, so the first exposure is the shortest and three exposures
    // have the ratios 2 and 3 to it. An empty cell list leaves the cell bytes as they are, which
    // is all zero after the set-up.
    void Exposures(int32_t n, std::initializer_list<uint8_t> cells)
    {
        exposure_.num_of_exposures = n;
        for (int32_t i = 0; i < n; ++i)
        {
            exposure_.exposure_times[i] = 1000 * (i + 1);
        }
        std::copy(cells.begin(), cells.end(), cfa_.begin() + ka_cmc_color_filter_cell_at);
    }
    // One threshold curve set for all three tunings.
    void Curves(const std::array<int32_t, 24> &curves)
    {
        // The copy starts at the first curve's x values and runs on over all four curves, three x
        // and three y each. It relies on these fields lying one after another in the same order in
        // the three structures.
        std::memcpy(dpc20_.configunitcolddistvsmedian_x, curves.data(), sizeof(curves));
        std::memcpy(dpc11_.configunitcolddistvsmedian_x, curves.data(), sizeof(curves));
        std::memcpy(dpc13_.configunitcolddistvsmedian_x, curves.data(), sizeof(curves));
    }
    // count pixels in tiles of a two-row layout (types 0 1 0 1 over 1 0 1 0), four columns per tile.
    void Pixels(uint32_t count, uint16_t period_x = 16, uint16_t period_y = 16)
    {
        // The entries are x, y and type. Later tiles are moved right by four columns, so pixel 8
        // has x = 4 and pixel 12 has x = 4 in the second row.
        static constexpr ka_cmc_pdaf_pixel kTile[8] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 1},
                                                       {0, 2, 1}, {1, 2, 0}, {2, 2, 1}, {3, 2, 0}};
        pixels_.assign(count, ka_cmc_pdaf_pixel{});
        for (uint32_t i = 0; i < count; ++i)
        {
            pixels_[i] = kTile[i % 8];
            pixels_[i].x = static_cast<uint16_t>(pixels_[i].x + 4 * (i / 8));
        }
        pdaf_ = {};
        pdaf_.start_x = 4;
        pdaf_.start_y = 8;
        pdaf_.pixel_count = static_cast<uint16_t>(count);
        pdaf_.block_width = period_x;
        pdaf_.block_height = period_y;
        pdaf_.pixels = pixels_.data();
        // From here on the runners pass the record. A test that needs a run without pixels has to
        // set record_ back to null.
        record_ = &pdaf_;
    }

    // Each runner sets the kernel's id and refills the payload at that kernel's size, so nothing
    // from an earlier run can satisfy a check. A test that needs two results has to copy the first
    // before the second run.
    int32_t Dpc20()
    {
        run_.kernel_uuid = 5679;
        payload_.assign(3584, kFill);
        return ka_pal_compute_dpc_2_0(&run_, &dpc20_, &wb_, cfa_.data(), &exposure_, record_, payload_.data());
    }
    int32_t Dpc11()
    {
        run_.kernel_uuid = 51918;
        payload_.assign(12216, kFill);
        return ka_pal_compute_dpc_1_1(&run_, &dpc11_, &wb_, payload_.data());
    }
    int32_t Dpc13()
    {
        run_.kernel_uuid = 23488;
        payload_.assign(12448, kFill);
        return ka_pal_compute_dpc_1_3(&run_, &dpc13_, &wb_, cfa_.data(), record_, payload_.data());
    }
    // This kernel takes its defect-pixel tuning from the dpc_2_0 structure, so a change to dpc20_
    // reaches two of the four generations.
    int32_t GdDpc()
    {
        run_.kernel_uuid = 22642;
        payload_.assign(3704, kFill);
        return ka_pal_compute_gd_dpc_2_1(&run_, &dpc20_, &gd_, &wb_, cfa_.data(), &exposure_, record_, &merge_,
                                         payload_.data());
    }

    // Word indices count 4-byte units from the start of the payload and are not checked against
    // its size; the caller has to stay inside the payload of the last run.
    int32_t W(uint32_t word) const
    {
        int32_t v;
        std::memcpy(&v, payload_.data() + 4 * word, 4);
        return v;
    }
    std::vector<int32_t> Ws(uint32_t word, uint32_t count) const
    {
        std::vector<int32_t> v(count);
        std::memcpy(v.data(), payload_.data() + 4 * word, 4 * count);
        return v;
    }
    // The image starts with the same fill byte as the payloads, so words that the setter leaves
    // alone compare equal to words that the kernel leaves alone.
    std::vector<int32_t> Defaults(void (*setter)(void *), size_t bytes) const
    {
        std::vector<uint8_t> image(bytes, kFill);
        setter(image.data());
        std::vector<int32_t> words(bytes / 4);
        std::memcpy(words.data(), image.data(), bytes);
        return words;
    }
    std::vector<int32_t> All() const
    {
        return Ws(0, static_cast<uint32_t>(payload_.size() / 4));
    }

    ka_pal_dpc_2_0_input dpc20_;
    ka_pal_dpc_1_1_input dpc11_;
    ka_pal_dpc_1_3_input dpc13_;
    ka_pal_vyr_disparity_input gd_;
    ka_pal_exposure_input exposure_;
    ka_pal_sve_input merge_;
    ka_pal_wb_gains_input wb_;
    std::array<uint8_t, 40> cfa_{};
    ka_cmc_pdaf_pixel_record pdaf_{};
    std::vector<ka_cmc_pdaf_pixel> pixels_;
    // Null means that the kernel gets no phase-detection pixels, which is the state in which each
    // test starts.
    void *record_ = nullptr;
    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels run_{};
    std::vector<uint8_t> payload_;
};

// One generation: its entry, its layout and where its short curves and direction points lie (0: none).
struct Generation
{
    const char *name;
    // A pointer to the runner lets one loop drive all generations; it is called on the fixture as
    // (this->*g.run)().
    int32_t (PalDpcFamily::*run)();
    ka_pal_dpc_layout layout;
    uint32_t points;
    uint32_t gain_curve;
};

// dpc_1_1 has neither direction points nor a gain curve and dpc_1_3 has no gain curve. The loops
// skip a 0, so word 0 cannot be used as a position here.
const Generation kGenerations[] = {
    {"dpc_2_0", &PalDpcFamily::Dpc20, ka_pal_dpc_2_0_layout, 824, 876},
    {"dpc_1_1", &PalDpcFamily::Dpc11, ka_pal_dpc_1_1_layout, 0, 0},
    {"dpc_1_3", &PalDpcFamily::Dpc13, ka_pal_dpc_1_3_layout, 3078, 0},
    {"gd_dpc_2_1", &PalDpcFamily::GdDpc, ka_pal_gd_dpc_2_1_layout, 850, 902},
};

TEST_F(PalDpcFamily, UnsortedThresholdsAreSortedButKeepTheirFirstY)
{
    // Cold vs median (100, 50, 200) and the same pairs already in order.
    std::array<int32_t, 24> unsorted{}, sorted{};
    // Both lists hold three x and then three y. Sorted by x, the first becomes the pairs (50,
    // 300), (100, 400), (200, 500), which is the second list, so the two runs describe the same
    // points.
    const std::array<int32_t, 6> a = {100, 50, 200, 400, 300, 500}, b = {50, 100, 200, 300, 400, 500};
    for (int c = 0; c < 4; ++c)
    {
        std::copy(a.begin(), a.end(), unsorted.begin() + 6 * c);
        std::copy(b.begin(), b.end(), sorted.begin() + 6 * c);
    }
    for (const Generation &g : kGenerations)
    {
        SCOPED_TRACE(g.name);
        Curves(sorted);
        ASSERT_EQ((this->*g.run)(), 0);
        // The 98 words are two curves of 22 words, the median block of 10, and two more curves,
        // which gives the starts 0, 22, 44, 54 and 76. A curve holds seven slopes, eight knots and
        // seven values, so word 15 is its first value.
        const std::vector<int32_t> in_order = Ws(g.layout.curves, 98);
        Curves(unsorted);
        ASSERT_EQ((this->*g.run)(), 0);
        const std::vector<int32_t> curves = Ws(g.layout.curves, 98);
        for (const uint32_t at : {0u, 22u, 54u, 76u})
        {
            // 50 -> 64, 100 -> 96 and 200 raised to 256, then 32 apart up to the block's 4064.
            EXPECT_EQ(std::vector<int32_t>(curves.begin() + at + 7, curves.begin() + at + 15),
                      (std::vector<int32_t>{2, 3, 8, 9, 10, 11, 12, 127}));
            EXPECT_EQ(curves[at + 15], 400); // the tuning's first y, not the sorted one
            EXPECT_EQ(in_order[at + 15], 300);
            // All words but the first value must match the run with ordered input. That includes
            // the first slope, so the slopes come from the sorted y even though the stored first
            // value does not.
            for (uint32_t w = 0; w < 22; ++w)
            {
                if (w != 15)
                {
                    EXPECT_EQ(curves[at + w], in_order[at + w]) << "word " << at + w;
                }
            }
        }
        // The median block between the curves depends on the softness, not on these points.
        EXPECT_EQ(std::vector<int32_t>(curves.begin() + 44, curves.begin() + 54),
                  std::vector<int32_t>(in_order.begin() + 44, in_order.begin() + 54));
    }
}

TEST_F(PalDpcFamily, MedianScalingByTheSoftness)
{
    struct Case
    {
        int32_t softness;
        std::vector<int32_t> block; // slopes, knots, values
    };
    // The block holds three slopes, four knots and three values. The first slope is 256 / softness
    // x 8 = 2048 / softness, limited to 1023, and the second knot is the softness after limiting.
    const Case cases[] = {
        {0, {1023, 0, 0, 0, 1, 126, 127, 0, 256, 256}},   // raised to 1; 2048 limited
        {1, {1023, 0, 0, 0, 1, 126, 127, 0, 256, 256}},   // the lower limit itself
        {2, {1023, 0, 0, 0, 2, 126, 127, 0, 256, 256}},   // 1024 limited
        {3, {683, 0, 0, 0, 3, 126, 127, 0, 256, 256}},    // 682.7 rounded
        {125, {16, 0, 0, 0, 125, 126, 127, 0, 256, 256}}, // the upper limit itself
        {127, {16, 0, 0, 0, 125, 126, 127, 0, 256, 256}}, // lowered to 125
    };
    for (const Generation &g : kGenerations)
    {
        for (const Case &c : cases)
        {
            SCOPED_TRACE(std::string(g.name) + " softness " + std::to_string(c.softness));
            // The three tunings get the same softness, because each runner reads its own
            // structure.
            dpc20_.softness_thr = dpc11_.softness_thr = dpc13_.softness_thr = c.softness;
            ASSERT_EQ((this->*g.run)(), 0);
            EXPECT_EQ(Ws(g.layout.curves + 44, 10), c.block);
        }
    }
}

TEST_F(PalDpcFamily, GainsInTheFourByFourPattern)
{
    wb_.gr = 1.0f, wb_.r = 2.0f, wb_.b = 2.0f, wb_.gb = 1.0f;
    for (const Generation &g : kGenerations)
    {
        SCOPED_TRACE(g.name);
        ASSERT_EQ((this->*g.run)(), 0);
        // The largest gain, 2.0, becomes 256 and 1.0 becomes 128. The first row alternates gr and
        // r, the second b and gb, and the pair of rows repeats. The inverses follow 16 words
        // later: 65536 / 128 = 512 and 65536 / 256 = 256.
        EXPECT_EQ(Ws(g.layout.gains, 16), (std::vector<int32_t>{128, 256, 128, 256, 256, 128, 256, 128, 128, 256, 128,
                                                                256, 256, 128, 256, 128}));
        EXPECT_EQ(Ws(g.layout.gains + 16, 4), (std::vector<int32_t>{512, 256, 512, 256}));
    }
}

TEST_F(PalDpcFamily, GainsRaisedToASixteenthAndZeroOrNanGainsKeepTheirDefaults)
{
    // 1 / 16 of the largest is the floor: 0.0625 of 1.0 stays, less is raised to it.
    wb_.gr = 1.0f, wb_.r = 0.0625f, wb_.b = 0.01f, wb_.gb = 1.0f;
    for (const Generation &g : kGenerations)
    {
        SCOPED_TRACE(g.name);
        ASSERT_EQ((this->*g.run)(), 0);
        // 0.0625 of the largest is 16 in units of 1 / 256, and its inverse is 65536 / 16 = 4096.
        EXPECT_EQ(Ws(g.layout.gains, 4), (std::vector<int32_t>{256, 16, 256, 16}));
        EXPECT_EQ(Ws(g.layout.gains + 16, 4), (std::vector<int32_t>{256, 4096, 256, 4096}));
    }
    // Neither value gives a largest gain that could serve as a divisor. The run still succeeds,
    // and the 16 gains and 16 inverses keep 256, which stands for 1.0 in both tables.
    for (const float bad : {0.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        wb_.gr = wb_.r = wb_.b = wb_.gb = bad;
        for (const Generation &g : kGenerations)
        {
            SCOPED_TRACE(g.name);
            ASSERT_EQ((this->*g.run)(), 0);
            for (const int32_t v : Ws(g.layout.gains, 32))
            {
                EXPECT_EQ(v, 256);
            }
        }
    }
}

TEST_F(PalDpcFamily, DirectionPointsAndGainCurve)
{
    struct Case
    {
        int32_t level;
        std::vector<int32_t> points;
    };
    // Levels 20 and 80 are the two ends between which the points are interpolated, so the tables
    // appear here without rounding. Level 0 sets all five points to 0.
    const Case points[] = {{0, {0, 0, 0, 0, 0}}, {20, {66, 81, 26, 82, 192}}, {80, {120, 160, 38, 50, 87}}};
    struct Knot
    {
        int32_t power;
        int32_t knot;
    };
    const Knot knots[] = {{0, 1}, {1, 1}, {2, 2}, {32, 26}}; // 0.8 rounded to 1, 25.6 to 26
    for (const Generation &g : kGenerations)
    {
        if (g.points == 0)
        {
            continue;
        }
        for (const Case &c : points)
        {
            SCOPED_TRACE(std::string(g.name) + " level " + std::to_string(c.level));
            // GdDpc reads the level from dpc20_, so setting two structures covers the three
            // generations that have points.
            dpc20_.directional_details_thr = dpc13_.directional_details_thr = c.level;
            ASSERT_EQ((this->*g.run)(), 0);
            EXPECT_EQ(Ws(g.points, 5), c.points);
        }
        if (g.gain_curve == 0)
        {
            continue;
        }
        for (const Knot &k : knots)
        {
            SCOPED_TRACE(std::string(g.name) + " power " + std::to_string(k.power));
            dpc20_.med_blend_power = k.power;
            ASSERT_EQ((this->*g.run)(), 0);
            // The gain curve has two segments in a block made for three: slopes -10 and 0, knots
            // 0, k, 62 and 63, values power and 0. The third slope and the third value stay 0.
            EXPECT_EQ(Ws(g.gain_curve, 10), (std::vector<int32_t>{-10, 0, 0, 0, k.knot, 62, 63, k.power, 0, 0}));
        }
    }
}

// The phase-detection pixels of the generations that list them.
const Generation *const kPafGenerations[] = {&kGenerations[0], &kGenerations[2], &kGenerations[3]};

TEST_F(PalDpcFamily, PafPixelsGetTheirPhasesPeriodsAndLayout)
{
    history_.input_crop.left = 10;
    history_.input_crop.top = 3;
    Pixels(8);
    struct Layout
    {
        uint32_t pattern; // where the layout number lands
        uint32_t grid_x;  // where the grid's first x lands
    };
    // The entries follow the order of kPafGenerations, so both lists have to change together.
    const Layout layouts[] = {{758, 799}, {3012, 3053}, {833, 827}};
    for (size_t k = 0; k < 3; ++k)
    {
        const Generation *g = kPafGenerations[k];
        SCOPED_TRACE(g->name);
        ASSERT_EQ((this->*g->run)(), 0);
        const uint32_t paf = g->layout.paf;
        // x: (0 - 10 + 4) mod 16 = 10, then 11, 12, 13; y: (0 - 3 + 8) mod 16 = 5, and 7 for the second row.
        EXPECT_EQ(Ws(paf, 8), (std::vector<int32_t>{10, 11, 12, 13, 10, 11, 12, 13}));
        // The section is four tables of 32 words: x phases, x periods, y phases and y periods.
        // That places the y phases at 64 and the y periods at 96.
        EXPECT_EQ(Ws(paf + 32, 2), (std::vector<int32_t>{16, 16}));
        EXPECT_EQ(Ws(paf + 64, 8), (std::vector<int32_t>{5, 5, 5, 5, 7, 7, 7, 7}));
        EXPECT_EQ(Ws(paf + 96, 2), (std::vector<int32_t>{16, 16}));
        EXPECT_EQ(Ws(g->layout.paf_valid, 8), std::vector<int32_t>(8, 1));
        EXPECT_EQ(W(layouts[k].pattern), 6);
        // The grid starts at the phase of the first pixel after the crop, the same 10 as in the x
        // table, and not at the record's start_x of 4.
        EXPECT_EQ(W(layouts[k].grid_x), 10);
    }
}

TEST_F(PalDpcFamily, MoreThanThirtyTwoPafPixelsFailWithThePafWordsUnchanged)
{
    struct Case
    {
        uint32_t count;
        int32_t result;
    };
    // 32 pixels fill the tables exactly; the 33rd has no slot, and the kernel returns 8.
    for (const Case c : {Case{32, 0}, Case{33, 8}})
    {
        for (const Generation *g : kPafGenerations)
        {
            SCOPED_TRACE(std::string(g->name) + " " + std::to_string(c.count) + " pixels");
            record_ = nullptr;
            ASSERT_EQ((this->*g->run)(), 0);
            // The run without a record gives the words to expect after a refusal. As the runner
            // refills the payload, equality means that the failing run wrote those same words
            // again and none of the pixels.
            const std::vector<int32_t> tables = Ws(g->layout.paf, 128), flags = Ws(g->layout.paf_valid, 32);
            Pixels(c.count);
            // A record that claims more pixels than it holds: only the first 32 may ever be read.
            pixels_.resize(std::min<uint32_t>(c.count, 32));
            // Shrinking asks the vector to give up its spare capacity, so that a memory checker
            // can notice a read of a 33rd pixel. It may move the storage, which is why the
            // record's pointer is set again afterwards.
            pixels_.shrink_to_fit();
            pdaf_.pixels = pixels_.data();
            EXPECT_EQ((this->*g->run)(), c.result);
            if (c.result != 0)
            {
                EXPECT_EQ(Ws(g->layout.paf, 128), tables);
                EXPECT_EQ(Ws(g->layout.paf_valid, 32), flags);
            }
            else
            {
                EXPECT_EQ(Ws(g->layout.paf_valid, 32), std::vector<int32_t>(32, 1));
            }
        }
    }
}

TEST_F(PalDpcFamily, AZeroPeriodIsNoPafData)
{
    // The phases are taken modulo the period, so a 0 in either direction would be a division by
    // zero. The kernel treats it as no pixels at all: it returns 0, and the whole payload equals
    // that of a run without a record.
    for (const auto &[x, y] : {std::pair<uint16_t, uint16_t>{0, 8}, {16, 0}, {0, 0}})
    {
        for (const Generation *g : kPafGenerations)
        {
            SCOPED_TRACE(std::string(g->name) + " periods " + std::to_string(x) + " " + std::to_string(y));
            record_ = nullptr;
            ASSERT_EQ((this->*g->run)(), 0);
            const std::vector<int32_t> without = All();
            Pixels(3, x, y);
            EXPECT_EQ((this->*g->run)(), 0);
            EXPECT_EQ(All(), without);
        }
    }
}

TEST_F(PalDpcFamily, Dpc20DefaultsDisabledAndMissingArguments)
{
    const std::vector<int32_t> defaults = Defaults(ka_pal_set_output_defaults_dpc_2_0, 3584);
    std::vector<int32_t> disabled = defaults;
    // A disabled block is the defaults with word 807 set, the same word that the bypass switch of
    // an enabled block sets.
    disabled[807] = 1;
    run_.enable = 0;
    EXPECT_EQ(Dpc20(), 0);
    EXPECT_EQ(All(), disabled);
    run_.enable = 1;
    run_.kernel_uuid = 5679;
    payload_.assign(3584, kFill);
    // A missing colour record or descriptor is no error for this kernel: it returns 0 and leaves
    // the defaults. Without an output there is nowhere to put them, so that case alone returns -1
    // and logs a line.
    EXPECT_EQ(ka_pal_compute_dpc_2_0(&run_, &dpc20_, &wb_, nullptr, &exposure_, nullptr, payload_.data()), 0);
    EXPECT_EQ(All(), defaults);
    EXPECT_EQ(ka_pal_compute_dpc_2_0(nullptr, &dpc20_, &wb_, cfa_.data(), &exposure_, nullptr, payload_.data()), 0);
    EXPECT_EQ(All(), defaults);
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_dpc_2_0(&run_, &dpc20_, &wb_, cfa_.data(), &exposure_, nullptr, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: dpc_2_0: no valid output pointer.");
}

TEST_F(PalDpcFamily, Dpc20FixedWordsOfAnEnabledBlock)
{
    dpc20_.bypass = 1;
    dpc20_.afenable = 1;
    dpc20_.saturation_thr = 7;
    // The bypass flag does not cut the run short; the remaining words of the block are computed as
    // for an active one.
    ASSERT_EQ(Dpc20(), 0);
    EXPECT_EQ(W(807), 1);
    EXPECT_EQ(W(723), 1);
    EXPECT_EQ(W(725), 1920);
    EXPECT_EQ(W(829), 7);
    EXPECT_EQ(Ws(856, 4), (std::vector<int32_t>{0, 0, 0, 1}));
    EXPECT_EQ(Ws(258, 16), std::vector<int32_t>(16, 1)); // colour class 0: select 1, flags 0
    EXPECT_EQ(Ws(274, 16), std::vector<int32_t>(16, 0));
    EXPECT_EQ(Ws(808, 16), std::vector<int32_t>(16, 1));
    EXPECT_EQ(Ws(290, 6), (std::vector<int32_t>{10, 23, 9, 26, 17, 19}));
    EXPECT_EQ(Ws(314, 6), (std::vector<int32_t>{8, 17, 9, 8, 23, 15})); // the second group
    EXPECT_EQ(Ws(674, 6), (std::vector<int32_t>{17, 15, 19, 17, 9, 11}));
    // Detail curve from brightness 0 and darkness 0: flat.
    EXPECT_EQ(Ws(846, 10), (std::vector<int32_t>{0, 0, 0, 0, 60, 126, 127, 0, 0, 0}));
}

TEST_F(PalDpcFamily, Dpc20ColourClasses)
{
    struct Case
    {
        uint16_t code;
        int32_t exposures;
        int32_t mode;
        int32_t select;
        int32_t flag;
        int32_t point_flag;
        int32_t afenable;
    };
    // Codes 128..131 set the flag to 2, turn the autofocus word off even though the tuning asks
    // for it, and drop the detail curve. Code 130 with two exposures also gets mode 2 and clears
    // the select and point words. The neighbours 127 and 132 behave like code 0.
    const Case cases[] = {
        {0, 1, 0, 1, 0, 1, 1},   {3, 1, 0, 1, 0, 1, 1},   {127, 1, 0, 1, 0, 1, 1}, {128, 1, 0, 1, 2, 1, 0},
        {131, 1, 0, 1, 2, 1, 0}, {130, 2, 2, 0, 2, 0, 0}, {132, 1, 0, 1, 0, 1, 1},
    };
    dpc20_.afenable = 1;
    // A brightness other than 0 gives the detail curve a nonzero end value in word 855, so the
    // check below can tell a dropped curve from a flat one.
    dpc20_.brightness_thr = 100;
    for (const Case &c : cases)
    {
        SCOPED_TRACE("code " + std::to_string(c.code));
        Order(c.code);
        Exposures(c.exposures, {});
        ASSERT_EQ(Dpc20(), 0);
        EXPECT_EQ(W(857), c.mode);
        EXPECT_EQ(Ws(258, 16), std::vector<int32_t>(16, c.select));
        EXPECT_EQ(Ws(274, 16), std::vector<int32_t>(16, c.flag));
        EXPECT_EQ(Ws(808, 16), std::vector<int32_t>(16, c.point_flag));
        EXPECT_EQ(W(723), c.afenable);
        // Class 1 has no detail slopes or values.
        EXPECT_EQ(W(855) != 0, c.flag == 0);
    }
    // The loop ends with code 132, so the order is set again before the records of this class are
    // compared.
    Order(128);
    Exposures(1, {});
    ASSERT_EQ(Dpc20(), 0);
    EXPECT_EQ(Ws(290, 6), (std::vector<int32_t>{10, 23, 9, 10, 25, 11}));
}

TEST_F(PalDpcFamily, Dpc20FifthChannelLayoutShiftedByTheCrop)
{
    Order(4); // 1 1 1 1 / 1 5 1 5 / ...
    history_.input_crop.left = 1;
    history_.input_crop.top = 1;
    ASSERT_EQ(Dpc20(), 0);
    EXPECT_EQ(W(857), 0);
    // The crop moves the layout up by one row and left by one column: 1 1 1 1 over 1 5 1 5 becomes
    // 5 1 5 1 over 1 1 1 1.
    EXPECT_EQ(Ws(258, 8), (std::vector<int32_t>{5, 1, 5, 1, 1, 1, 1, 1}));
    // The flags cannot be read off the select words: the 1s of the first row have flag 0, while
    // those in columns 1 and 3 of the second row have flag 2.
    EXPECT_EQ(Ws(274, 16), (std::vector<int32_t>{0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 2, 0, 2}));
    EXPECT_EQ(Ws(689, 3), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(Ws(719, 3), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(Ws(674, 3), (std::vector<int32_t>{7, 5, 9}));
}

TEST_F(PalDpcFamily, Dpc20InterleavedExposures)
{
    // Two exposures in alternate rows: records from the pattern, the set-up curve from the direction level.
    Exposures(2, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1});
    // The level is not used for direction points here but for the blend curve, whose knots and
    // values are read at word 889.
    dpc20_.directional_details_thr = 20;
    ASSERT_EQ(Dpc20(), 0);
    EXPECT_EQ(W(857), 3);
    EXPECT_EQ(Ws(674, 6), (std::vector<int32_t>{32, 16, 44, 32, 16, 44}));
    EXPECT_EQ(Ws(808, 16), std::vector<int32_t>(16, 0));
    // 20 x 0.63 = 12.6 -> 13: knots 0, 13, 114, 127.
    EXPECT_EQ(Ws(889, 7), (std::vector<int32_t>{0, 13, 114, 127, 0, 0, 128}));

    // Three exposures divide each gain by its exposure's ratio to the shortest.
    Exposures(3, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0});
    ASSERT_EQ(Dpc20(), 0);
    // With times 1000, 2000 and 3000 the ratios are 2 and 3. Cell 1 has exposure index 1, which
    // takes the largest ratio: 256 / 3 is about 85.
    EXPECT_LT(W(129), 256);
    EXPECT_EQ(Ws(290, 8), (std::vector<int32_t>{0, 2, 4, 10, 14, 20, 22, 24})); // the default records stay
}

TEST_F(PalDpcFamily, Dpc20ExposureCodesPastTheCountAreRefused)
{
    struct Case
    {
        int32_t exposures;
        uint8_t code;
        int32_t result;
    };
    // Exposure codes count from 0, so the highest valid one is the number of exposures less 1.
    // Each pair of cases tests that code and the next.
    const Case cases[] = {{2, 1, 0}, {2, 2, 16}, {3, 2, 0}, {3, 3, 16}, {4, 3, 0}, {4, 4, 16}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.exposures) + " exposures, code " + std::to_string(c.code));
        // The code fills alternate rows, so a cell shares its exposure with its left and right
        // neighbours alone. That is a layout the two-exposure table can be built from, and the
        // code's range is what decides the result.
        Exposures(c.exposures,
                  {0, 0, 0, 0, c.code, c.code, c.code, c.code, 0, 0, 0, 0, c.code, c.code, c.code, c.code});
        ASSERT_EQ(Dpc20(), c.result);
        if (c.result != 0)
        {
            EXPECT_EQ(Ws(128, 16), std::vector<int32_t>(16, 256)); // gains unchanged
            if (c.exposures == 2)
            {
                // Two exposures need a neighbour table even after a refusal, so the fixed one is
                // written in full. Three or four exposures do not use it and are not compared
                // here.
                const uint32_t *fixed = ka_pal_dpc_default_neighbour_table();
                EXPECT_EQ(Ws(290, 384), std::vector<int32_t>(fixed, fixed + 384));
            }
        }
    }
}

TEST_F(PalDpcFamily, Dpc11TypeSelectionChangesOnlyItsSection)
{
    dpc11_.type_selection = 1;
    ASSERT_EQ(Dpc11(), 0);
    // The copy is needed because the next run refills the payload.
    const std::vector<uint8_t> typed_off = payload_;
    dpc11_.type_selection = 0;
    ASSERT_EQ(Dpc11(), 0);
    for (size_t b = 0; b < payload_.size(); ++b)
    {
        // Bytes 9528 to 11895 are the section that depends on the type selection. Everything
        // before and after must be identical, including fill bytes that neither run wrote. The
        // first difference ends the test, as one shifted field would otherwise report thousands.
        if (b < 9528 || b > 11895)
        {
            ASSERT_EQ(payload_[b], typed_off[b]) << "byte " << b;
        }
    }
    EXPECT_EQ(Ws(9528 / 4, 16), std::vector<int32_t>(16, 1));
    EXPECT_EQ(Ws(9592 / 4, 16), std::vector<int32_t>(16, 0));
    EXPECT_EQ(Ws(10168 / 4, 16), (std::vector<int32_t>{2, 11, 1, 2, 13, 3, 10, 7, 5, 10, 17, 15, 22, 11, 21, 22}));
    EXPECT_EQ(Ws(11904 / 4, 6), (std::vector<int32_t>{0, 1, 114, 1920, 1080, 0}));
}

TEST_F(PalDpcFamily, Dpc11WithoutDescriptorOrInput)
{
    const std::vector<int32_t> defaults = Defaults(ka_pal_set_output_defaults_dpc_1_1, 12216);
    payload_.assign(12216, kFill);
    // Here a missing descriptor returns -1, while dpc_2_0 returns 0 and dpc_1_3 returns 32 for the
    // same case. The defaults are written in spite of the error.
    EXPECT_EQ(ka_pal_compute_dpc_1_1(nullptr, &dpc11_, &wb_, payload_.data()), -1);
    EXPECT_EQ(All(), defaults);
    // Capturing starts after the first call, so the two lines expected below belong to the missing
    // input and the missing output.
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_dpc_1_1(&run_, nullptr, &wb_, payload_.data()), -1);
    EXPECT_EQ(All(), defaults);
    EXPECT_EQ(ka_pal_compute_dpc_1_1(&run_, &dpc11_, &wb_, nullptr), -1);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"REZIR: ERROR: DPC_1_1 ERROR: input parameters missing!",
                                                 "REZIR: ERROR: DPC_1_1 ERROR: output ptr is not valid!"}));
}

TEST_F(PalDpcFamily, Dpc13ArgumentsAndDisabledBlock)
{
    LogCapture log;
    payload_.assign(12448, kFill);
    // The phase-detection record may be null, but the descriptor and the colour record may not;
    // both cases give the same message and result.
    EXPECT_EQ(ka_pal_compute_dpc_1_3(nullptr, &dpc13_, &wb_, cfa_.data(), nullptr, payload_.data()), 32);
    EXPECT_EQ(ka_pal_compute_dpc_1_3(&run_, &dpc13_, &wb_, nullptr, nullptr, payload_.data()), 32);
    EXPECT_EQ(g_lines,
              (std::vector<std::string>{"DPC_1_3 compute argument error ", "DPC_1_3 compute argument error "}));
    run_.enable = 0;
    EXPECT_EQ(Dpc13(), 0);
    // Unlike dpc_2_0, this kernel writes no defaults when it is disabled. It sets the bypass word
    // at byte 12244 and leaves the rest of the payload to whatever the caller had there.
    std::vector<int32_t> expected(12448 / 4, static_cast<int32_t>(0xEEEEEEEE));
    expected[12244 / 4] = 1;
    EXPECT_EQ(All(), expected);
}

TEST_F(PalDpcFamily, Dpc13SectionsOfAnEnabledBlock)
{
    dpc13_.bypass = 1;
    dpc13_.afenable = 1;
    dpc13_.saturation_thr = 3;
    dpc13_.brightness_thr = 127;
    ASSERT_EQ(Dpc13(), 0);
    EXPECT_EQ(Ws(0, 32), std::vector<int32_t>(32, 0)); // no pixel: phases 0, periods their defaults
    // Without pixels the period tables keep values of their own, for x at word 32 and for y at
    // word 96, while the phases are 0.
    EXPECT_EQ(Ws(32, 8), (std::vector<int32_t>{100, 120, 16000, 999, 999, 120, 20, 999}));
    EXPECT_EQ(Ws(96, 8), (std::vector<int32_t>{80, 50, 16000, 999, 999, 80, 50, 999}));
    EXPECT_EQ(Ws(1032 / 4, 44), std::vector<int32_t>(44, 0));
    EXPECT_EQ(Ws(9528 / 4, 17), (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(Ws(11896 / 4, 6), (std::vector<int32_t>{3, 1, 0, 1, 114, 1920}));
    EXPECT_EQ(Ws(12068 / 4, 2), (std::vector<int32_t>{1024, 1024}));
    EXPECT_EQ(W(12244 / 4), 1);
    EXPECT_EQ(Ws(12248 / 4, 16), std::vector<int32_t>(16, 1));
    // The saturation threshold follows directly after the five direction points that start at word
    // 3078, in the same arrangement as words 824 and 829 of dpc_2_0.
    EXPECT_EQ(W(12332 / 4), 3);
    EXPECT_EQ(Ws(12412 / 4, 7), (std::vector<int32_t>{0, 60, 126, 127, 0, 87, 127})); // sqrt(127 x 60) = 87.3
    EXPECT_EQ(Ws(12440 / 4, 2), (std::vector<int32_t>{0, 0}));
}

TEST_F(PalDpcFamily, GdDpcColourOrder130WithTwoExposures)
{
    Order(130);
    Exposures(2, {});
    ASSERT_EQ(GdDpc(), 0);
    // Code 130 with two exposures gives the same mode, select, flag and point words as in dpc_2_0,
    // at other places. Words checked here up to 792 lie 67 further on, for example 258 at 325, and
    // those from 834 on lie 26 further, for example 857 at 883.
    EXPECT_EQ(W(883), 2);
    EXPECT_EQ(Ws(834, 16), std::vector<int32_t>(16, 0));
    EXPECT_EQ(Ws(325, 16), std::vector<int32_t>(16, 0));
    EXPECT_EQ(Ws(341, 16), std::vector<int32_t>(16, 2));
    EXPECT_EQ(Ws(850, 5), (std::vector<int32_t>{66, 81, 26, 82, 192})); // the stream constant's points stay
    EXPECT_EQ(W(790), 0);
    EXPECT_EQ(W(792), 1920);
}

TEST_F(PalDpcFamily, GdDpcSingleExposureAndMergedLayouts)
{
    dpc20_.directional_details_thr = 80;
    ASSERT_EQ(GdDpc(), 0);
    EXPECT_EQ(W(883), 0);
    EXPECT_EQ(Ws(850, 5), (std::vector<int32_t>{120, 160, 38, 50, 87}));
    EXPECT_EQ(Ws(834, 16), std::vector<int32_t>(16, 1));
    EXPECT_EQ(Ws(357, 6), (std::vector<int32_t>{10, 23, 9, 26, 17, 19}));
    EXPECT_EQ(Ws(381, 6), (std::vector<int32_t>{8, 18, 2, 10, 25, 11}));
    EXPECT_EQ(Ws(741, 6), (std::vector<int32_t>{17, 15, 19, 17, 9, 11}));
    EXPECT_EQ(Ws(886, 16), (std::vector<int32_t>{1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1}));
    // Word 922 is set when at least one of the two corrections is active, 923 stands for the
    // disparity correction and 924 for the defect-pixel correction.
    EXPECT_EQ(Ws(922, 3), (std::vector<int32_t>{1, 0, 1})); // the disparity tuning's default bypass

    // The bypass is lifted first, so that the 0 expected in word 923 can come from the merged
    // exposures and not from the tuning.
    gd_.bypass = 0;
    merge_.enable = 1;
    Exposures(2, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1});
    ASSERT_EQ(GdDpc(), 0);
    EXPECT_EQ(W(883), 3);
    EXPECT_EQ(Ws(741, 3), (std::vector<int32_t>{32, 16, 44}));
    EXPECT_EQ(Ws(834, 16), std::vector<int32_t>(16, 0));
    EXPECT_EQ(W(923), 0); // merged exposures: no disparity correction
}

TEST_F(PalDpcFamily, GdDpcBypassFlags)
{
    struct Case
    {
        int32_t gd;
        int32_t dpc;
        std::vector<int32_t> enables;
    };
    // With one part bypassed the block stays enabled for the other. With both bypassed all three
    // words are 0.
    const Case cases[] = {{0, 0, {1, 1, 1}}, {1, 0, {1, 0, 1}}, {0, 1, {1, 1, 0}}, {1, 1, {0, 0, 0}}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.gd) + " " + std::to_string(c.dpc));
        gd_.bypass = c.gd;
        dpc20_.bypass = c.dpc;
        ASSERT_EQ(GdDpc(), 0);
        EXPECT_EQ(Ws(922, 3), c.enables);
        EXPECT_EQ(W(0), 3); // the curves are computed all the same
        // The disparity tuning is copied to the payload even when its own bypass is set, so
        // turning the bypass off needs no other words to change.
        EXPECT_EQ(W(65), gd_.detail_pres);
    }
    run_.enable = 0;
    ASSERT_EQ(GdDpc(), 0);
    EXPECT_EQ(Ws(922, 3), (std::vector<int32_t>{0, 0, 0}));
    // A disabled block still gets its pixel periods, 2 in the x and y tables, and its width. The
    // curves are not computed, as the fill bytes left in word 0 show.
    EXPECT_EQ(Ws(99, 32), std::vector<int32_t>(32, 2));
    EXPECT_EQ(Ws(163, 32), std::vector<int32_t>(32, 2));
    EXPECT_EQ(W(792), 1920);
    EXPECT_EQ(W(0), static_cast<int32_t>(0xEEEEEEEE));
}

TEST_F(PalDpcFamily, GdDpcWithoutDeltaHasAStepDetailCurve)
{
    // With no spread between the two deltas there is no slope to spread the fall over, so the
    // curve drops from 256 to 0 in a single step.
    gd_.std_delta = 0;
    gd_.min_delta = 200;
    ASSERT_EQ(GdDpc(), 0);
    // 256 at 0 and 0 from 1 on: the fit starts at 256 and ends at 0.
    EXPECT_EQ(W(11), 0);
    // The block follows the order of the other short curves, so the first knot at word 11 and the
    // last at word 14 come before the first value.
    EXPECT_EQ(W(15), 256);
    EXPECT_EQ(W(14), 63);
}

} // namespace
