#include "cipf/cipf_buffer.h"

#include <cstring>

#include "cipf/cipf_log.h"
#include "cipf/cipf_terminal.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_buffer.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"

namespace
{
const char kTag[] = "CIPF_BUFFER[XOS]";

void entry(const char *function)
{
    cipf_log_entry(kTag, nullptr, function);
}

ka_cipf_reference *find_slot(const ka_cipf_buffer *buffer, uint32_t uid)
{
    for (uint32_t i = 0; i < buffer->reference_capacity; ++i)
        if (buffer->references[i].uid == uid)
            return &buffer->references[i];
    return nullptr;
}

ka_cipf_reference *find_free_slot(const ka_cipf_buffer *buffer)
{
    return find_slot(buffer, 0);
}

int32_t grow_references(ka_cipf_buffer *buffer)
{
    if (buffer->reference_capacity > UINT32_MAX / 2)
        return -ka_err_nomemory;
    uint32_t capacity = buffer->reference_capacity * 2;
    auto *slots = static_cast<ka_cipf_reference *>(
        ka_cipr_calloc(capacity, sizeof(ka_cipf_reference), "ka_cipf_buffer_add_reference", __FILE__, __LINE__));
    if (slots == nullptr)
        return -ka_err_nomemory;
    uint32_t used = 0;
    for (uint32_t i = 0; i < buffer->reference_capacity; ++i)
        if (buffer->references[i].uid != 0)
            slots[used++] = buffer->references[i];
    ka_cipr_free(buffer->references, "ka_cipf_buffer_add_reference");
    buffer->references = slots;
    buffer->reference_capacity = capacity;
    return 0;
}

// The sections of a buffer: the used planes of a frame, else the buffer's own payload.
int32_t get_sections(const ka_cipf_buffer *buffer, const ka_cipf_payload_section **sections, uint32_t *count,
                     ka_cipf_payload_section *own, const char *function)
{
    if (buffer->payload_tag != KA_CIPF_BUFFER_TAG_FRAME)
    {
        *own = {buffer->payload_tag, buffer->payload_size, buffer->payload};
        *sections = own;
        *count = 1;
        return 0;
    }
    const ka_cipf_frame *frame = ka_cipf_buffer_get_frame_ref(buffer);
    if (frame == nullptr)
        return -ka_err_not_found;
    // The plane count is written by backends and the HAL; it must stay inside the plane table.
    if (frame->plane_count > KA_CIPF_FRAME_MAX_PLANES)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: plane count %u exceeds %u", function, frame->plane_count,
                   static_cast<uint32_t>(KA_CIPF_FRAME_MAX_PLANES));
        return -ka_err_argument;
    }
    *sections = frame->planes;
    *count = frame->plane_count;
    return 0;
}
} // namespace

ka_cipf_buffer *ka_cipf_buffer_create()
{
    entry(__func__);
    auto *buffer =
        static_cast<ka_cipf_buffer *>(ka_cipr_calloc(1, sizeof(ka_cipf_buffer), __func__, __FILE__, __LINE__));
    if (buffer == nullptr)
        return nullptr;
    buffer->references = static_cast<ka_cipf_reference *>(
        ka_cipr_calloc(KA_CIPF_BUFFER_INITIAL_REFERENCES, sizeof(ka_cipf_reference), __func__, __FILE__, __LINE__));
    if (buffer->references == nullptr)
    {
        ka_cipr_free(buffer, __func__);
        return nullptr;
    }
    buffer->reference_capacity = KA_CIPF_BUFFER_INITIAL_REFERENCES;
    buffer->borrowed = 1;
    return buffer;
}

ka_cipf_buffer *ka_cipf_buffer_create_from_payload(ka_cipf_payload_section section)
{
    entry(__func__);
    ka_cipf_buffer *buffer = ka_cipf_buffer_create();
    if (buffer == nullptr)
        return nullptr;
    buffer->payload_tag = section.tag;
    buffer->payload_size = section.size;
    buffer->payload = section.pointer;
    return buffer;
}

ka_cipf_buffer *ka_cipf_buffer_create_copy(const ka_cipf_buffer *source)
{
    entry(__func__);
    if (source == nullptr)
        return nullptr;
    ka_cipf_buffer *copy = ka_cipf_buffer_create();
    if (copy == nullptr)
        return nullptr;
    bool failed = ka_cipf_buffer_replicate_association(copy, source) != 0;
    copy->payload_tag = source->payload_tag;
    if (!failed && source->payload == nullptr)
    {
        copy->payload_size = source->payload_size;
    }
    else if (!failed)
    {
        if (source->payload_size == 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: no data in source buffer!", __func__);
            failed = true;
        }
        else if (source->borrowed != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: not taking copy of reference!", __func__);
            failed = true;
        }
        else if (ka_cipf_buffer_allocate_payload(copy, source->payload_size) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed allocating payload for new buffer!", __func__);
            failed = true;
        }
        else
        {
            std::memcpy(copy->payload, source->payload, source->payload_size);
        }
    }
    if (failed)
    {
        ka_cipf_buffer_destroy(copy);
        return nullptr;
    }
    return copy;
}

