#include "pins/capturemetadata.h"

#include "common/Tracing.h"
#include "hal/StreamRequest.h"

#include <platform/sysinfo.h>

#include <cmath>
#include <cstring>

namespace
{
struct ItemList
{
    const UINT32 *ids;
    UINT32 count;
    UINT32 frameSettingMode; // mode of item 2
};

constexpr UINT32 kPreviewItems[] = {0, 3, 4, 5, 6, 7, 10, 12, 13, 14, 15, 1, 26, 27, 28, 29, 30, 2, 24, 32};
constexpr UINT32 kVideoItems[] = {1, 26, 3, 4, 12, 5, 27, 28, 29, 30, 2, 10, 14, 24, 32};
constexpr UINT32 kStillItems[] = {3, 4, 5, 6, 8, 7, 9, 10, 11, 14, 12, 2, 26, 27, 28, 29, 30, 24, 32};
constexpr UINT32 kRawItems[] = {31};
constexpr UINT32 kIrItems[] = {0, 3, 4, 5, 6, 7, 10, 12, 13, 14, 15, 1, 26, 24};

ItemList ItemsOf(UINT32 streamId)
{
    switch (streamId)
    {
    case 0:
        return {kPreviewItems, ARRAYSIZE(kPreviewItems), 0};
    case 1:
        return {kVideoItems, ARRAYSIZE(kVideoItems), 1};
    case 2:
        return {kStillItems, ARRAYSIZE(kStillItems), 2};
    case 3:
        return {kRawItems, ARRAYSIZE(kRawItems), 5};
    default:
        return {kIrItems, ARRAYSIZE(kIrItems), 5};
    }
}

void PutU32(BYTE *p, UINT32 value)
{
    std::memcpy(p, &value, sizeof(value));
}

INT32 ToQ824(float value)
{
    return static_cast<INT32>(value * 16777216.0f);
}

HRESULT WriteFaces(IMFAttributes *pStore, const CaptureMetadataContext &context)
{
    if (context.faces == nullptr || context.width == 0 || context.height == 0)
        return S_OK;
    const UINT32 count = context.faceCount < kMaxFaceRois ? context.faceCount : kMaxFaceRois;
    BYTE blob[8 + 20 * kMaxFaceRois] = {};
    PutU32(blob, 8 + 20 * count);
    PutU32(blob + 4, count);
    for (UINT32 i = 0; i < count; ++i)
    {
        FaceRect rect = context.faces[i].rect;
        RotateFaceRect(&rect, context.width, context.height, context.rotation);
        const INT32 record[5] = {ToQ31(context.width, rect.left), ToQ31(context.height, rect.top),
                                 ToQ31(context.width, rect.right), ToQ31(context.height, rect.bottom),
                                 context.faces[i].confidence};
        std::memcpy(blob + 8 + 20 * i, record, sizeof(record));
    }
    HRESULT hr = pStore->SetBlob(MF_CAPTURE_METADATA_FACEROIS, blob, 8 + 20 * count);
    if (FAILED(hr))
        return hr;
    BYTE timestamps[24] = {};
    PutU32(timestamps, 1);
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    std::memcpy(timestamps + 8, &now.QuadPart, 8);
    return pStore->SetBlob(MF_CAPTURE_METADATA_FACEROITIMESTAMPS, timestamps, sizeof(timestamps));
}

HRESULT WriteHistogram(IMFAttributes *pStore, IspSettingsEntry *pEntry, UINT32 formatId)
{
    if (pEntry->histogramValid == 0 || pEntry->histogram == nullptr)
        return S_OK;
    UINT32 size = 0;
    std::memcpy(&size, pEntry->histogram, sizeof(size));
    // The block's own size word is believed only within the entry's buffer, which must also hold both FourCCs.
    if (size < 4204 || size > kIspHistogramBlobSize)
    {
        DmftTrace(DMFT_TRACE_ERROR, "SetMetadataItem histogram of %u bytes refused", size);
        return E_INVALIDARG;
    }
    const UINT32 fourcc =
        formatId == 4 || formatId == 7 ? MAKEFOURCC('N', 'V', '1', '2') : MAKEFOURCC('Y', 'U', 'Y', '2');
    PutU32(pEntry->histogram + 16, fourcc);
    PutU32(pEntry->histogram + 4200, fourcc);
    return pStore->SetBlob(MF_CAPTURE_METADATA_HISTOGRAM, pEntry->histogram, size);
}
} // namespace

