// The external-ISP controller against the simulated driver: what each control sends, what it refuses, and the
// limits of its ranges on the limit and one step past it.
#include "features/AdvCI3AEISP.h"
#include "features_sim.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace features_test;

namespace
{
// The first 32-bit field of each property set's GUID, which is what the driver's log keeps as the
// set. kExtended is the first field of the GUID spelled out in SeedIso.
constexpr UINT32 kProcAmp = 0xC6E13360, kCameraControl = 0xC6E13370, kExtended = 0x1CB79112;

// The copies leave out the terminating zero and rely on the zeroed record to end the strings, so a
// name must be shorter than its field.
CAdvCISensorInfo Sensor(const char *sensor, const char *module)
{
    CAdvCISensorInfo info = {};
    std::memcpy(info.sensorName, sensor, std::strlen(sensor));
    std::memcpy(info.moduleString, module, std::strlen(module));
    return info;
}

// Each test gets a simulated driver and, after Start, a controller bound to it. The driver
// outlives a restart of the controller, so settings made in it stay for the next one.
class ExternalIsp : public testing::Test
{
  protected:
    // The driver's own ISO setting (an application or the camera's processor set it): extended control 14.
    void SeedIso(UINT64 flags)
    {
        // The request begins like a KSPROPERTY: the set's GUID at 0, the control id at 16 and the
        // set flag, 2, at 20. The control's 64-bit flags are at 32 and the rest stays zero.
        BYTE r[kEispRequestSize] = {};
        const GUID set = {0x1CB79112, 0xC0D2, 0x4213, {0x9C, 0xA6, 0xCD, 0x4F, 0xDB, 0x92, 0x79, 0x72}};
        const UINT32 id = 14, set2 = 2;
        std::memcpy(r, &set, sizeof(set));
        std::memcpy(r + 16, &id, 4);
        std::memcpy(r + 20, &set2, 4);
        std::memcpy(r + 32, &flags, 8);
        KSMETHOD method = {};
        method.Set = {0x9EBC8696, 0xEE08, 0x47B6, {0xAF, 0xFC, 0xAE, 0xD0, 0xF4, 0xD6, 0x48, 0x59}};
        method.Id = 2;
        method.Flags = KSMETHOD_TYPE_SEND;
        ULONG returned = 0;
        // Goes straight to the driver, past the controller. A failed assertion here leaves only
        // this helper, and the calling test runs on.
        ASSERT_EQ(driver.Get()->KsMethod(&method, sizeof(method), r, sizeof(r), &returned), S_OK);
    }
    // Can be called again within a test, as the row loops do to change the module; the earlier
    // controller is then destroyed. The log is cleared last, so tests see only what their own
    // calls send and not the traffic of Initialize.
    void Start(const char *sensor = "SIMS4K", const char *module = "QHWX9001")
    {
        const CAdvCISensorInfo info = Sensor(sensor, module);
        controller = std::make_unique<CAdvCI3AEISP>(nullptr, &info, nullptr);
        ASSERT_EQ(controller->Initialize(driver.Get()), S_OK);
        driver.ClearLog();
    }
    // Declared before the controller, so it is destroyed after it and the controller never
    // outlives its driver.
    SimDriver driver;
    std::unique_ptr<CAdvCI3AEISP> controller;
};

TEST_F(ExternalIsp, InitialisationBindsTheDriverOnly)
{
    const CAdvCISensorInfo info = Sensor("SIMS4K", "QHWX9001");
    CAdvCI3AEISP c(nullptr, &info, nullptr);
    // A refused null driver leaves the controller usable: the next call initialises the same
    // object.
    EXPECT_EQ(c.Initialize(nullptr), E_POINTER);
    EXPECT_EQ(c.Initialize(driver.Get()), S_OK);
    EXPECT_EQ(c.GetUloHandle(), nullptr) << "no 3A library is started";
    c.FinalRelease();
    float ev = 0;
    EXPECT_EQ(c.GetExposureCompensation(&ev), S_OK) << "a getter without a driver still answers";
}

TEST_F(ExternalIsp, EvCompensationIsSentInSixthsOnlyWhenItChanges)
{
    Start();
    struct Row
    {
        float ev;
        HRESULT hr;
        size_t sent;
        INT32 sixths;
    };
    // The rows build on each other on one controller: the second 2.0 sends nothing because the
    // first already set it. The range is -2 to 2 with both ends allowed. The value sent is six
    // times the EV with the fraction cut off, so 0.9 gives 5.4 and goes out as 5. The sixths of
    // rows that send nothing are not checked.
    for (const Row &r : {Row{2.0f, S_OK, 1, 12}, Row{2.0f, S_OK, 0, 12}, Row{2.5f, E_INVALIDARG, 0, 12},
                         Row{-2.0f, S_OK, 1, -12}, Row{-2.01f, E_INVALIDARG, 0, -12}, Row{0.9f, S_OK, 1, 5}})
    {
        SCOPED_TRACE(r.ev);
        driver.ClearLog();
        EXPECT_EQ(controller->SetExposureCompensation(r.ev), r.hr);
        const auto log = driver.Log();
        ASSERT_EQ(log.size(), r.sent);
        if (r.sent != 0)
        {
            EXPECT_EQ(log[0].set, kExtended);
            EXPECT_EQ(log[0].id, 16u);
            EXPECT_EQ(log[0].value, r.sixths);
        }
    }
    float ev = 0;
    EXPECT_EQ(controller->GetExposureCompensation(&ev), S_OK);
    // The getter returns what was sent, not what was asked for: 5/6, about 0.83, after a request
    // for 0.9.
    EXPECT_FLOAT_EQ(ev, 5 / 6.0f);
    EXPECT_EQ(controller->GetExposureCompensation(nullptr), E_POINTER);
}

TEST_F(ExternalIsp, ColourTemperatureRangeDependsOnTheModule)
{
    struct Row
    {
        const char *sensor, *module;
        UINT32 kelvin;
        HRESULT hr;
    };
    // The lowest temperature tested as valid is 2500 K. The upper limit is 7500 K for the
    // simulated module and 12500 K for three others. The module string counts as well as the
    // sensor: OV5693 takes 9000 K with QHWX0170 but not with QHWX0191.
    for (const Row &r : {Row{"SIMS4K", "QHWX9001", 2499, E_INVALIDARG}, Row{"SIMS4K", "QHWX9001", 2500, S_OK},
                         Row{"SIMS4K", "QHWX9001", 7500, S_OK}, Row{"SIMS4K", "QHWX9001", 7501, E_INVALIDARG},
                         Row{"SIMS4K", "QHWX9001", 9000, E_INVALIDARG}, Row{"OV5693", "QHWX0170", 9000, S_OK},
                         Row{"OV5693", "QHWX0170", 12500, S_OK}, Row{"OV5693", "QHWX0170", 12501, E_INVALIDARG},
                         Row{"OV5693", "QHWX0191", 9000, E_INVALIDARG}, Row{"OV13858", "QHWX0431", 12500, S_OK},
                         Row{"OV8865", "QHWX0341", 12500, S_OK}})
    {
        SCOPED_TRACE(testing::Message() << r.sensor << " " << r.module << " " << r.kelvin);
        Start(r.sensor, r.module);
        // Only in manual-temperature mode does the value go to the driver.
        ASSERT_EQ(controller->SetAwbMode(5), S_OK);
        // The mode change above sends a request of its own, which must not be counted with the
        // temperature's.
        driver.ClearLog();
        EXPECT_EQ(controller->SetColourTemperature(r.kelvin), r.hr);
        const auto log = driver.Log();
        ASSERT_EQ(log.size(), r.hr == S_OK ? 1u : 0u);
        if (!log.empty())
        {
            EXPECT_EQ(log[0].id, 11u);
            EXPECT_EQ(log[0].flags, 2u);
            EXPECT_EQ(log[0].wbKind, 1u);
            EXPECT_EQ(log[0].value, static_cast<INT32>(r.kelvin));
            UINT32 kelvin = 0;
            EXPECT_EQ(controller->GetColourTemperature(&kelvin), S_OK);
            EXPECT_EQ(kelvin, r.kelvin);
        }
    }
}

TEST_F(ExternalIsp, ColourTemperatureIsHeldOnlyInManualTemperatureMode)
{
    Start();
    ASSERT_EQ(controller->SetAwbMode(0), S_OK);
    driver.ClearLog();
    // The call reports success although nothing goes to the driver, so S_OK alone doesn't mean
    // that the temperature is in use.
    EXPECT_EQ(controller->SetColourTemperature(5000), S_OK);
    EXPECT_TRUE(driver.Log().empty());
    UINT32 kelvin = 0;
    EXPECT_EQ(controller->GetColourTemperature(&kelvin), S_OK);
    EXPECT_EQ(kelvin, 2500u) << "an automatic balance reads as the lowest temperature";
    // Starts at a value the check would reject, so a getter that wrote nothing would be noticed.
    UINT32 mode = 9;
    EXPECT_EQ(controller->GetAwbMode(&mode), S_OK);
    EXPECT_EQ(mode, 0u);
}

TEST_F(ExternalIsp, IsoAndExposureFollowTheAeMode)
{
    Start();
    // Selector 0 is the exposure, 1 is the ISO and 2 is refused. The last field is the number of
    // requests the driver should see.
    struct Row
    {
        UINT32 aeMode;
        UINT32 which;
        INT32 value;
        HRESULT hr;
        size_t sent;
    };
    // The range is checked in whichever mode is set: ISO 100 to 3200, exposure -11 to -1. A value
    // in range returns S_OK but is sent only where the mode makes it manual, which is modes 1 and
    // 3 for ISO and modes 1 and 2 for exposure. ISO 400 in mode 0 therefore succeeds with no
    // request, while ISO 99 fails.
    for (const Row &r : {Row{0, 1, 50, E_INVALIDARG, 0}, Row{0, 1, 400, S_OK, 0}, Row{0, 1, 99, E_INVALIDARG, 0},
                         Row{1, 1, 100, S_OK, 1}, Row{1, 1, 3200, S_OK, 1}, Row{1, 1, 3201, E_INVALIDARG, 0},
                         Row{2, 1, 400, S_OK, 0}, Row{3, 1, 800, S_OK, 1}, Row{0, 0, -5, S_OK, 0},
                         Row{1, 0, -11, S_OK, 2}, Row{2, 0, -1, S_OK, 2}, Row{2, 0, 0, E_INVALIDARG, 0},
                         Row{2, 0, -12, E_INVALIDARG, 0}, Row{3, 0, -5, S_OK, 0}, Row{0, 2, 1, E_INVALIDARG, 0}})
    {
        SCOPED_TRACE(testing::Message() << "mode " << r.aeMode << " which " << r.which << " value " << r.value);
        // Modes 1 and 3 keep the driver's ISO: they read back as such only with a manual ISO in place.
        ASSERT_EQ(controller->SetAeMode(0), S_OK);
        // The seed comes after the change to mode 0 because a mode change sends control 14 too and
        // would replace it.
        if (r.aeMode == 1 || r.aeMode == 3)
            SeedIso(32);
        ASSERT_EQ(controller->SetAeMode(r.aeMode), S_OK);
        UINT32 mode = 9;
        ASSERT_EQ(controller->GetAeMode(&mode), S_OK);
        ASSERT_EQ(mode, r.aeMode);
        driver.ClearLog();
        EXPECT_EQ(controller->SetExposureValue(r.which, r.value), r.hr);
        const auto log = driver.Log();
        ASSERT_EQ(log.size(), r.sent);
        // A manual exposure takes two requests, first extended control 12 with flags 2 and then
        // the camera control with the value. A manual ISO takes one, control 14.
        if (r.sent == 2)
        {
            EXPECT_EQ(log[0].id, 12u);
            EXPECT_EQ(log[0].flags, 2u);
            EXPECT_EQ(log[1].set, kCameraControl);
            EXPECT_EQ(log[1].value, r.value);
            UINT32 value = 0;
            EXPECT_EQ(controller->GetExposureValue(0, &value), S_OK);
            // The getter hands the exposure back as unsigned, so -11 arrives as 0xFFFFFFF5 and has
            // to be cast before it is compared.
            EXPECT_EQ(static_cast<INT32>(value), r.value);
        }
        else if (r.sent == 1)
        {
            EXPECT_EQ(log[0].id, 14u);
            UINT32 iso = 0;
            EXPECT_EQ(controller->GetExposureValue(1, &iso), S_OK);
            EXPECT_EQ(iso, static_cast<UINT32>(r.value));
        }
    }
    // The pointer is checked before the selector: the same bad selector gives E_POINTER with null
    // and E_INVALIDARG with a real pointer.
    EXPECT_EQ(controller->GetExposureValue(2, nullptr), E_POINTER);
    UINT32 v = 0;
    EXPECT_EQ(controller->GetExposureValue(2, &v), E_INVALIDARG);
}

TEST_F(ExternalIsp, AeModeSendsExposureCameraControlAndIsoInThatOrder)
{
    Start();
    struct Row
    {
        UINT32 mode;
        UINT32 exposureFlags, cameraFlags;
    };
    // In both flag columns 1 is automatic and 2 is manual, and the two can differ: modes 4 and 7
    // send automatic exposure with a manual camera control. Mode 4 comes right after mode 0 and is
    // still sent, because the number asked for is compared with the mode read back, and 4 is not
    // 0.
    for (const Row &r : {Row{1, 2, 2}, Row{0, 1, 1}, Row{4, 1, 2}, Row{3, 1, 1}, Row{2, 2, 2}, Row{7, 1, 2}})
    {
        SCOPED_TRACE(r.mode);
        driver.ClearLog();
        ASSERT_EQ(controller->SetAeMode(r.mode), S_OK);
        const auto log = driver.Log();
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[0].set, kExtended);
        EXPECT_EQ(log[0].id, 12u);
        EXPECT_EQ(log[0].flags, r.exposureFlags);
        EXPECT_EQ(log[1].set, kCameraControl);
        EXPECT_EQ(log[1].flags, r.cameraFlags);
        EXPECT_EQ(log[2].id, 14u);
    }
    // Modes 4 to 7 read back as 0 (automatic exposure and ISO): asking for 0 then sends nothing.
    UINT32 mode = 9;
    EXPECT_EQ(controller->GetAeMode(&mode), S_OK);
    EXPECT_EQ(mode, 0u);
    driver.ClearLog();
    EXPECT_EQ(controller->SetAeMode(0), S_OK);
    EXPECT_TRUE(driver.Log().empty()) << "the same mode sends nothing";
    // Mode 7 is the highest one accepted.
    EXPECT_EQ(controller->SetAeMode(8), E_INVALIDARG);
    ASSERT_EQ(controller->SetAeLock(1), S_OK);
    // The lock is checked before the test for an unchanged mode: mode 0 already stands and would
    // otherwise return S_OK without sending.
    EXPECT_EQ(controller->SetAeMode(0), E_FAIL);
    EXPECT_EQ(controller->SetExposureValue(1, 400), E_FAIL);
    UINT32 lock = 0;
    EXPECT_EQ(controller->GetAeLock(&lock), S_OK);
    // A held lock reads back as 4, not as the 1 that was passed in.
    EXPECT_EQ(lock, 4u);
    driver.ClearLog();
    EXPECT_EQ(controller->SetAeLock(1), S_OK);
    EXPECT_TRUE(driver.Log().empty()) << "the lock bit already stands";
    EXPECT_EQ(controller->SetAeLock(0), S_OK);
    EXPECT_EQ(driver.Log().size(), 1u);
}

