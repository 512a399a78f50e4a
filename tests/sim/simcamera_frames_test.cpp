// The simulated driver's frames: raw frames of the sensor model exposed with the settings it latched two frames
// after they were written, their embedded lines, and the picture streams that show what the PSYS device made of a
// raw frame or, when it made nothing in time, the driver's own rendering, each sample saying which.
#include "sim/camera/sim_camera_3a.h"
#include "sim/camera/simcamera.h"
#include "sim/nvm/sim_nvm.h"
#include "sim/psys/sim_frame_exchange.h"
#include "sim/sensormodel/sim_sensor_latch.h"
#include "sim/sensormodel/sim_sensor_model.h"
#include "tools/orvexcam/psys_pipe.h"

#include "cipr/ka_tfw.h"
#include "driver_calls.h"
#include "sim/psys/sim_psys_device.h"

#include <platform/files.h>
#include <platform/module.h>
#include <platform/sysinfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr DWORD kPreview = 0;
constexpr DWORD kRaw = 3;
constexpr UINT32 kDescriptor = 64;

// A system root of a test's own under the temporary folder, in use while the object lives and then gone.
struct OwnRoot
{
    explicit OwnRoot(const char *name)
        : path(std::filesystem::temp_directory_path() /
               (std::string(name) + "-" + std::to_string(GetCurrentProcessId())))
    {
        OrvexSetSysRoot(path.string().c_str());
    }
    ~OwnRoot()
    {
        OrvexSetSysRoot("");
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    OwnRoot(const OwnRoot &) = delete;
    OwnRoot &operator=(const OwnRoot &) = delete;
    std::filesystem::path path;
};

class SimCameraFrames : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_module = LoadLibraryA(ORVEX_SIM_CAMERA);
        ASSERT_NE(nullptr, m_module);
        // Preview NV12 1280x720, raw 2048x1152.
        Open(2);
    }
    // A new source with the preview at NV12 1280x720 and the raw stream at its type `raw` (0 4096x3072, 1 4096x2304,
    // 2 2048x1152).
    void Open(DWORD raw)
    {
        m_control = nullptr;
        auto create =
            reinterpret_cast<PFN_OrvexSimCameraCreateSource>(GetProcAddress(m_module, "OrvexSimCameraCreateSource"));
        ASSERT_NE(nullptr, create);
        ASSERT_EQ(S_OK, create(m_source.ReleaseAndGetAddressOf()));
        ASSERT_EQ(S_OK, m_source.As(&m_control));
        for (auto [stream, index] : {std::pair<DWORD, DWORD>{kPreview, 0}, {kRaw, raw}})
        {
            ComPtr<IMFMediaType> type;
            ASSERT_EQ(S_OK, m_source->GetOutputAvailableType(stream, index, type.ReleaseAndGetAddressOf()));
            ASSERT_EQ(S_OK, m_source->SetOutputType(stream, type.Get(), 0));
        }
    }
    void TearDown() override
    {
        m_control = nullptr;
        m_source = nullptr;
        if (m_module != nullptr)
            FreeLibrary(m_module);
    }
    HRESULT Set(const GUID &set, ULONG id, const void *data, ULONG size)
    {
        KSPROPERTY property{set, id, KSPROPERTY_TYPE_SET};
        ULONG returned = 0;
        return m_control->KsProperty(&property, sizeof(property), const_cast<void *>(data), size, &returned);
    }
    ULONG Get(ULONG id)
    {
        KSPROPERTY property{ORVEX_SIMCAMERA_PROPSET, id, KSPROPERTY_TYPE_GET};
        ULONG value = 0, returned = 0;
        EXPECT_EQ(S_OK, m_control->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned));
        return value;
    }
    void Scene(const char *name, float brightness)
    {
        ASSERT_EQ(S_OK, Set(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_SCENE_NAME, name, std::strlen(name)));
        ASSERT_EQ(S_OK, Set(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_SCENE, &brightness, sizeof(brightness)));
    }
    bool FrameInfo(UINT32 frame, Sim3AFrameInfo *info)
    {
        KSP_NODE node{};
        node.Property = {ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_FRAME_INFO, KSPROPERTY_TYPE_GET};
        node.NodeId = frame;
        ULONG returned = 0;
        return SUCCEEDED(m_control->KsProperty(&node.Property, sizeof(node), info, sizeof(*info), &returned));
    }
    ComPtr<IMFSample> Next(DWORD stream)
    {
        return PullSample(m_source.Get(), stream);
    }
    // The fingerprint the device knows a binned raw frame's samples by (bytes: the raw sample's, descriptor first).
    static uint64_t Fingerprint(const std::vector<BYTE> &bytes)
    {
        return sim::RawFingerprint(reinterpret_cast<const uint16_t *>(bytes.data() + kDescriptor), 2048, 1152,
                                   2048 * 2);
    }
    static std::vector<BYTE> Bytes(IMFSample *sample)
    {
        ComPtr<IMFMediaBuffer> buffer;
        std::vector<BYTE> bytes;
        BYTE *data = nullptr;
        DWORD length = 0;
        if (sample == nullptr || FAILED(sample->GetBufferByIndex(0, buffer.GetAddressOf())) ||
            FAILED(buffer->Lock(&data, nullptr, &length)))
            return bytes;
        bytes.assign(data, data + length);
        buffer->Unlock();
        return bytes;
    }
    static SimFrameOrigin Origin(IMFSample *sample)
    {
        return FrameOriginOf(sample);
    }
    HMODULE m_module = nullptr;
    ComPtr<IMFTransform> m_source;
    ComPtr<IKsControl> m_control;
};

TEST_F(SimCameraFrames, AnExposureWrittenBeforeFrameNFirstShowsInFrameNPlusTwo)
{
    Scene("flat", 0.5f);
    struct Seen
    {
        double mean;
        sim::SensorRegisters registers;
    };
    std::vector<Seen> frames;
    for (UINT32 n = 1; n <= 8; ++n)
    {
        // Doubled before frame 4 is requested.
        if (n == 4)
        {
            const ULONG coarse = 2000;
            ASSERT_EQ(S_OK, Set(ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_COARSE, &coarse, sizeof(coarse)));
        }
        ComPtr<IMFSample> sample = Next(kRaw);
        ASSERT_NE(nullptr, sample.Get());
        const std::vector<BYTE> bytes = Bytes(sample.Get());
        ASSERT_EQ(kDescriptor + 2048u * 1152 * 2, bytes.size());
        double sum = 0;
        for (size_t i = kDescriptor; i < bytes.size(); i += 2)
            sum += bytes[i] | bytes[i + 1] << 8;
        Seen seen{sum / (2048.0 * 1152) - sim::kBlackLevel, {}};
        UINT8 lines[ORVEX_SIMCAMERA_EMBEDDED_LINES * ORVEX_SIMCAMERA_EMBEDDED_STRIDE] = {};
        UINT32 size = 0;
        ASSERT_EQ(S_OK, sample->GetBlob(ORVEX_SIMCAMERA_EMBEDDED_DATA, lines, sizeof(lines), &size));
        ASSERT_TRUE(sim::DecodeEmbeddedLines(lines, size, &seen.registers));
        frames.push_back(seen);
    }
    for (UINT32 n = 1; n <= 8; ++n)
    {
        const Seen &f = frames[n - 1];
        const bool doubled = n >= 6;
        EXPECT_EQ(doubled ? 2000 : 1000, f.registers.coarse) << n;
        // The raw mean follows the exposure the lines describe.
        EXPECT_NEAR(doubled ? 2.0 : 1.0, f.mean / frames[0].mean, 0.02) << n;
    }
}

