// The controller's side of the IR companion: it is made, driven and destroyed only through the feature table, since
// the companion lives with the camera features above the 3A side.
#include "ctrl3a/AdvCI3A.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ctrl3a/SensorNvm.h"

HRESULT CAdvCI3A::CreateIrCompanion()
{
    const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
    if (features == nullptr)
        return E_OUTOFMEMORY;
    if (m_irCompanion == nullptr)
        m_irCompanion = features->createIR(m_owner, this, &m_sensorInfo, m_baseBlock);
    if (m_irCompanion == nullptr)
        return E_OUTOFMEMORY;
    // The companion stays whatever its initialisation answers: a failure there only loses its IR 3A.
    const HRESULT hr = features->initializeIR(m_irCompanion, m_ksControl, m_nvm, &m_sensorInfo);
    DmftTrace(SUCCEEDED(hr) ? DMFT_TRACE_INFO : DMFT_TRACE_ERROR, "CAdvCI3A::Initialize: IR companion 0x%08x",
              static_cast<unsigned>(hr));
    features->setIRWord(m_irCompanion, IR_WORD_LINEAR_CAPTURE, m_linearCapture);
    features->setIRWord(m_irCompanion, IR_WORD_FACE_PRIORITY_MODE, m_facePriorityMode);
    return S_OK;
}

void CAdvCI3A::DestroyIrCompanion()
{
    const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
    if (m_irCompanion != nullptr && features != nullptr)
        features->destroyIR(m_irCompanion);
    m_irCompanion = nullptr;
}

void CAdvCI3A::StartIrStream(const BYTE *configuration, UINT32 size)
{
    const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
    if (m_irCompanion == nullptr || features == nullptr)
        return;
    features->setIRWord(m_irCompanion, IR_WORD_RGBIR_AE_SOLUTION, m_rgbIrAeSolution);
    const HRESULT hr = features->startIRStream(m_irCompanion, configuration, size);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::OnStreamStart: IR companion 0x%08x", static_cast<unsigned>(hr));
}

void CAdvCI3A::StopIrStream()
{
    const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
    if (m_irCompanion != nullptr && features != nullptr)
        features->stopIRStream(m_irCompanion);
}

void CAdvCI3A::SyncIrAeInput()
{
    const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
    if (m_irCompanion == nullptr || features == nullptr)
        return;
    // The companion's frame step writes this AE input's manual ISO and exposure time (SetManualIsoAndExposure,
    // under this controller's lock), so it is read under that lock too, whichever caller holds it already. The
    // order is this controller's lock, then the companion's: the companion never calls in while it holds its own.
    ScopedCriticalSection lock(&m_mainLock);
    features->syncIRAeInput(m_irCompanion, &m_aeInput);
}

void CAdvCI3A::SetIrFixedFrameRate(UINT32 rate)
{
    const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
    if (m_irCompanion != nullptr && features != nullptr)
        features->setIRWord(m_irCompanion, IR_WORD_FIXED_FRAME_RATE, rate);
}

void CAdvCI3A::SetIrRoiAsFace(const UINT32 roi[4], UINT8 flag)
{
    const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
    if (m_irCompanion != nullptr && features != nullptr && features->setIRRoiAsFace != nullptr)
        features->setIRRoiAsFace(m_irCompanion, roi, flag);
}
