// The computational-photography wrapper and the HDR and ultra-low-light captures: with the library absent (the
// default) and, run again from a folder that holds the stand-in, with it.
#include "../mft/mft_texturesample.h"
#include "features/AdvCIHDR.h"
#include "features/AdvCIULL.h"
#include "features/FeatureFrameLock.h"
#include "library_folder.h"
#include "media_samples.h"

#include <gtest/gtest.h>

#include <platform/com.h>
#include <platform/mf.h>

#include <cstring>
#include <vector>

namespace
{
using features_test::BesideLibraries;

// Builds the media type for the photo tests through the shared helper. Passing false for the last
// argument leaves out the frame size, which the geometry test uses for a type the capture has to
// ignore.
ComPtr<IMFMediaType> PhotoType(const GUID &subtype, UINT32 width, UINT32 height, bool withSize = true)
{
    return features_test::VideoType(subtype, width, height, withSize);
}
using features_test::FirstLuma;
using features_test::Frame;

// ---- curves ----

struct CurveCase
{
    const char *label;
    UINT32 count;
    HRESULT result;
    UINT32 length;
};

TEST(AdvCICP, ToneCurvesConvert)
{
    // Only 2048 samples are halved, to 1024. One sample fewer is kept at its full length of 2047,
    // so the halving is a special case for that count and not a general reduction.
    const CurveCase cases[] = {{"2048 samples", 2048, S_OK, 1024},
                               {"2047 samples", 2047, S_OK, 2047},
                               {"1024 samples", 1024, S_OK, 1024},
                               {"no samples", 0, E_INVALIDARG, 0}};
    for (const CurveCase &c : cases)
    {
        // One element more than the count keeps the data pointer valid when the count is 0, so
        // that row fails because of its count and not because of a null pointer.
        std::vector<float> samples(c.count + 1);
        for (UINT32 i = 0; i < c.count; ++i)
            samples[i] = static_cast<float>(i) / static_cast<float>(c.count);
        CAdvCICP cp(nullptr);
        const CpCurveBlock block = {{samples.data(), samples.data(), samples.data()}, c.count};
        EXPECT_EQ(cp.ConvertToneCurves(&block), c.result) << c.label;
        EXPECT_EQ(cp.GetToneCurves().length, c.length) << c.label;
        if (c.length != 0)
        {
            // Every second sample of 2048 is used: entry 1 is sample 2.
            const UINT32 source = c.count == 2048 ? 2 : 1;
            EXPECT_EQ(cp.GetToneCurves().curves[1][1], static_cast<UINT16>(samples[source] * 255.0 + 0.5)) << c.label;
        }
    }
    // The samples are scaled by 255 and rounded: 1.0 gives 255, and 0.002 gives 0.51, which rounds
    // up to 1 where plain truncation would give 0.
    float values[2] = {1.0f, 0.002f};
    CAdvCICP cp(nullptr);
    const CpCurveBlock block = {{values, values, values}, 2};
    ASSERT_EQ(cp.ConvertToneCurves(&block), S_OK);
    EXPECT_EQ(cp.GetToneCurves().curves[0][0], 255);
    EXPECT_EQ(cp.GetToneCurves().curves[2][1], 1);
    // A failed conversion also drops the curves of the one before it: the first array is null
    // afterwards, although the previous call had filled it.
    EXPECT_EQ(cp.ConvertToneCurves(nullptr), E_POINTER);
    EXPECT_EQ(cp.GetToneCurves().curves[0], nullptr);
}

// Samples are not clamped: 300.0 gives 76500 truncated to 16 bits and -1.0 gives -255 likewise.
TEST(AdvCICP, ToneCurveSamplesAreRoundedAndTruncatedTo16Bits)
{
    const struct
    {
        float sample;
        // 0.5 gives 127.5, which rounds to 128. 76500 keeps its low 16 bits, 76500 - 65536 =
        // 10964. -1.0 gives -255, which is 65536 - 255 = 0xFF01; adding 0.5 and cutting toward
        // zero would give -254 instead, so the rounding of negative samples matters here.
        UINT16 value;
    } cases[] = {{0.0f, 0}, {0.5f, 128}, {300.0f, static_cast<UINT16>(76500)}, {-1.0f, 0xFF01}};
    for (const auto &c : cases)
    {
        float samples[2] = {c.sample, c.sample};
        CAdvCICP cp(nullptr);
        const CpCurveBlock block = {{samples, samples, samples}, 2};
        ASSERT_EQ(cp.ConvertToneCurves(&block), S_OK) << c.sample;
        EXPECT_EQ(cp.GetToneCurves().curves[2][0], c.value) << c.sample;
    }
}

// ---- library absent ----

TEST(AdvCICP, WithoutTheLibrarySessionsDoNotStart)
{
    CAdvCICP cp(nullptr);
    // Both kinds of session report failure and leave no state: no session flag and no function
    // table. Ending a session that never started still succeeds, so a caller may end without
    // asking first.
    EXPECT_EQ(cp.StartHdrSession(1920, 1080, nullptr, 1), E_FAIL);
    EXPECT_EQ(cp.StartUllSession(1920, 1080, nullptr, 1), E_FAIL);
    EXPECT_FALSE(cp.IsHdrSession());
    EXPECT_EQ(cp.GetTable(), nullptr);
    EXPECT_EQ(cp.EndHdrSession(), S_OK);
    EXPECT_EQ(cp.InitWithoutAcc(), E_FAIL);
    // A frame whose NV12 size does not fit 32 bits never reaches the library.
    EXPECT_EQ(cp.StartHdrSession(65536, 65536, nullptr, 1), E_INVALIDARG);
}

// One row of the geometry test. The stride is what the media type announces in bytes; the last
// three values are what the image template must hold afterwards.
struct GeometryCase
{
    const char *label;
    GUID category;
    GUID subtype;
    bool withSize;
    UINT32 stride;
    HRESULT result;
    UINT32 width, rowStride, size;
};

TEST(AdvCIHDR, GeometryComesOnlyFromThePhotoStream)
{
    // The template describes the NV12 frame that is merged, not the incoming format: YUY2
    // announces 3840 bytes a row but still gives a row stride of 1920 and a size of 1920 x 1080 x
    // 3/2 = 3110400. The other streams and a type without a frame size return S_FALSE, which
    // counts as success, and leave the template at zero.
    const GeometryCase cases[] = {
        {"photo NV12", PINNAME_IMAGE, MFVideoFormat_NV12, true, 1920, S_OK, 1920, 1920, 3110400},
        {"photo YUY2", PINNAME_IMAGE, MFVideoFormat_YUY2, true, 3840, S_OK, 1920, 1920, 3110400},
        {"preview", PINNAME_VIDEO_PREVIEW, MFVideoFormat_NV12, true, 1920, S_FALSE, 0, 0, 0},
        {"capture", PINNAME_VIDEO_CAPTURE, MFVideoFormat_NV12, true, 1920, S_FALSE, 0, 0, 0},
        {"no frame size", PINNAME_IMAGE, MFVideoFormat_NV12, false, 1920, S_FALSE, 0, 0, 0},
    };
    for (const GeometryCase &c : cases)
    {
        // Each row has its own capture, so the zeros of an ignored type are not mixed up with the
        // geometry of the row before.
        CAdvCIHDR hdr(nullptr, nullptr, nullptr);
        ComPtr<IMFMediaType> type = PhotoType(c.subtype, 1920, 1080, c.withSize);
        type->SetUINT32(MF_MT_DEFAULT_STRIDE, c.stride);
        EXPECT_EQ(hdr.SetMediaType(c.category, type.Get()), c.result) << c.label;
        EXPECT_EQ(hdr.GetTemplate().width, c.width) << c.label;
        EXPECT_EQ(hdr.GetTemplate().rowStride, c.rowStride) << c.label;
        EXPECT_EQ(hdr.GetTemplate().size, c.size) << c.label;
    }
    CAdvCIHDR hdr(nullptr, nullptr, nullptr);
    EXPECT_EQ(hdr.SetMediaType(PINNAME_IMAGE, nullptr), E_POINTER);
    EXPECT_EQ(hdr.SetConfig(nullptr), E_POINTER);
}

TEST(AdvCIHDR, FrameRequestsAndBracketSends)
{
    CAdvCICP cp(nullptr);
    CAdvCIHDR hdr(nullptr, &cp, nullptr);
    // Word 0 of the configuration is the one that turns the capture on.
    const UINT32 config[4] = {1, 0, 0, 0};
    ASSERT_EQ(hdr.SetConfig(config), S_OK);
    EXPECT_TRUE(hdr.IsEnabled());
    EXPECT_TRUE(hdr.IsConfigured());
    EXPECT_EQ(hdr.StartCapture(), S_OK);
    // Without the library the capture stays idle.
    EXPECT_FALSE(hdr.IsCapturing());
    // After call 0 the answers repeat in groups of four: take, take, take, skip. The number of
    // sends rises at the first take of a group and again at the skip. So it is 2 for calls 1 to 3,
    // 3 at call 4, 4 for calls 5 to 7 and 5 at call 8.
    const UINT32 takes[] = {1, 1, 1, 1, 0, 1, 1, 1, 0, 1};
    const UINT32 sends[] = {1, 2, 2, 2, 3, 4, 4, 4, 5, 6};
    for (UINT32 n = 0; n < 10; ++n)
    {
        // The 7 is neither of the two answers, so a call that does not write its output would be
        // noticed.
        UINT32 take = 7;
        hdr.GetFrameRequest(&take);
        EXPECT_EQ(take, takes[n]) << n;
        EXPECT_EQ(hdr.GetBracketSends(), sends[n]) << n;
    }
    // State 0 turns the capture off again, and a start is then refused, while above it succeeded
    // even without the library.
    hdr.SetState(0);
    EXPECT_EQ(hdr.StartCapture(), E_FAIL);
}

TEST(AdvCIHDR, FramesLandInSlotsZeroTwoOneAndTheFallbackIsTheThird)
{
    CAdvCICP cp(nullptr);
    CAdvCIHDR hdr(nullptr, &cp, nullptr);
    ASSERT_EQ(hdr.SetMediaType(PINNAME_IMAGE, PhotoType(MFVideoFormat_NV12, 64, 32).Get()), S_OK);
    // Each frame has its own luma level, so the level of the output tells which frame went out.
    ComPtr<IMFSample> frames[3] = {Frame(64, 32, 10), Frame(64, 32, 20), Frame(64, 32, 30)};
    ComPtr<IMFSample> out;
    EXPECT_EQ(hdr.AddFrame(frames[0].Get(), out.GetAddressOf(), nullptr, nullptr), MF_E_TRANSFORM_NEED_MORE_INPUT);
    EXPECT_EQ(hdr.AddFrame(frames[1].Get(), out.GetAddressOf(), nullptr, nullptr), MF_E_TRANSFORM_NEED_MORE_INPUT);
    // The slots hold the very samples that were handed in, compared by pointer. The second frame
    // lies in slot 2, which leaves slot 1 for the third.
    EXPECT_EQ(hdr.GetSlot(0), frames[0].Get());
    EXPECT_EQ(hdr.GetSlot(2), frames[1].Get());
    EXPECT_EQ(hdr.AddFrame(frames[2].Get(), out.GetAddressOf(), nullptr, nullptr), S_OK);
    ASSERT_NE(out, nullptr);
    // No session was started, so nothing can be merged and the last frame goes out with level 30.
    // The attribute on the sample lets a consumer tell this fallback from a merged photo.
    EXPECT_EQ(FirstLuma(out.Get()), 30);
    UINT32 marked = 0;
    EXPECT_EQ(out->GetUINT32(ORVEX_SAMPLE_MERGE_FALLBACK, &marked), S_OK);
    EXPECT_EQ(marked, 1u);
    // A fourth frame before a new arming is refused and nothing is held.
    ComPtr<IMFSample> fourth;
    EXPECT_EQ(hdr.AddFrame(frames[0].Get(), fourth.GetAddressOf(), nullptr, nullptr), E_FAIL);
    EXPECT_EQ(hdr.GetSlot(0), nullptr);
    EXPECT_EQ(hdr.AddFrame(nullptr, fourth.GetAddressOf(), nullptr, nullptr), E_POINTER);
}

// The still path's buffer cache as the pins give it: each lock reads from a copy of the frame whose pitch the
// test chooses.
struct StillCacheCalls
{
    // Opens and closes are counted apart so that a test can compare them: a lock left open shows
    // as a difference.
    int opens = 0;
    int closes = 0;
    int writeBacks = 0;
    INT32 stride = 0;
    UINT32 height = 0;
    // This flag and the render-target flag start as TRUE while the test expects FALSE, so a call
    // that never passes them on cannot go unnoticed.
    BOOL gpuCopy = TRUE;
    LONG pitch = 64;
    // One 64 x 32 NV12 image: 2048 bytes of luma and 1024 of chroma, 3072 in all.
    BYTE copy[64 * 32 * 3 / 2] = {};
    // The copy of the output surface the merge writes.
    BYTE output[64 * 32 * 3 / 2] = {};
    // A bare pointer that holds no reference. It only serves to recognise the output's buffer when
    // its lock is opened, and is not used to reach the buffer.
    IMFMediaBuffer *outputBuffer = nullptr;
    // The samples made: how many, the sizes asked, and the device the surfaces are made on.
    int made = 0;
    UINT32 sizes[4] = {};
    BOOL renderTarget = TRUE;
    ID3D11Device *device = nullptr;
};
// The lock functions receive no context of the test's own, so their record has to be global. It is
// set back to its defaults before each case.
StillCacheCalls g_still;
// The returned lock is simply the address of the bytes to use, and the lock function below casts
// it back. All input frames share one copy, while the buffer remembered from the sample maker gets
// the separate output copy. The sample must therefore be made before its buffer is opened.
void *OpenStillLock(CMediaBufferCache *, IMFMediaBuffer *buffer)
{
    ++g_still.opens;
    return buffer == g_still.outputBuffer ? g_still.output : g_still.copy;
}
// Records the geometry it is asked for and answers with the pitch of the current case. It always
// succeeds, so a copy that is too small must be noticed by the caller.
HRESULT LockStillFrame(void *lock, INT32 stride, UINT32 height, BYTE **data, LONG *pitch, BOOL gpuCopy)
{
    g_still.stride = stride;
    g_still.height = height;
    g_still.gpuCopy = gpuCopy;
    *data = static_cast<BYTE *>(lock);
    *pitch = g_still.pitch;
    return S_OK;
}
// Write-backs are counted apart from closes, because only the output may be written back to its
// surface.
void CloseStillLock(void *, BOOL writeBack)
{
    ++g_still.closes;
    g_still.writeBacks += writeBack ? 1 : 0;
}
// Detach hands the sample's reference to the caller. The local buffer reference ends with the
// function, and the remembered pointer stays meaningful because the sample itself keeps its buffer
// alive.
HRESULT MakeStillSample(CMediaBufferCache *, IMFSample *, UINT32 width, UINT32 height, UINT32 textureWidth,
                        UINT32 textureHeight, BOOL renderTarget, IMFSample **sample)
{
    ++g_still.made;
    const UINT32 sizes[4] = {width, height, textureWidth, textureHeight};
    memcpy(g_still.sizes, sizes, sizeof(sizes));
    g_still.renderTarget = renderTarget;
    *sample = TextureSample(g_still.device).Detach();
    ComPtr<IMFMediaBuffer> buffer;
    (*sample)->GetBufferByIndex(0, buffer.GetAddressOf());
    g_still.outputBuffer = buffer.Get();
    return S_OK;
}
// The table is filled by position, so the functions must stand in the order in which the structure
// declares them: open, lock, close, make a sample.
const FeatureBufferLockOps kStillOps = {OpenStillLock, LockStillFrame, CloseStillLock, MakeStillSample};

// GPU frames are read through the still path's cache, locked with the photo stream's stride and height, and the
// locks go with the capture; the output is a surface the cache's table makes like the model and is written back
// through the cache; a copy smaller than the frame is refused like a short buffer. Without a cache the surfaces
// are locked in place and the output is a memory frame. The same for the HDR and the low-light capture.
TEST(AdvCIHDR, GpuFramesAreReadThroughTheStillCache)
{
    // With the cache there are four locks, one for each of the three frames and one for the
    // output, and only the output is written back. With a pitch of 63 for rows of 64 the first
    // lock is already refused, yet it is closed again, and no output is made. Without a cache none
    // of the four functions is called.
    const struct
    {
        const char *what;
        bool cache;
        LONG pitch;
        HRESULT result;
        int opens, closes, made, writeBacks;
    } cases[] = {
        {"through the cache", true, 64, S_OK, 4, 4, 1, 1},
        {"a copy one pitch step short", true, 63, MF_E_BUFFERTOOSMALL, 1, 1, 0, 0},
        {"no cache", false, 64, S_OK, 0, 0, 0, 0},
    };
    ComPtr<ID3D11Device> device = MakeDevice();
    for (const bool lowLight : {false, true})
        for (const auto &c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.what << (lowLight ? ", low light" : ", HDR"));
            g_still = StillCacheCalls{};
            g_still.pitch = c.pitch;
            g_still.device = device.Get();
            // The shared copy is filled with 77 while the output copy starts at 0, so a 77 in the
            // output shows that pixels went from one to the other.
            memset(g_still.copy, 77, sizeof(g_still.copy));
            // The cache address is only passed along: the four functions above never read it, so
            // it need not point to an object.
            FeatureBufferCache cache = {reinterpret_cast<CMediaBufferCache *>(0x5000), &kStillOps};
            FeatureBufferCache *given = c.cache ? &cache : nullptr;
            CAdvCICP cp(nullptr);
            {
                // The captures live in an inner block so that they are gone before the counts are
                // compared. Locks that are released only together with the capture are then
                // included in the number of closes.
                CAdvCIHDR hdr(nullptr, &cp, nullptr);
                CAdvCIULL ull(nullptr, nullptr, nullptr);
                BYTE exposure[72] = {};
                const ComPtr<IMFMediaType> type = PhotoType(MFVideoFormat_NV12, 64, 32);
                ASSERT_EQ(lowLight ? ull.SetMediaType(PINNAME_IMAGE, type.Get())
                                   : hdr.SetMediaType(PINNAME_IMAGE, type.Get()),
                          S_OK);
                // Hides the one difference between the two captures: the low-light one is given
                // the exposure block as its last argument, the HDR one a null record.
                const auto add = [&](IMFSample *frame, IMFSample **out) {
                    return lowLight ? ull.AddFrame(frame, out, given, exposure)
                                    : hdr.AddFrame(frame, out, given, nullptr);
                };
                ComPtr<IMFSample> frames[3] = {TextureSample(device.Get()), TextureSample(device.Get()),
                                               TextureSample(device.Get())};
                ComPtr<IMFSample> out;
                for (int i = 0; i < 2; ++i)
                    EXPECT_EQ(add(frames[i].Get(), out.GetAddressOf()), MF_E_TRANSFORM_NEED_MORE_INPUT);
                EXPECT_EQ(add(frames[2].Get(), out.GetAddressOf()), c.result);
                EXPECT_EQ(out != nullptr, SUCCEEDED(c.result));
                if (c.cache && c.result == S_OK)
                {
                    ASSERT_NE(out, nullptr);
                    EXPECT_EQ(g_still.output[0], 77) << "the merge writes the copy of the output surface";
                }
            }
            EXPECT_EQ(g_still.opens, c.opens);
            EXPECT_EQ(g_still.closes, c.closes);
            EXPECT_EQ(g_still.made, c.made);
            EXPECT_EQ(g_still.writeBacks, c.writeBacks) << "only the output goes back to its surface";
            if (c.made != 0)
            {
                // The size of the image and the size of the texture behind it are both those of
                // the photo stream.
                const UINT32 sizes[4] = {64, 32, 64, 32};
                EXPECT_EQ(memcmp(g_still.sizes, sizes, sizeof(sizes)), 0);
                EXPECT_EQ(g_still.renderTarget, FALSE);
            }
            // Without a cache no lock was opened and the record still holds its defaults, so there
            // is no geometry to check.
            if (c.opens != 0)
            {
                EXPECT_EQ(g_still.stride, 64);
                EXPECT_EQ(g_still.height, 32u);
                EXPECT_EQ(g_still.gpuCopy, FALSE);
            }
        }
}

