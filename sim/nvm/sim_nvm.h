// The simulated module's NVM calibration: read from its readable source file, written as the standard NVM
// binary (version 1, or 2 with the PDAF and closed-loop blocks) and as each vendor family's layout, the latter
// with the standard binary its conversion must give.
#pragma once

#include "sim/sensormodel/sim_sensor_model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim
{
struct NvmLight
{
    std::string name;
    double cie_x = 0;
    double cie_y = 0;
    double corner_gain[4] = {}; // Gr, R, B, Gb
    uint16_t wb[4] = {};
};

struct NvmSource
{
    uint8_t minor_version = 1;
    uint8_t vcm_bits = 10;
    uint8_t vcm_lps_bits = 0;
    int16_t af_near = 0, af_far = 0, af_start = 0, af_end = 0;
    uint8_t lsc_width = 0, lsc_height = 0, lsc_frac_bits = 0;
    double half_diagonal_fov_deg = 0;
    std::vector<NvmLight> lights;
    uint8_t pdaf_modes = 0, pdaf_width = 0, pdaf_height = 0, pdaf_frac_bits = 0;
    std::vector<double> pdaf_tilt; // per mode
    uint8_t dlom_width = 0, dlom_height = 0, dlom_frac_bits = 0;
    double dlom_slope = 0, dlom_edge = 0;
    uint8_t hall_offset_vert = 0, hall_bias_horz = 0;
    uint16_t hall_min = 0, hall_max = 0;
    std::string serial;         // 10 characters
    std::string identification; // 3 characters
    std::string part_number;    // 12 characters
    std::string module_serial;  // 12 characters
    // A deviated module: its red and blue sensitivities against the characterised module's (1.0 = as
    // characterised); deviated is false without a "deviated" line.
    bool deviated = false;
    double deviated_red = 1.0, deviated_blue = 1.0;
};

bool LoadNvmSource(const std::string &path, NvmSource *source, std::string *error);

// The calibration in the codes the binaries store.
struct NvmData
{
    uint8_t major_version = 1;
    uint8_t minor_version = 1;
    uint8_t n_pos = 0;
    uint8_t vcm_lps_bits = 0;
    uint8_t vcm_bits = 0;
    std::vector<int16_t> af_near, af_far, af_start, af_end;
    std::vector<uint8_t> cie_x, cie_y;
    uint8_t lsc_width = 0, lsc_height = 0;
    std::vector<uint8_t> lsc_frac_bits;          // per light
    std::vector<std::vector<uint8_t>> lsc_grids; // 4 per light, one byte per knot
    std::vector<uint16_t> wb[4];                 // per channel, per light
    bool pdaf = false;
    uint8_t pdaf_modes = 0, pdaf_width = 0, pdaf_height = 0, pdaf_frac_bits = 0;
    std::vector<std::vector<uint16_t>> pdaf_grids; // 2 per mode
    uint8_t dlom_width = 0, dlom_height = 0, dlom_frac_bits = 0;
    std::vector<uint32_t> dlom;
    bool closed_loop = false;
    uint8_t hall_offset_vert = 0, hall_bias_horz = 0;
    uint16_t hall_min = 0, hall_max = 0;
    std::string serial, identification, part_number, module_serial;
};

// version 1 leaves out the PDAF and closed-loop blocks, version 2 carries them.
NvmData BuildNvmData(const NvmSource &source, int version);

uint16_t NvmCrc16(const uint8_t *bytes, size_t length);
std::vector<uint8_t> WriteStandardNvm(const NvmData &data);

// The vendor layouts with a converter (3 to 14).
const std::vector<int> &NvmVendorLayouts();
// The data in a vendor layout; *standard receives the standard binary the conversion gives.
std::vector<uint8_t> WriteVendorNvm(const NvmData &data, int layout, std::vector<uint8_t> *standard);

// The lens shading a standard NVM binary carries: the grid size, and per calibration light its chromaticity and
// the gain that undoes the shading in each channel (Gr, R, B, Gb) on every knot, row by row.
struct NvmShadingLight
{
    double cie_x = 0, cie_y = 0;
    std::array<std::vector<double>, 4> gain;
};

struct NvmShading
{
    uint32_t width = 0, height = 0;
    std::vector<NvmShadingLight> lights;
};

// Reads the lights and shading tables of a standard NVM binary (either version). False for a binary that ends
// before its tables do, a grid below 2 x 2 knots, no lights or a table's fraction bits above 8; the check sum and
// what follows the tables are not read.
bool ReadNvmShading(const uint8_t *bytes, size_t size, NvmShading *out);

// Two lights whose chromaticities lie within this distance of each other count as the same light.
constexpr double kNvmSameLight = 0.005;
// The shading the calibration describes under a light of chromaticity x, y: the grids of the calibration light
// within kNvmSameLight of it, else those of the two nearest blended by the inverse of their distances (the one
// light's alone when the calibration has one). False without lights or with a light's grid short of the knots.
bool NvmShadingUnder(const NvmShading &shading, double x, double y, ChannelShading *out);

struct CmcSource;
// The calibration of a module whose sensor sees every light of the characterisation as the spectral model
// does, with its red and blue sensitivities scaled by the source's deviation factors: per NVM light (matched to
// the characterisation light of the same name) the chromaticity and the white-balance sensitivities of a grey
// target, black level included. The lens, focus and identification come from the source.
NvmData BuildDeviatedNvmData(const NvmSource &source, const CmcSource &cmc);

// A sample persistent-data container of the module ("MKNT", config 0): focus and exposure records.
std::vector<uint8_t> WriteSamplePersistentData();
} // namespace sim
