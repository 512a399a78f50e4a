/*
 * Checks the transform object by itself: its COM faces and reference count, its values after
 * construction, its frame lists and events, and the graph-parse result, event and wait. The
 * fixture tests share one transform held by a single counted reference, and each must give back
 * what it takes so that the teardown release reaches zero. The construction tests build their own
 * transform, because the process-wide graph-parse switch has to be set before the constructor
 * runs; they save the switch and put it back. Work items are called directly on the test's thread,
 * so their effect can be checked at once.
 */
#include "common/RegistrySettings.h"
#include "mft/dllmain.h"
#include "mft/multipinmft.h"
#include "mft_events.h"

#include <platform/com.h>
#include <platform/mf.h>
#include <platform/registry.h>
#include <platform/sync.h>
#include <platform/trace.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// An identifier that no face answers, for the refusal path of QueryInterface.
DEFINE_GUID(kUnknownIid, 0x12345678, 0x1234, 0x5678, 0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78);
DEFINE_GUID(kDeviceTransform2Identity, 0xF5980FED, 0xB521, 0x488F, 0x90, 0x9F, 0x1A, 0x5F, 0xCE, 0xCE, 0xDB, 0x14);

// A transform held by one reference, as the class factory hands it out.
class MultipinMftTest : public ::testing::Test
{
  protected:
    // The registry switches are set before the constructor runs, so that construction already sees
    // them. A new transform starts at count 0, not 1: the AddRef here creates the one reference
    // that the tests count from.
    void SetUp() override
    {
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        m_mft = new CMultipinMft();
        m_primary = static_cast<IMFDeviceTransform2 *>(m_mft);
        ASSERT_EQ(m_mft->GetRefCount(), 0u);
        ASSERT_EQ(m_primary->AddRef(), 1u);
    }
    void TearDown() override
    {
        // Null means that the test has already given up the fixture's reference. Otherwise this
        // must be the last one, so a reference leaked by a test shows up here as a non-zero count.
        if (m_primary != nullptr)
        {
            EXPECT_EQ(m_primary->Release(), 0u);
        }
    }

    // Returns a face that owns one extra reference. A test's local face is destroyed when the test
    // body ends, before TearDown runs, so the count is back at 1 by then.
    template <class T> ComPtr<T> Face(REFIID iid)
    {
        ComPtr<T> face;
        EXPECT_EQ(m_primary->QueryInterface(iid, reinterpret_cast<void **>(face.GetAddressOf())), S_OK);
        return face;
    }

    // Uncounted pointer for the class's own methods; it dangles once the last reference is
    // released.
    CMultipinMft *m_mft = nullptr;
    // The fixture's one counted reference. A test that releases it must also set it to null.
    IMFDeviceTransform2 *m_primary = nullptr;
};

struct FaceCase
{
    const char *name;
    const IID *iid;
};

const FaceCase kFaces[] = {
    {"IMFDeviceTransform", &IID_IMFDeviceTransform},
    {"IUnknown", &IID_IUnknown},
    {"IMFMediaEventGenerator", &IID_IMFMediaEventGenerator},
    {"IMFShutdown", &IID_IMFShutdown},
    {"IMFTransform", &IID_IMFTransform},
    {"IKsControl", &IID_IKsControl},
    {"IMFRealTimeClientEx", &IID_IMFRealTimeClientEx},
    {"IMFGetService", &IID_IMFGetService},
    {"IMFCapturePhotoConfirmation", &IID_IMFCapturePhotoConfirmation},
    {"IAdvCIExtension", &IID_IAdvCIExtension},
    {"IMFSampleAllocatorControl", &IID_IMFSampleAllocatorControl},
    {"IMFDeviceTransform2", &kDeviceTransform2Identity},
    {"IDMFTSettingsReport", &IID_IDMFTSettingsReport},
};

