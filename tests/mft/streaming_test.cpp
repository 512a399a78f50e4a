// Messages, output stream state changes, the 3A callbacks, the small interfaces and Shutdown of a transform on
// the simulated camera, with the pipeline's event thread answering the input state changes.
#include "cipr/ka_cipr_device.h"
#include "common/EtwProvider.h"
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3ACallbacks.h"
#include "features/AdvCILTMAlgo.h"
#include "features/AdvCITnr7us.h"
#include "features/AdvCIYoqa.h"
#include "hal/GraphConfigManager.h"
#include "hal/HalCallback.h"
#include "hal/UCManager.h"
#include "mft_confirmation.h"
#include "mft_events.h"
#include "mft_simfixture.h"
#include "p2p/ka_p2p.h"
#include "pins/bufferlock.h"
#include "pins/capturemetadata.h"
#include "pins/captureoutpin.h"
#include "pins/gfxpelox.h"
#include "sim/camera/sim_camera_3a.h"
#include "sim/camera/sim_camera_ext.h"

#include <platform/fault_injection.h>
#include <platform/trace.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
class StreamingTest : public SimInitTest
{
  protected:
    void SetUp() override
    {
        SimInitTest::SetUp();
        BeforeInitialise();
        ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
        ASSERT_EQ(S_OK, m_filter.As(&m_source));
        m_events = std::thread([this] { AnswerEvents(); });
    }
    void TearDown() override
    {
        if (!m_mft->IsShutDown())
            m_mft->Shutdown();
        m_events.join();
        m_source.Reset();
        SimInitTest::TearDown();
    }
    // The pipeline's part: the device source runs what the transform asks for, then the transform is told.
    void AnswerEvents()
    {
        for (;;)
        {
            ComPtr<IMFMediaEvent> event;
            if (FAILED(m_mft->GetEvent(0, event.GetAddressOf())))
                return;
            MediaEventType type = MEUnknown;
            event->GetType(&type);
            if (type == METransformHaveOutput)
                ++m_haveOutput;
            if (type == MEError)
            {
                HRESULT status = S_OK;
                event->GetStatus(&status);
                std::lock_guard<std::mutex> lock(m_errorLock);
                m_errors.push_back(status);
            }
            AnswerInputStateChange(m_mft, m_source.Get(), event.Get());
        }
    }
    ComPtr<IMFMediaType> PreviewType()
    {
        ComPtr<IMFMediaType> type;
        EXPECT_EQ(S_OK, m_mft->GetOutputAvailableType(0, 0, type.GetAddressOf()));
        return type;
    }
    void SetKnob(ULONG id, ULONG value)
    {
        ComPtr<IKsControl> control;
        ASSERT_EQ(S_OK, m_filter.As(&control));
        KSPROPERTY property{};
        property.Set = ORVEX_SIMCAMERA_PROPSET;
        property.Id = id;
        property.Flags = KSPROPERTY_TYPE_SET;
        ULONG returned = 0;
        ASSERT_EQ(S_OK, control->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned));
    }
    zeb6_UCManager *Manager()
    {
        return static_cast<zeb6_UCManager *>(m_mft->GetUseCaseManager());
    }
    // The source's next preview sample (the caller's reference); it starts its stream on its own state change,
    // which may come a little after the transform's. Null when none came.
    IMFSample *NextSourceSample()
    {
        MFT_OUTPUT_DATA_BUFFER buffer{};
        DWORD status = 0;
        for (int i = 0; i < 400 && buffer.pSample == nullptr; ++i)
        {
            const HRESULT hr = m_source->ProcessOutput(0, 1, &buffer, &status);
            EXPECT_TRUE(hr == S_OK || hr == MF_E_TRANSFORM_NEED_MORE_INPUT) << std::hex << hr;
            if (hr != S_OK && hr != MF_E_TRANSFORM_NEED_MORE_INPUT)
                return nullptr;
            if (buffer.pSample == nullptr)
                Sleep(5);
        }
        return buffer.pSample;
    }
    // The integrator's settings the transform reads when it initialises.
    virtual void BeforeInitialise()
    {
    }
    // Writes integrator settings (name, value) under the camera's parameters key.
    static void SetIntegratorSettings(std::initializer_list<std::pair<const wchar_t *, DWORD>> values)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                                 L"SYSTEM\\CurrentControlSet\\Services\\OrvexSimCamera\\Parameters", 0,
                                                 nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        for (const auto &[name, value] : values)
            ASSERT_EQ(ERROR_SUCCESS,
                      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value)));
        RegCloseKey(key);
    }
    // The stream's first offered type of this subtype and size.
    ComPtr<IMFMediaType> OfferedType(DWORD stream, const GUID &subtype, UINT32 width, UINT32 height)
    {
        for (DWORD index = 0;; ++index)
        {
            ComPtr<IMFMediaType> type;
            if (FAILED(m_mft->GetOutputAvailableType(stream, index, type.GetAddressOf())))
                return nullptr;
            GUID got{};
            UINT64 size = 0;
            type->GetGUID(MF_MT_SUBTYPE, &got);
            type->GetUINT64(MF_MT_FRAME_SIZE, &size);
            if (got == subtype && size == ((static_cast<UINT64>(width) << 32) | height))
                return type;
        }
    }

    // The body of the frame-settings tests: one preview frame late enough in the stream for the AE results, whose
    // delivered sample's metadata is checked against its frame's entry.
    void CheckAPreviewFrameCarriesItsSettings(const std::function<void()> &afterStart = {});

    ComPtr<IMFTransform> m_source;
    std::thread m_events;
    std::atomic<UINT32> m_haveOutput{0};
    // The status of every MEError the transform sent.
    std::mutex m_errorLock;
    std::vector<HRESULT> m_errors;
    std::vector<HRESULT> Errors()
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        return m_errors;
    }
};
} // namespace

TEST(PsysRequestTable, CodesAndPayloadSizes)
{
    struct
    {
        UINT32 id;
        UINT32 size;
    } requests[] = {{2, 120}, {3, 120}, {4, 120}, {5, 120}, {14, 24}, {16, 0}, {17, 0}, {18, 0},
                    {21, 4},  {22, 4},  {23, 4},  {25, 40}, {26, 16}, {27, 4}, {28, 1}, {29, 36}};
    for (const auto &r : requests)
    {
        const UINT32 code = PsysRequestCode(r.id);
        EXPECT_EQ(r.id, ((code >> 2) & 0xFFF) - 0xB00) << r.id;
        EXPECT_EQ(r.size, ka_cipr_ioctl_argument_size(code)) << r.id;
    }
    EXPECT_EQ(3u, CMultipinMft::MapStreamMode(1));
    EXPECT_EQ(2u, CMultipinMft::MapStreamMode(2));
    EXPECT_EQ(1u, CMultipinMft::MapStreamMode(4));
    EXPECT_EQ(0u, CMultipinMft::MapStreamMode(3));
}

TEST_F(StreamingTest, MessagesDriveTheStateWordAndTheDriverRequests)
{
    struct
    {
        MFT_MESSAGE_TYPE message;
        UINT32 state;
        ULONG begins, ends, streaming;
    } steps[] = {
        {MFT_MESSAGE_NOTIFY_START_OF_STREAM, 3, 0, 0, PSYS_START_OF_STREAM},
        {MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 2, 1, 0, PSYS_START_OF_STREAM},
        {MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 2, 1, 0, PSYS_START_OF_STREAM}, // a repeat tells the driver nothing
        {MFT_MESSAGE_COMMAND_FLUSH, 2, 1, 0, PSYS_START_OF_STREAM},
        {MFT_MESSAGE_NOTIFY_END_STREAMING, 0, 1, 1, PSYS_START_OF_STREAM},
        {MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 2, 2, 1, PSYS_START_OF_STREAM},
        {MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0, 2, 2, PSYS_END_OF_STREAM},
        {MFT_MESSAGE_COMMAND_DRAIN, 0, 2, 2, PSYS_END_OF_STREAM},
    };
    for (const auto &step : steps)
    {
        EXPECT_EQ(S_OK, m_mft->ProcessMessage(step.message, 0)) << step.message;
        EXPECT_EQ(step.state, m_mft->GetStateWord()) << step.message;
        EXPECT_EQ(step.begins, Knob(ORVEX_SIMCAMERA_PSYS_BEGIN)) << step.message;
        EXPECT_EQ(step.ends, Knob(ORVEX_SIMCAMERA_PSYS_END)) << step.message;
        EXPECT_EQ(step.streaming, Knob(ORVEX_SIMCAMERA_PSYS_STREAMING)) << step.message;
    }
    // The device stays for a later session.
    EXPECT_NE(0u, m_mft->GetPsysDeviceHandle());
}

TEST_F(StreamingTest, OutputStreamStateMessageChecksItsIndex)
{
    UINT32 request[2] = {0, 2};
    // Without the frame callback registered the message is only traced.
    EXPECT_EQ(S_OK,
              m_mft->ProcessMessage(MFT_MESSAGE_COMMAND_SET_OUTPUT_STREAM_STATE, reinterpret_cast<ULONG_PTR>(request)));
    m_mft->m_externalFrameCallbackRegistered = 1;
    request[0] = m_mft->GetOutputStreamCount();
    EXPECT_EQ(MF_E_INVALIDSTREAMNUMBER,
              m_mft->ProcessMessage(MFT_MESSAGE_COMMAND_SET_OUTPUT_STREAM_STATE, reinterpret_cast<ULONG_PTR>(request)));
    request[0] = 0;
    EXPECT_EQ(S_OK,
              m_mft->ProcessMessage(MFT_MESSAGE_COMMAND_SET_OUTPUT_STREAM_STATE, reinterpret_cast<ULONG_PTR>(request)))
        << "a stopped pin is left alone";
    EXPECT_EQ(0u, Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN));
}

