/*
 * Builds one 3A controller for a signed camera kind and routes scene, preset, mode, timestamp,
 * cache and media-type calls to it, to the feature objects or to the driver's KS properties.
 * CreateAdvCIExtControl reads the module record, makes the object and runs Construct, which picks
 * and starts the controller before it builds the feature objects and the TNR session. Camera-kind
 * gates decide whether a call acts; a closed gate answers E_NOTIMPL in some methods and S_OK in
 * others. The mode word, the orientation words, the buffer cache pointers and the payload sent to
 * the driver are guarded by m_lock. Teardown runs from the feature objects to the controller, the
 * driver reference, the cache and finally the lock.
 */
#include "features/AdvCIExtControl.h"

#include "cipr/ka_cipr_file.h"
#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "common/bytefields.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCI3AEISP.h"
#include "features/AdvCI3AIR.h"
#include "features/AdvCI3ALiveTune.h"
#include "features/AdvCIFace.h"
#include "features/AdvCIFeatures.h"
#include "features/AdvCIObject.h"
#include "features/AdvCIYoqa.h"
#include "features/FeatureFrameLock.h"
#include "features/Instrument3a.h"

#include <platform/module.h>

#include <cassert>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include <new>

namespace
{
constexpr DWORD kSettingEnableLiveTuning = 47;
constexpr DWORD kSettingVerifyMonoIRWithNonRealSensor = 50;
constexpr DWORD kSettingInstrument3AFlags = 89;
// Win32 error 170 (0xAA) in its HRESULT form. SUCCEEDED is false for it, so GetDeviceSwitch has to
// compare against it by value.
constexpr HRESULT kDeviceSwitchAnswered = static_cast<HRESULT>(0x800700AA);
// SendModePassThrough writes only bytes 0 to 23 and 32 to 35 of this buffer; the rest goes to the
// driver as zeros.
constexpr UINT32 kPassThroughSize = 816;
constexpr ULONG kPassThroughMethod = 2;
constexpr ULONG kWorkQueueWordId = 3;
constexpr UINT32 kBoolControlId = 7;
constexpr UINT32 kLastMode = 2;
// The driver's module record: the identity, the graph naming kind, the two graph directories (16-bit characters)
// and the word that says the files lie there.
constexpr size_t kModuleRecordIdentitySize = 164;
constexpr size_t kModuleRecordNamingKind = 164;
// From 166 to 686 lie 520 bytes, room for 260 characters of 16 bits. The second directory takes as
// many, up to 1206, and the source word follows at the next multiple of four, 1208, which ends the
// record at 1212 bytes.
constexpr size_t kModuleRecordDirectory = 166;
constexpr size_t kModuleRecordAlternativeDirectory = 686;
constexpr size_t kModuleRecordDirectorySource = 1208;
// ReadAdvCISensorRecord copies the identity in one piece, so the first 164 bytes of
// CAdvCISensorInfo must match the record. A field added or resized before pdafType stops the build
// here instead of shifting the copied values.
static_assert(offsetof(CAdvCISensorInfo, pdafType) == kModuleRecordIdentitySize);

DEFINE_GUID(kSetBoolControl, 0x43964BD3, 0x7716, 0x404E, 0x8B, 0xE1, 0xD2, 0x99, 0xB2, 0x0E, 0x50, 0xFD);
DEFINE_GUID(kSetDeviceSwitch, 0x60D74783, 0x25FC, 0x4EA5, 0xBD, 0x65, 0x81, 0xC1, 0xF4, 0x92, 0x50, 0x2C);
DEFINE_GUID(kSetStreamWords, 0x8D696B3E, 0xBD2A, 0x4604, 0xAA, 0x4E, 0x20, 0x71, 0x27, 0xAA, 0x55, 0x1A);
DEFINE_GUID(kSetPassThrough, 0x9EBC8696, 0xEE08, 0x47B6, 0xAF, 0xFC, 0xAE, 0xD0, 0xF4, 0xD6, 0x48, 0x59);
DEFINE_GUID(kSetMediaTypePayload, 0x0ACC4AF0, 0x34DD, 0x40DE, 0x98, 0xCA, 0x73, 0x6F, 0x00, 0xDD, 0x41, 0x18);
DEFINE_GUID(kSetDriverMode, 0xEA3CC10E, 0x1443, 0x4398, 0x9E, 0xBD, 0x36, 0x73, 0xD9, 0xF9, 0xF1, 0x19);

// Gives 0 both for a stored zero and for a value that cannot be read, so callers see an unreadable
// setting as switched off.
DWORD Setting(DWORD id)
{
    RegistrySettings *settings = RegistrySettings::Instance();
    DWORD value = 0;
    return settings != nullptr && settings->GetValue(id, &value) != 0 ? value : 0;
}

// Serves both directions: `flags` says whether `data` is sent or filled. The returned byte count
// is dropped, so callers that read set their word to 0 beforehand, and a short answer then leaves
// known bits.
HRESULT DriverProperty(IKsControl *driver, REFGUID set, ULONG id, ULONG flags, void *data, ULONG size)
{
    KSPROPERTY property = {};
    property.Set = set;
    property.Id = id;
    property.Flags = flags;
    ULONG returned = 0;
    return driver->KsProperty(&property, sizeof(property), data, size, &returned);
}
} // namespace

bool AdvCIPassesGateA(INT32 kind)
{
    // Kinds are signed, so the lower bound matters: a descriptor byte of 0xFF arrives as -1 and
    // fails here.
    return (kind >= 0 && kind <= 2) || (kind >= 6 && kind <= 10);
}

