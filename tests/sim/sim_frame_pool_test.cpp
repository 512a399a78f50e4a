// The driver's frame buffers: kept blocks handed out again once their last holder lets go.
#include "sim/sensormodel/sim_frame_pool.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using sim::FrameBufferPool;

// Returns the address after unlocking, which leaves the lock count balanced. The pointer is good
// for as long as the caller holds the buffer; the tests use it mainly to tell whether two buffers
// have the same block.
BYTE *DataOf(IMFMediaBuffer *buffer)
{
    BYTE *data = nullptr;
    EXPECT_EQ(S_OK, buffer->Lock(&data, nullptr, nullptr));
    EXPECT_EQ(S_OK, buffer->Unlock());
    return data;
}

TEST(FrameBufferPool, ABlockIsMadeAgainOnlyAfterItsLastHolderLetsGo)
{
    std::shared_ptr<FrameBufferPool> pool = FrameBufferPool::Create();
    ComPtr<IMFMediaBuffer> a, b;
    ASSERT_EQ(S_OK, pool->CreateBuffer(4096, &a));
    ASSERT_EQ(S_OK, pool->CreateBuffer(4096, &b));
    BYTE *first = DataOf(a.Get());
    EXPECT_NE(first, DataOf(b.Get())) << "a block in use is nobody else's";
    // Copying the ComPtr adds a reference to the same buffer object, so resetting a does not
    // destroy the buffer.
    ComPtr<IMFMediaBuffer> holder = a;
    a.Reset();
    EXPECT_EQ(pool->FreeBlocks(), 0u) << "a second holder keeps the block";
    holder.Reset();
    EXPECT_EQ(pool->FreeBlocks(), 1u);
    ComPtr<IMFMediaBuffer> again;
    ASSERT_EQ(S_OK, pool->CreateBuffer(4096, &again));
    EXPECT_EQ(first, DataOf(again.Get()));
    // Still 2 after three requests: a block handed out again is not counted as made.
    EXPECT_EQ(pool->BlocksMade(), 2u);
    // Another size is a block of its own.
    b.Reset();
    ComPtr<IMFMediaBuffer> other;
    ASSERT_EQ(S_OK, pool->CreateBuffer(8192, &other));
    // The free 4096 block that b gave back cannot serve 8192 bytes, so a third block is made and
    // the free one stays where it is.
    EXPECT_EQ(pool->BlocksMade(), 3u);
    EXPECT_EQ(pool->FreeBlocks(), 1u);
}

// A block the sensor exposes into and the buffers made over it share it: it goes back to the pool only when the
// block's holder and every buffer over it let go, whichever goes last, and the next take of its size gets it again.
TEST(FrameBufferPool, ASharedBlockGoesBackWhenItsHolderAndItsBuffersAllLetGo)
{
    std::shared_ptr<FrameBufferPool> pool = FrameBufferPool::Create();
    // Both release orders run on one pool. The second pass takes the block the first gave back,
    // which is why the count of blocks made is still 1 after the loop.
    for (const bool holderLast : {false, true})
    {
        std::shared_ptr<FrameBufferPool::Block> block = pool->TakeBlock(4096);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(4096u, block->size);
        ComPtr<IMFMediaBuffer> first, second;
        ASSERT_EQ(S_OK, FrameBufferPool::CreateBufferOver(block, &first));
        ASSERT_EQ(S_OK, FrameBufferPool::CreateBufferOver(block, &second));
        EXPECT_EQ(block->data, DataOf(first.Get()));
        EXPECT_EQ(block->data, DataOf(second.Get()));
        DWORD max = 0;
        ASSERT_EQ(S_OK, first->GetMaxLength(&max));
        EXPECT_EQ(4096u, max);
        // Saved now because block is reset before the address is compared with that of the next
        // take.
        BYTE *const data = block->data;
        if (holderLast)
        {
            first.Reset();
            second.Reset();
            EXPECT_EQ(0u, pool->FreeBlocks()) << "the holder still has it";
            block.reset();
        }
        else
        {
            block.reset();
            first.Reset();
            EXPECT_EQ(0u, pool->FreeBlocks()) << "a buffer over it still has it";
            second.Reset();
        }
        EXPECT_EQ(1u, pool->FreeBlocks()) << holderLast;
        // This holder ends with the pass, so the block is free again when the next pass asks for
        // one.
        std::shared_ptr<FrameBufferPool::Block> again = pool->TakeBlock(4096);
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(data, again->data) << holderLast;
    }
    EXPECT_EQ(1u, pool->BlocksMade());
    ComPtr<IMFMediaBuffer> none;
    EXPECT_EQ(E_INVALIDARG, FrameBufferPool::CreateBufferOver(nullptr, &none));
    EXPECT_EQ(nullptr, none.Get());
}

