// Frame and buffer allocators the media runtime calls instead of allocating frame memory itself. Each object
// carries the runtime's C callback table, so it can be handed to a session as it is.
#pragma once

#include <platform/nuqruntime.h>

#include <vector>

// Parameter base of the allocators' Init.
class nuqAllocatorParams
{
  public:
    virtual ~nuqAllocatorParams() = default;
};

class NuqFrameAllocator
{
  public:
    NuqFrameAllocator();
    NuqFrameAllocator(const NuqFrameAllocator &) = delete;
    NuqFrameAllocator &operator=(const NuqFrameAllocator &) = delete;
    virtual ~NuqFrameAllocator() = default;

    virtual nuqStatus Init(nuqAllocatorParams *params) = 0;
    virtual nuqStatus Close() = 0;
    virtual nuqStatus AllocFrames(nuqFrameAllocRequest *request, nuqFrameAllocResponse *response) = 0;
    virtual nuqStatus LockFrame(nuqMemId mid, nuqFrameData *ptr) = 0;
    virtual nuqStatus UnlockFrame(nuqMemId mid, nuqFrameData *ptr) = 0;
    virtual nuqStatus GetFrameHDL(nuqMemId mid, nuqHDL *handle) = 0;
    virtual nuqStatus FreeFrames(nuqFrameAllocResponse *response) = 0;

    // The table to hand to NuqVideoCORE_SetFrameAllocator; its context is this object.
    nuqFrameAllocator *Table()
    {
        return &m_table;
    }

  private:
    nuqFrameAllocator m_table;
};

class NuqBufferAllocator
{
  public:
    NuqBufferAllocator();
    NuqBufferAllocator(const NuqBufferAllocator &) = delete;
    NuqBufferAllocator &operator=(const NuqBufferAllocator &) = delete;
    virtual ~NuqBufferAllocator() = default;

    virtual nuqStatus AllocBuffer(UINT32 size, UINT16 type, nuqMemId *mid) = 0;
    virtual nuqStatus LockBuffer(nuqMemId mid, BYTE **ptr) = 0;
    virtual nuqStatus UnlockBuffer(nuqMemId mid) = 0;
    virtual nuqStatus FreeBuffer(nuqMemId mid) = 0;

    nuqBufferAllocator *Table()
    {
        return &m_table;
    }

  private:
    nuqBufferAllocator m_table;
};

// Keeps the bookkeeping of the frame sets handed out: one held copy per unshared allocation, and the one
// shared allocation with its user count.
class BaseFrameAllocator : public NuqFrameAllocator
{
  public:
    nuqStatus Close() override;
    nuqStatus AllocFrames(nuqFrameAllocRequest *request, nuqFrameAllocResponse *response) override;
    nuqStatus FreeFrames(nuqFrameAllocResponse *response) override;

    virtual bool IsSame(const nuqFrameAllocResponse *a, const nuqFrameAllocResponse *b);
    virtual nuqStatus CheckRequestType(nuqFrameAllocRequest *request);
    virtual nuqStatus ReleaseResponse(nuqFrameAllocResponse *response) = 0;
    virtual nuqStatus AllocImpl(nuqFrameAllocRequest *request, nuqFrameAllocResponse *response) = 0;

    size_t HeldResponseCount() const
    {
        return m_responses.size();
    }
    UINT32 SharedCount() const
    {
        return m_sharedCount;
    }

  protected:
    std::vector<nuqFrameAllocResponse> m_responses;
    UINT32 m_sharedCount = 0;
    nuqFrameAllocResponse m_sharedResponse = {};
    UINT16 m_sharedType = 0;
};

class SysMemAllocatorParams : public nuqAllocatorParams
{
  public:
    NuqBufferAllocator *pBufferAllocator = nullptr;
};

// A buffer is one zeroed heap block: a 32-byte "BUFF" header (size, type), then the caller's bytes. The memory
// id is the block's address.
class SysMemBufferAllocator : public NuqBufferAllocator
{
  public:
    static constexpr UINT32 kHeaderSize = 32;

    nuqStatus AllocBuffer(UINT32 size, UINT16 type, nuqMemId *mid) override;
    nuqStatus LockBuffer(nuqMemId mid, BYTE **ptr) override;
    nuqStatus UnlockBuffer(nuqMemId mid) override;
    nuqStatus FreeBuffer(nuqMemId mid) override;
};

// Frames in system memory: each a buffer holding a 96-byte "FRME" header (a copy of the request's format),
// then the planes at 32-aligned width and height.
class SysMemFrameAllocator : public BaseFrameAllocator
{
  public:
    static constexpr UINT32 kFrameHeaderSize = 96;

    SysMemFrameAllocator() = default;
    ~SysMemFrameAllocator() override;

    nuqStatus Init(nuqAllocatorParams *params) override;
    nuqStatus Close() override;
    nuqStatus LockFrame(nuqMemId mid, nuqFrameData *ptr) override;
    nuqStatus UnlockFrame(nuqMemId mid, nuqFrameData *ptr) override;
    nuqStatus GetFrameHDL(nuqMemId mid, nuqHDL *handle) override;
    nuqStatus CheckRequestType(nuqFrameAllocRequest *request) override;
    nuqStatus ReleaseResponse(nuqFrameAllocResponse *response) override;
    nuqStatus AllocImpl(nuqFrameAllocRequest *request, nuqFrameAllocResponse *response) override;

    // Bytes of one frame's buffer (header included) for a format, 0 for a FourCC without a layout.
    static UINT32 FrameBufferSize(UINT32 fourCC, UINT16 width, UINT16 height);

  private:
    NuqBufferAllocator *m_pBufferAllocator = nullptr;
    bool m_bOwnBufferAllocator = false;
};
