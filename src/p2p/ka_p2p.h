// Parameter-to-payload library: turns a frame's parameter record buffer into the payloads of a PSYS program
// group and the group's statistics outputs back into the decode cache. One flat handle per program-group
// instance holds every table; nothing allocates after ka_p2p_init.
#pragma once

#include "cipr/ka_err.h"
#include "psys/psys_records.h"

#include <cstddef>
#include <cstdint>

typedef uint32_t ka_p2p_platform;
inline constexpr ka_p2p_platform KA_P2P_PLATFORM_ZEB6 = 5;

typedef int32_t ka_p2p_kernel_id;
enum : int32_t
{
    KA_P2P_KERNEL_ID_UNKNOWN = -1,
    KA_P2P_KERNEL_ID_UNKNOWN_GET = -2,
    KA_P2P_KERNEL_ID_UNKNOWN_PUT = -3,
};

inline constexpr uint32_t KA_P2P_N_KERNELS = 292;
inline constexpr uint32_t KA_P2P_N_PARAM_SLOTS = 174;
inline constexpr uint32_t KA_P2P_N_PARAM_UUIDS = 180;
// A complete parameter buffer holds 381 records; the index leaves room for producers that add a few.
inline constexpr uint32_t KA_P2P_MAX_RECORDS = 512;
inline constexpr uint32_t KA_P2P_RECORD_HEADER_SIZE = 24;
inline constexpr uint32_t KA_P2P_DEBUG_INFO_UUID = 12967;
inline constexpr uint32_t KA_P2P_WORK_BUFFER_SIZE = 281528;
inline constexpr uint32_t KA_P2P_DECODE_CACHE_SIZE = 1997192;
inline constexpr uint32_t KA_P2P_MAX_FRAGMENTS = 10;
inline constexpr uint32_t KA_P2P_MAX_SECTIONS = 20;
inline constexpr uint32_t KA_P2P_MAX_DEPENDENCIES = 5;
inline constexpr uint32_t KA_P2P_N_CACHE_BLOCKS = 8;
inline constexpr uint32_t KA_P2P_SCRATCH_SIZE = 80;
inline constexpr uint32_t KA_P2P_MAX_KERNEL_ROWS = 128;

// Parameter-record header as the parameter layer writes it; the library reads the fields below.
inline constexpr uint32_t KA_P2P_RECORD_ENABLE_OFFSET = 9; // 0 bypassed, 1 enabled, 2 disabled
inline constexpr uint32_t KA_P2P_RECORD_WIDTH_OFFSET = 16; // u16 input width of the record's kernel
inline constexpr uint32_t KA_P2P_RECORD_HEIGHT_OFFSET = 18;

struct ka_p2p_fragment_desc
{
    uint16_t width;
    uint16_t height;
    uint16_t x;
    uint16_t y;
};
static_assert(sizeof(ka_p2p_fragment_desc) == 8);

// Row k holds the fragments of the group's kernel index k.
struct ka_p2p_fragment_desc_table
{
    uint32_t fragment_count;
    ka_p2p_fragment_desc rows[KA_P2P_MAX_KERNEL_ROWS][KA_P2P_MAX_FRAGMENTS];
};
static_assert(sizeof(ka_p2p_fragment_desc_table) == 10244);

struct ka_p2p_param_buffer
{
    const void *data;
    uint32_t size;
};

// One payload pointer per kind of parameter structure; null where the parsed buffer holds none.
struct ka_p2p_param_table
{
    const uint8_t *slots[KA_P2P_N_PARAM_SLOTS];
};

struct ka_p2p_record_entry
{
    const uint8_t *header;
    const uint8_t *payload;
};

struct ka_p2p_record_index
{
    ka_p2p_record_entry entries[KA_P2P_MAX_RECORDS];
    uint32_t count;
};

enum : uint32_t
{
    KA_P2P_CACHE_AF = 0,
    KA_P2P_CACHE_AWB = 1,
    KA_P2P_CACHE_AE = 2,
    KA_P2P_CACHE_DVS = 3,
    KA_P2P_CACHE_PDAF = 4,
    KA_P2P_CACHE_HDR_RGBS = 5,
    KA_P2P_CACHE_HDR_RGBY = 6,
    KA_P2P_CACHE_HDR_YDRC = 7,
};

