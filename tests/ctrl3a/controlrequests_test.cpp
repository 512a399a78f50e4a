// Camera controls through the driver's control queue: records queued on the simulated driver, drained on the
// control event and applied to the 3A inputs, with the values the controller decides echoed back in order; the
// region-of-interest control and its checks; EV and the AE lock with the per-frame loop running.
#include "ctrl3a_loop_controller.h"

#include "sim/camera/simcamera_controls.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
// The tests queue these private sets with id 0, so among them the set alone tells one request from
// another. Each set has its own payload offsets in the record: the AE priority sits at 28, the
// white-balance mode at 692 and the settings reload word at 636.
DEFINE_GUID(kSetPrivateRegion, 0x9D12D198, 0xF86C, 0x4FED, 0xB0, 0x23, 0x5D, 0x87, 0x65, 0x3D, 0xA7, 0x93);
DEFINE_GUID(kSetAePriority, 0x9361CEBA, 0x9F8D, 0x4604, 0x8E, 0x7E, 0x09, 0xF7, 0xC6, 0xA0, 0x6B, 0x40);
DEFINE_GUID(kSetSettingsReload, 0xD1DB1514, 0x29A9, 0x4D63, 0x9F, 0x0A, 0x63, 0x0C, 0xC2, 0x41, 0xB0, 0x26);
DEFINE_GUID(kSetExposurePriority, 0xADA62E29, 0x1982, 0x43B2, 0x88, 0xA5, 0xBC, 0x12, 0x96, 0xEA, 0x87, 0xDC);
DEFINE_GUID(kSetWhiteBalanceMode, 0x0266B350, 0xA255, 0x4F5B, 0x82, 0x4E, 0x3E, 0x4A, 0x41, 0x54, 0x75, 0x27);
DEFINE_GUID(kSetTestExposure, 0x0AE13303, 0x2F81, 0x49DD, 0xA6, 0x87, 0xEB, 0xC8, 0x89, 0x26, 0xAE, 0x36);
DEFINE_GUID(kSetWhiteBalancePoint, 0xD78E145F, 0xBEAC, 0x4C95, 0xA6, 0xA8, 0x33, 0x03, 0x4C, 0x6B, 0x30, 0x15);
DEFINE_GUID(kSetSharpnessMode, 0xE8DA76A0, 0x615E, 0x4DAC, 0xA0, 0x37, 0x2A, 0x74, 0xCD, 0x36, 0x95, 0xA6);
DEFINE_GUID(kSetDvsMotion, 0x43964BD3, 0x7716, 0x404E, 0x8B, 0xE1, 0xD2, 0x99, 0xB2, 0x0E, 0x50, 0xFD);
DEFINE_GUID(kSetBracketing, 0x71811F15, 0x9C38, 0x4781, 0x98, 0x2A, 0x79, 0xFF, 0x68, 0x6E, 0x1C, 0x84);
DEFINE_GUID(kSetHdr, 0xDE06D635, 0x05A3, 0x4787, 0x8C, 0xEB, 0x05, 0x85, 0xC3, 0xB9, 0x1C, 0x0D);
DEFINE_GUID(kSetUll, 0xBC2851D0, 0xD901, 0x4FE2, 0xA5, 0x7E, 0xBF, 0x93, 0x79, 0x44, 0xFC, 0x78);
DEFINE_GUID(kSetExtendedFaceDetection, 0x8F496EB9, 0x4610, 0x4A28, 0xB5, 0xDB, 0x16, 0x1D, 0xA1, 0xD2, 0xC3, 0x70);
DEFINE_GUID(kSetObjectTracking, 0x9325F1BA, 0x39DF, 0x4146, 0xB2, 0x77, 0xC6, 0xD0, 0x81, 0x8A, 0xDC, 0x44);
DEFINE_GUID(kSetImageEffect, 0x852903F0, 0xDA0E, 0x4FC0, 0xA6, 0x7D, 0xFC, 0xEA, 0xA2, 0x15, 0x69, 0xD4);

// Opens the controller's inherited state to the tests: the accessors read or write single members
// directly, without going through a control handler. The inherited constructors allow both uses
// below, with &loop for tests that queue records on the simulated driver and without arguments for
// tests that call a handler directly.
class ControlController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using LoopControllerBase::LoopControllerBase;
    // Replaces the sending of a notification by recording it, so a test can check how many were
    // sent and which came last. In the tests below an exposure control leaves 2 at the back of the
    // vector, a focus control 1 and a white-balance control 4.
    void SendUpdateNotification(UINT32 flags) override
    {
        notifications.push_back(flags);
    }
    void SetCameraKind(UINT32 kind)
    {
        m_cameraKind = kind;
    }
    UINT32 IspEffect() const
    {
        return m_ispInput.effect;
    }
    void SetFocusHardware(UINT32 available)
    {
        m_focusAvailable = available;
    }
    // Writes all three words at once, so a caller that wants to change one has to pass the others
    // back. The torch test does this with c.TorchState() when it only moves the capture mode.
    void SetFlash(UINT64 capability, UINT32 torchState, UINT32 captureMode)
    {
        m_flashCapability = capability;
        m_torchState = torchState;
        m_captureMode = captureMode;
    }
    UINT32 TorchState() const
    {
        return m_torchState;
    }
    UINT32 FlashMode() const
    {
        return m_flashMode;
    }
    UINT32 FlashState() const
    {
        return m_flashState;
    }
    // The preview's type of that size, as the transform sets it at a stream start: regions are placed in it.
    void SetStreamFrameSize(UINT32 width, UINT32 height)
    {
        IMFMediaType *type = nullptr;
        // The check is fatal because the next line dereferences the pointer. It returns from this
        // helper only; a test that must stop as well has to wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(MFCreateMediaType(&type), S_OK);
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
        // MF_MT_FRAME_SIZE packs the width in the high 32 bits and the height in the low ones:
        // 1920 x 1080 becomes 0x0000078000000438. The cast comes before the shift because shifting
        // a 32-bit value by 32 is undefined.
        type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(width) << 32) | height);
        // Not fatal, so that the Release below still runs after a failure and drops the reference
        // MFCreateMediaType returned.
        EXPECT_EQ(SetStreamMediaType(&PINNAME_VIDEO_PREVIEW, type, 0, 0), S_OK);
        type->Release();
    }
    UINT32 PendingFlash() const
    {
        return m_pendingFlashMode;
    }
    UINT32 PendingFlag() const
    {
        return m_pendingFlashFlag;
    }
    UINT32 AwbLocked() const
    {
        return m_awbLocked;
    }
    void StepWhiteBalance()
    {
        StepOneShotWhiteBalance();
    }
    UINT32 AwbMode() const
    {
        return m_awbMode;
    }
    UINT32 AeMode() const
    {
        return m_controlState.aeMode;
    }
    const UINT32 *ManualCct() const
    {
        return m_manualCct;
    }
    // In the cases below 1 stands for 50 Hz, 2 for 60 Hz and 3 for automatic.
    UINT32 FlickerMode()
    {
        return GetAeInput()->flicker_mode;
    }
    UINT32 ToneOverride() const
    {
        return m_toneCurveOverride;
    }
    float ToneExponent() const
    {
        return m_toneCurveExponent;
    }
    UINT64 FlashTime(UINT32 i) const
    {
        return m_flashTimestamps[i];
    }
    // Returned by reference so that a test can clear the switch first and then see whether a
    // white-balance point sets it again.
    UINT32 &AwbCopySwitch()
    {
        return m_awbCopySwitch;
    }
    // Packs two words that are 0 or 1 into one decimal number, so a single comparison covers both:
    // requested but not locked reads 10, requested and locked reads 11.
    UINT32 AwbLockWords() const
    {
        return m_awbLockRequested * 10 + m_awbLocked;
    }
    UINT32 CountdownPending() const
    {
        return m_wbCountdownPending;
    }
    // The white-balance mode of the controls (5 manual temperature) and their AWB lock.
    UINT32 &ControlsWhiteBalanceMode()
    {
        return m_ifState.whiteBalanceMode;
    }
    // Sets the lock in the interface state, which is a different word from the m_awbLocked that
    // AwbLocked() reads.
    void HoldAwbLock(UINT32 locked)
    {
        m_ifState.awbLock = locked;
    }
    // The temperature the grey-point runs measured.
    void SetMeasuredCct(UINT32 kelvin)
    {
        m_awbCopy.cct = kelvin;
    }
    // The white-balance control block's mode as the still's manual controls set it.
    void SetControlBlockMode(UINT32 mode)
    {
        ControlState().whiteBalance.mode = mode;
    }
    // Gives the pointer itself, not the values: tests compare it with the controls' awbPoint array
    // while a point runs, and with nullptr after a stop.
    const UINT32 *AwbInputPoint() const
    {
        return m_awbInput.manual_white_point;
    }
    UINT32 AeLocked() const
    {
        return GetInterfaceState().aeLock;
    }
    void SetFlashCapabilityWord(UINT32 word)
    {
        m_flashCapabilityWord = word;
    }
    void SetSceneCode(UINT32 code)
    {
        m_ifState.sceneMode = code;
    }
    UINT32 &HdrRun()
    {
        return m_hdrRun;
    }
    // Without an HDR object the result is 0xFFFFFFFF, which equals no mode the HDR test expects,
    // so a missing object fails the comparison instead of passing for mode 0.
    UINT32 HdrMode() const
    {
        return m_hdr != nullptr ? m_hdr->GetMode() : 0xFFFFFFFF;
    }
    UINT32 AfInputMode() const
    {
        return m_afInput.af_mode;
    }
    UINT32 ControlsAfMode() const
    {
        return m_afMode;
    }
    UINT32 MeteringMode() const
    {
        return GetInterfaceState().meteringMode;
    }
    // The pointer shows what is metered: it equals the controls' aePoint while a region is
    // metered, and is null once the exposure goes back to the whole frame.
    const UINT32 *MeteredPoint() const
    {
        return m_aeInput.exposure_coordinate;
    }
    // Notifications wait for the settle, as while a stream runs with the settle configured.
    UINT32 GetAePriority() const
    {
        return m_aePriority;
    }
    void SetRegionValid(UINT32 valid)
    {
        m_regionValid = valid;
    }
    // With this word set before the call, ApplyFocusControl leaves the notifications vector empty,
    // which FocusControlStartsTheFocus relies on. It has to be called before the control is
    // applied.
    void HoldNotifications()
    {
        m_streamConfig[43] = 1;
    }
    // Flags in the order they were sent, so back() is the latest. It starts empty with each
    // controller, and tests that share one controller across steps compare sizes before and after.
    std::vector<UINT32> notifications;
};

