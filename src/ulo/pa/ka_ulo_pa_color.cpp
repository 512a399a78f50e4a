// The parameter adaptor's colour adaptation towards a target white and the colour indices of the filter pattern.
#include "ulo/core/ka_ulo_core.h"
#include "ulo/pa/ka_ulo_pa.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using M3 = float[9];
// Row-major matrices indexed by colour space; entry 4 is the identity, and entries 0 and 2 hold
// the same values. Outside entry 4 the three rows sum to about 0.941, 1.040 and 1.090, so the
// neutral (1, 1, 1) of each space lands on one common triple. ka_ulo_pa_adaptation_matrix does its
// scaling in that common space.
constexpr M3 kForward[8] = {
    {0.422654f, 0.491366f, 0.0273599f, 0.0556902f, 0.961575f, 0.0231855f, 0.021379f, 0.0876457f, 0.980579f},
    {0.441269f, 0.473074f, 0.0270372f, 0.0581431f, 0.959396f, 0.022912f, 0.0223207f, 0.0982706f, 0.969012f},
    {0.422654f, 0.491366f, 0.0273599f, 0.0556902f, 0.961575f, 0.0231855f, 0.021379f, 0.0876457f, 0.980579f},
    {0.64012f, 0.305539f, -0.00427901f, -0.0277089f, 1.0543f, 0.0138551f, 0.00678266f, -0.0119138f, 1.09473f},
    {1, 0, 0, 0, 1, 0, 0, 0, 1},
    {1.95817f, -0.997939f, -0.0188501f, -0.929887f, 2.1594f, -0.189062f, 0.00432882f, -0.148917f, 1.23419f},
    {0.496526f, 0.414805f, 0.0300492f, 0.0273223f, 0.987664f, 0.0254644f, 0.00324284f, 0.0093993f, 1.07696f},
    {0.591025f, 0.32182f, 0.0285347f, 0.0778754f, 0.938395f, 0.024181f, 0.0298957f, 0.0370258f, 1.02268f},
};
// The inverse of the kForward entry at the same index, up to rounding: for index 0, row 0 of
// kForward times column 0 here gives 1.0729 - 0.0717 - 0.0012 = 1.0000. The two tables must change
// together, or strength 0 would no longer leave the colours as they are.
constexpr M3 kReturn[8] = {
    {2.53847f, -1.2935f, -0.0402437f, -0.145997f, 1.1166f, -0.0223281f, -0.0422955f, -0.0716021f, 1.02268f},
    {2.42523f, -1.19182f, -0.0394879f, -0.145997f, 1.1166f, -0.0223281f, -0.0410576f, -0.0857849f, 1.03515f},
    {2.53847f, -1.2935f, -0.0402437f, -0.145997f, 1.1166f, -0.0223281f, -0.0422955f, -0.0716021f, 1.02268f},
    {1.54274f, -0.446955f, 0.0116868f, 0.0406655f, 0.936575f, -0.0116944f, -0.00911578f, 0.0129618f, 0.913264f},
    {1, 0, 0, 0, 1, 0, 0, 0, 1},
    {0.656499f, 0.307331f, 0.057106f, 0.285518f, 0.601697f, 0.0965331f, 0.0321478f, 0.0715225f, 0.821694f},
    {2.06187f, -0.865602f, -0.0370629f, -0.0568912f, 1.0366f, -0.0229228f, -0.00571196f, -0.00644064f, 0.92885f},
    {1.77372f, -0.606906f, -0.0351399f, -0.145997f, 1.1166f, -0.0223281f, -0.0465648f, -0.0226846f, 0.979657f},
};

void Multiply(const float a[9], const float b[9], float out[9])
{
    // The product is gathered in r first because out may be one of the inputs:
    // ka_ulo_pa_apply_matrix passes the same matrix as b and out.
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    std::memcpy(out, r, sizeof(r));
}

