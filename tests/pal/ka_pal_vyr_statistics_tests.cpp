// The legacy statistics grids: exposure, focus / white-balance / filter-response and white-balance, sized from
// the kernel's output, with their failure sizes and weight maps.
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_run_info.h"
#include "pal/kernels/ka_pal_awbstatistics_2_0.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Marks words the kernel has not written. It differs from the values expected in the records, so a
// leftover is recognisable.
constexpr uint32_t kFill = 0xA5A5A5A5u;

bool Logged(const std::string &text)
{
    return std::any_of(g_lines.begin(), g_lines.end(),
                       [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

// Supplies the sizes through resolution_history, whose output size is the frame these grids are
// laid over.
struct Descriptor
{
    ka_isp_vyr_resolution_info history{};
    ka_isp_vyr_run_kernels rk{};
    Descriptor(int32_t w, int32_t h, int32_t enable = 1)
    {
        history.output_width = w;
        history.output_height = h;
        rk.enable = enable;
        // Points into this same object, so a Descriptor must not be copied and then used after the
        // source is gone.
        rk.resolution_history = &history;
    }
};

// Payload words of the exposure grid.
enum : size_t
{
    kAeGridW = 768,
    kAeGridH,
    kAeLogW,
    kAeLogH,
    kAeEnable,
    kAeStats,
    kAeXs,
    kAeYs,
    kAeXe,
    kAeYe,
    kAeMode,
    kAeAux,
};

// The end is grid * block - 1, with the block size stored as a power of two: 1920 gives 30 blocks
// of 64 and an end of 1919, while 1080 gives 16 blocks and an end of 1023, leaving the last 56
// lines uncovered.
TEST(VyrAeStatistics, GridFromOutputSize)
{
    struct
    {
        int32_t w, h;
        uint32_t gw, gh, lw, lh, x_end, y_end;
        // The grid never goes below 16 blocks of 8, so a width of 100 ends at 127, past the frame.
        // That is reported but the call still returns 0. The test is end > size: a height of 127
        // passes and 126 gives the message.
        bool width_message, height_message;
    } const cases[] = {
        {1920, 1080, 30, 16, 6, 6, 1919, 1023, false, false}, {100, 1080, 16, 16, 3, 6, 127, 1023, true, false},
        {128, 127, 16, 16, 3, 3, 127, 127, false, false},     {127, 126, 16, 16, 3, 3, 127, 127, false, true},
        {8191, 6143, 31, 23, 8, 8, 7935, 5887, false, false}, {8192, 6144, 32, 24, 8, 8, 8191, 6143, false, false},
    };
    for (const auto &c : cases)
    {
        Descriptor d(c.w, c.h);
        std::vector<uint32_t> out(796, kFill);
        LogCapture log;
        ASSERT_EQ(ka_pal_compute_vyr_aestatistics(&d.rk, nullptr, out.data()), 0);
        EXPECT_EQ(out[kAeGridW], c.gw) << c.w << "x" << c.h;
        EXPECT_EQ(out[kAeGridH], c.gh) << c.w << "x" << c.h;
        EXPECT_EQ(out[kAeLogW], c.lw) << c.w << "x" << c.h;
        EXPECT_EQ(out[kAeLogH], c.lh) << c.w << "x" << c.h;
        EXPECT_EQ(out[kAeXe], c.x_end) << c.w;
        EXPECT_EQ(out[kAeYe], c.y_end) << c.h;
        EXPECT_EQ(Logged("x_end > input_frame_width!"), c.width_message) << c.w;
        EXPECT_EQ(Logged("y_end > input_frame_height!"), c.height_message) << c.h;
        EXPECT_EQ(out[kAeEnable], 1u);
        EXPECT_EQ(out[kAeStats], 1u);
        EXPECT_EQ(out[kAeXs], 0u);
        EXPECT_EQ(out[kAeYs], 0u);
        EXPECT_EQ(out[kAeMode], 1u);
        EXPECT_EQ(std::vector<uint32_t>(out.begin() + kAeAux, out.begin() + kAeAux + 16),
                  (std::vector<uint32_t>{0, 1, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        // The last word must keep the fill, which shows that the kernel writes no further than its
        // fields.
        EXPECT_EQ(out[795], kFill); // padding
        // No weight grid: every plane holds 96 ones.
        EXPECT_EQ(std::count(out.begin(), out.begin() + 768, 1u), 768);
    }
}

TEST(VyrAeStatistics, WeightPlanes)
{
    // Enable is 0 here on purpose: the kernel must still succeed and write the weights, with just
    // the enable word cleared.
    Descriptor d(1920, 1080, 0);
    // 32 x 24 = 768 cells, the largest grid taken, resized onto the 30 x 16 statistics grid.
    std::vector<uint8_t> weights(32 * 24, 20);
    ka_pal_ae_weight_grid grid{32, 24, weights.data()};
    std::vector<uint32_t> out(796, kFill);
    ASSERT_EQ(ka_pal_compute_vyr_aestatistics(&d.rk, &grid, out.data()), 0);
    EXPECT_EQ(out[kAeEnable], 0u);
    for (size_t plane = 0; plane < 8; ++plane)
    {
        const auto begin = out.begin() + 96 * plane;
        // 30 * 16 = 480 cells over 8 planes fill 60 words of each; the other 36 are left alone.
        // The input weight of 20 exceeds 15 and is clamped.
        EXPECT_EQ(std::count(begin, begin + 60, 15u), 60) << plane; // 480 cells, clamped to 15
        EXPECT_EQ(std::count(begin + 60, begin + 96, kFill), 36) << plane;
    }
    // Row-major weights spread round-robin: weight i in plane i mod 8, word i / 8.
    std::vector<uint8_t> ramp(30 * 16);
    for (size_t i = 0; i < ramp.size(); ++i)
    {
        // The remainders stay at 12 or less, below the clamp at 15, so the values arrive
        // unchanged. A grid of the same 30 x 16 shape also keeps the resize from altering them.
        ramp[i] = static_cast<uint8_t>(i % 13);
    }
    ka_pal_ae_weight_grid same{30, 16, ramp.data()};
    ASSERT_EQ(ka_pal_compute_vyr_aestatistics(&d.rk, &same, out.data()), 0);
    EXPECT_EQ(out[0 * 96 + 0], 0u);
    EXPECT_EQ(out[1 * 96 + 0], 1u);
    EXPECT_EQ(out[7 * 96 + 1], 15u % 13);
    // Weight 59 * 8 + 3 = 475 is in the last used word of plane 3 and has the value 475 % 13 = 7.
    EXPECT_EQ(out[3 * 96 + 59], (59u * 8 + 3) % 13);
    // Grids of 255 and of 769 cells are not used: all ones.
    struct
    {
        uint16_t w, h;
    } const unusable[] = {{15, 17}, {769, 1}};
    for (const auto &u : unusable)
    {
        std::vector<uint8_t> big(size_t{u.w} * u.h, 9);
        ka_pal_ae_weight_grid g{u.w, u.h, big.data()};
        std::fill(out.begin(), out.end(), kFill);
        ASSERT_EQ(ka_pal_compute_vyr_aestatistics(&d.rk, &g, out.data()), 0);
        // The fallback fills all 96 words of each plane, unlike a usable grid, which fills 60 at
        // this frame size. A uniform weight of 9 would show if the grid had been taken.
        EXPECT_EQ(std::count(out.begin(), out.begin() + 768, 1u), 768) << u.w << "x" << u.h;
    }
    // 16 x 16 = 256 cells is used.
    std::vector<uint8_t> small(256, 4);
    ka_pal_ae_weight_grid g{16, 16, small.data()};
    ASSERT_EQ(ka_pal_compute_vyr_aestatistics(&d.rk, &g, out.data()), 0);
    EXPECT_EQ(out[0], 4u);
}

TEST(VyrAeStatistics, ArgumentErrors)
{
    Descriptor d(1920, 1080);
    std::vector<uint32_t> out(796, kFill);
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_vyr_aestatistics(nullptr, nullptr, out.data()), -1);
    d.rk.resolution_history = nullptr;
    EXPECT_EQ(ka_pal_compute_vyr_aestatistics(&d.rk, nullptr, out.data()), -1);
    // The history is restored so that the null output is the sole error in the next call.
    d.rk.resolution_history = &d.history;
    EXPECT_EQ(ka_pal_compute_vyr_aestatistics(&d.rk, nullptr, nullptr), -1);
    EXPECT_TRUE(Logged("AE statistics: error in arguments!"));
    // The first two failing calls were given a real buffer, and it must come back without a single
    // word changed.
    EXPECT_EQ(std::count(out.begin(), out.end(), kFill), 796);
}

// The window keeps 20 pixels free on the left and right and is centred vertically. At 1920 x 1080,
// (1920 - 40) / 64 gives 29 blocks and an end of 20 + 29 * 64 - 1 = 1875; 32 blocks of 32 lines
// leave 56, so the start is 28 and the end 1051.
TEST(VyrAfAwbFr, GridWindowAndFilters)
{
    struct
    {
        int32_t w, h;
        int32_t result;
        uint32_t gw, gh, lw, lh, slice, y_start, x_end, y_end;
    } const cases[] = {
        {1920, 1080, 0, 29, 32, 6, 5, 1, 28, 1875, 1051},
        {168, 128, 0, 16, 16, 3, 3, 2, 0, 147, 127},
        {1320, 1080, 0, 20, 32, 6, 5, 1, 28, 1299, 1051},
        {552, 1080, 0, 32, 32, 4, 5, 1, 28, 531, 1051},
    };
    for (const auto &c : cases)
    {
        Descriptor d(c.w, c.h);
        std::vector<uint32_t> out(108, kFill);
        ASSERT_EQ(ka_pal_compute_vyr_af_awb_fr_statistics(&d.rk, out.data()), c.result) << c.w;
        EXPECT_EQ(out[0], c.gw) << c.w;
        EXPECT_EQ(out[1], c.gh) << c.h;
        EXPECT_EQ(out[2], c.lw) << c.w;
        EXPECT_EQ(out[3], c.lh) << c.h;
        EXPECT_EQ(out[4], c.slice) << c.w;
        EXPECT_EQ(out[8], 20u);
        EXPECT_EQ(out[9], c.y_start) << c.h;
        EXPECT_EQ(out[10], c.x_end) << c.w;
        EXPECT_EQ(out[11], c.y_end) << c.h;
        EXPECT_EQ(std::vector<uint32_t>(out.begin() + 5, out.begin() + 8), std::vector<uint32_t>(3, 1));
        EXPECT_EQ(std::vector<uint32_t>(out.begin() + 99, out.begin() + 106), std::vector<uint32_t>(7, 9));
        EXPECT_EQ(out[19], 8u);        // fixed_a
        EXPECT_EQ(out[35], 33u);       // fixed_b
        EXPECT_EQ(out[47], 0x0A0Au);   // fixed_e
        EXPECT_EQ(out[50 + 7], 6u);    // filter 1 is the narrow one
        EXPECT_EQ(out[50 + 6], 1023u); // filter 0 the wide one
        EXPECT_EQ(out[106], 1u);       // fixed_f
        EXPECT_EQ(out[107], kFill);    // padding
    }
}

// Unlike the exposure grid, a window that does not fit is an error. A width of 167 leaves 127
// pixels between the margins, one short of 16 blocks of 8, and a height of 127 is one line short
// as well.
TEST(VyrAfAwbFr, FailureSizes)
{
    struct
    {
        int32_t w, h;
        const char *message;
    } const cases[] = {
        {167, 1080, "x_end > input_frame_width!"},
        {1920, 127, "y_end > input_frame_height!"},
        {INT32_MIN, 1080, "x_end > input_frame_width!"},
        {0, 0, "x_end > input_frame_width!"},
    };
    for (const auto &c : cases)
    {
        Descriptor d(c.w, c.h);
        std::vector<uint32_t> out(108, kFill);
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_vyr_af_awb_fr_statistics(&d.rk, out.data()), -1) << c.w << "x" << c.h;
        EXPECT_TRUE(Logged(c.message)) << c.w << "x" << c.h;
        // The window fields end at word 11, so word 12 shows that the kernel stopped before
        // writing the fixed part and the filters.
        EXPECT_EQ(out[12], kFill); // nothing past the window
    }
    LogCapture log;
    std::vector<uint32_t> out(108, kFill);
    EXPECT_EQ(ka_pal_compute_vyr_af_awb_fr_statistics(nullptr, out.data()), -1);
    EXPECT_TRUE(Logged("AF_AWB_FR ERROR: kernels are not available!"));
    // With both pointers null the output message must appear, so the output pointer is checked
    // before the descriptor.
    EXPECT_EQ(ka_pal_compute_vyr_af_awb_fr_statistics(nullptr, nullptr), -1);
    EXPECT_TRUE(Logged("AF_AWB_FR ERROR: output ptr is not valid!"));
    EXPECT_EQ(std::count(out.begin(), out.end(), kFill), 108);
}

// A missing limits input behaves like limits of 80 x 60, and given limits are brought into 16 ...
// 80 by 16 ... 60. At 1920 x 1080 blocks of 32 give 60 x 33, which ends at 1919 and 1055.
TEST(VyrAwbStatistics, GridAtFullHdAndLimits)
{
    struct
    {
        bool with_limits;
        int32_t max_w, max_h;
        // The shifts follow the block area: with log sizes 5 and 5 the channel shift is 5 + 5 + 1
        // = 11 and the global shift 5 + 5 - 9 = 1; with 6 and 6 they are 13 and 3.
        uint32_t gw, gh, lw, lh, slice, x_end, y_end, shift, out_shift;
    } const cases[] = {
        {false, 0, 0, 60, 33, 5, 5, 2, 1919, 1055, 11, 1},
        {true, 100, 100, 60, 33, 5, 5, 2, 1919, 1055, 11, 1}, // lowered to 80 x 60
        {true, 80, 60, 60, 33, 5, 5, 2, 1919, 1055, 11, 1},   // on the limits
        {true, 10, 10, 16, 16, 6, 6, 2, 1023, 1023, 13, 3},   // raised to 16 x 16
        {true, 16, 16, 16, 16, 6, 6, 2, 1023, 1023, 13, 3},   // on the limits
        {true, 81, 61, 60, 33, 5, 5, 2, 1919, 1055, 11, 1},   // one past them
    };
    for (const auto &c : cases)
    {
        Descriptor d(1920, 1080);
        ka_pal_awb_grid_input limits{c.max_w, c.max_h};
        std::vector<uint32_t> out(46, kFill);
        ASSERT_EQ(ka_pal_compute_vyr_awbstatistics(&d.rk, c.with_limits ? &limits : nullptr, out.data()), 0) << c.max_w;
        // The typed view replaces word indexes here; the buffer is a word longer than the checked
        // fields so that the padding can be tested too.
        const auto *p = reinterpret_cast<const ka_pal_awbstatistics_2_0_params *>(out.data());
        EXPECT_EQ(p->grid_width, c.gw) << c.max_w;
        EXPECT_EQ(p->grid_height, c.gh) << c.max_h;
        EXPECT_EQ(p->block_width, c.lw) << c.max_w;
        EXPECT_EQ(p->block_height, c.lh) << c.max_h;
        EXPECT_EQ(p->grid_height_per_slice, c.slice);
        EXPECT_EQ(p->x_start, 0u);
        EXPECT_EQ(p->y_start, 0u);
        EXPECT_EQ(p->x_end, c.x_end);
        EXPECT_EQ(p->y_end, c.y_end);
        EXPECT_EQ(p->enable, 1u);
        EXPECT_EQ(p->always_one, 1u);
        EXPECT_EQ(p->sensor_mode, 1u);
        EXPECT_EQ(std::vector<uint32_t>(p->channel_shifts, p->channel_shifts + 8), std::vector<uint32_t>(8, c.shift));
        EXPECT_EQ(p->global_shift, c.out_shift);
        EXPECT_EQ(std::vector<uint32_t>(p->channel_thresholds, p->channel_thresholds + 8),
                  std::vector<uint32_t>(8, 3400));
        EXPECT_EQ(out[45], kFill); // padding
    }
}

// Frames beyond the largest grid are covered in part: at 20480 x 15360 the window still ends at 80
// * 128 - 1 = 10239. A width of 10239 holds 79 whole blocks, so its window ends at 10111.
TEST(VyrAwbStatistics, LargestBlockIs128)
{
    // From 80 x 128 by 60 x 128 on, the grid is the largest at the block's largest size; one pixel short takes the
    // sized grid.
    struct
    {
        int32_t w, h;
        uint32_t gw, gh, lw, lh, shift, out_shift;
    } const cases[] = {
        {20480, 15360, 80, 60, 7, 7, 15, 5},
        {10240, 7680, 80, 60, 7, 7, 15, 5},
        {10239, 7679, 79, 59, 7, 7, 15, 5},
    };
    for (const auto &c : cases)
    {
        Descriptor d(c.w, c.h);
        std::vector<uint32_t> out(46, kFill);
        ASSERT_EQ(ka_pal_compute_vyr_awbstatistics(&d.rk, nullptr, out.data()), 0) << c.w;
        const auto *p = reinterpret_cast<const ka_pal_awbstatistics_2_0_params *>(out.data());
        EXPECT_EQ(p->grid_width, c.gw) << c.w;
        EXPECT_EQ(p->grid_height, c.gh) << c.h;
        EXPECT_EQ(p->block_width, c.lw) << c.w;
        EXPECT_EQ(p->block_height, c.lh) << c.h;
        EXPECT_EQ(p->x_end, (c.gw << c.lw) - 1) << c.w;
        EXPECT_EQ(p->channel_shifts[0], c.shift) << c.w;
        EXPECT_EQ(p->global_shift, c.out_shift) << c.w;
    }
}

// The smallest grid, 16 blocks of 8, ends at 127 and does not fit into 100 pixels. Here that fails
// the call, and so does a disabled kernel, which the exposure grid accepts.
TEST(VyrAwbStatistics, Failures)
{
    struct
    {
        int32_t w, h, enable;
        const char *message;
    } const cases[] = {
        {100, 1080, 1, "x_end > input_frame_width! 127 > 100"},
        {1920, 100, 1, "y_end > input_frame_height! 127 > 100"},
        {1920, 1080, 0, "Error in arguments or AWB is disabled"},
    };
    for (const auto &c : cases)
    {
        Descriptor d(c.w, c.h, c.enable);
        std::vector<uint32_t> out(46, kFill);
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_vyr_awbstatistics(&d.rk, nullptr, out.data()), -1) << c.message;
        EXPECT_TRUE(Logged(c.message)) << c.message;
        // The enable word must be cleared even on failure. Left at the fill it would be nonzero
        // and read as an enabled block.
        EXPECT_EQ(out[5], 0u); // awb_enable
    }
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_vyr_awbstatistics(nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(Logged("ka_pal_compute_vyr_awbstatistics: ERROR, output ptr is not valid!"));
}

} // namespace
