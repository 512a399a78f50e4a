// What the statistics store takes from its tuning: the characterisation's colour-matrix records for the maker
// note, the light table with its per-light values, the shading adaptor's refinement object, and the blends of the
// characterisation's matrices.
#include "stats_test_util.h"
#include "tuning_test_util.h"

#include <cstring>

namespace
{
using MknOwner = std::unique_ptr<ka_mkn, FreeWith<ka_mkn_destroy>>;

// Payload of (format, id) in a container as floats; empty when absent.
std::vector<float> Floats(ka_mkn *mkn, uint16_t id)
{
    // The record is read in two steps: the first call has no destination and leaves the payload's
    // size in query, which then sizes the vector for the second call.
    ka_binary_data view = ka_mkn_serialize(mkn, 0);
    ka_mkn_record_header query{0, ka_mkn_format_f32, 0, id};
    if (ka_mkn_get_record(&view, nullptr, &query, nullptr) != 0)
        return {};
    std::vector<float> v(query.size / 4);
    ka_mkn_get_record(&view, nullptr, &query, v.data());
    return v;
}

void PutU32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    // A byte copy works at offsets that are not a multiple of four, such as the matrix entries
    // that start at byte 10.
    std::memcpy(b.data() + at, &v, 4);
}

// A characterisation with two lights: record 15's chromaticities (a, b and c, d over 256), record 18's
// descriptors (ids 7 and 9) with a first matrix of 2.0 on the diagonal and a second of light + 1, and record
// 27's per-light values (0.5 for id 9, 0.25 for id 7).
struct TwoLightModule
{
    std::vector<uint8_t> sources = std::vector<uint8_t>(12 + 3 * 16, 0);
    // Ten bytes of head, then 84 per light: the id at 0, the first matrix at 12 and the second at
    // 48, each of nine 32-bit values.
    std::vector<uint8_t> matrices = std::vector<uint8_t>(10 + 2 * 84, 0);
    uint8_t descriptors[2][20] = {};
    ka_cmc_light_grid lights[2] = {};
    std::vector<uint8_t> tail = std::vector<uint8_t>(32, 0);
    ka_cmc_light_grids grids{};
    ka_cmc cmc{};
    ka_ulo_tuning tuning;

    TwoLightModule()
    {
        sources[8] = 2;
        // Over 256 these are (1.0, 2.0) for light 0 and (3.0, 1.0) for light 1.
        const uint16_t chroma[2][2] = {{256, 512}, {768, 256}};
        std::memcpy(sources.data() + 12, chroma[0], 4);
        std::memcpy(sources.data() + 20, chroma[1], 4);
        matrices[8] = 2;
        const uint32_t ids[2] = {7, 9};
        for (uint32_t k = 0; k < 2; ++k)
        {
            const size_t e = 10 + 84 * k;
            PutU32(matrices, e, ids[k]);
            for (int i = 0; i < 3; ++i)
            {
                // Values are in 1/65536. A step of 16 bytes is four values, so i = 0, 1, 2 reaches
                // elements 0, 4 and 8, the diagonal.
                PutU32(matrices, e + 12 + 16 * i, 2 * 65536);
                PutU32(matrices, e + 48 + 16 * i, (k + 1) * 65536);
            }
            // The ids go in reversed, so lights[0] carries 9 and lights[1] carries 7. Pairing
            // values with lights by position instead of by id would swap them and show in the
            // tests.
            std::memcpy(descriptors[1 - k], &ids[k], 4);
            lights[k].descriptor = descriptors[k];
        }
        const float values[2] = {0.5f, 0.25f}; // record 27 lists id 9 first
        std::memcpy(tail.data(), &values[0], 4);
        // Values lie 16 bytes apart in the tail, in the order of lights.
        std::memcpy(tail.data() + 16, &values[1], 4);
        grids.num_lights = 2;
        grids.lights = lights;
        grids.tail = tail.data();
        // These pointers reach into the vectors' storage, so the vectors must not be resized from
        // here on.
        cmc.light_sources = sources.data();
        cmc.light_chromaticity = sources.data() + 12;
        cmc.color_matrices = matrices.data();
        cmc.color_matrix_entries = matrices.data() + 10;
        cmc.light_grids = &grids;
        tuning.cmc = &cmc;
    }
    ~TwoLightModule()
    {
        // Detaches the member cmc before tuning is destroyed.
        tuning.cmc = nullptr;
    }
    // A copy's pointers would still lead to the source object's buffers.
    TwoLightModule(const TwoLightModule &) = delete;
    TwoLightModule &operator=(const TwoLightModule &) = delete;
};
} // namespace

