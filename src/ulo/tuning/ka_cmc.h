// Camera-module characterisation: the parsed form of the tuning binary's records 1 to 63 and 722.
#pragma once

#include "ulo/core/ka_ulo_core.h"

#include <cstddef>
#include <cstdint>

// Gain stages (record 34, or built from records 19 and 20), in the sensor's order.
struct ka_cmc_gain_segment
{
    float lowest_gain;
    float highest_gain; // the segment holds [lowest, highest)
    uint32_t lowest_code;
    uint32_t highest_code;
    uint32_t code_step;
    int16_t m0, c0, m1, c1; // gain = (m0 * code + c0) / (m1 * code + c1)
    uint32_t reserved;
};
static_assert(sizeof(ka_cmc_gain_segment) == 32);

struct ka_cmc_gain_pair
{
    float gain;
    uint32_t code;
};

struct ka_cmc_gain_fixed_point
{
    uint16_t lowest_code;
    uint16_t highest_code;
    uint16_t code_step;
    uint16_t frac_bits; // gain = code / 2^(low byte)
};

enum : uint32_t
{
    ka_cmc_gain_table_segments = 1,
    ka_cmc_gain_table_pairs = 2,
    ka_cmc_gain_table_fixed_point = 3,
};

enum : uint32_t
{
    ka_cmc_stage_analog = 0,
    ka_cmc_stage_digital = 1,
};

struct ka_cmc_gain_stage
{
    uint32_t stage_kind;
    uint32_t table_kind;
    uint32_t num_segments;
    uint32_t num_pairs;
    ka_cmc_gain_segment *segments;
    ka_cmc_gain_pair *pairs;
    ka_cmc_gain_fixed_point *fixed_point;
};
static_assert(sizeof(ka_cmc_gain_stage) == 40);

struct ka_cmc_gain_stages
{
    ka_mkn_record_header header;
    uint32_t num_stages;
    ka_cmc_gain_stage *stages;
};
static_assert(offsetof(ka_cmc_gain_stages, num_stages) == 8);
static_assert(offsetof(ka_cmc_gain_stages, stages) == 16);

// Record 31 (or record 3 converted): black levels by exposure, entries in rising exposure order.
struct ka_cmc_black_level_entry
{
    uint32_t exposure_key;
    float exposure_product;
    float levels[16]; // 4x4 pattern order, row-major
};
static_assert(sizeof(ka_cmc_black_level_entry) == 72);
static_assert(offsetof(ka_cmc_black_level_entry, levels) == 8);

struct ka_cmc_black_level
{
    ka_mkn_record_header header;
    uint32_t num_entries;
    ka_cmc_black_level_entry *entries; // relocated into the record
};
static_assert(offsetof(ka_cmc_black_level, num_entries) == 8);
static_assert(offsetof(ka_cmc_black_level, entries) == 16);
static_assert(sizeof(ka_cmc_black_level) == 24);

// Raw record offsets the exposure helpers read.
constexpr uint32_t ka_cmc_sensitivity_base_offset = 8;        // record 7: u16 ISO at gain 1.0
constexpr uint32_t ka_cmc_limits_coarse_max_offset = 12;      // record 23: u32 largest coarse time, lines
constexpr uint32_t ka_cmc_limits_line_length_max_offset = 20; // record 23: u32 largest line length

struct ka_cmc_key_value
{
    const char *key;
    const char *value;
};

// Record 2, the first 36 bytes of the record as its version carries them.
struct ka_cmc_color_filter_record
{
    ka_mkn_record_header header;
    uint16_t sensor_width;
    uint16_t sensor_height;
    uint16_t param_a;
    uint16_t color_order;
    uint16_t param_b;
    uint8_t pattern[16]; // 4x4 colour pattern, row-major
    uint16_t param_c;
};
static_assert(sizeof(ka_cmc_color_filter_record) == 36);

// Record 26.
struct ka_cmc_exposure_ratios
{
    ka_mkn_record_header header;
    float lowest_ratio;
    float highest_ratio;
    float first_last[6]; // lowest and highest ratio of time, analog gain, digital gain
    float neighbours[6];
};
static_assert(sizeof(ka_cmc_exposure_ratios) == 64);

struct ka_cmc_side_data
{
    uint32_t value;
    uint32_t count; // at most 16
    uint64_t values[16];
};
static_assert(sizeof(ka_cmc_side_data) == 136);

