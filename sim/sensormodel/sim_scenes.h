// Scenes the simulated sensor can look at besides its colour chart: a cut to another seeded layout, a backlit
// subject, a document page, a barcode and a dim room. Each is a reflectance map of the frame, rendered by the
// sensor model as it renders the chart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim
{
enum class SceneKind : uint8_t
{
    Chart,
    Cut,          // the chart replaced by patches of another layout, drawn from the seed
    Backlit,      // a dark subject before a background eight times brighter
    Document,     // dark text strokes on a white page filling most of the frame
    Barcode,      // parallel bars of varying width
    Dim,          // the chart in a room lit at a twentieth of the light
    HighKey,      // light-toned surfaces only
    Window,       // a dark room with a bright window: a high contrast
    Checkerboard, // a grey checkerboard of one statistics cell per square (32 x 24 cells)
    LowChart,     // the colour chart lower in the frame, on a plain background, where a chart detector looks for it
    Flat,         // a uniform grey
    Portrait,     // a dark head and shoulders before a background eight times brighter
    Texture,      // a textured chart filling the frame: grey detail at scales of 1 to 16 pixels
};

// "chart", "cut", "backlight", "document", "barcode", "dim", "high-key", "window", "checkerboard", "chart-low",
// "flat", "portrait", "texture"; false for another name.
bool SceneFromName(const std::string &name, SceneKind *kind);
const char *SceneName(SceneKind kind);

// "D65", "A", "F2" and "D50" as the spectral model names the light (kind and temperature); false for another name.
bool IlluminantFromName(const std::string &name, std::string *kind, double *kelvin);
// Every name IlluminantFromName takes, in static storage.
std::vector<const char *> IlluminantNames();

// What a host points the simulated sensor at: a scene, its light, its brightness and a brightness step (the scene
// step_factor times brighter from sensor frame step_frame on; frame 0: no step).
struct SceneChoice
{
    SceneKind scene = SceneKind::Chart;
    std::string scene_name = "chart";
    std::string illuminant = "D65";
    double brightness = 1.0;
    double step_factor = 1.0;
    uint32_t step_frame = 0;
};
// Takes one setting of a scene choice: "scene" (a name SceneFromName takes), "illuminant" (D65, A, F2, D50),
// "brightness" (above 0, up to 100) or "step" ("F@N": F above 0 up to 64, N from 1 to 100000). False for another
// key (*why empty) or a value outside its range (*why the reason); the choice keeps what it had then.
bool TakeSceneChoice(const std::string &key, const std::string &value, SceneChoice *choice, std::string *why);
// The brightness the choice gives sensor frame `frame` (frames count from 1).
double SceneChoiceBrightness(const SceneChoice &choice, uint32_t frame);

// Light falling on the scene relative to the chart's.
double SceneLightScale(SceneKind kind);

// Reflectance (R, G, B, infrared) of a scene other than the chart at pixel (x, y) of a w x h frame; seed chooses
// the cut's layout.
std::array<double, 4> SceneReflectance(SceneKind kind, uint32_t seed, double x, double y, uint32_t w, uint32_t h);
} // namespace sim
