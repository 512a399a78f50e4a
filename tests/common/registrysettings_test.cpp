#include "common/RegistrySettings.h"

#include <platform/cfgmgr.h>
#include <platform/registry.h>
#include <platform/trace.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace
{
constexpr WCHAR kSettingsPath[] = L"SYSTEM\\CurrentControlSet\\Services\\OrvexCamera\\Parameters";
constexpr WCHAR kCameraKey[] = L"SOFTWARE\\Orvex\\Camera";
constexpr WCHAR kCameraId[] = L"ACPI\\QRX3480\\0";

struct IdName
{
    DWORD id;
    const WCHAR *name;
};

const IdName kTableOrder[] = {
    {1, L"EnablePSysHalAsyncIteration"},
    {2, L"EnableSWYUY2"},
    {3, L"EnableIsysMipiPin"},
    {130, L"ISysPinForRaw"},
    {131, L"ISysPinForRaw2nd"},
    {132, L"ISysPinForRawPDAF"},
    {4, L"EnableRudHistoryParam"},
    {5, L"EnablePhotoSeqMaxFpsControl"},
    {6, L"Enable4KVideo"},
    {7, L"Enable4KVideoDT"},
    {8, L"TraceLevel"},
    {9, L"Enable4K60FPSVideo"},
    {10, L"Enable1080PHighFpsVideoDT"},
    {11, L"EnableDropRud"},
    {12, L"RawPinDumpEnabled"},
    {13, L"RawPinDumpInterval"},
    {14, L"RawPinDumpStart"},
    {15, L"RawPinDumpCount"},
    {16, L"EnableDmaPacking"},
    {17, L"DmaPackingBits"},
    {18, L"EnablePipelineWorkQueue"},
    {19, L"EnablePPG"},
    {20, L"EnableOTF"},
    {21, L"EnableOTFForRAWSOC"},
    {22, L"EnableDualDest"},
    {23, L"EnableAsyncExecutePipe"},
    {24, L"EnableDec400"},
    {25, L"EnableCILETEST"},
    {26, L"BypassISysEnable"},
    {27, L"VPLessEnable"},
    {28, L"EnableGC"},
    {29, L"EnablePalSettingsInGC"},
    {30, L"EnablePalKernelDump"},
    {31, L"EnablePostgdcV4"},
    {32, L"ReadPDAFStatsFromFile"},
    {33, L"EnableSISDump"},
    {34, L"EnableIRMetaDump"},
    {35, L"EnableSdvPipeline"},
    {36, L"EnablePDAFOSPin"},
    {37, L"EnableSharedEvent"},
    {38, L"EnableWarmStartOpt"},
    {39, L"EnableSyncProcessing"},
    {40, L"EnableOptimizationHint"},
    {41, L"EnableLTM"},
    {42, L"EnableDsd"},
    {43, L"EnableLTMDump"},
    {44, L"EnableHPPipe"},
    {45, L"EnableSVEPipe"},
    {46, L"EnableMDPipe"},
    {47, L"EnableLiveTuning"},
    {48, L"VerifyRGBIRWithNonRealSensor"},
    {49, L"VerifyRGBIRWithDravo"},
    {50, L"VerifyMonoIRWithNonRealSensor"},
    {51, L"StreamingToGenMode"},
    {52, L"StreamToGenBufferSize"},
    {53, L"EnablePlexaAuto"},
    {54, L"EnablePreviewFpsThreshold"},
    {55, L"DisableOTFFor4KVideo"},
    {56, L"SetFragmentToXOS"},
    {57, L"EnableZeb4pHQPipe"},
    {60, L"EnableAutoUll"},
    {61, L"DvsNumAxis"},
    {62, L"DvsOnBackCamera"},
    {63, L"Force3ADropRate"},
    {64, L"EnableLPP"},
    {65, L"EnableDravoControl"},
    {66, L"DVSMode"},
    {67, L"HIDSensorInterval"},
    {68, L"FD_disabled"},
    {69, L"FD_drop_frames_no_face"},
    {70, L"FD_face_lost_latency"},
    {76, L"FD_drop_frames_def"},
    {77, L"FD_min_ratio"},
    {78, L"FD_max_face_def"},
    {71, L"FD_min_face_ratio"},
    {72, L"FD_rip_coverage"},
    {73, L"FD_rop_coverage"},
    {74, L"FD_drop_frames"},
    {75, L"SDBD_drop_frames"},
    {79, L"Full_FD_drop_rate_in_rvk"},
    {80, L"DumpPreview"},
    {81, L"DumpVideo"},
    {82, L"DumpStill"},
    {83, L"DumpThumbnail"},
    {84, L"DumpHDR"},
    {85, L"DumpBracketing"},
    {86, L"DumpULOD"},
    {87, L"DumpULL"},
    {88, L"DumpAll"},
    {89, L"Instrument3AFlags"},
    {90, L"Instrument3ALimit"},
    {133, L"RGBIRAESolution"},
    {134, L"RGBIRAEPercentileTarget"},
    {135, L"RGBIRAEMaxValue"},
    {136, L"RGBIRAEClipGain"},
    {137, L"EnableAutoFocus"},
    {138, L"DisableSTC"},
    {139, L"EnablePlexa"},
    {91, L"YoqaEccEnabled"},
    {92, L"YoqaEnableTurbo"},
    {93, L"YoqaPowerSave"},
    {94, L"YoqaDebugVerbose"},
    {95, L"EnablePoorLightCondition"},
    {96, L"DisableNewFD"},
    {97, L"DisableICForBackCamera"},
    {98, L"EnableSensorOrient"},
    {99, L"EnableExternalTnr"},
    {100, L"EnableTnr7Dump"},
    {101, L"EnablePeloxTnrDump"},
    {102, L"EnableExtZoom"},
    {103, L"EnableExtScaling"},
    {104, L"EnableExtFlip"},
    {105, L"EnableGfxVpp"},
    {124, L"EnableRotation"},
    {125, L"RotationAngle"},
    {111, L"StillTnrTriggerMode"},
    {106, L"EnableTnr7ApuSerial"},
    {112, L"StillTnrTriggerCount"},
    {114, L"EnableTunningStillCount"},
    {113, L"StillTnr7usInvertedOrderCount"},
    {115, L"EnablePlexaPerfChecking"},
    {58, L"EnableLinearCaptureSurface"},
    {107, L"EnableDualStillPipeline"},
    {108, L"RudCallRateMode"},
    {109, L"RudCallRateIntervalMs"},
    {59, L"EnableGpuSofAlign"},
    {110, L"EnableStillCopyFromVideo"},
    {116, L"UseSWJPEGEncoder"},
    {117, L"SurvivabilityRequestFps"},
    {118, L"EnableSaRudUloLock"},
    {119, L"PrivacyEnterLuminanceThreshold"},
    {120, L"PrivacyExitLuminanceThreshold"},
    {121, L"PrivacyEnterRatioThreshold"},
    {122, L"PrivacyExitRatioThreshold"},
    {123, L"PrivacyFrameDelayThreshold"},
    {126, L"SetMaxZoomFactor"},
    {127, L"DisableICControl"},
    {128, L"EnableDeadlineDriven"},
};

void SetMachineValue(LPCWSTR path, LPCWSTR name, DWORD type, const void *data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void SetMachineDword(LPCWSTR path, LPCWSTR name, DWORD value)
{
    SetMachineValue(path, name, REG_DWORD, &value, sizeof(value));
}

bool ReadDword(LPCWSTR path, LPCWSTR name, DWORD *value)
{
    return RegistrySettings::ReadMachineDword(path, name, value) != 0;
}

void AddDevice(LPCWSTR instanceId, REFGUID classGuid = ORVEX_GUID_DEVCLASS_CAMERA)
{
    ASSERT_EQ(OrvexDeviceAdd(instanceId, classGuid), ERROR_SUCCESS);
}

// Writes a value into the device's software key (or a subkey of it), as the integrator's device node holds it.
void SetDevNodeDword(LPCWSTR instanceId, LPCWSTR subkey, LPCWSTR name, DWORD value)
{
    DEVINST devInst = 0;
    ASSERT_EQ(CM_Locate_DevNodeW(&devInst, const_cast<DEVINSTID_W>(instanceId), CM_LOCATE_DEVNODE_PHANTOM), CR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(CM_Open_DevNode_Key(devInst, KEY_ALL_ACCESS, 0, RegDisposition_OpenAlways, &key, CM_REGISTRY_SOFTWARE),
              CR_SUCCESS);
    HKEY target = key;
    HKEY child = nullptr;
    if (subkey != nullptr)
    {
        ASSERT_EQ(
            RegCreateKeyExW(key, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_SUCCESS);
        target = child;
    }
    ASSERT_EQ(RegSetValueExW(target, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value)),
              ERROR_SUCCESS);
    if (child != nullptr)
    {
        RegCloseKey(child);
    }
    RegCloseKey(key);
}

RegistrySettingInfo InfoOf(DWORD id)
{
    RegistrySettingInfo info = {};
    for (DWORD i = 0; i < RegistrySettings::TableSize; ++i)
    {
        if (RegistrySettings::GetTable()[i].id == id)
        {
            EXPECT_TRUE(RegistrySettings::GetSettingInfo(i, &info));
            return info;
        }
    }
    ADD_FAILURE() << "id " << id << " not in the table";
    return info;
}

class RegistrySettingsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        OrvexDeviceReset();
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        wcscpy(g_RegistrySettingsKeyPath, kSettingsPath);
    }
    void TearDown() override
    {
        OrvexTraceReset();
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        OrvexRegReset();
        OrvexDeviceReset();
        g_RegistrySettingsKeyPath[0] = L'\0';
    }

    RegistrySettings *Settings()
    {
        RegistrySettings *settings = RegistrySettings::Instance();
        EXPECT_NE(settings, nullptr);
        return settings;
    }

    // Collects the software trace lines while it lives.
    struct TraceCapture
    {
        std::vector<std::string> lines;
        TraceCapture()
        {
            OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
            OrvexTraceSetSink(
                [](const ORVEX_TRACE_RECORD *record, void *context) {
                    static_cast<TraceCapture *>(context)->lines.emplace_back(record->text);
                },
                this);
        }
        ~TraceCapture()
        {
            OrvexTraceReset();
        }
        bool Contains(const std::string &text) const
        {
            for (const std::string &line : lines)
            {
                if (line.find(text) != std::string::npos)
                {
                    return true;
                }
            }
            return false;
        }
    };
};
} // namespace

