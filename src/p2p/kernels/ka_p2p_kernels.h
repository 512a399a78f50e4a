// Where the kernel modules join the core. A module that writes its own kernel record adds a line to the
// record-initialiser list; a module reached by kernel-id dispatch adds its functions to the module list. The
// core looks both up by kernel id and falls back to its own rules for an id that no module serves.
#pragma once

#include "p2p/ka_p2p.h"
#include "p2p/kernels/ka_p2p_fields.h"

// Called once per id of its range at handle creation, after the core's dependency uuids were written, so that
// the module may override them.
typedef void (*ka_p2p_kernel_record_init)(ka_p2p_kernel_id id, ka_p2p_kernel_desc *record);

struct ka_p2p_kernel_registration
{
    ka_p2p_kernel_id first;
    ka_p2p_kernel_id last;
    ka_p2p_kernel_record_init init;
    bool before_core_records = false; // run before the core writes the records it fills itself
};

// Ends with an entry without initialiser.
extern const ka_p2p_kernel_registration ka_p2p_kernel_registrations[];

enum : uint8_t
{
    KA_P2P_SECTION_PARAM_IN = 0,
    KA_P2P_SECTION_PROGRAM = 1,
    KA_P2P_SECTION_FRAGMENT_PARAM = 2,
};

// One section of a table kernel: its field rows and its size, the exact size of a checked kernel and the least
// size of the others (so that no layout is written past a destination that cannot hold it).
struct ka_p2p_section_layout
{
    uint8_t kind;
    uint8_t section;
    uint32_t size;
    ka_p2p_field_table fields;
    // Rows written only while the payload word at `optional_if` is non-zero; the decoder reads them always.
    ka_p2p_field_table optional = {};
    int32_t optional_if = -1;
};

// How a module's operations treat their section index and size, and what their dispatcher reports.
enum : uint8_t
{
    KA_P2P_RULE_EXACT_SIZE = 1,    // (section, size) must be one of the layout pairs exactly, else 16
    KA_P2P_RULE_UNKNOWN_FAILS = 2, // a section index without layout answers 16 (else 0 and nothing written)
    KA_P2P_RULE_REPORTS_ZERO = 4,  // the dispatcher reports 0 whatever the module's own operation answered
    KA_P2P_RULE_RECORD = 8,        // program sections read the kernel's record, found by its uuid (none: 0)
    KA_P2P_RULE_CHECKED = KA_P2P_RULE_EXACT_SIZE | KA_P2P_RULE_UNKNOWN_FAILS,
    KA_P2P_RULE_CHECKS_ONLY = 16,  // the range check reads the module's check rows alone (ranges by payload word)
    KA_P2P_RULE_MISSING_IS_8 = 32, // an empty slot answers 8, as the terminals do for a kernel without parameters
};

// A kernel module: its id range, the parameter slot it reads, its check rule and section layouts, and the
// functions of the operations that are not tables (each null where the module has none). Table sections go
// through the one engine; a function, where present, takes the place of its kind's layouts.
struct ka_p2p_kernel_module
{
    ka_p2p_kernel_id first;
    ka_p2p_kernel_id last;
    int16_t slot = -1;     // slot of `first`; -1: none
    uint8_t slot_step = 0; // slot of id k: slot + slot_step x (k - first)
    uint8_t rule = 0;
    const ka_p2p_section_layout *sections = nullptr;
    uint32_t section_count = 0;
    // Rows of parameters that no section carries but the range check covers.
    ka_p2p_field_table checks = {};
    ka_err (*param_in_encode)(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                              void *destination, uint32_t size) = nullptr;
    ka_err (*param_in_decode)(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section, const void *source,
                              uint32_t size) = nullptr;
    ka_err (*program_encode)(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                             const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, void *scratch,
                             uint32_t fragment_index) = nullptr;
    ka_err (*program_decode)(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                             ka_p2p_param_table *params) = nullptr;
    ka_err (*spatial_in_encode)(const ka_p2p_param_table *params, ka_p2p_kernel_id id, void *work_buffer,
                                uint32_t section, void *destination, uint32_t size, uint32_t row_stride) = nullptr;
    ka_err (*spatial_in_decode)(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                uint32_t grid_width, uint32_t grid_height, uint32_t row_stride,
                                ka_p2p_param_table *params) = nullptr;
    // The statistics decoders; the parameter table is there for cell formats that depend on the parameters.
    ka_err (*spatial_out_decode)(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                 const void *source, uint32_t size, uint32_t row_stride, uint32_t grid_width,
                                 uint32_t grid_height, ka_p2p_decode_cache *cache, void *stats_context) = nullptr;
    // The DVS form, which also sees the fragments and the first frame-grid descriptor.
    ka_err (*spatial_out_decode_ex)(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                    uint32_t row_stride, uint32_t grid_width, uint32_t grid_height,
                                    uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                    const void *frame_grid, ka_p2p_decode_cache *cache, void *stats_context) = nullptr;
    ka_err (*frame_grid)(const ka_p2p_param_table *params, ka_p2p_kernel_id id, const ka_p2p_fragment_desc *fragments,
                         uint32_t fragment_count, void *frame_grid) = nullptr;
    ka_err (*fragment_param)(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t fragment_index,
                             const ka_p2p_fragment_desc *fragment, uint32_t size, void *destination,
                             void *scratch) = nullptr;
    ka_err (*check_fragment_param)(ka_p2p_kernel_id id, const void *data) = nullptr;
    uint32_t (*param_in_section_size)(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                      uint32_t section) = nullptr;
    uint32_t (*program_section_size)(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                     ka_p2p_kernel_id id, uint32_t section, void *scratch,
                                     uint32_t fragment_index) = nullptr;
    uint32_t (*param_out_section_size)(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                       ka_p2p_kernel_id id, uint32_t section, void *scratch,
                                       uint32_t fragment_index) = nullptr;
    // A program encoder that sees the whole fragment row (its neighbours and the count), for kernels whose words
    // depend on where the fragment sits in the frame; takes the place of `program_encode` and the layouts.
    ka_err (*program_encode_fragments)(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                       const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                       uint32_t fragment_count, void *destination, uint32_t size) = nullptr;
};

