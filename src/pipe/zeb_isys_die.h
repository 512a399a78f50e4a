// ISYS die: the input-system half of the program-group die layer. Program group 0 is a fixed light process group
// of three parameter terminals and one spatial terminal per kernel direction that needs one, over the 19
// input-system kernels.
#pragma once

#include "pipe/zeb_pg_die.h"

inline constexpr uint32_t ZEB_ISYS_KERNEL_COUNT = 19;

// The process-group size, 0 on failure (also when the spatial terminals would not fit the die's 40 records).
uint32_t zeb4_isys_pg_get_requirements(zeb_pg_die *die, ka_p2p_handle *handle, uint16_t fragment_count);
int32_t zeb4_isys_pg_create(void *buffer, uint32_t size, uint16_t fragment_count, const zeb_pg_die *die);
ka_qmz_terminal *zeb4_isys_pg_get_terminal_descriptor(ka_qmz_process_group_light *group, uint32_t index);
int32_t zeb4_isys_pg_print(const ka_qmz_process_group_light *group, uint32_t size);
// The group and its terminals' payloads (at the terminals' buffer offsets inside one payload) as a dump file.
int32_t zeb4_isys_pg_dump_hexfile(const zeb_pg_die *die, const zeb_pg_die_buffer *group,
                                  const zeb_pg_die_buffer *payload, const char *prefix);
