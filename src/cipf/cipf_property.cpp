#include "cipf/cipf_property.h"

#include <cstring>

#include "cipf/cipf_log.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"

namespace
{
const char kTag[] = "CIPF_PROPERTY[XOS]";

void entry(const char *function)
{
    cipf_log_entry(kTag, nullptr, function);
}

bool is_offset(uint32_t payload_uid)
{
    return payload_uid == KA_CIPF_PAYLOAD_OFFSET;
}

// Payloads the property holds in memory of its own: every payload uid that is not a native kind.
bool is_allocated_kind(uint32_t payload_uid)
{
    return !ka_cipf_payload_is_native(payload_uid);
}

uint32_t inline_u32(const ka_cipf_property *property)
{
    uint32_t value = 0;
    std::memcpy(&value, &property->payload, sizeof(value));
    return value;
}

void set_inline_u32(ka_cipf_property *property, uint32_t value)
{
    std::memcpy(&property->payload, &value, sizeof(value));
}

// The payload uids the unsigned, boolean and 64-bit accessors take.
bool is_unsigned_kind(uint32_t payload_uid)
{
    switch (payload_uid)
    {
    case KA_CIPF_PAYLOAD_UINT32:
    case KA_CIPF_PAYLOAD_BOOLEAN:
    case KA_CIPF_PAYLOAD_UINT64:
    case KA_CIPF_PAYLOAD_UINT32_REFERENCE:
    case KA_CIPF_PAYLOAD_UINT64_REFERENCE:
        return true;
    default:
        return false;
    }
}

// The property owns its payload memory only for allocated kinds with the borrowed flag clear.
bool owns_payload(const ka_cipf_property *property)
{
    return property->borrowed == 0 && is_allocated_kind(property->payload_uid) && property->payload.pointer != nullptr;
}

void release_owned_payload(ka_cipf_property *property)
{
    if (owns_payload(property))
        ka_cipr_free(property->payload.pointer, "ka_cipf_property");
    property->payload.value = 0;
    property->borrowed = 1;
}

int32_t get_u32(const ka_cipf_property *property, uint32_t *value, const char *function)
{
    if (property == nullptr || value == nullptr)
        return -ka_err_argument;
    if (!is_unsigned_kind(property->payload_uid))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not native unsigned integer type!", function);
        return -ka_err_argument;
    }
    if (ka_cipf_payload_is_reference(property->payload_uid))
    {
        if (property->payload.pointer == nullptr)
            return -ka_err_not_found;
        // A u32 access on a 64-bit reference touches the low half of the referenced value.
        if (property->payload_uid == KA_CIPF_PAYLOAD_UINT64_REFERENCE)
            *value = static_cast<uint32_t>(*static_cast<const uint64_t *>(property->payload.pointer));
        else
            *value = *static_cast<const uint32_t *>(property->payload.pointer);
        return 0;
    }
    *value = property->payload_uid == KA_CIPF_PAYLOAD_UINT64 ? static_cast<uint32_t>(property->payload.value)
                                                             : inline_u32(property);
    return 0;
}

int32_t set_u32(ka_cipf_property *property, uint32_t value, const char *function)
{
    if (property == nullptr)
        return -ka_err_argument;
    if (!is_unsigned_kind(property->payload_uid))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not native unsigned integer type!", function);
        return -ka_err_argument;
    }
    if (ka_cipf_payload_is_reference(property->payload_uid))
    {
        if (property->payload.pointer == nullptr)
            return -ka_err_not_found;
        if (property->payload_uid == KA_CIPF_PAYLOAD_UINT64_REFERENCE)
        {
            uint64_t *target = static_cast<uint64_t *>(property->payload.pointer);
            *target = (*target & 0xFFFFFFFF00000000ULL) | value;
        }
        else
        {
            *static_cast<uint32_t *>(property->payload.pointer) = value;
        }
        return 0;
    }
    if (property->payload_uid == KA_CIPF_PAYLOAD_UINT64)
        property->payload.value = (property->payload.value & 0xFFFFFFFF00000000ULL) | value;
    else
        set_inline_u32(property, value);
    return 0;
}

