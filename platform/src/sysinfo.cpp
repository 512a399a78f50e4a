/*
 * Provides Windows-style system services on top of Linux: clocks, system information, environment
 * variables, heap and page allocation, and text conversion. Conversions pass through one pair of
 * UTF-8 routines, which either reject bad input or replace it, depending on the caller. The
 * environment calls use them to reach the process's narrow environment, with reads and writes
 * under one shared lock. Expansion of %NAME% additionally falls back to a table of usual Windows
 * folders. Calls that fill a caller's buffer report the needed size when it is too small.
 */
#include <platform/sysinfo.h>

#include <platform/fault_injection.h>
#include <platform/sysinfo_testhooks.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <cstdint>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
// Environment changes go through one lock: getenv's result is not stable while another thread sets.
std::mutex &EnvLock()
{
    // Allocated once and not destroyed, so the lock still works for code that runs during process
    // exit.
    static std::mutex *m = new std::mutex;
    return *m;
}

// Not affected by changes of the wall clock, so the counters derived from it do not jump when the
// system time is set.
ULONGLONG MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000000000ull + static_cast<ULONGLONG>(ts.tv_nsec);
}

// The performance counter a test holds, in 100-ns ticks; negative while it runs.
std::atomic<LONGLONG> g_heldCounter{-1};

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kEpochDelta = 116444736000000000ull;

