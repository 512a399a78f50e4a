// The host's default filter of the trace it shows on the terminal.
#pragma once

#include <platform/sysinfo.h>
#include <platform/trace.h>

// The transform and the camera libraries trace some lines at error level on roads that end well: a raw frame the
// still road declines while no still is due, an effects control already in the state asked for, the still kind of
// every still update, the still road's statistics of a frame the video road has handed on already. A good run
// would fill the terminal with them, so unless ORVEX_TRACE_LEVEL asks for a level (or ORVEX_TRACE_FILE for a file)
// the host shows only critical lines: its own lines and its exit status tell whether a command did its job.
inline void ApplyDefaultTraceFilter()
{
    char value[16];
    if (GetEnvironmentVariableA("ORVEX_TRACE_LEVEL", value, sizeof(value)) == 0 &&
        GetEnvironmentVariableA("ORVEX_TRACE_FILE", value, sizeof(value)) == 0)
        OrvexTraceSetLevel(TRACE_LEVEL_CRITICAL);
}
