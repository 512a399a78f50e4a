// Direct3D 11 stand-in: device, immediate context and textures held in system memory.
#include "d3d11_impl.h"
#include "d3d11video_impl.h"

#include <platform/dxgi.h>
#include <platform/fault_injection.h>
#include <platform/mf_attributes.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

using namespace orvex::d3d11;

namespace
{

// Step of the row pitch in CTexture2D::Allocate, which rounds a row up to it and then adds one
// more step as padding.
constexpr UINT kPitchAlignment = 64;
constexpr UINT kMaxArraySize = 2048;

// Guards which textures share storage and the queued writes (those fields of every texture): a sharing joins two
// textures, which may be used from different threads. Recursive: a queued write reads its source, and dropping one
// may release the last reference to its source.
std::recursive_mutex g_shareMutex;
// The textures with a queued write.
std::vector<CTexture2D *> g_queued;
// Mirrors g_queued.size() and changes together with it under g_shareMutex. BeginWrite reads it
// without the lock, so while nothing is queued an unshared texture is written without touching the
// global mutex. A change to g_queued that forgets this count would let BeginWrite skip a pending
// write.
std::atomic<size_t> g_queuedCount{0};

bool IsKnownFormat(DXGI_FORMAT format)
{
    // OrvexD3D11RowBytes answers 0 for a format it doesn't list, so its switch is the one list of
    // accepted formats. The width of 2 is a probe that gives a nonzero size for the listed ones.
    return OrvexD3D11RowBytes(format, 2) != 0;
}

class CDevice;

// A linear buffer: ByteWidth bytes, mapped as one row.
class CBuffer final : public ID3D11Buffer
{
  public:
    // The count starts at 1, which is the creator's reference. The buffer holds its device until
    // its destructor, so a buffer that outlives the caller's device pointer still has a device to
    // hand out in GetDevice.
    CBuffer(ID3D11Device *device, const D3D11_BUFFER_DESC &desc) : m_device(device), m_desc(desc)
    {
        m_device->AddRef();
    }
    // Kept out of the constructor so that a failed allocation can be reported. After false the
    // caller drops the buffer with Release, which frees a null pointer harmlessly and gives back
    // the device reference. The bytes start as zero.
    bool Allocate()
    {
        m_data = static_cast<BYTE *>(std::calloc(m_desc.ByteWidth, 1));
        return m_data != nullptr;
    }
    // The cast tells buffers from textures at run time: a texture gives null here, and Map and
    // Unmap then try CTexture2D::FromResource.
    static CBuffer *FromResource(ID3D11Resource *resource)
    {
        return resource == nullptr ? nullptr : dynamic_cast<CBuffer *>(resource);
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11Resource ||
            riid == IID_ID3D11Buffer)
            *ppv = static_cast<ID3D11Buffer *>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refCount;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The new count is kept in a local because m_refCount is gone once the object has deleted
        // itself.
        ULONG count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }
    void STDMETHODCALLTYPE GetDevice(ID3D11Device **ppDevice) override
    {
        if (ppDevice == nullptr)
            return;
        m_device->AddRef();
        *ppDevice = m_device;
    }
    void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION *pDimension) override
    {
        if (pDimension != nullptr)
            *pDimension = D3D11_RESOURCE_DIMENSION_BUFFER;
    }
    void STDMETHODCALLTYPE GetDesc(D3D11_BUFFER_DESC *pDesc) override
    {
        if (pDesc != nullptr)
            *pDesc = m_desc;
    }
    BYTE *Data() const
    {
        return m_data;
    }
    const D3D11_BUFFER_DESC &Desc() const
    {
        return m_desc;
    }
    // The exchange tests and sets the flag in one atomic step, so of two threads mapping at once
    // exactly one gets true. The flag stays set until EndMap.
    bool BeginMap()
    {
        return !m_mapped.exchange(true);
    }
    void EndMap()
    {
        m_mapped = false;
    }

  private:
    // Private, so a buffer can be destroyed through Release and not by a stray delete or as a
    // local variable.
    ~CBuffer()
    {
        std::free(m_data);
        m_device->Release();
    }

    std::atomic<ULONG> m_refCount{1};
    ID3D11Device *m_device;
    D3D11_BUFFER_DESC m_desc;
    BYTE *m_data = nullptr;
    std::atomic<bool> m_mapped{false};
};

// Checks a map type and flags against a resource's usage and CPU access.
HRESULT CheckMap(D3D11_USAGE usage, UINT cpuAccess, D3D11_MAP MapType, UINT MapFlags)
{
    // The discard and no-overwrite types count as writes, so they need CPU write access too.
    // READ_WRITE sets both flags and needs both kinds of access. A value outside the enumeration
    // is turned away by the range test before the flags are used.
    const bool read = MapType == D3D11_MAP_READ || MapType == D3D11_MAP_READ_WRITE;
    const bool write = MapType != D3D11_MAP_READ;
    if (MapType < D3D11_MAP_READ || MapType > D3D11_MAP_WRITE_NO_OVERWRITE)
        return E_INVALIDARG;
    if ((read && (cpuAccess & D3D11_CPU_ACCESS_READ) == 0) || (write && (cpuAccess & D3D11_CPU_ACCESS_WRITE) == 0))
        return E_INVALIDARG;
    // Discard and no-overwrite are meant for dynamic resources; a staging resource with write
    // access is mapped with WRITE or READ_WRITE.
    if ((MapType == D3D11_MAP_WRITE_DISCARD || MapType == D3D11_MAP_WRITE_NO_OVERWRITE) && usage != D3D11_USAGE_DYNAMIC)
        return E_INVALIDARG;
    if ((MapFlags & ~D3D11_MAP_FLAG_DO_NOT_WAIT) != 0)
        return E_INVALIDARG;
    return S_OK;
}

// Has no reference count of its own. Its work is done on the CPU within each call; CTexture2D
// decides whether a copy moves bytes or only shares storage.
class CContext final : public ID3D11DeviceContext
{
  public:
    // The device pointer is stored without AddRef. The context is a member of that device, so a
    // counted reference would keep the device alive for good.
    explicit CContext(CDevice *device) : m_device(device)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    void STDMETHODCALLTYPE GetDevice(ID3D11Device **ppDevice) override;
    STDMETHODIMP Map(ID3D11Resource *pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                     D3D11_MAPPED_SUBRESOURCE *pMapped) override;
    void STDMETHODCALLTYPE Unmap(ID3D11Resource *pResource, UINT Subresource) override;
    void STDMETHODCALLTYPE CopyResource(ID3D11Resource *pDst, ID3D11Resource *pSrc) override;
    // Nothing to do: copies and updates take effect inside their own calls. Writes queued through
    // OrvexD3D11QueueWholeWrite stay queued across a Flush.
    void STDMETHODCALLTYPE Flush() override
    {
    }
    void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource *pDst, UINT DstSubresource, UINT DstX, UINT DstY,
                                                 UINT DstZ, ID3D11Resource *pSrc, UINT SrcSubresource,
                                                 const D3D11_BOX *pSrcBox) override;
    void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource *pDst, UINT DstSubresource, const D3D11_BOX *pDstBox,
                                             const void *pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch) override;

  private:
    CDevice *m_device;
};

