// The capture pin's own H.264/HEVC encoder against the simulated machine's HEVC encoder: coded types offered only
// with an encoder, the stream-to-encoder mode it accepts, and an encoded stream delivering coded samples.
#include "pins/captureoutpin.h"
#include "pins_fixture.h"
#include "sim/camera/simcamera_scene.h"
#include "sim/mediaruntime/simencodermft.h"

#include <chrono>
#include <thread>

namespace
{
constexpr UINT32 kWidth = 320, kHeight = 240;

// Each test gets an input pin and a capture pin with two NV12 types (30 and 60 fps) and one YUY2
// type. No encoder is registered here: tests that need one register it themselves, so that its
// absence can be tested too.
class CaptureEncoderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, MFStartup(MF_VERSION));
        MFCreateAttributes(attributes.ReleaseAndGetAddressOf(), 1);
        in = new TestInPin(PIN_CATEGORY_CAPTURE, attributes.Get(), 1, &owner, nullptr);
        // Both pins are made with new and then referenced once by the fixture. TearDown gives
        // these references back, so a test must not release them itself.
        in->AddRef();
        pin = new CCaptureOutPin(1, &owner, nullptr, nullptr, 0, FALSE);
        pin->AddRef();
        pin->SetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, PINNAME_VIDEO_CAPTURE);
        for (UINT32 rate : {30u, 60u})
            ASSERT_EQ(S_OK, pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, kWidth, kHeight, rate).Get()));
        ASSERT_EQ(S_OK, pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_YUY2, kWidth, kHeight).Get()));
        ASSERT_EQ(S_OK, pin->AddInputQueue(1));
    }
    // The second pass matters because an item run on the standard queue may put new work on the
    // multithreaded queue, which the first pass had already drained.
    void TearDown() override
    {
        // Work items still queued for the pin read its owner, which goes with the fixture: let them finish first.
        for (int pass = 0; pass < 2; ++pass)
            for (DWORD queue : {MFASYNC_CALLBACK_QUEUE_MULTITHREADED, MFASYNC_CALLBACK_QUEUE_STANDARD})
                OrvexWorkQueueDrain(queue);
        pin->Release();
        in->Release();
        // This runs whether or not the test registered the encoder, so a registration cannot carry
        // over into a test that expects none.
        OrvexUnregisterSimHevcEncoder();
        MFShutdown();
    }
    // Counts the coded types by asking for index 0, 1, 2 and so on until the pin refuses. The
    // owner's hevc switch is on only during the count; with it on, each type offered must be HEVC.
    UINT32 HevcTypes()
    {
        owner.hevc = TRUE;
        UINT32 count = 0;
        for (ComPtr<IMFMediaType> type; SUCCEEDED(pin->GetAvailableMediaType(count, type.ReleaseAndGetAddressOf()));)
        {
            GUID subtype{};
            // The stride starts at 1, so a type without the attribute fails the check just as one
            // with a nonzero stride does.
            UINT32 stride = 1;
            type->GetGUID(MF_MT_SUBTYPE, &subtype);
            type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride);
            EXPECT_EQ(MFVideoFormat_HEVC, subtype);
            EXPECT_EQ(0u, stride);
            ++count;
        }
        owner.hevc = FALSE;
        return count;
    }
    // Times are in 100 ns units, so 333333 is one frame at 30 fps and frame 3 is stamped 999999.
    // The stamp also identifies the frame when it comes out of the pin.
    static ComPtr<IMFSample> Frame(UINT32 frame)
    {
        ComPtr<IMFMediaBuffer> buffer;
        EXPECT_EQ(S_OK, MFCreate2DMediaBuffer(kWidth, kHeight, MAKEFOURCC('N', 'V', '1', '2'), FALSE, &buffer));
        ComPtr<IMF2DBuffer> twoD;
        EXPECT_EQ(S_OK, buffer.As(&twoD));
        BYTE *scan0 = nullptr;
        LONG pitch = 0;
        EXPECT_EQ(S_OK, twoD->Lock2D(&scan0, &pitch));
        orvex::simcamera::RenderNv12(scan0, pitch, kHeight, kWidth, kHeight, frame);
        twoD->Unlock2D();
        ComPtr<IMFSample> sample;
        EXPECT_EQ(S_OK, MFCreateSample(&sample));
        sample->AddBuffer(buffer.Get());
        sample->SetSampleTime(LONGLONG(frame) * 333333);
        sample->SetSampleDuration(333333);
        return sample;
    }
    // The pins are given this object's address. As a member it outlives them, since TearDown
    // releases the pins before the fixture is destroyed.
    FakeOwner owner;
    ComPtr<IMFAttributes> attributes;
    CInPin *in = nullptr;
    CCaptureOutPin *pin = nullptr;
};

