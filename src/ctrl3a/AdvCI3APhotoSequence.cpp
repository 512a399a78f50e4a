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

void CAdvCI3A::EnterPhotoSequence()
{
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::EnterPhotoSequence: scheduled exposure %u", m_scheduledExposureMode);
    m_photoSequenceActive = 1;
    if (m_scheduledExposureMode == 0)
    {
        // A photo sequence without scheduled exposure counts its frames from the start.
        m_stillCountdown = 0;
        return;
    }
    if (m_sensorScheduler != nullptr)
        m_sensorScheduler->StartSequence(1);
}

void CAdvCI3A::LeavePhotoSequence()
{
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::LeavePhotoSequence");
    m_photoSequenceActive = 0;
}

UINT32 CAdvCI3A::AdvanceSensorSettingsStep()
{
    return m_sensorScheduler != nullptr ? m_sensorScheduler->AdvanceStep() : 0;
}

bool CAdvCI3A::IsSequenceFlashCapturePossible()
{
    return m_flashCapability != 0 && m_aeLocked == 0 && !IsHdrCaptureStarted() && m_ullMode == 0 &&
           m_flashMode != 2 && m_torchState == 2;
}

bool CAdvCI3A::BeginSequenceFocusOrPreFlash()
{
    // Without a focus-before-capture or pre-flash sequence of its own the controller steps at once.
    return false;
}

void CAdvCI3A::StepSequenceCaptureCommand()
{
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::StepSequenceCaptureCommand: command %u", m_captureCommand);
}
