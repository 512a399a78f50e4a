// The parameter dump for live tuning: one run's input parameters and every structure and array they lead to,
// as blocks back to back in one flat buffer, and the relinker that turns such a dump back into input parameters
// whose pointers lead into it.
#pragma once

#include "cipr/ka_binary_data.h"
#include "cipr/ka_err.h"
#include "ispctl/ka_isp_vyr_run.h"

#include <cstdint>

inline constexpr uint32_t ka_isp_vyr_dump_header_size = 232;
// The header's first padding word: 0 in a complete dump, 1 when blocks were left out.
inline constexpr uint32_t ka_isp_vyr_dump_incomplete_offset = 92;

// Writes the dump into descriptor {buffer, capacity}; the descriptor's size becomes the bytes used. 32 for a
// missing argument (nothing written); 8 when a block did not fit (it is left out, later blocks may follow, and
// the dump is marked incomplete); else 0.
ka_err ka_isp_vyr_dump_params(const ka_isp_vyr_input_params *params, ka_binary_data *dump);

// Rewrites the pointers of a complete dump of size bytes in place and sets *params to its header: 0. 32 for a
// missing argument or a dump not aligned to 8 bytes; 8 for a dump shorter than its header, marked incomplete, or
// whose counts and sizes reach past its end (nothing is rewritten then).
ka_err ka_isp_vyr_relink_dump(ka_isp_vyr_input_params **params, uint8_t *dump, uint32_t size);
