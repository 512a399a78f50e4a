// The correction as projective matrices in full-resolution pixels: one for the frame, or one per row band so the
// ISP's warp follows the rolling shutter.
#include "dvs/dvs_state.h"

#include <cmath>
#include <cstring>

namespace
{
void Identity(float m[9])
{
    for (int i = 0; i < 9; ++i)
        m[i] = i % 4 == 0 ? 1.0f : 0.0f;
}

void Translation(float m[9], float tx, float ty)
{
    Identity(m);
    m[2] = tx;
    m[5] = ty;
}

void Multiply(float p[9], const float b[9])
{
    float r[9];
    dvs_mat3_multiply(r, p, b);
    memcpy(p, r, sizeof(r));
}

// P = P * G * Z * O * C for the region mode.
void RegionCompose(const ka_dvs_state *s, float p[9])
{
    const dvs_mesh &m = s->mesh;
    const float sc = m.pixel_scale;
    const float iw = static_cast<float>(s->in_width), ih = static_cast<float>(s->in_height);
    const float ow = static_cast<float>(s->out_width), oh = static_cast<float>(s->out_height);
    float g[9], z[9], o[9], c[9];
    Identity(g);
    g[0] = m.grid_scale_x;
    g[4] = m.grid_scale_y;
    Identity(z);
    Identity(c);
    switch (m.roi_mode)
    {
    case ka_dvs_roi_rectangle: {
        const ka_dvs_rect &r = m.roi_rect;
        Identity(g);
        z[0] = static_cast<float>(r.right - r.left) / ow;
        z[4] = static_cast<float>(r.bottom - r.top) / oh;
        Translation(o, (static_cast<float>(r.left + r.right) - ow) / (2 * sc),
                    (static_cast<float>(r.top + r.bottom) - oh) / (2 * sc));
        break;
    }
    case ka_dvs_roi_center: {
        const float cxc = static_cast<float>(m.roi_center_clamped.x), cyc = static_cast<float>(m.roi_center_clamped.y);
        z[8] = m.zoom_ratio;
        Translation(o, (2 * cxc - iw) / (2 * sc), (2 * cyc - ih) / (2 * sc));
        Translation(c, (iw - 2 * cxc) / (2 * sc), (ih - 2 * cyc) / (2 * sc));
        break;
    }
    default:
        // A mode without a region of its own shows the centred output window unzoomed, the window its translation
        // limits and its mesh are made for.
        if (m.roi_mode == ka_dvs_roi_none)
            z[8] = m.zoom_ratio;
        Translation(o, (iw - ow) / (2 * sc), (ih - oh) / (2 * sc));
        break;
    }
    Multiply(p, g);
    Multiply(p, z);
    Multiply(p, o);
    Multiply(p, c);
}

// T = A * M * extra * regions * A^-1, the last product in double precision; false when it is not finite.
bool PixelMatrix(const ka_dvs_state *s, const float m[9], const float *extra, float out[9])
{
    const float sc = s->mesh.pixel_scale;
    const float iw = static_cast<float>(s->in_width), ih = static_cast<float>(s->in_height);
    const float a[9] = {2 * sc, 0, iw, 0, 2 * sc, ih, 0, 0, 1};
    float p[9];
    dvs_mat3_multiply(p, a, m);
    if (extra != nullptr)
        Multiply(p, extra);
    RegionCompose(s, p);
    const double sd = sc;
    const double ainv[9] = {1 / (2 * sd), 0, -iw / (2 * sd), 0, 1 / (2 * sd), -ih / (2 * sd), 0, 0, 1};
    double pd[9], t[9];
    for (int i = 0; i < 9; ++i)
        pd[i] = p[i];
    dvs_mat3_multiply_f64(t, pd, ainv);
    for (int i = 0; i < 9; ++i)
    {
        out[i] = static_cast<float>(t[i]);
        if (!std::isfinite(out[i]))
            return false;
    }
    return true;
}
} // namespace

ka_err ka_dvs_get_image_transformation(ka_dvs_state *s, ka_dvs_image_transformation *record)
{
    if (s == nullptr || record == nullptr)
        return ka_err_argument;
    record->updated = s->result_ready;
    s->result_ready = 0;
    const float sc = s->mesh.pixel_scale;
    if (s->use_case != 10)
    {
        const float skew[9] = {1, s->rs_skew_x, 0, 0, 1 + s->rs_skew_y, 0, 0, 0, 1};
        float t[9];
        // A correction that cannot be expressed leaves the matrices the caller holds.
        if (std::fabs(sc) >= dvs_eps && PixelMatrix(s, s->output_matrix, skew, t))
            memcpy(record->entries[0].matrix, t, sizeof(t));
        record->count = 1;
        return ka_err_none;
    }
    float m[9];
    memcpy(m, s->output_matrix, sizeof(m));
    if (s->stream_mode == 210)
        dvs_synthetic_rotation_homography(s, m);
    if (sc < 1.1920929e-7f)
        return ka_err_none;
    const dvs_mesh &mesh = s->mesh;
    const float covered = static_cast<float>(mesh.grid_rows) * static_cast<float>(mesh.cell_height);
    for (uint32_t k = 0; k < 16; ++k)
    {
        const float r = covered * static_cast<float>(k) / 15.0f;
        const float y = (r - static_cast<float>(s->out_height) / 2) / sc;
        float dx, dy, t[9];
        dvs_row_transform(s, y, m, &dx, &dy);
        if (PixelMatrix(s, m, nullptr, t))
            memcpy(record->entries[k].matrix, t, sizeof(t));
        record->entries[k].start_row = 2 * static_cast<uint32_t>(std::round(r));
    }
    record->count = 16;
    return ka_err_none;
}
