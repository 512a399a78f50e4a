/*
 * Turns the output types of the source transform into the media types of an input pin, negotiates
 * that pin's stream state with the pipeline, and fans incoming samples out to the connected output
 * pins. A state change that needs the pipeline is a handshake: ChangeMediaType stores a preferred
 * type and state, queues a stream-state event and blocks until SetInputStreamState records the
 * applied state and signals back. m_pinLock guards the preferred and current types, the states are
 * interlocked words, and m_deliveryLock serialises delivery. Init must succeed before types can be
 * negotiated, since it loads them and creates the event the handshake waits on.
 */
#include "pins/inpin.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "pins/outpin.h"

#include <new>

namespace
{

// Plain format numbers and FourCCs share one table because both become subtype GUIDs through the
// same conversion. The list is a gate: a source that offers a subtype outside it makes
// LoadSourceMediaTypes, and with it Init, fail.
constexpr DWORD kSourceSubtypes[] = {
    41,
    24,
    23,
    20,
    22,
    21,
    MAKEFOURCC('A', 'I', '4', '4'),
    MAKEFOURCC('A', 'Y', 'U', 'V'),
    MAKEFOURCC('I', '4', '2', '0'),
    MAKEFOURCC('I', 'Y', 'U', 'V'),
    MAKEFOURCC('N', 'V', '1', '1'),
    MAKEFOURCC('N', 'V', '1', '2'),
    MAKEFOURCC('U', 'Y', 'V', 'Y'),
    MAKEFOURCC('Y', '4', '1', 'P'),
    MAKEFOURCC('Y', '4', '1', 'T'),
    MAKEFOURCC('Y', '4', '2', 'T'),
    MAKEFOURCC('Y', 'U', 'Y', '2'),
    MAKEFOURCC('Y', 'V', '1', '2'),
    MAKEFOURCC('P', '0', '1', '0'),
    MAKEFOURCC('P', '0', '1', '6'),
    MAKEFOURCC('P', '2', '1', '0'),
    MAKEFOURCC('P', '2', '1', '6'),
    MAKEFOURCC('v', '2', '1', '0'),
    MAKEFOURCC('v', '2', '1', '6'),
    MAKEFOURCC('v', '4', '1', '0'),
    MAKEFOURCC('Y', '2', '1', '0'),
    MAKEFOURCC('Y', '2', '1', '6'),
    MAKEFOURCC('Y', '4', '1', '0'),
    MAKEFOURCC('Y', '4', '1', '6'),
    MAKEFOURCC('G', 'R', '0', '8'),
    MAKEFOURCC('R', 'G', '0', '8'),
    MAKEFOURCC('B', 'G', '0', '8'),
    MAKEFOURCC('G', 'B', '0', '8'),
    MAKEFOURCC('G', 'R', '1', '0'),
    MAKEFOURCC('R', 'G', '1', '0'),
    MAKEFOURCC('B', 'G', '1', '0'),
    MAKEFOURCC('G', 'B', '1', '0'),
    MAKEFOURCC('I', 'S', 'Y', 'S'),
    MAKEFOURCC('P', 'D', 'A', 'F'),
    MAKEFOURCC('Y', 'Y', 'U', 'V'),
};
// An entry added or removed has to be matched by a change of this count, or the build stops.
static_assert(sizeof(kSourceSubtypes) / sizeof(kSourceSubtypes[0]) == 40);

bool IsOfferedSourceSubtype(REFGUID subtype)
{
    for (DWORD code : kSourceSubtypes)
        if (subtype == OrvexSubtypeFromFourcc(code))
            return true;
    return false;
}

} // namespace

// State 3 (disabled) is sticky: an input that was disabled stays so whatever the output asks,
// while otherwise the input follows the output. Old 0 with new 2 gives 2, old 3 with new 2 gives
// 3, and a value above 3 on either side gives 3.
UINT32 InputStateAfterOutputChange(UINT32 oldInputState, UINT32 newOutputState)
{
    if (oldInputState > 3 || newOutputState > 3)
        return 3;
    return oldInputState == 3 ? 3 : newOutputState;
}

// The pin's category is read from its stream attributes when it is initialised (Init), not kept from here.
CInPin::CInPin(REFGUID, IMFAttributes *pStreamAttributes, UINT32 streamId, IPinOwner *pOwner,
               CAdvCIExtControl *pExtension)
    : CBasePin(streamId, pOwner, pExtension)
{
    // Init later queries these attributes for IKsControl, so they have to be in place before it
    // runs.
    SetInnerAttributes(pStreamAttributes);
    InitializeCriticalSection(&m_deliveryLock);
}