// The sensor exposes each frame straight into the buffer the raw stream hands out. A raw sample the transform holds
// on keeps its samples while the sensor goes on exposing more frames than the driver keeps (six), each into a buffer
// of its own: none is exposed into memory a sample still holds.
TEST_F(SimCameraFrames, ARawSampleHeldOnKeepsItsSamplesWhileTheSensorExposesOn)
{
    Scene("chart", 1.0f);
    ComPtr<IMFSample> held = Next(kRaw);
    ASSERT_NE(nullptr, held.Get());
    const std::vector<BYTE> before = Bytes(held.Get());
    ASSERT_EQ(kDescriptor + 2048u * 1152 * 2, before.size());
    auto sequence = [](const std::vector<BYTE> &bytes) {
        UINT32 v = 0;
        std::memcpy(&v, bytes.data() + 56, 4);
        return v;
    };
    std::vector<BYTE> previous = before;
    for (UINT32 n = 2; n <= 8; ++n)
    {
        ComPtr<IMFSample> next = Next(kRaw);
        ASSERT_NE(nullptr, next.Get()) << n;
        const std::vector<BYTE> bytes = Bytes(next.Get());
        ASSERT_EQ(before.size(), bytes.size()) << n;
        EXPECT_EQ(n, sequence(bytes)) << "each sample describes its own frame";
        // The noise differs from frame to frame: a sample equal to the one before would be a stale buffer.
        EXPECT_NE(0, std::memcmp(previous.data() + kDescriptor, bytes.data() + kDescriptor, bytes.size() - kDescriptor))
            << n;
        previous = bytes;
    }
    EXPECT_EQ(1u, sequence(Bytes(held.Get())));
    EXPECT_TRUE(before == Bytes(held.Get())) << "the held raw sample was written over";
}

// The raw capture the driver answers with is the raw frame it handed out last: its file holds that sample's samples,
// every one and nothing else (not the descriptor in front of them), however many samples the sensor exposed since.
TEST_F(SimCameraFrames, TheRawCaptureFileHoldsTheSamplesOfTheLastRawFrameHandedOut)
{
    Scene("chart", 1.0f);
    std::vector<BYTE> last;
    for (UINT32 n = 1; n <= 3; ++n)
    {
        ComPtr<IMFSample> raw = Next(kRaw);
        ASSERT_NE(nullptr, raw.Get()) << n;
        last = Bytes(raw.Get());
    }
    ASSERT_EQ(kDescriptor + 2048u * 1152 * 2, last.size());
    // Under a system root of the test's own, whose data folder is there, as on any machine; the driver makes its own
    // folders below it.
    OwnRoot root("orvex-raw-capture");
    std::filesystem::create_directories(root.path / "c" / "ProgramData");
    const GUID streamSet = {0x8d696b3e, 0xbd2a, 0x4604, {0xaa, 0x4e, 0x20, 0x71, 0x27, 0xaa, 0x55, 0x1a}};
    KSPROPERTY property{streamSet, 2, KSPROPERTY_TYPE_GET};
    BYTE answer[32] = {};
    ULONG returned = 0;
    ASSERT_EQ(S_OK, m_control->KsProperty(&property, sizeof(property), answer, sizeof(answer), &returned));
    auto word = [&](size_t at) {
        UINT32 v = 0;
        std::memcpy(&v, answer + at, 4);
        return v;
    };
    UINT64 stamp = 0;
    std::memcpy(&stamp, answer + 24, 8);
    EXPECT_EQ(3u, word(4));
    ASSERT_EQ(2048u, word(8));
    ASSERT_EQ(1152u, word(12));
    const std::string name = "c:/ProgramData/Orvex/Camera/SIMS4K_3_2048x1152_10_" + std::to_string(stamp) + ".raw";
    const std::filesystem::path path = OrvexMapPathA(name.c_str());
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good()) << path;
    const std::vector<BYTE> samples((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(last.size() - kDescriptor, samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), last.begin() + kDescriptor));
}

TEST_F(SimCameraFrames, ARawFrameNothingConsumedIsShownAsTheDefaultRendering)
{
    ComPtr<IMFSample> raw = Next(kRaw);
    ComPtr<IMFSample> preview = Next(kPreview);
    ASSERT_NE(nullptr, preview.Get());
    const SimFrameOrigin origin = Origin(preview.Get());
    EXPECT_STREQ("default", origin.origin);
    EXPECT_EQ(1u, origin.sequence) << "the raw frame handed out, not the one exposed since";
    EXPECT_EQ(0u, origin.made_of) << "no device values to tell";
    // The picture of raw frame 1 is frame 1: its time stamp is the raw frame's, not that of the call that made it.
    LONGLONG rawTime = -1, previewTime = -2;
    ASSERT_EQ(S_OK, raw->GetSampleTime(&rawTime));
    ASSERT_EQ(S_OK, preview->GetSampleTime(&previewTime));
    EXPECT_EQ(rawTime, previewTime);
    // With no raw frame handed out the preview shows the frame just exposed: the sensor's next one, as the picture
    // of raw frame 1 started none of its own.
    const SimFrameOrigin next = Origin(Next(kPreview).Get());
    EXPECT_STREQ("default", next.origin);
    EXPECT_EQ(2u, next.sequence);
    EXPECT_EQ(2u, Get(ORVEX_SIMCAMERA_DELIVERED_DEFAULT));
    EXPECT_EQ(0u, Get(ORVEX_SIMCAMERA_DELIVERED_PSYS));
}

// The raw sample is the very memory the sensor exposed its frame into, not a copy: what is written into the sample
// is what the driver's own rendering of the frame is made of. Samples written over with zeros (below black) make a
// flat picture; the chart as the sensor exposed it does not.
TEST_F(SimCameraFrames, TheRawSampleIsTheMemoryTheFrameWasExposedIn)
{
    Scene("chart", 1.0f);
    for (const bool cleared : {true, false})
    {
        ComPtr<IMFSample> raw = Next(kRaw);
        ASSERT_NE(nullptr, raw.Get());
        ComPtr<IMFMediaBuffer> buffer;
        BYTE *data = nullptr;
        DWORD length = 0;
        ASSERT_EQ(S_OK, raw->GetBufferByIndex(0, buffer.GetAddressOf()));
        ASSERT_EQ(S_OK, buffer->Lock(&data, nullptr, &length));
        ASSERT_EQ(kDescriptor + 2048u * 1152 * 2, length);
        if (cleared)
            std::memset(data + kDescriptor, 0, length - kDescriptor);
        buffer->Unlock();
        ComPtr<IMFSample> preview = Next(kPreview);
        ASSERT_NE(nullptr, preview.Get());
        EXPECT_STREQ("default", Origin(preview.Get()).origin);
        const std::vector<BYTE> picture = Bytes(preview.Get());
        ASSERT_GE(picture.size(), 1280u * 720);
        const auto [least, most] = std::minmax_element(picture.begin(), picture.begin() + 1280 * 720);
        EXPECT_EQ(cleared, *least == *most)
            << (cleared ? "written over" : "as exposed") << ": luma " << int{*least} << " to " << int{*most};
    }
}

