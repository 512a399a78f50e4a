/*
 * Moves one frame through a pipeline's stages: a command keeps a cursor into its stage list and
 * posts itself, through one reusable work item, to the queue of the stage under the cursor.
 * AsyncRun then runs on that queue, asks the stage to admit the command and runs the stage's
 * steps; a completion report reaches OnStageDone, which advances the cursor and posts again.
 * SetInput fills the buffers already bound, so binding comes first. A frame ends in
 * CompleteHalCommand, with EndFailed marking it failed beforehand, and from then on the command
 * may belong to another frame.
 */
#include "hal/HalCommand.h"

#include <algorithm>
#include <cstring>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_iterator.h"
#include "cipf/cipf_stage.h"
#include "cipr/ka_cipr_buffer.h"
#include "common/Tracing.h"
#include "hal/HalFrameMemoryPool.h"
#include "hal/HalPipeline.h"
#include "hal/HalStage.h"
#include "hal/PlatformInfo.h"

namespace OsServices
{
// The creator holds the first reference and the async result takes another on this callback. If
// the result can't be made, the item still exists, but Post refuses with E_OUTOFMEMORY.
WorkQueueItem::WorkQueueItem(IWorkqueueTask *task, DWORD queue, ULONG priority)
    : m_queue(queue), m_task(task), m_priority(priority)
{
    if (FAILED(MFCreateAsyncResult(nullptr, this, nullptr, &m_result)))
        m_result = nullptr;
}

WorkQueueItem::~WorkQueueItem()
{
    if (m_result != nullptr)
        m_result->Release();
}

STDMETHODIMP WorkQueueItem::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    // Both interface ids lead to the same pointer, and the caller gets a reference of its own with
    // it.
    if (riid == IID_IUnknown || riid == IID_IMFAsyncCallback)
    {
        *ppv = static_cast<IMFAsyncCallback *>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) WorkQueueItem::AddRef()
{
    return ++m_references;
}

STDMETHODIMP_(ULONG) WorkQueueItem::Release()
{
    // The count is kept in a local because the member is gone once the object has deleted itself.
    ULONG count = --m_references;
    if (count == 0)
        delete this;
    return count;
}

STDMETHODIMP WorkQueueItem::GetParameters(DWORD *pdwFlags, DWORD *pdwQueue)
{
    if (pdwFlags == nullptr || pdwQueue == nullptr)
        return E_POINTER;
    // Queue 0 means nothing has been posted yet. E_NOTIMPL is a permitted answer here and makes
    // Media Foundation use its default behaviour.
    if (m_queue.load() == 0)
        return E_NOTIMPL;
    *pdwFlags = 0;
    *pdwQueue = m_queue.load();
    return S_OK;
}

STDMETHODIMP WorkQueueItem::Invoke(IMFAsyncResult *pAsyncResult)
{
    if (pAsyncResult == nullptr)
        return E_POINTER;
    // Only the item's own result is accepted, so the task never runs for a result made by someone
    // else.
    if (pAsyncResult != m_result)
        return E_INVALIDARG;
    if (m_task != nullptr)
        m_task->AsyncRun(pAsyncResult);
    return S_OK;
}

void WorkQueueItem::ReleaseResult()
{
    if (m_result != nullptr)
        m_result->Release();
    // Cleared so that neither the destructor nor a second call releases it again, and so that a
    // later Post is refused.
    m_result = nullptr;
}

HRESULT WorkQueueItem::Post(DWORD queue, ULONG priority)
{
    if (m_result == nullptr)
        return E_OUTOFMEMORY;
    // Stored before the work item is put, so that GetParameters already names this post's queue
    // when it is asked.
    m_queue = queue;
    m_priority = priority;
    return MFPutWorkItemEx2(queue, static_cast<LONG>(priority), m_result);
}
} // namespace OsServices

