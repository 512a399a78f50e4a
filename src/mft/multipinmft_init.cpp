// InitializeTransform: the one call in which the pipeline hands the transform its device. Reads the driver and
// the settings, starts the graph parse, creates the 3A side and the pins, and opens the PSYS device.
#include "mft/dllmain.h"
#include "mft/dmftglobals.h"
#include "mft/dmftidentity.h"
#include "mft/multipinmft.h"
#include "pgc/program_control_init_handlers.h"
#include "pipe/pipe_backends.h"

#include "mft/psyseventring.h"
#include "pins/bufferlock.h"
#include "pins/captureoutpin.h"
#include "pins/dumps.h"

#include "cipr/ka_cipr_device.h"
#include "cipr/ka_tfw.h"
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCI3AIR.h"
#include "graph/gqmz_graphfiles.h"
#include "hal/GraphConfigData.h"
#include "hal/GraphConfigManager.h"
#include "pins/inpin.h"
#include "pins/isyspin.h"
#include "pins/outpin.h"

#include <platform/ks.h>
#include <platform/module.h>
#include <platform/sync.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace
{
// The two profile identifiers are compared with the profile read from the connected filter in
// InitializeTransform: the first sets m_sensorMatchFlags, the second turns on sync processing for
// the whole process.
DEFINE_GUID(DMFT_PROFILE_SENSOR_MATCH, 0x6b52b017, 0x42c7, 0x4a21, 0xbf, 0xe3, 0x23, 0xf0, 0x09, 0x14, 0x98, 0x87);
DEFINE_GUID(DMFT_PROFILE_SYNC_PROCESSING, 0x7983f86b, 0x33b2, 0x4914, 0xa5, 0x1a, 0x48, 0x55, 0xb2, 0x95, 0xc4, 0xb7);
// Key of the 48-byte blob that CreateOutputPins places, zeroed, on each output pin.
DEFINE_GUID(DMFT_OUTPUT_PIN_BLOB, 0xdbac0455, 0x0ec8, 0x4aef, 0x9c, 0x32, 0x7a, 0x3e, 0xe3, 0x45, 0x6f, 0x53);
// A driver stream that carries this identifier passes it on to its output pin, which then also
// gets the transform's control interface under the key below.
DEFINE_GUID(DMFT_PLUGIN_CLSID, 0x048e6558, 0x60c4, 0x4173, 0xbd, 0x5b, 0x6a, 0x3c, 0xa2, 0x89, 0x6a, 0xee);
DEFINE_GUID(DMFT_PLUGIN_CONTROL, 0x37f9375c, 0xe664, 0x4ea4, 0xaa, 0xe4, 0xcb, 0x6d, 0x1d, 0xac, 0xa1, 0xf4);

constexpr ULONG kFrameRateTableId = 23;
// The frame-rate record has room for six entries. The driver's own count is cut to this before
// anything walks the table.
constexpr UINT32 kMaxFrameRateEntries = 6;
constexpr UINT32 kPsysRequest22 = 0x90002C58;
constexpr DWORD kGraphParseWaitMs = 10000;

// The lock for the process-wide PSYS state below. Both objects are function-local statics, so the
// first caller initialises the critical section exactly once, even when several threads arrive
// together. It is never deleted and lives as long as the process.
CRITICAL_SECTION *PsysLock()
{
    static CRITICAL_SECTION lock;
    static const bool initialised = (InitializeCriticalSection(&lock), true);
    (void)initialised;
    return &lock;
}
// Guarded by PsysLock, like the instance count. It stays 0 when the allocator could not be made,
// so the next InitPSysHal tries again.
UINT32 g_allocatorReady = 0;
UINT32 g_psysInstanceCount = 0;

// These two results are expected from some drivers. InitializeTransform still fails with them but
// writes no error trace.
bool IsQuiet(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_MORE_DATA) || hr == HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
}

// Bounded narrow copy; false when the text does not fit.
bool CopyBounded(char *dest, size_t capacity, const char *text)
{
    // snprintf returns the length the whole text needs, so a result equal to the capacity already
    // means it was cut. With capacity 4 and "abcd" it returns 4, the answer is false and dest
    // holds "abc".
    const int n = snprintf(dest, capacity, "%s", text);
    return n >= 0 && static_cast<size_t>(n) < capacity;
}
void SetNarrowString(IMFAttributes *attributes, REFGUID key, const char *text)
{
    // The array starts zeroed and the loop stops one short of its end, so the text is always
    // terminated; anything beyond 259 characters is dropped.
    WCHAR wide[MAX_PATH] = {};
    // The cast to unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (size_t i = 0; i + 1 < MAX_PATH && text[i] != '\0'; ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    attributes->SetString(key, wide);
}

bool AppendBounded(char *dest, size_t capacity, const char *text)
{
    // A buffer without a terminator gives used == capacity and is refused. With capacity 8 and
    // "abc" in it, five bytes remain: "defg" fits with its terminator, "defgh" does not.
    const size_t used = strnlen(dest, capacity);
    return used < capacity && CopyBounded(dest + used, capacity - used, text);
}
} // namespace

UINT32 CMultipinMft::GetPsysInstanceCount()
{
    EnterCriticalSection(PsysLock());
    const UINT32 count = g_psysInstanceCount;
    LeaveCriticalSection(PsysLock());
    return count;
}

// The count sits at byte 4 of the raw record and is copied out, so the byte table needs no
// particular alignment. It is capped here as well, and reads 0 while the table is zeroed.
UINT32 CMultipinMft::GetFrameRateEntryCount() const
{
    UINT32 count = 0;
    std::memcpy(&count, m_frameRateTable + 4, sizeof(count));
    return count < kMaxFrameRateEntries ? count : kMaxFrameRateEntries;
}

HRESULT CMultipinMft::AppendInputPin(CInPin *pPin)
{
    ScopedCriticalSection lock(&m_csPins);
    try
    {
        // The reference is taken only after push_back succeeded, so a failed allocation leaves
        // nothing to undo. The exception is turned into an HRESULT here and does not leave the
        // method.
        m_inPins.push_back(pPin);
        pPin->AddRef();
        return S_OK;
    }
    catch (...)
    {
        return HResultFromCurrentException();
    }
}

// Works like AppendInputPin: on success the list holds one reference of its own, which ReleasePins
// gives back, and the caller keeps its own.
HRESULT CMultipinMft::AppendOutputPin(COutPin *pPin)
{
    ScopedCriticalSection lock(&m_csPins);
    try
    {
        m_outPins.push_back(pPin);
        pPin->AddRef();
        return S_OK;
    }
    catch (...)
    {
        return HResultFromCurrentException();
    }
}

