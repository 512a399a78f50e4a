/*
 * Checks the CM_ device calls against a small registry that the fixture loads from text before
 * each test and clears afterwards. Devices come from the Enum keys of that text, and the tests
 * then list them, look them up by id, and open their hardware and driver keys. Presence and added
 * devices are state shared by the calls, so a change made through an OrvexDevice function shows in
 * the next list or lookup. The last test needs no registry, as it checks only how CONFIGRET codes
 * turn into Win32 errors.
 */
#include <platform/cfgmgr.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Upper case on purpose: the ACPI device in the registry text spells this class in lower case and
// the USB one in upper case, so finding both depends on a match that ignores case.
const wchar_t kCameraClass[] = L"{CA3E7AB9-B4C3-4AE6-8251-579EF933890F}";

// Gives each test the same starting devices. Tests may add devices or mark them absent freely,
// since both the registry and the device state are reset around every test.
class Devices : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The resets come before the load, so that the text below is the only source of keys and
        // no device state from an earlier test remains.
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        OrvexDeviceReset();
        // Four device instances, of which three have a ClassGUID and count as devices. The Driver
        // value is escaped twice: four backslashes in the C++ source are two in the .reg text,
        // which stand for one in the stored value.
        const char *text =
            "Windows Registry Editor Version 5.00\r\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\ACPI\\QRX3480\\0]\r\n"
            "\"ClassGUID\"=\"{ca3e7ab9-b4c3-4ae6-8251-579ef933890f}\"\r\n"
            "\"Driver\"=\"{ca3e7ab9-b4c3-4ae6-8251-579ef933890f}\\\\0000\"\r\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\ACPI\\QRX3480\\0\\Device Parameters]\r\n"
            "\"EnableLiveTuning\"=dword:00000001\r\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{ca3e7ab9-b4c3-4ae6-8251-579ef933890f}"
            "\\0000]\r\n"
            "\"DriverDesc\"=\"camera driver\"\r\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_7E3D&DEV_0001\\0]\r\n"
            "\"ClassGUID\"=\"{4d36e968-e325-11ce-bfc1-08002be10318}\"\r\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0001&PID_0002\\7]\r\n"
            "\"ClassGUID\"=\"{CA3E7AB9-B4C3-4AE6-8251-579EF933890F}\"\r\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\ROOT\\NOCLASS\\0]\r\n"
            "\"Other\"=\"no class, no device\"\r\n";
        std::string message;
        ASSERT_EQ(OrvexRegLoadText(text, "devices.reg", &message), ERROR_SUCCESS) << message;
    }
    void TearDown() override
    {
        OrvexDeviceReset();
        OrvexRegReset();
    }

    // Runs the usual two steps, size then fetch, and splits the result. The ids lie back to back,
    // each with its own terminator, and an empty string ends the list. The size counts characters
    // and includes that last terminator, so even an empty list leaves one element for the loop to
    // read.
    static std::vector<std::wstring> List(PCWSTR filter, ULONG flags)
    {
        ULONG size = 0;
        EXPECT_EQ(CM_Get_Device_ID_List_SizeW(&size, filter, flags), CR_SUCCESS);
        std::vector<wchar_t> buf(size);
        EXPECT_EQ(CM_Get_Device_ID_ListW(filter, buf.data(), size, flags), CR_SUCCESS);
        std::vector<std::wstring> ids;
        for (const wchar_t *p = buf.data(); *p; p += wcslen(p) + 1)
            ids.emplace_back(p);
        return ids;
    }
};

