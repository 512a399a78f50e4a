// Tuning binaries with ISP tuning records for the ISP-control tests, built on the simulated module's writer.
#pragma once

#include "cipr/ka_binary_data.h"
#include "sim/cmc/sim_cmc_isp.h"
#include "sim/ulob/sim_ulob_writer.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace isp_test
{
// One value, no axes.
inline sim::IspTuningItem Item(uint32_t uuid, std::vector<double> values = {0}, uint16_t type = 0)
{
    sim::IspTuningItem item;
    item.uuid = uuid;
    item.value_count = static_cast<uint16_t>(values.size());
    item.value_type = type;
    item.values = std::move(values);
    return item;
}

inline std::vector<uint8_t> ItemBytes(const sim::IspTuningItem &item)
{
    return sim::IspTuningItemBytes(item);
}

inline void PutU32(std::vector<uint8_t> &bytes, size_t at, uint32_t v)
{
    std::memcpy(bytes.data() + at, &v, 4);
}

// A binary of whole records and raw bytes, its header and checksum made by the writer.
class Binary
{
  public:
    Binary &Record(uint16_t id, const std::vector<sim::IspTuningItem> &items = {}, uint8_t version = 100)
    {
        std::vector<uint8_t> payload;
        for (const auto &item : items)
        {
            const std::vector<uint8_t> b = ItemBytes(item);
            payload.insert(payload.end(), b.begin(), b.end());
        }
        return RecordBytes(id, payload, version);
    }
    Binary &RecordBytes(uint16_t id, const std::vector<uint8_t> &payload, uint8_t version = 100)
    {
        writer_.AddRecord(id, version, payload);
        return *this;
    }
    Binary &Raw(const std::vector<uint8_t> &bytes)
    {
        writer_.AddRaw(bytes);
        return *this;
    }
    std::vector<uint8_t> Finish() const
    {
        return writer_.Finish();
    }

  private:
    sim::UlobWriter writer_;
};

struct Held
{
    std::vector<uint8_t> bytes;
    ka_binary_data view{};
    explicit Held(std::vector<uint8_t> b) : bytes(std::move(b))
    {
        view = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    }
};
} // namespace isp_test
