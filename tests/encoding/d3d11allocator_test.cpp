#include "encoding/d3d11allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

constexpr UINT16 kVideoEncode = NUQ_MEMTYPE_DXVA2_DECODER_TARGET | NUQ_MEMTYPE_FROM_ENCODE;

nuqFrameAllocRequest Request(UINT32 fourCC, UINT16 w, UINT16 h, UINT16 type, UINT16 count)
{
    nuqFrameAllocRequest r = {};
    r.Info.FourCC = fourCC;
    r.Info.Width = w;
    r.Info.Height = h;
    r.Type = type;
    r.NumFrameMin = count;
    r.NumFrameSuggested = count;
    return r;
}

UINT64 Id(nuqMemId mid)
{
    return reinterpret_cast<UINT64>(mid);
}

ULONG RefCount(IUnknown *p)
{
    p->AddRef();
    return p->Release();
}

class D3D11Frames : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(Nuq::CreateVideoDevice(nullptr, &device), S_OK);
        OrvexD3D11SetCopyLatency(device.Get(), 2);
        Init(true);
    }
    void Init(bool single)
    {
        D3D11AllocatorParams params;
        params.pDevice = device.Get();
        params.bUseSingleTexture = single;
        ASSERT_EQ(allocator.Init(&params), NUQ_ERR_NONE);
    }
    ComPtr<ID3D11Device> device;
    D3D11FrameAllocator allocator;
};

TEST_F(D3D11Frames, SingleTextureArrayAndConsecutiveIds)
{
    nuqFrameAllocRequest r = Request(NUQ_FOURCC_NV12, 1920, 1080, kVideoEncode, 4);
    nuqFrameAllocResponse a = {};
    ASSERT_EQ(allocator.AllocFrames(&r, &a), NUQ_ERR_NONE);
    ASSERT_EQ(a.NumFrameActual, 4);
    for (UINT64 i = 0; i < 4; ++i)
        EXPECT_EQ(Id(a.mids[i]), i + 1);
    auto frame = allocator.FindFrame(a.mids[3]);
    ASSERT_NE(frame.texture, nullptr);
    EXPECT_EQ(frame.subresource, 3u);
    EXPECT_EQ(frame.resource->textures.size(), 1u);
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_EQ(frame.texture->QueryInterface(IID_PPV_ARGS(texture.GetAddressOf())), S_OK);
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1920u);
    EXPECT_EQ(desc.Height, 1088u);
    EXPECT_EQ(desc.ArraySize, 4u);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_NV12);
    EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_DECODER));

    nuqFrameAllocRequest r2 = Request(NUQ_FOURCC_NV12, 1920, 1088, kVideoEncode, 2);
    nuqFrameAllocResponse b = {};
    ASSERT_EQ(allocator.AllocFrames(&r2, &b), NUQ_ERR_NONE);
    EXPECT_EQ(Id(b.mids[0]), 5u);
    EXPECT_EQ(Id(b.mids[1]), 6u);
    ComPtr<ID3D11Texture2D> second;
    ASSERT_EQ(allocator.FindFrame(b.mids[0]).texture->QueryInterface(IID_PPV_ARGS(second.GetAddressOf())), S_OK);
    second->GetDesc(&desc);
    EXPECT_EQ(desc.Height, 1120u) << "a height already a multiple of 32 gets 32 rows more";

    nuqHDL pair[2] = {};
    ASSERT_EQ(allocator.GetFrameHDL(b.mids[1], pair), NUQ_ERR_NONE);
    EXPECT_EQ(pair[0], static_cast<nuqHDL>(second.Get()));
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(pair[1]), 1u);

    // Freeing everything starts the numbering again.
    EXPECT_EQ(allocator.FreeFrames(&a), NUQ_ERR_NONE);
    EXPECT_EQ(allocator.FreeFrames(&b), NUQ_ERR_NONE);
    nuqFrameAllocResponse c = {};
    ASSERT_EQ(allocator.AllocFrames(&r2, &c), NUQ_ERR_NONE);
    EXPECT_EQ(Id(c.mids[0]), 1u);
}

