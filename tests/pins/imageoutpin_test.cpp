// The still pin: photo modes and their limiter, frame selection, delivery and hold-back, the thumbnail sizes,
// the full-range conversion and the JPEG media types.
#include "../ctrl3a/ks_control_stub.h"
#include "../encoding/photo_tools.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/IspSettingsEntry.h"
#include "ctrl3a/SensorSettingsScheduler.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCIHDR.h"
#include "pins/imageoutpin.h"
#include "pins/inpin.h"
#include "pins_fixture.h"

#include <platform/mf_testhooks.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

namespace
{
class FakeStillOwner final : public IStillPinOwner
{
  public:
    bool IsPhotoSequence() override
    {
        return sequence;
    }
    bool IsVariableSequence() override
    {
        return variable;
    }
    bool IsPhotoPending() override
    {
        return pending;
    }
    bool TakePhotoPending() override
    {
        const bool was = pending;
        pending = false;
        return was;
    }
    void ClearPhotoPending() override
    {
        pending = false;
        ++cleared;
    }
    bool TakeStillDecision(UINT32 frameNumber, bool *pTaken) override
    {
        const auto it = decisions.find(frameNumber);
        if (it == decisions.end())
            return false;
        *pTaken = it->second;
        decisions.erase(it);
        return true;
    }
    std::map<UINT32, bool> decisions;
    bool IsOutPinRunning(UINT32) override
    {
        return previewRunning;
    }
    void AddSequenceStillFrame(UINT32 frameNumber) override
    {
        sequenceFrames.push_back(frameNumber);
    }
    UINT32 TakeConfirmedFrame() override
    {
        if (confirmed == 0)
            return 0;
        --confirmed;
        return 1;
    }
    // The transform's counter grows with each frame the still decision takes; here none does, so it stays at 0.
    INT32 AddSequenceFrameCount(INT32 delta) override
    {
        frameCount = std::max(0, frameCount + delta);
        return frameCount;
    }
    void ClearSequenceFrameCount() override
    {
        frameCount = 0;
    }
    void ClearSequenceCounters() override
    {
    }
    bool IsConfirmationHeld() override
    {
        return confirmationHeld;
    }
    void SignalPhotoScanned() override
    {
        ++scanned;
    }
    bool StillPsysIoctl(void *pArgument, UINT32 code) override
    {
        codes.push_back(code);
        if (code == 0x90002C08 && allocateFails)
            return false;
        // The device maps a buffer: an address and a handle in the descriptor.
        if (code == 0x90002C10)
        {
            const UINT64 address = 0x1000;
            std::memcpy(static_cast<BYTE *>(pArgument) + 8, &address, sizeof(address));
        }
        return true;
    }
    UINT32 GetPhotoThumbnailSetting() override
    {
        return thumbnailSetting;
    }
    UINT32 GetStillRateLimiter() override
    {
        return rateLimiter;
    }
    bool UseSoftwareJpeg() override
    {
        return true;
    }

    bool sequence = false, variable = false, pending = false, previewRunning = false, confirmationHeld = false;
    bool allocateFails = false;
    UINT32 confirmed = 0, cleared = 0, scanned = 0, thumbnailSetting = 0, rateLimiter = 1;
    INT32 frameCount = 0;
    std::vector<UINT32> sequenceFrames;
    std::vector<UINT32> codes;
};

class ImagePinTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        MFCreateAttributes(attributes.ReleaseAndGetAddressOf(), 1);
        in = new TestInPin(PINNAME_IMAGE, attributes.Get(), 2, &owner, nullptr);
        in->AddRef();
        pin = new CImageOutPin(2, &owner, &still, nullptr, extension);
        pin->AddRef();
        pin->Init(MFASYNC_CALLBACK_QUEUE_MULTITHREADED);
        pin->AddInputQueue(2);
        pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, 64, 32).Get());
        ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, 64, 32).Get(), 2));
    }
    void TearDown() override
    {
        pin->Flush();
        // The owners outlive the pin's work: a work item still finishing holds a reference of its own.
        for (int i = 0; i < 500 && RefCount(pin) > 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(1u, RefCount(pin));
        pin->Release();
        in->Release();
    }
    HRESULT Offer(IMFSample *sample)
    {
        sample->AddRef();
        const HRESULT hr = pin->Enqueue(sample, in);
        if (FAILED(hr))
            sample->Release();
        return hr;
    }
    ComPtr<IMFSample> Frame(LONGLONG time)
    {
        ComPtr<IMFSample> sample = MakeMemorySample(64 * 32 * 3 / 2);
        sample->SetSampleTime(time);
        return sample;
    }
    bool WaitReady(size_t count)
    {
        for (int i = 0; i < 500 && pin->GetReadyCount() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pin->GetReadyCount() >= count;
    }
    IMFSample *Deliver(DWORD *status)
    {
        MFT_OUTPUT_DATA_BUFFER buffer{};
        EXPECT_EQ(S_OK, pin->ProcessOutput(0, &buffer, nullptr));
        *status = buffer.dwStatus;
        return buffer.pSample;
    }

    FakeOwner owner;
    FakeStillOwner still;
    ComPtr<IMFAttributes> attributes;
    CInPin *in = nullptr;
    CImageOutPin *pin = nullptr;
    // The 3A extension object the pin is made with (none here).
    CAdvCIExtControl *extension = nullptr;
};
} // namespace

TEST(ImagePinSizes, ThumbnailAimsAtAbout160PixelsWide)
{
    struct Case
    {
        UINT32 width, height, shift, thumbWidth, thumbHeight;
    } cases[] = {{1920, 1080, 4, 120, 68}, {640, 480, 2, 160, 120}, {1000, 750, 3, 128, 94}, {4096, 3072, 4, 256, 192}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.width);
        UINT32 shift = 0, w = 0, h = 0;
        CImageOutPin::ChooseThumbnailSize(c.width, c.height, &shift, &w, &h);
        EXPECT_EQ(c.shift, shift);
        EXPECT_EQ(c.thumbWidth, w);
        EXPECT_EQ(c.thumbHeight, h);
    }
}

TEST(ImagePinSizes, PhotoThumbnailFollowsTheApplicationsReduction)
{
    struct Case
    {
        UINT32 setting, width, height;
        HRESULT hr;
        UINT32 w, h, factor;
    } cases[] = {
        {1, 1920, 1080, S_OK, 960, 540, 1},     {2, 1366, 768, S_OK, 342, 192, 2},
        {4, 640, 480, S_OK, 160, 120, 2},       {4, 1920, 1080, S_OK, 240, 136, 4},
        {8, 1920, 1080, S_OK, 480, 270, 2},     {8, 1280, 720, S_OK, 160, 90, 4},
        {8, 3840, 2160, S_OK, 240, 136, 8},     {3, 1920, 1080, E_INVALIDARG, 0, 0, 0},
        {0, 1920, 1080, E_INVALIDARG, 0, 0, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.width << "x" << c.height);
        UINT32 w = 0, h = 0, factor = 0;
        EXPECT_EQ(c.hr, CImageOutPin::PhotoThumbnailSize(c.setting, c.width, c.height, &w, &h, &factor));
        if (c.hr == S_OK)
        {
            EXPECT_EQ(c.w, w);
            EXPECT_EQ(c.h, h);
            EXPECT_EQ(c.factor, factor);
        }
    }
}

