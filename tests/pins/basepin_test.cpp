// The pin base: offered types and their filters, type matching, output types and the per-frame metadata.
#include "common/Tracing.h"
#include "pins/basepin.h"
#include "pins_fixture.h"

#include <platform/trace.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{

class TestPin final : public CBasePin
{
  public:
    TestPin(UINT32 streamId, IPinOwner *owner) : CBasePin(streamId, owner, nullptr)
    {
        ComPtr<IMFAttributes> store;
        MFCreateAttributes(store.ReleaseAndGetAddressOf(), 1);
        SetInnerAttributes(store.Get());
    }
    UINT32 GetState() override
    {
        return 0;
    }
    UINT32 SetState(UINT32) override
    {
        return 0;
    }
};

class BasePinTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        pin = new TestPin(1, &owner);
        pin->AddRef();
    }
    void TearDown() override
    {
        pin->Release();
        EXPECT_EQ(1u, owner.refs.load()) << "the pin gives its transform reference back";
    }
    FakeOwner owner;
    TestPin *pin = nullptr;
};

TEST_F(BasePinTest, HighRateFilters)
{
    struct Case
    {
        UINT32 width, height, num, den;
        GUID subtype;
        BOOL allow4K, allow1080, legacy;
        bool offered;
    } cases[] = {
        {3840, 2160, 60, 1, MFVideoFormat_NV12, FALSE, TRUE, TRUE, false},
        {3840, 2160, 59, 1, MFVideoFormat_NV12, FALSE, TRUE, TRUE, true},
        {3840, 2160, 60, 1, MFVideoFormat_YUY2, FALSE, TRUE, TRUE, true},
        {3840, 2160, 60, 1, MFVideoFormat_NV12, TRUE, TRUE, TRUE, true},
        {1920, 1080, 120, 2, MFVideoFormat_NV12, TRUE, FALSE, TRUE, false},
        {1920, 1080, 120, 2, MFVideoFormat_NV12, TRUE, TRUE, TRUE, true},
        {1920, 1080, 120, 2, MFVideoFormat_NV12, TRUE, FALSE, FALSE, true},
        {1920, 1080, 30, 1, MFVideoFormat_NV12, FALSE, FALSE, TRUE, true},
    };
    for (const Case &c : cases)
    {
        owner.allow4K60 = c.allow4K;
        owner.allow1080p = c.allow1080;
        owner.legacyProfile = c.legacy;
        const size_t before = pin->GetGeneralTypeCount();
        UINT32 index = 99;
        EXPECT_EQ(S_OK, pin->AddMediaType(&index, MakeVideoType(c.subtype, c.width, c.height, c.num, c.den).Get()));
        EXPECT_EQ(c.offered ? before + 1 : before, pin->GetGeneralTypeCount()) << c.width << " " << c.num;
        EXPECT_EQ(static_cast<UINT32>(pin->GetGeneralTypeCount() - 1), index);
    }
}

