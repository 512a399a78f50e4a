// Registry-named records of the media dispatcher, any values: the machine's dispatch sub-keys, plug-in keys
// and the display adapter's driver-store value. A runtime candidate is a path inside the trusted folders or
// nothing, and no read goes past a buffer.
#include "encoding/nuqlibrary.h"
#include "encoding/nuqplugin.h"

#include <platform/cfgmgr.h>
#include <platform/module.h>
#include <platform/registry.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace
{
constexpr WCHAR kDisplayId[] = L"PCI\\VEN_7E3D&DEV_0001\\0";

// Takes the next value (type byte, length byte, data) from the input.
bool NextValue(const uint8_t *&data, size_t &size, DWORD &type, const uint8_t *&bytes, DWORD &length)
{
    if (size < 2)
        return false;
    type = data[0] % 12;
    length = data[1];
    data += 2;
    size -= 2;
    if (length > size)
        length = static_cast<DWORD>(size);
    bytes = data;
    data += length;
    size -= length;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    OrvexRegSetAutoLoad(false);
    // The system libraries the dispatcher loads and frees on every run (the device tree, the adapter probe) stay
    // loaded: the fuzzer keeps coverage counters inside an instrumented library and would write into it after an
    // unload.
    for (const WCHAR *name : {L"cfgmgr32.dll", L"dxgi.dll"})
        (void)LoadLibraryW(name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OrvexRegReset();
    OrvexDeviceReset();
    if (OrvexDeviceAdd(kDisplayId, ORVEX_GUID_DEVCLASS_DISPLAY) != ERROR_SUCCESS)
        return 0;
    static const WCHAR *const kDispatchValues[] = {L"VendorID", L"DeviceID", L"Merit", L"Path"};
    static const WCHAR *const kPluginValues[] = {L"Type",    L"CodecID",       L"GUID",      L"Path",
                                                 L"Default", L"PluginVersion", L"APIVersion"};
    DWORD type = 0, length = 0;
    const uint8_t *bytes = nullptr;
    // The driver-store value first, then sub-keys of the dispatch key and of the plug-in key in turn.
    DEVINST node = 0;
    HKEY key = nullptr;
    if (NextValue(data, size, type, bytes, length) &&
        CM_Locate_DevNodeW(&node, const_cast<WCHAR *>(kDisplayId), CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS &&
        CM_Open_DevNode_Key(node, KEY_ALL_ACCESS, 0, RegDisposition_OpenAlways, &key, CM_REGISTRY_SOFTWARE) ==
            CR_SUCCESS)
    {
        RegSetValueExW(key, Nuq::kDriverStoreValue, 0, type, bytes, length);
        RegCloseKey(key);
    }
    for (int sub = 0; sub < 3 && size > 0; ++sub)
    {
        const std::wstring dispatch = std::wstring(Nuq::kDispatchKey) + L"\\r" + std::to_wstring(sub);
        const std::wstring plugin = std::wstring(Nuq::kPluginKey) + L"\\p" + std::to_wstring(sub);
        HKEY d = nullptr, p = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, dispatch.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &d, nullptr);
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, plugin.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &p, nullptr);
        for (const WCHAR *name : kDispatchValues)
            if (d != nullptr && NextValue(data, size, type, bytes, length))
                RegSetValueExW(d, name, 0, type, bytes, length);
        for (const WCHAR *name : kPluginValues)
            if (p != nullptr && NextValue(data, size, type, bytes, length))
                RegSetValueExW(p, name, 0, type, bytes, length);
        if (d != nullptr)
            RegCloseKey(d);
        if (p != nullptr)
            RegCloseKey(p);
    }
    for (UINT32 kind : {Nuq::LIBRARY_SW, Nuq::LIBRARY_HW})
    {
        Nuq::LibrarySearch search;
        if (search.Init(kind, 0x300, 0, Nuq::STORAGE_SYSTEM_REGISTRY) != NUQ_ERR_NONE)
            continue;
        WCHAR path[Nuq::kMaxPath];
        UINT32 outKind = 0;
        for (int i = 0; i < 8 && search.SelectLibrary(path, Nuq::kMaxPath, &outKind, 0) == NUQ_ERR_NONE; ++i)
            if (!Nuq::IsTrustedLibraryPath(path))
                abort();
    }
    Nuq::DriverStoreLookup lookup;
    WCHAR store[Nuq::kMaxPath];
    if (lookup.GetDriverStorePath(store, sizeof(store)) && wcsnlen(store, Nuq::kMaxPath) >= Nuq::kMaxPath)
        abort();
    Nuq::NuqPluginsInHive(Nuq::STORAGE_SYSTEM_REGISTRY, nullptr, 0x10000);
    Nuq::NuqPluginsInHive(Nuq::STORAGE_SYSTEM_REGISTRY, L"r0", 0x10000);
    return 0;
}
