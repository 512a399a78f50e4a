/*
 * Builds, connects and tears down the use cases that consume frames from the registered raw pins.
 * A slot owns its use case: creation hands the stream request to the factory, attaching stores the
 * result and subscribes it to the pins that feed that slot, and release detaches, stops and
 * deletes it. Pins are borrowed pointers and must be registered before a use case is attached,
 * because attaching only looks at the pins present at that moment. Two derived managers change
 * this path, one by chaining the RGB-IR use case behind the video one, the other by keeping an
 * existing TNR7 still use case. The remaining functions translate stream states and tuning modes
 * into use-case ids, pipe names and stream kinds.
 */
#include "hal/UCManager.h"

#include "common/Tracing.h"
#include "hal/GcUtil.h"

#include <map>

zeb6_UCManager::zeb6_UCManager(IUCManagerHost *pHost) : m_pHost(pHost)
{
    if (pHost != nullptr)
        m_mipiPinEnabled = pHost->GetDeviceSetting(DEVICE_SETTING_ENABLE_ISYS_MIPI_PIN, 0);
}

zeb6_UCManager::~zeb6_UCManager()
{
    // Virtual calls made during destruction reach this class's own versions, as the derived part
    // is already gone.
    ReleaseUseCases();
    UnregisterPins();
}

namespace
{
// Stream key (two bits per output stream, stream 0 lowest) -> use-case id.
const std::map<UINT32, UINT32> &UseCaseIdTable()
{
    static const std::map<UINT32, UINT32> table = {
        {0, 0},  {2, 1},  {18, 1}, {8, 2},  {24, 2},  {32, 3},   {128, 4},  {10, 5},
        {26, 5}, {34, 6}, {40, 7}, {42, 8}, {512, 9}, {514, 10}, {520, 11}, {522, 12},
    };
    return table;
}

bool IsUnusedPin(UINT32 pin)
{
    return pin == 2 || pin == 4 || pin == 6;
}
} // namespace

UINT32 zeb6_UCManager::UseCaseIdOfKey(UINT32 key)
{
    const auto found = UseCaseIdTable().find(key);
    return found != UseCaseIdTable().end() ? found->second : 0;
}

UINT32 zeb6_UCManager::GetUseCaseId() const
{
    UINT32 key = 0;
    // Streams 0 and 1 both in state 2 give 2 | (2 << 2) = 10, which the table turns into use case
    // 5. The mask keeps a larger state value from spilling into the next stream's bits.
    for (UINT32 i = 0; i < kOutputPins; ++i)
        key |= (m_streamStates[i] & 3u) << (2 * i);
    return UseCaseIdOfKey(key);
}

// Pin 0 serves the raw slot alone, pins 1 and 3 can serve every slot, and pin 5 serves all but
// RGB-IR, TNR7 still and raw. The raw slot is further narrowed to the one pin named by the device
// setting, or pin 0 by default or without a host.
bool zeb6_UCManager::PinFeedsSlot(UINT32 pin, UINT32 slot)
{
    if (IsUnusedPin(pin) || m_inputPins[pin] == nullptr)
        return false;
    if (pin == 0 && slot != UC_TYPE_RAW)
        return false;
    if (pin == 5 && (slot == UC_TYPE_RGBIR || slot == UC_TYPE_TNR7_STILL || slot == UC_TYPE_RAW))
        return false;
    if (slot == UC_TYPE_RAW && m_pHost != nullptr &&
        pin != m_pHost->GetDeviceSetting(DEVICE_SETTING_ISYS_PIN_FOR_RAW, 0))
        return false;
    if (slot == UC_TYPE_RAW && m_pHost == nullptr && pin != 0)
        return false;
    return true;
}

