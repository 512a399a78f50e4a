// The program-group factory: tells the stage registry which PSYS stages exist, one per program-group manifest
// the PSYS device offers, published under the stage uid of that program group.
#pragma once

#include <cstdint>

#include "cipf/cipf_registry.h"

struct ka_cipr_buffer;
struct ka_cipr_psys_context;
struct ka_qmz_program_group_manifest;

enum : uint32_t
{
    ZEB_PGF_STAGE_UID_SUFFIX = 0x4730,
    // Program group 199 is served by the manifest of program group 198.
    ZEB_PGF_SHARED_MANIFEST_ID = 198,
    ZEB_PGF_SHARED_MANIFEST_ALIAS = 199,
    // A manifest states its size in 16 bits, so a larger report is not a manifest.
    ZEB_PGF_MAX_MANIFEST_SIZE = 0xFFFF,
    // More manifests than any device carries is a broken answer, not a reason to ask millions of times.
    ZEB_PGF_MAX_MANIFEST_COUNT = 1024,
};

constexpr uint32_t zeb_pgf_stage_uid(uint32_t program_group_id)
{
    return (program_group_id << 16) + ZEB_PGF_STAGE_UID_SUFFIX;
}

enum : uint32_t
{
    ZEB_PGF_MAX_TERMINAL_UIDS = 256,
};

// What a PSYS stage gets of its program group: the manifest in PSYS-visible memory and its terminals' uids.
struct zeb_pgf_program_group
{
    ka_qmz_program_group_manifest *manifest;
    ka_cipr_buffer *manifest_buffer; // owned by the record's holder
    uint64_t manifest_size;
    uint32_t terminal_uids[ZEB_PGF_MAX_TERMINAL_UIDS];
};

// Publishes one PSYS stage per manifest of the device already opened in the process (each with a native u32
// property holding the manifest index), then the interleaved-code stage. -2 when no PSYS device can be opened.
int32_t zeb_pgf_populate(ka_cipf_registry *registry);
// Reads manifest index into an OS buffer of the context's memory device and fills the record; -32 for an index
// out of range, -16 for a manifest whose stored size differs from the reported one.
int32_t zeb_pgf_get_program_group(ka_cipr_psys_context *context, uint32_t stage_uid, zeb_pgf_program_group *record,
                                  uint32_t index);
// The PSYS stage constructor the factory publishes.
ka_cipf_stage *psys_stage_create(ka_cipf_pipe *pipe, uint32_t uid, ka_cipf_property *configuration);
