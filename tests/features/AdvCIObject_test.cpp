// The object tracker: its binding, the tracking control and region, the run step on NV12 and YUY2 frames, the
// smoothing dead band that decides what reaches the 3A controller, the driver report and the box overlay. The
// library is the tracker-only test library.
#include "features/AdvCIObject.h"

#include "ctrl3a/AdvCI3A.h"
#include "features/FaceOverlay.h"
#include "helper/rvk_tracker_test.h"
#include "media_samples.h"

#include <gtest/gtest.h>

#include <platform/module.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using features_test::Frame;
using features_test::VideoType;

// Holds the test library loaded and gives access to the state block inside it, through which tests
// set the library's answers and read its call counters.
class TrackerLibrary
{
  public:
    TrackerLibrary() : m_module(LoadLibraryA(ORVEX_RVK_TRACKER_TEST))
    {
        auto state = reinterpret_cast<RvkTrackerTestState *(*)()>(GetProcAddress(m_module, "rvk_tracker_test_state"));
        m_state = state();
        // The block belongs to the module, not to this object, so it is cleared here to keep
        // counters and answers of an earlier test out of the next one.
        std::memset(m_state, 0, sizeof(*m_state));
        // Has to follow the memset, which would wipe the count again.
        SetSupported(4);
    }
    ~TrackerLibrary()
    {
        FreeLibrary(m_module);
    }
    HMODULE Get() const
    {
        return m_module;
    }
    RvkTrackerTestState &State()
    {
        return *m_state;
    }
    void SetSupported(UINT32 count)
    {
        // The count lies at a byte offset inside the raw tracker block, so it is copied bytewise
        // rather than through a typed pointer.
        std::memcpy(m_state->tracker + kRvkTrackerMaxObjectsOffset, &count, sizeof(count));
    }

  private:
    HMODULE m_module;
    RvkTrackerTestState *m_state = nullptr;
};

// The driver: records the reports.
class ReportSink : public IKsControl
{
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override
    {
        return E_NOINTERFACE;
    }
    // Fixed reference counts: the sink is a fixture member, and its lifetime is the fixture's.
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return 1;
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        return 1;
    }
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG, LPVOID data, ULONG length, ULONG *) override
    {
        ++calls;
        lastMethod = *method;
        lastLength = length;
        // Copies no more than the report holds. A shorter send would leave the tail of the
        // previous report in place, so lastLength is checked separately.
        std::memcpy(&report, data, std::min<size_t>(length, sizeof(report)));
        return answer;
    }
    HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    int calls = 0;
    KSMETHOD lastMethod = {};
    ULONG lastLength = 0;
    ObjectTrackingReport report = {};
    // What KsMethod returns; a test sets a failure here to see how the tracker takes a refused
    // report. The call is recorded all the same.
    HRESULT answer = S_OK;
};

// The copied lengths include the terminating zero: 6 + 1, 8 + 1 and 7 + 1 characters.
CAdvCISensorInfo SensorRecord()
{
    CAdvCISensorInfo info = {};
    std::memcpy(info.sensorName, "SIMS4K", 7);
    std::memcpy(info.moduleString, "QHWX9001", 9);
    std::memcpy(info.tuningVariant, "DEFAULT", 8);
    return info;
}

// The 3A side: the regions it is handed.
class RegionController : public CAdvCI3A
{
  public:
    RegionController() : CAdvCI3A(nullptr, &Record(), nullptr, nullptr)
    {
    }
    // A static, not a member, because the base class constructor needs the address before any
    // member of this class exists. It also stays valid for every controller made later.
    static const CAdvCISensorInfo &Record()
    {
        static const CAdvCISensorInfo info = SensorRecord();
        return info;
    }
    // Stands in for the controller's own handling and only notes the rectangle, so the list shows
    // exactly what the tracker handed over and in which order.
    UINT32 SetRegionRect(const INT32 *rect) override
    {
        regions.push_back({rect[0], rect[1], rect[2], rect[3]});
        return 1;
    }
    // Sets both conditions that IsRoiControlActive asks for, the active region and the settle
    // request; one alone does not hold the ROI.
    void HoldRoi(bool held)
    {
        MutableCameraControls().regionActive = held ? 1 : 0;
        SetSettleRequest(held ? 1 : 0, 0);
    }
    std::vector<RvkRegion> regions;
};

ObjectTrackingControl Control(UINT32 count, UINT32 state, RvkRegion region, UINT32 draw = 0)
{
    ObjectTrackingControl control = {};
    control.objectCount = count;
    control.state = state;
    control.region = region;
    control.drawFlag = draw;
    return control;
}

