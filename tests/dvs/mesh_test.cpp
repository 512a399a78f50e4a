#include "dvs_fixture.h"

#include "ulo/core/ka_ulo_core.h"
#include "ulo/tuning/ka_cmc.h"

#include <fstream>
#include <functional>
#include <iterator>

using namespace dvs_test;

namespace
{
// Every vertex the warp reads (those up to the output edge) lies between the lower clamp and the limit.
void ExpectInsideLimits(const ka_dvs_state *s, const char *what)
{
    const dvs_mesh &m = s->mesh;
    const float lower_x = static_cast<float>(s->margin_x / 2 + m.input_window.x);
    const float lower_y = static_cast<float>(s->margin_y / 2 + m.input_window.y);
    const float limit_x = static_cast<float>(s->in_width - s->margin_x / 2 + m.input_window.x);
    const float limit_y = static_cast<float>(static_cast<int32_t>(s->in_height) - s->margin_y / 2 + m.input_window.y);
    for (uint32_t r = 0; r <= m.grid_rows; ++r)
        for (uint32_t c = 0; c <= m.grid_cols; ++c)
        {
            const uint32_t i = r * (m.grid_cols + 1) + c;
            EXPECT_GE(m.warped_x[i], lower_x) << what << " " << c << "," << r;
            EXPECT_LE(m.warped_x[i], limit_x + 1e-3f) << what << " " << c << "," << r;
            EXPECT_GE(m.warped_y[i], lower_y) << what << " " << c << "," << r;
            EXPECT_LE(m.warped_y[i], limit_y + 1e-3f) << what << " " << c << "," << r;
        }
}

TEST(DvsMesh, PassThroughIsTheUnwarpedGrid)
{
    State s = NewState();
    ka_dvs_config_params config = PassThroughConfig();
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    ASSERT_EQ(ka_dvs_execute(s.get(), 0), ka_err_none);
    Table t = NewTable(s.get());
    ASSERT_EQ(ka_dvs_get_morph_table(s.get(), t.get()), ka_err_none);
    EXPECT_EQ(t->identity, 1);
    EXPECT_EQ(t->updated, 1);
    EXPECT_EQ(t->coarse_width, 21u);
    EXPECT_EQ(t->coarse_height, 17u);
    EXPECT_EQ(t->coarse_x_float, nullptr); // cell_check 1 keeps the float grid to itself
    for (uint32_t r = 0; r < t->coarse_height; ++r)
        for (uint32_t c = 0; c < t->coarse_width; ++c)
        {
            const uint32_t i = r * t->coarse_width + c;
            // Within the 1/256 pixel the round trip through normalised coordinates may cost.
            ASSERT_NEAR(t->coarse_x[i], static_cast<int32_t>(c * 32 * 256), 1) << c << "," << r;
            ASSERT_NEAR(t->coarse_y[i], static_cast<int32_t>(r * 30 * 256), 1) << c << "," << r;
        }
    // The fine grid in full-resolution pixels, fine cells of 16 x 15 of them.
    for (uint32_t r = 0; r < t->fine_height; ++r)
        for (uint32_t c = 0; c < t->fine_width; ++c)
        {
            const uint32_t i = r * t->fine_width + c;
            ASSERT_NEAR(t->fine_x[i], static_cast<int32_t>(c * 16 * 256), 1) << c << "," << r;
            ASSERT_NEAR(t->fine_y[i], static_cast<int32_t>(r * 15 * 256), 1) << c << "," << r;
        }
}

// Zooming a pass-through stream gains three pixels a side of the shorter edge; the configured margins were never
// set aside for it.
TEST(DvsMesh, ZoomedPassThroughUsesItsRoom)
{
    State s = NewState();
    ka_dvs_config_params config = PassThroughConfig();
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    ASSERT_EQ(ka_dvs_set_zoom_ratio(s.get(), 1.001f), ka_err_none);
    ASSERT_EQ(ka_dvs_execute(s.get(), 0), ka_err_none);
    Table t = NewTable(s.get());
    ASSERT_EQ(ka_dvs_get_morph_table(s.get(), t.get()), ka_err_none);
    EXPECT_EQ(t->identity, 0);
    const dvs_mesh &m = s->mesh;
    const uint32_t last = (m.grid_rows + 1) * (m.grid_cols + 1) - 1;
    EXPECT_NEAR(m.warped_x[0], 320 - 320 * 480.0f / 486, 1e-2f);
    EXPECT_NEAR(m.warped_y[0], 240 - 240 * 480.0f / 486, 1e-2f);
    EXPECT_NEAR(m.warped_x[last], 320 + 320 * 480.0f / 486, 1e-2f);
    EXPECT_NEAR(m.warped_y[last], 240 + 240 * 480.0f / 486, 1e-2f);
}

TEST(DvsMesh, RotationAndZoomStayInsideTheLimits)
{
    struct Case
    {
        const char *name;
        float degrees, zoom;
        uint32_t cell_check, float_only;
    } cases[] = {{"1 degree", 1.0f, 1.0f, 0, 0},
                 {"-1 degree", -1.0f, 1.0f, 0, 1},
                 {"zoom 1.25", 0.0f, 1.25f, 0, 0},
                 {"3 degrees zoomed", 3.0f, 1.25f, 0, 0},
                 {"1 degree checked", 1.0f, 1.0f, 1, 0}};
    for (const Case &c : cases)
    {
        State s = NewState();
        ka_dvs_config_params config = BaseConfig();
        config.cell_check = c.cell_check;
        config.float_grids_only = c.float_only;
        config.input_window = {8, 4, 1168, 660};
        ASSERT_EQ(ka_dvs_config(s.get(), &config, c.zoom), ka_err_none) << c.name;
        ASSERT_EQ(ka_dvs_execute(s.get(), 0), ka_err_none);
        RotationMatrix(c.degrees, s->output_matrix);
        Table t = NewTable(s.get());
        ASSERT_EQ(ka_dvs_get_morph_table(s.get(), t.get()), ka_err_none) << c.name;
        ExpectInsideLimits(s.get(), c.name);
        EXPECT_EQ(t->identity, 0);
        if (c.cell_check != 1)
        {
            EXPECT_EQ(t->coarse_x_float, s->mesh.warped_x);
        }
        if (c.float_only == 0)
        {
            EXPECT_EQ(t->coarse_x[5], static_cast<int32_t>(256.0f * s->mesh.warped_x[5])) << c.name;
        }
        // The centre vertex stays at the centre of the input window.
        const uint32_t centre = 9 * 31 + 15;
        EXPECT_NEAR(s->mesh.warped_x[centre], 8 + 576, 0.5f) << c.name;
        EXPECT_NEAR(s->mesh.warped_y[centre], 4 + 324, 0.5f) << c.name;
    }
}

TEST(DvsMesh, LastPartialColumnMeetsTheLimitAtTheOutputEdge)
{
    State s = NewState();
    ka_dvs_config_params config = BaseConfig();
    config.out_width = 950; // 30 cells of 32: the last column lies 10 pixels past the output edge
    config.envelope_x = 0;
    config.envelope_y = 0;
    config.cell_check = 0;
    config.offset_x = 20; // pushes the right edge past the limit
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    ASSERT_EQ(ka_dvs_execute(s.get(), 0), ka_err_none);
    Table t = NewTable(s.get());
    ASSERT_EQ(ka_dvs_get_morph_table(s.get(), t.get()), ka_err_none);
    const dvs_mesh &m = s->mesh;
    const float limit = 1152 - 8;
    for (uint32_t r = 0; r <= m.grid_rows; ++r)
    {
        const uint32_t last = r * 31 + 30, prev = last - 1;
        // Along the row from the previous vertex, the point at the output edge is the limit.
        const float xr_prev = 29 * 32 - 475 + 576, xr = 30 * 32 - 475 + 576, edge = -475 + 576 + 950;
        const float at_edge =
            m.warped_x[prev] + (edge - xr_prev) / (xr - xr_prev) * (m.warped_x[last] - m.warped_x[prev]);
        EXPECT_NEAR(at_edge, limit, 1e-2f) << r;
        EXPECT_GT(m.warped_x[last], limit) << r; // the vertex itself lies past the edge, outside the output
    }
}

std::vector<uint8_t> ModuleBinary()
{
    std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DvsMesh, LensKeysPickAndBlendTheTables)
{
    std::vector<uint8_t> bytes = ModuleBinary();
    ka_binary_data binary{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_cmc *cmc = ka_cmc_parser_init(&binary, nullptr);
    State s = NewState(&binary, cmc);
    ka_cmc_parser_deinit(cmc);
    ka_dvs_config_params config = BaseConfig();
    config.distortion_enable = 1;
    config.sensor_window = {0, 384, 4096, 2304};
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    ASSERT_NE(s->lens, nullptr);
    const dvs_lens_table &lo = s->lens->tables[0], &hi = s->lens->tables[1];
    const uint32_t corner = 0, edge = 8; // a corner knot and the top edge's middle
    struct Case
    {
        uint16_t key;
        std::function<float(uint32_t)> expected;
    } cases[] = {
        {99, [&](uint32_t i) { return lo.dx[i] / 65536.0f; }},
        {150, [&](uint32_t i) { return ((lo.dx[i] * 256 + 128 * (hi.dx[i] - lo.dx[i])) >> 8) / 65536.0f; }},
        {250, [&](uint32_t i) { return hi.dx[i] / 65536.0f; }},
        {200, [&](uint32_t i) { return hi.dx[i] / 65536.0f; }},
    };
    for (const Case &c : cases)
    {
        ASSERT_EQ(ka_dvs_execute(s.get(), c.key), ka_err_none);
        EXPECT_EQ(s->mesh.lens_key, c.key);
        for (uint32_t i : {corner, edge})
            EXPECT_FLOAT_EQ(s->mesh.distortion_dx[i], c.expected(i)) << c.key << " " << i;
    }
    EXPECT_NE(lo.dx[corner], 0);
    EXPECT_LT(s->distortion_margin_x, 1e-3f); // barrel tables pull the border inwards
    // A change by 1 does not refresh; a caller's grid stays whatever keys follow.
    ASSERT_EQ(ka_dvs_execute(s.get(), 201), ka_err_none);
    EXPECT_EQ(s->mesh.lens_key, 200);
    float dx[4] = {1, 1, 1, 1}, dy[4] = {0, 0, 0, 0};
    const ka_dvs_distortion_grid grid{0, 0, 2, 2, 4096, 3072, dx, dy};
    ASSERT_EQ(ka_dvs_set_distortion_grid(s.get(), &grid), ka_err_none);
    ASSERT_EQ(ka_dvs_execute(s.get(), 100), ka_err_none);
    EXPECT_EQ(s->mesh.distortion_dx[0], 1.0f);
    EXPECT_EQ(s->mesh.distortion_grid.width, 2);
    // The warp follows the distortion and still stays inside.
    Table t = NewTable(s.get());
    ASSERT_EQ(ka_dvs_get_morph_table(s.get(), t.get()), ka_err_none);
    ExpectInsideLimits(s.get(), "distortion");
}

TEST(DvsMesh, DistortionMarginsFromAnOutwardTable)
{
    State s = NewState();
    // One table pushing every knot 4 pixels outwards horizontally and 3 vertically.
    auto *lens = static_cast<dvs_lens_record *>(calloc(1, sizeof(dvs_lens_record)));
    lens->width = 2;
    lens->height = 2;
    lens->step_x = 4096;
    lens->step_y = 3072;
    lens->table_count = 1;
    lens->tables = static_cast<dvs_lens_table *>(calloc(1, sizeof(dvs_lens_table)));
    lens->tables[0].key = 100;
    lens->tables[0].dx = static_cast<int32_t *>(calloc(4, 4));
    lens->tables[0].dy = static_cast<int32_t *>(calloc(4, 4));
    const int32_t dx[4] = {-4 << 16, 4 << 16, -4 << 16, 4 << 16}, dy[4] = {-3 << 16, -3 << 16, 3 << 16, 3 << 16};
    memcpy(lens->tables[0].dx, dx, sizeof(dx));
    memcpy(lens->tables[0].dy, dy, sizeof(dy));
    s->lens = lens;
    ka_dvs_config_params config = BaseConfig();
    config.distortion_enable = 1;
    config.margin_x = config.margin_y = 0;
    config.sensor_window = {0, 0, 2304, 1296}; // the grid spans the full-resolution frame
    config.envelope_x = config.envelope_y = 0;
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    // Full-resolution points at the border against working-pixel scales: 4 * 1152 / 2304.
    EXPECT_FLOAT_EQ(s->distortion_margin_x, 2.0f);
    EXPECT_FLOAT_EQ(s->distortion_margin_y, 1.5f);
    EXPECT_GT(s->mesh.zoom_floor, 1.0f);
    EXPECT_FLOAT_EQ(s->mesh.zoom_floor, std::max((576 + 1.0f) / 576, (324 + 0.75f) / 324));
    // The next stream without distortion is not zoomed by the floor the last one needed.
    config.distortion_enable = 0;
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    EXPECT_EQ(s->mesh.zoom_floor, 1.0f);
}

// Warped corners laid out by hand over a grid of 16 x 8 cells: x = x0 + a * xr + shear_x * yr,
// y = y0 + b * yr + shear_y * xr.
struct GridShape
{
    float a = 1, b = 1, shear_x = 0, shear_y = 0, x0 = 10, y0 = 10;
    bool mirror = false;
};

class DvsValidation : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_dvs_config_params config = BaseConfig();
        config.in_width = 640;
        config.in_height = 480;
        config.out_width = 256;
        config.out_height = 128;
        config.cell_width = 16;
        config.cell_height = 8;
        config.fine_cell_width = 16;
        config.fine_cell_height = 8;
        config.envelope_x = config.envelope_y = 0;
        config.input_window = {0, 0, 640, 480};
        ASSERT_EQ(ka_dvs_config(state.get(), &config, 1.0f), ka_err_none);
    }
    bool Valid(const GridShape &g, uint32_t warp_mode, uint32_t footprint, uint32_t interpolation = 1)
    {
        dvs_mesh &m = state->mesh;
        for (uint32_t r = 0; r <= m.grid_rows; ++r)
            for (uint32_t c = 0; c <= m.grid_cols; ++c)
            {
                const uint32_t i = r * (m.grid_cols + 1) + c;
                const float xr = (g.mirror ? static_cast<float>(m.grid_cols - c) : static_cast<float>(c)) * 16;
                const float yr = static_cast<float>(r) * 8;
                m.warped_x[i] = g.x0 + g.a * xr + g.shear_x * yr;
                m.warped_y[i] = g.y0 + g.b * yr + g.shear_y * xr;
            }
        return dvs_validate_grid(&m, warp_mode, interpolation, footprint);
    }
    State state = NewState();
};