// The driver's metadata of a frame: the time-stamp item, then the item the transform reads per frame, which carries
// the frame number, the time stamp and the frame time a fixed-rate sequence paces its photos by.
TEST_F(SimCameraFrames, TheMetadataItemCarriesTheFrameNumberAndItsTime)
{
    for (UINT32 n = 1; n <= 2; ++n)
    {
        ComPtr<IMFSample> raw = Next(kRaw);
        ASSERT_NE(nullptr, raw.Get()) << n;
        LONGLONG time = -1;
        ASSERT_EQ(S_OK, raw->GetSampleTime(&time)) << n;
        ComPtr<IMFAttributes> metadata;
        ASSERT_EQ(S_OK, raw->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(metadata.GetAddressOf())));
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(S_OK, metadata->GetUnknown(MF_CAPTURE_METADATA_FRAME_RAWSTREAM, IID_PPV_ARGS(buffer.GetAddressOf())));
        BYTE *data = nullptr;
        DWORD length = 0;
        ASSERT_EQ(S_OK, buffer->Lock(&data, nullptr, &length));
        const std::vector<BYTE> items(data, data + length);
        buffer->Unlock();
        ASSERT_EQ(16u + 48u, items.size()) << n;
        auto word = [&](size_t at) {
            UINT32 v = 0;
            std::memcpy(&v, items.data() + at, 4);
            return v;
        };
        auto wide = [&](size_t at) {
            UINT64 v = 0;
            std::memcpy(&v, items.data() + at, 8);
            return v;
        };
        EXPECT_EQ(16u, word(4)) << n;
        EXPECT_EQ(static_cast<UINT64>(time), wide(8)) << n;
        EXPECT_EQ(0x80000000u, word(16)) << n;
        EXPECT_EQ(48u, word(20)) << n;
        EXPECT_EQ(n, word(24)) << n;
        EXPECT_EQ(static_cast<UINT64>(time), wide(32)) << n;
        EXPECT_EQ(static_cast<UINT64>(time), wide(40)) << n;
    }
}

TEST_F(SimCameraFrames, WhatTheDeviceMadeOfARawFrameIsWhatThePreviewShows)
{
    Scene("chart", 1.0f);
    ComPtr<IMFSample> raw = Next(kRaw);
    const std::vector<BYTE> bytes = Bytes(raw.Get());
    ASSERT_EQ(kDescriptor + 2048u * 1152 * 2, bytes.size());
    std::vector<uint16_t> pixels(2048u * 1152);
    std::memcpy(pixels.data(), bytes.data() + kDescriptor, pixels.size() * 2);

    // The device, given the raw frame, runs the video road into a 1280x720 NV12 frame.
    ASSERT_TRUE(TFW::CreateDefaultAllocator());
    ComPtr<orvex::sim::PsysDevice> device = orvex::sim::PsysDevice::Create();
    std::vector<uint8_t> made;
    {
        PsysDemoPipe pipe;
        pipe.UseController(true);
        ASSERT_TRUE(pipe.SetFrameSizes(2048, 1152, 1280, 720));
        ASSERT_EQ(0, pipe.Open(device.Get())) << pipe.Error();
        pipe.SetInputFrame(pixels);
        // The output is checked against the ISP model's rendering of the input.
        ASSERT_EQ(0, pipe.RunFrame(0)) << pipe.Error();
        made.assign(pipe.Output().begin(), pipe.Output().begin() + 1280 * 720 * 3 / 2);
        pipe.Close();
    }
    ComPtr<IMFSample> preview = Next(kPreview);
    const SimFrameOrigin origin = Origin(preview.Get());
    EXPECT_STREQ("psys", origin.origin);
    EXPECT_EQ(1u, origin.sequence);
    EXPECT_EQ(made, Bytes(preview.Get()));
    EXPECT_EQ(1u, Get(ORVEX_SIMCAMERA_DELIVERED_PSYS));
}

// A picture of the device's tells what it was made of: the ISP record's digest the device posted with it, carried on
// with what the sensor exposed the raw frame with. Raw frames exposed alike and run with one record tell the same,
// another record or another exposure tells otherwise.
TEST_F(SimCameraFrames, APictureOfTheDevicesTellsTheRecordAndExposureItWasMadeOf)
{
    struct Case
    {
        uint64_t settings;
        ULONG coarse; // written before the raw frame two frames earlier is requested; 0 writes nothing
    };
    // Raw frames 1 to 5: the default exposure with record 7 twice and record 8, then the doubled exposure (written
    // before frame 2 is requested, first shown in frame 4) with record 7 twice.
    const Case cases[] = {{7, 0}, {7, 2000}, {8, 0}, {7, 0}, {7, 0}};
    std::vector<UINT64> madeOf;
    for (const Case &c : cases)
    {
        if (c.coarse != 0)
        {
            ASSERT_EQ(S_OK, Set(ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_COARSE, &c.coarse, sizeof(c.coarse)));
        }
        ComPtr<IMFSample> raw = Next(kRaw);
        ASSERT_NE(nullptr, raw.Get());
        sim::FrameDecode decode;
        decode.group = 189;
        decode.settings = c.settings;
        sim::FrameExchange::Instance().Post(Fingerprint(Bytes(raw.Get())), 1280, 720,
                                            std::vector<uint8_t>(1280 * 720 * 3 / 2, 90), decode);
        ComPtr<IMFSample> preview = Next(kPreview);
        ASSERT_NE(nullptr, preview.Get());
        const SimFrameOrigin origin = Origin(preview.Get());
        EXPECT_STREQ("psys", origin.origin);
        EXPECT_EQ(madeOf.size() + 1, origin.sequence);
        madeOf.push_back(origin.made_of);
    }
    EXPECT_EQ(madeOf[0], madeOf[1]);
    EXPECT_NE(madeOf[0], madeOf[2]) << "another record";
    EXPECT_NE(madeOf[0], madeOf[3]) << "another exposure";
    EXPECT_EQ(madeOf[3], madeOf[4]);
}

