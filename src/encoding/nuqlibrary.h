// Runtime library search of the media dispatcher: the storages where runtime libraries are looked for, the
// candidates each yields, and the loading, binding and registry routines the dispatcher shares.
//
// Libraries are loaded only by full path from the dispatcher module's own folder or the system folder (the
// driver store lies under it): the current user's key and the executable's folder are never searched, and a
// registry-named path outside those folders is passed over.
#pragma once

#include "common/librarybinding.h"

#include <platform/cfgmgr.h>
#include <platform/module.h>
#include <platform/nuqruntime.h>
#include <platform/registry.h>

namespace Nuq
{

enum LibraryKind : UINT32
{
    LIBRARY_HW = 0,
    LIBRARY_SW = 1,
    LIBRARY_NONE = 2,
};

enum LibraryStorage : INT32
{
    STORAGE_USER_REGISTRY = 0,
    STORAGE_SYSTEM_REGISTRY = 1,
    STORAGE_APP_FOLDER = 2,
    STORAGE_MODULE_FOLDER = 3,
    STORAGE_DRIVER_STORE = 4,
    STORAGE_COUNT = 5,
};

inline constexpr UINT32 kMaxPath = 1024;
inline constexpr WCHAR kDispatchKey[] = L"Software\\Orvex\\Vaxokit\\Dispatch";
inline constexpr WCHAR kPluginKey[] = L"Software\\Orvex\\Vaxokit\\Plugin";
inline constexpr WCHAR kDriverStoreValue[] = L"DriverStorePathForVaxokit";

HMODULE LoadLibraryQuiet(const WCHAR *path);
// A system library ("dxgi.dll") by its full path in the system folder.
HMODULE LoadSystemLibrary(const WCHAR *name);
bool FreeLibraryChecked(HMODULE module);
FARPROC GetProcChecked(HMODULE module, const char *name);
// The module holding the dispatcher, or all-ones.
HMODULE GetOwnModule();
HMODULE GetModuleIfLoaded(const WCHAR *name);

nuqStatus GetRuntimeLibraryName(WCHAR *buffer, UINT32 capacity, UINT32 kind);
nuqStatus GetAudioRuntimeLibraryName(WCHAR *buffer, UINT32 capacity, UINT32 kind);
nuqStatus GetPluginLibraryName(WCHAR *buffer, UINT32 capacity, UINT32 kind);

// The folder of a module's file: the system's one (common/librarybinding.h).
using ::GetModuleFolder;
// True when path names a file directly or below folder (which ends in a backslash): no "..", no '/', no
// drive or stream colon after the first, compared case-insensitively as Windows compares paths.
bool IsPathInFolder(const WCHAR *path, const WCHAR *folder);
// True when path lies in the dispatcher module's folder or the system folder, the only places a runtime or
// a plug-in is loaded from.
bool IsTrustedLibraryPath(const WCHAR *path);

class RegistryKey
{
  public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;
    ~RegistryKey();

    bool Open(HKEY parent, const WCHAR *subKey, REGSAM access);
    bool Open(const RegistryKey &parent, const WCHAR *subKey, REGSAM access);
    bool EnumKey(DWORD index, WCHAR *name, DWORD *nameLength) const;
    // The value must exist with this type; texts are always terminated inside the buffer.
    bool Query(const WCHAR *valueName, DWORD type, BYTE *data, DWORD *size) const;
    bool QueryInfo(DWORD *subKeys) const;
    bool QueryValueSize(const WCHAR *valueName, DWORD type, DWORD *size) const;
    void Release();
    HKEY Handle() const
    {
        return m_key;
    }

  private:
    HKEY m_key = nullptr;
};

// Finds the driver-store folder of the maker's display adapter through "cfgmgr32.dll".
class DriverStoreLookup
{
  public:
    DriverStoreLookup() = default;
    DriverStoreLookup(const DriverStoreLookup &) = delete;
    DriverStoreLookup &operator=(const DriverStoreLookup &) = delete;
    ~DriverStoreLookup();

    // size in bytes; the folder ends in a backslash.
    bool GetDriverStorePath(WCHAR *path, DWORD size);

  private:
    bool Bind();

    HMODULE m_hModule = nullptr;
    decltype(&CM_Get_Device_ID_List_SizeW) m_getListSize = nullptr;
    decltype(&CM_Get_Device_ID_ListW) m_getList = nullptr;
    decltype(&CM_Locate_DevNodeW) m_locate = nullptr;
    decltype(&CM_Open_DevNode_Key) m_openKey = nullptr;
};

class LibrarySearch
{
  public:
    LibrarySearch();
    LibrarySearch(const LibrarySearch &) = delete;
    LibrarySearch &operator=(const LibrarySearch &) = delete;
    ~LibrarySearch();

    nuqStatus Init(UINT32 kind, UINT32 implInterface, UINT32 adapterNum, INT32 storage);
    nuqStatus SelectLibrary(WCHAR *path, UINT32 capacity, UINT32 *kind, UINT32 requiredVersion);
    UINT32 GetInterface() const
    {
        return m_implInterface;
    }
    bool GetSubkeyName(WCHAR *buffer, UINT32 capacity) const;
    INT32 GetStorage() const
    {
        return m_storage;
    }
    UINT32 GetLastMerit() const
    {
        return m_lastMerit;
    }
    UINT32 GetVendorID() const
    {
        return m_vendorID;
    }
    UINT32 GetDeviceID() const
    {
        return m_deviceID;
    }
    void Release();

  private:
    UINT32 m_kind = LIBRARY_NONE;
    UINT32 m_implInterface = 0;
    UINT32 m_vendorID = 0;
    UINT32 m_deviceID = 0;
    bool m_subkeyValid = false;
    WCHAR m_subkeyName[256] = {};
    INT32 m_storage = 0;
    RegistryKey m_key;
    UINT32 m_lastIndex = 0;
    UINT32 m_lastMerit = 0x7FFFFFFF;
    WCHAR m_path[kMaxPath] = {};
    DriverStoreLookup m_driverStore;
};

} // namespace Nuq
