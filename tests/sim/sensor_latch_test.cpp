// The simulated sensor's settings path: the frame each write applies to, the registers and their gains, the lens
// travel, and the embedded-data lines that describe a frame.
#include "sim/sensormodel/sim_sensor_latch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
TEST(SensorLatch, WritesApplyFromTheFrameTheyName)
{
    sim::SensorLatch latch;
    EXPECT_EQ(1u, latch.NextApplyFrame()) << "before the first frame a write applies to it";
    latch.WriteExposure(20000, 2, 1, latch.NextApplyFrame());
    sim::SensorState s = latch.Advance();
    EXPECT_EQ(1u, s.frame);
    EXPECT_DOUBLE_EQ(20000, s.exposure_us);
    EXPECT_EQ(1u + sim::kSensorDelay, latch.NextApplyFrame());
    // Written after frame 1: frame 2 keeps what it had, frame 3 takes it; a later write for the same frame wins.
    latch.WriteExposure(5000, 1, 1, latch.NextApplyFrame());
    latch.WriteExposure(7000, 1, 1, 3);
    latch.WriteLens(320, 3);
    latch.WriteTorch(0.5, 2);
    const double expected[][3] = {{2, 20000, 500}, {3, 7000, 320}, {4, 7000, 320}};
    for (const auto &e : expected)
    {
        s = latch.Advance();
        EXPECT_EQ(static_cast<uint32_t>(e[0]), s.frame);
        EXPECT_DOUBLE_EQ(e[1], s.exposure_us) << e[0];
        EXPECT_EQ(static_cast<int32_t>(e[2]), s.lens_position) << e[0];
        EXPECT_DOUBLE_EQ(0.5, s.torch_level) << e[0];
    }
}

TEST(SensorLatch, TheLensTravelsAtMostItsSlewPerFrame)
{
    struct Case
    {
        uint32_t slew;
        std::vector<int32_t> positions; // frames 1, 2, 3 after a move from 500 to 530
    };
    const Case cases[] = {{0, {530, 530, 530}}, {10, {510, 520, 530}}, {29, {529, 530, 530}}, {30, {530, 530, 530}}};
    for (const Case &c : cases)
    {
        sim::SensorLatch latch;
        latch.SetLensSlew(c.slew);
        latch.WriteLens(530, 1);
        for (int32_t want : c.positions)
            EXPECT_EQ(want, latch.Advance().lens_position) << c.slew;
    }
}

TEST(SensorRegisters, GainsAndExposureFromTheCodes)
{
    struct Case
    {
        uint16_t analog, digital;
        double analog_gain, digital_gain;
    };
    // The analog code stops at 240 (gain 16); a digital code below 256 is gain 1.
    const Case cases[] = {{0, 256, 1, 1}, {128, 384, 2, 1.5}, {240, 512, 16, 2}, {241, 255, 16, 1}, {255, 0, 16, 1}};
    for (const Case &c : cases)
    {
        sim::SensorRegisters r;
        r.analog_code = c.analog;
        r.digital_code = c.digital;
        EXPECT_DOUBLE_EQ(c.analog_gain, sim::RegisterAnalogGain(r)) << c.analog;
        EXPECT_DOUBLE_EQ(c.digital_gain, sim::RegisterDigitalGain(r)) << c.digital;
    }
    sim::SensorRegisters r;
    r.coarse = 1000;
    r.fine = 100;
    EXPECT_NEAR((1000 * 4400.0 + 100) / 422.4, sim::RegisterExposureUs(r), 1e-9);
    // An exposure given as time and gains comes back within one pixel clock and one code.
    for (double us : {33.0, 10000.0, 33000.0})
    {
        const sim::SensorRegisters back = sim::RegistersFor(us, 4, 1.5);
        EXPECT_NEAR(us, sim::RegisterExposureUs(back), 1 / 422.4) << us;
        EXPECT_EQ(192, back.analog_code);
        EXPECT_EQ(384, back.digital_code);
    }
}

TEST(EmbeddedLines, DescribeTheRegistersAndDecodeBack)
{
    sim::SensorState s;
    s.registers.coarse = 0x1234;
    s.registers.fine = 0x0567;
    s.registers.analog_code = 0x00C0;
    s.registers.digital_code = 0x0180;
    const std::vector<uint8_t> lines = sim::EmbeddedLines(s);
    ASSERT_EQ(sim::kEmbeddedLines * sim::kEmbeddedStride, lines.size());
    EXPECT_EQ(0x12, lines[0]);
    EXPECT_EQ(0x34, lines[1]);
    EXPECT_EQ(4400, lines[32] << 8 | lines[33]);
    EXPECT_EQ(3200, lines[34] << 8 | lines[35]);
    sim::SensorRegisters r;
    EXPECT_FALSE(sim::DecodeEmbeddedLines(lines.data(), lines.size() - 1, &r));
    ASSERT_TRUE(sim::DecodeEmbeddedLines(lines.data(), lines.size(), &r));
    EXPECT_EQ(0x1234, r.coarse);
    EXPECT_EQ(0x0567, r.fine);
    EXPECT_EQ(0x00C0, r.analog_code);
    EXPECT_EQ(0x0180, r.digital_code);
    EXPECT_EQ(4400, r.line_length);
}
} // namespace
