/*
 * Checks the Windows-style run-time and system calls that the platform layer offers on a POSIX
 * system: bounded string, memory and format functions, number and text conversion, environment
 * variables, clocks, and aligned and process heaps. Much of it pins down failure behaviour: which
 * error is returned, and whether the output is emptied, cut short or left alone. The tests stand
 * apart from each other, but the environment and the performance counter belong to the whole
 * process, so tests that change them put them back before they end.
 */
#include <platform/crt.h>
#include <platform/sync.h>
#include <platform/sysinfo.h>
#include <platform/sysinfo_testhooks.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// One row of the copy table. The size is what the function is told, at most 8 here, while the real
// buffer has 16 bytes.
struct CopyCase
{
    const char *name;
    size_t size;
    const char *source;
    size_t count; // 0: strcpy_s; otherwise strncpy_s with this count
    errno_t result;
    const char *expected;
};

TEST(SecureStrings, CopyRules)
{
    // The terminator counts toward the size: "abc" fits in 4 but not in 3. A count that asks for
    // too much is an error and empties the buffer, whereas _TRUNCATE keeps what fits, so "abcdef"
    // in 4 bytes gives "abc" and STRUNCATE.
    const CopyCase cases[] = {
        {"fits", 8, "abc", 0, 0, "abc"},
        {"exact fit", 4, "abc", 0, 0, "abc"},
        {"too long empties", 3, "abc", 0, ERANGE, ""},
        {"null source empties", 8, nullptr, 0, EINVAL, ""},
        {"count cuts", 8, "abcdef", 3, 0, "abc"},
        {"count longer than source", 8, "ab", 5, 0, "ab"},
        {"count overruns empties", 4, "abcdef", 5, ERANGE, ""},
        {"truncate", 4, "abcdef", _TRUNCATE, STRUNCATE, "abc"},
        {"truncate fits", 8, "abc", _TRUNCATE, 0, "abc"},
    };
    for (const auto &c : cases)
    {
        char buf[16];
        // With every byte set to x, an expected empty string can only come from a terminator the
        // call wrote.
        memset(buf, 'x', sizeof(buf));
        errno_t r = c.count == 0 ? strcpy_s(buf, c.size, c.source) : strncpy_s(buf, c.size, c.source, c.count);
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_STREQ(buf, c.expected) << c.name;
    }
    EXPECT_EQ(strcpy_s(nullptr, 4, "a"), EINVAL);
    char one[1] = {'x'};
    EXPECT_EQ(strcpy_s(one, 0, "a"), EINVAL);
    EXPECT_EQ(one[0], 'x'); // a zero size writes nothing
}

TEST(SecureStrings, ConcatenationAndWideForms)
{
    char buf[8] = "ab";
    EXPECT_EQ(strcat_s(buf, sizeof(buf), "cd"), 0);
    EXPECT_STREQ(buf, "abcd");
    // "abcd" and "efgh" need 9 bytes with the terminator and there are 8. The failure drops the
    // text that was already there too, so the buffer is filled again before the next check.
    EXPECT_EQ(strcat_s(buf, sizeof(buf), "efgh"), ERANGE);
    EXPECT_STREQ(buf, "");
    strcpy_s(buf, sizeof(buf), "abcd");
    // With _TRUNCATE the old text stays and three more characters fit: 4 + 3 + 1 = 8.
    EXPECT_EQ(strncat_s(buf, sizeof(buf), "efghij", _TRUNCATE), STRUNCATE);
    EXPECT_STREQ(buf, "abcdefg");
    // There is no terminator within the given size, so there is no end to append to. That is
    // EINVAL and not ERANGE, and the buffer is emptied.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(strcat_s(unterminated, sizeof(unterminated), "x"), EINVAL);
    EXPECT_EQ(unterminated[0], '\0');

    // The wide forms take their size in characters, not bytes. "wide" and "xy" need 7 with the
    // terminator, one more than the 6 given.
    wchar_t w[6];
    EXPECT_EQ(wcscpy_s(w, 6, L"wide"), 0);
    EXPECT_STREQ(w, L"wide");
    EXPECT_EQ(wcscat_s(w, 6, L"xy"), ERANGE);
    EXPECT_STREQ(w, L"");
    EXPECT_EQ(wcsncpy_s(w, 6, L"abcdefgh", _TRUNCATE), STRUNCATE);
    EXPECT_STREQ(w, L"abcde");
    EXPECT_EQ(strnlen_s(nullptr, 5), 0u);
    EXPECT_EQ(wcsnlen_s(L"abcdef", 3), 3u);
}

