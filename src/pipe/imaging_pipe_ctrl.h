// The imaging pipe controller: takes the PSYS stages of a pipe under control, prepares each once (its
// program-group die, fragments, terminal rings and feedback buffers), encodes every frame's parameter buffers
// into the iteration and decodes the stages' statistics into the decode cache. Statuses are negated ka_err.
#pragma once

#include <cstdint>

#include "p2p/ka_p2p.h"
#include "psys/psys_records.h"

struct ka_cipf_buffer;
struct ka_cipf_buffer_ring;
struct ka_cipf_iteration;
struct ka_cipf_pipe;
struct ka_cipf_property;
struct ka_cipf_stage;
struct ka_cipf_terminal;
struct ka_list;
struct zeb_pg_die;

enum : uint32_t
{
    IMAGING_PIPE_CTRL_RING_CAPACITY = 32,
    IMAGING_PIPE_CTRL_FRAGMENT_OVERLAP = 64,

    // Payload tags of the parameter buffer the HAL hands over.
    IMAGING_PIPE_CTRL_TAG_PARAMETER_BLOCK = 0x4950414C,  // the payload is the parameter block
    IMAGING_PIPE_CTRL_TAG_PARAMETER_RECORD = 0x49435050, // the payload points to a {pointer, size} record
    // Buffer references.
    IMAGING_PIPE_CTRL_REFERENCE_ATTRIBUTES = 0x49435041,
    IMAGING_PIPE_CTRL_REFERENCE_FEEDBACK_CACHE = 0x49435044,
    IMAGING_PIPE_CTRL_REFERENCE_PG_INIT_COUNTER = 0x49434349,
};

enum imaging_pipe_ctrl_state : uint32_t
{
    IMAGING_PIPE_CTRL_STAGE_NOT_CONTROLLED = 0,
    IMAGING_PIPE_CTRL_STAGE_IDENTIFIED = 1,
    IMAGING_PIPE_CTRL_STAGE_PREPARED = 2,
};

// Copied from the parameter buffer's attributes reference.
struct imaging_pipe_ctrl_stage_attributes
{
    uint32_t mode; // 1: two reference frames rotate; 2: TNR buffers stay while the reference delay is off
    uint8_t no_allocation;
    uint8_t reserved[3];
    uint32_t reference_delay_enable;
    uint32_t reference_delay;
};
static_assert(sizeof(imaging_pipe_ctrl_stage_attributes) == 16, "stage attributes layout");

struct imaging_pipe_ctrl_terminal
{
    ka_cipf_buffer_ring *ring;
    uint32_t buffer_limit;
    uint32_t terminal_uid;
    uint32_t terminal_type;
    uint32_t index;
    ka_qmz_kernel_bitmap kernel_bitmap;
    uint8_t in_use;
    uint8_t frames_allocated;
    uint32_t cyclic;
    uint32_t peer;
    ka_cipf_buffer_ring *delay_ring;
};

struct imaging_pipe_ctrl_stage
{
    uint32_t state;
    uint32_t stage_uid;
    zeb_pg_die *die;
    uint32_t terminal_count;
    imaging_pipe_ctrl_terminal *terminals;
    imaging_pipe_ctrl_stage_attributes *attributes;
};

struct imaging_pipe_ctrl
{
    ka_cipf_pipe *pipe;
    ka_list *stages;
};

imaging_pipe_ctrl *imaging_pipe_ctrl_init(ka_cipf_pipe *pipe);
void imaging_pipe_ctrl_destroy(imaging_pipe_ctrl *ctrl);
int32_t imaging_pipe_ctrl_identify_stage(imaging_pipe_ctrl *ctrl, uint32_t stage_uid, uint32_t *state);
int32_t imaging_pipe_ctrl_prepare_stage(imaging_pipe_ctrl *ctrl, uint32_t stage_uid,
                                        const ka_p2p_param_buffer *parameters);
int32_t imaging_pipe_ctrl_prepare_stage_v2(imaging_pipe_ctrl *ctrl, uint32_t stage_uid, ka_cipf_buffer *parameters);
int32_t imaging_pipe_ctrl_identify_property(imaging_pipe_ctrl *ctrl, ka_cipf_property *property);
int32_t imaging_pipe_ctrl_add_buffer(imaging_pipe_ctrl *ctrl, ka_cipf_buffer *buffer);
int32_t imaging_pipe_ctrl_register_buffer(imaging_pipe_ctrl *ctrl, ka_cipf_buffer *buffer);
int32_t imaging_pipe_ctrl_configure_stage(imaging_pipe_ctrl *ctrl, uint32_t stage_uid, ka_cipf_iteration *iteration,
                                          const ka_p2p_param_buffer *parameters);
int32_t imaging_pipe_ctrl_configure_stage_v2(imaging_pipe_ctrl *ctrl, uint32_t stage_uid, ka_cipf_iteration *iteration,
                                             ka_cipf_buffer *parameters);
int32_t imaging_pipe_ctrl_configure_stages(imaging_pipe_ctrl *ctrl, ka_cipf_iteration *iteration,
                                           const ka_p2p_param_buffer *parameters);
int32_t imaging_pipe_ctrl_configure_stages_v2(imaging_pipe_ctrl *ctrl, ka_cipf_iteration *iteration,
                                              ka_cipf_buffer *parameters);
int32_t imaging_pipe_ctrl_decode_statistics(imaging_pipe_ctrl *ctrl, ka_cipf_iteration *iteration, uint32_t stage_uid,
                                            ka_p2p_decode_cache_output *cache);
int32_t imaging_pipe_ctrl_decode_statistics_v2(imaging_pipe_ctrl *ctrl, ka_cipf_iteration *iteration,
                                               uint32_t stage_uid, ka_p2p_decode_cache_output *cache,
                                               uint32_t buffer_id);

// The controlled stage of a uid, or null.
imaging_pipe_ctrl_stage *imaging_pipe_ctrl_get_stage(const imaging_pipe_ctrl *ctrl, uint32_t stage_uid);
// The number of buffers a controlled terminal keeps in its ring; 0 for an unknown or uncontrolled one.
uint32_t imaging_pipe_ctrl_get_terminal_buffer_limit(const imaging_pipe_ctrl *ctrl, uint32_t stage_uid,
                                                     uint32_t terminal_uid);
// Whether a controlled stage reads, in each frame, a buffer it wrote as an output the frame before (a cyclic
// feedback pair in use): such a stage's next frame can only be configured once its frame before has completed.
bool imaging_pipe_ctrl_stage_feeds_back(const imaging_pipe_ctrl *ctrl, uint32_t stage_uid);
