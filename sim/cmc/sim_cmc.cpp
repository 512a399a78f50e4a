/*
 * Reads the text description of a camera module into a CmcSource and turns that into binary
 * records and into the embedded register lines of a frame. LoadCmcSource comes first: it checks
 * ranges and required entries, and the writers divide, shift and index on the strength of those
 * checks. AddCmcRecords then appends the records to a UlobWriter, handing optional groups to the
 * helpers in the unnamed namespace. LightColour and ShadingGain supply the computed colour and
 * falloff values, while StatsMaskRuns supplies the compressed image circle. WriteEmbeddedLines and
 * the field table in record 21 describe the same bytes, so a change to one needs the same change
 * in the other.
 */
#include "sim/cmc/sim_cmc.h"

#include "sim/lightmodel/sim_lightmodel.h"
#include "sim/source/sim_source_file.h"
#include "sim/statsgen/sim_pdaf.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace sim
{
namespace
{
// Splits comma-separated text and appends each number to out, which is not cleared first. An item
// must be a number to its last character: "1,x" and "1,,2" fail, and so does "1 ,2" for the space
// before the comma. Empty text fails too. After a failure out may already hold some values, so
// callers must test the result before they use them.
bool Numbers(const std::string &text, std::vector<double> *out)
{
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
    {
        char *end = nullptr;
        out->push_back(strtod(item.c_str(), &end));
        if (end == item.c_str() || *end != '\0')
            return false;
    }
    return !out->empty();
}

// Unsigned 16.16 fixed point, rounded by adding a half before the cast truncates: 1.5 gives 98304
// and 0.3127 gives 20493. The value must not be negative and must stay below 65536.
uint32_t Q16(double v)
{
    return static_cast<uint32_t>(v * 65536.0 + 0.5);
}

// Unsigned fixed point with 10 fraction bits that saturates instead of wrapping: 1.5 gives 1536, a
// negative value gives 0, and 64 or more gives 65535.
uint16_t Q10(double v)
{
    return static_cast<uint16_t>(std::clamp(std::round(v * 1024.0), 0.0, 65535.0));
}

int32_t SignedQ16(double v)
{
    return static_cast<int32_t>(std::lround(v * 65536.0));
}

constexpr double kPi = 3.14159265358979323846;

// Maps the field names allowed in an "embedded" line to the kind numbers stored in record 21.
// WriteEmbeddedLines switches on the same numbers, so a new name needs a case there as well, or
// its bytes are written as 0.
const struct
{
    const char *name;
    uint8_t kind;
} kFieldKinds[] = {{"fine", 0},    {"coarse", 1},        {"analog", 2},
                   {"digital", 3}, {"frame_length", 28}, {"line_length", 29}};
} // namespace

// Run-length codes the mask row by row, with the inside flag in bit 16 and the cell count in the
// low 16 bits. Runs continue across row ends, and their lengths add up to mask_width *
// mask_height. The result is empty when the mask or the sensor has a zero dimension or the radius
// is 0, which AddStatsMask takes as no mask.
std::vector<uint32_t> StatsMaskRuns(const CmcSource &s)
{
    std::vector<uint32_t> runs;
    if (s.mask_radius == 0 || s.mask_width == 0 || s.mask_height == 0 || s.width == 0 || s.height == 0)
        return runs;
    // Distances are measured in sensor pixels, not mask cells, so the circle stays round when
    // cells are not square. On a 4000 pixel wide sensor with 40 mask columns, column 0 has its
    // centre at pixel 50, which gives dx = -1950.
    const double cx = s.width / 2.0, cy = s.height / 2.0, r2 = static_cast<double>(s.mask_radius) * s.mask_radius;
    uint32_t value = 0, length = 0;
    for (uint32_t row = 0; row < s.mask_height; ++row)
        for (uint32_t col = 0; col < s.mask_width; ++col)
        {
            // The cell is inside the circle when its centre is.
            const double dx = (col + 0.5) * s.width / s.mask_width - cx,
                         dy = (row + 0.5) * s.height / s.mask_height - cy;
            const uint32_t inside = dx * dx + dy * dy <= r2 ? 1 : 0;
            // A run ends when the flag changes or when its length reaches the 16-bit limit; one
            // more cell would carry into the flag bit. A 256 x 256 mask wholly inside the circle
            // has 65536 cells and gives two runs, 0x1FFFF and 0x10001.
            if (length != 0 && (inside != value || length == 0xFFFF))
            {
                runs.push_back(value << 16 | length);
                length = 0;
            }
            value = inside;
            ++length;
        }
    // The loop stores a run only when the next cell starts another, so the last one is still
    // pending here. Its length is at least 1 because both mask dimensions are non-zero.
    runs.push_back(value << 16 | length);
    return runs;
}

// Parses into a local CmcSource and copies it out only after all checks pass, so a failure leaves
// *source as it was. The first bad line ends the load, with its path, number and reason in *error.
// A repeated key overwrites plain values, but key_value, embedded, light, black_level, positions
// and side values accumulate over lines.
bool LoadCmcSource(const std::string &path, CmcSource *source, std::string *error)
{
    std::vector<SourceLine> lines;
    if (!ReadSourceFile(path, &lines, error))
        return false;
    CmcSource s;
    std::string why;
    for (const SourceLine &f : lines)
    {
        // Each branch clears ok to reject the line. The && chains stop at the first item that
        // fails, so the reason in why belongs to that item and not to a later one.
        bool ok = true;
        const std::string &key = f.key;
        if (key == "name")
            s.name = f.bare.empty() ? "" : f.bare[0];
        else if (key == "key_value")
        {
            ok = f.bare.size() == 2;
            why = "key_value needs a key and a value";
            if (ok)
                s.key_values.emplace_back(f.bare[0], f.bare[1]);
        }
        else if (key == "sensor")
            ok = SourceIntegerAs(f, "width", &s.width, 1, 65535, &why) &&
                 SourceIntegerAs(f, "height", &s.height, 1, 65535, &why) &&
                 SourceIntegerAs(f, "color_order", &s.color_order, 0, 65535, &why) &&
                 SourceIntegerAs(f, "bits", &s.bits, 8, 16, &why);
        else if (key == "pattern")
        {
            std::vector<double> v;
            ok = Numbers(f.bare.empty() ? "" : f.bare[0], &v) && v.size() == 16;
            why = "pattern needs 16 channel ids";
            for (size_t i = 0; ok && i < 16; ++i)
                s.pattern[i] = static_cast<uint8_t>(v[i]);
        }
        else if (key == "sensitivity")
            ok = SourceIntegerAs(f, "base_iso", &s.base_iso, 1, 65535, &why);
        else if (key == "analog_gain")
        {
            // The four coefficients are read as long long within the limits of int16_t, so the
            // casts below lose nothing. If an item fails, the values assigned here are discarded
            // with the rest of s.
            long long m0 = 0, c0 = 0, m1 = 0, c1 = 0;
            ok = SourceNumber(f, "min_gain", &s.analog_min_gain, &why) &&
                 SourceNumber(f, "max_gain", &s.analog_max_gain, &why) &&
                 SourceIntegerAs(f, "min_code", &s.analog_min_code, 0, 65535, &why) &&
                 SourceIntegerAs(f, "max_code", &s.analog_max_code, 0, 65535, &why) &&
                 SourceIntegerAs(f, "step", &s.analog_step, 1, 65535, &why) &&
                 SourceInteger(f, "m0", -32768, 32767, &m0, &why) && SourceInteger(f, "c0", -32768, 32767, &c0, &why) &&
                 SourceInteger(f, "m1", -32768, 32767, &m1, &why) && SourceInteger(f, "c1", -32768, 32767, &c1, &why);
            s.m0 = static_cast<int16_t>(m0);
            s.c0 = static_cast<int16_t>(c0);
            s.m1 = static_cast<int16_t>(m1);
            s.c1 = static_cast<int16_t>(c1);
        }
        else if (key == "digital_gain")
            ok = SourceIntegerAs(f, "min_code", &s.digital_min_code, 0, 65535, &why) &&
                 SourceIntegerAs(f, "max_code", &s.digital_max_code, 0, 65535, &why) &&
                 SourceIntegerAs(f, "step", &s.digital_step, 1, 255, &why) &&
                 SourceIntegerAs(f, "frac_bits", &s.digital_frac_bits, 0, 15, &why);
        else if (key == "integration")
            ok = SourceIntegerAs(f, "coarse_max", &s.coarse_max, 1, 65535, &why) &&
                 SourceIntegerAs(f, "line_length_max", &s.line_length_max, 1, 65535, &why);
        else if (key == "exposure_ratios")
        {
            double low = 0, high = 0;
            ok = SourceNumber(f, "lowest", &low, &why) && SourceNumber(f, "highest", &high, &why);
            s.ratio_lowest = static_cast<float>(low);
            s.ratio_highest = static_cast<float>(high);
            double pair[2] = {1, 1};
            if (ok && f.named.count("analog") != 0 && (ok = SourceList(f, "analog", 2, pair, &why)))
                s.analog_ratio[0] = static_cast<float>(pair[0]), s.analog_ratio[1] = static_cast<float>(pair[1]);
            pair[0] = pair[1] = 1;
            if (ok && f.named.count("digital") != 0 && (ok = SourceList(f, "digital", 2, pair, &why)))
                s.digital_ratio[0] = static_cast<float>(pair[0]), s.digital_ratio[1] = static_cast<float>(pair[1]);
            // The three ranges lie as low and high pairs, so the loop steps by two and checks each
            // pair in the same way. The pairs left out of the line are checked too, with the
            // values s already holds.
            const float all[6] = {s.ratio_lowest,    s.ratio_highest,    s.analog_ratio[0],
                                  s.analog_ratio[1], s.digital_ratio[0], s.digital_ratio[1]};
            // The comparisons are negated so that a NaN, which compares false with everything, is
            // rejected as well. A lowest of 2 with a highest of 1 fails the second test; equal
            // bounds pass.
            for (int k = 0; ok && k < 6; k += 2)
                if (!(all[k] > 0.0f) || !(all[k] <= all[k + 1]))
                {
                    ok = false;
                    why = "exposure_ratios need 0 < lowest <= highest";
                }
        }
        else if (key == "optics")
        {
            ok = SourceIntegerAs(f, "focal_length", &s.focal_length, 0, 65535, &why) &&
                 SourceIntegerAs(f, "pixel_height", &s.pixel_height, 0, 65535, &why) &&
                 SourceIntegerAs(f, "pixel_width", &s.pixel_width, 0, 65535, &why) &&
                 SourceIntegerAs(f, "columns", &s.pixel_columns, 0, 65535, &why) &&
                 SourceIntegerAs(f, "rows", &s.pixel_rows, 0, 65535, &why);
        }
        else if (key == "focus_calibration")
        {
            std::vector<double> marks;
            auto it = f.named.find("marks");
            ok = SourceIntegerAs(f, "orientation", &s.calibration_orientation, 0, 2, &why) &&
                 SourceIntegerAs(f, "offset_a", &s.orientation_offsets[0], 0, 65535, &why) &&
                 SourceIntegerAs(f, "offset_b", &s.orientation_offsets[1], 0, 65535, &why) &&
                 SourceIntegerAs(f, "p0", &s.displacement[0], 0, 65535, &why) &&
                 SourceIntegerAs(f, "q0", &s.displacement_code[0], -32768, 32767, &why) &&
                 SourceIntegerAs(f, "p1", &s.displacement[1], 0, 65535, &why) &&
                 SourceIntegerAs(f, "q1", &s.displacement_code[1], -32768, 32767, &why) &&
                 SourceIntegerAs(f, "mode", &s.focus_mode, 0, 255, &why) &&
                 SourceIntegerAs(f, "range_end", &s.range_end, 0, 65535, &why) &&
                 SourceIntegerAs(f, "range_limit", &s.range_limit, -65535, 65535, &why);
            // The marks are examined only if the items before them were good, which keeps the
            // earlier reason in why. Exactly eight are required because the record writer reads
            // focus_marks[0] to focus_marks[7].
            if (ok && (it == f.named.end() || !Numbers(it->second, &marks) || marks.size() != 8))
            {
                ok = false;
                why = "focus_calibration needs eight marks";
            }
            // Marks out of range are limited instead of rejected: -5 becomes 0 and 70000 becomes
            // 65535. Fractions are cut off. The ok test in the loop condition keeps it from
            // indexing marks when there are fewer than eight.
            for (size_t i = 0; ok && i < 8; ++i)
                s.focus_marks[i] = static_cast<uint16_t>(std::clamp(marks[i], 0.0, 65535.0));
        }
        else if (key == "pdaf")
            ok = SourceIntegerAs(f, "gain", &s.pdaf_gain, 1, 65535, &why);
        else if (key == "stats_mask")
            ok = SourceIntegerAs(f, "width", &s.mask_width, 1, 256, &why) &&
                 SourceIntegerAs(f, "height", &s.mask_height, 1, 256, &why) &&
                 SourceIntegerAs(f, "radius", &s.mask_radius, 1, 65535, &why);
        else if (key == "optomechanics")
        {
            std::vector<double> v;
            auto it = f.named.find("positions");
            ok = it != f.named.end() && Numbers(it->second, &v) &&
                 SourceIntegerAs(f, "param", &s.optics_param, 0, 65535, &why) &&
                 SourceIntegerAs(f, "hyper", &s.optics_hyper, 0, 65535, &why) &&
                 SourceIntegerAs(f, "near", &s.optics_near, 0, 65535, &why);
            if (why.empty())
                why = "optomechanics needs positions";
            for (double p : v)
                s.positions.push_back(static_cast<uint16_t>(p));
        }
        else if (key == "embedded")
        {
            CmcEmbeddedField field{};
            auto it = f.named.find("field");
            // Starts as a failure and is cleared only by a matching name, so a missing field item
            // and an unknown name give the same message.
            ok = false;
            why = "unknown embedded field";
            for (const auto &k : kFieldKinds)
                if (it != f.named.end() && it->second == k.name)
                {
                    field.kind = k.kind;
                    ok = true;
                }
            // The limit of 1 to 4 bytes keeps the shifts in WriteEmbeddedLines and in record 21
            // between 0 and 24, within a 32-bit value. The line limit of 255 lets the line number
            // fit the single byte that record 21 gives it.
            ok = ok && SourceIntegerAs(f, "line", &field.line, 0, 255, &why) &&
                 SourceIntegerAs(f, "byte", &field.byte, 0, 65535, &why) &&
                 SourceIntegerAs(f, "bytes", &field.bytes, 1, 4, &why);
            s.embedded.push_back(field);
        }
        else if (key == "light")
        {
            CmcLight light;
            light.name = f.bare.empty() ? "" : f.bare[0];
            auto it = f.named.find("kind");
            light.kind = it == f.named.end() ? "" : it->second;
            sim::Spectrum spectrum;
            ok = !light.name.empty() && SourceIntegerAs(f, "id", &light.id, 1, 65535, &why) &&
                 SourceNumber(f, "kelvin", &light.kelvin, &why) && SourceList(f, "corner", 4, light.corner_gain, &why);
            // The nvm item is optional and counts from 1, which leaves 0 free to mean that none
            // was given; AddShadingRecords then uses the light's position in the list.
            if (ok && f.named.count("nvm") != 0)
                ok = SourceIntegerAs(f, "nvm", &light.nvm_light, 1, 255, &why);
            // The spectrum is computed only to learn whether the kind and temperature are
            // accepted, and is then dropped. LightColour repeats the call without looking at its
            // result, so this check has to stay ahead of it.
            if (ok && !IlluminantSpectrum(light.kind, light.kelvin, &spectrum))
                ok = false, why = "light needs a name and a kind of blackbody, daylight or f2 with its kelvin";
            s.lights.push_back(light);
        }
        else if (key == "flash")
        {
            // An empty flash_kind later means that there is no flash, and record 16 is left out. A
            // flash line must therefore name a kind that IlluminantSpectrum accepts.
            auto it = f.named.find("kind");
            s.flash_kind = it == f.named.end() ? "" : it->second;
            sim::Spectrum spectrum;
            ok = SourceNumber(f, "kelvin", &s.flash_kelvin, &why) && SourceNumber(f, "spread", &s.flash_spread, &why);
            if (ok && !IlluminantSpectrum(s.flash_kind, s.flash_kelvin, &spectrum))
                ok = false, why = "flash needs a kind of blackbody, daylight or f2";
        }
        else if (key == "nvm_info")
            ok = SourceIntegerAs(f, "channel_order", &s.nvm_channel_order, 0, 3, &why) &&
                 SourceIntegerAs(f, "orientation", &s.nvm_orientation, 0, 3, &why) &&
                 SourceIntegerAs(f, "fitting", &s.nvm_fitting, 0, 65535, &why);
        else if (key == "shading")
            ok = SourceIntegerAs(f, "width", &s.shading_width, 2, 255, &why) &&
                 SourceIntegerAs(f, "height", &s.shading_height, 2, 255, &why) &&
                 SourceIntegerAs(f, "frac_bits", &s.shading_frac_bits, 0, 15, &why) &&
                 SourceNumber(f, "half_diagonal_fov_deg", &s.half_diagonal_fov_deg, &why);
        else if (key == "black_level")
        {
            CmcBlackLevel level;
            ok = SourceIntegerAs(f, "key", &level.key, 0, 4294967295.0, &why) &&
                 SourceNumber(f, "product", &level.product, &why) && SourceList(f, "levels", 4, level.levels, &why);
            s.black_levels.push_back(level);
        }
        else if (key == "side_data")
        {
            std::vector<double> v;
            auto it = f.named.find("values");
            // The limit of 16 values applies to each side_data line; the values of several lines
            // are joined in order.
            ok = SourceIntegerAs(f, "value", &s.side_value, 0, 4294967295.0, &why) && it != f.named.end() &&
                 Numbers(it->second, &v) && v.size() <= 16;
            for (double x : v)
                s.side_values.push_back(static_cast<uint64_t>(x));
        }
        else
        {
            ok = false;
            why = "unknown key " + key;
        }
        if (!ok)
        {
            *error = path + ":" + std::to_string(f.number) + ": " + why;
            return false;
        }
    }
    // Each light gets shading grids, and ShadingGain divides by the grid width and height less
    // one. The shading line accepts only sizes of 2 and up, so a width of 0 means that the line is
    // absent.
    if (!s.lights.empty() && s.shading_width == 0)
    {
        *error = path + ": lights need a shading grid";
        return false;
    }
    // Zero stands for "not given" here: the sensor and sensitivity lines accept nothing below 1,
    // so width and base_iso can be 0 only if their line never came. An empty name line is caught
    // here too.
    if (s.name.empty() || s.width == 0 || s.base_iso == 0)
    {
        *error = path + ": name, sensor and sensitivity are needed";
        return false;
    }
    *source = s;
    return true;
}

// Builds the embedded lines a sensor with these registers would send, line_stride bytes per line.
// There are as many lines as the highest field line needs, and one even if no field is defined.
// Bytes that no field covers stay 0.
std::vector<uint8_t> WriteEmbeddedLines(const CmcSource &source, const SensorRegisters &r, uint32_t line_stride)
{
    uint32_t lines = 1;
    for (const CmcEmbeddedField &f : source.embedded)
        lines = std::max<uint32_t>(lines, f.line + 1u);
    std::vector<uint8_t> out(static_cast<size_t>(lines) * line_stride, 0);
    for (const CmcEmbeddedField &f : source.embedded)
    {
        uint32_t value = 0;
        switch (f.kind)
        {
        case 0:
            value = r.fine;
            break;
        case 1:
            value = r.coarse;
            break;
        case 2:
            value = r.analog_code;
            break;
        case 3:
            value = r.digital_code;
            break;
        case 28:
            value = r.frame_length;
            break;
        case 29:
            value = r.line_length;
            break;
        default:
            break;
        }
        // The most significant byte goes first: 0x0123 in two bytes is shifted by 8, then by 0,
        // and gives 0x01, 0x23. A value wider than its field keeps only its low bytes, so 0x12345
        // in two bytes gives 0x23, 0x45. Bytes that would fall beyond the buffer are dropped.
        for (uint32_t i = 0; i < f.bytes; ++i)
        {
            const size_t at = static_cast<size_t>(f.line) * line_stride + f.byte + i;
            if (at < out.size())
                out[at] = static_cast<uint8_t>(value >> (8 * (f.bytes - 1 - i)));
        }
    }
    return out;
}

// Derives everything the records say about one light from its spectrum: the observer's
// chromaticity, the sensor's red and blue response relative to green, and the two colour matrices.
// The kind and kelvin must be ones IlluminantSpectrum accepts, as LoadCmcSource has checked for
// the lights and the flash.
CmcLightColour LightColour(const std::string &kind, double kelvin)
{
    Spectrum light{};
    IlluminantSpectrum(kind, kelvin, &light);
    CmcLightColour c{};
    Chromaticity(light, &c.cie_x, &c.cie_y);
    // The sensor's red, green and blue responses are held in x, y and z, so dividing by y gives
    // the ratios to green.
    const Tristimulus white = SensorResponse(light);
    c.r_g = white.x / white.y;
    c.b_g = white.z / white.y;
    c.to_xyz = SensorToXyz(light);
    c.to_srgb = SensorToSrgb(light);
    return c;
}

// Gain of one channel at one knot of the shading grid. Knots run from edge to edge: with a width
// of 17, column 0 lies at 0.0, column 8 at 0.5 and column 16 at 1.0. The grid must be at least 2 x
// 2, and channel must be 0 to 3.
double ShadingGain(const CmcSource &s, const CmcLight &light, int channel, int col, int row)
{
    // Over the calibration field, as the module's own calibration measures it.
    return ModuleShadingGain(light.corner_gain[channel], s.half_diagonal_fov_deg * kPi / 180.0, s.width, s.height,
                             static_cast<double>(col) / (s.shading_width - 1),
                             static_cast<double>(row) / (s.shading_height - 1));
}

namespace
{
// Records 15 to 18: the lights as the sensor and the observer see them, the flash and the NVM's conventions.
void AddColourRecords(const CmcSource &s, UlobWriter *writer)
{
    const uint16_t n = static_cast<uint16_t>(s.lights.size());
    // Computed once and kept in the order of s.lights, because records 15 and 18 both pair
    // colours[i] with s.lights[i].
    std::vector<CmcLightColour> colours;
    for (const CmcLight &l : s.lights)
        colours.push_back(LightColour(l.kind, l.kelvin));

    // Chromaticity table, then {kelvin, id} per light; the third and fourth tables and the region list are empty.
    ByteWriter sources;
    sources.U16(n).U16(0);
    for (const CmcLightColour &c : colours)
        sources.U16(static_cast<uint16_t>(Q16(c.cie_x)))
            .U16(static_cast<uint16_t>(Q16(c.cie_y)))
            .U16(Q10(c.r_g))
            .U16(Q10(c.b_g));
    for (const CmcLight &l : s.lights)
        sources.U32(static_cast<uint32_t>(std::lround(l.kelvin))).U32(l.id);
    sources.Zeros(8ull * n).U16(0);
    writer->AddRecord(15, 100, sources.Bytes());

    if (!s.flash_kind.empty())
    {
        const CmcLightColour f = LightColour(s.flash_kind, s.flash_kelvin);
        const double d = s.flash_spread;
        ByteWriter flash;
        flash.U16(Q10(f.r_g)).U16(Q10(f.b_g)).U16(4);
        // The four corners of a square around the flash colour, in order around its edge so that
        // they form a closed outline. With a ratio of 0.5 and a spread of 0.05 the centre is 512
        // and the sides lie at 461 and 563. The 4 written before them is the corner count.
        for (const auto &[dr, db] : {std::pair{-d, -d}, {d, -d}, {d, d}, {-d, d}})
            flash.U16(Q10(f.r_g + dr)).U16(Q10(f.b_g + db));
        writer->AddRecord(16, 100, flash.Bytes());
    }

    writer->AddRecord(17, 101,
                      ByteWriter().U16(0).U16(s.nvm_channel_order).U16(s.nvm_orientation).U16(s.nvm_fitting).Bytes());

    ByteWriter matrices;
    matrices.U16(n);
    for (size_t i = 0; i < colours.size(); ++i)
    {
        const CmcLightColour &c = colours[i];
        matrices.U32(s.lights[i].id)
            .U16(static_cast<uint16_t>(Q16(c.cie_x)))
            .U16(static_cast<uint16_t>(Q16(c.cie_y)))
            .U32(static_cast<uint32_t>(std::lround(s.lights[i].kelvin)));
        // Both matrices follow the light's header, XYZ first, each in its stored order. They are
        // signed because colour matrices commonly have negative coefficients.
        for (const auto *m : {&c.to_xyz, &c.to_srgb})
            for (double v : *m)
                matrices.I32(SignedQ16(v));
    }
    writer->AddRecord(18, 100, matrices.Bytes());
}

// Records 27, 28 and 33: the lens falloff per light, as colour shading relative to green and as channel grids.
void AddShadingRecords(const CmcSource &s, UlobWriter *writer)
{
    const uint16_t n = static_cast<uint16_t>(s.lights.size()), w = s.shading_width, h = s.shading_height;
    // The grids of records 28 and 33 store gains multiplied by 2 to the power of frac_bits: with
    // 10 bits a gain of 1.5 becomes 1536. The colour ratios of record 27 go through Q10 and do not
    // depend on this setting.
    const double scale = static_cast<double>(1u << s.shading_frac_bits);
    ByteWriter colour;
    colour.Zeros(16).U16(n).U16(2).U16(w).U16(h);
    for (const CmcLight &l : s.lights)
    {
        const CmcLightColour c = LightColour(l.kind, l.kelvin);
        colour.U32(l.id).F32(static_cast<float>(c.r_g)).F32(static_cast<float>(c.b_g)).U32(0).U32(0);
        for (int channel : {1, 2})
            for (int row = 0; row < h; ++row)
                for (int col = 0; col < w; ++col)
                {
                    // Channels 0 and 3 are the two greens, and their mean is the divisor. Greens
                    // of 1.5 and 1.7 with a channel 1 gain of 1.8 give 1.125, stored as 1152. The
                    // whole grid of channel 1 comes before that of channel 2.
                    const double green = (ShadingGain(s, l, 0, col, row) + ShadingGain(s, l, 3, col, row)) / 2;
                    colour.U16(Q10(ShadingGain(s, l, channel, col, row) / green));
                }
    }
    // A block of 16 bytes per light, 1.0 and then zeros, follows the grids of all the lights and
    // is not interleaved with them.
    for (uint16_t i = 0; i < n; ++i)
        colour.F32(1.0f).Zeros(12);
    writer->AddRecord(27, 101, colour.Bytes());

    // Both records share one layout and differ only in the upper half of the light id and in the
    // grid values. In record 33 a light with nvm 3 carries index 2, and one without an nvm item
    // carries its own position i. Each cell there is 1.0 times the scale.
    for (const uint16_t id : {uint16_t{28}, uint16_t{33}})
    {
        ByteWriter grids;
        grids.Bytes({s.pattern, 16}).U16(n).U16(0).U16(w).U16(h);
        for (uint16_t i = 0; i < n; ++i)
        {
            const CmcLight &l = s.lights[i];
            const CmcLightColour c = LightColour(l.kind, l.kelvin);
            // The shading grids carry the index of the module calibration's light, counted from 0, in the upper half
            // of its id.
            grids.U16(l.id).U16(id == 33 ? static_cast<uint16_t>(l.nvm_light != 0 ? l.nvm_light - 1 : i) : 0);
            grids.F32(static_cast<float>(c.r_g)).F32(static_cast<float>(c.b_g));
            grids.F32(static_cast<float>(c.cie_x)).F32(static_cast<float>(c.cie_y)).U16(s.shading_frac_bits);
            // The module type's grids (33) are what the controller multiplies the module's own measured shading by:
            // the module's calibration measures this light's whole falloff, so they leave it as it is.
            for (int channel = 0; channel < 4; ++channel)
                for (int row = 0; row < h; ++row)
                    for (int col = 0; col < w; ++col)
                        grids.U16(static_cast<uint16_t>(std::clamp(
                            std::round((id == 33 ? 1.0 : ShadingGain(s, l, channel, col, row)) * scale), 0.0, 65535.0)));
        }
        writer->AddRecord(id, 100, grids.Bytes());
    }
}

// Record 32: mask width and height, run count, the runs' pointer, then the image circle (centre x and y, radius)
// and the runs.
void AddStatsMask(const CmcSource &s, UlobWriter *writer)
{
    const std::vector<uint32_t> runs = StatsMaskRuns(s);
    if (runs.empty())
        return;
    ByteWriter mask;
    mask.U16(s.mask_width).U16(s.mask_height).U32(static_cast<uint32_t>(runs.size())).U64Placeholder();
    mask.U16(static_cast<uint16_t>(s.width / 2)).U16(static_cast<uint16_t>(s.height / 2)).U32(s.mask_radius);
    for (uint32_t run : runs)
        mask.U32(run);
    // The pointer sits at byte 8, after two 16-bit sizes and the 32-bit count. The runs start at
    // byte 24, after the pointer and the 8 bytes of the circle. Anything added before the runs
    // must move the second number too.
    const UlobRelocation pairs[] = {{8, 24}};
    writer->AddRelocatableRecord(32, 100, mask.Bytes(), pairs);
}

// Record 29, the lateral colour: the centre, a 17 x 13 grid over the pixel array and its spacing, then the blue and
// red shifts (x, then y) at each knot in pixels. The simulated lens has no lateral colour: every shift is 0.
void AddLateralColour(const CmcSource &s, UlobWriter *writer)
{
    constexpr uint16_t kGridWidth = 17, kGridHeight = 13;
    // With fewer pixels than knots the integer spacing could come out as 0, so such a sensor gets
    // no record. A 4000 x 3000 array gives a spacing of 250 both ways, from 16 and 12 intervals.
    if (s.width < kGridWidth || s.height < kGridHeight)
        return;
    ByteWriter lca;
    lca.U16(static_cast<uint16_t>(s.width / 2)).U16(static_cast<uint16_t>(s.height / 2));
    lca.U16(kGridWidth).U16(kGridHeight);
    lca.U16(static_cast<uint16_t>(s.width / (kGridWidth - 1))).U16(static_cast<uint16_t>(s.height / (kGridHeight - 1)));
    // Four planes of 221 floats take 3536 bytes. With the 12 bytes before them that makes 3548,
    // and the closing zero word brings it to 3552, a multiple of eight.
    for (int plane = 0; plane < 4; ++plane)
        for (int knot = 0; knot < kGridWidth * kGridHeight; ++knot)
            lca.F32(0.0f);
    // The record ends on a whole eight bytes.
    lca.U32(0);
    writer->AddRecord(29, 100, lca.Bytes());
}

// Record 31: the black levels per exposure, every pattern position at the level of its channel.
void AddBlackLevels(const CmcSource &s, UlobWriter *writer)
{
    ByteWriter levels;
    levels.U32(static_cast<uint32_t>(s.black_levels.size())).U32(0).U64Placeholder();
    for (const CmcBlackLevel &b : s.black_levels)
    {
        // Each entry is 72 bytes: key, product and 16 levels. The index below is cut to two bits
        // because pattern ids may be above 3 while there are four levels, so id 6 takes level 2.
        levels.U32(b.key).F32(static_cast<float>(b.product));
        for (uint8_t channel : s.pattern)
            levels.F32(static_cast<float>(b.levels[channel & 3]));
    }
    // The pointer at byte 8 leads to the first entry, directly after the 16-byte header.
    const UlobRelocation pairs[] = {{8, 16}};
    writer->AddRelocatableRecord(31, 100, levels.Bytes(), pairs);
}
} // namespace

// Appends the module's records to the writer, leaving out those whose input is absent: black
// levels, phase detection, statistics mask, lateral colour, lights and flash. The source should be
// one that LoadCmcSource accepted, since sizes and ranges are not checked again here.
void AddCmcRecords(const CmcSource &s, UlobWriter *writer)
{
    ByteWriter general;
    general.Zeros(16).Text(s.name).U8(0).U16(static_cast<uint16_t>(s.key_values.size()));
    for (const auto &[key, value] : s.key_values)
        general.Text(key).U8(0).Text(value).U8(0);
    writer->AddRecord(1, 101, general.Bytes());

    ByteWriter filter;
    // The pixel depth twice: the linear depth before the colour order and the depth of the delivered samples after
    // it, the one the black-level and linearisation kernels scale by (the same for a sensor that does not compand).
    filter.U16(s.width).U16(s.height).U16(s.bits).U16(s.color_order).U16(s.bits);
    // The filter record's pattern marks the pixels of a second set of channels (those marked 0 when the bytes
    // differ); a Bayer sensor has one set, so its pattern is uniform. The channel ids serve the shading map and the
    // black levels.
    const uint8_t uniform[16] = {};
    filter.Bytes({uniform, 16}).U16(s.bits);
    writer->AddRecord(2, 103, filter.Bytes());

    writer->AddRecord(7, 100, ByteWriter().U16(s.base_iso).Zeros(6).Bytes());
    if (!s.black_levels.empty())
        AddBlackLevels(s, writer);

    // Record 13 from byte 8: the focus mode and the orientation the calibration was measured in, two lens values
    // the module does not have, the lens and pixel geometry, the orientation offsets, the first seven distance
    // marks, the calibration displacements, the eighth mark, the two mode offsets (none), the codes measured at the
    // displacements, the actuator range, then the position table.
    ByteWriter optics;
    optics.U8(s.focus_mode).U8(s.calibration_orientation).U16(0).U16(0);
    optics.U16(s.focal_length).U16(s.pixel_height).U16(s.pixel_width).U16(s.pixel_columns).U16(s.pixel_rows);
    optics.U16(s.orientation_offsets[0]).U16(s.orientation_offsets[1]);
    for (int i = 0; i < 7; ++i)
        optics.U16(s.focus_marks[i]);
    optics.U16(s.displacement[0]).U16(s.displacement[1]).U16(s.focus_marks[7]).U16(0).U16(0);
    optics.I16(s.displacement_code[0]).I16(s.displacement_code[1]);
    // range_limit may be negative; the cast keeps its two's complement bits, so -1 is stored as
    // 0xFFFFFFFF.
    optics.U32(static_cast<uint32_t>(s.range_end)).U32(static_cast<uint32_t>(s.range_limit)).Zeros(6);
    optics.U16(static_cast<uint16_t>(s.positions.size()));
    for (uint16_t p : s.positions)
        optics.U16(p);
    optics.U16(s.optics_param).U16(s.optics_hyper).U16(0).U16(s.optics_near);
    writer->AddRecord(13, 102, optics.Bytes());
    // A gain of 0 means there was no pdaf line, because the parser accepts only 1 and up.
    if (s.pdaf_gain != 0)
    {
        const PdafSensor pdaf(s.pdaf_gain);
        writer->AddRecord(30, kPdafLayoutVersion, PdafLayoutPayload(pdaf));
    }
    AddStatsMask(s, writer);
    AddLateralColour(s, writer);
    if (!s.lights.empty())
    {
        AddColourRecords(s, writer);
        AddShadingRecords(s, writer);
    }

    // Writes the analog gain segment in one of two forms. Record 19 takes 16.16 gains and 28
    // bytes; record 34 takes float gains and a closing zero word, 32 bytes in all. The offset of
    // the digital table in record 34 relies on that size.
    const auto segment = [&](ByteWriter &w, bool parsed) {
        if (parsed)
            w.F32(static_cast<float>(s.analog_min_gain)).F32(static_cast<float>(s.analog_max_gain));
        else
            w.U32(Q16(s.analog_min_gain)).U32(Q16(s.analog_max_gain));
        w.U32(s.analog_min_code).U32(s.analog_max_code).U32(s.analog_step);
        w.I16(s.m0).I16(s.c0).I16(s.m1).I16(s.c1);
        if (parsed)
            w.U32(0);
    };
    ByteWriter analog;
    analog.U16(1).U16(0).U16(1).U16(0);
    segment(analog, false);
    writer->AddRecord(19, 100, analog.Bytes());
    ByteWriter digital;
    // The step fits in one byte because the parser limits it to 255; record 34 stores the same
    // step in 16 bits.
    digital.U16(s.digital_min_code).U16(s.digital_max_code).U8(static_cast<uint8_t>(s.digital_step));
    digital.U8(static_cast<uint8_t>(s.digital_frac_bits)).U16(0).U16(0).U16(0);
    writer->AddRecord(20, 102, digital.Bytes());

    // Field table: one entry per register byte, most significant first.
    ByteWriter table;
    // The header holds both the number of register bytes and the number of fields, so the bytes
    // are added up before the table is written.
    uint32_t entries = 0;
    for (const CmcEmbeddedField &f : s.embedded)
        entries += f.bytes;
    table.U16(static_cast<uint16_t>(entries)).U16(static_cast<uint16_t>(s.embedded.size())).U32(0);
    // A two-byte field at byte 10 gives two entries: byte 10 with shift 8 and byte 11 with shift
    // 0. These are the places and shifts WriteEmbeddedLines uses, so a reader can put the register
    // value together again.
    for (const CmcEmbeddedField &f : s.embedded)
        for (uint8_t i = 0; i < f.bytes; ++i)
            table.U32(f.byte + i)
                .U16(f.bytes)
                .U16(i)
                .U8(0)
                .U8(f.kind)
                .U8(0xFF)
                .U8(static_cast<uint8_t>(8 * (f.bytes - 1 - i)))
                .U8(0)
                .U8(0)
                .U8(0)
                .U8(f.line);
    writer->AddRecord(21, 100, table.Bytes());

    writer->AddRecord(23, 100, ByteWriter().U32(1).U32(s.coarse_max).U32(0).U32(s.line_length_max).Bytes());

    ByteWriter ratios;
    ratios.F32(s.ratio_lowest).F32(s.ratio_highest);
    // The same six values are written twice, after the overall ratio pair, so both blocks always
    // agree.
    for (int block = 0; block < 2; ++block)
        ratios.F32(s.ratio_lowest)
            .F32(s.ratio_highest)
            .F32(s.analog_ratio[0])
            .F32(s.analog_ratio[1])
            .F32(s.digital_ratio[0])
            .F32(s.digital_ratio[1]);
    writer->AddRecord(26, 101, ratios.Bytes());

    // Record 34: count, stage table, the analog segment and the digital fixed-point table; offsets become
    // addresses when read.
    ByteWriter stages;
    // The header takes 16 bytes and each of the two stages 40: four words, then three pointers.
    // The stages therefore start at bytes 16 and 56, and the analog segment at 96.
    stages.U32(2).U32(0).U64Placeholder();
    stages.U32(0).U32(1).U32(1).U32(0).U64Placeholder().U64Placeholder().U64Placeholder();
    stages.U32(1).U32(3).U32(0).U32(0).U64Placeholder().U64Placeholder().U64Placeholder();
    segment(stages, true);
    stages.U16(s.digital_min_code).U16(s.digital_max_code).U16(s.digital_step).U16(s.digital_frac_bits);
    // Pointer position first, then target. Byte 8 leads to the stage table at 16, byte 32 (the
    // first stage's first pointer) to the analog segment at 96, and byte 88 (the second stage's
    // third pointer) to the digital table at 128, which is 96 plus the 32 bytes of the segment.
    // The other pointers get no relocation.
    const UlobRelocation pairs[] = {{8, 16}, {16 + 16, 96}, {56 + 32, 128}};
    writer->AddRelocatableRecord(34, 100, stages.Bytes(), pairs);

    ByteWriter side;
    // Each 64-bit value is written as two words, low half first: 0x100000002 becomes 2, then 1.
    // The record is written even when there are no side values, with a count of 0.
    side.U32(s.side_value).U32(static_cast<uint32_t>(s.side_values.size()));
    for (uint64_t v : s.side_values)
        side.U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32));
    writer->AddRecord(722, 100, side.Bytes());
}
} // namespace sim
