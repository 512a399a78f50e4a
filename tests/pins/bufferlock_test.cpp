// Buffer locking over every buffer kind, the block pool and the GPU surface cache.
#include "features/FeatureFrameLock.h"
#include "pins/bufferlock.h"
#include "pins_fixture.h"
#include "runtime_fixture.h"

#include <cstring>
#include <vector>

namespace
{

// Failure is reported with EXPECT because ASSERT can only be used in functions that return void.
// If creation fails, the caller gets a null device and the test carries on with it.
ComPtr<ID3D11Device> Device()
{
    ComPtr<ID3D11Device> device;
    EXPECT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      device.ReleaseAndGetAddressOf(), nullptr, nullptr));
    return device;
}

// The descriptor is zeroed first, so the usage is D3D11_USAGE_DEFAULT and no CPU access is asked
// for. The tests therefore reach the bits through a buffer lock or OrvexD3D11GetTextureMemory, not
// by mapping the texture themselves. SampleDesc.Count has to be set because a count of 0 is not a
// valid description.
ComPtr<ID3D11Texture2D> Texture(ID3D11Device *device, UINT width, UINT height, DXGI_FORMAT format)
{
    D3D11_TEXTURE2D_DESC d{};
    d.Width = width;
    d.Height = height;
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = format;
    d.SampleDesc.Count = 1;
    d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(S_OK, device->CreateTexture2D(&d, nullptr, texture.ReleaseAndGetAddressOf()));
    return texture;
}

// The sum is cut to a byte, so a step of 31 between rows and 7 between columns makes a wrong pitch
// or a shifted row show up. Row 359, column 0 gives 359 * 31 + 1 = 11130, which is 122 as a byte
// and differs from the 0xA5 mark. Row 220 gives 0xA5 by itself, so a mark placed there could not
// be detected.
BYTE Pattern(UINT row, UINT column)
{
    return static_cast<BYTE>(row * 31 + column * 7 + 1);
}

// Fills rows x rowBytes of memory at the pitch with the pattern.
void Fill(BYTE *data, LONG pitch, UINT rows, UINT rowBytes)
{
    // The row is widened to INT64 before the multiplication because a bottom-up buffer has a
    // negative pitch. UINT times LONG is computed unsigned, so in a 64-bit process row 1 at pitch
    // -200 would land almost 4 GB ahead instead of 200 bytes back.
    for (UINT r = 0; r < rows; ++r)
        for (UINT c = 0; c < rowBytes; ++c)
            data[static_cast<INT64>(r) * pitch + c] = Pattern(r, c);
}

// True when rows x rowBytes at the pitch hold the pattern, with row `changed` column 0 holding 0xA5.
bool Holds(const BYTE *data, LONG pitch, UINT rows, UINT rowBytes, UINT changed = ~0u)
{
    // The default of ~0u for the changed row matches no row in use, so an unmarked check compares
    // the plain pattern throughout. Bytes between rowBytes and the pitch are not looked at, so
    // padding may hold anything.
    for (UINT r = 0; r < rows; ++r)
        for (UINT c = 0; c < rowBytes; ++c)
        {
            const BYTE want = (r == changed && c == 0) ? 0xA5 : Pattern(r, c);
            if (data[static_cast<INT64>(r) * pitch + c] != want)
                return false;
        }
    return true;
}

