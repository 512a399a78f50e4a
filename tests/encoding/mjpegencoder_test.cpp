#include "encoding/mjpegencoder.h"

#include "nuq_sysroot.h"
#include "photo_tools.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

JpegParams Params(UINT16 w, UINT16 h, UINT16 quality)
{
    JpegParams p = {};
    p.inputWidth = p.outputWidth = w;
    p.inputHeight = p.outputHeight = h;
    p.quality = quality;
    p.taskCount = 1;
    return p;
}

ULONG RefCount(IUnknown *p)
{
    p->AddRef();
    return p->Release();
}

class MJpegEncoder : public NuqSysRoot
{
  public:
    void SetUp() override
    {
        NuqSysRoot::SetUp();
        PlaceDriverStoreRuntime();
        ASSERT_EQ(Nuq::CreateVideoDevice(nullptr, &device), S_OK);
    }
    // System memory: a runtime that answers the capability query with partial acceleration makes QueryCaps switch video
    // memory off. The test places that runtime before the first session loads one.
    static void UseSystemMemory(CMJpegEncoder &encoder)
    {
        JpegEncodeCaps caps = {};
        encoder.QueryCaps(&caps);
        ASSERT_EQ(caps.hardware, 0);
        ASSERT_FALSE(encoder.UsesVideoMemory());
    }
    // Encodes one image and returns the coded bytes.
    std::vector<BYTE> Encode(CMJpegEncoder &encoder, const std::vector<BYTE> &image, UINT32 pitch,
                             JpegHeaderBlock *header = nullptr)
    {
        JpegSourceFrame src = {image.data(), UINT32(image.size()), pitch};
        EXPECT_EQ(CMJpegEncoder::EncodeFrameAsyncExt(&encoder, &src, header), NUQ_ERR_NONE);
        BYTE *data = nullptr;
        UINT32 length = 0;
        EXPECT_EQ(encoder.LockBs(&data, &length), NUQ_ERR_NONE);
        std::vector<BYTE> out(data, data + length);
        EXPECT_EQ(encoder.UnlockBs(), NUQ_ERR_NONE);
        return out;
    }
    void ExpectDecodes(const std::vector<BYTE> &jpeg, const std::vector<BYTE> &image, UINT32 w, UINT32 h, UINT32 pitch,
                       double minPsnr = 30.0)
    {
        ASSERT_GE(jpeg.size(), 4u);
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        if (!phototest::HaveTool("djpeg"))
            return;
        phototest::TempDir dir;
        std::string path = dir.File("photo.jpg", jpeg.data(), jpeg.size());
        UINT32 dw = 0, dh = 0;
        std::vector<BYTE> luma;
        ASSERT_TRUE(phototest::DecodeLuma(path, &dw, &dh, &luma));
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        EXPECT_GT(phototest::LumaPsnr(luma, image.data(), w, h, pitch), minPsnr);
    }
    ComPtr<ID3D11Device> device;
};

struct SizeCase
{
    UINT16 w, h;
    UINT32 pitch;
    bool videoMemory;
};

void EncodeSizes(MJpegEncoder *fixture, const std::vector<SizeCase> &cases)
{
    for (const SizeCase &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << (c.videoMemory ? " video" : " system"));
        CMJpegEncoder encoder;
        if (!c.videoMemory)
            MJpegEncoder::UseSystemMemory(encoder);
        JpegParams p = Params(c.w, c.h, 95);
        ASSERT_EQ(encoder.Init(&p, c.videoMemory ? fixture->device.Get() : nullptr), NUQ_ERR_NONE);
        EXPECT_EQ(encoder.EncodeSettings().mfx.FrameInfo.Width, (c.w + 15) / 16 * 16);
        EXPECT_EQ(encoder.EncodeSettings().mfx.FrameInfo.Height, (c.h + 1) / 2 * 2) << "rounded to 2, not 16";
        EXPECT_EQ(encoder.EncodeSettings().mfx.FrameInfo.CropH, c.h);
        // The source holds its own rows only; reading past them is caught by the sanitizer.
        std::vector<BYTE> image = phototest::MakeNv12(c.w, c.h, c.pitch);
        std::vector<BYTE> jpeg = fixture->Encode(encoder, image, c.pitch);
        fixture->ExpectDecodes(jpeg, image, c.w, c.h, c.pitch);
        // The second photo reuses the frames and the task.
        std::vector<BYTE> again = fixture->Encode(encoder, image, c.pitch);
        EXPECT_EQ(again, jpeg);
        EXPECT_EQ(encoder.Close(), NUQ_ERR_NONE);
    }
}