// Owns the immediate context, the video, DXGI and multithread interfaces and the pool of staging
// storage as plain members, all living on the single m_refCount. Textures and buffers hold a
// reference to it, so the pool outlasts the textures that return blocks to it.
class CDevice final : public ID3D11Device
{
  public:
    CDevice(D3D_FEATURE_LEVEL level, UINT flags, IDXGIAdapter *adapter)
        : m_context(this), m_level(level), m_flags(flags), m_adapter(adapter)
    {
        if (m_adapter != nullptr)
            m_adapter->AddRef();
        // Registration comes after the members are initialised, because RemoveAll on another
        // thread may call Remove on this device as soon as the lock is released.
        std::lock_guard<std::mutex> lock(s_devicesMutex);
        s_devices.push_back(this);
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        // The facets forward their own QueryInterface to this one, so asking any of them for
        // IUnknown gives the same pointer, as COM identity demands. The AddRef below is on the
        // shared count, and a Release through a facet balances it.
        if (riid == IID_IUnknown || riid == IID_ID3D11Device)
            *ppv = static_cast<ID3D11Device *>(this);
        else if (riid == IID_ID3D11VideoDevice)
            *ppv = static_cast<ID3D11VideoDevice *>(&m_video);
        else if (riid == IID_ID3D10Multithread)
            *ppv = static_cast<ID3D10Multithread *>(&m_multithread);
        else if (riid == IID_IDXGIDevice || riid == IID_IDXGIObject)
            *ppv = static_cast<IDXGIDevice *>(&m_dxgi);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refCount;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }
    STDMETHODIMP CreateTexture2D(const D3D11_TEXTURE2D_DESC *pDesc, const D3D11_SUBRESOURCE_DATA *pInitialData,
                                 ID3D11Texture2D **ppTexture) override
    {
        if (pDesc == nullptr)
            return E_INVALIDARG;
        const D3D11_TEXTURE2D_DESC &d = *pDesc;
        // These formats share chroma between neighbouring pixels, two across and for NV12 and P010
        // also two down, so an odd size would leave half a chroma sample. For example, NV12 of
        // 641x480 is refused and 640x480 passes.
        const bool evenWidth = d.Format == DXGI_FORMAT_NV12 || d.Format == DXGI_FORMAT_YUY2 ||
                               d.Format == DXGI_FORMAT_P010 || d.Format == DXGI_FORMAT_R8G8_B8G8_UNORM;
        const bool evenHeight = d.Format == DXGI_FORMAT_NV12 || d.Format == DXGI_FORMAT_P010;
        // MipLevels and ArraySize of 0 pass this test; the constructor of CTexture2D turns both
        // into 1. Multisampled textures are refused.
        if (d.Width == 0 || d.Height == 0 || d.Width > 16384 || d.Height > 16384 || !IsKnownFormat(d.Format) ||
            (evenWidth && (d.Width & 1) != 0) || (evenHeight && (d.Height & 1) != 0) || d.MipLevels > 1 ||
            d.ArraySize > kMaxArraySize || d.SampleDesc.Count != 1)
            return E_INVALIDARG;
        // A staging texture can't be bound to the pipeline and must be open to the CPU in some
        // way. The next test is its counterpart: default usage gives the CPU no access.
        if (d.Usage == D3D11_USAGE_STAGING && (d.BindFlags != 0 || d.CPUAccessFlags == 0))
            return E_INVALIDARG;
        if (d.Usage == D3D11_USAGE_DEFAULT && d.CPUAccessFlags != 0)
            return E_INVALIDARG;
        if (ppTexture == nullptr)
            return S_FALSE; // the platform's answer to a validation-only call
        *ppTexture = nullptr;
        // The fault loses the adapter: every device on it stays removed, as after the system reset its graphics.
        if (OrvexFaultHit(ORVEX_FAULT_D3D_REMOVED, "CreateTexture2D"))
            RemoveAll(DXGI_ERROR_DEVICE_REMOVED);
        // Tested after the fault, so the call that triggers the removal already fails with it.
        if (Removed())
            return DXGI_ERROR_DEVICE_REMOVED;
        // Staging textures alone draw their storage from the device's pool, which saves a fresh
        // allocation when textures of one size are made and dropped repeatedly. Other textures
        // pass null and use calloc and free.
        auto *texture =
            new (std::nothrow) CTexture2D(this, d, d.Usage == D3D11_USAGE_STAGING ? &m_stagingStorage : nullptr);
        if (texture == nullptr)
            return E_OUTOFMEMORY;
        if (!texture->Allocate())
        {
            // Release brings the count from 1 to 0 and runs the destructor, which gives back the
            // device reference. A plain return would leak both.
            texture->Release();
            return E_OUTOFMEMORY;
        }
        if (pInitialData != nullptr && pInitialData->pSysMem != nullptr)
        {
            const UINT rowBytes = OrvexD3D11RowBytes(d.Format, d.Width);
            // Rows are counted over both planes: a 4x4 NV12 texture has 4 luma and 2 chroma rows,
            // so 6 rows of 4 bytes are read from the caller. They are copied one by one because
            // the texture's pitch is padded and the caller's usually isn't.
            const UINT rows = OrvexD3D11RowCount(d.Format, d.Height);
            const BYTE *src = static_cast<const BYTE *>(pInitialData->pSysMem);
            // A pitch of 0 is taken to mean rows without padding.
            const UINT srcPitch = pInitialData->SysMemPitch != 0 ? pInitialData->SysMemPitch : rowBytes;
            for (UINT row = 0; row < rows; ++row)
                std::memcpy(texture->Data() + static_cast<size_t>(row) * texture->Pitch(),
                            src + static_cast<size_t>(row) * srcPitch, rowBytes);
        }
        *ppTexture = texture;
        return S_OK;
    }
    D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() override
    {
        return m_level;
    }
    UINT STDMETHODCALLTYPE GetCreationFlags() override
    {
        return m_flags;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override
    {
        return m_removedReason.load();
    }
    bool Removed() const
    {
        return FAILED(m_removedReason.load());
    }
    // The first reason stays.
    void Remove(HRESULT reason)
    {
        // The exchange happens only while the stored reason is still S_OK. A device removed
        // earlier with another code keeps that code when RemoveAll reaches it.
        HRESULT working = S_OK;
        m_removedReason.compare_exchange_strong(working, reason);
    }
    // Every device of the process: they all live on the one simulated adapter.
    static void RemoveAll(HRESULT reason)
    {
        // The destructor needs the same lock to leave the list, so no device can vanish during the
        // walk. Remove takes no lock itself, which keeps this free of deadlock.
        std::lock_guard<std::mutex> lock(s_devicesMutex);
        for (CDevice *device : s_devices)
            device->Remove(reason);
    }
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext **ppContext) override
    {
        if (ppContext == nullptr)
            return;
        // The reference is taken on the device, and the caller's Release on the context gives it
        // back there.
        AddRef();
        *ppContext = &m_context;
    }

    STDMETHODIMP CreateBuffer(const D3D11_BUFFER_DESC *pDesc, const D3D11_SUBRESOURCE_DATA *pInitialData,
                              ID3D11Buffer **ppBuffer) override;

    CVideoState *VideoState()
    {
        return &m_videoState;
    }
    ID3D11VideoContext1 *VideoContext()
    {
        return &m_videoContext;
    }

    // Number of non-waiting maps that will be told a copy is still running. It is read when a copy
    // is made, so a change affects later copies and not those already in flight.
    UINT CopyLatency() const
    {
        return m_copyLatency.load();
    }
    void SetCopyLatency(UINT polls)
    {
        m_copyLatency = polls;
    }
    // Called by CopyResource and CopySubresourceRegion, also when the copy was done by sharing
    // storage. UpdateSubresource isn't counted, and neither is a call that was ignored.
    void CountCopy()
    {
        ++m_copies;
    }
    UINT64 Copies() const
    {
        return m_copies.load();
    }
    UINT KeptStagingCount()
    {
        return static_cast<UINT>(m_stagingStorage.KeptCount());
    }

  private:
    ~CDevice()
    {
        {
            // Leaving the list comes first, while the object is still whole, so that RemoveAll
            // can't reach a half-destroyed device. The lock is dropped before the adapter is
            // released, so foreign code doesn't run under it.
            std::lock_guard<std::mutex> lock(s_devicesMutex);
            s_devices.erase(std::find(s_devices.begin(), s_devices.end(), this));
        }
        if (m_adapter != nullptr)
            m_adapter->Release();
    }