// A device slower than the frame time: the picture it posts five frame times after the raw frame was handed out
// is still the one shown, while the transform holds the raw frame.
TEST_F(SimCameraFrames, APictureLaterThanAFrameTimeIsShownWhileTheRawFrameIsHeld)
{
    ComPtr<IMFSample> raw = Next(kRaw);
    const std::vector<BYTE> bytes = Bytes(raw.Get());
    ASSERT_EQ(kDescriptor + 2048u * 1152 * 2, bytes.size());
    const uint64_t fingerprint = Fingerprint(bytes);
    const std::vector<uint8_t> made(1280 * 720 * 3 / 2, 77);
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * 1000 / 30));
        sim::FrameExchange::Instance().Post(fingerprint, 1280, 720, made);
    });
    ComPtr<IMFSample> preview = Next(kPreview);
    device.join();
    const SimFrameOrigin origin = Origin(preview.Get());
    EXPECT_STREQ("psys", origin.origin);
    EXPECT_EQ(1u, origin.sequence);
    EXPECT_EQ(made, Bytes(preview.Get()));
}

// A picture the device posted goes out in memory in the very storage it was posted in, which comes back for the
// device's next picture once the sample is let go; a 2-D buffer of the driver's own takes a copy of it.
TEST_F(SimCameraFrames, APictureInMemoryGoesOutInTheStorageTheDeviceWroteItIn)
{
    const struct
    {
        ULONG kind;
        bool sameStorage;
    } cases[] = {{ORVEX_SIMCAMERA_MEMORY, true}, {ORVEX_SIMCAMERA_2D, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.kind);
        // No spare of an earlier picture to stand in for the one posted here.
        sim::FrameExchange::Instance().Clear();
        ASSERT_EQ(S_OK, Set(ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_BUFFER_KIND, &c.kind, sizeof(c.kind)));
        ComPtr<IMFSample> raw = Next(kRaw);
        const uint64_t fingerprint = Fingerprint(Bytes(raw.Get()));
        std::vector<uint8_t> made(1280 * 720 * 3 / 2);
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = static_cast<uint8_t>(i * 13 + 7);
        const std::vector<uint8_t> expected = made;
        const uint8_t *storage = made.data();
        sim::FrameExchange::Instance().Post(fingerprint, 1280, 720, std::move(made));
        ComPtr<IMFSample> preview = Next(kPreview);
        ASSERT_NE(preview, nullptr);
        EXPECT_STREQ("psys", Origin(preview.Get()).origin);
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(S_OK, preview->GetBufferByIndex(0, buffer.GetAddressOf()));
        BYTE *data = nullptr;
        LONG pitch = 0;
        ComPtr<IMF2DBuffer> twoD;
        if (SUCCEEDED(buffer.As(&twoD)))
            ASSERT_EQ(S_OK, twoD->Lock2D(&data, &pitch));
        else
        {
            ASSERT_EQ(S_OK, buffer->Lock(&data, nullptr, nullptr));
            pitch = 1280;
        }
        EXPECT_EQ(data == storage, c.sameStorage);
        bool same = true;
        for (UINT32 row = 0; row < 720 + 360 && same; ++row)
            same =
                std::memcmp(data + static_cast<size_t>(row) * pitch, expected.data() + size_t{row} * 1280, 1280) == 0;
        EXPECT_TRUE(same) << "the picture's rows";
        if (twoD != nullptr)
            twoD->Unlock2D();
        else
            buffer->Unlock();
        buffer.Reset();
        twoD.Reset();
        preview.Reset();
        // Let go, the storage serves the device's next picture (a copied one's went back when it was copied).
        const std::vector<uint8_t> next = sim::FrameExchange::Instance().TakeStorage(expected.size());
        EXPECT_EQ(next.data(), storage);
    }
}

// The first group's picture of a raw frame (187's) stands only once the group after it ran: while the transform
// holds the raw frame the driver waits for the later group's picture, which is the one shown, or for the failure of
// the frame, which leaves the preview without it.
TEST_F(SimCameraFrames, TheFirstGroupsPictureWaitsForTheLaterGroupWhileTheRawFrameIsHeld)
{
    const struct
    {
        const char *name;
        bool laterFails;
    } cases[] = {{"the later group's picture", false}, {"the later group failed", true}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ComPtr<IMFSample> raw = Next(kRaw);
        const std::vector<BYTE> bytes = Bytes(raw.Get());
        ASSERT_EQ(kDescriptor + 2048u * 1152 * 2, bytes.size());
        const uint64_t fingerprint = Fingerprint(bytes);
        const std::vector<uint8_t> first(1280 * 720 * 3 / 2, 11), last(1280 * 720 * 3 / 2, 22);
        sim::FrameDecode lineBuffer, bayer;
        lineBuffer.group = 187;
        bayer.group = 189;
        sim::FrameExchange::Instance().Post(fingerprint, 1280, 720, first, lineBuffer);
        std::thread device([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * 1000 / 30));
            if (c.laterFails)
                sim::FrameExchange::Instance().Fail(fingerprint);
            else
                sim::FrameExchange::Instance().Post(fingerprint, 1280, 720, last, bayer);
        });
        const ULONG skipped = Get(ORVEX_SIMCAMERA_SKIPPED_PSYS);
        ComPtr<IMFSample> preview = Next(kPreview);
        device.join();
        if (c.laterFails)
        {
            EXPECT_EQ(preview, nullptr);
            EXPECT_EQ(Get(ORVEX_SIMCAMERA_SKIPPED_PSYS), skipped + 1);
        }
        else
        {
            ASSERT_NE(preview, nullptr);
            EXPECT_EQ(last, Bytes(preview.Get()));
            EXPECT_EQ(Get(ORVEX_SIMCAMERA_SKIPPED_PSYS), skipped);
        }
    }
}

