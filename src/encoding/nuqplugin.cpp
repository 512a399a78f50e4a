#include "encoding/nuqplugin.h"

#include "encoding/nuqdispatcher.h"

#include <platform/files.h>
#include <platform/sysinfo.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

namespace Nuq
{

namespace
{

bool Append(WCHAR *dst, size_t capacity, const WCHAR *src)
{
    const size_t used = wcsnlen(dst, capacity);
    const size_t add = wcslen(src);
    if (used + add >= capacity)
        return false;
    wmemcpy(dst + used, src, add + 1);
    return true;
}

bool SameUID(const nuqPluginUID &a, const nuqPluginUID &b)
{
    return std::memcmp(a.Data, b.Data, sizeof(a.Data)) == 0;
}

bool IsAudioType(UINT32 type)
{
    return type == 5 || type == 6;
}

} // namespace

NuqDefaultPlugins::NuqDefaultPlugins(UINT32 apiVersion, const NUQ_DISP_HANDLE *handle, UINT32 kind)
    : NuqPluginStorageBase(apiVersion)
{
    if (handle == nullptr || handle->hModule == nullptr)
        return;
    PluginDescriptionRecord record;
    if (!GetModuleFolder(handle->hModule, record.sPath, kPluginPathUnits) ||
        wcslen(record.sPath) + 26 >= kPluginPathUnits)
        return;
    WCHAR name[32];
    if (GetPluginLibraryName(name, 32, kind) != NUQ_ERR_NONE || !Append(record.sPath, kPluginPathUnits, name))
        return;
    // The library is looked up as the loader would look it up.
    std::wstring file = record.sPath;
    file.replace(file.size() - 4, 4, L".so");
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW(record.sPath) == INVALID_FILE_ATTRIBUTES)
        return;
    record.params.APIVersion.Version = apiVersion;
    record.Default = true;
    push_back(record);
}

NuqPluginsInHive::NuqPluginsInHive(INT32 storage, const WCHAR *subKey, UINT32 apiVersion)
    : NuqPluginStorageBase(apiVersion)
{
    // The current user's key is not used: anyone can name a library there.
    if (storage != STORAGE_SYSTEM_REGISTRY)
        return;
    RegistryKey key;
    if (subKey != nullptr)
    {
        RegistryKey dispatch, runtime;
        if (!dispatch.Open(HKEY_LOCAL_MACHINE, kDispatchKey, KEY_READ) || !runtime.Open(dispatch, subKey, KEY_READ) ||
            !key.Open(runtime, L"Plugin", KEY_READ))
            return;
    }
    else if (!key.Open(HKEY_LOCAL_MACHINE, kPluginKey, KEY_READ))
        return;
    DWORD count = 0;
    // A count from the registry sizes the list: bound it.
    if (!key.QueryInfo(&count) || count > 1024)
        return;
    try
    {
        resize(count);
    }
    catch (const std::bad_alloc &)
    {
        clear();
        return;
    }
    for (DWORD index = 0; index < count; ++index)
    {
        WCHAR name[256];
        DWORD nameLength = 256;
        RegistryKey plugin;
        if (!key.EnumKey(index, name, &nameLength) || !plugin.Open(key, name, KEY_READ))
            continue;
        PluginDescriptionRecord r;
        DWORD value = 0, size = sizeof(DWORD);
        if (!plugin.Query(L"Type", REG_DWORD, reinterpret_cast<BYTE *>(&value), &size))
            continue;
        r.params.Type = value;
        size = sizeof(DWORD);
        if (plugin.Query(L"CodecID", REG_DWORD, reinterpret_cast<BYTE *>(&value), &size))
            r.params.CodecId = value;
        size = sizeof(r.params.PluginUID.Data);
        if (!plugin.QueryValueSize(L"GUID", REG_BINARY, &size) || size != sizeof(r.params.PluginUID.Data) ||
            !plugin.Query(L"GUID", REG_BINARY, r.params.PluginUID.Data, &size))
            continue;
        size = sizeof(r.sPath) < 4096 ? sizeof(r.sPath) : 4096;
        if (!plugin.Query(L"Path", REG_SZ, reinterpret_cast<BYTE *>(r.sPath), &size))
            continue;
        size = sizeof(DWORD);
        if (!plugin.Query(L"Default", REG_DWORD, reinterpret_cast<BYTE *>(&value), &size))
            continue;
        r.Default = value == 1;
        size = sizeof(DWORD);
        if (!plugin.Query(L"PluginVersion", REG_DWORD, reinterpret_cast<BYTE *>(&value), &size) ||
            (value & 0xFFFF) == 0)
            continue;
        r.params.PluginVersion = static_cast<UINT16>(value);
        size = sizeof(DWORD);
        if (!plugin.Query(L"APIVersion", REG_DWORD, reinterpret_cast<BYTE *>(&value), &size))
            continue;
        r.params.APIVersion.Minor = static_cast<UINT16>(value & 0xFF);
        r.params.APIVersion.Major = static_cast<UINT16>(value >> 8);
        (*this)[index] = r;
    }
}

