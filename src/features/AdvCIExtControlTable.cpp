// The 3A control function table the transform hands out, the scene mode it reaches through this object, and the
// camera-kind gates of the object's members.
#include "features/AdvCIExtControl.h"

#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"

#include <cstring>

namespace
{

// Kinds whose controller answers the control interfaces and the control presets.
bool PassesGateA(INT32 kind)
{
    return (kind >= 0 && kind <= 2) || (kind >= 6 && kind <= 10);
}

// Kinds whose controller reports its scene mode.
bool PassesGateB(INT32 kind)
{
    return kind == 0 || (kind >= 6 && kind <= 10);
}

CAdvCI3A *Controller(void *context)
{
    return static_cast<CAdvCIExtControl *>(context)->Get3AControl();
}

// Calls one method of a control interface of the context's controller; E_POINTER for a null context, E_FAIL
// without a controller.
template <typename Interface, typename Method, typename... Args>
HRESULT CallControl(void *context, Method method, Args... args)
{
    if (context == nullptr)
        return E_POINTER;
    CAdvCI3A *controller = Controller(context);
    if (controller == nullptr)
        return E_FAIL;
    return (static_cast<Interface *>(controller)->*method)(args...);
}

HRESULT GetExposureCompensation(void *c, float *p)
{
    return CallControl<IAdvCIAEControl>(c, &IAdvCIAEControl::GetExposureCompensation, p);
}
HRESULT SetExposureCompensation(void *c, float v)
{
    return CallControl<IAdvCIAEControl>(c, &IAdvCIAEControl::SetExposureCompensation, v);
}
HRESULT GetAfMode(void *c, UINT32 *p)
{
    return CallControl<IAdvCIAFControl>(c, &IAdvCIAFControl::GetAfMode, p);
}
HRESULT SetAfMode(void *c, UINT32 v)
{
    return CallControl<IAdvCIAFControl>(c, &IAdvCIAFControl::SetAfMode, v);
}
HRESULT GetSceneModeEntry(void *c, UINT32 *p)
{
    return c == nullptr ? E_POINTER : static_cast<CAdvCIExtControl *>(c)->GetSceneMode(p);
}
HRESULT SetSceneModeEntry(void *c, UINT32 v)
{
    return c == nullptr ? E_POINTER : static_cast<CAdvCIExtControl *>(c)->SetSceneMode(v);
}
HRESULT GetFlashMode(void *c, UINT32 *p)
{
    return CallControl<IAdvCIFlashControl>(c, &IAdvCIFlashControl::GetFlashControlMode, p);
}
HRESULT SetFlashMode(void *c, UINT32 v)
{
    return CallControl<IAdvCIFlashControl>(c, &IAdvCIFlashControl::SetFlashControlMode, v);
}
HRESULT GetAeMeteringMode(void *c, UINT32 *p)
{
    return CallControl<IAdvCIAEControl>(c, &IAdvCIAEControl::GetAeMeteringMode, p);
}
HRESULT SetAeMeteringMode(void *c, UINT32 v)
{
    return CallControl<IAdvCIAEControl>(c, &IAdvCIAEControl::SetAeMeteringMode, v);
}
HRESULT GetPowerLineFrequency(void *c, UINT32 *p)
{
    return CallControl<IAdvCIAEControl>(c, &IAdvCIAEControl::GetPowerLineFrequency, p);
}
HRESULT SetPowerLineFrequency(void *c, UINT32 v)
{
    return CallControl<IAdvCIAEControl>(c, &IAdvCIAEControl::SetPowerLineFrequency, v);
}
HRESULT GetBacklightCompensation(void *c, UINT32 *p)
{
    return CallControl<IAdvCIAEControl>(c, &IAdvCIAEControl::GetBacklightCompensation, p);
}
HRESULT SetBacklightCompensation(void *c, UINT32 v)
{
    return CallControl<IAdvCIAEControl>(c, &IAdvCIAEControl::SetBacklightCompensation, v);
}
HRESULT GetAeLock(void *c, UINT32 *p)
{
    return CallControl<IAdvCIAEControl>(c, &IAdvCIAEControl::GetAeLock, p);
}
HRESULT SetAeLock(void *c, UINT32 v)
{
    return CallControl<IAdvCIAEControl>(c, &IAdvCIAEControl::SetAeLock, v);
}
HRESULT GetAfLock(void *c, UINT32 *p)
{
    return CallControl<IAdvCIAFControl>(c, &IAdvCIAFControl::GetAfLock, p);
}
HRESULT SetAfLock(void *c, UINT32 v)
{
    return CallControl<IAdvCIAFControl>(c, &IAdvCIAFControl::SetAfLock, v);
}
HRESULT GetAwbLock(void *c, UINT32 *p)
{
    return CallControl<IAdvCIAWBControl>(c, &IAdvCIAWBControl::GetAwbLock, p);
}
HRESULT SetAwbLock(void *c, UINT32 v)
{
    return CallControl<IAdvCIAWBControl>(c, &IAdvCIAWBControl::SetAwbLock, v);
}

void FillTable(CAdvCIExtControl *context, Ci3AControlFunctionTable *pTable);

} // namespace