TEST(RegistrySettingsTable, HoldsEveryRecordInItsFixedOrder)
{
    RegistrySettings::ResetTable();
    ASSERT_EQ(ARRAYSIZE(kTableOrder), 138u);
    const RegistrySettingEntry *table = RegistrySettings::GetTable();
    for (DWORD i = 0; i < ARRAYSIZE(kTableOrder); ++i)
    {
        SCOPED_TRACE("position " + std::to_string(i));
        EXPECT_EQ(table[i].id, kTableOrder[i].id);
        ASSERT_NE(table[i].name, nullptr);
        EXPECT_STREQ(table[i].name, kTableOrder[i].name);
        EXPECT_EQ(table[i].value, table[i].defaultValue);
        EXPECT_EQ(table[i].loaded, 0u);
        EXPECT_LE(table[i].minimum, table[i].defaultValue);
        EXPECT_LE(table[i].defaultValue, table[i].maximum);
    }
    for (DWORD i = 138; i < RegistrySettings::TableSize; ++i)
    {
        const RegistrySettingEntry &e = table[i];
        EXPECT_EQ(e.id, 0u);
        EXPECT_EQ(e.name, nullptr);
        EXPECT_EQ(e.defaultValue | e.minimum | e.maximum | e.value | e.loaded, 0u);
    }
    RegistrySettingInfo info;
    EXPECT_FALSE(RegistrySettings::GetSettingInfo(RegistrySettings::TableSize, &info));
}

