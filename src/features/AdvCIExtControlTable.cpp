// The 3A control function table the transform hands out, the scene mode it reaches through this object, the
// camera-kind gates of the object's members, and the setters the 3A controller reaches its owner through.
#include "features/AdvCIExtControl.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCIFeatureTable.h"

#include <cstring>

namespace
{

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

HRESULT GetSceneModeEntry(void *c, UINT32 *p)
{
    return c == nullptr ? E_POINTER : static_cast<CAdvCIExtControl *>(c)->GetSceneMode(p);
}
HRESULT SetSceneModeEntry(void *c, UINT32 v)
{
    return c == nullptr ? E_POINTER : static_cast<CAdvCIExtControl *>(c)->SetSceneMode(v);
}

// One entry: the method of the interface, with the caller's argument.
template <typename Interface, auto Method, typename Arg> HRESULT Entry(void *context, Arg arg)
{
    return CallControl<Interface>(context, Method, arg);
}

void FillTable(CAdvCIExtControl *context, Ci3AControlFunctionTable *pTable);

} // namespace

void CAdvCIExtControl::Fill3AControlTable(Ci3AControlFunctionTable *pTable)
{
    FillTable(this, pTable);
}

namespace
{

void FillTable(CAdvCIExtControl *context, Ci3AControlFunctionTable *pTable)
{
    *pTable = Ci3AControlFunctionTable{context,
                                       &Entry<IAdvCIAEControl, &IAdvCIAEControl::GetExposureCompensation, float *>,
                                       &Entry<IAdvCIAEControl, &IAdvCIAEControl::SetExposureCompensation, float>,
                                       &Entry<IAdvCIAFControl, &IAdvCIAFControl::GetAfMode, UINT32 *>,
                                       &Entry<IAdvCIAFControl, &IAdvCIAFControl::SetAfMode, UINT32>,
                                       &GetSceneModeEntry,
                                       &SetSceneModeEntry,
                                       &Entry<IAdvCIFlashControl, &IAdvCIFlashControl::GetFlashControlMode, UINT32 *>,
                                       &Entry<IAdvCIFlashControl, &IAdvCIFlashControl::SetFlashControlMode, UINT32>,
                                       &Entry<IAdvCIAEControl, &IAdvCIAEControl::GetAeMeteringMode, UINT32 *>,
                                       &Entry<IAdvCIAEControl, &IAdvCIAEControl::SetAeMeteringMode, UINT32>,
                                       &Entry<IAdvCIAEControl, &IAdvCIAEControl::GetPowerLineFrequency, UINT32 *>,
                                       &Entry<IAdvCIAEControl, &IAdvCIAEControl::SetPowerLineFrequency, UINT32>,
                                       &Entry<IAdvCIAEControl, &IAdvCIAEControl::GetBacklightCompensation, UINT32 *>,
                                       &Entry<IAdvCIAEControl, &IAdvCIAEControl::SetBacklightCompensation, UINT32>,
                                       &Entry<IAdvCIAEControl, &IAdvCIAEControl::GetAeLock, UINT32 *>,
                                       &Entry<IAdvCIAEControl, &IAdvCIAEControl::SetAeLock, UINT32>,
                                       &Entry<IAdvCIAFControl, &IAdvCIAFControl::GetAfLock, UINT32 *>,
                                       &Entry<IAdvCIAFControl, &IAdvCIAFControl::SetAfLock, UINT32>,
                                       &Entry<IAdvCIAWBControl, &IAdvCIAWBControl::GetAwbLock, UINT32 *>,
                                       &Entry<IAdvCIAWBControl, &IAdvCIAWBControl::SetAwbLock, UINT32>};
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

HRESULT CAdvCIExtControl::SetModeFromDriver(UINT32 mode)
{
    ScopedCriticalSection lock(&m_lock);
    m_mode = mode;
    return S_OK;
}

UINT32 CAdvCIExtControl::GetModeFromDriver()
{
    ScopedCriticalSection lock(&m_lock);
    return m_mode;
}

namespace
{

// The controller's owner is the extension object's IUnknown; anything else answers E_NOINTERFACE.
template <typename Call> HRESULT WithExtension(IUnknown *owner, Call call)
{
    if (owner == nullptr)
        return E_POINTER;
    IAdvCIExtControl *control = nullptr;
    if (FAILED(owner->QueryInterface(IID_IAdvCIExtControl, reinterpret_cast<void **>(&control))) || control == nullptr)
        return E_NOINTERFACE;
    const HRESULT hr = call(static_cast<CAdvCIExtControl *>(control));
    control->Release();
    return hr;
}

HRESULT OpUpdateFaceControl(IUnknown *owner, const BYTE *block, UINT32 flag)
{
    return WithExtension(owner, [&](CAdvCIExtControl *ext) { return ext->UpdateFaceControl(block, flag); });
}
HRESULT OpSetFaceControlValue(IUnknown *owner, UINT32 value)
{
    return WithExtension(owner, [&](CAdvCIExtControl *ext) { return ext->SetFaceControlValue(value); });
}
HRESULT OpSetObjectTrackingRequest(IUnknown *owner, const BYTE *block)
{
    return WithExtension(owner, [&](CAdvCIExtControl *ext) { return ext->SetObjectControl(block); });
}
HRESULT OpSetYoqaControls(IUnknown *owner, UINT32 setting, const BYTE *info)
{
    return WithExtension(owner, [&](CAdvCIExtControl *ext) { return ext->SetYoqaControls(setting, info); });
}
HRESULT OpSetModeFromDriver(IUnknown *owner, UINT32 mode)
{
    return WithExtension(owner, [&](CAdvCIExtControl *ext) { return ext->SetModeFromDriver(mode); });
}

void OpAddFaceFeatures(IUnknown *owner, UINT32 mask)
{
    (void)WithExtension(owner, [&](CAdvCIExtControl *ext) {
        ext->MergeFaceFlags(mask);
        return S_OK;
    });
}

void OpSetPrivacyState(IUnknown *owner, UINT32 on)
{
    (void)WithExtension(owner, [&](CAdvCIExtControl *ext) {
        ext->SetPrivacyState(on);
        return S_OK;
    });
}

const AdvCIExtControlOps kExtControlOps = {OpUpdateFaceControl, OpSetFaceControlValue, OpSetObjectTrackingRequest,
                                           OpSetYoqaControls,   OpSetModeFromDriver,   OpAddFaceFeatures,
                                           OpSetPrivacyState};

} // namespace

void RegisterAdvCIExtControlOps()
{
    SetAdvCIExtControlOps(&kExtControlOps);
}
