// The simulated machine's hardware encoder transforms: each codec is found by its output subtype once registered,
// codes NV12 frames one by one in the asynchronous protocol, and what it writes is a stream a real reader takes.
#include "sim/mediaruntime/simencodermft.h"

#include <platform/fault_injection.h>
#include <platform/mf.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// One row of the parameter table. Every TEST_P body runs once per row, so what differs between the
// codecs belongs here; the bodies name a codec only to work out the other one.
struct Codec
{
    const char *name;
    // Held by address, so the tests dereference it and compare GUID values, not pointers.
    const GUID *subtype;
    HRESULT (*reg)(const OrvexSimEncoderOptions *);
    HRESULT (*unreg)();
    // The fault kind aimed at this codec. The injection test also arms the other row's kind and
    // expects that one never to fire.
    ORVEX_FAULT_KIND fault;
    // The text ffprobe must print after codec_name=. It is kept apart from name, which serves as
    // the test's suffix and the stream file's extension.
    const char *probeName;
};

const Codec kCodecs[] = {
    {"hevc", &MFVideoFormat_HEVC, OrvexRegisterSimHevcEncoder, OrvexUnregisterSimHevcEncoder, ORVEX_FAULT_HEVC_FAIL,
     "hevc"},
    {"h264", &MFVideoFormat_H264, OrvexRegisterSimH264Encoder, OrvexUnregisterSimH264Encoder, ORVEX_FAULT_H264_FAIL,
     "h264"},
};

// Registrations and armed faults outlast a test's local objects, so the fixture clears both.
// Without that, a test expecting to find no encoder before it registers one would depend on what
// ran earlier.
class SimEncoders : public ::testing::TestWithParam<Codec>
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(MFStartup(MF_VERSION), S_OK);
        OrvexFaultClear();
    }
    void TearDown() override
    {
        // Both codecs go, whichever the test registered. The results are ignored because
        // unregistering an absent encoder returns MF_E_NOT_FOUND, which is normal here.
        OrvexUnregisterSimHevcEncoder();
        OrvexUnregisterSimH264Encoder();
        OrvexFaultClear();
        MFShutdown();
    }

    // Returns how many hardware encoders take NV12 and give the subtype; a failed enumeration or
    // activation also counts as 0. With a non-null transform the first match is activated and the
    // caller owns the reference; nullptr just counts.
    static UINT32 Find(const GUID &subtype, IMFTransform **transform)
    {
        const MFT_REGISTER_TYPE_INFO input = {MFMediaType_Video, MFVideoFormat_NV12};
        const MFT_REGISTER_TYPE_INFO output = {MFMediaType_Video, subtype};
        IMFActivate **activates = nullptr;
        UINT32 count = 0;
        if (FAILED(MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_ASYNCMFT, &input,
                             &output, &activates, &count)))
            return 0;
        if (count > 0 && transform != nullptr &&
            FAILED(activates[0]->ActivateObject(IID_IMFTransform, reinterpret_cast<void **>(transform))))
            count = 0;
        // MFTEnumEx gives the caller a reference on each array element as well as the array
        // itself, so the elements are released before the array memory is freed.
        for (UINT32 i = 0; i < count; ++i)
            activates[i]->Release();
        CoTaskMemFree(activates);
        return count;
    }

    static ComPtr<IMFMediaType> Type(const GUID &subtype, UINT32 w, UINT32 h)
    {
        ComPtr<IMFMediaType> t;
        EXPECT_EQ(MFCreateMediaType(&t), S_OK);
        t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        t->SetGUID(MF_MT_SUBTYPE, subtype);
        // Width goes in the high 32 bits and height in the low ones: 640x480 is packed as
        // 0x00000280000001E0.
        t->SetUINT64(MF_MT_FRAME_SIZE, (UINT64(w) << 32) | h);
        // The rate is packed the same way, numerator high: 30/1, which matches the 333333 duration
        // given to the frames.
        t->SetUINT64(MF_MT_FRAME_RATE, (UINT64(30) << 32) | 1);
        return t;
    }

    // An NV12 frame of a moving ramp.
    static ComPtr<IMFSample> Frame(UINT32 w, UINT32 h, UINT32 index)
    {
        ComPtr<IMFMediaBuffer> buffer;
        // NV12 holds w * h luma bytes and then half as many interleaved chroma bytes: 640x480
        // needs 307200 + 153600 = 460800.
        EXPECT_EQ(MFCreateMemoryBuffer(w * h * 3 / 2, &buffer), S_OK);
        BYTE *data = nullptr;
        buffer->Lock(&data, nullptr, nullptr);
        // Luma moves by 4 levels a frame and wraps at 256, so pixel (0, 0) is 0 in frame 0 and 12
        // in frame 3. Successive frames therefore differ and give the encoder motion to code.
        for (UINT32 y = 0; y < h; ++y)
            for (UINT32 x = 0; x < w; ++x)
                data[y * w + x] = static_cast<BYTE>((x + y + 4 * index) & 255);
        // Chroma runs from 128 to 143 and is the same in all frames; the movement is in the luma
        // alone.
        for (UINT32 i = 0; i < w * h / 2; ++i)
            data[w * h + i] = static_cast<BYTE>(128 + (i & 15));
        buffer->Unlock();
        // A new memory buffer has a current length of 0, so without this the frame would count as
        // empty.
        buffer->SetCurrentLength(w * h * 3 / 2);
        ComPtr<IMFSample> sample;
        EXPECT_EQ(MFCreateSample(&sample), S_OK);
        sample->AddBuffer(buffer.Get());
        // Times are in units of 100 ns, so a 30 fps frame lasts 333333 and frame 11 starts at
        // 3666663. The coding test expects these times back on the output samples.
        sample->SetSampleTime(LONGLONG(index) * 333333);
        sample->SetSampleDuration(333333);
        return sample;
    }

    // Starts the transform for w x h; false when a step fails.
    static bool Start(IMFTransform *t, const GUID &subtype, UINT32 w, UINT32 h)
    {
        // The order matters, and && stops at the first failure. An asynchronous transform stays
        // locked until the unlock attribute is set, and an encoder wants its output type before
        // its input type; streaming starts once both are set.
        ComPtr<IMFAttributes> attributes;
        return SUCCEEDED(t->GetAttributes(&attributes)) &&
               SUCCEEDED(attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, TRUE)) &&
               SUCCEEDED(t->SetOutputType(0, Type(subtype, w, h).Get(), 0)) &&
               SUCCEEDED(t->SetInputType(0, Type(MFVideoFormat_NV12, w, h).Get(), 0)) &&
               SUCCEEDED(t->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0)) &&
               SUCCEEDED(t->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0));
    }
};