TEST_F(StreamingTest, OutputStateChangesRunInsideTheBracket)
{
    ComPtr<IMFMediaType> type = PreviewType();
    struct
    {
        DWORD stream;
        IMFMediaType *type;
        DeviceStreamState state;
        HRESULT expected;
        UINT32 managerState; // the use-case manager's state of the stream afterwards
        UINT32 pinState;
    } steps[] = {
        {0, nullptr, DeviceStreamState_Run, S_OK, 0, 0}, // no type: nothing reaches the use-case manager
        {0, type.Get(), DeviceStreamState_Run, S_OK, 2, 2},
        {0, type.Get(), DeviceStreamState_Run, S_OK, 2, 2},
        // A paused pin takes no frames, as a stopped one; the use-case manager plans nothing for a paused video
        // stream, whose use case keeps running.
        {0, type.Get(), DeviceStreamState_Pause, S_OK, 2, 0},
        {0, type.Get(), DeviceStreamState_Stop, S_OK, 0, 0},
        {0, type.Get(), DeviceStreamState_Stop, S_OK, 0, 0},
        {7, type.Get(), DeviceStreamState_Run, MF_E_INVALIDSTREAMNUMBER, 0, 0},
    };
    ULONG brackets = 0;
    for (const auto &step : steps)
    {
        EXPECT_EQ(step.expected, m_mft->SetOutputStreamState(step.stream, step.type, step.state, 0)) << step.state;
        ++brackets;
        EXPECT_EQ(brackets, Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN));
        EXPECT_EQ(brackets, Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE));
        EXPECT_EQ(step.managerState, Manager()->GetStreamState(0));
        EXPECT_EQ(step.pinState, m_mft->FindOutPin(0)->GetState());
    }
    EXPECT_EQ(PSYS_STREAMING_OFF, Knob(ORVEX_SIMCAMERA_PSYS_STREAMING)) << "stopping stream 0 turns streaming off";
    EXPECT_GE(m_mft->GetStreamConfigsApplied(), 3u);
}

// With the probe events on, every output state change goes out as a stream event on entry and one on exit, with
// the stream, the state, the requested size and, on exit, the result; an unknown stream's change too.
TEST_F(StreamingTest, OutputStateChangesWriteTheirEnteringAndExitingStreamEvents)
{
    CapturedEvents captured(102);
    std::vector<std::string> &events = captured.events;
    g_EnableETW = ETW_SWITCH_PROBE;
    ComPtr<IMFMediaType> type = PreviewType();
    UINT32 width = 0, height = 0;
    ASSERT_EQ(S_OK, MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &width, &height));
    const std::string size = "width=" + std::to_string(width) + " height=" + std::to_string(height);
    struct
    {
        DWORD stream;
        DeviceStreamState state;
        HRESULT expected;
    } steps[] = {{0, DeviceStreamState_Run, S_OK},
                 {0, DeviceStreamState_Stop, S_OK},
                 {7, DeviceStreamState_Run, MF_E_INVALIDSTREAMNUMBER}};
    for (const auto &step : steps)
    {
        SCOPED_TRACE(step.stream);
        events.clear();
        EXPECT_EQ(step.expected, m_mft->SetOutputStreamState(step.stream, type.Get(), step.state, 0));
        std::vector<std::string> own;
        for (const std::string &event : events)
            if (event.find("CMultipinMft::SetOutputStreamState") != std::string::npos)
                own.push_back(event);
        ASSERT_EQ(2u, own.size());
        EXPECT_NE(std::string::npos, own[0].find("entering")) << own[0];
        EXPECT_NE(std::string::npos, own[1].find("exiting")) << own[1];
        for (const std::string &event : own)
            EXPECT_NE(std::string::npos, event.find(size)) << event;
        const std::string state = "stream_state=" + std::to_string(static_cast<int>(step.state));
        EXPECT_NE(std::string::npos, own[0].find(state)) << own[0];
        EXPECT_NE(std::string::npos, own[1].find("hr=" + std::to_string(static_cast<int>(step.expected)))) << own[1];
    }
}

// A preview start builds the video use case on the simulated device; the raw stream runs at the sensor output the
// selected settings read (not the first mode the driver offers), which the pipeline's input terminal is sized for.
// Without a driver override of its frame rate a state change gives the 3A controller no fixed rate; the requested
// rate is not passed on, and the rate the running stream's configuration set stays.
TEST_F(StreamingTest, AStateChangeWithoutAnOverrideGivesTheControllerNoRate)
{
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    controller->SetStreamFrameRate(77);
    controller->SetCurrentFrameRate(60);
    ComPtr<IMFMediaType> type = PreviewType();
    EXPECT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Stop, 0));
    EXPECT_EQ(0u, controller->GetFixedFrameRate());
    EXPECT_EQ(60u, controller->GetCurrentFrameRate());
}

TEST_F(StreamingTest, PreviewStartBuildsTheVideoUseCaseOnTheSensorSizeOfItsSettings)
{
    // A 1080p preview at 60 fps: its settings take the binned band, not the whole array the driver offers first
    // (and the 30 fps previews take, beside the stills).
    ComPtr<IMFMediaType> type;
    for (DWORD i = 0; type == nullptr; ++i)
    {
        ComPtr<IMFMediaType> candidate;
        ASSERT_EQ(S_OK, m_mft->GetOutputAvailableType(0, i, candidate.GetAddressOf())) << "no 60 fps preview";
        UINT32 numerator = 0, denominator = 0, width = 0, height = 0;
        if (SUCCEEDED(MFGetAttributeRatio(candidate.Get(), MF_MT_FRAME_RATE, &numerator, &denominator)) &&
            SUCCEEDED(MFGetAttributeSize(candidate.Get(), MF_MT_FRAME_SIZE, &width, &height)) && denominator != 0 &&
            numerator / denominator == 60 && width == 1920)
            type = candidate;
    }
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
    EXPECT_NE(nullptr, Manager()->GetUseCase(UC_TYPE_VIDEO));
    const DssSize sensor = Manager()->DriverSettingsCopy().sensorOutput;
    ASSERT_NE(0u, sensor.width);
    ComPtr<IMFMediaType> raw;
    ASSERT_EQ(S_OK, m_mft->FindInPin(3)->getMediaType(raw.GetAddressOf()));
    UINT64 size = 0;
    ASSERT_EQ(S_OK, raw->GetUINT64(MF_MT_FRAME_SIZE, &size));
    EXPECT_EQ((static_cast<UINT64>(sensor.width) << 32) | sensor.height, size);
    EXPECT_EQ(2u, m_mft->FindInPin(3)->GetState());
    EXPECT_NE(4096u, sensor.width) << "the first offered mode";
    EXPECT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Stop, 0));
    EXPECT_EQ(nullptr, Manager()->GetUseCase(UC_TYPE_VIDEO));
}

// A start whose pipeline cannot be built (every PSYS device request fails while it is built) fails with
// E_OUTOFMEMORY and leaves nothing of the change: the stream, the pin and the use-case manager are as before, and
// the stream then starts with another configuration.
TEST_F(StreamingTest, AStartWithoutAPipelineFailsAndAnotherConfigurationStreams)
{
    ComPtr<IMFMediaType> first = PreviewType();
    ComPtr<IMFMediaType> other;
    ASSERT_EQ(S_OK, m_mft->GetOutputAvailableType(0, 1, other.GetAddressOf()));
    ASSERT_EQ(S_OK, OrvexFaultArmText("psys-removed@1x100000:request"));
    EXPECT_EQ(E_OUTOFMEMORY, m_mft->SetOutputStreamState(0, first.Get(), DeviceStreamState_Run, 0));
    OrvexFaultClear();
    EXPECT_EQ(0u, m_mft->FindOutPin(0)->GetState());
    EXPECT_EQ(0u, Manager()->GetStreamState(0));
    EXPECT_EQ(0u, Manager()->StreamFormat(0).width);
    EXPECT_EQ(nullptr, Manager()->GetUseCase(UC_TYPE_VIDEO));
    EXPECT_EQ(0u, m_mft->FindInPin(3)->GetState()) << "the raw stream it started stops again";
    EXPECT_EQ(Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN), Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE));

    EXPECT_EQ(S_OK, m_mft->SetOutputStreamState(0, other.Get(), DeviceStreamState_Run, 0));
    EXPECT_EQ(2u, m_mft->FindOutPin(0)->GetState());
    EXPECT_EQ(2u, Manager()->GetStreamState(0));
    EXPECT_NE(nullptr, Manager()->GetUseCase(UC_TYPE_VIDEO));
    UINT64 size = 0;
    ASSERT_EQ(S_OK, other->GetUINT64(MF_MT_FRAME_SIZE, &size));
    EXPECT_EQ(static_cast<UINT32>(size >> 32), Manager()->StreamFormat(0).width);
}

