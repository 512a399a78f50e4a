/*
 * Builds a terminal inside a stage and then serves its properties, peer lookup and format from a
 * property container attached to it. terminal_base_create has to come first, because the private
 * record it puts in that container holds the connection and the backend callbacks that later calls
 * look up. A property write goes from an association check to the uid form, which diverts the
 * tunneling switch and sends other uids to the backend callback or, without one, to the stored
 * property. Format changes go to a backend callback, while terminal_base_store_format writes the
 * record itself.
 */
#include "cipf/terminal_base.h"

#include "cipf/cipf_connection.h"
#include "cipf/cipf_container.h"
#include "cipf/cipf_log.h"
#include "cipf/cipf_property.h"
#include "cipf/cipf_stage.h"
#include "cipf/terminal_base_internal.h"
#include "cipr/ka_err.h"

namespace
{
// Accepts a null terminal, so callers can log before they have checked their arguments.
void entry(const ka_cipf_terminal *terminal, const char *function)
{
    cipf_log_entry(kTerminalBaseTag, terminal != nullptr ? terminal->log_context : nullptr, function);
}

// Creates one of the built-in properties and adds it to the terminal. A size of 0 after the switch
// selects a native boolean property; any other size selects a property with an allocated payload
// of that many bytes. Tunneling is the only uid that leaves the size at 0.
int32_t create_internal_property(ka_cipf_terminal *terminal, uint32_t uid)
{
    uint32_t size = 0;
    switch (uid)
    {
    case KA_CIPF_PROPERTY_TERMINAL_PRIVATE:
        size = sizeof(terminal_base_private);
        break;
    case KA_CIPF_PROPERTY_FORMAT:
        size = sizeof(ka_cipf_format_record);
        break;
    case KA_CIPF_PROPERTY_TUNNELING:
        break;
    default:
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: unknown terminal base property", __func__);
        return -ka_err_not_found;
    }
    ka_cipf_property *property =
        size != 0 ? ka_cipf_property_create() : ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_BOOLEAN);
    if (property == nullptr)
        return -ka_err_nomemory;
    int32_t status = 0;
    if (size != 0)
    {
        // The payload uid is the property's own uid. terminal_base_get_format compares it before
        // casting the payload to a format record, so the two must stay equal.
        status = ka_cipf_property_set_payload_uid(property, uid);
        if (status == 0)
            status = ka_cipf_property_allocate_payload(property, size);
    }
    if (status == 0)
        status = terminal_base_add_property(terminal, uid, property);
    // Until the container has accepted the property this function still owns it, so a failure in
    // any of the steps above has to destroy it here.
    if (status != 0)
        ka_cipf_property_destroy(property);
    return status;
}

// Adds the private record first and, for frame terminals, the format and tunneling properties
// after it. A failure returns at once and leaves the properties added so far in the container; the
// caller deals with that by removing the terminal.
int32_t init_base(ka_cipf_terminal *terminal)
{
    // A second private record would make it unclear which one holds the connection and callbacks,
    // so initialising the same terminal twice is refused.
    if (ka_cipf_container_get_property_ref(terminal->properties, KA_CIPF_PROPERTY_TERMINAL_PRIVATE) != nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: only one private property permitted!", __func__);
        return -ka_err_data;
    }
    int32_t status = create_internal_property(terminal, KA_CIPF_PROPERTY_TERMINAL_PRIVATE);
    if (status != 0)
        return status;
    // Reads the new record back through the normal accessor, which also checks the payload size,
    // so later calls can count on finding it.
    if (terminal_base_get_private(terminal) == nullptr)
        return -ka_err_not_found;
    // Parameter terminals and unconnectable ones carry no frame format, so they end with just the
    // private record.
    if (terminal->type != KA_CIPF_TERMINAL_TYPE_FRAME_IN && terminal->type != KA_CIPF_TERMINAL_TYPE_FRAME_OUT)
        return 0;
    status = create_internal_property(terminal, KA_CIPF_PROPERTY_FORMAT);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "could not add property");
        return status;
    }
    return create_internal_property(terminal, KA_CIPF_PROPERTY_TUNNELING);
}

