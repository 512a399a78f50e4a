/*
 * Checks how a frame is cut into side-by-side stripes and how those stripes change on their way
 * through a chain of kernels. The first tests call the split and rule functions directly on
 * hand-built record words, with no handle involved. The fixture tests take the whole path: a
 * parameter buffer is parsed into a handle, a group number selects a calculation, and the result
 * lands in a table indexed by kernel row and fragment. Parsing has to come first, and the fixture
 * clears the shared table at that point, so a row of width 0 can be read as one that was not
 * written.
 */
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_fragments.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// Both operators sit at global scope, outside the unnamed namespace, because GoogleTest compares
// and prints from its own namespace and finds them by argument-dependent lookup in the namespace
// of the type. All four members take part, so a stripe of the right size at the wrong column still
// fails.
static bool operator==(const ka_p2p_fragment_desc &a, const ka_p2p_fragment_desc &b)
{
    return a.width == b.width && a.height == b.height && a.x == b.x && a.y == b.y;
}

// Prints in the order width, height, x, y, the same as the braces of the expected values, so a
// failure message can be held against the literal in the test.
static std::ostream &operator<<(std::ostream &os, const ka_p2p_fragment_desc &d)
{
    return os << "{" << d.width << ", " << d.height << ", " << d.x << ", " << d.y << "}";
}

namespace
{

// A crop, padder or cropper record's payload with its words.
struct words
{
    // Zero initialised, so a test that lists only the leading words leaves the remaining ones at
    // 0.
    uint32_t w[8] = {};
    // Borrows w instead of copying it: the view must not outlive this object. Its size covers all
    // eight words, 32 bytes, however many of them a test fills in.
    ka_p2p_record_view view()
    {
        return {reinterpret_cast<const uint8_t *>(w), sizeof w};
    }
};

TEST(P2pFragmentSplit, StripesOverlapAndTheLastTakesTheRest)
{
    ka_p2p_fragment_desc d;
    ASSERT_EQ(ka_p2p_split_fragments(1920, 1080, 1, 0, 64, &d), ka_err_none);
    EXPECT_EQ(d, (ka_p2p_fragment_desc{1920, 1080, 0, 0}));
    // 1920 / 2 = 960 is already a multiple of 64. Fragment 0 reaches 64 columns past that to 1024,
    // while the last one starts at the plain stride of 960, so in this variant the overlap is
    // carried by the left stripe alone.
    ASSERT_EQ(ka_p2p_split_fragments(1920, 1080, 2, 0, 64, &d), ka_err_none);
    EXPECT_EQ(d, (ka_p2p_fragment_desc{1024, 1080, 0, 0}));
    ASSERT_EQ(ka_p2p_split_fragments(1920, 1080, 2, 1, 64, &d), ka_err_none);
    EXPECT_EQ(d, (ka_p2p_fragment_desc{960, 1080, 960, 0}));
    // The block variant puts overlap on both sides of a cut: 4000 / 2 = 2000 rounds up to a stride
    // of 2048, the last stripe starts 128 columns before it at 1920, and its width is what
    // remains, 4000 - 1920 = 2080.
    ASSERT_EQ(ka_p2p_split_fragments_block(4000, 3000, 2, 1, 128, 128, &d), ka_err_none);
    EXPECT_EQ(d, (ka_p2p_fragment_desc{2080, 3000, 1920, 0}));
}

TEST(P2pFragmentSplit, StripesThatDoNotFitTheFrameAreRefused)
{
    struct
    {
        const char *name;
        uint32_t W, F, block, overlap;
        // Selects the function under test; the plain split takes no block argument, so block is
        // unused where this is false.
        bool block_split;
    } cases[] = {
        {"rounded stripes leave the last fragment negative", 4000, 10, 64, 64, false},
        {"rounded stripes leave the last fragment empty", 1024, 5, 256, 0, true},
        {"overlap wider than the stripe", 1000, 4, 64, 300, true},
        {"no frame", 0, 1, 64, 0, false},
        {"eleven fragments", 4000, 11, 64, 0, false},
    };
    // The numbers behind the rows: 4000 / 10 rounds up to 448, and nine strides are 4032, past the
    // frame. 1024 / 5 rounds up to 256, and four strides use up all 1024 columns. 1000 / 4 rounds
    // up to 256, less than the overlap of 300, so fragment 1 would start at -44. Eleven stripes of
    // 384 would fit 4000, so that row is about the count alone.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < c.F; ++i)
        {
            ka_p2p_fragment_desc d = {7, 7, 7, 7};
            const ka_err s = c.block_split ? ka_p2p_split_fragments_block(c.W, 100, c.F, i, c.block, c.overlap, &d)
                                           : ka_p2p_split_fragments(c.W, 100, c.F, i, c.overlap, &d);
            // The block split must refuse such a frame for whichever fragment is asked for. The
            // plain split is held to it only for the last fragment, the one whose width is the
            // remainder, so its result for earlier ones is left open here.
            if (i + 1 == c.F || c.block_split)
            {
                EXPECT_EQ(s, ka_err_argument) << i;
            }
        }
    }
}