TEST_F(DvsValidation, CornerOrderFootprintAndEngineBudgets)
{
    struct Case
    {
        const char *name;
        GridShape shape;
        uint32_t warp_mode, footprint;
        bool valid;
    } cases[] = {
        {"unit, rows mode", {}, 1, 1, true},
        {"unit, columns mode", {}, 0, 1, true},
        {"mirrored", {.mirror = true}, 0, 1, false},
        {"upside down", {.b = -1, .y0 = 200}, 1, 1, false},
        {"negative corner", {.x0 = -1}, 0, 1, false},
        {"5x wide, column footprint", {.a = 5}, 0, 1, false},
        {"5x wide, row footprint", {.a = 5}, 0, 2, true},
        {"5x wide, both footprints", {.a = 5}, 0, 3, false},
        {"4x wide, column footprint", {.a = 4}, 0, 1, true},
        {"5x tall, row footprint", {.b = 5}, 0, 2, false},
        {"5x tall, column footprint, columns mode", {.b = 5}, 0, 1, true},
        {"5x tall, rows mode: more than 32 rows", {.b = 5}, 1, 1, false},
        {"vertical shear 0.5, columns mode", {.shear_y = 0.5f}, 0, 1, true},
        {"vertical shear 2, columns mode", {.shear_y = 2.0f}, 0, 1, false},
        {"horizontal shear 4, rows mode", {.shear_x = 4.0f}, 1, 1, true},
        {"horizontal shear 8, rows mode", {.shear_x = 8.0f}, 1, 1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Valid(c.shape, c.warp_mode, c.footprint), c.valid) << c.name;
}

TEST(DvsMesh, FirstFrameFailsValidationLaterFramesFallBack)
{
    State s = NewState();
    ka_dvs_config_params config = BaseConfig();
    config.warp_mode = 1; // cells of 30 output rows need more than 32 input rows
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    ASSERT_EQ(ka_dvs_execute(s.get(), 0), ka_err_none);
    Table t = NewTable(s.get());
    EXPECT_EQ(dvs_build_grid(s.get()), ka_err_corrupted);
    const std::vector<int32_t> before(t->coarse_x, t->coarse_x + 5);
    EXPECT_EQ(ka_dvs_get_morph_table(s.get(), t.get()), ka_err_argument);
    EXPECT_EQ(std::vector<int32_t>(t->coarse_x, t->coarse_x + 5), before); // the table is left as it was

    // A valid first frame, then a mirrored correction: the last good grids are handed out again.
    config.warp_mode = 0;
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    ASSERT_EQ(ka_dvs_execute(s.get(), 0), ka_err_none);
    ASSERT_EQ(ka_dvs_get_morph_table(s.get(), t.get()), ka_err_none);
    const std::vector<int32_t> good(t->coarse_x, t->coarse_x + t->coarse_width * t->coarse_height);
    const std::vector<int32_t> good_fine(t->fine_x, t->fine_x + t->fine_width * t->fine_height);
    ASSERT_EQ(ka_dvs_execute(s.get(), 0), ka_err_none);
    const float mirror[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(s->output_matrix, mirror, sizeof(mirror));
    ASSERT_EQ(ka_dvs_get_morph_table(s.get(), t.get()), ka_err_none);
    EXPECT_GT(s->mesh.warped_x[0], s->mesh.warped_x[1]);                           // the new grid is mirrored ...
    EXPECT_EQ(std::vector<int32_t>(t->coarse_x, t->coarse_x + good.size()), good); // ... but not handed out
    EXPECT_EQ(std::vector<int32_t>(t->fine_x, t->fine_x + good_fine.size()), good_fine);
}

TEST(DvsMesh, RegionModesMoveTheWarp)
{
    State s = NewState();
    ka_dvs_config_params config = BaseConfig();
    config.cell_check = 0;
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    const ka_dvs_rect rect{100, 50, 580, 320};
    ASSERT_EQ(ka_dvs_set_roi(s.get(), &rect), ka_err_none);
    ASSERT_EQ(ka_dvs_set_roi_mode(s.get(), ka_dvs_roi_rectangle), ka_err_none);
    ASSERT_EQ(ka_dvs_execute(s.get(), 0), ka_err_none);
    Table t = NewTable(s.get());
    ASSERT_EQ(ka_dvs_get_morph_table(s.get(), t.get()), ka_err_none);
    // The first vertex samples the rectangle's corner, the middle of the rectangle lies at the grid's middle.
    EXPECT_NEAR(s->mesh.warped_x[0], 100, 0.5f);
    EXPECT_NEAR(s->mesh.warped_y[0], 50, 0.5f);
    EXPECT_NEAR(s->mesh.warped_x[9 * 31 + 15], 340, 0.5f);
    ExpectInsideLimits(s.get(), "rectangle");

    const ka_dvs_point centre{900, 400};
    ASSERT_EQ(ka_dvs_set_zoom_ratio(s.get(), 2.0f), ka_err_none);
    ASSERT_EQ(ka_dvs_set_roi_center(s.get(), &centre), ka_err_none);
    ASSERT_EQ(ka_dvs_set_roi_mode(s.get(), ka_dvs_roi_center), ka_err_none);
    ASSERT_EQ(ka_dvs_execute(s.get(), 0), ka_err_none);
    ASSERT_EQ(ka_dvs_get_morph_table(s.get(), t.get()), ka_err_none);
    EXPECT_NEAR(s->mesh.warped_x[9 * 31 + 15], 900, 1.0f);
    EXPECT_NEAR(s->mesh.warped_y[9 * 31 + 15], 400, 1.0f);
    ExpectInsideLimits(s.get(), "centre");
}

// Only the whole frame (mode 0) and the centred region (mode 2) are zoomed; a mode the library does not know
// samples the output window unzoomed around the frame centre.
TEST(DvsMesh, OnlyFrameAndCentreModesAreZoomed)
{
    State s = NewState();
    ka_dvs_config_params config = PassThroughConfig();
    config.cell_check = 0;
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 2.0f), ka_err_none);
    Table t = NewTable(s.get());
    const dvs_mesh &m = s->mesh;
    const uint32_t last = m.grid_cols; // top right vertex, column 20 of 32 pixels
    struct Case
    {
        uint32_t mode;
        float x0, x_last;
    } cases[] = {// Half the output around the centre, shrunk by the usable share (640 - 16) / 640 of the width.
                 {ka_dvs_roi_none, 164.0f, 476.0f},
                 // The whole output, held inside the 8-pixel border.
                 {3, 8.0f, 632.0f},
                 {7, 8.0f, 632.0f}};
    for (const Case &c : cases)
    {
        ASSERT_EQ(ka_dvs_set_roi_mode(s.get(), c.mode), ka_err_none);
        ASSERT_EQ(ka_dvs_execute(s.get(), 0), ka_err_none);
        ASSERT_EQ(ka_dvs_get_morph_table(s.get(), t.get()), ka_err_none);
        EXPECT_NEAR(m.warped_x[0], c.x0, 0.5f) << "mode " << c.mode;
        EXPECT_NEAR(m.warped_x[last], c.x_last, 0.5f) << "mode " << c.mode;
    }
}
} // namespace