TEST(SecureMemory, CopyZeroFillsOnFailure)
{
    unsigned char dst[4] = {1, 2, 3, 4};
    const unsigned char src[6] = {9, 9, 9, 9, 9, 9};
    // A count too large for the destination copies nothing, not even the part that would fit, and
    // zeroes the whole destination.
    EXPECT_EQ(memcpy_s(dst, sizeof(dst), src, 6), ERANGE);
    for (unsigned char b : dst)
        EXPECT_EQ(b, 0);
    // Set again because the failure above left zeros, which would hide whether the null source
    // clears the buffer as well.
    dst[0] = 7;
    EXPECT_EQ(memcpy_s(dst, sizeof(dst), nullptr, 2), EINVAL);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(memcpy_s(nullptr, 4, src, 2), EINVAL);
    EXPECT_EQ(memcpy_s(dst, sizeof(dst), src, 0), 0);
    EXPECT_EQ(memcpy_s(dst, sizeof(dst), src, 4), 0);
    EXPECT_EQ(dst[3], 9);

    unsigned char overlap[6] = {1, 2, 3, 4, 5, 6};
    // Source and destination overlap by four bytes. The result must be 1 1 2 3 4 5; a plain copy
    // from the front would read bytes it had already overwritten and spread the 1 to the end.
    EXPECT_EQ(memmove_s(overlap + 1, 5, overlap, 5), 0);
    EXPECT_EQ(overlap[1], 1);
    EXPECT_EQ(overlap[5], 5);
    EXPECT_EQ(memmove_s(overlap, 2, overlap + 1, 3), ERANGE);
}

