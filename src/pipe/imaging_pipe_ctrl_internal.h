// The imaging pipe controller's parts shared between its files: fragmentation, feedback buffers, per-frame
// encoding and statistics decoding.
#pragma once

#include <cstdint>

#include "cipf/cipf_property.h"
#include "pipe/imaging_pipe_ctrl.h"
#include "pipe/zeb_pg_die.h"

struct ka_cipf_frame_format;

inline constexpr char IMAGING_PIPE_CTRL_TAG[] = "PIPE_CTRL[XOS]";

// A temporary property, destroyed on every path.
struct property_guard
{
    ka_cipf_property *property = nullptr;
    ~property_guard()
    {
        ka_cipf_property_destroy(property);
    }
};

enum : uint32_t
{
    IMAGING_PIPE_CTRL_PSYS_UID_LOW = 0x4730,
    IMAGING_PIPE_CTRL_HAL_TERMINAL_MARK = 0x5053, // upper 16 bits of the HAL's own terminals
};

inline uint32_t imaging_pipe_ctrl_pg_id(uint32_t stage_uid)
{
    return stage_uid >> 16;
}

// The die knows a terminal by its manifest index, which its uid carries: the stage leaves out the manifest's
// terminals that take no part, so the position in the stage can be smaller. 0xFF for a terminal of no manifest.
inline uint8_t imaging_pipe_ctrl_die_index(const imaging_pipe_ctrl_stage *stage, uint32_t terminal_uid)
{
    const uint32_t index = terminal_uid - stage->stage_uid - 1;
    return index < ZEB_PG_DIE_MAX_TERMINALS ? static_cast<uint8_t>(index) : 0xFF;
}
inline uint8_t imaging_pipe_ctrl_die_index_at(const imaging_pipe_ctrl_stage *stage, uint32_t position)
{
    return imaging_pipe_ctrl_die_index(stage, stage->terminals[position].terminal_uid);
}

// Fragmentation.
uint8_t _get_fragment_cnt(ka_cipf_stage *stage);
uint8_t _get_fragment_count_from_stage(ka_cipf_stage *stage);
int32_t _get_fragment_grid(ka_cipf_terminal *terminal, uint32_t overlap, uint16_t grid[2], uint16_t fragment_size[2],
                           uint16_t frame_size[2]);
int32_t _find_fragment_dimension(uint32_t total, uint32_t overlap, uint32_t limit, uint32_t alignment,
                                 uint32_t *fragment_size, uint16_t *count);
// The descriptors of a terminal the die has none for; the caller frees the array with delete[].
int32_t _calculate_fragment_descriptors(ka_cipf_terminal *terminal, uint8_t count, ka_p2p_fragment_desc **descriptors);
// -2 when the cut would leave the last fragment without width.
int32_t _fill_fragment_descriptors(ka_p2p_fragment_desc *descriptors, uint16_t count, uint32_t fragment_width,
                                   uint32_t overlap, uint16_t frame_width, uint16_t fragment_height);
int32_t _set_fragment_count_to_stage(ka_cipf_stage *stage, uint8_t count);
int32_t _set_fragment_descriptors_to_stage(ka_cipf_terminal *terminal, uint8_t count,
                                           const ka_p2p_fragment_desc *descriptors);
int32_t _get_fragment_limits(ka_cipf_terminal *terminal, uint32_t *first, uint32_t *second);
int32_t _get_fragment_size(ka_cipf_terminal *terminal, uint32_t *resolution);
int32_t _get_resolution_property_from_terminal(ka_cipf_terminal *terminal, uint32_t uid, uint32_t *resolution);
int32_t _get_uint32_property_value(ka_cipf_stage *stage, uint32_t *value, uint32_t uid);
void _log_fragment_descriptors(const ka_p2p_fragment_desc *descriptors, uint8_t count, uint32_t terminal_index);
// Preparation steps 10 and 15.
int32_t _prepare_fragment_descriptors(imaging_pipe_ctrl_stage *stage, ka_cipf_stage *pipe_stage);
int32_t _publish_fragment_descriptors(imaging_pipe_ctrl_stage *stage, ka_cipf_stage *pipe_stage);

