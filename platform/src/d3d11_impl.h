// The texture object of the Direct3D 11 stand-in, shared with the DXGI surface buffer.
#pragma once

#include <platform/d3d11.h>
#include <platform/d3d11_engine.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <mutex>

namespace orvex::d3d11
{

// The storage of a device's released staging textures, kept for the next staging texture of the same size as a
// driver's allocator keeps its heaps: a copy through a staging texture made for one use then costs the copy, not
// fresh pages. Storage handed out again is zeroed, as new storage is. At most kKeep blocks and kKeepBytes are kept;
// the oldest goes first.
class CStoragePool
{
  public:
    static constexpr size_t kKeep = 4;
    static constexpr size_t kKeepBytes = size_t(48) << 20;

    CStoragePool() = default;
    ~CStoragePool();
    CStoragePool(const CStoragePool &) = delete;
    CStoragePool &operator=(const CStoragePool &) = delete;

    // Zeroed storage of the size, kept or new; null without memory.
    BYTE *Take(size_t bytes);
    // Keeps the storage (of the size it was taken with) or frees it.
    void Give(BYTE *data, size_t bytes);
    size_t KeptCount();

  private:
    struct Block
    {
        BYTE *data;
        size_t bytes;
    };
    std::mutex m_mutex;
    Block m_blocks[kKeep] = {};
    size_t m_count = 0; // m_blocks[0] is the oldest
    size_t m_bytes = 0;
};

class CTexture2D final : public ID3D11Texture2D
{
  public:
    // pool: where a staging texture's storage comes from and goes back to (the device's; it outlives the texture,
    // which holds the device).
    CTexture2D(ID3D11Device *device, const D3D11_TEXTURE2D_DESC &desc, CStoragePool *pool = nullptr);
    bool Allocate();
    // The stand-in texture behind a resource pointer, or null.
    static CTexture2D *FromResource(ID3D11Resource *resource);

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    void STDMETHODCALLTYPE GetDevice(ID3D11Device **ppDevice) override;
    void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION *pDimension) override;
    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC *pDesc) override;

    // Where the content is read: slice 0; Data(slice) for the others of an array. A staging texture that a copy
    // filled reads its source's storage until either is written; whoever writes calls BeginWrite first. A write
    // still queued on the texture is done first.
    BYTE *Data() const
    {
        if (m_queued.load(std::memory_order_acquire))
            const_cast<CTexture2D *>(this)->RunQueuedWrite();
        return m_view.load(std::memory_order_acquire);
    }
    BYTE *Data(UINT slice) const
    {
        return Data() + static_cast<size_t>(slice) * m_size;
    }
    // Before a write of the content: storage of its own that no other texture reads. whole: the write replaces every
    // row of every slice, so what the storage held need not be kept.
    void BeginWrite(bool whole);
    // The copy of src into this staging texture done by sharing src's storage until either is written; false when
    // they cannot share (pinned, mapped, sharing with others already, or of other sizes), and the caller copies.
    bool ShareFrom(CTexture2D *src);
    // Queues a write of the whole of slice 0 of a single-slice texture that reads src, as a GPU queues its work:
    // write(src content, own storage) runs when this texture's content is next read, src or this texture is written,
    // or when the staging texture that shares this texture's storage is filled anew, which lets the write go in place
    // instead of to storage of its own. False (nothing queued) unless a staging texture shares the storage and
    // neither is mapped; the caller then writes at once.
    bool DeferWrite(CTexture2D *src, std::function<void(const BYTE *, BYTE *)> write);
    // The storage is handed out for good (the stand-in's memory controls, a surface buffer): storage of its own from
    // now on, never shared, so the pointer handed out stays where the content is.
    void Pin();
    // Runs the write queued on the texture, if any.
    void RunQueuedWrite();
    UINT Pitch() const
    {
        return m_pitch;
    }
    // Bytes of one slice.
    UINT Size() const
    {
        return m_size;
    }
    const D3D11_TEXTURE2D_DESC &Desc() const
    {
        return m_desc;
    }
    // False while a copy into the texture is still in flight and the caller does not wait.
    bool TryPoll(bool doNotWait);
    void SetInFlight(UINT polls);
    bool BeginMap();
    void EndMap();

  private:
    // Released through Release only; a virtual destructor would shift the interface's slots.
    ~CTexture2D();
    size_t Bytes() const
    {
        return static_cast<size_t>(m_size) * m_desc.ArraySize;
    }
    bool IsMapped();
    // Ends the sharing of lender's storage with borrower before writer (one of them) writes: the writer gets
    // storage of its own, the other keeps where its content is (a mapped side keeps what its map points at).
    static void Unshare(CTexture2D *lender, CTexture2D *borrower, CTexture2D *writer, bool whole);
    // With the sharing lock held: the queued write of this texture, and those that read it.
    void RunQueuedWriteLocked();
    void RunWritesReadingLocked();

    std::atomic<ULONG> m_refCount{1};
    ID3D11Device *m_device;
    D3D11_TEXTURE2D_DESC m_desc;
    CStoragePool *m_pool;
    // The storage this texture owns and frees, and where its content is: the same, or the storage of the texture
    // it shares (m_lender). The sharing fields are guarded by the stand-in's sharing lock.
    BYTE *m_own = nullptr;
    std::atomic<BYTE *> m_view{nullptr};
    CTexture2D *m_lender = nullptr;   // whose storage this texture reads
    CTexture2D *m_borrower = nullptr; // who reads this texture's storage
    std::atomic<bool> m_sharing{false};
    bool m_pinned = false;
    // The queued write and the texture it reads (one reference), guarded by the sharing lock.
    std::atomic<bool> m_queued{false};
    std::function<void(const BYTE *, BYTE *)> m_write;
    CTexture2D *m_writeSource = nullptr;
    UINT m_pitch = 0;
    UINT m_size = 0;
    std::mutex m_mutex;
    UINT m_inFlight = 0;
    bool m_mapped = false;
};

} // namespace orvex::d3d11
