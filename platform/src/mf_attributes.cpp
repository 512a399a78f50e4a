// Attribute stores and PROPVARIANT handling.
#include "mf_attributes_impl.h"

#include <platform/fault_injection.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

// Implements the COM task allocator functions, the PROPVARIANT clear, copy and compare functions,
// and a keyed attribute store built on top of them. The store keeps its items in one vector
// guarded by a recursive mutex. Setters build an owned value first and hand it to SetOwned, which
// replaces or appends under the lock. Typed getters go through WithTyped, which finds the item,
// checks its type and runs a small reader while the lock is held. Operations that involve a second
// store work from a deep copy taken by Snapshot. MFCreateAttributes at the end hands out a plain
// store object.
extern "C" LPVOID CoTaskMemAlloc(SIZE_T cb)
{
    // A hit at this fault point is reported as an ordinary allocation failure, so callers take
    // their out-of-memory path.
    if (OrvexFaultHit(ORVEX_FAULT_ALLOC, "CoTaskMemAlloc"))
        return nullptr;
    // A request for zero bytes still allocates one byte. A null result therefore means failure,
    // which the blob code below relies on for empty blobs.
    return std::malloc(cb == 0 ? 1 : cb);
}

extern "C" LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb)
{
    // On an injected failure the old block is untouched and still belongs to the caller, just as
    // when realloc itself fails.
    if (OrvexFaultHit(ORVEX_FAULT_ALLOC, "CoTaskMemRealloc"))
        return nullptr;
    // A size of zero shrinks the block to one byte instead of possibly freeing it, so pv never
    // goes away behind a null result.
    return std::realloc(pv, cb == 0 ? 1 : cb);
}

extern "C" void CoTaskMemFree(LPVOID pv)
{
    std::free(pv);
}

// Frees or releases what the variant owns according to its vt, then resets it. Types not listed
// are treated as owning nothing and are only reset. A null pointer is accepted and does nothing.
extern "C" HRESULT PropVariantClear(PROPVARIANT *pvar)
{
    if (pvar == nullptr)
        return S_OK;
    switch (pvar->vt)
    {
    case VT_LPWSTR:
        CoTaskMemFree(pvar->pwszVal);
        break;
    case VT_LPSTR:
        CoTaskMemFree(pvar->pszVal);
        break;
    case VT_CLSID:
        CoTaskMemFree(pvar->puuid);
        break;
    case VT_VECTOR | VT_UI1:
        CoTaskMemFree(pvar->caub.pElems);
        break;
    case VT_BLOB:
        CoTaskMemFree(pvar->blob.pBlobData);
        break;
    case VT_UNKNOWN:
        if (pvar->punkVal != nullptr)
            pvar->punkVal->Release();
        break;
    default:
        break;
    }
    // Resetting to the empty state drops the stale pointer, so a second clear of the same variant
    // frees nothing twice.
    PropVariantInit(pvar);
    return S_OK;
}

namespace
{
// Copies count elements into a block from CoTaskMemAlloc, to be freed with CoTaskMemFree. With a
// count of zero the result is still a non-null block and src is not read, so src may be null then.
// T must be safe to copy byte by byte.
template <class T> T *DuplicateBytes(const T *src, size_t count)
{
    T *dst = static_cast<T *>(CoTaskMemAlloc(count * sizeof(T)));
    if (dst != nullptr && count != 0)
        std::memcpy(dst, src, count * sizeof(T));
    return dst;
}
} // namespace