// Every state change hands the pin the requested type before the use-case manager acts on it: a pause and a stop
// with another type leave the pin holding that type, as a start does (a paused pin reports the closed state 0).
TEST_F(StreamingTest, ThePinTakesTheRequestedTypeInEveryStateChange)
{
    ComPtr<IMFMediaType> first = PreviewType();
    ComPtr<IMFMediaType> other;
    ASSERT_EQ(S_OK, m_mft->GetOutputAvailableType(0, 1, other.GetAddressOf()));
    const struct
    {
        const char *name;
        IMFMediaType *type;
        DeviceStreamState state;
        UINT32 pinState;
    } steps[] = {{"start", first.Get(), DeviceStreamState_Run, 2},
                 {"pause with another type", other.Get(), DeviceStreamState_Pause, 0},
                 {"stop with the first type", first.Get(), DeviceStreamState_Stop, 0},
                 {"stop again with another type", other.Get(), DeviceStreamState_Stop, 0}};
    for (const auto &step : steps)
    {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, step.type, step.state, 0));
        COutPin *pin = m_mft->FindOutPin(0);
        EXPECT_EQ(step.pinState, pin->GetState());
        ComPtr<IMFMediaType> held;
        ASSERT_EQ(S_OK, pin->getMediaType(held.GetAddressOf()));
        EXPECT_EQ(step.type, held.Get());
        // The pin's frame information is what the requested type's internal type matched.
        ComPtr<IMFMediaType> internal;
        internal.Attach(pin->GetInternalMediaType(step.type));
        ASSERT_NE(nullptr, internal);
        FrameFormatInfo matched = {};
        matched.frameRate = 30;
        ASSERT_EQ(S_OK, FillFrameFormatInfo(internal.Get(), &matched));
        const FrameFormatInfo &info = pin->GetFrameInfo();
        EXPECT_EQ(matched.width, info.width);
        EXPECT_EQ(matched.height, info.height);
        EXPECT_EQ(0, std::memcmp(matched.formatTag, info.formatTag, sizeof(info.formatTag)));
        EXPECT_EQ(matched.stride, info.stride);
        EXPECT_EQ(matched.frameRate, info.frameRate);
    }
}

// Stills set up as a burst (the 3A controller's still-capture mode 1, as a variable photo sequence sets it) run
// the burst use case on the burst graph entry; with the dual still pipeline (the default) the normal still's use
// case runs beside it on the same entry, without it (an integrator's choice) the burst runs alone.
class BurstStreamingTest : public StreamingTest
{
  protected:
    void CheckStillUseCases(bool dualStill)
    {
        struct Case
        {
            UINT32 kind;
            int32_t key;
            bool burst;
            bool still;
        };
        const Case cases[] = {{1, 1140, true, dualStill}, {0, 1100, false, true}};
        for (const Case &c : cases)
        {
            SCOPED_TRACE(c.kind);
            ComPtr<IMFMediaType> record = OfferedType(1, MFVideoFormat_NV12, 1920, 1080);
            ComPtr<IMFMediaType> still = OfferedType(2, MFImageFormat_JPEG, 4096, 3072);
            ASSERT_NE(nullptr, record.Get());
            ASSERT_NE(nullptr, still.Get());
            m_mft->Get3AController()->SetStillKind(c.kind);
            ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(1, record.Get(), DeviceStreamState_Run, 0));
            ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(2, still.Get(), DeviceStreamState_Run, 0));
            EXPECT_EQ(c.key, m_mft->GetGraphConfigManager()->GetSettingsKey());
            EXPECT_EQ(c.burst, Manager()->GetUseCase(UC_TYPE_BURST) != nullptr);
            EXPECT_EQ(c.still, Manager()->GetUseCase(UC_TYPE_STILL) != nullptr);
            EXPECT_EQ(S_OK, m_mft->SetOutputStreamState(2, still.Get(), DeviceStreamState_Stop, 0));
            EXPECT_EQ(S_OK, m_mft->SetOutputStreamState(1, record.Get(), DeviceStreamState_Stop, 0));
        }
        m_mft->Get3AController()->SetStillKind(0);
    }
};

class SingleStillBurstStreamingTest : public BurstStreamingTest
{
  protected:
    void BeforeInitialise() override
    {
        SetIntegratorSettings({{L"EnableDualStillPipeline", 0}});
    }
};

TEST_F(BurstStreamingTest, ABurstRunsBesideTheNormalStillOnTheBurstEntry)
{
    CheckStillUseCases(true);
}

TEST_F(SingleStillBurstStreamingTest, ABurstStillRunsTheBurstUseCaseAloneOnTheBurstEntry)
{
    CheckStillUseCases(false);
}

// A type the stream does not offer (here a coded type without the integrator's encoder setting) is refused before
// the pipeline starts anything: no use case, no raw stream, no PSYS session begun; the offered type then streams.
TEST_F(StreamingTest, ATypeTheStreamDoesNotOfferStartsNothing)
{
    ComPtr<IMFMediaType> offered = PreviewType(), coded;
    ASSERT_EQ(S_OK, MFCreateMediaType(coded.GetAddressOf()));
    ASSERT_EQ(S_OK, offered->CopyAllItems(coded.Get()));
    ASSERT_EQ(S_OK, coded->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264));
    EXPECT_EQ(MF_E_INVALIDMEDIATYPE, m_mft->SetOutputStreamState(0, coded.Get(), DeviceStreamState_Run, 0));
    EXPECT_EQ(0u, m_mft->FindOutPin(0)->GetState());
    EXPECT_EQ(0u, Manager()->GetStreamState(0));
    EXPECT_EQ(nullptr, Manager()->GetUseCase(UC_TYPE_VIDEO));
    EXPECT_EQ(0u, m_mft->FindInPin(3)->GetState());
    EXPECT_EQ(0u, Knob(ORVEX_SIMCAMERA_PSYS_BEGIN)) << "a refused start begins no session";
    EXPECT_EQ(Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN), Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE));

    EXPECT_EQ(S_OK, m_mft->SetOutputStreamState(0, offered.Get(), DeviceStreamState_Run, 0));
    EXPECT_EQ(2u, m_mft->FindOutPin(0)->GetState());
    EXPECT_EQ(1u, Knob(ORVEX_SIMCAMERA_PSYS_BEGIN));
    EXPECT_EQ(S_OK, m_mft->SetOutputStreamState(0, offered.Get(), DeviceStreamState_Stop, 0));
}

TEST_F(StreamingTest, RefusedBracketGivesUnexpectedWithoutAChange)
{
    SetKnob(ORVEX_SIMCAMERA_PSYS_REFUSE_BRACKET, 21);
    ComPtr<IMFMediaType> type = PreviewType();
    EXPECT_EQ(E_UNEXPECTED, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
    EXPECT_EQ(0u, m_mft->FindOutPin(0)->GetState());
    EXPECT_EQ(0u, Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE));
    // A driver that takes the request on its last try lets the change through.
    SetKnob(ORVEX_SIMCAMERA_PSYS_REFUSE_BRACKET, 20);
    EXPECT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
    EXPECT_EQ(2u, m_mft->FindOutPin(0)->GetState());
}

