// The PSYS stage backend: a pipe-framework stage with the behaviour of one PSYS program group. Its terminals
// come from the group's manifest, its kernel bitmaps decide which terminals take part, its properties carry
// fragments, operation mode, routing, priority and time-out; execute queues one frame as PSYS commands of the
// stage's persistent process group and wait takes their completions and hands the buffers back.
#pragma once

#include <cstdint>
#include <platform/sync.h>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipr/ka_cipr_psys.h"
#include "pipe/pg_factory.h"
#include "psys/psys_records.h"

struct ka_cipf_pipe;

enum : uint32_t
{
    ZEB_STAGE_MAX_TERMINALS = 32,
    ZEB_STAGE_COMMAND_SLOTS = 32,
    ZEB_STAGE_MAX_FRAGMENTS = 64,
    ZEB_STAGE_NO_INDEX = 0xFFFFFFFF,
    ZEB_STAGE_DEFAULT_TIMEOUT_MS = 5000,
    // A debug dump's completion wait: without limit.
    ZEB_STAGE_DUMP_TIMEOUT_MS = 0xFFFFFFFF,
    ZEB_STAGE_EXTENSION_SIZE = 64,

    // Pipe property holding the PSYS context.
    ZEB_PROPERTY_RUNTIME_CONTEXT = 0x43495052, // 'CIPR'
    // Stage properties.
    ZEB_PROPERTY_MANIFEST_REFERENCE = 0x43534D46,
    ZEB_PROPERTY_MANIFEST_COPY = 0x4353534D,
    ZEB_PROPERTY_TIMEOUT = 0x50534354,   // 'PSCT'
    ZEB_PROPERTY_PRIORITY = 0x50534350,  // 'PSCP'
    ZEB_PROPERTY_FREQUENCY = 0x50534346, // 'PSCF'
    ZEB_PROPERTY_OPMODE = 0x50534F50,    // 'PSOP'
    ZEB_PROPERTY_FRAGMENT_COUNT = 0x43534643,
    ZEB_PROPERTY_CREATE_PG = 0x43534350,
    ZEB_PROPERTY_PUBLIC_PG = 0x43535047,
    ZEB_PROPERTY_KERNEL_BITMAP = 0x4353534B,
    ZEB_PROPERTY_DYNAMIC_KERNEL_BITMAP = 0x43535344,
    ZEB_PROPERTY_KERNEL_DISABLE = 0x43534B44,
    ZEB_PROPERTY_ROUTING_BITMAP = 0x52424D30, // 'RBM0'
    // Terminal properties.
    ZEB_PROPERTY_MAX_FRAGMENT = 0x4353463C,
    ZEB_PROPERTY_MIN_FRAGMENT = 0x4353463E,
    ZEB_PROPERTY_FRAGMENT_SIZE = 0x43534653,
    ZEB_PROPERTY_LINK_ID = 0x43534E4B,
    ZEB_PROPERTY_CONNECTION_TYPE = 0x43534354,
    ZEB_PROPERTY_STREAM_BUFFER_SIZE = 0x43535342,
    ZEB_PROPERTY_BUFFER_RING = 0x54425249, // 'TBRI'
    ZEB_PROPERTY_FRAME_DESCRIPTOR = 0x43535346,
    ZEB_PROPERTY_DATA_BARRIER = 0x4442434F, // 'DBCO'
    ZEB_PROPERTY_WAIT_OP = 0x41535957,      // 'ASYW'
    ZEB_PROPERTY_FRAGMENT_DESCRIPTORS = 0x46524453,
    // References left on registered buffers.
    ZEB_REFERENCE_MEMORY_DEVICE = 0x504F4D44, // 'POMD'
    ZEB_REFERENCE_PG_TERMINAL = 0x43535354,
    ZEB_REFERENCE_PG = 0x43535047,
    ZEB_REFERENCE_PG_SIZE = 0x43535053,
};

struct psys_terminal_map_entry
{
    ka_cipf_terminal *terminal;
    uint32_t pg_index;
};

struct psys_cmd_slot
{
    ka_cipr_psys_command **commands; // F commands; null while the slot was never used
    ka_cipf_buffer **buffers;        // by process-group terminal index
    uint32_t buffer_capacity;
    uint8_t busy;
    // Its wait has already answered (timed out); its late completion only hands the buffers back.
    uint8_t answered;
    uint32_t error_word;
    // Steady-clock milliseconds after which the frame's completion is overdue (queued plus the stage's completion
    // time-out); 0 while nothing of the slot is at the device. Read and claimed atomically by the overdue check,
    // which runs beside execute and wait.
    uint64_t overdue_at_ms;
};

struct psys_ppg_run
{
    ka_cipr_psys_command **pair; // start, stop
    void *reserved;
    uint32_t created;
    uint64_t token;
};