struct ka_p2p_decode_cache
{
    uint8_t data[KA_P2P_DECODE_CACHE_SIZE];
    uint8_t *external;
    uint32_t used;
    uint8_t *blocks[KA_P2P_N_CACHE_BLOCKS]; // AF, AWB, AE, DVS, PDAF, HDR RGBS, RGBY, YDRC
    uint32_t external_size;                 // bytes of the external area; claims never reach past it
};

struct ka_p2p_decode_cache_output
{
    const uint8_t *data;
    uint32_t length;
};

struct ka_p2p_handle;

// Operations a kernel module registers in its kernel record; the core calls them instead of its dispatchers.
struct ka_p2p_kernel_ops
{
    bool (*has_params)(const ka_p2p_param_table *params, ka_p2p_kernel_id id);
    bool (*is_enabled)(const ka_p2p_param_table *params);
    uint32_t (*param_in_section_size)(const ka_p2p_param_table *params, uint32_t section, ka_p2p_kernel_id id);
    uint32_t (*program_section_size)(const ka_p2p_param_table *params, uint32_t section);
    ka_err (*param_in_encode)(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size);
    ka_err (*param_in_decode)(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size);
    void *reserved;
    ka_err (*program_encode)(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                             const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, uint32_t zero,
                             void *scratch, uint32_t fragment_index);
    ka_err (*program_encode_all)(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                 const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size, uint32_t zero,
                                 void *scratch, uint32_t fragment_index, uint32_t fragment_count);
    ka_err (*program_decode)(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                             ka_p2p_param_table *params);
    ka_err (*spatial_in_encode)(const ka_p2p_param_table *params, void *work_buffer, uint32_t section,
                                void *destination, uint32_t size, uint32_t row_stride);
    ka_err (*spatial_in_decode)(uint32_t section, const void *source, uint32_t size, uint32_t grid_width,
                                uint32_t grid_height, uint32_t row_stride, ka_p2p_param_table *params);
    ka_err (*spatial_out_decode)(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section, const void *source,
                                 uint32_t size, uint32_t row_stride, uint32_t grid_width, uint32_t grid_height,
                                 ka_p2p_decode_cache *cache, void *stats_context);
    uint32_t (*grid_width)(const ka_p2p_param_table *params);
    uint32_t (*grid_height)(const ka_p2p_param_table *params);
    uint32_t (*spatial_in_stride)(const ka_p2p_param_table *params, uint32_t element_size, ka_p2p_kernel_id id);
    uint32_t (*spatial_in_size)(const ka_p2p_param_table *params, uint32_t element_size);
    uint32_t (*spatial_out_size)(const ka_p2p_param_table *params, uint32_t element_size);
    uint32_t (*spatial_out_stride)(const ka_p2p_param_table *params, uint32_t element_size, ka_p2p_kernel_id id);
    ka_err (*frame_grid)(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t fragment_count,
                         const ka_p2p_fragment_desc *fragments, void *frame_grid);
    ka_err (*fragment_param)(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t fragment_count,
                             uint32_t fragment_index, const ka_p2p_fragment_desc *fragment, uint32_t size,
                             void *destination);
    ka_err (*check_fragment_param)(const void *data);
};
static_assert(sizeof(ka_p2p_kernel_ops) == 22 * sizeof(void *));

struct ka_p2p_kernel_desc
{
    uint16_t param_in_count;
    uint16_t param_in_sizes[KA_P2P_MAX_SECTIONS];
    uint8_t param_in_always[KA_P2P_MAX_SECTIONS];
    uint16_t param_out_count;
    uint16_t param_out_size;
    uint16_t program_count;
    uint16_t program_sizes[KA_P2P_MAX_SECTIONS];
    uint8_t program_always[KA_P2P_MAX_SECTIONS];
    uint16_t spatial_in_count;
    uint16_t spatial_in_element_sizes[KA_P2P_MAX_SECTIONS];
    uint16_t spatial_out_count;
    uint16_t spatial_out_element_sizes[KA_P2P_MAX_SECTIONS];
    uint16_t fragment_param_size;
    uint16_t dependency_count;
    uint32_t dependency_uuids[KA_P2P_MAX_DEPENDENCIES + 1];
    ka_p2p_kernel_ops ops;
};

// ---- Program-group descriptors -----------------------------------------------------------------------------