bool AdvCIPassesGateB(INT32 kind)
{
    return kind == 0 || (kind >= 6 && kind <= 10);
}

bool AdvCIPassesGateC(INT32 kind)
{
    // Only kind 10 reads the registry; it is settled first because the ranges below leave it out.
    // Kind 6 passes gates A and B but not this one.
    if (kind == 10)
        return Setting(kSettingVerifyMonoIRWithNonRealSensor) == 0;
    return (kind >= 0 && kind <= 2) || (kind >= 7 && kind <= 9);
}

bool AdvCIPassesGateD(INT32 kind)
{
    // Negative and unlisted kinds pass this gate, although they fail the other three: -1 gives the
    // letters "D".
    return kind != 2;
}

// Five characters hold all four letters and the terminator. Kind 0 gives "ABCD" while setting 50
// plays no part, kind 2 gives "AC" and kind 6 gives "ABD".
void AdvCIGateLetters(INT32 kind, char (&out)[5])
{
    size_t n = 0;
    for (const auto &[letter, passes] : {std::pair<char, bool>{'A', AdvCIPassesGateA(kind)},
                                         {'B', AdvCIPassesGateB(kind)},
                                         {'C', AdvCIPassesGateC(kind)},
                                         {'D', AdvCIPassesGateD(kind)}})
        if (passes)
            out[n++] = letter;
    out[n] = '\0';
}

// The order of the tests is the priority. Kind 0 with both settings non-zero gives Instrumented,
// because the instrument flags are looked at before live tuning; kind 1 with the same settings
// stays ExternalIsp, and kind 3 gets None whatever the settings say.
AdvCIControllerChoice ChooseAdvCIController(INT32 kind, DWORD instrumentFlags, DWORD liveTuning)
{
    if (kind == 1 || kind == 2)
        return AdvCIControllerChoice::ExternalIsp;
    // Gate B also refuses kinds 1 and 2, so they must have been answered above.
    if (!AdvCIPassesGateB(kind))
        return AdvCIControllerChoice::None;
    if (instrumentFlags != 0)
        return AdvCIControllerChoice::Instrumented;
    if (liveTuning != 0)
        return AdvCIControllerChoice::LiveTuning;
    return AdvCIControllerChoice::Main;
}

const char *AdvCIControllerChoiceName(AdvCIControllerChoice choice)
{
    switch (choice)
    {
    case AdvCIControllerChoice::ExternalIsp:
        return "CAdvCI3AEISP";
    case AdvCIControllerChoice::Instrumented:
        return "CInstrument3a";
    case AdvCIControllerChoice::LiveTuning:
        return "CAdvCI3ALiveTune";
    case AdvCIControllerChoice::Main:
        return "CAdvCI3A";
    case AdvCIControllerChoice::None:
        break;
    }
    return "none";
}

// Skips Construct, so the object has neither a driver nor a controller: the driver controls answer
// E_UNEXPECTED and the scene and preset calls E_NOTIMPL. The constructor leaves the count at 0,
// which is why the creator's reference is set by hand.
CAdvCIExtControl *CAdvCIExtControl::Create()
{
    CAdvCIExtControl *control = new (std::nothrow) CAdvCIExtControl(nullptr, 0);
    if (control != nullptr)
        control->m_refCount = 1;
    return control;
}

CAdvCIExtControl::CAdvCIExtControl(IUnknown *outer, INT32 cameraKind) : m_cameraKind(cameraKind)
{
    InitializeCriticalSection(&m_lock);
    // Without an outer object the controlling unknown is the object's own inner one. The public
    // IUnknown methods can therefore forward without testing for aggregation.
    m_pControllingUnknown = outer != nullptr ? outer : &m_inner;
}

// On failure the object may be left partly built, with m_p3AControl already set. Nothing is undone
// here; the caller deletes the object and the destructor takes down whatever exists.
HRESULT CAdvCIExtControl::Construct(IKsControl *pDriver, const CAdvCISensorInfo *info, const BYTE *tuningBlock,
                                    void *const *callbacks)
{
    CTraceScope scope("CAdvCIExtControl::Construct");
    // The array is reinterpreted, not converted entry by entry, so each pointer must already be an
    // IClassCallback pointer. A pointer to another base of the same object would be used with the
    // wrong function table.
    IClassCallback *const *classCallbacks = reinterpret_cast<IClassCallback *const *>(callbacks);
    // The main controller and the instrumented one read the block in place; the others get their own copy.
    UINT32 block[16] = {};
    if (tuningBlock != nullptr)
        std::memcpy(block, tuningBlock, sizeof(block));
    // Read once, so the choice of the instrumented controller and the flags handed to it come from
    // the same value.
    const DWORD flags = Setting(kSettingInstrument3AFlags);
    const AdvCIControllerChoice choice = ChooseAdvCIController(m_cameraKind, flags, Setting(kSettingEnableLiveTuning));
    m_choice = choice;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCIExtControl::Construct: kind %d controller %s", m_cameraKind,
              AdvCIControllerChoiceName(choice));
    switch (choice)
    {
    // This case has to return on its own: falling through to the null test below would report
    // E_OUTOFMEMORY for a kind that simply has no controller.
    case AdvCIControllerChoice::None:
        // Kinds without a controller get no feature object and load no library either.
        return S_OK;
    case AdvCIControllerChoice::ExternalIsp:
        m_p3AControl = new (std::nothrow) CAdvCI3AEISP(this, info, classCallbacks);
        break;
    case AdvCIControllerChoice::Instrumented:
        m_p3AControl = new (std::nothrow) CInstrument3a(this, info, block, classCallbacks, flags);
        break;
    case AdvCIControllerChoice::LiveTuning:
        m_p3AControl = new (std::nothrow) CAdvCI3ALiveTune(this, info, block, classCallbacks);
        break;
    case AdvCIControllerChoice::Main:
        m_p3AControl = new (std::nothrow) CAdvCI3A(this, info, block, classCallbacks);
        break;
    }
    if (m_p3AControl == nullptr)
        return E_OUTOFMEMORY;
    // Owner and kind are set before Initialize, so both are in place when the start-up code runs.
    m_p3AControl->SetOwnerUnknown(m_pControllingUnknown);
    m_p3AControl->SetCameraKind(static_cast<UINT32>(m_cameraKind));
    const HRESULT hr = m_p3AControl->Initialize(pDriver);
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIExtControl::Construct: controller start 0x%08x", static_cast<unsigned>(hr));
        return hr;
    }
    const HRESULT features = BuildFeatureObjects(pDriver);
    if (FAILED(features))
        return features;
    // A failure of this last step fails the whole creation, and the controller that has already
    // started is destroyed with the object.
    return BuildTnrSession();
}

