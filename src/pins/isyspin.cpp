/*
 * Runs the driver's raw streams by asking the pipeline for state changes, and fans raw frames out
 * to attached observers. CISysPin::SetState records the wanted state, queues an event and blocks;
 * the pipeline's answer comes in through SetInputStreamState, whose base class call wakes the
 * waiter. zeb6_ISysPin::Notify decodes the descriptor at the head of a frame, offers a record to
 * the observers and triggers those that accepted. A holder count per driver buffer decides when
 * the buffer goes back, and m_subjectLock guards the observer list.
 */
#include "pins/isyspin.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"

#include <cstring>

namespace
{
UINT64 Read64(const BYTE *at)
{
    UINT64 value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}
UINT32 Read32(const BYTE *at)
{
    UINT32 value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}
} // namespace

// Blocks until the change is applied or the wait fails. A repeated request is cheap: Start on a
// pin whose preferred state is already 2 gets 2 back from the exchange and returns with no event
// queued.
UINT32 CISysPin::SetState(UINT32 state)
{
    const UINT32 previous = ExchangePreferredState(state);
    if (previous == state)
        return previous;
    // The wait is armed before the event is queued; armed afterwards, the reset could wipe out an
    // answer that had already come in.
    ArmStateChangeWait();
    HRESULT hr = GetOwner() != nullptr
                     ? GetOwner()->QueueStreamStateEvent(METransformInputStreamStateChanged, GUID_NULL, GetStreamId())
                     : E_UNEXPECTED;
    if (SUCCEEDED(hr))
        hr = WaitForStateChange();
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CISysPin::SetState stream %u state %u failed 0x%08x", GetStreamId(), state,
                  static_cast<unsigned>(hr));
    return previous;
}

// A missing stream category fails the call before anything is changed. With a null type just the
// state is passed on, and m_frameInfo keeps its contents.
HRESULT CISysPin::SetInputStreamState(IMFMediaType *pType, UINT32 state, UINT32 flags)
{
    GUID category = GUID_NULL;
    HRESULT hr = GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category);
    if (FAILED(hr))
        return hr;
    if (pType != nullptr)
    {
        if (Get3AControl() != nullptr)
        {
            // A refusal by the 3A side is traced but does not stop the change, because hr is
            // overwritten by the next step.
            hr = CAdvCI3A::CallLocked(Get3AControl(), &category, pType, state, 0);
            if (FAILED(hr))
                DmftTrace(DMFT_TRACE_ERROR, "CISysPin::SetInputStreamState stream %u 3A refused the type 0x%08x",
                          GetStreamId(), static_cast<unsigned>(hr));
        }
        // A type the pin cannot describe leaves the record of the last good one.
        FrameFormatInfo info = m_frameInfo;
        hr = FillFrameFormatInfo(pType, &info);
        if (FAILED(hr))
            return hr;
        m_frameInfo = info;
    }
    // The current state of a raw pin is what the pipeline applied; the base class records it and wakes SetState.
    return CInPin::SetInputStreamState(pType, state, flags);
}

HRESULT CISysPin::DeliverSample(UINT32, IMFSample *, UINT32, BOOL)
{
    return S_OK;
}

zeb6_ISysPin::zeb6_ISysPin(REFGUID category, IMFAttributes *pStreamAttributes, UINT32 streamId, IPinOwner *pOwner,
                           CAdvCIExtControl *pExtension, IIsysBufferOwner *pBuffers)
    : CISysPin(category, pStreamAttributes, streamId, pOwner, pExtension), m_pBuffers(pBuffers)
{
    InitializeCriticalSection(&m_subjectLock);
}

zeb6_ISysPin::~zeb6_ISysPin()
{
    DeleteCriticalSection(&m_subjectLock);
}

// The list keeps the bare pointer and takes no reference, so an observer has to be detached before
// it is destroyed. One attached twice is offered each frame twice.
void zeb6_ISysPin::Attach(IMFTObserver *pObserver)
{
    if (pObserver == nullptr)
        return;
    EnterCriticalSection(&m_subjectLock);
    m_observers.push_back(pObserver);
    LeaveCriticalSection(&m_subjectLock);
}

// Removes every entry equal to the pointer, so one call undoes repeated attaches. Another thread
// waits here for a running Notify to finish. An observer must not call this from within
// OnNewInput: the lock is recursive, and the node would vanish under Notify's loop.
void zeb6_ISysPin::Detach(IMFTObserver *pObserver)
{
    EnterCriticalSection(&m_subjectLock);
    m_observers.remove(pObserver);
    LeaveCriticalSection(&m_subjectLock);
}

size_t zeb6_ISysPin::GetObserverCount()
{
    EnterCriticalSection(&m_subjectLock);
    const size_t count = m_observers.size();
    LeaveCriticalSection(&m_subjectLock);
    return count;
}

