// The camera controls on a transform over the simulated camera: the extended camera controls, the private
// property sets, the feature-conflict check and the driver's view of what reached it.
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/SensorSettingsScheduler.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCIFace.h"
#include "features/AdvCIFeatures.h"
#include "features/AdvCIHDR.h"
#include "features/AdvCIObject.h"
#include "features/AdvCIULL.h"
#include "features/AdvCIYoqa.h"
#include "mft/dmftglobals.h"
#include "mft_simfixture.h"
#include "pins/imageoutpin.h"
#include "sim/camera/simcamera_controls.h"
#include "tests/features/library_folder.h"

#include <platform/mf.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
DEFINE_GUID(kSimKnobs, 0x5e3a7c10, 0x2b1d, 0x4f6e, 0x9a, 0x41, 0x7e, 0x3d, 0x00, 0x01, 0xca, 0x3e);
DEFINE_GUID(kLockSet, 0x5f2dcb33, 0xd51b, 0x43ec, 0xbd, 0xa3, 0xb7, 0x7d, 0xca, 0x68, 0x7f, 0x86);
DEFINE_GUID(kLowLightSet, 0xbc2851d0, 0xd901, 0x4fe2, 0xa5, 0x7e, 0xbf, 0x93, 0x79, 0x44, 0xfc, 0x78);
// The first field of this GUID, 0xde06d635, is what the driver's log records as the set of a
// request. FeatureConflictTable repeats the number as hdrSet, and 0xbc2851d0 from kLowLightSet as
// lowLightSet, so a change here has to be made there too.
DEFINE_GUID(kHdrSet, 0xde06d635, 0x05a3, 0x4787, 0x8c, 0xeb, 0x05, 0x85, 0xc3, 0xb9, 0x1c, 0x0d);
DEFINE_GUID(kTrackingSet, 0x9325f1ba, 0x39df, 0x4146, 0xb2, 0x77, 0xc6, 0xd0, 0x81, 0x8a, 0xdc, 0x44);
DEFINE_GUID(kFrameCallbackSet, 0x4fc1f2c6, 0xaa97, 0x49c7, 0x8c, 0x66, 0x9f, 0xe0, 0x40, 0xe7, 0x67, 0x7a);
DEFINE_GUID(kCapturePurposeSet, 0x29e74054, 0xeac7, 0x4fef, 0xbc, 0xe7, 0xfa, 0xa4, 0x0a, 0x34, 0xab, 0xf2);
DEFINE_GUID(kRotationSet, 0x729b4acc, 0x22f9, 0x4653, 0x9e, 0x86, 0x2f, 0x47, 0xe5, 0x6e, 0x13, 0x4a);
DEFINE_GUID(kEffectSwitchA, 0x12108404, 0xb148, 0x4c2a, 0xbc, 0xa8, 0x53, 0x54, 0x5f, 0x8d, 0xe4, 0x63);
DEFINE_GUID(kEffectSwitchB, 0x2af06d0e, 0x9026, 0x4420, 0xa3, 0x76, 0x0f, 0xd1, 0x32, 0x3d, 0xc6, 0xde);
DEFINE_GUID(kEffectLevelSet, 0xa37c3db4, 0x1178, 0x4e2c, 0x8b, 0xfb, 0xb4, 0x2f, 0x13, 0x1f, 0x91, 0xbd);

// These are Win32 errors wrapped as HRESULTs: 0xEA is 234, ERROR_MORE_DATA, and 0x32 in the next
// constant is 50, ERROR_NOT_SUPPORTED.
constexpr HRESULT kMoreData = static_cast<HRESULT>(0x800700EA);
constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80070032);
constexpr ULONG GET = KSPROPERTY_TYPE_GET;
constexpr ULONG SET = KSPROPERTY_TYPE_SET;
// This pin value addresses the camera as a whole instead of one stream. The zoom and digital
// window requests below use it, while ISO refuses it and wants pin 2.
constexpr UINT32 kFilter = 0xFFFFFFFF;

// A request buffer laid out like the extended camera control header: version at 0, pin at 4, size
// at 8, flags at 16, capability at 24, and the control's own data from 32 on. The constructor
// leaves the size at zero, so a size read back at offset 8 was written by the GET. The accessors
// copy bytes, which avoids alignment trouble, but they don't check ranges: an offset must leave
// room for its value within 256 bytes.
struct Payload
{
    BYTE bytes[256] = {};
    Payload(UINT32 pin, UINT64 flags, UINT32 version = 1)
    {
        Put32(0, version);
        Put32(4, pin);
        std::memcpy(bytes + 16, &flags, sizeof(flags));
    }
    void Put32(size_t offset, UINT32 v)
    {
        std::memcpy(bytes + offset, &v, sizeof(v));
    }
    UINT32 U32(size_t offset) const
    {
        UINT32 v = 0;
        std::memcpy(&v, bytes + offset, sizeof(v));
        return v;
    }
    UINT64 U64(size_t offset) const
    {
        UINT64 v = 0;
        std::memcpy(&v, bytes + offset, sizeof(v));
        return v;
    }
};

// DriverLog copies the driver's bytes straight over this struct, so it has to stay three packed
// 32-bit words, 12 bytes, in this order. The set is the first 32-bit field of the property set's
// GUID, not the whole GUID.
struct LogEntry
{
    UINT32 set;
    UINT32 id;
    UINT32 value;
};

// One frame of a per-frame sequence at `frame`: 40 bytes, one EV item {24 bytes, type 3, flags, value}.
void PutSequenceFrame(BYTE *frame, UINT64 flags, INT32 ev)
{
    // The four words are the frame's size, its id, its item count and a zero. The size covers the
    // 16 bytes of this header plus one 24-byte item, 16 + 24 = 40, and a reader steps to the next
    // frame by it.
    const UINT32 header[4] = {40, 0, 1, 0};
    std::memcpy(frame, header, sizeof(header));
    const UINT32 item[2] = {24, 3};
    std::memcpy(frame + 16, item, sizeof(item));
    std::memcpy(frame + 24, &flags, 8);
    // Widening to 64 bits before the copy carries the sign along: -12 fills all eight bytes, where
    // copying the 32-bit value would leave the upper half at whatever the record held.
    const INT64 value = ev;
    std::memcpy(frame + 32, &value, 8);
}

class CameraControlsTest : public SimInitTest
{
  protected:
    // The feature objects are registered before InitializeTransform because the transform's
    // effects, HDR and face objects are looked up later through its extension control. The SET on
    // the log property comes last: it empties the driver's log, so anything initialisation sent to
    // the driver doesn't count in tests that compare the number of entries.
    void SetUp() override
    {
        SimInitTest::SetUp();
        // The camera's feature objects, as the extension object registers them.
        RegisterAdvCIFeatures();
        ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
        ASSERT_NE(nullptr, m_mft->Get3AController());
        ULONG returned = 0;
        ULONG zero = 0;
        Property(kSimKnobs, ORVEX_SIMCAMERA_CONTROL_LOG, SET, &zero, sizeof(zero), &returned);
    }
    // Returns the transform's HRESULT untouched and checks nothing itself, so refusals can be
    // tested like successes. The data pointer and the length travel separately, which lets a test
    // pass a null buffer with a full length, or a real buffer with a length that is too short.
    HRESULT Property(REFGUID set, ULONG id, ULONG flags, void *data, ULONG length, ULONG *returned)
    {
        KSPROPERTY property{};
        property.Set = set;
        property.Id = id;
        property.Flags = flags;
        return m_mft->KsProperty(&property, sizeof(property), data, length, returned);
    }
    // The length is what the transform is told, not the size of the payload, so it may be zero or
    // one byte short to probe the length rules. It must not exceed the 256 bytes the payload
    // really has. Callers that don't care about the returned length can leave it out, since a
    // local takes its place.
    HRESULT Extended(ULONG id, ULONG flags, Payload &p, ULONG length, ULONG *returned = nullptr)
    {
        ULONG local = 0;
        return Property(KSPROPERTYSETID_ExtendedCameraControl, id, flags, p.bytes, length,
                        returned != nullptr ? returned : &local);
    }
    // Reads a count followed by the entries. The buffer holds 4 + 64 * 12 = 772 bytes, and the
    // count is limited to 64 before it sizes the vector, so a longer log yields its first 64
    // entries and the copy stays inside the buffer. Reading neither empties the log nor adds to
    // it: the capture purpose check takes the size before and after one request and expects a
    // difference of exactly one. If the GET writes nothing, the zeroed buffer gives an empty log.
    std::vector<LogEntry> DriverLog()
    {
        BYTE buffer[4 + 64 * sizeof(LogEntry)] = {};
        ULONG returned = 0;
        Property(kSimKnobs, ORVEX_SIMCAMERA_CONTROL_LOG, GET, buffer, sizeof(buffer), &returned);
        UINT32 count = 0;
        std::memcpy(&count, buffer, sizeof(count));
        std::vector<LogEntry> log(std::min<UINT32>(count, 64));
        if (!log.empty())
            std::memcpy(log.data(), buffer + 4, log.size() * sizeof(LogEntry));
        return log;
    }
    CCameraControls *Controls()
    {
        return m_mft->GetCameraControls();
    }
    CAdvCI3A *Ci3A()
    {
        return m_mft->Get3AController();
    }
};
} // namespace

