// Pieces of the per-frame 3A step: the frames that take no 3A (HDR capture, IR frames), the one-shot white
// balance, the settle of a region request, and the hand-offs to the still-capture path and the sensor-settings
// scheduler.
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3ACallbacks.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/SensorSettingsScheduler.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ulo/ka_ulo_results.h"
#include "ulo/sensor/ka_ulo_sensor.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

namespace
{
constexpr UINT32 kAwbModeManualTemperature = 8;
constexpr UINT32 kAwbModeGreyPoint = 9;
constexpr UINT32 kWhiteBalanceManual = 5;
constexpr UINT32 kSettleTimeoutMs = 1000;
constexpr UINT32 kSettleFrames = 5;
std::atomic<UINT32> g_platformCode{0};

// Modules whose embedded data needs a correction before it describes the frame's exposure.
// The digital gain is not in the embedded data: the one sent is.
DEFINE_GUID(MODULE_DGAIN_SENT_A, 0x012395E3, 0x6D6D, 0x43EB, 0xBE, 0xAA, 0x7A, 0xE5, 0xEC, 0x4B, 0xC9, 0xD8);
DEFINE_GUID(MODULE_DGAIN_SENT_B, 0xBF89B5A5, 0x61F7, 0x4127, 0xA2, 0x79, 0xE1, 0x87, 0x01, 0x3D, 0x7C, 0xAF);
// The analog gain code is a multiplier (bits 8 to 10) and a fine code in 1/128.
const GUID kPackedAnalogGainModules[] = {
    {0x7C9BBCEA, 0x909C, 0x47B3, {0x8C, 0xF9, 0x2A, 0xA8, 0x23, 0x7E, 0x1D, 0x4B}},
    {0x9C5F415A, 0x02CD, 0x4E28, {0xAE, 0xB7, 0x81, 0x1C, 0xB3, 0x17, 0xDD, 0x64}},
    {0x1538EA44, 0x83CC, 0x45C9, {0xB9, 0x6C, 0x9F, 0x01, 0x5F, 0x3E, 0x61, 0x64}},
    {0xA6C1C503, 0x01F1, 0x4767, {0xA2, 0x29, 0x00, 0xA0, 0xB2, 0x23, 0x16, 0x2F}},
    {0xBA5BBA1A, 0xAD15, 0x490D, {0x98, 0x01, 0x7A, 0x5C, 0x85, 0xC8, 0x6C, 0xAF}},
    {0x38F3BE7B, 0xC170, 0x4E79, {0xAD, 0xC8, 0x2A, 0xA0, 0x6E, 0xB0, 0xC6, 0xCC}},
    {0x3495094A, 0x2116, 0x4638, {0xAC, 0x72, 0xEB, 0x32, 0x1B, 0x13, 0x25, 0x9C}},
};
// The integration time is counted in quarter lines.
DEFINE_GUID(MODULE_QUARTER_LINES_A, 0x0BCA32AB, 0x6A7A, 0x4595, 0xA1, 0x21, 0x5D, 0x38, 0xB2, 0x52, 0x4C, 0xAE);
DEFINE_GUID(MODULE_QUARTER_LINES_B, 0x22BECE84, 0x892A, 0x428D, 0xA5, 0x9E, 0xEC, 0x3B, 0x32, 0xEA, 0x98, 0x39);

UINT32 TotalExposure(const ka_ulo_ae_exposure_params &p)
{
    const double total = static_cast<double>(p.exposure_time) * p.analog_gain * p.digital_gain;
    return total > 0.0 && total < 4294967295.0 ? static_cast<UINT32>(total) : 0;
}

bool NameIs(const char *name, size_t size, const char *wanted)
{
    const size_t n = strnlen(name, size);
    return n == strlen(wanted) && strncmp(name, wanted, n) == 0;
}
} // namespace

bool CAdvCI3A::IsHdrCaptureStarted() const
{
    const AdvCIFeatureTable *table = GetAdvCIFeatureTable();
    return m_hdr != nullptr && table != nullptr && table->isHdrCaptureStarted != nullptr &&
           table->isHdrCaptureStarted(m_hdr);
}

UINT32 CAdvCI3A::IsIrFrame() const
{
    constexpr DWORD kSettingVerifyMonoIRWithNonRealSensor = 50;
    const BYTE mark = m_currentStatistics != nullptr ? m_currentStatistics->flag : 0;
    UINT32 ir = 0;
    if (IsRgbIrMode() && m_useCaseMode[0] >= 9 && m_useCaseMode[0] <= 12)
        ir = mark;
    else if (IsSpecialCameraKind() && ctrl3a::ReadOr(kSettingVerifyMonoIRWithNonRealSensor, 0) == 0)
        ir = mark == 0 ? 1 : 0;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::IsIrFrame: frame %u ir %u",
              m_currentStatistics != nullptr ? m_currentStatistics->frameNumber : 0, ir);
    return ir;
}