namespace
{
// Finds the memory a buffer currently stands for. The platform reference comes first because
// SetInput and LendMemory point it at other memory for a frame; only without one does the buffer's
// first plane answer. Null when the buffer is null or neither route gives platform memory.
ka_cipr_buffer *PlatformBufferOf(ka_cipf_buffer *buffer)
{
    void *os = nullptr;
    if (buffer == nullptr || ka_cipf_buffer_query_reference(buffer, KA_CIPF_REFERENCE_PLATFORM, &os) != 0)
    {
        ka_cipf_frame *frame = buffer != nullptr ? ka_cipf_buffer_get_frame_ref(buffer) : nullptr;
        if (frame == nullptr || frame->plane_count == 0 || frame->planes[0].tag != KA_CIPF_BUFFER_TAG_PLATFORM)
            return nullptr;
        os = frame->planes[0].pointer;
    }
    return static_cast<ka_cipr_buffer *>(os);
}

// Copies bytes instead of storing through a cast pointer, so the offset needs no alignment. The
// caller picks T to fit the field: the kind at 12 and the next kind at 13 are one byte each, and a
// wider type at 12 would overwrite 13.
template <class T> void Put(uint8_t *description, uint32_t offset, T value)
{
    std::memcpy(description + offset, &value, sizeof(value));
}
} // namespace

// Queue 0 is only a placeholder: Submit passes the real queue of the current stage with every
// post.
zeb6_HalCommand::zeb6_HalCommand() : m_item(new OsServices::WorkQueueItem(this, 0, 1))
{
}

zeb6_HalCommand::~zeb6_HalCommand()
{
    // The order matters: dropping the result gives up its reference on the item, and the release
    // after it gives up the creator's, which lets the item delete itself.
    m_item->ReleaseResult();
    m_item->Release();
}

bool zeb6_HalCommand::Init(zeb6_HalPipeline *pipeline)
{
    m_pipeline = pipeline;
    m_cursor = 0;
    m_failed = false;
    // The stage pointers are copied, not owned. Bound buffers, lent blocks and registered frame
    // memory are left as they are.
    m_stages.assign(pipeline->Stages().begin(), pipeline->Stages().end());
    return true;
}

// Forgets the pointers without destroying any buffer. Blocks still on loan and registered frame
// memory are kept in lists of their own and aren't touched here.
void zeb6_HalCommand::ClearBuffers()
{
    m_buffers.clear();
    m_lentBuffers.clear();
    m_inputBuffer = m_secondInput = m_infrared = nullptr;
    m_sis[0] = m_sis[1] = nullptr;
    m_outputs[0] = m_outputs[1] = m_outputs[2] = nullptr;
}

// A kept registration matches only if both address and size agree; the same address with another
// size is registered anew. With eight kept, a ninth first destroys the one at the back, which is
// the one unused for longest.
ka_cipr_buffer *zeb6_HalCommand::FrameMemoryAt(uint64_t address, uint32_t size)
{
    for (auto it = m_frameMemory.begin(); it != m_frameMemory.end(); ++it)
        if (it->address == address && it->size == size)
        {
            // Moves just this entry to the front and keeps the order of the rest: a hit on C in A,
            // B, C gives C, A, B.
            std::rotate(m_frameMemory.begin(), it, it + 1);
            return m_frameMemory.front().os;
        }
    ka_cipr_memory_device *device = m_pipeline != nullptr ? m_pipeline->PsysMemory() : nullptr;
    if (device == nullptr)
        return nullptr;
    // The command's frame before this one is done: none of the kept registrations is in use.
    if (m_frameMemory.size() >= kFrameMemoryKept)
    {
        ka_cipr_buffer_destroy(m_frameMemory.back().os);
        m_frameMemory.pop_back();
    }
    void *memory = reinterpret_cast<void *>(static_cast<uintptr_t>(address));
    const ka_cipr_memory user{size, memory, 0, KA_CIPR_MEMORY_CPU_PTR, nullptr};
    // The buffer is created around the driver's memory rather than new memory. The device flags go
    // in the upper 16 bits of the flags word, the same place LendMemory reads them from.
    ka_cipr_buffer *os = ka_cipr_buffer_create(size, KA_CIPR_MEMORY_CPU_PTR | (kInputDeviceFlags << 16), &user);
    if (os == nullptr)
        return nullptr;
    // A registration enters the list only after the device has accepted it, so a refused address
    // is tried again the next time it comes.
    if (ka_cipr_memory_device_migrate_buffer(device, os) != 0)
    {
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_HalCommand: frame memory %p not registered with the device", memory);
        ka_cipr_buffer_destroy(os);
        return nullptr;
    }
    m_frameMemory.insert(m_frameMemory.begin(), FrameMemory{address, size, os});
    return os;
}

