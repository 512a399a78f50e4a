// CPU access to frames of every buffer kind: plain and 2-D buffers directly, GPU textures through a mapped
// staging copy or a runtime copy into a pooled block, and the per-device state those copies share.
#pragma once

#include "pins/qvddevice.h"

#include <platform/d3d11.h>
#include <platform/mf.h>
#include <platform/sync.h>

#include <atomic>
#include <deque>
#include <map>
#include <vector>

// The runtime surfaces of the last ten textures copied. Each cached texture is held referenced, so an entry
// always belongs to the texture it was made for.
class CGpuSurfaceCache
{
  public:
    static constexpr size_t kMaxSurfaces = 10;

    explicit CGpuSurfaceCache(QvdDevice *pComputeDevice = nullptr);
    ~CGpuSurfaceCache();
    CGpuSurfaceCache(const CGpuSurfaceCache &) = delete;
    CGpuSurfaceCache &operator=(const CGpuSurfaceCache &) = delete;

    QvdDevice *GetComputeDevice() const
    {
        return m_pComputeDevice;
    }
    void SetComputeDevice(QvdDevice *pDevice)
    {
        m_pComputeDevice = pDevice;
    }
    bool HasQueue() const
    {
        return m_pQueue != nullptr;
    }
    HRESULT CreateQueue();
    QvdSurface *GetOrCreateSurface(ID3D11Texture2D *pTexture);
    HRESULT CopySurfaceToSystem(BYTE *memory, UINT32 rowBytes, UINT32 rows, ID3D11Texture2D *pTexture);
    HRESULT CopySystemToSurface(ID3D11Texture2D *pTexture, BYTE *memory, UINT32 rowBytes, UINT32 rows);
    size_t GetCachedCount();
    bool IsCached(ID3D11Texture2D *pTexture);

  private:
    void DestroySurfaceOf(ID3D11Texture2D *pTexture);

    QvdDevice *m_pComputeDevice;
    QvdQueue *m_pQueue = nullptr;
    std::map<ID3D11Texture2D *, QvdSurface *> m_surfaces;
    std::deque<ID3D11Texture2D *> m_fifo;
    CRITICAL_SECTION m_lock;
};

struct FeatureBufferLockOps;
// The buffer lock as the feature objects reach it: the table handed to the extension object with the cache.
const FeatureBufferLockOps *GetFeatureBufferLockOps();

class CMediaBufferCache
{
  public:
    explicit CMediaBufferCache(ID3D11Device *pDevice);
    ~CMediaBufferCache();
    CMediaBufferCache(const CMediaBufferCache &) = delete;
    CMediaBufferCache &operator=(const CMediaBufferCache &) = delete;

    // For the extension object, which owns the cache without knowing its type.
    static CMediaBufferCache *Create(ID3D11Device *pDevice);
    static void Destroy(CMediaBufferCache *pCache);

    // A 16-aligned block of at least size bytes, marked in use, and its slot; null for size 0 or no memory.
    BYTE *AcquireStagingBlock(UINT32 size, INT32 *pSlot);
    void ReleaseStagingBlock(INT32 *pSlot);

    ID3D11Device *GetDevice() const
    {
        return m_pDevice;
    }
    CGpuSurfaceCache *GetSurfaceCache() const
    {
        return m_pSurfaceCache;
    }
    bool IsGpuCopyFailed() const
    {
        return m_gpuCopyFailed.load();
    }
    void SetGpuCopyFailed()
    {
        m_gpuCopyFailed = true;
    }
    size_t GetPoolSize();
    UINT32 GetBlockSize(INT32 slot);

  private:
    struct Block
    {
        BYTE *allocation = nullptr;
        BYTE *aligned = nullptr;
        UINT32 size = 0;
        bool inUse = false;
    };

    CRITICAL_SECTION m_lock;
    ID3D11Device *m_pDevice;
    CGpuSurfaceCache *m_pSurfaceCache = nullptr;
    std::atomic<bool> m_gpuCopyFailed{false};
    std::vector<Block> m_pool;
};

enum : UINT32
{
    BUFFER_LOCK_NONE = 0,
    BUFFER_LOCK_STAGING = 1,
    BUFFER_LOCK_POOLED = 2,
    BUFFER_LOCK_DIRECT = 3,
};

class CIMFMediaBufferLock
{
  public:
    CIMFMediaBufferLock(CMediaBufferCache *pCache, IMFMediaBuffer *pBuffer);
    ~CIMFMediaBufferLock();
    CIMFMediaBufferLock(const CIMFMediaBufferLock &) = delete;
    CIMFMediaBufferLock &operator=(const CIMFMediaBufferLock &) = delete;

    // stride: the caller's row stride in bytes (negative for bottom-up); height in rows. The data is scanline 0,
    // the pitch its row pitch in bytes.
    HRESULT LockBuffer(INT32 stride, UINT32 height, BYTE **ppData, LONG *pPitch, BOOL useGpuCopy);
    void UnlockBuffer(BOOL writeBack);
    // Appends the NV12 frame to "<root>\dump\Tnr7_<tag>_Buffer_<w>x<h>_ID<id>.NV12".
    HRESULT DumpMftBuffer(UINT32 width, UINT32 height, UINT32 id, const char *tag);

    UINT32 GetLockKind() const
    {
        return m_lockKind;
    }

  private:
    void ReleaseAll();
    HRESULT LockTexture(INT32 stride, BYTE **ppData, LONG *pPitch, BOOL useGpuCopy, bool *pFallBack);

    CMediaBufferCache *m_pCache;
    IMFMediaBuffer *m_pBuffer;
    ID3D11DeviceContext *m_pContext = nullptr;
    UINT32 m_lockKind = BUFFER_LOCK_NONE;
    ID3D11Texture2D *m_pTexture = nullptr;
    ID3D11Texture2D *m_pStaging = nullptr;
    BYTE *m_pBlock = nullptr;
    INT32 m_slot = -1;
    UINT32 m_copyRowBytes = 0;
    UINT32 m_copyHeight = 0;
    IMFMediaBuffer *m_pHeldBuffer = nullptr;
    IMF2DBuffer *m_pHeld2D = nullptr;
    bool m_locked = false;
};