    // Further interfaces of the device, counting on it as the immediate context does.
    // An interface of the device that counts on it: its IUnknown is the device's.
    template <class I> class CFacet : public I
    {
      public:
        // Stores the device without AddRef for the same reason as the context: the facet is a
        // member of the device it points to.
        explicit CFacet(CDevice *device) : m_device(device)
        {
        }
        STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
        {
            return m_device->QueryInterface(riid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override
        {
            return m_device->AddRef();
        }
        STDMETHODIMP_(ULONG) Release() override
        {
            return m_device->Release();
        }

      protected:
        CDevice *m_device;
    };

    class CVideo final : public CFacet<ID3D11VideoDevice>
    {
      public:
        using CFacet::CFacet;
        STDMETHODIMP CreateVideoProcessor(ID3D11VideoProcessorEnumerator *pEnum, UINT rateIndex,
                                          ID3D11VideoProcessor **ppProcessor) override
        {
            // The qualified name is needed: unqualified, lookup would stop at this member function
            // itself. The other creation methods below do the same, adding the device that the
            // free functions work for.
            return orvex::d3d11::CreateVideoProcessor(m_device, pEnum, rateIndex, ppProcessor);
        }
        STDMETHODIMP CreateVideoProcessorInputView(ID3D11Resource *pResource, ID3D11VideoProcessorEnumerator *pEnum,
                                                   const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC *pDesc,
                                                   ID3D11VideoProcessorInputView **ppView) override
        {
            return orvex::d3d11::CreateVideoProcessorInputView(m_device, pResource, pEnum, pDesc, ppView);
        }
        STDMETHODIMP CreateVideoProcessorOutputView(ID3D11Resource *pResource, ID3D11VideoProcessorEnumerator *pEnum,
                                                    const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC *pDesc,
                                                    ID3D11VideoProcessorOutputView **ppView) override
        {
            return orvex::d3d11::CreateVideoProcessorOutputView(m_device, pResource, pEnum, pDesc, ppView);
        }
        STDMETHODIMP CreateVideoProcessorEnumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC *pDesc,
                                                    ID3D11VideoProcessorEnumerator **ppEnum) override
        {
            return orvex::d3d11::CreateVideoProcessorEnumerator(m_device, pDesc, ppEnum);
        }
        UINT STDMETHODCALLTYPE GetVideoDecoderProfileCount() override
        {
            // With no decoder profiles offered, a caller that enumerates them finds nothing to
            // choose from.
            return 0;
        }
    };
    // A lock that callers take around their own groups of calls. Enter locks regardless of the
    // protection flag, which is simply remembered for the getter. The mutex is recursive, so one
    // thread may nest Enter as long as it calls Leave equally often, on that same thread.
    class CMultithread final : public CFacet<ID3D10Multithread>
    {
      public:
        using CFacet::CFacet;
        void STDMETHODCALLTYPE Enter() override
        {
            m_mutex.lock();
        }
        void STDMETHODCALLTYPE Leave() override
        {
            m_mutex.unlock();
        }
        BOOL STDMETHODCALLTYPE SetMultithreadProtected(BOOL on) override
        {
            // Stores the new setting and returns the previous one in one atomic step. Any nonzero
            // BOOL counts as on.
            return m_protected.exchange(on != FALSE) ? TRUE : FALSE;
        }
        BOOL STDMETHODCALLTYPE GetMultithreadProtected() override
        {
            return m_protected.load() ? TRUE : FALSE;
        }

      private:
        std::recursive_mutex m_mutex;
        std::atomic<bool> m_protected{false};
    };

    // The adapter the device was made on (the first display adapter for a hardware device without one).
    class CDxgi final : public CFacet<IDXGIDevice>
    {
      public:
        using CFacet::CFacet;
        STDMETHODIMP SetPrivateData(REFGUID, UINT, const void *) override
        {
            return DXGI_ERROR_UNSUPPORTED;
        }
        STDMETHODIMP SetPrivateDataInterface(REFGUID, const IUnknown *) override
        {
            return DXGI_ERROR_UNSUPPORTED;
        }
        STDMETHODIMP GetPrivateData(REFGUID, UINT *, void *) override
        {
            // Matches the setters, which store nothing, so no key can be found.
            return DXGI_ERROR_NOT_FOUND;
        }
        STDMETHODIMP GetParent(REFIID riid, void **ppParent) override
        {
            if (ppParent == nullptr)
                return E_POINTER;
            *ppParent = nullptr;
            // The parent of a DXGI device is its adapter, so the request for an interface goes
            // there. Without an adapter the output stays null.
            return m_device->m_adapter != nullptr ? m_device->m_adapter->QueryInterface(riid, ppParent)
                                                  : DXGI_ERROR_NOT_FOUND;
        }
        STDMETHODIMP GetAdapter(IDXGIAdapter **ppAdapter) override
        {
            if (ppAdapter == nullptr)
                return E_POINTER;
            *ppAdapter = m_device->m_adapter;
            if (*ppAdapter == nullptr)
                return DXGI_ERROR_NOT_FOUND;
            (*ppAdapter)->AddRef();
            return S_OK;
        }
    };

    // One count for the device, its context and its facets: the device lives while a reference to
    // any of them is held. The first reference belongs to whoever created the device.
    std::atomic<ULONG> m_refCount{1};
    CContext m_context;
    CVideo m_video{this};
    // Declared before m_videoContext, which is given its address. Members are destroyed in reverse
    // order, so the state is still there while the context is destroyed.
    CVideoState m_videoState;
    CVideoContext m_videoContext{this, &m_videoState};
    CDxgi m_dxgi{this};
    CMultithread m_multithread{this};
    D3D_FEATURE_LEVEL m_level;
    UINT m_flags;
    // With the default of 1, the first non-waiting map after a copy gets
    // DXGI_ERROR_WAS_STILL_DRAWING and the second succeeds.
    std::atomic<UINT> m_copyLatency{1};
    std::atomic<UINT64> m_copies{0};
    // S_OK while the device works. It goes from there to a failure code once and doesn't come
    // back.
    std::atomic<HRESULT> m_removedReason{S_OK};
    IDXGIAdapter *m_adapter;
    // Blocks of released staging textures, kept for the next one of the same size. They are freed
    // with the device.
    CStoragePool m_stagingStorage;
    static inline std::mutex s_devicesMutex;
    static inline std::vector<CDevice *> s_devices;
};

// The immediate context lives inside its device and counts on it, so a held context keeps the device.
STDMETHODIMP CContext::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11DeviceContext)
        *ppv = static_cast<ID3D11DeviceContext *>(this);
    else if (riid == IID_ID3D11VideoContext || riid == IID_ID3D11VideoContext1)
        *ppv = static_cast<ID3D11VideoContext1 *>(m_device->VideoContext());
    else
        return E_NOINTERFACE;
    // One AddRef serves both branches, since the reference is counted on the device.
    AddRef();
    return S_OK;
}
STDMETHODIMP_(ULONG) CContext::AddRef()
{
    return m_device->AddRef();
}
STDMETHODIMP_(ULONG) CContext::Release()
{
    return m_device->Release();
}
void STDMETHODCALLTYPE CContext::GetDevice(ID3D11Device **ppDevice)
{
    if (ppDevice == nullptr)
        return;
    m_device->AddRef();
    *ppDevice = m_device;
}

STDMETHODIMP CContext::Map(ID3D11Resource *pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                           D3D11_MAPPED_SUBRESOURCE *pMapped)
{
    if (pMapped == nullptr)
        return E_INVALIDARG;
    // A removed device refuses new maps, but Unmap makes no such test, so a map taken before the
    // removal can still be ended.
    if (m_device->Removed())
        return DXGI_ERROR_DEVICE_REMOVED;
    if (CBuffer *buffer = CBuffer::FromResource(pResource))
    {
        const D3D11_BUFFER_DESC &d = buffer->Desc();
        HRESULT hr = CheckMap(d.Usage, d.CPUAccessFlags, MapType, MapFlags);
        if (FAILED(hr) || Subresource != 0)
            return E_INVALIDARG;
        // A second map fails until Unmap. The test comes after the argument checks, so a refused
        // call doesn't leave the buffer marked as mapped.
        if (!buffer->BeginMap())
            return E_INVALIDARG;
        pMapped->pData = buffer->Data();
        pMapped->RowPitch = d.ByteWidth;
        pMapped->DepthPitch = d.ByteWidth;
        return S_OK;
    }
    CTexture2D *texture = CTexture2D::FromResource(pResource);
    // Textures have one mip level, so the subresource number is simply the array slice.
    if (texture == nullptr || Subresource >= texture->Desc().ArraySize)
        return E_INVALIDARG;
    const D3D11_TEXTURE2D_DESC &d = texture->Desc();
    HRESULT hr = CheckMap(d.Usage, d.CPUAccessFlags, MapType, MapFlags);
    if (FAILED(hr))
        return hr;
    // A map without the flag counts as waiting for the copy and succeeds at once; with the flag,
    // each refused try uses up one poll. The test comes before BeginWrite, so a refused map
    // doesn't break up sharing.
    if (!texture->TryPoll((MapFlags & D3D11_MAP_FLAG_DO_NOT_WAIT) != 0))
        return DXGI_ERROR_WAS_STILL_DRAWING;
    // What is written through the map must not show in a texture that shares the storage; a map for reading
    // reads the shared storage as it is.
    if (MapType != D3D11_MAP_READ)
        texture->BeginWrite(false);
    // One flag covers the whole texture, so while one slice is mapped another can't be.
    if (!texture->BeginMap())
        return E_INVALIDARG;
    // Taken after BeginWrite, which may move the texture to other storage. An address read earlier
    // could belong to the texture that it shared with.
    pMapped->pData = texture->Data(Subresource);
    pMapped->RowPitch = texture->Pitch();
    pMapped->DepthPitch = texture->Size();
    return S_OK;
}

