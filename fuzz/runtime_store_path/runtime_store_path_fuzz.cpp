// The display driver's "DriverStorePathForWBF" value, any bytes: the runtime path is either a folder inside the
// driver store or nothing, and the lookup never reads or writes past its buffers.
#include "pins/qvddevice.h"

#include <platform/cfgmgr.h>
#include <platform/crt.h>
#include <platform/registry.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>

namespace
{
constexpr WCHAR kDisplayId[] = L"PCI\\VEN_7E3D&DEV_0001\\0";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    OrvexRegSetAutoLoad(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OrvexRegReset();
    OrvexDeviceReset();
    if (OrvexDeviceAdd(kDisplayId, ORVEX_GUID_DEVCLASS_DISPLAY) != ERROR_SUCCESS)
        return 0;
    DEVINST node = 0;
    HKEY key = nullptr;
    if (CM_Locate_DevNodeW(&node, const_cast<WCHAR *>(kDisplayId), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS ||
        CM_Open_DevNode_Key(node, KEY_ALL_ACCESS, 0, RegDisposition_OpenAlways, &key, CM_REGISTRY_SOFTWARE) !=
            CR_SUCCESS)
        return 0;
    // The first byte picks the value's type; the rest is its data as the registry holds it.
    const DWORD type = size > 0 ? data[0] % 8 : REG_SZ;
    RegSetValueExW(key, L"DriverStorePathForWBF", 0, type, size > 1 ? data + 1 : nullptr,
                   size > 1 ? static_cast<DWORD>(size - 1) : 0);
    RegCloseKey(key);
    static const WCHAR kStore[] = L"C:\\Windows\\System32\\DriverStore\\FileRepository\\";
    QvdDeviceImpl impl;
    if (impl.FindRuntimePath(QVD_RUNTIME_LIBRARY) && impl.GetRuntimePath()[0] != L'\0')
    {
        if (wcslen(impl.GetRuntimePath()) >= MAX_PATH || _wcsnicmp(impl.GetRuntimePath(), kStore, wcslen(kStore)) != 0)
            std::abort();
    }
    return 0;
}
