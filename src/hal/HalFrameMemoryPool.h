// Device memory for the frames a command's stages make and use up within that command (the picture one program
// group hands the next, the video outputs the device fills): held by the commands in flight only. The commands are
// claimed in turn over the whole depth, so memory of their own would have every command's pages written; memory
// lent at claim time and taken back at completion keeps as many blocks as frames are ever in flight at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct ka_cipr_buffer;
struct ka_cipr_memory_device;

// CPU-visible memory of its own, on the memory device when there is one (which then sees the device flags).
ka_cipr_buffer *HalCreateOsBuffer(ka_cipr_memory_device *device, uint32_t size, uint32_t deviceFlags);

class HalFrameMemoryPool
{
  public:
    HalFrameMemoryPool() = default;
    ~HalFrameMemoryPool();
    HalFrameMemoryPool(const HalFrameMemoryPool &) = delete;
    HalFrameMemoryPool &operator=(const HalFrameMemoryPool &) = delete;

    void SetDevice(ka_cipr_memory_device *device);
    // A free block of this size and these device flags, the one given back last first (its pages are the ones
    // written most recently); a new one when none is free. Null when none can be made.
    ka_cipr_buffer *Take(uint32_t size, uint32_t deviceFlags);
    // Gives a taken block back. A block of a frame that ended failed goes last: the device may not be done with it.
    bool Give(ka_cipr_buffer *block, bool clean);
    // Destroys every block; none may be taken (the pipeline's end, once no command runs).
    void Clear();
    size_t Blocks() const;
    size_t Taken() const;

  private:
    struct Block
    {
        ka_cipr_buffer *os;
        uint32_t size;
        uint32_t flags;
        bool taken;
    };
    mutable std::mutex m_lock;
    ka_cipr_memory_device *m_device = nullptr;
    std::vector<Block> m_blocks; // the free ones in the order they are to be taken
};