// Probes the length and pointer rules that come before a control looks at its own data. No request
// here carries both a full length and a buffer, so none of the controls changes state. The probes
// are SETs even for ids that take no value: id 20 answers its size here, although a complete
// 64-byte SET of it is refused in FocusStateAnswersTheAfState.
TEST_F(CameraControlsTest, CommonRulesForEveryHandledId)
{
    struct Case
    {
        ULONG id;
        ULONG size;
    };
    // A size is the 32-byte header plus the control's data: 40 leaves 8 bytes, 56 leaves 24, 64
    // leaves 32. Id 42 is absent because its size depends on the number of preview frame sizes,
    // and the region control, id 22, is listed with its smallest length.
    const Case cases[] = {{1, 40},  {2, 40},  {3, 40},  {6, 40},  {7, 40},  {9, 40},  {11, 64}, {12, 64},
                          {13, 64}, {16, 56}, {19, 64}, {20, 64}, {21, 80}, {24, 64}, {26, 64}, {28, 40},
                          {30, 40}, {35, 40}, {36, 40}, {40, 40}, {41, 40}, {43, 48}, {0, 48},  {22, 48}};
    for (const Case &c : cases)
    {
        ULONG returned = 0;
        Payload p(kFilter, 0);
        // A zero length asks for the size; a short one is refused; a null buffer is invalid.
        EXPECT_EQ(kMoreData, Extended(c.id, SET, p, 0, &returned)) << c.id;
        EXPECT_EQ(c.size, returned) << c.id;
        EXPECT_EQ(kMoreData, Extended(c.id, SET, p, c.size - 1, &returned)) << c.id;
        EXPECT_EQ(E_INVALIDARG, Property(KSPROPERTYSETID_ExtendedCameraControl, c.id, SET, nullptr, c.size, &returned))
            << c.id;
    }
}

// Each row sends one SET and, when it succeeds, reads the control back through a separate GET. The
// value sits at offset 48 in both directions and the mode word at 32. Two kinds of refusal show
// up: E_INVALIDARG from the control's own checks, and 0xC000000D, an NTSTATUS for an invalid
// parameter passed on as it is, for a white balance value outside the range or off the step.
TEST_F(CameraControlsTest, ModeControlsStoreReportAndSignal)
{
    struct Case
    {
        const char *name;
        ULONG id;
        UINT32 pin;
        UINT64 flags;
        UINT32 mode;
        UINT64 value;
        HRESULT result;
        UINT64 readFlags; // GET Flags afterwards (when the SET succeeded)
        UINT64 readValue; // GET value at 48 afterwards
        // This column is compared for id 26 only. For ISO it separates two refusals: 150 on pin 2
        // fails and still signals once, while the filter pin fails without a signal, so the pin is
        // checked before the control takes up the request.
        UINT32 signals;   // one-shot events of the id
    };
    const Case cases[] = {
        {"wb manual 2500", 11, 0, 0x2, 1, 2500, S_OK, 0x2, 2500, 1},
        {"wb manual 2501 off the step", 11, 0, 0x2, 1, 2501, static_cast<HRESULT>(0xC000000D), 0, 0, 1},
        {"wb manual 7500", 11, 0, 0x2, 1, 7500, S_OK, 0x2, 7500, 1},
        {"wb 13000 above the maximum", 11, 0, 0x2, 1, 13000, static_cast<HRESULT>(0xC000000D), 0, 0, 1},
        {"wb manual with auto refused", 11, 0, 0x3, 1, 5000, E_INVALIDARG, 0, 0, 0},
        {"exposure manual", 12, 0, 0x2, 0, 20000, S_OK, 0x2, 20000, 1},
        {"exposure manual and lock refused", 12, 0, 0x6, 0, 20000, E_INVALIDARG, 0, 0, 0},
        {"zoom 1.5 stores factor 1", 24, kFilter, 0, 0, 0x18000, S_OK, 0, 0x10000, 0},
        {"zoom 2x", 24, kFilter, 0, 0, 0x20000, S_OK, 0, 0x20000, 0},
        {"zoom 62x above the maximum", 24, kFilter, 0, 0, 0x10000ull * 62, E_INVALIDARG, 0, 0, 0},
        {"zoom below 1x", 24, kFilter, 0, 0, 0x8000, E_INVALIDARG, 0, 0, 0},
        {"zoom on the video pin", 24, 1, 0, 0, 0x20000, E_INVALIDARG, 0, 0, 0},
        {"iso manual 400", 26, 2, (1ull << 55) | 1, 0, 400, S_OK, (1ull << 55) | 1, 400, 1},
        {"iso manual 150 off the steps", 26, 2, (1ull << 55) | 1, 0, 150, E_INVALIDARG, 0, 0, 1},
        {"iso on the filter pin", 26, kFilter, 1, 0, 0, E_INVALIDARG, 0, 0, 0},
    };
    for (const Case &c : cases)
    {
        // Signals add up over the table, so the count is taken before the SET and only the
        // difference is compared. Otherwise the second ISO row would see the first row's signal as
        // well.
        const UINT32 before = Controls()->GetSignalCount(c.id);
        Payload p(c.pin, c.flags);
        p.Put32(32, c.mode);
        std::memcpy(p.bytes + 48, &c.value, sizeof(c.value));
        ULONG returned = 0;
        EXPECT_EQ(c.result, Extended(c.id, SET, p, 64, &returned)) << c.name;
        // The mode controls complete through the 3A controller's completion hook, the others here.
        const UINT32 signalled = Controls()->GetSignalCount(c.id) - before;
        if (c.id == 26)
        {
            EXPECT_EQ(c.signals, signalled) << c.name;
        }
        if (c.result != S_OK)
            continue;
        // A fresh, zeroed payload makes sure that the flags and the value come from the GET and
        // not from what the SET left in its buffer. It keeps the row's pin because a control can
        // be bound to one: ISO answers on pin 2 and refuses the filter pin.
        Payload read(c.pin, 0);
        ASSERT_EQ(S_OK, Extended(c.id, GET, read, 64, &returned)) << c.name;
        EXPECT_EQ(64u, returned) << c.name;
        EXPECT_EQ(1u, read.U32(0)) << c.name;
        EXPECT_EQ(64u, read.U32(8)) << c.name;
        EXPECT_EQ(c.readFlags, read.U64(16)) << c.name;
        EXPECT_EQ(c.readValue, read.U64(48)) << c.name;
    }
    // A refused temperature is never stored.
    EXPECT_EQ(7500u, Ci3A()->GetExtendedControl(EXT_CONTROL_WHITE_BALANCE).value[0]);
}

TEST_F(CameraControlsTest, ModeControlCompletionFiresItsEvent)
{
    // An auto-reset event that starts unsignalled, so the wait further down can only succeed if
    // the transform sets it.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    KSEVENT descriptor{};
    descriptor.Set = KSEVENTSETID_ExtendedCameraControl;
    descriptor.Id = 11;
    descriptor.Flags = KSEVENT_TYPE_ONESHOT;
    KSEVENTDATA data{};
    data.NotificationType = KSEVENTF_EVENT_HANDLE;
    data.EventHandle.Event = event;
    ULONG returned = 0;
    // The registration has to precede the SET. It is a one-shot request for id 11, and the SET
    // below signals during the call, so a later registration would miss it.
    ASSERT_EQ(S_OK, m_mft->KsEvent(&descriptor, sizeof(descriptor), &data, sizeof(data), &returned));
    Payload p(0, 0x1);
    ASSERT_EQ(S_OK, Extended(11, SET, p, 64));
    // A timeout of zero polls without waiting: the event must already be set when KsProperty
    // returns. The white balance completion is therefore synchronous here, and moving it to
    // another thread would make this check fail.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
    CloseHandle(event);
}

