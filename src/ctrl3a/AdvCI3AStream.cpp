// Stream start and stop as the driver's update events bring them, the sensor mode of the running stream, and the
// capture-mode request and the pending camera configuration that the stream start makes current.
#include "cipr/ka_cipr_memory.h"
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3ACallbacks.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ctrl3a/CpfStore.h"

#include <platform/sysinfo.h>

#include <cstring>
#include <new>
#include <vector>

namespace
{
constexpr DWORD kSettingForce3ADropRate = 63;
constexpr ULONG kSensorPropertyMode = 7;
constexpr INT64 kNoFrequencyMs = 3;
constexpr UINT32 kStreamKindTiming = 5;
// Words of the stream configuration record.
enum : UINT32
{
    SC_FRAME_RATE = 0,
    SC_KIND = 1,
    SC_SIZE_A = 7,
    SC_SIZE_B = 8,
    SC_SIZE_C = 11,
    SC_SENSOR_WIDTH = 23,
    SC_SENSOR_HEIGHT = 24,
    SC_OPTION = 42,
    SC_EMBEDDED = 46,
    SC_SCHEDULED_EXPOSURE = 48,
    SC_HDR_REQUEST = 44,
    SC_ISP_NOTIFICATION = 54,
};
// Bytes 208 to 215 of the stream record: the address of a statistics descriptor supplied from outside.
constexpr size_t kExternalDescriptorOffset = 208;
constexpr UINT32 kControlRecordFirstValue = 24;
constexpr ULONG kSensorPropertyTuningList17 = 17;
constexpr ULONG kSensorPropertyTuningList13 = 13;
// Words of the camera configuration.
enum : UINT32
{
    CC_USE_CASE = 0,
    CC_EXTERNAL_DESCRIPTOR = 6,
    CC_WIDTH = 96,
    CC_HEIGHT = 97,
};

// The region-of-interest camera control.
DEFINE_GUID(KSPROPSETID_OrvexRegionOfInterest, 0x9D12D198, 0xF86C, 0x4FED, 0xB0, 0x23, 0x5D, 0x87, 0x65, 0x3D, 0xA7,
            0x93);
// The module whose AE sensor descriptor carries mode flag 2.
DEFINE_GUID(kModuleSensorModeFlag2, 0xEF09E4AE, 0x37DC, 0x4AC3, 0x8E, 0xF2, 0x8A, 0xE7, 0x93, 0xFA, 0x73, 0x7E);
// The modules whose statistics window is the whole output frame.
DEFINE_GUID(kModuleWholeFrameWindowA, 0xCD59E198, 0xF241, 0x4ACD, 0xBB, 0x6D, 0x16, 0xCB, 0x97, 0x7E, 0x5D, 0xDC);
DEFINE_GUID(kModuleWholeFrameWindowB, 0x27F71747, 0xE01C, 0x4664, 0x97, 0x62, 0x4E, 0x62, 0xAA, 0x2C, 0x84, 0x4A);

UINT16 U16At(const BYTE *p)
{
    UINT16 v = 0;
    memcpy(&v, p, sizeof(v));
    return v;
}

UINT32 U32At(const BYTE *p)
{
    UINT32 v = 0;
    memcpy(&v, p, sizeof(v));
    return v;
}

// The frame duration in microseconds of a stream that runs at a fixed rate.
INT32 FrameDurationUs(UINT32 rate)
{
    if (rate == 0)
        return 33333;
    if (rate == 120)
        return 8130;
    if (rate == 60)
        return 16129;
    return static_cast<INT32>(1e6f / static_cast<float>(rate));
}
} // namespace

void CAdvCI3ABase::SetPendingCameraConfig(const BYTE *configuration)
{
    if (configuration != nullptr)
        memcpy(m_pendingConfig, configuration, sizeof(m_pendingConfig));
}

void CAdvCI3ABase::SetCaptureModeValue(UINT32 value)
{
    m_captureModeValue = value;
    m_captureFloat = value == 1 ? 0.0f : -1.0f;
    m_captureCompanion = value == 1 ? 0 : 1;
    WriteCaptureModeInputs(value);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::SetCaptureModeValue: %u", value);
}

