// The feature objects' frame lock: memory and 2-D buffers lock in place, a GPU surface goes through the buffer
// cache's lock table when there is one (its stride, height and copy flag as given, its length from the pitch),
// unlocking with or without the write-back.
#include "features/FaceOverlay.h"
#include "features/FeatureFrameLock.h"

#include "../mft/mft_texturesample.h"
#include "media_samples.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct CacheCalls
{
    int opens = 0;
    int locks = 0;
    int closes = 0;
    CMediaBufferCache *cache = nullptr;
    INT32 stride = 0;
    UINT32 height = 0;
    BOOL gpuCopy = FALSE;
    BOOL writeBack = FALSE;
    bool openFails = false;
    HRESULT lockResult = S_OK;
    // One NV12 frame of 48 rows at pitch 96, 6912 bytes. The pitch differs from the stride of 64
    // asked for, so code that mixes up the two gets a wrong length or draws in the wrong place.
    BYTE block[96 * 48 * 3 / 2] = {};
};
CacheCalls g_calls;

// The returned address serves only as a non-null handle; LockFrame and CloseLock ignore it and use
// g_calls directly. Null stands for a lock that could not be made.
void *OpenLock(CMediaBufferCache *cache, IMFMediaBuffer *)
{
    ++g_calls.opens;
    g_calls.cache = cache;
    return g_calls.openFails ? nullptr : &g_calls;
}
HRESULT LockFrame(void *, INT32 stride, UINT32 height, BYTE **data, LONG *pitch, BOOL gpuCopy)
{
    ++g_calls.locks;
    g_calls.stride = stride;
    g_calls.height = height;
    g_calls.gpuCopy = gpuCopy;
    // On failure data and pitch are left as they were, so the caller must go by the result.
    if (FAILED(g_calls.lockResult))
        return g_calls.lockResult;
    *data = g_calls.block;
    *pitch = 96;
    return S_OK;
}
void CloseLock(void *, BOOL writeBack)
{
    ++g_calls.closes;
    g_calls.writeBack = writeBack;
}
const FeatureBufferLockOps kOps = {OpenLock, LockFrame, CloseLock, nullptr};
// An invented address that is only stored and compared here; it must not be dereferenced.
CMediaBufferCache *const kCache = reinterpret_cast<CMediaBufferCache *>(0x5000);

} // namespace

