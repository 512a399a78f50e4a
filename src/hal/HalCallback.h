// The one road from a HAL pipeline to the rest of the system: the request record the pipeline hands its owner's
// callback, the request types it sends, and the stage kinds that decide which parameters a stage asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hal/IsysFrame.h"

enum : uint32_t
{
    HAL_REQUEST_FRONT_PARAMETERS = 0,
    HAL_REQUEST_BAYER_PARAMETERS = 1,
    HAL_REQUEST_ISA_PARAMETERS = 2,
    HAL_REQUEST_ISA_LB_PARAMETERS = 3,
    HAL_REQUEST_RUD_DATA = 4,
    HAL_REQUEST_PLEXA_PARAMETERS = 5,
    HAL_REQUEST_STILL_METADATA = 6,
    HAL_REQUEST_STATISTICS = 7,
    HAL_REQUEST_TIMESTAMP = 14,
    HAL_REQUEST_DRIVER_BLOCK = 15,
    HAL_REQUEST_SIS_BUFFERS = 16,
    HAL_REQUEST_SIS_MASK = 17,
    HAL_REQUEST_FRAME_DONE = 18,
    HAL_REQUEST_RAW_SAMPLE = 19,
    HAL_REQUEST_INPUT_NOTICE = 20,
    HAL_REQUEST_STILL_DECISION = 21,
    HAL_REQUEST_STILL_FAILED = 22,
    HAL_REQUEST_INPUT_SIZE = 23,
    HAL_REQUEST_AUX_OUTPUT = 24,
    HAL_REQUEST_TYPE_COUNT = 25,
};

// The PAL buffer and every PAL block hold this much; an owner answer at or above it is refused.
constexpr uint32_t MAX_PSYS_PAL_SIZE = 0x800000;

struct CallbackParams
{
    uint32_t type;
    uint32_t value;
    uint64_t buffer;
    uint32_t Parametersize;
    uint32_t reserved20;
    uint32_t useCaseFlags;
    uint32_t mode;
    uint32_t ownerValue;
    uint32_t reserved36;
    uint64_t counter;
    uint64_t reference;
    uint32_t sequence;
    uint32_t reserved60;
    uint64_t time;
    uint32_t stageUid;
    uint32_t reserved76;
    uint64_t provider;
};
static_assert(sizeof(CallbackParams) == 88);
static_assert(offsetof(CallbackParams, Parametersize) == 16 && offsetof(CallbackParams, useCaseFlags) == 24 &&
              offsetof(CallbackParams, counter) == 40 && offsetof(CallbackParams, time) == 64 &&
              offsetof(CallbackParams, provider) == 80);

// Request types that carry a u64 across two u32 fields read and write them through these.
inline uint64_t HalReadPair(const uint32_t *low)
{
    uint64_t value;
    std::memcpy(&value, low, sizeof(value));
    return value;
}
inline void HalWritePair(uint32_t *low, uint64_t value)
{
    std::memcpy(low, &value, sizeof(value));
}

// The frame-done notice hands the whole frame record back, which is longer than CallbackParams: it travels in
// a record of its own that starts like CallbackParams (type, value), and the callback reads it by its type.
// The frame-done notice's value: the frame ended without its work done (a stage or the device failed it); its raw
// frame comes back all the same.
constexpr uint32_t HAL_FRAME_DONE_DROPPED = 1;
struct HalFrameDoneParams
{
    uint32_t type;
    uint32_t value;
    IsysFrameRecord record;
};
static_assert(offsetof(HalFrameDoneParams, record) == offsetof(CallbackParams, buffer));

// What a stage's program group asks for: the parameter request type, the counter slot the rud-data answer
// fills (-1 for none) and the PAL block of its kind (-1 for none).
struct HalStageKind
{
    uint32_t requestType;
    int32_t counterSlot;
    int32_t palBlock;
};

enum : uint32_t
{
    HAL_PAL_BLOCK_ISA = 0,
    HAL_PAL_BLOCK_ISA199 = 1,
    HAL_PAL_BLOCK_FRONT = 2,
    HAL_PAL_BLOCK_BAYER = 3,
    HAL_PAL_BLOCK_PLEXA = 4,
    HAL_PAL_BLOCK_COUNT = 5,
    HAL_COUNTER_SLOTS = 4,
};

constexpr uint32_t HAL_STAGE_PLEXA = 0x644558;
constexpr uint32_t HAL_STAGE_DUMMY_PG = 0x44554D59;

bool HalIsIsaGroupStage(uint32_t uid);
bool HalIsFrontGroupStage(uint32_t uid);
bool HalIsBayerGroupStage(uint32_t uid);
// The request type and counter slot of a parameter request, and the PAL block, of a stage uid.
HalStageKind HalGetStageKind(uint32_t uid);
