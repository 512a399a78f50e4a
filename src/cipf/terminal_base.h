// The terminal base: the shared implementation behind every terminal a stage backend creates (private record,
// property container, format store, peer and host from the recorded connection, tunneling, buffer
// requirements, buffer hand-over and delay mode). Backends customise a terminal with callbacks.
#pragma once

#include <cstdint>

#include "cipf/cipf_terminal.h"

struct ka_cipf_buffer;
struct ka_cipf_buffer_ring;
struct ka_cipf_connection;
struct ka_cipf_property;
struct ka_cipf_stage;

// Each value packs the four characters beside it with the first in the highest byte: 'T' is 0x54
// and ends up at the top of 0x54425052. These uids share the terminal's container with those a
// backend adds, so a backend should not reuse them for its own properties.
enum : uint32_t
{
    KA_CIPF_PROPERTY_TERMINAL_PRIVATE = 0x54425052, // 'TBPR'
    KA_CIPF_PROPERTY_FORMAT = 0x5058464D,           // 'PXFM'
    KA_CIPF_PROPERTY_TUNNELING = 0x4155544F,        // 'AUTO'
};

// Called by terminal_base_set_format with both pointers already checked for null, and its status
// goes back to that function's caller unchanged. An implementation that wants the format kept has
// to store it.
typedef int32_t (*terminal_base_set_format_operation)(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format);
// Serves for both reading and writing, so only the slot it is installed in tells which one is
// meant. While it runs, its own slot is null, and a nested call on the same terminal reaches the
// default handling.
typedef int32_t (*terminal_base_property_operation)(ka_cipf_terminal *terminal, uint32_t uid,
                                                    ka_cipf_property *property);
typedef int32_t (*terminal_base_pull_operation)(ka_cipf_terminal *terminal, ka_cipf_buffer **buffer);
// Four different slots share this type, so the compiler does not notice when two of them are
// swapped.
typedef int32_t (*terminal_base_buffer_operation)(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer);

// Stored as the payload of the KA_CIPF_PROPERTY_TERMINAL_PRIVATE property and sized with sizeof,
// so new fields need no change to the allocation. terminal_base_create fills in none of the
// fields, and the null tests on the connection and callbacks depend on the payload starting out
// zeroed.
struct terminal_base_private
{
    // Null while the terminal is unconnected. Peer lookup, host lookup and tunneling all start
    // from this pointer.
    ka_cipf_connection *connection;
    terminal_base_set_format_operation set_format;
    // Kept as an untyped pointer, so whoever calls it must know its real signature.
    void *second_format_operation;
    terminal_base_property_operation set_property;
    terminal_base_property_operation get_property;
    terminal_base_pull_operation pull;
    terminal_base_buffer_operation push;
    terminal_base_buffer_operation get_buffer_requirement;
    terminal_base_buffer_operation register_buffer;
    terminal_base_buffer_operation unregister_buffer;
    uint32_t implicit_feed_count;
    ka_cipf_buffer_ring *implicit_feed_ring;
};

ka_cipf_terminal *terminal_base_create(ka_cipf_stage *stage, uint32_t uid, uint32_t type);
terminal_base_private *terminal_base_get_private(const ka_cipf_terminal *terminal);
uint32_t terminal_base_get_type(const ka_cipf_terminal *terminal);
int32_t terminal_base_set_enabled(ka_cipf_terminal *terminal, uint8_t enabled);
ka_cipf_connection *terminal_base_get_connection(const ka_cipf_terminal *terminal);
// Has to be called for both terminals of a connection, since each looks up its peer through its
// own record.
int32_t terminal_base_set_connection(ka_cipf_terminal *terminal, ka_cipf_connection *connection);
ka_cipf_terminal *terminal_base_get_remote(const ka_cipf_terminal *terminal);
ka_cipf_terminal *terminal_base_get_remote_if_host(const ka_cipf_terminal *terminal);
int32_t terminal_base_set_format_operations(ka_cipf_terminal *terminal, terminal_base_set_format_operation set_format,
                                            void *second_operation);
int32_t terminal_base_set_property_operations(ka_cipf_terminal *terminal, terminal_base_property_operation set_property,
                                              terminal_base_property_operation get_property);

int32_t terminal_base_add_property(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property);
int32_t terminal_base_add_buffer_descriptor_property(ka_cipf_terminal *terminal, uint32_t uid,
                                                     ka_cipf_property *property);
int32_t terminal_base_add_buffer_section(ka_cipf_terminal *terminal, uint32_t uid, uint32_t offset, uint32_t size);
int32_t terminal_base_add_unidentified_property(ka_cipf_terminal *terminal, uint32_t uid);
int32_t terminal_base_remove_property(ka_cipf_terminal *terminal, ka_cipf_property *property);
uint32_t terminal_base_get_num_properties(const ka_cipf_terminal *terminal);
ka_cipf_property *terminal_base_get_property_ref(const ka_cipf_terminal *terminal, uint32_t uid);
ka_cipf_property *terminal_base_get_property_ref_by_index(const ka_cipf_terminal *terminal, uint32_t n);
ka_cipf_property *terminal_base_get_remote_property_ref(const ka_cipf_terminal *terminal, uint32_t uid);
int32_t terminal_base_get_property(ka_cipf_terminal *terminal, ka_cipf_property *property);
int32_t terminal_base_get_property_by_uid(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property);
int32_t terminal_base_set_property(ka_cipf_terminal *terminal, ka_cipf_property *property);
int32_t terminal_base_set_property_by_uid(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property);
// The step below terminal_base_set_property_by_uid: it honours the backend callback but treats
// tunneling like any other uid.
int32_t terminal_base_assign_property(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property);

ka_cipf_format_record *terminal_base_get_format(const ka_cipf_terminal *terminal);
int32_t terminal_base_set_format(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format);
// The state is a plain integer that is cast to ka_cipf_format_state without a range check, so pass
// one of that enum's values.
int32_t terminal_base_store_format(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format, uint32_t state);

// The last four parameters have the same type, so their order must be followed with care: push,
// requirement, register, unregister.
int32_t terminal_base_set_buffer_operations(ka_cipf_terminal *terminal, terminal_base_pull_operation pull,
                                            terminal_base_buffer_operation push,
                                            terminal_base_buffer_operation get_buffer_requirement,
                                            terminal_base_buffer_operation register_buffer,
                                            terminal_base_buffer_operation unregister_buffer);
int32_t terminal_base_get_buffer_requirement(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer);
int32_t terminal_base_register_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer);
int32_t terminal_base_unregister_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer);
// Must accept the buffer that is already current, because the tunneling completion operation
// passes the terminal's own current buffer back in to have it handed to the host.
int32_t terminal_base_set_current_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer);
int32_t terminal_base_get_current_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer **buffer);
int32_t terminal_base_get_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer **buffer);
int32_t terminal_base_set_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer);
int32_t terminal_base_set_delay_mode(ka_cipf_terminal *terminal, uint32_t delay);