// Ends with an entry whose first id is negative.
extern const ka_p2p_kernel_module ka_p2p_kernel_modules[];

// The module serving a kernel id, or null.
const ka_p2p_kernel_module *ka_p2p_find_kernel_module(ka_p2p_kernel_id id);

// The engine's entries, one per operation kind: they find the module of the id, test its slot (32 without calling
// anything when it is empty), apply its check rule and encode or decode its layouts (or call its function).
// Whether the module has an operation of a kind (a function or a layout).
bool ka_p2p_module_has(const ka_p2p_kernel_module *module, uint8_t kind);
ka_err ka_p2p_module_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     void *destination, uint32_t size);
ka_err ka_p2p_module_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     const void *source, uint32_t size);
// `fragment` is entry `fragment_index` of a row of `fragment_count` descriptors; a count of 0 (unknown) makes it
// a fragment of its own (index 0 of 1) for the encoders that look at the row.
ka_err ka_p2p_module_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                    const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                    void *scratch, uint32_t fragment_index, uint32_t fragment_count = 0);
// Program sections from the module's slot in a parameter table (frame width: for rows of the right border).
ka_err ka_p2p_module_program_encode_params(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                           const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                           uint32_t frame_width = 0);
// Program sections from a given payload (a record's or a slot's) and frame width.
ka_err ka_p2p_module_program_encode_from(ka_p2p_kernel_id id, uint32_t section, const uint8_t *payload,
                                         uint32_t payload_size, uint32_t frame_width,
                                         const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size);
ka_err ka_p2p_module_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                    ka_p2p_param_table *params);
ka_err ka_p2p_module_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t fragment_index,
                                    const ka_p2p_fragment_desc *fragment, uint32_t size, void *destination,
                                    void *scratch);
// The range check of a slot payload over every row of the module's layouts and checks: 32 for a null payload or
// a value out of range.
ka_err ka_p2p_module_check_params(ka_p2p_kernel_id id, const uint8_t *payload);
// The slot a module reads for an id (-1: none) and the exact payload size the parser gives that slot.
int32_t ka_p2p_module_slot(const ka_p2p_kernel_module *module, ka_p2p_kernel_id id);
uint32_t ka_p2p_slot_payload_size(uint32_t slot);

// Scaler geometry that the scaler modules provide to the fragment calculators; null until a module fills it.
struct ka_p2p_scaler_geometry
{
    // Scaled start column, output width and height of one fragment through the input-system scaler (the slot 14
    // or slot 41 record of `size` bytes).
    void (*isa_acc_ctrl_calc_fragment_offsets)(const uint8_t *scaler, uint32_t size, const ka_p2p_fragment_desc *in,
                                               uint16_t *x, uint16_t *width, uint16_t *height);
    void (*isa_acc_ctrl_v2_calc_fragment_offsets)(const uint8_t *scaler, uint32_t size, const ka_p2p_fragment_desc *in,
                                                  uint16_t *x, uint16_t *width, uint16_t *height);
    // The two 928-byte output-scaler configurations (slots 25 and 26) of one fragment: 0 when both scalers read
    // the same input window, else 16.
    ka_err (*ofs_sc_calc_config)(const ka_p2p_param_table *params, uint32_t fragment_index, uint32_t fragment_count,
                                 uint8_t *configuration);
};

extern const ka_p2p_scaler_geometry ka_p2p_scaler_geometry_ops;

// Points of the gamma-star grid that its parameter record holds (44 bytes each from byte 576 on).
inline constexpr uint64_t KA_P2P_GAMMASTAR_MAX_POINTS = 72500;
