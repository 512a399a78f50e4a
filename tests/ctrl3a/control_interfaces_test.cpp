// The 3A controller's control interfaces: exposure units, the AE and AWB mode tables, the echoes to the driver,
// regions and faces in the normalized space in every rotation, and the locks on the running loop.
#include "ctrl3a/IspSettingsEntry.h"
#include "ctrl3a_loop_controller.h"
#include "ks_control_stub.h"

#include "ctrl3a/SensorNvm.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCIFeatures.h"
#include "features/AdvCIULL.h"
#include "ulo/tuning/ka_cmc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
class InterfaceController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using LoopControllerBase::LoopControllerBase;
    void SendUpdateNotification(UINT32 flags) override
    {
        notifications |= flags;
    }
    UINT32 notifications = 0;
    using CAdvCI3A::m_aeInput;
    using CAdvCI3A::m_aeLocked;
    using CAdvCI3A::m_afHead;
    using CAdvCI3A::m_afInput;
    using CAdvCI3A::m_afLocked;
    using CAdvCI3A::m_afLockPending;
    using CAdvCI3A::m_afLockRequested;
    using CAdvCI3A::m_awbInput;
    using CAdvCI3A::m_awbLockPending;
    using CAdvCI3A::m_awbLockRequested;
    using CAdvCI3A::m_awbMode;
    using CAdvCI3A::m_cameraKind;
    using CAdvCI3A::m_controlState;
    using CAdvCI3A::m_exposureMaximum;
    using CAdvCI3A::m_exposureMinimum;
    using CAdvCI3A::m_flashCapabilityWord;
    using CAdvCI3A::m_flashNow;
    using CAdvCI3A::m_flashState;
    using CAdvCI3A::m_focusAvailable;
    using CAdvCI3A::m_ifState;
    using CAdvCI3A::m_irModule72;
    using CAdvCI3A::m_ispInput;
    using CAdvCI3A::m_ispInputHeight;
    using CAdvCI3A::m_ispInputWidth;
    using CAdvCI3A::m_ispRgbs;
    using CAdvCI3A::m_lastLensSent;
    using CAdvCI3A::m_manualExposureTime;
    using CAdvCI3A::m_manualIso;
    using CAdvCI3A::m_nvm;
    using CAdvCI3A::m_scheduledExposureMode;
    using CAdvCI3A::m_torchState;
    using CAdvCI3A::m_ull;
    using CAdvCI3A::m_zoomRatio;
    using CAdvCI3ABase::m_captureMode;
    using CAdvCI3ABase::m_ksControl;
    using CAdvCI3ABase::m_sensorInfo;
};

// Keeps the control records the controller echoes.
class EchoDriver : public KsControlStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG, LPVOID data, ULONG length, ULONG *returned) override
    {
        if (method->Id != 2 || length != 816)
            return E_INVALIDARG;
        echoes.emplace_back(static_cast<BYTE *>(data), static_cast<BYTE *>(data) + length);
        *returned = length;
        return S_OK;
    }
    UINT32 U32(size_t i, UINT32 offset) const
    {
        UINT32 v = 0;
        std::memcpy(&v, echoes.at(i).data() + offset, sizeof(v));
        return v;
    }
    UINT64 U64(size_t i, UINT32 offset) const
    {
        UINT64 v = 0;
        std::memcpy(&v, echoes.at(i).data() + offset, sizeof(v));
        return v;
    }
    GUID Set(size_t i) const
    {
        GUID g = {};
        std::memcpy(&g, echoes.at(i).data(), sizeof(g));
        return g;
    }
    std::vector<std::vector<BYTE>> echoes;
};