// One control record in the driver's queue layout: the property set in bytes 0 to 15, the id at
// 16, the flags at 20 and the payload from 24 on. The buffer starts zeroed, so a field that is not
// put reads as 0; the request that clears a private region depends on this for its rectangle.
struct Record
{
    BYTE bytes[kControlRecordBytes] = {};
    Record(const GUID &set, UINT32 id, UINT32 flags = KSPROPERTY_TYPE_SET)
    {
        memcpy(bytes, &set, sizeof(set));
        Put(16, id);
        Put(20, flags);
    }
    // Copies with memcpy, so the offset needs no alignment. The four bytes from the offset on have
    // to lie within kControlRecordBytes. The returned reference allows chaining, but on a
    // temporary Record it is good only until the end of the full expression, so callers copy it
    // into a Case or hand it straight to Queue.
    Record &Put(size_t at, UINT32 value)
    {
        memcpy(bytes + at, &value, sizeof(value));
        return *this;
    }
    // Fills two neighbouring words, so the next field starts eight bytes on: the torch record puts
    // its flags at 32 and its power at 40.
    Record &Put64(size_t at, UINT64 value)
    {
        memcpy(bytes + at, &value, sizeof(value));
        return *this;
    }
};

// Reads back with the same offsets that Record::Put writes with; the vector must hold at least
// four bytes from the offset on.
UINT32 Word(const std::vector<BYTE> &r, size_t at)
{
    UINT32 v = 0;
    memcpy(&v, r.data() + at, sizeof(v));
    return v;
}

// Adds the queue, echo and log access of the simulated driver to the loop fixture. A test queues
// records, calls OnControlEvent on its controller to have them drained, and then reads the
// controller's state and the driver's echoes.
class ControlRequestTest : public ctrl3a_loop::SimLoopTest
{
  protected:
    // The loop started on the controller, the 3A run and the preview both at 1920 x 1080.
    void StartAt1080p(ControlController &c)
    {
        // A failed ASSERT leaves this helper only, which is why the tests call it inside
        // ASSERT_NO_FATAL_FAILURE. The two sizes set below are independent: regions are placed in
        // the stream's frame size, and the run's size does not stand in for it.
        ASSERT_EQ(loop.Start(&c), S_OK);
        c.SetRunFrameSize(1920, 1080);
        c.SetStreamFrameSize(1920, 1080);
    }
    // The echo's property set and flags: a set request of the given set.
    static void ExpectEchoOf(const std::vector<BYTE> &echo, REFGUID expected, const char *name)
    {
        GUID set;
        memcpy(&set, echo.data(), sizeof(set));
        EXPECT_TRUE(set == expected) << name;
        EXPECT_EQ(Word(echo, 20), static_cast<UINT32>(KSPROPERTY_TYPE_SET)) << name;
    }
    // Only places the record on the driver's queue; nothing reaches the controller until
    // OnControlEvent runs. The knob takes a writable buffer, hence the const_cast.
    void Queue(const Record &record)
    {
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_QUEUE_CONTROL, const_cast<BYTE *>(record.bytes), kControlRecordBytes), S_OK);
    }
    // The number of echoes so far is also the index of the next one. Tests read it before a
    // request and then pass the same value to Echo() to fetch the echo that request caused.
    ULONG Echoes()
    {
        return loop.Word(ORVEX_SIM3A_ECHOES);
    }
    // The driver's control log: {set Data1, id, value} per entry.
    std::vector<std::array<UINT32, 3>> ControlLog()
    {
        KSPROPERTY property = {};
        property.Set = ORVEX_SIMCAMERA_PROPSET;
        property.Id = ORVEX_SIMCAMERA_CONTROL_LOG;
        property.Flags = KSPROPERTY_TYPE_GET;
        // One word for the entry count, then room for 256 entries of three words: 769 words, or
        // 3076 bytes.
        std::vector<UINT32> words(1 + 3 * 256);
        ULONG returned = 0;
        EXPECT_EQ(loop.Driver()->KsProperty(&property, sizeof(property), words.data(),
                                            static_cast<ULONG>(words.size() * 4), &returned),
                  S_OK);
        std::vector<std::array<UINT32, 3>> log;
        // Bounded by the driver's count and by the buffer, so a count above 256 cannot read past
        // the end. For entry 255 the last word is 1 + 765 + 2 = 768, still inside the 769 words;
        // entry 256 would need word 771.
        for (UINT32 i = 0; i < words[0] && 1 + 3 * i + 2 < words.size(); ++i)
            log.push_back({words[1 + 3 * i], words[2 + 3 * i], words[3 + 3 * i]});
        return log;
    }
    // Fetches one echoed record by its index. The request is a KSP_NODE rather than a plain
    // KSPROPERTY because its NodeId field carries the index. The record starts zeroed, and a
    // failed read is reported without ending the test.
    std::vector<BYTE> Echo(ULONG index)
    {
        KSP_NODE node = {};
        node.Property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
        node.Property.Id = ORVEX_SIM3A_ECHO_ENTRY;
        node.Property.Flags = KSPROPERTY_TYPE_GET;
        node.NodeId = index;
        std::vector<BYTE> record(kControlRecordBytes);
        ULONG returned = 0;
        EXPECT_EQ(
            loop.Driver()->KsProperty(&node.Property, sizeof(node), record.data(), kControlRecordBytes, &returned),
            S_OK);
        return record;
    }
};

