// The range validators drawn from the field rows, the walk over a context and the clamps they stand on.
#include "pal/ka_pal_clamp.h"
#include "pal/ka_pal_validators.h"
#include "pal_context_fixture.h"
#include "pal_described_ids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{

// Copies the rows of one input. An id without rows gives an empty vector, so loops over it do
// nothing.
std::vector<ka_pal_field_info> Fields(uint32_t id)
{
    uint32_t count = 0;
    const ka_pal_field_info *fields = ka_pal_get_input_fields(id, &count);
    return fields == nullptr ? std::vector<ka_pal_field_info>{}
                             : std::vector<ka_pal_field_info>(fields, fields + count);
}

// Finds a row by name and returns a reference into the field table, so nothing is copied and the
// row's offset, type and bounds are the ones in that table.
const ka_pal_field_info &Field(uint32_t id, const char *name)
{
    uint32_t count = 0;
    const ka_pal_field_info *fields = ka_pal_get_input_fields(id, &count);
    for (uint32_t f = 0; f < count; ++f)
    {
        if (std::strcmp(fields[f].name, name) == 0)
        {
            return fields[f];
        }
    }
    // The failure is recorded but does not stop the test, so something valid has to be returned.
    // The row is static because a reference to a local would dangle.
    ADD_FAILURE() << "input " << id << " has no field " << name;
    static const ka_pal_field_info none{};
    return none;
}

// Element e of a field, written and read as the value the field's type holds.
void Put(std::vector<uint8_t> &s, const ka_pal_field_info &f, uint32_t e, double v)
{
    // Every element takes 4 bytes whatever its type. The bytes are copied, as the buffer is a
    // plain byte vector with no typed object at that place.
    uint8_t *at = s.data() + f.offset + 4 * e;
    if (f.type == ka_pal_field_float)
    {
        const auto x = static_cast<float>(v);
        std::memcpy(at, &x, 4);
    }
    else if (f.type == ka_pal_field_uint32)
    {
        // The detour through int64_t lets a negative value wrap: -1 becomes 4294967295. Converting
        // a negative double straight to an unsigned type is undefined.
        const auto x = static_cast<uint32_t>(static_cast<int64_t>(v));
        std::memcpy(at, &x, 4);
    }
    else
    {
        const auto x = static_cast<int32_t>(v);
        std::memcpy(at, &x, 4);
    }
}

// Reads an element back as a double, which holds every 32-bit integer and every float exactly, so
// results can be compared with == against the bounds in the rows.
double Get(const std::vector<uint8_t> &s, const ka_pal_field_info &f, uint32_t e)
{
    const uint8_t *at = s.data() + f.offset + 4 * e;
    if (f.type == ka_pal_field_float)
    {
        float x;
        std::memcpy(&x, at, 4);
        return x;
    }
    if (f.type == ka_pal_field_uint32)
    {
        uint32_t x;
        std::memcpy(&x, at, 4);
        return x;
    }
    int32_t x;
    std::memcpy(&x, at, 4);
    return x;
}

// A structure with every element of every field at one end of its range.
std::vector<uint8_t> AtEnd(uint32_t id, bool high)
{
    // Bytes that no field covers stay 0, so two structures built this way can be compared whole.
    std::vector<uint8_t> s(ka_pal_get_input_size(id));
    for (const ka_pal_field_info &f : Fields(id))
    {
        for (uint32_t e = 0; e < f.count; ++e)
        {
            Put(s, f, e, high ? f.hi : f.lo);
        }
    }
    return s;
}

// The value one step past an end, when the field's type can hold it.
bool PastEnd(const ka_pal_field_info &f, bool high, double *v)
{
    // The smallest value the type can take. For a uint32 field with a lower bound of 0, one step
    // down is -1, which would wrap to a huge number and test the other end, so such an end is left
    // out.
    const double limit_lo = f.type == ka_pal_field_float    ? -3.0e38
                            : f.type == ka_pal_field_uint32 ? 0.0
                                                            : static_cast<double>(INT32_MIN);
    const double limit_hi = f.type == ka_pal_field_float    ? 3.0e38
                            : f.type == ka_pal_field_uint32 ? static_cast<double>(UINT32_MAX)
                                                            : static_cast<double>(INT32_MAX);
    *v = high ? f.hi + 1.0 : f.lo - 1.0;
    // Doubles make the step itself exact: INT32_MAX + 1 is 2147483648 here and is found to be too
    // large instead of overflowing.
    return *v >= limit_lo && *v <= limit_hi;
}

