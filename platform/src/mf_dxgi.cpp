// Media buffers over stand-in textures and the graphics device manager.
#include "d3d11_impl.h"
#include "mf_attributes_impl.h"

#include <platform/files.h>
#include <platform/mf_dxgi.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

using namespace orvex::mf;
using orvex::d3d11::CTexture2D;

namespace
{

class CDXGISurfaceBuffer final : public IMFMediaBuffer, public IMF2DBuffer2, public IMFDXGIBuffer
{
  public:
    CDXGISurfaceBuffer(CTexture2D *texture, UINT subresource, BOOL bottomUp)
        : m_texture(texture), m_subresource(subresource), m_bottomUp(bottomUp != FALSE)
    {
        m_texture->AddRef();
        // The buffer's locks hand out the texture's memory, which must stay where its content is.
        m_texture->Pin();
        const D3D11_TEXTURE2D_DESC &d = m_texture->Desc();
        m_rowBytes = OrvexD3D11RowBytes(d.Format, d.Width);
        m_rows = OrvexD3D11RowCount(d.Format, d.Height);
        m_maxLength = m_rowBytes * m_rows;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IMFMediaBuffer, IMF2DBuffer, IMF2DBuffer2, IMFDXGIBuffer>(this, riid, ppv);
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

    // IMFMediaBuffer: the packed rows, copied out at the first lock and back at the last unlock.
    STDMETHODIMP Lock(BYTE **ppbBuffer, DWORD *pcbMaxLength, DWORD *pcbCurrentLength) override
    {
        if (ppbBuffer == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_locks2D != 0)
            return MF_E_INVALIDREQUEST;
        if (m_locks == 0)
        {
            try
            {
                m_packed.resize(m_maxLength);
            }
            catch (const std::bad_alloc &)
            {
                return E_OUTOFMEMORY;
            }
            ForEachRow([&](UINT memoryRow, BYTE *row) {
                std::memcpy(m_packed.data() + static_cast<size_t>(memoryRow) * m_rowBytes, row, m_rowBytes);
            });
        }
        ++m_locks;
        *ppbBuffer = m_packed.data();
        if (pcbMaxLength != nullptr)
            *pcbMaxLength = m_maxLength;
        if (pcbCurrentLength != nullptr)
            *pcbCurrentLength = m_currentLength;
        return S_OK;
    }
    STDMETHODIMP Unlock() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_locks == 0)
            return MF_E_INVALIDREQUEST;
        if (--m_locks == 0)
        {
            ForEachRow([&](UINT memoryRow, BYTE *row) {
                std::memcpy(row, m_packed.data() + static_cast<size_t>(memoryRow) * m_rowBytes, m_rowBytes);
            });
            m_packed.clear();
            m_packed.shrink_to_fit();
        }
        return S_OK;
    }
    STDMETHODIMP GetCurrentLength(DWORD *pcbCurrentLength) override
    {
        if (pcbCurrentLength == nullptr)
            return E_POINTER;
        *pcbCurrentLength = m_currentLength;
        return S_OK;
    }
    STDMETHODIMP SetCurrentLength(DWORD cbCurrentLength) override
    {
        if (cbCurrentLength > m_maxLength)
            return E_INVALIDARG;
        m_currentLength = cbCurrentLength;
        return S_OK;
    }
    STDMETHODIMP GetMaxLength(DWORD *pcbMaxLength) override
    {
        if (pcbMaxLength == nullptr)
            return E_POINTER;
        *pcbMaxLength = m_maxLength;
        return S_OK;
    }