// Run as a completion operation of the tunneling stage: hands the context terminal's buffer to the host.
int32_t _terminal_base_recycle_current_buffer_op(ka_cipf_stage *stage, void *context, ka_cipf_completion_operation *)
{
    // The context is the connection's source terminal, as registered by
    // _terminal_base_handle_tunneled_property, even when the operation runs on the sink's stage.
    auto *terminal = static_cast<ka_cipf_terminal *>(context);
    if (stage == nullptr || terminal == nullptr)
        return -ka_err_not_found;
    if (terminal->current_buffer == nullptr)
        return -ka_err_argument;
    // The buffer passed in is the one already current. The call is made for the hand-over it
    // triggers, not to change which buffer the terminal holds.
    return terminal_base_set_current_buffer(terminal, terminal->current_buffer);
}

// Turns tunneling on for the connection this terminal belongs to. A call on the source is
// forwarded to the sink through terminal_base_set_property_by_uid, which leads back into this
// function with the sink as terminal, so both ends share the sink's flag. A missing sink ends in
// that call's null check, and an unconnected terminal gets a data error.
int32_t _terminal_base_handle_tunneled_property(ka_cipf_terminal *terminal, ka_cipf_property *property)
{
    entry(terminal, __func__);
    terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr || base->connection == nullptr)
        return -ka_err_data;
    ka_cipf_connection *connection = base->connection;
    // The switch lives on the sink side.
    if (terminal != connection->sink)
        return terminal_base_set_property_by_uid(connection->sink, KA_CIPF_PROPERTY_TUNNELING, property);
    bool requested = false;
    if (ka_cipf_property_get_boolean_value(property, &requested) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: Unable to read boolean value from given property",
                   __func__);
        return -ka_err_argument;
    }
    // The switch goes one way: a request for false is an error, not a way to turn tunneling off.
    if (!requested)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: tunneling can be only toggled on", __func__);
        return -ka_err_argument;
    }
    bool active = false;
    const ka_cipf_property *own = terminal_base_get_property_ref(terminal, KA_CIPF_PROPERTY_TUNNELING);
    if (own == nullptr || ka_cipf_property_get_boolean_value(own, &active) != 0)
        return -ka_err_not_found;
    // A second request is refused before anything is registered. Without this check the completion
    // operation would be added twice, and the buffer would be handed over twice for one
    // completion.
    if (active)
    {
        ka_qmz_log(ka_qmz_log_warning, kTerminalBaseTag, "%s: tunneling already active!", __func__);
        return -ka_err_argument;
    }
    // The source is needed as the operation's context, and for its stage when the sink hosts, so
    // it is checked before both uses.
    if (connection->source == nullptr)
        return -ka_err_not_found;
    // The producer's buffer is what crosses the connection: after the consumer's wait it goes back to a
    // hosting producer, after the producer's wait it goes on to a hosting consumer.
    ka_cipf_stage *stage =
        connection->host_flag == KA_CIPF_CONNECTION_SOURCE_HOSTS ? connection->sink->stage : connection->source->stage;
    // Registration comes before the flag is written. If it fails, the flag stays off and the
    // request can be made again.
    int32_t status =
        ka_cipf_stage_add_completion_operation(stage, _terminal_base_recycle_current_buffer_op, connection->source);
    if (status != 0)
        return status;
    // Goes straight to the assign step, because terminal_base_set_property_by_uid would route this
    // uid back into this function.
    return terminal_base_assign_property(terminal, KA_CIPF_PROPERTY_TUNNELING, property);
}

} // namespace

const char kTerminalBaseTag[] = "TERMINAL_BASE[XOS]";

// Returns 0 both for stage index 0 and for a terminal without a stage, so the result suits log
// messages but cannot show whether a stage is present.
uint32_t terminal_stage_index(const ka_cipf_terminal *terminal)
{
    return terminal != nullptr && terminal->stage != nullptr ? terminal->stage->index : 0;
}

// Adds the terminal to the stage, gives it a container and fills in the built-in properties, in
// that order, since each step writes into what the one before produced. Returns null when a step
// fails.
ka_cipf_terminal *terminal_base_create(ka_cipf_stage *stage, uint32_t uid, uint32_t type)
{
    entry(nullptr, __func__);
    if (stage == nullptr)
        return nullptr;
    ka_cipf_terminal *terminal = ka_cipf_stage_add_terminal(stage, type);
    if (terminal == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "failed to add terminal to stage");
        return nullptr;
    }
    terminal->properties = ka_cipf_container_create(terminal);
    if (terminal->properties == nullptr)
        return nullptr;
    terminal->properties->log_context = terminal->log_context;
    // With the built-in properties incomplete the terminal is unusable, so it is taken out of the
    // stage again and must not be touched afterwards.
    if (init_base(terminal) != 0)
    {
        ka_cipf_stage_remove_terminal(stage, terminal);
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "failed to init base for terminal");
        return nullptr;
    }
    terminal->uid = uid;
    return terminal;
}