INT32 ToQ31(UINT32 dimension, INT32 value)
{
    if (dimension == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "ToQ31: dimension > 0 failed");
        return 0;
    }
    const double q = std::floor(static_cast<double>(value) / dimension * 2147483648.0 + 0.5);
    if (q >= 2147483647.0)
        return 0x7FFFFFFF;
    // A face partly outside the frame after rotation starts at its edge.
    if (q <= 0.0)
        return 0;
    return static_cast<INT32>(q);
}

void RotateFaceRect(FaceRect *pRect, UINT32 width, UINT32 height, INT32 rotation)
{
    if (pRect == nullptr || width == 0)
        return;
    const FaceRect in = *pRect;
    const double W = width, H = height;
    const double r = H / W;
    const INT32 angle = ((rotation % 360) + 360) % 360;
    switch (angle)
    {
    case 90:
        pRect->left = static_cast<INT32>(static_cast<double>(width / 2) - in.bottom * r + r * H / 2);
        pRect->top = static_cast<INT32>(in.left * r);
        pRect->right = static_cast<INT32>(pRect->left + (in.bottom - in.top) * r);
        pRect->bottom = static_cast<INT32>(std::trunc(in.left * r) + (in.right - in.left) * r);
        break;
    case 180:
        pRect->left = static_cast<INT32>(width) - in.right;
        pRect->top = static_cast<INT32>(height) - in.bottom;
        pRect->right = static_cast<INT32>(width) - in.left;
        pRect->bottom = static_cast<INT32>(height) - in.top;
        break;
    case 270:
        pRect->left = static_cast<INT32>((W - r * H) / 2 + in.top * r);
        pRect->top = static_cast<INT32>(H - in.right * r);
        pRect->right = static_cast<INT32>((W - r * H) / 2 + in.bottom * r);
        pRect->bottom = static_cast<INT32>(H - in.left * r);
        break;
    default:
        break;
    }
}

CaptureMetadataContext FrameMetadataContext(UINT32 streamId, UINT32 frameNumber, UINT32 formatId, UINT32 width,
                                            UINT32 height, INT32 rotation, const IspSettingsEntry &entry,
                                            UINT32 flags)
{
    CaptureMetadataContext context = {};
    context.streamId = streamId;
    context.frameNumber = frameNumber;
    context.formatId = formatId;
    context.width = width;
    context.height = height;
    context.rotation = rotation;
    // The frame's digital window is the controller's window state as the 3A step stored it (origin x, y, size).
    static_assert(sizeof(entry.zoomState) == sizeof(context.digitalWindow), "three 32-bit words");
    std::memcpy(context.digitalWindow, entry.zoomState, sizeof(context.digitalWindow));
    context.illumination = flags & 1;
    return context;
}

