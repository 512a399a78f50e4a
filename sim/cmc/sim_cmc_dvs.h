// The simulated module's stabilisation records: the stabilisation tuning record (706) and the
// geometric-distortion record (22) of its characterisation, written from their own readable source file, and the
// damaged variants the readers' tests and fuzz seeds use.
#pragma once

#include "sim/ulob/sim_ulob_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim
{
struct DvsDistortionTable
{
    uint16_t key = 0; // lens position
    double barrel = 0;
};

struct DvsSource
{
    bool has_tuning = false;
    uint16_t tuning[7] = {}; // as stored: mode, coverage, iterations / 10, brightness lo, hi, gains * 256
    bool has_distortion = false;
    uint16_t origin_x = 0, origin_y = 0, step_x = 0, step_y = 0;
    int16_t width = 0, height = 0;
    std::vector<DvsDistortionTable> tables;
};

constexpr uint16_t kDvsTuningRecordId = 706;
constexpr uint8_t kDvsTuningRecordFormat = 2;
constexpr uint16_t kCmcDistortionRecordId = 22;

bool LoadDvsSource(const std::string &path, DvsSource *source, std::string *error);
// The module's stabilisation source beside its characterisation source: <folder>/<module>_dvs.txt.
std::string DvsSourceBeside(const std::string &cmc_source_path, const std::string &module_name);

// Displacement of table t at knot (col, row), pixels with 16 fraction bits.
int32_t DvsDisplacement(const DvsSource &source, const DvsDistortionTable &table, int col, int row, bool y);
std::vector<uint8_t> DvsTuningPayload(const DvsSource &source);
std::vector<uint8_t> DvsDistortionPayload(const DvsSource &source);
void AddDvsRecords(const DvsSource &source, UlobWriter *writer);

enum class DvsDamage
{
    tuning_12_bytes,
    tuning_20_bytes,
    distortion_width_0,
    distortion_step_0,
    distortion_201x200,
};
// One damaged record in place of the good one of its kind (the other record stays as it is).
void AddDamagedDvsRecords(const DvsSource &source, DvsDamage damage, UlobWriter *writer);
} // namespace sim
