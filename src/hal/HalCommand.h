// One frame's trip through a HAL pipeline: the command that carries it from stage to stage on the stages' serial
// work queues, and the work item through which it posts itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <platform/mf.h>

#include "hal/IsysFrame.h"
#include "p2p/ka_p2p.h"

struct ka_cipf_buffer;
struct ka_cipr_buffer;
struct ka_cipf_iteration;
struct ka_cipf_stage;
class HalFrameMemoryPool;
class IHalCmdProcessor;
class zeb6_HalPipeline;

constexpr uint32_t HAL_COMMAND_POOL_SIZE = 6;
constexpr uint32_t HAL_FRAME_INPUTS = 2;

// The frames a command carries: one, or a pair for two-input pipes.
struct HalFrameInput
{
    IsysFrameRecord slots[HAL_FRAME_INPUTS];
    uint32_t count;
};

// Where the HAL keeps a frame's values in a framework frame buffer's description: the backends read the sequence
// at 8 and carry the two time values at 16 on to their outputs.
enum : uint32_t
{
    HAL_FRAME_DESC_MEMORY = 0, // inputs: the raw frame's memory address
    HAL_FRAME_DESC_SEQUENCE = 8,
    HAL_FRAME_DESC_KIND = 12,
    HAL_FRAME_DESC_KIND_NEXT = 13,
    HAL_FRAME_DESC_TIMESTAMP = 16,
    HAL_FRAME_DESC_TIME2 = 24,
    HAL_FRAME_DESC_MEMORY_KIND = 32,
    HAL_FRAME_DESC_WORD = 36,
};

class IWorkqueueTask
{
  public:
    virtual bool AsyncRun(IMFAsyncResult *result) = 0;
    virtual ~IWorkqueueTask() = default;
};

namespace OsServices
{
// The callback a command posts to its stage's queue; one async result, made once and posted again per stage.
class WorkQueueItem : public IMFAsyncCallback
{
  public:
    WorkQueueItem(IWorkqueueTask *task, DWORD queue, ULONG priority);
    virtual ~WorkQueueItem();
    WorkQueueItem(const WorkQueueItem &) = delete;
    WorkQueueItem &operator=(const WorkQueueItem &) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetParameters(DWORD *pdwFlags, DWORD *pdwQueue) override;
    STDMETHODIMP Invoke(IMFAsyncResult *pAsyncResult) override;

    HRESULT Post(DWORD queue, ULONG priority);
    // The result holds this callback: its owner drops it before its last release, or neither would go.
    void ReleaseResult();
    DWORD Queue() const
    {
        return m_queue.load();
    }
    HANDLE &DeadlineRequest()
    {
        return m_deadline;
    }

  private:
    std::atomic<DWORD> m_queue;
    HANDLE m_deadline = nullptr;
    IWorkqueueTask *m_task;
    IMFAsyncResult *m_result = nullptr;
    ULONG m_priority;
    std::atomic<ULONG> m_references{1};
};
} // namespace OsServices

class IHalCommand
{
  public:
    virtual ~IHalCommand() = default;
    virtual bool Init(zeb6_HalPipeline *pipeline) = 0;
    virtual bool SetInput(const HalFrameInput *input) = 0;
    virtual HalFrameInput *GetInput() = 0;
    virtual bool NextStage() = 0;
    virtual bool OnStageDone(uint64_t index) = 0;
    virtual bool CompletePreviousStage() = 0;
    virtual bool CompleteHalCommand() = 0;
    virtual bool UpdateBufferTimeStamp() = 0;
    virtual bool QueryReserved() = 0;
    virtual bool SetIterationBuffers(ka_cipf_iteration *iteration, ka_cipf_stage *stage) = 0;
    virtual uint32_t GetSequence() = 0;
    virtual bool Submit() = 0;
    virtual void AddBuffer(ka_cipf_buffer *buffer) = 0;
    virtual void SetInputBuffer(ka_cipf_buffer *buffer) = 0;
    virtual void SetSecondInputBuffer(ka_cipf_buffer *buffer) = 0;
    virtual void SetSisBuffer(ka_cipf_buffer *buffer, uint32_t kind) = 0;
    virtual void SetOutputBuffer(ka_cipf_buffer *buffer, uint32_t output) = 0;
    virtual void SetInfraredBuffer(ka_cipf_buffer *buffer) = 0;
    virtual ka_cipf_buffer *GetBuffer(uint32_t index) = 0;
    virtual ka_cipf_buffer *GetInfraredBuffer() = 0;
    virtual void *GetStatisticsSlot() = 0;
};

class zeb6_HalCommand : public IHalCommand, public IWorkqueueTask
{
  public:
    zeb6_HalCommand();
    ~zeb6_HalCommand() override;
    zeb6_HalCommand(const zeb6_HalCommand &) = delete;
    zeb6_HalCommand &operator=(const zeb6_HalCommand &) = delete;

