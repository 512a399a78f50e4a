// Direct3D 11 video of the platform stand-in: the video-processor enumerator, processors, views and the video
// context, with the DXGI device that tells a device's adapter.
//
// The video processor is a CPU blitter on NV12 textures: the stream's source rectangle (when enabled) is cut from
// the input view's texture, scaled (nearest sample) to the output view's texture and mirrored as the stream asks;
// the noise-reduction and brightness filters are accepted and leave the pixels as they are. The graphics driver's
// private extension channel is answered by the stand-in: every record is kept for tests.
#pragma once

#include <platform/dxgi.h>

struct ID3D11Device;
struct ID3D11Resource;

enum D3D11_VIDEO_FRAME_FORMAT
{
    D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE = 0,
};

enum D3D11_VIDEO_USAGE
{
    D3D11_VIDEO_USAGE_PLAYBACK_NORMAL = 0,
    D3D11_VIDEO_USAGE_OPTIMAL_SPEED = 1,
    D3D11_VIDEO_USAGE_OPTIMAL_QUALITY = 2,
};

enum D3D11_VIDEO_PROCESSOR_FILTER
{
    D3D11_VIDEO_PROCESSOR_FILTER_BRIGHTNESS = 0,
    D3D11_VIDEO_PROCESSOR_FILTER_CONTRAST = 1,
    D3D11_VIDEO_PROCESSOR_FILTER_HUE = 2,
    D3D11_VIDEO_PROCESSOR_FILTER_SATURATION = 3,
    D3D11_VIDEO_PROCESSOR_FILTER_NOISE_REDUCTION = 4,
    D3D11_VIDEO_PROCESSOR_FILTER_EDGE_ENHANCEMENT = 5,
    D3D11_VIDEO_PROCESSOR_FILTER_ANAMORPHIC_SCALING = 6,
};

#define D3D11_VIDEO_PROCESSOR_FILTER_CAPS_BRIGHTNESS 0x1u
#define D3D11_VIDEO_PROCESSOR_FILTER_CAPS_NOISE_REDUCTION 0x10u

enum D3D11_VPIV_DIMENSION
{
    D3D11_VPIV_DIMENSION_UNKNOWN = 0,
    D3D11_VPIV_DIMENSION_TEXTURE2D = 1,
};

enum D3D11_VPOV_DIMENSION
{
    D3D11_VPOV_DIMENSION_UNKNOWN = 0,
    D3D11_VPOV_DIMENSION_TEXTURE2D = 1,
    D3D11_VPOV_DIMENSION_TEXTURE2DARRAY = 2,
};

typedef struct DXGI_RATIONAL
{
    UINT Numerator;
    UINT Denominator;
} DXGI_RATIONAL;

typedef struct D3D11_VIDEO_PROCESSOR_CONTENT_DESC
{
    D3D11_VIDEO_FRAME_FORMAT InputFrameFormat;
    DXGI_RATIONAL InputFrameRate;
    UINT InputWidth;
    UINT InputHeight;
    DXGI_RATIONAL OutputFrameRate;
    UINT OutputWidth;
    UINT OutputHeight;
    D3D11_VIDEO_USAGE Usage;
} D3D11_VIDEO_PROCESSOR_CONTENT_DESC;

typedef struct D3D11_VIDEO_PROCESSOR_CAPS
{
    UINT DeviceCaps;
    UINT FeatureCaps;
    UINT FilterCaps;
    UINT InputFormatCaps;
    UINT AutoStreamCaps;
    UINT StereoCaps;
    UINT RateConversionCapsCount;
    UINT MaxInputStreams;
    UINT MaxStreamStates;
} D3D11_VIDEO_PROCESSOR_CAPS;

typedef struct D3D11_VIDEO_PROCESSOR_FILTER_RANGE
{
    int Minimum;
    int Maximum;
    int Default;
    float Multiplier;
} D3D11_VIDEO_PROCESSOR_FILTER_RANGE;

typedef struct D3D11_TEX2D_VPIV
{
    UINT MipSlice;
    UINT ArraySlice;
} D3D11_TEX2D_VPIV;

typedef struct D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC
{
    UINT FourCC;
    D3D11_VPIV_DIMENSION ViewDimension;
    D3D11_TEX2D_VPIV Texture2D;
} D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC;

typedef struct D3D11_TEX2D_VPOV
{
    UINT MipSlice;
} D3D11_TEX2D_VPOV;

typedef struct D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC
{
    D3D11_VPOV_DIMENSION ViewDimension;
    D3D11_TEX2D_VPOV Texture2D;
} D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC;

struct ID3D11VideoProcessorInputView;

