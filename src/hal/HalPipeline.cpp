/*
 * Runs a pipeline from setup to teardown and passes frames to a fixed set of commands. Create
 * chooses the depth, configures the pipe and builds the stages; StartRunning then claims a command
 * by setting its bit in m_busy, and ReleaseCommand clears that bit. Beside this path a threadpool
 * timer cancels stage work that has run past its time-out. Requests to the owner go through
 * SendRequest, with the fields of one parameter record reused differently for each request type.
 * Destroy first turns the state idle and waits for the busy mask and the run count to reach zero,
 * and then takes things apart in a fixed order.
 */
#include "hal/HalPipeline.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "cipf/cipb.h"
#include "cipf/cipf_buffer.h"
#include "cipf/cipf_iterator.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_stage.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_tfw.h"
#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "hal/HalStage.h"
#include "pipe/pipe_controller.h"
#include "pipe/zeb_stage.h"

// A null buffer and a failed lookup both give an all-zero association, so a caller can compare
// uids without an error path of its own.
ka_cipf_association HalAssociationOf(const ka_cipf_buffer *buffer)
{
    ka_cipf_association association{};
    if (buffer == nullptr || ka_cipf_buffer_get_association(buffer, &association) != 0)
        return {};
    return association;
}

std::atomic<uint64_t> &DeadlineTimeBase()
{
    // A function-local static gives one value for the whole process, shared by all pipelines and
    // initialised once even when threads race to the first call.
    static std::atomic<uint64_t> base{0};
    return base;
}

int32_t HalStageTimeout(uint32_t executionKind)
{
    DWORD chosen = 0;
    if (RegistrySettings::ReadMachineDword(HAL_STAGE_TIMEOUT_KEY, HAL_STAGE_TIMEOUT_VALUE, &chosen) && chosen != 0)
    {
        // The stage property is signed: a larger value takes its largest.
        DmftTrace(DMFT_TRACE_INFO, "HalStageTimeout: %lu ms from the camera key", static_cast<unsigned long>(chosen));
        // Without the limit, a setting of 0x80000000 would turn negative in the cast.
        return chosen > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(chosen);
    }
    return executionKind == 2 ? HAL_STAGE_TIMEOUT_SLOW : HAL_STAGE_TIMEOUT;
}

zeb6_HalPipelineBase::zeb6_HalPipelineBase()
{
    InitializeCriticalSection(&m_lock);
}

zeb6_HalPipelineBase::~zeb6_HalPipelineBase()
{
    DeleteCriticalSection(&m_lock);
}

bool zeb6_HalPipelineBase::Create(const StreamRequest *request)
{
    if (request == nullptr)
        return false;
    // This has to precede ProposePipelineCompression, which turns raw compression off whenever
    // packedRaw is set. The settings come from m_request; the argument is only tested for null, so
    // m_request must be filled beforehand.
    if (m_request.packedRaw != 0 && m_request.packedRawOverride == 0 &&
        (m_request.useCaseFlags & (UCFLAG_VIDEO0 | UCFLAG_VIDEO1)) != 0)
        m_request.packedRaw = 0;
    ProposePipelineCompression();
    return true;
}

bool zeb6_HalPipelineBase::Destroy()
{
    // From here SendRequest returns false and the owner's context is no longer used.
    m_callback = nullptr;
    m_callbackContext = nullptr;
    m_callbackRegistered = false;
    return true;
}

bool zeb6_HalPipelineBase::SetState(uint32_t state)
{
    // The exchange hands back the previous state in one atomic step, so of two callers that set
    // idle at once just one sees the running state and calls Unload.
    const uint32_t previous = m_state.exchange(state);
    if (previous == HAL_STATE_RUNNING && state == HAL_STATE_IDLE)
        return Unload();
    return true;
}

void zeb6_HalPipelineBase::Lock(uint32_t, const char *)
{
    // One critical section serves all program groups; the arguments do not select a lock. The same
    // thread may enter it again, provided each Lock has its Unlock.
    EnterCriticalSection(&m_lock);
}

void zeb6_HalPipelineBase::Unlock(uint32_t, const char *)
{
    LeaveCriticalSection(&m_lock);
}

