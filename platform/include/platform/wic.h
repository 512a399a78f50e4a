// The Windows Imaging Component of the platform stand-in: the imaging factory (CoCreateInstance of
// CLSID_WICImagingFactory), memory streams and the JPEG container encoder, over libjpeg-turbo.
//
// The JPEG frame takes the image through IWICPlanarBitmapFrameEncode::WritePixels as an 8bpp Y plane and a
// 16bpp CbCr plane (4:2:0) and codes it, baseline, when the frame is committed, at the "ImageQuality" of its
// property bag (VT_R4 0.0 to 1.0, quality round(q x 100), at least 1). A JPEG that does not fit the memory the
// stream was initialised on fails the commit with STG_E_MEDIUMFULL and leaves the stream where it was.
//
// The interfaces declare the methods the system calls, in the platform's relative slot order.
#pragma once

#include <platform/cocreate.h>
#include <platform/propvariant.h>

#ifndef STG_E_MEDIUMFULL
#define STG_E_MEDIUMFULL _HRESULT_TYPEDEF_(0x80030070)
#endif
#define WINCODEC_ERR_WRONGSTATE _HRESULT_TYPEDEF_(0x88982F04)
#define WINCODEC_ERR_VALUEOUTOFRANGE _HRESULT_TYPEDEF_(0x88982F05)
#define WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT _HRESULT_TYPEDEF_(0x88982F80)
#define WINCODEC_ERR_COMPONENTNOTFOUND _HRESULT_TYPEDEF_(0x88982F50)

DEFINE_GUID(CLSID_WICImagingFactory, 0x317D06E8, 0x5F24, 0x433D, 0xBD, 0xF7, 0x79, 0xCE, 0x68, 0xD8, 0xAB, 0xC2);
DEFINE_GUID(GUID_ContainerFormatJpeg, 0x19E4A5AA, 0x5662, 0x4FC5, 0xA0, 0xC0, 0x17, 0x58, 0x02, 0x8E, 0x10, 0x57);
typedef GUID WICPixelFormatGUID;
DEFINE_GUID(GUID_WICPixelFormat24bppBGR, 0x6FDDC324, 0x4E03, 0x4BFE, 0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0C);
DEFINE_GUID(GUID_WICPixelFormat8bppY, 0x91B4DB54, 0x2DF9, 0x42F0, 0xB4, 0x49, 0x29, 0x09, 0xBB, 0x3D, 0xF8, 0x8E);
DEFINE_GUID(GUID_WICPixelFormat16bppCbCr, 0xFF95BA6E, 0x11E0, 0x4263, 0xBB, 0x45, 0x01, 0x72, 0x1F, 0x34, 0x60, 0xA4);

typedef PROPVARIANT VARIANT;

enum STREAM_SEEK
{
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2,
};

enum WICBitmapEncoderCacheOption
{
    WICBitmapEncoderCacheInMemory = 0,
    WICBitmapEncoderCacheTempFile = 1,
    WICBitmapEncoderNoCache = 2,
};

typedef struct tagPROPBAG2
{
    DWORD dwType;
    VARTYPE vt;
    WORD cfType;
    DWORD dwHint;
    LPOLESTR pstrName;
    CLSID clsid;
} PROPBAG2;

typedef struct WICBitmapPlane
{
    WICPixelFormatGUID Format;
    BYTE *pbBuffer;
    UINT cbStride;
    UINT cbBufferSize;
} WICBitmapPlane;

struct ISequentialStream : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Read(void *pv, ULONG cb, ULONG *pcbRead) = 0;
    virtual HRESULT STDMETHODCALLTYPE Write(const void *pv, ULONG cb, ULONG *pcbWritten) = 0;
};
ORVEX_DECLARE_IID(ISequentialStream, 0x0c733a30, 0x2a1c, 0x11ce, 0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d);

struct IStream : public ISequentialStream
{
    virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER *plibNewPosition) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) = 0;
};
ORVEX_DECLARE_IID(IStream, 0x0000000c, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// A stream over memory the caller owns; it never grows (STG_E_MEDIUMFULL past the end).
struct IWICStream : public IStream
{
    virtual HRESULT STDMETHODCALLTYPE InitializeFromMemory(BYTE *pbBuffer, DWORD cbBufferSize) = 0;
};
ORVEX_DECLARE_IID(IWICStream, 0x135ff860, 0x22b7, 0x4ddf, 0xb0, 0xf6, 0x21, 0x8f, 0x4f, 0x29, 0x9a, 0x43);

struct IPropertyBag2 : public IUnknown
{
    // E_FAIL for a name the bag does not hold; E_INVALIDARG for a value of the wrong type or range.
    virtual HRESULT STDMETHODCALLTYPE Write(ULONG cProperties, PROPBAG2 *pPropBag, VARIANT *pvarValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE Read(ULONG cProperties, PROPBAG2 *pPropBag, IUnknown *pErrLog, VARIANT *pvarValue,
                                           HRESULT *phrError) = 0;
};
ORVEX_DECLARE_IID(IPropertyBag2, 0x22f55882, 0x280b, 0x11d0, 0xa8, 0xa9, 0x00, 0xa0, 0xc9, 0x0c, 0x20, 0x04);

struct IWICBitmapFrameEncode : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Initialize(IPropertyBag2 *pIEncoderOptions) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSize(UINT uiWidth, UINT uiHeight) = 0;
    // Answers with the format the frame will take (24bpp BGR for a JPEG frame).
    virtual HRESULT STDMETHODCALLTYPE SetPixelFormat(WICPixelFormatGUID *pPixelFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
};
ORVEX_DECLARE_IID(IWICBitmapFrameEncode, 0x00000105, 0xa8f2, 0x4877, 0xba, 0x0a, 0xfd, 0x2b, 0x66, 0x45, 0xfb, 0x94);

struct IWICPlanarBitmapFrameEncode : public IUnknown
{
    // Rows of both planes, top first, lineCount luma rows per call (chroma rows for half as many).
    virtual HRESULT STDMETHODCALLTYPE WritePixels(UINT lineCount, WICBitmapPlane *pPlanes, UINT cPlanes) = 0;
};
ORVEX_DECLARE_IID(IWICPlanarBitmapFrameEncode, 0xf928b7b8, 0x2221, 0x40c1, 0xb7, 0x2e, 0x7e, 0x82, 0xf1, 0x97, 0x4d,
                  0x1a);

struct IWICBitmapEncoder : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Initialize(IStream *pIStream, WICBitmapEncoderCacheOption cacheOption) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateNewFrame(IWICBitmapFrameEncode **ppIFrameEncode,
                                                     IPropertyBag2 **ppIEncoderOptions) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
};
ORVEX_DECLARE_IID(IWICBitmapEncoder, 0x00000103, 0xa8f2, 0x4877, 0xba, 0x0a, 0xfd, 0x2b, 0x66, 0x45, 0xfb, 0x94);

struct IWICImagingFactory : public IUnknown
{
    // Only GUID_ContainerFormatJpeg (WINCODEC_ERR_COMPONENTNOTFOUND otherwise).
    virtual HRESULT STDMETHODCALLTYPE CreateEncoder(REFGUID guidContainerFormat, const GUID *pguidVendor,
                                                    IWICBitmapEncoder **ppIEncoder) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateStream(IWICStream **ppIWICStream) = 0;
};
ORVEX_DECLARE_IID(IWICImagingFactory, 0xec5ec8a9, 0xc395, 0x4314, 0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70);