TEST_F(D3D11Frames, RenderTargetArraysAboveTwoFail)
{
    constexpr UINT16 kVppOut = NUQ_MEMTYPE_VIDEO_PROCESSOR_TARGET | NUQ_MEMTYPE_FROM_VPPOUT;
    nuqFrameAllocRequest three = Request(NUQ_FOURCC_NV12, 64, 64, kVppOut, 3);
    nuqFrameAllocResponse resp = {};
    EXPECT_EQ(allocator.AllocFrames(&three, &resp), NUQ_ERR_MEMORY_ALLOC);
    nuqFrameAllocRequest two = Request(NUQ_FOURCC_NV12, 64, 64, kVppOut, 2);
    ASSERT_EQ(allocator.AllocFrames(&two, &resp), NUQ_ERR_NONE);
    ComPtr<ID3D11Texture2D> t;
    ASSERT_EQ(allocator.FindFrame(resp.mids[0]).texture->QueryInterface(IID_PPV_ARGS(t.GetAddressOf())), S_OK);
    D3D11_TEXTURE2D_DESC desc = {};
    t->GetDesc(&desc);
    EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_RENDER_TARGET));
}

TEST_F(D3D11Frames, RequestErrors)
{
    nuqFrameAllocResponse resp = {};
    nuqFrameAllocRequest sys = Request(NUQ_FOURCC_NV12, 64, 64, NUQ_MEMTYPE_SYSTEM_MEMORY | 0x100, 1);
    EXPECT_EQ(allocator.AllocFrames(&sys, &resp), NUQ_ERR_UNSUPPORTED);
    nuqFrameAllocRequest rgb = Request(NUQ_FOURCC_RGB4, 64, 64, kVideoEncode, 1);
    EXPECT_EQ(allocator.AllocFrames(&rgb, &resp), NUQ_ERR_UNSUPPORTED);
    D3D11FrameAllocator other;
    D3D11AllocatorParams noDevice;
    EXPECT_EQ(other.Init(&noDevice), NUQ_ERR_NOT_INITIALIZED);
    EXPECT_EQ(other.Init(nullptr), NUQ_ERR_NOT_INITIALIZED);
}

TEST_F(D3D11Frames, UnknownIdsFailLockAndHandle)
{
    nuqFrameAllocRequest r = Request(NUQ_FOURCC_NV12, 64, 64, kVideoEncode, 2);
    nuqFrameAllocResponse resp = {};
    ASSERT_EQ(allocator.AllocFrames(&r, &resp), NUQ_ERR_NONE);
    nuqFrameData d = {};
    nuqHDL pair[2] = {};
    for (UINT64 id : {UINT64(0), UINT64(3)})
    {
        EXPECT_EQ(allocator.LockFrame(reinterpret_cast<nuqMemId>(id), &d), NUQ_ERR_LOCK_MEMORY);
        EXPECT_EQ(allocator.UnlockFrame(reinterpret_cast<nuqMemId>(id), &d), NUQ_ERR_LOCK_MEMORY);
        EXPECT_EQ(allocator.GetFrameHDL(reinterpret_cast<nuqMemId>(id), pair), NUQ_ERR_INVALID_HANDLE);
    }
    EXPECT_EQ(allocator.GetFrameHDL(resp.mids[0], nullptr), NUQ_ERR_INVALID_HANDLE);
}

