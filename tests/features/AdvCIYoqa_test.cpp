// The video-conferencing effects object on the effects test library: settings 91 to 94, the context made on its
// serial queue behind the free-memory gate, the per-frame run with its 2 ms lock, the feature switches, the face
// results bounded to the arrays, and the work item that outlives its object.
#include "features/AdvCIYoqa.h"

#include "features/AdvCIFace.h"
#include "features/FaceOverlay.h"
#include "features_sim.h"
#include "helper/yoqa_test.h"
#include "media_samples.h"

#include <gtest/gtest.h>

#include <platform/display.h>
#include <platform/memstatus.h>
#include <platform/module.h>
#include <platform/sync.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using features_test::Frame;
using features_test::ScopedSettings;
using features_test::VideoType;

class EffectsLibrary
{
  public:
    EffectsLibrary() : m_module(LoadLibraryA(ORVEX_YOQA_TEST))
    {
        auto state = reinterpret_cast<YoqaTestState *(*)()>(GetProcAddress(m_module, "yoqa_test_state"));
        m_state = state();
        std::memset(static_cast<void *>(m_state), 0, sizeof(*m_state));
    }
    ~EffectsLibrary()
    {
        FreeLibrary(m_module);
    }
    HMODULE Get() const
    {
        return m_module;
    }
    YoqaTestState &State()
    {
        return *m_state;
    }
    std::string Log() const
    {
        return std::string(m_state->log, m_state->logLength);
    }
    void ClearLog()
    {
        m_state->logLength = 0;
        m_state->log[0] = '\0';
    }

  private:
    HMODULE m_module;
    YoqaTestState *m_state = nullptr;
};

// A work item that holds its queue until released.
class Blocker : public IMFAsyncCallback
{
  public:
    Blocker() : event(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~Blocker()
    {
        CloseHandle(event);
    }
    STDMETHODIMP QueryInterface(REFIID, void **) override
    {
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return 1;
    }
    STDMETHODIMP GetParameters(DWORD *, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(IMFAsyncResult *) override
    {
        WaitForSingleObject(event, INFINITE);
        return S_OK;
    }
    HANDLE event;
};

class Effects : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(MFStartup(MF_VERSION), S_OK);
        OrvexSetAvailablePhysicalMemory(TRUE, 4ull << 30);
        Make();
    }
    void TearDown() override
    {
        effects.reset();
        OrvexSetAvailablePhysicalMemory(FALSE, 0);
        MFShutdown();
    }
    void Make()
    {
        effects.reset();
        HRESULT hr = E_FAIL;
        effects = std::make_unique<CAdvCIYoqa>(&hr, nullptr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(effects->LoadYoqaLibrary(library.Get()), S_OK);
        ASSERT_EQ(effects->SetWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED), S_OK);
    }
    // A context for an NV12 preview of the size, made on the queue.
    void MakeContext(UINT32 width = 1280, UINT32 height = 720)
    {
        ASSERT_EQ(effects->SetYOQAWorkingPin(1, nullptr, nullptr), S_OK);
        preview = VideoType(MFVideoFormat_NV12, width, height);
        ASSERT_EQ(effects->UpdateMediaType(PINNAME_VIDEO_PREVIEW, preview.Get()), S_OK);
        Drain();
        ASSERT_TRUE(effects->HasContext());
    }
    void Drain()
    {
        ASSERT_EQ(OrvexWorkQueueDrain(effects->GetWorkQueue()), S_OK);
    }
    ScopedSettings settings;
    EffectsLibrary library;
    std::unique_ptr<CAdvCIYoqa> effects;
    ComPtr<IMFMediaType> preview;
};

TEST_F(Effects, BindsWhateverNamesTheLibraryHas)
{
    const YoqaFunctions &f = effects->Functions();
    EXPECT_NE(f.createContext, nullptr);
    EXPECT_NE(f.processFrameV2, nullptr);
    EXPECT_NE(f.getRawFaceResults, nullptr);
    // Names the test library lacks stay null.
    EXPECT_EQ(f.togglePrivacyMode, nullptr);
    EXPECT_EQ(f.toggleFaceCentering, nullptr);
    EXPECT_EQ(f.getParameter, nullptr);
    EXPECT_EQ(f.setWbfTurbo, nullptr);
    HRESULT hr = E_FAIL;
    CAdvCIYoqa other(&hr, nullptr);
    EXPECT_EQ(other.LoadYoqaLibrary(nullptr), E_POINTER);
    // Without the parameter name, the implementation type is 9.
    EXPECT_EQ(effects->GetFdImplType(), 9);
}