TEST(P2pFragmentRules, CropRule)
{
    words crop;
    const ka_p2p_fragment_desc last = {1000, 1080, 1000, 0};
    EXPECT_EQ(ka_p2p_crop_fragment_desc_64(last, crop.view(), 2000, 1080), last); // mode 0 copies
    // With the mode word set, the width is cut to a multiple of 64 and the surplus goes from the
    // left: 1000 = 960 + 40, so the start moves from 1000 to 1040 and the right edge stays at
    // 2000.
    crop.w[0] = 1;
    crop.w[3] = 1999; // right end inclusive: nothing cut on the right
    crop.w[4] = 1079;
    EXPECT_EQ(ka_p2p_crop_fragment_desc_64(last, crop.view(), 2000, 1080), (ka_p2p_fragment_desc{960, 1080, 1040, 0}));
    crop.w[1] = 16; // left
    crop.w[2] = 8;  // top
    crop.w[3] = 1983;
    crop.w[4] = 1071;
    // Both ends of the window are inclusive: 1983 - 16 + 1 = 1968 columns and 1071 - 8 + 1 = 1064
    // rows. The position stays 0, since it counts from the cropped frame's own corner.
    EXPECT_EQ(ka_p2p_crop_fragment_desc_2(ka_p2p_fragment_desc{2000, 1080, 0, 0}, crop.view(), 2000, 1080),
              (ka_p2p_fragment_desc{1968, 1064, 0, 0}));
    // The last stripe moves left by the 16 columns cropped there, 936 to 920, and loses the 16 cut
    // on the right, 1064 to 1048. It therefore ends at 1968, the cropped width.
    EXPECT_EQ(ka_p2p_crop_fragment_desc(ka_p2p_fragment_desc{1064, 1080, 936, 0}, crop.view(), 0, 2000, 1080),
              (ka_p2p_fragment_desc{1048, 1064, 920, 0}));
    const ka_p2p_fragment_desc previous = {1024, 1080, 0, 0};
    // Same stripe and crop, but the start has to fall on a 128-column block: 896 = 7 x 128. The
    // width grows to 1072 so that the end stays at 1968.
    EXPECT_EQ(ka_p2p_crop_fragment_desc_block(ka_p2p_fragment_desc{1064, 1080, 936, 0}, &previous, crop.view(), 128,
                                              2000, 1080),
              (ka_p2p_fragment_desc{1072, 1064, 896, 0}));
}

TEST(P2pFragmentRules, AlignedStartAgainstThePreviousFragment)
{
    const ka_p2p_fragment_desc current = {960, 1080, 960, 0};
    // The start moves halfway into the overlap and then down to a multiple of 64. An overlap of 64
    // gives 960 + 32 = 992, which falls back to 960. An overlap of 128 gives 960 + 64 = 1024, and
    // the width shrinks by the same 64 columns to keep the right edge at 1920.
    EXPECT_EQ(ka_p2p_align64_fragment_start({1024, 1080, 0, 0}, current), current);
    EXPECT_EQ(ka_p2p_align64_fragment_start({1088, 1080, 0, 0}, current), (ka_p2p_fragment_desc{896, 1080, 1024, 0}));
}