// Carries only the input id; the suite instantiated below runs the test body once for each
// described id.
class PalValidatorOf : public ::testing::TestWithParam<uint32_t>
{
};

} // namespace

// Every structure with rows: both ends of every range are inside it; one step past an end in one field (its first
// and last element) clamps that field only, gives false, and a second run gives true and changes nothing.
TEST_P(PalValidatorOf, EndsStayAndOneStepPastIsClampedInThatFieldOnly)
{
    const uint32_t id = GetParam();
    for (bool high : {false, true})
    {
        SCOPED_TRACE(high ? "all at max" : "all at min");
        const std::vector<uint8_t> edge = AtEnd(id, high);
        std::vector<uint8_t> s = edge;
        // Both ends belong to the range: nothing is changed and the result is true.
        EXPECT_TRUE(ka_pal_validate_input(id, s.data()));
        EXPECT_EQ(s, edge);

        for (const ka_pal_field_info &f : Fields(id))
        {
            double past = 0;
            // The type can't express a value past this end, so there is nothing to clamp.
            if (!PastEnd(f, high, &past))
            {
                continue;
            }
            SCOPED_TRACE(f.name);
            s = edge;
            Put(s, f, 0, past);
            // Reaching the last element shows that the field's whole count is covered. For a field
            // with one element this writes the same place twice.
            Put(s, f, f.count - 1, past);
            EXPECT_FALSE(ka_pal_validate_input(id, s.data()));
            // The whole structure is compared, not just the field, so a clamp that wrote into a
            // neighbour would be seen.
            EXPECT_EQ(s, edge) << "the field is back at its end and nothing else moved";
            EXPECT_TRUE(ka_pal_validate_input(id, s.data()));
            EXPECT_EQ(s, edge);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PalValidatorOf, ::testing::ValuesIn(DescribedIds()),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique; the id behind a prefix meets both.
                             return "input_" + std::to_string(info.param);
                         });

// The typed validators are the by-id validator of their own id; an id outside the catalogue has nothing to clamp.
TEST(PalValidators, TypedValidatorsAndIdsOutsideTheCatalogue)
{
    std::vector<uint8_t> acm(ka_pal_get_input_size(51448));
    const ka_pal_field_info &sectors = Field(51448, "number_of_sectors");
    // One above the upper bound of 24. The other fields are zero rather than at their defaults, so
    // the sector count read back is the check that counts here.
    Put(acm, sectors, 0, 25);
    EXPECT_FALSE(ka_pal_validate_input_acm(reinterpret_cast<ka_pal_acm_input *>(acm.data())));
    EXPECT_EQ(Get(acm, sectors, 0), 24);

    std::vector<uint8_t> dss(ka_pal_get_input_size(22233));
    const ka_pal_field_info &sigma = Field(22233, "spatial_sigma_mf_y");
    Put(dss, sigma, 0, -1);
    EXPECT_FALSE(ka_pal_validate_input_xnr_dss(reinterpret_cast<ka_pal_xnr_dss_input *>(dss.data())));
    EXPECT_EQ(Get(dss, sigma, 0), 0);

    // 0xFF bytes would be out of range for many fields, yet the result is true, because an id
    // without rows leaves nothing to test.
    std::vector<uint8_t> block(64, 0xFF);
    EXPECT_TRUE(ka_pal_validate_input(0, block.data()));
    EXPECT_TRUE(ka_pal_validate_input(65535, block.data()));
}

// A payload that is not aligned for its fields is clamped in place all the same.
TEST(PalValidators, UnalignedPayload)
{
    std::vector<uint8_t> storage(ka_pal_get_input_size(19676) + 1);
    // The vector's storage is aligned for ordinary types, so one byte further on is an odd
    // address.
    uint8_t *at = storage.data() + 1;
    // Width and height, both out of range on different sides: 1 rises to 2 and 100 falls to 72.
    // They are copied in and out because reading an int32_t through a misaligned pointer is
    // undefined.
    const int32_t bad[2] = {1, 100};
    std::memcpy(at, bad, sizeof(bad));
    EXPECT_FALSE(ka_pal_validate_input(19676, at));
    int32_t got[2];
    std::memcpy(got, at, sizeof(got));
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[1], 72);
}