typedef struct D3D11_VIDEO_PROCESSOR_STREAM
{
    BOOL Enable;
    UINT OutputIndex;
    UINT InputFrameOrField;
    UINT PastFrames;
    UINT FutureFrames;
    ID3D11VideoProcessorInputView **ppPastSurfaces;
    ID3D11VideoProcessorInputView *pInputSurface;
    ID3D11VideoProcessorInputView **ppFutureSurfaces;
    ID3D11VideoProcessorInputView **ppPastSurfacesRight;
    ID3D11VideoProcessorInputView *pInputSurfaceRight;
    ID3D11VideoProcessorInputView **ppFutureSurfacesRight;
} D3D11_VIDEO_PROCESSOR_STREAM;

// The device-child base of the video objects (the same slots as ID3D11DeviceChild).
struct ID3D11VideoChild : public IUnknown
{
    virtual void STDMETHODCALLTYPE GetDevice(ID3D11Device **ppDevice) = 0;
};

struct ID3D11VideoProcessorEnumerator : public ID3D11VideoChild
{
    virtual HRESULT STDMETHODCALLTYPE GetVideoProcessorContentDesc(D3D11_VIDEO_PROCESSOR_CONTENT_DESC *pDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVideoProcessorCaps(D3D11_VIDEO_PROCESSOR_CAPS *pCaps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVideoProcessorFilterRange(D3D11_VIDEO_PROCESSOR_FILTER Filter,
                                                                   D3D11_VIDEO_PROCESSOR_FILTER_RANGE *pRange) = 0;
};
ORVEX_DECLARE_IID(ID3D11VideoProcessorEnumerator, 0x31627037, 0x53ab, 0x4200, 0x90, 0x61, 0x05, 0xfa, 0xa9, 0xab, 0x45,
                  0xf9);

struct ID3D11VideoProcessor : public ID3D11VideoChild
{
    virtual void STDMETHODCALLTYPE GetContentDesc(D3D11_VIDEO_PROCESSOR_CONTENT_DESC *pDesc) = 0;
};
ORVEX_DECLARE_IID(ID3D11VideoProcessor, 0x1d7b0652, 0x185f, 0x41c6, 0x85, 0xce, 0x0c, 0x5b, 0xe3, 0xd4, 0xae, 0x6c);

struct ID3D11VideoView : public ID3D11VideoChild
{
    virtual void STDMETHODCALLTYPE GetResource(ID3D11Resource **ppResource) = 0;
};

struct ID3D11VideoProcessorInputView : public ID3D11VideoView
{
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC *pDesc) = 0;
};
ORVEX_DECLARE_IID(ID3D11VideoProcessorInputView, 0x11ec5a5f, 0x51dc, 0x4945, 0xab, 0x34, 0x6e, 0x8c, 0x21, 0x30, 0x0e,
                  0xa5);

struct ID3D11VideoProcessorOutputView : public ID3D11VideoView
{
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC *pDesc) = 0;
};
ORVEX_DECLARE_IID(ID3D11VideoProcessorOutputView, 0xa048285e, 0x25a9, 0x4527, 0xbd, 0x93, 0xd6, 0x8b, 0x68, 0xc4, 0x42,
                  0x54);

// The device's video interface (the device answers it from QueryInterface); the stand-in has no decoders.
struct ID3D11VideoDevice : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE CreateVideoProcessor(ID3D11VideoProcessorEnumerator *pEnum,
                                                           UINT RateConversionIndex,
                                                           ID3D11VideoProcessor **ppVideoProcessor) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVideoProcessorInputView(ID3D11Resource *pResource,
                                                                    ID3D11VideoProcessorEnumerator *pEnum,
                                                                    const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC *pDesc,
                                                                    ID3D11VideoProcessorInputView **ppVPIView) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVideoProcessorOutputView(
        ID3D11Resource *pResource, ID3D11VideoProcessorEnumerator *pEnum,
        const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC *pDesc, ID3D11VideoProcessorOutputView **ppVPOView) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVideoProcessorEnumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC *pDesc,
                                                                     ID3D11VideoProcessorEnumerator **ppEnum) = 0;
    virtual UINT STDMETHODCALLTYPE GetVideoDecoderProfileCount() = 0;
};
ORVEX_DECLARE_IID(ID3D11VideoDevice, 0x10ec4d5b, 0x975a, 0x4689, 0xb9, 0xe4, 0xd0, 0xaa, 0xc3, 0x0f, 0xe3, 0x33);

