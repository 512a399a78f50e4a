/*
 * Runs autofocus as a closed loop: each step feeds the statistics of a simulated lens to the
 * library, and the position it asks for moves the lens that shapes the next step's statistics. The
 * focus values come straight from the lens model or, for Record101, from a rendered raw frame that
 * passes through the statistics generator and the decoder. Lens, clock and last result persist
 * between steps, so a result depends on all steps before it.
 */
#include "sim/uloloop/sim_af_loop.h"
#include "sim/uloloop/sim_af_loop_pdaf.h"

#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "sim/statsgen/sim_statsgen.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sim
{
namespace
{
constexpr uint16_t kWidth = 32, kHeight = 24;
// The rendered frame: ten pixels per focus block along each axis.
constexpr uint32_t kFrameWidth = 320, kFrameHeight = 240;
} // namespace

AfLoop::AfLoop(int32_t start, FocusSource source, const ka_binary_data *ulod)
    : source_(source), handle_(ka_ulo_init(nullptr, nullptr, ulod, kWidth, kHeight, 1, nullptr, nullptr))
{
    lens.Move(start, 0);
    if (source_ == FocusSource::Record101)
    {
        // Only this source needs a decoder. If creation fails, RecordFocus returns false and Step
        // gives up before running the library.
        decoder_ = ka_isp_vyr_create(nullptr, nullptr, kWidth, kHeight, 1, 0);
        if (decoder_ != nullptr)
            decoder_->zeb_version = 1; // 16-bit filter responses
    }
}

AfLoop::~AfLoop()
{
    ka_isp_vyr_destroy(decoder_);
    ka_ulo_deinit(handle_);
}

bool AfLoop::RecordFocus(std::vector<int32_t> *fv1, std::vector<int32_t> *fv2)
{
    if (decoder_ == nullptr)
        return false;
    SensorSettings settings;
    settings.scene = lens.Texture() > 0 ? SceneKind::Texture : SceneKind::Flat;
    settings.scene_brightness = light;
    settings.exposure_us = exposure_time;
    // Exposure makes up for a dim scene with up to 16 times the analog gain, which amplifies the read noise.
    settings.analog_gain = light > 0 ? std::clamp(1.0 / light, 1.0, 16.0) : 16.0;
    // Has to follow the gain above. A light of 0.25 gives gain 4 and four times the read noise; a
    // light of 0 takes the limit of 16.
    settings.read_noise *= settings.analog_gain;
    settings.falloff = false;
    lens.Apply(&settings, t_, kWidth, kHeight);
    RawFrame raw;
    if (!RenderRawFrame(GrbgLayout(), settings, kFrameWidth, kFrameHeight, static_cast<uint32_t>(frames), &raw))
        return false;
    // The grid has the decoder's dimensions, and only the focus record is written.
    StatsOptions options;
    options.rgbs_width = options.af_width = kWidth;
    options.rgbs_height = options.af_height = kHeight;
    options.order = {101};
    GeneratedStats stats = GenerateStats(raw, nullptr, options);
    const ka_binary_data data{stats.buffer.data(), static_cast<uint32_t>(stats.buffer.size())};
    ka_isp_vyr_af_grid *grid = nullptr;
    if (ka_isp_vyr_convert_filter_response_grid(decoder_, &data, &grid) != ka_err_none || grid == nullptr)
        return false;
    const size_t n = static_cast<size_t>(grid->width) * grid->height;
    fv1->assign(grid->filter_1, grid->filter_1 + n);
    fv2->assign(grid->filter_2, grid->filter_2 + n);
    // The vectors are already filled at this point, but a grid of another size must not be used,
    // since Step declares 32 x 24 blocks for them.
    return grid->width == kWidth && grid->height == kHeight;
}

ka_ulo_af_state *AfLoop::State() const
{
    return handle_ != nullptr ? handle_->af : nullptr;
}

uint32_t AfLoop::Step()
{
    if (handle_ == nullptr)
        return last.status;
    // Brightness grid: red, green, green, blue and saturation per block.
    const size_t blocks = static_cast<size_t>(kWidth) * kHeight;
    std::vector<uint8_t> rgbs(blocks * 5, 0);
    for (size_t i = 0; i < blocks; ++i)
    {
        const int x = static_cast<int>(i % kWidth);
        // Without a cut the blocks cycle through 60 to 120 in steps of 10; with one, the left half
        // is 30 and the right 220. The bar then overrides two columns. The light factor comes last
        // and the result is capped at 255.
        uint32_t v = !cut ? 60 + (i % 7) * 10 : x < kWidth / 2 ? 30 : 220;
        if (bar >= 0 && x >= bar && x < bar + 2)
            v = 250;
        for (int c = 0; c < 4; ++c)
            rgbs[5 * i + c] = static_cast<uint8_t>(std::min(255.0, v * light));
        rgbs[5 * i + 4] = static_cast<uint8_t>(i % 5);
    }
    std::vector<int32_t> fv1, fv2;
    if (source_ == FocusSource::LensModel)
        lens.FillFilterGrid(kWidth, kHeight, t_, &fv1, &fv2);
    else if (!RecordFocus(&fv1, &fv2))
        return last.status;
    ka_ulo_rgbs_grid grid{rgbs.data(), kWidth, kHeight, 1, 0};
    ka_ulo_rgbs_grid *grids[1] = {&grid};
    ka_ulo_af_grid af{kWidth, kHeight, 16, 16, fv1.data(), fv2.data()};
    ka_ulo_af_grid *afs[1] = {&af};
    ka_ulo_ae_exposure_params exposure{};
    exposure.exposure_time = exposure_time;
    exposure.num_stages = 2;
    exposure.stages[0].gain = exposure.stages[1].gain = 1.0f;
    ka_ulo_ae_exposure_result result{};
    result.exposure = &exposure;
    ka_ulo_ae_results ae{};
    ae.exposures = &result;
    ae.num_exposures = 1;
    ka_ulo_statistics_input in{};
    in.frame_ae_results = &ae;
    in.frame_id = t_ / 1000;
    in.frame_timestamp = t_;
    in.rgbs_grids = grids;
    in.num_rgbs_grids = 1;
    in.af_grids = afs;
    in.num_af_grids = 1;
    in.pdaf_grid = pdaf ? PdafGrid() : nullptr;
    // Stays null if either library call fails; the previous result is then kept in last, while
    // frame count and clock still advance.
    ka_ulo_af_result *r = nullptr;
    if (ka_ulo_statistics_set(handle_, &in) == ka_err_none)
    {
        ka_ulo_af_input a{};
        a.run_mode = run_mode;
        a.lens_position = lens.Position();
        a.lens_movement_time = moved_;
        a.window = window;
        if (ka_ulo_af_run(handle_, &a, &r) != ka_err_none)
            r = nullptr;
    }
    // Holds the index of the first frame that reported status 1 or 2, counted from 0, so it is set
    // before frames is increased.
    if (r != nullptr && search_start < 0 && (r->status == 1 || r->status == 2))
        search_start = frames;
    ++frames;
    if (r != nullptr)
    {
        last = *r;
        // A request for the position already held is not a move: it neither restarts the lens nor
        // changes the movement time given to the next run.
        if (r->action == 1 && r->next_vcm != lens.Position())
        {
            lens.Move(r->next_vcm, t_);
            moved_ = t_;
            ++moves;
        }
    }
    t_ += 33333;
    return last.status;
}

uint32_t AfLoop::RunToEnd(int limit)
{
    // An end status counts only once a search was seen, so a 3 or 4 left from an earlier run does
    // not stop the loop at once. With pdaf, status 3 alone is enough.
    bool searched = false;
    for (int k = 0; k < limit; ++k)
    {
        const uint32_t s = Step();
        searched = searched || s == 1 || s == 2 || s == 5 || (pdaf && s == 3);
        if (searched && (s == 3 || s == 4) && (last.action == 0 || last.next_vcm == lens.Position() || State()->peak_found == 0))
            return s;
    }
    // Reached when the limit runs out, so the returned status does not prove that the search
    // ended. A limit of 0 takes no step.
    return last.status;
}

int32_t AfLoop::Error() const
{
    // Positive when the lens stands above the in-focus position: 310 against 304.6, rounded to
    // 305, gives 5.
    return lens.Position() - static_cast<int32_t>(std::lround(lens.InFocusPosition()));
}
} // namespace sim
