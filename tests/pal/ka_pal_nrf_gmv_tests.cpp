#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"

#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t kStale = 0xA5A5A5A5u;

class NrfGmvTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.enable = 1;
        rk_.kernel_uuid = 24924;
        rk_.resolution_history = &res_;
        Frame(1920, 1080);
        std::memset(words_, 0xA5, sizeof(words_));
    }
    void Frame(int32_t w, int32_t h)
    {
        res_ = {w, h, {0, 0, 0, 0}, w, h, {0, 0, 0, 0}};
    }
    int32_t RunNrf(const ka_isp_vyr_run_kernels *rk)
    {
        return ka_pal_compute_nrf_6_00(rk, &context_->nrf_6_00, words_);
    }
    int32_t RunGmv(const ka_isp_vyr_run_kernels *rk)
    {
        return ka_pal_compute_gmv_statistics_1_0(rk, &context_->gmv_statistics_1_0, words_);
    }
    std::vector<uint32_t> Words(uint32_t from, uint32_t count) const
    {
        return std::vector<uint32_t>(words_ + from, words_ + from + count);
    }
    std::vector<uint32_t> Fixed(uint32_t from, uint32_t count) const
    {
        uint32_t fixed[162];
        ka_pal_set_output_defaults_nrf_6_00(fixed);
        return std::vector<uint32_t>(fixed + from, fixed + from + count);
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_isp_vyr_resolution_info res_{};
    uint32_t words_[162];
};

using V = std::vector<uint32_t>;

} // namespace

TEST_F(NrfGmvTest, NrfFixedConfiguration)
{
    ka_isp_vyr_run_kernels disabled = rk_;
    disabled.enable = 0;
    for (const auto &[rk, bypass] : {std::pair<const ka_isp_vyr_run_kernels *, uint32_t>{nullptr, 0u},
                                     std::pair<const ka_isp_vyr_run_kernels *, uint32_t>{&disabled, 1u}})
    {
        SCOPED_TRACE(bypass);
        context_->nrf_6_00.bypass = 0;
        ASSERT_EQ(RunNrf(rk), 0);
        EXPECT_EQ(words_[0], bypass);
        EXPECT_EQ(Words(1, 3), (V{1, 32000, 1850}));
        EXPECT_EQ(Words(15, 5), (V{208, 8, 2, 512, 512}));
        EXPECT_EQ(Words(34, 6), (V{192, 256, 512, 640, 896, 1280}));
        EXPECT_EQ(Words(46, 12), (V{8, 10, 10, 10, 11, 12, 10, 12, 12, 256, 512, 2048}));
        EXPECT_EQ(Words(134, 6), (V{8, 8, 64, 8, 64, 8}));
        EXPECT_EQ(words_[140], 0u);
        EXPECT_EQ(Words(141, 6), (V{4, 4, 4, 4, 2, 0}));
        EXPECT_EQ(words_[161], 8u);
    }
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_nrf_6_00(&rk_, &context_->nrf_6_00, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: nrf_6_00: no valid output pointer.");
}

TEST_F(NrfGmvTest, NrfDenoisePower)
{
    struct Case
    {
        int32_t d;
        V spatial, range, power;
    } cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 31}, {0, 0, 0, 0, 0, 0}, {140, 4, 0, 256, 256, 512, 1023, 767}},
        {20,
         {6, 11, 14, 11, 21, 25, 14, 25, 31},
         {248, 491, 732, 986, 1352, 1847},
         {168, 7, 0, 824, 824, 1301, 1348, 1011}},
        {63,
         {26, 28, 29, 28, 30, 30, 29, 30, 31},
         {782, 1547, 2304, 3106, 4258, 5818},
         {230, 15, 2, 2047, 2047, 3000, 2047, 1535}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.d);
        context_->nrf_6_00.denoise_power = c.d;
        context_->nrf_6_00.cui_strength_value = 33;
        ASSERT_EQ(RunNrf(&rk_), 0);
        for (uint32_t bank = 0; bank < 3; ++bank)
        {
            EXPECT_EQ(Words(34 + 24 * bank, 6), c.range) << bank;
            EXPECT_EQ(Words(40 + 24 * bank, 6), (V{31, 26, 20, 13, 6, 2})) << bank;
            EXPECT_EQ(Words(46 + 24 * bank, 9), c.spatial) << bank;
            EXPECT_EQ(Words(55 + 24 * bank, 3), (V{256, 512, 2048})) << bank;
        }
        const V p = c.power;
        EXPECT_EQ((V{words_[15], words_[16], words_[17], words_[18], words_[19], words_[22], words_[23], words_[24]}),
                  p);
        EXPECT_EQ((V{words_[26], words_[27], words_[28], words_[29], words_[30], words_[31]}),
                  (V{p[2], p[3], p[4], p[6], p[7], p[5]}));
        EXPECT_EQ(words_[140], 1u);
        EXPECT_EQ(words_[157], 33u);
        EXPECT_EQ(Words(134, 6), V(6, 7u));
    }
}