// Gives back the references taken by Init, ConnectOutputPin and the type changes, then closes the
// event.
CInPin::~CInPin()
{
    SafeRelease(m_pSource);
    for (COutPin *pin : m_connected)
        pin->Release();
    m_connected.clear();
    SafeRelease(m_pPreferredType);
    if (m_stateChangeEvent != nullptr)
        CloseHandle(m_stateChangeEvent);
    DeleteCriticalSection(&m_deliveryLock);
}

UINT32 CInPin::GetState()
{
    // Exchanging 0 for 0 never alters the value, which makes this an atomic read.
    return static_cast<UINT32>(InterlockedCompareExchange(&m_streamState, 0, 0));
}

// Returns the state that was replaced; ChangeMediaType relies on that to disable the input and
// learn its old state in one atomic step.
UINT32 CInPin::SetState(UINT32 state)
{
    return static_cast<UINT32>(InterlockedExchange(&m_streamState, static_cast<LONG>(state)));
}

HRESULT CInPin::Init(IMFTransform *pSource)
{
    if (pSource == nullptr)
        return E_INVALIDARG;
    // The new reference is taken before the old one is dropped, so passing the source already held
    // cannot destroy it in between.
    pSource->AddRef();
    SafeRelease(m_pSource);
    m_pSource = pSource;
    GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &m_category);
    HRESULT hr = S_OK;
    ComPtr<IKsControl> control;
    if (GetInnerAttributes() != nullptr &&
        SUCCEEDED(GetInnerAttributes()->QueryInterface(IID_PPV_ARGS(control.ReleaseAndGetAddressOf()))))
        SetKsControl(control.Get());
    // Auto-reset and initially unsignalled: one signal releases one wait and leaves nothing behind
    // for the next.
    m_stateChangeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_stateChangeEvent == nullptr)
        hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        hr = LoadSourceMediaTypes(GetStreamId());
    if (SUCCEEDED(hr))
    {
        // State 0 and the first offered type are stored before the event below is queued, so
        // whoever answers the event by calling GetPreferredState finds them.
        EnterCriticalSection(&m_pinLock);
        SafeRelease(m_pPreferredType);
        GetMediaTypeByIndex(0, &m_pPreferredType);
        InterlockedExchange(&m_preferredState, 0);
        LeaveCriticalSection(&m_pinLock);
        if (GetOwner() != nullptr)
            hr = GetOwner()->QueueStreamStateEvent(METransformInputStreamStateChanged, GUID_NULL, GetStreamId());
    }
    // A failed Init drops the source, the event and the category again, and a later
    // LoadSourceMediaTypes then answers E_UNEXPECTED.
    if (FAILED(hr))
    {
        SafeRelease(m_pSource);
        if (m_stateChangeEvent != nullptr)
        {
            CloseHandle(m_stateChangeEvent);
            m_stateChangeEvent = nullptr;
        }
        m_category = GUID_NULL;
        DmftTrace(DMFT_TRACE_ERROR, "CInPin::Init stream %u failed 0x%08x", GetStreamId(), static_cast<unsigned>(hr));
    }
    return hr;
}

// Asks the source for its types by rising index until it reports MF_E_NO_MORE_TYPES, the only
// successful way out. A single unlisted subtype or failed call ends the whole load with an error,
// while a source with no types at all still gives S_OK.
HRESULT CInPin::LoadSourceMediaTypes(UINT32 streamId)
{
    if (m_pSource == nullptr)
        return E_UNEXPECTED;
    for (DWORD index = 0;; ++index)
    {
        ComPtr<IMFMediaType> type;
        HRESULT hr = m_pSource->GetOutputAvailableType(streamId, index, type.ReleaseAndGetAddressOf());
        if (hr == MF_E_NO_MORE_TYPES)
            return S_OK;
        if (FAILED(hr))
            return hr;
        GUID subtype = GUID_NULL;
        hr = type->GetGUID(MF_MT_SUBTYPE, &subtype);
        if (FAILED(hr))
            return hr;
        if (!IsOfferedSourceSubtype(subtype))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CInPin stream %u: the source offers %s", streamId,
                      FourccToString(subtype.Data1).c_str());
            return HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE);
        }
        hr = AddMediaType(nullptr, type.Get());
        if (FAILED(hr))
            return hr;
        DmftTrace(DMFT_TRACE_VERBOSE, "CInPin stream %u offers %s", streamId, FourccToString(subtype.Data1).c_str());
    }
}

