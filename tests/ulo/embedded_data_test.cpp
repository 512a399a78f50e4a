/*
 * Checks that the bytes a sensor embeds in its frames are turned back into register codes, and
 * from those into exposure time, gains and sensitivity. The early tests build a field table and a
 * module by hand, write lines with known codes, decode them and compare. The decoder is created
 * from the module's tables and then reused for many frames, with its results read through its
 * sensor and exposure pointers after each decode. The last test runs the same path on a generated
 * module file, starting from a wanted time and ISO.
 */
#include "ulo/sensor/ka_ulo_sensor.h"

#include "sim/cmc/sim_cmc.h"
#include "sim/ulob/sim_ulob_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
// One entry of the field table, telling which byte of which line holds which part of a field. A
// value is put together from its parts, each byte masked and then shifted left: 3150 is 0x0C4E,
// sent as 0x0C with shift 8 and 0x4E with shift 0.
struct Part
{
    uint32_t offset;
    // parts is the number of entries that make up the field, and index is this entry's place among
    // them, from 0.
    uint16_t parts, index;
    // The kinds used here are 0 fine, 1 coarse, 2 analog code, 3 digital code, 19 exposure time,
    // 28 frame length and 29 line length.
    uint8_t kind, mask;
    int8_t shift;
    uint8_t format, line;
};

// Record 21 from its parts.
std::vector<uint8_t> FieldTable(const std::vector<Part> &parts, uint16_t fields)
{
    sim::ByteWriter w;
    // The size covers the 16-byte header and 16 bytes for each entry, so the eleven entries of
    // kSimSensor give 192.
    w.U32(static_cast<uint32_t>(16 + 16 * parts.size())).U8(100).U8(0).U16(21);
    // The number of fields comes from the caller and is not worked out from the parts, which lets
    // a test declare too few.
    w.U16(static_cast<uint16_t>(parts.size())).U16(fields).U32(0);
    for (const Part &p : parts)
        w.U32(p.offset)
            .U16(p.parts)
            .U16(p.index)
            .U8(0x5A)
            .U8(p.kind)
            .U8(p.mask)
            .U8(static_cast<uint8_t>(p.shift))
            .U8(p.format)
            .U8(0)
            .U8(0)
            .U8(p.line);
    return w.Bytes();
}

// The simulated sensor's register layout: coarse (16 bits over two bytes), fine (16), analog code (16),
// digital code (8), line length and frame length (16 each), on two lines of 32 bytes.
const std::vector<Part> kSimSensor = {
    {0, 2, 0, 1, 0xFF, 8, 0, 0},  {1, 2, 1, 1, 0xFF, 0, 0, 0},  {2, 2, 0, 0, 0xFF, 8, 0, 0},
    {3, 2, 1, 0, 0xFF, 0, 0, 0},  {4, 2, 0, 2, 0xFF, 8, 0, 0},  {5, 2, 1, 2, 0xFF, 0, 0, 0},
    {6, 1, 0, 3, 0xFF, 0, 0, 0},  {0, 2, 0, 29, 0xFF, 8, 0, 1}, {1, 2, 1, 29, 0xFF, 0, 0, 1},
    {2, 2, 0, 28, 0xFF, 8, 0, 1}, {3, 2, 1, 28, 0xFF, 0, 0, 1},
};

// A hand-made module with just the tables the decoder needs. cmc and the stages point into this
// same object, so a copied Module would still refer to the one it was copied from. Build it in
// place and keep it alive while a decoder uses it.
struct Module
{
    std::vector<uint8_t> table;
    std::vector<uint8_t> sensitivity = std::vector<uint8_t>(16, 0);
    // Each pair is a gain and its code, so analog code 256 stands for 2.0 and 768 for 4.0.
    ka_cmc_gain_pair pairs[3] = {{1.0f, 0}, {2.0f, 256}, {4.0f, 768}};
    // The gain is the code over 64: 64 is 1.0, 96 is 1.5, and the highest code, 255, is just under
    // 4.
    ka_cmc_gain_fixed_point fixed{1, 255, 1, 6}; // 1/64 to ~4
    ka_cmc_gain_stage stages[2] = {{0, ka_cmc_gain_table_pairs, 0, 3, nullptr, pairs, nullptr},
                                   {1, ka_cmc_gain_table_fixed_point, 0, 0, nullptr, nullptr, &fixed}};
    ka_cmc_gain_stages table_of_stages{{0, 100, 0, 34}, 2, stages};
    ka_cmc cmc{};