// The count is traced for each face: 1 at the start, 2 after the query, 3 and back to 2 for AddRef
// and Release, the same again for the identity and shutdown queries, then 1. A face with a counter
// of its own would break the sequence at its first AddRef.
TEST_F(MultipinMftTest, EveryFaceSharesOneCountAndOneIdentity)
{
    for (const FaceCase &c : kFaces)
    {
        SCOPED_TRACE(c.name);
        IUnknown *face = nullptr;
        // One IUnknown pointer serves for all the interface types, since every COM interface
        // begins with the three IUnknown methods.
        ASSERT_EQ(m_primary->QueryInterface(*c.iid, reinterpret_cast<void **>(&face)), S_OK);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(m_mft->GetRefCount(), 2u);
        // AddRef and Release through the face change the transform's count.
        EXPECT_EQ(face->AddRef(), 3u);
        EXPECT_EQ(face->Release(), 2u);
        // COM identity: every face answers IUnknown with the primary face, and can reach every other face.
        IUnknown *identity = nullptr;
        ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)), S_OK);
        // Compared as plain addresses: COM identity requires the same pointer value, not merely an
        // equivalent interface.
        EXPECT_EQ(static_cast<void *>(identity), static_cast<void *>(m_primary));
        identity->Release();
        IUnknown *shutdown = nullptr;
        ASSERT_EQ(face->QueryInterface(IID_IMFShutdown, reinterpret_cast<void **>(&shutdown)), S_OK);
        shutdown->Release();
        EXPECT_EQ(face->Release(), 1u);
    }
}

// Three successful queries raise the count from 1 to 4 and three releases bring it back. The final
// count check also covers the refused queries, which must not leave a reference behind.
TEST_F(MultipinMftTest, PrimaryIdentitiesAndRefusal)
{
    void *deviceTransform = nullptr;
    void *unknown = nullptr;
    void *second = nullptr;
    ASSERT_EQ(m_primary->QueryInterface(IID_IMFDeviceTransform, &deviceTransform), S_OK);
    ASSERT_EQ(m_primary->QueryInterface(IID_IUnknown, &unknown), S_OK);
    ASSERT_EQ(m_primary->QueryInterface(kDeviceTransform2Identity, &second), S_OK);
    EXPECT_EQ(deviceTransform, static_cast<void *>(m_primary));
    EXPECT_EQ(unknown, static_cast<void *>(m_primary));
    EXPECT_EQ(second, static_cast<void *>(m_primary));
    m_primary->Release();
    m_primary->Release();
    m_primary->Release();

    // The non-null start value shows that a refusal clears the pointer; with null the check would
    // pass even if nothing were written.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_primary->QueryInterface(kUnknownIid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_primary->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_mft->GetRefCount(), 1u);
}

TEST_F(MultipinMftTest, LastReleaseThroughAnyFaceDestroysTheTransform)
{
    // Taken while the fixture's transform is alive, so it is included; comparing with this value
    // keeps the test independent of other counted objects.
    LONG before = CDMFTModuleLifeTimeManager::GetObjectCount();
    ComPtr<IMFMediaEventGenerator> generator = Face<IMFMediaEventGenerator>(IID_IMFMediaEventGenerator);
    // The generator face still holds a reference, so the count drops from 2 to 1 and the module's
    // object count must stay as it was.
    EXPECT_EQ(m_primary->Release(), 1u);
    // Keeps TearDown from releasing a second time through a pointer whose object is about to go.
    m_primary = nullptr;
    EXPECT_EQ(CDMFTModuleLifeTimeManager::GetObjectCount(), before);
    generator.Reset();
    EXPECT_EQ(CDMFTModuleLifeTimeManager::GetObjectCount(), before - 1);
}