TEST(SecureFormat, SprintfEmptiesOnOverflowSnprintfTruncates)
{
    char buf[8];
    EXPECT_EQ(sprintf_s(buf, sizeof(buf), "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buf, "12-ab");
    EXPECT_EQ(sprintf_s(buf, sizeof(buf), "%s", "123456789"), -1);
    EXPECT_STREQ(buf, "");

    EXPECT_EQ(_snprintf_s(buf, sizeof(buf), _TRUNCATE, "%s", "123456789"), -1);
    EXPECT_STREQ(buf, "1234567");
    // A count below the buffer size is an allowed cut: three characters are kept, and -1 reports
    // that some were lost. When the output fits the count, its length is returned.
    EXPECT_EQ(_snprintf_s(buf, sizeof(buf), 3, "%s", "123456789"), -1);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(_snprintf_s(buf, sizeof(buf), 3, "%s", "12"), 2);
    EXPECT_STREQ(buf, "12");
    // A count that lets the output overrun the buffer is refused and empties it.
    EXPECT_EQ(_snprintf_s(buf, sizeof(buf), 20, "%s", "123456789"), -1);
    EXPECT_STREQ(buf, "");
    // The count exceeds the buffer, but the output is 7 characters and a terminator, exactly 8. It
    // is the real output that decides, not the count.
    EXPECT_EQ(_snprintf_s(buf, sizeof(buf), 20, "%s", "1234567"), 7);
}

// vsnprintf_s takes a va_list, which only a variadic function can build, so this wrapper passes
// its own arguments on.
int CallVsnprintf(char *buf, size_t size, size_t count, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vsnprintf_s(buf, size, count, format, args);
    va_end(args);
    return n;
}

TEST(SecureFormat, WindowsFormatForms)
{
    char buf[128];
    LONGLONG big = -1234567890123LL;
    ULONGLONG ubig = 0xFEDCBA9876543210ull;
    // The I64 and I32 length prefixes are Windows spellings for 64-bit and 32-bit integers. The
    // values use the high bits, so reading only 32 bits would show in the text.
    ASSERT_GT(sprintf_s(buf, sizeof(buf), "%I64d|%I64u|%I64x|%I64X|%I32d", big, ubig, ubig, ubig, 7), 0);
    EXPECT_STREQ(buf, "-1234567890123|18364758544493064720|fedcba9876543210|FEDCBA9876543210|7");
    // In the narrow functions %S takes a wide string; %hs and %ls name the width outright.
    ASSERT_GT(sprintf_s(buf, sizeof(buf), "[%S][%hs][%ls][%5.2f]", L"wide", "narrow", L"w2", 3.14159), 0);
    EXPECT_STREQ(buf, "[wide][narrow][w2][ 3.14]");
    EXPECT_EQ(CallVsnprintf(buf, sizeof(buf), _TRUNCATE, "%I64d", big), 14);
    EXPECT_STREQ(buf, "-1234567890123");

    // In the wide functions %s is wide and %S narrow, as on Windows.
    wchar_t w[64];
    ASSERT_GT(swprintf_s(w, 64, L"%s+%S+%hs+%d", L"wide", "narrow", "short", 5), 0);
    EXPECT_STREQ(w, L"wide+narrow+short+5");
    EXPECT_EQ(swprintf_s(w, 4, L"%s", L"toolong"), -1);
    EXPECT_STREQ(w, L"");
    // The count is in characters, so the 20-digit number is cut to its first three digits and the
    // cut is reported as -1.
    EXPECT_EQ(_snwprintf_s(w, 64, 3, L"%I64u", ubig), -1);
    EXPECT_STREQ(w, L"183");

    // %n is refused as the Windows run-time refuses it.
    int n = 0;
    EXPECT_EQ(sprintf_s(buf, sizeof(buf), "ab%n", &n), -1);

    // The standard functions use the portable spelling.
    snprintf(buf, sizeof(buf), "%" KA_I64D " %" KA_I64U " %" KA_I64X, big, ubig, ubig);
    EXPECT_STREQ(buf, "-1234567890123 18364758544493064720 fedcba9876543210");
}

TEST(CaseInsensitive, Comparisons)
{
    EXPECT_EQ(_stricmp("Device", "DEVICE"), 0);
    // The strings differ only in case up to the last letter, so c against d decides the order. In
    // the next check a string that continues past the other's end is the greater one.
    EXPECT_LT(_stricmp("abc", "ABD"), 0);
    EXPECT_GT(_stricmp("abcd", "ABC"), 0);
    // The first 7 characters match without regard to case; the eighth, x against Y, does not, so
    // the count alone changes the result.
    EXPECT_EQ(_strnicmp("QRX3480x", "qrx3480Y", 7), 0);
    EXPECT_NE(_strnicmp("QRX3480x", "qrx3480Y", 8), 0);
    EXPECT_EQ(_wcsicmp(L"HKEY_Local_Machine", L"hkey_local_machine"), 0);
    EXPECT_EQ(_wcsnicmp(L"abX", L"ABy", 2), 0);
}

TEST(Conversions, NumbersTimeAndEnvironment)
{
    char buf[70];
    EXPECT_EQ(_itoa_s(-42, buf, sizeof(buf), 10), 0);
    EXPECT_STREQ(buf, "-42");
    EXPECT_EQ(_itoa_s(255, buf, sizeof(buf), 16), 0);
    EXPECT_STREQ(buf, "ff");
    // The largest 64-bit value has 20 digits and cannot fit in 4 bytes. The buffer is emptied and
    // no partial number is left in it.
    EXPECT_EQ(_ui64toa_s(~0ull, buf, 4, 10), ERANGE);
    EXPECT_STREQ(buf, "");
    // A radix of 1 has no digits to write with, so it is refused whatever the value.
    EXPECT_EQ(_i64toa_s(5, buf, sizeof(buf), 1), EINVAL);

    struct tm t;
    time_t zero = 0;
    EXPECT_EQ(localtime_s(&t, &zero), 0);
    EXPECT_EQ(localtime_s(&t, nullptr), EINVAL);
    EXPECT_EQ(localtime_s(nullptr, &zero), EINVAL);

    ASSERT_TRUE(SetEnvironmentVariableA("ORVEX_CRT_TEST", "value"));
    size_t required = 0;
    // A null buffer of size 0 asks only for the size, which includes the terminator: 5 characters
    // of "value" plus 1 is 6.
    EXPECT_EQ(getenv_s(&required, nullptr, 0, "ORVEX_CRT_TEST"), 0);
    EXPECT_EQ(required, 6u);
    EXPECT_EQ(getenv_s(&required, buf, 3, "ORVEX_CRT_TEST"), ERANGE);
    EXPECT_EQ(getenv_s(&required, buf, sizeof(buf), "ORVEX_CRT_TEST"), 0);
    EXPECT_STREQ(buf, "value");
    char *dup = nullptr;
    size_t dupSize = 0;
    // The copy is allocated for the caller, who must free it.
    EXPECT_EQ(_dupenv_s(&dup, &dupSize, "ORVEX_CRT_TEST"), 0);
    EXPECT_STREQ(dup, "value");
    free(dup);
    SetEnvironmentVariableA("ORVEX_CRT_TEST", nullptr);
    // A variable that is not set is no error: the call succeeds and a required size of 0 is the
    // only sign.
    EXPECT_EQ(getenv_s(&required, buf, sizeof(buf), "ORVEX_CRT_TEST"), 0);
    EXPECT_EQ(required, 0u);
}

TEST(SystemInfo, ClocksAndProcessor)
{
    LARGE_INTEGER f{}, a{}, b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    // Ten million ticks a second, so one tick is 100 ns.
    EXPECT_EQ(f.QuadPart, 10000000);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    // Two reads in a row may fall in the same tick, so equal values are allowed.
    EXPECT_GE(b.QuadPart, a.QuadPart);
    EXPECT_GE(GetTickCount64(), 0u);

    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    EXPECT_EQ(si.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
    EXPECT_GE(si.dwNumberOfProcessors, 1u);

    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    ULONGLONG t = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    EXPECT_GT(t, 116444736000000000ull); // after 1970
}

// A held performance counter reads the held time on every thread, from 0 on (a negative time is refused and leaves
// the hold as it was); the waits' time-outs keep running meanwhile, and the release returns the running clock.
TEST(SystemInfo, AHeldPerformanceCounterReadsTheHeldTimeUntilReleased)
{
    // Ends the hold on every way out, including the early return of a failed ASSERT. Otherwise
    // later tests would read a stopped clock. On the normal path the release runs twice, once in
    // the test and once here.
    struct Release
    {
        ~Release()
        {
            OrvexReleasePerformanceCounter();
        }
    } release;
    LARGE_INTEGER before{}, now{};
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    // Zero is a valid time to hold, not a sign for "no hold".
    ASSERT_TRUE(OrvexHoldPerformanceCounter(0));
    ASSERT_TRUE(QueryPerformanceCounter(&now));
    EXPECT_EQ(now.QuadPart, 0);
    EXPECT_FALSE(OrvexHoldPerformanceCounter(-1));
    ASSERT_TRUE(QueryPerformanceCounter(&now));
    EXPECT_EQ(now.QuadPart, 0) << "a refused time leaves the hold";

    ASSERT_TRUE(OrvexHoldPerformanceCounter(333333));
    // No counter can be held at -1, so this value remaining would mean that the thread's read
    // failed.
    LONGLONG seen = -1;
    // The thread is joined before seen is read, so the plain variable needs no lock.
    std::thread([&] {
        LARGE_INTEGER there{};
        if (QueryPerformanceCounter(&there))
            seen = there.QuadPart;
    }).join();
    EXPECT_EQ(seen, 333333) << "another thread reads the held time";
    // Created unsignalled and never set, so only the time-out can end the wait.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 1), WAIT_TIMEOUT) << "a wait's time-out runs on";
    CloseHandle(event);
    ASSERT_TRUE(QueryPerformanceCounter(&now));
    EXPECT_EQ(now.QuadPart, 333333);

    OrvexReleasePerformanceCounter();
    ASSERT_TRUE(QueryPerformanceCounter(&now));
    EXPECT_GE(now.QuadPart, before.QuadPart) << "the running clock again";
}

TEST(SystemInfo, EnvironmentVariablesFollowWindowsSizes)
{
    ASSERT_TRUE(SetEnvironmentVariableW(L"ORVEX_ENV_TEST", L"abc"));
    WCHAR w[8];
    // The result has two meanings. When the value fits, it is the length without the terminator, 3
    // here; when it does not, it is the size needed with it, 4. Callers must compare it with the
    // buffer size.
    EXPECT_EQ(GetEnvironmentVariableW(L"ORVEX_ENV_TEST", w, 8), 3u);
    EXPECT_STREQ(w, L"abc");
    EXPECT_EQ(GetEnvironmentVariableW(L"ORVEX_ENV_TEST", w, 3), 4u); // size needed with the terminator
    char a[8];
    EXPECT_EQ(GetEnvironmentVariableA("ORVEX_ENV_TEST", a, 8), 3u);
    SetEnvironmentVariableW(L"ORVEX_ENV_TEST", nullptr);
    // Set and removed through the wide function and read through the narrow one: both work on the
    // same environment.
    EXPECT_EQ(GetEnvironmentVariableA("ORVEX_ENV_TEST", a, 8), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

TEST(SystemInfo, ExpandEnvironmentStrings)
{
    SetEnvironmentVariableA("ORVEX_EXPAND", "X");
    WCHAR out[128];
    // Known names are replaced, ProgramData included although the test does not set it. An unknown
    // name stays in the text with its percent signs.
    DWORD n = ExpandEnvironmentStringsW(L"%ProgramData%\\Orvex\\%ORVEX_EXPAND%\\%NOT_SET_ANYWHERE%", out, 128);
    EXPECT_STREQ(out, L"C:\\ProgramData\\Orvex\\X\\%NOT_SET_ANYWHERE%");
    EXPECT_EQ(n, wcslen(out) + 1);
    // C:\Windows has 10 characters, 11 with the terminator. The same size comes back for a null
    // buffer and for one that is too small.
    EXPECT_EQ(ExpandEnvironmentStringsW(L"%windir%", nullptr, 0), 11u);
    WCHAR small[4] = L"zz";
    EXPECT_EQ(ExpandEnvironmentStringsW(L"%SystemRoot%", small, 4), 11u);
    EXPECT_STREQ(small, L"zz"); // untouched when it does not fit
    SetEnvironmentVariableA("ORVEX_EXPAND", nullptr);
}

TEST(SystemInfo, TextConversion)
{
    const char *utf8 = "Kam\xC3\xA9ra \xF0\x9F\x93\xB7";
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    // Seven characters up to the space, one for the camera symbol and the terminator make 9. Back
    // in UTF-8 the é takes 2 bytes and the symbol 4, so 13 with the terminator.
    ASSERT_EQ(n, 9);
    WCHAR w[16];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w, 16), 9);
    EXPECT_EQ(w[3], L'\u00e9');
    // WCHAR is 32 bits wide here, so a character beyond U+FFFF takes one element instead of a
    // surrogate pair.
    EXPECT_EQ(static_cast<uint32_t>(w[7]), 0x1F4F7u);
    char back[32];
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, w, -1, back, sizeof(back), nullptr, nullptr), 13);
    EXPECT_STREQ(back, utf8);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // C3 opens a two-byte sequence, but the bracket cannot continue it. With MB_ERR_INVALID_CHARS
    // the whole conversion fails.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3(", -1, w, 16), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(OrvexWideToUtf8(OrvexUtf8ToWide(utf8)), utf8);
}

TEST(AlignedHeap, BlocksSitAtTheirAlignmentAndHoldTheirSize)
{
    for (size_t alignment : {size_t{1}, size_t{2}, size_t{8}, size_t{16}, size_t{64}, size_t{4096}, size_t{65536}})
        for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{4096}})
        {
            errno = 0;
            auto *block = static_cast<unsigned char *>(_aligned_malloc(size, alignment));
            // A size of 0 still yields a real block, which has to be freed like the others.
            ASSERT_NE(block, nullptr) << alignment << " " << size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment << " " << size;
            // The whole block is the caller's: the carve address below it survives a full write.
            memset(block, 0xA5, size);
            _aligned_free(block);
        }
    _aligned_free(nullptr);
}