void zeb6_HalCommand::ReleaseFrameMemory()
{
    for (FrameMemory &kept : m_frameMemory)
        ka_cipr_buffer_destroy(kept.os);
    m_frameMemory.clear();
}

// Takes a copy of the input, then writes the frame's values into every bound frame buffer, outputs
// included. A false return can leave the earlier buffers already changed.
bool zeb6_HalCommand::SetInput(const HalFrameInput *input)
{
    if (input == nullptr)
        return false;
    m_input = *input;
    // Later loops index the slots by this count, so it is held to the size of the array.
    if (m_input.count > HAL_FRAME_INPUTS)
        m_input.count = HAL_FRAME_INPUTS;
    const IsysFrameRecord &first = m_input.slots[0];
    for (ka_cipf_buffer *buffer : m_buffers)
    {
        if (buffer == nullptr || buffer->payload_tag != KA_CIPF_BUFFER_TAG_FRAME)
            continue;
        ka_cipr_buffer *os = PlatformBufferOf(buffer);
        ka_cipf_frame *frame = ka_cipf_buffer_get_frame_ref(buffer);
        if (os == nullptr || frame == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalCommand::SetInput frame %u: buffer without memory", first.sequence);
            return false;
        }
        if (buffer == m_inputBuffer || buffer == m_secondInput)
        {
            // A pipe with a second input bound needs a second record; without this check slot 1
            // would be read although the caller didn't supply it.
            if (buffer == m_secondInput && m_input.count < 2)
            {
                DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalCommand::SetInput frame %u: one input for a two-input pipe",
                          first.sequence);
                return false;
            }
            const IsysFrameRecord &frameRecord = m_input.slots[buffer == m_inputBuffer ? 0 : 1];
            // The raw frame's memory is the driver's: the input copy names it by the frame's address.
            Put<uint64_t>(frame->description, HAL_FRAME_DESC_MEMORY, frameRecord.descriptorValue8);
            // The input's own memory, the one it was made with (the device reads the input through the buffer's
            // platform reference, which a frame read in place points elsewhere).
            ka_cipr_buffer *own = frame->plane_count != 0 && frame->planes[0].tag == KA_CIPF_BUFFER_TAG_PLATFORM
                                      ? static_cast<ka_cipr_buffer *>(frame->planes[0].pointer)
                                      : os;
            // The input's own memory is the default; only a large enough frame that the device
            // accepts replaces it.
            ka_cipr_buffer *read = own;
            const bool named = frameRecord.descriptorValue8 != 0 && frameRecord.descriptorWord24 != 0;
            // A raw frame of fewer bytes than the input is sized for (a sensor mode other than the one the pipe was
            // built on) fills only the start of it: the rest of what the device reads is not of this frame.
            if (frameRecord.descriptorWord24 != 0 && frameRecord.descriptorWord24 < own->size)
            {
                DmftTrace(DMFT_TRACE_WARNING, "zeb6_HalCommand::SetInput frame %u: %u bytes for an input of %llu",
                          frameRecord.sequence, frameRecord.descriptorWord24,
                          static_cast<unsigned long long>(own->size));
                // The device reads only memory registered with it: the frame goes into the input's own memory.
                if (named && own->cpu_ptr != nullptr)
                    std::memcpy(own->cpu_ptr,
                                reinterpret_cast<const void *>(static_cast<uintptr_t>(frameRecord.descriptorValue8)),
                                frameRecord.descriptorWord24);
            }
            else if (named)
            {
                // A frame that holds the whole input is read where the driver put it: its memory is registered with
                // the device once (the driver hands the same buffers out again) and the input names it for this
                // frame. Memory the device refuses is read through the input's own, a copy.
                read = FrameMemoryAt(frameRecord.descriptorValue8, own->size);
                if (read == nullptr)
                {
                    read = own;
                    if (own->cpu_ptr != nullptr)
                        std::memcpy(
                            own->cpu_ptr,
                            reinterpret_cast<const void *>(static_cast<uintptr_t>(frameRecord.descriptorValue8)),
                            own->size);
                }
            }
            // Compared with what the buffer names now, not with its own memory. If the last frame
            // was read in place and this one is copied, the reference still points at the old
            // driver memory and must be set back to the input's own.
            if (read != os && ka_cipf_buffer_add_reference(buffer, KA_CIPF_REFERENCE_PLATFORM, read) != 0)
            {
                DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalCommand::SetInput frame %u: input not named", first.sequence);
                return false;
            }
        }
        // These values come from slot 0 for every buffer, the second input too, so a pair travels
        // under the first frame's sequence and times.
        Put<uint32_t>(frame->description, HAL_FRAME_DESC_SEQUENCE, first.sequence);
        Put<uint8_t>(frame->description, HAL_FRAME_DESC_KIND, first.item12Flag);
        Put<uint8_t>(frame->description, HAL_FRAME_DESC_KIND_NEXT, first.descriptor48Flag);
        Put<uint64_t>(frame->description, HAL_FRAME_DESC_TIMESTAMP, first.itemValue16);
        Put<uint64_t>(frame->description, HAL_FRAME_DESC_TIME2, first.itemValue24);
        Put<uint32_t>(frame->description, HAL_FRAME_DESC_WORD, first.itemWord32);
    }
    return true;
}

