// A program group's pipe-framework settings as the graph yields them and the pipeline takes them: the stage uid
// and the bytes of its routing bitmap. The payload is allocated with ka_cipr_calloc and freed with ka_cipr_free
// by whoever holds the record last (the pipeline, once it has copied the bytes into the stage's property).
#pragma once

#include <cstdint>

struct HalStageProperty
{
    uint32_t stageUid;
    uint8_t *payload;
    uint32_t payloadSize;
    uint32_t fragmentCount;
};