void STDMETHODCALLTYPE CContext::Unmap(ID3D11Resource *pResource, UINT Subresource)
{
    if (CBuffer *buffer = CBuffer::FromResource(pResource))
    {
        if (Subresource == 0)
            buffer->EndMap();
        return;
    }
    CTexture2D *texture = CTexture2D::FromResource(pResource);
    if (texture != nullptr && Subresource < texture->Desc().ArraySize)
        texture->EndMap();
}

void STDMETHODCALLTYPE CContext::CopyResource(ID3D11Resource *pDst, ID3D11Resource *pSrc)
{
    OrvexD3D11EngineWork engine;
    CTexture2D *dst = CTexture2D::FromResource(pDst);
    CTexture2D *src = CTexture2D::FromResource(pSrc);
    // The method returns nothing, so a call with unusable arguments or on a removed device leaves
    // the destination as it was, without a report.
    if (dst == nullptr || src == nullptr || dst == src || m_device->Removed())
        return;
    const D3D11_TEXTURE2D_DESC &a = dst->Desc();
    const D3D11_TEXTURE2D_DESC &b = src->Desc();
    if (a.Width != b.Width || a.Height != b.Height || a.Format != b.Format || a.Usage == D3D11_USAGE_IMMUTABLE)
        return;
    if (a.ArraySize != b.ArraySize)
        return;
    // ShareFrom moves no pixels when it succeeds. When it fails, it may already have ended older
    // sharing of dst, which is harmless here because the whole content is replaced below.
    if (dst->ShareFrom(src))
    {
        // The copy into a staging texture is its source's storage until either is written.
        dst->SetInFlight(m_device->CopyLatency());
        m_device->CountCopy();
        return;
    }
    // Told that the whole content is replaced, so if dst still shares its storage, its old pixels
    // aren't carried over first. It must come before the addresses are taken.
    dst->BeginWrite(true);
    const UINT rowBytes = OrvexD3D11RowBytes(a.Format, a.Width);
    const UINT rows = OrvexD3D11RowCount(a.Format, a.Height);
    for (UINT slice = 0; slice < a.ArraySize; ++slice)
    {
        // For a 4x4 NV12 slice with a pitch of 128 this is one copy of 5 * 128 + 4 = 644 bytes:
        // five full rows and the pixels of the sixth.
        if (rows != 0 && dst->Pitch() == src->Pitch())
        {
            // Rows at the same pitch: one copy of the slice, the padding between its rows with it (the last row's
            // padding is left as it was).
            std::memcpy(dst->Data(slice), src->Data(slice), static_cast<size_t>(rows - 1) * dst->Pitch() + rowBytes);
            continue;
        }
        for (UINT row = 0; row < rows; ++row)
            std::memcpy(dst->Data(slice) + static_cast<size_t>(row) * dst->Pitch(),
                        src->Data(slice) + static_cast<size_t>(row) * src->Pitch(), rowBytes);
    }
    dst->SetInFlight(m_device->CopyLatency());
    m_device->CountCopy();
}

void STDMETHODCALLTYPE CContext::CopySubresourceRegion(ID3D11Resource *pDst, UINT DstSubresource, UINT DstX, UINT DstY,
                                                       UINT DstZ, ID3D11Resource *pSrc, UINT SrcSubresource,
                                                       const D3D11_BOX *pSrcBox)
{
    OrvexD3D11EngineWork engine;
    CTexture2D *dst = CTexture2D::FromResource(pDst);
    CTexture2D *src = CTexture2D::FromResource(pSrc);
    // Whole subresources are copied, placed at the origin: a call with an offset or a source box
    // changes nothing. Copying within one texture is allowed between different slices, whose bytes
    // don't overlap.
    if (dst == nullptr || src == nullptr || (dst == src && DstSubresource == SrcSubresource) || DstX != 0 ||
        DstY != 0 || DstZ != 0 || pSrcBox != nullptr || m_device->Removed())
        return;
    const D3D11_TEXTURE2D_DESC &a = dst->Desc();
    const D3D11_TEXTURE2D_DESC &b = src->Desc();
    if (a.Format != b.Format || a.Usage == D3D11_USAGE_IMMUTABLE || DstSubresource >= a.ArraySize ||
        SrcSubresource >= b.ArraySize)
        return;
    // The whole of a texture of one slice into a staging texture of its size is a copy of the resource: it shares the
    // source's storage until either is written, as CopyResource does.
    if (a.ArraySize == 1 && b.ArraySize == 1 && a.Width == b.Width && a.Height == b.Height && dst->ShareFrom(src))
    {
        dst->SetInFlight(m_device->CopyLatency());
        m_device->CountCopy();
        return;
    }
    // Passes false because the copy may leave part of dst untouched: other slices, or the area
    // beyond a smaller source. That content has to survive the end of sharing.
    dst->BeginWrite(false);
    // Where the sizes differ, the common top-left area is copied. For NV12 from 640x480 into
    // 1280x720 that is 640 bytes in each of 480 luma rows.
    const UINT rowBytes = OrvexD3D11RowBytes(a.Format, std::min(a.Width, b.Width));
    // A row count above the height shows that the format has a chroma plane below its luma rows.
    const bool twoPlanes = OrvexD3D11RowCount(a.Format, a.Height) != a.Height;
    const UINT rows = std::min(a.Height, b.Height);
    BYTE *d = dst->Data(DstSubresource);
    const BYTE *s = src->Data(SrcSubresource);
    // Half the rows, rounded up, of the smaller texture. With heights of 720 and 480 it is
    // min(360, 240) = 240, written from row 720 of the destination on and read from row 480 of the
    // source on.
    const UINT chromaRows = twoPlanes ? std::min((a.Height + 1) / 2, (b.Height + 1) / 2) : 0;
    if (dst->Pitch() == rowBytes && src->Pitch() == rowBytes)
    {
        // Rows without padding in both textures: each plane is one run of bytes.
        std::memcpy(d, s, static_cast<size_t>(rows) * rowBytes);
        if (twoPlanes)
            std::memcpy(d + static_cast<size_t>(a.Height) * rowBytes, s + static_cast<size_t>(b.Height) * rowBytes,
                        static_cast<size_t>(chromaRows) * rowBytes);
    }
    else
    {
        for (UINT row = 0; row < rows; ++row)
            std::memcpy(d + static_cast<size_t>(row) * dst->Pitch(), s + static_cast<size_t>(row) * src->Pitch(),
                        rowBytes);
        // The chroma plane follows each texture's own luma rows.
        for (UINT row = 0; row < chromaRows; ++row)
            std::memcpy(d + static_cast<size_t>(a.Height + row) * dst->Pitch(),
                        s + static_cast<size_t>(b.Height + row) * src->Pitch(), rowBytes);
    }
    dst->SetInFlight(m_device->CopyLatency());
    m_device->CountCopy();
}

