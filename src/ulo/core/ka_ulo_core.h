// Data framework of the 3A library: the binary descriptor, the arena, the "MKNT" record container (maker note
// and persistent 3A data) and the "ULOB" tuning-binary container with the record walk every tuning reader shares.
#pragma once

#include "cipr/ka_binary_data.h"
#include "cipr/ka_err.h"

#include <platform/sync.h>

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------------------------
// Arena: a block carved by bumping a position; nothing is freed on its own.

typedef void (*ka_arena_cleanup_fn)(void *memory);

// Occupies the first 16 bytes of an allocation made with a clean-up function.
struct ka_arena_cleanup_entry
{
    ka_arena_cleanup_fn cleanup;
    ka_arena_cleanup_entry *next;
};

struct ka_arena_scope
{
    uint8_t *saved_position;
    ka_arena_cleanup_entry *cleanups; // newest first
};

constexpr uint32_t ka_arena_max_scopes = 6;

struct ka_arena
{
    uint8_t *block;
    uint8_t *position;
    uint8_t *end;
    uint8_t owns_block;
    uint64_t block_size;
    ka_arena_scope scopes[ka_arena_max_scopes];
    uint32_t scope_depth;
};

ka_arena *ka_arena_create(uint64_t size);
ka_arena *ka_arena_create_static(void *memory, uint64_t size);
void *ka_arena_alloc(ka_arena *arena, uint64_t size);
void *ka_arena_alloc_with_cleanup(ka_arena *arena, uint64_t size, ka_arena_cleanup_fn cleanup);
ka_err ka_arena_push_scope(ka_arena *arena);
ka_err ka_arena_pop_scope(ka_arena *arena);
ka_err ka_arena_reset(ka_arena *arena, uint64_t size);
void ka_arena_destroy(ka_arena *arena);

// ---------------------------------------------------------------------------------------------------------------
// Record container "MKNT".

constexpr uint32_t ka_mkn_magic = 0x544E4B4D;  // "MKNT" read little-endian
constexpr uint32_t ka_ulob_magic = 0x424F4C55; // "ULOB" read little-endian
constexpr uint32_t ka_mkn_word2 = 0x13091302;
constexpr uint32_t ka_mkn_word3 = 0x14012702;
constexpr uint32_t ka_mkn_header_size = 24;
constexpr uint32_t ka_mkn_record_header_size = 8;
constexpr uint32_t ka_mkn_section2_bit = 0x10000;
constexpr uint32_t ka_mkn_config_opened = 2;
// Serialisation mode that includes section 2.
constexpr uint32_t ka_mkn_mode_both_sections = 0x10000;
constexpr uint32_t ka_mkn_key_length = 16;

// Data formats the writers of this system use.
enum : uint8_t
{
    ka_mkn_format_bytes = 2,
    ka_mkn_format_u16 = 4,
    ka_mkn_format_i32 = 5,
    ka_mkn_format_u32 = 6,
    ka_mkn_format_text = 9,
    ka_mkn_format_f32 = 14,
};

// Shape of every record header, in the container and in tuning binaries (where data_format holds the version).
struct ka_mkn_record_header
{
    uint32_t size;
    uint8_t data_format;
    uint8_t key_id;
    uint16_t record_id;
};
static_assert(sizeof(ka_mkn_record_header) == 8);

struct ka_mkn
{
    uint32_t section1_end;
    uint32_t section2_end;
    uint32_t section1_count;
    uint32_t section2_count;
    uint32_t section1_capacity;
    uint32_t section2_capacity;
    uint8_t enabled;
    SRWLOCK lock;
    // The serialised header directly followed by the data area (section 1, then section 2).
    uint8_t *image;
};

// The key the library's writers scramble their private records with; the readers of this system never
// interpret scrambled records. An integrator sets it as the 16-character text value "RecordKey" under
// HKLM "SOFTWARE\Orvex\Camera"; without one the built-in default serves.
extern const char ka_mkn_record_key[ka_mkn_key_length + 1];
constexpr char ka_mkn_record_key_path[] = "SOFTWARE\\Orvex\\Camera";
constexpr char ka_mkn_record_key_value[] = "RecordKey";
// Reads the setting into key (17 bytes): true when it holds exactly 16 characters, else the default is copied.
bool ka_mkn_read_record_key(char key[ka_mkn_key_length + 1]);
// The process's key, read once.
const char *ka_mkn_get_record_key();