void CAdvCI3A::StartWhiteBalanceCountdown()
{
    m_wbCountdownPending = 1;
    m_wbCountdownFrames = 0;
}

void CAdvCI3A::StepOneShotWhiteBalance()
{
    if (m_wbCountdownPending == 0)
        return;
    if (m_wbCountdownFrames > m_wbCountdownLength)
    {
        // The point runs in the controls' manual mode; what the grey-point runs measured becomes its temperature.
        if (m_ifState.whiteBalanceMode == kWhiteBalanceManual && m_awbMode == kAwbModeGreyPoint)
        {
            m_manualCct[0] = m_manualCct[1] = m_awbCopy.cct;
            m_awbInput.manual_cct_range = m_manualCct;
            m_awbMode = kAwbModeManualTemperature;
            SetAwbMode(kWhiteBalanceManual);
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnNewFrameReady: white-balance point kept at %u K", m_awbCopy.cct);
        }
        m_awbInput.manual_white_point = nullptr;
        m_wbCountdownPending = 0;
        m_wbCountdownFrames = 0;
        m_awbCopySwitch = 0;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnNewFrameReady: white-balance point done");
    }
    ++m_wbCountdownFrames;
}

void CAdvCI3A::OnScheduledFrame(UINT32 frameNumber)
{
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::OnScheduledFrame: %u", frameNumber);
    if (m_sensorScheduler != nullptr)
        m_sensorScheduler->OnFrame(frameNumber);
}

void CAdvCI3A::StepRegionSettle()
{
    if (m_regionValid == 0 || (m_focusAvailable != 0 && m_regionFocusDone == 0))
        return;
    if (m_settleRequested != 0)
    {
        if (m_settleCounter == 0)
        {
            ++m_settleCounter;
            m_settlePending = 0;
            if (m_timerCallback != nullptr)
                m_timerCallback->ArmTimer1(kSettleTimeoutMs);
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnNewFrameReady: region settle started");
        }
        else if (m_settlePending != 0)
            ++m_settleCounter;
        const bool expired = m_settleCounter > kSettleFrames;
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::OnNewFrameReady: settle %u %s", m_settleCounter,
                  expired ? "expired" : "running");
        if (!expired)
            return;
    }
    // The region's exposure lock goes through the AE control, which freezes the exposure where it stands.
    if (m_aeRegionLock != 0)
        SetAeLock(1);
    m_regionValid = 0;
    m_settleRequested = 0;
    m_completionMask |= 8;
}

bool CAdvCI3A::IsRgbIrUseCase() const
{
    return IsRgbIrMode() && m_rgbIrState == 2;
}

UINT32 CAdvCI3A::HistogramPercentileBin(const UINT32 *table, UINT32 bins, UINT32 percent)
{
    if (table == nullptr)
        return 0;
    UINT64 total = 0;
    for (UINT32 b = 0; b < bins; ++b)
        total += table[b];
    const UINT64 wanted = static_cast<UINT64>(percent) * total / 100;
    UINT64 sum = 0;
    for (UINT32 b = 0; b < bins; ++b)
    {
        sum += table[b];
        if (sum >= wanted && total != 0)
            return b;
    }
    return 0;
}

void CAdvCI3A::ApplyRgbIrAeGain(ka_ulo_pa_output *result) const
{
    if (result == nullptr || !IsRgbIrUseCase())
        return;
    const UINT32 p = m_rgbIrPercentile;
    const float target = static_cast<float>(m_rgbIrAe[1]);
    const float limit = static_cast<float>(m_rgbIrAe[2]);
    const float gain = p != 0 ? std::min(limit, target / static_cast<float>(p)) : 0.0f;
    if (gain >= 1.0f)
        for (float &g : result->channel_gains)
            g *= gain;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::ApplyRgbIrAeGain: gain %f bin %u target %u percentile %u limit %u", gain, p,
              m_rgbIrAe[1], m_rgbIrAe[0], m_rgbIrAe[2]);
}

void CAdvCI3A::SetPlatformCode(UINT32 code)
{
    g_platformCode = code;
}

UINT32 CAdvCI3A::GetPlatformCode()
{
    return g_platformCode.load();
}

UINT32 CAdvCI3A::StatisticsExposureOffset() const
{
    const char *sensor = m_sensorInfo.sensorName;
    const size_t size = sizeof(m_sensorInfo.sensorName);
    const UINT32 platform = GetPlatformCode();
    if (NameIs(sensor, size, "S5K3J1SX04"))
        return 1;
    if (NameIs(sensor, size, "OV13858") &&
        (platform < 15 || platform > 17 || (m_sensorModeClass == 4 && m_binning[0] == 1)))
        return 1;
    if (NameIs(sensor, size, "IMX586") &&
        NameIs(m_sensorInfo.moduleString, sizeof(m_sensorInfo.moduleString), "GX48M9684") &&
        (platform == 15 || platform == 17))
        return 1;
    return 2;
}

