// Media attribute stores (IMFAttributes) and the packing helpers used on them.
#pragma once

#include <platform/propvariant.h>

// Each value is the PROPVARIANT tag of the same kind of data, so an item's type can be compared
// directly with the vt of its value.
enum MF_ATTRIBUTE_TYPE
{
    MF_ATTRIBUTE_UINT32 = VT_UI4,
    MF_ATTRIBUTE_UINT64 = VT_UI8,
    MF_ATTRIBUTE_DOUBLE = VT_R8,
    MF_ATTRIBUTE_GUID = VT_CLSID,
    MF_ATTRIBUTE_STRING = VT_LPWSTR,
    // A byte vector, both tags combined: 0x1000 | 0x11 gives 0x1011. Testing for VT_UI1 alone does
    // not match a blob.
    MF_ATTRIBUTE_BLOB = VT_VECTOR | VT_UI1,
    MF_ATTRIBUTE_IUNKNOWN = VT_UNKNOWN,
};

// Chooses whose items Compare goes through. With our store {A=1, B=2} and theirs {A=1}, OUR_ITEMS
// and ALL_ITEMS do not match because B is missing there, while THEIR_ITEMS, INTERSECTION and
// SMALLER match on A alone.
enum MF_ATTRIBUTES_MATCH_TYPE
{
    MF_ATTRIBUTES_MATCH_OUR_ITEMS = 0,
    MF_ATTRIBUTES_MATCH_THEIR_ITEMS = 1,
    MF_ATTRIBUTES_MATCH_ALL_ITEMS = 2,
    MF_ATTRIBUTES_MATCH_INTERSECTION = 3,
    MF_ATTRIBUTES_MATCH_SMALLER = 4,
};