// The cache is used only for a surface, and only when one is given. A handle that was opened must
// be closed exactly once even if locking then fails, but a failed open leaves nothing to close.
TEST(FeatureFrameLock, GpuFramesGoThroughTheCache)
{
    const struct
    {
        const char *name;
        bool surface;
        bool cache;
        bool openFails;
        HRESULT lockResult;
        bool writeBack;
        HRESULT result;
        int opens, closes;
        UINT64 length; // 0: not checked
    } cases[] = {
        {"memory buffer, cache present", false, true, false, S_OK, false, S_OK, 0, 0, 64 * 48 * 3 / 2},
        {"surface without a cache", true, false, false, S_OK, false, S_OK, 0, 0, 0},
        {"surface through the cache", true, true, false, S_OK, false, S_OK, 1, 1, 96 * 48 * 12 / 8},
        {"surface drawn on", true, true, false, S_OK, true, S_OK, 1, 1, 96 * 48 * 12 / 8},
        {"the cache cannot copy the format", true, true, false, E_NOTIMPL, false, E_NOTIMPL, 1, 1, 0},
        {"no memory for the lock", true, true, true, S_OK, false, E_OUTOFMEMORY, 1, 0, 0},
    };
    for (const auto &c : cases)
    {
        g_calls = CacheCalls{};
        g_calls.openFails = c.openFails;
        g_calls.lockResult = c.lockResult;
        ComPtr<ID3D11Device> device = MakeDevice();
        ComPtr<IMFSample> sample = c.surface ? TextureSample(device.Get()) : features_test::Frame(64, 48, 100);
        const FeatureBufferCache cache = c.cache ? FeatureBufferCache{kCache, &kOps} : FeatureBufferCache{};
        {
            // Starts as a value that no case expects, so a constructor that does not set it fails
            // the test.
            HRESULT hr = E_UNEXPECTED;
            // The sixth argument is rows times bits per pixel, 576. With the cache's pitch the
            // length is 96 * 576 / 8 = 6912; the memory buffer has 64 * 576 / 8 = 4608.
            CFeatureFrameLock lock(sample.Get(), &hr, cache, 64, 48, 48 * 12, TRUE);
            EXPECT_EQ(c.result, hr) << c.name;
            EXPECT_EQ(SUCCEEDED(c.result), lock.Data() != nullptr) << c.name;
            if (c.length != 0)
            {
                EXPECT_EQ(c.length, lock.Length()) << c.name;
            }
            // Writing back has to be asked for; without this call the lock closes with FALSE.
            if (c.writeBack)
                lock.SetWriteBack();
            EXPECT_EQ(0, g_calls.closes) << c.name;
        }
        EXPECT_EQ(c.opens, g_calls.opens) << c.name;
        EXPECT_EQ(c.closes, g_calls.closes) << c.name;
        if (c.opens != 0)
        {
            EXPECT_EQ(kCache, g_calls.cache) << c.name;
        }
        // Without a call to LockFrame the recorded values are just the defaults and say nothing.
        if (g_calls.locks != 0)
        {
            EXPECT_EQ(64, g_calls.stride) << c.name;
            EXPECT_EQ(48u, g_calls.height) << c.name;
            EXPECT_EQ(TRUE, g_calls.gpuCopy) << c.name;
            EXPECT_EQ(c.writeBack ? TRUE : FALSE, g_calls.writeBack) << c.name;
        }
    }
}

// The face overlay on a GPU frame draws into the cache's copy and hands it back to the surface; a drawing that
// fails leaves the surface as it was.
TEST(FeatureFrameLock, TheFaceOverlayOnASurfaceIsWrittenBack)
{
    const struct
    {
        UINT32 format;
        HRESULT result;
        BOOL writeBack;
    } cases[] = {{kFeatureFrameNv12, S_OK, TRUE}, {5, E_UNEXPECTED, FALSE}};
    // Format 5 is refused only after the surface was locked, so the lock must still be closed
    // once, but with FALSE.
    for (const auto &c : cases)
    {
        g_calls = CacheCalls{};
        ComPtr<ID3D11Device> device = MakeDevice();
        ComPtr<IMFSample> sample = TextureSample(device.Get());
        FaceFrameDescriptor frame = {};
        frame.frameFormat = c.format;
        frame.width = 64;
        frame.height = 48;
        frame.defaultStride = 64;
        RvkFaceEntry faces[kRvkMaxResults] = {};
        faces[0].left = 11, faces[0].top = 7, faces[0].right = 51, faces[0].bottom = 31;
        FaceResultSet set = {};
        set.count = 1;
        set.faces = faces;
        EXPECT_EQ(c.result, DrawFaceRects(sample.Get(), &frame, &set, nullptr, FeatureBufferCache{kCache, &kOps}))
            << c.format;
        EXPECT_EQ(1, g_calls.closes) << c.format;
        EXPECT_EQ(c.writeBack, g_calls.writeBack) << c.format;
        // The stride asked for is defaultStride, 64, while the rows are drawn at the pitch of 96
        // that the lock returned: row 6, column 10 is byte 586 of the block.
        EXPECT_EQ(64, g_calls.stride) << c.format;
        EXPECT_EQ(FALSE, g_calls.gpuCopy) << c.format;
        // The top edge's first row, at the cache copy's pitch.
        EXPECT_EQ(SUCCEEDED(c.result) ? kOverlayLuma : 0, g_calls.block[6 * 96 + 10]) << c.format;
    }
}