// Makes a deep copy: strings, GUIDs and byte arrays get their own blocks, while an interface
// pointer is shared with one more reference. The old content of pvarDest is overwritten without
// being released, so the caller passes an empty or cleared variant.
extern "C" HRESULT PropVariantCopy(PROPVARIANT *pvarDest, const PROPVARIANT *pvarSrc)
{
    if (pvarDest == nullptr || pvarSrc == nullptr)
        return E_POINTER;
    // The shallow copy brings over vt, sizes and plain numbers; the cases below then replace the
    // pointers that must not be shared. Working on a local leaves pvarDest unchanged when an
    // allocation fails.
    PROPVARIANT copy = *pvarSrc;
    switch (pvarSrc->vt)
    {
    case VT_LPWSTR:
        if (pvarSrc->pwszVal != nullptr)
        {
            // The extra element is the terminator: a string of 3 characters copies 4. A null
            // string pointer skips this and stays null in the copy.
            copy.pwszVal = DuplicateBytes(pvarSrc->pwszVal, std::wcslen(pvarSrc->pwszVal) + 1);
            if (copy.pwszVal == nullptr)
                return E_OUTOFMEMORY;
        }
        break;
    case VT_LPSTR:
        if (pvarSrc->pszVal != nullptr)
        {
            copy.pszVal = DuplicateBytes(pvarSrc->pszVal, std::strlen(pvarSrc->pszVal) + 1);
            if (copy.pszVal == nullptr)
                return E_OUTOFMEMORY;
        }
        break;
    case VT_CLSID:
        if (pvarSrc->puuid != nullptr)
        {
            copy.puuid = DuplicateBytes(pvarSrc->puuid, 1);
            if (copy.puuid == nullptr)
                return E_OUTOFMEMORY;
        }
        break;
    case VT_VECTOR | VT_UI1:
        copy.caub.pElems = DuplicateBytes(pvarSrc->caub.pElems, pvarSrc->caub.cElems);
        // An empty array also yields a non-null block, so null here can only mean that memory ran
        // out.
        if (copy.caub.pElems == nullptr)
            return E_OUTOFMEMORY;
        break;
    case VT_BLOB:
        copy.blob.pBlobData = DuplicateBytes(pvarSrc->blob.pBlobData, pvarSrc->blob.cbSize);
        if (copy.blob.pBlobData == nullptr)
            return E_OUTOFMEMORY;
        break;
    case VT_UNKNOWN:
        if (pvarSrc->punkVal != nullptr)
            pvarSrc->punkVal->AddRef();
        break;
    default:
        break;
    }
    *pvarDest = copy;
    return S_OK;
}

// Gives a negative, zero or positive result. Different types are ordered by vt alone and never
// converted, so a VT_UI4 of 7 and a VT_I4 of 7 are unequal.
extern "C" int PropVariantCompare(REFPROPVARIANT a, REFPROPVARIANT b)
{
    if (a.vt != b.vt)
        return a.vt < b.vt ? -1 : 1;
    switch (a.vt)
    {
    case VT_EMPTY:
    case VT_NULL:
        return 0;
    case VT_UI4:
        return a.ulVal == b.ulVal ? 0 : (a.ulVal < b.ulVal ? -1 : 1);
    case VT_I4:
        return a.lVal == b.lVal ? 0 : (a.lVal < b.lVal ? -1 : 1);
    case VT_UI8:
        return a.uhVal.QuadPart == b.uhVal.QuadPart ? 0 : (a.uhVal.QuadPart < b.uhVal.QuadPart ? -1 : 1);
    case VT_I8:
        return a.hVal.QuadPart == b.hVal.QuadPart ? 0 : (a.hVal.QuadPart < b.hVal.QuadPart ? -1 : 1);
    case VT_R8:
        return a.dblVal == b.dblVal ? 0 : (a.dblVal < b.dblVal ? -1 : 1);
    case VT_LPWSTR:
        // wcscmp must not be given a null pointer, so a null string is swapped for a literal
        // first.
        return std::wcscmp(a.pwszVal ? a.pwszVal : L"", b.pwszVal ? b.pwszVal : L"");
    case VT_LPSTR:
        return std::strcmp(a.pszVal ? a.pszVal : "", b.pszVal ? b.pszVal : "");
    case VT_CLSID:
        // A null GUID pointer sorts before a non-null one, and two nulls are equal. Otherwise the
        // order is that of the raw bytes in memory.
        if (a.puuid == nullptr || b.puuid == nullptr)
            return a.puuid == b.puuid ? 0 : (a.puuid == nullptr ? -1 : 1);
        return std::memcmp(a.puuid, b.puuid, sizeof(GUID));
    case VT_VECTOR | VT_UI1:
        // Length decides before content: two bytes {9, 9} sort before three bytes {0, 0, 0}. With
        // equal lengths of zero the pointers are not touched, since they may be null.
        if (a.caub.cElems != b.caub.cElems)
            return a.caub.cElems < b.caub.cElems ? -1 : 1;
        return a.caub.cElems == 0 ? 0 : std::memcmp(a.caub.pElems, b.caub.pElems, a.caub.cElems);
    case VT_BLOB:
        if (a.blob.cbSize != b.blob.cbSize)
            return a.blob.cbSize < b.blob.cbSize ? -1 : 1;
        return a.blob.cbSize == 0 ? 0 : std::memcmp(a.blob.pBlobData, b.blob.pBlobData, a.blob.cbSize);
    case VT_UNKNOWN:
        // Only the pointer values are compared; the objects are not asked whether they are the
        // same or equal.
        return a.punkVal == b.punkVal ? 0 : (a.punkVal < b.punkVal ? -1 : 1);
    default:
        return std::memcmp(&a, &b, sizeof(PROPVARIANT));
    }
}