DEFINE_GUID(kCameraControlSet, 0xC6E13370, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(kWhiteBalanceSet, 0x0266B350, 0xA255, 0x4F5B, 0x82, 0x4E, 0x3E, 0x4A, 0x41, 0x54, 0x75, 0x27);
DEFINE_GUID(kExtendedSet, 0x1CB79112, 0xC0D2, 0x4213, 0x9C, 0xA6, 0xCD, 0x4F, 0xDB, 0x92, 0x79, 0x72);

TEST(ControlInterfaces, KsExposureIn100nsBothWaysAndClampedOutside)
{
    struct Case
    {
        INT32 value;
        UINT32 t;
    };
    // 2^v seconds plus a quarter millisecond, in whole half milliseconds.
    const Case inRange[] = {{-11, 5000},  {-10, 10000}, {-9, 20000},   {-8, 40000},   {-7, 80000},  {-6, 155000},
                            {-5, 315000}, {-4, 625000}, {-3, 1250000}, {-2, 2500000}, {-1, 5000000}};
    for (const Case &c : inRange)
    {
        EXPECT_EQ(ConvertKsExposureTo100ns(c.value), c.t) << c.value;
        EXPECT_EQ(Convert100nsToKsExposure(c.t), c.value) << c.t;
    }
    // Outside the camera's 0.5 ms to 0.5 s the value is held at the range's ends: no overflow of the word.
    const Case outside[] = {{-12, 5000}, {-40, 5000}, {INT_MIN, 5000}, {0, 5000000}, {9, 5000000}, {INT_MAX, 5000000}};
    for (const Case &c : outside)
        EXPECT_EQ(ConvertKsExposureTo100ns(c.value), c.t) << c.value;
    // A camera whose longest exposure is 33 ms holds -1 at -5.
    EXPECT_EQ(ConvertKsExposureTo100ns(-1, 5000, 330000), 315000u);
    EXPECT_EQ(Convert100nsToKsExposure(0), Convert100nsToKsExposure(1));
}

TEST(ControlInterfaces, AwbModesIntoTheLibrary)
{
    InterfaceController controller;
    const UINT32 library[] = {0, 5, 1, 4, 2, 8, 11, 12, 6, 3, 7, 10, 13, 14};
    for (UINT32 mode = 0; mode < 14; ++mode)
    {
        controller.m_ifState.awbChanged = 0;
        EXPECT_EQ(controller.SetUloAwbMode(mode), S_OK);
        EXPECT_EQ(controller.m_awbMode, library[mode]) << mode;
        EXPECT_EQ(controller.m_ifState.awbChanged, 1u);
    }
    for (UINT32 mode : {14u, 99u})
    {
        controller.m_ifState.awbChanged = 0;
        EXPECT_EQ(controller.SetUloAwbMode(mode), E_INVALIDARG);
        EXPECT_EQ(controller.m_awbMode, 14u) << "the library mode stays";
        EXPECT_EQ(controller.m_ifState.awbChanged, 1u) << "the changed flag is set all the same";
    }
}

// The controller keeps one manual colour temperature: the one the driver's white-balance requests write, the AWB
// input reads, the interface sets and reports, and manual mode 5 takes into the white-balance block.
TEST(ControlInterfaces, OneManualColourTemperatureServesEveryReader)
{
    EchoDriver driver;
    InterfaceController controller;
    controller.m_ksControl = &driver;
    const WhiteBalanceModeRequest request = {2, 4000};
    controller.SetWhiteBalanceMode(&request);
    UINT32 kelvin = 0;
    ASSERT_EQ(controller.GetColourTemperature(&kelvin), S_OK);
    EXPECT_EQ(kelvin, 4000u) << "the request's temperature is the interface's";
    ASSERT_NE(controller.m_awbInput.manual_cct_range, nullptr);
    ASSERT_EQ(controller.SetColourTemperature(5200), S_OK);
    EXPECT_EQ(controller.m_awbInput.manual_cct_range[0], 5200u) << "the AWB input reads the interface's temperature";
    EXPECT_EQ(controller.m_awbInput.manual_cct_range[1], 5200u);
    ASSERT_EQ(controller.SetAwbMode(5), S_OK);
    EXPECT_EQ(controller.GetExtendedControl(EXT_CONTROL_WHITE_BALANCE).value[0] & 0xFFFFFFFFu, 5200u);
}

TEST(ControlInterfaces, AeModesIntoTheLibrary)
{
    InterfaceController controller;
    controller.m_ifState.exposure100ns = 315000;
    struct Case
    {
        UINT32 mode, operation;
        bool time, iso;
    };
    const Case cases[] = {{0, 0, false, false}, {1, 0, true, true},   {2, 0, true, false},  {3, 0, false, true},
                          {4, 1, false, false}, {5, 2, false, false}, {6, 3, false, false}, {7, 4, false, false}};
    for (const Case &c : cases)
    {
        controller.m_manualExposureTime = 0;
        ASSERT_EQ(controller.ApplyAeMode(c.mode), S_OK);
        EXPECT_EQ(controller.m_aeInput.operation_mode, c.operation) << c.mode;
        EXPECT_EQ(controller.m_aeInput.manual_exposure_time_us != nullptr, c.time) << c.mode;
        EXPECT_EQ(controller.m_aeInput.manual_iso != nullptr, c.iso) << c.mode;
        if (c.time)
        {
            EXPECT_EQ(*controller.m_aeInput.manual_exposure_time_us, 31500);
        }
    }
    controller.m_aeInput.operation_mode = 3;
    EXPECT_EQ(controller.ApplyAeMode(8), E_INVALIDARG);
    EXPECT_EQ(controller.m_aeInput.operation_mode, 3u);
    // Through the interface: an AE lock refuses mode changes and exposure values.
    EXPECT_EQ(controller.SetAeMode(8), E_INVALIDARG);
    ASSERT_EQ(controller.SetAeLock(1), S_OK);
    EXPECT_EQ(controller.SetAeMode(1), E_FAIL);
    EXPECT_EQ(controller.SetExposureValue(0, -5), E_FAIL);
    // While the driver reports a state of its own, an unlock is taken as a lock.
    controller.SetDriverStateWord(1);
    ASSERT_EQ(controller.SetAeLock(0), S_OK);
    UINT32 lock = 0;
    EXPECT_EQ(controller.GetAeLock(&lock), S_OK);
    EXPECT_EQ(lock, 1u);
    controller.SetDriverStateWord(0);
    ASSERT_EQ(controller.SetAeLock(0), S_OK);
    EXPECT_EQ(controller.SetAeMode(1), S_OK);
}

TEST(ControlInterfaces, EdgesOfTheExposureWhiteBalanceAndTorchControls)
{
    EchoDriver driver;
    InterfaceController controller;
    controller.m_ksControl = &driver;
    // An EV outside +-2 is refused, but its step count and changed flag are taken.
    EXPECT_EQ(controller.SetExposureCompensation(2.5f), E_INVALIDARG);
    EXPECT_EQ(controller.m_ifState.evSixthSteps, 15);
    EXPECT_EQ(controller.m_ifState.evChanged, 1u);
    EXPECT_EQ(controller.m_ifState.evCompensation, 0.0f);
    ASSERT_EQ(controller.SetExposureCompensation(0.5f), S_OK);
    EXPECT_EQ(controller.GetExtendedControl(EXT_CONTROL_EV_COMPENSATION).value[0], 3u);
    ASSERT_EQ(controller.SetExposureCompensation(0.5005f), S_OK);
    EXPECT_EQ(controller.GetExtendedControl(EXT_CONTROL_EV_COMPENSATION).value[0], 3u) << "no new EV block";
    EXPECT_EQ(controller.m_aeInput.ev_shift, 0.5005f);
    // -12 lies outside an ordinary camera's exposure values.
    EXPECT_EQ(controller.SetExposureValue(0, -12), E_INVALIDARG);
    INT32 minimum = 0, maximum = 0;
    ASSERT_EQ(controller.GetExposureRange(0, 1, &minimum, &maximum), S_OK);
    EXPECT_EQ(minimum, -11);
    EXPECT_EQ(maximum, -1);
    EXPECT_EQ(controller.GetExposureRange(2, 0, &minimum, &maximum), E_INVALIDARG);
    // Colour temperatures: 2500 reported while none is set; 12000 only on the wide-range modules.
    UINT32 kelvin = 0;
    ASSERT_EQ(controller.GetColourTemperature(&kelvin), S_OK);
    EXPECT_EQ(kelvin, 2500u);
    EXPECT_EQ(controller.SetColourTemperature(2499), E_INVALIDARG);
    EXPECT_EQ(controller.SetColourTemperature(12000), E_INVALIDARG);
    std::memcpy(controller.m_sensorInfo.sensorName, "OV8865", 7);
    std::memcpy(controller.m_sensorInfo.moduleString, "QHWX0211", 9);
    EXPECT_EQ(controller.SetColourTemperature(12000), S_OK);
    // A released torch (state 0) sends nothing; only the AE input's torch word follows.
    controller.m_flashCapabilityWord = 3;
    controller.m_torchState = 0;
    driver.echoes.clear();
    ASSERT_EQ(controller.SetTorchMode(1), S_OK);
    EXPECT_TRUE(driver.echoes.empty());
    EXPECT_EQ(controller.m_torchState, 0u);
    EXPECT_EQ(controller.m_ifState.aeTorch, 1u);
    controller.m_flashCapabilityWord = 0;
    EXPECT_EQ(controller.SetFlashControlMode(1), E_FAIL) << "no flash";
    // A scene mode with no table row clears the backlight word before it is refused.
    controller.m_ifState.backlight = 2;
    EXPECT_EQ(controller.ApplySceneMode(5, 1), E_NOTIMPL);
    EXPECT_EQ(controller.m_ifState.backlight, 0u);
}

// A manual exposure value is converted whole, whatever exposure range the sensor mode offers: the value's
// own limits (-11 to -1 here) are the only bounds.
TEST(ControlInterfaces, ManualExposureValueIgnoresTheSensorModeRange)
{
    const struct
    {
        UINT32 minimum, maximum; // the sensor mode's exposure range, 100 ns
        INT32 value;
        UINT32 t;
    } cases[] = {{0, 0, -1, 5000000},         {0, 0, -5, 315000},
                 {0, 0, -11, 5000},           {5000, 330000, -1, 5000000},
                 {5000, 330000, -5, 315000},  {5000, 330000, -11, 5000},
                 {100000, 330000, -11, 5000}, {100000, 330000, -2, 2500000},
                 {5000, 5000000, -3, 1250000}};
    for (const auto &c : cases)
    {
        InterfaceController controller;
        controller.m_exposureMinimum = c.minimum;
        controller.m_exposureMaximum = c.maximum;
        ASSERT_EQ(controller.SetAeMode(1), S_OK);
        ASSERT_EQ(controller.SetExposureValue(0, c.value), S_OK) << c.value;
        EXPECT_EQ(controller.m_ifState.exposure100ns, c.t) << c.minimum << ".." << c.maximum << " " << c.value;
        EXPECT_EQ(controller.m_manualExposureTime, static_cast<INT32>(c.t / 10)) << c.value;
    }
}

TEST(ControlInterfaces, SettersEchoTheirValuesToTheDriver)
{
    EchoDriver driver; // outlives the controller, which releases its driver objects when it goes
    InterfaceController controller;
    controller.m_ksControl = &driver;

    ASSERT_EQ(controller.SetAeMode(2), S_OK);
    ASSERT_EQ(controller.SetExposureValue(0, -3), S_OK);
    ASSERT_EQ(driver.echoes.size(), 2u);
    EXPECT_TRUE(IsEqualGUID(driver.Set(1), kCameraControlSet));
    EXPECT_EQ(driver.U32(1, 16), 4u);
    EXPECT_EQ(driver.U32(1, 20), 2u) << "a set request";
    EXPECT_EQ(static_cast<INT32>(driver.U32(1, 24)), -3);
    EXPECT_EQ(driver.U32(1, 28), 2u) << "manual";
    EXPECT_EQ(*controller.m_aeInput.manual_exposure_time_us, 125000);

    driver.echoes.clear();
    ASSERT_EQ(controller.SetAwbMode(3), S_OK); // tungsten: preset 4, code 7
    ASSERT_EQ(driver.echoes.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(driver.Set(0), kWhiteBalanceSet));
    EXPECT_EQ(driver.U32(0, 692), 7u);
    EXPECT_EQ(controller.m_awbMode, 4u);
    EXPECT_EQ(controller.SetAwbMode(14), E_INVALIDARG);
    ASSERT_EQ(controller.SetAwbLock(1), S_OK);
    EXPECT_EQ(controller.SetAwbMode(0), S_OK) << "taken and ignored while locked";
    EXPECT_EQ(controller.m_awbMode, 4u);

    driver.echoes.clear();
    controller.m_focusAvailable = 1;
    EXPECT_EQ(controller.SetAfMode(4), E_FAIL) << "region focus comes only from a region";
    ASSERT_EQ(controller.SetAfMode(3), S_OK);
    ASSERT_EQ(controller.SetAfLock(1), S_OK);
    ASSERT_EQ(driver.echoes.size(), 2u);
    EXPECT_TRUE(IsEqualGUID(driver.Set(0), kExtendedSet));
    EXPECT_EQ(driver.U64(0, 32), 0x10001u);
    EXPECT_EQ(driver.U64(1, 32), 0x10005u) << "the lock bit on an automatic mode";
    EXPECT_EQ(controller.m_afInput.af_mode, 0u);
    EXPECT_EQ(controller.m_afInput.focus_range, 1u);

    EXPECT_EQ(controller.ApplySceneMode(5, 1), E_NOTIMPL);
    EXPECT_EQ(controller.ApplySceneMode(14, 1), E_INVALIDARG);
    EXPECT_EQ(controller.SetEffectMode(3), S_OK);
    EXPECT_EQ(controller.m_ispInput.effect, 1024u);
    EXPECT_EQ(controller.SetEffectMode(11), E_INVALIDARG);
    EXPECT_EQ(controller.m_ispInput.effect, 1024u);
}

// The automatic and continuous AF modes start the pending focus; the others, or a locked focus, start nothing.
TEST(ControlInterfaces, AfModeStartsThePendingFocus)
{
    struct Case
    {
        UINT32 mode;
        UINT32 focusLock;
        UINT32 started;
    };
    const Case cases[] = {{0, 0, 1}, {3, 0, 1}, {5, 0, 1}, {1, 0, 0}, {7, 0, 0}, {0, 1, 0}};
    for (const Case &k : cases)
    {
        InterfaceController controller;
        controller.SetFocusAvailability(1);
        controller.MutableCameraControls().focusLock = k.focusLock;
        EXPECT_EQ(controller.SetAfMode(k.mode), S_OK) << "mode " << k.mode;
        EXPECT_EQ(controller.Sequencer().active.load(), k.started) << "mode " << k.mode << " lock " << k.focusLock;
        EXPECT_EQ(controller.GetAfRequest(), k.started) << "mode " << k.mode;
    }
}

TEST(ControlInterfaces, ModeCodesBothWays)
{
    InterfaceController controller;
    struct Case
    {
        const char *name;
        HRESULT (CAdvCI3A::*convert)(UINT64, UINT64 *, UINT32);
        UINT64 value;
        UINT32 direction;
        HRESULT hr;
        UINT64 out;
    };
    const Case cases[] = {
        {"scene to ks", &CAdvCI3A::ConvertSceneMode, 13, 0, S_OK, 8},
        {"scene from ks", &CAdvCI3A::ConvertSceneMode, 1024, 1, S_OK, 10},
        {"scene unknown", &CAdvCI3A::ConvertSceneMode, 5, 0, E_INVALIDARG, 0},
        {"focus to flags", &CAdvCI3A::ConvertFocusMode, 8, 0, S_OK, 0x4000002},
        {"focus region has no flags", &CAdvCI3A::ConvertFocusMode, 4, 0, E_INVALIDARG, 0},
        {"focus continuous", &CAdvCI3A::ConvertFocusMode, 0x10001, 1, S_OK, 3},
        {"focus region", &CAdvCI3A::ConvertFocusMode, 0x1100, 1, S_OK, 4},
        {"focus bit 20 first", &CAdvCI3A::ConvertFocusMode, 0x180001, 1, S_OK, 6},
        {"focus manual range", &CAdvCI3A::ConvertFocusMode, 0x4000002, 1, S_OK, 8},
        {"focus none", &CAdvCI3A::ConvertFocusMode, 0x8, 1, E_INVALIDARG, 0},
        {"preset", &CAdvCI3A::ConvertWhiteBalancePreset, 9, 0, S_OK, 1},
        {"preset none", &CAdvCI3A::ConvertWhiteBalancePreset, 8, 0, E_NOTIMPL, 0},
        {"preset back", &CAdvCI3A::ConvertWhiteBalancePreset, 3, 1, S_OK, 7},
        {"iso", &CAdvCI3A::ConvertIsoPreset, 64, 1, S_OK, 800},
        {"iso unknown", &CAdvCI3A::ConvertIsoPreset, 12, 1, E_INVALIDARG, 0},
    };
    for (const Case &c : cases)
    {
        UINT64 out = 99;
        EXPECT_EQ((controller.*c.convert)(c.value, &out, c.direction), c.hr) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_EQ((controller.*c.convert)(c.value, nullptr, c.direction), E_INVALIDARG) << c.name;
    }
    // An ISO preset control: manual ISO 400, AE mode from automatic to manual ISO.
    BYTE control[24] = {};
    const UINT64 preset = 32;
    std::memcpy(control + 8, &preset, sizeof(preset));
    ASSERT_EQ(controller.SetIsoFromControl(control), S_OK);
    EXPECT_EQ(controller.m_manualIso, 400);
    EXPECT_EQ(controller.m_controlState.aeMode, 3u);
    EXPECT_NE(controller.m_aeInput.manual_iso, nullptr);
}

TEST(ControlInterfaces, RegionArraysAndTheirFrame)
{
    InterfaceController controller;
    UINT32 values[5] = {100, 300, 50, 250, 0};
    Ci3ARegionArray array = {1, 4, 4, values};
    ASSERT_EQ(controller.SetAeMeteringMode(1), S_OK);
    // No frame recorded yet: the region has no place.
    EXPECT_EQ(controller.SetAeRegionArray(&array), E_INVALIDARG);
    controller.SetRunFrameSize(448, 252);
    ASSERT_EQ(controller.SetAeRegionArray(&array), S_OK);
    // The centre (200, 150) of 448 x 252 in 0..8192.
    EXPECT_EQ(controller.m_ifState.aeCoordinate[0], 200u * 8192 / 448);
    EXPECT_EQ(controller.m_ifState.aeCoordinate[1], 150u * 8192 / 252);
    Ci3ARegionArray five = {1, 4, 5, values}, wide = {1, 8, 4, values}, flat = {2, 4, 4, values};
    for (const Ci3ARegionArray *bad : {&five, &wide, &flat})
        EXPECT_EQ(controller.SetAeRegionArray(bad), E_INVALIDARG);
    EXPECT_EQ(controller.SetAeRegionArray(nullptr), E_POINTER);
    // The centre of the default frame at zoom 1 is the centre of the space.
    const UINT32 centre[2] = {224, 126};
    UINT32 out[2] = {};
    InterfaceController fresh;
    fresh.MapPointToNormalized(centre, out);
    EXPECT_EQ(out[0], 4096u);
    EXPECT_EQ(out[1], 4096u);
}

TEST(ControlInterfaces, PointsFarOutsideTheFrameStayDefined)
{
    // A driver's white-balance point or a face box can lie anywhere in the 32-bit range, and the zoom ratio is
    // the caller's: every conversion saturates (the sanitizer build stops at an undefined one), and the same
    // point maps the same way twice.
    struct Case
    {
        UINT32 x, y;
        float zoom;
    };
    const Case cases[] = {{0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f}, {0xFFFFFFFFu, 0, 1e30f}, {0, 0, 1e30f},
                          {0x80000000u, 0x7FFFFFFFu, 4.0f}, {5, 5, -1e30f},          {5, 5, NAN}};
    for (const Case &c : cases)
    {
        InterfaceController controller;
        controller.SetRunFrameSize(448, 252);
        controller.m_zoomRatio = c.zoom;
        const UINT32 point[2] = {c.x, c.y};
        UINT32 out[2] = {1, 1}, again[2] = {2, 2};
        controller.MapPointToNormalized(point, out);
        controller.MapPointToNormalized(point, again);
        EXPECT_EQ(out[0], again[0]) << c.x << " zoom " << c.zoom;
        EXPECT_EQ(out[1], again[1]) << c.y << " zoom " << c.zoom;
    }
    // The frame's far corner is the space's far corner.
    InterfaceController controller;
    controller.SetRunFrameSize(448, 252);
    const UINT32 edge[2] = {448, 252};
    UINT32 out[2] = {};
    controller.MapPointToNormalized(edge, out);
    EXPECT_EQ(out[0], 8192u);
    EXPECT_EQ(out[1], 8192u);
}

TEST(ControlInterfaces, RegionInEveryRotation)
{
    // A 1920 x 1080 frame: k = 0.5625, the window of the turned views is [656.25, 1262.75].
    struct Case
    {
        UINT32 rotation;
        INT32 in[4], out[4];
    };
    const Case cases[] = {
        {0, {800, 300, 1100, 700}, {800, 300, 1100, 700}},
        {45, {800, 300, 1100, 700}, {800, 300, 1100, 700}},
        {180, {800, 300, 1100, 700}, {820, 380, 1120, 780}},
        {180, {0, 0, 1919, 1079}, {1, 1, 1920, 1080}},
        {90, {800, 300, 1100, 700}, {533, 291, 1244, 824}},
        {270, {800, 300, 1100, 700}, {675, 255, 1386, 788}},
        // Left of the window: clamped to its left edge and widened to 20 pixels.
        {90, {0, 0, 100, 100}, {0, 1044, 177, 1079}},
    };
    for (const Case &c : cases)
    {
        INT32 r[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        CAdvCI3ABase::RotateRegion(r, c.rotation, 1080, 1920);
        EXPECT_EQ(std::vector<INT32>(r, r + 4), std::vector<INT32>(c.out, c.out + 4)) << c.rotation;
    }
    INT32 r[4] = {1, 2, 3, 4};
    CAdvCI3ABase::RotateRegion(r, 90, 1080, 0);
    EXPECT_EQ(std::vector<INT32>(r, r + 4), (std::vector<INT32>{1, 2, 3, 4})) << "a frame of width 0 is refused";
}

// One face in a 640 x 480 frame.
struct OneFace
{
    Ci3AFaceBox box = {{160, 120, 320, 240}, 4, 5, 6, 7};
    Ci3AFaceLandmarks landmarks = {200, 150, 280, 150, 0};
    Ci3AFaceScore score = {0, 0.987f, 0};
    Ci3AFaceDetectionResult Result()
    {
        return {1, &box, &landmarks, nullptr, nullptr, &score, 0};
    }
};

TEST(ControlInterfaces, FaceInEveryRotationInTheNormalizedSpace)
{
    struct Case
    {
        UINT32 rotation;
        UINT32 rect[4];
    };
    // Turned in the frame (k = 480 / 640), then mapped with left and top rounded up, right and bottom down.
    const Case cases[] = {{0, {2048, 2048, 4096, 4096}},
                          {90, {2048, 4096, 4096, 7731}},
                          {180, {4096, 4096, 6144, 6144}},
                          {270, {4096, 444, 6144, 4078}}};
    for (const Case &c : cases)
    {
        InterfaceController controller;
        OneFace face;
        const Ci3AFaceDetectionResult result = face.Result();
        controller.SetFaceState(&result, 640, 480, 1, c.rotation);
        const ka_ulo_face_list &input = controller.GetFaceInput();
        ASSERT_EQ(input.count, 1) << c.rotation;
        EXPECT_EQ(std::vector<UINT32>(input.faces[0].words, input.faces[0].words + 4),
                  std::vector<UINT32>(c.rect, c.rect + 4))
            << c.rotation;
        EXPECT_EQ(input.faces[0].words[23], 98u);
        EXPECT_EQ(input.faces[0].words[7], 4u) << "the box's first word";
        const FaceMakerNoteRecord &note = controller.GetFaceMakerNote();
        EXPECT_EQ(note.count, 1u);
        EXPECT_EQ(note.flag, 1u);
        EXPECT_EQ(std::vector<UINT32>(note.faces[0].normalized, note.faces[0].normalized + 4),
                  std::vector<UINT32>(c.rect, c.rect + 4));
    }
}

// Word 23 is the confidence in percent, the float's value times 100 truncated in double precision; a
// confidence outside 0..1 gives its own product (toward zero, held only at the 32-bit ends).
TEST(ControlInterfaces, FaceConfidencePercent)
{
    const struct
    {
        float confidence;
        UINT32 percent;
    } cases[] = {{0.0f, 0},
                 {0.01f, 0},
                 {0.02f, 1},
                 {0.03f, 2},
                 {0.05f, 5},
                 {0.19f, 18},
                 {0.5f, 50},
                 {0.987f, 98},
                 {0.999f, 99},
                 {1.0f, 100},
                 {1.5f, 150},
                 {2.5f, 250},
                 {-0.005f, 0},
                 {-0.5f, static_cast<UINT32>(-50)},
                 {-1.0f, static_cast<UINT32>(-100)},
                 {3.0e7f, static_cast<UINT32>(INT32_MAX)},
                 {-3.0e7f, static_cast<UINT32>(INT32_MIN)}};
    for (const auto &c : cases)
    {
        OneFace face;
        face.score.confidence = c.confidence;
        const Ci3AFaceDetectionResult result = face.Result();
        ka_ulo_face records[10] = {};
        ka_ulo_face_list list = {};
        list.faces = records;
        ASSERT_EQ(CAdvCI3ABase::ConvertFaceState(&result, &list), S_OK);
        EXPECT_EQ(records[0].words[23], c.percent) << c.confidence;
    }
}

// The transposed module's faces come with x and y exchanged: (left, top, right, bottom) is read as
// (top, width - right, bottom, width - left) before the mapping.
TEST(ControlInterfaces, TransposedModuleFaces)
{
    InterfaceController controller;
    controller.m_irModule72 = 1;
    OneFace face;
    const Ci3AFaceDetectionResult result = face.Result();
    controller.SetFaceState(&result, 640, 480, 0, 0);
    const ka_ulo_face_list &input = controller.GetFaceInput();
    ASSERT_EQ(input.count, 1);
    EXPECT_EQ(std::vector<UINT32>(input.faces[0].words, input.faces[0].words + 4),
              (std::vector<UINT32>{1536, 5462, 3072, 8192}));
    EXPECT_EQ(input.faces[0].words[16], 150u) << "landmark x and y exchanged";
    EXPECT_EQ(input.faces[0].words[17], 200u);
    EXPECT_EQ(input.faces[0].words[23], 98u);
}

// With the ISP input and the statistics grid known, faces are placed in the statistics crop: the largest
// power-of-two run of blocks, centred, its offset aligned by the colour filter's crop alignment.
class GridController : public InterfaceController
{
  public:
    bool GetFaceStatisticsGrid(UINT32 *ispWidth, UINT32 *ispHeight, UINT32 *blockWidth,
                               UINT32 *blockHeight) const override
    {
        *ispWidth = 1000;
        *ispHeight = 600;
        *blockWidth = *blockHeight = 16;
        return true;
    }
    void SetAlignment(UINT32 mode)
    {
        m_cropAlignment = mode;
    }
    using CAdvCI3ABase::StatisticsCrop;
};

TEST(ControlInterfaces, FacesInTheStatisticsCrop)
{
    struct Case
    {
        UINT32 alignment;
        UINT32 rect[4];
    };
    // 1000 x 600 in 16-pixel blocks: 512 x 512 at (244, 44), or at (240, 40) in multiples of 8.
    const Case cases[] = {{0, {96, 1696, 4096, 4096}}, {1, {96, 1696, 4096, 4096}}, {2, {160, 1760, 4160, 4160}}};
    for (const Case &c : cases)
    {
        GridController controller;
        controller.SetAlignment(c.alignment);
        OneFace face;
        const Ci3AFaceDetectionResult result = face.Result();
        controller.SetFaceState(&result, 640, 480, 0, 0);
        const ka_ulo_face_list &input = controller.GetFaceInput();
        ASSERT_EQ(input.count, 1);
        EXPECT_EQ(std::vector<UINT32>(input.faces[0].words, input.faces[0].words + 4),
                  std::vector<UINT32>(c.rect, c.rect + 4))
            << c.alignment;
    }
    GridController controller;
    UINT32 offset = 0, length = 0;
    EXPECT_FALSE(controller.StatisticsCrop(600, 0, &offset, &length)) << "a block of 0";
    EXPECT_FALSE(controller.StatisticsCrop(8, 16, &offset, &length)) << "a block larger than the axis";
    ASSERT_TRUE(controller.StatisticsCrop(16, 16, &offset, &length));
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(offset, 0u);
}

// The controller's own grid: the ISP input's share of an RGBS cell; nothing until both are known.
TEST(ControlInterfaces, TheControllersStatisticsGridPlacesTheFaces)
{
    InterfaceController controller;
    OneFace face;
    const Ci3AFaceDetectionResult result = face.Result();
    controller.SetFaceState(&result, 640, 480, 0, 0);
    const std::vector<UINT32> straight(controller.GetFaceInput().faces[0].words,
                                       controller.GetFaceInput().faces[0].words + 4);
    UINT32 w = 0, h = 0, bw = 0, bh = 0;
    EXPECT_FALSE(controller.GetFaceStatisticsGrid(&w, &h, &bw, &bh));
    controller.m_ispInputWidth = 1000;
    controller.m_ispInputHeight = 600;
    EXPECT_FALSE(controller.GetFaceStatisticsGrid(&w, &h, &bw, &bh)) << "no grid decoded yet";
    controller.m_ispRgbs[0].width = 62;
    controller.m_ispRgbs[0].height = 37;
    ASSERT_TRUE(controller.GetFaceStatisticsGrid(&w, &h, &bw, &bh));
    EXPECT_EQ(std::vector<UINT32>({w, h, bw, bh}), std::vector<UINT32>({1000, 600, 16, 16}));
    controller.SetFaceState(&result, 640, 480, 0, 0);
    const UINT32 expected[4] = {96, 1696, 4096, 4096};
    EXPECT_EQ(
        std::vector<UINT32>(controller.GetFaceInput().faces[0].words, controller.GetFaceInput().faces[0].words + 4),
        std::vector<UINT32>(expected, expected + 4));
    EXPECT_NE(straight, std::vector<UINT32>(expected, expected + 4));
    controller.m_ispRgbs[0].width = 2000;
    EXPECT_FALSE(controller.GetFaceStatisticsGrid(&w, &h, &bw, &bh)) << "a grid finer than the input";
}

// With the sensor geometry known, faces are mapped from the sensor window in their frame: the mode's full size
// against the sensor output, the digital zoom, and the offset table of sensor kinds 13 and 14.
TEST(ControlInterfaces, FacesMapFromTheSensorWindow)
{
    FaceSensorGeometry base = {};
    base.crop[0] = 8, base.crop[1] = 8, base.crop[2] = 4, base.crop[3] = 4; // a c b d
    base.size[0] = 624, base.size[1] = 472;                                 // full 640 x 480
    base.outputSize[0] = 320, base.outputSize[1] = 240;                     // scale 2
    base.currentWindow[0] = 320, base.currentWindow[1] = 240;
    struct Case
    {
        const char *what;
        UINT32 zoomMode;
        float zoom;
        UINT32 sensorKind;
        INT32 face[4];
        UINT32 mapped[4];
    };
    // Window {left, top, right, bottom}: plain {-8, -4, 632, 476}; zoom 2 {152, 116, 472, 356}; kind 13 with
    // mode offsets (10, 20) {-10, -20, 310, 220}.
    const Case cases[] = {
        {"plain", 0, 0.0f, 0, {312, 236, 632, 476}, {4096, 4096, 8192, 8192}},
        {"zoom 2", 1, 2.0f, 0, {152, 116, 472, 356}, {0, 0, 8192, 8192}},
        {"sensor kind 13", 0, 0.0f, 13, {150, 100, 310, 220}, {4096, 4096, 8192, 8192}},
    };
    for (const Case &c : cases)
    {
        FaceSensorGeometry g = base;
        g.zoomMode = c.zoomMode;
        g.zoomFactor = c.zoom;
        g.sensorKind = c.sensorKind;
        g.modeOffset[0] = 10, g.modeOffset[1] = 20;
        InterfaceController controller;
        controller.SetFaceSensorGeometry(&g);
        Ci3AFaceBox box = {{c.face[0], c.face[1], c.face[2], c.face[3]}, 0, 0, 0, 0};
        const Ci3AFaceDetectionResult result = {1, &box, nullptr, nullptr, nullptr, nullptr, 0};
        controller.SetFaceState(&result, 640, 480, 0, 0);
        const UINT32 *words = controller.GetFaceInput().faces[0].words;
        EXPECT_EQ(std::vector<UINT32>(words, words + 4), std::vector<UINT32>(c.mapped, c.mapped + 4)) << c.what;
    }

    // A window of no size keeps the faces as converted.
    FaceSensorGeometry empty = base;
    empty.currentWindow[0] = 0;
    InterfaceController controller;
    controller.SetFaceSensorGeometry(&empty);
    Ci3AFaceBox box = {{312, 236, 632, 476}, 0, 0, 0, 0};
    const Ci3AFaceDetectionResult result = {1, &box, nullptr, nullptr, nullptr, nullptr, 0};
    controller.SetFaceState(&result, 640, 480, 0, 0);
    const UINT32 converted[4] = {312, 236, 632, 476};
    EXPECT_EQ(
        std::vector<UINT32>(controller.GetFaceInput().faces[0].words, controller.GetFaceInput().faces[0].words + 4),
        std::vector<UINT32>(converted, converted + 4));

    // The sensor descriptor's scaling: the maker note records the faces in the second size.
    FaceSensorGeometry scaled = base;
    scaled.scalingWord = 2;
    scaled.sensorSize[0] = 640, scaled.sensorSize[1] = 480;
    scaled.secondSize[0] = 1280, scaled.secondSize[1] = 720;
    controller.SetFaceSensorGeometry(&scaled);
    controller.SetFaceState(&result, 640, 480, 0, 0);
    const UINT32 recorded[4] = {624, 354, 1264, 714};
    EXPECT_EQ(std::vector<UINT32>(controller.GetFaceMakerNote().faces[0].scaled,
                                  controller.GetFaceMakerNote().faces[0].scaled + 4),
              std::vector<UINT32>(recorded, recorded + 4));
    // Forgotten geometry: straight from the frame again.
    controller.SetFaceSensorGeometry(nullptr);
    controller.SetFaceState(&result, 640, 480, 0, 0);
    EXPECT_EQ(controller.GetFaceInput().faces[0].words[0], 3994u);
}

TEST(ControlInterfaces, FaceCountsAndFramesFromTheDetector)
{
    std::vector<Ci3AFaceBox> boxes(11, Ci3AFaceBox{{10, 10, 20, 20}, 0, 0, 0, 0});
    Ci3AFaceDetectionResult eleven = {11, boxes.data(), nullptr, nullptr, nullptr, nullptr, 0};
    InterfaceController controller;
    controller.SetFaceState(&eleven, 640, 480, 0, 0);
    EXPECT_EQ(controller.GetFaceInput().count, 10) << "the face input holds ten records";
    EXPECT_EQ(controller.GetFaceMakerNote().count, 3u);
    Ci3AFaceDetectionResult negative = {-5, boxes.data(), nullptr, nullptr, nullptr, nullptr, 0};
    controller.SetFaceState(&negative, 640, 480, 0, 0);
    EXPECT_EQ(controller.GetFaceInput().count, 0);
    controller.SetFaceState(&eleven, 0, 480, 0, 0);
    EXPECT_EQ(controller.GetFaceInput().count, 0) << "a frame of width 0 has no place for the faces";
    controller.SetFaceState(&eleven, 640, 0, 0, 90);
    EXPECT_EQ(controller.GetFaceInput().count, 0);

    // The special camera kind keeps one face.
    InterfaceController special;
    special.m_cameraKind = 6;
    std::vector<Ci3AFaceBox> two(2, Ci3AFaceBox{{10, 10, 20, 20}, 0, 0, 0, 0});
    Ci3AFaceDetectionResult pair = {2, two.data(), nullptr, nullptr, nullptr, nullptr, 0};
    special.SetFaceState(&pair, 640, 480, 0, 0);
    EXPECT_EQ(special.GetFaceInput().count, special.IsSpecialCameraKind() ? 1 : 2);
}

TEST(ControlInterfaces, CropAlignmentFromTheColourFilter)
{
    ka_cmc_color_filter_record filter = {};
    ka_cmc cmc = {};
    cmc.color_filter = &filter;
    InterfaceController controller;
    filter.color_order = 3;
    ASSERT_EQ(controller.DetectCropAlignment(&cmc), S_OK);
    EXPECT_EQ(controller.GetCropAlignment(), 1u);
    filter.pattern[5] = 2;
    ASSERT_EQ(controller.DetectCropAlignment(&cmc), S_OK);
    EXPECT_EQ(controller.GetCropAlignment(), 2u);
    cmc.color_filter = nullptr;
    EXPECT_EQ(controller.DetectCropAlignment(&cmc), E_POINTER);
    EXPECT_EQ(controller.DetectCropAlignment(nullptr), E_POINTER);
}

TEST(ControlInterfaces, TheExtensionObjectHandsOutTheControllersInterfaces)
{
    StartableDriverStub driver;
    IAdvCIExtControl *ext = nullptr;
    ASSERT_GE(CreateAdvCIExtControl(&ext, &driver, nullptr, nullptr, nullptr, nullptr), S_OK);
    IAdvCIAEControl *ae = nullptr;
    ASSERT_EQ(ext->QueryInterface(IID_IAdvCIAEControl, reinterpret_cast<void **>(&ae)), S_OK);
    ASSERT_NE(ae, nullptr);
    // The interface answers for the extension object: same identity, one count.
    IAdvCIExtControl *back = nullptr;
    ASSERT_EQ(ae->QueryInterface(IID_IAdvCIExtControl, reinterpret_cast<void **>(&back)), S_OK);
    EXPECT_EQ(back, ext);
    back->Release();
    EXPECT_EQ(ae->SetExposureCompensation(1.0f), S_OK);
    float ev = 0;
    EXPECT_EQ(ae->GetExposureCompensation(&ev), S_OK);
    EXPECT_EQ(ev, 1.0f);
    for (REFIID iid : {IID_IAdvCIAWBControl, IID_IAdvCIAFControl, IID_IAdvCIFlashControl})
    {
        IUnknown *other = nullptr;
        ASSERT_EQ(ext->QueryInterface(iid, reinterpret_cast<void **>(&other)), S_OK);
        other->Release();
    }
    EXPECT_EQ(ae->Release(), 1u);
    EXPECT_EQ(ext->Release(), 0u);
}

// Only the camera kinds whose controller serves the controls get its interfaces from the extension object.
TEST(ControlInterfaces, TheExtensionObjectGatesTheInterfacesByCameraKind)
{
    for (UINT32 kind = 0; kind <= 12; ++kind)
    {
        StartableDriverStub driver;
        IAdvCIExtControl *ext = nullptr;
        // The camera kind is the descriptor's byte 160.
        BYTE descriptor[1212] = {};
        descriptor[160] = static_cast<BYTE>(kind);
        ASSERT_GE(CreateAdvCIExtControl(&ext, &driver, nullptr, descriptor, nullptr, nullptr), S_OK);
        const bool served = kind <= 2 || (kind >= 6 && kind <= 10);
        for (REFIID iid : {IID_IAdvCIAEControl, IID_IAdvCIAWBControl, IID_IAdvCIAFControl, IID_IAdvCIFlashControl})
        {
            IUnknown *control = reinterpret_cast<IUnknown *>(0x1);
            const HRESULT hr = ext->QueryInterface(iid, reinterpret_cast<void **>(&control));
            EXPECT_EQ(hr, served ? S_OK : E_NOINTERFACE) << "kind " << kind;
            if (SUCCEEDED(hr))
                control->Release();
            else
                EXPECT_EQ(control, nullptr);
        }
        IAdvCIExtControl *self = nullptr;
        EXPECT_EQ(ext->QueryInterface(IID_IAdvCIExtControl, reinterpret_cast<void **>(&self)), S_OK);
        self->Release();
        EXPECT_EQ(ext->Release(), 0u);
    }
}

// The 3A control function table: the property's sizes, the context, and entries reaching the controls.
TEST(ControlInterfaces, TheControlFunctionTableReachesTheControls)
{
    constexpr HRESULT kMoreData = static_cast<HRESULT>(0x800700EA);
    StartableDriverStub driver;
    IAdvCIExtControl *ext = nullptr;
    ASSERT_GE(CreateAdvCIExtControl(&ext, &driver, nullptr, nullptr, nullptr, nullptr), S_OK);
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_Orvex3AControlTable;
    property.Flags = KSPROPERTY_TYPE_GET;
    BYTE buffer[200] = {};
    ULONG bytes = 7;
    struct SizeCase
    {
        ULONG id, flags, length;
        HRESULT hr;
        ULONG bytes;
    };
    for (const SizeCase &c :
         {SizeCase{0, KSPROPERTY_TYPE_GET, 0, kMoreData, 168}, SizeCase{0, KSPROPERTY_TYPE_GET, 167, kMoreData, 168},
          SizeCase{1, KSPROPERTY_TYPE_GET, 168, S_OK, 0}, SizeCase{0, KSPROPERTY_TYPE_SET, 168, E_INVALIDARG, 7}})
    {
        property.Id = c.id;
        property.Flags = c.flags;
        bytes = 7;
        EXPECT_EQ(Answer3AControlTableProperty(ext, &property, buffer, c.length, &bytes), c.hr) << c.id << c.length;
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(buffer[0], 0) << "nothing filled";
    }
    property.Id = 0;
    property.Flags = KSPROPERTY_TYPE_GET;
    ASSERT_EQ(Answer3AControlTableProperty(ext, &property, buffer, sizeof(buffer), &bytes), S_OK);
    EXPECT_EQ(bytes, 168u);
    Ci3AControlFunctionTable table = {};
    std::memcpy(&table, buffer, sizeof(table));
    EXPECT_EQ(table.context, static_cast<void *>(static_cast<CAdvCIExtControl *>(ext)));

    EXPECT_EQ(table.SetExposureCompensation(table.context, -1.5f), S_OK);
    float ev = 0;
    EXPECT_EQ(table.GetExposureCompensation(table.context, &ev), S_OK);
    EXPECT_EQ(ev, -1.5f);
    EXPECT_EQ(table.SetExposureCompensation(table.context, 2.5f), E_INVALIDARG);
    struct Pair
    {
        const char *what;
        HRESULT (*set)(void *, UINT32);
        HRESULT (*get)(void *, UINT32 *);
        UINT32 value;
    };
    for (const Pair &p :
         {Pair{"power line", table.SetPowerLineFrequency, table.GetPowerLineFrequency, 1},
          Pair{"backlight", table.SetBacklightCompensation, table.GetBacklightCompensation, 1},
          Pair{"metering", table.SetAeMeteringMode, table.GetAeMeteringMode, 2},
          Pair{"AE lock", table.SetAeLock, table.GetAeLock, 1}, Pair{"AWB lock", table.SetAwbLock, table.GetAwbLock, 1},
          Pair{"scene", table.SetSceneMode, table.GetSceneMode, 7}})
    {
        EXPECT_EQ(p.set(table.context, p.value), S_OK) << p.what;
        UINT32 got = 99;
        EXPECT_EQ(p.get(table.context, &got), S_OK) << p.what;
        EXPECT_EQ(got, p.value) << p.what;
    }
    EXPECT_EQ(table.SetAeMeteringMode(table.context, 3), E_INVALIDARG);
    UINT32 value = 9;
    EXPECT_EQ(table.SetSceneMode(table.context, 5), S_OK) << "the object takes the request whatever the answer";
    EXPECT_EQ(table.GetSceneMode(table.context, nullptr), E_POINTER);
    EXPECT_EQ(table.GetFlashMode(table.context, &value), E_FAIL) << "no flash on this module";
    // The scene-mode gate by the descriptor's camera kind is the extension object's own test.
    // Every entry refuses a null context.
    EXPECT_EQ(table.GetExposureCompensation(nullptr, &ev), E_POINTER);
    EXPECT_EQ(table.SetAfLock(nullptr, 1), E_POINTER);
    EXPECT_EQ(table.GetSceneMode(nullptr, &value), E_POINTER);
    EXPECT_EQ(table.SetAwbLock(nullptr, 0), E_POINTER);
    // Without an extension object the table still answers, with no context.
    ASSERT_EQ(Answer3AControlTableProperty(nullptr, &property, buffer, sizeof(buffer), &bytes), S_OK);
    std::memcpy(&table, buffer, sizeof(table));
    EXPECT_EQ(table.context, nullptr);
    EXPECT_EQ(table.GetAfMode(table.context, &value), E_POINTER);
    EXPECT_EQ(ext->Release(), 0u);
}

// The per-frame loop with the controller's interfaces.
class ControlLoopTest : public ctrl3a_loop::SimLoopTest
{
  protected:
    Sim3AFrameInfo StepFrames(UINT32 n)
    {
        ctrl3a_loop::LoopFrame frame;
        for (UINT32 i = 0; i < n; ++i)
            EXPECT_TRUE(loop.Step(&frame));
        return frame.sim;
    }
};

// Each frame's settings carry the EV compensation its exposure was taken with, from the exposure history: none
// before a request, then the request's steps, step flags and EV once the history has moved past it.
TEST_F(ControlLoopTest, FrameSettingsCarryTheEvOfTheirExposure)
{
    InterfaceController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    StepFrames(6);
    CIspSettingsQueue &queue = controller.GetFrameSettingsQueue();
    const IspSettingsEntry *entry = queue.EntryAt(queue.GetLatestIndex());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->evCompensation, 0u);
    EXPECT_FLOAT_EQ(entry->evShift, 0.0f);
    struct Row
    {
        UINT64 flags;
        INT32 steps;
    } const rows[] = {{2, 4}, {2, -12}, {1, 6}, {2, 0}};
    for (const Row &row : rows)
    {
        ASSERT_EQ(controller.SetEVCompensation(row.flags, row.steps), S_OK) << row.steps;
        const float shift = controller.m_aeInput.ev_shift;
        StepFrames(6);
        entry = queue.EntryAt(queue.GetLatestIndex());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->evCompensation, static_cast<UINT32>(row.steps)) << row.steps;
        EXPECT_EQ(entry->evStepFlags, row.flags) << row.steps;
        EXPECT_FLOAT_EQ(entry->evShift, shift) << row.steps;
    }
}