class BufferLockTest : public RuntimeFixture
{
  protected:
    // The buffer wraps subresource 0 of the texture instead of holding pixels of its own, so what
    // a lock writes back can be checked in the texture's memory.
    ComPtr<IMFMediaBuffer> SurfaceBuffer(ID3D11Texture2D *texture)
    {
        ComPtr<IMFMediaBuffer> buffer;
        EXPECT_EQ(S_OK,
                  MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture, 0, FALSE, buffer.ReleaseAndGetAddressOf()));
        return buffer;
    }
    // Locks, checks the pattern at the lock's pitch, writes a mark on the given row and unlocks with write-back.
    void LockCheckAndMark(CMediaBufferCache *cache, IMFMediaBuffer *buffer, INT32 stride, UINT height, UINT rows,
                          UINT rowBytes, BOOL gpuCopy, UINT32 expectedKind, UINT markRow)
    {
        // ASSERT leaves only this helper, so the calling test continues after a failure here. The
        // mark is written after the pattern check, and the caller looks for it afterwards in the
        // texture's memory or through another lock.
        CIMFMediaBufferLock lock(cache, buffer);
        BYTE *data = nullptr;
        LONG pitch = 0;
        ASSERT_EQ(S_OK, lock.LockBuffer(stride, height, &data, &pitch, gpuCopy));
        EXPECT_EQ(expectedKind, lock.GetLockKind());
        EXPECT_GE(pitch < 0 ? -pitch : pitch, static_cast<LONG>(rowBytes));
        EXPECT_TRUE(Holds(data, pitch, rows, rowBytes)) << "kind " << expectedKind;
        BYTE *other = nullptr;
        LONG otherPitch = 0;
        // The refused second lock must leave the first one intact: data and pitch are still used
        // for the mark, and the unlock still has to write it back.
        EXPECT_EQ(E_FAIL, lock.LockBuffer(stride, height, &other, &otherPitch, gpuCopy)) << "already locked";
        data[static_cast<INT64>(markRow) * pitch] = 0xA5;
        lock.UnlockBuffer(TRUE);
    }
};

TEST_F(BufferLockTest, MemoryAndTwoDimensionalBuffers)
{
    // A plain buffer: the caller's stride is the pitch; a negative one starts at the last row in memory.
    ComPtr<IMFMediaBuffer> plain;
    ASSERT_EQ(S_OK, MFCreateMemoryBuffer(1920 * 1080, plain.ReleaseAndGetAddressOf()));
    BYTE *start = nullptr;
    // This lock only learns where the memory starts, so that the address returned for the negative
    // stride can be compared with it.
    plain->Lock(&start, nullptr, nullptr);
    plain->Unlock();
    {
        CIMFMediaBufferLock lock(nullptr, plain.Get());
        BYTE *data = nullptr;
        LONG pitch = 0;
        ASSERT_EQ(S_OK, lock.LockBuffer(-1920, 1080, &data, &pitch, TRUE));
        // With stride -1920 the first row handed out is the last in memory, 1079 * 1920 = 2071680
        // bytes from the start, and adding the pitch walks back towards the start.
        EXPECT_EQ(start + 1920 * 1079, data);
        EXPECT_EQ(-1920, pitch);
        EXPECT_EQ(BUFFER_LOCK_DIRECT, lock.GetLockKind());
    }
    BYTE *again = nullptr;
    EXPECT_EQ(S_OK, plain->Lock(&again, nullptr, nullptr)) << "the lock object unlocked on destruction";
    plain->Unlock();
    // This is the real proof that the lock object gave back its lock: Lock above could also
    // succeed on a buffer that was still locked, but one Unlock too many is refused only when no
    // lock is left.
    EXPECT_EQ(MF_E_INVALIDREQUEST, plain->Unlock());

    for (BOOL bottomUp : {FALSE, TRUE})
    {
        ComPtr<IMFMediaBuffer> twoD;
        // YUY2 takes two bytes per pixel, so a width of 100 gives the 200-byte rows used below.
        // The first lock fills the buffer, the helper checks it and marks row 3, and a third lock
        // looks for that mark.
        ASSERT_EQ(S_OK, MFCreate2DMediaBuffer(100, 8, MAKEFOURCC('Y', 'U', 'Y', '2'), bottomUp,
                                              twoD.ReleaseAndGetAddressOf()));
        {
            CIMFMediaBufferLock lock(nullptr, twoD.Get());
            BYTE *data = nullptr;
            LONG pitch = 0;
            ASSERT_EQ(S_OK, lock.LockBuffer(200, 8, &data, &pitch, FALSE));
            EXPECT_EQ(bottomUp ? -1 : 1, pitch < 0 ? -1 : 1);
            Fill(data, pitch, 8, 200);
            lock.UnlockBuffer(TRUE);
        }
        LockCheckAndMark(nullptr, twoD.Get(), 200, 8, 8, 200, FALSE, BUFFER_LOCK_DIRECT, 3);
        CIMFMediaBufferLock lock(nullptr, twoD.Get());
        BYTE *data = nullptr;
        LONG pitch = 0;
        ASSERT_EQ(S_OK, lock.LockBuffer(200, 8, &data, &pitch, FALSE));
        EXPECT_TRUE(Holds(data, pitch, 8, 200, 3)) << "bottom-up " << bottomUp;
    }
    CIMFMediaBufferLock none(nullptr, nullptr);
    // Both outputs start with values other than null and 0, so the checks below prove that a
    // failed LockBuffer clears them.
    BYTE *data = reinterpret_cast<BYTE *>(1);
    LONG pitch = 1;
    EXPECT_EQ(E_POINTER, none.LockBuffer(16, 16, &data, &pitch, FALSE));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0, pitch);
}

