// Libraries the system loads at run time: paths are always full paths (a folder the system chose, its separator,
// the file name), never bare names the loader would search for; a binding is a table of {name, required} rows
// with one destination each, so a library is described by its rows and not by a loader of its own.
#pragma once

#include <platform/module.h>

#include <cstddef>

// Folder (ending with a separator or not) + file name into path; false, with an empty path, when it does not fit
// or either part is missing. A folder without a final separator gets a backslash.
bool JoinLibraryPath(WCHAR *path, size_t capacity, const WCHAR *folder, const WCHAR *fileName);

// The folder of a module's file, with its final separator; false (and an empty folder) when unknown or too long.
bool GetModuleFolder(HMODULE module, WCHAR *folder, UINT32 capacity);

// True for a path no loader resolves against the current folder or a search path: a drive and ":\" (C:\x.dll, also
// C:/x.dll), the \\?\ form, or a path rooted on the current drive (\x.dll, /x.dll: the form of the host's own
// module paths). A bare name, a relative path (dir\x.dll, ..\x.dll), a drive-relative one (C:x.dll) and a network
// path (\\server\x.dll) are not.
bool IsFullLibraryPath(const WCHAR *path);
// The search of a library's own imports: the library's folder and the system folder, never the standard path.
constexpr DWORD kLibraryImportSearch = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
// Loads a library named by a full path (IsFullLibraryPath), its imports searched as kLibraryImportSearch says;
// any other path is refused with ERROR_INVALID_PARAMETER so that the platform's search of other folders can never
// apply.
HMODULE LoadLibraryByFullPath(const WCHAR *path);

struct LibraryBindingRow
{
    const char *name;
    bool required;
    // Receives the entry, or null when the library has no such name.
    void **destination;
};

// Fills every row from a module already loaded: E_FAIL (every destination null) when the module is null or a
// required row is missing. The module's reference stays with the caller.
HRESULT BindModuleRows(HMODULE module, const LibraryBindingRow *rows, size_t count);

// Loads fileName ("x.dll") from the folder of the module that holds the system's code and fills every row.
// E_FAIL when the path cannot be formed, the library does not load (GetLastError tells why) or a required row is
// missing; every destination is null and the module freed then. On success *module holds the new reference.
HRESULT BindModuleLibrary(const WCHAR *fileName, const LibraryBindingRow *rows, size_t count, HMODULE *module);
// The same for a library in the given folder.
HRESULT BindLibraryInFolder(const WCHAR *folder, const WCHAR *fileName, const LibraryBindingRow *rows, size_t count,
                            HMODULE *module);
// The folder of the module that holds the system's code, widened; false when unknown.
bool GetSystemModuleFolder(WCHAR *folder, UINT32 capacity);