int32_t check_string(const ka_cipf_property *property, const char *function)
{
    if (property->payload_uid != KA_CIPF_PAYLOAD_STRING_REFERENCE)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not native string type!", function);
        return -ka_err_argument;
    }
    if (property->payload.pointer == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: native reference not set", function);
        return -ka_err_not_found;
    }
    if (property->payload_size == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: size of string property not set", function);
        return -ka_err_data;
    }
    return 0;
}
} // namespace

bool ka_cipf_payload_is_inline(uint32_t payload_uid)
{
    return payload_uid >= KA_CIPF_PAYLOAD_INT32 && payload_uid <= KA_CIPF_PAYLOAD_UINT64;
}

bool ka_cipf_payload_is_reference(uint32_t payload_uid)
{
    return payload_uid >= KA_CIPF_PAYLOAD_REFERENCE && payload_uid <= KA_CIPF_PAYLOAD_UINT64_REFERENCE;
}

bool ka_cipf_payload_is_native(uint32_t payload_uid)
{
    return ka_cipf_payload_is_inline(payload_uid) || ka_cipf_payload_is_reference(payload_uid) ||
           is_offset(payload_uid);
}

ka_cipf_property *ka_cipf_property_create()
{
    entry(__func__);
    auto *property =
        static_cast<ka_cipf_property *>(ka_cipr_calloc(1, sizeof(ka_cipf_property), __func__, __FILE__, __LINE__));
    if (property != nullptr)
        property->borrowed = 1;
    return property;
}

ka_cipf_property *ka_cipf_property_create_with_native_payload(uint32_t payload_uid)
{
    entry(__func__);
    if (!ka_cipf_payload_is_native(payload_uid))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not native type uid!", __func__);
        return nullptr;
    }
    ka_cipf_property *property = ka_cipf_property_create();
    if (property == nullptr)
        return nullptr;
    property->payload_uid = payload_uid;
    property->borrowed = ka_cipf_payload_is_inline(payload_uid) ? 0 : 1;
    return property;
}

void ka_cipf_property_destroy(ka_cipf_property *property)
{
    entry(__func__);
    if (property == nullptr)
        return;
    if (property->destroy != nullptr)
        property->destroy(property);
    if (owns_payload(property))
        ka_cipr_free(property->payload.pointer, __func__);
    ka_cipr_free(property, __func__);
}

int32_t ka_cipf_property_set_uid(ka_cipf_property *property, uint32_t uid)
{
    entry(__func__);
    if (property == nullptr || uid == 0)
        return -ka_err_argument;
    if (property->uid != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: UID already set!", __func__);
        return -ka_err_argument;
    }
    property->uid = uid;
    return 0;
}

uint32_t ka_cipf_property_get_uid(const ka_cipf_property *property)
{
    return property != nullptr ? property->uid : 0;
}

int32_t ka_cipf_property_set_payload_uid(ka_cipf_property *property, uint32_t payload_uid)
{
    entry(__func__);
    if (property == nullptr || payload_uid == 0)
        return -ka_err_argument;
    if (property->payload_uid != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: UID already set!", __func__);
        return -ka_err_argument;
    }
    property->payload_uid = payload_uid;
    return 0;
}

uint32_t ka_cipf_property_get_payload_uid(const ka_cipf_property *property)
{
    return property != nullptr ? property->payload_uid : 0;
}

int32_t ka_cipf_property_set_payload_size(ka_cipf_property *property, uint32_t size)
{
    entry(__func__);
    if (property == nullptr || size == 0)
        return -ka_err_argument;
    if (property->payload_size != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Size of property is already set!");
        return -ka_err_argument;
    }
    property->payload_size = size;
    return 0;
}

uint32_t ka_cipf_property_get_payload_size(const ka_cipf_property *property)
{
    return property != nullptr ? property->payload_size : 0;
}

int32_t ka_cipf_property_set_operations(ka_cipf_property *property, ka_cipf_property_destroy_operation destroy)
{
    entry(__func__);
    if (property == nullptr)
        return -ka_err_argument;
    if (destroy == nullptr)
        return 0;
    if (property->destroy != nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: destroy operation already set!", __func__);
        return -ka_err_argument;
    }
    property->destroy = destroy;
    return 0;
}