TEST_F(BasePinTest, TypesGoToTheirListsWithRangeAndHdrAttributes)
{
    ComPtr<IMFMediaType> nv12 = MakeVideoType(MFVideoFormat_NV12, 1280, 720);
    ComPtr<IMFMediaType> h264 = MakeVideoType(MFVideoFormat_H264, 1920, 1080);
    ComPtr<IMFMediaType> hevc = MakeVideoType(MFVideoFormat_HEVC, 1920, 1080);
    ComPtr<IMFMediaType> p010 = MakeVideoType(MFVideoFormat_P010, 1920, 1080);
    ComPtr<IMFMediaType> yuy2 = MakeVideoType(MFVideoFormat_YUY2, 640, 480);
    UINT32 index = 0;
    ASSERT_EQ(S_OK, pin->AddMediaType(&index, nv12.Get()));
    ASSERT_EQ(S_OK, pin->AddMediaType(&index, h264.Get()));
    EXPECT_EQ(0u, index) << "the index names the last general entry";
    ASSERT_EQ(S_OK, pin->AddMediaType(&index, hevc.Get()));
    ASSERT_EQ(S_OK, pin->AddMediaType(&index, p010.Get()));
    EXPECT_FALSE(pin->IsYuy2Offered());
    ASSERT_EQ(S_OK, pin->AddMediaType(&index, yuy2.Get()));
    EXPECT_TRUE(pin->IsYuy2Offered());
    EXPECT_EQ(E_INVALIDARG, pin->AddMediaType(&index, nullptr));
    EXPECT_EQ(3u, pin->GetGeneralTypeCount());
    EXPECT_EQ(1u, pin->GetH264TypeCount());
    EXPECT_EQ(1u, pin->GetHevcTypeCount());

    UINT32 value = 0;
    nv12->GetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, &value);
    EXPECT_EQ(2u, value);
    yuy2->GetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, &value);
    EXPECT_EQ(1u, value);
    p010->GetUINT32(MF_MT_VIDEO_PRIMARIES, &value);
    EXPECT_EQ(9u, value);
    p010->GetUINT32(MF_MT_TRANSFER_FUNCTION, &value);
    EXPECT_EQ(16u, value);

    ComPtr<IMFMediaType> got;
    ASSERT_EQ(S_OK, pin->GetMediaTypeByIndex(1, got.ReleaseAndGetAddressOf()));
    EXPECT_EQ(p010.Get(), got.Get());
    EXPECT_EQ(MF_E_NO_MORE_TYPES, pin->GetMediaTypeByIndex(3, got.ReleaseAndGetAddressOf()));
    // Stream 1 offers the HEVC list while the preview encoder runs with HEVC on.
    owner.hevc = TRUE;
    ASSERT_EQ(S_OK, pin->GetAvailableMediaType(0, got.ReleaseAndGetAddressOf()));
    EXPECT_EQ(hevc.Get(), got.Get());
    EXPECT_EQ(MF_E_NO_MORE_TYPES, pin->GetAvailableMediaType(1, got.ReleaseAndGetAddressOf()));
}

TEST_F(BasePinTest, GetMediaTypeAtMatches)
{
    ComPtr<IMFMediaType> a = MakeVideoType(MFVideoFormat_NV12, 1920, 1080, 30, 1);
    ComPtr<IMFMediaType> b = MakeVideoType(MFVideoFormat_NV12, 1280, 720, 60, 2);
    MFVideoArea aperture{};
    aperture.Area = {640, 360};
    b->SetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<const UINT8 *>(&aperture), sizeof(aperture));
    pin->AddMediaType(nullptr, a.Get());
    pin->AddMediaType(nullptr, b.Get());
    // The coded types the video stream offers sit in lists of their own; a coded request is looked for there.
    ComPtr<IMFMediaType> h264 = MakeVideoType(MFVideoFormat_H264, 1920, 1080, 30, 1);
    ComPtr<IMFMediaType> hevc = MakeVideoType(MFVideoFormat_HEVC, 1920, 1080, 30, 1);
    pin->AddMediaType(nullptr, h264.Get());
    pin->AddMediaType(nullptr, hevc.Get());

    struct Case
    {
        const char *name;
        ComPtr<IMFMediaType> requested;
        IMFMediaType *expected;
    };
    ComPtr<IMFMediaType> same = MakeVideoType(MFVideoFormat_NV12, 1920, 1080, 30, 1);
    same->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, 2);
    ComPtr<IMFMediaType> extra = MakeVideoType(MFVideoFormat_NV12, 1920, 1080, 30, 1);
    extra->SetUINT32(MF_MT_INTERLACE_MODE, 2);
    ComPtr<IMFMediaType> otherRate = MakeVideoType(MFVideoFormat_NV12, 1920, 1080, 60, 2);
    ComPtr<IMFMediaType> byAperture = MakeVideoType(MFVideoFormat_NV12, 640, 360, 60, 2);
    ComPtr<IMFMediaType> yuy2 = MakeVideoType(MFVideoFormat_YUY2, 1920, 1080, 30, 1);
    ComPtr<IMFMediaType> askH264 = MakeVideoType(MFVideoFormat_H264, 1920, 1080, 30, 1);
    askH264->SetUINT32(MF_MT_DEFAULT_STRIDE, 0);
    ComPtr<IMFMediaType> askHevc = MakeVideoType(MFVideoFormat_HEVC, 1920, 1080, 30, 1);
    ComPtr<IMFMediaType> h264NotOffered = MakeVideoType(MFVideoFormat_H264, 1280, 720, 60, 2);
    ComPtr<IMFMediaType> h264OtherRate = MakeVideoType(MFVideoFormat_H264, 1920, 1080, 60, 2);
    Case cases[] = {
        {"equal", same, a.Get()},
        {"format data differs", extra, a.Get()},
        {"30/1 against 60/2", otherRate, nullptr},
        {"aperture size", byAperture, b.Get()},
        {"other subtype", yuy2, nullptr},
        {"an offered H.264 type", askH264, h264.Get()},
        {"an offered HEVC type", askHevc, hevc.Get()},
        {"H.264 of a size offered only as NV12", h264NotOffered, nullptr},
        {"H.264 at another rate", h264OtherRate, nullptr},
    };
    for (const Case &c : cases)
    {
        ComPtr<IMFMediaType> match;
        EXPECT_TRUE(pin->GetMediaTypeAt(c.requested.Get(), match.ReleaseAndGetAddressOf(), nullptr)) << c.name;
        EXPECT_EQ(c.expected, match.Get()) << c.name;
    }
    const UINT32 size[3] = {0, 640, 360};
    ComPtr<IMFMediaType> match;
    EXPECT_TRUE(pin->GetMediaTypeAt(yuy2.Get(), match.ReleaseAndGetAddressOf(), size));
    EXPECT_EQ(b.Get(), match.Get()) << "with a size, only sizes count";
    EXPECT_FALSE(pin->GetMediaTypeAt(nullptr, match.ReleaseAndGetAddressOf(), nullptr));
}

