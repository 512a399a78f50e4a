// The ISA's white-balance, focus and AE statistics by the real path: the demonstration pipe's stage of program
// group 187 (two fragments) or 198 (one) on the simulated PSYS device, its parameter sections encoded by the
// library, the device measuring the sensor model's raw frame on the grid those sections configure, and the
// controller decoding the outputs into decode-cache blocks 102, 101 and 103, which the ISP control's statistics
// readers then take as records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graph/gqmz_rundesc.h"
#include "ispctl/ka_isp_vyr_pdaf.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_aestatistics_2.h"
#include "pipe/imaging_pipe_ctrl_internal.h"
#include "sim/psys/sim_frame_exchange.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/psys/sim_psys_statistics.h"
#include "sim/sensormodel/sim_sensor_model.h"
#include "sim/statsgen/sim_pdaf.h"
#include "tests/ispctl/stats_test_util.h"
#include "tools/orvexcam/isp_stats_checks.h"
#include "tools/orvexcam/psys_parameters.h"
#include "tools/orvexcam/psys_pipe.h"
#include "ulo/cmc/ka_cmc_records.h"

namespace
{
using orvex::sim::PsysDevice;
using orvex::sim::PsysStatistics;

constexpr uint32_t kWidth = 640, kHeight = 480;

struct StatsCase
{
    const char *name;
    uint32_t group;
    uint32_t fragments;
    const char *illuminant;
    double kelvin;
    bool pattern;
};

uint32_t U32(const uint8_t *p, size_t at)
{
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

// The cache's block of a tag: {tag, size} records back to back.
const uint8_t *BlockOf(const ka_p2p_decode_cache_output &cache, uint32_t tag, uint32_t *size)
{
    for (size_t at = 0; at + 8 <= cache.length;)
    {
        const uint32_t t = U32(cache.data, at), s = U32(cache.data, at + 4);
        if (s < 8 || s > cache.length - at)
            return nullptr;
        if (t == tag)
        {
            *size = s;
            return cache.data + at;
        }
        at += s;
    }
    return nullptr;
}

// The pipe of the group's stage under the controller, with the statistics units on for frames of this size.
bool ConfigureStatisticsPipe(PsysDemoPipe &pipe, uint32_t group, uint32_t fragments, uint32_t width, uint32_t height,
                             bool pattern)
{
    pipe.UseController(true);
    pipe.SetProgramGroup(group);
    pipe.SetFragmentCount(fragments);
    const bool sized = pipe.SetFrameSizes(width, height, width, height);
    pipe.SetParameterBlock(PsysStatisticsParameterBlock(width, height, pattern));
    return sized;
}

class IsaStatistics : public testing::TestWithParam<StatsCase>
{
  protected:
    void SetUp() override
    {
        const StatsCase &c = GetParam();
        m_device = PsysDevice::Create();
        ASSERT_NE(m_device, nullptr);
        ASSERT_TRUE(ConfigureStatisticsPipe(m_pipe, c.group, c.fragments, kWidth, kHeight, c.pattern));
        sim::SensorSettings settings;
        settings.illuminant = c.illuminant;
        settings.kelvin = c.kelvin;
        settings.scene_brightness = 2.0;
        sim::RawFrame raw;
        ASSERT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), settings, kWidth, kHeight, 0, &raw));
        m_pipe.SetInputFrame(raw.pixels);
        m_fingerprint = sim::RawFingerprint(raw.pixels.data(), kWidth, kHeight, 2u * kWidth);
        sim::FrameExchange::Instance().Forget(m_fingerprint);
        ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    }
    ka_p2p_handle *Library()
    {
        imaging_pipe_ctrl_stage *stage = imaging_pipe_ctrl_get_stage(m_pipe.Controller().Handle(), m_pipe.StageUid());
        return stage != nullptr && stage->die != nullptr ? stage->die->handle : nullptr;
    }

    ComPtr<PsysDevice> m_device;
    PsysDemoPipe m_pipe;
    uint64_t m_fingerprint = 0;
};

