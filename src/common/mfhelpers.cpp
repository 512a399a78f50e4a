// Media helpers: frame-format records, subtype and category tables, GUID names and attribute text.
#include "common/mfhelpers.h"

#include "common/Tracing.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <stdexcept>
#include <string>

namespace
{

constexpr HRESULT kUnsupportedSubtype = HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE);

void SetTag(FrameFormatInfo *pInfo, const char (&tag)[5])
{
    std::memcpy(pInfo->formatTag, tag, 4);
}

UINT64 RoundUp(UINT64 value, UINT64 multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

bool IsBayer8(REFGUID subtype)
{
    return subtype == MFImageFormat_GR08 || subtype == MFImageFormat_RG08 || subtype == MFImageFormat_BG08 ||
           subtype == MFImageFormat_GB08;
}

bool IsBayer10(REFGUID subtype)
{
    return subtype == MFImageFormat_GR10 || subtype == MFImageFormat_RG10 || subtype == MFImageFormat_BG10 ||
           subtype == MFImageFormat_GB10;
}

#define GUID_NAME(g)                                                                                                   \
    {                                                                                                                  \
        g, #g                                                                                                          \
    }
struct GuidName
{
    GUID guid;
    const char *name;
};
const GuidName kGuidNames[] = {
    GUID_NAME(MF_MT_MAJOR_TYPE),
    GUID_NAME(MF_MT_SUBTYPE),
    GUID_NAME(MF_MT_ALL_SAMPLES_INDEPENDENT),
    GUID_NAME(MF_MT_FIXED_SIZE_SAMPLES),
    GUID_NAME(MF_MT_COMPRESSED),
    GUID_NAME(MF_MT_SAMPLE_SIZE),
    GUID_NAME(MF_MT_WRAPPED_TYPE),
    GUID_NAME(MF_MT_AUDIO_NUM_CHANNELS),
    GUID_NAME(MF_MT_AUDIO_SAMPLES_PER_SECOND),
    GUID_NAME(MF_MT_AUDIO_FLOAT_SAMPLES_PER_SECOND),
    GUID_NAME(MF_MT_AUDIO_AVG_BYTES_PER_SECOND),
    GUID_NAME(MF_MT_AUDIO_BLOCK_ALIGNMENT),
    GUID_NAME(MF_MT_AUDIO_BITS_PER_SAMPLE),
    GUID_NAME(MF_MT_AUDIO_VALID_BITS_PER_SAMPLE),
    GUID_NAME(MF_MT_AUDIO_SAMPLES_PER_BLOCK),
    GUID_NAME(MF_MT_AUDIO_CHANNEL_MASK),
    GUID_NAME(MF_MT_AUDIO_FOLDDOWN_MATRIX),
    GUID_NAME(MF_MT_AUDIO_WMADRC_PEAKREF),
    GUID_NAME(MF_MT_AUDIO_WMADRC_PEAKTARGET),
    GUID_NAME(MF_MT_AUDIO_WMADRC_AVGREF),
    GUID_NAME(MF_MT_AUDIO_WMADRC_AVGTARGET),
    GUID_NAME(MF_MT_AUDIO_PREFER_WAVEFORMATEX),
    GUID_NAME(MF_MT_AAC_PAYLOAD_TYPE),
    GUID_NAME(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION),
    GUID_NAME(MF_MT_FRAME_SIZE),
    GUID_NAME(MF_MT_FRAME_RATE),
    GUID_NAME(MF_MT_FRAME_RATE_RANGE_MAX),
    GUID_NAME(MF_MT_FRAME_RATE_RANGE_MIN),
    GUID_NAME(MF_MT_PIXEL_ASPECT_RATIO),
    GUID_NAME(MF_MT_DRM_FLAGS),
    GUID_NAME(MF_MT_PAD_CONTROL_FLAGS),
    GUID_NAME(MF_MT_SOURCE_CONTENT_HINT),
    GUID_NAME(MF_MT_VIDEO_CHROMA_SITING),
    GUID_NAME(MF_MT_INTERLACE_MODE),
    GUID_NAME(MF_MT_TRANSFER_FUNCTION),
    GUID_NAME(MF_MT_VIDEO_PRIMARIES),
    GUID_NAME(MF_MT_CUSTOM_VIDEO_PRIMARIES),
    GUID_NAME(MF_MT_YUV_MATRIX),
    GUID_NAME(MF_MT_VIDEO_LIGHTING),
    GUID_NAME(MF_MT_VIDEO_NOMINAL_RANGE),
    GUID_NAME(MF_MT_GEOMETRIC_APERTURE),
    GUID_NAME(MF_MT_MINIMUM_DISPLAY_APERTURE),
    GUID_NAME(MF_MT_PAN_SCAN_APERTURE),
    GUID_NAME(MF_MT_PAN_SCAN_ENABLED),
    GUID_NAME(MF_MT_AVG_BITRATE),
    GUID_NAME(MF_MT_AVG_BIT_ERROR_RATE),
    GUID_NAME(MF_MT_MAX_KEYFRAME_SPACING),
    GUID_NAME(MF_MT_DEFAULT_STRIDE),
    GUID_NAME(MF_MT_PALETTE),
    GUID_NAME(MF_MT_USER_DATA),
    GUID_NAME(MF_MT_AM_FORMAT_TYPE),
    GUID_NAME(MF_MT_MPEG_START_TIME_CODE),
    GUID_NAME(MF_MT_MPEG2_PROFILE),
    GUID_NAME(MF_MT_MPEG2_LEVEL),
    GUID_NAME(MF_MT_MPEG2_FLAGS),
    GUID_NAME(MF_MT_MPEG_SEQUENCE_HEADER),
    GUID_NAME(MF_MT_DV_AAUX_SRC_PACK_0),
    GUID_NAME(MF_MT_DV_AAUX_CTRL_PACK_0),
    GUID_NAME(MF_MT_DV_AAUX_SRC_PACK_1),
    GUID_NAME(MF_MT_DV_AAUX_CTRL_PACK_1),
    GUID_NAME(MF_MT_DV_VAUX_SRC_PACK),
    GUID_NAME(MF_MT_DV_VAUX_CTRL_PACK),
    GUID_NAME(MF_MT_ARBITRARY_HEADER),
    GUID_NAME(MF_MT_ARBITRARY_FORMAT),
    GUID_NAME(MF_MT_IMAGE_LOSS_TOLERANT),
    GUID_NAME(MF_MT_MPEG4_SAMPLE_DESCRIPTION),
    GUID_NAME(MF_MT_MPEG4_CURRENT_SAMPLE_ENTRY),
    GUID_NAME(MF_MT_ORIGINAL_4CC),
    GUID_NAME(MF_MT_ORIGINAL_WAVE_FORMAT_TAG),
    GUID_NAME(MFMediaType_Audio),
    GUID_NAME(MFMediaType_Video),
    GUID_NAME(MFMediaType_Protected),
    GUID_NAME(MFMediaType_SAMI),
    GUID_NAME(MFMediaType_Script),
    GUID_NAME(MFMediaType_Image),
    GUID_NAME(MFMediaType_HTML),
    GUID_NAME(MFMediaType_Binary),
    GUID_NAME(MFMediaType_FileTransfer),
    GUID_NAME(MFVideoFormat_AI44),
    GUID_NAME(MFVideoFormat_ARGB32),
    GUID_NAME(MFVideoFormat_AYUV),
    GUID_NAME(MFVideoFormat_DV25),
    GUID_NAME(MFVideoFormat_DV50),
    GUID_NAME(MFVideoFormat_DVH1),
    GUID_NAME(MFVideoFormat_DVSD),
    GUID_NAME(MFVideoFormat_DVSL),
    GUID_NAME(MFVideoFormat_H264),
    GUID_NAME(MFVideoFormat_HEVC),
    GUID_NAME(MFVideoFormat_I420),
    GUID_NAME(MFVideoFormat_IYUV),
    GUID_NAME(MFVideoFormat_M4S2),
    GUID_NAME(MFVideoFormat_MJPG),
    GUID_NAME(MFVideoFormat_MP43),
    GUID_NAME(MFVideoFormat_MP4S),
    GUID_NAME(MFVideoFormat_MP4V),
    GUID_NAME(MFVideoFormat_MPG1),
    GUID_NAME(MFVideoFormat_MSS1),
    GUID_NAME(MFVideoFormat_MSS2),
    GUID_NAME(MFVideoFormat_NV11),
    GUID_NAME(MFVideoFormat_NV12),
    GUID_NAME(MFVideoFormat_P010),
    GUID_NAME(MFVideoFormat_P016),
    GUID_NAME(MFVideoFormat_P210),
    GUID_NAME(MFVideoFormat_P216),
    GUID_NAME(MFVideoFormat_RGB24),
    GUID_NAME(MFVideoFormat_RGB32),
    GUID_NAME(MFVideoFormat_RGB555),
    GUID_NAME(MFVideoFormat_RGB565),
    GUID_NAME(MFVideoFormat_RGB8),
    GUID_NAME(MFVideoFormat_UYVY),
    GUID_NAME(MFVideoFormat_v210),
    GUID_NAME(MFVideoFormat_v410),
    GUID_NAME(MFVideoFormat_WMV1),
    GUID_NAME(MFVideoFormat_WMV2),
    GUID_NAME(MFVideoFormat_WMV3),
    GUID_NAME(MFVideoFormat_WVC1),
    GUID_NAME(MFVideoFormat_Y210),
    GUID_NAME(MFVideoFormat_Y216),
    GUID_NAME(MFVideoFormat_Y410),
    GUID_NAME(MFVideoFormat_Y416),
    GUID_NAME(MFVideoFormat_Y41P),
    GUID_NAME(MFVideoFormat_Y41T),
    GUID_NAME(MFVideoFormat_YUY2),
    GUID_NAME(MFVideoFormat_YV12),
    GUID_NAME(MFVideoFormat_YVYU),
    GUID_NAME(MFAudioFormat_PCM),
    GUID_NAME(MFAudioFormat_Float),
    GUID_NAME(MFAudioFormat_DTS),
    GUID_NAME(MFAudioFormat_Dolby_AC3_SPDIF),
    GUID_NAME(MFAudioFormat_DRM),
    GUID_NAME(MFAudioFormat_WMAudioV8),
    GUID_NAME(MFAudioFormat_WMAudioV9),
    GUID_NAME(MFAudioFormat_WMAudio_Lossless),
    GUID_NAME(MFAudioFormat_WMASPDIF),
    GUID_NAME(MFAudioFormat_MSP1),
    GUID_NAME(MFAudioFormat_MP3),
    GUID_NAME(MFAudioFormat_MPEG),
    GUID_NAME(MFAudioFormat_AAC),
    GUID_NAME(MFAudioFormat_ADTS),
    GUID_NAME(MFImageFormat_GR08),
    GUID_NAME(MFImageFormat_RG08),
    GUID_NAME(MFImageFormat_BG08),
    GUID_NAME(MFImageFormat_GB08),
    GUID_NAME(MFImageFormat_GR10),
    GUID_NAME(MFImageFormat_RG10),
    GUID_NAME(MFImageFormat_BG10),
    GUID_NAME(MFImageFormat_GB10),
    GUID_NAME(MFImageFormat_ISYSStrure),
    GUID_NAME(MFImageFormat_PDAFStrure),
    GUID_NAME(MFImageFormat_YYUV_Format),
};
#undef GUID_NAME

const GUID kSupportedVideoSubtypes[] = {
    MFVideoFormat_ARGB32,     MFVideoFormat_RGB24,       MFVideoFormat_RGB555, MFVideoFormat_RGB565,
    MFVideoFormat_RGB32,      MFVideoFormat_RGB8,        MFVideoFormat_AI44,   MFVideoFormat_AYUV,
    MFVideoFormat_YUY2,       MFVideoFormat_YVYU,        MFVideoFormat_YVU9,   MFVideoFormat_UYVY,
    MFVideoFormat_NV11,       MFVideoFormat_NV12,        MFVideoFormat_YV12,   MFVideoFormat_I420,
    MFVideoFormat_IYUV,       MFVideoFormat_Y210,        MFVideoFormat_Y216,   MFVideoFormat_Y410,
    MFVideoFormat_Y416,       MFVideoFormat_Y41P,        MFVideoFormat_Y41T,   MFVideoFormat_Y42T,
    MFVideoFormat_P210,       MFVideoFormat_P216,        MFVideoFormat_P010,   MFVideoFormat_P016,
    MFVideoFormat_v210,       MFVideoFormat_v216,        MFVideoFormat_v410,   MFImageFormat_GR08,
    MFImageFormat_RG08,       MFImageFormat_BG08,        MFImageFormat_GB08,   MFImageFormat_GR10,
    MFImageFormat_RG10,       MFImageFormat_BG10,        MFImageFormat_GB10,   MFImageFormat_ISYSStrure,
    MFImageFormat_PDAFStrure, MFImageFormat_YYUV_Format,
};
static_assert(sizeof(kSupportedVideoSubtypes) / sizeof(GUID) == 42);

// Source streams whose frames go to the PSYS use cases rather than to an output pin.
const GUID kRawCaptureStreamGuids[] = {
    {0x60e13842, 0x8ecc, 0x4b71, {0xb6, 0x8c, 0xa3, 0xc7, 0xf2, 0x72, 0x46, 0xa2}},
    {0x888c4105, 0xb328, 0x4ed6, {0xa3, 0xca, 0x2f, 0xf4, 0xc0, 0x3a, 0x9f, 0x33}},
    {0x925d8788, 0xf0a5, 0x49a4, {0x91, 0xa7, 0x74, 0x71, 0x2e, 0x5c, 0x6b, 0xc6}},
    {0x888c4105, 0xb328, 0x4ed6, {0xa3, 0xca, 0x2f, 0xe4, 0xb0, 0x2a, 0x8f, 0x22}},
    {0x34ec37d7, 0xf281, 0x44da, {0xa6, 0xfb, 0xc8, 0xd6, 0xc2, 0xd8, 0xb6, 0xda}},
    {0x3dfdd1bc, 0x8e4f, 0x4ba1, {0xae, 0xc4, 0x38, 0xd4, 0x67, 0x68, 0x3e, 0x48}},
    {0x4d9560d7, 0x4c23, 0x4831, {0xbe, 0x9e, 0x07, 0x5d, 0x1e, 0x2f, 0x5f, 0x02}},
};

const GUID *const kStreamCategories[] = {&PIN_CATEGORY_PREVIEW, &PIN_CATEGORY_CAPTURE, &PINNAME_IMAGE,
                                         &DMFT_PIN_CATEGORY_RAW};
const char *const kStreamCategoryNames[] = {"Preview", "Video", "Still", "Raw", "IRCapture"};

std::unique_ptr<char[]> CopyText(const std::string &text)
{
    std::unique_ptr<char[]> copy(new (std::nothrow) char[text.size() + 1]);
    if (copy)
        std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

HRESULT FillFrameFormatInfo(IMFMediaType *pMediaType, FrameFormatInfo *pInfo)
{
    if (pMediaType == nullptr || pInfo == nullptr)
        return E_FAIL;
    GUID subtype = GUID_NULL;
    HRESULT hr = pMediaType->GetGUID(MF_MT_SUBTYPE, &subtype);
    if (FAILED(hr))
        return hr;
    UINT64 frameSize = 0;
    hr = pMediaType->GetUINT64(MF_MT_FRAME_SIZE, &frameSize);
    if (FAILED(hr))
        return hr;
    const UINT32 width = static_cast<UINT32>(frameSize >> 32);
    const UINT32 height = static_cast<UINT32>(frameSize);
    const UINT32 defaultStride = MFGetAttributeUINT32(pMediaType, MF_MT_DEFAULT_STRIDE, 0);
    const UINT32 sampleSize = MFGetAttributeUINT32(pMediaType, MF_MT_SAMPLE_SIZE, 0);

    if (subtype != MFImageFormat_JPEG)
    {
        UINT32 numerator = 0, denominator = 0;
        if (SUCCEEDED(MFGetAttributeRatio(pMediaType, MF_MT_FRAME_RATE, &numerator, &denominator)) && denominator != 0)
        {
            pInfo->frameRate = numerator / denominator;
            if (pInfo->frameRate == 29)
                pInfo->frameRate = 30;
        }
    }
    pInfo->width = width;
    pInfo->height = height;

    UINT64 stride = 0;
    if (subtype == MFVideoFormat_I420)
    {
        SetTag(pInfo, "V420");
        pInfo->bitsPerPixel = 12;
        stride = defaultStride != 0 ? defaultStride / 2 : width;
    }
    else if (subtype == MFVideoFormat_YUY2)
    {
        SetTag(pInfo, "YUY2");
        pInfo->bitsPerPixel = 16;
        stride = defaultStride != 0 ? defaultStride : 2ull * width;
    }
    else if (subtype == MFVideoFormat_NV12)
    {
        // Without a default stride the record gives an NV12 stream twice its width; the pins take their line length
        // from the media type, not from this record.
        SetTag(pInfo, "NV12");
        pInfo->bitsPerPixel = 12;
        stride = defaultStride != 0 ? defaultStride : 2ull * width;
    }
    else if (subtype == MFImageFormat_JPEG || subtype == MFVideoFormat_H264 || subtype == MFVideoFormat_HEVC)
    {
        SetTag(pInfo, subtype == MFImageFormat_JPEG ? "JPEG" : (subtype == MFVideoFormat_H264 ? "H264" : "HEVC"));
        pInfo->bitsPerPixel = 0;
        stride = 0;
    }
    else if (subtype == MFImageFormat_ISYSStrure)
    {
        SetTag(pInfo, "bV0K");
        pInfo->bitsPerPixel = 16;
        stride = defaultStride != 0 ? defaultStride : RoundUp(2ull * width, 128);
        if (defaultStride != 0)
            DmftTrace(DMFT_TRACE_VERBOSE, "FillFrameFormatInfo: ISYS type carries stride %u", defaultStride);
    }
    else if (subtype == MFImageFormat_PDAFStrure)
    {
        SetTag(pInfo, "PDAF");
        bool eightBit = static_cast<UINT64>(sampleSize) == static_cast<UINT64>(width) * height;
        pInfo->bitsPerPixel = eightBit ? 8 : 16;
        stride = eightBit ? width : 2ull * width;
    }
    else if (IsBayer8(subtype))
    {
        SetTag(pInfo, "CSBA");
        pInfo->bitsPerPixel = 8;
        stride = defaultStride != 0 ? defaultStride : width;
    }
    else if (IsBayer10(subtype))
    {
        SetTag(pInfo, "CSBA");
        pInfo->bitsPerPixel = 10;
        stride = defaultStride != 0 ? defaultStride : 2ull * width;
    }
    else if (subtype == MFImageFormat_YYUV_Format)
    {
        SetTag(pInfo, "y032");
        pInfo->bitsPerPixel = 16;
        stride = defaultStride != 0 ? defaultStride : RoundUp(3ull * width, 192);
        if (defaultStride != 0)
            DmftTrace(DMFT_TRACE_VERBOSE, "FillFrameFormatInfo: YYUV type carries stride %u", defaultStride);
    }
    else if (subtype == MFVideoFormat_P010)
    {
        SetTag(pInfo, "P010");
        pInfo->bitsPerPixel = 24;
        stride = defaultStride != 0 ? defaultStride : 2ull * width;
    }
    else
    {
        std::memset(pInfo->formatTag, 0, sizeof(pInfo->formatTag));
        pInfo->stride = 0;
        pInfo->bitsPerPixel = 0;
        DmftTrace(DMFT_TRACE_ERROR, "FillFrameFormatInfo: unsupported subtype %s",
                  FourccToString(subtype.Data1).c_str());
        return kUnsupportedSubtype;
    }
    if (stride > 0xFFFFFFFFull)
    {
        // Only a width near the 32-bit limit gets here; such a type describes no real stream.
        DmftTrace(DMFT_TRACE_ERROR, "FillFrameFormatInfo: width %u gives no 32-bit stride", width);
        pInfo->stride = 0;
        return MF_E_INVALIDMEDIATYPE;
    }
    pInfo->stride = static_cast<UINT32>(stride);
    DmftTrace(DMFT_TRACE_INFO, "FillFrameFormatInfo: %.4s %u(%u) x %u @ %u fps, %u bpp", pInfo->formatTag, width,
              pInfo->stride, height, pInfo->frameRate, pInfo->bitsPerPixel);
    return S_OK;
}

HRESULT FillIr16FormatInfo(UINT64 frameSize, UINT32 frameRate, FrameFormatInfo *pInfo)
{
    if (pInfo == nullptr)
        return E_FAIL;
    pInfo->width = static_cast<UINT32>(frameSize);
    pInfo->height = static_cast<UINT32>(frameSize >> 32);
    SetTag(pInfo, "IR16");
    UINT64 stride = RoundUp(pInfo->width, 32) * 2;
    pInfo->bitsPerPixel = 16;
    pInfo->frameRate = frameRate;
    if (stride > 0xFFFFFFFFull)
    {
        DmftTrace(DMFT_TRACE_ERROR, "FillIr16FormatInfo: width %u gives no 32-bit stride", pInfo->width);
        pInfo->stride = 0;
        return MF_E_INVALIDMEDIATYPE;
    }
    pInfo->stride = static_cast<UINT32>(stride);
    DmftTrace(DMFT_TRACE_INFO, "FillIr16FormatInfo: %u(%u) x %u @ %u fps", pInfo->width, pInfo->stride, pInfo->height,
              frameRate);
    return S_OK;
}

bool IsSupportedVideoSubtype(REFGUID subtype)
{
    for (const GUID &supported : kSupportedVideoSubtypes)
    {
        if (supported == subtype)
            return true;
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "IsSupportedVideoSubtype: %s not supported", FourccToString(subtype.Data1).c_str());
    return false;
}

HRESULT StreamCategoryToIndex(const GUID *pCategory, UINT32 *pIndex)
{
    if (pCategory == nullptr || pIndex == nullptr)
        return E_INVALIDARG;
    for (UINT32 i = 0; i < ARRAYSIZE(kStreamCategories); i++)
    {
        if (*kStreamCategories[i] == *pCategory)
        {
            *pIndex = i;
            return S_OK;
        }
    }
    *pIndex = STREAM_CATEGORY_UNKNOWN;
    return E_INVALIDARG;
}

const char *StreamCategoryName(UINT32 index)
{
    return index < ARRAYSIZE(kStreamCategoryNames) ? kStreamCategoryNames[index] : nullptr;
}

bool IsStoppedOrTransient(DeviceStreamState state)
{
    return state == DeviceStreamState_Stop || state == DeviceStreamState_Disabled;
}

const char *GetGuidName(REFGUID guid)
{
    for (const auto &entry : kGuidNames)
    {
        if (entry.guid == guid)
            return entry.name;
    }
    return nullptr;
}

std::unique_ptr<char[]> FormatPropVariant(VARTYPE type, const PROPVARIANT &value)
{
    std::unique_ptr<char[]> text(new (std::nothrow) char[256]);
    if (!text)
        return nullptr;
    text[0] = '\0';
    const bool printable = type == VT_R8 || type == VT_UI4 || type == VT_UI8 || type == VT_LPWSTR || type == VT_CLSID ||
                           type == VT_UNKNOWN;
    if (!printable)
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "(Unknown Attribute Type = %d) ", type);
        return text;
    }
    if (value.vt != type)
        return text;
    switch (type)
    {
    case VT_R8:
        std::snprintf(text.get(), 256, "%.4f", value.dblVal);
        break;
    case VT_UI4:
        std::snprintf(text.get(), 256, "%u", value.ulVal);
        break;
    case VT_UI8:
        std::snprintf(text.get(), 256, "%lld  (high: %d low: %d)", static_cast<long long>(value.uhVal.QuadPart),
                      static_cast<int>(value.uhVal.QuadPart >> 32), static_cast<int>(value.uhVal.QuadPart));
        break;
    case VT_LPWSTR:
        std::snprintf(text.get(), 256, "%ls", value.pwszVal != nullptr ? value.pwszVal : L"");
        break;
    case VT_CLSID:
        if (value.puuid != nullptr)
        {
            WCHAR wide[40];
            if (StringFromGUID2(*value.puuid, wide, 40) != 0)
            {
                // The registry form is plain ASCII.
                for (int i = 0; i < 39; i++)
                    text[i] = static_cast<char>(wide[i]);
            }
        }
        break;
    default:
        break;
    }
    return text;
}