TEST_F(BufferLockTest, TexturesByStagingAndByPooledCopyWriteBack)
{
    // The adapter is installed before the cache is built because a cache built without one has no
    // queue, and its locks then come out as direct instead of pooled.
    InstallAdapter(kDisplayId, kStoreFolder);
    ComPtr<ID3D11Device> device = Device();
    CMediaBufferCache cache(device.Get());
    ASSERT_NE(nullptr, cache.GetSurfaceCache());
    ASSERT_TRUE(cache.GetSurfaceCache()->HasQueue());

    struct Case
    {
        // NV12 at 320x240 has 240 luma rows and 120 rows of interleaved chroma, hence 360 rows of
        // 320 bytes. YUY2 at 160x32 has 32 rows of 160 * 2 = 320 bytes.
        DXGI_FORMAT format;
        UINT width, height, rows, rowBytes;
        INT32 stride; // as callers pass it: the frame's byte stride, or its width in pixels
        BOOL gpuCopy;
        UINT32 kind;
    } cases[] = {
        {DXGI_FORMAT_NV12, 320, 240, 360, 320, 320, TRUE, BUFFER_LOCK_POOLED},
        {DXGI_FORMAT_NV12, 320, 240, 360, 320, 320, FALSE, BUFFER_LOCK_STAGING},
        {DXGI_FORMAT_YUY2, 160, 32, 32, 320, 320, TRUE, BUFFER_LOCK_POOLED},
        {DXGI_FORMAT_YUY2, 160, 32, 32, 320, 160, TRUE, BUFFER_LOCK_POOLED},
        {DXGI_FORMAT_YUY2, 160, 32, 32, 320, 320, FALSE, BUFFER_LOCK_STAGING},
    };
    for (const Case &c : cases)
    {
        ComPtr<ID3D11Texture2D> texture = Texture(device.Get(), c.width, c.height, c.format);
        BYTE *memory = nullptr;
        UINT texturePitch = 0;
        ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(texture.Get(), &memory, &texturePitch, nullptr));
        // The texture's rows must be padded for the cases to mean anything: with a pitch equal to
        // rowBytes, a copy that ignored the pitch would pass as well.
        ASSERT_NE(texturePitch, c.rowBytes);
        Fill(memory, static_cast<LONG>(texturePitch), c.rows, c.rowBytes);
        ComPtr<IMFMediaBuffer> buffer = SurfaceBuffer(texture.Get());
        // The mark goes on the last row. For NV12 that is row 359 in the chroma plane, so a
        // write-back covering only the luma rows would fail the check that follows.
        LockCheckAndMark(&cache, buffer.Get(), c.stride, c.height, c.rows, c.rowBytes, c.gpuCopy, c.kind, c.rows - 1);
        EXPECT_TRUE(Holds(memory, static_cast<LONG>(texturePitch), c.rows, c.rowBytes, c.rows - 1))
            << "write-back, format " << c.format << " kind " << c.kind << " stride " << c.stride;
    }
    // The pooled copy's pitch: the stride for NV12, twice it for YUY2, never less than the texture's row.
    struct PitchCase
    {
        DXGI_FORMAT format;
        UINT width;
        INT32 stride;
        // For YUY2, stride 159 doubles to 318, which is below the 320-byte row and is raised to
        // 320, while 161 gives 322, so the pitch is not rounded up to a multiple of 16. For NV12,
        // 319 is raised to 320, and -384 counts by its size, giving 384.
        LONG pitch;
    } pitches[] = {
        {DXGI_FORMAT_YUY2, 160, 320, 640},  {DXGI_FORMAT_YUY2, 160, 160, 320}, {DXGI_FORMAT_YUY2, 160, 159, 320},
        {DXGI_FORMAT_YUY2, 160, 161, 322},  {DXGI_FORMAT_NV12, 320, 384, 384}, {DXGI_FORMAT_NV12, 320, 319, 320},
        {DXGI_FORMAT_NV12, 320, -384, 384},
    };
    for (const PitchCase &c : pitches)
    {
        ComPtr<ID3D11Texture2D> texture = Texture(device.Get(), c.width, 32, c.format);
        ComPtr<IMFMediaBuffer> buffer = SurfaceBuffer(texture.Get());
        CIMFMediaBufferLock lock(&cache, buffer.Get());
        BYTE *data = nullptr;
        LONG pitch = 0;
        ASSERT_EQ(S_OK, lock.LockBuffer(c.stride, 32, &data, &pitch, TRUE)) << "stride " << c.stride;
        EXPECT_EQ(BUFFER_LOCK_POOLED, lock.GetLockKind());
        EXPECT_EQ(c.pitch, pitch) << "format " << c.format << " stride " << c.stride;
        // Only the start of the copy is aligned to 16 bytes; at a pitch of 322 the second row is
        // not.
        EXPECT_EQ(0u, reinterpret_cast<UINT_PTR>(data) % 16);
    }
}

