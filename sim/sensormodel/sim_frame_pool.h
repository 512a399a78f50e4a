// The driver's frame buffers: blocks of memory it keeps and hands out again, as a capture driver's allocator keeps
// its frames. A block goes back to the pool when the last holder of its media buffer lets go, and the next frame of
// that size is made in it; nothing is given back while frames stream. The pool keeps a bounded number of free blocks
// (the rest are freed), and while no stream runs it keeps none: a driver frees its frames when its streams stop, so
// that the blocks a stream once had out at the same time (a rare peak of frames in flight) are not held for the
// rest of the run. Blocks are the driver's own pages, not the heap's, and buffers may outlive the driver that made
// them.
#pragma once

#include <platform/mf.h>
#include <platform/mf_testhooks.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace sim
{

class FrameBufferPool : public std::enable_shared_from_this<FrameBufferPool>
{
  public:
    // At most this many free blocks of one size are kept, and no more than kKeptBytes in all.
    static constexpr size_t kKeptPerSize = 6;
    static constexpr size_t kKeptBytes = size_t{192} << 20;

    static std::shared_ptr<FrameBufferPool> Create();
    ~FrameBufferPool();
    FrameBufferPool(const FrameBufferPool &) = delete;
    FrameBufferPool &operator=(const FrameBufferPool &) = delete;

    // A media buffer of maxLength bytes (current length 0) in a kept block when one of that size is free, else in a
    // new one. E_OUTOFMEMORY when no block could be had.
    HRESULT CreateBuffer(DWORD maxLength, IMFMediaBuffer **buffer);

    // A block of size bytes taken as CreateBuffer takes one, held by whoever holds the pointer and by every media
    // buffer made over it: it goes back to the pool when the last of them lets go. Null when no block could be had.
    // The sensor exposes a frame into such a block, and the raw stream hands that very block out.
    struct Block
    {
        BYTE *data;
        DWORD size;
    };
    std::shared_ptr<Block> TakeBlock(DWORD size);
    // A media buffer of the block's size over the block (current length 0), which holds the block while it lives.
    static HRESULT CreateBufferOver(const std::shared_ptr<Block> &block, IMFMediaBuffer **buffer);

    // Whether free blocks are kept (true from the start): false frees those kept and, until it is true again, every
    // block given back. The driver keeps them while one of its streams runs.
    void KeepFreeBlocks(bool keep);

    // Free blocks kept now, and the blocks made since the pool was made.
    size_t FreeBlocks() const;
    size_t BlocksMade() const;

  private:
    FrameBufferPool() = default;
    struct Owner
    {
        std::shared_ptr<FrameBufferPool> pool;
        DWORD size;
    };
    static void GiveBack(void *context, BYTE *block);
    static void LetGo(void *context, BYTE *block);
    BYTE *Take(DWORD size);
    void Give(BYTE *block, DWORD size);

    mutable std::mutex m_lock;
    std::multimap<DWORD, BYTE *> m_free;
    size_t m_freeBytes = 0;
    size_t m_made = 0;
    bool m_keep = true;
};

} // namespace sim
