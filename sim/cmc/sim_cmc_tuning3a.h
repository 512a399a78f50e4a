// The simulated module's 3A tuning records 257 to 273, written on the ULOB writer from their readable source.
#pragma once

#include "sim/cmc/sim_cmc.h"

#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

namespace sim
{
struct AeSetSource
{
    std::string name;
    uint32_t id = 0;
    uint32_t knees[5] = {};
    double gains[6] = {};
};

struct AwbLightSource
{
    std::string kind;
    double kelvin = 0;
};

struct AwbGroupSource
{
    uint32_t key = 0;
    double inner = 0, middle = 0, outer = 0; // half widths across the locus
};

struct Tuning3aSource
{
    uint8_t ae_version = 124;
    uint16_t ae_targets[5] = {};
    // The brightness the exposure aims for, in 1/32768 of the full range: the frame's mean, the highest mean the
    // highlights may lift it to, the median, and the fourth level of the record.
    std::array<uint16_t, 4> ae_mean_targets{6553, 13107, 9830, 21299};
    uint16_t ae_tolerance = 0, ae_convergence_time = 0;
    uint8_t ae_pacing = 0;
    double ae_ev_bias = 0;
    uint16_t ae_flicker_mode = 1;
    std::vector<AeSetSource> ae_sets;
    std::vector<std::array<uint16_t, 3>> ae_modes; // use, key, set
    std::vector<uint32_t> ae_flicker;
    uint16_t grid_index = 0, grid_width = 0, grid_height = 0, grid_weight = 0, grid_border = 0;
    // The exposure program's head: the long exposure's shadow target, the short one's highlight target, then the
    // lowest and highest total ratio of the first and last and of neighbouring exposures (-1: no limit).
    std::array<float, 6> ae_program_head{0.01f, 0.8f, 1.0f, -1.0f, 1.0f, -1.0f};
    // The two-exposure record: the mode switch and the switch of statistics taken from both exposures.
    uint8_t ae_two_exposure_mode = 0, ae_two_exposure_stats = 0;

    uint16_t awb_version = 3, awb_points = 0;
    std::vector<AwbLightSource> awb_lights;
    std::vector<AwbGroupSource> awb_groups;
    std::vector<std::array<uint32_t, 3>> awb_brightness;
    // Fixed parameters of the white balance (record offset -> u16 value), the version-101 block, the skin
    // chromaticities (white-balanced red/green, blue/green pairs), the estimation rate and the lock thresholds.
    std::map<uint32_t, uint16_t> awb_params;
    std::array<uint16_t, 23> awb_block{};
    std::vector<double> awb_skin;
    uint16_t awb_rate = 4;
    std::array<uint16_t, 2> awb_lock{};
    // Colour adaptation rows of the white-balance record's light-source entries: brightness low and high,
    // kelvin, target red/green and blue/green (1.0 = 1024), non-adaptation percentages at low and high brightness.
    std::vector<std::array<uint32_t, 7>> awb_adaptation;

    uint16_t sa_mode = 0;
    std::vector<uint16_t> sa_pairs;
    std::vector<double> curve_points; // brightness, factor
    uint32_t stats_enable = 0;
    uint32_t stats_values[5] = {};
    uint16_t cmc_override = 0;
    uint16_t af_flags = 0;
};

bool LoadTuning3aSource(const std::string &path, Tuning3aSource *source, std::string *error);

// One light-group item: colour temperature, then the six (R/G, B/G) pairs in 1/1024: middle-zone edges 1 and 2,
// outer 3 and 4, inner 5 and 6, across the locus at the light's white point.
using AwbItem = std::array<uint16_t, 13>;
// The items of a group, from the highest colour temperature to the lowest.
std::vector<AwbItem> AwbGroupItems(const Tuning3aSource &source, const AwbGroupSource &group);

// The built-in tone curve the writer fills record 258 with (1024 values, 0 to 255).
std::vector<uint16_t> SimToneCurve(double gamma);

void AddTuning3aRecords(const Tuning3aSource &source, const CmcSource &cmc, UlobWriter *writer);
// Where the exposure record (261) written from the source holds its four mean targets, counted from the record's
// start: behind the 72-byte head, the exposure sets, the mode table, the EV bias, the mode limits and the
// version-102 and -103 fields.
uint32_t AeMeanTargetsOffset(const Tuning3aSource &source);
// The 3A source beside a characterisation source: "X_cmc.txt" gives "X_3a.txt".
std::string Tuning3aSourcePath(const std::string &cmc_source_path);
} // namespace sim
