// Files of the platform stand-in: Windows paths mapped onto the system root, and the Win32 file calls.
//
// Mapping (OrvexMapPathW / OrvexMapPathA, used by every file call of the stand-in):
// - "%NAME%" is not expanded, as Windows expands it only in ExpandEnvironmentStrings (sysinfo.h): a path that
//   holds one is taken as it stands, so "%ProgramData%\x" is a relative path;
// - "X:\a\b", "X:/a/b" and "\\?\X:\a" become $ORVEX_SYSROOT/x/a/b (drive letter lower-case);
// - a path starting with a single "\" is rooted on drive c;
// - a network path "\\server\share\a" (or "\\?\UNC\server\share\a") becomes $ORVEX_SYSROOT/unc/server/share/a;
// - ".." never climbs above the drive or the share;
// - '\' separators become '/', repeated separators collapse, "." components are dropped;
// - below the system root every component that exists is found case-insensitively, as on Windows; the
//   components that do not exist yet keep their spelling;
// - relative and host-absolute paths ("/tmp/x", "out/log.txt") keep their text apart from separators, so
//   tests can work in temporary folders.
// ORVEX_SYSROOT defaults to "<current directory>/sysroot"; OrvexSetSysRoot overrides both for the process.
#pragma once

#include <platform/sync.h>
#include <platform/types.h>

#include <string>

ORVEX_PLATFORM_API std::string OrvexSysRoot();
// Null or empty text returns to ORVEX_SYSROOT / the default.
ORVEX_PLATFORM_API void OrvexSetSysRoot(const char *hostPath);
ORVEX_PLATFORM_API std::string OrvexMapPathW(LPCWSTR path);
ORVEX_PLATFORM_API std::string OrvexMapPathA(LPCSTR path);

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
// The right to delete the file through its handle (SetFileInformationByHandle, FileDispositionInfo).
#define DELETE 0x00010000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
// The link itself, never what it points to: CreateFile on a symbolic link with this flag fails (the stand-in
// cannot open a link as a file) and CREATE_NEW on any link fails with ERROR_FILE_EXISTS.
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define FILE_NAME_NORMALIZED 0x0u
#define VOLUME_NAME_DOS 0x0u
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

// Directories. CreateDirectory makes one level: ERROR_ALREADY_EXISTS when it exists, ERROR_PATH_NOT_FOUND
// when the parent does not. The security descriptor of the attributes (security.h) is kept with the folder for
// GetFileSecurity; without one the folder inherits its parent's rights and has no descriptor of its own.
// GetFileAttributes of a symbolic link (to a file or a folder) carries FILE_ATTRIBUTE_REPARSE_POINT.
extern "C" ORVEX_PLATFORM_API BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
extern "C" ORVEX_PLATFORM_API BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes);
extern "C" ORVEX_PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR path);
extern "C" ORVEX_PLATFORM_API BOOL RemoveDirectoryA(LPCSTR path);
extern "C" ORVEX_PLATFORM_API DWORD GetFileAttributesW(LPCWSTR path);
extern "C" ORVEX_PLATFORM_API DWORD GetFileAttributesA(LPCSTR path);
extern "C" ORVEX_PLATFORM_API BOOL DeleteFileW(LPCWSTR path);
extern "C" ORVEX_PLATFORM_API BOOL DeleteFileA(LPCSTR path);
extern "C" ORVEX_PLATFORM_API BOOL PathFileExistsW(LPCWSTR path);
extern "C" ORVEX_PLATFORM_API BOOL PathFileExistsA(LPCSTR path);

// Files. The handle is one of sync.h's handles (CloseHandle closes it); failure gives INVALID_HANDLE_VALUE.
// OPEN_ALWAYS and CREATE_ALWAYS on an existing file set ERROR_ALREADY_EXISTS as on Windows.
extern "C" ORVEX_PLATFORM_API HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode,
                                                 LPSECURITY_ATTRIBUTES attributes, DWORD creationDisposition,
                                                 DWORD flagsAndAttributes, HANDLE templateFile);
extern "C" ORVEX_PLATFORM_API HANDLE CreateFileA(LPCSTR path, DWORD desiredAccess, DWORD shareMode,
                                                 LPSECURITY_ATTRIBUTES attributes, DWORD creationDisposition,
                                                 DWORD flagsAndAttributes, HANDLE templateFile);
// Synchronous only: an OVERLAPPED's offset is honoured, its event is set when the transfer is done.
extern "C" ORVEX_PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                                            LPOVERLAPPED overlapped);
extern "C" ORVEX_PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                                             LPOVERLAPPED overlapped);
extern "C" ORVEX_PLATFORM_API BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
extern "C" ORVEX_PLATFORM_API DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
extern "C" ORVEX_PLATFORM_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                                                    DWORD moveMethod);
extern "C" ORVEX_PLATFORM_API BOOL SetEndOfFile(HANDLE file);
extern "C" ORVEX_PLATFORM_API BOOL FlushFileBuffers(HANDLE file);
// The path of the open file with every link resolved: "\\?\C:\..." below the system root, the host path
// elsewhere. The length without the terminator; a buffer too small gets nothing and the needed size with it.
extern "C" ORVEX_PLATFORM_API DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR path, DWORD size, DWORD flags);
extern "C" ORVEX_PLATFORM_API DWORD GetFinalPathNameByHandleA(HANDLE file, LPSTR path, DWORD size, DWORD flags);

// Information set through a file handle; only the disposition is kept. DeleteFile TRUE deletes the very file the
// handle has open, whatever its name or the folders on the way to it have become since it was opened (a name in
// its place, or a folder swapped for a link, is never touched); the handle needs DELETE (or GENERIC_ALL) access,
// else ERROR_ACCESS_DENIED. Windows removes the name when the last handle closes; the stand-in removes it at once
// (so a disposition cannot be taken back: FALSE after TRUE gives ERROR_NOT_SUPPORTED). A file the stand-in cannot
// reach without following a link gives ERROR_ACCESS_DENIED and stays. Another class gives ERROR_NOT_SUPPORTED, a
// buffer smaller than the record ERROR_BAD_LENGTH.
typedef enum _FILE_INFO_BY_HANDLE_CLASS
{
    FileBasicInfo = 0,
    FileStandardInfo = 1,
    FileNameInfo = 2,
    FileRenameInfo = 3,
    FileDispositionInfo = 4,
} FILE_INFO_BY_HANDLE_CLASS;
typedef struct _FILE_DISPOSITION_INFO
{
    BOOLEAN DeleteFile;
} FILE_DISPOSITION_INFO, *PFILE_DISPOSITION_INFO;
extern "C" ORVEX_PLATFORM_API BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS informationClass,
                                                              LPVOID information, DWORD size);

// Directory listing: "*" and "?" in the last component, matched case-insensitively; "." and ".." are listed
// for a folder as on Windows. The find handle is closed by FindClose only.
typedef struct _WIN32_FIND_DATAW
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

extern "C" ORVEX_PLATFORM_API HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
extern "C" ORVEX_PLATFORM_API BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
extern "C" ORVEX_PLATFORM_API BOOL FindClose(HANDLE find);