namespace orvex::mf
{

// Lists the types a store accepts through SetItem. It is narrower than what the PROPVARIANT
// functions handle: VT_I4, VT_LPSTR and VT_BLOB can be copied and compared but not stored.
bool IsAttributeType(VARTYPE vt)
{
    switch (vt)
    {
    case VT_UI4:
    case VT_UI8:
    case VT_R8:
    case VT_CLSID:
    case VT_LPWSTR:
    case VT_VECTOR | VT_UI1:
    case VT_UNKNOWN:
        return true;
    default:
        return false;
    }
}

bool AttributeValuesEqual(const PROPVARIANT &a, const PROPVARIANT &b)
{
    return PropVariantCompare(a, b) == 0;
}

// Linear search by key, null when absent. The caller must hold m_lock, and the returned pointer
// lasts only until m_items is next changed, because the vector may move or shift its items.
AttributeItem *AttributeStore::Find(REFGUID key)
{
    for (auto &item : m_items)
    {
        if (item.key == key)
            return &item;
    }
    return nullptr;
}

// Shared path of the typed getters. An absent key and a key of another type give different errors,
// and no conversion is tried: GetUINT64 on a VT_UI4 item fails with MF_E_INVALIDTYPE. The lock is
// held while f runs, so f can read the stored value in place, and the result of f is returned.
template <class F> HRESULT AttributeStore::WithTyped(REFGUID key, VARTYPE vt, F &&f)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    AttributeItem *item = Find(key);
    if (item == nullptr)
        return MF_E_ATTRIBUTENOTFOUND;
    if (item->value.get().vt != vt)
        return MF_E_INVALIDTYPE;
    return f(item->value.get());
}

HRESULT AttributeStore::GetItem(REFGUID key, PROPVARIANT *pValue)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    AttributeItem *item = Find(key);
    if (item == nullptr)
        return MF_E_ATTRIBUTENOTFOUND;
    // A null pValue turns the call into a test for whether the key exists.
    if (pValue == nullptr)
        return S_OK;
    return PropVariantCopy(pValue, &item->value.get());
}

// The stored vt can be cast directly because the MF_ATTRIBUTE_TYPE values are defined as the
// matching VARTYPE values.
HRESULT AttributeStore::GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE *pType)
{
    if (pType == nullptr)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    AttributeItem *item = Find(key);
    if (item == nullptr)
        return MF_E_ATTRIBUTENOTFOUND;
    *pType = static_cast<MF_ATTRIBUTE_TYPE>(item->value.get().vt);
    return S_OK;
}

// A missing key or a value of another type is not an error: the call succeeds with FALSE.
// AllPresentIn depends on this to tell a mismatch from a failure.
HRESULT AttributeStore::CompareItem(REFGUID key, REFPROPVARIANT value, BOOL *pbResult)
{
    if (pbResult == nullptr)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    AttributeItem *item = Find(key);
    *pbResult = (item != nullptr && AttributeValuesEqual(item->value.get(), value)) ? TRUE : FALSE;
    return S_OK;
}

// Replaces out with deep copies of all items, so the caller can go on without holding m_lock. If a
// copy fails, out may hold only the first part of the items and must not be used.
HRESULT AttributeStore::Snapshot(std::vector<AttributeItem> &out)
{
    try
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        out.clear();
        // Reserving the full size up front means the push_back calls below do not reallocate.
        out.reserve(m_items.size());
        for (const auto &item : m_items)
        {
            AttributeItem copy{item.key, PropVar()};
            HRESULT hr = copy.value.CopyFrom(item.value.get());
            if (FAILED(hr))
                return hr;
            out.push_back(std::move(copy));
        }
    }
    catch (const std::bad_alloc &)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

