/*
 * Gives the CPU access to the pixels of a Media Foundation buffer by one of three routes: a pooled
 * memory block filled through the GPU runtime, a mapped D3D11 staging copy, or a direct lock of
 * the buffer. CIMFMediaBufferLock picks the route in LockBuffer, remembers it, and undoes it in
 * UnlockBuffer, copying edits back when asked. CMediaBufferCache holds what outlives a single
 * lock: the pool of blocks, the texture-to-surface cache, and the flag that sends later locks
 * straight to the direct route after a failed pooled copy. Feature code reaches the same locks
 * through a table of functions.
 */
#include "pins/bufferlock.h"
#include "cipr/ka_cipr_dumpfile.h"

#include "common/Tracing.h"
#include "common/filehelpers.h"
#include "encoding/mfutils.h"
#include "features/FeatureFrameLock.h"
#include "pins/dumps.h"

#include <platform/crt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Bytes of one row of the texture's pixels, 0 for a format the copies do not handle.
UINT32 TextureRowBytes(const D3D11_TEXTURE2D_DESC &desc)
{
    switch (desc.Format)
    {
    case DXGI_FORMAT_NV12:
        // NV12 has one luma byte per pixel, and its half-width chroma rows hold two-byte pairs, so
        // both kinds of row take Width bytes.
        return desc.Width;
    case DXGI_FORMAT_YUY2:
        // YUY2 packs two bytes per pixel: a 1280-wide texture has rows of 2560 bytes.
        return desc.Width * 2;
    default:
        // LockTexture turns this 0 into E_NOTIMPL before it sizes a block.
        return 0;
    }
}

// Describes a CPU-accessible twin of the source texture. CopyResource needs equal dimensions,
// hence the copied width and height; bind flags stay zero because D3D11 allows none on a staging
// texture.
D3D11_TEXTURE2D_DESC StagingDesc(const D3D11_TEXTURE2D_DESC &source, DXGI_FORMAT format, UINT cpuAccess)
{
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = source.Width;
    desc.Height = source.Height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = cpuAccess;
    return desc;
}

// A copy into the staging texture is only queued when this runs, so Map can report that the GPU is
// still busy. The loop repeats the call until the copy is done; any other result, success or
// failure, ends it.
HRESULT MapWithoutBlocking(ID3D11DeviceContext *context, ID3D11Texture2D *texture, D3D11_MAP type,
                           D3D11_MAPPED_SUBRESOURCE *mapped)
{
    HRESULT hr;
    do
        hr = context->Map(texture, 0, type, D3D11_MAP_FLAG_DO_NOT_WAIT, mapped);
    while (hr == DXGI_ERROR_WAS_STILL_DRAWING);
    return hr;
}

} // namespace

// --- CGpuSurfaceCache ---

CGpuSurfaceCache::CGpuSurfaceCache(QvdDevice *pComputeDevice) : m_pComputeDevice(pComputeDevice)
{
    InitializeCriticalSection(&m_lock);
}

CGpuSurfaceCache::~CGpuSurfaceCache()
{
    // Each pass removes the front entry, so the loop ends with both containers empty. The surfaces
    // must go before the compute device, since DestroySurfaceOf needs that device to destroy them.
    while (!m_fifo.empty())
        DestroySurfaceOf(m_fifo.front());
    QvdDeviceImpl::Destroy(&m_pComputeDevice);
    DeleteCriticalSection(&m_lock);
}

// Needs the compute device to be set first. Until it succeeds both copy methods return E_FAIL,
// which is how a machine without a usable runtime ends up on the direct route.
HRESULT CGpuSurfaceCache::CreateQueue()
{
    if (m_pComputeDevice == nullptr)
        return E_FAIL;
    QvdQueue *queue = nullptr;
    if (m_pComputeDevice->CreateQueue(&queue) != 0)
        return E_FAIL;
    if (queue == nullptr)
        return E_POINTER;
    m_pQueue = queue;
    return S_OK;
}

