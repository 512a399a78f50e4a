// The capture exposure of a photo-sequence step on the simulated camera's loop: the focus and AE runs fill the
// step records, the request's manual items shape the step's exposure, the step's 3A results are written, and the
// controller's own settings come back on every path.
#include "ctrl3a/IspSettingsEntry.h"
#include "ctrl3a_loop_controller.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
class CaptureController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using LoopControllerBase::LoopControllerBase;
    ka_err RunAutoExposure(ka_ulo_ae_results **result) override
    {
        ++aeRuns;
        if (failAeRun != 0 && aeRuns == failAeRun)
        {
            *result = nullptr;
            return ka_err_argument;
        }
        return CAdvCI3A::RunAutoExposure(result);
    }
    UINT32 aeRuns = 0;
    UINT32 failAeRun = 0; // this run (counted from 1) gives no result
    using CAdvCI3A::m_aeInput;
    using CAdvCI3A::m_aeMode;
    using CAdvCI3A::m_afInput;
    using CAdvCI3A::m_focusMode;
    using CAdvCI3A::m_manualExposureTime;
};

UINT32 U32At(const BYTE *record, UINT32 offset)
{
    UINT32 v = 0;
    memcpy(&v, record + offset, sizeof(v));
    return v;
}

// A step's total exposure: its time times the simulated module's analog gain (code c gives 256 / (256 - c)).
double TotalExposure(const BYTE *record)
{
    UINT16 code = 0;
    memcpy(&code, record + SETTINGS_EXPOSURE + 4, sizeof(code));
    return U32At(record, SETTINGS_EXPOSURE_TIME) * 256.0 / (256.0 - code);
}

// What the capture exposure must leave as it found it.
struct Settings
{
    UINT32 focusMode, lens, aeMode, iso;
    UINT64 time;
    INT32 derived, ev;
    float evShift;
    const void *afManual, *aeTime, *aeIso;
    bool operator==(const Settings &) const = default;
};

Settings Snapshot(const CaptureController &c)
{
    return {c.m_focusMode,
            c.GetControlState().focusPosition,
            c.m_aeMode,
            c.GetControlState().isoValue,
            c.GetControlState().exposureTime,
            c.m_manualExposureTime,
            c.GetControlState().evValue,
            c.m_aeInput.ev_shift,
            c.m_afInput.manual,
            c.m_aeInput.manual_exposure_time_us,
            c.m_aeInput.manual_iso};
}

CaptureRequest Request(UINT64 time, INT32 evSteps, UINT32 iso, INT32 lens)
{
    CaptureRequest r = {};
    if (time != 0)
        r.items[CAPTURE_ITEM_EXPOSURE_TIME] = {kCaptureItemManual, time, 1};
    if (evSteps != 0)
        r.items[CAPTURE_ITEM_EV_COMPENSATION] = {2, static_cast<UINT64>(static_cast<INT64>(evSteps)), 1};
    if (iso != 0)
        r.items[CAPTURE_ITEM_ISO] = {0, iso, 1};
    if (lens >= 0)
        r.items[CAPTURE_ITEM_FOCUS] = {kCaptureItemManual, static_cast<UINT64>(lens), 1};
    return r;
}

class CaptureExposureTest : public ctrl3a_loop::SimLoopTest
{
  protected:
    void SetUp() override
    {
        SimLoopTest::SetUp();
        ASSERT_EQ(loop.Start(&controller), S_OK);
        ctrl3a_loop::LoopFrame frame;
        for (UINT32 i = 0; i < 8; ++i)
            ASSERT_TRUE(loop.Step(&frame));
        controller.aeRuns = 0;
    }
    CaptureController controller{&loop};
    SensorSettingsStep lensOut = {};
    SensorSettingsStep aeOut = {};
};

