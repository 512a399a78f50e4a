// The simulated GPU imaging core's temporal denoise: on a still scene the noise falls by the filter's depth and the
// level stays; what moves is taken from the new frame, so a moving bar leaves no trail; the first frame, a reset and
// a change of size start afresh; views that are no frame are refused.
#include "gputnr/tnr_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr uint32_t kW = 96, kH = 32;

struct Frame
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 3 / 2, 128);
    gputnr::Nv12View View()
    {
        return {bytes.data(), kW, kH, kW, bytes.size()};
    }
    uint8_t &Luma(uint32_t x, uint32_t y)
    {
        return bytes[static_cast<size_t>(y) * kW + x];
    }
};

// Deterministic noise of about the given spread (a sum of uniform draws).
class Noise
{
  public:
    double Next(double spread)
    {
        double sum = 0;
        for (int i = 0; i < 4; ++i)
        {
            m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
            sum += static_cast<double>(m_state >> 11) / 9007199254740992.0 - 0.5;
        }
        return sum * spread * std::sqrt(3.0);
    }

  private:
    uint64_t m_state = 12345;
};

// A frame of the level with noise, and a bar of bar's level over [barLeft, barLeft + barWidth).
Frame Render(Noise &noise, double level, double spread, int barLeft = -1000, int barWidth = 0, double bar = 0)
{
    Frame f;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
        {
            const bool inBar = static_cast<int>(x) >= barLeft && static_cast<int>(x) < barLeft + barWidth;
            f.Luma(x, y) =
                static_cast<uint8_t>(std::lround(std::clamp((inBar ? bar : level) + noise.Next(spread), 0.0, 255.0)));
        }
    return f;
}

void Spread(Frame &f, uint32_t x0, uint32_t x1, double *mean, double *spread)
{
    double s = 0, ss = 0, n = 0;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = x0; x < x1; ++x)
        {
            const double v = f.Luma(x, y);
            s += v, ss += v * v, n += 1;
        }
    *mean = s / n;
    *spread = std::sqrt(std::max(0.0, ss / n - *mean * *mean));
}
} // namespace

TEST(GpuTnrFilter, AStillSceneLosesItsNoiseAndKeepsItsLevel)
{
    gputnr::TemporalDenoiser denoiser;
    const gputnr::FilterSettings settings;
    Noise noise;
    Frame in, out;
    for (int i = 0; i < 16; ++i)
    {
        in = Render(noise, 120, 3.0);
        ASSERT_TRUE(denoiser.Process(in.View(), out.View(), settings));
    }
    double inMean = 0, inSpread = 0, outMean = 0, outSpread = 0;
    Spread(in, 0, kW, &inMean, &inSpread);
    Spread(out, 0, kW, &outMean, &outSpread);
    EXPECT_GT(inSpread, 2.5);
    // A floor of 1/8 leaves about a quarter of the spread.
    EXPECT_LT(outSpread, 0.45 * inSpread);
    EXPECT_NEAR(120.0, outMean, 1.0);
    EXPECT_EQ(16u, denoiser.Frames());
}

TEST(GpuTnrFilter, AMovingBarLeavesNoTrail)
{
    gputnr::TemporalDenoiser denoiser;
    const gputnr::FilterSettings settings;
    Noise noise;
    Frame out;
    constexpr int kBarWidth = 12, kStep = 8;
    int left = 4;
    for (int i = 0; i < 8; ++i, left += kStep)
    {
        Frame in = Render(noise, 100, 2.0, left, kBarWidth, 200);
        ASSERT_TRUE(denoiser.Process(in.View(), out.View(), settings));
    }
    left -= kStep;
    double mean = 0, spread = 0;
    // Where the bar was a frame ago and is no more: the background.
    Spread(out, static_cast<uint32_t>(left - kStep), static_cast<uint32_t>(left), &mean, &spread);
    EXPECT_NEAR(100.0, mean, 3.0);
    // Where it is: the bar.
    Spread(out, static_cast<uint32_t>(left + 1), static_cast<uint32_t>(left + kBarWidth - 1), &mean, &spread);
    EXPECT_NEAR(200.0, mean, 3.0);
}

TEST(GpuTnrFilter, TheFirstFrameAResetAndAnotherSizeStartAfresh)
{
    gputnr::TemporalDenoiser denoiser;
    const gputnr::FilterSettings settings;
    Noise noise;
    Frame a = Render(noise, 50, 3.0), b = Render(noise, 200, 3.0), out;
    ASSERT_TRUE(denoiser.Process(a.View(), out.View(), settings));
    EXPECT_EQ(a.bytes, out.bytes);
    ASSERT_TRUE(denoiser.Process(b.View(), out.View(), settings));
    EXPECT_EQ(b.bytes, out.bytes) << "a level far off is motion: taken as it is";
    denoiser.Reset();
    ASSERT_TRUE(denoiser.Process(a.View(), out.View(), settings));
    EXPECT_EQ(a.bytes, out.bytes);
    // A frame of another size is refused and the next one starts afresh.
    std::vector<uint8_t> small(static_cast<size_t>(kW) * (kH / 2) * 3 / 2, 7);
    const gputnr::Nv12View smallView{small.data(), kW, kH / 2, kW, small.size()};
    Frame untouched = out;
    EXPECT_FALSE(denoiser.Process(smallView, smallView, settings));
    ASSERT_TRUE(denoiser.Process(b.View(), out.View(), settings));
    EXPECT_EQ(b.bytes, out.bytes);
    // The filter works in place.
    Frame c = Render(noise, 200, 3.0), copy = c;
    ASSERT_TRUE(denoiser.Process(c.View(), c.View(), settings));
    EXPECT_NE(copy.bytes, c.bytes);
}

TEST(GpuTnrFilter, ViewsThatAreNoFrameAreRefused)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(16386) * 6, 0);
    const struct
    {
        uint32_t width, height, pitch;
        size_t size;
        bool valid;
    } cases[] = {
        {2, 2, 2, 6, true},
        {2, 2, 2, 5, false},
        {3, 2, 4, 12, false},
        {2, 3, 2, 10, false},
        {4, 2, 3, 9, false},
        {16384, 2, 16384, 49152, true},
        {16386, 2, 16386, 49158, false},
        {0, 2, 2, 6, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.valid, gputnr::ValidView({bytes.data(), c.width, c.height, c.pitch, c.size}))
            << c.width << "x" << c.height << " pitch " << c.pitch << " size " << c.size;
    EXPECT_FALSE(gputnr::ValidView({nullptr, 2, 2, 2, 6}));
    gputnr::TemporalDenoiser denoiser;
    Frame out, before = out;
    const gputnr::Nv12View odd{bytes.data(), 3, 2, 4, 12};
    EXPECT_FALSE(denoiser.Process(odd, out.View(), gputnr::FilterSettings{}));
    EXPECT_EQ(before.bytes, out.bytes);
}