struct ka_p2p_user_param_entry
{
    uint32_t kernel_index; // manifest kernel index inside the program group
    uint16_t section_count;
    const uint32_t *section_sizes;
};
static_assert(sizeof(ka_p2p_user_param_entry) == 16);

struct ka_p2p_kernel_chain
{
    uint32_t kernel_count;
    const uint32_t *kernel_indices; // in processing order
};

// The key is compared as a whole 20-byte value: a kernel bitmap followed by its trailing word.
struct ka_p2p_kernel_chain_set
{
    const ka_qmz_routing_bitmap *key;
    uint32_t chain_count;
    const ka_p2p_kernel_chain *chains;
};
static_assert(sizeof(ka_p2p_kernel_chain_set) == 24);

struct ka_p2p_pg_desc
{
    uint32_t pg_id;
    uint32_t kernel_count;
    uint32_t init_entry_count;
    uint32_t user_param_kernel_count;
    const int32_t *kernel_ids;
    const uint32_t *init_entries;
    const ka_p2p_user_param_entry *user_params;
    uint32_t kernel_chain_set_count;
    const ka_p2p_kernel_chain_set *kernel_chains;
};

struct ka_p2p_pg_ops
{
    uint32_t (*get_init_entry_count)(uint32_t pg_id);
    int32_t (*get_init_entry)(uint32_t pg_id, uint32_t kernel_index);
    uint32_t (*get_kernel_count)(uint32_t pg_id);
    ka_p2p_kernel_id (*get_kernel_id)(uint32_t pg_id, uint32_t kernel_index);
    uint32_t (*get_user_param_kernel_count)(uint32_t pg_id);
    uint32_t (*get_user_param_section_count)(uint32_t pg_id, uint32_t entry);
    int32_t (*get_user_param_kernel_index)(uint32_t pg_id, uint32_t entry);
    const ka_p2p_user_param_entry *(*get_user_param_table)(uint32_t pg_id);
    ka_qmz_kernel_bitmap (*get_extra_kernel_bitmap)(uint32_t pg_id, const ka_p2p_param_table *params);
    const ka_p2p_kernel_chain_set *(*get_kernel_chains)(uint32_t pg_id, ka_qmz_routing_bitmap key);
};

// ---- The handle ----------------------------------------------------------------------------------------------

struct ka_p2p_handle
{
    ka_p2p_platform platform;
    ka_p2p_pg_ops pg_ops;
    ka_p2p_kernel_desc kernels[KA_P2P_N_KERNELS];
    ka_p2p_param_table params;
    ka_p2p_record_index records;
    ka_p2p_decode_cache cache;
    void *work_buffer;
    uint8_t pregdc_valid;
    uint32_t pregdc_offsets[KA_P2P_MAX_FRAGMENTS];
    uint8_t fragments_by_p2p;
};

ka_p2p_handle *ka_p2p_init(ka_p2p_platform platform);
void ka_p2p_deinit(ka_p2p_handle *handle);
uint32_t ka_p2p_get_work_buffer_size(const ka_p2p_handle *handle);
uint32_t ka_p2p_get_decode_cache_size();
const char *ka_p2p_get_version();
const ka_p2p_pg_desc *ka_p2p_get_pg_desc(uint32_t pg_id);
// The constant descriptors of the platform-5 program groups, which ka_p2p_get_pg_desc returns by id.
const ka_p2p_pg_desc *ka_p2p_get_pg_desc_182();
const ka_p2p_pg_desc *ka_p2p_get_pg_desc_183();
const ka_p2p_pg_desc *ka_p2p_get_pg_desc_185();
const ka_p2p_pg_desc *ka_p2p_get_pg_desc_187();
const ka_p2p_pg_desc *ka_p2p_get_pg_desc_188();
const ka_p2p_pg_desc *ka_p2p_get_pg_desc_189();
const ka_p2p_pg_desc *ka_p2p_get_pg_desc_196();
const ka_p2p_pg_desc *ka_p2p_get_pg_desc_198();
// The ten program-group operations of the platform-5 descriptors.
const ka_p2p_pg_ops *ka_p2p_get_pg_ops_v5();

// ---- Parameter buffer ----------------------------------------------------------------------------------------