TEST_F(CaptureEncoderTest, NoEncoderNoCodedTypes)
{
    EXPECT_TRUE(FAILED(pin->AddEncodedTypes()));
    EXPECT_FALSE(pin->HasEncodedTypes());
    EXPECT_EQ(0u, HevcTypes());
    // The call returns S_OK even though the mode is not taken, so the result says nothing about
    // acceptance; GetStreamToGenMode has to be read back.
    EXPECT_EQ(S_OK, pin->SetStreamToGenMode(1));
    EXPECT_EQ(0u, pin->GetStreamToGenMode()) << "no encoder accepts the mode";
    EXPECT_EQ(E_FAIL, pin->StartEncoder());
}

TEST_F(CaptureEncoderTest, EachNv12TypeGetsItsCodedTypesOnce)
{
    ASSERT_EQ(S_OK, OrvexRegisterSimHevcEncoder(nullptr));
    ASSERT_EQ(S_OK, pin->AddEncodedTypes());
    EXPECT_TRUE(pin->HasEncodedTypes());
    EXPECT_EQ(2u, HevcTypes()) << "one per NV12 type, none for YUY2";
    ASSERT_EQ(S_OK, pin->AddEncodedTypes());
    EXPECT_EQ(2u, HevcTypes()) << "a second connection adds nothing";
    ComPtr<IMFMediaType> first;
    // Index 0 must still be the first NV12 type: the coded types may not move or replace those
    // added in SetUp.
    ASSERT_EQ(S_OK, pin->GetMediaTypeByIndex(0, first.GetAddressOf()));
    GUID subtype{};
    first->GetGUID(MF_MT_SUBTYPE, &subtype);
    EXPECT_EQ(MFVideoFormat_NV12, subtype) << "the uncompressed types stay as they were";

    struct Case
    {
        // The order of the cases matters. Mode 7 is tried while 2 is in force and must leave 0,
        // which shows that an unaccepted mode clears the earlier one instead of keeping it.
        UINT32 mode, kept;
    };
    for (const Case &c : {Case{2, 2}, Case{7, 0}, Case{1, 1}})
    {
        EXPECT_EQ(S_OK, pin->SetStreamToGenMode(c.mode));
        EXPECT_EQ(c.kept, pin->GetStreamToGenMode()) << c.mode;
    }
}

