#include "hal/HalStage.h"

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_iterator.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_property.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_buffer.h"
#include "common/Tracing.h"
#include "hal/HalCommand.h"
#include "hal/HalPipeline.h"
#include "pipe/pipe_controller.h"

namespace
{
constexpr uint32_t kPlexaReferenceProperty = 0x42494253;
constexpr int32_t kNoStatistics = -64;

ka_cipf_iteration *FirstIteration(zeb6_HalPipeline *pipeline)
{
    return pipeline->Iterator() != nullptr ? ka_cipf_iterator_get_first(pipeline->Iterator()) : nullptr;
}

bool IsLineBufferStage(uint32_t uid)
{
    return uid == 0xB74730 || uid == 0xB94730 || uid == 0xBB4730 || uid == 0xC64730 || uid == 0xC74730;
}

bool IsSisNotifier(uint32_t uid)
{
    return uid == 0x894730 || uid == 0x9C4730 || uid == 0xAE4730 || uid == 0xC24730 || uid == 0xBB4730;
}
} // namespace

HalStageClass HalStageClassFor(uint32_t uid, uint32_t useCaseFlags, bool hasInfraredRole)
{
    const bool still = (useCaseFlags & UCFLAG_STILL_MASK) != 0;
    if (uid == HAL_STAGE_PLEXA)
        return HalStageClass::Plexa;
    if (IsLineBufferStage(uid))
    {
        if (still)
            return HalStageClass::Still;
        if (hasInfraredRole && (useCaseFlags & UCFLAG_CHAINED_OBSERVERS) != 0)
            return HalStageClass::IRRGBISALB;
        return HalStageClass::ISALB;
    }
    if (uid == 0xBD4730 || uid == 0xC44730)
    {
        if (useCaseFlags == UCFLAG_CHAINED_OBSERVERS)
            return HalStageClass::None;
        return still ? HalStageClass::Still : HalStageClass::BB;
    }
    return HalStageClass::Unknown;
}

zeb6_HalStage::zeb6_HalStage(ka_cipf_stage *stage, zeb6_HalPipeline *pipeline, DWORD parentQueue)
    : m_pipeline(pipeline), m_stage(stage)
{
    if (SUCCEEDED(MFAllocateSerialWorkQueue(parentQueue, &m_queue)))
        m_queueAllocated = true;
    else
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalStage: no serial queue on queue %lu for stage %#x",
                  static_cast<unsigned long>(parentQueue), Uid());
}

zeb6_HalStage::~zeb6_HalStage()
{
    if (m_deadline != nullptr)
        RtwqCancelDeadline(m_deadline);
    if (m_queueAllocated)
        MFUnlockWorkQueue(m_queue);
}

uint32_t zeb6_HalStage::Uid() const
{
    return m_stage != nullptr ? ka_cipf_stage_get_uid(m_stage) : 0;
}

uint32_t zeb6_HalStage::ProgramGroup() const
{
    const uint32_t uid = Uid();
    return (uid & 0xFFFF) == 0x4730 ? uid >> 16 : 0;
}

bool zeb6_HalStage::Admit(IHalCommand *command)
{
    if (!m_feedsBack)
        return true;
    std::lock_guard<std::mutex> lock(m_holdLock);
    if (m_held == nullptr || m_held == command)
    {
        m_held = command;
        return true;
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_HalStage pg %u frame %u: kept until the frame before completes", ProgramGroup(),
              command->GetSequence());
    m_kept.push_back(command);
    return false;
}

void zeb6_HalStage::ReleaseHold(const IHalCommand *command)
{
    if (!m_feedsBack)
        return;
    IHalCommand *next = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_holdLock);
        if (command == nullptr || m_held != command)
            return;
        // The stage goes to the next command kept, so that no command that comes later runs ahead of it.
        if (!m_kept.empty())
        {
            next = m_kept.front();
            m_kept.pop_front();
        }
        m_held = next;
    }
    if (next != nullptr && !next->Submit())
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalStage pg %u frame %u: post failed", ProgramGroup(), next->GetSequence());
        static_cast<zeb6_HalCommand *>(next)->EndFailed();
    }
}

bool zeb6_HalStage::RunCmd(IHalCommand *command)
{
    const uint32_t sequence = command->GetSequence();
    m_pipeline->Lock(ProgramGroup(), "zeb6_HalStage::RunCmd");
    ka_cipf_iteration *iteration = FirstIteration(m_pipeline);
    bool ok = command->SetIterationBuffers(iteration, m_stage);
    int32_t status = ok ? m_controller->configureStage(Uid(), iteration, m_palBlock) : -1;
    if (status != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalStage::RunCmd pg %u frame %u: configure %d", ProgramGroup(), sequence,
                  status);
        ok = false;
    }
    else
    {
        m_stage->client_context = command;
        status = ka_cipf_stage_execute(m_stage);
        ok = status == 0;
        if (!ok)
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalStage::RunCmd pg %u frame %u: execute %d", ProgramGroup(), sequence,
                      status);
    }
    m_pipeline->Unlock(ProgramGroup(), "zeb6_HalStage::RunCmd");
    if (ok)
        m_pipeline->ScheduleOverdueCheck();
    return ok;
}

