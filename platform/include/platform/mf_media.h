// Media types, media buffers (plain and 2-D) and samples.
#pragma once

#include <platform/mf_attributes.h>
#include <platform/mf_guids.h>

#define MF_MEDIATYPE_EQUAL_MAJOR_TYPES 0x00000001
#define MF_MEDIATYPE_EQUAL_FORMAT_TYPES 0x00000002
#define MF_MEDIATYPE_EQUAL_FORMAT_DATA 0x00000004
#define MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA 0x00000008

struct IMFMediaType : public IMFAttributes
{
    virtual HRESULT STDMETHODCALLTYPE GetMajorType(GUID *pguidMajorType) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL *pfCompressed) = 0;
    // S_OK when every flag is set, S_FALSE otherwise; E_INVALIDARG for a null type.
    virtual HRESULT STDMETHODCALLTYPE IsEqual(IMFMediaType *pIMediaType, DWORD *pdwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRepresentation(GUID guidRepresentation, LPVOID *ppvRepresentation) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreeRepresentation(GUID guidRepresentation, LPVOID pvRepresentation) = 0;
};
ORVEX_DECLARE_IID(IMFMediaType, 0x44ae0fa8, 0xea31, 0x4109, 0x8d, 0x2e, 0x4c, 0xae, 0x49, 0x97, 0xc5, 0x55);

STDAPI MFCreateMediaType(IMFMediaType **ppMFType);

// Minimum stride in bytes of an uncompressed format (a D3D format code or a FOURCC) for a width; rows of
// the RGB formats are padded to 4 bytes. MF_E_INVALIDMEDIATYPE for a format without a fixed layout.
STDAPI MFGetStrideForBitmapInfoHeader(DWORD format, DWORD dwWidth, LONG *pStride);
// Size in bytes of one image of the subtype; MF_E_INVALIDMEDIATYPE for a subtype without a fixed layout.
STDAPI MFCalculateImageSize(REFGUID guidSubtype, UINT32 unWidth, UINT32 unHeight, UINT32 *pcbImageSize);

// Of the format block of an FORMAT_MFVideoFormat description only the frame size is read (width at byte 4,
// height at byte 8, as MFVIDEOFORMAT lays them out).
typedef struct _AMMediaType
{
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown *pUnk;
    ULONG cbFormat;
    BYTE *pbFormat;
} AM_MEDIA_TYPE;

// Fills the type from the description: major type, subtype, fixed-size and sample-size attributes, and the
// frame size of an FORMAT_MFVideoFormat block of at least 12 bytes.
STDAPI MFInitMediaTypeFromAMMediaType(IMFMediaType *pMFType, const AM_MEDIA_TYPE *pAMType);

struct IMFMediaBuffer : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Lock(BYTE **ppbBuffer, DWORD *pcbMaxLength, DWORD *pcbCurrentLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD *pcbCurrentLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD cbCurrentLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD *pcbMaxLength) = 0;
};
ORVEX_DECLARE_IID(IMFMediaBuffer, 0x045fa593, 0x8799, 0x42b8, 0xbc, 0x8d, 0x89, 0x68, 0xc6, 0x45, 0x35, 0x07);

