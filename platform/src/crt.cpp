/*
 * Provides the Windows secure C run-time calls on top of the host's C library. The narrow and wide
 * string and print functions are thin wrappers around shared templates, which check arguments,
 * work out whether the result fits, and on failure usually empty the destination. Printing first
 * rewrites the format string for the host, then formats into a temporary string and copies that
 * out. The file functions convert the path and the mode before opening, and the aligned heap
 * stores the address of its real allocation just in front of each block, so its blocks must be
 * released through _aligned_free.
 */
#include "fault_files.h"
#include "files_internal.h"
#include <platform/crt.h>
#include <platform/files.h>
#include <platform/sync.h>
#include <platform/sysinfo.h>

#include <platform/fault_injection.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <malloc.h>
#include <string>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_CRT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_CRT_ASAN 1
#endif
#endif
#if defined(ORVEX_CRT_ASAN)
#include <sanitizer/asan_interface.h>
#define ORVEX_POISON(at, size) ASAN_POISON_MEMORY_REGION((at), (size))
#define ORVEX_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION((at), (size))
#else
#define ORVEX_POISON(at, size) ((void)(at), (void)(size))
#define ORVEX_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

namespace
{
// The system heap gives a large block pages of its own and returns them when the block is freed. The host's
// allocator instead raises its mapping threshold to the size of each large block freed, after which blocks of that
// size (the frames' buffers) come from its per-thread arenas, whose freed space it keeps: a process that streams for
// hours grows by what it once freed. A fixed threshold keeps every large block mapped on its own, as on the system.
constexpr int kLargeBlockBytes = 256 * 1024;
// Runs as the library is loaded, ahead of ordinary use of the heap. Setting the threshold
// explicitly also switches off glibc's own adjustment of it, which is what keeps it fixed.
[[gnu::constructor]] void KeepLargeBlocksMapped()
{
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
}

// Rewrites a Windows printf format into the host's: the I64/I32/I length forms, and the narrow/wide string
// and character conversions whose meaning differs between the narrow and the wide functions. Returns false
// for "%n", which the Windows run-time refuses by default.
template <class Ch> bool TranslateFormat(const Ch *format, bool wideFunction, std::basic_string<Ch> &out)
{
    // Widens a plain ASCII literal one character at a time, so that one template body serves both
    // char and wchar_t formats.
    auto lit = [](const char *s) {
        std::basic_string<Ch> r;
        while (*s)
            r += static_cast<Ch>(*s++);
        return r;
    };
    auto isDigit = [](Ch c) { return c >= '0' && c <= '9'; };
    const Ch *p = format;
    while (*p)
    {
        if (*p != '%')
        {
            out += *p++;
            continue;
        }
        out += *p++;
        if (*p == '%')
        {
            out += *p++;
            continue;
        }
        // flags, width, precision
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'')
            out += *p++;
        while (isDigit(*p) || *p == '*')
            out += *p++;
        if (*p == '.')
        {
            out += *p++;
            while (isDigit(*p) || *p == '*')
                out += *p++;
        }
        // length
        enum
        {
            kNone,
            kShort,
            kLong,
            kWide
        } text = kNone;
        std::basic_string<Ch> length;
        // Length prefixes are collected before the conversion letter is known, because a string or
        // character conversion drops them and uses the text kind instead. For numbers, "%I64d"
        // becomes "%lld", "%Iu" becomes "%zu", and "%I32u" becomes "%u", since a plain int already
        // has 32 bits.
        for (;;)
        {
            if (*p == 'I' && p[1] == '6' && p[2] == '4')
            {
                length = lit("ll");
                p += 3;
            }
            else if (*p == 'I' && p[1] == '3' && p[2] == '2')
            {
                p += 3;
            }
            else if (*p == 'I')
            {
                length = lit("z");
                ++p;
            }
            else if (*p == 'w')
            {
                text = kWide;
                ++p;
            }
            else if (*p == 'h' && (p[1] == 's' || p[1] == 'c' || p[1] == 'S' || p[1] == 'C'))
            {
                text = kShort;
                ++p;
            }
            else if (*p == 'l' && (p[1] == 's' || p[1] == 'c' || p[1] == 'S' || p[1] == 'C'))
            {
                text = kLong;
                ++p;
            }
            else if (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'q')
            {
                length += *p++;
            }
            else
                break;
        }
        Ch conv = *p;
        if (conv == 0)
            break;
        ++p;
        if (conv == 'n')
            return false;
        if (conv == 's' || conv == 'c' || conv == 'S' || conv == 'C')
        {
            // An explicit h, l or w prefix decides the width. Without one, lower case means the
            // function's own character type and upper case the other one, whereas the host reads a
            // bare "%s" as narrow in both families. So "%s" in a wide function becomes "%ls" and
            // "%S" becomes "%s", while in a narrow function "%S" becomes "%ls".
            bool upper = conv == 'S' || conv == 'C';
            bool wide;
            if (text == kShort)
                wide = false;
            else if (text == kLong || text == kWide)
                wide = true;
            else
                wide = wideFunction ? !upper : upper;
            if (wide)
                out += static_cast<Ch>('l');
            out += static_cast<Ch>(conv == 's' || conv == 'S' ? 's' : 'c');
            continue;
        }
        out += length;
        out += conv;
    }
    return true;
}