TEST_P(IsaStatistics, TheDevicesValuesComeBackAsBlocksAndRecords)
{
    const StatsCase &c = GetParam();
    EXPECT_FALSE(sim::FrameExchange::Instance().Measured(m_fingerprint));
    ASSERT_EQ(m_pipe.RunFrame(0), 0) << m_pipe.Error();
    // The driver learns that the device measured the raw frame.
    EXPECT_TRUE(sim::FrameExchange::Instance().Measured(m_fingerprint));
    const PsysStatistics kept = m_device->LastStatistics();
    ASSERT_EQ(kept.group, c.group);
    ASSERT_TRUE(kept.awb && kept.af && kept.ae);
    EXPECT_EQ(kept.awb_pattern, c.pattern);
    const sim::GeneratedStats &g = kept.values;
    EXPECT_EQ(g.rgbs_width, kWidth / 32);
    EXPECT_EQ(g.rgbs_height, kHeight / 32);

    const ka_p2p_decode_cache_output cache = m_pipe.Cache();
    uint32_t awb_size = 0, af_size = 0, ae_size = 0;
    const uint8_t *awb = BlockOf(cache, 102, &awb_size);
    const uint8_t *af = BlockOf(cache, 101, &af_size);
    const uint8_t *ae = BlockOf(cache, 103, &ae_size);
    ASSERT_NE(awb, nullptr);
    ASSERT_NE(af, nullptr);
    ASSERT_NE(ae, nullptr);
    EXPECT_EQ(awb_size, 248848u);
    EXPECT_EQ(af_size, 28688u);
    EXPECT_EQ(ae_size, 8200u);
    // The cache was handed out with the frame: a second hand-out is empty and flags nothing.
    ka_p2p_decode_cache_output again{};
    uint8_t flags[KA_P2P_N_CACHE_BLOCKS] = {1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_NE(Library(), nullptr);
    ASSERT_EQ(ka_p2p_get_decode_cache(Library(), &again, flags), ka_err_none);
    EXPECT_EQ(again.length, 0u);
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 8), std::vector<uint8_t>(8, 0));

    // Every cell the device measured, in the block's planes.
    EXPECT_EQ(U32(awb, 8), g.rgbs_width);
    EXPECT_EQ(U32(awb, 12), g.rgbs_height);
    uint32_t measured = 0, wrong = 0;
    for (uint32_t n = 0; n < g.rgbs_width * g.rgbs_height; ++n)
    {
        for (uint32_t p = 0; p < 8; ++p)
            wrong += U32(awb, 16 + 27648 * p + 4 * n) != g.rgbs_planes[p][n];
        wrong += U32(awb, 221200 + 6912 * (n % 4) + 4 * (n / 4)) != g.saturated[n];
        measured += g.rgbs_planes[0][n] != 0;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(measured, g.rgbs_width * g.rgbs_height / 2);
    wrong = 0;
    for (uint32_t n = 0; n < g.af_width * g.af_height; ++n)
    {
        const uint32_t values[7] = {g.filter_eighth[0][n], g.filter_eighth[1][n], g.filter_full[0][n],
                                    g.filter_full[1][n],   kept.af_colour[0][n],  kept.af_colour[1][n],
                                    kept.af_colour[2][n]};
        for (uint32_t p = 0; p < 7; ++p)
            wrong += U32(af, 16 + 4096 * p + 4 * n) != values[p];
    }
    EXPECT_EQ(wrong, 0u);
    wrong = 0;
    uint64_t counted = 0;
    for (uint32_t h = 0; h < 8; ++h)
        for (uint32_t b = 0; b < 256; ++b)
        {
            wrong += U32(ae, 8 + 1024 * h + 4 * b) != g.histograms[h][b];
            counted += g.histograms[h][b];
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(counted, 0u);

    // The ISP control's readers find the three records and decode what the device wrote.
    stats_test::Cmc cmc(stats_test::kGrbg, c.pattern ? stats_test::kDualSetPattern : stats_test::kPlainPattern);
    stats_test::Context context = stats_test::Create(&cmc.cmc, g.rgbs_width, g.rgbs_height);
    ASSERT_NE(context, nullptr);
    const ka_binary_data data{const_cast<uint8_t *>(cache.data), cache.length};
    ka_isp_vyr_stats_presence presence{};
    ASSERT_EQ(ka_isp_vyr_query_stats(context.get(), &data, &presence), ka_err_none);
    EXPECT_EQ(presence.rgbs, 1);
    EXPECT_EQ(presence.filter_response, 1);
    EXPECT_EQ(presence.histograms, 1);
    EXPECT_TRUE(CheckFilterResponses(context.get(), data, g));
    EXPECT_TRUE(CheckRgbsGrid(context.get(), data, g, c.pattern ? 8 : 16));
    EXPECT_TRUE(CheckHistogramSets(context.get(), data, g));
}

INSTANTIATE_TEST_SUITE_P(Groups, IsaStatistics,
                         testing::Values(StatsCase{"pg187_two_fragments_d65", 187, 2, "daylight", 6504, false},
                                         StatsCase{"pg187_one_fragment_d65", 187, 1, "daylight", 6504, false},
                                         StatsCase{"pg187_two_fragments_a", 187, 2, "blackbody", 2856, false},
                                         StatsCase{"pg198_one_fragment_d65", 198, 1, "daylight", 6504, false},
                                         StatsCase{"pg198_one_fragment_a", 198, 1, "blackbody", 2856, false},
                                         StatsCase{"pg187_colour_pattern", 187, 2, "daylight", 6504, true}),
                         [](const auto &info) { return std::string(info.param.name); });
} // namespace

