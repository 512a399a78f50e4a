// Direct3D 11 of the platform stand-in: a device, its immediate context and 2-D textures in system memory.
//
// Every texture has a CPU backing per array slice whose row pitch is larger than a row (as a GPU's tiled or aligned
// rows are): NV12 keeps its luma rows then (height + 1) / 2 chroma rows at the same pitch; YUY2 and the RGB formats one
// plane. DEFAULT textures cannot be mapped; STAGING textures map for the access they were created with. A
// copy into a texture leaves it "in flight" for a number of polls (1 by default): a Map with
// D3D11_MAP_FLAG_DO_NOT_WAIT answers DXGI_ERROR_WAS_STILL_DRAWING until then, a plain Map waits. A copy into a
// STAGING texture (CopyResource) shares its source's storage, as a GPU's read-back heap may alias what it copied,
// until either texture is written (or released): the write then goes to storage of the writer's own, so it never
// shows in the other. A texture whose memory a stand-in control or a surface buffer handed out shares no more.
// A video-processor blit into a texture whose storage such a copy shares is queued, as a GPU's work is: it runs when
// the texture is next read, or its input or the texture itself is written, or in place when the copy is filled anew.
//
// The interfaces declare the methods the system calls, in the platform's relative slot order.
#pragma once

#include <platform/dxgi.h>