TEST_F(ExternalIsp, PowerLineFrequencyAndBacklight)
{
    Start();
    UINT32 v = 0;
    EXPECT_EQ(controller->GetPowerLineFrequency(&v), S_OK);
    EXPECT_EQ(v, 3u) << "a driver in auto reads as 3";
    struct Row
    {
        UINT32 mode;
        HRESULT hr;
        UINT32 flags;
        UINT32 read;
    };
    // The fixed settings 0 and 2 go out with flags 2, the automatic one, 3, with flags 1. The
    // refused 4 leaves the setting alone, so the reading is still the 3 of the row before.
    for (const Row &r : {Row{0, S_OK, 2, 0}, Row{2, S_OK, 2, 2}, Row{3, S_OK, 1, 3}, Row{4, E_INVALIDARG, 0, 3}})
    {
        SCOPED_TRACE(r.mode);
        driver.ClearLog();
        EXPECT_EQ(controller->SetPowerLineFrequency(r.mode), r.hr);
        const auto log = driver.Log();
        ASSERT_EQ(log.size(), r.hr == S_OK ? 1u : 0u);
        if (!log.empty())
        {
            EXPECT_EQ(log[0].set, kProcAmp);
            EXPECT_EQ(log[0].id, 13u);
            EXPECT_EQ(log[0].flags, r.flags);
        }
        EXPECT_EQ(controller->GetPowerLineFrequency(&v), S_OK);
        EXPECT_EQ(v, r.read);
    }
    // The level isn't kept: 7 reads back as 1, just on or off.
    EXPECT_EQ(controller->SetBacklightCompensation(7), S_OK);
    EXPECT_EQ(controller->GetBacklightCompensation(&v), S_OK);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(controller->SetBacklightCompensation(0), S_OK);
    EXPECT_EQ(controller->GetBacklightCompensation(&v), S_OK);
    EXPECT_EQ(v, 0u);
}