void ka_cipf_buffer_destroy(ka_cipf_buffer *buffer)
{
    entry(__func__);
    if (buffer == nullptr)
        return;
    if (buffer->borrowed == 0 && buffer->payload != nullptr)
        ka_cipr_free(buffer->payload, __func__);
    for (uint32_t i = 0; i < buffer->reference_capacity; ++i)
    {
        ka_cipf_reference &slot = buffer->references[i];
        if (slot.uid != 0 && slot.destroy != nullptr)
            slot.destroy(slot.value);
    }
    ka_cipr_free(buffer->references, __func__);
    ka_cipr_free(buffer, __func__);
}

int32_t ka_cipf_buffer_allocate_payload(ka_cipf_buffer *buffer, uint32_t size)
{
    entry(__func__);
    if (buffer == nullptr || size == 0)
        return -ka_err_argument;
    if (buffer->payload != nullptr || buffer->payload_size != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: payload already set!", __func__);
        return -ka_err_argument;
    }
    // Zero-filled by the heap: an owner that zeroes its payload (the HAL's 8 MiB parameter buffer) then touches no
    // page it does not write.
    void *payload = ka_cipr_calloc_aligned(size, ka_cipr_get_page_size(), __func__);
    if (payload == nullptr)
        return -ka_err_nomemory;
    buffer->payload = payload;
    buffer->payload_size = size;
    buffer->borrowed = 0;
    return 0;
}

int32_t ka_cipf_buffer_is_reference_payload(const ka_cipf_buffer *buffer, uint8_t *borrowed)
{
    entry(__func__);
    if (buffer == nullptr || borrowed == nullptr)
        return -ka_err_argument;
    *borrowed = buffer->borrowed;
    return 0;
}

int32_t ka_cipf_buffer_add_reference(ka_cipf_buffer *buffer, uint32_t uid, void *value)
{
    entry(__func__);
    if (buffer == nullptr || uid == 0)
        return -ka_err_argument;
    if (buffer->references == nullptr || buffer->reference_capacity == 0)
        return -ka_err_not_found;
    ka_cipf_reference *slot = find_slot(buffer, uid);
    if (slot != nullptr)
    {
        slot->value = value;
        if (value == nullptr)
            *slot = {};
        return 0;
    }
    if (value == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: NULL reference only allowed for zeroing, UID not found", __func__);
        return -ka_err_argument;
    }
    slot = find_free_slot(buffer);
    if (slot == nullptr)
    {
        int32_t status = grow_references(buffer);
        if (status != 0)
            return status;
        slot = find_free_slot(buffer);
    }
    *slot = {uid, value, nullptr};
    return 0;
}

int32_t ka_cipf_buffer_add_reference_with_ops(ka_cipf_buffer *buffer, uint32_t uid, void *value,
                                              ka_cipf_reference_destroy_operation destroy)
{
    entry(__func__);
    int32_t status = ka_cipf_buffer_add_reference(buffer, uid, value);
    if (status != 0)
        return status;
    ka_cipf_reference *slot = find_slot(buffer, uid);
    if (slot == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: cannot find reference with the requested uid!", __func__);
        return -ka_err_argument;
    }
    if (slot->destroy != nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: destroy operation already set!", __func__);
        return -ka_err_argument;
    }
    slot->destroy = destroy;
    return 0;
}

int32_t ka_cipf_buffer_query_reference(const ka_cipf_buffer *buffer, uint32_t uid, void **value)
{
    entry(__func__);
    if (buffer == nullptr || uid == 0 || value == nullptr)
        return -ka_err_argument;
    if (buffer->references == nullptr || buffer->reference_capacity == 0)
        return -ka_err_not_found;
    const ka_cipf_reference *slot = find_slot(buffer, uid);
    if (slot == nullptr)
        return -ka_err_unsupported;
    *value = slot->value;
    return 0;
}

ka_cipf_terminal *ka_cipf_buffer_get_terminal(const ka_cipf_buffer *buffer)
{
    entry(__func__);
    void *terminal = nullptr;
    if (ka_cipf_buffer_query_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, &terminal) != 0)
        return nullptr;
    return static_cast<ka_cipf_terminal *>(terminal);
}