TEST(AlignedHeap, RefusesABadAlignmentAndAnImpossibleSize)
{
    // Zero and values that are not powers of two are refused, including 4097, which is just past a
    // valid one.
    for (size_t alignment : {size_t{0}, size_t{3}, size_t{48}, size_t{4097}})
    {
        errno = 0;
        EXPECT_EQ(_aligned_malloc(16, alignment), nullptr) << alignment;
        EXPECT_EQ(errno, EINVAL) << alignment;
    }
    errno = 0;
    // Adding the 16 bytes of alignment to this size would wrap around to 7. The size must be
    // refused before such a sum is used, or a tiny block would pass for a huge one.
    EXPECT_EQ(_aligned_malloc(SIZE_MAX - 8, 16), nullptr);
    EXPECT_EQ(errno, ENOMEM);
}

// The zero-filling form: a new block of count x size zero bytes at its alignment; given a block, the bytes both
// sizes hold are copied and the rest is zero; a zero size frees; a bad alignment or a wrapping product is refused.
TEST(AlignedHeap, RecallocZeroFillsCopiesAndRefuses)
{
    for (size_t alignment : {size_t{1}, size_t{16}, size_t{4096}})
        for (size_t count : {size_t{1}, size_t{100}, size_t{5000}})
        {
            auto *block = static_cast<unsigned char *>(_aligned_recalloc(nullptr, count, 3, alignment));
            ASSERT_NE(block, nullptr) << alignment << " " << count;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
            size_t nonZero = 0;
            for (size_t i = 0; i < count * 3; ++i)
                nonZero += block[i] != 0 ? 1 : 0;
            EXPECT_EQ(nonZero, 0u) << alignment << " " << count;
            // A non-zero pattern lets the kept bytes be told from the added zeros. With a count of
            // 100 the block grows from 300 to 600 bytes: bytes 0 to 299 keep the pattern and 300
            // to 599 are zero.
            memset(block, 0x5A, count * 3);
            // Grown: the old bytes kept, the new ones zero; shrunk: the first bytes kept.
            auto *grown = static_cast<unsigned char *>(_aligned_recalloc(block, count, 6, alignment));
            ASSERT_NE(grown, nullptr);
            EXPECT_EQ(grown[0], 0x5A);
            EXPECT_EQ(grown[count * 3 - 1], 0x5A);
            EXPECT_EQ(grown[count * 3], 0);
            EXPECT_EQ(grown[count * 6 - 1], 0);
            auto *shrunk = static_cast<unsigned char *>(_aligned_recalloc(grown, 1, 1, alignment));
            ASSERT_NE(shrunk, nullptr);
            EXPECT_EQ(shrunk[0], 0x5A);
            // Null is the expected result here and does not mean failure.
            EXPECT_EQ(_aligned_recalloc(shrunk, 0, 8, alignment), nullptr) << "a zero size frees the block";
        }
    errno = 0;
    EXPECT_EQ(_aligned_recalloc(nullptr, 2, 8, 48), nullptr);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    // With a 64-bit size_t this count is 2 to the power 61, and eight times that wraps to 0.
    // Unchecked, the product would look like a request for zero bytes.
    EXPECT_EQ(_aligned_recalloc(nullptr, SIZE_MAX / 8 + 1, 8, 16), nullptr);
    EXPECT_EQ(errno, ENOMEM);
}