TEST_F(ExternalIsp, SceneModeChecksAndApplies)
{
    Start();
    // Scene 5 is a known number without support and 14 is past the range, so the two errors
    // differ.
    EXPECT_EQ(controller->ApplySceneMode(5, 1), E_NOTIMPL);
    EXPECT_EQ(controller->ApplySceneMode(14, 1), E_INVALIDARG);
    driver.ClearLog();
    // The second argument chooses between checking the scene and applying it.
    EXPECT_EQ(controller->ApplySceneMode(13, 0), S_OK);
    EXPECT_TRUE(driver.Log().empty()) << "a check without apply sends nothing";
    // Scene 13: AWB mode 12 (a preset), power line 0.
    EXPECT_EQ(controller->SetSceneModeCode(13), S_OK);
    const auto log = driver.Log();
    // Only the first two requests and the last are fixed; others may come between them, so the
    // count is a minimum.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].id, 11u);
    EXPECT_EQ(log[1].set, kProcAmp);
    EXPECT_EQ(log[1].id, 13u);
    EXPECT_EQ(log.back().id, 7u) << "the scene's flags go last";
    UINT32 scene = 0;
    EXPECT_EQ(controller->GetSceneModeCode(&scene), S_OK);
    EXPECT_EQ(scene, 13u);
    EXPECT_EQ(controller->SetSceneModeCode(5), E_NOTIMPL);
    EXPECT_EQ(controller->GetSceneModeCode(nullptr), E_POINTER);
}