// Without manual items the step takes AE's own exposure; its lens is focus's. Both outputs are valid.
TEST_F(CaptureExposureTest, AutomaticStepTakesTheAeAndFocusResults)
{
    const Settings before = Snapshot(controller);
    const CaptureRequest request = {};
    ExposureHistoryEntry copy = {};
    aeOut.history = &copy;
    ASSERT_EQ(controller.ApplyCaptureExposure(&request, &lensOut, &aeOut, nullptr, 1, 1, 1), S_OK);
    const UINT32 time = U32At(aeOut.record, SETTINGS_EXPOSURE_TIME);
    EXPECT_GT(time, 0u);
    EXPECT_EQ(U32At(lensOut.record, SETTINGS_EXPOSURE_TIME), time);
    EXPECT_EQ(memcmp(lensOut.record + SETTINGS_EXPOSURE, aeOut.record + SETTINGS_EXPOSURE, 20), 0);
    EXPECT_NE(U32At(aeOut.record, SETTINGS_EXPOSURE + 2), 0u) << "coarse integration time";
    EXPECT_EQ(U32At(lensOut.record, SETTINGS_LENS), U32At(aeOut.record, SETTINGS_LENS));
    EXPECT_EQ(U32At(lensOut.record, SETTINGS_LENS_VALID), 1u);
    EXPECT_EQ(U32At(lensOut.record, SETTINGS_EXPOSURE_VALID), 1u);
    EXPECT_EQ(aeOut.aeHead.num_exposures, 1u);
    // The deep copy holds the same exposure, in its own memory.
    EXPECT_EQ(copy.result.num_exposures, 1u);
    EXPECT_EQ(copy.params[0].exposure_time * 10, time);
    EXPECT_EQ(copy.result.exposures, copy.exposures);
    // AE ran for the step and once more for the restored settings.
    EXPECT_EQ(controller.aeRuns, 2u);
    EXPECT_TRUE(Snapshot(controller) == before);
    for (ka_ulo_ae_weight_grid &g : copy.grids)
        free(g.weights);
}

struct ManualCase
{
    const char *name;
    UINT64 time100ns;
    INT32 evSteps;
    UINT32 iso;
    INT32 lens;
    UINT32 exposureMode; // the step's exposure-mode word
    float evShift;
};

// The request's items shape the step's exposure and lens; the results block reports them; the controller's own
// settings come back afterwards. Each case starts on a fresh controller: a step with a manual time and ISO leaves
// its total as AE's reference, and AE's next held runs pace back from it towards the automatic total, so a later
// case's automatic run would not be the automatic total the EV step is measured against.
class CaptureManualItemsTest : public CaptureExposureTest, public testing::WithParamInterface<ManualCase>
{
};