void STDMETHODCALLTYPE CContext::UpdateSubresource(ID3D11Resource *pDst, UINT DstSubresource, const D3D11_BOX *pDstBox,
                                                   const void *pSrcData, UINT SrcRowPitch, UINT)
{
    OrvexD3D11EngineWork engine;
    CTexture2D *dst = CTexture2D::FromResource(pDst);
    if (dst == nullptr || pSrcData == nullptr || m_device->Removed())
        return;
    const D3D11_TEXTURE2D_DESC &d = dst->Desc();
    // Immutable textures can't change, and dynamic ones are written by the CPU through Map.
    if (d.Usage == D3D11_USAGE_IMMUTABLE || d.Usage == D3D11_USAGE_DYNAMIC || DstSubresource >= d.ArraySize)
        return;
    const D3D11_BOX whole = {0, 0, 0, d.Width, d.Height, 1};
    const D3D11_BOX &box = pDstBox != nullptr ? *pDstBox : whole;
    const bool twoPlanes = OrvexD3D11RowCount(d.Format, d.Height) != d.Height;
    // The box excludes its right and bottom edges, and an empty one is ignored. With a chroma
    // plane, left and top must be even: an odd start would fall in the middle of a 2x2 block that
    // shares one chroma sample.
    if (box.left >= box.right || box.top >= box.bottom || box.right > d.Width || box.bottom > d.Height ||
        box.front != 0 || box.back != 1 || (twoPlanes && ((box.left | box.top) & 1) != 0))
        return;
    // RowBytes also turns a column into a byte offset. In a format of 4 bytes per pixel, a box
    // from 10 to 30 starts at byte 40 and takes 120 - 40 = 80 bytes per row.
    const size_t offset = OrvexD3D11RowBytes(d.Format, box.left);
    const size_t rowBytes = OrvexD3D11RowBytes(d.Format, box.right) - offset;
    // A smaller pitch would make the source rows overlap, so the call is ignored.
    if (SrcRowPitch < rowBytes)
        return;
    // The box may cover only part of the texture, so the pixels around it must be kept if its
    // storage is shared.
    dst->BeginWrite(false);
    BYTE *base = dst->Data(DstSubresource);
    const BYTE *src = static_cast<const BYTE *>(pSrcData);
    const UINT rows = box.bottom - box.top;
    for (UINT row = 0; row < rows; ++row)
        std::memcpy(base + static_cast<size_t>(box.top + row) * dst->Pitch() + offset,
                    src + static_cast<size_t>(row) * SrcRowPitch, rowBytes);
    if (twoPlanes)
    {
        // The chroma plane starts after the texture's luma rows; in the source, after the box's.
        const BYTE *chroma = src + static_cast<size_t>(rows) * SrcRowPitch;
        // One chroma row serves two luma rows. A box from top 2 to bottom 6 gives first = 1 and
        // last = 3, so two chroma rows go to rows d.Height + 1 and d.Height + 2, read from right
        // after the 4 luma rows of the source.
        const UINT first = box.top / 2, last = (box.bottom + 1) / 2;
        for (UINT row = first; row < last; ++row)
            std::memcpy(base + static_cast<size_t>(d.Height + row) * dst->Pitch() + offset,
                        chroma + static_cast<size_t>(row - first) * SrcRowPitch, rowBytes);
    }
    // An update makes non-waiting maps wait like a copy does, though it isn't added to the copy
    // count.
    dst->SetInFlight(m_device->CopyLatency());
}

STDMETHODIMP CDevice::CreateBuffer(const D3D11_BUFFER_DESC *pDesc, const D3D11_SUBRESOURCE_DATA *pInitialData,
                                   ID3D11Buffer **ppBuffer)
{
    if (pDesc == nullptr || pDesc->ByteWidth == 0)
        return E_INVALIDARG;
    const D3D11_BUFFER_DESC &d = *pDesc;
    // The same usage rules as for textures: staging needs CPU access and no bind flags, default
    // usage has no CPU access.
    if (d.Usage == D3D11_USAGE_STAGING && (d.BindFlags != 0 || d.CPUAccessFlags == 0))
        return E_INVALIDARG;
    if (d.Usage == D3D11_USAGE_DEFAULT && d.CPUAccessFlags != 0)
        return E_INVALIDARG;
    // The description was valid and nothing was asked for. This comes before the removal test, so
    // such a check also works on a removed device.
    if (ppBuffer == nullptr)
        return S_FALSE;
    *ppBuffer = nullptr;
    if (Removed())
        return DXGI_ERROR_DEVICE_REMOVED;
    auto *buffer = new (std::nothrow) CBuffer(this, d);
    if (buffer == nullptr)
        return E_OUTOFMEMORY;
    if (!buffer->Allocate())
    {
        buffer->Release();
        return E_OUTOFMEMORY;
    }
    // Reads ByteWidth bytes from the caller, who must supply that many. Without initial data the
    // buffer keeps the zeros from Allocate.
    if (pInitialData != nullptr && pInitialData->pSysMem != nullptr)
        std::memcpy(buffer->Data(), pInitialData->pSysMem, d.ByteWidth);
    *ppBuffer = buffer;
    return S_OK;
}

} // namespace

namespace orvex::d3d11
{

// No lock is needed: a texture that could still return a block holds a reference to the device,
// and the pool is destroyed with that device.
CStoragePool::~CStoragePool()
{
    for (size_t i = 0; i < m_count; ++i)
        std::free(m_blocks[i].data);
}

// Returns a zeroed block of exactly this size, kept or new, or null when memory runs out. The
// caller owns it until it goes to Give or free.
BYTE *CStoragePool::Take(size_t bytes)
{
    BYTE *data = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Searched from the newest to the oldest. The size must match exactly, because a block is
        // later given back under the size of the texture that holds it.
        for (size_t i = m_count; i-- > 0;)
            if (m_blocks[i].bytes == bytes)
            {
                data = m_blocks[i].data;
                m_bytes -= bytes;
                // Closes the gap while keeping the blocks in order of age, which Give relies on to
                // drop the oldest first.
                std::copy(m_blocks + i + 1, m_blocks + m_count, m_blocks + i);
                --m_count;
                break;
            }
    }
    if (data == nullptr)
        return static_cast<BYTE *>(std::calloc(bytes, 1));
    // A kept block still holds the pixels of its last texture; clearing makes it equal to a fresh
    // one from calloc. It is done outside the lock, since the block already belongs to this caller
    // alone.
    std::memset(data, 0, bytes);
    return data;
}

void CStoragePool::Give(BYTE *data, size_t bytes)
{
    if (data == nullptr)
        return;
    // A block above the byte limit would not fit even in an empty pool, and the loop below would
    // run past the last kept block trying to make room.
    if (bytes > kKeepBytes)
    {
        std::free(data);
        return;
    }
    BYTE *dropped[kKeep + 1] = {};
    size_t drops = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t first = 0;
        // Drops the oldest blocks until both the count and the byte total have room. If kKeepBytes
        // were 100, blocks of 40 and 50 kept and one of 30 given, 120 is too much, so the 40 goes
        // and 80 bytes stay. With all blocks dropped m_bytes is 0, so the byte test ends the loop.
        while (m_count - first == kKeep || m_bytes + bytes > kKeepBytes)
        {
            dropped[drops++] = m_blocks[first].data;
            m_bytes -= m_blocks[first].bytes;
            ++first;
        }
        std::copy(m_blocks + first, m_blocks + m_count, m_blocks);
        m_count -= first;
        m_blocks[m_count++] = {data, bytes};
        m_bytes += bytes;
    }
    // Freed after the lock is released, so other threads don't wait for the allocator.
    for (size_t i = 0; i < drops; ++i)
        std::free(dropped[i]);
}

size_t CStoragePool::KeptCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

CTexture2D::CTexture2D(ID3D11Device *device, const D3D11_TEXTURE2D_DESC &desc, CStoragePool *pool)
    : m_device(device), m_desc(desc), m_pool(pool)
{
    // The stored description is the normalised one that GetDesc reports, and ArraySize of at least
    // 1 makes slice 0 valid for the subresource checks.
    m_desc.MipLevels = 1;
    m_desc.ArraySize = std::max(1u, m_desc.ArraySize);
    m_device->AddRef();
}

CTexture2D::~CTexture2D()
{
    // A texture that neither shares nor has a queued write skips the global lock. Both flags are
    // tested unlocked, so the pointers are looked at again under it. Other textures' queued writes
    // that read this one can't exist here, since each holds a reference to its source.
    if (m_sharing.load() || m_queued.load())
    {
        std::lock_guard<std::recursive_mutex> lock(g_shareMutex);
        if (m_queued)
        {
            // Nothing can read what was queued any more.
            g_queued.erase(std::find(g_queued.begin(), g_queued.end(), this));
            --g_queuedCount;
            m_queued = false;
            m_write = nullptr;
            // This may destroy the source in turn, and its destructor may take g_shareMutex again
            // on the same thread.
            m_writeSource->Release();
            m_writeSource = nullptr;
        }
        if (m_borrower != nullptr)
        {
            // The borrower keeps the storage it reads; this texture frees the borrower's own.
            CTexture2D *borrower = m_borrower;
            // The borrower reads this texture's m_own, so after the swap it owns what it reads and
            // its address doesn't change. No pixels are copied. ShareFrom made sure that both
            // blocks have the same size.
            std::swap(m_own, borrower->m_own);
            borrower->m_view.store(borrower->m_own, std::memory_order_release);
            borrower->m_lender = nullptr;
            borrower->m_sharing = false;
        }
        // As a borrower this texture only read the lender's storage, so cutting the link is
        // enough; its own block is still in m_own.
        if (m_lender != nullptr)
        {
            m_lender->m_borrower = nullptr;
            m_lender->m_sharing = false;
        }
    }
    // Blocks may have changed hands between a pooled staging texture and one without a pool. That
    // works because all of them come from calloc, so free suits them wherever they end up.
    if (m_pool != nullptr)
        m_pool->Give(m_own, Bytes());
    else
        std::free(m_own);
    // Last, because m_pool lives inside the device and this may be its final reference.
    m_device->Release();
}

