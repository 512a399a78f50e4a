#include "encoding/vpp.h"

#include "nuq_sysroot.h"

#include <platform/mf_dxgi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

constexpr UINT32 kNv12 = MAKEFOURCC('N', 'V', '1', '2');
constexpr UINT32 kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');

// A frame held as packed rows: luma then NV12 chroma, or YUY2 pairs.
struct Image
{
    UINT32 fourcc = kNv12;
    UINT32 width = 0, height = 0;
    std::vector<BYTE> bytes;

    UINT32 RowBytes() const
    {
        return fourcc == kYuy2 ? width * 2 : width;
    }
    UINT32 Rows() const
    {
        return fourcc == kYuy2 ? height : height + height / 2;
    }
    BYTE Y(UINT32 x, UINT32 y) const
    {
        return fourcc == kYuy2 ? bytes[size_t(y) * RowBytes() + 2 * x] : bytes[size_t(y) * width + x];
    }
    // U (c = 0) or V (c = 1) of the chroma sample at chroma-grid position (x, y) (NV12), or of the pair that holds
    // pixel x (YUY2).
    BYTE C(UINT32 x, UINT32 y, int c) const
    {
        if (fourcc == kYuy2)
            return bytes[size_t(y) * RowBytes() + (x & ~1u) * 2 + 1 + 2 * c];
        return bytes[size_t(height + y) * width + 2 * x + c];
    }
};

Image Pattern(UINT32 fourcc, UINT32 w, UINT32 h)
{
    Image img{fourcc, w, h, {}};
    img.bytes.resize(size_t(img.RowBytes()) * img.Rows());
    for (size_t i = 0; i < img.bytes.size(); ++i)
        img.bytes[i] = BYTE((i * 37 + (i / img.RowBytes()) * 11) & 0xFF);
    return img;
}

Image Blank(UINT32 fourcc, UINT32 w, UINT32 h)
{
    Image img{fourcc, w, h, {}};
    img.bytes.assign(size_t(img.RowBytes()) * img.Rows(), 0);
    return img;
}

// Where the sample (x, y) of the turned picture comes from in a w x h picture (clockwise turns).
void Unturn(UINT32 x, UINT32 y, UINT32 w, UINT32 h, UINT32 angle, UINT32 *sx, UINT32 *sy)
{
    switch (angle)
    {
    case 90:
        *sx = y, *sy = h - 1 - x;
        break;
    case 180:
        *sx = w - 1 - x, *sy = h - 1 - y;
        break;
    case 270:
        *sx = w - 1 - y, *sy = x;
        break;
    default:
        *sx = x, *sy = y;
    }
}

// A w x h picture whose samples come from the source where map(x, y, w, h, source w, source h) says; luma and YUY2
// pairs on the pixel grid, NV12 chroma on the chroma grid. A YUY2 pair takes the chroma of its first pixel's source.
template <class Map> Image Resampled(const Image &src, UINT32 w, UINT32 h, Map map)
{
    Image out = Blank(src.fourcc, w, h);
    for (UINT32 y = 0; y < h; ++y)
        for (UINT32 x = 0; x < w; ++x)
        {
            UINT32 sx = 0, sy = 0;
            map(x, y, w, h, src.width, src.height, &sx, &sy);
            if (src.fourcc == kYuy2)
            {
                BYTE *d = &out.bytes[size_t(y) * out.RowBytes() + 2 * x];
                d[0] = src.Y(sx, sy);
                if ((x & 1) == 0)
                {
                    d[1] = src.C(sx, sy, 0);
                    d[3] = src.C(sx, sy, 1);
                }
            }
            else
                out.bytes[size_t(y) * w + x] = src.Y(sx, sy);
        }
    if (src.fourcc == kNv12)
        for (UINT32 y = 0; y < h / 2; ++y)
            for (UINT32 x = 0; x < w / 2; ++x)
            {
                UINT32 sx = 0, sy = 0;
                map(x, y, w / 2, h / 2, src.width / 2, src.height / 2, &sx, &sy);
                for (int c = 0; c < 2; ++c)
                    out.bytes[size_t(h + y) * w + 2 * x + c] = src.C(sx, sy, c);
            }
    return out;
}

