// `orvexcam encode`: the capture stream's encoding as the capture pin drives it. Frames of the simulated scene
// (NV12, 1920x1080, 30 per second) go through the stream encoder to the machine's hardware encoder transform of the
// asked codec (HEVC, or H.264 with codec=h264), and the coded samples are written one after another as an Annex-B
// stream.
#include "arguments.h"

#include "encoding/streamencoder.h"

#include "sim/camera/simcamera_scene.h"
#include "sim/mediaruntime/simencodermft.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace
{

constexpr UINT32 kWidth = 1920, kHeight = 1080;
// Media Foundation counts time in 100-nanosecond units, so this is a thirtieth of a second rounded
// down: 30 frames span 9999990 units instead of 10000000.
constexpr LONGLONG kFrameDuration = 333333;

// What the encoder's callback and the encoding thread share. The callback writes and counts under
// the lock, and Encode sleeps on the condition variable until enough samples are counted. The
// object has to outlive the encoder, which holds a bare pointer to it.
struct StreamFile
{
    FILE *file = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    UINT32 samples = 0;
    UINT64 bytes = 0;
    // Sticky: one sample that could not be read or fully written marks the whole run, and later
    // good samples do not clear it.
    bool failed = false;

    static void OnSample(void *context, IMFSample *sample)
    {
        auto *self = static_cast<StreamFile *>(context);
        ComPtr<IMFMediaBuffer> buffer;
        BYTE *data = nullptr;
        DWORD length = 0;
        // The second call runs only if the first gave a buffer. On failure length stays 0, so the
        // byte count is not raised by a sample that was never read.
        bool ok =
            SUCCEEDED(sample->ConvertToContiguousBuffer(&buffer)) && SUCCEEDED(buffer->Lock(&data, nullptr, &length));
        // Taken before the write, not just for the counters, so two callbacks cannot mix their
        // bytes in the file.
        std::lock_guard<std::mutex> g(self->lock);
        if (ok)
        {
            ok = std::fwrite(data, 1, length, self->file) == length;
            buffer->Unlock();
        }
        self->failed = self->failed || !ok;
        // Failed samples count too. Otherwise Encode would wait its full two minutes for a number
        // that is never reached; it looks at the failed mark afterwards instead.
        self->samples++;
        self->bytes += length;
        self->changed.notify_all();
    }
};

// Returns the exit status 1, so a caller can report and set its result in one statement.
int Fail(const char *what, HRESULT hr)
{
    fprintf(stderr, "orvexcam encode: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
    return 1;
}

// Renders scene frame number index into a new NV12 sample. On success the caller receives the
// reference; on failure *ppSample is left untouched.
HRESULT Frame(UINT32 index, IMFSample **ppSample)
{
    ComPtr<IMFMediaBuffer> buffer;
    // FALSE asks for a top-down buffer, so scan0 is the picture's top row.
    HRESULT hr = MFCreate2DMediaBuffer(kWidth, kHeight, MAKEFOURCC('N', 'V', '1', '2'), FALSE, &buffer);
    if (FAILED(hr))
        return hr;
    ComPtr<IMF2DBuffer> twoD;
    hr = buffer.As(&twoD);
    BYTE *scan0 = nullptr;
    LONG pitch = 0;
    if (SUCCEEDED(hr))
        hr = twoD->Lock2D(&scan0, &pitch);
    if (FAILED(hr))
        return hr;
    orvex::simcamera::RenderNv12(scan0, pitch, kHeight, kWidth, kHeight, index);
    twoD->Unlock2D();
    ComPtr<IMFSample> sample;
    hr = MFCreateSample(&sample);
    if (SUCCEEDED(hr))
        hr = sample->AddBuffer(buffer.Get());
    if (FAILED(hr))
        return hr;
    // The product is formed in 64 bits. In 32 bits it would wrap from frame 12885 on, well inside
    // the 100000 frames the command accepts.
    sample->SetSampleTime(LONGLONG(index) * kFrameDuration);
    sample->SetSampleDuration(kFrameDuration);
    *ppSample = sample.Detach();
    return S_OK;
}

// Gives a null pointer when the type cannot be created.
ComPtr<IMFMediaType> VideoType(REFGUID subtype)
{
    ComPtr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(&type)))
        return type;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    // Both attributes pack two 32-bit numbers into one: width above height, and for the rate
    // numerator above denominator, here 30 over 1.
    type->SetUINT64(MF_MT_FRAME_SIZE, (UINT64(kWidth) << 32) | kHeight);
    type->SetUINT64(MF_MT_FRAME_RATE, (UINT64(30) << 32) | 1);
    // Only the uncompressed type has rows in memory, so the coded types carry no stride.
    if (subtype == MFVideoFormat_NV12)
        type->SetUINT32(MF_MT_DEFAULT_STRIDE, kWidth);
    return type;
}

