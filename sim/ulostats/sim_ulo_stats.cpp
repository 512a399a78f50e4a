/*
 * Plays the sensor and its statistics hardware for the 3A library. Settings wait in a queue that
 * models the sensor's delay; Next takes the front one, renders a raw frame with it, applies the
 * mains ripple, and averages the result into cells, histograms and, when wanted, focus and colour
 * inputs. The exposure reported with a frame comes from the same settings as its pixels. The input
 * handed out is a web of pointers into the generator's members, which the following call
 * overwrites in place.
 */
#include "sim/ulostats/sim_ulo_stats.h"

#include "sim/lightmodel/sim_lightmodel.h"

#include <algorithm>
#include <cmath>

namespace sim
{
// A blackbody outside 1000 to 25000 K is refused just like an unknown name, and the outputs then
// stay untouched. The named lights ignore settings.kelvin and bring their own temperature.
bool UloModelIlluminant(const UloSceneSettings &settings, std::string *kind, double *kelvin)
{
    const std::string &name = settings.illuminant;
    if (name == "blackbody" && settings.kelvin >= 1000 && settings.kelvin <= 25000)
        *kind = "blackbody", *kelvin = settings.kelvin;
    else if (name == "D65")
        *kind = "daylight", *kelvin = 6504;
    else if (name == "D50")
        *kind = "daylight", *kelvin = 5003;
    else if (name == "A")
        *kind = "blackbody", *kelvin = 2856;
    else if (name == "F2")
        *kind = "f2", *kelvin = 4230;
    else
        return false;
    return true;
}

UloStatsGenerator::UloStatsGenerator(const UloStatsOptions &options, const UloSceneSettings &initial)
    : options_(options), pending_{initial, initial}, applied_(initial)
{
    // Clearing the lowest bit makes the size even (5 becomes 4, and 1 becomes 0 and then 2), so
    // each cell holds whole 2 x 2 blocks and no channel count below is zero.
    options_.cell_pixels = std::max<uint32_t>(2, options_.cell_pixels & ~1u);
    cells_.assign(static_cast<size_t>(options_.grid_width) * options_.grid_height * 5, 0);
    for (auto &a : arrays_)
        a.assign(ka_ulo_hist_max_bins, 0);
}

// Written after frame 0, settings are first used by frame 3: frame 0 left one entry, which is
// doubled to cover frames 1 and 2. A second call before the next frame replaces the first, as the
// queue is cut back to two entries before the push.
void UloStatsGenerator::Write(const UloSceneSettings &settings)
{
    // The next frame and the one after it are already on their way with what was written before.
    while (pending_.size() < 2)
        pending_.push_back(pending_.back());
    while (pending_.size() > 2)
        pending_.pop_back();
    pending_.push_back(settings);
}

// Rewrites the settings already queued. A later Write brings its own scene_brightness, so its
// caller must carry the new value along.
void UloStatsGenerator::SetSceneBrightness(double brightness)
{
    for (UloSceneSettings &p : pending_)
        p.scene_brightness = brightness;
}

bool UloStatsGenerator::Next(ka_ulo_statistics_input *out)
{
    // A copy, because pop_front would destroy a referenced entry. The last entry is never popped,
    // so without a Write its settings hold for all further frames.
    const UloSceneSettings s = pending_.front();
    if (pending_.size() > 1)
        pending_.pop_front();
    SensorSettings model;
    if (!UloModelIlluminant(s, &model.illuminant, &model.kelvin))
        return false;
    AddAwbScene(s, &model);
    model.scene_brightness = s.scene_brightness;
    model.exposure_us = s.exposure_us;
    model.analog_gain = s.analog_gain;
    model.digital_gain = s.digital_gain;
    model.falloff = s.falloff;
    model.channel_shading = s.channel_shading;
    model.shot_noise = s.noise;
    model.read_noise = s.noise ? 1.5 : 0.0;
    model.seed = s.seed;
    model.scene = s.scene;
    model.bar_speed = s.bar_speed;
    const uint32_t cp = options_.cell_pixels, gw = options_.grid_width, gh = options_.grid_height;
    RawFrame raw;
    if (!RenderRawFrame(GrbgLayout(), model, gw * cp, gh * cp, frame_, &raw))
        return false;
    // Set only after a successful render, so that Applied() keeps describing the last frame that
    // exists.
    applied_ = s;
    ApplyRipple(s, options_, static_cast<double>(frame_) * 33333.0, &raw);
    raw_mean_ = RawMeanAboveBlack(raw.pixels.data(), raw.width, raw.height);

    // The frame sits on the sensor's black level and clips at its white level; the statistics take the black level
    // off again.
    const double black = raw.black, white = raw.white;
    // Maps black to white onto 0 to 255: with black 64 and white 1023, a mean of 304 becomes 240 x
    // 255 / 959 = 64.
    const double scale = 255.0 / (white - black);
    for (auto &a : arrays_)
        std::fill(a.begin(), a.end(), 0u);
    for (uint32_t gy = 0; gy < gh; ++gy)
        for (uint32_t gx = 0; gx < gw; ++gx)
        {
            double sum[4] = {};
            uint32_t count[4] = {}, saturated = 0;
            for (uint32_t y = gy * cp; y < (gy + 1) * cp; ++y)
                for (uint32_t x = gx * cp; x < (gx + 1) * cp; ++x)
                {
                    const double v = raw.At(x, y);
                    saturated += v >= white ? 1 : 0;
                    // Green-red over blue-green: Gr, R, B, Gb by position in the 2 x 2 block.
                    const uint32_t channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 2 : 3);
                    sum[channel] += v;
                    ++count[channel];
                }
            uint8_t *cell = cells_.data() + 5 * (static_cast<size_t>(gy) * gw + gx);
            for (int c = 0; c < 4; ++c)
            {
                const double mean = sum[c] / count[c];
                // Noise can push a dark mean below black; without the clamp the negative level
                // would wrap to a bright one.
                cell[c] = static_cast<uint8_t>(std::clamp(std::lround((mean - black) * scale), 0L, 255L));
            }
            // The cap matters from cells of 16 x 16 pixels on, whose 256 pixels no longer fit the
            // byte.
            cell[4] = static_cast<uint8_t>(std::min<uint32_t>(saturated, 255));
            // The levels serve directly as bin numbers, so the arrays need at least 256 bins. A
            // cell of 100, 80, 60, 103 counts in bin 80 for red, 101 for green, 60 for blue and
            // 343 >> 2 = 85 for the mean of all four.
            const uint32_t r = cell[1], g = (cell[0] + cell[3]) >> 1, b = cell[2];
            ++arrays_[0][r];
            ++arrays_[1][g];
            ++arrays_[2][b];
            ++arrays_[5][(cell[0] + cell[1] + cell[2] + cell[3]) >> 2];
        }
    const uint32_t n = gw * gh;
    for (uint32_t i = 0; i < ka_ulo_hist_max_bins; ++i)
        arrays_[3][i] = arrays_[0][i] + arrays_[1][i] + arrays_[2][i];
    histogram_.num_bins = ka_ulo_hist_max_bins;
    for (uint32_t a = 0; a < ka_ulo_hist_arrays; ++a)
        histogram_.arrays[a] = arrays_[a].data();
    // Each cell adds one count to arrays 0, 1, 2 and 5; array 3 is the sum of the first three,
    // hence 3 n, and array 4 stays empty.
    histogram_.totals[0] = histogram_.totals[1] = histogram_.totals[2] = histogram_.totals[5] = n;
    histogram_.totals[3] = 3 * n;
    histogram_.totals[4] = 0;
    // Statistics of a frame shaded per channel as the module is come uncorrected; otherwise as corrected.
    grid_ = {cells_.data(), static_cast<uint16_t>(gw), static_cast<uint16_t>(gh),
             static_cast<uint8_t>(s.channel_shading.Set() ? 0 : 1), 0};
    grids_[0] = &grid_;
    histograms_[0] = &histogram_;