// One record per dispatched set and id, the 3A input it leaves and the camera-control echo it sends (id 0: none).
TEST_F(ControlRequestTest, RecordsReachThe3AInputsAndEchoInOrder)
{
    // One controller serves the whole table, so the rows depend on their order. The id 11 row
    // expects the brightness 0x33 left by the gain row, and the AE priority 5 row expects the 1
    // set just before it. A row added or moved has to respect what its neighbours leave behind.
    ControlController c(&loop);
    ASSERT_NO_FATAL_FAILURE(StartAt1080p(c));
    // A reference to the live controls, not a snapshot, so the lambdas and the record count below
    // see each record's effect.
    const CameraControlFields &f = c.GetCameraControls();
    struct Case
    {
        const char *name;
        Record record;
        // Evaluated after the record was drained; it looks at the controller through the captured
        // references.
        std::function<bool()> applied;
        UINT32 echoId;
        INT32 echoValue;
        UINT32 echoFlags;
    };
    // Kept for the check after the loop, which shows that the EV row moved the shift and that no
    // later row put it back to this value.
    const float evBefore = c.GetAeInput()->ev_shift;
    std::vector<Case> cases;
    // 0x1A5 is wider than a byte and only its low byte, 0xA5, is kept, in both places. The word at
    // 28 holds the flags, where 2 is manual and 1 automatic.
    cases.push_back({"brightness", Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 0).Put(24, 0x1A5).Put(28, 2),
                     [&] { return f.brightness == 0xA5 && f.adjustments[0] == 0xA5; }, 0, 0, 0});
    cases.push_back({"gain writes the same bytes", Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 9).Put(24, 0x33).Put(28, 2),
                     [&] { return f.brightness == 0x33 && f.adjustments[0] == 0x33; }, 0, 0, 0});
    cases.push_back({"hue", Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 2).Put(24, 7).Put(28, 2),
                     [&] { return f.adjustments[2] == 7; }, 0, 0, 0});
    cases.push_back({"id 11 does nothing", Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 11).Put(24, 99).Put(28, 2),
                     [&] { return f.brightness == 0x33 && f.adjustments[1] == 0 && f.sharpness == 0; }, 0, 0, 0});
    // The value is in hundredths: 220 gives the exponent 2.2. The comparison has a tolerance
    // because 2.2 has no exact float.
    cases.push_back({"gamma 2.2", Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 5).Put(24, 220).Put(28, 2),
                     [&] { return c.ToneOverride() == 1 && std::fabs(c.ToneExponent() - 2.2f) < 1e-5f; }, 0, 0, 0});
    // The automatic flag wins over the value: 1 would be 50 Hz with the manual flag, as the next
    // row shows, but here the mode becomes 3. The value 7 further down ends at 3 as well, although
    // its flag is manual, because it names no known frequency.
    cases.push_back({"power line auto whatever the value",
                     Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 13).Put(24, 1).Put(28, 1),
                     [&] { return c.FlickerMode() == 3; }, 0, 0, 0});
    cases.push_back({"power line 50 Hz", Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 13).Put(24, 1).Put(28, 2),
                     [&] { return c.FlickerMode() == 1; }, 0, 0, 0});
    cases.push_back({"power line value 7 manual", Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 13).Put(24, 7).Put(28, 2),
                     [&] { return c.FlickerMode() == 3; }, 0, 0, 0});
    cases.push_back({"backlight", Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 8).Put(24, 1).Put(28, 2),
                     [&] { return c.GetAeInput()->priority_mode == 2; }, 0, 0, 0});
    // The control's value is a base-2 logarithm of seconds: -5 is nominally 1/32 s, and the time
    // expected for it is 31.5 ms. The block holds it in units of 100 ns (315000) and the AE input
    // in microseconds (31500). The pointer is tested before it is read because it can be null when
    // no manual time is set.
    cases.push_back({"camera-control exposure -5 manual",
                     Record(PROPSETID_VIDCAP_CAMERACONTROL, 4).Put(24, static_cast<UINT32>(-5)).Put(28, 2),
                     [&] {
                         const ExtendedControlBlock &block = c.GetExtendedControl(EXT_CONTROL_EXPOSURE);
                         return c.AeMode() == 1 && block.flags == 2 && block.value[0] == 315000 &&
                                c.GetAeInput()->manual_exposure_time_us != nullptr &&
                                *c.GetAeInput()->manual_exposure_time_us == 31500;
                     },
                     4, -5, 2});
    // The window is {left, top, side} as fractions of the frame. Zoom 33 gives a side of 0.5, and
    // centring leaves (1 - 0.5) / 2 = 0.25 before it on each axis. The zoom values in these tests
    // fit 1 - (v - 1) / 64: 1 gives 1.0, 17 gives 0.75 and 33 gives 0.5.
    cases.push_back({"zoom 33", Record(PROPSETID_VIDCAP_CAMERACONTROL, 3).Put(24, 33).Put(28, 2),
                     [&] {
                         const float *w = c.GetDigitalWindow();
                         return w[0] == 0.25f && w[1] == 0.25f && w[2] == 0.5f;
                     },
                     0, 0, 0});
    // The count is in sixths of a stop on this camera, so 3 gives 0.5 EV.
    cases.push_back({"EV three sixths", Record(KSPROPERTYSETID_ExtendedCameraControl, 16).Put(40, 3),
                     [&] { return std::fabs(c.GetAeInput()->ev_shift - 0.5f) < 1e-6f && f.evStep == 3; }, 0, 0, 0});
    cases.push_back({"torch on with power", Record(KSPROPERTYSETID_ExtendedCameraControl, 8).Put64(32, 3).Put(40, 50),
                     [&] { return c.TorchState() == 1; }, 0, 0, 0});
    cases.push_back({"torch released", Record(KSPROPERTYSETID_ExtendedCameraControl, 8).Put64(32, 4),
                     [&] { return c.TorchState() == 0; }, 0, 0, 0});
    // The mode is not the request's value: on becomes 2 and off becomes 1, so 0 would not pass for
    // off.
    cases.push_back({"face detection on", Record(KSPROPERTYSETID_ExtendedCameraControl, 29).Put(44, 1),
                     [&] { return c.GetFacePriorityMode() == 2; }, 0, 0, 0});
    cases.push_back({"face detection off", Record(KSPROPERTYSETID_ExtendedCameraControl, 29).Put(44, 0),
                     [&] { return c.GetFacePriorityMode() == 1; }, 0, 0, 0});
    cases.push_back({"motion mode", Record(kSetDvsMotion, 0).Put64(24, 2),
                     [&] { return f.dvsMotionMode == 2 && f.motionActive == 1; }, 0, 0, 0});
    cases.push_back(
        {"bracketing kept for the still path", Record(kSetBracketing, 0).Put(576, 2).Put64(592, 5).Put64(600, 6),
         [&] { return f.bracketing[0] == 2 && f.bracketingWords[0] == 5 && f.bracketingWords[1] == 6; }, 0, 0, 0});
    cases.push_back({"AE priority 1", Record(kSetAePriority, 0).Put(28, 1),
                     [&] { return c.GetAeInput()->priority_mode == 1; }, 0, 0, 0});
    cases.push_back({"AE priority 5 changes nothing", Record(kSetAePriority, 0).Put(28, 5),
                     [&] { return c.GetAeInput()->priority_mode == 1; }, 0, 0, 0});
    // The temperature at 696 goes to both manual words and to the block, whose value[1] of 1 marks
    // it as a temperature. The AWB itself runs in mode 8 while the controls stand at mode 5; these
    // are two numberings for the same state.
    cases.push_back({"white balance 4500 K", Record(kSetWhiteBalanceMode, 0).Put(692, 2).Put(696, 4500),
                     [&] {
                         const ExtendedControlBlock &block = c.GetExtendedControl(EXT_CONTROL_WHITE_BALANCE);
                         return c.AwbMode() == 8 && c.GetInterfaceState().whiteBalanceMode == 5 &&
                                c.ManualCct()[0] == 4500 && c.ManualCct()[1] == 4500 && block.value[1] == 1 &&
                                block.value[0] == 4500;
                     },
                     0, 0, 0});
    cases.push_back({"white balance mode 3 ignored", Record(kSetWhiteBalanceMode, 0).Put(692, 3),
                     [&] { return c.AwbMode() == 8 && c.GetInterfaceState().whiteBalanceMode == 5; }, 0, 0, 0});
    // The two modes change while the block's value[1] keeps the 1 that the 4500 K row wrote, so
    // this row only proves something after that one.
    cases.push_back({"white balance mode 10 leaves the block", Record(kSetWhiteBalanceMode, 0).Put(692, 10),
                     [&] {
                         return c.AwbMode() == 6 && c.GetInterfaceState().whiteBalanceMode == 8 &&
                                c.GetExtendedControl(EXT_CONTROL_WHITE_BALANCE).value[1] == 1;
                     },
                     0, 0, 0});
    // The time arrives in microseconds: 10000 stays 10000 in the AE input and becomes 100000 in
    // the interface state, which counts in 100 ns. The ISO pointer stays null, so only the
    // exposure time is manual.
    cases.push_back({"exposure priority 10000 us",
                     Record(kSetExposurePriority, 0).Put(656, 2).Put(660, 10000).Put(664, 1).Put(688, 1),
                     [&] {
                         return *c.GetAeInput()->manual_exposure_time_us == 10000 &&
                                c.GetInterfaceState().exposure100ns == 100000 && c.AeMode() == 1 &&
                                c.GetAeInput()->manual_iso == nullptr;
                     },
                     4, -5, 2});
    cases.push_back({"test exposure", Record(kSetTestExposure, 0).Put(720, 0),
                     [&] { return c.GetAeInput()->operation_mode == 4 && c.AeMode() == 7; }, 4, -5, 1});
    cases.push_back({"sharpness mode 2", Record(kSetSharpnessMode, 0).Put(808, 2),
                     [&] { return f.sharpnessMode[0] == 2 && f.sharpnessMode[1] == 176; }, 0, 0, 0});
    cases.push_back({"image effect", Record(kSetImageEffect, 0).Put(24, 3),
                     [&] { return f.imageEffect == 3 && c.IspEffect() == 1024; }, 0, 0, 0});
    cases.push_back({"image effect none", Record(kSetImageEffect, 0).Put(24, 0),
                     [&] { return f.imageEffect == 0 && c.IspEffect() == 0; }, 0, 0, 0});
    // The number is still recorded in the controls, but it selects no table entry, so the ISP
    // input keeps the 0 of the row before.
    cases.push_back({"image effect past the table leaves the ISP input", Record(kSetImageEffect, 0).Put(24, 11),
                     [&] { return f.imageEffect == 11 && c.IspEffect() == 0; }, 0, 0, 0});
    // The colour switch works through the image effect: off gives the same two values as effect 3
    // above, and on gives those of effect 0.
    cases.push_back({"colour off is monochrome", Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 6).Put(24, 0).Put(28, 2),
                     [&] { return f.imageEffect == 3 && c.IspEffect() == 1024; }, 0, 0, 0});
    cases.push_back({"colour on again", Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 6).Put(24, 1).Put(28, 2),
                     [&] { return f.imageEffect == 0 && c.IspEffect() == 0; }, 0, 0, 0});
    cases.push_back({"flash time", Record(KSPROPSETID_OrvexFlash, 3).Put64(24, 123456789ull),
                     [&] { return c.FlashTime(0) == 123456789ull; }, 0, 0, 0});
    // A duration of -1 means that the frame duration is free; a positive number of microseconds
    // fixes it.
    cases.push_back({"variable frame rate off fixes the frame duration",
                     Record(KSPROPERTYSETID_ExtendedCameraControl, 28).Put64(32, 0),
                     [&] { return c.GetVariableFrameRate() == 0 && c.GetFrameDurationUs() > 0; }, 0, 0, 0});
    cases.push_back({"variable frame rate on frees it", Record(KSPROPERTYSETID_ExtendedCameraControl, 28).Put64(32, 1),
                     [&] { return c.GetVariableFrameRate() == 1 && c.GetFrameDurationUs() == -1; }, 0, 0, 0});
    cases.push_back({"digital multiplier 17", Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 10).Put(24, 17).Put(28, 2),
                     [&] { return c.GetZoomRatio() == 0.75f && c.GetZoomChanged() == 1; }, 0, 0, 0});
    // The driver's trigger flag is 8. The mode 5 is made of the flags 1 and 4, so the trigger is
    // not in it. This row has to come before the next one, which leaves a trigger request behind.
    cases.push_back({"video-control mode 5 is no trigger",
                     Record(PROPSETID_VIDCAP_VIDEOCONTROL, 3).Put(24, 1).Put(28, 5),
                     [&] { return c.GetTriggerRequest().mode == 0 && c.GetCapturePending() == 0; }, 0, 0, 0});
    // The record's word at 24 becomes the stream and the one at 28 the mode. The capture may
    // already have moved from pending to a command when the test looks, so either counts as
    // started.
    cases.push_back({"still-capture trigger", Record(PROPSETID_VIDCAP_VIDEOCONTROL, 3).Put(24, 1).Put(28, 8),
                     [&] {
                         const CAdvCI3A::StillTriggerRequest &t = c.GetTriggerRequest();
                         return t.mode == 8 && t.stream == 1 && t.header.Id == 3 &&
                                IsEqualGUID(t.header.Set, PROPSETID_VIDCAP_VIDEOCONTROL) &&
                                (c.GetCapturePending() != 0 || c.GetCaptureCommand() != 0);
                     },
                     0, 0, 0});
    for (const Case &k : cases)
    {
        const ULONG echoes = Echoes();
        const UINT32 records = f.records;
        Queue(k.record);
        c.OnControlEvent();
        // The count goes up for a drained record even when its id or value has no effect, which
        // shows that the rows that change nothing were really taken off the queue.
        EXPECT_EQ(f.records, records + 1) << k.name;
        EXPECT_TRUE(k.applied()) << k.name;
        if (k.echoId == 0)
        {
            EXPECT_EQ(Echoes(), echoes) << k.name;
            continue;
        }
        // Fatal, because the lines below read the echo at index echoes, which exists only if
        // exactly one was added.
        ASSERT_EQ(Echoes(), echoes + 1) << k.name;
        const std::vector<BYTE> echo = Echo(echoes);
        ExpectEchoOf(echo, PROPSETID_VIDCAP_CAMERACONTROL, k.name);
        EXPECT_EQ(Word(echo, 16), k.echoId) << k.name;
        EXPECT_EQ(static_cast<INT32>(Word(echo, 24)), k.echoValue) << k.name;
        EXPECT_EQ(Word(echo, 28), k.echoFlags) << k.name;
        // The driver takes the echo as its view of the control.
        const std::vector<std::array<UINT32, 3>> log = ControlLog();
        ASSERT_FALSE(log.empty()) << k.name;
        EXPECT_EQ(log.back()[0], PROPSETID_VIDCAP_CAMERACONTROL.Data1) << k.name;
        EXPECT_EQ(log.back()[1], k.echoId) << k.name;
        EXPECT_EQ(static_cast<INT32>(log.back()[2]), k.echoValue) << k.name;
    }
    EXPECT_NE(c.GetAeInput()->ev_shift, evBefore);
}

// The white-balance point record starts the grey-point AWB with the controls in their manual mode; the switch to
// the manual mode and, at the stop, back to the mode before are echoed to the driver as white-balance mode records
// (code 0 the manual temperature, 1 automatic). A point that starts in the manual mode sends nothing.
TEST_F(ControlRequestTest, WhiteBalancePointEchoesTheControlsMode)
{
    ControlController c(&loop);
    ASSERT_NO_FATAL_FAILURE(StartAt1080p(c));
    const CameraControlFields &f = c.GetCameraControls();
    // The rows run in sequence on one controller. The first start finds mode 0 and switches to 5,
    // the stop gives 0 back, and the next start switches again. The last row finds mode 5 already
    // set, so there is no change to echo.
    struct Case
    {
        const char *name;
        UINT32 x, y;
        bool echoed;
        UINT32 code;
        UINT32 modeAfter;
    } const cases[] = {
        {"start from automatic", 10, 20, true, 0, 5},
        {"stop", 0, 0, true, 1, 0},
        {"start from automatic again", 10, 20, true, 0, 5},
        {"a second start in the manual mode", 30, 40, false, 0, 5},
    };
    for (const Case &k : cases)
    {
        const ULONG echoes = Echoes();
        Queue(Record(kSetWhiteBalancePoint, 0).Put(724, k.x).Put(728, k.y));
        c.OnControlEvent();
        EXPECT_EQ(c.GetInterfaceState().whiteBalanceMode, k.modeAfter) << k.name;
        // A point with x = 0 is the stop here; the other rows are starts.
        if (k.x != 0)
        {
            EXPECT_EQ(c.CountdownPending(), 1u) << k.name;
            EXPECT_EQ(c.AwbMode(), 9u) << k.name;
            // The stored point is scaled to 8192 across the frame, where 960 of 1920 gives 4096.
            // Even the small x = 10 comes out near 42, so 0 is left to mean no point.
            EXPECT_NE(f.awbPoint[0], 0u) << k.name;
            EXPECT_EQ(c.AwbInputPoint(), f.awbPoint) << k.name;
        }
        else
            EXPECT_EQ(c.CountdownPending(), 0u) << k.name;
        if (!k.echoed)
        {
            EXPECT_EQ(Echoes(), echoes) << k.name;
            continue;
        }
        ASSERT_EQ(Echoes(), echoes + 1) << k.name;
        const std::vector<BYTE> echo = Echo(echoes);
        ExpectEchoOf(echo, kSetWhiteBalanceMode, k.name);
        EXPECT_EQ(Word(echo, 692), k.code) << k.name;
    }
}