// Lens shading (record 28, or record 10 converted) and shading grids (record 33, or record 11 converted): per
// light a head and one grid pointer per 4x4 pattern position (row-major, null without a channel), each grid
// width x height u16 gains. Both forms own their grids.
struct ka_cmc_shading_light
{
    uint32_t light_id;
    float chromaticity[2];
    float cie_xy[2];
    uint16_t fraction; // 16 - the record's fraction bits (12 for the legacy records)
    uint16_t index;    // shading grids only: the light's index, counted from 1
    uint16_t *grids[16];
};

struct ka_cmc_lens_shading
{
    int8_t channel_map[16]; // per pattern position the light's grid, negative for none
    uint16_t num_lights;
    uint16_t reserved;
    uint16_t width;
    uint16_t height;
    ka_cmc_shading_light *lights;
};
typedef ka_cmc_lens_shading ka_cmc_shading_grids;

// Record 22, every list checked against the record; pointers into the record copy, which the form owns.
// Entries are {u16 id, two planes of width x height u32}; list entries {four u32, the fourth being the number
// of u32 values that follow}.
struct ka_cmc_record_22
{
    uint8_t *record;
    uint16_t width;
    uint16_t height;
    uint32_t value;
    uint16_t num_entries;
    const uint8_t *entries;
    uint32_t block_value; // version 101 on
    uint32_t num_blocks;
    const uint8_t *blocks; // num_blocks blocks of 1040 bytes
    const uint8_t *table;  // the first 1024 bytes of the closing block
    uint32_t table_values[4];
    uint32_t list_value; // version 102 on
    uint32_t num_list_entries;
    const uint8_t *list;
    const uint8_t *list_tail; // num_list_entries x 24 bytes
};

// Record 15's light-source regions: per entry its 8 leading bytes, the u16 and the point count, and its
// points (Q8) inside the record copy.
struct ka_cmc_light_source_region
{
    uint8_t head[8];
    uint16_t value;
    uint16_t num_points;
    const uint16_t *x;
    const uint16_t *y;
};

struct ka_cmc_light_source_list
{
    uint16_t num_entries;
    ka_cmc_light_source_region *entries;
};

// Record 24; one allocation holding the entries and copies of their outline points.
struct ka_cmc_flash_entry
{
    uint8_t head[16]; // second u16: point count; u16 2 to 5: the first and second point (Q10)
    const uint32_t *points;
};

struct ka_cmc_flashes
{
    uint8_t head[16]; // the record's first 16 bytes; flash count at 14
    uint32_t num_flashes;
    ka_cmc_flash_entry *flashes;
};

// Record 25: per entry a pointer into the record copy, its first 36-byte block copied, and its m blocks.
struct ka_cmc_record_25_entry
{
    const uint8_t *entry;
    uint8_t block[36];
    const uint8_t *blocks;
};

// Record 27: per light a copy of its descriptor and its planes (at most three) inside the record copy.
struct ka_cmc_light_grid
{
    uint8_t *descriptor; // u32 light-source id, two f32 chromaticity, two words
    const uint16_t *planes;
};

struct ka_cmc_light_grids
{
    uint8_t *record;
    uint16_t num_lights;
    uint16_t num_planes;
    uint16_t width;
    uint16_t height;
    ka_cmc_light_grid *lights;
    const uint8_t *tail; // version 101 on: 16 bytes per light
};

struct ka_cmc_record_29
{
    uint8_t head[16];
    uint32_t value;
    uint32_t *planes; // four planes of width x height, copied
    uint32_t *plane_2;
    uint32_t *plane_3;
    uint32_t *plane_4;
};

// Record 30: the record's first 32 bytes (entry count at 16, grid width and height at 22 and 24, table
// columns and rows at 26 and 28), copies of its 6-byte entries, its grid (widened to u32) and its table.
struct ka_cmc_record_30
{
    uint8_t head[32];
    uint8_t *entries;
    uint32_t *grid;
    uint32_t *table;
};
static_assert(sizeof(ka_cmc_record_30) == 56);
// The phase-detection layout as the parameter layer receives it.
using ka_cmc_pdaf_layout = ka_cmc_record_30;

struct ka_cmc_record_35
{
    ka_mkn_record_header header;
    uint8_t value_a;
    uint32_t value_b;
    uint8_t count;
    const void *tables[3]; // form a: u16 [n + 1], u32 [n + 1], u32 [n]; form b: u32 [n + 1], u16 [n + 1], u16 [n]
};
static_assert(sizeof(ka_cmc_record_35) == 48);

