// Records that the host and the PSYS firmware share. Every layout here is fixed by the firmware: the structs
// name the fixed parts, the variable parts (lists, sections, descriptors) follow them in memory. The host
// reaches every field through the accessors of this library, which read and write byte-wise, so a record may
// sit at any alignment inside device-mapped memory.
#pragma once

#include <cstddef>
#include <cstdint>

// Defines the packed binary layouts and sentinel constants through which a program group is
// described, from static manifest through parameter block to the live group with its processes and
// terminals. A top-level record holds counts and offsets to its tables, and nested records carry a
// size for stepping and, in many cases, a signed parent offset. Terminals and their manifests
// start with a common header whose type selects the larger struct to read the memory as. The
// static asserts pin sizes and selected offsets, but two neighbouring fields of equal width can
// change places without tripping them, so field order has to be kept by hand.
enum : uint32_t
{
    KA_QMZ_TERMINAL_TYPE_DATA_IN = 0,
    KA_QMZ_TERMINAL_TYPE_DATA_OUT = 1,
    KA_QMZ_TERMINAL_TYPE_PARAM_STREAM = 2,
    KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN = 3,
    KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT = 4,
    KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN = 5,
    KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT = 6,
    KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_IN = 7,
    KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT = 8,
    KA_QMZ_TERMINAL_TYPE_STATE_IN = 9,
    KA_QMZ_TERMINAL_TYPE_STATE_OUT = 10,
    KA_QMZ_TERMINAL_TYPE_PROGRAM = 11,
    KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT = 12,
    // One past the highest type value, so it serves as an array size or an upper bound for a type
    // read from a record. The values are written out, so a new type means raising this by hand.
    KA_QMZ_N_TERMINAL_TYPES = 13,
};

// Must stay 32 times the word count of ka_qmz_kernel_bitmap: 4 * 32 = 128.
inline constexpr uint32_t KA_QMZ_KERNEL_BITMAP_BITS = 128;
// Must stay 32 times the word count of ka_qmz_routing_bitmap: 5 * 32 = 160.
inline constexpr uint32_t KA_QMZ_ROUTING_BITMAP_BITS = 160;
// The host keeps per-terminal tables (used-terminal sets, buffer slots) of this many entries.
inline constexpr uint32_t KA_QMZ_MAX_TERMINALS = 32;
// The sentinels from here to KA_QMZ_MEMORY_KIND_NONE are nonzero and differ per domain. A
// zero-filled record therefore does not read as "none", and such fields need an explicit store.
inline constexpr uint32_t KA_QMZ_PROGRAM_KIND_INVALID = 7;
// As a bit position, 29 still fits a 32-bit mask, so a shift by this value gives an
// ordinary-looking bit. Compare with it before turning a cell number into a mask.
inline constexpr uint32_t KA_QMZ_CELL_NONE = 29;
inline constexpr uint32_t KA_QMZ_CELL_TYPE_NONE = 8;
inline constexpr uint32_t KA_QMZ_MEMORY_TYPE_NONE = 10;
inline constexpr uint32_t KA_QMZ_MEMORY_KIND_NONE = 7;
inline constexpr uint32_t KA_QMZ_N_MEMORY_SLOTS = 7;

struct ka_qmz_kernel_bitmap
{
    uint32_t data[4];
};
static_assert(sizeof(ka_qmz_kernel_bitmap) == 16);

// Five 32-bit words keep the alignment at 4, which lets the type sit at offset 16 of a process
// group and be followed directly by the kernel bitmap at 36.
struct ka_qmz_routing_bitmap
{
    uint32_t data[5];
};
static_assert(sizeof(ka_qmz_routing_bitmap) == 20);

// ---- Program-group manifests -------------------------------------------------------------------------------