// The table the feature objects lock GPU frames through is the same lock: the tracker's pooled copy and the face
// detector's staging map, each written back to the surface only when asked.
TEST_F(BufferLockTest, FeatureObjectsLockThroughTheSameCache)
{
    InstallAdapter(kDisplayId, kStoreFolder);
    ComPtr<ID3D11Device> device = Device();
    CMediaBufferCache cache(device.Get());
    const FeatureBufferLockOps *ops = GetFeatureBufferLockOps();
    ASSERT_NE(nullptr, ops);
    const struct
    {
        BOOL gpuCopy;
        BOOL writeBack;
        LONG pitch; // 0: the map's own
    } cases[] = {{TRUE, TRUE, 320}, {TRUE, FALSE, 320}, {FALSE, TRUE, 0}, {FALSE, FALSE, 0}};
    for (const auto &c : cases)
    {
        ComPtr<ID3D11Texture2D> texture = Texture(device.Get(), 320, 240, DXGI_FORMAT_NV12);
        BYTE *memory = nullptr;
        UINT texturePitch = 0;
        ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(texture.Get(), &memory, &texturePitch, nullptr));
        Fill(memory, static_cast<LONG>(texturePitch), 360, 320);
        ComPtr<IMFMediaBuffer> buffer = SurfaceBuffer(texture.Get());
        // The object behind the table is an opaque handle: open ties it to the cache and the
        // buffer, lock fills in the pointer and pitch, and close takes the write-back choice. The
        // handle is not used after close.
        void *lock = ops->open(&cache, buffer.Get());
        ASSERT_NE(nullptr, lock);
        BYTE *data = nullptr;
        LONG pitch = 0;
        ASSERT_EQ(S_OK, ops->lock(lock, 320, 240, &data, &pitch, c.gpuCopy));
        if (c.pitch != 0)
        {
            EXPECT_EQ(c.pitch, pitch);
        }
        EXPECT_TRUE(Holds(data, pitch, 360, 320)) << c.gpuCopy;
        data[static_cast<INT64>(359) * pitch] = 0xA5;
        ops->close(lock, c.writeBack);
        // Without write-back the texture must keep 122 in row 359, column 0, so looking for the
        // mark has to fail; with it, the mark must have arrived.
        EXPECT_EQ(c.writeBack != FALSE, Holds(memory, static_cast<LONG>(texturePitch), 360, 320, 359))
            << c.gpuCopy << c.writeBack;
    }
}

TEST_F(BufferLockTest, FailedPooledCopyLocksDirectlyFromThenOn)
{
    InstallAdapter(kDisplayId, kStoreFolder);
    ComPtr<ID3D11Device> device = Device();
    CMediaBufferCache cache(device.Get());
    ComPtr<ID3D11Texture2D> texture = Texture(device.Get(), 64, 16, DXGI_FORMAT_NV12);
    BYTE *memory = nullptr;
    UINT texturePitch = 0;
    OrvexD3D11GetTextureMemory(texture.Get(), &memory, &texturePitch, nullptr);
    Fill(memory, static_cast<LONG>(texturePitch), 24, 64);
    ComPtr<IMFMediaBuffer> buffer = SurfaceBuffer(texture.Get());
    // A single copy is made to fail. The cache remembers it in IsGpuCopyFailed, so the second lock
    // at the end is direct too, although no further failure was asked for.
    FailRuntimeCopies(1);
    LockCheckAndMark(&cache, buffer.Get(), 64, 16, 24, 64, TRUE, BUFFER_LOCK_DIRECT, 2);
    EXPECT_TRUE(cache.IsGpuCopyFailed());
    EXPECT_TRUE(Holds(memory, static_cast<LONG>(texturePitch), 24, 64, 2)) << "a direct lock writes in place";
    CIMFMediaBufferLock lock(&cache, buffer.Get());
    BYTE *data = nullptr;
    LONG pitch = 0;
    ASSERT_EQ(S_OK, lock.LockBuffer(64, 16, &data, &pitch, TRUE));
    EXPECT_EQ(BUFFER_LOCK_DIRECT, lock.GetLockKind());
}

