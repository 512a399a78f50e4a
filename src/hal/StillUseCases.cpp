/*
 * Puts a gate in front of the base class's frame collection: a still runs only if the frame's kind
 * fits and the owner agrees. OnNewInput collects, checks and asks through ConfirmStill; a no ends
 * in Refuse, a yes leaves the frames for TriggerPipeline. The pending count is shared by both
 * paths and is atomic because it is changed outside m_inputLock. The raw use case bypasses slots
 * and pipeline altogether.
 */
#include "hal/StillUseCases.h"

#include "common/Tracing.h"

#include <new>

// The name selects the pipe queried in the graph. Base constructors run first, so a derived
// still's name replaces this one.
zeb6_STILLUseCase::zeb6_STILLUseCase(const StreamRequest *request) : zeb6_PSysUseCase(request)
{
    m_name = "still";
}

zeb6_PlexaUseCase::zeb6_PlexaUseCase(const StreamRequest *request) : zeb6_STILLUseCase(request)
{
    m_name = "burst";
}

zeb6_TNR7usUseCase::zeb6_TNR7usUseCase(const StreamRequest *request) : zeb6_STILLUseCase(request)
{
    m_name = "stilltnr";
}

zeb6_HDRUseCase::zeb6_HDRUseCase(const StreamRequest *request) : zeb6_STILLUseCase(request)
{
    m_name = "stillnotnr";
}

zeb6_RGBIRUseCase::zeb6_RGBIRUseCase(const StreamRequest *request) : zeb6_PSysUseCase(request)
{
    m_name = "ir";
    (void)m_unusedCounter;
}

// Drops every pending still, not just one, along with the collected frames.
void zeb6_STILLUseCase::Refuse()
{
    m_pendingStills.exchange(0);
    CleanupInputDescriptor();
}

bool zeb6_STILLUseCase::ConfirmStill(const IsysFrameRecord *record)
{
    // Slot 0 is copied so that the lock is free while the owner is asked.
    IsysFrameRecord first{};
    {
        std::lock_guard<std::mutex> lock(m_inputLock);
        first = m_inputs[0];
    }
    const bool take = SendOwnerMessage(HAL_REQUEST_STILL_DECISION, 0, &first);
    DmftTrace(DMFT_TRACE_INFO, "%s still: flags 0x%x pending %u kind %u answer %u", m_name.c_str(), m_flags,
              m_pendingStills.load(), record->captureMode, take ? 1u : 0u);
    if (!take)
        return false;
    if (record->accepted != 0)
    {
        // Another use case takes the same frame: the transform is told so through the pipeline.
        if (auto *pipeline = dynamic_cast<zeb6_HalPipeline *>(m_pipeline))
            pipeline->NotifyOwner(record->sequence);
        else
            SendOwnerMessage(HAL_REQUEST_INPUT_NOTICE, record->sequence, nullptr);
    }
    return true;
}

bool zeb6_STILLUseCase::OnNewInput(IsysFrameRecord *record)
{
    UcScope scope(GateName());
    if (record == nullptr)
        return false;
    const bool complete = CollectInputBuffer(record);
    // Tested after collecting, so that a frame of the wrong kind is already in a slot and Refuse
    // can hand it back.
    if (!AcceptsKind(record->captureMode))
    {
        Refuse();
        return false;
    }
    if (complete)
    {
        if (ConfirmStill(record))
            return true;
        Refuse();
        return false;
    }
    if (record->accepted == 0)
        return false;
    // Another use case took this frame, so a set still short here is given up: with two needed and
    // one held, 1 < 2 and the frame goes back.
    if (InputCount() >= m_inputsNeeded)
        return false;
    DmftTrace(DMFT_TRACE_INFO, "zeb6_STILLUseCase::OnNewInput partial set of a taken frame released");
    CleanupInputDescriptor();
    return false;
}

bool zeb6_TNR7usUseCase::OnNewInput(IsysFrameRecord *record)
{
    UcScope scope("zeb6_TNR7usUseCase::OnNewInput");
    if (record == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_inputLock);
        // A frame still held from a trigger that never came goes back first.
        if (m_inputs[0].bufferValue != 0)
            ReleaseFrame(m_inputs[0]);
        m_inputs[0] = *record;
        m_inputs[0].accepted = 0;
        // Set, not incremented: a replaced frame leaves the count at 1. The record's inputSlot is
        // ignored.
        m_inputCount = 1;
    }
    if (AcceptsKind(record->captureMode) && ConfirmStill(record))
        return true;
    Refuse();
    return false;
}

bool zeb6_STILLUseCase::TriggerPipeline()
{
    UcScope scope("zeb6_STILLUseCase::TriggerPipeline");
    HalFrameInput input{};
    if (!TakeInputs(&input))
        return false;
    if (m_pipeline != nullptr && m_pipeline->StartRunning(&input))
    {
        UINT32 pending = m_pendingStills.load();
        // Counts down by one without passing zero: 3 becomes 2, 0 stays 0. A failed exchange
        // reloads pending, so a Refuse that zeroes it meanwhile ends the loop.
        while (pending != 0 && !m_pendingStills.compare_exchange_weak(pending, pending - 1))
        {
        }
        return true;
    }
    const UINT32 sequence = input.slots[0].sequence;
    ReleaseInputs(input);
    SendOwnerMessage(HAL_REQUEST_STILL_FAILED, sequence, nullptr);
    return false;
}

zeb6_HalPipeline *zeb6_STILLUseCase::NewPipeline()
{
    return new (std::nothrow) zeb6_HalPipeline(this);
}

bool zeb6_STILLUseCase::UCCreatePipeline(StreamRequest *request)
{
    UcScope scope("zeb6_STILLUseCase::UCCreatePipeline");
    // Unlike the base, uses the embedded query object and fails when the terminal query does.
    const bool ok = CreatePipelineFromGraph(request, false, true);
    if (!ok)
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_STILLUseCase::UCCreatePipeline %s failed, flags 0x%x", m_name.c_str(),
                  m_flags);
    return ok;
}

bool zeb6_RAWUseCase::OnNewInput(IsysFrameRecord *record)
{
    UcScope scope("zeb6_RAWUseCase::OnNewInput");
    if (record == nullptr)
        return false;
    ++s_framesTakenOffRoad;
    // The sample goes out before frame done, which gives the frame back to the owner.
    SendOwnerMessage(HAL_REQUEST_RAW_SAMPLE, 0, record);
    SendOwnerMessage(HAL_REQUEST_FRAME_DONE, 0, record);
    return true;
}

// Null also means a failed allocation. The caller owns the result.
zeb6_PSysUseCase *NewUseCaseOfType(UINT32 type, const StreamRequest *request)
{
    switch (type)
    {
    case UC_TYPE_VIDEO:
        return new (std::nothrow) zeb6_PSysUseCase(request);
    case UC_TYPE_STILL:
        return new (std::nothrow) zeb6_STILLUseCase(request);
    case UC_TYPE_RGBIR:
        return new (std::nothrow) zeb6_RGBIRUseCase(request);
    case UC_TYPE_BURST:
        return new (std::nothrow) zeb6_PlexaUseCase(request);
    case UC_TYPE_TNR7_STILL:
        return new (std::nothrow) zeb6_TNR7usUseCase(request);
    case UC_TYPE_HDR:
        return new (std::nothrow) zeb6_HDRUseCase(request);
    case UC_TYPE_RAW:
        return new (std::nothrow) zeb6_RAWUseCase(request);
    default:
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_CreateUseCase type %u unknown", type);
        return nullptr;
    }
}