// Writes a pattern into a frame through lock and unlock, and reads the texture's own bytes.
TEST_F(D3D11Frames, LockUnlockCopiesBackByteForByte)
{
    Init(false);
    nuqFrameAllocRequest r = Request(NUQ_FOURCC_NV12, 96, 64, kVideoEncode, 2);
    nuqFrameAllocResponse resp = {};
    ASSERT_EQ(allocator.AllocFrames(&r, &resp), NUQ_ERR_NONE);

    // Both frames locked at once: each has its own staging texture.
    nuqFrameData d0 = {}, d1 = {};
    ASSERT_EQ(allocator.LockFrame(resp.mids[0], &d0), NUQ_ERR_NONE);
    ASSERT_EQ(allocator.LockFrame(resp.mids[1], &d1), NUQ_ERR_NONE);
    ASSERT_NE(d0.Y, d1.Y);
    EXPECT_EQ(d0.UV, d0.Y + size_t(96) * d0.Pitch) << "chroma follows the staging texture's 96 rows";
    for (UINT32 y = 0; y < 64; ++y)
        for (UINT32 x = 0; x < 96; ++x)
        {
            d0.Y[size_t(y) * d0.Pitch + x] = BYTE(x + y);
            d1.Y[size_t(y) * d1.Pitch + x] = BYTE(255 - x);
        }
    for (UINT32 y = 0; y < 32; ++y)
        for (UINT32 x = 0; x < 96; ++x)
            d0.UV[size_t(y) * d0.Pitch + x] = BYTE(x * 3 + y);
    ASSERT_EQ(allocator.UnlockFrame(resp.mids[0], &d0), NUQ_ERR_NONE);
    ASSERT_EQ(allocator.UnlockFrame(resp.mids[1], &d1), NUQ_ERR_NONE);
    EXPECT_EQ(d0.Y, nullptr);
    EXPECT_EQ(d0.Pitch, 0);

    auto f0 = allocator.FindFrame(resp.mids[0]);
    BYTE *mem = nullptr;
    UINT pitch = 0;
    ASSERT_EQ(OrvexD3D11GetSubresourceMemory(f0.texture, f0.subresource, &mem, &pitch, nullptr), S_OK);
    for (UINT32 y = 0; y < 64; ++y)
        for (UINT32 x = 0; x < 96; ++x)
            ASSERT_EQ(mem[size_t(y) * pitch + x], BYTE(x + y)) << x << "," << y;
    for (UINT32 y = 0; y < 32; ++y)
        for (UINT32 x = 0; x < 96; ++x)
            ASSERT_EQ(mem[size_t(96 + y) * pitch + x], BYTE(x * 3 + y));

    // Locked again, the frame reads what was written.
    ASSERT_EQ(allocator.LockFrame(resp.mids[0], &d0), NUQ_ERR_NONE);
    EXPECT_EQ(d0.Y[size_t(10) * d0.Pitch + 20], BYTE(30));
    ASSERT_EQ(allocator.UnlockFrame(resp.mids[0], &d0), NUQ_ERR_NONE);
}

// Rows written straight into a frame's texture (96 x 96 for a 96 x 64 request): the box within the texture, even
// corners for NV12 and source rows at least as long as the box's; the luma rows, then the chroma rows below the
// texture's own 96 rows.
TEST_F(D3D11Frames, UploadWritesTheBoxIntoTheTexture)
{
    Init(false);
    nuqFrameAllocRequest r = Request(NUQ_FOURCC_NV12, 96, 64, kVideoEncode, 1);
    nuqFrameAllocResponse resp = {};
    ASSERT_EQ(allocator.AllocFrames(&r, &resp), NUQ_ERR_NONE);
    struct Case
    {
        const char *name;
        D3D11_BOX box;
        UINT pitch;
        nuqStatus status;
    };
    const Case cases[] = {
        {"the request's rows", {0, 0, 0, 96, 64, 1}, 96, NUQ_ERR_NONE},
        {"every row of the texture", {0, 0, 0, 96, 96, 1}, 100, NUQ_ERR_NONE},
        {"one column past", {0, 0, 0, 97, 64, 1}, 100, NUQ_ERR_INVALID_VIDEO_PARAM},
        {"one row past", {0, 0, 0, 96, 97, 1}, 100, NUQ_ERR_INVALID_VIDEO_PARAM},
        {"odd top", {0, 1, 0, 96, 64, 1}, 96, NUQ_ERR_INVALID_VIDEO_PARAM},
        {"odd left", {1, 0, 0, 96, 64, 1}, 96, NUQ_ERR_INVALID_VIDEO_PARAM},
        {"empty", {0, 8, 0, 96, 8, 1}, 96, NUQ_ERR_INVALID_VIDEO_PARAM},
        {"a second depth slice", {0, 0, 0, 96, 64, 2}, 96, NUQ_ERR_INVALID_VIDEO_PARAM},
        {"source rows a byte short", {0, 0, 0, 96, 64, 1}, 95, NUQ_ERR_INVALID_VIDEO_PARAM},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const UINT rows = c.box.bottom > c.box.top ? c.box.bottom - c.box.top : 0;
        std::vector<BYTE> src(size_t(c.pitch) * (rows + rows / 2 + 1));
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = BYTE(i * 7 + 1);
        auto f = allocator.FindFrame(resp.mids[0]);
        BYTE *mem = nullptr;
        UINT pitch = 0, size = 0;
        ASSERT_EQ(OrvexD3D11GetSubresourceMemory(f.texture, f.subresource, &mem, &pitch, &size), S_OK);
        std::memset(mem, 0, size);
        ASSERT_EQ(allocator.UploadFrame(resp.mids[0], c.box, src.data(), c.pitch), c.status);
        if (c.status != NUQ_ERR_NONE)
        {
            EXPECT_EQ(mem[0], 0) << "nothing written";
            continue;
        }
        for (UINT y = 0; y < rows; ++y)
            ASSERT_EQ(std::memcmp(mem + size_t(y) * pitch, src.data() + size_t(y) * c.pitch, 96), 0) << y;
        for (UINT y = 0; y < rows / 2; ++y)
            ASSERT_EQ(std::memcmp(mem + size_t(96 + y) * pitch, src.data() + size_t(rows + y) * c.pitch, 96), 0)
                << "chroma " << y;
    }
    const D3D11_BOX box = {0, 0, 0, 96, 64, 1};
    const BYTE byte = 0;
    EXPECT_EQ(allocator.UploadFrame(resp.mids[0], box, nullptr, 96), NUQ_ERR_NULL_PTR);
    EXPECT_EQ(allocator.UploadFrame(reinterpret_cast<nuqMemId>(UINT64(99)), box, &byte, 96), NUQ_ERR_NOT_FOUND);
}

