/*
 * Checks the system memory allocators for frames and raw buffers, down to the bytes of their
 * headers. A frame is a buffer with a second header in front of its pixels, and the frame
 * allocator gets its memory from a buffer allocator, either its own or one passed to Init.
 * Requests marked as shared reuse one counted allocation, while others are held as separate
 * responses until FreeFrames, Close or the destructor releases them. The last test goes through
 * the C-style callback tables instead of the methods.
 */
#include "encoding/nuqallocator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Fields not set here stay zero, so a request differs from a valid one just where a test means it
// to.
nuqFrameAllocRequest Request(UINT32 fourCC, UINT16 w, UINT16 h, UINT16 type, UINT16 minimum, UINT16 suggested)
{
    nuqFrameAllocRequest r = {};
    r.Info.FourCC = fourCC;
    r.Info.Width = w;
    r.Info.Height = h;
    r.Type = type;
    r.NumFrameMin = minimum;
    r.NumFrameSuggested = suggested;
    return r;
}

// A request has to name both a memory kind and an origin; RequestErrors shows one without an
// origin being refused.
constexpr UINT16 kSysEncode = NUQ_MEMTYPE_SYSTEM_MEMORY | NUQ_MEMTYPE_FROM_ENCODE;
constexpr UINT16 kSysShared = NUQ_MEMTYPE_SYSTEM_MEMORY | NUQ_MEMTYPE_FROM_DECODE | NUQ_MEMTYPE_SHARED_FRAME;

class SysMemFrames : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(allocator.Init(nullptr), NUQ_ERR_NONE);
    }
    SysMemFrameAllocator allocator;
};

// One row of expected layout. Pitch and offsets come from LockFrame, the size from FrameBufferSize
// and from the block's own header.
struct LayoutCase
{
    UINT32 fourCC;
    UINT16 w, h;
    UINT32 bufferSize; // without the 32-byte buffer header
    UINT16 pitch;
    // Plane offsets from the pixel data (-1: not set).
    long y, uv, v, a;
};

TEST_F(SysMemFrames, PlaneLayoutsFollowTheAlignedSize)
{
    // Width and height are rounded up to multiples of 32 before anything is derived. For 1920x1080
    // the height becomes 1088, so NV12 needs 1920 * 1088 * 12 / 8 = 3133440 bytes plus 96 for the
    // frame header, and its chroma starts at 1920 * 1088. For 33x2 YUY2 the size becomes 64x32
    // with a pitch of 128. YV12 stores V ahead of U, hence the smaller V offset.
    const LayoutCase cases[] = {
        {NUQ_FOURCC_NV12, 1920, 1080, 1920 * 1088 * 12 / 8 + 96, 1920, 0, 1920 * 1088, 1920 * 1088 + 1, -1},
        {NUQ_FOURCC_YV12, 64, 40, 64 * 64 * 12 / 8 + 96, 64, 0, 64 * 64 + 32 * 32, 64 * 64, -1},
        {NUQ_FOURCC_YUY2, 33, 2, 64 * 32 * 2 + 96, 128, 0, 1, 3, -1},
        {NUQ_FOURCC_RGB3, 32, 32, 32 * 32 * 3 + 96, 96, 2, 1, 0, -1},
        {NUQ_FOURCC_RGB4, 100, 50, 128 * 64 * 4 + 96, 512, 2, 1, 0, 3},
    };
    for (const LayoutCase &c : cases)
    {
        SCOPED_TRACE(c.fourCC);
        EXPECT_EQ(SysMemFrameAllocator::FrameBufferSize(c.fourCC, c.w, c.h), c.bufferSize);
        nuqFrameAllocRequest r = Request(c.fourCC, c.w, c.h, kSysEncode, 1, 1);
        nuqFrameAllocResponse resp = {};
        ASSERT_EQ(allocator.AllocFrames(&r, &resp), NUQ_ERR_NONE);
        ASSERT_EQ(resp.NumFrameActual, 1);
        // The frame id is the address of the block itself: a 32-byte buffer header ("BUFF", then
        // the size), a 96-byte frame header ("FRME"), then the pixels at offset 128. The stored
        // size leaves out the first 32 bytes.
        const BYTE *block = static_cast<const BYTE *>(resp.mids[0]);
        EXPECT_EQ(std::memcmp(block, "BUFF", 4), 0);
        UINT32 size = 0;
        std::memcpy(&size, block + 4, 4);
        EXPECT_EQ(size, c.bufferSize);
        EXPECT_EQ(std::memcmp(block + 32, "FRME", 4), 0);
        nuqFrameData d = {};
        ASSERT_EQ(allocator.LockFrame(resp.mids[0], &d), NUQ_ERR_NONE);
        const BYTE *p = block + 32 + 96;
        EXPECT_EQ(d.Pitch, c.pitch);
        EXPECT_EQ(d.Y - p, c.y);
        EXPECT_EQ(d.UV - p, c.uv);
        EXPECT_EQ(d.V - p, c.v);
        // Formats without an alpha plane must leave A null; -1 in the table stands for that.
        EXPECT_EQ(c.a < 0 ? d.A == nullptr : d.A - p == c.a, true);
        ASSERT_EQ(allocator.UnlockFrame(resp.mids[0], &d), NUQ_ERR_NONE);
        // Unlocking clears the plane pointers and the pitch, so stale ones cannot be used by
        // mistake.
        EXPECT_EQ(d.Y, nullptr);
        EXPECT_EQ(d.Pitch, 0);
        EXPECT_EQ(allocator.FreeFrames(&resp), NUQ_ERR_NONE);
    }
}