TEST(RegistrySettingsTable, RangesOfSampleRecords)
{
    struct Case
    {
        DWORD id;
        DWORD defaultValue, minimum, maximum;
    } cases[] = {{3, 0, 0, 1},           {8, 4, 0, 4},     {52, 128, 0, 2160}, {79, 1, 1, 65535},
                 {94, 0, 0, 0xFFFFFFFF}, {126, 61, 1, 61}, {128, 0, 0, 255},   {136, 10, 1, 20}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE("id " + std::to_string(c.id));
        RegistrySettingInfo info = InfoOf(c.id);
        EXPECT_EQ(info.defaultValue, c.defaultValue);
        EXPECT_EQ(info.minimum, c.minimum);
        EXPECT_EQ(info.maximum, c.maximum);
    }
}

TEST_F(RegistrySettingsTest, LookupOnAndOffTheDirectIndex)
{
    SetMachineDword(kSettingsPath, L"EnableIsysMipiPin", 1);
    SetMachineDword(kSettingsPath, L"EnableLiveTuning", 1);
    SetMachineDword(kCameraKey, L"ISysPinForRaw", 6);
    Settings()->LoadAll();

    TraceCapture capture;
    DWORD value = 0;
    EXPECT_TRUE(Settings()->GetValue(3, &value));
    EXPECT_EQ(value, 1u);
    EXPECT_FALSE(capture.Contains("not at its direct index"));

    EXPECT_TRUE(Settings()->GetValue(47, &value));
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(Settings()->GetValue(130, &value));
    EXPECT_EQ(value, 6u);
    EXPECT_TRUE(capture.Contains("id 130 not at its direct index"));
    EXPECT_TRUE(capture.Contains("id 130 found at position 3"));

    for (DWORD id : {0u, 129u, 140u, 141u, 1000u, 0xFFFFFFFFu})
    {
        value = 0xDEADBEEF;
        EXPECT_FALSE(Settings()->GetValue(id, &value)) << id;
        EXPECT_EQ(value, 0xDEADBEEFu) << id;
    }
    EXPECT_FALSE(Settings()->GetValue(3, nullptr));
}

