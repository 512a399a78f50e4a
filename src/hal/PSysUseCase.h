// A PSYS use case: it observes the raw-capture pins, collects the frames one run of its HAL pipeline needs and
// starts the pipeline with them. The use-case manager owns one per use-case slot.
#pragma once

#include "common/Tracing.h"
#include "hal/HalCallback.h"
#include "hal/HalCommand.h"
#include "hal/HalPipeline.h"
#include "hal/IsysFrame.h"
#include "hal/StreamRequest.h"

#include <platform/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class GcUtil;

// Enter and leave lines of one operation of a use case, at verbose level.
class UcScope : public CTraceScope
{
  public:
    explicit UcScope(const char *name) : CTraceScope(name, DMFT_TRACE_VERBOSE) {}
};

// Use-case states.
enum : UINT32
{
    UC_STATE_CREATED = 0,
    UC_STATE_STOPPED = 1,
    UC_STATE_PAUSED = 2,
    UC_STATE_RUNNING = 3,
};

// Use-case slots of the manager; the use case in slot k is always of factory type k.
enum : UINT32
{
    UC_TYPE_VIDEO = 0,
    UC_TYPE_STILL = 1,
    UC_TYPE_RGBIR = 2,
    UC_TYPE_BURST = 3,
    UC_TYPE_TNR7_STILL = 4,
    UC_TYPE_HDR = 5,
    UC_TYPE_RAW = 6,
    UC_TYPE_COUNT = 7,
};

// Producer stages whose terminals the use cases never connect.
constexpr uint32_t UC_SKIPPED_PRODUCER_STAGE = 0x664558;
constexpr uint32_t UC_SKIPPED_PRODUCER_STAGE_SMALL = 101;

class IHalUseCase
{
  public:
    virtual ~IHalUseCase() = default;
    virtual bool UCCreatePipeline(StreamRequest *request) = 0;
    virtual UINT32 GetState() = 0;
    virtual bool UCSetUCState(UINT32 state) = 0;
    virtual UINT32 GetFlags() = 0;
    virtual bool AddChainedObserver(IMFTObserver *observer) = 0;
    virtual bool RemoveChainedObserver(IMFTObserver *observer) = 0;
    virtual const char *GetName() = 0;
    virtual const char *GetCategoryName() = 0;
    virtual void SetModeFlag(UINT32 value) = 0;
};

// The video use case, and the base of the others.
class zeb6_PSysUseCase : public IMFTObserver, public IHalUseCase, public IHalPipelineOwner
{
  public:
    explicit zeb6_PSysUseCase(const StreamRequest *request);
    ~zeb6_PSysUseCase() override;
    zeb6_PSysUseCase(const zeb6_PSysUseCase &) = delete;
    zeb6_PSysUseCase &operator=(const zeb6_PSysUseCase &) = delete;

    // IMFTObserver
    bool OnNewInput(IsysFrameRecord *record) override;
    bool TriggerPipeline() override;

    // IHalUseCase
    bool UCCreatePipeline(StreamRequest *request) override;
    UINT32 GetState() override
    {
        return m_state;
    }
    bool UCSetUCState(UINT32 state) override;
    UINT32 GetFlags() override
    {
        return m_flags;
    }
    bool AddChainedObserver(IMFTObserver *observer) override;
    bool RemoveChainedObserver(IMFTObserver *observer) override;
    const char *GetName() override
    {
        return "PSYS-UC";
    }
    const char *GetCategoryName() override
    {
        return "Preview/Video";
    }
    void SetModeFlag(UINT32) override
    {
    }

    // IHalPipelineOwner: a frame the pipeline hands on to the chained observers.
    void ForwardToChainedObservers(const IsysFrameRecord &frame) override;

    bool CollectInputBuffer(const IsysFrameRecord *record);
    void CleanupInputDescriptor();
    // Raw frames the process's use cases took and answered without a HAL pipeline run: a taken frame whose
    // pipeline refused it, and every frame the raw use case hands on itself.
    static UINT64 FramesTakenOffRoad()
    {
        return s_framesTakenOffRoad.load();
    }
    bool UCPipelineSetup(StreamRequest *request);
    bool UCDestroyPipeline();

    UINT32 InputsNeeded() const
    {
        return m_inputsNeeded;
    }
    UINT32 InputCount();
    IPipeline *Pipeline() const
    {
        return m_pipeline;
    }
    const std::string &PipeName() const
    {
        return m_name;
    }

  protected:
    // The pipeline this use case builds; a host without the PSYS road may give another.
    virtual zeb6_HalPipeline *NewPipeline();
    // Builds the pipeline of the use case's pipe from the provider's graph (banked or embedded query object);
    // with checkTerminals a pipe without terminal infos fails.
    bool CreatePipelineFromGraph(StreamRequest *request, bool banked, bool checkTerminals);
    // Takes the collected frames out of the input slots (false when there are none), and hands them back.
    bool TakeInputs(HalFrameInput *input);
    void ReleaseInputs(const HalFrameInput &input);
    // Gives the pipeline the graph's terminals, connections and program-group records of the use case's pipe.
    bool ConfigureFromGraph(zeb6_HalPipeline *pipeline, GcUtil *query, bool checkTerminals);
    // Hands a frame back to the owner (frame done).
    void ReleaseFrame(const IsysFrameRecord &frame);
    // Sends a message of this use case to its owner; the low byte of the answer is the success flag.
    bool SendOwnerMessage(UINT32 type, UINT32 value, const IsysFrameRecord *frame);
    void TakeOverPipeline(IPipeline *pipeline)
    {
        m_pipeline = pipeline;
    }
    bool HasOwner() const
    {
        return m_ownerCallback != nullptr;
    }

    UINT32 m_state = UC_STATE_CREATED;
    UINT32 m_flags = 0;
    std::string m_name = "video";
    IPipeline *m_pipeline = nullptr;
    UINT32 m_inputsNeeded = 1;
    IsysFrameRecord m_inputs[HAL_FRAME_INPUTS] = {};
    UINT32 m_inputCount = 0;
    std::mutex m_inputLock;
    std::mutex m_observerLock;
    std::vector<IMFTObserver *> m_chainedObservers;
    void *m_ownerContext = nullptr;
    HalOwnerCallback m_ownerCallback = nullptr;
    static inline std::atomic<UINT64> s_framesTakenOffRoad{0};
};

// Creates the use case of this type with its pipeline; null when the type is unknown or the pipeline cannot be
// built. The request's flags word is the same afterwards.
IHalUseCase *zeb6_CreateUseCase(UINT32 type, StreamRequest *request);
// The use case of a factory type without its pipeline; null for an unknown type.
zeb6_PSysUseCase *NewUseCaseOfType(UINT32 type, const StreamRequest *request);
