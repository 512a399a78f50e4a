#include "encoding/nuqlibrary.h"

#include "common/Tracing.h"
#include "common/librarybinding.h"
#include "encoding/nuqadapter.h"

#include <platform/crt.h>
#include <platform/sysinfo.h>

#include <cwchar>
#include <cwctype>
#include <new>
#include <vector>

namespace Nuq
{

namespace
{

// Bounded copy that always terminates; false when the text did not fit.
bool CopyText(WCHAR *dst, UINT32 capacity, const WCHAR *src)
{
    if (dst == nullptr || capacity == 0)
        return false;
    const size_t length = wcslen(src);
    if (length >= capacity)
    {
        dst[0] = L'\0';
        return false;
    }
    wmemcpy(dst, src, length + 1);
    return true;
}

bool AppendText(WCHAR *dst, UINT32 capacity, const WCHAR *src)
{
    const size_t used = wcsnlen(dst, capacity);
    if (used >= capacity)
        return false;
    return CopyText(dst + used, static_cast<UINT32>(capacity - used), src);
}

bool SystemFolder(WCHAR *folder, UINT32 capacity)
{
    const UINT length = GetSystemDirectoryW(folder, capacity);
    return length != 0 && length + 1 < capacity && AppendText(folder, capacity, L"\\");
}

nuqStatus DefaultName(WCHAR *buffer, UINT32 capacity, const WCHAR *name)
{
    if (buffer == nullptr)
        return NUQ_ERR_NULL_PTR;
    return CopyText(buffer, capacity, name) ? NUQ_ERR_NONE : NUQ_ERR_UNKNOWN;
}

} // namespace

HMODULE LoadLibraryQuiet(const WCHAR *path)
{
    // The host shows no critical-error boxes, so there is no error mode to switch off around the load.
    if (!IsFullLibraryPath(path))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryExW(path, nullptr, kLibraryImportSearch);
}

HMODULE LoadSystemLibrary(const WCHAR *name)
{
    WCHAR path[kMaxPath];
    if (name == nullptr || !SystemFolder(path, kMaxPath) || !AppendText(path, kMaxPath, name))
        return nullptr;
    return LoadLibraryQuiet(path);
}

bool FreeLibraryChecked(HMODULE module)
{
    return module == nullptr || FreeLibrary(module) != FALSE;
}

FARPROC GetProcChecked(HMODULE module, const char *name)
{
    return module == nullptr ? nullptr : GetProcAddress(module, name);
}

HMODULE GetOwnModule()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&GetOwnModule), &module))
        return reinterpret_cast<HMODULE>(~UINT_PTR(0));
    return module;
}

HMODULE GetModuleIfLoaded(const WCHAR *name)
{
    HMODULE module = nullptr;
    if (name == nullptr || !GetModuleHandleExW(0, name, &module))
        return nullptr;
    return module;
}

nuqStatus GetRuntimeLibraryName(WCHAR *buffer, UINT32 capacity, UINT32 kind)
{
    return DefaultName(buffer, capacity, (kind & 1) ? L"libnuqsw64.dll" : L"libnuqhw64.dll");
}

nuqStatus GetAudioRuntimeLibraryName(WCHAR *buffer, UINT32 capacity, UINT32)
{
    return DefaultName(buffer, capacity, L"libnuqaudiosw64.dll");
}

nuqStatus GetPluginLibraryName(WCHAR *buffer, UINT32 capacity, UINT32 kind)
{
    return DefaultName(buffer, capacity, (kind & 1) ? L"nuqplugin64_sw.dll" : L"nuqplugin64_hw.dll");
}

bool IsPathInFolder(const WCHAR *path, const WCHAR *folder)
{
    if (path == nullptr || folder == nullptr || folder[0] == L'\0')
        return false;
    const size_t folderLength = wcslen(folder);
    if (_wcsnicmp(path, folder, folderLength) != 0 || path[folderLength] == L'\0')
        return false;
    // Our own module's folder is a host path (forward slashes); everything below it must be plain names.
    for (const WCHAR *p = path + folderLength; *p != L'\0'; ++p)
    {
        if (*p == L'/' || *p == L':')
            return false;
        const bool segmentStart = p == path + folderLength || p[-1] == L'\\';
        if (segmentStart && p[0] == L'.' && p[1] == L'.' && (p[2] == L'\\' || p[2] == L'\0'))
            return false;
    }
    return true;
}