IHalCmdProcessor *zeb6_HalCommand::CurrentStage() const
{
    if (m_cursor < 0 || static_cast<size_t>(m_cursor) >= m_stages.size())
        return nullptr;
    return m_stages[m_cursor];
}

// With three stages the cursor may go from 0 to 1 and from 1 to 2; at 2 the call fails without
// ending the frame. A failed post does end it.
bool zeb6_HalCommand::NextStage()
{
    if (m_stages.empty() || static_cast<size_t>(m_cursor) + 1 >= m_stages.size())
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalCommand::NextStage frame %u: already at the last stage", GetSequence());
        return false;
    }
    // Advanced before the post because Submit takes the queue from the stage under the cursor.
    ++m_cursor;
    if (Submit())
        return true;
    // Nobody else would ever complete the frame: it ends here, failed, and its slot is free again.
    DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalCommand::NextStage frame %u: post to stage %d failed", GetSequence(),
              m_cursor);
    EndFailed();
    return false;
}

void zeb6_HalCommand::EndFailed()
{
    // Set first, because CompleteHalCommand copies the flag for the notice before it releases the
    // command.
    m_failed = true;
    CompleteHalCommand();
}

bool zeb6_HalCommand::OnStageDone(uint64_t index)
{
    DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_HalCommand::OnStageDone frame %u slot %llu", GetSequence(),
              static_cast<unsigned long long>(index));
    // Held in a local: NextStage can end the frame and free the command, yet RunLeft must still
    // reach the same pipeline to balance RunEntered.
    zeb6_HalPipeline *pipeline = m_pipeline;
    if (pipeline == nullptr)
        return false;
    pipeline->RunEntered();
    bool moved = NextStage();
    pipeline->RunLeft();
    return moved;
}