NuqPluginsInFS::NuqPluginsInFS(UINT32 apiVersion) : NuqPluginStorageBase(apiVersion)
{
    WCHAR folder[kPluginPathUnits];
    if (GetModuleFolder(GetOwnModule(), folder, kPluginPathUnits) && wcslen(folder) + 43 < kPluginPathUnits)
        Search(folder);
}

NuqPluginsInFS::NuqPluginsInFS(UINT32 apiVersion, const WCHAR *folder) : NuqPluginStorageBase(apiVersion)
{
    if (folder != nullptr && wcslen(folder) + 43 < kPluginPathUnits)
        Search(folder);
}

void NuqPluginsInFS::Search(const WCHAR *folder)
{
    std::wstring pattern = std::wstring(folder) + std::wstring(32, L'?');
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
    {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || wcslen(found.cFileName) != 32)
            continue;
        PluginDescriptionRecord record;
        bool valid = true;
        for (int i = 0; i < 16 && valid; ++i)
        {
            const WCHAR pair[3] = {found.cFileName[2 * i], found.cFileName[2 * i + 1], L'\0'};
            unsigned value = 0;
            valid = iswxdigit(pair[0]) && iswxdigit(pair[1]) && swscanf(pair, L"%2x", &value) == 1;
            record.params.PluginUID.Data[i] = static_cast<BYTE>(value);
        }
        if (!valid)
            continue;
        record.onlyVersionRegistered = true;
        record.params.APIVersion.Version = m_apiVersion;
        if (!Append(record.sPath, kPluginPathUnits, folder) ||
            !Append(record.sPath, kPluginPathUnits, found.cFileName) || !Append(record.sPath, kPluginPathUnits, L"\\"))
            continue;
        std::wstring cfg = std::wstring(record.sPath) + L"plugin.cfg";
        FILE *file = fopen(OrvexMapPathA(OrvexWideToUtf8(cfg).c_str()).c_str(), "r");
        if (file == nullptr)
            continue;
        if (ParseFile(file, record))
        {
            try
            {
                push_back(record);
            }
            catch (const std::bad_alloc &)
            {
            }
        }
        fclose(file);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

bool NuqPluginsInFS::ParseFile(FILE *file, PluginDescriptionRecord &record)
{
    m_bIsVersionParsed = false;
    m_bIsAPIVersionParsed = false;
    char line[kPluginPathUnits];
    while (fgets(line, sizeof(line), file) != nullptr)
    {
        char *eq = strchr(line, '=');
        if (eq == nullptr)
            continue;
        *eq = '\0';
        const char *key = line;
        char *value = eq + 1;
        value[strcspn(value, "\r\n")] = '\0';
        if (strstr(key, "PluginVersion") != nullptr)
        {
            int v = 0;
            if (sscanf(value, "%d", &v) != 1 || (v & 0xFFFF) == 0)
                return false;
            record.params.PluginVersion = static_cast<UINT16>(v);
            m_bIsVersionParsed = true;
        }
        else if (strstr(key, "APIVersion") != nullptr)
        {
            int v = 0;
            if (sscanf(value, "%d", &v) != 1)
                return false;
            record.params.APIVersion.Major = static_cast<UINT16>(static_cast<UINT32>(v) >> 8);
            record.params.APIVersion.Minor = static_cast<UINT16>(v & 0xFF);
            m_bIsAPIVersionParsed = true;
        }
        else if (strstr(key, "FileName64") != nullptr)
        {
            char *open = strchr(value, '"');
            char *close = open != nullptr ? strchr(open + 1, '"') : nullptr;
            if (close == nullptr)
                return false;
            *close = '\0';
            const std::wstring name = OrvexUtf8ToWide(open + 1);
            // The path, the name and the terminator must all fit.
            if (wcslen(record.sPath) + name.size() >= kPluginPathUnits)
                return false;
            if (name.find_first_of(L"\\/") != std::wstring::npos)
                return false;
            wcscat(record.sPath, name.c_str());
        }
    }
    return m_bIsVersionParsed && m_bIsAPIVersionParsed && record.sPath[0] != L'\0';
}

bool VerifyPlugin(const nuqPlugin &plugin, const PluginDescriptionRecord &record, nuqPluginParams &reported)
{
    if (!plugin.PluginInit || !plugin.PluginClose || !plugin.GetPluginParam || !plugin.Execute ||
        !plugin.FreeResources || plugin.GetPluginParam(plugin.pthis, &reported) != NUQ_ERR_NONE)
        return false;
    if (!record.Default)
    {
        if (!record.onlyVersionRegistered &&
            (reported.CodecId != record.params.CodecId || reported.Type != record.params.Type))
            return false;
        if (!SameUID(reported.PluginUID, record.params.PluginUID) ||
            reported.PluginVersion != record.params.PluginVersion ||
            reported.APIVersion.Version != record.params.APIVersion.Version)
            return false;
    }
    else if (record.params.PluginVersion > reported.PluginVersion)
        return false;
    if (reported.Type == 0 || reported.Type > 6 || plugin.Codec == nullptr)
        return false;
    auto need = [&plugin](std::initializer_list<int> slots) {
        for (int s : slots)
            if (plugin.Codec[s] == nullptr)
                return false;
        return true;
    };
    if (reported.Type <= 3 && !need({0, 1, 2, 3, 4, 5}))
        return false;
    switch (reported.Type)
    {
    case 1:
        return need({7, 8, 9});
    case 2:
    case 6:
        return need({6});
    case 3:
        return need({10});
    case 4:
        return need({12});
    case 5:
        return need({7, 8});
    default:
        return true;
    }
}

NuqPluginFactory::~NuqPluginFactory()
{
    Close();
}

// The factory talks to its own session's runtime directly: it also runs while the session is being closed.
void NuqPluginFactory::Unregister(const FactoryRecord &record)
{
    void *slot = IsAudioType(record.params.Type) ? m_owner->callAudioTable[AUDIO_SLOT_NuqAudioUSER_Unregister]
                                                 : m_owner->callTable[VIDEO_SLOT_NuqVideoUSER_Unregister];
    if (slot != nullptr && m_owner->session != nullptr)
        reinterpret_cast<PFN_NuqVideoUSER_Unregister>(slot)(m_owner->session, record.params.Type);
}

nuqStatus NuqPluginFactory::Create(const PluginDescriptionRecord &record)
{
    if (!IsTrustedLibraryPath(record.sPath))
        return NUQ_ERR_UNKNOWN;
    HMODULE module = LoadLibraryQuiet(record.sPath);
    auto create = reinterpret_cast<PFN_CreatePlugin>(GetProcChecked(module, "CreatePlugin"));
    nuqPlugin plugin = {};
    nuqPluginParams reported = {};
    if (create == nullptr || create(record.params.PluginUID, &plugin) != NUQ_ERR_NONE ||
        !VerifyPlugin(plugin, record, reported))
    {
        FreeLibraryChecked(module);
        return NUQ_ERR_UNKNOWN;
    }
    void *slot = IsAudioType(record.params.Type) ? m_owner->callAudioTable[AUDIO_SLOT_NuqAudioUSER_Register]
                                                 : m_owner->callTable[VIDEO_SLOT_NuqVideoUSER_Register];
    nuqStatus st = slot == nullptr || m_owner->session == nullptr
                       ? NUQ_ERR_INVALID_HANDLE
                       : reinterpret_cast<PFN_NuqVideoUSER_Register>(slot)(m_owner->session, reported.Type, &plugin);
    if (st != NUQ_ERR_NONE)
    {
        FreeLibraryChecked(module);
        return st;
    }
    try
    {
        m_records.push_back({reported, module, plugin});
    }
    catch (const std::bad_alloc &)
    {
        FactoryRecord r = {reported, module, plugin};
        Unregister(r);
        FreeLibraryChecked(module);
        return NUQ_ERR_MEMORY_ALLOC;
    }
    return NUQ_ERR_NONE;
}

bool NuqPluginFactory::Destroy(const nuqPluginUID &uid)
{
    for (auto it = m_records.begin(); it != m_records.end(); ++it)
        if (SameUID(it->params.PluginUID, uid))
        {
            Unregister(*it);
            FreeLibraryChecked(it->module);
            m_records.erase(it);
            return true;
        }
    return false;
}

void NuqPluginFactory::Close()
{
    for (const FactoryRecord &r : m_records)
        Unregister(r);
    for (const FactoryRecord &r : m_records)
        FreeLibraryChecked(r.module);
    m_records.clear();
}

nuqStatus LoadVideoPlugin(nuqSession session, const nuqPluginUID *uid, UINT32 version)
{
    NUQ_DISP_HANDLE *h = HandleOf(session);
    if (h == nullptr || uid == nullptr)
        return NUQ_ERR_NULL_PTR;
    bool refused = false;
    for (const PluginDescriptionRecord &r : h->pluginHive)
        if (SameUID(r.params.PluginUID, *uid) && r.params.PluginVersion >= version)
        {
            nuqStatus st = h->pluginFactory.Create(r);
            if (st == NUQ_ERR_NONE)
                return st;
            refused |= st == NUQ_ERR_UNDEFINED_BEHAVIOR;
        }
    for (PluginDescriptionRecord &r : h->pluginHive)
        if (r.Default)
        {
            r.params.PluginUID = *uid;
            r.params.PluginVersion = static_cast<UINT16>(version);
            nuqStatus st = h->pluginFactory.Create(r);
            if (st == NUQ_ERR_NONE)
                return st;
            refused |= st == NUQ_ERR_UNDEFINED_BEHAVIOR;
        }
    return refused ? NUQ_ERR_UNDEFINED_BEHAVIOR : NUQ_ERR_NOT_FOUND;
}

nuqStatus LoadAudioPlugin(nuqSession session, const nuqPluginUID *uid, UINT32 version)
{
    NUQ_DISP_HANDLE *h = HandleOf(session);
    if (h == nullptr || uid == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (h->pluginHive.empty())
        return NUQ_ERR_NOT_FOUND;
    const PluginDescriptionRecord *lastDefault = nullptr;
    for (const PluginDescriptionRecord &r : h->pluginHive)
    {
        if (SameUID(r.params.PluginUID, *uid) && r.params.PluginVersion >= version)
            return h->pluginFactory.Create(r);
        if (r.Default)
            lastDefault = &r;
    }
    if (lastDefault == nullptr)
        return NUQ_ERR_NOT_FOUND;
    auto copy = std::make_unique<PluginDescriptionRecord>(*lastDefault);
    copy->params.PluginUID = *uid;
    copy->onlyVersionRegistered = true;
    copy->params.PluginVersion = static_cast<UINT16>(version);
    return h->pluginFactory.Create(*copy);
}

nuqStatus LoadVideoPluginFromPath(nuqSession session, const nuqPluginUID *uid, UINT32 version, const char *path,
                                  UINT32 length)
{
    NUQ_DISP_HANDLE *h = HandleOf(session);
    if (h == nullptr || uid == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (path == nullptr || length == 0 || length > INT32_MAX)
        return NUQ_ERR_NOT_FOUND;
    auto record = std::make_unique<PluginDescriptionRecord>();
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, static_cast<int>(length), record->sPath,
                                          kPluginPathUnits - 1);
    if (units <= 0)
        return NUQ_ERR_NOT_FOUND;
    record->sPath[units] = L'\0';
    // Only the dispatcher's own folder and the system folder hold plug-ins this system loads.
    if (!IsTrustedLibraryPath(record->sPath))
        return NUQ_ERR_NOT_FOUND;
    record->params.PluginUID = *uid;
    record->params.PluginVersion = static_cast<UINT16>(version);
    record->Default = true;
    return h->pluginFactory.Create(*record);
}

nuqStatus UnloadVideoPlugin(nuqSession session, const nuqPluginUID *uid)
{
    NUQ_DISP_HANDLE *h = HandleOf(session);
    if (h == nullptr || uid == nullptr)
        return NUQ_ERR_NULL_PTR;
    return h->pluginFactory.Destroy(*uid) ? NUQ_ERR_NONE : NUQ_ERR_NOT_FOUND;
}

nuqStatus UnloadAudioPlugin(nuqSession session, const nuqPluginUID *uid)
{
    return UnloadVideoPlugin(session, uid);
}

} // namespace Nuq
