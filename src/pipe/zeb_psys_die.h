// PSYS die: the processing-system half of the program-group die layer. Picks the parameter-to-payload platform
// from the device model, reads a program group's manifest from the device and chooses how a frame is cut.
#pragma once

#include "p2p/ka_p2p.h"
#include "psys/psys_records.h"

#include <platform/ks.h>

#include <cstdint>

inline constexpr uint32_t ZEB_PG_DIE_MAX_TERMINALS = 40;

// 0 with the platform of a 32-character device model; -2 for a model the die does not know.
int32_t zeb4_p2p_platform_of_model(const char *model, uint32_t *platform);
// Opens a PSYS context on the device for the capability query and closes it on every path: -32 for a null
// output, -16 without a context, the query's status when it fails.
int32_t zeb4_get_p2p_platform(IKsControl *device, uint32_t *platform);

// The manifest of a program group read from the device, in a buffer the caller frees with
// zeb_psys_die_free_manifest; null when no index serves the id or the answer does not hold together.
ka_qmz_program_group_manifest *zeb_psys_die_get_manifest_via_cipr(IKsControl *device, uint32_t pg_id,
                                                                  uint32_t *size = nullptr);
void zeb_psys_die_free_manifest(ka_qmz_program_group_manifest *manifest);
// The device's manifest is outside input: its terminal count, the terminal manifests and every section they
// announce must lie inside its size and the die's 40 terminal records. 0 or -2.
int32_t zeb_psys_die_check_manifest(const ka_qmz_program_group_manifest *manifest, uint32_t size);

enum zeb_psys_fragment_method
{
    ZEB_PSYS_FRAGMENTS_NONE,
    ZEB_PSYS_FRAGMENTS_POSTGDC,
    ZEB_PSYS_FRAGMENTS_PREGDC,
    ZEB_PSYS_FRAGMENTS_PER_KERNEL,
};
zeb_psys_fragment_method zeb_psys_die_fragment_method(uint32_t pg_id);

// The frames a pre-GDC cut and the per-kernel calculators read from the process group: its first data-in and
// first data-out terminals.
struct zeb_psys_die_frames
{
    bool present; // both terminals were found
    uint32_t input_width;
    uint32_t input_height;
    uint8_t input_bpp;
    uint8_t output_bpp;
};

// -16 when a terminal of the group or a data terminal's frame descriptor is missing; a group without a data-in or
// a data-out terminal (or no group) leaves present false and answers 0.
int32_t zeb_psys_die_scan_frames(ka_qmz_process_group *group, zeb_psys_die_frames *frames);

// The program group's fragments by its method: the post-GDC and pre-GDC cuts into freshly allocated input and
// output sets (1 and 3, or 1 and 1, of F descriptors each, the caller frees them with delete[]), the per-kernel
// calculators into the die's kernel fragment block. -2048 for a group without a method, -4 without memory, -2
// when the per-kernel calculation fails, the calculators' statuses negated otherwise.
int32_t zeb_psys_die_get_fragment_descriptors(ka_p2p_handle *handle, uint32_t pg_id, uint8_t fragment_count,
                                              ka_qmz_process_group *group, const ka_qmz_routing_bitmap *routing_key,
                                              ka_p2p_fragment_desc **input, uint8_t *input_count,
                                              ka_p2p_fragment_desc **output, uint8_t *output_count,
                                              ka_p2p_fragment_desc_table **kernel_block);
