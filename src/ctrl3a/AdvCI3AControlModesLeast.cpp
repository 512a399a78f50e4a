// The least forms of the AE, AF and AWB mode operations and the exposure-unit conversions the camera-control
// handlers call; the 3A control interfaces' own file replaces this one.
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"

#include <algorithm>
#include <cmath>

UINT32 ConvertKsExposureTo100ns(INT32 value)
{
    // Held to what a 32-bit word of 100-ns units holds.
    const INT32 v = std::clamp(value, -20, 8);
    const double t = std::ldexp(1.0, v) * 10000000.0 + 2500.0;
    return static_cast<UINT32>(t) / 5000 * 5000;
}

INT32 Convert100nsToKsExposure(UINT32 time)
{
    if (time == 0)
        return -20;
    return static_cast<INT32>(std::log10(time / 1000000.0 / 10.0) / std::log10(2.0) - 0.5);
}

HRESULT CAdvCI3A::ApplyAeMode(UINT32 mode)
{
    static const UINT32 kOperation[8] = {0, 0, 0, 0, 1, 2, 3, 4};
    if (mode > 7)
        return E_INVALIDARG;
    CameraControlFields &c = m_cameraControls;
    m_aeInput.operation_mode = kOperation[mode];
    c.manualExposureUs = m_exposureControl[1] / 10;
    m_aeInput.manual_exposure_time_us = mode == 1 || mode == 2 ? &c.manualExposureUs : nullptr;
    m_aeInput.manual_iso = mode == 1 || mode == 3 ? &c.manualIso : nullptr;
    return S_OK;
}

HRESULT CAdvCI3A::ApplyAfMode(UINT32 mode, UINT32 regionFlag)
{
    (void)regionFlag;
    if (mode > 8)
        return E_INVALIDARG;
    m_afMode = mode;
    return S_OK;
}

HRESULT CAdvCI3A::SetUloAwbMode(UINT32 mode)
{
    static const UINT32 kAwb[14] = {0, 5, 1, 4, 2, 8, 11, 12, 6, 3, 7, 10, 13, 14};
    if (mode > 13)
        return E_INVALIDARG;
    m_awbMode = kAwb[mode];
    return S_OK;
}

HRESULT CAdvCI3A::SetAeLock(UINT32 lock)
{
    // Locked, the exposure stays where the last applied one left it.
    m_aeLocked = lock != 0 ? 1 : 0;
    if (lock != 0)
    {
        CameraControlFields &c = m_cameraControls;
        m_aeInput.operation_mode = 0;
        c.manualExposureUs = static_cast<INT32>(m_lastAppliedTime);
        m_aeInput.manual_exposure_time_us = &c.manualExposureUs;
        c.manualIso = static_cast<INT16>(m_lastAppliedIso);
        m_aeInput.manual_iso = &c.manualIso;
        return S_OK;
    }
    return ApplyAeMode(m_aeMode);
}