// Formats into out; -1 on a formatting failure.
int FormatNarrow(std::string &out, const char *format, va_list args)
{
    std::string f;
    if (!TranslateFormat(format, false, f))
        return -1;
    // Formatting consumes a va_list, and a long result needs a second pass, so each pass works on
    // its own copy and the caller's list stays as it was passed.
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = vsnprintf(small, sizeof(small), f.c_str(), copy);
    va_end(copy);
    if (n < 0)
        return -1;
    // Short results need only the stack buffer: 511 characters still fit with their terminator,
    // while 512 take the second pass below, for which n already gives the exact length.
    if (static_cast<size_t>(n) < sizeof(small))
    {
        out.assign(small, static_cast<size_t>(n));
        return n;
    }
    // The extra element leaves room for the terminator that vsnprintf writes; the later resize
    // drops it again.
    out.resize(static_cast<size_t>(n) + 1);
    va_copy(copy, args);
    vsnprintf(out.data(), out.size(), f.c_str(), copy);
    va_end(copy);
    out.resize(static_cast<size_t>(n));
    return n;
}

int FormatWide(std::wstring &out, const wchar_t *format, va_list args)
{
    std::wstring f;
    if (!TranslateFormat(format, true, f))
        return -1;
    // Unlike vsnprintf, vswprintf does not report the length it needs, only that it failed, so the
    // buffer grows fourfold from 256 characters until the text fits. The last attempt is made with
    // 67,108,864 characters.
    for (size_t size = 256; size <= (1u << 26); size *= 4)
    {
        out.resize(size);
        va_list copy;
        va_copy(copy, args);
        int n = vswprintf(out.data(), size, f.c_str(), copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < size)
        {
            out.resize(static_cast<size_t>(n));
            return n;
        }
        // vswprintf also fails on unencodable text, so give up after a generous size.
    }
    return -1;
}

// Picks the formatter by character type, so that PrintFull and PrintCounted can be written once
// for both families.
template <class Ch> struct Strings;
template <> struct Strings<char>
{
    static size_t Len(const char *s)
    {
        return strlen(s);
    }
    static int Format(std::basic_string<char> &out, const char *f, va_list a)
    {
        return FormatNarrow(out, f, a);
    }
};
template <> struct Strings<wchar_t>
{
    static size_t Len(const wchar_t *s)
    {
        return wcslen(s);
    }
    static int Format(std::basic_string<wchar_t> &out, const wchar_t *f, va_list a)
    {
        return FormatWide(out, f, a);
    }
};

// Looks at no more than max characters and returns max when no terminator is found among them.
// Callers use that result to detect text that is too long without reading beyond the limit.
template <class Ch> size_t BoundedLen(const Ch *s, size_t max)
{
    size_t n = 0;
    while (n < max && s[n])
        ++n;
    return n;
}

// Shared by the strcpy_s and strncpy_s families; bounded says whether count applies. Copying
// "hello" into 4 characters without a count empties the destination and returns ERANGE. A count of
// 3 stores "hel" and returns 0, and _TRUNCATE stores "hel" but returns STRUNCATE, leaving errno
// alone. A null destination of size 0 with a count of 0 is accepted as a request to do nothing.
template <class Ch> errno_t CopyString(Ch *dst, size_t size, const Ch *src, size_t count, bool bounded)
{
    if (bounded && count == 0 && dst == nullptr && size == 0)
        return 0;
    if (dst == nullptr || size == 0)
        return errno = EINVAL;
    if (bounded && count == 0)
    {
        dst[0] = 0;
        return 0;
    }
    if (src == nullptr)
    {
        dst[0] = 0;
        return errno = EINVAL;
    }
    bool truncate = bounded && count == _TRUNCATE;
    // With a real count the source need not be terminated, as at most count characters are read.
    // Otherwise the scan stops at size, which is already one too many to fit with the terminator.
    size_t n = bounded && !truncate ? BoundedLen(src, count) : BoundedLen(src, size);
    if (n + 1 > size || (truncate && src[n] != 0 && n == size))
    {
        if (truncate)
        {
            std::memcpy(dst, src, (size - 1) * sizeof(Ch));
            dst[size - 1] = 0;
            return STRUNCATE;
        }
        dst[0] = 0;
        return errno = ERANGE;
    }
    std::memcpy(dst, src, n * sizeof(Ch));
    dst[n] = 0;
    return 0;
}

