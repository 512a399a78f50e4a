// Samples made like another, frame dumps, size and stride queries.
#include "encoding/d3d11allocator.h"
#include "encoding/mfutils.h"

#include "common/timehelpers.h"

#include <platform/files.h>
#include <platform/mf_dxgi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{

ComPtr<IMFSample> SampleWith(IMFMediaBuffer *buffer, DWORD length)
{
    ComPtr<IMFSample> sample;
    EXPECT_EQ(MFCreateSample(&sample), S_OK);
    buffer->SetCurrentLength(length);
    sample->AddBuffer(buffer);
    sample->SetSampleTime(1234);
    sample->SetSampleDuration(333333);
    return sample;
}

void ExpectTimesCopied(IMFSample *sample)
{
    LONGLONG t = 0;
    ASSERT_EQ(sample->GetSampleTime(&t), S_OK);
    EXPECT_EQ(t, 1234);
    ASSERT_EQ(sample->GetSampleDuration(&t), S_OK);
    EXPECT_EQ(t, 333333);
}

TEST(CreateSampleLike, TwoDSourceGivesATwoDBufferOfTheFrame)
{
    ComPtr<IMFMediaBuffer> source;
    ASSERT_EQ(MFCreate2DMediaBuffer(64, 48, MAKEFOURCC('N', 'V', '1', '2'), FALSE, &source), S_OK);
    ComPtr<IMFSample> src = SampleWith(source.Get(), 64 * 48 * 3 / 2);
    ComPtr<IMFAttributes> metadata;
    ASSERT_EQ(MFCreateAttributes(&metadata, 1), S_OK);
    metadata->SetUINT32(MF_MT_SAMPLE_SIZE, 77);
    src->SetUnknown(MFSampleExtension_CaptureMetadata, metadata.Get());

    for (UINT32 code : {UINT32(FRAME_FORMAT_NV12), UINT32(FRAME_FORMAT_YUY2)})
    {
        ComPtr<IMFSample> made;
        ASSERT_EQ(CreateSampleLike(src.Get(), &made, FrameDescription{64, 48, 0, 0, code}, nullptr, FALSE), S_OK);
        ExpectTimesCopied(made.Get());
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(made->GetBufferByIndex(0, &buffer), S_OK);
        ComPtr<IMF2DBuffer> twoD;
        ASSERT_EQ(buffer.As(&twoD), S_OK);
        DWORD contiguous = 0;
        twoD->GetContiguousLength(&contiguous);
        EXPECT_EQ(contiguous, code == FRAME_FORMAT_YUY2 ? 64u * 48 * 2 : 64u * 48 * 3 / 2);
        DWORD length = 0;
        buffer->GetCurrentLength(&length);
        EXPECT_EQ(length, 64u * 48 * 3 / 2);
        // The metadata is a copy, not the source's store.
        ComPtr<IMFAttributes> copied;
        ASSERT_EQ(made->GetUnknown(MFSampleExtension_CaptureMetadata, IID_IMFAttributes,
                                   reinterpret_cast<void **>(copied.GetAddressOf())),
                  S_OK);
        EXPECT_NE(copied.Get(), metadata.Get());
        UINT32 value = 0;
        EXPECT_EQ(copied->GetUINT32(MF_MT_SAMPLE_SIZE, &value), S_OK);
        EXPECT_EQ(value, 77u);
    }
}

TEST(CreateSampleLike, PlainSourceGivesAPlainBufferOfTheFrameSize)
{
    ComPtr<IMFMediaBuffer> source;
    ASSERT_EQ(MFCreateMemoryBuffer(1000, &source), S_OK);
    ComPtr<IMFSample> src = SampleWith(source.Get(), 900);
    ComPtr<IMFSample> made;
    ASSERT_EQ(CreateSampleLike(src.Get(), &made, FrameDescription{40, 20, 0, 0, FRAME_FORMAT_YUY2}, nullptr, FALSE),
              S_OK);
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(made->GetBufferByIndex(0, &buffer), S_OK);
    DWORD max = 0, length = 0;
    buffer->GetMaxLength(&max);
    buffer->GetCurrentLength(&length);
    EXPECT_EQ(max, 40u * 20 * 2);
    EXPECT_EQ(length, 900u);
    ComPtr<IMFAttributes> none;
    EXPECT_TRUE(FAILED(made->GetUnknown(MFSampleExtension_CaptureMetadata, IID_IMFAttributes,
                                        reinterpret_cast<void **>(none.GetAddressOf()))));
    EXPECT_EQ(CreateSampleLike(nullptr, &made, FrameDescription{}, nullptr, FALSE), E_POINTER);
    EXPECT_EQ(CreateSampleLike(src.Get(), nullptr, FrameDescription{}, nullptr, FALSE), E_POINTER);
}

