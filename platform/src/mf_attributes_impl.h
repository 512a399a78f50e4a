// Shared attribute-store implementation of the media objects (attributes, types, samples, events).
#pragma once

#include <platform/mf.h>

#include <atomic>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

namespace orvex::mf
{

// True for the value types an attribute store accepts.
bool IsAttributeType(VARTYPE vt);
// Equality of two values of the attribute types (strings and blobs by content, interfaces by identity).
bool AttributeValuesEqual(const PROPVARIANT &a, const PROPVARIANT &b);

// Owning PROPVARIANT.
class PropVar
{
  public:
    PropVar()
    {
        PropVariantInit(&m_v);
    }
    ~PropVar()
    {
        PropVariantClear(&m_v);
    }
    PropVar(const PropVar &) = delete;
    PropVar &operator=(const PropVar &) = delete;
    PropVar(PropVar &&other) noexcept : m_v(other.m_v)
    {
        PropVariantInit(&other.m_v);
    }
    PropVar &operator=(PropVar &&other) noexcept
    {
        if (this != &other)
        {
            PropVariantClear(&m_v);
            m_v = other.m_v;
            PropVariantInit(&other.m_v);
        }
        return *this;
    }
    HRESULT CopyFrom(const PROPVARIANT &src)
    {
        PropVariantClear(&m_v);
        return PropVariantCopy(&m_v, &src);
    }
    PROPVARIANT &get()
    {
        return m_v;
    }
    const PROPVARIANT &get() const
    {
        return m_v;
    }

  private:
    PROPVARIANT m_v;
};

struct AttributeItem
{
    GUID key;
    PropVar value;
};

// The store itself: insertion-ordered items under a recursive lock (LockStore holds it across calls).
class AttributeStore
{
  public:
    HRESULT GetItem(REFGUID key, PROPVARIANT *pValue);
    HRESULT GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE *pType);
    HRESULT CompareItem(REFGUID key, REFPROPVARIANT value, BOOL *pbResult);
    HRESULT Compare(IMFAttributes *self, IMFAttributes *pTheirs, MF_ATTRIBUTES_MATCH_TYPE type, BOOL *pbResult);
    HRESULT GetUINT32(REFGUID key, UINT32 *p);
    HRESULT GetUINT64(REFGUID key, UINT64 *p);
    HRESULT GetDouble(REFGUID key, double *p);
    HRESULT GetGUID(REFGUID key, GUID *p);
    HRESULT GetStringLength(REFGUID key, UINT32 *pcch);
    HRESULT GetString(REFGUID key, LPWSTR buffer, UINT32 cchBuffer, UINT32 *pcch);
    HRESULT GetAllocatedString(REFGUID key, LPWSTR *ppwsz, UINT32 *pcch);
    HRESULT GetBlobSize(REFGUID key, UINT32 *pcb);
    HRESULT GetBlob(REFGUID key, UINT8 *buffer, UINT32 cbBuffer, UINT32 *pcb);
    HRESULT GetAllocatedBlob(REFGUID key, UINT8 **ppBuf, UINT32 *pcb);
    HRESULT GetUnknown(REFGUID key, REFIID riid, LPVOID *ppv);
    HRESULT SetItem(REFGUID key, REFPROPVARIANT value);
    HRESULT DeleteItem(REFGUID key);
    HRESULT DeleteAllItems();
    HRESULT SetUINT32(REFGUID key, UINT32 v);
    HRESULT SetUINT64(REFGUID key, UINT64 v);
    HRESULT SetDouble(REFGUID key, double v);
    HRESULT SetGUID(REFGUID key, REFGUID v);
    HRESULT SetString(REFGUID key, LPCWSTR v);
    HRESULT SetBlob(REFGUID key, const UINT8 *buffer, UINT32 cb);
    HRESULT SetUnknown(REFGUID key, IUnknown *v);
    HRESULT LockStore();
    HRESULT UnlockStore();
    HRESULT GetCount(UINT32 *pc);
    HRESULT GetItemByIndex(UINT32 index, GUID *pKey, PROPVARIANT *pValue);
    HRESULT CopyAllItems(IMFAttributes *pDest);

    // Copies of every item, taken under the lock.
    HRESULT Snapshot(std::vector<AttributeItem> &out);

  private:
    AttributeItem *Find(REFGUID key);
    HRESULT SetOwned(REFGUID key, PropVar &&value);
    template <class F> HRESULT WithTyped(REFGUID key, VARTYPE vt, F &&f);

    std::recursive_mutex m_lock;
    std::vector<AttributeItem> m_items;
};