bool zeb6_HalPipelineBase::RegisterCallback(void *context, HalOwnerCallback function)
{
    m_callbackContext = context;
    m_callback = function;
    m_callbackRegistered = true;
    return true;
}

bool zeb6_HalPipelineBase::SendRequest(CallbackParams *params, uint64_t *answer)
{
    if (!m_callbackRegistered || m_callback == nullptr)
        return false;
    // True means that the callback ran, not that it granted the request: its verdict is in the
    // answer, which a caller must ask for.
    const uint64_t result = m_callback(m_callbackContext, params);
    if (answer != nullptr)
        *answer = result;
    return true;
}

void zeb6_HalPipelineBase::ProposePipelineCompression()
{
    // Each low bit proposes one kind of compression: a word of 0xB turns on raw, planar YUV and
    // video output and leaves TNR off. The tests below can only take a proposal back.
    const uint32_t word = m_request.driverSettings.compression;
    m_rawCompression = (word & 1) != 0;
    // The veto counts only together with the RGB-IR flag, while packed raw rules compression out
    // by itself.
    if ((m_request.rawCompressionVeto != 0 && (m_request.useCaseFlags & UCFLAG_RGBIR) != 0) || m_request.packedRaw != 0)
        m_rawCompression = false;
    m_planarYuvCompression = (word & 2) != 0;
    m_tnrCompression = (word & 4) != 0;
    m_videoOutputCompression = (word & 8) != 0;
    const uint32_t useCase = m_request.driverSettings.useCaseId;
    // For these use cases the two settings work in opposite senses: a zero planarYuvVeto leaves
    // planar YUV as proposed, whereas a zero tnrKeep switches TNR compression off.
    if (useCase == 3 || useCase == 6 || useCase == 7 || useCase == 8)
    {
        if (m_request.driverSettings.planarYuvVeto != 0)
            m_planarYuvCompression = false;
        if (m_request.driverSettings.tnrKeep == 0)
            m_tnrCompression = false;
    }
}

zeb6_HalPipeline::zeb6_HalPipeline(IHalPipelineOwner *owner, IImagingPipeController *zeb, IImagingPipeController *plexa)
    : m_owner(owner), m_zeb(zeb != nullptr ? zeb : new ZebPipeController()),
      m_plexa(plexa != nullptr ? plexa : new PlexaPipeController())
{
    InitializeCriticalSection(&m_bufferLock);
    InitializeCriticalSection(&m_overdueLock);
    // Created without a due time. ScheduleOverdueCheck sets one only after Create has enabled the
    // timer.
    m_overdueTimer = CreateThreadpoolTimer(OverdueTimerCallback, this, nullptr);
}

zeb6_HalPipeline::~zeb6_HalPipeline()
{
    // Destroy waits for every command first: nothing is deleted under a running one.
    if (!m_destroyed)
        Destroy();
    delete m_zeb;
    delete m_plexa;
    for (HalStageProperty &record : m_stageProperties)
        ka_cipr_free(record.payload, __func__);
    if (m_builder != nullptr)
        ka_cipb_destroy(m_builder);
    // Also waits for running timer callbacks, so it must come before m_overdueLock, which they
    // enter, is deleted.
    EnableOverdueTimer(false);
    CloseThreadpoolTimer(m_overdueTimer);
    DeleteCriticalSection(&m_overdueLock);
    DeleteCriticalSection(&m_bufferLock);
}

void zeb6_HalPipeline::AddTerminalFormat(uint32_t uid, const HalTerminalFormat &format)
{
    // emplace keeps the first entry: a second format for the same uid is ignored.
    m_terminalFormats.emplace(uid, format);
}

void zeb6_HalPipeline::AddConnection(HalConnection connection)
{
    m_connections.push_back(connection);
}

void zeb6_HalPipeline::AddDisabledTerminal(uint32_t uid)
{
    m_disabledTerminals.push_back(uid);
}

void zeb6_HalPipeline::AddStageProperty(const HalStageProperty &record)
{
    // The payload now belongs to the pipeline, whose destructor releases it with ka_cipr_free; it
    // must come from the matching allocator, and the caller must not free it.
    m_stageProperties.push_back(record);
}