struct ka_qmz_program_group_manifest
{
    ka_qmz_kernel_bitmap kernel_bitmap;
    uint32_t id;
    // The offsets and the total size are 16 bits wide, so a manifest with all its tables has to
    // stay within 65535 bytes.
    uint16_t program_manifest_offset;
    uint16_t terminal_manifest_offset;
    uint16_t region_a_offset;
    uint16_t region_b_offset;
    uint16_t size;
    uint8_t attribute;
    uint8_t reserved0;
    uint8_t program_count;
    // Eight bits allow 255, while the host's per-terminal tables have KA_QMZ_MAX_TERMINALS (32)
    // entries, so the count needs a bound check before it drives an index into them.
    uint8_t terminal_count;
    uint8_t reserved1[6];
};
static_assert(sizeof(ka_qmz_program_group_manifest) == 40);
static_assert(offsetof(ka_qmz_program_group_manifest, id) == 16);
static_assert(offsetof(ka_qmz_program_group_manifest, program_manifest_offset) == 20);
static_assert(offsetof(ka_qmz_program_group_manifest, terminal_manifest_offset) == 22);
static_assert(offsetof(ka_qmz_program_group_manifest, region_a_offset) == 24);
static_assert(offsetof(ka_qmz_program_group_manifest, region_b_offset) == 26);
static_assert(offsetof(ka_qmz_program_group_manifest, size) == 28);
static_assert(offsetof(ka_qmz_program_group_manifest, attribute) == 30);
static_assert(offsetof(ka_qmz_program_group_manifest, program_count) == 32);
static_assert(offsetof(ka_qmz_program_group_manifest, terminal_count) == 33);

inline constexpr uint32_t KA_QMZ_MANIFEST_REGION_A_SIZE = 232;
inline constexpr uint32_t KA_QMZ_MANIFEST_REGION_B_SIZE = 616;
inline constexpr uint32_t KA_QMZ_ROUTING_TABLE_MAX_ENTRIES = 17;
inline constexpr uint32_t KA_QMZ_ROUTING_TABLE_MAX_SELECTIONS = 46;

// Region B of a manifest: the routing selections of the program group.
struct ka_qmz_routing_table_entry
{
    ka_qmz_routing_bitmap bitmap;
    uint32_t flag;
};
static_assert(sizeof(ka_qmz_routing_table_entry) == 24);

struct ka_qmz_routing_selection
{
    uint8_t key_a;
    uint8_t key_b;
    uint8_t base_bit;
    uint8_t bit_count;
};
static_assert(sizeof(ka_qmz_routing_selection) == 4);

struct ka_qmz_routing_field
{
    uint8_t key_a;
    uint8_t key_b;
    uint8_t start_bit;
    uint8_t bit_count;
};
static_assert(sizeof(ka_qmz_routing_field) == 4);

struct ka_qmz_routing_table
{
    // The array is stored at full capacity whatever entry_count says, which keeps the fields
    // behind it at fixed offsets: 17 * 24 = 408 is where value starts.
    ka_qmz_routing_table_entry entries[KA_QMZ_ROUTING_TABLE_MAX_ENTRIES];
    uint16_t value;
    // Number of entries in use; it must not exceed KA_QMZ_ROUTING_TABLE_MAX_ENTRIES, or a walk
    // runs on into value and the counts.
    uint16_t entry_count;
    uint16_t selection_count;
    // Selections consist of single bytes and need no alignment, so they start at 414 right after
    // the three 16-bit fields. With 46 * 4 = 184 bytes they end at 598, where the trailer begins.
    ka_qmz_routing_selection selections[KA_QMZ_ROUTING_TABLE_MAX_SELECTIONS];
    uint8_t trailer[18];
};
// Ties the struct to the separately stated region size: 408 + 6 + 184 + 18 = 616. Changing either
// maximum means changing the region size as well.
static_assert(sizeof(ka_qmz_routing_table) == KA_QMZ_MANIFEST_REGION_B_SIZE);
static_assert(offsetof(ka_qmz_routing_table, value) == 408);
static_assert(offsetof(ka_qmz_routing_table, entry_count) == 410);
static_assert(offsetof(ka_qmz_routing_table, selection_count) == 412);
static_assert(offsetof(ka_qmz_routing_table, selections) == 414);
static_assert(offsetof(ka_qmz_routing_table, trailer) == 598);

struct ka_qmz_program_manifest
{
    ka_qmz_kernel_bitmap kernel_bitmap;
    // Signed, unlike the list offsets below it, so the distance can be stored in either direction
    // within -32768 to 32767 bytes.
    int16_t parent_offset;
    uint8_t program_dependency_offset;
    uint8_t terminal_dependency_offset;
    // One byte holds the size of the whole manifest, lists included. With the extension the lists
    // start at 144, which leaves 255 - 144 = 111 bytes for them.
    uint8_t size;
    uint8_t extension_offset;
    uint8_t kind;
    uint8_t id;
    uint8_t cell;
    uint8_t cell_type;
    uint8_t program_dependency_count;
    uint8_t terminal_dependency_count;
};
static_assert(sizeof(ka_qmz_program_manifest) == 28);
static_assert(offsetof(ka_qmz_program_manifest, parent_offset) == 16);
static_assert(offsetof(ka_qmz_program_manifest, size) == 20);
static_assert(offsetof(ka_qmz_program_manifest, kind) == 22);
static_assert(offsetof(ka_qmz_program_manifest, cell) == 24);
static_assert(offsetof(ka_qmz_program_manifest, terminal_dependency_count) == 27);