// Values the structure descriptions single out.
TEST(PalValidators, QuotedCases)
{
    // Expected is the value after clamping. When it equals the written one the row sits inside the
    // range and the validator must return true.
    struct Case
    {
        uint32_t id;
        const char *field;
        double written;
        double expected;
    };
    // The same field name can have different bounds in different inputs, so the id is part of each
    // case: skip_horizontal_start of 1000 becomes 960 in one and stays in another. An unsigned -1
    // wraps and lands on the upper bound, so gamma_lut_size gives 2048. Some ranges end at 0, so 5
    // becomes 0, and low_gamma starts at 100000, so 0 rises to that.
    const Case cases[] = {
        {32569, "gamma_lut_size", -1, 2048},
        {51448, "ccm_matrices_media_format", -2147483648.0, -2147483647},
        {30009, "ccm_gains_media_format", -2147483648.0, -2147483647},
        {51448, "number_of_sectors", 0, 1},
        {51448, "number_of_sectors", 24, 24},
        {51448, "ccm_matrices", 9.5, 8.0},
        {51448, "ccm_matrices", -8.0, -8.0},
        {19676, "max_grid_width", 1, 2},
        {19676, "max_grid_height", 100, 72},
        {65136, "alpha", 342, 341},
        {65136, "alpha", 341, 341},
        {13749, "analog_gain", 0.5, 1.0},
        {46613, "mbd_stationary_mag_slope", 5, 0},
        {43173, "manual_hue", -129, -128},
        {43173, "effect", 65537, 65536},
        {28866, "bayer_fmt", 4, 3},
        {50162, "total_gain", 0, 1},
        {65190, "low_gamma", 0, 100000},
        {19628, "nm_cu_slope", -70000, -65535},
        {19216, "pack_mode", 9, 8},
        {52385, "left_border", 70000, 65535},
        {30753, "bottom_border", -1, 0},
        {7495, "isp_uuids", -5, 0},
        {41981, "nm_luma_lut", 0, 500},
        {41981, "nm_spnr_lut", 0, 0},
        {41981, "framenumber", -2, -1},
        {41981, "framenumber", -1, -1},
        {41981, "nm_radial_x_center", 400, 300},
        {23524, "st_hf_luma_blend_width", 0, 64},
        {46584, "rad_noise_power_mf_chroma", 32768, 32767},
        {46584, "mf_chroma_power", 32768, 32768},
        {65462, "skip_horizontal_start", 1000, 960},
        {41114, "skip_horizontal_start", 1000, 1000},
        {47609, "MSBalign", 31, 30},
        {1850, "MSBalign", 31, 31},
        {39047, "gain", 0.5, 1.0},
        {39047, "gain", 40.0, 32.0},
        {8767, "_centerX", 100, 0},
        {33093, "_centerX", 100, 100},
        {12936, "channel_gr", 0.5, 1.0},
        {12936, "channel_b", 20.0, 16.0},
        {25130, "gr", 150.0, 100.0},
        {34710, "b", -1.0, 0.0},
        {30664, "unsharpm_radius", 32767, 32766},
        {30664, "unsharpm_radius", 1638, 1639},
        {46224, "gradient_threshold", 1024, 1023},
        {54762, "glu_gen_lut_size7", -1, 0},
        {54762, "glu_gen_lut7", -40000, -32767},
        {4122, "hf_blf_noisemodel_normfactor_uv_y", 5000, 4095},
        {12685, "hf_blf_noisemodel_normfactor_uv_y", 5000, 5000},
        {4122, "vlf_blf_iir_alpha_y", 5000, 5000},
        {12685, "vlf_blf_iir_alpha_y", 5000, 4095},
        {4122, "hf_blf_noisemodel_radialdependent_x0", -8192, -8191},
        {4122, "hf_blf_2dfir_dcdc_thresh_y_y", 4294967295.0, 4290000000.0},
        {49371, "hf_lcs_cu_slope", 600, 511},
        {12685, "hf_lcs_cu_slope", 600, 600},
        {34685, "filter_size_y", 2, 3},
        {34685, "filter_size_uv", 16, 15},
        {7448, "low_gamma", 0, 100000},
        {7448, "slope", 999, 1000},
        {38222, "framecounter", 0, 1},
        {23067, "rgb2yuv_coef", -32768, -32767},
        {14759, "Chroma_filter_type", 1, 0},
        {57916, "radius_max", 65537, 65536},
        {7627, "in_bpp", 14, 14},
        {10384, "in_bpp", 14, 12},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.field << " " << c.written);
        const ka_pal_field_info &f = Field(c.id, c.field);
        std::vector<uint8_t> s(ka_pal_get_input_size(c.id));
        // Starting from defaults keeps every other field in range, so a false result can only come
        // from the element written next.
        ka_pal_set_input_defaults(c.id, s.data());
        // The last element is used, so for an array the case also shows that clamping reaches its
        // end.
        Put(s, f, f.count - 1, c.written);
        // The comparison is exact on purpose: a value that is its own expected result needs no
        // clamping, and any other must be reported.
        EXPECT_EQ(ka_pal_validate_input(c.id, s.data()), c.written == c.expected);
        EXPECT_EQ(Get(s, f, f.count - 1), c.expected);
    }
}

