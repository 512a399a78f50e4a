// The capture stream's encoder set-up when the transform connects its pins: with the stream-to-encoder mode set
// and an encoder on the machine, the capture stream offers HEVC beside its NV12 types.
#include "mft_simfixture.h"

#include "pins/captureoutpin.h"
#include "sim/mediaruntime/simencodermft.h"

namespace
{

class CaptureEncoderSetupTest : public SimInitTest
{
  protected:
    void TearDown() override
    {
        SimInitTest::TearDown();
        OrvexUnregisterSimHevcEncoder();
    }
    // Settings up to 128 live in the camera's own settings key.
    static void SetStreamingToGenMode(DWORD mode)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                                 L"SYSTEM\\CurrentControlSet\\Services\\OrvexSimCamera\\Parameters", 0,
                                                 nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"StreamingToGenMode", 0, REG_DWORD,
                                                reinterpret_cast<const BYTE *>(&mode), sizeof(mode)));
        RegCloseKey(key);
    }
    CCaptureOutPin *CapturePin()
    {
        for (UINT32 id = 0; id < 4; ++id)
        {
            auto *pin = dynamic_cast<CCaptureOutPin *>(m_mft->FindOutPin(id));
            GUID category{};
            if (pin != nullptr && SUCCEEDED(pin->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category)) &&
                category == PINNAME_VIDEO_CAPTURE)
                return pin;
        }
        return nullptr;
    }
};

TEST_F(CaptureEncoderSetupTest, TheCaptureStreamOffersCodedTypesThroughItsEncoder)
{
    struct Case
    {
        const char *what;
        bool setting;
        bool encoder;
        bool coded;
        UINT32 mode;
    };
    const Case cases[] = {
        {"setting absent", false, true, false, 15},
        {"no encoder on the machine", true, false, false, 0},
        {"setting and encoder", true, true, true, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        SimInitTest::TearDown();
        SimInitTest::SetUp();
        if (c.setting)
            SetStreamingToGenMode(1);
        if (c.encoder)
            ASSERT_EQ(S_OK, OrvexRegisterSimHevcEncoder(nullptr));
        else
            OrvexUnregisterSimHevcEncoder();
        ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
        CCaptureOutPin *capture = CapturePin();
        ASSERT_NE(nullptr, capture);
        EXPECT_EQ(c.coded, capture->HasEncodedTypes());
        EXPECT_EQ(c.mode, capture->GetStreamToGenMode());
        ComPtr<IMFMediaType> nv12;
        ASSERT_EQ(S_OK, capture->GetMediaTypeByIndex(0, nv12.GetAddressOf()));
        GUID subtype{};
        nv12->GetGUID(MF_MT_SUBTYPE, &subtype);
        EXPECT_EQ(MFVideoFormat_NV12, subtype) << "the pipeline types come first, unchanged";
    }
}

// The application's encoder switch makes the capture stream offer its HEVC types; the stream takes the type it
// offered, and so the H.264 types it holds beside them.
TEST_F(CaptureEncoderSetupTest, WithTheSwitchOnTheCaptureStreamOffersHevcAndTakesIt)
{
    SetStreamingToGenMode(1);
    ASSERT_EQ(S_OK, OrvexRegisterSimHevcEncoder(nullptr));
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    CCaptureOutPin *capture = CapturePin();
    ASSERT_NE(nullptr, capture);
    const DWORD id = capture->GetStreamId();
    auto firstSubtype = [&](GUID *subtype) {
        ComPtr<IMFMediaType> type;
        const HRESULT hr = m_mft->GetOutputAvailableType(id, 0, type.GetAddressOf());
        if (SUCCEEDED(hr))
            type->GetGUID(MF_MT_SUBTYPE, subtype);
        return hr;
    };
    GUID subtype{};
    ASSERT_EQ(S_OK, firstSubtype(&subtype));
    EXPECT_EQ(MFVideoFormat_NV12, subtype) << "the switch is off";

    KSPROPERTY property{};
    property.Set = {0x654244bb, 0xd4e7, 0x4547, {0x86, 0x6a, 0xfd, 0xf2, 0xe9, 0x65, 0x44, 0x03}};
    property.Flags = KSPROPERTY_TYPE_SET;
    UINT32 on = 1;
    ULONG returned = 0;
    ASSERT_EQ(S_OK, m_mft->KsProperty(&property, sizeof(property), &on, sizeof(on), &returned));
    ASSERT_EQ(S_OK, firstSubtype(&subtype));
    EXPECT_EQ(MFVideoFormat_HEVC, subtype);

    ComPtr<IMFMediaType> offered, match;
    ASSERT_EQ(S_OK, m_mft->GetOutputAvailableType(id, 0, offered.GetAddressOf()));
    EXPECT_TRUE(capture->GetMediaTypeAt(offered.Get(), match.GetAddressOf(), nullptr));
    EXPECT_EQ(offered.Get(), match.Get()) << "the lookup finds what the stream offered";
    ComPtr<IMFMediaType> h264;
    ASSERT_EQ(S_OK, MFCreateMediaType(h264.GetAddressOf()));
    ASSERT_EQ(S_OK, offered->CopyAllItems(h264.Get()));
    h264->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264);
    EXPECT_TRUE(capture->GetMediaTypeAt(h264.Get(), match.ReleaseAndGetAddressOf(), nullptr));
    ASSERT_NE(nullptr, match.Get());
    match->GetGUID(MF_MT_SUBTYPE, &subtype);
    EXPECT_EQ(MFVideoFormat_H264, subtype);
    // The pipeline runs the coded stream on the NV12 type of its size and rate, the setting being on.
    ComPtr<IMFMediaType> internal;
    internal.Attach(capture->GetInternalMediaType(h264.Get()));
    ASSERT_NE(nullptr, internal.Get());
    internal->GetGUID(MF_MT_SUBTYPE, &subtype);
    EXPECT_EQ(MFVideoFormat_NV12, subtype);
    UINT64 size = 0, offeredSize = 0;
    internal->GetUINT64(MF_MT_FRAME_SIZE, &size);
    offered->GetUINT64(MF_MT_FRAME_SIZE, &offeredSize);
    EXPECT_EQ(offeredSize, size);

    on = 0;
    EXPECT_EQ(S_OK, m_mft->KsProperty(&property, sizeof(property), &on, sizeof(on), &returned));
}

} // namespace
