// The CPU video processor's noise reduction measured as the host measures it: the flat scene through the sensor
// and ISP models, then the processor with the filter off and on, and the temporal noise of the results.
#include "sim/measure/sim_measure.h"
#include "sim/psys/sim_isp_model.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <platform/d3d11.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Renders eight NV12 frames of a flat scene through the simulated sensor and ISP, sends each
// through a D3D11 video processor under four filter settings and compares the temporal noise
// before and after. The fixture sets up the device and processor, Process carries one frame
// through a pair of textures and back, and Noise reduces a set of frames to one figure. The filter
// setting is state of the processor's stream and no argument of the blit, so it is set ahead of a
// case's frames and holds for all of them.
constexpr UINT kW = 320, kH = 240;

class VideoDenoise : public ::testing::Test
{
  protected:
    // Each step needs the one before: the video interfaces come from the device and its context,
    // the processor from the enumerator. A failed ASSERT here makes gtest skip the test body, so
    // the test can use the members unchecked.
    void SetUp() override
    {
        ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                          m_device.GetAddressOf(), nullptr, m_context.GetAddressOf()));
        ASSERT_EQ(S_OK, m_device.As(&m_video));
        ASSERT_EQ(S_OK, m_context.As(&m_videoContext));
        D3D11_VIDEO_PROCESSOR_CONTENT_DESC desc{};
        // Equal input and output sizes keep scaling out of the measurement; resampling would
        // average neighbouring pixels and lower the noise by itself.
        desc.InputWidth = desc.OutputWidth = kW;
        desc.InputHeight = desc.OutputHeight = kH;
        ASSERT_EQ(S_OK, m_video->CreateVideoProcessorEnumerator(&desc, m_enum.GetAddressOf()));
        ASSERT_EQ(S_OK, m_video->CreateVideoProcessor(m_enum.Get(), 0, m_processor.GetAddressOf()));
    }
    // The frame through the processor, packed NV12.
    std::vector<uint8_t> Process(const std::vector<uint8_t> &nv12)
    {
        D3D11_TEXTURE2D_DESC d{kW, kH, 1, 1, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
        ComPtr<ID3D11Texture2D> in, out;
        EXPECT_EQ(S_OK, m_device->CreateTexture2D(&d, nullptr, in.GetAddressOf()));
        // The description is reused for the output texture, which differs only in its bind flag:
        // an output view needs a render target.
        d.BindFlags = D3D11_BIND_RENDER_TARGET;
        EXPECT_EQ(S_OK, m_device->CreateTexture2D(&d, nullptr, out.GetAddressOf()));
        BYTE *src = nullptr, *dst = nullptr;
        UINT srcPitch = 0, dstPitch = 0;
        EXPECT_EQ(S_OK, OrvexD3D11GetTextureMemory(in.Get(), &src, &srcPitch, nullptr));
        EXPECT_EQ(S_OK, OrvexD3D11GetTextureMemory(out.Get(), &dst, &dstPitch, nullptr));
        // NV12 stores 240 luma rows and then 120 rows of interleaved chroma, 360 rows of 320 bytes
        // here. The copy goes row by row because the texture's pitch may exceed the packed width,
        // and it takes the chroma to start at row 240 with the same pitch.
        for (UINT y = 0; y < kH * 3 / 2; ++y)
            std::memcpy(src + y * srcPitch, nv12.data() + static_cast<size_t>(y) * kW, kW);
        D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inDesc{0, D3D11_VPIV_DIMENSION_TEXTURE2D, {0, 0}};
        D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outDesc{D3D11_VPOV_DIMENSION_TEXTURE2D, {0}};
        ComPtr<ID3D11VideoProcessorInputView> inView;
        ComPtr<ID3D11VideoProcessorOutputView> outView;
        EXPECT_EQ(S_OK, m_video->CreateVideoProcessorInputView(in.Get(), m_enum.Get(), &inDesc, inView.GetAddressOf()));
        EXPECT_EQ(S_OK,
                  m_video->CreateVideoProcessorOutputView(out.Get(), m_enum.Get(), &outDesc, outView.GetAddressOf()));
        // The zeroed stream names no past or future frames, so each blit is handed its single
        // input frame and nothing else.
        D3D11_VIDEO_PROCESSOR_STREAM stream{};
        stream.Enable = TRUE;
        stream.pInputSurface = inView.Get();
        EXPECT_EQ(S_OK, m_videoContext->VideoProcessorBlt(m_processor.Get(), outView.Get(), 0, 1, &stream));
        std::vector<uint8_t> result(static_cast<size_t>(kW) * kH * 3 / 2);
        for (UINT y = 0; y < kH * 3 / 2; ++y)
            std::memcpy(result.data() + static_cast<size_t>(y) * kW, dst + y * dstPitch, kW);
        return result;
    }
    double Noise(const std::vector<std::vector<uint8_t>> &frames)
    {
        std::vector<sim::Nv12View> views;
        for (const auto &f : frames)
            views.push_back(sim::PackedNv12(f, kW, kH));
        // A failed measurement is recorded by EXPECT_TRUE but still returns -1. For the unfiltered
        // frames the ASSERT_GT in the test then stops before any ratio is formed.
        double sigma = -1;
        EXPECT_TRUE(sim::TemporalNoise(views, {0.25, 0.25, 0.75, 0.75}, &sigma));
        return sigma;
    }
    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11DeviceContext> m_context;
    ComPtr<ID3D11VideoDevice> m_video;
    ComPtr<ID3D11VideoContext1> m_videoContext;
    ComPtr<ID3D11VideoProcessorEnumerator> m_enum;
    ComPtr<ID3D11VideoProcessor> m_processor;
};
} // namespace