// A square picture turned by the angle.
Image Turned(const Image &src, UINT32 angle)
{
    return Resampled(src, src.width, src.height,
                     [angle](UINT32 x, UINT32 y, UINT32, UINT32, UINT32 sw, UINT32 sh, UINT32 *sx, UINT32 *sy) {
                         Unturn(x, y, sw, sh, angle, sx, sy);
                     });
}

// Nearest-sample scale of a picture to w x h.
Image Scaled(const Image &src, UINT32 w, UINT32 h)
{
    return Resampled(src, w, h,
                     [](UINT32 x, UINT32 y, UINT32 dw, UINT32 dh, UINT32 sw, UINT32 sh, UINT32 *sx, UINT32 *sy) {
                         *sx = x * sw / dw;
                         *sy = y * sh / dh;
                     });
}

// A 2-D buffer holding the picture; its rows are padded beyond the picture's row bytes.
ComPtr<IMFMediaBuffer> TwoDBuffer(const Image &img, LONG *pitchOut = nullptr)
{
    ComPtr<IMFMediaBuffer> buffer;
    EXPECT_EQ(MFCreate2DMediaBuffer(img.width, img.height, img.fourcc, FALSE, &buffer), S_OK);
    ComPtr<IMF2DBuffer> twoD;
    EXPECT_EQ(buffer.As(&twoD), S_OK);
    BYTE *scan0 = nullptr;
    LONG pitch = 0;
    EXPECT_EQ(twoD->Lock2D(&scan0, &pitch), S_OK);
    for (UINT32 row = 0; row < img.Rows(); ++row)
        std::memcpy(scan0 + size_t(row) * pitch, &img.bytes[size_t(row) * img.RowBytes()], img.RowBytes());
    twoD->Unlock2D();
    if (pitchOut != nullptr)
        *pitchOut = pitch;
    return buffer;
}

Image Read(IMFMediaBuffer *buffer, UINT32 fourcc, UINT32 w, UINT32 h)
{
    Image img = Blank(fourcc, w, h);
    ComPtr<IMF2DBuffer> twoD;
    EXPECT_EQ(buffer->QueryInterface(IID_IMF2DBuffer, reinterpret_cast<void **>(twoD.GetAddressOf())), S_OK);
    BYTE *scan0 = nullptr;
    LONG pitch = 0;
    EXPECT_EQ(twoD->Lock2D(&scan0, &pitch), S_OK);
    for (UINT32 row = 0; row < img.Rows(); ++row)
        std::memcpy(&img.bytes[size_t(row) * img.RowBytes()], scan0 + size_t(row) * pitch, img.RowBytes());
    twoD->Unlock2D();
    return img;
}

// A texture of the pin's kind holding the picture, and a DXGI buffer over it.
ComPtr<IMFMediaBuffer> TextureBuffer(ID3D11Device *device, const Image &img, ComPtr<ID3D11Texture2D> *texture)
{
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = img.width;
    desc.Height = img.height;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = img.fourcc == kYuy2 ? DXGI_FORMAT_YUY2 : DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, texture->GetAddressOf()), S_OK);
    BYTE *data = nullptr;
    UINT pitch = 0, size = 0;
    EXPECT_EQ(OrvexD3D11GetTextureMemory(texture->Get(), &data, &pitch, &size), S_OK);
    for (UINT32 row = 0; row < img.Rows(); ++row)
        std::memcpy(data + size_t(row) * pitch, &img.bytes[size_t(row) * img.RowBytes()], img.RowBytes());
    ComPtr<IMFMediaBuffer> buffer;
    EXPECT_EQ(MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture->Get(), 0, FALSE, &buffer), S_OK);
    return buffer;
}

Image ReadTexture(ID3D11Texture2D *texture, UINT32 fourcc, UINT32 w, UINT32 h)
{
    Image img = Blank(fourcc, w, h);
    BYTE *data = nullptr;
    UINT pitch = 0, size = 0;
    EXPECT_EQ(OrvexD3D11GetTextureMemory(texture, &data, &pitch, &size), S_OK);
    for (UINT32 row = 0; row < img.Rows(); ++row)
        std::memcpy(&img.bytes[size_t(row) * img.RowBytes()], data + size_t(row) * pitch, img.RowBytes());
    return img;
}