// The colour, 0 to 3, at each of 16 positions for one value of the characterisation's color_order.
// ka_ulo_pa_color_indices looks up colours 0 to 2, so a position of colour 3 yields no index.
struct Pattern
{
    int32_t code;
    uint8_t colors[16];
};
constexpr Pattern kPatterns[] = {
    {4, {1, 0, 1, 0, 2, 3, 2, 3, 1, 0, 1, 0, 2, 3, 2, 3}},   {5, {3, 0, 3, 0, 2, 1, 2, 1, 3, 0, 3, 0, 2, 1, 2, 1}},
    {6, {0, 1, 0, 1, 3, 2, 3, 2, 0, 1, 0, 1, 3, 2, 3, 2}},   {7, {0, 3, 0, 3, 1, 2, 1, 2, 0, 3, 0, 3, 1, 2, 1, 2}},
    {8, {2, 1, 2, 1, 3, 0, 3, 0, 2, 1, 2, 1, 3, 0, 3, 0}},   {9, {2, 3, 2, 3, 1, 0, 1, 0, 2, 3, 2, 3, 1, 0, 1, 0}},
    {10, {1, 2, 1, 2, 0, 3, 0, 3, 1, 2, 1, 2, 0, 3, 0, 3}},  {11, {3, 2, 3, 2, 0, 1, 0, 1, 3, 2, 3, 2, 0, 1, 0, 1}},
    {256, {2, 1, 0, 1, 1, 3, 1, 3, 0, 1, 2, 1, 1, 3, 1, 3}}, {257, {1, 0, 1, 2, 3, 1, 3, 1, 1, 2, 1, 0, 3, 1, 3, 1}},
    {258, {0, 1, 2, 1, 1, 3, 1, 3, 2, 1, 0, 1, 1, 3, 1, 3}}, {259, {1, 2, 1, 0, 3, 1, 3, 1, 1, 0, 1, 2, 3, 1, 3, 1}},
    {260, {1, 3, 1, 3, 0, 1, 2, 1, 1, 3, 1, 3, 2, 1, 0, 1}}, {261, {3, 1, 3, 1, 1, 2, 1, 0, 3, 1, 3, 1, 1, 0, 1, 2}},
    {262, {1, 3, 1, 3, 2, 1, 0, 1, 1, 3, 1, 3, 0, 1, 2, 1}}, {263, {3, 1, 3, 1, 1, 0, 1, 2, 3, 1, 3, 1, 1, 2, 1, 0}},
};
constexpr uint8_t kDefaultPattern[16] = {2, 1, 2, 1, 1, 0, 1, 0, 2, 1, 2, 1, 1, 0, 1, 0};
} // namespace

// Interpolates brightness limits, percentages and ratios between the two rows around cct, then the
// percentage between the two limits. Without rows the outputs stay at strength 0 and ratios 1, and
// no record is written.
void ka_ulo_pa_adaptation_params(ka_mkn *maker_note, const ka_ulo_pa_adaptation_row *rows, uint32_t count, float cct,
                                 float brightness, float *strength, float *a, float *b)
{
    *strength = 0.0f;
    *a = *b = 1.0f;
    if (rows == nullptr || count == 0)
        return;
    float lo_b, hi_b, lo_p, hi_p;
    if (count == 1)
    {
        lo_b = static_cast<float>(rows[0].brightness_low);
        hi_b = static_cast<float>(rows[0].brightness_high);
        lo_p = rows[0].percent_low;
        hi_p = rows[0].percent_high;
        *a = rows[0].a / 1024.0f;
        *b = rows[0].b / 1024.0f;
    }
    else
    {
        // The rows must be sorted by rising cct: std::clamp needs its lower bound first, and the
        // segment search below walks upwards.
        const float c = std::clamp(cct, static_cast<float>(rows[0].cct), static_cast<float>(rows[count - 1].cct));
        uint32_t i = 0;
        // Stopping at count - 2 keeps rows[i + 1] inside the table. With rows at 3000, 4000 and
        // 5000, a cct of 4000 moves to i = 1 and gives f = 0, while 5000 stays at i = 1 and gives
        // f = 1.
        while (i < count - 2 && rows[i + 1].cct <= c)
            ++i;
        const ka_ulo_pa_adaptation_row &r0 = rows[i], &r1 = rows[i + 1];
        const float span = static_cast<float>(r1.cct) - static_cast<float>(r0.cct);
        // Two rows at one temperature leave nothing to interpolate: the segment's first row holds. Zeroing the
        // values instead would adapt fully towards a white with no red and no blue.
        const float f = std::fabs(span) < 0.0001f ? 0.0f : (c - r0.cct) / span;
        auto mix = [&](float v0, float v1) { return v0 + (v1 - v0) * f; };
        lo_b = mix(static_cast<float>(r0.brightness_low), static_cast<float>(r1.brightness_low));
        hi_b = mix(static_cast<float>(r0.brightness_high), static_cast<float>(r1.brightness_high));
        lo_p = mix(r0.percent_low, r1.percent_low);
        hi_p = mix(r0.percent_high, r1.percent_high);
        *a = mix(r0.a / 1024.0f, r1.a / 1024.0f);
        *b = mix(r0.b / 1024.0f, r1.b / 1024.0f);
    }
    float p;
    // Testing both limits first means the division is not reached when they are equal. With limits
    // 100 and 300 and percentages 20 and 60, a brightness of 150 gives p = 30 and a strength of
    // 0.7.
    if (brightness >= hi_b)
        p = hi_p;
    else if (brightness <= lo_b)
        p = lo_p;
    else
        p = lo_p + (hi_p - lo_p) * (brightness - lo_b) / (hi_b - lo_b);
    *strength = 1.0f - p / 100.0f;
    const float values[7] = {*a, *b, lo_b, hi_b, lo_p, hi_p, p};
    if (maker_note != nullptr)
        for (uint32_t k = 0; k < 7; ++k)
            ka_mkn_add_record(maker_note, ka_mkn_format_f32, ka_ulo_pa_mkn_adaptation_first + k, &values[k], 1,
                              nullptr);
}