// Feedback buffers.
void _get_tnr_ctrl_terminals(imaging_pipe_ctrl_stage *stage, imaging_pipe_ctrl_terminal **input,
                             imaging_pipe_ctrl_terminal **output);
void _get_tnr_sim_ctrl_terminals(imaging_pipe_ctrl_stage *stage, imaging_pipe_ctrl_terminal **first,
                                 imaging_pipe_ctrl_terminal **second);
bool _is_tnr_stage(imaging_pipe_ctrl_stage *stage, ka_cipf_stage *pipe_stage);
bool _is_tnr_sim_stage(imaging_pipe_ctrl_stage *stage, ka_cipf_stage *pipe_stage);
int32_t _configure_tnr(imaging_pipe_ctrl *ctrl, imaging_pipe_ctrl_stage *stage);
int32_t _configure_tnr_sim(imaging_pipe_ctrl *ctrl, imaging_pipe_ctrl_stage *stage);
int32_t _switch_tnr_buffers(imaging_pipe_ctrl_stage *stage, ka_cipf_iteration *iteration);
int32_t _switch_tnr_sim_buffers(imaging_pipe_ctrl_stage *stage, ka_cipf_iteration *iteration);
int32_t _switch_buffers(ka_cipf_buffer_ring *input, ka_cipf_buffer_ring *output, ka_cipf_iteration *iteration,
                        imaging_pipe_ctrl_stage *stage);
int32_t _configure_cyclic_feedback(imaging_pipe_ctrl_stage *stage);
int32_t _connect_cyclic_feedback(imaging_pipe_ctrl_stage *stage, imaging_pipe_ctrl_terminal *output,
                                 imaging_pipe_ctrl_terminal *input);
int32_t _rotate_cyclic_feedback_buffers(imaging_pipe_ctrl_stage *stage);
int32_t _rotate_buffer(ka_cipf_buffer_ring *source, ka_cipf_buffer_ring *destination,
                       const ka_cipf_association *association);
ka_cipf_association _get_terminal_association(const imaging_pipe_ctrl_stage *stage, uint32_t terminal_index);
// Destroys the frames the controller allocated for a terminal (the ring's buffers and their OS buffers).
void _release_allocated_frames(imaging_pipe_ctrl_terminal *terminal);

// Encoding and decoding.
bool _need_encode_terminal_buffer(const imaging_pipe_ctrl_stage *stage, const imaging_pipe_ctrl_terminal *terminal);
int32_t _encode_buffer(imaging_pipe_ctrl_stage *stage, uint8_t index, ka_cipf_buffer *buffer);
int32_t _encode_pg_init_buffer(imaging_pipe_ctrl_stage *stage, uint8_t index, ka_cipf_buffer *buffer);
// The program-control-init buffer's use counter: due on its first two uses only. A use whose encoding failed is
// given back.
int32_t _take_pg_init_use(ka_cipf_buffer *buffer, bool *due);
void _give_back_pg_init_use(ka_cipf_buffer *buffer);
int32_t _fetch_process_group_and_payload(ka_cipf_buffer *buffer, zeb_pg_die_buffer *process_group,
                                         zeb_pg_die_buffer *payload);
// Step 5 of configuration: the parameter terminals and the program-control-init terminal. second_form selects
// the messages of the pipe-buffer form.
int32_t _encode_stage_terminals(imaging_pipe_ctrl_stage *stage, ka_cipf_iteration *iteration, bool second_form);

imaging_pipe_ctrl_terminal *imaging_pipe_ctrl_get_terminal(imaging_pipe_ctrl_stage *stage, uint32_t terminal_uid);