VppConfig Config(UINT32 fourcc, UINT32 w, UINT32 h, UINT32 rotation, UINT32 ow, UINT32 oh)
{
    return VppConfig{w, h, fourcc, rotation, ow, oh, fourcc};
}

class Vpp : public NuqSysRoot
{
  protected:
    void SetUp() override
    {
        NuqSysRoot::SetUp();
        PlaceDriverStoreRuntime();
    }
};

struct TurnCase
{
    UINT32 fourcc;
    UINT32 angle;
};

class VppTurn : public Vpp, public ::testing::WithParamInterface<TurnCase>
{
};

// 68 x 68: the 2-D buffers' rows (68 or 136 bytes) are padded to a longer pitch, and a square picture turns
// without bars or scaling.
TEST_P(VppTurn, PlainBuffersWithPaddedRowsTurnPixelForPixel)
{
    const TurnCase c = GetParam();
    const Image src = Pattern(c.fourcc, 68, 68);
    LONG pitch = 0;
    ComPtr<IMFMediaBuffer> input = TwoDBuffer(src, &pitch), output = TwoDBuffer(Blank(c.fourcc, 68, 68));
    ASSERT_GT(UINT32(pitch), src.RowBytes());
    CRotationVpp vpp;
    ASSERT_EQ(vpp.Setup(nullptr, Config(c.fourcc, 68, 68, c.angle, 68, 68)), S_OK);
    EXPECT_FALSE(vpp.IsPassThrough());
    ASSERT_EQ(vpp.Process(input.Get(), output.Get()), S_OK);
    // The turned frame comes back in the input buffer.
    const Image got = Read(input.Get(), c.fourcc, 68, 68);
    EXPECT_EQ(got.bytes, Turned(src, c.angle).bytes);
}

TEST_P(VppTurn, PassThroughTexturesTurnWithoutOwnFrames)
{
    const TurnCase c = GetParam();
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(Nuq::CreateVideoDevice(nullptr, &device), S_OK);
    const Image src = Pattern(c.fourcc, 68, 68);
    ComPtr<ID3D11Texture2D> inTexture, outTexture;
    ComPtr<IMFMediaBuffer> input = TextureBuffer(device.Get(), src, &inTexture);
    ComPtr<IMFMediaBuffer> output = TextureBuffer(device.Get(), Blank(c.fourcc, 68, 68), &outTexture);
    CRotationVpp vpp;
    ASSERT_EQ(vpp.Setup(device.Get(), Config(c.fourcc, 68, 68, c.angle, 68, 68)), S_OK);
    ASSERT_TRUE(vpp.IsPassThrough());
    ASSERT_EQ(vpp.Process(input.Get(), output.Get()), S_OK);
    EXPECT_TRUE(vpp.IsPassThrough());
    const Image turned = Turned(src, c.angle);
    EXPECT_EQ(ReadTexture(outTexture.Get(), c.fourcc, 68, 68).bytes, turned.bytes);
    EXPECT_EQ(ReadTexture(inTexture.Get(), c.fourcc, 68, 68).bytes, turned.bytes);
}