void zeb6_HalPipeline::ClearOutsideEnd(HalConnection *connection)
{
    if (connection == nullptr)
        return;
    // Only the stage uid of the outside end is zeroed; its terminal and iteration stay. Kinds
    // other than 0 and 1 are left as they are.
    if (connection->kind == 0)
        connection->sourceStage = 0;
    else if (connection->kind == 1)
        connection->sinkStage = 0;
}

bool zeb6_HalPipeline::Create(const StreamRequest *request)
{
    if (request == nullptr)
        return false;
    // Set before anything can fail, so that the destructor runs Destroy even after an unsuccessful
    // Create.
    m_destroyed = false;
    const uint32_t flags = m_request.useCaseFlags;
    // The first match wins: HDR still together with TNR7 still gives 2. With none of these flags
    // the constructor's depth stands, 2 here and 6 in the asynchronous class.
    if ((flags & UCFLAG_HDR_STILL) != 0)
        m_depth = 2;
    else if ((flags & UCFLAG_TNR7_STILL) != 0)
        m_depth = 3;
    else if ((flags & UCFLAG_SEQUENCE_MODE) != 0)
        m_depth = 5;
    if (!zeb6_HalPipelineBase::Create(request))
        return false;
    // Create builds no pipe itself; one must have been stored in m_pipe before, for instance
    // through Load.
    if (m_pipe == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::Create: no pipe was built");
        DestroyPalBuffer();
        return false;
    }
    // Collects the outputs in use as bits: video 0 is 1, video 1 is 2, still is 4. Video 1 with a
    // still gives 6, so a categoryMask of 1 leaves the buffer flag 0 and a mask of 4 sets it.
    uint8_t enabled = 0;
    if ((flags & UCFLAG_STILL_MASK) != 0)
        enabled |= 4;
    if ((flags & UCFLAG_VIDEO0) != 0)
        enabled |= 1;
    if ((flags & UCFLAG_VIDEO1) != 0)
        enabled |= 2;
    SetBufferFlag((m_request.categoryMask & enabled) != 0 ? 1 : 0);
    m_provider = m_request.provider;
    const char *failed = nullptr;
    // The chain stops at the first step that fails and keeps its name for the trace. Only the PAL
    // buffer is released on that path; what the earlier steps made stays until Destroy.
    if (!ConfigureStages())
        failed = "ConfigureStages";
    else if (!ConfigureTerminalsGC())
        failed = "ConfigureTerminalsGC";
    else if (!IdentifyProperties())
        failed = "IdentifyProperties";
    else if (!RegisterBuffers())
        failed = "RegisterBuffers";
    else if (!CreateIterator())
        failed = "CreateIterator";
    else if (!ConfigureSoftwareTerminals())
        failed = "ConfigureSoftwareTerminals";
    if (failed != nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::Create: %s failed", failed);
        DestroyPalBuffer();
        return false;
    }
    // A failed load does not end Create here: the stages and buffers are still made, and the
    // result decides the return value at the end.
    const int32_t loaded = ka_cipf_pipe_load(m_pipe);
    if (!SetPipelinePALBuffers() || !CreateHalStages() || !CreateCommandBufferCopies() || !AssignCommandBuffers())
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::Create: stages or buffers failed");
        return false;
    }
    EnableOverdueTimer(true);
    if (loaded != 0)
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::Create: pipe load %d", loaded);
    return loaded == 0;
}

bool zeb6_HalPipeline::CreateIterator()
{
    // A repeated call replaces the iterator instead of leaking the former one.
    if (m_iterator != nullptr)
        ka_cipf_iterator_destroy(m_iterator);
    m_iterator = ka_cipf_iterator_create(m_pipe);
    return m_iterator != nullptr;
}