enum D3D_DRIVER_TYPE
{
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

enum D3D_FEATURE_LEVEL
{
    D3D_FEATURE_LEVEL_9_1 = 0x9100,
    D3D_FEATURE_LEVEL_9_2 = 0x9200,
    D3D_FEATURE_LEVEL_9_3 = 0x9300,
    D3D_FEATURE_LEVEL_10_0 = 0xa000,
    D3D_FEATURE_LEVEL_10_1 = 0xa100,
    D3D_FEATURE_LEVEL_11_0 = 0xb000,
    D3D_FEATURE_LEVEL_11_1 = 0xb100,
};

#define D3D11_SDK_VERSION 7
#define D3D11_CREATE_DEVICE_SINGLETHREADED 0x1u
#define D3D11_CREATE_DEVICE_DEBUG 0x2u
#define D3D11_CREATE_DEVICE_BGRA_SUPPORT 0x20u
#define D3D11_CREATE_DEVICE_VIDEO_SUPPORT 0x800u

enum D3D11_USAGE
{
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

enum D3D11_BIND_FLAG
{
    D3D11_BIND_VERTEX_BUFFER = 0x1,
    D3D11_BIND_INDEX_BUFFER = 0x2,
    D3D11_BIND_CONSTANT_BUFFER = 0x4,
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_STREAM_OUTPUT = 0x10,
    D3D11_BIND_RENDER_TARGET = 0x20,
    D3D11_BIND_DEPTH_STENCIL = 0x40,
    D3D11_BIND_UNORDERED_ACCESS = 0x80,
    D3D11_BIND_DECODER = 0x200,
    D3D11_BIND_VIDEO_ENCODER = 0x400,
};

enum D3D11_CPU_ACCESS_FLAG
{
    D3D11_CPU_ACCESS_WRITE = 0x10000,
    D3D11_CPU_ACCESS_READ = 0x20000,
};

enum D3D11_RESOURCE_MISC_FLAG
{
    D3D11_RESOURCE_MISC_SHARED = 0x2,
    D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX = 0x100,
    D3D11_RESOURCE_MISC_SHARED_NTHANDLE = 0x800,
};

enum D3D11_MAP
{
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

#define D3D11_MAP_FLAG_DO_NOT_WAIT 0x100000u

enum D3D11_RESOURCE_DIMENSION
{
    D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D11_RESOURCE_DIMENSION_BUFFER = 1,
    D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

typedef struct D3D11_TEXTURE2D_DESC
{
    UINT Width;
    UINT Height;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
} D3D11_TEXTURE2D_DESC;

typedef struct D3D11_SUBRESOURCE_DATA
{
    const void *pSysMem;
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
} D3D11_SUBRESOURCE_DATA;

typedef struct D3D11_MAPPED_SUBRESOURCE
{
    void *pData;
    UINT RowPitch;
    UINT DepthPitch;
} D3D11_MAPPED_SUBRESOURCE;

typedef struct D3D11_BOX
{
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
} D3D11_BOX;

typedef struct D3D11_BUFFER_DESC
{
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    UINT StructureByteStride;
} D3D11_BUFFER_DESC;

inline UINT D3D11CalcSubresource(UINT MipSlice, UINT ArraySlice, UINT MipLevels)
{
    return MipSlice + ArraySlice * MipLevels;
}

struct ID3D11Device;

struct ID3D11DeviceChild : public IUnknown
{
    virtual void STDMETHODCALLTYPE GetDevice(ID3D11Device **ppDevice) = 0;
};
ORVEX_DECLARE_IID(ID3D11DeviceChild, 0x1841e5c8, 0x16b0, 0x489b, 0xbc, 0xc8, 0x44, 0xcf, 0xb0, 0xd5, 0xde, 0xae);

struct ID3D11Resource : public ID3D11DeviceChild
{
    virtual void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION *pResourceDimension) = 0;
};
ORVEX_DECLARE_IID(ID3D11Resource, 0xdc8e63f3, 0xd12b, 0x4952, 0xb4, 0x7b, 0x5e, 0x45, 0x02, 0x6a, 0x86, 0x2d);

struct ID3D11Texture2D : public ID3D11Resource
{
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC *pDesc) = 0;
};
ORVEX_DECLARE_IID(ID3D11Texture2D, 0x6f15aaf2, 0xd208, 0x4e89, 0x9a, 0xb4, 0x48, 0x95, 0x35, 0xd3, 0x4f, 0x9c);

struct ID3D11Buffer : public ID3D11Resource
{
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_BUFFER_DESC *pDesc) = 0;
};
ORVEX_DECLARE_IID(ID3D11Buffer, 0x48570b85, 0xd1ee, 0x4fcd, 0xa2, 0x50, 0xeb, 0x35, 0x07, 0x22, 0xb0, 0x37);

struct ID3D11DeviceContext : public ID3D11DeviceChild
{
    // A texture's subresource is its array slice; a buffer has subresource 0 only. E_INVALIDARG for a texture the
    // access does not allow or that is mapped already.
    virtual HRESULT STDMETHODCALLTYPE Map(ID3D11Resource *pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                                          D3D11_MAPPED_SUBRESOURCE *pMappedResource) = 0;
    virtual void STDMETHODCALLTYPE Unmap(ID3D11Resource *pResource, UINT Subresource) = 0;
    // Both textures of one size and format (otherwise nothing happens, as on the platform).
    virtual void STDMETHODCALLTYPE CopyResource(ID3D11Resource *pDstResource, ID3D11Resource *pSrcResource) = 0;
    virtual void STDMETHODCALLTYPE Flush() = 0;
    // Copies the source subresource (the whole of it: pSrcBox null) to the destination subresource at (0, 0),
    // plane by plane, clipped to the destination; the formats must match. Other offsets or a box do nothing.
    virtual void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource *pDstResource, UINT DstSubresource, UINT DstX,
                                                         UINT DstY, UINT DstZ, ID3D11Resource *pSrcResource,
                                                         UINT SrcSubresource, const D3D11_BOX *pSrcBox) = 0;
    // Writes rows of SrcRowPitch bytes from the caller's memory into a texture's subresource (not an immutable or
    // dynamic one): the whole of it (pDstBox null) or the box's rectangle (front 0, back 1). For a two-plane format
    // the chroma rows follow the luma rows in the source, as they do in the texture: the box's luma rows first,
    // then its chroma rows (top / 2 up to the half of bottom, rounded up); the box's left and top must be even.
    // A box that is empty, reaches past the texture or breaks those rules does nothing. SrcDepthPitch is not read.
    virtual void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource *pDstResource, UINT DstSubresource,
                                                     const D3D11_BOX *pDstBox, const void *pSrcData, UINT SrcRowPitch,
                                                     UINT SrcDepthPitch) = 0;
};
ORVEX_DECLARE_IID(ID3D11DeviceContext, 0xc0bfa96c, 0xe089, 0x44fb, 0x8e, 0xaf, 0x26, 0xf8, 0x79, 0x61, 0x90, 0xda);

