// The still road of the HDR and low-light captures: the extension object hands each stream's media type to the
// captures and the driver, and the controller's still path gives every still to a running capture, which keeps
// the first two and answers the third with the merged photo. Without the stand-in library no capture runs and
// the stills go out as they came.
#include "../mft/mft_texturesample.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCIFeatures.h"
#include "features/AdvCIHDR.h"
#include "features/AdvCIULL.h"
#include "features/FeatureFrameLock.h"
#include "features_sim.h"
#include "library_folder.h"
#include "media_samples.h"
#include "sim/camera/sim_camera_3a.h"

#include <gtest/gtest.h>

#include <platform/mf.h>

#include <cstring>
#include <vector>

namespace
{
using features_test::BesideLibraries;
using features_test::Descriptor;
using features_test::ScopedSettings;
using features_test::SimDriver;

using features_test::FirstLuma;
using features_test::VideoType;

ComPtr<IMFSample> Still(UINT32 width, UINT32 height, BYTE luma)
{
    return features_test::Frame(width, height, luma);
}

struct Payload
{
    UINT32 sends;
    UINT32 aspect;
    struct Entry
    {
        UINT32 width, height;
        GUID subtype;
    } entries[5];
};
static_assert(sizeof(Payload) == 4 + kSimExtMediaPayloadSize);

Payload ReadPayload(SimDriver &driver)
{
    Payload p = {};
    driver.Knob(ORVEX_SIMEXT_MEDIA_PAYLOAD, KSPROPERTY_TYPE_GET, &p, sizeof(p));
    return p;
}

DEFINE_GUID(kHdrControl, 0xde06d635, 0x05a3, 0x4787, 0x8c, 0xeb, 0x05, 0x85, 0xc3, 0xb9, 0x1c, 0x0d);
DEFINE_GUID(kLowLightControl, 0xbc2851d0, 0xd901, 0x4fe2, 0xa5, 0x7e, 0xbf, 0x93, 0x79, 0x44, 0xfc, 0x78);

// A SET on the driver as the transform passes an application's control on.
HRESULT DriverSet(SimDriver &driver, REFGUID set, ULONG id, void *data, ULONG size)
{
    KSPROPERTY property = {};
    property.Set = set;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_SET;
    ULONG returned = 0;
    return driver.Get()->KsProperty(&property, sizeof(property), data, size, &returned);
}

HRESULT SetCaptureControl(SimDriver &driver, REFGUID set, UINT32 word)
{
    UINT32 config[4] = {word, 0, 0, 0};
    return DriverSet(driver, set, 0, config, sizeof(config));
}

HRESULT TriggerPhoto(SimDriver &driver, UINT32 mode)
{
    BYTE data[32] = {};
    std::memcpy(data + 28, &mode, sizeof(mode));
    return DriverSet(driver, PROPSETID_VIDCAP_VIDEOCONTROL, 3, data, sizeof(data));
}

// The exposure sends (the sensor set's id 0 SETs) the simulated driver took so far.
UINT32 ExposureSends(SimDriver &driver)
{
    static const GUID kSensorSet = {0x7ddc061d, 0xc83e, 0x463b, {0xbd, 0xd8, 0x35, 0xfe, 0xb9, 0x21, 0xa2, 0x5a}};
    UINT32 n = 0;
    for (const Sim3ARequest &r : ReadSim3ALog(driver.Get()))
        if (IsEqualGUID(r.set, kSensorSet) && r.id == 0 && (r.flags & KSPROPERTY_TYPE_SET) != 0 && SUCCEEDED(r.hr))
            ++n;
    return n;
}

// An extension object of camera kind 0 (the main controller) on the simulated driver; 0 or 1 when made.
HRESULT CreateMainExtension(SimDriver &driver, CAdvCIExtControl **ext)
{
    const std::vector<BYTE> descriptor = Descriptor(0);
    IAdvCIExtControl *control = nullptr;
    const HRESULT hr = CreateAdvCIExtControl(&control, driver.Get(), nullptr, descriptor.data(), nullptr, nullptr);
    *ext = static_cast<CAdvCIExtControl *>(control);
    return hr;
}

class StillRoad : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        RegisterAdvCIFeatures();
        ASSERT_NE(m_driver.Get(), nullptr);
        const HRESULT hr = CreateMainExtension(m_driver, &m_ext);
        ASSERT_TRUE(hr == 0 || hr == 1) << std::hex << hr;
        m_controller = m_ext->Get3AControl();
        ASSERT_NE(m_controller, nullptr);
        ASSERT_NE(m_controller->GetHdrCapture(), nullptr);
    }
    void TearDown() override
    {
        if (m_ext != nullptr)
            m_ext->Release();
    }
    // HDR configured on by the driver's 16 bytes, the photo stream of the size given, a capture started.
    void StartHdr(UINT32 width, UINT32 height)
    {
        ASSERT_EQ(
            m_ext->UpdateMediaType(PINNAME_IMAGE, VideoType(MFVideoFormat_NV12, width, height).Get(), nullptr, 0, 0),
            S_OK);
        const UINT32 config[4] = {1, 0, 0, 0};
        CAdvCIHDR *hdr = m_controller->GetHdrCapture();
        ASSERT_EQ(hdr->SetConfig(config), S_OK);
        ASSERT_EQ(hdr->StartCapture(), S_OK);
    }

    ScopedSettings m_settings;
    SimDriver m_driver;
    CAdvCIExtControl *m_ext = nullptr;
    CAdvCI3A *m_controller = nullptr;
};