ka_err ka_p2p_parse(ka_p2p_handle *handle, const ka_p2p_param_buffer *buffer, void *work_buffer);
ka_err ka_p2p_store_parameter_record(const ka_p2p_handle *handle, uint32_t uuid, const uint8_t *payload,
                                     uint32_t payload_size, ka_p2p_param_table *params);
const ka_p2p_record_entry *ka_p2p_find_param_record(const ka_p2p_record_index *records, uint32_t uuid);
// Slot of a uuid on a platform (-1 for a uuid the library does not know) and its exact payload size.
int32_t ka_p2p_param_slot(ka_p2p_platform platform, uint32_t uuid, uint32_t *payload_size);
// uuid and payload size of every known record, in uuid order (index below KA_P2P_N_PARAM_UUIDS).
bool ka_p2p_param_uuid_at(uint32_t index, uint32_t *uuid, uint32_t *payload_size);
// Enable byte of an indexed record's header.
uint8_t ka_p2p_record_enable(const ka_p2p_record_entry *record);

// ---- Kernel ids and records ----------------------------------------------------------------------------------

const char *ka_p2p_kernel_id_to_string(ka_p2p_kernel_id id);
void ka_p2p_init_kernel_param_uuids(ka_p2p_kernel_desc *kernels);
void ka_p2p_init_kernel_descriptors(ka_p2p_kernel_desc *kernels);
// The parameter record of a kernel: its first dependency record present in the index.
const ka_p2p_record_entry *ka_p2p_get_kernel_param_record(const ka_p2p_handle *handle, ka_p2p_kernel_id id);

// ---- Availability, enabling and section sizes ----------------------------------------------------------------

bool ka_p2p_kernel_has_params(const ka_p2p_handle *handle, ka_p2p_kernel_id id);
bool ka_p2p_kernel_is_enabled(const ka_p2p_handle *handle, ka_p2p_kernel_id id);
bool ka_p2p_param_in_always(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section);
bool ka_p2p_program_always(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section);

uint32_t ka_p2p_get_param_in_section_count(const ka_p2p_handle *handle, ka_p2p_kernel_id id);
uint32_t ka_p2p_get_param_out_section_count(const ka_p2p_handle *handle, ka_p2p_kernel_id id);
uint32_t ka_p2p_get_program_section_count(const ka_p2p_handle *handle, ka_p2p_kernel_id id);
uint32_t ka_p2p_get_spatial_in_section_count(const ka_p2p_handle *handle, ka_p2p_kernel_id id);
uint32_t ka_p2p_get_spatial_out_section_count(const ka_p2p_handle *handle, ka_p2p_kernel_id id);

uint32_t ka_p2p_get_param_in_section_size(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section);
uint32_t ka_p2p_get_param_out_section_size(const ka_p2p_handle *handle, const ka_p2p_fragment_desc *fragments,
                                           ka_p2p_kernel_id id, uint32_t section, void *scratch,
                                           uint32_t fragment_index);
uint32_t ka_p2p_get_program_section_size(const ka_p2p_handle *handle, const ka_p2p_fragment_desc *fragments,
                                         ka_p2p_kernel_id id, uint32_t section, void *scratch, uint32_t fragment_index);
uint32_t ka_p2p_get_spatial_in_section_size(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section);
uint32_t ka_p2p_get_spatial_out_section_size(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section);
uint32_t ka_p2p_get_spatial_in_stride(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section);
uint32_t ka_p2p_get_spatial_out_stride(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section);
uint32_t ka_p2p_get_grid_width(const ka_p2p_handle *handle, ka_p2p_kernel_id id);
uint32_t ka_p2p_get_grid_height(const ka_p2p_handle *handle, ka_p2p_kernel_id id);

inline constexpr uint32_t KA_P2P_N_SECTION_KINDS = 5; // param-in, param-out, program, spatial-in, spatial-out

ka_err ka_p2p_get_kernel_section_counts(const ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                        uint32_t counts[KA_P2P_N_SECTION_KINDS]);

struct ka_p2p_kernel_payload_detail
{
    uint32_t param_in_sizes[KA_P2P_MAX_SECTIONS];
    uint32_t param_in_count;
    uint32_t program_sizes[KA_P2P_MAX_SECTIONS];
    uint32_t program_count;
    uint32_t spatial_in_sizes[KA_P2P_MAX_SECTIONS];
    uint32_t spatial_in_count;
    uint32_t dependency_uuids[KA_P2P_MAX_DEPENDENCIES];
    uint32_t dependency_count;
    uint32_t kernel_index;
    uint32_t kernel_id;
    ka_p2p_fragment_desc fragments[KA_P2P_MAX_FRAGMENTS];
};

