// Terminals: the input and output ports of a stage, and the negotiation through which two connected frame
// terminals agree on one frame format.
#pragma once

#include <cstdint>

#include "cipf/cipf_property.h"

struct ka_cipf_buffer;
struct ka_cipf_buffer_ring;
struct ka_cipf_container;
struct ka_cipf_stage;
struct ka_log_context;

// The numeric values matter where a type is read back through a status-returning getter, since
// zero is a real type here. The terminal base treats the two IN types as the consuming side of a
// connection and the two OUT types as the producing side, and gives only the two FRAME types a
// format and a tunneling property.
enum : uint32_t
{
    KA_CIPF_TERMINAL_TYPE_FRAME_IN = 0,
    KA_CIPF_TERMINAL_TYPE_FRAME_OUT = 1,
    KA_CIPF_TERMINAL_TYPE_PARAM_IN = 2,
    KA_CIPF_TERMINAL_TYPE_PARAM_OUT = 3,
    KA_CIPF_TERMINAL_TYPE_NOT_CONNECTABLE = 4,
};

struct ka_cipf_frame_format
{
    uint32_t width;
    uint32_t height;
    uint32_t fourcc;
    uint32_t bytes_per_line;
    uint32_t bits_per_pixel;
};

// Travels with the format in one record, so a reader gets both together.
// terminal_base_store_format writes the state it is handed without checking that it follows from
// the previous one, so keeping the sequence valid is up to the caller.
enum ka_cipf_format_state : uint32_t
{
    KA_CIPF_FORMAT_STATE_UNSET = 0,
    KA_CIPF_FORMAT_STATE_HOSTING = 1,
    KA_CIPF_FORMAT_STATE_VALIDATING = 2,
    KA_CIPF_FORMAT_STATE_PROPAGATING = 3,
    KA_CIPF_FORMAT_STATE_SET = 4,
};

// The payload of a frame terminal's format property.
struct ka_cipf_format_record
{
    ka_cipf_frame_format format;
    ka_cipf_format_state state;
};

struct ka_cipf_terminal;
typedef void (*ka_cipf_terminal_destroy_hook)(ka_cipf_terminal *terminal);

struct ka_cipf_terminal
{
    uint32_t type;
    // Set as the last step of terminal_base_create, after the internal properties exist.
    // Properties that name their owner by uids are matched against this value.
    uint32_t uid;
    uint32_t index;
    uint8_t enabled;
    // Must be non-null when the tunneling completion operation runs, otherwise that operation ends
    // with an argument error.
    ka_cipf_buffer *current_buffer;
    ka_cipf_buffer_ring *delay_ring;
    ka_cipf_stage *stage;
    // Created by terminal_base_create once the stage has added the terminal. The private record
    // lives in here too, so losing the container also loses the connection and the callbacks.
    ka_cipf_container *properties;
    ka_cipf_terminal_destroy_hook destroy_hook;
    // The container gets a copy of this pointer at creation, so a later change here does not reach
    // the container.
    ka_log_context *log_context;
};

ka_cipf_terminal *ka_cipf_terminal_create();
void ka_cipf_terminal_destroy(ka_cipf_terminal *terminal);
// The type comes back through a pointer and the result is a status, so a failure cannot be
// mistaken for KA_CIPF_TERMINAL_TYPE_FRAME_IN, which is 0.
int32_t ka_cipf_terminal_get_type(const ka_cipf_terminal *terminal, uint32_t *type);
uint32_t ka_cipf_terminal_get_uid(const ka_cipf_terminal *terminal);
uint32_t ka_cipf_terminal_get_index(const ka_cipf_terminal *terminal);
uint8_t ka_cipf_terminal_is_enabled(const ka_cipf_terminal *terminal);
ka_cipf_stage *ka_cipf_terminal_get_stage(const ka_cipf_terminal *terminal);
ka_cipf_terminal *ka_cipf_terminal_get_remote(const ka_cipf_terminal *terminal);
int32_t ka_cipf_terminal_get_association(const ka_cipf_terminal *terminal, ka_cipf_association *association);
ka_cipf_buffer *ka_cipf_terminal_get_current_buffer(const ka_cipf_terminal *terminal);
ka_cipf_format_record *ka_cipf_terminal_get_format_ref(const ka_cipf_terminal *terminal);
int32_t ka_cipf_terminal_get_format(const ka_cipf_terminal *terminal, ka_cipf_frame_format *format);
int32_t ka_cipf_terminal_set_format(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format);

int32_t ka_cipf_terminal_add_property(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property);
int32_t ka_cipf_terminal_get_property(ka_cipf_terminal *terminal, ka_cipf_property *property);
int32_t ka_cipf_terminal_set_property(ka_cipf_terminal *terminal, ka_cipf_property *property);
int32_t ka_cipf_terminal_get_property_by_uid(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property);
int32_t ka_cipf_terminal_set_property_by_uid(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property);
ka_cipf_property *ka_cipf_terminal_get_property_ref(const ka_cipf_terminal *terminal, uint32_t uid);

// One step of the format state machine: the handler of the terminal's current state.
int32_t _format_state_transition(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format);
int32_t _format_state_transition_host_or_validate(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format);
int32_t _format_state_transition_propagate(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format);
int32_t _format_state_transition_error(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format);