// Optional part behind the 28-byte program manifest. It shares its first 48 bytes of layout with
// ka_qmz_process_extension, but the later fields sit elsewhere (memory_type_ids at 92 here, at 70
// there), so one cannot be block-copied onto the other.
struct ka_qmz_program_manifest_extension
{
    uint32_t channel_words_a[6];
    uint32_t channel_words_b[6];
    uint16_t memory_words_a[6];
    uint16_t memory_words_b[6];
    uint16_t port_words_a[5];
    uint16_t port_words_b[5];
    uint8_t memory_type_ids[6];
    uint8_t attributes[4][4];
    uint8_t reserved[2];
};
static_assert(sizeof(ka_qmz_program_manifest_extension) == 116);
static_assert(offsetof(ka_qmz_program_manifest_extension, memory_words_a) == 48);
static_assert(offsetof(ka_qmz_program_manifest_extension, port_words_a) == 72);
static_assert(offsetof(ka_qmz_program_manifest_extension, port_words_b) == 82);
static_assert(offsetof(ka_qmz_program_manifest_extension, memory_type_ids) == 92);
static_assert(offsetof(ka_qmz_program_manifest_extension, attributes) == 98);

inline constexpr uint8_t KA_QMZ_PROGRAM_MANIFEST_LISTS_OFFSET = 28;
// The sum of the fixed manifest and its extension, 28 + 116 = 144. It has to follow any size
// change of either struct and still fit in 8 bits.
inline constexpr uint8_t KA_QMZ_PROGRAM_MANIFEST_LISTS_OFFSET_EXT = 28 + 116;

// Common head of the terminal manifests. It resembles the ka_qmz_terminal header, with type,
// parent_offset, size and id at the same offsets, but bytes 12 and 13 are flags here and
// manifest_index there.
struct ka_qmz_terminal_manifest
{
    uint32_t type;
    uint8_t attribute;
    uint8_t reserved[3];
    int16_t parent_offset;
    uint16_t size;
    uint16_t flags;
    uint8_t id;
    uint8_t linked_id;
};
static_assert(sizeof(ka_qmz_terminal_manifest) == 16);
static_assert(offsetof(ka_qmz_terminal_manifest, parent_offset) == 8);
static_assert(offsetof(ka_qmz_terminal_manifest, size) == 10);
static_assert(offsetof(ka_qmz_terminal_manifest, flags) == 12);
static_assert(offsetof(ka_qmz_terminal_manifest, linked_id) == 15);

// Two 16-bit halves without padding. The four pairs in the data terminal manifest thus take 16
// bytes, from 40 to 56, which the asserts there depend on.
struct ka_qmz_frame_size
{
    uint16_t width;
    uint16_t height;
};

struct ka_qmz_data_terminal_manifest
{
    ka_qmz_terminal_manifest header;
    uint32_t format_bitmap[2];
    ka_qmz_kernel_bitmap kernel_bitmap;
    ka_qmz_frame_size min_fragment_size;
    ka_qmz_frame_size max_fragment_size;
    ka_qmz_frame_size size_pair_a;
    ka_qmz_frame_size size_pair_b;
    uint8_t reserved0[2];
    uint8_t attribute;
    uint8_t flag;
    uint8_t reserved1[4];
};
static_assert(sizeof(ka_qmz_data_terminal_manifest) == 64);
static_assert(offsetof(ka_qmz_data_terminal_manifest, kernel_bitmap) == 24);
static_assert(offsetof(ka_qmz_data_terminal_manifest, min_fragment_size) == 40);
static_assert(offsetof(ka_qmz_data_terminal_manifest, max_fragment_size) == 44);
static_assert(offsetof(ka_qmz_data_terminal_manifest, size_pair_b) == 52);
static_assert(offsetof(ka_qmz_data_terminal_manifest, attribute) == 58);
static_assert(offsetof(ka_qmz_data_terminal_manifest, flag) == 59);