bool CTexture2D::Allocate()
{
    // For NV12 of 1900x1080 a row has 1900 bytes, rounded up to 1920 and padded to a pitch of
    // 1984. With 1080 + 540 = 1620 rows a slice takes 3214080 bytes.
    const UINT rowBytes = OrvexD3D11RowBytes(m_desc.Format, m_desc.Width);
    // Rows always end in padding, so code that takes the width for the pitch shows its fault.
    m_pitch = (rowBytes + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment + kPitchAlignment;
    m_size = m_pitch * OrvexD3D11RowCount(m_desc.Format, m_desc.Height);
    m_own = m_pool != nullptr ? m_pool->Take(Bytes()) : static_cast<BYTE *>(std::calloc(Bytes(), 1));
    // m_own is the block this texture must free, m_view the one its content is in. They differ
    // only while it borrows, when m_view is the lender's block.
    m_view = m_own;
    return m_own != nullptr;
}

CTexture2D *CTexture2D::FromResource(ID3D11Resource *resource)
{
    return resource == nullptr ? nullptr : dynamic_cast<CTexture2D *>(resource);
}

STDMETHODIMP CTexture2D::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11Resource ||
        riid == IID_ID3D11Texture2D)
        *ppv = static_cast<ID3D11Texture2D *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CTexture2D::AddRef()
{
    return ++m_refCount;
}

STDMETHODIMP_(ULONG) CTexture2D::Release()
{
    ULONG count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

void STDMETHODCALLTYPE CTexture2D::GetDevice(ID3D11Device **ppDevice)
{
    if (ppDevice == nullptr)
        return;
    m_device->AddRef();
    *ppDevice = m_device;
}

void STDMETHODCALLTYPE CTexture2D::GetType(D3D11_RESOURCE_DIMENSION *pDimension)
{
    if (pDimension != nullptr)
        *pDimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
}

void STDMETHODCALLTYPE CTexture2D::GetDesc(D3D11_TEXTURE2D_DESC *pDesc)
{
    if (pDesc != nullptr)
        *pDesc = m_desc;
}

// Tells whether the last copy is finished. After SetInFlight(2) two non-waiting calls return false
// and the third true, while a waiting call clears what is left and succeeds at once.
bool CTexture2D::TryPoll(bool doNotWait)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_inFlight == 0)
        return true;
    if (!doNotWait)
    {
        m_inFlight = 0;
        return true;
    }
    --m_inFlight;
    return false;
}

void CTexture2D::SetInFlight(UINT polls)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces the remaining polls and doesn't add to them, so a new copy starts the wait afresh.
    m_inFlight = polls;
}

bool CTexture2D::BeginMap()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_mapped)
        return false;
    m_mapped = true;
    return true;
}

void CTexture2D::EndMap()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mapped = false;
}

bool CTexture2D::IsMapped()
{
    // Called with g_shareMutex held, so the lock order is g_shareMutex first and m_mutex second.
    // Methods holding m_mutex must not take g_shareMutex, or two threads could block each other.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mapped;
}

// Ends the sharing of a pair, leaving each with storage of its own. The caller holds g_shareMutex.
// On entry both read lender->m_own, and borrower->m_own is a spare block of equal size with stale
// content. writer is the one about to change, and whole says that its old content needn't be kept.
void CTexture2D::Unshare(CTexture2D *lender, CTexture2D *borrower, CTexture2D *writer, bool whole)
{
    BYTE *shared = lender->m_own;
    const size_t bytes = lender->Bytes();
    // Decides who leaves the shared block. A mapped texture should keep its address, since the CPU
    // holds a pointer into it. Normally the writer leaves; a lender that is mapped while its
    // borrower isn't stays, and a mapped borrower stays if its lender isn't mapped. With both
    // mapped the writer leaves.
    const bool lenderMoves =
        writer == lender ? !lender->IsMapped() || borrower->IsMapped() : borrower->IsMapped() && !lender->IsMapped();
    if (lenderMoves)
    {
        // The two exchange storage: the borrower keeps the one it reads, the lender takes the borrower's, with its
        // content when the write does not replace it all (or when the borrower is the writer).
        lender->m_own = borrower->m_own;
        borrower->m_own = shared;
        // The copy is skipped in one case here, a lender about to replace everything: then the two
        // blocks merely change owners. If the borrower is the writer, the lender's content must
        // survive, so it is copied whatever whole says.
        if (writer != lender || !whole)
            std::memcpy(lender->m_own, shared, bytes);
    }
    else if (writer != borrower || !whole)
        std::memcpy(borrower->m_own, shared, bytes);
    // Stored after the copies with release order, so a thread that loads the pointer with acquire
    // order also sees the pixels behind it.
    lender->m_view.store(lender->m_own, std::memory_order_release);
    borrower->m_view.store(borrower->m_own, std::memory_order_release);
    lender->m_borrower = nullptr;
    borrower->m_lender = nullptr;
    // Cleared after the other fields, because BeginWrite and the destructor read the flag without
    // the lock and take false to mean that the pair is settled.
    lender->m_sharing = false;
    borrower->m_sharing = false;
}