// The next frame's raw frame taken with the pictures of one handed out before, in one pull: the sensor starts that
// frame only once the device has measured the frame handed out (the 3A side sets the frames after it from its
// statistics), or posted what it made of it without measuring, or failed it; the pull then shows that frame's
// picture (none for a failed one) beside the next raw frame.
TEST_F(SimCameraFrames, TheNextFrameTakenWithAFramesPicturesStartsOnceTheDeviceMeasuredIt)
{
    enum class Device
    {
        Measures,
        PostsOnly,
        Fails
    };
    const struct
    {
        const char *name;
        Device device;
    } cases[] = {{"measured, then posted", Device::Measures},
                 {"posted without a measurement", Device::PostsOnly},
                 {"failed", Device::Fails}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Open(2);
        ComPtr<IMFSample> raw = Next(kRaw);
        const std::vector<BYTE> bytes = Bytes(raw.Get());
        ASSERT_EQ(kDescriptor + 2048u * 1152 * 2, bytes.size());
        const uint64_t fingerprint = Fingerprint(bytes);
        const std::vector<uint8_t> made(1280 * 720 * 3 / 2, 99);
        ULONG nextBefore = 0;
        std::thread device([&] {
            // Long enough for a sensor that did not wait to have started the next frame.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            nextBefore = Get(ORVEX_SIMCAMERA_FRAME_NUMBER);
            if (c.device == Device::Fails)
            {
                sim::FrameExchange::Instance().Fail(fingerprint);
                return;
            }
            if (c.device == Device::Measures)
            {
                sim::FrameExchange::Instance().NoteMeasured(fingerprint);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            sim::FrameExchange::Instance().Post(fingerprint, 1280, 720, made);
        });
        MFT_OUTPUT_DATA_BUFFER buffers[2] = {};
        buffers[0].dwStreamID = kRaw;
        buffers[1].dwStreamID = kPreview;
        DWORD status = 0;
        const HRESULT hr = m_source->ProcessOutput(0, 2, buffers, &status);
        device.join();
        ComPtr<IMFSample> next, preview;
        next.Attach(buffers[0].pSample);
        preview.Attach(buffers[1].pSample);
        ASSERT_EQ(S_OK, hr);
        EXPECT_EQ(2u, nextBefore) << "the next frame started before the device was done with the one handed out";
        EXPECT_EQ(3u, Get(ORVEX_SIMCAMERA_FRAME_NUMBER));
        const std::vector<BYTE> nextBytes = Bytes(next.Get());
        ASSERT_EQ(bytes.size(), nextBytes.size());
        UINT32 sequence = 0;
        std::memcpy(&sequence, nextBytes.data() + 56, sizeof(sequence));
        EXPECT_EQ(2u, sequence);
        if (c.device == Device::Fails)
        {
            EXPECT_EQ(nullptr, preview.Get());
            continue;
        }
        ASSERT_NE(nullptr, preview.Get());
        const SimFrameOrigin origin = Origin(preview.Get());
        EXPECT_STREQ("psys", origin.origin);
        EXPECT_EQ(1u, origin.sequence);
        EXPECT_EQ(made, Bytes(preview.Get()));
    }
}

TEST_F(SimCameraFrames, TheSceneAndIlluminantKnobsTakeTheirNamesOnly)
{
    struct Case
    {
        ULONG id;
        const char *name;
        HRESULT hr;
    };
    const Case cases[] = {{ORVEX_SIM3A_SCENE_NAME, "flat", S_OK},
                          {ORVEX_SIM3A_SCENE_NAME, "texture", S_OK},
                          {ORVEX_SIM3A_SCENE_NAME, "flats", E_INVALIDARG},
                          {ORVEX_SIM3A_ILLUMINANT, "D65", S_OK},
                          {ORVEX_SIM3A_ILLUMINANT, "A", S_OK},
                          {ORVEX_SIM3A_ILLUMINANT, "F2", S_OK},
                          {ORVEX_SIM3A_ILLUMINANT, "D50", S_OK},
                          {ORVEX_SIM3A_ILLUMINANT, "D75", E_INVALIDARG},
                          {ORVEX_SIM3A_ILLUMINANT, "", E_INVALIDARG}};
    for (const Case &c : cases)
        EXPECT_EQ(c.hr, Set(ORVEX_SIMCAMERA_3A_PROPSET, c.id, c.name, static_cast<ULONG>(std::strlen(c.name))))
            << c.name;
}

// Every exposure the sensor is sent is logged with the frame it came after, the frame it takes effect on (two
// frames later) and the frame first exposed with it, which is the frame the frame log shows with it.
TEST_F(SimCameraFrames, TheSensorLogShowsEachExposureTakingEffectTwoFramesAfterItCame)
{
    Scene("flat", 0.25f);
    const auto record = [](UINT32 exposureUs, UINT16 analogCode) {
        std::vector<BYTE> r(kSim3AExposureRecordSize, 0);
        const UINT16 digital = 256;
        const UINT32 time100ns = exposureUs * 10;
        std::memcpy(r.data() + 4, &analogCode, 2);
        std::memcpy(r.data() + 6, &digital, 2);
        std::memcpy(r.data() + 16, &time100ns, 4);
        return r;
    };
    // Eight frames: the raw stream's pool, none returned.
    const UINT32 sentAfter[] = {2, 3, 5};
    const UINT32 exposures[] = {12000, 16000, 24000};
    const UINT16 analogCodes[] = {0, 128, 192}; // gains 1, 2 and 4
    size_t next = 0;
    for (UINT32 n = 1; n <= 7; ++n)
    {
        ASSERT_NE(nullptr, Next(kRaw).Get());
        if (next < std::size(sentAfter) && n == sentAfter[next])
        {
            const std::vector<BYTE> r = record(exposures[next], analogCodes[next]);
            ASSERT_EQ(S_OK, Set(ORVEX_SIMCAMERA_DRIVER_PROPSET, 0, r.data(), static_cast<ULONG>(r.size())));
            ++next;
        }
    }
    const std::vector<Sim3ASensorLogEntry> log = ReadSim3ASensorLog(m_control.Get());
    ASSERT_EQ(std::size(sentAfter), log.size());
    for (size_t i = 0; i < log.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(sentAfter[i], log[i].sentAfter);
        EXPECT_EQ(sentAfter[i], log[i].measured) << "no frame measured: the delay counts from the last one started";
        EXPECT_EQ(sentAfter[i] + 2, log[i].appliesFrom);
        EXPECT_EQ(log[i].appliesFrom, log[i].appliedOn);
        EXPECT_FLOAT_EQ(static_cast<float>(exposures[i]), log[i].exposureUs);
        EXPECT_FLOAT_EQ(256.0f / (256 - analogCodes[i]), log[i].analogGain);
        EXPECT_FLOAT_EQ(1.0f, log[i].digitalGain);
        Sim3AFrameInfo on{}, before{};
        ASSERT_TRUE(FrameInfo(log[i].appliedOn, &on));
        ASSERT_TRUE(FrameInfo(log[i].appliedOn - 1, &before));
        EXPECT_FLOAT_EQ(log[i].exposureUs, on.exposureUs);
        EXPECT_NE(log[i].exposureUs, before.exposureUs);
    }
    // An exposure not yet reached has no frame.
    const std::vector<BYTE> late = record(30000, 0);
    ASSERT_EQ(S_OK, Set(ORVEX_SIMCAMERA_DRIVER_PROPSET, 0, late.data(), static_cast<ULONG>(late.size())));
    ASSERT_NE(nullptr, Next(kRaw).Get());
    const std::vector<Sim3ASensorLogEntry> after = ReadSim3ASensorLog(m_control.Get());
    ASSERT_EQ(4u, after.size());
    EXPECT_EQ(7u, after[3].sentAfter);
    EXPECT_EQ(9u, after[3].appliesFrom);
    EXPECT_EQ(0u, after[3].appliedOn);
    // The log is read only, entry by entry up to the last kept.
    KSP_NODE node{};
    node.Property = {ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_SENSOR_LOG_ENTRY, KSPROPERTY_TYPE_GET};
    Sim3ASensorLogEntry entry{};
    ULONG returned = 0;
    node.NodeId = 3;
    EXPECT_EQ(S_OK, m_control->KsProperty(&node.Property, sizeof(node), &entry, sizeof(entry), &returned));
    node.NodeId = 4;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND),
              m_control->KsProperty(&node.Property, sizeof(node), &entry, sizeof(entry), &returned));
    EXPECT_EQ(E_INVALIDARG,
              m_control->KsProperty(&node.Property, sizeof(KSPROPERTY), &entry, sizeof(entry), &returned));
    ULONG count = 0;
    EXPECT_EQ(E_INVALIDARG, Set(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_SENSOR_LOG_COUNT, &count, sizeof(count)));
    EXPECT_TRUE(ReadSim3ASensorLog(nullptr).empty());
}