// A pooled output texture is taller than the frame (its height aligned to 16): the frame turned into it comes back
// into the input texture whole, the chroma taken from under the output texture's own rows.
TEST_F(Vpp, ATurnIntoATallerTextureComesBackWhole)
{
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(Nuq::CreateVideoDevice(nullptr, &device), S_OK);
    for (UINT32 fourcc : {kNv12, kYuy2})
    {
        SCOPED_TRACE(fourcc);
        const Image src = Pattern(fourcc, 64, 40);
        ComPtr<ID3D11Texture2D> inTexture, outTexture;
        ComPtr<IMFMediaBuffer> input = TextureBuffer(device.Get(), src, &inTexture);
        ComPtr<IMFMediaBuffer> output = TextureBuffer(device.Get(), Blank(fourcc, 64, 48), &outTexture);
        CRotationVpp vpp;
        ASSERT_EQ(vpp.Setup(device.Get(), Config(fourcc, 64, 40, 180, 64, 40)), S_OK);
        ASSERT_EQ(vpp.Process(input.Get(), output.Get()), S_OK);
        EXPECT_TRUE(vpp.IsPassThrough());
        EXPECT_EQ(ReadTexture(inTexture.Get(), fourcc, 64, 40).bytes, Turned(src, 180).bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Angles, VppTurn,
                         ::testing::Values(TurnCase{kNv12, 0}, TurnCase{kNv12, 90}, TurnCase{kNv12, 180},
                                           TurnCase{kNv12, 270}, TurnCase{kYuy2, 0}, TurnCase{kYuy2, 90},
                                           TurnCase{kYuy2, 180}, TurnCase{kYuy2, 270}));

// The VPP's own frames open to the test: the allocator and the input surfaces.
class OpenRotationVpp : public CRotationVpp
{
  public:
    D3D11FrameAllocator *Allocator() const
    {
        return m_pAllocator;
    }
    nuqFrameSurface1 *InputSurface(UINT16 i) const
    {
        return i < m_inputSurfaceCount ? m_ppInputSurfaces[i] : nullptr;
    }
    nuqFrameSurface1 *OutputSurface(UINT16 i) const
    {
        return i < m_outputSurfaceCount ? m_ppOutputSurfaces[i] : nullptr;
    }
};

// Frame after frame in plain buffers, each frame comes back turned, whole and once, and the output frame keeps one
// storage: the processor's work waits until the output is read back, and then writes where the staging copy that
// reads it out shares the output, so that no second frame of storage is written beside it.
TEST_F(Vpp, PlainFramesOneAfterAnotherKeepTheOutputInOneStorage)
{
    struct Case
    {
        UINT32 angle, w, h, ow, oh;
    };
    const Case cases[] = {{0, 68, 68, 68, 68}, {90, 68, 68, 68, 68}, {180, 100, 60, 100, 60}, {270, 64, 64, 64, 64}};
    constexpr int kFrames = 4;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.angle << " degrees, " << c.w << "x" << c.h);
        OpenRotationVpp vpp;
        ASSERT_EQ(vpp.Setup(nullptr, Config(kNv12, c.w, c.h, c.angle, c.ow, c.oh)), S_OK);
        std::vector<const BYTE *> storage;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            SCOPED_TRACE(frame);
            Image src = Pattern(kNv12, c.w, c.h);
            for (BYTE &b : src.bytes)
                b = static_cast<BYTE>(b + 29 * frame);
            ComPtr<IMFMediaBuffer> input = TwoDBuffer(src), output = TwoDBuffer(Blank(kNv12, c.ow, c.oh));
            ASSERT_EQ(vpp.Process(input.Get(), output.Get()), S_OK);
            EXPECT_EQ(Read(input.Get(), kNv12, c.w, c.h).bytes, Turned(src, c.angle).bytes);
            // Where the output frame is read from: the staging copy's map, which shares the output's storage.
            nuqFrameSurface1 *out = vpp.OutputSurface(0);
            ASSERT_NE(out, nullptr);
            D3D11FrameAllocator::TaggedMemId tag{reinterpret_cast<UINT64>(out->Data.MemId),
                                                 D3D11FrameAllocator::kCopyOnLock};
            nuqFrameData data = {};
            ASSERT_EQ(vpp.Allocator()->LockFrame(D3D11FrameAllocator::Tag(&tag), &data), NUQ_ERR_NONE);
            storage.push_back(data.Y);
            ASSERT_EQ(vpp.Allocator()->UnlockFrame(D3D11FrameAllocator::Tag(&tag), &data), NUQ_ERR_NONE);
        }
        // The first frame is written before any copy shares the output; from the second on the same storage.
        for (int frame = 2; frame < kFrames; ++frame)
            EXPECT_EQ(storage[1], storage[frame]) << "frame " << frame;
    }
}

