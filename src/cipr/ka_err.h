// Status codes of the camera libraries. The pipe framework, the OS layer and the graph configuration
// return them negated (0 or a negative value); the parameter-to-payload library and the imaging math
// return them as they are.
#pragma once

#include <cstdint>

typedef int32_t ka_err;

enum : int32_t
{
    ka_err_none = 0,
    ka_err_data = 2,          // layout or size mismatch; refused
    ka_err_nomemory = 4,      // out of memory or table full
    ka_err_corrupted = 8,     // missing or corrupted data
    ka_err_not_found = 16,    // section, kernel, record or object not found
    ka_err_argument = 32,     // invalid argument
    ka_err_unsupported = 64,  // unsupported or missing value
    ka_err_input = 128,       // input check failed
    ka_err_end = 256,         // no further item, requirement or ring entry
    ka_err_full = 512,        // ring full or key already present
    ka_err_not_ready = 1024,  // not ready yet
    ka_err_generation = 2048, // not supported by this imaging-unit generation
};
