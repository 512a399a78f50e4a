// The simulated module's ISP tuning records: tables over the frame's conditions that feed parameter-layer
// inputs directly, written on the ULOB writer from a readable source file beside the characterisation's.
#pragma once

#include "sim/ulob/sim_ulob_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim
{
struct IspTuningItem
{
    uint32_t uuid = 0; // parameter-layer input id
    uint8_t selector_a = 0, selector_b = 0;
    uint8_t mode_a = 0, mode_b = 0;
    std::vector<float> axis_a, axis_b;
    uint16_t value_count = 0;
    uint16_t value_type = 0;
    std::vector<double> values; // point (a, b), element k at (b * count_a + a) * value_count + k
};

struct IspTuningRecord
{
    uint16_t id = 0; // 60000 and above
    uint8_t version = 100;
    std::vector<IspTuningItem> items;
};

// Lines "record = id=N [version=V]" open a record; "item = uuid=N type=T count=K [selector_a=S mode_a=M
// axis_a=x,...] [selector_b=... mode_b=... axis_b=...] values=v,..." add an item to the record above.
bool LoadIspTuningSource(const std::string &path, std::vector<IspTuningRecord> *records, std::string *error);
// The item as it lies in the binary, its size a multiple of 8.
std::vector<uint8_t> IspTuningItemBytes(const IspTuningItem &item);
void AddIspTuningRecords(const std::vector<IspTuningRecord> &records, UlobWriter *writer);
// The ISP source that belongs to a characterisation source "<module>_cmc.txt": "<module>_isp.txt" beside it.
std::string IspTuningSourceBeside(const std::string &cmc_source);
// The records of the ISP source beside the characterisation source, when there is one; false when it does not
// load.
bool AddIspTuningRecordsBeside(const std::string &cmc_source, UlobWriter *writer, std::string *error);
} // namespace sim