// Drops one cache entry: the runtime surface, the map entry, the queue entry and the texture
// reference taken when it was added. Call it only for a cached texture, as the Release is
// unconditional, and with m_lock held unless the cache is being destroyed.
void CGpuSurfaceCache::DestroySurfaceOf(ID3D11Texture2D *pTexture)
{
    auto it = m_surfaces.find(pTexture);
    if (it != m_surfaces.end())
    {
        QvdSurface *surface = it->second;
        if (m_pComputeDevice != nullptr && surface != nullptr)
            m_pComputeDevice->DestroySurface(surface);
        m_surfaces.erase(it);
    }
    for (auto f = m_fifo.begin(); f != m_fifo.end(); ++f)
        if (*f == pTexture)
        {
            m_fifo.erase(f);
            break;
        }
    // Released last because the pointer is the search key above and this may be the final
    // reference.
    pTexture->Release();
}

// Finds or registers the runtime surface of a texture. Eviction is strictly first in, first out: a
// hit does not move the entry, so a texture in steady use is still dropped once it is the oldest.
// Returns null when the surface cannot be created.
QvdSurface *CGpuSurfaceCache::GetOrCreateSurface(ID3D11Texture2D *pTexture)
{
    if (pTexture == nullptr || m_pComputeDevice == nullptr)
        return nullptr;
    EnterCriticalSection(&m_lock);
    QvdSurface *surface = nullptr;
    auto it = m_surfaces.find(pTexture);
    if (it != m_surfaces.end())
        surface = it->second;
    else
    {
        // Makes room before creating, so the cache does not exceed kMaxSurfaces entries.
        if (m_fifo.size() >= kMaxSurfaces)
            DestroySurfaceOf(m_fifo.front());
        if (m_pComputeDevice->CreateSurface2D(pTexture, &surface) != 0 || surface == nullptr)
            surface = nullptr;
        else
        {
            try
            {
                m_surfaces.emplace(pTexture, surface);
                // The map and the queue must list the same textures. If the queue cannot grow, the
                // new map entry is taken out again and the rethrow lets the outer handler destroy
                // the surface.
                try
                {
                    m_fifo.push_back(pTexture);
                }
                catch (...)
                {
                    m_surfaces.erase(pTexture);
                    throw;
                }
                // The reference keeps the texture alive while it is cached, so its address cannot
                // be reused by another texture and match a stale entry.
                pTexture->AddRef();
                UINT32 index = 0;
                if (surface->GetIndex(&index) != 0)
                    surface = nullptr;
            }
            catch (const std::bad_alloc &)
            {
                m_pComputeDevice->DestroySurface(surface);
                surface = nullptr;
            }
        }
    }
    LeaveCriticalSection(&m_lock);
    return surface;
}

// Fills memory from the texture. The caller must supply a block large enough for rowBytes and rows
// in the texture's format, including the chroma rows of NV12; nothing here checks its size.
HRESULT CGpuSurfaceCache::CopySurfaceToSystem(BYTE *memory, UINT32 rowBytes, UINT32 rows, ID3D11Texture2D *pTexture)
{
    if (m_pQueue == nullptr || memory == nullptr || pTexture == nullptr)
        return E_FAIL;
    QvdSurface *surface = GetOrCreateSurface(pTexture);
    if (surface == nullptr)
        return E_POINTER;
    const INT32 result = m_pQueue->CopySurfaceToSystem(surface, memory, rowBytes, rows, 1, nullptr);
    if (result != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CopySurfaceToSystem: runtime result %d surface %p memory %p %u x %u", result,
                  static_cast<void *>(surface), static_cast<void *>(memory), rowBytes, rows);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CGpuSurfaceCache::CopySystemToSurface(ID3D11Texture2D *pTexture, BYTE *memory, UINT32 rowBytes, UINT32 rows)
{
    if (m_pQueue == nullptr || memory == nullptr || pTexture == nullptr)
        return E_FAIL;
    // Usually finds the surface that the earlier read registered; if it has been evicted since,
    // the texture is simply registered again.
    QvdSurface *surface = GetOrCreateSurface(pTexture);
    if (surface == nullptr)
        return E_POINTER;
    const INT32 result = m_pQueue->CopySystemToSurface(surface, memory, rowBytes, rows, 1, nullptr);
    if (result != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CopySystemToSurface: runtime result %d surface %p memory %p %u x %u", result,
                  static_cast<void *>(surface), static_cast<void *>(memory), rowBytes, rows);
        return E_FAIL;
    }
    return S_OK;
}