TEST_F(D3D11Frames, TaggedIdsPickTheCopies)
{
    nuqFrameAllocRequest r = Request(NUQ_FOURCC_NV12, 64, 32, kVideoEncode, 1);
    nuqFrameAllocResponse resp = {};
    ASSERT_EQ(allocator.AllocFrames(&r, &resp), NUQ_ERR_NONE);
    auto f = allocator.FindFrame(resp.mids[0]);
    BYTE *mem = nullptr;
    UINT pitch = 0;
    ASSERT_EQ(OrvexD3D11GetSubresourceMemory(f.texture, 0, &mem, &pitch, nullptr), S_OK);
    mem[0] = 0x11;

    // Write only: the texture's byte is not read into staging, the staging bytes go back.
    D3D11FrameAllocator::TaggedMemId writeOnly = {Id(resp.mids[0]), D3D11FrameAllocator::kCopyOnUnlock};
    nuqFrameData d = {};
    ASSERT_EQ(allocator.LockFrame(D3D11FrameAllocator::Tag(&writeOnly), &d), NUQ_ERR_NONE);
    EXPECT_NE(d.Y[0], 0x11);
    d.Y[1] = 0x22;
    ASSERT_EQ(allocator.UnlockFrame(D3D11FrameAllocator::Tag(&writeOnly), &d), NUQ_ERR_NONE);
    EXPECT_EQ(mem[1], 0x22);

    // Read only: copied in, nothing copied back.
    D3D11FrameAllocator::TaggedMemId readOnly = {Id(resp.mids[0]), D3D11FrameAllocator::kCopyOnLock};
    ASSERT_EQ(allocator.LockFrame(D3D11FrameAllocator::Tag(&readOnly), &d), NUQ_ERR_NONE);
    EXPECT_EQ(d.Y[1], 0x22);
    d.Y[2] = 0x33;
    ASSERT_EQ(allocator.UnlockFrame(D3D11FrameAllocator::Tag(&readOnly), &d), NUQ_ERR_NONE);
    EXPECT_NE(mem[2], 0x33);
}

