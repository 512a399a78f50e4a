// The simulated sensor's embedded-data lines, decoded with the generated characterisation's field table, give back
// the exposure the sensor applied to the frame.
#include "driver_calls.h"
#include "sim/camera/simcamera.h"
#include "ulo/sensor/ka_ulo_sensor.h"
#include "ulo/tuning/ka_cmc.h"

#include <platform/module.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

class SimSensorEmbeddedData : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob", std::ios::binary);
        m_tuning.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const ka_binary_data view{m_tuning.data(), static_cast<uint32_t>(m_tuning.size())};
        m_cmc.reset(ka_cmc_parser_init(&view, nullptr));
        ASSERT_NE(m_cmc, nullptr);
        m_decoder.reset(ka_embedded_data_decoder_init(m_cmc.get()));
        ASSERT_NE(m_decoder, nullptr);

        m_module = LoadLibraryA(ORVEX_SIM_CAMERA);
        ASSERT_NE(nullptr, m_module);
        auto create =
            reinterpret_cast<PFN_OrvexSimCameraCreateSource>(GetProcAddress(m_module, "OrvexSimCameraCreateSource"));
        ASSERT_NE(nullptr, create);
        ASSERT_EQ(S_OK, create(m_source.ReleaseAndGetAddressOf()));
        ASSERT_EQ(S_OK, m_source.As(&m_control));
        for (DWORD stream : {kPreview, kRaw})
        {
            ComPtr<IMFMediaType> type;
            ASSERT_EQ(S_OK,
                      m_source->GetOutputAvailableType(stream, stream == kRaw ? 2 : 0, type.ReleaseAndGetAddressOf()));
            ASSERT_EQ(S_OK, m_source->SetOutputType(stream, type.Get(), 0));
        }
        // Raw frames keep their driver buffers here: enough for the cases below.
        ASSERT_EQ(S_OK, Write(ORVEX_SIMCAMERA_RAW_POOL, 12));
        m_mode.pixel_clock = 422.4f;
        m_mode.line_length = 4400;
    }
    void TearDown() override
    {
        m_control = nullptr;
        m_source = nullptr;
        if (m_module != nullptr)
            FreeLibrary(m_module);
    }
    HRESULT Write(ULONG id, ULONG value)
    {
        KSPROPERTY property{ORVEX_SIMCAMERA_PROPSET, id, KSPROPERTY_TYPE_SET};
        ULONG returned = 0;
        return m_control->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned);
    }
    // The next frame on the stream, and its embedded lines when it is raw.
    std::vector<UINT8> NextLines(DWORD stream = kRaw)
    {
        ComPtr<IMFSample> sample = PullSample(m_source.Get(), stream);
        std::vector<UINT8> lines;
        UINT32 size = 0;
        if (sample == nullptr || FAILED(sample->GetBlobSize(ORVEX_SIMCAMERA_EMBEDDED_DATA, &size)))
            return lines;
        lines.resize(size);
        EXPECT_EQ(S_OK, sample->GetBlob(ORVEX_SIMCAMERA_EMBEDDED_DATA, lines.data(), size, &size));
        return lines;
    }
    const ka_embedded_data_decoder &Decode(std::vector<UINT8> lines)
    {
        const ka_binary_data data{lines.data(), static_cast<uint32_t>(lines.size())};
        const ka_embedded_line_layout layout{ORVEX_SIMCAMERA_EMBEDDED_STRIDE, ORVEX_SIMCAMERA_EMBEDDED_STRIDE};
        EXPECT_EQ(0, ka_embedded_data_decode(&data, &layout, &m_mode, m_decoder.get()));
        return *m_decoder;
    }

    static constexpr DWORD kPreview = 0;
    static constexpr DWORD kRaw = 3;
    struct CmcDeleter
    {
        void operator()(ka_cmc *c) const
        {
            ka_cmc_parser_deinit(c);
        }
    };
    struct DecoderDeleter
    {
        void operator()(ka_embedded_data_decoder *d) const
        {
            ka_embedded_data_decoder_deinit(d);
        }
    };
    std::vector<uint8_t> m_tuning;
    std::unique_ptr<ka_cmc, CmcDeleter> m_cmc;
    std::unique_ptr<ka_embedded_data_decoder, DecoderDeleter> m_decoder;
    ka_ulo_ae_sensor_descriptor m_mode{};
    HMODULE m_module = nullptr;
    ComPtr<IMFTransform> m_source;
    ComPtr<IKsControl> m_control;
};