// A NaN in a float field passes unchanged and counts as in range.
TEST(PalValidators, NanPassesTheFloatFields)
{
    std::vector<uint8_t> s(ka_pal_get_input_size(39047));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The gain is the only field of this input and lies at offset 0. NaN compares false with both
    // bounds, so neither limit takes effect.
    std::memcpy(s.data(), &nan, 4);
    EXPECT_TRUE(ka_pal_validate_input(39047, s.data()));
    float got;
    std::memcpy(&got, s.data(), 4);
    EXPECT_TRUE(std::isnan(got));
}

// The rows give each structure the field count of the catalogue, and structures of one layout letter the same
// list; 151 distinct lists over the 193 inputs.
TEST(PalInputFields, FieldCountsAndSharedLayouts)
{
    // Input id to number of fields. It is written out by hand, so adding an input or a field to
    // the rows needs a matching change here.
    const std::map<uint32_t, uint32_t> catalogue_fields = {
        {45599, 6}, {51448, 5},  {20593, 1},  {15385, 1},  {19676, 2},  {50162, 5},  {25222, 11}, {54867, 2},
        {44099, 2}, {22902, 10}, {40283, 22}, {28866, 41}, {19628, 42}, {65190, 4},  {62454, 1},  {5291, 1},
        {65089, 3}, {8924, 2},   {55032, 7},  {6323, 11},  {36422, 1},  {10590, 1},  {31623, 2},  {3512, 5},
        {60400, 5}, {7627, 2},   {25255, 4},  {40507, 7},  {50057, 4},  {6292, 5},   {57836, 4},  {44781, 1},
        {3832, 1},  {54652, 1},  {19216, 4},  {47542, 4},  {12286, 4},  {41981, 28}, {39033, 1},  {53498, 2},
        {65136, 1}, {57889, 17}, {23524, 24}, {46584, 25}, {28030, 1},  {7495, 2},   {4573, 22},  {28177, 16},
        {30009, 2}, {43173, 7},  {3377, 1},   {52385, 5},  {30753, 5},  {12967, 1},  {43670, 1},  {63876, 24},
        {56116, 7}, {23088, 1},  {28231, 1},  {58012, 1},  {10437, 30}, {20999, 15}, {61588, 10}, {22889, 9},
        {52373, 3}, {53326, 14}, {37707, 15}, {10368, 16}, {47936, 11}, {9782, 27},  {57091, 1},  {60788, 1},
        {13749, 9}, {28328, 3},  {32569, 5},  {43671, 15}, {16566, 1},  {15774, 1},  {11198, 1},  {13205, 56},
        {10384, 2}, {44420, 7},  {40386, 7},  {63024, 56}, {37246, 7},  {64071, 7},  {45582, 4},  {45196, 1},
        {47538, 7}, {29950, 7},  {1809, 4},   {1850, 2},   {22943, 6},  {51977, 1},  {58920, 1},  {50086, 22},
        {47609, 5}, {46754, 1},  {31143, 8},  {6209, 8},   {14373, 1},  {42587, 3},  {45132, 2},  {24606, 1},
        {55613, 1}, {18978, 6},  {54762, 41}, {25951, 41}, {47705, 41}, {38065, 2},  {52383, 2},  {8767, 7},
        {33093, 6}, {4787, 6},   {18520, 14}, {7505, 1},   {27910, 18}, {39047, 1},  {33507, 2},  {35527, 2},
        {11078, 7}, {34135, 14}, {4714, 40},  {14564, 3},  {2478, 3},   {64526, 9},  {43060, 4},  {49069, 6},
        {40813, 3}, {12229, 2},  {65462, 10}, {41114, 19}, {15875, 1},  {15545, 2},  {62406, 2},  {2481, 2},
        {41102, 8}, {45817, 8},  {8841, 8},   {5151, 29},  {46224, 32}, {30664, 24}, {21331, 2},  {23005, 1},
        {14759, 3}, {30056, 3},  {21930, 3},  {38421, 3},  {10947, 7},  {38585, 7},  {12936, 7},  {27151, 6},
        {59701, 3}, {5738, 2},   {60610, 1},  {39131, 1},  {51472, 1},  {51557, 21}, {33265, 11}, {35767, 24},
        {32282, 4}, {37097, 3},  {38222, 1},  {9281, 3},   {20429, 34}, {15132, 34}, {41091, 21}, {48290, 31},
        {8100, 7},  {9510, 7},   {30578, 15}, {29659, 26}, {46613, 20}, {64248, 9},  {41657, 1},  {43133, 12},
        {32954, 6}, {57113, 26}, {56011, 2},  {57916, 3},  {38729, 1},  {18209, 2},  {60939, 6},  {23067, 1},
        {34710, 4}, {25130, 4},  {26559, 22}, {22233, 36}, {34685, 56}, {4122, 378}, {49371, 72}, {12685, 395},
        {7448, 3}};
    // A map drops a repeated key silently, so the size also catches an id entered twice.
    ASSERT_EQ(catalogue_fields.size(), 193u);
    for (uint32_t id : DescribedIds())
    {
        SCOPED_TRACE(id);
        // at() throws for an id that has no entry, which fails the test, where operator[] would
        // quietly add a 0.
        EXPECT_EQ(Fields(id).size(), catalogue_fields.at(id));
    }
    EXPECT_EQ(ka_pal_get_layout_count(), 151u);
    // The first input met with a letter becomes the reference, and each later one with that letter
    // is compared with it. Comparing with one reference is enough, as equality carries over to the
    // rest.
    std::map<char, uint32_t> first;
    for (const ka_pal_input_row &row : ka_pal_input_rows)
    {
        const char letter = ka_pal_get_input_layout(row.id);
        // Letter 0 marks an input that shares its layout with no letter group, as 45599 does
        // below; it must not be collected, or unrelated inputs would be compared.
        if (letter == 0 || Fields(row.id).empty())
        {
            continue;
        }
        if (first.count(letter) == 0)
        {
            first[letter] = row.id;
            continue;
        }
        SCOPED_TRACE(testing::Message() << "layout " << letter << ": " << row.id << " against " << first[letter]);
        const auto a = Fields(row.id);
        const auto b = Fields(first[letter]);
        // ASSERT is needed because the loop below indexes both lists with the size of the first.
        ASSERT_EQ(a.size(), b.size());
        for (size_t f = 0; f < a.size(); ++f)
        {
            EXPECT_STREQ(a[f].name, b[f].name);
            EXPECT_EQ(a[f].type, b[f].type);
            EXPECT_EQ(a[f].count, b[f].count);
            EXPECT_EQ(a[f].lo, b[f].lo);
            // The bounds are part of a shared layout too, not only the names and types.
            EXPECT_EQ(a[f].hi, b[f].hi);
        }
    }
    EXPECT_EQ(ka_pal_get_input_layout(54867), 'A');
    EXPECT_EQ(ka_pal_get_input_layout(25130), 'V');
    EXPECT_EQ(ka_pal_get_input_layout(45599), 0);
}

