// The input-record builders of colour, black levels and controls, and of exposure, tone, format and geometry.
#include "isp_run_util.h"

#include <gtest/gtest.h>

#include <vector>

using namespace isp_run;

namespace
{

// Scratch buffer for one builder call, prefilled with 0xEE. A payload word that a builder leaves
// alone still reads 0xEEEEEEEE, which lets the tests tell "written as zero" from "not written".
// Declare a fresh one when that distinction matters, since a reused record keeps the bytes of the
// previous call.
struct Record
{
    // The sum of two record sizes is more than any builder here returns; the largest return value
    // checked is 16408 bytes.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(ka_isp_vyr_size_media_format + ka_isp_vyr_size_gamma, 0xEE);
    uint8_t *at()
    {
        return bytes.data();
    }
    // Offsets count from the payload, which follows an 8-byte header. The header itself is read
    // with U32(r.at()), as the first test does.
    uint32_t word(uint32_t payload_offset) const
    {
        return U32(bytes.data(), 8 + payload_offset);
    }
    float real(uint32_t payload_offset) const
    {
        return F32(bytes.data(), 8 + payload_offset);
    }
};

TEST(IspRecords, PaGainsWithAndWithoutTheAdaptor)
{
    Frame frame;
    Record r;
    // 24 bytes are the header plus four floats.
    ASSERT_EQ(ka_isp_vyr_write_pa_gains(r.at(), &frame.pa), 24u);
    EXPECT_EQ(U32(r.at()), 34710u);
    EXPECT_FLOAT_EQ(r.real(4), 1.9f);
    // The same record is reused on purpose: offset 4 held 1.9 a moment ago, so reading 1.0 there
    // proves that a null input writes unity gains instead of skipping the payload.
    ASSERT_EQ(ka_isp_vyr_write_pa_gains(r.at(), nullptr), 24u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(r.real(4 * i), 1.0f);
}

TEST(IspRecords, BlackLevelsByColourOrder)
{
    // Each level equals its own index, so an expected value names the source element directly.
    float levels[16];
    for (int i = 0; i < 16; ++i)
        levels[i] = static_cast<float>(i);
    struct Case
    {
        int32_t code;
        float expected[4];
    };
    // Seen as a 4x4 table in row order, the record takes the top-left 2x2 block: 0, 1, 4, 5. Code
    // 2 swaps the two rows of that block, and the unknown code 9999 falls back to the order of
    // code 0.
    for (const Case &c : {Case{0, {0, 1, 4, 5}}, Case{2, {4, 5, 0, 1}}, Case{9999, {0, 1, 4, 5}}})
    {
        Record r;
        ASSERT_EQ(ka_isp_vyr_write_black_levels(r.at(), levels, c.code), 24u);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(r.real(4 * i), c.expected[i]) << c.code << " " << i;
    }
    Record pattern;
    ASSERT_EQ(ka_isp_vyr_write_black_level_pattern(pattern.at(), levels), 72u);
    EXPECT_FLOAT_EQ(pattern.real(60), 15.0f);
}

TEST(IspRecords, ImageEffectsSignExtendTheManualBytes)
{
    Record r;
    // 0xFB is -5 as a signed byte. Widened without its sign it would arrive as 251, so the values
    // are compared as int32_t below.
    const int8_t manual[4] = {static_cast<int8_t>(0xFB), 3, -128, 127};
    ASSERT_EQ(ka_isp_vyr_write_image_effects(r.at(), 7, 0.5f, 1.5f, manual), 40u);
    EXPECT_EQ(r.word(0), 7u);
    EXPECT_FLOAT_EQ(r.real(4), 0.5f);
    EXPECT_FLOAT_EQ(r.real(8), 1.5f);
    EXPECT_EQ(static_cast<int32_t>(r.word(12)), -5);
    EXPECT_EQ(static_cast<int32_t>(r.word(20)), -128);
    EXPECT_EQ(static_cast<int32_t>(r.word(24)), 127);
}

TEST(IspRecords, AcmAndCcmCarryTheFormatMappedAndUnmapped)
{
    std::vector<uint32_t> hues = {10, 20, 30, 40, 50, 60};
    std::vector<float> matrices(6 * 9);
    for (size_t i = 0; i < matrices.size(); ++i)
        matrices[i] = static_cast<float>(i);
    // The struct only points into the two vectors, so they must outlive it and keep their size.
    ka_ulo_pa_sector_matrices acm{6, hues.data(), reinterpret_cast<float(*)[9]>(matrices.data()), 3};
    Record r;
    ASSERT_EQ(ka_isp_vyr_write_acm(r.at(), &acm), 984u);
    EXPECT_EQ(r.word(0), 0u);
    EXPECT_EQ(r.word(4), 6u);
    // Six sectors of nine floats fill indices 0 to 53, so this is the last one written. There is
    // room for 24 sectors: 8 + 24 * 36 = 872, where the hues start.
    EXPECT_FLOAT_EQ(r.real(8 + 4 * 53), 53.0f);
    EXPECT_EQ(r.word(8 + 4 * 54), 0xEEEEEEEEu); // past the sectors: untouched
    // Hues come in as integers and are stored as floats.
    EXPECT_FLOAT_EQ(r.real(872 + 4 * 5), 60.0f);
    // This record stores a mapped format code, 3 becoming 64, whereas the CCM record below keeps
    // the raw 3.
    EXPECT_EQ(r.word(968), 64u);

    Frame frame;
    frame.pa.sector_matrices = &acm;
    Record ccm;
    ASSERT_EQ(ka_isp_vyr_write_ccm(ccm.at(), &frame.pa), 48u);
    EXPECT_FLOAT_EQ(ccm.real(0), 1.5f);
    EXPECT_EQ(ccm.word(36), 3u);
    frame.pa.sector_matrices = nullptr;
    ASSERT_EQ(ka_isp_vyr_write_ccm(ccm.at(), &frame.pa), 48u);
    EXPECT_EQ(ccm.word(36), 0u);

    // More sectors than the record holds: the matrices are cleared and 24 hues written.
    std::vector<uint32_t> many_hues(30, 7);
    std::vector<float> many(30 * 9, 1.0f);
    ka_ulo_pa_sector_matrices large{30, many_hues.data(), reinterpret_cast<float(*)[9]>(many.data()), 9};
    ASSERT_EQ(ka_isp_vyr_write_acm(r.at(), &large), 984u);
    EXPECT_FLOAT_EQ(r.real(8), 0.0f);
    // Index 23 is the last hue slot; 872 + 24 * 4 = 968 is already the format word.
    EXPECT_FLOAT_EQ(r.real(872 + 4 * 23), 7.0f);
    EXPECT_EQ(r.word(968), 112u);
    EXPECT_EQ(ka_isp_vyr_media_format_code(7), 144u);
}

TEST(IspRecords, IrModelTakesAtMostSixteenEntries)
{
    // Entries are turned into columns of 16 words that start at payload offset 4, each 64 bytes
    // after the one before. Entry 15 is the last that fits, so its values are checked at 4 * 15
    // within a column.
    std::vector<ka_ulo_pa_ir_model_entry> entries(20);
    for (uint32_t i = 0; i < 20; ++i)
        entries[i] = {i, i + 1, static_cast<uint16_t>(100 + i), 2, 3, 4};
    ka_ulo_pa_color_params model{};
    model.grid_indices[15] = -2;
    model.entry_count = 20;
    model.entries = entries.data();
    Record r;
    ASSERT_EQ(ka_isp_vyr_write_ir_model(r.at(), &model), 464u);
    EXPECT_EQ(r.word(0), 0xEEEEEEEEu);           // bypass not written
    EXPECT_EQ(r.word(4 + 4 * 15), 115u);         // sigma of entry 15
    EXPECT_EQ(r.word(4 + 64 * 3 + 4 * 15), 15u); // width
    EXPECT_EQ(static_cast<int32_t>(r.word(4 + 64 * 6 + 4 * 15)), -2);
    EXPECT_EQ(ka_isp_vyr_write_ir_model(r.at(), nullptr), 0u);
}

TEST(IspRecords, AfBlendingWeightByAnalogGain)
{
    Frame frame;
    // The weight rises linearly from 0 at gain 4 to 128 at gain 16 and is clamped outside that
    // range. Gain 10 gives (10 - 4) / 12 * 128 = 64.
    for (const auto &[gain, weight] :
         std::vector<std::pair<float, uint32_t>>{{16, 128}, {10, 64}, {4, 0}, {3, 0}, {40, 128}})
    {
        frame.exposure.analog_gain = gain;
        Record r;
        ASSERT_EQ(ka_isp_vyr_write_af_blending(r.at(), &frame.ae), 16u);
        EXPECT_EQ(r.word(0), weight) << gain;
    }
    frame.ae.num_exposures = 0;
    Record r;
    EXPECT_EQ(ka_isp_vyr_write_af_blending(r.at(), &frame.ae), 0u);
}

TEST(IspRecords, ExposureSet)
{
    ka_ulo_ae_exposure_params params[2]{};
    params[0].total_target_exposure = 8000;
    params[0].exposure_time = 4000;
    params[0].analog_gain = 2.0f;
    params[0].digital_gain = 1.25f;
    params[1].total_target_exposure = 1000;
    params[1].exposure_time = 500;
    params[1].digital_gain = 1.0f;
    ka_ulo_ae_exposure_result results[2]{};
    results[0].exposure = &params[0];
    results[0].converged = 1;
    results[1].exposure = &params[1];
    ka_ulo_ae_output ae{};
    ae.exposures = results;
    ae.num_exposures = 2;
    ae.hints = 0x0C;
    Record r;
    // Per-exposure arrays have ten slots of 4 bytes, so they start 40 bytes apart: targets at 4,
    // ratios at 44, times at 84, digital gains at 164.
    ASSERT_EQ(ka_isp_vyr_write_exposures(r.at(), &ae), 224u);
    EXPECT_EQ(r.word(0), 2u);
    EXPECT_EQ(r.word(4), 8000u);
    // A ratio is the next exposure's target over this one's, 1000 / 8000 = 0.125. The last
    // exposure has no successor and gets 1.0.
    EXPECT_FLOAT_EQ(r.real(44), 0.125f);
    EXPECT_FLOAT_EQ(r.real(48), 1.0f);
    EXPECT_EQ(r.word(88), 500u);
    EXPECT_FLOAT_EQ(r.real(164), 1.25f);
    EXPECT_EQ(r.word(204), 1u);
    // Of the hints 0x0C only the bit worth 8 is kept.
    EXPECT_EQ(r.word(208), 8u);
    EXPECT_EQ(r.word(212), 0u);

    // A kind-3 stage of exposure 0 stands for every exposure's digital gain.
    params[0].stages[1] = {ka_isp_vyr_gain_stage_digital, 1.5f};
    params[0].num_stages = 2;
    ASSERT_EQ(ka_isp_vyr_write_exposures(r.at(), &ae), 224u);
    EXPECT_EQ(r.word(212), 1u);
    EXPECT_FLOAT_EQ(r.real(164), 1.5f);
    EXPECT_FLOAT_EQ(r.real(168), 1.5f);

    float ratios[10] = {};
    EXPECT_EQ(ka_isp_vyr_exposure_ratios(&ae, ratios), ka_err_none);
    EXPECT_FLOAT_EQ(ratios[0], 0.125f);
    results[1].exposure = nullptr;
    EXPECT_EQ(ka_isp_vyr_exposure_ratios(&ae, ratios), ka_err_argument);
    // Eleven exceeds the ten ratio slots, while a count of zero is accepted below as nothing to
    // do.
    ae.num_exposures = 11;
    EXPECT_EQ(ka_isp_vyr_exposure_ratios(&ae, ratios), ka_err_argument);
    ae.num_exposures = 0;
    EXPECT_EQ(ka_isp_vyr_exposure_ratios(&ae, ratios), ka_err_none);
}

TEST(IspRecords, MediaFormatCodes)
{
    struct Case
    {
        uint32_t m;
        uint32_t codes[8];
    };
    // Code 5 has no mapping and yields zeros in all eight fields; code 2 sets field 6 alone.
    const Case cases[] = {
        {81, {32, 64, 64, 64, 32, 32, 64, 64}}, {34, {32, 32, 32, 64, 32, 64, 32, 32}},
        {5, {0, 0, 0, 0, 0, 0, 0, 0}},          {128, {48, 112, 112, 64, 32, 48, 64, 32}},
        {2, {0, 0, 0, 0, 0, 0, 32, 0}},         {98, {64, 80, 80, 64, 32, 32, 32, 48}},
    };
    for (const Case &c : cases)
    {
        Record r;
        ASSERT_EQ(ka_isp_vyr_write_media_format(r.at(), c.m), 8344u);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(r.word(4 * i), c.codes[i]) << c.m << " field " << i;
    }
}

TEST(IspRecords, GammaTablesAndTheirLimit)
{
    Frame frame;
    Record r;
    ASSERT_EQ(ka_isp_vyr_write_gamma(r.at(), &frame.gbce), 16408u);
    EXPECT_FLOAT_EQ(r.real(4 * 1023), 1.0f);
    EXPECT_EQ(r.word(4 * 1024), 0xEEEEEEEEu);
    // Each table reserves 2048 floats, or 8192 bytes, followed by its entry count. The second
    // table therefore starts at 8196 and its count sits at 16388.
    EXPECT_EQ(r.word(8192), 1024u);
    EXPECT_FLOAT_EQ(r.real(8196), 1.0f);
    EXPECT_EQ(r.word(16388), 2048u);
    EXPECT_FLOAT_EQ(r.real(16392), 1.0f);
    // 4096 entries exceed the 2048 slots. The record keeps its full size, and the last slot of the
    // second table reads zero.
    frame.gbce.tone_map_lut_size = 4096;
    ASSERT_EQ(ka_isp_vyr_write_gamma(r.at(), &frame.gbce), 16408u);
    EXPECT_FLOAT_EQ(r.real(8196 + 4 * 2047), 0.0f);
}

TEST(IspRecords, ScalesAndStreamInfo)
{
    EXPECT_FLOAT_EQ(ka_isp_vyr_scale_q16(2160, 0, 0, 1080, 0, 0), 2.0f);
    EXPECT_FLOAT_EQ(ka_isp_vyr_scale_q16(1080, 0, 0, 2160, 0, 0), 1.0f);
    // The ratio is held between 1.0 and 2097151 / 65536, just under 32, which is the largest
    // 21-bit value with 16 fraction bits. A zero output size gives that maximum instead of
    // dividing by zero.
    EXPECT_FLOAT_EQ(ka_isp_vyr_scale_q16(1080, 0, 0, 0, 0, 0), 2097151.0f / 65536.0f);
    EXPECT_FLOAT_EQ(ka_isp_vyr_scale_q16(100000, 0, 0, 1, 0, 0), 2097151.0f / 65536.0f);

    ka_isp_vyr_resolution_info ri{}, rh{};
    ri.input_width = 3840;
    ri.input_height = 2160;
    ri.output_width = 1920;
    ri.output_height = 1080;
    rh = ri;
    // The crop is set after the copy, so only rh carries it; the gdc_crop_x of 8 below shows that
    // this field comes from rh.
    rh.input_crop = {8, 4, 8, 4};
    std::vector<ka_isp_vyr_run_kernels> kernels(3);
    kernels[0] = {0, 5852, 1, &ri, &rh, {}, {}, 0, {}};
    kernels[1] = {0, 41165, 1, &ri, &rh, {}, {}, 0, {}};
    kernels[2] = {0, 18275, 2, &ri, &rh, {}, {}, 0, {}}; // not enabled: left alone
    const ka_isp_vyr_sensor_frame sensor{0, 0, 4000, 3000, 0};
    uint8_t crop[104];
    std::memset(crop, 9, sizeof crop);
    ka_isp_vyr_stream_info info{};
    ka_isp_vyr_fill_stream_info(&info, 3, kernels.data(), crop, reinterpret_cast<const uint8_t *>(&sensor));
    EXPECT_EQ(info.valid, 1u);
    // Index 103 is the last crop byte, so the whole block's end was reached by the copy.
    EXPECT_EQ(info.crop[103], 9);
    EXPECT_FLOAT_EQ(info.scaler_ratio, 2.0f);
    EXPECT_EQ(info.sensor_width, 4000u);
    EXPECT_EQ(info.sensor_height, 3000u);
    EXPECT_FLOAT_EQ(info.sensor_ratio, 1.0f);
    EXPECT_EQ(info.gdc_crop_x, 8u);
    EXPECT_EQ(info.gdc_out_height, 1080u);
    EXPECT_FLOAT_EQ(info.gdc_ratio, 2.0f);
    EXPECT_EQ(info.ofa_out_width, 0u);

    // Distinct starting values reveal which pair was written: the first kernel, with 2 in its
    // third field, leaves sizes[0] alone, while the second fills the last two with rh's output
    // size.
    uint32_t sizes[4] = {1, 2, 3, 4};
    std::vector<ka_isp_vyr_run_kernels> tnr = {{0, 1886, 2, nullptr, &rh, {}, {}, 0, {}},
                                               {0, 43550, 0, nullptr, &rh, {}, {}, 0, {}}};
    ka_isp_vyr_fill_tnr7_sizes(sizes, 2, tnr.data());
    EXPECT_EQ(sizes[0], 1u);
    EXPECT_EQ(sizes[2], 1920u);
    EXPECT_EQ(sizes[3], 1080u);
}

} // namespace