TEST_F(StillRoad, EachStreamTypeFillsItsSlotOfThePayload)
{
    struct Case
    {
        const char *label;
        const GUID *category;
        UINT32 width, height;
        bool withSize;
        HRESULT result;
        UINT32 slot, aspect, sends;
    } const cases[] = {
        {"record", &PINNAME_VIDEO_CAPTURE, 1920, 1080, true, S_OK, 1, 1, 1},
        {"photo", &PINNAME_IMAGE, 640, 480, true, S_OK, 2, 0, 2},
        // A preview follows the record stream's aspect first, then the photo stream's, else keeps the flag.
        {"preview like the photo", &PINNAME_VIDEO_PREVIEW, 320, 240, true, S_OK, 0, 0, 3},
        {"preview like the record", &PINNAME_VIDEO_PREVIEW, 1280, 720, true, S_OK, 0, 1, 4},
        {"preview of neither", &PINNAME_VIDEO_PREVIEW, 500, 500, true, S_OK, 0, 1, 5},
        {"preview without a size", &PINNAME_VIDEO_PREVIEW, 0, 0, false, S_OK, 0, 1, 6},
        {"unknown category", &MFVideoFormat_NV12, 64, 64, true, E_FAIL, 0, 1, 6},
    };
    for (const Case &c : cases)
    {
        const HRESULT hr = m_ext->UpdateMediaType(
            *c.category, VideoType(MFVideoFormat_NV12, c.width, c.height, c.withSize).Get(), nullptr, 0, 0);
        EXPECT_EQ(hr, c.result) << c.label;
        const Payload p = ReadPayload(m_driver);
        EXPECT_EQ(p.sends, c.sends) << c.label;
        EXPECT_EQ(p.aspect, c.aspect) << c.label;
        if (SUCCEEDED(c.result))
        {
            EXPECT_EQ(p.entries[c.slot].width, c.width) << c.label;
            EXPECT_EQ(p.entries[c.slot].height, c.height) << c.label;
            EXPECT_EQ(p.entries[c.slot].subtype, MFVideoFormat_NV12) << c.label;
        }
    }
    const Payload p = ReadPayload(m_driver);
    EXPECT_EQ(p.entries[1].width, 1920u);
    EXPECT_EQ(p.entries[2].width, 640u);
}

TEST_F(StillRoad, OnlyThePhotoStreamSizesTheCaptures)
{
    CAdvCIHDR *hdr = m_controller->GetHdrCapture();
    ASSERT_EQ(
        m_ext->UpdateMediaType(PINNAME_VIDEO_PREVIEW, VideoType(MFVideoFormat_NV12, 1280, 720).Get(), nullptr, 0, 0),
        S_OK);
    EXPECT_EQ(hdr->GetTemplate().width, 0u);
    ASSERT_EQ(m_ext->UpdateMediaType(PINNAME_IMAGE, VideoType(MFVideoFormat_NV12, 1920, 1080).Get(), nullptr, 0, 0),
              S_OK);
    EXPECT_EQ(hdr->GetTemplate().width, 1920u);
    EXPECT_EQ(hdr->GetTemplate().size, 3110400u);
    EXPECT_EQ(m_controller->GetUllCapture()->GetTemplate().width, 1920u);
}

