// The preview stream's encoder against the simulated machine's HEVC encoder transform.
#include "encoding/streamencoder.h"

#include "photo_tools.h"

#include "sim/camera/simcamera_scene.h"
#include "sim/mediaruntime/simencodermft.h"

#include <platform/fault_injection.h>
#include <platform/mf_testhooks.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

constexpr UINT32 kWidth = 1920, kHeight = 1080;

// What the encoder hands back: the coded bytes of each sample.
struct Sink
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<BYTE>> samples;
    std::vector<LONGLONG> times;

    static void OnSample(void *context, IMFSample *sample)
    {
        auto *sink = static_cast<Sink *>(context);
        ComPtr<IMFMediaBuffer> buffer;
        if (FAILED(sample->ConvertToContiguousBuffer(&buffer)))
            return;
        BYTE *data = nullptr;
        DWORD length = 0;
        if (FAILED(buffer->Lock(&data, nullptr, &length)))
            return;
        std::vector<BYTE> bytes(data, data + length);
        buffer->Unlock();
        LONGLONG time = -1;
        sample->GetSampleTime(&time);
        std::lock_guard<std::mutex> g(sink->lock);
        sink->samples.push_back(std::move(bytes));
        sink->times.push_back(time);
        sink->changed.notify_all();
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::minutes(2), [&] { return samples.size() >= count; });
    }
};

// Polls until the condition holds (a generous bound keeps a broken encoder from hanging the test).
template <class F> bool Eventually(F &&condition)
{
    for (int i = 0; i < 120000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

ComPtr<IMFSample> SceneFrame(UINT32 frame, UINT32 width = kWidth, UINT32 height = kHeight)
{
    ComPtr<IMFMediaBuffer> buffer;
    EXPECT_EQ(MFCreate2DMediaBuffer(width, height, MAKEFOURCC('N', 'V', '1', '2'), FALSE, &buffer), S_OK);
    ComPtr<IMF2DBuffer> twoD;
    EXPECT_EQ(buffer.As(&twoD), S_OK);
    BYTE *scan0 = nullptr;
    LONG pitch = 0;
    EXPECT_EQ(twoD->Lock2D(&scan0, &pitch), S_OK);
    orvex::simcamera::RenderNv12(scan0, pitch, height, width, height, frame);
    twoD->Unlock2D();
    ComPtr<IMFSample> sample;
    EXPECT_EQ(MFCreateSample(&sample), S_OK);
    sample->AddBuffer(buffer.Get());
    sample->SetSampleTime(LONGLONG(frame) * 333333);
    sample->SetSampleDuration(333333);
    return sample;
}

ComPtr<IMFMediaType> Type(REFGUID subtype, UINT32 w, UINT32 h)
{
    ComPtr<IMFMediaType> type;
    EXPECT_EQ(MFCreateMediaType(&type), S_OK);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    type->SetUINT64(MF_MT_FRAME_SIZE, (UINT64(w) << 32) | h);
    type->SetUINT64(MF_MT_FRAME_RATE, (UINT64(30) << 32) | 1);
    if (subtype == MFVideoFormat_NV12)
        type->SetUINT32(MF_MT_DEFAULT_STRIDE, w);
    return type;
}

LONG LiveSamples()
{
    LONG samples = 0, buffers = 0;
    OrvexMFGetLiveObjects(&samples, &buffers);
    return samples;
}

class StreamEncoder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(MFStartup(MF_VERSION), S_OK);
    }
    void TearDown() override
    {
        OrvexUnregisterSimHevcEncoder();
        OrvexUnregisterSimH264Encoder();
        MFShutdown();
    }
    // Registers the encoder with the options and brings the stream encoder to streaming.
    void Begin(CStreamToGenEncoder &encoder, const OrvexSimEncoderOptions &options)
    {
        ASSERT_EQ(OrvexRegisterSimHevcEncoder(&options), S_OK);
        ASSERT_EQ(encoder.CreateQueues(MFASYNC_CALLBACK_QUEUE_MULTITHREADED), S_OK);
        ASSERT_EQ(encoder.Init(), S_OK);
        ASSERT_EQ(encoder.SetOutputTypeFrom(Type(MFVideoFormat_HEVC, kWidth, kHeight).Get()), S_OK);
        ASSERT_EQ(encoder.SetInputTypeFrom(Type(MFVideoFormat_NV12, kWidth, kHeight).Get()), S_OK);
        ASSERT_EQ(encoder.Start(nullptr), S_OK);
        ASSERT_TRUE(encoder.IsStarted());
    }
    // Feeds frames at the pace the encoder takes them.
    static void Feed(CStreamToGenEncoder &encoder, UINT32 first, UINT32 count)
    {
        for (UINT32 i = first; i < first + count; ++i)
        {
            EXPECT_EQ(encoder.EnqueueSample(SceneFrame(i).Detach()), S_OK);
            ASSERT_TRUE(Eventually([&] { return encoder.PendingCount() == 0; })) << "frame " << i;
        }
    }
    Sink sink;
};