TEST_F(Devices, ListsFilterByClassPresenceAndEnumerator)
{
    using V = std::vector<std::wstring>;
    const ULONG classPresent = CM_GETIDLIST_FILTER_CLASS | CM_GETIDLIST_FILTER_PRESENT;
    EXPECT_EQ(List(kCameraClass, classPresent), (V{L"ACPI\\QRX3480\\0", L"USB\\VID_0001&PID_0002\\7"}));
    EXPECT_EQ(List(L"{4d36e968-e325-11ce-bfc1-08002be10318}", CM_GETIDLIST_FILTER_CLASS),
              (V{L"PCI\\VEN_7E3D&DEV_0001\\0"}));
    // ROOT\NOCLASS\0 has no ClassGUID and is left out, hence three and not four.
    EXPECT_EQ(List(nullptr, CM_GETIDLIST_FILTER_NONE).size(), 3u);
    EXPECT_EQ(List(L"acpi", CM_GETIDLIST_FILTER_ENUMERATOR), (V{L"ACPI\\QRX3480\\0"}));

    // The id is given in lower case, so the device must be found whatever the case. Absence hides
    // it only from lists that ask for present devices; the class filter alone still returns both
    // cameras.
    ASSERT_TRUE(OrvexDeviceSetPresent(L"acpi\\qrx3480\\0", FALSE));
    EXPECT_EQ(List(kCameraClass, classPresent), (V{L"USB\\VID_0001&PID_0002\\7"}));
    EXPECT_EQ(List(kCameraClass, CM_GETIDLIST_FILTER_CLASS).size(), 2u);
    EXPECT_FALSE(OrvexDeviceSetPresent(L"ACPI\\NOPE\\0", FALSE));

    // An empty list is just its final terminator.
    ULONG size = 0;
    ASSERT_EQ(CM_Get_Device_ID_List_SizeW(&size, L"{00000000-0000-0000-0000-000000000001}", CM_GETIDLIST_FILTER_CLASS),
              CR_SUCCESS);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(CM_Get_Device_ID_List_SizeW(nullptr, kCameraClass, CM_GETIDLIST_FILTER_CLASS), CR_INVALID_POINTER);
    EXPECT_EQ(CM_Get_Device_ID_List_SizeW(&size, nullptr, CM_GETIDLIST_FILTER_CLASS), CR_INVALID_POINTER);
    // The filter is null here too, but the bad flag is what gets reported.
    EXPECT_EQ(CM_Get_Device_ID_List_SizeW(&size, nullptr, 0x80000u), CR_INVALID_FLAG);
}

TEST_F(Devices, AListThatGrewAfterTheSizeCallIsRefused)
{
    const ULONG flags = CM_GETIDLIST_FILTER_CLASS | CM_GETIDLIST_FILTER_PRESENT;
    ULONG size = 0;
    ASSERT_EQ(CM_Get_Device_ID_List_SizeW(&size, kCameraClass, flags), CR_SUCCESS);
    // The first size covers 15 characters for the ACPI id, 24 for the USB id and 1 for the end of
    // the list, 40 in all. The added id needs 15 more, so a buffer of the old size is too small.
    ASSERT_EQ(OrvexDeviceAdd(L"ACPI\\QRX3480\\1", ORVEX_GUID_DEVCLASS_CAMERA), ERROR_SUCCESS);
    // Filled with x, so a terminator found at buf[0] can only have been written by the failing
    // call.
    std::vector<wchar_t> buf(size, L'x');
    EXPECT_EQ(CM_Get_Device_ID_ListW(kCameraClass, buf.data(), size, flags), CR_BUFFER_SMALL);
    EXPECT_EQ(buf[0], L'\0');
    ASSERT_EQ(CM_Get_Device_ID_List_SizeW(&size, kCameraClass, flags), CR_SUCCESS);
    buf.assign(size, L'x');
    EXPECT_EQ(CM_Get_Device_ID_ListW(kCameraClass, buf.data(), size, flags), CR_SUCCESS);
    // Steps over the first id and its terminator to the second. The added device comes right after
    // its ACPI sibling and before the USB device.
    EXPECT_STREQ(buf.data() + wcslen(buf.data()) + 1, L"ACPI\\QRX3480\\1");
}