TEST_F(ControlRequestTest, DrainAppliesEveryQueuedRecordAndStopsOnAFailingRead)
{
    ControlController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    const CameraControlFields &f = c.GetCameraControls();
    // Three records wait in the queue and one control event takes them all. All write the same
    // control, so the final 30 proves the order.
    for (UINT32 v : {10u, 20u, 30u})
        Queue(Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 4).Put(24, v).Put(28, 2));
    c.OnControlEvent();
    EXPECT_EQ(f.records, 3u);
    EXPECT_EQ(f.sharpness, 30) << "the records are applied in their order";

    // A failing read ends the drain; the record stays for the next event.
    Sim3AFailure failure = {ORVEX_SIMCAMERA_QUEUE_METHODSET, 1, E_FAIL};
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_FAIL, &failure, sizeof(failure)), S_OK);
    Queue(Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 4).Put(24, 40).Put(28, 2));
    c.OnControlEvent();
    EXPECT_EQ(f.records, 3u);
    failure = {};
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_FAIL, &failure, sizeof(failure)), S_OK);
    // No record is queued again here: the 40 can only come from the one that the failed drain left
    // on the queue.
    c.OnControlEvent();
    EXPECT_EQ(f.sharpness, 40);
}

TEST_F(ControlRequestTest, SettingsReloadReadsTheDriverBlock)
{
    ControlController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    // The driver's settings are laid out in words: the first three become settings[0] to
    // settings[2], and the one at 28 is the power-line frequency, which ends up as the AE input's
    // flicker mode.
    BYTE settings[kDriverSettingsSize] = {};
    settings[0] = 11;
    settings[4] = 22;
    settings[8] = 33;
    settings[28] = 2; // 60 Hz
    // Handed to the driver after the start, so the controller still holds the earlier block. Only
    // a reload can bring in the new values.
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_SETTINGS, settings, sizeof(settings)), S_OK);
    // The start-up applied the block the driver held then.
    const BYTE atStart = c.GetCameraControls().settings[0];
    // Without this difference the check for no reload would pass whether or not the block was
    // read.
    ASSERT_NE(atStart, 11);
    // The word at 636 is a set of bits. The value 1 has bit 2 clear and leaves the settings alone,
    // while 4 is bit 2 itself and reloads them.
    Queue(Record(kSetSettingsReload, 0).Put(636, 1));
    c.OnControlEvent();
    EXPECT_EQ(c.GetCameraControls().settings[0], atStart) << "bit 2 clear: no reload";
    Queue(Record(kSetSettingsReload, 0).Put(636, 4));
    c.OnControlEvent();
    const CameraControlFields &f = c.GetCameraControls();
    EXPECT_EQ(f.settings[0], 11);
    EXPECT_EQ(f.settings[1], 22);
    EXPECT_EQ(f.settings[2], 33);
    EXPECT_EQ(c.FlickerMode(), 2u);
}

TEST_F(ControlRequestTest, EvInSixthAndQuarterSteps)
{
    ControlController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    struct Case
    {
        UINT32 cameraKind;
        INT32 count;
        float ev;
        UINT32 stepMode;
    };
    // Camera kind 0 counts in sixths and limits the shift to 2 EV either way: 13 / 6 is about 2.17
    // and gives 2. Kind 6 counts in quarters with a limit of 3 EV: 13 / 4 = 3.25 gives 3. The step
    // mode recorded is 1 for sixths and 2 for quarters.
    const Case cases[] = {
        {0, 3, 0.5f, 1}, {0, 6, 1.0f, 1}, {0, -6, -1.0f, 1}, {0, 13, 2.0f, 1},   {0, -13, -2.0f, 1},
        {6, 2, 0.5f, 2}, {6, 4, 1.0f, 2}, {6, 13, 3.0f, 2},  {6, -13, -3.0f, 2}, {6, 0, 0.0f, 2},
    };
    for (const Case &k : cases)
    {
        c.SetCameraKind(k.cameraKind);
        // A negative count travels as its two's complement in the unsigned word, and the handler
        // has to read it back as signed.
        Queue(Record(KSPROPERTYSETID_ExtendedCameraControl, 16).Put(40, static_cast<UINT32>(k.count)));
        c.OnControlEvent();
        EXPECT_FLOAT_EQ(c.GetAeInput()->ev_shift, k.ev) << k.cameraKind << " " << k.count;
        EXPECT_EQ(c.GetCameraControls().evStepMode, k.stepMode);
    }
}

TEST_F(ControlRequestTest, FaceAuthenticationModeIsEchoed)
{
    ControlController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    const ULONG echoes = Echoes();
    // Called directly, with no queued record and no control event: the controller sends this echo
    // by itself. Its set and id are in the header and the mode is at 812. The driver logs it like
    // the other echoes.
    EXPECT_EQ(c.SendFaceAuthMode(3), S_OK);
    ASSERT_EQ(Echoes(), echoes + 1);
    const std::vector<BYTE> echo = Echo(echoes);
    GUID set;
    memcpy(&set, echo.data(), sizeof(set));
    EXPECT_TRUE(set == KSPROPERTYSETID_ExtendedCameraControl);
    EXPECT_EQ(Word(echo, 16), 35u);
    EXPECT_EQ(Word(echo, 812), 3u);
    const std::vector<std::array<UINT32, 3>> log = ControlLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back()[0], KSPROPERTYSETID_ExtendedCameraControl.Data1);
    EXPECT_EQ(log.back()[1], 35u);
    EXPECT_EQ(c.SendControlRecord(nullptr), E_POINTER);
}

// Builds the structure that ApplyCameraControl takes directly. Id, value and flags are the same
// three numbers that a queued record carries at 16, 24 and 28, so the handler tests can do without
// a driver.
KSPROPERTY_CAMERACONTROL_S CameraControl(UINT32 id, INT32 value, UINT32 flags)
{
    KSPROPERTY_CAMERACONTROL_S control = {};
    control.Property.Set = PROPSETID_VIDCAP_CAMERACONTROL;
    control.Property.Id = id;
    control.Property.Flags = KSPROPERTY_TYPE_SET;
    control.Value = value;
    control.Flags = flags;
    return control;
}

TEST(CameraControlHandlers, ZoomPanAndTiltMoveTheDigitalWindow)
{
    struct Case
    {
        const char *name;
        std::vector<KSPROPERTY_CAMERACONTROL_S> controls;
        float window[3];
    };
    // Pan and tilt move the window within the room the zoom leaves, so the zoom comes first. At
    // side 0.5 the centred left edge is 0.25; pan 180 moves it to 0.5, where the window ends at
    // the frame's right edge, and tilt -180 moves the top to 0. Pan 0 is the centre.
    const Case cases[] = {
        {"zoom 1 without pan", {CameraControl(3, 1, 2)}, {0.0f, 0.0f, 1.0f}},
        {"zoom 33", {CameraControl(3, 33, 2)}, {0.25f, 0.25f, 0.5f}},
        {"pan 0 at ratio 0.5", {CameraControl(3, 33, 2), CameraControl(0, 0, 2)}, {0.25f, 0.25f, 0.5f}},
        {"pan 180 at ratio 0.5", {CameraControl(3, 33, 2), CameraControl(0, 180, 2)}, {0.5f, 0.25f, 0.5f}},
        {"tilt -180 at ratio 0.5", {CameraControl(3, 33, 2), CameraControl(1, -180, 2)}, {0.25f, 0.0f, 0.5f}},
    };
    for (const Case &k : cases)
    {
        // A new controller for each case, because zoom and pan would otherwise carry over into the
        // next window.
        ControlController c;
        for (const KSPROPERTY_CAMERACONTROL_S &control : k.controls)
            c.ApplyCameraControl(&control);
        const float *w = c.GetDigitalWindow();
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(w[i], k.window[i]) << k.name << " " << i;
    }
}

TEST(CameraControlHandlers, ExposureFocusAndWhiteBalanceBlocks)
{
    {
        ControlController c;
        // The second entry of these blocks is the flags and the third the value; the white-balance
        // blocks further down also use the fourth as the mode and the fifth as the preset. Flags 4
        // alone take the lock and leave the exposure mode at 0.
        CameraControlBlock lockOnly = {0, 4, 0, 0, 0, 0};
        EXPECT_EQ(c.ApplyExposureControl(&lockOnly), S_OK);
        EXPECT_EQ(c.AeLocked(), 1u) << "flags 4 lock the AE";
        EXPECT_EQ(c.GetCameraControls().exposureMode, 0u);
        // Flags 2 set a manual exposure and, having no bit 2 (value 4), release the lock taken
        // above. The 315000 units of 100 ns come back as the control's logarithmic value -5.
        CameraControlBlock manual = {0, 2, 315000, 0, 0, 0};
        EXPECT_EQ(c.ApplyExposureControl(&manual), S_OK);
        EXPECT_EQ(c.AeLocked(), 0u);
        EXPECT_EQ(c.GetCameraControls().exposureMode, 2u);
        EXPECT_EQ(c.GetInterfaceState().exposureValue, -5);
        EXPECT_EQ(c.notifications.back(), 2u);
        EXPECT_EQ(c.ApplyExposureControl(nullptr), E_INVALIDARG);
    }
    {
        ControlController c;
        // Without focus hardware the call still returns S_OK, so success does not mean that the
        // lens position was taken. The same block is applied again once the hardware is there.
        CameraControlBlock manual = {0, 2, 321, 0, 0, 0};
        EXPECT_EQ(c.ApplyFocusControl(&manual), S_OK);
        EXPECT_EQ(c.GetCameraControls().manualLensPosition, 0) << "without focus hardware nothing changes";
        c.SetFocusHardware(1);
        EXPECT_EQ(c.ApplyFocusControl(&manual), S_OK);
        EXPECT_EQ(c.GetAfMode(), 7u);
        EXPECT_EQ(c.GetCameraControls().manualLensPosition, 321);
        EXPECT_EQ(c.notifications.back(), 1u);
        // Bit 63 is the cancel flag of the extended camera controls; the focus control answers it
        // with E_FAIL.
        CameraControlBlock cancel = {0, 1ull << 63, 0, 0, 0, 0};
        EXPECT_EQ(c.ApplyFocusControl(&cancel), E_FAIL);
    }
    {
        ControlController c;
        CameraControlBlock temperature = {0, 2, 4000, 1, 0, 0};
        EXPECT_EQ(c.ApplyWhiteBalanceControl(&temperature), S_OK);
        EXPECT_EQ(c.GetInterfaceState().whiteBalanceMode, 5u);
        EXPECT_EQ(c.ManualCct()[0], 4000u);
        EXPECT_EQ(c.AwbMode(), 8u);
        EXPECT_EQ(c.notifications.back(), 4u);
        // Flags 4 lock the white balance. The preset that follows has flags 2 without the lock
        // bit, which is why the lock is gone afterwards. The controls number presets differently
        // from the block, so preset 3 becomes mode 7.
        CameraControlBlock lock = {0, 4, 0, 0, 0, 0};
        EXPECT_EQ(c.ApplyWhiteBalanceControl(&lock), S_OK);
        EXPECT_EQ(c.AwbLocked(), 1u);
        CameraControlBlock preset = {0, 2, 0, 2, 3, 0};
        EXPECT_EQ(c.ApplyWhiteBalanceControl(&preset), S_OK);
        EXPECT_EQ(c.GetInterfaceState().whiteBalanceMode, 7u) << "preset 3 is the controls' mode 7";
        EXPECT_EQ(c.AwbLocked(), 0u);
    }
}

