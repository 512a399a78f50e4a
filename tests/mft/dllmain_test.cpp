#include "common/RegistrySettings.h"
#include "mft/dllmain.h"
#include "mft/mftclsid.h"
#include "mft/mftforlivetune.h"
#include "mft/multipinmft.h"

#include <platform/cfgmgr.h>
#include <platform/com.h>
#include <platform/mf.h>
#include <platform/module.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
DEFINE_GUID(kOtherClass, 0x0B1C2D3E, 0x4F50, 0x6172, 0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xF0);

const char kCameraNode[] = "Windows Registry Editor Version 5.00\r\n"
                           "\r\n"
                           "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\ACPI\\QRX3480\\0]\r\n"
                           "\"ClassGUID\"=\"{ca3e7ab9-b4c3-4ae6-8251-579ef933890f}\"\r\n"
                           "\"Driver\"=\"{ca3e7ab9-b4c3-4ae6-8251-579ef933890f}\\\\0000\"\r\n";
const char kSoftwareKey[] = "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                            "{ca3e7ab9-b4c3-4ae6-8251-579ef933890f}\\0000]\r\n";

std::wstring ClassKeyPath()
{
    WCHAR clsid[39] = {};
    StringFromGUID2(CLSID_OrvexDeviceMFT, clsid, ARRAYSIZE(clsid));
    return std::wstring(L"Software\\Classes\\CLSID\\") + clsid;
}

// Each test starts from an empty registry and an unloaded settings table, and leaves no factory or object.
class ComServerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        OrvexDeviceReset();
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        m_savedModule = g_hModule;
        ASSERT_EQ(CClassFactory::GetLockCount(), 0);
        ASSERT_EQ(CDMFTModuleLifeTimeManager::GetObjectCount(), 0);
    }
    void TearDown() override
    {
        g_hModule = m_savedModule;
        EXPECT_EQ(CClassFactory::GetLockCount(), 0);
        EXPECT_EQ(CDMFTModuleLifeTimeManager::GetObjectCount(), 0);
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        OrvexRegReset();
    }

    static ComPtr<IClassFactory> Factory()
    {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(DllGetClassObject(CLSID_OrvexDeviceMFT, IID_IClassFactory,
                                    reinterpret_cast<void **>(factory.GetAddressOf())),
                  S_OK);
        return factory;
    }

    static void LoadCameraWithLiveTuning(const char *valueLine)
    {
        std::string text = std::string(kCameraNode) + "\r\n" + kSoftwareKey + valueLine;
        ASSERT_EQ(OrvexRegLoadText(text), ERROR_SUCCESS);
    }

    HMODULE m_savedModule = nullptr;
};

