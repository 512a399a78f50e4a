#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_cmc_nvm.h"
#include "ulo_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
        // NVM order B G G R: B is its first plane, Gb (beside B) its second, Gr (beside R) its third.
        {0, 2, {3, 4, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // NVM order G B R G: Gb first, B second, R third, Gr fourth.
        {0, 3, {4, 3, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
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
    // The module type's grids leave the falloff to the module's own calibration, which measures the lens the
    // characterisation's golden grids describe: the calibrated grids come within a few per cent of them (the
    // calibration's smoothing surface and its 8-bit gains), not twice the falloff.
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
                ASSERT_NEAR(after, before, 0.04 * before) << i << " " << position << " " << cell;
            }
        EXPECT_EQ(lens.lights[i].light_id, grid.light_id);
    }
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

    // The blend factor comes from the tuning binary: NaN and huge factors give defined, saturated values.
    ASSERT_EQ(ka_cmc_derive_nvm_grid(400, NAN, &grid, out.data(), 0), 0u);
    EXPECT_EQ(out[20], 0u);
    // 1e30 x (mean / 4) - 1e30 x 400 lies far below the 64-bit range, -1e30 far above it.
    ASSERT_EQ(ka_cmc_derive_nvm_grid(400, 1e30f, &grid, out.data(), 0), 0u);
    EXPECT_EQ(out[20], static_cast<uint32_t>(INT64_MIN));
    ASSERT_EQ(ka_cmc_derive_nvm_grid(400, -1e30f, &grid, out.data(), 0), 0u);
    EXPECT_EQ(out[20], static_cast<uint32_t>(INT64_MAX));
}

namespace
{
// A record 30 with one entry, a 3 x 3 grid whose centre is 400 and a 1 x 2 table; version 102 carries the blend
// factor 0.5, version 100 u16 grid values and no blend factor.
std::vector<uint8_t> Record30(uint8_t version)
{
    const uint32_t value_bytes = version >= 101 ? 4 : 2, grid_at = 36 + (version >= 102 ? 4 : 0);
    const uint32_t table_at = grid_at + 9 * value_bytes, size = (table_at + 8 + 7) / 8 * 8;
    std::vector<uint8_t> r(size);
    ka_ulo_put_u32(r.data(), size);
    r[4] = version;
    ka_ulo_put_u16(r.data() + 6, 30);
    ka_ulo_put_u16(r.data() + 16, 1);
    ka_ulo_put_u16(r.data() + 22, 3);
    ka_ulo_put_u16(r.data() + 24, 3);
    ka_ulo_put_u16(r.data() + 26, 2);
    ka_ulo_put_u16(r.data() + 28, 1);
    for (int i = 0; i < 6; ++i)
        r[30 + i] = static_cast<uint8_t>(i + 1);
    const float blend = 0.5f;
    if (version >= 102)
        memcpy(r.data() + 36, &blend, 4);
    for (uint32_t i = 0; i < 9; ++i)
    {
        const uint32_t v = i == 4 ? 400 : 100 + i;
        if (value_bytes == 4)
            ka_ulo_put_u32(r.data() + grid_at + 4 * i, v);
        else
            ka_ulo_put_u16(r.data() + grid_at + 2 * i, static_cast<uint16_t>(v));
    }
    ka_ulo_put_u32(r.data() + table_at, 7);
    ka_ulo_put_u32(r.data() + table_at + 4, 9);
    return r;
}

using Record30Ptr = std::unique_ptr<ka_cmc_record_30, void (*)(ka_cmc_record_30 *)>;
Record30Ptr Parse30(const std::vector<uint8_t> &r, const ka_nvm *nvm)
{
    return {ka_cmc_parse_record_30(nullptr, r.data(), nvm), ka_cmc_free_record_30};
}
} // namespace

TEST(CmcNvmCalibration, Record30TakesItsSectionsOrTheModulesMeasuredGrid)
{
    for (uint8_t version : {100, 101, 102})
    {
        Record30Ptr plain = Parse30(Record30(version), nullptr);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(plain->entries, nullptr);
        EXPECT_EQ(plain->entries[5], 6);
        ASSERT_NE(plain->grid, nullptr) << int(version);
        EXPECT_EQ(plain->grid[0], 100u);
        EXPECT_EQ(plain->grid[4], 400u);
        ASSERT_NE(plain->table, nullptr);
        EXPECT_EQ(plain->table[1], 9u);
    }

    // The module's 8 x 6 measured grid of 1000 at scale 2^2: 1000 x 0.5 / 4 + (1 - 0.5) x 400 = 325 everywhere.
    std::vector<uint32_t> measured(48, 1000);
    ka_nvm_pdaf pdaf{};
    pdaf.pdaf_dlom_knots_width = 8;
    pdaf.pdaf_dlom_knots_heigth = 6;
    pdaf.pdaf_dlom_knots_frac_bits = 2;
    pdaf.dlom = measured.data();
    ka_nvm nvm{};
    nvm.pdaf_data_present = 1;
    nvm.pdaf = &pdaf;
    Record30Ptr derived = Parse30(Record30(102), &nvm);
    ASSERT_NE(derived, nullptr);
    ASSERT_NE(derived->grid, nullptr);
    EXPECT_EQ(ka_ulo_get_u16(derived->head + 22), 8);
    EXPECT_EQ(ka_ulo_get_u16(derived->head + 24), 6);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(derived->grid[i], 325u) << i;
    ASSERT_NE(derived->table, nullptr);
    EXPECT_EQ(derived->table[0], 7u);
    // Without the flag the measured grid is not the module's.
    nvm.pdaf_data_present = 0;
    EXPECT_EQ(Parse30(Record30(102), &nvm)->grid[4], 400u);

    // A record cut behind its entries keeps the entries only; one shorter than its head is refused.
    std::vector<uint8_t> cut = Record30(102);
    cut.resize(40);
    ka_ulo_put_u32(cut.data(), 40);
    Record30Ptr short_form = Parse30(cut, &nvm);
    ASSERT_NE(short_form, nullptr);
    EXPECT_NE(short_form->entries, nullptr);
    EXPECT_EQ(short_form->grid, nullptr);
    EXPECT_EQ(short_form->table, nullptr);
    ka_ulo_put_u32(cut.data(), 24);
    EXPECT_EQ(Parse30(cut, nullptr), nullptr);
}

TEST(CmcNvmCalibration, NvmCorrectedGridsFollowADeviatedModuleBetterThanTheCharacterisation)
{
    // A module whose shading rises towards the corners by D = 1 + 0.15 r^2 (r = 1 at the corners) more than the
    // module type's: its NVM carries D - 1 in every channel of every light.
    std::vector<uint8_t> tuning = ReadCmc(), nvm_bytes = ReadGenerated("SIMMOD01_nvm_v1.bin");
    ASSERT_FALSE(tuning.empty());
    ASSERT_FALSE(nvm_bytes.empty());
    ka_binary_data tuning_view = View(tuning), nvm_view = View(nvm_bytes);
    ka_nvm *nvm = nullptr;
    ASSERT_EQ(ka_nvm_parse(&nvm_view, &nvm), ka_nvm_ok);
    std::unique_ptr<ka_nvm, void (*)(ka_nvm *)> owned(nvm, ka_nvm_free);
    ASSERT_NE(nvm->lsc, nullptr);
    auto deviation = [](double u, double v) {
        return 1.0 + 0.15 * ((2 * u - 1) * (2 * u - 1) + (2 * v - 1) * (2 * v - 1)) / 2;
    };
    const int W = nvm->lsc_width, H = nvm->lsc_height;
    for (int light = 0; light < nvm->num_lights; ++light)
    {
        ka_nvm_lsc_table &table = nvm->lsc[light];
        const double scale = std::ldexp(1.0, table.lsc_frac_bits);
        for (void *grid : table.grids)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                {
                    const double value = (deviation(x / (W - 1.0), y / (H - 1.0)) - 1.0) * scale + 0.5;
                    if (table.lsc_frac_bits < 9)
                        static_cast<uint8_t *>(grid)[y * W + x] = static_cast<uint8_t>(value);
                    else
                        static_cast<uint16_t *>(grid)[y * W + x] = static_cast<uint16_t>(value);
                }
    }
    std::unique_ptr<ka_binary_data, void (*)(ka_binary_data *)> deviated(ka_nvm_serialize(nvm), ka_nvm_free_binary);
    ASSERT_NE(deviated, nullptr);
    std::unique_ptr<ka_cmc, void (*)(ka_cmc *)> plain(ka_cmc_parser_init(&tuning_view, nullptr), ka_cmc_parser_deinit);
    std::unique_ptr<ka_cmc, void (*)(ka_cmc *)> calibrated(ka_cmc_parser_init(&tuning_view, deviated.get()),
                                                           ka_cmc_parser_deinit);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(calibrated, nullptr);

    // The module's true falloff: the module type's grids times D, normalised like the calibration to D's minimum.
    const ka_cmc_lens_shading &lens = *calibrated->lens_shading;
    const int w = lens.width, h = lens.height;
    double minimum = 1e9;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            minimum = std::min(minimum, deviation(x / (w - 1.0), y / (h - 1.0)));
    double cmc_error = 0, nvm_error = 0, cmc_worst = 0, nvm_worst = 0;
    int cells = 0;
    for (uint16_t i = 0; i < lens.num_lights; ++i)
        for (int position = 0; position < 16; ++position)
        {
            const uint16_t *type = calibrated->shading_grids->lights[i].grids[position];
            const uint16_t *before = plain->lens_shading->lights[i].grids[position];
            const uint16_t *after = lens.lights[i].grids[position];
            if (type == nullptr || before == nullptr || after == nullptr)
                continue;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const double truth = type[y * w + x] * deviation(x / (w - 1.0), y / (h - 1.0)) / minimum;
                    const double e_cmc = std::fabs(before[y * w + x] / truth - 1.0);
                    const double e_nvm = std::fabs(after[y * w + x] / truth - 1.0);
                    cmc_error += e_cmc;
                    nvm_error += e_nvm;
                    cmc_worst = std::max(cmc_worst, e_cmc);
                    nvm_worst = std::max(nvm_worst, e_nvm);
                    ++cells;
                }
        }
    ASSERT_GT(cells, 0);
    cmc_error /= cells;
    nvm_error /= cells;
    RecordProperty("cmc_mean_residual", std::to_string(cmc_error));
    RecordProperty("nvm_mean_residual", std::to_string(nvm_error));
    // Quantising D - 1 to the NVM's fraction bits and truncating to u16 leave well under 1 %.
    EXPECT_LT(nvm_worst, 0.01) << "mean " << nvm_error;
    EXPECT_GT(cmc_worst, 0.10) << "mean " << cmc_error;
    EXPECT_LT(nvm_error * 10, cmc_error);
}
