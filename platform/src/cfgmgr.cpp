#include <platform/cfgmgr.h>
#include <platform/crt.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#define ERROR_INVALID_USER_BUFFER 1784L
#define ERROR_CALL_NOT_IMPLEMENTED 120L

namespace
{
const wchar_t *const kEnumPath = L"SYSTEM\\CurrentControlSet\\Enum";
const wchar_t *const kClassPath = L"SYSTEM\\CurrentControlSet\\Control\\Class";
const wchar_t *const kRootId = L"HTREE\\ROOT\\0";
constexpr DEVINST kRootDevInst = 1;

struct DeviceTable
{
    std::mutex lock;
    std::map<std::wstring, DEVINST> ids; // folded id -> device instance handle, never reused
    std::map<DEVINST, std::wstring> names;
    std::set<std::wstring> absent; // folded ids
    DEVINST next = kRootDevInst + 1;
};

DeviceTable &D()
{
    static DeviceTable *t = new DeviceTable;
    return *t;
}

std::wstring Fold(const std::wstring &s)
{
    std::wstring out = s;
    for (auto &c : out)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return out;
}

struct Device
{
    std::wstring id;
    std::wstring classGuid;
    std::wstring service;
};

std::vector<std::wstring> SubKeys(HKEY key)
{
    std::vector<std::wstring> out;
    for (DWORD i = 0;; ++i)
    {
        WCHAR name[ORVEX_REG_MAX_KEY_NAME + 1];
        DWORD len = ORVEX_REG_MAX_KEY_NAME + 1;
        if (RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        out.emplace_back(name, len);
    }
    return out;
}

// Reads a text value into `out` (in place, so a kept string keeps its storage); `out` is empty when it fails.
bool ReadText(HKEY key, const wchar_t *name, std::wstring &out)
{
    out.clear();
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0)
        return false;
    out.assign(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(out.size() * sizeof(wchar_t));
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, out.data(), &got) != ERROR_SUCCESS)
    {
        out.clear();
        return false;
    }
    out.resize(wcslen(out.c_str()));
    return true;
}

// Every device instance in the registry, in registry order.
std::vector<Device> Devices()
{
    std::vector<Device> out;
    HKEY enumKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEnumPath, 0, KEY_READ, &enumKey) != ERROR_SUCCESS)
        return out;
    for (const auto &enumerator : SubKeys(enumKey))
    {
        HKEY e = nullptr;
        if (RegOpenKeyExW(enumKey, enumerator.c_str(), 0, KEY_READ, &e) != ERROR_SUCCESS)
            continue;
        for (const auto &device : SubKeys(e))
        {
            HKEY d = nullptr;
            if (RegOpenKeyExW(e, device.c_str(), 0, KEY_READ, &d) != ERROR_SUCCESS)
                continue;
            for (const auto &instance : SubKeys(d))
            {
                HKEY i = nullptr;
                if (RegOpenKeyExW(d, instance.c_str(), 0, KEY_READ, &i) != ERROR_SUCCESS)
                    continue;
                Device dev;
                if (ReadText(i, L"ClassGUID", dev.classGuid))
                {
                    dev.id = enumerator + L"\\" + device + L"\\" + instance;
                    ReadText(i, L"Service", dev.service);
                    if (dev.id.size() < MAX_DEVICE_ID_LEN)
                        out.push_back(dev);
                }
                RegCloseKey(i);
            }
            RegCloseKey(d);
        }
        RegCloseKey(e);
    }
    RegCloseKey(enumKey);
    return out;
}

bool Present(const std::wstring &id)
{
    std::lock_guard<std::mutex> g(D().lock);
    return D().absent.count(Fold(id)) == 0;
}

DEVINST HandleFor(const std::wstring &id)
{
    std::lock_guard<std::mutex> g(D().lock);
    std::wstring folded = Fold(id);
    auto it = D().ids.find(folded);
    if (it != D().ids.end())
    {
        D().names[it->second] = id;
        return it->second;
    }
    DEVINST h = D().next++;
    D().ids[folded] = h;
    D().names[h] = id;
    return h;
}

bool SameGuidText(const std::wstring &a, const std::wstring &b)
{
    GUID ga{}, gb{};
    if (CLSIDFromString(a.c_str(), &ga) == S_OK && CLSIDFromString(b.c_str(), &gb) == S_OK)
        return ga == gb;
    return Fold(a) == Fold(b);
}