TEST_F(RegistrySettingsTest, DeviceNodeOverridesBothMachineKeys)
{
    AddDevice(kCameraId);
    SetMachineDword(kSettingsPath, L"DmaPackingBits", 12);
    SetMachineDword(kSettingsPath, L"StreamToGenBufferSize", 256);
    SetDevNodeDword(kCameraId, nullptr, L"StreamToGenBufferSize", 512);
    SetDevNodeDword(kCameraId, nullptr, L"DvsNumAxis", 8);
    SetMachineDword(kCameraKey, L"ISysPinForRaw", 3);
    SetMachineDword(kCameraKey, L"ISysPinForRaw2nd", 4);
    SetDevNodeDword(kCameraId, nullptr, L"ISysPinForRaw2nd", 6);
    // Each machine key serves only its own ids.
    SetMachineDword(kSettingsPath, L"ISysPinForRawPDAF", 1);
    SetMachineDword(kCameraKey, L"RawPinDumpCount", 9);

    Settings()->LoadAll();

    struct Case
    {
        DWORD id;
        DWORD value;
        RegistrySettingSource source;
    } cases[] = {
        {17, 12, RegistrySettingSource::SettingsKey}, {52, 512, RegistrySettingSource::DeviceNode},
        {61, 8, RegistrySettingSource::DeviceNode},   {130, 3, RegistrySettingSource::CameraKey},
        {131, 6, RegistrySettingSource::DeviceNode},  {132, 5, RegistrySettingSource::Default},
        {15, 0, RegistrySettingSource::Default},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE("id " + std::to_string(c.id));
        DWORD value = 0xDEADBEEF;
        RegistrySettingInfo info = InfoOf(c.id);
        EXPECT_EQ(info.value, c.value);
        EXPECT_EQ(info.source, c.source);
        EXPECT_EQ(info.loaded, c.source == RegistrySettingSource::Default ? 0u : 1u);
        if (c.source != RegistrySettingSource::Default)
        {
            EXPECT_TRUE(Settings()->GetValue(c.id, &value));
            EXPECT_EQ(value, c.value);
        }
    }
    EXPECT_EQ(Settings()->GetCameraDevNode() != 0, true);
}