int32_t ka_cipf_property_allocate_payload(ka_cipf_property *property, uint32_t size)
{
    entry(__func__);
    if (property == nullptr || size == 0)
        return -ka_err_argument;
    // The payload uid decides: a reference or offset payload is never memory of the property's own.
    if (ka_cipf_payload_is_reference(property->payload_uid) || is_offset(property->payload_uid))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property is reference type!", __func__);
        return -ka_err_data;
    }
    // An inline value occupies the payload word itself.
    if (property->payload.pointer != nullptr || ka_cipf_payload_is_inline(property->payload_uid))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property payload already set!", __func__);
        return -ka_err_data;
    }
    if (property->association_type != KA_CIPF_ASSOCIATION_NONE)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property already associated!", __func__);
        return -ka_err_argument;
    }
    void *payload = ka_cipr_calloc(1, size, __func__, __FILE__, __LINE__);
    if (payload == nullptr)
        return -ka_err_nomemory;
    property->payload.pointer = payload;
    property->payload_size = size;
    property->borrowed = 0;
    return 0;
}

int32_t ka_cipf_property_get_int32_value(const ka_cipf_property *property, int32_t *value)
{
    entry(__func__);
    if (property == nullptr || value == nullptr)
        return -ka_err_argument;
    if (property->payload_uid == KA_CIPF_PAYLOAD_INT32)
    {
        *value = static_cast<int32_t>(inline_u32(property));
        return 0;
    }
    if (property->payload_uid == KA_CIPF_PAYLOAD_INT32_REFERENCE)
    {
        if (property->payload.pointer == nullptr)
            return -ka_err_not_found;
        *value = *static_cast<const int32_t *>(property->payload.pointer);
        return 0;
    }
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: not integer type!", __func__);
    return -ka_err_argument;
}

int32_t ka_cipf_property_set_int32_value(ka_cipf_property *property, int32_t value)
{
    entry(__func__);
    if (property == nullptr)
        return -ka_err_argument;
    if (property->payload_uid == KA_CIPF_PAYLOAD_INT32)
    {
        set_inline_u32(property, static_cast<uint32_t>(value));
        return 0;
    }
    if (property->payload_uid == KA_CIPF_PAYLOAD_INT32_REFERENCE)
    {
        if (property->payload.pointer == nullptr)
            return -ka_err_not_found;
        *static_cast<int32_t *>(property->payload.pointer) = value;
        return 0;
    }
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: not native signed integer type!", __func__);
    return -ka_err_argument;
}

int32_t ka_cipf_property_get_uint32_value(const ka_cipf_property *property, uint32_t *value)
{
    entry(__func__);
    return get_u32(property, value, __func__);
}

int32_t ka_cipf_property_set_uint32_value(ka_cipf_property *property, uint32_t value)
{
    entry(__func__);
    return set_u32(property, value, __func__);
}

int32_t ka_cipf_property_get_boolean_value(const ka_cipf_property *property, bool *value)
{
    entry(__func__);
    if (value == nullptr)
        return -ka_err_argument;
    uint32_t raw = 0;
    int32_t status = get_u32(property, &raw, __func__);
    if (status == 0)
        *value = raw != 0;
    return status;
}

int32_t ka_cipf_property_set_boolean_value(ka_cipf_property *property, uint32_t value)
{
    entry(__func__);
    return set_u32(property, value != 0 ? 1 : 0, __func__);
}

int32_t ka_cipf_property_get_uint64_value(const ka_cipf_property *property, uint64_t *value)
{
    entry(__func__);
    if (property == nullptr || value == nullptr)
        return -ka_err_argument;
    if (property->payload_uid == KA_CIPF_PAYLOAD_UINT64)
    {
        *value = property->payload.value;
        return 0;
    }
    if (property->payload_uid == KA_CIPF_PAYLOAD_UINT64_REFERENCE)
    {
        if (property->payload.pointer == nullptr)
            return -ka_err_not_found;
        *value = *static_cast<const uint64_t *>(property->payload.pointer);
        return 0;
    }
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: not native unsigned integer type!", __func__);
    return -ka_err_argument;
}

int32_t ka_cipf_property_set_uint64_value(ka_cipf_property *property, uint64_t value)
{
    entry(__func__);
    if (property == nullptr)
        return -ka_err_argument;
    if (property->payload_uid == KA_CIPF_PAYLOAD_UINT64)
    {
        property->payload.value = value;
        return 0;
    }
    if (property->payload_uid == KA_CIPF_PAYLOAD_UINT64_REFERENCE)
    {
        if (property->payload.pointer == nullptr)
            return -ka_err_not_found;
        *static_cast<uint64_t *>(property->payload.pointer) = value;
        return 0;
    }
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: not native unsigned integer type!", __func__);
    return -ka_err_argument;
}