// Must be called before a texture's pixels are changed and before the address to write to is
// taken. Afterwards nobody else reads its storage. Pass whole as true only if all slices are
// replaced, since the old content may then be lost.
void CTexture2D::BeginWrite(bool whole)
{
    if (!m_sharing.load() && g_queuedCount.load() == 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(g_shareMutex);
    // Order matters: queued writes that read this texture need its present content, so they run
    // first. Then its own queued write lands, so that a partial write goes on top of it. Only then
    // is the storage separated.
    RunWritesReadingLocked();
    RunQueuedWriteLocked();
    if (m_borrower != nullptr)
        Unshare(this, m_borrower, this, whole);
    if (m_lender != nullptr)
        Unshare(m_lender, this, this, whole);
}

// Makes this staging texture a copy of src by pointing it at src's storage. False means that the
// caller must copy the pixels itself; sharing that this texture had before may have ended by then.
bool CTexture2D::ShareFrom(CTexture2D *src)
{
    // Equal byte size and pitch are needed because this texture will read src's block with its own
    // layout, and the two may later swap blocks.
    if (src == this || m_desc.Usage != D3D11_USAGE_STAGING || src->Bytes() != Bytes() || src->m_pitch != m_pitch)
        return false;
    std::lock_guard<std::recursive_mutex> lock(g_shareMutex);
    // This texture is about to be overwritten, so writes that read it as their source must run
    // now.
    RunWritesReadingLocked();
    RunQueuedWriteLocked();
    if (m_lender == src && !src->m_queued)
        return true; // neither was written since the last copy, or they would share no more
    // This texture's content is replaced whole: it stops sharing whatever it shared, so a write queued on the
    // texture it shared goes in place now.
    if (m_borrower != nullptr)
        Unshare(this, m_borrower, this, true);
    if (m_lender != nullptr)
        Unshare(m_lender, this, this, true);
    // The copy must show src as it is after its queued write, so that write runs before the
    // storage is shared.
    src->RunQueuedWriteLocked();
    // A pinned texture has given out its address, and writes through it would show in the other
    // texture; a map has the same problem. A source has at most one borrower and can't be a
    // borrower itself, so sharing stays in pairs and Unshare has two textures to deal with.
    if (m_pinned || src->m_pinned || src->m_lender != nullptr || src->m_borrower != nullptr || IsMapped() ||
        src->IsMapped())
        return false;
    // Plain pointers without references: whichever of the two is destroyed first cuts the link in
    // its destructor.
    m_lender = src;
    src->m_borrower = this;
    m_view.store(src->m_own, std::memory_order_release);
    m_sharing = true;
    src->m_sharing = true;
    return true;
}

// Puts off a write that replaces this texture while a staging texture still reads its old content.
// When that staging texture is copied into again, ShareFrom lets go of the storage, the write runs
// in place and the storage is shared anew, with no pixels copied and no blocks exchanged.
bool CTexture2D::DeferWrite(CTexture2D *src, std::function<void(const BYTE *, BYTE *)> write)
{
    std::lock_guard<std::recursive_mutex> lock(g_shareMutex);
    // Without a borrower there is nothing to gain from waiting, and a pinned or mapped texture may
    // be read directly through its address. False means that nothing was queued and write was not
    // called.
    if (src == this || m_pinned || m_desc.ArraySize != 1 || m_borrower == nullptr || IsMapped() ||
        m_borrower->IsMapped())
        return false;
    // Whatever reads this texture reads it before this write; the write reads the source as it is now.
    RunWritesReadingLocked();
    // The source is brought up to date now. If it is changed later, its BeginWrite first runs the
    // writes that read it, so this write still sees the content of this moment.
    src->RunQueuedWriteLocked();
    // Keeps the source alive until the write has run or is dropped. Taken before the older source
    // is released below, because both may be the same texture.
    src->AddRef();
    if (m_queued)
    {
        // An earlier queued write that this one replaces whole; nothing read it.
        m_writeSource->Release();
        g_queued.erase(std::find(g_queued.begin(), g_queued.end(), this));
        --g_queuedCount;
    }
    m_writeSource = src;
    m_write = std::move(write);
    m_queued = true;
    g_queued.push_back(this);
    ++g_queuedCount;
    return true;
}

void CTexture2D::RunQueuedWrite()
{
    std::lock_guard<std::recursive_mutex> lock(g_shareMutex);
    RunQueuedWriteLocked();
}

void CTexture2D::RunQueuedWriteLocked()
{
    if (!m_queued)
        return;
    OrvexD3D11EngineWork engine;
    // The write is taken off the list before it runs, so a nested call for this texture finds
    // nothing queued and doesn't run it twice.
    g_queued.erase(std::find(g_queued.begin(), g_queued.end(), this));
    --g_queuedCount;
    m_queued = false;
    // A staging texture still reads the content this write replaces: the write goes to storage of this texture's own.
    if (m_borrower != nullptr)
        Unshare(this, m_borrower, this, true);
    // Moved to a local so that the members are already reset while it runs; its captured data is
    // freed when this method returns.
    std::function<void(const BYTE *, BYTE *)> write = std::move(m_write);
    m_write = nullptr;
    CTexture2D *source = m_writeSource;
    m_writeSource = nullptr;
    write(source->Data(), m_own);
    // After the write, since this may be the last reference to the pixels it has just read.
    source->Release();
}

// Runs the queued writes that use this texture as their source. The caller must hold its own
// reference to the texture, because each finished write drops one.
void CTexture2D::RunWritesReadingLocked()
{
    for (size_t i = 0; i < g_queued.size();)
    {
        if (g_queued[i]->m_writeSource == this)
        {
            g_queued[i]->RunQueuedWriteLocked();
            // Running a write changes g_queued, and releasing textures may remove further entries,
            // so the index no longer means anything and the search starts over. Each run takes out
            // its own entry, so the list shrinks.
            i = 0;
        }
        else
            ++i;
    }
}

// For callers that get the address to keep. Pending writes land and sharing ends with the content
// preserved; m_pinned then makes ShareFrom and DeferWrite refuse this texture for the rest of its
// life, so its storage doesn't move again.
void CTexture2D::Pin()
{
    std::lock_guard<std::recursive_mutex> lock(g_shareMutex);
    RunWritesReadingLocked();
    RunQueuedWriteLocked();
    m_pinned = true;
    if (m_borrower != nullptr)
        Unshare(this, m_borrower, this, false);
    if (m_lender != nullptr)
        Unshare(m_lender, this, this, false);
}

} // namespace orvex::d3d11

STDAPI D3D11CreateDevice(IDXGIAdapter *pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
                         const D3D_FEATURE_LEVEL *pFeatureLevels, UINT FeatureLevels, UINT SDKVersion,
                         ID3D11Device **ppDevice, D3D_FEATURE_LEVEL *pFeatureLevel,
                         ID3D11DeviceContext **ppImmediateContext)
{
    // Cleared before the arguments are checked, so a failed call leaves null pointers and not
    // stale ones.
    if (ppDevice != nullptr)
        *ppDevice = nullptr;
    if (ppImmediateContext != nullptr)
        *ppImmediateContext = nullptr;
    // A given adapter requires the UNKNOWN driver type and a missing one requires HARDWARE. The
    // list of feature levels and its length must both be present or both absent.
    if (SDKVersion != D3D11_SDK_VERSION || Software != nullptr ||
        (pAdapter != nullptr && DriverType != D3D_DRIVER_TYPE_UNKNOWN) ||
        (pAdapter == nullptr && DriverType != D3D_DRIVER_TYPE_HARDWARE) ||
        (pFeatureLevels == nullptr) != (FeatureLevels == 0))
        return E_INVALIDARG;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_1;
    if (pFeatureLevels != nullptr)
    {
        const D3D_FEATURE_LEVEL *end = pFeatureLevels + FeatureLevels;
        // Takes the first supported level in the caller's order, not the highest: a list of 10_1,
        // 11_0, 11_1 gives 11_0.
        const D3D_FEATURE_LEVEL *found = std::find_if(pFeatureLevels, end, [](D3D_FEATURE_LEVEL l) {
            return l == D3D_FEATURE_LEVEL_11_1 || l == D3D_FEATURE_LEVEL_11_0;
        });
        if (found == end)
            return DXGI_ERROR_UNSUPPORTED;
        level = *found;
    }
    // A machine whose graphics device is gone makes no device; only a fault armed with this name fails here.
    if (OrvexFaultHitNamed(ORVEX_FAULT_D3D_REMOVED, "D3D11CreateDevice"))
        return DXGI_ERROR_DEVICE_REMOVED;
    if (pFeatureLevel != nullptr)
        *pFeatureLevel = level;
    // No output was asked for, so no device is made, though the chosen level has been reported
    // above.
    if (ppDevice == nullptr && ppImmediateContext == nullptr)
        return S_FALSE;
    // A hardware device without an adapter runs on the first display adapter, as the platform's default does.
    IDXGIFactory1 *factory = nullptr;
    // Stays null if there is no factory or no adapter. The device is still created then, and its
    // GetAdapter answers DXGI_ERROR_NOT_FOUND.
    IDXGIAdapter1 *first = nullptr;
    if (pAdapter == nullptr && SUCCEEDED(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void **>(&factory))))
    {
        factory->EnumAdapters1(0, &first);
        factory->Release();
    }
    auto *device = new (std::nothrow) CDevice(level, Flags, pAdapter != nullptr ? pAdapter : first);
    // The device took its own reference in its constructor, so the one from EnumAdapters1 is
    // dropped, also when the allocation failed.
    if (first != nullptr)
        first->Release();
    if (device == nullptr)
        return E_OUTOFMEMORY;
    // If only the context is wanted, the count goes from 1 to 2 here and back to 1 in the Release
    // below, and the caller's context then keeps the device alive.
    if (ppImmediateContext != nullptr)
        device->GetImmediateContext(ppImmediateContext);
    if (ppDevice != nullptr)
        *ppDevice = device;
    else
        device->Release();
    return S_OK;
}

extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11GetTextureMemory(ID3D11Texture2D *texture, BYTE **data, UINT *rowPitch,
                                                                 UINT *size)
{
    CTexture2D *impl = CTexture2D::FromResource(texture);
    if (impl == nullptr)
        return E_INVALIDARG;
    // Comes before the address is read, because ending the sharing can move the texture to another
    // block. The price is that this texture takes no further part in sharing. Each output may be
    // null.
    impl->Pin();
    if (data != nullptr)
        *data = impl->Data();
    if (rowPitch != nullptr)
        *rowPitch = impl->Pitch();
    if (size != nullptr)
        *size = impl->Size();
    return S_OK;
}

// The counterpart for a single write: it separates the storage but doesn't pin, so the address is
// good for this write and must not be kept. A later copy may share the block, and a write after
// that may move it.
extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11GetSubresourceMemoryToWrite(ID3D11Resource *resource, UINT subresource,
                                                                            BOOL whole, BYTE **data, UINT *rowPitch,
                                                                            UINT *size)
{
    CTexture2D *texture = CTexture2D::FromResource(resource);
    if (texture == nullptr || subresource >= texture->Desc().ArraySize)
        return E_INVALIDARG;
    // The caller replaces one slice, so whole can be passed on only when that slice is the entire
    // texture; otherwise the other slices could lose their content.
    texture->BeginWrite(whole && texture->Desc().ArraySize == 1);
    if (data != nullptr)
        *data = texture->Data(subresource);
    if (rowPitch != nullptr)
        *rowPitch = texture->Pitch();
    if (size != nullptr)
        *size = texture->Size();
    return S_OK;
}