TEST_F(NrfGmvTest, NrfSpatialOnlyAndHotPixels)
{
    context_->nrf_6_00.denoise_power = 20;
    context_->nrf_6_00.spatial_only_mode = 1;
    context_->nrf_6_00.hot_pixel_enable = 1;
    context_->nrf_6_00.hot_pixel_correction_power = 15;
    ASSERT_EQ(RunNrf(&rk_), 0);
    for (uint32_t w : {22u, 23u, 29u, 31u})
    {
        EXPECT_EQ(words_[w], 0u) << w;
    }
    for (uint32_t w : {15u, 16u, 17u, 18u, 19u, 24u, 26u, 27u, 28u, 30u})
    {
        EXPECT_EQ(words_[w], Fixed(w, 1)[0]) << w;
    }
    EXPECT_EQ(Words(46, 9), (V{6, 11, 14, 11, 21, 25, 14, 25, 31}));
    EXPECT_EQ(words_[140], 1u);
    EXPECT_EQ(words_[133], 1u);
    EXPECT_EQ(Words(134, 6), V(6, 0u));
}

TEST_F(NrfGmvTest, GmvGridByFrameSize)
{
    struct Case
    {
        int32_t w, h;
        V words; // enable, reset, bf, then cells and placement
    } cases[] = {
        {1920, 1080, {1, 1, 0, 72, 58, 96, 76, 1823, 1003}},
        {3400, 1080, {1, 1, 1, 128, 56, 164, 92, 3235, 987}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.w);
        Frame(c.w, c.h);
        ASSERT_EQ(RunGmv(&rk_), 0);
        EXPECT_EQ(
            (V{words_[0], words_[1], words_[2], words_[7], words_[8], words_[9], words_[10], words_[11], words_[12]}),
            c.words);
        EXPECT_EQ(Words(3, 4), (V{6, 2, 0, 0}));
        EXPECT_EQ(words_[13], kStale);
    }
}

TEST_F(NrfGmvTest, GmvLimits)
{
    {
        Frame(200, 150);
        LogCapture log;
        ASSERT_EQ(RunGmv(&rk_), 0);
        EXPECT_EQ(words_[0], 0u);
        EXPECT_EQ(words_[7], kStale);
        // At level 2: not an error line.
        EXPECT_TRUE(g_lines.empty());
    }
    // 8 cells across at bf 2: 8 x 26 + 12 = 220 pixels; one fewer has 7.
    for (const auto &[w, enable] : {std::pair{220, 1u}, std::pair{219, 0u}})
    {
        SCOPED_TRACE(w);
        std::memset(words_, 0xA5, sizeof(words_));
        Frame(w, 1080);
        ASSERT_EQ(RunGmv(&rk_), 0);
        EXPECT_EQ(words_[0], enable);
    }
    // 129 cells across need bf 4, which gives too few rows for a 160-row frame.
    Frame(3400, 160);
    LogCapture log;
    EXPECT_EQ(RunGmv(&rk_), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: Should not happen. Too large for bf=2, but too small for bf=4");
}

TEST_F(NrfGmvTest, GmvDefaultsAndDisabled)
{
    ASSERT_EQ(RunGmv(nullptr), 0);
    EXPECT_EQ(Words(0, 13), (V{1, 1, 0, 6, 2, 0, 100, 64, 64, 0, 0, 0, 0}));
    std::memset(words_, 0xA5, sizeof(words_));
    rk_.enable = 0;
    ASSERT_EQ(RunGmv(&rk_), 0);
    EXPECT_EQ(words_[0], 0u);
    EXPECT_EQ(words_[1], kStale);
    rk_.enable = 1;
    context_->gmv_statistics_1_0.kappa = 20;
    context_->gmv_statistics_1_0.counter_shifter = -3;
    context_->gmv_statistics_1_0.good_match_threshold = 70000;
    ASSERT_EQ(RunGmv(&rk_), 0);
    EXPECT_EQ(Words(3, 4), (V{15, 0, 0, 65535}));
}
