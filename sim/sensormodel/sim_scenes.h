// Scenes the simulated sensor can look at besides its colour chart: a cut to another seeded layout, a backlit
// subject, a document page, a barcode and a dim room. Each is a reflectance map of the frame, rendered by the
// sensor model as it renders the chart.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sim
{
enum class SceneKind : uint8_t
{
    Chart,
    Cut,      // the chart replaced by patches of another layout, drawn from the seed
    Backlit,  // a dark subject before a background eight times brighter
    Document, // dark text strokes on a white page filling most of the frame
    Barcode,  // parallel bars of varying width
    Dim,      // the chart in a room lit at a twentieth of the light
    HighKey,  // light-toned surfaces only
    Window,   // a dark room with a bright window: a high contrast
    Checkerboard, // a grey checkerboard of one statistics cell per square (32 x 24 cells)
    LowChart, // the colour chart lower in the frame, on a plain background, where a chart detector looks for it
    Flat,     // a uniform grey
    Portrait, // a dark head and shoulders before a background eight times brighter
    Texture,  // a textured chart filling the frame: grey detail at scales of 1 to 16 pixels
};

// "chart", "cut", "backlight", "document", "barcode", "dim", "high-key", "window", "checkerboard", "chart-low",
// "flat", "portrait", "texture"; false for another name.
bool SceneFromName(const std::string &name, SceneKind *kind);
const char *SceneName(SceneKind kind);

// "D65", "A", "F2" and "D50" as the spectral model names the light (kind and temperature); false for another name.
bool IlluminantFromName(const std::string &name, std::string *kind, double *kelvin);

// Light falling on the scene relative to the chart's.
double SceneLightScale(SceneKind kind);

// Reflectance (R, G, B, infrared) of a scene other than the chart at pixel (x, y) of a w x h frame; seed chooses
// the cut's layout.
std::array<double, 4> SceneReflectance(SceneKind kind, uint32_t seed, double x, double y, uint32_t w, uint32_t h);
} // namespace sim