struct SettingCase
{
    const char *why;
    DWORD ecc;
    UINT32 eye, concealment, replacement, beautify, level, framing, privacy, bit3, word;
};

TEST(EffectsSettings, Setting91GivesTheMaskedFeatureValues)
{
    const SettingCase cases[] = {
        {"0x13", 0x13, 1, 2, 0, 16, 2, 0, 0, 0, 0x13},
        {"every bit, face detection dropped while DisableNewFD is on", 0xFF, 1, 2, 4, 16, 2, 32, 64, 8, 0x7F},
        {"0: the values stay", 0, 0, 0, 0, 0, 2, 0, 0, 0, 0},
        {"beyond its range: not read", 0x10000, 0, 0, 0, 0, 2, 0, 0, 0, 0},
    };
    for (const SettingCase &c : cases)
    {
        SCOPED_TRACE(c.why);
        ScopedSettings settings;
        settings.Write(L"YoqaEccEnabled", c.ecc);
        HRESULT hr = E_FAIL;
        CAdvCIYoqa effects(&hr, nullptr);
        EXPECT_EQ(effects.GetEyeContact(), c.eye);
        EXPECT_EQ(effects.GetConcealment(), c.concealment);
        EXPECT_EQ(effects.GetReplacement(), c.replacement);
        EXPECT_EQ(effects.GetBeautify(), c.beautify);
        EXPECT_EQ(effects.GetBeautifyLevel(), c.level);
        EXPECT_EQ(effects.GetFraming(), c.framing);
        EXPECT_EQ(effects.GetPrivacy(), c.privacy);
        EXPECT_EQ(effects.GetBit3(), c.bit3);
        EXPECT_EQ(effects.GetFeatureWord(), c.word);
    }
}

TEST(EffectsSettings, TurboPowerSaveAndVerbosity)
{
    {
        ScopedSettings settings;
        HRESULT hr = E_FAIL;
        CAdvCIYoqa effects(&hr, nullptr);
        EXPECT_EQ(effects.GetTurbo(), 0u);
        EXPECT_EQ(effects.GetPowerSave(), 1u);
        EXPECT_EQ(effects.GetVerbosity(), 2u);
    }
    ScopedSettings settings;
    settings.Write(L"YoqaEnableTurbo", 1);
    settings.Write(L"YoqaPowerSave", 0);
    settings.Write(L"YoqaDebugVerbose", 7);
    HRESULT hr = E_FAIL;
    CAdvCIYoqa effects(&hr, nullptr);
    EXPECT_EQ(effects.GetTurbo(), 1u);
    EXPECT_EQ(effects.GetPowerSave(), 0u);
    EXPECT_EQ(effects.GetVerbosity(), 7u);
}

struct WidthCase
{
    UINT32 width;
    UINT32 processing;
    int secondCreates; // contexts made by a second, identical type
};

TEST_F(Effects, ProcessingWidthIsAMultipleOf64)
{
    const WidthCase cases[] = {{1440, 1472, 1}, {1280, 1280, 0}, {1281, 1344, 1}};
    for (const WidthCase &c : cases)
    {
        SCOPED_TRACE(c.width);
        Make();
        library.State().creates = 0;
        MakeContext(c.width, 720);
        EXPECT_EQ(effects->GetProcessingWidth(), c.processing);
        EXPECT_EQ(library.State().creates, 1);
        EXPECT_EQ(library.State().lastCreate[0], c.processing);
        EXPECT_EQ(library.State().lastCreate[1], 720u);
        EXPECT_EQ(library.State().lastCreate[3], kYoqaSystemMemory);
        EXPECT_EQ(effects->UpdateMediaType(PINNAME_VIDEO_PREVIEW, preview.Get()), S_OK);
        Drain();
        EXPECT_EQ(library.State().creates, 1 + c.secondCreates);
    }
}