TEST_F(StreamEncoder, InitFailsWithoutAUsableEncoder)
{
    {
        // No encoder on the machine.
        CStreamToGenEncoder encoder(&sink, Sink::OnSample);
        ASSERT_EQ(encoder.CreateQueues(MFASYNC_CALLBACK_QUEUE_MULTITHREADED), S_OK);
        EXPECT_EQ(encoder.Init(), E_FAIL);
        EXPECT_EQ(encoder.Start(nullptr), S_OK);
        EXPECT_FALSE(encoder.IsStarted());
        const LONG live = LiveSamples();
        EXPECT_EQ(encoder.EnqueueSample(SceneFrame(0).Detach()), S_OK);
        EXPECT_EQ(LiveSamples(), live);
        EXPECT_EQ(encoder.PendingCount(), 0u);
    }
    {
        // An encoder that offers nothing coded.
        OrvexSimEncoderOptions options;
        options.offerNoCodedType = true;
        ASSERT_EQ(OrvexRegisterSimHevcEncoder(&options), S_OK);
        CStreamToGenEncoder encoder(&sink, Sink::OnSample);
        ASSERT_EQ(encoder.CreateQueues(MFASYNC_CALLBACK_QUEUE_MULTITHREADED), S_OK);
        EXPECT_EQ(encoder.Init(), E_FAIL);
    }
}

TEST_F(StreamEncoder, SixtyFramesOfTheSceneBecomeAnHevcStreamFfprobeReads)
{
    CStreamToGenEncoder encoder(&sink, Sink::OnSample);
    Begin(encoder, OrvexSimEncoderOptions{});
    EXPECT_EQ(encoder.Width(), kWidth);
    EXPECT_EQ(encoder.Height(), kHeight);
    EXPECT_TRUE(encoder.IsModeSupported(0));
    EXPECT_TRUE(encoder.IsModeSupported(2));
    EXPECT_FALSE(encoder.IsModeSupported(7));
    EXPECT_EQ(encoder.SetMode(1), S_OK);
    EXPECT_EQ(encoder.SetMode(7), E_INVALIDARG);

    Feed(encoder, 0, 60);
    ASSERT_TRUE(sink.WaitFor(60));
    // One need-input before every frame (the encoder refuses input it did not ask for) and one have-output per
    // coded sample.
    EXPECT_GE(encoder.NeedInputEvents(), 60u);
    EXPECT_EQ(encoder.HaveOutputEvents(), 60u);
    EXPECT_EQ(encoder.DroppedSamples(), 0u);
    EXPECT_EQ(encoder.Stop(), S_OK);
    EXPECT_FALSE(encoder.IsStarted());
    // Frames are fed oldest first and come back in their order with their times.
    for (size_t i = 0; i < sink.times.size(); ++i)
        EXPECT_EQ(sink.times[i], LONGLONG(i) * 333333) << i;

    std::vector<BYTE> stream;
    for (const auto &s : sink.samples)
        stream.insert(stream.end(), s.begin(), s.end());
    ASSERT_GE(sink.samples[0].size(), 6u);
    // Annex-B, the parameter sets first.
    EXPECT_EQ(sink.samples[0][0], 0);
    EXPECT_EQ(sink.samples[0][1], 0);
    EXPECT_EQ((sink.samples[0][sink.samples[0][2] == 1 ? 3 : 4] >> 1) & 0x3F, 32);

    ORVEX_REQUIRE_TOOL("ffprobe");
    phototest::TempDir dir;
    const std::string path = dir.File("preview.hevc", stream.data(), stream.size());
    int status = -1;
    const std::string out =
        phototest::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                       "stream=codec_name,width,height,nb_read_frames -of default=noprint_wrappers=1 '" +
                           path + "'",
                       &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("codec_name=hevc"), std::string::npos) << out;
    EXPECT_NE(out.find("width=1920"), std::string::npos) << out;
    EXPECT_NE(out.find("height=1080"), std::string::npos) << out;
    EXPECT_NE(out.find("nb_read_frames=60"), std::string::npos) << out;
}

