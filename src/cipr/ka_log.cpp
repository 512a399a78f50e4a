#include "cipr/ka_log.h"

#include "cipr/ka_cipr_dumpfile.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <platform/registry.h>
#include <platform/sysinfo.h>
#include <platform/trace.h>

#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"

namespace
{
constexpr const char *kBuildIdentifier = "5b1f0e2c7d9a4c3e8f6b2a1d0c9e8f7a6b5c4d3e";
constexpr uint64_t kLineSize = 512;

std::atomic<uint32_t> g_qmz_mask{0x30};
std::atomic<bool> g_settings_loaded{false};

std::atomic<uint32_t> g_psys_level{4};
std::atomic<uint32_t> g_psys_mode{2};
std::atomic<uint32_t> g_psys_flags{0x1900};

ka_log_env *g_env = nullptr;

std::mutex g_trace_lock;
ka_cipr_trace_sink g_trace_sink{};
} // namespace

std::atomic<uint32_t> ka_qmz_stats_dump{0};
std::atomic<uint32_t> ka_qmz_plexa_dump{0};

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

namespace
{
// "%s %s" of tag and format, cut to the 512-byte line. A cut inside a conversion would leave a '%' without
// its conversion letter, so such a tail goes as well.
void join_format(char (&line)[kLineSize], const char *tag, const char *format)
{
    std::memset(line, 0, sizeof(line));
    int joined = std::snprintf(line, sizeof(line), "%s %s", tag != nullptr ? tag : "", format != nullptr ? format : "");
    if (joined < static_cast<int>(sizeof(line)))
        return;
    for (size_t i = 0; line[i] != '\0'; ++i)
    {
        if (line[i] != '%')
            continue;
        if (line[i + 1] == '%')
        {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (line[end] != '\0' && std::strchr("-+ #0123456789.*hlLqjztI", line[end]) != nullptr)
            ++end;
        if (line[end] == '\0')
        {
            line[i] = '\0';
            return;
        }
        i = end;
    }
}

int32_t psys_level_for_mask(uint32_t mask)
{
    if (mask == ka_qmz_log_warning)
        return ka_psys_log_warning;
    if (mask == ka_qmz_log_error)
        return ka_psys_log_error;
    return ka_psys_log_info;
}

uint32_t trace_flag_for_level(int32_t level)
{
    switch (level)
    {
    case ka_psys_log_detail:
        return 0x02;
    case ka_psys_log_trace:
        return 0x04;
    case ka_psys_log_info:
        return 0x01;
    case ka_psys_log_warning:
        return 0x10;
    case ka_psys_log_error:
        return 0x20;
    default:
        return 0;
    }
}

// The libraries' console is the debugger's output: a camera service has none of its own, and the standard output
// of the process that loaded the libraries carries that program's own lines. One call per line, so that lines of
// several threads never mix; the prefix (or "") goes before the formatted text.
void debug_output(const char *prefix, const char *format, va_list args)
{
    char small[kLineSize];
    const int head = std::snprintf(small, sizeof(small), "%s", prefix);
    if (head < 0 || static_cast<size_t>(head) >= sizeof(small))
        return;
    va_list copy;
    va_copy(copy, args);
    const int body = std::vsnprintf(small + head, sizeof(small) - head, format, copy);
    va_end(copy);
    if (body < 0)
        return;
    const size_t length = static_cast<size_t>(head) + static_cast<size_t>(body);
    if (length < sizeof(small))
    {
        OutputDebugStringA(small);
        return;
    }
    // A longer line is written whole, as a console would take it; without the memory for it, its first part.
    char *large = static_cast<char *>(std::malloc(length + 1));
    if (large == nullptr)
    {
        OutputDebugStringA(small);
        return;
    }
    std::memcpy(large, small, static_cast<size_t>(head));
    va_copy(copy, args);
    std::vsnprintf(large + head, length + 1 - head, format, copy);
    va_end(copy);
    OutputDebugStringA(large);
    std::free(large);
}

uint64_t ka_log_timestamp_us()
{
    LARGE_INTEGER counter{}, frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart <= 0)
        return 0;
    // Split the product so that a long-running counter does not overflow before the division.
    uint64_t ticks = static_cast<uint64_t>(counter.QuadPart);
    uint64_t freq = static_cast<uint64_t>(frequency.QuadPart);
    return ticks / freq * 1000000ULL + ticks % freq * 1000000ULL / freq;
}
} // namespace