bool zeb6_HalPipeline::StartRunning(const HalFrameInput *input)
{
    // A lost command keeps its busy bit, so overdue ones are cancelled before the search for a
    // free command.
    if (m_busy.load() != 0)
        CancelOverdueCommands();
    const int32_t depth = m_depth;
    int32_t claimed = -1;
    for (int32_t i = 0; i < depth && claimed < 0; ++i)
    {
        // The search starts after the command claimed last and wraps round: with depth 3 and last
        // claimed 1 it tries 2, 0, 1. The initial -1 makes command 0 the first.
        const int32_t candidate = (m_lastClaimed.load() + 1 + i + depth) % depth;
        const uint32_t bit = 1u << candidate;
        // Setting and testing the bit is one atomic step, so two callers cannot claim the same
        // command. Where the bit was already set, the operation changes nothing.
        if ((m_busy.fetch_or(bit) & bit) == 0)
            claimed = candidate;
    }
    if (claimed < 0)
    {
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_HalPipeline::StartRunning: every command is busy, frame %u not taken",
                  input != nullptr ? input->slots[0].sequence : 0);
        return false;
    }
    m_lastClaimed = claimed;
    zeb6_HalCommand &command = m_commands[claimed];
    command.Init(this);
    // The state is read after the busy bit is set, while Destroy sets idle before it looks at the
    // bits. A frame that still sees the running state is therefore one that Destroy waits for.
    if (GetState() == HAL_STATE_RUNNING && input != nullptr && command.SetInput(input))
    {
        command.LendMemory(m_lentMemory);
        if (command.Submit())
            return true;
    }
    // Reached when the state or the input is refused or Submit fails; the release also takes back
    // memory lent just above. After a successful Submit the command is not released here.
    ReleaseCommand(&command);
    return false;
}

bool zeb6_HalPipeline::ReleaseCommand(IHalCommand *command)
{
    auto *base = static_cast<zeb6_HalCommand *>(command);
    // Finds the index from the address, so a command outside this pipeline's own array is refused.
    if (base < &m_commands[0] || base >= &m_commands[HAL_COMMAND_POOL_SIZE])
        return false;
    const int32_t index = static_cast<int32_t>(base - &m_commands[0]);
    if (index >= m_depth)
        return false;
    const uint32_t bit = 1u << index;
    // Memory goes back while the bit is still set. Once it is clear, StartRunning on another
    // thread may claim the command and lend it new blocks, which a late return would take away.
    if ((m_busy.load() & bit) != 0)
        base->ReturnMemory(m_lentMemory);
    return (m_busy.fetch_and(~bit) & bit) != 0;
}

uint32_t zeb6_HalPipeline::CancelOverdueCommands()
{
    const uint64_t now = zeb_stage_clock_ms();
    uint32_t cancelled = 0;
    for (zeb6_HalStage *stage : m_stages)
    {
        ka_cipf_stage *framework = stage->FrameworkStage();
        // Looked at first without the lock, so stages with nothing overdue do not hold up the
        // executes.
        if (!zeb_stage_has_overdue(framework, now))
            continue;
        // Under the pipeline lock, which keeps the stages' executes out while the commands are read.
        Lock(stage->ProgramGroup(), "zeb6_HalPipeline::CancelOverdueCommands");
        const uint32_t n = zeb_stage_cancel_overdue(framework, now);
        Unlock(stage->ProgramGroup(), "zeb6_HalPipeline::CancelOverdueCommands");
        if (n != 0)
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline: %u frame(s) of pg %u not completed by the PSYS, cancelled",
                      n, stage->ProgramGroup());
        cancelled += n;
    }
    return cancelled;
}

void zeb6_HalPipeline::ScheduleOverdueCheck()
{
    // 0 stands for no time at all, both in what a stage reports and in this minimum, so it must
    // not win the comparison.
    uint64_t next = 0;
    for (zeb6_HalStage *stage : m_stages)
    {
        const uint64_t at = zeb_stage_next_overdue(stage->FrameworkStage());
        if (at != 0 && (next == 0 || at < next))
            next = at;
    }
    if (next == 0)
        return;
    EnterCriticalSection(&m_overdueLock);
    // The timer is only moved forward: set for 5000, it stays for a next time of 7000 and is set
    // again for 4000.
    if (m_overdueEnabled && m_overdueTimer != nullptr && (m_overdueDue == 0 || next < m_overdueDue))
    {
        m_overdueDue = next;
        const uint64_t now = zeb_stage_clock_ms();
        // Relative, in 100 ns (negative).
        const auto relative = -static_cast<LONGLONG>(next > now ? next - now : 0) * 10000;
        FILETIME due{};
        due.dwLowDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(relative));
        due.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(relative) >> 32);
        SetThreadpoolTimer(m_overdueTimer, &due, 0, 0);
    }
    LeaveCriticalSection(&m_overdueLock);
}

