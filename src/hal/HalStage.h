// The HAL's stages: one object per pipe stage of a pipeline's iteration (a PSYS program group, the multi-frame
// stage) plus the closing dummy stage, each with a serial work queue of its own on which commands run it.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include <platform/mf.h>

struct ka_cipf_iterator;
struct ka_cipf_stage;
struct ka_p2p_param_buffer;
class IHalCommand;
class IImagingPipeController;
class zeb6_HalPipeline;

class IHalCmdProcessor
{
  public:
    virtual ~IHalCmdProcessor() = default;
    virtual bool PreRunCmd(IHalCommand *command) = 0;
    virtual bool RunCmd(IHalCommand *command) = 0;
    virtual bool PostRunCmd(IHalCommand *command) = 0;
    virtual bool OnCommandCompletion(IHalCommand *command) = 0;
};

class zeb6_HalStage : public IHalCmdProcessor
{
  public:
    zeb6_HalStage(ka_cipf_stage *stage, zeb6_HalPipeline *pipeline, DWORD parentQueue);
    ~zeb6_HalStage() override;
    zeb6_HalStage(const zeb6_HalStage &) = delete;
    zeb6_HalStage &operator=(const zeb6_HalStage &) = delete;

    bool PreRunCmd(IHalCommand *) override
    {
        return true;
    }
    bool RunCmd(IHalCommand *command) override;
    bool PostRunCmd(IHalCommand *) override
    {
        return true;
    }
    bool OnCommandCompletion(IHalCommand *) override
    {
        return true;
    }

    void SetPalBlock(ka_p2p_param_buffer *block)
    {
        m_palBlock = block;
    }
    void SetPipeController(IImagingPipeController *controller)
    {
        m_controller = controller;
    }
    bool HasQueue() const
    {
        return m_queueAllocated;
    }
    DWORD Queue() const
    {
        return m_queue;
    }
    ka_cipf_stage *FrameworkStage() const
    {
        return m_stage;
    }
    uint32_t Uid() const;
    // The program group of the stage, 0 for stages without one.
    uint32_t ProgramGroup() const;
    // The deadline request last set on this stage's queue; runs on the queue are serial, so it is theirs alone.
    HANDLE &DeadlineRequest()
    {
        return m_deadline;
    }
    // A stage that feeds an output of each frame back into the next frame's input uses one buffer for both: the
    // next frame is configured (its program encoded into that buffer) only once the device has finished the frame
    // before, which still writes it. Such a stage has at most one frame at the device.
    void SetFeedsBack(bool feedsBack)
    {
        m_feedsBack = feedsBack;
    }
    bool FeedsBack() const
    {
        return m_feedsBack;
    }
    // Whether the command may run this stage now. A feeding stage whose frame before is still at the device keeps
    // the command (the queue's thread is not held: the completion that lets it through runs on the same threads)
    // and posts it to its queue again, in the order the commands came, once that frame has completed.
    bool Admit(IHalCommand *command);
    // The command's frame is done with at the device (or ends without this stage's completion): the next command
    // kept runs. Nothing for a command that holds nothing here.
    void ReleaseHold(const IHalCommand *command);

  protected:
    // Waits for the stage's frame at the device; the command is the one whose completion this is.
    bool Wait(const IHalCommand *command);
    bool CompletePrevious(IHalCommand *command);
    bool RequestParameters(IHalCommand *command, uint32_t sequence);
    // Wait, decode statistics and hand them on; shared by the still and multi-frame stages.
    bool StillCompletion(IHalCommand *command);

    DWORD m_queue = 0;
    bool m_queueAllocated = false;
    zeb6_HalPipeline *m_pipeline;
    ka_cipf_stage *m_stage;
    ka_p2p_param_buffer *m_palBlock = nullptr;
    IImagingPipeController *m_controller = nullptr;
    HANDLE m_deadline = nullptr;

  private:
    bool m_feedsBack = false;
    std::mutex m_holdLock;
    // Feeding stages only: the command whose frame is at the device or that runs the stage next, and the commands
    // kept until it is done.
    const IHalCommand *m_held = nullptr;
    std::deque<IHalCommand *> m_kept;
};

class zeb6_HalBBStage : public zeb6_HalStage
{
  public:
    using zeb6_HalStage::zeb6_HalStage;
    bool PreRunCmd(IHalCommand *command) override;
    bool OnCommandCompletion(IHalCommand *command) override;
};

class zeb6_HalStillStage : public zeb6_HalStage
{
  public:
    using zeb6_HalStage::zeb6_HalStage;
    bool PreRunCmd(IHalCommand *command) override;
    bool OnCommandCompletion(IHalCommand *command) override;
};

class zeb6_HalPlexaStage : public zeb6_HalStillStage
{
  public:
    using zeb6_HalStillStage::zeb6_HalStillStage;
    bool RunCmd(IHalCommand *command) override;
    bool PostRunCmd(IHalCommand *command) override;
};

class zeb6_HalISALBStage : public zeb6_HalStage
{
  public:
    using zeb6_HalStage::zeb6_HalStage;
    bool PostRunCmd(IHalCommand *command) override;
    bool OnCommandCompletion(IHalCommand *command) override;
};

class zeb6_HalIRRGBISALBStage : public zeb6_HalISALBStage
{
  public:
    using zeb6_HalISALBStage::zeb6_HalISALBStage;
    bool OnCommandCompletion(IHalCommand *command) override;
};

class zeb6_HalDummyStage : public zeb6_HalStage
{
  public:
    using zeb6_HalStage::zeb6_HalStage;
    bool RunCmd(IHalCommand *) override
    {
        return true;
    }
    bool PostRunCmd(IHalCommand *command) override;
};

// Which stage object a pipe stage gets, by its uid and the pipeline's use-case flags.
enum class HalStageClass
{
    None, // no stage object (the Bayer stages of a chained-observer-only pipeline)
    Plexa,
    Still,
    ISALB,
    IRRGBISALB,
    BB,
    Unknown, // refused
};
HalStageClass HalStageClassFor(uint32_t uid, uint32_t useCaseFlags, bool hasInfraredRole);