void CAdvCI3ABase::SetCaptureModeRequest(INT32 code, INT32 flag, UINT32 value)
{
    UINT32 word = 0, derived = 0;
    switch (code)
    {
    case 2:
    case 5:
    case 8:
        word = 2;
        derived = 3;
        break;
    case 3:
        word = flag == 0 ? 1 : 3;
        derived = flag == 0 ? 1 : 2;
        break;
    case 6:
        word = 3;
        derived = 2;
        break;
    default: // 1, 4, 7 and codes outside the table
        break;
    }
    m_captureMode = word;
    m_captureModeValue = derived;
    m_captureFloat = word == 1 ? 0.0f : -1.0f;
    m_captureCompanion = word == 1 ? 0 : 1;
    WriteCaptureModeInputs(derived);
    if (derived == 2)
        RunCaptureModeAe();
    m_captureSettings = value;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::SetCaptureModeRequest: code %d flag %d mode %u value %u", code, flag,
              word, derived);
}

void CAdvCI3A::RunCaptureModeAe()
{
    EnterCriticalSection(&m_mainLock);
    ka_ulo_ae_results *ae = nullptr;
    const ka_err e = RunAutoExposure(&ae);
    if (e == ka_err_none && ae != nullptr)
        m_multiFrameWord = ae->hints;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::RunCaptureModeAe: AE %d, multi-frame word %u", static_cast<int>(e),
              m_multiFrameWord);
    LeaveCriticalSection(&m_mainLock);
}

HRESULT CAdvCI3A::QuerySensorModeRecord(BYTE (&record)[kSensorModeRecordSize])
{
    if (m_ksControl == nullptr)
        return E_POINTER;
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_OrvexSensor;
    property.Id = kSensorPropertyMode;
    property.Flags = KSPROPERTY_TYPE_GET;
    ULONG returned = 0;
    const HRESULT hr = m_ksControl->KsProperty(&property, sizeof(property), record, sizeof(record), &returned);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::QuerySensorModeRecord: 0x%08x (%lu bytes)", static_cast<unsigned>(hr),
              static_cast<unsigned long>(returned));
    if (FAILED(hr))
        return hr;
    return returned < kSensorModeRecordSize ? E_FAIL : hr;
}

// Pixel clock in MHz, line and frame length, the blanking below the output rows and the four integration limits.
void CAdvCI3A::SetSensorTiming(const BYTE *record)
{
    const UINT16 frameLength = U16At(record + 6), outHeight = U16At(record + 26);
    m_sensorDescriptor.pixel_clock = static_cast<float>(U32At(record)) / 1e6f;
    m_sensorDescriptor.line_length = U16At(record + 4);
    m_sensorDescriptor.stats_line_end = frameLength;
    m_sensorDescriptor.stats_line_start = static_cast<uint16_t>(frameLength > outHeight ? frameLength - outHeight : 0);
    m_sensorDescriptor.fine_integration_min = U16At(record + 8);
    m_sensorDescriptor.fine_integration_margin = U16At(record + 10);
    m_sensorDescriptor.coarse_integration_min = U16At(record + 12);
    m_sensorDescriptor.coarse_integration_margin = U16At(record + 14);
}

HRESULT CAdvCI3A::ReadSensorTiming()
{
    BYTE record[kSensorModeRecordSize] = {};
    const HRESULT hr = QuerySensorModeRecord(record);
    if (FAILED(hr))
        return hr;
    // The clock and the lengths divide in the AE's timing.
    if (U32At(record) == 0 || U16At(record + 4) == 0 || U16At(record + 6) == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::ReadSensorTiming: record refused (clock %u line %u frame %u)",
                  U32At(record), U16At(record + 4), U16At(record + 6));
        return E_FAIL;
    }
    SetSensorTiming(record);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ReadSensorTiming: %.1f MHz line %u frame %u", m_sensorDescriptor.pixel_clock,
              m_sensorDescriptor.line_length, m_sensorDescriptor.stats_line_end);
    return hr;
}