// A plain frame of an even width (and height, in NV12) goes straight into the input surface's texture and leaves
// the frame-sized staging copy untouched; a side one step past even takes the staging copy. Either way the turned
// frame comes back.
TEST_F(Vpp, PlainFramesGoStraightIntoTheTextureUnlessASideIsOdd)
{
    struct Case
    {
        UINT32 fourcc, w, h;
        bool staged;
    };
    const Case cases[] = {{kNv12, 68, 68, false}, {kNv12, 100, 60, false}, {kNv12, 2, 2, false},
                          {kNv12, 68, 67, true},  {kNv12, 67, 68, true},   {kYuy2, 68, 67, false},
                          {kYuy2, 100, 60, false}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << (c.fourcc == kNv12 ? "NV12 " : "YUY2 ") << c.w << "x" << c.h);
        const Image src = Pattern(c.fourcc, c.w, c.h);
        ComPtr<IMFMediaBuffer> input = TwoDBuffer(src), output = TwoDBuffer(Blank(c.fourcc, c.w, c.h));
        OpenRotationVpp vpp;
        ASSERT_EQ(vpp.Setup(nullptr, Config(c.fourcc, c.w, c.h, 180, c.w, c.h)), S_OK);
        ASSERT_EQ(vpp.Process(input.Get(), output.Get()), S_OK);
        // An odd side's NV12 chroma grid is not the turn's plain model: the luma is compared there.
        const std::vector<BYTE> got = Read(input.Get(), c.fourcc, c.w, c.h).bytes, turned = Turned(src, 180).bytes;
        const size_t compared = c.staged ? size_t(c.w) * c.h : turned.size();
        EXPECT_TRUE(std::equal(turned.begin(), turned.begin() + compared, got.begin()));
        nuqFrameSurface1 *surface = vpp.InputSurface(0);
        ASSERT_NE(surface, nullptr);
        const D3D11FrameAllocator::UniqueResource frame = vpp.Allocator()->FindFrame(surface->Data.MemId);
        ASSERT_NE(frame.texture, nullptr);
        ASSERT_FALSE(frame.resource->stagingTextures.empty());
        BYTE *staging = nullptr;
        UINT pitch = 0, size = 0;
        ASSERT_EQ(
            OrvexD3D11GetSubresourceMemory(frame.resource->stagingTextures[frame.frame], 0, &staging, &pitch, &size),
            S_OK);
        EXPECT_EQ(std::any_of(staging, staging + size, [](BYTE b) { return b != 0; }), c.staged);
    }
}

struct ScaleCase
{
    UINT32 fourcc;
    UINT32 w, h, ow, oh;
};

class VppScale : public Vpp, public ::testing::WithParamInterface<ScaleCase>
{
};