TEST_F(MJpegEncoder, EncodesEvenAndOddSizesFromExactlySizedSources)
{
    EncodeSizes(this, {{64, 48, 64, true}, {63, 47, 64, true}, {1921, 1080, 1936, true}, {160, 121, 160, true}});
}

TEST_F(MJpegEncoder, EncodesFromSystemMemory)
{
    PlaceDriverStoreRuntime(Variant("partial"));
    EncodeSizes(this, {{64, 48, 80, false}, {63, 47, 63, false}, {161, 33, 161, false}});
}

TEST_F(MJpegEncoder, CopyTakesChromaFromRightAfterTheSourceRows)
{
    // Odd height: the chroma plane starts after 5 luma rows, not after 6.
    const UINT32 w = 8, h = 5, pitch = 8;
    std::vector<BYTE> src(size_t(pitch) * (h + 3));
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = BYTE(i);
    std::vector<BYTE> y(16 * 6, 0), uv(16 * 3, 0);
    nuqFrameSurface1 s = {};
    s.Info.Width = 16;
    s.Info.Height = 6;
    s.Info.CropW = w;
    s.Info.CropH = h;
    s.Data.Pitch = 16;
    s.Data.Y = y.data();
    s.Data.UV = uv.data();
    JpegSourceFrame f = {src.data(), UINT32(src.size()), pitch};
    ASSERT_EQ(CMJpegEncoder::CopyNv12ToSurface(&s, &f), NUQ_ERR_NONE);
    for (UINT32 r = 0; r < h; ++r)
        EXPECT_EQ(std::memcmp(&y[r * 16], &src[r * pitch], w), 0) << r;
    for (UINT32 r = 0; r < 3; ++r)
        EXPECT_EQ(std::memcmp(&uv[r * 16], &src[(h + r) * pitch], w), 0) << r;
    EXPECT_EQ(CMJpegEncoder::CopyNv12ToSurface(nullptr, &f), NUQ_ERR_NULL_PTR);
    EXPECT_EQ(CMJpegEncoder::CopyNv12ToSurface(&s, nullptr), NUQ_ERR_NULL_PTR);
}

TEST_F(MJpegEncoder, HeaderBlockLandsBehindTheStartOfImage)
{
    CMJpegEncoder encoder;
    JpegParams p = Params(64, 32, 90);
    ASSERT_EQ(encoder.Init(&p, device.Get()), NUQ_ERR_NONE);
    std::vector<BYTE> image = phototest::MakeNv12(64, 32, 64);
    std::vector<BYTE> plain = Encode(encoder, image, 64);
    BYTE bytes[] = {0xFF, 0xE1, 0x00, 0x06, 'a', 'b', 'c', 'd'};
    JpegHeaderBlock block = {bytes, sizeof(bytes), sizeof(bytes)};
    std::vector<BYTE> withHeader = Encode(encoder, image, 64, &block);
    ASSERT_EQ(withHeader.size(), plain.size() + sizeof(bytes));
    EXPECT_EQ(std::memcmp(withHeader.data(), plain.data(), 2), 0);
    EXPECT_EQ(std::memcmp(withHeader.data() + 2, bytes, sizeof(bytes)), 0);
    EXPECT_EQ(std::memcmp(withHeader.data() + 2 + sizeof(bytes), plain.data() + 2, plain.size() - 2), 0);
    ExpectDecodes(withHeader, image, 64, 32, 64);
}

