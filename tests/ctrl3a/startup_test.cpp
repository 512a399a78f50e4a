// The controller's start-up and shut-down against the simulated camera driver.
#include "ctrl3a_loop.h"
#include "ctrl3a_test_controller.h"
#include "ks_control_stub.h"

#include "common/RegistrySettings.h"
#include "ctrl3a/SensorNvm.h"
#include "features/AdvCIFeatures.h"
#include "sim/camera/sim_camera_3a.h"
#include "sim/camera/simcamera.h"

#include <platform/com.h>
#include <platform/crt.h>
#include <platform/module.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace
{
DEFINE_GUID(KSPROPSETID_OrvexDriverSettings, 0x87967981, 0xE3E9, 0x4DF8, 0x94, 0xF3, 0x57, 0x95, 0x0F, 0x86, 0xF2,
            0xC7);

class StartupTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        IsolateRegistry();
        m_module = LoadLibraryA(ORVEX_SIM_CAMERA);
        ASSERT_NE(m_module, nullptr);
        auto create =
            reinterpret_cast<PFN_OrvexSimCameraCreateSource>(GetProcAddress(m_module, "OrvexSimCameraCreateSource"));
        ASSERT_NE(create, nullptr);
        ASSERT_EQ(create(source.ReleaseAndGetAddressOf()), S_OK);
        ASSERT_EQ(source.As(&driver), S_OK);
        std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin", std::ios::binary);
        nvm.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(nvm.empty());
        ASSERT_EQ(Knob(ORVEX_SIM3A_NVM_IMAGE, nvm.data(), static_cast<ULONG>(nvm.size())), S_OK);
        ULONG dual = 0;
        ASSERT_EQ(Knob(ORVEX_SIM3A_DUAL_MODULE, &dual, sizeof(dual)), S_OK);
    }
    void TearDown() override
    {
        driver = nullptr;
        source = nullptr;
        FreeLibrary(m_module);
        RestoreRegistry();
    }
    HRESULT Knob(ULONG id, void *data, ULONG size, ULONG flags = KSPROPERTY_TYPE_SET)
    {
        KSPROPERTY property = {};
        property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
        property.Id = id;
        property.Flags = flags;
        ULONG returned = 0;
        return driver->KsProperty(&property, sizeof(property), data, size, &returned);
    }
    ULONG Events()
    {
        ULONG mask = 0xFF;
        EXPECT_EQ(Knob(ORVEX_SIM3A_EVENTS, &mask, sizeof(mask), KSPROPERTY_TYPE_GET), S_OK);
        return mask;
    }
    void Fail(const GUID &set, ULONG id, HRESULT hr)
    {
        Sim3AFailure failure = {set, id, hr};
        ASSERT_EQ(Knob(ORVEX_SIM3A_FAIL, &failure, sizeof(failure)), S_OK);
    }
    bool Logged(const GUID &set, ULONG id, ULONG flags)
    {
        for (const Sim3ARequest &request : ReadSim3ALog(driver.Get()))
            if (request.set == set && request.id == id && request.flags == flags)
                return true;
        return false;
    }
    // Settings above 128 live in the camera key.
    void Set(const WCHAR *name, DWORD value, bool cameraKey = true)
    {
        WriteTestSetting(name, value, cameraKey);
    }

    HMODULE m_module = nullptr;
    ComPtr<IMFTransform> source;
    ComPtr<IKsControl> driver;
    std::vector<BYTE> nvm;
};

