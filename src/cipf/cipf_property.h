// Typed properties of the pipe framework: the value carrier through which pipes, stages and terminals
// publish their settings, formats, private records and buffer sections, addressed by four-character uids.
#pragma once

#include <cstdint>

struct ka_cipf_stage;

// Payload types (four characters read from the most significant byte).
enum : uint32_t
{
    KA_CIPF_PAYLOAD_INT32 = 0x44412430,
    KA_CIPF_PAYLOAD_UINT32 = 0x44412431,
    KA_CIPF_PAYLOAD_RESOLUTION = 0x44412432,
    KA_CIPF_PAYLOAD_BOOLEAN = 0x44412433,
    KA_CIPF_PAYLOAD_UINT64 = 0x44412434,
    KA_CIPF_PAYLOAD_REFERENCE = 0x44522430,
    KA_CIPF_PAYLOAD_INT32_REFERENCE = 0x44522431,
    KA_CIPF_PAYLOAD_UINT32_REFERENCE = 0x44522432,
    KA_CIPF_PAYLOAD_RESOLUTION_REFERENCE = 0x44522433,
    KA_CIPF_PAYLOAD_STRING_REFERENCE = 0x44522434,
    KA_CIPF_PAYLOAD_UINT64_REFERENCE = 0x44522435,
    KA_CIPF_PAYLOAD_OFFSET = 0x444F2430,
    KA_CIPF_PAYLOAD_UNIDENTIFIED = 0x55495052, // 'UIPR'
    KA_CIPF_PAYLOAD_PRIVATE = 0x40505249,      // '@PRI'
};

enum : uint32_t
{
    KA_CIPF_ASSOCIATION_NONE = 0,
    KA_CIPF_ASSOCIATION_PIPE = 1,
    KA_CIPF_ASSOCIATION_STAGE = 2,
    KA_CIPF_ASSOCIATION_TERMINAL = 3,
    KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR = 4,
    KA_CIPF_ASSOCIATION_UIDS = 5,
};

// Stage uid 0 stands for the pipe.
struct ka_cipf_association
{
    uint32_t stage_uid;
    uint32_t terminal_uid;
    uint32_t property_uid;
};

struct ka_cipf_property;
typedef void (*ka_cipf_property_destroy_operation)(ka_cipf_property *property);

// The payload word: a pointer, an inline value (32-bit values in its first four bytes) or a section offset.
union ka_cipf_property_payload {
    void *pointer;
    uint64_t value;
};

union ka_cipf_property_association_object {
    void *object;
    struct
    {
        uint32_t stage_uid;
        uint32_t terminal_uid;
    } uids;
};

struct ka_cipf_property
{
    uint32_t index;
    uint32_t uid;
    uint8_t copy_flag;
    uint8_t borrowed;
    uint32_t payload_uid;
    uint32_t payload_size;
    ka_cipf_property_payload payload;
    ka_cipf_property_association_object association;
    uint32_t association_property_uid;
    uint32_t association_type;
    ka_cipf_property_destroy_operation destroy;
};

ka_cipf_property *ka_cipf_property_create();
ka_cipf_property *ka_cipf_property_create_with_native_payload(uint32_t payload_uid);
void ka_cipf_property_destroy(ka_cipf_property *property);

int32_t ka_cipf_property_set_uid(ka_cipf_property *property, uint32_t uid);
uint32_t ka_cipf_property_get_uid(const ka_cipf_property *property);
int32_t ka_cipf_property_set_payload_uid(ka_cipf_property *property, uint32_t payload_uid);
uint32_t ka_cipf_property_get_payload_uid(const ka_cipf_property *property);
int32_t ka_cipf_property_set_payload_size(ka_cipf_property *property, uint32_t size);
uint32_t ka_cipf_property_get_payload_size(const ka_cipf_property *property);
int32_t ka_cipf_property_set_operations(ka_cipf_property *property, ka_cipf_property_destroy_operation destroy);
int32_t ka_cipf_property_allocate_payload(ka_cipf_property *property, uint32_t size);

int32_t ka_cipf_property_get_int32_value(const ka_cipf_property *property, int32_t *value);
int32_t ka_cipf_property_set_int32_value(ka_cipf_property *property, int32_t value);
int32_t ka_cipf_property_get_uint32_value(const ka_cipf_property *property, uint32_t *value);
int32_t ka_cipf_property_set_uint32_value(ka_cipf_property *property, uint32_t value);
int32_t ka_cipf_property_get_boolean_value(const ka_cipf_property *property, bool *value);
int32_t ka_cipf_property_set_boolean_value(ka_cipf_property *property, uint32_t value);
int32_t ka_cipf_property_get_uint64_value(const ka_cipf_property *property, uint64_t *value);
int32_t ka_cipf_property_set_uint64_value(ka_cipf_property *property, uint64_t value);
int32_t ka_cipf_property_get_resolution_value(const ka_cipf_property *property, uint32_t *value);
int32_t ka_cipf_property_set_resolution_value(ka_cipf_property *property, uint32_t value);
int32_t ka_cipf_property_get_offset_value(const ka_cipf_property *property, uint32_t *offset);
int32_t ka_cipf_property_set_offset_value(ka_cipf_property *property, uint32_t offset);
int32_t ka_cipf_property_get_string(const ka_cipf_property *property, char *buffer, uint32_t buffer_size);
int32_t ka_cipf_property_get_string_reference(const ka_cipf_property *property, char **reference);
int32_t ka_cipf_property_set_string_reference(ka_cipf_property *property, char *reference);
int32_t ka_cipf_property_set_value_reference(ka_cipf_property *property, void *reference);
int32_t ka_cipf_property_get_value_reference(ka_cipf_property *property, void **reference);
int32_t ka_cipf_property_read_payload(const ka_cipf_property *property, void *data, uint32_t size);
int32_t ka_cipf_property_write_payload(ka_cipf_property *property, const void *data, uint32_t size);
bool ka_cipf_property_is_native_type(const ka_cipf_property *property);

int32_t ka_cipf_property_set_association(ka_cipf_property *property, ka_cipf_association association);
int32_t ka_cipf_property_get_association(const ka_cipf_property *property, ka_cipf_association *association);
int32_t ka_cipf_property_replicate_association(ka_cipf_property *destination, const ka_cipf_property *source);
ka_cipf_stage *ka_cipf_property_get_stage(const ka_cipf_property *property);

int32_t ka_cipf_property_assign(ka_cipf_property *destination, const ka_cipf_property *source);
int32_t ka_cipf_property_copy(ka_cipf_property *destination, const ka_cipf_property *source);
// What a property read hands back: the caller's property loses its own identity and gets the stored one's value,
// uid and association.
int32_t ka_cipf_property_read_stored(ka_cipf_property *property, const ka_cipf_property *stored);

// Payload-kind tests shared by the framework's modules.
bool ka_cipf_payload_is_inline(uint32_t payload_uid);
bool ka_cipf_payload_is_reference(uint32_t payload_uid);
bool ka_cipf_payload_is_native(uint32_t payload_uid);