TEST(CreateSampleLike, DxgiSourceGivesATextureOfTheNewSize)
{
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(Nuq::CreateVideoDevice(nullptr, &device), S_OK);
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = 64;
    desc.Height = 48;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_DECODER | D3D11_BIND_VIDEO_ENCODER | D3D11_BIND_SHADER_RESOURCE;
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
    ComPtr<IMFMediaBuffer> source;
    ASSERT_EQ(MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture.Get(), 0, FALSE, &source), S_OK);
    ComPtr<IMFSample> src = SampleWith(source.Get(), 64 * 48 * 3 / 2);

    struct Case
    {
        UINT32 code;
        BOOL renderTarget;
        DXGI_FORMAT format;
        UINT bind;
    } cases[] = {
        {FRAME_FORMAT_NV12, FALSE, DXGI_FORMAT_NV12, D3D11_BIND_DECODER | D3D11_BIND_SHADER_RESOURCE},
        {FRAME_FORMAT_YUY2, TRUE, DXGI_FORMAT_YUY2, D3D11_BIND_RENDER_TARGET},
    };
    for (const Case &c : cases)
    {
        ComPtr<IMFSample> made;
        ASSERT_EQ(
            CreateSampleLike(src.Get(), &made, FrameDescription{64, 48, 128, 96, c.code}, device.Get(), c.renderTarget),
            S_OK);
        ExpectTimesCopied(made.Get());
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(made->GetBufferByIndex(0, &buffer), S_OK);
        ComPtr<IMFDXGIBuffer> dxgi;
        ASSERT_EQ(buffer.As(&dxgi), S_OK);
        ComPtr<ID3D11Texture2D> made2D;
        ASSERT_EQ(dxgi->GetResource(IID_ID3D11Texture2D, reinterpret_cast<void **>(made2D.GetAddressOf())), S_OK);
        EXPECT_NE(made2D.Get(), texture.Get());
        D3D11_TEXTURE2D_DESC got = {};
        made2D->GetDesc(&got);
        EXPECT_EQ(got.Width, 128u);
        EXPECT_EQ(got.Height, 96u);
        EXPECT_EQ(got.Format, c.format);
        EXPECT_EQ(got.BindFlags, c.bind);
    }
    // Without a device a DXGI source is copied into memory.
    ComPtr<IMFSample> made;
    ASSERT_EQ(CreateSampleLike(src.Get(), &made, FrameDescription{64, 48, 128, 96, FRAME_FORMAT_NV12}, nullptr, FALSE),
              S_OK);
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(made->GetBufferByIndex(0, &buffer), S_OK);
    ComPtr<IMFDXGIBuffer> dxgi;
    EXPECT_EQ(buffer.As(&dxgi), E_NOINTERFACE);
}

class SampleDump : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_root =
            std::filesystem::temp_directory_path() / ("orvex_dump_" + std::to_string(getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "c");
        OrvexSetSysRoot(m_root.c_str());
    }
    void TearDown() override
    {
        OrvexSetSysRoot(nullptr);
        std::filesystem::remove_all(m_root);
    }
    std::filesystem::path m_root;
};