HRESULT SetMetadataItem(IMFAttributes *pStore, const IspSettingsEntry *pEntry, UINT32 id,
                        const CaptureMetadataContext &context, UINT32 mode, const BYTE *pExif, UINT32 exifSize)
{
    if (pStore == nullptr || pEntry == nullptr)
        return E_POINTER;
    switch (id)
    {
    case 0:
        return pStore->SetUINT32(MF_CAPTURE_METADATA_FOCUSSTATE, pEntry->afState);
    case 1:
        return WriteFaces(pStore, context);
    case 2:
        return pStore->SetUINT32(MF_CAPTURE_METADATA_REQUESTED_FRAME_SETTING_ID,
                                 mode == 2 ? context.frameNumber : pEntry->frameKey.frameNumber);
    case 3:
        return pStore->SetUINT64(MF_CAPTURE_METADATA_EXPOSURE_TIME, static_cast<UINT64>(pEntry->exposureTime) * 10);
    case 4: {
        BYTE blob[16] = {};
        std::memcpy(blob, &pEntry->evStepFlags, 8);
        const INT32 value = static_cast<INT32>(pEntry->evCompensation);
        std::memcpy(blob + 8, &value, 4);
        return pStore->SetBlob(MF_CAPTURE_METADATA_EXPOSURE_COMPENSATION, blob, sizeof(blob));
    }
    case 5:
        return pStore->SetUINT32(MF_CAPTURE_METADATA_ISO_SPEED, pEntry->isoSpeed);
    case 6:
        return pStore->SetUINT32(MF_CAPTURE_METADATA_LENS_POSITION, pEntry->lensPosition);
    case 7:
        return pStore->SetUINT32(MF_CAPTURE_METADATA_FLASH, pEntry->flashState);
    case 8:
        return pStore->SetUINT64(MF_CAPTURE_METADATA_SCENE_MODE, pEntry->sceneMode);
    case 9:
        return pStore->SetUINT32(MF_CAPTURE_METADATA_FLASH_POWER, pEntry->flashPower);
    case 10:
        return pStore->SetUINT32(MF_CAPTURE_METADATA_WHITEBALANCE, pEntry->colourTemperature);
    case 11:
        return pStore->SetUINT32(MF_CAPTURE_METADATA_ZOOMFACTOR, static_cast<UINT32>(pEntry->zoomFactor * 65536.0f));
    case 12: {
        const float gains[2] = {pEntry->analogGain, pEntry->digitalGain};
        return pStore->SetBlob(MF_CAPTURE_METADATA_ISO_GAINS, reinterpret_cast<const UINT8 *>(gains), sizeof(gains));
    }
    case 13:
        return pStore->SetUINT64(MF_CAPTURE_METADATA_SENSORFRAMERATE, pEntry->frameRate);
    case 14:
        return pStore->SetBlob(MF_CAPTURE_METADATA_WHITEBALANCE_GAINS,
                               reinterpret_cast<const UINT8 *>(pEntry->awbGains), sizeof(pEntry->awbGains));
    case 15:
        return WriteHistogram(pStore, const_cast<IspSettingsEntry *>(pEntry), context.formatId);
    case 24:
        if (context.privateBlockEnabled && pEntry->makerNoteData != nullptr && pEntry->makerNoteSize != 0 &&
            pEntry->makerNoteSize <= kIspMakerNoteBufferSize)
            return pStore->SetBlob(DMFT_CAPTURE_METADATA_PRIVATE, pEntry->makerNoteData, pEntry->makerNoteSize);
        return S_OK;
    case 25:
        if (pExif == nullptr || exifSize == 0)
            return S_OK;
        return pStore->SetBlob(MF_CAPTURE_METADATA_EXIF, pExif, exifSize);
    case 26:
        return pStore->SetUINT64(MF_CAPTURE_METADATA_FRAME_ILLUMINATION, context.illumination != 0 ? 1 : 0);
    case 31:
        // Only the sensor kind that has one hands over an embedded-data block.
        if (context.embeddedData == nullptr)
            return S_OK;
        return pStore->SetBlob(DMFT_CAPTURE_METADATA_EMBEDDED, context.embeddedData, kEmbeddedMetadataSize);
    case 32: {
        const INT32 window[4] = {ToQ824(context.digitalWindow[0]), ToQ824(context.digitalWindow[1]),
                                 ToQ824(context.digitalWindow[2]), 0};
        return pStore->SetBlob(MF_CAPTURE_METADATA_DIGITALWINDOW, reinterpret_cast<const UINT8 *>(window),
                               sizeof(window));
    }
    default:
        return S_OK;
    }
}