// Implements the IMFAttributes slots of Base over an AttributeStore; reference counting included.
template <class Base> class AttributesImpl : public Base
{
  public:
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

    STDMETHODIMP GetItem(REFGUID key, PROPVARIANT *pValue) override
    {
        return m_store.GetItem(key, pValue);
    }
    STDMETHODIMP GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE *pType) override
    {
        return m_store.GetItemType(key, pType);
    }
    STDMETHODIMP CompareItem(REFGUID key, REFPROPVARIANT value, BOOL *pbResult) override
    {
        return m_store.CompareItem(key, value, pbResult);
    }
    STDMETHODIMP Compare(IMFAttributes *pTheirs, MF_ATTRIBUTES_MATCH_TYPE type, BOOL *pbResult) override
    {
        return m_store.Compare(this, pTheirs, type, pbResult);
    }
    STDMETHODIMP GetUINT32(REFGUID key, UINT32 *p) override
    {
        return m_store.GetUINT32(key, p);
    }
    STDMETHODIMP GetUINT64(REFGUID key, UINT64 *p) override
    {
        return m_store.GetUINT64(key, p);
    }
    STDMETHODIMP GetDouble(REFGUID key, double *p) override
    {
        return m_store.GetDouble(key, p);
    }
    STDMETHODIMP GetGUID(REFGUID key, GUID *p) override
    {
        return m_store.GetGUID(key, p);
    }
    STDMETHODIMP GetStringLength(REFGUID key, UINT32 *pcch) override
    {
        return m_store.GetStringLength(key, pcch);
    }
    STDMETHODIMP GetString(REFGUID key, LPWSTR buffer, UINT32 cchBuffer, UINT32 *pcch) override
    {
        return m_store.GetString(key, buffer, cchBuffer, pcch);
    }
    STDMETHODIMP GetAllocatedString(REFGUID key, LPWSTR *ppwsz, UINT32 *pcch) override
    {
        return m_store.GetAllocatedString(key, ppwsz, pcch);
    }
    STDMETHODIMP GetBlobSize(REFGUID key, UINT32 *pcb) override
    {
        return m_store.GetBlobSize(key, pcb);
    }
    STDMETHODIMP GetBlob(REFGUID key, UINT8 *buffer, UINT32 cbBuffer, UINT32 *pcb) override
    {
        return m_store.GetBlob(key, buffer, cbBuffer, pcb);
    }
    STDMETHODIMP GetAllocatedBlob(REFGUID key, UINT8 **ppBuf, UINT32 *pcb) override
    {
        return m_store.GetAllocatedBlob(key, ppBuf, pcb);
    }
    STDMETHODIMP GetUnknown(REFGUID key, REFIID riid, LPVOID *ppv) override
    {
        return m_store.GetUnknown(key, riid, ppv);
    }
    STDMETHODIMP SetItem(REFGUID key, REFPROPVARIANT value) override
    {
        return m_store.SetItem(key, value);
    }
    STDMETHODIMP DeleteItem(REFGUID key) override
    {
        return m_store.DeleteItem(key);
    }
    STDMETHODIMP DeleteAllItems() override
    {
        return m_store.DeleteAllItems();
    }
    STDMETHODIMP SetUINT32(REFGUID key, UINT32 v) override
    {
        return m_store.SetUINT32(key, v);
    }
    STDMETHODIMP SetUINT64(REFGUID key, UINT64 v) override
    {
        return m_store.SetUINT64(key, v);
    }
    STDMETHODIMP SetDouble(REFGUID key, double v) override
    {
        return m_store.SetDouble(key, v);
    }
    STDMETHODIMP SetGUID(REFGUID key, REFGUID v) override
    {
        return m_store.SetGUID(key, v);
    }
    STDMETHODIMP SetString(REFGUID key, LPCWSTR v) override
    {
        return m_store.SetString(key, v);
    }
    STDMETHODIMP SetBlob(REFGUID key, const UINT8 *buffer, UINT32 cb) override
    {
        return m_store.SetBlob(key, buffer, cb);
    }
    STDMETHODIMP SetUnknown(REFGUID key, IUnknown *v) override
    {
        return m_store.SetUnknown(key, v);
    }
    STDMETHODIMP LockStore() override
    {
        return m_store.LockStore();
    }
    STDMETHODIMP UnlockStore() override
    {
        return m_store.UnlockStore();
    }
    STDMETHODIMP GetCount(UINT32 *pc) override
    {
        return m_store.GetCount(pc);
    }
    STDMETHODIMP GetItemByIndex(UINT32 index, GUID *pKey, PROPVARIANT *pValue) override
    {
        return m_store.GetItemByIndex(index, pKey, pValue);
    }
    STDMETHODIMP CopyAllItems(IMFAttributes *pDest) override
    {
        return m_store.CopyAllItems(pDest);
    }

  protected:
    AttributesImpl() = default;
    virtual ~AttributesImpl() = default;

    AttributeStore m_store;
    std::atomic<ULONG> m_refCount{1};
};

// QueryInterface over a list of interfaces the object is.
template <class... Ifaces, class T> HRESULT QueryInterfaces(T *self, REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown)
        *ppv =
            static_cast<IUnknown *>(static_cast<typename std::tuple_element<0, std::tuple<Ifaces...>>::type *>(self));
    else
        ((riid == __uuidof(Ifaces) && *ppv == nullptr ? (*ppv = static_cast<Ifaces *>(self), 0) : 0), ...);
    if (*ppv == nullptr)
        return E_NOINTERFACE;
    self->AddRef();
    return S_OK;
}

} // namespace orvex::mf