TEST(InsertHeaderBlock, InPlaceOrIntoANewBuffer)
{
    BYTE block[3] = {1, 2, 3};
    JpegHeaderBlock h = {block, 3, 3};
    BYTE *buf = new BYTE[8]{0xFF, 0xD8, 9, 8, 7, 0, 0, 0};
    UINT32 length = 5, capacity = 8;
    ASSERT_EQ(CMJpegEncoder::InsertHeaderBlock(&buf, &h, &length, &capacity), NUQ_ERR_NONE);
    const BYTE inPlace[] = {0xFF, 0xD8, 1, 2, 3, 9, 8, 7};
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(capacity, 8u);
    EXPECT_EQ(std::memcmp(buf, inPlace, 8), 0);
    BYTE *before = buf;
    ASSERT_EQ(CMJpegEncoder::InsertHeaderBlock(&buf, &h, &length, &capacity), NUQ_ERR_NONE);
    EXPECT_NE(buf, before);
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(capacity, 11u);
    const BYTE grown[] = {0xFF, 0xD8, 1, 2, 3, 1, 2, 3, 9, 8, 7};
    EXPECT_EQ(std::memcmp(buf, grown, 11), 0);
    EXPECT_EQ(CMJpegEncoder::InsertHeaderBlock(&buf, nullptr, &length, &capacity), NUQ_ERR_NULL_PTR);
    UINT32 tooShort = 1;
    EXPECT_EQ(CMJpegEncoder::InsertHeaderBlock(&buf, &h, &tooShort, &capacity), NUQ_ERR_NULL_PTR);
    delete[] buf;
}

TEST_F(MJpegEncoder, ParametersAndLifecycle)
{
    CMJpegEncoder encoder;
    EXPECT_EQ(encoder.Reserved7(), NUQ_ERR_UNSUPPORTED);
    EXPECT_EQ(encoder.Reserved10(), NUQ_ERR_UNSUPPORTED);
    EXPECT_EQ(encoder.Init(nullptr, nullptr), NUQ_ERR_NULL_PTR);
    EXPECT_EQ(encoder.SetParams(nullptr), NUQ_ERR_NULL_PTR);
    // Before Init: stored, nothing else.
    JpegParams p = Params(64, 32, 60);
    EXPECT_EQ(encoder.SetParams(&p), NUQ_ERR_NONE);
    EXPECT_EQ(encoder.Params().quality, 60);
    EXPECT_FALSE(encoder.IsInitialized());
    JpegSourceFrame none = {nullptr, 0, 0};
    EXPECT_EQ(encoder.EncodeFrame(&none), NUQ_ERR_NOT_INITIALIZED);
    EXPECT_EQ(encoder.EncodeFrame(nullptr), NUQ_ERR_NULL_PTR);

    // Without a device of the caller's, the encoder makes its own.
    ASSERT_EQ(encoder.Init(&p, nullptr), NUQ_ERR_NONE);
    const nuqFrameSurface1 *surfaces = encoder.EncodeSurfaces();
    JpegParams same = p;
    same.taskCount = 5;
    EXPECT_EQ(encoder.SetParams(&same), NUQ_ERR_NONE);
    EXPECT_EQ(encoder.EncodeSurfaces(), surfaces) << "no change, no reset";
    EXPECT_EQ(encoder.Params().taskCount, 1);

    // A second Init only replaces the stored parameters.
    JpegParams bigger = Params(128, 64, 60);
    EXPECT_EQ(encoder.Init(&bigger, nullptr), NUQ_ERR_NONE);
    EXPECT_EQ(encoder.EncodeSettings().mfx.FrameInfo.CropW, 64);

    std::vector<BYTE> image = phototest::MakeNv12(128, 64, 128);
    JpegParams better = Params(128, 64, 98);
    ASSERT_EQ(encoder.SetParams(&better), NUQ_ERR_NONE);
    EXPECT_EQ(encoder.EncodeSettings().mfx.FrameInfo.CropW, 128);
    EXPECT_EQ(encoder.EncodeSettings().mfx.Quality, 98);
    std::vector<BYTE> fine = Encode(encoder, image, 128);
    JpegParams worse = Params(128, 64, 20);
    ASSERT_EQ(encoder.SetParams(&worse), NUQ_ERR_NONE);
    std::vector<BYTE> coarse = Encode(encoder, image, 128);
    EXPECT_LT(coarse.size(), fine.size());
    EXPECT_EQ(encoder.Close(), NUQ_ERR_NONE);
    EXPECT_FALSE(encoder.IsInitialized());
}