TEST(FrameBufferPool, TheBufferKeepsItsLengthsAndLocksAsAMemoryBuffer)
{
    std::shared_ptr<FrameBufferPool> pool = FrameBufferPool::Create();
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(S_OK, pool->CreateBuffer(100, &buffer));
    // current starts at 1 so that the 0 expected from Lock must really have been written.
    DWORD max = 0, current = 1;
    BYTE *data = nullptr;
    ASSERT_EQ(S_OK, buffer->Lock(&data, &max, &current));
    EXPECT_EQ(max, 100u);
    EXPECT_EQ(current, 0u);
    // The address is aligned to 64 bytes even though the size, 100, is no multiple of 64.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 64, 0u);
    EXPECT_EQ(S_OK, buffer->Unlock());
    EXPECT_EQ(MF_E_INVALIDREQUEST, buffer->Unlock()) << "an unlock without its lock";
    EXPECT_EQ(S_OK, buffer->SetCurrentLength(100));
    // 100 is the maximum length, so 101 is refused, and the read that follows shows the refusal
    // left the earlier length in place.
    EXPECT_EQ(E_INVALIDARG, buffer->SetCurrentLength(101));
    ASSERT_EQ(S_OK, buffer->GetCurrentLength(&current));
    EXPECT_EQ(current, 100u);
    EXPECT_EQ(E_POINTER, buffer->Lock(nullptr, nullptr, nullptr));
    ComPtr<IMF2DBuffer> twoD;
    // The buffer offers no 2D interface, so a consumer that asks for it has to fall back on Lock.
    EXPECT_EQ(E_NOINTERFACE, buffer.As(&twoD));
    EXPECT_EQ(E_POINTER, pool->CreateBuffer(100, nullptr));
    // A block made again starts with a current length of 0.
    buffer.Reset();
    ASSERT_EQ(S_OK, pool->CreateBuffer(100, &buffer));
    ASSERT_EQ(S_OK, buffer->GetCurrentLength(&current));
    EXPECT_EQ(current, 0u);
}

TEST(FrameBufferPool, KeepsAtMostItsShareOfFreeBlocksOfASize)
{
    std::shared_ptr<FrameBufferPool> pool = FrameBufferPool::Create();
    // One more than the limit, and all held at the same time, so no request can be met from a
    // freed block and every buffer has its own.
    std::vector<ComPtr<IMFMediaBuffer>> held(FrameBufferPool::kKeptPerSize + 1);
    for (auto &buffer : held)
        ASSERT_EQ(S_OK, pool->CreateBuffer(1024, &buffer));
    for (size_t i = 0; i < FrameBufferPool::kKeptPerSize; ++i)
        held[i].Reset();
    EXPECT_EQ(pool->FreeBlocks(), FrameBufferPool::kKeptPerSize) << "on the limit";
    // The loop above let go of all but this last buffer.
    held.back().Reset();
    EXPECT_EQ(pool->FreeBlocks(), FrameBufferPool::kKeptPerSize) << "one past it is freed";
}

TEST(FrameBufferPool, KeepsNoMoreFreeBytesThanItsLimit)
{
    std::shared_ptr<FrameBufferPool> pool = FrameBufferPool::Create();
    // Two blocks of this size fill the byte limit exactly. The test also needs kKeptPerSize to be
    // at least 2, or the limit per size would free b's block before the byte limit came into play.
    const DWORD half = static_cast<DWORD>(FrameBufferPool::kKeptBytes / 2);
    ComPtr<IMFMediaBuffer> a, b, c;
    ASSERT_EQ(S_OK, pool->CreateBuffer(half, &a));
    ASSERT_EQ(S_OK, pool->CreateBuffer(half, &b));
    ASSERT_EQ(S_OK, pool->CreateBuffer(1, &c));
    a.Reset();
    b.Reset();
    EXPECT_EQ(pool->FreeBlocks(), 2u) << "the limit itself is kept";
    c.Reset();
    EXPECT_EQ(pool->FreeBlocks(), 2u) << "a byte past it is freed";
}

// While no stream runs the driver keeps none of its frames: those kept are freed, and so is a block given back
// after, until the pool keeps blocks again.
TEST(FrameBufferPool, KeepsNoFreeBlocksWhileToldNotTo)
{
    std::shared_ptr<FrameBufferPool> pool = FrameBufferPool::Create();
    // Both are handed out before the switch: kept comes back before it and late after it, so the
    // two ways a block can be freed are checked separately.
    ComPtr<IMFMediaBuffer> kept, late;
    ASSERT_EQ(S_OK, pool->CreateBuffer(4096, &kept));
    ASSERT_EQ(S_OK, pool->CreateBuffer(4096, &late));
    kept.Reset();
    EXPECT_EQ(pool->FreeBlocks(), 1u);
    // This does two things: it frees the blocks already kept and changes what happens to those
    // given back later.
    pool->KeepFreeBlocks(false);
    EXPECT_EQ(pool->FreeBlocks(), 0u) << "the kept block is freed";
    late.Reset();
    EXPECT_EQ(pool->FreeBlocks(), 0u) << "a block given back while none are kept is freed";
    pool->KeepFreeBlocks(true);
    ComPtr<IMFMediaBuffer> again;
    ASSERT_EQ(S_OK, pool->CreateBuffer(4096, &again));
    // Two blocks were made at the start and both were freed, so this request needs a third; had
    // either been kept, the count would still be 2.
    EXPECT_EQ(pool->BlocksMade(), 3u) << "the next frame has a new block";
    again.Reset();
    EXPECT_EQ(pool->FreeBlocks(), 1u) << "kept again";
}

TEST(FrameBufferPool, ABufferOutlivesThePoolThatMadeIt)
{
    std::shared_ptr<FrameBufferPool> pool = FrameBufferPool::Create();
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(S_OK, pool->CreateBuffer(64, &buffer));
    // The buffer must keep its memory alive by itself from here on. Writing the last of its 64
    // bytes touches the block after the pool's owner is gone, and the final Reset gives the block
    // back with no pool to receive it.
    pool.reset();
    BYTE *data = DataOf(buffer.Get());
    data[63] = 1;
    buffer.Reset();
}
} // namespace
