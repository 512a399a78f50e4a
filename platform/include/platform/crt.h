// The Microsoft C run-time calls the camera libraries use beyond ISO C: the bounds-checked "_s" functions,
// case-insensitive comparison, and the portable spelling of the Windows-only printf length forms.
//
// Failure rules, as Windows documents them (the invalid-parameter handler is taken to return):
// - a null destination or a zero destination size gives EINVAL and writes nothing;
// - any other invalid argument empties the destination (first character 0; memcpy_s zero-fills it)
//   and gives EINVAL (null source) or ERANGE (destination too small); memmove_s leaves it as it was;
// - with count _TRUNCATE the string functions copy what fits, terminate and return STRUNCATE.
//
// Formats. The printf-family "_s" functions below accept the Windows format forms: "%I64d", "%I64u",
// "%I64x", "%I32d", "%Id" (pointer-sized), "%ws"/"%wc" (wide), and in the wide functions "%s"/"%c" mean wide
// and "%S"/"%C"/"%hs" mean narrow text, as on Windows. For the standard functions (printf, snprintf,
// fprintf, ...), which do not know those forms, write 64-bit values with the macros:
//     printf("duration %" KA_I64D " us\n", duration);     // LONGLONG / INT64
//     printf("id %" KA_I64U ", mask 0x%" KA_I64X "\n", id, mask); // ULONGLONG / UINT64
#pragma once

#include <platform/types.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#define KA_I64D PRId64
#define KA_I64U PRIu64
#define KA_I64X PRIx64
#define KA_I64X_UPPER PRIX64

typedef int errno_t;
#ifndef _TRUNCATE
#define _TRUNCATE (static_cast<size_t>(-1))
#endif
#ifndef STRUNCATE
#define STRUNCATE 80
#endif
#ifndef _MAX_PATH
#define _MAX_PATH 260
#endif

// Files. Paths are Windows or host paths, mapped as files.h maps them. Windows mode letters are accepted
// ("t" and ", ccs=..." are dropped; the stand-in's files are binary). Failure leaves *file null and
// returns the errno value (ENOENT, EACCES, EINVAL, ...).
extern "C" ORVEX_PLATFORM_API errno_t fopen_s(FILE **file, const char *path, const char *mode);
extern "C" ORVEX_PLATFORM_API errno_t _wfopen_s(FILE **file, const wchar_t *path, const wchar_t *mode);
extern "C" ORVEX_PLATFORM_API FILE *_wfopen(const wchar_t *path, const wchar_t *mode);
// A run-time descriptor over a file handle, which it then owns (closing the descriptor or its stream closes the
// handle); -1 for a handle that is not a file. _fdopen gives a stream over a descriptor.
#define _O_WRONLY 0x0001
#define _O_APPEND 0x0008
#define _O_BINARY 0x8000
extern "C" ORVEX_PLATFORM_API int _open_osfhandle(intptr_t handle, int flags);
// The file handle a descriptor owns, with the access it was opened with; the caller must not close it. -1 (errno
// EBADF) for a descriptor that was not made from a handle or is closed.
extern "C" ORVEX_PLATFORM_API intptr_t _get_osfhandle(int descriptor);
extern "C" ORVEX_PLATFORM_API int _fileno(FILE *file);
extern "C" ORVEX_PLATFORM_API FILE *_fdopen(int descriptor, const char *mode);
extern "C" ORVEX_PLATFORM_API int _close(int descriptor);
extern "C" ORVEX_PLATFORM_API size_t fread_s(void *buffer, size_t bufferSize, size_t elementSize, size_t count,
                                             FILE *file);
extern "C" ORVEX_PLATFORM_API int _fseeki64(FILE *file, int64_t offset, int origin);
extern "C" ORVEX_PLATFORM_API int64_t _ftelli64(FILE *file);

// Memory.
// The aligned heap: a block of `size` bytes at a multiple of `alignment` (a power of two, else EINVAL and null),
// carved from a larger heap block whose address is kept in the word just below it. It is released only by
// _aligned_free (null allowed); handing it to free() is a fault the sanitizers report.
extern "C" ORVEX_PLATFORM_API void *_aligned_malloc(size_t size, size_t alignment);
// An aligned block of count x size bytes, zero-filled, in place of `memory` (null: a new block) with its bytes
// copied; a count or size of 0 frees `memory` and answers null.
extern "C" ORVEX_PLATFORM_API void *_aligned_recalloc(void *memory, size_t count, size_t size, size_t alignment);
extern "C" ORVEX_PLATFORM_API void _aligned_free(void *memory);
extern "C" ORVEX_PLATFORM_API errno_t memcpy_s(void *destination, size_t destinationSize, const void *source,
                                               size_t count);
extern "C" ORVEX_PLATFORM_API errno_t memmove_s(void *destination, size_t destinationSize, const void *source,
                                                size_t count);
extern "C" ORVEX_PLATFORM_API errno_t wmemcpy_s(wchar_t *destination, size_t destinationSize, const wchar_t *source,
                                                size_t count);

// Narrow strings; sizes count characters including the terminator.
extern "C" ORVEX_PLATFORM_API errno_t strcpy_s(char *destination, size_t destinationSize, const char *source);
extern "C" ORVEX_PLATFORM_API errno_t strncpy_s(char *destination, size_t destinationSize, const char *source,
                                                size_t count);
