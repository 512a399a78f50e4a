#include "sim/statsgen/sim_pdaf.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim
{
namespace
{
// Phase pixels: 4 per row of a 32-column, 32-row period, so 8 columns per phase pixel; the trial shifts then
// reach 3 either side of zero phase.
constexpr uint16_t kColumnPeriod = 32, kRowPeriod = 32, kPerRow = 4;
constexpr double kBase = 900.0;   // cost of a perfect match
constexpr double kSlope = 2600.0; // cost per trial shift away from the match on full texture
constexpr double kBend = 1.5;     // the cost rises with the square of the mismatch up to here, in trial shifts,
constexpr double kLevel = 5.0;    // then straight on, levelling off at this many squared trial shifts' worth
constexpr double kNoise = 40.0;
constexpr double kFlatNoise = 120.0;

void Put16(uint8_t *at, uint16_t v)
{
    std::memcpy(at, &v, 2);
}

void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

// A small deterministic generator of noise in [-1, 1].
struct Noise
{
    uint32_t state;
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
    }
};
} // namespace

PdafSensor::PdafSensor(uint32_t g) : gain(g)
{
    filter.sensor_width = 4096;
    filter.sensor_height = 3072;
    filter.param_a = 10; // cost bit depth
    cmc.color_filter = &filter;
    Put16(record.head + 8, 3); // phase-detection type 3, sub-mode 0
    Put16(record.head + 12, 8);
    Put16(record.head + 14, 8);
    for (uint16_t row = 0; row < kRowPeriod; row += 8)
        for (uint16_t k = 0; k < kPerRow; ++k)
        {
            const uint16_t column = static_cast<uint16_t>(k * 8);
            const uint16_t side = static_cast<uint16_t>((k + row / 8) % 2);
            uint8_t pixel[6];
            std::memcpy(pixel, &column, 2);
            std::memcpy(pixel + 2, &row, 2);
            std::memcpy(pixel + 4, &side, 2);
            pd_pixels.insert(pd_pixels.end(), pixel, pixel + 6);
        }
    Put16(record.head + 16, static_cast<uint16_t>(pd_pixels.size() / 6));
    Put16(record.head + 18, kColumnPeriod);
    Put16(record.head + 20, kRowPeriod);
    Put16(record.head + 22, 1);
    Put16(record.head + 24, 1);
    gains.assign(1, gain);
    record.entries = pd_pixels.data();
    record.grid = gains.data();
    cmc.record_30 = &record;
}

std::vector<uint8_t> PdafLayoutPayload(const PdafSensor &sensor)
{
    const ka_cmc_record_30 &r = sensor.record;
    // The head's fields from byte 8 up to the pixel list, which starts at byte 30 of the record.
    std::vector<uint8_t> payload(22 + sensor.pd_pixels.size() + 4 * sensor.gains.size());
    uint8_t *out = std::copy(r.head + 8, r.head + 30, payload.data());
    out = std::copy(sensor.pd_pixels.begin(), sensor.pd_pixels.end(), out);
    for (uint32_t g : sensor.gains)
    {
        std::memcpy(out, &g, 4);
        out += 4;
    }
    return payload;
}

PdafRecord GeneratePdafRecord(const std::vector<PdafCell> &cells, uint32_t gain, uint32_t seed)
{
    PdafRecord r;
    r.buffer.assign(kPdafRecordSize, 0);
    Put32(r.buffer, 0, 105);
    Put32(r.buffer, 4, kPdafRecordSize);
    Noise noise{seed * 2654435761u + 1};
    const double g = std::max<uint32_t>(gain, 1);
    // One allocation each: a frame's record is made for every frame the unit measures.
    r.true_step.reserve(kPdafCells);
    r.true_shift.reserve(kPdafCells);
    for (uint32_t k = 0; k < kPdafCells; ++k)
    {
        const PdafCell c = k < cells.size() ? cells[k] : PdafCell{0.0, 0.0, false};
        // The matching works over trial shifts 2 to 8; a defocus beyond that lies at the end of the range.
        const double m = std::clamp(5.0 + c.defocus / g, 2.0, 8.0);
        r.true_step.push_back(m);
        r.true_shift.push_back((m - 5.0) * g);
        const double depth = kSlope * std::max(0.0, c.texture);
        for (uint32_t i = 0; i < 11; ++i)
        {
            const double d = static_cast<double>(i) - m;
            const auto rise = [](double e) {
                const double a = std::fabs(e);
                return std::min(kLevel, a <= kBend ? a * a : kBend * kBend + 2.0 * kBend * (a - kBend));
            };
            double v = kBase + depth * rise(d);
            if (c.repeated)
            {
                // The pattern matches again three trial shifts further: a second dip nearly as deep.
                const double d2 = std::fabs(d) - 3.0;
                v = std::min(v, kBase + 0.1 * depth + depth * rise(d2));
            }
            v += (c.texture > 0.0 ? kNoise : kFlatNoise) * noise.Next();
            Put32(r.buffer, 8 + 44 * k + 4 * i, static_cast<uint32_t>(std::clamp(v, 0.0, 65000.0)));
        }
    }
    return r;
}
} // namespace sim