// A frame carries the settings the 3A step published for it: the statistics come in through the owner message (the
// pipe controller's decode of the camera's statistics), the frame step runs as its work item would, and the preview
// frame's metadata holds the exposure and ISO of the frame's own entry, not of a stand-in; nothing invents settings
// for it. The frame is one late enough in the stream for the AE results to have reached its entry.
void StreamingTest::CheckAPreviewFrameCarriesItsSettings(const std::function<void()> &afterStart)
{
    ComPtr<IMFMediaType> type = PreviewType();
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
    if (afterStart)
        afterStart();
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    // The simulated graph gives the output kernels no geometry; the use case's block as one that does.
    DriverStreamSettings block = Manager()->DriverSettingsCopy();
    block.in41023 = {1920, 1092};
    block.out41023 = {1920, 1080};
    block.outputKernels0.out41165 = {1920, 1080};
    block.outputKernels0.out18275 = {1920, 1080};
    ASSERT_TRUE(m_mft->ApplyStreamSettings(&block, nullptr, 0, type.Get(), 2, 0));
    // Statistics for frames 1 to 4 come in through the owner message (the pipe controller's decode of the camera's
    // statistics) and the frame step runs for each on the controller's own work item: the stream start gave the 3A
    // side the transform's queue, as no pipeline handed one over here. The first frames of a stream carry no
    // exposure: no AE result came before them.
    ComPtr<IKsControl> control;
    ASSERT_EQ(S_OK, m_filter.As(&control));
    CIspSettingsQueue &queue = controller->GetFrameSettingsQueue();
    IspFrameKey key = {};
    IspSettingsEntry *entry = nullptr;
    bool fellBack = true;
    UINT32 index = kIspNoEntry;
    constexpr UINT32 kFrames = 4;
    for (UINT32 frame = 1; frame <= kFrames; ++frame)
    {
        std::vector<BYTE> statistics(kSim3AStatisticsSize + kSim3AMotionRecordSize);
        KSPROPERTY property{};
        property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
        property.Id = ORVEX_SIM3A_RENDER;
        property.Flags = KSPROPERTY_TYPE_GET;
        ULONG returned = 0;
        ASSERT_EQ(S_OK, control->KsProperty(&property, sizeof(property), statistics.data(),
                                            static_cast<ULONG>(statistics.size()), &returned));
        const ka_p2p_decode_cache_output decode = {statistics.data(), returned};
        CallbackParams notice{};
        notice.type = HAL_REQUEST_STATISTICS;
        notice.buffer = reinterpret_cast<uintptr_t>(&decode);
        notice.Parametersize = frame;
        ASSERT_EQ(1u, CMultipinMft::OnHalCallback(m_mft, &notice) & 0xFF) << frame;
        EXPECT_EQ(frame % kStatisticsSlots, controller->GetStatisticsWriteIndex()) << "frame " << frame << " taken";
        // Waited for by the frame it published, however long the step takes on a loaded machine.
        auto published = [&] { return queue.GetLatestPublishedFrame() == frame; };
        for (int i = 0; i < 6000 && !published(); ++i)
            Sleep(5);
        ASSERT_TRUE(published()) << "the 3A step ran on frame " << frame;
        // The frame's own entry, published before it is asked for: no stand-in.
        key.frameNumber = frame;
        index = queue.GetEntryForFrame(&key, &entry, &fellBack);
        ASSERT_NE(kIspNoEntry, index) << frame;
        ASSERT_NE(nullptr, entry);
        EXPECT_FALSE(fellBack) << "frame " << frame << " was not published";
        EXPECT_EQ(frame, entry->frameKey.frameNumber);
        if (frame < kFrames)
            queue.ReleaseEntry(index, &entry);
    }
    const UINT32 entryExposureUs = entry->exposureTime, entryIso = entry->isoSpeed;
    EXPECT_LT(0u, entryExposureUs) << "the AE results reach frame " << kFrames;
    EXPECT_LT(0u, entryIso);
    queue.ReleaseEntry(index, &entry);
    // The source's next frame is the last one the 3A step published.
    SetKnob(ORVEX_SIMCAMERA_FRAME_NUMBER, kFrames);
    ASSERT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));
    DWORD status = 0;
    IMFSample *input = NextSourceSample();
    ASSERT_NE(nullptr, input);
    LONGLONG time = 0;
    input->GetSampleTime(&time);
    ASSERT_EQ(S_OK, m_mft->ProcessInput(0, input, 0));
    for (int i = 0; i < 200 && m_haveOutput == 0; ++i)
        Sleep(5);
    ASSERT_EQ(1u, m_haveOutput.load());
    MFT_OUTPUT_DATA_BUFFER out{};
    out.dwStreamID = 0;
    ASSERT_EQ(S_OK, m_mft->ProcessOutput(0, 1, &out, &status));
    ASSERT_NE(nullptr, out.pSample);
    ComPtr<IMFSample> sample;
    sample.Attach(out.pSample);
    LONGLONG outTime = -1;
    sample->GetSampleTime(&outTime);
    EXPECT_EQ(time, outTime);
    ComPtr<IMFAttributes> metadata;
    ASSERT_EQ(S_OK, sample->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(metadata.GetAddressOf())));
    UINT32 iso = 0;
    UINT64 exposure = 0;
    EXPECT_EQ(S_OK, metadata->GetUINT32(MF_CAPTURE_METADATA_ISO_SPEED, &iso));
    EXPECT_EQ(S_OK, metadata->GetUINT64(MF_CAPTURE_METADATA_EXPOSURE_TIME, &exposure));
    EXPECT_EQ(entryIso, iso);
    EXPECT_EQ(static_cast<UINT64>(entryExposureUs) * 10, exposure);
    auto *pin = static_cast<CCaptureOutPin *>(m_mft->FindOutPin(0));
    EXPECT_EQ(1u, pin->GetMetadataWritten());
    EXPECT_EQ(0u, pin->GetMetadataFallbacks()) << "the frame's metadata came from a stand-in entry";
    // The frame's entry took its scanline times from the use case's block and the sensor mode's line timing.
    EXPECT_EQ(1u, pin->GetScanlineTimesStored());
    index = queue.GetEntryForFrame(&key, &entry, &fellBack);
    ASSERT_NE(kIspNoEntry, index);
    EXPECT_LT(0u, entry->exposureStartTime);
    EXPECT_LT(entry->exposureStartTime, entry->exposureEndTime);
    EXPECT_EQ(0u, entry->timingWord);
    EXPECT_EQ(kScanlineDirectionTopDown, entry->timingKind);
    queue.ReleaseEntry(index, &entry);
}

TEST_F(StreamingTest, PreviewFramesComeOutWithTheirSettings)
{
    CheckAPreviewFrameCarriesItsSettings();
}

// A zoomed preview: the GPU engine writes each frame into a sample of its own, and that delivered sample carries the
// frame's metadata and time.
class ZoomedStreamingTest : public StreamingTest
{
  protected:
    void BeforeInitialise() override
    {
        SetIntegratorSettings({{L"EnableGfxVpp", 1}, {L"EnableExtZoom", 1}});
    }
};

TEST_F(ZoomedStreamingTest, ZoomedPreviewFramesCarryTheirSettings)
{
    CheckAPreviewFrameCarriesItsSettings([this] {
        ASSERT_NE(nullptr, m_mft->GetGfxPelox());
        m_mft->FindOutPin(0)->SetGpuZoomFactor(2.0f);
    });
    auto *pin = static_cast<CCaptureOutPin *>(m_mft->FindOutPin(0));
    EXPECT_EQ(1u, pin->GetChainFlag(3)) << "the GPU engine zooms the preview";
    EXPECT_EQ(1u, pin->GetGpuUploads()) << "the driver's frame went into a texture for the GPU engine";
}

// The graphics device going away under a zoomed preview: the frames the pin cannot process carry
// DXGI_ERROR_DEVICE_REMOVED to the transform, which tells the pipeline once by MEError with it, not once a frame, and
// delivers nothing. A device the pipeline hands over then takes the GPU work and frames come out again; the loss of
// that device is told again.
TEST_F(ZoomedStreamingTest, ARemovedGraphicsDeviceIsToldOnceAndANewOneStreamsAgain)
{
    ComPtr<IMFMediaType> type = PreviewType();
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
    ASSERT_NE(nullptr, m_mft->GetGfxPelox());
    auto *pin = static_cast<CCaptureOutPin *>(m_mft->FindOutPin(0));
    pin->SetGpuZoomFactor(2.0f);
    ASSERT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));
    // Feeds one frame; the delivered sample when one comes out, else null once its work has failed.
    auto feed = [&]() -> ComPtr<IMFSample> {
        const UINT32 outputs = m_haveOutput, failed = pin->GetFailedFrames();
        IMFSample *input = NextSourceSample();
        EXPECT_NE(nullptr, input);
        if (input == nullptr)
            return nullptr;
        EXPECT_EQ(S_OK, m_mft->ProcessInput(0, input, 0));
        for (int i = 0; i < 2000 && m_haveOutput == outputs && pin->GetFailedFrames() == failed; ++i)
            Sleep(5);
        ComPtr<IMFSample> sample;
        if (m_haveOutput == outputs)
            return sample;
        MFT_OUTPUT_DATA_BUFFER out{};
        DWORD status = 0;
        EXPECT_EQ(S_OK, m_mft->ProcessOutput(0, 1, &out, &status));
        sample.Attach(out.pSample);
        return sample;
    };
    ASSERT_NE(nullptr, feed().Get()) << "the engine zooms the frames";
    ComPtr<ID3D11Device> removed;
    ASSERT_EQ(S_OK, m_mft->GetCurrentD3D11Device()->QueryInterface(IID_PPV_ARGS(removed.GetAddressOf())));
    ASSERT_EQ(removed.Get(), m_mft->GetGfxPelox()->GetDevice());
    ASSERT_EQ(S_OK, OrvexD3D11RemoveDevice(removed.Get(), DXGI_ERROR_DEVICE_HUNG));
    for (UINT32 frame = 1; frame <= 3; ++frame)
    {
        EXPECT_EQ(nullptr, feed().Get()) << frame;
        EXPECT_EQ(frame, pin->GetFailedFrames());
    }
    EXPECT_EQ(1u, m_haveOutput.load());
    for (int i = 0; i < 400 && Errors().empty(); ++i)
        Sleep(5);
    ASSERT_FALSE(Errors().empty()) << "the pipeline was told nothing";
    EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED, Errors()[0]) << "the failing call's status, not E_FAIL";

    // The pipeline's new device: the engine is made on it, and with the zoom asked again the frames come out.
    ComPtr<ID3D11Device> device;
    ComPtr<IMFDXGIDeviceManager> manager;
    UINT token = 0;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      device.GetAddressOf(), nullptr, nullptr));
    ASSERT_EQ(S_OK, MFCreateDXGIDeviceManager(&token, manager.GetAddressOf()));
    ASSERT_EQ(S_OK, manager->ResetDevice(device.Get(), token));
    ASSERT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(manager.Get())));
    ASSERT_NE(nullptr, m_mft->GetGfxPelox());
    EXPECT_EQ(device.Get(), m_mft->GetGfxPelox()->GetDevice());
    pin->SetGpuZoomFactor(2.0f);
    ComPtr<IMFSample> again = feed();
    ASSERT_NE(nullptr, again.Get()) << "the new device streams";
    ComPtr<IMFMediaBuffer> buffer;
    ComPtr<IMFDXGIBuffer> dxgi;
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_EQ(S_OK, again->GetBufferByIndex(0, buffer.GetAddressOf()));
    ASSERT_EQ(S_OK, buffer.As(&dxgi));
    ASSERT_EQ(S_OK, dxgi->GetResource(IID_PPV_ARGS(texture.GetAddressOf())));
    ComPtr<ID3D11Device> owner;
    texture->GetDevice(owner.GetAddressOf());
    EXPECT_EQ(device.Get(), owner.Get());
    // Events go out in order: every failed frame's came before this frame's output.
    EXPECT_EQ(std::vector<HRESULT>{DXGI_ERROR_DEVICE_REMOVED}, Errors()) << "once, not once a frame";

    ASSERT_EQ(S_OK, OrvexD3D11RemoveDevice(device.Get(), DXGI_ERROR_DEVICE_REMOVED));
    EXPECT_EQ(nullptr, feed().Get());
    EXPECT_EQ(nullptr, feed().Get());
    for (int i = 0; i < 400 && Errors().size() < 2; ++i)
        Sleep(5);
    EXPECT_EQ((std::vector<HRESULT>{DXGI_ERROR_DEVICE_REMOVED, DXGI_ERROR_DEVICE_REMOVED}), Errors());
}