extern "C" ORVEX_PLATFORM_API errno_t strcat_s(char *destination, size_t destinationSize, const char *source);
extern "C" ORVEX_PLATFORM_API errno_t strncat_s(char *destination, size_t destinationSize, const char *source,
                                                size_t count);
extern "C" ORVEX_PLATFORM_API size_t strnlen_s(const char *text, size_t maximum);
extern "C" ORVEX_PLATFORM_API char *strtok_s(char *text, const char *delimiters, char **context);
extern "C" ORVEX_PLATFORM_API char *_strdup(const char *text);

// Wide strings; sizes count wchar_t elements including the terminator.
extern "C" ORVEX_PLATFORM_API errno_t wcscpy_s(wchar_t *destination, size_t destinationSize, const wchar_t *source);
extern "C" ORVEX_PLATFORM_API errno_t wcsncpy_s(wchar_t *destination, size_t destinationSize, const wchar_t *source,
                                                size_t count);
extern "C" ORVEX_PLATFORM_API errno_t wcscat_s(wchar_t *destination, size_t destinationSize, const wchar_t *source);
extern "C" ORVEX_PLATFORM_API errno_t wcsncat_s(wchar_t *destination, size_t destinationSize, const wchar_t *source,
                                                size_t count);
extern "C" ORVEX_PLATFORM_API size_t wcsnlen_s(const wchar_t *text, size_t maximum);
extern "C" ORVEX_PLATFORM_API wchar_t *wcstok_s(wchar_t *text, const wchar_t *delimiters, wchar_t **context);
extern "C" ORVEX_PLATFORM_API wchar_t *_wcsdup(const wchar_t *text);

// Formatting. sprintf_s/swprintf_s: the number of characters written (without the terminator); output that
// does not fit empties the buffer and returns -1 (errno ERANGE). _snprintf_s/_snwprintf_s/vsnprintf_s:
// at most count characters (count < size) or as much as fits for _TRUNCATE; truncation returns -1 with the
// truncated text kept; output that needs more than the buffer while count does not allow truncation empties
// the buffer and returns -1.
extern "C" ORVEX_PLATFORM_API int sprintf_s(char *buffer, size_t size, const char *format, ...);
extern "C" ORVEX_PLATFORM_API int vsprintf_s(char *buffer, size_t size, const char *format, va_list args);
extern "C" ORVEX_PLATFORM_API int _snprintf_s(char *buffer, size_t size, size_t count, const char *format, ...);
extern "C" ORVEX_PLATFORM_API int _vsnprintf_s(char *buffer, size_t size, size_t count, const char *format,
                                               va_list args);
extern "C" ORVEX_PLATFORM_API int vsnprintf_s(char *buffer, size_t size, size_t count, const char *format,
                                              va_list args);
extern "C" ORVEX_PLATFORM_API int swprintf_s(wchar_t *buffer, size_t size, const wchar_t *format, ...);
extern "C" ORVEX_PLATFORM_API int vswprintf_s(wchar_t *buffer, size_t size, const wchar_t *format, va_list args);
extern "C" ORVEX_PLATFORM_API int _snwprintf_s(wchar_t *buffer, size_t size, size_t count, const wchar_t *format, ...);
extern "C" ORVEX_PLATFORM_API int _vsnwprintf_s(wchar_t *buffer, size_t size, size_t count, const wchar_t *format,
                                                va_list args);
// Case-insensitive comparison (ASCII letters for the narrow forms, as in the "C" locale).
extern "C" ORVEX_PLATFORM_API int _stricmp(const char *a, const char *b);
extern "C" ORVEX_PLATFORM_API int _strnicmp(const char *a, const char *b, size_t count);
extern "C" ORVEX_PLATFORM_API int _wcsicmp(const wchar_t *a, const wchar_t *b);
extern "C" ORVEX_PLATFORM_API int _wcsnicmp(const wchar_t *a, const wchar_t *b, size_t count);
#define stricmp _stricmp
#define strnicmp _strnicmp
#define _strcmpi _stricmp

// Time: note the Windows argument order (result first).
extern "C" ORVEX_PLATFORM_API errno_t localtime_s(struct tm *result, const time_t *time);
extern "C" ORVEX_PLATFORM_API errno_t gmtime_s(struct tm *result, const time_t *time);

// Number conversion into a buffer (radix 2..36); EINVAL/ERANGE as above.
extern "C" ORVEX_PLATFORM_API errno_t _itoa_s(int value, char *buffer, size_t size, int radix);
extern "C" ORVEX_PLATFORM_API errno_t _ultoa_s(unsigned long value, char *buffer, size_t size, int radix);
extern "C" ORVEX_PLATFORM_API errno_t _i64toa_s(int64_t value, char *buffer, size_t size, int radix);
extern "C" ORVEX_PLATFORM_API errno_t _ui64toa_s(uint64_t value, char *buffer, size_t size, int radix);

// Environment, Windows form: *required receives the size including the terminator (0 when not set).
extern "C" ORVEX_PLATFORM_API errno_t getenv_s(size_t *required, char *buffer, size_t size, const char *name);
extern "C" ORVEX_PLATFORM_API errno_t _dupenv_s(char **buffer, size_t *size, const char *name);