TEST_F(RegistrySettingsTest, MachineKeyValuesOutsideTheRangeAreRefused)
{
    SetMachineDword(kSettingsPath, L"EnableIsysMipiPin", 2);
    SetMachineDword(kSettingsPath, L"SetMaxZoomFactor", 0);
    SetMachineDword(kSettingsPath, L"YoqaDebugVerbose", 0xFFFFFFFF);
    SetMachineDword(kCameraKey, L"RGBIRAEClipGain", 21);
    Settings()->LoadAll();

    struct Case
    {
        DWORD id;
        DWORD refusedValue;
        RegistrySettingSource refusedSource;
    } refusals[] = {{3, 2, RegistrySettingSource::SettingsKey},
                    {126, 0, RegistrySettingSource::SettingsKey},
                    {136, 21, RegistrySettingSource::CameraKey}};
    for (const Case &c : refusals)
    {
        SCOPED_TRACE("id " + std::to_string(c.id));
        RegistrySettingInfo info = InfoOf(c.id);
        EXPECT_EQ(info.loaded, 0u);
        EXPECT_EQ(info.value, info.defaultValue);
        EXPECT_EQ(info.refused, 1u);
        EXPECT_EQ(info.refusedValue, c.refusedValue);
        EXPECT_EQ(info.refusedSource, c.refusedSource);
        // Unloaded: the (absent) device node answers.
        DWORD value = 0xDEADBEEF;
        EXPECT_FALSE(Settings()->GetValue(c.id, &value));
        EXPECT_EQ(value, 0xDEADBEEFu);
    }
    RegistrySettingInfo full = InfoOf(94);
    EXPECT_EQ(full.loaded, 1u);
    EXPECT_EQ(full.value, 0xFFFFFFFFu);
    EXPECT_EQ(full.refused, 0u);
}

TEST_F(RegistrySettingsTest, DeviceNodeValueOutsideTheRangeIsTakenAndReported)
{
    AddDevice(kCameraId);
    SetMachineDword(kSettingsPath, L"DmaPackingBits", 24);
    SetDevNodeDword(kCameraId, nullptr, L"EnableIsysMipiPin", 2);
    SetDevNodeDword(kCameraId, nullptr, L"RotationAngle", 7);
    Settings()->LoadAll();

    DWORD value = 0;
    EXPECT_TRUE(Settings()->GetValue(3, &value));
    EXPECT_EQ(value, 2u);
    RegistrySettingInfo info = InfoOf(125);
    EXPECT_EQ(info.value, 7u);
    EXPECT_EQ(info.source, RegistrySettingSource::DeviceNode);
    EXPECT_EQ(info.outOfRange, 1u);
    EXPECT_EQ(info.outOfRangeValue, 7u);
    EXPECT_EQ(info.refused, 0u);

    // A reader that turns the value into an index or a shift gets nothing and keeps its own default.
    value = 0xDEADBEEF;
    EXPECT_FALSE(Settings()->GetValueInRange(125, &value));
    EXPECT_EQ(value, 0xDEADBEEFu);
    info = InfoOf(125);
    EXPECT_EQ(info.refused, 1u);
    EXPECT_EQ(info.refusedValue, 7u);
    EXPECT_EQ(info.refusedSource, RegistrySettingSource::DeviceNode);

    EXPECT_FALSE(Settings()->GetValueInRange(129, &value));
    EXPECT_TRUE(Settings()->GetValueInRange(17, &value));
    EXPECT_EQ(value, 24u);
    // Unloaded and not in the device node: not found, as GetValue answers.
    EXPECT_FALSE(Settings()->GetValueInRange(52, &value));
}

