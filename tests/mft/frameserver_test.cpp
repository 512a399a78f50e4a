// The transform as a frame server drives it: created through its class factory, reached only through the
// interfaces it hands out, with the pipeline's event thread answering its input state changes.
#include "mft/mftclsid.h"
#include "mft_simfixture.h"

#include <platform/trace.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Trace lines of error level or worse, from whichever thread writes them.
struct ErrorLines
{
    std::mutex lock;
    std::vector<std::string> lines;
    static void Capture(const ORVEX_TRACE_RECORD *record, void *context)
    {
        auto *self = static_cast<ErrorLines *>(context);
        if (record->level == 0 || record->level > TRACE_LEVEL_ERROR)
            return;
        std::lock_guard<std::mutex> guard(self->lock);
        self->lines.emplace_back(record->text);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::move(lines);
    }
};

class FrameServerTest : public SimInitTest
{
  protected:
    void SetUp() override
    {
        SimInitTest::SetUp();
        // The module stands upright here: the preview's rotation step needs the media runtime, which this system
        // root does not install (the host's prepared root does, and its runs turn the frames).
        HKEY key = nullptr;
        ASSERT_EQ(
            ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            L"SYSTEM\\CurrentControlSet\\Control\\Class\\{ca3e7ab9-b4c3-4ae6-8251-579ef933890f}\\0000",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        const DWORD upright = 0;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"RotationAngle", 0, REG_DWORD,
                                                reinterpret_cast<const BYTE *>(&upright), sizeof(upright)));
        RegCloseKey(key);
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, DllGetClassObject(CLSID_OrvexDeviceMFT, IID_PPV_ARGS(factory.GetAddressOf())));
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_PPV_ARGS(m_transform.GetAddressOf())));
        ASSERT_EQ(S_OK, m_transform.As(&m_events));
        ASSERT_EQ(S_OK, m_transform.As(&m_control));
        ASSERT_EQ(S_OK, m_transform->InitializeTransform(m_attributes.Get()));
        ASSERT_EQ(S_OK, m_filter.As(&m_source));
        m_eventThread = std::thread([this] { AnswerEvents(); });
    }
    void TearDown() override
    {
        OrvexTraceSetSink(nullptr, nullptr);
        OrvexTraceReset();
        if (m_transform != nullptr)
        {
            ComPtr<IMFShutdown> shutdown;
            if (SUCCEEDED(m_transform.As(&shutdown)))
                shutdown->Shutdown();
        }
        if (m_eventThread.joinable())
            m_eventThread.join();
        m_control.Reset();
        m_events.Reset();
        m_transform.Reset();
        m_source.Reset();
        SimInitTest::TearDown();
    }
    void AnswerEvents()
    {
        for (;;)
        {
            ComPtr<IMFMediaEvent> event;
            if (FAILED(m_events->GetEvent(0, event.GetAddressOf())))
                return;
            MediaEventType type = MEUnknown;
            event->GetType(&type);
            if (type == METransformHaveOutput)
                ++m_haveOutput;
            if (type != METransformInputStreamStateChanged)
                continue;
            UINT32 stream = 0;
            event->GetUINT32(MF_EVENT_MFT_INPUT_STREAM_ID, &stream);
            DeviceStreamState state = DeviceStreamState_Stop;
            ComPtr<IMFMediaType> preferred;
            if (SUCCEEDED(m_transform->GetInputStreamPreferredState(stream, &state, preferred.GetAddressOf())))
            {
                m_source->SetOutputType(stream, state == DeviceStreamState_Stop ? nullptr : preferred.Get(), 0);
                m_transform->SetInputStreamState(stream, preferred.Get(), state, 0);
            }
        }
    }
    // The next driver sample of stream 0; the source starts its stream a little after the transform asks.
    IMFSample *NextDriverSample()
    {
        for (int i = 0; i < 400; ++i)
        {
            MFT_OUTPUT_DATA_BUFFER buffer{};
            DWORD status = 0;
            const HRESULT hr = m_source->ProcessOutput(0, 1, &buffer, &status);
            if (FAILED(hr) && hr != MF_E_TRANSFORM_NEED_MORE_INPUT)
                return nullptr;
            if (buffer.pSample != nullptr)
                return buffer.pSample;
            Sleep(5);
        }
        return nullptr;
    }
    void StartPreview()
    {
        ComPtr<IMFMediaType> type;
        ASSERT_EQ(S_OK, m_transform->GetOutputAvailableType(0, 0, type.GetAddressOf()));
        ASSERT_EQ(S_OK, m_transform->SetOutputStreamState(0, type.Get(), DeviceStreamState_Run, 0));
        ASSERT_EQ(S_OK, m_transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));
        ASSERT_EQ(S_OK, m_transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0));
    }
    HRESULT Extended(ULONG id, ULONG flags, BYTE (&payload)[64])
    {
        KSPROPERTY property{};
        property.Set = KSPROPERTYSETID_ExtendedCameraControl;
        property.Id = id;
        property.Flags = flags;
        ULONG returned = 0;
        return m_control->KsProperty(&property, sizeof(property), payload, sizeof(payload), &returned);
    }

    ComPtr<IMFDeviceTransform> m_transform;
    ComPtr<IMFMediaEventGenerator> m_events;
    ComPtr<IKsControl> m_control;
    ComPtr<IMFTransform> m_source;
    std::thread m_eventThread;
    std::atomic<UINT32> m_haveOutput{0};
    ErrorLines m_errors;
};
} // namespace