    explicit Module(std::vector<uint8_t> fields, uint32_t stage_count = 2) : table(std::move(fields))
    {
        // The base sensitivity that the gains multiply: 100 at gains 2.0 and 1.5 is reported as
        // 300.
        sensitivity[8] = 100;
        // The array holds two stages, so stage_count may be at most 2. With 1, only the analog
        // stage is left.
        table_of_stages.num_stages = stage_count;
        cmc.embedded_data_fields = table.data();
        cmc.gain_stages = &table_of_stages;
        cmc.sensitivity = sensitivity.data();
    }
};

struct DecoderDeleter
{
    void operator()(ka_embedded_data_decoder *d) const
    {
        ka_embedded_data_decoder_deinit(d);
    }
};
using DecoderPtr = std::unique_ptr<ka_embedded_data_decoder, DecoderDeleter>;

// Embedded lines as the simulated sensor writes them for the codes it applied.
std::vector<uint8_t> SensorLines(const ka_ulo_ae_sensor_params &p)
{
    // Two lines of 32 bytes. Bytes that no register uses stay 0.
    std::vector<uint8_t> lines(64, 0);
    // Writes the high byte first, matching the shifts 8 and 0 in kSimSensor.
    auto put16 = [&](size_t at, uint16_t v) {
        lines[at] = static_cast<uint8_t>(v >> 8);
        lines[at + 1] = static_cast<uint8_t>(v);
    };
    put16(0, p.coarse_integration_time);
    put16(2, p.fine_integration_time);
    put16(4, p.analog_gain_code);
    // The digital code has a single byte, enough for the fixed-point stage's highest code of 255.
    lines[6] = static_cast<uint8_t>(p.digital_gain_code);
    put16(32, p.line_length);
    put16(34, p.frame_length);
    return lines;
}
} // namespace

TEST(EmbeddedData, DecodesWhatTheSensorApplied)
{
    Module module(FieldTable(kSimSensor, 6));
    DecoderPtr decoder(ka_embedded_data_decoder_init(&module.cmc));
    ASSERT_NE(decoder, nullptr);
    ka_ulo_ae_sensor_descriptor mode{};
    // The clock is in pixels per microsecond, so dividing pixels by it gives microseconds. One
    // line of 4400 pixels lasts about 10.4.
    mode.pixel_clock = 422.4f;
    mode.line_length = 4400;
    const ka_embedded_line_layout layout{32, 32};
    struct Applied
    {
        uint16_t coarse, fine, analog, digital;
        float analog_gain, digital_gain;
    };
    const Applied cases[] = {
        {10, 100, 0, 64, 1.0f, 1.0f}, {3150, 2000, 256, 96, 2.0f, 1.5f}, {700, 0, 768, 128, 4.0f, 2.0f}};
    for (const Applied &a : cases)
    {
        // The parameters take fine before coarse, the reverse of the order in Applied. Swapping
        // them would still compile.
        ka_ulo_ae_sensor_params applied{a.fine, a.coarse, a.analog, a.digital, 4400, 3200, {}};
        std::vector<uint8_t> lines = SensorLines(applied);
        ka_binary_data data{lines.data(), static_cast<uint32_t>(lines.size())};
        ASSERT_EQ(ka_embedded_data_decode(&data, &layout, &mode, decoder.get()), 0);
        const ka_ulo_ae_sensor_params &codes = *decoder->sensor;
        EXPECT_EQ(codes.coarse_integration_time, a.coarse);
        EXPECT_EQ(codes.fine_integration_time, a.fine);
        EXPECT_EQ(codes.analog_gain_code, a.analog);
        EXPECT_EQ(codes.digital_gain_code, a.digital);
        EXPECT_EQ(codes.line_length, 4400);
        EXPECT_EQ(codes.frame_length, 3200);
        const ka_ulo_ae_exposure_params &e = *decoder->exposure;
        // Whole lines are turned into pixels, the fine part is added, and the result is cut to
        // whole microseconds. 10 lines and 100 pixels are 44100 pixels, or 104.4, which gives 104.
        EXPECT_EQ(e.exposure_time, static_cast<uint32_t>((4400.0f * a.coarse + a.fine) / 422.4f));
        EXPECT_FLOAT_EQ(e.analog_gain, a.analog_gain);
        EXPECT_FLOAT_EQ(e.digital_gain, a.digital_gain);
        EXPECT_EQ(e.num_stages, 2u);
        // The module has two stages, so slot 2 must be marked as unused.
        EXPECT_EQ(e.stages[2].kind, ka_ulo_no_stage_kind);
        EXPECT_EQ(e.sensitivity, static_cast<int32_t>(100 * a.analog_gain * a.digital_gain));
        EXPECT_EQ(codes.stage_codes[0], a.analog);
        // Without lens data neither the aperture nor the total is known.
        EXPECT_EQ(e.aperture, 0.0f);
        EXPECT_EQ(e.total_target_exposure, 0u);
    }
}

