// The capture pin's work item: which post-processing steps run by pipeline kind, the effects hand-off and the
// rule that a failed step ends the work item with its frame; the GPU upload before the GPU steps.
#include "features/AdvCIExtControl.h"
#include "pins/bufferlock.h"
#include "pins/captureoutpin.h"
#include "pins_fixture.h"

#include <platform/d3d11.h>
#include <platform/mf_dxgi.h>

#include <vector>

namespace
{
constexpr UINT32 kWidth = 64, kHeight = 32;

// Records the steps a frame goes through; a chosen step fails.
class StepRecordingPin final : public CCaptureOutPin
{
  public:
    using CCaptureOutPin::CCaptureOutPin;
    std::vector<UINT32> steps;
    // Whether each step's frame was a texture's.
    std::vector<bool> gpuFrames;
    UINT32 failingStep = 0xFFFFFFFF;
    UINT32 FrameNumber() const
    {
        return m_frameNumber;
    }

  protected:
    HRESULT RunPostProcessingStep(UINT32 mode, ComPtr<IMFSample> &frame) override
    {
        steps.push_back(mode);
        ComPtr<IMFMediaBuffer> buffer;
        ComPtr<IMFDXGIBuffer> dxgi;
        gpuFrames.push_back(SUCCEEDED(frame->GetBufferByIndex(0, buffer.GetAddressOf())) &&
                            SUCCEEDED(buffer.As(&dxgi)));
        return mode == failingStep ? E_FAIL : S_OK;
    }
};

class CaptureWorkItemTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, MFStartup(MF_VERSION));
        MFCreateAttributes(attributes.ReleaseAndGetAddressOf(), 1);
        for (UINT32 id = 0; id < 2; ++id)
        {
            inputs[id] = new TestInPin(PIN_CATEGORY_CAPTURE, attributes.Get(), id, &owner, nullptr);
            inputs[id]->AddRef();
        }
    }
    void TearDown() override
    {
        if (pin != nullptr)
        {
            OrvexWorkQueueDrain(pin->GetWorkQueue());
            pin->Release();
        }
        if (extension != nullptr)
            extension->Release();
        for (TestInPin *input : inputs)
            input->Release();
        MFShutdown();
    }
    void MakePin(UINT32 streamId, CAdvCIExtControl *pExtension = nullptr)
    {
        pin = new StepRecordingPin(streamId, &owner, nullptr, pExtension, 0, FALSE);
        pin->AddRef();
        pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, kWidth, kHeight).Get());
        pin->SetState(2);
        ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, kWidth, kHeight).Get(), 2));
        for (UINT32 id = 0; id < 2; ++id)
            ASSERT_EQ(S_OK, pin->AddInputQueue(id));
        ASSERT_EQ(S_OK, pin->Init(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    }
    // The pin's chain flags: the given steps on, every other off.
    void ChooseSteps(const std::vector<UINT32> &chosen)
    {
        for (UINT32 mode = 0; mode < COutPin::kPostProcModes; ++mode)
            pin->SetChainFlag(mode, 0);
        for (UINT32 mode : chosen)
            pin->SetChainFlag(mode, 1);
    }
    // One frame on each input queue, then one work item.
    void RunOneWorkItem()
    {
        for (TestInPin *input : inputs)
        {
            ComPtr<IMFSample> sample = MakeMemorySample(kWidth * kHeight * 3 / 2);
            sample->SetSampleTime(333333);
            sample->SetSampleDuration(333333);
            ASSERT_EQ(S_OK, pin->AddSample(sample.Detach(), input));
        }
        ASSERT_EQ(S_OK, pin->QueueOutputWork());
        ASSERT_EQ(S_OK, OrvexWorkQueueDrain(pin->GetWorkQueue()));
    }

    FakeOwner owner;
    ComPtr<IMFAttributes> attributes;
    TestInPin *inputs[2] = {};
    StepRecordingPin *pin = nullptr;
    CAdvCIExtControl *extension = nullptr;
};