TEST_F(ComServerTest, ClassObjectRefusesOtherClassesAndInterfaces)
{
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(DllGetClassObject(kOtherClass, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);

    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(DllGetClassObject(CLSID_OrvexDeviceMFT, IID_IMFTransform, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CClassFactory::GetLockCount(), 0);

    EXPECT_EQ(DllGetClassObject(CLSID_OrvexDeviceMFT, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(ComServerTest, FactoryCountsAndInterfaces)
{
    ComPtr<IClassFactory> factory = Factory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(CClassFactory::GetLockCount(), 1);
    // The caller holds the only reference.
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(unknown.GetAddressOf())), S_OK);
    EXPECT_EQ(static_cast<void *>(unknown.Get()), static_cast<void *>(factory.Get()));
    unknown.Reset();

    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(factory->QueryInterface(IID_IMFDeviceTransform, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    ComPtr<IClassFactory> second = Factory();
    EXPECT_EQ(CClassFactory::GetLockCount(), 2);
    second.Reset();
    EXPECT_EQ(CClassFactory::GetLockCount(), 1);
}

TEST_F(ComServerTest, CreateInstanceErrors)
{
    ComPtr<IClassFactory> factory = Factory();
    ComPtr<IMFDeviceTransform> outer;
    {
        ComPtr<IClassFactory> other = Factory();
        void *out = reinterpret_cast<void *>(1);
        EXPECT_EQ(factory->CreateInstance(other.Get(), IID_IMFDeviceTransform, &out), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IMFDeviceTransform, nullptr), E_POINTER);

    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The refused transform is gone again.
    EXPECT_EQ(CDMFTModuleLifeTimeManager::GetObjectCount(), 0);
}

TEST_F(ComServerTest, CanUnloadOnlyWithoutFactoriesLocksAndObjects)
{
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory = Factory();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(CClassFactory::GetLockCount(), 2);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(CClassFactory::GetLockCount(), 1);

    ComPtr<IMFDeviceTransform> transform;
    ASSERT_EQ(
        factory->CreateInstance(nullptr, IID_IMFDeviceTransform, reinterpret_cast<void **>(transform.GetAddressOf())),
        S_OK);
    EXPECT_EQ(CDMFTModuleLifeTimeManager::GetObjectCount(), 1);

    // A lock held past the factory keeps the module as well.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    transform.Reset();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

    ComPtr<IClassFactory> again = Factory();
    ASSERT_EQ(again->LockServer(FALSE), S_OK);
    again.Reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(ComServerTest, TheTransformStartsWithTheCallersReferenceOnly)
{
    IMFDeviceTransform *transform = nullptr;
    ASSERT_EQ(CreateDeviceMftInstance(IID_IMFDeviceTransform, reinterpret_cast<void **>(&transform)), S_OK);
    EXPECT_EQ(transform->AddRef(), 2u);
    EXPECT_EQ(transform->Release(), 1u);
    EXPECT_EQ(transform->Release(), 0u);
}

struct LiveTuningCase
{
    const char *label;
    const char *valueLine; // the device node's value, or empty for none
    bool liveTuning;
};

void PrintTo(const LiveTuningCase &c, std::ostream *os)
{
    *os << c.label;
}

class LiveTuningSwitchTest : public ComServerTest, public ::testing::WithParamInterface<LiveTuningCase>
{
};

TEST_P(LiveTuningSwitchTest, DeviceNodeSettingChoosesTheTransform)
{
    LoadCameraWithLiveTuning(GetParam().valueLine);
    ComPtr<IMFDeviceTransform2> transform;
    ASSERT_EQ(Factory()->CreateInstance(nullptr, IID_IMFDeviceTransform2,
                                        reinterpret_cast<void **>(transform.GetAddressOf())),
              S_OK);
    CMultipinMft *mft = static_cast<CMultipinMft *>(transform.Get());
    EXPECT_EQ(dynamic_cast<CMftforLivetune *>(mft) != nullptr, GetParam().liveTuning);
}

INSTANTIATE_TEST_SUITE_P(Setting47, LiveTuningSwitchTest,
                         ::testing::Values(LiveTuningCase{"absent", "", false},
                                           LiveTuningCase{"zero", "\"EnableLiveTuning\"=dword:00000000\r\n", false},
                                           LiveTuningCase{"one", "\"EnableLiveTuning\"=dword:00000001\r\n", true},
                                           LiveTuningCase{"seven", "\"EnableLiveTuning\"=dword:00000007\r\n", true}));

TEST_F(ComServerTest, LiveTuningTransformAnswersAsThePlainOne)
{
    LoadCameraWithLiveTuning("\"EnableLiveTuning\"=dword:00000001\r\n");
    EXPECT_EQ(CreateLiveTuneMftInstance(IID_IMFDeviceTransform, nullptr), E_POINTER);

    ComPtr<IMFShutdown> shutdown;
    ASSERT_EQ(CreateDeviceMftInstance(IID_IMFShutdown, reinterpret_cast<void **>(shutdown.GetAddressOf())), S_OK);
    ComPtr<IMFMediaEventGenerator> generator;
    EXPECT_EQ(shutdown->QueryInterface(IID_IMFMediaEventGenerator, reinterpret_cast<void **>(generator.GetAddressOf())),
              S_OK);
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(CreateDeviceMftInstance(IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ComServerTest, RegistrationRoundTrip)
{
    g_hModule = GetModuleHandleW(nullptr);
    ASSERT_NE(g_hModule, nullptr);
    ASSERT_EQ(DllRegisterServer(), S_OK);

    const std::wstring classKey = ClassKeyPath();
    WCHAR text[MAX_PATH] = {};
    DWORD size = sizeof(text);
    DWORD type = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, classKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(text, L"Multiple MFTs");
    EXPECT_EQ(size, sizeof(L"Multiple MFTs"));
    RegCloseKey(key);

    const std::wstring serverKey = classKey + L"\\InProcServer32";
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, serverKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    size = sizeof(text);
    ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(text), &size), ERROR_SUCCESS);
    WCHAR modulePath[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(g_hModule, modulePath, MAX_PATH), 0u);
    EXPECT_STREQ(text, modulePath);
    size = sizeof(text);
    ASSERT_EQ(RegQueryValueExW(key, L"ThreadingModel", nullptr, &type, reinterpret_cast<BYTE *>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, L"Both");
    RegCloseKey(key);

    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, classKey.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DllUnregisterServer(), S_OK);
}

TEST_F(ComServerTest, RegistrationWithoutModuleHandleWritesNothing)
{
    g_hModule = nullptr;
    EXPECT_TRUE(FAILED(DllRegisterServer()));
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, ClassKeyPath().c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

struct FolderCase
{
    const char *path;
    const char *folder;
};

void PrintTo(const FolderCase &c, std::ostream *os)
{
    *os << c.path;
}

class ModuleFolderTest : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(ModuleFolderTest, CutsAtTheModuleFileName)
{
    StoreModuleFolder(GetParam().path);
    EXPECT_STREQ(g_szModuleFolder, GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Paths, ModuleFolderTest,
                         ::testing::Values(FolderCase{"C:\\Windows\\System32\\DriverStore\\OrvexDeviceMFT.dll",
                                                      "C:\\Windows\\System32\\DriverStore\\"},
                                           FolderCase{"/opt/camera/OrvexDeviceMFT.so", "/opt/camera/"},
                                           FolderCase{"C:\\Drivers\\OrvexDeviceMFT\\x64\\OrvexDeviceMFT.dll",
                                                      "C:\\Drivers\\OrvexDeviceMFT\\x64\\"},
                                           FolderCase{"C:\\Drivers\\other.dll", "C:\\Drivers\\other.dll"},
                                           FolderCase{"C:\\Drivers\\orvexdevicemft.dll",
                                                      "C:\\Drivers\\orvexdevicemft.dll"}));
} // namespace