struct ka_cmc_record_36
{
    ka_mkn_record_header header;
    uint8_t value_a;
    uint16_t value_b;
    uint8_t value_c;
    uint8_t value_d;
    uint8_t count;
    uint16_t *values_16;
    uint32_t *values_32;
};

struct ka_cmc_record_38
{
    ka_mkn_record_header header;
    uint8_t value;
    uint8_t count;
    uint32_t *table_a;
    uint32_t *table_b;
};

// Raw records are private copies owned by the object; relocated records are copies whose offsets became
// addresses into themselves.
struct ka_cmc
{
    uint8_t *general; // 1
    const char *name;
    uint16_t num_key_values;
    ka_cmc_key_value *key_values;
    ka_cmc_color_filter_record *color_filter; // 2
    uint8_t *record_5;
    uint8_t *record_6;
    const uint16_t *record_6_values;
    uint8_t *sensitivity; // 7
    uint8_t *record_8;
    uint8_t *record_9; // relocated
    uint8_t *lsc_v1;   // 10
    const uint8_t *lsc_v1_lights;
    const uint8_t *lsc_v1_light_xy;
    uint8_t *optomechanics; // 13
    uint16_t *optomechanics_positions;
    uint16_t optomechanics_params[4];
    uint8_t *record_14;
    const uint8_t *record_14_entries;
    uint8_t *light_sources; // 15
    ka_cmc_light_source_list *light_source_list;
    const uint8_t *light_chromaticity;
    const uint8_t *light_table_b;
    const uint8_t *light_table_c;
    const uint8_t *light_table_d;
    uint8_t *flash; // 16
    const uint8_t *flash_outline;
    uint8_t *nvm_info; // 17
    const uint8_t *nvm_info_tail;
    uint8_t *color_matrices; // 18
    const uint8_t *color_matrix_entries;
    const uint8_t *color_matrix_tail;
    uint8_t *analog_gain; // 19
    const uint8_t *analog_gain_segments;
    const uint8_t *analog_gain_pairs;
    uint8_t *digital_gain; // 20
    const uint8_t *digital_gain_kind;
    const uint8_t *digital_gain_pairs;
    ka_cmc_record_22 *record_22;
    uint8_t *integration_limits;   // 23
    ka_cmc_flashes *flashes;       // 24
    uint8_t *embedded_data_fields; // 21
    uint8_t *record_25;
    const uint8_t *record_25_values;
    ka_cmc_record_25_entry *record_25_entries;
    ka_cmc_exposure_ratios *exposure_ratios; // 26
    ka_cmc_light_grids *light_grids;         // 27
    ka_cmc_record_30 *record_30;
    ka_cmc_record_29 *record_29;
    ka_cmc_lens_shading *lens_shading;   // 28 (or 10)
    uint8_t *black_level;                // 31, relocated: the layout of ka_cmc_black_level
    uint8_t *image_circle;               // 32, relocated
    ka_cmc_shading_grids *shading_grids; // 33 (or 11)
    ka_cmc_gain_stages *gain_stages;     // 34 relocated, or built from 19 and 20
    ka_cmc_record_35 *record_35_b;
    ka_cmc_record_35 *record_35_a;
    ka_cmc_record_36 *record_36;
    uint8_t *record_37;
    ka_cmc_record_38 *record_38;
    ka_cmc_side_data *side_data; // 722
    const ka_binary_data *tuning_binary;
};

ka_cmc *ka_cmc_parser_init(const ka_binary_data *tuning, const ka_binary_data *nvm);
void ka_cmc_parser_deinit(ka_cmc *cmc);
void ka_cmc_read_side_data(const ka_binary_data *tuning, ka_cmc *cmc);
// The record's size comes from its header; its relocation trailer must lie inside it.
ka_err ka_cmc_record_relocate(uint8_t *record);
ka_err ka_ulo_binary_relocate(ka_binary_data *binary);
uint32_t ka_cmc_word_sum(const void *bytes, uint64_t length);

// The module's own white-point curve in the (R/G, B/G) plane, y = a + d * (x + b)^c.
struct ka_cmc_locus_curve
{
    float a;
    float b;
    float c;
    float d;
};
// Record 8 carries the curve as four f32 at offsets 8 to 23. False, with out untouched, without the record, for
// a record too short to hold them or for a value that is not finite.
bool ka_cmc_read_locus_curve(const ka_cmc *cmc, ka_cmc_locus_curve *out);
