// The simulated GPU imaging core's temporal noise reduction of still frames: a recursive filter that blends each
// NV12 frame into the reference it keeps (the previous output), more the longer a pixel has stayed still, and that
// takes the new frame as it is where the scene moved, so nothing that moved leaves a trail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gputnr
{
// A frame's planes: luma rows at pitch, then (height / 2) interleaved chroma rows at the same pitch.
struct Nv12View
{
    uint8_t *pixels;
    uint32_t width;
    uint32_t height;
    uint32_t pitch;
    size_t size; // bytes the view may touch
};

bool ValidView(const Nv12View &view);

struct FilterSettings
{
    // The difference (8-bit steps, of a 3x3 mean) below which a pixel counts as still, and twice which as moved;
    // 0: the frame's own noise (the spread of its difference from the reference, which a still scene mostly is).
    double sensitivity = 0.0;
    // The smallest share a new frame gets: the filter's depth on a still scene.
    double min_blend = 0.125;
};

class TemporalDenoiser
{
  public:
    // The next frame starts the filter afresh.
    void Reset();
    // in filtered into out (out may be in); false, with out untouched, for a view that is not a frame or one of
    // another size than the reference's (which then starts afresh with the next frame).
    bool Process(const Nv12View &in, const Nv12View &out, const FilterSettings &settings);
    uint32_t Frames() const
    {
        return m_frames;
    }

  private:
    uint32_t m_width = 0, m_height = 0, m_frames = 0;
    std::vector<float> m_reference;  // luma then chroma, width x (height * 3 / 2)
    std::vector<uint8_t> m_stillFor; // frames each sample has stayed still
};
} // namespace gputnr
