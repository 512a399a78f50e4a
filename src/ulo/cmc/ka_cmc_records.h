// Records of the parsed camera-module characterisation that other libraries read: the colour-filter record's
// compact view and the two curve objects built from the sensor's companding record.
#pragma once

#include "imath/ka_ulo_color_order.h"
#include "ulo/tuning/ka_cmc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The colour-order routines' compact view of the characterisation's colour-filter record (record 2, the 36-byte
// `ka_cmc_color_filter_record` the ISP-control run hands the kernels): its colour-order code and 4 x 4 pattern. A
// null record gives the empty view.
inline ka_ulo_cfa_record ka_cmc_cfa_view(const ka_cmc_color_filter_record *record)
{
    ka_ulo_cfa_record cfa{};
    if (record != nullptr)
    {
        cfa.color_order = record->color_order;
        std::memcpy(cfa.pattern, record->pattern, sizeof cfa.pattern);
    }
    return cfa;
}

// One curve object of the companding record. The compand object has x u32[segment_count + 1], y
// u16[segment_count + 1] and slope u16[segment_count]; the decompand object x u16, y u32 and slope u32 with the
// same counts. Both take enabled, curve_offset and segment_count from the one record.
struct ka_cmc_compand_curve
{
    const void *record; // the source record
    uint8_t enabled;
    int32_t curve_offset;
    uint8_t segment_count;
    const void *x;
    const void *y;
    const void *slope;
};

// The sensor's own decompanding curve (run-time word 13): n knots of u16 companded input and u32 linear output.
// Bytes 0-7 are the record header.
struct direct_cmc_parsed_sensor_decompand
{
    uint8_t header[8];
    uint8_t enabled;
    uint8_t reserved_9;
    uint16_t pedestal;
    uint8_t input_bits;
    uint8_t output_bits;
    uint8_t knot_count;
    uint8_t reserved_15;
    const uint16_t *input_knots;
    const uint32_t *output_knots;
};
static_assert(offsetof(direct_cmc_parsed_sensor_decompand, pedestal) == 10);
static_assert(offsetof(direct_cmc_parsed_sensor_decompand, knot_count) == 14);
static_assert(offsetof(direct_cmc_parsed_sensor_decompand, input_knots) == 16);
static_assert(offsetof(direct_cmc_parsed_sensor_decompand, output_knots) == 24);

// The characterisation's compression curve (word 14): m segments over m + 1 u32 knots, each with a u16 start value
// and a u16 slope with 14 fraction bits.
struct direct_cmc_parsed_pwl_compression
{
    uint8_t header[8];
    uint8_t enabled;
    uint8_t reserved_9[7];
    uint8_t segment_count;
    uint8_t reserved_17[7];
    const uint32_t *knots;
    const uint16_t *segment_start;
    const uint16_t *slope;
};
static_assert(offsetof(direct_cmc_parsed_pwl_compression, segment_count) == 16);
static_assert(offsetof(direct_cmc_parsed_pwl_compression, knots) == 24);
static_assert(offsetof(direct_cmc_parsed_pwl_compression, segment_start) == 32);
static_assert(offsetof(direct_cmc_parsed_pwl_compression, slope) == 40);

// The characterisation's linearization curve (word 19): i32 input knots and u32 output knots.
struct direct_cmc_parsed_linearization
{
    uint8_t header[8];
    uint8_t enabled;
    uint8_t knot_count;
    uint8_t reserved_10[6];
    const int32_t *input_knots;
    const uint32_t *output_knots;
};
static_assert(offsetof(direct_cmc_parsed_linearization, knot_count) == 9);
static_assert(offsetof(direct_cmc_parsed_linearization, input_knots) == 16);
static_assert(offsetof(direct_cmc_parsed_linearization, output_knots) == 24);

// The phase-detection pixel description: where the repeating block of phase-detection pixels starts, its size,
// and one entry per pixel {x in block, y in block, type}. Types 0 and 1 are the two phase halves; others are
// ignored by the layout analysis.
struct ka_cmc_pdaf_pixel
{
    uint16_t x;
    uint16_t y;
    uint16_t type;
};
static_assert(sizeof(ka_cmc_pdaf_pixel) == 6);