HRESULT CAdvCI3A::ReadSensorModeData()
{
    BYTE record[kSensorModeRecordSize] = {};
    m_sensorModeClass = 0;
    const HRESULT hr = QuerySensorModeRecord(record);
    if (FAILED(hr))
        return hr;
    const UINT32 pixelClock = U32At(record);
    UINT32 lineLength = U16At(record + 4), frameLength = U16At(record + 6);
    const UINT16 xStart = U16At(record + 16), yStart = U16At(record + 18);
    const UINT16 xEnd = U16At(record + 20), yEnd = U16At(record + 22);
    const UINT32 outWidth = U16At(record + 24), outHeight = U16At(record + 26);
    const BYTE hBin = record[28], vBin = record[29];
    const UINT32 marginWidth = U16At(record + 30), marginHeight = U16At(record + 32);
    // Every one of these divides below or in the AE's timing.
    if (pixelClock == 0 || lineLength == 0 || frameLength == 0 || hBin == 0 || vBin == 0 || outWidth == 0 ||
        outHeight == 0 || xEnd < xStart || yEnd < yStart)
    {
        DmftTrace(DMFT_TRACE_ERROR,
                  "CAdvCI3A::ReadSensorModeData: record refused (clock %u line %u frame %u bin %u/%u)", pixelClock,
                  lineLength, frameLength, hBin, vBin);
        return E_FAIL;
    }
    m_modePixelClockHz = pixelClock;
    m_sensorModeWord = U32At(record + 44);
    m_sensorModeClass = U32At(record + 48);
    m_binning[0] = hBin;
    m_binning[1] = vBin;
    m_cropSize[0] = static_cast<UINT32>(xEnd - xStart) + 1;
    m_cropSize[1] = static_cast<UINT32>(yEnd - yStart) + 1;

    SetSensorTiming(record);
    m_sensorDescriptor.mode_value = IsSpecialCameraKind() ? 1 : 0;
    if (IsEqualGUID(m_sensorInfo.moduleId, kModuleSensorModeFlag2))
        m_sensorDescriptor.mode_value = 2;

    const UINT32 valueA = U16At(record + 34), valueB = U16At(record + 36);
    if (hBin != 1)
        frameLength *= 2;
    m_windowBlock[0] = static_cast<UINT16>(valueA);
    m_windowBlock[1] = static_cast<UINT16>(valueB);
    m_windowBlock[2] = static_cast<UINT16>(valueA * 255 / lineLength);
    m_windowBlock[3] = 255;
    m_windowBlock[4] = static_cast<UINT16>(valueB * 255 / frameLength);
    m_windowBlock[5] = 255;

    const INT64 cropW = m_cropSize[0], cropH = m_cropSize[1];
    const INT64 w = outWidth, h = outHeight;
    const INT64 mw = static_cast<INT64>(marginWidth) + 12, mh = static_cast<INT64>(marginHeight) + 12;
    m_statsWindow[0] = static_cast<UINT16>((w - mw) / 2 * cropW / w + xStart);
    m_statsWindow[1] = static_cast<UINT16>((h - mh) / 2 * cropH / h + yStart);
    m_statsWindow[2] = static_cast<UINT16>(mw * cropW / w);
    m_statsWindow[3] = static_cast<UINT16>(mh * cropH / h);
    m_statsWindowScale[0] = static_cast<BYTE>(255 / hBin);
    m_statsWindowScale[1] = 255;
    m_statsWindowScale[2] = static_cast<BYTE>(255 / vBin);
    m_statsWindowScale[3] = 255;
    const UINT32 platform = GetPlatformCode();
    if ((platform == 13 || platform == 14) && m_ispInputWidth != 0 && m_ispInputHeight != 0)
    {
        // These platforms take the window the ISP configuration updates recorded (the pipeline's crop), once
        // known; until then the sensor-mode window stands.
        m_statsWindow[0] = 0;
        m_statsWindow[1] = 0;
        m_statsWindow[2] = m_ispInputWidth;
        m_statsWindow[3] = m_ispInputHeight;
    }
    if (IsEqualGUID(m_sensorInfo.moduleId, kModuleWholeFrameWindowA) ||
        IsEqualGUID(m_sensorInfo.moduleId, kModuleWholeFrameWindowB))
    {
        m_statsWindow[0] = 0;
        m_statsWindow[1] = 0;
        m_statsWindow[2] = static_cast<UINT16>(outWidth);
        m_statsWindow[3] = static_cast<UINT16>(outHeight);
        memset(m_statsWindowScale, 255, sizeof(m_statsWindowScale));
    }
    if (m_tuningReload != 0)
    {
        // After a tuning reload the tuning client's window stands; capture mode 0 runs it at half size.
        const Ci3AStatisticsWindow &stored = m_storedStatsWindow;
        const UINT32 shift = m_captureMode == 0 ? 1 : 0;
        m_statsWindow[0] = stored.x;
        m_statsWindow[1] = stored.y;
        m_statsWindow[2] = static_cast<UINT16>(stored.width >> shift);
        m_statsWindow[3] = static_cast<UINT16>(stored.height >> shift);
        memcpy(m_statsWindowScale, &stored.scale, sizeof(m_statsWindowScale));
    }
    m_modeOutputSize[0] = outWidth;
    m_modeOutputSize[1] = outHeight;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ReadSensorModeData: %.1f MHz line %u frame %u window %u,%u %ux%u",
              m_sensorDescriptor.pixel_clock, lineLength, frameLength, m_statsWindow[0], m_statsWindow[1],
              m_statsWindow[2], m_statsWindow[3]);
    return hr;
}