ka_err ka_p2p_get_kernel_payload_desc(const ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                      uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                      uint32_t sizes[KA_P2P_N_SECTION_KINDS],
                                      ka_p2p_kernel_payload_detail *detail = nullptr);

// ---- Statistics decode cache ---------------------------------------------------------------------------------

ka_err ka_p2p_reset_decode_cache_kernel(ka_p2p_kernel_id id, uint32_t grid_width, uint32_t grid_height,
                                        ka_p2p_decode_cache *cache);
// The decoders fill fixed planes (focus 1,024 cells, white balance 6,912): false for a grid beyond its block.
bool ka_p2p_decode_cache_grid_fits(ka_p2p_kernel_id id, uint32_t grid_width, uint32_t grid_height);
ka_err ka_p2p_get_decode_cache(ka_p2p_handle *handle, ka_p2p_decode_cache_output *output,
                               uint8_t flags[KA_P2P_N_CACHE_BLOCKS] = nullptr);
// An external area of at least `size` bytes (null: the inline area again).
void ka_p2p_set_decode_cache_buffer(ka_p2p_handle *handle, void *buffer, uint32_t size = KA_P2P_DECODE_CACHE_SIZE);
// Adds the low 24 bits of the 8 x 256 bins of an AE statistics payload to the AE block.
void ka_p2p_3a_stat_ae_param_out_decode(uint32_t section, const void *source, uint32_t size,
                                        ka_p2p_decode_cache *cache);

// ---- Terminal encode and decode ------------------------------------------------------------------------------
// Each call lays out one kernel's sections from the running section index and payload offset.

ka_err ka_p2p_param_in_terminal_encode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                       ka_qmz_terminal *terminal, uint32_t first_section, void *payload,
                                       uint32_t payload_size, uint32_t payload_offset);
ka_err ka_p2p_param_out_terminal_prepare(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                         uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                         ka_qmz_terminal *terminal, uint32_t first_section,
                                         uint32_t sections_per_fragment, uint32_t payload_size,
                                         uint32_t payload_offset);
ka_err ka_p2p_param_out_terminal_decode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                        uint32_t fragment_count, ka_qmz_terminal *terminal, uint32_t first_section,
                                        uint32_t sections_per_fragment, const void *payload, uint32_t payload_size);
ka_err ka_p2p_program_terminal_encode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                      uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                      ka_qmz_terminal *terminal, uint32_t first_section, uint32_t section_count,
                                      void *payload, uint32_t payload_size, uint32_t payload_offset);
ka_err ka_p2p_program_terminal_init(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                                    const ka_p2p_fragment_desc *fragments, ka_qmz_terminal *terminal);
ka_err ka_p2p_program_terminal_init_ex(ka_p2p_handle *handle, uint32_t pg_id, const ka_p2p_fragment_desc_table *table,
                                       ka_qmz_terminal *terminal);
ka_err ka_p2p_spatial_param_in_terminal_encode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                               uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                               ka_qmz_terminal *terminal, uint32_t first_section, void *payload,
                                               uint32_t payload_size, uint32_t payload_offset);
ka_err ka_p2p_spatial_param_out_terminal_prepare(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                                 uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                                 ka_qmz_terminal *terminal, uint32_t first_section,
                                                 uint32_t payload_size, uint32_t payload_offset);
// A section reaching past the payload ends the walk; a grid larger than the kernel's cache block is refused (32).
ka_err ka_p2p_spatial_param_out_terminal_decode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                                uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                                ka_qmz_terminal *terminal, uint32_t first_section, const void *payload,
                                                uint32_t payload_size, void *stats_context = nullptr);
// Payload back to parameters, over the descriptors the encodes wrote; nothing in the frame path calls them.
ka_err ka_p2p_param_in_terminal_decode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                       ka_qmz_terminal *terminal, uint32_t first_section, const void *payload,
                                       uint32_t payload_size);
// From the first fragment's copy of each section.
ka_err ka_p2p_program_terminal_decode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                      ka_qmz_terminal *terminal, uint32_t first_section, uint32_t section_count,
                                      const void *payload, uint32_t payload_size);