TEST_F(SysMemFrames, SharedRequestsShareOneAllocation)
{
    // The suggested count of 6 is what gets allocated, and later shared requests are measured
    // against it.
    nuqFrameAllocRequest first = Request(NUQ_FOURCC_NV12, 64, 64, kSysShared, 4, 6);
    nuqFrameAllocResponse a = {}, b = {}, c = {};
    ASSERT_EQ(allocator.AllocFrames(&first, &a), NUQ_ERR_NONE);
    EXPECT_EQ(a.NumFrameActual, 6);
    // A minimum of 8 cannot be met by the 6 existing frames. The refusal must not add a user,
    // which the count of 2 further down confirms.
    nuqFrameAllocRequest tooMany = Request(NUQ_FOURCC_NV12, 64, 64, kSysShared, 8, 8);
    EXPECT_EQ(allocator.AllocFrames(&tooMany, &b), NUQ_ERR_MEMORY_ALLOC);
    nuqFrameAllocRequest same = Request(NUQ_FOURCC_NV12, 64, 64, kSysShared, 6, 6);
    ASSERT_EQ(allocator.AllocFrames(&same, &c), NUQ_ERR_NONE);
    // The same array of ids is handed out again, so both responses refer to the same frames.
    EXPECT_EQ(c.mids, a.mids);
    EXPECT_EQ(allocator.SharedCount(), 2u);
    // Shared frames are tracked by their own count and never show up among the held responses.
    EXPECT_EQ(allocator.HeldResponseCount(), 0u);
    EXPECT_EQ(allocator.FreeFrames(&c), NUQ_ERR_NONE);
    EXPECT_EQ(allocator.SharedCount(), 1u);
    EXPECT_EQ(allocator.FreeFrames(&a), NUQ_ERR_NONE);
    EXPECT_EQ(allocator.SharedCount(), 0u);
}

