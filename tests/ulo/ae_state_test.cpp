/*
 * Exercises the auto exposure state through its whole life: creation in an arena, tuning updates,
 * choice of exposure parameters, saving and restoring of the flicker history, and the dark-level
 * histories. Tests share a fixture that holds one arena, one tuning and one state; they adjust the
 * tuning, create the state from it, call the library and then read the state's fields directly.
 * The state lives inside the arena, so it has to be released before its arena is replaced or
 * destroyed. Small builders produce parameter sets and serialised containers whose contents can be
 * recognised when they come back.
 */
#include "imath/ka_ulo_history.h"
#include "stats_test_util.h"
#include "ulo/ae/ka_ulo_ae_iris.h"
#include "ulo/ae/ka_ulo_ae_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
struct ArenaDeleter
{
    void operator()(ka_arena *a) const
    {
        ka_arena_destroy(a);
    }
};

// The destructor body runs before the members are destroyed, so the state is released while its
// arena still exists. A test that never creates a state, or whose creation is refused, leaves the
// pointer null, and the release accepts that.
struct AeFixture : ::testing::Test
{
    // Sized for exactly what one state asks for, which is why tests that create a state again take
    // a new arena first.
    std::unique_ptr<ka_arena, ArenaDeleter> arena{ka_arena_create(ka_ulo_ae_get_memory_size())};
    ka_ulo_ae_tuning tuning;
    ka_ulo_ae_state *state = nullptr;

    AeFixture()
    {
        ka_ulo_tuning_defaults_ae(&tuning);
    }
    ~AeFixture() override
    {
        ka_ulo_ae_deinit(state);
    }
    // Overwrites the state pointer without releasing what it held, so a test that already has a
    // state must call ka_ulo_ae_deinit first. A refused creation stores null, which keeps the
    // destructor correct.
    ka_ulo_ae_state *Create(const ka_cmc *cmc = nullptr)
    {
        state = ka_ulo_ae_init(arena.get(), &tuning, cmc, nullptr, nullptr, nullptr, nullptr);
        return state;
    }
};

// The id goes into words[0], which is read back as min_time_us after selection, so a test can tell
// which set was chosen: ParamSet(2) comes back with min_time_us 2.
ka_ulo_ae_param_set ParamSet(uint32_t id)
{
    ka_ulo_ae_param_set p{};
    p.words[0] = id;
    p.words[3] = 1000 * id;
    return p;
}
} // namespace

TEST_F(AeFixture, CreationAndReset)
{
    ASSERT_NE(Create(), nullptr);
    // An upper bound, not an exact size: the state may shrink freely, but growth past this number
    // fails the test.
    EXPECT_LE(ka_ulo_ae_get_memory_size(), 122136u);
    ka_ulo_ae_results *r = state->results;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flicker_mode, 3u);
    EXPECT_EQ(r->num_flashes, 1u);
    for (uint32_t i = 0; i < ka_ulo_ae_max_exposures; ++i)
    {
        EXPECT_EQ(r->exposures[i].exposure_index, i);
        ASSERT_NE(r->exposures[i].exposure, nullptr);
        EXPECT_FLOAT_EQ(state->convergence_tolerance[i], 0.032f);
        EXPECT_FLOAT_EQ(state->distance_prev[i], -1.0f);
        EXPECT_EQ(ka_ulo_history_get_depth(state->total_histories[i]), 34u); // 1 s
        EXPECT_EQ(ka_ulo_history_get_depth(state->aux_histories[i]), 17u);
        EXPECT_EQ(ka_ulo_history_get_depth(state->plan_histories[i]), 3u);
    }
    EXPECT_EQ(state->time_budget_us, 1000000u);
    EXPECT_EQ(state->preflash_reference, 3000000u);
    EXPECT_FLOAT_EQ(state->bracketing_distance, 1000.0f);
    EXPECT_EQ(state->base_iso, 100);
    // Compares addresses, not values: with no ka_cmc passed, the pointer must refer to the default
    // ratios held in the state itself.
    EXPECT_EQ(state->exposure_ratios, &state->default_ratios);
    EXPECT_EQ(ka_ulo_history_get_depth(state->dark_level_histories.first), 34u);
    EXPECT_NE(r->weight_grid->weights, nullptr);
    EXPECT_EQ(r->weight_grid->width, 32);
}