// Kinds 13 and 14 run every chosen step in ascending order but the scaled copy (4); mode 2 gives way to the
// still pin's TNR and stays off. Every other kind runs the first chosen step but the scaled copy, the GPU engine
// after the rotation; a consumer runs none.
TEST_F(CaptureWorkItemTest, PostProcessingStepsByPipelineKind)
{
    struct Case
    {
        const char *name;
        UINT32 kind;
        std::vector<UINT32> chosen;
        BOOL stillOnTnr;
        std::vector<UINT32> ran; // per frame
        UINT32 mode2After;
    };
    const Case cases[] = {
        {"kind 13: TNR7 then the GPU engine", 13, {2, 3}, FALSE, {2, 3}, 1},
        {"kind 14: all but the scaled copy", 14, {0, 1, 2, 3, 4, 5, 6}, FALSE, {0, 1, 2, 3, 5, 6}, 1},
        {"kind 13, the still pin on its TNR path", 13, {2, 3}, TRUE, {3}, 0},
        {"kind 0: the lowest step only", 0, {2, 3}, FALSE, {2}, 1},
        {"kind 0: rotation before the GPU engine", 0, {0, 1, 3, 5}, FALSE, {0, 3}, 0},
        {"kind 0: rotation, no TNR7", 0, {0, 2}, FALSE, {0}, 1},
        {"kind 0: the GPU engine alone", 0, {3, 5}, FALSE, {3}, 0},
        {"kind 0: not the scaled copy", 0, {4, 5}, FALSE, {5}, 0},
        {"kind 12, one below 13", 12, {2, 3}, FALSE, {2}, 1},
        {"kind 15, one past 14", 15, {2, 3}, FALSE, {2}, 1},
        {"kind 0, the still pin on its TNR path", 0, {2, 3}, TRUE, {2}, 1},
        {"nothing chosen", 13, {}, FALSE, {}, 0},
    };
    MakePin(0);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        owner.pipelineKind = c.kind;
        owner.stillOnTnrPath = c.stillOnTnr;
        ChooseSteps(c.chosen);
        pin->steps.clear();
        const UINT32 delivered = pin->GetFramesDelivered();
        RunOneWorkItem();
        std::vector<UINT32> expected;
        for (int frame = 0; frame < 2; ++frame)
            expected.insert(expected.end(), c.ran.begin(), c.ran.end());
        EXPECT_EQ(expected, pin->steps);
        EXPECT_EQ(delivered + 2, pin->GetFramesDelivered());
        EXPECT_EQ(c.mode2After, pin->GetChainFlag(2));
    }
}

// A failed step ends the work item, whatever the pipeline kind: no later step runs, its frame is dropped and the
// other queue's frame waits for the next item, which delivers both.
TEST_F(CaptureWorkItemTest, AFailedStepEndsTheWorkItem)
{
    struct Case
    {
        const char *name;
        UINT32 kind;
        std::vector<UINT32> chosen;
        UINT32 failing;
        std::vector<UINT32> ran;
    };
    const Case cases[] = {
        {"kind 13: TNR7 fails before the GPU engine", 13, {2, 3}, 2, {2}},
        {"kind 14: TNR7 fails before the GPU engine", 14, {2, 3}, 2, {2}},
        {"kind 14: the last step fails", 14, {2, 3}, 3, {2, 3}},
        {"kind 0: TNR7 fails", 0, {2, 3}, 2, {2}},
        {"kind 0: the rotation fails before the GPU engine", 0, {0, 3}, 0, {0}},
        {"kind 0: the GPU engine fails after the rotation", 0, {0, 3}, 3, {0, 3}},
        {"kind 15: the crop fails", 15, {5}, 5, {5}},
    };
    MakePin(0);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        owner.pipelineKind = c.kind;
        ChooseSteps(c.chosen);
        pin->failingStep = c.failing;
        pin->steps.clear();
        const UINT32 delivered = pin->GetFramesDelivered();
        RunOneWorkItem();
        EXPECT_EQ(c.ran, pin->steps) << "nothing after the failed step";
        EXPECT_EQ(delivered, pin->GetFramesDelivered());
        EXPECT_EQ(1u, pin->GetQueuedCount(1)) << "the second queue's frame waits";
        // The next item takes the waiting frame; with no failing step both go out.
        pin->failingStep = 0xFFFFFFFF;
        RunOneWorkItem();
        EXPECT_EQ(delivered + 2, pin->GetFramesDelivered());
        EXPECT_EQ(0u, pin->GetQueuedCount(0));
        EXPECT_EQ(1u, pin->GetQueuedCount(1));
        ASSERT_EQ(S_OK, pin->QueueOutputWork());
        ASSERT_EQ(S_OK, OrvexWorkQueueDrain(pin->GetWorkQueue()));
        EXPECT_EQ(delivered + 3, pin->GetFramesDelivered());
        EXPECT_EQ(0u, pin->GetQueuedCount(1));
    }
}