int32_t ka_cipf_property_get_resolution_value(const ka_cipf_property *property, uint32_t *value)
{
    entry(__func__);
    if (property == nullptr || value == nullptr)
        return -ka_err_argument;
    if (property->payload_uid == KA_CIPF_PAYLOAD_RESOLUTION)
    {
        *value = inline_u32(property);
        return 0;
    }
    if (property->payload_uid == KA_CIPF_PAYLOAD_RESOLUTION_REFERENCE)
    {
        if (property->payload.pointer == nullptr)
            return -ka_err_not_found;
        std::memcpy(value, property->payload.pointer, sizeof(*value));
        return 0;
    }
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: not native resolution type!", __func__);
    return -ka_err_argument;
}

int32_t ka_cipf_property_set_resolution_value(ka_cipf_property *property, uint32_t value)
{
    entry(__func__);
    if (property == nullptr)
        return -ka_err_argument;
    if (property->payload_uid == KA_CIPF_PAYLOAD_RESOLUTION)
    {
        set_inline_u32(property, value);
        return 0;
    }
    if (property->payload_uid == KA_CIPF_PAYLOAD_RESOLUTION_REFERENCE)
    {
        if (property->payload.pointer == nullptr)
            return -ka_err_not_found;
        std::memcpy(property->payload.pointer, &value, sizeof(value));
        return 0;
    }
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: not native resolution type!", __func__);
    return -ka_err_argument;
}

int32_t ka_cipf_property_get_offset_value(const ka_cipf_property *property, uint32_t *offset)
{
    entry(__func__);
    if (property == nullptr || offset == nullptr)
        return -ka_err_argument;
    if (!is_offset(property->payload_uid))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not offset type!", __func__);
        return -ka_err_argument;
    }
    *offset = inline_u32(property);
    return 0;
}

int32_t ka_cipf_property_set_offset_value(ka_cipf_property *property, uint32_t offset)
{
    entry(__func__);
    if (property == nullptr)
        return -ka_err_argument;
    if (!is_offset(property->payload_uid))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not offset type!", __func__);
        return -ka_err_argument;
    }
    set_inline_u32(property, offset);
    return 0;
}

int32_t ka_cipf_property_get_string(const ka_cipf_property *property, char *buffer, uint32_t buffer_size)
{
    entry(__func__);
    if (property == nullptr || buffer == nullptr || buffer_size == 0)
        return -ka_err_argument;
    int32_t status = check_string(property, __func__);
    if (status != 0)
        return status;
    uint32_t count = buffer_size < property->payload_size ? buffer_size : property->payload_size;
    std::memcpy(buffer, property->payload.pointer, count);
    buffer[count - 1] = '\0';
    return 0;
}

int32_t ka_cipf_property_get_string_reference(const ka_cipf_property *property, char **reference)
{
    entry(__func__);
    if (property == nullptr || reference == nullptr)
        return -ka_err_argument;
    int32_t status = check_string(property, __func__);
    if (status != 0)
        return status;
    *reference = static_cast<char *>(property->payload.pointer);
    return 0;
}

int32_t ka_cipf_property_set_string_reference(ka_cipf_property *property, char *reference)
{
    entry(__func__);
    if (property == nullptr || reference == nullptr)
        return -ka_err_argument;
    if (property->payload_uid != KA_CIPF_PAYLOAD_STRING_REFERENCE)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not native string type!", __func__);
        return -ka_err_argument;
    }
    if (property->payload_size == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: size of string property not set", __func__);
        return -ka_err_data;
    }
    property->payload.pointer = reference;
    return 0;
}

int32_t ka_cipf_property_set_value_reference(ka_cipf_property *property, void *reference)
{
    entry(__func__);
    if (property == nullptr)
        return -ka_err_argument;
    if (!ka_cipf_payload_is_reference(property->payload_uid) && !is_offset(property->payload_uid))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not native reference type!", __func__);
        return -ka_err_argument;
    }
    property->payload.pointer = reference;
    return 0;
}