namespace
{
// The statistics of one frame through a group with the given fragment count.
PsysStatistics MeasureWith(uint32_t fragments)
{
    ComPtr<PsysDevice> device = PsysDevice::Create();
    PsysDemoPipe pipe;
    pipe.UseController(true);
    pipe.SetFragmentCount(fragments);
    pipe.SetFrameSizes(kWidth, kHeight, kWidth, kHeight);
    pipe.SetParameterBlock(PsysStatisticsParameterBlock(kWidth, kHeight));
    sim::SensorSettings settings;
    settings.scene_brightness = 2.0;
    sim::RawFrame raw;
    sim::RenderRawFrame(sim::GrbgLayout(), settings, kWidth, kHeight, 0, &raw);
    pipe.SetInputFrame(raw.pixels);
    EXPECT_EQ(pipe.Open(device.Get()), 0) << pipe.Error();
    EXPECT_EQ(pipe.RunFrame(0), 0) << pipe.Error();
    return device->LastStatistics();
}

// Each cell is measured by the fragment that owns it, where that fragment sees it: two fragments give the grids
// and histograms of one.
TEST(IsaStatisticsFragments, TwoFragmentsMeasureWhatOneDoes)
{
    const PsysStatistics one = MeasureWith(1), two = MeasureWith(2);
    ASSERT_TRUE(one.awb && one.af && one.ae && two.awb && two.af && two.ae);
    EXPECT_EQ(one.values.rgbs_planes, two.values.rgbs_planes);
    EXPECT_EQ(one.values.saturated, two.values.saturated);
    EXPECT_EQ(one.values.filter_full[0], two.values.filter_full[0]);
    EXPECT_EQ(one.values.histograms, two.values.histograms);
}
} // namespace