TEST(StatsTuning, CharacterisationMatricesGoToTheMakerNote)
{
    TwoLightModule m;
    MknOwner mkn(ka_mkn_create(0, 1 << 16, 0));
    // No frame is converted in this test: the records are expected in the container as soon as the
    // store is made.
    StorePtr s(ka_ulo_stats_store_init(nullptr, &m.tuning, 4, 3, 1, mkn.get(), nullptr));
    ASSERT_NE(s, nullptr);
    // Record 122 holds the second matrix of each light, two lights of nine floats. Element 9 + 8
    // is the last diagonal value of light 1, which is 2.0.
    const std::vector<float> second = Floats(mkn.get(), 122);
    ASSERT_EQ(second.size(), 18u);
    EXPECT_FLOAT_EQ(second[0], 1.0f);
    EXPECT_FLOAT_EQ(second[1], 0.0f);
    EXPECT_FLOAT_EQ(second[9 + 8], 2.0f);
    // Record 167 holds the first matrices; element 4 is the centre of light 0's diagonal.
    const std::vector<float> first = Floats(mkn.get(), 167);
    ASSERT_EQ(first.size(), 18u);
    EXPECT_FLOAT_EQ(first[4], 2.0f);
    EXPECT_TRUE(Floats(mkn.get(), 168).empty()); // no record 264
}

// Checks the order of the written matrices: for each entry its main matrix, then its sectors. As
// every input value encodes its entry and position, a swapped or shifted block changes an expected
// number.
TEST(StatsTuning, TuningMatricesWithTheirSectorsGoToTheMakerNote)
{
    // Record 264 of version 102: two entries with two sectors each, every value its own position.
    ka_ulo_ccm_tuning ccm;
    ccm.sector_count = 2;
    ccm.entry_header_size = 24;
    // A header of 24 bytes and three matrices of 36 (one main, two sectors) make 132. Entry 1
    // therefore starts at 24 + 132 = 156 and ends at 288, the size of the record.
    const uint32_t entry = 24 + 36 * 3;
    ccm.ccm_record.assign(16 + 8 + 2 * entry, 0);
    for (uint32_t e = 0; e < 2; ++e)
    {
        ka_ulo_ccm_entry x{};
        x.header_offset = 24 + e * entry;
        for (uint32_t i = 0; i < 9; ++i)
        {
            const float v = static_cast<float>(100 * e + i);
            // Copies the float's bits, not its converted value. The main matrix goes only into the
            // parsed entry and its place in the raw record stays zero, so the checks below also
            // show which of the two is read.
            std::memcpy(&x.matrix[i], &v, 4);
        }
        x.sectors_offset = x.header_offset + 24 + 36;
        for (uint32_t k = 0; k < 18; ++k)
        {
            const float v = static_cast<float>(100 * e + 10 + k);
            std::memcpy(ccm.ccm_record.data() + x.sectors_offset + 4 * k, &v, 4);
        }
        ccm.ccm_entries.push_back(x);
    }
    ka_ulo_tuning_records records{};
    records.ccm = ccm;
    ka_ulo_tuning tuning;
    tuning.records = &records;
    MknOwner mkn(ka_mkn_create(0, 1 << 16, 0));
    StorePtr s(ka_ulo_stats_store_init(nullptr, &tuning, 4, 3, 1, mkn.get(), nullptr));
    ASSERT_NE(s, nullptr);
    const std::vector<float> v = Floats(mkn.get(), 168);
    // Entry 1 starts at 27 and its sectors at 36, so element 53 is sector value 17: 100 + 10 + 17
    // = 127.
    ASSERT_EQ(v.size(), 2u * 3u * 9u);
    EXPECT_FLOAT_EQ(v[8], 8.0f);    // entry 0, main matrix
    EXPECT_FLOAT_EQ(v[9], 10.0f);   // entry 0, first sector
    EXPECT_FLOAT_EQ(v[27], 100.0f); // entry 1, main matrix
    EXPECT_FLOAT_EQ(v[53], 127.0f); // entry 1, last value of its second sector
    // records is a local object, so it is detached before tuning is destroyed.
    tuning.records = nullptr;
}

