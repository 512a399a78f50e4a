/*
 * Closes the exposure loop over two generators of one scene, a short and a long exposure. Each
 * frame renders both, merges their outputs into one statistics input, hands it to the library,
 * runs auto exposure on it and queues each result's realised settings for its own generator. The
 * statistics must be set before auto exposure runs, and the new settings are written last, once
 * the frame taken with older ones is done.
 */
#include "sim/uloloop/sim_ulo_loop_two.h"

#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/sensor/ka_ulo_sensor.h"
#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <cmath>

namespace sim
{
namespace
{
double ClippedShare(const ka_ulo_rgbs_grid *g)
{
    if (g == nullptr || g->cells == nullptr || g->width == 0 || g->height == 0)
        return 0.0;
    const uint32_t n = static_cast<uint32_t>(g->width) * g->height;
    uint32_t clipped = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        // One saturated pixel is enough: means of 90, 80, 70 and 91 with a saturated count of 2
        // make a clipped cell, although no mean reaches 255.
        const uint8_t *c = g->cells + 5 * static_cast<size_t>(i);
        clipped += c[4] > 0 || std::max({c[0], c[1], c[2], c[3]}) == 255 ? 1 : 0;
    }
    return static_cast<double>(clipped) / n;
}
} // namespace

UloTwoExposureStats::UloTwoExposureStats(const UloStatsOptions &options, const UloSceneSettings &short_exposure,
                                         const UloSceneSettings &long_exposure)
{
    exposures_[0].emplace(options, short_exposure);
    exposures_[1].emplace(options, long_exposure);
}

void UloTwoExposureStats::Write(const UloSceneSettings &short_exposure, const UloSceneSettings &long_exposure)
{
    exposures_[0]->Write(short_exposure);
    exposures_[1]->Write(long_exposure);
}

bool UloTwoExposureStats::Next(ka_ulo_statistics_input *out)
{
    ka_ulo_statistics_input one[2] = {};
    for (uint32_t i = 0; i < 2; ++i)
    {
        if (!exposures_[i]->Next(&one[i]))
            return false;
        grids_[i] = one[i].rgbs_grids[0];
        histograms_[i] = one[i].histograms[0];
        results_[i] = one[i].frame_ae_results->exposures[0];
        // Each generator delivers a single result with index 0, so the pair is numbered here.
        results_[i].exposure_index = i;
    }
    flash_ = one[0].frame_ae_results->flashes[0];
    // A shallow copy of the short exposure's results, whose pointers are then turned to the pairs
    // held here. The finished input thus points into this object and into both generators.
    ae_ = *one[0].frame_ae_results;
    ae_.exposures = results_;
    ae_.num_exposures = 2;
    ae_.flashes = &flash_;
    *out = one[0];
    out->frame_ae_results = &ae_;
    out->rgbs_grids = grids_;
    out->num_rgbs_grids = 2;
    out->histograms = histograms_;
    out->num_histograms = 2;
    return true;
}

UloTwoExposureLoop::UloTwoExposureLoop(const std::string &tuning_path, const UloSceneSettings &scene, double ratio,
                                       const UloStatsOptions &stats)
    : mode_(UloLoopSensorMode()), options_(stats)
{
    next_[0] = next_[1] = scene;
    next_[1].exposure_us = static_cast<uint32_t>(std::lround(scene.exposure_us * ratio));
    UloLoopOptions start;
    start.tuning_path = tuning_path;
    start.stats = stats;
    start.max_inputs = 2;
    // On failure stats_ stays empty, which is why Next tests handle_ before it touches stats_.
    if (!StartUloLibrary(start, &tuning_, &cmc_, &handle_, &error_))
        return;
    input_.num_exposures = 2;
    input_.frame_use = ka_ulo_ae_frame_preview;
    input_.flash_mode = 2;
    // This points at the object's own mode_, so a copied loop would still refer to the original's.
    input_.sensor_descriptors = &mode_;
    input_.num_sensor_descriptors = 1;
    input_.manual_convergence_time = -1.0f;
    stats_.emplace(options_, next_[0], next_[1]);
}

UloTwoExposureLoop::~UloTwoExposureLoop()
{
    ka_ulo_deinit(handle_);
    ka_cmc_parser_deinit(cmc_);
}

bool UloTwoExposureLoop::Settings(const ka_ulo_ae_results &ae)
{
    if (ae.exposures == nullptr || ae.num_exposures < 2)
        return false;
    // A failure on the second exposure leaves next_[0] already changed, but Next then returns
    // before writing either.
    for (uint32_t i = 0; i < 2; ++i)
        if (!UloRealisedExposure(mode_, cmc_, ae.exposures[i].sensor_exposure[0], &next_[i]))
            return false;
    return true;
}

bool UloTwoExposureLoop::Next(UloTwoExposureFrame *out)
{
    if (handle_ == nullptr || out == nullptr)
        return false;
    *out = {};
    ka_ulo_statistics_input stats{};
    if (!stats_->Next(&stats))
        return false;
    out->frame = frame_++;
    for (uint32_t i = 0; i < 2; ++i)
    {
        // These are the settings this frame was rendered with, not next_, which runs ahead of them
        // by the queue's delay.
        const UloSceneSettings &a = stats_->Applied(i);
        out->exposure_us[i] = a.exposure_us;
        out->gain[i] = a.analog_gain * a.digital_gain;
        out->clipped[i] = ClippedShare(stats.rgbs_grids[i]);
    }
    if (ka_ulo_statistics_set(handle_, &stats) != ka_err_none)
        return false;
    ka_ulo_ae_results *ae = nullptr;
    out->ae_status = ka_ulo_ae_run_v1(handle_, &input_, &ae);
    out->ae = ae;
    if (out->ae_status != ka_err_none || ae == nullptr || !Settings(*ae))
        return false;
    stats_->Write(next_[0], next_[1]);
    return true;
}
} // namespace sim
