// Malformed buffers, one table per decoder: the caller's structures keep their bytes, a null reference stays
// null and the decoder answers 8.
#include "stats_test_util.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace stats_test;

// The context has room for 24 x 16 = 384 cells, and Outputs sizes its arrays by the same product.
// The 20 x 20 and 25 x 16 damages (400 cells each) rely on it, so larger constants here could make
// those cases fit.
constexpr uint32_t kGridW = 24, kGridH = 16;
constexpr uint8_t kFill = 0xA5;

// The caller's own structures, every byte of them and of their arrays filled with the pattern.
struct Outputs
{
    // One block backs the arrays of all the structures. The grids and histograms take 3072 + 3840
    // + 768 + 12288 = 19968 bytes, which leaves 45568 for motion entries, or 2278 of 20 bytes.
    // Nothing checks the sum, so larger grids need a larger block.
    std::vector<uint8_t> arrays = std::vector<uint8_t>(64 * 1024, kFill);
    ka_isp_vyr_af_grid af;
    ka_isp_vyr_rgbs_grid rgbs[2];
    ka_isp_vyr_ir_grid ir;
    ka_isp_vyr_histogram_set histograms[2];
    ka_isp_vyr_motion_vectors motion;

    Outputs()
    {
        // The fill comes before the pointers are set below, because it covers the pointer members
        // as well.
        std::memset(&af, kFill, sizeof af);
        std::memset(rgbs, kFill, sizeof rgbs);
        std::memset(&ir, kFill, sizeof ir);
        std::memset(histograms, kFill, sizeof histograms);
        std::memset(&motion, kFill, sizeof motion);
        uint8_t *at = arrays.data();
        // Hands out consecutive slices of arrays. The structures keep raw pointers into that
        // vector, so it must not be resized, and a copied Outputs would still point at the
        // original's arrays.
        auto take = [&](size_t bytes) {
            uint8_t *p = at;
            at += bytes;
            return p;
        };
        const size_t cells = kGridW * kGridH;
        af.filter_1 = reinterpret_cast<uint32_t *>(take(4 * cells));
        af.filter_2 = reinterpret_cast<uint32_t *>(take(4 * cells));
        for (auto &g : rgbs)
            g.cells = reinterpret_cast<ka_isp_vyr_rgbs_cell *>(take(5 * cells));
        ir.cells = reinterpret_cast<uint16_t *>(take(2 * cells));
        for (auto &h : histograms)
            for (uint32_t **t : {&h.bins_0, &h.bins_1, &h.bins_2, &h.bins_sum, &h.bins_sum_copy, &h.bins_3})
                *t = reinterpret_cast<uint32_t *>(take(1024));
        motion.entries = reinterpret_cast<ka_isp_vyr_motion_vector *>(take(20 * ka_isp_vyr_motion_vector_room));
    }
    // Snapshot of the arrays followed by the raw structures, so a redirected pointer shows up as
    // well as a changed cell. Compare snapshots of the same object: the pointers differ between
    // two objects.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out(arrays);
        auto add = [&](const void *p, size_t n) {
            const uint8_t *b = static_cast<const uint8_t *>(p);
            out.insert(out.end(), b, b + n);
        };
        add(&af, sizeof af);
        add(rgbs, sizeof rgbs);
        add(&ir, sizeof ir);
        add(histograms, sizeof histograms);
        add(&motion, sizeof motion);
        return out;
    }
};

// Pairs a record id with its decoder. run decodes the same buffer twice, first into the caller's
// structures and then into null references, and sets null_kept if the latter are still null. When
// the two answers differ it returns ka_err_end, which the test does not expect, so a single check
// covers both calls.
struct Decoder
{
    uint32_t id;
    // Decodes into the caller's structures (own) or into null references, which must stay null on failure.
    std::function<ka_err(ka_isp_vyr_context *, const ka_binary_data *, Outputs *, bool *null_kept)> run;
};