struct ka_cmc_pdaf_pixel_record
{
    uint8_t header[12];
    uint16_t start_x;
    uint16_t start_y;
    uint16_t pixel_count;
    uint16_t block_width;
    uint16_t block_height;
    uint8_t reserved[10];
    const ka_cmc_pdaf_pixel *pixels;
};
static_assert(offsetof(ka_cmc_pdaf_pixel_record, start_x) == 12);
static_assert(offsetof(ka_cmc_pdaf_pixel_record, pixel_count) == 16);
static_assert(offsetof(ka_cmc_pdaf_pixel_record, block_height) == 20);
static_assert(offsetof(ka_cmc_pdaf_pixel_record, pixels) == 32);
// The defect-pixel kernels know the record by this name.
using ka_cmc_dpc_record = ka_cmc_pdaf_pixel_record;

// Byte offsets of the colour-filter record as the characterisation parser hands it to the parameter layer: u16
// sensor width and height, u16 colour-order code, and one byte per pixel of the 4 x 4 cell (for sensors that
// interleave exposures, the pixel's exposure index).
inline constexpr uint32_t ka_cmc_color_filter_width_at = 8;
inline constexpr uint32_t ka_cmc_color_filter_height_at = 10;
inline constexpr uint32_t ka_cmc_color_filter_order_at = 14;
inline constexpr uint32_t ka_cmc_color_filter_cell_at = 18;

// The module's lens distortion as the characterisation parser hands it on. Mode 1 gives a 256-entry table (260
// words: one word, 256 table words in Q16, centre x and y in pixels, an aspect word); mode 2 a distortion curve:
// radius per angle step, equally spaced from 0 to the maximum angle.
struct direct_cmc_distortion_curve
{
    float scale;
    float max_angle; // degrees
    uint32_t lut_mode;
    int32_t num_points;
    const float *points;
};

struct direct_cmc_parsed_geometric_distortion2
{
    uint32_t gdc_mode;
    const uint32_t *table; // mode 1: 260 words
    float fov;             // degrees
    const direct_cmc_distortion_curve *curve;
    // p0, p1 the principal-point offsets; the sensor 2 x 2 matrix is (p2, p4, -p5, -p3); the lens-distortion
    // aspect ratio p3 / p2.
    const float *optical;
};

// The module's focus calibration (characterisation element 17), as far as the parameter layer reads it: the
// orientation the module was calibrated in, the focal length in 1/100 mm, the actuator-code offsets between
// orientations, two lens displacements in micrometres and the actuator codes measured at them.
struct ka_cmc_optics_record
{
    uint8_t header[9];
    uint8_t calibration_orientation;
    uint8_t reserved_10[4];
    uint16_t focal_length;
    uint8_t reserved_16[8];
    uint16_t orientation_offset[2];
    uint8_t reserved_28[14];
    uint16_t lens_displacement[2];
    uint8_t reserved_46[6];
    int16_t actuator_code[2];
};
static_assert(offsetof(ka_cmc_optics_record, calibration_orientation) == 9);
static_assert(offsetof(ka_cmc_optics_record, focal_length) == 14);
static_assert(offsetof(ka_cmc_optics_record, orientation_offset) == 24);
static_assert(offsetof(ka_cmc_optics_record, lens_displacement) == 42);
static_assert(offsetof(ka_cmc_optics_record, actuator_code) == 52);
static_assert(sizeof(ka_cmc_optics_record) == 56);

// The module size record: u16 words 4 and 5 are the calibration image's width and height.
struct ka_cmc_module_size_record
{
    uint16_t words[4];
    uint16_t calibration_width;
    uint16_t calibration_height;
};
static_assert(offsetof(ka_cmc_module_size_record, calibration_width) == 8);

// The module's lateral chromatic aberration measurement: the optical centre, a grid of gw x gh nodes spaced sx by
// sy pixels from the image origin, and for each node the blue and the red displacement, row-major f32 grids.
struct ka_cmc_lca_record
{
    uint8_t header[8];
    uint16_t center_x;
    uint16_t center_y;
    uint16_t grid_width;
    uint16_t grid_height;
    uint16_t spacing_x;
    uint16_t spacing_y;
    uint8_t reserved[4];
    const float *blue_x;
    const float *blue_y;
    const float *red_x;
    const float *red_y;
};
static_assert(offsetof(ka_cmc_lca_record, center_x) == 8);
static_assert(offsetof(ka_cmc_lca_record, spacing_y) == 18);
static_assert(offsetof(ka_cmc_lca_record, blue_x) == 24);
static_assert(offsetof(ka_cmc_lca_record, red_y) == 48);
