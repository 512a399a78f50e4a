// Changes between configurations: zoom, region of interest, a caller's distortion grid, the read-out ratio.
#include "dvs/dvs_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Accepts ratios from 1 to 32 and stores the reciprocal beside them, so the two always change
// together.
ka_err ka_dvs_set_zoom_ratio(ka_dvs_state *s, float r)
{
    if (s == nullptr || !std::isfinite(r))
        return ka_err_argument;
    if (r > 1.0f)
    {
        if (s->identity)
        {
            if (s->in_width == 0 || s->in_height == 0)
                return ka_err_argument;
            // A pass-through stream has no room to warp in: zoom in far enough to gain three pixels a side.
            const float w = static_cast<float>(s->in_width), h = static_cast<float>(s->in_height);
            // The smaller dimension decides: at 1920x1080 the floors are 1926/1920 = 1.0031 and
            // 1086/1080 = 1.0056, so a request of 1.001 becomes 1.0056.
            r = std::max({r, (w + 6) / w, (h + 6) / h});
        }
        s->identity = 0;
    }
    else if (static_cast<uint32_t>(s->in_width) == s->out_width && s->in_height == s->out_height && s->use_case == 0)
        s->identity = 1;
    // Tested after the raise above, so the limit holds for the value stored, and the division
    // below never meets zero.
    if (r < 1.0f || r > 32.0f)
        return ka_err_argument;
    s->result_ready = 1;
    s->mesh.zoom_ratio = r;
    s->mesh.inv_zoom = 1.0f / r;
    return ka_err_none;
}

// Takes any number; RegionCompose treats one that is neither the rectangle nor the centre mode as
// the centred output window.
ka_err ka_dvs_set_roi_mode(ka_dvs_state *s, uint32_t mode)
{
    if (s == nullptr)
        return ka_err_argument;
    s->mesh.roi_mode = mode;
    return ka_err_none;
}

ka_err ka_dvs_set_roi(ka_dvs_state *s, const ka_dvs_rect *rect)
{
    if (s == nullptr || rect == nullptr)
        return ka_err_argument;
    const int64_t w = s->in_width, h = s->in_height;
    // Right and bottom are exclusive: a 1920x1080 frame is covered by 0, 0, 1920, 1080. The 64-bit
    // copies keep the unsigned height from turning the comparison unsigned.
    if (!(rect->left >= 0 && rect->left < rect->right && rect->right <= w && rect->top >= 0 &&
          rect->top < rect->bottom && rect->bottom <= h))
    {
        // A refused rectangle still switches the stream to pass-through, while the rectangle
        // stored earlier stays.
        s->identity = 1;
        return ka_err_argument;
    }
    s->mesh.roi_rect = *rect;
    s->result_ready = 1;
    s->identity = rect->left == 0 && rect->top == 0 && rect->right == w && rect->bottom == h ? 1 : 0;
    return ka_err_none;
}

ka_err ka_dvs_set_roi_center(ka_dvs_state *s, const ka_dvs_point *c)
{
    if (s == nullptr || c == nullptr)
        return ka_err_argument;
    if (c->x < 0 || c->x > s->in_width || c->y < 0 || static_cast<int64_t>(c->y) > s->in_height)
        return ka_err_argument;
    // Kept as requested; dvs_clamp_roi_center derives the reachable centre separately, as that
    // depends on zoom and margins.
    s->mesh.roi_center = *c;
    s->result_ready = 1;
    return ka_err_none;
}

ka_err ka_dvs_set_distortion_grid(ka_dvs_state *s, const ka_dvs_distortion_grid *grid)
{
    if (s == nullptr)
        return ka_err_argument;
    s->result_ready = 1;
    if (grid == nullptr || grid->width < 1 || grid->height < 1 || grid->step_x == 0 || grid->step_y == 0 ||
        grid->dx == nullptr || grid->dy == nullptr)
        return ka_err_argument;
    // Both factors are positive 16-bit values, so the product is at most 32767 * 32767 =
    // 1073676289 and cannot wrap before the limit is tested.
    const uint32_t count = static_cast<uint32_t>(grid->width) * static_cast<uint32_t>(grid->height);
    if (count > ka_dvs_max_grid_vertices)
        return ka_err_argument;
    dvs_mesh &m = s->mesh;
    m.distortion_enable = 1;
    m.distortion_grid = *grid;
    memcpy(m.distortion_dx, grid->dx, count * sizeof(float));
    memcpy(m.distortion_dy, grid->dy, count * sizeof(float));
    // The struct copy brought the caller's pointers along; redirecting them to the state's arrays
    // lets the caller free its grid after the call.
    m.distortion_grid.dx = m.distortion_dx;
    m.distortion_grid.dy = m.distortion_dy;
    m.user_grid = 1;
    return ka_err_none;
}

ka_err ka_dvs_set_rs_readout_ratio(ka_dvs_state *s, float ratio)
{
    // Only NaN is refused, because clamp would let it through; infinities end up at 0 or 1.
    if (s == nullptr || std::isnan(ratio))
        return ka_err_argument;
    s->rs_readout_ratio = std::clamp(ratio, 0.0f, 1.0f);
    s->rs_row_time =
        s->frame_height != 0 ? s->rs_readout_ratio * s->half_diagonal / static_cast<float>(s->frame_height) : 0.0f;
    return ka_err_none;
}

// With width 1920, margin 16 and a region from 100 to 1700, the left side leaves 100 - 8 = 92 and
// the right 1920 - 1700 - 8 - 1 = 211, so the room is 92.
void dvs_roi_rect_room(const ka_dvs_state *s, int32_t *room_x, int32_t *room_y)
{
    const ka_dvs_rect &r = s->mesh.roi_rect;
    // A region touching the half margin has no room, and one reaching into it no less: the vertex clamps keep the
    // warp inside the margin.
    *room_x = std::max(0, std::min(r.left - s->margin_x / 2, s->in_width - r.right - s->margin_x / 2 - 1));
    *room_y = std::max(
        0, std::min(r.top - s->margin_y / 2, static_cast<int32_t>(s->in_height) - r.bottom - s->margin_y / 2 - 1));
}

// Measures from the clamped centre to the nearer limit, so dvs_clamp_roi_center must have run for
// the current zoom. Input width 1920, output 1600, zoom 2 and margin 16 give limits 409 and 1510;
// a centre at 960 has min(551, 550) = 550.
ka_err dvs_roi_center_room(const ka_dvs_state *s, int32_t *room_x, int32_t *room_y)
{
    const float z = s->mesh.zoom_ratio;
    if (!(std::fabs(z) >= dvs_eps))
        return ka_err_argument;
    const float hw = static_cast<float>(s->out_width) / (2 * z), hh = static_cast<float>(s->out_height) / (2 * z);
    const ka_dvs_point c = s->mesh.roi_center_clamped;
    *room_x =
        std::max(0, std::min(c.x - static_cast<int32_t>(hw + static_cast<float>(s->margin_x / 2) + 1),
                             static_cast<int32_t>(static_cast<float>(s->in_width - s->margin_x / 2) - hw - 2) - c.x));
    *room_y =
        std::max(0, std::min(c.y - static_cast<int32_t>(hh + static_cast<float>(s->margin_y / 2) + 1),
                             static_cast<int32_t>(
                                 static_cast<float>(static_cast<int32_t>(s->in_height) - s->margin_y / 2) - hh - 2) -
                                 c.y));
    return ka_err_none;
}