TEST(AdvCIHDR, ABufferSmallerThanTheFrameIsRefusedAndTheFramesReleased)
{
    CAdvCICP cp(nullptr);
    CAdvCIHDR hdr(nullptr, &cp, nullptr);
    ASSERT_EQ(hdr.SetMediaType(PINNAME_IMAGE, PhotoType(MFVideoFormat_NV12, 64, 32).Get()), S_OK);
    // 64 x 32 NV12 is 3072 bytes: the last frame is one byte short.
    ComPtr<IMFSample> frames[3] = {Frame(64, 32, 10), Frame(64, 32, 20), Frame(64, 32, 30, 3071)};
    ComPtr<IMFSample> out;
    // The first two frames are complete and are only collected. The refusal is reported by the
    // third call, when all three frames are there.
    hdr.AddFrame(frames[0].Get(), out.GetAddressOf(), nullptr, nullptr);
    hdr.AddFrame(frames[1].Get(), out.GetAddressOf(), nullptr, nullptr);
    EXPECT_EQ(hdr.AddFrame(frames[2].Get(), out.GetAddressOf(), nullptr, nullptr), MF_E_BUFFERTOOSMALL);
    EXPECT_EQ(out, nullptr);
    // The failure empties all three slots, so no sample is held back from its owner and a later
    // capture does not begin with old frames.
    for (UINT32 slot = 0; slot < 3; ++slot)
        EXPECT_EQ(hdr.GetSlot(slot), nullptr) << slot;
}