bool SameRegion(const RvkRegion &a, const RvkRegion &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Starts each test with a bound tracker and both video pins at 64 x 48 NV12, but with tracking
// off. Track switches it on, and Result sets the box the library reports from the next run on.
class ObjectTracking : public testing::Test
{
  protected:
    void SetUp() override
    {
        HRESULT hr = E_FAIL;
        tracker = std::make_unique<CAdvCIObject>(&hr, &driver, &controller);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(tracker->LoadRvkLibrary(library.Get()), S_OK);
        ASSERT_EQ(tracker->UpdateMediaType(PINNAME_VIDEO_PREVIEW, VideoType(MFVideoFormat_NV12, 64, 48).Get()), S_OK);
        ASSERT_EQ(tracker->UpdateMediaType(PINNAME_VIDEO_CAPTURE, VideoType(MFVideoFormat_NV12, 64, 48).Get()), S_OK);
        // Each media type update sends the driver a report, so the two above are taken out of the
        // count.
        driver.calls = 0;
    }
    void Track(RvkRegion region, UINT32 draw = 0)
    {
        const ObjectTrackingControl control = Control(1, 1, region, draw);
        ASSERT_EQ(tracker->ChangeObjectControl(&control), S_OK);
    }
    void Result(RvkRegion box)
    {
        // A result needs all three: the number of entries, the status word and the box. They stay
        // in the library's state, so every later run reports the same box until the next call.
        library.State().runCount = 1;
        library.State().runStatusWord = 1;
        std::memcpy(library.State().runBox, &box, sizeof(box));
    }
    // The order matters at the end: members are destroyed in reverse, so the tracker goes before
    // the controller, the driver and the library it works with.
    TrackerLibrary library;
    ReportSink driver;
    RegionController controller;
    std::unique_ptr<CAdvCIObject> tracker;
};

TEST(ObjectBinding, TheTrackerNamesDecideTheBinding)
{
    TrackerLibrary library;
    HRESULT hr = E_FAIL;
    CAdvCIObject tracker(&hr, nullptr, nullptr);
    ASSERT_EQ(hr, S_OK);
    // A null module is refused, and the same object can still bind to a real one afterwards.
    EXPECT_EQ(tracker.LoadRvkLibrary(nullptr), E_FAIL);
    ASSERT_EQ(tracker.LoadRvkLibrary(library.Get()), S_OK);
    EXPECT_TRUE(tracker.IsBound());
    // A single successful load switches the library's log off once and creates one tracker.
    EXPECT_EQ(library.State().logDisables, 1);
    EXPECT_EQ(library.State().creates, 1);
    // The recording library without the set-parameters name does not bind.
    const std::string path = std::string(ORVEX_RVK_RECORDER_DIR) + "/rvk_recorder_required.so";
    HMODULE partial = LoadLibraryA(path.c_str());
    ASSERT_NE(partial, nullptr);
    CAdvCIObject other(&hr, nullptr, nullptr);
    EXPECT_EQ(other.LoadRvkLibrary(partial), E_FAIL);
    EXPECT_FALSE(other.IsBound());
    FreeLibrary(partial);
}

// One control request with the library's answers and the state expected afterwards. regionSet
// stands for the whole success path: region taken over, add pending and parameters sent once.
struct ControlCase
{
    const char *why;
    UINT32 count, state, supported;
    INT32 resetStatus;
    HRESULT result;
    UINT32 stateAfter, maxObjects;
    bool regionSet;
};

TEST_F(ObjectTracking, ControlRows)
{
    const RvkRegion region = {10, 12, 30, 40};
    const ControlCase cases[] = {
        {"five objects track one", 5, 1, 4, 0, S_OK, 1, 1, true},
        {"a tracker of no objects gets 0", 5, 1, 0, 0, S_OK, 1, 0, true},
        {"count 0 stops whatever the state", 0, 1, 4, 0, S_OK, 0, 1, false},
        {"another state is carried", 1, 7, 4, 0, S_OK, 7, 1, true},
        {"a failed reset keeps the old region", 1, 1, 4, -5, E_UNEXPECTED, 1, 1, false},
    };
    for (const ControlCase &c : cases)
    {
        SCOPED_TRACE(c.why);
        HRESULT hr = E_FAIL;
        // A new tracker for each row, so its region starts as four times -1 and a row that must
        // not set the region can be told apart.
        CAdvCIObject fresh(&hr, &driver, &controller);
        ASSERT_EQ(fresh.LoadRvkLibrary(library.Get()), S_OK);
        // The count changes after the library is loaded, so the expected 0 in the second row shows
        // that it is read when the control arrives. The limit is the smaller of 1 and that count:
        // 5 requested with 4 supported still gives 1.
        library.SetSupported(c.supported);
        library.State().resetStatus = c.resetStatus;
        // The fixture's own tracker and all rows share one library state, so the counter starts
        // from 0 in each row.
        library.State().setParameters = 0;
        const ObjectTrackingControl control = Control(c.count, c.state, region, 1);
        EXPECT_EQ(fresh.ChangeObjectControl(&control), c.result);
        EXPECT_EQ(fresh.GetTrackingState(), c.stateAfter);
        EXPECT_EQ(fresh.GetMaxObjects(), c.maxObjects);
        EXPECT_EQ(SameRegion(fresh.TrackingRegion(), region), c.regionSet);
        EXPECT_TRUE(c.regionSet || SameRegion(fresh.TrackingRegion(), RvkRegion{-1, -1, -1, -1}));
        EXPECT_EQ(fresh.IsAddPending(), c.regionSet ? 1u : 0u);
        if (c.regionSet)
        {
            EXPECT_EQ(library.State().setParameters, 1);
            EXPECT_EQ(library.State().lastMaxObjects, c.maxObjects);
        }
    }
    // The two entry points answer null differently: a missing control gives E_POINTER, a missing
    // region E_FAIL.
    EXPECT_EQ(tracker->ChangeObjectControl(nullptr), E_POINTER);
    UINT32 max = 1;
    EXPECT_EQ(tracker->SetTrackingRegion(nullptr, &max), E_FAIL);
}

struct RegionRunCase
{
    const char *why;
    RvkRegion region;
    int runs;
};

// The run is skipped only when the region is empty on both axes. A box turned round on a single
// axis still runs, and in all four rows the region is added unchanged.
TEST_F(ObjectTracking, AnEmptyRegionIsAddedButNeverRun)
{
    const RegionRunCase cases[] = {
        {"empty", {30, 40, 30, 40}, 0},
        {"left beyond right only", {30, 10, 20, 40}, 1},
        {"top beyond bottom only", {10, 40, 20, 30}, 1},
        {"a box", {10, 10, 20, 20}, 1},
    };
    for (const RegionRunCase &c : cases)
    {
        SCOPED_TRACE(c.why);
        library.State().adds = library.State().runs = 0;
        // A new control makes the add pending again, so each row expects one add of its own.
        Track(c.region);
        auto sample = Frame(64, 48, 50);
        ASSERT_EQ(tracker->RunObjectTracking(sample.Get(), 1), S_OK);
        EXPECT_EQ(library.State().adds, 1);
        EXPECT_TRUE(std::memcmp(library.State().lastAddRegion, &c.region, sizeof(c.region)) == 0);
        // Checked before the second frame, which may run the tracker once more.
        EXPECT_EQ(library.State().runs, c.runs);
        // Added once: the next frame only runs.
        ASSERT_EQ(tracker->RunObjectTracking(sample.Get(), 1), S_OK);
        EXPECT_EQ(library.State().adds, 1);
    }
}

TEST_F(ObjectTracking, NothingRunsWithoutStateSampleOrFrameSize)
{
    auto sample = Frame(64, 48, 50);
    // Tracking is still off here. Having nothing to do is no error, so this and the skipped frames
    // below return S_OK.
    EXPECT_EQ(tracker->RunObjectTracking(sample.Get(), 1), S_OK);
    Track({10, 10, 20, 20});
    EXPECT_EQ(tracker->RunObjectTracking(nullptr, 1), S_OK);
    EXPECT_EQ(library.State().adds, 0);
    // A type without a frame size is refused: the pin keeps no geometry and is not tracked.
    EXPECT_TRUE(
        FAILED(tracker->UpdateMediaType(PINNAME_VIDEO_CAPTURE, VideoType(MFVideoFormat_NV12, 64, 48, false).Get())));
    EXPECT_EQ(tracker->RecordDescriptor().width, 0u);
    // Tracking is switched on again so that the missing adds below are due to the pin without
    // geometry and not to a tracking state of 0.
    Track({10, 10, 20, 20});
    // The last argument picks the pin: 0 is the record pin, whose type was just refused, and 1 the
    // preview, which still has its size.
    EXPECT_EQ(tracker->RunObjectTracking(sample.Get(), 0), S_OK);
    EXPECT_EQ(library.State().adds, 0);
    // A buffer shorter than the frame is skipped.
    auto shortSample = Frame(64, 48, 50, 64 * 48);
    // An NV12 frame of 64 x 48 needs 64 * 48 * 3 / 2 = 4608 bytes; 3072 cover only the luma plane.
    EXPECT_EQ(tracker->RunObjectTracking(shortSample.Get(), 1), S_OK);
    EXPECT_EQ(library.State().adds, 0);
    // The skipped frames did not use up the pending add, so the first usable frame makes it.
    EXPECT_EQ(tracker->RunObjectTracking(sample.Get(), 1), S_OK);
    EXPECT_EQ(library.State().adds, 1);
}

TEST_F(ObjectTracking, TheReportCarriesTheTrackedBox)
{
    Track({10, 12, 30, 40}, 1);
    Result({11, 13, 31, 41});
    library.State().runReported = 77;
    library.State().runCount = 3; // more than the one entry the tracker holds
    auto sample = Frame(64, 48, 50);
    ASSERT_EQ(tracker->RunObjectTracking(sample.Get(), 0), S_OK);
    ASSERT_EQ(driver.calls, 1);
    // The report travels under the face report's method set with Id 2; the id inside the report
    // names the object tracking control.
    EXPECT_TRUE(IsEqualGUID(driver.lastMethod.Set, kFaceReportMethodSet));
    EXPECT_EQ(driver.lastMethod.Id, 2u);
    EXPECT_EQ(driver.lastMethod.Flags, static_cast<ULONG>(KSMETHOD_TYPE_SEND));
    EXPECT_EQ(driver.lastLength, 816u);
    const ObjectTrackingReport &r = driver.report;
    EXPECT_TRUE(IsEqualGUID(r.id, kObjectTrackingControlSet));
    EXPECT_EQ(r.version, 2u);
    EXPECT_EQ(r.maxObjects, 1u);
    EXPECT_EQ(r.word504, 1u);
    EXPECT_EQ(r.state, 1u);
    // The library claims 3 results, but the count is cut to the one entry there is room for.
    EXPECT_EQ(r.count, 1);
    // The report keeps two boxes apart: the region that was asked for here, and the box the
    // library found in the object entry.
    EXPECT_TRUE(SameRegion(r.region, RvkRegion{10, 12, 30, 40}));
    EXPECT_EQ(r.drawFlag, 1u);
    EXPECT_TRUE(SameRegion(r.objects[0].box, RvkRegion{11, 13, 31, 41}));
    EXPECT_EQ(r.objects[0].reported, 77);
    EXPECT_EQ(r.objects[0].tracked, 1u);
    // A failed send ends the step.
    driver.answer = E_FAIL;
    EXPECT_EQ(tracker->RunObjectTracking(sample.Get(), 0), E_FAIL);
}

TEST_F(ObjectTracking, UpdateMediaTypeStopsTrackingAndTellsTheDriver)
{
    Track({10, 12, 30, 40}, 1);
    const GUID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    // A pin category the tracker does not know gives S_FALSE, yet tracking has already been
    // stopped, the region cleared and the driver told.
    EXPECT_EQ(tracker->UpdateMediaType(other, VideoType(MFVideoFormat_NV12, 64, 48).Get()), S_FALSE);
    EXPECT_EQ(tracker->GetTrackingState(), 0u);
    EXPECT_EQ(tracker->GetDrawFlag(), 0u);
    EXPECT_TRUE(SameRegion(tracker->TrackingRegion(), RvkRegion{-1, -1, -1, -1}));
    // One call in all: switching tracking on sent nothing, only the media type update did.
    ASSERT_EQ(driver.calls, 1);
    EXPECT_EQ(driver.report.state, 0u);
    EXPECT_EQ(tracker->UpdateMediaType(PINNAME_IMAGE, nullptr), E_POINTER);
}

struct SmoothCase
{
    const char *why;
    RvkRegion box;
    bool changed;
};

// The first evaluation averages the one box with seven zero boxes: the centre moves by an eighth of its own.
TEST_F(ObjectTracking, SmoothingDeadBandOfTwentyPixels)
{
    const SmoothCase cases[] = {
        {"x centre 20: stays", {0, 0, 320, 0}, false},  {"x centre 21: moves", {0, 0, 336, 0}, true},
        {"y centre 20: stays", {0, 0, 0, 320}, false},  {"y centre 21: moves", {0, 0, 0, 336}, true},
        {"x centre -21: moves", {-336, 0, 0, 0}, true},
    };
    for (const SmoothCase &c : cases)
    {
        SCOPED_TRACE(c.why);
        const RvkRegion region = {1, 1, 2, 2};
        UINT32 one = 1;
        // Setting the region starts the smoothing anew, so each row begins with zero boxes and a
        // smoothed centre of 0. The box 0 to 320 averages to 0 to 40, centre 20, and stays; 0 to
        // 336 averages to 0 to 42, centre 21, and moves.
        ASSERT_EQ(tracker->SetTrackingRegion(&region, &one), S_OK);
        // The result entry is written directly, so the smoothing is tested without a library run
        // or a frame.
        RvkObjectEntry *result = tracker->Results();
        result->left = c.box.left;
        result->top = c.box.top;
        result->right = c.box.right;
        result->bottom = c.box.bottom;
        EXPECT_EQ(tracker->SmoothRegion(), c.changed);
        // The next seven calls only fill the ring.
        for (int i = 0; i < 7; ++i)
            EXPECT_FALSE(tracker->SmoothRegion());
    }
}

TEST_F(ObjectTracking, OnlyMovesBeyondTheDeadBandReachThe3ASide)
{
    Track({10, 10, 40, 40});
    auto sample = Frame(64, 48, 50);
    // A steady box: the first evaluation moves the smoothed box from 0 to an eighth, the second to the box.
    Result({200, 200, 400, 400});
    // Evaluations fall on frames 1, 9 and 17. The first gives 200 / 8 = 25 and 400 / 8 = 50, the
    // second has eight equal boxes and gives the box itself, and the third finds no move: two
    // regions handed over.
    for (int frame = 0; frame < 24; ++frame)
        ASSERT_EQ(tracker->RunObjectTracking(sample.Get(), 1), S_OK);
    ASSERT_EQ(controller.regions.size(), 2u);
    EXPECT_TRUE(SameRegion(controller.regions[0], RvkRegion{25, 25, 50, 50}));
    EXPECT_TRUE(SameRegion(controller.regions[1], RvkRegion{200, 200, 400, 400}));
    // Within 20 pixels of the smoothed centre: never handed over.
    Result({220, 220, 420, 420});
    // The evaluations average one new box with seven old ones, then eight new ones. The centre
    // goes from 300 to 302 and then 320, which is exactly 20 away and still inside the band.
    for (int frame = 0; frame < 16; ++frame)
        ASSERT_EQ(tracker->RunObjectTracking(sample.Get(), 1), S_OK);
    EXPECT_EQ(controller.regions.size(), 2u);
    // The next evaluation mixes seven boxes starting at 220 with one at 242: the left side
    // averages about 222 and the right about 422. That centre is some 22 from the 300 still held,
    // so one frame is enough to move the box.
    Result({242, 200, 442, 400});
    for (int frame = 0; frame < 8; ++frame)
        ASSERT_EQ(tracker->RunObjectTracking(sample.Get(), 1), S_OK);
    ASSERT_EQ(controller.regions.size(), 3u);
}

TEST_F(ObjectTracking, TheSmoothedBoxIsDrawnOnPreviewUnlessTheRoiHolds)
{
    Track({10, 10, 40, 40}, 1);
    Result({160, 80, 320, 240}); // averaged over eight: {20, 10, 40, 30}
    auto sample = Frame(64, 48, 50);
    ASSERT_EQ(tracker->RunObjectTracking(sample.Get(), 1), S_OK);
    EXPECT_TRUE(SameRegion(tracker->SmoothedRegion(), RvkRegion{20, 10, 40, 30}));
    ComPtr<IMFMediaBuffer> buffer;
    sample->GetBufferByIndex(0, buffer.GetAddressOf());
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    // Row 10, column 20 of a 64-byte stride is the box's top left corner. The next check, at row
    // 31, lies on the bottom line, which reaches below the box's 30.
    EXPECT_EQ(data[10 * 64 + 20], kOverlayLuma);
    EXPECT_EQ(data[31 * 64 + 25], kOverlayLuma);
    buffer->Unlock();
    // The record pin is not drawn; neither is the preview while the ROI control holds its region.
    auto record = Frame(64, 48, 50);
    ASSERT_EQ(tracker->RunObjectTracking(record.Get(), 0), S_OK);
    EXPECT_EQ(features_test::FirstLuma(record.Get()), 50);
    controller.HoldRoi(true);
    ASSERT_TRUE(controller.IsRoiControlActive());
    auto held = Frame(64, 48, 50);
    ASSERT_EQ(tracker->RunObjectTracking(held.Get(), 1), S_OK);
    ComPtr<IMFMediaBuffer> heldBuffer;
    held->GetBufferByIndex(0, heldBuffer.GetAddressOf());
    heldBuffer->Lock(&data, nullptr, nullptr);
    // The same corner pixel as above keeps the frame's luma of 50, although the draw flag is still
    // set.
    EXPECT_EQ(data[10 * 64 + 20], 50);
    heldBuffer->Unlock();
}

TEST_F(ObjectTracking, Yuy2FramesReachTheTrackerAsNv12)
{
    ASSERT_EQ(tracker->UpdateMediaType(PINNAME_VIDEO_PREVIEW, VideoType(MFVideoFormat_YUY2, 64, 48).Get()), S_OK);
    // The stride is 64 although a YUY2 row takes 128 bytes; it matches the NV12 picture the
    // library is given.
    EXPECT_EQ(tracker->PreviewDescriptor().defaultStride, 64u);
    EXPECT_EQ(tracker->PreviewDescriptor().libraryFormat, kRvkFormatYuy2);
    Track({10, 10, 40, 40});
    Result({20, 10, 40, 30});
    // A YUY2 frame: Y 90, U 100, Y 90, V 110 in every macropixel.
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    MFCreateSample(sample.GetAddressOf());
    MFCreateMemoryBuffer(64 * 2 * 48, buffer.GetAddressOf());
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    // One step per macropixel: 64 * 48 / 2 = 1536 groups of four bytes, each covering two pixels.
    for (UINT32 i = 0; i < 64 * 48 / 2; ++i)
    {
        data[i * 4] = 90;
        data[i * 4 + 1] = 100;
        data[i * 4 + 2] = 90;
        data[i * 4 + 3] = 110;
    }
    buffer->Unlock();
    // A new memory buffer has a current length of 0, and the tracker skips buffers shorter than
    // the frame, so the length must be set by hand.
    buffer->SetCurrentLength(64 * 2 * 48);
    sample->AddBuffer(buffer.Get());
    ASSERT_EQ(tracker->RunObjectTracking(sample.Get(), 1), S_OK);
    EXPECT_EQ(library.State().lastImageFormat, kRvkFormatNv12);
    EXPECT_EQ(library.State().lastImagePitch, 64u);
    EXPECT_EQ(library.State().lastImageSize, 64u * 48 * 3 / 2);
    EXPECT_EQ(library.State().lastImageFirstLuma, 90);
    // NV12 stores the chroma as U and V pairs, so the first two chroma bytes are the macropixel's
    // 100 and 110.
    EXPECT_EQ(library.State().lastImageFirstChroma[0], 100);
    EXPECT_EQ(library.State().lastImageFirstChroma[1], 110);
}
} // namespace