ExposureHistoryEntry *CAdvCI3A::GetScheduledStatisticsExposure()
{
    return m_sensorScheduler != nullptr ? m_sensorScheduler->GetCurrentStepExposure() : nullptr;
}

bool CAdvCI3A::IsSchedulerReadyForStatistics()
{
    return m_sensorScheduler == nullptr || m_sensorScheduler->IsReadyForStatistics();
}

void CAdvCI3A::SetAeRegion(const INT32 rect[4])
{
    if (rect == nullptr || rect[2] <= rect[0] || rect[3] <= rect[1])
        return;
    m_uloRunEnabled[0] = m_focusAvailable != 0 ? 1 : 0;
    m_uloRunEnabled[1] = 1;
    if (SetRegionRect(rect) == 0)
        return;
    ApplyAeMeteringMode(1);
    m_aeInput.exposure_window = nullptr;
    if (m_focusAvailable != 0 && (m_focusMode == 0 || m_focusMode == 1))
    {
        m_focusModeBeforeRegion = m_focusMode;
        m_focusMode = 4;
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetAeRegion: %d %d %d %d focus mode %u", rect[0], rect[1], rect[2], rect[3],
              m_focusMode);
}

void CAdvCI3A::SetObjectRegion(const INT32 box[4], UINT32 preview)
{
    if (box == nullptr || box[2] <= box[0] || box[3] <= box[1])
        return;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::SetObjectRegion: preview %u", preview);
    EnterCriticalSection(&m_mainLock);
    SetAeRegion(box);
    LeaveCriticalSection(&m_mainLock);
}

bool CAdvCI3A::IsRoiControlActive() const
{
    return m_cameraControls.regionActive == 1 && m_regionValid != 0;
}

void CAdvCI3A::ApplyAeMeteringMode(UINT32 mode)
{
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::ApplyAeMeteringMode: %u", mode);
}

HRESULT CAdvCI3A::TakeEmbeddedExposure(ExposureHistoryEntry **taken)
{
    const ka_embedded_data_decoder *decoder = m_embeddedDecoder;
    if (decoder == nullptr || decoder->sensor == nullptr || decoder->exposure == nullptr)
        return E_POINTER;
    ka_ulo_ae_sensor_params sensor = *decoder->sensor;
    ka_ulo_ae_exposure_params params = *decoder->exposure;
    const GUID &module = m_sensorInfo.moduleId;
    ExposureHistoryEntry *ahead = GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex) + 2);
    if (IsEqualGUID(module, MODULE_DGAIN_SENT_A) || IsEqualGUID(module, MODULE_DGAIN_SENT_B))
    {
        sensor.digital_gain_code = ahead->sensor[0].digital_gain_code;
        params.digital_gain = ahead->params[0].digital_gain;
        // The gain list's digital entry, at the characterisation's index for it, carries the same gain.
        const UINT32 digital = m_gainIndices[1];
        if (digital < ka_ulo_max_gain_stages)
        {
            sensor.stage_codes[digital] = sensor.digital_gain_code;
            params.stages[digital].gain = params.digital_gain;
        }
        params.total_target_exposure = TotalExposure(params);
    }
    else if (std::any_of(std::begin(kPackedAnalogGainModules), std::end(kPackedAnalogGainModules),
                         [&](const GUID &g) { return IsEqualGUID(module, g) != 0; }))
    {
        const UINT32 c = sensor.analog_gain_code;
        const UINT32 expanded = (((c >> 8) & 7) + 1) * (c & 255);
        sensor.analog_gain_code = static_cast<uint16_t>(expanded);
        params.analog_gain = static_cast<float>(expanded) * 0.0078125f;
        params.total_target_exposure = TotalExposure(params);
    }
    else if (IsEqualGUID(module, ORVEX_MODULE_FOCUS_20000))
    {
        sensor.digital_gain_code = 128;
        params.digital_gain = 1.0f;
        params.total_target_exposure = TotalExposure(params);
    }
    else if (IsEqualGUID(module, MODULE_QUARTER_LINES_A) || IsEqualGUID(module, MODULE_QUARTER_LINES_B))
    {
        sensor.coarse_integration_time = static_cast<uint16_t>(sensor.coarse_integration_time >> 2);
        params.exposure_time >>= 2;
    }
    if (params.total_target_exposure == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SetUloStatistics: embedded exposure of frame %u is zero",
                  m_currentFrameId);
        return E_INVALIDARG;
    }
    ahead->sensor[0] = sensor;
    ahead->params[0] = params;
    ahead->flash = GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex))->flash;
    *taken = ahead;
    return S_OK;
}

void CAdvCI3A::RecordScheduledAeResult(const ka_ulo_ae_results *result)
{
    if (m_scheduledExposureMode == 0 || result == nullptr)
        return;
    m_aeResultProduced = 1;
    RecordAeResult(result);
}