TEST_F(StartupTest, StartsAgainstTheSimulatedDriverAndReleases)
{
    CountingController controller;
    ASSERT_EQ(controller.Initialize(driver.Get()), S_OK);
    EXPECT_EQ(Events(), 7u) << "three driver events registered";
    EXPECT_EQ(controller.GetSensorPipelineDepthWord(), 3u);
    EXPECT_EQ(controller.GetDualModuleByte(), 0);
    ASSERT_NE(controller.GetNvm(), nullptr);
    EXPECT_EQ(controller.GetNvm()->GetDataSize(), nvm.size());
    const UINT32 *block = reinterpret_cast<const UINT32 *>(controller.GetSensorBlock());
    EXPECT_EQ(block[0], 4400u);
    EXPECT_EQ(block[1], 3200u);
    EXPECT_EQ(controller.GetDriverCapability(), 1);
    EXPECT_EQ(controller.GetFocusAvailable(), 1u);
    EXPECT_TRUE(controller.IsSequencerEnabled());
    EXPECT_EQ(controller.GetExtendedControl(EXT_CONTROL_FOCUS).capability, 0xC0000000071F1F07ull);
    EXPECT_EQ(controller.GetExtendedControl(EXT_CONTROL_FOCUS).value[0], 100u);
    EXPECT_EQ(controller.GetExtendedControl(EXT_CONTROL_EXPOSURE).value[0], 300000u);
    EXPECT_EQ(controller.GetExtendedControl(EXT_CONTROL_EV_COMPENSATION).capability, 0x8000000000000001ull);
    EXPECT_EQ(controller.GetExtendedControl(EXT_CONTROL_FLASH).capability, 0u);
    EXPECT_EQ(controller.GetSensorWord(), 1u);
    UINT32 minimum = 0, maximum = 0;
    INT32 evMinimum = 0, evMaximum = 0;
    controller.GetExposureRange(&minimum, &maximum, &evMinimum, &evMaximum);
    EXPECT_EQ(minimum, 5000u);
    EXPECT_EQ(maximum, 5000000u);
    EXPECT_EQ(evMinimum, -2);
    EXPECT_EQ(evMaximum, 2);
    EXPECT_TRUE(controller.HasFeatureObjects());
    EXPECT_EQ(controller.GetHdrBusy(), 0u);
    EXPECT_EQ(controller.GetUllCaptureWord(), 0u);
    EXPECT_TRUE(controller.GetFrameSettingsQueue().IsInitialized());
    UINT32 words[3] = {};
    float ratios[2] = {};
    controller.GetPrivacyThresholds(words, ratios);
    EXPECT_EQ(words[0], 5u);
    EXPECT_EQ(ratios[0], 98.0f);
    EXPECT_EQ(ratios[1], 80.0f);
    EXPECT_TRUE(controller.IsGenericCameraId());

    // The driver signals the frame event it was given.
    ResetEvent(controller.GetEvent(2));
    ASSERT_EQ(Knob(ORVEX_SIM3A_SIGNAL_FRAME, nullptr, 0), S_OK);
    EXPECT_EQ(WaitForSingleObject(controller.GetEvent(2), 0), WAIT_OBJECT_0);

    controller.FinalRelease();
    EXPECT_EQ(Events(), 0u);
    EXPECT_TRUE(Logged(KSPROPSETID_OrvexPrivacy, 0, KSPROPERTY_TYPE_SET));
    EXPECT_EQ(controller.GetKsControl(), nullptr);
    EXPECT_FALSE(controller.HasFeatureObjects());
    EXPECT_FALSE(controller.GetFrameSettingsQueue().IsInitialized());
    controller.FinalRelease();
}

TEST_F(StartupTest, DriverQueuesSignalTheirEvents)
{
    CountingController controller;
    ASSERT_EQ(controller.Initialize(driver.Get()), S_OK);
    auto drain = [&](ULONG id, std::vector<BYTE> *out) {
        KSMETHOD method = {};
        method.Set = ORVEX_SIMCAMERA_QUEUE_METHODSET;
        method.Id = id;
        method.Flags = KSMETHOD_TYPE_READ;
        ULONG returned = 0xFFFF;
        EXPECT_EQ(driver->KsMethod(&method, sizeof(method), out->data(), static_cast<ULONG>(out->size()), &returned),
                  S_OK);
        return returned;
    };
    std::vector<BYTE> update(ORVEX_SIM3A_UPDATE_EVENT_SIZE, 0x11), control(ORVEX_SIM3A_CONTROL_RECORD_SIZE, 0x22);
    ASSERT_EQ(Knob(ORVEX_SIM3A_QUEUE_UPDATE, update.data(), static_cast<ULONG>(update.size())), S_OK);
    EXPECT_EQ(WaitForSingleObject(controller.GetEvent(0), 0), WAIT_OBJECT_0);
    ASSERT_EQ(Knob(ORVEX_SIM3A_QUEUE_CONTROL, control.data(), static_cast<ULONG>(control.size())), S_OK);
    EXPECT_EQ(WaitForSingleObject(controller.GetEvent(1), 0), WAIT_OBJECT_0);
    std::vector<BYTE> out(ORVEX_SIM3A_CONTROL_RECORD_SIZE);
    EXPECT_EQ(drain(0, &out), ORVEX_SIM3A_UPDATE_EVENT_SIZE);
    EXPECT_EQ(out[239], 0x11);
    EXPECT_EQ(drain(0, &out), 0u) << "an empty queue answers short";
    EXPECT_EQ(drain(1, &out), ORVEX_SIM3A_CONTROL_RECORD_SIZE);
    EXPECT_EQ(out[815], 0x22);
    // The start-up echoes what it applied itself (the driver settings' power-line frequency); the drain adds one.
    ULONG before = 0;
    ASSERT_EQ(Knob(ORVEX_SIM3A_ECHOES, &before, sizeof(before), KSPROPERTY_TYPE_GET), S_OK);
    std::vector<BYTE> echo(ORVEX_SIM3A_CONTROL_RECORD_SIZE, 0x33);
    EXPECT_EQ(drain(2, &echo), ORVEX_SIM3A_CONTROL_RECORD_SIZE);
    ULONG echoes = 0;
    ASSERT_EQ(Knob(ORVEX_SIM3A_ECHOES, &echoes, sizeof(echoes), KSPROPERTY_TYPE_GET), S_OK);
    EXPECT_EQ(echoes, before + 1);
}