TEST(StatsTuning, LightTableTakesEachLightsValueById)
{
    TwoLightModule m;
    StorePtr s(ka_ulo_stats_store_init(nullptr, &m.tuning, 4, 3, 1, nullptr, nullptr));
    const float(*pairs)[2] = nullptr;
    const float *values = nullptr;
    // The count is returned and the two arrays come back through the pointers. Lights keep the
    // order of the matrix and chromaticity records, 7 then 9, while the values are stored as 9
    // then 7.
    ASSERT_EQ(ka_ulo_stats_store_light_table(s.get(), &pairs, &values), 2u);
    EXPECT_FLOAT_EQ(pairs[1][0], 3.0f);
    EXPECT_FLOAT_EQ(pairs[1][1], 1.0f);
    ASSERT_NE(values, nullptr);
    EXPECT_FLOAT_EQ(values[0], 0.25f); // id 7
    EXPECT_FLOAT_EQ(values[1], 0.5f);  // id 9

    // A light without a value leaves the table without values.
    const uint32_t ids[2] = {9, 8};
    float out[2];
    // The output is filled even when the call reports an error: id 9 is found, and the absent id 8
    // is marked with -1.
    EXPECT_EQ(ka_ulo_cmc_light_temperatures(&m.grids, ids, 2, out), ka_err_unsupported);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], -1.0f);
    EXPECT_EQ(ka_ulo_cmc_light_temperatures(nullptr, ids, 2, out), ka_err_argument);
    // Turns the descriptor of id 9 into id 8, so light 9 loses its value. Id 7 still has one, yet
    // the whole values array is expected to be null.
    std::memcpy(m.descriptors[0], &ids[1], 4);
    ASSERT_EQ(ka_ulo_stats_store_set_tuning(s.get(), &m.tuning), 0);
    // Both pointers are fetched again because set_tuning has replaced what the table was made
    // from.
    ka_ulo_stats_store_light_table(s.get(), &pairs, &values);
    EXPECT_EQ(values, nullptr);
}

TEST(StatsTuning, CmcMatricesBlendByTheLightWeights)
{
    TwoLightModule m;
    StorePtr s(ka_ulo_stats_store_init(nullptr, &m.tuning, 4, 3, 1, nullptr, nullptr));
    Frame f(4, 3, 50);
    ka_ulo_statistics *set = Take(s.get(), f.in);
    ASSERT_NE(set, nullptr);
    float result[9], weights[15];
    // On light 1's chromaticity: light 1 alone, its second matrix 2.0 on the diagonal.
    const float on_light_1[2] = {3.0f, 1.0f};
    // The white point coincides with light 1, a distance of zero, which must give that light the
    // full weight instead of a division by zero.
    ka_ulo_pa_blend_cmc_matrices(result, set, on_light_1, weights);
    EXPECT_FLOAT_EQ(weights[0], 0.0f);
    EXPECT_FLOAT_EQ(weights[1], 1.0f);
    EXPECT_FLOAT_EQ(result[0], 2.0f);
    EXPECT_FLOAT_EQ(result[1], 0.0f);
    // Halfway between the lights: equal weights, 1.5 on the diagonal.
    const float middle[2] = {2.0f, 1.5f};
    // (2.0, 1.5) is the midpoint of (1.0, 2.0) and (3.0, 1.0), so the diagonal is 0.5 * 1.0 + 0.5
    // * 2.0 = 1.5.
    ka_ulo_pa_blend_cmc_matrices(result, set, middle, weights);
    EXPECT_NEAR(weights[0], 0.5f, 1e-6f);
    EXPECT_NEAR(result[4], 1.5f, 1e-6f);
    // Without the characterisation's matrices: the identity.
    m.cmc.color_matrices = nullptr;
    // The set was taken before the matrices were removed, so the expected identity shows that the
    // blend looks them up at call time.
    ka_ulo_pa_blend_cmc_matrices(result, set, middle, weights);
    EXPECT_FLOAT_EQ(result[0], 1.0f);
    EXPECT_FLOAT_EQ(result[8], 1.0f);
}