TEST_F(RegistrySettingsTest, OutOfRangeReportFollowsTheCurrentValue)
{
    AddDevice(kCameraId);
    RegistrySettings::CreateMachineKey(kSettingsPath);
    SetDevNodeDword(kCameraId, nullptr, L"RotationAngle", 7);
    Settings()->LoadAll();
    ASSERT_EQ(InfoOf(125).outOfRange, 1u);

    // The integrator corrects the device node; the next settings object takes the value and the report with it.
    SetDevNodeDword(kCameraId, nullptr, L"RotationAngle", 2);
    RegistrySettings::DestroyInstance();
    Settings()->LoadAll();
    RegistrySettingInfo info = InfoOf(125);
    EXPECT_EQ(info.value, 2u);
    EXPECT_EQ(info.outOfRange, 0u);

    // An unloaded setting answered by the device node is reported by the last answer as well.
    SetDevNodeDword(kCameraId, nullptr, L"DmaPackingBits", 70000);
    wcscpy(g_RegistrySettingsKeyPath, L"SYSTEM\\CurrentControlSet\\Services\\NoSuchDriver");
    RegistrySettings::ResetTable();
    RegistrySettings::DestroyInstance();
    Settings()->LoadAll();
    DWORD value = 0;
    EXPECT_TRUE(Settings()->GetValue(17, &value));
    EXPECT_EQ(InfoOf(17).outOfRange, 1u);
    SetDevNodeDword(kCameraId, nullptr, L"DmaPackingBits", 32);
    EXPECT_TRUE(Settings()->GetValue(17, &value));
    EXPECT_EQ(value, 32u);
    EXPECT_EQ(InfoOf(17).outOfRange, 0u);
}

TEST_F(RegistrySettingsTest, MissingSettingsKeyLeavesIdsUpTo128ToTheDeviceNode)
{
    AddDevice(kCameraId);
    wcscpy(g_RegistrySettingsKeyPath, L"SYSTEM\\CurrentControlSet\\Services\\NoSuchDriver");
    SetDevNodeDword(kCameraId, nullptr, L"DmaPackingBits", 32);
    SetMachineDword(kCameraKey, L"ISysPinForRaw", 1);
    Settings()->LoadAll();

    RegistrySettingInfo info = InfoOf(17);
    EXPECT_EQ(info.loaded, 0u);
    EXPECT_EQ(info.value, 16u);
    EXPECT_EQ(InfoOf(130).value, 1u);

    DWORD value = 0;
    EXPECT_TRUE(Settings()->GetValue(17, &value));
    EXPECT_EQ(value, 32u);
    SetDevNodeDword(kCameraId, nullptr, L"DmaPackingBits", 48);
    EXPECT_TRUE(Settings()->GetValue(17, &value));
    EXPECT_EQ(value, 48u);
    EXPECT_EQ(InfoOf(17).loaded, 0u);
}

TEST_F(RegistrySettingsTest, MachineKeysAreReadOncePerSettingsObject)
{
    SetMachineDword(kSettingsPath, L"DmaPackingBits", 12);
    Settings()->LoadAll();
    EXPECT_TRUE(Settings()->AreKeysLoaded());
    SetMachineDword(kSettingsPath, L"DmaPackingBits", 20);
    Settings()->LoadAll();
    EXPECT_EQ(InfoOf(17).value, 12u);

    // A new object reads the keys again; removing a value later never clears a loaded flag.
    RegistrySettings::DestroyInstance();
    Settings()->LoadAll();
    EXPECT_EQ(InfoOf(17).value, 20u);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsPath, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueW(key, L"DmaPackingBits");
    RegCloseKey(key);
    RegistrySettings::DestroyInstance();
    Settings()->LoadAll();
    EXPECT_EQ(InfoOf(17).value, 20u);
    EXPECT_EQ(InfoOf(17).loaded, 1u);
}

TEST_F(RegistrySettingsTest, BeforeAnyLoadReadsGoToTheDeviceNodeHeldByTheObject)
{
    AddDevice(kCameraId);
    SetDevNodeDword(kCameraId, nullptr, L"EnableLiveTuning", 1);
    DWORD value = 0;
    // No device node found yet: nothing to read.
    EXPECT_FALSE(Settings()->GetValue(47, &value));
    ASSERT_TRUE(Settings()->FindCameraDeviceNode());
    EXPECT_TRUE(Settings()->GetValue(47, &value));
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(InfoOf(47).loaded, 0u);
}

