#include "cipr/ka_log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

int32_t ka_cipr_vsnprintf(char *buffer, uint64_t buffer_size, uint64_t count, const char *format, va_list args)
{
    if (buffer == nullptr || buffer_size == 0)
        return -1;
    buffer[0] = '\0';
    if (format == nullptr)
        return -1;
    // The text must fit both the count and the buffer with its NUL.
    uint64_t limit = count < buffer_size - 1 ? count : buffer_size - 1;
    if (limit > 0x7FFFFFFE)
        limit = 0x7FFFFFFE;
    va_list copy;
    va_copy(copy, args);
    int written = std::vsnprintf(buffer, static_cast<size_t>(limit) + 1, format, copy);
    va_end(copy);
    if (written < 0 || static_cast<uint64_t>(written) > limit)
    {
        buffer[0] = '\0';
        return -1;
    }
    return written;
}

int32_t ka_cipr_snprintf(char *buffer, uint64_t buffer_size, uint64_t count, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int32_t result = ka_cipr_vsnprintf(buffer, buffer_size, count, format, args);
    va_end(args);
    return result;
}
