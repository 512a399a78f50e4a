// Log helpers shared by the pipe framework's modules.
#pragma once

#include "cipr/ka_log.h"

// The entry line of an operation, prefixed with the pipe's short name once the object has joined a pipe.
inline void cipf_log_entry(const char *tag, const ka_log_context *context, const char *function)
{
    if (context != nullptr && context->name != nullptr)
        ka_qmz_log(ka_qmz_log_entry, tag, "P[%s] E:%s", context->name, function);
    else
        ka_qmz_log(ka_qmz_log_entry, tag, "E:%s", function);
}