TEST(ImagePinSizes, QualityByMode)
{
    EXPECT_EQ(98u, CImageOutPin::QualityForMode(0));
    EXPECT_EQ(70u, CImageOutPin::QualityForMode(1));
    EXPECT_EQ(50u, CImageOutPin::QualityForMode(2));
    EXPECT_EQ(98u, CImageOutPin::QualityForMode(7));
}

TEST(ImagePinFullRange, LimitedRangeValuesBecomeFullRange)
{
    struct Case
    {
        BYTE y, cb, cr, outY, outCb, outCr;
    } cases[] = {
        {16, 128, 128, 0, 128, 128},
        {235, 128, 128, 254, 128, 128},
        {255, 128, 128, 255, 128, 128},
        // u = 100: each luma gains 11.57; Cb = 128 + trunc(112.65) = 240, Cr = 128 + trunc(-8.18) = 120.
        {16, 228, 128, 11, 240, 120},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.y) << "/" << int(c.cb) << "/" << int(c.cr));
        // A 4 x 2 image: two chroma pairs, the second left at neutral grey.
        BYTE image[12] = {c.y, c.y, 16, 16, c.y, c.y, 16, 16, c.cb, c.cr, 128, 128};
        CImageOutPin::ConvertToFullRange(image, sizeof(image), 4);
        for (int i : {0, 1, 4, 5})
            EXPECT_EQ(c.outY, image[i]) << i;
        EXPECT_EQ(c.outCb, image[8]);
        EXPECT_EQ(c.outCr, image[9]);
        EXPECT_EQ(0, image[2]);
        EXPECT_EQ(128, image[10]);
    }
    BYTE tiny[5] = {16, 16, 16, 16, 128};
    CImageOutPin::ConvertToFullRange(tiny, sizeof(tiny), 2);
    EXPECT_EQ(16, tiny[0]) << "too short to hold a block: untouched";
}