TEST_P(VppScale, OutputBufferHoldsTheNearestSampleScale)
{
    const ScaleCase c = GetParam();
    const Image src = Pattern(c.fourcc, c.w, c.h);
    ComPtr<IMFMediaBuffer> input = TwoDBuffer(src), output = TwoDBuffer(Blank(c.fourcc, c.ow, c.oh));
    CScalingVpp vpp;
    ASSERT_EQ(vpp.Setup(nullptr, Config(c.fourcc, c.w, c.h, 0, c.ow, c.oh)), S_OK);
    ASSERT_EQ(vpp.Process(input.Get(), output.Get()), S_OK);
    EXPECT_EQ(Read(output.Get(), c.fourcc, c.ow, c.oh).bytes, Scaled(src, c.ow, c.oh).bytes);
    // The input is left as it was.
    EXPECT_EQ(Read(input.Get(), c.fourcc, c.w, c.h).bytes, src.bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, VppScale,
                         ::testing::Values(ScaleCase{kNv12, 100, 60, 50, 30}, ScaleCase{kNv12, 68, 68, 100, 60},
                                           ScaleCase{kYuy2, 100, 60, 50, 30}, ScaleCase{kYuy2, 68, 68, 100, 60}));

TEST_F(Vpp, TurningAWideFrameCentresThePictureBetweenBlackBars)
{
    const Image src = Pattern(kNv12, 100, 60);
    ComPtr<IMFMediaBuffer> input = TwoDBuffer(src), output = TwoDBuffer(Blank(kNv12, 100, 60));
    CRotationVpp vpp;
    ASSERT_EQ(vpp.Setup(nullptr, Config(kNv12, 100, 60, 90, 100, 60)), S_OK);
    const nuqFrameInfo &out = vpp.Settings().vpp.Out;
    EXPECT_EQ(out.CropW, 36); // 60 / 100 x 60
    EXPECT_EQ(out.CropX, 32);
    ASSERT_EQ(vpp.Process(input.Get(), output.Get()), S_OK);
    const Image got = Read(input.Get(), kNv12, 100, 60);
    for (UINT32 y = 0; y < 60; ++y)
        for (UINT32 x = 0; x < 100; ++x)
        {
            if (x >= 32 && x < 68)
            {
                // Column x of the bar-free picture shows source row 59 - (x - 32) x 60 / 36.
                const UINT32 sy = 59 - (x - 32) * 60 / 36, sx = y * 100 / 60;
                ASSERT_EQ(got.Y(x, y), src.Y(sx, sy)) << x << "," << y;
            }
            else
                ASSERT_EQ(got.Y(x, y), 16) << x << "," << y;
        }
    // Chroma pairs 16 to 33 carry the picture; every pair of both bars, on every row, is neutral.
    for (UINT32 y = 0; y < 30; ++y)
        for (UINT32 x = 0; x < 50; ++x)
        {
            if (x >= 16 && x < 34)
                continue;
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(got.C(x, y, c), 128) << x << "," << y << "," << c;
        }
}

TEST_F(Vpp, FullHdQuarterTurnCropsTo607At656)
{
    CRotationVpp vpp;
    ASSERT_EQ(vpp.Setup(nullptr, Config(kNv12, 1920, 1080, 90, 1920, 1080)), S_OK);
    const nuqFrameInfo &out = vpp.Settings().vpp.Out;
    EXPECT_EQ(out.CropW, 607);
    EXPECT_EQ(out.CropH, 1080);
    EXPECT_EQ(out.CropX, 656);
    EXPECT_EQ(out.CropY, 0);
    EXPECT_EQ(out.Width, 1920);
    EXPECT_EQ(out.Height, 1088);
    EXPECT_EQ(vpp.Settings().IOPattern, 0x11);
    EXPECT_EQ(vpp.Settings().NumExtParam, 3);
    EXPECT_EQ(vpp.Settings().ExtParam[0]->BufferId, NUQ_EXTBUFF_VPP_DOUSE);
    EXPECT_EQ(vpp.Settings().ExtParam[1]->BufferId, NUQ_EXTBUFF_VPP_SCALING);
    EXPECT_EQ(vpp.Settings().ExtParam[2]->BufferId, NUQ_EXTBUFF_VPP_ROTATION);
}

TEST_F(Vpp, BadConfigurationsAreRefusedAndLeaveTheVppClosed)
{
    const VppConfig bad[] = {Config(kNv12, 64, 64, 45, 64, 64),
                             Config(MAKEFOURCC('Y', 'V', '1', '2'), 64, 64, 0, 64, 64), Config(kNv12, 0, 64, 0, 64, 64),
                             Config(kNv12, 64, 64, 0, 64, 0)};
    for (const VppConfig &config : bad)
    {
        CRotationVpp rotation;
        EXPECT_EQ(rotation.Setup(nullptr, config), E_INVALIDARG);
        EXPECT_FALSE(rotation.IsSetUp());
        CScalingVpp scaling;
        EXPECT_EQ(scaling.Setup(nullptr, config), E_INVALIDARG);
    }
    CScalingVpp vpp;
    ComPtr<IMFMediaBuffer> a = TwoDBuffer(Pattern(kNv12, 64, 64)), b = TwoDBuffer(Pattern(kNv12, 64, 64));
    EXPECT_EQ(vpp.Process(a.Get(), b.Get()), E_FAIL);
    ASSERT_EQ(vpp.Setup(nullptr, Config(kNv12, 64, 64, 0, 32, 32)), S_OK);
    EXPECT_EQ(vpp.Process(nullptr, b.Get()), E_POINTER);
}

TEST_F(Vpp, SecondSetupKeepsTheFirstConfigurationUntilClose)
{
    CRotationVpp vpp;
    ASSERT_EQ(vpp.Setup(nullptr, Config(kNv12, 64, 64, 90, 64, 64)), S_OK);
    EXPECT_EQ(vpp.Setup(nullptr, Config(kNv12, 128, 96, 180, 128, 96)), S_OK);
    EXPECT_EQ(vpp.Config().inputWidth, 64u);
    EXPECT_EQ(vpp.Config().rotation, 90u);
    vpp.Close();
    EXPECT_FALSE(vpp.IsSetUp());
    ASSERT_EQ(vpp.Setup(nullptr, Config(kNv12, 128, 96, 180, 128, 96)), S_OK);
    EXPECT_EQ(vpp.Config().inputWidth, 128u);
}

TEST_F(Vpp, PlainMemoryAfterAPassThroughSetupSwitchesToOwnFrames)
{
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(Nuq::CreateVideoDevice(nullptr, &device), S_OK);
    CRotationVpp vpp;
    ASSERT_EQ(vpp.Setup(device.Get(), Config(kNv12, 68, 68, 180, 68, 68)), S_OK);
    ASSERT_TRUE(vpp.IsPassThrough());
    const Image src = Pattern(kNv12, 68, 68);
    ComPtr<IMFMediaBuffer> input = TwoDBuffer(src), output = TwoDBuffer(Blank(kNv12, 68, 68));
    ASSERT_EQ(vpp.Process(input.Get(), output.Get()), S_OK);
    EXPECT_FALSE(vpp.IsPassThrough());
    EXPECT_TRUE(vpp.IsSetUp());
    EXPECT_EQ(Read(input.Get(), kNv12, 68, 68).bytes, Turned(src, 180).bytes);
}

// And back: a frame in a texture after frames in plain memory turns on the texture's device, in the caller's
// textures, then the next plain frame on the VPP's own frames again.
TEST_F(Vpp, ATextureAfterPlainMemorySwitchesBackToPassThrough)
{
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(Nuq::CreateVideoDevice(nullptr, &device), S_OK);
    CRotationVpp vpp;
    ASSERT_EQ(vpp.Setup(nullptr, Config(kNv12, 64, 40, 180, 64, 40)), S_OK);
    ASSERT_FALSE(vpp.IsPassThrough());
    const Image src = Pattern(kNv12, 64, 40);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ComPtr<IMFMediaBuffer> input = TwoDBuffer(src), output = TwoDBuffer(Blank(kNv12, 64, 40));
        ASSERT_EQ(vpp.Process(input.Get(), output.Get()), S_OK);
        EXPECT_FALSE(vpp.IsPassThrough());
        EXPECT_EQ(Read(input.Get(), kNv12, 64, 40).bytes, Turned(src, 180).bytes);
        ComPtr<ID3D11Texture2D> inTexture, outTexture;
        ComPtr<IMFMediaBuffer> gpuInput = TextureBuffer(device.Get(), src, &inTexture);
        ComPtr<IMFMediaBuffer> gpuOutput = TextureBuffer(device.Get(), Blank(kNv12, 64, 48), &outTexture);
        ASSERT_EQ(vpp.Process(gpuInput.Get(), gpuOutput.Get()), S_OK);
        EXPECT_TRUE(vpp.IsPassThrough());
        EXPECT_TRUE(vpp.IsSetUp());
        EXPECT_EQ(vpp.Config().rotation, 180u);
        EXPECT_EQ(ReadTexture(inTexture.Get(), kNv12, 64, 40).bytes, Turned(src, 180).bytes);
    }
}

