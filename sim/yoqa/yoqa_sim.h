// What the simulated effects library did to a frame, as the host asks for it by the frame's sample time (the
// library's own query, beside the entry points the effects object calls): the effects applied, the people found,
// the foreground mask on the chroma grid and the framing crop.
#pragma once

#include <cstdint>

namespace yoqasim
{
// Effects applied to a frame (the bits of the effects object's feature word).
constexpr uint32_t kAppliedGaze = 0x01;
constexpr uint32_t kAppliedBlur = 0x02;
constexpr uint32_t kAppliedBackdrop = 0x04;
constexpr uint32_t kAppliedBeautify = 0x10;
constexpr uint32_t kAppliedFraming = 0x20;
constexpr uint32_t kAppliedPrivacy = 0x40;

struct SimBox
{
    int32_t left, top, right, bottom;
};

struct SimFrameResult
{
    int64_t sample_time;
    uint32_t sequence; // frames the library processed before this one
    uint32_t width, height;
    uint32_t applied;
    uint32_t people;
    // 1 when the people stood upside down in the frame (a camera mounted turned): the boxes, the mask and the crop
    // are in the frame's coordinates as the library saw it.
    uint32_t upside_down;
    SimBox faces[10];
    SimBox bodies[10];
    uint32_t mask_cells; // foreground cells of the (width / 2) x (height / 2) mask
    SimBox crop;
    uint32_t gaze_shift; // pixels the eyes were moved up
    uint32_t smooth_strength;
    uint64_t gaze_pixels;
    uint64_t smoothed_pixels;
};

// int32_t yoqa_sim_frame_result(int64_t sample_time, SimFrameResult *result, uint8_t *mask, uint32_t mask_bytes):
// 0 with the result (and the mask when mask_bytes holds it), -1 when no kept frame has that time, -3 for a null
// result. uint32_t yoqa_sim_frames_processed(): frames processed since the library was loaded.
using SimFrameResultFn = int32_t (*)(int64_t, SimFrameResult *, uint8_t *, uint32_t);
using SimFramesProcessedFn = uint32_t (*)();
} // namespace yoqasim
