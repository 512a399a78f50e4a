#include "dvs_fixture.h"

using namespace dvs_test;

namespace
{
class DvsCorrection : public ::testing::Test
{
  protected:
    void Configure(uint32_t use_case, ka_dvs_config_params c = BaseConfig())
    {
        c.use_case = use_case;
        ASSERT_EQ(ka_dvs_config(state.get(), &c, 1.0f), ka_err_none);
    }
    // Equal input and output sizes without margins: the identity correction gives the identity matrix.
    static ka_dvs_config_params EqualSizes()
    {
        ka_dvs_config_params c = BaseConfig();
        c.in_width = c.out_width = 960;
        c.in_height = c.out_height = 540;
        c.envelope_x = c.envelope_y = c.margin_x = c.margin_y = 0;
        c.input_window = {0, 0, 960, 540};
        return c;
    }
    State state = NewState();
};

TEST_F(DvsCorrection, TrustByStreamMode)
{
    Configure(3); // stream mode 2: all of the measurement is shake, whatever the status
    state->motion_trust = 10.0f;
    state->motion_status = -1.0f;
    dvs_update_trust(state.get());
    EXPECT_EQ(state->motion_trust, 100.0f);
    Configure(300); // stream mode 3: rotation only
    dvs_update_trust(state.get());
    EXPECT_EQ(state->motion_trust, 0.0f);
    EXPECT_EQ(state->rotation_limit, state->limit_angle);
    Configure(4); // a tenth of the way to the target each frame
    state->motion_trust = 50.0f;
    state->motion_status = 1.0f;
    state->motion.spread_confidence = 1.0f;
    state->motion.roll_free_score = state->motion.zoom_free_score = 1.0f;
    dvs_update_trust(state.get());
    EXPECT_FLOAT_EQ(state->motion_trust, 55.0f);
}

TEST_F(DvsCorrection, TranslationLimitsAndZoomOut)
{
    struct Case
    {
        float use_x;
        float zoom_out;
    } cases[] = {{100.0f, 1.0f}, {50.0f, 0.0f}};
    for (const Case &c : cases)
    {
        Configure(4);
        state->envelope_use_x = c.use_x;
        state->envelope_use_y = c.use_x; // the larger of the two zoom-outs holds
        state->motion_trust = 100.0f;
        dvs_translation_limits(state.get());
        // Room: half the envelope less half the margin, 576 - 8 - 480 = 88 pixels.
        EXPECT_FLOAT_EQ(state->max_shift_x, c.use_x / 100.0f * 88.0f);
        if (c.zoom_out == 1.0f)
        {
            EXPECT_FLOAT_EQ(state->zoom_out_limit, 1.0f);
        }
        else
        {
            EXPECT_LT(state->zoom_out_limit, 1.0f);
        }
    }
}

TEST_F(DvsCorrection, StrengthBlend)
{
    struct Case
    {
        float spread, brightness, gain;
        float weight;
    } cases[] = {
        {1.0f, 130.0f, 0.0f, 0.5f}, // brightness halfway between 80 and 180
        {0.4f, 0.0f, 4.0f, 1.0f},   // spread at the upper limit, gains below 8
        {0.05f, 0.0f, 0.0f, 0.0f},  // features not spread
        {1.0f, 50.0f, 0.0f, 0.0f},  // dark
        {1.0f, 0.0f, 20.0f, 0.5f},  // gain halfway between 8 and 32
        {1.0f, 0.0f, 64.0f, 0.0f},
    };
    Configure(4);
    for (const Case &c : cases)
    {
        ka_dvs_state *s = state.get();
        memset(s->exposure_block, 0, sizeof(s->exposure_block));
        if (c.gain > 0)
        {
            const uint32_t count = 1;
            memcpy(s->exposure_block + 32, &c.gain, 4);
            memcpy(s->exposure_block + 60, &count, 4);
        }
        s->motion.spread_confidence = c.spread;
        s->brightness = c.brightness;
        EXPECT_FLOAT_EQ(dvs_strength_weight(s), c.weight) << c.spread << " " << c.brightness << " " << c.gain;
        float m[9];
        RotationMatrix(2.0f, m);
        memcpy(s->output_matrix, m, sizeof(m));
        dvs_strength_blend(s);
        EXPECT_FLOAT_EQ(s->output_matrix[1], c.weight * m[1]);
    }
    // A count the block cannot hold reads no further than its gains.
    const uint32_t huge = 1000;
    memcpy(state->exposure_block + 60, &huge, 4);
    EXPECT_TRUE(std::isfinite(dvs_strength_weight(state.get())));
}

TEST_F(DvsCorrection, SpringKeepsTheShiftInsideTheLimit)
{
    Configure(3);
    ka_dvs_state *s = state.get();
    s->motion_trust = 100.0f;
    dvs_translation_limits(s);
    for (int i = 0; i < 100; ++i)
    {
        s->motion.translation_x = 20.0f / s->half_diagonal; // a steady pan
        s->motion.translation_y = 0.0f;
        dvs_smooth_translation(s);
        EXPECT_LE(std::fabs(s->shift_x) * s->half_diagonal, s->max_shift_x * 1.01f + 1e-3f) << i;
    }
}

TEST_F(DvsCorrection, Mode100ResetPeriod)
{
    struct Case
    {
        float period;
        uint32_t frame;
        bool resets;
    } cases[] = {{-1.0f, 30, true}, {-1.0f, 31, false}, {1.0f, 60, true}, {0.01f, 30, false}};
    for (const Case &c : cases)
    {
        Configure(100);
        ka_dvs_state *s = state.get();
        s->reset_period = c.period;
        s->lowpass_mode = 0;
        s->translation_matrix[2] = 0.5f;
        s->frame_count = c.frame;
        dvs_periodic_reset(s);
        EXPECT_EQ(s->translation_matrix[2] == 0.0f, c.resets) << c.period << " " << c.frame;
        EXPECT_EQ(s->lowpass_mode == -1, c.resets);
    }
}

TEST_F(DvsCorrection, ImageTransformation)
{
    // The identity correction at equal sizes, zoom 1 and unit grid scale: the identity matrix.
    Configure(4, EqualSizes());
    ka_dvs_image_transformation t{};
    EXPECT_EQ(ka_dvs_get_image_transformation(state.get(), &t), ka_err_none);
    EXPECT_EQ(t.count, 1u);
    EXPECT_EQ(t.updated, 1);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(t.entries[0].matrix[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-5f) << i;
    ka_dvs_image_transformation again{};
    EXPECT_EQ(ka_dvs_get_image_transformation(state.get(), &again), ka_err_none);
    EXPECT_EQ(again.updated, 0);
    EXPECT_EQ(memcmp(again.entries[0].matrix, t.entries[0].matrix, sizeof(t.entries[0].matrix)), 0);
    EXPECT_EQ(ka_dvs_get_image_transformation(nullptr, &t), ka_err_argument);
    EXPECT_EQ(ka_dvs_get_image_transformation(state.get(), nullptr), ka_err_argument);

    // A translation of the correction moves full-resolution pixels by twice the working pixels.
    Configure(4);
    state->output_matrix[2] = 10.0f / state->mesh.pixel_scale;
    state->mesh.grid_scale_x = state->mesh.grid_scale_y = 1.0f;
    ASSERT_EQ(ka_dvs_get_image_transformation(state.get(), &t), ka_err_none);
    EXPECT_NEAR(t.entries[0].matrix[2], 20.0f + (1152 - 960), 1e-2f);

    // Use case 10: sixteen bands; the last starts at twice the covered grid height.
    Configure(10);
    ASSERT_EQ(ka_dvs_get_image_transformation(state.get(), &t), ka_err_none);
    EXPECT_EQ(t.count, 16u);
    EXPECT_EQ(t.entries[0].start_row, 0u);
    EXPECT_EQ(t.entries[15].start_row, 2u * 18 * 30);
    for (const auto &e : t.entries)
        for (float v : e.matrix)
            EXPECT_TRUE(std::isfinite(v));
}

// The zoom reaches the matrix only in the modes that zoom (none and centre); a region mode the library has no
// region for shows the centred window unzoomed, as its translation limits and its mesh take it.
TEST_F(DvsCorrection, OnlyTheZoomingRegionModesZoomTheMatrix)
{
    struct Case
    {
        uint32_t mode;
        float ratio;
        bool identity;
    };
    for (const Case &k : {Case{0, 2.0f, false}, Case{0, 1.0f, true}, Case{3, 2.0f, true}, Case{7, 2.0f, true}})
    {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " ratio " << k.ratio);
        Configure(4, EqualSizes());
        ASSERT_EQ(ka_dvs_set_zoom_ratio(state.get(), k.ratio), ka_err_none);
        ASSERT_EQ(ka_dvs_set_roi_mode(state.get(), k.mode), ka_err_none);
        ka_dvs_image_transformation t{};
        ASSERT_EQ(ka_dvs_get_image_transformation(state.get(), &t), ka_err_none);
        bool identity = true;
        for (int i = 0; i < 9; ++i)
            identity = identity && std::fabs(t.entries[0].matrix[i] - (i % 4 == 0 ? 1.0f : 0.0f)) < 1e-5f;
        EXPECT_EQ(identity, k.identity);
    }
}
} // namespace