void ka_log_write(int32_t level, const char *format, ...)
{
    if (level < 0 || level > 2 || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    if (g_env != nullptr)
    {
        ka_log_callback callback = level == 0 ? g_env->error : level == 1 ? g_env->debug : g_env->info;
        if (callback != nullptr)
            callback(format, args);
    }
    else if (level == 0)
    {
        std::vfprintf(stderr, format, args);
        std::fputs("\n", stderr);
    }
    else
    {
        char stamp[16] = "";
        if (level == 2)
            std::snprintf(stamp, sizeof(stamp), "%9lld ",
                          static_cast<long long>(ka_log_timestamp_us() % 1000000000ULL));
        debug_output(stamp, format, args);
    }
    va_end(args);
}

int32_t ka_log_set_env(const ka_log_env *env)
{
    if (env == nullptr)
        return ka_err_argument;
    // The replaced table is ours: free it instead of leaking it on every re-installation.
    ka_log_env *previous = g_env;
    g_env = nullptr;
    delete previous;
    ka_log_env *copy = new (std::nothrow) ka_log_env(*env);
    if (copy == nullptr)
        return ka_err_nomemory;
    g_env = copy;
    return 0;
}

void ka_log_clear_env()
{
    ka_log_env *previous = g_env;
    g_env = nullptr;
    delete previous;
}

uint32_t ka_qmz_get_log_level()
{
    return g_qmz_mask.load();
}

uint32_t ka_qmz_get_stats_dump()
{
    return ka_qmz_stats_dump.load();
}

uint32_t ka_qmz_get_plexa_dump()
{
    return ka_qmz_plexa_dump.load();
}

uint32_t ka_log_read_setting(const char *name)
{
    if (name == nullptr)
        return 0;
    char value[99] = {};
    DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    if (length > 0 && length < sizeof(value))
        return static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    if (length >= sizeof(value))
        return 0;
    // An empty variable is set as well and reads as 0; only an absent one falls back to the registry.
    if (GetLastError() != ERROR_ENVVAR_NOT_FOUND)
        return 0;

    WCHAR wide_name[256] = {};
    size_t name_length = std::strlen(name);
    if (name_length >= 256)
        return 0;
    for (size_t i = 0; i < name_length; ++i)
        wide_name[i] = static_cast<unsigned char>(name[i]);

    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvex\\Camera\\Log", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    BYTE data[8] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    uint32_t result = 0;
    // Whatever the value's type, its first four bytes (fewer for a shorter value) are the number.
    if (RegQueryValueExW(key, wide_name, nullptr, &type, data, &size) == ERROR_SUCCESS)
        std::memcpy(&result, data, size < sizeof(result) ? size : sizeof(result));
    RegCloseKey(key);
    return result;
}

void ka_log_read_registry_settings()
{
    g_qmz_mask.fetch_or(ka_log_read_setting("camera_qmz_debug"));
    ka_qmz_stats_dump.store(ka_log_read_setting("stats_dump"));
    ka_qmz_plexa_dump.store(ka_log_read_setting("Enable_Plexa_Dump"));
    ka_qmz_log(ka_qmz_log_notice, "KA_LOG[XOS]", "Libkaqmz version: %s\n", kBuildIdentifier);
}

void ka_qmz_log_forward(uint32_t level, const char *tag, const char *format, va_list args)
{
    if (!g_settings_loaded.exchange(true))
    {
        ka_log_read_registry_settings();
        ka_cipr_psys_log(ka_psys_log_error, "[XOS] LIBKAQMZ LOG LEVEL: %#x", g_qmz_mask.load());
    }
    if ((g_psys_flags.load() & 0x1000) == 0)
        return;
    char line[kLineSize];
    join_format(line, tag, format);
    va_list copy;
    va_copy(copy, args);
    ka_cipr_psys_vlog(psys_level_for_mask(level), line, copy);
    va_end(copy);
}

void ka_log_print_line(uint32_t, const char *tag, const char *format, va_list args)
{
    char line[kLineSize];
    join_format(line, tag, format);
    debug_output("", line, args);
}

void ka_qmz_vlog(uint32_t level, const char *tag, const char *format, va_list args)
{
    if ((level & g_qmz_mask.load()) == 0 || format == nullptr)
        return;
    va_list copy;
    va_copy(copy, args);
    ka_qmz_log_forward(level, tag, format, copy);
    va_end(copy);
    ka_log_print_line(level, tag, format, args);
}

void ka_qmz_log(uint32_t level, const char *tag, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ka_qmz_vlog(level, tag, format, args);
    va_end(args);
}

void ka_cipr_psys_log_set_level(uint32_t level)
{
    g_psys_level.store(level);
}
uint32_t ka_cipr_psys_log_get_level()
{
    return g_psys_level.load();
}
void ka_cipr_psys_log_set_mode(uint32_t mode)
{
    g_psys_mode.store(mode);
}
uint32_t ka_cipr_psys_log_get_mode()
{
    return g_psys_mode.load();
}
void ka_cipr_psys_log_set_flags(uint32_t flags)
{
    g_psys_flags.store(flags);
}
uint32_t ka_cipr_psys_log_get_flags()
{
    return g_psys_flags.load();
}

void ka_cipr_set_trace_sink(const ka_cipr_trace_sink *sink)
{
    std::lock_guard<std::mutex> guard(g_trace_lock);
    g_trace_sink = sink != nullptr ? *sink : ka_cipr_trace_sink{};
}

void ka_cipr_psys_vlog(int32_t level, const char *format, va_list args)
{
    if (format == nullptr || level < static_cast<int32_t>(g_psys_level.load()))
        return;
    uint32_t mode = g_psys_mode.load();
    if (mode & 1)
    {
        TFW::ISynchronization *console = TFW::ConsoleSynchronization();
        console->lock();
        va_list copy;
        va_copy(copy, args);
        debug_output("", format, copy);
        va_end(copy);
        console->unlock();
    }
    if (mode & 2)
    {
        uint32_t flag = trace_flag_for_level(level);
        if (flag == 0)
            return;
        std::lock_guard<std::mutex> guard(g_trace_lock);
        if (g_trace_sink.message == nullptr || g_trace_sink.enabled == nullptr || !g_trace_sink.enabled(flag))
            return;
        char line[kLineSize];
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(line, sizeof(line), format, copy);
        va_end(copy);
        g_trace_sink.message(flag, line);
    }
}

void ka_cipr_psys_log(int32_t level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ka_cipr_psys_vlog(level, format, args);
    va_end(args);
}

void EELog(const char *severity, const char *file, const char *function, int32_t line, const char *message)
{
    const char *name = file != nullptr ? file : "";
    // Only the file name: the build's paths may use either separator.
    for (const char *p = name; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    ka_cipr_psys_log(ka_psys_log_info, "-> LOG [%s]: [%s] [%s]: %s (%d)", severity != nullptr ? severity : "", name,
                     function != nullptr ? function : "", message != nullptr ? message : "", line);
}

const char *ka_cipr_get_cache_path()
{
    // Below the camera data folder, in the dump folder made with the service's rights; never a folder of its own
    // that any local user could make first.
    return ka_cipr_dump_folder();
}

void ka_log_init_context(ka_log_context *context, uint64_t number)
{
    if (context == nullptr)
        return;
    std::memset(context->text, 0, sizeof(context->text));
    context->text[0] = static_cast<char>('A' + (number / 1000000 % 100) % 26);
    context->text[1] = static_cast<char>('A' + (number / 10000 % 100) % 26);
    context->text[2] = static_cast<char>('A' + (number / 100 % 100) % 26);
    context->text[3] = static_cast<char>('A' + (number % 100) % 26);
    context->name = context->text;
}

ka_log_context *ka_log_create_context(uint64_t identity)
{
    static_assert(sizeof(ka_log_context) == 16);
    auto *context = static_cast<ka_log_context *>(ka_cipr_malloc(sizeof(ka_log_context), __func__, __FILE__, __LINE__));
    if (context != nullptr)
        ka_log_init_context(context, identity);
    return context;
}

void ka_log_destroy_context(ka_log_context *context)
{
    ka_cipr_free(context, __func__);
}