bool MatchesEnumerator(const std::wstring &id, const std::wstring &filter)
{
    std::wstring fid = Fold(id), ff = Fold(filter);
    while (!ff.empty() && ff.back() == L'\\')
        ff.pop_back();
    return fid.size() > ff.size() && fid.compare(0, ff.size(), ff) == 0 && fid[ff.size()] == L'\\';
}

constexpr ULONG kRelations = CM_GETIDLIST_FILTER_EJECTRELATIONS | CM_GETIDLIST_FILTER_REMOVALRELATIONS |
                             CM_GETIDLIST_FILTER_POWERRELATIONS | CM_GETIDLIST_FILTER_BUSRELATIONS |
                             CM_GETIDLIST_FILTER_TRANSPORTRELATIONS;
constexpr ULONG kKnownFlags = CM_GETIDLIST_FILTER_ENUMERATOR | CM_GETIDLIST_FILTER_SERVICE | kRelations |
                              CM_GETIDLIST_DONOTGENERATE | CM_GETIDLIST_FILTER_PRESENT | CM_GETIDLIST_FILTER_CLASS;

CONFIGRET BuildList(PCWSTR filter, ULONG flags, std::vector<wchar_t> &list)
{
    if (flags & ~kKnownFlags)
        return CR_INVALID_FLAG;
    if (flags & kRelations)
        return CR_CALL_NOT_IMPLEMENTED; // the stand-in keeps no device tree
    bool byClass = flags & CM_GETIDLIST_FILTER_CLASS;
    bool byEnumerator = flags & CM_GETIDLIST_FILTER_ENUMERATOR;
    bool byService = flags & CM_GETIDLIST_FILTER_SERVICE;
    bool present = flags & CM_GETIDLIST_FILTER_PRESENT;
    if ((byClass || byService) && (filter == nullptr || *filter == 0))
        return CR_INVALID_POINTER;
    if (byEnumerator && filter != nullptr && *filter == 0)
        return CR_INVALID_DATA;
    list.clear();
    for (const auto &d : Devices())
    {
        if (byClass && !SameGuidText(d.classGuid, filter))
            continue;
        if (byEnumerator && filter != nullptr && !MatchesEnumerator(d.id, filter))
            continue;
        if (byService && Fold(d.service) != Fold(filter))
            continue;
        if (present && !Present(d.id))
            continue;
        list.insert(list.end(), d.id.begin(), d.id.end());
        list.push_back(L'\0');
    }
    list.push_back(L'\0');
    return CR_SUCCESS;
}

bool FindDevice(const std::wstring &id, Device &found)
{
    std::wstring f = Fold(id);
    for (const auto &d : Devices())
        if (Fold(d.id) == f)
        {
            found = d;
            return true;
        }
    return false;
}

bool NameOf(DEVINST dn, std::wstring &id)
{
    std::lock_guard<std::mutex> g(D().lock);
    if (dn == kRootDevInst)
    {
        id = kRootId;
        return true;
    }
    auto it = D().names.find(dn);
    if (it == D().names.end())
        return false;
    id = it->second;
    return true;
}

CONFIGRET FromRegistry(LSTATUS s)
{
    switch (s)
    {
    case ERROR_SUCCESS:
        return CR_SUCCESS;
    case ERROR_FILE_NOT_FOUND:
        return CR_NO_SUCH_REGISTRY_KEY;
    case ERROR_ACCESS_DENIED:
        return CR_ACCESS_DENIED;
    default:
        return CR_REGISTRY_ERROR;
    }
}
} // namespace

extern "C" CONFIGRET CM_Get_Device_ID_List_SizeW(PULONG length, PCWSTR filter, ULONG flags)
{
    if (length == nullptr)
        return CR_INVALID_POINTER;
    *length = 0;
    std::vector<wchar_t> list;
    CONFIGRET cr = BuildList(filter, flags, list);
    if (cr == CR_SUCCESS)
        *length = static_cast<ULONG>(list.size());
    return cr;
}

extern "C" CONFIGRET CM_Get_Device_ID_ListW(PCWSTR filter, PZZWSTR buffer, ULONG bufferLength, ULONG flags)
{
    if (buffer == nullptr || bufferLength == 0)
        return CR_INVALID_POINTER;
    std::vector<wchar_t> list;
    CONFIGRET cr = BuildList(filter, flags, list);
    if (cr != CR_SUCCESS)
        return cr;
    if (list.size() > bufferLength)
    {
        wmemset(buffer, L'\0', bufferLength);
        return CR_BUFFER_SMALL;
    }
    wmemcpy(buffer, list.data(), list.size());
    return CR_SUCCESS;
}