struct ID3D11Device : public IUnknown
{
    // NV12 and YUY2 need an even width (NV12 an even height too); one mip level, up to 2048 array slices.
    // Initial data, when given, fills the texture from rows of SysMemPitch bytes.
    virtual HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC *pDesc,
                                                      const D3D11_SUBRESOURCE_DATA *pInitialData,
                                                      ID3D11Texture2D **ppTexture2D) = 0;
    virtual D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() = 0;
    virtual UINT STDMETHODCALLTYPE GetCreationFlags() = 0;
    // S_OK while the device works; once it is removed, why (DXGI_ERROR_DEVICE_REMOVED, _HUNG, _RESET or
    // DXGI_ERROR_DRIVER_INTERNAL_ERROR), for good. A removed device fails what needs it with
    // DXGI_ERROR_DEVICE_REMOVED (texture, buffer and video-object creation, Map, VideoProcessorBlt), and its
    // context's copies and updates do nothing.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() = 0;
    virtual void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext **ppImmediateContext) = 0;
    // Linear buffers in system memory; initial data fills ByteWidth bytes.
    virtual HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC *pDesc,
                                                   const D3D11_SUBRESOURCE_DATA *pInitialData,
                                                   ID3D11Buffer **ppBuffer) = 0;
};
ORVEX_DECLARE_IID(ID3D11Device, 0xdb6f6ddb, 0xac77, 0x4e88, 0x82, 0x53, 0x81, 0x9d, 0xf9, 0xbb, 0xf1, 0x40);

// Multithread protection of a device (answered by the device from QueryInterface).
struct ID3D10Multithread : public IUnknown
{
    virtual void STDMETHODCALLTYPE Enter() = 0;
    virtual void STDMETHODCALLTYPE Leave() = 0;
    virtual BOOL STDMETHODCALLTYPE SetMultithreadProtected(BOOL bMTProtect) = 0;
    virtual BOOL STDMETHODCALLTYPE GetMultithreadProtected() = 0;
};
ORVEX_DECLARE_IID(ID3D10Multithread, 0x9b7e4e00, 0x342c, 0x4106, 0xa1, 0x9f, 0x4f, 0x27, 0x04, 0xf6, 0x89, 0xf0);

#include <platform/d3d11video.h>

// The simulated adapter only: a non-null adapter must come with D3D_DRIVER_TYPE_UNKNOWN, a null one with
// HARDWARE; feature level 11_1 or 11_0 as the list asks (DXGI_ERROR_UNSUPPORTED for a list without either).
STDAPI D3D11CreateDevice(IDXGIAdapter *pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
                         const D3D_FEATURE_LEVEL *pFeatureLevels, UINT FeatureLevels, UINT SDKVersion,
                         ID3D11Device **ppDevice, D3D_FEATURE_LEVEL *pFeatureLevel,
                         ID3D11DeviceContext **ppImmediateContext);

// --- Stand-in controls ---

// What the GPU sees of a texture: its backing, row pitch and total bytes. E_INVALIDARG for an object that is
// not a stand-in texture. The simulated GPU runtime and tests read and write textures through it; the backing
// stays the texture's own from then on (no copy shares it).
extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11GetTextureMemory(ID3D11Texture2D *texture, BYTE **data, UINT *rowPitch,
                                                                 UINT *size);
// The same for one subresource (array slice) of a texture, or subresource 0 of a buffer.
extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11GetSubresourceMemory(ID3D11Resource *resource, UINT subresource,
                                                                     BYTE **data, UINT *rowPitch, UINT *size);
// Where the simulated GPU writes one subresource of a texture in the work it is doing now: storage no copy of the
// texture reads any more (a staging copy sharing it keeps what it showed), good until the texture is next copied or
// written through the device. The texture is not pinned, so a later copy of it into a staging texture may share its
// storage again instead of copying it. whole: the work writes every row of a texture of one slice, so what the storage
// held need not be kept. E_INVALIDARG for an object that is not a stand-in texture or a slice it does not have.
extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11GetSubresourceMemoryToWrite(ID3D11Resource *resource, UINT subresource,
                                                                            BOOL whole, BYTE **data, UINT *rowPitch,
                                                                            UINT *size);