size_t CGpuSurfaceCache::GetCachedCount()
{
    EnterCriticalSection(&m_lock);
    const size_t count = m_fifo.size();
    LeaveCriticalSection(&m_lock);
    return count;
}

bool CGpuSurfaceCache::IsCached(ID3D11Texture2D *pTexture)
{
    EnterCriticalSection(&m_lock);
    const bool cached = m_surfaces.count(pTexture) != 0;
    LeaveCriticalSection(&m_lock);
    return cached;
}

// --- CMediaBufferCache ---

CMediaBufferCache::CMediaBufferCache(ID3D11Device *pDevice) : m_pDevice(pDevice)
{
    InitializeCriticalSection(&m_lock);
    // Without a device there is no surface cache, but the pool of staging blocks still works.
    if (m_pDevice == nullptr)
        return;
    m_pDevice->AddRef();
    m_pSurfaceCache = new (std::nothrow) CGpuSurfaceCache();
    if (m_pSurfaceCache == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMediaBufferCache: no surface cache");
        return;
    }
    bool haveDevice = m_pSurfaceCache->GetComputeDevice() != nullptr;
    if (!haveDevice)
    {
        QvdDevice *compute = nullptr;
        UINT32 version = 0;
        if (QvdDeviceImpl::CreateDx11(&compute, &version, m_pDevice, 1) == 0)
        {
            // The surface cache takes the device even when the version is too low, and its
            // destructor destroys it. A version such as 99 just gets no queue, so the first pooled
            // copy fails and locks go direct.
            m_pSurfaceCache->SetComputeDevice(compute);
            haveDevice = version >= 100;
            if (!haveDevice)
                DmftTrace(DMFT_TRACE_ERROR, "CMediaBufferCache: GPU runtime version %u is too old", version);
        }
        else
            DmftTrace(DMFT_TRACE_INFO, "CMediaBufferCache: no GPU runtime; frames are locked directly");
    }
    if (haveDevice && FAILED(m_pSurfaceCache->CreateQueue()))
        DmftTrace(DMFT_TRACE_ERROR, "CMediaBufferCache: the GPU runtime gave no queue");
}

CMediaBufferCache::~CMediaBufferCache()
{
    // The surface cache goes first, because its surfaces and textures belong to the D3D device
    // released next.
    delete m_pSurfaceCache;
    SafeRelease(m_pDevice);
    for (Block &block : m_pool)
        std::free(block.allocation);
    DeleteCriticalSection(&m_lock);
}

CMediaBufferCache *CMediaBufferCache::Create(ID3D11Device *pDevice)
{
    return new (std::nothrow) CMediaBufferCache(pDevice);
}

void CMediaBufferCache::Destroy(CMediaBufferCache *pCache)
{
    delete pCache;
}

