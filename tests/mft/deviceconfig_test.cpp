// The driver records and the settings copies the transform takes at the start of initialisation.
#include "common/RegistrySettings.h"
#include "mft/dmftglobals.h"
#include "mft/multipinmft.h"
#include "mft_fakedriver.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace
{

class ConfigMft : public CMultipinMft
{
  public:
    void UseDriver(IKsControl *control)
    {
        m_ikscontrol = control;
    }
    using CMultipinMft::DriverKsProperty;
};

class DeviceConfigTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        DmftGlobals() = DmftProcessValues{};
        g_RegistrySettingsKeyPath[0] = L'\0';
        m_driver = new FakeDriverControl();
        m_mft = new ConfigMft();
        m_mft->AddRef();
        m_mft->UseDriver(m_driver);
    }
    void TearDown() override
    {
        m_mft->Release();
        m_driver->Release();
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        OrvexRegReset();
        g_RegistrySettingsKeyPath[0] = L'\0';
        DmftGlobals() = DmftProcessValues{};
    }
    void Registry(const std::string &values, const char *key = "SYSTEM\\CurrentControlSet\\Services\\Fake\\Parameters")
    {
        const std::string text =
            std::string("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\") + key + "]\n" + values + "\n";
        ASSERT_EQ(ERROR_SUCCESS, OrvexRegLoadText(text));
    }
    FakeDriverControl *m_driver = nullptr;
    ConfigMft *m_mft = nullptr;
};

TEST_F(DeviceConfigTest, ReadsTheRecordsAndTheDriverValues)
{
    ASSERT_EQ(S_OK, m_mft->GetModuleInfo());
    EXPECT_STREQ("SIMS4K", m_mft->GetSensorName());
    EXPECT_STREQ("QHWX9001", m_mft->GetModuleHardwareId());
    EXPECT_STREQ("DEFAULT", m_mft->GetConfigurationName());
    EXPECT_EQ(2048u, m_mft->GetSensorModeWord(8));
    EXPECT_STREQ(L"SYSTEM\\CurrentControlSet\\Services\\Fake\\Parameters", g_RegistrySettingsKeyPath)
        << "the kernel prefix is dropped";
    EXPECT_EQ(1u, DmftGlobals().platform.UnitKind());
    EXPECT_EQ(1u, m_mft->GetDriverNodeFlag());
    EXPECT_EQ(59u, m_driver->lastNodeId);
    EXPECT_EQ(2u, m_mft->GetCapturePurpose());
    EXPECT_EQ(1u, m_mft->GetDriverFeatureFlag());
}

TEST_F(DeviceConfigTest, TerminatorsAreForcedOnFullFields)
{
    std::vector<BYTE> &module = m_driver->records[{0, 4}];
    std::memset(module.data() + 16, 'S', 16);
    std::memset(module.data() + 32, 'M', 64);
    ASSERT_EQ(S_OK, m_mft->GetModuleInfo());
    EXPECT_EQ(15u, std::strlen(m_mft->GetSensorName()));
    EXPECT_EQ(63u, std::strlen(m_mft->GetModuleHardwareId()));
}

struct FailCase
{
    const char *name;
    int set;
    ULONG id;
    HRESULT expected;
};

const FailCase kFailCases[] = {
    {"module information", 0, 4, HRESULT_FROM_WIN32(ERROR_GEN_FAILURE)},
    {"sensor mode", 0, 11, S_OK},
    {"platform answer", 1, 12, S_OK},
    {"driver node", 0, 18, S_OK},
    {"capture purpose", 0, 24, S_OK},
    {"feature flag", 0, 26, S_OK},
};

TEST_F(DeviceConfigTest, ReadFailures)
{
    for (const FailCase &c : kFailCases)
    {
        SCOPED_TRACE(c.name);
        FakeDriverControl *driver = new FakeDriverControl();
        driver->failing.insert({c.set, c.id});
        ConfigMft *mft = new ConfigMft();
        mft->AddRef();
        mft->UseDriver(driver);
        EXPECT_EQ(c.expected, mft->GetModuleInfo());
        if (c.id == 4)
        {
            EXPECT_EQ(1u, driver->reads.size()) << "nothing else is read";
            EXPECT_STREQ("", mft->GetSensorName());
        }
        if (c.id == 11)
        {
            EXPECT_EQ(0u, mft->GetSensorModeWord(8));
        }
        if (c.id == 26)
        {
            EXPECT_EQ(0u, mft->GetDriverFeatureFlag());
        }
        mft->Release();
        driver->Release();
    }
}

