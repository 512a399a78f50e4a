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
    ExtendedControlBlock &block = ControlBlock(EXT_CONTROL_SCENE_MODE);
    if (mode != 0 && (block.capability & mode) == 0)
        return E_INVALIDARG;
    // The scene's own code, then the scene applied through the control interfaces.
    UINT64 code = 0;
    if (FAILED(ConvertSceneMode(mode, &code, 1)))
        return E_INVALIDARG;
    const HRESULT hr = SetSceneModeCode(static_cast<UINT32>(code));
    if (SUCCEEDED(hr))
        block.flags = mode;
    ++m_controls.calls;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetSceneMode 0x%x 0x%08x", mode, static_cast<unsigned>(hr));
    return hr;
}

HRESULT CAdvCI3A::ToggleAeLock(UINT64 flags)
{
    m_controls.aeLockFlags = flags;
    ++m_controls.calls;
    return S_OK;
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