// Finds the private record by a container lookup on each call and returns a pointer into the
// property's payload, so changes made through it take effect directly. The pointer must not be
// kept once the property or the terminal has gone. A null terminal gives null, which lets callers
// test just the result.
terminal_base_private *terminal_base_get_private(const ka_cipf_terminal *terminal)
{
    if (terminal == nullptr)
        return nullptr;
    ka_cipf_property *property =
        ka_cipf_container_get_property_ref(terminal->properties, KA_CIPF_PROPERTY_TERMINAL_PRIVATE);
    if (property == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: unable to get private property ref!", __func__);
        return nullptr;
    }
    void *record = nullptr;
    // The size is compared before the cast so that a payload too short for the struct is never
    // read as one.
    if (ka_cipf_property_get_value_reference(property, &record) != 0 ||
        property->payload_size < sizeof(terminal_base_private))
        return nullptr;
    return static_cast<terminal_base_private *>(record);
}

uint32_t terminal_base_get_type(const ka_cipf_terminal *terminal)
{
    return terminal != nullptr ? terminal->type : KA_CIPF_TERMINAL_TYPE_NOT_CONNECTABLE;
}

int32_t terminal_base_set_enabled(ka_cipf_terminal *terminal, uint8_t enabled)
{
    entry(terminal, __func__);
    if (terminal == nullptr)
        return -ka_err_argument;
    terminal->enabled = enabled;
    return 0;
}

// Null stands for a null terminal, a missing private record or no connection. A non-null result
// therefore proves that the terminal is valid, and terminal_base_get_remote and
// terminal_base_get_remote_if_host rely on this when they read terminal->type.
ka_cipf_connection *terminal_base_get_connection(const ka_cipf_terminal *terminal)
{
    const terminal_base_private *base = terminal_base_get_private(terminal);
    return base != nullptr ? base->connection : nullptr;
}

// Records the connection for this terminal only; the other end has its own record and needs its
// own call. Passing null marks the terminal as unconnected.
int32_t terminal_base_set_connection(ka_cipf_terminal *terminal, ka_cipf_connection *connection)
{
    entry(terminal, __func__);
    if (terminal == nullptr)
        return -ka_err_argument;
    terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr)
        return -ka_err_not_found;
    base->connection = connection;
    return 0;
}

// Picks the opposite end from the terminal's own type: an input gets the connection's source, an
// output gets its sink. The connection is not checked for actually containing this terminal.
ka_cipf_terminal *terminal_base_get_remote(const ka_cipf_terminal *terminal)
{
    const ka_cipf_connection *connection = terminal_base_get_connection(terminal);
    if (connection == nullptr)
        return nullptr;
    switch (terminal->type)
    {
    case KA_CIPF_TERMINAL_TYPE_FRAME_IN:
    case KA_CIPF_TERMINAL_TYPE_PARAM_IN:
        return connection->source;
    case KA_CIPF_TERMINAL_TYPE_FRAME_OUT:
    case KA_CIPF_TERMINAL_TYPE_PARAM_OUT:
        return connection->sink;
    default:
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: terminal type is not connectable", __func__);
        return nullptr;
    }
}

// Returns the peer only when the peer is the side that hosts the buffers. With
// KA_CIPF_CONNECTION_SOURCE_HOSTS, a FRAME_IN terminal gets the source, while the FRAME_OUT
// terminal at the other end gets null because it is the host itself. Null can therefore mean
// either that this side hosts or that there is no connection.
ka_cipf_terminal *terminal_base_get_remote_if_host(const ka_cipf_terminal *terminal)
{
    const ka_cipf_connection *connection = terminal_base_get_connection(terminal);
    if (connection == nullptr)
        return nullptr;
    bool consumer =
        terminal->type == KA_CIPF_TERMINAL_TYPE_FRAME_IN || terminal->type == KA_CIPF_TERMINAL_TYPE_PARAM_IN;
    bool producer =
        terminal->type == KA_CIPF_TERMINAL_TYPE_FRAME_OUT || terminal->type == KA_CIPF_TERMINAL_TYPE_PARAM_OUT;
    if (connection->host_flag == KA_CIPF_CONNECTION_SOURCE_HOSTS && consumer)
        return connection->source;
    if (connection->host_flag == KA_CIPF_CONNECTION_SINK_HOSTS && producer)
        return connection->sink;
    return nullptr;
}