VOID CALLBACK zeb6_HalPipeline::OverdueTimerCallback(PTP_CALLBACK_INSTANCE, PVOID context, PTP_TIMER)
{
    auto *pipeline = static_cast<zeb6_HalPipeline *>(context);
    EnterCriticalSection(&pipeline->m_overdueLock);
    // Cleared before the stages are looked at. With the expired time still in place,
    // ScheduleOverdueCheck would take the timer as set and skip any later time.
    pipeline->m_overdueDue = 0;
    LeaveCriticalSection(&pipeline->m_overdueLock);
    pipeline->CancelOverdueCommands();
    // A cancel the device leaves unanswered falls overdue again: the timer is set for it.
    pipeline->ScheduleOverdueCheck();
}

void zeb6_HalPipeline::EnableOverdueTimer(bool enable)
{
    // The flag falls under the lock first, so a callback already running can no longer set the
    // timer again; only then is the timer unset and its callbacks waited for. Calling this with
    // false from the callback itself, or with m_overdueLock held, would deadlock.
    EnterCriticalSection(&m_overdueLock);
    m_overdueEnabled = enable;
    m_overdueDue = 0;
    LeaveCriticalSection(&m_overdueLock);
    if (enable || m_overdueTimer == nullptr)
        return;
    // Nothing looks at the stages once this returns: they may go.
    SetThreadpoolTimer(m_overdueTimer, nullptr, 0, 0);
    WaitForThreadpoolTimerCallbacks(m_overdueTimer, TRUE);
}

