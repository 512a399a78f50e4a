// The simulated sensor's reader of the lens shading in an NVM image, on images of any bytes and sizes, and the
// choice of the shading under a light from what it read. Never a read outside the image, never a crash; tables taken
// have a grid of at least 2 x 2 knots, every light's four channels on every knot with gains from 1 up, and the
// shading under any light has the same knots with gains between the lights' least and greatest.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <vector>

#include "fuzz_seeds.h"
#include "sim/nvm/sim_nvm.h"

namespace
{
std::vector<uint8_t> Image(uint8_t positions, uint8_t lights, uint8_t width, uint8_t height, uint8_t frac_bits)
{
    std::vector<uint8_t> image = {1, 1, positions, 0, 10};
    image.insert(image.end(), size_t{8} * positions, 0x20);
    image.push_back(lights);
    for (uint8_t l = 0; l < 2 * lights; ++l)
        image.push_back(static_cast<uint8_t>(50 + 20 * l));
    image.push_back(width);
    image.push_back(height);
    for (uint8_t l = 0; l < lights; ++l)
    {
        image.push_back(frac_bits);
        for (size_t k = 0; k < size_t{4} * width * height; ++k)
            image.push_back(static_cast<uint8_t>(k * 7 + l));
    }
    return image;
}

std::vector<std::vector<uint8_t>> Seeds()
{
    sim::NvmSource source;
    source.lsc_width = 9;
    source.lsc_height = 7;
    source.lsc_frac_bits = 7;
    source.half_diagonal_fov_deg = 38;
    source.af_near = 620;
    source.af_far = 180;
    source.af_start = 120;
    source.af_end = 700;
    for (const auto &[x, y, corner] : {std::tuple{0.3127, 0.3290, 2.08}, {0.4476, 0.4074, 1.98}})
    {
        sim::NvmLight light;
        light.cie_x = x;
        light.cie_y = y;
        std::fill(std::begin(light.corner_gain), std::end(light.corner_gain), corner);
        std::fill(std::begin(light.wb), std::end(light.wb), uint16_t{500});
        source.lights.push_back(light);
    }
    std::vector<uint8_t> v1 = sim::WriteStandardNvm(sim::BuildNvmData(source, 1));
    std::vector<uint8_t> cut(v1.begin(), v1.begin() + static_cast<std::ptrdiff_t>(v1.size() / 2));
    return {v1, cut, Image(0, 1, 2, 2, 8), Image(3, 4, 9, 7, 7), Image(1, 2, 1, 7, 7), Image(0, 1, 3, 3, 9)};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_seeds::WriteSeedsIfAsked(Seeds(), "nvm_shading_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The image in memory of exactly its size, so that a read past it is caught.
    const std::vector<uint8_t> image(data, data + size);
    sim::NvmShading shading;
    if (!sim::ReadNvmShading(image.data(), image.size(), &shading))
    {
        if (!shading.lights.empty() || shading.width != 0)
            __builtin_trap();
        return 0;
    }
    const size_t knots = static_cast<size_t>(shading.width) * shading.height;
    if (shading.width < 2 || shading.height < 2 || shading.lights.empty())
        __builtin_trap();
    double least = 1e9, greatest = 0;
    for (const sim::NvmShadingLight &l : shading.lights)
        for (const auto &g : l.gain)
        {
            if (g.size() != knots)
                __builtin_trap();
            for (double v : g)
            {
                if (!(v >= 1.0 && v < 257.0))
                    __builtin_trap();
                least = std::min(least, v);
                greatest = std::max(greatest, v);
            }
        }
    // A light from the input's last bytes.
    double xy[2] = {0.3, 0.3};
    if (size >= 2)
        for (int i = 0; i < 2; ++i)
            xy[i] = 0.2 + data[size - 2 + i] / 400.0;
    sim::ChannelShading under;
    if (!sim::NvmShadingUnder(shading, xy[0], xy[1], &under) || under.width != shading.width ||
        under.height != shading.height)
        __builtin_trap();
    for (const auto &g : under.gain)
    {
        if (g.size() != knots)
            __builtin_trap();
        for (double v : g)
            if (!(v >= least - 1e-9 && v <= greatest + 1e-9))
                __builtin_trap();
    }
    return 0;
}