// Adjusts the C library's offsets: tm_year 124 and tm_mon 0 become year 2024 and month 1. Both
// weekday fields count from Sunday as 0.
void FillSystemTime(const tm &t, long ms, LPSYSTEMTIME out)
{
    out->wYear = static_cast<WORD>(t.tm_year + 1900);
    out->wMonth = static_cast<WORD>(t.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
    out->wDay = static_cast<WORD>(t.tm_mday);
    out->wHour = static_cast<WORD>(t.tm_hour);
    out->wMinute = static_cast<WORD>(t.tm_min);
    out->wSecond = static_cast<WORD>(t.tm_sec);
    out->wMilliseconds = static_cast<WORD>(ms);
}

// --- UTF-8 / UTF-32 ---

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence; false on an invalid one (one byte consumed).
bool DecodeUtf8(const unsigned char *&p, const unsigned char *end, char32_t &out)
{
    // The lead byte is consumed at once and continuation bytes only after the whole sequence has
    // passed. A bad sequence thus advances by one byte, which guarantees progress and resumes at
    // the next byte. A truncated E2 82 fails twice and becomes two replacement characters.
    unsigned c = *p++;
    if (c < 0x80)
    {
        out = c;
        return true;
    }
    int extra = 0;
    char32_t cp = 0;
    // The smallest value that needs this sequence length, used below to reject overlong forms such
    // as C0 80.
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0)
    {
        extra = 1;
        cp = c & 0x1F;
        min = 0x80;
    }
    else if ((c & 0xF0) == 0xE0)
    {
        extra = 2;
        cp = c & 0x0F;
        min = 0x800;
    }
    else if ((c & 0xF8) == 0xF0)
    {
        extra = 3;
        cp = c & 0x07;
        min = 0x10000;
    }
    else
        return false;
    // Checked before the loop, so it does not read past the end of the input.
    if (end - p < extra)
        return false;
    for (int i = 0; i < extra; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: for C3 A9 the lead gives 3, and shifting it and
        // adding 0x29 gives 0xE9.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Rejects overlong forms, values above the Unicode range and surrogates, which are not
    // characters of their own.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    p += extra;
    out = cp;
    return true;
}

// Expects a valid scalar value, which WideToUtf8 ensures first. U+20AC takes the three-byte branch
// and becomes E2 82 AC.
void EncodeUtf8(char32_t cp, std::string &out)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool ValidScalar(char32_t c)
{
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Converts [text, text + length); false when strict and the input is invalid.
bool Utf8ToWide(const char *text, size_t length, std::wstring &out, bool strict)
{
    auto p = reinterpret_cast<const unsigned char *>(text);
    auto end = p + length;
    while (p < end)
    {
        char32_t cp = 0;
        if (!DecodeUtf8(p, end, cp))
        {
            if (strict)
                return false;
            cp = kReplacement;
        }
        // One code point fills one wchar_t, which is 32 bits on Linux, so no surrogate pairs are
        // produced.
        out += static_cast<wchar_t>(cp);
    }
    return true;
}

// Appends to out and stops at the first bad value when strict, leaving the part converted so far
// in out; callers that see false must not use it.
bool WideToUtf8(const wchar_t *text, size_t length, std::string &out, bool strict)
{
    for (size_t i = 0; i < length; ++i)
    {
        auto cp = static_cast<char32_t>(text[i]);
        if (!ValidScalar(cp))
        {
            if (strict)
                return false;
            cp = kReplacement;
        }
        EncodeUtf8(cp, out);
    }
    return true;
}

// Windows folders a Linux process lacks, in their Windows form.
const wchar_t *WindowsDefault(const std::wstring &upperName)
{
    static const struct
    {
        const wchar_t *name;
        const wchar_t *value;
    } kDefaults[] = {
        {L"PROGRAMDATA", L"C:\\ProgramData"},
        {L"ALLUSERSPROFILE", L"C:\\ProgramData"},
        {L"SYSTEMROOT", L"C:\\Windows"},
        {L"WINDIR", L"C:\\Windows"},
        {L"SYSTEMDRIVE", L"C:"},
        {L"PROGRAMFILES", L"C:\\Program Files"},
        {L"PROGRAMW6432", L"C:\\Program Files"},
        {L"COMMONPROGRAMFILES", L"C:\\Program Files\\Common Files"},
    };
    // The comparison is exact, so the caller must pass the name in upper case.
    for (const auto &d : kDefaults)
        if (upperName == d.name)
            return d.value;
    return nullptr;
}

// The real environment wins over the defaults. It is searched with the name's own case, whereas
// the defaults ignore ASCII case: %windir% finds C:\Windows when no variable called windir is set.
bool LookupVariable(const std::wstring &name, std::wstring &value)
{
    std::string narrow = OrvexWideToUtf8(name);
    {
        std::lock_guard<std::mutex> g(EnvLock());
        if (const char *v = getenv(narrow.c_str()))
        {
            // Copied while the lock is held, because getenv's pointer may become invalid when
            // another thread changes the environment.
            value = OrvexUtf8ToWide(v);
            return true;
        }
    }
    std::wstring upper;
    for (wchar_t c : name)
        upper += static_cast<wchar_t>(c >= L'a' && c <= L'z' ? c - 32 : c);
    if (const wchar_t *d = WindowsDefault(upper))
    {
        value = d;
        return true;
    }
    return false;
}

// Replaces each %NAME% in one pass; inserted values are not scanned again. With X unknown,
// "%X%WINDIR%" keeps "%X", and the second percent sign then opens WINDIR.
std::wstring Expand(const wchar_t *src)
{
    std::wstring out;
    for (const wchar_t *p = src; *p;)
    {
        if (*p == L'%')
        {
            const wchar_t *close = wcschr(p + 1, L'%');
            // A percent sign with no partner, or directly followed by another, does not enclose a
            // name and is copied as it stands.
            if (close != nullptr && close > p + 1)
            {
                std::wstring name(p + 1, close);
                std::wstring value;
                if (LookupVariable(name, value))
                {
                    out += value;
                    p = close + 1;
                    continue;
                }
                // Unknown: keep "%NAME" and go on from the closing '%', which may open the next name.
                out.append(p, close);
                p = close;
                continue;
            }
        }
        out += *p++;
    }
    return out;
}
} // namespace

std::string OrvexWideToUtf8(const wchar_t *text)
{
    std::string out;
    if (text)
        WideToUtf8(text, wcslen(text), out, false);
    return out;
}

std::string OrvexWideToUtf8(const std::wstring &text)
{
    std::string out;
    WideToUtf8(text.data(), text.size(), out, false);
    return out;
}

std::wstring OrvexUtf8ToWide(const char *text)
{
    std::wstring out;
    if (text)
        Utf8ToWide(text, strlen(text), out, false);
    return out;
}

std::wstring OrvexUtf8ToWide(const std::string &text)
{
    std::wstring out;
    Utf8ToWide(text.data(), text.size(), out, false);
    return out;
}

// Counts 100 ns ticks, which must stay in step with QueryPerformanceFrequency. A held value of 0
// or more replaces the running clock.
extern "C" BOOL QueryPerformanceCounter(LARGE_INTEGER *count)
{
    if (count == nullptr)
        return FALSE;
    const LONGLONG held = g_heldCounter.load(std::memory_order_acquire);
    count->QuadPart = held >= 0 ? held : static_cast<LONGLONG>(MonotonicNs() / 100);
    return TRUE;
}

extern "C" BOOL OrvexHoldPerformanceCounter(LONGLONG count)
{
    // Negative values are refused because they mark the counter as running.
    if (count < 0)
        return FALSE;
    g_heldCounter.store(count, std::memory_order_release);
    return TRUE;
}

extern "C" void OrvexReleasePerformanceCounter()
{
    g_heldCounter.store(-1, std::memory_order_release);
}

extern "C" BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency)
{
    if (frequency == nullptr)
        return FALSE;
    // Ten million ticks per second equal the 100 ns unit of the counter.
    frequency->QuadPart = 10000000;
    return TRUE;
}

