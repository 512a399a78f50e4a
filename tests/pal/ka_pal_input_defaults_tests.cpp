// The defaults of the 193 input structures against the catalogue's index: order, sizes, what set-all writes and
// what it leaves, and values the defaults tables single out.
#include "pal/ka_pal_validators.h"
#include "pal_context_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

struct IndexRow
{
    uint32_t id;
    uint32_t size;
    uint32_t payload;
};

// Input id, structure size and record payload, in table order (embedding, validation sweep).
const IndexRow kIndex[] = {{45599, 728, 728},
                           {51448, 972, 976},
                           {20593, 4, 8},
                           {15385, 4, 8},
                           {19676, 8, 8},
                           {50162, 24, 24},
                           {25222, 44, 48},
                           {54867, 8, 8},
                           {44099, 8, 8},
                           {22902, 40, 40},
                           {40283, 216, 216},
                           {28866, 192, 192},
                           {19628, 288, 288},
                           {65190, 16, 16},
                           {62454, 4, 8},
                           {5291, 36, 40},
                           {65089, 52, 56},
                           {8924, 8, 8},
                           {55032, 28, 32},
                           {6323, 268, 272},
                           {36422, 4, 8},
                           {10590, 4, 8},
                           {31623, 8, 8},
                           {3512, 20, 24},
                           {60400, 6160, 6160},
                           {7627, 8, 8},
                           {25255, 16, 16},
                           {40507, 28, 32},
                           {50057, 1036, 1040},
                           {6292, 4112, 4112},
                           {57836, 16, 16},
                           {44781, 4, 8},
                           {3832, 4, 8},
                           {54652, 4, 8},
                           {19216, 24, 24},
                           {47542, 24, 24},
                           {12286, 24, 24},
                           {41981, 2892, 2896},
                           {39033, 4, 8},
                           {53498, 8, 8},
                           {65136, 4, 8},
                           {57889, 184, 184},
                           {23524, 472, 472},
                           {46584, 376, 376},
                           {28030, 8, 8},
                           {7495, 160, 160},
                           {4573, 204, 208},
                           {28177, 136, 136},
                           {30009, 40, 40},
                           {43173, 28, 32},
                           {3377, 4, 8},
                           {52385, 20, 24},
                           {30753, 20, 24},
                           {12967, 4, 8},
                           {43670, 4, 8},
                           {63876, 196, 200},
                           {56116, 32, 32},
                           {23088, 4, 8},
                           {28231, 4, 8},
                           {58012, 4, 8},
                           {10437, 140, 144},
                           {20999, 176, 176},
                           {61588, 40, 40},
                           {22889, 36, 40},
                           {52373, 72, 72},
                           {53326, 244, 248},
                           {37707, 124, 128},
                           {10368, 128, 128},
                           {47936, 44, 48},
                           {9782, 1236, 1240},
                           {57091, 4, 8},
                           {60788, 4, 8},
                           {13749, 216, 216},
                           {28328, 12, 16},
                           {32569, 16396, 16400},
                           {43671, 540, 544},
                           {16566, 4, 8},
                           {15774, 4, 8},
                           {11198, 4, 8},
                           {13205, 224, 224},
                           {10384, 8, 8},
                           {44420, 28, 32},
                           {40386, 28, 32},
                           {63024, 224, 224},
                           {37246, 1648, 1648},
                           {64071, 1648, 1648},
                           {45582, 16, 16},
                           {45196, 64, 64},
                           {47538, 1648, 1648},
                           {29950, 1648, 1648},
                           {1809, 16, 16},
                           {1850, 8, 8},
                           {22943, 44, 48},
                           {51977, 4, 8},
                           {58920, 4, 8},
                           {50086, 88, 88},
                           {47609, 20, 24},
                           {46754, 4, 8},
                           {31143, 65552, 65552},
                           {6209, 32, 32},
                           {14373, 4, 8},
                           {42587, 12, 16},
                           {45132, 16, 16},
                           {24606, 4, 8},
                           {55613, 4, 8},
                           {18978, 1048, 1048},
                           {54762, 16900, 16904},
                           {25951, 16900, 16904},
                           {47705, 16900, 16904},
                           {38065, 8, 8},
                           {52383, 8, 8},
                           {8767, 72, 72},
                           {33093, 52, 56},
                           {4787, 52, 56},
                           {18520, 536, 536},
                           {7505, 4, 8},
                           {27910, 712, 712},
                           {39047, 4, 8},
                           {33507, 8, 8},
                           {35527, 8, 8},
                           {11078, 28, 32},
                           {34135, 8332, 8336},
                           {4714, 1428, 1432},
                           {14564, 12, 16},
                           {2478, 1036, 1040},
                           {64526, 36, 40},
                           {43060, 16, 16},
                           {49069, 24, 24},
                           {40813, 12, 16},
                           {12229, 8, 8},
                           {65462, 40, 40},
                           {41114, 1604, 1608},
                           {15875, 4, 8},
                           {15545, 8, 8},
                           {62406, 8, 8},
                           {2481, 8, 8},
                           {41102, 76, 80},
                           {45817, 452, 456},
                           {8841, 452, 456},
                           {5151, 304, 304},
                           {46224, 356, 360},
                           {30664, 204, 208},
                           {21331, 8, 8},
                           {23005, 4, 8},
                           {14759, 12, 16},
                           {30056, 12, 16},
                           {21930, 12, 16},
                           {38421, 12, 16},
                           {10947, 28, 32},
                           {38585, 28, 32},
                           {12936, 262156, 262160},
                           {27151, 24, 24},
                           {59701, 12, 16},
                           {5738, 8, 8},
                           {60610, 4, 8},
                           {39131, 4, 8},
                           {51472, 4, 8},
                           {51557, 100, 104},
                           {33265, 124, 128},
                           {35767, 172, 176},
                           {32282, 16, 16},
                           {37097, 12, 16},
                           {38222, 4, 8},
                           {9281, 64, 64},
                           {20429, 1144, 1144},
                           {15132, 1144, 1144},
                           {41091, 1092, 1096},
                           {48290, 3812, 3816},
                           {8100, 48, 48},
                           {9510, 48, 48},
                           {30578, 608, 608},
                           {29659, 104, 104},
                           {46613, 260, 264},
                           {64248, 216, 216},
                           {41657, 4, 8},
                           {43133, 48, 48},
                           {32954, 24, 24},
                           {57113, 4352, 4352},
                           {56011, 8, 8},
                           {57916, 12, 16},
                           {38729, 4, 8},
                           {18209, 8, 8},
                           {60939, 76, 80},
                           {23067, 36, 40},
                           {34710, 16, 16},
                           {25130, 16, 16},
                           {26559, 148, 152},
                           {22233, 796, 800},
                           {34685, 2524, 2528},
                           {4122, 5252, 5256},
                           {49371, 2640, 2640},
                           {12685, 5372, 5376},
                           {7448, 12, 16}};

