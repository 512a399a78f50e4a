#include "pal_context_fixture.h"
#include "pal_described_ids.h"

#include <cmath>
#include <type_traits>
#include <vector>

namespace
{

template <typename T> T At(const void *structure, uint32_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const uint8_t *>(structure) + offset, sizeof(v));
    return v;
}

// The by-id default writer keeps its published name and signature: input id, then the caller's buffer.
static_assert(std::is_same_v<decltype(&ka_pal_set_input_defaults), void (*)(uint32_t, void *)>);

} // namespace

// After the defaults, every embedded structure equals, byte for byte, its own writer's output on memory that
// held arbitrary bytes; structures without field rows are zero.
TEST_F(PalContextTest, EmbeddedDefaultsEqualEachWritersOwnOutput)
{
    for (const ka_pal_input_row &row : ka_pal_input_rows)
    {
        SCOPED_TRACE(testing::Message() << "input " << row.id << " (" << row.name << ")");
        std::vector<uint8_t> fresh(row.structure_size + 4, 0x5A);
        ka_pal_set_input_defaults(row.id, fresh.data());
        EXPECT_EQ(fresh[row.structure_size], 0x5A) << "the writer stays inside the structure";
        EXPECT_EQ(std::memcmp(fresh.data(), Embedded(row.slot), row.structure_size), 0);

        uint32_t fields = 0;
        if (ka_pal_get_input_fields(row.id, &fields) == nullptr)
        {
            EXPECT_EQ(std::vector<uint8_t>(fresh.begin(), fresh.begin() + row.structure_size),
                      std::vector<uint8_t>(row.structure_size, 0));
        }
    }
    std::vector<uint8_t> untouched(64, 0x5A);
    ka_pal_set_input_defaults(0, untouched.data());
    ka_pal_set_input_defaults(65535, untouched.data());
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0x5A));
}

// The field rows cover their structure exactly, in order, and every default lies inside its field's range.
TEST(PalInputFields, RowsCoverTheStructureAndDefaultsLieInTheirRanges)
{
    const std::vector<uint32_t> ids = DescribedIds();
    EXPECT_EQ(ids.size(), 193u) << "every input structure has its field rows";
    for (uint32_t id : ids)
    {
        SCOPED_TRACE(testing::Message() << "input " << id);
        uint32_t count = 0;
        const ka_pal_field_info *fields = ka_pal_get_input_fields(id, &count);
        ASSERT_NE(fields, nullptr);
        const uint32_t size = ka_pal_get_input_size(id);
        std::vector<uint8_t> s(size);
        ka_pal_set_input_defaults(id, s.data());
        uint32_t offset = 0;
        for (uint32_t f = 0; f < count; ++f)
        {
            SCOPED_TRACE(fields[f].name);
            EXPECT_EQ(fields[f].offset, offset);
            EXPECT_LE(fields[f].lo, fields[f].hi);
            for (uint32_t e = 0; e < fields[f].count; ++e)
            {
                const uint32_t at = offset + 4 * e;
                double v = At<int32_t>(s.data(), at);
                if (fields[f].type == ka_pal_field_float)
                {
                    v = At<float>(s.data(), at);
                }
                else if (fields[f].type == ka_pal_field_uint32)
                {
                    v = At<uint32_t>(s.data(), at);
                }
                ASSERT_GE(v, fields[f].lo) << "element " << e;
                ASSERT_LE(v, fields[f].hi) << "element " << e;
            }
            offset += 4 * fields[f].count;
        }
        EXPECT_EQ(offset, size);
    }
}