// Null is ignored. Duplicates are not filtered, so a pin connected twice would be handed each
// sample twice.
void CInPin::ConnectOutputPin(COutPin *pPin)
{
    if (pPin == nullptr)
        return;
    try
    {
        // The list grows first: if that throws, no reference has been taken that would need
        // undoing.
        m_connected.push_back(pPin);
        pPin->AddRef();
    }
    catch (const std::bad_alloc &)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CInPin::ConnectOutputPin stream %u: out of memory", GetStreamId());
    }
}

// Either pointer may be null when the caller wants only one value. The type comes back with its
// own reference, and it can be null although the result is S_OK.
HRESULT CInPin::GetPreferredState(UINT32 *pState, IMFMediaType **ppType)
{
    EnterCriticalSection(&m_pinLock);
    if (pState != nullptr)
        *pState = static_cast<UINT32>(InterlockedCompareExchange(&m_preferredState, 0, 0));
    if (ppType != nullptr)
    {
        *ppType = m_pPreferredType;
        if (*ppType != nullptr)
            (*ppType)->AddRef();
    }
    LeaveCriticalSection(&m_pinLock);
    return S_OK;
}

// Makes the first offered type of exactly this frame size both the preferred and the current type.
// The stream state is left alone and no event is queued.
HRESULT CInPin::TakeTypeOfSize(UINT32 width, UINT32 height)
{
    // MF_MT_FRAME_SIZE packs the width into the high and the height into the low 32 bits, so one
    // comparison covers both: 1920x1080 is 0x0000078000000438.
    const UINT64 wanted = (static_cast<UINT64>(width) << 32) | height;
    for (UINT32 index = 0;; ++index)
    {
        IMFMediaType *type = nullptr;
        if (FAILED(GetMediaTypeByIndex(index, &type)))
            break;
        UINT64 size = 0;
        if (FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)) || size != wanted)
        {
            type->Release();
            continue;
        }
        EnterCriticalSection(&m_pinLock);
        // The reference from GetMediaTypeByIndex goes to the preferred type; the extra one is for
        // SetCurrentMediaType, which is handed a reference of its own.
        SafeRelease(m_pPreferredType);
        m_pPreferredType = type;
        type->AddRef();
        SetCurrentMediaType(type, nullptr);
        LeaveCriticalSection(&m_pinLock);
        DmftTrace(DMFT_TRACE_INFO, "CInPin::TakeTypeOfSize stream %u %ux%u (type %u)", GetStreamId(), width, height,
                  index);
        return S_OK;
    }
    DmftTrace(DMFT_TRACE_ERROR, "CInPin::TakeTypeOfSize stream %u offers no %ux%u type", GetStreamId(), width, height);
    return MF_E_INVALIDMEDIATYPE;
}

// The pipeline's half of the handshake: records the type and state it applied and wakes a waiting
// ChangeMediaType or WaitForStateChange.
HRESULT CInPin::SetInputStreamState(IMFMediaType *pType, UINT32 state, UINT32)
{
    EnterCriticalSection(&m_pinLock);
    if (pType != nullptr)
        pType->AddRef();
    SetCurrentMediaType(pType, nullptr);
    // The state the pipeline applied, recorded here for every kind of input pin: a raw pin's own SetState only
    // asks the pipeline for a state.
    CInPin::SetState(state);
    // Signalled only while someone waits, otherwise an unasked-for call would leave the event set
    // and satisfy a later wait at once. The state is written before this point, so the woken
    // thread reads the new one.
    if (InterlockedCompareExchange(&m_waiting, 0, 0) == 1 && m_stateChangeEvent != nullptr)
        SetEvent(m_stateChangeEvent);
    LeaveCriticalSection(&m_pinLock);
    return S_OK;
}

// A missing event counts as a failed wait, so it gives E_FAIL just like a timeout.
HRESULT CInPin::WaitForStateChange()
{
    InterlockedExchange(&m_waiting, 1);
    const DWORD wait =
        m_stateChangeEvent != nullptr ? WaitForSingleObject(m_stateChangeEvent, StateChangeTimeout()) : WAIT_FAILED;
    InterlockedExchange(&m_waiting, 0);
    return wait == WAIT_OBJECT_0 ? S_OK : E_FAIL;
}