// Without the library the capture never runs: the still question is the transform's own and every still goes out
// as it came.
TEST_F(StillRoad, WithoutTheLibraryStillsGoOutUnmerged)
{
    if (BesideLibraries())
        GTEST_SKIP() << "the library lies beside this copy";
    StartHdr(64, 32);
    EXPECT_FALSE(m_controller->GetHdrCapture()->IsCapturing());
    UINT32 take = 7;
    EXPECT_FALSE(m_controller->GetHdrFrameRequest(&take));
    EXPECT_EQ(take, 7u);
    for (BYTE luma : {10, 20, 30})
    {
        ComPtr<IMFSample> in = Still(64, 32, luma), out;
        ASSERT_EQ(m_controller->AddFrameToMerge(in.Get(), out.GetAddressOf(), nullptr), S_OK);
        EXPECT_EQ(out.Get(), in.Get());
    }
    ComPtr<IMFSample> out;
    EXPECT_EQ(m_controller->AddFrameToMerge(nullptr, out.GetAddressOf(), nullptr), E_POINTER);
    EXPECT_EQ(m_controller->AddFrameToMerge(Still(64, 32, 1).Get(), nullptr, nullptr), E_POINTER);
}

// The driver's control events: an HDR or low-light SET on the driver reaches the captures through the controller's
// own drain of the control queue; the HDR capture is enabled by bit 0 of the word, the low-light one is active for
// any word but 0.
TEST_F(StillRoad, TheDriversControlEventsConfigureTheCaptures)
{
    struct Case
    {
        const char *label;
        const GUID *set;
        UINT32 word;
        bool hdrConfigured, hdrEnabled, ullActive;
    } const cases[] = {
        {"HDR on", &kHdrControl, 1, true, true, false},
        {"HDR configured, bit 0 clear", &kHdrControl, 8, true, false, false},
        {"HDR off", &kHdrControl, 0, false, false, false},
        {"low light", &kLowLightControl, 2, false, false, true},
        {"low light off", &kLowLightControl, 0, false, false, false},
    };
    CAdvCIHDR *hdr = m_controller->GetHdrCapture();
    CAdvCIULL *ull = m_controller->GetUllCapture();
    ASSERT_NE(ull, nullptr);
    EXPECT_FALSE(ull->IsActive()) << "the simulated module is not one the automatic rule names";
    for (const Case &c : cases)
    {
        ASSERT_EQ(SetCaptureControl(m_driver, *c.set, c.word), S_OK) << c.label;
        m_controller->OnControlEvent();
        EXPECT_EQ(hdr->IsConfigured(), c.hdrConfigured) << c.label;
        EXPECT_EQ(hdr->IsEnabled(), c.hdrEnabled) << c.label;
        EXPECT_EQ(ull->IsActive(), c.ullActive) << c.label;
    }
}

// Without the library a photo trigger with HDR on leaves the capture idle and prepares no bracket.
TEST_F(StillRoad, WithoutTheLibraryATriggerArmsNothing)
{
    if (BesideLibraries())
        GTEST_SKIP() << "the library lies beside this copy";
    ASSERT_EQ(m_ext->UpdateMediaType(PINNAME_IMAGE, VideoType(MFVideoFormat_NV12, 64, 32).Get(), nullptr, 0, 0), S_OK);
    ASSERT_EQ(SetCaptureControl(m_driver, kHdrControl, 1), S_OK);
    ASSERT_EQ(TriggerPhoto(m_driver, 8), S_OK);
    m_controller->OnControlEvent();
    EXPECT_TRUE(m_controller->GetHdrCapture()->IsEnabled());
    EXPECT_FALSE(m_controller->GetHdrCapture()->IsCapturing());
    EXPECT_EQ(m_controller->GetBracketing().count, 0u);
}

// The 3A hold word of the still tuning choice, named through a class that makes it public; reached as a member of
// the controller itself.
struct StillHoldWord : CAdvCI3A
{
    using CAdvCI3A::m_stillHold;
};
constexpr UINT32 CAdvCI3A::*kStillHold = &StillHoldWord::m_stillHold;

