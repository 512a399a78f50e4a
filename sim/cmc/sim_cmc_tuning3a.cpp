/*
 * Reads the module's exposure, white-balance, colour, focus and tone settings from a text source
 * and writes them as tuning records. LoadTuning3aSource turns keyed lines into a Tuning3aSource
 * and checks ranges there, because the writers narrow values without checking again.
 * AddTuning3aRecords then runs the four writers, each appending fields to a ByteWriter, where a
 * field is known by its position alone, so the order and width of every append are the format.
 * AeMeanTargetsOffset repeats part of AddAe's layout as arithmetic, and the two must change
 * together.
 */
#include "sim/cmc/sim_cmc_tuning3a.h"

#include "sim/lightmodel/sim_lightmodel.h"
#include "sim/source/sim_source_file.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim
{
namespace
{
// Fixed point with 16 fraction bits: 1.5 becomes 98304. The loader limits gains to below 65536 so
// that they fit 32 bits.
uint32_t Q16(double v)
{
    return static_cast<uint32_t>(std::lround(v * 65536.0));
}

// Whole numbers from 0 to high, each into a record field of type T; false with the reason in *why otherwise.
template <class T>
bool WholeNumbers(const char *name, const double *from, size_t count, double high, T *to, std::string *why)
{
    // The whole list is checked before the first store, so a rejected list leaves the target
    // unchanged. The condition is written as a negation so that NaN, which fails every comparison,
    // is rejected too.
    for (size_t i = 0; i < count; ++i)
        if (!(from[i] >= 0 && from[i] <= high && from[i] == std::trunc(from[i])))
        {
            *why = std::string(name) + " takes " + std::to_string(count) + " whole numbers from 0 to " +
                   std::to_string(static_cast<long long>(high));
            return false;
        }
    for (size_t i = 0; i < count; ++i)
        to[i] = static_cast<T>(from[i]);
    return true;
}

// Fixed point with 10 fraction bits: 0.7 becomes 717. The clamp matters for white-balance edges,
// which can fall below zero when a width exceeds the white point's own coordinate.
uint16_t Q10(double v)
{
    return static_cast<uint16_t>(std::clamp(std::round(v * 1024.0), 0.0, 65535.0));
}

// The first six fields of a 48-byte set in the file's word order: set values 6 to 11 sit at words 8, 9, 6, 7,
// 10, 11.
void Set48(ByteWriter &w, const AeSetSource &s, bool fixed_point)
{
    w.U32(s.id);
    for (uint32_t k : s.knees)
        w.U32(k);
    static const int kFileOrder[6] = {2, 3, 0, 1, 4, 5}; // file words 6..11 hold values 8, 9, 6, 7, 10, 11
    for (int i : kFileOrder)
    {
        // Both forms take 4 bytes, so a set stays 48 bytes long: id and five knees in 24, six
        // gains in 24.
        if (fixed_point)
            w.U32(Q16(s.gains[i]));
        else
            w.F32(static_cast<float>(s.gains[i]));
    }
}

// The 80-byte form: id and knees 24 bytes, gains 24, four floats of 1.0 and 16 zero bytes. The
// gains are in their natural order here, not in the swapped order of Set48.
void Set80(ByteWriter &w, const AeSetSource &s)
{
    w.U32(s.id);
    for (uint32_t k : s.knees)
        w.U32(k);
    for (double g : s.gains)
        w.F32(static_cast<float>(g));
    for (int i = 0; i < 4; ++i)
        w.F32(1.0f);
    w.Zeros(16);
}

// Builds record 261 as one run of sections, whose numbers in the comments are format versions. All
// sections are written whatever ae_version says; the version is just passed on to AddRecord.
void AddAe(const Tuning3aSource &s, UlobWriter *writer)
{
    const uint8_t n = static_cast<uint8_t>(s.ae_sets.size()), m = static_cast<uint8_t>(s.ae_modes.size());
    ByteWriter w;
    // The head from here to the set and mode counts is 64 bytes long, a figure that
    // AeMeanTargetsOffset builds in.
    w.U32(1).U32(0);
    for (uint32_t v : {15000u, 65536u, 65536u, 65077u, 52428u, 45875u})
        w.U32(v);
    w.U32(131072);
    for (uint16_t t : s.ae_targets)
        w.U16(t);
    w.U16(s.ae_tolerance);
    for (uint16_t v : {500, 384, 384, 32768})
        w.U16(v);
    w.U16(s.ae_convergence_time).U16(1).U8(1).U8(s.ae_pacing).U8(n).U8(m);
    // 101: the sets, the mode table, the EV bias and the mode limits.
    for (const AeSetSource &set : s.ae_sets)
        Set48(w, set, true);
    for (const auto &mode : s.ae_modes)
        w.U8(static_cast<uint8_t>(mode[0])).U8(static_cast<uint8_t>(mode[1])).U16(mode[2]);
    w.I32(static_cast<int32_t>(std::lround(s.ae_ev_bias * 65536.0)));
    // One 12-byte entry per set: the second knee times the second gain, then two zero words. A
    // knee of 10000 and a gain of 2.0 give 20000. The loader has checked that the product fits 32
    // bits. Sections 101 and 118 both use this.
    const auto triples = [&] {
        for (const AeSetSource &set : s.ae_sets)
            w.U32(static_cast<uint32_t>(set.knees[1] * set.gains[1])).U32(0).U32(0);
    };
    triples();
    w.U16(2621).U16(3);                                     // 102
    w.U16(256);                                             // 103
    // The position of these values is what AeMeanTargetsOffset returns, so a field added or
    // resized above this loop must be added there as well.
    for (uint16_t v : s.ae_mean_targets)                    // 104
        w.U16(v);
    w.U16(0);                                               // 105
    w.U32(100000).U16(3276);                                // 106
    w.U16(s.ae_flicker_mode).U16(32).U16(32);               // 107
    w.U16(655).U16(29491);                                  // 108
    w.U16(16384);                                           // 109
    w.U16(30000).U16(15000).U16(32768);                     // 110
    w.U16(7536).U16(7536).U16(13107).U16(13107).U16(13107); // 111
    w.U32(500).U32(150000);                                 // 112
    w.U16(20).U16(200);                                     // 113
    // With width 0 the section is just this zero flag. Otherwise the flag is 1 and the index, size
    // and one byte per cell follow, row by row.
    w.U16(s.grid_width != 0 ? 1 : 0);                       // 114
    if (s.grid_width != 0)
    {
        w.U16(s.grid_index).U16(s.grid_width).U16(s.grid_height);
        for (int y = 0; y < s.grid_height; ++y)
            for (int x = 0; x < s.grid_width; ++x)
            {
                // The border is cut from all four sides. With width 8 and border 2, columns 2 to 5
                // can carry the weight; with border 4 no column is left and the grid is all zeros.
                const bool inside = x >= s.grid_border && x < s.grid_width - s.grid_border && y >= s.grid_border &&
                                    y < s.grid_height - s.grid_border;
                w.U8(inside ? static_cast<uint8_t>(s.grid_weight) : 0);
            }
    }
    w.U16(8192).U16(0); // 115
    // 117: the exposure program head (six factors and one set per mode) and the sets with plain floats.
    for (float v : s.ae_program_head)
        w.F32(v);
    // These sets repeat the ones of section 101 in the same order, with float gains in place of
    // fixed point.
    w.U32(1);
    for (const AeSetSource &set : s.ae_sets)
        Set48(w, set, false);
    // 118: the mode count again with the limits and the sets in their full form.
    w.U16(n);
    // The count just written is the number of sets, which matches the limits and the 80-byte sets
    // that follow.
    triples();
    for (const AeSetSource &set : s.ae_sets)
        Set80(w, set);
    // 119: one anti-flicker entry per mode.
    w.U16(n);
    // The loader demands as many flicker times as sets, so the count n written before this loop
    // also holds for ae_flicker.
    for (uint32_t t : s.ae_flicker)
        w.U32(t).U16(1).U16(0);
    w.U16(5242).U16(16384);                                        // 120
    w.U16(200).U16(1000);                                          // 121
    w.U16(3932).U16(8192).U16(0).U32(52428).U32(500).U32(1056000); // 122
    w.U8(s.ae_two_exposure_mode).U8(0);                            // 123
    w.U8(s.ae_two_exposure_stats);                                 // 124
    writer->AddRecord(261, s.ae_version, w.Bytes());
}

// Builds record 260: a version, the fixed parameters, four table counts, then the tables in the
// order of their counts. A reader finds each table by adding up the sizes before it, so counts and
// loops must stay in step.
void AddAwb(const Tuning3aSource &s, UlobWriter *writer)
{
    ByteWriter w;
    w.U16(s.awb_version);
    // Fixed parameters (record offsets 10 to 69); the locus point count sits at 42.
    for (uint32_t at = 10; at < 70; at += 2)
    {
        const auto it = s.awb_params.find(at);
        // Offset 42 takes awb_points, which is why the loader refuses an awb_param there. An
        // offset without a line in the source is written as 0.
        w.U16(at == 42 ? s.awb_points : it != s.awb_params.end() ? it->second : 0);
    }
    // awb_skin is a flat list of coordinate pairs, so the number of points is half its length.
    const uint16_t skin = static_cast<uint16_t>(s.awb_skin.size() / 2);
    w.U16(static_cast<uint16_t>(s.awb_brightness.size())).U16(static_cast<uint16_t>(s.awb_groups.size()));
    w.U16(skin).U16(static_cast<uint16_t>(s.awb_adaptation.size()));
    for (const auto &b : s.awb_brightness)
        w.U32(b[0]).U16(static_cast<uint16_t>(b[1])).U16(static_cast<uint16_t>(b[2]));
    for (const AwbGroupSource &g : s.awb_groups)
    {
        // There is one item per awb_light, so every group has the same item count and differs in
        // key and widths.
        const std::vector<AwbItem> items = AwbGroupItems(s, g);
        w.U32(g.key).U16(static_cast<uint16_t>(items.size()));
        for (const AwbItem &item : items)
            for (uint16_t v : item)
                w.U16(v);
    }
    for (size_t i = 0; i + 1 < s.awb_skin.size(); i += 2) // light points: the skin chromaticities
        w.U16(Q10(s.awb_skin[i])).U16(Q10(s.awb_skin[i + 1]));
    for (const auto &row : s.awb_adaptation) // light-source entries: the colour adaptation rows
    {
        // Each row takes 18 bytes: two 32-bit bounds, then five 16-bit values. The loader has held
        // those five to 65535.
        w.U32(row[0]).U32(row[1]);
        for (int i = 2; i < 7; ++i)
            w.U16(static_cast<uint16_t>(row[i]));
    }
    for (uint16_t v : s.awb_block) // 101 gamut block
        w.U16(v);
    w.U16(s.awb_rate);                         // 102 estimation rate
    w.U16(0);                                  // 103
    w.U16(0).U16(0);                           // 104 extra table, empty
    w.U16(179).U16(1024);                      // 105 (0.7, 4.0)
    w.U16(s.awb_lock[0]).U16(s.awb_lock[1]);   // 106 lock and scene-change thresholds
    writer->AddRecord(260, 106, w.Bytes());
}

// Writes records 262, 263, 264, 266, 272 and 273. The per-light tables in 264 and 266 run over the
// characterisation's lights, not the awb_light lines, so their ids and order agree with cmc.
void AddColour(const Tuning3aSource &s, const CmcSource &cmc, UlobWriter *writer)
{
    ByteWriter sa;
    // Enabled in mode 2, a temperature change of 10 % of 100 mireds, refresh every second, 300 ms adaptation.
    sa.U16(2).U16(6553).U16(1000).U16(300).U16(s.sa_mode).U16(static_cast<uint16_t>(s.sa_pairs.size() / 2));
    for (uint16_t v : s.sa_pairs)
        sa.U16(v);
    writer->AddRecord(262, 103, sa.Bytes());

    ByteWriter curve;
    curve.U16(1).U16(static_cast<uint16_t>(s.curve_points.size() / 2));
    // The factor is stored in hundredths and rounded, so 1.25 becomes 125. The loader's limit of
    // 655.35 is the largest factor that fits 16 bits.
    for (size_t i = 0; i + 1 < s.curve_points.size(); i += 2)
        curve.U16(static_cast<uint16_t>(s.curve_points[i]))
            .U16(static_cast<uint16_t>(std::lround(s.curve_points[i + 1] * 100)));
    writer->AddRecord(263, 100, curve.Bytes());

    // Colour matrices per characterisation light: the white-balanced sensor to sRGB matrix of the spectral
    // model, blended by the colour temperature of the white point between the two lights that bracket it (mode 3).
    // The colour unit works on 24 hue sectors (keys 0, 15, ..., 345 degrees); the module corrects no hue on its
    // own, so every sector's matrix is the identity and the unit applies the one blended matrix.
    constexpr uint16_t kHueSectors = 24;
    constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ByteWriter ccm;
    ccm.U16(3).U16(static_cast<uint16_t>(cmc.lights.size())).U16(kHueSectors).U16(0);
    // The sector keys are written once, ahead of the lights, and hold for the matrices of every
    // light.
    for (uint32_t k = 0; k < kHueSectors; ++k)
        ccm.U32(k * 360 / kHueSectors);
    for (const CmcLight &l : cmc.lights)
    {
        // The colours are computed from the light's kind and temperature here and again for record
        // 266, so both records describe the same white point.
        const CmcLightColour c = LightColour(l.kind, l.kelvin);
        ccm.U32(l.id).F32(static_cast<float>(c.cie_x)).F32(static_cast<float>(c.cie_y)).U32(0).U32(0);
        ccm.U32(static_cast<uint32_t>(std::lround(l.kelvin)));
        for (double v : c.to_srgb)
            ccm.F32(static_cast<float>(v));
        // Each light repeats its own 24 identity matrices, 864 bytes, since the layout has a
        // matrix per light and sector.
        for (uint32_t k = 0; k < kHueSectors; ++k)
            for (float v : kIdentity)
                ccm.F32(v);
    }
    writer->AddRecord(264, 102, ccm.Bytes());

    // Per-light colour parameters: one entry per light (every pattern position maps to entry 0) of six 16-bit
    // values: the light's red/green and blue/green (1.0 = 1024), then the neutral values 1000, 0, 256 and 120.
    ByteWriter lp;
    // The 1 after the light count is the number of entries per light. A larger number would need
    // as many entries written for each light in the loop below.
    lp.Zeros(16).U16(static_cast<uint16_t>(cmc.lights.size())).U16(1);
    for (float v : {0.12f, 0.3f, 0.5f, 2.5f, 256.0f, 256.0f, 256.0f, 256.0f, 256.0f, 256.0f, 256.0f})
        lp.F32(v);
    lp.U32(0).F32(256.0f);
    for (const CmcLight &l : cmc.lights)
    {
        const CmcLightColour c = LightColour(l.kind, l.kelvin);
        lp.U32(l.id).U32(static_cast<uint32_t>(std::lround(l.kelvin)));
        lp.F32(static_cast<float>(c.cie_x)).F32(static_cast<float>(c.cie_y)).U32(0).U32(0);
        // Six 16-bit values make the entry 12 bytes long. A red/green ratio of 0.5 is stored as
        // 512.
        lp.U16(Q10(c.r_g)).U16(Q10(c.b_g)).U16(1000).U16(0).U16(256).U16(120);
    }
    writer->AddRecord(266, 104, lp.Bytes());

    ByteWriter stats;
    stats.U32(s.stats_enable).U32(s.stats_values[0]);
    for (int i = 1; i < 5; ++i)
        stats.U32(s.stats_values[i]);
    writer->AddRecord(272, 100, stats.Bytes());
    writer->AddRecord(273, 100, ByteWriter().U16(s.cmc_override).Bytes());
}

// Writes records 257, 258, 259, 268 and 270. The focus flags are the one value taken from the
// source; everything else is constant.
void AddFocusAndTone(const Tuning3aSource &s, UlobWriter *writer)
{
    writer->AddRecord(257, 100, ByteWriter().U32(0).U32(0).Bytes());

    // GBCE v1 defaults: one row of the 1024-value curve (the second curve is the built-in one below 105).
    const std::vector<uint16_t> curve = SimToneCurve(0.647);
    ByteWriter gbce;
    for (uint16_t v : {2, 65470, 65077, 12451, 9175, 24576, 327, 786, 2228, 10, 100, 1024, 1024, 1})
        gbce.U16(v);
    gbce.U16(0);
    for (uint16_t v : curve)
        gbce.U16(v);
    // Leaves the second curve's 1024 16-bit values at zero. The space must stay, because the
    // fields after it are found by position.
    gbce.Zeros(2 * 1024);
    for (uint16_t v : {1280, 3840, 1500, 5000, 10, 200, 128})
        gbce.U16(v);
    gbce.U16(0).U16(0).U16(0).U16(0).U32(0);
    writer->AddRecord(258, 103, gbce.Bytes());

    ByteWriter af;
    // All fields after the flags are zero, and the separate calls follow the field groups: 68
    // bytes in total.
    af.U16(s.af_flags).Zeros(24);
    af.U32(0).Zeros(5).Zeros(18).U8(0).Zeros(14);
    writer->AddRecord(259, 106, af.Bytes());

    // GBCE v2 defaults, v2 not selected.
    ByteWriter v2;
    // The arrays a, b and d hold the defaults by value number, while the loops below write them in
    // file order. When changing a default, edit the array; the index lists are the layout.
    const uint32_t a[21] = {65,      65470,  8192, 0,        6553,    3276,    9830,    42264, 53608,   16384, 6553600,
                            3276800, 996147, 7864, 0x140000, 0x70000, 0xd0000, 0x80000, 6553,  0x18000, 0};
    const uint32_t b[9] = {16384, 6553600, 16384, 1310, 0x80000, 19660, 52428, 9830, 16384};
    const uint32_t d[9] = {19660, 3276, 7372, 12288, 78643, 0x20000, 32768, 0x7d00000, 655360000};
    v2.U16(20).U32(a[0]).U32(a[1]).U32(a[2]);
    // Values 14 to 18 are left out here and written after d, so all 21 entries of a go out exactly
    // once.
    for (int i : {5, 6, 7, 8, 3, 4, 9, 10, 11, 12, 13, 19, 20})
        v2.U32(a[i]);
    v2.U16(64).U16(16);
    // Entries 3 and 4 change places in the file; the rest keep their order.
    for (int i : {0, 1, 2, 4, 3, 5, 6, 7, 8})
        v2.U32(b[i]);
    v2.U16(20).U16(80).U16(500).U16(1500); // values 0, 2, 3, 1
    for (int i = 0; i < 4; ++i)
        v2.U32(d[i]);
    // A zero word lies between d[3] and d[4] in the file and has no entry in the array.
    v2.U32(0);
    for (int i = 4; i < 9; ++i)
        v2.U32(d[i]);
    for (int i = 14; i < 19; ++i)
        v2.U32(a[i]);
    // Three identical 64-point ramps rising evenly from 0.66 to 1.0, then one 16-point ramp from
    // 0.1 to 0.4.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 64; ++k)
            v2.F32(0.66f + 0.34f * static_cast<float>(k) / 63.0f);
    for (int k = 0; k < 16; ++k)
        v2.F32(0.1f + 0.3f * static_cast<float>(k) / 15.0f);
    v2.U8(1);
    for (float v : {0.03f, 0.03f, 0.95f, 1.05f, 0.5f, 1.0f, 0.8f, 0.05f, 0.1f, 4.0f, 8.0f})
        v2.F32(v);
    v2.U8(1);
    for (float v : {0.98f, 0.75f, 0.0f, 50.0f, 100.0f})
        v2.F32(v);
    v2.U8(1);
    for (float v : {0.01f, 5.0f, 2.0f, 4.0f, 0.001f, 0.015f, 0.3f})
        v2.F32(v);
    writer->AddRecord(268, 106, v2.Bytes());

    // Scene-change detection, enabled and analysing every frame: slot 1 with its four regions. The similarity
    // ramps sit lower than the built-in ones: on this module's small grid the chart's moving bar alone costs
    // some 0.08 of similarity, which is motion and no change of scene.
    ByteWriter scd;
    scd.U8(1).U8(0).U8(1).U8(1).U32(0).U8(16);
    // Regions 0 and 1 get 0.0, 0.15 and 0.25; regions 2 and 3 get 0.8, 0.9 and 0.25.
    for (int r = 0; r < 4; ++r)
        scd.F32(r < 2 ? 0.0f : 0.8f).F32(r < 2 ? 0.15f : 0.9f).F32(0.25f);
    writer->AddRecord(270, 100, scd.Bytes());
}
} // namespace

// Parses into a local source that is copied out at the end, so a failure leaves *source unchanged.
// Keys for sets, modes, flicker times, lights, groups, brightness and adaptation rows append one
// entry per line; for the others a later line replaces the values of an earlier one.
bool LoadTuning3aSource(const std::string &path, Tuning3aSource *source, std::string *error)
{
    std::vector<SourceLine> lines;
    if (!ReadSourceFile(path, &lines, error))
        return false;
    Tuning3aSource s;
    for (const SourceLine &f : lines)
    {
        std::string why;
        std::vector<double> v;
        bool ok = true;
        if (f.key == "ae")
        {
            double ev = 0, levels[4] = {};
            // The bounds match the width of each field in the record. The chain stops at the first
            // failure, so why names that field.
            ok = SourceIntegerAs(f, "version", &s.ae_version, 118, 124, &why) &&
                 SourceIntegerAs(f, "tolerance", &s.ae_tolerance, 0, 65535, &why) &&
                 SourceIntegerAs(f, "convergence_time", &s.ae_convergence_time, 0, 65535, &why) &&
                 SourceIntegerAs(f, "pacing", &s.ae_pacing, 0, 255, &why) && SourceNumber(f, "ev_bias", &ev, &why) &&
                 SourceIntegerAs(f, "flicker_mode", &s.ae_flicker_mode, 1, 2, &why) &&
                 SourceList(f, "mean_targets", 4, levels, &why) &&
                 WholeNumbers("mean_targets", levels, 4, 32768, s.ae_mean_targets.data(), &why) &&
                 SourceNumbers(f, "targets", &v, &why);
            if (ok && v.size() != 5)
                ok = false, why = "targets takes 5 whole numbers from 0 to 65535";
            // Must follow the size test, since WholeNumbers reads five elements from v without
            // knowing its length.
            ok = ok && WholeNumbers("targets", v.data(), 5, 65535, s.ae_targets, &why);
            // The bias is written in 1/65536 EV into 32 bits.
            if (ok && !(std::fabs(ev) < 32768))
                ok = false, why = "ev_bias lies within 32768 EV either way";
            s.ae_ev_bias = ev;
        }
        else if (f.key == "ae_program")
        {
            double head[6] = {};
            ok = SourceList(f, "head", 6, head, &why);
            // Refuses NaN and values beyond the float range before the narrowing cast below.
            for (size_t i = 0; ok && i < 6; ++i)
                if (!(std::fabs(head[i]) <= std::numeric_limits<float>::max()))
                    ok = false, why = "head takes 32-bit floating-point values";
            for (size_t i = 0; ok && i < 6; ++i)
                s.ae_program_head[i] = static_cast<float>(head[i]);
        }
        else if (f.key == "ae_two_exposure")
            ok = SourceIntegerAs(f, "mode", &s.ae_two_exposure_mode, 0, 1, &why) &&
                 SourceIntegerAs(f, "stats", &s.ae_two_exposure_stats, 0, 1, &why);
        else if (f.key == "ae_set")
        {
            AeSetSource set;
            set.name = f.bare.empty() ? "" : f.bare[0];
            std::vector<double> g;
            // Both size tests stand before the elements are read, because set.knees takes exactly
            // five values and the checks below index six gains.
            ok = SourceIntegerAs(f, "id", &set.id, 0, 4294967295.0, &why) && SourceNumbers(f, "knees", &v, &why) &&
                 v.size() == 5 && WholeNumbers("knees", v.data(), 5, 4294967295.0, set.knees, &why) &&
                 SourceNumbers(f, "gains", &g, &why) && g.size() == 6;
            // Gains are written in 1/65536 into 32 bits, and the mode limit is the second knee times the second
            // gain in microseconds.
            for (size_t i = 0; ok && i < 6; ++i)
                if (!(g[i] >= 0 && g[i] < 65536))
                    ok = false, why = "gains lie from 0 up to 65536";
            if (ok && !(set.knees[1] * g[1] <= 4294967295.0))
                ok = false, why = "the second knee times the second gain passes 32 bits";
            for (size_t i = 0; ok && i < 6; ++i)
                set.gains[i] = g[i];
            // The entry is appended even when ok is false. That does no harm, as the function then
            // returns and drops s; the other appending keys rely on the same.
            s.ae_sets.push_back(set);
        }
        else if (f.key == "ae_mode")
        {
            std::array<uint16_t, 3> m{};
            ok = SourceIntegerAs(f, "use", &m[0], 0, 255, &why) && SourceIntegerAs(f, "key", &m[1], 0, 255, &why) &&
                 SourceIntegerAs(f, "set", &m[2], 0, 65535, &why);
            s.ae_modes.push_back(m);
        }
        else if (f.key == "ae_flicker")
        {
            uint32_t t = 0;
            ok = SourceIntegerAs(f, "time", &t, 0, 4294967295.0, &why);
            s.ae_flicker.push_back(t);
        }
        else if (f.key == "ae_grid")
            ok = SourceIntegerAs(f, "index", &s.grid_index, 0, 15, &why) &&
                 SourceIntegerAs(f, "width", &s.grid_width, 1, 64, &why) &&
                 SourceIntegerAs(f, "height", &s.grid_height, 1, 64, &why) &&
                 SourceIntegerAs(f, "weight", &s.grid_weight, 0, 15, &why) &&
                 SourceIntegerAs(f, "border", &s.grid_border, 0, 32, &why);
        else if (f.key == "awb")
            ok = SourceIntegerAs(f, "version", &s.awb_version, 0, 65535, &why) &&
                 SourceIntegerAs(f, "points", &s.awb_points, 2, 1024, &why);
        else if (f.key == "awb_param")
        {
            uint32_t at = 0, value = 0;
            ok = SourceIntegerAs(f, "offset", &at, 10, 68, &why) && SourceIntegerAs(f, "value", &value, 0, 65535, &why);
            // AddAwb steps through the offsets in twos, so a value at an odd offset such as 11
            // would not be looked up.
            if (ok && (at % 2 != 0 || at == 42))
                ok = false, why = "awb_param needs an even offset other than 42";
            s.awb_params[at] = static_cast<uint16_t>(value);
        }
        else if (f.key == "awb_block")
        {
            uint32_t word = 0, value = 0;
            ok = SourceIntegerAs(f, "word", &word, 0, 22, &why) && SourceIntegerAs(f, "value", &value, 0, 65535, &why);
            // word is used as an index, so the store waits until its range 0 to 22 is confirmed.
            if (ok)
                s.awb_block[word] = static_cast<uint16_t>(value);
        }
        else if (f.key == "awb_skin")
            ok = SourceNumbers(f, "points", &s.awb_skin, &why) && s.awb_skin.size() % 2 == 0;
        else if (f.key == "awb_rate")
            ok = SourceIntegerAs(f, "value", &s.awb_rate, 0, 65535, &why);
        else if (f.key == "awb_adaptation")
        {
            std::array<uint32_t, 7> row{};
            ok = SourceIntegerAs(f, "low", &row[0], 0, 4294967295.0, &why) &&
                 SourceIntegerAs(f, "high", &row[1], 0, 4294967295.0, &why) &&
                 SourceIntegerAs(f, "kelvin", &row[2], 0, 65535, &why) && SourceIntegerAs(f, "a", &row[3], 0, 65535, &why) &&
                 SourceIntegerAs(f, "b", &row[4], 0, 65535, &why) &&
                 SourceIntegerAs(f, "keep_low", &row[5], 0, 65535, &why) &&
                 SourceIntegerAs(f, "keep_high", &row[6], 0, 65535, &why);
            s.awb_adaptation.push_back(row);
        }
        else if (f.key == "awb_lock")
            ok = SourceIntegerAs(f, "threshold", &s.awb_lock[0], 0, 65535, &why) &&
                 SourceIntegerAs(f, "scene", &s.awb_lock[1], 0, 65535, &why);
        else if (f.key == "awb_light")
        {
            AwbLightSource l;
            auto it = f.named.find("kind");
            l.kind = it == f.named.end() ? "" : it->second;
            Spectrum spectrum;
            // IlluminantSpectrum is called here to test the kind and temperature; the spectrum
            // itself is dropped, and AwbGroupItems computes the colours later.
            ok = SourceNumber(f, "kelvin", &l.kelvin, &why) && l.kelvin >= 0 && l.kelvin <= 65535 &&
                 IlluminantSpectrum(l.kind, l.kelvin, &spectrum);
            // An earlier reason, such as a bad kelvin number, is kept and not overwritten.
            if (!ok && why.empty())
                why = "awb_light needs a kind of blackbody or daylight";
            s.awb_lights.push_back(l);
        }
        else if (f.key == "awb_group")
        {
            AwbGroupSource g;
            ok = SourceIntegerAs(f, "key", &g.key, 0, 4294967295.0, &why) && SourceNumber(f, "inner", &g.inner, &why) &&
                 SourceNumber(f, "middle", &g.middle, &why) && SourceNumber(f, "outer", &g.outer, &why);
            s.awb_groups.push_back(g);
        }
        else if (f.key == "awb_brightness")
        {
            std::array<uint32_t, 3> b{};
            ok = SourceIntegerAs(f, "brightness", &b[0], 0, 4294967295.0, &why) &&
                 SourceIntegerAs(f, "low", &b[1], 0, 65535, &why) && SourceIntegerAs(f, "high", &b[2], 0, 65535, &why);
            s.awb_brightness.push_back(b);
        }
        else if (f.key == "sa")
        {
            ok = SourceIntegerAs(f, "mode", &s.sa_mode, 0, 65535, &why) && SourceNumbers(f, "pairs", &v, &why) &&
                 v.size() % 2 == 0;
            // The target needs its size before WholeNumbers writes through data(). An odd number
            // of values has already cleared ok, so nothing is stored then.
            s.sa_pairs.resize(v.size());
            ok = ok && WholeNumbers("pairs", v.data(), v.size(), 65535, s.sa_pairs.data(), &why);
        }
        else if (f.key == "brightness_curve")
        {
            // Brightness and factor pairs, written as 16-bit brightness and factor x 100.
            ok = SourceNumbers(f, "points", &s.curve_points, &why) && s.curve_points.size() % 2 == 0;
            for (size_t i = 0; ok && i + 1 < s.curve_points.size(); i += 2)
                if (!(s.curve_points[i] >= 0 && s.curve_points[i] <= 65535 && s.curve_points[i + 1] >= 0 &&
                      s.curve_points[i + 1] <= 655.35))
                    ok = false, why = "points are brightness 0 to 65535 and factor 0 to 655.35 pairs";
        }
        else if (f.key == "stats_sa")
        {
            ok = SourceIntegerAs(f, "enable", &s.stats_enable, 0, 1, &why) && SourceNumbers(f, "values", &v, &why) &&
                 v.size() == 5 && WholeNumbers("values", v.data(), 5, 4294967295.0, s.stats_values, &why);
        }
        else if (f.key == "af")
            ok = SourceIntegerAs(f, "flags", &s.af_flags, 0, 65535, &why);
        else if (f.key == "cmc_override")
            ok = SourceIntegerAs(f, "value", &s.cmc_override, 0, 65535, &why);
        else
        {
            ok = false;
            why = "unknown key " + f.key;
        }
        if (!ok)
        {
            *error = path + ":" + std::to_string(f.number) + ": " + (why.empty() ? "bad values" : why);
            return false;
        }
    }
    // These checks span several lines and so wait for the end of the file. Two lights are the
    // least that give the white curve a direction.
    if (s.ae_sets.empty() || s.ae_modes.empty() || s.ae_flicker.size() != s.ae_sets.size() || s.awb_lights.size() < 2 ||
        s.awb_groups.empty() || s.awb_groups.size() > 10)
    {
        *error = path + ": needs AE sets with one flicker time each, modes, two lights and one to ten groups";
        return false;
    }
    *source = s;
    return true;
}

// Builds one group's zones around the white curve. Each light becomes an item: its temperature,
// then three pairs of edge points at the group's middle, outer and inner widths to either side of
// its white point, measured square to the curve.
std::vector<AwbItem> AwbGroupItems(const Tuning3aSource &s, const AwbGroupSource &g)
{
    std::vector<AwbLightSource> lights = s.awb_lights;
    // Sorts a copy from the highest temperature down, so the awb_light lines may stand in any
    // order and neighbours in the list are neighbours on the curve.
    std::sort(lights.begin(), lights.end(), [](const auto &a, const auto &b) { return a.kelvin > b.kelvin; });
    std::vector<std::pair<double, double>> white;
    for (const AwbLightSource &l : lights)
    {
        const CmcLightColour c = LightColour(l.kind, l.kelvin);
        white.emplace_back(c.r_g, c.b_g);
    }
    std::vector<AwbItem> items;
    for (size_t i = 0; i < lights.size(); ++i)
    {
        // The direction at a light runs from the light before it to the one after it. The first
        // and last have one neighbour and use their own white point as the other end: of three
        // lights, light 0 uses 0 and 1, light 1 uses 0 and 2, light 2 uses 1 and 2.
        const auto &a = white[i == 0 ? 0 : i - 1], &b = white[i + 1 < white.size() ? i + 1 : i];
        double dx = b.first - a.first, dy = b.second - a.second;
        const double len = std::hypot(dx, dy);
        // Unit length makes the group's widths plain distances in the red/green, blue/green plane.
        if (len > 0 && std::isfinite(len))
            dx /= len, dy /= len;
        else // one light, or neighbours of one colour: the curve's usual slope, red up as blue goes down
            dx = std::sqrt(0.5), dy = -std::sqrt(0.5);
        // Normal to the curve; edges 1, 3 and 5 on one side, 2, 4 and 6 on the other.
        const double nx = -dy, ny = dx;
        AwbItem item{};
        item[0] = static_cast<uint16_t>(std::lround(lights[i].kelvin));
        // The array follows the item's layout: the middle edges fill values 1 to 4, the outer 5 to
        // 8 and the inner 9 to 12.
        const double widths[3] = {g.middle, g.outer, g.inner};
        for (int zone = 0; zone < 3; ++zone)
            for (int side = 0; side < 2; ++side)
            {
                const double sign = side == 0 ? 1.0 : -1.0;
                // With white point (0.5, 0.6), direction (1, 0) and width 0.05, the normal is (0,
                // 1) and the edges are (0.5, 0.65) and (0.5, 0.55), stored as 512, 666 and 512,
                // 563.
                item[1 + 4 * zone + 2 * side] = Q10(white[i].first + sign * widths[zone] * nx);
                item[2 + 4 * zone + 2 * side] = Q10(white[i].second + sign * widths[zone] * ny);
            }
        items.push_back(item);
    }
    return items;
}

// A power curve from 0 to 255 over 1024 steps. Entry 0 stays at zero and the last is 255; at gamma
// 0.647 entry 1 is already 3.
std::vector<uint16_t> SimToneCurve(double gamma)
{
    std::vector<uint16_t> c(1024);
    for (size_t i = 1; i < c.size(); ++i)
        c[i] = std::max<uint16_t>(c[i - 1], static_cast<uint16_t>(std::lround(255.0 * std::pow(i / 1023.0, gamma))));
    return c;
}

// Expects a source that LoadTuning3aSource has accepted, as the writers cast and pair up lists on
// the strength of its checks. AddColour is the one writer that needs cmc.
void AddTuning3aRecords(const Tuning3aSource &s, const CmcSource &cmc, UlobWriter *writer)
{
    AddFocusAndTone(s, writer);
    AddAwb(s, writer);
    AddAe(s, writer);
    AddColour(s, cmc, writer);
}

uint32_t AeMeanTargetsOffset(const Tuning3aSource &s)
{
    // Counted from the record's start: 8 bytes before the payload and the 64-byte head make 72.
    // Each set adds 48 bytes and a 12-byte limit, each mode 4, then come the bias (4), section 102
    // (4) and section 103 (2). One set and one mode give 146.
    return static_cast<uint32_t>(72 + 60 * s.ae_sets.size() + 4 * s.ae_modes.size() + 4 + 4 + 2);
}

// "m_cmc.txt" becomes "m_3a.txt". A path without that ending gets the suffix appended, so "m.txt"
// gives "m.txt_3a.txt" and the result is not empty.
std::string Tuning3aSourcePath(const std::string &cmc_source_path)
{
    const std::string suffix = "_cmc.txt";
    if (cmc_source_path.size() >= suffix.size() &&
        cmc_source_path.compare(cmc_source_path.size() - suffix.size(), suffix.size(), suffix) == 0)
        return cmc_source_path.substr(0, cmc_source_path.size() - suffix.size()) + "_3a.txt";
    return cmc_source_path + "_3a.txt";
}
} // namespace sim
