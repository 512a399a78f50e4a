// Pieces of the per-frame 3A step: the frames that take no 3A (HDR capture, IR frames), the one-shot white
// balance, the settle of a region request, and the hand-offs to the still-capture path and the sensor-settings
// scheduler.
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3ACallbacks.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/AdvCIFeatureTable.h"

namespace
{
constexpr UINT32 kAwbModeManualTemperature = 8;
constexpr UINT32 kAwbModeGreyPoint = 9;
constexpr UINT32 kWhiteBalanceManual = 5;
constexpr UINT32 kSettleTimeoutMs = 1000;
constexpr UINT32 kSettleFrames = 5;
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
