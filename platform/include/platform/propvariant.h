// PROPVARIANT, the tagged value of media attributes and events, with the COM task allocator it owns memory from.
#pragma once

#include <platform/com.h>

typedef unsigned short VARTYPE;

enum VARENUM : VARTYPE
{
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

typedef short VARIANT_BOOL;
#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

typedef struct tagCAUB
{
    ULONG cElems;
    UCHAR *pElems;
} CAUB;

typedef struct tagBLOB
{
    ULONG cbSize;
    BYTE *pBlobData;
} BLOB;

typedef struct tagPROPVARIANT
{
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        CHAR cVal;
        UCHAR bVal;
        SHORT iVal;
        USHORT uiVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        LARGE_INTEGER hVal;
        ULARGE_INTEGER uhVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        FILETIME filetime;
        CLSID *puuid;
        BLOB blob;
        LPSTR pszVal;
        LPWSTR pwszVal;
        IUnknown *punkVal;
        CAUB caub;
    };
} PROPVARIANT;

typedef PROPVARIANT *LPPROPVARIANT;
typedef const PROPVARIANT &REFPROPVARIANT;

// COM task memory: what GetAllocatedString, GetAllocatedBlob and PropVariantClear hand out and free.
extern "C" ORVEX_PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T cb);
extern "C" ORVEX_PLATFORM_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
extern "C" ORVEX_PLATFORM_API void CoTaskMemFree(LPVOID pv);

inline void PropVariantInit(PROPVARIANT *pvar)
{
    std::memset(pvar, 0, sizeof(PROPVARIANT));
}

// Frees what the value owns (strings, GUIDs, blobs, a reference) and leaves VT_EMPTY.
extern "C" ORVEX_PLATFORM_API HRESULT PropVariantClear(PROPVARIANT *pvar);
// Deep copy: strings, GUIDs and blobs are duplicated, an interface gets a reference. The destination is
// overwritten without being cleared first, as on Windows.
extern "C" ORVEX_PLATFORM_API HRESULT PropVariantCopy(PROPVARIANT *pvarDest, const PROPVARIANT *pvarSrc);
// Compares two values of the same type (strings by content); 0 when equal.
extern "C" ORVEX_PLATFORM_API int PropVariantCompare(REFPROPVARIANT a, REFPROPVARIANT b);