TEST(StatsTuning, RefinementObjectIsMadeForTheShadingAdaptorFromMode2)
{
    ka_cmc_shading_light lights[3] = {};
    lights[0].light_id = 3;
    lights[1].light_id = 1;
    lights[2].light_id = 40; // beyond the map
    ka_cmc_lens_shading lsc{};
    lsc.num_lights = 3;
    lsc.width = 4;
    lsc.height = 6;
    lsc.lights = lights;
    ka_cmc cmc{};
    cmc.lens_shading = &lsc;
    ka_ulo_tuning_records records{};
    records.sa_mode = 2;
    records.awb.brightness_table = {{100, 2000, 7000}, {900, 2500, 9000}};
    ka_ulo_tuning tuning;
    tuning.cmc = &cmc;
    tuning.records = &records;
    StorePtr s(ka_ulo_stats_store_init(nullptr, &tuning, 16, 12, 2, nullptr, nullptr));
    const ka_ulo_sa_refinement *r = ka_ulo_stats_store_refinement(s.get());
    ASSERT_NE(r, nullptr);
    // The count includes the light whose id has no place in the map.
    EXPECT_EQ(r->light_count, 3u);
    // The map is indexed by light id minus one and holds the light's position: id 1 is lights[1],
    // id 3 is lights[0], and id 2, which no light has, gives -1.
    EXPECT_EQ(r->light_map[0], 1);
    EXPECT_EQ(r->light_map[2], 0);
    EXPECT_EQ(r->light_map[1], -1);
    EXPECT_EQ(r->window_position, -1);
    EXPECT_FLOAT_EQ(r->initial_scores[2], 301.0f);
    // The number of inputs, like max_width below, comes from the arguments of the store's init.
    EXPECT_EQ(r->num_inputs, 2u);
    EXPECT_FLOAT_EQ(r->input_exposure[1], 1.0f);
    // A grid higher than wide takes the window factors as 6 rows of 4.
    EXPECT_EQ(r->window_factor_rows, 6u);
    EXPECT_FLOAT_EQ(r->window_factors[0], 4.0f);
    EXPECT_FLOAT_EQ(r->window_factors[1], 2.0f);
    EXPECT_FLOAT_EQ(r->window_factors[5], 1.0f);
    EXPECT_FLOAT_EQ(r->step_x, 0.5f);
    EXPECT_EQ(r->max_width, 16u);
    ASSERT_EQ(r->brightness_count, 2u);
    // Each row of the brightness table is split over parallel arrays: 900 is the first column of
    // row 1, and 7000 the last column of row 0.
    EXPECT_EQ(r->brightness_points[1], 900u);
    EXPECT_EQ(r->upper_temperatures[0], 7000);
    ASSERT_NE(r->windows[95], nullptr);
    EXPECT_EQ(r->windows[95]->scores[6][2], 0.0f);
    // Mode 1 makes none.
    records.sa_mode = 1;
    // A second store is made from the same tuning, now with sa_mode 1.
    StorePtr none(ka_ulo_stats_store_init(nullptr, &tuning, 16, 12, 2, nullptr, nullptr));
    EXPECT_EQ(ka_ulo_stats_store_refinement(none.get()), nullptr);
    tuning.cmc = nullptr;
    tuning.records = nullptr;
}

TEST(StatsTuning, SimulatedModuleFeedsTheMatrixRecordsAndLightValues)
{
    std::vector<uint8_t> binary = GeneratedTuningBinary();
    // The view points into binary without owning it, so binary is declared first and outlives what
    // is built from the view.
    ka_binary_data view{binary.data(), static_cast<uint32_t>(binary.size())};
    CmcOwner cmc(ka_cmc_parser_init(&view, nullptr));
    ASSERT_NE(cmc, nullptr);
    MknOwner mkn(ka_mkn_create(0, 1 << 20, 0));
    TuningPtr tuning(ka_ulo_tuning_init(&view, nullptr, cmc.get(), nullptr));
    ASSERT_NE(tuning, nullptr);
    StorePtr s(ka_ulo_stats_store_init(nullptr, tuning.get(), 32, 24, 1, mkn.get(), nullptr));
    ASSERT_NE(s, nullptr);
    // Four lights; record 264 gives each its matrix and its 24 hue sectors' (the identity), nine floats each.
    EXPECT_EQ(Floats(mkn.get(), 122).size(), 36u);
    EXPECT_EQ(Floats(mkn.get(), 167).size(), 36u);
    const std::vector<float> matrices = Floats(mkn.get(), 168);
    // Four lights, each with one main matrix and 24 sectors, of nine floats: 900 in all.
    ASSERT_EQ(matrices.size(), 4u * 25 * 9);
    // Sector counting starts at 1 because matrix 0 of each light is its main matrix, which need
    // not be the identity. Elements 0, 4 and 8 form the diagonal.
    for (size_t light = 0; light < 4; ++light)
        for (size_t sector = 1; sector < 25; ++sector)
            for (size_t i = 0; i < 9; ++i)
                EXPECT_EQ(matrices[(light * 25 + sector) * 9 + i], i % 4 == 0 ? 1.0f : 0.0f)
                    << "light " << light << " sector " << sector - 1;
    const float *values = nullptr;
    // Only the values are wanted here, so null is passed for the chromaticity pairs.
    EXPECT_EQ(ka_ulo_stats_store_light_table(s.get(), nullptr, &values), 4u);
    ASSERT_NE(values, nullptr);
    EXPECT_FLOAT_EQ(values[3], 1.0f);
}