// With the GPU upload switched on (setting 105), the frames of a pin with external TNR, the GPU engine's step or the
// producer role go into a texture before their steps; the pin's other frames and every frame with the setting off
// stay in CPU memory. Without a device the upload fails: the frame is dropped and the work item ends.
TEST_F(CaptureWorkItemTest, GpuUploadBeforeTheGpuSteps)
{
    struct Case
    {
        const char *name;
        UINT32 setting105, externalTnr, mode3, role;
        bool device, uploaded;
    };
    const Case cases[] = {
        {"external TNR", 1, 1, 0, 0, true, true},
        {"the GPU engine's step", 1, 0, 1, 0, true, true},
        {"the producer of a scaled copy", 1, 0, 0, 1, true, true},
        {"none of them", 1, 0, 0, 0, true, false},
        {"setting 105 off", 0, 1, 1, 1, true, false},
        {"no device", 1, 0, 1, 0, false, false},
    };
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      device.GetAddressOf(), nullptr, nullptr));
    extension = CAdvCIExtControl::Create();
    extension->SetMediaBufferCache(CMediaBufferCache::Create(device.Get()), &CMediaBufferCache::Destroy);
    MakePin(1, extension);
    pin->SetChainFlag(0, 1); // a step every frame runs, to see what it gets
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        owner.settings[105] = c.setting105;
        owner.device = c.device ? device.Get() : nullptr;
        pin->SetExternalTnrFlag(c.externalTnr);
        pin->SetChainFlag(3, c.mode3);
        pin->SetDualStreamRole(c.role);
        pin->steps.clear();
        pin->gpuFrames.clear();
        const UINT32 delivered = pin->GetFramesDelivered(), uploads = pin->GetGpuUploads();
        RunOneWorkItem();
        const bool failed = c.setting105 != 0 && !c.device;
        EXPECT_EQ(failed ? delivered : delivered + 2, pin->GetFramesDelivered());
        EXPECT_EQ(uploads + (c.uploaded ? 2 : 0), pin->GetGpuUploads());
        if (failed)
        {
            EXPECT_TRUE(pin->steps.empty()) << "no step runs on a failed upload";
            EXPECT_EQ(1u, pin->GetQueuedCount(1)) << "the second queue's frame waits";
            owner.settings[105] = 0;
            ASSERT_EQ(S_OK, pin->QueueOutputWork());
            ASSERT_EQ(S_OK, OrvexWorkQueueDrain(pin->GetWorkQueue()));
            EXPECT_EQ(delivered + 1, pin->GetFramesDelivered());
            continue;
        }
        ASSERT_FALSE(pin->gpuFrames.empty());
        for (bool gpu : pin->gpuFrames)
            EXPECT_EQ(c.uploaded, gpu);
    }
    owner.device = nullptr;
    pin->ReleaseSamplePools(COutPin::kAllPools);
}

