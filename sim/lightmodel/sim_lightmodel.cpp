/*
 * Models the colour side of the simulated camera by sampling lights, filters and reflectances at
 * the same wavelengths and summing their products into tristimulus values. A light comes from a
 * formula or a table, optionally passes through Reflected, and is summed against either the
 * observer's or the sensor's curves. The raw sums carry no normalisation, so code that needs an
 * absolute colour divides by the response to a white. The matrix functions build on these sums to
 * take sensor RGB to XYZ and on to sRGB, and ReflectanceOfSrgb runs the chain backwards by
 * iteration. Lens shading and the sRGB transfer curve stand apart from the spectra.
 */
#include "sim/lightmodel/sim_lightmodel.h"

#include <algorithm>
#include <cmath>

namespace sim
{
namespace
{
// Sample index to nanometres: index 0 is 380, 36 is 560 and 80 is 780.
double Wavelength(int i)
{
    return kSpectrumFirstNm + kSpectrumStepNm * i;
}

// Asymmetric Gaussian lobe.
double Lobe(double nm, double peak, double below, double above)
{
    const double t = (nm - peak) / (nm < peak ? below : above);
    return std::exp(-0.5 * t * t);
}

// CIE daylight components S0, S1, S2 at 10 nm from 380 to 780 nm.
constexpr double kS0[41] = {63.4,  65.8,  94.8,  104.8, 105.9, 96.8,  113.9, 125.6, 125.5, 121.3, 121.3,
                            113.5, 113.1, 110.8, 106.5, 108.8, 105.3, 104.4, 100.0, 96.0,  95.1,  89.1,
                            90.5,  90.3,  88.4,  84.0,  85.1,  81.9,  82.6,  84.9,  81.3,  71.9,  74.3,
                            76.4,  63.3,  71.7,  77.0,  65.2,  47.7,  68.6,  65.0};
// S1 and S2 are 0 at index 18 (560 nm), where S0 is 100. Whatever their weights, a daylight
// spectrum is therefore 100 at 560 nm, the same normalisation as BlackbodySpectrum.
constexpr double kS1[41] = {38.5,  35.0,  43.4,  46.3,  43.9,  37.1,  36.7,  35.9,  32.6,  27.9,  24.3,
                            20.1,  16.2,  13.2,  8.6,   6.1,   4.2,   1.9,   0.0,   -1.6,  -3.5,  -3.5,
                            -5.8,  -7.2,  -8.6,  -9.5,  -10.9, -10.7, -12.0, -14.0, -13.6, -12.0, -13.3,
                            -12.9, -10.6, -11.6, -12.2, -10.2, -7.8,  -11.2, -10.4};
constexpr double kS2[41] = {3.0,  1.2,  -1.1, -0.5, -0.7, -1.2, -2.6, -2.9, -2.8, -2.6, -2.6, -1.8, -1.5, -1.3,
                            -1.2, -1.0, -0.5, -0.3, 0.0,  0.2,  0.5,  2.1,  3.2,  4.1,  4.7,  5.1,  6.7,  7.3,
                            8.6,  9.8,  10.2, 8.3,  9.6,  8.5,  7.0,  7.6,  8.0,  6.7,  5.2,  7.4,  6.8};

// CIE F2 (cool white fluorescent) at 5 nm from 380 to 780 nm.
constexpr Spectrum kF2 = {1.18,  1.48,  1.84,  2.15,  3.44,  15.69, 3.85,  3.74,  4.19,  4.62,  5.06,  34.98,
                          11.81, 6.27,  6.63,  6.93,  7.19,  7.40,  7.54,  7.62,  7.65,  7.62,  7.62,  7.45,
                          7.28,  7.15,  7.05,  7.04,  7.16,  7.47,  8.04,  8.88,  10.01, 24.88, 16.64, 14.59,
                          16.16, 17.56, 18.62, 21.47, 22.79, 19.29, 18.66, 17.73, 16.54, 15.21, 13.80, 12.36,
                          10.95, 9.65,  8.40,  7.32,  6.31,  5.43,  4.68,  4.02,  3.45,  2.96,  2.55,  2.19,
                          1.89,  1.64,  1.53,  1.27,  1.10,  0.99,  0.88,  0.76,  0.68,  0.61,  0.56,  0.54,
                          0.51,  0.47,  0.47,  0.43,  0.46,  0.47,  0.40,  0.33,  0.27};

// The standard observer as a sum of lobes, close to the tabulated functions everywhere that matters here.
Tristimulus Observer(double nm)
{
    return {1.056 * Lobe(nm, 599.8, 37.9, 31.0) + 0.362 * Lobe(nm, 442.0, 16.0, 26.7) -
                0.065 * Lobe(nm, 501.1, 20.4, 26.2),
            0.821 * Lobe(nm, 568.8, 46.9, 40.5) + 0.286 * Lobe(nm, 530.9, 16.3, 31.1),
            1.217 * Lobe(nm, 437.0, 11.8, 36.0) + 0.681 * Lobe(nm, 459.0, 26.0, 13.8)};
}

// The sensor's colour filters behind an infrared cut filter at 660 nm.
Tristimulus Sensor(double nm)
{
    // A logistic edge: 0.5 at 660 nm and under 0.01 at 700 nm. It multiplies all three channels,
    // so it limits the long red tail without shifting the balance between channels at one
    // wavelength.
    const double cut = 1.0 / (1.0 + std::exp((nm - 660.0) / 8.0));
    return {cut * (0.95 * Lobe(nm, 605.0, 32.0, 30.0) + 0.06 * Lobe(nm, 450.0, 25.0, 25.0)),
            cut * Lobe(nm, 535.0, 38.0, 42.0), cut * 0.9 * Lobe(nm, 455.0, 28.0, 35.0)};
}

using Matrix = std::array<double, 9>;

// Row-major product a * b. Applied to a column vector, b acts first, which fixes the order in
// which the conversion chains below are written.
Matrix Multiply(const Matrix &a, const Matrix &b)
{
    // The zero fill matters, as the loop accumulates into the entries.
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                m[3 * r + c] += a[3 * r + k] * b[3 * k + c];
    return m;
}

// Adjugate divided by the determinant. A singular matrix divides by zero and yields infinities or
// NaN instead of an error; ReflectanceOfSrgb tests its step for that.
Matrix Inverse(const Matrix &m)
{
    const double det =
        m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
    const Matrix adj = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    Matrix out{};
    for (int i = 0; i < 9; ++i)
        out[i] = adj[i] / det;
    return out;
}

Tristimulus Apply(const Matrix &m, const Tristimulus &v)
{
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

// XYZ to the Bradford cone-like responses, in which SensorToSrgb scales one white to another.
constexpr Matrix kBradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
// XYZ to linear sRGB for a D65 white whose Y is 1, so callers have to bring XYZ to that scale or
// normalise the result.
constexpr Matrix kXyzToSrgb = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570};
} // namespace

// Every sample is divided by the value at 560 nm, so Planck's leading constant cancels and is left
// out. The temperature must be above 0; IlluminantSpectrum narrows it to 1000 K to 25000 K.
Spectrum BlackbodySpectrum(double kelvin)
{
    // Planck's law, relative to its value at 560 nm.
    const double c2 = 1.4388e-2;
    auto planck = [&](double nm) {
        // The second radiation constant above is in metre kelvin, so the wavelength has to be in
        // metres too.
        const double m = nm * 1e-9;
        return 1.0 / (std::pow(m, 5) * (std::exp(c2 / (m * kelvin)) - 1.0));
    };
    Spectrum s{};
    const double at560 = planck(560.0);
    for (int i = 0; i < kSpectrumSamples; ++i)
        s[i] = 100.0 * planck(Wavelength(i)) / at560;
    return s;
}

// The temperature gives the chromaticity (xd, yd) on the daylight locus, the chromaticity gives
// the weights m1 and m2, and the spectrum is S0 + m1 * S1 + m2 * S2.
Spectrum DaylightSpectrum(double kelvin)
{
    const double t = kelvin, t2 = t * t, t3 = t2 * t;
    // The locus is fitted by two cubics in 1/T that meet at 7000 K; 6504 K, used here for D65,
    // takes the first.
    const double xd = t <= 7000 ? -4.6070e9 / t3 + 2.9678e6 / t2 + 0.09911e3 / t + 0.244063
                                : -2.0064e9 / t3 + 1.9018e6 / t2 + 0.24748e3 / t + 0.237040;
    const double yd = -3.000 * xd * xd + 2.870 * xd - 0.275;
    const double m = 0.0241 + 0.2562 * xd - 0.7341 * yd;
    const double m1 = (-1.3515 - 1.7703 * xd + 5.9114 * yd) / m;
    const double m2 = (0.0300 - 31.4424 * xd + 30.0717 * yd) / m;
    Spectrum s{};
    for (int i = 0; i < kSpectrumSamples; ++i)
    {
        // The components are tabulated at 10 nm; the 5 nm samples between are interpolated linearly.
        const int k = i / 2;
        auto at = [&](int j) { return kS0[j] + m1 * kS1[j] + m2 * kS2[j]; };
        // Index 37 (565 nm) is the mean of table entries 18 and 19. The last index, 80, is even
        // and reads entry 40 alone; evaluating k + 1 there would run past the table.
        s[i] = i % 2 == 0 ? at(k) : 0.5 * (at(k) + at(k + 1));
    }
    return s;
}

const Spectrum &F2Spectrum()
{
    return kF2;
}

// A temperature outside the range of its kind is refused as well as an unknown kind, and *out is
// then left as it was. For "f2" the temperature is ignored.
bool IlluminantSpectrum(const std::string &kind, double kelvin, Spectrum *out)
{
    if (kind == "blackbody" && kelvin >= 1000 && kelvin <= 25000)
        *out = BlackbodySpectrum(kelvin);
    else if (kind == "daylight" && kelvin >= 4000 && kelvin <= 25000)
        *out = DaylightSpectrum(kelvin);
    else if (kind == "f2")
        *out = kF2;
    else
        return false;
    return true;
}

namespace
{
// A plain sum over the samples, without the 5 nm step or any scale. Results are comparable with
// each other but mean nothing as absolute values.
Tristimulus Integrate(const Spectrum &light, Tristimulus (*curves)(double nm))
{
    Tristimulus t{};
    for (int i = 0; i < kSpectrumSamples; ++i)
    {
        const Tristimulus c = curves(Wavelength(i));
        t.x += light[i] * c.x, t.y += light[i] * c.y, t.z += light[i] * c.z;
    }
    return t;
}
} // namespace

Tristimulus ObserverResponse(const Spectrum &light)
{
    return Integrate(light, Observer);
}

Tristimulus SensorResponse(const Spectrum &light)
{
    return Integrate(light, Sensor);
}

// The matrix takes white (1, 1, 1) to X 0.95047, Y 1, Z 1.08883, the same numbers X and Z are
// divided by below, so white comes out at L* 100 with a* and b* near 0. A grey of 0.18 gives L* of
// about 49.5.
std::array<double, 3> LabOfLinearSrgb(const std::array<double, 3> &rgb)
{
    constexpr Matrix kSrgbToXyz = {0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522,
                                   0.0721750, 0.0193339, 0.1191920, 0.9503041};
    const Tristimulus t = Apply(kSrgbToXyz, {rgb[0], rgb[1], rgb[2]});
    const auto f = [](double v) {
        constexpr double d = 6.0 / 29.0;
        // Below (6/29)^3, about 0.0089, a straight line replaces the cube root. The two meet there
        // at 6/29, and the line keeps the slope finite near 0 and accepts the slightly negative
        // values of out-of-gamut colours.
        return v > d * d * d ? std::cbrt(v) : v / (3 * d * d) + 4.0 / 29.0;
    };
    const double fx = f(t.x / 0.95047), fy = f(t.y), fz = f(t.z / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

Spectrum Reflected(const Spectrum &light, const Spectrum &reflectance)
{
    Spectrum s{};
    for (int i = 0; i < kSpectrumSamples; ++i)
        s[i] = light[i] * reflectance[i];
    return s;
}

std::array<double, 3> SrgbUnderD65(const Spectrum &reflectance)
{
    // Light and white are computed at the first call and kept, since ReflectanceOfSrgb calls this
    // several times in each of its steps.
    static const Spectrum d65 = DaylightSpectrum(6504);
    static const Tristimulus white = ObserverResponse(d65);
    const Tristimulus t = ObserverResponse(Reflected(d65, reflectance));
    // Dividing by the white's Y removes the arbitrary scale of the sums and brings XYZ to the
    // range the matrix expects.
    const Tristimulus rgb = Apply(kXyzToSrgb, {t.x / white.y, t.y / white.y, t.z / white.y});
    // The model's observer puts D65 a little off the sRGB white: each channel relative to the white's.
    const Tristimulus w = Apply(kXyzToSrgb, {white.x / white.y, 1.0, white.z / white.y});
    return {rgb.x / w.x, rgb.y / w.y, rgb.z / w.z};
}

namespace
{
// The reflectance's form: a logistic of a quadratic in the wavelength, smooth and inside 0..1 everywhere.
Spectrum SigmoidReflectance(const std::array<double, 3> &c)
{
    Spectrum r{};
    for (int i = 0; i < kSpectrumSamples; ++i)
    {
        // Maps 380 to 780 nm onto -1 to 1, which keeps the three coefficients of similar size.
        // With all of them 0 the reflectance is 0.5 everywhere.
        const double t = (Wavelength(i) - 580.0) / 200.0;
        r[i] = 1.0 / (1.0 + std::exp(-(c[0] + c[1] * t + c[2] * t * t)));
    }
    return r;
}

} // namespace

// Searches the three sigmoid coefficients until the CIELAB colour of the reflectance under D65
// matches that of the input. c always holds the best coefficients so far, so each way out of the
// loop returns the closest match found.
Spectrum ReflectanceOfSrgb(const std::array<double, 3> &linear)
{
    std::array<double, 3> in{};
    for (int c = 0; c < 3; ++c)
        in[c] = std::clamp(linear[c], 1e-4, 1.0 - 1e-4);
    const std::array<double, 3> goal = LabOfLinearSrgb(in);
    const auto miss = [&](const std::array<double, 3> &c) {
        const std::array<double, 3> lab = LabOfLinearSrgb(SrgbUnderD65(SigmoidReflectance(c)));
        return std::array<double, 3>{lab[0] - goal[0], lab[1] - goal[1], lab[2] - goal[2]};
    };
    const auto size = [](const std::array<double, 3> &e) { return std::hypot(e[0], e[1], e[2]); };
    // Damped Gauss-Newton from the flat reflectance of the colour's mean.
    const double mean = (in[0] + in[1] + in[2]) / 3;
    // The logit of the mean makes the start a flat reflectance of that value. A neutral colour is
    // already solved there and skips the loop.
    std::array<double, 3> c{std::log(mean / (1 - mean)), 0, 0};
    std::array<double, 3> e = miss(c);
    double damping = 1e-3;
    for (int step = 0; step < 200 && size(e) > 1e-9; ++step)
    {
        Matrix j{};
        for (int k = 0; k < 3; ++k)
        {
            // One column of the Jacobian by forward difference: how the three Lab errors move when
            // coefficient k moves by 1e-6.
            std::array<double, 3> moved = c;
            moved[k] += 1e-6;
            const std::array<double, 3> em = miss(moved);
            for (int r = 0; r < 3; ++r)
                j[3 * r + k] = (em[r] - e[r]) / 1e-6;
        }
        // (J'J + damping diag) d = -J'e
        Matrix a{};
        std::array<double, 3> g{};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
            {
                for (int i = 0; i < 3; ++i)
                    a[3 * r + k] += j[3 * i + r] * j[3 * i + k];
                g[r] -= j[3 * k + r] * e[k];
            }
        // Index 4 * r walks the diagonal (0, 4, 8). Damping scales each entry relative to its own
        // size, so coefficients of different sensitivity are held back in proportion.
        for (int r = 0; r < 3; ++r)
            a[4 * r] *= 1 + damping;
        const Tristimulus d = Apply(Inverse(a), {g[0], g[1], g[2]});
        // A singular system gives a step that is not finite; stopping here keeps it out of c.
        if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
            break;
        const std::array<double, 3> next{c[0] + d.x, c[1] + d.y, c[2] + d.z};
        const std::array<double, 3> en = miss(next);
        // A step is taken if it shrinks the error, and damping then falls towards plain
        // Gauss-Newton. Otherwise c stays and damping grows tenfold, which shortens the next try;
        // past 1e9 the steps are too small to help and the search ends.
        if (size(en) < size(e))
        {
            c = next;
            e = en;
            damping = std::max(damping * 0.3, 1e-9);
        }
        else if ((damping *= 10) > 1e9)
            break;
    }
    return SigmoidReflectance(c);
}

// The ratios cancel the scale of the light, so spectra of any brightness can be compared. The
// light must have some power, since the sum is the divisor.
void Chromaticity(const Spectrum &light, double *x, double *y)
{
    const Tristimulus t = ObserverResponse(light);
    const double sum = t.x + t.y + t.z;
    *x = t.x / sum;
    *y = t.y / sum;
}

std::array<double, 9> SensorToXyz(const Spectrum &light)
{
    // Least squares over the spectrum, weighted by the light: XYZ(l) ~ M * RGB(l).
    Matrix a{}, b{};
    for (int i = 0; i < kSpectrumSamples; ++i)
    {
        const Tristimulus c = Sensor(Wavelength(i)), o = Observer(Wavelength(i));
        const double cv[3] = {c.x, c.y, c.z}, ov[3] = {o.x, o.y, o.z};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
            {
                // These are the normal equations: a sums sensor times sensor, b observer times
                // sensor, and M = b * inverse(a). The light's overall scale is in both and
                // cancels.
                a[3 * r + k] += light[i] * cv[r] * cv[k];
                b[3 * r + k] += light[i] * ov[r] * cv[k];
            }
    }
    return Multiply(b, Inverse(a));
}

std::array<double, 9> SensorToSrgb(const Spectrum &light)
{
    const Tristimulus white = SensorResponse(light);
    // The input is white-balanced, so (1, 1, 1) stands for the light's white. Multiplying by the
    // sensor's response to that white undoes the balance before the fitted matrix is applied.
    const Matrix balance = {white.x, 0, 0, 0, white.y, 0, 0, 0, white.z};
    const Matrix to_xyz = Multiply(SensorToXyz(light), balance);
    // Bradford adaptation from the light's white to D65.
    const Tristimulus source = Apply(kBradford, Apply(to_xyz, {1, 1, 1}));
    const Tristimulus target = Apply(kBradford, ObserverResponse(DaylightSpectrum(6504)));
    const double scale = Apply(to_xyz, {1, 1, 1}).y / ObserverResponse(DaylightSpectrum(6504)).y;
    const Matrix cone = {target.x * scale / source.x, 0, 0, 0, target.y * scale / source.y, 0, 0, 0,
                         target.z * scale / source.z};
    const Matrix adapt = Multiply(Inverse(kBradford), Multiply(cone, kBradford));
    // Read from right to left: balanced sensor RGB to XYZ, adaptation to D65, then linear sRGB.
    Matrix m = Multiply(kXyzToSrgb, Multiply(adapt, to_xyz));
    for (int r = 0; r < 3; ++r)
    {
        // Dividing each row by its sum sends (1, 1, 1) to (1, 1, 1) and removes the scale left
        // over from the unnormalised spectral sums.
        const double sum = m[3 * r] + m[3 * r + 1] + m[3 * r + 2];
        for (int c = 0; c < 3; ++c)
            m[3 * r + c] /= sum;
    }
    return m;
}

// The shape is that of the correcting gain, 1/cos^4 - 1, divided by its corner value. With a half
// field of view of 45 degrees the corner term is 3, and r = 0.5 gives 0.5625 / 3 = 0.1875. The
// angle must lie above 0 and below 90 degrees, or the division fails.
double LensFalloffShape(double r, double half_fov_rad)
{
    const double t = std::tan(half_fov_rad);
    const double theta = std::atan(r * t);
    const double corner = 1.0 / std::pow(std::cos(half_fov_rad), 4) - 1.0;
    return (1.0 / std::pow(std::cos(theta), 4) - 1.0) / corner;
}
double ModuleShadingGain(double corner_gain, double half_fov_rad, double width, double height, double u, double v)
{
    const ShadingField &f = kModuleShadingField;
    // Offsets from the array's centre in pixels, so that the distance is right for an array that
    // is not square. At u = v = 0.25 the distance is half the half diagonal; with a corner gain of
    // 2 and 45 degrees the result is 1.1875.
    const double x = (f.left + u * f.width - 0.5) * width, y = (f.top + v * f.height - 0.5) * height;
    return 1.0 +
           (corner_gain - 1.0) * LensFalloffShape(std::hypot(x, y) / std::hypot(width / 2, height / 2), half_fov_rad);
}

double SrgbEncode(double linear)
{
    const double v = std::clamp(linear, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

double SrgbDecode(double encoded)
{
    const double v = std::clamp(encoded, 0.0, 1.0);
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
} // namespace sim