std::unique_ptr<ka_pal_context> FilledContext(uint8_t fill)
{
    std::unique_ptr<ka_pal_context> c(new ka_pal_context);
    std::memset(c.get(), fill, sizeof(ka_pal_context));
    return c;
}

} // namespace

TEST(PalInputDefaults, IndexMatchesTheRegistryAndTheSweepOrder)
{
    ASSERT_EQ(std::size(kIndex), ka_pal_input_count);
    uint64_t total = 0;
    for (uint32_t i = 0; i < ka_pal_input_count; ++i)
    {
        SCOPED_TRACE(testing::Message() << "position " << i);
        const ka_pal_input_row &row = ka_pal_input_rows[i];
        EXPECT_EQ(row.slot, i);
        EXPECT_EQ(row.id, kIndex[i].id) << "the walk visits the rows in this order";
        EXPECT_EQ(row.structure_size, kIndex[i].size);
        EXPECT_EQ(ka_pal_get_input_size(kIndex[i].id), kIndex[i].size);
        EXPECT_EQ(row.required_size, kIndex[i].payload);
        EXPECT_EQ(kIndex[i].payload, (kIndex[i].size + 7) / 8 * 8);
        total += kIndex[i].size;
    }
    EXPECT_EQ(total, 471976u);
    EXPECT_EQ(ka_pal_get_input_size(0), 0u);
    EXPECT_EQ(ka_pal_get_input_size(65535), 0u);
}

// Set-all writes the same bytes whatever the memory held, and nothing but the embedded structures.
TEST(PalInputDefaults, SetAllDoesNotDependOnTheMemoryAndTouchesOnlyTheStructures)
{
    auto ones = FilledContext(0xFF);
    auto zeros = FilledContext(0x00);
    ka_pal_set_all_input_defaults(ones.get());
    ka_pal_set_all_input_defaults(zeros.get());
    for (const ka_pal_input_row &row : ka_pal_input_rows)
    {
        SCOPED_TRACE(row.id);
        const uint8_t *a = reinterpret_cast<const uint8_t *>(ones.get()) + ka_pal_input_offsets[row.slot];
        const uint8_t *b = reinterpret_cast<const uint8_t *>(zeros.get()) + ka_pal_input_offsets[row.slot];
        ASSERT_EQ(std::memcmp(a, b, row.structure_size), 0);
        std::vector<uint8_t> by_id(row.structure_size + 8, 0x5A);
        ka_pal_set_input_defaults(row.id, by_id.data());
        EXPECT_EQ(std::memcmp(by_id.data(), a, row.structure_size), 0) << "the by-id writer gives the same bytes";
        EXPECT_EQ(by_id[row.structure_size], 0x5A) << "and stops at the structure's end";
    }
    const auto *table = reinterpret_cast<const uint8_t *>(ones->input_ptr);
    EXPECT_EQ(std::vector<uint8_t>(table, table + sizeof(ones->input_ptr)),
              std::vector<uint8_t>(sizeof(ones->input_ptr), 0xFF));
    const auto *outputs = reinterpret_cast<const uint8_t *>(ones->output_ptr);
    EXPECT_EQ(std::vector<uint8_t>(outputs, outputs + sizeof(ones->output_ptr)),
              std::vector<uint8_t>(sizeof(ones->output_ptr), 0xFF));
    const auto *buffer = reinterpret_cast<const uint8_t *>(&ones->buffer);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + sizeof(ones->buffer)),
              std::vector<uint8_t>(sizeof(ones->buffer), 0xFF));

    // The three output-format inputs hold identical bytes at their own places; the sector matrices take 972.
    const auto at = [&](uint32_t id) {
        return reinterpret_cast<const uint8_t *>(zeros.get()) + ka_pal_input_offsets[ka_pal_input_slot(id)];
    };
    EXPECT_EQ(std::memcmp(at(19216), at(47542), 24), 0);
    EXPECT_EQ(std::memcmp(at(19216), at(12286), 24), 0);
    EXPECT_NE(at(19216), at(47542));
    std::vector<uint8_t> acm(980, 0x5A);
    ka_pal_set_input_defaults(51448, acm.data());
    EXPECT_NE(acm[971], 0x5A);
    EXPECT_EQ(acm[972], 0x5A);

    std::vector<uint8_t> untouched(64, 0x5A);
    ka_pal_set_input_defaults(0, untouched.data());
    ka_pal_set_input_defaults(65535, untouched.data());
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0x5A));
}

