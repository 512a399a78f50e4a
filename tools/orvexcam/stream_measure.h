// What `orvexcam stream --measure` prints of the delivered preview: the white balance and the chart's colour on the
// chart scenes, the shading on the flat scene and the focus run when a focus reference is given, each from the
// simulated camera's measuring library, over the frames from the first measured one on.
#pragma once

#include "sim/measure/sim_measure.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvexhost
{
class StreamMeasure
{
  public:
    explicit StreamMeasure(sim::SceneKind scene, uint32_t first_frame = 30);
    // A delivered preview frame (packed NV12, its number in delivery order from 1) and the white-balance gains (red
    // and blue over green) it was processed with; gains of 0 when the host does not know them.
    void Frame(uint32_t number, const std::vector<uint8_t> &nv12, uint32_t width, uint32_t height, double r_gain,
               double b_gain);
    // The lens position of the raw frame each delivered frame was made of, in delivery order (known only once the
    // stream has ended).
    void SetLensRun(std::vector<int32_t> lens);
    // The tone curve of each delivered frame's picture, in delivery order: whether the device ran it with the
    // host's curve, whether that curve never falls, and what it makes of mid-grey; and the tuned target for
    // mid-grey.
    struct ToneFrame
    {
        bool curve = false, monotone = false;
        double mid_grey = 0;
    };
    void SetToneRun(std::vector<ToneFrame> tone, double target);
    // The focus reference: the lens position at which the scene is sharpest, and the sharpness of the in-focus
    // reference rendering over the same area.
    void SetFocusReference(int32_t sharpest, double reference_sharpness);
    // The lines, one per measurement the scene and the frames allow.
    std::vector<std::string> Lines() const;
    // The frames the "start:" line gives the grey and chart errors of.
    static constexpr uint32_t kStartFrames = 2;
    // The area the sharpness is taken over: the frame's middle half.
    static constexpr std::array<double, 4> kSharpnessArea{0.25, 0.25, 0.75, 0.75};

  private:
    sim::SceneKind m_scene;
    uint32_t m_first;
    uint32_t m_measured = 0, m_gain_frames = 0;
    double m_grey = 0, m_chart = 0, m_r_gain = 0, m_b_gain = 0;
    // The greys of the last measured frame.
    bool m_have_greys = false;
    sim::ChartGreys m_greys;
    std::vector<double> m_start_grey, m_start_chart;
    uint32_t m_shading_frames = 0;
    sim::Shading m_shading;
    std::vector<int32_t> m_lens;
    std::vector<ToneFrame> m_tone;
    double m_tone_target = 0;
    double m_sharpness = 0;
    int32_t m_sharpest = -1;
    double m_reference_sharpness = 0;
};
} // namespace orvexhost