Decoder Decoders(uint32_t id)
{
    switch (id)
    {
    case 101:
        return {id, [](ka_isp_vyr_context *c, const ka_binary_data *d, Outputs *o, bool *kept) {
                    ka_isp_vyr_af_grid *own = &o->af, *none = nullptr;
                    const ka_err r = ka_isp_vyr_convert_filter_response_grid(c, d, &own);
                    // The null reference goes in by address, since a decoder may put a structure
                    // of its own there on success. That is why kept matters for damaged buffers
                    // alone.
                    const ka_err r2 = ka_isp_vyr_convert_filter_response_grid(c, d, &none);
                    *kept = none == nullptr;
                    return r == r2 ? r : ka_err_end;
                }};
    case 102:
        return {id, [](ka_isp_vyr_context *c, const ka_binary_data *d, Outputs *o, bool *kept) {
                    ka_isp_vyr_rgbs_grid *own[2] = {&o->rgbs[0], &o->rgbs[1]}, *none[2] = {};
                    ka_isp_vyr_ir_grid *ir = &o->ir, *ir_none = nullptr;
                    const ka_err r = ka_isp_vyr_convert_rgbs_grid_ir(c, d, nullptr, nullptr, own, &ir);
                    const ka_err r2 = ka_isp_vyr_convert_rgbs_grid_ir(c, d, nullptr, nullptr, none, &ir_none);
                    *kept = none[0] == nullptr && none[1] == nullptr && ir_none == nullptr;
                    return r == r2 ? r : ka_err_end;
                }};
    case 103:
        return {id, [](ka_isp_vyr_context *c, const ka_binary_data *d, Outputs *o, bool *kept) {
                    ka_isp_vyr_histogram_set *own[2] = {&o->histograms[0], &o->histograms[1]}, *none[2] = {};
                    const ka_err r = ka_isp_vyr_convert_histograms(c, d, own);
                    const ka_err r2 = ka_isp_vyr_convert_histograms(c, d, none);
                    *kept = none[0] == nullptr && none[1] == nullptr;
                    return r == r2 ? r : ka_err_end;
                }};
    default:
        return {id, [](ka_isp_vyr_context *c, const ka_binary_data *d, Outputs *o, bool *kept) {
                    ka_isp_vyr_motion_vectors *own = &o->motion, *none = nullptr;
                    const ka_err r = ka_isp_vyr_convert_stats_104(c, d, 640, 480, &own);
                    const ka_err r2 = ka_isp_vyr_convert_stats_104(c, d, 640, 480, &none);
                    *kept = none == nullptr;
                    return r == r2 ? r : ka_err_end;
                }};
    }
}

// One way to spoil a good buffer. apply may edit the bytes in place, or the pointer and size in
// ka_binary_data, but must not resize the vector: the data pointer was taken earlier and a
// reallocation would leave it dangling.
struct Damage
{
    const char *name;
    uint32_t id; // 0: every decoder
    // Damages the buffer; the record of the decoder's kind starts at `at`.
    std::function<void(std::vector<uint8_t> &, size_t at, ka_binary_data *)> apply;
};

// Overwrites the two words behind the 8-byte record header (id at 0, size at 4). For the grids
// they are width and height; in the motion record they belong to region 0, and region 1 has the
// next two.
void Dims(std::vector<uint8_t> &b, size_t at, uint32_t w, uint32_t h)
{
    Put32(b, at + 8, w);
    Put32(b, at + 12, h);
}