// No length is passed: `record` must be non-null and hold all 1,212 bytes, since the last read
// covers bytes 1208 to 1211. The output is cleared first, so fields that are not filled from the
// record stay zero.
void ReadAdvCISensorRecord(const BYTE *record, CAdvCISensorInfo *info)
{
    *info = {};
    // The identity (module GUID, sensor name, hardware id, variant and the four kind bytes) lies as the sensor
    // record has it.
    std::memcpy(info, record, kModuleRecordIdentitySize);
    // Only the byte at 164 is taken; the one at 165, before the first directory, is not used.
    info->pdafType = record[kModuleRecordNamingKind];
    // The tuning files lie beside the graph files, in the driver's graph directory.
    LoadWireText(record, kModuleRecordDirectory, std::size(info->tuningPath), info->tuningPath);
    LoadWireText(record, kModuleRecordAlternativeDirectory, std::size(info->tuningPath2), info->tuningPath2);
    info->tuningFolderSwitch = LoadField<UINT32>(record, kModuleRecordDirectorySource);
}

// Every failure after the pointer check leaves *ppControl null. Success can be 0 or 1, and 1
// equals S_FALSE, so callers must test with SUCCEEDED and not compare with S_OK.
HRESULT CreateAdvCIExtControl(IAdvCIExtControl **ppControl, IKsControl *pDriver, IUnknown *pOuter,
                              const BYTE *pModuleInfo, const BYTE *pTuningBlock, void *const *ppCallbacks)
{
    CTraceScope scope("CreateAdvCIExtControl");
    if (ppControl == nullptr || pDriver == nullptr)
        return E_POINTER;
    *ppControl = nullptr;
    RegisterAdvCIFeatures();
    CAdvCISensorInfo info = {};
    if (pModuleInfo != nullptr)
        ReadAdvCISensorRecord(pModuleInfo, &info);
    // The kind is a signed byte of the descriptor.
    const INT32 kind = static_cast<INT8>(info.cameraKind);
    // A null module record leaves kind 0, which does get a controller. A kind byte of 0xFF becomes
    // -1, which gets none.
    CAdvCIExtControl *control = new (std::nothrow) CAdvCIExtControl(pOuter, kind);
    if (control == nullptr)
        return E_OUTOFMEMORY;
    control->m_pDriver = pDriver;
    // A standalone object holds its own reference to the driver, and the flag tells the destructor
    // to give it back. An aggregated object only borrows the pointer, so the outer side must keep
    // the driver alive for as long as this object exists.
    if (pOuter == nullptr)
    {
        pDriver->AddRef();
        control->m_driverReferenced = true;
    }
    if (pModuleInfo != nullptr)
        std::memcpy(control->m_moduleInfo, pModuleInfo, sizeof(control->m_moduleInfo));
    if (pTuningBlock != nullptr)
        std::memcpy(control->m_sensorMode, pTuningBlock, sizeof(control->m_sensorMode));
    // The array must have eight entries. The pointers are kept without a reference, so this object
    // does not keep the callback objects alive.
    if (ppCallbacks != nullptr)
        for (int i = 0; i < 8; ++i)
            control->m_callbacks[i] = ppCallbacks[i];
    // The caller's reference is held from the start: the controller's start-up reaches the object through its
    // interfaces, and a reference taken and dropped there must not destroy it half built.
    control->m_refCount = 1;
    const HRESULT hr = control->Construct(pDriver, &info, pTuningBlock, ppCallbacks);
    if (FAILED(hr))
    {
        // Deleted directly because Release forwards to the controlling unknown: for an aggregated
        // object it would drop a reference of the outer object and leave this one in memory.
        delete control;
        return hr;
    }
    *ppControl = control;
    // Libraries this object loads later are found in the module's own folder, never on the search path.
    const char *folder = ka_cipr_module_folder();
    // SetDllDirectoryA acts on the whole process, not just on this module. The result is only
    // reported; a folder that could not be set does not undo the creation.
    return folder[0] != '\0' && SetDllDirectoryA(folder) ? 1 : 0;
}