TEST(P2pFragmentRules, PadSisVerticalPadCropperAndDownscale)
{
    // The pad words count double here: the first stripe gains 2 x 8 = 16 columns on the left, and
    // the last is shifted by those 16 and gains 2 x 4 = 8 on the right. It ends at 976 + 968 =
    // 1944 = 1920 + 16 + 8.
    words pad = {{1, 8, 4}};
    EXPECT_EQ(ka_p2p_pad_fragment_desc({1024, 720, 0, 0}, pad.view(), 1920), (ka_p2p_fragment_desc{1040, 720, 0, 0}));
    EXPECT_EQ(ka_p2p_pad_fragment_desc({960, 720, 960, 0}, pad.view(), 1920), (ka_p2p_fragment_desc{968, 720, 976, 0}));
    words sis = {{1, 1}}; // factor 4
    EXPECT_EQ(ka_p2p_sis_fragment_desc({1024, 720, 960, 3}, sis.view()), (ka_p2p_fragment_desc{256, 180, 240, 0}));
    EXPECT_EQ(ka_p2p_sis_scale(sis.view(), 64), 256u);
    // The height grows by the low halves of the two words, 2 + 3, from 100 to 105.
    words vpad = {{0x00010002, 0x00010003}};
    EXPECT_EQ(ka_p2p_vertical_pad_fragment_desc({64, 100, 0, 0}, vpad.view()).height, 105);
    // The start moves by the 10 columns cropped on the left, 960 to 950. The width is then bounded
    // by the output width of 1900, leaving 950, and the height is replaced by 1000.
    words cropper = {{0, 10, 0, 1920, 0, 1900, 1000}};
    ka_p2p_fragment_desc d = {960, 1080, 960, 0};
    ka_p2p_dma_cropper_fragment_adjust(cropper.view(), &d);
    EXPECT_EQ(d, (ka_p2p_fragment_desc{950, 1000, 950, 0}));
    // Downscaler: enable, scale 2.0, start offset, second offset, output height, output width.
    words ds = {{1, 2 << 16, 0, 0, 540, 960}};
    ka_p2p_fragment_desc out;
    // A stripe that is not the last is rounded down to a multiple of 4 after scaling: 1030 / 2 =
    // 515 becomes 512. The last one takes the output width less its own start, 960 - 480 = 480.
    ASSERT_EQ(ka_p2p_downscale_fragment_desc({1030, 1080, 0, 0}, ds.view(), 1920, &out), ka_err_none);
    EXPECT_EQ(out, (ka_p2p_fragment_desc{512, 540, 0, 0}));
    ASSERT_EQ(ka_p2p_downscale_fragment_desc({960, 1080, 960, 0}, ds.view(), 1920, &out), ka_err_none);
    EXPECT_EQ(out, (ka_p2p_fragment_desc{480, 540, 480, 0}));
    // A row offset cannot be combined with scaling, and a scale factor of 0 is refused before it
    // could be used as a divisor.
    EXPECT_EQ(ka_p2p_downscale_fragment_desc({960, 1080, 960, 4}, ds.view(), 1920, &out), ka_err_argument);
    ds.w[1] = 0;
    EXPECT_EQ(ka_p2p_downscale_fragment_desc({960, 1080, 960, 0}, ds.view(), 1920, &out), ka_err_argument);
    // A record read past its size reads as zero.
    EXPECT_EQ((ka_p2p_record_view{reinterpret_cast<const uint8_t *>(cropper.w), 8}).u32(8), 0u);
}

