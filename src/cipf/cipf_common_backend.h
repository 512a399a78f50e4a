// The common backend: the external source and sink stages at the edges of every pipe, the routing of the
// file-sink uid to its backend, and the populate entries that fill a stage registry with the stages of the
// common, PSYS and multi-frame backends.
#pragma once

#include <cstdint>

#include "cipf/cipf_registry.h"

enum : uint32_t
{
    KA_CIPF_FACTORY_UID_COMMON = 0x434D4D4E, // 'CMMN'
    KA_CIPF_STAGE_UID_FILESINK = 0x46534E4B, // 'FSNK'
    KA_CIPF_STAGE_UID_INTERLEAVED = 0x494C4353,
    KA_CIPF_STAGE_UID_PLEXA = 0x00644558,

    // External stages: 0x40 in the top byte, 'R' (source) or 'N' (sink) in the second-lowest; 'P' in the
    // second-highest makes the terminal a parameter terminal; the lowest byte numbers the client's stages.
    KA_CIPF_EXTERNAL_SOURCE_FAMILY = 0x40005200,
    KA_CIPF_EXTERNAL_SINK_FAMILY = 0x40004E00,
    KA_CIPF_EXTERNAL_FRAME_SOURCE = 0x40535200, // '@' 'S' 'R' n
    KA_CIPF_EXTERNAL_PARAM_SOURCE = 0x40505200, // '@' 'P' 'R' n
    KA_CIPF_EXTERNAL_FRAME_SINK = 0x40534E00,   // '@' 'S' 'N' n
    KA_CIPF_EXTERNAL_PARAM_SINK = 0x40504E00,   // '@' 'P' 'N' n
};

typedef ka_cipf_stage *(*ka_cipf_backend_stage_create)();

// Entries of the stage backends that live above the framework, installed by the library that holds them before
// a pipe builder is created. An entry left null means that backend is not linked in: its populate step
// publishes nothing of its own and its stages cannot be created.
struct ka_cipf_backend_entries
{
    ka_cipf_backend_stage_create filesink_stage_create;
    // The program-group factory's populate: one PSYS stage per manifest of the device, then the
    // interleaved-code stage.
    ka_cipf_populate_function program_group_populate;
    ka_cipf_backend_stage_create plexa_stage_create;
};

// Copies the entries; null clears them.
void ka_cipf_set_backend_entries(const ka_cipf_backend_entries *entries);
ka_cipf_backend_entries ka_cipf_get_backend_entries();

int32_t ka_cipf_common_populate(ka_cipf_registry *registry);
int32_t ka_cipf_qmz_populate(ka_cipf_registry *registry);
int32_t ka_cipf_plexa_populate(ka_cipf_registry *registry);

ka_cipf_stage *_cipf_common_stage_create(ka_cipf_pipe *pipe, uint32_t uid, ka_cipf_property *configuration);
ka_cipf_stage *_cipf_plexa_stage_create(ka_cipf_pipe *pipe, uint32_t uid, ka_cipf_property *configuration);
ka_cipf_stage *_create_external_source(uint32_t uid);
ka_cipf_stage *_create_external_sink(uint32_t uid);