TEST_F(Vpp, CopyFrameRefusesBadRequests)
{
    CScalingVpp vpp;
    BYTE bytes[64] = {};
    VppFrameBuffer buffer = {bytes, sizeof(bytes), 0};
    nuqFrameSurface1 surface = {};
    EXPECT_EQ(vpp.CopyFrame(nullptr, &surface, 64, 0, kNv12, 0), E_POINTER);
    EXPECT_EQ(vpp.CopyFrame(&buffer, &surface, 0, 0, kNv12, 0), E_INVALIDARG);
    EXPECT_EQ(vpp.CopyFrame(&buffer, &surface, 64, 3, kNv12, 0), E_INVALIDARG);
    EXPECT_EQ(vpp.CopyFrame(&buffer, &surface, 64, 0, MAKEFOURCC('Y', 'V', '1', '2'), 0), E_NOTIMPL);
    // A frame larger than its buffer is not copied.
    ASSERT_EQ(vpp.Setup(nullptr, Config(kNv12, 64, 64, 0, 64, 64)), S_OK);
    VppFrameBuffer other = {bytes, sizeof(bytes), 0};
    EXPECT_EQ(vpp.CopyFrame(&buffer, &other, 64, 2, kNv12, 64), E_INVALIDARG);
}

// Different pitches: a YUY2 row is two bytes a pixel, and every byte of it arrives.
TEST_F(Vpp, Yuy2BufferToBufferCopiesWholeRowsBetweenPitches)
{
    CRotationVpp vpp;
    ASSERT_EQ(vpp.Setup(nullptr, Config(kYuy2, 20, 4, 0, 20, 4)), S_OK);
    std::vector<BYTE> src(48 * 4), dst(40 * 4, 0);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = BYTE(i + 1);
    VppFrameBuffer s = {src.data(), DWORD(src.size()), 48}, d = {dst.data(), DWORD(dst.size()), 0};
    ASSERT_EQ(vpp.CopyFrame(&s, &d, DWORD(src.size()), CBaseVpp::COPY_BUFFER_TO_BUFFER, kYuy2, DWORD(dst.size())),
              S_OK);
    for (size_t row = 0; row < 4; ++row)
        for (size_t i = 0; i < 40; ++i)
            ASSERT_EQ(dst[row * 40 + i], src[row * 48 + i]) << row << "," << i;
}