// Holds one handle with the storage its parsed records need. The buffer and the work area are
// members so that they are still there when a calculation reads the records after parse() has
// returned.
class P2pFragmentCalc : public testing::Test
{
  protected:
    p2p_handle_ptr h;
    std::vector<uint8_t> work = std::vector<uint8_t>(KA_P2P_WORK_BUFFER_SIZE);
    p2p_param_buffer buffer;
    std::unique_ptr<ka_p2p_fragment_desc_table> table = std::make_unique<ka_p2p_fragment_desc_table>();

    // Takes the handle as an argument because some tests parse into one for another platform. The
    // table is cleared after a successful parse, so rows of an earlier calculation cannot pass for
    // new ones.
    void parse(ka_p2p_handle *handle)
    {
        const ka_p2p_param_buffer d = buffer.desc();
        ASSERT_EQ(ka_p2p_parse(handle, &d, work.data()), ka_err_none);
        *table = {};
    }
    // Builds the full record list with one frame size in every header, which lets a whole chain
    // run on consistent geometry.
    void parse_complete(uint16_t width, uint16_t height)
    {
        std::vector<p2p_record_spec> list = p2p_complete_record_list();
        for (p2p_record_spec &r : list)
        {
            r.width = width;
            r.height = height;
        }
        buffer = p2p_param_buffer(list);
        parse(h);
    }
};

TEST_F(P2pFragmentCalc, DispatchChecksCountPlatformAndGroup)
{
    // The order of the checks is visible from outside: a bad count of 0 or 11 leaves the handle's
    // flag alone, whereas a good count with an unknown group has already stored the count and set
    // the flag by the time it fails.
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_kernel(h, 183, 0, nullptr, nullptr, table.get()), ka_err_argument);
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_kernel(h, 183, 11, nullptr, nullptr, table.get()), ka_err_argument);
    EXPECT_EQ(h->fragments_by_p2p, 0);
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_kernel(h, 182, 2, nullptr, nullptr, table.get()), ka_err_argument);
    EXPECT_EQ(table->fragment_count, 2u);
    EXPECT_EQ(h->fragments_by_p2p, 1);
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_kernel(h, 127, 2, nullptr, nullptr, table.get()), ka_err_argument);
    // Without records the calculators write nothing and succeed.
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_kernel(h, 187, 2, nullptr, nullptr, table.get()), ka_err_none);
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_kernel(h, 189, 2, nullptr, nullptr, table.get()), ka_err_none);
    for (const auto &row : table->rows)
        for (const ka_p2p_fragment_desc &d : row)
            ASSERT_EQ(d.width, 0);
}

TEST_F(P2pFragmentCalc, InputSystemStripesOfPlatform1)
{
    p2p_handle_ptr v1(1);
    buffer = p2p_param_buffer({{23342}, {29163}});
    // These two payload words supply the 4000 x 3000 frame: 4000 / 2 rounds up to 2048, the
    // overlap of 64 makes the first stripe 2112, and the second keeps 4000 - 2048 = 1952.
    buffer.set_u32(23342, 11532, 4000);
    buffer.set_u32(23342, 11536, 3000);
    buffer.set_u32(29163, 8, 1); // scaler bypassed
    parse(v1);
    ASSERT_EQ(ka_p2p_get_fragment_descriptors_kernel(v1, 127, 2, nullptr, nullptr, table.get()), ka_err_none);
    EXPECT_EQ(table->rows[0][0], (ka_p2p_fragment_desc{2112, 3000, 0, 0}));
    EXPECT_EQ(table->rows[0][1], (ka_p2p_fragment_desc{1952, 3000, 2048, 0}));
    // The overlap is under 64 columns past the stripe start, so the re-aligned row keeps its start.
    EXPECT_EQ(table->rows[18][1], table->rows[0][1]);
    // Through the bypassed scaler (input width 0 in its record): interior widths down to 64 columns, the record's
    // output height of 0.
    EXPECT_EQ(table->rows[32][0], (ka_p2p_fragment_desc{2112, 0, 0, 0}));
    // 1952 is 30.5 blocks of 64, so the interior width drops to 30 x 64 = 1920.
    EXPECT_EQ(table->rows[32][1], (ka_p2p_fragment_desc{1920, 0, 2048, 0}));
    EXPECT_EQ(table->rows[15][0].width, 0);
    // Ten stripes of 448 columns do not fit 4000: refused, not wrapped.
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_kernel(v1, 127, 10, nullptr, nullptr, table.get()), ka_err_argument);
}