    exposure_ = {};
    exposure_.exposure_time = s.exposure_us;
    exposure_.analog_gain = s.analog_gain;
    exposure_.digital_gain = s.digital_gain;
    exposure_.aperture = -1.0f;
    exposure_.stages[0] = {0, s.analog_gain};
    exposure_.stages[1] = {1, s.digital_gain};
    exposure_.num_stages = 2;
    result_ = {};
    result_.exposure = &exposure_;
    flash_ = {s.flash_status, static_cast<uint8_t>(s.flash_status != 0 ? 100 : 0)};
    ae_ = {};
    ae_.exposures = &result_;
    ae_.num_exposures = 1;
    ae_.flashes = &flash_;
    ae_.num_flashes = 1;

    faces_.assign(s.faces.size(), ka_ulo_face{});
    for (size_t k = 0; k < s.faces.size(); ++k)
        for (int w = 0; w < 4; ++w)
            faces_[k].words[w] = s.faces[k][w];
    // Faces beyond the end of the weights get 100: three faces with the single weight 80 carry 80,
    // 100 and 100.
    for (size_t k = 0; k < s.faces.size(); ++k)
        faces_[k].words[23] = k < s.face_weights.size() ? s.face_weights[k] : 100;
    // Taken after faces_ has its final size, since resizing may move the data the list points to.
    face_list_ = {static_cast<int32_t>(faces_.size()), faces_.data(), 0, 0, 0};