// A transform that notes, for every GPU-path update it is asked for, the stream, the preview and record pins' states
// and the 3A controller's streaming mode and frame-rate state as the update finds them. The use-case manager sets
// those two after its update, the transform's own steps after the manager's change.
class PipeUpdateRecorder : public TestMft
{
  public:
    struct Call
    {
        INT32 stream;
        UINT32 preview, record;
        UINT32 streamingMode, frameRateState;
        bool operator==(const Call &) const = default;
    };
    void UpdateStreamingPipe(INT32 streamId) override
    {
        CAdvCI3A *controller = Get3AController();
        calls.push_back({streamId, FindOutPin(0)->GetState(), FindOutPin(1)->GetState(),
                         controller != nullptr ? controller->GetStreamingMode() : 99u,
                         controller != nullptr ? controller->GetFrameRateState() : 99u});
        CMultipinMft::UpdateStreamingPipe(streamId);
    }
    std::vector<Call> calls;
};

void PrintTo(const PipeUpdateRecorder::Call &c, std::ostream *os)
{
    *os << "{stream " << c.stream << ", pins " << c.preview << "/" << c.record << ", streaming mode " << c.streamingMode
        << ", frame-rate state " << c.frameRateState << "}";
}

class PipeUpdateTest : public StreamingTest
{
  protected:
    TestMft *MakeTransform() override
    {
        m_recorder = new PipeUpdateRecorder();
        return m_recorder;
    }
    // GPU zoom, with the GPU engine (the pipe-update switch on) or without one.
    void BeforeInitialise() override
    {
        if (GpuEngine())
            SetIntegratorSettings({{L"EnableGfxVpp", 1}, {L"EnableExtZoom", 1}});
        else
            SetIntegratorSettings({{L"EnableGfxVpp", 0}, {L"EnableExtZoom", 1}});
    }
    virtual bool GpuEngine() const
    {
        return true;
    }
    UINT32 Role(DWORD stream)
    {
        return m_mft->FindOutPin(stream)->GetDualStreamRole();
    }
    PipeUpdateRecorder *m_recorder = nullptr;
};

class PipeUpdateWithoutEngineTest : public PipeUpdateTest
{
  protected:
    bool GpuEngine() const override
    {
        return false;
    }
};

// The use-case manager updates the GPU path inside the change, after it started or stopped the pins and before it
// tells the 3A controller the streaming mode (and, for the record stream, the frame-rate state): the update sees
// the pins as the change leaves them. A pause is the transform's own (the manager plans nothing for it), so the
// update runs again on the paused pin, and the dual-stream roles end with the pair.
TEST_F(PipeUpdateTest, TheManagerUpdatesTheGpuPathAfterItsPinChanges)
{
    using Call = PipeUpdateRecorder::Call;
    ComPtr<IMFMediaType> preview = PreviewType();
    ComPtr<IMFMediaType> record = OfferedType(1, MFVideoFormat_NV12, 1920, 1080);
    ASSERT_NE(nullptr, record.Get());
    const struct
    {
        const char *name;
        DWORD stream;
        IMFMediaType *type;
        DeviceStreamState state;
        std::vector<Call> calls;
        bool paired; // the pins play producer and consumer afterwards
    } steps[] = {
        {"preview starts", 0, preview.Get(), DeviceStreamState_Run, {{0, 2, 0, 0, 0}}, false},
        {"record starts", 1, record.Get(), DeviceStreamState_Run, {{1, 2, 2, 1, 0}}, true},
        {"record pauses", 1, record.Get(), DeviceStreamState_Pause, {{1, 2, 2, 1, 1}, {1, 2, 0, 1, 1}}, false},
        // The manager keeps a paused video stream's state and answers the start at once; the pin starts here.
        {"record runs again", 1, record.Get(), DeviceStreamState_Run, {{1, 2, 2, 1, 1}}, true},
        {"preview stops", 0, preview.Get(), DeviceStreamState_Stop, {{0, 0, 2, 1, 1}}, false},
    };
    for (const auto &step : steps)
    {
        SCOPED_TRACE(step.name);
        m_recorder->calls.clear();
        ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(step.stream, step.type, step.state, 0));
        EXPECT_EQ(step.calls, m_recorder->calls);
        if (step.paired)
        {
            EXPECT_EQ(3u, Role(0) + Role(1));
            EXPECT_NE(Role(0), Role(1));
        }
        else
        {
            EXPECT_EQ(0u, Role(0));
            EXPECT_EQ(0u, Role(1));
        }
    }
}

// Without a GPU engine the pipe-update switch is off: the preview and record streams run without any update, and
// neither pin takes a dual-stream role (a consumer would wait for copies that no engine makes).
TEST_F(PipeUpdateWithoutEngineTest, NoUpdateRunsWhileTheSwitchIsOff)
{
    ComPtr<IMFMediaType> preview = PreviewType();
    ComPtr<IMFMediaType> record = OfferedType(1, MFVideoFormat_NV12, 1920, 1080);
    ASSERT_NE(nullptr, record.Get());
    ASSERT_EQ(nullptr, m_mft->GetGfxPelox());
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, preview.Get(), DeviceStreamState_Run, 0));
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(1, record.Get(), DeviceStreamState_Run, 0));
    EXPECT_EQ(2u, m_mft->FindOutPin(0)->GetState());
    EXPECT_EQ(2u, m_mft->FindOutPin(1)->GetState());
    EXPECT_TRUE(m_recorder->calls.empty());
    EXPECT_EQ(0u, Role(0));
    EXPECT_EQ(0u, Role(1));
    EXPECT_EQ(S_OK, m_mft->SetOutputStreamState(1, record.Get(), DeviceStreamState_Stop, 0));
    EXPECT_EQ(S_OK, m_mft->SetOutputStreamState(0, preview.Get(), DeviceStreamState_Stop, 0));
    EXPECT_TRUE(m_recorder->calls.empty());
}

// A single photo the application asked to confirm: the first preview frame the capture pin finishes after the
// trigger goes to the confirmation callback, once; the frame is still delivered.
TEST_F(StreamingTest, ASinglePhotoIsConfirmedWithTheNextPreviewFrame)
{
    ComPtr<ConfirmationCallback> callback;
    callback.Attach(new ConfirmationCallback);
    ASSERT_EQ(S_OK, m_mft->SetPhotoConfirmationCallback(callback.Get()));
    BYTE trigger[32] = {};
    const ULONG single = 0x4;
    std::memcpy(trigger + 28, &single, sizeof(single));
    KSPROPERTY property{};
    property.Set = PROPSETID_VIDCAP_VIDEOCONTROL;
    property.Id = 3;
    property.Flags = KSPROPERTY_TYPE_SET;
    ULONG returned = 0;
    ASSERT_EQ(S_OK, m_mft->KsProperty(&property, sizeof(property), trigger, sizeof(trigger), &returned));
    ASSERT_EQ(1u, m_mft->GetPhotoConfirmationPending());
    ComPtr<IMFMediaType> type = PreviewType();
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
    ASSERT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));
    DWORD status = 0;
    for (UINT32 fed = 0; fed < 2; ++fed)
    {
        IMFSample *input = NextSourceSample();
        ASSERT_NE(nullptr, input);
        // The transform takes the sample's reference over.
        ASSERT_EQ(S_OK, m_mft->ProcessInput(0, input, 0));
        for (int i = 0; i < 400 && m_haveOutput < fed + 1; ++i)
            Sleep(5);
        ASSERT_EQ(fed + 1, m_haveOutput.load());
        MFT_OUTPUT_DATA_BUFFER out{};
        ASSERT_EQ(S_OK, m_mft->ProcessOutput(0, 1, &out, &status));
        ASSERT_NE(nullptr, out.pSample) << "the confirmed frame is delivered too";
        out.pSample->Release();
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(callback->done, 30000));
        EXPECT_EQ(1u, callback->frames.load()) << "frame " << fed << ": one confirmation for one photo";
        EXPECT_EQ(0u, m_mft->GetPhotoConfirmationPending());
    }
    EXPECT_EQ(1u, m_mft->TakeConfirmedFrame());
    EXPECT_EQ(0u, m_mft->TakeConfirmedFrame());
}

// While the controller gates frames the transform counts its input frames, and the synchronous tone-mapping job's
// gate opens on the fifth, which starts the count again; without gating every frame passes and none is counted.
TEST_F(StreamingTest, FrameGatingOpensTheToneMappingGateOnEveryFifthFrame)
{
    ComPtr<IMFMediaType> type = PreviewType();
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
    ASSERT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));
    auto feed = [&]() {
        MFT_OUTPUT_DATA_BUFFER buffer{};
        DWORD status = 0;
        for (int i = 0; i < 400 && buffer.pSample == nullptr; ++i)
        {
            const HRESULT hr = m_source->ProcessOutput(0, 1, &buffer, &status);
            ASSERT_TRUE(hr == S_OK || hr == MF_E_TRANSFORM_NEED_MORE_INPUT) << std::hex << hr;
            if (buffer.pSample == nullptr)
                Sleep(5);
        }
        ASSERT_NE(nullptr, buffer.pSample);
        ASSERT_EQ(S_OK, m_mft->ProcessInput(0, buffer.pSample, 0));
    };
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    feed();
    EXPECT_EQ(0u, m_mft->GetFrameGatingCount());
    EXPECT_TRUE(m_mft->PassFrameGate());
    controller->SetFrameGating(true);
    for (UINT32 frame = 1; frame <= 5; ++frame)
    {
        SCOPED_TRACE(frame);
        feed();
        ASSERT_EQ(frame, m_mft->GetFrameGatingCount());
        if (frame < 5)
        {
            EXPECT_FALSE(m_mft->PassFrameGate());
        }
    }
    EXPECT_TRUE(m_mft->PassFrameGate());
    EXPECT_EQ(0u, m_mft->GetFrameGatingCount());
    EXPECT_FALSE(m_mft->PassFrameGate());
    controller->SetFrameGating(false);
}