// Hands out a 16-byte aligned block of at least size bytes and marks it in use. The first free
// block that is large enough wins; otherwise a new one is allocated. On failure it returns null
// and leaves the slot untouched.
BYTE *CMediaBufferCache::AcquireStagingBlock(UINT32 size, INT32 *pSlot)
{
    if (size == 0 || pSlot == nullptr)
        return nullptr;
    EnterCriticalSection(&m_lock);
    BYTE *result = nullptr;
    // Remembers the first free block that is too small. Replacing it, rather than adding another,
    // means the pool grows only when all its blocks are in use.
    INT32 freeTooSmall = -1;
    for (size_t i = 0; i < m_pool.size() && result == nullptr; ++i)
    {
        Block &block = m_pool[i];
        if (block.inUse)
            continue;
        if (block.size >= size)
        {
            block.inUse = true;
            *pSlot = static_cast<INT32>(i);
            result = block.aligned;
        }
        else if (freeTooSmall < 0)
            freeTooSmall = static_cast<INT32>(i);
    }
    if (result == nullptr)
    {
        // The 15 spare bytes leave room to round the start up to a multiple of 16: an allocation
        // at 0x1009 gives 0x1018, masked down to 0x1010. The original pointer is kept for free().
        auto *allocation = static_cast<BYTE *>(std::malloc(static_cast<size_t>(size) + 15));
        if (allocation != nullptr)
        {
            Block block;
            block.allocation = allocation;
            block.aligned = reinterpret_cast<BYTE *>((reinterpret_cast<UINT_PTR>(allocation) + 15) & ~UINT_PTR(15));
            block.size = size;
            block.inUse = true;
            if (freeTooSmall >= 0)
            {
                // The old memory is freed only after the new allocation has succeeded, so running
                // out of memory leaves the pool as it was.
                std::free(m_pool[freeTooSmall].allocation);
                m_pool[freeTooSmall] = block;
                *pSlot = freeTooSmall;
                result = block.aligned;
            }
            else
            {
                try
                {
                    // Entries are added at the end and are not removed before destruction, so slot
                    // numbers already handed out stay valid.
                    m_pool.push_back(block);
                    *pSlot = static_cast<INT32>(m_pool.size() - 1);
                    result = block.aligned;
                }
                catch (const std::bad_alloc &)
                {
                    std::free(allocation);
                }
            }
        }
    }
    LeaveCriticalSection(&m_lock);
    return result;
}

// Returns a block to the pool without freeing its memory, so the next frame of the same size needs
// no allocation. The slot becomes -1, which makes a second release with the same variable do
// nothing.
void CMediaBufferCache::ReleaseStagingBlock(INT32 *pSlot)
{
    if (pSlot == nullptr)
        return;
    EnterCriticalSection(&m_lock);
    if (*pSlot >= 0 && static_cast<size_t>(*pSlot) < m_pool.size())
        m_pool[*pSlot].inUse = false;
    LeaveCriticalSection(&m_lock);
    *pSlot = -1;
}

size_t CMediaBufferCache::GetPoolSize()
{
    EnterCriticalSection(&m_lock);
    const size_t size = m_pool.size();
    LeaveCriticalSection(&m_lock);
    return size;
}

// Gives the size the block was allocated with, which can exceed what its present user asked for; 0
// for a slot outside the pool.
UINT32 CMediaBufferCache::GetBlockSize(INT32 slot)
{
    EnterCriticalSection(&m_lock);
    const UINT32 size = slot >= 0 && static_cast<size_t>(slot) < m_pool.size() ? m_pool[slot].size : 0;
    LeaveCriticalSection(&m_lock);
    return size;
}

// --- CIMFMediaBufferLock ---

namespace
{
// Creates the lock object behind an opaque handle; null when memory runs out. Nothing is locked
// until LockForFeature, and CloseFeatureLock must be called with a non-null handle to unlock and
// delete it.
void *OpenFeatureLock(CMediaBufferCache *cache, IMFMediaBuffer *buffer)
{
    return new (std::nothrow) CIMFMediaBufferLock(cache, buffer);
}
HRESULT LockForFeature(void *lock, INT32 stride, UINT32 height, BYTE **data, LONG *pitch, BOOL gpuCopy)
{
    return static_cast<CIMFMediaBufferLock *>(lock)->LockBuffer(stride, height, data, pitch, gpuCopy);
}
void CloseFeatureLock(void *lock, BOOL writeBack)
{
    auto *bufferLock = static_cast<CIMFMediaBufferLock *>(lock);
    bufferLock->UnlockBuffer(writeBack);
    delete bufferLock;
}
HRESULT CreateFeatureSample(CMediaBufferCache *cache, IMFSample *model, UINT32 width, UINT32 height,
                            UINT32 textureWidth, UINT32 textureHeight, BOOL renderTarget, IMFSample **sample)
{
    // The frame size and the texture size are passed separately, as a texture may be larger than
    // the picture in it. With no cache the sample is requested with a null device.
    const FrameDescription desc = {width, height, textureWidth, textureHeight, FRAME_FORMAT_NV12};
    return CreateSampleLike(model, sample, desc, cache != nullptr ? cache->GetDevice() : nullptr, renderTarget);
}
const FeatureBufferLockOps kFeatureBufferLockOps = {OpenFeatureLock, LockForFeature, CloseFeatureLock,
                                                    CreateFeatureSample};
} // namespace