// Empties both pin lists and the stream maps. With byUseCount set, an output pin is released here
// only when its use count drops to zero, and the source transform is kept; without it, each pin
// loses the list's reference and the source transform goes too.
void CMultipinMft::ReleasePins(bool byUseCount)
{
    // The use-case manager forgets the pins before they go.
    if (m_pUcManager != nullptr)
        m_pUcManager->UnregisterPins();
    std::vector<CInPin *> inPins;
    std::vector<COutPin *> outPins;
    {
        // The lists are swapped into locals under the lock and the pins released after it. Other
        // threads see empty lists at once, and no pin is torn down while m_csPins is held.
        ScopedCriticalSection lock(&m_csPins);
        inPins.swap(m_inPins);
        outPins.swap(m_outPins);
        m_inputToOutputStreams.clear();
        m_outputToInputStreams.clear();
    }
    while (!inPins.empty())
    {
        CInPin *pin = inPins.back();
        inPins.pop_back();
        if (pin != nullptr)
            pin->Release();
    }
    while (!outPins.empty())
    {
        COutPin *pin = outPins.back();
        outPins.pop_back();
        // At shut-down a pin with work in flight is released by its last work item.
        if (pin != nullptr && (!byUseCount || pin->DecrementUseCount() == 0))
            pin->Release();
    }
    if (!byUseCount)
        m_spSourceTransform.Reset();
}

// Registers this transform as a user of the process-wide PSYS state. The first user installs the
// pipe stage backends, and the allocator is created if it is not there yet. A missing allocator is
// traced but does not fail the call.
HRESULT CMultipinMft::InitPSysHal(IKsControl *pControl)
{
    CTraceScope scope("CMultipinMft::InitPSysHal");
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::InitPSysHal control %p", static_cast<void *>(pControl));
    EnterCriticalSection(PsysLock());
    if (g_allocatorReady == 0)
    {
        g_allocatorReady = TFW::CreateDefaultAllocator() ? 1 : 0;
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::InitPSysHal allocator %u", g_allocatorReady);
    }
    // Besides keeping the control, this marks the transform as counted: LeavePSysHal lowers the
    // count only while the pointer is set.
    m_pPsysControl = pControl;
    // The pipes the use cases build find their PSYS, file-sink and multi-frame stages through these.
    if (g_psysInstanceCount == 0)
        ka_pipe_install_stage_backends();
    ++g_psysInstanceCount;
    LeaveCriticalSection(PsysLock());
    return S_OK;
}

// Undoes InitPSysHal. It may be called again or without a preceding InitPSysHal, because the
// cleared control pointer keeps the count from dropping twice.
void CMultipinMft::LeavePSysHal()
{
    EnterCriticalSection(PsysLock());
    if (m_pPsysControl != nullptr && g_psysInstanceCount > 0)
        --g_psysInstanceCount;
    m_pPsysControl = nullptr;
    // The allocator is shared by all transforms in the process, so it goes only with the last of
    // them.
    if (g_psysInstanceCount == 0 && g_allocatorReady != 0)
    {
        TFW::DestroyDefaultAllocator();
        g_allocatorReady = 0;
    }
    LeaveCriticalSection(PsysLock());
}

// Creates the extension object, which also brings the 3A controller. The callbacks are passed on
// by position, so their order in InitializeTransform must stay as it is.
HRESULT CMultipinMft::CreateAdvCi(IKsControl *pControl, IClassCallback *const callbacks[8])
{
    CTraceScope scope("CMultipinMft::CreateAdvCi");
    void *table[8];
    for (int i = 0; i < 8; ++i)
        table[i] = callbacks[i];
    IAdvCIExtControl *control = nullptr;
    HRESULT hr = CreateAdvCIExtControl(&control, pControl, 0, m_moduleInfo, m_sensorMode, table);
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::CreateAdvCi 0x%08x", static_cast<unsigned>(hr));
        return hr;
    }
    // Attach takes over the reference that the creation returned, without adding another.
    m_pAdvCiControl.Attach(control);
    // The tone-mapping jobs run on the controller's tone-mapping objects, once it has them.
    m_ltm.SetJobTarget({this,
                        [](void *context, UINT32 kind) -> CLTMAlgo * {
                            // Looked up on each call, not captured: m_pCi3AObj is still unset
                            // while this runs, since InitializeTransform fetches it only after
                            // CreateAdvCi returns. Until then a job gets no tone-mapping object.
                            CAdvCI3A *controller = static_cast<CMultipinMft *>(context)->m_pCi3AObj;
                            return controller != nullptr ? controller->GetLtmForStream(static_cast<INT32>(kind))
                                                         : nullptr;
                        },
                        [](void *context) { return static_cast<CMultipinMft *>(context)->PassFrameGate(); }});
    char path[MAX_PATH] = {};
    // The size passed is one less than the zeroed buffer, so a path cut to fit still ends in a
    // terminator.
    GetModuleFileNameA(nullptr, path, MAX_PATH - 1);
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::CreateAdvCi host %s", path);
    CAdvCIExtControl *extension = static_cast<CAdvCIExtControl *>(control);
    // A device the application handed over before initialisation gets its buffer cache now.
    if (m_pD3D11Device != nullptr)
        HandDeviceToExtension();
    // InitializeTransform must have read the flag from the filter before this point; it is passed
    // to the extension only here.
    extension->SetSourceAttributeFlag(m_sourceAttributeFlag);
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::CreateAdvCi source attribute flag %u",
              extension->GetSourceAttributeFlag());
    return S_OK;
}

// Opens the PSYS device and prepares what depends on it, in this order because the later requests
// go through the opened handle. A device that does not open is not an error of this method by
// itself.
HRESULT CMultipinMft::CreatePsysUseCase(IKsControl *pControl)
{
    CTraceScope scope("CMultipinMft::CreatePsysUseCase");
    m_psysDeviceHandle = ka_cipr_open(pControl);
    // A device that did not open leaves the transform without one: its requests fail, so the first stream start
    // refuses (its PSYS bracket is never answered) and the next initialisation opens the device again.
    if (m_psysDeviceHandle == 0)
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::CreatePsysUseCase the PSYS device did not open");
    const HRESULT hr = PreparePsysEvent();
    if (FAILED(hr))
        return hr;
    // The program groups' control-init payloads are encoded through the fixed-function groups' handlers; the
    // table is the process's, filled before the first pipeline asks for it.
    ka_qmz_program_control_init_register_handlers();
    // The answer fills both words of m_psysRequest22. If the request fails, they keep their
    // earlier values and the initialisation goes on.
    UINT32 answer = 0;
    if (PsysIoctl(&answer, kPsysRequest22))
        m_psysRequest22[0] = m_psysRequest22[1] = answer;
    return S_OK;
}