bool zeb6_HalCommand::CompletePreviousStage()
{
    // At the first stage there is nothing to complete, which counts as success. A cursor equal to
    // the stage count is accepted and means the last stage.
    if (m_cursor <= 0)
        return true;
    if (static_cast<size_t>(m_cursor) > m_stages.size())
        return false;
    return m_stages[m_cursor - 1]->OnCommandCompletion(this);
}

// Copies the input records and the failed flag, releases the stages' holds, frees the command, and
// only then notifies the owner.
bool zeb6_HalCommand::CompleteHalCommand()
{
    zeb6_HalPipeline *pipeline = m_pipeline;
    if (pipeline == nullptr)
        return false;
    const uint32_t count = m_input.count <= HAL_FRAME_INPUTS ? m_input.count : HAL_FRAME_INPUTS;
    IsysFrameRecord frames[HAL_FRAME_INPUTS];
    for (uint32_t i = 0; i < count; ++i)
        frames[i] = m_input.slots[i];
    const bool failed = m_failed;
    // A frame that ends before a feeding stage's completion would hold that stage's next frame for ever.
    for (IHalCmdProcessor *stage : m_stages)
        static_cast<zeb6_HalStage *>(stage)->ReleaseHold(this);
    // From here the command may be claimed again at once: only the copies are read.
    const bool released = pipeline->ReleaseCommand(this);
    // One notice goes out per carried frame, so a pair gives two, both with the same failed state.
    // They are sent even if the release reported false.
    for (uint32_t i = 0; i < count; ++i)
        pipeline->SendFrameDone(frames[i], failed);
    return released;
}

// Writes only the two times of slot 0 again and leaves the sequence and kinds alone. It stops with
// false at the first frame buffer that lacks a frame or memory.
bool zeb6_HalCommand::UpdateBufferTimeStamp()
{
    for (ka_cipf_buffer *buffer : m_buffers)
    {
        if (buffer == nullptr || buffer->payload_tag != KA_CIPF_BUFFER_TAG_FRAME)
            continue;
        ka_cipf_frame *frame = ka_cipf_buffer_get_frame_ref(buffer);
        if (frame == nullptr || PlatformBufferOf(buffer) == nullptr)
            return false;
        Put<uint64_t>(frame->description, HAL_FRAME_DESC_TIMESTAMP, m_input.slots[0].itemValue16);
        Put<uint64_t>(frame->description, HAL_FRAME_DESC_TIME2, m_input.slots[0].itemValue24);
    }
    return true;
}

// Offers every bound buffer to the iteration. One that isn't taken is only traced, so true doesn't
// mean that all of them were set.
bool zeb6_HalCommand::SetIterationBuffers(ka_cipf_iteration *iteration, ka_cipf_stage *stage)
{
    if (iteration == nullptr || m_pipeline == nullptr)
        return false;
    const uint32_t auxiliary = m_pipeline->Request().auxiliaryPort;
    // The upper half of the uid is compared: 0xBD4733 shifted right by 16 is 0xBD, which is 189.
    const bool bayer189 = stage != nullptr && (ka_cipf_stage_get_uid(stage) >> 16) == 189;
    for (ka_cipf_buffer *buffer : m_buffers)
    {
        if (buffer == nullptr)
            continue;
        if (ka_cipf_iteration_set_buffer(iteration, buffer) != 0)
            DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_HalCommand::SetIterationBuffers frame %u: buffer of %#x not taken",
                      GetSequence(), HalAssociationOf(buffer).terminal_uid);
        if (!bayer189)
            continue;
        const uint32_t terminal = HalAssociationOf(buffer).terminal_uid;
        // The auxiliary port chooses which terminal is reported, the ones ending in 4733 for the
        // second class and in 4734 for the third. The output is announced while the iteration is
        // being set up, with address 0 if the buffer has no memory.
        if ((auxiliary == PORT_CLASS_SECOND && (terminal == 0xBD4733 || terminal == 0xC44733)) ||
            (auxiliary == PORT_CLASS_THIRD && (terminal == 0xBD4734 || terminal == 0xC44734)))
        {
            ka_cipr_buffer *os = PlatformBufferOf(buffer);
            m_pipeline->SendAuxiliaryOutput(os != nullptr ? reinterpret_cast<uintptr_t>(os->cpu_ptr) : 0,
                                            GetSequence());
        }
    }
    return true;
}