TEST_F(StartupTest, ANullControlRegistersNothing)
{
    CountingController controller;
    EXPECT_EQ(controller.Initialize(nullptr), E_POINTER);
    EXPECT_EQ(Events(), 0u);
    EXPECT_EQ(controller.EnableDriverEvents(true), S_FALSE);
}

TEST_F(StartupTest, EachProbeFailingInTurn)
{
    const HRESULT gen = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    struct Case
    {
        const char *what;
        GUID set;
        ULONG id;
        HRESULT expected;
        std::function<void(const CountingController &)> check;
    };
    const Case cases[] = {
        {"pipeline depth", KSPROPSETID_OrvexSensor, 8, S_OK,
         [](const CountingController &c) { EXPECT_EQ(c.GetSensorPipelineDepthWord(), 4u); }},
        {"dual module", KSPROPSETID_OrvexSensor, 24, S_OK,
         [](const CountingController &c) { EXPECT_EQ(c.GetDualModuleByte(), 0); }},
        {"NVM", KSPROPSETID_OrvexSensor, 6, S_OK,
         [](const CountingController &c) { EXPECT_EQ(c.GetNvm()->GetDataSize(), 0u); }},
        {"capability byte", KSPROPSETID_OrvexDriverPrivate, 14, S_OK,
         [](const CountingController &c) { EXPECT_EQ(c.GetDriverCapability(), 0); }},
        {"focus", PROPSETID_VIDCAP_CAMERACONTROL, 6, S_OK,
         [](const CountingController &c) {
             EXPECT_EQ(c.GetFocusAvailable(), 0u);
             EXPECT_EQ(c.GetExtendedControl(EXT_CONTROL_FOCUS).capability, 0u);
             EXPECT_FALSE(c.IsSequencerEnabled());
         }},
        {"flash", KSPROPSETID_OrvexFlash, 0, S_OK,
         [](const CountingController &c) { EXPECT_EQ(c.GetFlashCapability(), 0u); }},
        {"sensor word", KSPROPSETID_OrvexSensorWord, 0, S_OK,
         [](const CountingController &c) { EXPECT_EQ(c.GetSensorWord(), 0u); }},
        {"sensor block", KSPROPSETID_OrvexSensor, 20, gen, [](const CountingController &) {}},
        {"ISP-update event", KSEVENTSETID_OrvexIspUpdate, 0, gen, [](const CountingController &) {}},
        {"frame event", KSEVENTSETID_OrvexFrame, 0, gen, [](const CountingController &) {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Fail(c.set, c.id, gen);
        {
            CountingController controller;
            EXPECT_EQ(controller.Initialize(driver.Get()), c.expected);
            c.check(controller);
            if (SUCCEEDED(c.expected))
                EXPECT_EQ(Events(), 7u);
            else
                EXPECT_EQ(Events(), 0u) << "a failed start-up removes its registrations";
        }
        EXPECT_EQ(Events(), 0u) << "destruction releases";
        Fail(GUID_NULL, 0, S_OK);
    }
}

TEST_F(StartupTest, DriverNvmSizeIsBounded)
{
    ULONG size = kSensorNvmMaxSize + 1;
    ASSERT_EQ(Knob(ORVEX_SIM3A_NVM_SIZE, &size, sizeof(size)), S_OK);
    CountingController controller;
    ASSERT_EQ(controller.Initialize(driver.Get()), S_OK);
    EXPECT_EQ(controller.GetNvm()->GetBuffer(), nullptr);
    EXPECT_EQ(controller.ReadSensorNvm(), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
}

TEST_F(StartupTest, AutoFocusSetting)
{
    struct Case
    {
        bool present;
        DWORD value;
        UINT32 mode;
    };
    for (const Case &c : {Case{false, 0, 1}, Case{true, 0, 1}, Case{true, 3, 0}})
    {
        if (c.present)
            Set(L"EnableAutoFocus", c.value);
        CountingController controller;
        ASSERT_EQ(controller.Initialize(driver.Get()), S_OK);
        EXPECT_EQ(controller.GetAfMode(), c.mode) << c.present << " " << c.value;
    }
}

TEST_F(StartupTest, PrivacyThresholdsFromTheSettings)
{
    Set(L"PrivacyFrameDelayThreshold", 9, false);
    Set(L"PrivacyExitRatioThreshold", 70, false);
    CountingController controller;
    controller.ReadPrivacyThresholds();
    UINT32 words[3] = {};
    float ratios[2] = {};
    controller.GetPrivacyThresholds(words, ratios);
    EXPECT_EQ(words[0], 9u);
    EXPECT_EQ(words[1], 6u);
    EXPECT_EQ(ratios[0], 98.0f);
    EXPECT_EQ(ratios[1], 70.0f);
}

TEST_F(StartupTest, FlashProbeRules)
{
    static const GUID kOther = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    struct Case
    {
        GUID module;
        HRESULT failure; // S_OK: the probe answers
        UINT64 capability;
        UINT64 expected;
        UINT64 block;
    };
    const Case cases[] = {
        {ORVEX_MODULE_FLASH_DEFAULT, E_NOINTERFACE, 0, 0, 0},
        {ORVEX_MODULE_FLASH_DEFAULT, E_FAIL, 0, 3, 421},
        {kOther, E_FAIL, 0, 0, 0},
        {kOther, S_OK, 0x100000002ull, 0x100000002ull, 421},
        {kOther, S_OK, 4, 4, 0},
    };
    for (const Case &c : cases)
    {
        UINT64 capability = c.capability;
        ASSERT_EQ(Knob(ORVEX_SIM3A_FLASH, &capability, sizeof(capability)), S_OK);
        Fail(c.failure != S_OK ? KSPROPSETID_OrvexFlash : GUID_NULL, 0, c.failure);
        CAdvCISensorInfo info = SimSensorRecord();
        info.moduleId = c.module;
        CountingController controller(info);
        ASSERT_EQ(controller.Initialize(driver.Get()), S_OK);
        EXPECT_EQ(controller.GetFlashCapability(), c.expected);
        EXPECT_EQ(controller.GetFlashCapabilityWord(), static_cast<UINT32>(c.expected));
        EXPECT_EQ(controller.GetExtendedControl(EXT_CONTROL_FLASH).capability, c.block);
    }
}

TEST_F(StartupTest, SpecialCameraKindsBeforeTheConfigurationRead)
{
    CAdvCISensorInfo info = SimSensorRecord();
    memcpy(info.sensorName, "OV7251", 7);
    memcpy(info.moduleString, "QHWX0072", 9);
    info.cameraKind = 6;
    CountingController controller(info);
    ASSERT_EQ(controller.Initialize(driver.Get()), S_OK);
    EXPECT_TRUE(controller.IsSpecialCameraKind());
    EXPECT_TRUE(controller.IsIrModule72());
    EXPECT_EQ(controller.GetRepeatExposure(), 1u);
    EXPECT_EQ(static_cast<INT32>(controller.GetExposureControlValue()), -6)
        << "the first start finds no stored kind yet";
    EXPECT_EQ(controller.GetExtendedControl(EXT_CONTROL_EXPOSURE).value[0], 160000u);
    EXPECT_EQ(controller.GetExtendedControl(EXT_CONTROL_EV_COMPENSATION).capability, 0x8000000000000002ull);
    UINT32 minimum = 0, maximum = 0;
    INT32 evMinimum = 0, evMaximum = 0;
    controller.GetExposureRange(&minimum, &maximum, &evMinimum, &evMaximum);
    EXPECT_EQ(maximum, 330000u);
    EXPECT_EQ(evMinimum, -3);
    controller.SetExposureLimits();
    controller.GetExposureRange(&minimum, &maximum, &evMinimum, &evMaximum);
    EXPECT_EQ(maximum, 330000u);
}

// The special cameras' exposure default comes from the camera kind an earlier start-up stored: the first start
// keeps its default, a start after it takes -7 for the OV7251 modules and -6 for the others; other cameras keep
// the value they hold (-3 here).
TEST_F(StartupTest, ExposureDefaultFollowsTheStoredCameraKind)
{
    const struct
    {
        const char *sensor, *module;
        UINT8 kind;
        INT32 first, second;
    } cases[] = {{"OV7251", "QHWX0072", 6, -6, -7}, {"OV7251", "QHWX0072", 7, -6, -7},
                 {"OV7251", "QHWX0072", 0, -6, -3}, {"OV7251", "QHWX0072", 5, -6, -3},
                 {"OV5693", "QHWX0170", 7, -6, -6}, {"OV5693", "QHWX0170", 6, -6, -6}};
    for (const auto &c : cases)
    {
        CAdvCISensorInfo info = SimSensorRecord();
        memset(info.sensorName, 0, sizeof(info.sensorName));
        memset(info.moduleString, 0, sizeof(info.moduleString));
        memcpy(info.sensorName, c.sensor, strlen(c.sensor));
        memcpy(info.moduleString, c.module, strlen(c.module));
        info.cameraKind = c.kind;
        CountingController controller(info);
        ASSERT_EQ(controller.Initialize(driver.Get()), S_OK) << c.sensor << " " << unsigned(c.kind);
        EXPECT_EQ(static_cast<INT32>(controller.GetExposureControlValue()), c.first)
            << c.sensor << " " << unsigned(c.kind);
        controller.FinalRelease();
        controller.SetExposureControlValue(-3);
        ASSERT_EQ(controller.Initialize(driver.Get()), S_OK) << c.sensor << " " << unsigned(c.kind);
        EXPECT_EQ(static_cast<INT32>(controller.GetExposureControlValue()), c.second)
            << c.sensor << " " << unsigned(c.kind);
        controller.FinalRelease();
    }
}

// The start-up applies the driver's settings block: its power-line frequency becomes the controller's.
TEST_F(StartupTest, StartUpAppliesTheDriverSettingsBlock)
{
    for (UINT32 flicker : {1u, 2u, 3u, 0u})
    {
        UINT32 block[10] = {};
        block[0] = 10;
        block[1] = 20;
        block[2] = 30;
        block[7] = flicker;
        ASSERT_EQ(Knob(ORVEX_SIM3A_SETTINGS, block, sizeof(block)), S_OK);
        CountingController controller;
        ASSERT_EQ(controller.Initialize(driver.Get()), S_OK);
        EXPECT_TRUE(Logged(KSPROPSETID_OrvexDriverSettings, 0, KSPROPERTY_TYPE_GET)) << flicker;
        UINT32 mode = 99;
        ASSERT_EQ(controller.GetPowerLineFrequency(&mode), S_OK);
        EXPECT_EQ(mode, flicker);
        controller.FinalRelease();
    }
}

// Passes every call on to the simulated driver and keeps the order of the property requests.
class RecordingDriver : public KsControlStub
{
  public:
    explicit RecordingDriver(IKsControl *inner) : m_inner(inner)
    {
    }
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG size,
                                         ULONG *returned) override
    {
        requests.push_back({property->Set, property->Id, property->Flags});
        return m_inner->KsProperty(property, length, data, size, returned);
    }
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG length, LPVOID data, ULONG size,
                                       ULONG *returned) override
    {
        return m_inner->KsMethod(method, length, data, size, returned);
    }
    HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT event, ULONG length, LPVOID data, ULONG size,
                                      ULONG *returned) override
    {
        return m_inner->KsEvent(event, length, data, size, returned);
    }
    struct Request
    {
        GUID set;
        ULONG id, flags;
    };
    std::vector<Request> requests;

  private:
    IKsControl *m_inner;
};

