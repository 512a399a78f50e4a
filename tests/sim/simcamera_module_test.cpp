// The driver of a variant of the module: the RGB-IR description's nine streams (the module's own four at 0 to 3,
// raw-capture streams at 4 to 7, the infrared preview stream at 8), its camera kind in the module record, and a
// description that does not read giving no filter; the infrared stream's pictures, which the device's infrared road
// makes after the video road and so may post after the transform gave the raw frame back; the RGB-IR sensor's own
// infrared sites beside each raw frame.
#include "common/mfhelpers.h"
#include "driver_calls.h"
#include "sim/camera/sim_camera_3a.h"
#include "sim/camera/simcamera.h"
#include "sim/psys/sim_frame_exchange.h"
#include "sim/sensormodel/sim_rgbir_scene.h"

#include <platform/module.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The raw-capture category the driver gives its input-system streams.
DEFINE_GUID(kRawCaptureCategory, 0x60e13842, 0x8ecc, 0x4b71, 0xb6, 0x8c, 0xa3, 0xc7, 0xf2, 0x72, 0x46, 0xa2);

std::string RgbIrDescription()
{
    std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/sim/data/modules/SIMMOD01_rgbir.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SimModuleDriver : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_library = LoadLibraryA(ORVEX_SIM_CAMERA);
        ASSERT_NE(nullptr, m_library);
        create = reinterpret_cast<PFN_OrvexSimCameraCreateModuleFilter>(
            GetProcAddress(m_library, "OrvexSimCameraCreateModuleFilter"));
        ASSERT_NE(nullptr, create);
    }
    void TearDown() override
    {
        FreeLibrary(m_library);
    }
    // The module record's camera kind (byte 160) of a filter's driver.
    static BYTE CameraKind(IMFAttributes *filter)
    {
        ComPtr<IKsControl> control;
        EXPECT_EQ(S_OK, filter->QueryInterface(IID_PPV_ARGS(control.GetAddressOf())));
        KSPROPERTY property{ORVEX_SIMCAMERA_DRIVER_PROPSET, 4, KSPROPERTY_TYPE_GET};
        std::vector<BYTE> record(1212, 0xee);
        ULONG returned = 0;
        EXPECT_EQ(S_OK, control->KsProperty(&property, sizeof(property), record.data(),
                                            static_cast<ULONG>(record.size()), &returned));
        EXPECT_STREQ("SIMS4K", reinterpret_cast<const char *>(record.data() + 16)) << "the same sensor";
        return record[160];
    }
    HMODULE m_library = nullptr;
    PFN_OrvexSimCameraCreateModuleFilter create = nullptr;
};