TEST_F(SimSensorEmbeddedData, DecodedExposureIsTheOneTheSensorApplied)
{
    struct Exposure
    {
        UINT16 coarse, fine, analog, digital;
        float analog_gain, digital_gain;
    };
    // Analog gain is 256 / (256 - code); digital is the code in 1/256ths.
    const Exposure cases[] = {{1, 0, 0, 256, 1.0f, 1.0f},
                              {1000, 100, 128, 256, 2.0f, 1.0f},
                              {3150, 2000, 192, 384, 4.0f, 1.5f},
                              {3190, 4399, 240, 512, 16.0f, 2.0f}};
    // Registers set before streaming starts apply from the first frame; the defaults are gain 1 at 1000 lines.
    const ka_embedded_data_decoder &first = Decode(NextLines());
    EXPECT_EQ(1000, first.sensor->coarse_integration_time);
    EXPECT_FLOAT_EQ(1.0f, first.exposure->analog_gain);
    EXPECT_FLOAT_EQ(1.0f, first.exposure->digital_gain);
    for (const Exposure &e : cases)
    {
        ASSERT_EQ(S_OK, Write(ORVEX_SIMCAMERA_COARSE, e.coarse));
        ASSERT_EQ(S_OK, Write(ORVEX_SIMCAMERA_FINE, e.fine));
        ASSERT_EQ(S_OK, Write(ORVEX_SIMCAMERA_ANALOG_CODE, e.analog));
        ASSERT_EQ(S_OK, Write(ORVEX_SIMCAMERA_DIGITAL_CODE, e.digital));
        // The two frames already under way keep the exposure they started with: the first on the preview only,
        // which has no embedded lines. (The preview asked for first shows the raw frame handed out last and starts
        // no frame of its own.)
        EXPECT_TRUE(NextLines(kPreview).empty());
        EXPECT_TRUE(NextLines(kPreview).empty());
        EXPECT_NE(Decode(NextLines()).sensor->coarse_integration_time, e.coarse) << e.coarse;
        const std::vector<UINT8> lines = NextLines();
        ASSERT_EQ(ORVEX_SIMCAMERA_EMBEDDED_LINES * ORVEX_SIMCAMERA_EMBEDDED_STRIDE, lines.size());
        const ka_embedded_data_decoder &d = Decode(lines);
        EXPECT_EQ(e.coarse, d.sensor->coarse_integration_time);
        EXPECT_EQ(e.fine, d.sensor->fine_integration_time);
        EXPECT_EQ(e.analog, d.sensor->analog_gain_code);
        EXPECT_EQ(e.digital, d.sensor->digital_gain_code);
        EXPECT_EQ(4400, d.sensor->line_length);
        EXPECT_EQ(3200, d.sensor->frame_length);
        EXPECT_FLOAT_EQ(e.analog_gain, d.exposure->analog_gain) << e.analog;
        EXPECT_FLOAT_EQ(e.digital_gain, d.exposure->digital_gain) << e.digital;
        const double microseconds = (e.coarse * 4400.0 + e.fine) / 422.4;
        EXPECT_LE(std::abs(d.exposure->exposure_time - microseconds), 1.0) << e.coarse;
        // Held until written again (the last case leaves the pool's last buffer alone).
        if (&e != &cases[std::size(cases) - 1])
        {
            EXPECT_EQ(e.coarse, Decode(NextLines()).sensor->coarse_integration_time);
        }
    }
}