struct ka_qmz_param_terminal_manifest
{
    ka_qmz_terminal_manifest header;
    uint16_t section_count;
    uint16_t section_offset;
    uint8_t reserved[4];
};
static_assert(sizeof(ka_qmz_param_terminal_manifest) == 24);

struct ka_qmz_spatial_param_terminal_manifest
{
    ka_qmz_terminal_manifest header;
    // Moves section_count to 32, whereas the cached and sliced manifests have it at 16. Reading a
    // spatial manifest through one of those structs would return reserved bytes as the count.
    uint8_t reserved0[16];
    uint16_t section_count;
    uint16_t section_offset;
    uint8_t kernel_id;
    uint8_t reserved1[3];
};
static_assert(sizeof(ka_qmz_spatial_param_terminal_manifest) == 40);
static_assert(offsetof(ka_qmz_spatial_param_terminal_manifest, section_count) == 32);
static_assert(offsetof(ka_qmz_spatial_param_terminal_manifest, kernel_id) == 36);

struct ka_qmz_sliced_param_terminal_manifest
{
    ka_qmz_terminal_manifest header;
    uint16_t section_count;
    uint16_t section_offset;
    uint8_t attribute;
    uint8_t reserved[19];
};
static_assert(sizeof(ka_qmz_sliced_param_terminal_manifest) == 40);
static_assert(offsetof(ka_qmz_sliced_param_terminal_manifest, attribute) == 20);

struct ka_qmz_program_terminal_manifest
{
    // Behind this header section_count sits at 22, not at 16 as in ka_qmz_param_terminal_manifest,
    // so the two structs are not interchangeable even though both lead to ka_qmz_manifest_section
    // records.
    ka_qmz_terminal_manifest header;
    uint8_t reserved0[4];
    uint16_t extra_count;
    uint16_t section_count;
    uint16_t section_offset;
    uint16_t kernel_fragment_count;
    uint16_t kernel_fragment_offset;
    uint8_t reserved1[2];
};
static_assert(sizeof(ka_qmz_program_terminal_manifest) == 32);
static_assert(offsetof(ka_qmz_program_terminal_manifest, extra_count) == 20);
static_assert(offsetof(ka_qmz_program_terminal_manifest, kernel_fragment_offset) == 28);

struct ka_qmz_program_control_init_terminal_manifest
{
    ka_qmz_terminal_manifest header;
    // 32 bits wide here, while process_desc_count in the matching terminal has 16, so a value
    // carried over must stay below 65536.
    uint32_t program_count;
    uint16_t entry_offset;
    uint8_t reserved[2];
};
static_assert(sizeof(ka_qmz_program_control_init_terminal_manifest) == 24);

// Fixed 8-byte stride with two counts per program. They correspond to the entry and section lists
// of a process descriptor, whose elements are 8 bytes too: counts of 3 and 2 call for 24 + 16 = 40
// bytes of list space.
struct ka_qmz_program_control_init_manifest_entry
{
    uint16_t entry_count;
    uint16_t section_count;
    uint8_t reserved[4];
};
static_assert(sizeof(ka_qmz_program_control_init_manifest_entry) == 8);

// Section of cached parameter and program terminal manifests.
struct ka_qmz_manifest_section
{
    // 16 bits, against the 32-bit memory_size of ka_qmz_param_section, so a section declared here
    // is at most 65535 in size.
    uint16_t memory_size;
    uint8_t kernel_id;
    uint8_t attributes;
};
static_assert(sizeof(ka_qmz_manifest_section) == 4);

// Section of spatial and sliced terminal manifests; for sliced ones the word is the maximum slice size.
struct ka_qmz_manifest_wide_section
{
    uint32_t value;
    uint8_t reserved[4];
};
static_assert(sizeof(ka_qmz_manifest_wide_section) == 8);

// Ranges of five 2-D quantities that the kernel fragment descriptors of a program terminal must keep.
struct ka_qmz_kernel_fragment_range
{
    // The bounds are stored unsigned, but some of the descriptor values are signed. A bound for
    // such a value must be reinterpreted as int16_t before comparing: the bits 0xFFFF mean 65535
    // one way and -1 the other.
    uint16_t min_x;
    uint16_t min_y;
    uint16_t max_x;
    uint16_t max_y;
};
struct ka_qmz_kernel_fragment_manifest_entry
{
    ka_qmz_kernel_fragment_range ranges[5];
};
static_assert(sizeof(ka_qmz_kernel_fragment_manifest_entry) == 40);