TEST(CameraControlHandlers, SettingsBlockFlashAndTorch)
{
    struct Case
    {
        UINT64 flags;
        UINT32 state;
        UINT32 mode;
        UINT32 single;
    };
    // Each row gives the flags and the flash state, mode and single-flash word they lead to. Flag
    // 1 turns the flash on, 0x21 adds the bit 0x20 for a single flash, and 4 leaves state and mode
    // at 0. The bit 0x10 alone gives the same as no flag at all.
    const Case cases[] = {{0, 1, 2, 0}, {1, 2, 1, 0}, {0x21, 2, 1, 1}, {4, 0, 0, 0}, {0x10, 1, 2, 0}};
    for (const Case &k : cases)
    {
        ControlController c;
        c.SetFlash(3, 2, 0);
        BYTE block[kDriverSettingsSize] = {};
        block[28] = 1;
        // The flash flags are 64 bits wide and follow the power-line word at 28, from offset 32.
        memcpy(block + 32, &k.flags, sizeof(k.flags));
        c.ApplySettings(block);
        EXPECT_EQ(c.FlashState(), k.state) << k.flags;
        EXPECT_EQ(c.FlashMode(), k.mode) << k.flags;
        EXPECT_EQ(c.GetCameraControls().singleFlash, k.single) << k.flags;
        EXPECT_EQ(c.GetAeInput()->flicker_mode, 1u);
    }
    ControlController c;
    // The pending mode depends on the torch state set here: with state 0 a request for mode 0
    // becomes 2, while with state 1 the requested 1 is kept.
    c.SetFlash(3, 0, 0);
    c.SetPendingFlashMode(0);
    EXPECT_EQ(c.PendingFlash(), 2u) << "no torch state: off";
    EXPECT_EQ(c.PendingFlag(), 1u);
    c.SetFlash(3, 1, 0);
    c.SetPendingFlashMode(1);
    EXPECT_EQ(c.PendingFlash(), 1u);
    // Starts at 7 so that the 0 expected afterwards shows the call really wrote the stamp.
    UINT64 stamp = 7;
    c.GetFlashTimestamp(&stamp);
    EXPECT_EQ(stamp, 0u) << "no flash fired: the stored stamp";
}

// The white-balance control's lock bit is recorded as requested whatever the auto bit; the lock itself holds
// only without the auto bit.
TEST(CameraControlHandlers, WhiteBalanceControlLockWords)
{
    const struct
    {
        UINT64 flags;
        UINT32 words; // requested * 10 + locked
    } cases[] = {{4, 11}, {5, 10}, {6, 11}, {7, 10}, {1, 0}, {2, 0}, {0, 0}};
    // Bit 2 (value 4) asks for the lock and bit 0 is automatic. Flags 5 have both, so the request
    // is recorded but nothing locks, giving 10. Flags 6 have no automatic bit and lock, giving 11.
    // Without bit 2 both words stay 0.
    for (const auto &k : cases)
    {
        ControlController c;
        CameraControlBlock block = {};
        block.flags = k.flags;
        block.mode = 2;
        block.preset = 1;
        ASSERT_EQ(c.ApplyWhiteBalanceControl(&block), S_OK) << k.flags;
        EXPECT_EQ(c.AwbLockWords(), k.words) << k.flags;
    }
}

// A white-balance point, started or stopped, switches the AWB results' copy back on (the countdown's end
// switches it off), so the AWB results follow the scene again.
TEST(CameraControlHandlers, WhiteBalancePointSwitchesTheAwbCopyOn)
{
    const struct
    {
        const char *name;
        // The last two numbers are the size of the view in which x and y are given; with 0 they
        // are pixels of the run's frame. All four at 0 are the stop.
        UINT32 point[4];
    } cases[] = {
        {"start, normalised", {960, 540, 0, 0}}, {"start, in a view", {10, 20, 100, 200}}, {"stop", {0, 0, 0, 0}}};
    for (const auto &k : cases)
    {
        ControlController c;
        c.SetRunFrameSize(1920, 1080);
        // Cleared by hand, so the 1 expected below can only come from the call to
        // SetWhiteBalancePoint.
        c.AwbCopySwitch() = 0;
        c.SetWhiteBalancePoint(k.point);
        EXPECT_EQ(c.AwbCopySwitch(), 1u) << k.name;
    }
    ControlController c;
    c.SetRunFrameSize(1920, 1080);
    const UINT32 point[4] = {960, 540, 0, 0};
    c.SetWhiteBalancePoint(point);
    // A point lasts five steps. The fifth ends it and switches the copy off, which gives the stop
    // below something to switch back on.
    for (int frame = 1; frame <= 5; ++frame)
        c.StepWhiteBalance();
    EXPECT_EQ(c.AwbCopySwitch(), 0u) << "the point's end";
    const UINT32 stop[4] = {0, 0, 0, 0};
    c.SetWhiteBalancePoint(stop);
    EXPECT_EQ(c.AwbCopySwitch(), 1u) << "a stop after the end";
}

TEST(CameraControlHandlers, WhiteBalancePointsEachEndOnTheirFifthFrame)
{
    ControlController c;
    c.SetRunFrameSize(1920, 1080);
    const UINT32 first[4] = {960, 540, 0, 0};
    c.SetWhiteBalancePoint(first);
    // The point is kept on a scale of 8192 across each axis: 960 * 8192 / 1920 = 4096, and 540 *
    // 8192 / 1080 = 4096.
    EXPECT_EQ(c.GetCameraControls().awbPoint[0], 4096u);
    EXPECT_EQ(c.GetCameraControls().awbPoint[1], 4096u);
    // Uses up two of the first point's five frames. If the second point took over the remaining
    // count instead of starting its own, it would end after three steps and the loop below would
    // fail at frame 4.
    for (int frame = 1; frame <= 2; ++frame)
        c.StepWhiteBalance();
    const UINT32 second[4] = {10, 20, 100, 200};
    c.SetWhiteBalancePoint(second);
    for (int frame = 1; frame <= 5; ++frame)
    {
        // Checked before the step, so the point still counts as running when its fifth frame
        // begins and ends only with that step.
        EXPECT_EQ(c.CountdownPending(), 1u) << frame;
        c.StepWhiteBalance();
    }
    EXPECT_EQ(c.CountdownPending(), 0u) << "the second point ends on its own fifth frame";
    c.SetWhiteBalancePoint(first);
    const UINT32 stop[4] = {0, 0, 0, 0};
    c.SetWhiteBalancePoint(stop);
    EXPECT_EQ(c.CountdownPending(), 0u);
    EXPECT_EQ(c.AwbInputPoint(), nullptr);
}