std::unique_ptr<char[]> DumpMediaTypeAttributes(IMFMediaType *pMediaType)
{
    if (pMediaType == nullptr)
        return nullptr;
    static const GUID *const keys[] = {&MF_MT_SUBTYPE, &MF_MT_FRAME_SIZE, &MF_MT_SAMPLE_SIZE, &MF_MT_FRAME_RATE,
                                       &MF_MT_DEFAULT_STRIDE};
    try
    {
        std::string text;
        text.reserve(512);
        bool first = true;
        for (const GUID *key : keys)
        {
            PROPVARIANT value;
            PropVariantInit(&value);
            if (FAILED(pMediaType->GetItem(*key, &value)))
                break;
            const char *name = GetGuidName(*key);
            std::unique_ptr<char[]> valueText = FormatPropVariant(value.vt, value);
            PropVariantClear(&value);
            if (name == nullptr || !valueText)
                continue;
            if (!first)
                text += " : ";
            text += name;
            text += "=";
            text += valueText.get();
            first = false;
        }
        return CopyText(text);
    }
    catch (const std::bad_alloc &)
    {
        return nullptr;
    }
}

void TraceMediaType(IMFMediaType *pMediaType, const char *label)
{
    std::unique_ptr<char[]> text = DumpMediaTypeAttributes(pMediaType);
    if (text)
        DmftTrace(DMFT_TRACE_VERBOSE, "%s: %s", label != nullptr ? label : "", text.get());
}

