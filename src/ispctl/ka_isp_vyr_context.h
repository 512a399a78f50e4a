// The ISP-control context: what one ISP-control instance keeps between frames. The ISP tuning records of the
// tuning binary parsed into banks, the characterisation it was set up with, the input-record buffer, the
// parameter-layer object and the statistics work area that the statistics decoders fill.
#pragma once

#include "cipr/ka_binary_data.h"
#include "cipr/ka_err.h"
#include "ispctl/ka_isp_vyr_output.h"
#include "ispctl/ka_isp_vyr_stats.h"
#include "ispctl/ka_pal.h"

#include <cstdint>

struct ka_cmc;

inline constexpr uint32_t ka_isp_vyr_tuning_bank_max = 5;
inline constexpr uint32_t ka_isp_vyr_tuning_entry_max = 10;
inline constexpr uint32_t ka_isp_vyr_tuning_item_max = 2000;
inline constexpr uint32_t ka_isp_vyr_tuning_scratch_floats = 10000;
inline constexpr uint32_t ka_isp_vyr_input_buffer_size = 328920;
inline constexpr uint32_t ka_isp_vyr_kernel_error_max = 128;
inline constexpr uint16_t ka_isp_vyr_tuning_first_id = 60000;
inline constexpr uint16_t ka_isp_vyr_tuning_version_limit = 201;
inline constexpr uint32_t ka_isp_vyr_zeb_version_uuid = 46754;
inline constexpr uint32_t ka_isp_vyr_identifier_length = 16;

// ISP tuning item header, as it lies in the tuning binary (little-endian, offsets from the item's start). The
// first axis follows at 28, the second right after it, then the values.
enum : uint32_t
{
    ka_isp_vyr_item_size_offset = 0,
    ka_isp_vyr_item_uuid_offset = 8,
    ka_isp_vyr_item_selector_a_offset = 12,
    ka_isp_vyr_item_selector_b_offset = 13,
    ka_isp_vyr_item_mode_a_offset = 14,
    ka_isp_vyr_item_mode_b_offset = 15,
    ka_isp_vyr_item_count_a_offset = 16,
    ka_isp_vyr_item_count_b_offset = 20,
    ka_isp_vyr_item_value_count_offset = 24,
    ka_isp_vyr_item_value_type_offset = 26,
    ka_isp_vyr_item_header_size = 28,
};

// The header fields of one item, read from the binary.
struct ka_isp_vyr_tuning_item
{
    uint32_t size;
    uint32_t uuid;
    uint8_t selector_a;
    uint8_t selector_b;
    uint8_t mode_a;
    uint8_t mode_b;
    uint32_t count_a;
    uint32_t count_b;
    uint16_t value_count;
    uint16_t value_type;
};

// Four pointers into the tuning binary: the item header, its first axis, its second axis and its values. The
// axes and values are not aligned; they are read byte-wise.
struct ka_isp_vyr_tuning_item_ref
{
    const uint8_t *header;
    const uint8_t *axis_a;
    const uint8_t *axis_b;
    const uint8_t *values;
};

struct ka_isp_vyr_tuning_entry
{
    uint32_t record_id;
    uint32_t item_count;
    ka_isp_vyr_tuning_item_ref items[ka_isp_vyr_tuning_item_max];
};

struct ka_isp_vyr_tuning_bank
{
    uint32_t entry_count;
    ka_isp_vyr_tuning_entry entries[ka_isp_vyr_tuning_entry_max];
};

struct ka_isp_vyr_tuning_item_list
{
    uint32_t count;
    ka_isp_vyr_tuning_item_ref items[ka_isp_vyr_tuning_item_max];
};

// The last payload of one radial shading model, with whether it holds one.
template <uint32_t N> struct ka_isp_vyr_fit_cache
{
    uint8_t payload[N];
    uint8_t valid;
};

// Stream geometry of the last run, handed to the distortion, flow and scaler kernels (direct input 11).
struct ka_isp_vyr_stream_info
{
    uint32_t valid;
    uint8_t crop[104];
    uint32_t sensor_width;
    uint32_t sensor_height;
    uint64_t sensor_reserved;
    float sensor_ratio;
    uint32_t gdc_in_width;
    uint32_t gdc_in_height;
    uint32_t gdc_crop_x;
    uint32_t gdc_crop_y;
    float gdc_history_ratio;
    uint32_t gdc_out_width;
    uint32_t gdc_out_height;
    uint64_t gdc_reserved;
    float gdc_ratio;
    uint32_t ofa_out_width;
    uint32_t ofa_out_height;
    uint32_t ofa_crop_x;
    uint32_t ofa_crop_y;
    float scaler_ratio;
};

// What the call-rate check of the next run compares with: the inputs of the last run that completed.
struct ka_isp_vyr_compared_inputs
{
    uint32_t noise_level;
    int32_t noise_strength;
    uint32_t sharpening_level;
    int32_t sharpening_strength;
    int8_t manual[4];
    uint32_t effect;
    float isp_digital_gain;
    float gbce[3];
    const void *exposures;
    const void *exposure_params;
    int32_t sensor_settings_id;
    uint32_t cct;
};

