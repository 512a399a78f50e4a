// Media-type functions shared by the transform, the pins and the 3A layer.
#pragma once

#include <platform/d3d11.h>
#include <platform/mf.h>

// Frame-format codes of the system.
enum : UINT32
{
    FRAME_FORMAT_UNKNOWN = 0,
    FRAME_FORMAT_YV12 = 3,
    FRAME_FORMAT_NV12 = 4,
    FRAME_FORMAT_YUY2 = 6,
    FRAME_FORMAT_JPEG = 7,
    FRAME_FORMAT_UYVY = 8,
    FRAME_FORMAT_BG10 = 9,
    FRAME_FORMAT_RG10 = 10,
    FRAME_FORMAT_GR10 = 11,
    FRAME_FORMAT_GB10 = 12,
    FRAME_FORMAT_BG08 = 13,
    FRAME_FORMAT_RG08 = 14,
    FRAME_FORMAT_GR08 = 15,
    FRAME_FORMAT_GB08 = 16,
    FRAME_FORMAT_KANV = 17,
    FRAME_FORMAT_P010 = 20,
    FRAME_FORMAT_H264 = 22,
    FRAME_FORMAT_HEVC = 23,
};

// The module's private NV12 layout.
inline constexpr GUID MFVideoFormat_KANV = OrvexSubtypeFromFourcc(MAKEFOURCC('K', 'A', 'N', 'V'));

// The frame-format code of a type; the private NV12 variant counts as NV12 when nv12Variant is set. 0 for a
// null type, a missing major type or subtype, or anything the table does not list.
UINT32 MediaTypeToFrameFormat(IMFMediaType *pMediaType, BOOL nv12Variant);

// MF_MT_DEFAULT_STRIDE when present; otherwise computed from the subtype and the width and stored into the type.
HRESULT GetMediaTypeDefaultStride(IMFMediaType *pMediaType, LONG *pStride);

// Width, height and default stride of a type (a missing stride is only traced). E_INVALIDARG for a null type.
HRESULT GetMediaTypeSizeAndStride(IMFMediaType *pMediaType, UINT32 *pWidth, UINT32 *pHeight, LONG *pStride);
// MF_MT_SAMPLE_SIZE, 0 for a null type or a missing value.
UINT32 GetMediaTypeSampleSize(IMFMediaType *pMediaType);

// What CreateSampleLike and DumpSample are told of a frame.
struct FrameDescription
{
    UINT32 width;
    UINT32 height;
    UINT32 newTextureWidth;
    UINT32 newTextureHeight;
    UINT32 formatCode; // FRAME_FORMAT_*
};

// A new sample with one buffer of the source's kind: a texture like the source's (resized, YUY2 for that code,
// render target when asked) when the source is a DXGI buffer and a device is given, else a 2-D or plain buffer
// of the frame. Times, duration, the current length and the capture metadata are copied.
HRESULT CreateSampleLike(IMFSample *pSource, IMFSample **ppSample, const FrameDescription &desc, ID3D11Device *pDevice,
                         BOOL renderTarget);

// The dump-switch query of the frame dump; that switch is not offered, so it answers 0.
UINT32 ReturnZeroStub(UINT32 value);

// Writes the sample's frame to "<root>\MFT0\MFSample_<w>x<h>_<nnnn>.nv12|yuy2" under the camera's dump folder when
// the frame-dump switch is on (E_FAIL otherwise). Only the frame size, the format and the dump counter make the
// name.
HRESULT DumpSample(IMFSample *pSample, const FrameDescription &desc, ID3D11Device *pDevice);
// The same without the switch; pFileName (MAX_PATH characters) receives the written path.
HRESULT WriteSampleDump(IMFSample *pSample, const FrameDescription &desc, WCHAR *pFileName);