TEST(ImagePinSelection, FramesPickedPerPhotoMode)
{
    using S = CImageOutPin::FrameSelection;
    struct Case
    {
        const char *name;
        S selection;
        bool skipped;
    } cases[] = {
        {"no 3A side: every frame", {false, false, false, false, true, 5, 10, 0}, false},
        {"normal without a trigger", {true, false, false, false, true, 5, 0, 0}, true},
        {"normal with a trigger", {true, false, false, true, true, 5, 0, 0}, false},
        {"variable sequence", {true, true, true, false, true, 5, 10, 0}, false},
        {"fixed: before the trigger", {true, true, false, false, true, 5, 10, 0}, true},
        {"fixed: before the trigger, history", {true, true, false, false, true, 5, 10, 2}, false},
        {"fixed: after the trigger", {true, true, false, false, true, 10, 10, 0}, false},
        {"fixed: no record", {true, true, false, false, false, 0, 10, 0}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.skipped, CImageOutPin::IsSkipped(c.selection)) << c.name;
}

TEST_F(ImagePinTest, PhotoFrameRateAndTheFixedRateLimiter)
{
    struct Rate
    {
        INT32 fps;
        UINT32 rate, interval;
    } rates[] = {{0, 10, 1000000}, {3, 3, 3333333}, {11, 3, 3333333}, {10, 10, 1000000}};
    for (const Rate &r : rates)
    {
        pin->SetPhotoFrameRate(r.fps);
        EXPECT_EQ(r.rate, pin->GetPhotoFrameRate()) << r.fps;
        EXPECT_EQ(r.interval, pin->GetPhotoInterval()) << r.fps;
    }
    const UINT64 t = 50000000;
    EXPECT_TRUE(pin->CheckPhotoTriggerTime(t));
    EXPECT_FALSE(pin->CheckPhotoTriggerTime(t + 920000)) << "80,000 before the next frame time";
    EXPECT_TRUE(pin->CheckPhotoTriggerTime(t + 920001));
    EXPECT_FALSE(pin->CheckPhotoTriggerTime(t + 920001 + 920000)) << "the next frame time moved to t + 1,920,001";
    still.rateLimiter = 0;
    EXPECT_TRUE(pin->CheckPhotoTriggerTime(0)) << "with the limiter off every frame is accepted";

    UINT32 rate[2] = {};
    pin->GetFrameIntervalStats(rate);
    EXPECT_EQ(1000u, rate[0]);
    EXPECT_EQ(10000u, rate[1]);
}

TEST_F(ImagePinTest, SinglePhotoTakesOneFrameAndClearsTheRequest)
{
    // Without the 3A side every frame is a photo; the delivery still clears the request.
    still.pending = true;
    ASSERT_EQ(S_OK, Offer(Frame(1000).Get()));
    ASSERT_EQ(S_OK, pin->QueueOutputWork());
    ASSERT_TRUE(WaitReady(1));
    DWORD status = 99;
    IMFSample *photo = Deliver(&status);
    ASSERT_NE(nullptr, photo);
    EXPECT_EQ(0u, status);
    EXPECT_FALSE(still.pending);
    EXPECT_EQ(1u, still.cleared);
    EXPECT_EQ(1u, still.scanned);
    UINT32 discontinuity = 0;
    EXPECT_EQ(S_OK, photo->GetUINT32(MFSampleExtension_Discontinuity, &discontinuity)) << "first after the type";
    photo->Release();
}

TEST_F(ImagePinTest, FixedSequenceKeepsHistoryAndHoldsUnconfirmedPhotos)
{
    still.sequence = true;
    pin->SetPhotoMode(1, 0, 2);
    // Before the sequence starts, frames wait as history: never more than history + 2.
    for (LONGLONG t = 1; t <= 6; ++t)
    {
        ASSERT_EQ(S_OK, Offer(Frame(t * 333333).Get()));
        ASSERT_EQ(S_OK, pin->QueueOutputWork());
        EXPECT_LE(pin->GetQueuedCount(0), 4u);
    }
    EXPECT_EQ(0u, pin->GetReadyCount()) << "nothing is encoded before the sequence starts";
    still.previewRunning = true;
    still.confirmationHeld = true;
    pin->SetPhotoTriggerTime(TRUE, 6 * 333333);
    pin->StartPhotoSequence();
    ASSERT_TRUE(WaitReady(3));
    EXPECT_EQ(3, pin->GetSequenceFramesTaken());

    // Beyond the history a photo waits for the preview's confirmation, one at a time.
    DWORD status = 0;
    EXPECT_EQ(nullptr, Deliver(&status));
    EXPECT_EQ(static_cast<DWORD>(MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE), status);
    ASSERT_NE(nullptr, pin->GetHeldPhoto());
    EXPECT_EQ(nullptr, Deliver(&status)) << "no confirmation yet";
    still.confirmed = 1;
    IMFSample *released = Deliver(&status);
    ASSERT_NE(nullptr, released);
    EXPECT_EQ(0u, status);
    EXPECT_EQ(nullptr, pin->GetHeldPhoto());
    released->Release();
    // Without photo confirmation the others go straight out.
    still.confirmationHeld = false;
    for (int i = 0; i < 2; ++i)
    {
        IMFSample *photo = Deliver(&status);
        ASSERT_NE(nullptr, photo) << i;
        photo->Release();
    }
}

TEST_F(ImagePinTest, VariableSequenceMarksItsLastPhoto)
{
    still.sequence = still.variable = true;
    pin->SetPhotoSequenceMode(3);
    for (LONGLONG t = 1; t <= 3; ++t)
    {
        ASSERT_EQ(S_OK, Offer(Frame(t).Get()));
        ASSERT_EQ(S_OK, pin->QueueOutputWork());
    }
    ASSERT_TRUE(WaitReady(3));
    for (UINT32 i = 1; i <= 3; ++i)
    {
        DWORD status = 0;
        IMFSample *photo = Deliver(&status);
        ASSERT_NE(nullptr, photo);
        UINT32 end = 0;
        EXPECT_EQ(i == 3 ? S_OK : MF_E_ATTRIBUTENOTFOUND, photo->GetUINT32(DMFT_PHOTO_SEQUENCE_END, &end)) << i;
        photo->Release();
    }
}

TEST_F(ImagePinTest, HeldPhotoOutsideASequenceIsKept)
{
    still.sequence = true;
    still.previewRunning = still.confirmationHeld = true;
    pin->SetPhotoMode(1, 0, 0);
    pin->SetPhotoTriggerTime(TRUE, 0);
    ASSERT_EQ(S_OK, Offer(Frame(10).Get()));
    pin->StartPhotoSequence();
    ASSERT_TRUE(WaitReady(1));
    DWORD status = 0;
    EXPECT_EQ(nullptr, Deliver(&status));
    ASSERT_NE(nullptr, pin->GetHeldPhoto());
    still.sequence = false;
    EXPECT_EQ(nullptr, Deliver(&status));
    EXPECT_EQ(static_cast<DWORD>(MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE), status);
    EXPECT_NE(nullptr, pin->GetHeldPhoto());
}

TEST_F(ImagePinTest, MetadataBuffersComeFromThePsysDeviceAndGoBack)
{
    ASSERT_EQ(S_OK, pin->AllocateMetaBuffers(4096));
    EXPECT_TRUE(pin->AreMetaBuffersAllocated());
    EXPECT_EQ(16u, still.codes.size()) << "allocate and map, eight times";
    BYTE *first = pin->NextMetaSlot();
    for (int i = 0; i < 7; ++i)
        pin->NextMetaSlot();
    EXPECT_EQ(first, pin->NextMetaSlot()) << "a ring of eight";
    EXPECT_TRUE(pin->CopyMetaRecord(0x1234, 7));
    EXPECT_EQ(1u, pin->GetMetaRecordCount());
    still.codes.clear();
    pin->ReleaseMetaBuffers();
    EXPECT_EQ(16u, still.codes.size()) << "unmap and release, eight times";
    EXPECT_EQ(0u, pin->GetMetaRecordCount());

    // A failed allocation leaves nothing allocated; a later call tries again.
    still.allocateFails = true;
    EXPECT_EQ(E_FAIL, pin->AllocateMetaBuffers(4096));
    EXPECT_FALSE(pin->AreMetaBuffersAllocated());
    still.allocateFails = false;
    EXPECT_EQ(S_OK, pin->AllocateMetaBuffers(4096));
    pin->ReleaseMetaBuffers();
}

TEST_F(ImagePinTest, JpegTypesForEachNv12Size)
{
    EXPECT_EQ(S_OK, pin->AddJpegMediaTypes());
    EXPECT_EQ(S_OK, pin->AddJpegMediaTypes()) << "once per pin";
    UINT32 jpegs = 0;
    for (UINT32 index = 0;; ++index)
    {
        ComPtr<IMFMediaType> type;
        if (FAILED(pin->GetMediaTypeByIndex(index, type.GetAddressOf())) || !type)
            break;
        GUID subtype = GUID_NULL, major = GUID_NULL;
        type->GetGUID(MF_MT_SUBTYPE, &subtype);
        type->GetGUID(MF_MT_MAJOR_TYPE, &major);
        if (subtype != MFImageFormat_JPEG)
            continue;
        ++jpegs;
        EXPECT_EQ(MFMediaType_Image, major);
        UINT64 size = 0;
        EXPECT_EQ(S_OK, type->GetUINT64(MF_MT_FRAME_SIZE, &size));
        EXPECT_EQ((UINT64(64) << 32) | 32, size);
    }
    EXPECT_EQ(1u, jpegs);
}

TEST_F(ImagePinTest, JpegStillWithExifThumbnailAndPhotoThumbnail)
{
    // A real-sized still: the JPEG path, the EXIF thumbnail and the NV12 photo thumbnail attribute.
    const UINT32 w = 640, h = 480;
    pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, w, h).Get());
    ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, w, h).Get(), 2));
    FrameFormatInfo format = {w, h, {'J', 'P', 'E', 'G'}, w, 12, 30};
    pin->SetFrameFormat(&format);
    ASSERT_TRUE(pin->IsMainCodecOpen());
    EXPECT_EQ(2u, pin->GetThumbnailFactor());
    EXPECT_EQ(160u, pin->GetThumbnailWidth());
    still.pending = true;
    still.thumbnailSetting = 2;
    LONG samples0 = 0, buffers0 = 0;
    OrvexMFGetLiveObjects(&samples0, &buffers0);
    ComPtr<IMFSample> frame = MakeMemorySample(w * h * 3 / 2);
    frame->SetSampleTime(777);
    ASSERT_EQ(S_OK, Offer(frame.Get()));
    ASSERT_EQ(S_OK, pin->QueueOutputWork());
    ASSERT_TRUE(WaitReady(1));
    DWORD status = 0;
    IMFSample *photo = Deliver(&status);
    ASSERT_NE(nullptr, photo);
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(S_OK, photo->GetBufferByIndex(0, buffer.GetAddressOf()));
    BYTE *data = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, buffer->Lock(&data, nullptr, &length));
    ASSERT_GT(length, 4u);
    EXPECT_EQ(0xFF, data[0]);
    EXPECT_EQ(0xD8, data[1]);
    EXPECT_EQ(0xE1, data[3]) << "the EXIF block right behind the start of image";
    buffer->Unlock();
    ComPtr<IMFMediaType> thumbType;
    EXPECT_EQ(S_OK,
              photo->GetUnknown(MFSampleExtension_PhotoThumbnailMediaType, IID_PPV_ARGS(thumbType.GetAddressOf())));
    UINT64 size = 0;
    if (thumbType)
        thumbType->GetUINT64(MF_MT_FRAME_SIZE, &size);
    EXPECT_EQ((UINT64(160) << 32) | 120, size);
    photo->Release();
    // The thumbnail's job lets the still frame go once the thumbnail is coded, not at the next photo.
    frame.Reset();
    thumbType.Reset();
    buffer.Reset();
    // The job's thread lets go of its hold once it has returned, which may come just after the photo is ready.
    LONG samples = 0, buffers = 0;
    for (int i = 0; i < 500; ++i)
    {
        OrvexMFGetLiveObjects(&samples, &buffers);
        if (samples == samples0 && buffers == buffers0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(samples0, samples);
    EXPECT_EQ(buffers0, buffers);
}

// A photo whose thumbnail was not made (no thumbnail job, or a failed one) keeps its EXIF data: exiftool reads
// the camera's make and the frame's exposure from it, and finds no thumbnail.
TEST_F(ImagePinTest, APhotoWithoutAThumbnailKeepsItsExif)
{
    ORVEX_REQUIRE_TOOL("exiftool");
    const UINT32 w = 640, h = 480;
    pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, w, h).Get());
    ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, w, h).Get(), 2));
    FrameFormatInfo format = {w, h, {'J', 'P', 'E', 'G'}, w, 12, 30};
    pin->SetFrameFormat(&format);
    ASSERT_TRUE(pin->IsMainCodecOpen());
    std::vector<BYTE> image = phototest::MakeNv12(w, h, w);
    ComPtr<IMFSample> frame = MakeMemorySample(static_cast<DWORD>(image.size()));
    {
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(S_OK, frame->GetBufferByIndex(0, buffer.GetAddressOf()));
        BYTE *data = nullptr;
        ASSERT_EQ(S_OK, buffer->Lock(&data, nullptr, nullptr));
        std::memcpy(data, image.data(), image.size());
        buffer->Unlock();
    }
    IspSettingsEntry entry = {};
    entry.exposureTime = 10000;
    entry.isoSpeed = 200;
    entry.manualIso = kIspManualIsoNone;
    entry.aeResultValue = 2.0f;
    ASSERT_EQ(S_OK, pin->EncodeMain(frame.Get()));
    ComPtr<IMFSample> jpeg;
    ASSERT_EQ(S_OK, pin->BuildJpegSample(frame.Get(), jpeg.GetAddressOf(), &entry));
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(S_OK, jpeg->GetBufferByIndex(0, buffer.GetAddressOf()));
    BYTE *data = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, buffer->Lock(&data, nullptr, &length));
    ASSERT_GT(length, 4u);
    EXPECT_EQ(0xE1, data[3]) << "the EXIF block right behind the start of image";
    phototest::TempDir dir;
    const std::string file = dir.File("photo.jpg", data, length);
    buffer->Unlock();
    const std::string tags =
        phototest::Run("exiftool -n -s2 -Make -ExposureTime -ISO -ThumbnailLength '" + file + "' 2>&1");
    EXPECT_NE(std::string::npos, tags.find("Make: Orvex Corporation")) << tags;
    EXPECT_NE(std::string::npos, tags.find("ExposureTime: 0.01")) << tags;
    EXPECT_NE(std::string::npos, tags.find("ISO: 200")) << tags;
    EXPECT_EQ(std::string::npos, tags.find("ThumbnailLength")) << tags;
}