// The extended-control events the transform answers are refused while the controller's driver event-control word
// is set (the driver raises them then); the asynchronous-control event is answered either way.
TEST_F(CameraControlsTest, ExtendedEventsAreRefusedWhileTheDriverRaisesThem)
{
    struct
    {
        GUID set;
        ULONG id;
        UINT32 word;
        HRESULT expected;
    } const cases[] = {
        {KSEVENTSETID_ExtendedCameraControl, 0, 0, S_OK},
        {KSEVENTSETID_ExtendedCameraControl, 0, 1, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {KSEVENTSETID_ExtendedCameraControl, 26, 1, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {KSEVENTSETID_ExtendedCameraControl, 11, 2, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {KSEVENTSETID_ExtendedCameraControl, 11, 0, S_OK},
        {KSEVENTSETID_CameraAsyncControl, 0, 1, S_OK},
    };
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    for (const auto &c : cases)
    {
        // The word is set before each registration, so a row doesn't depend on the one before it.
        // Words 1 and 2 both lead to a refusal, which shows that the test is for a non-zero word
        // and not for one particular bit.
        Ci3A()->SetDriverEventControl(c.word);
        KSEVENT descriptor{};
        descriptor.Set = c.set;
        descriptor.Id = c.id;
        descriptor.Flags = KSEVENT_TYPE_ONESHOT;
        KSEVENTDATA data{};
        data.NotificationType = KSEVENTF_EVENT_HANDLE;
        data.EventHandle.Event = event;
        ULONG returned = 0;
        EXPECT_EQ(c.expected, m_mft->KsEvent(&descriptor, sizeof(descriptor), &data, sizeof(data), &returned))
            << c.id << " word " << c.word;
    }
    // Back to zero, the value under which the transform answers these events itself.
    Ci3A()->SetDriverEventControl(0);
    CloseHandle(event);
}

TEST_F(CameraControlsTest, SceneEvIsoCapabilitiesAndFocus)
{
    Payload scene(0, 0);
    ASSERT_EQ(S_OK, Extended(7, GET, scene, 40));
    // The mask has the low eleven bits set, scene modes 0x1 to 0x400, plus bits 55 and 63. The
    // next request asks for 0x1000, bit 12, which lies outside the mask and is refused; 0x4 lies
    // inside it and is stored.
    EXPECT_EQ(0x80800000000007FFull, scene.U64(24));
    Payload outside(0, 0x1000);
    EXPECT_EQ(E_INVALIDARG, Extended(7, SET, outside, 40));
    Payload portrait(0, 0x4);
    EXPECT_EQ(S_OK, Extended(7, SET, portrait, 40));
    EXPECT_EQ(1u, Controls()->GetSignalCount(7));
    ASSERT_EQ(S_OK, Extended(7, GET, scene, 40));
    EXPECT_EQ(0x4u, scene.U64(16));
    Payload ev(0, 1);
    const INT32 two = 2;
    // The compensation value of this 56-byte control is a signed word at offset 44, after three
    // words at 32, 36 and 40. It doesn't sit at 48, where the 64-byte mode controls keep theirs.
    std::memcpy(ev.bytes + 44, &two, sizeof(two));
    EXPECT_EQ(S_OK, Extended(16, SET, ev, 56));
    EXPECT_EQ(1u, Controls()->GetSignalCount(16));
    Payload evRead(0, 0);
    ASSERT_EQ(S_OK, Extended(16, GET, evRead, 56));
    EXPECT_EQ(2u, evRead.U32(44));

    // Flag 0x100 together with 0x2 is the combination a camera with focus refuses, while the same
    // flag with 0x1 is accepted below. A camera without focus answers "not supported" whatever the
    // flags, so the refusal itself tells which branch applies.
    Payload focus(0, 0x2 | 0x100);
    const HRESULT refused = Extended(13, SET, focus, 64);
    if (Ci3A()->SupportsFocus())
    {
        EXPECT_EQ(E_INVALIDARG, refused);
        Payload ok(0, 0x101);
        EXPECT_EQ(S_OK, Extended(13, SET, ok, 64));
    }
    else
        EXPECT_EQ(kNotSupported, refused);

    Payload caps(0, 0);
    ULONG returned = 0;
    ASSERT_EQ(S_OK, Extended(21, GET, caps, 80, &returned));
    EXPECT_EQ(80u, returned);
    EXPECT_EQ(12u, caps.U32(48));
    const UINT32 count = caps.U32(36);
    EXPECT_EQ(Ci3A()->SupportsFocus() ? 2u : 1u, count);
    // This length covers a 16-byte record header and one 16-byte entry per control: 32 bytes for
    // one control and 48 for two. The returned length is 80 in both cases, which is the 32-byte
    // property header plus room for two entries, so a reader has to go by this field and not by
    // the length of the buffer.
    EXPECT_EQ((count + 1) * 16, caps.U32(32));
}

// The region record starts at offset 32 with its own size and its control count, and has a 16-byte
// header before 16-byte entries. With a request of 64 bytes it can be at most 32 bytes long. So 8
// is below the header, 200 passes the end, four controls would need 16 + 4 * 16 = 80 bytes, and
// one control needs 16 + 16 = 32 and just fits.
TEST_F(CameraControlsTest, RegionOfInterestRecordChecks)
{
    struct Case
    {
        const char *name;
        UINT32 recordSize;
        UINT32 count;
        UINT64 flags;
        ULONG length;
        HRESULT result;
        UINT32 regions;
    };
    const Case cases[] = {
        {"record of 8 bytes", 8, 0, 0, 64, E_INVALIDARG, 0},
        {"record larger than the data", 200, 1, 0, 64, E_INVALIDARG, 0},
        {"more controls than the record holds", 32, 4, 0, 64, E_INVALIDARG, 0},
        {"one control", 32, 1, 0, 64, S_OK, 1},
        {"cancel keeps the bytes, no regions", 32, 1, 0x8000000000000000ull, 64, S_OK, 0},
    };
    for (const Case &c : cases)
    {
        Payload p(0, c.flags);
        p.Put32(32, c.recordSize);
        p.Put32(36, c.count);
        p.Put32(48, 12);
        EXPECT_EQ(c.result, Extended(22, SET, p, c.length)) << c.name;
        if (c.result == S_OK)
        {
            // Compared only after a success. The last row sets bit 63, the cancel flag: the SET
            // succeeds and the record is kept, but the number of regions in force drops to zero.
            EXPECT_EQ(c.regions, Controls()->GetRegionCount()) << c.name;
        }
    }
    EXPECT_EQ(32u, Controls()->GetRegionRecord().size());
    Payload read(0, 0);
    ULONG returned = 0;
    // The size a GET asks for follows the stored record: 32 bytes of header plus the 32 bytes kept
    // from the last SET make 64. The id 12 at offset 48 comes back from that record even though
    // the regions were cancelled, while the count is reported as zero.
    EXPECT_EQ(kMoreData, Extended(22, GET, read, 0, &returned));
    EXPECT_EQ(64u, returned);
    ASSERT_EQ(S_OK, Extended(22, GET, read, 64, &returned));
    EXPECT_EQ(12u, read.U32(48));
    EXPECT_EQ(0u, read.U32(36)) << "the cancel reported zero regions";
}

TEST_F(CameraControlsTest, DigitalWindowAndCapabilities)
{
    Payload small(kFilter, 0);
    // The window's size is a fraction of the frame with 0x1000000 as the whole, so 0x100000 asks
    // for one sixteenth. The origin at 32 and 36 stays zero. The GET that follows still answers
    // the whole frame, so the refused SET left no trace.
    small.Put32(40, 0x100000);
    // The 3A controller keeps the window on this unit; a SET while not streaming is refused first.
    const HRESULT notRunning = Extended(43, SET, small, 48);
    EXPECT_TRUE(notRunning == static_cast<HRESULT>(0xC0350058) || notRunning == E_INVALIDARG);
    Payload read(kFilter, 0);
    ASSERT_EQ(S_OK, Extended(43, GET, read, 48));
    EXPECT_EQ(0x1000000u, read.U32(40)) << "the whole frame";

    ULONG returned = 0;
    Payload caps(0, 0);
    EXPECT_EQ(kMoreData, Extended(42, GET, caps, 0, &returned));
    const UINT32 sizes = m_mft->GetPreviewFrameSizeCount();
    // One 40-byte block for the header, the size and the count, then one 40-byte block for each
    // preview size, limited to 15. Three sizes give (3 + 1) * 40 = 160 bytes, and the largest
    // answer is 640.
    EXPECT_EQ((std::min<UINT32>(sizes, 15) + 1) * 40, returned);
    // The payload has 256 bytes, enough for five sizes at (5 + 1) * 40 = 240. With more sizes the
    // size query above is all that is checked, since a full GET would not fit the buffer.
    if (returned <= sizeof(caps.bytes))
    {
        ASSERT_EQ(S_OK, Extended(42, GET, caps, returned, &returned));
        EXPECT_EQ(sizes, caps.U32(36));
    }
}

// The effects (the effect-level set, video HDR, eye-gaze correction, background segmentation, the digital window)
// are off on a module of type 5; the other controls stay.
TEST_F(CameraControlsTest, EffectPropertiesFollowTheModuleType)
{
    struct Case
    {
        const GUID *set;
        ULONG id;
        BYTE moduleType;
        bool supported;
    } cases[] = {
        {&KSPROPERTYSETID_ExtendedCameraControl, 30, 5, false},
        {&KSPROPERTYSETID_ExtendedCameraControl, 40, 5, false},
        {&KSPROPERTYSETID_ExtendedCameraControl, 41, 5, false},
        {&KSPROPERTYSETID_ExtendedCameraControl, 43, 5, false},
        {&kEffectLevelSet, 0, 5, false},
        {&KSPROPERTYSETID_ExtendedCameraControl, 24, 5, true},
        {&KSPROPERTYSETID_ExtendedCameraControl, 40, 4, true},
        {&KSPROPERTYSETID_ExtendedCameraControl, 40, 6, true},
        {&kEffectLevelSet, 0, 0, true},
    };
    // Byte 161 of the module information is the module type that the effect check reads. It is
    // saved because the rows overwrite it in place, and it is restored once the GET at the end has
    // run against type 5.
    const BYTE kept = m_mft->m_moduleInfo[161];
    for (const Case &c : cases)
    {
        m_mft->m_moduleInfo[161] = c.moduleType;
        KSPROPERTY property{};
        property.Set = *c.set;
        property.Id = c.id;
        // Asks the predicate directly, so a row needs no valid payload and changes no control.
        // Types 0, 4 and 6 keep the effects, which makes 5 the one value among those tried that
        // switches them off, and zoom, id 24, stays available even there.
        EXPECT_EQ(c.supported, m_mft->IsEffectPropertySupported(&property)) << c.id << " type " << int(c.moduleType);
    }
    // The eye-gaze GET answers "not supported" on such a module.
    m_mft->m_moduleInfo[161] = 5;
    Payload gaze(0, 0);
    EXPECT_EQ(kNotSupported, Extended(40, GET, gaze, 40));
    m_mft->m_moduleInfo[161] = kept;
}

// Eye-gaze correction and background segmentation run on the effects object, each giving way to the effects it
// cannot run beside.
TEST_F(CameraControlsTest, EyeGazeAndBackgroundSegmentationRunOnTheEffectsObject)
{
    CAdvCIYoqa *effects = m_mft->GetExtControl()->GetYoqaControl();
    ASSERT_NE(nullptr, effects);
    struct Step
    {
        ULONG id, flags;
        UINT64 value;
        UINT32 version;
        HRESULT result;
        UINT64 flagsRead; // the GET of the same id afterwards
    } steps[] = {
        {40, SET, 1, 1, S_OK, 1},    // eye-gaze correction on
        {41, SET, 1, 1, S_FALSE, 0}, // segmentation waits while eye-gaze correction is on
        {40, SET, 1, 2, E_INVALIDARG, 1}, {40, SET, 0, 1, S_OK, 0}, {41, SET, 2, 1, S_OK, 2}, // the second variant
        {40, SET, 1, 1, S_FALSE, 0}, // eye-gaze correction waits while segmentation is on
        {41, SET, 1, 1, S_OK, 1},         {41, SET, 0, 1, S_OK, 0},
    };
    // The steps form one sequence. With eye-gaze correction on, segmentation answers S_FALSE and
    // reads back 0: the request was understood but not applied. A version 2 request is refused and
    // leaves the correction on. Once the correction is off, segmentation takes value 2, holds the
    // correction back in turn, and changes from 2 to 1 without being switched off in between.
    for (const Step &s : steps)
    {
        Payload set(0, s.value, s.version);
        EXPECT_EQ(s.result, Extended(s.id, s.flags, set, 40)) << s.id << " " << s.value;
        Payload read(0, 0);
        ULONG returned = 0;
        ASSERT_EQ(S_OK, Extended(s.id, GET, read, 40, &returned)) << s.id;
        EXPECT_EQ(s.flagsRead, read.U64(16)) << s.id << " " << s.value;
        // The capability is 1 after each step, also when the other effect holds this one back. A
        // client therefore can't tell from the capability whether a SET will take effect, only
        // from S_FALSE or a GET.
        EXPECT_EQ(1u, read.U64(24)) << s.id;
        EXPECT_EQ(40u, returned);
    }
    // Face beautification also holds eye-gaze correction back.
    ASSERT_EQ(S_OK, effects->UpdateFaceBeautify(1, 1));
    // The beautification switched on just above holds the correction back with S_FALSE, the same
    // answer segmentation gets. It has to be switched off again before the segmentation part, so
    // that face centering alone is the reason for the next S_FALSE.
    Payload gaze(0, 1);
    EXPECT_EQ(S_FALSE, Extended(40, SET, gaze, 40));
    effects->UpdateFaceBeautify(0, 0);
    // Face centering holds segmentation back.
    effects->UpdateFaceCentering(1, 0);
    Payload segmentation(0, 1);
    EXPECT_EQ(S_FALSE, Extended(41, SET, segmentation, 40));
    effects->UpdateFaceCentering(0, 0);
}

// The effect-level set is the effects object's face beautification: the GET reports its switch and level, the SET
// takes levels 1 to 3 in version 1 and gives way while eye-gaze correction is on.
TEST_F(CameraControlsTest, EffectLevelSetBeautifiesOnTheEffectsObject)
{
    CAdvCIYoqa *effects = m_mft->GetExtControl()->GetYoqaControl();
    ASSERT_NE(nullptr, effects);
    // Builds a 64-byte request with the version at 0, the flags at 16 and the level at 32. The
    // rest is filled with 0xEE, so a size or capability that the GET fails to write reads as
    // garbage and not as a plausible zero.
    auto block = [](UINT32 version, UINT64 flags, UINT32 level) {
        std::vector<BYTE> b(64, 0xEE);
        std::memcpy(b.data(), &version, 4);
        std::memcpy(b.data() + 16, &flags, 8);
        std::memcpy(b.data() + 32, &level, 4);
        return b;
    };
    ULONG returned = 0;
    std::vector<BYTE> read = block(0, 0, 0);
    ASSERT_EQ(S_OK, Property(kEffectLevelSet, 0, GET, read.data(), 64, &returned));
    EXPECT_EQ(64u, returned);
    UINT64 flags = 0, capability = 0;
    UINT32 size = 0, level = 0;
    std::memcpy(&size, read.data() + 8, 4);
    std::memcpy(&flags, read.data() + 16, 8);
    std::memcpy(&capability, read.data() + 24, 8);
    std::memcpy(&level, read.data() + 32, 4);
    EXPECT_EQ(64u, size);
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(1u, capability);
    EXPECT_EQ(2u, level); // the initial level
    // Length: 0 asks for the size, one byte short is refused.
    EXPECT_EQ(static_cast<HRESULT>(0x800700EA), Property(kEffectLevelSet, 0, GET, read.data(), 0, &returned));
    EXPECT_EQ(64u, returned);
    EXPECT_EQ(static_cast<HRESULT>(0x800700EA), Property(kEffectLevelSet, 0, GET, read.data(), 63, &returned));
    // The three refusals are level 0, level 4 and version 2, and each leaves the switch off and
    // the level at 2. The accepted rows then show that the level is stored with the switch:
    // switching off with level 1 turns beautification off and keeps 1 as the level.
    const struct
    {
        UINT32 version;
        UINT64 flags;
        UINT32 level;
        HRESULT result;
        UINT32 beautify, levelAfter;
    } steps[] = {
        {1, 1, 0, E_INVALIDARG, 0, 2}, {1, 1, 4, E_INVALIDARG, 0, 2}, {2, 1, 3, E_INVALIDARG, 0, 2},
        {1, 1, 3, S_OK, 1, 3},         {1, 1, 1, S_OK, 1, 1},         {1, 0, 1, S_OK, 0, 1},
    };
    for (const auto &step : steps)
    {
        std::vector<BYTE> set = block(step.version, step.flags, step.level);
        EXPECT_EQ(step.result, Property(kEffectLevelSet, 0, SET, set.data(), 64, &returned))
            << step.version << " " << step.flags << " " << step.level;
        EXPECT_EQ(step.beautify, effects->GetBeautify()) << step.level;
        EXPECT_EQ(step.levelAfter, effects->GetBeautifyLevel()) << step.level;
    }
    std::vector<BYTE> on = block(1, 1, 3);
    ASSERT_EQ(S_OK, Property(kEffectLevelSet, 0, SET, on.data(), 64, &returned));
    read = block(0, 0, 0);
    ASSERT_EQ(S_OK, Property(kEffectLevelSet, 0, GET, read.data(), 64, &returned));
    std::memcpy(&flags, read.data() + 16, 8);
    std::memcpy(&level, read.data() + 32, 4);
    EXPECT_EQ(1u, flags);
    EXPECT_EQ(3u, level);
    // Beautification goes off first so that eye-gaze correction can be switched on, and so that
    // the zero checked after the S_FALSE shows the SET really was held back.
    effects->UpdateFaceBeautify(0, 3);
    // Eye-gaze correction holds beautification back.
    ASSERT_EQ(S_OK, effects->UpdateEyegazeCorrection(1));
    EXPECT_EQ(S_FALSE, Property(kEffectLevelSet, 0, SET, on.data(), 64, &returned));
    EXPECT_EQ(0u, effects->GetBeautify());
    effects->UpdateEyegazeCorrection(0);
}

// The focus lock of a camera without focus: its GET answers the lock bit, a SET that would change it is not
// supported and a SET that changes nothing succeeds; with focus the lock moves the lens to its locked position.
TEST_F(CameraControlsTest, TheFocusLockOfACameraWithoutFocusAnswersItsBit)
{
    // The loop overrides whether the controller has focus, so the real answer is kept as 0 or 1
    // and put back at the end.
    const UINT32 available = Ci3A()->SupportsFocus() ? 1 : 0;
    struct Case
    {
        UINT32 focus;
        UINT32 value;
        HRESULT result;
    } const cases[] = {{0, 0, S_OK}, {0, 1, static_cast<HRESULT>(0x80070032)}, {1, 1, S_OK}, {1, 0, S_OK}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.focus * 10 + c.value);
        Ci3A()->SetFocusAvailability(c.focus);
        ULONG returned = 0;
        // Starts at 7, a value the lock bit can't have, so a GET that succeeds without writing
        // anything is caught.
        UINT32 read = 7;
        EXPECT_EQ(S_OK, Property(kLockSet, 2, GET, &read, 4, &returned));
        EXPECT_EQ(4u, returned);
        // This expression gives the bit left by the previous row and holds for this table order
        // only. The lock is set by the third row alone, with focus 1 and value 1, so the fourth
        // row, focus 1 and value 0, is the one that reads 1 before it clears the lock. Adding or
        // moving rows means working it out again.
        EXPECT_EQ(c.focus != 0 && c.value == 0 ? 1u : 0u, read) << "the bit the previous case left";
        UINT32 value = c.value;
        returned = 0;
        EXPECT_EQ(c.result, Property(kLockSet, 2, SET, &value, 4, &returned));
        // The length is 4 for the refused row as well, and it was cleared before the SET, so the
        // refusal still reports the size of the value.
        EXPECT_EQ(4u, returned);
    }
    Ci3A()->SetFocusAvailability(available);
}

// The two effect switches are the effects object's feature bits 3 (A) and 6 (B): the GET reports the switch, a
// version-1 SET sets it, another version is refused; the lengths follow the 40-byte record.
TEST_F(CameraControlsTest, EffectSwitchesSetTheEffectsObjectsFeatureBits)
{
    CAdvCIYoqa *effects = m_mft->GetExtControl()->GetYoqaControl();
    ASSERT_NE(nullptr, effects);
    struct Switch
    {
        const char *name;
        const GUID *set;
        // Reads the switch straight from the effects object, so a SET is checked against the
        // object that does the work and not only against the GET of the same property.
        std::function<UINT32()> bit;
    } const switches[] = {{"A", &kEffectSwitchA, [effects] { return effects->GetBit3(); }},
                          {"B", &kEffectSwitchB, [effects] { return effects->GetPrivacy(); }}};
    auto record = [](UINT32 version, UINT64 flags) {
        std::vector<BYTE> b(40, 0xEE);
        std::memcpy(b.data(), &version, 4);
        std::memcpy(b.data() + 16, &flags, 8);
        return b;
    };
    auto flagsOf = [](const std::vector<BYTE> &b) {
        UINT64 flags = 0;
        std::memcpy(&flags, b.data() + 16, 8);
        return flags;
    };
    for (const Switch &sw : switches)
    {
        SCOPED_TRACE(sw.name);
        ULONG returned = 7;
        std::vector<BYTE> b = record(0, 0);
        EXPECT_EQ(static_cast<HRESULT>(0x800700EA), Property(*sw.set, 0, GET, b.data(), 0, &returned));
        EXPECT_EQ(40u, returned);
        EXPECT_EQ(static_cast<HRESULT>(0x800700EA), Property(*sw.set, 0, GET, b.data(), 39, &returned));
        EXPECT_EQ(E_INVALIDARG, Property(*sw.set, 0, GET, nullptr, 40, &returned));
        // The record is assigned inside the argument so that its storage outlives the call.
        // Version 2 is refused for the SET, whereas the GETs below pass version 0 and succeed: the
        // version matters only when something is to be changed.
        EXPECT_EQ(E_INVALIDARG, Property(*sw.set, 0, SET, (b = record(2, 1)).data(), 40, &returned));
        EXPECT_EQ(0u, sw.bit()) << "another version changes nothing";
        ASSERT_EQ(S_OK, Property(*sw.set, 0, SET, (b = record(1, 1)).data(), 40, &returned));
        EXPECT_EQ(40u, returned);
        EXPECT_EQ(1u, sw.bit());
        b = record(0, 0);
        ASSERT_EQ(S_OK, Property(*sw.set, 0, GET, b.data(), 40, &returned));
        EXPECT_EQ(1u, flagsOf(b));
        UINT32 size = 0;
        std::memcpy(&size, b.data() + 8, 4);
        EXPECT_EQ(40u, size);
        ASSERT_EQ(S_OK, Property(*sw.set, 0, SET, (b = record(1, 0)).data(), 40, &returned));
        EXPECT_EQ(0u, sw.bit());
        // The record is filled with the opposite of the expected answer: flag 1 here, where the
        // switch is off, and flag 0 before the earlier GET, where it is on. A GET that left the
        // flags alone would fail in both places.
        b = record(0, 1);
        ASSERT_EQ(S_OK, Property(*sw.set, 0, GET, b.data(), 40, &returned));
        EXPECT_EQ(0u, flagsOf(b));
    }
}

// The digital window on a unit whose 3A controller keeps it: automatic face framing turns face centering on and
// hands the controller the whole picture in mode 1; a manual window turns it off; the GET reports the mode.
TEST_F(CameraControlsTest, DigitalWindowFramesTheFaceOrTakesTheManualWindow)
{
    CAdvCIYoqa *effects = m_mft->GetExtControl()->GetYoqaControl();
    ASSERT_NE(nullptr, effects);
    // This test is about units whose controller keeps the window. On kind 5 the transform keeps it
    // itself, which DigitalWindowTheTransformKeeps covers by changing the platform record.
    ASSERT_NE(5u, DmftGlobals().platform.UnitKind());
    const UINT32 state = m_mft->m_dwState.load();
    // Puts the transform in the state in which the controller accepts a window without starting
    // any stream. DigitalWindowAndCapabilities shows a SET being refused when this is not done.
    // The old state goes back at the end.
    m_mft->m_dwState = 2;
    Payload automatic(kFilter, 1);
    ASSERT_EQ(S_OK, Extended(43, SET, automatic, 48));
    EXPECT_EQ(1u, effects->GetFraming());
    Payload read(kFilter, 0);
    ASSERT_EQ(S_OK, Extended(43, GET, read, 48));
    EXPECT_EQ(1u, read.U64(16)) << "automatic framing";
    EXPECT_EQ(0x1000000u, read.U32(40));

    Payload manual(kFilter, 0);
    // The origin is at 0x400000, one quarter across, and 0x200000, one eighth down, and the window
    // is 0x800000, half the frame. A quarter plus a half stays below 1, so the window lies inside
    // the picture, and three different numbers reveal swapped fields.
    manual.Put32(32, 0x400000);
    manual.Put32(36, 0x200000);
    manual.Put32(40, 0x800000);
    ASSERT_EQ(S_OK, Extended(43, SET, manual, 48));
    EXPECT_EQ(0u, effects->GetFraming());
    ASSERT_EQ(S_OK, Extended(43, GET, read, 48));
    EXPECT_EQ(0u, read.U64(16)) << "manual window";
    EXPECT_EQ(0x400000u, read.U32(32));
    EXPECT_EQ(0x200000u, read.U32(36));
    EXPECT_EQ(0x800000u, read.U32(40));

    // Automatic framing is refused while background segmentation runs, and so is another mode.
    effects->UpdateBackgroundSegmentation(1);
    // The refusal also has to leave framing off. Segmentation and face centering exclude each
    // other in both directions: EyeGazeAndBackgroundSegmentationRunOnTheEffectsObject checks the
    // other one.
    EXPECT_EQ(E_INVALIDARG, Extended(43, SET, automatic, 48));
    EXPECT_EQ(0u, effects->GetFraming());
    effects->UpdateBackgroundSegmentation(0);
    Payload other(kFilter, 2);
    EXPECT_EQ(E_INVALIDARG, Extended(43, SET, other, 48));
    m_mft->m_dwState = state;
}

// Where the transform keeps the window (unit kind 5), automatic framing makes the whole picture its window.
TEST_F(CameraControlsTest, DigitalWindowTheTransformKeeps)
{
    CAdvCIYoqa *effects = m_mft->GetExtControl()->GetYoqaControl();
    ASSERT_NE(nullptr, effects);
    // The platform record is global to the process, so the whole of it is copied before its first
    // four bytes, the unit kind, are overwritten with 5. Assigning the copy back at the end keeps
    // later tests on the real kind.
    const DmftPlatformRecord platform = DmftGlobals().platform;
    const UINT32 five = 5;
    std::memcpy(DmftGlobals().platform.bytes, &five, sizeof(five));
    Payload manual(kFilter, 0);
    manual.Put32(32, 0x100000);
    manual.Put32(36, 0x100000);
    manual.Put32(40, 0xC00000);
    ASSERT_EQ(S_OK, Extended(43, SET, manual, 48)) << "the transform's window needs no running stream";
    Payload read(kFilter, 0);
    ASSERT_EQ(S_OK, Extended(43, GET, read, 48));
    EXPECT_EQ(0u, read.U64(16));
    EXPECT_EQ(0xC00000u, read.U32(40));
    Payload automatic(kFilter, 1);
    ASSERT_EQ(S_OK, Extended(43, SET, automatic, 48));
    EXPECT_EQ(1u, effects->GetFraming());
    // The manual window of 0xC00000, three quarters, at an origin of 0x100000 is gone after
    // switching to automatic framing: the origin reads 0 and the size 0x1000000. The earlier
    // manual window isn't remembered, so the test sends it again to return to it.
    ASSERT_EQ(S_OK, Extended(43, GET, read, 48));
    EXPECT_EQ(1u, read.U64(16));
    EXPECT_EQ(0u, read.U32(32));
    EXPECT_EQ(0x1000000u, read.U32(40));
    ASSERT_EQ(S_OK, Extended(43, SET, manual, 48));
    EXPECT_EQ(0u, effects->GetFraming()) << "a manual window ends face centering";
    DmftGlobals().platform = platform;
}

TEST_F(CameraControlsTest, PhotoModeAndStillControls)
{
    Payload history(2, 1);
    // One frame more than the image pin can keep, which the transform answers with E_NOTIMPL. It
    // doesn't signal: the count checked after the valid request is 1, although two SETs of this id
    // have been sent by then.
    history.Put32(32, CImageOutPin::GetMaxHistoryFrames() + 1);
    EXPECT_EQ(E_NOTIMPL, Extended(0, SET, history, 48));
    Payload sequence(2, 1);
    sequence.Put32(32, 2);
    // Offset 40 selects the kind of sequence, 1 for the variable one, as the photo mode test
    // further down uses it. Offset 32 is the number of history frames, and the GET adds the
    // maximum at 36.
    sequence.Put32(40, 1);
    ULONG returned = 0;
    ASSERT_EQ(S_OK, Extended(0, SET, sequence, 48, &returned));
    EXPECT_EQ(48u, returned);
    EXPECT_EQ(1u, Controls()->GetSignalCount(0));
    Payload read(2, 0);
    ASSERT_EQ(S_OK, Extended(0, GET, read, 48));
    EXPECT_EQ(1u, read.U64(16));
    EXPECT_EQ(2u, read.U32(32));
    EXPECT_EQ(CImageOutPin::GetMaxHistoryFrames(), read.U32(36));
    Payload wrongPin(1, 0);
    EXPECT_EQ(kNotSupported, Extended(0, GET, wrongPin, 48));

    // Photo frame rate and the confirmation go to the driver after the transform; secure mode needs a driver pin.
    Payload rate(2, 0);
    // The time goes in at offset 32 and the number of frames at 36, so 2 and 10 give the pin 10 /
    // 2 = 5 frames per second.
    rate.Put32(32, 2);
    rate.Put32(36, 10);
    EXPECT_EQ(S_OK, Extended(2, SET, rate, 40));
    EXPECT_EQ(5u, m_mft->GetImagePin()->GetPhotoFrameRate()) << "10 frames per 2 seconds";
    Payload secure(0, 2);
    EXPECT_EQ(kNotSupported, Extended(36, SET, secure, 40));
    const std::vector<LogEntry> log = DriverLog();
    // Both photo-mode SETs reached the driver (the history check follows the driver's answer), then the rate.
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ(0u, log[0].id);
    EXPECT_EQ(0u, log[1].id);
    EXPECT_EQ(2u, log[2].id);
}

// HDR runs while the HDR object captures, which needs the computational-photography library, and the face object
// exists only with the vision and effects libraries: these run in a copy of this program beside the stand-ins.
class ControlsBesideLibraries : public CameraControlsTest
{
  protected:
    // Turning capture on follows a fixed order: the media type of the image pin, then the
    // configuration whose first word is 1, then the start. Turning it off ignores the result of
    // the stop, because callers also use it to clear the state when nothing is capturing, and
    // checks IsCapturing instead. An assertion that fails in here ends this helper, not the test
    // that called it.
    void SetHdrCapture(bool on)
    {
        CAdvCIHDR *hdr = m_mft->GetExtControl()->GetHdrControl();
        ASSERT_NE(nullptr, hdr);
        if (!on)
        {
            (void)hdr->StopCapture();
            ASSERT_FALSE(hdr->IsCapturing());
            return;
        }
        ComPtr<IMFMediaType> type;
        MFCreateMediaType(type.GetAddressOf());
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
        // The media type packs the frame size into one 64-bit value with the width in the upper
        // half, so this is 64 by 32.
        type->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{64} << 32) | 32);
        ASSERT_EQ(S_OK, hdr->SetMediaType(PINNAME_IMAGE, type.Get()));
        const UINT32 config[4] = {1, 0, 0, 0};
        ASSERT_EQ(S_OK, hdr->SetConfig(config));
        ASSERT_EQ(S_OK, hdr->StartCapture());
        ASSERT_TRUE(hdr->IsCapturing());
    }
    // The result of SetConfig is dropped because the state afterwards is what counts: the object
    // must report itself active exactly when it was asked to be.
    void SetLowLightConfigured(bool on)
    {
        CAdvCIULL *ull = m_mft->GetExtControl()->GetUllControl();
        ASSERT_NE(nullptr, ull);
        const UINT32 config[4] = {on ? 1u : 0u, 0, 0, 0};
        (void)ull->SetConfig(config, nullptr);
        ASSERT_EQ(on, ull->IsActive());
    }
    // The control goes in as a raw byte block, the form SetObjectControl takes, so the structure
    // is filled first and then copied. Switching off sets the object count and the state to zero
    // and leaves the region in place.
    void SetObjectTracking(bool on)
    {
        BYTE block[sizeof(ObjectTrackingControl)] = {};
        ObjectTrackingControl control = {};
        control.objectCount = on ? 1 : 0;
        control.state = on ? 1 : 0;
        control.region = {8, 8, 32, 32};
        std::memcpy(block, &control, sizeof(control));
        ASSERT_EQ(S_OK, m_mft->GetExtControl()->SetObjectControl(block));
        ASSERT_EQ(on, m_mft->GetExtControl()->IsObjectTrackingOn());
    }
};

