/*
 * Checks how a state is initialised from tuning data and how a configuration is accepted, refused
 * and turned into derived values. Initialisation takes its values from a parsed module binary, a
 * hand-built record or nothing. Configuration then validates the stream parameters and sets up the
 * filters, mesh sizes and buffers that execution and the table reads rely on. Tests therefore go
 * in the order init, config, execute, read, and several reconfigure one state to see what carries
 * over. Many expectations read state fields directly, so renaming or rescaling a field breaks
 * them.
 */
#include "dvs_fixture.h"

#include "sim/cmc/sim_cmc_dvs.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/tuning/ka_cmc.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

using namespace dvs_test;

namespace
{
// Reads the whole module binary into memory. A file that cannot be opened gives an empty vector,
// not an error, so a caller has to test for that itself.
std::vector<uint8_t> ModuleBinary()
{
    std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Loads the text source of the module data, used as the reference for values read back from binary
// records. EXPECT is used because the fatal ASSERT macros do not compile in a function that
// returns a value.
sim::DvsSource ModuleDvsSource()
{
    sim::DvsSource source;
    std::string error;
    EXPECT_TRUE(sim::LoadDvsSource(std::string(ORVEX_SOURCE_DIR) + "/sim/data/cmc/SIMMOD01_dvs.txt", &source, &error))
        << error;
    return source;
}

TEST(DvsInit, WithoutTuningOrCharacterisation)
{
    State s = NewState();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->stream_mode, 5u);
    EXPECT_EQ(s->tuning_record, nullptr);
    EXPECT_EQ(s->lens, nullptr);
    // This is the value used when no tuning is given; the module tuning below replaces it with
    // 800.
    EXPECT_EQ(s->ransac_iterations, 1000u);
    EXPECT_EQ(s->result_ready, 1);
    EXPECT_EQ(s->identity, 0);
    // The quaternion keeps its real part last, so 1 at index 3 belongs to the identity rotation.
    EXPECT_EQ(s->q_correction[3], 1.0f);
    EXPECT_EQ(ka_dvs_init(nullptr, nullptr, nullptr), ka_err_argument);
    EXPECT_STRNE(ka_dvs_get_version(), "");
    // Deinitialising a null state has to return quietly; the test passes by not crashing.
    ka_dvs_deinit(nullptr);
}

TEST(DvsInit, ModuleTuningBinaryOverridesResetValues)
{
    std::vector<uint8_t> bytes = ModuleBinary();
    ASSERT_FALSE(bytes.empty());
    // The descriptor only points into bytes, so the vector has to stay alive and unchanged while
    // the parser uses it.
    ka_binary_data binary{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_cmc *cmc = ka_cmc_parser_init(&binary, nullptr);
    ASSERT_NE(cmc, nullptr);
    State s = NewState(&binary, cmc);
    ka_cmc_parser_deinit(cmc); // the state keeps copies of what it needs
    ASSERT_NE(s->tuning_record, nullptr);
    EXPECT_EQ(s->stream_mode, 5u);
    EXPECT_EQ(s->coverage_floor_dir, 70.0f);
    EXPECT_EQ(s->coverage_floor_mag, 70.0f);
    EXPECT_EQ(s->ransac_iterations, 800u);
    EXPECT_EQ(s->brightness_lo, 60.0f);
    EXPECT_EQ(s->brightness_hi, 200.0f);
    EXPECT_EQ(s->gain_lo, 4.0f);
    EXPECT_EQ(s->gain_hi, 24.0f);
    ASSERT_NE(s->lens, nullptr);
    EXPECT_EQ(s->lens->width, 17);
    EXPECT_EQ(s->lens->height, 13);
    // This has to be fatal, because the lines below index both tables.
    ASSERT_EQ(s->lens->table_count, 2);
    EXPECT_EQ(s->lens->tables[0].key, 100);
    EXPECT_EQ(s->lens->tables[1].key, 200);
    const sim::DvsSource source = ModuleDvsSource();
    EXPECT_EQ(s->lens->tables[1].dx[0], sim::DvsDisplacement(source, source.tables[1], 0, 0, false));
    // Tables are stored row by row, 17 values to a row, so column 16 of row 12 is index 12 * 17 +
    // 16 = 220, the last of 221. Checking the first dx and the last dy catches a wrong stride as
    // well as swapped axes.
    EXPECT_EQ(s->lens->tables[1].dy[12 * 17 + 16], sim::DvsDisplacement(source, source.tables[1], 16, 12, true));
}

// Broken stabilisation records: the tuning record is cut to its 14 bytes or read only as far as it goes; a
// distortion record that cannot describe a grid is not taken.
TEST(DvsInit, DamagedRecordsAreCutOrRefused)
{
    const sim::DvsSource source = ModuleDvsSource();
    struct Case
    {
        // Twelve bytes hold only six 16-bit values, so the seventh reads as 0. Twenty bytes hold
        // more than the seven that are kept, and the seventh is intact. Damage to the distortion
        // record costs the lens but leaves the tuning values alone, and the reverse holds too.
        sim::DvsDamage damage;
        bool lens;
        uint16_t last_value; // the seventh tuning value as read
    } cases[] = {
        {sim::DvsDamage::tuning_12_bytes, true, 0},
        {sim::DvsDamage::tuning_20_bytes, true, source.tuning[6]},
        {sim::DvsDamage::distortion_width_0, false, source.tuning[6]},
        {sim::DvsDamage::distortion_step_0, false, source.tuning[6]},
        {sim::DvsDamage::distortion_201x200, false, source.tuning[6]},
    };
    for (const Case &c : cases)
    {
        sim::UlobWriter writer;
        sim::AddDamagedDvsRecords(source, c.damage, &writer);
        std::vector<uint8_t> bytes = writer.Finish();
        ka_binary_data binary{bytes.data(), static_cast<uint32_t>(bytes.size())};
        ka_cmc *cmc = ka_cmc_parser_init(&binary, nullptr);
        State s = NewState(&binary, cmc);
        ka_cmc_parser_deinit(cmc);
        ASSERT_NE(s->tuning_record, nullptr) << static_cast<int>(c.damage);
        uint16_t values[7];
        // Seven 16-bit values are exactly the 14 bytes of the kept record. Copying them out avoids
        // relying on the alignment or type of the stored pointer.
        memcpy(values, s->tuning_record, sizeof(values));
        EXPECT_EQ(values[0], source.tuning[0]);
        EXPECT_EQ(values[6], c.last_value) << static_cast<int>(c.damage);
        EXPECT_EQ(s->lens != nullptr, c.lens) << static_cast<int>(c.damage);
        // A stream with distortion on still configures and builds.
        ka_dvs_config_params config = BaseConfig();
        // Distortion is requested even in the cases where the lens was refused, so the build has
        // to cope without a table. The sensor window is needed as well, since enabling distortion
        // without one is an argument error.
        config.distortion_enable = 1;
        config.sensor_window = {0, 0, 4096, 3072};
        ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
        ASSERT_EQ(ka_dvs_execute(s.get(), 0), ka_err_none);
        Table t = NewTable(s.get());
        EXPECT_EQ(ka_dvs_get_morph_table(s.get(), t.get()), ka_err_none);
    }
}

TEST(DvsInit, OpticsRecordGivesPixelSizesAndFocalLength)
{
    // Record 13 as stored: u16 values counted from its header; 7 focal length, 8 and 9 the pixel sizes.
    uint16_t record[12] = {};
    const uint32_t size = sizeof(record);
    // The record starts with its own size in bytes as a 32-bit number, which takes up values 0 and
    // 1.
    memcpy(record, &size, 4);
    record[7] = 350; // 3.5 mm
    record[8] = 112; // 1.12 um
    record[9] = 140; // 1.40 um
    // The other members stay zero, so the optics record is the only data this state can draw on.
    ka_cmc cmc{};
    cmc.optomechanics = reinterpret_cast<uint8_t *>(record);
    State s = NewState(nullptr, &cmc);
    EXPECT_FLOAT_EQ(s->lens_focal_length, 3.5f);
    // The stored unit is a hundredth of a micrometre and the state keeps millimetres: 112 becomes
    // 1.12 um, or 0.00112 mm.
    EXPECT_FLOAT_EQ(s->pixel_size_a, 0.00112f);
    EXPECT_FLOAT_EQ(s->pixel_size_b, 0.0014f);
    ka_dvs_config_params config = BaseConfig();
    config.sensor_window = {0, 0, 4096, 3072};
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    // Size a goes with the window height and size b with its width. Both extents are doubled: 6.88
    // mm by 11.47 mm gives a diagonal of about 13.37 mm and a half of about 6.69 mm. The two sizes
    // differ so that swapping them would fail here.
    EXPECT_FLOAT_EQ(s->sensor_half_diagonal, 0.5f * std::hypot(2 * 3072 * 0.00112f, 2 * 4096 * 0.0014f));
    // A record too short for the three values is not read.
    const uint32_t short_size = 16;
    // Sixteen bytes end just after value 7, so the focal length would still fit but the pixel
    // sizes would not. The expected 0 shows that the record is taken whole or not at all.
    memcpy(record, &short_size, 4);
    State t = NewState(nullptr, &cmc);
    EXPECT_EQ(t->lens_focal_length, 0.0f);
}

TEST(DvsConfig, FieldsAtAndPastTheirBounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row edits a fresh base configuration, mostly in one field, and many bounds are tried on
    // both sides. A fine cell may be at most twice the coarse one: against a cell width of 32, a
    // fine width of 64 passes and 65 does not. NaN has its own rows because it compares false with
    // every limit, so a plain "greater than" check would let it through.
    struct Case
    {
        const char *name;
        std::function<void(ka_dvs_config_params &)> edit;
        ka_err expected;
    } cases[] = {
        {"in_width 160",
         [](auto &c) {
             c.in_width = 160;
             c.out_width = 128;
         },
         ka_err_none},
        {"in_width 159", [](auto &c) { c.in_width = 159; }, ka_err_argument},
        {"in_width 3976",
         [](auto &c) {
             c.in_width = 3976;
             // The input window has to be at least as wide as the input, so it grows too;
             // otherwise the row would test the window rule instead of the width bound.
             c.input_window.width = 3976;
         },
         ka_err_none},
        {"in_width 3977",
         [](auto &c) {
             c.in_width = 3977;
             c.input_window.width = 3977;
         },
         ka_err_argument},
        {"in_height 119", [](auto &c) { c.in_height = 119; }, ka_err_argument},
        {"in_height 2653",
         [](auto &c) {
             c.in_height = 2653;
             c.input_window.height = 2653;
         },
         ka_err_argument},
        {"out_width 64", [](auto &c) { c.out_width = 64; }, ka_err_none},
        {"out_width 63", [](auto &c) { c.out_width = 63; }, ka_err_argument},
        {"out_height 63", [](auto &c) { c.out_height = 63; }, ka_err_argument},
        {"out_width huge",
         [](auto &c) {
             // This is the largest 32-bit value, where adding even 1 wraps to 0. With cells of one
             // pixel, a cell count rounded up in 32 bits could come out tiny and pass.
             c.out_width = 0xFFFFFFFFu;
             c.cell_width = 1;
             c.fine_cell_width = 1;
         },
         ka_err_argument},
        {"out_width 2^20",
         [](auto &c) {
             c.out_width = 1u << 20;
             // The widest cells keep the column count down to 2^20 / 128 = 8192, so the width
             // bound is what this row and the next one test.
             c.fine_cell_width = 128;
             c.cell_width = 128;
         },
         ka_err_none},
        {"out_width 2^20 + 1",
         [](auto &c) {
             c.out_width = (1u << 20) + 1;
             c.fine_cell_width = 128;
             c.cell_width = 128;
         },
         ka_err_argument},
        {"grid too fine",
         [](auto &c) {
             // Each side is well below 2^20, so what is refused here is the size of the mesh:
             // 32x30 cells would make 3125 by 3334 of them.
             c.out_width = 100000;
             c.out_height = 100000;
         },
         ka_err_argument},
        {"envelope_x in_width - 1", [](auto &c) { c.envelope_x = 1151; }, ka_err_none},
        {"envelope_x in_width", [](auto &c) { c.envelope_x = 1152; }, ka_err_argument},
        {"envelope_y -1", [](auto &c) { c.envelope_y = -1; }, ka_err_argument},
        {"margin_x 64", [](auto &c) { c.margin_x = 64; }, ka_err_none},
        {"margin_x 65", [](auto &c) { c.margin_x = 65; }, ka_err_argument},
        {"margin_y -1", [](auto &c) { c.margin_y = -1; }, ka_err_argument},
        {"offset_x -64", [](auto &c) { c.offset_x = -64; }, ka_err_none},
        {"offset_x 65", [](auto &c) { c.offset_x = 65; }, ka_err_argument},
        {"offset_y -65", [](auto &c) { c.offset_y = -65; }, ka_err_argument},
        {"cell_width 0", [](auto &c) { c.cell_width = 0; }, ka_err_argument},
        {"cell_width 128", [](auto &c) { c.cell_width = 128; }, ka_err_none},
        {"cell_height 129", [](auto &c) { c.cell_height = 129; }, ka_err_argument},
        {"fine_cell_width 129", [](auto &c) { c.fine_cell_width = 129; }, ka_err_argument},
        {"fine_cell_height 0", [](auto &c) { c.fine_cell_height = 0; }, ka_err_argument},
        {"2 cell = fine", [](auto &c) { c.fine_cell_width = 64; }, ka_err_none},
        {"2 cell < fine", [](auto &c) { c.fine_cell_width = 65; }, ka_err_argument},
        {"2 cell_height < fine", [](auto &c) { c.fine_cell_height = 61; }, ka_err_argument},
        {"frame_rate 0", [](auto &c) { c.frame_rate = 0; }, ka_err_argument},
        {"input window narrow", [](auto &c) { c.input_window.width = 1151; }, ka_err_argument},
        {"input window low", [](auto &c) { c.input_window.height = 647; }, ka_err_argument},
        {"distortion without sensor window", [](auto &c) { c.distortion_enable = 1; }, ka_err_argument},
        {"rs ratio 1", [](auto &c) { c.rs_readout_ratio = 1.0f; }, ka_err_none},
        {"rs ratio 1.01", [](auto &c) { c.rs_readout_ratio = 1.01f; }, ka_err_argument},
        {"rs ratio NaN", [nan](auto &c) { c.rs_readout_ratio = nan; }, ka_err_argument},
        {"limit 30", [](auto &c) { c.limit_angle = 30.0f; }, ka_err_none},
        {"limit 30.5", [](auto &c) { c.limit_angle = 30.5f; }, ka_err_argument},
        {"limit NaN", [nan](auto &c) { c.limit_angle = nan; }, ka_err_argument},
        {"gyro NaN", [nan](auto &c) { c.gyro_to_camera[4] = nan; }, ka_err_argument},
    };
    for (const Case &c : cases)
    {
        State s = NewState();
        ka_dvs_config_params good = BaseConfig();
        ASSERT_EQ(ka_dvs_config(s.get(), &good, 1.0f), ka_err_none);
        // One executed frame sets the frame count to 1, which lets the checks below tell an
        // untouched state from one that was reset or partly overwritten.
        ASSERT_EQ(ka_dvs_execute(s.get(), 0), ka_err_none);
        ka_dvs_config_params config = BaseConfig();
        c.edit(config);
        EXPECT_EQ(ka_dvs_config(s.get(), &config, 1.0f), c.expected) << c.name;
        if (c.expected != ka_err_none)
        {
            // Refused before anything changed: still the first stream, one frame in.
            EXPECT_EQ(s->frame_count, 1u) << c.name;
            EXPECT_EQ(s->in_width, 1152) << c.name;
            EXPECT_EQ(s->mesh.grid_cols, 30u) << c.name;
            EXPECT_EQ(s->configured, 1) << c.name;
        }
    }
    State s = NewState();
    ka_dvs_config_params config = BaseConfig();
    EXPECT_EQ(ka_dvs_config(nullptr, &config, 1.0f), ka_err_argument);
    EXPECT_EQ(ka_dvs_config(s.get(), nullptr, 1.0f), ka_err_argument);
    // The zoom is passed beside the parameters and has its own range check; 32 is still accepted
    // below.
    for (float zoom : {0.5f, 32.5f, nan})
        EXPECT_EQ(ka_dvs_config(s.get(), &config, zoom), ka_err_argument) << zoom;
    EXPECT_EQ(ka_dvs_config(s.get(), &config, 32.0f), ka_err_none);
}

TEST(DvsConfig, UseCaseMapsToStreamMode)
{
    // Pairs a use case with the stream mode expected after it. The last two rows are use cases
    // without a mode of their own, which leave the current mode alone: after use case 5 that is
    // mode 4.
    struct Case
    {
        uint32_t use_case, mode;
    } cases[] = {{2, 1},     {3, 2},     {4, 5},     {5, 4},   {6, 5}, {10, 6}, {100, 100},
                 {110, 110}, {200, 200}, {210, 210}, {300, 3}, {7, 4}, {0, 4}};
    // A single state serves all rows, so a mode wrongly carried over from an earlier row would
    // show up.
    State s = NewState();
    for (const Case &c : cases)
    {
        // Each configuration follows the one before: use case 7 and 0 keep the mode of use case 5 (the row
        // before 7) by being run after a configuration of use case 5.
        if (c.use_case == 7 || c.use_case == 0)
        {
            ka_dvs_config_params before = BaseConfig();
            before.use_case = 5;
            ASSERT_EQ(ka_dvs_config(s.get(), &before, 1.0f), ka_err_none);
        }
        ka_dvs_config_params config = BaseConfig();
        config.use_case = c.use_case;
        ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none) << c.use_case;
        EXPECT_EQ(s->stream_mode, c.mode) << c.use_case;
    }
    // With no earlier configuration, the mode left in place is the 5 set by initialisation.
    State fresh = NewState();
    ka_dvs_config_params config = BaseConfig();
    config.use_case = 7;
    ASSERT_EQ(ka_dvs_config(fresh.get(), &config, 1.0f), ka_err_none);
    EXPECT_EQ(fresh->stream_mode, 5u);
}

TEST(DvsConfig, IdentityRule)
{
    // Starting from a pass-through stream, each later row breaks one condition, and any single one
    // is enough to clear the identity flag. Even a zoom of 1.01 counts.
    struct Case
    {
        const char *name;
        std::function<void(ka_dvs_config_params &)> edit;
        float zoom;
        uint8_t identity;
    } cases[] = {
        {"pass-through", [](auto &) {}, 1.0f, 1},
        {"zoom", [](auto &) {}, 1.01f, 0},
        {"envelope", [](auto &c) { c.envelope_x = 8; }, 1.0f, 0},
        {"width", [](auto &c) { c.out_width = 600; }, 1.0f, 0},
        {"height", [](auto &c) { c.out_height = 400; }, 1.0f, 0},
        {"use case", [](auto &c) { c.use_case = 4; }, 1.0f, 0},
    };
    for (const Case &c : cases)
    {
        State s = NewState();
        ka_dvs_config_params config = PassThroughConfig();
        c.edit(config);
        ASSERT_EQ(ka_dvs_config(s.get(), &config, c.zoom), ka_err_none) << c.name;
        EXPECT_EQ(s->identity, c.identity) << c.name;
        // Margins are not taken from a pass-through stream.
        if (c.identity)
        {
            EXPECT_FLOAT_EQ(s->mesh.grid_scale_x, 1.0f) << c.name;
        }
    }
}

TEST(DvsConfig, DistortionTableMakesThePassThroughWarp)
{
    std::vector<uint8_t> bytes = ModuleBinary();
    ka_binary_data binary{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_cmc *cmc = ka_cmc_parser_init(&binary, nullptr);
    State s = NewState(&binary, cmc);
    // The parser can go before the configuration because the state holds its own copy of the lens
    // table.
    ka_cmc_parser_deinit(cmc);
    ka_dvs_config_params config = PassThroughConfig();
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    // Having a lens table is not enough to lose the identity; the stream also has to enable
    // distortion.
    EXPECT_EQ(s->identity, 1); // distortion off
    config.distortion_enable = 1;
    // The window is a centred 16:9 crop: 384 rows are left out above and below the 2304 used, out
    // of 3072.
    config.sensor_window = {0, 384, 4096, 2304};
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    EXPECT_EQ(s->identity, 0);
}

TEST(DvsConfig, FiltersAndGeometryAfterConfiguration)
{
    State s = NewState();
    // Set directly on the state to show that configuration clamps the sample size to 2..30: 1 is
    // raised to 2, and 40 further down is lowered to 30.
    s->ransac_sample_size = 1;
    ka_dvs_config_params config = BaseConfig();
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.25f), ka_err_none);
    EXPECT_EQ(s->ransac_sample_size, 2u);
    s->ransac_sample_size = 40;
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.25f), ka_err_none);
    EXPECT_EQ(s->ransac_sample_size, 30u);

    // Scale low-pass at its steady state for input 1.
    EXPECT_FLOAT_EQ(s->scale_w1, 1.0f / (4 * s->scale_lowpass.b0));
    EXPECT_EQ(s->scale_output, 1.0f);
    // Orientation low-pass: identity in, identity out.
    EXPECT_EQ(s->lowpass.w1[0], 0.0f);
    // The same steady state with the sum written out; only the real part is non-zero for an
    // identity rotation.
    EXPECT_FLOAT_EQ(s->lowpass.w1[3], 1.0f / (s->lowpass.c.b0 + s->lowpass.c.b1 + s->lowpass.c.b2));
    // Spring-damper: stiffness d (2 pi f)^2 and damping 4 pi f d.
    const float w = 2 * static_cast<float>(M_PI) * 0.004f;
    // The factor d is 1 here. Damping is then 2w, twice the root of the stiffness, which is
    // critical damping: the shift returns without overshoot.
    EXPECT_FLOAT_EQ(s->trans_spring[0].stiffness, w * w);
    EXPECT_FLOAT_EQ(s->trans_spring[0].damping, 4 * static_cast<float>(M_PI) * 0.004f);
    EXPECT_EQ(s->trans_spring[2].stiffness, 0.0f);
    // Right after configuration the limit is the whole horizontal envelope. dvs_translation_limits
    // later replaces it with a value based on the room actually left.
    EXPECT_FLOAT_EQ(s->max_shift_x, 96.0f);
    // Kalman exponents from the envelope: round(20 * 96 / 1152) = 2, round(20 * 54 / 648) = 2.
    EXPECT_FLOAT_EQ(s->kf_q[0], 512.0f);
    EXPECT_FLOAT_EQ(s->kf_r[1], 131072.0f);
    // The envelope term is 0.267 - 0.333 * 0.083 = 0.239, so the cap of 0.2 applies. The term
    // falls below the cap once the envelope exceeds about a fifth of the width.
    EXPECT_FLOAT_EQ(s->leak_gain_x, std::min(0.2f, 0.267f - 0.333f * 96 / 1152));
    // Geometry.
    EXPECT_FLOAT_EQ(s->half_diagonal, 0.5f * std::sqrt(1152.0f * 1152 + 648.0f * 648));
    EXPECT_FLOAT_EQ(s->rs_row_time, s->half_diagonal * 0.5f / 648);
    // Envelope and margin are taken off the input before dividing by the output: 1040 / 960 =
    // 1.083 across and 578 / 540 = 1.070 down. The larger ratio is the one used.
    EXPECT_FLOAT_EQ(s->mesh.grid_scale_x, std::max((1152.0f - 96 - 16) / 960, (648.0f - 54 - 16) / 540));
    EXPECT_FLOAT_EQ(s->mesh.inv_zoom, 0.8f);
    // 960 / 32 gives 30 columns and 540 / 30 gives 18 rows; the fine mesh has four cells for each
    // coarse one in both directions.
    EXPECT_EQ(s->mesh.grid_cols, 30u);
    EXPECT_EQ(s->mesh.grid_rows, 18u);
    EXPECT_EQ(s->mesh.fine_cols, 120u);
    EXPECT_EQ(s->mesh.fine_rows, 72u);
    EXPECT_NE(s->lsq_square, nullptr);
    EXPECT_EQ(s->rs_records, nullptr);
    // The row records exist only once a use case needs them, so the pointer is null before this
    // configuration and set after it.
    config.use_case = 110;
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    EXPECT_NE(s->rs_records, nullptr);
    // Reconfiguring the same state also has to clear what earlier use cases left behind: the
    // translation springs drop to zero and the low-pass mode becomes -1.
    config.use_case = 100;
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    EXPECT_EQ(s->lowpass_mode, -1);
    EXPECT_EQ(s->trans_spring[0].stiffness, 0.0f);
    EXPECT_EQ(s->trans_spring[0].damping, 0.0f);
}