// rc keeps the first failure. Later steps run only while it is 0, but Stop and the closing of the
// file happen on those paths too.
int Encode(UINT32 frames, UINT32 mode, bool h264, const std::string &out)
{
    StreamFile sink;
    sink.file = std::fopen(out.c_str(), "wb");
    if (sink.file == nullptr)
    {
        fprintf(stderr, "orvexcam encode: cannot write %s\n", out.c_str());
        return 1;
    }
    int rc = 0;
    {
        // The inner scope destroys the encoder before the file is closed and before the sink is
        // read without its lock.
        CStreamToGenEncoder encoder(&sink, StreamFile::OnSample);
        HRESULT hr = encoder.CreateQueues(MFASYNC_CALLBACK_QUEUE_MULTITHREADED);
        if (FAILED(hr))
            rc = Fail("CreateQueues", hr);
        if (rc == 0 && FAILED(hr = encoder.Init()))
            rc = Fail("Init (no hardware HEVC encoder)", hr);
        if (rc == 0)
        {
            // As the pin does: a mode the encoder does not allow becomes 0.
            const UINT32 used = encoder.IsModeSupported(mode) ? mode : 0;
            hr = encoder.SetMode(used);
            printf("encode: mode %u%s: 0x%08X\n", used, used != mode ? " (asked mode not allowed)" : "",
                   static_cast<unsigned>(hr));
            // The pin's compressed type of the asked codec; an H.264 type takes the machine's H.264 encoder.
            if (FAILED(
                    hr = encoder.SetOutputTypeFrom(VideoType(h264 ? MFVideoFormat_H264 : MFVideoFormat_HEVC).Get())) ||
                FAILED(hr = encoder.SetInputTypeFrom(VideoType(MFVideoFormat_NV12).Get())) ||
                FAILED(hr = encoder.Start(nullptr)) || !encoder.IsStarted())
                rc = Fail("Start", hr);
        }
        for (UINT32 i = 0; rc == 0 && i < frames; ++i)
        {
            IMFSample *sample = nullptr;
            if (FAILED(hr = Frame(i, &sample)))
                rc = Fail("frame", hr);
            else if (FAILED(hr = encoder.EnqueueSample(sample)))
                rc = Fail("EnqueueSample", hr);
            // The pin delivers at the stream's pace; here the next frame follows once this one is taken.
            for (int wait = 0; rc == 0 && encoder.PendingCount() != 0; ++wait)
            {
                // 60000 sleeps of at least 1 ms each: a frame gets a minute or more before the run
                // gives up. Setting rc ends this loop and the frame loop.
                if (wait == 60000)
                    rc = Fail("waiting for the encoder", E_FAIL);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (rc == 0)
        {
            // An empty input queue does not mean the coded samples have arrived, as they come
            // through the callback. One coded sample per input frame is expected, and two minutes
            // cover all that remain.
            std::unique_lock<std::mutex> g(sink.lock);
            if (!sink.changed.wait_for(g, std::chrono::minutes(2), [&] { return sink.samples >= frames; }))
                rc = Fail("waiting for the coded samples", E_FAIL);
        }
        hr = encoder.Stop();
        printf("encode: %u frames in, %u need-input and %u have-output events, %u dropped\n", frames,
               encoder.NeedInputEvents(), encoder.HaveOutputEvents(), encoder.DroppedSamples());
    }
    std::fclose(sink.file);
    if (rc == 0 && sink.failed)
        rc = Fail("writing the stream", E_FAIL);
    if (rc == 0)
        printf("encode: %ux%u %s, %u coded samples, %llu bytes -> %s\n", kWidth, kHeight, h264 ? "H264" : "HEVC",
               sink.samples, static_cast<unsigned long long>(sink.bytes), out.c_str());
    return rc;
}

} // namespace

// Exit status: 2 for bad arguments, 1 for a failure while running, 0 when the stream was written.
int RunEncodeCommand(int argc, char **argv)
{
    std::map<std::string, std::string> args;
    if (!ReadCommandArguments("encode", argc, argv, &args))
        return 2;
    const std::string out = args.count("out") != 0 ? args["out"] : "";
    if (out.empty())
    {
        fprintf(stderr, "orvexcam encode: out=FILE is required\n");
        return 2;
    }
    // strtol gives 0 for text that is no number: frames=abc is then refused by the range check
    // below, while mode=abc means mode 0.
    const long frames = args.count("frames") != 0 ? std::strtol(args["frames"].c_str(), nullptr, 10) : 60;
    const long mode = args.count("mode") != 0 ? std::strtol(args["mode"].c_str(), nullptr, 10) : 0;
    const std::string codec = args.count("codec") != 0 ? args["codec"] : "hevc";
    if (codec != "hevc" && codec != "h264")
    {
        fprintf(stderr, "orvexcam encode: codec=hevc or codec=h264\n");
        return 2;
    }
    if (frames <= 0 || frames > 100000 || mode < 0)
    {
        fprintf(stderr, "orvexcam encode: frames=1..100000 and mode>=0\n");
        return 2;
    }
    if (FAILED(MFStartup(MF_VERSION)))
        return Fail("MFStartup", E_FAIL);
    // The simulated machine has hardware HEVC and H.264 encoders.
    HRESULT hr = OrvexRegisterSimHevcEncoder(nullptr);
    if (SUCCEEDED(hr))
        hr = OrvexRegisterSimH264Encoder(nullptr);
    const int rc =
        FAILED(hr) ? Fail("registering the encoders", hr) : Encode(UINT32(frames), UINT32(mode), codec == "h264", out);
    // Reached after a failed registration as well, and done while Media Foundation is still
    // started.
    OrvexUnregisterSimH264Encoder();
    OrvexUnregisterSimHevcEncoder();
    MFShutdown();
    if (rc == 0)
        printf("encode: ok\n");
    return rc;
}