struct PathCase
{
    const char *path;
    HRESULT expected;
    const wchar_t *key;
};

const PathCase kPathCases[] = {
    {"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Services\\cam", S_OK, L"SYSTEM\\ControlSet001\\Services\\cam"},
    {"\\REGISTRY\\MACHINE\\BSPDRIVERS\\cam", S_OK, L"BSPDRIVERS\\cam"},
    {"\\REGISTRY\\MACHINE\\System\\ControlSet001\\Services\\cam", E_FAIL, L""},
};

TEST_F(DeviceConfigTest, SettingsKeyPathRules)
{
    for (const PathCase &c : kPathCases)
    {
        SCOPED_TRACE(c.path);
        g_RegistrySettingsKeyPath[0] = L'\0';
        m_driver->records[{1, 12}] = FakeDriverControl::PlatformAnswer(c.path, 1);
        m_driver->reads.clear();
        EXPECT_EQ(c.expected, m_mft->GetModuleInfo());
        EXPECT_STREQ(c.key, g_RegistrySettingsKeyPath);
        if (FAILED(c.expected))
        {
            EXPECT_EQ(3u, m_driver->reads.size()) << "the later reads do not run";
        }
    }
}

TEST_F(DeviceConfigTest, AbsentSettingsGiveTheirOwnValues)
{
    ASSERT_EQ(S_OK, m_mft->GetModuleInfo());
    m_mft->GetRegistryConfig();
    const DmftSettingCopies &s = m_mft->GetSettingCopies();
    EXPECT_EQ(0u, s.isysPinForRaw);
    EXPECT_EQ(2u, s.isysPinForRaw2nd);
    EXPECT_EQ(1u, s.enable1080PHighFpsVideoDT);
    EXPECT_EQ(1u, s.enableOTF) << "PPG on by default, OTF then 1";
    EXPECT_EQ(1u, s.enableAsyncExecutePipe);
    EXPECT_EQ(1u, s.enableGC);
    EXPECT_EQ(2160u, DmftGlobals().streamToGenBufferSize);
    EXPECT_EQ(15u, DmftGlobals().streamingToGenMode);
    EXPECT_EQ(1u, DmftGlobals().enableTnr7ApuSerial);
    EXPECT_EQ(1u, m_mft->GetStillRateLimiter());
    EXPECT_EQ(0, m_mft->GetRotation());
}

struct SettingsCase
{
    const char *name;
    const char *values;
    UINT32 otf, asyncPipe, rotation, tnrSwitch, tnrMode;
};

const SettingsCase kSettingsCases[] = {
    {"rotation 180", "\"EnableRotation\"=dword:1\n\"RotationAngle\"=dword:2", 1, 1, 180, 0, 0},
    {"rotation off", "\"EnableRotation\"=dword:0\n\"RotationAngle\"=dword:2", 1, 1, 0, 0, 0},
    {"OTF forces async", "\"EnableOTF\"=dword:1\n\"EnableAsyncExecutePipe\"=dword:0", 1, 1, 0, 0, 0},
    {"no PPG keeps OTF", "\"EnablePPG\"=dword:0\n\"EnableOTF\"=dword:1\n\"EnableAsyncExecutePipe\"=dword:0", 0, 0, 0, 0,
     0},
    {"external TNR 1", "\"EnableExternalTnr\"=dword:1", 1, 1, 0, 1, 0},
    {"external TNR 11", "\"EnableExternalTnr\"=dword:b", 1, 1, 0, 0, 11},
    {"external TNR 5", "\"EnableExternalTnr\"=dword:5", 1, 1, 0, 0, 0},
};

TEST_F(DeviceConfigTest, SettingRules)
{
    for (const SettingsCase &c : kSettingsCases)
    {
        SCOPED_TRACE(c.name);
        OrvexRegReset();
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        Registry(c.values);
        ConfigMft *mft = new ConfigMft();
        mft->AddRef();
        mft->UseDriver(m_driver);
        ASSERT_EQ(S_OK, mft->GetModuleInfo());
        mft->GetRegistryConfig();
        EXPECT_EQ(c.otf, mft->GetSettingCopies().enableOTF);
        EXPECT_EQ(c.asyncPipe, mft->GetSettingCopies().enableAsyncExecutePipe);
        EXPECT_EQ(static_cast<INT32>(c.rotation), mft->GetRotation());
        EXPECT_EQ(c.tnrSwitch, DmftGlobals().externalTnrSwitch);
        EXPECT_EQ(c.tnrMode, DmftGlobals().externalTnrMode);
        mft->Release();
    }
}