// Milliseconds: 20 seconds normally and when there is no owner, 200 seconds in run mode 1, 2000
// seconds in run mode 2.
DWORD CInPin::StateChangeTimeout()
{
    const UINT32 mode = GetOwner() != nullptr ? GetOwner()->GetPlatformRunMode() : 0;
    return mode == 1 ? 200000 : mode == 2 ? 2000000 : 20000;
}

// Moves the input to the state that fits an output's new state, taking the sibling outputs on the
// same input into account, and goes through the pipeline only where needed. The caller's type is
// taken over and *ppType nulled in every case, even when the call fails.
HRESULT CInPin::ChangeMediaType(IMFMediaType **ppType, INT32 newOutputState, UINT32 inputStreamId,
                                UINT32 outputStreamId)
{
    ComPtr<IMFMediaType> requested;
    if (ppType != nullptr)
    {
        requested.Attach(*ppType);
        *ppType = nullptr;
    }
    if (newOutputState < 0 || newOutputState > 3)
        return E_INVALIDARG;
    // The input counts as disabled while the change is worked out; each later exit has to replace
    // this 3 or leave it to the pipeline.
    const UINT32 oldState = SetState(3);
    if (oldState > 3)
        return E_UNEXPECTED;
    UINT32 desired = InputStateAfterOutputChange(oldState, static_cast<UINT32>(newOutputState));

    ComPtr<IMFMediaType> found;
    HRESULT hr = S_OK;
    // A requested type must match an offered one. Without a request the current type is used, and
    // found may stay null if there is none.
    if (requested != nullptr)
    {
        if (!GetMediaTypeAt(requested.Get(), found.ReleaseAndGetAddressOf(), nullptr))
            hr = MF_E_INVALIDMEDIATYPE;
    }
    else
        getMediaType(found.ReleaseAndGetAddressOf());
    BOOL paused = FALSE, running = FALSE, active = FALSE;
    if (SUCCEEDED(hr) && GetOwner() != nullptr)
        hr = GetOwner()->GetSiblingOutputStates(inputStreamId, outputStreamId, &paused, &running, &active);
    bool throughPipeline = false;
    if (SUCCEEDED(hr))
    {
        auto firstOffered = [this, &found]() {
            if (found == nullptr)
                GetMediaTypeByIndex(0, found.ReleaseAndGetAddressOf());
        };
        // An output is stopping, or the input was disabled. With old state 2 and another output
        // still running, the input simply keeps 2 and the pipeline is not asked. With no active
        // sibling, desired stays 0 and the pipeline has to stop the input, whereas an input
        // already at 0 or 3 needs no trip unless the owner forces one.
        if (desired == 0 || desired == 3)
        {
            if (GetOwner() != nullptr && GetOwner()->IsPipelineInputChangeForced())
            {
                firstOffered();
                throughPipeline = true;
            }
            if (active)
                desired = running ? 2 : 1;
            else
            {
                firstOffered();
                if (oldState == 1 || oldState == 2)
                    throughPipeline = true;
            }
        }
        else
        {
            // A start needs a type from the caller; one that matched no offered type goes on without a type.
            if (requested == nullptr)
                hr = MF_E_INVALIDMEDIATYPE;
            // Pausing one output must not pause an input that a running sibling still feeds from.
            if (desired == 1 && running)
                desired = 2;
            throughPipeline = true;
        }
    }
    if (FAILED(hr))
    {
        // The input is not left disabled by a change that did not happen.
        SetState(oldState);
        DmftTrace(DMFT_TRACE_ERROR, "CInPin::ChangeMediaType stream %u failed 0x%08x", GetStreamId(),
                  static_cast<unsigned>(hr));
        return hr;
    }
    // Order matters here: type and state are published and m_waiting is raised before the event is
    // queued, because the pipeline may answer at once and SetInputStreamState signals only when
    // m_waiting is 1. The reset clears a signal left over from an earlier wait.
    if (throughPipeline)
    {
        EnterCriticalSection(&m_pinLock);
        SafeRelease(m_pPreferredType);
        m_pPreferredType = found.Get();
        if (m_pPreferredType != nullptr)
            m_pPreferredType->AddRef();
        LeaveCriticalSection(&m_pinLock);
        InterlockedExchange(&m_preferredState, static_cast<LONG>(desired));
        InterlockedExchange(&m_waiting, 1);
        ResetEvent(m_stateChangeEvent);
        if (GetOwner() != nullptr)
            GetOwner()->QueueStreamStateEvent(METransformInputStreamStateChanged, GUID_NULL, GetStreamId());
        const DWORD wait =
            m_stateChangeEvent != nullptr ? WaitForSingleObject(m_stateChangeEvent, StateChangeTimeout()) : WAIT_FAILED;
        InterlockedExchange(&m_waiting, 0);
        // On a timeout the state is restored only if it is still 3, so an answer that arrives just
        // after the wait ended is not overwritten.
        if (wait != WAIT_OBJECT_0)
        {
            // The pipeline never applied the state: the input goes back to what it was instead of staying
            // disabled for good.
            if (GetState() == 3)
                SetState(oldState);
            DmftTrace(DMFT_TRACE_ERROR, "CInPin::ChangeMediaType stream %u: the pipeline did not set state %u",
                      GetStreamId(), desired);
            return E_FAIL;
        }
    }
    else
    {
        // Nothing changes for the pipeline, so the input returns to its old state and only the
        // current type is replaced. Detach passes the reference on to SetCurrentMediaType.
        SetState(oldState);
        if (found != nullptr)
        {
            EnterCriticalSection(&m_pinLock);
            SetCurrentMediaType(found.Detach(), nullptr);
            LeaveCriticalSection(&m_pinLock);
        }
    }
    ComPtr<IMFMediaType> current;
    if (SUCCEEDED(getMediaType(current.ReleaseAndGetAddressOf())))
        TraceMediaType(current.Get(), "Input");
    return S_OK;
}

