// The simulated module's characterisation records, written on the ULOB writer from a readable source file.
#pragma once

#include "sim/ulob/sim_ulob_writer.h"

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

struct CmcSource
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> key_values;
    uint16_t width = 0, height = 0, color_order = 0, bits = 0, black_level = 0;
    uint8_t pattern[16] = {};
    uint16_t base_iso = 0;
    double analog_min_gain = 1, analog_max_gain = 1;
    uint32_t analog_min_code = 0, analog_max_code = 0, analog_step = 1;
    int16_t m0 = 0, c0 = 0, m1 = 0, c1 = 0;
    uint16_t digital_min_code = 0, digital_max_code = 0, digital_step = 1, digital_frac_bits = 0;
    uint32_t coarse_max = 0, line_length_max = 0;
    float ratio_lowest = 1, ratio_highest = 1;
    std::vector<uint16_t> positions;
    uint16_t optics_param = 0, optics_hyper = 0, optics_near = 0;
    std::vector<CmcEmbeddedField> embedded;
    uint32_t side_value = 0;
    std::vector<uint64_t> side_values;
};

// What the simulated sensor applied to a frame, in register codes.
struct SensorRegisters
{
    uint16_t coarse, fine, analog_code, digital_code, line_length, frame_length;
};

// The embedded-data lines the simulated sensor sends with a frame: every field of the source's table written
// big-endian at its line and byte, lines of line_stride bytes (enough lines for the table).
std::vector<uint8_t> WriteEmbeddedLines(const CmcSource &source, const SensorRegisters &registers,
                                        uint32_t line_stride);

bool LoadCmcSource(const std::string &path, CmcSource *source, std::string *error);
// Records 1, 2, 7, 13, 19, 20, 21, 23, 26, 34 (relocated) and 722 into the writer.
void AddCmcRecords(const CmcSource &source, UlobWriter *writer);
} // namespace sim