// ---- Parameter block -----------------------------------------------------------------------------------------

struct ka_qmz_program_group_param
{
    ka_qmz_kernel_bitmap kernel_bitmap;
    uint32_t size;
    // The table offsets and the total size are 32 bits here, unlike the 16-bit ones of the
    // manifest and the process group, so code shared between these records must not narrow them.
    uint32_t program_param_offset;
    uint32_t terminal_param_offset;
    uint16_t fragment_count;
    uint8_t program_count;
    uint8_t terminal_count;
    uint8_t protocol_version;
    uint8_t reserved[7];
};
static_assert(sizeof(ka_qmz_program_group_param) == 40);
static_assert(offsetof(ka_qmz_program_group_param, fragment_count) == 28);
static_assert(offsetof(ka_qmz_program_group_param, protocol_version) == 32);

struct ka_qmz_program_param
{
    ka_qmz_kernel_bitmap kernel_bitmap;
    uint32_t size;
    // Signed and 32 bits wide, to match the range of the 32-bit table offsets. The corresponding
    // field in manifests, processes and terminals is int16_t.
    int32_t parent_offset;
};
static_assert(sizeof(ka_qmz_program_param) == 24);

struct ka_qmz_terminal_param
{
    uint32_t size;
    uint32_t frame_format_type;
    // Sits behind two 32-bit words at offset 8, whereas ka_qmz_program_param has its parent offset
    // at 20, so the two kinds of parameter record need separate access.
    int32_t parent_offset;
    uint16_t frame_width;
    uint16_t frame_height;
    uint16_t fragment_x;
    uint16_t fragment_y;
    uint16_t fragment_width;
    uint16_t fragment_height;
    uint32_t stride;
    uint16_t line_offset;
    uint8_t frame_attribute;
    uint8_t bits_per_pixel;
};
static_assert(sizeof(ka_qmz_terminal_param) == 32);
static_assert(offsetof(ka_qmz_terminal_param, frame_width) == 12);
static_assert(offsetof(ka_qmz_terminal_param, fragment_x) == 16);
static_assert(offsetof(ka_qmz_terminal_param, stride) == 24);
static_assert(offsetof(ka_qmz_terminal_param, line_offset) == 28);
static_assert(offsetof(ka_qmz_terminal_param, bits_per_pixel) == 31);

// ---- Process groups and processes ------------------------------------------------------------------------------

struct ka_qmz_process_group
{
    uint64_t token;
    uint64_t handle;
    ka_qmz_routing_bitmap routing_bitmap;
    ka_qmz_kernel_bitmap kernel_bitmap;
    // Total size in 32 bits, although the two table offsets below have 16. Both tables therefore
    // have to begin within the first 65535 bytes, even if the group runs further.
    uint32_t size;
    uint32_t word_56;
    uint32_t words_60[4];
    uint32_t word_76;
    uint32_t word_80;
    uint32_t id;
    uint32_t state;
    uint32_t word_92;
    uint32_t cell_bitmap;
    uint16_t fragment_count;
    uint16_t fragment_start;
    uint16_t fragment_limit;
    uint16_t process_table_offset;
    uint16_t terminal_table_offset;
    uint8_t process_count;
    // Both counts are single bytes. The ka_qmz_buffer_set and ka_qmz_process_group_light records
    // hold their terminal count in 16 bits, so storing one of those here drops anything above 255.
    uint8_t terminal_count;
    uint8_t reserved0;
    uint8_t protocol_version;
    uint8_t slot_span;
    uint8_t slot_base;
    uint8_t reserved1;
    uint8_t flag;
    uint8_t reserved2[2];
};
// The 64-bit token gives the struct an alignment of 8, and 120 is a multiple of 8, so the trailing
// reserved bytes are explicit and the compiler adds no padding.
static_assert(sizeof(ka_qmz_process_group) == 120);
static_assert(offsetof(ka_qmz_process_group, routing_bitmap) == 16);
static_assert(offsetof(ka_qmz_process_group, kernel_bitmap) == 36);
static_assert(offsetof(ka_qmz_process_group, size) == 52);
static_assert(offsetof(ka_qmz_process_group, id) == 84);
static_assert(offsetof(ka_qmz_process_group, state) == 88);
static_assert(offsetof(ka_qmz_process_group, cell_bitmap) == 96);
static_assert(offsetof(ka_qmz_process_group, fragment_count) == 100);
static_assert(offsetof(ka_qmz_process_group, process_table_offset) == 106);
static_assert(offsetof(ka_qmz_process_group, process_count) == 110);
static_assert(offsetof(ka_qmz_process_group, protocol_version) == 113);
static_assert(offsetof(ka_qmz_process_group, flag) == 117);