// The 3A side computes an exposure on the statistics of frame m, the latest frame the PSYS device measured, while
// the sensor may have started frames after it: the exposure takes effect two frames after m with one frame in
// flight as with none, and where m + 2 has started already, on the next frame the sensor starts.
TEST_F(SimCameraFrames, AnExposureCountsItsDelayFromTheLatestFrameTheDeviceMeasured)
{
    Scene("flat", 0.25f);
    const ULONG pool = 12;
    ASSERT_EQ(S_OK, Set(ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_RAW_POOL, &pool, sizeof(pool)));
    UINT32 last = 0;
    // Starts the sensor's next frame and answers its fingerprint.
    const auto start = [&]() -> uint64_t {
        ComPtr<IMFSample> raw = Next(kRaw);
        const std::vector<BYTE> bytes = Bytes(raw.Get());
        EXPECT_EQ(kDescriptor + 2048u * 1152 * 2, bytes.size());
        if (bytes.size() != kDescriptor + 2048u * 1152 * 2)
            return 0;
        std::vector<uint16_t> pixels(2048u * 1152);
        std::memcpy(pixels.data(), bytes.data() + kDescriptor, pixels.size() * 2);
        ++last;
        return sim::RawFingerprint(pixels.data(), 2048, 1152, 2048 * 2);
    };
    struct Case
    {
        UINT32 inFlight;    // frames the sensor started after the measured one
        UINT32 appliesFrom; // frames after the measured one
        UINT32 exposureUs;
    } cases[] = {{0, 2, 12000}, {1, 2, 16000}, {2, 3, 24000}};
    start();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.inFlight);
        const uint64_t fingerprint = start();
        const UINT32 measured = last;
        sim::FrameExchange::Instance().NoteMeasured(fingerprint);
        for (UINT32 k = 0; k < c.inFlight; ++k)
            start();
        std::vector<BYTE> record(kSim3AExposureRecordSize, 0);
        const UINT16 digital = 256;
        const UINT32 time100ns = c.exposureUs * 10;
        std::memcpy(record.data() + 6, &digital, 2);
        std::memcpy(record.data() + 16, &time100ns, 4);
        ASSERT_EQ(S_OK, Set(ORVEX_SIMCAMERA_DRIVER_PROPSET, 0, record.data(), static_cast<ULONG>(record.size())));
        const std::vector<Sim3ASensorLogEntry> log = ReadSim3ASensorLog(m_control.Get());
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(last, log.back().sentAfter);
        EXPECT_EQ(measured, log.back().measured);
        EXPECT_EQ(measured + c.appliesFrom, log.back().appliesFrom);
        while (last < log.back().appliesFrom)
            start();
        Sim3AFrameInfo on{}, before{};
        ASSERT_TRUE(FrameInfo(log.back().appliesFrom, &on));
        ASSERT_TRUE(FrameInfo(log.back().appliesFrom - 1, &before));
        EXPECT_FLOAT_EQ(static_cast<float>(c.exposureUs), on.exposureUs);
        EXPECT_NE(on.exposureUs, before.exposureUs);
    }
}

// A brightness step lights the scene factor times as bright from its frame on, the exposure unchanged; the knob
// takes factors above 0 up to 64, and frame 0 removes the step.
TEST_F(SimCameraFrames, ABrightnessStepLightsTheSceneFromItsFrame)
{
    struct Case
    {
        float factor;
        UINT32 frame;
        HRESULT hr;
    };
    const Case limits[] = {{64.0f, 3, S_OK},
                           {64.01f, 3, E_INVALIDARG},
                           {0.0f, 3, E_INVALIDARG},
                           {-1.0f, 3, E_INVALIDARG},
                           {0.0f, 0, S_OK}};
    for (const Case &c : limits)
    {
        const Sim3ABrightnessStep step{c.factor, c.frame};
        EXPECT_EQ(c.hr, Set(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_BRIGHTNESS_STEP, &step, sizeof(step)))
            << c.factor << "@" << c.frame;
    }
    const Sim3ABrightnessStep stepShort{4.0f, 5};
    EXPECT_EQ(E_INVALIDARG, Set(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_BRIGHTNESS_STEP, &stepShort, 4));

    sim::SceneChoice choice;
    std::string why;
    ASSERT_TRUE(sim::TakeSceneChoice("scene", "flat", &choice, &why)) << why;
    ASSERT_TRUE(sim::TakeSceneChoice("brightness", "0.1", &choice, &why)) << why;
    ASSERT_TRUE(sim::TakeSceneChoice("step", "4@5", &choice, &why)) << why;
    ASSERT_EQ(S_OK, ApplySceneChoice(m_control.Get(), choice));
    std::vector<double> means;
    float exposureUs = 0;
    for (UINT32 n = 1; n <= 8; ++n)
    {
        ASSERT_NE(nullptr, Next(kRaw).Get());
        Sim3AFrameInfo info{};
        ASSERT_TRUE(FrameInfo(n, &info));
        means.push_back(info.mean);
        exposureUs = n == 1 ? info.exposureUs : exposureUs;
        EXPECT_FLOAT_EQ(exposureUs, info.exposureUs) << n;
    }
    for (UINT32 n = 1; n <= 8; ++n)
        EXPECT_NEAR(n >= 5 ? 4.0 : 1.0, means[n - 1] / means[0], 0.08) << n;
}

