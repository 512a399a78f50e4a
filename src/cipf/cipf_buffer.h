// Pipe buffers: the typed payload that travels for one terminal and one frame (a frame with its planes, a
// parameter block, a format record), its references to framework objects and its stage/terminal association.
#pragma once

#include <cstdint>

#include "cipf/cipf_property.h"

struct ka_cipf_stage;
struct ka_cipf_terminal;
struct ka_cipf_frame_format;

enum : uint32_t
{
    KA_CIPF_BUFFER_TAG_FRAME = 0x4652414D,    // frame payload
    KA_CIPF_BUFFER_TAG_FORMAT = 0x5058464D,   // 'PXFM', a ka_cipf_frame_format
    KA_CIPF_BUFFER_TAG_PLATFORM = 0x504F4252, // 'POBR', the payload is a ka_cipr_buffer

    KA_CIPF_REFERENCE_TERMINAL = 0x504F4C52, // 'POLR'
    KA_CIPF_REFERENCE_PLATFORM = 0x504F4252, // 'POBR'

    KA_CIPF_BUFFER_INITIAL_REFERENCES = 5,
    KA_CIPF_FRAME_MAX_PLANES = 6,
    KA_CIPF_FRAME_DESCRIPTION_SIZE = 40,
};

// Copied by value; a tag of 'POBR' makes the pointer a ka_cipr_buffer, any other tag host memory.
struct ka_cipf_payload_section
{
    uint32_t tag;
    uint32_t size;
    void *pointer;
};

// The 144-byte payload of a frame buffer. The description belongs to the terminal base, the HAL and the
// stage backends.
struct ka_cipf_frame
{
    uint8_t description[KA_CIPF_FRAME_DESCRIPTION_SIZE];
    uint32_t plane_count;
    uint32_t reserved;
    ka_cipf_payload_section planes[KA_CIPF_FRAME_MAX_PLANES];
};
static_assert(sizeof(ka_cipf_payload_section) == 16, "payload section layout");
static_assert(sizeof(ka_cipf_frame) == 144, "frame payload layout");

typedef void (*ka_cipf_reference_destroy_operation)(void *value);

// Uid 0 marks a free slot.
struct ka_cipf_reference
{
    uint32_t uid;
    void *value;
    ka_cipf_reference_destroy_operation destroy;
};

struct ka_cipf_buffer
{
    uint32_t payload_tag;
    uint32_t payload_size;
    void *payload;
    uint8_t borrowed;
    uint32_t reference_capacity;
    ka_cipf_reference *references;
    ka_cipf_association association;
};

ka_cipf_buffer *ka_cipf_buffer_create();
ka_cipf_buffer *ka_cipf_buffer_create_from_payload(ka_cipf_payload_section section);
ka_cipf_buffer *ka_cipf_buffer_create_copy(const ka_cipf_buffer *source);
void ka_cipf_buffer_destroy(ka_cipf_buffer *buffer);
int32_t ka_cipf_buffer_allocate_payload(ka_cipf_buffer *buffer, uint32_t size);
int32_t ka_cipf_buffer_is_reference_payload(const ka_cipf_buffer *buffer, uint8_t *borrowed);

int32_t ka_cipf_buffer_add_reference(ka_cipf_buffer *buffer, uint32_t uid, void *value);
int32_t ka_cipf_buffer_add_reference_with_ops(ka_cipf_buffer *buffer, uint32_t uid, void *value,
                                              ka_cipf_reference_destroy_operation destroy);
int32_t ka_cipf_buffer_query_reference(const ka_cipf_buffer *buffer, uint32_t uid, void **value);
ka_cipf_terminal *ka_cipf_buffer_get_terminal(const ka_cipf_buffer *buffer);
ka_cipf_stage *ka_cipf_buffer_get_stage(const ka_cipf_buffer *buffer);
int32_t ka_cipf_buffer_get_terminal_type(const ka_cipf_buffer *buffer, uint32_t *type);

int32_t ka_cipf_buffer_set_association(ka_cipf_buffer *buffer, ka_cipf_association association);
int32_t ka_cipf_buffer_get_association(const ka_cipf_buffer *buffer, ka_cipf_association *association);
uint32_t ka_cipf_buffer_get_association_uid(const ka_cipf_buffer *buffer);
int32_t ka_cipf_buffer_replicate_association(ka_cipf_buffer *destination, const ka_cipf_buffer *source);

ka_cipf_frame *ka_cipf_buffer_get_frame_ref(const ka_cipf_buffer *buffer);
int32_t ka_cipf_buffer_get_frame_format(const ka_cipf_buffer *buffer, ka_cipf_frame_format *format);
int32_t ka_cipf_buffer_get_payload_section_ref(const ka_cipf_buffer *buffer, uint32_t property_uid,
                                               ka_cipf_payload_section *section);
int32_t ka_cipf_buffer_get_payload_size(const ka_cipf_buffer *buffer, uint32_t *size);
int32_t ka_cipf_buffer_access_payload(const ka_cipf_buffer *buffer, ka_cipf_payload_section *section);