// Appends by the same rules as CopyString, but needs a destination that is already terminated
// within its size. A failure after the first checks empties the whole destination, including the
// text it held before the call.
template <class Ch> errno_t CatString(Ch *dst, size_t size, const Ch *src, size_t count, bool bounded)
{
    if (bounded && count == 0 && dst == nullptr && size == 0)
        return 0;
    if (dst == nullptr || size == 0)
        return errno = EINVAL;
    if (src == nullptr && !(bounded && count == 0))
    {
        dst[0] = 0;
        return errno = EINVAL;
    }
    size_t used = BoundedLen(dst, size);
    if (used == size)
    {
        dst[0] = 0; // destination not terminated within its size
        return errno = EINVAL;
    }
    if (bounded && count == 0)
        return 0;
    bool truncate = bounded && count == _TRUNCATE;
    // The room counts the place of the terminator. With "ab" in a buffer of 5 the room is 3, so
    // "xy" fits and "xyz" does not; under _TRUNCATE "xyz" leaves "abxy".
    size_t room = size - used;
    size_t n = bounded && !truncate ? BoundedLen(src, count) : BoundedLen(src, room);
    if (n + 1 > room)
    {
        if (truncate)
        {
            std::memcpy(dst + used, src, (room - 1) * sizeof(Ch));
            dst[size - 1] = 0;
            return STRUNCATE;
        }
        dst[0] = 0;
        return errno = ERANGE;
    }
    std::memcpy(dst + used, src, n * sizeof(Ch));
    dst[used + n] = 0;
    return 0;
}

// sprintf_s rule: output that does not fit empties the buffer.
template <class Ch> int PrintFull(Ch *buffer, size_t size, const Ch *format, va_list args)
{
    if (buffer == nullptr || size == 0 || format == nullptr)
    {
        if (buffer != nullptr && size > 0)
            buffer[0] = 0;
        errno = EINVAL;
        return -1;
    }
    // The whole result is built apart from the buffer, so the fit is known before anything is
    // written, and an argument that points into the buffer is still read intact.
    std::basic_string<Ch> out;
    int n = Strings<Ch>::Format(out, format, args);
    if (n < 0)
    {
        buffer[0] = 0;
        errno = EINVAL;
        return -1;
    }
    if (out.size() + 1 > size)
    {
        buffer[0] = 0;
        errno = ERANGE;
        return -1;
    }
    std::memcpy(buffer, out.c_str(), (out.size() + 1) * sizeof(Ch));
    return n;
}

// _snprintf_s rule: at most count characters (count < size, or _TRUNCATE for what fits) with truncation
// returning -1; a count that would overrun the buffer empties it.
template <class Ch> int PrintCounted(Ch *buffer, size_t size, size_t count, const Ch *format, va_list args)
{
    if (count == 0 && buffer == nullptr && size == 0)
        return 0;
    if (buffer == nullptr || size == 0 || format == nullptr)
    {
        if (buffer != nullptr && size > 0)
            buffer[0] = 0;
        errno = EINVAL;
        return -1;
    }
    std::basic_string<Ch> out;
    int n = Strings<Ch>::Format(out, format, args);
    if (n < 0)
    {
        buffer[0] = 0;
        errno = EINVAL;
        return -1;
    }
    // A count below size is a limit the caller chose, so cutting there is allowed; a count of size
    // or more accepts only output that fits with its terminator. With size 8 and count 3, "abcdef"
    // leaves "abc" and returns -1. With count 8, seven characters succeed, but eight empty the
    // buffer and set ERANGE. _TRUNCATE is tested first because it is a marker and not a length.
    bool mayTruncate = count == _TRUNCATE || count < size;
    size_t cap = count == _TRUNCATE ? size - 1 : (count < size ? count : size - 1);
    if (out.size() <= cap)
    {
        std::memcpy(buffer, out.c_str(), (out.size() + 1) * sizeof(Ch));
        return n;
    }
    if (!mayTruncate)
    {
        buffer[0] = 0;
        errno = ERANGE;
        return -1;
    }
    std::memcpy(buffer, out.data(), cap * sizeof(Ch));
    buffer[cap] = 0;
    return -1;
}

