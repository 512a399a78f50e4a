// The main path's results to the bit, on the simulated shaking camera with 5,000 matches and the full rotation
// search: the digest of every frame's image transformation, rotation vector, orientation and scale. A faster
// search or fit that changes any of them by one unit in the last place fails here.
#include "dvs_fixture.h"
#include "tests/result_digest.h"

#include "sim/motion/sim_motion.h"

#include <cstdint>
#include <filesystem>

namespace
{
struct PinCase
{
    const char *name;
    uint32_t use_case;
    uint32_t features;
    uint32_t iterations;
    uint64_t digest;
};

// Hands the camera's frame f to the library and runs its main path; false when either step fails.
bool RunFrame(ka_dvs_state *raw, sim_motion::ShakeCamera &camera, uint32_t f)
{
    std::vector<ka_dvs_motion_vector> v = camera.Vectors(f);
    ka_dvs_motion_vectors mv{v.size(), v.data()};
    return ka_dvs_set_statistics(raw, &mv, nullptr, nullptr, nullptr, camera.FrameStart(f), camera.FrameEnd(f)) ==
               ka_err_none &&
           ka_dvs_execute(raw, 0) == ka_err_none;
}

uint64_t RunPinned(const PinCase &c, uint32_t threads = 1)
{
    sim_motion::ShakeConfig sc;
    sc.features = c.features;
    sim_motion::ShakeCamera camera(sc);
    ka_dvs_state *raw = nullptr;
    EXPECT_EQ(ka_dvs_init(&raw, nullptr, nullptr), ka_err_none);
    dvs_test::State state(raw);
    ka_dvs_config_params config = sim_motion::StreamConfig(c.use_case);
    EXPECT_EQ(ka_dvs_config(raw, &config, 1.0f), ka_err_none);
    raw->ransac_iterations = c.iterations;
    raw->search_threads = threads;
    ResultDigest d;
    for (uint32_t f = 0; f < 24; ++f)
    {
        EXPECT_TRUE(RunFrame(raw, camera, f));
        ka_dvs_image_transformation t{};
        EXPECT_EQ(ka_dvs_get_image_transformation(raw, &t), ka_err_none);
        d.Add(&t, sizeof(t));
        d.Add(raw->rotation_vector, sizeof(raw->rotation_vector));
        d.Add(raw->q_orientation, sizeof(raw->q_orientation));
        d.Add(&raw->scale_estimate, sizeof(raw->scale_estimate));
        d.Add(&raw->motion.translation_x, sizeof(float));
        d.Add(&raw->motion.translation_y, sizeof(float));
    }
    return d.h;
}
} // namespace

TEST(DvsPinned, MainPathResultsAreUnchangedToTheBit)
{
    // Few matches (below the full-confidence count), many, and searches of one, eight and nine hypotheses (the
    // search scores them in groups of eight), and searches longer than the 1,024 hypotheses drawn at a time.
    const PinCase cases[] = {
        {"rotation and translation, 5000 matches", 4, 5000, 1000, 0x36576aa418a5d5d5ull},
        {"rotation and translation, 30 matches", 4, 30, 1000, 0x09f76bc0c1f1aaf4ull},
        {"line fit and rotation, 3000 matches", 100, 3000, 1000, 0xbc53e557b6084a58ull},
        {"rotation and translation, one hypothesis", 4, 800, 1, 0xf1c8747037794d34ull},
        {"rotation and translation, eight hypotheses", 4, 800, 8, 0x1731bd1b69fc0c95ull},
        {"rotation and translation, nine hypotheses", 4, 800, 9, 0xe0f52ec42683fe09ull},
        {"rotation only, 2000 matches", 300, 2000, 1000, 0xab93f8586aea2663ull},
        {"hypotheses in three chunks", 4, 1500, 2500, 0xfdf1974c4475dc02ull},
        {"one hypothesis past a chunk", 4, 600, 1025, 0x7d1a70fae7691116ull},
    };
    for (const PinCase &c : cases)
    {
        const uint64_t got = RunPinned(c);
        EXPECT_EQ(got, c.digest) << c.name;
    }
}

// The search scores on 0 to 9 threads (0 and 1: the calling thread) give the one thread's results to the bit; a
// state starts on one thread.
TEST(DvsPinned, SearchThreadsDoNotChangeTheResults)
{
    ka_dvs_state *raw = nullptr;
    ASSERT_EQ(ka_dvs_init(&raw, nullptr, nullptr), ka_err_none);
    dvs_test::State state(raw);
    EXPECT_EQ(raw->search_threads, 1u);
    const PinCase c = {"rotation and translation, 800 matches", 4, 800, 1000, 0};
    const uint64_t one = RunPinned(c, 1);
    for (uint32_t threads = 0; threads <= 9; ++threads)
        EXPECT_EQ(RunPinned(c, threads), one) << threads << " threads";
}

