// The transform on an RGB-IR camera: with the verification switch on and the module's camera kind 10 it runs in
// test-fixture mode, and a preview stream of the driver at input position 8 or later becomes its infrared pin
// (index 4, frame-source type 2, pipeline stream id 3); one earlier stays a plain preview. The pin's ready frames
// are announced by that pipeline stream id, which is the id the pipeline fetches them by.
#include "common/mfhelpers.h"
#include "hal/UCManager.h"
#include "mft_simfixture.h"
#include "pins/outpin.h"

#include <platform/registry.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
std::string RgbIrDescription(size_t rawCaptureStreams)
{
    std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/sim/data/modules/SIMMOD01_rgbir.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::string description = text.str();
    // The shipped module has four raw-capture streams before the infrared one; fewer move it forward.
    for (size_t dropped = 4; dropped > rawCaptureStreams; --dropped)
    {
        const size_t at = description.find("stream raw like 3\n");
        if (at != std::string::npos)
            description.erase(at, std::string("stream raw like 3\n").size());
    }
    return description;
}

void SetVerificationSwitch()
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                             L"SYSTEM\\CurrentControlSet\\Control\\Class\\"
                                             L"{ca3e7ab9-b4c3-4ae6-8251-579ef933890f}\\0000",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const DWORD on = 1;
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"VerifyRGBIRWithNonRealSensor", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE *>(&on), sizeof(on)));
    RegCloseKey(key);
}

class RgbIrPinTest : public SimInitTest
{
  protected:
    // The transform on the RGB-IR module with this many raw-capture streams before its infrared stream.
    void Initialize(size_t rawCaptureStreams)
    {
        SetVerificationSwitch();
        auto create = reinterpret_cast<PFN_OrvexSimCameraCreateModuleFilter>(
            GetProcAddress(m_module, "OrvexSimCameraCreateModuleFilter"));
        ASSERT_NE(nullptr, create);
        m_filter.Reset();
        ASSERT_EQ(S_OK, create(RgbIrDescription(rawCaptureStreams).c_str(), m_filter.GetAddressOf()));
        ASSERT_EQ(S_OK, m_attributes->SetUnknown(MF_DEVICEMFT_CONNECTED_FILTER_KSCONTROL, m_filter.Get()));
        ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    }
    // The stream id of the next METransformHaveOutput event queued, after the events queued before; ~0u without.
    UINT32 NextHaveOutputId()
    {
        ComPtr<IMFMediaEventGenerator> events;
        EXPECT_EQ(S_OK, m_mft->QueryInterface(IID_PPV_ARGS(events.GetAddressOf())));
        for (;;)
        {
            ComPtr<IMFMediaEvent> event;
            if (events == nullptr || FAILED(events->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf())))
                return ~0u;
            MediaEventType type = MEUnknown;
            UINT32 id = ~0u;
            event->GetType(&type);
            event->GetUINT32(MF_EVENT_MFT_INPUT_STREAM_ID, &id);
            if (type == METransformHaveOutput)
                return id;
        }
    }
};

TEST_F(RgbIrPinTest, APreviewStreamAtPositionEightIsTheInfraredPin)
{
    Initialize(4);
    EXPECT_EQ(1u, m_mft->m_testFixtureMode) << "camera kind 10 with the verification switch";
    DWORD inputs = 0, outputs = 0;
    ASSERT_EQ(S_OK, m_mft->GetStreamCount(&inputs, &outputs));
    EXPECT_EQ(9u, inputs);
    ASSERT_EQ(4u, outputs) << "preview, record, still and infrared; the raw-capture streams have no output pin";
    ComPtr<IMFAttributes> ir;
    ASSERT_EQ(S_OK, m_mft->GetOutputStreamAttributes(3, ir.GetAddressOf()));
    GUID category = GUID_NULL;
    UINT32 id = 0, sources = 0;
    EXPECT_EQ(S_OK, ir->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category));
    EXPECT_EQ(PIN_CATEGORY_PREVIEW, category);
    EXPECT_EQ(S_OK, ir->GetUINT32(MF_DEVICESTREAM_STREAM_ID, &id));
    EXPECT_EQ(3u, id);
    EXPECT_EQ(S_OK, ir->GetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, &sources));
    EXPECT_EQ(2u, sources) << "an infrared source";
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, m_mft->GetOutputAvailableType(3, 0, type.GetAddressOf()));
    UINT64 size = 0;
    EXPECT_EQ(S_OK, type->GetUINT64(MF_MT_FRAME_SIZE, &size));
    EXPECT_EQ((UINT64{1280} << 32) | 720, size);

    // The pin's ready frames are announced by its pipeline id; an input stream's change keeps the driver's id.
    EXPECT_EQ(S_OK, m_mft->QueueStreamStateEvent(METransformInputStreamStateChanged, GUID_NULL, 4));
    EXPECT_EQ(S_OK, m_mft->QueueStreamStateEvent(METransformHaveOutput, GUID_NULL, 4));
    EXPECT_EQ(3u, NextHaveOutputId());
    EXPECT_EQ(S_OK, m_mft->QueueStreamStateEvent(METransformHaveOutput, GUID_NULL, 0));
    EXPECT_EQ(0u, NextHaveOutputId());
}