TEST_F(FrameServerTest, AllOutputsAskedWhilePreviewAloneRuns)
{
    DWORD inputs = 0, outputs = 0;
    ASSERT_EQ(S_OK, m_transform->GetStreamCount(&inputs, &outputs));
    ASSERT_GE(outputs, 3u);
    StartPreview();
    OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
    OrvexTraceSetSink(&ErrorLines::Capture, &m_errors);
    UINT32 delivered = 0;
    for (int frame = 0; frame < 100; ++frame)
    {
        IMFSample *sample = NextDriverSample();
        ASSERT_NE(nullptr, sample) << frame;
        const UINT32 expected = m_haveOutput.load() + 1;
        // The transform takes the sample's reference over.
        ASSERT_EQ(S_OK, m_transform->ProcessInput(0, sample, 0)) << frame;
        for (int i = 0; i < 400 && m_haveOutput.load() < expected; ++i)
            Sleep(1);
        MFT_OUTPUT_DATA_BUFFER buffers[3] = {};
        for (DWORD i = 0; i < 3; ++i)
            buffers[i].dwStreamID = i;
        DWORD status = 0;
        EXPECT_EQ(S_OK, m_transform->ProcessOutput(0, 3, buffers, &status)) << frame;
        if (buffers[0].pSample != nullptr)
        {
            ++delivered;
            buffers[0].pSample->Release();
        }
        EXPECT_EQ(nullptr, buffers[1].pSample) << frame;
        EXPECT_EQ(nullptr, buffers[2].pSample) << frame;
        EXPECT_EQ(static_cast<DWORD>(MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE), buffers[1].dwStatus) << frame;
    }
    OrvexTraceSetSink(nullptr, nullptr);
    EXPECT_EQ(100u, delivered);
    const std::vector<std::string> errors = m_errors.Take();
    EXPECT_TRUE(errors.empty()) << errors.size() << " error lines, the first: " << errors.front();
}