TEST_F(StreamEncoder, AStreamChangeMidStreamSetsTheOutputTypeAgain)
{
    CStreamToGenEncoder encoder(&sink, Sink::OnSample);
    OrvexSimEncoderOptions options;
    options.streamChangeAfterFrames = 4;
    Begin(encoder, options);
    Feed(encoder, 0, 8);
    ASSERT_TRUE(sink.WaitFor(8));
    EXPECT_EQ(encoder.StreamChanges(), 1u);
    // The change is announced like a sample.
    EXPECT_EQ(encoder.HaveOutputEvents(), 9u);
    EXPECT_EQ(encoder.Stop(), S_OK);
}

TEST_F(StreamEncoder, FramesWaitingForAStalledEncoderAreBounded)
{
    const LONG live = LiveSamples();
    {
        CStreamToGenEncoder encoder(&sink, Sink::OnSample);
        OrvexSimEncoderOptions options;
        options.requestNoInput = true;
        Begin(encoder, options);
        for (UINT32 i = 0; i < 20; ++i)
            EXPECT_EQ(encoder.EnqueueSample(SceneFrame(i).Detach()), S_OK);
        EXPECT_EQ(encoder.PendingCount(), CStreamToGenEncoder::kMaxPendingSamples);
        EXPECT_EQ(encoder.DroppedSamples(), 20u - CStreamToGenEncoder::kMaxPendingSamples);
        EXPECT_EQ(encoder.Stop(), S_OK);
        EXPECT_EQ(encoder.PendingCount(), 0u);
        // A frame after Stop is not taken.
        EXPECT_EQ(encoder.EnqueueSample(SceneFrame(0).Detach()), S_OK);
        EXPECT_EQ(encoder.PendingCount(), 0u);
    }
    EXPECT_EQ(LiveSamples(), live);
    EXPECT_TRUE(sink.samples.empty());
}

// A stopped encoder forgets its requests for input: after a restart frames are fed only on the requests it makes
// then. Here the first frame after the restart makes the encoder change its output type, and it asks for no input
// until that is done; the second frame waits for that request instead of being refused and lost.
TEST_F(StreamEncoder, ARestartFeedsFramesOnlyOnTheEncodersNewRequests)
{
    CStreamToGenEncoder encoder(&sink, Sink::OnSample);
    OrvexSimEncoderOptions options;
    options.streamChangeAfterFrames = 1;
    Begin(encoder, options);
    ASSERT_TRUE(Eventually([&] { return encoder.NeedInputEvents() == 1; }));
    EXPECT_EQ(encoder.Stop(), S_OK);
    EXPECT_EQ(encoder.Start(nullptr), S_OK);
    ASSERT_TRUE(encoder.IsStarted());
    ASSERT_TRUE(Eventually([&] { return encoder.NeedInputEvents() == 2; }));
    ComPtr<IMFSample> first = SceneFrame(0), second = SceneFrame(1);
    EXPECT_EQ(encoder.EnqueueSample(first.Detach()), S_OK);
    EXPECT_EQ(encoder.EnqueueSample(second.Detach()), S_OK);
    ASSERT_TRUE(sink.WaitFor(2));
    EXPECT_EQ(encoder.StreamChanges(), 1u);
    EXPECT_EQ(encoder.Stop(), S_OK);
    ASSERT_EQ(sink.times.size(), 2u);
    EXPECT_EQ(sink.times[1], 333333);
}

