// The chart scene's moving bar in a picture's luma plane: its band's column profile and the columns it covers. The
// GPU TNR photos judge by them what a temporal denoise leaves where the bar was.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvexhost
{
// Each column's mean luma over the middle of the bar's band (66 % to 86 % of the height); `luma` holds width x
// height bytes, rows packed.
inline std::vector<double> BarBand(const uint8_t *luma, uint32_t width, uint32_t height)
{
    std::vector<double> profile(width, 0.0);
    const uint32_t top = height * 66 / 100, bottom = height * 86 / 100;
    if (bottom <= top)
        return profile;
    for (uint32_t y = top; y < bottom; ++y)
        for (uint32_t x = 0; x < width; ++x)
            profile[x] += luma[static_cast<size_t>(y) * width + x];
    for (double &v : profile)
        v /= bottom - top;
    return profile;
}

// The band's level (its median column) and the most any column is off it.
inline void BarBandLevel(const std::vector<double> &profile, double *level, double *most)
{
    *level = 0, *most = 0;
    if (profile.empty())
        return;
    std::vector<double> sorted = profile;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    *level = sorted[sorted.size() / 2];
    for (double v : profile)
        *most = std::max(*most, std::fabs(v - *level));
}

// The bar's columns: those off the band's median by more than `share` of the most any column is.
inline std::vector<bool> BarColumns(const std::vector<double> &profile, double share = 0.5)
{
    double level = 0, most = 0;
    BarBandLevel(profile, &level, &most);
    std::vector<bool> bar(profile.size());
    for (size_t x = 0; x < profile.size(); ++x)
        bar[x] = most > 0 && std::fabs(profile[x] - level) > share * most;
    return bar;
}
} // namespace orvexhost