CAdvCIExtControl::~CAdvCIExtControl()
{
    // The feature objects and their libraries go first: they call into the controller.
    DestroyFeatureObjects();
    if (m_p3AControl != nullptr)
    {
        m_p3AControl->FinalRelease();
        delete m_p3AControl;
        m_p3AControl = nullptr;
    }
    // The driver goes after the controller, which was started on it.
    if (m_driverReferenced && m_pDriver != nullptr)
        m_pDriver->Release();
    m_pDriver = nullptr;
    // Has to come before the lock is deleted, because the swap enters m_lock, and after the
    // feature objects, which read GPU frames through the cache.
    SetMediaBufferCache(nullptr, nullptr);
    DeleteCriticalSection(&m_lock);
}

// The non-delegating lookup. IUnknown answers with the inner object itself, which gives an
// aggregating owner a pointer whose count belongs to this object and not to the owner.
STDMETHODIMP CAdvCIExtControl::CUnknown::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    CAdvCIExtControl *self = m_owner;
    if (riid == IID_IUnknown)
    {
        *ppv = static_cast<IUnknown *>(this);
        AddRef();
        return S_OK;
    }
    if (riid == IID_IAdvCIExtControl)
    {
        *ppv = static_cast<IAdvCIExtControl *>(self);
        AddRef();
        return S_OK;
    }
    // The 3A controller's control interfaces, each with one reference taken through it.
    IUnknown *control = nullptr;
    // For kinds outside gate A, or without a controller, the control interfaces end in
    // E_NOINTERFACE just like an unknown id.
    if (self->HandsOutControlInterfaces())
    {
        CAdvCI3A *c = self->m_p3AControl;
        // Each cast picks one particular base of the controller. The pointer handed out must carry
        // the function table of the requested interface, so the cast has to match the id it stands
        // under.
        if (riid == IID_IAdvCIAEControl)
            control = static_cast<IAdvCIAEControl *>(c);
        else if (riid == IID_IAdvCIAWBControl)
            control = static_cast<IAdvCIAWBControl *>(c);
        else if (riid == IID_IAdvCIAFControl)
            control = static_cast<IAdvCIAFControl *>(c);
        else if (riid == IID_IAdvCIFlashControl)
            control = static_cast<IAdvCIFlashControl *>(c);
        else if (riid == IID_IAdvCITuningControl)
            control = static_cast<IAdvCITuningControl *>(c);
    }
    if (control == nullptr)
        return E_NOINTERFACE;
    control->AddRef();
    *ppv = control;
    return S_OK;
}

STDMETHODIMP_(ULONG) CAdvCIExtControl::CUnknown::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_owner->m_refCount));
}

STDMETHODIMP_(ULONG) CAdvCIExtControl::CUnknown::Release()
{
    assert(m_owner->m_refCount > 0 && "m_nRefCount > 0");
    // The count is kept in a local because this inner object is a member of m_owner: after the
    // delete neither `this` nor m_refCount may be touched.
    const LONG count = InterlockedDecrement(&m_owner->m_refCount);
    if (count == 0)
        delete m_owner;
    return static_cast<ULONG>(count);
}