TEST_F(AeFixture, AControllableIrisGetsItsController)
{
    ka_cmc cmc{};
    std::vector<uint8_t> optics(80, 0);
    // cmc only borrows this buffer, so the vector must outlive the calls that take cmc. The
    // pointer is set in every case, so the missing controllers in the last two come from the iris
    // kind and not from absent optics.
    cmc.optomechanics = optics.data();
    const struct
    {
        uint16_t params[4]; // iris kind, then the three iris values
        bool controller;
        // The default position is the third parameter. In both controller rows the lower limit
        // lies 80 below it and the upper limit 150 above: 250 gives 170 and 400, 300 gives 220 and
        // 450.
        int32_t default_position, lower, upper;
    } cases[] = {
        {{1, 1, 250, 1000}, true, 250, 170, 400},
        {{1, 10, 300, 900}, true, 300, 220, 450},
        {{0, 1, 250, 1000}, false, 0, 0, 0},
        {{2, 1, 250, 1000}, false, 0, 0, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.params[0]);
        std::copy(std::begin(c.params), std::end(c.params), cmc.optomechanics_params);
        // Must come before the arena is replaced, because the state's memory belongs to the old
        // arena. On the first pass the state is still null.
        ka_ulo_ae_deinit(state);
        arena.reset(ka_arena_create(ka_ulo_ae_get_memory_size()));
        ASSERT_NE(Create(&cmc), nullptr);
        auto *iris = static_cast<ka_ulo_ae_iris_controller *>(state->iris_controller);
        ASSERT_EQ(iris != nullptr, c.controller);
        if (iris == nullptr)
            continue;
        EXPECT_EQ(iris->default_position, c.default_position);
        EXPECT_EQ(iris->lower_limit, c.lower);
        EXPECT_EQ(iris->upper_limit, c.upper);
        EXPECT_EQ(iris->mode, 3u);
        // A second tuning keeps the one controller the arena has room for.
        ASSERT_EQ(ka_ulo_ae_set_tuning(arena.get(), state, nullptr, &tuning, &cmc), ka_err_none);
        EXPECT_EQ(state->iris_controller, iris);
    }
    ka_ulo_ae_deinit(state);
    // Without this the fixture's destructor would release the same state a second time.
    state = nullptr;
}