int32_t ka_cipf_property_get_value_reference(ka_cipf_property *property, void **reference)
{
    entry(__func__);
    if (property == nullptr || reference == nullptr)
        return -ka_err_argument;
    if (ka_cipf_payload_is_inline(property->payload_uid))
    {
        *reference = &property->payload;
        return 0;
    }
    if (is_offset(property->payload_uid))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Offset property value reference available only via buffer object");
        return -ka_err_argument;
    }
    *reference = property->payload.pointer;
    return 0;
}

int32_t ka_cipf_property_read_payload(const ka_cipf_property *property, void *data, uint32_t size)
{
    entry(__func__);
    if (property == nullptr || data == nullptr)
        return -ka_err_argument;
    if (!is_allocated_kind(property->payload_uid))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: native payload type, use type specific getters!", __func__);
        return -ka_err_argument;
    }
    if (size != property->payload_size)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: payload size mismatch, not truncating!", __func__);
        return -ka_err_argument;
    }
    if (property->payload.pointer == nullptr)
        return -ka_err_not_found;
    std::memcpy(data, property->payload.pointer, size);
    return 0;
}

int32_t ka_cipf_property_write_payload(ka_cipf_property *property, const void *data, uint32_t size)
{
    entry(__func__);
    if (property == nullptr || data == nullptr)
        return -ka_err_argument;
    if (!is_allocated_kind(property->payload_uid))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: native payload type, use type specific setters!", __func__);
        return -ka_err_argument;
    }
    if (size != property->payload_size)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: payload size mismatch, not truncating!", __func__);
        return -ka_err_argument;
    }
    if (property->payload.pointer == nullptr)
        return -ka_err_not_found;
    std::memcpy(property->payload.pointer, data, size);
    return 0;
}

bool ka_cipf_property_is_native_type(const ka_cipf_property *property)
{
    return property != nullptr && ka_cipf_payload_is_native(property->payload_uid);
}

int32_t ka_cipf_property_set_association(ka_cipf_property *property, ka_cipf_association association)
{
    entry(__func__);
    if (property == nullptr)
        return -ka_err_argument;
    if (property->association_type != KA_CIPF_ASSOCIATION_NONE)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property already associated!", __func__);
        return -ka_err_argument;
    }
    property->association.uids.stage_uid = association.stage_uid;
    property->association.uids.terminal_uid = association.terminal_uid;
    property->association_property_uid = association.property_uid;
    property->association_type = KA_CIPF_ASSOCIATION_UIDS;
    return 0;
}

int32_t ka_cipf_property_get_association(const ka_cipf_property *property, ka_cipf_association *association)
{
    entry(__func__);
    if (property == nullptr || association == nullptr)
        return -ka_err_argument;
    switch (property->association_type)
    {
    case KA_CIPF_ASSOCIATION_NONE:
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property not associated!", __func__);
        return -ka_err_argument;
    case KA_CIPF_ASSOCIATION_UIDS:
        *association = {property->association.uids.stage_uid, property->association.uids.terminal_uid,
                        property->association_property_uid};
        return 0;
    case KA_CIPF_ASSOCIATION_PIPE:
        *association = {0, 0, property->uid};
        return 0;
    case KA_CIPF_ASSOCIATION_STAGE:
        *association = {0, 0, property->uid};
        return ka_cipf_stage_get_association(static_cast<ka_cipf_stage *>(property->association.object), association);
    case KA_CIPF_ASSOCIATION_TERMINAL:
    case KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR:
        *association = {0, 0, property->uid};
        return ka_cipf_terminal_get_association(static_cast<ka_cipf_terminal *>(property->association.object),
                                                association);
    default:
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: unrecognized association type", __func__);
        return -ka_err_not_found;
    }
}

int32_t ka_cipf_property_replicate_association(ka_cipf_property *destination, const ka_cipf_property *source)
{
    entry(__func__);
    if (destination == nullptr || source == nullptr)
        return -ka_err_argument;
    if (destination->index != 0 || destination->uid != 0 || destination->association_type != KA_CIPF_ASSOCIATION_NONE)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property already associated", __func__);
        return -ka_err_argument;
    }
    destination->index = source->index;
    destination->uid = source->uid;
    if (source->payload_uid == KA_CIPF_PAYLOAD_UNIDENTIFIED)
    {
        destination->association = source->association;
        destination->association_property_uid = source->association_property_uid;
        destination->association_type = source->association_type;
        return 0;
    }
    destination->association_type = KA_CIPF_ASSOCIATION_UIDS;
    ka_cipf_association association{};
    int32_t status = ka_cipf_property_get_association(source, &association);
    if (status != 0)
        return status;
    destination->association.uids.stage_uid = association.stage_uid;
    destination->association.uids.terminal_uid = association.terminal_uid;
    destination->association_property_uid = association.property_uid;
    return 0;
}