// Computed defaults: lines, rules and the values the descriptions give.
TEST_F(PalContextTest, ComputedDefaults)
{
    const ka_pal_vyr_xnr4_m_input &m = context_->vyr_xnr4_m;
    const std::vector<int32_t> one_div(m.one_div_64_lut, m.one_div_64_lut + 5);
    // The entries fit 256 / sqrt(i), rounded and capped at 255: 256 / sqrt(3) = 147.8 gives 148,
    // and index 63 gives 32. Index 0 has no finite quotient and takes the cap.
    EXPECT_EQ(one_div, (std::vector<int32_t>{255, 255, 181, 148, 128}));
    EXPECT_EQ(m.one_div_64_lut[63], 32);
    EXPECT_EQ(context_->mrc_1_0.nm_pow[0], 2048);
    EXPECT_EQ(context_->mrc_1_0.nm_pow[1], 2139);
    EXPECT_EQ(context_->mrc_1_0.nm_pow[2], 2233);
    EXPECT_EQ(context_->mrc_1_0.nm_pow[63], 31379);
    const ka_pal_vyr_xnr4_mh_input &mh = context_->vyr_xnr4_mh;
    EXPECT_EQ(mh.xcu_lcs_x[2], 0);
    // From here the entries climb by about 1024: 1586 - 562 is 1024, while the last step, 30257 -
    // 29234, is 1023. Checking both ends catches a step rounded to a whole 1024.
    EXPECT_EQ(mh.xcu_lcs_x[3], 562);
    EXPECT_EQ(mh.xcu_lcs_x[4], 1586);
    EXPECT_EQ(mh.xcu_lcs_x[31], 29234);
    EXPECT_EQ(mh.xcu_lcs_x[32], 30257);
    const ka_pal_linearization_luts_2_input &luts = context_->linearization_luts_2;
    EXPECT_EQ(luts.linearization_enable, 1);
    const std::vector<int32_t> lut7(luts.glu_gen_lut7, luts.glu_gen_lut7 + 6);
    EXPECT_EQ(lut7, (std::vector<int32_t>{0, 0, 127, 255, 319, 383}));
    EXPECT_EQ(luts.glu_gen_lut7[511], 32767);
    // Pins the memory layout: a 4-byte head and three blocks of 2112 bytes come before this
    // member. A change of any array size in front of it would move the offset.
    EXPECT_EQ(offsetof(ka_pal_linearization_luts_2_input, glu_base_level3), 4u + 2112u * 3u);
    EXPECT_EQ(context_->linearizationwb_dss.lut_b[3], 262);
    EXPECT_EQ(context_->linearizationwb_dss.lut_b[58], 25703);
    EXPECT_EQ(context_->linearizationwb_dss.lut_b[59], 26309);
    // The table fits 128 an entry, 255 x 128 = 32640, and then falls to 0 at index 256 instead of
    // going on.
    EXPECT_EQ(context_->norm_lin_dss.lut[255], 32640);
    EXPECT_EQ(context_->norm_lin_dss.lut[256], 0);
    EXPECT_EQ(context_->tnr5_21.nm_yy_xcu_b[7], 8350);
    EXPECT_EQ(context_->tnr5_21.nm_yy_xcu_b[63], 11066);
    EXPECT_EQ(context_->tnr5_22.nm_cc_xcu_b[24], -32767);
    EXPECT_EQ(context_->vyr_linearization.bypass, 1);
    EXPECT_EQ(context_->vyr_ccm.bypass, 0);
    EXPECT_EQ(context_->gain.gain, 1.0f);
    EXPECT_EQ(context_->sc_iefd_v2.vssnlm_y3, 8);
    EXPECT_EQ(context_->tvs_1_0.conv_point_kernels[130], 1);
    EXPECT_EQ(context_->tvs_1_0.conv_point_kernels[120], 0);
    EXPECT_EQ(context_->tvs_1_0.conv_depth_kernels[49 + 16], 1);
}