// The work that writes every row of a texture of one slice from another texture's content, as the simulated GPU runs
// it: write(context, the source's slice 0 and its row pitch, the storage it writes and its row pitch).
typedef void (*OrvexD3D11WholeWrite)(const void *context, const BYTE *source, UINT sourcePitch, BYTE *destination,
                                     UINT destinationPitch);
// Queues such a work on the texture, as a GPU queues what it is asked to do: it runs when the texture's content is
// next read, when the source or the texture is written, or when the staging texture that shares the texture's
// storage is filled anew, which lets the work write in place instead of into storage of the texture's own. The
// context (bytes long) is copied with it. S_OK when queued; S_FALSE when it cannot wait (no staging copy shares the
// texture, a map holds either side, or the texture's storage was handed out) and the caller writes at once, as through
// OrvexD3D11GetSubresourceMemoryToWrite with whole; E_INVALIDARG for a source that is the texture itself, no work, an
// object that is not a stand-in texture, or an array. A caller whose work may be unloaded runs what it queued before
// (OrvexD3D11RunQueuedWrite).
extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11QueueWholeWrite(ID3D11Resource *destination, ID3D11Resource *source,
                                                                OrvexD3D11WholeWrite write, const void *context,
                                                                UINT bytes);
// Runs the work queued on the texture now, if any. E_INVALIDARG for an object that is not a stand-in texture.
extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11RunQueuedWrite(ID3D11Resource *texture);
// Removes the device alone, as the system does when it resets one device (reason: a failure HRESULT, the answer of
// GetDeviceRemovedReason from then on). The ORVEX_FAULT_D3D_REMOVED fault, when it hits a texture creation, loses the
// simulated adapter instead: every device of the process is removed with DXGI_ERROR_DEVICE_REMOVED (devices made
// later work, unless the fault hits them too). E_INVALIDARG for a success reason or an object that is not a stand-in
// device.
extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11RemoveDevice(ID3D11Device *device, HRESULT reason);
// How many DO_NOT_WAIT polls a texture stays in flight after a copy into it (default 1, 0 for none).
extern "C" ORVEX_PLATFORM_API void OrvexD3D11SetCopyLatency(ID3D11Device *device, UINT polls);
// The texture copies the device's context made (CopyResource and CopySubresourceRegion that copied); 0 for an
// object that is not a stand-in device.
extern "C" ORVEX_PLATFORM_API UINT64 OrvexD3D11GetCopyCount(ID3D11Device *device);
// Blocks of storage of released staging textures the device keeps for the next staging texture of the same size
// (at most 4 blocks and 48 MiB, the oldest dropped first); 0 for an object that is not a stand-in device.
extern "C" ORVEX_PLATFORM_API UINT OrvexD3D11GetKeptStagingCount(ID3D11Device *device);
// The CPU time the stand-in spent doing what the graphics hardware does on the system (texture copies, updates
// and video-processor blits, and whatever a graphics driver's own library marks with the two calls below), summed
// over every thread of the process, in nanoseconds. What the process spends beside it is its own.
extern "C" ORVEX_PLATFORM_API UINT64 OrvexD3D11GetEngineCpuNanoseconds();
// Marks the calling thread's CPU time as the graphics hardware's until the matching end; marks nest (only the
// outermost pair counts).
extern "C" ORVEX_PLATFORM_API void OrvexD3D11BeginEngineWork();
extern "C" ORVEX_PLATFORM_API void OrvexD3D11EndEngineWork();
// Bytes of one row of the format at the width, and the number of rows of the backing; 0 for a format the
// stand-in does not hold.
extern "C" ORVEX_PLATFORM_API UINT OrvexD3D11RowBytes(DXGI_FORMAT format, UINT width);
extern "C" ORVEX_PLATFORM_API UINT OrvexD3D11RowCount(DXGI_FORMAT format, UINT height);