const FeatureBufferLockOps *GetFeatureBufferLockOps()
{
    return &kFeatureBufferLockOps;
}

// Takes no reference on the cache or the buffer, so the caller must keep both alive for as long as
// this object is used.
CIMFMediaBufferLock::CIMFMediaBufferLock(CMediaBufferCache *pCache, IMFMediaBuffer *pBuffer)
    : m_pCache(pCache), m_pBuffer(pBuffer)
{
}

CIMFMediaBufferLock::~CIMFMediaBufferLock()
{
    // A lock still held is dropped without write-back: edits to a pooled or staging copy are lost,
    // while edits made through a direct lock are already in the buffer.
    if (m_locked)
        UnlockBuffer(FALSE);
}

// Undoes whatever LockBuffer set up, whether it finished or stopped halfway. The m_locked tests
// tell the two apart: after a failed lock nothing is mapped or locked, so references and the block
// are released but no Unmap or Unlock is made.
void CIMFMediaBufferLock::ReleaseAll()
{
    if (m_pStaging != nullptr && m_pContext != nullptr && m_lockKind == BUFFER_LOCK_STAGING && m_locked)
        m_pContext->Unmap(m_pStaging, 0);
    SafeRelease(m_pTexture);
    SafeRelease(m_pStaging);
    SafeRelease(m_pContext);
    if (m_pBlock != nullptr && m_pCache != nullptr)
        m_pCache->ReleaseStagingBlock(&m_slot);
    m_pBlock = nullptr;
    m_slot = -1;
    if (m_pHeldBuffer != nullptr && m_locked && m_lockKind == BUFFER_LOCK_DIRECT)
    {
        if (m_pHeld2D != nullptr)
            m_pHeld2D->Unlock2D();
        else
            m_pHeldBuffer->Unlock();
    }
    SafeRelease(m_pHeld2D);
    SafeRelease(m_pHeldBuffer);
    // Reset last, since the tests above use the kind to choose between unmapping and unlocking.
    m_lockKind = BUFFER_LOCK_NONE;
}