// Asks the driver for its shared completion ring and sets up the event and the waiting work item
// that report completions. S_OK is also returned when the setting is off or the driver shares no
// ring; in those cases no event exists.
HRESULT CMultipinMft::PreparePsysEvent()
{
    if (m_settings.enableSharedEvent == 0)
        return S_OK;
    // The driver fills two 64-bit words: the ring's address, then its entry count. The assertion
    // ties the buffer to the size of the request.
    UINT64 answer[2] = {};
    static_assert(sizeof(answer) == PSYS_EVENT_RING_REQUEST_SIZE);
    const INT32 status = PsysIoctlStatus(PSYS_EVENT_RING_REQUEST, answer);
    // A request that could not even be sent says nothing about the driver's ring: without the ring no command
    // completion would ever be seen, so the device is not taken as one that shares none.
    if (status == -ka_err_nomemory)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::PreparePsysEvent the ring request could not be sent");
        return E_OUTOFMEMORY;
    }
    // A driver that refuses the request is treated like one that shares no ring, so both words are
    // cleared and the check below ends the set-up.
    if (status != 0)
        answer[0] = answer[1] = 0;
    m_psysRingAddress = answer[0];
    // The ring is the driver's fixed 32 entries; a larger count is not believed.
    m_psysRingCount = static_cast<UINT32>(answer[1] < PSYS_EVENT_RING_ENTRIES ? answer[1] : PSYS_EVENT_RING_ENTRIES);
    if (m_psysRingAddress == 0 || m_psysRingCount == 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::PreparePsysEvent the driver shares no completion ring");
        return S_OK;
    }
    // A repeated initialisation may still have a wait, callback and event from the last time; they
    // are taken down before new ones are made.
    ReleasePsysEvent();
    // The callback is a separate object pointing back at the transform. A wait that fires late
    // then still has a live object to call, while ReleasePsysEvent can cut the link to the
    // transform.
    auto *callback = new (std::nothrow)
        MediaFoundationSamples::DetachableAsyncCallback<CMultipinMft>(this, &CMultipinMft::OnPsysEventAsyncCb);
    if (callback == nullptr)
        return E_OUTOFMEMORY;
    // Attach takes over the reference from new. The async result made next keeps its own on the
    // callback.
    m_spPsysCompletionCallback.Attach(callback);
    HRESULT hr = MFCreateAsyncResult(nullptr, callback, nullptr, m_spPsysEventResult.GetAddressOf());
    if (FAILED(hr))
    {
        ReleasePsysEvent();
        return hr;
    }
    // Manual-reset and unsignalled at first, so the wait posted below does not fire until the
    // event is set.
    m_hPsysEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_hPsysEvent == nullptr)
    {
        m_spPsysEventResult.Reset();
        return E_OUTOFMEMORY;
    }
    // The driver's answer does not matter: a driver that never signals leaves the wait idle.
    if (m_ikscontrol != nullptr)
        RegisterPsysCompletionEvent(m_ikscontrol.Get(), m_hPsysEvent);
    MFWORKITEM_KEY key = 0;
    hr = MFPutWaitingWorkItem(m_hPsysEvent, m_lWorkQueuePriority, m_spPsysEventResult.Get(), &key);
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::PreparePsysEvent wait not posted 0x%08x", static_cast<unsigned>(hr));
        m_spPsysEventResult.Reset();
        CloseHandle(m_hPsysEvent);
        m_hPsysEvent = nullptr;
        return hr;
    }
    // Stored only after the post succeeded. ReleasePsysEvent reads 0 as no wait to cancel.
    m_psysWaitingItemKey = key;
    return S_OK;
}

// Takes down everything PreparePsysEvent set up. Each member is cleared as it goes, so a second
// call, or one after a half-finished set-up, finds nothing to do.
void CMultipinMft::ReleasePsysEvent()
{
    // First no callback may run or re-arm the wait any more; then the wait it armed last is cancelled. A wait
    // that already fired reaches the detached callback and does nothing.
    if (m_spPsysCompletionCallback)
        m_spPsysCompletionCallback->Detach();
    m_spPsysCompletionCallback.Reset();
    if (m_psysWaitingItemKey != 0)
        MFCancelWorkItem(m_psysWaitingItemKey);
    m_psysWaitingItemKey = 0;
    // The event handle is closed last, once the wait on it has been cancelled; the other way
    // round, a pending wait would be left on a closed handle.
    m_spPsysEventResult.Reset();
    if (m_hPsysEvent != nullptr)
        CloseHandle(m_hPsysEvent);
    m_hPsysEvent = nullptr;
}

// Posts one item to the transform's work queue, answered through m_apuCallback. It needs the queue
// to exist: the id 0xFFFFFFFF stands for none and is refused.
HRESULT CMultipinMft::CreateWorkItemForApuParallel()
{
    HRESULT hr = MFCreateAsyncResult(nullptr, &m_apuCallback, nullptr, m_spApuResult.ReleaseAndGetAddressOf());
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::CreateWorkItemForApuParallel no result 0x%08x",
                  static_cast<unsigned>(hr));
        m_spApuResult.Reset();
        return hr;
    }
    if (m_dwWorkQueueId == 0xFFFFFFFFu)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::CreateWorkItemForApuParallel no work queue");
        return E_UNEXPECTED;
    }
    // The item keeps the transform alive until it has run.
    AddRef();
    // The reference is taken before the post because the item can run, and give it back, on
    // another thread before this call returns. If the post fails the item never runs, so the
    // reference is given back here.
    hr = MFPutWorkItemEx(m_dwWorkQueueId, m_spApuResult.Get());
    if (FAILED(hr))
        Release();
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::CreateWorkItemForApuParallel not posted 0x%08x",
                  static_cast<unsigned>(hr));
    return hr;
}

HRESULT CMultipinMft::AcquireResourceForUseCase()
{
    CTraceScope scope("CMultipinMft::AcquireResourceForUseCase");
    m_resourcesAcquired = 1;
    return S_OK;
}

