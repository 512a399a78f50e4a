// The multi-frame stage: merges a burst of raw frames into one through the multi-frame library, loaded at run
// time as "plexa_zebx.dll" by full path from the module's own folder. It can also bypass the library, copying its input
// or unpacking a vectored input into a plain raw frame.
#pragma once

#include <cstdint>

#include <platform/module.h>

#include "cipf/cipf_stage.h"

enum : uint32_t
{
    PLEXA_STAGE_UID = 0x00644558,
    PLEXA_TERMINAL_INPUT = 0x00644559,
    PLEXA_TERMINAL_OUTPUT = 0x0064455A,
    PLEXA_TERMINAL_PARAMETERS = 0x0064455B,
    // Stage properties, references set by the client.
    PLEXA_PROPERTY_RELEASE_FUNCTION = 0x42494252,
    PLEXA_PROPERTY_TUNING = 0x42494253,
    PLEXA_PROPERTY_ERASE_WB_GAIN = 0x42494254,
    PLEXA_PROPERTY_SKIP_REPACK = 0x42494255,
    PLEXA_FRAMES_PER_BURST = 5,
    // Parameter words 0 to 8, then the library's own parameter block.
    PLEXA_PARAMETER_BLOCK_OFFSET = 36,
    // Counter ticks (100 ns) after which a frame counts as too slow for the library.
    PLEXA_SLOW_FRAME_TICKS = 10000000,
};

typedef void (*plexa_release_function)(void *context);

// Handed to the library by value; every offset is fixed.
struct plexa_wrapper_config
{
    uint64_t reserved0;
    uint64_t reserved8;
    uint32_t reserved16;
    uint32_t frames_per_burst;
    uint32_t word24; // 2
    uint32_t reserved28;
    void *tuning;
    uint32_t width;
    uint32_t height;
    uint32_t word48; // 0
    uint32_t bits_per_pixel;
    uint32_t word56; // 2
    uint32_t bytes_per_line;
    float parameters0to5[6];
    uint8_t reserved88[40];
    float parameters6to8[3];
    uint32_t reserved140;
    const void *parameter_block;
    uint8_t erase_wb_gain;
    uint8_t skip_repack;
    uint8_t reserved154[6];
};
static_assert(sizeof(plexa_wrapper_config) == 160, "multi-frame configuration layout");
static_assert(offsetof(plexa_wrapper_config, tuning) == 32 && offsetof(plexa_wrapper_config, width) == 40 &&
                  offsetof(plexa_wrapper_config, bytes_per_line) == 60 &&
                  offsetof(plexa_wrapper_config, parameters0to5) == 64 &&
                  offsetof(plexa_wrapper_config, parameters6to8) == 128 &&
                  offsetof(plexa_wrapper_config, parameter_block) == 144 &&
                  offsetof(plexa_wrapper_config, erase_wb_gain) == 152,
              "multi-frame configuration offsets");

// The library's operations, in the order the stage keeps them.
struct plexa_library_operations
{
    void *(*opencl_handler_init)();
    void (*opencl_handler_release)(void *handle);
    void *(*wrapper_init)(plexa_wrapper_config config);
    void (*wrapper_release)(void *wrapper);
    int32_t (*enqueue_input_frame)(void *wrapper, void *frame);
    int32_t (*zeb4_run)(void *wrapper, plexa_release_function release, void *context, void *output);
};

struct plexa_stage_private
{
    uint64_t library_handle;
    uint64_t wrapper;
    uint32_t queued_count;
    plexa_wrapper_config config;
    plexa_release_function release;
    uint64_t release_context;
    plexa_library_operations library;
    uint8_t skip_algorithm;
    HMODULE module; // the loaded library; released with the stage
};

// Null without the library (logged), or when the library's handler cannot be made.
ka_cipf_stage *plexa_stage_create();

int32_t _plexa_load(ka_cipf_stage *stage);
int32_t _plexa_execute(ka_cipf_stage *stage);
int32_t _plexa_wait(ka_cipf_stage *stage);
int32_t _plexa_get_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property);
int32_t _plexa_set_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property);

// A vectored raw frame (2 x 2 quads, 32 quads per 128-value block, channel by channel) unpacked into a plain one
// of width x height u16 samples. The sizes are the buffers' bytes; nothing is read or written outside them.
int32_t plexa_unpack_vectored(const uint16_t *vectored, uint32_t vectored_size, uint16_t *output, uint32_t output_size,
                              int32_t width, int32_t height);