// The sensor-driver configuration from the tuning file's camera record goes out right after tuning-table list
// 13, before the focus and flash probes.
TEST_F(StartupTest, SensorDriverConfigurationFollowsTuningList13)
{
    RecordingDriver recorder(driver.Get());
    CountingController controller(ctrl3a_loop::SimModuleRecord(std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/"));
    ASSERT_EQ(controller.Initialize(&recorder), S_OK);
    const struct
    {
        const char *name;
        GUID set;
        ULONG id, flags;
    } order[] = {{"tuning-table list 13", KSPROPSETID_OrvexSensor, 13, KSPROPERTY_TYPE_SET},
                 {"sensor-driver configuration", KSPROPSETID_OrvexSensor, 11, KSPROPERTY_TYPE_SET},
                 {"focus probe", PROPSETID_VIDCAP_CAMERACONTROL, 6, KSPROPERTY_TYPE_GET},
                 {"flash probe", KSPROPSETID_OrvexFlash, 0, KSPROPERTY_TYPE_GET}};
    const std::vector<RecordingDriver::Request> &log = recorder.requests;
    size_t last = 0;
    bool first = true;
    for (const auto &o : order)
    {
        size_t at = log.size();
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].set == o.set && log[i].id == o.id && (log[i].flags & o.flags) != 0)
            {
                at = i;
                break;
            }
        ASSERT_LT(at, log.size()) << o.name << " not sent";
        if (!first)
        {
            EXPECT_GT(at, last) << o.name;
        }
        if (&o == &order[1])
        {
            EXPECT_EQ(at, last + 1) << "the configuration right after list 13";
        }
        last = at;
        first = false;
    }
    controller.FinalRelease();
}

