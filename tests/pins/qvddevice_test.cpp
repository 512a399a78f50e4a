// The GPU runtime loader: where the runtime is looked for, what is loaded, and the slot and format forwarding.
#include "pins/qvddevice.h"
#include "runtime_fixture.h"

#include <platform/d3d11.h>

#include <cwchar>

namespace
{

// Hands the caller its own reference. EXPECT does not stop the test, so after a failed creation
// the returned pointer is null.
ComPtr<ID3D11Device> Device()
{
    ComPtr<ID3D11Device> device;
    EXPECT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      device.ReleaseAndGetAddressOf(), nullptr, nullptr));
    return device;
}

using QvdLoaderTest = RuntimeFixture;

TEST_F(QvdLoaderTest, RuntimePathRules)
{
    const std::wstring long240(119, L'x'); // 119 characters and the terminator: 240 bytes
    struct Case
    {
        const char *name;
        const WCHAR *instance;
        std::wstring value;
        bool found;
        // Null skips the path comparison, while an empty string demands that no path is left
        // behind. The empty registry value is special: it counts as found and yields an empty
        // path.
        const WCHAR *path;
    } cases[] = {
        {"store folder", kDisplayId, kStoreFolder, true,
         L"C:\\Windows\\System32\\DriverStore\\FileRepository\\orvexsim.inf_7e3d\\ogfx11qvdrt64.dll"},
        {"lower-case mark", L"PCI\\ven_7e3d&dev_0002\\0", kStoreFolder, true, nullptr},
        {"other vendor", L"PCI\\VEN_1234&DEV_0001\\0", kStoreFolder, false, L""},
        {"240-byte value", kDisplayId, long240, false, L""},
        {"outside the store", kDisplayId, L"C:\\Users\\Public\\gpu", false, L""},
        {"climbs out of the store", kDisplayId, std::wstring(kStoreFolder) + L"\\..\\..\\..\\Temp", false, L""},
        {"the store itself", kDisplayId, L"C:\\Windows\\System32\\DriverStore\\FileRepository\\", false, L""},
        {"empty value", kDisplayId, L"", true, L""},
    };
    for (const Case &c : cases)
    {
        // Both resets are needed before each case, since an adapter left from the previous one
        // would take part in the search.
        OrvexRegReset();
        OrvexDeviceReset();
        // The null folder means that no runtime file is copied. The cases expecting true therefore
        // show that the search goes by the registry value and does not need the file to exist.
        InstallAdapter(c.instance, c.value.c_str(), nullptr);
        // A new loader for each case, so a path found earlier cannot be mistaken for this result.
        QvdDeviceImpl impl;
        EXPECT_EQ(c.found, impl.FindRuntimePath(QVD_RUNTIME_LIBRARY)) << c.name;
        if (c.path != nullptr)
        {
            EXPECT_STREQ(c.path, impl.GetRuntimePath()) << c.name;
        }
    }
    OrvexRegReset();
    OrvexDeviceReset();
    QvdDeviceImpl none;
    EXPECT_FALSE(none.FindRuntimePath(QVD_RUNTIME_LIBRARY)) << "no display node";
}

TEST_F(QvdLoaderTest, LaterAdapterWinsAndAbsentOnesDoNotCount)
{
    InstallAdapter(kDisplayId, L"C:\\Windows\\System32\\DriverStore\\FileRepository\\first", nullptr);
    InstallAdapter(L"PCI\\VEN_7E3D&DEV_0002\\0", L"C:\\Windows\\System32\\DriverStore\\FileRepository\\second",
                   nullptr);
    QvdDeviceImpl impl;
    ASSERT_TRUE(impl.FindRuntimePath(QVD_RUNTIME_LIBRARY));
    EXPECT_NE(nullptr, wcsstr(impl.GetRuntimePath(), L"\\second\\"));
    // The same loader is asked again, so the second search has to replace the path ending in the
    // second folder with that of the adapter still present.
    OrvexDeviceSetPresent(L"PCI\\VEN_7E3D&DEV_0002\\0", FALSE);
    ASSERT_TRUE(impl.FindRuntimePath(QVD_RUNTIME_LIBRARY));
    EXPECT_NE(nullptr, wcsstr(impl.GetRuntimePath(), L"\\first\\"));
}

TEST_F(QvdLoaderTest, LoadsOnlyFromTheStoreFolder)
{
    ComPtr<ID3D11Device> d3d = Device();
    QvdDevice *device = nullptr;
    UINT32 version = 0;
    // A runtime next to the program or on the search path is never taken.
    InstallRuntime(L"C:\\Windows\\System32");
    OrvexModuleAddSearchDir(OrvexMapPathW(L"C:\\Windows\\System32").c_str());
    EXPECT_EQ(-1, QvdDeviceImpl::CreateDx11(&device, &version, d3d.Get(), 1));
    // The runtime is still in the search directory at this point. A load by bare file name would
    // succeed, so the -1 shows that an empty path does not fall back to the search order.
    InstallAdapter(kDisplayId, L"", nullptr);
    EXPECT_EQ(-1, QvdDeviceImpl::CreateDx11(&device, &version, d3d.Get(), 1)) << "empty folder value";
    OrvexModuleClearSearchDirs();
    EXPECT_EQ(nullptr, device);

    OrvexRegReset();
    InstallAdapter(kDisplayId, kStoreFolder);
    SetRuntimeVersion(120);
    ASSERT_EQ(0, QvdDeviceImpl::CreateDx11(&device, &version, d3d.Get(), 1));
    EXPECT_EQ(120u, version);
    ASSERT_NE(nullptr, device);
    // Destroy takes the holder's address and sets it to null, which is why a repeated call finds
    // nothing to destroy and still returns 0.
    EXPECT_EQ(0, QvdDeviceImpl::Destroy(&device));
    EXPECT_EQ(nullptr, device);
    EXPECT_EQ(0, QvdDeviceImpl::Destroy(&device)) << "an empty holder";
    // The adapter and its runtime are in place here, so only the null D3D11 device can cause the
    // failure, and the holder must stay null.
    EXPECT_EQ(-1, QvdDeviceImpl::CreateDx11(&device, &version, nullptr, 1)) << "the runtime refuses";
    EXPECT_EQ(nullptr, device);
}