bool zeb6_HalStage::Wait(const IHalCommand *command)
{
    const int32_t status = ka_cipf_stage_wait(m_stage);
    if (status != 0)
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalStage::Wait pg %u: %d", ProgramGroup(), status);
    // The device is done with the frame (or the frame is lost to it): the next frame may be configured.
    ReleaseHold(command);
    return status == 0;
}

bool zeb6_HalStage::CompletePrevious(IHalCommand *command)
{
    return command->CompletePreviousStage();
}

bool zeb6_HalStage::RequestParameters(IHalCommand *command, uint32_t sequence)
{
    return m_pipeline->RequestStageParameters(m_stage, sequence, command->GetInput()->slots[0].itemValue24);
}

bool zeb6_HalStage::StillCompletion(IHalCommand *command)
{
    const IsysFrameRecord frame = command->GetInput()->slots[0];
    void *slot = command->GetStatisticsSlot();
    const uint32_t sequence = command->GetSequence();
    if (!Wait(command))
        return false;
    // The wait let the next frame's command configure the stage: the decode reads the stage's parameter tables and
    // payloads, which that configuration and the next parameter request write under the pipeline's lock.
    m_pipeline->Lock(ProgramGroup(), "zeb6_HalStage::StillCompletion");
    const int32_t status =
        m_controller->decodeStatistics(FirstIteration(m_pipeline), Uid(),
                                       static_cast<ka_p2p_decode_cache_output *>(slot), static_cast<int32_t>(sequence));
    m_pipeline->Unlock(ProgramGroup(), "zeb6_HalStage::StillCompletion");
    if (status == 0)
    {
        m_pipeline->SendStatistics(slot, frame);
        return true;
    }
    if (status == kNoStatistics)
        return true;
    DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalStage pg %u frame %u: statistics %d", ProgramGroup(), sequence, status);
    return false;
}

bool zeb6_HalBBStage::PreRunCmd(IHalCommand *command)
{
    return CompletePrevious(command) && RequestParameters(command, command->GetSequence());
}

bool zeb6_HalBBStage::OnCommandCompletion(IHalCommand *command)
{
    return Wait(command);
}

bool zeb6_HalStillStage::PreRunCmd(IHalCommand *command)
{
    if (!CompletePrevious(command))
        return false;
    m_pipeline->Lock(ProgramGroup(), "zeb6_HalStillStage::PreRunCmd");
    const bool ok = RequestParameters(command, command->GetSequence());
    m_pipeline->Unlock(ProgramGroup(), "zeb6_HalStillStage::PreRunCmd");
    return ok;
}

bool zeb6_HalStillStage::OnCommandCompletion(IHalCommand *command)
{
    return StillCompletion(command);
}

bool zeb6_HalPlexaStage::RunCmd(IHalCommand *command)
{
    const uint32_t sequence = command->GetSequence();
    m_pipeline->Lock(0, "zeb6_HalPlexaStage::RunCmd");
    const uint32_t mode = m_pipeline->PlexaMode();
    m_stage->skip_processing = (mode == 0 || mode == 4) ? 1 : 0;
    bool ok = true;
    if (m_stage->skip_processing == 0)
    {
        const uint64_t reference = m_pipeline->TakePlexaReference();
        if (reference != 0)
        {
            ka_cipf_property *property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_REFERENCE);
            ok = property != nullptr &&
                 ka_cipf_property_set_value_reference(property, reinterpret_cast<void *>(reference)) == 0 &&
                 ka_cipf_stage_set_property_by_uid(m_stage, kPlexaReferenceProperty, property) == 0;
            ka_cipf_property_destroy(property);
        }
    }
    ka_cipf_iteration *iteration = FirstIteration(m_pipeline);
    if (ok)
        ok = command->SetIterationBuffers(iteration, m_stage);
    int32_t status = ok ? m_controller->configureStages(iteration, m_palBlock) : -1;
    if (status == 0)
    {
        m_stage->client_context = command;
        status = ka_cipf_stage_execute(m_stage);
    }
    if (status != 0)
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPlexaStage::RunCmd frame %u: %d", sequence, status);
    m_pipeline->Unlock(0, "zeb6_HalPlexaStage::RunCmd");
    return status == 0;
}