TEST_F(P2pFragmentCalc, RoutedGroupFollowsItsKernelChains)
{
    parse_complete(4000, 3000);
    const ka_qmz_routing_bitmap key = {{0x66, 0, 0, 0, 0}};
    ASSERT_EQ(ka_p2p_get_fragment_descriptors_kernel(h, 183, 2, &key, nullptr, table.get()), ka_err_none);
    // Input kernel 31: 2048-column stripes on 128-column blocks, 128 columns of overlap.
    EXPECT_EQ(table->rows[31][0], (ka_p2p_fragment_desc{2176, 3000, 0, 0}));
    EXPECT_EQ(table->rows[31][1], (ka_p2p_fragment_desc{2080, 3000, 1920, 0}));
    // Kernels without geometry of their own and the data movers pass their input on.
    EXPECT_EQ(table->rows[37][1], table->rows[31][1]);
    EXPECT_EQ(table->rows[11][1], table->rows[12][1]);
    for (uint32_t k : {3u, 18u, 6u, 40u, 38u, 9u, 36u})
        EXPECT_NE(table->rows[k][0].width, 0) << k;
    // Kernel 4 is only on the other key's route.
    EXPECT_EQ(table->rows[4][0].width, 0);

    // A bitmap that matches none of the group's routes is reported as not found, unlike a bad
    // count or group, which is a bad argument.
    const ka_qmz_routing_bitmap unknown = {{0x3, 0, 0, 0, 0}};
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_kernel(h, 183, 2, &unknown, nullptr, table.get()), ka_err_not_found);
}

TEST_F(P2pFragmentCalc, RouteWithoutARecordFailsAndADisabledPathIsSkipped)
{
    buffer = p2p_param_buffer({{11719, -1, 1, 1920, 1080}});
    parse(h);
    const ka_qmz_routing_bitmap key = {{0x66, 0, 0, 0, 0}};
    EXPECT_EQ(ka_p2p_calc_fragments_by_route(h, 183, 1, &key, table.get()), ka_err_not_found);
    // Rows are filled as the route is walked, so the input row stays in the table although the
    // call as a whole fails. Callers cannot take an error to mean an untouched table.
    EXPECT_EQ(table->rows[31][0], (ka_p2p_fragment_desc{1920, 1080, 0, 0}));
    // The main path's input record marked disabled: the path is skipped; the statistics path still lacks records.
    buffer = p2p_param_buffer({{11719, -1, 2, 1920, 1080}});
    parse(h);
    EXPECT_EQ(ka_p2p_calc_fragments_by_route(h, 183, 1, &key, table.get()), ka_err_not_found);
    EXPECT_EQ(table->rows[31][0].width, 0);
}

TEST_F(P2pFragmentCalc, FixedChainGroupsFillEveryKernelRow)
{
    parse_complete(1920, 1080);
    for (uint32_t pg : {183u, 185u, 187u, 198u})
    {
        SCOPED_TRACE(pg);
        *table = {};
        ASSERT_EQ(ka_p2p_get_fragment_descriptors_kernel(h, pg, 2, nullptr, nullptr, table.get()), ka_err_none);
        // A negative kernel id marks an index without a kernel, which has no row to fill and is
        // passed over below.
        const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg);
        for (uint32_t k = 0; k < d->kernel_count; ++k)
            if (d->kernel_ids[k] >= 0)
            {
                EXPECT_NE(table->rows[k][0].width, 0) << k;
                EXPECT_NE(table->rows[k][1].width, 0) << k;
            }
        // 64-column blocks: stripe 960 with 128 columns of overlap on each inner edge.
        const uint32_t input = d->kernel_chains[0].chains[0].kernel_indices[0];
        EXPECT_EQ(table->rows[input][0], (ka_p2p_fragment_desc{1088, 1080, 0, 0}));
        // The second stripe starts at 960 - 128 = 832 and runs to the frame's edge, 1920 - 832 =
        // 1088.
        EXPECT_EQ(table->rows[input][1], (ka_p2p_fragment_desc{1088, 1080, 832, 0}));
    }
}

