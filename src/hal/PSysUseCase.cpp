/*
 * Gathers raw frames into input slots until one pipeline run has its full set, then moves the set
 * out and starts the pipeline with it. OnNewInput stores a frame and tells whether the set is
 * complete; TriggerPipeline empties the slots, and a set the pipeline refuses goes back through
 * the owner's callback. The pipeline is built from the graph under the pipe name in m_name, and
 * the use case is running only once Build and Create have both succeeded. m_inputLock guards the
 * slots and their count, m_observerLock the list of chained observers. The factory at the end
 * joins construction and pipeline set-up into one step.
 */
#include "hal/PSysUseCase.h"

#include "cipr/ka_cipr_memory.h"
#include "common/Tracing.h"
#include "hal/GcUtil.h"
#include "hal/GraphConfigManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// A null request leaves the flags 0 and no owner, so one input is needed and released frames are
// reported to nobody.
zeb6_PSysUseCase::zeb6_PSysUseCase(const StreamRequest *request)
{
    if (request != nullptr)
    {
        m_flags = request->useCaseFlags;
        m_ownerContext = request->ownerContext;
        m_ownerCallback = request->ownerCallback;
    }
    m_inputsNeeded = (m_flags & UCFLAG_TWO_RAW_INPUTS) != 0 ? 2 : 1;
    DmftTrace(DMFT_TRACE_INFO, "zeb6_PSysUseCase flags 0x%x inputs needed %u", m_flags, m_inputsNeeded);
}

zeb6_PSysUseCase::~zeb6_PSysUseCase()
{
    // Derived parts are already destroyed here, so this call reaches the class's own UCSetUCState,
    // never an override. When the stop succeeds m_pipeline is null and the second attempt below is
    // skipped.
    if (m_state == UC_STATE_PAUSED || m_state == UC_STATE_RUNNING)
        UCSetUCState(UC_STATE_STOPPED);
    if (m_pipeline != nullptr && !UCDestroyPipeline())
    {
        // A pipeline that cannot be torn down still goes with its use case; the pipeline waits for its commands.
        delete m_pipeline;
        m_pipeline = nullptr;
    }
    // Frames still held go back rather than being lost with the use case.
    CleanupInputDescriptor();
}

bool zeb6_PSysUseCase::OnNewInput(IsysFrameRecord *record)
{
    UcScope scope("zeb6_PSysUseCase::OnNewInput");
    if (record == nullptr)
        return false;
    const bool complete = CollectInputBuffer(record);
    // The mark goes into the caller's record, not the stored copy. ConfirmStill reads it there to
    // learn that another use case takes the same frame.
    if (complete)
        record->accepted = 1;
    return complete;
}

// Returns true only when the slots hold a full set. With two inputs needed: slot 0 gets sequence
// 7, count 1, false; slot 1 gets 8, count 2, but 7 and 8 differ, so slot 0 is released and the
// count is 1 again, false; slot 0 then gets 8, count 2, true.
bool zeb6_PSysUseCase::CollectInputBuffer(const IsysFrameRecord *record)
{
    UcScope scope("zeb6_PSysUseCase::CollectInputBuffer");
    const UINT32 i = record->inputSlot;
    if (i >= HAL_FRAME_INPUTS)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_PSysUseCase::CollectInputBuffer input %u refused", i);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_inputLock);
    // A bufferValue of 0 marks an empty slot, here and wherever frames are released, so a record
    // must arrive with a non-zero one. An occupied slot is counted down before it is refilled;
    // otherwise one input delivering twice would pass for two inputs.
    if (m_inputs[i].bufferValue != 0)
    {
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_PSysUseCase::CollectInputBuffer input %u replaces frame %u", i,
                  m_inputs[i].sequence);
        --m_inputCount;
        // The owner's callback runs here with m_inputLock held. The mutex is not recursive, so the
        // callback must not call back into a method that takes it.
        ReleaseFrame(m_inputs[i]);
        m_inputs[i] = {};
    }
    m_inputs[i] = *record;
    m_inputs[i].accepted = 0;
    ++m_inputCount;
    if (m_inputCount < m_inputsNeeded)
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_PSysUseCase::CollectInputBuffer %u of %u inputs", m_inputCount,
                  m_inputsNeeded);
        return false;
    }
    if (m_inputsNeeded == 2 && m_inputs[0].sequence != m_inputs[1].sequence)
    {
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_PSysUseCase::CollectInputBuffer sequences %u and %u differ",
                  m_inputs[0].sequence, m_inputs[1].sequence);
        // The newer frame stays because its partner can still arrive.
        const UINT32 older = m_inputs[0].sequence < m_inputs[1].sequence ? 0 : 1;
        ReleaseFrame(m_inputs[older]);
        m_inputs[older] = {};
        --m_inputCount;
        return false;
    }
    return true;
}