// 0 without decoding for a disabled kernel.
ka_err ka_p2p_spatial_param_in_terminal_decode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                               ka_qmz_terminal *terminal, uint32_t first_section, const void *payload,
                                               uint32_t payload_size);
// The terminal's frame-grid descriptors (8 bytes per fragment) into frame_grid, for an enabled kernel.
ka_err ka_p2p_copy_frame_grid(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index, uint32_t fragment_count,
                              ka_qmz_terminal *terminal, void *frame_grid);

// Kernel-id dispatchers: the module serving the id, or the operation's default.
ka_err ka_p2p_param_in_encode_kernel(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     void *destination, uint32_t size);
ka_err ka_p2p_param_in_decode_kernel(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     const void *source, uint32_t size);
// `fragment` is entry `fragment_index` of a row of `fragment_count` descriptors (0: a fragment of its own).
ka_err ka_p2p_program_encode_kernel(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                    const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                    void *scratch, uint32_t fragment_index, uint32_t fragment_count = 0);
ka_err ka_p2p_program_decode_kernel(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                    ka_p2p_param_table *params);
ka_err ka_p2p_spatial_param_in_encode_kernel(const ka_p2p_param_table *params, ka_p2p_kernel_id id, void *work_buffer,
                                             uint32_t section, void *destination, uint32_t size, uint32_t row_stride);
ka_err ka_p2p_spatial_param_out_decode_kernel(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                              const void *source, uint32_t size, uint32_t row_stride,
                                              uint32_t grid_width, uint32_t grid_height, ka_p2p_decode_cache *cache,
                                              void *stats_context);
ka_err ka_p2p_spatial_param_out_decode_kernel_ex(ka_p2p_kernel_id id, uint32_t section, const void *source,
                                                 uint32_t size, uint32_t row_stride, uint32_t grid_width,
                                                 uint32_t grid_height, uint32_t fragment_count,
                                                 const ka_p2p_fragment_desc *fragments, const void *frame_grid,
                                                 ka_p2p_decode_cache *cache, void *stats_context);
// The inverse of a spatial param-in section, back into the kernel's slot with the terminal's grid.
ka_err ka_p2p_spatial_param_in_decode_kernel(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                             uint32_t grid_width, uint32_t grid_height, uint32_t row_stride,
                                             ka_p2p_param_table *params);
ka_err ka_p2p_get_spatial_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                     const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid);

// ---- Kernel bitmaps, fragments and user parameters -----------------------------------------------------------

ka_qmz_kernel_bitmap ka_p2p_get_pg_kernel_bitmap(const ka_p2p_handle *handle, uint32_t pg_id);
// Kernels switched off by an enable byte of 2 in their dependency records, or by their own rule.
ka_qmz_kernel_bitmap ka_p2p_get_disabled_kernel_bitmap(const ka_p2p_handle *handle, uint32_t pg_id);
ka_qmz_kernel_bitmap ka_p2p_get_active_kernel_bitmap(const ka_p2p_handle *handle, uint32_t pg_id);
bool ka_p2p_kernel_bitmap_is_empty(ka_qmz_kernel_bitmap bitmap);

ka_err ka_p2p_get_fragment_descriptors(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                                       const ka_qmz_routing_bitmap *routing_key, const void *extra,
                                       ka_p2p_fragment_desc_table *result);
ka_err ka_p2p_get_fragment_descriptors_default(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                                               ka_p2p_fragment_desc_table *result);
// The calculator without a routing key; a routing request cannot be served without one (64).
ka_err ka_p2p_get_fragment_descriptors_ctx(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                                           const void *routing_request, const void *extra,
                                           ka_p2p_fragment_desc_table *result);

// Stripes of platforms 1 to 3 (64 elsewhere); 32 when the stripes leave the last fragment no columns.
ka_err ka_p2p_calculate_isl_fragments(ka_p2p_handle *handle, uint32_t fragment_count, ka_p2p_fragment_desc *input,
                                      ka_p2p_fragment_desc *bayer_crop, ka_p2p_fragment_desc *yuv_crop);
ka_err ka_p2p_calculate_postgdc_fragments(ka_p2p_handle *handle, uint32_t fragment_count, ka_p2p_fragment_desc *gdc,
                                          ka_p2p_fragment_desc *display = nullptr, ka_p2p_fragment_desc *main = nullptr,
                                          ka_p2p_fragment_desc *third = nullptr);