INT32 CAdvCIExtControl::GetCameraKind() const
{
    return m_p3AControl != nullptr ? static_cast<INT32>(m_p3AControl->GetCameraKind()) : 0;
}

bool CAdvCIExtControl::HandsOutControlInterfaces() const
{
    return PassesGateA(GetCameraKind());
}

HRESULT CAdvCIExtControl::GetSceneMode(UINT32 *pMode)
{
    if (pMode == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_lock);
    if (!PassesGateB(GetCameraKind()))
        return E_NOTIMPL;
    return m_p3AControl != nullptr ? m_p3AControl->GetSceneModeCode(pMode) : E_FAIL;
}

HRESULT CAdvCIExtControl::SetSceneMode(UINT32 mode)
{
    ScopedCriticalSection lock(&m_lock);
    if (!PassesGateA(GetCameraKind()))
        return E_NOTIMPL;
    // The controller's answer is traced there; the caller only learns that the request was taken.
    if (m_p3AControl != nullptr)
        (void)m_p3AControl->SetSceneModeCode(mode);
    return S_OK;
}

void CAdvCIExtControl::Fill3AControlTable(Ci3AControlFunctionTable *pTable)
{
    FillTable(this, pTable);
}

namespace
{

void FillTable(CAdvCIExtControl *context, Ci3AControlFunctionTable *pTable)
{
    *pTable = Ci3AControlFunctionTable{context,
                                       &GetExposureCompensation,
                                       &SetExposureCompensation,
                                       &GetAfMode,
                                       &SetAfMode,
                                       &GetSceneModeEntry,
                                       &SetSceneModeEntry,
                                       &GetFlashMode,
                                       &SetFlashMode,
                                       &GetAeMeteringMode,
                                       &SetAeMeteringMode,
                                       &GetPowerLineFrequency,
                                       &SetPowerLineFrequency,
                                       &GetBacklightCompensation,
                                       &SetBacklightCompensation,
                                       &GetAeLock,
                                       &SetAeLock,
                                       &GetAfLock,
                                       &SetAfLock,
                                       &GetAwbLock,
                                       &SetAwbLock};
}

} // namespace

HRESULT Answer3AControlTableProperty(IAdvCIExtControl *pControl, const KSPROPERTY *pProperty, void *pData,
                                     ULONG dataLength, ULONG *pBytesReturned)
{
    constexpr HRESULT kMoreData = static_cast<HRESULT>(0x800700EA);
    if ((pProperty->Flags & KSPROPERTY_TYPE_SET) != 0)
        return E_INVALIDARG;
    *pBytesReturned = 0;
    if (pProperty->Id != 0)
        return S_OK;
    if (pData == nullptr || dataLength < sizeof(Ci3AControlFunctionTable))
    {
        *pBytesReturned = sizeof(Ci3AControlFunctionTable);
        return kMoreData;
    }
    Ci3AControlFunctionTable table{};
    FillTable(static_cast<CAdvCIExtControl *>(pControl), &table);
    std::memcpy(pData, &table, sizeof(table));
    *pBytesReturned = sizeof(table);
    return S_OK;
}