namespace
{
// Every item of 'items' is present in 'other' with an equal value.
HRESULT AllPresentIn(const std::vector<AttributeItem> &items, IMFAttributes *other, BOOL *pResult)
{
    // Stops at the first mismatch. An empty list passes without any call to the other store, so
    // the result is TRUE.
    for (const auto &item : items)
    {
        BOOL equal = FALSE;
        HRESULT hr = other->CompareItem(item.key, item.value.get(), &equal);
        if (FAILED(hr))
            return hr;
        if (!equal)
        {
            *pResult = FALSE;
            return S_OK;
        }
    }
    *pResult = TRUE;
    return S_OK;
}
} // namespace

// Take ours as {A=1, B=2} and theirs as {A=1, B=2, C=3}. OUR_ITEMS gives TRUE, THEIR_ITEMS gives
// FALSE because C is missing here, ALL_ITEMS gives FALSE as 2 differs from 3, INTERSECTION gives
// TRUE, and SMALLER checks our two items and gives TRUE. The self pointer is this store's own
// interface, needed so that AllPresentIn can query it like any other store.
HRESULT AttributeStore::Compare(IMFAttributes *self, IMFAttributes *pTheirs, MF_ATTRIBUTES_MATCH_TYPE type,
                                BOOL *pbResult)
{
    if (pTheirs == nullptr || pbResult == nullptr)
        return E_POINTER;
    *pbResult = FALSE;
    // Each side is read from a snapshot so that no two stores are ever locked together.
    std::vector<AttributeItem> ours;
    HRESULT hr = Snapshot(ours);
    if (FAILED(hr))
        return hr;
    UINT32 theirCount = 0;
    hr = pTheirs->GetCount(&theirCount);
    if (FAILED(hr))
        return hr;
    std::vector<AttributeItem> theirs;
    // Their items are fetched only when they will be the list walked below. At equal counts
    // SMALLER walks ours, so no copy is needed.
    if (type == MF_ATTRIBUTES_MATCH_THEIR_ITEMS || (type == MF_ATTRIBUTES_MATCH_SMALLER && theirCount < ours.size()))
    {
        try
        {
            // Holding their lock keeps the count and the indexes in step while items are read one
            // by one. The count is read again because it may have changed since the first call.
            pTheirs->LockStore();
            hr = pTheirs->GetCount(&theirCount);
            for (UINT32 i = 0; SUCCEEDED(hr) && i < theirCount; i++)
            {
                AttributeItem item{GUID_NULL, PropVar()};
                hr = pTheirs->GetItemByIndex(i, &item.key, &item.value.get());
                if (SUCCEEDED(hr))
                    theirs.push_back(std::move(item));
            }
            pTheirs->UnlockStore();
        }
        catch (const std::bad_alloc &)
        {
            // push_back can throw between the lock and the normal unlock, so the lock has to be
            // given back on this path too.
            pTheirs->UnlockStore();
            return E_OUTOFMEMORY;
        }
        if (FAILED(hr))
            return hr;
    }

    switch (type)
    {
    case MF_ATTRIBUTES_MATCH_OUR_ITEMS:
        return AllPresentIn(ours, pTheirs, pbResult);
    case MF_ATTRIBUTES_MATCH_THEIR_ITEMS:
        return AllPresentIn(theirs, self, pbResult);
    case MF_ATTRIBUTES_MATCH_ALL_ITEMS:
        // Keys are unique within a store, so equal counts plus all of ours being present means the
        // two sets match. The early return leaves the FALSE set at the start.
        if (theirCount != ours.size())
            return S_OK;
        return AllPresentIn(ours, pTheirs, pbResult);
    case MF_ATTRIBUTES_MATCH_INTERSECTION:
        for (const auto &item : ours)
        {
            PROPVARIANT value;
            PropVariantInit(&value);
            hr = pTheirs->GetItem(item.key, &value);
            // A key they lack is outside the intersection and is skipped. Two stores with no key
            // in common therefore match.
            if (hr == MF_E_ATTRIBUTENOTFOUND)
                continue;
            if (FAILED(hr))
                return hr;
            bool equal = AttributeValuesEqual(item.value.get(), value);
            // GetItem returned an owned copy, so it is cleared before either way out of the loop
            // body.
            PropVariantClear(&value);
            if (!equal)
                return S_OK;
        }
        *pbResult = TRUE;
        return S_OK;
    case MF_ATTRIBUTES_MATCH_SMALLER:
        // When their items were fetched, theirCount is the value read under their lock. If it has
        // grown to our size by then, our items are walked instead.
        if (theirCount < ours.size())
            return AllPresentIn(theirs, self, pbResult);
        return AllPresentIn(ours, pTheirs, pbResult);
    default:
        return E_INVALIDARG;
    }
}