// A function-local static, because Cases() needs the table while the suite is being registered and
// the test body keeps a reference into it.
const std::vector<Damage> &Damages()
{
    // The numbers aim at separate checks. 65536 x 65536 is 2^32, which becomes 0 in 32 bits and
    // would pass a limit computed at that width. 65536 x 0 has no cells, so a cell count cannot
    // refuse it and the width itself must. first_size_below_8 writes at offset 4 of the buffer,
    // not of the record: a bad first size ends the walk for whatever follows. record_past_the_end
    // leaves the record alone and ends the buffer one byte before the record does.
    static const std::vector<Damage> damages = {
        {"no_data", 0, [](auto &, size_t, ka_binary_data *d) { d->data = nullptr; }},
        {"size_0", 0, [](auto &, size_t, ka_binary_data *d) { d->size = 0; }},
        {"first_size_below_8", 0, [](auto &b, size_t, ka_binary_data *) { Put32(b, 4, 7); }},
        {"size_one_byte_more", 0, [](auto &b, size_t at, ka_binary_data *) { Put32(b, at + 4, Get32(b, at + 4) + 1); }},
        {"size_one_byte_less", 0, [](auto &b, size_t at, ka_binary_data *) { Put32(b, at + 4, Get32(b, at + 4) - 1); }},
        {"record_past_the_end", 0,
         [](auto &b, size_t at, ka_binary_data *d) { d->size = static_cast<uint32_t>(at + Get32(b, at + 4) - 1); }},
        {"af_more_cells_than_the_record", 101, [](auto &b, size_t at, ka_binary_data *) { Dims(b, at, 33, 32); }},
        {"af_more_cells_than_the_context", 101, [](auto &b, size_t at, ka_binary_data *) { Dims(b, at, 20, 20); }},
        {"af_cells_wrap_32_bits", 101, [](auto &b, size_t at, ka_binary_data *) { Dims(b, at, 65536, 65536); }},
        {"rgbs_more_cells_than_the_record", 102, [](auto &b, size_t at, ka_binary_data *) { Dims(b, at, 100, 70); }},
        {"rgbs_more_cells_than_the_context", 102, [](auto &b, size_t at, ka_binary_data *) { Dims(b, at, 25, 16); }},
        {"rgbs_cells_wrap_32_bits", 102, [](auto &b, size_t at, ka_binary_data *) { Dims(b, at, 65536, 65536); }},
        {"rgbs_wider_than_16_bits", 102, [](auto &b, size_t at, ka_binary_data *) { Dims(b, at, 65536, 0); }},
        {"motion_region_0_past_its_room", 104, [](auto &b, size_t at, ka_binary_data *) { Dims(b, at, 155, 1); }},
        {"motion_region_1_past_its_room", 104,
         [](auto &b, size_t at, ka_binary_data *) {
             Put32(b, at + 16, 11);
             Put32(b, at + 20, 11);
         }},
    };
    return damages;
}

// A generated buffer whose grids fit the context.
sim::GeneratedStats SmallStats()
{
    sim::StatsOptions o;
    o.rgbs_width = kGridW;
    o.rgbs_height = kGridH;
    o.af_width = 16;
    o.af_height = 12;
    return Generate(sim::GrbgLayout(), 1.0, o);
}

struct MalformedCase
{
    uint32_t id;
    size_t damage;
};

class MalformedStats : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(MalformedStats, LeavesOutputsAsTheyWere)
{
    const Decoder decoder = Decoders(GetParam().id);
    const Damage &damage = Damages()[GetParam().damage];
    Cmc cmc;
    Context ctx = Create(&cmc.cmc, kGridW, kGridH);
    sim::GeneratedStats g = SmallStats();
    size_t at = 0;
    // Without a record of this id, at would stay 0 and the damage would hit the first record. The
    // control decode below stops the test before that.
    for (const auto &[id, offset] : g.records)
        if (id == decoder.id)
            at = offset;
    {
        // The undamaged buffer decodes.
        Outputs out;
        // The control run has its own Outputs because a successful decode writes into it. kept is
        // not checked, as null references may be filled on success.
        bool kept = false;
        ka_binary_data data = Data(g);
        ASSERT_EQ(decoder.run(ctx.get(), &data, &out, &kept), ka_err_none);
    }
    ka_binary_data data = Data(g);
    damage.apply(g.buffer, at, &data);
    Outputs out;
    const std::vector<uint8_t> before = out.Bytes();
    bool kept = false;
    EXPECT_EQ(decoder.run(ctx.get(), &data, &out, &kept), ka_err_corrupted);
    EXPECT_TRUE(kept) << "a null reference stays null";
    EXPECT_TRUE(out.Bytes() == before) << "the caller's structures keep every byte";
}