// Makes one input pin for each output stream of the driver's transform. The controller and the
// use-case manager must already exist, because raw pins are registered as they are made. On
// failure the pins already listed stay there; InitializeTransform clears them.
HRESULT CMultipinMft::CreateInputPins(const DWORD *ids, DWORD count)
{
    CAdvCIExtControl *extension = static_cast<CAdvCIExtControl *>(m_pAdvCiControl.Get());
    for (DWORD i = 0; i < count; ++i)
    {
        const DWORD id = ids[i];
        ComPtr<IMFAttributes> attributes;
        HRESULT hr = m_spSourceTransform->GetOutputStreamAttributes(id, attributes.GetAddressOf());
        GUID category = GUID_NULL;
        if (SUCCEEDED(hr))
            hr = attributes->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category);
        if (FAILED(hr))
            return hr;
        if (category == PINNAME_IMAGE)
            m_stillStreamPresent = 1;
        else if (category == DMFT_PIN_CATEGORY_RAW)
            m_rawStreamPresent = 1;
        // A listed category gets the raw sensor pin class, whatever else it matches. The remaining
        // categories are told apart by the tests below.
        UINT32 listed = 0;
        IsListedStreamGuid(&category, &listed);
        CInPin *pin = nullptr;
        // Points at the same object as pin, in its derived type, and stays null for the other
        // classes. The registration further down depends on it.
        zeb6_ISysPin *rawPin = nullptr;
        if (listed != 0)
        {
            rawPin = new (std::nothrow) zeb6_ISysPin(category, attributes.Get(), id, &m_pinOwnerFace, extension, this);
            pin = rawPin;
            ++m_rawInputPinCount;
        }
        else
        {
            if (category == PINNAME_IMAGE)
                pin = new (std::nothrow) CImageInPin(category, attributes.Get(), id, &m_pinOwnerFace, extension);
            else if (category == PIN_CATEGORY_PREVIEW || category == PIN_CATEGORY_CAPTURE ||
                     category == DMFT_PIN_CATEGORY_RAW)
                pin = new (std::nothrow) CCaptureInPin(category, attributes.Get(), id, &m_pinOwnerFace, extension);
            else
                DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::InitializeTransform stream %lu has no pin class",
                          static_cast<unsigned long>(id));
            if (pin != nullptr)
                ++m_otherInputPinCount;
        }
        // Reached by a failed allocation and also by a category that has no pin class, so a single
        // unknown stream ends the whole initialisation.
        if (pin == nullptr)
            return E_OUTOFMEMORY;
        // The list holds the pin; this reference only carries it to the list.
        pin->AddRef();
        hr = AppendInputPin(pin);
        pin->Release();
        if (FAILED(hr))
            return hr;
        if (rawPin != nullptr && m_pUcManager != nullptr)
        {
            // Stream 5 is registered only when its setting is on and the controller reports
            // capability 2 for it. Streams 0, 1 and 3 are registered without conditions; other raw
            // pins stay unknown to the use-case manager.
            const bool pdaf = id == 5 && DmftGlobals().enablePdafOsPin != 0 && m_pCi3AObj != nullptr &&
                              m_pCi3AObj->GetRawStream5Capability() == 2;
            if (id == 0 || id == 1 || id == 3 || pdaf)
                m_pUcManager->RegisterInputPin(id, rawPin);
        }
        // Runs after the pin is in the list, so that a failing Init leaves the pin where
        // ReleasePins will find it.
        hr = pin->Init(m_spSourceTransform.Get());
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Makes one output pin for each input pin that is not a raw sensor pin, publishes its stream
// attributes and bridges the two. It therefore has to follow CreateInputPins. Any failure returns
// at once and leaves the clean-up to InitializeTransform.
HRESULT CMultipinMft::CreateOutputPins()
{
    CAdvCIExtControl *extension = static_cast<CAdvCIExtControl *>(m_pAdvCiControl.Get());
    // The list grows while it is walked; a copy of the input list keeps positions stable.
    const std::vector<CInPin *> inputs = m_inPins;
    for (size_t position = 0; position < inputs.size(); ++position)
    {
        CInPin *in = inputs[position];
        if (in == nullptr || in->IsISysPin())
            continue;
        GUID category = GUID_NULL;
        HRESULT hr = in->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category);
        // The driver stream's own control, not the input pin's face of it: the input pin holds its output pins,
        // so an output pin holding the input pin would keep both alive.
        ComPtr<IMFAttributes> streamAttributes;
        ComPtr<IKsControl> control;
        if (SUCCEEDED(hr))
            hr = m_spSourceTransform->GetOutputStreamAttributes(in->GetStreamId(), streamAttributes.GetAddressOf());
        if (SUCCEEDED(hr) && FAILED(streamAttributes->QueryInterface(IID_PPV_ARGS(control.GetAddressOf()))))
            DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::InitializeTransform stream %u has no control of its own",
                      in->GetStreamId());
        UINT32 index = 0;
        if (SUCCEEDED(hr))
            hr = StreamCategoryToIndex(&category, &index);
        if (FAILED(hr))
            return hr;
        // Two numbers are kept apart: index is the transform's own number for the category, used
        // to create and register the pin, while streamId is what the pin publishes. They differ
        // only in fixture mode.
        UINT32 streamId = index;
        if (m_testFixtureMode != 0)
        {
            // In fixture mode a preview stream from position 8 on is the infrared one. The
            // position counts the raw sensor pins too, as they are in the same list.
            if (category == PIN_CATEGORY_PREVIEW && position >= 8)
                index = STREAM_CATEGORY_IRCAPTURE;
            streamId = MapInternalStreamId(index);
        }
        COutPin *out = nullptr;
        if (category == PINNAME_IMAGE)
            out = new (std::nothrow) CImageOutPin(index, &m_pinOwnerFace, &m_stillOwnerFace, control.Get(), extension);
        else
            out = new (std::nothrow) CCaptureOutPin(index, &m_pinOwnerFace, control.Get(), extension, 0,
                                                    category == PINNAME_VIDEO_PREVIEW ? TRUE : FALSE);
        if (out == nullptr)
            return E_OUTOFMEMORY;
        out->AddRef();
        hr = AppendOutputPin(out);
        out->Release();
        if (FAILED(hr))
            return hr;
        if (m_pUcManager != nullptr)
            m_pUcManager->RegisterOutputPin(index, out);
        if (category != PINNAME_IMAGE)
        {
            // The capture pins share one exchange list, through which a scaled copy passes from
            // one stream to the other. The first non-still pin creates it, unless it exists
            // already.
            if (m_pExchangeList == nullptr)
                m_pExchangeList = new (std::nothrow) CScaledSampleExchange();
            static_cast<CCaptureOutPin *>(out)->SetScaledExchange(m_pExchangeList);
        }
        hr = out->Init(m_dwWorkQueueId);
        if (FAILED(hr))
            return hr;
        hr = out->SetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, category);
        if (SUCCEEDED(hr))
            hr = out->SetUINT32(MF_DEVICESTREAM_STREAM_ID, streamId);
        if (FAILED(hr))
            return hr;
        const BYTE zeros[48] = {};
        out->SetBlob(DMFT_OUTPUT_PIN_BLOB, zeros, sizeof(zeros));
        const bool special = m_pCi3AObj != nullptr && m_pCi3AObj->IsSpecialCameraKind();
        // Frame source type 2 is infrared and 1 is colour in Media Foundation. A special camera
        // kind reports infrared on all its pins. The frame-server sharing mark is set only on
        // colour pins with an index up to the capture stream's.
        if (special || index == STREAM_CATEGORY_IRCAPTURE)
            hr = out->SetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, 2);
        else
        {
            hr = out->SetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, 1);
            if (SUCCEEDED(hr) && index <= STREAM_CATEGORY_CAPTURE)
                hr = out->SetUINT32(MF_DEVICESTREAM_FRAMESERVER_SHARED, 1);
        }
        GUID plugin = GUID_NULL;
        // The identifier is optional: a stream without it skips this block and is not an error.
        if (SUCCEEDED(hr) && SUCCEEDED(in->GetGUID(DMFT_PLUGIN_CLSID, &plugin)))
        {
            hr = out->SetGUID(DMFT_PLUGIN_CLSID, plugin);
            if (SUCCEEDED(hr))
                hr = out->SetUnknown(DMFT_PLUGIN_CONTROL, static_cast<IKsControl *>(this));
        }
        if (SUCCEEDED(hr))
            hr = BridgeInputPinOutputPin(in, out);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Runs the whole set-up in dependency order: filter and driver records, settings, PSYS state,