HRESULT AttributeStore::GetUINT32(REFGUID key, UINT32 *p)
{
    if (p == nullptr)
        return E_POINTER;
    return WithTyped(key, VT_UI4, [&](const PROPVARIANT &v) {
        *p = v.ulVal;
        return S_OK;
    });
}

HRESULT AttributeStore::GetUINT64(REFGUID key, UINT64 *p)
{
    if (p == nullptr)
        return E_POINTER;
    return WithTyped(key, VT_UI8, [&](const PROPVARIANT &v) {
        *p = v.uhVal.QuadPart;
        return S_OK;
    });
}

HRESULT AttributeStore::GetDouble(REFGUID key, double *p)
{
    if (p == nullptr)
        return E_POINTER;
    return WithTyped(key, VT_R8, [&](const PROPVARIANT &v) {
        *p = v.dblVal;
        return S_OK;
    });
}

HRESULT AttributeStore::GetGUID(REFGUID key, GUID *p)
{
    if (p == nullptr)
        return E_POINTER;
    return WithTyped(key, VT_CLSID, [&](const PROPVARIANT &v) {
        *p = v.puuid != nullptr ? *v.puuid : GUID_NULL;
        return S_OK;
    });
}

// The length leaves out the terminator, so a buffer for GetString needs one character more.
HRESULT AttributeStore::GetStringLength(REFGUID key, UINT32 *pcch)
{
    if (pcch == nullptr)
        return E_POINTER;
    return WithTyped(key, VT_LPWSTR, [&](const PROPVARIANT &v) {
        *pcch = static_cast<UINT32>(v.pwszVal != nullptr ? std::wcslen(v.pwszVal) : 0);
        return S_OK;
    });
}

HRESULT AttributeStore::GetString(REFGUID key, LPWSTR buffer, UINT32 cchBuffer, UINT32 *pcch)
{
    if (buffer == nullptr)
        return E_POINTER;
    return WithTyped(key, VT_LPWSTR, [&](const PROPVARIANT &v) {
        const WCHAR *text = v.pwszVal != nullptr ? v.pwszVal : L"";
        size_t length = std::wcslen(text);
        // The length is reported before the size check, so a caller with too small a buffer still
        // learns it. For a text of 3 characters, cchBuffer of 3 fails with the length set to 3,
        // and 4 succeeds.
        if (pcch != nullptr)
            *pcch = static_cast<UINT32>(length);
        if (length + 1 > cchBuffer)
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        std::wmemcpy(buffer, text, length + 1);
        return S_OK;
    });
}

// The caller owns the returned string and frees it with CoTaskMemFree. Both outputs are reset
// first, so they hold null and 0 when the lookup or the allocation fails.
HRESULT AttributeStore::GetAllocatedString(REFGUID key, LPWSTR *ppwsz, UINT32 *pcch)
{
    if (ppwsz == nullptr || pcch == nullptr)
        return E_POINTER;
    *ppwsz = nullptr;
    *pcch = 0;
    return WithTyped(key, VT_LPWSTR, [&](const PROPVARIANT &v) {
        const WCHAR *text = v.pwszVal != nullptr ? v.pwszVal : L"";
        size_t length = std::wcslen(text);
        WCHAR *copy = DuplicateBytes(text, length + 1);
        if (copy == nullptr)
            return E_OUTOFMEMORY;
        *ppwsz = copy;
        *pcch = static_cast<UINT32>(length);
        return S_OK;
    });
}

HRESULT AttributeStore::GetBlobSize(REFGUID key, UINT32 *pcb)
{
    if (pcb == nullptr)
        return E_POINTER;
    return WithTyped(key, VT_VECTOR | VT_UI1, [&](const PROPVARIANT &v) {
        *pcb = v.caub.cElems;
        return S_OK;
    });
}

HRESULT AttributeStore::GetBlob(REFGUID key, UINT8 *buffer, UINT32 cbBuffer, UINT32 *pcb)
{
    // A null buffer is allowed with a size of zero. That call succeeds for an empty blob, and for
    // any other it fails but still reports the needed size through pcb.
    if (buffer == nullptr && cbBuffer != 0)
        return E_POINTER;
    return WithTyped(key, VT_VECTOR | VT_UI1, [&](const PROPVARIANT &v) {
        if (pcb != nullptr)
            *pcb = v.caub.cElems;
        if (v.caub.cElems > cbBuffer)
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        if (v.caub.cElems != 0)
            std::memcpy(buffer, v.caub.pElems, v.caub.cElems);
        return S_OK;
    });
}