TEST_F(RegistrySettingsTest, OnlyFourByteNumbersAreSettings)
{
    const WCHAR one[] = L"1"; // 4 bytes where WCHAR is 2 bytes wide; a text is no setting whatever its size
    SetMachineValue(kSettingsPath, L"EnableIsysMipiPin", REG_SZ, one, sizeof(one));
    const BYTE shortBinary[2] = {1, 0};
    SetMachineValue(kSettingsPath, L"EnableDmaPacking", REG_BINARY, shortBinary, sizeof(shortBinary));
    const DWORD binaryValue = 24;
    SetMachineValue(kSettingsPath, L"DmaPackingBits", REG_BINARY, &binaryValue, sizeof(binaryValue));
    Settings()->LoadAll();
    EXPECT_EQ(InfoOf(3).loaded, 0u);
    EXPECT_EQ(InfoOf(16).loaded, 0u);
    EXPECT_EQ(InfoOf(17).value, 24u);
}

TEST_F(RegistrySettingsTest, FindCameraDeviceNode)
{
    struct Device
    {
        const WCHAR *id;
        const GUID *classGuid;
        bool present;
    };
    struct Case
    {
        const char *label;
        std::vector<Device> devices;
        const WCHAR *expected; // null: none found
    } cases[] = {
        {"present camera", {{L"ACPI\\QRX3480\\0", &ORVEX_GUID_DEVCLASS_CAMERA, true}}, L"ACPI\\QRX3480\\0"},
        {"absent camera", {{L"ACPI\\QRX3480\\0", &ORVEX_GUID_DEVCLASS_CAMERA, false}}, nullptr},
        {"other class", {{L"ACPI\\QRX3480\\0", &ORVEX_GUID_DEVCLASS_DISPLAY, true}}, nullptr},
        {"camera of another module", {{L"ACPI\\QRX1234\\0", &ORVEX_GUID_DEVCLASS_CAMERA, true}}, nullptr},
        {"tag in other case", {{L"ACPI\\qrx3480\\0", &ORVEX_GUID_DEVCLASS_CAMERA, true}}, nullptr},
        {"no devices", {}, nullptr},
        {"absent one skipped",
         {{L"ACPI\\QRX3480\\0", &ORVEX_GUID_DEVCLASS_CAMERA, true},
          {L"ACPI\\QRX3480\\1", &ORVEX_GUID_DEVCLASS_CAMERA, false}},
         L"ACPI\\QRX3480\\0"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        OrvexRegReset();
        OrvexDeviceReset();
        RegistrySettings::DestroyInstance();
        for (const Device &d : c.devices)
        {
            AddDevice(d.id, *d.classGuid);
            if (!d.present)
            {
                ASSERT_TRUE(OrvexDeviceSetPresent(d.id, FALSE));
            }
        }
        if (c.expected == nullptr)
        {
            EXPECT_FALSE(Settings()->FindCameraDeviceNode());
            EXPECT_EQ(Settings()->GetCameraDevNode(), 0u);
            continue;
        }
        DEVINST expected = 0;
        ASSERT_EQ(CM_Locate_DevNodeW(&expected, const_cast<DEVINSTID_W>(c.expected), CM_LOCATE_DEVNODE_NORMAL),
                  CR_SUCCESS);
        EXPECT_TRUE(Settings()->FindCameraDeviceNode());
        EXPECT_EQ(Settings()->GetCameraDevNode(), expected);
    }
}

TEST_F(RegistrySettingsTest, LastListedCameraWins)
{
    AddDevice(L"ACPI\\QRX3480\\0");
    AddDevice(L"PCI\\VEN_1234\\0");
    AddDevice(L"ACPI\\QRX3480\\1");
    ULONG length = 0;
    WCHAR classText[40] = {};
    StringFromGUID2(ORVEX_GUID_DEVCLASS_CAMERA, classText, 40);
    const ULONG flags = CM_GETIDLIST_FILTER_CLASS | CM_GETIDLIST_FILTER_PRESENT;
    ASSERT_EQ(CM_Get_Device_ID_List_SizeW(&length, classText, flags), CR_SUCCESS);
    std::vector<WCHAR> list(length + 1);
    ASSERT_EQ(CM_Get_Device_ID_ListW(classText, list.data(), length, flags), CR_SUCCESS);
    std::wstring last;
    int cameras = 0;
    for (const WCHAR *p = list.data(); *p != 0; p += wcslen(p) + 1)
    {
        if (wcsstr(p, L"QRX3480") != nullptr)
        {
            last = p;
            ++cameras;
        }
    }
    ASSERT_EQ(cameras, 2);
    DEVINST expected = 0;
    ASSERT_EQ(CM_Locate_DevNodeW(&expected, last.data(), CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
    EXPECT_TRUE(Settings()->FindCameraDeviceNode());
    EXPECT_EQ(Settings()->GetCameraDevNode(), expected);
}

TEST_F(RegistrySettingsTest, FaceDetectionConfigIsCopiedToTheCameraService)
{
    const WCHAR parameters[] = L"SYSTEM\\ControlSet001\\Services\\camera\\Parameters";
    const WCHAR yoqa[] = L"SYSTEM\\ControlSet001\\Services\\camera\\YOQA\\config";
    AddDevice(kCameraId);
    SetMachineDword(parameters, L"EnableETW", 9);
    SetDevNodeDword(kCameraId, nullptr, L"DisableNewFD", 0);
    SetDevNodeDword(kCameraId, L"YOQA\\config", L"FdConfig", 2);
    SetDevNodeDword(kCameraId, L"YOQA\\config", L"FldImpl", 4);
    Settings()->LoadAll();

    DWORD value = 0xDEADBEEF;
    EXPECT_TRUE(ReadDword(parameters, L"DisableNewFD", &value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(ReadDword(yoqa, L"FdConfig", &value));
    EXPECT_EQ(value, 2u);
    EXPECT_TRUE(ReadDword(yoqa, L"FldImpl", &value));
    EXPECT_EQ(value, 4u);
    EXPECT_FALSE(ReadDword(yoqa, L"SluvoFDType", &value));
}

TEST_F(RegistrySettingsTest, FaceDetectionCopyNeedsTheServiceKeys)
{
    AddDevice(kCameraId);
    SetDevNodeDword(kCameraId, nullptr, L"DisableNewFD", 1);
    SetDevNodeDword(kCameraId, L"YOQA\\config", L"FdConfig", 2);
    Settings()->LoadAll();
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\ControlSet001\\Services\\camera", 0, KEY_READ, &key),
              ERROR_SUCCESS);
}

TEST_F(RegistrySettingsTest, MachineKeyHelpers)
{
    const WCHAR path[] = L"SOFTWARE\\Orvex\\Test";
    DWORD value = 0xDEADBEEF;
    EXPECT_FALSE(RegistrySettings::ReadMachineDword(path, L"A", &value));
    EXPECT_EQ(RegistrySettings::WriteMachineDword(path, L"A", 5), ERROR_FILE_NOT_FOUND);

    RegistrySettings::CreateMachineKey(path);
    RegistrySettings::CreateMachineKey(path);
    EXPECT_EQ(RegistrySettings::WriteMachineDword(path, L"A", 5), ERROR_SUCCESS);
    EXPECT_TRUE(RegistrySettings::ReadMachineDword(path, L"A", &value));
    EXPECT_EQ(value, 5u);
    EXPECT_FALSE(RegistrySettings::ReadMachineDword(path, nullptr, &value));
    EXPECT_FALSE(RegistrySettings::ReadMachineDword(path, L"A", nullptr));

    EXPECT_EQ(RegistrySettings::WriteMachineSubkeyDword(path, L"Child\\Grandchild", L"B", 7), ERROR_SUCCESS);
    EXPECT_TRUE(RegistrySettings::ReadMachineDword(L"SOFTWARE\\Orvex\\Test\\Child\\Grandchild", L"B", &value));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(RegistrySettings::WriteMachineSubkeyDword(L"SOFTWARE\\Missing", L"Child", L"B", 7), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistrySettingsTest, SourceNames)
{
    EXPECT_STREQ(RegistrySettingSourceName(RegistrySettingSource::Default), "default");
    EXPECT_STREQ(RegistrySettingSourceName(RegistrySettingSource::SettingsKey), "settings key");
    EXPECT_STREQ(RegistrySettingSourceName(RegistrySettingSource::CameraKey), "camera key");
    EXPECT_STREQ(RegistrySettingSourceName(RegistrySettingSource::DeviceNode), "device node");
}