STDMETHODIMP CAdvCIExtControl::QueryInterface(REFIID riid, void **ppv)
{
    return m_pControllingUnknown->QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CAdvCIExtControl::AddRef()
{
    return m_pControllingUnknown->AddRef();
}

STDMETHODIMP_(ULONG) CAdvCIExtControl::Release()
{
    return m_pControllingUnknown->Release();
}

bool CAdvCIExtControl::HandsOutControlInterfaces() const
{
    return m_p3AControl != nullptr && AdvCIPassesGateA(m_cameraKind);
}

// Reading asks for gate B while setting asks for gate A, so kinds 1 and 2 can set a scene mode but
// get E_NOTIMPL here, with *pMode left unwritten.
STDMETHODIMP CAdvCIExtControl::GetSceneMode(UINT32 *pMode)
{
    if (pMode == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_lock);
    if (!AdvCIPassesGateB(m_cameraKind) || m_p3AControl == nullptr)
        return E_NOTIMPL;
    return m_p3AControl->GetSceneModeCode(pMode);
}

STDMETHODIMP CAdvCIExtControl::SetSceneMode(UINT32 mode)
{
    ScopedCriticalSection lock(&m_lock);
    if (!AdvCIPassesGateA(m_cameraKind) || m_p3AControl == nullptr)
        return E_NOTIMPL;
    // The controller's answer is traced there; the caller only learns that the request was taken.
    (void)m_p3AControl->SetSceneModeCode(mode);
    return S_OK;
}

STDMETHODIMP CAdvCIExtControl::SetControlPreset(UINT32 preset)
{
    ScopedCriticalSection lock(&m_lock);
    if (!AdvCIPassesGateA(m_cameraKind) || m_p3AControl == nullptr)
        return E_NOTIMPL;
    return m_p3AControl->SetControlPreset(preset);
}

STDMETHODIMP CAdvCIExtControl::GetControlPreset(UINT32 *pPreset)
{
    if (pPreset == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_lock);
    if (!AdvCIPassesGateA(m_cameraKind) || m_p3AControl == nullptr)
        return E_NOTIMPL;
    return m_p3AControl->GetControlPreset(pPreset);
}

STDMETHODIMP CAdvCIExtControl::SetBoolControl(UINT32 id, BOOL value)
{
    ScopedCriticalSection lock(&m_lock);
    if (m_pDriver == nullptr)
        return E_UNEXPECTED;
    if (id != kBoolControlId)
        return E_NOTIMPL;
    // This property carries a 64-bit word, unlike the device switch with its 32-bit one. Any
    // non-zero value is sent as 1.
    UINT64 word = value != 0 ? 1 : 0;
    return DriverProperty(m_pDriver, kSetBoolControl, 0, KSPROPERTY_TYPE_SET, &word, sizeof(word));
}

STDMETHODIMP CAdvCIExtControl::GetBoolControl(UINT32 id, BOOL *pValue)
{
    ScopedCriticalSection lock(&m_lock);
    if (m_pDriver == nullptr)
        return E_UNEXPECTED;
    if (pValue == nullptr)
        return E_POINTER;
    *pValue = 0;
    if (id != kBoolControlId)
        return E_NOTIMPL;
    UINT64 word = 0;
    const HRESULT hr = DriverProperty(m_pDriver, kSetBoolControl, 0, KSPROPERTY_TYPE_GET, &word, sizeof(word));
    // Only the low 32 bits count. After a failed read the caller keeps the 0 stored above.
    if (SUCCEEDED(hr))
        *pValue = static_cast<UINT32>(word) != 0 ? 1 : 0;
    return hr;
}

// Wraps a property request in a KS method call: set GUID at byte 0, id at 16, flags at 20, then
// the mode value at 32. It takes no lock itself; SetMode calls it with m_lock held.
HRESULT CAdvCIExtControl::SendModePassThrough(UINT32 mode)
{
    if (m_pDriver == nullptr)
        return E_UNEXPECTED;
    BYTE request[kPassThroughSize] = {};
    const UINT32 id = 0, flags = 2;
    std::memcpy(request, &kSetDriverMode, sizeof(GUID));
    std::memcpy(request + 16, &id, sizeof(id));
    std::memcpy(request + 20, &flags, sizeof(flags));
    std::memcpy(request + 32, &mode, sizeof(mode));
    KSMETHOD method = {};
    method.Set = kSetPassThrough;
    method.Id = kPassThroughMethod;
    method.Flags = KSMETHOD_TYPE_SEND;
    ULONG returned = 0;
    return m_pDriver->KsMethod(&method, sizeof(method), request, sizeof(request), &returned);
}

// The driver is told only about a change, and its answer is traced but not returned. Since m_mode
// starts at 0, a first call with 0 sends nothing. The mode is kept even without a driver.
STDMETHODIMP CAdvCIExtControl::SetMode(UINT32 mode)
{
    if (mode > kLastMode)
        return E_INVALIDARG;
    ScopedCriticalSection lock(&m_lock);
    if (mode != m_mode)
    {
        const HRESULT hr = SendModePassThrough(mode);
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCIExtControl::SetMode: %u, driver 0x%08x", mode, static_cast<unsigned>(hr));
    }
    m_mode = mode;
    return S_OK;
}

STDMETHODIMP CAdvCIExtControl::GetMode(UINT32 *pMode)
{
    if (pMode == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_lock);
    *pMode = m_mode;
    return S_OK;
}

STDMETHODIMP CAdvCIExtControl::Reserved11()
{
    return E_NOTIMPL;
}
STDMETHODIMP CAdvCIExtControl::Reserved12()
{
    return E_NOTIMPL;
}
STDMETHODIMP CAdvCIExtControl::Reserved13()
{
    return E_NOTIMPL;
}
STDMETHODIMP CAdvCIExtControl::Reserved14()
{
    return E_NOTIMPL;
}

STDMETHODIMP CAdvCIExtControl::SetDeviceSwitch(UINT32 value)
{
    ScopedCriticalSection lock(&m_lock);
    if (m_pDriver == nullptr)
        return E_UNEXPECTED;
    UINT32 word = value != 0 ? 1 : 0;
    return DriverProperty(m_pDriver, kSetDeviceSwitch, 0, KSPROPERTY_TYPE_SET, &word, sizeof(word));
}

// A failing result can still come with a valid *pValue: the busy code is returned unchanged after
// the value has been stored. Only a word of exactly 1 reads as on, so 2 gives 0.
STDMETHODIMP CAdvCIExtControl::GetDeviceSwitch(BOOL *pValue)
{
    if (pValue == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_lock);
    *pValue = 0;
    if (m_pDriver == nullptr)
        return E_UNEXPECTED;
    UINT32 word = 0;
    const HRESULT hr = DriverProperty(m_pDriver, kSetDeviceSwitch, 0, KSPROPERTY_TYPE_GET, &word, sizeof(word));
    // The driver answers a switch it cannot report yet with ERROR_BUSY and the value it holds.
    if (SUCCEEDED(hr) || hr == kDeviceSwitchAnswered)
        *pValue = word == 1 ? 1 : 0;
    return hr;
}

HRESULT CAdvCIExtControl::GetCaptureTimestamp(UINT64 *pTimestamp)
{
    if (pTimestamp == nullptr)
        return E_POINTER;
    *pTimestamp = 0;
    if (!AdvCIPassesGateA(m_cameraKind) || m_p3AControl == nullptr)
        return S_OK;
    // While a sequence steps, its frames share the stored time, which is 0 until
    // SetCaptureTimestamp has taken the first one.
    if (m_p3AControl->IsPhotoSequenceStepping())
        *pTimestamp = m_captureTimestamp;
    else
        m_p3AControl->GetFlashTimestamp(pTimestamp);
    return S_OK;
}

HRESULT CAdvCIExtControl::ProcessMultiFrameStill(IMFSample *pSample, IMFSample **ppMerged)
{
    if (ppMerged != nullptr)
        *ppMerged = nullptr;
    if (m_p3AControl == nullptr)
        return S_OK;
    // The captures read GPU frames through the cache and the lock table the pins gave with it.
    FeatureBufferCache cache;
    {
        // The lock covers just the copying of the pointers; the merge runs outside it and does not
        // hold up other calls. The lock table stays set after a cache is dropped, so it is passed
        // on only together with a cache.
        ScopedCriticalSection lock(&m_lock);
        cache = {m_pBufferCache, m_pBufferCache != nullptr ? m_pBufferLockOps : nullptr};
    }
    return m_p3AControl->AddFrameToMerge(pSample, ppMerged, &cache);
}

HRESULT CAdvCIExtControl::GetQualityMode(UINT32 *pMode)
{
    if (pMode == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_lock);
    *pMode = m_mode;
    return S_OK;
}

UINT32 CAdvCIExtControl::Get3AExifWord() const
{
    return m_p3AControl != nullptr ? m_p3AControl->GetCaptureModeValue() : 0;
}

void CAdvCIExtControl::FlushEffects()
{
    ScopedCriticalSection lock(&m_lock);
    ++m_effectsFlushes;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCIExtControl::FlushEffects effects %p face %p", static_cast<void *>(m_pYoqa),
              static_cast<void *>(m_pFace));
}