HRESULT AttributeStore::GetAllocatedBlob(REFGUID key, UINT8 **ppBuf, UINT32 *pcb)
{
    if (ppBuf == nullptr || pcb == nullptr)
        return E_POINTER;
    *ppBuf = nullptr;
    *pcb = 0;
    return WithTyped(key, VT_VECTOR | VT_UI1, [&](const PROPVARIANT &v) {
        // An empty blob also gives the caller a non-null block, to be freed with CoTaskMemFree
        // like any other.
        UINT8 *copy = DuplicateBytes(v.caub.pElems, v.caub.cElems);
        if (copy == nullptr)
            return E_OUTOFMEMORY;
        *ppBuf = copy;
        *pcb = v.caub.cElems;
        return S_OK;
    });
}

HRESULT AttributeStore::GetUnknown(REFGUID key, REFIID riid, LPVOID *ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    return WithTyped(key, VT_UNKNOWN, [&](const PROPVARIANT &v) {
        // SetUnknown accepts null, so the item can exist without an object; that reads as
        // E_NOINTERFACE, not as a missing attribute.
        if (v.punkVal == nullptr)
            return E_NOINTERFACE;
        // The object's QueryInterface runs under the store's lock. As the mutex is recursive, the
        // object may call back into this store on the same thread.
        return v.punkVal->QueryInterface(riid, ppv);
    });
}

namespace
{
constexpr size_t kFirstItems = 8;
} // namespace

// Last step of all setters; it takes the value over from the caller. An existing key keeps its
// position and gets the new value, which is what keeps keys unique, and a new key goes to the end.
// Running out of memory becomes an HRESULT so that no exception leaves the interface method.
HRESULT AttributeStore::SetOwned(REFGUID key, PropVar &&value)
{
    try
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (AttributeItem *item = Find(key))
            item->value = std::move(value);
        else
        {
            // Room for a sample's few attributes at the first: a store made for every frame then grows once.
            if (m_items.capacity() == 0)
                m_items.reserve(kFirstItems);
            m_items.push_back(AttributeItem{key, std::move(value)});
        }
    }
    catch (const std::bad_alloc &)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT AttributeStore::SetItem(REFGUID key, REFPROPVARIANT value)
{
    if (!IsAttributeType(value.vt))
        return MF_E_INVALIDTYPE;
    // The deep copy is made before SetOwned takes the lock, so the caller's variant stays its own
    // and a failed copy leaves the store as it was.
    PropVar copy;
    HRESULT hr = copy.CopyFrom(value);
    if (FAILED(hr))
        return hr;
    return SetOwned(key, std::move(copy));
}

// Deleting a key that is not there succeeds as well. Items behind the removed one move down by one
// index.
HRESULT AttributeStore::DeleteItem(REFGUID key)
{
    PropVar removed; // released after the lock is left
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
    {
        if (it->key == key)
        {
            removed = std::move(it->value);
            m_items.erase(it);
            // The erase invalidates the iterator, and with unique keys there is nothing further to
            // find.
            break;
        }
    }
    return S_OK;
}

HRESULT AttributeStore::DeleteAllItems()
{
    // Declared before the guard so that it is destroyed after it: the items are released once the
    // lock is free, and an object's Release does not run under it.
    std::vector<AttributeItem> removed;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    removed.swap(m_items);
    return S_OK;
}

HRESULT AttributeStore::SetUINT32(REFGUID key, UINT32 v)
{
    PropVar value;
    value.get().vt = VT_UI4;
    value.get().ulVal = v;
    return SetOwned(key, std::move(value));
}

HRESULT AttributeStore::SetUINT64(REFGUID key, UINT64 v)
{
    PropVar value;
    value.get().vt = VT_UI8;
    value.get().uhVal.QuadPart = v;
    return SetOwned(key, std::move(value));
}

HRESULT AttributeStore::SetDouble(REFGUID key, double v)
{
    PropVar value;
    value.get().vt = VT_R8;
    value.get().dblVal = v;
    return SetOwned(key, std::move(value));
}