void zeb6_HalPipeline::WaitForCommands()
{
    // Both counts matter, since a run can still be under way after its command's bit was cleared.
    // There is no upper limit on the wait: it polls every 10 ms and cancels overdue work so that a
    // lost command can complete.
    while (m_busy.load() != 0 || m_runs.load() != 0)
    {
        CancelOverdueCommands();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool zeb6_HalPipeline::WaitIdle()
{
    WaitForCommands();
    return true;
}

void zeb6_HalPipeline::DestroyStages()
{
    for (zeb6_HalStage *stage : m_stages)
        delete stage;
    m_stages.clear();
}

void zeb6_HalPipeline::FreePalBlocks()
{
    for (ka_p2p_param_buffer &block : m_palBlocks)
    {
        // The blocks must come from the malloc family. Clearing each record lets a second call
        // pass, because freeing null does nothing.
        std::free(const_cast<void *>(block.data));
        block = {};
    }
}

void zeb6_HalPipeline::DestroyPalBuffer()
{
    if (m_palBuffer != nullptr)
        ka_cipf_buffer_destroy(m_palBuffer);
    m_palBuffer = nullptr;
}

bool zeb6_HalPipeline::Destroy()
{
    // No new frame is taken, and nothing is freed while a command still runs or sends its notices.
    m_state = HAL_STATE_IDLE;
    WaitIdle();
    // Stopped before the stages are deleted, because its callback walks m_stages.
    EnableOverdueTimer(false);
    for (uint32_t &role : m_roles)
        role = 0;
    m_rawTemplate = m_secondTemplate = m_stillTemplate = nullptr;
    for (ka_cipf_buffer *&buffer : m_videoTemplates)
        buffer = nullptr;
    if (m_zeb != nullptr)
        m_zeb->destroy();
    if (m_plexa != nullptr)
        m_plexa->destroy();
    if (m_iterator != nullptr)
        ka_cipf_iterator_destroy(m_iterator);
    m_iterator = nullptr;
    for (SlotCopies &copies : m_copies)
    {
        FreeBuffer(copies.input, true);
        FreeBuffer(copies.second, true);
        for (ka_cipf_buffer *output : copies.outputs)
            FreeBuffer(output, true);
        copies = {};
    }
    // The commands let go of their buffers and memory before the stages, the registered buffers
    // and the pipe are destroyed.
    for (zeb6_HalCommand &command : m_commands)
    {
        command.ClearBuffers();
        command.ReleaseFrameMemory();
    }
    DestroyStages();
    UnregisterBuffers();
    // Clear requires that no block is lent. That holds here: the wait saw every busy bit clear,
    // and ReleaseCommand returns the memory before it clears a bit.
    m_lentMemory.Clear();
    if (m_pipe != nullptr)
        ka_cipf_pipe_destroy(m_pipe);
    m_pipe = nullptr;
    DestroyPalBuffer();
    FreePalBlocks();
    m_destroyed = true;
    // The callback is dropped last, so that notices sent by commands finishing during the wait
    // still reach the owner.
    return zeb6_HalPipelineBase::Destroy();
}

uint32_t zeb6_HalPipeline::GetTerminalModeValue(uint32_t)
{
    return 0;
}

bool zeb6_HalPipeline::RequestStageParameters(ka_cipf_stage *stage, uint32_t sequence, uint64_t time)
{
    const uint32_t uid = stage != nullptr ? ka_cipf_stage_get_uid(stage) : 0;
    const HalStageKind kind = HalGetStageKind(uid);
    // Only traced; the request is sent all the same.
    if (kind.counterSlot < 0 && kind.requestType != HAL_REQUEST_PLEXA_PARAMETERS)
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_HalPipeline::RequestStageParameters: stage %#x of no kind", uid);
    ka_p2p_param_buffer *block = kind.palBlock >= 0 ? &m_palBlocks[kind.palBlock] : nullptr;
    CallbackParams params{};
    params.type = kind.requestType;
    params.buffer = block != nullptr ? reinterpret_cast<uintptr_t>(block->data) : 0;
    params.Parametersize = block != nullptr ? block->size : 0;
    params.useCaseFlags = m_request.useCaseFlags;
    // The owner value and the counter are what getRudData stored from the setup answer, so it has
    // to run for the stage before its frame requests do.
    params.ownerValue = m_ownerValue;
    if (kind.counterSlot >= 0)
        params.counter = m_counters[kind.counterSlot];
    params.sequence = sequence;
    params.time = time;
    params.stageUid = uid;
    params.provider = reinterpret_cast<uintptr_t>(m_provider);
    // No answer is asked for, so false here means that no callback is registered.
    if (!SendRequest(&params))
        return false;
    if (block != nullptr)
    {
        // An answer beyond the block would have the controller read past it.
        if (params.Parametersize > MAX_PSYS_PAL_SIZE)
        {
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline: stage %#x parameters of %u bytes refused", uid,
                      params.Parametersize);
            return false;
        }
        block->size = params.Parametersize;
    }
    if (kind.requestType == HAL_REQUEST_PLEXA_PARAMETERS)
    {
        m_plexaMode = params.mode;
        m_plexaReference = params.reference;
    }
    return true;
}

bool zeb6_HalPipeline::getRudData(uint32_t stageUid)
{
    if (m_palBuffer == nullptr)
        return false;
    // The size stays 0, which HalAnswerParameterRequest reads as room for MAX_PSYS_PAL_SIZE bytes.
    CallbackParams params{};
    params.type = HAL_REQUEST_RUD_DATA;
    params.buffer = reinterpret_cast<uintptr_t>(m_palBuffer->payload);
    params.useCaseFlags = m_request.useCaseFlags;
    params.stageUid = stageUid;
    params.provider = reinterpret_cast<uintptr_t>(m_provider);
    // With no callback registered this counts as success, and the PAL buffer keeps its former
    // payload size.
    if (!SendRequest(&params))
        return true;
    // An answer of exactly MAX_PSYS_PAL_SIZE is refused as well, before any of it is stored.
    if (params.Parametersize >= MAX_PSYS_PAL_SIZE)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::getRudData: stage %#x answered %u bytes, above the PAL buffer",
                  stageUid, params.Parametersize);
        return false;
    }
    m_palBuffer->payload_size = params.Parametersize;
    // There is one owner value for the whole pipeline, so the stage asked last decides it, whereas
    // counters are kept by slot and a zero counter leaves the earlier one in place.
    m_ownerValue = params.ownerValue;
    const HalStageKind kind = HalGetStageKind(stageUid);
    if (params.counter != 0 && kind.counterSlot >= 0)
        m_counters[kind.counterSlot] = params.counter;
    return true;
}

