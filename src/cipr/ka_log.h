// Log sinks of the camera libraries: the algorithm-library sink, the library log-level mask with its
// console and PSYS-log copies, the PSYS log, the debug settings and the per-pipe log contexts.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

// Callback of the algorithm-library sink: (format, arguments of the variadic call).
typedef void (*ka_log_callback)(const char *format, va_list args);

// Four slots, copied by value when installed: 0 debug (level 1), 1 error (level 0), 2 information (level 2),
// 3 reserved.
struct ka_log_env
{
    ka_log_callback debug;
    ka_log_callback error;
    ka_log_callback info;
    void *reserved;
};

// A pipe's short name: a pointer to its own name text, then the four letters and a NUL (16 bytes).
struct ka_log_context
{
    const char *name;
    char text[8];
};

// Library log-level mask bits.
enum : uint32_t
{
    ka_qmz_log_notice = 0x01,
    ka_qmz_log_progress = 0x02,
    ka_qmz_log_memory = 0x04,
    ka_qmz_log_entry = 0x08,
    ka_qmz_log_error = 0x10,
    ka_qmz_log_warning = 0x20,
    ka_qmz_log_debug = 0x40,
};

// PSYS log levels.
enum : int32_t
{
    ka_psys_log_detail = 1,
    ka_psys_log_trace = 2,
    ka_psys_log_info = 4,
    ka_psys_log_warning = 8,
    ka_psys_log_error = 16,
};

// Algorithm-library sink: level 0 error, 1 debug, 2 information; other levels are dropped. Without a callback
// table, errors go to the standard error stream and the other levels to the debugger's output.
void ka_log_write(int32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// 0 on success, 4 when the table cannot be allocated (lines then go as without a table).
int32_t ka_log_set_env(const ka_log_env *env);
void ka_log_clear_env();

void ka_qmz_log(uint32_t level, const char *tag, const char *format, ...) __attribute__((format(printf, 3, 4)));
void ka_qmz_vlog(uint32_t level, const char *tag, const char *format, va_list args);
void ka_qmz_log_forward(uint32_t level, const char *tag, const char *format, va_list args);
// The console copy of a library line, on the debugger's output: the process's standard output is its host's.
void ka_log_print_line(uint32_t level, const char *tag, const char *format, va_list args);
uint32_t ka_qmz_get_log_level();
uint32_t ka_qmz_get_stats_dump();
uint32_t ka_qmz_get_plexa_dump();
// The statistics-dump and multi-frame dump switches, loaded with the mask; 0 until then.
extern std::atomic<uint32_t> ka_qmz_stats_dump;
extern std::atomic<uint32_t> ka_qmz_plexa_dump;

void ka_log_read_registry_settings();
// Environment first (even a 0 there wins), then the DWORD under HKLM "SOFTWARE\Orvex\Camera\Log"; 0 when absent.
uint32_t ka_log_read_setting(const char *name);

void ka_cipr_psys_log(int32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void ka_cipr_psys_vlog(int32_t level, const char *format, va_list args);
void ka_cipr_psys_log_set_level(uint32_t level);
uint32_t ka_cipr_psys_log_get_level();
void ka_cipr_psys_log_set_mode(uint32_t mode);
uint32_t ka_cipr_psys_log_get_mode();
void ka_cipr_psys_log_set_flags(uint32_t flags);
uint32_t ka_cipr_psys_log_get_flags();

void EELog(const char *severity, const char *file, const char *function, int32_t line, const char *message);

const char *ka_cipr_get_cache_path();

// Formats at most count characters and always a NUL within buffer_size; returns the characters written, or -1
// (empty text) when the text did not fit or the format failed.
int32_t ka_cipr_snprintf(char *buffer, uint64_t buffer_size, uint64_t count, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t ka_cipr_vsnprintf(char *buffer, uint64_t buffer_size, uint64_t count, const char *format, va_list args);

void ka_log_init_context(ka_log_context *context, uint64_t number);
ka_log_context *ka_log_create_context(uint64_t identity);
void ka_log_destroy_context(ka_log_context *context);

// The module's software trace provider, installed by the transform that owns it: the PSYS log's traced copy
// asks it whether a level's flag is enabled and hands it each line (at most 511 characters) with that flag.
struct ka_cipr_trace_sink
{
    bool (*enabled)(uint32_t flag);
    void (*message)(uint32_t flag, const char *line);
};
void ka_cipr_set_trace_sink(const ka_cipr_trace_sink *sink);