TEST_P(SimEncoders, EachCodecIsFoundByItsSubtypeOnlyWhileRegistered)
{
    const Codec &c = GetParam();
    EXPECT_EQ(Find(*c.subtype, nullptr), 0u);
    ASSERT_EQ(c.reg(nullptr), S_OK);
    EXPECT_EQ(Find(*c.subtype, nullptr), 1u);
    // The other codec's subtype does not find this one.
    const GUID &other = *c.subtype == MFVideoFormat_HEVC ? MFVideoFormat_H264 : MFVideoFormat_HEVC;
    EXPECT_EQ(Find(other, nullptr), 0u);
    // A second registration replaces the first.
    ASSERT_EQ(c.reg(nullptr), S_OK);
    EXPECT_EQ(Find(*c.subtype, nullptr), 1u);
    // One call is enough although the codec was registered twice, since the second registration
    // took the first one's place; the next call finds nothing to remove.
    EXPECT_EQ(c.unreg(), S_OK);
    EXPECT_EQ(Find(*c.subtype, nullptr), 0u);
    EXPECT_EQ(c.unreg(), MF_E_NOT_FOUND);
}

TEST_P(SimEncoders, OutputTypeOfAnotherCodecIsRefused)
{
    const Codec &c = GetParam();
    ASSERT_EQ(c.reg(nullptr), S_OK);
    ComPtr<IMFTransform> t;
    ASSERT_EQ(Find(*c.subtype, &t), 1u);
    const GUID &other = *c.subtype == MFVideoFormat_HEVC ? MFVideoFormat_H264 : MFVideoFormat_HEVC;
    EXPECT_EQ(t->SetOutputType(0, Type(other, 640, 480).Get(), 0), MF_E_INVALIDMEDIATYPE);
    ComPtr<IMFMediaType> offered;
    ASSERT_EQ(t->GetOutputAvailableType(0, 0, &offered), S_OK);
    // GetGUID's result is not checked, so the start value makes a missing subtype show up as a
    // mismatch.
    GUID subtype = GUID_NULL;
    offered->GetGUID(MF_MT_SUBTYPE, &subtype);
    EXPECT_EQ(subtype, *c.subtype);
}