TEST_F(StreamingTest, ControlCompletionFiresItsOneShotEvents)
{
    struct
    {
        UINT32 flags;
        bool fired[4]; // controls 22, 13, 12, 11
    } cases[] = {
        // 0x408: with 0x400 set the mode bits decide, and bit 0x1 is clear, so nothing fires.
        {0x8, {true, false, false, false}}, {0x408, {false, false, false, false}}, {0x409, {false, true, false, false}},
        {0x7, {false, true, true, true}},   {0x2, {false, false, true, false}},    {0x0, {false, false, false, false}},
    };
    const ULONG ids[4] = {22, 13, 12, 11};
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    for (const auto &c : cases)
    {
        HANDLE events[4] = {};
        KSEVENTDATA data[4] = {};
        for (int i = 0; i < 4; ++i)
        {
            events[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            data[i].NotificationType = KSEVENTF_EVENT_HANDLE;
            data[i].EventHandle.Event = events[i];
            KSEVENT event{};
            event.Set = KSEVENTSETID_ExtendedCameraControl;
            event.Id = ids[i];
            event.Flags = KSEVENT_TYPE_ONESHOT;
            ULONG returned = 0;
            ASSERT_EQ(S_OK,
                      m_mft->GetEventHandler()->KsEvent(&event, sizeof(event), &data[i], sizeof(data[i]), &returned));
        }
        BYTE record[32] = {};
        std::memcpy(record + 24, &c.flags, 4);
        EXPECT_EQ(S_OK, controller->FireClassCallback(2, record));
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(c.fired[i], WaitForSingleObject(events[i], 0) == WAIT_OBJECT_0)
                << "flags 0x" << std::hex << c.flags << " control " << std::dec << ids[i];
            CloseHandle(events[i]);
        }
        m_mft->GetEventHandler()->CloseAllEvents();
    }
}

TEST_F(StreamingTest, OtherCallbacksCountAndStore)
{
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(S_OK, controller->FireClassCallback(1, nullptr));
    EXPECT_EQ(S_OK, controller->FireClassCallback(1, nullptr));
    EXPECT_EQ(2u, m_mft->GetPhotoTriggerCount());
    EXPECT_EQ(S_OK, controller->FireClassCallback(0, nullptr));
    EXPECT_EQ(1u, m_mft->GetStillFramesRequested());
    EXPECT_EQ(1u, Manager()->GetStillFrameCount());
    const float window[3] = {0.25f, 0.125f, 0.5f};
    EXPECT_EQ(S_OK, controller->FireClassCallback(5, const_cast<float *>(window)));
    EXPECT_FLOAT_EQ(0.5f, m_mft->GetDigitalWindow()[2]);
    UINT32 flip = 1;
    EXPECT_EQ(S_OK, controller->FireClassCallback(7, &flip));
    EXPECT_EQ(1u, m_mft->GetFlipMode());
    EXPECT_EQ(S_OK, controller->FireClassCallback(3, nullptr));
    EXPECT_EQ(1, controller->GetMayUseGpu());
    EXPECT_EQ(E_INVALIDARG, controller->FireClassCallback(8, nullptr));
}

TEST_F(StreamingTest, SmallInterfacesAnswerAsThePipelineExpects)
{
    EXPECT_EQ(E_INVALIDARG, m_mft->SetPhotoConfirmationCallback(nullptr));
    GUID format = GUID_NULL;
    EXPECT_EQ(S_OK, m_mft->SetPixelFormat(MFVideoFormat_YUY2));
    EXPECT_EQ(S_OK, m_mft->GetPixelFormat(&format));
    EXPECT_EQ(MFVideoFormat_YUY2, format);
    EXPECT_EQ(E_POINTER, m_mft->GetPixelFormat(nullptr));

    ComPtr<IMFCapturePhotoConfirmation> confirmation;
    EXPECT_EQ(S_OK, m_mft->GetService(GUID_NULL, IID_IMFCapturePhotoConfirmation,
                                      reinterpret_cast<void **>(confirmation.GetAddressOf())));
    EXPECT_NE(nullptr, confirmation.Get());
    void *other = nullptr;
    EXPECT_EQ(MF_E_UNSUPPORTED_SERVICE, m_mft->GetService(GUID_NULL, IID_IMFTransform, &other));

    EXPECT_EQ(E_INVALIDARG, m_mft->SetDefaultAllocator(0, nullptr));
    EXPECT_EQ(S_OK, m_mft->SetDefaultAllocator(0, confirmation.Get()));
    DWORD input = 77;
    MFSampleAllocatorUsage usage = MFSampleAllocatorUsage_UsesProvidedAllocator;
    EXPECT_EQ(S_OK, m_mft->GetAllocatorUsage(0, &input, &usage));
    EXPECT_EQ(MFSampleAllocatorUsage_DoesNotAllocate, usage);
    EXPECT_EQ(0u, input);
    input = 77;
    EXPECT_EQ(S_OK, m_mft->GetAllocatorUsage(9, &input, &usage));
    EXPECT_EQ(77u, input) << "an output without an input leaves the id alone";
    EXPECT_EQ(E_INVALIDARG, m_mft->GetAllocatorUsage(0, nullptr, &usage));

    DWORD queue = 0;
    ASSERT_EQ(S_OK, MFAllocateWorkQueue(&queue));
    EXPECT_EQ(S_OK, m_mft->SetWorkQueueEx(queue, 1));
    EXPECT_EQ(queue, m_mft->GetWorkQueueId());
    EXPECT_NE(0xFFFFFFFFu, static_cast<CCaptureOutPin *>(m_mft->FindOutPin(0))->GetWorkQueue());
    MFUnlockWorkQueue(queue);
}

// A pipeline that never hands a work queue over: the first stream start gives the 3A side and tone mapping the
// transform's own queue, so that the controller's frame and control events have their work items; a queue handed
// over later reaches the pins and tone mapping, and the controller keeps the callbacks it has. A queue handed over
// before the start is the one the 3A side gets.
class WorkQueueTest : public StreamingTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(WorkQueueTest, The3ASideGetsAWorkQueueWithOrWithoutThePipelines)
{
    const bool handedFirst = GetParam();
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(nullptr, controller->GetWorkQueueCallback()) << "nothing runs the 3A events before a start";
    EXPECT_EQ(0xFFFFFFFFu, m_mft->GetLtm()->GetWorkQueue());
    DWORD queue = 0;
    ASSERT_EQ(S_OK, MFAllocateWorkQueue(&queue));
    if (handedFirst)
    {
        ASSERT_EQ(S_OK, m_mft->SetWorkQueueEx(queue, 0));
    }
    ComPtr<IMFMediaType> type = PreviewType();
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
    C3AWorkQueueAsyncCallback *callback = controller->GetWorkQueueCallback();
    ASSERT_NE(nullptr, callback);
    DWORD flags = 1, callbackQueue = 0;
    ASSERT_EQ(S_OK, callback->GetParameters(&flags, &callbackQueue));
    EXPECT_EQ(handedFirst ? queue : static_cast<DWORD>(MFASYNC_CALLBACK_QUEUE_MULTITHREADED), callbackQueue);
    const DWORD ltmQueue = m_mft->GetLtm()->GetWorkQueue();
    EXPECT_NE(0xFFFFFFFFu, ltmQueue) << "tone mapping has its serial queue";
    // A stop and a second start change nothing.
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Stop, 0));
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
    EXPECT_EQ(callback, controller->GetWorkQueueCallback());
    EXPECT_EQ(ltmQueue, m_mft->GetLtm()->GetWorkQueue());
    if (!handedFirst)
    {
        // The pipeline's queue, late: the pins and tone mapping take it, the controller's callbacks stay.
        auto *pin = static_cast<CCaptureOutPin *>(m_mft->FindOutPin(0));
        const DWORD pinQueue = pin->GetWorkQueue();
        ASSERT_EQ(S_OK, m_mft->SetWorkQueueEx(queue, 0));
        EXPECT_EQ(queue, m_mft->GetWorkQueueId());
        EXPECT_NE(pinQueue, pin->GetWorkQueue());
        EXPECT_NE(ltmQueue, m_mft->GetLtm()->GetWorkQueue());
        EXPECT_EQ(callback, controller->GetWorkQueueCallback());
    }
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Stop, 0));
    MFUnlockWorkQueue(queue);
}

INSTANTIATE_TEST_SUITE_P(HandedOver, WorkQueueTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "BeforeTheStart" : "NeverOrLate");
                         });