TEST_F(SimModuleDriver, TheRgbIrModuleOffersNineStreamsWithTheInfraredPreviewAtEight)
{
    ComPtr<IMFAttributes> filter;
    ASSERT_EQ(S_OK, create(RgbIrDescription().c_str(), filter.GetAddressOf()));
    EXPECT_EQ(10, CameraKind(filter.Get()));
    ComPtr<IMFTransform> source;
    ASSERT_EQ(S_OK, filter.As(&source));
    DWORD inputs = 1, outputs = 0;
    ASSERT_EQ(S_OK, source->GetStreamCount(&inputs, &outputs));
    EXPECT_EQ(0u, inputs);
    ASSERT_EQ(9u, outputs);
    DWORD ids[9] = {};
    EXPECT_EQ(MF_E_BUFFERTOOSMALL, source->GetStreamIDs(0, nullptr, 8, ids)) << "room for eight of nine";
    ASSERT_EQ(S_OK, source->GetStreamIDs(0, nullptr, 9, ids));
    const GUID categories[9] = {PIN_CATEGORY_PREVIEW, PIN_CATEGORY_CAPTURE, PINNAME_IMAGE,
                                kRawCaptureCategory,  kRawCaptureCategory,  kRawCaptureCategory,
                                kRawCaptureCategory,  kRawCaptureCategory,  PIN_CATEGORY_PREVIEW};
    for (DWORD i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(i, ids[i]);
        ComPtr<IMFAttributes> attributes;
        ASSERT_EQ(S_OK, source->GetOutputStreamAttributes(i, attributes.GetAddressOf()));
        GUID category = GUID_NULL;
        UINT32 id = 99;
        EXPECT_EQ(S_OK, attributes->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category));
        EXPECT_EQ(categories[i], category);
        EXPECT_EQ(S_OK, attributes->GetUINT32(MF_DEVICESTREAM_STREAM_ID, &id));
        EXPECT_EQ(i, id);
    }
    ComPtr<IMFAttributes> none;
    EXPECT_EQ(MF_E_INVALIDSTREAMNUMBER, source->GetOutputStreamAttributes(9, none.GetAddressOf()));
    ComPtr<IMFMediaType> type;
    EXPECT_EQ(MF_E_INVALIDSTREAMNUMBER, source->GetOutputAvailableType(9, 0, type.GetAddressOf()));
    EXPECT_EQ(MF_E_INVALIDSTREAMNUMBER, source->SetOutputType(9, nullptr, 0));

    // The input-system streams take the raw stream's types.
    ComPtr<IMFMediaType> raw, channel;
    ASSERT_EQ(S_OK, source->GetOutputAvailableType(3, 2, raw.GetAddressOf()));
    ASSERT_EQ(S_OK, source->GetOutputAvailableType(7, 2, channel.GetAddressOf()));
    BOOL same = FALSE;
    EXPECT_EQ(S_OK, raw->Compare(channel.Get(), MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same));
    EXPECT_TRUE(same);

    // The infrared stream shows a picture of each frame, told where it came from and which raw frame it shows.
    ComPtr<IMFMediaType> ir;
    ASSERT_EQ(S_OK, source->GetOutputAvailableType(8, 0, ir.GetAddressOf()));
    UINT64 size = 0;
    ASSERT_EQ(S_OK, ir->GetUINT64(MF_MT_FRAME_SIZE, &size));
    EXPECT_EQ((UINT64{1280} << 32) | 720, size);
    ASSERT_EQ(S_OK, source->SetOutputType(8, ir.Get(), 0));
    ComPtr<IMFSample> sample = PullSample(source.Get(), 8);
    ASSERT_NE(nullptr, sample);
    const SimFrameOrigin origin = FrameOriginOf(sample.Get());
    EXPECT_STREQ("default", origin.origin) << "no raw frame handed out: the driver's own rendering";
    EXPECT_EQ(1u, origin.sequence);
    DWORD length = 0;
    EXPECT_EQ(S_OK, sample->GetTotalLength(&length));
    EXPECT_EQ(1280u * 720 * 3 / 2, length);
}

TEST_F(SimModuleDriver, TheBuiltInModuleAndDescriptionsThatDoNotRead)
{
    // An empty description is the module of the camera itself: four streams, kind 0.
    ComPtr<IMFAttributes> plain;
    ASSERT_EQ(S_OK, create("", plain.GetAddressOf()));
    EXPECT_EQ(0, CameraKind(plain.Get()));
    ComPtr<IMFTransform> source;
    ASSERT_EQ(S_OK, plain.As(&source));
    DWORD inputs = 0, outputs = 0;
    ASSERT_EQ(S_OK, source->GetStreamCount(&inputs, &outputs));
    EXPECT_EQ(ORVEX_SIMCAMERA_STREAMS, outputs);

    for (const char *text : {"kind 300", "stream record infrared NV12:1280x720@30", "sensor SIMS4K"})
    {
        SCOPED_TRACE(text);
        IMFAttributes *filter = reinterpret_cast<IMFAttributes *>(1);
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), create(text, &filter));
        EXPECT_EQ(nullptr, filter);
    }
    IMFAttributes *filter = nullptr;
    EXPECT_EQ(E_POINTER, create(nullptr, &filter));
    EXPECT_EQ(E_POINTER, create("", nullptr));
}