namespace
{
// Threads of this process, from its task list.
uint32_t ProcessThreads()
{
    uint32_t n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
    {
        (void)entry;
        ++n;
    }
    return n;
}
} // namespace

// A search on n threads keeps n - 1 threads beside the caller's from frame to frame (none started per frame), makes
// them again when the number changes and stops them with the state.
TEST(DvsPinned, SearchThreadsAreKeptFromFrameToFrame)
{
    sim_motion::ShakeConfig sc;
    sc.features = 800;
    sim_motion::ShakeCamera camera(sc);
    const uint32_t before = ProcessThreads();
    ka_dvs_state *raw = nullptr;
    ASSERT_EQ(ka_dvs_init(&raw, nullptr, nullptr), ka_err_none);
    ka_dvs_config_params config = sim_motion::StreamConfig(4);
    ASSERT_EQ(ka_dvs_config(raw, &config, 1.0f), ka_err_none);
    raw->ransac_iterations = 1000;
    struct Step
    {
        uint32_t threads;
        uint32_t frames;
        uint32_t kept; // threads beside the caller's after the step
    };
    const Step steps[] = {{1, 2, 0}, {4, 3, 3}, {4, 3, 3}, {2, 2, 1}, {1, 2, 1}};
    uint32_t f = 0;
    for (const Step &step : steps)
    {
        raw->search_threads = step.threads;
        for (uint32_t i = 0; i < step.frames; ++i, ++f)
        {
            ASSERT_TRUE(RunFrame(raw, camera, f));
            EXPECT_EQ(ProcessThreads(), before + step.kept) << step.threads << " threads, frame " << f;
        }
    }
    ka_dvs_deinit(raw);
    EXPECT_EQ(ProcessThreads(), before);
}

// The morph tables (fine and coarse grids in fixed point) of the main path to the bit, at the working sizes and at
// twice them on each side (four times the mesh), over frames of the shaking camera.
TEST(DvsPinned, MorphTablesAreUnchangedToTheBit)
{
    struct MorphCase
    {
        int32_t scale;
        uint64_t digest;
    };
    const MorphCase cases[] = {{1, 0x6c33f276296e8d90ull}, {2, 0xd5556b67a4f42ca9ull}};
    for (const MorphCase &c : cases)
    {
        sim_motion::ShakeConfig sc;
        sc.features = 800;
        sc.in_width *= c.scale;
        sc.in_height *= c.scale;
        sc.shake_px *= c.scale;
        sim_motion::ShakeCamera camera(sc);
        ka_dvs_state *raw = nullptr;
        ASSERT_EQ(ka_dvs_init(&raw, nullptr, nullptr), ka_err_none);
        dvs_test::State state(raw);
        ka_dvs_config_params config = sim_motion::StreamConfig(4);
        config.in_width *= static_cast<uint32_t>(c.scale);
        config.in_height *= static_cast<uint32_t>(c.scale);
        config.out_width *= static_cast<uint32_t>(c.scale);
        config.out_height *= static_cast<uint32_t>(c.scale);
        config.envelope_x *= c.scale;
        config.envelope_y *= c.scale;
        config.input_window.width *= c.scale;
        config.input_window.height *= c.scale;
        ASSERT_EQ(ka_dvs_config(raw, &config, 1.0f), ka_err_none);
        raw->ransac_iterations = 200;
        ka_dvs_morph_table *table = nullptr;
        ASSERT_EQ(ka_dvs_allocate_morph_table(raw, &table), ka_err_none);
        ResultDigest d;
        for (uint32_t f = 0; f < 12; ++f)
        {
            ASSERT_TRUE(RunFrame(raw, camera, f));
            ASSERT_EQ(ka_dvs_get_morph_table(raw, table), ka_err_none);
            d.Add(table->fine_x, sizeof(int32_t) * table->fine_width * table->fine_height);
            d.Add(table->fine_y, sizeof(int32_t) * table->fine_width * table->fine_height);
            d.Add(table->coarse_x, sizeof(int32_t) * table->coarse_width * table->coarse_height);
            d.Add(table->coarse_y, sizeof(int32_t) * table->coarse_width * table->coarse_height);
            d.Add(&table->updated, sizeof(table->updated));
        }
        ka_dvs_free_morph_table(table);
        EXPECT_EQ(d.h, c.digest) << "scale " << c.scale << ": 0x" << std::hex << d.h;
    }
}
