// System information of the platform stand-in: clocks, processor and page size, environment variables, the
// process heap and text conversion between wide (wchar_t) and UTF-8 text.
#pragma once

#include <platform/types.h>

#include <string>

// The performance counter runs at 10 MHz (100 ns ticks), as on current Windows systems.
extern "C" ORVEX_PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER *count);
extern "C" ORVEX_PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency);
// Milliseconds since an arbitrary start; the 32-bit form wraps after 49.7 days.
extern "C" ORVEX_PLATFORM_API DWORD GetTickCount();
extern "C" ORVEX_PLATFORM_API ULONGLONG GetTickCount64();
// 100 ns intervals since 1601-01-01 UTC.
extern "C" ORVEX_PLATFORM_API void GetSystemTimeAsFileTime(LPFILETIME time);

typedef struct _SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

extern "C" ORVEX_PLATFORM_API void GetSystemTime(LPSYSTEMTIME time);
extern "C" ORVEX_PLATFORM_API void GetLocalTime(LPSYSTEMTIME time);

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12

typedef struct _SYSTEM_INFO
{
    union {
        DWORD dwOemId;
        struct
        {
            WORD wProcessorArchitecture;
            WORD wReserved;
        } s;
    } u;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

extern "C" ORVEX_PLATFORM_API void GetSystemInfo(LPSYSTEM_INFO info);
extern "C" ORVEX_PLATFORM_API void GetNativeSystemInfo(LPSYSTEM_INFO info);

// Environment variables of the process. Get: the length without the terminator when the value fits, else the
// size needed including the terminator (buffer untouched); 0 with ERROR_ENVVAR_NOT_FOUND when not set.
// Set with a null value removes the variable.
extern "C" ORVEX_PLATFORM_API DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
extern "C" ORVEX_PLATFORM_API DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
extern "C" ORVEX_PLATFORM_API BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
extern "C" ORVEX_PLATFORM_API BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
// Replaces each %NAME% by the variable's value; a variable the process does not have keeps its %NAME% text.
// The Windows folders that a Linux process lacks (%ProgramData%, %SystemRoot%, %windir%, %SystemDrive%,
// %ProgramFiles%, %ProgramW6432%, %CommonProgramFiles%, %ALLUSERSPROFILE%) expand to their Windows form
// ("C:\ProgramData", "C:\Windows", ...), which the file calls map onto the system root (files.h).
// Returns the size needed including the terminator; the text is written only when it fits.
extern "C" ORVEX_PLATFORM_API DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
extern "C" ORVEX_PLATFORM_API DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size);
// The system folder "C:\Windows\System32" (mapped onto the system root like every path). Returns the length
// without the terminator; too small a buffer (or none) receives nothing and the size needed with the terminator.
extern "C" ORVEX_PLATFORM_API UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
extern "C" ORVEX_PLATFORM_API UINT GetSystemDirectoryA(LPSTR buffer, UINT size);

// The process heap.
#define HEAP_NO_SERIALIZE 0x00000001u
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u
extern "C" ORVEX_PLATFORM_API HANDLE GetProcessHeap();
extern "C" ORVEX_PLATFORM_API LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
extern "C" ORVEX_PLATFORM_API LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, SIZE_T bytes);
extern "C" ORVEX_PLATFORM_API BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory);
extern "C" ORVEX_PLATFORM_API SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID memory);

// Whole pages of the system's for a block of `bytes` (rounded up to pages, one page for 0), zeroed, outside the
// process heap, so that freeing the block gives its memory back to the system at once, as the Windows heap does
// with its large blocks; null when the system has none to give. The stand-in's large media buffers and the
// simulated devices' memory lie there.
#define ORVEX_SYSTEM_PAGE_SIZE 4096u
extern "C" ORVEX_PLATFORM_API void *OrvexSystemPages(SIZE_T bytes);
// Gives back a block OrvexSystemPages made for the same byte count.
extern "C" ORVEX_PLATFORM_API void OrvexFreeSystemPages(void *pages, SIZE_T bytes);

// Text conversion. The ANSI code page of the stand-in is UTF-8, so CP_ACP and CP_UTF8 behave alike.
#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u
// A length of -1 converts up to and including the terminator. A zero output size returns the size needed.
// Too small an output gives 0 with ERROR_INSUFFICIENT_BUFFER; invalid input with the ERR flag, 0 with
// ERROR_NO_UNICODE_TRANSLATION; otherwise invalid bytes become U+FFFD.
extern "C" ORVEX_PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH source, int sourceLength,
                                                      LPWSTR destination, int destinationLength);
extern "C" ORVEX_PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH source, int sourceLength,
                                                      LPSTR destination, int destinationLength, LPCCH defaultChar,
                                                      LPBOOL usedDefaultChar);
#define ERROR_NO_UNICODE_TRANSLATION 1113L

// Stand-in helpers for C++ callers: UTF-8 <-> wide text (null gives empty text; invalid input becomes U+FFFD).
ORVEX_PLATFORM_API std::string OrvexWideToUtf8(const wchar_t *text);
ORVEX_PLATFORM_API std::string OrvexWideToUtf8(const std::wstring &text);
ORVEX_PLATFORM_API std::wstring OrvexUtf8ToWide(const char *text);
ORVEX_PLATFORM_API std::wstring OrvexUtf8ToWide(const std::string &text);