extern "C" CONFIGRET CM_Locate_DevNodeW(PDEVINST devInst, DEVINSTID_W deviceId, ULONG flags)
{
    if (devInst == nullptr)
        return CR_INVALID_POINTER;
    *devInst = 0;
    if (flags & ~(CM_LOCATE_DEVNODE_PHANTOM | CM_LOCATE_DEVNODE_CANCELREMOVE | CM_LOCATE_DEVNODE_NOVALIDATION))
        return CR_INVALID_FLAG;
    if (deviceId == nullptr || *deviceId == 0 || _wcsicmp(deviceId, kRootId) == 0)
    {
        *devInst = kRootDevInst;
        return CR_SUCCESS;
    }
    std::wstring id = deviceId;
    if (id.size() >= MAX_DEVICE_ID_LEN || std::count(id.begin(), id.end(), L'\\') != 2 || id.front() == L'\\' ||
        id.back() == L'\\' || id.find(L"\\\\") != std::wstring::npos)
        return CR_INVALID_DEVICE_ID;
    Device d;
    if (!FindDevice(id, d))
        return CR_NO_SUCH_DEVNODE;
    if (!(flags & CM_LOCATE_DEVNODE_PHANTOM) && !Present(d.id))
        return CR_NO_SUCH_DEVNODE;
    *devInst = HandleFor(d.id);
    return CR_SUCCESS;
}

extern "C" CONFIGRET CM_Get_Device_IDW(DEVINST devInst, PWSTR buffer, ULONG bufferLength, ULONG flags)
{
    if (buffer == nullptr)
        return CR_INVALID_POINTER;
    if (flags != 0)
        return CR_INVALID_FLAG;
    std::wstring id;
    if (!NameOf(devInst, id))
        return CR_INVALID_DEVNODE;
    // Unlike Windows, a buffer without room for the terminator is refused rather than left unterminated.
    if (bufferLength <= id.size())
    {
        if (bufferLength > 0)
            buffer[0] = 0;
        return CR_BUFFER_SMALL;
    }
    wmemcpy(buffer, id.c_str(), id.size() + 1);
    return CR_SUCCESS;
}

extern "C" CONFIGRET CM_Get_Device_ID_Size(PULONG length, DEVINST devInst, ULONG flags)
{
    if (length == nullptr)
        return CR_INVALID_POINTER;
    *length = 0;
    if (flags != 0)
        return CR_INVALID_FLAG;
    std::wstring id;
    if (!NameOf(devInst, id))
        return CR_INVALID_DEVNODE;
    *length = static_cast<ULONG>(id.size());
    return CR_SUCCESS;
}

extern "C" CONFIGRET CM_Open_DevNode_Key(DEVINST devInst, REGSAM desired, ULONG, REGDISPOSITION disposition, PHKEY key,
                                         ULONG flags)
{
    if (key == nullptr)
        return CR_INVALID_POINTER;
    *key = nullptr;
    // One user and one hardware profile: the user and configuration forms open the same keys.
    if (flags & ~(CM_REGISTRY_SOFTWARE | CM_REGISTRY_USER | CM_REGISTRY_CONFIG))
        return CR_INVALID_FLAG;
    if (disposition != RegDisposition_OpenAlways && disposition != RegDisposition_OpenExisting)
        return CR_INVALID_DATA;
    // Kept per thread: the settings read a device node's key for every frame, and its paths then cost no
    // allocation.
    static thread_local std::wstring id, devicePath, driver, path;
    if (!NameOf(devInst, id))
        return CR_INVALID_DEVNODE;
    if (devInst == kRootDevInst)
        return CR_NO_SUCH_REGISTRY_KEY;
    bool create = disposition == RegDisposition_OpenAlways;
    devicePath.assign(kEnumPath).append(L"\\").append(id);
    if (flags & CM_REGISTRY_SOFTWARE)
    {
        HKEY dev = nullptr;
        LSTATUS s = RegOpenKeyExW(HKEY_LOCAL_MACHINE, devicePath.c_str(), 0, KEY_READ | KEY_SET_VALUE, &dev);
        if (s != ERROR_SUCCESS)
            return CR_NO_SUCH_DEVNODE;
        if (!ReadText(dev, L"Driver", driver) || driver.empty())
        {
            std::wstring cls;
            if (!create || !ReadText(dev, L"ClassGUID", cls))
            {
                RegCloseKey(dev);
                return CR_NO_SUCH_REGISTRY_KEY;
            }
            // The next free "{class}\NNNN" becomes the device's driver key.
            for (int n = 0; n < 10000; ++n)
            {
                wchar_t num[8];
                swprintf(num, 8, L"%04d", n);
                std::wstring candidate = cls + L"\\" + num;
                HKEY probe = nullptr;
                std::wstring probePath = std::wstring(kClassPath) + L"\\" + candidate;
                if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, probePath.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS)
                {
                    RegCloseKey(probe);
                    continue;
                }
                driver = candidate;
                break;
            }
            s = RegSetValueExW(dev, L"Driver", 0, REG_SZ, reinterpret_cast<const BYTE *>(driver.c_str()),
                               static_cast<DWORD>((driver.size() + 1) * sizeof(wchar_t)));
            if (s != ERROR_SUCCESS || driver.empty())
            {
                RegCloseKey(dev);
                return CR_REGISTRY_ERROR;
            }
        }
        RegCloseKey(dev);
        path.assign(kClassPath).append(L"\\").append(driver);
    }
    else
        path.assign(devicePath).append(L"\\Device Parameters");
    LSTATUS s = create
                    ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, desired, nullptr, key, nullptr)
                    : RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, desired, key);
    return FromRegistry(s);
}