void CAdvCI3A::BuildStreamGeometry(const UINT32 *c, CKernelSet::StreamGeometry *geometry)
{
    *geometry = {};
    const UINT32 frame[] = {c[64], c[65], c[90], c[92], c[91], c[93], c[96], c[97]};
    memcpy(geometry->frame[0], frame, sizeof(frame));
    memcpy(geometry->frame[1], frame, sizeof(frame));
    const UINT32 sizeA[] = {c[96], c[97], 0, 0, 0, 0, c[96], c[97]};
    const UINT32 sizeB[] = {c[96], c[97], 0, 0, 0, 0, c[98], c[99]};
    memcpy(geometry->size[0], sizeA, sizeof(sizeA));
    memcpy(geometry->size[1], sizeB, sizeof(sizeB));
    const UINT32 crop[] = {c[112] + c[100] + c[101], c[103] + c[102] + c[113], c[100], c[102], c[101], c[103]};
    const UINT32 scaled[] = {c[114] + c[104] + c[105], c[115] + c[107] + c[106], c[104], c[106], c[105], c[107]};
    memcpy(geometry->crop, crop, sizeof(crop));
    memcpy(geometry->scaledCrop, scaled, sizeof(scaled));
}

void CAdvCI3A::HandGeometryToKernelSets(const UINT32 *c)
{
    CKernelSet::StreamGeometry geometry;
    BuildStreamGeometry(c, &geometry);
    for (CKernelSet *set : m_kernelSetTable)
    {
        if (set == nullptr)
            continue;
        set->StoreStreamInfoA(geometry.frame[0]);
        set->StoreStreamInfoB(geometry.size[0]);
        set->StoreStreamInfoC(geometry.size[1]);
        set->StoreStreamInfoD(geometry.frame[1]);
        set->SetMode(c[CC_EXTERNAL_DESCRIPTOR] == 0 ? 1 : 0);
        set->StoreStreamInfoE(geometry.crop);
        set->StoreStreamInfoF(geometry.scaledCrop);
        // The driver's sensor block, read anew for each set; only a sensor that reports one hands it over.
        ReadSensorProperty20(m_sensorBlock);
        UINT32 block[kSensorBlockSize / sizeof(UINT32)];
        memcpy(block, m_sensorBlock, sizeof(block));
        if (block[5] != 0)
        {
            UINT32 sensor[CKernelSet::kGeometryWords] = {};
            sensor[6] = block[2];
            sensor[7] = block[3];
            set->StoreSensorBlockA(sensor);
            set->StoreSensorBlockB(sensor);
        }
    }
}

