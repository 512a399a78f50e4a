// The simulated module's characterisation records, written on the ULOB writer from a readable source file.
#pragma once

#include "sim/sensormodel/sim_sensor_latch.h"
#include "sim/ulob/sim_ulob_writer.h"

#include <array>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim
{
struct CmcEmbeddedField
{
    uint8_t kind; // 0 fine, 1 coarse, 2 analog code, 3 digital code, 28 frame length, 29 line length
    uint8_t line;
    uint32_t byte;
    uint8_t bytes; // big-endian register bytes
};

// A light source of the characterisation; its colour comes from the spectral model.
struct CmcLight
{
    std::string name;
    uint16_t id = 0;
    std::string kind; // blackbody, daylight or f2
    double kelvin = 0;
    double corner_gain[4] = {}; // lens shading at the very corner, Gr R B Gb
    // The module calibration's light (counted from 1) that measured this light's shading; 0: the light of the same
    // position.
    uint16_t nvm_light = 0;
};

struct CmcBlackLevel
{
    uint32_t key = 0;
    double product = 0;
    double levels[4] = {}; // Gr R B Gb
};

struct CmcSource
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> key_values;
    uint16_t width = 0, height = 0, color_order = 0, bits = 0;
    uint8_t pattern[16] = {};
    uint16_t base_iso = 0;
    double analog_min_gain = 1, analog_max_gain = 1;
    uint32_t analog_min_code = 0, analog_max_code = 0, analog_step = 1;
    int16_t m0 = 0, c0 = 0, m1 = 0, c1 = 0;
    uint16_t digital_min_code = 0, digital_max_code = 0, digital_step = 1, digital_frac_bits = 0;
    uint32_t coarse_max = 0, line_length_max = 0;
    float ratio_lowest = 1, ratio_highest = 1;
    // The lowest and highest analog and digital gain ratios between the exposures (1, 1: equal gains).
    float analog_ratio[2] = {1, 1}, digital_ratio[2] = {1, 1};
    std::vector<uint16_t> positions;
    uint16_t optics_param = 0, optics_hyper = 0, optics_near = 0;
    // Lens focal length (1/100 mm), pixel sizes (1/100 um) and the pixel array the optics record describes.
    uint16_t focal_length = 0, pixel_height = 0, pixel_width = 0, pixel_columns = 0, pixel_rows = 0;
    // The focus calibration of the optics record: the orientation it was measured in, the actuator-code offsets
    // between orientations, two lens displacements (um) and the codes measured at them; the focus builders'
    // distance marks (um), adjustment mode, actuator range end and lens offset.
    uint8_t calibration_orientation = 0, focus_mode = 0;
    uint16_t orientation_offsets[2] = {}, displacement[2] = {};
    int16_t displacement_code[2] = {};
    uint16_t focus_marks[8] = {};
    int32_t range_end = 0, range_limit = 0;
    // The phase-detection sensor's gain (positions per trial shift); 0 without phase detection.
    uint32_t pdaf_gain = 0;
    // The statistics mask: the image circle about the pixel array's centre (radius in array pixels; 0 without a
    // mask) and the mask grid it is drawn on, cells outside the circle masked.
    uint16_t mask_width = 0, mask_height = 0;
    uint32_t mask_radius = 0;
    std::vector<CmcEmbeddedField> embedded;
    std::vector<CmcLight> lights;
    std::string flash_kind;
    double flash_kelvin = 0, flash_spread = 0;
    uint16_t nvm_channel_order = 0, nvm_orientation = 0, nvm_fitting = 0;
    uint16_t shading_width = 0, shading_height = 0, shading_frac_bits = 0;
    double half_diagonal_fov_deg = 0;
    std::vector<CmcBlackLevel> black_levels;
    uint32_t side_value = 0;
    std::vector<uint64_t> side_values;
};

// The embedded-data lines the simulated sensor sends with a frame: every field of the source's table written
// big-endian at its line and byte, lines of line_stride bytes (enough lines for the table).
std::vector<uint8_t> WriteEmbeddedLines(const CmcSource &source, const SensorRegisters &registers,
                                        uint32_t line_stride);

// What the spectral model gives for a light: CIE 1931 chromaticity, the sensor's red/green and blue/green
// ratios of a white target, and its two matrices (sensor to XYZ, white-balanced sensor to sRGB).
struct CmcLightColour
{
    double cie_x, cie_y, r_g, b_g;
    std::array<double, 9> to_xyz, to_srgb;
};
CmcLightColour LightColour(const std::string &kind, double kelvin);
// The lens-shading gain of a light's channel (Gr R B Gb) at a knot of the source's shading grid.
double ShadingGain(const CmcSource &source, const CmcLight &light, int channel, int col, int row);

bool LoadCmcSource(const std::string &path, CmcSource *source, std::string *error);
// The statistics mask's runs, row by row over its grid: low 16 bits the run's length in cells, high 16 bits 1 for
// cells inside the image circle, 0 for masked ones. Empty without a mask.
std::vector<uint32_t> StatsMaskRuns(const CmcSource &source);

// Records 1, 2, 7, 13, 15 to 21, 23, 26 to 28, 30, 31 (relocated), 32 (relocated), 33, 34 (relocated) and 722 into
// the writer.
void AddCmcRecords(const CmcSource &source, UlobWriter *writer);
} // namespace sim