bool zeb6_PSysUseCase::TriggerPipeline()
{
    UcScope scope("zeb6_PSysUseCase::TriggerPipeline");
    HalFrameInput input{};
    if (!TakeInputs(&input))
        return false;
    // m_inputLock is free again by now, so the pins can fill the slots for the next run while this
    // one starts. The frames are in the local input alone, which is why a refusal must release
    // them from there.
    const bool ok = m_pipeline != nullptr && m_pipeline->StartRunning(&input);
    if (!ok)
        ReleaseInputs(input);
    return ok;
}

bool zeb6_PSysUseCase::TakeInputs(HalFrameInput *input)
{
    // The slots are taken and emptied in one step under the lock: with two pins feeding this use case, a frame
    // must reach one command only and be released once.
    std::lock_guard<std::mutex> lock(m_inputLock);
    // Tests for empty, not for complete: a trigger with one of two frames present takes that one.
    if (m_inputCount == 0)
        return false;
    // The whole array is copied, so each frame keeps its slot index and empty slots stay
    // recognisable by their zero bufferValue. Both arrays must keep the same element type and
    // length.
    std::memcpy(input->slots, m_inputs, sizeof(m_inputs));
    input->count = m_inputCount;
    for (IsysFrameRecord &slot : m_inputs)
        slot = {};
    m_inputCount = 0;
    return true;
}

// Goes by the slots rather than by count, since a single frame may sit in slot 1.
void zeb6_PSysUseCase::ReleaseInputs(const HalFrameInput &input)
{
    for (UINT32 i = 0; i < HAL_FRAME_INPUTS; ++i)
        if (input.slots[i].bufferValue != 0)
        {
            ++s_framesTakenOffRoad;
            ReleaseFrame(input.slots[i]);
        }
}

// Clears each slot after its release, so a repeated call finds nothing and no frame goes back
// twice.
void zeb6_PSysUseCase::CleanupInputDescriptor()
{
    UcScope scope("zeb6_PSysUseCase::CleanupInputDescriptor");
    std::lock_guard<std::mutex> lock(m_inputLock);
    for (IsysFrameRecord &slot : m_inputs)
    {
        if (slot.bufferValue != 0)
            ReleaseFrame(slot);
        slot = {};
    }
    m_inputCount = 0;
}

// The count may change as soon as the lock is dropped, so the answer is a snapshot.
UINT32 zeb6_PSysUseCase::InputCount()
{
    std::lock_guard<std::mutex> lock(m_inputLock);
    return m_inputCount;
}

// The parameters live on this stack frame, so the owner must copy what it wants to keep before the
// callback returns. Its answer is ignored.
void zeb6_PSysUseCase::ReleaseFrame(const IsysFrameRecord &frame)
{
    HalFrameDoneParams params{};
    params.type = HAL_REQUEST_FRAME_DONE;
    params.record = frame;
    if (m_ownerCallback != nullptr)
        m_ownerCallback(m_ownerContext, reinterpret_cast<CallbackParams *>(&params));
}

bool zeb6_PSysUseCase::SendOwnerMessage(UINT32 type, UINT32 value, const IsysFrameRecord *frame)
{
    if (m_ownerCallback == nullptr)
        return false;
    HalFrameDoneParams params{};
    params.type = type;
    params.value = value;
    if (frame != nullptr)
        params.record = *frame;
    // Only the low byte counts: 0x101 is success, 0x100 is not. Without an owner the answer is
    // false, so a still nobody can confirm is refused.
    return (m_ownerCallback(m_ownerContext, reinterpret_cast<CallbackParams *>(&params)) & 0xFF) != 0;
}

zeb6_HalPipeline *zeb6_PSysUseCase::NewPipeline()
{
    return new (std::nothrow) zeb6_HalPipelineAsyncExecute(this);
}