namespace
{
TEST_F(ObjectTracking, ABoxWithoutAnAreaNeverReachesThe3ASide)
{
    Track({10, 10, 40, 40});
    // Far enough to move the smoothed box, but right before left.
    Result({800, 200, 400, 400});
    auto sample = Frame(64, 48, 50);
    ASSERT_EQ(tracker->RunObjectTracking(sample.Get(), 1), S_OK);
    // An eighth of each side: 800 gives 100 and 400 gives 50, so left lies right of right. The
    // centre has moved past the band and the smoothed box is updated, but the hand-over to the
    // controller is left out.
    EXPECT_TRUE(SameRegion(tracker->SmoothedRegion(), RvkRegion{100, 25, 50, 50}));
    EXPECT_TRUE(controller.regions.empty());
}

// Sets the two conditions one after the other to show that the region alone is not enough.
TEST(RoiControl, ActiveOnlyWithTheStateAndTheRegion)
{
    RegionController controller;
    EXPECT_FALSE(controller.IsRoiControlActive());
    controller.MutableCameraControls().regionActive = 1;
    EXPECT_FALSE(controller.IsRoiControlActive());
    controller.SetSettleRequest(1, 0);
    EXPECT_TRUE(controller.IsRoiControlActive());
    // The region value must be exactly 1; another non-zero value such as 2 does not count as
    // active, even with the settle request in place.
    controller.MutableCameraControls().regionActive = 2;
    EXPECT_FALSE(controller.IsRoiControlActive());
}
} // namespace