// An AE lock through the interface holds the exposure the sensor receives while the scene brightens; without
// the lock the AE follows the scene.
TEST_F(ControlLoopTest, AeLockHoldsTheExposureWhileTheSceneBrightens)
{
    float settled[2] = {}, after[2] = {};
    for (int locked = 0; locked < 2; ++locked)
    {
        InterfaceController controller(&loop);
        ASSERT_EQ(loop.Start(&controller), S_OK);
        // Bright enough for the library's AE to work inside its range, and converging at once.
        controller.GetAeInput()->manual_convergence_time = 0.0f;
        loop.SetScene(8.0f);
        const Sim3AFrameInfo before = StepFrames(30);
        settled[locked] = before.exposureUs * before.analogGain;
        IAdvCIAEControl *ae = nullptr;
        ASSERT_EQ(controller.QueryInterface(IID_IAdvCIAEControl, reinterpret_cast<void **>(&ae)), S_OK);
        if (locked != 0)
        {
            ASSERT_EQ(ae->SetAeLock(1), S_OK);
        }
        const Sim3AFrameInfo atLock = StepFrames(4);
        loop.SetScene(24.0f);
        const Sim3AFrameInfo later = StepFrames(20);
        after[locked] = later.exposureUs * later.analogGain;
        if (locked != 0)
        {
            const float held = atLock.exposureUs * atLock.analogGain;
            EXPECT_NEAR(after[locked] / held, 1.0f, 0.05f) << "the exposure holds where the lock found it";
            UINT32 lock = 0;
            EXPECT_EQ(ae->GetAeLock(&lock), S_OK);
            EXPECT_EQ(lock, 1u);
        }
        loop.Close();
        std::string why;
        ASSERT_TRUE(
            loop.Open(ORVEX_SIM_CAMERA,
                      ctrl3a_loop::ReadFile(std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin"), &why))
            << why;
    }
    EXPECT_LT(after[0], settled[0] * 0.6f) << "unlocked, the AE follows the brighter scene";
    EXPECT_GT(after[1], settled[1] * 0.6f) << "locked, the exposure stays";
}

// Lock requests complete on the loop with their completion bits: AE (2) and AWB (4) at convergence, AF (1) at
// its result; the interfaces report the locks they were given.
TEST_F(ControlLoopTest, LocksCompleteWithTheirCompletionBits)
{
    InterfaceController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    loop.SetScene(0.25f);
    StepFrames(2);
    IAdvCIAWBControl *awb = nullptr;
    ASSERT_EQ(controller.QueryInterface(IID_IAdvCIAWBControl, reinterpret_cast<void **>(&awb)), S_OK);
    ASSERT_EQ(awb->SetAwbLock(1), S_OK);
    EXPECT_EQ(controller.GetExtendedControl(EXT_CONTROL_WHITE_BALANCE).flags, 5u) << "automatic and locked";
    controller.RequestAeLock();
    controller.m_awbLockRequested = controller.m_awbLockPending = 1;
    controller.m_afLockRequested = controller.m_afLockPending = 1;
    UINT32 seen = 0;
    for (UINT32 f = 0; f < 60 && (seen & 7) != 7; ++f)
    {
        controller.notifications = 0;
        StepFrames(1);
        seen |= controller.notifications;
    }
    EXPECT_EQ(seen & 7, 7u) << "AF, AE and AWB locks all completed";
    UINT32 lock = 0;
    EXPECT_EQ(awb->GetAwbLock(&lock), S_OK);
    EXPECT_EQ(lock, 1u);
    // The run takes the AE lock after three converged results and locks the AE control with it.
    for (UINT32 f = 0; f < 30 && controller.m_aeLocked == 0; ++f)
        StepFrames(1);
    ASSERT_EQ(controller.m_aeLocked, 1u);
    IAdvCIAEControl *ae = nullptr;
    ASSERT_EQ(controller.QueryInterface(IID_IAdvCIAEControl, reinterpret_cast<void **>(&ae)), S_OK);
    EXPECT_EQ(ae->GetAeLock(&lock), S_OK);
    EXPECT_EQ(lock, 1u);
    EXPECT_EQ(controller.GetExtendedControl(EXT_CONTROL_EXPOSURE).flags, 5u) << "automatic and locked";
}
// An AF lock asked for while a focus search runs waits for the search's result: the focus-done bit comes on the
// first frame whose result is confirmed again, not before, and from then on the focus no longer moves the lens.
TEST_F(ControlLoopTest, AnAfLockDuringASearchCompletesWhenTheSearchEnds)
{
    InterfaceController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    loop.SetScene(0.25f);
    UINT32 f = 0;
    for (; f < 90 && controller.m_afHead.if_LFR != 0; ++f)
        StepFrames(1);
    ASSERT_EQ(controller.m_afHead.if_LFR, 0u) << "a search starts within 90 frames";
    controller.m_afLockRequested = controller.m_afLockPending = 1;
    bool done = false;
    for (UINT32 n = 0; n < 60 && !done; ++n)
    {
        controller.notifications = 0;
        StepFrames(1);
        done = (controller.notifications & 1) != 0;
        EXPECT_EQ(done, controller.m_afHead.if_LFR != 0) << "frame " << f + n + 1;
    }
    ASSERT_TRUE(done) << "the search ends within 60 frames";
    EXPECT_EQ(controller.m_afLockPending, 0u);
    EXPECT_EQ(controller.m_afLocked, 1u);
    const UINT32 held = controller.m_lastLensSent;
    for (UINT32 n = 0; n < 30; ++n)
    {
        StepFrames(1);
        EXPECT_EQ(controller.m_lastLensSent, held) << "locked, the focus leaves the lens";
    }
}

// Keeps the flash driver's mode sends, their values in order.
class FlashModeDriver : public KsControlStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG, LPVOID data, ULONG size, ULONG *) override
    {
        if (IsEqualGUID(property->Set, KSPROPSETID_OrvexFlash) && property->Id == 0 && size == 8)
        {
            UINT32 value[2] = {};
            std::memcpy(value, data, sizeof(value));
            modes.push_back({value[0], value[1]});
        }
        return S_OK;
    }
    std::vector<std::vector<UINT32>> modes;
};

// The flash mode sent for each result status: status 3 of a scheduled exposure first sends the flash off, then
// the torch's mode when a still capture mode (3 or 4) has the torch on; elsewhere status 3 is mode 0.
TEST(ControlInterfaces, FlashModeSendsByStatusScheduleCaptureModeAndTorch)
{
    struct Row
    {
        UINT32 status, scheduled, captureMode, torch;
        std::vector<std::vector<UINT32>> sent;
        UINT32 state;
    } const rows[] = {
        {1, 0, 0, 2, {{0, 2}}, 2},         {2, 0, 0, 2, {{0, 1}}, 1},         {3, 0, 3, 1, {{0, 0}}, 0},
        {3, 1, 3, 1, {{0, 0}, {0, 1}}, 1}, {3, 1, 4, 1, {{0, 0}, {0, 1}}, 1}, {3, 1, 2, 1, {{0, 0}, {0, 0}}, 0},
        {3, 1, 5, 1, {{0, 0}, {0, 0}}, 0}, {3, 1, 4, 2, {{0, 0}, {0, 0}}, 0}, {2, 1, 4, 1, {{0, 1}}, 1},
        {4, 1, 4, 1, {{0, 0}}, 0},
    };
    for (const Row &row : rows)
    {
        FlashModeDriver driver;
        InterfaceController controller;
        controller.m_ksControl = &driver;
        controller.m_flashNow = {0, 40};
        controller.m_flashState = 7;
        controller.m_scheduledExposureMode = row.scheduled;
        controller.m_captureMode = row.captureMode;
        controller.m_torchState = row.torch;
        const ka_ulo_ae_flash flash = {row.status, 40};
        controller.ApplyFlashResult(&flash);
        EXPECT_EQ(driver.modes, row.sent) << "status " << row.status << " scheduled " << row.scheduled
                                          << " capture mode " << row.captureMode << " torch " << row.torch;
        EXPECT_EQ(controller.m_flashState, row.state) << "status " << row.status;
        EXPECT_EQ(controller.m_flashNow.status, row.status);
    }
}

// Records the driver properties the controller sets (their set GUIDs).
class PropertyDriver : public KsControlStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG, LPVOID, ULONG, ULONG *) override
    {
        sets.push_back(property->Set);
        return S_OK;
    }
    size_t Count(REFGUID set) const
    {
        size_t n = 0;
        for (const GUID &g : sets)
            n += IsEqualGUID(g, set) ? 1 : 0;
        return n;
    }
    std::vector<GUID> sets;
};