TEST_F(BasePinTest, CurrentTypeAndFigures)
{
    ComPtr<IMFMediaType> current;
    EXPECT_EQ(MF_E_TRANSFORM_TYPE_NOT_SET, pin->getMediaType(current.ReleaseAndGetAddressOf()));
    ComPtr<IMFMediaType> yuy2 = MakeVideoType(MFVideoFormat_YUY2, 1280, 720);
    pin->AddMediaType(nullptr, yuy2.Get());
    ASSERT_EQ(S_OK, pin->getMediaType(current.ReleaseAndGetAddressOf()));
    EXPECT_EQ(yuy2.Get(), current.Get()) << "the first offered type is adopted";

    ComPtr<IMFMediaType> nv12 = MakeVideoType(MFVideoFormat_NV12, 1920, 1080);
    ComPtr<IMFMediaType> strideSource = MakeVideoType(MFVideoFormat_NV12, 1920, 1080);
    strideSource->SetUINT32(MF_MT_DEFAULT_STRIDE, 2048);
    ASSERT_EQ(S_OK, pin->SetCurrentMediaType(nv12.Detach(), strideSource.Get()));
    EXPECT_EQ(4u, pin->GetFormatId());
    EXPECT_EQ(1920u, pin->GetWidth());
    EXPECT_EQ(1080u, pin->GetHeight());
    EXPECT_EQ(2048, pin->GetDefaultStride());
}

// Adopting the first offered type is said once, in the transform's trace at information level, never on the
// console of the process that loaded the transform.
TEST_F(BasePinTest, AdoptingTheFirstTypeIsTraced)
{
    static std::vector<std::pair<UCHAR, std::string>> lines;
    lines.clear();
    const UCHAR level = OrvexTraceGetLevel();
    OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
    OrvexTraceSetSink(
        [](const ORVEX_TRACE_RECORD *record, void *) {
            if (std::string(record->text).find("media type is not set") != std::string::npos)
                lines.emplace_back(record->level, record->text);
        },
        nullptr);
    pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, 1280, 720).Get());
    testing::internal::CaptureStdout();
    ComPtr<IMFMediaType> current;
    EXPECT_EQ(S_OK, pin->getMediaType(current.ReleaseAndGetAddressOf()));
    EXPECT_EQ(S_OK, pin->getMediaType(current.ReleaseAndGetAddressOf())) << "adopted once";
    const std::string out = testing::internal::GetCapturedStdout();
    OrvexTraceSetSink(nullptr, nullptr);
    OrvexTraceSetLevel(level);
    EXPECT_EQ("", out);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(DMFT_TRACE_INFO, lines[0].first);
    EXPECT_NE(std::string::npos, lines[0].second.find("CBasePin::getMediaType,outputpin 1 media type is not set"))
        << lines[0].second;
}

