#include "common/filehelpers.h"

#include "common/Tracing.h"

#include <platform/files.h>
#include <platform/sync.h>

#include <cstring>
#include <cwchar>

namespace
{

constexpr size_t kMaxTreePath = 256;

size_t Length(const char *text)
{
    return std::strlen(text);
}
size_t Length(const WCHAR *text)
{
    return std::wcslen(text);
}
DWORD Attributes(const char *path)
{
    return GetFileAttributesA(path);
}
DWORD Attributes(const WCHAR *path)
{
    return GetFileAttributesW(path);
}
BOOL MakeDirectory(const char *path)
{
    return CreateDirectoryA(path, nullptr);
}
BOOL MakeDirectory(const WCHAR *path)
{
    return CreateDirectoryW(path, nullptr);
}

template <class Char> bool CreateDirectoryTree(const Char *path)
{
    if (path == nullptr)
        return false;
    const size_t length = Length(path);
    if (length >= kMaxTreePath)
        return false;
    size_t slash = length;
    while (slash > 0 && path[slash - 1] != Char('\\'))
        --slash;
    if (slash == 0)
        return false;
    Char parent[kMaxTreePath];
    std::memcpy(parent, path, (slash - 1) * sizeof(Char));
    parent[slash - 1] = Char(0);
    if (Attributes(parent) != INVALID_FILE_ATTRIBUTES)
        return true;
    if (!CreateDirectoryTree(parent))
        return false;
    // Another writer may have made it in between; that is success too.
    return MakeDirectory(parent) != FALSE || GetLastError() == ERROR_ALREADY_EXISTS;
}

HRESULT LastErrorResult()
{
    const DWORD error = GetLastError();
    return static_cast<LONG>(error) <= 0 ? static_cast<HRESULT>(error) : HRESULT_FROM_WIN32(error);
}

HRESULT WriteWholeFile(const WCHAR *fileName, const void *data, DWORD size)
{
    HANDLE file = CreateFileW(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return LastErrorResult();
    DWORD written = 0;
    HRESULT hr = S_OK;
    if (!WriteFile(file, data, size, &written, nullptr))
        hr = LastErrorResult();
    else if (written != size)
        hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    CloseHandle(file);
    if (FAILED(hr))
        DeleteFileW(fileName);
    return hr;
}

} // namespace

bool CreateDirectoryTreeA(const char *path)
{
    return CreateDirectoryTree(path);
}

bool CreateDirectoryTreeW(const WCHAR *path)
{
    return CreateDirectoryTree(path);
}

HRESULT DumpBufferToFile(const WCHAR *fileName, const void *data, DWORD size)
{
    if (fileName == nullptr || data == nullptr || size == 0)
        return E_POINTER;
    HRESULT hr = WriteWholeFile(fileName, data, size);
    if (SUCCEEDED(hr))
        DmftTrace(DMFT_TRACE_INFO, "DumpBufferToFile wrote %lu bytes to %ls", static_cast<unsigned long>(size),
                  fileName);
    return hr;
}

HRESULT SaveBufferToFile(const WCHAR *fileName, const void *data, DWORD size)
{
    if (fileName == nullptr || data == nullptr || size == 0)
        return E_INVALIDARG;
    return WriteWholeFile(fileName, data, size);
}