struct psys_stage_private
{
    zeb_pgf_program_group program_group;
    ka_cipr_buffer *parameter_buffer;
    ka_qmz_program_group_param *parameters;
    uint64_t parameter_size;
    uint16_t max_fragment_width_override;
    uint16_t max_fragment_height_override;
    ka_cipr_psys_context *context;
    ka_cipr_psys_event *event;
    uint16_t fragment_count;
    uint16_t run_count;
    ka_qmz_process_group *public_pg;
    uint32_t public_pg_size;
    uint32_t persistent_state;
    uint32_t priority;
    uint32_t frequency;
    ka_qmz_kernel_bitmap stage_kernels;
    ka_qmz_kernel_bitmap dynamic_kernels;
    ka_qmz_routing_bitmap routing;
    uint32_t operation_mode;
    uint32_t mapped_terminal_count;
    uint64_t issue_id;
    psys_terminal_map_entry mapping[ZEB_STAGE_MAX_TERMINALS];
    psys_cmd_slot slots[ZEB_STAGE_COMMAND_SLOTS];
    psys_ppg_run runs[ZEB_STAGE_MAX_FRAGMENTS];
    ka_cipf_stage *upstream;
    ka_cipr_buffer *current_pg_buffer;
    ka_cipf_stage *stage;
    // Slots executed and not yet answered by a wait, oldest first (a wait answers for the slot its completion
    // names, whatever its place; a wait that fails answers for the oldest). A stage without feedback has a frame's
    // execute on its own queue while the frame before waits on the next stage's: the list has its own lock
    // (all zero is the unlocked lock, as the private block is made).
    uint8_t pending[ZEB_STAGE_COMMAND_SLOTS];
    uint32_t pending_head;
    uint32_t pending_count;
    SRWLOCK pending_lock;
};

psys_stage_private *zeb_stage_private(const ka_cipf_stage *stage);

// Creation, terminals, properties, load.
ka_cipr_psys_context *_fetch_runtime_ctx(ka_cipf_pipe *pipe);
int32_t _set_zeb_stage_ops(ka_cipf_stage *stage, uint8_t data_barrier_producer);
int32_t _construct_stage_from_manifest(ka_cipf_stage *stage, uint32_t uid);
int32_t _rebuild_terminal_mapping(ka_cipf_stage *stage);
int32_t _is_terminal_enabled(const ka_cipf_terminal *terminal, uint8_t *enabled);
int32_t _psys_stage_load(ka_cipf_stage *stage);
int32_t _psys_stage_get_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property);
int32_t _psys_stage_set_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property);
int32_t _psys_set_terminal_property(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property);
// The process-group terminal index of a terminal, from the mapping entry that holds it.
int32_t _get_pg_terminal_idx(const ka_cipf_terminal *terminal, const psys_stage_private *priv, uint32_t *index);
// The largest fragment width of a manifest width, rounded up to 64 without wrapping.
uint16_t zeb_stage_round_fragment_width(uint16_t width);

// Formats, fragments, parameter block, public process group, buffers.
int32_t _psys_set_format(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format);
int32_t _update_terminal_parameters(ka_cipf_terminal *terminal);
int32_t _set_fragment_descriptors_from_property(ka_cipf_terminal *terminal, ka_cipf_property *property);
int32_t _configure_single_fragment(ka_qmz_terminal *terminal, uint32_t fragment, const uint16_t descriptor[4]);
uint16_t _get_fragment_offset(uint16_t x, uint16_t bits, uint32_t frame_format_type);
int32_t _create_stage_pg_param(ka_cipf_stage *stage);
int32_t _create_public_process_group(ka_cipf_stage *stage);
void _destroy_public_process_group(psys_stage_private *priv);
int32_t _psys_get_buffer_requirement(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer);
int32_t _psys_register_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer);
int32_t _psys_unregister_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer);
int32_t _psys_stage_terminal_pull(ka_cipf_terminal *terminal, ka_cipf_buffer **buffer);
int32_t _terminal_buffer_ring_push(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer);

// Frames.
int32_t _psys_stage_execute(ka_cipf_stage *stage);
int32_t _psys_stage_wait(ka_cipf_stage *stage);
void _psys_stage_destroy(ka_cipf_stage *stage);
// Stops every run's process group in order; state 0 once all stopped.
int32_t _stop_all_ppg(psys_stage_private *priv);

// Commands the device never completes. A frame is overdue once the stage's completion time-out has passed since
// its commands were queued; nothing waits for it then (the wait of a frame follows its completion), so its
// commands are cancelled at the device, which completes them with its error word: the frame's own wait then hands
// its buffers back and fails it.
// The steady clock the overdue times are kept in.
uint64_t zeb_stage_clock_ms();
// True when a PSYS stage has a frame overdue at `now_ms`; false for any other stage. Reads one word per slot, so
// it may run beside execute and wait.
bool zeb_stage_has_overdue(const ka_cipf_stage *stage, uint64_t now_ms);
// The earliest time a frame of a PSYS stage falls overdue, 0 when none is at the device (or for any other stage),
// so a timer can look again then. Reads as `zeb_stage_has_overdue` does.
uint64_t zeb_stage_next_overdue(const ka_cipf_stage *stage);
// Cancels the commands of every frame overdue at `now_ms` and starts its time-out again (a cancel the device
// leaves unanswered is sent again once that passes); the number of frames cancelled. The caller keeps execute out
// (the lock its stage runs under); wait may run beside it.
uint32_t zeb_stage_cancel_overdue(ka_cipf_stage *stage, uint64_t now_ms);