struct ka_qmz_process
{
    int16_t parent_offset;
    // One byte covers the process with its extension and lists. The fixed part takes 12 bytes and
    // the extension 76, so 255 - 88 = 167 bytes remain for dependency lists.
    uint8_t size;
    uint8_t program_dependency_offset;
    uint8_t terminal_dependency_offset;
    uint8_t extension_offset;
    uint8_t program_id;
    uint8_t program_index;
    uint8_t state;
    uint8_t cell;
    uint8_t program_dependency_count;
    uint8_t terminal_dependency_count;
};
static_assert(sizeof(ka_qmz_process) == 12);

struct ka_qmz_process_extension
{
    uint32_t channel_words_a[6];
    uint32_t channel_words_b[6];
    // Six elements, one fewer than KA_QMZ_N_MEMORY_SLOTS. Used as a loop bound here, that constant
    // would reach offset 48 + 12 = 60, which is port_words[0].
    uint16_t memory_slots[6];
    uint16_t port_words[5];
    uint8_t memory_type_ids[6];
};
static_assert(sizeof(ka_qmz_process_extension) == 76);
static_assert(offsetof(ka_qmz_process_extension, memory_slots) == 48);
static_assert(offsetof(ka_qmz_process_extension, port_words) == 60);
static_assert(offsetof(ka_qmz_process_extension, memory_type_ids) == 70);

// Buffers of a group's terminals, by buffer index.
struct ka_qmz_buffer_set
{
    uint64_t word_0;
    // Three bitmaps of 16 bytes take offsets 8 to 56. The routing bitmap follows without a gap
    // because both types need 4-byte alignment.
    ka_qmz_kernel_bitmap bitmaps[3];
    ka_qmz_routing_bitmap routing_bitmap;
    uint32_t word_76;
    uint32_t word_80;
    uint16_t terminal_count;
    uint8_t attribute;
    uint8_t reserved;
};
static_assert(sizeof(ka_qmz_buffer_set) == 88);
static_assert(offsetof(ka_qmz_buffer_set, routing_bitmap) == 56);
static_assert(offsetof(ka_qmz_buffer_set, terminal_count) == 84);
static_assert(offsetof(ka_qmz_buffer_set, attribute) == 86);

// ---- Terminals ---------------------------------------------------------------------------------------------------

struct ka_qmz_terminal
{
    uint32_t type;
    uint32_t word;
    int16_t parent_offset;
    // Size of the terminal in 16 bits, which limits the lists behind it. A 40-byte program
    // terminal followed by 2728 fragment descriptors of 24 bytes comes to 65512; one more gives
    // 65536, which would be stored as 0.
    uint16_t size;
    uint16_t manifest_index;
    uint8_t id;
    uint8_t reserved;
};
static_assert(sizeof(ka_qmz_terminal) == 16);

struct ka_qmz_frame_descriptor
{
    uint32_t frame_format_type;
    uint32_t plane_count;
    // Room for four planes, while plane_count is a full 32-bit word, so the count has to be at
    // most 4 when it bounds a walk over this array.
    uint32_t plane_offsets[4];
    uint8_t reserved0[8];
    uint32_t stride;
    uint32_t attributes[6];
    uint16_t width;
    uint16_t height;
    uint16_t reserved1;
    uint8_t frame_attribute;
    uint8_t bits_per_pixel;
    uint8_t backend_attribute;
    uint8_t reserved2[3];
};
static_assert(sizeof(ka_qmz_frame_descriptor) == 72);
static_assert(offsetof(ka_qmz_frame_descriptor, stride) == 32);
static_assert(offsetof(ka_qmz_frame_descriptor, width) == 60);
static_assert(offsetof(ka_qmz_frame_descriptor, frame_attribute) == 66);

struct ka_qmz_frame
{
    uint32_t state;
    uint32_t reserved0;
    uint32_t word;
    uint32_t reserved1;
    // Inside a data terminal this lands at 88 + 16 = 104 and buffer_index at 108. The parameter
    // and program terminals keep the same pair at 24 and 28, so a buffer reference can be located
    // only once the terminal type is known.
    uint32_t buffer;
    uint32_t buffer_index;
};
static_assert(sizeof(ka_qmz_frame) == 24);