// graph parse, 3A side, use-case manager, pins, PSYS device. Each fatal step breaks out of the
// single-pass loop to one exit, which releases the pins and zeroes the stream counts. Earlier
// objects are kept, and several steps check for them on a repeated call.
STDMETHODIMP CMultipinMft::InitializeTransform(IMFAttributes *pAttributes)
{
    CPnpTraceScope pnp("CMultipinMft::InitializeTransform");
    CTraceScope scope("CMultipinMft::InitializeTransform");
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::InitializeTransform +");
    EtwWriteFlowEvent("CMultipinMft::InitializeTransform +", 0, 0, 0);
    HRESULT hr = S_OK;
    std::unique_ptr<DWORD[]> inputIds, outputIds;
    ComPtr<IUnknown> filter;
    DWORD inputCount = 0, outputCount = 0;
    // The extension receives these by position. Reordering them would connect its notifications to
    // the wrong handlers.
    IClassCallback *const callbacks[8] = {&m_cbStillCaptureRequest, &m_cbPhotoTrigger,      &m_cbControlCompleted,
                                          &m_cbGpuOwnerQuery,       &m_cbZoomFactorChanged, &m_cbDigitalWindowValue,
                                          &m_cbDigitalWindowApply,  &m_cbFlipModeChanged};
    // The camera libraries log into the transform's trace from their first call on, as the registry's mask says;
    // once per process, since every transform shares the libraries.
    static std::once_flag s_libraryLogging;
    std::call_once(s_libraryLogging, [] {
        if (FAILED(InitLibraryLogging()))
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::InitializeTransform: the libraries log to the console");
    });
    do
    {
        if (pAttributes == nullptr)
        {
            hr = E_INVALIDARG;
            break;
        }
        hr = pAttributes->GetUnknown(MF_DEVICEMFT_CONNECTED_FILTER_KSCONTROL, IID_PPV_ARGS(filter.GetAddressOf()));
        if (FAILED(hr))
            break;
        GUID profile = GUID_NULL;
        UINT32 profileIndex = 0;
        // The profile is optional; a filter that reports none leaves the profile flags as they
        // are.
        if (SUCCEEDED(ReadAttributePair(filter.Get(), &profile, &profileIndex)))
        {
            WCHAR text[39] = {};
            StringFromGUID2(profile, text, ARRAYSIZE(text));
            DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::InitializeTransform profile %ls index %u", text, profileIndex);
            if (profile != KSCAMERAPROFILE_Legacy)
                m_nonLegacyProfile = 1;
            m_sensorMatchFlags = profile == DMFT_PROFILE_SENSOR_MATCH ? 1 : 0;
            if (profile == DMFT_PROFILE_SYNC_PROCESSING)
                DmftGlobals().syncProcessing = 1;
        }
        // Cleared first because GetAddressOf hands out the slot without releasing what it holds,
        // and a repeated initialisation would otherwise lose the old reference. The control below
        // is treated likewise.
        m_spSourceTransform.Reset();
        hr = filter->QueryInterface(IID_PPV_ARGS(m_spSourceTransform.GetAddressOf()));
        if (FAILED(hr))
            break;
        m_ikscontrol.Reset();
        hr = m_spSourceTransform->QueryInterface(IID_PPV_ARGS(m_ikscontrol.GetAddressOf()));
        if (FAILED(hr))
            break;
        hr = m_spSourceTransform->GetStreamCount(&inputCount, &outputCount);
        if (FAILED(hr))
            break;

        // The settings key comes with the driver's module record; without the record the settings keep their
        // defaults.
        if (SUCCEEDED(GetModuleInfo()))
            GetRegistryConfig();

        // The switch holds for one sensor only and is cleared for all others. It must be settled
        // before the graph parse, which passes it to the graph-configuration manager.
        if (m_settings.enableSdvPipeline != 0 && std::strcmp(GetSensorName(), "IMX135") != 0)
            m_settings.enableSdvPipeline = 0;
        if (std::strcmp(GetSensorName(), "DRAVOIN") == 0 && std::strcmp(GetModuleHardwareId(), "SVE") == 0)
            DmftGlobals().enableSvePipe = 1;
        m_streamToEncoderMode = DmftGlobals().streamingToGenMode;
        m_encoderBufferSize = DmftGlobals().streamToGenBufferSize;
        if (IsAttributeFlagSet(filter.Get()))
        {
            m_sourceAttributeFlag = 1;
            DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::InitializeTransform source attribute flag");
        }

        // Zeroed first, so a failed read leaves a table whose count is 0.
        std::memset(m_frameRateTable, 0, sizeof(m_frameRateTable));
        m_frameRateTableValid = SUCCEEDED(ReadDriverRecord(DMFT_DRIVER_PROPSET, kFrameRateTableId, m_frameRateTable,
                                                           sizeof(m_frameRateTable)))
                                    ? 1
                                    : 0;
        // The driver's count sizes the walk of a six-entry table.
        if (m_frameRateTableValid != 0)
        {
            UINT32 count = 0;
            std::memcpy(&count, m_frameRateTable + 4, sizeof(count));
            if (count > kMaxFrameRateEntries)
            {
                // The capped count is written back into the record, so code that reads the raw
                // table sees it as well: a reported 9 becomes 6.
                DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::InitializeTransform frame-rate entries %u capped", count);
                count = kMaxFrameRateEntries;
                std::memcpy(m_frameRateTable + 4, &count, sizeof(count));
            }
        }
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::InitializeTransform frame-rate table %u entries %u",
                  m_frameRateTableValid, GetFrameRateEntryCount());
        filter.Reset();

        // Sync processing needs more buffers in flight, so each manager gets 12 entries instead of
        // 8.
        const INT32 entries = m_settings.enableSyncProcessing[0] != 0 ? 12 : 8;
        for (CISysBufferManager &manager : m_isysBufferManagers)
            manager.Allocate(entries);

        InitPSysHal(m_ikscontrol.Get());

        // With an async result at hand the parse goes to the work queue and m_graphParsePosted
        // tells GetGraphConfigManager to wait for it. Without one the files are parsed right here,
        // unless a manager already exists.
        if (GetGraphParseSwitch() != 0)
        {
            if (m_spGraphParseResult)
            {
                if (m_dwWorkQueueId != 0xFFFFFFFFu &&
                    SUCCEEDED(MFPutWorkItemEx(m_dwWorkQueueId, m_spGraphParseResult.Get())))
                    m_graphParsePosted = 1;
                else
                    DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::InitializeTransform graph parse not posted");
            }
            else if (m_pGraphConfigManager == nullptr)
                ParseGraphFiles(m_moduleInfo);
        }

        // The result is not looked at; the missing control object below is what counts as failure.
        // The filter's attribute flag, read earlier, is passed on in this call.
        CreateAdvCi(m_ikscontrol.Get(), callbacks);
        if (!m_pAdvCiControl)
        {
            hr = E_OUTOFMEMORY;
            break;
        }
        // Borrowed from the extension object, with no reference taken here.
        m_pCi3AObj = static_cast<CAdvCIExtControl *>(m_pAdvCiControl.Get())->Get3AControl();
        if (m_pCi3AObj == nullptr)
        {
            hr = E_OUTOFMEMORY;
            break;
        }
        m_pIspSettingsQueue = m_pCi3AObj->GetIspSettingsQueue();
        // Local tone mapping runs as the controller read its switch (EnableLTM, on unless the setting is 0).
        m_ltmEnabled = CAdvCI3ABase::GetLtmSwitch();
        m_pCi3AObj->SetPsysDumpControls(m_3aStartupWords);
        m_pCi3AObj->SetDriverNodeFlag(m_driverNodeFlag != 0 ? 1 : 0);
        // Brings a rotation from -360 up into the range 0 to 359: -90 becomes 270, 450 becomes 90.
        if (m_settings.enableRotation == 1)
            m_pCi3AObj->SetDeviceOrientation(static_cast<UINT32>((m_rotation + 360) % 360));
        // Has to come before the use-case manager and the output pins are made, since both choose
        // by m_testFixtureMode. The infrared companion gets its settings now and the device handle
        // once it is open.
        if (m_pCi3AObj->IsDravoMode())
        {
            m_testFixtureMode = 1;
            m_pCi3AObj->SetTestFixtureWord(1);
            ShareWithIrCompanion(false);
        }
        std::memset(m_saved3AControls, 0, sizeof(m_saved3AControls));
        // Both limits are rounded inwards to whole hundreds, so the range never exceeds what the
        // controller reports: a maximum of 3250 becomes 3200, a minimum of 125 becomes 200.
        m_isoMaximum = m_pCi3AObj->GetIsoMaximum() / 100 * 100;
        m_isoMinimum = (m_pCi3AObj->GetIsoMinimum() + 99) / 100 * 100;

        if (m_pUcManager == nullptr)
        {
            m_pUcManager = CreateUseCaseManager();
            if (m_pUcManager == nullptr)
            {
                hr = E_OUTOFMEMORY;
                break;
            }
        }

        if (inputCount != 0 || outputCount != 0)
        {
            // At least one element is allocated, so the arrays are valid even when one of the
            // counts is 0.
            inputIds.reset(new (std::nothrow) DWORD[inputCount != 0 ? inputCount : 1]());
            outputIds.reset(new (std::nothrow) DWORD[outputCount != 0 ? outputCount : 1]());
            if (!inputIds || !outputIds)
            {
                hr = E_OUTOFMEMORY;
                break;
            }
            hr = m_spSourceTransform->GetStreamIDs(inputCount, inputIds.get(), outputCount, outputIds.get());
            if (FAILED(hr))
                break;
            // The counters are raised while the pins are made, so a repeated initialisation has to
            // start them from zero.
            m_rawInputPinCount = m_otherInputPinCount = 0;
            // The driver transform's outputs are this transform's inputs, hence the output ids.
            hr = CreateInputPins(outputIds.get(), outputCount);
            if (FAILED(hr))
                break;
            hr = CreateOutputPins();
            if (FAILED(hr))
                break;
        }

        m_dwInputStreamCount = static_cast<UINT32>(m_inPins.size());
        m_dwOutputStreamCount = static_cast<UINT32>(m_outPins.size());
        if (DmftGlobals().disableIcControl != 1)
        {
            ApplyDriverDvsControl();
            ApplyDriverFraming();
            ApplyDriverEffectsControl();
        }
        // Level 1 is the neutral zoom, for which ConfigurePinGpuPath sets nothing.
        m_zoomFactor = 0.0f;
        m_zoomLevel = 1;
        // A failed post is only traced by the method itself and does not stop the initialisation.
        if (DmftGlobals().enableTnr7ApuSerial == 0)
            CreateWorkItemForApuParallel();
        AcquireResourceForUseCase();
        // A handle that is already open is kept. It is 0 on the first call, and again after an
        // attempt in which the device did not open.
        if (m_psysDeviceHandle == 0)
        {
            hr = CreatePsysUseCase(m_ikscontrol.Get());
            if (FAILED(hr))
                break;
        }
        // Only possible now that the device had its chance to open; the infrared companion follows
        // for the same reason.
        m_pCi3AObj->SetPsysDevice(m_psysDeviceHandle);
        if (m_pCi3AObj->IsDravoMode())
        {
            DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::InitializeTransform test-fixture mode");
            ShareWithIrCompanion(true);
        }
        PublishIdentity();
        hr = S_OK;
    } while (false);

    if (FAILED(hr))
    {
        if (!IsQuiet(hr))
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::InitializeTransform failed 0x%08x", static_cast<unsigned>(hr));
        // Drops whatever pins were made before the failure. The counts are zeroed with them so
        // that no stream is reported without a pin.
        ReleasePins();
        m_dwInputStreamCount = m_dwOutputStreamCount = 0;
    }
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::InitializeTransform -");
    EtwWriteFlowEvent("CMultipinMft::InitializeTransform -", m_dwInputStreamCount, m_dwOutputStreamCount,
                      static_cast<UINT32>(hr));
    return hr;
}

