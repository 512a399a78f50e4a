#include "ulo/tuning/ka_cmc_nvm.h"
#include "ulo_test_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> ReadCmc()
{
    std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Planes
{
    float values[4][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    float *planes[4] = {values[0], values[1], values[2], values[3]};
};
} // namespace

TEST(CmcNvmCalibration, ChannelMapByColourOrder)
{
    const struct
    {
        uint32_t color_order, nvm_order;
        int expected[16]; // plane value per position, 0 for none
    } cases[] = {
        {0, 0, {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2, 0, {3, 4, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // NVM order R G G B: Gr is its second plane, B its fourth.
        {0, 1, {2, 1, 0, 0, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {129, 0, {2, 2, 1, 1, 4, 4, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.color_order);
        Planes p;
        const float *map[16];
        ASSERT_EQ(ka_cmc_map_nvm_channels(p.planes, c.nvm_order, map, c.color_order, 2), ka_err_none);
        for (int i = 0; i < 16; ++i)
            if (c.expected[i] == 0)
            {
                EXPECT_EQ(map[i], nullptr) << i;
            }
            else
                EXPECT_EQ(map[i] == nullptr ? -1.0f : map[i][0], static_cast<float>(c.expected[i])) << i;
    }
    // The 4x4 orders share one green: the mean of both.
    Planes p;
    const float *map[16];
    ASSERT_EQ(ka_cmc_map_nvm_channels(p.planes, 0, map, 256, 2), ka_err_none);
    EXPECT_EQ(map[0][0], 3.0f); // B
    EXPECT_EQ(map[1][1], 2.5f); // Gr
    EXPECT_EQ(map[4][0], 2.5f); // Gb
    EXPECT_EQ(map[5], nullptr);
    for (uint32_t unsupported : {4u, 127u, 132u, 255u, 264u})
        EXPECT_EQ(ka_cmc_map_nvm_channels(p.planes, 0, map, unsupported, 2), ka_err_corrupted) << unsupported;
}

TEST(CmcNvmCalibration, GeneratedModuleShadingIsCalibratedWithItsNvm)
{
    std::vector<uint8_t> tuning = ReadCmc(), nvm = ReadGenerated("SIMMOD01_nvm_v1.bin");
    ASSERT_FALSE(tuning.empty());
    ASSERT_FALSE(nvm.empty());
    ka_binary_data tuning_view = View(tuning), nvm_view = View(nvm);
    std::unique_ptr<ka_cmc, void (*)(ka_cmc *)> plain(ka_cmc_parser_init(&tuning_view, nullptr), ka_cmc_parser_deinit);
    std::unique_ptr<ka_cmc, void (*)(ka_cmc *)> calibrated(ka_cmc_parser_init(&tuning_view, &nvm_view),
                                                           ka_cmc_parser_deinit);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(calibrated, nullptr);

    ka_nvm *parsed = nullptr;
    ASSERT_EQ(ka_nvm_parse(&nvm_view, &parsed), ka_nvm_ok);
    const ka_cmc_lens_shading &lens = *calibrated->lens_shading;
    ka_cmc_nvm_shading *factors = ka_cmc_build_nvm_shading(lens.width, lens.height, parsed, 0, 0);
    ASSERT_NE(factors, nullptr);
    const uint32_t cells = static_cast<uint32_t>(lens.width) * lens.height;
    bool raised = false;
    for (uint16_t i = 0; i < lens.num_lights; ++i)
    {
        const ka_cmc_shading_light &grid = calibrated->shading_grids->lights[i];
        float *planes[4];
        for (int k = 0; k < 4; ++k)
            planes[k] = factors->lights[grid.index - 1] + k * cells;
        const float *map[16];
        ASSERT_EQ(ka_cmc_map_nvm_channels(planes, 0, map, 0, cells), ka_err_none);
        for (int position : {0, 1, 4, 5})
            for (uint32_t cell = 0; cell < cells; ++cell)
            {
                const uint16_t before = plain->lens_shading->lights[i].grids[position][cell];
                const uint16_t after = lens.lights[i].grids[position][cell];
                ASSERT_EQ(after, static_cast<uint16_t>(grid.grids[position][cell] * map[position][cell]));
                ASSERT_GE(after, before);
                raised = raised || after > before;
            }
        EXPECT_EQ(lens.lights[i].light_id, grid.light_id);
    }
    EXPECT_TRUE(raised);
    ka_cmc_free_nvm_shading(factors);
    ka_nvm_free(parsed);

    // An NVM that does not parse leaves the shading as the characterisation has it.
    std::vector<uint8_t> broken(nvm.begin(), nvm.begin() + 16);
    ka_binary_data broken_view = View(broken);
    std::unique_ptr<ka_cmc, void (*)(ka_cmc *)> kept(ka_cmc_parser_init(&tuning_view, &broken_view),
                                                     ka_cmc_parser_deinit);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(0, memcmp(kept->lens_shading->lights[0].grids[1], plain->lens_shading->lights[0].grids[1], 2 * cells));
}

TEST(CmcNvmCalibration, MergeRefusesWhatDoesNotMatch)
{
    std::vector<uint8_t> tuning = ReadCmc(), nvm = ReadGenerated("SIMMOD01_nvm_v1.bin");
    ka_binary_data tuning_view = View(tuning), nvm_view = View(nvm);
    std::unique_ptr<ka_cmc, void (*)(ka_cmc *)> cmc(ka_cmc_parser_init(&tuning_view, nullptr), ka_cmc_parser_deinit);
    ka_nvm *parsed = nullptr;
    ASSERT_EQ(ka_nvm_parse(&nvm_view, &parsed), ka_nvm_ok);
    ka_cmc_lens_shading &lens = *cmc->lens_shading;
    ka_cmc_nvm_shading *factors = ka_cmc_build_nvm_shading(lens.width, lens.height, parsed, 3, 0);
    ASSERT_NE(factors, nullptr);
    EXPECT_EQ(ka_cmc_merge_nvm_shading(nullptr, cmc->shading_grids, factors, 0, 0), ka_err_argument);
    EXPECT_EQ(ka_cmc_merge_nvm_shading(&lens, cmc->shading_grids, factors, 5, 0), ka_err_corrupted);
    cmc->shading_grids->lights[1].index = static_cast<uint16_t>(factors->num_lights + 1);
    EXPECT_EQ(ka_cmc_merge_nvm_shading(&lens, cmc->shading_grids, factors, 0, 0), ka_err_corrupted);
    cmc->shading_grids->lights[1].index = 2;
    cmc->shading_grids->num_lights--;
    EXPECT_EQ(ka_cmc_merge_nvm_shading(&lens, cmc->shading_grids, factors, 0, 0), ka_err_corrupted);
    cmc->shading_grids->num_lights++;
    EXPECT_EQ(ka_cmc_merge_nvm_shading(&lens, cmc->shading_grids, factors, 0, 0), ka_err_none);
    ka_cmc_free_nvm_shading(factors);
    EXPECT_EQ(ka_cmc_build_nvm_shading(0, 7, parsed, 0, 0), nullptr);
    EXPECT_EQ(ka_cmc_build_nvm_shading(9, 7, nullptr, 0, 0), nullptr);
    ka_nvm_free(parsed);
}

TEST(CmcNvmCalibration, DerivedGridBlendsRobustLocalMeansWithTheCentre)
{
    // 8 x 6 grid of 1000 (scale 2^2) with one outlier that the local means leave out.
    std::vector<uint32_t> values(48, 1000), out(48);
    values[0] = 5000;
    ka_cmc_nvm_grid grid{8, 6, 2, values.data()};
    ASSERT_EQ(ka_cmc_derive_nvm_grid(400, 0.5f, &grid, out.data(), 0), 0u);
    // t = 1000 x 0.5 / 4 = 125, plus (1 - 0.5) x 400 = 200.
    for (uint32_t v : out)
        EXPECT_EQ(v, 325u);
    values[47] = 1400; // inside the band: it moves its neighbourhood's mean
    ASSERT_EQ(ka_cmc_derive_nvm_grid(400, 0.5f, &grid, out.data(), 2), 0u);
    EXPECT_GT(out[7], 325u); // row 5 column 7 lands in row 0 when rows are mirrored
    EXPECT_EQ(out[40], 325u);

    ka_cmc_nvm_grid flat{8, 4, 2, values.data()}; // rows 2 to 1: no interior
    EXPECT_EQ(ka_cmc_derive_nvm_grid(400, 0.5f, &flat, out.data(), 0), 0xFFFFFFFFu);
    ka_cmc_nvm_grid unscaled{8, 6, 40, values.data()};
    EXPECT_EQ(ka_cmc_derive_nvm_grid(400, 0.5f, &unscaled, out.data(), 0), 0xFFFFFFFFu);
    EXPECT_EQ(ka_cmc_derive_nvm_grid(400, 0.5f, &grid, nullptr, 0), 0xFFFFFFFFu);
}