TEST_F(MultipinMftTest, ValuesAfterConstruction)
{
    EXPECT_EQ(m_mft->GetStateWord(), 3u);
    EXPECT_EQ(m_mft->GetWorkQueueId(), static_cast<DWORD>(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));

    // Start values other than 0 prove that the call wrote both counts.
    DWORD inputs = 99;
    DWORD outputs = 99;
    ASSERT_EQ(m_primary->GetStreamCount(&inputs, &outputs), S_OK);
    EXPECT_EQ(inputs, 0u);
    EXPECT_EQ(outputs, 0u);

    const DmftSettingCopies &s = m_mft->GetSettingCopies();
    EXPECT_EQ(s.enableRudHistoryParam, 1u);
    EXPECT_EQ(s.traceLevel, 4u);
    EXPECT_EQ(s.enable4K60FpsVideo, 1u);
    EXPECT_EQ(s.enable1080PHighFpsVideoDT, 0u); // the table's default is 1; the transform starts at 0
    EXPECT_EQ(s.dmaPackingBits, 16u);
    EXPECT_EQ(s.enableOTF, 0u);
    EXPECT_EQ(s.enableAsyncExecutePipe, 0u);
    EXPECT_EQ(s.enableGC, 0u);
    EXPECT_EQ(s.enableHPPipe, 1u);
    EXPECT_EQ(s.enableLinearCaptureSurface, 1u);
    EXPECT_EQ(s.enableRotation, 1u);
    EXPECT_EQ(s.isysPinForRaw, 0u);
    EXPECT_EQ(s.isysPinForRaw2nd, 2u);
    EXPECT_EQ(s.isysPinForRawPdaf, 5u);

    EXPECT_EQ(m_mft->GetPhotoConfirmationFormat(), MFVideoFormat_NV12);

    // Indexes 0 to 7 each have a callback; 8 is the first one past the end and must give null.
    for (UINT32 i = 0; i < 8; ++i)
        EXPECT_NE(m_mft->GetClassCallback(i), nullptr) << i;
    EXPECT_EQ(m_mft->GetClassCallback(8), nullptr);
    EXPECT_EQ(m_mft->GetLtm()->GetOwner(), m_mft);
    EXPECT_EQ(m_mft->GetEventHandler()->GetOneShotCount(), 0u);
    EXPECT_EQ(m_mft->GetEventHandler()->GetEnabledCount(), 0u);
}

TEST_F(MultipinMftTest, AttributeStore)
{
    ComPtr<IMFAttributes> attributes;
    ASSERT_EQ(m_primary->GetAttributes(attributes.GetAddressOf()), S_OK);
    UINT32 value = 0;
    for (const GUID *key : {&MF_TRANSFORM_ASYNC, &MFT_SUPPORT_DYNAMIC_FORMAT_CHANGE, &MF_SA_D3D11_AWARE})
    {
        // Cleared for each key, so that the 1 read for the previous key cannot pass for this one.
        value = 0;
        EXPECT_EQ(attributes->GetUINT32(*key, &value), S_OK);
        EXPECT_EQ(value, 1u);
    }
    WCHAR name[64] = {};
    UINT32 length = 0;
    ASSERT_EQ(attributes->GetString(MFT_FRIENDLY_NAME_Attribute, name, ARRAYSIZE(name), &length), S_OK);
    EXPECT_STREQ(name, L"SampleMultiPinMft");

    // The IMFTransform face hands out the same store.
    ComPtr<IMFTransform> transform = Face<IMFTransform>(IID_IMFTransform);
    ComPtr<IMFAttributes> same;
    ASSERT_EQ(transform->GetAttributes(same.GetAddressOf()), S_OK);
    // The same pointer, not an equal copy: an attribute set through one face is seen through the
    // other.
    EXPECT_EQ(same.Get(), attributes.Get());
    EXPECT_EQ(m_primary->GetAttributes(nullptr), E_INVALIDARG);
}