// Replaces both pointers at once, so a caller that wants to change one must pass the other again.
// A null set_format turns terminal_base_set_format into a successful no-op.
int32_t terminal_base_set_format_operations(ka_cipf_terminal *terminal, terminal_base_set_format_operation set_format,
                                            void *second_operation)
{
    entry(terminal, __func__);
    terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr)
        return -ka_err_argument;
    base->set_format = set_format;
    base->second_format_operation = second_operation;
    return 0;
}

// Passing null for either callback restores the default handling for that direction, which works
// on the stored property.
int32_t terminal_base_set_property_operations(ka_cipf_terminal *terminal, terminal_base_property_operation set_property,
                                              terminal_base_property_operation get_property)
{
    entry(terminal, __func__);
    terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr)
        return -ka_err_argument;
    base->set_property = set_property;
    base->get_property = get_property;
    return 0;
}

int32_t terminal_base_add_property(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property)
{
    entry(terminal, __func__);
    if (terminal == nullptr)
        return -ka_err_argument;
    return ka_cipf_container_add_property(terminal->properties, uid, property, KA_CIPF_ASSOCIATION_TERMINAL);
}

// Differs from terminal_base_add_property only in the association it records, which marks the
// property as describing part of a buffer, not the terminal itself.
int32_t terminal_base_add_buffer_descriptor_property(ka_cipf_terminal *terminal, uint32_t uid,
                                                     ka_cipf_property *property)
{
    entry(terminal, __func__);
    if (terminal == nullptr)
        return -ka_err_argument;
    return ka_cipf_container_add_property(terminal->properties, uid, property, KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR);
}

// Describes a region of a buffer as a property whose value is the offset and whose payload size is
// the region's length. The sum is formed in 64 bits because it could wrap in 32: offset 0xFFFFFFF0
// with size 0x20 would wrap to 0x10 and pass, but as 0x100000010 it exceeds UINT32_MAX and is
// refused.
int32_t terminal_base_add_buffer_section(ka_cipf_terminal *terminal, uint32_t uid, uint32_t offset, uint32_t size)
{
    entry(terminal, __func__);
    if (terminal == nullptr)
        return -ka_err_argument;
    // A section must end inside the 32-bit payload it describes.
    if (static_cast<uint64_t>(offset) + size > UINT32_MAX)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: section %x at %u of %u bytes leaves the payload", __func__,
                   uid, offset, size);
        return -ka_err_argument;
    }
    ka_cipf_property *property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_OFFSET);
    if (property == nullptr)
        return -ka_err_nomemory;
    int32_t status = ka_cipf_property_set_offset_value(property, offset);
    if (status == 0)
        status = ka_cipf_property_set_payload_size(property, size);
    if (status == 0)
        status = terminal_base_add_buffer_descriptor_property(terminal, uid, property);
    // The container did not take the property, or was never asked to, so it is still owned here.
    if (status != 0)
        ka_cipf_property_destroy(property);
    return status;
}

// Adds a buffer descriptor property whose payload kind is marked as unidentified. Each failure,
// including a failed creation, is reported as not found, so the caller cannot tell the causes
// apart.
int32_t terminal_base_add_unidentified_property(ka_cipf_terminal *terminal, uint32_t uid)
{
    entry(terminal, __func__);
    ka_cipf_property *property = ka_cipf_property_create();
    if (property == nullptr)
        return -ka_err_not_found;
    if (ka_cipf_property_set_payload_uid(property, KA_CIPF_PAYLOAD_UNIDENTIFIED) != 0 ||
        terminal_base_add_buffer_descriptor_property(terminal, uid, property) != 0)
    {
        ka_cipf_property_destroy(property);
        return -ka_err_not_found;
    }
    return 0;
}

int32_t terminal_base_remove_property(ka_cipf_terminal *terminal, ka_cipf_property *property)
{
    entry(terminal, __func__);
    if (terminal == nullptr)
        return -ka_err_argument;
    return ka_cipf_container_remove_property(terminal->properties, property);
}