TEST_F(StartupTest, RgbIrAeSettingsInRange)
{
    struct Case
    {
        const WCHAR *name;
        DWORD value;
        UINT32 which;
        UINT32 expected;
    };
    const Case cases[] = {
        {L"RGBIRAEClipGain", 21, 2, 10},          {L"RGBIRAEClipGain", 20, 2, 20},
        {L"RGBIRAEPercentileTarget", 101, 0, 95}, {L"RGBIRAEPercentileTarget", 100, 0, 100},
        {L"RGBIRAEMaxValue", 256, 1, 210},        {L"RGBIRAEMaxValue", 255, 1, 255},
    };
    for (const Case &c : cases)
    {
        OrvexRegReset();
        Set(c.name, c.value);
        CountingController controller;
        controller.ReadRgbIrAeSettings();
        EXPECT_EQ(controller.GetRgbIrAeSetting(c.which), c.expected) << c.value;
    }
}

TEST(CAdvCI3A, SensorIdentification)
{
    struct Case
    {
        const char *sensor;
        const char *module;
        bool ov5693, ov7251, ov8865;
    };
    const Case cases[] = {
        {"OV5693", "QHWX0170", true, false, false},   {"OV5693", "QHWX0171", false, false, false},
        {"OV7251", "QHWX0072", false, true, false},   {"VD55G0", "QHWX0432", false, true, false},
        {"OV13858", "QHWX0191", false, false, true},  {"OV8865", "QHWX0170", false, false, false},
        {"OV56930", "QHWX0170", false, false, false},
    };
    for (const Case &c : cases)
    {
        CAdvCISensorInfo info = SimSensorRecord();
        memset(info.sensorName, 0, sizeof(info.sensorName));
        memset(info.moduleString, 0, sizeof(info.moduleString));
        memcpy(info.sensorName, c.sensor, strlen(c.sensor));
        memcpy(info.moduleString, c.module, strlen(c.module));
        CountingController controller(info);
        EXPECT_EQ(controller.IsOV5693Module(), c.ov5693) << c.sensor << " " << c.module;
        EXPECT_EQ(controller.IsOV7251Module(), c.ov7251) << c.sensor << " " << c.module;
        EXPECT_EQ(controller.IsOV8865Module(), c.ov8865) << c.sensor << " " << c.module;
    }
    CAdvCISensorInfo info = SimSensorRecord();
    info.moduleId = ORVEX_MODULE_NOT_GENERIC;
    EXPECT_FALSE(CountingController(info).IsGenericCameraId());
    EXPECT_EQ(CAdvCI3A::MapSignedLevelToByte(-129), 128);
    EXPECT_EQ(CAdvCI3A::MapSignedLevelToByte(-128), 128);
    EXPECT_EQ(CAdvCI3A::MapSignedLevelToByte(99), 128 + 227 * 128 / 228);
    EXPECT_EQ(CAdvCI3A::MapSignedLevelToByte(100), 0);
    EXPECT_EQ(CAdvCI3A::MapSignedLevelToByte(127), 32);
    EXPECT_EQ(CAdvCI3A::MapSignedLevelToByte(128), 32);
    EXPECT_GT(CountingController().GetAvailableMemoryMB(), 0u);
}
} // namespace