// Crosses the four ids with the damages that apply to them. Six apply to each id, three more to
// 101, four to 102 and two to 104, so 9 + 10 + 6 + 8 = 33 cases.
std::vector<MalformedCase> Cases()
{
    std::vector<MalformedCase> cases;
    for (uint32_t id : {101u, 102u, 103u, 104u})
        for (size_t d = 0; d < Damages().size(); ++d)
            if (Damages()[d].id == 0 || Damages()[d].id == id)
                cases.push_back({id, d});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Tables, MalformedStats, ::testing::ValuesIn(Cases()), [](const auto &info) {
    return std::to_string(info.param.id) + "_" + Damages()[info.param.damage].name;
});

TEST(MalformedStats, MissingArguments)
{
    Cmc cmc;
    Context ctx = Create(&cmc.cmc, kGridW, kGridH);
    sim::GeneratedStats g = SmallStats();
    ka_binary_data data = Data(g);
    ka_isp_vyr_af_grid *af = nullptr;
    ka_isp_vyr_rgbs_grid *rgbs[2] = {};
    ka_isp_vyr_histogram_set *sets[2] = {};
    ka_isp_vyr_motion_vectors *list = nullptr;
    EXPECT_EQ(ka_isp_vyr_convert_filter_response_grid(nullptr, &data, &af), ka_err_corrupted);
    EXPECT_EQ(ka_isp_vyr_convert_filter_response_grid(ctx.get(), nullptr, &af), ka_err_corrupted);
    EXPECT_EQ(ka_isp_vyr_convert_filter_response_grid(ctx.get(), &data, nullptr), ka_err_corrupted);
    EXPECT_EQ(ka_isp_vyr_convert_rgbs_grid(ctx.get(), &data, nullptr), ka_err_corrupted);
    EXPECT_EQ(ka_isp_vyr_convert_histograms(ctx.get(), &data, nullptr), ka_err_corrupted);
    EXPECT_EQ(ka_isp_vyr_convert_stats_104(ctx.get(), &data, 640, 480, nullptr), ka_err_corrupted);
    EXPECT_EQ(ka_isp_vyr_convert_stats_104(ctx.get(), &data, 3, 480, &list), ka_err_corrupted);
    EXPECT_EQ(list, nullptr);
    int reserved = 0;
    // A non-null reserved pointer is told apart from the refusals above by ka_err_argument.
    EXPECT_EQ(ka_isp_vyr_convert_rgbs_grid_ir(ctx.get(), &data, nullptr, &reserved, rgbs, nullptr), ka_err_argument);
    EXPECT_EQ(rgbs[0], nullptr);
    // A context whose work area could not be had: every decoder refuses.
    ka_isp_vyr_stats_state *stats = ctx->stats_state;
    ctx->stats_state = nullptr;
    EXPECT_EQ(ka_isp_vyr_convert_histograms(ctx.get(), &data, sets), ka_err_corrupted);
    EXPECT_EQ(ka_isp_vyr_convert_rgbs_grid(ctx.get(), &data, rgbs), ka_err_corrupted);
    ctx->stats_state = stats;
    // A 4 x 4 pattern with a single exposure has no second default structure.
    Cmc dual(kGrbg, kDualSetPattern);
    Context single = Create(&dual.cmc, kGridW, kGridH, 1, 1);
    // Both references are null, so the decoder has to supply two structures. The second cannot be
    // had, and then the first must not be handed out either.
    EXPECT_EQ(ka_isp_vyr_convert_histograms(single.get(), &data, sets), ka_err_corrupted);
    EXPECT_EQ(sets[0], nullptr);
}
} // namespace