// A still stream allocates the PSYS metadata buffers for its frame size when it starts and gives them back when it
// stops.
TEST_F(ImagePinTest, StreamStartAndStopAllocateAndReleaseTheMetadataBuffers)
{
    pin->StopStreaming();
    EXPECT_FALSE(pin->AreMetaBuffersAllocated());
    still.codes.clear();
    ASSERT_TRUE(pin->StartStreaming());
    EXPECT_TRUE(pin->AreMetaBuffersAllocated());
    EXPECT_EQ(16u, still.codes.size()) << "allocate and map, eight times";
    UINT32 size = 0;
    std::memcpy(&size, pin->NextMetaSlot() + 32, sizeof(size));
    EXPECT_EQ(64u * 32u * 3u / 2u, size) << "one NV12 frame of the still";
    still.codes.clear();
    pin->StopStreaming();
    EXPECT_FALSE(pin->AreMetaBuffersAllocated());
    EXPECT_EQ(16u, still.codes.size()) << "unmap and release, eight times";
}

// A paused still stream reports the closed state as a stopped one, but a stop after the pause is still a stop: the
// metadata buffers and the sample pools go back. A stopped pin's second stop does nothing.
TEST_F(ImagePinTest, StopAfterAPauseReleasesTheMetadataBuffersAndThePools)
{
    pin->StopStreaming();
    ASSERT_TRUE(pin->StartStreaming());
    ASSERT_TRUE(pin->AreMetaBuffersAllocated());
    IMFSample *out = nullptr;
    ASSERT_EQ(S_OK, pin->AllocateOutputSample(Frame(1).Get(), &out, 1, nullptr, FALSE));
    out->Release();
    ASSERT_EQ(1u, pin->GetPoolCount(1));
    ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, 64, 32).Get(), 1));
    EXPECT_EQ(0u, pin->GetState()) << "a paused pin reports the closed state";
    EXPECT_EQ(DMFT_E_PIN_NOT_RUNNING, Offer(Frame(2).Get())) << "and takes no frames";
    still.codes.clear();
    pin->StopStreaming();
    EXPECT_FALSE(pin->AreMetaBuffersAllocated());
    EXPECT_EQ(16u, still.codes.size()) << "unmap and release, eight times";
    EXPECT_EQ(0u, pin->GetPoolCount(1));
    still.codes.clear();
    pin->StopStreaming();
    EXPECT_TRUE(still.codes.empty()) << "a stopped pin has nothing to stop";
}

// Choosing the still post-processing adds the rotation step and keeps the steps others set; pools go when a step
// that writes its own samples is on.
TEST_F(ImagePinTest, ChoosingThePostProcessingKeepsOtherStepsAndReleasesPoolsForCopyingSteps)
{
    struct Case
    {
        UINT32 mode;
        size_t pooled;
    } cases[] = {{3, 1}, {4, 1}, {2, 0}, {5, 0}, {6, 0}};
    for (const Case &c : cases)
    {
        for (UINT32 m = 0; m < 7; ++m)
            pin->SetChainFlag(m, 0);
        pin->SetChainFlag(c.mode, 1);
        IMFSample *out = nullptr;
        ASSERT_EQ(S_OK, pin->AllocateOutputSample(Frame(1).Get(), &out, 1, nullptr, FALSE));
        out->Release();
        pin->ChoosePostProcessing();
        EXPECT_EQ(1u, pin->GetChainFlag(c.mode)) << "mode " << c.mode << " is kept";
        EXPECT_EQ(0u, pin->GetChainFlag(0)) << "no rotation configured";
        EXPECT_EQ(c.pooled, pin->GetPoolCount(1)) << "mode " << c.mode;
        pin->ReleaseSamplePools(COutPin::kAllPools);
    }
}