HRESULT AttributeStore::SetGUID(REFGUID key, REFGUID v)
{
    PropVar value;
    value.get().puuid = DuplicateBytes(&v, 1);
    if (value.get().puuid == nullptr)
        return E_OUTOFMEMORY;
    // The type is set only once the pointer is valid, so a failed allocation never leaves a
    // variant marked VT_CLSID without its data.
    value.get().vt = VT_CLSID;
    return SetOwned(key, std::move(value));
}

HRESULT AttributeStore::SetString(REFGUID key, LPCWSTR v)
{
    if (v == nullptr)
        return E_POINTER;
    PropVar value;
    value.get().pwszVal = DuplicateBytes(v, std::wcslen(v) + 1);
    if (value.get().pwszVal == nullptr)
        return E_OUTOFMEMORY;
    value.get().vt = VT_LPWSTR;
    return SetOwned(key, std::move(value));
}

HRESULT AttributeStore::SetBlob(REFGUID key, const UINT8 *buffer, UINT32 cb)
{
    if (buffer == nullptr && cb != 0)
        return E_POINTER;
    PropVar value;
    value.get().caub.pElems = DuplicateBytes(buffer, cb);
    // This also holds for cb of 0, where the allocation still returns a block; an empty blob is
    // stored as a present item with no elements.
    if (value.get().caub.pElems == nullptr)
        return E_OUTOFMEMORY;
    value.get().caub.cElems = cb;
    value.get().vt = VT_VECTOR | VT_UI1;
    return SetOwned(key, std::move(value));
}

HRESULT AttributeStore::SetUnknown(REFGUID key, IUnknown *v)
{
    PropVar value;
    value.get().vt = VT_UNKNOWN;
    value.get().punkVal = v;
    // The variant gives back one reference when it is cleared, so it needs one of its own besides
    // the caller's.
    if (v != nullptr)
        v->AddRef();
    return SetOwned(key, std::move(value));
}

// Lets a caller keep several calls together as one step. The same thread can use the other methods
// meanwhile, and each LockStore needs one UnlockStore from that thread.
HRESULT AttributeStore::LockStore()
{
    m_lock.lock();
    return S_OK;
}

HRESULT AttributeStore::UnlockStore()
{
    m_lock.unlock();
    return S_OK;
}

HRESULT AttributeStore::GetCount(UINT32 *pc)
{
    if (pc == nullptr)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    *pc = static_cast<UINT32>(m_items.size());
    return S_OK;
}

// Items come in the order they were first added. Another thread's delete shifts the indexes, so a
// full walk should run between LockStore and UnlockStore, as Compare does. With a null pValue only
// the key is returned.
HRESULT AttributeStore::GetItemByIndex(UINT32 index, GUID *pKey, PROPVARIANT *pValue)
{
    if (pKey == nullptr)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (index >= m_items.size())
        return E_INVALIDARG;
    *pKey = m_items[index].key;
    if (pValue == nullptr)
        return S_OK;
    return PropVariantCopy(pValue, &m_items[index].value.get());
}

HRESULT AttributeStore::CopyAllItems(IMFAttributes *pDest)
{
    if (pDest == nullptr)
        return E_POINTER;
    // The snapshot is complete and our lock released before the destination is touched. No two
    // stores are locked together, and copying a store onto itself does not lose its items to the
    // delete below.
    std::vector<AttributeItem> items;
    HRESULT hr = Snapshot(items);
    if (FAILED(hr))
        return hr;
    hr = pDest->DeleteAllItems();
    // The first failure ends the loop and is returned; the destination then keeps the items copied
    // so far.
    for (size_t i = 0; SUCCEEDED(hr) && i < items.size(); i++)
        hr = pDest->SetItem(items[i].key, items[i].value.get());
    return hr;
}

namespace
{
// Concrete store exposing only IMFAttributes; apart from QueryInterface everything comes from
// AttributesImpl.
class CAttributes final : public AttributesImpl<IMFAttributes>
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IMFAttributes>(this, riid, ppv);
    }
};
} // namespace

} // namespace orvex::mf

// The size hint is ignored, since SetOwned reserves room at the first insert. The nothrow new
// turns a failed allocation into E_OUTOFMEMORY with a null output.
extern "C" HRESULT MFCreateAttributes(IMFAttributes **ppMFAttributes, UINT32 /*cInitialSize*/)
{
    if (ppMFAttributes == nullptr)
        return E_POINTER;
    *ppMFAttributes = new (std::nothrow) orvex::mf::CAttributes();
    return *ppMFAttributes != nullptr ? S_OK : E_OUTOFMEMORY;
}