// The frame-callback registration reaches the face object with the next output state change.
TEST_F(ControlsBesideLibraries, TheFaceObjectHearsTheFrameCallbackRegistration)
{
    if (!features_test::BesideLibraries())
        GTEST_SKIP() << "runs only beside the stand-in libraries";
    CAdvCIFace *face = m_mft->GetExtControl()->GetFaceControl();
    ASSERT_NE(nullptr, face);
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, m_mft->GetOutputAvailableType(0, 0, type.GetAddressOf()));
    // This first state change, made before any registration, shows that the face object starts
    // with the flag at zero. It reuses the same type and the same stop state as the second call,
    // so the registration is the one thing that differs between the two.
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Stop, 0));
    EXPECT_EQ(0u, face->GetForcedDisable());
    BYTE callback[112] = {};
    const UINT32 one = 1;
    const UINT64 value = 0x1234;
    std::memcpy(callback, &one, 4);
    std::memcpy(callback + 32, &one, 4);
    std::memcpy(callback + 40, &value, 8);
    ULONG returned = 0;
    // The SET alone only stores the flag at offset 32 and the value at 40 in the transform. The
    // face object gets them with the next SetOutputStreamState, even though that call moves to the
    // state the stream is already in.
    ASSERT_EQ(S_OK, Property(kFrameCallbackSet, 0, SET, callback, 112, &returned));
    ASSERT_EQ(S_OK, m_mft->SetOutputStreamState(0, type.Get(), DeviceStreamState_Stop, 0));
    EXPECT_EQ(1u, face->GetForcedDisable());
    EXPECT_EQ(value, face->GetForcedDisableValue());
}