namespace
{
// A still frame carrying the driver's per-frame record with its frame number and time.
// Item word 32 is the driver's flash word of the frame (3: the flash lit it).
ComPtr<IMFSample> RecordedFrame(UINT32 frameNumber, UINT64 time, UINT32 flashWord = 0)
{
    ComPtr<IMFSample> sample = MakeMemorySample(64 * 32 * 3 / 2);
    sample->SetSampleTime(static_cast<LONGLONG>(time));
    BYTE item[48] = {};
    const UINT32 id = FRAME_METADATA_ITEM_ID, size = sizeof(item);
    std::memcpy(item, &id, 4);
    std::memcpy(item + 4, &size, 4);
    std::memcpy(item + 8, &frameNumber, 4);
    std::memcpy(item + 16, &time, 8);
    std::memcpy(item + 32, &flashWord, 4);
    ComPtr<IMFMediaBuffer> buffer;
    MFCreateMemoryBuffer(sizeof(item), buffer.GetAddressOf());
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    std::memcpy(data, item, sizeof(item));
    buffer->Unlock();
    buffer->SetCurrentLength(sizeof(item));
    ComPtr<IMFAttributes> metadata;
    MFCreateAttributes(metadata.GetAddressOf(), 1);
    metadata->SetUnknown(MF_CAPTURE_METADATA_FRAME_RAWSTREAM, buffer.Get());
    sample->SetUnknown(MFSampleExtension_CaptureMetadata, metadata.Get());
    return sample;
}

// The controller's still-tuning request words, named through a class that makes them public.
struct StillTuningWords : CAdvCI3A
{
    using CAdvCI3A::m_plexaReady;
    using CAdvCI3A::m_stillConditionRequest;
};

// The still pin on a 3A controller of its own (a driver that answers the sensor block).
class ImagePinControllerTest : public ImagePinTest
{
  protected:
    void SetUp() override
    {
        BYTE module[1212] = {};
        BYTE mode[64] = {};
        ASSERT_LE(S_OK, CreateAdvCIExtControl(control.GetAddressOf(), &driver, nullptr, module, mode, nullptr));
        extension = static_cast<CAdvCIExtControl *>(control.Get());
        controller = extension->Get3AControl();
        ASSERT_NE(nullptr, controller);
        ImagePinTest::SetUp();
    }
    void WaitIdle()
    {
        for (int i = 0; i < 500 && (RefCount(pin) > 1 || pin->GetQueuedCount(0) != 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Hands one frame to the pin and lets its image work run to the end.
    void Run(IMFSample *sample)
    {
        sample->AddRef();
        ASSERT_EQ(S_OK, pin->Enqueue(sample, in));
        ASSERT_EQ(S_OK, pin->QueueOutputWork());
        WaitIdle();
    }
    StartableDriverStub driver;
    ComPtr<IAdvCIExtControl> control;
    CAdvCI3A *controller = nullptr;
};
} // namespace

// With setting 115 a multi-frame ISP still (the chosen still tuning 1 or 2) tells the 3A controller whether it
// came within a second of the capture's start; other stills and a switched-off setting leave the word alone.
TEST_F(ImagePinControllerTest, MultiFrameIspStillIsTimedWithTheSetting)
{
    struct Case
    {
        const char *name;
        UINT32 request, plexaReady, setting;
        BYTE inTime;
    } cases[] = {
        {"multi-frame ISP still, setting on", 2, 1, 1, 0},
        {"multi-frame ISP still, setting off", 2, 1, 0, 1},
        {"normal still, setting on", 0, 0, 1, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        controller->*(&StillTuningWords::m_stillConditionRequest) = c.request;
        controller->*(&StillTuningWords::m_plexaReady) = c.plexaReady;
        controller->SelectStillTuning();
        ASSERT_EQ(c.plexaReady != 0,
                  controller->GetStillDenoiseModeWord() == 1 || controller->GetStillDenoiseModeWord() == 2);
        owner.settings[115] = c.setting;
        controller->SetMultiFrameInTime(1);
        still.pending = true;
        Run(RecordedFrame(5, 1000).Get());
        EXPECT_EQ(c.inTime, controller->GetMultiFrameInTime());
        DWORD status = 0;
        if (IMFSample *photo = Deliver(&status))
            photo->Release();
    }
    // The capture started at the stored time (microseconds): a second later is still in time, a microsecond
    // more is not, and a clock behind the start is not.
    EXPECT_TRUE(CImageOutPin::IsMultiFrameInTime(5000000, 4000000));
    EXPECT_FALSE(CImageOutPin::IsMultiFrameInTime(5000001, 4000000));
    EXPECT_TRUE(CImageOutPin::IsMultiFrameInTime(4000000, 4000000));
    EXPECT_FALSE(CImageOutPin::IsMultiFrameInTime(3999999, 4000000));
}

namespace
{
// The scheduler's record of a step's last send for `frame`: the frame becomes one the step was applied on.
void ApplyStepOn(CSensorSettingsScheduler *scheduler, UINT32 frame)
{
    BYTE record[kSensorSettingsRecordSize] = {};
    const UINT32 last = 1;
    std::memcpy(record + 40, &frame, sizeof(frame));
    std::memcpy(record + 44, &last, sizeof(last));
    scheduler->SendSettings(record);
}
} // namespace

// Without the preview the still decision takes every frame. While the scheduler runs a sequence, a photo of it is a
// frame up to which the scheduler applied a step: the frame of the step's last send and any later one, each applied
// step once; each photo moves the sequence on. An idle scheduler has nothing to match, and the still is the photo.
// Pipeline kinds 13 and 14 also want the frame's settings entry; a frame without its record is taken as it is; with the
// scheduler not driving the exposures every frame is a photo.
TEST_F(ImagePinControllerTest, PerFrameSequenceWithoutThePreviewTakesTheFramesItsStepsWereAppliedOn)
{
    CSensorSettingsScheduler *scheduler = controller->GetSensorSettingsScheduler();
    ASSERT_NE(nullptr, scheduler);
    still.sequence = still.variable = true;
    pin->SetPhotoSequenceMode(3);
    // The scheduler runs a sequence (requested).
    scheduler->StartSequence(1);
    ASSERT_NE(0u, scheduler->IsActive());
    struct Offered
    {
        const char *name;
        UINT32 capture, kind, applied; // still-capture mode, pipeline kind, frame a step is applied on first (0: none)
        UINT32 number;                 // 0: no record
        bool taken;
    } frames[] = {
        {"one before the step's frame", 1, 0, 10, 9, false},
        {"the step's frame", 1, 0, 0, 10, true},
        {"the step was taken already", 1, 0, 0, 10, false},
        {"a later frame of a later step", 1, 0, 20, 25, true},
        {"no step applied since", 1, 0, 0, 26, false},
        {"no record", 1, 0, 0, 0, true},
        {"kind 13: no settings entry for the frame (the queue emptied)", 1, 13, 30, 30, false},
        {"kind 0 again: the step is still there", 1, 0, 0, 30, true},
        {"the scheduler not in use", 0, 0, 0, 31, true},
    };
    size_t photos = 0;
    for (const Offered &f : frames)
    {
        SCOPED_TRACE(f.name);
        controller->SetStillCaptureMode(f.capture);
        owner.pipelineKind = f.kind;
        if (f.kind == 13)
            extension->Get3AParams()->Free();
        if (f.applied != 0)
            ApplyStepOn(scheduler, f.applied);
        Run((f.number != 0 ? RecordedFrame(f.number, 1000 + f.number) : Frame(5)).Get());
        photos += f.taken ? 1 : 0;
        EXPECT_EQ(photos, pin->GetReadyCount());
    }
    // An idle scheduler (a trigger without a sequence start) has no step to match: the still made is the photo,
    // and the sequence is not moved on.
    for (UINT32 frame = 200; frame < 210 && scheduler->IsActive() != 0; ++frame)
        scheduler->OnFrame(frame);
    ASSERT_EQ(0u, scheduler->IsActive());
    const UINT32 step = scheduler->GetCurrentStep();
    Run(RecordedFrame(32, 1032).Get());
    EXPECT_EQ(++photos, pin->GetReadyCount());
    EXPECT_EQ(step, scheduler->GetCurrentStep());
    EXPECT_EQ(0u, scheduler->IsActive());
    // The preview's running: the still decision chose the frame, and the scheduler is not asked.
    still.previewRunning = true;
    controller->SetStillCaptureMode(1);
    ApplyStepOn(scheduler, 40);
    Run(RecordedFrame(39, 1039).Get());
    EXPECT_EQ(photos + 1, pin->GetReadyCount());
    UINT32 popped = 0;
    EXPECT_TRUE(scheduler->PopAppliedUpTo(40, &popped));
}

// Beside the preview the last photo of a per-frame sequence waits while the scheduler is not idle (here a sequence
// was requested). Its hold asks the pipeline to come again, and that request gets it with the end mark, even when the
// scheduler has gone idle by then. An idle scheduler, or one not driving the exposures, lets it go at once.
TEST_F(ImagePinControllerTest, LastPhotoOfAPerFrameSequenceIsHeldOnceAndAskedForAgain)
{
    CSensorSettingsScheduler *scheduler = controller->GetSensorSettingsScheduler();
    ASSERT_NE(nullptr, scheduler);
    struct Case
    {
        const char *name;
        UINT32 capture;
        bool active, held;
    } cases[] = {
        {"the scheduler busy", 1, true, true},
        {"the scheduler idle", 1, false, false},
        {"the scheduler not in use", 0, true, false},
    };
    still.sequence = still.variable = still.previewRunning = true;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        controller->SetStillCaptureMode(c.capture);
        if (c.active)
            scheduler->StartSequence(1);
        ASSERT_EQ(c.active, scheduler->IsActive() != 0);
        pin->SetPhotoSequenceMode(2);
        Run(RecordedFrame(1, 1001).Get());
        Run(RecordedFrame(2, 1002).Get());
        ASSERT_TRUE(WaitReady(2));
        DWORD status = 0;
        UINT32 end = 0;
        IMFSample *first = Deliver(&status);
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, first->GetUINT32(DMFT_PHOTO_SEQUENCE_END, &end));
        first->Release();
        const auto askedFor = [this] {
            std::lock_guard<std::mutex> guard(owner.eventsLock);
            return std::count_if(owner.events.begin(), owner.events.end(), [](const auto &event) {
                return event.type == METransformHaveOutput && event.streamId == 2;
            });
        };
        const auto before = askedFor();
        const UINT32 scanned = still.scanned;
        IMFSample *last = Deliver(&status);
        if (c.held)
        {
            EXPECT_EQ(nullptr, last);
            EXPECT_EQ(static_cast<DWORD>(MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE), status);
            ASSERT_NE(nullptr, pin->GetHeldPhoto());
            EXPECT_EQ(before + 1, askedFor()) << "the hold asks for the photo again";
            EXPECT_EQ(scanned, still.scanned);
            // The scheduler runs its recovery to the end before the pipeline comes back.
            for (UINT32 frame = 100; frame < 110 && scheduler->IsActive() != 0; ++frame)
                scheduler->OnFrame(frame);
            ASSERT_EQ(0u, scheduler->IsActive());
            last = Deliver(&status);
        }
        else
            EXPECT_EQ(before, askedFor());
        ASSERT_NE(nullptr, last);
        EXPECT_EQ(0u, status);
        EXPECT_EQ(S_OK, last->GetUINT32(DMFT_PHOTO_SEQUENCE_END, &end));
        EXPECT_EQ(1u, end);
        last->Release();
        EXPECT_EQ(nullptr, pin->GetHeldPhoto());
        EXPECT_EQ(2u, pin->GetDeliveredCount());
        EXPECT_EQ(scanned + 1, still.scanned);
        EXPECT_EQ(nullptr, Deliver(&status)) << "one photo, delivered once";
    }
}

// The inverted-order still TNR burst: the first K frames are kept, the rest of the burst dropped, and the last
// frame of the burst gives the photo, the burst's first frame after the kept ones ran last first. A burst that
// keeps all its frames ends with its last one.
TEST_F(ImagePinTest, StillTnrBurstGivesItsFirstFrame)
{
    struct Case
    {
        const char *name;
        UINT32 frames, held;
        std::vector<int> results; // per frame: 0 kept, -1 dropped, else the 1-based frame that is the photo
        std::vector<size_t> heldAfter;
    } cases[] = {
        {"five frames, two kept", 5, 2, {0, 0, -1, -1, 1}, {1, 2, 2, 2, 0}},
        {"five frames, all kept", 5, 5, {0, 0, 0, 0, 1}, {1, 2, 3, 4, 0}},
        {"one frame", 1, 1, {1}, {0}},
        {"no burst", 0, 0, {1}, {0}},
        {"three frames, none kept", 3, 0, {-1, -1, 3}, {0, 0, 0}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<ComPtr<IMFSample>> frames;
        for (size_t i = 0; i < c.results.size(); ++i)
            frames.push_back(Frame(static_cast<LONGLONG>(i)));
        // A second burst behaves as the first.
        for (int burst = 0; burst < 2; ++burst)
            for (size_t i = 0; i < c.results.size(); ++i)
            {
                IMFSample *sample = frames[i].Get();
                sample->AddRef();
                const bool photo = pin->RunStillTnrBurst(&sample, c.frames, c.held);
                EXPECT_EQ(c.results[i] > 0, photo) << burst << " " << i;
                EXPECT_EQ(c.heldAfter[i], pin->GetHeldBurstCount()) << burst << " " << i;
                if (c.results[i] > 0)
                {
                    EXPECT_EQ(frames[c.results[i] - 1].Get(), sample) << burst << " " << i;
                    SafeRelease(sample);
                    EXPECT_EQ(0u, pin->GetTnrBurstCount());
                }
                else
                    EXPECT_EQ(nullptr, sample);
            }
        for (const ComPtr<IMFSample> &frame : frames)
            EXPECT_EQ(1u, RefCount(frame.Get())) << "every frame of the burst let go";
    }
    // Setting up a stream's post-processing starts a new burst: frames kept for the old one go.
    ComPtr<IMFSample> kept = Frame(0);
    IMFSample *sample = kept.Get();
    sample->AddRef();
    EXPECT_FALSE(pin->RunStillTnrBurst(&sample, 5, 2));
    ASSERT_EQ(1u, pin->GetHeldBurstCount());
    ASSERT_EQ(S_OK, pin->ChoosePostProcessing());
    EXPECT_EQ(0u, pin->GetHeldBurstCount());
    EXPECT_EQ(0u, pin->GetTnrBurstCount());
    EXPECT_EQ(1u, RefCount(kept.Get()));
}

// The still post-processing runs only the crop step and, once the TNR burst has kept its frames, the GPU TNR7
// step (here it fails: the pin has no TNR session); the other steps never run on a still. A burst whose photo
// fails lets the next burst start afresh.
TEST_F(ImagePinTest, StillPostProcessingRunsTheCropAndTheTnrOnce)
{
    struct Case
    {
        const char *name;
        UINT32 step, held;
        bool ran;
    } cases[] = {
        {"rotation step is not a still step", 1, 0, false},
        {"GPU engine step", 3, 0, false},
        {"scaled copy", 4, 0, false},
        {"step 6", 6, 0, false},
        {"crop", 5, 0, true},
        {"TNR before the burst kept its frames", 2, 1, false},
        {"TNR once it did", 2, 0, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        for (UINT32 mode = 0; mode < 7; ++mode)
            pin->SetChainFlag(mode, mode == c.step ? 1 : 0);
        ComPtr<IMFSample> frame = Frame(1);
        IMFSample *sample = frame.Get();
        sample->AddRef();
        const HRESULT hr = pin->RunStillPostProcessing(&sample, c.held);
        EXPECT_EQ(c.ran, FAILED(hr) || sample != frame.Get());
        SafeRelease(sample);
        EXPECT_EQ(1u, RefCount(frame.Get()));
    }
    // Three frames, one kept: the photo's TNR run fails and the burst is over.
    pin->SetChainFlag(2, 1);
    for (int burst = 0; burst < 2; ++burst)
    {
        std::vector<bool> photos;
        std::vector<ComPtr<IMFSample>> frames;
        for (int i = 0; i < 3; ++i)
        {
            frames.push_back(Frame(i));
            IMFSample *sample = frames.back().Get();
            sample->AddRef();
            photos.push_back(pin->RunStillTnrBurst(&sample, 3, 1));
            EXPECT_EQ(nullptr, sample);
        }
        for (const ComPtr<IMFSample> &frame : frames)
            EXPECT_EQ(1u, RefCount(frame.Get()));
        EXPECT_EQ((std::vector<bool>{false, false, false}), photos) << burst;
        EXPECT_EQ(0u, pin->GetTnrBurstCount()) << burst;
        EXPECT_EQ(0u, pin->GetHeldBurstCount()) << burst;
    }
}

// The flash photo is the frame the flash lit, found by its time; no flash time (no flash fired) matches no frame,
// not even a frame without a time. Its settings entry says fired at full power; every other frame's says neither.
TEST(ImagePinFlash, TheFrameTheFlashLitIsTheFlashPhoto)
{
    struct Case
    {
        const char *name;
        UINT64 flashTime, frameTime;
        bool flash;
    } cases[] = {
        {"the flash's own frame", 5000, 5000, true}, {"the frame before", 5000, 4999, false},
        {"the frame after", 5000, 5001, false},      {"no flash, a frame without a time", 0, 0, false},
        {"no flash, a timed frame", 0, 5000, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.flash, CImageOutPin::IsFlashFrame(c.flashTime, c.frameTime));
        IspSettingsEntry entry = {};
        entry.flashState = 3;
        entry.flashPower = 40;
        CImageOutPin::MarkFlash(&entry, CImageOutPin::IsFlashFrame(c.flashTime, c.frameTime));
        EXPECT_EQ(c.flash ? 1u : 0u, entry.flashState);
        EXPECT_EQ(c.flash ? 100u : 0u, entry.flashPower);
    }
    CImageOutPin::MarkFlash(nullptr, true);
}

namespace
{
// A recorded still whose every luma byte is `luma` and every chroma byte 128.
ComPtr<IMFSample> FlatFrame(UINT32 frameNumber, UINT64 time, BYTE luma)
{
    ComPtr<IMFSample> sample = RecordedFrame(frameNumber, time);
    ComPtr<IMFMediaBuffer> buffer;
    sample->GetBufferByIndex(0, buffer.GetAddressOf());
    BYTE *data = nullptr;
    DWORD length = 0;
    buffer->Lock(&data, nullptr, &length);
    std::memset(data, luma, 64 * 32);
    std::memset(data + 64 * 32, 128, length - 64 * 32);
    buffer->Unlock();
    return sample;
}

BYTE FirstLuma(IMFSample *sample)
{
    ComPtr<IMFMediaBuffer> buffer;
    sample->GetBufferByIndex(0, buffer.GetAddressOf());
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    const BYTE y = data[0];
    buffer->Unlock();
    return y;
}
} // namespace

// The controller's full-range request converts one still in place (limited-range black 16 becomes 0) and is taken
// with it; the enable flag alone, or the one-shot flag alone, converts nothing.
TEST_F(ImagePinControllerTest, AFullRangeRequestConvertsOneStill)
{
    struct Case
    {
        const char *name;
        BYTE enable, once;
        BYTE luma;     // the photo's black
        BYTE onceLeft; // the one-shot flag after the photo
    } cases[] = {
        {"enabled, one shot", 1, 1, 0, 0},
        {"enabled, the shot taken", 1, 0, 16, 0},
        {"one shot, not enabled", 0, 1, 16, 1},
    };
    UINT32 frame = 50;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        controller->SetFullRangeRequest(c.enable, c.once);
        still.pending = true;
        Run(FlatFrame(frame, 1000 + frame, 16).Get());
        ++frame;
        DWORD status = 0;
        IMFSample *photo = Deliver(&status);
        ASSERT_NE(nullptr, photo);
        EXPECT_EQ(c.luma, FirstLuma(photo));
        EXPECT_EQ(c.onceLeft, controller->GetFullRangeOnce());
        photo->Release();
    }
    controller->SetFullRangeRequest(0, 0);
}

// An uncompressed photo with its frame's settings carries the maker note (the bare TIFF form, no thumbnail) in its
// capture metadata.
TEST_F(ImagePinControllerTest, AnUncompressedPhotoCarriesItsMakerNote)
{
    still.pending = true;
    Run(RecordedFrame(60, 1060).Get());
    DWORD status = 0;
    IMFSample *photo = Deliver(&status);
    ASSERT_NE(nullptr, photo);
    ComPtr<IMFAttributes> metadata;
    ASSERT_EQ(S_OK, photo->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(metadata.GetAddressOf())));
    UINT32 size = 0;
    ASSERT_EQ(S_OK, metadata->GetBlobSize(MF_CAPTURE_METADATA_EXIF, &size));
    std::vector<BYTE> note(size);
    ASSERT_EQ(S_OK, metadata->GetBlob(MF_CAPTURE_METADATA_EXIF, note.data(), size, nullptr));
    ASSERT_GE(size, 8u);
    EXPECT_EQ('M', note[0]);
    EXPECT_EQ('M', note[1]);
    UINT32 flash = 99;
    EXPECT_EQ(S_OK, metadata->GetUINT32(MF_CAPTURE_METADATA_FLASH, &flash));
    EXPECT_EQ(0u, flash) << "no flash fired for the frame";
    photo->Release();
}

// A photo of a flash frame (the driver's flash word 3) makes the queue give the frame's entry the results of the
// frame the flash was fired for, also when the 3A step has gone on to the next frame meanwhile (whose entry keeps its
// own); any other flash word copies nothing.
TEST_F(ImagePinControllerTest, AFlashFrameGivesItsEntryTheFlashEntrysResults)
{
    CIspSettingsQueue *queue = extension->Get3AParams();
    ASSERT_NE(nullptr, queue);
    ASSERT_TRUE(queue->IsInitialized());
    const IspStreamRecord stream = {30, 0, 64, 32};
    ka_ulo_ae_exposure_params params = {};
    ka_ulo_ae_exposure_result exposure = {};
    exposure.exposure = &params;
    ka_ulo_ae_results ae = {};
    ae.exposures = &exposure;
    ae.num_exposures = 1;
    IspHistogramHolder holder = {};
    IspHistogramHolder *holders[2] = {&holder, &holder};
    auto publish = [&](UINT32 frame, UINT32 flashStatus, UINT32 scene) {
        KernelStatisticsInput stats = {};
        stats.frameNumber = frame;
        stats.timestamp = 1000 + frame;
        ASSERT_EQ(S_OK, queue->PrepareEntry(&stream, &stats, &ae, holders, "SIMS4K"));
        queue->SetFlashStatus(flashStatus);
        queue->SetSceneMode(scene);
        queue->Publish();
    };
    publish(80, kIspFlashFrameStatus, 7);
    struct Case
    {
        UINT32 flashWord;
        UINT32 scene; // of the 3A step's entry after the photo
    } cases[] = {{3, 7}, {2, 1}, {4, 1}, {0, 1}};
    UINT32 frame = 81;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.flashWord);
        publish(frame, 0, 1);
        still.pending = true;
        Run(RecordedFrame(frame, 1000 + frame, c.flashWord).Get());
        ++frame;
        EXPECT_EQ(c.scene, queue->EntryAt(queue->GetCurrentIndex())->sceneMode);
        DWORD status = 0;
        IMFSample *photo = Deliver(&status);
        ASSERT_NE(nullptr, photo);
        photo->Release();
    }
    // The step prepares the frame after the flash frame before the photo of the flash frame comes.
    publish(frame, 0, 1);
    const UINT32 flashEntry = queue->GetCurrentIndex();
    KernelStatisticsInput next = {};
    next.frameNumber = frame + 1;
    next.timestamp = 1001 + frame;
    ASSERT_EQ(S_OK, queue->PrepareEntry(&stream, &next, &ae, holders, "SIMS4K"));
    queue->SetSceneMode(9);
    still.pending = true;
    Run(RecordedFrame(frame, 1000 + frame, kIspFlashFrameStatus).Get());
    EXPECT_EQ(7u, queue->EntryAt(flashEntry)->sceneMode);
    EXPECT_EQ(9u, queue->EntryAt(queue->GetCurrentIndex())->sceneMode);
    queue->Publish();
    DWORD status = 0;
    IMFSample *photo = Deliver(&status);
    ASSERT_NE(nullptr, photo);
    photo->Release();
}

