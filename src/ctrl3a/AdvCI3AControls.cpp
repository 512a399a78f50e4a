// The camera controls on the 3A controller: the requests are stored in the controls' state and read back by the
// transform's handlers; the per-frame loop takes them from there. Requests that complete asynchronously answer
// the owner's control-completed callback with the control bits.
#include "ctrl3a/AdvCI3A.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"

#include <cstring>

void CAdvCI3A::PrepareControls()
{
    if (m_controls.prepared)
        return;
    m_controls.prepared = true;
    if (m_extendedControls[EXT_CONTROL_SCENE_MODE].capability == 0)
        WriteExtendedControls();
}

HRESULT CAdvCI3A::SetSceneMode(UINT32 mode)
{
    // The driver keeps its own view of the scene mode: the request goes there first, as the extended control
    // record {1CB79112...} id 7 with the mode at 32.
    BYTE record[kControlRecordBytes] = {};
    static const GUID kExtendedControlSet = {
        0x1CB79112, 0xC0D2, 0x4213, {0x9C, 0xA6, 0xCD, 0x4F, 0xDB, 0x92, 0x79, 0x72}};
    std::memcpy(record, &kExtendedControlSet, sizeof(kExtendedControlSet));
    const UINT32 id = 7, echo = 2;
    const UINT64 flags = mode;
    std::memcpy(record + 16, &id, sizeof(id));
    std::memcpy(record + 20, &echo, sizeof(echo));
    std::memcpy(record + 32, &flags, sizeof(flags));
    const HRESULT sent = SendControlRecord(record);
    ControlBlock(EXT_CONTROL_SCENE_MODE).flags = mode;
    m_controlsChanged = 0;
    HRESULT hr = S_OK;
    {
        ScopedCriticalSection lock(&m_mainLock);
        UINT64 code = 0;
        hr = ConvertSceneMode(mode, &code, 1);
        if (SUCCEEDED(hr))
            hr = ApplySceneMode(static_cast<UINT32>(code), 1);
    }
    ++m_controls.calls;
    // The request is taken whatever the scene makes of it; the trace keeps what it did.
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetSceneMode 0x%x sent 0x%08x applied 0x%08x", mode,
              static_cast<unsigned>(sent), static_cast<unsigned>(hr));
    return S_OK;
}

HRESULT CAdvCI3A::ToggleAeLock(UINT64 flags)
{
    m_controls.aeLockFlags = flags;
    ++m_controls.calls;
    SetVariableFrameRate(flags);
    return S_OK;
}

void CAdvCI3A::SetVariableFrameRate(UINT64 flags)
{
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetVariableFrameRate: 0x%llx", static_cast<unsigned long long>(flags));
    // Without a variable frame rate the frame duration is held to the stream's rate.
    ScopedCriticalSection lock(&m_mainLock);
    m_variableFrameRate = static_cast<UINT32>(flags);
    SetFrameDuration(m_variableFrameRate == 0 ? 1 : 0);
}

HRESULT CAdvCI3A::QueryExtendedControl(UINT32 mode)
{
    m_controls.extendedQueryMode = mode;
    ++m_controls.calls;
    return S_OK;
}

HRESULT CAdvCI3A::SelectIspConfigTable(UINT32 mode)
{
    // The two modules' tuning objects and tuning files: selector 1 the first module's, any other the second's.
    ScopedCriticalSection lock(&m_mainLock);
    if (m_mainTuning == nullptr || m_secondTuning == nullptr || m_mainTuningFile == nullptr ||
        m_secondTuningFile == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SelectIspConfigTable: %u, no tuning pair to select from", mode);
        return E_FAIL;
    }
    const bool first = mode == 1;
    m_tuning = first ? m_mainTuning : m_secondTuning;
    m_tuningFile = first ? m_mainTuningFile : m_secondTuningFile;
    m_ispConfigFormat = kIspConfigFormat;
    m_controls.ispConfigTable = mode;
    ++m_controls.calls;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SelectIspConfigTable: %u", mode);
    return S_OK;
}

void CAdvCI3A::SetAdvancedPhotoWord(UINT32 value)
{
    m_controls.advancedPhoto = value;
}

void CAdvCI3A::SetExposureFeatureMode(UINT32 mode)
{
    m_controls.exposureFeatureMode = mode;
}

void CAdvCI3A::SetTrackingConflict(UINT32 value)
{
    m_controls.trackingConflict = value;
}

bool CAdvCI3A::SupportsFocus() const
{
    return m_focusAvailable != 0;
}

void CAdvCI3A::GetFocusRange(UINT32 *pMinimum, UINT32 *pMaximum) const
{
    if (pMinimum != nullptr)
        *pMinimum = m_focusRange[0];
    if (pMaximum != nullptr)
        *pMaximum = m_focusRange[1];
}

void CAdvCI3A::GetControlRecord(UINT32 block, Ci3AControlRequest *pRecord) const
{
    if (pRecord == nullptr)
        return;
    *pRecord = {};
    const ExtendedControlBlock &control = m_extendedControls[block < EXT_CONTROL_COUNT ? block : 0];
    pRecord->flags = control.flags;
    if (block == EXT_CONTROL_WHITE_BALANCE)
    {
        *pRecord = m_controls.whiteBalance;
        pRecord->flags = control.flags;
    }
    else if (block == EXT_CONTROL_EXPOSURE)
        pRecord->temperature = control.value[0]; // the exposure time, in the value word
    else if (block == EXT_CONTROL_FOCUS)
        pRecord->temperature = control.value[0]; // the lens position
}