TEST_F(SysMemFrames, UnsharedRequestsAreHeldApartAndFreedOnce)
{
    nuqFrameAllocRequest r = Request(NUQ_FOURCC_NV12, 64, 64, kSysEncode, 2, 2);
    nuqFrameAllocResponse a = {}, b = {};
    ASSERT_EQ(allocator.AllocFrames(&r, &a), NUQ_ERR_NONE);
    ASSERT_EQ(allocator.AllocFrames(&r, &b), NUQ_ERR_NONE);
    EXPECT_NE(a.mids[0], b.mids[0]);
    EXPECT_EQ(allocator.HeldResponseCount(), 2u);
    EXPECT_EQ(allocator.FreeFrames(&a), NUQ_ERR_NONE);
    EXPECT_EQ(a.mids, nullptr);
    EXPECT_EQ(allocator.HeldResponseCount(), 1u);
    // This mids array was never handed out. It has one element while NumFrameActual says 2, so the
    // refusal has to come from not recognising the array; walking it would read past its end.
    nuqFrameAllocResponse never = {};
    nuqMemId fake = reinterpret_cast<nuqMemId>(0x1234);
    never.mids = &fake;
    never.NumFrameActual = 2;
    EXPECT_EQ(allocator.FreeFrames(&never), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(allocator.FreeFrames(nullptr), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(allocator.Close(), NUQ_ERR_NONE); // releases b
    EXPECT_EQ(allocator.HeldResponseCount(), 0u);
}

TEST_F(SysMemFrames, RequestErrors)
{
    nuqFrameAllocResponse resp = {};
    nuqFrameAllocRequest noOrigin = Request(NUQ_FOURCC_NV12, 64, 64, NUQ_MEMTYPE_SYSTEM_MEMORY, 1, 1);
    EXPECT_EQ(allocator.AllocFrames(&noOrigin, &resp), NUQ_ERR_UNSUPPORTED);
    // The origin is present here, but 0x10 takes the place of the system memory flag.
    nuqFrameAllocRequest video = Request(NUQ_FOURCC_NV12, 64, 64, NUQ_MEMTYPE_FROM_ENCODE | 0x10, 1, 1);
    EXPECT_EQ(allocator.AllocFrames(&video, &resp), NUQ_ERR_UNSUPPORTED);
    // Asking for zero frames is an error, not an empty success.
    nuqFrameAllocRequest none = Request(NUQ_FOURCC_NV12, 64, 64, kSysEncode, 0, 0);
    EXPECT_EQ(allocator.AllocFrames(&none, &resp), NUQ_ERR_MEMORY_ALLOC);
    // Apart from the FourCC this matches requests that succeed, so the format alone causes the
    // refusal.
    nuqFrameAllocRequest p010 = Request(0x30313050, 64, 64, kSysEncode, 1, 1);
    EXPECT_EQ(allocator.AllocFrames(&p010, &resp), NUQ_ERR_UNSUPPORTED);
    EXPECT_EQ(allocator.AllocFrames(nullptr, &resp), NUQ_ERR_MEMORY_ALLOC);
    EXPECT_EQ(allocator.GetFrameHDL(nullptr, nullptr), NUQ_ERR_UNSUPPORTED);

    SysMemFrameAllocator uninitialised;
    nuqFrameAllocRequest r = Request(NUQ_FOURCC_NV12, 64, 64, kSysEncode, 1, 1);
    EXPECT_EQ(uninitialised.AllocFrames(&r, &resp), NUQ_ERR_NOT_INITIALIZED);
    // Init accepts null or a SysMemAllocatorParams; an object of the plain nuqAllocatorParams type
    // is turned down.
    nuqAllocatorParams wrongKind;
    EXPECT_EQ(uninitialised.Init(&wrongKind), NUQ_ERR_NOT_INITIALIZED);
}

TEST_F(SysMemFrames, LockRefusesABufferThatIsNoFrame)
{
    // A genuine buffer carries the "BUFF" mark but no "FRME" mark behind it, so it must not pass
    // as a frame.
    nuqMemId buffer = nullptr;
    SysMemBufferAllocator buffers;
    ASSERT_EQ(buffers.AllocBuffer(256, NUQ_MEMTYPE_SYSTEM_MEMORY, &buffer), NUQ_ERR_NONE);
    nuqFrameData d = {};
    EXPECT_EQ(allocator.LockFrame(buffer, &d), NUQ_ERR_INVALID_HANDLE);
    // A null data pointer is reported ahead of the bad handle: the same buffer gives a different
    // error here.
    EXPECT_EQ(allocator.LockFrame(buffer, nullptr), NUQ_ERR_NULL_PTR);
    // All zero, so the first mark is already missing; 64 bytes still cover the places of both
    // marks.
    BYTE notABuffer[64] = {};
    EXPECT_EQ(allocator.LockFrame(notABuffer, &d), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(buffers.FreeBuffer(buffer), NUQ_ERR_NONE);
}

TEST(SysMemBuffers, HeaderAndErrors)
{
    SysMemBufferAllocator b;
    nuqMemId id = nullptr;
    EXPECT_EQ(b.AllocBuffer(16, NUQ_MEMTYPE_SYSTEM_MEMORY, nullptr), NUQ_ERR_NULL_PTR);
    EXPECT_EQ(b.AllocBuffer(16, 0x10, &id), NUQ_ERR_UNSUPPORTED);
    // With the 32-byte header added, this size would wrap in 32 bits to 16 (0xFFFFFFF0 + 0x20), so
    // it must be refused rather than yield a tiny block.
    EXPECT_EQ(b.AllocBuffer(0xFFFFFFF0u, NUQ_MEMTYPE_SYSTEM_MEMORY, &id), NUQ_ERR_MEMORY_ALLOC);
    ASSERT_EQ(b.AllocBuffer(16, NUQ_MEMTYPE_SYSTEM_MEMORY | 0x100, &id), NUQ_ERR_NONE);
    const BYTE *h = static_cast<const BYTE *>(id);
    // The type is stored whole as 16 bits at offset 8, including the extra 0x100 bit.
    UINT16 type = 0;
    std::memcpy(&type, h + 8, 2);
    EXPECT_EQ(type, NUQ_MEMTYPE_SYSTEM_MEMORY | 0x100);
    BYTE *p = nullptr;
    ASSERT_EQ(b.LockBuffer(id, &p), NUQ_ERR_NONE);
    // The data begins straight after the 32-byte header, and the id is the address of that header.
    EXPECT_EQ(p, h + 32);
    EXPECT_EQ(b.LockBuffer(id, nullptr), NUQ_ERR_NULL_PTR);
    EXPECT_EQ(b.LockBuffer(nullptr, &p), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(b.UnlockBuffer(nullptr), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(b.FreeBuffer(id), NUQ_ERR_NONE);
    EXPECT_EQ(b.FreeBuffer(nullptr), NUQ_ERR_INVALID_HANDLE);
}

// A buffer allocator that runs out of memory after a number of buffers.
class FailingBuffers : public SysMemBufferAllocator
{
  public:
    explicit FailingBuffers(int left) : m_left(left)
    {
    }
    nuqStatus AllocBuffer(UINT32 size, UINT16 type, nuqMemId *mid) override
    {
        // With left = 5, calls one to five pass and the sixth fails, as does every later one.
        if (m_left-- <= 0)
            return NUQ_ERR_MEMORY_ALLOC;
        ++live;
        return SysMemBufferAllocator::AllocBuffer(size, type, mid);
    }
    nuqStatus FreeBuffer(nuqMemId mid) override
    {
        --live;
        return SysMemBufferAllocator::FreeBuffer(mid);
    }
    // Goes up for each allocation let through and down for each free, so 0 at the end means that
    // nothing leaked.
    int live = 0;

  private:
    int m_left;
};

TEST(SysMemFramesPartial, FewerFramesThanSuggestedAreEnoughWhenAtLeastTheMinimum)
{
    // Five buffers against a minimum of 4 and a suggestion of 10: the sixth allocation fails, and
    // the five frames made so far are accepted.
    FailingBuffers buffers(5);
    SysMemAllocatorParams params;
    params.pBufferAllocator = &buffers;
    {
        // The inner scope destroys the allocator before the final count is read. buffers must be
        // declared outside it, because the destructor still calls into it.
        SysMemFrameAllocator allocator;
        ASSERT_EQ(allocator.Init(&params), NUQ_ERR_NONE);
        nuqFrameAllocRequest r = Request(NUQ_FOURCC_NV12, 64, 64, kSysEncode, 4, 10);
        nuqFrameAllocResponse resp = {};
        ASSERT_EQ(allocator.AllocFrames(&r, &resp), NUQ_ERR_NONE);
        EXPECT_EQ(resp.NumFrameActual, 5);
        EXPECT_EQ(buffers.live, 5);
        // Below the minimum: the frames made so far go back.
        nuqFrameAllocRequest more = Request(NUQ_FOURCC_NV12, 64, 64, kSysEncode, 1, 1);
        nuqFrameAllocResponse none = {};
        EXPECT_EQ(allocator.AllocFrames(&more, &none), NUQ_ERR_MEMORY_ALLOC);
        // The first response is still held; the failed request added none.
        EXPECT_EQ(allocator.HeldResponseCount(), 1u);
    }
    EXPECT_EQ(buffers.live, 0) << "the allocator's destructor releases what it holds, with the buffer allocator";
}

TEST(FrameAllocatorTable, CallbacksReachTheObjectAndRefuseANullContext)
{
    SysMemFrameAllocator allocator;
    ASSERT_EQ(allocator.Init(nullptr), NUQ_ERR_NONE);
    // The table holds plain function pointers, and pthis carries the object that they are to act
    // on.
    nuqFrameAllocator *t = allocator.Table();
    EXPECT_EQ(t->pthis, &allocator);
    nuqFrameAllocRequest r = Request(NUQ_FOURCC_NV12, 32, 32, kSysEncode, 1, 1);
    nuqFrameAllocResponse resp = {};
    ASSERT_EQ(t->Alloc(t->pthis, &r, &resp), NUQ_ERR_NONE);
    nuqFrameData d = {};
    EXPECT_EQ(t->Lock(t->pthis, resp.mids[0], &d), NUQ_ERR_NONE);
    EXPECT_NE(d.Y, nullptr);
    EXPECT_EQ(t->Unlock(t->pthis, resp.mids[0], &d), NUQ_ERR_NONE);
    nuqHDL h = nullptr;
    EXPECT_EQ(t->GetHDL(t->pthis, resp.mids[0], &h), NUQ_ERR_UNSUPPORTED);
    EXPECT_EQ(t->Free(t->pthis, &resp), NUQ_ERR_NONE);
    // A null context is answered with NUQ_ERR_MEMORY_ALLOC by Lock and Free too, not with a handle
    // error.
    EXPECT_EQ(t->Alloc(nullptr, &r, &resp), NUQ_ERR_MEMORY_ALLOC);
    EXPECT_EQ(t->Lock(nullptr, nullptr, &d), NUQ_ERR_MEMORY_ALLOC);
    EXPECT_EQ(t->Free(nullptr, &resp), NUQ_ERR_MEMORY_ALLOC);

    SysMemBufferAllocator buffers;
    nuqBufferAllocator *bt = buffers.Table();
    nuqMemId id = nullptr;
    ASSERT_EQ(bt->Alloc(bt->pthis, 8, NUQ_MEMTYPE_SYSTEM_MEMORY, &id), NUQ_ERR_NONE);
    BYTE *p = nullptr;
    EXPECT_EQ(bt->Lock(bt->pthis, id, &p), NUQ_ERR_NONE);
    EXPECT_EQ(bt->Unlock(bt->pthis, id), NUQ_ERR_NONE);
    EXPECT_EQ(bt->Free(bt->pthis, id), NUQ_ERR_NONE);
    EXPECT_EQ(bt->Alloc(nullptr, 8, NUQ_MEMTYPE_SYSTEM_MEMORY, &id), NUQ_ERR_MEMORY_ALLOC);
}

} // namespace
