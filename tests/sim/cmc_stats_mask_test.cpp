// The simulated module's characterisation carries the phase-detection layout (record 30) and the statistics mask
// (record 32): the characterisation parser takes both from the generated binary, the ISP-control layer reads the
// mask's image circle and marks the cells outside it in every colour grid it decodes.
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_records.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "sim/cmc/sim_cmc.h"
#include "sim/sensormodel/sim_sensor_model.h"
#include "sim/statsgen/sim_statsgen.h"
#include "ulo/tuning/ka_cmc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
struct CmcDeleter
{
    void operator()(ka_cmc *c) const
    {
        ka_cmc_parser_deinit(c);
    }
};

class SimModuleCmc : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob", std::ios::binary);
        m_tuning.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const ka_binary_data view{m_tuning.data(), static_cast<uint32_t>(m_tuning.size())};
        m_cmc.reset(ka_cmc_parser_init(&view, nullptr));
        ASSERT_NE(m_cmc, nullptr);
    }
    std::vector<uint8_t> m_tuning;
    std::unique_ptr<ka_cmc, CmcDeleter> m_cmc;
};

// The mask grid's cells outside the circle, by index, as the ISP-control layer expands the mask onto w x h.
std::vector<uint32_t> MaskedCells(const ka_cmc &cmc, uint32_t w, uint32_t h)
{
    const uint8_t *r = cmc.image_circle;
    ka_cmc_stats_mask view{};
    std::memcpy(&view.width, r + 8, 2);
    std::memcpy(&view.height, r + 10, 2);
    std::memcpy(&view.run_count, r + 12, 4);
    std::memcpy(&view.runs, r + 16, sizeof(view.runs));
    std::vector<uint8_t> mask(w * h, 0);
    ka_isp_vyr_decode_stats_mask(view, w, h, mask.data());
    std::vector<uint32_t> masked;
    for (uint32_t k = 0; k < w * h; ++k)
        if (mask[k] != 0)
            masked.push_back(k);
    return masked;
}
} // namespace

TEST_F(SimModuleCmc, PhaseDetectionLayoutAndStatisticsMaskAreParsed)
{
    ASSERT_NE(m_cmc->record_30, nullptr);
    ASSERT_NE(m_cmc->image_circle, nullptr);
    uint32_t x = 0, y = 0, radius = 0;
    ASSERT_TRUE(ka_isp_vyr_stats_circle(m_cmc.get(), &x, &y, &radius));
    EXPECT_EQ(x, 2048u);
    EXPECT_EQ(y, 1536u);
    EXPECT_EQ(radius, 2400u);
    // The four corner cells of the 32 x 24 grid lie outside the circle, their neighbours inside.
    EXPECT_EQ(MaskedCells(*m_cmc, 32, 24), (std::vector<uint32_t>{0, 31, 23 * 32, 24 * 32 - 1}));
}

// A colour grid decoded with the module's characterisation carries the mask: its corner cells count as saturated,
// every other cell as the frame made it.
TEST_F(SimModuleCmc, DecodedColourGridsCarryTheMask)
{
    std::unique_ptr<ka_isp_vyr_context, void (*)(ka_isp_vyr_context *)> context(
        ka_isp_vyr_create(nullptr, m_cmc.get(), 64, 48, 1, 0), ka_isp_vyr_destroy);
    ASSERT_NE(context, nullptr);
    sim::SensorSettings settings;
    settings.scene_brightness = 0.2;
    sim::RawFrame raw;
    ASSERT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), settings, 320, 240, 1, &raw));
    sim::StatsOptions options;
    options.rgbs_width = 32;
    options.rgbs_height = 24;
    options.order = {102};
    const sim::GeneratedStats stats = sim::GenerateStats(raw, nullptr, options);
    const ka_binary_data block{const_cast<uint8_t *>(stats.buffer.data()), static_cast<uint32_t>(stats.buffer.size())};
    ka_isp_vyr_rgbs_grid *grids[2] = {nullptr, nullptr};
    ASSERT_EQ(ka_isp_vyr_convert_rgbs_grid(context.get(), &block, grids), ka_err_none);
    ASSERT_NE(grids[0], nullptr);
    ASSERT_EQ(grids[0]->width, 32);
    ASSERT_EQ(grids[0]->height, 24);
    const std::vector<uint32_t> corners = {0, 31, 23 * 32, 24 * 32 - 1};
    for (uint32_t k = 0; k < 32u * 24; ++k)
    {
        const bool corner = std::find(corners.begin(), corners.end(), k) != corners.end();
        const uint32_t saturated = stats.saturated.empty() ? 0 : stats.saturated[k];
        if (corner)
        {
            EXPECT_EQ(grids[0]->cells[k].saturation, 255) << k;
        }
        else if (saturated == 0)
        {
            EXPECT_EQ(grids[0]->cells[k].saturation, 0) << k;
        }
    }
}

