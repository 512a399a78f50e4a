// Frame parameters as local tone mapping fills them from its default engine block (EV 0, no exposure record),
// and the buffers of one frame, for the engine's tests, benchmark and fuzz target.
#pragma once

#include "ltm/tme.h"

#include <cmath>
#include <vector>

// Builds default parameter records and a synthetic test image, and owns the buffers that tone-map
// runs work on. For each frame, the parameters come from the frame count, and the frame stage
// writes its map and gain into a TmeFrameState. That gain then feeds TmeDefaultTemporalParams, and
// the temporal stage can take the same map as its current image. Frame and Temporal hand out raw
// pointers into the state object, so it must stay alive and in place while their records are in
// use. Reusing one object carries history to the next frame.
inline tme_frame_params TmeDefaultFrameParams(uint32_t frame_count = 0, uint16_t strength_pct = 100)
{
    tme_frame_params p{};
    // Frames 0 to 2 give 0 and frame 3 gives 1; the test keeps the unsigned subtraction from
    // wrapping.
    p.warmup = frame_count > 2 ? frame_count - 2 : 0;
    p.power_mode = 1;
    p.log_offset_pct = 120;
    p.target_high = 32767;
    p.log_offset_scale = 5;
    p.log_offset_max = 9830;
    p.log_offset_fixed_mode = 0;
    p.log_offset_fixed = 9830;
    p.noise_level = 2621;
    p.noise_divisor = 2;
    p.local_strength = 32767;
    p.contrast = 21299;
    p.level_weight[0] = 0.0f;
    p.level_weight[1] = 0.0f;
    p.level_weight[2] = 1.0f;
    // A contrast above neutral mirrors the bounds and the pivot.
    p.contrast_min = 32767 - 4915;
    p.contrast_max = 32767;
    p.contrast_pivot = 32767 - 4915;
    p.exposure_ref = 7022;
    p.target_mean = 10650;
    p.contrast_iterations = 1;
    p.contrast_reserved = 24;
    p.mean_smoothing = 25372;
    p.pct_smoothing_motion = 25372;
    p.pct_smoothing_still = 31534;
    p.motion_sensitivity = 13653;
    p.max_gain = 32;
    p.confidence_hi = 7168.0f / 2048.0f;
    p.confidence_lo = 0.0f;
    // About 99.5, on a scale of 0 to 100.
    p.percentile = 32604.0f * 100.0f / 32768.0f;
    p.strength_pct = strength_pct;
    p.strength_up = (12288.0f / 8192.0f - 1.0f) / 100.0f;
    // (1 - 0.125) / 100 = 0.00875, against 0.005 for strength_up.
    p.strength_down = (1.0f - 1024.0f / 8192.0f) / 100.0f;
    p.gain_strength = 16384.0f / 8192.0f - 1.0f;
    p.gamma_pct = 60;
    p.base_gain = 1.0f;
    p.ev_gain = 1.0f;
    p.fixed_gain_mode = 0;
    p.gain_report_mode = 1;
    p.manual_exposure = 0;
    p.tone_blend = 22938;
    p.static_mode = 1;
    p.grid_smooth_mode = 0;
    p.grid_smooth_weight = 4096;
    p.grid_smooth_threshold = 28;
    p.gain_report_scale = 1.0f;
    return p;
}

inline tme_temporal_params TmeDefaultTemporalParams(uint32_t frame_count, float gain)
{
    tme_temporal_params t{};
    // Same offset as warmup in the frame parameters, so pass both functions the same count.
    t.frame_index = frame_count > 2 ? frame_count - 2 : 0;
    t.diff_decay = 3277;
    t.shift_threshold = 16.0f / 32768.0f;
    t.smooth_kernel = 1;
    t.temporal_weight = 6553;
    const float scaled = std::floor(gain) / 8.0f;
    // A gain of 20.7 gives 20 / 8 = 2.5, stored as 2. Below 8, from 524280 up, or when not a
    // number, the result is 1, so the cast only sees values that fit.
    t.map_gain = static_cast<uint16_t>(scaled >= 1.0f && scaled < 65535.0f ? scaled : 1.0f);
    return t;
}