TEST_F(QvdLoaderTest, SlotsAndFormatsReachTheirRuntimeSlots)
{
    InstallAdapter(kDisplayId, kStoreFolder);
    ComPtr<ID3D11Device> d3d = Device();
    QvdDevice *device = nullptr;
    UINT32 version = 0;
    ASSERT_EQ(0, QvdDeviceImpl::CreateDx11(&device, &version, d3d.Get(), 1));
    struct Case
    {
        // The operation number is not the runtime slot. Slot 43 belongs to Op0, so the listed
        // operations from Op43 on sit one higher, as with Op49 at 50.
        INT32 (QvdDevice::*op)(QVD_ARGS);
        UINT32 runtimeSlot;
    } cases[] = {{&QvdDevice::Op0, 43},  {&QvdDevice::Op1, 0},   {&QvdDevice::Op42, 42}, {&QvdDevice::Op43, 44},
                 {&QvdDevice::Op49, 50}, {&QvdDevice::Op50, 51}, {&QvdDevice::Op51, 52}};
    for (const Case &c : cases)
    {
        // The runtime answers 1000 plus the slot it was entered through, so Op0 must return 1043.
        // This checks that the result passes back unchanged, and LastCall then confirms the slot
        // and that the sixth argument arrived.
        EXPECT_EQ(static_cast<INT32>(1000 + c.runtimeSlot), (device->*c.op)(1, 2, 3, 4, 5, 6));
        uintptr_t args[6] = {};
        EXPECT_EQ(c.runtimeSlot, LastCall(args));
        EXPECT_EQ(6u, args[5]);
    }
    uintptr_t args[6] = {};
    // The format argument sits at a different position per operation: index 2 for Op3, Op27 and
    // Op28, index 3 for Op4. NV12 must arrive as DXGI format 103; translating the wrong position
    // would leave the four-character code in place.
    device->Op3(0, 0, MAKEFOURCC('N', 'V', '1', '2'), 0, 0, 0);
    LastCall(args);
    EXPECT_EQ(103u, args[2]);
    device->Op4(0, 0, 0, MAKEFOURCC('Y', 'U', 'Y', '2'), 0, 0);
    LastCall(args);
    EXPECT_EQ(107u, args[3]);
    device->Op27(0, 0, 21, 0, 0, 0);
    LastCall(args);
    EXPECT_EQ(87u, args[2]);
    device->Op28(0, 0, 0x12345678, 0, 0, 0);
    LastCall(args);
    EXPECT_EQ(0u, args[2]) << "an unlisted code";
    QvdRuntimeDevice *runtime = nullptr;
    EXPECT_EQ(0, device->GetRuntimeDevice(&runtime));
    EXPECT_NE(nullptr, runtime);
    QvdDeviceImpl::Destroy(&device);
}

// Code 0 and unlisted codes such as 7 both give 0, so a caller cannot tell them apart by the
// result.
TEST(QvdTranslateFormat, Table)
{
    const std::pair<UINT32, UINT32> table[] = {{0, 0},    {21, 87}, {22, 88},  {28, 65},
                                               {41, 113}, {60, 51}, {114, 41}, {MAKEFOURCC('U', 'Y', 'V', 'Y'), 68},
                                               {7, 0}};
    for (auto [code, dxgi] : table)
        EXPECT_EQ(dxgi, QvdTranslateFormat(code)) << code;
}

} // namespace

namespace
{

// The simulated camera's registry files point the loader at the folder `orvexcam prepare` installs into.
TEST_F(QvdLoaderTest, SimulatedDisplayNodeNamesThePreparedFolder)
{
    // SetUp turns automatic loading off, so both files are loaded by hand. No adapter is installed
    // either, which leaves these files as the only source of the path.
    for (const char *file : {"simcamera.reg", "simdisplay.reg"})
    {
        std::string message;
        ASSERT_EQ(ERROR_SUCCESS,
                  OrvexRegLoadFile((std::string(ORVEX_SOURCE_DIR) + "/sim/data/registry/" + file).c_str(), &message))
            << message;
    }
    QvdDeviceImpl impl;
    ASSERT_TRUE(impl.FindRuntimePath(QVD_RUNTIME_LIBRARY));
    EXPECT_STREQ(L"C:\\Windows\\System32\\DriverStore\\FileRepository\\orvexsimdisplay.inf_amd64_7e3d0001\\"
                 L"ogfx11qvdrt64.dll",
                 impl.GetRuntimePath());
}

} // namespace
