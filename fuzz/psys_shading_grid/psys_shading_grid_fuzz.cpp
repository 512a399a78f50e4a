// The simulated PSYS device's reader of the lens-shading sections on sections of any bytes and sizes: the control
// section, the placement program section and a grid of any claimed size and stride. Never a read outside the
// sections, never a crash; a refused grid leaves the record as it was, a grid taken has gains from 1 up on the
// model's knots, and a correction switched off empties the record.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "sim/psys/sim_psys_params.h"

namespace
{
using namespace orvex::sim;

// [u8 red site][u8 grid width][u8 grid height][u8 -][u16 stride][u16 frame width][u16 frame height][u16 -]
// [u32 grid size] then the control section (184 bytes), the program section (8) and the grid (what is left, at most
// its size).
constexpr size_t kHead = 16;

template <class T> void Append(std::vector<uint8_t> &out, const T &value)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

std::vector<uint8_t> Seed(bool on, uint32_t layout, uint32_t log2_width, uint32_t log2_height, uint8_t width,
                          uint8_t height, uint16_t stride, uint16_t frame_width, uint16_t frame_height)
{
    std::vector<uint8_t> seed{1, width, height, 0};
    Append(seed, stride);
    Append(seed, frame_width);
    Append(seed, frame_height);
    Append(seed, uint16_t{0});
    const uint32_t grid = uint32_t{stride} * height;
    Append(seed, grid);
    std::vector<uint8_t> control(kPsysShadingControlBytes, 0), program(kPsysShadingProgramBytes, 0);
    const uint32_t c = (on ? 1u << 8 : 0u) | (layout << 16);
    const uint32_t p = width | (uint32_t{height} << 8) | (log2_width << 16) | (log2_height << 20);
    std::memcpy(control.data(), &c, 4);
    std::memcpy(program.data(), &p, 4);
    seed.insert(seed.end(), control.begin(), control.end());
    seed.insert(seed.end(), program.begin(), program.end());
    for (uint32_t i = 0; i < grid; i += 2)
    {
        const uint16_t gain = static_cast<uint16_t>(256 + i % 1024);
        Append(seed, gain);
    }
    return seed;
}

std::vector<std::vector<uint8_t>> Seeds()
{
    return {Seed(true, 1, 5, 4, 34, 37, 320, 2048, 1152), Seed(true, 0, 3, 3, 10, 9, 64, 256, 64),
            Seed(true, 2, 3, 3, 32, 9, 1024, 256, 64), Seed(false, 1, 0, 0, 0, 0, 0, 2048, 1152),
            Seed(true, 1, 5, 3, 8, 9, 63, 256, 64)};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_seeds::WriteSeedsIfAsked(Seeds(), "shading_grid_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kHead + kPsysShadingControlBytes + kPsysShadingProgramBytes)
        return 0;
    uint16_t stride = 0, frame_width = 0, frame_height = 0;
    uint32_t claimed = 0;
    std::memcpy(&stride, data + 4, 2);
    std::memcpy(&frame_width, data + 6, 2);
    std::memcpy(&frame_height, data + 8, 2);
    std::memcpy(&claimed, data + 12, 4);
    const uint8_t *at = data + kHead;
    const std::vector<uint8_t> control(at, at + kPsysShadingControlBytes);
    at += kPsysShadingControlBytes;
    const std::vector<uint8_t> program(at, at + kPsysShadingProgramBytes);
    at += kPsysShadingProgramBytes;
    // The grid in memory of exactly what the input holds, so that a read past it is caught.
    const size_t left = size - static_cast<size_t>(at - data);
    const std::vector<uint8_t> bytes(at, at + std::min<size_t>(left, claimed));
    PsysShadingGrid grid{bytes.data(), static_cast<uint32_t>(bytes.size()), stride, data[1], data[2]};
    ::sim::IspShading record;
    record.width = record.height = 2;
    for (auto &g : record.gain)
        g.assign(4, 1.25f);
    const ::sim::IspShading before = record;
    const PsysShadingRead r =
        PsysReadShading(control.data(), static_cast<uint32_t>(control.size()), program.data(),
                        static_cast<uint32_t>(program.size()), grid, data[0], frame_width, frame_height, &record);
    switch (r)
    {
    case PsysShadingRead::Refused:
        if (record.width != before.width || record.gain != before.gain)
            __builtin_trap();
        break;
    case PsysShadingRead::Bypassed:
        if (record.width != 0 || !record.gain[0].empty())
            __builtin_trap();
        break;
    case PsysShadingRead::Applied:
        for (const auto &g : record.gain)
        {
            if (g.size() != static_cast<size_t>(record.width) * record.height)
                __builtin_trap();
            for (float v : g)
                if (!(v >= 1.0f && v < 33.0f))
                    __builtin_trap();
        }
        break;
    }
    return 0;
}