TEST_F(SampleDump, NamesCarryTheSizeTheCounterAndTheFormat)
{
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(MFCreate2DMediaBuffer(40, 10, MAKEFOURCC('N', 'V', '1', '2'), FALSE, &buffer), S_OK);
    ComPtr<IMF2DBuffer> twoD;
    ASSERT_EQ(buffer.As(&twoD), S_OK);
    BYTE *scan0 = nullptr;
    LONG pitch = 0;
    ASSERT_EQ(twoD->Lock2D(&scan0, &pitch), S_OK);
    ASSERT_GT(pitch, 40); // padded rows: only the frame's bytes reach the file
    for (UINT32 row = 0; row < 15; ++row)
        std::memset(scan0 + row * pitch, int(row + 1), 40);
    twoD->Unlock2D();
    ComPtr<IMFSample> sample = SampleWith(buffer.Get(), 600);

    // The dump switch is off.
    EXPECT_EQ(DumpSample(sample.Get(), FrameDescription{40, 10, 0, 0, FRAME_FORMAT_NV12}, nullptr), E_FAIL);
    EXPECT_EQ(DumpSample(nullptr, FrameDescription{40, 10, 0, 0, FRAME_FORMAT_NV12}, nullptr), E_POINTER);

    WCHAR first[MAX_PATH] = {}, second[MAX_PATH] = {};
    ASSERT_EQ(WriteSampleDump(sample.Get(), FrameDescription{40, 10, 0, 0, FRAME_FORMAT_NV12}, first), S_OK);
    ASSERT_EQ(WriteSampleDump(sample.Get(), FrameDescription{20, 10, 0, 0, FRAME_FORMAT_YUY2}, second), S_OK);
    const std::wstring a = first, b = second;
    const size_t slash = a.rfind(L'\\');
    ASSERT_NE(slash, std::wstring::npos);
    const std::wstring nameA = a.substr(slash + 1), nameB = b.substr(b.rfind(L'\\') + 1);
    EXPECT_EQ(nameA.substr(0, 18), L"MFSample_40x10_000");
    EXPECT_EQ(nameA.substr(nameA.size() - 5), L".nv12");
    EXPECT_EQ(nameB.substr(0, 15), L"MFSample_20x10_");
    EXPECT_EQ(nameB.substr(nameB.size() - 5), L".yuy2");
    const int na = std::stoi(nameA.substr(15, 4)), nb = std::stoi(nameB.substr(15, 4));
    EXPECT_EQ(nb, na + 1);
    EXPECT_NE(a.find(L"\\Orvex\\Camera\\MFT0\\"), std::wstring::npos);

    std::filesystem::path file = OrvexMapPathW(first);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 600u);
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes(600);
    in.read(bytes.data(), 600);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[40], 2);
    EXPECT_EQ(bytes[599], 15);
    EXPECT_EQ(std::filesystem::file_size(OrvexMapPathW(second)), 400u);

    // Formats other than NV12 and YUY2 are not dumped.
    EXPECT_EQ(WriteSampleDump(sample.Get(), FrameDescription{40, 10, 0, 0, FRAME_FORMAT_P010}, nullptr), E_INVALIDARG);
}

TEST(MediaTypeQueries, SizeStrideAndSampleSize)
{
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(MFCreateMediaType(&type), S_OK);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_YUY2);
    UINT32 w = 0, h = 0;
    LONG stride = 0;
    EXPECT_EQ(GetMediaTypeSizeAndStride(nullptr, &w, &h, &stride), E_INVALIDARG);
    EXPECT_EQ(GetMediaTypeSizeAndStride(type.Get(), &w, &h, &stride), MF_E_ATTRIBUTENOTFOUND);
    type->SetUINT64(MF_MT_FRAME_SIZE, (UINT64(640) << 32) | 480);
    ASSERT_EQ(GetMediaTypeSizeAndStride(type.Get(), &w, &h, &stride), S_OK);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_EQ(stride, 1280);
    EXPECT_EQ(GetMediaTypeSampleSize(type.Get()), 0u);
    type->SetUINT32(MF_MT_SAMPLE_SIZE, 614400);
    EXPECT_EQ(GetMediaTypeSampleSize(type.Get()), 614400u);
    EXPECT_EQ(GetMediaTypeSampleSize(nullptr), 0u);
}

TEST(TimeSeconds, MicrosecondsStayBelowASecondAndTimeAdvances)
{
    TimeSecondsMicros a = {}, b = {};
    const UINT32 micros = GetTimeSecondsMicros(&a);
    EXPECT_EQ(micros, a.microseconds);
    EXPECT_LT(a.microseconds, 1000000u);
    const double t0 = GetTimeSeconds();
    usleep(2000);
    GetTimeSecondsMicros(&b);
    EXPECT_GE(GetTimeSeconds(), t0);
    EXPECT_GE(UINT64(b.seconds) * 1000000 + b.microseconds, UINT64(a.seconds) * 1000000 + a.microseconds);
    EXPECT_GE(t0, 0.0);
}

} // namespace