TEST_F(VideoDenoise, NoiseReductionLowersTheFlatScenesTemporalNoise)
{
    sim::SensorSettings settings;
    settings.scene = sim::SceneKind::Flat;
    settings.analog_gain = 4.0;
    settings.exposure_us = 2500;
    sim::SensorRenderer renderer;
    std::vector<std::vector<uint8_t>> frames;
    // Settings and size stay the same over the loop and only the frame number changes, so the
    // difference between frames that Noise measures is the sensor model's and not a change of
    // scene.
    for (uint32_t frame = 0; frame < 8; ++frame)
    {
        std::vector<uint16_t> raw(static_cast<size_t>(kW) * kH);
        ASSERT_TRUE(renderer.Render(sim::GrbgLayout(), settings, kW, kH, frame, raw.data(), kW));
        std::vector<uint8_t> nv12(static_cast<size_t>(kW) * kH * 3 / 2);
        // The ISP's raw pitch is in bytes: 320 samples of two bytes make 640, while the renderer
        // was given 320.
        const sim::IspRawFrame in{raw.data(), kW, kH, static_cast<size_t>(kW) * 2};
        const sim::IspNv12Frame out{nv12.data(), kW, nv12.data() + static_cast<size_t>(kW) * kH, kW, kW, kH};
        // The dim field lifted by a digital gain of 1 / 0.6 with its noise, so that the filter has noise to take.
        sim::IspParams params = sim::DefaultIspParams(kW, kH);
        params.white_balance.exposure = 1 / 0.6f;
        ASSERT_EQ(sim::IspStatus::Ok, sim::RunIsp(in, params, out, 1));
        frames.push_back(std::move(nv12));
    }
    // The first case keeps a high level with the filter disabled, to show that the switch wins
    // over the level. An atMost of 1.0 also selects the stricter check below, byte equality
    // instead of a noise ratio.
    struct
    {
        BOOL enabled;
        int level;
        double atMost; // the share of the unfiltered noise left
    } cases[] = {{FALSE, 63, 1.0}, {TRUE, 0, 1.0}, {TRUE, 63, 0.7}, {TRUE, 100, 0.7}};
    // The baseline is taken once from the unprocessed frames. Process only reads its input, so
    // every case starts from the same eight frames.
    const double before = Noise(frames);
    ASSERT_GT(before, 0.5) << "the flat scene is noisy enough to measure";
    for (const auto &c : cases)
    {
        m_videoContext->VideoProcessorSetStreamFilter(m_processor.Get(), 0,
                                                      D3D11_VIDEO_PROCESSOR_FILTER_NOISE_REDUCTION, c.enabled, c.level);
        std::vector<std::vector<uint8_t>> processed;
        for (const auto &f : frames)
            processed.push_back(Process(f));
        const double after = Noise(processed);
        // The value comes straight from the table, so the exact comparison is reliable. Equality
        // covers luma and chroma of all eight frames. The other cases use the ratio: with 2.0
        // before, at most 1.4 may remain.
        if (c.atMost == 1.0)
            EXPECT_EQ(frames, processed) << "off, or at level 0, the processor copies";
        else
            EXPECT_LE(after, before * c.atMost) << c.level << ": " << before << " to " << after;
        printf("noise reduction %d level %d: temporal noise %.3f -> %.3f\n", c.enabled, c.level, before, after);
    }
}