TEST_F(CaptureEncoderTest, AnEncodedStreamDeliversCodedSamples)
{
    ASSERT_EQ(S_OK, OrvexRegisterSimHevcEncoder(nullptr));
    ASSERT_EQ(S_OK, pin->AddEncodedTypes());
    ASSERT_EQ(S_OK, pin->Init(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    owner.settings[51] = 1;
    // With the switch on, index 0 of the available types is a coded type; without it the pin would
    // be given an uncompressed one here.
    owner.hevc = TRUE;
    ComPtr<IMFMediaType> hevc;
    ASSERT_EQ(S_OK, pin->GetAvailableMediaType(0, hevc.GetAddressOf()));
    // Detach passes the test's reference on to the pin and leaves hevc null, so the ComPtr does
    // not release the type later.
    pin->SetCurrentMediaType(hevc.Detach(), nullptr);
    FrameFormatInfo format = {kWidth, kHeight, {'H', 'E', 'V', 'C'}, 0, 12, 30};
    pin->SetFrameFormat(&format);
    ASSERT_TRUE(pin->StartStreaming());
    ASSERT_TRUE(pin->GetEncoder()->IsStarted());

    UINT32 offered = 0;
    auto ready = [&] { return pin->GetFramesDelivered() > 0; };
    // Frames are offered until one comes out, 120 at most, because an encoder may hold several
    // frames before it returns its first output.
    for (UINT32 frame = 1; frame <= 120 && !ready(); ++frame)
    {
        ComPtr<IMFSample> sample = Frame(frame);
        // Enqueue is handed a reference of its own, while the ComPtr drops its reference at the
        // end of each turn.
        sample->AddRef();
        ASSERT_EQ(S_OK, pin->Enqueue(sample.Get(), in));
        ASSERT_EQ(S_OK, pin->QueueOutputWork());
        ++offered;
        // Waits up to 2000 sleeps of 1 ms for the encoder to work off what it has, so that frames
        // do not pile up in front of it.
        for (int wait = 0; wait < 2000 && pin->GetEncoder()->PendingCount() != 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int wait = 0; wait < 60000 && !ready(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(ready()) << offered << " frames offered";

    MFT_OUTPUT_DATA_BUFFER buffer = {1, nullptr, 0, nullptr};
    DWORD status = 0;
    ASSERT_EQ(S_OK, pin->ProcessOutput(0, &buffer, &status));
    ASSERT_NE(nullptr, buffer.pSample);
    ComPtr<IMFMediaBuffer> coded;
    ASSERT_EQ(S_OK, buffer.pSample->ConvertToContiguousBuffer(&coded));
    BYTE *data = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, coded->Lock(&data, nullptr, &length));
    // At least four bytes are needed because the start code check below may read data[3]. Annex B
    // allows 00 00 01 and 00 00 00 01.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(0, data[0]);
    EXPECT_EQ(0, data[1]);
    EXPECT_TRUE(data[2] == 1 || (data[2] == 0 && data[3] == 1)) << "an Annex-B start code";
    // The raw NV12 frame is 320 * 240 * 3 / 2 = 115200 bytes, so anything shorter cannot be the
    // unencoded picture.
    EXPECT_LT(length, kWidth * kHeight * 3 / 2) << "coded, not the raw frame";
    coded->Unlock();
    // ProcessOutput leaves the caller a reference to the sample, which must be released here.
    buffer.pSample->Release();

    pin->StopStreaming();
    EXPECT_FALSE(pin->GetEncoder()->IsStarted());
}

} // namespace

namespace
{

// The capture pin's frame road and its post-processing set-up, on the same fixture.
using CapturePinTest = CaptureEncoderTest;

TEST_F(CapturePinTest, TheReadyListKeepsEveryFrameAnApplicationHasNotFetched)
{
    ASSERT_EQ(S_OK, pin->Init(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, kWidth, kHeight).Get(), 2));
    constexpr UINT32 kFrames = 31;
    for (UINT32 frame = 1; frame <= kFrames; ++frame)
    {
        ComPtr<IMFSample> sample = Frame(frame);
        sample->AddRef();
        ASSERT_EQ(S_OK, pin->Enqueue(sample.Get(), in));
        ASSERT_EQ(S_OK, pin->QueueOutputWork());
    }
    // The wait counts deliveries while nothing has been fetched yet, so all 31 frames have to be
    // held at the same time before the first ProcessOutput call.
    for (int wait = 0; wait < 10000 && pin->GetFramesDelivered() < kFrames; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(kFrames, pin->GetFramesDelivered());
    for (UINT32 frame = 1; frame <= kFrames; ++frame)
    {
        MFT_OUTPUT_DATA_BUFFER buffer = {0, nullptr, 0, nullptr};
        DWORD status = 0;
        ASSERT_EQ(S_OK, pin->ProcessOutput(0, &buffer, &status));
        ASSERT_NE(nullptr, buffer.pSample) << "frame " << frame;
        LONGLONG time = 0;
        buffer.pSample->GetSampleTime(&time);
        EXPECT_EQ(LONGLONG(frame) * 333333, time) << "in order";
        buffer.pSample->Release();
    }
}

TEST_F(CapturePinTest, ChoosingThePostProcessingKeepsTheGpuEngineRequest)
{
    pin->ChoosePostProcessing();
    EXPECT_EQ(0u, pin->GetChainFlag(3));
    pin->SetGpuZoomFactor(2.0f); // no engine: only the flags change
    ASSERT_EQ(1u, pin->GetPeloxRequest());
    // Flag 5 is set by hand and has no request behind it, unlike flag 3, which the zoom factor
    // left in GetPeloxRequest. The rebuild therefore brings back only flag 3.
    pin->SetChainFlag(5, 1);
    pin->ChoosePostProcessing();
    EXPECT_EQ(1u, pin->GetChainFlag(3)) << "the engine's request survives the rebuild";
    EXPECT_EQ(0u, pin->GetChainFlag(5)) << "the crop is rebuilt from nothing";
}

// The rotation step runs on every frame only where the integrator turned rotation on with an angle that is not a
// whole turn; an upright frame is passed on untouched.
TEST_F(CapturePinTest, TheRotationStepIsChosenOnlyForATurnThatMovesTheFrame)
{
    struct Case
    {
        // Four quarters are a whole turn and choose nothing, like zero quarters. The last case has
        // a half turn set but the switch off, so it chooses nothing either.
        UINT32 enabled, quarters, chosen;
    } cases[] = {{1, 0, 0}, {1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {1, 4, 0}, {0, 2, 0}};
    for (const Case &c : cases)
    {
        owner.settings[124] = c.enabled;
        owner.settings[125] = c.quarters;
        // The switch is read when the pin is made.
        CCaptureOutPin *turned = new CCaptureOutPin(2, &owner, nullptr, nullptr, 0, FALSE);
        turned->AddRef();
        turned->ChoosePostProcessing();
        EXPECT_EQ(c.chosen, turned->GetChainFlag(0)) << "enabled " << c.enabled << ", " << c.quarters << " quarters";
        turned->Release();
    }
}

TEST_F(CapturePinTest, StoppingThePostProcessingKeepsThePoolsForExternalScalingOrTheGpuUpload)
{
    ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, kWidth, kHeight).Get(), 2));
    struct Case
    {
        // The last case uses 2 and 3 to show that values other than 1 also keep the pool, and that
        // both settings together still leave one pool, not two.
        UINT32 extScaling, gfxVpp;
        size_t pooled;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {2, 3, 1}};
    for (const Case &c : cases)
    {
        owner.settings[103] = c.extScaling;
        owner.settings[105] = c.gfxVpp;
        IMFSample *out = nullptr;
        // Allocating one sample creates the pool whose fate is checked; without it the count would
        // be 0 in each case.
        ASSERT_EQ(S_OK, pin->AllocateOutputSample(Frame(1).Get(), &out, 5, nullptr, FALSE));
        out->Release();
        pin->StopPostProcessing();
        EXPECT_EQ(c.pooled, pin->GetPoolCount(5)) << "settings 103=" << c.extScaling << " 105=" << c.gfxVpp;
        // Pools kept by one case are released here, so the next one starts empty.
        pin->ReleaseSamplePools(COutPin::kAllPools);
    }
}

// Pipeline kind 14 keeps the pools whatever the settings; kind 15 with the rotation on releases them even with
// external scaling or the GPU upload.
TEST_F(CapturePinTest, StoppingThePostProcessingByPipelineKind)
{
    struct Case
    {
        // Kind 16 with rotation and external scaling keeps its pool while kind 15 with the same
        // settings does not, so the rotation switch counts only for kind 15. Kind 13 follows the
        // two settings alone.
        UINT32 kind, rotation, extScaling, gfxVpp;
        size_t pooled;
    } cases[] = {{14, 0, 0, 0, 1}, {14, 1, 0, 0, 1}, {13, 0, 0, 0, 0}, {15, 0, 0, 0, 0}, {15, 0, 1, 0, 1},
                 {15, 1, 1, 0, 0}, {15, 1, 0, 1, 0}, {16, 1, 1, 0, 1}, {13, 1, 0, 1, 1}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " rotation " << c.rotation << " 103=" << c.extScaling
                                          << " 105=" << c.gfxVpp);
        owner.pipelineKind = c.kind;
        owner.settings[124] = c.rotation;
        owner.settings[103] = c.extScaling;
        owner.settings[105] = c.gfxVpp;
        // The rotation switch is read when the pin is made.
        CCaptureOutPin *stopped = new CCaptureOutPin(1, &owner, nullptr, nullptr, 0, FALSE);
        stopped->AddRef();
        // The types added in SetUp belong to the fixture's own pin, so this new pin is given its
        // own before one is selected.
        stopped->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, kWidth, kHeight).Get());
        stopped->SetState(2);
        ASSERT_EQ(S_OK, stopped->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, kWidth, kHeight).Get(), 2));
        IMFSample *out = nullptr;
        ASSERT_EQ(S_OK, stopped->AllocateOutputSample(Frame(1).Get(), &out, 5, nullptr, FALSE));
        out->Release();
        stopped->StopPostProcessing();
        EXPECT_EQ(c.pooled, stopped->GetPoolCount(5));
        stopped->ReleaseSamplePools(COutPin::kAllPools);
        stopped->Release();
    }
}

} // namespace