TEST_F(AeFixture, RefusedCreation)
{
    tuning.ae_params.ae_present = 0;
    EXPECT_EQ(Create(), nullptr);
    // Restored so that the two refusals below can only come from the null arena and the null
    // tuning.
    tuning.ae_params.ae_present = 1;
    EXPECT_EQ(ka_ulo_ae_init(nullptr, &tuning, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(ka_ulo_ae_init(arena.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    // The fixture's destructor depends on null being accepted, as the state is null at the end of
    // this very test.
    ka_ulo_ae_deinit(nullptr);
}

TEST_F(AeFixture, ConvergenceTimeSetsTheDepth)
{
    tuning.ae_params.convergence_time = 0;
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(ka_ulo_history_get_depth(state->total_histories[0]), 1u);
    EXPECT_EQ(ka_ulo_history_get_depth(state->aux_histories[0]), 5u);
    // Even with a convergence time of zero the dark-level pair keeps room for 8 entries. Its level
    // stays at 0.1 until 8 are present, so a shallower history could never get past that value.
    EXPECT_EQ(ka_ulo_history_get_depth(state->dark_level_histories.first), 8u);
    ka_ulo_ae_set_convergence_time(state, 0.5f);
    // The time is kept in 1/256 second steps: 0.5 * 256 = 128. The call also resizes histories
    // that already exist, here from 1 entry to 17.
    EXPECT_EQ(state->convergence_time_q8, 128);
    EXPECT_EQ(ka_ulo_history_get_depth(state->total_histories[3]), 17u);
    EXPECT_EQ(ka_ulo_history_get_depth(state->target_histories[3]), 17u);
    ka_ulo_ae_set_convergence_time(state, -1.0f); // keeps the current one
    EXPECT_EQ(state->convergence_time_q8, 128);
}

// Five stages are refused both at creation and on a later tuning update. The refused update leaves
// the state usable, since the same state then accepts a table of two stages.
TEST_F(AeFixture, TooManyGainStages)
{
    ka_cmc_gain_stage stages[5]{};
    ka_cmc_gain_stages table{};
    table.num_stages = 5;
    table.stages = stages;
    ka_cmc cmc{};
    cmc.gain_stages = &table;
    EXPECT_EQ(Create(&cmc), nullptr);
    arena.reset(ka_arena_create(ka_ulo_ae_get_memory_size()));
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(ka_ulo_ae_set_tuning(arena.get(), state, nullptr, &tuning, &cmc), ka_err_argument);
    table.num_stages = 2;
    stages[1].stage_kind = ka_cmc_stage_analog;
    stages[0].stage_kind = ka_cmc_stage_digital;
    EXPECT_EQ(ka_ulo_ae_set_tuning(arena.get(), state, nullptr, &tuning, &cmc), ka_err_none);
    // The index array goes from stage kind to table position: analog, looked up in slot 0, sits at
    // position 1 and digital, in slot 1, at position 0. A slot with no stage in the table holds
    // -1.
    EXPECT_EQ(state->gain_stage_index[0], 1);
    EXPECT_EQ(state->gain_stage_index[1], 0);
    EXPECT_EQ(state->gain_stage_index[2], -1);
}

TEST_F(AeFixture, ExposureProgramSelection)
{
    // Two modes of two sets each, exposure by exposure: sets 1 and 2 are the first exposure's of modes 0 and 1,
    // sets 3 and 4 the second exposure's; mode table entries point at the modes.
    tuning.exposure_program.set_count = 2;
    tuning.ae_params.mode_count = 2;
    tuning.exposure_program.sets = {ParamSet(1), ParamSet(2), ParamSet(3), ParamSet(4)};
    tuning.mode_limits = {{10, 20, 30}, {11, 21, 31}};
    // The last number of an entry is the mode plus one, with 0 meaning no mode. Use 1 and key 2
    // hit the second entry, whose 2 selects mode 1: the first exposure takes sets[1], id 2, the
    // second takes sets[1 * 2 + 1], id 4, and the threshold is 11 from mode_limits[1].
    tuning.mode_table = {{5, 5, 0}, {1, 2, 2}};
    ASSERT_NE(Create(), nullptr);
    struct Case
    {
        const char *what;
        uint8_t use, key;
        uint32_t n;
        uint32_t ids[3];
        uint32_t threshold;
        uint32_t high; // the scene hints' high threshold
        uint16_t clip;
    };
    const Case plain[] = {
        {"no match keeps mode 0", 9, 9, 2, {1, 3, 0}, 10, 20, 50},
        {"an entry with index 0 never matches", 5, 5, 2, {1, 3, 0}, 10, 20, 50},
        // Without a clip table the matched mode keeps the default's high threshold.
        {"matched mode", 1, 2, 2, {2, 4, 0}, 11, 20, 50},
        {"extra exposures repeat the mode's first set", 1, 2, 3, {2, 4, 2}, 11, 20, 50},
    };
    const Case clipped[] = {
        {"clip table of mode 0", 9, 9, 1, {1, 0, 0}, 10, 700, 40},
        {"clip table of the matched mode", 1, 2, 1, {2, 0, 0}, 11, 900, 60},
    };
    // Each call starts from zeroed sets, so ids cannot carry over from the case before. The array
    // has three places, which limits n to 3.
    const auto run = [&](const Case &c) {
        ka_ulo_ae_exposure_set sets[3]{};
        ka_ulo_ae_set_exposure_params(&tuning, c.use, c.key, c.n, sets, state);
        for (uint32_t i = 0; i < c.n; ++i)
            EXPECT_EQ(sets[i].min_time_us, c.ids[i]) << c.what << " " << i;
        EXPECT_EQ(state->active_thresholds[0], c.threshold) << c.what;
        EXPECT_EQ(state->active_high_threshold, c.high) << c.what;
        EXPECT_EQ(state->active_clip_limit, c.clip) << c.what;
    };
    for (const Case &c : plain)
        run(c);
    // Changes the tuning in place, so the cases without a clip table have to run before this line.
    // The table is indexed by mode: mode 0 takes 700 and 40, mode 1 takes 900 and 60, while the
    // first threshold still comes from mode_limits.
    tuning.flicker_table = std::vector<ka_ulo_ae_flicker_entry>{{700, 40}, {900, 60}, {0, 0}, {0, 0}};
    for (const Case &c : clipped)
        run(c);
}

// The tuning is left as ka_ulo_tuning_defaults_ae fills it, so these numbers pin the defaults
// themselves; changing a default means changing them here too.
TEST_F(AeFixture, DefaultProgramIsTheTunedSet)
{
    ASSERT_NE(Create(), nullptr);
    ka_ulo_ae_exposure_set set{};
    ka_ulo_ae_set_exposure_params(&tuning, 0, 0, 1, &set, state);
    EXPECT_EQ(set.min_time_us, 66u);
    EXPECT_EQ(set.time_knee_1_us, 10000u);
    EXPECT_EQ(set.max_time_us, 66666u);
    EXPECT_FLOAT_EQ(set.gain_knee_1, 2.0f);
    EXPECT_FLOAT_EQ(set.gain_limits[0].max, 16.0f);
    EXPECT_FLOAT_EQ(set.gain_limits[1].max, 4.0f);
}

namespace
{
// Returns a copy that owns its bytes, so the result stays valid after the container is destroyed
// and a test can alter it.
std::vector<uint8_t> Serialise(ka_mkn *mkn)
{
    const ka_binary_data d = ka_mkn_serialize(mkn, 0);
    const auto *p = static_cast<const uint8_t *>(d.data);
    return std::vector<uint8_t>(p, p + d.size);
}

// An empty vector leaves its record out, so Ulod({}, {}) yields a container with no records at
// all. Record id 6 carries the version and id 5 the flicker history block.
std::vector<uint8_t> Ulod(const std::vector<uint8_t> &version, const std::vector<uint8_t> &block)
{
    std::unique_ptr<ka_mkn, void (*)(ka_mkn *)> mkn(ka_mkn_create(0, 4096, 0), ka_mkn_destroy);
    if (!version.empty())
        ka_mkn_add_record(mkn.get(), ka_mkn_format_bytes, 6, version.data(), version.size(), nullptr);
    if (!block.empty())
        ka_mkn_add_record(mkn.get(), ka_mkn_format_bytes, 5, block.data(), block.size(), nullptr);
    return Serialise(mkn.get());
}

// A well-formed block next to these bytes is restored. With other version bytes the read still
// answers ka_err_none but leaves the history untouched.
const std::vector<uint8_t> kVersion = {0x30, 0x10, 0x14, 0, 0, 0, 0, 0};
} // namespace

// A container without room for a record: the writer answers 4 at the first record that does not fit and writes
// nothing after it; what it held before stays readable.
TEST_F(AeFixture, PersistentBlockInAFullContainer)
{
    ASSERT_NE(Create(), nullptr);
    // A record costs 8 bytes on top of its payload, so the version takes 16 and the 40-byte
    // history 48. The capacities tried are therefore 15, 16, 63 and 64, one byte either side of
    // each record fitting.
    const uint32_t version = 8 + 8, block = 8 + sizeof(ka_ulo_ae_flicker_history);
    struct
    {
        uint32_t capacity;
        ka_err result;
        bool hasVersion, hasBlock;
    } const cases[] = {
        {version - 1, ka_err_nomemory, false, false},
        {version, ka_err_nomemory, true, false},
        {version + block - 1, ka_err_nomemory, true, false},
        {version + block, ka_err_none, true, true},
    };
    for (const auto &c : cases)
    {
        std::unique_ptr<ka_mkn, void (*)(ka_mkn *)> mkn(ka_mkn_create(0, c.capacity, 0), ka_mkn_destroy);
        EXPECT_EQ(ka_ulo_ae_write_ulod(state, mkn.get()), c.result) << c.capacity;
        // A second write replaces in place and answers the same.
        EXPECT_EQ(ka_ulo_ae_write_ulod(state, mkn.get()), c.result) << c.capacity;
        // Presence is checked on the serialised bytes, the form a later reader gets, rather than
        // on the container's own state.
        std::vector<uint8_t> bytes = Serialise(mkn.get());
        const ka_binary_data view{bytes.data(), static_cast<uint32_t>(bytes.size())};
        ka_mkn_record_header v{0, ka_mkn_format_bytes, 0, 6};
        ka_mkn_record_header b{0, ka_mkn_format_bytes, 0, 5};
        EXPECT_EQ(ka_mkn_get_record(&view, nullptr, &v, nullptr) == ka_err_none, c.hasVersion) << c.capacity;
        EXPECT_EQ(ka_mkn_get_record(&view, nullptr, &b, nullptr) == ka_err_none, c.hasBlock) << c.capacity;
    }
}

TEST_F(AeFixture, PersistentBlockRoundTrip)
{
    ASSERT_NE(Create(), nullptr);
    state->flicker_history->count = 31;
    state->flicker_history->elected = 2;
    state->flicker_history->ring[0] = 2;
    state->flicker_history->ring[29] = 1;
    state->flicker_history->last_total = 123456;
    std::unique_ptr<ka_mkn, void (*)(ka_mkn *)> mkn(ka_mkn_create(0, 4096, 0), ka_mkn_destroy);
    EXPECT_EQ(ka_ulo_ae_write_ulod(state, mkn.get()), ka_err_none);
    // A null state or null container counts as nothing to do, not as an error. The bytes are
    // serialised after these calls, so the comparison below also shows that the block already
    // written survives them.
    EXPECT_EQ(ka_ulo_ae_write_ulod(nullptr, mkn.get()), ka_err_none);
    EXPECT_EQ(ka_ulo_ae_write_ulod(state, nullptr), ka_err_none);
    std::vector<uint8_t> bytes = Serialise(mkn.get());
    ka_binary_data view{bytes.data(), static_cast<uint32_t>(bytes.size())};

    // The second state needs its own arena, as the first still occupies the fixture's. It receives
    // the saved bytes at creation, which is where the block is restored.
    std::unique_ptr<ka_arena, ArenaDeleter> second_arena(ka_arena_create(ka_ulo_ae_get_memory_size()));
    ka_ulo_ae_state *second = ka_ulo_ae_init(second_arena.get(), &tuning, nullptr, &view, nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::memcmp(second->flicker_history, state->flicker_history, 40), 0);
    // The restored election replaces the tuned default flicker mode at the next tuning update.
    tuning.ae_params.default_flicker_mode = 1;
    EXPECT_EQ(ka_ulo_ae_set_tuning(second_arena.get(), second, nullptr, &tuning, nullptr), ka_err_none);
    EXPECT_EQ(second->default_flicker_mode, 2u);
    // The fixture does not know this state, so the test releases it here, before second_arena goes
    // out of scope.
    ka_ulo_ae_deinit(second);
}

TEST_F(AeFixture, PersistentBlockRefusals)
{
    ASSERT_NE(Create(), nullptr);
    // Byte 4 is the elected value, byte 10 falls among the ring entries and byte 36 is the lowest
    // byte of last_total. The 0x40 there reads back as last_total 0x40 and serves as the sign that
    // a block was restored.
    std::vector<uint8_t> good(40, 0);
    good[4] = 1;
    good[5] = 1;
    good[36] = 0x40;
    std::vector<uint8_t> bad_ring = good;
    bad_ring[10] = 3;
    std::vector<uint8_t> bad_elected = good;
    bad_elected[4] = 7;
    std::vector<uint8_t> open_vote = good;
    open_vote[4] = 3;
    std::vector<uint8_t> past_open_vote = good;
    past_open_vote[4] = 4;
    struct Case
    {
        const char *what;
        std::vector<uint8_t> bytes;
        // Status and restoration are separate expectations because a block of another version is
        // skipped with ka_err_none.
        ka_err status;
        bool restored;
    };
    const Case cases[] = {
        {"good", Ulod(kVersion, good), ka_err_none, true},
        {"no exposure records", Ulod({}, {}), ka_err_argument, false},
        {"another version", Ulod({1, 2, 3, 4, 0, 0, 0, 0}, good), ka_err_none, false},
        {"39 bytes", Ulod(kVersion, std::vector<uint8_t>(39, 0)), ka_err_corrupted, false},
        {"41 bytes", Ulod(kVersion, std::vector<uint8_t>(41, 0)), ka_err_corrupted, false},
        // Stored values outside the two frequencies are restored as they stand, an open vote (3) among them.
        {"ring entry outside 0 to 2", Ulod(kVersion, bad_ring), ka_err_none, true},
        {"elected value outside 0 to 3", Ulod(kVersion, bad_elected), ka_err_none, true},
        {"elected 3, a vote without a clear winner", Ulod(kVersion, open_vote), ka_err_none, true},
        {"elected 4", Ulod(kVersion, past_open_vote), ka_err_none, true},
        {"not a container", std::vector<uint8_t>(64, 0x5A), ka_err_corrupted, false},
    };
    for (const Case &c : cases)
    {
        // Clears what the previous case restored; otherwise its 0x40 would make a refused block
        // look restored.
        std::memset(state->flicker_history, 0, 40);
        std::vector<uint8_t> bytes = c.bytes;
        ka_binary_data view{bytes.data(), static_cast<uint32_t>(bytes.size())};
        EXPECT_EQ(ka_ulo_ae_read_ulod(&view, state), c.status) << c.what;
        EXPECT_EQ(state->flicker_history->last_total, c.restored ? 0x40u : 0u) << c.what;
    }
    // A container whose checksum no longer matches is refused before any record is read.
    std::vector<uint8_t> damaged = Ulod(kVersion, good);
    damaged.back() ^= 0xFF;
    ka_binary_data view{damaged.data(), static_cast<uint32_t>(damaged.size())};
    EXPECT_EQ(ka_ulo_ae_read_ulod(&view, state), ka_err_corrupted);
    // Unlike the writer, which answers ka_err_none for a null container, the reader reports
    // missing data as corrupted.
    EXPECT_EQ(ka_ulo_ae_read_ulod(nullptr, state), ka_err_corrupted);
}

// The dark-level pair: both histories take the grid's 0.1-percentile level until they hold 8 entries; from then on
// they keep their filtered values unless the hold flag lets a new level in.
TEST_F(AeFixture, DarkLevelPairPushesThePercentileLevelAndBlendsTheTwoMeans)
{
    ASSERT_NE(Create(), nullptr);
    stats_test::StorePtr store(ka_ulo_stats_store_init(nullptr, nullptr, 8, 6, 1, nullptr, nullptr));
    // The 0.1 key is put at index 0, the place in luma_percentiles that the push helper below
    // fills.
    ASSERT_EQ(ka_ulo_tuning_row_insert_key(ka_ulo_stats_store_key_table(store.get()), 0, 0.1f), ka_err_none);
    stats_test::Frame frame(4, 3, 100);
    ka_ulo_statistics *stats = stats_test::Take(store.get(), frame.in);
    ASSERT_NE(stats, nullptr);
    ka_ulo_histogram hist{};
    // A level is the bin divided by the last bin index, 255 here: bin 51 becomes 0.2 and bin 204
    // becomes 0.8.
    hist.num_bins = 256;
    ka_ulo_stats_grid_conversion grid{};
    grid.plain = &hist;
    ka_ulo_ae_dark_histories &pair = state->dark_level_histories;
    uint64_t time = 1000;
    const auto push = [&](float bin, uint8_t hold) {
        grid.luma_percentiles[0] = bin;
        // Time moves forward by 33000 on each push and is never reset; the second pair further
        // down continues from the same counter.
        stats->frame_timestamp = time += 33000;
        ka_ulo_ae_dark_level_push(stats, &grid, &pair, &tuning, hold);
    };
    for (int n = 1; n <= 7; ++n)
    {
        push(51.0f, 0);
        EXPECT_EQ(ka_ulo_history_get_count(pair.first), static_cast<uint32_t>(n));
        EXPECT_EQ(ka_ulo_history_get_count(pair.second), static_cast<uint32_t>(n));
        EXPECT_FLOAT_EQ(ka_ulo_ae_dark_level_get(&pair, 0.5f, 1.0f), 0.1f) << "fewer than 8 entries, n " << n;
    }
    push(51.0f, 0);
    EXPECT_FLOAT_EQ(ka_ulo_ae_dark_level_get(&pair, 0.5f, 1.0f), 0.2f) << "bin 51 of 255";
    float newest = 0.0f;
    // Eight entries and no hold: the filtered value goes in, not the new level.
    push(204.0f, 0);
    ka_ulo_history_get_newest_float(pair.first, &newest);
    EXPECT_FLOAT_EQ(newest, 0.2f);
    EXPECT_FLOAT_EQ(ka_ulo_ae_dark_level_get(&pair, 0.5f, 1.0f), 0.2f);
    // Held: the new level goes in.
    push(204.0f, 1);
    ka_ulo_history_get_newest_float(pair.second, &newest);
    EXPECT_FLOAT_EQ(newest, 0.8f);

    // Two histories of different means: the first up to 0.9, the second from x1, a straight blend between.
    ka_ulo_ae_dark_histories two{};
    // Starting from a pair of null histories, the update creates both. This pair is separate from
    // the one in the state.
    ASSERT_EQ(ka_ulo_ae_dark_histories_update(&two, 8), ka_err_none);
    ASSERT_EQ(ka_ulo_history_get_depth(two.first), 8u);
    const auto fill = [&](float a, float b) {
        // Eight pushes fill both histories to their depth of 8, so a later fill replaces the
        // earlier values completely. Both entries of a round share one timestamp, as only the
        // first push advances the time.
        for (int n = 0; n < 8; ++n)
        {
            ka_ulo_history_push_windowed_float(two.first, &a, time += 1000, 1000000, 8);
            ka_ulo_history_push_windowed_float(two.second, &b, time, 1000000, 8);
        }
    };
    fill(0.2f, 0.6f);
    const struct
    {
        // With x1 = 1.0, x = 0.95 lies halfway between 0.9 and x1, giving 0.2 + 0.5 * (0.6 - 0.2)
        // = 0.4. With x1 = 0.9 there is no span to blend over, so the level steps: 0.9 still gives
        // the first mean and 0.91 gives the second.
        float x, x1, level;
    } cases[] = {
        {0.5f, 1.0f, 0.2f}, {0.9f, 1.0f, 0.2f},  {0.95f, 1.0f, 0.4f}, {1.0f, 1.0f, 0.6f},
        {1.5f, 1.0f, 0.6f}, {0.91f, 0.9f, 0.6f}, {0.9f, 0.9f, 0.2f},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(ka_ulo_ae_dark_level_get(&two, c.x, c.x1), c.level, 1e-5f) << c.x << " " << c.x1;
    fill(0.02f, 0.05f);
    EXPECT_FLOAT_EQ(ka_ulo_ae_dark_level_get(&two, 0.5f, 1.0f), 0.1f) << "never below 0.1";
    // A resize keeps the entries; destroying leaves nothing behind.
    ASSERT_EQ(ka_ulo_ae_dark_histories_update(&two, 12), ka_err_none);
    EXPECT_EQ(ka_ulo_history_get_depth(two.second), 12u);
    EXPECT_EQ(ka_ulo_history_get_count(two.second), 8u);
    // The pair is a local that no state owns, so the test must release it. Both pointers become
    // null, and the getter then answers 0.1 as it does for too few entries.
    ka_ulo_ae_dark_histories_destroy(&two);
    EXPECT_EQ(two.first, nullptr);
    EXPECT_EQ(two.second, nullptr);
    EXPECT_FLOAT_EQ(ka_ulo_ae_dark_level_get(&two, 0.5f, 1.0f), 0.1f);
    EXPECT_EQ(ka_ulo_ae_dark_histories_update(nullptr, 8), ka_err_argument);
    ka_ulo_ae_dark_histories_destroy(nullptr);
}