struct ka_qmz_fragment_descriptor
{
    uint16_t width;
    uint16_t height;
    uint16_t x;
    uint16_t y;
    uint16_t line_offset;
    // Separate storage from y, so a store to y leaves this field unchanged and the two have to be
    // written individually.
    uint16_t y_again;
    uint8_t reserved[4];
};
static_assert(sizeof(ka_qmz_fragment_descriptor) == 16);

struct ka_qmz_data_terminal
{
    ka_qmz_terminal header;
    ka_qmz_frame_descriptor frame_descriptor;
    ka_qmz_frame frame;
    uint8_t reserved0[20];
    uint32_t connection_type;
    // Start of the fragment descriptor list within 16 bits. The descriptors have a 16-byte stride,
    // so the one with index 3 begins 48 bytes after the first.
    uint16_t fragment_descriptor_offset;
    uint16_t line_attribute;
    uint8_t kernel_id;
    uint8_t reserved1;
    uint8_t link_id;
    uint8_t reserved2;
};
static_assert(sizeof(ka_qmz_data_terminal) == 144);
static_assert(offsetof(ka_qmz_data_terminal, frame_descriptor) == 16);
static_assert(offsetof(ka_qmz_data_terminal, frame) == 88);
static_assert(offsetof(ka_qmz_data_terminal, connection_type) == 132);
static_assert(offsetof(ka_qmz_data_terminal, fragment_descriptor_offset) == 136);
static_assert(offsetof(ka_qmz_data_terminal, kernel_id) == 140);
static_assert(offsetof(ka_qmz_data_terminal, link_id) == 142);

// Cached parameter, spatial parameter, program and program-control-init terminals share the buffer reference.
struct ka_qmz_param_terminal
{
    ka_qmz_terminal header;
    uint8_t reserved0[8];
    // This pair at 24 and 28 is the part that the cached, spatial, program and
    // program-control-init structs have in common. From offset 32 on they differ: a section
    // offset, a dimension or a payload size may be there.
    uint32_t buffer;
    uint32_t buffer_index;
    uint16_t section_offset;
    uint8_t reserved1[6];
};
static_assert(sizeof(ka_qmz_param_terminal) == 40);
static_assert(offsetof(ka_qmz_param_terminal, buffer) == 24);
static_assert(offsetof(ka_qmz_param_terminal, section_offset) == 32);

struct ka_qmz_param_section
{
    uint32_t memory_offset;
    uint32_t memory_size;
};
static_assert(sizeof(ka_qmz_param_section) == 8);

struct ka_qmz_spatial_param_terminal
{
    ka_qmz_terminal header;
    uint8_t reserved0[8];
    uint32_t buffer;
    uint32_t buffer_index;
    uint16_t dimension_a;
    uint16_t dimension_b;
    uint8_t reserved1[4];
    // Widened to 32 bits and located at 40, while the spatial manifest holds its kernel id as a
    // single byte at 36.
    uint32_t kernel_id;
    uint16_t section_entry_offset;
    uint16_t fragment_entry_offset;
};
static_assert(sizeof(ka_qmz_spatial_param_terminal) == 48);
static_assert(offsetof(ka_qmz_spatial_param_terminal, kernel_id) == 40);
static_assert(offsetof(ka_qmz_spatial_param_terminal, section_entry_offset) == 44);
static_assert(offsetof(ka_qmz_spatial_param_terminal, fragment_entry_offset) == 46);

// Begins with the same offset and size pair as ka_qmz_param_section but is 16 bytes long, not 8.
// Stepping a list with the wrong stride would take value and reserved of one entry for the next
// entry's offset and size.
struct ka_qmz_spatial_section_entry
{
    uint32_t memory_offset;
    uint32_t memory_size;
    uint32_t value;
    uint32_t reserved;
};
static_assert(sizeof(ka_qmz_spatial_section_entry) == 16);

struct ka_qmz_sliced_param_terminal
{
    ka_qmz_terminal header;
    // Covers offsets 16 to 32, including the place where the other parameter terminals keep their
    // buffer reference. Sliced terminals therefore cannot go through code that reads buffer at 24.
    uint8_t reserved0[16];
    uint32_t value;
    uint16_t fragment_offset;
    uint8_t reserved1[2];
};
static_assert(sizeof(ka_qmz_sliced_param_terminal) == 40);
static_assert(offsetof(ka_qmz_sliced_param_terminal, value) == 32);
static_assert(offsetof(ka_qmz_sliced_param_terminal, fragment_offset) == 36);

