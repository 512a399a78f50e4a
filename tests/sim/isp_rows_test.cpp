// How the ISP model and the sensor renderer walk a frame's rows: a frame split over threads comes out as it does on
// one, and a scaler that skips most quad rows takes the rows its taps name, luma and chroma each their own.
#include "sim/psys/sim_isp_model.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<uint8_t> RunNv12(const std::vector<uint16_t> &raw, uint32_t rw, uint32_t rh, const sim::IspParams &p,
                             uint32_t w, uint32_t h, uint32_t threads)
{
    std::vector<uint8_t> nv12(static_cast<size_t>(w) * h * 3 / 2, 0);
    const sim::IspRawFrame in{raw.data(), rw, rh, static_cast<size_t>(rw) * 2};
    const sim::IspNv12Frame out{nv12.data(), w, nv12.data() + static_cast<size_t>(w) * h, w, w, h};
    EXPECT_EQ(sim::IspStatus::Ok, sim::RunIsp(in, p, out, threads));
    return nv12;
}

TEST(IspRows, SeveralThreadsMakeTheFrameOneThreadMakes)
{
    // The binned mode's raw frame of the chart, up to 1080p: large enough for the rows to be split.
    constexpr uint32_t kRw = 2048, kRh = 1152, kW = 1920, kH = 1080;
    std::vector<uint16_t> raw(static_cast<size_t>(kRw) * kRh);
    sim::SensorRenderer renderer;
    ASSERT_TRUE(renderer.Render(sim::GrbgLayout(), sim::SensorSettings{}, kRw, kRh, 3, raw.data(), kRw));
    const sim::IspParams p = sim::DefaultIspParams(kRw, kRh);
    const std::vector<uint8_t> one = RunNv12(raw, kRw, kRh, p, kW, kH, 1);
    for (uint32_t threads : {2u, 4u})
        EXPECT_EQ(one, RunNv12(raw, kRw, kRh, p, kW, kH, threads)) << threads << " threads";
}

TEST(IspRows, AFarDownScaleTakesTheQuadRowsItsTapsName)
{
    // 32 quad rows onto 4 luma rows (taps between quad rows 3|4, 11|12, 19|20, 27|28) and 2 chroma rows (7|8,
    // 23|24): the chroma rows' quads are pure red, every other quad a 0.6 grey. Luma sees only grey, chroma only red.
    constexpr uint32_t kRw = 8, kRh = 64;
    std::vector<uint16_t> raw(static_cast<size_t>(kRw) * kRh);
    for (uint32_t qy = 0; qy < kRh / 2; ++qy)
    {
        const bool red = qy == 7 || qy == 8 || qy == 23 || qy == 24;
        for (uint32_t x = 0; x < kRw; ++x)
        {
            // GRBG: Gr R on even rows, B Gb on odd rows.
            raw[(2 * qy) * kRw + x] = red ? (x % 2 == 1 ? 600 : 0) : 600;
            raw[(2 * qy + 1) * kRw + x] = red ? 0 : 600;
        }
    }
    sim::IspParams p;
    p.black.black = {0, 0, 0, 0};
    p.black.white = 1000;
    p.curve.points = {0.0f, 1.0f};
    constexpr uint32_t kW = 2, kH = 4;
    const std::vector<uint8_t> nv12 = RunNv12(raw, kRw, kRh, p, kW, kH, 1);
    for (uint32_t i = 0; i < kW * kH; ++i)
        EXPECT_EQ(147, nv12[i]) << "luma sample " << i;
    // Pure red at 0.6: Cb 113, Cr 195.
    for (uint32_t pair = 0; pair < kH / 2; ++pair)
    {
        EXPECT_EQ(113, nv12[kW * kH + pair * kW]) << "chroma row " << pair;
        EXPECT_EQ(195, nv12[kW * kH + pair * kW + 1]) << "chroma row " << pair;
    }
}

TEST(SensorRows, SeveralThreadsRenderTheFrameOneThreadRenders)
{
    constexpr uint32_t kW = 2048, kH = 1152;
    sim::SensorSettings s;
    s.scene = sim::SceneKind::Chart;
    std::vector<uint16_t> one(static_cast<size_t>(kW) * kH), several(one.size());
    sim::SensorRenderer single, split;
    single.SetThreads(1);
    split.SetThreads(4);
    for (uint32_t frame : {0u, 7u})
    {
        ASSERT_TRUE(single.Render(sim::GrbgLayout(), s, kW, kH, frame, one.data(), kW));
        ASSERT_TRUE(split.Render(sim::GrbgLayout(), s, kW, kH, frame, several.data(), kW));
        EXPECT_EQ(one, several) << "frame " << frame;
    }
}
} // namespace
