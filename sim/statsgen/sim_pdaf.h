// The simulated sensor's phase detection: its characterisation (the colour-filter record and the PDAF record
// with the phase-gain table) and record 105, the cost profiles of a 16 x 12 PDAF grid. Each cell's profile holds
// 11 matching costs whose lowest lies at 5 + defocus / gain trial shifts (defocus = in-focus position minus lens
// position); its depth grows with the cell's texture; a textureless cell gives a flat, noisy profile and a
// repeated pattern a second dip. The true shift of every cell is kept for the tests.
#pragma once

#include "ulo/tuning/ka_cmc.h"

#include <cstdint>
#include <vector>

namespace sim
{
inline constexpr uint32_t kPdafWidth = 16, kPdafHeight = 12, kPdafCells = kPdafWidth * kPdafHeight;
inline constexpr uint32_t kPdafRecordSize = 8456;

// The characterisation of the simulated PDAF sensor: every cell's gain is `gain` positions per trial shift. Its
// phase pixels form a layout of phase-detection type 3: four rows of four pixels per 32 x 32 block, the two
// phase halves alternating along a row and from one row to the next.
struct PdafSensor
{
    explicit PdafSensor(uint32_t gain = 400);
    PdafSensor(const PdafSensor &) = delete;
    PdafSensor &operator=(const PdafSensor &) = delete;

    uint32_t gain;
    ka_cmc cmc{};
    ka_cmc_color_filter_record filter{};
    ka_cmc_record_30 record{};
    std::vector<uint8_t> pd_pixels;
    std::vector<uint32_t> gains;
};

struct PdafCell
{
    double defocus = 0.0;  // positions the lens must move to focus the cell
    double texture = 1.0;  // 0 textureless
    bool repeated = false; // a repeated pattern: a second dip three trial shifts away
};

struct PdafRecord
{
    std::vector<uint8_t> buffer;    // a statistics buffer holding record 105
    std::vector<double> true_step;  // per cell: where the lowest cost lies, in trial shifts
    std::vector<double> true_shift; // per cell: the defocus the record encodes, in positions (within the range)
};

// Record 30 as the module's tuning binary stores it (the payload behind its 8-byte header, version 101): the
// sensor's head fields, its pixel list and its gain grid as u32 values.
inline constexpr uint8_t kPdafLayoutVersion = 101;
std::vector<uint8_t> PdafLayoutPayload(const PdafSensor &sensor);

// Record 105 of the cells (kPdafCells, row by row) for a sensor of this gain; the noise follows the seed.
PdafRecord GeneratePdafRecord(const std::vector<PdafCell> &cells, uint32_t gain, uint32_t seed);
} // namespace sim