TEST_F(BufferLockTest, WithoutARuntimeOrAnOldOneThereIsNoQueue)
{
    ComPtr<ID3D11Device> device = Device();
    {
        // A surface cache exists even without a runtime, so callers have to ask HasQueue and not
        // just test the pointer. A lock that asks for the GPU copy still succeeds, but as a direct
        // lock.
        CMediaBufferCache cache(device.Get());
        ASSERT_NE(nullptr, cache.GetSurfaceCache());
        EXPECT_FALSE(cache.GetSurfaceCache()->HasQueue());
        ComPtr<ID3D11Texture2D> texture = Texture(device.Get(), 64, 16, DXGI_FORMAT_NV12);
        ComPtr<IMFMediaBuffer> buffer = SurfaceBuffer(texture.Get());
        CIMFMediaBufferLock lock(&cache, buffer.Get());
        BYTE *data = nullptr;
        LONG pitch = 0;
        ASSERT_EQ(S_OK, lock.LockBuffer(64, 16, &data, &pitch, TRUE));
        EXPECT_EQ(BUFFER_LOCK_DIRECT, lock.GetLockKind());
    }
    InstallAdapter(kDisplayId, kStoreFolder);
    // An adapter is installed by now, so it is the version that denies the queue to a cache built
    // while 99 is set.
    SetRuntimeVersion(99);
    CMediaBufferCache old(device.Get());
    EXPECT_FALSE(old.GetSurfaceCache()->HasQueue());
    SetRuntimeVersion(120);
}

TEST_F(BufferLockTest, SurfaceCacheKeepsTenTexturesAndHoldsThem)
{
    InstallAdapter(kDisplayId, kStoreFolder);
    ComPtr<ID3D11Device> device = Device();
    std::vector<BYTE> block(64 * 24);
    {
        CMediaBufferCache cache(device.Get());
        CGpuSurfaceCache *surfaces = cache.GetSurfaceCache();
        // The vector is declared after the cache and so is destroyed first. The cache then holds
        // the last references to the textures it keeps, and the surface count of 0 after the block
        // shows that it drops them.
        std::vector<ComPtr<ID3D11Texture2D>> textures;
        for (int i = 0; i < 11; ++i)
        {
            textures.push_back(Texture(device.Get(), 64, 16, DXGI_FORMAT_NV12));
            ASSERT_EQ(S_OK, surfaces->CopySurfaceToSystem(block.data(), 64, 16, textures.back().Get()));
        }
        EXPECT_EQ(10u, surfaces->GetCachedCount());
        EXPECT_EQ(10, LiveSurfaces());
        EXPECT_FALSE(surfaces->IsCached(textures[0].Get())) << "the eleventh evicts the first";
        // One reference means that only the vector still holds the evicted texture. A cached one
        // has three: the vector's, the cache's and its surface's.
        EXPECT_EQ(1u, RefCount(textures[0].Get()));
        EXPECT_EQ(3u, RefCount(textures[1].Get())) << "a cached texture is held by the cache and its surface";
        // The first texture is no longer cached, so copying it counts as a new entry and pushes
        // out the oldest one left, which is now the second.
        ASSERT_EQ(S_OK, surfaces->CopySurfaceToSystem(block.data(), 64, 16, textures[0].Get()));
        EXPECT_TRUE(surfaces->IsCached(textures[0].Get()));
        EXPECT_FALSE(surfaces->IsCached(textures[1].Get())) << "copying the first again evicts the second";

        // A texture freed by its owner stays alive in the cache: no other texture can take its address.
        ID3D11Texture2D *kept = textures[5].Get();
        // Dropping the vector's reference takes the count from 3 to 2, so the raw pointer stays
        // valid for as long as the entry is cached.
        textures[5] = nullptr;
        EXPECT_EQ(2u, RefCount(kept));
        EXPECT_EQ(E_FAIL, surfaces->CopySurfaceToSystem(nullptr, 64, 16, kept));
    }
    EXPECT_EQ(0, LiveSurfaces());
}