bool zeb6_HalCommand::Submit()
{
    if (m_cursor < 0 || static_cast<size_t>(m_cursor) >= m_stages.size())
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalCommand::Submit frame %u: no stage %d", GetSequence(), m_cursor);
        return false;
    }
    auto *stage = static_cast<zeb6_HalStage *>(m_stages[m_cursor]);
    if (!stage->HasQueue())
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalCommand::Submit frame %u: stage %d has no work queue", GetSequence(),
                  m_cursor);
        return false;
    }
    // Success means only that the work was queued. The stage's queue may run the command before
    // this call returns.
    return SUCCEEDED(m_item->Post(stage->Queue(), m_priority));
}

// Null is accepted, since the loops over the bound buffers skip it.
void zeb6_HalCommand::AddBuffer(ka_cipf_buffer *buffer)
{
    m_buffers.push_back(buffer);
}

void zeb6_HalCommand::SetInputBuffer(ka_cipf_buffer *buffer)
{
    m_inputBuffer = buffer;
    AddBuffer(buffer);
}

void zeb6_HalCommand::SetSecondInputBuffer(ka_cipf_buffer *buffer)
{
    m_secondInput = buffer;
    AddBuffer(buffer);
}

void zeb6_HalCommand::SetSisBuffer(ka_cipf_buffer *buffer, uint32_t kind)
{
    // An index out of range drops the buffer altogether: it isn't added to the bound list either.
    if (kind > 1)
        return;
    m_sis[kind] = buffer;
    AddBuffer(buffer);
}

void zeb6_HalCommand::SetOutputBuffer(ka_cipf_buffer *buffer, uint32_t output)
{
    if (output > 2)
        return;
    m_outputs[output] = buffer;
    AddBuffer(buffer);
}

void zeb6_HalCommand::AddLentBuffer(ka_cipf_buffer *buffer)
{
    if (buffer != nullptr)
        m_lentBuffers.push_back(buffer);
}

// Swaps a pool block into each lent buffer's platform reference and records the buffer, its own
// memory and the block, so that ReturnMemory can undo exactly the swaps that were made.
void zeb6_HalCommand::LendMemory(HalFrameMemoryPool &pool)
{
    for (ka_cipf_buffer *buffer : m_lentBuffers)
    {
        ka_cipf_frame *frame = ka_cipf_buffer_get_frame_ref(buffer);
        if (frame == nullptr || frame->plane_count == 0 || frame->planes[0].tag != KA_CIPF_BUFFER_TAG_PLATFORM ||
            frame->planes[0].pointer == nullptr)
            continue;
        auto *own = static_cast<ka_cipr_buffer *>(frame->planes[0].pointer);
        // The block is asked for by the size and the device flags of the memory it stands in for;
        // the flags are in the upper 16 bits.
        ka_cipr_buffer *block = pool.Take(static_cast<uint32_t>(own->size), own->flags >> 16);
        if (block == nullptr)
        {
            DmftTrace(DMFT_TRACE_WARNING, "zeb6_HalCommand frame %u: no lent memory for %#x, its own is used",
                      GetSequence(), HalAssociationOf(buffer).terminal_uid);
            continue;
        }
        if (ka_cipf_buffer_add_reference(buffer, KA_CIPF_REFERENCE_PLATFORM, block) != 0)
        {
            // The block was never named in the buffer, so it goes straight back and isn't recorded
            // as lent.
            pool.Give(block, true);
            continue;
        }
        m_lent.push_back({buffer, own, block});
    }
}