ka_mkn *ka_mkn_create(uint32_t config, uint32_t section1_capacity, uint32_t section2_capacity);
// 0; 32 for a null container or elements; 4 when the record does not fit (an existing record of the same
// format and id then stays as it was).
ka_err ka_mkn_add_record(ka_mkn *mkn, uint32_t data_format, uint32_t record_id, const void *elements,
                         uint32_t element_count, const char *key);
ka_err ka_mkn_remove_record(ka_mkn *mkn, uint32_t data_format, uint32_t record_id);
ka_err ka_mkn_reset(ka_mkn *mkn);
ka_err ka_mkn_enable(ka_mkn *mkn, uint8_t flag);
ka_binary_data ka_mkn_serialize(ka_mkn *mkn, uint32_t mode);
void ka_mkn_destroy(ka_mkn *mkn);

ka_err ka_mkn_get_record(const ka_binary_data *binary, const char *key, ka_mkn_record_header *query, void *destination);
bool ka_mkn_check_binary(const ka_binary_data *binary, uint32_t expected_magic);
ka_err ka_mkn_list_records(const ka_binary_data *binary, int32_t *count, ka_mkn_record_header *destination);
ka_mkn *ka_mkn_open(const ka_binary_data *binary);
ka_err ka_mkn_merge(ka_mkn *destination, ka_mkn *source);
ka_err ka_mkn_swap_byte_order(ka_binary_data *binary);

uint32_t ka_mkn_word_sum(const void *bytes, uint64_t length);
uint32_t ka_mkn_byte_sum(const void *bytes, uint64_t length);
uint32_t ka_mkn_element_size(uint32_t data_format);
uint8_t ka_mkn_key_id(const char *key);
uint32_t ka_mkn_key_seed(const char *key);
ka_err ka_mkn_scramble(uint32_t seed, void *bytes, uint64_t length);

// ---------------------------------------------------------------------------------------------------------------
// Tuning binary "ULOB": 24-byte header, records {size (multiple of 8), version (100 on), reserved, id}.

constexpr uint8_t ka_ulob_first_version = 100;

// Record-id ranges.
constexpr uint16_t ka_ulob_cmc_first = 1;
constexpr uint16_t ka_ulob_cmc_last = 63;
constexpr uint16_t ka_ulob_tuning_first = 256;
constexpr uint16_t ka_ulob_tuning_last = 319;
constexpr uint16_t ka_ulob_dvs_id = 706;
constexpr uint16_t ka_ulob_cmc_side_data_id = 722;
constexpr uint16_t ka_ulob_pal_first = 60000;

struct ka_ulob_record
{
    uint32_t offset; // from the start of the binary
    uint32_t size;   // of the whole record, header included
    uint8_t version;
    uint8_t reserved;
    uint16_t id;
    const uint8_t *record; // the record header
};

// Returns 0 to go on, anything else to end the walk with that value.
typedef ka_err (*ka_ulob_visit_fn)(void *context, const ka_ulob_record *record);

// Walks the records from offset 24 up to the header's total size, which the caller has checked
// (ka_mkn_check_binary). 0 after the last record, 8 at a record shorter than 8 bytes or ending behind the total
// size (the records before it were visited), 32 for missing arguments, or what a visit returned.
ka_err ka_ulob_walk(const ka_binary_data *binary, ka_ulob_visit_fn visit, void *context);
// The first record with the id: 0, 16 when there is none, or the walk's 8 or 32.
ka_err ka_ulob_find_record(const ka_binary_data *binary, uint16_t id, ka_ulob_record *out);

// Relocation trailer of a record whose payload holds pointers.
struct ka_ulob_relocation_pair
{
    uint32_t field_offset;  // from the payload start (record + 8)
    uint32_t target_offset; // from the payload start
};

struct ka_ulob_trailer
{
    uint32_t checksum; // word sum of the payload up to the pair table; 0 = not checked
    uint32_t pair_count;
    const uint8_t *pairs;  // pair_count pairs of two little-endian u32
    uint32_t payload_size; // payload bytes in front of the pair table
};

// Reads and checks the trailer: 0; 32 when the record cannot hold the trailer or its pair table; 8 when the
// checksum is set and does not match (the record is damaged and must not be used).
ka_err ka_ulob_read_trailer(const ka_ulob_record *record, ka_ulob_trailer *out);
// Pair i of a trailer read by ka_ulob_read_trailer.
ka_ulob_relocation_pair ka_ulob_trailer_pair(const ka_ulob_trailer *trailer, uint32_t index);