// Starts the second copy of the program, filtered to the fixture above. This test belongs to
// ControlsBesideTheLibraries, which the filter "ControlsBesideLibraries.*" doesn't match, and it
// also skips itself there, so the copy can't start a further one.
TEST(ControlsBesideTheLibraries, RunsTheCopyBesideTheStandIns)
{
    if (features_test::BesideLibraries())
        GTEST_SKIP() << "runs the copy beside the libraries";
    features_test::RunBesideLibraries(
        {{ORVEX_CP_LIBRARY, "libka_cp64.so"}, {ORVEX_YOQA_TEST, "yoqa.so"}, {ORVEX_RVK_RECORDER, "rvk64.so"}},
        "ControlsBesideLibraries.*");
}

TEST_F(ControlsBesideLibraries, FeatureConflictTable)
{
    if (!features_test::BesideLibraries())
        GTEST_SKIP() << "runs only beside the stand-in library";
    struct Case
    {
        const char *name;
        UINT32 feature;
        // The columns before the result describe what is already running, in this order. The last
        // two differ: tracking sets the 3A controller's conflict flag, which stops feature 12,
        // while trackingObject starts real object tracking, which stops feature 11.
        bool advancedPhoto, sequence, warmStart, exposureFeature, hdr, lowLight, tracking, trackingObject;
        HRESULT result;
        std::vector<UINT32> switchedOff; // Data1 of the sets the driver got zero SETs on, in order
    };
    // These are the first GUID fields the driver's log records. The order in the expected lists
    // matters: a photo sequence that meets all three running switches off HDR, then the exposure
    // feature, then low light.
    const UINT32 hdrSet = 0xde06d635, exposureSet = 0x71811f15, lowLightSet = 0xbc2851d0;
    const Case cases[] = {
        {"sequence while advanced photo", 0, true, false, false, false, false, false, false, false, E_FAIL, {}},
        {"sequence switches off all three",
         0,
         false,
         false,
         false,
         true,
         true,
         true,
         false,
         false,
         S_OK,
         {hdrSet, exposureSet, lowLightSet}},
        {"sequence with nothing running", 0, false, false, false, false, false, false, false, false, S_OK, {}},
        {"hdr during a sequence", 3, false, true, false, false, false, false, false, false, E_FAIL, {}},
        {"hdr after warm start", 3, false, false, true, false, false, false, false, false, E_FAIL, {}},
        {"hdr switches off low light", 3, false, false, false, false, false, true, false, false, S_OK, {lowLightSet}},
        {"low light while hdr", 5, false, false, false, false, true, false, false, false, E_FAIL, {}},
        {"low light while hdr is only switched on",
         5,
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         S_OK,
         {}},
        {"low light with the exposure feature", 5, false, false, false, true, false, false, false, false, E_FAIL, {}},
        {"flash while hdr", 7, false, false, false, false, true, false, false, false, E_FAIL, {}},
        {"flash switches off low light", 7, false, false, false, false, false, true, false, false, S_OK, {lowLightSet}},
        {"roi without tracking", 11, false, true, true, true, true, true, false, false, S_OK, {}},
        {"roi while objects are tracked", 11, false, false, false, false, false, false, false, true, E_FAIL, {}},
        {"tracking region while the 3A conflicts",
         12,
         false,
         false,
         false,
         false,
         false,
         false,
         true,
         false,
         E_FAIL,
         {}},
        {"advanced photo in a sequence", 13, false, true, false, false, false, false, false, false, E_FAIL, {}},
        {"advanced photo alone", 13, false, false, false, false, false, false, false, false, S_OK, {}},
        {"an unchecked feature", 4, true, true, true, true, true, true, true, true, S_OK, {}},
    };
    for (const Case &c : cases)
    {
        // Each row first takes everything down and then builds up its own state, so nothing
        // carries over from the row before. Warm start, id 4 on pin 2, has to be off before
        // advanced photo is switched on through id 33, as the conflict rules apply to these
        // requests too.
        ULONG returned = 0, zero = 0;
        // Advanced photo first, while nothing it conflicts with runs; then the other features.
        m_mft->SetPhotoSequenceModes(0, 0);
        Ci3A()->SetExposureFeatureMode(0);
        SetHdrCapture(false);
        SetLowLightConfigured(false);
        Payload noWarmStart(2, 0);
        ASSERT_EQ(S_OK, Extended(4, SET, noWarmStart, 40));
        Payload advanced(0, c.advancedPhoto ? 1 : 0);
        ASSERT_EQ(S_OK, Extended(33, SET, advanced, 40)) << c.name;
        EXPECT_EQ(c.advancedPhoto, Controls()->IsAdvancedPhotoActive());
        m_mft->SetPhotoSequenceModes(c.sequence ? 1 : 0, 0);
        Payload warm(2, c.warmStart ? 1 : 0);
        ASSERT_EQ(S_OK, Extended(4, SET, warm, 40));
        Ci3A()->SetExposureFeatureMode(c.exposureFeature ? 1 : 0);
        Ci3A()->SetTrackingConflict(c.tracking ? 1 : 0);
        SetHdrCapture(c.hdr);
        SetLowLightConfigured(c.lowLight);
        SetObjectTracking(c.trackingObject);
        // What the HDR and low-light sets last stored is the opposite: the feature objects answer whether they run.
        Controls()->SetRunningFeatures(!c.hdr, !c.lowLight);
        // The setup above may itself have sent requests to the driver. Emptying the log here
        // leaves only what the conflict check sends.
        Property(kSimKnobs, ORVEX_SIMCAMERA_CONTROL_LOG, SET, &zero, sizeof(zero), &returned);
        EXPECT_EQ(c.result, m_mft->ResolveFeatureConflicts(c.feature)) << c.name;
        // The sets are collected in the order they were logged. Rows that expect a refusal have an
        // empty list, so a check that fails must not have switched anything off on the way.
        std::vector<UINT32> off;
        for (const LogEntry &e : DriverLog())
            off.push_back(e.set);
        EXPECT_EQ(c.switchedOff, off) << c.name;
    }
    SetHdrCapture(false);
    SetObjectTracking(false);
}