void CAdvCIExtControl::SetFaceOrientation(const UINT32 orientation[2])
{
    if (orientation == nullptr)
        return;
    // Both words change under one lock, so GetFaceOrientation cannot return one old and one new
    // word.
    ScopedCriticalSection lock(&m_lock);
    m_faceOrientation[0] = orientation[0];
    m_faceOrientation[1] = orientation[1];
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCIExtControl::SetFaceOrientation %u %u", orientation[0], orientation[1]);
}

// The array must be non-null and have room for two words; unlike the setter, this method does not
// test it.
void CAdvCIExtControl::GetFaceOrientation(UINT32 orientation[2])
{
    ScopedCriticalSection lock(&m_lock);
    orientation[0] = m_faceOrientation[0];
    orientation[1] = m_faceOrientation[1];
}

HRESULT CAdvCIExtControl::SetCaptureTimestamp(const UINT64 *pTimestamp)
{
    if (pTimestamp == nullptr)
        return E_POINTER;
    if (!AdvCIPassesGateA(m_cameraKind) || m_p3AControl == nullptr)
        return S_OK;
    // Only the first frame of a sequence sets it; the others carry the same capture time.
    if (m_p3AControl->IsPhotoSequenceStepping() && m_captureTimestamp == 0)
        m_captureTimestamp = *pTimestamp;
    return S_OK;
}

// Frees nothing and leaves the object usable; it only clears the stored time.
void CAdvCIExtControl::Dispose()
{
    m_captureTimestamp = 0;
}

// The effects object and the face detector get the queue even when the missing controller then
// makes the call fail. The result is the controller's alone: their answers are dropped and the
// driver's is traced.
HRESULT CAdvCIExtControl::SetWorkQueue(UINT32 queue, UINT32 priority)
{
    if (!AdvCIPassesGateA(m_cameraKind))
        return S_OK;
    if (m_pYoqa != nullptr)
        (void)m_pYoqa->SetWorkQueue(queue);
    if (m_pFace != nullptr)
        (void)m_pFace->SetWorkQueue(queue);
    if (m_p3AControl == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    if (m_cameraKind != 1 && m_cameraKind != 2)
        hr = m_p3AControl->InitializeMFAsyncCallback(queue, priority);
    ScopedCriticalSection lock(&m_lock);
    if (m_pDriver != nullptr)
    {
        UINT32 word = m_workQueueWord;
        const HRESULT sent =
            DriverProperty(m_pDriver, kSetStreamWords, kWorkQueueWordId, KSPROPERTY_TYPE_SET, &word, sizeof(word));
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCIExtControl::SetWorkQueue: word %u, driver 0x%08x", word,
                  static_cast<unsigned>(sent));
    }
    return hr;
}

bool CAdvCIExtControl::IsDriverCapabilitySet() const
{
    return m_p3AControl != nullptr && m_p3AControl->GetDriverCapability() != 0;
}

// The pointer is borrowed. It stays valid only until SetMediaBufferCache or SetD3D11Device
// replaces the cache, so it must not be kept across a device change.
CMediaBufferCache *CAdvCIExtControl::GetMediaBufferCache()
{
    EnterCriticalSection(&m_lock);
    CMediaBufferCache *cache = m_pBufferCache;
    LeaveCriticalSection(&m_lock);
    return cache;
}

// Each cache is stored with its own destroy function, so the old one is destroyed by the function
// it came with, not by the new one. That call is made after the lock is left, so foreign code does
// not run while m_lock is held.
void CAdvCIExtControl::SetMediaBufferCache(CMediaBufferCache *pCache, PFN_DestroyMediaBufferCache pfnDestroy)
{
    EnterCriticalSection(&m_lock);
    CMediaBufferCache *old = m_pBufferCache;
    PFN_DestroyMediaBufferCache oldDestroy = m_pfnDestroyBufferCache;
    m_pBufferCache = pCache;
    m_pfnDestroyBufferCache = pfnDestroy;
    LeaveCriticalSection(&m_lock);
    if (old != nullptr && oldDestroy != nullptr)
        oldDestroy(old);
}