// The application's photo quality (the extension object's mode word) sets the JPEG quality of the next photo.
TEST_F(ImagePinControllerTest, ThePhotoQualityFollowsTheExtensionsMode)
{
    const UINT32 w = 640, h = 480;
    pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, w, h).Get());
    ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, w, h).Get(), 2));
    FrameFormatInfo format = {w, h, {'J', 'P', 'E', 'G'}, w, 12, 30};
    pin->SetFrameFormat(&format);
    UINT32 mode = 9;
    EXPECT_EQ(E_POINTER, extension->GetQualityMode(nullptr));
    for (const auto &[set, quality] : {std::pair<UINT32, UINT16>{1, 70}, {2, 50}, {0, 98}})
    {
        SCOPED_TRACE(set);
        ASSERT_EQ(S_OK, extension->SetMode(set));
        ASSERT_EQ(S_OK, extension->GetQualityMode(&mode));
        EXPECT_EQ(set, mode);
        still.pending = true;
        ComPtr<IMFSample> frame = MakeMemorySample(w * h * 3 / 2);
        Run(frame.Get());
        EXPECT_EQ(quality, pin->GetQuality());
        DWORD status = 0;
        if (IMFSample *photo = Deliver(&status))
            photo->Release();
    }
}

// While an HDR capture is on but not running, the still road's frames wait for nothing: the oldest is dropped and
// no work is posted, except for the frame a pending single photo waits for.
TEST_F(ImagePinControllerTest, AnIdleHdrCaptureDropsTheQueuedStills)
{
    CAdvCIHDR *hdr = extension->GetHdrControl();
    if (hdr == nullptr)
        GTEST_SKIP() << "the controller has no HDR capture";
    const UINT32 on[4] = {1, 0, 0, 0};
    ASSERT_EQ(S_OK, hdr->SetConfig(on));
    ASSERT_TRUE(hdr->IsEnabled());
    ASSERT_EQ(0u, controller->GetHdrBusy());
    ComPtr<IMFSample> first = RecordedFrame(70, 1070);
    ASSERT_EQ(S_OK, Offer(first.Get()));
    ASSERT_EQ(1u, pin->GetQueuedCount(0));
    EXPECT_EQ(S_OK, pin->QueueOutputWork());
    EXPECT_EQ(0u, pin->GetQueuedCount(0)) << "the oldest still is dropped";
    EXPECT_EQ(1u, RefCount(pin)) << "no work was posted";
    // A pending single photo takes its frame.
    still.pending = true;
    Run(RecordedFrame(71, 1071).Get());
    EXPECT_EQ(1u, pin->GetReadyCount());
    DWORD status = 0;
    if (IMFSample *photo = Deliver(&status))
        photo->Release();
    const UINT32 off[4] = {0, 0, 0, 0};
    hdr->SetConfig(off);
}