extern "C" DWORD GetTickCount()
{
    // Keeps the low 32 bits, so the value wraps to 0 after 2^32 ms, about 49.7 days.
    return static_cast<DWORD>(GetTickCount64());
}

extern "C" ULONGLONG GetTickCount64()
{
    return MonotonicNs() / 1000000ull;
}

extern "C" void GetSystemTimeAsFileTime(LPFILETIME time)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Seconds and nanoseconds are brought to 100 ns units and moved to the 1601 epoch. At the Unix
    // epoch the result is kEpochDelta itself. The halves are stored separately, low part first.
    ULONGLONG t =
        static_cast<ULONGLONG>(ts.tv_sec) * 10000000ull + static_cast<ULONGLONG>(ts.tv_nsec) / 100 + kEpochDelta;
    time->dwLowDateTime = static_cast<DWORD>(t);
    time->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

extern "C" void GetSystemTime(LPSYSTEMTIME time)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    // The _r form writes to a local tm, so concurrent callers do not share a result buffer.
    gmtime_r(&ts.tv_sec, &t);
    FillSystemTime(t, ts.tv_nsec / 1000000, time);
}

extern "C" void GetLocalTime(LPSYSTEMTIME time)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    FillSystemTime(t, ts.tv_nsec / 1000000, time);
}

extern "C" void GetSystemInfo(LPSYSTEM_INFO info)
{
    std::memset(info, 0, sizeof(*info));
#if defined(__aarch64__)
    info->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#else
    info->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
#endif
    long page = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, so the page size and the processor count each have a
    // fallback.
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096u;
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1u;
    // Sets one bit per processor: 8 processors give 0xFF. From 64 upwards the mask is filled
    // directly, as shifting a 64-bit value by 64 is undefined.
    info->dwActiveProcessorMask =
        info->dwNumberOfProcessors >= 64 ? ~DWORD_PTR{0} : ((DWORD_PTR{1} << info->dwNumberOfProcessors) - 1);
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFFull);
    info->dwAllocationGranularity = 65536;
    info->dwProcessorType = 8664;
}

extern "C" void GetNativeSystemInfo(LPSYSTEM_INFO info)
{
    GetSystemInfo(info);
}