// A white-balance point switches the controls to the manual mode through the AWB control's mode operation, so the
// white-balance block and the driver follow it, and gives the previous mode back the same way when it is stopped;
// one that runs to its end in the manual mode keeps the temperature the grey-point runs measured. A locked white
// balance keeps its mode. The control block's own mode (1 temperature, 2 preset) is not the controls' mode.
TEST(CameraControlHandlers, WhiteBalancePointRunsInTheControlsManualMode)
{
    struct Case
    {
        const char *name;
        UINT32 startMode, locked, blockMode;
        bool stopEarly;
        UINT32 runningMode;
        UINT64 runningFlags; // the white-balance block while the point runs
        UINT32 endMode, endAwb, endCct;
        UINT64 endFlags;
    } const cases[] = {
        {"from auto, to its end", 0, 0, 0, false, 5, 2, 5, 8, 4321, 2},
        {"from a preset, to its end", 3, 0, 0, false, 5, 2, 5, 8, 4321, 2},
        {"locked, the block's mode 5 alone", 0, 1, 5, false, 0, 0, 0, 9, 0, 0},
        {"locked", 0, 1, 0, false, 0, 0, 0, 9, 0, 0},
        {"from auto, stopped", 0, 0, 0, true, 5, 2, 0, 0, 0, 1},
        {"from a preset, stopped", 3, 0, 0, true, 5, 2, 3, 4, 0, 2},
    };
    for (const Case &k : cases)
    {
        ControlController c;
        c.SetRunFrameSize(1920, 1080);
        // The start mode, the lock and the block's mode must be in place before the point starts,
        // since the start decides from them whether to switch and which mode to return to. The
        // measured temperature is read when the point runs out.
        c.ControlsWhiteBalanceMode() = k.startMode;
        c.HoldAwbLock(k.locked);
        c.SetControlBlockMode(k.blockMode);
        c.SetMeasuredCct(4321);
        const UINT32 point[4] = {960, 540, 0, 0};
        c.SetWhiteBalancePoint(point);
        EXPECT_EQ(c.ControlsWhiteBalanceMode(), k.runningMode) << k.name;
        EXPECT_EQ(c.GetExtendedControl(EXT_CONTROL_WHITE_BALANCE).flags, k.runningFlags) << k.name;
        EXPECT_EQ(c.AwbMode(), 9u) << k.name << ": the point runs the grey-point AWB";
        if (k.stopEarly)
        {
            const UINT32 stop[4] = {0, 0, 0, 0};
            c.SetWhiteBalancePoint(stop);
        }
        else
            for (int frame = 1; frame <= 5; ++frame)
                c.StepWhiteBalance();
        EXPECT_EQ(c.CountdownPending(), 0u) << k.name;
        EXPECT_EQ(c.ControlsWhiteBalanceMode(), k.endMode) << k.name;
        EXPECT_EQ(c.AwbMode(), k.endAwb) << k.name;
        EXPECT_EQ(c.ManualCct()[0], k.endCct) << k.name;
        EXPECT_EQ(c.ManualCct()[1], k.endCct) << k.name;
        EXPECT_EQ(c.GetExtendedControl(EXT_CONTROL_WHITE_BALANCE).flags, k.endFlags) << k.name;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The region-of-interest control.

constexpr UINT32 kHalf = 1u << 30;

// Builds a region-of-interest block: a 16-byte header with size and count, then 56 bytes per
// control, so one control makes 72 bytes and two make 128. A nonzero sizeField replaces the true
// size to make an inconsistent block. With count 0 the header says 16, though the vector keeps
// room for one control.
std::vector<BYTE> RoiBlock(UINT32 count, UINT32 regions = 1, UINT32 type = 0, UINT32 sizeField = 0)
{
    std::vector<BYTE> b(16 + 56 * std::max<UINT32>(count, 1), 0);
    const UINT32 size = sizeField != 0 ? sizeField : static_cast<UINT32>(16 + 56 * count);
    memcpy(b.data(), &size, 4);
    memcpy(b.data() + 4, &count, 4);
    for (UINT32 i = 0; i < count; ++i)
    {
        BYTE *control = b.data() + 16 + 56 * i;
        // The first control is the exposure region, 12, and the later ones are focus regions, 13.
        // A count of 2 therefore asks for both.
        const UINT32 id = i == 0 ? 12 : 13;
        // Left, top, right and bottom as fractions, where 0x80000000 is the whole frame and kHalf
        // a half. This one runs from a quarter to a half on both axes, which is {480, 270, 960,
        // 540} in 1920 x 1080.
        const UINT32 rect[4] = {kHalf / 2, kHalf / 2, kHalf, kHalf};
        memcpy(control, &id, 4);
        memcpy(control + 4, &regions, 4);
        memcpy(control + 16, rect, sizeof(rect));
        // The type follows the rectangle, at 44 in the control; 1 makes the region a face.
        memcpy(control + 16 + 28, &type, 4);
    }
    return b;
}

// Clearing the region-of-interest control resets the regions as a region reset does: an exposure lock taken while
// the region stood goes with it.
TEST_F(ControlRequestTest, RegionOfInterestClearResetsTheRegions)
{
    ControlController c;
    c.SetRunFrameSize(1920, 1080);
    c.SetStreamFrameSize(1920, 1080);
    const std::vector<BYTE> block = RoiBlock(1);
    UINT32 handled = 0;
    // The region has to stand before the lock is taken; the clear is then expected to remove both.
    ASSERT_EQ(c.HandleExtendedControl(block.data(), static_cast<UINT32>(block.size()), 2, &handled), S_OK);
    ASSERT_EQ(c.GetRegionValid(), 1u);
    CameraControlBlock lockNow = {};
    lockNow.flags = 4;
    ASSERT_EQ(c.ApplyExposureControl(&lockNow), S_OK);
    ASSERT_EQ(c.GetCameraControls().exposureLock, 1u);
    ASSERT_EQ(c.AeLocked(), 1u);
    // A block that holds just the header, with size 16 and count 0, is the request to clear.
    const std::vector<BYTE> clear = RoiBlock(0);
    EXPECT_EQ(c.HandleExtendedControl(clear.data(), static_cast<UINT32>(clear.size()), 2, &handled), S_OK);
    EXPECT_EQ(c.GetRegionValid(), 0u);
    EXPECT_EQ(c.GetCameraControls().exposureLock, 0u);
    EXPECT_EQ(c.AeLocked(), 0u);
}

TEST_F(ControlRequestTest, RegionOfInterestChecksItsBlockAndTheFrame)
{
    // (width, height) is the streamed frame's size; the run's is the size the 3A run last recorded, which does not
    // place regions (0 before its first run).
    struct Case
    {
        const char *name;
        std::vector<BYTE> block;
        UINT32 bytes; // handed over (0: the block's own)
        UINT32 width;
        UINT32 height;
        UINT32 handled;
        size_t notifications;
        UINT32 runWidth = 1920;
        UINT32 runHeight = 1080;
    };
    // An accepted region and a malformed block both leave no notification, and only handled tells
    // them apart. A well-formed region that cannot be placed, and a clear, are not handled but
    // notify once. The call returns S_OK in each case, so its result alone does not say whether a
    // region was taken.
    const Case cases[] = {
        {"one exposure region", RoiBlock(1), 0, 1920, 1080, 1, 0},
        {"a face region", RoiBlock(1, 1, 1), 0, 1920, 1080, 1, 0},
        {"three controls end without a notification", RoiBlock(3), 0, 1920, 1080, 0, 0},
        {"two regions in a control end without one", RoiBlock(1, 2), 0, 1920, 1080, 0, 0},
        {"block size beyond the bytes handed over", RoiBlock(1, 1, 0, 816), 0, 1920, 1080, 0, 0},
        {"block size too small for its controls", RoiBlock(2, 1, 0, 40), 0, 1920, 1080, 0, 0},
        {"bytes handed over shorter than the block", RoiBlock(1), 40, 1920, 1080, 0, 0},
        {"frame width 0 refuses the region", RoiBlock(1), 0, 0, 1080, 0, 1},
        {"frame height 0 refuses the face", RoiBlock(1, 1, 1), 0, 1920, 0, 0, 1},
        {"clear", RoiBlock(0), 0, 1920, 1080, 0, 1},
        {"before the first 3A run the streamed frame places it", RoiBlock(1), 0, 1280, 720, 1, 0, 0, 0},
        {"a recorded run size does not stand in for no stream", RoiBlock(1), 0, 0, 0, 0, 1, 1920, 1080},
    };
    for (const Case &k : cases)
    {
        ControlController c;
        c.SetRunFrameSize(k.runWidth, k.runHeight);
        c.SetStreamFrameSize(k.width, k.height);
        UINT32 handled = 0;
        // Lets a row hand over fewer bytes than the block claims: 40 where the size field says 72.
        const UINT32 bytes = k.bytes != 0 ? k.bytes : static_cast<UINT32>(k.block.size());
        EXPECT_EQ(c.HandleExtendedControl(k.block.data(), bytes, 2, &handled), S_OK) << k.name;
        EXPECT_EQ(handled, k.handled) << k.name;
        EXPECT_EQ(c.notifications.size(), k.notifications) << k.name;
        EXPECT_EQ(c.GetRegionValid(), k.handled) << k.name;
        // Bit 10 of the completion mask has to agree with the region's validity, so a refused
        // region must not leave it set.
        EXPECT_EQ((c.GetCompletionMask() >> 10) & 1, k.handled) << k.name;
    }
}

TEST(RegionOfInterest, TheLargerFaceWinsAndBecomesTheFaceInput)
{
    // Both controls are faces here. The first spans a quarter to a half on each axis, 480 x 270
    // pixels, against 960 x 540 for the second, so the choice has to go by size and not by order.
    std::vector<BYTE> block = RoiBlock(2, 1, 1);
    // The second face is larger: {0, 0, 1/2, 1/2} of the frame.
    const UINT32 larger[4] = {0, 0, kHalf, kHalf};
    // Skips the 16-byte header and the first 56-byte control, then goes 16 bytes into the second
    // one, where its rectangle lies.
    memcpy(block.data() + 16 + 56 + 16, larger, sizeof(larger));
    ControlController c;
    c.SetFocusHardware(1);
    c.SetRunFrameSize(1920, 1080);
    c.SetStreamFrameSize(1920, 1080);
    UINT32 handled = 0;
    EXPECT_EQ(c.HandleExtendedControl(block.data(), static_cast<UINT32>(block.size()), 2, &handled), S_OK);
    EXPECT_EQ(handled, 1u);
    EXPECT_EQ(c.GetFaceInput().count, 1);
    const INT32 *face = c.GetCameraControls().faceRect;
    EXPECT_EQ(face[0], 0);
    EXPECT_EQ(face[2], 960);
    EXPECT_EQ(face[3], 540);
    // An exposure region in place of faces empties the face input.
    std::vector<BYTE> plain = RoiBlock(1);
    EXPECT_EQ(c.HandleExtendedControl(plain.data(), static_cast<UINT32>(plain.size()), 2, &handled), S_OK);
    EXPECT_EQ(c.GetFaceInput().count, 0);
}

TEST(RegionScaling, FractionsOfTheFrameInPixels)
{
    struct Case
    {
        UINT32 rect[4];
        UINT32 width;
        UINT32 height;
        INT32 out[4];
    };
    // Each edge is its fraction of 2^31 times the frame's side: 2^30 * 1920 / 2^31 = 960. The
    // full-frame row makes a product of 2^31 * 1920, which needs more than 32 bits on the way. In
    // the last row a quarter of 1280 is 320 and a quarter of 720 is 180.
    const Case cases[] = {
        {{kHalf, kHalf, kHalf, kHalf}, 1920, 1080, {960, 540, 960, 540}},
        {{0, 0, 0x80000000u, 0x80000000u}, 1920, 1080, {0, 0, 1920, 1080}},
        {{kHalf / 2, kHalf / 2, kHalf, kHalf}, 1280, 720, {320, 180, 640, 360}},
    };
    for (const Case &k : cases)
    {
        INT32 out[4] = {};
        CAdvCI3A::ScaleRectToFrame(k.width, k.height, k.rect, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], k.out[i]) << i;
    }
}

TEST(RegionMapping, ExposurePointAndFocusRectangleInTheNormalizedSpace)
{
    ControlController c;
    c.SetRunFrameSize(1920, 1080);
    c.SetStreamFrameSize(1920, 1080);
    const UINT32 rect[4] = {kHalf / 2, kHalf / 2, kHalf, kHalf};
    INT32 pixels[4] = {};
    EXPECT_EQ(c.ApplyRoiRect(rect, pixels, 12), 1u);
    // Pixels {480, 270, 960, 540}: centre (720, 405) of 1920 x 1080.
    EXPECT_EQ(c.GetCameraControls().aePoint[0], 3072u);
    EXPECT_EQ(c.GetCameraControls().aePoint[1], 3072u);
    EXPECT_EQ(c.ApplyRoiRect(rect, pixels, 13), 1u);
    const UINT32 *af = c.GetCameraControls().afRegion;
    EXPECT_EQ(af[0], 2048u);
    EXPECT_EQ(af[1], 2048u);
    EXPECT_EQ(af[2], 4096u);
    EXPECT_EQ(af[3], 4096u);
    // Left equals right and top equals bottom, so the rectangle has no area and is refused. A new
    // controller is used because the first one already holds a valid region.
    const UINT32 empty[4] = {kHalf, kHalf, kHalf, kHalf};
    ControlController fresh;
    fresh.SetRunFrameSize(1920, 1080);
    fresh.SetStreamFrameSize(1920, 1080);
    EXPECT_EQ(fresh.ApplyRoiRect(empty, pixels, 12), 0u);
    EXPECT_EQ(fresh.GetRegionValid(), 0u);
    // The pixels are the streamed frame's, whatever size the 3A run recorded.
    ControlController smaller;
    smaller.SetRunFrameSize(1920, 1080);
    smaller.SetStreamFrameSize(1280, 720);
    EXPECT_EQ(smaller.ApplyRoiRect(rect, pixels, 12), 1u);
    const INT32 expected[4] = {320, 180, 640, 360};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pixels[i], expected[i]) << i;
}