namespace
{
struct PdafCase
{
    const char *name;
    uint32_t group;
    uint32_t fragments;
};

// The phase-detection unit's costs by the real path: the host enables the unit, the device writes its 16 x 12 grid
// in the unit's planes, each fragment the cells it holds, and the die's decode sums the fragments into block 105,
// which is the generator's record and which the ISP control's reader turns into its shift grid.
class PdafStatistics : public testing::TestWithParam<PdafCase>
{
  protected:
    // One frame; the cache's block 105, or an empty vector when it is absent.
    std::vector<uint8_t> RunOnce(bool pdaf, PsysStatistics *kept)
    {
        const PdafCase &c = GetParam();
        ComPtr<PsysDevice> device = PsysDevice::Create();
        PsysDemoPipe pipe;
        pipe.UseController(true);
        pipe.SetProgramGroup(c.group);
        pipe.SetFragmentCount(c.fragments);
        pipe.SetFrameSizes(kWidth, kHeight, kWidth, kHeight);
        pipe.SetParameterBlock(PsysStatisticsParameterBlock(kWidth, kHeight, false, pdaf));
        sim::SensorSettings settings;
        settings.scene_brightness = 2.0;
        sim::RawFrame raw;
        sim::RenderRawFrame(sim::GrbgLayout(), settings, kWidth, kHeight, 0, &raw);
        pipe.SetInputFrame(raw.pixels);
        if (pipe.Open(device.Get()) != 0 || pipe.RunFrame(0) != 0)
        {
            ADD_FAILURE() << pipe.Error();
            return {};
        }
        *kept = device->LastStatistics();
        const ka_p2p_decode_cache_output cache = pipe.Cache();
        uint32_t size = 0;
        const uint8_t *block = BlockOf(cache, 105, &size);
        return block != nullptr ? std::vector<uint8_t>(block, block + size) : std::vector<uint8_t>{};
    }
};

TEST_P(PdafStatistics, TheUnitsCostsComeBackAsRecord105)
{
    PsysStatistics kept;
    const std::vector<uint8_t> block = RunOnce(true, &kept);
    ASSERT_TRUE(kept.pdaf);
    ASSERT_EQ(block.size(), 8456u);
    EXPECT_EQ(U32(block.data(), 0), 105u);
    EXPECT_EQ(U32(block.data(), 4), 8456u);
    // The sum of the fragments' cells is the generated record, every value.
    const sim::PdafRecord expected =
        sim::GeneratePdafRecord(orvex::sim::PsysPdafScene(), orvex::sim::kPsysPdafGain, GetParam().group);
    ASSERT_EQ(expected.buffer.size(), block.size());
    uint32_t wrong = 0;
    for (uint32_t at = 8; at < block.size(); at += 4)
        wrong += U32(block.data(), at) != U32(expected.buffer.data(), at);
    EXPECT_EQ(wrong, 0u);

    // The ISP control's reader finds the scene: textured cells at their true shift, the near object apart from the
    // background, the textureless row untrusted.
    const sim::PdafSensor sensor(orvex::sim::kPsysPdafGain);
    stats_test::Context context = stats_test::Create(&sensor.cmc, 32, 24);
    ASSERT_NE(context, nullptr);
    ka_binary_data data{const_cast<uint8_t *>(block.data()), static_cast<uint32_t>(block.size())};
    ka_isp_vyr_pdaf_grid *grid = nullptr;
    ASSERT_EQ(ka_isp_vyr_convert_stats_105(context.get(), &data, 16, 12, &grid), ka_err_none);
    ASSERT_NE(grid, nullptr);
    // The AF trusts a region fully from a confidence of 0.42; the noise leaves a few textured cells below that.
    const float trusted = 0.42f * 255.0f;
    uint32_t found = 0, textured = 0;
    float flat = 0.0f, rest = 0.0f;
    for (uint32_t k = 0; k < sim::kPdafCells; ++k)
    {
        if (k < 16)
        {
            flat += grid->confidence[k] / 16.0f;
            continue;
        }
        ++textured;
        rest += grid->confidence[k] / static_cast<float>(sim::kPdafCells - 16);
        found += std::abs(grid->shift[k] - expected.true_shift[k]) < 0.25 * orvex::sim::kPsysPdafGain &&
                 grid->confidence[k] > trusted;
    }
    EXPECT_GE(found, textured * 9 / 10);
    EXPECT_LT(flat, trusted);
    EXPECT_GT(rest, 2 * flat);
    // The near object (columns 6 to 9 of rows 4 to 7) lies at a larger shift than the background.
    EXPECT_GT(grid->shift[16 * 5 + 7], grid->shift[16 * 5 + 2] + orvex::sim::kPsysPdafGain);
}

TEST_P(PdafStatistics, ADisabledUnitWritesNothing)
{
    PsysStatistics kept;
    const std::vector<uint8_t> block = RunOnce(false, &kept);
    EXPECT_FALSE(kept.pdaf);
    EXPECT_TRUE(block.empty());
}

INSTANTIATE_TEST_SUITE_P(Groups, PdafStatistics,
                         testing::Values(PdafCase{"pg187_two_fragments", 187, 2},
                                         PdafCase{"pg187_one_fragment", 187, 1},
                                         PdafCase{"pg198_one_fragment", 198, 1}),
                         [](const auto &info) { return std::string(info.param.name); });
} // namespace