    // IMF2DBuffer: the texture's own rows.
    STDMETHODIMP Lock2D(BYTE **ppbScanline0, LONG *plPitch) override
    {
        if (ppbScanline0 == nullptr || plPitch == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_locks != 0)
            return MF_E_INVALIDREQUEST;
        ++m_locks2D;
        Scanline0(ppbScanline0, plPitch);
        return S_OK;
    }
    STDMETHODIMP Unlock2D() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_locks2D == 0)
            return MF_E_INVALIDREQUEST;
        --m_locks2D;
        return S_OK;
    }
    STDMETHODIMP GetScanline0AndPitch(BYTE **pbScanline0, LONG *plPitch) override
    {
        if (pbScanline0 == nullptr || plPitch == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_locks2D == 0)
            return MF_E_INVALIDREQUEST;
        Scanline0(pbScanline0, plPitch);
        return S_OK;
    }
    STDMETHODIMP IsContiguousFormat(BOOL *pfIsContiguous) override
    {
        if (pfIsContiguous == nullptr)
            return E_POINTER;
        *pfIsContiguous = FALSE;
        return S_OK;
    }
    STDMETHODIMP GetContiguousLength(DWORD *pcbLength) override
    {
        if (pcbLength == nullptr)
            return E_POINTER;
        *pcbLength = m_maxLength;
        return S_OK;
    }
    STDMETHODIMP ContiguousCopyTo(BYTE *pbDestBuffer, DWORD cbDestBuffer) override
    {
        if (pbDestBuffer == nullptr)
            return E_POINTER;
        if (cbDestBuffer < m_maxLength)
            return E_INVALIDARG;
        ForEachRow([&](UINT memoryRow, BYTE *row) {
            std::memcpy(pbDestBuffer + static_cast<size_t>(memoryRow) * m_rowBytes, row, m_rowBytes);
        });
        return S_OK;
    }
    STDMETHODIMP ContiguousCopyFrom(const BYTE *pbSrcBuffer, DWORD cbSrcBuffer) override
    {
        if (pbSrcBuffer == nullptr)
            return E_POINTER;
        if (cbSrcBuffer < m_maxLength)
            return E_INVALIDARG;
        ForEachRow([&](UINT memoryRow, BYTE *row) {
            std::memcpy(row, pbSrcBuffer + static_cast<size_t>(memoryRow) * m_rowBytes, m_rowBytes);
        });
        return S_OK;
    }
    STDMETHODIMP Lock2DSize(MF2DBuffer_LockFlags, BYTE **ppbScanline0, LONG *plPitch, BYTE **ppbBufferStart,
                            DWORD *pcbBufferLength) override
    {
        if (ppbBufferStart == nullptr || pcbBufferLength == nullptr)
            return E_POINTER;
        HRESULT hr = Lock2D(ppbScanline0, plPitch);
        if (SUCCEEDED(hr))
        {
            *ppbBufferStart = m_texture->Data();
            *pcbBufferLength = m_texture->Size();
        }
        return hr;
    }
    STDMETHODIMP Copy2DTo(IMF2DBuffer2 *pDestBuffer) override
    {
        if (pDestBuffer == nullptr)
            return E_POINTER;
        std::vector<BYTE> packed;
        try
        {
            packed.resize(m_maxLength);
        }
        catch (const std::bad_alloc &)
        {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = ContiguousCopyTo(packed.data(), m_maxLength);
        return SUCCEEDED(hr) ? pDestBuffer->ContiguousCopyFrom(packed.data(), m_maxLength) : hr;
    }

    // IMFDXGIBuffer
    STDMETHODIMP GetResource(REFIID riid, LPVOID *ppvObject) override
    {
        return m_texture->QueryInterface(riid, ppvObject);
    }
    STDMETHODIMP GetSubresourceIndex(UINT *puSubresource) override
    {
        if (puSubresource == nullptr)
            return E_POINTER;
        *puSubresource = m_subresource;
        return S_OK;
    }
    STDMETHODIMP GetUnknown(REFIID guid, REFIID riid, LPVOID *ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_unknowns.find(guid);
        if (it == m_unknowns.end())
            return MF_E_NOT_FOUND;
        return it->second->QueryInterface(riid, ppvObject);
    }
    STDMETHODIMP SetUnknown(REFIID guid, IUnknown *pUnkData) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_unknowns.find(guid);
        if (pUnkData == nullptr)
        {
            if (it == m_unknowns.end())
                return MF_E_NOT_FOUND;
            it->second->Release();
            m_unknowns.erase(it);
            return S_OK;
        }
        if (it != m_unknowns.end())
            return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
        try
        {
            m_unknowns.emplace(guid, pUnkData);
        }
        catch (const std::bad_alloc &)
        {
            return E_OUTOFMEMORY;
        }
        pUnkData->AddRef();
        return S_OK;
    }

  private:
    ~CDXGISurfaceBuffer()
    {
        for (auto &entry : m_unknowns)
            entry.second->Release();
        m_texture->Release();
    }

    void Scanline0(BYTE **ppbScanline0, LONG *plPitch) const
    {
        const LONG pitch = static_cast<LONG>(m_texture->Pitch());
        if (m_bottomUp)
        {
            *ppbScanline0 = m_texture->Data() + static_cast<size_t>(m_rows - 1) * m_texture->Pitch();
            *plPitch = -pitch;
        }
        else
        {
            *ppbScanline0 = m_texture->Data();
            *plPitch = pitch;
        }
    }
    // Calls f(row index in memory order, texture row) for every row of the image.
    template <class F> void ForEachRow(F &&f) const
    {
        for (UINT row = 0; row < m_rows; ++row)
            f(row, m_texture->Data() + static_cast<size_t>(row) * m_texture->Pitch());
    }

    struct GuidLess
    {
        bool operator()(const GUID &a, const GUID &b) const
        {
            return std::memcmp(&a, &b, sizeof(GUID)) < 0;
        }
    };

    std::atomic<ULONG> m_refCount{1};
    CTexture2D *m_texture;
    UINT m_subresource;
    bool m_bottomUp;
    UINT m_rowBytes = 0;
    UINT m_rows = 0;
    DWORD m_maxLength = 0;
    std::atomic<DWORD> m_currentLength{0};
    std::mutex m_mutex;
    UINT m_locks = 0;
    UINT m_locks2D = 0;
    std::vector<BYTE> m_packed;
    std::map<GUID, IUnknown *, GuidLess> m_unknowns;
};