// With checkTerminals a failed terminal query returns before any program-group record is fetched,
// so there is no payload to free on that path. Without it the status is ignored and the loop runs
// over whatever infos came back.
bool zeb6_PSysUseCase::ConfigureFromGraph(zeb6_HalPipeline *pipeline, GcUtil *query, bool checkTerminals)
{
    int32_t streamId = 0;
    std::vector<TerminalInfo> infos;
    const int32_t status = query->GetPgTerminalInfos(m_name, streamId, infos);
    if (checkTerminals && status != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_PSysUseCase::UCCreatePipeline no terminals for %s", m_name.c_str());
        return false;
    }
    for (TerminalInfo &info : infos)
    {
        const uint32_t producer = info.connection.producerPgUid;
        // A terminal with producer 101, for example, gets neither format nor connection even when
        // enabled; the pipeline is told of it as disabled.
        if (info.enabled != 0 && producer != UC_SKIPPED_PRODUCER_STAGE && producer != UC_SKIPPED_PRODUCER_STAGE_SMALL)
        {
            pipeline->AddTerminalFormat(info.uid, {info.width, info.height, info.fourcc, info.bpl, info.bpp});
            // An input with no producer (the sensor's back end) comes from outside. Otherwise the pair's valid
            // word is the kind: the graph clears it for an input crossing into this pipe from a program group of
            // another execution context, whose end is then the outside one (cleared, so the pipe gives the input
            // a source of its own), and keeps it for an output, whose consumer is cleared when it leaves the pipe.
            HalConnection connection{info.connection.producerPgUid, info.connection.producerPortUid, 0,
                                     info.connection.consumerPgUid, info.connection.consumerPortUid, 0,
                                     producer == 0 ? 0u : info.connection.valid};
            if (info.crossesBoundary)
                zeb6_HalPipeline::ClearOutsideEnd(&connection);
            DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_PSysUseCase::UCCreatePipeline terminal 0x%x %ux%u", info.uid,
                      info.width, info.height);
            pipeline->AddConnection(connection);
        }
        else
        {
            pipeline->AddDisabledTerminal(info.uid);
        }
    }
    std::vector<HalStageProperty> records;
    query->GetPgCipfInfos(records, streamId);
    for (const HalStageProperty &record : records)
        pipeline->AddStageProperty(record);
    return true;
}

bool zeb6_PSysUseCase::UCCreatePipeline(StreamRequest *request)
{
    UcScope scope("zeb6_PSysUseCase::UCCreatePipeline");
    return CreatePipelineFromGraph(request, true, false);
}

// Publishes the new pipeline in m_pipeline before configuring it, because UCPipelineSetup works on
// the member. Each failure after that point deletes it and sets the member back to null. Call it
// only while no pipeline is held, as the member is overwritten.
bool zeb6_PSysUseCase::CreatePipelineFromGraph(StreamRequest *request, bool banked, bool checkTerminals)
{
    if (request == nullptr || request->provider == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_PSysUseCase::UCCreatePipeline no graph-configuration provider");
        return false;
    }
    zeb6_HalPipeline *pipeline = NewPipeline();
    if (pipeline == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_PSysUseCase::UCCreatePipeline no pipeline");
        return false;
    }
    m_pipeline = pipeline;
    request->provider->CommitPendingSettings(banked);
    GcUtil *query = request->provider->GetActiveSettingsLocked(banked);
    if (query == nullptr || !ConfigureFromGraph(pipeline, query, checkTerminals))
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_PSysUseCase::UCCreatePipeline no graph for %s", m_name.c_str());
        // Neither Build nor Create has run yet, so plain deletion is enough; UCPipelineSetup has
        // to unload and destroy first.
        delete pipeline;
        m_pipeline = nullptr;
        return false;
    }
    return UCPipelineSetup(request);
}

bool zeb6_PSysUseCase::UCPipelineSetup(StreamRequest *request)
{
    UcScope scope("zeb6_PSysUseCase::UCPipelineSetup");
    auto *pipeline = dynamic_cast<zeb6_HalPipeline *>(m_pipeline);
    if (pipeline == nullptr)
        return false;
    // Registered before Build and Create, so the owner is already known to the pipeline while they
    // run.
    pipeline->RegisterCallback(m_ownerContext, m_ownerCallback);
    if (pipeline->Build(request) && pipeline->Create(request))
    {
        m_state = UC_STATE_RUNNING;
        return true;
    }
    DmftTrace(DMFT_TRACE_ERROR, "zeb6_PSysUseCase::UCPipelineSetup failed, flags 0x%x", m_flags);
    // Runs whichever of the two steps failed, so Unload and Destroy must cope with a pipeline that
    // was only partly built.
    pipeline->Unload();
    pipeline->Destroy();
    delete pipeline;
    m_pipeline = nullptr;
    return false;
}

// The order is wait, destroy, delete. If either of the first two fails the pipeline stays in
// m_pipeline, and a later call can try again. Holding no pipeline also counts as failure.
bool zeb6_PSysUseCase::UCDestroyPipeline()
{
    UcScope scope("zeb6_PSysUseCase::UCDestroyPipeline");
    if (m_pipeline == nullptr || !m_pipeline->WaitIdle() || !m_pipeline->Destroy())
        return false;
    delete m_pipeline;
    m_pipeline = nullptr;
    return true;
}