// Passes the current device to the extension, with the functions that make and destroy its buffer
// cache. A null device is passed on too, which is how SetupGfxEngine withdraws one that went with
// the engine. Before the extension exists this does nothing, and CreateAdvCi calls it again.
void CMultipinMft::HandDeviceToExtension()
{
    auto *extension = static_cast<CAdvCIExtControl *>(m_pAdvCiControl.Get());
    if (extension == nullptr)
        return;
    ComPtr<ID3D11Device> device;
    if (m_pD3D11Device != nullptr)
        m_pD3D11Device->QueryInterface(IID_PPV_ARGS(device.GetAddressOf()));
    const HRESULT hr = extension->SetD3D11Device(device.Get(), &CMediaBufferCache::Create, &CMediaBufferCache::Destroy,
                                                 GetFeatureBufferLockOps());
    DmftTrace(SUCCEEDED(hr) ? DMFT_TRACE_INFO : DMFT_TRACE_ERROR,
              "CMultipinMft::HandDeviceToExtension device %p 0x%08x", static_cast<void *>(device.Get()),
              static_cast<unsigned>(hr));
}

// Runs twice during initialisation: with false for orientation and dump controls, before the PSYS
// device is open, then with true for the device handle alone. Cameras without an infrared
// companion are left untouched.
void CMultipinMft::ShareWithIrCompanion(bool psysDevice)
{
    CAdvCI3AIR *companion = m_pCi3AObj != nullptr ? m_pCi3AObj->GetIrCompanion() : nullptr;
    if (companion == nullptr)
        return;
    if (psysDevice)
    {
        companion->SetPsysDevice(m_psysDeviceHandle);
        return;
    }
    if (m_settings.enableRotation == 1)
        companion->SetDeviceOrientation(static_cast<UINT32>((m_rotation + 360) % 360));
    companion->SetPsysDumpControls(m_3aStartupWords);
}