bool zeb6_HalPlexaStage::PostRunCmd(IHalCommand *command)
{
    return command->NextStage();
}

bool zeb6_HalISALBStage::PostRunCmd(IHalCommand *command)
{
    // The next frame's parameters go into the stage's parameter block, which the completion of the frame before
    // reads to decode its statistics (under the pipeline lock): written under it too.
    m_pipeline->Lock(ProgramGroup(), "zeb6_HalISALBStage::PostRunCmd");
    RequestParameters(command, command->GetSequence() + 1);
    m_pipeline->Unlock(ProgramGroup(), "zeb6_HalISALBStage::PostRunCmd");
    return true;
}

bool zeb6_HalISALBStage::OnCommandCompletion(IHalCommand *command)
{
    const uint32_t sequence = command->GetSequence();
    // A frame the PSYS did not finish has no statistics to hand on, and goes no further.
    const bool waited = Wait(command);
    m_pipeline->Lock(ProgramGroup(), "zeb6_HalISALBStage::OnCommandCompletion");
    ka_cipf_iteration *iteration = FirstIteration(m_pipeline);
    command->SetIterationBuffers(iteration, m_stage);
    ka_p2p_decode_cache_output statistics{};
    const int32_t status =
        waited ? m_controller->decodeStatistics(iteration, Uid(), &statistics, static_cast<int32_t>(sequence)) : -1;
    if (waited && m_pipeline->Request().twoInputSelector != 0)
    {
        m_pipeline->ConvertTimeStamp(&command->GetInput()->slots[0]);
        command->UpdateBufferTimeStamp();
    }
    if (status == 0)
        m_pipeline->SendStatistics(&statistics, command->GetInput()->slots[0]);
    m_pipeline->Unlock(ProgramGroup(), "zeb6_HalISALBStage::OnCommandCompletion");
    if (!waited || (status != 0 && status != kNoStatistics))
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalISALBStage pg %u frame %u: wait %d, statistics %d", ProgramGroup(),
                  sequence, waited ? 1 : 0, status);
        return false;
    }
    if (m_pipeline->HasSis() && IsSisNotifier(Uid()))
        m_pipeline->NotifySISBuffer(command);
    return true;
}

bool zeb6_HalIRRGBISALBStage::OnCommandCompletion(IHalCommand *command)
{
    const IsysFrameRecord first = command->GetInput()->slots[0];
    ka_cipf_buffer *buffer = command->GetInfraredBuffer();
    void *os = nullptr;
    if (buffer == nullptr || ka_cipf_buffer_query_reference(buffer, KA_CIPF_REFERENCE_PLATFORM, &os) != 0 ||
        os == nullptr)
    {
        ka_cipf_frame *frame = buffer != nullptr ? ka_cipf_buffer_get_frame_ref(buffer) : nullptr;
        os = frame != nullptr && frame->plane_count > 0 ? frame->planes[0].pointer : nullptr;
    }
    if (os == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalIRRGBISALBStage frame %u: no infrared memory", first.sequence);
        return false;
    }
    auto *memory = static_cast<ka_cipr_buffer *>(os);
    IsysFrameRecord infrared{};
    infrared.descriptorValue8 = reinterpret_cast<uintptr_t>(memory->cpu_ptr);
    infrared.bufferValue = memory->handle;
    infrared.descriptorWord24 = memory->size;
    infrared.sequence = first.sequence;
    infrared.itemValue16 = first.itemValue16;
    infrared.itemValue24 = first.itemValue24;
    infrared.item12Flag = first.item12Flag;
    infrared.descriptor48Flag = first.descriptor48Flag;
    if (m_pipeline->Owner() != nullptr)
        m_pipeline->Owner()->ForwardToChainedObservers(infrared);
    if (!zeb6_HalISALBStage::OnCommandCompletion(command))
        return false;
    if (first.item12Flag == 0)
        return true;
    ka_cipf_terminal *terminal = ka_cipf_pipe_get_terminal_by_uid(m_pipeline->Pipe(), 0xBD4731);
    ka_cipf_buffer *current = terminal != nullptr ? ka_cipf_terminal_get_current_buffer(terminal) : nullptr;
    if (current == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalIRRGBISALBStage frame %u: no buffer on 0xBD4731", first.sequence);
    else
        DmftTrace(DMFT_TRACE_INFO, "zeb6_HalIRRGBISALBStage frame %u: infrared frame ends here", first.sequence);
    return false;
}

bool zeb6_HalDummyStage::PostRunCmd(IHalCommand *command)
{
    DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_HalDummyStage::PostRunCmd frame %u", command->GetSequence());
    if (!CompletePrevious(command))
        return false;
    // Completed here, once: a false release must not complete the frame a second time.
    command->CompleteHalCommand();
    return true;
}