TEST_F(StreamingTest, ShutdownTakesTheTransformApartOnce)
{
    MFSHUTDOWN_STATUS status = MFSHUTDOWN_INITIATED;
    EXPECT_EQ(MF_E_INVALIDREQUEST, m_mft->GetShutdownStatus(&status));
    ComPtr<IMFMediaType> type = PreviewType();
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
    ASSERT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));

    EXPECT_EQ(S_OK, m_mft->Shutdown());
    EXPECT_EQ(S_OK, m_mft->GetShutdownStatus(&status));
    EXPECT_EQ(MFSHUTDOWN_COMPLETED, status);
    EXPECT_EQ(0u, m_mft->GetPsysDeviceHandle());
    EXPECT_EQ(1u, Knob(ORVEX_SIMCAMERA_PSYS_END)) << "streaming ends with the device";
    EXPECT_EQ(nullptr, m_mft->Get3AController());
    EXPECT_EQ(nullptr, m_mft->FindOutPin(0));
    void *extension = nullptr;
    EXPECT_EQ(MF_E_NOT_INITIALIZED, m_mft->GetExtensionControl(&extension));

    EXPECT_EQ(MF_E_SHUTDOWN, m_mft->Shutdown());
    EXPECT_EQ(MF_E_SHUTDOWN, m_mft->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));
    EXPECT_EQ(MF_E_SHUTDOWN, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
    EXPECT_EQ(MF_E_SHUTDOWN, m_mft->SetInputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
    DWORD outStatus = 0;
    MFT_OUTPUT_DATA_BUFFER out{};
    EXPECT_EQ(MF_E_SHUTDOWN, m_mft->ProcessOutput(0, 1, &out, &outStatus));
}

// The driver's effects block and restriction flag, read at initialisation and at each output change.
TEST_F(SimInitTest, DriverControlsReachTheController)
{
    const std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\"
                             "Services\\OrvexSimCamera\\Parameters]\n\"EnablePoorLightCondition\"=dword:00000001\n";
    ASSERT_EQ(ERROR_SUCCESS, OrvexRegLoadText(text));
    ComPtr<IKsControl> control;
    ASSERT_EQ(S_OK, m_filter.As(&control));
    auto set = [&](ULONG id, ULONG value) {
        KSPROPERTY property{};
        property.Set = ORVEX_SIMCAMERA_PROPSET;
        property.Id = id;
        property.Flags = KSPROPERTY_TYPE_SET;
        ULONG returned = 0;
        return control->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned);
    };
    ASSERT_EQ(S_OK, set(ORVEX_SIMCAMERA_DVS, 1));
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(1u, controller->GetDvsEnabled()) << "DVS word and EnablePoorLightCondition";
    EXPECT_EQ(2u, controller->GetWindowRequestState()) << "the identity window went to the controller";

    struct
    {
        ULONG restricted;
        UINT32 result, answer, dvs;
    } cases[] = {{0, 0, 1, 1}, {1, 1, 0, 0}};
    for (const auto &c : cases)
    {
        ASSERT_EQ(S_OK, set(ORVEX_SIMCAMERA_RESTRICTED, c.restricted));
        EXPECT_EQ(c.result, m_mft->SyncDriverRestrictionFlag());
        EXPECT_EQ(c.answer, Knob(ORVEX_SIMCAMERA_RESTRICTION_ANSWER));
        EXPECT_EQ(c.dvs, controller->GetDvsEnabled());
    }
    m_mft->Shutdown();
}

// A stream set running makes the transform a device of its own unless the driver restricts it; a device that passes
// the qualification is kept over the next start, and the extension object works on it. The effects object is
// suspended on a restricted stream without a qualified device (bits 0 and 1) and runs on the unrestricted one.
TEST_F(StreamingTest, RunningStreamGetsAQualifiedDeviceUnlessTheDriverRestrictsIt)
{
    struct
    {
        ULONG restricted;
        bool device;
        UINT32 suspend;
    } cases[] = {{1, false, 3}, {0, true, 0}};
    ComPtr<IMFMediaType> type = PreviewType();
    CAdvCIYoqa *effects = m_mft->GetExtControl()->GetYoqaControl();
    ASSERT_NE(nullptr, effects);
    for (const auto &c : cases)
    {
        SetKnob(ORVEX_SIMCAMERA_RESTRICTED, c.restricted);
        ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
        IUnknown *made = m_mft->GetCurrentD3D11Device();
        EXPECT_EQ(c.device, made != nullptr) << c.restricted;
        EXPECT_EQ(c.device ? 2u : 0u, m_mft->GetDeviceOrigin()) << c.restricted;
        EXPECT_EQ(c.suspend, effects->GetControlBits()) << c.restricted;
        if (made != nullptr)
        {
            ComPtr<ID3D11Device> device;
            ASSERT_EQ(S_OK, made->QueryInterface(IID_PPV_ARGS(device.GetAddressOf())));
            CMediaBufferCache *cache = m_mft->GetExtControl()->GetMediaBufferCache();
            ASSERT_NE(nullptr, cache);
            EXPECT_EQ(device.Get(), cache->GetDevice());
        }
        EXPECT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Stop, 0));
        EXPECT_EQ(made, m_mft->GetCurrentD3D11Device()) << "a stop keeps the device";
        if (made == nullptr)
            continue;
        ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
        EXPECT_EQ(made, m_mft->GetCurrentD3D11Device()) << "a qualified device is kept";
        EXPECT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Stop, 0));
    }
}

// A running stream's type reaches the effects object (its processing width on a 64-pixel multiple) only while the
// effects are not suspended: a restricted stream without a device leaves it without one.
TEST_F(StreamingTest, TheEffectsObjectTakesARunningStreamsTypeUnlessSuspended)
{
    CAdvCIYoqa *effects = m_mft->GetExtControl()->GetYoqaControl();
    ASSERT_NE(nullptr, effects);
    ComPtr<IMFMediaType> type = PreviewType();
    UINT64 size = 0;
    ASSERT_EQ(S_OK, type->GetUINT64(MF_MT_FRAME_SIZE, &size));
    const UINT32 width = static_cast<UINT32>(size >> 32);
    struct
    {
        ULONG restricted;
        UINT32 processingWidth;
    } cases[] = {{1, 0}, {0, (width + 63) & ~63u}};
    for (const auto &c : cases)
    {
        SetKnob(ORVEX_SIMCAMERA_RESTRICTED, c.restricted);
        ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
        EXPECT_EQ(c.processingWidth, effects->GetProcessingWidth()) << c.restricted;
        EXPECT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Stop, 0));
    }
}

// Every state change of a stream, not only a start, hands its type to the extension object, which sends the
// media-type payload to the driver each time.
TEST_F(StreamingTest, EveryStateChangeSendsTheMediaTypePayload)
{
    auto sends = [&]() {
        ComPtr<IKsControl> control;
        EXPECT_EQ(S_OK, m_filter.As(&control));
        KSPROPERTY property{};
        property.Set = ORVEX_SIMCAMERA_EXT_PROPSET;
        property.Id = ORVEX_SIMEXT_MEDIA_PAYLOAD;
        property.Flags = KSPROPERTY_TYPE_GET;
        BYTE answer[4 + kSimExtMediaPayloadSize] = {};
        ULONG returned = 0;
        EXPECT_EQ(S_OK, control->KsProperty(&property, sizeof(property), answer, sizeof(answer), &returned));
        UINT32 count = 0;
        std::memcpy(&count, answer, sizeof(count));
        return count;
    };
    ComPtr<IMFMediaType> type = PreviewType();
    for (DeviceStreamState state :
         {DeviceStreamState_Run, DeviceStreamState_Pause, DeviceStreamState_Run, DeviceStreamState_Stop})
    {
        const UINT32 before = sends();
        ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), state, 0));
        EXPECT_EQ(before + 1, sends()) << static_cast<int>(state);
    }
}

