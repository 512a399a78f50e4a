// Whether a photo sequence may be taken from the video stream.
#include "ctrl3a/AdvCI3A.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3AInternal.h"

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