extern "C" DWORD CM_MapCrToWin32Err(CONFIGRET code, DWORD defaultError)
{
    switch (code)
    {
    case CR_SUCCESS:
        return ERROR_SUCCESS;
    case CR_OUT_OF_MEMORY:
        return ERROR_NOT_ENOUGH_MEMORY;
    case CR_INVALID_POINTER:
        return ERROR_INVALID_USER_BUFFER;
    case CR_INVALID_FLAG:
        return ERROR_INVALID_FLAGS;
    case CR_INVALID_DEVNODE:
    case CR_INVALID_DEVICE_ID:
    case CR_INVALID_MACHINENAME:
    case CR_INVALID_PROPERTY:
    case CR_INVALID_DATA:
        return ERROR_INVALID_DATA;
    case CR_NO_SUCH_DEVNODE:
    case CR_NO_SUCH_VALUE:
    case CR_NO_SUCH_DEVICE_INTERFACE:
        return ERROR_NOT_FOUND;
    case CR_NO_SUCH_REGISTRY_KEY:
        return ERROR_FILE_NOT_FOUND;
    case CR_BUFFER_SMALL:
        return ERROR_INSUFFICIENT_BUFFER;
    case CR_ACCESS_DENIED:
        return ERROR_ACCESS_DENIED;
    case CR_CALL_NOT_IMPLEMENTED:
        return ERROR_CALL_NOT_IMPLEMENTED;
    case CR_INVALID_INDEX:
    case CR_NO_MORE_LOG_CONF:
    case CR_NO_MORE_RES_DES:
        return ERROR_NO_MORE_ITEMS;
    default:
        return defaultError;
    }
}

BOOL OrvexDeviceSetPresent(LPCWSTR instanceId, BOOL present)
{
    if (instanceId == nullptr)
        return FALSE;
    Device d;
    if (!FindDevice(instanceId, d))
        return FALSE;
    std::lock_guard<std::mutex> g(D().lock);
    if (present)
        D().absent.erase(Fold(d.id));
    else
        D().absent.insert(Fold(d.id));
    return TRUE;
}

LSTATUS OrvexDeviceAdd(LPCWSTR instanceId, REFGUID classGuid)
{
    if (instanceId == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::wstring id = instanceId;
    if (std::count(id.begin(), id.end(), L'\\') != 2 || id.size() >= MAX_DEVICE_ID_LEN)
        return ERROR_INVALID_PARAMETER;
    WCHAR cls[40];
    StringFromGUID2(classGuid, cls, 40);
    std::wstring path = std::wstring(kEnumPath) + L"\\" + id;
    HKEY k = nullptr;
    LSTATUS s = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (s != ERROR_SUCCESS)
        return s;
    s = RegSetValueExW(k, L"ClassGUID", 0, REG_SZ, reinterpret_cast<const BYTE *>(cls),
                       static_cast<DWORD>((wcslen(cls) + 1) * sizeof(WCHAR)));
    RegCloseKey(k);
    return s;
}

void OrvexDeviceReset()
{
    std::lock_guard<std::mutex> g(D().lock);
    D().absent.clear();
}