// Fixture mode is tested first and wins over the unit kind. Returns null when the allocation
// fails, which InitializeTransform turns into E_OUTOFMEMORY.
zeb6_UCManager *CMultipinMft::CreateUseCaseManager()
{
    // Hybrid RGB-IR test fixtures take their infrared frames from the video use case; the reduced imaging unit
    // keeps its still denoiser; every other camera runs the plain manager.
    if (m_testFixtureMode != 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::InitializeTransform hybrid RGB-IR use cases");
        return new (std::nothrow) zeb6_HybridIRUCManager(this);
    }
    if (DmftGlobals().platform.UnitKind() == 5)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::InitializeTransform reduced-unit use cases");
        return new (std::nothrow) zeb6se_UCManager(this);
    }
    return new (std::nothrow) zeb6_UCManager(this);
}

// Called at the end of a successful initialisation, when the module record has been read. Without
// an attribute store there is nowhere to publish, and the call does nothing.
void CMultipinMft::PublishIdentity()
{
    if (!m_spAttributes)
        return;
    const struct
    {
        const GUID *key;
        const char *text;
    } kTexts[] = {{&DMFT_ATTRIBUTE_SENSOR_NAME, GetSensorName()},
                  {&DMFT_ATTRIBUTE_MODULE_ID, GetModuleHardwareId()},
                  {&DMFT_ATTRIBUTE_CONFIGURATION, GetConfigurationName()}};
    for (const auto &item : kTexts)
        SetNarrowString(m_spAttributes.Get(), *item.key, item.text);
}

// --- graph files ---

HRESULT CMultipinMft::BuildGraphFilePaths(const BYTE *pModuleInfo)
{
    // The names are read in place from fixed offsets of the module record and must be terminated
    // there. The 32-bit value at offset 1208 is copied out instead, to avoid an unaligned read.
    const char *sensor = reinterpret_cast<const char *>(pModuleInfo + 16);
    const char *module = reinterpret_cast<const char *>(pModuleInfo + 32);
    const char *config = reinterpret_cast<const char *>(pModuleInfo + 96);
    const BYTE namingKind = pModuleInfo[164];
    UINT32 source = 0;
    std::memcpy(&source, pModuleInfo + 1208, sizeof(source));
    char *descriptor = m_szGraphDescriptorPath;
    char *settings = m_szGraphSettingsPath;
    const size_t capacity = MAX_PATH;
    descriptor[0] = settings[0] = '\0';
    const bool dpc = std::strcmp(module, "DPC") == 0;
    char name[MAX_PATH] = {};
    int n = 0;
    // Source 1 takes the descriptor from the module's own folder and the settings directory from
    // the record. Any other source uses the system driver folder for both files.
    if (source == 1)
    {
        if (!CopyBounded(descriptor, capacity, g_szModuleFolder) ||
            !AppendBounded(descriptor, capacity, "graph_descriptor.xml"))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::BuildGraphFilePaths module folder does not fit");
            descriptor[0] = '\0';
            return E_FAIL;
        }
        const BYTE *alternative = pModuleInfo + 686;
        // The record holds two directories as 16-bit text, 520 bytes (260 characters) apart. The
        // one at 686 is used when its first character is not zero, otherwise the one at 166.
        const BYTE *wire = (alternative[0] | alternative[1]) != 0 ? alternative : pModuleInfo + 166;
        for (size_t i = 0; i < MAX_PATH - 1; ++i)
        {
            UINT16 c = 0;
            std::memcpy(&c, wire + 2 * i, sizeof(c));
            if (c == 0)
                break;
            // The path is kept in narrow characters, so a directory with anything outside 7-bit
            // ASCII cannot be represented. It is refused, not altered.
            if (c > 0x7F)
            {
                DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::BuildGraphFilePaths directory is not ANSI");
                settings[0] = '\0';
                return E_FAIL;
            }
            settings[i] = static_cast<char>(c);
            // Terminated after each character, so the path is valid wherever the loop ends. The
            // file name is appended directly, which means the directory has to end with its
            // separator.
            settings[i + 1] = '\0';
        }
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::BuildGraphFilePaths directory %s", settings);
        // The first matching rule wins. For kind 4 a module named DPC is written once: sensor S
        // and configuration C give graph_settings_S_DPC_T3_C.xml, where the next rule would put
        // DPC in twice.
        if (DmftGlobals().enableMDPipe == 3)
            n = snprintf(name, sizeof(name), "graph_settings_%s_%s_T3_%s.xml", sensor, module, config);
        else if (namingKind == 4 && dpc)
            n = snprintf(name, sizeof(name), "graph_settings_%s_DPC_T3_%s.xml", sensor, config);
        else if (namingKind == 4)
            n = snprintf(name, sizeof(name), "graph_settings_%s_%s_DPC_T3_%s.xml", sensor, module, config);
        else
            n = snprintf(name, sizeof(name), "graph_settings_%s_%s_%s.xml", sensor, module, config);
        // A cut name could point at a different file, so the path is emptied and the call fails.
        // The other branch does the same.
        if (n < 0 || static_cast<size_t>(n) >= sizeof(name) || !AppendBounded(settings, capacity, name))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::BuildGraphFilePaths settings name does not fit");
            settings[0] = '\0';
            return E_FAIL;
        }
        return S_OK;
    }
    const char *folder = "c:/windows/system32/drivers/";
    CopyBounded(descriptor, capacity,
                DmftGlobals().platform.PlatformKind() == 13 ? "c:/windows/system32/drivers/graph_descriptor_Yix_H.xml"
                                                            : "c:/windows/system32/drivers/graph_descriptor.xml");
    // Here naming kind 3 selects the T3 name; enableMDPipe is looked at only in the source 1
    // branch. Kind 4 follows the same two patterns as above.
    if (namingKind == 3)
        n = snprintf(settings, capacity, "%sgraph_settings_%s_%s_T3_%s.xml", folder, sensor, module, config);
    else if (namingKind == 4 && dpc)
        n = snprintf(settings, capacity, "%sgraph_settings_%s_DPC_T3_%s.xml", folder, sensor, config);
    else if (namingKind == 4)
        n = snprintf(settings, capacity, "%sgraph_settings_%s_%s_DPC_T3_%s.xml", folder, sensor, module, config);
    else if (DmftGlobals().platform.PlatformKind() == 13 &&
             (std::strcmp(sensor, "TPG1") == 0 || std::strcmp(sensor, "TPG2") == 0))
        n = snprintf(settings, capacity, "%sgraph_settings_%s_%s_%s_Yix_H.xml", folder, sensor, module, config);
    else
        n = snprintf(settings, capacity, "%sgraph_settings_%s_%s_%s.xml", folder, sensor, module, config);
    if (n < 0 || static_cast<size_t>(n) >= capacity)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::BuildGraphFilePaths settings path does not fit");
        settings[0] = '\0';
        return E_FAIL;
    }
    return S_OK;
}