HRESULT CAdvCIExtControl::SetD3D11Device(ID3D11Device *pDevice, PFN_CreateMediaBufferCache pfnCreate,
                                         PFN_DestroyMediaBufferCache pfnDestroy, const FeatureBufferLockOps *lockOps)
{
    // The old cache holds surfaces of the old device: no feature object reads through it any more, and it goes
    // before the new one is built.
    HandCacheToFeatures(nullptr, nullptr);
    SetMediaBufferCache(nullptr, nullptr);
    if (pDevice == nullptr)
    {
        HandDeviceToFeatures(nullptr);
        return S_OK;
    }
    // Tested after the old cache has gone, so E_POINTER leaves the object without a cache.
    if (pfnCreate == nullptr || pfnDestroy == nullptr)
        return E_POINTER;
    CMediaBufferCache *cache = pfnCreate(pDevice);
    if (cache == nullptr)
        return E_OUTOFMEMORY;
    // From here the object owns the cache and destroys it through pfnDestroy.
    SetMediaBufferCache(cache, pfnDestroy);
    {
        ScopedCriticalSection lock(&m_lock);
        // Only the pointer is kept, so the table must live for as long as the object may use it.
        m_pBufferLockOps = lockOps;
    }
    HandCacheToFeatures(cache, lockOps);
    HandDeviceToFeatures(pDevice);
    return S_OK;
}

CIspSettingsQueue *CAdvCIExtControl::Get3AParams() const
{
    return m_p3AControl != nullptr && m_cameraKind != 2 ? m_p3AControl->GetIspSettingsQueue() : nullptr;
}

CIspSettingsQueue *CAdvCIExtControl::GetIr3AParams() const
{
    CAdvCI3AIR *companion = m_p3AControl != nullptr && m_cameraKind != 2 ? m_p3AControl->GetIrCompanion() : nullptr;
    // The queue is a part of the companion and lives no longer than it does.
    return companion != nullptr ? &companion->GetFrameSettingsQueue() : nullptr;
}

HRESULT CAdvCIExtControl::Forward3AControl(Ci3ABufferDescriptor *pOut, UINT32 width, UINT32 height, UINT32 format)
{
    if (!AdvCIPassesGateA(m_cameraKind))
        return S_OK;
    if (m_p3AControl == nullptr)
        return E_FAIL;
    return m_p3AControl->BuildRawHeader(pOut, width, height, format);
}

bool CAdvCIExtControl::Is3AIrMode() const
{
    return m_p3AControl != nullptr && m_p3AControl->IsRgbIrMode();
}

bool CAdvCIExtControl::IsDravoPhotoMode() const
{
    return m_p3AControl != nullptr && m_p3AControl->IsDravoMode();
}

namespace
{
// One stream entry of the media-type payload: width, height, subtype.
constexpr UINT32 kPayloadEntrySize = 24;
constexpr UINT32 kPayloadEntries = 5;
// An entry is 4 bytes of width, 4 of height and a 16-byte GUID, 24 in all; the leading aspect flag
// adds 4, so 4 + 5 * 24 = 124.
static_assert(4 + kPayloadEntries * kPayloadEntrySize == kAdvCIMediaTypePayloadSize);
constexpr DWORD kSettingVerifyRgbIrWithNonRealSensor = 48;

// Used for the trace line only. The listed subtypes differ just in the first GUID field, so one
// probe keeps the tail of NV12 and has each code put into Data1. A requested JPEG wins over the
// stream's own subtype.
const char *SubtypeName(const GUID &subtype, const GUID &requested)
{
    if (requested == MFImageFormat_JPEG)
        return "JPEG";
    static const struct
    {
        const char *name;
        DWORD fourcc;
    } kNames[] = {{"NV12", MAKEFOURCC('N', 'V', '1', '2')}, {"P010", MAKEFOURCC('P', '0', '1', '0')},
                  {"KANV", MAKEFOURCC('K', 'A', 'N', 'V')}, {"YV12", MAKEFOURCC('Y', 'V', '1', '2')},
                  {"YUY2", MAKEFOURCC('Y', 'U', 'Y', '2')}, {"BG10", MAKEFOURCC('B', 'G', '1', '0')},
                  {"RG10", MAKEFOURCC('R', 'G', '1', '0')}, {"GR10", MAKEFOURCC('G', 'R', '1', '0')},
                  {"GB10", MAKEFOURCC('G', 'B', '1', '0')}, {"BG08", MAKEFOURCC('B', 'G', '0', '8')},
                  {"RG08", MAKEFOURCC('R', 'G', '0', '8')}, {"GR08", MAKEFOURCC('G', 'R', '0', '8')},
                  {"GB08", MAKEFOURCC('G', 'B', '0', '8')}};
    GUID probe = MFVideoFormat_NV12;
    for (const auto &n : kNames)
    {
        probe.Data1 = n.fourcc;
        if (subtype == probe)
            return n.name;
    }
    return "Unknown";
}
} // namespace