// The flash modes that fire (automatic, on) release a configured low-light capture first, whether or not a capture
// is armed; the off mode and an unconfigured low-light object send nothing.
TEST(ControlInterfaces, FlashModeReleasesAConfiguredLowLightCapture)
{
    // {BC2851D0-D901-4FE2-A57E-BF937944FC78}: the low-light release.
    static const GUID kRelease = {0xBC2851D0, 0xD901, 0x4FE2, {0xA5, 0x7E, 0xBF, 0x93, 0x79, 0x44, 0xFC, 0x78}};
    RegisterAdvCIFeatures();
    const struct
    {
        UINT32 configWord, mode;
        size_t releases;
    } cases[] = {{1, 0, 1}, {1, 2, 1}, {1, 1, 0}, {0, 0, 0}, {0, 2, 0}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "config " << c.configWord << " mode " << c.mode);
        PropertyDriver driver;
        InterfaceController controller;
        controller.m_ksControl = &driver;
        controller.m_flashCapabilityWord = 1;
        CAdvCIULL ull(nullptr, nullptr, nullptr);
        const UINT32 config[4] = {c.configWord, 0, 0, 0};
        ASSERT_EQ(S_OK, ull.SetConfig(config, nullptr));
        ASSERT_EQ(0u, ull.GetCaptureWord());
        controller.m_ull = &ull;
        EXPECT_EQ(S_OK, controller.SetFlashControlMode(c.mode));
        EXPECT_EQ(c.releases, driver.Count(kRelease));
        controller.m_ull = nullptr;
        controller.m_ksControl = nullptr;
    }
}