// Returns the length without the terminator on success, but the size including it when the buffer
// is missing or too small. For the value "abc" that is 3 or 4, so a result at or above size means
// nothing was copied.
extern "C" DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size)
{
    if (name == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string value;
    {
        std::lock_guard<std::mutex> g(EnvLock());
        const char *v = getenv(name);
        if (v == nullptr)
        {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        value = v;
    }
    if (buffer == nullptr || value.size() + 1 > size)
        return static_cast<DWORD>(value.size() + 1);
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    // An empty value also returns 0, so the cleared error is what separates it from a variable
    // that was not found.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(value.size());
}

// Sizes count wide characters after conversion, not UTF-8 bytes, so they can differ from those of
// the narrow version.
extern "C" DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
    if (name == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string narrow = OrvexWideToUtf8(name);
    std::wstring value;
    {
        std::lock_guard<std::mutex> g(EnvLock());
        const char *v = getenv(narrow.c_str());
        if (v == nullptr)
        {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        value = OrvexUtf8ToWide(v);
    }
    if (buffer == nullptr || value.size() + 1 > size)
        return static_cast<DWORD>(value.size() + 1);
    wmemcpy(buffer, value.c_str(), value.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(value.size());
}

extern "C" BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value)
{
    // An equals sign separates name and value in the environment, so it cannot be part of a name.
    if (name == nullptr || *name == '\0' || strchr(name, '=') != nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(EnvLock());
    // A null value removes the variable, and removing one that does not exist still succeeds. An
    // empty string sets it to empty.
    int r = value ? setenv(name, value, 1) : unsetenv(name);
    if (r != 0)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value)
{
    if (name == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string n = OrvexWideToUtf8(name);
    std::string v = OrvexWideToUtf8(value);
    // The converted value is an empty string for null, so the original pointer is tested to keep
    // removal apart from setting an empty value.
    return SetEnvironmentVariableA(n.c_str(), value ? v.c_str() : nullptr);
}

// Returns the needed size including the terminator whether or not it fitted. The destination is
// written only if the whole result fits, so callers compare the result with size.
extern "C" DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size)
{
    if (source == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring out = Expand(source);
    DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (destination != nullptr && needed <= size)
        wmemcpy(destination, out.c_str(), needed);
    return needed;
}

extern "C" DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size)
{
    if (source == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Expansion works on wide text, so the narrow input is converted there and back. The size is
    // measured afterwards, in UTF-8 bytes.
    std::string out = OrvexWideToUtf8(Expand(OrvexUtf8ToWide(source).c_str()));
    DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (destination != nullptr && needed <= size)
        std::memcpy(destination, out.c_str(), needed);
    return needed;
}

extern "C" UINT GetSystemDirectoryW(LPWSTR buffer, UINT size)
{
    static const WCHAR kSystem[] = L"C:\\Windows\\System32";
    // The text has 19 characters, so a buffer that is too small gets the answer 20, with room for
    // the terminator, and a successful call returns 19.
    const UINT length = static_cast<UINT>(wcslen(kSystem));
    if (buffer == nullptr || size < length + 1)
        return length + 1;
    wmemcpy(buffer, kSystem, length + 1);
    return length;
}

extern "C" UINT GetSystemDirectoryA(LPSTR buffer, UINT size)
{
    static const char kSystem[] = "C:\\Windows\\System32";
    const UINT length = static_cast<UINT>(strlen(kSystem));
    if (buffer == nullptr || size < length + 1)
        return length + 1;
    std::memcpy(buffer, kSystem, length + 1);
    return length;
}

// --- process heap ---

extern "C" HANDLE GetProcessHeap()
{
    // Only the address matters: it is a stable non-null value, and the heap calls below ignore the
    // handle they are given.
    static int heap;
    return &heap;
}

extern "C" LPVOID HeapAlloc(HANDLE, DWORD flags, SIZE_T bytes)
{
    if (OrvexFaultHit(ORVEX_FAULT_ALLOC, "HeapAlloc"))
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A request for 0 bytes is raised to 1, since malloc(0) may return null and would look like a
    // failure.
    void *p = (flags & HEAP_ZERO_MEMORY) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (p == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

extern "C" LPVOID HeapReAlloc(HANDLE, DWORD flags, LPVOID memory, SIZE_T bytes)
{
    if (memory == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A failed reallocation leaves the block as it was, as the heap's does.
    if (OrvexFaultHit(ORVEX_FAULT_ALLOC, "HeapReAlloc"))
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Must be read before realloc, which may free the old block.
    size_t old = malloc_usable_size(memory);
    // The result goes into a separate variable, because on failure the old block is still valid
    // and still belongs to the caller. A size of 0 becomes 1, as realloc with 0 could free the
    // block.
    void *p = realloc(memory, bytes ? bytes : 1);
    if (p == nullptr)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if ((flags & HEAP_ZERO_MEMORY) && bytes > old)
        std::memset(static_cast<char *>(p) + old, 0, bytes - old);
    return p;
}

extern "C" BOOL HeapFree(HANDLE, DWORD, LPVOID memory)
{
    // Freeing null does nothing and still reports success.
    free(memory);
    return TRUE;
}

extern "C" SIZE_T HeapSize(HANDLE, DWORD, LPCVOID memory)
{
    return memory ? malloc_usable_size(const_cast<void *>(memory)) : static_cast<SIZE_T>(-1);
}

namespace
{
// Rounds up to full pages: one byte more than a page gives two pages, and 0 bytes still gives one
// because mmap refuses an empty mapping.
size_t WholePages(SIZE_T bytes)
{
    return bytes == 0 ? ORVEX_SYSTEM_PAGE_SIZE
                      : (bytes + ORVEX_SYSTEM_PAGE_SIZE - 1) / ORVEX_SYSTEM_PAGE_SIZE * ORVEX_SYSTEM_PAGE_SIZE;
}
} // namespace

extern "C" void *OrvexSystemPages(SIZE_T bytes)
{
    // Keeps the rounding in WholePages from overflowing to a small size.
    if (bytes > static_cast<SIZE_T>(PTRDIFF_MAX) - ORVEX_SYSTEM_PAGE_SIZE)
        return nullptr;
    void *pages = mmap(nullptr, WholePages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

// Pass the byte count used for the allocation: the length to unmap is recomputed from it with the
// same rounding.
extern "C" void OrvexFreeSystemPages(void *pages, SIZE_T bytes)
{
    if (pages != nullptr)
        munmap(pages, WholePages(bytes));
}

// --- code pages ---

extern "C" int MultiByteToWideChar(UINT, DWORD flags, LPCCH source, int sourceLength, LPWSTR destination,
                                   int destinationLength)
{
    // A length of 0 is an error; a negative one means the source is terminated by a null.
    if (source == nullptr || sourceLength == 0 || destinationLength < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // For a negative length the terminator is converted as well and counted in the result: "AB"
    // gives 3. With an explicit length no terminator is added.
    size_t length = sourceLength < 0 ? strlen(source) + 1 : static_cast<size_t>(sourceLength);
    std::wstring out;
    if (!Utf8ToWide(source, length, out, (flags & MB_ERR_INVALID_CHARS) != 0))
    {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // Size query: returns the count of wide characters needed and leaves the destination alone.
    if (destinationLength == 0)
        return static_cast<int>(out.size());
    // Checked before copying, so a destination that is too small is left unchanged rather than
    // partly filled.
    if (out.size() > static_cast<size_t>(destinationLength) || destination == nullptr)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    wmemcpy(destination, out.data(), out.size());
    return static_cast<int>(out.size());
}

extern "C" int WideCharToMultiByte(UINT, DWORD flags, LPCWCH source, int sourceLength, LPSTR destination,
                                   int destinationLength, LPCCH, LPBOOL usedDefaultChar)
{
    if (source == nullptr || sourceLength == 0 || destinationLength < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (usedDefaultChar)
        *usedDefaultChar = FALSE;
    size_t length = sourceLength < 0 ? wcslen(source) + 1 : static_cast<size_t>(sourceLength);
    std::string out;
    // With the strict flag a surrogate or out-of-range value fails the call; without it the value
    // is written as U+FFFD, which takes three bytes.
    if (!WideToUtf8(source, length, out, (flags & WC_ERR_INVALID_CHARS) != 0))
    {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // The size reported here is in bytes and can exceed the number of wide characters: a single
    // U+1F600 needs 4.
    if (destinationLength == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(destinationLength) || destination == nullptr)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(destination, out.data(), out.size());
    return static_cast<int>(out.size());
}