TEST_F(D3D11Frames, ReplaceAndRestoreKeepEveryReference)
{
    Init(false);
    nuqFrameAllocRequest two = Request(NUQ_FOURCC_NV12, 64, 32, kVideoEncode, 2);
    nuqFrameAllocResponse pair = {};
    ASSERT_EQ(allocator.AllocFrames(&two, &pair), NUQ_ERR_NONE);
    ComPtr<ID3D11Texture2D> mine;
    D3D11_TEXTURE2D_DESC desc = {64, 64, 1, 1, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &mine), S_OK);
    EXPECT_EQ(allocator.ReplaceTexture(pair.mids[0], mine.Get()), NUQ_ERR_UNSUPPORTED) << "two separate textures";

    Init(true);
    nuqFrameAllocRequest one = Request(NUQ_FOURCC_NV12, 64, 32, kVideoEncode, 1);
    nuqFrameAllocResponse single = {};
    ASSERT_EQ(allocator.AllocFrames(&one, &single), NUQ_ERR_NONE);
    EXPECT_EQ(allocator.ReplaceTexture(reinterpret_cast<nuqMemId>(0), mine.Get()), NUQ_ERR_NOT_FOUND);
    EXPECT_EQ(allocator.ReplaceTexture(reinterpret_cast<nuqMemId>(9), mine.Get()), NUQ_ERR_NOT_FOUND);
    ID3D11Resource *own = allocator.FindFrame(single.mids[0]).texture;
    const ULONG before = RefCount(mine.Get());
    ASSERT_EQ(allocator.ReplaceTexture(single.mids[0], mine.Get()), NUQ_ERR_NONE);
    EXPECT_EQ(allocator.FindFrame(single.mids[0]).texture, static_cast<ID3D11Resource *>(mine.Get()));
    EXPECT_EQ(RefCount(mine.Get()), before);
    ASSERT_EQ(allocator.RestoreTexture(), NUQ_ERR_NONE);
    EXPECT_EQ(allocator.FindFrame(single.mids[0]).texture, own);
    EXPECT_EQ(allocator.RestoreTexture(), NUQ_ERR_NONE);

    // Closed while a replacement is in force: the caller's texture goes back untouched.
    ASSERT_EQ(allocator.ReplaceTexture(single.mids[0], mine.Get()), NUQ_ERR_NONE);
    EXPECT_EQ(allocator.Close(), NUQ_ERR_NONE);
    EXPECT_EQ(RefCount(mine.Get()), before);
}

TEST_F(D3D11Frames, LinearBufferFrames)
{
    nuqFrameAllocRequest r = Request(NUQ_FOURCC_P8, 256, 4, kVideoEncode, 1);
    nuqFrameAllocResponse resp = {};
    ASSERT_EQ(allocator.AllocFrames(&r, &resp), NUQ_ERR_NONE);
    nuqFrameData d = {};
    ASSERT_EQ(allocator.LockFrame(resp.mids[0], &d), NUQ_ERR_NONE);
    EXPECT_NE(d.Y, nullptr);
    EXPECT_EQ(d.UV, nullptr);
    EXPECT_EQ(d.Pitch, 1024);
    ASSERT_EQ(allocator.UnlockFrame(resp.mids[0], &d), NUQ_ERR_NONE);
    EXPECT_EQ(allocator.FreeFrames(&resp), NUQ_ERR_NONE);
}

TEST(VideoDevice, IsMultithreadProtectedAndAnswersTheVideoInterface)
{
    EXPECT_EQ(Nuq::CreateVideoDevice(nullptr, nullptr), E_POINTER);
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(Nuq::CreateVideoDevice(nullptr, &device), S_OK);
    EXPECT_EQ(device->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_1);
    ComPtr<ID3D10Multithread> mt;
    ASSERT_EQ(device->QueryInterface(IID_PPV_ARGS(mt.GetAddressOf())), S_OK);
    EXPECT_EQ(mt->GetMultithreadProtected(), TRUE);
    ComPtr<ID3D11VideoDevice> video;
    EXPECT_EQ(device->QueryInterface(IID_PPV_ARGS(video.GetAddressOf())), S_OK);
}

TEST(PassThroughAllocator, OnlyAnswersHandles)
{
    const nuqFrameAllocator &t = Nuq::PassThroughAllocator;
    nuqHDL pair[2] = {nullptr, reinterpret_cast<nuqHDL>(1)};
    nuqMemId texture = reinterpret_cast<nuqMemId>(0x5000);
    EXPECT_EQ(t.GetHDL(nullptr, texture, pair), NUQ_ERR_NONE);
    EXPECT_EQ(pair[0], texture);
    EXPECT_EQ(pair[1], nullptr);
    EXPECT_EQ(t.GetHDL(nullptr, texture, nullptr), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(t.Alloc(nullptr, nullptr, nullptr), NUQ_ERR_UNSUPPORTED);
    EXPECT_EQ(t.Lock(nullptr, texture, nullptr), NUQ_ERR_UNSUPPORTED);
    EXPECT_EQ(t.Unlock(nullptr, texture, nullptr), NUQ_ERR_UNSUPPORTED);
    EXPECT_EQ(t.Free(nullptr, nullptr), NUQ_ERR_UNSUPPORTED);
}

} // namespace