bool zeb6_UCManager::AttachUseCase(UINT32 slot, IHalUseCase *useCase)
{
    // A refusal comes before the slot is touched, so a failed build leaves the previous use case
    // in place and attached.
    if (useCase == nullptr || slot >= kUseCaseSlots)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::AttachUseCase slot %u refused", slot);
        return false;
    }
    IHalUseCase *old = m_useCases[slot];
    if (old != nullptr && old != useCase)
    {
        // The slot's old use case would otherwise stay attached to the pins with nobody to release it.
        DetachUseCase(slot, old);
        old->UCSetUCState(UC_STATE_STOPPED);
        delete old;
    }
    else if (old == useCase)
    {
        // Attaching the use case already in the slot again must not subscribe it twice to the same
        // pin.
        DetachUseCase(slot, old);
    }
    m_useCases[slot] = useCase;
    auto *observer = dynamic_cast<IMFTObserver *>(useCase);
    for (UINT32 i = 0; i < kRawPins; ++i)
    {
        if (!PinFeedsSlot(i, slot) || observer == nullptr)
            continue;
        // The use case is set running before the pin knows it, so it is ready for the first frame.
        // With no feeding pin it is stored but not started here.
        useCase->UCSetUCState(UC_STATE_RUNNING);
        m_inputPins[i]->Attach(observer);
        DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::AttachUseCase slot %u %s %s pin %u", slot, useCase->GetName(),
                  useCase->GetCategoryName(), i);
    }
    return true;
}

// Undoes the pin subscriptions only: the slot still holds the pointer, and stopping, deleting and
// clearing are left to the caller. The pin filter is wider than the one for attaching, so a pin
// may be asked to detach an observer it was not given.
bool zeb6_UCManager::DetachUseCase(UINT32 slot, IHalUseCase *useCase)
{
    if (useCase == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::DetachUseCase slot %u refused", slot);
        return false;
    }
    auto *observer = dynamic_cast<IMFTObserver *>(useCase);
    for (UINT32 i = 0; i < kRawPins && observer != nullptr; ++i)
    {
        if (IsUnusedPin(i) || m_inputPins[i] == nullptr || (i == 0 && slot != UC_TYPE_RAW))
            continue;
        m_inputPins[i]->Detach(observer);
        DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::DetachUseCase slot %u pin %u", slot, i);
    }
    return true;
}

bool zeb6_UCManager::CreateUseCase(UINT32 slot, StreamRequest *request)
{
    DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::CreateUseCase slot %u", slot);
    if (request == nullptr)
        return false;
    if (m_pHost != nullptr)
        m_pHost->Apply3AControl(request);
    // While a video use case is being rebuilt for a still start, the request carries the still's
    // flags, so the video's own are swapped in for the build and the caller's put back whatever
    // the outcome.
    const uint32_t flags = request->useCaseFlags;
    if (slot == UC_TYPE_VIDEO && m_restartedVideoFlags != 0)
        request->useCaseFlags = m_restartedVideoFlags;
    const bool ok = AttachUseCase(slot, zeb6_CreateUseCase(slot, request));
    request->useCaseFlags = flags;
    DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::CreateUseCase slot %u %s", slot, ok ? "done" : "failed");
    return ok;
}

void zeb6_UCManager::ReleaseUseCases()
{
    for (UINT32 k = 0; k < kUseCaseSlots; ++k)
    {
        IHalUseCase *useCase = m_useCases[k];
        if (useCase == nullptr)
            continue;
        // A use case that refuses to stop is not deleted. It stays in its slot, already detached,
        // and a later call tries it again.
        if (DetachUseCase(k, useCase) && useCase->UCSetUCState(UC_STATE_STOPPED))
        {
            delete useCase;
            m_useCases[k] = nullptr;
        }
        else
        {
            DmftTrace(DMFT_TRACE_WARNING, "zeb6_UCManager::ReleaseUseCases slot %u keeps its use case", k);
        }
    }
}

void zeb6_UCManager::SetOutputStreamConfig(UINT32 index, const FrameFormatInfo *pInfo)
{
    if (index < kOutputPins && pInfo != nullptr)
        m_streamFormats[index] = *pInfo;
}