TEST(EmbeddedData, LensDataGivesTheApertureAndTheTotal)
{
    Module module(FieldTable(kSimSensor, 6));
    std::vector<uint8_t> optics(80, 0), lens(24, 0);
    module.cmc.optomechanics = optics.data();
    // The lens bytes are changed after the decoder is created and the new values are expected, so
    // the decoder reads them through this pointer at each decode. The buffer has to outlive its
    // use.
    module.cmc.record_14 = lens.data();
    DecoderPtr decoder(ka_embedded_data_decoder_init(&module.cmc));
    ASSERT_NE(decoder, nullptr);
    ka_ulo_ae_sensor_descriptor mode{};
    mode.pixel_clock = 422.4f;
    mode.line_length = 4400;
    const ka_embedded_line_layout layout{32, 32};
    const struct
    {
        uint16_t f_number_100; // the lens's f-number x 100
        float aperture;
    } cases[] = {{280, 2.8f}, {0, 0.0f}, {1, 0.01f}};
    // 3150 lines and 2000 pixels at gains 2.0 and 1.5.
    ka_ulo_ae_sensor_params applied{2000, 3150, 256, 96, 4400, 3200, {}};
    std::vector<uint8_t> lines = SensorLines(applied);
    ka_binary_data data{lines.data(), static_cast<uint32_t>(lines.size())};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.f_number_100);
        // Low byte first: 280 is 0x0118, stored as 0x18 and 0x01.
        lens[8] = static_cast<uint8_t>(c.f_number_100);
        lens[9] = static_cast<uint8_t>(c.f_number_100 >> 8);
        ASSERT_EQ(ka_embedded_data_decode(&data, &layout, &mode, decoder.get()), 0);
        const ka_ulo_ae_exposure_params &e = *decoder->exposure;
        EXPECT_FLOAT_EQ(e.aperture, c.aperture);
        // The total is exposure time times both gains. 13862000 pixels are 32817 microseconds
        // after the cut, and times 3.0 that is 98451. It is expected even for an f-number of 0, so
        // it does not depend on the aperture.
        EXPECT_EQ(e.total_target_exposure, static_cast<uint32_t>(static_cast<double>(e.exposure_time) * 3.0 + 0.5));
    }
}

TEST(EmbeddedData, FieldRules)
{
    // Exposure time given in microseconds is used as it is.
    Module with_time(FieldTable({{0, 2, 0, 19, 0xFF, 8, 0, 0}, {1, 2, 1, 19, 0xFF, 0, 0, 0}}, 1));
    DecoderPtr decoder(ka_embedded_data_decoder_init(&with_time.cmc));
    ASSERT_NE(decoder, nullptr);
    ka_ulo_ae_sensor_descriptor mode{};
    // There are no line counts in this table, so a time worked out from the clock could not give
    // the expected 0x1234.
    mode.pixel_clock = 100;
    mode.line_length = 1000;
    const ka_embedded_line_layout layout{8, 8};
    std::vector<uint8_t> bytes = {0x12, 0x34, 0, 0, 0, 0, 0, 0};
    ka_binary_data data{bytes.data(), 8};
    ASSERT_EQ(ka_embedded_data_decode(&data, &layout, &mode, decoder.get()), 0);
    EXPECT_EQ(decoder->exposure->exposure_time, 0x1234u);

    // A gain code of format 2 keeps its low byte; a shift of 64 or more gives 0.
    Module format2(
        FieldTable({{0, 2, 0, 2, 0xFF, 8, 2, 0}, {1, 2, 1, 2, 0xFF, 0, 2, 0}, {2, 1, 0, 3, 0xFF, 70, 0, 0}}, 2), 1);
    DecoderPtr low(ka_embedded_data_decoder_init(&format2.cmc));
    ASSERT_NE(low, nullptr);
    // With every bit set in the byte, a digital code of 0 can only come from the shift of 70.
    bytes[2] = 0xFF;
    ASSERT_EQ(ka_embedded_data_decode(&data, &layout, &mode, low.get()), 0);
    // The two parts join to 0x1234, of which format 2 keeps 0x34.
    EXPECT_EQ(low->sensor->analog_gain_code, 0x34);
    EXPECT_EQ(low->sensor->digital_gain_code, 0);
    // One stage of kind 0: stage 0 takes the analog gain, the others none.
    EXPECT_EQ(low->exposure->stages[0].kind, 0u);
    EXPECT_EQ(low->exposure->stages[1].kind, ka_ulo_no_stage_kind);
    // An unused stage reports a gain of 1.0, which leaves a product over the stages unchanged.
    EXPECT_FLOAT_EQ(low->exposure->stages[3].gain, 1.0f);

    // A field outside the data is refused before anything is written.
    const ka_embedded_line_layout far_layout{8, 100};
    Module second_line(FieldTable({{0, 1, 0, 1, 0xFF, 0, 0, 1}}, 1));
    DecoderPtr outside(ka_embedded_data_decoder_init(&second_line.cmc));
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(ka_embedded_data_decode(&data, &far_layout, &mode, outside.get()), 32);
    EXPECT_EQ(ka_embedded_data_decode(nullptr, &layout, &mode, outside.get()), 32);
    EXPECT_EQ(ka_embedded_data_decode(&data, &layout, &mode, nullptr), 32);

    // Tables whose fields need more slots than declared, or whose entries pass the record, are refused.
    Module too_few(FieldTable(kSimSensor, 5));
    // The table names six different kinds but declares five slots.
    EXPECT_EQ(ka_embedded_data_decoder_init(&too_few.cmc), nullptr);
    Module short_record(FieldTable(kSimSensor, 6));
    // Lowers the stored size from 192 to 40, room for the header and one and a half entries, while
    // the entry count still says eleven.
    short_record.table[0] = 40;
    EXPECT_EQ(ka_embedded_data_decoder_init(&short_record.cmc), nullptr);
    ka_cmc none{};
    EXPECT_EQ(ka_embedded_data_decoder_init(&none), nullptr);
    // Called directly because a unique_ptr does not run its deleter on null, so the tests above
    // never reach this case.
    ka_embedded_data_decoder_deinit(nullptr);
}