// Reduces a Windows mode to the letters kept below and adds 'b' if it is absent: "rt, ccs=UTF-8"
// becomes "rb". No text translation is therefore requested, and line ends pass through as they are
// in the file.
std::string CleanMode(const char *mode)
{
    std::string m;
    for (const char *p = mode; *p; ++p)
    {
        if (*p == ',')
            break; // ", ccs=UTF-8" and friends
        if (*p == 'r' || *p == 'w' || *p == 'a' || *p == '+' || *p == 'b' || *p == 'x')
            m += *p;
    }
    if (m.find('b') == std::string::npos)
        m += 'b';
    return m;
}

// Takes the magnitude and the sign apart, so the most negative value needs no special case. A
// radix outside 2 to 36 or a buffer that is too small leaves an empty string.
template <class U> errno_t ToText(U value, bool negative, char *buffer, size_t size, int radix)
{
    if (buffer == nullptr || size == 0)
        return errno = EINVAL;
    if (radix < 2 || radix > 36)
    {
        buffer[0] = 0;
        return errno = EINVAL;
    }
    // The longest result is 64 binary digits of a 64-bit value, so the digits and a possible sign
    // always fit.
    char tmp[72];
    size_t n = 0;
    // Digits come out lowest first and are reversed at the end: 26 in radix 16 gives 'a', then
    // '1', and is stored as "1a". Testing after the first round makes zero print as "0".
    do
    {
        unsigned d = static_cast<unsigned>(value % static_cast<U>(radix));
        tmp[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= static_cast<U>(radix);
    } while (value != 0);
    if (negative)
        tmp[n++] = '-';
    if (n + 1 > size)
    {
        buffer[0] = 0;
        return errno = ERANGE;
    }
    for (size_t i = 0; i < n; ++i)
        buffer[i] = tmp[n - 1 - i];
    buffer[n] = 0;
    return 0;
}

// Folds only A to Z and ignores the locale, so comparisons give the same answer on every host.
int AsciiLower(int c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}
} // namespace

// --- files ---

extern "C" errno_t fopen_s(FILE **file, const char *path, const char *mode)
{
    if (file == nullptr)
        return errno = EINVAL;
    *file = nullptr;
    if (path == nullptr || mode == nullptr || *mode == '\0')
        return errno = EINVAL;
    std::string host = OrvexMapPathA(path);
    std::string m = CleanMode(mode);
    // Only a pure read goes through the fault hook; a mode with 'w', 'a' or '+' skips it. A result
    // of -1 is reported as a failed open through errno, a descriptor is wrapped in a stream, and
    // any other negative value, such as the -2 used here, leads to an ordinary fopen.
    const bool readOnly = m.find_first_of("wa+") == std::string::npos;
    const int faulted = readOnly ? orvex::fault::OpenForRead(host) : -2;
    if (faulted == -1)
        return errno;
    FILE *f = faulted >= 0 ? fdopen(faulted, m.c_str()) : fopen(host.c_str(), m.c_str());
    // A descriptor that fdopen refused still belongs to this function, so it has to be closed
    // here.
    if (f == nullptr && faulted >= 0)
        ::close(faulted);
    if (f == nullptr)
        return errno;
    *file = f;
    return 0;
}

extern "C" errno_t _wfopen_s(FILE **file, const wchar_t *path, const wchar_t *mode)
{
    if (file == nullptr)
        return errno = EINVAL;
    *file = nullptr;
    if (path == nullptr || mode == nullptr)
        return errno = EINVAL;
    std::string p = OrvexWideToUtf8(path);
    std::string m = OrvexWideToUtf8(mode);
    return fopen_s(file, p.c_str(), m.c_str());
}

// Turns a handle into a descriptor and, on success, takes the handle over: the caller must not
// close it afterwards. If no descriptor can be obtained or duplicated, the handle stays open and
// still belongs to the caller.
extern "C" int _open_osfhandle(intptr_t handle, int)
{
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    const int fd = OrvexFileDescriptorOf(file);
    const int own = fd >= 0 ? ::dup(fd) : -1;
    if (own < 0)
    {
        errno = EBADF;
        return -1;
    }
    // The new descriptor is recorded while the handle is still open, since the call needs both.
    // Closing the handle afterwards leaves the file open through the duplicate.
    OrvexFileDescriptorAdopted(own, file);
    CloseHandle(file);
    return own;
}