// The walk: defaults pass; it stops at the first structure it had to clamp.
TEST_F(PalContextTest, ValidateAllStopsAtTheFirstStructureItClamps)
{
    // This has to hold first: a default outside its range would stop the walk early and spoil
    // every step below.
    EXPECT_TRUE(ka_pal_validate_all_inputs(context_.get())) << "the defaults lie in their ranges";

    // Two structures at different positions of the walk, with two bad fields in the earlier one.
    auto *b2i_bnr = static_cast<ka_pal_b2i_bnr_input *>(context_->input_ptr[5]);
    auto *b2i_sie = static_cast<ka_pal_b2i_sie_input *>(context_->input_ptr[9]);
    b2i_bnr->enable = 3;
    b2i_bnr->total_gain = 0;
    b2i_sie->cnr_iir_power = 64;
    // The first walk ends at position 5, but only after that structure has been corrected
    // completely.
    EXPECT_FALSE(ka_pal_validate_all_inputs(context_.get()));
    EXPECT_EQ(b2i_bnr->enable, 1);
    EXPECT_EQ(b2i_bnr->total_gain, 1) << "position 5 is clamped whole";
    EXPECT_EQ(b2i_sie->cnr_iir_power, 64) << "position 9 is not visited";
    // Position 5 is in range now, so the walk gets as far as position 9. A caller therefore has to
    // repeat the call until it returns true to have all structures corrected.
    EXPECT_FALSE(ka_pal_validate_all_inputs(context_.get()));
    EXPECT_EQ(b2i_sie->cnr_iir_power, 63);
    EXPECT_TRUE(ka_pal_validate_all_inputs(context_.get()));

    // The walk writes through the table: a caller's structure is corrected in the caller's buffer.
    std::vector<uint64_t> payload(1, 0);
    // Puts the caller's 8-byte buffer in place of the context's own structure for this id. The
    // uint64_t element gives it the alignment its fields need.
    ASSERT_EQ(ka_pal_set_input(context_.get(), 15385, 8, payload.data()), 0u);
    auto *acm = static_cast<ka_pal_acm_input *>(context_->input_ptr[1]);
    acm->bypass = 5;
    acm->number_of_sectors = 100;
    acm->ccm_matrices[0] = 100.0f;
    acm->ccm_matrices[1] = 100.0f;
    int32_t global_enable = 7;
    // Written after the buffer was handed over, to show that the walk looks at the caller's memory
    // at the time of the call.
    std::memcpy(payload.data(), &global_enable, 4);
    EXPECT_FALSE(ka_pal_validate_all_inputs(context_.get()));
    EXPECT_EQ(acm->bypass, 1);
    EXPECT_EQ(acm->number_of_sectors, 24);
    EXPECT_EQ(acm->ccm_matrices[0], 8.0f);
    EXPECT_EQ(acm->ccm_matrices[1], 8.0f) << "every element is clamped";
    std::memcpy(&global_enable, payload.data(), 4);
    // The walk stopped at the acm structure at position 1, so the caller's value has not been
    // looked at yet.
    EXPECT_EQ(global_enable, 7);
    EXPECT_FALSE(ka_pal_validate_all_inputs(context_.get()));
    std::memcpy(&global_enable, payload.data(), 4);
    // The second walk gets past the corrected acm structure and writes 1 into the caller's buffer.
    EXPECT_EQ(global_enable, 1);
    EXPECT_TRUE(ka_pal_validate_all_inputs(context_.get()));
    // A null context has nothing to clamp and counts as valid.
    EXPECT_TRUE(ka_pal_validate_all_inputs(nullptr));
}