TEST(EmbeddedData, GeneratedModuleDecodesTheSimulatedSensorsLines)
{
    std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ka_binary_data view{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_cmc *cmc = ka_cmc_parser_init(&view, nullptr);
    ASSERT_NE(cmc, nullptr);
    DecoderPtr decoder(ka_embedded_data_decoder_init(cmc));
    ASSERT_NE(decoder, nullptr);
    ka_ulo_ae_sensor_descriptor mode{};
    mode.pixel_clock = 422.4f;
    mode.line_length = 4400;
    const ka_embedded_line_layout layout{32, 32};
    // The lines are written from the text description while the decoder uses the binary module, so
    // a layout that differs between the two shows up as wrong codes.
    sim::CmcSource source;
    std::string error;
    ASSERT_TRUE(sim::LoadCmcSource(std::string(ORVEX_SOURCE_DIR) + "/sim/data/cmc/SIMMOD01_cmc.txt", &source, &error))
        << error;
    struct Exposure
    {
        uint32_t time;
        int32_t iso;
        float analog, digital;
    };
    // ISO 800 is analog 8x (code 224); 1600 is analog 16x at its highest code; 3200 adds digital 2x.
    const Exposure cases[] = {{100, 100, 1.0f, 1.0f},
                              {8333, 200, 2.0f, 1.0f},
                              {20000, 800, 8.0f, 1.0f},
                              {33000, 1600, 16.0f, 1.0f},
                              {66000, 3200, 16.0f, 2.0f}};
    for (const Exposure &e : cases)
    {
        float gains[4];
        int32_t codes[4];
        // Turns the wanted ISO into register codes, analog in codes[0] and digital in codes[1].
        // The decoder must later get the same gains back from those codes alone.
        ASSERT_EQ(ka_exc_gain_split(cmc->gain_stages, cmc->sensitivity, e.iso, gains, codes), 0);
        uint16_t coarse = 0, fine = 0;
        // Splits the time into whole lines and leftover pixels under the same clock and line
        // length that the decode below is given.
        ASSERT_EQ(ka_exc_exposure_to_lines(cmc->integration_limits, &mode, e.time, &coarse, &fine), 0);
        const sim::SensorRegisters applied{
            coarse, fine, static_cast<uint16_t>(codes[0]), static_cast<uint16_t>(codes[1]), 4400, 3200};
        std::vector<uint8_t> lines = sim::WriteEmbeddedLines(source, applied, 32);
        ka_binary_data data{lines.data(), static_cast<uint32_t>(lines.size())};
        ASSERT_EQ(ka_embedded_data_decode(&data, &layout, &mode, decoder.get()), 0);
        EXPECT_EQ(decoder->sensor->coarse_integration_time, coarse) << e.time;
        EXPECT_EQ(decoder->sensor->fine_integration_time, fine) << e.time;
        EXPECT_EQ(decoder->sensor->frame_length, 3200);
        EXPECT_FLOAT_EQ(decoder->exposure->analog_gain, e.analog) << e.iso;
        EXPECT_FLOAT_EQ(decoder->exposure->digital_gain, e.digital) << e.iso;
        EXPECT_EQ(decoder->exposure->sensitivity, e.iso);
        // Lines and pixels hold the time to within one pixel clock.
        EXPECT_LE(std::abs(static_cast<int64_t>(decoder->exposure->exposure_time) - e.time), 1) << e.time;
    }
    ka_cmc_parser_deinit(cmc);
}