// A frame the encoder refuses is lost alone: the encoder's request for input still stands, and the next frame is
// fed on it, so the frames after it are coded as before.
TEST_F(StreamEncoder, AFrameTheEncoderFailsIsLostAloneAndTheNextOnesAreCoded)
{
    CStreamToGenEncoder encoder(&sink, Sink::OnSample);
    Begin(encoder, OrvexSimEncoderOptions{});
    ASSERT_EQ(OrvexFaultArmText("hevc-fail@3"), S_OK);
    for (UINT32 i = 0; i < 8; ++i)
    {
        EXPECT_EQ(encoder.EnqueueSample(SceneFrame(i).Detach()), i == 2 ? E_FAIL : S_OK) << "frame " << i;
        bool taken = false;
        for (int wait = 0; wait < 5000 && !taken; ++wait)
        {
            taken = encoder.PendingCount() == 0;
            if (!taken)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(taken) << "frame " << i << " waits for an encoder that asks for nothing";
    }
    EXPECT_EQ(OrvexFaultFired(ORVEX_FAULT_HEVC_FAIL), 1u);
    OrvexFaultClear();
    ASSERT_TRUE(sink.WaitFor(7));
    EXPECT_EQ(encoder.Stop(), S_OK);
    ASSERT_EQ(sink.times.size(), 7u);
    for (size_t i = 0; i < sink.times.size(); ++i)
        EXPECT_EQ(sink.times[i], LONGLONG(i < 2 ? i : i + 1) * 333333) << i;
}

TEST_F(StreamEncoder, OutputTypeOfTheSameSizeChangesNothingAnotherSizeIsTaken)
{
    CStreamToGenEncoder encoder(&sink, Sink::OnSample);
    ASSERT_EQ(OrvexRegisterSimHevcEncoder(nullptr), S_OK);
    ASSERT_EQ(encoder.Init(), S_OK);
    EXPECT_EQ(encoder.SetOutputTypeFrom(Type(MFVideoFormat_HEVC, kWidth, kHeight).Get()), S_OK);
    EXPECT_EQ(encoder.Width(), kWidth);
    // Not a coded type: ignored.
    EXPECT_EQ(encoder.SetOutputTypeFrom(Type(MFVideoFormat_NV12, 640, 480).Get()), S_OK);
    EXPECT_EQ(encoder.Width(), kWidth);
    EXPECT_EQ(encoder.SetOutputTypeFrom(Type(MFVideoFormat_HEVC, 1280, 720).Get()), S_OK);
    EXPECT_EQ(encoder.Width(), 1280u);
    EXPECT_EQ(encoder.Height(), 720u);
    EXPECT_EQ(encoder.SetInputTypeFrom(Type(MFVideoFormat_NV12, 1280, 720).Get()), S_OK);
    // The encoder refuses an input type that does not match its output.
    EXPECT_EQ(encoder.SetInputTypeFrom(Type(MFVideoFormat_NV12, 640, 480).Get()), MF_E_INVALIDMEDIATYPE);
}

} // namespace