TEST_F(StreamingTest, DeviceManagerHandOver)
{
    auto makeManager = [](ComPtr<IMFDXGIDeviceManager> *manager, ComPtr<ID3D11Device> *device) {
        UINT token = 0;
        ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                          device->GetAddressOf(), nullptr, nullptr));
        ASSERT_EQ(S_OK, MFCreateDXGIDeviceManager(&token, manager->GetAddressOf()));
        ASSERT_EQ(S_OK, (*manager)->ResetDevice(device->Get(), token));
    };
    ComPtr<IMFDXGIDeviceManager> first, second;
    ComPtr<ID3D11Device> firstDevice, secondDevice;
    makeManager(&first, &firstDevice);
    makeManager(&second, &secondDevice);
    ASSERT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(first.Get())));
    ComPtr<IUnknown> current;
    ASSERT_NE(nullptr, m_mft->GetCurrentD3D11Device());
    ASSERT_EQ(S_OK, m_mft->GetCurrentD3D11Device()->QueryInterface(IID_PPV_ARGS(current.GetAddressOf())));
    EXPECT_EQ(static_cast<IUnknown *>(firstDevice.Get()), current.Get());
    EXPECT_NE(0u, m_mft->GetDxgiDeviceManager());
    // The extension object works on the current device: its buffer cache and its TNR session.
    CAdvCIExtControl *extension = m_mft->GetExtControl();
    ASSERT_NE(nullptr, extension);
    auto onDevice = [&](ID3D11Device *device) {
        CMediaBufferCache *cache = extension->GetMediaBufferCache();
        return cache != nullptr && cache->GetDevice() == device && extension->GetTnr7us() != nullptr &&
               extension->GetTnr7us()->GetDeviceHandle() == device;
    };
    EXPECT_TRUE(onDevice(firstDevice.Get()));

    // Before build 25860 a second manager's device waits for a sample before it becomes current; from it on
    // the device switches at once.
    const UINT32 build = 25859;
    std::memcpy(DmftGlobals().platform.bytes + 20, &build, sizeof(build));
    ASSERT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(second.Get())));
    EXPECT_EQ(static_cast<IUnknown *>(firstDevice.Get()), m_mft->GetCurrentD3D11Device());
    EXPECT_EQ(static_cast<IUnknown *>(secondDevice.Get()), m_mft->GetPendingD3D11Device());
    EXPECT_TRUE(onDevice(firstDevice.Get())) << "a pending device is not handed on";
    const UINT32 newer = 25860;
    std::memcpy(DmftGlobals().platform.bytes + 20, &newer, sizeof(newer));
    ASSERT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(first.Get())));
    ASSERT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(second.Get())));
    EXPECT_EQ(static_cast<IUnknown *>(secondDevice.Get()), m_mft->GetCurrentD3D11Device());
    EXPECT_TRUE(onDevice(secondDevice.Get()));

    // A Direct3D 9 manager is held and nothing else changes: the device and the DXGI manager stay.
    struct D3D9Manager final : IUnknown
    {
        ULONG refs = 1;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
        {
            *ppv = nullptr;
            if (riid != IID_IUnknown && riid != IID_IDirect3DDeviceManager9)
                return E_NOINTERFACE;
            *ppv = this;
            AddRef();
            return S_OK;
        }
        ULONG STDMETHODCALLTYPE AddRef() override
        {
            return ++refs;
        }
        ULONG STDMETHODCALLTYPE Release() override
        {
            return --refs;
        }
    } d3d9;
    const UINT64 dxgi = m_mft->GetDxgiDeviceManager();
    EXPECT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(&d3d9)));
    EXPECT_EQ(2u, d3d9.refs) << "held";
    EXPECT_EQ(static_cast<IUnknown *>(secondDevice.Get()), m_mft->GetCurrentD3D11Device());
    EXPECT_EQ(dxgi, m_mft->GetDxgiDeviceManager());
    EXPECT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(&d3d9)));
    EXPECT_EQ(2u, d3d9.refs) << "held once";

    EXPECT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, 0));
    EXPECT_EQ(0u, m_mft->GetDxgiDeviceManager());
    EXPECT_EQ(1u, d3d9.refs) << "released with the null manager";
    ComPtr<IMFAttributes> notAManager;
    ASSERT_EQ(S_OK, MFCreateAttributes(notAManager.GetAddressOf(), 1));
    EXPECT_EQ(E_NOINTERFACE,
              m_mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(notAManager.Get())));
}

namespace
{
// A stream configuration with tone mapping on starts the stream's tone-mapping object without the last stream's
// results; with tone mapping off, or for a configuration that asks for none, the objects are left alone.
TEST_F(StreamingTest, StreamConfigurationSelectsTheToneMapping)
{
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    RegisterAdvCIBaseObjects();
    ASSERT_EQ(S_OK, controller->CreateLtmObjects(nullptr, nullptr));
    CLTMAlgo *video = controller->GetLtmForStream(0);
    CLTMAlgo *still = controller->GetLtmForStream(2);
    ASSERT_NE(nullptr, video);
    ASSERT_NE(nullptr, still);
    struct Case
    {
        UINT32 enabled, streamId, flag;
        bool videoReset, stillReset;
    } const cases[] = {
        {1, 0, 1, true, false}, {1, 2, 1, false, true}, {0, 0, 1, false, false}, {1, 0, 0, false, false}};
    DriverStreamSettings block = {};
    for (const Case &c : cases)
    {
        for (CLTMAlgo *ltm : {video, still})
        {
            ltm->ResetResults();
            ASSERT_TRUE(ltm->PushResult(1, nullptr, nullptr));
        }
        m_mft->SetLtmEnabled(c.enabled);
        EXPECT_TRUE(m_mft->ApplyStreamSettings(&block, nullptr, c.streamId, nullptr, 1, c.flag));
        EXPECT_EQ(video->GetRingCount(), c.videoReset ? 0u : 1u) << c.enabled << c.streamId << c.flag;
        EXPECT_EQ(still->GetRingCount(), c.stillReset ? 0u : 1u) << c.enabled << c.streamId << c.flag;
    }
    m_mft->SetLtmEnabled(0);
}

// The configuration of use case 3 on a reconfiguration with tone mapping on clears the tone-mapping flag word (no
// small-image statistics go to tone mapping until a pipeline asks again); other use cases, a configuration that
// picks no tone mapping and tone mapping off keep it. The configuration keeps its use-case kind either way.
TEST_F(StreamingTest, UseCase3ClearsTheToneMappingFlagWord)
{
    ASSERT_NE(nullptr, m_mft->Get3AController());
    struct Case
    {
        UINT32 enabled, useCase, flag, flagsAfter;
    } const cases[] = {{1, 3, 1, 0}, {1, 2, 1, 3}, {1, 4, 1, 3}, {1, 3, 0, 3}, {0, 3, 1, 3}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.enabled << "/" << c.useCase << "/" << c.flag);
        CallbackParams request{};
        request.type = HAL_REQUEST_SIS_MASK;
        request.value = 3;
        ASSERT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &request));
        ASSERT_EQ(3u, m_mft->GetLtmFlagWord() & 3u);
        m_mft->SetLtmEnabled(c.enabled);
        DriverStreamSettings block = {};
        block.useCaseId = c.useCase;
        EXPECT_TRUE(m_mft->ApplyStreamConfig(&block, 0, nullptr, 1, c.flag));
        EXPECT_EQ(c.flagsAfter, m_mft->GetLtmFlagWord() & 3u);
        EXPECT_EQ(c.useCase, m_mft->GetPendingUseCaseKind());
    }
    EXPECT_FALSE(m_mft->ApplyStreamConfig(nullptr, 0, nullptr, 1, 1));
    m_mft->SetLtmEnabled(0);
}

// A running stream's frame rate counts twice for the special camera kind at a high frame rate, and for the RGB-IR
// test fixture on its photo preview (internal id 4) or in its use cases 9 to 11; never otherwise.
TEST_F(StreamingTest, TheStreamFrameRateDoublesForTheHighRateKindAndTheTestFixture)
{
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    const UINT32 kind = controller->GetCameraKind();
    const UINT32 rate = controller->GetHighFrameRate();
    struct Case
    {
        const char *name;
        UINT32 cameraKind, highRate, useCase, internalId;
        bool doubles;
    } const cases[] = {
        {"special kind at a high rate", 6, 1, 0, 0, true}, {"special kind at a normal rate", 6, 0, 0, 0, false},
        {"fixture, photo preview", 9, 0, 0, 4, true},      {"fixture, use case 9", 9, 0, 9, 0, true},
        {"fixture, use case 11", 9, 0, 11, 1, true},       {"fixture, use case 12", 9, 0, 12, 0, false},
        {"fixture, use case 8", 9, 0, 8, 0, false},        {"plain camera, use case 9 on id 4", 0, 1, 9, 4, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        controller->SetCameraKind(c.cameraKind);
        controller->SetHighFrameRate(c.highRate);
        DriverStreamSettings block = {};
        block.useCaseId = c.useCase;
        ASSERT_TRUE(m_mft->ApplyStreamConfig(&block, 0, nullptr, 1, 0));
        EXPECT_EQ(c.doubles, m_mft->DoublesStreamFrameRate(c.internalId));
    }
    controller->SetCameraKind(kind);
    controller->SetHighFrameRate(rate);
}

// A new use case 2 flushes the effects and face work; other use cases and other states do not. The orientation of
// the effects' stream reaches the extension object.
TEST_F(StreamingTest, UseCase2FlushesTheEffectsAndTheOrientationReachesTheExtension)
{
    CAdvCIExtControl *extension = m_mft->GetExtControl();
    ASSERT_NE(nullptr, extension);
    const UINT32 before = extension->GetEffectsFlushes();
    for (UINT32 useCase : {0u, 1u, 3u, 5u})
        m_mft->OnUseCaseChanged(useCase);
    EXPECT_EQ(before, extension->GetEffectsFlushes());
    m_mft->OnUseCaseChanged(2);
    EXPECT_EQ(before + 1, extension->GetEffectsFlushes());
    m_mft->FlushEffectsOnRun(2);
    EXPECT_EQ(before + 2, extension->GetEffectsFlushes());
    const UINT32 orientation[2] = {90, 3};
    m_mft->SetEffectsOrientation(orientation);
    UINT32 seen[2] = {};
    extension->GetFaceOrientation(seen);
    EXPECT_EQ(90u, seen[0]);
    EXPECT_EQ(3u, seen[1]);
}
} // namespace

// Each use case the use-case manager tells the transform becomes the effects object's working pin: the preview
// alone (1) or with the still (6) the preview pin, the preview with the record (5) the record pin, none (0) and
// the raw stream alone (4) no pin.
TEST_F(SimInitTest, UseCasesBecomeTheEffectsWorkingPin)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    CAdvCIYoqa *effects = m_mft->Extension()->GetYoqaControl();
    ASSERT_NE(nullptr, effects);
    const struct
    {
        UINT32 useCase;
        UINT32 pin;
    } rows[] = {{1, kYoqaPinPreview}, {5, kYoqaPinRecord}, {6, kYoqaPinPreview}, {0, kYoqaPinNone}, {4, kYoqaPinNone}};
    for (const auto &r : rows)
    {
        m_mft->NotifyUseCaseToEffects(r.useCase, 0, 0);
        EXPECT_EQ(r.useCase, effects->GetStreamKind()) << r.useCase;
        EXPECT_EQ(r.pin, effects->GetWorkingPin()) << r.useCase;
    }
    m_mft->Shutdown();
}