// Every structure at its defaults passes its validator unchanged.
TEST(PalInputDefaults, DefaultsLieInsideTheirRanges)
{
    for (const ka_pal_input_row &row : ka_pal_input_rows)
    {
        SCOPED_TRACE(row.id);
        std::vector<uint8_t> s(row.structure_size);
        ka_pal_set_input_defaults(row.id, s.data());
        const std::vector<uint8_t> before = s;
        EXPECT_TRUE(ka_pal_validate_input(row.id, s.data()));
        EXPECT_EQ(s, before);
    }
}

// Values the defaults tables give, one or two per table.
TEST_F(PalContextTest, SpotValuesOfTheDefaults)
{
    const ka_pal_xnr_5_1_band_input &band = context_->xnr_5_1_band;
    const auto *words = reinterpret_cast<const int32_t *>(&band);
    EXPECT_EQ(words[0], 1) << "top_xnr_bypass";
    for (int i = 1; i <= 22; ++i)
    {
        EXPECT_EQ(words[i], 0) << "word " << i;
    }
    EXPECT_EQ(band.hf_blf_noisemodel_basefunc_y_a_x[1], 165);
    EXPECT_EQ(band.hf_blf_noisemodel_basefunc_v_c_slope[3], -351);
    EXPECT_EQ(band.vlf_blf_noisemodel_colordependent_b[3], 690);
    EXPECT_EQ(band.pass_through_PAL_flag, 0);
    EXPECT_EQ(context_->xnr_5_2_band.hf_lcs_thresh_high, 244);
    EXPECT_EQ(context_->xnr_5_2_band.vlf_power_uv, 128);
    EXPECT_EQ(context_->xnr_5_1.hf_noisemodel_linear_values_y[4], 8520);
    EXPECT_EQ(context_->xnr_5_1.vhf_noisemodel_linear_values_y[31], 32112);
    EXPECT_EQ(context_->xnr_5_2.Y_parafacD[15], 4096);
    EXPECT_EQ(context_->acm.ccm_matrices[9 * 23 + 8], 1.0f);
    EXPECT_EQ(context_->acm.hue_of_sectors[23], 350.0f);
    EXPECT_EQ(context_->vyr_xnr4_m.one_div_64_lut[4], 128);
    EXPECT_EQ(context_->glim_1_0.glu_gen_lut[129], 2080);
    EXPECT_EQ(context_->glim_2_0.glu_gen_lut[384], 32767);
    EXPECT_EQ(context_->gltm_1_0.glu_gen_lut[38], 4096);
    EXPECT_EQ(context_->gltm_1_0.glu_gen_lut[40], 3664);
    EXPECT_EQ(context_->gltm_2_0.glu_gen_lut[222], 256);
    EXPECT_EQ(context_->gltm_2_0.glu_gen_lut[223], 0);
    EXPECT_EQ(context_->drc_2.gtm_x_cord_vec[31], 31744);
    EXPECT_EQ(context_->gammastar.spatial_weights_vector[0], 63);
    EXPECT_EQ(context_->gammastar.spatial_weights_vector[63], 0);
    EXPECT_EQ(context_->tnr5_3.fm_sim_lut[12], 253);
    EXPECT_EQ(context_->tnr5_3.fm_sim_lut[255], 0);
    EXPECT_EQ(context_->tnr5_3.fm_dist_spatial_weights[7], 11);
    EXPECT_EQ(context_->tnr5_3_framecounter.framecounter, 1);
    EXPECT_EQ(context_->gdc_view.zoom_cylindrical, 1);
    EXPECT_EQ(context_->execution.isp_uuids[19], 0);
    EXPECT_EQ(context_->vyr_tnr5v1.framenumber, -1);
}