TEST_F(RgbIrPinTest, APreviewStreamAtPositionSevenStaysAPreview)
{
    Initialize(3);
    ASSERT_EQ(1u, m_mft->m_testFixtureMode);
    DWORD inputs = 0, outputs = 0;
    ASSERT_EQ(S_OK, m_mft->GetStreamCount(&inputs, &outputs));
    EXPECT_EQ(8u, inputs);
    ASSERT_EQ(4u, outputs);
    // The last output pin is the second preview's: a colour source, not the infrared pin.
    DWORD ids[4] = {};
    ASSERT_EQ(S_OK, m_mft->GetStreamIDs(0, nullptr, 4, ids));
    UINT32 infrared = 0;
    for (DWORD i = 0; i < 4; ++i)
    {
        ComPtr<IMFAttributes> attributes;
        ASSERT_EQ(S_OK, m_mft->GetOutputStreamAttributes(ids[i], attributes.GetAddressOf()));
        UINT32 sources = 0;
        if (SUCCEEDED(attributes->GetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, &sources)) && sources == 2)
            ++infrared;
    }
    EXPECT_EQ(0u, infrared);
}
// In test-fixture mode a running infrared stream takes the first output pin's type as stream 0's configuration
// of the use-case manager, whatever stream 0 itself runs; another stream's start leaves that slot alone.
TEST_F(RgbIrPinTest, TheInfraredStreamConfiguresStreamZeroFromTheFirstOutputPin)
{
    Initialize(4);
    ASSERT_EQ(1u, m_mft->m_testFixtureMode);
    auto *manager = dynamic_cast<zeb6_UCManager *>(m_mft->GetUseCaseManager());
    ASSERT_NE(nullptr, manager);
    ComPtr<IMFMediaType> first;
    ASSERT_EQ(S_OK, m_mft->FindOutPin(0)->getMediaType(first.GetAddressOf()));
    FrameFormatInfo expected = {};
    ASSERT_EQ(S_OK, FillFrameFormatInfo(first.Get(), &expected));
    ASSERT_NE(0u, expected.width);

    ComPtr<IMFMediaType> record, infrared;
    ASSERT_EQ(S_OK, m_mft->GetOutputAvailableType(1, 0, record.GetAddressOf()));
    ASSERT_EQ(S_OK, m_mft->GetOutputAvailableType(3, 0, infrared.GetAddressOf()));
    // The pipeline's part: the source runs each input state change the transform asks for.
    ComPtr<IMFTransform> source;
    ASSERT_EQ(S_OK, m_filter.As(&source));
    std::thread pipeline([this, source] {
        for (;;)
        {
            ComPtr<IMFMediaEvent> event;
            if (FAILED(m_mft->GetEvent(0, event.GetAddressOf())))
                return;
            AnswerInputStateChange(m_mft, source.Get(), event.Get());
        }
    });
    m_mft->SetOutputStreamState(1, record.Get(), DeviceStreamState_Run, 0);
    EXPECT_EQ(0u, manager->StreamFormat(0).width) << "only the infrared stream configures stream 0";

    m_mft->SetOutputStreamState(3, infrared.Get(), DeviceStreamState_Run, 0);
    const FrameFormatInfo &zero = manager->StreamFormat(0);
    EXPECT_EQ(expected.width, zero.width);
    EXPECT_EQ(expected.height, zero.height);
    EXPECT_EQ(0, std::memcmp(expected.formatTag, zero.formatTag, sizeof(zero.formatTag)));
    EXPECT_EQ(expected.stride, zero.stride);
    m_mft->SetOutputStreamState(3, infrared.Get(), DeviceStreamState_Stop, 0);
    m_mft->SetOutputStreamState(1, record.Get(), DeviceStreamState_Stop, 0);
    m_mft->Shutdown();
    pipeline.join();
}
} // namespace