// An armed automatic low-light merge lets the 3A run again when its still comes in; a merge that is not automatic,
// or an automatic one not armed, leaves the hold.
TEST(StillRoadAutomaticLowLight, AnArmedAutomaticMergeClearsTheHold)
{
    struct Case
    {
        const char *label;
        bool automatic, armed;
        UINT32 hold;
    } const cases[] = {
        {"automatic and armed", true, true, 0},
        {"automatic, not armed", true, false, 1},
        {"armed, not automatic", false, true, 1},
    };
    RegisterAdvCIFeatures();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        ScopedSettings settings;
        if (c.automatic)
            settings.Write(L"EnableAutoUll", 1);
        SimDriver driver;
        ASSERT_NE(driver.Get(), nullptr);
        CAdvCIExtControl *ext = nullptr;
        const HRESULT created = CreateMainExtension(driver, &ext);
        ASSERT_TRUE(created == 0 || created == 1) << std::hex << created;
        CAdvCI3A *controller = ext->Get3AControl();
        ASSERT_NE(controller, nullptr);
        CAdvCIULL *ull = controller->GetUllCapture();
        ASSERT_NE(ull, nullptr);
        if (c.armed)
        {
            ull->SetModeFlags(1, nullptr);
            ASSERT_EQ(ull->ArmCapture(), S_OK);
        }
        controller->*kStillHold = 1;
        ComPtr<IMFSample> in = Still(64, 32, 5), out;
        controller->AddFrameToMerge(in.Get(), out.GetAddressOf(), nullptr);
        EXPECT_EQ(controller->*kStillHold, c.hold);
        ext->Release();
    }
}

TEST(StillRoadBesideTheLibrary, RunsTheCopyBesideTheStandIn)
{
    if (BesideLibraries())
        GTEST_SKIP() << "runs the copy beside the libraries";
    features_test::RunBesideLibraries({{ORVEX_CP_LIBRARY, "libka_cp64.so"}}, "StillRoadPresent.*");
}

class StillRoadPresent : public StillRoad
{
};

// With the stand-in a running capture answers the bracketed frames 1, 1, 1, 1, 0 and takes the stills: two are
// held, the third brings the photo, and the capture is over.
TEST_F(StillRoadPresent, AStillGoesThroughTheCapture)
{
    if (!BesideLibraries())
        GTEST_SKIP() << "runs only beside the stand-in library";
    StartHdr(64, 32);
    CAdvCIHDR *hdr = m_controller->GetHdrCapture();
    ASSERT_TRUE(hdr->IsCapturing());
    const UINT32 takes[] = {1, 1, 1, 1, 0};
    for (UINT32 expected : takes)
    {
        UINT32 take = 7;
        ASSERT_TRUE(m_controller->GetHdrFrameRequest(&take));
        EXPECT_EQ(take, expected);
    }
    ComPtr<IMFSample> frames[3] = {Still(64, 32, 100), Still(64, 32, 50), Still(64, 32, 200)};
    ComPtr<IMFSample> out;
    EXPECT_EQ(m_controller->AddFrameToMerge(frames[0].Get(), out.GetAddressOf(), nullptr),
              MF_E_TRANSFORM_NEED_MORE_INPUT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_controller->AddFrameToMerge(frames[1].Get(), out.GetAddressOf(), nullptr),
              MF_E_TRANSFORM_NEED_MORE_INPUT);
    EXPECT_EQ(hdr->GetSlot(0), frames[0].Get());
    EXPECT_EQ(hdr->GetSlot(2), frames[1].Get());
    ASSERT_EQ(m_controller->AddFrameToMerge(frames[2].Get(), out.GetAddressOf(), nullptr), S_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out.Get(), frames[2].Get()) << "the capture's own output frame is delivered";
    // No 3A run has made a tone curve yet: the capture delivers the frame of slot 1 (the third) marked.
    EXPECT_EQ(hdr->GetLastMergeResult(), S_FALSE);
    EXPECT_EQ(FirstLuma(out.Get()), 200);
    EXPECT_FALSE(hdr->IsCapturing());
    EXPECT_FALSE(m_controller->GetHdrFrameRequest(nullptr));
    // The capture is over: the next still is the transform's again.
    ComPtr<IMFSample> next = Still(64, 32, 9), plain;
    ASSERT_EQ(m_controller->AddFrameToMerge(next.Get(), plain.GetAddressOf(), nullptr), S_OK);
    EXPECT_EQ(plain.Get(), next.Get());
}
namespace
{
// The pins' buffer cache as the extension object gets it with a device: the captures' locks are counted.
CMediaBufferCache *const kStillCache = reinterpret_cast<CMediaBufferCache *>(0x5000);
int g_cacheOpens = 0, g_cacheCloses = 0;
BYTE g_cacheCopy[64 * 32 * 3 / 2];
CMediaBufferCache *MakeStillCache(ID3D11Device *)
{
    return kStillCache;
}
void DropStillCache(CMediaBufferCache *)
{
}
void *OpenCacheLock(CMediaBufferCache *cache, IMFMediaBuffer *)
{
    ++g_cacheOpens;
    return cache == kStillCache ? g_cacheCopy : nullptr;
}
HRESULT LockCacheCopy(void *lock, INT32, UINT32, BYTE **data, LONG *pitch, BOOL)
{
    *data = static_cast<BYTE *>(lock);
    *pitch = 64;
    return S_OK;
}
void CloseCacheLock(void *, BOOL)
{
    ++g_cacheCloses;
}
const FeatureBufferLockOps kCacheOps = {OpenCacheLock, LockCacheCopy, CloseCacheLock, nullptr};
} // namespace