void CAdvCI3A::OnStreamStart(const BYTE *configuration, UINT32 size)
{
    if (configuration == nullptr || size < sizeof(m_streamConfig))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::OnStreamStart: no stream configuration (%u bytes)", size);
        return;
    }
    UINT32 config[kStreamConfigWords];
    memcpy(config, configuration, sizeof(config));
    EnterCriticalSection(&m_mainLock);
    memcpy(m_currentConfig, m_pendingConfig, sizeof(m_currentConfig));
    const UINT32 *c = m_currentConfig;
    const UINT32 useCase = c[CC_USE_CASE];
    const bool external = c[CC_EXTERNAL_DESCRIPTOR] != 0 && useCase != 4;
    HandGeometryToKernelSets(c);

    const UINT32 rate = config[SC_FRAME_RATE], kind = config[SC_KIND];
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnStreamStart: kind %u at %u fps, use case %u", kind, rate, useCase);
    m_frameCounter = 0xFFFFFFFF;
    m_averageTicks = 0;
    m_exposureHold = 0;
    LARGE_INTEGER frequency = {};
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
    {
        m_counterFrequency = static_cast<UINT64>(frequency.QuadPart);
        m_stepDurationMs = 0;
    }
    else
        m_stepDurationMs = kNoFrequencyMs;

    if (kind == kStreamKindTiming)
    {
        memcpy(m_streamConfig, config, sizeof(m_streamConfig));
        ReadSensorTiming();
        LeaveCriticalSection(&m_mainLock);
        return;
    }

    // A new stream ends the focus-before-capture sequence of the last one.
    if (!IsTriggerSequencerIdle())
    {
        if (m_timerCallback != nullptr)
            m_timerCallback->CancelTimer0();
        FinishTriggerSequence();
    }
    const UINT32 p = m_captureMode;
    if ((p == 0 || p == 4) && p == kind)
    {
        m_afRestart = 1;
        m_lastLensSent = 0;
    }
    if (p != kind)
        m_ispSettingsQueue.Reset(kind == 1 && p == 0 ? 1 : 0);
    if (p == 1 && kind != 1)
    {
        if (m_regionValid != 0)
            ClearRegionForStream();
        m_afEnable = m_focusAvailable;
    }
    const UINT32 *block = reinterpret_cast<const UINT32 *>(m_sensorBlock);
    if (m_afEnable != 0 && block[5] >= 2)
    {
        m_highFrameRate = rate > 30 ? 1 : 0;
        m_afFrameUse = rate > 30 ? 7 : 0;
    }
    const bool sizeChanged = config[SC_SIZE_A] != m_streamConfig[SC_SIZE_A] ||
                             config[SC_SIZE_B] != m_streamConfig[SC_SIZE_B] ||
                             config[SC_SIZE_C] != m_streamConfig[SC_SIZE_C];
    if (sizeChanged && kind != 1 && !(kind == 0 && p == 1))
        m_afRestart = 1;

    const UINT32 scheduled = m_streamConfig[SC_SCHEDULED_EXPOSURE];
    memcpy(m_streamConfig, config, sizeof(m_streamConfig));
    m_streamConfig[SC_SCHEDULED_EXPOSURE] = scheduled;
    m_streamConfig[SC_SENSOR_WIDTH] = m_modeOutputSize[0];
    m_streamConfig[SC_SENSOR_HEIGHT] = m_modeOutputSize[1];
    m_streamConfig[2] = c[CC_WIDTH];
    m_streamConfig[3] = c[CC_HEIGHT];

    if (IsRgbIrMode())
        m_rgbIrState = useCase >= 10 && useCase <= 12 ? 2 : useCase == 9 ? 1 : 0;

    m_streamRecord.frameRate = rate;
    bool fast = rate > 30 || m_aePriority == 0;
    if (rate > 30 && m_dropRate == 0)
        m_dropRate = rate / 30;
    if (IsRgbIrMode() && m_rgbIrState == 2 && IsRgbIrAeSolutionSet())
        fast = true;
    m_frameDurationUs = fast || (kind == 2 && m_variableFrameRate == 0) ? FrameDurationUs(rate) : -1;

    m_ispNotification = config[SC_ISP_NOTIFICATION];
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnStreamStart: frame %d us, drop rate %u, notification %u", m_frameDurationUs,
              m_dropRate, m_ispNotification);
    if (FAILED(ReadSensorModeData()))
    {
        LeaveCriticalSection(&m_mainLock);
        return;
    }
    static const UINT32 kCaptureValue[4] = {0, 1, 3, 2};
    SetCaptureModeValue(kind < 4 ? kCaptureValue[kind] : 0);
    // A still stream (frame use 1) started while the torch is lit takes no flash.
    if (m_torchState == 1 && m_aeInput.frame_use == 1)
    {
        m_aeInput.flash_mode = 2;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnStreamStart: torch on, a still stream's flash mode 2");
    }
    m_embeddedDataSwitch = config[SC_EMBEDDED];

    if (!external)
    {
        if (FAILED(ResetStatisticsInput()))
        {
            m_streamState = 1;
            LeaveCriticalSection(&m_mainLock);
            return;
        }
    }
    else
    {
        UINT64 address = 0;
        memcpy(&address, configuration + kExternalDescriptorOffset, sizeof(address));
        m_externalStats = address;
        m_externalStatsSize = sizeof(KernelStatisticsInput);
        m_externalStatsCount = 0;
    }
    m_streamState = 0;
    SelectEmbeddedDataLayout();
    m_embeddedDataValid = 0;
    ResetSensorSettingsHistory();
    if (kind == 2 && config[SC_OPTION] != 0 && m_torchState == 0)
        m_aeInput.flash_mode = m_torchState;
    // The IR companion streams with the RGB-IR use cases 9 to 12, the sensor exposures held meanwhile.
    if (m_irCompanion != nullptr)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnStreamStart: IR companion, use case %u", useCase);
        if (useCase >= 9 && useCase <= 12)
        {
            m_repeatExposure = m_sensorInfo.repeatExposureSource == 0 ? 1 : 0;
            m_exposureHold = !IsRgbIrAeSolutionSet() || useCase == 9 ? 1 : 0;
            StartIrStream(configuration, size);
            if (useCase == 9 && m_autoUll == 0)
            {
                LeaveCriticalSection(&m_mainLock);
                return;
            }
        }
        else
            m_repeatExposure = 0;
    }
    if (m_nvmFromFile != 0)
        LoadNvmOnce();
    ResetResultsReadyEvent();
    const UINT32 written = m_ispSettingsQueue.GetCurrentIndex();
    RunFirstUlo(kind, config[SC_HDR_REQUEST]);
    PublishStartSettings(written);
    if (m_torchState == 0)
        m_aeInput.flash_mode = m_flashNow.status == 1 ? 1 : 3;
    memset(m_flashTimestamps, 0, sizeof(m_flashTimestamps));
    m_flashTimestampIndex = 0;
    SetResultsReadyEvent();
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnStreamStart: streaming");
    SendTuningTableList17();
    LeaveCriticalSection(&m_mainLock);
}

