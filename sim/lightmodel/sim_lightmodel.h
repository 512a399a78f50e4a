// The simulated sensor's optical model: its channel sensitivities, the illuminants the scene can be lit by
// (blackbody, CIE daylight, F2), what the sensor and a standard observer see of them, and the lens falloff.
// The characterisation writer and the scene share it, so the module's colour data describe the sensor the
// frames come from.
#pragma once

#include <array>
#include <string>

namespace sim
{
constexpr int kSpectrumFirstNm = 380;
constexpr int kSpectrumStepNm = 5;
constexpr int kSpectrumSamples = 81; // 380 to 780 nm
using Spectrum = std::array<double, kSpectrumSamples>;

struct Tristimulus
{
    double x, y, z; // CIE XYZ, or the sensor's R, G, B
};

Spectrum BlackbodySpectrum(double kelvin);
// CIE daylight at a correlated colour temperature of 4000 K to 25000 K.
Spectrum DaylightSpectrum(double kelvin);
const Spectrum &F2Spectrum();
// "blackbody" and "daylight" with their temperature, "f2" without; false for any other kind.
bool IlluminantSpectrum(const std::string &kind, double kelvin, Spectrum *out);

Tristimulus ObserverResponse(const Spectrum &light); // CIE 1931 XYZ
Tristimulus SensorResponse(const Spectrum &light);   // R, G, B of a perfect white reflector
// The light a surface of this reflectance sends back: the two spectra sample by sample.
Spectrum Reflected(const Spectrum &light, const Spectrum &reflectance);

// Linear sRGB (the D65 white 1, 1, 1) to CIELAB L*, a*, b* with the D65 white.
std::array<double, 3> LabOfLinearSrgb(const std::array<double, 3> &rgb);

// The linear sRGB colour a surface of this reflectance shows under D65, white-relative (a perfect white reflector
// gives 1, 1, 1).
std::array<double, 3> SrgbUnderD65(const Spectrum &reflectance);
// A smooth reflectance (every sample between 0 and 1) that shows the given linear sRGB colour under D65, to a
// small fraction of a CIELAB unit for colours inside the sRGB gamut with every channel above 0 and below 1; an
// out-of-gamut colour gets the nearest reflectance the form allows.
Spectrum ReflectanceOfSrgb(const std::array<double, 3> &linear);
void Chromaticity(const Spectrum &light, double *x, double *y);

// Row-major 3 x 3 matrices: sensor R, G, B to XYZ fitted over the light's spectrum, and white-balanced sensor
// R, G, B to linear sRGB, adapted to D65 and with rows summing to 1 so that white stays white.
std::array<double, 9> SensorToXyz(const Spectrum &light);
std::array<double, 9> SensorToSrgb(const Spectrum &light);

// The sRGB transfer function and its inverse, on 0 to 1 (values outside are clamped).
double SrgbEncode(double linear);
double SrgbDecode(double encoded);

// Falloff of the lens, 0 at the centre and 1 at the corner: the cos^4 law normalised to the corner; r is the
// distance from the centre as a fraction of the half diagonal.
double LensFalloffShape(double r, double half_fov_rad);

// The part of the pixel array the module's shading calibrations span (left, top, width, height in fractions of the
// array's width and height): the whole array, as a module is calibrated over all it can read, so that a mode or a
// road that reads a crop of the array finds the tables under that crop. A table spans the field from corner to
// corner; it carries no field itself, so whoever places a table on a frame takes this one.
struct ShadingField
{
    double left, top, width, height;
};
constexpr ShadingField kModuleShadingField = {0.0, 0.0, 1.0, 1.0};
// The gain that undoes the module lens' shading at (u, v) of the calibration field (fractions of it, 0 to 1), for a
// channel whose gain at the array's very corner is corner_gain: the cos^4 falloff of a lens of the given half
// diagonal field of view centred on an array of width x height pixels.
double ModuleShadingGain(double corner_gain, double half_fov_rad, double width, double height, double u, double v);
} // namespace sim