namespace
{
uint64_t Fnv(uint64_t h, const void *bytes, size_t size)
{
    const auto *p = static_cast<const uint8_t *>(bytes);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

template <class T> uint64_t Fnv(uint64_t h, const std::vector<T> &values)
{
    return Fnv(h, values.data(), values.size() * sizeof(T));
}

struct LargeFrameCase
{
    const char *name;
    uint32_t group;
    uint32_t fragments;
    sim::SceneKind scene;
    bool pattern;
    uint64_t statistics, picture; // digests of what the device has always written for the frame
};

// A 720p frame is large enough for the device to split its work over the camera's row threads: its statistics and
// its picture are the ones it has always written for the frame (the still road's coded for JPEG, full range; since
// the still road reads its lens-shading section, the pipe's switched-off correction leaves its frame unshaded).
class IsaLargeFrame : public testing::TestWithParam<LargeFrameCase>
{
};

TEST_P(IsaLargeFrame, TheStatisticsAndThePictureAreTheDevicesOwn)
{
    constexpr uint32_t kLargeWidth = 1280, kLargeHeight = 720;
    const LargeFrameCase &c = GetParam();
    ComPtr<PsysDevice> device = PsysDevice::Create();
    // Every stage reads the pipe's sections: its white balance at the parameter layer's defaults, its lens shading
    // switched off.
    PsysDemoPipe pipe;
    ASSERT_TRUE(ConfigureStatisticsPipe(pipe, c.group, c.fragments, kLargeWidth, kLargeHeight, c.pattern));
    sim::SensorSettings settings;
    settings.scene = c.scene;
    sim::RawFrame raw;
    ASSERT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), settings, kLargeWidth, kLargeHeight, 3, &raw));
    pipe.SetInputFrame(raw.pixels);
    ASSERT_EQ(pipe.Open(device.Get()), 0) << pipe.Error();
    ASSERT_EQ(pipe.RunFrame(0), 0) << pipe.Error();
    const PsysStatistics kept = device->LastStatistics();
    ASSERT_TRUE(kept.awb && kept.af && kept.ae);
    const sim::GeneratedStats &g = kept.values;
    uint64_t h = 1469598103934665603ull;
    for (const auto &p : g.rgbs_planes)
        h = Fnv(h, p);
    h = Fnv(h, g.saturated);
    for (int i = 0; i < 2; ++i)
        h = Fnv(Fnv(Fnv(h, g.filter_eighth[i]), g.filter_full[i]), g.filter_exact[i]);
    for (const auto &c : kept.af_colour)
        h = Fnv(h, c);
    h = Fnv(h, g.histograms.data(), sizeof(g.histograms));
    EXPECT_EQ(h, c.statistics) << std::hex << h;
    // With every stage read the picture shows the scene: its luma well above black (a white balance of zero gains
    // made it black).
    ASSERT_GE(pipe.Output().size(), size_t{kLargeWidth} * kLargeHeight);
    double luma = 0;
    for (size_t i = 0; i < size_t{kLargeWidth} * kLargeHeight; ++i)
        luma += pipe.Output()[i];
    luma /= double{kLargeWidth} * kLargeHeight;
    EXPECT_GT(luma, 40.0);
    const uint64_t picture = Fnv(1469598103934665603ull, pipe.Output());
    EXPECT_EQ(picture, c.picture) << std::hex << picture << ", mean luma " << luma;
}

INSTANTIATE_TEST_SUITE_P(Groups, IsaLargeFrame,
                         testing::Values(LargeFrameCase{"pg187_chart_two_fragments", 187, 2, sim::SceneKind::Chart,
                                                        false, 0xb725d0e6e6897f69ull, 0x8b3510d05c378c9aull},
                                         LargeFrameCase{"pg187_backlit_one_fragment", 187, 1, sim::SceneKind::Backlit,
                                                        false, 0x06cf2e5cfd5a8ae4ull, 0x0b09477fd52a2cabull},
                                         LargeFrameCase{"pg198_texture", 198, 1, sim::SceneKind::Texture, false,
                                                        0xfbbe366bc5e35cdfull, 0x8fade5e6e40db883ull},
                                         LargeFrameCase{"pg187_chart_colour_pattern", 187, 2, sim::SceneKind::Chart,
                                                        true, 0xc073f792935527b6ull, 0x8b3510d05c378c9aull}),
                         [](const auto &info) { return std::string(info.param.name); });
} // namespace

