// The multi-frame stage: merges a burst of raw frames into one through the imported multi-frame library.
#pragma once

#include <cstdint>

#include "cipf/cipf_stage.h"

enum : uint32_t
{
    PLEXA_STAGE_UID = 0x00644558,
};

// Null while the stage cannot be made: the multi-frame library support is not part of this build.
ka_cipf_stage *plexa_stage_create();