TEST_F(ExternalIsp, WhiteBalanceModesAndLock)
{
    Start();
    struct Row
    {
        UINT32 mode;
        UINT32 flags, kind;
        UINT32 read;
    };
    // Modes 10 and 11 are sent exactly like mode 0 and read back as 0, so the number that was set
    // is lost. Of these rows only mode 5, the manual temperature, keeps its own number, with flags
    // 2 and kind 1.
    for (const Row &r : {Row{0, 1, 0, 0}, Row{10, 1, 0, 0}, Row{5, 2, 1, 5}, Row{11, 1, 0, 0}})
    {
        SCOPED_TRACE(r.mode);
        driver.ClearLog();
        EXPECT_EQ(controller->SetAwbMode(r.mode), S_OK);
        const auto log = driver.Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].flags, r.flags);
        EXPECT_EQ(log[0].wbKind, r.kind);
        UINT32 mode = 9;
        EXPECT_EQ(controller->GetAwbMode(&mode), S_OK);
        EXPECT_EQ(mode, r.read);
    }
    EXPECT_EQ(controller->SetAwbLock(1), S_OK);
    UINT32 lock = 0;
    EXPECT_EQ(controller->GetAwbLock(&lock), S_OK);
    EXPECT_EQ(lock, 4u);
    driver.ClearLog();
    // Unlike SetAeMode, which returns E_FAIL under its lock, this returns S_OK and drops the mode.
    // A caller has to read the lock to know.
    EXPECT_EQ(controller->SetAwbMode(5), S_OK);
    EXPECT_TRUE(driver.Log().empty()) << "a locked balance takes no mode";
    EXPECT_EQ(controller->SetAwbParameter(1), E_NOTIMPL);
}

