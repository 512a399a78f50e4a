// The registry of the platform stand-in: an in-memory tree with the Win32 registry calls, loaded from and
// saved to Windows .reg text files.
//
// - Key and value names are case-insensitive and keep the spelling they were created with. Thread-safe.
// - HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes; HKLM\SYSTEM\CurrentControlSet is
//   HKLM\SYSTEM\ControlSet001; the 32/64-bit views are one tree.
// - Subkeys enumerate in name order (case-insensitive), values in the order they were created.
// - String values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are kept as UTF-16LE, as Windows keeps them, so .reg
//   files and binary reads see the Windows bytes. The W calls exchange wchar_t text and count its size as
//   Windows does: characters x sizeof(WCHAR), terminator included. The A calls exchange UTF-8 and count bytes.
// - A key handle opened without KEY_SET_VALUE refuses writes (ERROR_ACCESS_DENIED); a key deleted while open
//   answers ERROR_KEY_DELETED.
// - The machine registry: on first use the tree loads every $ORVEX_SYSROOT/registry/*.reg in name order
//   (OrvexRegSetAutoLoad(false) before first use keeps it empty for tests).
#pragma once

#include <platform/types.h>

#include <string>

typedef struct HKEY__ *HKEY;
typedef HKEY *PHKEY;
typedef ACCESS_MASK REGSAM;

#define ORVEX_PREDEFINED_HKEY(v)                                                                                       \
    (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(v)))))
#define HKEY_CLASSES_ROOT ORVEX_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER ORVEX_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE ORVEX_PREDEFINED_HKEY(0x80000002u)
#define HKEY_USERS ORVEX_PREDEFINED_HKEY(0x80000003u)
#define HKEY_CURRENT_CONFIG ORVEX_PREDEFINED_HKEY(0x80000005u)

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_WOW64_RES 0x0300u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE 0x00020019u
#define KEY_ALL_ACCESS 0x000F003Fu
#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define WRITE_DAC 0x00040000u
#define WRITE_OWNER 0x00080000u
#define MAXIMUM_ALLOWED 0x02000000u

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u
#define REG_OPTION_OPEN_LINK 0x00000008u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

#define RRF_RT_REG_NONE 0x00000001u
#define RRF_RT_REG_SZ 0x00000002u
#define RRF_RT_REG_EXPAND_SZ 0x00000004u
#define RRF_RT_REG_BINARY 0x00000008u
#define RRF_RT_REG_DWORD 0x00000010u
#define RRF_RT_REG_MULTI_SZ 0x00000020u
#define RRF_RT_REG_QWORD 0x00000040u
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
#define RRF_RT_ANY 0x0000FFFFu
#define RRF_SUBKEY_WOW6464KEY 0x00010000u
#define RRF_SUBKEY_WOW6432KEY 0x00020000u
#define RRF_NOEXPAND 0x10000000u
#define RRF_ZEROONFAILURE 0x20000000u

// Names longer than these are refused with ERROR_INVALID_PARAMETER, as on Windows.
#define ORVEX_REG_MAX_KEY_NAME 255
#define ORVEX_REG_MAX_VALUE_NAME 16383

extern "C" ORVEX_PLATFORM_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                                                      DWORD options, REGSAM desired,
                                                      const LPSECURITY_ATTRIBUTES security, PHKEY result,
                                                      LPDWORD disposition);
extern "C" ORVEX_PLATFORM_API LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass,
                                                      DWORD options, REGSAM desired,
                                                      const LPSECURITY_ATTRIBUTES security, PHKEY result,
                                                      LPDWORD disposition);
extern "C" ORVEX_PLATFORM_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired,
                                                    PHKEY result);
extern "C" ORVEX_PLATFORM_API LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired,
                                                    PHKEY result);
extern "C" ORVEX_PLATFORM_API LSTATUS RegCloseKey(HKEY key);

// Null data returns the size in *dataSize; too small a buffer gives ERROR_MORE_DATA with the size needed.
extern "C" ORVEX_PLATFORM_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                                                       LPBYTE data, LPDWORD dataSize);
extern "C" ORVEX_PLATFORM_API LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                                       LPBYTE data, LPDWORD dataSize);
// Type filter RRF_RT_*: a value of another type gives ERROR_UNSUPPORTED_TYPE. Strings are always terminated;
// REG_EXPAND_SZ is expanded and reported as REG_SZ unless RRF_NOEXPAND.
extern "C" ORVEX_PLATFORM_API LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags,
                                                   LPDWORD type, PVOID data, LPDWORD dataSize);
