#include "common/librarybinding.h"

#include "cipr/ka_cipr_file.h"
#include "common/Tracing.h"

#include <platform/sysinfo.h>

#include <cwchar>

namespace
{
bool IsSeparator(WCHAR c)
{
    return c == L'\\' || c == L'/';
}
} // namespace

bool JoinLibraryPath(WCHAR *path, size_t capacity, const WCHAR *folder, const WCHAR *fileName)
{
    if (path == nullptr || capacity == 0)
        return false;
    path[0] = L'\0';
    if (folder == nullptr || fileName == nullptr || folder[0] == L'\0' || fileName[0] == L'\0')
        return false;
    const size_t folderLength = wcslen(folder);
    const bool needSeparator = !IsSeparator(folder[folderLength - 1]);
    const size_t nameLength = wcslen(fileName);
    const size_t total = folderLength + (needSeparator ? 1 : 0) + nameLength;
    if (total >= capacity)
        return false;
    wmemcpy(path, folder, folderLength);
    size_t at = folderLength;
    if (needSeparator)
        path[at++] = L'\\';
    wmemcpy(path + at, fileName, nameLength);
    path[total] = L'\0';
    return true;
}

bool GetModuleFolder(HMODULE module, WCHAR *folder, UINT32 capacity)
{
    if (folder == nullptr || capacity == 0)
        return false;
    const DWORD length = GetModuleFileNameW(module, folder, capacity);
    if (length == 0 || length >= capacity)
    {
        folder[0] = L'\0';
        return false;
    }
    folder[length] = L'\0';
    WCHAR *cut = nullptr;
    for (WCHAR *p = folder; *p != L'\0'; ++p)
        if (IsSeparator(*p))
            cut = p;
    if (cut == nullptr)
    {
        folder[0] = L'\0';
        return false;
    }
    cut[1] = L'\0';
    return true;
}

bool IsFullLibraryPath(const WCHAR *path)
{
    if (path == nullptr || path[0] == L'\0')
        return false;
    const bool letter = (path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z');
    if (letter && path[1] == L':')
        return IsSeparator(path[2]);
    if (wcsncmp(path, L"\\\\?\\", 4) == 0)
        return path[4] != L'\0';
    // Rooted on the current drive; two separators name a network share.
    return IsSeparator(path[0]) && !IsSeparator(path[1]) && path[1] != L'\0';
}

HMODULE LoadLibraryByFullPath(const WCHAR *path)
{
    if (!IsFullLibraryPath(path))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryExW(path, nullptr, kLibraryImportSearch);
}

bool GetSystemModuleFolder(WCHAR *folder, UINT32 capacity)
{
    if (folder == nullptr || capacity == 0)
        return false;
    folder[0] = L'\0';
    const char *narrow = ka_cipr_module_folder();
    if (narrow[0] == '\0' || MultiByteToWideChar(CP_ACP, 0, narrow, -1, folder, static_cast<int>(capacity)) <= 0)
    {
        folder[0] = L'\0';
        return false;
    }
    return true;
}

HRESULT BindModuleRows(HMODULE module, const LibraryBindingRow *rows, size_t count)
{
    if (rows == nullptr && count != 0)
        return E_POINTER;
    const auto clear = [&] {
        for (size_t j = 0; j < count; ++j)
            if (rows[j].destination != nullptr)
                *rows[j].destination = nullptr;
    };
    if (module == nullptr)
    {
        clear();
        return E_FAIL;
    }
    for (size_t i = 0; i < count; ++i)
    {
        void *entry = reinterpret_cast<void *>(GetProcAddress(module, rows[i].name));
        if (entry == nullptr && rows[i].required)
        {
            DmftTrace(DMFT_TRACE_ERROR, "library binding: no %s", rows[i].name);
            clear();
            return E_FAIL;
        }
        if (rows[i].destination != nullptr)
            *rows[i].destination = entry;
    }
    return S_OK;
}

HRESULT BindLibraryInFolder(const WCHAR *folder, const WCHAR *fileName, const LibraryBindingRow *rows, size_t count,
                            HMODULE *module)
{
    if (module == nullptr || (rows == nullptr && count != 0))
        return E_POINTER;
    *module = nullptr;
    for (size_t i = 0; i < count; ++i)
        if (rows[i].destination != nullptr)
            *rows[i].destination = nullptr;
    WCHAR path[MAX_PATH];
    if (!JoinLibraryPath(path, MAX_PATH, folder, fileName))
    {
        DmftTrace(DMFT_TRACE_ERROR, "library binding: no path for %ls", fileName != nullptr ? fileName : L"(null)");
        return E_FAIL;
    }
    HMODULE loaded = LoadLibraryByFullPath(path);
    if (loaded == nullptr)
    {
        DmftTrace(DMFT_TRACE_INFO, "library binding: %ls not loaded (error %u)", path,
                  static_cast<unsigned>(GetLastError()));
        return E_FAIL;
    }
    if (FAILED(BindModuleRows(loaded, rows, count)))
    {
        DmftTrace(DMFT_TRACE_ERROR, "library binding: %ls lacks a required name", fileName);
        FreeLibrary(loaded);
        return E_FAIL;
    }
    *module = loaded;
    return S_OK;
}

HRESULT BindModuleLibrary(const WCHAR *fileName, const LibraryBindingRow *rows, size_t count, HMODULE *module)
{
    WCHAR folder[MAX_PATH];
    if (!GetSystemModuleFolder(folder, MAX_PATH))
    {
        if (module != nullptr)
            *module = nullptr;
        DmftTrace(DMFT_TRACE_ERROR, "library binding: the module's folder is unknown");
        return E_FAIL;
    }
    return BindLibraryInFolder(folder, fileName, rows, count, module);
}