bool zeb6_PSysUseCase::UCSetUCState(UINT32 state)
{
    UcScope scope("zeb6_PSysUseCase::UCSetUCState");
    // The pipeline hears of the new state before any waiting or teardown, and hears of an unknown
    // state too, although the call then returns false.
    if (m_pipeline != nullptr)
        m_pipeline->SetState(state);
    bool ok = false;
    switch (state)
    {
    case UC_STATE_STOPPED:
        // A failed stop leaves m_state and the collected frames as they were.
        ok = UCDestroyPipeline();
        if (ok)
        {
            m_state = UC_STATE_STOPPED;
            // A frame collected but never triggered goes back now: nothing will run it.
            CleanupInputDescriptor();
        }
        break;
    case UC_STATE_PAUSED:
        if (m_pipeline != nullptr)
            m_pipeline->WaitIdle();
        m_state = UC_STATE_PAUSED;
        ok = true;
        break;
    case UC_STATE_RUNNING:
        m_state = UC_STATE_RUNNING;
        ok = true;
        break;
    default:
        break;
    }
    DmftTrace(DMFT_TRACE_INFO, "zeb6_PSysUseCase::UCSetUCState %u %s %s %s", state, GetName(), GetCategoryName(),
              ok ? "SUCCESS" : "FAILED");
    return ok;
}

// Answers true even when nothing was stored, for a null observer or a use case without the
// chaining flag. The list does not own its observers, so each must be removed before it is
// destroyed.
bool zeb6_PSysUseCase::AddChainedObserver(IMFTObserver *observer)
{
    std::lock_guard<std::mutex> lock(m_observerLock);
    if ((m_flags & UCFLAG_CHAINED_OBSERVERS) != 0 && observer != nullptr)
        m_chainedObservers.push_back(observer);
    return true;
}

bool zeb6_PSysUseCase::RemoveChainedObserver(IMFTObserver *observer)
{
    std::lock_guard<std::mutex> lock(m_observerLock);
    // Erases every entry equal to the observer, so one call undoes repeated adds.
    if ((m_flags & UCFLAG_CHAINED_OBSERVERS) != 0)
        m_chainedObservers.erase(std::remove(m_chainedObservers.begin(), m_chainedObservers.end(), observer),
                                 m_chainedObservers.end());
    return true;
}

void zeb6_PSysUseCase::ForwardToChainedObservers(const IsysFrameRecord &frame)
{
    // Held across the observers' calls, so none of them may add or remove an observer here from
    // within OnNewInput or TriggerPipeline.
    std::lock_guard<std::mutex> lock(m_observerLock);
    for (IMFTObserver *observer : m_chainedObservers)
    {
        // Each observer gets a fresh copy, so a mark set by one is not seen by the next. The slot
        // becomes 0 whichever pin the frame came from.
        IsysFrameRecord record = frame;
        record.inputSlot = 0;
        record.accepted = 0;
        observer->OnNewInput(&record);
        observer->TriggerPipeline();
    }
}

IHalUseCase *zeb6_CreateUseCase(UINT32 type, StreamRequest *request)
{
    if (request == nullptr || type >= UC_TYPE_COUNT)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_CreateUseCase type %u refused", type);
        return nullptr;
    }
    // The constructor and the pipeline set-up both read the flags from the request, so the type's
    // flag is put there for the duration and the caller's word is restored on success and failure
    // alike.
    const uint32_t kept = request->useCaseFlags;
    switch (type)
    {
    case UC_TYPE_STILL:
        request->useCaseFlags |= UCFLAG_STILL;
        break;
    case UC_TYPE_BURST:
        request->useCaseFlags |= UCFLAG_BURST;
        break;
    case UC_TYPE_TNR7_STILL:
        // Replaces the caller's flags where the other stills add to them.
        request->useCaseFlags = UCFLAG_TNR7_STILL;
        break;
    case UC_TYPE_HDR:
        request->useCaseFlags |= UCFLAG_HDR_STILL;
        break;
    default:
        break;
    }
    zeb6_PSysUseCase *useCase = NewUseCaseOfType(type, request);
    IHalUseCase *result = nullptr;
    if (useCase != nullptr)
    {
        if (useCase->UCCreatePipeline(request))
            result = useCase;
        else
            delete useCase;
    }
    request->useCaseFlags = kept;
    return result;
}