TEST_F(Effects, ANewContextGetsTheFeatureState)
{
    settings.Write(L"YoqaEccEnabled", 0x13);
    Make();
    library.ClearLog();
    MakeContext();
    EXPECT_EQ(library.Log(), "create(1280) yoqa_toggle_background_concealment(2) yoqa_set_verbose(2) "
                             "yoqa_toggle_ecc(1) yoqa_toggle_refinerynet(" +
                                 std::to_string(static_cast<int>([] {
                                     SYSTEM_POWER_STATUS s = {};
                                     GetSystemPowerStatus(&s);
                                     return s.ACLineStatus;
                                 }())) +
                                 ") yoqa_toggle_face_beautify(16) yoqa_set_fb_skin_smooth(40) "
                                 "yoqa_set_fb_circles_removal(40) yoqa_set_fb_eye_bags_removal(40) "
                                 "yoqa_set_fb_eye_wrinkles_removal(40) ");
}

TEST_F(Effects, NoFrameSizeNoContext)
{
    MakeContext();
    ASSERT_EQ(library.State().destroys, 0);
    const auto sizeless = VideoType(MFVideoFormat_NV12, 0, 0, false);
    EXPECT_TRUE(FAILED(effects->UpdateMediaType(PINNAME_VIDEO_PREVIEW, sizeless.Get())));
    Drain();
    EXPECT_FALSE(effects->HasContext());
    EXPECT_EQ(library.State().destroys, 1);
    EXPECT_EQ(library.State().creates, 1);
    EXPECT_EQ(effects->GetProcessingWidth(), 0u);
}

TEST_F(Effects, AnotherFormatMakesNoContext)
{
    MakeContext();
    EXPECT_EQ(effects->UpdateMediaType(PINNAME_VIDEO_PREVIEW, VideoType(MFVideoFormat_YUY2, 1280, 720).Get()),
              E_INVALIDARG);
    Drain();
    EXPECT_FALSE(effects->HasContext());
    EXPECT_EQ(library.State().creates, 1);
}

struct MemoryCase
{
    ULONGLONG available;
    bool context;
};

TEST_F(Effects, FreeMemoryGateOf500MiB)
{
    const MemoryCase cases[] = {{500ull << 20, true}, {(500ull << 20) - 1, false}, {0, false}};
    for (const MemoryCase &c : cases)
    {
        SCOPED_TRACE(c.available);
        Make();
        OrvexSetAvailablePhysicalMemory(TRUE, c.available);
        ASSERT_EQ(effects->SetYOQAWorkingPin(1, nullptr, nullptr), S_OK);
        ASSERT_EQ(effects->UpdateMediaType(PINNAME_VIDEO_PREVIEW, VideoType(MFVideoFormat_NV12, 1280, 720).Get()),
                  S_OK);
        Drain();
        EXPECT_EQ(effects->HasContext(), c.context);
    }
}

TEST_F(Effects, TheWorkItemTakesOnlyItsOwnResult)
{
    IMFAsyncResult *other = nullptr;
    ASSERT_EQ(MFCreateAsyncResult(nullptr, nullptr, nullptr, &other), S_OK);
    EXPECT_EQ(effects->OnYoqaAsyncRunCb(other), E_FAIL);
    other->Release();
    EXPECT_EQ(library.State().creates, 0);
}

TEST_F(Effects, NoWorkQueueNoContext)
{
    HRESULT hr = E_FAIL;
    CAdvCIYoqa unqueued(&hr, nullptr);
    ASSERT_EQ(unqueued.LoadYoqaLibrary(library.Get()), S_OK);
    EXPECT_EQ(unqueued.UpdateMediaType(PINNAME_VIDEO_CAPTURE, VideoType(MFVideoFormat_NV12, 1280, 720).Get()), E_FAIL);
}

