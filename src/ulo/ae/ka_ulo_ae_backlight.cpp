// Pieces of the backlight analysis.
#include "ulo/ae/ka_ulo_ae_backlight.h"

#include <algorithm>
#include <cmath>
#include <vector>

uint32_t ka_ulo_ae_hist_smooth(uint32_t *bins, uint32_t n)
{
    if (bins == nullptr || n == 0)
        return 0;
    const std::vector<uint64_t> in(bins, bins + n);
    auto mean = [&](int64_t a, int64_t b) {
        a = std::max<int64_t>(a, 0);
        b = std::min<int64_t>(b, n - 1);
        uint64_t sum = 0;
        for (int64_t k = a; k <= b; ++k)
            sum += in[static_cast<size_t>(k)];
        return static_cast<uint32_t>(sum / static_cast<uint64_t>(b - a + 1));
    };
    uint32_t peak = 0;
    for (uint32_t k = 1; k + 1 < n; ++k)
    {
        bins[k] = mean(static_cast<int64_t>(k) - 3, static_cast<int64_t>(k) + 3);
        peak = std::max(peak, bins[k]);
    }
    bins[0] = mean(0, 3);
    if (n > 1)
        bins[n - 1] = mean(static_cast<int64_t>(n) - 4, static_cast<int64_t>(n) - 1);
    return peak;
}

uint32_t ka_ulo_ae_window_mean(const uint32_t *values, uint32_t n, int32_t centre, uint32_t width)
{
    if (values == nullptr || n == 0)
        return 0;
    const int64_t half = width / 2;
    const int64_t a = std::max<int64_t>(0, static_cast<int64_t>(centre) - half);
    const int64_t b = std::min<int64_t>(n - 1, static_cast<int64_t>(centre) + half);
    if (a > b)
        return 0;
    uint64_t sum = 0;
    for (int64_t k = a; k <= b; ++k)
        sum += values[k];
    return static_cast<uint32_t>(sum / static_cast<uint64_t>(b - a + 1));
}

uint32_t ka_ulo_ae_find_valley(const uint32_t *h, uint32_t n, uint32_t peak, uint32_t start, uint32_t end)
{
    if (h == nullptr || n == 0 || start >= end)
        return start;
    end = std::min(end, n - 1);
    const double p = peak;
    double m = h[std::min(start, n - 1)];
    for (uint32_t v = start; v < end; ++v)
    {
        m = std::min<double>(m, h[v]);
        if (!(h[v + 1] > h[v] + 0.005 * p))
            continue;
        const double next2 = v + 2 < n ? h[v + 2] : h[v + 1];
        const bool jump = std::max<double>(h[v + 1], next2) > m + 0.045 * p;
        const bool rise3 = ka_ulo_ae_window_mean(h, n, static_cast<int32_t>(v + 2), 3) > m + 0.035 * p &&
                           ka_ulo_ae_window_mean(h, n, static_cast<int32_t>(v + 3), 3) > m + 0.035 * p;
        const bool rise5 = ka_ulo_ae_window_mean(h, n, static_cast<int32_t>(v + 3), 5) > m + 0.01 * p;
        if (jump || rise3 || rise5)
            return v;
    }
    return end;
}

float ka_ulo_ae_region_mean(const uint8_t *plane, const uint8_t *mask, uint16_t width, uint16_t height,
                            const ka_ulo_rect &r)
{
    if (plane == nullptr || mask == nullptr || width == 0 || height == 0)
        return 0.0f;
    const int32_t x0 = std::max(r.x0, 0), y0 = std::max(r.y0, 0);
    const int32_t x1 = std::min<int32_t>(r.x1, width - 1), y1 = std::min<int32_t>(r.y1, height - 1);
    uint64_t sum = 0, count = 0;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
        {
            const size_t k = static_cast<size_t>(y) * width + static_cast<size_t>(x);
            if (mask[k] != 0)
            {
                sum += plane[k];
                ++count;
            }
        }
    return count != 0 ? static_cast<float>(static_cast<double>(sum) / static_cast<double>(count)) : 0.0f;
}

float ka_ulo_ae_position_weight(float a, float b, uint32_t width, uint32_t height, uint32_t orientation)
{
    const float w1 = width > 1 ? static_cast<float>(width - 1) : 1.0f;
    const float h1 = height > 1 ? static_cast<float>(height - 1) : 1.0f;
    float u = a / w1, e = b / h1;
    switch (orientation)
    {
    case 2:
        u = b / h1;
        e = (w1 - a) / w1;
        break;
    case 3:
        u = (w1 - a) / w1;
        e = (h1 - b) / h1;
        break;
    case 4:
        u = (h1 - b) / h1;
        e = a / w1;
        break;
    default:
        break;
    }
    float f = 0.0f;
    if (u > 0.0f && u < 0.1f)
        f = u / 0.1f;
    else if (u >= 0.1f && u <= 0.9f)
        f = 1.0f;
    else if (u > 0.9f && u < 1.0f)
        f = (1.0f - u) / 0.1f;
    const float g = std::clamp((e - 0.15f) / 0.1f, 0.0f, 1.0f);
    return f * g;
}