// The infrared road runs on the infrared image the video road wrote of a raw frame, so its picture can come after
// the transform gave the raw frame back: the driver still waits for it while the road has not ended for the frame,
// and at most a settling time (a second at 30 frames a second); a frame given back whose infrared road was never
// started gets one last look, as a video picture does.
TEST_F(SimModuleDriver, TheInfraredPictureOfAGivenBackFrameIsWaitedForWhileItsRoadRuns)
{
    const struct
    {
        const char *name;
        bool expected, posted;
        const char *origin;
    } cases[] = {
        {"the road posts and ends after the give-back", true, true, "psys"},
        {"no road started for the frame", false, true, "default"},
        {"the road started and never ends", true, false, "default"},
    };
    ComPtr<IMFAttributes> filter;
    ASSERT_EQ(S_OK, create(RgbIrDescription().c_str(), filter.GetAddressOf()));
    ComPtr<IMFTransform> source;
    ComPtr<IKsControl> control;
    ASSERT_EQ(S_OK, filter.As(&source));
    ASSERT_EQ(S_OK, filter.As(&control));
    ComPtr<IMFMediaType> raw, ir;
    ASSERT_EQ(S_OK, source->GetOutputAvailableType(3, 2, raw.GetAddressOf())); // 2048x1152
    ASSERT_EQ(S_OK, source->SetOutputType(3, raw.Get(), 0));
    ASSERT_EQ(S_OK, source->GetOutputAvailableType(8, 0, ir.GetAddressOf())); // 1280x720
    ASSERT_EQ(S_OK, source->SetOutputType(8, ir.Get(), 0));
    BYTE open[48] = {};
    ASSERT_EQ(S_OK, Psys(control.Get(), 12, 0, open, sizeof(open)));
    UINT64 fd = 0;
    std::memcpy(&fd, open, 8);
    constexpr auto kFrameTime = std::chrono::milliseconds(1000 / 30);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ComPtr<IMFSample> rawSample = PullSample(source.Get(), 3);
        ASSERT_NE(nullptr, rawSample);
        ComPtr<IMFMediaBuffer> media;
        ASSERT_EQ(S_OK, rawSample->GetBufferByIndex(0, media.GetAddressOf()));
        BYTE *data = nullptr;
        DWORD length = 0;
        ASSERT_EQ(S_OK, media->Lock(&data, nullptr, &length));
        ASSERT_EQ(64u + 2048u * 1152 * 2, length);
        const uint64_t fingerprint =
            sim::RawFingerprint(reinterpret_cast<const uint16_t *>(data + 64), 2048, 1152, 2048 * 2);
        BYTE payload[24] = {};
        std::memcpy(payload, data + 16, 8);
        std::memcpy(payload + 8, data + 40, 8);
        media->Unlock();
        if (c.expected)
            sim::FrameExchange::Instance().ExpectInfrared(fingerprint);
        // The transform is done with the raw frame before the infrared road posts.
        ASSERT_EQ(S_OK, Psys(control.Get(), 14, fd, payload, sizeof(payload)));
        EXPECT_EQ(c.expected, sim::FrameExchange::Instance().InfraredPending(fingerprint));
        const std::vector<uint8_t> made(1280 * 720 * 3 / 2, 99);
        std::thread device([&] {
            if (!c.posted)
                return;
            std::this_thread::sleep_for(3 * kFrameTime);
            sim::FrameDecode decode;
            decode.group = 187;
            decode.infrared = true;
            sim::FrameExchange::Instance().Post(fingerprint, 1280, 720, made, decode);
            sim::FrameExchange::Instance().EndInfrared(fingerprint);
        });
        const auto start = std::chrono::steady_clock::now();
        ComPtr<IMFSample> sample = PullSample(source.Get(), 8);
        const auto took = std::chrono::steady_clock::now() - start;
        device.join();
        ASSERT_NE(nullptr, sample);
        EXPECT_STREQ(c.origin, FrameOriginOf(sample.Get()).origin);
        if (!c.posted)
        {
            EXPECT_GE(took, std::chrono::seconds(1)) << "waited the settling time";
        }
        EXPECT_LT(took, std::chrono::seconds(20)) << "not the whole wait of a held frame";
        if (std::strcmp(c.origin, "psys") == 0)
        {
            ComPtr<IMFMediaBuffer> shown;
            ASSERT_EQ(S_OK, sample->GetBufferByIndex(0, shown.GetAddressOf()));
            BYTE *bytes = nullptr;
            ASSERT_EQ(S_OK, shown->Lock(&bytes, nullptr, &length));
            EXPECT_TRUE(std::equal(made.begin(), made.end(), bytes)) << "the device's picture";
            shown->Unlock();
        }
        sim::FrameExchange::Instance().Forget(fingerprint);
    }
}
// The RGB-IR sensor reads its infrared sites beside each raw frame, one per quad of the colour sites: they see the
// infrared share of the scene's light and fill on their own, so that where the colour sites clip the infrared ones
// still rise with the light (an image made of the clipped colour sites would sit at the share of their white there).
// The plain module's sensor has none.
TEST_F(SimModuleDriver, TheRgbIrSensorsInfraredSitesFillOnTheirOwnBesideEachRawFrame)
{
    constexpr uint32_t kWidth = 2048, kHeight = 1152, kBlack = 64, kWhite = 1023;
    // The raw frame of a scene bright enough that the chart's light patches clip, its fingerprint and its samples.
    const auto rawFrame = [&](const char *description, std::vector<uint16_t> *pixels) -> uint64_t {
        ComPtr<IMFAttributes> filter;
        EXPECT_EQ(S_OK, create(description, filter.GetAddressOf()));
        ComPtr<IMFTransform> source;
        ComPtr<IKsControl> control;
        EXPECT_EQ(S_OK, filter.As(&source));
        EXPECT_EQ(S_OK, filter.As(&control));
        const float brightness = 4.0f;
        KSPROPERTY property{ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_SCENE, KSPROPERTY_TYPE_SET};
        ULONG returned = 0;
        EXPECT_EQ(S_OK, control->KsProperty(&property, sizeof(property), const_cast<float *>(&brightness),
                                            sizeof(brightness), &returned));
        ComPtr<IMFMediaType> raw;
        EXPECT_EQ(S_OK, source->GetOutputAvailableType(3, 2, raw.GetAddressOf())); // 2048x1152
        EXPECT_EQ(S_OK, source->SetOutputType(3, raw.Get(), 0));
        ComPtr<IMFSample> sample = PullSample(source.Get(), 3);
        if (sample == nullptr)
            return 0;
        ComPtr<IMFMediaBuffer> media;
        EXPECT_EQ(S_OK, sample->GetBufferByIndex(0, media.GetAddressOf()));
        BYTE *data = nullptr;
        DWORD length = 0;
        EXPECT_EQ(S_OK, media->Lock(&data, nullptr, &length));
        EXPECT_EQ(64u + kWidth * kHeight * 2, length);
        pixels->resize(size_t{kWidth} * kHeight);
        std::memcpy(pixels->data(), data + 64, pixels->size() * 2);
        media->Unlock();
        return sim::RawFingerprint(pixels->data(), kWidth, kHeight, kWidth * 2);
    };

    std::vector<uint16_t> plain;
    const uint64_t plainFrame = rawFrame("", &plain);
    ASSERT_NE(0u, plainFrame);
    EXPECT_EQ(nullptr, sim::FrameExchange::Instance().Infrared(plainFrame)) << "no infrared sites on the plain module";

    std::vector<uint16_t> colour;
    const uint64_t frame = rawFrame(RgbIrDescription().c_str(), &colour);
    ASSERT_NE(0u, frame);
    const std::shared_ptr<const sim::InfraredSites> sites = sim::FrameExchange::Instance().Infrared(frame);
    ASSERT_NE(nullptr, sites);
    ASSERT_EQ(kWidth / 2, sites->width);
    ASSERT_EQ(kHeight / 2, sites->height);
    ASSERT_EQ(size_t{kWidth / 2} * (kHeight / 2), sites->samples.size());
    // Quads whose four colour sites clip, and those whose sites all stand well inside the range.
    double clippedSum = 0, litColour = 0, litInfrared = 0;
    size_t clipped = 0, lit = 0, overWhite = 0;
    for (uint32_t qy = 0; qy < kHeight / 2; ++qy)
        for (uint32_t qx = 0; qx < kWidth / 2; ++qx)
        {
            const uint16_t *top = colour.data() + size_t{2 * qy} * kWidth + 2 * qx, *bottom = top + kWidth;
            const uint16_t low = std::min({top[0], top[1], bottom[0], bottom[1]});
            const uint16_t high = std::max({top[0], top[1], bottom[0], bottom[1]});
            const uint16_t ir = sites->samples[size_t{qy} * (kWidth / 2) + qx];
            overWhite += ir > kWhite ? 1 : 0;
            if (low >= kWhite)
            {
                clippedSum += ir - kBlack;
                ++clipped;
            }
            else if (low > kBlack + 100 && high < kWhite - 100)
            {
                litColour += (top[0] + top[1] + bottom[0] + bottom[1]) / 4.0 - kBlack;
                litInfrared += ir - kBlack;
                ++lit;
            }
        }
    EXPECT_EQ(0u, overWhite) << "the sites clip at their own white";
    ASSERT_GT(clipped, 1000u) << "the scene clips the colour sites somewhere";
    ASSERT_GT(lit, 1000u);
    // Where the colour sites are in range the infrared ones read the share of their light.
    EXPECT_NEAR(::sim::kRgbIrSceneShare, litInfrared / litColour, 0.02);
    // Where they clip, the infrared sites read more than the share of the colour white: the light there is more than
    // the colour sites hold.
    const double stuck = ::sim::kRgbIrSceneShare * (kWhite - kBlack);
    EXPECT_GT(clippedSum / static_cast<double>(clipped), stuck + 50) << "against " << stuck;
}
} // namespace