ka_err ka_p2p_calculate_pregdc_fragments(ka_p2p_handle *handle, uint32_t fragment_count, uint32_t W, uint32_t H,
                                         uint32_t input_bpp, uint32_t output_bpp, ka_p2p_fragment_desc *gdc_input,
                                         ka_p2p_fragment_desc *gdc_output);

// User-parameter block: the header, one kernel entry per kernel, the section lists, then the data of every fragment
// at data + f x stride. The block is built in caller memory of any alignment and read as bytes at these offsets.
struct ka_p2p_user_param
{
    uint64_t data;                // address of the data area, the first byte after the section lists
    uint32_t data_size;           // stride x fragment count
    uint16_t kernel_table_offset; // from the block's start
    uint16_t kernel_count;
    uint16_t fragment_count;
    uint16_t stride; // the section sizes of one fragment, summed and rounded up to 8
    uint8_t reserved[4];
};
static_assert(sizeof(ka_p2p_user_param) == 24);
static_assert(offsetof(ka_p2p_user_param, data_size) == 8);
static_assert(offsetof(ka_p2p_user_param, kernel_table_offset) == 12);
static_assert(offsetof(ka_p2p_user_param, kernel_count) == 14);
static_assert(offsetof(ka_p2p_user_param, fragment_count) == 16);
static_assert(offsetof(ka_p2p_user_param, stride) == 18);

struct ka_p2p_user_param_kernel
{
    uint32_t kernel_index;        // manifest kernel index
    uint16_t section_list_offset; // from this entry
    uint16_t section_count;
};
static_assert(sizeof(ka_p2p_user_param_kernel) == 8);
static_assert(offsetof(ka_p2p_user_param_kernel, section_list_offset) == 4);
static_assert(offsetof(ka_p2p_user_param_kernel, section_count) == 6);

struct ka_p2p_user_param_section
{
    uint32_t offset; // inside a fragment's data
    uint32_t size;
};
static_assert(sizeof(ka_p2p_user_param_section) == 8);

ka_err ka_p2p_get_user_param_size(const ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count, uint32_t *size);
ka_err ka_p2p_user_param_layout(void *block, const ka_p2p_user_param_entry *table, uint32_t entries,
                                uint32_t fragment_count);
uint32_t ka_p2p_user_param_data_size(const void *block);
// Bytes of the header, kernel entries and section lists of a user-param table.
uint32_t ka_p2p_user_param_header_size(const ka_p2p_user_param_entry *table, uint32_t entries);
// The program group's header and data sizes for fragment_count fragments; both 0 without user parameters.
ka_err ka_p2p_user_param_sizes(const ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                               uint32_t *header_size, uint32_t *data_size);
// Points the block at its data area of size bytes; 2 when the area is smaller than the block's data.
ka_err ka_p2p_user_param_attach(void *block, void *data, uint32_t size);
// Kernel entry `entry` of the block and section `section` of a kernel entry; null past their counts.
uint8_t *ka_p2p_user_param_kernel_entry(void *block, uint32_t entry);
uint8_t *ka_p2p_user_param_section_entry(uint8_t *kernel_entry, uint32_t section);
// The data of a section of the kernel with that manifest kernel index in one fragment, its size in *size; null
// when the block has no such kernel, section or fragment, or no data area.
uint8_t *ka_p2p_user_param_section_data(void *block, uint32_t kernel_index, uint32_t section, uint32_t fragment,
                                        uint32_t *size);
// Checks the kernels' first sections of a filled block whose data starts at data: 0, 8 for a block without
// sections, 2 for a kernel without a check, 32 for missing data.
ka_err ka_p2p_check_user_param(const ka_p2p_handle *handle, uint32_t pg_id, const void *block, const void *data);
ka_err ka_p2p_fill_user_param(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                              const ka_p2p_fragment_desc *fragments, void *block);
ka_err ka_p2p_fill_user_param_ex(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                                 const ka_p2p_fragment_desc_table *table, void *block);
ka_err ka_p2p_fill_kernel_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t fragment_index,
                                         const ka_p2p_fragment_desc *fragment, uint32_t size, void *destination,
                                         void *scratch);