struct IMF2DBuffer : public IUnknown
{
    // Scanline 0 is the top row; the pitch is negative for a bottom-up buffer.
    virtual HRESULT STDMETHODCALLTYPE Lock2D(BYTE **ppbScanline0, LONG *plPitch) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock2D() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScanline0AndPitch(BYTE **pbScanline0, LONG *plPitch) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsContiguousFormat(BOOL *pfIsContiguous) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContiguousLength(DWORD *pcbLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE ContiguousCopyTo(BYTE *pbDestBuffer, DWORD cbDestBuffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE ContiguousCopyFrom(const BYTE *pbSrcBuffer, DWORD cbSrcBuffer) = 0;
};
ORVEX_DECLARE_IID(IMF2DBuffer, 0x7dc9d5f9, 0x9ed9, 0x44ec, 0x9b, 0xbf, 0x06, 0x00, 0xbb, 0x58, 0x9f, 0xbb);

enum MF2DBuffer_LockFlags
{
    MF2DBuffer_LockFlags_LockTypeMask = 0x1 | 0x2 | 0x3,
    MF2DBuffer_LockFlags_Read = 0x1,
    MF2DBuffer_LockFlags_Write = 0x2,
    MF2DBuffer_LockFlags_ReadWrite = 0x3,
};

struct IMF2DBuffer2 : public IMF2DBuffer
{
    virtual HRESULT STDMETHODCALLTYPE Lock2DSize(MF2DBuffer_LockFlags lockFlags, BYTE **ppbScanline0, LONG *plPitch,
                                                 BYTE **ppbBufferStart, DWORD *pcbBufferLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE Copy2DTo(IMF2DBuffer2 *pDestBuffer) = 0;
};
ORVEX_DECLARE_IID(IMF2DBuffer2, 0x33ae5ea6, 0x4316, 0x436f, 0x8d, 0xdd, 0xd7, 0x3d, 0x22, 0xf8, 0x29, 0xec);

// A buffer over a graphics surface (created by the graphics stand-in).
struct IMFDXGIBuffer : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetResource(REFIID riid, LPVOID *ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSubresourceIndex(UINT *puSubresource) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUnknown(REFIID guid, REFIID riid, LPVOID *ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUnknown(REFIID guid, IUnknown *pUnkData) = 0;
};
ORVEX_DECLARE_IID(IMFDXGIBuffer, 0xe7174cfa, 0x1c9e, 0x48b1, 0x88, 0x66, 0x62, 0x62, 0x26, 0xbf, 0xc2, 0x58);

#define MF_1_BYTE_ALIGNMENT 0x00000000
#define MF_2_BYTE_ALIGNMENT 0x00000001
#define MF_4_BYTE_ALIGNMENT 0x00000003
#define MF_8_BYTE_ALIGNMENT 0x00000007
#define MF_16_BYTE_ALIGNMENT 0x0000000f
#define MF_32_BYTE_ALIGNMENT 0x0000001f
#define MF_64_BYTE_ALIGNMENT 0x0000003f
#define MF_128_BYTE_ALIGNMENT 0x0000007f
#define MF_256_BYTE_ALIGNMENT 0x000000ff
#define MF_512_BYTE_ALIGNMENT 0x000001ff
#define MF_1024_BYTE_ALIGNMENT 0x000003ff
#define MF_2048_BYTE_ALIGNMENT 0x000007ff
#define MF_4096_BYTE_ALIGNMENT 0x00000fff
#define MF_8192_BYTE_ALIGNMENT 0x00001fff

// Plain memory buffers; the current length starts at 0.
STDAPI MFCreateMemoryBuffer(DWORD cbMaxLength, IMFMediaBuffer **ppBuffer);
// dwAligment is an MF_*_BYTE_ALIGNMENT mask (alignment - 1).
STDAPI MFCreateAlignedMemoryBuffer(DWORD cbMaxLength, DWORD cbAligment, IMFMediaBuffer **ppBuffer);
// A 2-D buffer for an uncompressed format (FOURCC or D3D format code). Rows are padded to the pitch;
// plain Lock hands out the contiguous image (rows packed, in memory order: bottom row first when
// bottom-up) and Unlock writes it back. The current length starts at the contiguous length.
STDAPI MFCreate2DMediaBuffer(DWORD dwWidth, DWORD dwHeight, DWORD dwFourCC, BOOL fBottomUp, IMFMediaBuffer **ppBuffer);

// Sample flags are kept for the caller; none is defined for use.
struct IMFSample : public IMFAttributes
{
    virtual HRESULT STDMETHODCALLTYPE GetSampleFlags(DWORD *pdwSampleFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSampleFlags(DWORD dwSampleFlags) = 0;
    // MF_E_NO_SAMPLE_TIMESTAMP until a time is set.
    virtual HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG *phnsSampleTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG hnsSampleTime) = 0;
    // MF_E_NO_SAMPLE_DURATION until a duration is set.
    virtual HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG *phnsSampleDuration) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG hnsSampleDuration) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD *pdwBufferCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD dwIndex, IMFMediaBuffer **ppBuffer) = 0;
    // One buffer: that buffer. Several: they are copied into one new buffer that replaces them.
    virtual HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer **ppBuffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer *pBuffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveBufferByIndex(DWORD dwIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAllBuffers() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD *pcbTotalLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyToBuffer(IMFMediaBuffer *pBuffer) = 0;
};
ORVEX_DECLARE_IID(IMFSample, 0xc40a00f2, 0xb93a, 0x4d80, 0xae, 0x8c, 0x5a, 0x1c, 0x63, 0x4f, 0x58, 0xe4);

STDAPI MFCreateSample(IMFSample **ppIMFSample);

// A collection of objects (the events a transform hands back with its output).
struct IMFCollection : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetElementCount(DWORD *pcElements) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetElement(DWORD dwElementIndex, IUnknown **ppUnkElement) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddElement(IUnknown *pUnkElement) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveElement(DWORD dwElementIndex, IUnknown **ppUnkElement) = 0;
    virtual HRESULT STDMETHODCALLTYPE InsertElementAt(DWORD dwIndex, IUnknown *pUnknown) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAllElements() = 0;
};
ORVEX_DECLARE_IID(IMFCollection, 0x5bc8a76b, 0x869a, 0x46a3, 0x9b, 0x03, 0xfa, 0x21, 0x8a, 0x66, 0xae, 0xbe);

STDAPI MFCreateCollection(IMFCollection **ppIMFCollection);