bool IsTrustedLibraryPath(const WCHAR *path)
{
    WCHAR folder[kMaxPath];
    if (GetModuleFolder(GetOwnModule(), folder, kMaxPath) && IsPathInFolder(path, folder))
        return true;
    return SystemFolder(folder, kMaxPath) && IsPathInFolder(path, folder);
}

// --- RegistryKey ---

RegistryKey::~RegistryKey()
{
    Release();
}

void RegistryKey::Release()
{
    if (m_key != nullptr)
        RegCloseKey(m_key);
    m_key = nullptr;
}

bool RegistryKey::Open(HKEY parent, const WCHAR *subKey, REGSAM access)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, subKey, 0, access, &key) != ERROR_SUCCESS)
        return false;
    Release();
    m_key = key;
    return true;
}

bool RegistryKey::Open(const RegistryKey &parent, const WCHAR *subKey, REGSAM access)
{
    return parent.m_key != nullptr && Open(parent.m_key, subKey, access);
}

bool RegistryKey::EnumKey(DWORD index, WCHAR *name, DWORD *nameLength) const
{
    return m_key != nullptr &&
           RegEnumKeyExW(m_key, index, name, nameLength, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool RegistryKey::Query(const WCHAR *valueName, DWORD type, BYTE *data, DWORD *size) const
{
    if (m_key == nullptr || data == nullptr || size == nullptr)
        return false;
    const bool text = type == REG_SZ || type == REG_EXPAND_SZ;
    const DWORD terminators = text ? 1 : (type == REG_MULTI_SZ ? 2 : 0);
    if (terminators != 0 && *size < terminators * sizeof(WCHAR))
        return false;
    DWORD stored = 0;
    DWORD bytes = *size;
    if (RegQueryValueExW(m_key, valueName, nullptr, &stored, data, &bytes) != ERROR_SUCCESS || stored != type)
        return false;
    if (terminators != 0)
    {
        auto *units = reinterpret_cast<WCHAR *>(data);
        const DWORD capacity = *size / sizeof(WCHAR);
        DWORD end = bytes / sizeof(WCHAR);
        if (end + terminators > capacity)
            end = capacity - terminators;
        for (DWORD i = 0; i < terminators; ++i)
            units[end + i] = L'\0';
    }
    *size = bytes;
    return true;
}

bool RegistryKey::QueryInfo(DWORD *subKeys) const
{
    return m_key != nullptr && RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, subKeys, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool RegistryKey::QueryValueSize(const WCHAR *valueName, DWORD type, DWORD *size) const
{
    DWORD stored = 0;
    return m_key != nullptr && size != nullptr &&
           RegQueryValueExW(m_key, valueName, nullptr, &stored, nullptr, size) == ERROR_SUCCESS && stored == type;
}

// --- DriverStoreLookup ---

DriverStoreLookup::~DriverStoreLookup()
{
    FreeLibraryChecked(m_hModule);
}

bool DriverStoreLookup::Bind()
{
    if (m_hModule == nullptr)
        m_hModule = LoadSystemLibrary(L"cfgmgr32.dll");
    if (m_hModule == nullptr)
        return false;
    if (!m_getListSize || !m_getList || !m_locate || !m_openKey)
    {
        m_getListSize =
            reinterpret_cast<decltype(m_getListSize)>(GetProcChecked(m_hModule, "CM_Get_Device_ID_List_SizeW"));
        m_getList = reinterpret_cast<decltype(m_getList)>(GetProcChecked(m_hModule, "CM_Get_Device_ID_ListW"));
        m_locate = reinterpret_cast<decltype(m_locate)>(GetProcChecked(m_hModule, "CM_Locate_DevNodeW"));
        m_openKey = reinterpret_cast<decltype(m_openKey)>(GetProcChecked(m_hModule, "CM_Open_DevNode_Key"));
    }
    return m_getListSize && m_getList && m_locate && m_openKey;
}

bool DriverStoreLookup::GetDriverStorePath(WCHAR *path, DWORD size)
{
    if (path == nullptr || size < 2 * sizeof(WCHAR) || !Bind())
        return false;
    WCHAR classText[80];
    if (StringFromGUID2(ORVEX_GUID_DEVCLASS_DISPLAY, classText, 80) == 0)
        return false;
    constexpr ULONG kFlags = CM_GETIDLIST_FILTER_CLASS | CM_GETIDLIST_FILTER_PRESENT;
    std::vector<WCHAR> list;
    for (;;)
    {
        ULONG length = 0;
        if (m_getListSize(&length, classText, kFlags) != CR_SUCCESS || length == 0)
            return false;
        try
        {
            list.assign(length, L'\0');
        }
        catch (const std::bad_alloc &)
        {
            return false;
        }
        const CONFIGRET cr = m_getList(classText, list.data(), length, kFlags);
        if (cr == CR_BUFFER_SMALL)
            continue;
        if (cr != CR_SUCCESS)
            return false;
        break;
    }
    // The list is ours now, but keep the walk inside it even if its last terminator were missing.
    list.push_back(L'\0');
    list.push_back(L'\0');
    const UINT32 capacity = size / sizeof(WCHAR);
    const UINT32 limit = capacity < kMaxPath ? capacity : kMaxPath;
    for (const WCHAR *id = list.data(); *id != L'\0'; id += wcslen(id) + 1)
    {
        if (wcsstr(id, L"VEN_7E3D") == nullptr && wcsstr(id, L"ven_7e3d") == nullptr)
            continue;
        DEVINST node = 0;
        HKEY key = nullptr;
        if (m_locate(&node, const_cast<WCHAR *>(id), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS ||
            m_openKey(node, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_SOFTWARE) != CR_SUCCESS)
            continue;
        // The value must be text: it is terminated and bounded here so that the name appended later fits.
        DWORD type = 0;
        DWORD bytes = (limit - 1) * sizeof(WCHAR);
        const LSTATUS status =
            RegQueryValueExW(key, kDriverStoreValue, nullptr, &type, reinterpret_cast<BYTE *>(path), &bytes);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS || type != REG_SZ)
        {
            path[0] = L'\0';
            continue;
        }
        path[bytes / sizeof(WCHAR)] = L'\0';
        if (path[0] == L'\0' || !AppendText(path, limit, L"\\"))
        {
            path[0] = L'\0';
            continue;
        }
        return true;
    }
    path[0] = L'\0';
    return false;
}

// --- LibrarySearch ---

LibrarySearch::LibrarySearch()
{
    Release();
}

LibrarySearch::~LibrarySearch()
{
    Release();
}

void LibrarySearch::Release()
{
    m_kind = LIBRARY_NONE;
    m_implInterface = 0;
    m_vendorID = 0;
    m_deviceID = 0;
    m_subkeyValid = false;
    m_subkeyName[0] = L'\0';
    m_lastIndex = 0;
    m_lastMerit = 0x7FFFFFFF;
    m_path[0] = L'\0';
    m_key.Release();
}

bool LibrarySearch::GetSubkeyName(WCHAR *buffer, UINT32 capacity) const
{
    if (buffer != nullptr && capacity != 0)
        CopyText(buffer, capacity, m_subkeyName);
    return m_subkeyValid;
}

nuqStatus LibrarySearch::Init(UINT32 kind, UINT32 implInterface, UINT32 adapterNum, INT32 storage)
{
    if (kind > LIBRARY_SW)
        return NUQ_ERR_UNSUPPORTED;
    Release();
    m_storage = storage;
    WCHAR folder[kMaxPath] = {};
    switch (storage)
    {
    case STORAGE_SYSTEM_REGISTRY:
        if (!m_key.Open(HKEY_LOCAL_MACHINE, kDispatchKey, KEY_READ))
            return NUQ_ERR_UNKNOWN;
        break;
    case STORAGE_MODULE_FOLDER: {
        HMODULE own = GetOwnModule();
        if (own == reinterpret_cast<HMODULE>(~UINT_PTR(0)) || GetProcChecked(own, "DllMain") == nullptr ||
            !GetModuleFolder(own, folder, kMaxPath))
            return NUQ_ERR_UNSUPPORTED;
        break;
    }
    case STORAGE_DRIVER_STORE:
        if (!m_driverStore.GetDriverStorePath(folder, sizeof(folder)))
            return NUQ_ERR_UNSUPPORTED;
        break;
    default:
        // The current user's key and the executable's folder are anyone's to write: never searched.
        return NUQ_ERR_UNSUPPORTED;
    }
    if (storage != STORAGE_SYSTEM_REGISTRY)
    {
        WCHAR name[64];
        GetRuntimeLibraryName(name, 64, kind);
        if (!JoinLibraryPath(m_path, kMaxPath, folder, name))
            return NUQ_ERR_UNSUPPORTED;
    }
    m_kind = kind;
    m_implInterface = implInterface != 0 ? implInterface : static_cast<UINT32>(NUQ_IMPL_VIA_ANY);
    if (kind == LIBRARY_SW)
        return NUQ_ERR_NONE;
    return ProbeAdapter(adapterNum, &m_implInterface, &m_vendorID, &m_deviceID);
}

nuqStatus LibrarySearch::SelectLibrary(WCHAR *path, UINT32 capacity, UINT32 *kind, UINT32)
{
    if (path == nullptr || kind == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (m_kind == LIBRARY_NONE)
        return NUQ_ERR_NOT_INITIALIZED;
    if (m_storage != STORAGE_SYSTEM_REGISTRY)
    {
        if (m_lastIndex != 0)
            return NUQ_ERR_NOT_FOUND;
        if (m_vendorID != NUQ_VENDOR_ID)
            return NUQ_ERR_UNKNOWN;
        if (!CopyText(path, capacity, m_path))
            return NUQ_ERR_NOT_FOUND;
        m_lastIndex = 1;
        return NUQ_ERR_NONE;
    }
    m_subkeyValid = false;
    UINT32 bestMerit = 0;
    UINT32 bestIndex = 0;
    UINT32 bestKind = *kind;
    WCHAR bestPath[kMaxPath] = {};
    WCHAR bestName[256] = {};
    bool found = false;
    for (DWORD index = 0;; ++index)
    {
        WCHAR name[256];
        DWORD nameLength = 256;
        if (!m_key.EnumKey(index, name, &nameLength))
            break;
        RegistryKey sub;
        if (!sub.Open(m_key, name, KEY_READ))
            continue;
        DWORD vendor = 0, device = 0, merit = 0;
        DWORD size = sizeof(DWORD);
        if (!sub.Query(L"VendorID", REG_DWORD, reinterpret_cast<BYTE *>(&vendor), &size))
            continue;
        size = sizeof(DWORD);
        if (!sub.Query(L"DeviceID", REG_DWORD, reinterpret_cast<BYTE *>(&device), &size))
            continue;
        size = sizeof(DWORD);
        if (!sub.Query(L"Merit", REG_DWORD, reinterpret_cast<BYTE *>(&merit), &size))
            continue;
        if (m_kind == LIBRARY_HW && (vendor != m_vendorID || device != m_deviceID))
            continue;
        if (!(merit < m_lastMerit || (merit == m_lastMerit && index > m_lastIndex)))
            continue;
        if (merit <= bestMerit)
            continue;
        WCHAR candidate[kMaxPath];
        DWORD bytes = sizeof(candidate) < 2048 ? sizeof(candidate) : 2048;
        if (!sub.Query(L"Path", REG_SZ, reinterpret_cast<BYTE *>(candidate), &bytes))
            continue;
        if (!IsTrustedLibraryPath(candidate))
        {
            DmftTrace(DMFT_TRACE_WARNING, "media dispatcher: runtime %ls of %ls lies outside the trusted folders",
                      candidate, name);
            continue;
        }
        found = true;
        bestMerit = merit;
        bestIndex = index;
        bestKind = (vendor == 0 || device == 0) ? LIBRARY_SW : LIBRARY_HW;
        CopyText(bestPath, kMaxPath, candidate);
        CopyText(bestName, 256, name);
    }
    if (!found || !CopyText(path, capacity, bestPath))
        return NUQ_ERR_NOT_FOUND;
    *kind = bestKind;
    m_lastIndex = bestIndex;
    m_lastMerit = bestMerit;
    CopyText(m_subkeyName, 256, bestName);
    m_subkeyValid = true;
    return NUQ_ERR_NONE;
}

} // namespace Nuq