TEST_F(Effects, ProcessFrameOnlyForTheWorkingPin)
{
    settings.Write(L"YoqaEccEnabled", 0x01);
    Make();
    MakeContext();
    auto sample = Frame(64, 48, 50);
    EXPECT_EQ(effects->ProcessFrame(sample.Get(), kYoqaPinPreview, nullptr), 0u);
    EXPECT_EQ(library.State().processes, 1);
    EXPECT_EQ(library.State().lastInput, sample.Get());
    EXPECT_EQ(library.State().lastOutput, sample.Get());
    // The record pin while the preview works: not due, no call.
    EXPECT_EQ(effects->ProcessFrame(sample.Get(), kYoqaPinRecord, nullptr), 0u);
    EXPECT_EQ(library.State().processes, 1);
    // A suspend bit: not due either.
    effects->SetControlBits(0x4, 0x7);
    EXPECT_EQ(effects->ProcessFrame(sample.Get(), kYoqaPinPreview, nullptr), 0u);
    EXPECT_EQ(library.State().processes, 1);
    effects->SetControlBits(0, 0x4);
    // A failing library run passes the frame through.
    library.State().processStatus = -3;
    EXPECT_EQ(effects->ProcessFrame(sample.Get(), kYoqaPinPreview, nullptr), 1u);
    library.State().processStatus = 0;
    // The vision pixels reach the library only while vision frames are supplied.
    const BYTE vision[16] = {};
    EXPECT_EQ(effects->ProcessFrame(sample.Get(), kYoqaPinPreview, vision), 0u);
    YoqaFrameParams params = {};
    std::memcpy(&params, library.State().lastParams, sizeof(params));
    EXPECT_EQ(params.visionPixels, 0u);
    ASSERT_EQ(effects->SetVisionStreamState(0), S_OK);
    EXPECT_EQ(effects->ProcessFrame(sample.Get(), kYoqaPinPreview, vision), 0u);
    std::memcpy(&params, library.State().lastParams, sizeof(params));
    EXPECT_EQ(params.visionPixels, reinterpret_cast<UINT64>(vision));
}

TEST_F(Effects, AHeldContextLockPassesTheFrameThroughAfter2ms)
{
    settings.Write(L"YoqaEccEnabled", 0x01);
    Make();
    MakeContext();
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        effects->ContextLock().Lock();
        SetEvent(held);
        WaitForSingleObject(release, INFINITE);
        effects->ContextLock().Unlock();
    });
    ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
    auto sample = Frame(64, 48, 50);
    EXPECT_EQ(effects->ProcessFrame(sample.Get(), kYoqaPinPreview, nullptr), 1u);
    RvkFaceEntry faces[kRvkMaxResults] = {};
    RvkEyeEntry eyes[kRvkMaxResults] = {};
    EXPECT_EQ(library.State().processes, 0);
    SetEvent(release);
    holder.join();
    EXPECT_EQ(effects->ProcessFrame(sample.Get(), kYoqaPinPreview, nullptr), 0u);
    EXPECT_EQ(library.State().processes, 1);
    // The face results wait for theirs the same way.
    effects->FaceResultLock().Lock();
    std::thread reader([&] { EXPECT_EQ(effects->GetYoqaFDResult(faces, eyes, nullptr), -1); });
    reader.join();
    effects->FaceResultLock().Unlock();
    CloseHandle(held);
    CloseHandle(release);
}

struct CountCase
{
    INT32 libraryCount;
    INT32 result;
};

TEST_F(Effects, FaceCountsAreBoundedToTheArrays)
{
    MakeContext();
    for (int i = 0; i < 16; ++i)
        for (int w = 0; w < 13; ++w)
            library.State().rawFaces[i][w] = 10 * i + w;
    const CountCase cases[] = {{0, 0}, {2, 2}, {10, 10}, {11, 10}, {1000, 10}, {-4, -4}};
    for (const CountCase &c : cases)
    {
        SCOPED_TRACE(c.libraryCount);
        library.State().rawCount = c.libraryCount;
        // Exactly ten entries: the sanitizer sees any write past them.
        auto faces = std::make_unique<RvkFaceEntry[]>(kRvkMaxResults);
        auto eyes = std::make_unique<RvkEyeEntry[]>(kRvkMaxResults);
        UINT32 fresh = 0;
        library.State().rawFresh = 1;
        EXPECT_EQ(effects->GetYoqaFDResult(faces.get(), eyes.get(), &fresh), c.result);
        if (c.result > 1)
        {
            EXPECT_EQ(fresh, 1u);
            EXPECT_EQ(faces[1].left, 10);
            EXPECT_EQ(faces[1].bottom, 13);
            EXPECT_EQ(faces[1].smileWord, 17);
            EXPECT_EQ(eyes[1].left.x, 18);
            EXPECT_EQ(eyes[1].word16, 22u);
        }
    }
}