FourccText FourccToString(UINT32 code)
{
    FourccText text;
    for (int i = 0; i < 4; i++)
        text.text[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    text.text[4] = '\0';
    return text;
}

HRESULT ReadAttributePair(IUnknown *pObject, GUID *pGuid, UINT32 *pValue)
{
    if (pObject == nullptr || pGuid == nullptr || pValue == nullptr)
        return E_INVALIDARG;
    ComPtr<IMFAttributes> attributes;
    HRESULT hr = pObject->QueryInterface(IID_IMFAttributes, reinterpret_cast<void **>(attributes.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    hr = attributes->GetGUID(DMFT_ATTRIBUTE_PAIR_GUID, pGuid);
    if (FAILED(hr))
        return hr;
    return attributes->GetUINT32(DMFT_ATTRIBUTE_PAIR_VALUE, pValue);
}

bool IsAttributeFlagSet(IUnknown *pObject)
{
    if (pObject == nullptr)
        return false;
    ComPtr<IMFAttributes> attributes;
    if (FAILED(pObject->QueryInterface(IID_IMFAttributes, reinterpret_cast<void **>(attributes.GetAddressOf()))))
        return false;
    UINT32 value = 0;
    return SUCCEEDED(attributes->GetUINT32(DMFT_ATTRIBUTE_FLAG, &value));
}

HRESULT IsListedStreamGuid(const GUID *pGuid, UINT32 *pFlag)
{
    if (pGuid == nullptr || pFlag == nullptr)
        return E_INVALIDARG;
    *pFlag = 0;
    for (const GUID &listed : kRawCaptureStreamGuids)
    {
        if (listed == *pGuid)
        {
            *pFlag = 1;
            break;
        }
    }
    return S_OK;
}

CRITICAL_SECTION *InitializeScopedCriticalSection(CRITICAL_SECTION *pSection)
{
    if (pSection != nullptr)
        InitializeCriticalSection(pSection);
    return pSection;
}

void DeleteScopedCriticalSection(CRITICAL_SECTION *pSection)
{
    if (pSection != nullptr)
        DeleteCriticalSection(pSection);
}

HRESULT HResultFromCurrentException()
{
    try
    {
        throw;
    }
    catch (const std::bad_alloc &)
    {
        return E_OUTOFMEMORY;
    }
    catch (const std::out_of_range &)
    {
        return MF_E_INVALIDINDEX;
    }
    catch (...)
    {
        return E_FAIL;
    }
}