ka_cipf_stage *ka_cipf_buffer_get_stage(const ka_cipf_buffer *buffer)
{
    entry(__func__);
    ka_cipf_terminal *terminal = ka_cipf_buffer_get_terminal(buffer);
    if (terminal == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not associated!", __func__);
        return nullptr;
    }
    return ka_cipf_terminal_get_stage(terminal);
}

int32_t ka_cipf_buffer_get_terminal_type(const ka_cipf_buffer *buffer, uint32_t *type)
{
    entry(__func__);
    if (buffer == nullptr || type == nullptr)
        return -ka_err_argument;
    void *terminal = nullptr;
    int32_t status = ka_cipf_buffer_query_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, &terminal);
    if (status == 0 && terminal == nullptr)
        status = -ka_err_unsupported;
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not associated!", __func__);
        return status;
    }
    return ka_cipf_terminal_get_type(static_cast<ka_cipf_terminal *>(terminal), type);
}

int32_t ka_cipf_buffer_set_association(ka_cipf_buffer *buffer, ka_cipf_association association)
{
    entry(__func__);
    if (buffer == nullptr)
        return -ka_err_argument;
    if (association.stage_uid == 0 || association.terminal_uid == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: invalid association!", __func__);
        return -ka_err_argument;
    }
    buffer->association = association;
    // From now on the stored uids name the terminal, not a reference that may point elsewhere.
    if (buffer->references != nullptr)
    {
        ka_cipf_reference *slot = find_slot(buffer, KA_CIPF_REFERENCE_TERMINAL);
        if (slot != nullptr)
            *slot = {};
    }
    return 0;
}

int32_t ka_cipf_buffer_get_association(const ka_cipf_buffer *buffer, ka_cipf_association *association)
{
    entry(__func__);
    if (buffer == nullptr || association == nullptr)
        return -ka_err_argument;
    if (buffer->association.stage_uid != 0 && buffer->association.terminal_uid != 0)
    {
        *association = buffer->association;
        return 0;
    }
    void *terminal = nullptr;
    int32_t status = ka_cipf_buffer_query_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, &terminal);
    if (status != 0)
        return status;
    ka_cipf_association result = buffer->association;
    status = ka_cipf_terminal_get_association(static_cast<ka_cipf_terminal *>(terminal), &result);
    if (status == 0)
        *association = result;
    return status;
}

uint32_t ka_cipf_buffer_get_association_uid(const ka_cipf_buffer *buffer)
{
    ka_cipf_association association{};
    if (ka_cipf_buffer_get_association(buffer, &association) != 0)
        return 0;
    return association.terminal_uid;
}

int32_t ka_cipf_buffer_replicate_association(ka_cipf_buffer *destination, const ka_cipf_buffer *source)
{
    entry(__func__);
    if (destination == nullptr || source == nullptr)
        return -ka_err_argument;
    void *terminal = nullptr;
    if (ka_cipf_buffer_query_reference(destination, KA_CIPF_REFERENCE_TERMINAL, &terminal) == 0 && terminal != nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: given buffer already associated", __func__);
        return -ka_err_argument;
    }
    if (ka_cipf_buffer_query_reference(source, KA_CIPF_REFERENCE_TERMINAL, &terminal) == 0 && terminal != nullptr)
    {
        int32_t status = ka_cipf_buffer_add_reference(destination, KA_CIPF_REFERENCE_TERMINAL, terminal);
        if (status != 0)
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to replicate association", __func__);
        return status;
    }
    ka_cipf_association association{};
    int32_t status = ka_cipf_buffer_get_association(source, &association);
    if (status != 0)
        return status;
    return ka_cipf_buffer_set_association(destination, association);
}

ka_cipf_frame *ka_cipf_buffer_get_frame_ref(const ka_cipf_buffer *buffer)
{
    entry(__func__);
    if (buffer == nullptr)
        return nullptr;
    if (buffer->payload_tag != KA_CIPF_BUFFER_TAG_FRAME)
    {
        ka_qmz_log(ka_qmz_log_progress, kTag, "%s: buffer in argument does not represent frame!", __func__);
        return nullptr;
    }
    if (buffer->payload_size != sizeof(ka_cipf_frame) || buffer->payload == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: frame buffer remains not allocated!", __func__);
        return nullptr;
    }
    return static_cast<ka_cipf_frame *>(buffer->payload);
}