TEST_F(BasePinTest, CreateOutputMediaTypeUsesTheAperture)
{
    ComPtr<IMFMediaType> plain = MakeVideoType(MFVideoFormat_NV12, 1920, 1088);
    ComPtr<IMFMediaType> out;
    ASSERT_EQ(S_OK, pin->CreateOutputMediaType(plain.Get(), out.ReleaseAndGetAddressOf()));
    UINT64 size = 0;
    out->GetUINT64(MF_MT_FRAME_SIZE, &size);
    EXPECT_EQ((1920ull << 32) | 1088, size);

    // A 4K P010 type at 60 fps carries a bit rate above 32 bits: it is held at the top, not wrapped.
    ComPtr<IMFMediaType> p010 = MakeVideoType(MFVideoFormat_P010, 3840, 2176, 60, 1);
    p010->SetUINT32(MF_MT_DEFAULT_STRIDE, 7680);
    MFVideoArea aperture{};
    aperture.Area = {3840, 2160};
    p010->SetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<const UINT8 *>(&aperture), sizeof(aperture));
    ASSERT_EQ(S_OK, pin->CreateOutputMediaType(p010.Get(), out.ReleaseAndGetAddressOf()));
    out->GetUINT64(MF_MT_FRAME_SIZE, &size);
    EXPECT_EQ((3840ull << 32) | 2160, size);
    UINT32 bitrate = 0, sampleSize = 0, blob = 0;
    out->GetUINT32(MF_MT_AVG_BITRATE, &bitrate);
    EXPECT_EQ(0xFFFFFFFFu, bitrate);
    out->GetUINT32(MF_MT_SAMPLE_SIZE, &sampleSize);
    EXPECT_EQ(24u * 3840 * 2160 / 8, sampleSize);
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, out->GetBlobSize(MF_MT_MINIMUM_DISPLAY_APERTURE, &blob));

    p010->SetUINT64(MF_MT_FRAME_RATE, 60ull << 32);
    EXPECT_EQ(MF_E_INVALIDMEDIATYPE, pin->CreateOutputMediaType(p010.Get(), out.ReleaseAndGetAddressOf()));
    EXPECT_EQ(nullptr, out.Get());
}

TEST_F(BasePinTest, FindNv12Types)
{
    ComPtr<IMFMediaType> yuy2 = MakeVideoType(MFVideoFormat_YUY2, 1920, 1080, 30, 1);
    ComPtr<IMFMediaType> nv12 = MakeVideoType(MFVideoFormat_NV12, 1920, 1080, 30000, 1001);
    pin->AddMediaType(nullptr, yuy2.Get());
    pin->AddMediaType(nullptr, nv12.Get());
    EXPECT_EQ(nv12.Get(), pin->FindNv12MediaType(1920, 1080, 30, 1));
    EXPECT_EQ(nullptr, pin->FindNv12MediaType(1920, 1080, 60, 1));
    EXPECT_EQ(nullptr, pin->FindNv12MediaType(1920, 1080, 30, 0));
    EXPECT_EQ(nv12.Get(), pin->FindNv12MediaTypeOfSize(yuy2.Get()));
}