TEST_F(Effects, RecordStreamResultsScaleToThePreview)
{
    // Processing 1920 wide on the record pin, preview 640 x 360: x / 3, y / 3.
    ASSERT_EQ(effects->UpdateMediaType(PINNAME_VIDEO_PREVIEW, VideoType(MFVideoFormat_NV12, 640, 360).Get()), S_OK);
    ASSERT_EQ(effects->SetYOQAWorkingPin(5, nullptr, nullptr), S_OK);
    ASSERT_EQ(effects->UpdateMediaType(PINNAME_VIDEO_CAPTURE, VideoType(MFVideoFormat_NV12, 1920, 1080).Get()), S_OK);
    Drain();
    ASSERT_TRUE(effects->HasContext());
    ASSERT_EQ(effects->GetProcessingWidth(), 1920u);
    library.State().rawCount = 1;
    library.State().rawFaces[0][0] = 301;
    library.State().rawFaces[0][1] = 302;
    library.State().rawFaces[0][2] = 600;
    library.State().rawFaces[0][3] = 900;
    RvkFaceEntry faces[kRvkMaxResults] = {};
    RvkEyeEntry eyes[kRvkMaxResults] = {};
    EXPECT_EQ(effects->GetYoqaFDResult(faces, eyes, nullptr), 1);
    EXPECT_EQ(faces[0].left, 100);
    EXPECT_EQ(faces[0].top, 100);
    EXPECT_EQ(faces[0].right, 200);
    EXPECT_EQ(faces[0].bottom, 300);
    EXPECT_EQ(effects->YoqaFDResult2Driver(1, nullptr, eyes), E_POINTER);
}

TEST_F(Effects, BackgroundSegmentationCalls)
{
    library.ClearLog();
    ASSERT_EQ(effects->UpdateBackgroundSegmentation(0), S_OK);
    EXPECT_EQ(library.Log(), "");
    ASSERT_EQ(effects->UpdateBackgroundSegmentation(2), S_OK);
    EXPECT_STREQ(effects->GetBackgroundPath(), "c:/windows/system32/yoqa_br.bin");
    const std::string replace = "yoqa_set_background_url(31) yoqa_toggle_background_concealment(1) "
                                "yoqa_toggle_background_replacement(1) ";
    EXPECT_EQ(library.Log(), replace);
    ASSERT_EQ(effects->UpdateBackgroundSegmentation(2), S_OK);
    EXPECT_EQ(library.Log(), replace + replace);
    EXPECT_EQ(effects->GetFeatureWord(), kYoqaConcealment | kYoqaReplacement);
    library.ClearLog();
    ASSERT_EQ(effects->UpdateBackgroundSegmentation(1), S_OK);
    EXPECT_EQ(library.Log(), "yoqa_toggle_background_concealment(1) yoqa_toggle_background_replacement(0) ");
    EXPECT_STREQ(effects->GetBackgroundPath(), "");
    library.ClearLog();
    ASSERT_EQ(effects->UpdateBackgroundSegmentation(1), S_OK);
    ASSERT_EQ(effects->UpdateBackgroundSegmentation(9), S_OK);
    EXPECT_EQ(library.Log(), "");
    ASSERT_EQ(effects->UpdateBackgroundSegmentation(0), S_OK);
    EXPECT_EQ(effects->GetFeatureWord(), 0u);
}

TEST_F(Effects, BeautifyAndEyeContactSwitches)
{
    library.ClearLog();
    ASSERT_EQ(effects->UpdateFaceBeautify(1, 0), S_OK);
    EXPECT_EQ(library.Log(), "yoqa_toggle_face_beautify(1) ");
    library.ClearLog();
    ASSERT_EQ(effects->UpdateFaceBeautify(1, 3), S_OK);
    EXPECT_EQ(library.Log(), "yoqa_toggle_face_beautify(1) yoqa_set_fb_skin_smooth(100) "
                             "yoqa_set_fb_circles_removal(100) yoqa_set_fb_eye_bags_removal(100) "
                             "yoqa_set_fb_eye_wrinkles_removal(100) ");
    EXPECT_EQ(effects->UpdateFaceBeautify(1, 4), E_INVALIDARG);
    EXPECT_EQ(effects->GetBeautifyLevel(), 3u);
    library.ClearLog();
    ASSERT_EQ(effects->UpdateEyegazeCorrection(3), S_OK);
    EXPECT_EQ(effects->GetEyeContact(), 1u);
    EXPECT_EQ(library.Log().rfind("yoqa_toggle_ecc(1) yoqa_toggle_refinerynet(", 0), 0u);
    library.ClearLog();
    ASSERT_EQ(effects->UpdateEyegazeCorrection(1), S_OK);
    EXPECT_EQ(library.Log(), "");
    EXPECT_EQ(effects->GetFeatureWord(), kYoqaBeautify | kYoqaEyeContact);
    ASSERT_EQ(effects->SetFeatureBit6(3), S_OK);
    EXPECT_EQ(effects->GetPrivacy(), 1u);
    EXPECT_EQ(effects->GetFeatureWord() & kYoqaPrivacy, kYoqaPrivacy);
}