void zeb6_HalCommand::ReturnMemory(HalFrameMemoryPool &pool)
{
    for (const Lent &lent : m_lent)
    {
        // The buffer gets its own memory back before the block returns to the pool, so it doesn't
        // go on naming a block that another frame may take.
        ka_cipf_buffer_add_reference(lent.buffer, KA_CIPF_REFERENCE_PLATFORM, lent.own);
        // The pool is told whether the frame ended without failure, so this must run while the
        // failed flag still belongs to that frame.
        pool.Give(lent.block, !m_failed);
    }
    m_lent.clear();
}

void zeb6_HalCommand::SetInfraredBuffer(ka_cipf_buffer *buffer)
{
    m_infrared = buffer;
    AddBuffer(buffer);
}

// One index covers three groups: 0 and 1 are the SIS buffers, 2 to 4 the outputs and 5 the
// infrared buffer. Index 3 gives output 1, and anything above 5 gives null.
ka_cipf_buffer *zeb6_HalCommand::GetBuffer(uint32_t index)
{
    if (index < 2)
        return m_sis[index];
    if (index < 5)
        return m_outputs[index - 2];
    return index == 5 ? m_infrared : nullptr;
}

// Runs the current stage for this frame on the stage's queue. The pipeline, queue and stage are
// kept in locals because the command may be claimed again before the end of the function.
bool zeb6_HalCommand::AsyncRun(IMFAsyncResult *)
{
    zeb6_HalPipeline *pipeline = m_pipeline;
    auto *stage = static_cast<zeb6_HalStage *>(CurrentStage());
    if (pipeline == nullptr || stage == nullptr)
        return false;
    pipeline->RunEntered();
    const bool deadlines = pipeline->DeadlineDriven();
    const DWORD queue = stage->Queue();
    if (deadlines)
        RtwqSetLongRunning(queue, TRUE);
    // A stage whose frame before is still at the device takes this one up again once that frame completes.
    if (!stage->Admit(this))
    {
        // Not being admitted is no failure: the long-running mark and the run count are undone,
        // and the frame stays at this stage.
        if (deadlines)
            RtwqSetLongRunning(queue, FALSE);
        pipeline->RunLeft();
        return true;
    }
    // Stored before the stage runs, so that a completion arriving during the run reads this
    // stage's program group.
    m_programGroup = stage->ProgramGroup();
    // Each step runs only if the one before it succeeded, and any failure ends the frame at this
    // stage.
    bool ok = stage->PreRunCmd(this);
    if (ok)
        ok = stage->RunCmd(this);
    if (ok)
        ok = stage->PostRunCmd(this);
    if (!ok)
        EndFailed();
    // The command may belong to another frame by now: the deadline is the stage's queue's, not the command's.
    if (deadlines)
    {
        HANDLE request = nullptr;
        if (RtwqSetDeadline(queue, static_cast<LONGLONG>(DeadlineTimeBase().load()) + HAL_DEADLINE_OFFSET, &request) ==
            S_OK)
            DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_HalCommand::AsyncRun deadline set on queue %lu",
                      static_cast<unsigned long>(queue));
        // The new deadline is requested before the old one is cancelled. The stage then keeps the
        // new handle, or null if none was given, so the cancelled one isn't used again.
        if (stage->DeadlineRequest() != nullptr)
            RtwqCancelDeadline(stage->DeadlineRequest());
        stage->DeadlineRequest() = request;
        RtwqSetLongRunning(queue, FALSE);
    }
    pipeline->RunLeft();
    return true;
}

// The result is the program group that was current before the move, whether or not the move to the
// next stage succeeded.
int32_t zeb6_HalCommandStageDone(void *command, uint64_t index)
{
    if (command == nullptr)
        return -1;
    auto *halCommand = static_cast<zeb6_HalCommand *>(command);
    // Read before the hand-over: once moved on, the command may complete and be claimed again.
    const uint32_t programGroup = halCommand->CurrentProgramGroup();
    halCommand->OnStageDone(index);
    return static_cast<int32_t>(programGroup);
}