// A YUY2 still's photo thumbnail is NV12: its luma from every second byte, its chroma pairs from every second row.
TEST_F(ImagePinTest, AYuy2StillGetsAnNv12PhotoThumbnail)
{
    const UINT32 w = 64, h = 32;
    pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_YUY2, w, h).Get());
    ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_YUY2, w, h).Get(), 2));
    still.pending = true;
    still.thumbnailSetting = 1;
    ComPtr<IMFSample> frame = MakeMemorySample(w * h * 2);
    {
        ComPtr<IMFMediaBuffer> buffer;
        frame->GetBufferByIndex(0, buffer.GetAddressOf());
        BYTE *data = nullptr;
        buffer->Lock(&data, nullptr, nullptr);
        for (UINT32 i = 0; i < w * h / 2; ++i)
        {
            data[4 * i] = 100;
            data[4 * i + 1] = 60;
            data[4 * i + 2] = 100;
            data[4 * i + 3] = 200;
        }
        buffer->Unlock();
    }
    ASSERT_EQ(S_OK, Offer(frame.Get()));
    ASSERT_EQ(S_OK, pin->QueueOutputWork());
    ASSERT_TRUE(WaitReady(1));
    DWORD status = 0;
    IMFSample *photo = Deliver(&status);
    ASSERT_NE(nullptr, photo);
    ComPtr<IMFMediaBuffer> thumb;
    ASSERT_EQ(S_OK, photo->GetUnknown(MFSampleExtension_PhotoThumbnail, IID_PPV_ARGS(thumb.GetAddressOf())));
    BYTE *data = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, thumb->Lock(&data, nullptr, &length));
    const UINT32 tw = w / 2, th = h / 2;
    ASSERT_GE(length, tw * th * 3 / 2);
    for (UINT32 i = 0; i < tw * th; ++i)
        ASSERT_EQ(100, data[i]) << i;
    for (UINT32 i = 0; i < tw * th / 2; i += 2)
    {
        ASSERT_EQ(60, data[tw * th + i]) << i;
        ASSERT_EQ(200, data[tw * th + i + 1]) << i;
    }
    thumb->Unlock();
    photo->Release();
}

