/*
 * Checks that library loading, the DXGI factory and the Direct3D 9 object agree on the display
 * adapters found in a small device tree, which the fixture writes into the registry before each
 * test. The adapter index ties the two graphics interfaces together: index i must give the same
 * vendor, device and LUID in both. The Direct3D 9 driver version comes from the class key that the
 * device's Driver value points to. Registry and device state outlive a test, so the fixture resets
 * both at the start and at the end.
 */
#include <platform/cfgmgr.h>
#include <platform/d3d9.h>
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
        // Four devices, of which the tests expect two as adapters, 7E3D:0001 and 8086:2A0B.
        // BASICDISPLAY has the display class but sits under ROOT, not PCI, and VEN_1234 is on PCI
        // with another class GUID. The second adapter's key is in lower case, so the ids must be
        // parsed without regard to case. The first one's Driver value names the class subkey 0000,
        // which holds DriverVersion.
        const char *text = "Windows Registry Editor Version 5.00\r\n"
                           "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_7E3D&DEV_0001\\0]\r\n"
                           "\"ClassGUID\"=\"{4d36e968-e325-11ce-bfc1-08002be10318}\"\r\n"
                           "\"Driver\"=\"{4d36e968-e325-11ce-bfc1-08002be10318}\\\\0000\"\r\n"
                           "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                           "{4d36e968-e325-11ce-bfc1-08002be10318}\\0000]\r\n"
                           "\"DriverVersion\"=\"31.0.101.65535\"\r\n"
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
    // The path has 19 characters and needs 20 with its terminator. On success the result leaves
    // the terminator out (19), while for a buffer too small it is the size needed with the
    // terminator (20), so a result below the buffer size means success.
    EXPECT_EQ(GetSystemDirectoryW(buffer, 19), 20u);
    EXPECT_EQ(GetSystemDirectoryW(nullptr, 0), 20u);
}

TEST_F(SystemLibraries, GraphicsAndCfgmgrLibrariesLoadByNameAndByFullPath)
{
    for (const wchar_t *name :
         {L"dxgi.dll", L"C:\\Windows\\System32\\dxgi.dll", L"cfgmgr32.dll", L"c:\\windows\\system32\\CFGMGR32.DLL",
          L"d3d9.dll", L"C:\\Windows\\System32\\D3D9.dll"})
    {
        HMODULE module = LoadLibraryExW(name, nullptr, 0);
        ASSERT_NE(module, nullptr) << name;
        // wcsstr is case-sensitive, so both spellings of d3d9 are tried. The upper-case CFGMGR32
        // path matches none of them and falls through to the cfgmgr32 entry point, as it should.
        const char *entry = wcsstr(name, L"dxgi")                              ? "CreateDXGIFactory1"
                            : (wcsstr(name, L"d3d9") || wcsstr(name, L"D3D9")) ? "Direct3DCreate9Ex"
                                                                               : "CM_Locate_DevNodeW";
        EXPECT_NE(GetProcAddress(module, entry), nullptr) << name;
        FreeLibrary(module);
    }
    HMODULE cm = LoadLibraryW(L"C:\\Windows\\System32\\cfgmgr32.dll");
    ASSERT_NE(cm, nullptr);
    for (const char *entry :
         {"CM_Get_Device_ID_List_SizeW", "CM_Get_Device_ID_ListW", "CM_Locate_DevNodeW", "CM_Open_DevNode_Key"})
        EXPECT_NE(GetProcAddress(cm, entry), nullptr) << entry;
    FreeLibrary(cm);
    // Cleared first, so that an error left by an earlier call can't satisfy the check.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(L"d3d8.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryW(L"C:\\Windows\\System32\\d3d8.dll"), nullptr);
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
    // In the order in which the factory must list them; the loop compares by index.
    const Expected expected[] = {{0x7E3D, 0x0001}, {0x8086, 0x2A0B}};
    UINT count = 0;
    LUID first = {};
    // Ends at DXGI_ERROR_NOT_FOUND, when count is the number of adapters listed. The ASSERT_LT
    // inside keeps a third adapter from reading past the end of expected.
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
        // The LUID must be nonzero and differ between the two adapters, since it is what
        // identifies an adapter across DXGI and Direct3D 9.
        EXPECT_NE(desc.AdapterLuid.LowPart, 0u);
        if (count == 0)
            first = desc.AdapterLuid;
        else
            EXPECT_NE(desc.AdapterLuid.LowPart, first.LowPart);
        // GetParent returns the very factory that listed the adapter, with a reference added, so
        // parent is released here and factory once more after the loop.
        IDXGIFactory1 *parent = nullptr;
        EXPECT_EQ(adapter->GetParent(IID_IDXGIFactory1, reinterpret_cast<void **>(&parent)), S_OK);
        EXPECT_EQ(parent, factory);
        parent->Release();
        adapter->Release();
    }
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(factory->IsCurrent());
    // Taking a listed adapter away makes the existing factory out of date. The path is given in
    // upper case although the registry text has ven_8086&dev_2a0b, so the lookup must ignore case.
    OrvexDeviceSetPresent(L"PCI\\VEN_8086&DEV_2A0B\\3", FALSE);
    EXPECT_FALSE(factory->IsCurrent());
    EXPECT_EQ(factory->EnumAdapters1(0, nullptr), DXGI_ERROR_INVALID_CALL);
    factory->Release();
    IUnknown *unknown = nullptr;
    // The creation function makes factories only, so asking it for an adapter interface is
    // refused.
    EXPECT_EQ(create(IID_IDXGIAdapter1, reinterpret_cast<void **>(&unknown)), E_NOINTERFACE);
    FreeLibrary(dxgi);
}