// The frames of a stream whose own settings are not published when an output pin asks for them take the latest
// published entry. Until the first frame's 3A step has run that is the entry of the stream's start: the exposure the
// first run sent the sensor before its first frame (the whole exposure history holds it) with the 3A results the run
// wrote into the entry that was current then. Without it those frames would carry an entry nobody filled.
void CAdvCI3A::PublishStartSettings(UINT32 written)
{
    KernelStatisticsInput start = {};
    IspHistogramHolder *holders[2] = {&m_histogramView[0], &m_histogramView[1]};
    const ExposureHistoryEntry *entry = GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex));
    if (entry->params[0].exposure_time == 0)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::OnStreamStart: the first run gave no exposure, no start settings");
        return;
    }
    if (FAILED(m_ispSettingsQueue.PrepareEntry(&m_streamRecord, &start, &entry->result, holders, FrameSettingsName())))
        return;
    m_ispSettingsQueue.Fill3AResults(written);
    m_ispSettingsQueue.Publish();
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnStreamStart: start settings published, exposure %u us",
              entry->params[0].exposure_time);
}

void CAdvCI3A::RunFirstUlo(UINT32 kind, UINT32 hdrRequest)
{
    const AdvCIHdrQueries *features = GetAdvCIHdrQueries();
    const bool hdrEnabled = m_hdr != nullptr && features != nullptr && features->isEnabled(m_hdr);
    if (kind == 1 && hdrRequest != 0 && hdrEnabled)
    {
        // The HDR capture's first frame is exposed with the results of this run, held until it is taken.
        const HRESULT hr = features->startCapture(m_hdr);
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnStreamStart: HDR capture 0x%08x", static_cast<unsigned>(hr));
        m_exposureHold = 1;
        RunUlo(0);
        m_exposureHold = 0;
        PrepareEvBracketing(1);
        return;
    }
    // A low-light capture of a capture stream is armed with the results of this run.
    if (kind == 1 && m_ull != nullptr && features != nullptr && features->ullCanStart != nullptr &&
        features->ullCanStart(m_ull) && GetUllCaptureWord() == 0)
    {
        RunUlo(0);
        const HRESULT hr = features->ullArmCapture != nullptr ? features->ullArmCapture(m_ull) : E_NOTIMPL;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnStreamStart: low-light capture armed 0x%08x",
                  static_cast<unsigned>(hr));
        return;
    }
    if (kind != 1 && features != nullptr)
    {
        if (m_hdr != nullptr && GetHdrBusy() != 0)
            features->endCapture(m_hdr);
        if (m_ull != nullptr && GetUllCaptureWord() != 0)
            features->endUllCapture(m_ull);
    }
    RunUlo(1);
}