extern "C" ORVEX_PLATFORM_API LSTATUS RegGetValueA(HKEY key, LPCSTR subKey, LPCSTR valueName, DWORD flags, LPDWORD type,
                                                   PVOID data, LPDWORD dataSize);
extern "C" ORVEX_PLATFORM_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                                                     const BYTE *data, DWORD dataSize);
extern "C" ORVEX_PLATFORM_API LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                                                     const BYTE *data, DWORD dataSize);
extern "C" ORVEX_PLATFORM_API LSTATUS RegSetKeyValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD type,
                                                      LPCVOID data, DWORD dataSize);
extern "C" ORVEX_PLATFORM_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
extern "C" ORVEX_PLATFORM_API LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);
// RegDeleteKey refuses a key that has subkeys (ERROR_ACCESS_DENIED); RegDeleteTree removes the subkey with
// everything below it, or with a null subkey everything below and in the key itself.
extern "C" ORVEX_PLATFORM_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
extern "C" ORVEX_PLATFORM_API LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);
extern "C" ORVEX_PLATFORM_API LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD reserved);
extern "C" ORVEX_PLATFORM_API LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
extern "C" ORVEX_PLATFORM_API LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey);
// Enumeration as above. *nameLength counts characters: in, the buffer's size with
// the terminator; out, the name's length without it. ERROR_NO_MORE_ITEMS past the end.
extern "C" ORVEX_PLATFORM_API LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                                                    LPDWORD reserved, LPWSTR keyClass, LPDWORD classLength,
                                                    PFILETIME lastWriteTime);
extern "C" ORVEX_PLATFORM_API LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength,
                                                    LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// Longest names are in characters without the terminator; the longest data in bytes as the W calls count.
extern "C" ORVEX_PLATFORM_API LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved,
                                                       LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                                       LPDWORD values, LPDWORD maxValueNameLength,
                                                       LPDWORD maxValueLength, LPDWORD securityDescriptor,
                                                       PFILETIME lastWriteTime);
extern "C" ORVEX_PLATFORM_API LSTATUS RegFlushKey(HKEY key);

// --- Stand-in controls ---

// Reads a .reg file ("Windows Registry Editor Version 5.00" or "REGEDIT4"; UTF-16LE with BOM, or UTF-8 with
// or without BOM; CRLF or LF) into the tree. A malformed line gives ERROR_INVALID_DATA and a message naming
// the file and line in *message (and in the trace sink); the lines before it stay applied, the rest of the
// file is still read. A missing file gives ERROR_FILE_NOT_FOUND. Paths are mapped as files.h maps them.
ORVEX_PLATFORM_API LSTATUS OrvexRegLoadFile(const char *path, std::string *message = nullptr);
// The same for .reg text in memory (the bytes of a file); sourceName names it in messages.
ORVEX_PLATFORM_API LSTATUS OrvexRegLoadText(const std::string &bytes, const char *sourceName = "<text>",
                                            std::string *message = nullptr);
// Writes the key at rootKeyPath ("HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{...}"; HKLM, HKCU, HKCR
// are accepted) and everything below it: UTF-8 without BOM, CRLF, the 5.00 header. A key that does not exist
// gives ERROR_FILE_NOT_FOUND and writes no file.
ORVEX_PLATFORM_API LSTATUS OrvexRegSaveFile(const char *path, const char *rootKeyPath);
ORVEX_PLATFORM_API LSTATUS OrvexRegSaveText(const char *rootKeyPath, std::string *text);
// Empties the tree. Open handles to removed keys answer ERROR_KEY_DELETED.
ORVEX_PLATFORM_API void OrvexRegReset();
// Loads $ORVEX_SYSROOT/registry/*.reg in name order now (also when the tree was loaded before); returns the
// first failure, ERROR_SUCCESS when every file loaded (also when there is no such folder).
ORVEX_PLATFORM_API LSTATUS OrvexRegLoadSystem(std::string *message = nullptr);
ORVEX_PLATFORM_API void OrvexRegSetAutoLoad(bool enabled);