TEST_F(Devices, LocateAndDeviceId)
{
    DEVINST dn = 0;
    // The parameter is a pointer to non-const characters, hence the cast on the literals.
    ASSERT_EQ(CM_Locate_DevNodeW(&dn, const_cast<wchar_t *>(L"acpi\\QRX3480\\0"), CM_LOCATE_DEVNODE_NORMAL),
              CR_SUCCESS);
    EXPECT_NE(dn, 0u);
    DEVINST again = 0;
    // A different spelling of the same id must yield the same DEVINST, so callers can compare the
    // numbers.
    CM_Locate_DevNodeW(&again, const_cast<wchar_t *>(L"ACPI\\QRX3480\\0"), CM_LOCATE_DEVNODE_NORMAL);
    EXPECT_EQ(again, dn);
    WCHAR id[MAX_DEVICE_ID_LEN];
    ASSERT_EQ(CM_Get_Device_IDW(dn, id, MAX_DEVICE_ID_LEN, 0), CR_SUCCESS);
    EXPECT_STREQ(id, L"ACPI\\QRX3480\\0"); // the registry spelling
    ULONG len = 0;
    EXPECT_EQ(CM_Get_Device_ID_Size(&len, dn, 0), CR_SUCCESS);
    // The length leaves out the terminator: ACPI\QRX3480\0 has 14 characters, so the buffer must
    // hold 15.
    EXPECT_EQ(len, 14u);
    EXPECT_EQ(CM_Get_Device_IDW(dn, id, 14, 0), CR_BUFFER_SMALL); // no room for the terminator
    EXPECT_EQ(CM_Get_Device_IDW(0x7777, id, MAX_DEVICE_ID_LEN, 0), CR_INVALID_DEVNODE);

    // The key exists in the registry, but without a class it is no device. An id without the
    // backslash-separated parts is a different error, CR_INVALID_DEVICE_ID.
    EXPECT_EQ(CM_Locate_DevNodeW(&dn, const_cast<wchar_t *>(L"ROOT\\NOCLASS\\0"), 0), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(CM_Locate_DevNodeW(&dn, const_cast<wchar_t *>(L"not-an-id"), 0), CR_INVALID_DEVICE_ID);
    EXPECT_EQ(CM_Locate_DevNodeW(nullptr, nullptr, 0), CR_INVALID_POINTER);
    // A null id is valid and means the root of the device tree; only the null output pointer in
    // the call before is an error.
    ASSERT_EQ(CM_Locate_DevNodeW(&dn, nullptr, 0), CR_SUCCESS);
    CM_Get_Device_IDW(dn, id, MAX_DEVICE_ID_LEN, 0);
    EXPECT_STREQ(id, L"HTREE\\ROOT\\0");

    OrvexDeviceSetPresent(L"ACPI\\QRX3480\\0", FALSE);
    EXPECT_EQ(CM_Locate_DevNodeW(&dn, const_cast<wchar_t *>(L"ACPI\\QRX3480\\0"), CM_LOCATE_DEVNODE_NORMAL),
              CR_NO_SUCH_DEVNODE);
    // An absent device keeps its registry key, and the phantom flag still finds it where a normal
    // lookup reports no such node.
    EXPECT_EQ(CM_Locate_DevNodeW(&dn, const_cast<wchar_t *>(L"ACPI\\QRX3480\\0"), CM_LOCATE_DEVNODE_PHANTOM),
              CR_SUCCESS);
}

TEST_F(Devices, DeviceNodeKeys)
{
    DEVINST camera = 0, usb = 0;
    ASSERT_EQ(CM_Locate_DevNodeW(&camera, const_cast<wchar_t *>(L"ACPI\\QRX3480\\0"), 0), CR_SUCCESS);
    ASSERT_EQ(CM_Locate_DevNodeW(&usb, const_cast<wchar_t *>(L"USB\\VID_0001&PID_0002\\7"), 0), CR_SUCCESS);

    HKEY k = nullptr;
    // The hardware key is the Device Parameters subkey below the device's own Enum key.
    ASSERT_EQ(CM_Open_DevNode_Key(camera, KEY_READ, 0, RegDisposition_OpenExisting, &k, CM_REGISTRY_HARDWARE),
              CR_SUCCESS);
    DWORD v = 0, size = sizeof(v);
    EXPECT_EQ(RegQueryValueExW(k, L"EnableLiveTuning", nullptr, nullptr, reinterpret_cast<BYTE *>(&v), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    RegCloseKey(k);

    // The software key is found through the device's Driver value, which names the subkey 0000
    // under Control\Class.
    ASSERT_EQ(CM_Open_DevNode_Key(camera, KEY_READ, 0, RegDisposition_OpenExisting, &k, CM_REGISTRY_SOFTWARE),
              CR_SUCCESS);
    WCHAR desc[32];
    // The size is in bytes, and the query before left its own result in the variable, so it is set
    // again.
    size = sizeof(desc);
    EXPECT_EQ(RegQueryValueExW(k, L"DriverDesc", nullptr, nullptr, reinterpret_cast<BYTE *>(desc), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(desc, L"camera driver");
    RegCloseKey(k);

    // A device without those keys: open-existing fails, open-always makes them.
    EXPECT_EQ(CM_Open_DevNode_Key(usb, KEY_READ, 0, RegDisposition_OpenExisting, &k, CM_REGISTRY_HARDWARE),
              CR_NO_SUCH_REGISTRY_KEY);
    // The variable still held the handle closed above, so null shows that the failing call cleared
    // it.
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(CM_Open_DevNode_Key(usb, KEY_READ, 0, RegDisposition_OpenExisting, &k, CM_REGISTRY_SOFTWARE),
              CR_NO_SUCH_REGISTRY_KEY);
    // Making the driver key also writes a Driver value into the device's Enum key, which is what
    // links the two. The query below reads that value back.
    ASSERT_EQ(CM_Open_DevNode_Key(usb, KEY_ALL_ACCESS, 0, RegDisposition_OpenAlways, &k, CM_REGISTRY_SOFTWARE),
              CR_SUCCESS);
    RegCloseKey(k);
    WCHAR driver[64];
    size = sizeof(driver);
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0001&PID_0002\\7", L"Driver",
                           RRF_RT_REG_SZ, nullptr, driver, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(driver, L"{CA3E7AB9-B4C3-4AE6-8251-579EF933890F}\\0001"); // 0000 belongs to the camera
    ASSERT_EQ(CM_Open_DevNode_Key(usb, KEY_READ, 0, RegDisposition_OpenAlways, &k, CM_REGISTRY_HARDWARE), CR_SUCCESS);
    RegCloseKey(k);

    EXPECT_EQ(CM_Open_DevNode_Key(camera, KEY_READ, 0, RegDisposition_OpenExisting, nullptr, 0), CR_INVALID_POINTER);
    EXPECT_EQ(CM_Open_DevNode_Key(0x7777, KEY_READ, 0, RegDisposition_OpenExisting, &k, 0), CR_INVALID_DEVNODE);
    // 7 is not a known disposition, and it is refused even though the device and the output
    // pointer are valid.
    EXPECT_EQ(CM_Open_DevNode_Key(camera, KEY_READ, 0, 7, &k, 0), CR_INVALID_DATA);
}

TEST(ConfigManager, ErrorMapping)
{
    EXPECT_EQ(CM_MapCrToWin32Err(CR_SUCCESS, ERROR_GEN_FAILURE), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(CM_MapCrToWin32Err(CR_BUFFER_SMALL, ERROR_GEN_FAILURE), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(CM_MapCrToWin32Err(CR_NO_SUCH_DEVNODE, ERROR_GEN_FAILURE), static_cast<DWORD>(ERROR_NOT_FOUND));
    // The default is 0 here, so the result can come only from the mapping itself. In the next
    // check CR_FAILURE has no mapping of its own, and the caller's default comes back unchanged.
    EXPECT_EQ(CM_MapCrToWin32Err(CR_NO_SUCH_REGISTRY_KEY, 0), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CM_MapCrToWin32Err(CR_FAILURE, 1234), 1234u);
}
} // namespace