int32_t ka_cipf_buffer_get_frame_format(const ka_cipf_buffer *buffer, ka_cipf_frame_format *format)
{
    entry(__func__);
    if (buffer == nullptr || format == nullptr)
        return -ka_err_argument;
    if (buffer->payload_tag == KA_CIPF_BUFFER_TAG_FORMAT)
    {
        if (buffer->payload == nullptr || buffer->payload_size < sizeof(ka_cipf_frame_format))
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: format payload too small", __func__);
            return -ka_err_argument;
        }
        std::memcpy(format, buffer->payload, sizeof(*format));
        return 0;
    }
    ka_cipf_terminal *terminal = ka_cipf_buffer_get_terminal(buffer);
    if (terminal == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not associated!", __func__);
        return -ka_err_argument;
    }
    const ka_cipf_property *property = terminal_base_get_property_ref(terminal, KA_CIPF_PROPERTY_FORMAT);
    if (property == nullptr || property->payload.pointer == nullptr ||
        property->payload_size < sizeof(ka_cipf_frame_format))
        return -ka_err_argument;
    std::memcpy(format, property->payload.pointer, sizeof(*format));
    return 0;
}

int32_t ka_cipf_buffer_get_payload_section_ref(const ka_cipf_buffer *buffer, uint32_t property_uid,
                                               ka_cipf_payload_section *section)
{
    entry(__func__);
    if (buffer == nullptr || section == nullptr)
        return -ka_err_argument;
    void *terminal = nullptr;
    if (ka_cipf_buffer_query_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, &terminal) != 0 || terminal == nullptr)
        return -ka_err_not_found;
    const ka_cipf_property *property =
        terminal_base_get_property_ref(static_cast<ka_cipf_terminal *>(terminal), property_uid);
    if (property == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no such property!", __func__);
        return -ka_err_argument;
    }
    if (property->association_type != KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property not associated to any accessible data!", __func__);
        return -ka_err_argument;
    }
    if (property->payload_uid != KA_CIPF_PAYLOAD_OFFSET)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property cannot be referenced via buffer", __func__);
        return -ka_err_argument;
    }
    uint32_t offset = 0;
    ka_cipf_property_get_offset_value(property, &offset);
    uint8_t *base = static_cast<uint8_t *>(buffer->payload);
    uint64_t base_size = buffer->payload_size;
    if (buffer->payload_tag == KA_CIPF_BUFFER_TAG_PLATFORM)
    {
        ka_cipr_memory memory{};
        int32_t status = ka_cipr_buffer_get_memory(static_cast<ka_cipr_buffer *>(buffer->payload), &memory);
        if (status != 0)
            return status;
        base = static_cast<uint8_t *>(memory.cpu_ptr);
        base_size = memory.size;
    }
    if (base_size < static_cast<uint64_t>(offset) + property->payload_size)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Offset property exceeds buffer payload size");
        return -ka_err_not_found;
    }
    if (base == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: buffer has no host payload", __func__);
        return -ka_err_not_found;
    }
    *section = {property->uid, property->payload_size, base + offset};
    return 0;
}

int32_t ka_cipf_buffer_get_payload_size(const ka_cipf_buffer *buffer, uint32_t *size)
{
    entry(__func__);
    if (buffer == nullptr || size == nullptr)
        return -ka_err_argument;
    const ka_cipf_payload_section *sections = nullptr;
    ka_cipf_payload_section own{};
    uint32_t count = 0;
    int32_t status = get_sections(buffer, &sections, &count, &own, __func__);
    if (status != 0)
        return status;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
        total += sections[i].size;
    if (total > UINT32_MAX)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: plane sizes exceed 32 bits", __func__);
        return -ka_err_argument;
    }
    *size = static_cast<uint32_t>(total);
    return 0;
}

int32_t ka_cipf_buffer_access_payload(const ka_cipf_buffer *buffer, ka_cipf_payload_section *section)
{
    entry(__func__);
    if (buffer == nullptr || section == nullptr)
        return -ka_err_argument;
    const ka_cipf_payload_section *sections = nullptr;
    ka_cipf_payload_section own{};
    uint32_t count = 0;
    int32_t status = get_sections(buffer, &sections, &count, &own, __func__);
    if (status != 0)
        return status;
    if (count == 0)
        return -ka_err_not_found;
    if (count > 1)
        ka_qmz_log(ka_qmz_log_warning, kTag,
                   "%s: retrieving access via singular function to multiplane buffer, returning first plane payload",
                   __func__);
    if (sections[0].tag != KA_CIPF_BUFFER_TAG_PLATFORM)
    {
        *section = sections[0];
        return 0;
    }
    if (sections[0].pointer == nullptr)
        return -ka_err_argument;
    ka_cipr_memory memory{};
    status = ka_cipr_buffer_get_memory(static_cast<ka_cipr_buffer *>(sections[0].pointer), &memory);
    if (status != 0)
        return status;
    if (memory.cpu_ptr == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to provide host payload data access via platform memory object",
                   __func__);
        return -ka_err_argument;
    }
    *section = {0, memory.size, memory.cpu_ptr};
    return 0;
}