HRESULT WriteCaptureMetadata(const CaptureMetadataContext &context, IspSettingsEntry *pEntry, IMFSample *pSample,
                             const BYTE *pExif, UINT32 exifSize)
{
    if (pEntry == nullptr)
        return E_POINTER;
    if (pSample == nullptr)
        return S_OK;
    ComPtr<IMFAttributes> store;
    HRESULT hr = pSample->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(store.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    const ItemList items = ItemsOf(context.streamId);
    for (UINT32 i = 0; i < items.count; ++i)
    {
        const UINT32 id = items.ids[i];
        const HRESULT itemHr =
            SetMetadataItem(store.Get(), pEntry, id, context, id == 2 ? items.frameSettingMode : 5, pExif, exifSize);
        if (FAILED(itemHr))
            DmftTrace(DMFT_TRACE_WARNING, "WriteCaptureMetadata stream %u item %u 0x%08x", context.streamId, id,
                      static_cast<unsigned>(itemHr));
    }
    if (context.streamId == 2 && context.formatId != 7 && pExif != nullptr && exifSize > 0)
        SetMetadataItem(store.Get(), pEntry, 25, context, 5, pExif, exifSize);
    // The entry holds blocks for the preview, video and still streams only.
    if (context.streamId >= 3)
        return S_OK;
    return pSample->SetBlob(DMFT_SAMPLE_STREAM_BLOCK, pEntry->metadataBlocks[context.streamId], kIspMetadataBlockSize);
}

bool ComputeScanlineTimes(UINT32 streamId, const ScanlineTiming &timing, const ScanlineGeometry &geometry,
                          UINT64 *pFirst, UINT64 *pLast)
{
    if (pFirst == nullptr || pLast == nullptr || timing.pixelClockHz == 0 || timing.lineLength == 0 ||
        timing.frequency == 0)
        return false;
    const UINT64 exposure = static_cast<UINT64>(timing.exposureUs) * 10;
    if (timing.timestamp < exposure)
        return false;
    const double line = static_cast<double>(timing.lineLength) / timing.pixelClockHz; // seconds
    const double f = static_cast<double>(timing.frequency);
    const double startUs = static_cast<double>(timing.timestamp - exposure) / 10.0;
    double first = 0, last = 0;
    if (streamId == 3)
    {
        first = static_cast<double>(timing.timestamp - exposure) * f / 1e7;
        last = first + geometry.rows * line * f;
    }
    else
    {
        const INT64 cropped = static_cast<INT64>(geometry.cropperHeight) - (geometry.gdcCropTop + kScanlineGdcMargin) -
                              (geometry.gdcCropBottom + kScanlineGdcMargin);
        if (geometry.osOutputHeight == 0 || cropped <= 0 || geometry.pfOutputHeight == 0 ||
            (streamId != 2 && geometry.pfInputHeight == 0) || geometry.gdcHeight == 0 || geometry.outputHeight == 0)
            return false;
        const double s = static_cast<double>(geometry.outputHeight) / geometry.osOutputHeight;
        const double g = static_cast<double>(geometry.gdcHeight) / static_cast<double>(cropped);
        const double centre =
            ((static_cast<double>(geometry.outputHeight) - static_cast<double>(geometry.inputHeight)) / 2.0) / (g * s);
        const double pf =
            streamId == 2 ? 1.0 : static_cast<double>(geometry.pfOutputHeight) / geometry.pfInputHeight;
        const double top = geometry.gdcCropTop + kScanlineGdcMargin, bottom = geometry.gdcCropBottom + kScanlineGdcMargin;
        first = (((top + centre + geometry.topOffset) / pf + geometry.startDelay) * line + startUs / 1e6) * f;
        last = ((geometry.rows * line * 1e6 + startUs) / 1e6 -
                ((bottom + centre + geometry.bottomOffset) / pf + geometry.endDelay) * line) *
               f;
    }
    if (!(first >= 0) || !(last >= 0) || first > 1.8e19 || last > 1.8e19)
        return false;
    *pFirst = static_cast<UINT64>(first);
    *pLast = static_cast<UINT64>(last);
    return true;
}

bool ScanlineGeometryOf(UINT32 streamId, const DriverStreamSettings &settings, ScanlineGeometry *pGeometry)
{
    if (pGeometry == nullptr || streamId > 3)
        return false;
    ScanlineGeometry g = {};
    g.rows = settings.sensorOutput.height;
    if (streamId != 3)
    {
        const bool video = streamId == 1;
        const DssOutputKernels &kernels = video ? settings.videoOutputKernels : settings.outputKernels0;
        g.outputHeight = streamId == 0 ? kernels.out18275.height : kernels.out16233.height;
        g.osOutputHeight = kernels.out41165.height;
        g.inputHeight = kernels.out41165.height;
        g.gdcHeight = kernels.out41165.height;
        g.gdcCropTop = kernels.crop41165.top;
        g.gdcCropBottom = kernels.crop41165.bottom;
        g.cropperHeight = settings.in41023.height;
        g.pfInputHeight = settings.in41023.height;
        g.pfOutputHeight = video ? settings.videoOut41023.height : settings.out41023.height;
    }
    *pGeometry = g;
    return true;
}