// Thins a fast stream to about 30 fps for pins that ask for it. At 60 fps the divisor is 60 / 30 =
// 2, so frames with an odd counter are skipped; at 45 fps the integer division gives 1 and no
// frame is skipped. A rate of 30 or less never gets to the division, which keeps the divisor from
// being 0.
bool CInPin::IsDecimated(COutPin *pPin) const
{
    return pPin->IsDecimating() && m_decimationExempt == 0 && m_frameRate > 30 &&
           m_frameCounter % (m_frameRate / 30) != 0;
}

// Works in two passes under m_deliveryLock: first the sample is put on the queue of each connected
// pin, then the pins' work is started, so no pin starts on this sample before its siblings have
// been offered it.
HRESULT CInPin::DeliverSample(UINT32, IMFSample *pSample, UINT32, BOOL running)
{
    EnterCriticalSection(&m_deliveryLock);
    HRESULT result = S_OK;
    // The comma expression counts a frame whenever the stream is running, even if the sample is
    // null, so the decimation rhythm follows the stream and not the samples that arrived.
    if (running && (++m_frameCounter, pSample != nullptr))
    {
        for (COutPin *pin : m_connected)
        {
            if (IsDecimated(pin))
                continue;
            // One reference per pin travels with the queued sample; it is taken back here only
            // when the pin refuses it.
            const ULONG count = pSample->AddRef();
            DmftTrace(DMFT_TRACE_VERBOSE, "CInPin::DeliverSample stream %u ref %lu", GetStreamId(),
                      static_cast<unsigned long>(count));
            if (FAILED(pin->Enqueue(pSample, this)))
            {
                const ULONG left = pSample->Release();
                DmftTrace(DMFT_TRACE_VERBOSE, "CInPin::DeliverSample stream %u refused, ref %lu", GetStreamId(),
                          static_cast<unsigned long>(left));
            }
        }
        // The frame counter has not moved since the first pass, so the decimation arithmetic gives
        // the same answer for this frame.
        for (COutPin *pin : m_connected)
        {
            if (IsDecimated(pin))
            {
                DmftTrace(DMFT_TRACE_VERBOSE, "CInPin::DeliverSample decimated at %u fps, frame %u", m_frameRate,
                          m_frameCounter);
                continue;
            }
            // The alignment switch is read and acted on under the owner's lock, so the choice
            // between deferring the pin and queueing its work now is made as one step for other
            // holders of that lock.
            CRITICAL_SECTION *sof = GetOwner() != nullptr ? GetOwner()->GetSofLock() : nullptr;
            if (sof != nullptr)
                EnterCriticalSection(sof);
            if (GetOwner() != nullptr && GetOwner()->IsSofAlignEnabled())
                GetOwner()->PushDeferredOutputWork(pin);
            else
                result = pin->QueueOutputWork();
            if (sof != nullptr)
                LeaveCriticalSection(sof);
        }
    }
    LeaveCriticalSection(&m_deliveryLock);
    return result;
}