// A still TNR burst is one photo: its request goes with the burst's first frame, and the burst's later frames are
// the burst's (not frames of no photo, which are skipped) until its last one ends it. Without GPU TNR7, or with no
// burst begun, a frame with no photo pending is skipped as before.
TEST_F(ImagePinControllerTest, TheFramesOfABegunStillTnrBurstAreNotSkipped)
{
    const struct
    {
        const char *name;
        UINT32 tnr7;
        bool burstBegun, pending, skipped;
    } rows[] = {
        {"GPU TNR7, burst begun, no photo pending", 1, true, false, false},
        {"GPU TNR7, no burst, no photo pending", 1, false, false, true},
        {"no GPU TNR7, a burst's count left, no photo pending", 0, true, false, true},
        {"GPU TNR7, no burst, photo pending", 1, false, true, false},
        {"no GPU TNR7, no burst, photo pending", 0, false, true, false},
    };
    FrameMetadataRecord record = {};
    for (const auto &r : rows)
    {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(S_OK, pin->ChoosePostProcessing());
        ASSERT_EQ(0u, pin->GetTnrBurstCount());
        ComPtr<IMFSample> first = Frame(0);
        if (r.burstBegun)
        {
            IMFSample *sample = first.Get();
            sample->AddRef();
            ASSERT_FALSE(pin->RunStillTnrBurst(&sample, 5, 2)) << "kept, the burst goes on";
            ASSERT_EQ(1u, pin->GetTnrBurstCount());
        }
        pin->SetChainFlag(2, r.tnr7);
        still.pending = r.pending;
        EXPECT_EQ(r.skipped, pin->IsSkippedFrame(&record));
        pin->SetChainFlag(2, 0);
    }
    ASSERT_EQ(S_OK, pin->ChoosePostProcessing());
    still.pending = false;
}