TEST_F(ExternalIsp, FocusFlashAndTuningAreNotSupported)
{
    Start();
    UINT32 v = 0;
    using Call = HRESULT (*)(CAdvCI3AEISP &, UINT32 *);
    // None of the lambdas captures anything, so they convert to one function pointer type and a
    // single loop covers setters and getters. Setters ignore the pointer.
    const Call withLastError[] = {
        [](CAdvCI3AEISP &c, UINT32 *) { return c.SetAfMode(1); },
        [](CAdvCI3AEISP &c, UINT32 *p) { return c.GetAfMode(p); },
        [](CAdvCI3AEISP &c, UINT32 *) { return c.SetAfLock(1); },
        [](CAdvCI3AEISP &c, UINT32 *p) { return c.GetAfLock(p); },
        [](CAdvCI3AEISP &c, UINT32 *) { return c.SetFlashControlMode(1); },
        [](CAdvCI3AEISP &c, UINT32 *p) { return c.GetFlashControlMode(p); },
        [](CAdvCI3AEISP &c, UINT32 *) { return c.SetTorchMode(1); },
        [](CAdvCI3AEISP &c, UINT32 *p) { return c.GetTorchMode(p); },
        [](CAdvCI3AEISP &c, UINT32 *) { return c.SetTorchPower(1); },
        [](CAdvCI3AEISP &c, UINT32 *p) { return c.GetTorchPower(p); },
    };
    for (Call call : withLastError)
    {
        // Cleared before each call, so that the 50 (ERROR_NOT_SUPPORTED) must come from this call
        // and not from the one before.
        SetLastError(0);
        EXPECT_EQ(call(*controller, &v), kEispNotSupported);
        EXPECT_EQ(GetLastError(), 50u);
    }
    // These return the same code as the calls above, but the last error is not checked for them.
    EXPECT_EQ(controller->GetControlPreset(&v), kEispNotSupported);
    EXPECT_EQ(controller->GetTuningValue(nullptr, &v), kEispNotSupported);
    EXPECT_EQ(controller->GetAeMeteringMode(&v), kEispNotSupported);
    EXPECT_EQ(controller->SetAeMeteringMode(1), kEispNotSupported);
    EXPECT_EQ(controller->SetAfRegionArray(nullptr), E_NOTIMPL);
    EXPECT_EQ(controller->ReservedAe1(), E_INVALIDARG);
    int a = 0, b = 0, c = 0;
    // A missing output pointer is reported first; only with all three present does the call answer
    // E_NOTIMPL.
    EXPECT_EQ(controller->ReservedAe2(&a, &b, nullptr), E_POINTER);
    EXPECT_EQ(controller->ReservedAe2(&a, &b, &c), E_NOTIMPL);
    // Null exposure regions are accepted, while the focus regions above answer E_NOTIMPL.
    EXPECT_EQ(controller->SetAeRegionArray(nullptr), S_OK);
}
} // namespace
