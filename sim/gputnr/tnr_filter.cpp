#include "gputnr/tnr_filter.h"

#include <algorithm>
#include <cmath>

namespace gputnr
{
namespace
{
constexpr uint32_t kMinSide = 2, kMaxSide = 16384;
constexpr double kMaxNoise = 16.0;
// A mean that stands this many spreads of the noise off the reference is no longer still.
constexpr double kStillSpreads = 2.5;
} // namespace

bool ValidView(const Nv12View &v)
{
    return v.pixels != nullptr && v.width >= kMinSide && v.height >= kMinSide && v.width <= kMaxSide &&
           v.height <= kMaxSide && v.width % 2 == 0 && v.height % 2 == 0 && v.pitch >= v.width &&
           v.size >= static_cast<size_t>(v.pitch) * (v.height + v.height / 2);
}

void TemporalDenoiser::Reset()
{
    m_frames = 0;
}

bool TemporalDenoiser::Process(const Nv12View &in, const Nv12View &out, const FilterSettings &settings)
{
    if (!ValidView(in) || !ValidView(out) || in.width != out.width || in.height != out.height)
        return false;
    const uint32_t w = in.width, rows = in.height + in.height / 2;
    if (m_frames != 0 && (w != m_width || in.height != m_height))
    {
        m_frames = 0;
        return false;
    }
    const size_t samples = static_cast<size_t>(w) * rows;
    if (m_frames == 0)
    {
        m_width = w;
        m_height = in.height;
        m_reference.assign(samples, 0.0f);
        m_stillFor.assign(samples, 0);
    }
    const double floor = std::clamp(settings.min_blend, 1.0 / 255, 1.0);
    // The difference of each sample from the reference, and its 3x3 mean (chroma: the same channel's neighbours,
    // two bytes apart), in which the noise mostly cancels and motion stays.
    std::vector<float> diff(samples), motion(samples, 0.0f);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const size_t i = static_cast<size_t>(y) * w + x;
            diff[i] = m_frames == 0 ? 0.0f : in.pixels[static_cast<size_t>(y) * in.pitch + x] - m_reference[i];
        }
    for (uint32_t y = 0; m_frames != 0 && y < rows; ++y)
    {
        const bool chroma = y >= in.height;
        const uint32_t top = chroma ? in.height : 0, bottom = chroma ? rows : in.height;
        const int64_t step = chroma ? 2 : 1;
        for (uint32_t x = 0; x < w; ++x)
        {
            double sum = 0;
            int n = 0;
            for (int64_t yy = static_cast<int64_t>(y) - 1; yy <= static_cast<int64_t>(y) + 1; ++yy)
                for (int64_t xx = static_cast<int64_t>(x) - step; xx <= static_cast<int64_t>(x) + step; xx += step)
                    if (yy >= top && yy < bottom && xx >= 0 && xx < w)
                    {
                        sum += diff[static_cast<size_t>(yy) * w + static_cast<size_t>(xx)];
                        ++n;
                    }
            motion[static_cast<size_t>(y) * w + x] = static_cast<float>(std::fabs(sum / n));
        }
    }
    double sensitivity = settings.sensitivity;
    if (!(sensitivity > 0.0) && m_frames != 0)
    {
        // The noise left in the means, from the median of their size over the luma (every fourth sample): a still
        // scene is most of a frame. The noise of a camera's frames is spatially correlated, so it is measured on
        // the means themselves.
        std::vector<float> sizes;
        sizes.reserve(static_cast<size_t>(w) * in.height / 4 + 1);
        for (size_t i = 0; i < static_cast<size_t>(w) * in.height; i += 4)
            sizes.push_back(motion[i]);
        std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
        // A frame that changed all over (a cut) is motion, not noise: no camera's noise is that large.
        sensitivity = std::min(kMaxNoise, kStillSpreads * 1.4826 * sizes[sizes.size() / 2]);
    }
    const double still = std::max(1.0, sensitivity), moved = 2 * still;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const size_t i = static_cast<size_t>(y) * w + x;
            const uint8_t sample = in.pixels[static_cast<size_t>(y) * in.pitch + x];
            double blend = 1.0;
            if (m_frames != 0)
            {
                // Still: the running mean of the frames it has stayed still for, down to the floor; moved: the new
                // frame alone; between, a mix of the two.
                const double settled = std::max(floor, 1.0 / (m_stillFor[i] + 2.0));
                const double t = std::clamp((motion[i] - still) / (moved - still), 0.0, 1.0);
                blend = settled + (1.0 - settled) * t;
                m_stillFor[i] = t >= 1.0 ? 0 : static_cast<uint8_t>(std::min(254, m_stillFor[i] + 1));
            }
            const double value = m_frames == 0 ? sample : m_reference[i] + blend * (sample - m_reference[i]);
            m_reference[i] = static_cast<float>(value);
            out.pixels[static_cast<size_t>(y) * out.pitch + x] =
                static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
        }
    ++m_frames;
    return true;
}
} // namespace gputnr