void zeb6_ISysPin::Notify(IMFSample *pSample)
{
    if (pSample == nullptr || m_pBuffers == nullptr)
        return;
    ComPtr<IMFMediaBuffer> buffer;
    BYTE *data = nullptr;
    DWORD length = 0;
    if (FAILED(pSample->GetBufferByIndex(0, buffer.GetAddressOf())) || buffer == nullptr ||
        FAILED(buffer->Lock(&data, nullptr, &length)))
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_ISysPin::Notify stream %u: no readable buffer, frame dropped", GetStreamId());
        return;
    }
    // A buffer too short for the descriptor names no driver buffer that could be handed back.
    if (data == nullptr || length < kIsysDescriptorSize)
    {
        buffer->Unlock();
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_ISysPin::Notify stream %u: %lu bytes hold no descriptor, frame dropped",
                  GetStreamId(), static_cast<unsigned long>(length));
        return;
    }
    // The fields are read from a local copy. The furthest read, four bytes at offset 56, ends at
    // 60, inside the 64 bytes checked above.
    BYTE descriptor[kIsysDescriptorSize];
    std::memcpy(descriptor, data, sizeof(descriptor));

    IsysFrameRecord staged{};
    staged.descriptorValue8 = Read64(descriptor + 8);
    staged.descriptorValue0 = Read64(descriptor + 0);
    staged.bufferKey = Read64(descriptor + 16);
    staged.descriptorWord24 = Read32(descriptor + 24);
    staged.descriptorWord32 = Read32(descriptor + 32);
    staged.sample = pSample;
    staged.bufferValue = Read64(descriptor + 40);
    staged.sequence = Read32(descriptor + 56);
    staged.captureMode = m_pBuffers->GetStillCaptureMode();

    EnterCriticalSection(&m_subjectLock);
    const bool observed = !m_observers.empty();
    LeaveCriticalSection(&m_subjectLock);
    if (!observed)
    {
        // Nobody will give this frame back: its buffer is unlocked and returned now.
        DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_ISysPin::Notify frame %u unobserved", staged.sequence);
        buffer->Unlock();
        m_pBuffers->ReturnIsysBuffer(GetStreamId(), staged.bufferKey, staged.bufferValue);
        return;
    }

    FrameMetadataRecord metadata{};
    ReadFrameMetadata(pSample, &metadata);
    staged.itemValue16 = metadata.timestamp;
    staged.itemValue24 = metadata.value24;
    staged.item12Flag = metadata.flags != 0 ? 1 : 0;
    staged.descriptor48Flag = Read64(descriptor + 48) != 0 ? 1 : 0;
    staged.itemWord32 = metadata.word32;
    staged.itemWord40 = metadata.word40;

    IPinOwner *owner = GetOwner();
    if (owner != nullptr && owner->IsSofAlignEnabled())
    {
        CRITICAL_SECTION *sof = owner->GetSofLock();
        EnterCriticalSection(sof);
        m_pBuffers->RunSofAlignedItems();
        LeaveCriticalSection(sof);
    }

    EnterCriticalSection(&m_subjectLock);
    // The pin counts as a holder while it hands the frame out, so an observer that finishes early
    // cannot bring the count to zero. With two observers the count goes 1, 2, 3, and the pin's
    // release below takes its own share off. If the observers have all left since the check above,
    // that release reaches 0 and returns the buffer.
    m_pBuffers->AddIsysBufferRef(staged.bufferKey);
    IsysFrameRecord record{};
    record.accepted = 0;
    IMFTObserver *accepting[kMaxAccepting] = {};
    size_t acceptingCount = 0;
    for (IMFTObserver *observer : m_observers)
    {
        // Each pass starts again from the staged values, so an observer's edits do not reach the
        // next one, except for accepted, which is carried along.
        const UINT8 accepted = record.accepted;
        record = staged;
        record.accepted = accepted;
        record.inputSlot = GetStreamId() == 5 ? 1 : 0;
        // Each observer gets its own sample reference, buffer lock and holder; it gives all three back when done.
        pSample->AddRef();
        BYTE *held = nullptr;
        buffer->Lock(&held, nullptr, nullptr);
        m_pBuffers->AddIsysBufferRef(staged.bufferKey);
        if (observer->OnNewInput(&record))
        {
            if (acceptingCount < kMaxAccepting)
                accepting[acceptingCount++] = observer;
            else if (!observer->TriggerPipeline())
                DmftTrace(DMFT_TRACE_ERROR, "zeb6_ISysPin::Notify frame %u: pipeline refused", staged.sequence);
        }
        else
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_ISysPin::Notify frame %u declined, capture mode %u", staged.sequence,
                      staged.captureMode);
    }
    // Pipelines are triggered once the frame has been offered to the whole list. There is room for
    // seven acceptors; an eighth is triggered straight away inside the loop.
    for (size_t i = 0; i < acceptingCount; ++i)
        if (!accepting[i]->TriggerPipeline())
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_ISysPin::Notify frame %u: pipeline refused", staged.sequence);
    buffer->Unlock();
    if (m_pBuffers->ReleaseIsysBufferRef(staged.bufferKey) == 0)
        m_pBuffers->ReturnIsysBuffer(0, staged.bufferKey, staged.bufferValue);
    LeaveCriticalSection(&m_subjectLock);
}