// The extension object's still step hands the capture the cache the pins gave with the device, and its lock table:
// the GPU stills are read through it.
TEST_F(StillRoadPresent, GpuStillsAreReadThroughTheDevicesCache)
{
    if (!BesideLibraries())
        GTEST_SKIP() << "runs only beside the stand-in library";
    ComPtr<ID3D11Device> device = MakeDevice();
    ASSERT_EQ(m_ext->SetD3D11Device(device.Get(), MakeStillCache, DropStillCache, &kCacheOps), S_OK);
    StartHdr(64, 32);
    ASSERT_TRUE(m_controller->GetHdrCapture()->IsCapturing());
    g_cacheOpens = g_cacheCloses = 0;
    memset(g_cacheCopy, 150, sizeof(g_cacheCopy));
    ComPtr<IMFSample> out;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(m_ext->ProcessMultiFrameStill(TextureSample(device.Get()).Get(), out.GetAddressOf()),
                  MF_E_TRANSFORM_NEED_MORE_INPUT);
    ASSERT_EQ(m_ext->ProcessMultiFrameStill(TextureSample(device.Get()).Get(), out.GetAddressOf()), S_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(FirstLuma(out.Get()), 150);
    EXPECT_EQ(g_cacheOpens, 3);
    EXPECT_EQ(g_cacheCloses, 3);
    EXPECT_EQ(m_ext->SetD3D11Device(nullptr, nullptr, nullptr, nullptr), S_OK);
}

// A photo trigger with HDR on arms the capture and its bracket, and the capture's still questions send the
// bracket's exposures to the simulated sensor on calls 0, 1, 4, 5, 8 and 9, until the list is used up. A trigger
// of another mode, or one with HDR off, arms nothing.
TEST_F(StillRoadPresent, APhotoTriggerArmsTheCaptureAndItsBracketReachesTheSensor)
{
    if (!BesideLibraries())
        GTEST_SKIP() << "runs only beside the stand-in library";
    ASSERT_EQ(m_ext->UpdateMediaType(PINNAME_IMAGE, VideoType(MFVideoFormat_NV12, 64, 32).Get(), nullptr, 0, 0), S_OK);
    CAdvCIHDR *hdr = m_controller->GetHdrCapture();
    struct Case
    {
        const char *label;
        UINT32 word, mode;
        bool running;
    } const cases[] = {{"HDR off", 0, 8, false}, {"not a trigger", 1, 4, false}, {"trigger", 1, 8, true}};
    for (const Case &c : cases)
    {
        ASSERT_EQ(SetCaptureControl(m_driver, kHdrControl, c.word), S_OK);
        ASSERT_EQ(TriggerPhoto(m_driver, c.mode), S_OK);
        m_controller->OnControlEvent();
        EXPECT_EQ(hdr->IsCapturing(), c.running) << c.label;
    }
    EXPECT_EQ(m_controller->GetBracketing().count, 3u);
    EXPECT_EQ(m_controller->GetBracketing().cursor, 0u);
    // The sends so far after each still question, and its answer.
    const UINT32 sends[13] = {1, 2, 2, 2, 3, 4, 4, 4, 5, 6, 6, 6, 6};
    const UINT32 takes[13] = {1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0};
    const UINT32 before = ExposureSends(m_driver);
    for (UINT32 n = 0; n < 13; ++n)
    {
        UINT32 take = 7;
        ASSERT_TRUE(m_controller->GetHdrFrameRequest(&take)) << n;
        EXPECT_EQ(take, takes[n]) << n;
        EXPECT_EQ(ExposureSends(m_driver) - before, sends[n]) << n;
    }
    EXPECT_EQ(m_controller->GetBracketing().cursor, 3u);
}
} // namespace