TEST_F(Effects, WorkingPinSwitches)
{
    ASSERT_EQ(effects->SetYOQAWorkingPin(2, nullptr, nullptr), S_OK);
    EXPECT_EQ(effects->GetWorkingPin(), kYoqaPinRecord);
    EXPECT_EQ(effects->GetProcessingWidth(), 0u);
    EXPECT_EQ(library.State().creates, 0);
    const auto type = VideoType(MFVideoFormat_NV12, 640, 480);
    ASSERT_EQ(effects->SetYOQAWorkingPin(1, type.Get(), nullptr), S_OK);
    EXPECT_EQ(effects->GetWorkingPin(), kYoqaPinPreview);
    EXPECT_EQ(effects->GetProcessingWidth(), 640u);
    Drain();
    EXPECT_EQ(library.State().creates, 1);
    ASSERT_EQ(effects->SetYOQAWorkingPin(3, nullptr, nullptr), S_OK);
    EXPECT_EQ(effects->GetWorkingPin(), kYoqaPinNone);
}

TEST_F(Effects, AQueuedWorkItemReachesNobodyOnceItsObjectIsGone)
{
    DWORD parent = 0;
    ASSERT_EQ(MFAllocateSerialWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED, &parent), S_OK);
    ASSERT_EQ(effects->SetWorkQueue(parent), S_OK);
    Blocker blocker;
    ASSERT_EQ(MFPutWorkItem(parent, &blocker, nullptr), S_OK);
    ASSERT_EQ(effects->UpdateMediaType(PINNAME_VIDEO_CAPTURE, VideoType(MFVideoFormat_NV12, 640, 480).Get()), S_OK);
    effects.reset();
    SetEvent(blocker.event);
    ASSERT_EQ(OrvexWorkQueueDrain(parent), S_OK);
    EXPECT_EQ(library.State().creates, 0);
    MFUnlockWorkQueue(parent);
}

TEST_F(Effects, ARunningWorkItemIsWaitedFor)
{
    library.State().holdCreate = 1;
    ASSERT_EQ(effects->UpdateMediaType(PINNAME_VIDEO_CAPTURE, VideoType(MFVideoFormat_NV12, 640, 480).Get()), S_OK);
    while (library.State().inCreate.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        library.State().holdCreate = 0;
    });
    effects.reset();
    // The destruction returned only after the creation ended, and destroyed what it made.
    EXPECT_EQ(library.State().inCreate.load(), 0);
    EXPECT_EQ(library.State().creates, 1);
    EXPECT_EQ(library.State().destroys, 1);
    release.join();
}

TEST_F(Effects, ADeviceChangeDestroysTheContext)
{
    MakeContext();
    ID3D11Device *device = reinterpret_cast<ID3D11Device *>(0x1000);
    ASSERT_EQ(effects->SetDeviceHandle(device), S_OK);
    EXPECT_FALSE(effects->HasContext());
    EXPECT_EQ(library.State().destroys, 1);
    ASSERT_EQ(effects->SetDeviceHandle(nullptr), S_OK);
}