// Builds kReturn * diag(x / d) * kForward: into the common space, a scale per axis, and back. At s
// = 0, x comes out as about (1, 1, 1) and d as about 1, so the result is the identity but for
// rounding.
void ka_ulo_pa_adaptation_matrix(float s, float a, float b, uint32_t color_space, float out[9])
{
    static constexpr float kI[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(out, kI, sizeof(kI));
    // This test also guards the table lookups below, which hold eight entries. The identity copied
    // above is the result here.
    if (color_space == 4 || color_space >= 8)
        return;
    // The strength blends from the fixed triple (1.20488, 0.948293, 0.908709) at s = 0 to the
    // target (a, 1, b) * 0.948293 at s = 1. The middle value is the same at both ends, so it needs
    // no blend.
    const float v[3] = {a * 0.948293f * s + (1 - s) * 1.20488f, 0.948293f, b * 0.948293f * s + (1 - s) * 0.908709f};
    const float *f0 = kForward[0];
    float x[3];
    for (int i = 0; i < 3; ++i)
        x[i] = f0[3 * i] * v[0] + f0[3 * i + 1] * v[1] + f0[3 * i + 2] * v[2];
    const float d = 0.432156f * x[0] + 0.518479f * x[1] + 0.049307f * x[2];
    // Written as a negated comparison so that a NaN also returns, leaving the identity in out.
    if (!(std::fabs(d) > 1e-12f))
        return;
    float left[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            left[3 * i + j] = x[j] / d * kReturn[color_space][3 * i + j];
    Multiply(left, kForward[color_space], out);
}

// Multiplies p from the left in place, so p acts after the conversion a matrix already holds.
void ka_ulo_pa_apply_matrix(const float p[9], uint32_t count, float (*matrices)[9])
{
    if (p == nullptr || matrices == nullptr)
        return;
    for (uint32_t k = 0; k < count; ++k)
        Multiply(p, matrices[k], matrices[k]);
}

void ka_ulo_pa_color_indices(const ka_ulo_tuning *tuning, const ka_ulo_light_params *params, uint32_t indices[3])
{
    if (params == nullptr || indices == nullptr)
        return;
    // The position map leads the light parameters' fixed part, after its eight-byte header.
    int8_t position_map[16];
    std::memcpy(position_map, params->fixed + 8, sizeof(position_map));
    const ka_cmc_color_filter_record *cf =
        tuning != nullptr && tuning->cmc != nullptr ? tuning->cmc->color_filter : nullptr;
    // No pattern has code -1, so a missing record keeps the default pattern, as does a colour
    // order the table does not list.
    const int32_t color_order = cf != nullptr ? cf->color_order : -1;
    const uint8_t *colors = kDefaultPattern;
    for (const Pattern &p : kPatterns)
        if (p.code == color_order)
            colors = p.colors;
    // The first mapped position of a colour wins. In the default pattern colour 0 first appears at
    // position 5; if the map holds a negative value there, position 7 is tried next.
    for (uint8_t c = 0; c < 3; ++c)
        for (int i = 0; i < 16; ++i)
            if (colors[i] == c && position_map[i] >= 0)
            {
                indices[c] = static_cast<uint32_t>(position_map[i]);
                break;
            }
}