namespace
{
struct AeFrameCase
{
    const char *name;
    uint32_t width, height;
};

// The AE unit on the grid the parameter layer sizes for the frame (a 2 x 2 pattern and no weight grid, so every
// weight is 1), through the library to the device on the video road's first group beside the white-balance and focus
// units on the parameter layer's grids too: the AE histograms count each pixel of the grid's rows once, over the
// frame's whole width.
class IsaAeGrid : public testing::TestWithParam<AeFrameCase>
{
};

TEST_P(IsaAeGrid, TheParameterLayersGridCoversTheFrame)
{
    const AeFrameCase &c = GetParam();
    ka_isp_vyr_resolution_info history{};
    history.output_width = static_cast<int32_t>(c.width);
    history.output_height = static_cast<int32_t>(c.height);
    ka_isp_vyr_run_kernels run{};
    run.enable = 1;
    run.resolution_history = &history;
    ka_cmc_color_filter_record cfa{};
    std::memset(cfa.pattern, 1, sizeof cfa.pattern);
    std::vector<uint8_t> block = PsysStatisticsParameterBlock(c.width, c.height);
    const auto payload = [&](uint32_t uuid, uint32_t need) {
        uint32_t size = 0;
        uint8_t *p = PsysBlockPayload(block, uuid, &size);
        return p != nullptr && size >= need ? p : nullptr;
    };
    uint8_t *ae = payload(26055, sizeof(ka_pal_aestatistics_2_params));
    uint8_t *awb = payload(33260, 184);
    uint8_t *af = payload(13395, 448);
    ASSERT_TRUE(ae != nullptr && awb != nullptr && af != nullptr);
    ASSERT_EQ(ka_pal_compute_aestatistics_2_0(&run, nullptr, &cfa, ae), 0);
    ASSERT_EQ(ka_pal_compute_awbstatistics_2_0(&run, &cfa, nullptr, awb), 0);
    ASSERT_EQ(ka_pal_compute_af_awb_frstatistics_2_0(&run, nullptr, af), 0);
    ka_pal_aestatistics_2_params record;
    std::memcpy(&record, ae, sizeof record);
    ASSERT_LE(record.y_start, record.y_end);

    ComPtr<PsysDevice> device = PsysDevice::Create();
    PsysDemoPipe pipe;
    pipe.UseController(true);
    pipe.SetProgramGroup(187);
    pipe.SetFragmentCount(1);
    ASSERT_TRUE(pipe.SetFrameSizes(c.width, c.height, c.width, c.height));
    pipe.SetParameterBlock(block);
    sim::SensorSettings settings;
    sim::RawFrame raw;
    ASSERT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), settings, c.width, c.height, 0, &raw));
    pipe.SetInputFrame(raw.pixels);
    ASSERT_EQ(pipe.Open(device.Get()), 0) << pipe.Error();
    ASSERT_EQ(pipe.RunFrame(0), 0) << pipe.Error();
    const PsysStatistics kept = device->LastStatistics();
    ASSERT_TRUE(kept.ae);
    const uint64_t rows = record.y_end - record.y_start + 1;
    // Each of the pattern's four channels holds a quarter of the pixels; the other four histograms none.
    for (uint32_t h = 0; h < 8; ++h)
    {
        uint64_t counted = 0;
        for (const uint32_t count : kept.values.histograms[h])
            counted += count;
        EXPECT_EQ(counted, h < 4 ? uint64_t{c.width} * rows / 4 : 0u) << "histogram " << h;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, IsaAeGrid,
                         testing::Values(AeFrameCase{"full_hd", 1920, 1080}, AeFrameCase{"video_band", 4096, 2304}),
                         [](const auto &info) { return std::string(info.param.name); });
} // namespace