struct ka_isp_vyr_context
{
    uint32_t tuning_bank_count;
    ka_isp_vyr_tuning_bank tuning_banks[ka_isp_vyr_tuning_bank_max];
    float tuning_scratch[ka_isp_vyr_tuning_scratch_floats];
    ka_isp_vyr_tuning_item_list tuning_items;
    const ka_cmc *cmc;
    uint8_t *input_buffer;
    uint32_t input_buffer_capacity;
    ka_pal_handle *pal;
    ka_isp_vyr_stats_state *stats_state;
    uint32_t run_count;
    uint64_t reserved;
    char *identifier;
    int32_t zeb_version;
    uint8_t has_colour_pattern;
    ka_isp_vyr_fit_cache<72> fit_cache_bnlm;
    ka_isp_vyr_fit_cache<52> fit_cache_vcud;
    ka_isp_vyr_fit_cache<52> fit_cache_xnr4;
    uint32_t tnr7_sizes[4];
    ka_pal_kernel_error kernel_errors[ka_isp_vyr_kernel_error_max];
    uint32_t kernel_error_count;
    void *direct_inputs[ka_pal_direct_input_count];
    uint64_t last_timestamp;
    uint32_t last_run_kernel_count;
    ka_isp_vyr_run_kernels *last_run_kernels;
    uint8_t awb_stats_resolution[48];
    // What the last tuning parse answered: 0, 4 (a table was full) or 8 (a malformed or too new record); the
    // caller is never told, the log is.
    ka_err tuning_parse_result;
    char identifier_storage[ka_isp_vyr_identifier_length + 1];
    alignas(8) uint8_t input_storage[ka_isp_vyr_input_buffer_size];
    ka_isp_vyr_stream_info stream_info;
    ka_isp_vyr_compared_inputs last_inputs;
    uint32_t input_used; // bytes of input records the last run handed to the parameter layer
};

// The context, or null when its allocation fails. Tuning binary and characterisation may be null; both must
// stay valid until the next re-configuration or the destruction, as the tables point into the binary.
ka_isp_vyr_context *ka_isp_vyr_create(const ka_binary_data *tuning, const ka_cmc *cmc, uint32_t grid_width,
                                      uint32_t grid_height, uint32_t exposure_count, uint64_t reserved);
// Null accepted.
void ka_isp_vyr_destroy(ka_isp_vyr_context *context);
// 32 when any argument is null (nothing changes), else 0. A binary that is rejected leaves no tuning tables.
ka_err ka_isp_vyr_reconfigure(ka_isp_vyr_context *context, const ka_binary_data *tuning, const ka_cmc *cmc);
const char *ka_isp_vyr_get_version();
// The input-record buffer and its capacity; the 22 direct inputs and their 176 bytes: 0, or 32 for a null argument.
ka_err ka_isp_vyr_get_input_buffer(const ka_isp_vyr_context *context, ka_binary_data *buffer);
ka_err ka_isp_vyr_get_direct_inputs(ka_isp_vyr_context *context, ka_binary_data *inputs);
// The kernel errors of the last parameter-layer run and their count, when both outputs are given.
void ka_isp_vyr_get_kernel_errors(ka_isp_vyr_context *context, ka_pal_kernel_error **errors, uint32_t *count);

// The items of the first entry with the record id in the bank into tuning_items: 0; 32 for a bank not in use
// (or no context); 8 when the bank has no such entry. The list is emptied first in every case.
ka_err ka_isp_vyr_collect_tuning_items(ka_isp_vyr_context *context, uint32_t record_id, uint32_t bank);
// The first item of the list whose header carries the uuid, or null.
const ka_isp_vyr_tuning_item_ref *ka_isp_vyr_find_tuning_item(const ka_isp_vyr_tuning_item_list *list, uint32_t uuid);
ka_isp_vyr_tuning_item ka_isp_vyr_read_tuning_item(const uint8_t *header);

// Values that the 10,000-float scratch must hold to interpolate the item: both axes count at least one point.
uint64_t ka_isp_vyr_tuning_item_block(const ka_isp_vyr_tuning_item &item);

// The statistics work area for a W x H grid and E exposures (with its PDAF state and colour counts), or null
// when the allocation fails or the grid is wider or taller than 65,535 cells. Freed with
// ka_isp_vyr_destroy_stats_state.
ka_isp_vyr_stats_state *ka_isp_vyr_create_stats_state(const ka_cmc *cmc, uint32_t grid_width, uint32_t grid_height,
                                                      uint32_t exposure_count);
void ka_isp_vyr_destroy_stats_state(ka_isp_vyr_stats_state *state);
// Null when W or H is 0 or the allocation fails.
ka_isp_vyr_pdaf_state *ka_isp_vyr_create_pdaf_state(const ka_cmc *cmc, uint32_t grid_width, uint32_t grid_height);
void ka_isp_vyr_tune_pdaf_state(ka_isp_vyr_pdaf_state *state, const ka_cmc *cmc);
// Clears the eight counts, then counts the colour index of each of the 16 pattern positions: 0; 32 without a
// characterisation or colour-filter record; the colour-order error (64) for a code without a pattern.
ka_err ka_isp_vyr_count_pattern_colours(const ka_cmc *cmc, uint8_t counts[8]);
