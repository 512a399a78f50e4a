// Camera-module NVM calibration: the standard binary, its parsed form, and the conversion of vendor layouts
// into the standard binary.
#pragma once

#include "ulo/core/ka_ulo_core.h"

#include <platform/types.h>

#include <cstdint>
#include <cstdio>

// One table per light source. The void pointers carry no element size, so lsc_frac_bits must be
// looked at before a grid is cast: 8 means one-byte elements, 9 means two-byte elements.
struct ka_nvm_lsc_table
{
    uint8_t lsc_frac_bits;
    // Four grids of lsc_width x lsc_height elements, channel 0 first; u8 elements for frac bits up to 8, else u16.
    void *grids[4];
};

// Neither pointer carries a length; both grids have pdaf_ps_knots_width x pdaf_ps_knots_height
// values, taken from the enclosing ka_nvm_pdaf.
struct ka_nvm_pdaf_gain_pair
{
    uint16_t *first;
    uint16_t *second;
};

struct ka_nvm_pdaf
{
    uint8_t pdaf_ps_sensor_modes;
    uint8_t pdaf_ps_knots_width;
    uint8_t pdaf_ps_knots_height;
    uint8_t pdaf_ps_frac_bits;
    ka_nvm_pdaf_gain_pair *ps_gains; // one pair per sensor mode
    uint8_t pdaf_dlom_knots_width;
    uint8_t pdaf_dlom_knots_heigth;
    uint8_t pdaf_dlom_knots_frac_bits;
    // One value per knot, pdaf_dlom_knots_width x pdaf_dlom_knots_heigth in all; the converter
    // widens 16-bit vendor values to fill it.
    uint32_t *dlom; // null when the binary held the short form
};

struct ka_nvm_closed_loop
{
    uint8_t closed_loop_hall_offset_vert;
    uint8_t closed_loop_hall_bias_horz;
    uint16_t closed_loop_hall_min;
    uint16_t closed_loop_hall_max;
};
// Two one-byte fields followed by two 16-bit fields take 6 bytes with no padding; a reordered or
// added field that changes the size stops the build here.
static_assert(sizeof(ka_nvm_closed_loop) == 6);

// Plain pointers whose lengths sit in sibling fields: n_pos sizes the four AF arrays, while
// num_lights sizes cie_x, cie_y, lsc and each AWB channel. A count and its arrays have to change
// together.
struct ka_nvm
{
    uint8_t major_version;
    uint8_t minor_version;
    uint8_t n_pos;
    uint8_t vcm_lps_bits;
    uint8_t vcm_bits;
    int16_t *vcm_af_near;
    int16_t *vcm_af_far;
    int16_t *vcm_af_start;
    int16_t *vcm_af_end;
    uint8_t num_lights;
    uint8_t *cie_x;
    uint8_t *cie_y;
    uint8_t lsc_width;
    uint8_t lsc_height;
    ka_nvm_lsc_table *lsc;
    uint16_t *awb_sensitivities[4];
    // Non-zero goes with a filled pdaf pointer; the converter sets the pointer to null when this
    // is 0, and treats closed_loop_vcm_present and closed_loop the same way.
    uint8_t pdaf_data_present;
    ka_nvm_pdaf *pdaf;
    uint8_t closed_loop_vcm_present;
    ka_nvm_closed_loop *closed_loop;
    uint16_t crc;
};

// Parse statuses (the parser's own numbering).
enum : int32_t
{
    // These numbers overlap with the conversion statuses but differ in meaning: 2 is short data
    // here and no data there, so a status must be read against the function that returned it.
    ka_nvm_ok = 0,
    ka_nvm_no_memory = 1,
    ka_nvm_short_data = 2,
    ka_nvm_bad_orientations = 3,
    ka_nvm_bad_shading = 4,
    ka_nvm_bad_awb = 5,
    ka_nvm_bad_crc = 6,
    ka_nvm_bad_version = 9,
    ka_nvm_bad_pdaf = 10,
};

uint16_t ka_nvm_crc16(const void *bytes, uint64_t length);

int32_t ka_nvm_parse(const ka_binary_data *binary, ka_nvm **out);
void ka_nvm_free(ka_nvm *nvm);
ka_binary_data *ka_nvm_serialize(const ka_nvm *nvm);
void ka_nvm_free_binary(ka_binary_data *binary);

// ---------------------------------------------------------------------------------------------------------------
// Vendor layouts.

enum ka_nvm_layout : int32_t
{
    // The numbers matter, not just the names: layouts travel as int32_t and some converter code
    // compares them with literal values, so existing entries must keep theirs.
    ka_nvm_layout_unknown = 0,
    ka_nvm_layout_otp = 1,
    ka_nvm_layout_standard = 2,
    ka_nvm_layout_kiv_ov8835 = 3,
    ka_nvm_layout_kiv_ar0330 = 4,
    ka_nvm_layout_kiv_mn34150 = 5,
    ka_nvm_layout_pyx_6 = 6,
    ka_nvm_layout_pyx_7 = 7,
    ka_nvm_layout_samsung_8 = 8,
    ka_nvm_layout_samsung_9 = 9,
    ka_nvm_layout_pyx_10 = 10,
    ka_nvm_layout_hux_11 = 11,
    ka_nvm_layout_hux_12 = 12,
    ka_nvm_layout_vob = 13,
    ka_nvm_layout_yix = 14,
};

// Conversion statuses (the converter's own numbering).
enum : int32_t
{
    ka_nvm_convert_ok = 0,
    ka_nvm_convert_no_memory = 1,
    ka_nvm_convert_no_data = 2,
    // The first AF values are neither in rising nor in falling order.
    ka_nvm_convert_not_monotonic = 3,
    ka_nvm_convert_bad_checksum = 6,
    // The input needs no conversion: no binary is produced, yet for the standard layout the AF
    // positions are filled in.
    ka_nvm_convert_not_needed = 7,
    // Besides truncated input, this also covers sizes and fraction bits that a converter cannot
    // accept.
    ka_nvm_convert_too_short = 8,
    ka_nvm_convert_unknown = 9,
};

ka_nvm_layout ka_nvm_detect_layout(const ka_binary_data *nvm, const GUID *module_guid, const char *hardware_id);
// On success *out holds a new binary to be released with ka_nvm_convert_free. The af,
// identification and dump_path arguments may be null.
int32_t ka_nvm_convert(const GUID *module_guid, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4],
                       char *identification, const char *dump_path, const char *hardware_id);
int32_t ka_nvm_convert_by_sensor(const char *sensor_name, const ka_binary_data *nvm, ka_binary_data **out,
                                 uint16_t af[4], char *identification, const char *dump_path);
int32_t ka_nvm_convert_layout(int32_t layout, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4],
                              char *identification, const char *dump_path);
int32_t ka_nvm_convert_dispatch(int32_t layout, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4],
                                char *identification, FILE *dump);
int32_t ka_nvm_convert_kiv(int32_t layout, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4],
                           char *identification, FILE *dump);
int32_t ka_nvm_convert_vob(int32_t layout, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4], FILE *dump);
int32_t ka_nvm_convert_samsung(int32_t layout, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4],
                               FILE *dump);
int32_t ka_nvm_convert_pyx(int32_t layout, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4], FILE *dump);
void ka_nvm_convert_free(ka_binary_data *binary);
int32_t ka_nvm_get_af_positions(const ka_binary_data *nvm, uint16_t af[4]);
int32_t ka_nvm_convert_overflow_code();