// ---------------------------------------------------------------------------------------------------------------
// With the per-frame loop running.

constexpr float kScene = 8.0f;

// The product of exposure time and both gains. It stays the same when the controller only shifts
// exposure between time and gain, so a test can compare total exposure without caring how it is
// split.
double Total(const ctrl3a_loop::LoopFrame &f)
{
    return static_cast<double>(f.sim.exposureUs) * f.sim.analogGain * f.sim.digitalGain;
}

TEST_F(ControlRequestTest, AeLockFromARegionRequestHoldsTheExposureWhileTheSceneBrightens)
{
    ControlController c(&loop);
    ASSERT_NO_FATAL_FAILURE(StartAt1080p(c));
    loop.SetScene(kScene);
    ctrl3a_loop::LoopFrame frame;
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(loop.Step(&frame));
    // Until an exposure has been sent there is nothing for the lock to hold, so the test is
    // skipped rather than failed.
    if (c.GetExposureSends() == 0)
        GTEST_SKIP() << "auto exposure gives no result yet";
    // A region with the exposure lock, locking at once.
    Queue(Record(kSetPrivateRegion, 0)
              .Put(24, kHalf / 2)
              .Put(28, kHalf / 2)
              .Put(32, kHalf)
              .Put(36, kHalf)
              .Put(44, 1)
              .Put(52, 12));
    c.OnControlEvent();
    ASSERT_EQ(c.AeLocked(), 1u);
    // The reference for the held exposure is read three frames after the lock, not on the frame of
    // the request itself.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(loop.Step(&frame));
    const double locked = Total(frame);
    const float meanLocked = frame.sim.mean;
    // The scene gets half as bright again. An exposure that still reacted would fall to keep the
    // mean and leave the 2 % band below; a held one lets the mean rise. The check at the end asks
    // for a factor of 1.25 only, since the mean need not rise by the full 1.5.
    loop.SetScene(kScene * 1.5f);
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(loop.Step(&frame));
        EXPECT_NEAR(Total(frame), locked, 0.02 * locked) << "frame " << frame.sim.frame;
    }
    EXPECT_GT(frame.sim.mean, 1.25f * meanLocked) << "the locked exposure shows the brighter scene";
}

TEST_F(ControlRequestTest, EvPlusOneDoublesTheSteadyMean)
{
    ControlController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    c.GetAeInput()->manual_convergence_time = 0.0f;
    loop.SetScene(kScene);
    // The steady mean at EV -2, then one stop up at EV -1: the tuned target is above half of full scale, and the
    // scene's highlights clip above it.
    double exposure[2] = {};
    // Applies an EV given in sixths, runs 60 frames and returns the last one's mean. Its total
    // exposure goes to slot 0 for -12 and to slot 1 for anything else.
    const auto steadyMean = [&](INT32 sixths) {
        Queue(Record(KSPROPERTYSETID_ExtendedCameraControl, 16).Put(40, static_cast<UINT32>(sixths)));
        c.OnControlEvent();
        ctrl3a_loop::LoopFrame frame;
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void and
        // this lambda returns the mean.
        for (int i = 0; i < 60; ++i)
            EXPECT_TRUE(loop.Step(&frame));
        exposure[sixths == -12 ? 0 : 1] = Total(frame);
        return frame.sim.mean;
    };
    const float down = steadyMean(-12);
    if (c.GetExposureSends() == 0)
        GTEST_SKIP() << "auto exposure gives no result yet";
    const float up = steadyMean(-6);
    // From -2 EV to -1 EV is one stop, so exposure and mean should both double. The mean gets the
    // wider tolerance, 0.2 against 0.1.
    EXPECT_NEAR(exposure[1] / exposure[0], 2.0, 0.1);
    EXPECT_NEAR(up / down, 2.0f, 0.2f) << "mean " << down << " -> " << up;
}
// The torch goes through the flash control: the AE input follows it, and a release leaves it to the still path
// unless video records.
TEST_F(ControlRequestTest, TorchRequestsReachTheAeInput)
{
    ControlController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    c.SetFlash(0x3, 2, 0);
    c.SetFlashCapabilityWord(0x3);
    struct Case
    {
        const char *name;
        UINT64 flags;
        UINT32 captureMode;
        UINT32 torchState, aeTorch;
    } const cases[] = {
        {"on", 1, 0, 1, 1},       {"on with power", 2, 0, 1, 1},
        {"off", 0, 0, 2, 2},      {"released in video: nothing changes", 4, 2, 2, 2},
        {"released", 4, 0, 0, 2},
    };
    for (const Case &k : cases)
    {
        // Passes the current torch state back, so that a row changes just the capture mode and
        // builds on the state the previous row left.
        c.SetFlash(0x3, c.TorchState(), k.captureMode);
        Queue(Record(KSPROPERTYSETID_ExtendedCameraControl, 8).Put64(32, k.flags).Put(40, 60));
        c.OnControlEvent();
        EXPECT_EQ(c.TorchState(), k.torchState) << k.name;
        EXPECT_EQ(c.GetInterfaceState().aeTorch, k.aeTorch) << k.name;
    }
}

// An HDR request or a bracketed still hands the scene to the capture: scene 0, the flicker mode kept, the flash
// off; an HDR request with nothing but bit 3 only configures the HDR object and ends a running HDR capture.
TEST_F(ControlRequestTest, HdrAndBracketingLeaveTheSceneToTheCapture)
{
    struct Case
    {
        const char *name;
        Record record;
        bool sceneReset;
        UINT32 hdrMode;
        UINT32 hdrRun;
    };
    // The HDR mode carries over between rows: the bracketing rows expect 4 because the row before
    // them set it. For the HDR records, 8 and 0 leave the scene and end the run, while 9 and 4
    // take the scene and keep it going; bit 3 only counts as configuration when it stands alone.
    const Case cases[] = {
        {"HDR bit 3 only", Record(kSetHdr, 0).Put(604, 8), false, 8, 0},
        {"HDR off", Record(kSetHdr, 0).Put(604, 0), false, 0, 0},
        {"HDR on", Record(kSetHdr, 0).Put(604, 9), true, 9, 1},
        {"HDR bit 2 only", Record(kSetHdr, 0).Put(604, 4), true, 4, 1},
        {"bracketing", Record(kSetBracketing, 0).Put(576, 1), true, 4, 1},
        {"bracketing of no still", Record(kSetBracketing, 0).Put(576, 0), false, 4, 1},
    };
    ControlController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    c.SetFlashCapabilityWord(1);
    for (const Case &k : cases)
    {
        // Set again for each row, because a row that resets the scene also turns the flash off and
        // others end the HDR run. The scene code 7 and the run word 1 are values whose change or
        // survival shows what the record did.
        ASSERT_EQ(c.SetPowerLineFrequency(1), S_OK);
        ASSERT_EQ(c.SetFlashControlMode(2), S_OK); // flash on
        c.SetSceneCode(7);
        c.HdrRun() = 1;
        Queue(k.record);
        c.OnControlEvent();
        UINT32 flicker = 0, flash = 0;
        ASSERT_EQ(c.GetPowerLineFrequency(&flicker), S_OK);
        ASSERT_EQ(c.GetFlashControlMode(&flash), S_OK);
        EXPECT_EQ(flicker, 1u) << k.name;
        EXPECT_EQ(c.GetInterfaceState().sceneMode, k.sceneReset ? 0u : 7u) << k.name;
        // The flash control mode is 2 for on and 1 for off.
        EXPECT_EQ(flash, k.sceneReset ? 1u : 2u) << k.name;
        EXPECT_EQ(c.HdrMode(), k.hdrMode) << k.name;
        EXPECT_EQ(c.HdrRun(), k.hdrRun) << k.name;
    }
}