// The loop waits for no transform events: it calls ProcessOutput straight after ProcessInput and
// so relies on the sample being ready by then. An encoder that finished its work later would fail
// here.
TEST_P(SimEncoders, CodesEveryFrameIntoAStreamTheReaderTakes)
{
    const Codec &c = GetParam();
    // The ffprobe checks at the end repeat these values as text, so change both together.
    constexpr UINT32 w = 640, h = 480, frames = 12;
    ASSERT_EQ(c.reg(nullptr), S_OK);
    ComPtr<IMFTransform> t;
    ASSERT_EQ(Find(*c.subtype, &t), 1u);
    ASSERT_TRUE(Start(t.Get(), *c.subtype, w, h));
    std::vector<BYTE> stream;
    UINT32 samples = 0, cleanPoints = 0;
    for (UINT32 i = 0; i < frames; ++i)
    {
        ASSERT_EQ(t->ProcessInput(0, Frame(w, h, i).Get(), 0), S_OK) << i;
        MFT_OUTPUT_DATA_BUFFER out = {};
        DWORD status = 0;
        ASSERT_EQ(t->ProcessOutput(0, 1, &out, &status), S_OK) << i;
        ComPtr<IMFSample> sample;
        // Attach takes over the reference ProcessOutput handed out without adding another, so the
        // sample is released at the end of each pass.
        sample.Attach(out.pSample);
        LONGLONG time = -1;
        EXPECT_EQ(sample->GetSampleTime(&time), S_OK);
        EXPECT_EQ(time, LONGLONG(i) * 333333);
        UINT32 clean = 0;
        if (SUCCEEDED(sample->GetUINT32(MFSampleExtension_CleanPoint, &clean)) && clean)
            ++cleanPoints;
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(sample->ConvertToContiguousBuffer(&buffer), S_OK);
        BYTE *data = nullptr;
        DWORD length = 0;
        ASSERT_EQ(buffer->Lock(&data, nullptr, &length), S_OK);
        ASSERT_GE(length, 4u);
        // Annex-B: every sample starts with a start code.
        EXPECT_TRUE(data[0] == 0 && data[1] == 0 && (data[2] == 1 || (data[2] == 0 && data[3] == 1))) << i;
        // Start codes mark where units begin, so samples joined end to end are a valid elementary
        // stream without a container.
        stream.insert(stream.end(), data, data + length);
        buffer->Unlock();
        ++samples;
    }
    EXPECT_EQ(samples, frames);
    EXPECT_GE(cleanPoints, 1u); // the first frame is a key frame
    // Nothing is left over: one frame in, one sample out.
    MFT_OUTPUT_DATA_BUFFER out = {};
    DWORD status = 0;
    EXPECT_EQ(t->ProcessOutput(0, 1, &out, &status), MF_E_TRANSFORM_NEED_MORE_INPUT);

    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("orvex_sim_encoder_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / (std::string("stream.") + c.name);
    FILE *f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(stream.data(), 1, stream.size(), f);
    std::fclose(f);
    // GTEST_SKIP returns at once, so the directory is removed first. The checks above have run by
    // then; just the reader's part is skipped.
    if (std::system("command -v ffprobe > /dev/null 2>&1") != 0)
    {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "ffprobe is not installed (scripts/install-deps.sh installs it)";
    }
    // With -count_frames ffprobe decodes the stream to count its frames, so nb_read_frames shows
    // that they can be read, not merely that a header says so.
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=codec_name,width,height,nb_read_frames -of default=noprint_wrappers=1 " +
                                file.string();
    std::string probe;
    // If popen fails, probe stays empty and the expectations below fail.
    if (FILE *p = popen(command.c_str(), "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof(line), p) != nullptr)
            probe += line;
        pclose(p);
    }
    std::filesystem::remove_all(dir);
    EXPECT_NE(probe.find(std::string("codec_name=") + c.probeName), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=640"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=480"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=12"), std::string::npos) << probe;
}

TEST_P(SimEncoders, InjectedFaultFailsOnlyItsOwnCodecsFrame)
{
    const Codec &c = GetParam();
    constexpr UINT32 w = 320, h = 240;
    ASSERT_EQ(c.reg(nullptr), S_OK);
    ComPtr<IMFTransform> t;
    ASSERT_EQ(Find(*c.subtype, &t), 1u);
    ASSERT_TRUE(Start(t.Get(), *c.subtype, w, h));
    // The other codec's fault leaves this encoder alone; its own fails the armed frame only.
    const ORVEX_FAULT_KIND other = c.fault == ORVEX_FAULT_HEVC_FAIL ? ORVEX_FAULT_H264_FAIL : ORVEX_FAULT_HEVC_FAIL;
    ASSERT_EQ(OrvexFaultArm(other, 1, 0, nullptr), S_OK);
    // Armed with 2 and 1, the fault hits the second frame, and the third is coded again. The error
    // comes back from ProcessInput, not later from ProcessOutput.
    ASSERT_EQ(OrvexFaultArm(c.fault, 2, 1, nullptr), S_OK);
    EXPECT_EQ(t->ProcessInput(0, Frame(w, h, 0).Get(), 0), S_OK);
    EXPECT_EQ(t->ProcessInput(0, Frame(w, h, 1).Get(), 0), E_FAIL);
    EXPECT_EQ(t->ProcessInput(0, Frame(w, h, 2).Get(), 0), S_OK);
    // Three frames went in but the failed one leaves no sample, so two come out. Both wait inside
    // the transform until here, as no output was taken between the inputs.
    for (int i = 0; i < 2; ++i)
    {
        MFT_OUTPUT_DATA_BUFFER out = {};
        DWORD status = 0;
        ASSERT_EQ(t->ProcessOutput(0, 1, &out, &status), S_OK) << i;
        out.pSample->Release();
    }
    EXPECT_EQ(OrvexFaultFired(other), 0u);
    EXPECT_EQ(OrvexFaultFired(c.fault), 1u);
}

// The generator ends each test name in hevc or h264 instead of an index.
INSTANTIATE_TEST_SUITE_P(Codecs, SimEncoders, ::testing::ValuesIn(kCodecs),
                         [](const ::testing::TestParamInfo<Codec> &info) { return std::string(info.param.name); });

} // namespace
