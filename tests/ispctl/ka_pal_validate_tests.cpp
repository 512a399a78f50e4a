// Range checks of the run's inputs.
#include "fake_kernels.h"
#include "ispctl/ka_pal_validate.h"
#include "pal/ka_pal_clamp.h"
#include "pal_test_util.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pal_test;

namespace
{

// The clamps take the upper bound before the lower one. They return true when the value already
// lay in range and false when they changed it, so a second call on a corrected value returns true.
TEST(PalClamp, SignedUnsignedAndArrays)
{
    int32_t value = 9;
    EXPECT_FALSE(ka_pal_clamp_int32(6, 4, &value, "filter_size"));
    EXPECT_EQ(value, 6);
    value = -3;
    EXPECT_FALSE(ka_pal_clamp_int32(6, 4, &value, "filter_size"));
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(ka_pal_clamp_int32(6, 4, &value, "filter_size"));

    // All bits set is the largest unsigned value and comes down to 2048. Read as a signed -1 it
    // would have gone to the lower bound, 0.
    uint32_t size = 0xFFFFFFFFu;
    EXPECT_FALSE(ka_pal_clamp_uint32(2048, 0, &size, "gamma_lut_size"));
    EXPECT_EQ(size, 2048u);
    EXPECT_TRUE(ka_pal_clamp_uint32(2048, 0, &size, "gamma_lut_size"));

    // The array form takes the element count first and corrects each element on its own: 20
    // becomes 15, -5 becomes -1 and 3 stays. One changed element is enough for a false result.
    int32_t elements[] = {20, -5, 3};
    EXPECT_FALSE(ka_pal_clamp_int32_array(3, 15, -1, elements, "IRmodelGridIndices"));
    EXPECT_EQ(std::vector<int32_t>(elements, elements + 3), (std::vector<int32_t>{15, -1, 3}));
    EXPECT_TRUE(ka_pal_clamp_int32_array(3, 15, -1, elements, "IRmodelGridIndices"));
    // With a count of 0 nothing is read, so a null array passes.
    EXPECT_TRUE(ka_pal_clamp_int32_array(0, 15, -1, nullptr, "IRmodelGridIndices"));
}

// Each case writes one word into an input of the context, validates, and reads the word back. The
// offsets are bytes from the start of that input's structure.
TEST(PalValidate, StructureChecks)
{
    struct Case
    {
        const char *name;
        uint32_t id;
        uint32_t offset;
        uint32_t written;
        uint32_t expected;
    };
    const Case cases[] = {
        {"filter_size 9", 3512, 12, 9, 6},
        {"gdc_lut num_of_lut_partitioning 0", 60400, 4, 0, 1},
        {"gamma_lut_size 4096", 32569, 8192, 4096, 2048},
        {"gamma_lut_size -1", 32569, 8192, 0xFFFFFFFFu, 2048},
        {"tone_map_lut_size", 32569, 16388, 3000, 2048},
        {"dpc hot y", 53326, 84 + 8, 5000, 4095},
        {"dpc cold x", 10368, 8, 0xFFFFFFFFu, 0},
        {"shading width", 12936, 262144, 129, 128},
        {"xnr filter_size_uv", 49371, 24, 16, 15},
        {"pme max x", 41102, 20, 100, 128},
        {"pme max y", 41102, 16, 300, 128},
        {"outputscaler", 38421, 4, 3, 2},
        {"bnlm sad", 40283, 56, 20000, 16383},
        {"disparity", 56116, 16, 64, 63},
        {"in range", 40507, 0, 5, 5},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // A handle of its own for each case starts from the built-in defaults, which the next
        // check shows to be in range. A false result can then only come from the word the case
        // writes.
        ka_pal_handle *handle = ka_pal_create_with(fake::operations);
        ka_pal_context *context = ka_pal_get_context(handle);
        EXPECT_TRUE(ka_pal_validate_run_inputs(context)) << "the built-in defaults lie in their ranges";
        SetU32(Input(context, c.id), c.offset, c.written);
        EXPECT_EQ(ka_pal_validate_run_inputs(context), c.written == c.expected);
        EXPECT_EQ(U32(Input(context, c.id), c.offset), c.expected);
        // The first pass stored the corrected value in the structure, so a second pass finds
        // nothing to change.
        EXPECT_TRUE(ka_pal_validate_run_inputs(context));
        ka_pal_destroy(handle);
    }

    // 57 words of 8 bytes give an aligned block of 456 bytes. The grid of 16 integers starts at
    // byte 388 and ends at 452, inside the block.
    std::vector<uint64_t> rgb_ir(456 / 8, 0);
    int32_t *grid = reinterpret_cast<int32_t *>(reinterpret_cast<uint8_t *>(rgb_ir.data()) + 388);
    grid[0] = 20;
    grid[1] = -5;
    grid[2] = 3;
    EXPECT_FALSE(ka_pal_validate_input_rgb_ir_2_0(reinterpret_cast<ka_pal_rgb_ir_2_0_input *>(rgb_ir.data())));
    EXPECT_EQ(std::vector<int32_t>(grid, grid + 3), (std::vector<int32_t>{15, -1, 3}));
    // This runs on the buffer the 2.0 check has just corrected, so it passes only if its grid has
    // the same place and range.
    EXPECT_TRUE(ka_pal_validate_input_rgb_ir_2_1(reinterpret_cast<ka_pal_rgb_ir_2_1_input *>(rgb_ir.data())));
}

// The run clamps the caller's payload in place, and a built-in structure keeps its correction.
TEST(PalValidate, TheRunClampsBlobPayloadsAndBuiltInStructures)
{
    // The fake kernel layer keeps its state between tests, so it is reset before the one record
    // this run needs is set up.
    fake::current() = {};
    fake::current().records = {{28030, 32}};
    ka_pal_handle *handle = ka_pal_create_with(fake::operations);
    ka_pal_context *context = ka_pal_get_context(handle);
    SetU32(Input(context, 40386), 0, 9);
    Blob blob;
    // Word 12 is the one out of range. Word 4 is set to 1 because its range is 1 to 4, and the
    // zero that the blob fills in would be corrected as well.
    blob.add(3512, {{12, 9}, {4, 1}});
    ka_binary_data input = blob.view();
    std::vector<uint8_t> buffer(64);
    ka_binary_data descriptor{buffer.data(), 64};
    std::vector<ka_isp_vyr_run_kernels> none;
    ka_isp_vyr_kernel_list list{0, none.data(), 0};
    ka_pal_kernel_error errors[1];
    uint32_t count = 0;
    // A clamped input does not fail the run: the status is still 0.
    ASSERT_EQ(ka_pal_run(handle, &input, &descriptor, &list, nullptr, errors, &count), 0u);
    // The payload is read from the copy that view() made and the run worked on. Another call to
    // view() would rebuild that copy from the original bytes and lose the correction.
    EXPECT_EQ(U32(blob.payload(0), 12), 6u);
    EXPECT_EQ(U32(&context->gdc5_filter, 0), 6u);
    ka_pal_destroy(handle);
}

} // namespace