// A room with a bright window, a texture and a bar that moves from frame to frame.
inline std::vector<uint16_t> TmeMovingScene(uint16_t h, uint16_t w, uint32_t frame)
{
    // Widened first, because the product of two 16-bit sizes can overflow int.
    std::vector<uint16_t> img(static_cast<size_t>(h) * w);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            // Stays within 900 to 1299, and the pattern shifts with the frame number.
            uint32_t v = 900 + (x * 7 + y * 13 + frame * 5) % 400;
            if (y < h / 3u && x > w * 2u / 3)
                v = 26000 + (x + y) % 1000;
            // Moves 6 columns per frame and restarts near the left after the last column: at width
            // 484, frame 80 starts at 480 and frame 81 at 2. The bar is clipped at the right edge,
            // and it covers the window because it is drawn last.
            const uint32_t bar = (frame * 6) % w;
            if (x >= bar && x < bar + 12)
                v = 15000;
            img[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(v);
        }
    return img;
}

// Everything one engine user keeps across frames for an h x w luminance image.
struct TmeFrameState
{
    uint16_t height;
    uint16_t width;
    std::vector<uint16_t> tone, work;
    uint16_t prev_mean = 0, mean_state = 0, pct_state = 0;
    tme_curve curve{};
    float gain = 0.0f, confidence = 0.0f;
    // Temporal stage.
    std::vector<uint16_t> prev, prev_out, scratch;
    std::vector<int16_t> diff, col, row, col_prev, row_prev;
    uint16_t acc_x = 0, acc_y = 0, prev_x = 0, prev_y = 0;

    // Sizes come from the arguments, and the vectors start zeroed. For 276 x 484, work holds
    // 133584 + (485 * 277 + 484) * 4 = 672900 elements.
    TmeFrameState(uint16_t h, uint16_t w)
        : height(h), width(w), tone(static_cast<size_t>(h) * w),
          // The size rule of local tone mapping: w h + ((w + 1)(h + 1) + w) 4.
          work(static_cast<size_t>(w) * h + (static_cast<size_t>(w + 1) * (h + 1) + w) * 4),
          prev(static_cast<size_t>(h) * w), prev_out(static_cast<size_t>(h) * w),
          scratch(3 * static_cast<size_t>(h) * w), diff(static_cast<size_t>(h) * w), col(w), row(h), col_prev(w),
          row_prev(h)
    {
    }

    tme_frame_buffers Frame(const uint16_t *image)
    {
        tme_frame_buffers b{};
        // Borrowed from the caller, who keeps the image alive through the run.
        b.image = image;
        b.tone = tone.data();
        b.work = work.data();
        b.height = height;
        b.width = width;
        b.prev_mean = &prev_mean;
        b.mean_state = &mean_state;
        b.pct_state = &pct_state;
        // Counted in 16-bit elements, not bytes.
        b.work_size = static_cast<uint32_t>(work.size());
        b.curve = &curve;
        b.gain_out = &gain;
        b.confidence_out = &confidence;
        return b;
    }

    tme_temporal_buffers Temporal(uint16_t *cur)
    {
        tme_temporal_buffers t{};
        // Writable and supplied by the caller, unlike the history buffers below, which belong to
        // this object.
        t.cur = cur;
        t.prev = prev.data();
        t.prev_out = prev_out.data();
        t.diff = diff.data();
        t.col_profile = col.data();
        t.row_profile = row.data();
        t.col_profile_prev = col_prev.data();
        t.row_profile_prev = row_prev.data();
        t.acc_shift_x = &acc_x;
        t.acc_shift_y = &acc_y;
        t.prev_shift_x = &prev_x;
        t.prev_shift_y = &prev_y;
        t.scratch = scratch.data();
        t.height = height;
        t.width = width;
        t.scratch_size = static_cast<uint32_t>(scratch.size());
        return t;
    }
};
