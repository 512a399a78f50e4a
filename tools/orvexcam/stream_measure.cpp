#include "stream_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace orvexhost
{
StreamMeasure::StreamMeasure(sim::SceneKind scene, uint32_t first_frame) : m_scene(scene), m_first(first_frame)
{
}

void StreamMeasure::SetLensRun(std::vector<int32_t> lens)
{
    m_lens = std::move(lens);
}

void StreamMeasure::Frame(uint32_t number, const std::vector<uint8_t> &nv12, uint32_t width, uint32_t height,
                          double r_gain, double b_gain)
{
    // The frames are measured as delivered: the module's mounting and the transform's turn leave them upright.
    if (nv12.size() < static_cast<size_t>(width) * height * 3 / 2)
        return;
    const sim::Nv12View view = sim::PackedNv12(nv12, width, height);
    // The sharpness of the last frame is the one a focus run ends with; the picture counts from the first measured
    // frame.
    if (!sim::Sharpness(view, kSharpnessArea, &m_sharpness))
        m_sharpness = 0;
    double grey = 0;
    if (number >= 1 && number <= kStartFrames && number == m_start_grey.size() + 1 && m_scene != sim::SceneKind::Flat &&
        sim::GreyDeltaE(view, m_scene, &grey))
    {
        m_start_grey.push_back(grey);
        sim::ChartError start;
        m_start_chart.push_back(sim::ChartDeltaE(view, m_scene, &start) ? start.mean : -1.0);
    }
    if (number < m_first)
        return;
    sim::ChartError chart;
    if (sim::GreyDeltaE(view, m_scene, &grey) && sim::ChartDeltaE(view, m_scene, &chart))
    {
        m_grey += grey;
        m_chart += chart.mean;
        ++m_measured;
        m_have_greys = sim::ChartGreyLevels(view, m_scene, &m_greys);
    }
    if (r_gain > 0 && b_gain > 0)
    {
        m_r_gain += r_gain;
        m_b_gain += b_gain;
        ++m_gain_frames;
    }
    constexpr uint32_t kShadingCells = 9;
    sim::Shading shading;
    if (m_scene == sim::SceneKind::Flat && sim::FlatFieldShading(view, kShadingCells, &shading))
    {
        m_shading.corner_ratio += shading.corner_ratio;
        m_shading.colour_shading += shading.colour_shading;
        ++m_shading_frames;
    }
}

void StreamMeasure::SetToneRun(std::vector<ToneFrame> tone, double target)
{
    m_tone = std::move(tone);
    m_tone_target = target;
}

namespace
{
// "tone: monotone on M of N frames, mid-grey X target T": N the delivered frames, M those whose picture took the
// host's curve and found it never falling, X the mid-grey of the frame furthest from the target (so that X within a
// tolerance of T holds for every frame).
std::string ToneLine(const std::vector<StreamMeasure::ToneFrame> &tone, double target)
{
    uint32_t monotone = 0;
    double worst = -1;
    for (const StreamMeasure::ToneFrame &t : tone)
    {
        if (t.curve && t.monotone)
            ++monotone;
        const double value = t.curve ? t.mid_grey : 0;
        if (worst < 0 || std::abs(value - target) > std::abs(worst - target))
            worst = value;
    }
    char line[128];
    snprintf(line, sizeof line, "tone: monotone on %u of %zu frames, mid-grey %.3f target %.3f", monotone, tone.size(),
             worst, target);
    return line;
}
} // namespace

void StreamMeasure::SetFocusReference(int32_t sharpest, double reference_sharpness)
{
    m_sharpest = sharpest;
    m_reference_sharpness = reference_sharpness;
}

std::vector<std::string> StreamMeasure::Lines() const
{
    std::vector<std::string> lines;
    if (m_measured != 0)
    {
        sim::GainsIlluminant light;
        if (m_gain_frames == 0 || !sim::IlluminantOfGains(m_r_gain / m_gain_frames, m_b_gain / m_gain_frames, &light))
            light = {"?", 0};
        lines.push_back(sim::AwbLine(light, m_grey / m_measured, m_chart / m_measured));
    }
    if (m_shading_frames != 0)
    {
        sim::Shading mean;
        mean.corner_ratio = m_shading.corner_ratio / m_shading_frames;
        mean.colour_shading = m_shading.colour_shading / m_shading_frames;
        lines.push_back(sim::ShadingLine(mean));
    }
    if (!m_tone.empty())
        lines.push_back(ToneLine(m_tone, m_tone_target));
    // The first frames, made before any exposure or white-balance result reached the device.
    if (!m_start_grey.empty())
    {
        std::string line = "start:";
        for (size_t i = 0; i < m_start_grey.size(); ++i)
        {
            char part[64];
            snprintf(part, sizeof part, "%s frame %zu grey delta-E %.2f", i == 0 ? "" : ",", i + 1, m_start_grey[i]);
            line += part;
        }
        // Then the chart's mean error of the same frames: their colour matrix as much as their white balance.
        line += ", chart delta-E";
        for (size_t i = 0; i < m_start_chart.size(); ++i)
        {
            char part[32];
            if (m_start_chart[i] >= 0)
                snprintf(part, sizeof part, "%s %.2f", i == 0 ? "" : ",", m_start_chart[i]);
            else
                snprintf(part, sizeof part, "%s -", i == 0 ? "" : ",");
            line += part;
        }
        lines.push_back(line);
    }
    // The greys of the last measured frame: how they stand against the clip and against their reference.
    if (m_have_greys)
        lines.push_back(sim::GreysLine(m_greys));
    // The focus tolerance: the lens positions the in-focus band spans.
    constexpr int32_t kFocusTolerance = 6;
    sim::FocusRun run;
    if (m_sharpest >= 0 && m_reference_sharpness > 0 && sim::MeasureFocusRun(m_lens, m_sharpest, kFocusTolerance, &run))
        lines.push_back(sim::FocusLine(run, m_sharpness / m_reference_sharpness));
    return lines;
}
} // namespace orvexhost