// The immediate context's video interface (answered by the immediate context from QueryInterface).
struct ID3D11VideoContext : public ID3D11VideoChild
{
    virtual HRESULT STDMETHODCALLTYPE VideoProcessorSetOutputExtension(ID3D11VideoProcessor *pVideoProcessor,
                                                                       const GUID *pExtensionGuid, UINT DataSize,
                                                                       void *pData) = 0;
    virtual HRESULT STDMETHODCALLTYPE VideoProcessorGetOutputExtension(ID3D11VideoProcessor *pVideoProcessor,
                                                                       const GUID *pExtensionGuid, UINT DataSize,
                                                                       void *pData) = 0;
    virtual void STDMETHODCALLTYPE VideoProcessorSetStreamSourceRect(ID3D11VideoProcessor *pVideoProcessor,
                                                                     UINT StreamIndex, BOOL Enable,
                                                                     const RECT *pRect) = 0;
    virtual void STDMETHODCALLTYPE VideoProcessorSetStreamFilter(ID3D11VideoProcessor *pVideoProcessor,
                                                                 UINT StreamIndex, D3D11_VIDEO_PROCESSOR_FILTER Filter,
                                                                 BOOL Enable, int Level) = 0;
    virtual HRESULT STDMETHODCALLTYPE VideoProcessorSetStreamExtension(ID3D11VideoProcessor *pVideoProcessor,
                                                                       UINT StreamIndex, const GUID *pExtensionGuid,
                                                                       UINT DataSize, void *pData) = 0;
    virtual void STDMETHODCALLTYPE VideoProcessorGetStreamFilter(ID3D11VideoProcessor *pVideoProcessor,
                                                                 UINT StreamIndex, D3D11_VIDEO_PROCESSOR_FILTER Filter,
                                                                 BOOL *pEnabled, int *pLevel) = 0;
    virtual HRESULT STDMETHODCALLTYPE VideoProcessorBlt(ID3D11VideoProcessor *pVideoProcessor,
                                                        ID3D11VideoProcessorOutputView *pView, UINT OutputFrame,
                                                        UINT StreamCount,
                                                        const D3D11_VIDEO_PROCESSOR_STREAM *pStreams) = 0;
};
ORVEX_DECLARE_IID(ID3D11VideoContext, 0x61f21c45, 0x3c0e, 0x4a74, 0x9c, 0xea, 0x67, 0x10, 0x0d, 0x9a, 0xd5, 0xe4);

struct ID3D11VideoContext1 : public ID3D11VideoContext
{
    virtual void STDMETHODCALLTYPE VideoProcessorSetStreamMirror(ID3D11VideoProcessor *pVideoProcessor,
                                                                 UINT StreamIndex, BOOL Enable, BOOL FlipHorizontal,
                                                                 BOOL FlipVertical) = 0;
};
ORVEX_DECLARE_IID(ID3D11VideoContext1, 0xa7f026da, 0xa5f8, 0x4487, 0xa5, 0x64, 0x15, 0xe3, 0x43, 0x57, 0x65, 0x1e);

// The DXGI side of a device: the adapter it was made on.
struct IDXGIDevice : public IDXGIObject
{
    virtual HRESULT STDMETHODCALLTYPE GetAdapter(IDXGIAdapter **pAdapter) = 0;
};
ORVEX_DECLARE_IID(IDXGIDevice, 0x54ec77fa, 0x1377, 0x44e6, 0x8c, 0x32, 0x88, 0xfd, 0x5f, 0x44, 0xc8, 0x4c);

// --- Stand-in controls ---

// One call on the driver's private extension channel, as the stand-in saw it: the kind (0 output set, 1 output
// query, 2 stream set), the extension GUID, the data size and the function code of the 16-byte record with the bytes
// its parameters pointed at (the 196-byte state for function 62, the words for the others).
struct OrvexVideoExtensionCall
{
    UINT kind;
    GUID guid;
    UINT dataSize;
    UINT function;
    BYTE parameters[256];
    UINT parameterBytes;
};

// The extension calls a device's processors saw, oldest first (at most `capacity`); the count of all of them.
extern "C" ORVEX_PLATFORM_API UINT OrvexD3D11GetVideoExtensionCalls(ID3D11Device *device,
                                                                    OrvexVideoExtensionCall *calls, UINT capacity);
// The filter capability bits a device's enumerators report (default: brightness and noise reduction) and the
// capability word extension function 48 returns (default 0x200).
extern "C" ORVEX_PLATFORM_API void OrvexD3D11SetVideoCaps(ID3D11Device *device, UINT filterCaps, UINT extensionCaps);
// Test knob: the device's video service refuses to create processors (E_OUTOFMEMORY) while set.
extern "C" ORVEX_PLATFORM_API void OrvexD3D11RefuseVideoProcessors(ID3D11Device *device, BOOL refuse);
// The stream state of a processor as the last blit used it: source rectangle (enabled flag), mirror, filters.
struct OrvexVideoStreamState
{
    BOOL sourceRectEnabled;
    RECT sourceRect;
    BOOL mirrorEnabled;
    BOOL flipHorizontal;
    BOOL flipVertical;
    BOOL noiseReductionEnabled;
    int noiseReductionLevel;
    UINT blits;
};
extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11GetVideoStreamState(ID3D11VideoProcessor *processor,
                                                                    OrvexVideoStreamState *state);