// The manual lens position of AF mode 8: the larger of the NVM's two lens positions when the first is above 0 and
// the second at least 1, else the module's own value (1500 for "RJ63GC610", 32233 for the module
// {63458266-2ED6-49DB-812F-CEE7B2F7FC49}) or 700.
TEST(ControlInterfaces, ManualFocusPositionFromTheNvmOrTheModule)
{
    static const GUID kHighFocus = {0x63458266, 0x2ED6, 0x49DB, {0x81, 0x2F, 0xCE, 0xE7, 0xB2, 0xF7, 0xFC, 0x49}};
    const struct
    {
        bool nvm;
        UINT16 a, b;
        const char *module;
        bool highFocus;
        INT32 expected;
    } cases[] = {
        {false, 0, 0, "QHWX0001", false, 700},    {false, 0, 0, "RJ63GC610", false, 1500},
        {false, 0, 0, "QHWX0001", true, 32233},   {true, 400, 900, "RJ63GC610", false, 900},
        {true, 900, 400, "QHWX0001", false, 900}, {true, 1, 1, "QHWX0001", false, 1},
        {true, 0, 900, "QHWX0001", false, 700},   {true, 5, 0, "RJ63GC610", false, 1500},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.module);
        InterfaceController controller;
        std::memset(controller.m_sensorInfo.moduleString, 0, sizeof(controller.m_sensorInfo.moduleString));
        std::memcpy(controller.m_sensorInfo.moduleString, c.module, std::strlen(c.module));
        controller.m_sensorInfo.moduleId = c.highFocus ? kHighFocus : GUID_NULL;
        CSensorNvm nvm;
        if (c.nvm)
        {
            // The slot's lens positions follow its first two bytes.
            BYTE slot[kSensorNvmSlotSize] = {};
            std::memcpy(slot + 2, &c.a, sizeof(c.a));
            std::memcpy(slot + 4, &c.b, sizeof(c.b));
            nvm.ConvertSlot(slot, sizeof(slot));
            ASSERT_EQ(c.a, nvm.GetIdentification()[0]);
            ASSERT_EQ(c.b, nvm.GetIdentification()[1]);
            controller.m_nvm = &nvm;
        }
        EXPECT_EQ(S_OK, controller.ApplyAfMode(8, 1));
        EXPECT_EQ(c.expected, controller.m_ifState.manualLensPosition);
        EXPECT_EQ(2u, controller.m_ifState.manualFocus);
        controller.m_nvm = nullptr;
    }
}
} // namespace