// The source's mask line: each value on its limits and one step past them.
TEST(CmcSource, StatisticsMaskIsChecked)
{
    const struct
    {
        const char *line;
        bool ok;
        const char *why;
    } cases[] = {
        {"stats_mask = width=32 height=24 radius=2400\n", true, ""},
        {"stats_mask = width=1 height=256 radius=1\n", true, ""},
        {"stats_mask = width=256 height=1 radius=65535\n", true, ""},
        {"stats_mask = width=0 height=24 radius=2400\n", false, "width"},
        {"stats_mask = width=257 height=24 radius=2400\n", false, "width"},
        {"stats_mask = width=32 height=257 radius=2400\n", false, "height"},
        {"stats_mask = width=32 height=24 radius=0\n", false, "radius"},
        {"stats_mask = width=32 height=24 radius=65536\n", false, "radius"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.line);
        const std::string path = testing::TempDir() + "/cmc_stats_mask_test_" + std::to_string(::getpid()) + ".txt";
        std::ofstream(path) << "name = M\nsensor = width=64 height=48 color_order=0 bits=10\n"
                               "sensitivity = base_iso=100\n"
                            << c.line;
        sim::CmcSource source;
        std::string error;
        EXPECT_EQ(sim::LoadCmcSource(path, &source, &error), c.ok) << error;
        std::remove(path.c_str());
        if (!c.ok)
        {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
}

// The runs cover the grid row by row and split where a cell crosses the circle; a source without a mask has none.
TEST(CmcSource, StatisticsMaskRunsFollowTheCircle)
{
    sim::CmcSource source;
    source.width = 64;
    source.height = 48;
    EXPECT_TRUE(sim::StatsMaskRuns(source).empty());
    source.mask_width = 4;
    source.mask_height = 3;
    // Cell centres at x 8, 24, 40, 56 and y 8, 24, 40; centre 32, 24; the middle row's end cells at distance 24.
    source.mask_radius = 24;
    const std::vector<uint32_t> runs = sim::StatsMaskRuns(source);
    // Rows 0 and 2: the end cells at 28.8 outside, the middle ones at 17.9 inside; row 1 all inside.
    uint32_t cells = 0;
    std::vector<uint8_t> inside;
    for (uint32_t run : runs)
    {
        cells += run & 0xFFFF;
        inside.insert(inside.end(), run & 0xFFFF, static_cast<uint8_t>(run >> 16));
    }
    ASSERT_EQ(cells, 12u);
    EXPECT_EQ(inside, (std::vector<uint8_t>{0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0}));
    // One step smaller and the middle row's end cells fall outside.
    source.mask_radius = 23;
    inside.clear();
    for (uint32_t run : sim::StatsMaskRuns(source))
        inside.insert(inside.end(), run & 0xFFFF, static_cast<uint8_t>(run >> 16));
    EXPECT_EQ(inside, (std::vector<uint8_t>{0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0}));
}
