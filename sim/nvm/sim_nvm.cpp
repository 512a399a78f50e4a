#include "sim/nvm/sim_nvm.h"

#include "sim/cmc/sim_cmc.h"

#include "sim/lightmodel/sim_lightmodel.h"

#include "sim/source/sim_source_file.h"
#include "sim/ulob/sim_ulob_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace sim
{
namespace
{
constexpr double kPixelWidth = 4096;
constexpr double kPixelHeight = 3072;
constexpr double kPi = 3.14159265358979323846;

// The stored chromaticity code spans 0.27 to 0.49 over 0 to 255.
constexpr double kCieLow = 0.27, kCieSpan = 0.22;

uint8_t CieCode(double v)
{
    const double code = std::round((v - kCieLow) / kCieSpan * 255.0);
    return static_cast<uint8_t>(std::clamp(code, 0.0, 255.0));
}

double CieOfCode(uint8_t code)
{
    return kCieLow + code * kCieSpan / 255.0;
}

void PutU16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutCrc(std::vector<uint8_t> &out, size_t from)
{
    PutU16(out, NvmCrc16(out.data() + from, out.size() - from));
}

void PutAfArrays(std::vector<uint8_t> &out, const NvmData &d)
{
    for (const auto *array : {&d.af_near, &d.af_far, &d.af_start, &d.af_end})
        for (int16_t v : *array)
            PutU16(out, static_cast<uint16_t>(v));
}

void PutShadingTables(std::vector<uint8_t> &out, const NvmData &d)
{
    for (size_t light = 0; light < d.cie_x.size(); ++light)
    {
        out.push_back(d.lsc_frac_bits[light]);
        for (int c = 0; c < 4; ++c)
            out.insert(out.end(), d.lsc_grids[4 * light + c].begin(), d.lsc_grids[4 * light + c].end());
    }
}

void PutWhiteBalance(std::vector<uint8_t> &out, const NvmData &d, uint16_t minus)
{
    for (const auto &channel : d.wb)
        for (uint16_t v : channel)
            PutU16(out, static_cast<uint16_t>(v - minus));
}

// The vendor layouts' common middle: CIE x then y codes, grid size, shading tables, white balance (stored
// minus the given offset).
void PutLights(std::vector<uint8_t> &out, const NvmData &d, uint16_t minus)
{
    out.insert(out.end(), d.cie_x.begin(), d.cie_x.end());
    out.insert(out.end(), d.cie_y.begin(), d.cie_y.end());
    out.insert(out.end(), {d.lsc_width, d.lsc_height});
    PutShadingTables(out, d);
    PutWhiteBalance(out, d, minus);
}

// Code of a character in the vendor alphabet (digits, capitals without I and O).
uint8_t CharacterCode(char c)
{
    static const char alphabet[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    if (c == '0')
        return 34;
    const char *p = strchr(alphabet + 1, c);
    return p != nullptr && c != '\0' ? static_cast<uint8_t>(p - alphabet) : 0;
}

void PutCodes(std::vector<uint8_t> &out, const std::string &text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        out.push_back(CharacterCode(i < text.size() ? text[i] : '0'));
}

void PutText(std::vector<uint8_t> &out, const std::string &text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        out.push_back(static_cast<uint8_t>(i < text.size() ? text[i] : ' '));
}

// The byte a SAMSUNG module stores for a CIE code: the smallest one its reader turns into at least that code.
uint8_t SamsungCieByte(uint8_t code)
{
    const int v = (22 * code + 6885 + 99) / 100;
    return static_cast<uint8_t>(std::min(v, 255));
}

uint8_t SamsungCieCode(uint8_t v)
{
    const int scaled = v * 100 - 6885;
    return static_cast<uint8_t>(scaled <= 0 ? 0 : std::min(scaled / 22, 255));
}

NvmData WithoutAf(NvmData d, uint8_t vcm_bits)
{
    d.n_pos = 0;
    d.vcm_lps_bits = 0;
    d.vcm_bits = vcm_bits;
    d.af_near.clear();
    d.af_far.clear();
    d.af_start.clear();
    d.af_end.clear();
    return d;
}

NvmData WithoutBlocks(NvmData d)
{
    d.pdaf = false;
    d.closed_loop = false;
    d.major_version = 1;
    return d;
}
} // namespace

bool LoadNvmSource(const std::string &path, NvmSource *source, std::string *error)
{
    std::vector<SourceLine> lines;
    if (!ReadSourceFile(path, &lines, error))
        return false;
    NvmSource s;
    bool ok = true;
    std::string why;
    int number = 0;
    for (const SourceLine &f : lines)
    {
        if (!ok)
            break;
        number = f.number;
        const std::string &key = f.key;
        // A key with one bare value reads as key=value.
        SourceLine single = f;
        single.named[key] = f.bare.empty() ? "" : f.bare[0];
        if (key == "minor_version")
            ok = SourceIntegerAs(single, "minor_version", &s.minor_version, 1, 255, &why);
        else if (key == "vcm_bits")
            ok = SourceIntegerAs(single, "vcm_bits", &s.vcm_bits, 8, 16, &why);
        else if (key == "vcm_lps_bits")
            ok = SourceIntegerAs(single, "vcm_lps_bits", &s.vcm_lps_bits, 0, 16, &why);
        else if (key == "af")
            ok = SourceIntegerAs(f, "near", &s.af_near, -32768, 32767, &why) &&
                 SourceIntegerAs(f, "far", &s.af_far, -32768, 32767, &why) &&
                 SourceIntegerAs(f, "start", &s.af_start, -32768, 32767, &why) &&
                 SourceIntegerAs(f, "end", &s.af_end, -32768, 32767, &why);
        else if (key == "lsc_grid")
            ok = SourceIntegerAs(f, "width", &s.lsc_width, 7, 255, &why) &&
                 SourceIntegerAs(f, "height", &s.lsc_height, 5, 255, &why) &&
                 SourceIntegerAs(f, "frac_bits", &s.lsc_frac_bits, 0, 8, &why);
        else if (key == "lens")
            ok = SourceNumber(f, "half_diagonal_fov_deg", &s.half_diagonal_fov_deg, &why);
        else if (key == "light")
        {
            NvmLight light;
            double wb[4];
            light.name = f.bare.empty() ? "" : f.bare[0];
            ok = SourceNumber(f, "x", &light.cie_x, &why) && SourceNumber(f, "y", &light.cie_y, &why) &&
                 SourceList(f, "corner", 4, light.corner_gain, &why) && SourceList(f, "wb", 4, wb, &why);
            for (int c = 0; ok && c < 4; ++c)
            {
                if (wb[c] < 52 || wb[c] > 971)
                {
                    ok = false;
                    why = "white-balance sensitivities lie in 52..971";
                }
                light.wb[c] = static_cast<uint16_t>(wb[c]);
            }
            s.lights.push_back(light);
        }
        else if (key == "pdaf_grid")
            ok = SourceIntegerAs(f, "modes", &s.pdaf_modes, 1, 4, &why) &&
                 SourceIntegerAs(f, "width", &s.pdaf_width, 1, 255, &why) &&
                 SourceIntegerAs(f, "height", &s.pdaf_height, 1, 255, &why) &&
                 SourceIntegerAs(f, "frac_bits", &s.pdaf_frac_bits, 0, 15, &why);
        else if (key == "pdaf_mode")
        {
            double tilt = 0;
            ok = SourceNumber(f, "tilt", &tilt, &why);
            s.pdaf_tilt.push_back(tilt);
        }
        else if (key == "dlom_grid")
            ok = SourceIntegerAs(f, "width", &s.dlom_width, 1, 255, &why) &&
                 SourceIntegerAs(f, "height", &s.dlom_height, 1, 255, &why) &&
                 SourceIntegerAs(f, "frac_bits", &s.dlom_frac_bits, 0, 15, &why) &&
                 SourceNumber(f, "slope", &s.dlom_slope, &why) && SourceNumber(f, "edge", &s.dlom_edge, &why);
        else if (key == "closed_loop")
            ok = SourceIntegerAs(f, "offset_vert", &s.hall_offset_vert, 0, 255, &why) &&
                 SourceIntegerAs(f, "bias_horz", &s.hall_bias_horz, 0, 255, &why) &&
                 SourceIntegerAs(f, "hall_min", &s.hall_min, 0, 255, &why) &&
                 SourceIntegerAs(f, "hall_max", &s.hall_max, 0, 255, &why);
        else if (key == "deviated")
        {
            s.deviated =
                SourceNumber(f, "red", &s.deviated_red, &why) && SourceNumber(f, "blue", &s.deviated_blue, &why);
            ok = s.deviated;
        }
        else if (key == "serial")
            s.serial = single.named[key];
        else if (key == "identification")
            s.identification = single.named[key];
        else if (key == "part_number")
            s.part_number = single.named[key];
        else if (key == "module_serial")
            s.module_serial = single.named[key];
        else
        {
            ok = false;
            why = "unknown key " + key;
        }
    }
    if (ok && (s.lights.empty() || s.lights.size() > 255))
    {
        ok = false;
        why = "one to 255 lights";
    }
    if (ok && s.pdaf_tilt.size() != s.pdaf_modes)
    {
        ok = false;
        why = "one pdaf_mode line per mode";
    }
    if (!ok)
    {
        *error = path + ":" + std::to_string(number) + ": " + why;
        return false;
    }
    *source = s;
    return true;
}

NvmData BuildDeviatedNvmData(const NvmSource &s, const CmcSource &cmc)
{
    NvmData d = BuildNvmData(s, 1);
    // Counts of a grey target above the black level in the green channels.
    constexpr double kGreen = 800.0;
    const double *black = cmc.black_levels.empty() ? nullptr : cmc.black_levels.front().levels; // Gr R B Gb
    for (size_t i = 0; i < s.lights.size(); ++i)
    {
        const auto light = std::find_if(cmc.lights.begin(), cmc.lights.end(),
                                        [&](const CmcLight &l) { return l.name == s.lights[i].name; });
        if (light == cmc.lights.end())
            continue;
        const CmcLightColour c = LightColour(light->kind, light->kelvin);
        d.cie_x[i] = CieCode(c.cie_x);
        d.cie_y[i] = CieCode(c.cie_y);
        const double above[4] = {kGreen, kGreen * c.r_g * s.deviated_red, kGreen * c.b_g * s.deviated_blue, kGreen};
        for (int ch = 0; ch < 4; ++ch)
            d.wb[ch][i] = static_cast<uint16_t>(std::lround(above[ch] + (black != nullptr ? black[ch] : 0.0)));
    }
    return d;
}

NvmData BuildNvmData(const NvmSource &s, int version)
{
    NvmData d;
    d.major_version = static_cast<uint8_t>(version);
    d.minor_version = s.minor_version;
    d.n_pos = 1;
    d.vcm_lps_bits = s.vcm_lps_bits;
    d.vcm_bits = s.vcm_bits;
    d.af_near = {s.af_near};
    d.af_far = {s.af_far};
    d.af_start = {s.af_start};
    d.af_end = {s.af_end};
    d.lsc_width = s.lsc_width;
    d.lsc_height = s.lsc_height;
    const double half_fov = s.half_diagonal_fov_deg * kPi / 180.0;
    const double scale = std::ldexp(1.0, s.lsc_frac_bits);
    for (const NvmLight &light : s.lights)
    {
        d.cie_x.push_back(CieCode(light.cie_x));
        d.cie_y.push_back(CieCode(light.cie_y));
        d.lsc_frac_bits.push_back(s.lsc_frac_bits);
        for (int c = 0; c < 4; ++c)
        {
            std::vector<uint8_t> grid(static_cast<size_t>(s.lsc_width) * s.lsc_height);
            for (int row = 0; row < s.lsc_height; ++row)
                for (int col = 0; col < s.lsc_width; ++col)
                {
                    const double gain = ModuleShadingGain(light.corner_gain[c], half_fov, kPixelWidth, kPixelHeight,
                                                          static_cast<double>(col) / (s.lsc_width - 1),
                                                          static_cast<double>(row) / (s.lsc_height - 1));
                    grid[row * s.lsc_width + col] =
                        static_cast<uint8_t>(std::clamp(std::round((gain - 1.0) * scale), 0.0, 255.0));
                }
            d.lsc_grids.push_back(grid);
        }
        for (int c = 0; c < 4; ++c)
            d.wb[c].push_back(light.wb[c]);
    }
    if (version == 2)
    {
        d.pdaf = true;
        d.pdaf_modes = s.pdaf_modes;
        d.pdaf_width = s.pdaf_width;
        d.pdaf_height = s.pdaf_height;
        d.pdaf_frac_bits = s.pdaf_frac_bits;
        const double one = std::ldexp(1.0, s.pdaf_frac_bits);
        for (int mode = 0; mode < s.pdaf_modes; ++mode)
            for (int side = 0; side < 2; ++side)
            {
                // The left photodiodes see more light towards the left edge, the right ones towards the right.
                const double sign = side == 0 ? -1.0 : 1.0;
                std::vector<uint16_t> grid(static_cast<size_t>(s.pdaf_width) * s.pdaf_height);
                for (int row = 0; row < s.pdaf_height; ++row)
                    for (int col = 0; col < s.pdaf_width; ++col)
                    {
                        const double u = s.pdaf_width > 1 ? static_cast<double>(col) / (s.pdaf_width - 1) - 0.5 : 0;
                        grid[row * s.pdaf_width + col] =
                            static_cast<uint16_t>(std::round(one * (1.0 + sign * s.pdaf_tilt[mode] * 2 * u)));
                    }
                d.pdaf_grids.push_back(grid);
            }
        d.dlom_width = s.dlom_width;
        d.dlom_height = s.dlom_height;
        d.dlom_frac_bits = s.dlom_frac_bits;
        const double dlom_one = std::ldexp(1.0, s.dlom_frac_bits);
        for (int row = 0; row < s.dlom_height; ++row)
            for (int col = 0; col < s.dlom_width; ++col)
            {
                const double u = s.dlom_width > 1 ? 2.0 * col / (s.dlom_width - 1) - 1.0 : 0;
                const double v = s.dlom_height > 1 ? 2.0 * row / (s.dlom_height - 1) - 1.0 : 0;
                d.dlom.push_back(static_cast<uint32_t>(
                    std::round(dlom_one * s.dlom_slope * (1.0 + s.dlom_edge * (u * u + v * v) / 2))));
            }
        d.closed_loop = true;
        d.hall_offset_vert = s.hall_offset_vert;
        d.hall_bias_horz = s.hall_bias_horz;
        d.hall_min = s.hall_min;
        d.hall_max = s.hall_max;
    }
    d.serial = s.serial;
    d.identification = s.identification;
    d.part_number = s.part_number;
    d.module_serial = s.module_serial;
    return d;
}

uint16_t NvmCrc16(const uint8_t *bytes, size_t length)
{
    // CRC-16/ARC, bit by bit.
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i)
    {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

std::vector<uint8_t> WriteStandardNvm(const NvmData &d)
{
    const bool version2 = d.major_version == 2;
    std::vector<uint8_t> out;
    out.push_back(d.major_version);
    out.push_back(d.minor_version);
    out.push_back(d.n_pos);
    out.push_back(d.vcm_lps_bits);
    out.push_back(d.vcm_bits);
    PutAfArrays(out, d);
    out.push_back(static_cast<uint8_t>(d.cie_x.size()));
    out.insert(out.end(), d.cie_x.begin(), d.cie_x.end());
    out.insert(out.end(), d.cie_y.begin(), d.cie_y.end());
    out.push_back(d.lsc_width);
    out.push_back(d.lsc_height);
    if (!d.cie_x.empty() && d.lsc_width != 0 && d.lsc_height != 0)
        PutShadingTables(out, d);
    PutWhiteBalance(out, d, 0);
    if (version2)
    {
        out.push_back(d.pdaf ? 1 : 0);
        if (d.pdaf)
        {
            out.insert(out.end(), {d.pdaf_modes, d.pdaf_width, d.pdaf_height, d.pdaf_frac_bits});
            for (const auto &grid : d.pdaf_grids)
                for (uint16_t v : grid)
                    PutU16(out, v);
            out.insert(out.end(), {d.dlom_width, d.dlom_height, d.dlom_frac_bits});
            for (uint32_t v : d.dlom)
            {
                PutU16(out, static_cast<uint16_t>(v));
                PutU16(out, static_cast<uint16_t>(v >> 16));
            }
        }
        out.push_back(d.closed_loop ? 1 : 0);
        if (d.closed_loop)
        {
            out.push_back(d.hall_offset_vert);
            out.push_back(d.hall_bias_horz);
            PutU16(out, d.hall_min);
            PutU16(out, d.hall_max);
        }
    }
    PutCrc(out, 0);
    return out;
}

bool ReadNvmShading(const uint8_t *bytes, size_t size, NvmShading *out)
{
    if (bytes == nullptr || out == nullptr)
        return false;
    size_t at = 0;
    auto take = [&](size_t n) {
        if (size - at < n)
            return false;
        at += n;
        return true;
    };
    // Version, minor version, positions, lens-position bits and actuator bits, then four 16-bit focus values per
    // position.
    if (!take(5))
        return false;
    const size_t positions = bytes[2];
    if (!take(8 * positions) || !take(1))
        return false;
    const size_t lights = bytes[at - 1];
    const size_t cie = at;
    if (lights == 0 || !take(2 * lights) || !take(2))
        return false;
    const uint32_t width = bytes[at - 2], height = bytes[at - 1];
    if (width < 2 || height < 2)
        return false;
    const size_t knots = static_cast<size_t>(width) * height;
    NvmShading shading;
    shading.width = width;
    shading.height = height;
    for (size_t l = 0; l < lights; ++l)
    {
        if (!take(1))
            return false;
        const uint8_t frac_bits = bytes[at - 1];
        if (frac_bits > 8)
            return false;
        NvmShadingLight light;
        light.cie_x = CieOfCode(bytes[cie + l]);
        light.cie_y = CieOfCode(bytes[cie + lights + l]);
        const double unit = std::ldexp(1.0, frac_bits);
        for (auto &gain : light.gain)
        {
            const size_t from = at;
            if (!take(knots))
                return false;
            gain.resize(knots);
            for (size_t k = 0; k < knots; ++k)
                gain[k] = 1.0 + bytes[from + k] / unit;
        }
        shading.lights.push_back(std::move(light));
    }
    *out = std::move(shading);
    return true;
}

bool NvmShadingUnder(const NvmShading &shading, double x, double y, ChannelShading *out)
{
    const size_t knots = static_cast<size_t>(shading.width) * shading.height;
    if (out == nullptr || shading.lights.empty() || shading.width < 2 || shading.height < 2)
        return false;
    for (const NvmShadingLight &l : shading.lights)
        for (const auto &g : l.gain)
            if (g.size() < knots)
                return false;
    std::vector<std::pair<double, size_t>> by_distance;
    for (size_t i = 0; i < shading.lights.size(); ++i)
        by_distance.emplace_back(std::hypot(shading.lights[i].cie_x - x, shading.lights[i].cie_y - y), i);
    std::sort(by_distance.begin(), by_distance.end());
    std::vector<std::pair<double, size_t>> parts; // weight, light
    if (by_distance[0].first <= kNvmSameLight || by_distance.size() == 1)
        parts.emplace_back(1.0, by_distance[0].second);
    else
    {
        const double d0 = by_distance[0].first, d1 = by_distance[1].first;
        parts.emplace_back(d1 / (d0 + d1), by_distance[0].second);
        parts.emplace_back(d0 / (d0 + d1), by_distance[1].second);
    }
    ChannelShading result;
    result.width = shading.width;
    result.height = shading.height;
    for (int c = 0; c < 4; ++c)
    {
        result.gain[c].assign(knots, 0.0);
        for (const auto &[weight, light] : parts)
            for (size_t k = 0; k < knots; ++k)
                result.gain[c][k] += weight * shading.lights[light].gain[c][k];
    }
    *out = std::move(result);
    return true;
}

const std::vector<int> &NvmVendorLayouts()
{
    static const std::vector<int> layouts = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    return layouts;
}

std::vector<uint8_t> WriteVendorNvm(const NvmData &source, int layout, std::vector<uint8_t> *standard)
{
    // What every conversion gives: version 1 with minor version 1 unless a Hux binary keeps its blocks.
    NvmData d = source;
    d.minor_version = 1;
    std::vector<uint8_t> out;
    size_t checked_from = 0;
    NvmData expected = WithoutBlocks(d);
    const uint8_t L = static_cast<uint8_t>(d.cie_x.size());
    switch (layout)
    {
    case 3:
    case 4: {
        out.insert(out.end(), {d.major_version, d.minor_version, d.n_pos, d.vcm_lps_bits, d.vcm_bits});
        PutU16(out, static_cast<uint16_t>(d.af_near[0]));
        PutU16(out, static_cast<uint16_t>(d.af_far[0]));
        PutU16(out, static_cast<uint16_t>(d.af_start[0]));
        PutU16(out, static_cast<uint16_t>(d.af_end[0]));
        out.push_back(L);
        PutLights(out, d, 0);
        PutCodes(out, d.identification, 3);
        PutCodes(out, d.part_number, 12);
        PutCodes(out, d.module_serial, 12);
        PutCrc(out, 0);
        break;
    }
    case 5: {
        expected = WithoutAf(expected, 10);
        out.insert(out.end(), {d.major_version, d.minor_version, L});
        for (uint8_t i = 0; i < L; ++i)
            out.insert(out.end(), {d.cie_x[i], d.cie_y[i]});
        out.insert(out.end(), {d.lsc_width, d.lsc_height});
        PutShadingTables(out, d);
        PutWhiteBalance(out, d, 0);
        // Relative illumination and uniformity under the second light.
        for (uint16_t v : {812, 809, 806, 811, 42, 40, 45, 41})
            PutU16(out, v);
        PutCrc(out, 0);
        for (int i = 0; i < 32; ++i)
            out.push_back(static_cast<uint8_t>(0xA0 + i));
        out.insert(out.end(), {1, 3, 1, 2, 5, 0x11, 0x24});
        PutCodes(out, d.module_serial, 4);
        out.push_back(2);
        PutCrc(out, 0);
        break;
    }
    case 8:
    case 9: {
        std::vector<uint8_t> cie_x, cie_y;
        if (layout == 9)
            expected = WithoutAf(expected, 10);
        out.insert(out.end(), {d.major_version, d.minor_version});
        if (layout == 8)
        {
            out.insert(out.end(), {d.n_pos, d.vcm_lps_bits, d.vcm_bits});
            PutAfArrays(out, d);
        }
        out.push_back(L);
        for (uint8_t i = 0; i < L; ++i)
        {
            const uint8_t x = SamsungCieByte(d.cie_x[i]);
            const uint8_t y = SamsungCieByte(d.cie_y[i]);
            out.insert(out.end(), {x, 0xEE, y, 0xEE});
            expected.cie_x[i] = SamsungCieCode(x);
            expected.cie_y[i] = SamsungCieCode(y);
        }
        for (const auto &channel : d.wb)
            for (uint16_t v : channel)
            {
                PutU16(out, v);
                PutU16(out, 0xBEEF);
            }
        out.insert(out.end(), {d.lsc_width, d.lsc_height});
        PutShadingTables(out, d);
        break;
    }
    case 6:
    case 7:
    case 10: {
        if (layout != 7)
        {
            expected = WithoutAf(expected, 10);
            const char prefix[] = "ORVEX-SIM-PREFIX";
            out.insert(out.end(), prefix, prefix + 16);
            checked_from = 16;
        }
        out.insert(out.end(), {d.major_version, d.minor_version, d.n_pos, d.vcm_lps_bits, d.vcm_bits});
        if (layout == 7)
            PutAfArrays(out, d);
        out.push_back(L);
        PutLights(out, d, layout == 10 ? 0 : 48);
        PutText(out, d.serial, 10);
        PutCrc(out, checked_from);
        break;
    }
    case 11:
    case 12: {
        const bool blocks = layout == 12 && d.pdaf && d.closed_loop;
        expected = WithoutAf(blocks ? d : WithoutBlocks(d), 0);
        out.insert(out.end(), {d.major_version, d.minor_version, L});
        PutLights(out, d, 48);
        out.push_back(blocks ? 1 : 0);
        if (blocks)
        {
            // Gain area of four modes of two u16 grids; modes the module does not have stay zero.
            out.insert(out.end(), {d.pdaf_modes, d.pdaf_width, d.pdaf_height, d.pdaf_frac_bits});
            const size_t area = 16ull * d.pdaf_width * d.pdaf_height;
            const size_t start = out.size();
            for (const auto &grid : d.pdaf_grids)
                for (uint16_t v : grid)
                    PutU16(out, v);
            out.resize(start + area, 0);
            out.insert(out.end(), {d.dlom_width, d.dlom_height, d.dlom_frac_bits});
            for (uint32_t v : d.dlom)
                PutU16(out, static_cast<uint16_t>(v));
        }
        out.push_back(blocks ? 1 : 0);
        if (blocks)
            out.insert(out.end(), {d.hall_offset_vert, d.hall_bias_horz, static_cast<uint8_t>(d.hall_min),
                                   static_cast<uint8_t>(d.hall_max)});
        PutText(out, d.serial, 10);
        PutCrc(out, 0);
        break;
    }
    case 13:
    case 14: {
        out.insert(out.end(), {d.major_version, d.minor_version, d.n_pos, d.vcm_lps_bits, d.vcm_bits});
        PutAfArrays(out, d);
        out.push_back(L);
        PutLights(out, d, layout == 13 ? 48 : 0);
        PutCrc(out, 0);
        break;
    }
    default:
        break;
    }
    if (standard != nullptr)
        *standard = out.empty() ? std::vector<uint8_t>{} : WriteStandardNvm(expected);
    return out;
}

std::vector<uint8_t> WriteSamplePersistentData()
{
    MkntWriter writer(0);
    ByteWriter focus;
    focus.I32(412).I32(398).I32(1);
    writer.AddRecord(5, 2, focus.Bytes());
    ByteWriter lens;
    lens.U16(180).U16(620).U16(120).U16(700);
    writer.AddRecord(4, 3, lens.Bytes());
    ByteWriter exposure;
    exposure.U32(33000).U32(100).U32(256);
    writer.AddRecord(6, 5, exposure.Bytes());
    ByteWriter colour;
    colour.F32(1.92f).F32(1.0f).F32(1.64f);
    writer.AddRecord(14, 6, colour.Bytes());
    writer.AddRecord(9, 118, ByteWriter().Text("SIMMOD01 persistent 3A data").Bytes());
    return writer.Finish();
}
} // namespace sim
