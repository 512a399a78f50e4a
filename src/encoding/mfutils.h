// Media-type functions shared by the transform, the pins and the 3A layer.
#pragma once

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