extern "C" intptr_t _get_osfhandle(int descriptor)
{
    const HANDLE file = OrvexDescriptorHandle(descriptor);
    if (file == INVALID_HANDLE_VALUE)
        errno = EBADF;
    return reinterpret_cast<intptr_t>(file);
}

extern "C" int _fileno(FILE *file)
{
    if (file == nullptr)
    {
        errno = EINVAL;
        return -1;
    }
    return ::fileno(file);
}

extern "C" int _close(int descriptor)
{
    return ::close(descriptor);
}

extern "C" FILE *_fdopen(int descriptor, const char *mode)
{
    if (mode == nullptr)
    {
        errno = EINVAL;
        return nullptr;
    }
    return ::fdopen(descriptor, CleanMode(mode).c_str());
}

extern "C" FILE *_wfopen(const wchar_t *path, const wchar_t *mode)
{
    FILE *f = nullptr;
    _wfopen_s(&f, path, mode);
    return f;
}

extern "C" size_t fread_s(void *buffer, size_t bufferSize, size_t elementSize, size_t count, FILE *file)
{
    if (elementSize == 0 || count == 0)
        return 0;
    if (buffer == nullptr || file == nullptr)
    {
        errno = EINVAL;
        return 0;
    }
    // Dividing avoids the overflow that count * elementSize could cause. A 10-byte buffer holds
    // two 4-byte elements, so a count of 3 is refused: the buffer is zeroed and nothing is read,
    // which leaves the file position unchanged.
    if (count > bufferSize / elementSize)
    {
        std::memset(buffer, 0, bufferSize);
        errno = ERANGE;
        return 0;
    }
    return fread(buffer, elementSize, count, file);
}

extern "C" int _fseeki64(FILE *file, int64_t offset, int origin)
{
    return fseeko(file, static_cast<off_t>(offset), origin);
}

extern "C" int64_t _ftelli64(FILE *file)
{
    return static_cast<int64_t>(ftello(file));
}

// --- memory ---

extern "C" errno_t memcpy_s(void *destination, size_t destinationSize, const void *source, size_t count)
{
    // A count of zero succeeds before any pointer is looked at, so null pointers are accepted
    // then. In the later failures a non-null destination is zeroed over its full stated size, so
    // that size must be true even when the call fails.
    if (count == 0)
        return 0;
    if (destination == nullptr)
        return errno = EINVAL;
    if (source == nullptr)
    {
        std::memset(destination, 0, destinationSize);
        return errno = EINVAL;
    }
    if (destinationSize < count)
    {
        std::memset(destination, 0, destinationSize);
        return errno = ERANGE;
    }
    std::memcpy(destination, source, count);
    return 0;
}

// Allows the two ranges to overlap and, unlike memcpy_s, leaves the destination untouched when it
// fails.
extern "C" errno_t memmove_s(void *destination, size_t destinationSize, const void *source, size_t count)
{
    if (count == 0)
        return 0;
    if (destination == nullptr || source == nullptr)
        return errno = EINVAL;
    if (destinationSize < count)
        return errno = ERANGE;
    std::memmove(destination, source, count);
    return 0;
}

extern "C" errno_t wmemcpy_s(wchar_t *destination, size_t destinationSize, const wchar_t *source, size_t count)
{
    // Sizes are in characters here but in bytes in memcpy_s. A count whose byte size would wrap is
    // refused, while an oversized destination is capped at the largest size_t, so the comparison
    // in memcpy_s stays correct.
    if (count > static_cast<size_t>(-1) / sizeof(wchar_t))
        return errno = ERANGE;
    size_t bytes = destinationSize > static_cast<size_t>(-1) / sizeof(wchar_t) ? static_cast<size_t>(-1)
                                                                               : destinationSize * sizeof(wchar_t);
    return memcpy_s(destination, bytes, source, count * sizeof(wchar_t));
}

// --- strings ---

extern "C" errno_t strcpy_s(char *destination, size_t destinationSize, const char *source)
{
    return CopyString(destination, destinationSize, source, 0, false);
}

extern "C" errno_t strncpy_s(char *destination, size_t destinationSize, const char *source, size_t count)
{
    return CopyString(destination, destinationSize, source, count, true);
}