TEST_F(CameraControlsTest, LowLightSetRefusedWhileTheStillPinRuns)
{
    // The conflict check runs on the set: an HDR SET during a photo sequence is refused before the driver.
    m_mft->SetPhotoSequenceModes(1, 0);
    // Only the first byte is 1, the switch, and the other fifteen are zero. The GET at the end
    // compares that byte alone.
    BYTE on[16] = {1};
    ULONG returned = 0;
    EXPECT_EQ(E_FAIL, Property(kHdrSet, 0, SET, on, 16, &returned));
    // An empty log shows that the refusal happened in the transform, before the request was passed
    // on. The low-light SET below is let through once the sequence is off.
    EXPECT_TRUE(DriverLog().empty());
    EXPECT_EQ(kMoreData, Property(kLowLightSet, 0, SET, on, 8, &returned));
    m_mft->SetPhotoSequenceModes(0, 0);
    ASSERT_EQ(S_OK, Property(kLowLightSet, 0, SET, on, 16, &returned));
    EXPECT_TRUE(Controls()->IsLowLightActive());
    BYTE read[16] = {};
    ASSERT_EQ(S_OK, Property(kLowLightSet, 0, GET, read, 16, &returned));
    EXPECT_EQ(1, read[0]) << "the driver answers the value it was given";
}