// The IMFTransform face does not simply mirror the primary one. It refuses the streaming calls
// with E_NOTIMPL, even where the primary face has a method of the same name that succeeds, yet it
// answers stream counts and attributes.
TEST_F(MultipinMftTest, TransformFaceRefusesStreamingAndForwardsQueries)
{
    ComPtr<IMFTransform> transform = Face<IMFTransform>(IID_IMFTransform);
    EXPECT_EQ(transform->ProcessInput(0, nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(transform->ProcessOutput(0, 0, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), E_NOTIMPL);
    EXPECT_EQ(transform->SetInputType(0, nullptr, 0), E_NOTIMPL);
    IMFMediaType *type = nullptr;
    EXPECT_EQ(transform->GetInputCurrentType(0, &type), E_NOTIMPL);
    // Same method name and arguments as the call above, but through the primary face, which
    // succeeds and reports no type.
    EXPECT_EQ(m_primary->GetInputCurrentType(0, &type), S_OK);
    EXPECT_EQ(type, nullptr);

    DWORD inputs = 7;
    DWORD outputs = 7;
    ASSERT_EQ(transform->GetStreamCount(&inputs, &outputs), S_OK);
    EXPECT_EQ(inputs, 0u);
    EXPECT_EQ(outputs, 0u);
    EXPECT_EQ(transform->ProcessEvent(0, nullptr), S_OK);
}

TEST_F(MultipinMftTest, HooksThatAnswerAtOnce)
{
    UINT32 drop = 5;
    EXPECT_EQ(m_primary->ShouldDropFrame(&drop), S_OK);
    EXPECT_EQ(drop, 0u);
    EXPECT_EQ(m_primary->HandleLiveTuneProperty(nullptr, 0, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(m_primary->FlushInputStream(0, 0), S_OK);
    ComPtr<IMFRealTimeClientEx> realTime = Face<IMFRealTimeClientEx>(IID_IMFRealTimeClientEx);
    DWORD task = 0;
    EXPECT_EQ(realTime->RegisterThreadsEx(&task, L"Capture", 0), S_OK);
    EXPECT_EQ(realTime->UnregisterThreads(), S_OK);
}

TEST_F(MultipinMftTest, InputCurrentTypeHandsOutNoUnsetPointer)
{
    // The transform keeps no current input type: the caller's pointer must come back cleared, not as it went in.
    IMFMediaType *type = reinterpret_cast<IMFMediaType *>(static_cast<UINT_PTR>(0xBADC0DE));
    EXPECT_EQ(m_primary->GetInputCurrentType(0, &type), S_OK);
    EXPECT_EQ(type, nullptr);
    // A null out pointer is accepted here, unlike in GetAttributes, which answers E_INVALIDARG.
    EXPECT_EQ(m_primary->GetInputCurrentType(0, nullptr), S_OK);
}

// With no extension object the call fails but still clears the caller's pointer. A null out
// pointer gives E_POINTER even in this state, so the argument is judged before the missing object.
TEST_F(MultipinMftTest, ExtensionControlNeedsTheExtensionObject)
{
    ComPtr<IAdvCIExtension> extension = Face<IAdvCIExtension>(IID_IAdvCIExtension);
    void *control = reinterpret_cast<void *>(1);
    EXPECT_EQ(extension->GetExtensionControl(&control), MF_E_NOT_INITIALIZED);
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(extension->GetExtensionControl(nullptr), E_POINTER);
}

TEST_F(MultipinMftTest, SequenceStillFramesAreTakenInOrderOnceDue)
{
    // An empty list gives 0, whatever the frame number.
    EXPECT_EQ(m_mft->TakeSequenceStillFrame(100), 0u);
    m_mft->AddSequenceStillFrame(10);
    m_mft->AddSequenceStillFrame(12);
    EXPECT_EQ(m_mft->TakeSequenceStillFrame(9), 0u);  // not due yet
    EXPECT_EQ(m_mft->TakeSequenceStillFrame(10), 1u); // front removed
    EXPECT_EQ(m_mft->TakeSequenceStillFrame(11), 0u);
    EXPECT_EQ(m_mft->TakeSequenceStillFrame(40), 1u); // a later frame takes the overdue one
    EXPECT_EQ(m_mft->TakeSequenceStillFrame(40), 0u);

    // Confirmed frames are taken without a number: two added frames allow exactly two takes, one
    // for each call.
    EXPECT_EQ(m_mft->TakeConfirmedFrame(), 0u);
    m_mft->AddConfirmedFrame(3);
    m_mft->AddConfirmedFrame(4);
    EXPECT_EQ(m_mft->TakeConfirmedFrame(), 1u);
    EXPECT_EQ(m_mft->TakeConfirmedFrame(), 1u);
    EXPECT_EQ(m_mft->TakeConfirmedFrame(), 0u);
}

TEST_F(MultipinMftTest, EventsPostedByTheTransformReachItsReader)
{
    ComPtr<IMFMediaEventGenerator> generator = Face<IMFMediaEventGenerator>(IID_IMFMediaEventGenerator);
    ASSERT_EQ(m_mft->QueueEvent(METransformHaveOutput, GUID_NULL, S_OK, nullptr), S_OK);
    ComPtr<IMFMediaEvent> event;
    // The no-wait flag makes a missing event fail the test at once; a blocking GetEvent would hang
    // it.
    ASSERT_EQ(generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf()), S_OK);
    MediaEventType type = MEUnknown;
    event->GetType(&type);
    EXPECT_EQ(type, METransformHaveOutput);
}

TEST(MultipinMftConstruction, GraphParseResultFollowsTheSwitch)
{
    OrvexRegSetAutoLoad(false);
    const UINT32 saved = CMultipinMft::GetGraphParseSwitch();
    for (UINT32 on : {1u, 0u})
    {
        // Must come before the construction: the result and the event exist, or not, according to
        // the switch as the constructor finds it.
        CMultipinMft::SetGraphParseSwitch(on);
        CMultipinMft *mft = new CMultipinMft();
        IMFDeviceTransform2 *primary = mft;
        primary->AddRef();
        EXPECT_EQ(mft->GetGraphParseResult() != nullptr, on != 0);
        EXPECT_EQ(mft->GetGraphParseDoneEvent() != nullptr, on != 0);
        if (on)
        {
            // A zero timeout only polls the event, which has to start clear because no parse has
            // run yet.
            EXPECT_EQ(WaitForSingleObject(mft->GetGraphParseDoneEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
        }
        EXPECT_EQ(primary->Release(), 0u);
    }
    CMultipinMft::SetGraphParseSwitch(saved);
}

// The graph-parse work item parses only for the transform's own graph-parse result: another result does nothing
// and leaves the done event clear; the transform's own result parses (here nothing is there to parse) and sets the
// event, so the waiters get the missing manager at once.
TEST(MultipinMftConstruction, TheGraphParseItemParsesOnlyForItsOwnResult)
{
    OrvexRegSetAutoLoad(false);
    const UINT32 saved = CMultipinMft::GetGraphParseSwitch();
    CMultipinMft::SetGraphParseSwitch(1);
    CMultipinMft *mft = new CMultipinMft();
    IMFDeviceTransform2 *primary = mft;
    primary->AddRef();
    ASSERT_NE(nullptr, mft->GetGraphParseResult());
    ASSERT_NE(nullptr, mft->GetGraphParseDoneEvent());
    // Lives on the stack and takes no counted reference on the transform: the final Release below
    // reaches 0 while this callback still exists.
    MediaFoundationSamples::AsyncCallback<CMultipinMft> callback(mft, &CMultipinMft::OnGraphParseAsyncCb);
    ComPtr<IMFAsyncResult> foreign;
    ASSERT_EQ(S_OK, MFCreateAsyncResult(nullptr, &callback, nullptr, foreign.GetAddressOf()));
    EXPECT_EQ(S_OK, mft->OnGraphParseAsyncCb(foreign.Get()));
    // Null counts as another result too, so it is ignored with S_OK.
    EXPECT_EQ(S_OK, mft->OnGraphParseAsyncCb(nullptr));
    EXPECT_EQ(WaitForSingleObject(mft->GetGraphParseDoneEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(S_OK, mft->OnGraphParseAsyncCb(mft->GetGraphParseResult()));
    EXPECT_EQ(WaitForSingleObject(mft->GetGraphParseDoneEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // Drops the async result, and with it its reference to the stack callback, while the transform
    // is still alive.
    foreign.Reset();
    EXPECT_EQ(primary->Release(), 0u);
    CMultipinMft::SetGraphParseSwitch(saved);
}

// A posted graph parse is waited for as long as the caller asks and no longer; a parse that ended without a
// manager, or none at all, gives null with an error trace.
TEST(MultipinMftConstruction, TheManagerIsWaitedForAsLongAsTheCallerAsks)
{
    // Adds no state; the using declaration only makes the member public, so that the test can
    // claim a posted parse without running one.
    struct ParseMft : CMultipinMft
    {
        using CMultipinMft::m_graphParsePosted;
    };
    OrvexRegSetAutoLoad(false);
    const UINT32 saved = CMultipinMft::GetGraphParseSwitch();
    CMultipinMft::SetGraphParseSwitch(1);
    auto *mft = new ParseMft();
    IMFDeviceTransform2 *primary = mft;
    primary->AddRef();
    ASSERT_NE(nullptr, mft->GetGraphParseDoneEvent());
    mft->m_graphParsePosted = 1; // as the initialisation does when it posts the parse

    std::atomic<bool> returned{false};
    // Written by the reader and read here only after the join, so it needs no atomic. The non-null
    // start value proves that null was really returned.
    GraphConfigManager *got = reinterpret_cast<GraphConfigManager *>(1);
    std::thread reader([&] {
        got = mft->GetGraphConfigManager(0);
        returned = true;
    });
    // Polls for at most 2000 x 10 ms, about 20 seconds, so a slow machine passes while a call that
    // never returns is still noticed.
    for (int i = 0; i < 2000 && !returned.load(); ++i)
        Sleep(10);
    // Sampled before the event is set; afterwards a reader that had wrongly waited for the event
    // would look the same as one that returned on its own.
    const bool beforeTheParseEnded = returned.load();
    // Also frees a reader that is still waiting, so that the join cannot hang the test.
    SetEvent(mft->GetGraphParseDoneEvent());
    reader.join();
    EXPECT_TRUE(beforeTheParseEnded) << "a 0 ms wait returns while the parse runs";
    EXPECT_EQ(nullptr, got);

    // Capturing starts after the 0 ms call, so the counts below cover only the two later calls.
    // The lines are never cleared, which is why the totals run 1, then 2.
    CapturedLines captured;
    std::vector<std::string> &lines = captured.lines;
    const auto traced = [&lines] {
        return std::count_if(lines.begin(), lines.end(), [](const std::string &line) {
            return line.find("CMultipinMft::GetGraphConfigManager") != std::string::npos;
        });
    };
    EXPECT_EQ(nullptr, mft->GetGraphConfigManager(5000)) << "the parse ended without a manager";
    EXPECT_EQ(1, traced());
    mft->m_graphParsePosted = 0;
    EXPECT_EQ(nullptr, mft->GetGraphConfigManager(5000)) << "no parse was posted";
    EXPECT_EQ(2, traced());
    // The sink is detached before the transform is released, so nothing traced during its
    // destruction is captured.
    OrvexTraceSetSink(nullptr, nullptr);
    OrvexTraceReset();
    EXPECT_EQ(primary->Release(), 0u);
    CMultipinMft::SetGraphParseSwitch(saved);
}

TEST(MultipinMftConstruction, DestroyingATransformDiscardsTheSettingsObject)
{
    OrvexRegSetAutoLoad(false);
    OrvexRegReset();
    RegistrySettings::Instance()->LoadAll();
    // Without loaded keys at this point, the false expected after the release would prove nothing.
    ASSERT_TRUE(RegistrySettings::Instance()->AreKeysLoaded());
    CMultipinMft *mft = new CMultipinMft();
    IMFDeviceTransform2 *primary = mft;
    primary->AddRef();
    primary->Release();
    // Asks for the instance afresh: a pointer kept from before the release could refer to the
    // discarded object.
    EXPECT_FALSE(RegistrySettings::Instance()->AreKeysLoaded());
    // The check above may itself have brought a settings object into being; removing it and
    // resetting the table keeps this test's state out of later ones.
    RegistrySettings::DestroyInstance();
    RegistrySettings::ResetTable();
}

TEST(AsyncCallback, ParametersAndCount)
{
    CMultipinMft *mft = new CMultipinMft();
    IMFDeviceTransform2 *primary = mft;
    primary->AddRef();
    MediaFoundationSamples::AsyncCallback<CMultipinMft> callback(mft, &CMultipinMft::OnGraphParseAsyncCb);
    DWORD flags = 9;
    DWORD queue = 0;
    // Each out pointer is checked separately, so either one being null is refused.
    EXPECT_EQ(callback.GetParameters(nullptr, &queue), E_POINTER);
    EXPECT_EQ(callback.GetParameters(&flags, nullptr), E_POINTER);
    ASSERT_EQ(callback.GetParameters(&flags, &queue), S_OK);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(queue, static_cast<DWORD>(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    // The callback starts at count 1, and the balanced pair never reaches 0, which matters for an
    // object on the stack.
    EXPECT_EQ(callback.AddRef(), 2u);
    EXPECT_EQ(callback.Release(), 1u);
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(callback.QueryInterface(IID_IMFMediaEventGenerator, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(primary->Release(), 0u);
}
} // namespace