TEST_F(BasePinTest, FacesAndAttributes)
{
    ComPtr<IKsControl> ks;
    ASSERT_EQ(S_OK, pin->QueryInterface(IID_PPV_ARGS(ks.ReleaseAndGetAddressOf())));
    KSPROPERTY property{};
    ULONG returned = 0;
    EXPECT_EQ(E_NOTIMPL, ks->KsProperty(&property, sizeof(property), nullptr, 0, &returned));
    EXPECT_EQ(S_OK, ks->KsEvent(nullptr, 0, nullptr, 0, &returned));
    ComPtr<IMFAttributes> attributes;
    EXPECT_EQ(E_INVALIDARG, pin->GetAttributes(nullptr));
    ASSERT_EQ(S_OK, pin->GetAttributes(attributes.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, attributes->SetUINT32(MF_MT_INTERLACE_MODE, 7));
    UINT32 value = 0;
    EXPECT_EQ(S_OK, pin->GetUINT32(MF_MT_INTERLACE_MODE, &value));
    EXPECT_EQ(7u, value);
    ComPtr<IMFMediaType> none;
    EXPECT_EQ(E_NOINTERFACE, pin->QueryInterface(IID_PPV_ARGS(none.ReleaseAndGetAddressOf())));
}

// Metadata buffer builder: items of {id, size, payload}.
std::vector<BYTE> Items(std::initializer_list<std::pair<UINT32, UINT32>> items)
{
    std::vector<BYTE> bytes;
    for (auto [id, size] : items)
    {
        const size_t at = bytes.size();
        bytes.resize(at + std::max<UINT32>(size, 8));
        std::memcpy(&bytes[at], &id, 4);
        std::memcpy(&bytes[at + 4], &size, 4);
        for (size_t i = 8; i < std::max<UINT32>(size, 8); ++i)
            bytes[at + i] = static_cast<BYTE>(i);
    }
    return bytes;
}

ComPtr<IMFSample> SampleWithMetadata(const std::vector<BYTE> &bytes)
{
    ComPtr<IMFSample> sample;
    MFCreateSample(sample.ReleaseAndGetAddressOf());
    ComPtr<IMFAttributes> metadata;
    MFCreateAttributes(metadata.ReleaseAndGetAddressOf(), 1);
    ComPtr<IMFMediaBuffer> buffer;
    MFCreateMemoryBuffer(static_cast<DWORD>(std::max<size_t>(bytes.size(), 1)), buffer.ReleaseAndGetAddressOf());
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    std::memcpy(data, bytes.data(), bytes.size());
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(bytes.size()));
    metadata->SetUnknown(MF_CAPTURE_METADATA_FRAME_RAWSTREAM, buffer.Get());
    sample->SetUnknown(MFSampleExtension_CaptureMetadata, metadata.Get());
    return sample;
}

TEST_F(BasePinTest, ReadFrameMetadata)
{
    struct Case
    {
        const char *name;
        std::vector<BYTE> bytes;
        HRESULT result;
    };
    std::vector<BYTE> truncated = Items({{1, 16}, {FRAME_METADATA_ITEM_ID, 64}});
    truncated.resize(16 + 50); // the item claims 64 bytes, 50 are there
    std::vector<BYTE> lyingFirst = Items({{1, 16}, {FRAME_METADATA_ITEM_ID, 48}});
    const UINT32 lie = 4000; // the first item claims more than the buffer holds
    std::memcpy(&lyingFirst[4], &lie, 4);
    Case cases[] = {
        {"exactly 48", Items({{FRAME_METADATA_ITEM_ID, 48}}), S_OK},
        {"after another item", Items({{7, 24}, {FRAME_METADATA_ITEM_ID, 56}}), S_OK},
        {"40 bytes", Items({{FRAME_METADATA_ITEM_ID, 40}}), E_FAIL},
        {"size 0 first", Items({{7, 0}, {FRAME_METADATA_ITEM_ID, 48}}), E_FAIL},
        {"custom item truncated", truncated, E_FAIL},
        {"earlier item past the end", lyingFirst, E_FAIL},
        {"shorter than a header", std::vector<BYTE>(7, 0), E_UNEXPECTED},
    };
    for (const Case &c : cases)
    {
        FrameMetadataRecord record;
        std::memset(&record, 0xEE, sizeof(record));
        EXPECT_EQ(c.result, pin->ReadFrameMetadata(SampleWithMetadata(c.bytes).Get(), &record)) << c.name;
        if (c.result == S_OK)
        {
            EXPECT_EQ(0x0B0A0908u, record.frameNumber);
            EXPECT_EQ(0x1716151413121110ull, record.timestamp);
            EXPECT_EQ(0x2B2A2928u, record.word40);
        }
        else
            EXPECT_EQ(0xEEEEEEEEu, record.frameNumber) << c.name << ": record untouched";
    }
    FrameMetadataRecord record{};
    ComPtr<IMFSample> bare;
    MFCreateSample(bare.ReleaseAndGetAddressOf());
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, pin->ReadFrameMetadata(bare.Get(), &record));
    EXPECT_EQ(E_POINTER, pin->ReadFrameMetadata(nullptr, &record));
}

} // namespace