TEST_F(CameraControlsTest, PerFrameSettingsSequences)
{
    struct Case
    {
        const char *name;
        UINT32 items;
        UINT32 recordSize;
        ULONG length;
        HRESULT result;
    };
    // A record is a 40-byte header plus 40 bytes per frame here, so 18 frames take 760 bytes and
    // are accepted, while 19 take 800 and are refused for their number, not for their size. The
    // last row declares a valid 40-byte record but passes 32 bytes, so it gets the length answer
    // and not E_INVALIDARG.
    const Case cases[] = {
        {"one item", 1, 80, 80, S_OK},
        {"eighteen items", 18, 40 + 18 * 40, 40 + 18 * 40, S_OK},
        {"nineteen items", 19, 40 + 19 * 40, 40 + 19 * 40, E_INVALIDARG},
        {"no items", 0, 40, 40, E_INVALIDARG},
        {"record larger than the data", 2, 400, 120, E_INVALIDARG},
        {"record below the header", 1, 16, 40, E_INVALIDARG},
        {"short data", 1, 40, 32, kMoreData},
    };
    for (const Case &c : cases)
    {
        // At least 40 bytes are allocated even for the 32-byte request, because the size and the
        // item count are written into the buffer whatever length the transform is told.
        std::vector<BYTE> record(std::max<ULONG>(c.length, 40), 0);
        std::memcpy(record.data(), &c.recordSize, 4);
        std::memcpy(record.data() + 4, &c.items, 4);
        // Each frame of 40 bytes holds one EV item of 0.
        for (UINT32 k = 0; k < c.items && 40 + (k + 1) * 40 <= std::min<UINT32>(c.recordSize, c.length); ++k)
            PutSequenceFrame(record.data() + 40 + k * 40, 0, 0);
        ULONG returned = 0;
        EXPECT_EQ(c.result,
                  Property(KSPROPERTYSETID_PerFrameSettingControl, 1, SET, record.data(), c.length, &returned))
            << c.name;
        if (c.result == S_OK)
        {
            EXPECT_EQ(c.length, returned) << c.name;
            EXPECT_EQ(1u, Ci3A()->GetControlState().stillCaptureMode) << c.name;
            std::vector<BYTE> back(c.recordSize, 0xEE);
            ASSERT_EQ(S_OK,
                      Property(KSPROPERTYSETID_PerFrameSettingControl, 1, GET, back.data(), c.recordSize, &returned));
            EXPECT_EQ(c.recordSize, returned);
            // The record comes back byte for byte, reserved fields included, so the control has to
            // store what it was given and can't rebuild it from the parsed frames.
            EXPECT_EQ(0, std::memcmp(back.data(), record.data(), c.recordSize)) << c.name;
        }
    }
    ULONG returned = 0;
    // Id 2 clears the sequence and takes no data, so a null buffer of zero length is a success
    // here and not a query for the size. The still-capture mode drops back to 0 with it.
    EXPECT_EQ(S_OK, Property(KSPROPERTYSETID_PerFrameSettingControl, 2, SET, nullptr, 0, &returned));
    EXPECT_EQ(0u, Ci3A()->GetControlState().stillCaptureMode);

    // The capability record: 152 bytes without focus (its last 16 zero), 168 with; five items either way.
    const ULONG size = Ci3A()->SupportsFocus() ? 168 : 152;
    EXPECT_EQ(kMoreData, Property(KSPROPERTYSETID_PerFrameSettingControl, 0, GET, nullptr, 0, &returned));
    EXPECT_EQ(size, returned);
    std::vector<BYTE> caps(size, 0xEE);
    ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_PerFrameSettingControl, 0, GET, caps.data(), size, &returned));
    // The record opens with its own total size and the number of items. That number stays 5
    // without focus: the focus item's last 16 bytes are dropped from the length, 168 - 16 = 152,
    // and the part of it that remains is zero.
    UINT32 words[2] = {};
    std::memcpy(words, caps.data(), sizeof(words));
    EXPECT_EQ(size, words[0]);
    EXPECT_EQ(5u, words[1]);
    if (size == 152)
    {
        // The buffer was filled with 0xEE, so zeros in bytes 136 to 151 mean that the GET wrote
        // them.
        for (size_t i = 136; i < 152; ++i)
            EXPECT_EQ(0, caps[i]) << i;
    }
}

// The photo mode and the per-frame record together: a photo sequence of either kind puts the manager's still
// starts in sequence mode; the still-capture mode follows the record alone, and the frames keep the controller's
// still kind (a single still), which the still use case takes in sequence mode.
TEST_F(CameraControlsTest, PhotoModeGivesSequenceModeAndTheFramesKeepTheStillKind)
{
    enum Action
    {
        kNormal,
        kFixedSequence,
        kVariableSequence,
        kRecord,
        kClear
    };
    struct Step
    {
        const char *name;
        Action action;
        bool sequenceMode;
        UINT32 captureMode;
    };
    // The rows are cumulative and show two independent states. Returning to the normal photo mode
    // ends sequence mode but keeps capture mode 1, because the record is still in force; clearing
    // the record during a fixed-rate sequence does the reverse.
    const Step steps[] = {
        {"record in the normal photo mode", kRecord, false, 1},
        {"variable sequence with the record in force", kVariableSequence, true, 1},
        {"record again in the sequence", kRecord, true, 1},
        {"back to the normal photo mode", kNormal, false, 1},
        {"record cleared", kClear, false, 0},
        {"fixed-rate sequence", kFixedSequence, true, 0},
        {"record in the fixed-rate sequence", kRecord, true, 1},
        {"cleared in the sequence", kClear, true, 0},
        {"normal without a record", kNormal, false, 0},
    };
    EXPECT_FALSE(m_mft->IsSequenceMode()) << "after initialisation";
    std::vector<BYTE> record(80, 0);
    const UINT32 header[2] = {80, 1};
    std::memcpy(record.data(), header, sizeof(header));
    PutSequenceFrame(record.data() + 40, 0, 0);
    for (const Step &c : steps)
    {
        ULONG returned = 0;
        if (c.action == kRecord)
            ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_PerFrameSettingControl, 1, SET, record.data(), 80, &returned))
                << c.name;
        else if (c.action == kClear)
            ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_PerFrameSettingControl, 2, SET, nullptr, 0, &returned)) << c.name;
        else
        {
            // Flag 1 asks for a sequence and flag 0 for normal photos, and the word at 40 then
            // picks the variable kind over the fixed-rate one. The request goes to pin 2, the pin
            // the photo mode answers on.
            Payload mode(2, c.action == kNormal ? 0 : 1);
            mode.Put32(40, c.action == kVariableSequence ? 1 : 0);
            ASSERT_EQ(S_OK, Extended(0, SET, mode, 48)) << c.name;
        }
        EXPECT_EQ(c.sequenceMode, m_mft->IsSequenceMode()) << c.name;
        EXPECT_EQ(c.captureMode, Ci3A()->GetStillCaptureMode()) << c.name;
        // The transform's capture mode stays 0 in all rows, even where the controller's is 1. Two
        // methods with the same name are compared here: the transform's follows the controller's
        // still kind, as the loop below shows, and not the per-frame record.
        EXPECT_EQ(0u, m_mft->GetStillCaptureMode()) << c.name << ": the raw frames carry the still kind";
    }
    // The frames carry whatever kind of still the controller takes.
    for (UINT32 kind : {1u, 2u, 4u, 0u})
    {
        // The list of kinds ends with 0, so the controller is left taking single stills again.
        Ci3A()->SetStillKind(kind);
        EXPECT_EQ(kind, m_mft->GetStillCaptureMode()) << kind;
    }
}

// The sequence goes to the controller's scheduler; one it refuses (a frame running past the record) is refused by
// the control and the previous sequence stays everywhere. An EV past two stops in either step size is taken (the
// step is applied at the edge of the sensor's range).
TEST_F(CameraControlsTest, PerFrameSequenceReachesTheSchedulerOrKeepsThePrevious)
{
    CSensorSettingsScheduler *scheduler = Ci3A()->GetSensorSettingsScheduler();
    ASSERT_NE(nullptr, scheduler);
    // Builds a record with one EV frame per pair of flags and value. The flags choose the step: 0
    // counts in sixths of a stop, so 12 is two stops, and 2 counts in quarters, so 8 is two stops.
    const auto sequence = [](std::initializer_list<std::pair<UINT64, INT32>> evs) {
        std::vector<BYTE> record(40 + evs.size() * 40, 0);
        const UINT32 header[2] = {static_cast<UINT32>(record.size()), static_cast<UINT32>(evs.size())};
        std::memcpy(record.data(), header, sizeof(header));
        UINT32 k = 0;
        for (const auto &[flags, ev] : evs)
            PutSequenceFrame(record.data() + 40 + 40 * k++, flags, ev);
        return record;
    };
    ULONG returned = 0;
    std::vector<BYTE> kept = sequence({{0, -12}, {0, 0}, {0, 12}});
    ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_PerFrameSettingControl, 1, SET, kept.data(),
                             static_cast<ULONG>(kept.size()), &returned));
    EXPECT_EQ(3u, scheduler->GetFrameCount());
    struct Case
    {
        const char *name;
        std::vector<BYTE> record;
        HRESULT result;
    };
    std::vector<BYTE> overrun = sequence({{0, 0}, {0, 0}});
    const UINT32 longFrame = 48;
    // The second frame starts at 40 + 40 = 80, and its declared size becomes 48, so it would end
    // at 128 in a record of 120 bytes. The header still looks right, and the fault shows only when
    // the frames are walked one by one.
    std::memcpy(overrun.data() + 80, &longFrame, 4);
    const Case cases[] = {
        {"two stops in sixths", sequence({{0, 12}, {0, -12}}), S_OK},
        {"past two stops in sixths", sequence({{0, 0}, {0, 13}}), S_OK},
        {"past minus two stops in sixths", sequence({{0, -13}}), S_OK},
        {"two stops in quarters", sequence({{2, 8}, {2, -8}}), S_OK},
        {"past two stops in quarters", sequence({{2, 9}}), S_OK},
        {"last frame past the record", overrun, E_INVALIDARG},
    };
    for (const Case &c : cases)
    {
        std::vector<BYTE> record = c.record;
        EXPECT_EQ(c.result, Property(KSPROPERTYSETID_PerFrameSettingControl, 1, SET, record.data(),
                                     static_cast<ULONG>(record.size()), &returned))
            << c.name;
        // Only an accepted sequence replaces the expected one. After the refused last row the
        // checks below therefore still look for the single frame of the row before it, in the
        // scheduler and in the GET alike.
        if (c.result == S_OK)
            kept = c.record;
        // The number of frames follows from the length: three frames make 160 bytes, and 160 / 40
        // - 1 = 3, where the 1 stands for the header.
        EXPECT_EQ(kept.size() / 40 - 1, scheduler->GetFrameCount()) << c.name;
        std::vector<BYTE> back(kept.size(), 0xEE);
        ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_PerFrameSettingControl, 1, GET, back.data(),
                                 static_cast<ULONG>(back.size()), &returned))
            << c.name;
        EXPECT_EQ(kept, back) << c.name << ": the control answers the sequence the scheduler holds";
    }
}