// Parses and then publishes the two paths and a success mark, also after a failure, so the
// attributes show which files were tried.
void CMultipinMft::ParseGraphFiles(const BYTE *pModuleInfo)
{
    CTraceScope scope("CMultipinMft::ParseGraphFiles");
    const bool parsed = ParseGraphFilesLocked(pModuleInfo);
    if (m_spAttributes)
    {
        SetNarrowString(m_spAttributes.Get(), DMFT_ATTRIBUTE_GRAPH_DESCRIPTOR, m_szGraphDescriptorPath);
        SetNarrowString(m_spAttributes.Get(), DMFT_ATTRIBUTE_GRAPH_SETTINGS, m_szGraphSettingsPath);
        m_spAttributes->SetUINT32(DMFT_ATTRIBUTE_GRAPH_PARSED, parsed ? 1 : 0);
    }
}

// Builds the paths, parses both files under the process-wide parse lock and wraps the result in a
// manager. False means no manager was set; the reasons are a path that does not fit, the lock not
// taken in time, a failed parse or a failed allocation.
bool CMultipinMft::ParseGraphFilesLocked(const BYTE *pModuleInfo)
{
    if (FAILED(BuildGraphFilePaths(pModuleInfo)))
        return false;
    // Another parse that never ends must not hold this transform's initialisation for good.
    // Polled rather than a timed wait, so race detectors see the lock taken (they miss the clock-based wait).
    std::unique_lock<std::recursive_timed_mutex> lock(GQMZ::GraphParseLock(), std::defer_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraphParseWaitMs);
    // The lock is tried at least once, then about every 5 ms until the 10000 ms are over. The
    // steady clock keeps a change of the system time from stretching or cutting the wait.
    while (!lock.try_lock() && std::chrono::steady_clock::now() < deadline)
        Sleep(5);
    if (!lock.owns_lock())
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::ParseGraphFiles graph-parse lock not taken, parse skipped");
        return false;
    }
    GraphConfigManager::RegisterSensorModeKeys();
    GraphConfigData *data = ParseGraphConfigFiles(m_szGraphDescriptorPath, m_szGraphSettingsPath);
    // The lock covers only the key registration and the parse. The manager is built from this
    // transform's own data, so others can go on parsing.
    lock.unlock();
    if (data == nullptr)
        return false;
    auto *manager = new (std::nothrow) GraphConfigManager(0, m_settings.enableSdvPipeline, data);
    if (manager == nullptr)
    {
        // No manager took the data, so it has to be destroyed here.
        DestroyGraphConfigData(data);
        return false;
    }
    // The data is stored before the manager, because the manager pointer is what the other methods
    // test to see whether a parse succeeded.
    m_pGraphData = data;
    m_pGraphConfigManager = manager;
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::ParseGraphFiles %s and %s parsed", m_szGraphDescriptorPath,
              m_szGraphSettingsPath);
    return true;
}

// Runs the parse on the work queue, posted by InitializeTransform. It returns S_OK in every case;
// success shows in the manager pointer and the end of the work in the done event.
HRESULT CMultipinMft::OnGraphParseAsyncCb(IMFAsyncResult *pResult)
{
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::OnGraphParseAsyncCb");
    // Only the transform's own graph-parse item parses.
    if (pResult == nullptr || pResult != m_spGraphParseResult.Get())
        return S_OK;
    // An existing manager is kept and not replaced, as others may already be using it.
    if (m_pGraphConfigManager == nullptr)
        ParseGraphFiles(m_moduleInfo);
    if (m_pGraphConfigManager == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::OnGraphParseAsyncCb no graph-configuration manager");
    // Also after a failed parse: the waiters (the use cases, the shutdown) get the missing manager at once
    // instead of at the end of their time-outs.
    if (m_hGraphParseDone != nullptr)
        SetEvent(m_hGraphParseDone);
    else
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::OnGraphParseAsyncCb no done event");
    return S_OK;
}

// Returns the manager, waiting up to timeoutMs when the parse was posted to the work queue.
// Callers must handle null, which stands for a time-out, a failed parse or a parse that never took
// place.
GraphConfigManager *CMultipinMft::GetGraphConfigManager(UINT32 timeoutMs)
{
    // A parse that was never posted is not waited for: nothing would set its event.
    if (m_graphParsePosted != 0 && m_hGraphParseDone != nullptr)
    {
        const DWORD wait = WaitForSingleObject(m_hGraphParseDone, timeoutMs);
        // The event is also set after a failed parse, so a successful wait alone is not enough and
        // the pointer is tested too.
        if (wait == WAIT_OBJECT_0 && m_pGraphConfigManager != nullptr)
            return m_pGraphConfigManager;
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::GetGraphConfigManager wait %lu ms gave 0x%08lx, manager %p",
                  static_cast<unsigned long>(timeoutMs), static_cast<unsigned long>(wait),
                  static_cast<void *>(m_pGraphConfigManager));
        return nullptr;
    }
    // Reached when no parse was posted: the manager then either exists from the direct parse or
    // will not appear by waiting.
    if (m_pGraphConfigManager != nullptr)
        return m_pGraphConfigManager;
    DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::GetGraphConfigManager no graph-configuration manager");
    return nullptr;
}