// The pin offers H.264 and HEVC over the encoder it found for HEVC: a stream whose type is H.264 takes the
// machine's H.264 encoder, so its samples are H.264; a machine without one gives that stream nothing compressed.
TEST_F(StreamEncoder, AnH264StreamTakesTheH264EncoderAndIsReadAsH264)
{
    ASSERT_EQ(OrvexRegisterSimHevcEncoder(nullptr), S_OK);
    ASSERT_EQ(OrvexRegisterSimH264Encoder(nullptr), S_OK);
    CStreamToGenEncoder encoder(&sink, Sink::OnSample);
    ASSERT_EQ(encoder.CreateQueues(MFASYNC_CALLBACK_QUEUE_MULTITHREADED), S_OK);
    ASSERT_EQ(encoder.Init(), S_OK);
    ASSERT_EQ(encoder.SetOutputTypeFrom(Type(MFVideoFormat_H264, 1280, 720).Get()), S_OK);
    EXPECT_EQ(encoder.Width(), 1280u);
    EXPECT_EQ(encoder.Height(), 720u);
    ASSERT_EQ(encoder.SetInputTypeFrom(Type(MFVideoFormat_NV12, 1280, 720).Get()), S_OK);
    ASSERT_EQ(encoder.Start(nullptr), S_OK);
    // Once started the codec stays.
    EXPECT_EQ(encoder.SetOutputTypeFrom(Type(MFVideoFormat_HEVC, 1280, 720).Get()), MF_E_INVALIDREQUEST);
    for (UINT32 i = 0; i < 10; ++i)
    {
        EXPECT_EQ(encoder.EnqueueSample(SceneFrame(i, 1280, 720).Detach()), S_OK);
        ASSERT_TRUE(Eventually([&] { return encoder.PendingCount() == 0; })) << "frame " << i;
    }
    ASSERT_TRUE(sink.WaitFor(10));
    EXPECT_EQ(encoder.Stop(), S_OK);
    std::vector<BYTE> stream;
    for (const auto &sample : sink.samples)
        stream.insert(stream.end(), sample.begin(), sample.end());
    ASSERT_GE(stream.size(), 5u);
    // An H.264 unit header, not HEVC's: the first unit is a sequence parameter set (type 7).
    EXPECT_EQ(stream[stream[2] == 1 ? 3 : 4] & 0x1F, 7);

    ORVEX_REQUIRE_TOOL("ffprobe");
    phototest::TempDir dir;
    const std::string path = dir.File("record.h264", stream.data(), stream.size());
    int status = -1;
    const std::string out =
        phototest::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                       "stream=codec_name,width,height,nb_read_frames -of default=noprint_wrappers=1 '" +
                           path + "'",
                       &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("codec_name=h264"), std::string::npos) << out;
    EXPECT_NE(out.find("width=1280"), std::string::npos) << out;
    EXPECT_NE(out.find("height=720"), std::string::npos) << out;
    EXPECT_NE(out.find("nb_read_frames=10"), std::string::npos) << out;
}

TEST_F(StreamEncoder, AnH264StreamOnAMachineWithoutAnH264EncoderGetsNothingCompressed)
{
    ASSERT_EQ(OrvexRegisterSimHevcEncoder(nullptr), S_OK);
    CStreamToGenEncoder encoder(&sink, Sink::OnSample);
    ASSERT_EQ(encoder.CreateQueues(MFASYNC_CALLBACK_QUEUE_MULTITHREADED), S_OK);
    ASSERT_EQ(encoder.Init(), S_OK);
    EXPECT_EQ(encoder.SetOutputTypeFrom(Type(MFVideoFormat_H264, kWidth, kHeight).Get()), E_FAIL);
    EXPECT_EQ(encoder.Start(nullptr), S_OK);
    EXPECT_FALSE(encoder.IsStarted());
    // An HEVC stream works again on the same machine.
    ASSERT_EQ(encoder.Init(), S_OK);
    EXPECT_EQ(encoder.SetOutputTypeFrom(Type(MFVideoFormat_HEVC, kWidth, kHeight).Get()), S_OK);
}