namespace
{
// Every clamped field: its input, offset, element count, whether it is unsigned, and its range.
struct RangeRow
{
    uint32_t id, offset, elements;
    bool is_unsigned;
    // The limits are 64 bits wide so that one step past either end, and the largest unsigned
    // value, can be held without wrapping.
    int64_t lo, hi;
};

std::vector<RangeRow> RangeRows()
{
    std::vector<RangeRow> rows = {
        {40283, 12, 2, false, 0, 16383}, {40283, 52, 2, false, 0, 16383},   {56116, 12, 2, false, 0, 63},
        {32569, 8192, 1, true, 0, 2048}, {32569, 16388, 1, true, 0, 2048},  {3512, 4, 1, false, 1, 4},
        {3512, 12, 1, false, 4, 6},      {60400, 4, 1, false, 1, 4},        {60400, 8, 1, false, 4, 6},
        {40507, 0, 1, false, 4, 6},      {40507, 4, 1, false, 0, 3},        {40386, 0, 1, false, 4, 6},
        {40386, 8, 1, false, 1, 4},      {12936, 262144, 1, false, 0, 128}, {12936, 262148, 1, false, 0, 128},
        {34685, 24, 1, false, 0, 15},    {49371, 24, 1, false, 0, 15},      {45817, 388, 16, false, -1, 15},
        {8841, 388, 16, false, -1, 15},  {14759, 4, 1, false, 0, 2},        {21930, 4, 1, false, 0, 2},
        {30056, 4, 1, false, 0, 2},      {38421, 4, 1, false, 0, 2},        {41102, 4, 4, false, 32, 128},
        {41102, 20, 1, false, 128, 255},
    };
    // These three inputs share one layout: eight groups of three integers, 12 bytes apart. Even
    // groups end at 4090 and odd ones at 4095, so group 7 at byte 84 goes up to 4095.
    for (uint32_t id : {10368u, 37707u, 53326u})
        for (uint32_t k = 0; k < 8; ++k)
            rows.push_back({id, 12 * k, 3, false, 0, k % 2 == 0 ? 4090 : 4095});
    return rows;
}
} // namespace

// Each field, each element, on its limits and one step past them: the limits stay, one past is brought back.
TEST(PalValidate, EveryFieldOnAndPastItsLimits)
{
    // One handle serves all rows, so every field has to be put back in range before the next is
    // probed. A leftover would make later validations return false.
    ka_pal_handle *handle = ka_pal_create_with(fake::operations);
    ka_pal_context *context = ka_pal_get_context(handle);
    for (const RangeRow &r : RangeRows())
        for (uint32_t e = 0; e < r.elements; ++e)
        {
            SCOPED_TRACE(testing::Message() << r.id << " +" << r.offset << " [" << e << "]");
            const uint32_t at = r.offset + 4 * e;
            struct Probe
            {
                int64_t written, expected;
            };
            std::vector<Probe> probes = {{r.lo, r.lo}, {r.hi, r.hi}, {r.hi + 1, r.hi}};
            // An unsigned field has no value below its lower limit of 0. The step down wraps to
            // 0xFFFFFFFF, which is expected at the upper limit instead.
            if (!r.is_unsigned)
                probes.push_back({r.lo - 1, r.lo});
            else
                probes.push_back({0xFFFFFFFFll, r.hi});
            for (const Probe &p : probes)
            {
                SetU32(Input(context, r.id), at, static_cast<uint32_t>(p.written));
                EXPECT_EQ(ka_pal_validate_run_inputs(context), p.written == p.expected) << p.written;
                // The word is widened by the field's own signedness, so a stored -1 compares as -1
                // for a signed field and not as 4294967295.
                EXPECT_EQ(static_cast<int64_t>(r.is_unsigned ? static_cast<int64_t>(U32(Input(context, r.id), at))
                                                             : static_cast<int32_t>(U32(Input(context, r.id), at))),
                          p.expected)
                    << p.written;
            }
            // Back inside the range for the next field.
            SetU32(Input(context, r.id), at, static_cast<uint32_t>(r.lo));
        }
    ka_pal_destroy(handle);
}