void zeb6_HalPipeline::NotifyOwner(uint32_t value)
{
    CallbackParams params{};
    params.type = HAL_REQUEST_INPUT_NOTICE;
    params.value = value;
    SendRequest(&params);
}

void zeb6_HalPipeline::SendStatistics(void *slot, const IsysFrameRecord &frame)
{
    CallbackParams params{};
    params.type = HAL_REQUEST_STATISTICS;
    params.buffer = reinterpret_cast<uintptr_t>(slot);
    // In this request type the fields do not carry what their names say: the size holds the
    // frame's sequence, the owner value its flag, and the counter tells whether the use case is
    // RGB-IR.
    params.Parametersize = frame.sequence;
    HalWritePair(&params.useCaseFlags, frame.itemValue16);
    params.ownerValue = frame.item12Flag;
    params.reserved36 = frame.itemWord32;
    params.counter = (m_request.useCaseFlags & UCFLAG_RGBIR) != 0 ? 1 : 0;
    SendRequest(&params);
}

bool zeb6_HalPipeline::ConvertTimeStamp(IsysFrameRecord *frame)
{
    CallbackParams params{};
    params.type = HAL_REQUEST_TIMESTAMP;
    params.buffer = frame->bufferKey;
    HalWritePair(&params.Parametersize, frame->descriptorValue0);
    uint64_t answer = 0;
    // Only the low byte of the answer counts: 0x101 is a yes, 0x100 a no. On a no the frame keeps
    // its values.
    if (!SendRequest(&params, &answer) || (answer & 0xFF) == 0)
        return false;
    // The converted values come back in the request record itself, so it must be read before it
    // goes out of scope.
    frame->itemValue24 = HalReadPair(&params.useCaseFlags);
    frame->itemValue16 = HalReadPair(&params.ownerValue);
    return true;
}

void zeb6_HalPipeline::SendFrameDone(const IsysFrameRecord &frame, bool dropped)
{
    HalFrameDoneParams params{};
    params.type = HAL_REQUEST_FRAME_DONE;
    params.value = dropped ? HAL_FRAME_DONE_DROPPED : 0;
    params.record = frame;
    // Counted whether or not a callback is registered; a dropped frame counts in both totals.
    ++m_framesDone;
    if (dropped)
    {
        ++m_framesDropped;
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_HalPipeline: frame %u dropped", frame.sequence);
    }
    // This record is a different type from CallbackParams, so the receiver has to look at the type
    // field before it reads anything else.
    SendRequest(reinterpret_cast<CallbackParams *>(&params));
}

void zeb6_HalPipeline::SendAuxiliaryOutput(uint64_t address, uint32_t sequence)
{
    CallbackParams params{};
    params.type = HAL_REQUEST_AUX_OUTPUT;
    params.buffer = address;
    params.Parametersize = sequence;
    SendRequest(&params);
}

zeb6_HalPipelineAsyncExecute::zeb6_HalPipelineAsyncExecute(IHalPipelineOwner *owner, IImagingPipeController *zeb,
                                                           IImagingPipeController *plexa)
    : zeb6_HalPipeline(owner, zeb, plexa)
{
    // Set after the base constructor, so it replaces the default of 2; the still and sequence
    // flags in Create can still override it.
    m_depth = 6;
}

bool zeb6_HalPipelineAsyncExecute::Create(const StreamRequest *request)
{
    if (!zeb6_HalPipeline::Create(request))
        return false;
    // The request below goes to the first stage, which exists only once the base Create has
    // succeeded.
    if (m_stages.empty() || m_stages.front()->FrameworkStage() == nullptr)
        return false;
    // The first frame finds its parameters ready.
    return RequestStageParameters(m_stages.front()->FrameworkStage(), 0, 0);
}

uint32_t zeb6_HalPipelineAsyncExecute::GetTerminalModeValue(uint32_t kind)
{
    // Only kinds 0 and 3 differ from the base class's 0. For kind 3 a transformValue of 15 gives 0
    // and any other value gives 8.
    if (kind == 0)
        return m_request.twoInputSelector != 0 ? 1 : 0;
    if (kind == 3)
        return m_request.transformValue == 15 ? 0 : 8;
    return 0;
}