TEST_F(Effects, FaceListRefreshForTheOverlay)
{
    MakeContext();
    library.State().faceNumber = 14;
    for (int i = 0; i < 16; ++i)
    {
        library.State().faceRecords[i][0] = i;
        library.State().faceRecords[i][1] = 2 * i;
        library.State().faceRecords[i][2] = 30;
        library.State().faceRecords[i][3] = 40;
        library.State().faceScores[i] = static_cast<uint8_t>(200 + i);
    }
    auto faces = std::make_unique<RvkFaceEntry[]>(kRvkMaxResults);
    // Not running its own detection: nothing.
    EXPECT_EQ(effects->RefreshFaceRects(faces.get(), kRvkMaxResults), 0);
    FaceDetectionControl control = {2, 0, 1};
    ASSERT_EQ(effects->ChangeFaceControl(&control), S_OK);
    ASSERT_TRUE(effects->IsFaceDetectionRunning());
    EXPECT_EQ(effects->RefreshFaceRects(faces.get(), kRvkMaxResults), 10);
    EXPECT_EQ(faces[9].left, 9);
    EXPECT_EQ(faces[9].top, 18);
    EXPECT_EQ(faces[9].right, 39);
    EXPECT_EQ(faces[9].bottom, 58);
    // The score is the record's byte 336, unsigned.
    EXPECT_EQ(faces[9].word16, 209);
    // The overlay draws the refreshed boxes (the count stays the caller's).
    library.State().faceNumber = 1;
    library.State().faceRecords[0][0] = 10;
    library.State().faceRecords[0][1] = 6;
    FaceResultSet set = {};
    set.faces = faces.get();
    set.count = 1;
    std::vector<BYTE> pixels(64 * 48 * 3 / 2, 0);
    FaceFrameDescriptor frame = {};
    frame.pixels = reinterpret_cast<UINT64>(pixels.data());
    frame.size = static_cast<UINT32>(pixels.size());
    frame.width = frame.pitch = 64;
    frame.height = 48;
    frame.frameFormat = 4;
    ASSERT_EQ(DrawFaceRectsOnImage(&set, &frame, effects.get()), S_OK);
    EXPECT_EQ(faces[0].right, 40);
    EXPECT_EQ(set.count, 1);
    EXPECT_EQ(pixels[6 * 64 + 10], kOverlayLuma);
    EXPECT_EQ(pixels[6 * 64 + 40], 0);
}

struct RotationCase
{
    DWORD orientation, width, height;
    BYTE panel, rotation;
    UINT32 degrees;
};

TEST_F(Effects, RotationFromTheDisplay)
{
    EXPECT_EQ(effects->CalcRotationDegree(), 0u);
    const RotationCase cases[] = {
        {0, 1920, 1080, 0, 0, 0},  {0, 1080, 1920, 0, 0, 270}, {0, 1080, 1920, 4, 0, 90},  {1, 1920, 1080, 0, 0, 180},
        {2, 1080, 1920, 0, 0, 90}, {2, 1080, 1920, 4, 2, 0},   {3, 1920, 1080, 0, 6, 270}, {7, 1920, 1080, 0, 4, 180},
    };
    for (const RotationCase &c : cases)
    {
        DEVMODEW mode = {};
        mode.dmSize = sizeof(mode);
        mode.dmDisplayOrientation = c.orientation;
        mode.dmPelsWidth = c.width;
        mode.dmPelsHeight = c.height;
        OrvexSetDisplayMode(&mode);
        HRESULT hr = E_FAIL;
        CAdvCIYoqa probed(&hr, nullptr);
        probed.CameraInfo()[161] = c.panel;
        probed.CameraInfo()[162] = c.rotation;
        EXPECT_EQ(probed.CalcRotationDegree(), c.degrees) << c.orientation << " " << c.width << "x" << c.height;
    }
    OrvexSetDisplayMode(nullptr);
}
} // namespace

namespace
{
struct FaceControlCase
{
    const char *why;
    DWORD fdDisabled, disableNewFd;
    UINT32 forced;
    FaceDetectionControl control;
    UINT32 detection, maxFaces, bit7;
};

TEST(EffectsFaceControl, WhenTheLibraryDetectsFaces)
{
    const FaceControlCase cases[] = {
        {"asked for", 0, 0, 0, {3, 0, 1}, 1, 3, kYoqaFaceDetection},
        {"asked for, newer detection off", 0, 1, 0, {3, 0, 1}, 1, 3, 0},
        {"no flags", 0, 0, 0, {3, 0, 0}, 0, 0, 0},
        {"no faces", 0, 0, 0, {0, 0, 1}, 0, 0, 0},
        {"forced by the extension object", 0, 0, 4, {0, 0, 0}, 1, 0, kYoqaFaceDetection},
        {"switched off by FD_disabled", 1, 0, 4, {3, 0, 1}, 0, 0, 0},
    };
    for (const FaceControlCase &c : cases)
    {
        SCOPED_TRACE(c.why);
        ScopedSettings settings;
        settings.Write(L"FD_disabled", c.fdDisabled);
        settings.Write(L"DisableNewFD", c.disableNewFd);
        HRESULT hr = E_FAIL;
        CAdvCIYoqa effects(&hr, nullptr);
        effects.AddForcedFaceDetectionFlags(c.forced);
        effects.SetVideoConferenceUC();
        EXPECT_EQ(effects.FrameParams().videoConference, 1u);
        ASSERT_EQ(effects.ChangeFaceControl(&c.control), S_OK);
        EXPECT_EQ(effects.GetFaceDetectionWord(), c.detection);
        EXPECT_EQ(effects.FrameParams().maxFaces, c.maxFaces);
        EXPECT_EQ(effects.GetFeatureWord() & kYoqaFaceDetection, c.bit7);
        EXPECT_EQ(effects.FrameParams().videoConference, 0u);
    }
    HRESULT hr = E_FAIL;
    CAdvCIYoqa effects(&hr, nullptr);
    EXPECT_EQ(effects.ChangeFaceControl(nullptr), E_POINTER);
}
} // namespace