// Adds a second level of indirection: the terminal leads to these 8-byte entries, and an entry
// gives the offset and length of its own slice table, so slice counts may differ between
// fragments.
struct ka_qmz_sliced_fragment_entry
{
    uint16_t slice_table_offset;
    uint16_t slice_count;
    uint8_t reserved[4];
};
static_assert(sizeof(ka_qmz_sliced_fragment_entry) == 8);

struct ka_qmz_program_terminal
{
    ka_qmz_terminal header;
    uint8_t reserved0[8];
    uint32_t buffer;
    uint32_t buffer_index;
    uint16_t section_offset;
    uint16_t fragment_descriptor_offset;
    uint32_t payload_size;
};
static_assert(sizeof(ka_qmz_program_terminal) == 40);
static_assert(offsetof(ka_qmz_program_terminal, fragment_descriptor_offset) == 34);
static_assert(offsetof(ka_qmz_program_terminal, payload_size) == 36);

struct ka_qmz_kernel_fragment_descriptor
{
    // Elements 6 to 9 are stored as raw 16-bit patterns, so -1 is held as 0xFFFF. They need a cast
    // to int16_t before widening, or the result is 65535.
    uint16_t values[10]; // 0-5 unsigned, 6-9 signed
    uint8_t reserved[4];
};
static_assert(sizeof(ka_qmz_kernel_fragment_descriptor) == 24);

struct ka_qmz_program_control_init_terminal
{
    ka_qmz_terminal header;
    uint8_t reserved0[8];
    uint32_t buffer;
    uint32_t buffer_index;
    // Occupies offset 32, where ka_qmz_param_terminal and ka_qmz_program_terminal have
    // section_offset, so code for those types would take part of this size for an offset.
    uint32_t fragment_payload_size;
    uint16_t process_desc_offset;
    uint16_t process_desc_count;
};
static_assert(sizeof(ka_qmz_program_control_init_terminal) == 40);
static_assert(offsetof(ka_qmz_program_control_init_terminal, fragment_payload_size) == 32);
static_assert(offsetof(ka_qmz_program_control_init_terminal, process_desc_count) == 38);

// Fixed head of one program's description, holding a count and an offset for each of its two
// 8-byte-element lists. With 3 entries and 2 sections the descriptor and its lists need 16 + 24 +
// 16 = 56 bytes.
struct ka_qmz_program_control_init_process_desc
{
    uint16_t entry_count;
    uint16_t entry_offset;
    uint16_t section_count;
    uint16_t section_offset;
    uint16_t info;
    uint8_t info_byte;
    uint8_t reserved;
    // Kept apart from entry_count, which the encoders treat as capacity, so the number of entries
    // in use can be smaller than the number reserved.
    uint16_t filled_count;
    // 16 bits wide, so a program's part of the payload has to begin within the first 65535 bytes,
    // although the fragment payload size itself is a 32-bit value.
    uint16_t payload_offset;
};
static_assert(sizeof(ka_qmz_program_control_init_process_desc) == 16);

struct ka_qmz_program_control_init_entry
{
    uint8_t kind;
    uint8_t device;
    uint8_t attribute;
    uint8_t index;
    // Size and offset are 16 bits, and their sum can exceed that: 40000 + 30000 = 70000 wraps to
    // 4464 in a uint16_t, so an end position has to be computed in 32 bits.
    uint16_t size;
    uint16_t offset;
};
static_assert(sizeof(ka_qmz_program_control_init_entry) == 8);

struct ka_qmz_program_control_init_section
{
    // Raw bytes give the element an alignment of 1 and no field structure at this level. What
    // matters for walking the list is the 8-byte stride.
    uint8_t bytes[8];
};
static_assert(sizeof(ka_qmz_program_control_init_section) == 8);

// Not a prefix of ka_qmz_process_group: size is at 0 here and 52 there, the terminal table offset
// at 4 here and 108 there. The two cannot be read through each other's struct.
struct ka_qmz_process_group_light
{
    uint32_t size;
    uint16_t terminal_table_offset;
    uint16_t terminal_count;
};
static_assert(sizeof(ka_qmz_process_group_light) == 8);
