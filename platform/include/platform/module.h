// Modules of the platform stand-in: shared libraries loaded by their Windows names, over the dynamic loader.
//
// An HMODULE is the load address of the module's image, as on Windows. A Windows-style name "x.dll" or
// "c:\dir\x.dll" is looked up as "x.so": in the folder given with the name (mapped as files.h maps paths) and
// only there; a bare name, as Windows searches for it, in the folder of the executable, else in the folder set
// with SetDllDirectory, else in the system folder, else on the path: the folders added with
// OrvexModuleAddSearchDir, then the host's library path. As on Windows, the folder of the module that calls
// LoadLibrary is not searched: a library that wants one beside itself names it by full path. LoadLibraryEx's
// LOAD_LIBRARY_SEARCH_* flags limit the search to the folders they name, without the path. A library's own
// imports are searched as Windows searches them: without search flags in the executable's folder, the
// SetDllDirectory folder, the system folder and the path (the library's own folder only when it is one of these);
// with them only in the folders they name, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR being the library's own folder (a flag
// that needs a full path: a bare name gives ERROR_INVALID_PARAMETER). An import found in none of those folders is
// left to the host's loader (the host's own libraries). A name ending in
// ".so" is taken as it stands. The platform's system libraries ("dxgi.dll",
// "cfgmgr32.dll"; there is no "d3d9.dll") are found as files of the system folder (sysinfo.h
// GetSystemDirectoryW), by full path or by bare name.
//
// DllMain: a library puts ORVEX_DLL_ENTRY(DllMain) in one of its source files. Its DllMain then runs with
// DLL_PROCESS_ATTACH when the library is loaded and with DLL_PROCESS_DETACH when it is unloaded (reserved
// argument null on FreeLibrary, non-null at process exit), with the library's own HMODULE. DllMain needs no
// export. An attach that returns FALSE makes LoadLibrary fail with ERROR_DLL_INIT_FAILED after the detach.
#pragma once

#include <platform/types.h>

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020u
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040u
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100u
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200u
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000u

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

typedef BOOL(WINAPI *PDLL_MAIN)(HINSTANCE module, DWORD reason, LPVOID reserved);

// Failure: NULL with ERROR_MOD_NOT_FOUND (no such file), ERROR_BAD_FORMAT (not loadable), ERROR_DLL_INIT_FAILED.
extern "C" ORVEX_PLATFORM_API HMODULE LoadLibraryW(LPCWSTR name);
extern "C" ORVEX_PLATFORM_API HMODULE LoadLibraryA(LPCSTR name);
extern "C" ORVEX_PLATFORM_API HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
extern "C" ORVEX_PLATFORM_API HMODULE LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags);
// NULL with ERROR_PROC_NOT_FOUND. Cast the result to the function's type.
extern "C" ORVEX_PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
extern "C" ORVEX_PLATFORM_API BOOL FreeLibrary(HMODULE module);
extern "C" ORVEX_PLATFORM_API void FreeLibraryAndExitThread(HMODULE module, DWORD exitCode);

// The full host path of the module's file (the executable for null). Success returns the length without the
// terminator; too small a buffer receives size - 1 characters and a terminator, returns size and sets
// ERROR_INSUFFICIENT_BUFFER; an unknown module gives 0 with ERROR_MOD_NOT_FOUND.
extern "C" ORVEX_PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
extern "C" ORVEX_PLATFORM_API DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
// A loaded module by its file name ("x.dll", "x.so" or a full path), or the executable for null.
extern "C" ORVEX_PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR name);
extern "C" ORVEX_PLATFORM_API HMODULE GetModuleHandleA(LPCSTR name);
// FROM_ADDRESS: name is an address inside the module. Without UNCHANGED_REFCOUNT the module gains a
// reference, released with FreeLibrary.
extern "C" ORVEX_PLATFORM_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE *module);
extern "C" ORVEX_PLATFORM_API BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE *module);
extern "C" ORVEX_PLATFORM_API BOOL DisableThreadLibraryCalls(HMODULE module);
// One extra search folder (null or empty clears it), as Windows keeps one.
extern "C" ORVEX_PLATFORM_API BOOL SetDllDirectoryW(LPCWSTR path);
extern "C" ORVEX_PLATFORM_API BOOL SetDllDirectoryA(LPCSTR path);

// --- Stand-in controls ---

// Adds a host folder to the path searched for bare names, after the system folder (tests put their helper
// libraries there).
ORVEX_PLATFORM_API void OrvexModuleAddSearchDir(const char *hostDir);
ORVEX_PLATFORM_API void OrvexModuleClearSearchDirs();
// The module that contains the address, without a reference; null when none does.
ORVEX_PLATFORM_API HMODULE OrvexModuleFromAddress(const void *address);
// For a detach: false when FreeLibrary on this thread unloads the module, true when the process exits.
ORVEX_PLATFORM_API bool OrvexModuleProcessTerminating();
// Called by ORVEX_DLL_ENTRY; not for direct use.
ORVEX_PLATFORM_API void OrvexModuleAttached(HMODULE module, BOOL result);
// Called by ORVEX_DLL_ENTRY while the library's initializers run: true when a LoadLibrary on this thread is
// loading it and will call the entry's attach once every static object of the library is built.
ORVEX_PLATFORM_API bool OrvexModuleDeferAttach(HMODULE module, PDLL_MAIN entry);

#define ORVEX_DLL_ENTRY(dllMain)                                                                                       \
    namespace                                                                                                          \
    {                                                                                                                  \
    __attribute__((constructor)) void OrvexDllEntryAttach()                                                            \
    {                                                                                                                  \
        HMODULE self = OrvexModuleFromAddress(reinterpret_cast<const void *>(&OrvexDllEntryAttach));                   \
        if (!OrvexModuleDeferAttach(self, &dllMain))                                                                   \
            OrvexModuleAttached(self, dllMain(static_cast<HINSTANCE>(self), DLL_PROCESS_ATTACH, nullptr));             \
    }                                                                                                                  \
    __attribute__((destructor)) void OrvexDllEntryDetach()                                                             \
    {                                                                                                                  \
        HMODULE self = OrvexModuleFromAddress(reinterpret_cast<const void *>(&OrvexDllEntryDetach));                   \
        dllMain(static_cast<HINSTANCE>(self), DLL_PROCESS_DETACH,                                                      \
                OrvexModuleProcessTerminating() ? reinterpret_cast<LPVOID>(1) : nullptr);                              \
    }                                                                                                                  \
    }
