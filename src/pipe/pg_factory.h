// The program-group factory: tells the stage registry which PSYS stages exist, one per program-group manifest
// the PSYS device offers, published under the stage uid of that program group.
#pragma once

#include <cstdint>

#include "cipf/cipf_registry.h"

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

// Publishes one PSYS stage per manifest of the device already opened in the process (each with a native u32
// property holding the manifest index), then the interleaved-code stage. -2 when no PSYS device can be opened.
int32_t zeb_pgf_populate(ka_cipf_registry *registry);