extern "C" errno_t strcat_s(char *destination, size_t destinationSize, const char *source)
{
    return CatString(destination, destinationSize, source, 0, false);
}

extern "C" errno_t strncat_s(char *destination, size_t destinationSize, const char *source, size_t count)
{
    return CatString(destination, destinationSize, source, count, true);
}

extern "C" size_t strnlen_s(const char *text, size_t maximum)
{
    return text ? BoundedLen(text, maximum) : 0;
}

extern "C" char *strtok_s(char *text, const char *delimiters, char **context)
{
    // The first call passes the text and later calls pass null with the same context, so a null
    // text is valid only when the context already holds a position. Tokens are cut in place, which
    // changes the text.
    if (delimiters == nullptr || context == nullptr || (text == nullptr && *context == nullptr))
    {
        errno = EINVAL;
        return nullptr;
    }
    return strtok_r(text, delimiters, context);
}

// The carve keeps room for the alignment and the carve address; under AddressSanitizer the slack on both sides is
// poisoned, so that a block read past its end is still reported as on the plain heap. A zeroed carve comes from
// calloc, so that a large block is fresh demand-zero pages, as the Windows heap's large blocks are, and costs
// memory only where it is written.
namespace
{
void *AlignedCarve(size_t size, size_t alignment, bool zeroed)
{
    // Only a power of two has a single bit set, and the mask used to round the address below works
    // only for such a value.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
    {
        errno = EINVAL;
        return nullptr;
    }
    if (alignment < sizeof(void *))
        alignment = sizeof(void *);
    // The extra bytes cover the worst rounding loss plus one pointer. The size check below keeps
    // size + extra from wrapping round to a small allocation.
    const size_t extra = alignment - 1 + sizeof(void *);
    // Both forms are the one aligned heap to an injected fault.
    if (OrvexFaultHit(ORVEX_FAULT_ALLOC, "_aligned_malloc") || size > SIZE_MAX - extra)
    {
        errno = ENOMEM;
        return nullptr;
    }
    char *carve = static_cast<char *>(zeroed ? std::calloc(1, size + extra) : std::malloc(size + extra));
    if (carve == nullptr)
    {
        errno = ENOMEM;
        return nullptr;
    }
    // Adding extra before rounding down leaves at least one pointer's room in front of the block.
    // For a carve at 0x1010 and an alignment of 64, extra is 71, the sum 0x1057 rounds down to
    // 0x1040, and the carve address is stored at 0x1038.
    const uintptr_t at = (reinterpret_cast<uintptr_t>(carve) + extra) & ~static_cast<uintptr_t>(alignment - 1);
    char *block = reinterpret_cast<char *>(at);
    std::memcpy(block - sizeof(void *), &carve, sizeof(void *));
    // Poisoning stops just before the stored carve address, because CarveOf has to read it later.
    ORVEX_POISON(carve, static_cast<size_t>(block - sizeof(void *) - carve));
    ORVEX_POISON(block + size, static_cast<size_t>(carve + size + extra - (block + size)));
    return block;
}

// Reads the address stored in front of the block. It cannot tell whether one is there, so memory
// must be a non-null block made by AlignedCarve.
char *CarveOf(void *memory)
{
    char *carve = nullptr;
    std::memcpy(&carve, static_cast<char *>(memory) - sizeof(void *), sizeof(void *));
    return carve;
}
} // namespace

extern "C" void *_aligned_malloc(size_t size, size_t alignment)
{
    return AlignedCarve(size, alignment, false);
}

// Resizes by allocating a new block, copying and freeing the old one. If the size overflows or the
// allocation fails, it returns null and the old block stays valid and owned by the caller. A total
// of zero bytes frees an existing block and also returns null, and a null memory makes this a
// plain allocation.
extern "C" void *_aligned_recalloc(void *memory, size_t count, size_t size, size_t alignment)
{
    if (size != 0 && count > SIZE_MAX / size)
    {
        errno = ENOMEM;
        return nullptr;
    }
    const size_t bytes = count * size;
    if (memory != nullptr && bytes == 0)
    {
        _aligned_free(memory);
        return nullptr;
    }
    void *block = AlignedCarve(bytes, alignment, true);
    if (block == nullptr || memory == nullptr)
        return block;
    // The old block's usable bytes run from its start to the end of its carve.
    char *carve = CarveOf(memory);
    // The size first asked for is not stored, so the copy length comes from what the allocator
    // reports for the carve, less the offset of the block within it, and is capped at the new
    // size.
    const size_t usable = malloc_usable_size(carve) - static_cast<size_t>(static_cast<char *>(memory) - carve);
    // The copy may run into the poisoned slack behind the old block, so the poison must be lifted
    // first.
    ORVEX_UNPOISON(carve, malloc_usable_size(carve));
    std::memcpy(block, memory, usable < bytes ? usable : bytes);
    _aligned_free(memory);
    return block;
}