class CDXGIDeviceManager final : public IMFDXGIDeviceManager
{
  public:
    explicit CDXGIDeviceManager(UINT token) : m_token(token)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IMFDXGIDeviceManager>(this, riid, ppv);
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
    STDMETHODIMP CloseDeviceHandle(HANDLE hDevice) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handles.erase(Key(hDevice)) != 0 ? S_OK : E_HANDLE;
    }
    STDMETHODIMP GetVideoService(HANDLE hDevice, REFIID riid, void **ppService) override
    {
        if (ppService == nullptr)
            return E_POINTER;
        *ppService = nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        HRESULT hr = CheckHandle(hDevice);
        return FAILED(hr) ? hr : m_device->QueryInterface(riid, ppService);
    }
    STDMETHODIMP LockDevice(HANDLE hDevice, REFIID riid, void **ppUnkDevice, BOOL) override
    {
        return GetVideoService(hDevice, riid, ppUnkDevice);
    }
    STDMETHODIMP OpenDeviceHandle(HANDLE *phDevice) override
    {
        if (phDevice == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_device == nullptr)
            return MF_E_DXGI_DEVICE_NOT_INITIALIZED;
        const UINT_PTR key = ++m_nextHandle;
        m_handles[key] = m_generation;
        *phDevice = reinterpret_cast<HANDLE>(key);
        return S_OK;
    }
    STDMETHODIMP ResetDevice(IUnknown *pUnkDevice, UINT resetToken) override
    {
        if (pUnkDevice == nullptr || resetToken != m_token)
            return E_INVALIDARG;
        ComPtr<ID3D11Device> device;
        if (FAILED(pUnkDevice->QueryInterface(IID_PPV_ARGS(device.ReleaseAndGetAddressOf()))))
            return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_device = device;
        ++m_generation;
        return S_OK;
    }
    STDMETHODIMP TestDevice(HANDLE hDevice) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return CheckHandle(hDevice);
    }
    STDMETHODIMP UnlockDevice(HANDLE hDevice, BOOL) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handles.count(Key(hDevice)) != 0 ? S_OK : E_HANDLE;
    }

  private:
    static UINT_PTR Key(HANDLE h)
    {
        return reinterpret_cast<UINT_PTR>(h);
    }
    // Handles opened before the last ResetDevice answer MF_E_DXGI_NEW_VIDEO_DEVICE, as on the platform.
    HRESULT CheckHandle(HANDLE hDevice) const
    {
        auto it = m_handles.find(Key(hDevice));
        if (it == m_handles.end())
            return E_HANDLE;
        if (it->second != m_generation)
            return MF_E_DXGI_NEW_VIDEO_DEVICE;
        return S_OK;
    }

    std::atomic<ULONG> m_refCount{1};
    const UINT m_token;
    std::mutex m_mutex;
    ComPtr<ID3D11Device> m_device;
    UINT m_generation = 0;
    UINT_PTR m_nextHandle = 0;
    std::map<UINT_PTR, UINT> m_handles;
};

std::atomic<UINT> g_nextToken{0x5EED};

} // namespace

STDAPI MFCreateDXGISurfaceBuffer(REFIID riid, IUnknown *punkSurface, UINT uSubresourceIndex, BOOL fBottomUpWhenLinear,
                                 IMFMediaBuffer **ppBuffer)
{
    if (ppBuffer == nullptr || punkSurface == nullptr)
        return E_POINTER;
    *ppBuffer = nullptr;
    if (riid != IID_ID3D11Texture2D)
        return E_INVALIDARG;
    ComPtr<ID3D11Texture2D> texture;
    HRESULT hr = punkSurface->QueryInterface(IID_PPV_ARGS(texture.ReleaseAndGetAddressOf()));
    if (FAILED(hr))
        return hr;
    CTexture2D *impl = CTexture2D::FromResource(texture.Get());
    if (impl == nullptr || uSubresourceIndex != 0)
        return E_INVALIDARG;
    auto *buffer = new (std::nothrow) CDXGISurfaceBuffer(impl, uSubresourceIndex, fBottomUpWhenLinear);
    if (buffer == nullptr)
        return E_OUTOFMEMORY;
    *ppBuffer = buffer;
    return S_OK;
}

STDAPI MFCreateDXGIDeviceManager(UINT *resetToken, IMFDXGIDeviceManager **ppDeviceManager)
{
    if (resetToken == nullptr || ppDeviceManager == nullptr)
        return E_POINTER;
    *ppDeviceManager = nullptr;
    const UINT token = g_nextToken.fetch_add(7919);
    auto *manager = new (std::nothrow) CDXGIDeviceManager(token);
    if (manager == nullptr)
        return E_OUTOFMEMORY;
    *resetToken = token;
    *ppDeviceManager = manager;
    return S_OK;
}