HRESULT CAdvCIExtControl::UpdateMediaType(REFGUID category, IMFMediaType *type, IMFMediaType *requested,
                                          UINT32 photoFlag, UINT32 effectsFlag)
{
    CTraceScope scope("CAdvCIExtControl::UpdateMediaType");
    UINT64 size = 0;
    if (type == nullptr || FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        size = 0;
    // The attribute packs the width in the high half: 1920x1080 is 0x0000078000000438. An
    // unreadable size was set to 0 above and goes to the driver as 0x0.
    const UINT32 width = static_cast<UINT32>(size >> 32), height = static_cast<UINT32>(size);
    GUID subtype = GUID_NULL, requestedSubtype = GUID_NULL;
    if (type != nullptr)
        type->GetGUID(MF_MT_SUBTYPE, &subtype);
    if (requested != nullptr)
        requested->GetGUID(MF_MT_SUBTYPE, &requestedSubtype);

    UINT32 slot = 0;
    // Starts from the flag already in the payload, so a preview that matches neither stream keeps
    // the earlier choice.
    UINT32 aspect = LoadField<UINT32>(m_mediaTypePayload, 0);
    if (IsEqualGUID(category, PINNAME_VIDEO_CAPTURE))
    {
        slot = 1;
        aspect = 1;
    }
    else if (IsEqualGUID(category, PINNAME_IMAGE))
    {
        slot = 2;
        aspect = 0;
    }
    else if (IsEqualGUID(category, PINNAME_VIDEO_PREVIEW))
    {
        const bool fixture =
            m_cameraKind == 9 || (m_cameraKind == 10 && Setting(kSettingVerifyRgbIrWithNonRealSensor) != 0);
        if (fixture && photoFlag == 2)
        {
            slot = 4;
            aspect = 0;
        }
        else
        {
            // The preview follows the aspect of the record stream, else of the still stream.
            const BYTE *record = m_mediaTypePayload + 4 + kPayloadEntrySize;
            const BYTE *still = record + kPayloadEntrySize;
            // The record entry is slot 1 at byte 28 and the still entry slot 2 at byte 52. A zero
            // in either size means there is nothing to compare with, and the flag stays as it was.
            const UINT32 w1 = LoadField<UINT32>(record, 0), h1 = LoadField<UINT32>(record + 4, 0);
            const UINT32 w2 = LoadField<UINT32>(still, 0), h2 = LoadField<UINT32>(still + 4, 0);
            if (w1 != 0 && h1 != 0 && w2 != 0 && h2 != 0)
            {
                // Cross-multiplying compares the ratios without rounding. A 1920x1080 record and a
                // 1280x720 preview both give 1382400, so the flag becomes 1; a 1366x768 preview
                // gives 1475280 against 1474560 and does not match. The record stream is tested
                // first and wins when both fit.
                if (h1 * width == w1 * height)
                    aspect = 1;
                else if (h2 * width == w2 * height)
                    aspect = 0;
            }
        }
    }
    else
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIExtControl::UpdateMediaType: unknown pin category");
        // Returns before the feature objects or the payload have been touched.
        return E_FAIL;
    }
    (void)ApplyStreamFaceControl(slot);
    // The feature objects keep the geometry the pin delivers at.
    IMFMediaType *delivered = requested != nullptr ? requested : type;
    if (m_pObject != nullptr && delivered != nullptr)
        (void)m_pObject->UpdateMediaType(category, delivered);
    // The effects object takes the type only with an effects flag of 2, and not for the fixture's
    // photo slot, kind 6, or kind 10 while setting 50 is on. Its answer is dropped, so a refusal
    // does not keep the driver from getting the payload.
    if (m_pYoqa != nullptr && delivered != nullptr && m_p3AControl != nullptr && effectsFlag == 2 && slot != 4 &&
        m_cameraKind != 6 && !(m_cameraKind == 10 && Setting(kSettingVerifyMonoIRWithNonRealSensor) != 0))
        (void)m_pYoqa->UpdateMediaType(category, delivered);
    // The face detector is updated only when an effects object exists too; its failure is traced
    // and the change goes on.
    if (m_pFace != nullptr && m_pYoqa != nullptr && delivered != nullptr)
    {
        const HRESULT faceHr = m_pFace->UpdateMediaType(category, delivered, slot == 4 ? 1 : 0);
        if (FAILED(faceHr))
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCIExtControl::UpdateMediaType: face detector 0x%08x",
                      static_cast<unsigned>(faceHr));
    }
    // The still captures take the delivered type: the image pin's sizes their frames.
    if (m_p3AControl != nullptr && m_cameraKind != 2)
        m_p3AControl->SetCaptureMediaType(category, type);

    ScopedCriticalSection lock(&m_lock);
    // Slot 2 begins at 4 + 2 * 24 = 52, with the width at 52, the height at 56 and the subtype at
    // 60.
    BYTE *entry = m_mediaTypePayload + 4 + slot * kPayloadEntrySize;
    StoreField<UINT32>(m_mediaTypePayload, 0, aspect);
    StoreField<UINT32>(entry, 0, width);
    StoreField<UINT32>(entry + 4, 0, height);
    std::memcpy(entry + 8, &subtype, sizeof(subtype));
    // The whole payload is sent each time, so the driver also gets the entries of the other
    // streams. Without a driver the entry is still stored and the call answers E_UNEXPECTED.
    const HRESULT hr = m_pDriver != nullptr ? DriverProperty(m_pDriver, kSetMediaTypePayload, 0, KSPROPERTY_TYPE_SET,
                                                             m_mediaTypePayload, kAdvCIMediaTypePayloadSize)
                                            : E_UNEXPECTED;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCIExtControl::UpdateMediaType: slot %u %ux%u %s aspect %u, driver 0x%08x", slot,
              width, height, SubtypeName(subtype, requestedSubtype), aspect, static_cast<unsigned>(hr));
    return hr;
}