TEST_F(MJpegEncoder, LockBsWithNothingSubmittedGivesUp)
{
    CMJpegEncoder encoder;
    JpegParams p = Params(32, 16, 50);
    ASSERT_EQ(encoder.Init(&p, device.Get()), NUQ_ERR_NONE);
    BYTE *data = reinterpret_cast<BYTE *>(1);
    UINT32 length = 7;
    EXPECT_EQ(encoder.LockBs(&data, &length), NUQ_ERR_LOCK_MEMORY);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(MJpegEncoder, TexturesGoInWithoutACopyAndComeBack)
{
    const UINT32 w = 96, h = 64;
    std::vector<BYTE> image = phototest::MakeNv12(w, h, w);
    D3D11_TEXTURE2D_DESC desc = {w, h, 1, 1, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
    D3D11_SUBRESOURCE_DATA init = {image.data(), w, 0};
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_EQ(device->CreateTexture2D(&desc, &init, &texture), S_OK);
    const ULONG refs = RefCount(texture.Get());

    CMJpegEncoder encoder;
    JpegParams p = Params(w, h, 90);
    ASSERT_EQ(encoder.Init(&p, device.Get()), NUQ_ERR_NONE);
    EXPECT_EQ(CMJpegEncoder::EncodeFrameDirect(&encoder, nullptr, nullptr), NUQ_ERR_NULL_PTR);
    ASSERT_EQ(CMJpegEncoder::EncodeFrameDirect(&encoder, texture.Get(), nullptr), NUQ_ERR_NONE);
    auto *allocator = static_cast<D3D11FrameAllocator *>(encoder.Allocator());
    EXPECT_EQ(allocator->FindFrame(encoder.EncodeSurfaces()[0].Data.MemId).texture,
              static_cast<ID3D11Resource *>(texture.Get()));
    BYTE *data = nullptr;
    UINT32 length = 0;
    ASSERT_EQ(encoder.LockBs(&data, &length), NUQ_ERR_NONE);
    std::vector<BYTE> jpeg(data, data + length);
    ASSERT_EQ(encoder.UnlockBs(), NUQ_ERR_NONE);
    EXPECT_NE(allocator->FindFrame(encoder.EncodeSurfaces()[0].Data.MemId).texture,
              static_cast<ID3D11Resource *>(texture.Get()));
    ExpectDecodes(jpeg, image, w, h, w);

    // A photo that ends before its LockBs: closing puts the caller's texture back unreleased.
    ASSERT_EQ(CMJpegEncoder::EncodeFrameDirect(&encoder, texture.Get(), nullptr), NUQ_ERR_NONE);
    EXPECT_EQ(encoder.Close(), NUQ_ERR_NONE);
    EXPECT_EQ(RefCount(texture.Get()), refs);
}

// In video memory the frame's rows land in the surface's own texture, luma and then chroma below the texture's own
// rows; an even width goes straight in and leaves the frame-sized staging copy untouched, an odd width goes
// through that copy (whose column past the crop the runtime reads).
TEST_F(MJpegEncoder, FramesGoStraightIntoTheTextureUnlessTheWidthIsOdd)
{
    struct Case
    {
        UINT16 w, h;
        UINT32 pitch;
        bool staged;
    };
    const Case cases[] = {{64, 48, 80, false}, {64, 47, 64, false}, {2, 2, 2, false}, {63, 47, 64, true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " pitch " << c.pitch);
        CMJpegEncoder encoder;
        JpegParams p = Params(c.w, c.h, 90);
        ASSERT_EQ(encoder.Init(&p, device.Get()), NUQ_ERR_NONE);
        const std::vector<BYTE> image = phototest::MakeNv12(c.w, c.h, c.pitch);
        const std::vector<BYTE> jpeg = Encode(encoder, image, c.pitch);
        ExpectDecodes(jpeg, image, c.w, c.h, c.pitch);
        auto *allocator = static_cast<D3D11FrameAllocator *>(encoder.Allocator());
        const D3D11FrameAllocator::UniqueResource frame = allocator->FindFrame(encoder.EncodeSurfaces()[0].Data.MemId);
        ASSERT_NE(frame.texture, nullptr);
        ASSERT_FALSE(frame.resource->stagingTextures.empty());
        D3D11_TEXTURE2D_DESC desc = {};
        static_cast<ID3D11Texture2D *>(frame.texture)->GetDesc(&desc);
        BYTE *texture = nullptr, *staging = nullptr;
        UINT pitch = 0, stagingPitch = 0, stagingSize = 0;
        ASSERT_EQ(OrvexD3D11GetSubresourceMemory(frame.texture, frame.subresource, &texture, &pitch, nullptr), S_OK);
        ASSERT_EQ(OrvexD3D11GetSubresourceMemory(frame.resource->stagingTextures[frame.frame], 0, &staging,
                                                 &stagingPitch, &stagingSize),
                  S_OK);
        const size_t chroma = size_t(c.h) * c.pitch;
        for (UINT32 r = 0; r < c.h; ++r)
            ASSERT_EQ(std::memcmp(texture + size_t(r) * pitch, image.data() + size_t(r) * c.pitch, c.w), 0)
                << "luma row " << r;
        for (UINT32 r = 0; r < (c.h + 1u) / 2; ++r)
            ASSERT_EQ(std::memcmp(texture + size_t(desc.Height + r) * pitch,
                                  image.data() + chroma + size_t(r) * c.pitch, c.w),
                      0)
                << "chroma row " << r;
        const bool stagingTouched = std::any_of(staging, staging + stagingSize, [](BYTE b) { return b != 0; });
        EXPECT_EQ(stagingTouched, c.staged);
        EXPECT_EQ(encoder.Close(), NUQ_ERR_NONE);
    }
}

TEST_F(MJpegEncoder, TexturesNeedVideoMemory)
{
    PlaceDriverStoreRuntime(Variant("partial"));
    CMJpegEncoder encoder;
    UseSystemMemory(encoder);
    JpegParams p = Params(32, 16, 50);
    ASSERT_EQ(encoder.Init(&p, nullptr), NUQ_ERR_NONE);
    D3D11_TEXTURE2D_DESC desc = {32, 16, 1, 1, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
    EXPECT_EQ(CMJpegEncoder::EncodeFrameDirect(&encoder, texture.Get(), nullptr), NUQ_ERR_UNSUPPORTED);
}

TEST(MJpegEncoderCreate, PointerRules)
{
    EXPECT_EQ(CMJpegEncoder::Create(nullptr), E_POINTER);
    CMJpegEncoder *encoder = nullptr;
    ASSERT_EQ(CMJpegEncoder::Create(&encoder), S_OK);
    EXPECT_EQ(encoder->Params().quality, 50);
    EXPECT_TRUE(encoder->UsesVideoMemory());
    delete encoder;
}

} // namespace