// Every output of a state without a completed configuration is refused and reads nothing.
TEST(DvsConfig, OutputsNeedACompletedConfiguration)
{
    State s = NewState();
    // Starts as null so that the check after the refused allocation shows that no table was handed
    // out.
    ka_dvs_morph_table *t = nullptr;
    EXPECT_EQ(ka_dvs_allocate_morph_table(s.get(), &t), ka_err_argument);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(ka_dvs_execute(s.get(), 0), ka_err_argument);
    ka_dvs_morph_table stack{};
    EXPECT_EQ(ka_dvs_get_morph_table(s.get(), &stack), ka_err_argument);
    EXPECT_EQ(ka_dvs_execute(nullptr, 0), ka_err_argument);
    // Unlike the C library's free, releasing a null table is reported as an argument error.
    EXPECT_EQ(ka_dvs_free_morph_table(nullptr), ka_err_argument);
}

TEST(DvsConfig, TableFromBeforeAReconfigurationNoLongerFits)
{
    State s = NewState();
    ka_dvs_config_params config = BaseConfig();
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    Table t = NewTable(s.get());
    // Halving the cell width doubles the columns from 30 to 60, so the table allocated above has
    // the wrong size for the new grid.
    config.cell_width = 16;
    ASSERT_EQ(ka_dvs_config(s.get(), &config, 1.0f), ka_err_none);
    EXPECT_EQ(ka_dvs_get_morph_table(s.get(), t.get()), ka_err_argument);
    Table fresh = NewTable(s.get());
    EXPECT_EQ(ka_dvs_get_morph_table(s.get(), fresh.get()), ka_err_none);
    // The flag is set although nothing was executed, since the configuration itself produced a new
    // mesh. The refused read before it must not have used the flag up.
    EXPECT_EQ(fresh->updated, 1);
    EXPECT_EQ(ka_dvs_get_morph_table(s.get(), fresh.get()), ka_err_none);
    EXPECT_EQ(fresh->updated, 0); // no execution between the two reads
}
} // namespace