TEST_F(SystemLibraries, Direct3D9IdentifiesTheAdaptersDxgiLists)
{
    HMODULE d3d9 = LoadLibraryW(L"d3d9.dll");
    ASSERT_NE(d3d9, nullptr);
    auto create = reinterpret_cast<PFN_DIRECT3D_CREATE9>(GetProcAddress(d3d9, "Direct3DCreate9"));
    auto createEx = reinterpret_cast<PFN_DIRECT3D_CREATE9EX>(GetProcAddress(d3d9, "Direct3DCreate9Ex"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(createEx, nullptr);
    // Both functions want the exact SDK version, but they report a mismatch differently: the plain
    // one returns null, the Ex one returns an error code and leaves the out pointer null.
    EXPECT_EQ(create(D3D_SDK_VERSION - 1), nullptr);
    IDirect3D9Ex *ex = nullptr;
    EXPECT_EQ(createEx(D3D_SDK_VERSION + 1, &ex), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(ex, nullptr);
    EXPECT_EQ(createEx(D3D_SDK_VERSION, nullptr), D3DERR_INVALIDCALL);

    IDirect3D9 *plain = create(D3D_SDK_VERSION);
    ASSERT_NE(plain, nullptr);
    IDirect3D9Ex *notEx = nullptr;
    // An object from Direct3DCreate9 doesn't offer the Ex interface; GetAdapterLUID therefore has
    // to be called on the object from Direct3DCreate9Ex.
    EXPECT_EQ(plain->QueryInterface(IID_IDirect3D9Ex, reinterpret_cast<void **>(&notEx)), E_NOINTERFACE);
    ASSERT_EQ(createEx(D3D_SDK_VERSION, &ex), S_OK);
    IDXGIFactory1 *factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void **>(&factory)), S_OK);

    ASSERT_EQ(plain->GetAdapterCount(), 2u);
    EXPECT_EQ(ex->GetAdapterCount(), 2u);
    struct Expected
    {
        DWORD vendor, device;
        // Four 16-bit parts packed from the top down, so 31.0.101.65535 is 31 in bits 48 to 63, 0
        // in bits 32 to 47, 101 in bits 16 to 31 and 65535 at the bottom.
        LONGLONG version;
    };
    // The first adapter's driver key carries "31.0.101.65535"; the second has no driver key.
    const Expected expected[] = {{0x7E3D, 0x0001, (31LL << 48) | (101LL << 16) | 65535}, {0x8086, 0x2A0B, 0}};
    for (UINT i = 0; i < 2; ++i)
    {
        D3DADAPTER_IDENTIFIER9 id;
        ASSERT_EQ(plain->GetAdapterIdentifier(i, 0, &id), S_OK);
        EXPECT_EQ(id.VendorId, expected[i].vendor);
        EXPECT_EQ(id.DeviceId, expected[i].device);
        EXPECT_EQ(id.DriverVersion.QuadPart, expected[i].version);
        LUID luid = {};
        ASSERT_EQ(ex->GetAdapterLUID(i, &luid), S_OK);
        IDXGIAdapter1 *adapter = nullptr;
        ASSERT_EQ(factory->EnumAdapters1(i, &adapter), S_OK);
        DXGI_ADAPTER_DESC1 desc;
        ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
        EXPECT_EQ(luid.LowPart, desc.AdapterLuid.LowPart);
        EXPECT_EQ(luid.HighPart, desc.AdapterLuid.HighPart);
        adapter->Release();
    }
    D3DADAPTER_IDENTIFIER9 id;
    EXPECT_EQ(plain->GetAdapterIdentifier(2, 0, &id), D3DERR_INVALIDCALL);
    EXPECT_EQ(plain->GetAdapterIdentifier(0, 0, nullptr), D3DERR_INVALIDCALL);
    LUID luid;
    EXPECT_EQ(ex->GetAdapterLUID(2, &luid), D3DERR_INVALIDCALL);
    EXPECT_EQ(ex->GetAdapterLUID(0, nullptr), D3DERR_INVALIDCALL);

    // While hidden, the call still succeeds but reports vendor and device as zero. The setting
    // isn't tied to one object, so it is switched back before the test ends.
    OrvexD3D9HideAdapterIds(TRUE);
    ASSERT_EQ(plain->GetAdapterIdentifier(0, 0, &id), S_OK);
    EXPECT_EQ(id.VendorId, 0u);
    EXPECT_EQ(id.DeviceId, 0u);
    OrvexD3D9HideAdapterIds(FALSE);
    factory->Release();
    ex->Release();
    plain->Release();
    FreeLibrary(d3d9);
}

TEST_F(SystemLibraries, Direct3D9DriverVersionTextsOtherThanFourPartsGiveZero)
{
    struct Case
    {
        const char *text;
        LONGLONG version;
    };
    const Case cases[] = {{"1.2.3.4", (1LL << 48) | (2LL << 32) | (3LL << 16) | 4},
                          {"65535.0.0.0", 65535LL << 48},
                          {"65536.0.0.0", 0},
                          {"1.2.3", 0},
                          {"1.2.3.4.5", 0},
                          {"1..3.4", 0},
                          {"1.2.3.x", 0},
                          {"", 0}};
    for (const Case &c : cases)
    {
        // Loaded on top of the fixture's keys, so only DriverVersion changes, and adapter 0 still
        // reaches this class key through its Driver value.
        std::string text = "Windows Registry Editor Version 5.00\r\n"
                           "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                           "{4d36e968-e325-11ce-bfc1-08002be10318}\\0000]\r\n"
                           "\"DriverVersion\"=\"";
        text += c.text;
        text += "\"\r\n";
        std::string message;
        ASSERT_EQ(OrvexRegLoadText(text.c_str(), "version.reg", &message), ERROR_SUCCESS) << message;
        // Made anew for each case, so the result doesn't depend on whether an object reads the
        // version when it is created or when it is asked.
        IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DADAPTER_IDENTIFIER9 id;
        ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), S_OK);
        EXPECT_EQ(id.DriverVersion.QuadPart, c.version) << c.text;
        d3d->Release();
    }
}

} // namespace