TEST(StatsTuning, FlashMixSharesTheTargetBetweenTheUnits)
{
    ka_cmc_flash_entry units[2] = {};
    const uint16_t chroma[2][2] = {{1024, 1024}, {2048, 1024}}; // 1.0, 1.0 and 2.0, 1.0
    for (int u = 0; u < 2; ++u)
        std::memcpy(units[u].head + 4, chroma[u], 4);
    ka_cmc_flashes flashes{};
    flashes.num_flashes = 2;
    flashes.flashes = units;
    ka_cmc cmc{};
    ka_ulo_tuning tuning;
    tuning.cmc = &cmc;
    StorePtr s(ka_ulo_stats_store_init(nullptr, &tuning, 4, 3, 1, nullptr, nullptr));
    Frame f(4, 3, 50);
    // The target is the second pair, (1.25, 1.0). The first pair equals unit 0's colour, so
    // reading it by mistake would give that unit everything.
    const float aux[6] = {1.0f, 1.0f, 1.25f, 1.0f, 0.0f, 0.0f};
    f.in.frame_aux_record = aux;
    ka_ulo_statistics *set = Take(s.get(), f.in);
    float out[2] = {};
    ka_ulo_stats_get_histogram_midpoints(set, out);
    EXPECT_FLOAT_EQ(out[0], 50.0f); // no flash units
    EXPECT_FLOAT_EQ(out[1], 50.0f);
    // The same set serves both calls, so the flash units are expected to be looked up at call
    // time.
    cmc.flashes = &flashes;
    // Squared distances 1/16 and 9/16: Shepard weights 0.9 and 0.1.
    ka_ulo_stats_get_histogram_midpoints(set, out);
    // Inverse squared distances are 16 and 16/9; their shares are 0.9 and 0.1, given in percent.
    EXPECT_NEAR(out[0], 90.0f, 1e-4f);
    EXPECT_NEAR(out[1], 10.0f, 1e-4f);
    tuning.cmc = nullptr;
}

TEST(StatsTuning, TuningMatricesBlendByTheTemperaturesOfTheirEntries)
{
    std::vector<uint8_t> binary = GeneratedTuningBinary();
    ka_binary_data view{binary.data(), static_cast<uint32_t>(binary.size())};
    CmcOwner cmc(ka_cmc_parser_init(&view, nullptr));
    TuningPtr tuning(ka_ulo_tuning_init(&view, nullptr, cmc.get(), nullptr));
    ASSERT_NE(tuning, nullptr);
    ASSERT_NE(tuning->color_locus, nullptr);
    StorePtr s(ka_ulo_stats_store_init(nullptr, tuning.get(), 8, 6, 1, nullptr, nullptr));
    Frame f(8, 6, 50);
    ka_ulo_statistics *set = Take(s.get(), f.in);
    ASSERT_NE(set, nullptr);
    const ka_ulo_locus locus = ka_ulo_color_locus_view(tuning->color_locus, 0);
    // The module's entries are D65 (6504 K), D50 (5003 K), F2 (4230 K) and A (2856 K).
    struct Case
    {
        uint32_t kelvin;
        uint32_t lower, upper; // entries that share the weight
    };
    // Each temperature lies between two neighbouring entries: 5700 K between entry 1 (5003 K) and
    // entry 0 (6504 K), 3500 K between entry 3 (2856 K) and entry 2 (4230 K).
    for (const Case &c : {Case{5700, 1, 0}, Case{3500, 3, 2}})
    {
        uint32_t segment = 0;
        // Finds the locus segment for the temperature, then interpolates on it, so the white point
        // lies on the curve the blend receives.
        ka_ulo_locus_find_segment(&locus, c.kelvin, &segment);
        ka_ulo_point p{};
        ASSERT_EQ(ka_ulo_locus_interpolate_by_key(&locus, c.kelvin, static_cast<int32_t>(segment), &p), 0);
        const float white[2] = {p.x, p.y};
        // The weights start at -1 so that an entry the blend leaves unwritten fails the check for
        // zero below.
        float result[9], weights[4] = {-1, -1, -1, -1};
        ka_ulo_pa_blend_matrices_by_cct(result, set, 4, 0, white, nullptr, weights, tuning->color_locus);
        EXPECT_GT(weights[c.lower], 0.0f) << c.kelvin;
        EXPECT_GT(weights[c.upper], 0.0f) << c.kelvin;
        EXPECT_NEAR(weights[c.lower] + weights[c.upper], 1.0f, 1e-5f) << c.kelvin;
        for (uint32_t e = 0; e < 4; ++e)
        {
            const bool shares = e == c.lower || e == c.upper;
            // Entries outside the pair must be exactly zero, not merely small.
            EXPECT_TRUE(shares || weights[e] == 0.0f) << c.kelvin << " entry " << e;
        }
    }
}