// The clamp family: both bounds, the bound test order, NaN, counts and every element of an array.
TEST(PalClamps, ScalarForms)
{
    struct Case
    {
        const char *name;
        // The bounds are listed as the clamp functions take them, upper first. Swapping them
        // compiles without complaint and gives the result of the "min above max" cases.
        int64_t upper, lower, value, expected;
        bool in_range;
    };
    // With crossed bounds the lower one has the last word: 9 is cut to 4 and then raised to 6, and
    // 5 ends at 6 the same way. Testing the lower bound first would leave 4. The final row shows
    // that a lower bound of -INT32_MAX excludes INT32_MIN.
    const Case cases[] = {
        {"at max", 6, 4, 6, 6, true},
        {"at min", 6, 4, 4, 4, true},
        {"max + 1", 6, 4, 7, 6, false},
        {"min - 1", 6, 4, 3, 4, false},
        {"min above max", 4, 6, 5, 6, false},
        {"min above max, high", 4, 6, 9, 6, false},
        {"INT32_MIN", INT32_MAX, -INT32_MAX, INT32_MIN, -INT32_MAX, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        auto v32 = static_cast<int32_t>(c.value);
        EXPECT_EQ(ka_pal_clamp_int32(static_cast<int32_t>(c.upper), static_cast<int32_t>(c.lower), &v32, c.name),
                  c.in_range);
        EXPECT_EQ(v32, c.expected);
        // The narrow forms run only where the value and both bounds fit 16 bits, since a cast
        // would otherwise change the case. The rows that pass are not negative either, so they
        // suit uint16_t, and a float holds them exactly.
        if (c.value >= INT16_MIN && c.value <= INT16_MAX && c.upper <= INT16_MAX && c.lower >= INT16_MIN)
        {
            auto v16 = static_cast<int16_t>(c.value);
            EXPECT_EQ(ka_pal_clamp_int16(static_cast<int16_t>(c.upper), static_cast<int16_t>(c.lower), &v16, c.name),
                      c.in_range);
            EXPECT_EQ(v16, c.expected);
            auto u16 = static_cast<uint16_t>(c.value);
            EXPECT_EQ(ka_pal_clamp_uint16(static_cast<uint16_t>(c.upper), static_cast<uint16_t>(c.lower), &u16, c.name),
                      c.in_range);
            EXPECT_EQ(u16, c.expected);
            auto f = static_cast<float>(c.value);
            EXPECT_EQ(ka_pal_clamp_float(static_cast<float>(c.upper), static_cast<float>(c.lower), &f, c.name),
                      c.in_range);
            EXPECT_EQ(f, static_cast<float>(c.expected));
        }
    }
    uint32_t u = 0xFFFFFFFFu;
    // The value is compared as unsigned, so it is above the upper bound and comes down to 2048,
    // not up to 0.
    EXPECT_FALSE(ka_pal_clamp_uint32(2048, 0, &u, "gamma_lut_size"));
    EXPECT_EQ(u, 2048u) << "unsigned: -1 reads 4294967295";
    uint16_t u16 = 0xFFFF;
    EXPECT_FALSE(ka_pal_clamp_uint16(255, 0, &u16, "u16"));
    EXPECT_EQ(u16, 255);
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(ka_pal_clamp_float(8.0f, -8.0f, &nan, "nan"));
    EXPECT_TRUE(std::isnan(nan));
}

TEST(PalClamps, ArrayFormsClampEveryElement)
{
    std::vector<float> m(216, 0.0f);
    m[0] = 100.0f;
    m[1] = 100.0f;
    EXPECT_FALSE(ka_pal_clamp_float_array(216, 8.0f, -8.0f, m.data(), "ccm_matrices"));
    EXPECT_EQ(m[0], 8.0f);
    // Stopping at the first element out of range would leave 100 here.
    EXPECT_EQ(m[1], 8.0f);
    // A NaN in front must neither end the loop nor hide the later element: it stays, -50 is still
    // clamped and the result is false.
    m[0] = std::numeric_limits<float>::quiet_NaN();
    m[1] = -50.0f;
    EXPECT_FALSE(ka_pal_clamp_float_array(216, 8.0f, -8.0f, m.data(), "ccm_matrices"));
    EXPECT_TRUE(std::isnan(m[0]));
    EXPECT_EQ(m[1], -8.0f);
    // All numbers are in range now, and the NaN that is still in the first element does not count
    // against the array.
    EXPECT_TRUE(ka_pal_clamp_float_array(216, 8.0f, -8.0f, m.data(), "ccm_matrices"));

    // One value below, one above, one inside and one that would be -1 if read as signed: 0 rises
    // to 1, 7 stays, and both large values become 2048.
    std::vector<uint32_t> u = {0, 5000, 7, 0xFFFFFFFFu};
    EXPECT_FALSE(ka_pal_clamp_uint32_array(4, 2048, 1, u.data(), "u32"));
    EXPECT_EQ(u, (std::vector<uint32_t>{1, 2048, 7, 2048}));
    std::vector<int16_t> s = {-300, 300, 5};
    EXPECT_FALSE(ka_pal_clamp_int16_array(3, 255, -255, s.data(), "i16"));
    EXPECT_EQ(s, (std::vector<int16_t>{-255, 255, 5}));
    std::vector<uint16_t> us = {0, 9};
    EXPECT_FALSE(ka_pal_clamp_uint16_array(2, 8, 1, us.data(), "u16"));
    EXPECT_EQ(us, (std::vector<uint16_t>{1, 8}));

    // A count below 1 reads nothing: a null pointer is safe there.
    for (int32_t count : {0, -1})
    {
        EXPECT_TRUE(ka_pal_clamp_int32_array(count, 1, 0, nullptr, "none"));
        EXPECT_TRUE(ka_pal_clamp_uint32_array(count, 1, 0, nullptr, "none"));
        EXPECT_TRUE(ka_pal_clamp_int16_array(count, 1, 0, nullptr, "none"));
        EXPECT_TRUE(ka_pal_clamp_uint16_array(count, 1, 0, nullptr, "none"));
        EXPECT_TRUE(ka_pal_clamp_float_array(count, 1, 0, nullptr, "none"));
    }
    // The smallest count that touches memory: the single element is read, found above 1 and
    // written back.
    int32_t one = 2;
    EXPECT_FALSE(ka_pal_clamp_int32_array(1, 1, 0, &one, "count 1"));
    EXPECT_EQ(one, 1);
}