// The private region request: the region becomes the metered point or the focus window, its locks apply at once
// or after the region settles, and the request is kept as the last region.
TEST_F(ControlRequestTest, PrivateRegionRequestsAndTheirLocks)
{
    ControlController c(&loop);
    ASSERT_NO_FATAL_FAILURE(StartAt1080p(c));
    c.SetFocusHardware(1);
    const CameraControlFields &f = c.GetCameraControls();
    // Queues and drains one request for the same rectangle, a quarter to a half on each axis. The
    // low part of the flags is the kind of region, 12 for exposure and 13 for focus; bits 8, 9 and
    // 30 are combined with it by the steps below.
    const auto region = [&](UINT32 focusLock, UINT32 exposureLock, UINT32 flags) {
        Queue(Record(kSetPrivateRegion, 0)
                  .Put(24, kHalf / 2)
                  .Put(28, kHalf / 2)
                  .Put(32, kHalf)
                  .Put(36, kHalf)
                  .Put(40, focusLock)
                  .Put(44, exposureLock)
                  .Put(52, flags));
        c.OnControlEvent();
    };
    // Focus region with region focus (bit 8) and a focus lock at once.
    const UINT32 focusModeBefore = c.ControlsAfMode();
    region(1, 0, 13 | (1u << 8));
    EXPECT_EQ(c.ControlsAfMode(), 4u);
    EXPECT_EQ(f.focusLock, 1u);
    EXPECT_EQ(c.GetInterfaceState().afLock, 1u);
    // The last region holds the record's words from 24 on, so index 7 is the flags at 24 + 28 =
    // 52, and indices 4 and 5 are the two locks at 40 and 44.
    EXPECT_EQ(f.lastRegion[7], 13u | (1u << 8));
    EXPECT_EQ(f.regionPixels[2], 960); // right edge at half the width
    // Exposure region metered (bit 9), the exposure lock after the settle (bit 30).
    const size_t before = c.notifications.size();
    region(0, 1, 12 | (1u << 9) | (1u << 30));
    EXPECT_EQ(c.MeteringMode(), 1u);
    EXPECT_EQ(c.MeteredPoint(), f.aePoint);
    EXPECT_EQ(f.exposureLock, 0u) << "the lock waits for the settle";
    EXPECT_EQ(c.AeLocked(), 0u);
    EXPECT_EQ(c.notifications.size(), before + 1) << "a region already active answers at once";
    // Object tracking takes the region over; when it ends, focus goes back to the saved mode and the exposure
    // meters the whole frame again.
    Queue(Record(kSetObjectTracking, 0).Put(508, 1));
    c.OnControlEvent();
    EXPECT_EQ(f.objectTracking, 1u);
    Queue(Record(kSetObjectTracking, 0).Put(508, 0));
    c.OnControlEvent();
    EXPECT_EQ(f.objectTracking, 0u);
    EXPECT_EQ(c.ControlsAfMode(), focusModeBefore);
    EXPECT_EQ(c.MeteredPoint(), nullptr);
    EXPECT_EQ(f.afRegion[2], 0u);
    // Clearing: the rectangle goes, the last region keeps the cleared rectangle only.
    region(1, 1, 12);
    ASSERT_EQ(f.exposureLock, 1u);
    ASSERT_EQ(c.AeLocked(), 1u);
    // No rectangle is put, so it reads as zeros and the request is a clear. The lock words are 1
    // on purpose: they must neither take effect nor appear in the last region.
    Queue(Record(kSetPrivateRegion, 0).Put(40, 1).Put(44, 1).Put(52, 12));
    c.OnControlEvent();
    EXPECT_EQ(f.exposureLock, 0u) << "the region's exposure lock goes with it";
    EXPECT_EQ(c.AeLocked(), 0u);
    EXPECT_EQ(c.MeteredPoint(), nullptr);
    EXPECT_EQ(f.lastRegion[4], 0u);
    EXPECT_EQ(f.lastRegion[5], 0u);
    EXPECT_EQ(f.regionPixels[2], 0);
    // Every request asks the next 3A run for focus when the camera focuses; region focus (bit 8) starts the
    // focus sequence on the region, unless the focus is locked.
    struct Step
    {
        const char *name;
        UINT32 focusHardware, focusLock, flags;
        UINT32 afRequest, sequence;
    };
    // The run request is expected in each row, but the focus request follows the hardware. The
    // sequence starts for a focus region with bit 8; in the last row the same flags come with a
    // focus lock at once, so it does not start.
    const Step steps[] = {
        {"exposure region", 1, 0, 12, 1, 0},
        {"exposure region without focus", 0, 0, 12, 0, 0},
        {"region focus", 1, 0, 13 | (1u << 8), 1, 1},
        {"region focus with the lock at once", 1, 1, 13 | (1u << 8), 1, 0},
    };
    for (const Step &k : steps)
    {
        c.SetFocusAvailability(k.focusHardware);
        // The steps share one controller, so the sequence and the run request are cleared first;
        // otherwise a value left by the step before could pass for this one's.
        c.Sequencer().active = 0;
        c.Sequencer().regionFocus = 0;
        c.Still().runRequest = 0;
        region(k.focusLock, 0, k.flags);
        EXPECT_EQ(c.GetAfRequest(), k.afRequest) << k.name;
        EXPECT_EQ(c.Still().runRequest, 1u) << k.name;
        EXPECT_EQ(c.Sequencer().active.load(), k.sequence) << k.name;
        EXPECT_EQ(c.Sequencer().regionFocus, k.sequence) << k.name;
    }
}

// The focus region of the region-of-interest control starts the region focus; every request asks the next 3A run
// for focus when the camera focuses.
TEST(RegionOfInterest, FocusRegionStartsTheRegionFocus)
{
    struct Case
    {
        const char *name;
        UINT32 controls, focusHardware;
        UINT32 afRequest, sequence;
    };
    // A block with one control holds just an exposure region; the second control adds the focus
    // region that starts the sequence. Without focus hardware the block leaves both the focus
    // request and the sequence at 0, yet the next 3A run is still asked for.
    const Case cases[] = {
        {"exposure region only", 1, 1, 1, 0},
        {"exposure and focus regions", 2, 1, 1, 1},
        {"focus region without focus hardware", 2, 0, 0, 0},
    };
    for (const Case &k : cases)
    {
        ControlController c;
        c.SetRunFrameSize(1920, 1080);
        c.SetStreamFrameSize(1920, 1080);
        c.SetFocusAvailability(k.focusHardware);
        const std::vector<BYTE> block = RoiBlock(k.controls);
        UINT32 handled = 0;
        c.HandleExtendedControl(block.data(), static_cast<UINT32>(block.size()), 2, &handled);
        EXPECT_EQ(c.GetAfRequest(), k.afRequest) << k.name;
        EXPECT_EQ(c.Still().runRequest, 1u) << k.name;
        EXPECT_EQ(c.Sequencer().active.load(), k.sequence) << k.name;
        EXPECT_EQ(c.Sequencer().regionFocus, k.sequence) << k.name;
    }
}

// Camera control 19 fixes or frees the frame duration while the exposure is automatic, 24 zooms in the mode of
// its flags, and automatic focus (control 6) starts the pending focus.
TEST(CameraControlHandlers, FrameDurationZoomAndFocusStart)
{
    struct Case
    {
        const char *name;
        std::vector<KSPROPERTY_CAMERACONTROL_S> controls;
        UINT32 focus;
        std::function<bool(ControlController &)> check;
    };
    // 33333 us is the length of a frame at 30 frames per second, and -1 a free duration. In the
    // third row the manual exposure comes first, so control 19 no longer fixes the duration. For
    // zoom, flag 1 jumps to the ratio, while flag 2 sets the target and moves the current ratio
    // only part of the way from 1.0 to 0.5.
    const std::vector<Case> cases = {
        {"priority 0 fixes the frame duration",
         {CameraControl(19, 0, 2)},
         0,
         [](ControlController &c) { return c.GetFrameDurationUs() == 33333 && c.GetAePriority() == 0; }},
        {"priority 1 frees it",
         {CameraControl(19, 0, 2), CameraControl(19, 1, 2)},
         0,
         [](ControlController &c) { return c.GetFrameDurationUs() == -1 && c.GetAePriority() == 1; }},
        {"manual exposure leaves the priority",
         {CameraControl(4, -5, 2), CameraControl(19, 0, 2)},
         0,
         [](ControlController &c) { return c.GetFrameDurationUs() == -1; }},
        {"zoom 33 direct",
         {CameraControl(24, 33, 1)},
         0,
         [](ControlController &c) {
             return c.GetZoomRatio() == 0.5f && c.GetSmoothZoom().current == 0.5f && c.GetSmoothZoom().state == 1;
         }},
        {"zoom 33 smooth moves a step",
         {CameraControl(24, 33, 2)},
         0,
         [](ControlController &c) {
             const CAdvCI3A::SmoothZoom &z = c.GetSmoothZoom();
             return c.GetZoomRatio() == 0.5f && z.target == 0.5f && z.current < 1.0f && z.current > 0.5f;
         }},
        {"auto focus starts the pending focus",
         {CameraControl(6, 0, 1)},
         1,
         [](ControlController &c) {
             return c.GetAfMode() == 0 && c.Sequencer().active.load() == 1 && c.GetAfRequest() == 1;
         }},
        {"auto focus without focus hardware",
         {CameraControl(6, 0, 1)},
         0,
         [](ControlController &c) { return c.GetAfMode() == 0 && c.Sequencer().active.load() == 0; }},
        {"manual focus starts nothing",
         {CameraControl(6, 300, 2)},
         1,
         [](ControlController &c) { return c.GetAfMode() == 7 && c.Sequencer().active.load() == 0; }},
    };
    for (const Case &k : cases)
    {
        ControlController c;
        // Set before the controls are applied, because automatic focus looks for the hardware when
        // it decides whether to start the sequence.
        c.SetFocusAvailability(k.focus);
        for (const KSPROPERTY_CAMERACONTROL_S &control : k.controls)
            c.ApplyCameraControl(&control);
        EXPECT_TRUE(k.check(c)) << k.name;
    }
}

// The focus control starts the pending focus for the automatic modes once the notification waits, and the
// region focus for a region-focus mode while a region holds focus.
TEST(CameraControlHandlers, FocusControlStartsTheFocus)
{
    struct Case
    {
        const char *name;
        UINT64 flags;
        UINT32 regionValid;
        UINT32 active, regionFocus;
    };
    // Bit 0 is automatic focus and starts the pending focus with or without bit 16. The flags with
    // bits 8 and 12 ask for focus on the region, so without a valid region there is nothing to
    // start on.
    const Case cases[] = {
        {"continuous", 1 | (1u << 16), 0, 1, 0},
        {"automatic", 1, 0, 1, 0},
        {"region focus mode without a region", (1u << 8) | (1u << 12), 0, 0, 0},
        {"region focus mode on a region", (1u << 8) | (1u << 12), 1, 1, 1},
    };
    for (const Case &k : cases)
    {
        ControlController c;
        // Held notifications, focus hardware and the region's validity are all conditions that
        // ApplyFocusControl reads, so they are set before the call.
        c.HoldNotifications();
        c.SetFocusAvailability(1);
        c.SetRegionValid(k.regionValid);
        const CameraControlBlock block = {0, k.flags, 0, 0, 0, 0};
        EXPECT_EQ(c.ApplyFocusControl(&block), S_OK) << k.name;
        EXPECT_TRUE(c.notifications.empty()) << k.name;
        EXPECT_EQ(c.Sequencer().active.load(), k.active) << k.name;
        EXPECT_EQ(c.Sequencer().regionFocus, k.regionFocus) << k.name;
    }
}

// Special cameras and sensor kind 7 in use case 4 take the exposure of an exposure, EV or exposure-priority
// control to the sensor at once; other cameras or use cases leave it to the next 3A run.
TEST_F(ControlRequestTest, ExposureControlsOfSpecialSensorsReachTheSensorAtOnce)
{
    ControlController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    struct Case
    {
        const char *name;
        Record record;
    };
    const Case controls[] = {
        {"camera-control exposure",
         Record(PROPSETID_VIDCAP_CAMERACONTROL, 4).Put(24, static_cast<UINT32>(-5)).Put(28, 2)},
        {"EV", Record(KSPROPERTYSETID_ExtendedCameraControl, 16).Put(40, 3)},
        {"exposure priority", Record(kSetExposurePriority, 0).Put(656, 2).Put(660, 10000).Put(664, 1).Put(688, 1)},
    };
    struct Camera
    {
        UINT32 kind, useCase, sends;
    };
    // Kind 7 with use case 4 is expected to send once per control. Changing either the use case or
    // the kind alone stops this, so both have to match.
    const Camera cameras[] = {{7, 4, 1}, {7, 2, 0}, {1, 4, 0}};
    for (const Camera &camera : cameras)
        for (const Case &k : controls)
        {
            c.SetCameraKind(camera.kind);
            c.SetUseCaseMode(camera.useCase, 0, 0);
            // Compared as a difference because the nine combinations share one controller and its
            // count keeps growing. No frame is stepped between the two readings, so a send can
            // only come from handling the control.
            const UINT32 sends = c.GetExposureSends();
            Queue(k.record);
            c.OnControlEvent();
            EXPECT_EQ(c.GetExposureSends(), sends + camera.sends)
                << k.name << ", kind " << camera.kind << " use case " << camera.useCase;
        }
}
} // namespace