// The scene-mode control goes to the driver first as extended control 7 (set, the mode at 32), is stored, clears
// the controls-changed word and is applied under its scene code; the transform is answered S_OK whatever the
// scene makes of it.
TEST(ControlInterfaces, SceneModeControlIsEchoedStoredAndApplied)
{
    struct Case
    {
        const char *what;
        UINT32 mode;  // the control's flags
        UINT32 scene; // the scene applied
    };
    const Case cases[] = {
        {"auto", 0, 0},
        {"the second scene", 2, 1},
        {"the night portrait", 256, 3},
        {"the last scene", 1024, 10},
        {"no scene of that mode", 3, 9},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        EchoDriver driver;
        InterfaceController controller;
        controller.m_ksControl = &driver;
        controller.m_ifState.sceneMode = 9;
        ASSERT_EQ(controller.SetExposureTime(1, 0), S_OK);
        ASSERT_EQ(controller.GetControlsChanged(), 1u);
        driver.echoes.clear();
        EXPECT_EQ(controller.SetSceneMode(c.mode), S_OK);
        ASSERT_FALSE(driver.echoes.empty());
        EXPECT_TRUE(IsEqualGUID(driver.Set(0), kExtendedSet));
        EXPECT_EQ(driver.U32(0, 16), 7u);
        EXPECT_EQ(driver.U32(0, 20), 2u);
        EXPECT_EQ(driver.U64(0, 32), c.mode);
        EXPECT_EQ(controller.ControlBlock(EXT_CONTROL_SCENE_MODE).flags, c.mode);
        EXPECT_EQ(controller.GetControlsChanged(), 0u);
        EXPECT_EQ(controller.m_ifState.sceneMode, c.scene);
    }
}