// Platform 4's ISA group 166: stripes on blocks of the larger of the scaler's and the SIS unit's 64-column steps,
// reaching the statistics overlap past the stride and on to the next block; each chain lands in its rows.
TEST_F(P2pFragmentCalc, IsaGroupOfPlatform4StripesOnTheScalerAndSisBlocks)
{
    p2p_handle_ptr v4(4);
    const struct
    {
        const char *name;
        uint32_t sis_enable;
        // Both cases split 2060 columns, 1030 per stripe: blocks of 128 round that up to 1152 and
        // leave 908, blocks of 64 round it up to 1088 and leave 972.
        ka_p2p_fragment_desc first, second;
    } cases[] = {
        // SIS on (factor 2): blocks of 128, stride 1152, the first stripe ends at 1280.
        {"blocks of 128", 1, {1280, 3000, 0, 0}, {908, 3000, 1152, 0}},
        // SIS off: blocks of 64, stride 1088, the first stripe ends at 1216.
        {"blocks of 64", 0, {1216, 3000, 0, 0}, {972, 3000, 1088, 0}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        buffer = p2p_param_buffer({{41023, -1, 1, 2060, 3000},
                                   {10913},
                                   {1732},
                                   {34076, -1, 1, 2060, 3000},
                                   {9082},
                                   {38128},
                                   {47216},
                                   {9544}});
        buffer.set_u32(41023, 0, 1); // pixel formatter bypassed
        buffer.set_u32(10913, 8, 1); // input scaler not scaling
        buffer.set_u32(1732, 0, c.sis_enable);
        // These four words return unchanged as width, height, x and y in rows 27, 35 and 48, for
        // both stripes' sizes and both SIS settings.
        buffer.set_u32(47216, 4, 320);
        buffer.set_u32(47216, 8, 240);
        buffer.set_u32(47216, 12, 16);
        buffer.set_u32(47216, 16, 8);
        parse(v4);
        ASSERT_EQ(ka_p2p_get_fragment_descriptors_kernel(v4, 166, 2, nullptr, nullptr, table.get()), ka_err_none);
        EXPECT_EQ(table->fragment_count, 2u);
        for (uint32_t row : {0u, 15u, 21u, 24u, 34u, 47u})
        {
            EXPECT_EQ(table->rows[row][0], c.first) << row;
            EXPECT_EQ(table->rows[row][1], c.second) << row;
        }
        EXPECT_EQ(table->rows[16][1], c.second) << "the SIS input crop is off";
        // With SIS on, the second stripe becomes 908 / 2 = 454 wide, 1500 high and starts at 1152
        // / 2 = 576; with it off the divisor is 1 and the stripe passes through.
        const uint16_t d = c.sis_enable ? 2 : 1;
        EXPECT_EQ(table->rows[20][1],
                  (ka_p2p_fragment_desc{static_cast<uint16_t>(c.second.width / d), static_cast<uint16_t>(3000 / d),
                                        static_cast<uint16_t>(c.second.x / d), 0}));
        EXPECT_EQ(table->rows[23][1], table->rows[20][1]);
        for (uint32_t row : {27u, 35u, 48u})
            EXPECT_EQ(table->rows[row][1], (ka_p2p_fragment_desc{320, 240, 16, 8})) << row;
        // The Bayer block crop starts the second stripe halfway into the overlap, on a 64-column boundary.
        const uint32_t overlap_end = c.first.width;
        // For blocks of 128 this is 1152 + 64 = 1216, already a multiple of 64, which leaves 2060
        // - 1216 = 844 columns.
        const uint16_t start = static_cast<uint16_t>((c.second.x + (overlap_end - c.second.x) / 2) / 64 * 64);
        EXPECT_EQ(table->rows[36][0], c.first);
        EXPECT_EQ(table->rows[36][1], (ka_p2p_fragment_desc{static_cast<uint16_t>(2060 - start), 3000, start, 0}));
        for (uint32_t row : {31u, 32u, 33u, 39u, 49u})
            EXPECT_EQ(table->rows[row][0].width, 0) << row;
    }

    // A needed record missing: nothing written, success; the groups of platform 4 not built here are refused.
    buffer = p2p_param_buffer({{41023, -1, 1, 2060, 3000}, {10913}, {1732}});
    parse(v4);
    ASSERT_EQ(ka_p2p_get_fragment_descriptors_kernel(v4, 166, 2, nullptr, nullptr, table.get()), ka_err_none);
    for (const auto &row : table->rows)
        for (const ka_p2p_fragment_desc &desc : row)
            ASSERT_EQ(desc.width, 0);
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_kernel(v4, 166, 11, nullptr, nullptr, table.get()), ka_err_argument);
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_kernel(v4, 167, 2, nullptr, nullptr, table.get()), ka_err_argument);
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_kernel(h, 166, 2, nullptr, nullptr, table.get()), ka_err_argument)
        << "group 166 belongs to platform 4";
}