TEST_F(SimSensorEmbeddedData, RegistersAreSixteenBits)
{
    for (ULONG id :
         {ORVEX_SIMCAMERA_COARSE, ORVEX_SIMCAMERA_FINE, ORVEX_SIMCAMERA_ANALOG_CODE, ORVEX_SIMCAMERA_DIGITAL_CODE})
    {
        EXPECT_EQ(E_INVALIDARG, Write(id, 0x10000)) << id;
        EXPECT_EQ(S_OK, Write(id, 0xFFFF)) << id;
    }
}

// The driver's method 5 hands out its ring of four descriptors; entry (frame AND 3) points at the lines of that raw
// frame, the same lines the raw sample carries, and they stay there while the next three frames fill the others.
TEST_F(SimSensorEmbeddedData, DescriptorRingHoldsTheLastFourFramesLines)
{
    const GUID driverSet = {0x662549c3, 0x226c, 0x4158, {0xb8, 0xbd, 0x13, 0xf7, 0x67, 0x94, 0x72, 0x7e}};
    KSMETHOD method{};
    method.Set = driverSet;
    method.Id = 5;
    method.Flags = KSMETHOD_TYPE_SEND;
    BYTE answer[48] = {};
    ULONG returned = 0;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MORE_DATA), m_control->KsMethod(&method, sizeof(method), answer, 39, &returned));
    EXPECT_EQ(40u, returned);
    std::memset(answer, 0xEE, sizeof(answer));
    ASSERT_EQ(S_OK, m_control->KsMethod(&method, sizeof(method), answer, 40, &returned));
    EXPECT_EQ(40u, returned);
    EXPECT_EQ(0xEE, answer[40]) << "nothing written past the answer";
    UINT64 base = 0;
    std::memcpy(&base, answer + 32, sizeof(base));
    ASSERT_NE(0u, base);
    method.Flags = KSMETHOD_TYPE_WRITE;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED),
              m_control->KsMethod(&method, sizeof(method), answer, 40, &returned));

    // Each frame's exposure differs, so each frame's lines are its own.
    std::vector<std::vector<UINT8>> frames;
    for (UINT16 k = 0; k < 7; ++k)
    {
        ASSERT_EQ(S_OK, Write(ORVEX_SIMCAMERA_COARSE, 500 + k));
        frames.push_back(NextLines());
        ASSERT_FALSE(frames.back().empty());
    }
    const BYTE *ring = reinterpret_cast<const BYTE *>(static_cast<uintptr_t>(base));
    auto slotLines = [&](UINT32 slot) {
        UINT64 address = 0;
        UINT32 size = 0, width = 0, stride = 0;
        std::memcpy(&address, ring + 40 * slot, 8);
        std::memcpy(&size, ring + 40 * slot + 8, 4);
        std::memcpy(&width, ring + 40 * slot + 12, 4);
        std::memcpy(&stride, ring + 40 * slot + 16, 4);
        EXPECT_EQ(ORVEX_SIMCAMERA_EMBEDDED_STRIDE, width);
        EXPECT_EQ(ORVEX_SIMCAMERA_EMBEDDED_STRIDE, stride);
        const BYTE *lines = reinterpret_cast<const BYTE *>(static_cast<uintptr_t>(address));
        return address == 0 ? std::vector<UINT8>() : std::vector<UINT8>(lines, lines + size);
    };
    UINT32 last = 4;
    for (UINT32 slot = 0; slot < 4; ++slot)
        if (slotLines(slot) == frames.back())
            last = slot;
    ASSERT_LT(last, 4u) << "the last frame's lines are in the ring";
    for (UINT32 back = 1; back < 4; ++back)
        EXPECT_EQ(frames[frames.size() - 1 - back], slotLines((last + 4 - back) % 4)) << back << " frames back";
    EXPECT_EQ(Decode(frames.back()).sensor->coarse_integration_time,
              Decode(slotLines(last)).sensor->coarse_integration_time);
}

} // namespace
