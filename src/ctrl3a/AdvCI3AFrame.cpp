// Pieces of the per-frame 3A step: the frames that take no 3A (HDR capture, IR frames), the one-shot white
// balance, the settle of a region request, and the hand-offs to the still-capture path and the sensor-settings
// scheduler.
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3ACallbacks.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ulo/ka_ulo_results.h"

#include <cstring>

#include <algorithm>
#include <atomic>

namespace
{
constexpr UINT32 kAwbModeManualTemperature = 8;
constexpr UINT32 kAwbModeGreyPoint = 9;
constexpr UINT32 kWhiteBalanceManual = 5;
constexpr UINT32 kSettleTimeoutMs = 1000;
constexpr UINT32 kSettleFrames = 5;
std::atomic<UINT32> g_platformCode{0};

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
        if (GetControlState().whiteBalance.mode == kWhiteBalanceManual && m_awbMode == kAwbModeGreyPoint)
        {
            // What the grey-point runs measured becomes the manual colour temperature.
            m_manualCct[0] = m_manualCct[1] = m_awbCopy.cct;
            m_awbInput.manual_cct_range = m_manualCct;
            m_awbMode = kAwbModeManualTemperature;
            OnWhiteBalanceMode(kWhiteBalanceManual);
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

void CAdvCI3A::OnWhiteBalanceMode(UINT32 mode)
{
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnWhiteBalanceMode: %u", mode);
}

void CAdvCI3A::RunStillCommand(UINT32 command)
{
    ++m_stillCommandsRun;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::RunStillCommand: %u", command);
}

void CAdvCI3A::OnScheduledFrame(UINT32 frameNumber)
{
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::OnScheduledFrame: %u", frameNumber);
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
    if (m_aeRegionLock != 0)
        m_aeLocked = 1;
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
    return nullptr;
}

bool CAdvCI3A::IsSchedulerReadyForStatistics()
{
    return true;
}
