#include <platform/cfgmgr.h>
#include <platform/dxgi.h>
#include <platform/module.h>
#include <platform/registry.h>
#include <platform/sysinfo.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

class SystemLibraries : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        OrvexDeviceReset();
        const char *text = "Windows Registry Editor Version 5.00\r\n"
                           "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_7E3D&DEV_0001\\0]\r\n"
                           "\"ClassGUID\"=\"{4d36e968-e325-11ce-bfc1-08002be10318}\"\r\n"
                           "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\ven_8086&dev_2a0b\\3]\r\n"
                           "\"ClassGUID\"=\"{4d36e968-e325-11ce-bfc1-08002be10318}\"\r\n"
                           "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\ROOT\\BASICDISPLAY\\0]\r\n"
                           "\"ClassGUID\"=\"{4d36e968-e325-11ce-bfc1-08002be10318}\"\r\n"
                           "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_1234&DEV_0001\\0]\r\n"
                           "\"ClassGUID\"=\"{ca3e7ab9-b4c3-4ae6-8251-579ef933890f}\"\r\n";
        std::string message;
        ASSERT_EQ(OrvexRegLoadText(text, "display.reg", &message), ERROR_SUCCESS) << message;
    }
    void TearDown() override
    {
        OrvexDeviceReset();
        OrvexRegReset();
    }
};

TEST_F(SystemLibraries, SystemDirectoryAnswersTheWindowsFolder)
{
    WCHAR buffer[64];
    EXPECT_EQ(GetSystemDirectoryW(buffer, 64), 19u);
    EXPECT_STREQ(buffer, L"C:\\Windows\\System32");
    EXPECT_EQ(GetSystemDirectoryW(buffer, 19), 20u);
    EXPECT_EQ(GetSystemDirectoryW(nullptr, 0), 20u);
}

TEST_F(SystemLibraries, DxgiAndCfgmgrLoadByNameAndByFullPathAndD3d9IsAbsent)
{
    for (const wchar_t *name :
         {L"dxgi.dll", L"C:\\Windows\\System32\\dxgi.dll", L"cfgmgr32.dll", L"c:\\windows\\system32\\CFGMGR32.DLL"})
    {
        HMODULE module = LoadLibraryExW(name, nullptr, 0);
        ASSERT_NE(module, nullptr) << name;
        EXPECT_NE(GetProcAddress(module, wcsstr(name, L"dxgi") ? "CreateDXGIFactory1" : "CM_Locate_DevNodeW"), nullptr);
        FreeLibrary(module);
    }
    HMODULE cm = LoadLibraryW(L"C:\\Windows\\System32\\cfgmgr32.dll");
    ASSERT_NE(cm, nullptr);
    for (const char *entry :
         {"CM_Get_Device_ID_List_SizeW", "CM_Get_Device_ID_ListW", "CM_Locate_DevNodeW", "CM_Open_DevNode_Key"})
        EXPECT_NE(GetProcAddress(cm, entry), nullptr) << entry;
    FreeLibrary(cm);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(L"d3d9.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryW(L"C:\\Windows\\System32\\d3d9.dll"), nullptr);
    // Only the system folder stands for the platform's libraries.
    EXPECT_EQ(LoadLibraryW(L"C:\\Program Files\\dxgi.dll"), nullptr);
}

TEST_F(SystemLibraries, FactoryEnumeratesTheDisplayAdaptersOfTheDeviceTree)
{
    HMODULE dxgi = LoadLibraryW(L"dxgi.dll");
    ASSERT_NE(dxgi, nullptr);
    auto create = reinterpret_cast<PFN_CREATE_DXGI_FACTORY1>(GetProcAddress(dxgi, "CreateDXGIFactory1"));
    ASSERT_NE(create, nullptr);
    IDXGIFactory1 *factory = nullptr;
    ASSERT_EQ(create(IID_IDXGIFactory1, reinterpret_cast<void **>(&factory)), S_OK);
    struct Expected
    {
        UINT vendor, device;
    };
    const Expected expected[] = {{0x7E3D, 0x0001}, {0x8086, 0x2A0B}};
    UINT count = 0;
    LUID first = {};
    for (;; ++count)
    {
        IDXGIAdapter1 *adapter = nullptr;
        HRESULT hr = factory->EnumAdapters1(count, &adapter);
        if (hr == DXGI_ERROR_NOT_FOUND)
        {
            EXPECT_EQ(adapter, nullptr);
            break;
        }
        ASSERT_EQ(hr, S_OK);
        ASSERT_LT(count, 2u);
        DXGI_ADAPTER_DESC1 desc;
        ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
        EXPECT_EQ(desc.VendorId, expected[count].vendor);
        EXPECT_EQ(desc.DeviceId, expected[count].device);
        EXPECT_NE(desc.AdapterLuid.LowPart, 0u);
        if (count == 0)
            first = desc.AdapterLuid;
        else
            EXPECT_NE(desc.AdapterLuid.LowPart, first.LowPart);
        IDXGIFactory1 *parent = nullptr;
        EXPECT_EQ(adapter->GetParent(IID_IDXGIFactory1, reinterpret_cast<void **>(&parent)), S_OK);
        EXPECT_EQ(parent, factory);
        parent->Release();
        adapter->Release();
    }
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(factory->IsCurrent());
    OrvexDeviceSetPresent(L"PCI\\VEN_8086&DEV_2A0B\\3", FALSE);
    EXPECT_FALSE(factory->IsCurrent());
    EXPECT_EQ(factory->EnumAdapters1(0, nullptr), DXGI_ERROR_INVALID_CALL);
    factory->Release();
    IUnknown *unknown = nullptr;
    EXPECT_EQ(create(IID_IDXGIAdapter1, reinterpret_cast<void **>(&unknown)), E_NOINTERFACE);
    FreeLibrary(dxgi);
}

} // namespace