uint32_t terminal_base_get_num_properties(const ka_cipf_terminal *terminal)
{
    return terminal != nullptr ? ka_cipf_container_get_num_properties(terminal->properties) : 0;
}

// Returns the stored property itself, not a copy, so writing through it bypasses the backend's
// set_property callback and the tunneling handling.
ka_cipf_property *terminal_base_get_property_ref(const ka_cipf_terminal *terminal, uint32_t uid)
{
    return terminal != nullptr ? ka_cipf_container_get_property_ref(terminal->properties, uid) : nullptr;
}

ka_cipf_property *terminal_base_get_property_ref_by_index(const ka_cipf_terminal *terminal, uint32_t n)
{
    return terminal != nullptr ? ka_cipf_container_get_property_ref_by_index(terminal->properties, n) : nullptr;
}

// An unconnected terminal and a peer without this property both give null.
ka_cipf_property *terminal_base_get_remote_property_ref(const ka_cipf_terminal *terminal, uint32_t uid)
{
    ka_cipf_terminal *peer = terminal_base_get_remote(terminal);
    return peer != nullptr ? terminal_base_get_property_ref(peer, uid) : nullptr;
}

// Uses the association in the property to decide which stored property to read. With an object
// association the object must be this very terminal and the property's own uid is used; with a
// uids association the terminal uid must match and the property uid comes from the association. A
// mismatch leaves the switch and ends in the shared error below.
int32_t terminal_base_get_property(ka_cipf_terminal *terminal, ka_cipf_property *property)
{
    entry(terminal, __func__);
    if (terminal == nullptr || property == nullptr)
        return -ka_err_argument;
    switch (property->association_type)
    {
    case KA_CIPF_ASSOCIATION_TERMINAL:
    case KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR:
        if (property->association.object == terminal)
            return terminal_base_get_property_by_uid(terminal, property->uid, property);
        break;
    case KA_CIPF_ASSOCIATION_UIDS:
        if (property->association.uids.terminal_uid == terminal->uid)
            return terminal_base_get_property_by_uid(terminal, property->association_property_uid, property);
        break;
    default:
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: property association is not supported", __func__);
        return -ka_err_argument;
    }
    ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: property not associated to this terminal", __func__);
    return -ka_err_argument;
}

int32_t terminal_base_get_property_by_uid(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property)
{
    entry(terminal, __func__);
    if (terminal == nullptr || property == nullptr)
        return -ka_err_argument;
    // A missing private record is not an error on this path: the read falls through to the stored
    // property. terminal_base_assign_property is stricter and fails.
    terminal_base_private *base = terminal_base_get_private(terminal);
    if (base != nullptr && base->get_property != nullptr)
    {
        terminal_base_property_operation operation = base->get_property;
        // Cleared while the callback runs, so that a callback which calls this function on the
        // same terminal gets the stored value and does not call itself endlessly. The saved
        // pointer is put back afterwards, which undoes any get_property change the callback made.
        base->get_property = nullptr;
        int32_t status = operation(terminal, uid, property);
        base->get_property = operation;
        return status;
    }
    const ka_cipf_property *stored = terminal_base_get_property_ref(terminal, uid);
    if (stored == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: property not found from this terminal", __func__);
        return -ka_err_argument;
    }
    // The caller passed the stored property itself, so it already holds the value and copying it
    // onto itself is skipped.
    if (stored == property)
        return 0;
    // A property without an association can receive any stored value. One that has an association
    // must have the same kind as the stored property.
    if (property->association_type != KA_CIPF_ASSOCIATION_NONE &&
        property->association_type != stored->association_type)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: property association mismatch", __func__);
        return -ka_err_argument;
    }
    return ka_cipf_property_read_stored(property, stored);
}

// Checks that the property belongs to this terminal before writing it. A property with no
// association is refused here, so callers holding one must use terminal_base_set_property_by_uid
// and name the uid themselves.
int32_t terminal_base_set_property(ka_cipf_terminal *terminal, ka_cipf_property *property)
{
    entry(terminal, __func__);
    if (terminal == nullptr || property == nullptr)
        return -ka_err_argument;
    switch (property->association_type)
    {
    case KA_CIPF_ASSOCIATION_TERMINAL:
    case KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR:
        if (property->association.object != terminal)
        {
            ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: property not associated to this container", __func__);
            return -ka_err_argument;
        }
        return terminal_base_set_property_by_uid(terminal, ka_cipf_property_get_uid(property), property);
    case KA_CIPF_ASSOCIATION_UIDS:
        if (property->association.uids.terminal_uid != terminal->uid)
        {
            ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: property not associated to this terminal", __func__);
            return -ka_err_argument;
        }
        return terminal_base_set_property_by_uid(terminal, property->association_property_uid, property);
    default:
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: property association is not supported", __func__);
        return -ka_err_argument;
    }
}