// Tries the two texture routes. Setting pFallBack with S_OK means no error but no lock either, and
// LockBuffer must go direct; this happens for buffers without a DXGI texture, without a cache, or
// after a pooled copy has failed, even if the caller did not ask for a GPU copy.
HRESULT CIMFMediaBufferLock::LockTexture(INT32 stride, BYTE **ppData, LONG *pPitch, BOOL useGpuCopy, bool *pFallBack)
{
    *pFallBack = false;
    ComPtr<IMFDXGIBuffer> dxgi;
    if (FAILED(m_pBuffer->QueryInterface(IID_PPV_ARGS(dxgi.ReleaseAndGetAddressOf()))) || m_pCache == nullptr ||
        m_pCache->IsGpuCopyFailed())
    {
        *pFallBack = true;
        return S_OK;
    }
    HRESULT hr = dxgi->GetResource(IID_PPV_ARGS(&m_pTexture));
    if (FAILED(hr))
        return hr;
    D3D11_TEXTURE2D_DESC desc{};
    m_pTexture->GetDesc(&desc);
    CGpuSurfaceCache *surfaces = m_pCache->GetSurfaceCache();
    if (useGpuCopy && surfaces != nullptr)
    {
        // A YUY2 copy's rows are twice the caller's stride. Either way a row holds at least the texture's pixels,
        // so a short or negative stride never lets the runtime write past the block.
        const UINT32 pixelRow = TextureRowBytes(desc);
        if (pixelRow == 0)
            return E_NOTIMPL;
        // Widened to 64 bits before negating, because the smallest INT32 has no positive
        // counterpart in 32 bits.
        const UINT64 magnitude = static_cast<UINT64>(stride < 0 ? -static_cast<INT64>(stride) : stride);
        const UINT64 rowBytes = desc.Format == DXGI_FORMAT_YUY2 ? 2 * magnitude : magnitude;
        // The row size is handed back as a LONG pitch, so it must fit in 31 bits.
        if (rowBytes > 0x7FFFFFFFull)
            return E_INVALIDARG;
        // For an NV12 texture 1920 wide, a stride of 1000 gives rows of 1920 bytes and a stride of
        // -2048 gives 2048. The returned pitch is positive either way, so callers must walk the
        // rows by it and not by their own stride.
        m_copyRowBytes = rowBytes > pixelRow ? static_cast<UINT32>(rowBytes) : pixelRow;
        m_copyHeight = desc.Height;
        // NV12 adds half the rows again for chroma, rounded up for odd heights: 1920 x 1080 gives
        // 1920 * (1080 + 540) = 3110400 bytes. YUY2 has no second plane.
        const UINT64 size = desc.Format == DXGI_FORMAT_NV12
                                ? static_cast<UINT64>(m_copyRowBytes) * (m_copyHeight + (m_copyHeight + 1) / 2)
                                : static_cast<UINT64>(m_copyRowBytes) * m_copyHeight;
        if (size + 16 > 0xFFFFFFFFull)
            return E_INVALIDARG;
        m_pBlock = m_pCache->AcquireStagingBlock(static_cast<UINT32>(size + 16), &m_slot);
        if (m_pBlock == nullptr)
            return E_POINTER;
        if (SUCCEEDED(surfaces->CopySurfaceToSystem(m_pBlock, m_copyRowBytes, m_copyHeight, m_pTexture)))
        {
            *ppData = m_pBlock;
            *pPitch = static_cast<LONG>(m_copyRowBytes);
            m_lockKind = BUFFER_LOCK_POOLED;
            return S_OK;
        }
        // Everything taken for the pooled route is given back before the direct route starts. The
        // failure flag lives in the cache, so it also applies to other locks that use the same
        // cache.
        SafeRelease(m_pTexture);
        m_pCache->ReleaseStagingBlock(&m_slot);
        m_pBlock = nullptr;
        m_pCache->SetGpuCopyFailed();
        DmftTrace(DMFT_TRACE_ERROR, "CIMFMediaBufferLock: pooled GPU copy failed; locking directly from now on");
        *pFallBack = true;
        return S_OK;
    }
    ID3D11Device *device = m_pCache->GetDevice();
    if (device == nullptr)
        return E_POINTER;
    device->GetImmediateContext(&m_pContext);
    if (m_pContext == nullptr)
        return E_POINTER;
    // The staging copy has the texture's own size (a copy between textures of different sizes does nothing) and
    // is written as well as read, so a write-back carries the caller's changes.
    const D3D11_TEXTURE2D_DESC stagingDesc =
        StagingDesc(desc, desc.Format, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
    hr = device->CreateTexture2D(&stagingDesc, nullptr, &m_pStaging);
    if (FAILED(hr))
        return hr;
    m_pContext->CopyResource(m_pStaging, m_pTexture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    hr = MapWithoutBlocking(m_pContext, m_pStaging, D3D11_MAP_READ_WRITE, &mapped);
    if (FAILED(hr))
        return hr;
    *ppData = static_cast<BYTE *>(mapped.pData);
    *pPitch = static_cast<LONG>(mapped.RowPitch);
    // Tells UnlockBuffer and ReleaseAll that m_pStaging is mapped; the context is kept because
    // unmapping needs it.
    m_lockKind = BUFFER_LOCK_STAGING;
    return S_OK;
}

// Gives the address of the first row and the pitch to the next. On failure both outputs are
// cleared and no resources stay held. A successful call must be paired with UnlockBuffer before
// the object can lock again.
HRESULT CIMFMediaBufferLock::LockBuffer(INT32 stride, UINT32 height, BYTE **ppData, LONG *pPitch, BOOL useGpuCopy)
{
    if (ppData != nullptr)
        *ppData = nullptr;
    if (pPitch != nullptr)
        *pPitch = 0;
    if (ppData == nullptr || pPitch == nullptr || m_pBuffer == nullptr)
        return E_POINTER;
    if (m_locked)
        return E_FAIL;
    bool direct = false;
    HRESULT hr = LockTexture(stride, ppData, pPitch, useGpuCopy, &direct);
    if (SUCCEEDED(hr) && direct)
    {
        // This reference keeps the buffer alive until ReleaseAll has unlocked it.
        m_pHeldBuffer = m_pBuffer;
        m_pHeldBuffer->AddRef();
        if (FAILED(m_pBuffer->QueryInterface(IID_PPV_ARGS(&m_pHeld2D))))
            m_pHeld2D = nullptr;
        // Lock2D is preferred because it reports the real pitch. Plain Lock gives only an address,
        // so the caller's stride has to be taken as the pitch.
        if (m_pHeld2D != nullptr)
            hr = m_pHeld2D->Lock2D(ppData, pPitch);
        else
        {
            BYTE *start = nullptr;
            hr = m_pBuffer->Lock(&start, nullptr, nullptr);
            if (SUCCEEDED(hr))
            {
                *pPitch = stride;
                *ppData = stride < 0 && height > 0
                              ? start + static_cast<size_t>(-static_cast<INT64>(stride)) * (height - 1)
                              : start;
            }
        }
        if (SUCCEEDED(hr))
            m_lockKind = BUFFER_LOCK_DIRECT;
    }
    // m_locked is still false here, so ReleaseAll frees resources without unlocking anything.
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CIMFMediaBufferLock::LockBuffer failed 0x%08x", static_cast<unsigned>(hr));
        ReleaseAll();
        *ppData = nullptr;
        *pPitch = 0;
        return hr;
    }
    m_locked = true;
    return S_OK;
}

// Ends the lock; does nothing if none is held. Without writeBack, edits to a pooled or staging
// copy are discarded. For a direct lock the flag makes no difference, as the caller wrote into the
// buffer itself.
void CIMFMediaBufferLock::UnlockBuffer(BOOL writeBack)
{
    if (!m_locked)
        return;
    if (writeBack && m_lockKind == BUFFER_LOCK_STAGING)
    {
        // The staging texture must be unmapped before the GPU may copy from it. Releasing it
        // afterwards keeps ReleaseAll from unmapping it a second time.
        m_pContext->Unmap(m_pStaging, 0);
        m_pContext->CopyResource(m_pTexture, m_pStaging);
        SafeRelease(m_pStaging);
    }
    else if (writeBack && m_lockKind == BUFFER_LOCK_POOLED)
    {
        if (FAILED(
                m_pCache->GetSurfaceCache()->CopySystemToSurface(m_pTexture, m_pBlock, m_copyRowBytes, m_copyHeight)))
            DmftTrace(DMFT_TRACE_ERROR, "CIMFMediaBufferLock: write-back of the pooled copy failed");
    }
    // Must run before m_locked is cleared, because it reads that flag to decide whether to unmap
    // or unlock.
    ReleaseAll();
    m_locked = false;
}

// Writes the buffer as a raw NV12 file under the dump root. A texture is read through its own
// staging copy, apart from the state of this object; other buffers go through LockBuffer, so the
// call fails if this object already holds a lock on one.
HRESULT CIMFMediaBufferLock::DumpMftBuffer(UINT32 width, UINT32 height, UINT32 id, const char *tag)
{
    if (m_pBuffer == nullptr || tag == nullptr)
        return E_POINTER;
    // Used only as a range check: it rejects an empty picture and one whose size does not fit in
    // 32 bits.
    const UINT64 bytes = static_cast<UINT64>(width) * height * 3 / 2;
    if (bytes == 0 || bytes > 0xFFFFFFFFull)
        return E_INVALIDARG;
    ComPtr<IMFDXGIBuffer> dxgi;
    ComPtr<ID3D11Texture2D> texture, staging;
    ComPtr<ID3D11DeviceContext> context;
    BYTE *data = nullptr;
    LONG pitch = 0;
    HRESULT hr = S_OK;
    bool locked = false;
    if (SUCCEEDED(m_pBuffer->QueryInterface(IID_PPV_ARGS(dxgi.ReleaseAndGetAddressOf()))))
    {
        hr = dxgi->GetResource(IID_PPV_ARGS(texture.ReleaseAndGetAddressOf()));
        if (FAILED(hr))
            return hr;
        D3D11_TEXTURE2D_DESC desc{};
        texture->GetDesc(&desc);
        ID3D11Device *device = m_pCache != nullptr ? m_pCache->GetDevice() : nullptr;
        if (device == nullptr)
            return E_POINTER;
        const D3D11_TEXTURE2D_DESC stagingDesc = StagingDesc(desc, DXGI_FORMAT_NV12, D3D11_CPU_ACCESS_READ);
        hr = device->CreateTexture2D(&stagingDesc, nullptr, staging.ReleaseAndGetAddressOf());
        if (FAILED(hr))
            return hr;
        device->GetImmediateContext(context.ReleaseAndGetAddressOf());
        context->CopyResource(staging.Get(), texture.Get());
        D3D11_MAPPED_SUBRESOURCE mapped{};
        hr = context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped);
        if (FAILED(hr))
            return hr;
        data = static_cast<BYTE *>(mapped.pData);
        pitch = static_cast<LONG>(mapped.RowPitch);
        // Recorded instead of returned, since the staging texture is now mapped and the end of the
        // method has to unmap it.
        if (width > desc.Width || height > desc.Height)
            hr = E_INVALIDARG;
    }
    else
    {
        hr = LockBuffer(static_cast<INT32>(width), height, &data, &pitch, TRUE);
        // Stays false when LockBuffer refuses, so a lock the caller already held is not released
        // below.
        locked = SUCCEEDED(hr);
    }
    char root[MAX_PATH];
    char name[256];
    if (SUCCEEDED(hr) && !ExpandDumpRoot(root))
        hr = E_FAIL;
    // snprintf returns the length it needed, so a result of 256 or more means the path was cut
    // short and must not be used.
    if (SUCCEEDED(hr) && snprintf(name, sizeof(name), "%s\\dump\\Tnr7_%s_Buffer_%ux%u_ID%u.NV12", root, tag, width,
                                  height, id) >= static_cast<int>(sizeof(name)))
        hr = E_FAIL;
    if (SUCCEEDED(hr) && !CreateDirectoryTreeA(name))
        hr = E_FAIL;
    FILE *file = nullptr;
    if (SUCCEEDED(hr) && (file = ka_cipr_dump_open(name, true)) == nullptr)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
    {
        // Rows are written at each side's pitch: width bytes of luma rows, then half as many chroma rows.
        const LONG step = pitch;
        // Only width bytes of each row are written, so padding is left out of the file: at 1920 x
        // 1080, 1620 rows of 1920 bytes. The signed 64-bit offset also works with the negative
        // pitch of a bottom-up buffer.
        for (UINT32 row = 0; row < height + height / 2 && SUCCEEDED(hr); ++row)
            if (fwrite(data + static_cast<INT64>(row) * step, width, 1, file) != 1)
                hr = E_FAIL;
        fclose(file);
    }
    if (context != nullptr && staging != nullptr)
        context->Unmap(staging.Get(), 0);
    // Only a buffer without a texture gets here, so the lock is a direct one and the write-back
    // flag has no effect.
    if (locked)
        UnlockBuffer(TRUE);
    return hr;
}