extern "C" void _aligned_free(void *memory)
{
    if (memory == nullptr)
        return;
    char *carve = CarveOf(memory);
    // Lifts the poison set by AlignedCarve, so that the allocator gets the carve back without it.
    ORVEX_UNPOISON(carve, malloc_usable_size(carve));
    std::free(carve);
}

extern "C" char *_strdup(const char *text)
{
    return text ? strdup(text) : nullptr;
}

extern "C" errno_t wcscpy_s(wchar_t *destination, size_t destinationSize, const wchar_t *source)
{
    return CopyString(destination, destinationSize, source, 0, false);
}

extern "C" errno_t wcsncpy_s(wchar_t *destination, size_t destinationSize, const wchar_t *source, size_t count)
{
    return CopyString(destination, destinationSize, source, count, true);
}

extern "C" errno_t wcscat_s(wchar_t *destination, size_t destinationSize, const wchar_t *source)
{
    return CatString(destination, destinationSize, source, 0, false);
}

extern "C" errno_t wcsncat_s(wchar_t *destination, size_t destinationSize, const wchar_t *source, size_t count)
{
    return CatString(destination, destinationSize, source, count, true);
}

extern "C" size_t wcsnlen_s(const wchar_t *text, size_t maximum)
{
    return text ? BoundedLen(text, maximum) : 0;
}

extern "C" wchar_t *wcstok_s(wchar_t *text, const wchar_t *delimiters, wchar_t **context)
{
    if (delimiters == nullptr || context == nullptr || (text == nullptr && *context == nullptr))
    {
        errno = EINVAL;
        return nullptr;
    }
    return wcstok(text, delimiters, context);
}

extern "C" wchar_t *_wcsdup(const wchar_t *text)
{
    if (text == nullptr)
        return nullptr;
    // The count includes the terminator, so the copy below ends the new string as well. The caller
    // releases it with free.
    size_t n = wcslen(text) + 1;
    auto *copy = static_cast<wchar_t *>(malloc(n * sizeof(wchar_t)));
    if (copy)
        wmemcpy(copy, text, n);
    return copy;
}

// --- formatting ---

extern "C" int vsprintf_s(char *buffer, size_t size, const char *format, va_list args)
{
    return PrintFull(buffer, size, format, args);
}

extern "C" int sprintf_s(char *buffer, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = PrintFull(buffer, size, format, args);
    va_end(args);
    return n;
}

extern "C" int _vsnprintf_s(char *buffer, size_t size, size_t count, const char *format, va_list args)
{
    return PrintCounted(buffer, size, count, format, args);
}

extern "C" int vsnprintf_s(char *buffer, size_t size, size_t count, const char *format, va_list args)
{
    return PrintCounted(buffer, size, count, format, args);
}

extern "C" int _snprintf_s(char *buffer, size_t size, size_t count, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = PrintCounted(buffer, size, count, format, args);
    va_end(args);
    return n;
}

extern "C" int vswprintf_s(wchar_t *buffer, size_t size, const wchar_t *format, va_list args)
{
    return PrintFull(buffer, size, format, args);
}

extern "C" int swprintf_s(wchar_t *buffer, size_t size, const wchar_t *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = PrintFull(buffer, size, format, args);
    va_end(args);
    return n;
}

extern "C" int _vsnwprintf_s(wchar_t *buffer, size_t size, size_t count, const wchar_t *format, va_list args)
{
    return PrintCounted(buffer, size, count, format, args);
}

extern "C" int _snwprintf_s(wchar_t *buffer, size_t size, size_t count, const wchar_t *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = PrintCounted(buffer, size, count, format, args);
    va_end(args);
    return n;
}

// --- comparison ---

extern "C" int _stricmp(const char *a, const char *b)
{
    // The largest size_t serves as no limit, so the comparison ends at the first difference or at
    // a shared terminator.
    return _strnicmp(a, b, static_cast<size_t>(-1));
}