TEST_F(Effects, SuspendedOrOtherPinTypesMakeNoContext)
{
    effects->SetControlBits(0x8, 0x8);
    EXPECT_EQ(effects->UpdateMediaType(PINNAME_VIDEO_CAPTURE, VideoType(MFVideoFormat_NV12, 640, 480).Get()), S_OK);
    EXPECT_EQ(effects->GetProcessingWidth(), 0u);
    effects->SetControlBits(0, 0xF);
    // The preview's type while the record pin works: only its size is kept.
    ASSERT_EQ(effects->SetYOQAWorkingPin(2, nullptr, nullptr), S_OK);
    EXPECT_EQ(effects->UpdateMediaType(PINNAME_VIDEO_PREVIEW, VideoType(MFVideoFormat_NV12, 640, 360).Get()), S_OK);
    EXPECT_EQ(effects->GetProcessingWidth(), 0u);
    EXPECT_EQ(effects->GetPreviewWidth(), 640u);
    Drain();
    EXPECT_EQ(library.State().creates, 0);
    EXPECT_EQ(effects->UpdateMediaType(PINNAME_VIDEO_CAPTURE, nullptr), E_POINTER);
}

TEST_F(Effects, ScalingToThePreviewNeedsItsWidth)
{
    ASSERT_EQ(effects->SetYOQAWorkingPin(5, nullptr, nullptr), S_OK);
    ASSERT_EQ(effects->UpdateMediaType(PINNAME_VIDEO_CAPTURE, VideoType(MFVideoFormat_NV12, 1920, 1080).Get()), S_OK);
    Drain();
    ASSERT_TRUE(effects->HasContext());
    library.State().rawCount = 1;
    RvkFaceEntry faces[kRvkMaxResults] = {};
    RvkEyeEntry eyes[kRvkMaxResults] = {};
    EXPECT_EQ(effects->YoqaFDResult2Driver(1, faces, eyes), E_FAIL);
    EXPECT_EQ(effects->GetYoqaFDResult(faces, eyes, nullptr), -1);
}

TEST_F(Effects, ThePowerStatusIsPolledEvery150Frames)
{
    settings.Write(L"YoqaEccEnabled", 0x01);
    OrvexSetAcLineStatus(AC_LINE_OFFLINE);
    Make();
    MakeContext();
    library.ClearLog();
    auto sample = Frame(64, 48, 50);
    OrvexSetAcLineStatus(AC_LINE_ONLINE);
    EXPECT_EQ(effects->ProcessFrame(sample.Get(), kYoqaPinPreview, nullptr), 0u);
    EXPECT_EQ(library.Log(), "yoqa_toggle_refinerynet(1) ");
    OrvexSetAcLineStatus(AC_LINE_OFFLINE);
    for (int frame = 1; frame < 150; ++frame)
        effects->ProcessFrame(sample.Get(), kYoqaPinPreview, nullptr);
    EXPECT_EQ(library.Log(), "yoqa_toggle_refinerynet(1) ");
    effects->ProcessFrame(sample.Get(), kYoqaPinPreview, nullptr);
    EXPECT_EQ(library.Log(), "yoqa_toggle_refinerynet(1) yoqa_toggle_refinerynet(0) ");
    EXPECT_EQ(library.State().processes, 151);
    OrvexSetAcLineStatus(0x100);
}

TEST_F(Effects, ASecondWorkQueueReplacesTheFirst)
{
    const DWORD first = effects->GetWorkQueue();
    ASSERT_EQ(effects->SetWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED), S_OK);
    EXPECT_NE(effects->GetWorkQueue(), first);
    EXPECT_EQ(OrvexWorkQueueDrain(first), E_INVALIDARG);
    MakeContext();
    EXPECT_EQ(library.State().creates, 1);
}