TEST_F(P2pFragmentCalc, PostGdcGroupsWithoutScalers)
{
    buffer = p2p_param_buffer({{41165, -1, 1, 4000, 3000}});
    parse(h);
    ASSERT_EQ(ka_p2p_get_fragment_descriptors_kernel(h, 189, 3, nullptr, nullptr, table.get()), ka_err_none);
    // Stride 1408: the first stripe reaches 128 columns further, the later ones start 128 earlier.
    EXPECT_EQ(table->rows[0][0], (ka_p2p_fragment_desc{1536, 3000, 0, 0}));
    // The stride is 4000 / 3 rounded up to 11 x 128 = 1408. The middle stripe runs from 1408 - 128
    // = 1280 to 2816, the second cut; the last starts at 2816 - 128 = 2688 and keeps 1312.
    EXPECT_EQ(table->rows[0][1], (ka_p2p_fragment_desc{1536, 3000, 1280, 0}));
    EXPECT_EQ(table->rows[0][2], (ka_p2p_fragment_desc{1312, 3000, 2688, 0}));
    EXPECT_EQ(table->rows[2][1], table->rows[0][1]);
    EXPECT_EQ(table->rows[5][0].width, 0); // no P2P kernel at index 5
    // Ten is an allowed count, so the refusal comes from the geometry: even on 64-column blocks
    // nine strides of 448 exceed 4000.
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_kernel(h, 196, 10, nullptr, nullptr, table.get()), ka_err_argument);
}

// A record entry's view: its payload after the 24-byte header; a size below the header is no view, not a wrapped one.
TEST(P2pRecordView, SizeBelowTheHeaderGivesNoView)
{
    struct Case
    {
        uint32_t size;
        bool view;
        uint32_t payload;
    } cases[] = {{23, false, 0}, {24, true, 0}, {25, true, 1}, {0, false, 0}};
    // The size includes the header, so 25 leaves one byte. 24 still gives a valid view of nothing,
    // which differs from no view at all; for 23 an unchecked unsigned subtraction would give
    // 4294967295.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.size);
        uint8_t header[24] = {};
        std::memcpy(header + 4, &c.size, 4);
        const ka_p2p_record_entry entry{header, header + 24};
        const ka_p2p_record_view view = ka_p2p_record_view_of(&entry);
        EXPECT_EQ(static_cast<bool>(view), c.view);
        EXPECT_EQ(view.size, c.payload);
    }
}

} // namespace