bool zeb6_UCManager::UsesSelectedGraph(UINT32 tuningMode)
{
    return tuningMode == 0 || tuningMode == 6;
}

UINT32 zeb6_UCManager::GetRateField(UINT32 index, const UINT32 (&record)[7])
{
    if (index <= 3)
        return record[index];
    // Index 4 reads element 6; elements 4 and 5 cannot be reached through this function.
    if (index == 4)
        return record[6];
    DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::GetRateField index %u refused", index);
    return 0;
}

namespace
{
struct PipeOfMode
{
    const char *pipe;
    UINT32 kind;
};

UINT32 AskPipeStreamId(GcUtil *query, const PipeOfMode &pipe, int32_t *streamId)
{
    // The id starts at 0, so the caller gets a defined value even if the query leaves it unset.
    int32_t id = 0;
    query->GetStreamIdByPipeType(pipe.pipe, id);
    if (streamId != nullptr)
        *streamId = id;
    return pipe.kind;
}

PipeOfMode BasePipeOfMode(UINT32 tuningMode)
{
    switch (tuningMode)
    {
    case 0:
        return {"video", 1};
    case 1:
        return {"still", 3};
    case 2:
        return {"video", 2};
    case 3:
        return {"burst", 3};
    case 4:
        return {"stilltnr", 3};
    case 5:
        return {"stillnotnr", 3};
    // Modes 6 and above also end here, with kind 8.
    default:
        return {"ir", 8};
    }
}
} // namespace

UINT32 zeb6_UCManager::GetPipeStreamId(GcUtil *query, UINT32 tuningMode, int32_t *streamId)
{
    // Without a query the answer is the plain video kind, and the caller's stream id is left
    // unwritten.
    if (query == nullptr)
        return 1;
    if (tuningMode == 2)
        DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::GetPipeStreamId video with infrared");
    return AskPipeStreamId(query, BasePipeOfMode(tuningMode), streamId);
}

bool zeb6_HybridIRUCManager::UsesSelectedGraph(UINT32 tuningMode)
{
    return tuningMode == 0 || tuningMode == 2 || tuningMode == 6;
}

UINT32 zeb6_HybridIRUCManager::GetPipeStreamId(GcUtil *query, UINT32 tuningMode, int32_t *streamId)
{
    if (query == nullptr)
        return 1;
    return AskPipeStreamId(query, BasePipeOfMode(tuningMode), streamId);
}

bool zeb6_HybridIRUCManager::CreateUseCase(UINT32 slot, StreamRequest *request)
{
    if (request == nullptr)
        return false;
    // Other slots take the normal path, with the chaining flag left set in the caller's request.
    if (slot != UC_TYPE_RGBIR)
    {
        request->useCaseFlags |= UCFLAG_CHAINED_OBSERVERS;
        return zeb6_UCManager::CreateUseCase(slot, request);
    }
    // RGB-IR takes its frames from the video use case, so one must exist first. If the RGB-IR
    // build then fails, the video use case created here stays.
    if (m_useCases[UC_TYPE_VIDEO] == nullptr)
    {
        request->useCaseFlags |= UCFLAG_CHAINED_OBSERVERS;
        IHalUseCase *video = zeb6_CreateUseCase(UC_TYPE_VIDEO, request);
        if (video == nullptr)
            return false;
        AttachUseCase(UC_TYPE_VIDEO, video);
    }
    else
    {
        DmftTrace(DMFT_TRACE_INFO, "zeb6_HybridIRUCManager::CreateUseCase video use case already there");
    }
    // The flags are replaced, not extended, and the request keeps this value on return.
    request->useCaseFlags = UCFLAG_RGBIR;
    IHalUseCase *rgbir = zeb6_CreateUseCase(UC_TYPE_RGBIR, request);
    if (rgbir == nullptr)
        return false;
    if (m_useCases[UC_TYPE_RGBIR] != nullptr && m_useCases[UC_TYPE_RGBIR] != rgbir)
    {
        IHalUseCase *old = m_useCases[UC_TYPE_RGBIR];
        DetachUseCase(UC_TYPE_RGBIR, old);
        old->UCSetUCState(UC_STATE_STOPPED);
        delete old;
    }
    // The slot is filled directly instead of through AttachUseCase, which would subscribe the use
    // case to raw pins as well.
    m_useCases[UC_TYPE_RGBIR] = rgbir;
    rgbir->UCSetUCState(UC_STATE_RUNNING);
    m_useCases[UC_TYPE_VIDEO]->AddChainedObserver(dynamic_cast<IMFTObserver *>(rgbir));
    return true;
}

