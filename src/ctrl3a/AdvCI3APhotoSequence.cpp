// Photo sequences: whether one may be taken from the video stream, and the way into the sensor-settings scheduler.
#include "ctrl3a/AdvCI3A.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/SensorSettingsScheduler.h"

#include <atomic>

namespace
{
constexpr DWORD kSettingEnableStillCopyFromVideo = 110;
// 1: always from the video stream; 2: when the controller's sequence is enabled.
std::atomic<UINT32> g_stillCopyFromVideo{0};
} // namespace

void CAdvCI3A::ReadStillCopyFromVideoSetting()
{
    g_stillCopyFromVideo = ctrl3a::ReadOr(kSettingEnableStillCopyFromVideo, 0);
}

bool CAdvCI3A::IsPhotoSequenceReady() const
{
    if (m_sensorInfo.sensorClass != 4)
        return false;
    const UINT8 kind = m_sensorInfo.cameraKind;
    if (kind == 6 || kind == 8 || kind == 9)
        return false;
    if (m_photoCaptureWords[0] != 0 || m_photoCaptureWords[1] != 0 || m_photoCaptureWords[2] != 0)
        return false;
    const UINT32 mode = g_stillCopyFromVideo.load();
    if (mode == 1)
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::IsPhotoSequenceReady: still copy from video");
        return true;
    }
    if (mode == 2 && m_photoSequenceEnable != 0)
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::IsPhotoSequenceReady: still copy with the sequence enabled");
        return true;
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::IsPhotoSequenceReady: not ready (mode %u)", mode);
    return false;
}

UINT32 CAdvCI3A::AdvanceSensorSettingsStep()
{
    return m_sensorScheduler != nullptr ? m_sensorScheduler->AdvanceStep() : 0;
}

bool CAdvCI3A::IsSequenceFlashCapturePossible()
{
    return IsPreFlashPossible();
}

// A pending focus sequence (with a tuning file) or a pre-flash holds the first step back.
bool CAdvCI3A::BeginSequenceFocusOrPreFlash()
{
    if (m_tuningFile != nullptr && StartPendingFocus(&m_sequencer) != 0)
        return true;
    return DecidePreFlash();
}

void CAdvCI3A::StepSequenceCaptureCommand()
{
    StepCaptureCommand();
}

void CAdvCI3A::SchedulerStartCapture()
{
    if (m_sensorScheduler != nullptr)
        m_sensorScheduler->StartCapture();
}

void CAdvCI3A::SchedulerFlashCaptureDone(UINT32 frameNumber)
{
    if (m_sensorScheduler != nullptr)
        m_sensorScheduler->OnFlashCaptureDone(frameNumber);
}

void CAdvCI3A::SchedulerResumeAfterFlash(UINT32 frameNumber)
{
    if (m_sensorScheduler != nullptr)
        m_sensorScheduler->ResumeAfterFlash(frameNumber);
}

const ka_ulo_ae_results *CAdvCI3A::SchedulerAeResult()
{
    const ExposureHistoryEntry *holder =
        m_sensorScheduler != nullptr ? m_sensorScheduler->GetAeResultHolder() : nullptr;
    return holder != nullptr ? &holder->result : nullptr;
}

void CAdvCI3A::SchedulerStartSequence()
{
    if (m_sensorScheduler != nullptr)
        m_sensorScheduler->StartSequence(1);
}

void CAdvCI3A::SchedulerSetHdr(UINT32 enable)
{
    if (m_sensorScheduler != nullptr)
        m_sensorScheduler->OnHdrMode(enable);
}
