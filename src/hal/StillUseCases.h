// The still family of use cases (normal, burst, TNR7 and HDR stills), the raw use case that hands raw frames
// straight to the transform, and the RGB-IR use case that runs on frames the video use case forwards.
#pragma once

#include "hal/PSysUseCase.h"

#include <atomic>
#include <initializer_list>

// A normal still: takes a frame only when its still kind is this use case's and the owner confirms the still.
class zeb6_STILLUseCase : public zeb6_PSysUseCase
{
  public:
    explicit zeb6_STILLUseCase(const StreamRequest *request);

    bool OnNewInput(IsysFrameRecord *record) override;
    bool TriggerPipeline() override;
    bool UCCreatePipeline(StreamRequest *request) override;
    void SetModeFlag(UINT32 value) override
    {
        m_pendingStills.exchange(value);
    }
    const char *GetName() override
    {
        return "STILL";
    }
    const char *GetCategoryName() override
    {
        return "Normal";
    }
    UINT32 PendingStills() const
    {
        return m_pendingStills.load();
    }

  protected:
    // Whether a frame of this still kind is this use case's.
    virtual bool AcceptsKind(UINT32 kind) const
    {
        return kind == 0;
    }
    // The name the still gate traces on entry and exit.
    virtual const char *GateName() const
    {
        return "zeb6_STILLUseCase::OnNewInput";
    }
    zeb6_HalPipeline *NewPipeline() override;
    // The owner's answer to a complete frame set: true when the still is taken (message 20 first when another
    // use case takes the same frame).
    bool ConfirmStill(const IsysFrameRecord *record);
    // Refuses the frames collected so far.
    void Refuse();

    std::atomic<UINT32> m_pendingStills{0};
};

class zeb6_PlexaUseCase : public zeb6_STILLUseCase
{
  public:
    explicit zeb6_PlexaUseCase(const StreamRequest *request);
    const char *GetCategoryName() override
    {
        return "Plexa";
    }

  protected:
    bool AcceptsKind(UINT32 kind) const override
    {
        return kind == 1 || kind == 2;
    }
    const char *GateName() const override
    {
        return "zeb6_PlexaUseCase::OnNewInput";
    }
};

// The TNR7 still takes one frame at a time, without collecting a second input.
class zeb6_TNR7usUseCase : public zeb6_STILLUseCase
{
  public:
    explicit zeb6_TNR7usUseCase(const StreamRequest *request);
    bool OnNewInput(IsysFrameRecord *record) override;
    const char *GetCategoryName() override
    {
        return "TNR";
    }

  protected:
    bool AcceptsKind(UINT32 kind) const override
    {
        return kind == 3;
    }
};

class zeb6_HDRUseCase : public zeb6_STILLUseCase
{
  public:
    explicit zeb6_HDRUseCase(const StreamRequest *request);
    const char *GetCategoryName() override
    {
        return "HDR";
    }

  protected:
    bool AcceptsKind(UINT32 kind) const override
    {
        return kind == 4;
    }
    const char *GateName() const override
    {
        return "zeb6_HDRUseCase::OnNewInput";
    }
};

// Runs no pipeline: every raw frame goes to the driver's raw-sample method and back to the transform at once.
class zeb6_RAWUseCase : public zeb6_PSysUseCase
{
  public:
    using zeb6_PSysUseCase::zeb6_PSysUseCase;
    bool OnNewInput(IsysFrameRecord *record) override;
    bool TriggerPipeline() override
    {
        return true;
    }
    bool UCCreatePipeline(StreamRequest *) override
    {
        return true;
    }
    bool UCSetUCState(UINT32 state) override
    {
        m_state = state;
        return true;
    }
    const char *GetName() override
    {
        return "RAWUC";
    }
    const char *GetCategoryName() override
    {
        return "Raw";
    }
};

class zeb6_RGBIRUseCase : public zeb6_PSysUseCase
{
  public:
    explicit zeb6_RGBIRUseCase(const StreamRequest *request);
    const char *GetName() override
    {
        return "HYBRIDIR";
    }
    const char *GetCategoryName() override
    {
        return "RGB";
    }

  private:
    UINT32 m_unusedCounter = 0;
};