// Media types, samples and media events derive from this interface, so their own methods follow
// these in the vtable. Adding, removing or reordering a method here shifts the slots of all of
// them.
struct IMFAttributes : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetItem(REFGUID guidKey, PROPVARIANT *pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetItemType(REFGUID guidKey, MF_ATTRIBUTE_TYPE *pType) = 0;
    virtual HRESULT STDMETHODCALLTYPE CompareItem(REFGUID guidKey, REFPROPVARIANT Value, BOOL *pbResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE Compare(IMFAttributes *pTheirs, MF_ATTRIBUTES_MATCH_TYPE MatchType,
                                              BOOL *pbResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID guidKey, UINT32 *punValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID guidKey, UINT64 *punValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDouble(REFGUID guidKey, double *pfValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGUID(REFGUID guidKey, GUID *pguidValue) = 0;
    // The length leaves out the terminating null, so a buffer for GetString needs one character
    // more than this reports.
    virtual HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID guidKey, UINT32 *pcchLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(REFGUID guidKey, LPWSTR pwszValue, UINT32 cchBufSize,
                                                UINT32 *pcchLength) = 0;
    // The callee allocates the string and the caller frees it with CoTaskMemFree; the same holds
    // for GetAllocatedBlob.
    virtual HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID guidKey, LPWSTR *ppwszValue, UINT32 *pcchLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID guidKey, UINT32 *pcbBlobSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBlob(REFGUID guidKey, UINT8 *pBuf, UINT32 cbBufSize, UINT32 *pcbBlobSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID guidKey, UINT8 **ppBuf, UINT32 *pcbSize) = 0;
    // Hands out a new reference to the interface asked for, which the caller must release.
    virtual HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID guidKey, REFIID riid, LPVOID *ppv) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetItem(REFGUID guidKey, REFPROPVARIANT Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID guidKey) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteAllItems() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID guidKey, UINT32 unValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID guidKey, UINT64 unValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDouble(REFGUID guidKey, double fValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guidKey, REFGUID guidValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetString(REFGUID guidKey, LPCWSTR wszValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBlob(REFGUID guidKey, const UINT8 *pBuf, UINT32 cbBufSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID guidKey, IUnknown *pUnknown) = 0;
    // Pair each call with UnlockStore. Holding the lock across GetCount and the GetItemByIndex
    // loop keeps other threads from shifting the indexes in between.
    virtual HRESULT STDMETHODCALLTYPE LockStore() = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockStore() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT32 *pcItems) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetItemByIndex(UINT32 unIndex, GUID *pguidKey, PROPVARIANT *pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes *pDest) = 0;
};
ORVEX_DECLARE_IID(IMFAttributes, 0x2cd2d921, 0xc447, 0x44a7, 0xa1, 0x3c, 0x4a, 0xda, 0xbf, 0xc2, 0x47, 0xe3);

// A new, empty store; cInitialSize is only a hint.
STDAPI MFCreateAttributes(IMFAttributes **ppMFAttributes, UINT32 cInitialSize);

// The first argument lands in the upper 32 bits: 1920 and 1080 give 0x0000078000000438.
inline UINT64 Pack2UINT32AsUINT64(UINT32 unHigh, UINT32 unLow)
{
    // The widening must come before the shift, since shifting a 32-bit value by 32 is undefined.
    return (static_cast<UINT64>(unHigh) << 32) | unLow;
}

// Inverse of Pack2UINT32AsUINT64; the low half is obtained by truncation. Both outputs are written
// unconditionally, so neither pointer may be null.
inline void Unpack2UINT32AsUINT64(UINT64 unPacked, UINT32 *punHigh, UINT32 *punLow)
{
    *punHigh = static_cast<UINT32>(unPacked >> 32);
    *punLow = static_cast<UINT32>(unPacked);
}

inline UINT64 PackSize(UINT32 unWidth, UINT32 unHeight)
{
    return Pack2UINT32AsUINT64(unWidth, unHeight);
}

inline void UnpackSize(UINT64 unPacked, UINT32 *punWidth, UINT32 *punHeight)
{
    Unpack2UINT32AsUINT64(unPacked, punWidth, punHeight);
}

// The numerator's sign survives as its two's complement bits: -1 over 2 packs to
// 0xFFFFFFFF00000002.
inline UINT64 PackRatio(INT32 nNumerator, UINT32 unDenominator)
{
    return Pack2UINT32AsUINT64(static_cast<UINT32>(nNumerator), unDenominator);
}

inline void UnpackRatio(UINT64 unPacked, INT32 *pnNumerator, UINT32 *punDenominator)
{
    // The unpacking writes through a UINT32 pointer, so the numerator goes through a local before
    // its bits are turned back into a signed value: 0xFFFFFFFF becomes -1.
    UINT32 numerator = 0;
    Unpack2UINT32AsUINT64(unPacked, &numerator, punDenominator);
    *pnNumerator = static_cast<INT32>(numerator);
}

// Both halves are stored as one item under one key, so a reader cannot see a new high half beside
// an old low half.
inline HRESULT MFSetAttribute2UINT32asUINT64(IMFAttributes *pAttributes, REFGUID guidKey, UINT32 unHigh32,
                                             UINT32 unLow32)
{
    return pAttributes->SetUINT64(guidKey, Pack2UINT32AsUINT64(unHigh32, unLow32));
}

inline HRESULT MFGetAttribute2UINT32asUINT64(IMFAttributes *pAttributes, REFGUID guidKey, UINT32 *punHigh32,
                                             UINT32 *punLow32)
{
    UINT64 packed = 0;
    HRESULT hr = pAttributes->GetUINT64(guidKey, &packed);
    // The outputs are written only on success; after a failure they keep what the caller put
    // there, so values set beforehand serve as defaults.
    if (SUCCEEDED(hr))
        Unpack2UINT32AsUINT64(packed, punHigh32, punLow32);
    return hr;
}

inline HRESULT MFSetAttributeSize(IMFAttributes *pAttributes, REFGUID guidKey, UINT32 unWidth, UINT32 unHeight)
{
    return MFSetAttribute2UINT32asUINT64(pAttributes, guidKey, unWidth, unHeight);
}

inline HRESULT MFGetAttributeSize(IMFAttributes *pAttributes, REFGUID guidKey, UINT32 *punWidth, UINT32 *punHeight)
{
    return MFGetAttribute2UINT32asUINT64(pAttributes, guidKey, punWidth, punHeight);
}

// Unlike PackRatio this takes an unsigned numerator. The ratio is stored as given, not reduced:
// 30000/1001 becomes 0x00007530000003E9, and 60/2 and 30/1 are different values to an item
// comparison.
inline HRESULT MFSetAttributeRatio(IMFAttributes *pAttributes, REFGUID guidKey, UINT32 unNumerator,
                                   UINT32 unDenominator)
{
    return MFSetAttribute2UINT32asUINT64(pAttributes, guidKey, unNumerator, unDenominator);
}

// The denominator comes back as stored, zero included, so check it before dividing.
inline HRESULT MFGetAttributeRatio(IMFAttributes *pAttributes, REFGUID guidKey, UINT32 *punNumerator,
                                   UINT32 *punDenominator)
{
    return MFGetAttribute2UINT32asUINT64(pAttributes, guidKey, punNumerator, punDenominator);
}

// Any failure gives the default, so a caller cannot tell a missing key from an item of another
// type; call GetUINT32 directly where that matters.
inline UINT32 MFGetAttributeUINT32(IMFAttributes *pAttributes, REFGUID guidKey, UINT32 unDefault)
{
    UINT32 value = unDefault;
    // Assigning the default again covers a getter that wrote to the output before failing.
    if (FAILED(pAttributes->GetUINT32(guidKey, &value)))
        value = unDefault;
    return value;
}

inline UINT64 MFGetAttributeUINT64(IMFAttributes *pAttributes, REFGUID guidKey, UINT64 unDefault)
{
    UINT64 value = unDefault;
    if (FAILED(pAttributes->GetUINT64(guidKey, &value)))
        value = unDefault;
    return value;
}

// There is no conversion between types: asking for a double under a key that holds a UINT32 fails
// in GetDouble and yields fDefault.
inline double MFGetAttributeDouble(IMFAttributes *pAttributes, REFGUID guidKey, double fDefault)
{
    double value = fDefault;
    if (FAILED(pAttributes->GetDouble(guidKey, &value)))
        value = fDefault;
    return value;
}
