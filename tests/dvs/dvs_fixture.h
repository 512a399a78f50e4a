// A stabilisation state with a stream configuration the tests vary field by field.
#pragma once

#include "dvs/dvs_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace dvs_test
{
// 1152 x 648 working pixels in, 960 x 540 out, an envelope and margins, 32 x 30 cells with fine cells of 16 x 15,
// the second warp mode and the column footprint limit.
inline ka_dvs_config_params BaseConfig()
{
    ka_dvs_config_params c{};
    c.use_case = 4;
    c.rs_readout_ratio = 0.5f;
    c.in_width = 1152;
    c.in_height = 648;
    c.out_width = 960;
    c.out_height = 540;
    c.envelope_x = 96;
    c.envelope_y = 54;
    c.margin_x = 16;
    c.margin_y = 16;
    c.fine_cell_width = 16;
    c.fine_cell_height = 15;
    c.cell_width = 32;
    c.cell_height = 30;
    c.warp_mode = 0;
    c.warp_interpolation = 1;
    c.warp_footprint_mode = 1;
    c.frame_rate = 30;
    c.input_window = {0, 0, 1152, 648};
    c.cell_check = 1;
    c.limit_angle = 3.5f;
    const float axes[9] = {0, -1, 0, -1, 0, 0, 0, 0, -1};
    memcpy(c.gyro_to_camera, axes, sizeof(axes));
    return c;
}

// The pass-through stream: equal sizes, no envelope, use case 0.
inline ka_dvs_config_params PassThroughConfig()
{
    ka_dvs_config_params c = BaseConfig();
    c.use_case = 0;
    c.in_width = 640;
    c.in_height = 480;
    c.out_width = 640;
    c.out_height = 480;
    c.envelope_x = c.envelope_y = 0;
    c.input_window = {0, 0, 640, 480};
    return c;
}

struct StateDeleter
{
    void operator()(ka_dvs_state *s) const
    {
        ka_dvs_deinit(s);
    }
};
using State = std::unique_ptr<ka_dvs_state, StateDeleter>;

inline State NewState(const ka_binary_data *tuning = nullptr, const ka_cmc *cmc = nullptr)
{
    ka_dvs_state *s = nullptr;
    EXPECT_EQ(ka_dvs_init(&s, tuning, cmc), ka_err_none);
    return State(s);
}

struct TableDeleter
{
    void operator()(ka_dvs_morph_table *t) const
    {
        ka_dvs_free_morph_table(t);
    }
};
using Table = std::unique_ptr<ka_dvs_morph_table, TableDeleter>;

inline Table NewTable(ka_dvs_state *s)
{
    ka_dvs_morph_table *t = nullptr;
    EXPECT_EQ(ka_dvs_allocate_morph_table(s, &t), ka_err_none);
    return Table(t);
}

// Rotation by a small angle about the frame centre, in the normalised coordinates of the correction.
inline void RotationMatrix(float degrees, float m[9])
{
    const float a = degrees * static_cast<float>(M_PI) / 180.0f;
    const float r[9] = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
    memcpy(m, r, sizeof(r));
}
} // namespace dvs_test