bool zeb6_HybridIRUCManager::DetachUseCase(UINT32 slot, IHalUseCase *useCase)
{
    // The chain is cut while both ends still exist. During a full release the video slot may
    // already be empty, hence the check.
    if (useCase != nullptr && slot == UC_TYPE_RGBIR && m_useCases[UC_TYPE_VIDEO] != nullptr)
        m_useCases[UC_TYPE_VIDEO]->RemoveChainedObserver(dynamic_cast<IMFTObserver *>(useCase));
    return zeb6_UCManager::DetachUseCase(slot, useCase);
}

bool zeb6se_UCManager::CreateUseCase(UINT32 slot, StreamRequest *request)
{
    if (slot != UC_TYPE_TNR7_STILL)
        return zeb6_UCManager::CreateUseCase(slot, request);
    // This test precedes the null check, so a call without a request still succeeds when the use
    // case exists.
    if (m_useCases[UC_TYPE_TNR7_STILL] != nullptr)
    {
        DmftTrace(DMFT_TRACE_INFO, "zeb6se_UCManager::CreateUseCase TNR7 still use case kept");
        return true;
    }
    if (request == nullptr)
        return false;
    if (Host() != nullptr)
        Host()->Apply3AControl(request);
    IHalUseCase *useCase = zeb6_CreateUseCase(UC_TYPE_TNR7_STILL, request);
    return useCase != nullptr && AttachUseCase(UC_TYPE_TNR7_STILL, useCase);
}

UINT32 zeb6se_UCManager::GetPipeStreamId(GcUtil *query, UINT32 tuningMode, int32_t *streamId)
{
    if (query == nullptr)
        return 1;
    return AskPipeStreamId(query, tuningMode == 4 ? PipeOfMode{"stilltnr", 3} : BasePipeOfMode(tuningMode), streamId);
}

void zeb6_UCManager::RegisterInputPin(UINT32 index, IMFTSubject *pPin)
{
    if (index >= kRawPins)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::RegisterInputPin index %u refused", index);
        return;
    }
    // A later registration replaces the entry; a null one forgets the pin.
    m_inputPins[index] = pPin;
}

void zeb6_UCManager::RegisterOutputPin(UINT32 index, COutPin *pPin)
{
    if (index >= kOutputPins)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::RegisterOutputPin index %u refused", index);
        return;
    }
    m_outputPins[index] = pPin;
}

void zeb6_UCManager::UnregisterPins()
{
    // The use cases go first: they are attached to the pins forgotten here.
    ReleaseUseCases();
    // Only the pointers are dropped; the pin objects are not deleted.
    for (IMFTSubject *&pin : m_inputPins)
        pin = nullptr;
    for (COutPin *&pin : m_outputPins)
        pin = nullptr;
}

void zeb6_UCManager::SetInputStreamConfig(UINT32 index, const FrameFormatInfo *pInfo)
{
    if (index < kRawPins && pInfo != nullptr)
        m_inputFormats[index] = *pInfo;
}

HRESULT zeb6_UCManager::SetModeFlagAll(UINT32 count)
{
    // The count reaches the use cases present now; it is also stored for GetStillFrameCount.
    m_stillFrames = count;
    for (IHalUseCase *useCase : m_useCases)
        if (useCase != nullptr)
            useCase->SetModeFlag(count);
    return S_OK;
}
