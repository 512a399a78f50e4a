// COM core of the platform stand-in: IUnknown, IClassFactory, interface ids and ComPtr.
#pragma once

#include <platform/types.h>

#include <memory>
#include <type_traits>
#include <utility>

// Interface ids are bound to interface types so that __uuidof(T) and IID_PPV_ARGS work as on Windows.
template <class T> struct OrvexInterfaceId;

#define ORVEX_DECLARE_IID(iface, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                          \
    DEFINE_GUID(IID_##iface, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8);                                            \
    template <> struct OrvexInterfaceId<iface>                                                                       \
    {                                                                                                                \
        static constexpr const GUID& value = IID_##iface;                                                            \
    }

#define __uuidof(T) (OrvexInterfaceId<std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<T>>>>::value)

struct IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

    template <class Q> HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }
};
ORVEX_DECLARE_IID(IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};
ORVEX_DECLARE_IID(IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

template <class T> void** IID_PPV_ARGS_Helper(T** pp)
{
    return reinterpret_cast<void**>(pp);
}
#define IID_PPV_ARGS(ppType)                                                                                         \
    OrvexInterfaceId<std::remove_cv_t<std::remove_reference_t<decltype(**(ppType))>>>::value,                        \
        IID_PPV_ARGS_Helper(ppType)

template <class T> inline void SafeRelease(T*& p)
{
    if (p != nullptr)
    {
        p->Release();
        p = nullptr;
    }
}

namespace Microsoft::WRL
{
template <class C> class ComPtrRef
{
  public:
    using T = typename C::InterfaceType;
    explicit ComPtrRef(C* p) noexcept : m_p(p)
    {
    }
    operator T**() const noexcept
    {
        return m_p->ReleaseAndGetAddressOf();
    }
    operator void**() const noexcept
    {
        return reinterpret_cast<void**>(m_p->ReleaseAndGetAddressOf());
    }
    operator C*() const noexcept
    {
        m_p->Reset();
        return m_p;
    }
    T* operator*() const noexcept
    {
        return m_p->Get();
    }

  private:
    C* m_p;
};

// Smart pointer holding one reference, with the Windows Runtime Library's names.
template <class T> class ComPtr
{
  public:
    typedef T InterfaceType;

    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept
    {
    }
    ComPtr(T* p) noexcept : m_ptr(p)
    {
        InternalAddRef();
    }
    ComPtr(const ComPtr& other) noexcept : m_ptr(other.m_ptr)
    {
        InternalAddRef();
    }
    template <class U> ComPtr(const ComPtr<U>& other) noexcept : m_ptr(other.Get())
    {
        InternalAddRef();
    }
    ComPtr(ComPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }
    ~ComPtr()
    {
        InternalRelease();
    }

    ComPtr& operator=(std::nullptr_t) noexcept
    {
        InternalRelease();
        return *this;
    }
    ComPtr& operator=(T* p) noexcept
    {
        if (m_ptr != p)
        {
            ComPtr(p).Swap(*this);
        }
        return *this;
    }
    ComPtr& operator=(const ComPtr& other) noexcept
    {
        if (m_ptr != other.m_ptr)
        {
            ComPtr(other).Swap(*this);
        }
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != std::addressof(other))
        {
            ComPtr(std::move(other)).Swap(*this);
        }
        return *this;
    }

    T* Get() const noexcept
    {
        return m_ptr;
    }
    T* operator->() const noexcept
    {
        return m_ptr;
    }
    explicit operator bool() const noexcept
    {
        return m_ptr != nullptr;
    }
    T** GetAddressOf() noexcept
    {
        return &m_ptr;
    }
    T* const* GetAddressOf() const noexcept
    {
        return &m_ptr;
    }
    T** ReleaseAndGetAddressOf() noexcept
    {
        InternalRelease();
        return &m_ptr;
    }
    // &p releases what p holds and converts to T**, void** or ComPtr<T>*, as the Windows Runtime Library's does.
    ComPtrRef<ComPtr> operator&() noexcept
    {
        return ComPtrRef<ComPtr>(this);
    }
    void Attach(T* p) noexcept
    {
        InternalRelease();
        m_ptr = p;
    }
    T* Detach() noexcept
    {
        return std::exchange(m_ptr, nullptr);
    }
    ULONG Reset() noexcept
    {
        return InternalRelease();
    }
    void Swap(ComPtr& other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
    }
    HRESULT CopyTo(T** pp) const noexcept
    {
        if (pp == nullptr)
            return E_POINTER;
        InternalAddRef();
        *pp = m_ptr;
        return S_OK;
    }
    template <class U> HRESULT As(ComPtrRef<ComPtr<U>> out) const noexcept
    {
        return As(static_cast<ComPtr<U>*>(out));
    }
    template <class U> HRESULT As(ComPtr<U>* out) const noexcept
    {
        if (m_ptr == nullptr)
            return E_POINTER;
        return m_ptr->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
    }
    HRESULT AsIID(REFIID riid, ComPtr<IUnknown>* out) const noexcept
    {
        if (m_ptr == nullptr)
            return E_POINTER;
        return m_ptr->QueryInterface(riid, reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
    }

  private:
    void InternalAddRef() const noexcept
    {
        if (m_ptr != nullptr)
            m_ptr->AddRef();
    }
    ULONG InternalRelease() noexcept
    {
        ULONG count = 0;
        if (T* p = std::exchange(m_ptr, nullptr))
            count = p->Release();
        return count;
    }

    T* m_ptr = nullptr;
};

template <class T, class U> bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) noexcept
{
    return static_cast<const void*>(a.Get()) == static_cast<const void*>(b.Get());
}
template <class T> bool operator==(const ComPtr<T>& a, std::nullptr_t) noexcept
{
    return a.Get() == nullptr;
}
} // namespace Microsoft::WRL

using Microsoft::WRL::ComPtr;
