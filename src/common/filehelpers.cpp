#include "common/filehelpers.h"

#include "common/Tracing.h"

#include "cipr/ka_cipr_dumpfile.h"

#include <platform/files.h>
#include <platform/sync.h>

#include <cstdio>

namespace
{

constexpr size_t kMaxTreePath = 256;

// The wide paths of the dumps are plain ASCII: anything else is refused rather than guessed.
bool Narrow(const WCHAR *path, char (&out)[kMaxTreePath])
{
    size_t i = 0;
    for (; path[i] != 0; ++i)
    {
        if (i + 1 >= kMaxTreePath || path[i] > 0x7F)
            return false;
        out[i] = static_cast<char>(path[i]);
    }
    out[i] = '\0';
    return true;
}

HRESULT WriteWholeFile(const WCHAR *fileName, const void *data, DWORD size)
{
    char name[kMaxTreePath];
    if (!Narrow(fileName, name))
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    // A new file at the very path named: an existing file or a link planted at the name is never overwritten.
    FILE *file = ka_cipr_dump_open(name, false);
    if (file == nullptr)
    {
        const DWORD error = GetLastError();
        return HRESULT_FROM_WIN32(error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED);
    }
    // A failed write leaves no part of the buffer behind: the file goes through its own handle, never by its name.
    return ka_cipr_dump_close(file, std::fwrite(data, 1, size, file) == size) ? S_OK
                                                                              : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

} // namespace

bool CreateDirectoryTreeA(const char *path)
{
    return ka_cipr_create_file_folders(path);
}

bool CreateDirectoryTreeW(const WCHAR *path)
{
    char name[kMaxTreePath];
    return path != nullptr && Narrow(path, name) && ka_cipr_create_file_folders(name);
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