void CAdvCI3A::ClearRegionForStream()
{
    CameraControlFields &c = m_cameraControls;
    m_regionValid = 0;
    m_aeLocked = 0;
    m_afLocked = 0;
    m_aeLockRequested = 0;
    m_afLockRequested = 0;
    m_aeRegionLock = 0;
    c.focusLock = 0;
    c.exposureLock = 0;
    c.focusLockRequested = 0;
    // Focus goes back to the mode it had before the region took it over.
    ApplyAfMode(m_focusModeBeforeRegion, 0);
    std::memset(c.regionPixels, 0, sizeof(c.regionPixels));
    std::memset(c.lastRegion, 0, sizeof(c.lastRegion));
    std::memset(c.aePoint, 0, sizeof(c.aePoint));
    std::memset(c.afRegion, 0, sizeof(c.afRegion));
    // The zeroed rectangle tells the driver the region is gone.
    SendDriverNotification(KSPROPSETID_OrvexRegionOfInterest, 0, 0, kControlRecordFirstValue);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnStreamStart: region cleared");
}

HRESULT CAdvCI3A::SendTuningTableList(ULONG id, bool first)
{
    const TuningDriverTable *table = GetTuningFile() != nullptr ? GetTuningFileTable(GetTuningFile()) : nullptr;
    if (table == nullptr)
        return S_OK;
    std::vector<BYTE> list;
    HRESULT hr = BuildTuningTableList(table, first, &list);
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    const UINT32 count = (static_cast<UINT32>(list.size()) - sizeof(UINT32)) / sizeof(TuningDriverEntry);
    hr = SetDriverProperty(KSPROPSETID_OrvexSensor, id, list.data(), static_cast<ULONG>(list.size()), false);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SendTuningTableList%lu: %u entries 0x%08x", static_cast<unsigned long>(id),
              count, static_cast<unsigned>(hr));
    return hr;
}

// The driver table lists the group after its separator first and the group before it second: the stream start
// sends the first list (the entries after the separator), the start-up the second (the entries before it).
HRESULT CAdvCI3A::SendTuningTableList17()
{
    return SendTuningTableList(kSensorPropertyTuningList17, false);
}

HRESULT CAdvCI3A::SendTuningTableList13()
{
    return SendTuningTableList(kSensorPropertyTuningList13, true);
}

void CAdvCI3A::OnStreamStop()
{
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnStreamStop");
    EnterCriticalSection(&m_mainLock);
    m_streamState = 2;
    if (m_captureMode == 1 && m_torchState == 2)
        m_aeInput.flash_mode = 2;
    else if (m_captureMode == 1 && m_torchState == 1)
        m_aeInput.flash_mode = 1;
    else if (m_captureMode == 2 && m_streamConfig[SC_OPTION] != 0 && m_torchState == 0)
        m_aeInput.flash_mode = 2;
    m_dropRate = ctrl3a::ReadOr(kSettingForce3ADropRate, 0);
    m_frameCounter = 0xFFFFFFFF;
    m_stepDurationMs = 0;
    m_averageTicks = 0;
    m_counterFrequency = 0;
    m_stepStart = 0;
    m_currentFrameId = 0xFFFFFFFF;
    // The next result recorded goes to entry 0, and only there.
    m_historyIndex = 0xFFFFFFFF;
    m_historyFirstUse = 0;
    m_exposureHold = 0;
    // The writer may be inside the intake: the ring is reset under its lock, with the frames it still counted.
    EnterCriticalSection(&m_statsLock);
    EndFullRun();
    m_statsReadIndex = 0;
    m_statsWriteIndex = 0;
    m_pendingStatistics = 0;
    for (UINT32 slot = 0; slot < kStatisticsSlots; ++slot)
    {
        // A frame's record is a few kB of the buffer: the pages it never reached stay unwritten.
        if (m_statsBuffers[slot][0] != nullptr)
            ka_cipr_zero_unless_zero(m_statsBuffers[slot][0], kStatisticsBufferSize);
        for (UINT32 &size : m_statsSlots[slot].sizes)
            size = 0;
    }
    LeaveCriticalSection(&m_statsLock);
    if (m_currentConfig[CC_EXTERNAL_DESCRIPTOR] != 0 && m_currentConfig[CC_USE_CASE] != 4)
    {
        m_externalStats = 0;
        m_externalStatsSize = 0;
    }
    const HRESULT saved = SaveULOD();
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnStreamStop: persistent data 0x%08x", static_cast<unsigned>(saved));
    LeaveCriticalSection(&m_mainLock);
    // The IR companion stops after the controller; it clears the controller's manual ISO and exposure.
    StopIrStream();
}
