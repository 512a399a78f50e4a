// Checks the stabilisation fuzz targets share: a built morph table whose every vertex is finite and, up to the
// output edge, inside the input window.
#pragma once

#include "dvs/dvs_state.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Reads values off the fuzzer's bytes; past the end they read as zero.
struct DvsFuzzReader
{
    const uint8_t *p;
    size_t left;
    template <typename T> T Take()
    {
        T v{};
        const size_t n = left < sizeof(T) ? left : sizeof(T);
        memcpy(&v, p, n);
        p += n;
        left -= n;
        return v;
    }
};

inline void DvsCheckMesh(const ka_dvs_state *s, const ka_dvs_morph_table *t)
{
    const dvs_mesh &m = s->mesh;
    const float sc = m.pixel_scale, cx = m.grid_center_x, cy = m.grid_center_y;
    const float edge_x = sc * m.grid_x[0] + cx + static_cast<float>(m.out_width);
    const float edge_y = sc * m.grid_y[0] + cy + static_cast<float>(m.out_height);
    const float x0 = static_cast<float>(m.input_window.x), y0 = static_cast<float>(m.input_window.y);
    const float x1 = x0 + static_cast<float>(m.input_window.width), y1 = y0 + static_cast<float>(m.input_window.height);
    const uint64_t cols = m.grid_cols + 1;
    for (uint64_t i = 0; i < cols * (m.grid_rows + 1); ++i)
    {
        const float x = m.warped_x[i], y = m.warped_y[i];
        if (!std::isfinite(x) || !std::isfinite(y))
            abort();
        const float xr = sc * m.grid_x[i] + cx, yr = sc * m.grid_y[i] + cy;
        if ((xr <= edge_x && (x < x0 || x > x1 + 1e-3f)) || (yr <= edge_y && (y < y0 || y > y1 + 1e-3f)))
            abort();
    }
    if (m.fine_warped_x != nullptr)
        for (uint64_t i = 0; i < static_cast<uint64_t>(t->fine_width) * t->fine_height; ++i)
            if (!std::isfinite(m.fine_warped_x[i]) || !std::isfinite(m.fine_warped_y[i]))
                abort();
}