TEST_F(FrameServerTest, AskingMoreOutputsThanTheTransformHasTouchesNone)
{
    DWORD inputs = 0, outputs = 0;
    ASSERT_EQ(S_OK, m_transform->GetStreamCount(&inputs, &outputs));
    std::vector<MFT_OUTPUT_DATA_BUFFER> buffers(outputs + 1);
    for (DWORD i = 0; i <= outputs; ++i)
    {
        buffers[i].dwStreamID = i;
        buffers[i].dwStatus = 0xABCD;
    }
    DWORD status = 7;
    // The limit itself is served, one past it is refused before any buffer is looked at.
    EXPECT_EQ(S_OK, m_transform->ProcessOutput(0, outputs, buffers.data(), &status));
    EXPECT_EQ(0u, status);
    buffers[0].dwStatus = 0xABCD;
    status = 7;
    EXPECT_EQ(E_INVALIDARG, m_transform->ProcessOutput(0, outputs + 1, buffers.data(), &status));
    EXPECT_EQ(0xABCDu, buffers[0].dwStatus);
    EXPECT_EQ(7u, status);
    // An id without a pin ends the call; the buffers before it stay served.
    MFT_OUTPUT_DATA_BUFFER two[2] = {};
    two[1].dwStreamID = 9;
    EXPECT_EQ(E_INVALIDARG, m_transform->ProcessOutput(0, 2, two, &status));
    EXPECT_EQ(static_cast<DWORD>(MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE), two[0].dwStatus);
}

TEST_F(FrameServerTest, ProcessInputAnswersTheMetadataRead)
{
    StartPreview();
    IMFSample *withMetadata = NextDriverSample();
    ASSERT_NE(nullptr, withMetadata);
    EXPECT_EQ(S_OK, m_transform->ProcessInput(0, withMetadata, 0));
    // The same frame without the driver's metadata is still delivered, and the caller is told what was missing.
    IMFSample *bare = NextDriverSample();
    ASSERT_NE(nullptr, bare);
    ASSERT_EQ(S_OK, bare->DeleteItem(MFSampleExtension_CaptureMetadata));
    const UINT32 before = m_haveOutput.load();
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, m_transform->ProcessInput(0, bare, 0));
    for (int i = 0; i < 400 && m_haveOutput.load() == before; ++i)
        Sleep(1);
    EXPECT_GT(m_haveOutput.load(), before) << "the sample went on to the preview pin";
}

TEST_F(FrameServerTest, WhiteBalanceSetsAreCheckedAgainstTheModuleRange)
{
    // The simulated module is neither of the wide-range families: 2500 K to 7500 K in steps of 10 K.
    struct Case
    {
        const char *name;
        UINT32 mode;
        UINT32 value;
        HRESULT result;
        UINT64 readBack; // the value of the GET that follows
    };
    const HRESULT kBadTemperature = static_cast<HRESULT>(0xC000000D);
    const Case cases[] = {
        {"in range", 1, 5000, S_OK, 5000},
        {"off the step", 1, 5005, kBadTemperature, 5000},
        {"the lower limit", 1, 2500, S_OK, 2500},
        {"one step below it", 1, 2490, kBadTemperature, 2500},
        {"the upper limit", 1, 7500, S_OK, 7500},
        {"one step above it", 1, 7510, kBadTemperature, 7500},
        {"far above", 1, 17501, kBadTemperature, 7500},
        {"a wide module's maximum", 1, 12500, kBadTemperature, 7500},
        {"back in range", 1, 4000, S_OK, 4000},
    };
    for (const Case &c : cases)
    {
        BYTE payload[64] = {};
        const UINT64 manual = 2;
        std::memcpy(payload + 16, &manual, sizeof(manual));
        std::memcpy(payload + 32, &c.mode, sizeof(c.mode));
        std::memcpy(payload + 48, &c.value, sizeof(c.value));
        EXPECT_EQ(c.result, Extended(11, KSPROPERTY_TYPE_SET, payload)) << c.name;
        BYTE read[64] = {};
        ASSERT_EQ(S_OK, Extended(11, KSPROPERTY_TYPE_GET, read)) << c.name;
        UINT64 value = 0;
        INT32 minimum = 0, maximum = 0, step = 0;
        std::memcpy(&value, read + 48, sizeof(value));
        std::memcpy(&minimum, read + 36, sizeof(minimum));
        std::memcpy(&maximum, read + 40, sizeof(maximum));
        std::memcpy(&step, read + 44, sizeof(step));
        EXPECT_EQ(c.readBack, value) << c.name;
        EXPECT_EQ(2500, minimum) << c.name;
        EXPECT_EQ(7500, maximum) << c.name;
        EXPECT_EQ(10, step) << c.name;
    }
}
