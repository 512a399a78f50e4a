/*
 * Checks the local tone mapping module from its tuning records to the curves and planes it puts
 * out. Tuning binaries are built in memory and read into a configuration; a state made from one
 * then runs on synthetic images, luminance statistics or grid statistics, and the tests compare
 * status, result and planes. The state carries frame count, history and planes from run to run, so
 * tests that need a fresh start make their own state, while those on smoothing run one state
 * repeatedly. Others call the curve and parameter functions directly with hand-made buffers.
 */
#include "imath/ka_ulo_history.h"
#include "lane_forms.h"
#include "ltm/ka_ltm.h"
#include "ltm/ka_ltm_internal.h"
#include "ltm_fixture.h"
#include "ulo/ka_ulo_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

using namespace ltm_test;

namespace
{
// Packs the values as consecutive 32-bit words. Floats are given by their bit patterns, so
// 0x3f000000 stands for 0.5 and 0x3f800000 for 1.0.
std::vector<uint8_t> Payload(std::initializer_list<uint32_t> words)
{
    sim::ByteWriter w;
    for (uint32_t v : words)
        w.U32(v);
    return w.Bytes();
}

// The binary is taken by value so that its bytes outlive the view on them during the call. The
// status is checked here, and callers testing a rejection ignore the returned configuration.
ka_ltm_config ConfigOf(std::vector<uint8_t> binary, ka_err expected = ka_err_none)
{
    ka_ltm_config config{};
    const ka_binary_data view = View(binary);
    EXPECT_EQ(ka_ltm_read_config(&view, &config), expected);
    return config;
}

ka_ltm_config Defaults()
{
    ka_ltm_config c{};
    ka_ltm_config_defaults(&c);
    return c;
}

// Compares every byte, any padding included, so both sides have to be filled the same way from
// zeroed structures.
bool SameConfig(const ka_ltm_config &a, const ka_ltm_config &b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// The two pointers lead to memory the tests never free. A later run on the same state writes to
// the same planes, so values to be compared across runs must be copied first.
struct RunOutput
{
    ka_err status;
    ka_ltm_result *result;
    ka_ltm_planes *planes;
};

// The output starts zeroed and the status is handed back unchecked. Callers look at it before they
// follow the pointers.
RunOutput RunLtm(ka_ltm_state *state, const ka_ltm_input &input)
{
    RunOutput out{};
    out.status = ka_ltm_run(state, &input, &out.result, &out.planes);
    return out;
}

using Exposure = sim::LtmExposure;
} // namespace

// --- Configuration from tuning ---

TEST(LtmTuning, DefaultsWithoutBinaryAndFromTheModuleRecords)
{
    ka_ltm_config config{};
    EXPECT_EQ(ka_ltm_read_config(nullptr, &config), ka_err_none);
    EXPECT_TRUE(SameConfig(config, Defaults()));
    EXPECT_EQ(config.algo_type, 10u);
    EXPECT_EQ(config.grid_mode, 1u);
    EXPECT_EQ(config.engine[0], 120u);
    EXPECT_EQ(config.engine[34], 0u);
    EXPECT_FLOAT_EQ(config.grid.max_slope, 20.0f);
    EXPECT_EQ(config.level_count, 8192u);
    EXPECT_FLOAT_EQ(config.curve.still_weight, 0.9624f);
    EXPECT_FLOAT_EQ(config.defog.eq_gain, 2.5f);

    // The module's records carry the defaults: the parsed configuration equals them field by field.
    const ka_ltm_config parsed = ConfigOf(TuningBinary(10));
    EXPECT_TRUE(SameConfig(parsed, config));
    // Type 11 and mode 3 both differ from the defaults of 10 and 1, so these values can only come
    // from the records.
    EXPECT_EQ(ConfigOf(TuningBinary(11, 3)).algo_type, 11u);
    EXPECT_EQ(ConfigOf(TuningBinary(11, 3)).grid_mode, 3u);
}

// Each case puts a single record into a binary and checks which fields left their defaults. The
// record's version limits how many words are taken, and its payload length can cut that further.
TEST(LtmTuning, VersionsAndSizesDecideWhichFieldsAreTaken)
{
    struct Case
    {
        const char *name;
        uint16_t id;
        uint8_t version;
        std::vector<uint8_t> payload;
        void (*check)(const ka_ltm_config &);
    };
    // Values from 1000 upward tell at a glance whether a word was taken and from which position:
    // word 9 reads 1009 if taken and 32 if left at its default.
    std::vector<uint32_t> engine(35);
    for (uint32_t i = 0; i < 35; ++i)
        engine[i] = 1000 + i;
    sim::ByteWriter engine_bytes;
    for (uint32_t v : engine)
        engine_bytes.U32(v);
    // The payloads carry more than the version allows, with values unlike the defaults in the
    // surplus words. Version 100 of 711 is given a mode of 3, for instance, and the mode has to
    // stay 1.
    const Case cases[] = {
        {"711 v100 sets only the type", 711, 100, Payload({0, 3}),
         [](const ka_ltm_config &c) {
             EXPECT_EQ(c.algo_type, 0u);
             EXPECT_EQ(c.grid_mode, 1u);
         }},
        {"711 v101 grid_mode 9 is 5", 711, 101, Payload({10, 9}),
         [](const ka_ltm_config &c) { EXPECT_EQ(c.grid_mode, 5u); }},
        {"711 below 100 sets nothing", 711, 99, Payload({0, 3}),
         [](const ka_ltm_config &c) { EXPECT_EQ(c.algo_type, 10u); }},
        {"712 v102 replaces words 0..8", 712, 102, engine_bytes.Bytes(),
         [](const ka_ltm_config &c) {
             for (uint32_t i = 0; i <= 8; ++i)
                 EXPECT_EQ(c.engine[i], 1000 + i) << i;
             EXPECT_EQ(c.engine[9], 32u);
             EXPECT_EQ(c.engine[34], 0u);
         }},
        {"712 v106 of 40 bytes stops at word 9", 712, 106,
         std::vector<uint8_t>(engine_bytes.Bytes().begin(), engine_bytes.Bytes().begin() + 40),
         [](const ka_ltm_config &c) {
             // 40 bytes hold ten words, 0 to 9. Word 10 keeps its default of 1229 although the
             // version would allow more.
             EXPECT_EQ(c.engine[9], 1009u);
             EXPECT_EQ(c.engine[10], 1229u);
         }},
        {"721 v101 takes values 0..5", 721, 101, Payload({0x3f000000, 0, 0, 0, 0x3f800000, 0x3f800000, 1, 1}),
         [](const ka_ltm_config &c) {
             EXPECT_FLOAT_EQ(c.curve.curve_headroom, 1.0f);
             EXPECT_EQ(c.curve.curve_off, 0u);
         }},
        {"719 v100 takes words 0..2", 719, 100, Payload({1, 0x3f000000, 0, 1, 0, 0, 0, 0}),
         [](const ka_ltm_config &c) {
             EXPECT_EQ(c.defog.defog_enable, 1u);
             EXPECT_FLOAT_EQ(c.defog.defog_strength, 0.5f);
             EXPECT_EQ(c.defog.lookup_off, 0u);
         }},
        {"713 is skipped", 713, 100, Payload({7, 7, 7, 7}),
         [](const ka_ltm_config &c) { EXPECT_TRUE(SameConfig(c, Defaults())); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        sim::UlobWriter writer;
        writer.AddRecord(c.id, c.version, c.payload);
        c.check(ConfigOf(writer.Finish()));
    }

    // A record of a 4-byte payload at version 101 carries the type but not the grid mode.
    sim::UlobWriter writer;
    sim::ByteWriter raw;
    // The record is written by hand: its size, version, a zero byte and its id make a header of 8
    // bytes, and with the 4-byte payload that gives the 12 in the size field.
    raw.U32(12).U8(101).U8(0).U16(711).U32(11);
    writer.AddRaw(raw.Bytes());
    const ka_ltm_config c = ConfigOf(writer.Finish());
    EXPECT_EQ(c.algo_type, 11u);
    EXPECT_EQ(c.grid_mode, 1u);
}

// Two kinds of damage give the same status: a checksum that does not match, and a record size that
// cannot be right under a valid checksum.
TEST(LtmTuning, RejectedBinariesKeepDefaults)
{
    std::vector<uint8_t> good = TuningBinary(0);
    std::vector<uint8_t> bad_sum = good;
    bad_sum.back() ^= 0x5a; // the checksum no longer matches
    ConfigOf(bad_sum, ka_err_corrupted);

    // A record running past the end, and one of size 0, in a binary whose checksum is right.
    for (uint32_t size : {0u, 4u, 4096u})
    {
        sim::UlobWriter writer;
        // Well-formed records come first, so the bad one is met only after good ones. Of the three
        // sizes, 4 is smaller than the 8-byte header itself.
        sim::AddLtmRecords(&writer, 0);
        sim::ByteWriter raw;
        raw.U32(size).U8(100).U8(0).U16(711).U32(0);
        writer.AddRaw(raw.Bytes());
        ConfigOf(writer.Finish(), ka_err_corrupted);
    }

    // Creation with a rejected binary still succeeds, with the defaults.
    const ka_binary_data view = View(bad_sum);
    StatePtr state(ka_ltm_init(&view, nullptr));
    ASSERT_NE(state, nullptr);
    // The rejected binary asked for type 0, so a type of 10 shows that none of it was taken.
    EXPECT_EQ(ka_ltm_get_config(state.get())->algo_type, 10u);
}

// A state keeps the type it was created with: tuning for another type is refused as a bad
// argument, and a damaged binary is refused as corrupted. Neither changes the type.
TEST(LtmTuning, UpdateKeepsTheTypeAndResetsTheGridOnANewMode)
{
    StatePtr state = MakeState(10);
    ASSERT_NE(state, nullptr);
    std::vector<uint8_t> other = TuningBinary(11);
    ka_binary_data view = View(other);
    EXPECT_EQ(ka_ltm_set_tuning(state.get(), &view), ka_err_argument);
    EXPECT_EQ(ka_ltm_get_config(state.get())->algo_type, 10u);
    std::vector<uint8_t> bad = TuningBinary(10);
    bad.back() ^= 1;
    view = View(bad);
    EXPECT_EQ(ka_ltm_set_tuning(state.get(), &view), ka_err_corrupted);
    EXPECT_EQ(ka_ltm_set_tuning(nullptr, &view), ka_err_argument);

    std::vector<uint8_t> mode3 = TuningBinary(10, 3);
    view = View(mode3);
    // A marker in the grid's working memory: the change from mode 1 to mode 3 has to clear it to
    // zero.
    state->grid_work->exponents[0] = 0.7f;
    EXPECT_EQ(ka_ltm_set_tuning(state.get(), &view), ka_err_none);
    EXPECT_EQ(ka_ltm_get_config(state.get())->grid_mode, 3u);
    EXPECT_EQ(state->grid_mode_seen, 3u);
    EXPECT_EQ(state->grid_work->exponents[0], 0.0f);
}

TEST(LtmState, MakerNoteCarriesTheVersion)
{
    ka_mkn *mkn = ka_mkn_create(0, 4096, 0);
    ASSERT_NE(mkn, nullptr);
    StatePtr state(ka_ltm_init(nullptr, mkn));
    ASSERT_NE(state, nullptr);
    const ka_binary_data serialised = ka_mkn_serialize(mkn, 0);
    // The size goes in as the largest wanted and comes back as the record's own. The first call,
    // without a buffer, only learns that size, and the second copies the text into a string of
    // that length.
    ka_mkn_record_header query{0, ka_mkn_format_text, 0, 4096};
    ASSERT_EQ(ka_mkn_get_record(&serialised, ka_mkn_get_record_key(), &query, nullptr), 0);
    std::string text(query.size, '\0');
    ASSERT_EQ(ka_mkn_get_record(&serialised, ka_mkn_get_record_key(), &query, text.data()), 0);
    EXPECT_EQ(text, ka_ltm_get_version());
    // The state was created with the maker note's pointer, so it is destroyed before the note is.
    state.reset();
    ka_mkn_destroy(mkn);

    // Without a maker note creation still succeeds.
    EXPECT_NE(MakeState(10), nullptr);
}

// --- Run dispatch ---

TEST(LtmRun, NullArgumentsAndTheBypassOutput)
{
    StatePtr state = MakeState(0);
    ASSERT_NE(state, nullptr);
    ka_ltm_result *result = nullptr;
    ka_ltm_planes *planes = nullptr;
    ka_ltm_input input{};
    EXPECT_EQ(ka_ltm_run(state.get(), nullptr, &result, &planes), ka_err_argument);
    EXPECT_EQ(ka_ltm_run(nullptr, &input, &result, &planes), ka_err_argument);
    EXPECT_EQ(ka_ltm_run(state.get(), &input, nullptr, &planes), ka_err_argument);

    // No luminance: a flat gain of 1.0, counted.
    const RunOutput out = RunLtm(state.get(), input);
    ASSERT_EQ(out.status, ka_err_none);
    EXPECT_EQ(ka_ltm_get_frame_count(state.get()), 1u);
    // The gain map counts in 64ths, so 64 leaves a sample as it is.
    EXPECT_TRUE(std::all_of(std::begin(out.planes->gain_map), std::end(out.planes->gain_map),
                            [](uint16_t v) { return v == 64; }));
    EXPECT_TRUE(std::all_of(std::begin(out.planes->level_gain), std::end(out.planes->level_gain),
                            [](uint16_t v) { return v == 0; }));
    const tme_curve &c = out.planes->curve;
    // The flat curve has the value 64 throughout. Its last segment, 15, runs from x = 32768 to the
    // knot at 65535, and the knots after that stay 0.
    EXPECT_EQ(c.y[0], 64);
    EXPECT_EQ(c.y[31], 64);
    EXPECT_EQ(c.x[16], 65535);
    EXPECT_EQ(c.x[15], 32768);
    EXPECT_EQ(c.x[17], 0);
    EXPECT_EQ(c.last_segment, 15);
    EXPECT_EQ(c.format, 6);

    // A luminance record too large for the planes, or with a zero side, is no luminance.
    for (auto [w, h] : {std::pair{600u, 300u}, std::pair{0u, 276u}, std::pair{133584u, 2u}})
    {
        auto stats = MakeLumaStats(Scene::dark);
        // Only the stated dimensions change, not the samples behind them, so the run has to judge
        // the size before it reads any.
        stats->width = w;
        stats->height = h;
        input.luma_stats = stats.get();
        EXPECT_EQ(RunLtm(state.get(), input).status, ka_err_none);
        // The planes from the first run are looked at again: each run of this state refreshes them
        // in place, so the old pointer shows the new frame.
        EXPECT_EQ(out.planes->gain_map[100], 64);
    }
    input.ev = NAN;
    EXPECT_EQ(RunLtm(state.get(), input).status, ka_err_argument);
}

// A type of 5 is accepted at creation, and a run with it succeeds and advances the frame count.
TEST(LtmRun, UnknownTypeOnlyCounts)
{
    sim::UlobWriter writer;
    writer.AddRecord(711, 100, Payload({5}));
    std::vector<uint8_t> binary = writer.Finish();
    const ka_binary_data view = View(binary);
    StatePtr state(ka_ltm_init(&view, nullptr));
    ASSERT_NE(state, nullptr);
    ka_ltm_input input{};
    EXPECT_EQ(RunLtm(state.get(), input).status, ka_err_none);
    EXPECT_EQ(ka_ltm_get_frame_count(state.get()), 1u);
}

// --- Grid tone curves ---

TEST(LtmGrid, GeometryAndInputChecks)
{
    StatePtr state = MakeState(10);
    ASSERT_NE(state, nullptr);
    Image image(Scene::dark);
    ka_ltm_input input{};
    input.width = 1920;
    input.height = 1080;
    input.image = &image.desc;
    RunOutput out = RunLtm(state.get(), input);
    ASSERT_EQ(out.status, ka_err_none);
    // Blocks of 256 cover 1920 x 1080 in 8 x 5, the partial ones counted. The grid has one more
    // each way, which gives 9 x 6.
    EXPECT_EQ(out.result->block_size, 256u);
    EXPECT_EQ(out.result->grid_cols, 9u);
    EXPECT_EQ(out.result->grid_rows, 6u);

    struct Case
    {
        const char *name;
        void (*change)(ka_ltm_input &, Image &, ka_ltm_state *);
    };
    // Each entry breaks one thing in an input that otherwise runs. With an image 20 wide, a block
    // of 256 frame pixels spans 256 * 20 / 1920, about 2.7 image pixels, which is below the limit
    // of 4.
    const Case refused[] = {
        {"format 5", [](ka_ltm_input &, Image &i, ka_ltm_state *) { i.desc.format = 5; }},
        {"second byte set", [](ka_ltm_input &, Image &i, ka_ltm_state *) { i.desc.reserved = 1; }},
        {"buffer one byte short", [](ka_ltm_input &, Image &i, ka_ltm_state *) { i.job.size -= 1; }},
        {"padding past the buffer", [](ka_ltm_input &, Image &i, ka_ltm_state *) { i.desc.pad_bottom = 1; }},
        {"no image", [](ka_ltm_input &in, Image &, ka_ltm_state *) { in.image = nullptr; }},
        {"zero width", [](ka_ltm_input &in, Image &, ka_ltm_state *) { in.width = 0; }},
        {"bits 0", [](ka_ltm_input &, Image &i, ka_ltm_state *) { i.desc.bits = 0; }},
        {"bits 33", [](ka_ltm_input &, Image &i, ka_ltm_state *) { i.desc.bits = 33; }},
        {"block below 4 input pixels", [](ka_ltm_input &, Image &i, ka_ltm_state *) { i.desc.width = 20; }},
        {"unknown input mode", [](ka_ltm_input &, Image &, ka_ltm_state *s) { s->config.grid.input_mode = 2; }},
        {"statistics mode without statistics",
         [](ka_ltm_input &, Image &, ka_ltm_state *s) { s->config.grid.input_mode = 1; }},
    };
    for (const Case &c : refused)
    {
        SCOPED_TRACE(c.name);
        // State and image are new for every case, because the change may alter either of them, and
        // the frame count has to start at 0.
        StatePtr s = MakeState(10);
        Image img(Scene::dark);
        ka_ltm_input in = input;
        // The copied input still points at the outer image, so it is turned to this case's own
        // before the change is applied.
        in.image = &img.desc;
        c.change(in, img, s.get());
        // A refused run must leave no trace: the first cell's curve keeps its bytes and the frame
        // is not counted.
        ka_ltm_cell_curve before = s->result->cells[0];
        EXPECT_EQ(RunLtm(s.get(), in).status, ka_err_argument);
        EXPECT_EQ(std::memcmp(&before, &s->result->cells[0], sizeof(before)), 0);
        EXPECT_EQ(ka_ltm_get_frame_count(s.get()), 0u);
    }

    // grid_mode 0 on a 640-wide frame: blocks of 128, six columns.
    StatePtr mode0 = MakeState(10);
    // Mode 0 is set on the state directly. Five blocks of 128 span the 640 pixels, and one more
    // column makes six.
    mode0->config.grid_mode = 0;
    Image small(Scene::dark, 320, 180);
    ka_ltm_input in{};
    in.width = 640;
    in.height = 360;
    in.image = &small.desc;
    out = RunLtm(mode0.get(), in);
    ASSERT_EQ(out.status, ka_err_none);
    EXPECT_EQ(out.result->block_size, 128u);
    EXPECT_EQ(out.result->grid_cols, 6u);

    // 8,000 pixels wide on 32-bit statistics: 33 columns, refused.
    StatePtr stats_state = MakeState(10);
    stats_state->config.grid.input_mode = 1;
    // A cell of the 32-bit statistics takes 20 bytes. The buffer is large enough for all 64 x 16
    // cells, so the refusal comes from the grid's size and not from short data.
    std::vector<uint8_t> cells(64 * 16 * 20, 0);
    ka_ltm_grid_stats32 stats32{cells.data(), 64, 16, 12};
    ka_ltm_input wide{};
    wide.width = 8000;
    wide.height = 1000;
    wide.grid_stats32 = &stats32;
    EXPECT_EQ(RunLtm(stats_state.get(), wide).status, ka_err_argument);
}

// Sample depths of 1 to 32 bits are taken for the image and the 32-bit statistics; 0 and 33 are refused. The depth
// only enters through the bins, so a frame whose values sit at the same bin centres gives the same curves at every
// depth, and other bins give other curves.
namespace
{
// The value whose bin is k at a depth: the centre of the bin, for statistics directly, for the image through the
// identity transfer table.
uint32_t BinCentre(uint32_t k, uint32_t bits, bool image)
{
    // The shift is done in 64 bits because at a depth of 32 a 32-bit one would overflow.
    const double full = static_cast<double>((1ull << bits) - 1);
    if (!image)
        return static_cast<uint32_t>(std::ceil(full * (k + 0.5) / 31.0));
    // Rounding up makes the later truncating division land on the same index. For bin 5 the index
    // is 5813; at 16 bits that gives the sample 11627, and 11627 * 32767 / 65535 truncates back to
    // 5813.
    const double index = std::floor(32767.0 * (k + 0.5) / 31.0);
    return static_cast<uint32_t>(std::ceil(index * full / 32767.0));
}

uint32_t StatsBin(uint64_t v, uint32_t bits)
{
    // Scaling by 31 makes bins 0 to 31, of which the last holds full scale alone. At 8 bits a
    // value of 38 gives 38 * 31 / 255, bin 4.
    const uint64_t full = (1ull << bits) - 1;
    return static_cast<uint32_t>(std::min(v, full) * 31 / full);
}

uint32_t ImageBin(uint64_t v, uint32_t bits)
{
    const uint64_t full = (1ull << bits) - 1;
    // The sample first becomes an index into the transfer table, 0 to 32767, and only then a bin.
    // Both steps truncate, so a small sample at a great depth falls to index 0.
    const uint64_t index = std::min(v, full) * 32767 / full;
    return static_cast<uint32_t>(static_cast<float>(index) / 32767.0f * 31.0f);
}

// Columns of statistics cells alternate between two bins, rows of four between two others.
std::vector<ka_ltm_cell_curve> StatsCurves(uint32_t bits, const uint32_t bins[2], ka_err *status)
{
    StatePtr state = MakeState(10);
    state->config.grid.input_mode = 1;
    // Four samples of 4 bytes fill the first 16 of a cell's 20 bytes; the rest stays zero.
    std::vector<uint8_t> cells(32 * 18 * 20, 0);
    for (uint32_t y = 0; y < 18; ++y)
        for (uint32_t x = 0; x < 32; ++x)
        {
            // The two bins swap places every four rows, so the pattern alternates down the frame
            // as well as across it.
            const uint32_t k = bins[(x + y / 4) % 2];
            const uint32_t v = BinCentre(k, bits, false);
            // Guards the test's own arithmetic: if a value missed its bin, a difference between
            // depths would say nothing about the module.
            EXPECT_EQ(StatsBin(v, bits), k) << bits;
            for (int c = 0; c < 4; ++c)
                std::memcpy(&cells[(y * 32 + x) * 20 + 4 * c], &v, 4);
        }
    ka_ltm_grid_stats32 stats{cells.data(), 32, 18, bits};
    ka_ltm_input in{};
    in.width = 1920;
    in.height = 1080;
    in.grid_stats32 = &stats;
    const RunOutput out = RunLtm(state.get(), in);
    *status = out.status;
    // A refused run yields an empty list, which SameCurves never takes as equal to anything.
    if (out.status != ka_err_none)
        return {};
    // A 1920 x 1080 frame has 9 columns and 6 rows of cells.
    return std::vector<ka_ltm_cell_curve>(out.result->cells, out.result->cells + 9 * 6);
}

// The grid type's curves of an image of a 1080p frame in a bright scene, where the histograms weigh fully.
std::vector<ka_ltm_cell_curve> BrightImageCurves(ka_ltm_state *state, Image &image, ka_err *status)
{
    Exposure exposure(2000.0f);
    ka_ltm_input in{};
    in.width = 1920;
    in.height = 1080;
    in.image = &image.desc;
    in.exposure = &exposure.results;
    const RunOutput out = RunLtm(state, in);
    *status = out.status;
    if (out.status != ka_err_none)
        return {};
    return std::vector<ka_ltm_cell_curve>(out.result->cells,
                                          out.result->cells + out.result->grid_cols * out.result->grid_rows);
}

std::vector<ka_ltm_cell_curve> ImageCurves(uint32_t bits, const uint32_t bins[2], ka_err *status)
{
    StatePtr state = MakeState(10);
    Image image(Scene::dark);
    for (uint32_t y = 0; y < image.desc.height; ++y)
        for (uint32_t x = 0; x < image.desc.width; ++x)
        {
            // The two bins alternate in stripes 16 pixels wide that swap every 64 rows.
            const uint32_t k = bins[(x / 16 + y / 64) % 2];
            // Up to 17 bits the wanted centres fit a 16-bit sample: bin 12 at 17 bits needs 52850.
            // Deeper images get a constant 30000, so for them only the status is of use.
            const uint32_t v = bits <= 17 ? BinCentre(k, bits, true) : 30000;
            if (bits <= 17)
            {
                EXPECT_EQ(ImageBin(v, bits), k) << bits;
            }
            for (int c = 0; c < 4; ++c)
                image.pixels[(static_cast<size_t>(y) * image.desc.width + x) * 4 + c] = static_cast<uint16_t>(v);
        }
    image.desc.bits = static_cast<uint8_t>(bits);
    return BrightImageCurves(state.get(), image, status);
}

bool SameCurves(const std::vector<ka_ltm_cell_curve> &a, const std::vector<ka_ltm_cell_curve> &b)
{
    // Two empty lists count as different, so two refused runs cannot pass as matching curves.
    return a.size() == b.size() && !a.empty() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
}
} // namespace

TEST(LtmGrid, StatisticsDepthsUpToThirtyTwoBits)
{
    const uint32_t bins[2] = {4, 21}, other[2] = {6, 25};
    ka_err status;
    const std::vector<ka_ltm_cell_curve> reference = StatsCurves(12, bins, &status);
    ASSERT_EQ(status, ka_err_none);
    // Other bins have to give other curves. Without this, curves that ignored the statistics would
    // pass the comparisons below.
    EXPECT_FALSE(SameCurves(reference, StatsCurves(12, other, &status)));
    for (uint32_t bits : {8u, 16u, 17u, 24u, 31u, 32u})
    {
        SCOPED_TRACE(bits);
        const std::vector<ka_ltm_cell_curve> curves = StatsCurves(bits, bins, &status);
        ASSERT_EQ(status, ka_err_none);
        EXPECT_TRUE(SameCurves(curves, reference));
    }
    for (uint32_t bits : {0u, 33u})
    {
        // These statistics are built by hand because the helper cannot be used at a depth of 0:
        // full scale would be 0 there, and its bin check would divide by it.
        std::vector<uint8_t> cells(32 * 18 * 20, 0);
        StatePtr state = MakeState(10);
        state->config.grid.input_mode = 1;
        ka_ltm_grid_stats32 stats{cells.data(), 32, 18, bits};
        ka_ltm_input in{};
        in.width = 1920;
        in.height = 1080;
        in.grid_stats32 = &stats;
        EXPECT_EQ(RunLtm(state.get(), in).status, ka_err_argument) << bits;
    }
}

// The bin of every sample value against the division it stands for, on a table whose entries all differ (so that
// an index one off shows), at every depth where the steps between table indices change: one bit, the depths
// around 15 bits (a step of one index and more, exactly one, and less), the widest 16-bit sample and past it.
TEST(LtmGrid, SampleBinsFollowTheTableIndexOfEveryValue)
{
    std::vector<float> table(ka_ltm_table_size);
    // The factor scatters neighbouring indices: index 1 takes the value 7919 and index 2 takes
    // 15838. The scale of 1.02 puts the highest entries slightly above 1.0, where 1.02 * 31 =
    // 31.62 still truncates to bin 31.
    for (uint32_t i = 0; i < ka_ltm_table_size; ++i)
        table[i] = static_cast<float>((i * 7919u) % ka_ltm_table_size) / 32767.0f * 1.02f;
    for (uint32_t bits : {1u, 2u, 10u, 14u, 15u, 16u, 17u, 24u, 31u, 32u})
    {
        SCOPED_TRACE(bits);
        const uint64_t max_value = (uint64_t{1} << bits) - 1;
        // Samples are 16 bits wide, so for deeper formats the table of bins ends at 65535 and not
        // at the format's full scale.
        const uint32_t max_sample = static_cast<uint32_t>(std::min<uint64_t>(max_value, 65535));
        // There is one bin for each value from 0 to max_sample, and one byte more as a guard. The
        // fill of 0xee is no valid bin, so an entry left unwritten counts as wrong.
        std::vector<uint8_t> bins(max_sample + 2, 0xee);
        ka_ltm_grid_sample_bins(table.data(), max_value, max_sample, bins.data());
        uint32_t wrong = 0;
        for (uint32_t v = 0; v <= max_sample; ++v)
        {
            // The plain division is the reference. At 14 bits each sample moves the index by about
            // two, at 15 bits by exactly one; at 16 bits the samples 2 and 3 give the indices 0
            // and 1.
            const float t = table[static_cast<uint32_t>(v * uint64_t{32767} / max_value)];
            wrong += bins[v] != std::min(static_cast<uint32_t>(t * 31.0f), 31u) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(bins[max_sample + 1], 0xee); // nothing written past the last value
    }
}

TEST(LtmGrid, ImageDepthsUpToThirtyTwoBits)
{
    const uint32_t bins[2] = {5, 12}, other[2] = {8, 14};
    ka_err status;
    // At 15 bits the full scale is 32767, so a sample is its own table index. That makes this
    // depth the reference for the others.
    const std::vector<ka_ltm_cell_curve> reference = ImageCurves(15, bins, &status);
    ASSERT_EQ(status, ka_err_none);
    EXPECT_FALSE(SameCurves(reference, ImageCurves(15, other, &status)));
    for (uint32_t bits : {16u, 17u})
    {
        SCOPED_TRACE(bits);
        const std::vector<ka_ltm_cell_curve> curves = ImageCurves(bits, bins, &status);
        ASSERT_EQ(status, ka_err_none);
        EXPECT_TRUE(SameCurves(curves, reference));
    }
    // From 18 bits on a 16-bit sample cannot reach every bin; 65,535 at 32 bits is still in bin 0.
    EXPECT_EQ(ImageBin(65535, 32), 0u);
    for (uint32_t bits : {18u, 24u, 32u})
    {
        ImageCurves(bits, bins, &status);
        EXPECT_EQ(status, ka_err_none) << bits;
    }
    ImageCurves(33, bins, &status);
    EXPECT_EQ(status, ka_err_argument);
}

// The counts of a cell do not depend on the order of its points: the same points in each run of 32 (which lies
// inside one cell) sorted by value, so that equal bins follow each other in long runs, and shuffled, so that the
// bin changes from point to point, give the curves of the image as it came, to the bit, in every lane form. Images
// of the scene and of points in three bins only.
TEST(LtmGrid, CurvesDoNotDependOnTheOrderOfACellsPoints)
{
    // The image is half the frame's width, so a block of 256 frame pixels is 128 image pixels, or
    // four whole segments.
    constexpr uint32_t kW = 960, kH = 540, kSegment = 32;
    auto point_max = [](const uint16_t *p) { return std::max(std::max(p[0], p[1]), std::max(p[2], p[3])); };
    // Reorders the points of every segment of a row: order(points, n) permutes n points of four samples.
    auto reordered = [&](const std::vector<uint16_t> &pixels, auto order) {
        std::vector<uint16_t> out = pixels;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; x += kSegment)
                order(&out[(static_cast<size_t>(y) * kW + x) * 4], std::min(kSegment, kW - x));
        return out;
    };
    auto sorted = [&](uint16_t *points, uint32_t n) {
        // The four samples of a point move together as one element. Only the order of points
        // changes, never what a point contains.
        std::vector<std::array<uint16_t, 4>> p(n);
        std::memcpy(p.data(), points, n * sizeof(p[0]));
        std::stable_sort(p.begin(), p.end(),
                         [&](const auto &a, const auto &b) { return point_max(a.data()) < point_max(b.data()); });
        std::memcpy(points, p.data(), n * sizeof(p[0]));
    };
    // The fixed seed repeats the same sequence in every execution. The three-bin image and the
    // shuffles draw from this one generator, so moving either changes the data of both.
    std::mt19937 random(159);
    auto shuffled = [&](uint16_t *points, uint32_t n) {
        // A Fisher-Yates shuffle written out: each step swaps the last open point with one at or
        // before it. std::shuffle would leave the order to the library, while this one follows
        // from the seed alone.
        for (uint32_t i = n; i > 1; --i)
        {
            const uint32_t j = static_cast<uint32_t>(random() % i);
            for (int c = 0; c < 4; ++c)
                std::swap(points[4 * (i - 1) + c], points[4 * j + c]);
        }
    };
    Image scene(Scene::window, kW, kH);
    Image three(Scene::window, kW, kH);
    for (size_t i = 0; i < three.pixels.size() / 4; ++i)
    {
        const uint16_t v = static_cast<uint16_t>(BinCentre(std::array<uint32_t, 3>{4, 9, 20}[random() % 3], 15, true));
        for (int c = 0; c < 4; ++c)
            three.pixels[4 * i + c] = static_cast<uint16_t>(c == 0 ? v : v / 2);
    }
    auto curves = [&](const Image &base, const std::vector<uint16_t> &pixels) {
        Image image = base;
        image.pixels = pixels;
        // The copied image still refers to the base image's buffer, so both links are set again.
        // This has to follow the assignment of the pixels, which may move their storage.
        image.job = ka_ltm_buffer{image.pixels.data(), static_cast<uint32_t>(image.pixels.size() * sizeof(uint16_t))};
        image.desc.job = &image.job;
        StatePtr state = MakeState(10);
        ka_err status = ka_err_none;
        std::vector<ka_ltm_cell_curve> out = BrightImageCurves(state.get(), image, &status);
        EXPECT_EQ(status, ka_err_none);
        return out;
    };
    for (const Image *base : {&scene, &three})
    {
        const std::vector<uint16_t> by_value = reordered(base->pixels, sorted);
        const std::vector<uint16_t> mixed = reordered(base->pixels, shuffled);
        // Both reorderings must have changed something, or the curves would be compared with
        // themselves.
        ASSERT_NE(by_value, base->pixels);
        ASSERT_NE(mixed, base->pixels);
        for (const tme::LaneForm form : kLaneForms)
        {
            SCOPED_TRACE(std::string(base == &scene ? "scene" : "three bins") + LaneFormSuffix(form));
            // The lane form is a setting shared by the whole program. The reference is computed
            // anew under each form, so the comparisons are within one form and not between forms.
            tme::SetLanes(form);
            const std::vector<ka_ltm_cell_curve> reference = curves(*base, base->pixels);
            EXPECT_TRUE(SameCurves(curves(*base, by_value), reference));
            EXPECT_TRUE(SameCurves(curves(*base, mixed), reference));
        }
        // Puts the shared lane setting back for the tests that follow.
        tme::SetWideLanes(true);
    }
}

TEST(LtmGrid, UniformImageGivesIdentityCurves)
{
    StatePtr state = MakeState(10);
    Image image(Scene::max);
    // With every sample at 12000 a cell has a single level and no contrast to redistribute.
    std::fill(image.pixels.begin(), image.pixels.end(), uint16_t{12000});
    ka_ltm_input input{};
    input.width = 1920;
    input.height = 1080;
    input.image = &image.desc;
    const RunOutput out = RunLtm(state.get(), input);
    ASSERT_EQ(out.status, ka_err_none);
    const uint32_t cells = out.result->grid_cols * out.result->grid_rows;
    for (uint32_t i = 0; i < cells; ++i)
    {
        SCOPED_TRACE(i);
        const ka_ltm_cell_curve &c = out.result->cells[i];
        for (int k = 0; k < 7; ++k)
        {
            // Slopes count in 256ths, so 256 is a slope of 1. The x values carry an offset of
            // 32768 that y does not have, hence the subtraction.
            EXPECT_EQ(c.slope[k], 256);
            EXPECT_NEAR(c.y[k], c.x[k] - 32768, 2);
        }
        // Eight knots bound the seven segments: the first is input 0 and the last is input 32767,
        // both with the offset added.
        EXPECT_EQ(c.x[0], 32768);
        EXPECT_EQ(c.x[7], 32768 + 32767);
    }
}

TEST(LtmGrid, DarkCellsLiftAndBrightCellsCompress)
{
    StatePtr state = MakeState(10);
    Image image(Scene::window);
    Exposure exposure(2000.0f);
    ka_ltm_input input{};
    input.width = 1920;
    input.height = 1080;
    input.image = &image.desc;
    input.exposure = &exposure.results;
    const RunOutput out = RunLtm(state.get(), input);
    ASSERT_EQ(out.status, ka_err_none);
    const uint32_t cols = out.result->grid_cols;
    // Knot 4 starts at x = 10/32: compare the curve's value there with the identity.
    auto lift = [&](uint32_t row, uint32_t col) {
        // The difference from the identity at the knot: 0 means the cell leaves the tone alone,
        // and a positive number means it brightens it.
        const ka_ltm_cell_curve &c = out.result->cells[row * cols + col];
        return static_cast<int>(c.y[4]) - static_cast<int>(c.x[4] - 32768);
    };
    EXPECT_GT(lift(4, 1), 500) << "dark lower-left cell";
    // A curve never falls below the transfer curve (the identity here): the window's cells stay on it.
    EXPECT_NEAR(lift(0, 7), 0, 2) << "bright window cell";
    for (uint32_t i = 0; i < cols * out.result->grid_rows; ++i)
    {
        const ka_ltm_cell_curve &c = out.result->cells[i];
        for (int k = 1; k < 7; ++k)
            EXPECT_GE(c.y[k], c.y[k - 1]);
        // The default max_slope of 20 is 5120 in 256ths; the bound allows one unit more.
        for (int k = 0; k < 7; ++k)
            EXPECT_LE(c.slope[k], 20 * 256 + 1);
    }
}

TEST(LtmGrid, HistoryFollowsTheSceneAndClearsOnANewSize)
{
    StatePtr state = MakeState(10);
    state->config.grid.input_mode = 1;
    // 8-bit statistics of 30 x 17 cells over a 1920 x 1080 frame (blocks of 64 frame pixels).
    auto make = [](uint8_t value) { return std::vector<uint8_t>(30 * 17 * 5, value); };
    std::vector<uint8_t> dark = make(20), bright = make(230);
    ka_ltm_grid_stats8 stats{dark.data(), 30, 17};
    ka_ltm_input input{};
    input.width = 1920;
    input.height = 1080;
    input.grid_stats8 = &stats;
    float first = 0;
    // Three equal frames fill the history the median is taken over. The exponent has to stay where
    // the first frame put it, since every entry is the same.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(RunLtm(state.get(), input).status, ka_err_none);
        if (i == 0)
            first = state->grid_work->exponents[1];
    }
    const float settled = state->grid_work->exponents[1];
    EXPECT_NEAR(settled, first, 1e-5f);
    EXPECT_LT(settled, 1.0f); // a dark scene lifts the middle

    // One bright frame does not move the median of the last three.
    stats.data = bright.data();
    // The last three frames are now dark, dark, bright, so their median is still dark.
    ASSERT_EQ(RunLtm(state.get(), input).status, ka_err_none);
    EXPECT_NEAR(state->grid_work->exponents[1], settled, 1e-5f);
    // With the second bright frame the three are dark, bright, bright, and the median changes
    // sides: the exponent rises above 1.
    ASSERT_EQ(RunLtm(state.get(), input).status, ka_err_none);
    EXPECT_GT(state->grid_work->exponents[1], 1.0f);

    // A new frame size clears the history before the run.
    input.width = 1280;
    input.height = 720;
    stats.data = dark.data();
    ASSERT_EQ(RunLtm(state.get(), input).status, ka_err_none);
    // A count of 1 means the older frames are gone and only the one just run is held.
    EXPECT_EQ(ka_ulo_history_get_count(state->grid_work->history), 1u);
}

TEST(LtmGrid, TransferCurveTablesFollowTheKnots)
{
    ka_ltm_grid_work *work = ka_ltm_grid_work_create();
    ASSERT_NE(work, nullptr);
    // A curve that doubles the lower half: (0,0) (16383, 32767) (32767, 32767).
    ka_ltm_transfer_curve curve{};
    // The first knot is left at (0,0) by the zeroed structure, so only the other two are written.
    curve.count = 3;
    curve.x[1] = 16383;
    curve.y[1] = 32767;
    curve.x[2] = 32767;
    curve.y[2] = 32767;
    Image image(Scene::dark, 960, 540);
    ka_ltm_grid_block grid = Defaults().grid;
    ka_ltm_result result{};
    ASSERT_EQ(
        ka_ltm_grid_tone_curves(1920, 1080, &image.desc, nullptr, nullptr, nullptr, &curve, &grid, 1, work, 0, &result),
        ka_err_none);
    // Index 8192 lies halfway up the first segment and maps to about 16384, half of full scale.
    // Index 20000 lies on the flat second segment, at 1.0.
    EXPECT_NEAR(work->table_in[8192], 0.5f, 1e-3f);
    EXPECT_NEAR(work->table_in[20000], 1.0f, 1e-6f);
    // The output table runs the curve backwards: 16384 is reached from about 8192, a quarter of
    // full scale.
    EXPECT_NEAR(work->table_out[16384], 0.25f, 1e-3f);
    // The working memory keeps a copy of the curve its tables were built from.
    EXPECT_EQ(std::memcmp(&work->curve_cache, &curve, sizeof(curve)), 0);
    // A single knot spans no segment, so the curve is refused.
    curve.count = 1;
    EXPECT_EQ(
        ka_ltm_grid_tone_curves(1920, 1080, &image.desc, nullptr, nullptr, nullptr, &curve, &grid, 1, work, 1, &result),
        ka_err_argument);
    ka_ltm_grid_work_destroy(work);
}

// --- Engine-driven types ---

TEST(LtmEngine, FrameParametersFromTheEngineBlock)
{
    const ka_ltm_config config = Defaults();
    ka_ltm_input input{};
    tme_frame_params p{};
    ka_ltm_engine_params(&config, &input, 0, 1.0f, 1.0f, &p);
    // The bounds are mirrored about full scale: 32767 - 4915 = 27852.
    EXPECT_EQ(p.contrast_min, 27852);
    EXPECT_EQ(p.contrast_max, 32767);
    EXPECT_EQ(p.contrast_pivot, 27852);
    EXPECT_EQ(p.mean_smoothing, 25372);
    EXPECT_EQ(p.pct_smoothing_motion, 25372);
    EXPECT_EQ(p.pct_smoothing_still, 31534);
    EXPECT_EQ(p.motion_sensitivity, 13653);
    EXPECT_NEAR(p.percentile, 99.4995f, 1e-4f);
    EXPECT_EQ(p.contrast_iterations, 1);
    EXPECT_EQ(p.power_mode, 1);
    EXPECT_FLOAT_EQ(p.ev_gain, 1.0f);

    input.ev = 2.0f; // k is limited to 1
    ka_ltm_engine_params(&config, &input, 0, 1.0f, 1.0f, &p);
    EXPECT_EQ(p.contrast_min, 27852);
    input.ev = -2.0f; // halves the bounds before the mirroring
    ka_ltm_engine_params(&config, &input, 5, 1.0f, 1.0f, &p);
    // At an ev of -2 the 4915 is halved to 2457 before it is taken from 32767, so the minimum
    // rises to 30310.
    EXPECT_EQ(p.contrast_min, 32767 - 2457);
    EXPECT_EQ(p.contrast_pivot, 32767 - 2457);
    EXPECT_EQ(p.warmup, 3u);

    // Two engine words, the light values and the last gain now differ. The power mode turns from 1
    // to 0, and the base gain is 1.0 although 1.5 and 3.0 were passed in.
    ka_ltm_config manual = config;
    manual.engine[8] = 1;
    manual.engine[34] = 1;
    const float light[2] = {1.5f, 0.0f};
    input.light = light;
    ka_ltm_engine_params(&manual, &input, 0, 1.0f, 3.0f, &p);
    EXPECT_EQ(p.power_mode, 0);
    EXPECT_FLOAT_EQ(p.base_gain, 1.0f);
    EXPECT_EQ(p.fixed_gain_mode, 1);
}

TEST(LtmEngine, TemporalParametersFromTheTemporalBlock)
{
    const ka_ltm_config config = Defaults();
    tme_temporal_params p{};
    ka_ltm_temporal_params(&config, 2, 1.0f, 1.0f, &p);
    // The index counts from the third frame: frame 2 gives 0 and frame 3 gives 1.
    EXPECT_EQ(p.frame_index, 0u);
    EXPECT_EQ(p.diff_decay, 3277);
    EXPECT_FLOAT_EQ(p.shift_threshold, 16.0f / 32768.0f);
    EXPECT_EQ(p.smooth_kernel, 1);
    EXPECT_EQ(p.temporal_weight, 6553);
    ka_ltm_temporal_params(&config, 3, 1.0f, 1.0f, &p);
    EXPECT_EQ(p.frame_index, 1u);

    // The map gain: the exposure gain times the frame gain, truncated, in eighths, at least 1. The product is a
    // single-precision one: the last two rows lie a hair below 16 and 24 exactly but reach them in floats.
    struct Case
    {
        float g_l;
        float gain;
        uint32_t map_gain;
    };
    // The product is truncated before it is divided by 8: 2 * 11.99 = 23.98 becomes 23 and gives
    // 2, while 2 * 12 = 24 gives 3. The negative product of -6 shows the lower limit of 1.
    const Case cases[] = {
        {1.0f, 0.0f, 1},       {-2.0f, 3.0f, 1},      {1.0f, 15.99f, 1},
        {1.0f, 16.0f, 2},      {2.0f, 11.99f, 2},     {2.0f, 12.0f, 3},
        {4.0f, 2048.0f, 1024}, {14.545454f, 1.1f, 2}, {13.8564062f, 1.73205078f, 3},
    };
    for (const Case &c : cases)
    {
        ka_ltm_temporal_params(&config, 5, c.g_l, c.gain, &p);
        EXPECT_EQ(p.map_gain, c.map_gain) << c.g_l << " x " << c.gain;
    }
}

TEST(LtmEngine, GainMapLiftsADarkScene)
{
    StatePtr state = MakeState(0);
    auto stats = MakeLumaStats(Scene::dark);
    ka_ltm_input input{};
    input.strength_pct = 100;
    input.luma_stats = stats.get();
    RunOutput out{};
    // The same frame is run six times so that the smoothing over time can settle before the output
    // is judged.
    for (int i = 0; i < 6; ++i)
    {
        out = RunLtm(state.get(), input);
        ASSERT_EQ(out.status, ka_err_none);
    }
    // The frame gain and the curve's low knots lift the room; the map stays relative to the curve (near 1.0).
    EXPECT_GT(out.result->gain, 1.0f);
    EXPECT_GT(out.planes->curve.y[8], 64);
    const uint32_t n = kLumaWidth * kLumaHeight;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += out.planes->gain_map[i];
    EXPECT_NEAR(static_cast<double>(sum) / n, 64.0, 8.0);
    // The level plane: full scale over the level, limited.
    const uint32_t level = stats->level[0] > 1 ? stats->level[0] : 1;
    // The numerator comes to 131068. A level of 1000 gives 131, and any level of 4 or less reaches
    // or passes the limit of 32767.
    EXPECT_EQ(out.planes->level_gain[0], std::min<uint32_t>(((32767u * 32768u) / 8192u) / level, 32767u));
}

TEST(LtmEngine, CurveTypeGainFollowsTheScene)
{
    for (auto [scene, above] : {std::pair{Scene::dark, true}, std::pair{Scene::bright, false}})
    {
        StatePtr state = MakeState(11);
        auto stats = MakeLumaStats(scene);
        ka_ltm_input input{};
        input.luma_stats = stats.get();
        RunOutput out = RunLtm(state.get(), input);
        ASSERT_EQ(out.status, ka_err_none);
        if (above)
            EXPECT_GT(out.result->gain, 1.0f);
        else
            EXPECT_LT(out.result->gain, 1.0f);
        EXPECT_EQ(out.planes->lift, 256u);
        // A shift of 9 makes each lookup bin 512 wide, so 64 bins cover the range up to 32767.
        EXPECT_EQ(out.planes->lookup.index_shift, 9u);
    }
}

TEST(LtmEngine, CurveTypeSwitches)
{
    auto stats = MakeLumaStats(Scene::window);
    ka_ltm_input input{};
    input.luma_stats = stats.get();

    StatePtr state = MakeState(11);
    // With both switches set, lookup_off wins: the planes report defog as off and the lookup is
    // the identity.
    state->config.defog.lookup_off = 1;
    state->config.defog.defog_enable = 1;
    state->config.curve.lift_gain = 9.0f;
    RunOutput out = RunLtm(state.get(), input);
    ASSERT_EQ(out.status, ka_err_none);
    EXPECT_EQ(out.planes->defog_on, 0u);
    // The lift counts in 256ths. A gain of 9.0 would be 2304, so 2048 shows it limited to 8.0.
    EXPECT_EQ(out.planes->lift, 2048u);
    for (uint32_t j = 0; j < 64; ++j)
    {
        // Each bin starts at its own input, bin 32 at 16384 for instance, and rises with a slope
        // of 1, so the lookup changes nothing.
        EXPECT_EQ(out.planes->lookup.y[j], 512 * j);
        EXPECT_EQ(out.planes->lookup.slope[j], 1u);
    }

    StatePtr plain = MakeState(11);
    plain->config.curve.curve_off = 1;
    plain->config.curve.blend_off = 1;
    out = RunLtm(plain.get(), input);
    ASSERT_EQ(out.status, ka_err_none);
    // With the curve and the blend both off, the first plane is a byte-for-byte copy of the input
    // levels, at two bytes a sample.
    EXPECT_EQ(std::memcmp(plain->tme->plane[0], stats->level, kLumaWidth * kLumaHeight * 2), 0);
    EXPECT_EQ(out.planes->curve.x[16], 32767);
    EXPECT_EQ(out.planes->curve.y[5], 15);
    EXPECT_EQ(out.planes->curve.last_segment, 10);

    StatePtr still = MakeState(11);
    // A norm of 0 is refused with an error status, and the frame is not counted.
    still->config.curve.motion_norm = 0.0f;
    EXPECT_EQ(RunLtm(still.get(), input).status, ka_err_argument);
    EXPECT_EQ(ka_ltm_get_frame_count(still.get()), 0u);
    Exposure zero_ratio(500.0f, 10000, 0);
    input.exposure = &zero_ratio.results;
    StatePtr ratio = MakeState(11);
    EXPECT_EQ(RunLtm(ratio.get(), input).status, ka_err_argument);
}

TEST(LtmEngine, StaticSceneSettlesAndAStepMovesBoundedly)
{
    StatePtr state = MakeState(11);
    state->config.defog.defog_enable = 1;
    auto stats = MakeLumaStats(Scene::window);
    ka_ltm_input input{};
    input.luma_stats = stats.get();
    std::vector<float> gains;
    for (int i = 0; i < 12; ++i)
    {
        const RunOutput out = RunLtm(state.get(), input);
        ASSERT_EQ(out.status, ka_err_none);
        gains.push_back(out.result->gain);
    }
    // The tolerance is a thousandth of the gain itself, so it holds whatever level the gain
    // settles at.
    EXPECT_NEAR(gains[11], gains[10], 1e-3f * std::fabs(gains[10]));
    // This is read before the next run because that run overwrites the lookup in place.
    const uint32_t y_before = state->planes->lookup.y[32];
    auto brighter = MakeLumaStats(Scene::window, kLumaWidth, kLumaHeight, 1.5f);
    input.luma_stats = brighter.get();
    const RunOutput out = RunLtm(state.get(), input);
    ASSERT_EQ(out.status, ka_err_none);
    // The lookup blends the new curve with the old one.
    const int32_t moved = std::abs(static_cast<int32_t>(out.planes->lookup.y[32]) - static_cast<int32_t>(y_before));
    // The lookup values are unsigned, so they are made signed before the subtraction; a falling
    // value would otherwise wrap. The limit of 8000 is about a quarter of the range.
    EXPECT_LT(moved, 8000);
    EXPECT_TRUE(std::isfinite(out.result->gain));
}

TEST(LtmEngine, DegenerateInputsStayFinite)
{
    for (uint32_t type : {0u, 10u, 11u})
    {
        for (Scene scene : {Scene::zero, Scene::max, Scene::hot})
        {
            for (bool defog : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << "type " << type << " scene " << static_cast<int>(scene) << " defog " << defog);
                // One state serves both statistics sizes in turn, so the single-sample frames meet
                // the history and smoothing left by the full-size ones.
                StatePtr state = MakeState(type);
                state->config.defog.defog_enable = defog ? 1 : 0;
                auto stats = MakeLumaStats(scene);
                auto tiny = MakeLumaStats(scene, 1, 1);
                Image image(scene);
                Exposure exposure(800.0f);
                for (const ka_ltm_luma_stats *s : {stats.get(), tiny.get()})
                {
                    // Statistics, image and exposure are all supplied, so the same input serves
                    // the grid type and the engine-driven types alike.
                    ka_ltm_input input{};
                    input.luma_stats = s;
                    input.width = 1920;
                    input.height = 1080;
                    input.image = &image.desc;
                    input.exposure = &exposure.results;
                    for (int i = 0; i < 4; ++i)
                    {
                        const RunOutput out = RunLtm(state.get(), input);
                        EXPECT_EQ(out.status, ka_err_none);
                        EXPECT_TRUE(std::isfinite(out.result->gain));
                        EXPECT_TRUE(std::isfinite(out.result->confidence));
                    }
                }
            }
        }
    }
}

// --- Defog and equalisation curves ---

TEST(LtmCurves, DefogKneeAndEqualisationStrength)
{
    float t_k = 0, y_k = 0;
    ka_ltm_defog_knee(0.0f, &t_k, &y_k);
    EXPECT_NEAR(t_k, 0.5172f, 1e-4f);
    EXPECT_NEAR(y_k, 0.8069f, 1e-4f);
    // Four equal levels leave almost no strength, 0.025, while widely spread ones give 0.2, the
    // value of the last argument.
    EXPECT_NEAR(ka_ltm_equalisation_strength(9000, 9000, 9000, 9000, 2.5f, 0.2f), 0.025f, 1e-6f);
    EXPECT_NEAR(ka_ltm_equalisation_strength(10000, 12000, 20000, 30000, 2.5f, 0.2f), 0.2f, 1e-6f);
}

TEST(LtmCurves, EqualisationOfAUniformHistogramIsTheScaledIdentity)
{
    auto stats = MakeLumaStats(Scene::zero, 65, 1);
    std::vector<uint16_t> image(65), scratch(65);
    // One sample falls on each of the 65 bin borders, 512 apart: k = 1 gives 512 and k = 32 gives
    // 16384. The histogram is therefore even.
    for (uint32_t k = 0; k < 65; ++k)
        image[k] = static_cast<uint16_t>(std::lround(k * 32767.0 / 64.0));
    std::vector<uint16_t> prev(65, 0);
    tme_lookup lookup{};
    ka_ltm_equalisation_curve(stats.get(), prev.data(), image.data(), scratch.data(), &lookup, 28106, 1.0f, 0.2f, 2.5f,
                              0);
    for (uint32_t k = 1; k < 64; ++k)
    {
        // c[k] - c[0] over c[64] - c[0] is k/64, within a bin of g_k.
        EXPECT_NEAR(static_cast<int32_t>(lookup.y[k]), static_cast<int32_t>(512 * k), 16) << k;
    }
    EXPECT_EQ(lookup.x[63], 512u * 63);
    EXPECT_EQ(lookup.end, 32767u);

    // Every sample black: the identity, no division by zero.
    std::fill(image.begin(), image.end(), uint16_t{0});
    ka_ltm_equalisation_curve(stats.get(), prev.data(), image.data(), scratch.data(), &lookup, 0, 1.0f, 0.2f, 2.5f, 0);
    EXPECT_EQ(lookup.y[0], 0u);
    EXPECT_NEAR(static_cast<int32_t>(lookup.y[32]), 16384, 1);
}

TEST(LtmCurves, DefogOfAFlatImageFillsEveryBin)
{
    auto stats = MakeLumaStats(Scene::zero, 32, 32);
    std::vector<uint16_t> image(32 * 32, 16000), dark(32 * 32), scratch(32 * 32), prev(65, 0);
    std::vector<float> values(32 * 32);
    ka_ltm_defog_block block = Defaults().defog;
    tme_lookup lookup{};
    // The structure only borrows the three vectors, each with one entry per sample, so they must
    // neither be resized nor go away while it is in use.
    const ka_ltm_defog_buffers buffers{dark.data(), scratch.data(), values.data()};
    ka_ltm_defog_curve(stats.get(), &block, prev.data(), image.data(), &lookup, &buffers, 28106, 1.0f, 0);
    EXPECT_EQ(lookup.index_shift, 9u);
    // The values are read as signed because a curve that dipped below zero would otherwise show up
    // as a very large number and pass.
    for (uint32_t b = 1; b < 64; ++b)
        EXPECT_GE(static_cast<int32_t>(lookup.y[b]), 0) << b;

    // A flat black frame leaves the lookup as it was.
    std::fill(image.begin(), image.end(), uint16_t{0});
    tme_lookup untouched{};
    // An arbitrary mark in a separate lookup: it survives only if the call writes nothing there.
    untouched.y[5] = 1234;
    ka_ltm_defog_curve(stats.get(), &block, prev.data(), image.data(), &untouched, &buffers, 28106, 1.0f, 0);
    EXPECT_EQ(untouched.y[5], 1234u);
}

TEST(LtmCurves, DefogCurveScalesByTheExposureGainInSinglePrecision)
{
    constexpr uint32_t w = 64, h = 16;
    auto stats = MakeLumaStats(Scene::zero, w, h);
    std::vector<uint16_t> image(w * h), dark(w * h), scratch(w * h), prev(65, 0);
    // A ramp across and down the image spreads the samples over many bins. The far corner would
    // reach 34011 and is held at 32767.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            image[y * w + x] = static_cast<uint16_t>(std::min<uint32_t>(x * 512 + y * 97 + 300, 32767));
    std::vector<float> values(w * h);
    const ka_ltm_defog_block block = Defaults().defog;
    const ka_ltm_defog_buffers buffers{dark.data(), scratch.data(), values.data()};
    // Everything but the gain stays the same from call to call, the frame number of 0 included,
    // and each call starts from an empty lookup. Differences between results therefore come from
    // the gain alone.
    auto curve = [&](float e) {
        tme_lookup lookup{};
        ka_ltm_defog_curve(stats.get(), &block, prev.data(), image.data(), &lookup, &buffers, 28106, e, 0);
        return lookup;
    };
    // Without the blend (the first frames) the curve is the unscaled one times E, truncated.
    const tme_lookup unit = curve(1.0f);
    struct Case
    {
        uint32_t bin;
        float e;
        int32_t y;
    };
    std::vector<Case> cases;
    // The search looks for gains at which float and double arithmetic truncate to different
    // integers, since elsewhere the two cannot be told apart. Bins with a value of 0 or less are
    // passed over, as the division by that value needs it positive.
    for (uint32_t b = 1; b < 64 && cases.size() < 8; ++b)
    {
        const auto v = static_cast<int32_t>(unit.y[b]);
        if (v <= 0)
            continue;
        // Just below the E that takes v to a whole number: the single-precision product rounds up to it.
        const size_t before = cases.size();
        for (int32_t target = v / 2; target < v / 2 + 40 && cases.size() < before + 2; ++target)
        {
            // This gain should take v to the target. The loop then walks down through the next
            // smaller floats, where the exact product drops below the target but the float product
            // may still round up to it.
            float e = static_cast<float>(target) / static_cast<float>(v);
            for (int step = 0; step < 4; ++step, e = std::nextafter(e, 0.0f))
            {
                // In such a case the float product truncates to the target and the double one to
                // the number below it. The float result is stored as the expected value.
                const auto single = static_cast<int32_t>(std::trunc(static_cast<float>(v) * e));
                const auto wide = static_cast<int32_t>(std::trunc(static_cast<double>(v) * e));
                if (single != wide)
                {
                    cases.push_back({b, e, single});
                    break;
                }
            }
        }
    }
    // Without a single such gain the loop below would pass without testing anything.
    ASSERT_FALSE(cases.empty());
    for (const Case &c : cases)
        EXPECT_EQ(static_cast<int32_t>(curve(c.e).y[c.bin]), c.y) << "bin " << c.bin << " E " << c.e;
}