    *out = {};
    out->frame_id = frame_;
    out->frame_timestamp = static_cast<uint64_t>(frame_) * 33333;
    out->frame_ae_results = &ae_;
    out->rgbs_grids = grids_;
    out->num_rgbs_grids = 1;
    out->histograms = histograms_;
    out->num_histograms = 1;
    out->faces = faces_.empty() ? nullptr : &face_list_;
    out->flash_lit = s.flash_lit ? 1 : 0;
    if (options_.scene_inputs || s.scene != SceneKind::Chart)
    {
        TakeSceneInputs(raw, model.illuminant, model.kelvin);
        out->af_grids = focus_grids_;
        out->num_af_grids = 1;
        out->frame_pa_output = &colour_;
    }
    // Advanced last, because the render, the ripple's start time, the frame id and the timestamp
    // must agree on one number; a refused frame does not use one up.
    ++frame_;
    return true;
}

// The focus filter sums the contrast between same-colour neighbours two pixels apart, to the right and below,
// within each cell; the colour correction is the white balance of the illuminant with a unit
// matrix.
void UloStatsGenerator::TakeSceneInputs(const RawFrame &raw, const std::string &illuminant, double kelvin)
{
    const uint32_t cp = options_.cell_pixels, gw = options_.grid_width, gh = options_.grid_height;
    focus_values_.assign(static_cast<size_t>(gw) * gh, 0);
    for (uint32_t gy = 0; gy < gh; ++gy)
        for (uint32_t gx = 0; gx < gw; ++gx)
        {
            int64_t sum = 0;
            for (uint32_t y = gy * cp; y < (gy + 1) * cp; ++y)
                for (uint32_t x = gx * cp; x < (gx + 1) * cp; ++x)
                {
                    // Signed 64-bit, so that the differences below can go negative. Neighbours may
                    // lie in the next cell, but past the frame's edge they add nothing.
                    const int64_t v = raw.At(x, y);
                    const int64_t dx = x + 2 < raw.width ? raw.At(x + 2, y) - v : 0;
                    const int64_t dy = y + 2 < raw.height ? raw.At(x, y + 2) - v : 0;
                    sum += std::abs(dx) + std::abs(dy);
                }
            focus_values_[static_cast<size_t>(gy) * gw + gx] =
                static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
        }
    focus_ = {static_cast<uint16_t>(gw), static_cast<uint16_t>(gh), static_cast<uint16_t>(cp),
              static_cast<uint16_t>(cp), focus_values_.data(), nullptr};
    focus_grids_[0] = &focus_;
    colour_ = {};
    Spectrum light{};
    IlluminantSpectrum(illuminant, kelvin, &light);
    const Tristimulus white = SensorResponse(light);
    // Green is the reference: a sensor response of 0.5, 1.0, 0.8 to the light gives a red gain of
    // 2.0 and a blue gain of 1.25.
    colour_.channel_gains[0] = colour_.channel_gains[3] = 1.0f;
    colour_.channel_gains[1] = static_cast<float>(white.y / white.x);
    colour_.channel_gains[2] = static_cast<float>(white.y / white.z);
    colour_.color_matrix[0] = colour_.color_matrix[4] = colour_.color_matrix[8] = 1.0f;
}
} // namespace sim