// A consumer runs no step of its own and delivers its partner's copy in its frame's place. When the copy does not
// come within its waits its own frame is dropped, released and not delivered, and the work item ends: the second
// queue's frame waits for the next item, which takes the copy that came for it.
TEST_F(CaptureWorkItemTest, AConsumerWithoutItsCopyDropsItsFrame)
{
    CScaledSampleExchange exchange;
    MakePin(0);
    pin->SetScaledExchange(&exchange);
    pin->SetDualStreamRole(2);
    pin->SetChainFlag(2, 1);
    pin->SetChainFlag(3, 1);
    ComPtr<IMFSample> own[2];
    for (UINT32 id = 0; id < 2; ++id)
    {
        own[id] = MakeMemorySample(kWidth * kHeight * 3 / 2);
        own[id]->SetSampleTime(333333);
        own[id]->SetSampleDuration(333333);
        own[id]->AddRef();
        ASSERT_EQ(S_OK, pin->AddSample(own[id].Get(), inputs[id]));
    }
    ASSERT_EQ(S_OK, pin->QueueOutputWork());
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(pin->GetWorkQueue()));
    EXPECT_TRUE(pin->steps.empty()) << "a consumer runs no step of its own";
    EXPECT_EQ(0u, pin->GetFramesDelivered());
    EXPECT_EQ(0u, pin->GetReadyCount());
    EXPECT_EQ(1u, pin->GetPartnerMisses());
    EXPECT_EQ(1u, RefCount(own[0].Get())) << "the dropped frame is released";
    EXPECT_EQ(1u, pin->GetQueuedCount(1)) << "the work item ended with the drop";

    ComPtr<IMFSample> copy = MakeMemorySample(kWidth * kHeight * 3 / 2);
    copy->SetSampleTime(1);
    ASSERT_EQ(S_OK, exchange.Push(pin->FrameNumber(), copy.Get()));
    ASSERT_EQ(S_OK, pin->QueueOutputWork());
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(pin->GetWorkQueue()));
    EXPECT_EQ(1u, pin->GetFramesDelivered());
    EXPECT_EQ(1u, pin->GetPartnerCopies());
    MFT_OUTPUT_DATA_BUFFER buffer{};
    ASSERT_EQ(S_OK, pin->ProcessOutput(0, &buffer, nullptr));
    EXPECT_EQ(copy.Get(), buffer.pSample) << "the partner's copy goes out in the frame's place";
    if (buffer.pSample != nullptr)
        buffer.pSample->Release();
    EXPECT_EQ(1u, RefCount(own[1].Get()));
}

// The preview and record frames take their pending per-frame value to the effects; the IR and raw frames take
// none, and secure mode keeps every frame from the effects.
TEST_F(CaptureWorkItemTest, EffectsTakeThePendingValueOutsideSecureMode)
{
    struct Case
    {
        UINT32 stream, secureMask;
        bool taken;
    };
    const Case cases[] = {
        {0, 0, true}, {1, 0, true}, {4, 0, false}, {3, 0, false}, {0, 1, false}, {1, 4, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "stream " << c.stream << " mask " << c.secureMask);
        extension = CAdvCIExtControl::Create();
        MakePin(c.stream, extension);
        owner.securePinMask = c.secureMask;
        const UINT32 frame = pin->FrameNumber();
        ASSERT_TRUE(pin->AddPendingRequest(frame, 77));
        RunOneWorkItem();
        EXPECT_EQ(2u, pin->GetFramesDelivered());
        EXPECT_EQ(c.taken ? 0u : 77u, pin->TakePendingRequest(frame));
        OrvexWorkQueueDrain(pin->GetWorkQueue());
        pin->Release();
        pin = nullptr;
        if (extension != nullptr)
            extension->Release();
        extension = nullptr;
    }
}
} // namespace