TEST_F(CameraControlsTest, LocksFrameCallbackPurposeAndRotation)
{
    ULONG returned = 0;
    UINT32 value = 1;
    // Id 1 of the lock set is the exposure lock. The flags checked below are 5, which is automatic
    // (1) plus locked (4), and after unlocking they return to 1.
    ASSERT_EQ(S_OK, Property(kLockSet, 1, SET, &value, 4, &returned));
    EXPECT_EQ(4u, returned);
    // The lock reaches the AE control, which records the exposure as automatic and locked.
    EXPECT_EQ(5u, Ci3A()->GetExtendedControl(EXT_CONTROL_EXPOSURE).flags);
    EXPECT_EQ(300000u, Ci3A()->GetExtendedControl(EXT_CONTROL_EXPOSURE).value[0]);
    // Locking again changes nothing.
    ASSERT_EQ(S_OK, Property(kLockSet, 1, SET, &value, 4, &returned));
    UINT32 read = 0;
    ASSERT_EQ(S_OK, Property(kLockSet, 1, GET, &read, 4, &returned));
    EXPECT_EQ(1u, read);
    value = 0;
    ASSERT_EQ(S_OK, Property(kLockSet, 1, SET, &value, 4, &returned));
    EXPECT_EQ(1u, Ci3A()->GetExtendedControl(EXT_CONTROL_EXPOSURE).flags) << "the saved auto mode is back";
    // Two bytes for a four-byte value: the length check of this set covers id 3 as well and
    // answers with "more data", not with an invalid argument.
    EXPECT_EQ(kMoreData, Property(kLockSet, 3, SET, &value, 2, &returned));

    // The frame-callback registration takes the flag and the face object's value (a number, handed on at the next
    // output state change); the callback address at offset 48 is never kept.
    BYTE callback[112] = {};
    const UINT32 one = 1;
    const UINT64 address = 0x4141414141414141ull;
    std::memcpy(callback, &one, 4);
    std::memcpy(callback + 32, &one, 4);
    // The same number is written at offset 40 and at 48, so the two can be told apart only by
    // where they end up: the first must appear in slot 0 and slot 1 must stay zero.
    std::memcpy(callback + 40, &address, 8);
    std::memcpy(callback + 48, &address, 8);
    EXPECT_EQ(kMoreData, Property(kFrameCallbackSet, 0, SET, callback, 100, &returned));
    ASSERT_EQ(S_OK, Property(kFrameCallbackSet, 0, SET, callback, 112, &returned));
    EXPECT_TRUE(Controls()->IsFrameCallbackRegistered());
    EXPECT_EQ(1u, m_mft->m_externalFrameCallbackRegistered);
    EXPECT_EQ(address, m_mft->m_externalFrameCallback[0]);
    EXPECT_EQ(0u, m_mft->m_externalFrameCallback[1]);
    EXPECT_EQ(E_INVALIDARG, Property(kFrameCallbackSet, 1, SET, callback, 112, &returned));

    // Capture purpose: the 3A side first selects the module's ISP configuration table, and only then does the
    // driver get the ISP mode as id 24 of its set. The driver's byte 24 gives this camera two module tables, so
    // the other purpose's table is selected and the driver is told.
    BYTE purpose[40] = {};
    std::memcpy(purpose, &one, 4);
    const UINT64 current = m_mft->GetCapturePurpose();
    // Picks a purpose that differs from the current one, 2 when it is 1 and otherwise 1, so the
    // request is a real change. When the current purpose is 0, the transform answers S_FALSE and
    // the log is not examined.
    const UINT64 other = current == 1 ? 2 : 1;
    std::memcpy(purpose + 16, &other, 8);
    const size_t logged = DriverLog().size();
    const HRESULT hr = Property(kCapturePurposeSet, 0, SET, purpose, 40, &returned);
    if (current == 0)
        EXPECT_EQ(S_FALSE, hr);
    else
    {
        EXPECT_EQ(S_OK, hr);
        const std::vector<LogEntry> log = DriverLog();
        // Exactly one new entry since the count taken before the request. The earlier lock and
        // callback requests may have left entries too, so the comparison is relative.
        ASSERT_EQ(logged + 1, log.size());
        EXPECT_EQ(24u, log.back().id);
    }

    // Quarter turns.
    BYTE rotation[32] = {};
    std::memcpy(rotation, &one, 4);
    // The value counts quarter turns, so 2 becomes 180 degrees in the transform, while the GET
    // answers the 2 again in the low byte at offset 16.
    const UINT64 two = 2;
    std::memcpy(rotation + 16, &two, 8);
    ASSERT_EQ(S_OK, Property(kRotationSet, 0, SET, rotation, 32, &returned));
    EXPECT_EQ(180, m_mft->GetRotation());
    BYTE back[32] = {};
    ASSERT_EQ(S_OK, Property(kRotationSet, 0, GET, back, 32, &returned));
    EXPECT_EQ(2, back[16]);

    BYTE tracking[68] = {};
    EXPECT_EQ(S_OK, Property(kTrackingSet, 0, SET, tracking, 68, &returned));
    EXPECT_EQ(68u, returned);
}

namespace
{
// The zoom control takes 1x up to the advertised maximum; a value past either end is refused and the zoom in force
// stays, in the control's answer and in the controller.
TEST_F(CameraControlsTest, ZoomOutsideTheRangeKeepsTheZoomInForce)
{
    // The rows build on each other. The values are 16.16 fixed point: 0x30000 is 3x and stays in
    // force when 62x is refused, 61x is the largest value accepted, and 0xFFFF, just under 1x,
    // leaves 61x in place.
    const struct
    {
        UINT32 value;
        HRESULT result;
        UINT64 reads; // the factor in force afterwards, Q16
    } cases[] = {{0x30000, S_OK, 0x30000},
                 {0x10000u * 62, E_INVALIDARG, 0x30000},
                 {0x10000u * 61, S_OK, 0x10000u * 61},
                 {0xFFFF, E_INVALIDARG, 0x10000u * 61},
                 {0x10000, S_OK, 0x10000},
                 {0x20000, S_OK, 0x20000}};
    for (const auto &k : cases)
    {
        Payload p(kFilter, 0);
        p.Put32(48, k.value);
        EXPECT_EQ(k.result, Extended(24, SET, p, 64)) << std::hex << k.value;
        Payload read(kFilter, 0);
        ASSERT_EQ(S_OK, Extended(24, GET, read, 64));
        EXPECT_EQ(k.reads, read.U64(48)) << std::hex << k.value;
        // The controller keeps the whole-number part only, so 0x30000 becomes 3 after the shift by
        // 16. A zoom of 1.5 would be stored as 1, as the mode control table shows.
        EXPECT_EQ(static_cast<UINT32>(k.reads >> 16), Ci3A()->GetControlState().zoomFactor) << std::hex << k.value;
    }
    // The last row left the zoom at 2x, and the ratio is its reciprocal, 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(0.5f, Ci3A()->GetZoomRatio());
}

} // namespace

namespace
{
// The focus state answers the controller's AF state on a camera with focus (idle before any AF run); it is read only.
TEST_F(CameraControlsTest, FocusStateAnswersTheAfState)
{
    Payload p(0, 0);
    ULONG returned = 0;
    ASSERT_EQ(S_OK, Extended(20, GET, p, 64, &returned));
    EXPECT_EQ(64u, returned);
    EXPECT_EQ(0u, p.U64(24)) << "capability";
    if (Ci3A()->SupportsFocus())
    {
        // State 4 is idle, which is what a controller reports before any focus run. The comparison
        // after it ties the flags of the GET to the controller's state and not to the constant.
        EXPECT_EQ(4u, Ci3A()->CurrentAfState());
        EXPECT_EQ(static_cast<UINT64>(Ci3A()->CurrentAfState()), p.U64(16));
    }
    else
    {
        // Without focus the GET itself still succeeds, and the "not supported" code is carried in
        // the flags. It is compared as an unsigned 64-bit number, so the upper half has to be zero
        // and not filled by sign extension.
        EXPECT_EQ(0x80070032ull, p.U64(16));
    }
    // The request has the full 64 bytes, so it passes the length check and is refused because this
    // control can't be set.
    Payload set(0, 3);
    EXPECT_EQ(E_INVALIDARG, Extended(20, SET, set, 64));
}
} // namespace