TEST(AdvCIULL, AutomaticLowLightModules)
{
    // The sensor and the module must match together: the OV13858 is accepted with QHWX0191 and
    // refused with QHWX0190. The comparison respects case, as the accepted OV5693 pair is refused
    // when the sensor is written in small letters.
    struct Case
    {
        const char *sensor;
        const char *module;
        bool automatic;
    } cases[] = {{"OV13858", "QHWX0191", true}, {"OV13858", "QHWX0190", false}, {"OV5693", "QHWX0170", true},
                 {"VD55G0", "QHWX0432", true},  {"ov5693", "QHWX0170", false},  {"OV7251", "QHWX043", false}};
    for (const Case &c : cases)
        EXPECT_EQ(CAdvCIULL::IsAutoUllModule(c.sensor, c.module), c.automatic) << c.sensor << " " << c.module;
}

TEST(AdvCIULL, ConfigurationAndModeFlags)
{
    CAdvCIULL ull(nullptr, nullptr, nullptr);
    // The second configuration differs from the first in every word but word 0, so the check below
    // can tell a kept configuration from an overwritten one.
    const UINT32 first[4] = {2, 11, 12, 13}, sameWord[4] = {2, 21, 22, 23}, off[4] = {0, 0, 0, 0};
    EXPECT_EQ(ull.SetConfig(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(ull.SetConfig(first, nullptr), S_OK);
    EXPECT_TRUE(ull.IsActive());
    EXPECT_EQ(ull.SetConfig(sameWord, nullptr), S_OK);
    EXPECT_EQ(ull.GetConfigWord(), 2u);
    // The same word 0 keeps the stored configuration whole.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ull.GetConfig()[i], first[i]) << i;
    EXPECT_EQ(ull.SetConfig(off, nullptr), S_OK);
    EXPECT_FALSE(ull.IsActive());
    EXPECT_FALSE(ull.CanStart());
    // With the configuration off, a start with 1 is refused, but the call with 0 succeeds although
    // nothing is running. Arming a capture is refused too.
    EXPECT_EQ(ull.StartCapture(1, nullptr), E_FAIL);
    EXPECT_EQ(ull.StartCapture(0, nullptr), S_OK);
    EXPECT_EQ(ull.ArmCapture(), E_FAIL);
}

TEST(AdvCIULL, AYuy2PhotoStreamNeverReachesTheMerge)
{
    CAdvCICP cp(nullptr);
    CAdvCIULL ull(nullptr, &cp, nullptr);
    ASSERT_EQ(ull.SetMediaType(PINNAME_IMAGE, PhotoType(MFVideoFormat_YUY2, 640, 480).Get()), S_OK);
    // The mode is switched on first. An inactive capture would refuse the start with E_FAIL, so
    // the media type error below shows that the format is the reason.
    ASSERT_EQ(ull.SetModeFlags(1, nullptr), S_OK);
    // The YUY2 type itself is accepted when it is set, and only the start refuses it. The capture
    // word stays 0, so no capture is left half started.
    EXPECT_EQ(ull.StartCapture(1, nullptr), MF_E_INVALIDMEDIATYPE);
    EXPECT_EQ(ull.GetCaptureWord(), 0u);
}

TEST(AdvCIULL, FramesArriveInOrderAndTheSecondGoesOutUnmerged)
{
    CAdvCIULL ull(nullptr, nullptr, nullptr);
    ASSERT_EQ(ull.SetMediaType(PINNAME_IMAGE, PhotoType(MFVideoFormat_NV12, 64, 32).Get()), S_OK);
    ComPtr<IMFSample> frames[3] = {Frame(64, 32, 10), Frame(64, 32, 20), Frame(64, 32, 30)};
    ComPtr<IMFSample> out;
    BYTE exposure[72] = {};
    // The frames fill slots 0, 1 and 2 in the order they arrive, unlike the HDR capture, which
    // puts its second frame into slot 2.
    EXPECT_EQ(ull.AddFrame(frames[0].Get(), out.GetAddressOf(), nullptr, exposure), MF_E_TRANSFORM_NEED_MORE_INPUT);
    EXPECT_EQ(ull.AddFrame(frames[1].Get(), out.GetAddressOf(), nullptr, exposure), MF_E_TRANSFORM_NEED_MORE_INPUT);
    EXPECT_EQ(ull.GetSlot(1), frames[1].Get());
    EXPECT_EQ(ull.AddFrame(frames[2].Get(), out.GetAddressOf(), nullptr, exposure), S_OK);
    ASSERT_NE(out, nullptr);
    // There is no library object to merge with, so the middle frame goes out with level 20. The
    // HDR capture's fallback would have been the third frame.
    EXPECT_EQ(FirstLuma(out.Get()), 20);
}

// ---- with the stand-in library ----

TEST(AdvCICP, WithTheStandInLibrary)
{
    // The normal run starts a copy of the test program beside the library, limited to the
    // CpPresent tests. In that copy this test skips itself, so it cannot start yet another one.
    if (BesideLibraries())
        GTEST_SKIP() << "runs the copy beside the libraries";
    features_test::RunBesideLibraries({{ORVEX_CP_LIBRARY, "libka_cp64.so"}}, "CpPresent.*");
}

// The skip returns from the function it stands in, so the macro must be used directly in the body
// of a test and not in a helper. It ends without a semicolon, which the line using it supplies. In
// the normal run these tests are reported as skipped.
#define REQUIRE_LIBRARIES()                                                                                            \
    if (!BesideLibraries())                                                                                            \
    GTEST_SKIP() << "runs only beside the stand-in libraries"

TEST(CpPresent, SessionsStartInPlaceWithoutTheChannel)
{
    REQUIRE_LIBRARIES();
    CAdvCICP cp(nullptr);
    ASSERT_EQ(cp.StartHdrSession(1920, 1080, nullptr, 1), S_OK);
    ASSERT_NE(cp.GetTable(), nullptr);
    ASSERT_NE(cp.GetAcc(), nullptr);
    EXPECT_EQ(cp.GetAcc()->GetApiHandle(), 0u);
    // A second start ends the first before binding again.
    EXPECT_EQ(cp.StartHdrSession(1920, 1080, nullptr, 1), S_OK);
    EXPECT_TRUE(cp.IsHdrSession());
    EXPECT_EQ(cp.EndHdrSession(), S_OK);
    EXPECT_FALSE(cp.IsHdrSession());
    EXPECT_EQ(cp.StartUllSession(640, 480, nullptr, 1), S_OK);
    EXPECT_EQ(cp.EndUllSession(1), S_OK);
    // ComposeFrames makes two frames from a source set, one from the full image and one from the
    // small one, and fills a descriptor for each. The handles belong to the caller, who gives them
    // back through the table's destroyFrame.
    CpFrameSet source = {};
    void *handles[2] = {};
    CpFrameDescriptor a = {}, b = {};
    CpImageDescriptor frameTemplate = {0, 3110400, 1920, 1080, 0, 1920, 0};
    ASSERT_EQ(cp.ComposeFrames(0, &source, handles, &a, &b, &frameTemplate), S_OK);
    EXPECT_NE(handles[0], nullptr);
    EXPECT_NE(handles[1], nullptr);
    cp.GetTable()->destroyFrame(handles[0]);
    cp.GetTable()->destroyFrame(handles[1]);
    // A frame descriptor's size is its stride times its rows times 3/2, whatever the buffer's own size.
    std::vector<BYTE> pixels(64 * 32 * 3 / 2 + 100, 0), small(800 * 600 * 3 / 2, 0);
    CpFrameSet one = {};
    one.full[0] = {reinterpret_cast<UINT64>(pixels.data()), static_cast<UINT32>(pixels.size()), 64, 32, 0, 64, 0};
    one.small[0] = {reinterpret_cast<UINT64>(small.data()), static_cast<UINT32>(small.size()) + 8, 800, 600, 0, 800, 0};
    const CpImageDescriptor fullTemplate = {0, 3072, 64, 32, 0, 64, 0};
    ASSERT_EQ(cp.ComposeFrames(1, &one, handles, &a, &b, &fullTemplate), S_OK);
    EXPECT_EQ(a.size, 64u * 32u * 3u / 2u);
    EXPECT_EQ(a.stride, 64u);
    // The chroma plane starts right after the luma rows, 64 x 32 = 2048 bytes further on.
    EXPECT_EQ(a.chroma, a.luma + 64u * 32u);
    EXPECT_EQ(b.size, 800u * 600u * 3u / 2u);
    cp.GetTable()->destroyFrame(handles[0]);
    cp.GetTable()->destroyFrame(handles[1]);
}

// A curve block that does not convert leaves the library three null arrays of length 0, and the merge still runs:
// the photo is merged, not shipped unmerged.
TEST(CpPresent, AFailedCurveConversionStillMerges)
{
    REQUIRE_LIBRARIES();
    constexpr UINT32 w = 16, h = 8;
    CAdvCICP cp(nullptr);
    ASSERT_EQ(cp.StartHdrSession(w, h, nullptr, 1), S_OK);
    std::vector<BYTE> pixels[4];
    CpFrameSet source = {}, output = {};
    // The levels rise from dark to bright with the middle exposure at 120, which is also the level
    // expected of the merged picture.
    const BYTE levels[3] = {60, 120, 180};
    for (UINT32 i = 0; i < 4; ++i)
    {
        // Buffers 0 to 2 are the exposures and buffer 3 is the output, which starts as zeros. The
        // descriptors keep bare addresses into these vectors, so the vectors must not be
        // reallocated before the last merge.
        pixels[i].assign(w * h * 3 / 2, i < 3 ? levels[i] : 0);
        const CpImageDescriptor d = {
            reinterpret_cast<UINT64>(pixels[i].data()), static_cast<UINT32>(pixels[i].size()), w, h, 0, w, 0};
        (i < 3 ? source.full[i] : output.full[0]) = d;
    }
    source.count = 3;
    output.count = 1;
    std::vector<float> curve(1024, 0.5f);
    const CpCurveBlock good = {{curve.data(), curve.data(), curve.data()}, 1024};
    // The two ways for a block to fail: no arrays at all, and valid arrays with a count of 0.
    const CpCurveBlock none = {{nullptr, nullptr, nullptr}, 0};
    const CpCurveBlock empty = {{curve.data(), curve.data(), curve.data()}, 0};
    for (const CpCurveBlock *block : {&none, &empty})
    {
        // A good merge comes first in each pass, so curves of length 1024 are in place when the
        // bad block arrives. Had the failed conversion kept them, the length below would still be
        // 1024.
        ASSERT_EQ(cp.MergeHdr(&source, &output, &good), S_OK);
        EXPECT_EQ(cp.GetToneCurves().length, 1024u);
        // The output is cleared so that the level checked below cannot come from the good merge.
        // Assigning the same number of bytes keeps the vector's storage, so the address in the
        // output descriptor remains valid.
        pixels[3].assign(pixels[3].size(), 0);
        EXPECT_EQ(cp.MergeHdr(&source, &output, block), S_OK);
        EXPECT_EQ(cp.GetToneCurves().length, 0u);
        EXPECT_EQ(cp.GetToneCurves().curves[0], nullptr);
        EXPECT_NEAR(pixels[3][0], 120, 3);
    }
    EXPECT_EQ(cp.EndHdrSession(), S_OK);
}

TEST(CpPresent, TheHdrCaptureMergesThreeExposures)
{
    REQUIRE_LIBRARIES();
    CAdvCICP cp(nullptr);
    CAdvCIHDR hdr(nullptr, &cp, nullptr);
    ASSERT_EQ(hdr.SetMediaType(PINNAME_IMAGE, PhotoType(MFVideoFormat_NV12, 64, 32).Get()), S_OK);
    const UINT32 config[4] = {1, 0, 0, 0};
    hdr.SetConfig(config);
    ASSERT_EQ(hdr.StartCapture(), S_OK);
    ASSERT_TRUE(hdr.IsCapturing());
    std::vector<float> curve(1024, 0.5f);
    const CpCurveBlock curves = {{curve.data(), curve.data(), curve.data()}, 1024};
    BYTE record[112] = {};
    // The curve block lies at the start of the record. It holds pointers and not samples, so the
    // curve vector must stay alive until the last frame has been added.
    std::memcpy(record, &curves, sizeof(curves));
    ComPtr<IMFSample> frames[3] = {Frame(64, 32, 100), Frame(64, 32, 50), Frame(64, 32, 200)};
    ComPtr<IMFSample> out;
    hdr.AddFrame(frames[0].Get(), out.GetAddressOf(), nullptr, record);
    hdr.AddFrame(frames[1].Get(), out.GetAddressOf(), nullptr, record);
    ASSERT_EQ(hdr.AddFrame(frames[2].Get(), out.GetAddressOf(), nullptr, record), S_OK);
    EXPECT_EQ(hdr.GetLastMergeResult(), S_OK);
    ASSERT_NE(out, nullptr);
    const BYTE merged = FirstLuma(out.Get());
    // The result must lie strictly between the darkest and the brightest frame. The unmerged
    // fallback would be the third frame with level 200, so this also shows that a merge took
    // place.
    EXPECT_GT(merged, 50);
    EXPECT_LT(merged, 200);
    // The capture ends by itself with the third frame, and no separate stop is needed.
    EXPECT_FALSE(hdr.IsCapturing());
}

// A bar that moved between the three exposures: the merge takes it from the reference (the middle exposure) alone,
// so it shows once at the reference's place; the still background is merged from all three.
TEST(CpPresent, AMovedBarIsTakenFromTheReferenceAlone)
{
    REQUIRE_LIBRARIES();
    constexpr UINT32 w = 64, h = 16, barWidth = 8;
    CAdvCICP cp(nullptr);
    ASSERT_EQ(cp.StartHdrSession(w, h, nullptr, 1), S_OK);
    // Background and bar of each exposure, the bar's left column; the reference is the middle exposure (1).
    const struct
    {
        BYTE background, bar;
        UINT32 at;
    } exposures[3] = {{40, 100, 8}, {80, 200, 28}, {160, 250, 48}};
    std::vector<BYTE> pixels[4];
    CpFrameSet source = {}, output = {};
    // The descriptor points into the vector passed in, so it is made after the vector has its
    // final size.
    auto describe = [&](std::vector<BYTE> &p) {
        return CpImageDescriptor{reinterpret_cast<UINT64>(p.data()), static_cast<UINT32>(p.size()), w, h, 0, w, 0};
    };
    for (UINT32 i = 0; i < 3; ++i)
    {
        // The whole buffer is set to 128 first, which leaves the chroma neutral; the loops then
        // overwrite only the luma rows.
        pixels[i].assign(w * h * 3 / 2, 128);
        for (UINT32 y = 0; y < h; ++y)
            for (UINT32 x = 0; x < w; ++x)
                pixels[i][y * w + x] =
                    x >= exposures[i].at && x < exposures[i].at + barWidth ? exposures[i].bar : exposures[i].background;
        source.full[i] = describe(pixels[i]);
    }
    source.count = 3;
    pixels[3].assign(w * h * 3 / 2, 0);
    output.full[0] = describe(pixels[3]);
    output.count = 1;
    std::vector<float> curve(1024, 0.5f);
    const CpCurveBlock curves = {{curve.data(), curve.data(), curve.data()}, 1024};
    ASSERT_EQ(cp.MergeHdr(&source, &output, &curves), S_OK);
    // One row from the middle of the picture is enough, because every row of the three exposures
    // is alike.
    const BYTE *row = pixels[3].data() + (h / 2) * w;
    for (UINT32 x = 0; x < w; ++x)
    {
        const bool bar = x >= exposures[1].at && x < exposures[1].at + barWidth;
        // The reference's levels: its bar where it lies, the background elsewhere, also where the others' bars lie.
        EXPECT_NEAR(bar ? 200 : 80, row[x], 3) << x;
    }
    cp.EndHdrSession();
}

TEST(CpPresent, LowLightSmallImagesFollowTheFrameSize)
{
    REQUIRE_LIBRARIES();
    // The small image is at most 800 x 600. A frame of 1920 x 1080 is brought to exactly that size
    // without keeping its proportions, a frame of 800 x 600 fits as it is, and one of 799 x 600
    // keeps its size and is not enlarged.
    struct Case
    {
        UINT32 width, height, smallWidth, smallHeight;
    } cases[] = {{640, 480, 640, 480}, {1920, 1080, 800, 600}, {800, 600, 800, 600}, {799, 600, 799, 600}};
    for (const Case &c : cases)
    {
        CAdvCICP cp(nullptr);
        CAdvCIULL ull(nullptr, &cp, nullptr);
        ASSERT_EQ(ull.SetMediaType(PINNAME_IMAGE, PhotoType(MFVideoFormat_NV12, c.width, c.height).Get()), S_OK);
        // The mode has to be switched on after the media type is set and before the start, since
        // an inactive capture refuses to start.
        ull.SetModeFlags(1, nullptr);
        ASSERT_EQ(ull.StartCapture(1, nullptr), S_OK) << c.width;
        // The small images are already described once the capture has started, before any frame
        // arrives. Width and height are read from the first and the last of the three entries, so
        // both ends of the set are covered.
        EXPECT_EQ(ull.GetSourceSet().small[0].width, c.smallWidth) << c.width;
        EXPECT_EQ(ull.GetSourceSet().small[2].height, c.smallHeight) << c.width;
        EXPECT_EQ(ull.GetSourceSet().count, 3u);
    }
}
} // namespace
