// Collects the parameter layer's error lines while a LogCapture lives.
#pragma once

#include "cipr/ka_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

// One list shared by the sources that include this header. Its lines outlive the LogCapture and
// stay until the next one starts.
inline std::vector<std::string> g_lines;

inline void CaptureLine(const char *format, va_list args)
{
    // Longer lines are cut to 511 characters.
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    g_lines.emplace_back(text);
}

class LogCapture
{
  public:
    LogCapture()
    {
        g_lines.clear();
        const ka_log_env env = {nullptr, CaptureLine, nullptr, nullptr};
        ka_log_set_env(&env);
    }
    ~LogCapture()
    {
        ka_log_clear_env();
    }
};