TEST_P(CaptureManualItemsTest, ShapeTheStepAndAreUndoneAfter)
{
    const ManualCase &c = GetParam();
    controller.SetPrivateControlMode(1);
    const Settings before = Snapshot(controller);
    const UINT64 evFlags = controller.ControlBlock(EXT_CONTROL_EV_COMPENSATION).flags;
    const CaptureRequest request = Request(c.time100ns, c.evSteps, c.iso, c.lens);
    BYTE results[kCaptureResultsSize];
    memset(results, 0xCD, sizeof(results));
    ASSERT_EQ(controller.ApplyCaptureExposure(&request, &lensOut, &aeOut, results, 1, 1, 1), S_OK);
    EXPECT_TRUE(Snapshot(controller) == before);
    const UINT32 autoTime = U32At(aeOut.record, SETTINGS_EXPOSURE_TIME);
    const UINT32 stepTime = U32At(lensOut.record, SETTINGS_EXPOSURE_TIME);
    if (c.time100ns != 0)
        EXPECT_NEAR(stepTime, c.time100ns, c.time100ns / 50);
    else if (c.evSteps > 0)
        EXPECT_GT(TotalExposure(lensOut.record), TotalExposure(aeOut.record) * 1.5)
            << "a positive EV asks for more exposure";
    else
        EXPECT_EQ(stepTime, autoTime);
    if (c.lens >= 0)
    {
        EXPECT_EQ(U32At(lensOut.record, SETTINGS_LENS), static_cast<UINT32>(c.lens));
    }

    IspSettingsEntry entry = {};
    memcpy(reinterpret_cast<BYTE *>(&entry) + kIsp3AResultsOffset, results, kIsp3AResultsSize);
    EXPECT_EQ(entry.lensPosition, U32At(lensOut.record, SETTINGS_LENS));
    EXPECT_EQ(entry.afState, 3u);
    EXPECT_EQ(entry.privateControlMode, 1u);
    EXPECT_EQ(entry.exposureMode, c.exposureMode);
    EXPECT_EQ(entry.exposureTime, stepTime / 10);
    EXPECT_EQ(entry.evCompensation, static_cast<UINT32>(c.evSteps));
    EXPECT_EQ(entry.evStepFlags, c.evSteps != 0 ? 2u : evFlags);
    EXPECT_FLOAT_EQ(entry.evShift, c.evShift);
    EXPECT_EQ(entry.isoSpeed, c.iso);
    EXPECT_EQ(entry.manualIso, c.iso != 0 ? c.iso : kIspManualIsoNone);
    EXPECT_EQ(entry.awbMode, 0u) << "only the step's own fields are written";
    for (UINT32 i = static_cast<UINT32>(kIsp3AResultsSize); i < kCaptureResultsSize; ++i)
        ASSERT_EQ(results[i], 0) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Items, CaptureManualItemsTest,
                         testing::Values(ManualCase{"exposure time", 200000, 0, 0, -1, 1, 0.0f},
                                         ManualCase{"exposure time and ISO", 100000, 0, 400, -1, 3, 0.0f},
                                         ManualCase{"EV in quarter steps", 0, 4, 0, -1, 0, 1.0f},
                                         ManualCase{"EV clamped at two stops", 0, 12, 0, -1, 0, 2.0f},
                                         ManualCase{"manual lens", 0, 0, 0, 321, 0, 0.0f}),
                         [](const testing::TestParamInfo<ManualCase> &info) {
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// A manual step's time and ISO become AE's reference: the automatic run that follows, on the same statistics,
// paces its first entry from the manual total back towards the automatic one, neither at the manual total nor at
// the automatic one yet.
TEST_F(CaptureExposureTest, AutomaticStepAfterAManualOnePacesBack)
{
    const CaptureRequest automatic = {};
    ASSERT_EQ(controller.ApplyCaptureExposure(&automatic, &lensOut, &aeOut, nullptr, 1, 1, 1), S_OK);
    const double autoTotal = TotalExposure(aeOut.record);
    const CaptureRequest manual = Request(100000, 0, 400, -1);
    ASSERT_EQ(controller.ApplyCaptureExposure(&manual, &lensOut, &aeOut, nullptr, 1, 1, 1), S_OK);
    const double manualTotal = TotalExposure(lensOut.record);
    ASSERT_GT(manualTotal, autoTotal * 1.5) << "the manual step is well above the automatic exposure";
    ASSERT_EQ(controller.ApplyCaptureExposure(&automatic, &lensOut, &aeOut, nullptr, 1, 1, 1), S_OK);
    const double after = TotalExposure(aeOut.record);
    EXPECT_GT(after, autoTotal * 1.05);
    EXPECT_LT(after, manualTotal * 0.95);
    EXPECT_EQ(TotalExposure(lensOut.record), after) << "no manual item: the step takes AE's exposure";
}

struct FailureCase
{
    const char *name;
    bool request, lensOutput, aeOutput;
    UINT32 failAeRun;
    UINT32 aeRunsAfter; // AE runs the call made
};

// Missing arguments and a run that gives no result answer E_POINTER; the settings come back on every path.
TEST_F(CaptureExposureTest, FailuresAnswerPointerAndRestore)
{
    const FailureCase cases[] = {
        {"no request", false, true, true, 0, 0},         {"no lens output", true, false, true, 0, 0},
        {"no AE output", true, true, false, 0, 0},       {"step AE run fails", true, true, true, 1, 2},
        {"manual AE run fails", true, true, true, 2, 3},
    };
    for (const FailureCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        const Settings before = Snapshot(controller);
        const CaptureRequest request = Request(150000, 4, 200, 222);
        BYTE results[kCaptureResultsSize] = {};
        controller.aeRuns = 0;
        controller.failAeRun = c.failAeRun;
        EXPECT_EQ(controller.ApplyCaptureExposure(c.request ? &request : nullptr, c.lensOutput ? &lensOut : nullptr,
                                                  c.aeOutput ? &aeOut : nullptr, results, 1, 1, 1),
                  E_POINTER);
        EXPECT_EQ(controller.aeRuns, c.aeRunsAfter);
        EXPECT_TRUE(Snapshot(controller) == before);
        controller.failAeRun = 0;
    }
}

// The scheduler's saved settings: the seven words as they were, the request applied, then all of it undone.
TEST_F(CaptureExposureTest, SavedSettingsComeBack)
{
    controller.m_aeInput.ev_shift = 0.5f;
    controller.ControlState().isoValue = 0;
    const Settings before = Snapshot(controller);
    const CaptureRequest request = Request(120000, -6, 0, 260);
    SavedExposureSettings saved = {};
    ASSERT_EQ(controller.SaveExposureSettings(&request, &saved), S_OK);
    EXPECT_FLOAT_EQ(saved.ev, 0.5f);
    EXPECT_EQ(saved.focusMode, before.focusMode);
    EXPECT_EQ(saved.exposureMode, before.aeMode);
    EXPECT_EQ(saved.manualLens, before.lens);
    // The request now holds: manual lens, manual exposure time, EV -1.5.
    EXPECT_EQ(controller.m_focusMode, 7u);
    EXPECT_EQ(controller.ControlState().focusPosition, 260u);
    ASSERT_NE(controller.m_afInput.manual, nullptr);
    EXPECT_EQ(controller.m_afInput.manual->lens_position, 260);
    ASSERT_NE(controller.m_aeInput.manual_exposure_time_us, nullptr);
    EXPECT_EQ(*controller.m_aeInput.manual_exposure_time_us, 12000);
    EXPECT_FLOAT_EQ(controller.m_aeInput.ev_shift, -1.5f);
    ASSERT_EQ(controller.RestoreExposureSettings(&saved), S_OK);
    // The EV steps are not among the seven words: the float EV is what AE runs with.
    Settings after = Snapshot(controller);
    EXPECT_EQ(after.ev, -6);
    after.ev = before.ev;
    EXPECT_TRUE(after == before);

    EXPECT_EQ(controller.SaveExposureSettings(nullptr, &saved), E_POINTER);
    EXPECT_EQ(controller.SaveExposureSettings(&request, nullptr), E_POINTER);
    EXPECT_EQ(controller.RestoreExposureSettings(nullptr), E_POINTER);
}
} // namespace

namespace
{
// A controller with no library: its AE answers a fixed exposure, and it has no focus.
class FixedAeController : public CAdvCI3A
{
  public:
    explicit FixedAeController(const GUID &module) : CAdvCI3A(nullptr, &Record(module), nullptr, nullptr)
    {
        params.exposure_time = 8000;
        params.aperture = 2.2f;
        sensor.coarse_integration_time = 770;
        exposure.exposure = &params;
        exposure.sensor_exposure = &sensor;
        result.exposures = &exposure;
        result.num_exposures = 1;
    }
    static const CAdvCISensorInfo &Record(const GUID &module)
    {
        static CAdvCISensorInfo info;
        info = SimSensorRecord();
        info.moduleId = module;
        return info;
    }
    ka_err RunAutoExposure(ka_ulo_ae_results **out) override
    {
        *out = &result;
        return ka_err_none;
    }
    ka_ulo_ae_exposure_params params = {};
    ka_ulo_ae_sensor_params sensor = {};
    ka_ulo_ae_exposure_result exposure = {};
    ka_ulo_ae_results result = {};
    using CAdvCI3A::m_focusMode;
};

// The module whose focus block starts at 20000 counts lens positions from 32767: the request's position is taken
// less that, the results report it plus that; without focus the lens goes where the request says.
TEST(CaptureExposure, LensPositionsOfTheModuleCountingFrom32767)
{
    const GUID plain = {0x11111111, 0x2222, 0x3333, {0, 1, 2, 3, 4, 5, 6, 7}};
    const struct
    {
        const char *name;
        GUID module;
        UINT64 requested;
        UINT32 lens, reported;
    } cases[] = {
        {"plain module", plain, 300, 300, 300},
        {"module counting from 32767", ORVEX_MODULE_FOCUS_20000, 32767 + 300, 300, 32767 + 300},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        FixedAeController controller(c.module);
        ASSERT_FALSE(controller.SupportsFocus());
        CaptureRequest request = {};
        request.items[CAPTURE_ITEM_FOCUS] = {kCaptureItemManual, c.requested, 1};
        SensorSettingsStep lensOut = {}, aeOut = {};
        BYTE results[kCaptureResultsSize] = {};
        ASSERT_EQ(controller.ApplyCaptureExposure(&request, &lensOut, &aeOut, results, 1, 1, 1), S_OK);
        EXPECT_EQ(U32At(lensOut.record, SETTINGS_LENS), c.lens);
        EXPECT_EQ(U32At(lensOut.record, SETTINGS_EXPOSURE_TIME), 80000u);
        IspSettingsEntry entry = {};
        memcpy(reinterpret_cast<BYTE *>(&entry) + kIsp3AResultsOffset, results, kIsp3AResultsSize);
        EXPECT_EQ(entry.lensPosition, c.reported);
        EXPECT_FLOAT_EQ(entry.aeResultValue, 2.2f);
        EXPECT_EQ(entry.exposureTime, 8000u);
        EXPECT_EQ(controller.m_focusMode, 0u) << "the focus mode comes back";
    }
}
} // namespace