namespace
{
// The sensor-mode record's words at offsets 0 to 20.
std::vector<UINT32> SensorModeWords(IMFAttributes *filter)
{
    ComPtr<IKsControl> control;
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_PPV_ARGS(control.GetAddressOf())));
    KSPROPERTY property{ORVEX_SIMCAMERA_DRIVER_PROPSET, 11, KSPROPERTY_TYPE_GET};
    std::vector<BYTE> record(64, 0xee);
    ULONG returned = 0;
    EXPECT_EQ(S_OK, control->KsProperty(&property, sizeof(property), record.data(), static_cast<ULONG>(record.size()),
                                        &returned));
    std::vector<UINT32> words(6);
    std::memcpy(words.data(), record.data(), words.size() * sizeof(UINT32));
    return words;
}

HRESULT SetGpuStillDenoise(IMFAttributes *filter, ULONG value)
{
    ComPtr<IKsControl> control;
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_PPV_ARGS(control.GetAddressOf())));
    KSPROPERTY property{ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_GPU_STILL_DENOISE, KSPROPERTY_TYPE_SET};
    ULONG returned = 0;
    return control->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned);
}
} // namespace

// The module's GPU still denoise is the sensor-mode record's word at offset 12: none by default, the value a host
// gives the module before the transform reads the record; the record's other words stay the module's.
TEST_F(SimModuleDriver, TheGpuStillDenoiseIsTheSensorModeRecordsWordTwelve)
{
    ComPtr<IMFAttributes> filter;
    ASSERT_EQ(S_OK, create("", filter.GetAddressOf()));
    const std::vector<UINT32> plain = SensorModeWords(filter.Get());
    EXPECT_EQ(plain, (std::vector<UINT32>{3, 2, 2048, 0, 1, 1}));
    for (ULONG value : {1u, 0u, 1u})
    {
        SCOPED_TRACE(value);
        ASSERT_EQ(S_OK, SetGpuStillDenoise(filter.Get(), value));
        std::vector<UINT32> expected = plain;
        expected[3] = value;
        EXPECT_EQ(SensorModeWords(filter.Get()), expected);
    }
}
