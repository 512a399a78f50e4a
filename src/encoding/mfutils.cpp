#include "encoding/mfutils.h"

namespace
{

struct SubtypeCode
{
    DWORD fourcc;
    UINT32 code;
};

constexpr SubtypeCode kVideoCodes[] = {
    {MAKEFOURCC('N', 'V', '1', '2'), FRAME_FORMAT_NV12}, {MAKEFOURCC('Y', 'V', '1', '2'), FRAME_FORMAT_YV12},
    {MAKEFOURCC('Y', 'U', 'Y', '2'), FRAME_FORMAT_YUY2}, {MAKEFOURCC('U', 'Y', 'V', 'Y'), FRAME_FORMAT_UYVY},
    {MAKEFOURCC('B', 'G', '1', '0'), FRAME_FORMAT_BG10}, {MAKEFOURCC('R', 'G', '1', '0'), FRAME_FORMAT_RG10},
    {MAKEFOURCC('G', 'R', '1', '0'), FRAME_FORMAT_GR10}, {MAKEFOURCC('G', 'B', '1', '0'), FRAME_FORMAT_GB10},
    {MAKEFOURCC('B', 'G', '0', '8'), FRAME_FORMAT_BG08}, {MAKEFOURCC('R', 'G', '0', '8'), FRAME_FORMAT_RG08},
    {MAKEFOURCC('G', 'R', '0', '8'), FRAME_FORMAT_GR08}, {MAKEFOURCC('G', 'B', '0', '8'), FRAME_FORMAT_GB08},
    {MAKEFOURCC('P', '0', '1', '0'), FRAME_FORMAT_P010}, {MAKEFOURCC('H', '2', '6', '4'), FRAME_FORMAT_H264},
    {MAKEFOURCC('H', 'E', 'V', 'C'), FRAME_FORMAT_HEVC},
};

} // namespace

UINT32 MediaTypeToFrameFormat(IMFMediaType *pMediaType, BOOL nv12Variant)
{
    if (pMediaType == nullptr)
        return FRAME_FORMAT_UNKNOWN;
    GUID major{}, subtype{};
    if (FAILED(pMediaType->GetGUID(MF_MT_MAJOR_TYPE, &major)) || FAILED(pMediaType->GetGUID(MF_MT_SUBTYPE, &subtype)))
        return FRAME_FORMAT_UNKNOWN;
    if (major == MFMediaType_Image)
        return subtype == MFImageFormat_JPEG ? FRAME_FORMAT_JPEG : FRAME_FORMAT_UNKNOWN;
    if (major != MFMediaType_Video)
        return FRAME_FORMAT_UNKNOWN;
    if (subtype == MFVideoFormat_KANV)
        return nv12Variant ? FRAME_FORMAT_NV12 : FRAME_FORMAT_KANV;
    for (const SubtypeCode &entry : kVideoCodes)
        if (subtype == OrvexSubtypeFromFourcc(entry.fourcc))
            return entry.code;
    return FRAME_FORMAT_UNKNOWN;
}

HRESULT GetMediaTypeDefaultStride(IMFMediaType *pMediaType, LONG *pStride)
{
    if (pMediaType == nullptr || pStride == nullptr)
        return E_INVALIDARG;
    UINT32 stored = 0;
    if (SUCCEEDED(pMediaType->GetUINT32(MF_MT_DEFAULT_STRIDE, &stored)))
    {
        *pStride = static_cast<LONG>(stored);
        return S_OK;
    }
    GUID subtype = GUID_NULL;
    (void)pMediaType->GetGUID(MF_MT_SUBTYPE, &subtype);
    UINT64 frameSize = 0;
    HRESULT hr = pMediaType->GetUINT64(MF_MT_FRAME_SIZE, &frameSize);
    if (FAILED(hr))
        return hr;
    LONG stride = 0;
    hr = MFGetStrideForBitmapInfoHeader(subtype.Data1, static_cast<DWORD>(frameSize >> 32), &stride);
    if (FAILED(hr))
        return hr;
    hr = pMediaType->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(stride));
    if (FAILED(hr))
        return hr;
    *pStride = stride;
    return S_OK;
}