TEST_F(BufferLockTest, BlockPool)
{
    // The block pool needs no device. With a null one there is no surface cache, but staging
    // blocks are still handed out.
    CMediaBufferCache cache(nullptr);
    EXPECT_EQ(nullptr, cache.GetSurfaceCache());
    INT32 a = -1, b = -1;
    EXPECT_EQ(nullptr, cache.AcquireStagingBlock(0, &a));
    BYTE *first = cache.AcquireStagingBlock(1 << 20, &a);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, reinterpret_cast<UINT_PTR>(first) % 16);
    // Release takes the index by pointer and sets it to -1, so the caller is not left holding the
    // number of a block it gave back.
    cache.ReleaseStagingBlock(&a);
    EXPECT_EQ(-1, a);
    ASSERT_NE(nullptr, cache.AcquireStagingBlock(3 << 20, &b));
    EXPECT_EQ(0, b) << "the free 1 MB block is replaced, not added to";
    EXPECT_EQ(1u, cache.GetPoolSize());
    EXPECT_EQ(3u << 20, cache.GetBlockSize(0));
    cache.ReleaseStagingBlock(&b);
    ASSERT_NE(nullptr, cache.AcquireStagingBlock(1 << 20, &a));
    EXPECT_EQ(0, a) << "the 3 MB block serves a 1 MB request";
    // Block 0 is in use at this point, so even a 16-byte request cannot share its 3 MB and a
    // second block is added.
    ASSERT_NE(nullptr, cache.AcquireStagingBlock(16, &b));
    EXPECT_EQ(1, b);
    EXPECT_EQ(2u, cache.GetPoolSize());
    // Index 99 lies past the two blocks in the pool; it too is reset to -1.
    INT32 bad = 99;
    cache.ReleaseStagingBlock(&bad);
    EXPECT_EQ(-1, bad);
}

TEST_F(BufferLockTest, DumpAppendsTheFrameRows)
{
    InstallAdapter(kDisplayId, kStoreFolder);
    ComPtr<ID3D11Device> device = Device();
    CMediaBufferCache cache(device.Get());
    ComPtr<ID3D11Texture2D> texture = Texture(device.Get(), 64, 16, DXGI_FORMAT_NV12);
    BYTE *memory = nullptr;
    UINT texturePitch = 0;
    OrvexD3D11GetTextureMemory(texture.Get(), &memory, &texturePitch, nullptr);
    Fill(memory, static_cast<LONG>(texturePitch), 24, 64);
    ComPtr<IMFMediaBuffer> buffer = SurfaceBuffer(texture.Get());
    CIMFMediaBufferLock lock(&cache, buffer.Get());
    // No LockBuffer call comes before the dump. Both calls have the same size, id and tag and so
    // go to one file; its exact size of 2 * 64 * 24 = 3072 bytes holds only if the file did not
    // exist before.
    ASSERT_EQ(S_OK, lock.DumpMftBuffer(64, 16, 7, "in"));
    ASSERT_EQ(S_OK, lock.DumpMftBuffer(64, 16, 7, "in"));
    const auto file = m_root / "c" / "ProgramData" / "Orvex" / "Camera" / "dump" / "Tnr7_in_Buffer_64x16_ID7.NV12";
    ASSERT_EQ(2u * 64 * 24, std::filesystem::file_size(file));
    std::vector<BYTE> bytes(2 * 64 * 24);
    FILE *f = fopen(file.c_str(), "rb");
    ASSERT_EQ(1u, fread(bytes.data(), bytes.size(), 1, f));
    fclose(f);
    // The rows are written packed at 64 bytes without the texture's padding, so the second frame
    // starts at byte 64 * 24 = 1536.
    EXPECT_TRUE(Holds(bytes.data(), 64, 24, 64));
    EXPECT_TRUE(Holds(bytes.data() + 64 * 24, 64, 24, 64));
}

} // namespace