TEST_F(DeviceConfigTest, FaceDetectionDefaultsOnPlatform17)
{
    Registry("\"DisableNewFD\"=dword:1", "SYSTEM\\ControlSet001\\Services\\camera\\Parameters");
    Registry("\"FdConfig\"=dword:7\n\"SluvoFDType\"=dword:7", "SYSTEM\\ControlSet001\\Services\\camera\\YOQA\\config");
    m_driver->records[{1, 12}] = FakeDriverControl::PlatformAnswer(
        "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Fake\\Parameters", 17);
    ASSERT_EQ(S_OK, m_mft->GetModuleInfo());
    m_mft->GetRegistryConfig();
    const struct
    {
        const wchar_t *key, *name;
        DWORD value;
    } kExpected[] = {{L"SYSTEM\\ControlSet001\\Services\\camera\\Parameters", L"DisableNewFD", 0},
                     {L"SYSTEM\\ControlSet001\\Services\\camera\\YOQA\\config", L"FldImpl", 4},
                     {L"SYSTEM\\ControlSet001\\Services\\camera\\YOQA\\config", L"SluvoFDType", 3},
                     {L"SYSTEM\\ControlSet001\\Services\\camera\\YOQA\\config", L"FdConfig", 2}};
    for (const auto &e : kExpected)
    {
        DWORD value = 99;
        EXPECT_TRUE(RegistrySettings::ReadMachineDword(e.key, e.name, &value));
        EXPECT_EQ(e.value, value) << std::wstring(e.name).size();
    }
}

TEST_F(DeviceConfigTest, PairedSensorModules)
{
    const struct
    {
        const char *sensor, *module;
        bool paired;
    } kCases[] = {{"OV8865", "QHWX0431", true},
                  {"OV5693", "QHWX0221", false},
                  {"OV5693", "QHWX0340", true},
                  {"OV8865X", "QHWX0221", false},
                  {"SIMS4K", "QHWX9001", false}};
    for (const auto &c : kCases)
    {
        std::vector<BYTE> &module = m_driver->records[{0, 4}];
        std::memset(module.data() + 16, 0, 80);
        FakeDriverControl::Text(module, 16, c.sensor);
        FakeDriverControl::Text(module, 32, c.module);
        ASSERT_EQ(S_OK, m_mft->GetModuleInfo());
        EXPECT_EQ(c.paired, m_mft->IsPairedSensorModule()) << c.sensor << " " << c.module;
    }
}

} // namespace

// A driver's bytes-returned is held to the buffer the transform passed: a caller is never told of bytes beyond it.
TEST_F(DeviceConfigTest, DriverBytesReturnedAreHeldToTheBuffer)
{
    m_driver->records[{0, 26}] = {1, 2, 3, 4};
    struct
    {
        ULONG buffer;
        ULONG overReport;
        ULONG expected;
    } cases[] = {{4, 0, 4}, {8, 0, 4}, {8, 4, 8}, {8, 5, 8}, {4, 1, 4}, {5, 1, 5}, {5, 2, 5}};
    for (const auto &c : cases)
    {
        m_driver->overReport = c.overReport;
        KSPROPERTY property{};
        property.Set = kFakeDriverSet;
        property.Id = 26;
        property.Flags = KSPROPERTY_TYPE_GET;
        BYTE answer[8] = {};
        ULONG returned = 0;
        EXPECT_EQ(S_OK, m_mft->DriverKsProperty(&property, sizeof(property), answer, c.buffer, &returned));
        EXPECT_EQ(c.expected, returned) << c.buffer << " " << c.overReport;
    }
    m_mft->UseDriver(nullptr);
    KSPROPERTY property{};
    ULONG returned = 0;
    BYTE answer[4] = {};
    EXPECT_EQ(MF_E_NOT_INITIALIZED, m_mft->DriverKsProperty(&property, sizeof(property), answer, 4, &returned));
}