// Hands a write that replaces all of destination to DeferWrite. S_OK means that it is queued and
// will run later, S_FALSE that it was not taken and hasn't run, so destination is unchanged by it.
extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11QueueWholeWrite(ID3D11Resource *destination, ID3D11Resource *source,
                                                                OrvexD3D11WholeWrite write, const void *context,
                                                                UINT bytes)
{
    CTexture2D *dst = CTexture2D::FromResource(destination);
    CTexture2D *src = CTexture2D::FromResource(source);
    if (dst == nullptr || src == nullptr || dst == src || write == nullptr || (context == nullptr && bytes != 0) ||
        dst->Desc().ArraySize != 1)
        return E_INVALIDARG;
    // The write may run long after this call has returned, so the context bytes are copied. A
    // pointer inside them isn't followed: what it refers to must live until the write has run or
    // is dropped.
    std::vector<BYTE> held(static_cast<const BYTE *>(context), static_cast<const BYTE *>(context) + bytes);
    // The pitches are fixed when a texture is allocated, so they can be captured now. The
    // addresses can't, because storage may change hands before the write runs.
    const UINT sourcePitch = src->Pitch(), pitch = dst->Pitch();
    if (dst->DeferWrite(src, [write, held = std::move(held), sourcePitch, pitch](const BYTE *s, BYTE *d) {
            write(held.data(), s, sourcePitch, d, pitch);
        }))
        return S_OK;
    return S_FALSE;
}

extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11RunQueuedWrite(ID3D11Resource *resource)
{
    CTexture2D *texture = CTexture2D::FromResource(resource);
    if (texture == nullptr)
        return E_INVALIDARG;
    // Forces the write to happen now; without a queued write this does nothing and still succeeds.
    texture->RunQueuedWrite();
    return S_OK;
}

extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11GetSubresourceMemory(ID3D11Resource *resource, UINT subresource,
                                                                     BYTE **data, UINT *rowPitch, UINT *size)
{
    BYTE *p = nullptr;
    UINT pitch = 0, bytes = 0;
    // A buffer has the single subresource 0. With another number it falls through to the texture
    // test, where the cast gives null, and the call fails.
    if (CBuffer *buffer = CBuffer::FromResource(resource); buffer != nullptr && subresource == 0)
    {
        p = buffer->Data();
        pitch = bytes = buffer->Desc().ByteWidth;
    }
    else if (CTexture2D *texture = CTexture2D::FromResource(resource);
             texture != nullptr && subresource < texture->Desc().ArraySize)
    {
        // The address is handed out for unknown use, so the texture is pinned first, as in
        // OrvexD3D11GetTextureMemory.
        texture->Pin();
        p = texture->Data(subresource);
        pitch = texture->Pitch();
        bytes = texture->Size();
    }
    else
        return E_INVALIDARG;
    if (data != nullptr)
        *data = p;
    if (rowPitch != nullptr)
        *rowPitch = pitch;
    if (size != nullptr)
        *size = bytes;
    return S_OK;
}

namespace orvex::d3d11
{
// Gives null for a null device or one of another class. The state is a member of the device, so
// the pointer is valid only while the device is held.
CVideoState *VideoStateOf(ID3D11Device *device)
{
    auto *impl = device != nullptr ? dynamic_cast<CDevice *>(device) : nullptr;
    return impl != nullptr ? impl->VideoState() : nullptr;
}
} // namespace orvex::d3d11

extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11RemoveDevice(ID3D11Device *device, HRESULT reason)
{
    auto *impl = device != nullptr ? dynamic_cast<CDevice *>(device) : nullptr;
    // A success code is refused because Removed tests for failure: the device would go on working.
    // Unlike RemoveAll, this affects the one device.
    if (impl == nullptr || SUCCEEDED(reason))
        return E_INVALIDARG;
    impl->Remove(reason);
    return S_OK;
}

extern "C" ORVEX_PLATFORM_API void OrvexD3D11SetCopyLatency(ID3D11Device *device, UINT polls)
{
    // A null device needs no test of its own, as dynamic_cast of null gives null. With 0 polls,
    // maps after a copy succeed at once.
    if (auto *impl = dynamic_cast<CDevice *>(device))
        impl->SetCopyLatency(polls);
}

extern "C" ORVEX_PLATFORM_API UINT64 OrvexD3D11GetCopyCount(ID3D11Device *device)
{
    auto *impl = device != nullptr ? dynamic_cast<CDevice *>(device) : nullptr;
    return impl != nullptr ? impl->Copies() : 0;
}

extern "C" ORVEX_PLATFORM_API UINT OrvexD3D11GetKeptStagingCount(ID3D11Device *device)
{
    auto *impl = device != nullptr ? dynamic_cast<CDevice *>(device) : nullptr;
    return impl != nullptr ? impl->KeptStagingCount() : 0;
}

namespace
{
// Sum over all threads, added to when a thread's outermost piece of work ends. Work still running
// isn't in it yet.
std::atomic<UINT64> g_engineNanoseconds{0};
// Nesting depth and start time are kept per thread, since the clock used below counts the CPU time
// of the calling thread only.
thread_local int t_engineDepth = 0;
thread_local UINT64 t_engineStart = 0;

UINT64 ThreadCpuNanoseconds()
{
    timespec ts{};
    // CPU time and not elapsed time, so waiting for a lock adds next to nothing.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<UINT64>(ts.tv_sec) * 1000000000ull + static_cast<UINT64>(ts.tv_nsec);
}
} // namespace

extern "C" ORVEX_PLATFORM_API UINT64 OrvexD3D11GetEngineCpuNanoseconds()
{
    return g_engineNanoseconds.load();
}

extern "C" ORVEX_PLATFORM_API void OrvexD3D11BeginEngineWork()
{
    // Only the outermost begin takes the time. With begin, begin, end, end, the inner pair just
    // moves the depth from 1 to 2 and back, and its time is counted once as part of the outer
    // pair. Begin and end must be called on the same thread.
    if (t_engineDepth++ == 0)
        t_engineStart = ThreadCpuNanoseconds();
}

extern "C" ORVEX_PLATFORM_API void OrvexD3D11EndEngineWork()
{
    // An end without its begin is ignored.
    if (t_engineDepth == 0)
        return;
    if (--t_engineDepth == 0)
        g_engineNanoseconds += ThreadCpuNanoseconds() - t_engineStart;
}

// Bytes of pixels in one row, without padding. For the two-plane formats it holds for chroma rows
// too: they have half the samples across but two values in each. P010 with a width of 1920 gives
// 3840.
extern "C" ORVEX_PLATFORM_API UINT OrvexD3D11RowBytes(DXGI_FORMAT format, UINT width)
{
    switch (format)
    {
    case DXGI_FORMAT_NV12:
    case DXGI_FORMAT_420_OPAQUE:
    case DXGI_FORMAT_R8_UNORM:
    case DXGI_FORMAT_A8_UNORM:
    case DXGI_FORMAT_P8:
        return width;
    case DXGI_FORMAT_P010:
    case DXGI_FORMAT_YUY2:
    case DXGI_FORMAT_R8G8_B8G8_UNORM:
    case DXGI_FORMAT_R8G8_UNORM:
    case DXGI_FORMAT_R8G8_SNORM:
        return width * 2;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8X8_UNORM:
    case DXGI_FORMAT_R32_FLOAT:
        return width * 4;
    default:
        // 0 stands for an unsupported format, and IsKnownFormat depends on it. A format added
        // above becomes valid for CreateTexture2D; if it has a chroma plane, OrvexD3D11RowCount
        // needs it too.
        return 0;
    }
}

extern "C" ORVEX_PLATFORM_API UINT OrvexD3D11RowCount(DXGI_FORMAT format, UINT height)
{
    // The chroma plane adds half as many rows, rounded up: a height of 1080 gives 1620, and 5
    // gives 5 + 3 = 8. The copy methods recognise two-plane formats by this result differing from
    // the height.
    if (format == DXGI_FORMAT_NV12 || format == DXGI_FORMAT_P010 || format == DXGI_FORMAT_420_OPAQUE)
        return height + (height + 1) / 2;
    return height;
}