// As the Windows heap's large blocks are, a large zeroed block is fresh pages: none of it is resident until written.
TEST(AlignedHeap, ALargeZeroedBlockIsResidentOnlyWhereWritten)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the race detector's calloc fills every block it hands out, so its pages are all written";
#endif
    constexpr size_t kBytes = size_t{64} << 20;
    const long page = sysconf(_SC_PAGESIZE);
    // Aligned to a page because mincore accepts only a page-aligned start address.
    auto *block = static_cast<unsigned char *>(_aligned_recalloc(nullptr, 1, kBytes, static_cast<size_t>(page)));
    ASSERT_NE(block, nullptr);
    // Touches just the first and last page. With 4096-byte pages the block has 16384, so a block
    // cleared by writing zeros would far exceed the limit below.
    block[0] = 1;
    block[kBytes - 1] = 1;
    std::vector<unsigned char> pages(kBytes / static_cast<size_t>(page));
    ASSERT_EQ(mincore(block, kBytes, pages.data()), 0);
    size_t resident = 0;
    for (unsigned char p : pages)
        resident += p & 1;
    // The limit is above the two pages written, which leaves some room for neighbours the system
    // may bring in.
    EXPECT_LE(resident, 16u) << "of " << pages.size() << " pages";
    _aligned_free(block);
}

TEST(SystemInfo, ProcessHeap)
{
    auto *p = static_cast<unsigned char *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 64));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p[i], 0);
    p = static_cast<unsigned char *>(HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, p, 256));
    ASSERT_NE(p, nullptr);
    // The last byte lies in the part added by growing from 64 to 256, which HEAP_ZERO_MEMORY must
    // clear as well.
    EXPECT_EQ(p[255], 0);
    // The heap may report more than was asked for, so only the lower bound is checked.
    EXPECT_GE(HeapSize(GetProcessHeap(), 0, p), 256u);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, p));
}
} // namespace