extern "C" int _strnicmp(const char *a, const char *b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Going through unsigned char makes bytes from 0x80 up sort after ASCII instead of turning
        // negative. The result is the difference of the folded characters: "Abc" against "abD"
        // gives 99 - 100 = -1.
        int ca = AsciiLower(static_cast<unsigned char>(a[i]));
        int cb = AsciiLower(static_cast<unsigned char>(b[i]));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

extern "C" int _wcsicmp(const wchar_t *a, const wchar_t *b)
{
    return _wcsnicmp(a, b, static_cast<size_t>(-1));
}

extern "C" int _wcsnicmp(const wchar_t *a, const wchar_t *b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Characters outside A to Z are compared by their code value, so accented letters that
        // differ only in case count as different.
        int ca = AsciiLower(static_cast<int>(a[i]));
        int cb = AsciiLower(static_cast<int>(b[i]));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

// --- time ---

extern "C" errno_t localtime_s(struct tm *result, const time_t *time)
{
    if (result == nullptr)
        return errno = EINVAL;
    // Times before 1970 are refused even though the host could convert them. On failure every byte
    // is set to 0xFF, so integer fields such as tm_year read as -1.
    if (time == nullptr || *time < 0 || localtime_r(time, result) == nullptr)
    {
        std::memset(result, 0xFF, sizeof(*result));
        return errno = EINVAL;
    }
    return 0;
}

extern "C" errno_t gmtime_s(struct tm *result, const time_t *time)
{
    if (result == nullptr)
        return errno = EINVAL;
    if (time == nullptr || *time < 0 || gmtime_r(time, result) == nullptr)
    {
        std::memset(result, 0xFF, sizeof(*result));
        return errno = EINVAL;
    }
    return 0;
}

// --- numbers ---

extern "C" errno_t _itoa_s(int value, char *buffer, size_t size, int radix)
{
    // Only radix 10 shows a sign; other radices print the bit pattern, so -1 in radix 16 gives
    // "ffffffff". Subtracting in unsigned arithmetic also handles the smallest int, whose
    // magnitude, 2147483648, does not fit in an int.
    bool negative = radix == 10 && value < 0;
    unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    return ToText(magnitude, negative, buffer, size, radix);
}

extern "C" errno_t _ultoa_s(unsigned long value, char *buffer, size_t size, int radix)
{
    return ToText(value, false, buffer, size, radix);
}

extern "C" errno_t _i64toa_s(int64_t value, char *buffer, size_t size, int radix)
{
    // Works as in _itoa_s but with 64 bits; -1 in radix 2 gives 64 digits and so needs a buffer of
    // 65.
    bool negative = radix == 10 && value < 0;
    uint64_t magnitude = negative ? 0ull - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return ToText(magnitude, negative, buffer, size, radix);
}

extern "C" errno_t _ui64toa_s(uint64_t value, char *buffer, size_t size, int radix)
{
    return ToText(value, false, buffer, size, radix);
}

// --- environment ---

extern "C" errno_t getenv_s(size_t *required, char *buffer, size_t size, const char *name)
{
    if (required == nullptr || name == nullptr || (buffer == nullptr && size > 0))
        return errno = EINVAL;
    if (buffer != nullptr && size > 0)
        buffer[0] = 0;
    // A call without a buffer asks for the size, which includes the terminator: "abc" needs 4.
    // Zero means the variable was not found, which is reported as success with a required size of
    // 0.
    DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0)
    {
        *required = 0;
        return 0;
    }
    *required = needed;
    if (buffer == nullptr)
        return 0;
    // By now the required size has been stored and the buffer emptied, so the caller can allocate
    // that much and call again.
    if (needed > size)
        return errno = ERANGE;
    GetEnvironmentVariableA(name, buffer, static_cast<DWORD>(size));
    return 0;
}

extern "C" errno_t _dupenv_s(char **buffer, size_t *size, const char *name)
{
    if (buffer == nullptr || name == nullptr)
        return errno = EINVAL;
    *buffer = nullptr;
    if (size)
        *size = 0;
    DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0)
        return 0;
    // On success this memory passes to the caller, who releases it with free.
    char *copy = static_cast<char *>(malloc(needed));
    if (copy == nullptr)
        return errno = ENOMEM;
    DWORD got = GetEnvironmentVariableA(name, copy, needed);
    // The second call returns the length without the terminator, so "abc" gives 3 against the 4
    // asked for. Any other result means the value no longer matches the size that was allocated.
    if (got + 1 != needed)
    {
        free(copy); // changed meanwhile
        return errno = EINVAL;
    }
    *buffer = copy;
    if (size)
        *size = needed;
    return 0;
}