// Values and places the kernels depend on.
TEST_F(PalContextTest, DefaultsOfTheFieldsTheKernelsRead)
{
    const ka_pal_acm_input &acm = context_->acm;
    EXPECT_EQ(acm.number_of_sectors, 1);
    EXPECT_EQ(acm.hue_of_sectors[0], 5.0f);
    EXPECT_EQ(acm.hue_of_sectors[23], 350.0f);
    for (int sector = 0; sector < 24; ++sector)
    {
        for (int i = 0; i < 9; ++i)
        {
            ASSERT_EQ(acm.ccm_matrices[9 * sector + i], i % 4 == 0 ? 1.0f : 0.0f);
        }
    }
    EXPECT_EQ(offsetof(ka_pal_acm_input, hue_of_sectors), 872u);
    EXPECT_EQ(context_->acm_lut.lut_chroma_axis_grid[5], 20479);
    EXPECT_EQ(context_->acm_lut.chroma_adaptation_lut[80], 128);

    const ka_pal_shading_table_input &shading = context_->shading_table;
    EXPECT_EQ(shading.channel_gb[16383], 1.0f);
    EXPECT_EQ(shading.width, 128);
    EXPECT_EQ(shading.update, 1);
    EXPECT_EQ(offsetof(ka_pal_shading_table_input, width), 262144u);

    EXPECT_EQ(offsetof(ka_pal_bnlm_3_3_input, nm_cu_x), 160u);
    EXPECT_EQ(offsetof(ka_pal_bnlm_3_3_input, nm_cu_y), 200u);
    EXPECT_EQ(offsetof(ka_pal_bnlm_3_3_input, nm_cu_slope), 236u);
    EXPECT_EQ(offsetof(ka_pal_bnlm_3_3_input, total_gain), 272u);
    EXPECT_EQ(context_->bnlm_3_3.nm_cu_slope[0], 0);
    EXPECT_EQ(context_->bnlm_3_3.nm_cu_slope[8], 100);

    EXPECT_EQ(offsetof(ka_pal_exposure_input, analog_gain), 31u * 4);
    EXPECT_EQ(offsetof(ka_pal_exposure_input, ae_converged), 51u * 4);
    EXPECT_EQ(offsetof(ka_pal_exposure_input, shdr_ldr_mode), 52u * 4);
    EXPECT_EQ(context_->exposure.exposure_time_us[9], 33000);
    EXPECT_EQ(offsetof(ka_pal_dol_input, max_snr_weight), 13u * 4);
    EXPECT_EQ(offsetof(ka_pal_sve_input, adaptive_noise_model_short_gain), 24u * 4);
    EXPECT_EQ(offsetof(ka_pal_media_format_input, csc), 4u);
    EXPECT_EQ(context_->media_format.pixel_ar, 1.0f);

    EXPECT_EQ(context_->luma_coefs.luma_coefs[1], 23436);
    EXPECT_EQ(context_->vyr_csc.rgb2yuv_coef[8], -751);
    EXPECT_EQ(context_->gamma_tone_map.gamma_lut_size, 2048u);
    EXPECT_EQ(context_->nr_setting.level, 2);
    EXPECT_EQ(context_->sharpening_setting.level, 2);
    EXPECT_EQ(context_->b2i_ds_1_0_1.kernel_width, 35);
    EXPECT_EQ(context_->awb_grid.max_grid_height, 72);
    EXPECT_EQ(context_->wb_gains_ccm.gb, 1.0f);
    EXPECT_EQ(context_->black_level.cc4, 0.0f);
    EXPECT_EQ(context_->bnlm_plc.low_gamma, 300000);
    EXPECT_EQ(context_->sharpening.radius, 3277);
}

TEST_F(PalContextTest, SettingDefaultsTouchesNoTableOfTheContext)
{
    uint64_t payload[2] = {};
    ASSERT_EQ(ka_pal_set_input(context_.get(), 25130, 16, payload), 0u);
    context_->output_ptr[7] = payload;
    context_->run_info[3] = 77;
    ka_pal_set_all_input_defaults(context_.get());
    EXPECT_EQ(context_->input_ptr[ka_pal_input_slot(25130)], payload);
    EXPECT_EQ(context_->output_ptr[7], payload);
    EXPECT_EQ(context_->run_info[3], 77u);
}