// Tunneling is taken out here because switching it on also registers a completion operation.
// Calling terminal_base_assign_property directly with that uid would change the flag without that.
int32_t terminal_base_set_property_by_uid(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property)
{
    entry(terminal, __func__);
    if (terminal == nullptr || property == nullptr)
        return -ka_err_argument;
    if (uid == KA_CIPF_PROPERTY_TUNNELING)
        return _terminal_base_handle_tunneled_property(terminal, property);
    return terminal_base_assign_property(terminal, uid, property);
}

// Writes a value through the backend's set_property callback if there is one, otherwise into the
// stored property. With a callback installed the stored value changes only if the callback does
// it, for example by calling this function again for the same terminal.
int32_t terminal_base_assign_property(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property)
{
    entry(terminal, __func__);
    if (terminal == nullptr || property == nullptr)
        return -ka_err_argument;
    terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr)
        return -ka_err_not_found;
    if (base->set_property != nullptr)
    {
        // Cleared for its own call, so that the backend can reach the default on the same terminal.
        terminal_base_property_operation operation = base->set_property;
        base->set_property = nullptr;
        int32_t status = operation(terminal, uid, property);
        // Put back whatever the status was, so a failed write does not disable the callback. A
        // replacement installed during the call is overwritten here.
        base->set_property = operation;
        return status;
    }
    // The default path only updates properties that were added earlier; an unknown uid is an error
    // and creates nothing.
    ka_cipf_property *stored = terminal_base_get_property_ref(terminal, uid);
    if (stored == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTerminalBaseTag, "%s: property not found", __func__);
        return -ka_err_argument;
    }
    return ka_cipf_property_assign(stored, property);
}

// Returns the live record inside the format property, so callers see and can change the stored
// format and state in place. Null means there is no format property, as on a parameter terminal
// after creation, or that its payload uid or size does not fit the record.
ka_cipf_format_record *terminal_base_get_format(const ka_cipf_terminal *terminal)
{
    const ka_cipf_property *property = terminal_base_get_property_ref(terminal, KA_CIPF_PROPERTY_FORMAT);
    if (property == nullptr || property->payload_uid != KA_CIPF_PROPERTY_FORMAT ||
        property->payload_size < sizeof(ka_cipf_format_record))
        return nullptr;
    return static_cast<ka_cipf_format_record *>(property->payload.pointer);
}

// Passes the format to the backend's callback and stores nothing itself. Without a callback it
// returns 0, so success does not prove that the format was recorded. Unlike the property
// callbacks, set_format stays installed during its call, so a callback that calls this function on
// the same terminal would re-enter itself.
int32_t terminal_base_set_format(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format)
{
    entry(terminal, __func__);
    if (terminal == nullptr || format == nullptr)
        return -ka_err_argument;
    const terminal_base_private *base = terminal_base_get_private(terminal);
    if (base == nullptr)
        return -ka_err_not_found;
    if (base->set_format == nullptr)
        return 0;
    ka_qmz_log(ka_qmz_log_progress, kTerminalBaseTag, "%s: stage %u, terminal %u:", __func__,
               terminal_stage_index(terminal), terminal->index);
    return base->set_format(terminal, format);
}

int32_t terminal_base_store_format(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format, uint32_t state)
{
    entry(terminal, __func__);
    if (terminal == nullptr || format == nullptr)
        return -ka_err_argument;
    ka_cipf_format_record *record = terminal_base_get_format(terminal);
    if (record == nullptr)
        return -ka_err_not_found;
    // The whole format is copied, so the caller's struct need not outlive the call. Format and
    // state are both written, which keeps the state tied to the format it describes.
    record->format = *format;
    record->state = static_cast<ka_cipf_format_state>(state);
    ka_qmz_log(ka_qmz_log_notice, kTerminalBaseTag, "%s: stage %u, terminal %u: stored: %ux%u@%ubpp\n", __func__,
               terminal_stage_index(terminal), terminal->index, format->width, format->height, format->bits_per_pixel);
    return 0;
}