// The frame clock: 0 or 1 ms to 1 s in 100-ns units, a u32 SET only. On it each raw frame is stamped one frame time
// after the one before, the first with the system clock's reading; set back to 0 the stamps are the system clock's
// again.
// The driver's custom per-frame metadata item (after the 16-byte time-stamp item): bytes 24-31 when the sensor
// started the frame, the sample's own time; bytes 32-35 the flash word its statistics carry, 2 while the pre-flash
// lights the frames, 3 on the one frame its main flash lights when it is turned off, 0 on every other.
TEST_F(SimCameraFrames, EachFramesMetadataSaysWhenItStartedAndWhetherTheFlashLitIt)
{
    static const GUID kFlashSet = {0x0C2AF61E, 0xCF2A, 0x481C, {0xA7, 0xA3, 0xAA, 0x61, 0xEA, 0xD1, 0xDA, 0xB2}};
    const auto flash = [&](UINT32 mode) {
        const UINT32 value[2] = {3, mode};
        return Set(kFlashSet, 0, value, sizeof(value));
    };
    // The flash word and the start time of the next raw frame.
    const auto next = [&](UINT64 *started) {
        ComPtr<IMFSample> raw = Next(kRaw);
        UINT32 word = 0xFFFFFFFF;
        *started = 0;
        ComPtr<IMFAttributes> metadata;
        ComPtr<IMFMediaBuffer> items;
        LONGLONG time = -1;
        BYTE *data = nullptr;
        DWORD length = 0;
        if (raw == nullptr || FAILED(raw->GetSampleTime(&time)) ||
            FAILED(raw->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(metadata.GetAddressOf()))) ||
            FAILED(metadata->GetUnknown(MF_CAPTURE_METADATA_FRAME_RAWSTREAM, IID_PPV_ARGS(items.GetAddressOf()))) ||
            FAILED(items->Lock(&data, nullptr, &length)))
            return word;
        if (length >= 16 + 48)
        {
            UINT32 id = 0;
            std::memcpy(&id, data + 16, sizeof(id));
            EXPECT_EQ(id, 0x80000000u);
            std::memcpy(started, data + 16 + 24, sizeof(*started));
            std::memcpy(&word, data + 16 + 32, sizeof(word));
            EXPECT_EQ(*started, static_cast<UINT64>(time));
        }
        items->Unlock();
        return word;
    };
    UINT64 started = 0;
    EXPECT_EQ(next(&started), 0u);
    EXPECT_NE(started, 0u);
    ASSERT_EQ(S_OK, flash(2));
    EXPECT_EQ(next(&started), 0u) << "the torch is no flash";
    const UINT32 power = 100;
    ASSERT_EQ(S_OK, Set(kFlashSet, 1, &power, sizeof(power)));
    ASSERT_EQ(S_OK, flash(1));
    EXPECT_EQ(next(&started), kSim3AStatsPreFlash);
    EXPECT_EQ(next(&started), kSim3AStatsPreFlash);
    ASSERT_EQ(S_OK, flash(0));
    EXPECT_EQ(next(&started), kSim3AStatsMainFlash);
    UINT64 stamp = 0;
    KSPROPERTY get{kFlashSet, 3, KSPROPERTY_TYPE_GET};
    ULONG returned = 0;
    ASSERT_EQ(S_OK, m_control->KsProperty(&get, sizeof(get), &stamp, sizeof(stamp), &returned));
    EXPECT_EQ(stamp, started) << "the flash's time stamp is the main-flash frame's start";
    EXPECT_EQ(next(&started), 0u);
    ASSERT_EQ(S_OK, flash(0));
    EXPECT_EQ(next(&started), 0u) << "off from off fires nothing";
}

TEST_F(SimCameraFrames, TheFrameClockStampsEachFrameOneFrameTimeAfterTheLast)
{
    struct Case
    {
        ULONG frameTime;
        HRESULT hr;
    };
    const Case limits[] = {{0, S_OK},
                           {kSim3AFrameClockMin, S_OK},
                           {kSim3AFrameClockMin - 1, E_INVALIDARG},
                           {kSim3AFrameClockMax, S_OK},
                           {kSim3AFrameClockMax + 1, E_INVALIDARG}};
    for (const Case &c : limits)
        EXPECT_EQ(c.hr, Set(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_FRAME_CLOCK, &c.frameTime, sizeof(c.frameTime)))
            << c.frameTime;
    const ULONG frameTime = 333333;
    EXPECT_EQ(E_INVALIDARG, Set(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_FRAME_CLOCK, &frameTime, 2));
    KSPROPERTY get{ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_FRAME_CLOCK, KSPROPERTY_TYPE_GET};
    ULONG value = 0, returned = 0;
    EXPECT_EQ(E_INVALIDARG, m_control->KsProperty(&get, sizeof(get), &value, sizeof(value), &returned));

    const auto clock100ns = [] {
        LARGE_INTEGER counter = {}, frequency = {};
        EXPECT_TRUE(QueryPerformanceCounter(&counter) && QueryPerformanceFrequency(&frequency));
        return static_cast<LONGLONG>(static_cast<__int128>(counter.QuadPart) * 10000000 / frequency.QuadPart);
    };
    const auto rawTime = [&] {
        ComPtr<IMFSample> raw = Next(kRaw);
        LONGLONG time = -1;
        EXPECT_NE(nullptr, raw.Get());
        if (raw != nullptr)
        {
            EXPECT_EQ(S_OK, raw->GetSampleTime(&time));
        }
        return time;
    };
    ASSERT_EQ(S_OK, Set(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_FRAME_CLOCK, &frameTime, sizeof(frameTime)));
    const LONGLONG before = clock100ns();
    const LONGLONG first = rawTime();
    EXPECT_GE(first, before) << "the first frame on the clock keeps the system clock's reading";
    LONGLONG last = first;
    for (int n = 2; n <= 4; ++n)
    {
        const LONGLONG time = rawTime();
        EXPECT_EQ(last + static_cast<LONGLONG>(frameTime), time) << n;
        last = time;
    }
    const ULONG off = 0;
    ASSERT_EQ(S_OK, Set(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_FRAME_CLOCK, &off, sizeof(off)));
    const LONGLONG now = clock100ns();
    const LONGLONG again = rawTime();
    EXPECT_GE(again, now);
    EXPECT_NE(last + static_cast<LONGLONG>(frameTime), again) << "not a frame time after the last";
}

} // namespace