// Planes of half a megabyte and more are copied out with streaming stores, rows that start anywhere and end
// anywhere: every byte of each row arrives and the padding between the destination's rows stays as it was, on
// either side of that size and at the full-HD frame the road copies.
TEST_F(Vpp, LargeNv12FramesCopyEveryRowBetweenPitchesAndLeaveThePaddingAlone)
{
    struct Case
    {
        UINT32 width, height, offset; // offset: of the destination from a 16-byte boundary
    } cases[] = {
        {1022, 512, 3},  // luma just under half a megabyte
        {1024, 512, 0},  // luma on it
        {1030, 512, 5},  // past it, rows not a whole number of 16 bytes
        {1920, 1080, 1}, // luma and chroma past it
    };
    for (const Case &c : cases)
    {
        CRotationVpp vpp;
        ASSERT_EQ(vpp.Setup(nullptr, Config(kNv12, c.width, c.height, 0, c.width, c.height)), S_OK);
        const UINT32 srcPitch = c.width + 32, dstPitch = c.width + 8, rows = c.height + c.height / 2;
        std::vector<BYTE> src(size_t(srcPitch) * rows);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = BYTE((i * 7) ^ (i >> 9));
        std::vector<BYTE> storage(size_t(dstPitch) * rows + 32, 0xEE);
        const size_t start = (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16 + c.offset;
        BYTE *dst = storage.data() + start;
        VppFrameBuffer s = {src.data(), DWORD(src.size()), srcPitch}, d = {dst, DWORD(size_t(dstPitch) * rows), 0};
        ASSERT_EQ(vpp.CopyFrame(&s, &d, s.length, CBaseVpp::COPY_BUFFER_TO_BUFFER, kNv12, d.length), S_OK)
            << c.width;
        for (UINT32 row = 0; row < rows; ++row)
        {
            ASSERT_EQ(0, std::memcmp(dst + size_t(row) * dstPitch, src.data() + size_t(row) * srcPitch, c.width))
                << c.width << " row " << row;
            for (UINT32 x = c.width; x < dstPitch; ++x)
                ASSERT_EQ(0xEE, dst[size_t(row) * dstPitch + x]) << c.width << " row " << row << " byte " << x;
        }
        for (size_t i = 0; i < start; ++i)
            ASSERT_EQ(0xEE, storage[i]) << c.width;
    }
}

} // namespace