    bool Init(zeb6_HalPipeline *pipeline) override;
    bool SetInput(const HalFrameInput *input) override;
    HalFrameInput *GetInput() override
    {
        return &m_input;
    }
    bool NextStage() override;
    bool OnStageDone(uint64_t index) override;
    bool CompletePreviousStage() override;
    bool CompleteHalCommand() override;
    bool UpdateBufferTimeStamp() override;
    bool QueryReserved() override
    {
        return false;
    }
    bool SetIterationBuffers(ka_cipf_iteration *iteration, ka_cipf_stage *stage) override;
    uint32_t GetSequence() override
    {
        return m_input.slots[0].sequence;
    }
    bool Submit() override;
    void AddBuffer(ka_cipf_buffer *buffer) override;
    void SetInputBuffer(ka_cipf_buffer *buffer) override;
    void SetSecondInputBuffer(ka_cipf_buffer *buffer) override;
    void SetSisBuffer(ka_cipf_buffer *buffer, uint32_t kind) override;
    void SetOutputBuffer(ka_cipf_buffer *buffer, uint32_t output) override;
    void SetInfraredBuffer(ka_cipf_buffer *buffer) override;
    ka_cipf_buffer *GetBuffer(uint32_t index) override;
    ka_cipf_buffer *GetInfraredBuffer() override
    {
        return m_infrared;
    }
    void *GetStatisticsSlot() override
    {
        return &m_statistics;
    }
    bool AsyncRun(IMFAsyncResult *result) override;

    uint32_t CurrentProgramGroup() const
    {
        return m_programGroup.load();
    }
    int32_t Cursor() const
    {
        return m_cursor;
    }
    // Drops the bound buffers; the pipeline binds them again at its next Create.
    void ClearBuffers();
    // Gives the device back the driver's frame memory this command registered (the pipeline's end).
    void ReleaseFrameMemory();
    // The driver frames' memories registered, kept for the frames that come in them again.
    size_t FrameMemoryCount() const
    {
        return m_frameMemory.size();
    }
    // A buffer whose memory is lent to the command for each frame (the frame is made and used up within it).
    void AddLentBuffer(ka_cipf_buffer *buffer);
    // Names a lent block in each such buffer for this frame; a buffer no block can be had for keeps its own memory.
    void LendMemory(HalFrameMemoryPool &pool);
    // Gives the blocks back and the buffers their own memory again.
    void ReturnMemory(HalFrameMemoryPool &pool);
    size_t LentBufferCount() const
    {
        return m_lentBuffers.size();
    }
    size_t LentNow() const
    {
        return m_lent.size();
    }
    // At most this many are kept; the one used longest ago goes first.
    static constexpr size_t kFrameMemoryKept = 8;
    // The device flags of the command's inputs.
    static constexpr uint32_t kInputDeviceFlags = 258;
    // Whether the frame ends without its work done (a stage failed, the device refused a program group): its
    // frame-done notice says so, and the pipeline counts it dropped.
    bool Failed() const
    {
        return m_failed;
    }
    // Ends the frame here, failed: its slot is free again and the owner hears the frame dropped.
    void EndFailed();

  private:
    IHalCmdProcessor *CurrentStage() const;

    uint32_t m_priority = 1;
    zeb6_HalPipeline *m_pipeline = nullptr;
    int32_t m_cursor = 0;
    bool m_failed = false;
    std::atomic<uint32_t> m_programGroup{0};
    std::vector<IHalCmdProcessor *> m_stages;
    HalFrameInput m_input{};
    std::vector<ka_cipf_buffer *> m_buffers;
    ka_cipf_buffer *m_inputBuffer = nullptr;
    ka_cipf_buffer *m_secondInput = nullptr;
    ka_cipf_buffer *m_sis[2] = {};
    ka_cipf_buffer *m_outputs[3] = {};
    ka_cipf_buffer *m_infrared = nullptr;
    ka_p2p_decode_cache_output m_statistics{};
    std::vector<ka_cipf_buffer *> m_lentBuffers;
    struct Lent
    {
        ka_cipf_buffer *buffer;
        ka_cipr_buffer *own;
        ka_cipr_buffer *block;
    };
    std::vector<Lent> m_lent;
    OsServices::WorkQueueItem *m_item;

    // A driver frame's memory as the device knows it: the device reads the raw frame where the driver put it.
    struct FrameMemory
    {
        uint64_t address;
        uint32_t size;
        ka_cipr_buffer *os;
    };
    // The registration of the memory at the address, made when the memory is new to this command; null when the
    // device refuses it. The front of the list is the one used last.
    ka_cipr_buffer *FrameMemoryAt(uint64_t address, uint32_t size);
    std::vector<FrameMemory> m_frameMemory;
};

// What the PSYS completion handler calls for each completed slot's command: OnStageDone, then the command's
// current program group; -1 for a null command.
int32_t zeb6_HalCommandStageDone(void *command, uint64_t index);