// The still stream of a raw frame the transform took is the still road's picture of it, counted apart from the other
// streams' pictures; a frame the still road did not run has no still; with no raw frame taken the still is the
// driver's own rendering. The driver tells which raw frame the last still was made of.
TEST_F(SimCameraFrames, AStillIsHandedOutOnlyWhereTheStillRoadMadeOne)
{
    constexpr DWORD kStill = 2;
    ComPtr<IMFMediaType> still;
    // The still stream's 1920x1080 type.
    ASSERT_EQ(S_OK, m_source->GetOutputAvailableType(kStill, 2, still.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, m_source->SetOutputType(kStill, still.Get(), 0));
    struct Case
    {
        const char *name;
        bool rawHandedOut;
        bool stillMade;
        const char *origin; // null: no still
        ULONG psys, defaults, notMade;
    } cases[] = {
        {"the still road's picture of the raw frame taken", true, true, "psys", 1, 0, 0},
        // The transform holds the raw frame throughout: the driver waits its longest for the still, then has none.
        {"a raw frame taken that the still road did not run", true, false, nullptr, 1, 0, 1},
        {"no raw frame taken", false, false, "default", 1, 1, 1},
    };
    const ULONG picturesBefore = Get(ORVEX_SIMCAMERA_DELIVERED_PSYS) + Get(ORVEX_SIMCAMERA_DELIVERED_DEFAULT);
    for (const Case &c : cases)
    {
        ComPtr<IMFSample> raw;
        const std::vector<uint8_t> made(1920 * 1080 * 3 / 2, 91);
        if (c.rawHandedOut)
        {
            raw = Next(kRaw);
            const std::vector<BYTE> bytes = Bytes(raw.Get());
            ASSERT_EQ(kDescriptor + 2048u * 1152 * 2, bytes.size()) << c.name;
            const uint64_t fingerprint = sim::RawFingerprint(
                reinterpret_cast<const uint16_t *>(bytes.data() + kDescriptor), 2048, 1152, 2048 * 2);
            // The video road's picture alone, or the still road's (group 196's) too.
            sim::FrameExchange::Instance().Post(fingerprint, 1280, 720, std::vector<uint8_t>(1280 * 720 * 3 / 2));
            sim::FrameDecode stillRoad;
            stillRoad.group = 196;
            if (c.stillMade)
                sim::FrameExchange::Instance().Post(fingerprint, 1920, 1080, made, stillRoad);
        }
        ComPtr<IMFSample> picture = Next(kStill);
        if (c.origin == nullptr)
        {
            EXPECT_EQ(nullptr, picture.Get()) << c.name;
        }
        else
        {
            ASSERT_NE(nullptr, picture.Get()) << c.name;
            EXPECT_STREQ(c.origin, Origin(picture.Get()).origin) << c.name;
            // The driver tells which raw frame the still was made of, as the still's own origin says.
            EXPECT_EQ(Origin(picture.Get()).sequence, Get(ORVEX_SIMCAMERA_STILL_RAW_FRAME)) << c.name;
            if (c.stillMade)
            {
                EXPECT_EQ(made, Bytes(picture.Get())) << c.name;
            }
        }
        EXPECT_EQ(c.psys, Get(ORVEX_SIMCAMERA_STILLS_PSYS)) << c.name;
        EXPECT_EQ(c.defaults, Get(ORVEX_SIMCAMERA_STILLS_DEFAULT)) << c.name;
        EXPECT_EQ(c.notMade, Get(ORVEX_SIMCAMERA_STILLS_NOT_MADE)) << c.name;
    }
    // Every still handed out is one of the pictures delivered.
    EXPECT_EQ(picturesBefore + 2, Get(ORVEX_SIMCAMERA_DELIVERED_PSYS) + Get(ORVEX_SIMCAMERA_DELIVERED_DEFAULT));
    // Which raw frame the last still was made of is the driver's to tell.
    const ULONG told = Get(ORVEX_SIMCAMERA_STILL_RAW_FRAME), other = told + 1;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED),
              Set(ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_STILL_RAW_FRAME, &other, sizeof(other)));
    EXPECT_EQ(told, Get(ORVEX_SIMCAMERA_STILL_RAW_FRAME));
}

// Each sensor mode's frame is shaded over the mode's own crop of the pixel array: the rows the modes share show the
// same falloff (the binned mode's at half the rows), and the whole array's rows above and below the 16:9 band fall
// off further, the calibration spanning the whole array. A mode placed on another's crop stretches the falloff over
// its frame and fails both.
TEST_F(SimCameraFrames, EachSensorModesFrameIsShadedOverItsOwnCropOfTheArray)
{
    struct Mode
    {
        DWORD raw; // the raw stream's type
        UINT32 mode, width, height, top, binning;
    };
    constexpr Mode kModes[] = {{0, 0, 4096, 3072, 0, 1}, {1, 1, 4096, 2304, 384, 1}, {2, 2, 2048, 1152, 384, 2}};
    // The sensor shades its frames with the module's installed calibration: its image under a system root of the
    // test's own.
    OwnRoot root("orvex-sensor-modes");
    {
        sim::NvmSource source;
        std::string error;
        ASSERT_TRUE(
            sim::LoadNvmSource(std::string(ORVEX_SOURCE_DIR) + "/sim/data/nvm/SIMMOD01_nvm.txt", &source, &error))
            << error;
        const std::vector<uint8_t> image = sim::WriteStandardNvm(sim::BuildNvmData(source, 1));
        const std::filesystem::path nvm = OrvexMapPathA("c:/windows/system32/drivers/nvm_SIMS4K_QHWX9001.bin");
        std::filesystem::create_directories(nvm.parent_path());
        std::ofstream(nvm, std::ios::binary)
            .write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    // The mean of a flat scene's raw frame over 32 rows of the array from array row `row`, over the mean at the array's
    // centre.
    std::vector<std::vector<double>> rows(3);
    constexpr UINT32 kBlock = 32, kCentre = 1536;
    constexpr UINT32 kArrayRows[] = {0, 352, 384, 700, 1100, 2000, 2688 - 32, 2688, 3040};
    for (const Mode &m : kModes)
    {
        SCOPED_TRACE(m.mode);
        // The mode's record is the table's.
        const std::vector<BYTE> record = orvex::simcamera::Sim3AModeRecord(m.mode, 30);
        const auto u16 = [&record](size_t at) { return static_cast<UINT32>(record[at] | record[at + 1] << 8); };
        EXPECT_EQ(u16(18), m.top);
        EXPECT_EQ(u16(22), 3071 - m.top);
        EXPECT_EQ(u16(24), m.width);
        EXPECT_EQ(u16(26), m.height);
        EXPECT_EQ(record[28], m.binning);
        // 30 frames a second on the one clock and line length.
        EXPECT_EQ(u16(6), orvex::simcamera::kSim3APixelClock / (orvex::simcamera::kSim3ALineLength * 30));
        EXPECT_GE(u16(6), m.height * m.binning + u16(14));
        Open(m.raw);
        Scene("flat", 2.0f);
        const std::vector<BYTE> bytes = Bytes(Next(kRaw).Get());
        ASSERT_EQ(kDescriptor + size_t{m.width} * m.height * 2, bytes.size());
        const auto mean = [&](UINT32 array_row) {
            const UINT32 first = (array_row - m.top) / m.binning, count = kBlock / m.binning;
            double sum = 0;
            for (UINT32 y = first; y < first + count; ++y)
                for (UINT32 x = 0; x < m.width; ++x)
                {
                    uint16_t v = 0;
                    std::memcpy(&v, bytes.data() + kDescriptor + (size_t{y} * m.width + x) * 2, 2);
                    sum += v - 64.0;
                }
            return sum / (static_cast<double>(count) * m.width);
        };
        const double centre = mean(kCentre - kBlock / 2);
        ASSERT_GT(centre, 50.0);
        ASSERT_LT(centre, 900.0);
        for (UINT32 r : kArrayRows)
            rows[m.mode].push_back(r >= m.top && r + kBlock <= m.top + m.height * m.binning ? mean(r) / centre : 0);
    }
    for (size_t i = 0; i < std::size(kArrayRows); ++i)
    {
        const UINT32 r = kArrayRows[i];
        SCOPED_TRACE(r);
        if (r < 384 || r + kBlock > 2688)
            continue;
        EXPECT_NEAR(rows[0][i], rows[1][i], 0.005);
        EXPECT_NEAR(rows[2][i], rows[1][i], 0.005);
    }
    // The band's edge falls off, and the array's rows beyond it further still.
    EXPECT_LT(rows[1][2], 0.97);
    EXPECT_LT(rows[0][0], rows[0][1] - 0.02);
    EXPECT_LT(rows[0][8], rows[0][7] - 0.02);
}