ka_cipf_stage *ka_cipf_property_get_stage(const ka_cipf_property *property)
{
    entry(__func__);
    if (property == nullptr)
        return nullptr;
    switch (property->association_type)
    {
    case KA_CIPF_ASSOCIATION_STAGE:
        return static_cast<ka_cipf_stage *>(property->association.object);
    case KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR:
        return ka_cipf_terminal_get_stage(static_cast<ka_cipf_terminal *>(property->association.object));
    case KA_CIPF_ASSOCIATION_UIDS:
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: get stage not supported with uid association!", __func__);
        return nullptr;
    default:
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property not associated!", __func__);
        return nullptr;
    }
}

int32_t ka_cipf_property_assign(ka_cipf_property *destination, const ka_cipf_property *source)
{
    entry(__func__);
    if (destination == nullptr || source == nullptr)
        return -ka_err_argument;
    if (source->payload_uid == KA_CIPF_PAYLOAD_UNIDENTIFIED)
    {
        destination->payload_size = source->payload_size;
        destination->payload_uid = source->payload_size == 0 ? KA_CIPF_PAYLOAD_UNIDENTIFIED : destination->uid;
        return 0;
    }
    // Only an allocated payload is copied byte for byte; a native source hands over its payload word. Sizes must
    // agree for every source but one that points at or into memory elsewhere.
    const bool bytes = is_allocated_kind(source->payload_uid);
    const bool elsewhere = ka_cipf_payload_is_reference(source->payload_uid) || is_offset(source->payload_uid);
    if (!elsewhere && destination->payload_size != source->payload_size)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Property assign failed due size mismatch");
        return -ka_err_argument;
    }
    // An inline or offset destination holds a value in its payload word, not the address of memory; a reference
    // destination's bytes are its owner's memory and take the copy.
    if (bytes && source->payload_size != 0 &&
        (destination->payload.pointer == nullptr || source->payload.pointer == nullptr ||
         ka_cipf_payload_is_inline(destination->payload_uid) || is_offset(destination->payload_uid)))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Property assign failed, no data");
        return -ka_err_argument;
    }
    if (bytes)
    {
        destination->payload_uid = source->payload_uid;
        if (source->payload_size != 0)
            std::memcpy(destination->payload.pointer, source->payload.pointer, destination->payload_size);
    }
    else
    {
        // Memory the destination owned is no longer reachable once the word is replaced.
        if (owns_payload(destination) && destination->payload.pointer != source->payload.pointer)
            release_owned_payload(destination);
        destination->payload_uid = source->payload_uid;
        destination->payload = source->payload;
        destination->payload_size = source->payload_size;
        destination->borrowed = ka_cipf_payload_is_inline(source->payload_uid) ? 0 : 1;
    }
    if (source->destroy != nullptr)
        ka_qmz_log(ka_qmz_log_warning, kTag, "Property with specific destroy operation copied");
    return 0;
}

int32_t ka_cipf_property_read_stored(ka_cipf_property *property, const ka_cipf_property *stored)
{
    property->index = 0;
    property->uid = 0;
    property->association = {};
    property->association_property_uid = 0;
    property->association_type = KA_CIPF_ASSOCIATION_NONE;
    int32_t status = ka_cipf_property_copy(property, stored);
    if (status != 0)
        return status;
    return ka_cipf_property_replicate_association(property, stored);
}

int32_t ka_cipf_property_copy(ka_cipf_property *destination, const ka_cipf_property *source)
{
    entry(__func__);
    if (destination == nullptr || source == nullptr)
        return -ka_err_argument;
    destination->copy_flag = 1;
    // The destination is given the source's size first; an inline value then replaces the memory in assignment.
    if (source->payload_size != 0 && !ka_cipf_payload_is_reference(source->payload_uid) &&
        !is_offset(source->payload_uid))
    {
        int32_t status = ka_cipf_property_allocate_payload(destination, source->payload_size);
        if (status != 0)
            return status;
    }
    return ka_cipf_property_assign(destination, source);
}
