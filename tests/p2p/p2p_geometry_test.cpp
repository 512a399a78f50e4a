// The kernels whose payload depends on where a fragment sits in the frame: the output scalers' per-fragment
// configuration and program words, the OFS formatter and ISP output, the output, input and pixel crops, the
// accelerator control and the IDS input scalers, each driven through the kernel-id dispatchers with the sections
// their layouts give.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{

using words = std::vector<std::pair<uint32_t, int32_t>>;

// A record payload of 32-bit signed words addressed by byte offset, zero where no value is given.
// Tests put data() into a parameter table, which holds just the pointer, so the payload must
// outlive the table's use. A later set() shows through, since it does not resize the vector.
struct payload
{
    std::vector<uint8_t> bytes;
    explicit payload(uint32_t size, const words &values = {}) : bytes(size, 0)
    {
        for (const auto &[offset, value] : values)
            set(offset, value);
    }
    void set(uint32_t offset, int32_t value)
    {
        std::memcpy(bytes.data() + offset, &value, 4);
    }
    int32_t get(uint32_t offset) const
    {
        int32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    uint8_t *data()
    {
        return bytes.data();
    }
};

// Takes a raw pointer so that it can read a block in the middle of a buffer or a parameter slot;
// the caller answers for the range.
int32_t i32_at(const uint8_t *bytes, uint32_t offset)
{
    int32_t v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
}

uint32_t u32_at(const std::vector<uint8_t> &bytes, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

uint16_t u16_at(const std::vector<uint8_t> &bytes, uint32_t offset)
{
    uint16_t v;
    std::memcpy(&v, bytes.data() + offset, 2);
    return v;
}

// ---- Output scalers ------------------------------------------------------------------------------------------

// A 2:1 scaler from 3,840 input columns to 1,920 output columns, 1,080 rows, column alignment 64.
words halving()
{
    // Word 832 is the step, output over input in units of 1/2,048: 1,920 / 3,840 x 2,048 = 1,024.
    // Word 0 is left at 0, which is the running state; 1 there means pass-through.
    return {{4, 64}, {8, 16}, {12, 64}, {28, 3840}, {32, 1080}, {44, 1920}, {48, 1080}, {832, 1024}, {892, 7}};
}

// 4:3 from 2,560 columns, with a chroma start phase and a chroma left extension that push the chroma start off
// the luma's alignment group.
// 4:3 from 2,560 columns.
words three_quarters_plain()
{
    // The step is 1,920 / 2,560 x 2,048 = 1,536. With no chroma phase or extension, the chroma
    // start stays half the luma start.
    return {{4, 64}, {8, 16}, {12, 64}, {28, 2560}, {32, 1080}, {44, 1920}, {48, 1080}, {832, 1536}};
}

words three_quarters()
{
    // Words 848 and 856 are the chroma phase and extension that set this scaler apart from the
    // plain one.
    return {{4, 64},    {8, 16},     {12, 64},   {28, 2560}, {32, 1080}, {44, 1920},
            {48, 1080}, {832, 1536}, {848, 100}, {856, 1},   {892, 7}};
}

struct config_case
{
    const char *name;
    words scaler;
    // Fragment index and fragment count, in that order.
    uint32_t i, n;
    words expected; // block offsets and values
};

TEST(P2pOfsScaler, ScalerConfigurationPerFragment)
{
    // The output is split first and the input follows from it. For two fragments of 1,920 the cut
    // is at 960, which is input column 1,920 at 2:1. A fragment's output width is its input window
    // scaled, less 3 and made even: 2,048 columns give 1,024 and then 1,020, and 1,920 give 960
    // and then 956. Three fragments of 1,000 cut at 333 and 666, rounded down to multiples of 64:
    // 320 and 640.
    const config_case cases[] = {
        {"one fragment is an unchanged copy",
         halving(),
         0,
         1,
         {{28, 3840}, {44, 1920}, {840, 0}, {892, 7}, {904, 0}, {912, 0}, {920, 0}, {924, 0}}},
        {"first of two ends at output 960",
         halving(),
         0,
         2,
         {{20, 0}, {28, 2048}, {36, 1024}, {44, 1020}, {52, 510}, {892, 7}, {904, 0}, {912, 0}, {920, 0}}},
        {"second of two starts at output 960",
         halving(),
         1,
         2,
         {{20, 0},
          {24, 0},
          {28, 1920},
          {36, 960},
          {44, 956},
          {52, 478},
          {840, 0},
          {848, 0},
          {892, 7},
          {904, 1920},
          {908, 960},
          {912, 960},
          {916, 480},
          {920, 1920},
          {924, 960}}},
        {"chroma start corrected twice, its phase wrapped by 2048",
         three_quarters(),
         1,
         2,
         {{20, 0},
          {24, 29},
          {28, 1280},
          {36, 640},
          {44, 956},
          {840, 0},
          {848, 1124},
          {852, 0},
          {856, 0},
          {892, 9},
          {904, 1280},
          {908, 637},
          {912, 960},
          {916, 480},
          {920, 1280},
          {924, 608}}},
        {"1000 in three: second starts at 320", {{44, 1000}, {832, 2048}, {28, 1000}}, 1, 3, {{912, 320}}},
        {"1000 in three: third starts at 640", {{44, 1000}, {832, 2048}, {28, 1000}}, 2, 3, {{912, 640}}},
    };
    for (const config_case &c : cases)
    {
        payload scaler(KA_P2P_OFS_SC_PAYLOAD_SIZE, c.scaler);
        // The expected lists contain many zeros, so the block starts as 0xEE to tell a written 0
        // from a word left alone.
        std::vector<uint8_t> block(KA_P2P_OFS_SC_BLOCK_SIZE, 0xEE);
        ka_p2p_ofs_sc_calc_scaler_config(scaler.data(), c.i, c.n, block.data());
        // In the corrected case the chroma start 637 is rounded down to a multiple of 32 for the
        // read position, 19 x 32 = 608. The remaining 29 columns appear at +24 as the offset
        // inside the window.
        for (const auto &[offset, value] : c.expected)
            EXPECT_EQ(i32_at(block.data(), offset), value) << c.name << " +" << offset;
    }
}

TEST(P2pOfsScaler, PairReadsOneWindowOrReports16)
{
    payload sc0(KA_P2P_OFS_SC_PAYLOAD_SIZE, halving()), sc1(KA_P2P_OFS_SC_PAYLOAD_SIZE, three_quarters_plain());
    ka_p2p_param_table params = {};
    // Slots 25 and 26 hold the two scalers. The result is two blocks in a row, the second starting
    // KA_P2P_OFS_SC_BLOCK_SIZE bytes in.
    params.slots[25] = sc0.data();
    params.slots[26] = sc1.data();
    std::vector<uint8_t> config(KA_P2P_OFS_SC_CONFIG_SIZE, 0xEE);
    const uint8_t *b0 = config.data(), *b1 = config.data() + KA_P2P_OFS_SC_BLOCK_SIZE;

    // Different starts (1,920 and 1,280): both read from 1,280 to the common end 3,840.
    ASSERT_EQ(ka_p2p_ofs_sc_calc_config(&params, 1, 2, config.data()), ka_err_none);
    for (const uint8_t *b : {b0, b1})
    {
        // Words 920 and 924 are the luma and chroma read starts, and 28 and 36 the matching
        // widths. A shared window has to agree in all four.
        EXPECT_EQ(i32_at(b, 920), 1280);
        EXPECT_EQ(i32_at(b, 924), 640);
        EXPECT_EQ(i32_at(b, 28), 2560);
        EXPECT_EQ(i32_at(b, 36), 1280);
    }
    EXPECT_EQ(i32_at(b0, 20), 640); // its own start column now lies inside the shared window
    EXPECT_EQ(i32_at(b0, 24), 320);
    EXPECT_EQ(i32_at(b0, 44), 956); // (2,560 - 640) x 1,024 / 2,048 = 960, less 3, even
    EXPECT_EQ(i32_at(b1, 20), 0);
    EXPECT_EQ(i32_at(b1, 44), 1916); // 2,560 x 1,536 / 2,048 = 1,920, less 3, even
    EXPECT_EQ(i32_at(b1, 52), 958);

    // A chroma base that is not half the luma base cannot be shared: the pair still differs.
    payload corrected(KA_P2P_OFS_SC_PAYLOAD_SIZE, three_quarters());
    params.slots[26] = corrected.data();
    // The shared start would be 1,280 with chroma 640, but this scaler's chroma starts at 608. The
    // call reports the difference and leaves both blocks with their own windows.
    EXPECT_EQ(ka_p2p_ofs_sc_calc_config(&params, 1, 2, config.data()), ka_err_not_found);
    EXPECT_EQ(i32_at(b0, 920), 1280);
    EXPECT_EQ(i32_at(b0, 924), 640);
    EXPECT_EQ(i32_at(b1, 924), 608);

    // The same scaler twice already agrees.
    params.slots[26] = sc0.data();
    // Both slots point at one payload, so the two starts are equal and there is nothing to bring
    // together.
    EXPECT_EQ(ka_p2p_ofs_sc_calc_config(&params, 1, 2, config.data()), ka_err_none);

    // Only one running: its block is computed, the other stays zero, and the pair is reported as differing.
    sc1.set(0, 1);
    params.slots[26] = sc1.data();
    EXPECT_EQ(ka_p2p_ofs_sc_calc_config(&params, 1, 2, config.data()), ka_err_not_found);
    EXPECT_EQ(i32_at(b0, 920), 1920);
    EXPECT_EQ(std::vector<uint8_t>(b1, b1 + KA_P2P_OFS_SC_BLOCK_SIZE), std::vector<uint8_t>(KA_P2P_OFS_SC_BLOCK_SIZE));
    // An absent scaler gives the same status as one in pass-through.
    params.slots[26] = nullptr;
    EXPECT_EQ(ka_p2p_ofs_sc_calc_config(&params, 1, 2, config.data()), ka_err_not_found);

    // An index the count cannot place leaves both blocks zero.
    EXPECT_EQ(ka_p2p_ofs_sc_calc_config(&params, 2, 2, config.data()), ka_err_not_found);
    EXPECT_EQ(i32_at(b0, 920), 0);
    EXPECT_EQ(ka_p2p_ofs_sc_calc_config(&params, 0, 0, config.data()), ka_err_not_found);
    EXPECT_EQ(ka_p2p_scaler_geometry_ops.ofs_sc_calc_config, &ka_p2p_ofs_sc_calc_config);
}

class P2pGeometryDispatch : public ::testing::Test
{
  protected:
    // Parsing leaves the handle pointing into the record buffer, which is why tests can change a
    // record after parse() and see the effect. The buffers are members so that they live as long
    // as the handle.
    p2p_handle_ptr h;
    std::vector<uint8_t> work = std::vector<uint8_t>(KA_P2P_WORK_BUFFER_SIZE);
    p2p_param_buffer buffer;
    uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};

    void parse(p2p_param_buffer records)
    {
        // The records are moved into the member before the descriptor is taken, so the pointers
        // given to the parser refer to storage that stays.
        buffer = std::move(records);
        const ka_p2p_param_buffer d = buffer.desc();
        // A failed ASSERT leaves this helper but not the calling test; the test runs on with an
        // unparsed handle and is still marked as failed.
        ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
    }

    // Program section `section` of fragment i of a row, as the program terminal asks for it.
    ka_err program(ka_p2p_kernel_id id, uint32_t section, const std::vector<ka_p2p_fragment_desc> &row, uint32_t i,
                   std::vector<uint8_t> &out)
    {
        // The size of the output vector is passed as the section size and the length of the row as
        // the fragment count, so a test picks a short section by sizing its vector. The index must
        // be below the row's length.
        return ka_p2p_program_encode_kernel(h, id, section, &row[i], out.data(), static_cast<uint32_t>(out.size()),
                                            scratch, i, static_cast<uint32_t>(row.size()));
    }
};

TEST_F(P2pGeometryDispatch, ScalerProgramWords)
{
    payload sc0(KA_P2P_OFS_SC_PAYLOAD_SIZE, halving());
    // Bits beyond a field must vanish without disturbing its neighbour: 0x2000 | 3,840 comes out
    // as 3,840, and 0x85 in seven bits as 5.
    sc0.set(28, 0x2000 | 3840); // one bit past the 13-bit field
    sc0.set(852, 0x85);         // 7 bits
    sc0.set(900, 0x1234);
    h->params.slots[25] = sc0.data();
    const std::vector<ka_p2p_fragment_desc> whole = {{1920, 1080, 0, 0}};

    // One fragment: the words are the payload's fields, masked.
    std::vector<uint8_t> out(92, 0);
    // Payload words 28, 32, 852, 832, 892 and 900 land at section bytes 0, 4, 16, 52, 80 and 88.
    ASSERT_EQ(program(KA_P2P_PSYS_KERNEL_ID_OFS_SC0, 0, whole, 0, out), ka_err_none);
    EXPECT_EQ(u32_at(out, 0), 3840u);
    EXPECT_EQ(u32_at(out, 4), 1080u);
    EXPECT_EQ(u32_at(out, 16), 0x05u);
    EXPECT_EQ(u32_at(out, 52), 1024u);
    EXPECT_EQ(u32_at(out, 80), 7u);
    EXPECT_EQ(u32_at(out, 88), 0x1234u);

    // Fragment 1 of 2 takes its block's window.
    sc0.set(28, 3840);
    sc0.set(852, 0);
    const std::vector<ka_p2p_fragment_desc> two = {{2048, 1080, 0, 0}, {1920, 1080, 1920, 0}};
    std::vector<uint8_t> second(92, 0);
    ASSERT_EQ(program(KA_P2P_PSYS_KERNEL_ID_OFS_SC0, 0, two, 1, second), ka_err_none);
    EXPECT_EQ(u32_at(second, 0), 1920u);
    EXPECT_EQ(u32_at(second, 8), 0u);

    // Pass-through: the fragment's own size and a 1:1 step.
    std::vector<uint8_t> pass(92, 0);
    // This path does not take the scaler's configuration: 1,920 x 1,080 is the fragment's own
    // size, and the step of 2,048 is 1:1 in units of 1/2,048.
    ASSERT_EQ(ka_p2p_ofs_sc_program_encode_passthrough(&h->params, 0, 0, &two[1], 1, 2, pass.data(), 92), ka_err_none);
    EXPECT_EQ(u32_at(pass, 0), 1920u);
    EXPECT_EQ(u32_at(pass, 4), 1080u);
    EXPECT_EQ(u32_at(pass, 52), 2048u);
    EXPECT_EQ(u32_at(pass, 80), 7u);

    // The scaler's program decodes back into its payload.
    payload back(KA_P2P_OFS_SC_PAYLOAD_SIZE);
    ka_p2p_param_table params = {};
    params.slots[25] = back.data();
    ASSERT_EQ(ka_p2p_ofs_sc_program_decode(0, 0, second.data(), 92, &params), ka_err_none);
    // Decoding returns what the program carried, so the input width is the fragment's 1,920 and
    // not the 3,840 of the original payload. The step is the same for both fragments and comes
    // back unchanged.
    EXPECT_EQ(back.get(28), 1920);
    EXPECT_EQ(back.get(832), 1024);
}

TEST_F(P2pGeometryDispatch, ScalerSectionsOnTheirSizeLimit)
{
    payload sc1(KA_P2P_OFS_SC_PAYLOAD_SIZE, halving());
    // Two record words make up a group, and a group takes four section bytes of which the upper
    // two stay 0. So 576 and 580 go to bytes 0 and 1, and 584 goes to byte 4. The words from 64 on
    // go one per byte from section byte 128.
    sc1.set(576, -3); // coefficient group 0, byte 0
    sc1.set(580, 7);  // byte 1
    sc1.set(584, 9);  // group 1
    sc1.set(64 + 4 * 5, -127);
    h->params.slots[26] = sc1.data();
    const ka_p2p_kernel_id id = KA_P2P_PSYS_KERNEL_ID_OFS_SC1;

    std::vector<uint8_t> coefficients(256, 0);
    ASSERT_EQ(ka_p2p_module_param_in_encode(&h->params, id, 0, coefficients.data(), 256), ka_err_none);
    // Coefficients are stored as signed bytes: -3 is 0xFD and -127 is 0x81. The decoder has to
    // extend the sign to get the same words back.
    EXPECT_EQ(coefficients[0], 0xFD);
    EXPECT_EQ(coefficients[1], 7);
    EXPECT_EQ(coefficients[2], 0);
    EXPECT_EQ(coefficients[4], 9);
    EXPECT_EQ(coefficients[128 + 5], 0x81);
    payload back(KA_P2P_OFS_SC_PAYLOAD_SIZE);
    ka_p2p_param_table params = {};
    params.slots[26] = back.data();
    ASSERT_EQ(ka_p2p_ofs_sc_param_in_decode(1, 0, coefficients.data(), 256, &params), ka_err_none);
    EXPECT_EQ(back.get(576), -3);
    EXPECT_EQ(back.get(64 + 4 * 5), -127);

    // A destination one byte short of a section is refused, nothing written.
    std::vector<uint8_t> short_in(255, 0xAB), short_program(91, 0xAB);
    // The call goes to the module encoder and not through the clearing dispatcher, so the fill
    // must survive the refusal.
    EXPECT_EQ(ka_p2p_module_param_in_encode(&h->params, id, 0, short_in.data(), 255), ka_err_not_found);
    EXPECT_EQ(short_in, std::vector<uint8_t>(255, 0xAB));
    const std::vector<ka_p2p_fragment_desc> whole = {{1920, 1080, 0, 0}};
    EXPECT_EQ(program(id, 0, whole, 0, short_program), ka_err_not_found);
    EXPECT_EQ(short_program, std::vector<uint8_t>(91, 0xAB));
    // Another section index writes nothing.
    std::vector<uint8_t> other(92, 0xAB);
    EXPECT_EQ(program(id, 1, whole, 0, other), ka_err_none);
    EXPECT_EQ(other, std::vector<uint8_t>(92, 0xAB));

    EXPECT_EQ(ka_p2p_get_param_in_section_size(h, id, 0), 256u);
    // A section that does not exist has size 0.
    EXPECT_EQ(ka_p2p_get_param_in_section_size(h, id, 1), 0u);
    EXPECT_EQ(ka_p2p_get_program_section_size(h, whole.data(), id, 0, scratch, 0), 92u);
    // The same question for SC0 gives 0 because its slot is empty; just slot 26 was filled in this
    // test.
    EXPECT_EQ(ka_p2p_get_program_section_size(h, whole.data(), KA_P2P_PSYS_KERNEL_ID_OFS_SC0, 0, scratch, 0), 0u);

    // The range check on its limits.
    EXPECT_EQ(ka_p2p_ofs_sc_check_params(sc1.data()), ka_err_none);
    sc1.set(832, 171);
    EXPECT_EQ(ka_p2p_ofs_sc_check_params(sc1.data()), ka_err_none);
    sc1.set(832, 170);
    EXPECT_EQ(ka_p2p_ofs_sc_check_params(sc1.data()), ka_err_argument);
    sc1.set(832, 2049);
    EXPECT_EQ(ka_p2p_ofs_sc_check_params(sc1.data()), ka_err_argument);
    EXPECT_EQ(ka_p2p_ofs_sc_check_params(nullptr), ka_err_argument);
}

// The post-GDC stripes of the earlier platforms follow the display scaler's configuration.
TEST_F(P2pGeometryDispatch, PostGdcStripesFollowTheScalerConfiguration)
{
    // The number selects the platform the handle is made for; the fixture's own handle is not used
    // in this test.
    p2p_handle_ptr old(3);
    payload sc0(KA_P2P_OFS_SC_PAYLOAD_SIZE, halving());
    old->params.slots[25] = sc0.data();
    ka_p2p_fragment_desc gdc[2], display[2], main[2];
    ASSERT_EQ(ka_p2p_calculate_postgdc_fragments(old, 2, gdc, display, main), ka_err_none);
    // The GDC stripes are the scaler's input windows and the display stripes its outputs, the same
    // numbers as the two halving cases: 2,048 and 1,920 columns in, 1,020 and 956 out, with the
    // second output starting at 960.
    EXPECT_EQ(gdc[0].width, 2048);
    EXPECT_EQ(gdc[0].x, 0);
    EXPECT_EQ(gdc[1].width, 1920);
    EXPECT_EQ(gdc[1].x, 1920);
    EXPECT_EQ(display[0].width, 1020);
    EXPECT_EQ(display[1].width, 956);
    EXPECT_EQ(display[1].x, 960);
    EXPECT_EQ(main[1].width, 1920);
}

// ---- OFS formatter and ISP output ------------------------------------------------------------------------------

TEST_F(P2pGeometryDispatch, OfsSectionsExistPerStream)
{
    // With the formatter record alone, sections belonging to streams without a record report size
    // 0, while their section numbers stay reserved. A caller must therefore skip empty sections
    // and not renumber them.
    parse(p2p_param_buffer({{18729}}));
    const uint32_t of[4] = {0, 20, 0, 0}, isp[3] = {20, 0, 0};
    for (uint32_t s = 0; s < 4; ++s)
        EXPECT_EQ(ka_p2p_get_param_in_section_size(h, KA_P2P_PSYS_KERNEL_ID_OFS_OF, s), of[s]) << s;
    for (uint32_t s = 0; s < 3; ++s)
        EXPECT_EQ(ka_p2p_get_param_in_section_size(h, KA_P2P_PSYS_KERNEL_ID_OFS_ISP, s), isp[s]) << s;
    const std::vector<ka_p2p_fragment_desc> whole = {{1920, 1080, 0, 0}};
    const uint32_t program[7] = {0, 0, 8, 0, 0, 24, 0};
    for (uint32_t s = 0; s < 7; ++s)
        EXPECT_EQ(ka_p2p_get_program_section_size(h, whole.data(), KA_P2P_PSYS_KERNEL_ID_OFS_ISP, s, scratch, 0),
                  program[s])
            << s;
}

TEST_F(P2pGeometryDispatch, OfsFormatterBlockSendsSwitchesInverted)
{
    parse(p2p_param_buffer({{18729}, {5232}, {5852}}));
    // These values overrun their fields on purpose: 6 in two bits leaves 2, and 13 in three bits
    // leaves 5. They appear as words 3 and 0 of the block.
    buffer.set_u32(18729, 0, 6);  // 2 bits
    buffer.set_u32(18729, 4, 13); // 3 bits
    // The switch counts as on for a non-zero value, so 5 is sent as 0 in word 1.
    buffer.set_u32(18729, 8, 5);
    buffer.set_u32(5232, 20, 9);
    buffer.set_u32(5232, 32, 4);
    struct row
    {
        ka_p2p_kernel_id id;
        uint32_t section;
        uint32_t expected[5];
    };
    const row rows[] = {
        {KA_P2P_PSYS_KERNEL_ID_OFS_OF, 1, {5, 0, 1, 2, 1}},  {KA_P2P_PSYS_KERNEL_ID_OFS_OF, 0, {1, 0, 0, 4, 0}},
        {KA_P2P_PSYS_KERNEL_ID_OFS_ISP, 0, {5, 0, 1, 2, 1}}, // SC0 present and running
        {KA_P2P_PSYS_KERNEL_ID_OFS_ISP, 1, {0, 1, 1, 0, 0}}, // the main path has no scaler
        {KA_P2P_PSYS_KERNEL_ID_OFS_ISP, 2, {0, 0, 0, 0, 0}}, // no PPP record and no SC1
    };
    for (const row &r : rows)
    {
        // The buffer is 20 bytes for each row, although section 0 of the formatter is 16 bytes
        // long; its fifth word simply stays at the 0 it had.
        std::vector<uint8_t> out(20, 0);
        ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, r.id, r.section, out.data(), 20), ka_err_none);
        for (uint32_t w = 0; w < 5; ++w)
            EXPECT_EQ(u32_at(out, 4 * w), r.expected[w]) << r.id << " section " << r.section << " word " << w;
    }
    // The other side of the inversion: a switch of 0 is sent as 1.
    buffer.set_u32(18729, 8, 0);
    std::vector<uint8_t> out(20, 0);
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_OFS_OF, 1, out.data(), 20), ka_err_none);
    EXPECT_EQ(u32_at(out, 4), 1u);

    // One byte short: refused.
    std::vector<uint8_t> short_modes(15, 0xAB);
    EXPECT_EQ(ka_p2p_module_param_in_encode(&h->params, KA_P2P_PSYS_KERNEL_ID_OFS_OF, 0, short_modes.data(), 15),
              ka_err_not_found);
    EXPECT_EQ(short_modes, std::vector<uint8_t>(15, 0xAB));
    std::vector<uint8_t> short_block(19, 0xAB);
    EXPECT_EQ(ka_p2p_module_param_in_encode(&h->params, KA_P2P_PSYS_KERNEL_ID_OFS_ISP, 0, short_block.data(), 19),
              ka_err_not_found);
    EXPECT_EQ(short_block, std::vector<uint8_t>(19, 0xAB));

    // The block decodes back: the switch inverted into the formatter, word 4 of section 0 into SC0's state.
    std::vector<uint8_t> block(20, 0);
    // This block is taken while the switch is 0 and SC0 is running, so its words 1 and 4 are both
    // 1.
    ASSERT_EQ(ka_p2p_ofs_isp_param_in_encode(&h->params, 0, block.data(), 20), ka_err_none);
    const uint8_t *dp = h->params.slots[22], *sc0 = h->params.slots[25];
    std::vector<uint8_t> before(dp, dp + 40);
    // The records are spoiled before decoding. Otherwise the checks below would pass on the values
    // that were already there.
    const_cast<uint8_t *>(dp)[8] = 9;
    const_cast<uint8_t *>(sc0)[0] = 1;
    ASSERT_EQ(ka_p2p_param_in_decode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_OFS_ISP, 0, block.data(), 20),
              ka_err_none);
    EXPECT_EQ(i32_at(dp, 8), 0); // word 1 was 1: the switch was 0
    // Fields come back as they were cut, so the formatter words read 5 and 2 where 13 and 6 were
    // set.
    EXPECT_EQ(i32_at(dp, 4), 5);
    EXPECT_EQ(i32_at(dp, 0), 2);
    EXPECT_EQ(i32_at(sc0, 0), 0);
    std::vector<uint8_t> main(20, 0);
    ASSERT_EQ(ka_p2p_ofs_of_param_in_encode(&h->params, 0, main.data(), 16), ka_err_none);
    // Zeroed for the same reason. The 9 that was encoded returns as 1.
    buffer.set_u32(5232, 20, 0);
    ASSERT_EQ(ka_p2p_ofs_of_param_in_decode(0, main.data(), 16, &h->params), ka_err_none);
    EXPECT_EQ(i32_at(h->params.slots[23], 20), 1);
    EXPECT_EQ(i32_at(h->params.slots[23], 32), 4);
}

TEST_F(P2pGeometryDispatch, OfsIspProgramPerFragment)
{
    parse(p2p_param_buffer({{18729}, {5232}, {5852}, {47638}}));
    // With SC0 in pass-through, the display size is the fragment's own, which gives the plain
    // numbers below. The running case follows later in this test.
    buffer.set_u32(5852, 0, 1); // SC0 in pass-through
    buffer.set_u32(5852, 4, 11);
    buffer.set_u32(5852, 16, 44);
    buffer.set_u32(47638, 4, 30); // crop left
    buffer.set_u32(47638, 8, 12); // crop top
    const std::vector<ka_p2p_fragment_desc> row = {{1088, 1080, 0, 0}, {896, 1080, 1024, 0}};
    const ka_p2p_kernel_id id = KA_P2P_PSYS_KERNEL_ID_OFS_ISP;

    std::vector<uint8_t> sizes(24, 0);
    ASSERT_EQ(program(id, 5, row, 1, sizes), ka_err_none);
    // Three widths come first, then three heights in the same order. The third output has no size
    // here, so words 2 and 5 are 0.
    const uint32_t expected[6] = {896, 896, 0, 1080, 1080, 0};
    for (uint32_t w = 0; w < 6; ++w)
        EXPECT_EQ(u32_at(sizes, 4 * w), expected[w]) << w;

    std::vector<uint8_t> first(8, 0), second(8, 0);
    ASSERT_EQ(program(id, 2, row, 0, first), ka_err_none);
    ASSERT_EQ(program(id, 2, row, 1, second), ka_err_none);
    // The left crop belongs to the first fragment alone, because a later one does not touch the
    // frame's left edge. The top crop holds for both, since the fragments lie side by side.
    EXPECT_EQ(u32_at(first, 0), 30u);
    EXPECT_EQ(u32_at(first, 4), 12u);
    EXPECT_EQ(u32_at(second, 0), 0u);
    EXPECT_EQ(u32_at(second, 4), 12u);
    // A cropper that did not compute a crop gives no origin.
    buffer.set_u32(47638, 0, 1);
    std::vector<uint8_t> none(8, 0);
    ASSERT_EQ(program(id, 2, row, 0, none), ka_err_none);
    EXPECT_EQ(u32_at(none, 0), 0u);
    // The word is set back so that the crop counts again for the decoding further down.
    buffer.set_u32(47638, 0, 0);

    std::vector<uint8_t> scaler(16, 0);
    ASSERT_EQ(program(id, 0, row, 0, scaler), ka_err_none);
    // Section 0 carries the scaler record's words from byte 4 on, so bytes 4 and 16 appear at
    // section bytes 0 and 12.
    EXPECT_EQ(u32_at(scaler, 0), 11u);
    EXPECT_EQ(u32_at(scaler, 12), 44u);

    // SC0 running: the display width is its configuration's output width for this fragment.
    payload sc0(KA_P2P_OFS_SC_PAYLOAD_SIZE, halving());
    // Replacing the slot pointer swaps the parsed pass-through record for a running scaler.
    // Fragment 1 of 2 at 2:1 then has 956 output columns, as in the configuration test, while the
    // height stays 1,080.
    h->params.slots[25] = sc0.data();
    ASSERT_EQ(program(id, 5, row, 1, sizes), ka_err_none);
    EXPECT_EQ(u32_at(sizes, 0), 956u);
    EXPECT_EQ(u32_at(sizes, 12), 1080u);
    std::vector<uint8_t> short_sizes(23, 0xAB);
    EXPECT_EQ(program(id, 5, row, 1, short_sizes), ka_err_not_found);
    EXPECT_EQ(short_sizes, std::vector<uint8_t>(23, 0xAB));

    // Sizes and origins decode into the croppers.
    ASSERT_EQ(ka_p2p_program_decode_kernel(id, 5, sizes.data(), 24, &h->params), ka_err_none);
    EXPECT_EQ(i32_at(h->params.slots[45], 12), 956);
    EXPECT_EQ(i32_at(h->params.slots[45], 16), 1080);
    // The crop is cleared first, so the 30 read afterwards can only come from the decoded section.
    buffer.set_u32(47638, 4, 0);
    ASSERT_EQ(ka_p2p_program_decode_kernel(id, 2, first.data(), 8, &h->params), ka_err_none);
    EXPECT_EQ(i32_at(h->params.slots[45], 4), 30);

    // The range checks of the formatter and the cropper payloads on their limits.
    payload formatter(40, {{0, 2}, {4, 7}, {8, 1}, {16, 1}, {32, 4}});
    EXPECT_EQ(ka_p2p_ofs_of_check_params(formatter.data()), ka_err_none);
    // The last field passes at 4 and fails at 5.
    formatter.set(32, 5);
    EXPECT_EQ(ka_p2p_ofs_of_check_params(formatter.data()), ka_err_argument);
    payload cropper(32, {{12, 100}, {20, 100}, {16, 50}, {24, 50}});
    EXPECT_EQ(ka_p2p_ofs_isp_check_params(cropper.data()), ka_err_none);
    // Bytes 12 and 20 were equal and 16 equals 24; making byte 20 exceed byte 12 by one is enough
    // for a refusal.
    cropper.set(20, 101);
    EXPECT_EQ(ka_p2p_ofs_isp_check_params(cropper.data()), ka_err_argument);
}

// ---- Output crops, accelerator control, input crop ------------------------------------------------------------

struct crop_case
{
    const char *name;
    ka_p2p_kernel_id id;
    bool library; // the handle's fragments_by_p2p flag
    // The first fragment is 1,024 wide and starts at 0, so the overlap is 1,024 less this value.
    uint16_t second_start;
    uint32_t expected;
};

TEST_F(P2pGeometryDispatch, OutputCropsFromTheOverlap)
{
    // The input scaler with scaling off, 1,792 input columns.
    parse(p2p_param_buffer({{29163}}));
    // Byte 8 set to 1 switches scaling off, so the overlap is counted in unscaled columns.
    buffer.set_u32(29163, 8, 1);
    buffer.set_u32(29163, 104, 1792);
    buffer.set_u32(29163, 116, 1792);
    // Kernel 50 takes half the overlap rounded down to 64: 256 gives 128, and 255 gives 127 and
    // then 64. The other two take the whole groups of 64 in the overlap less one column: 255 / 64
    // = 3, times 128 gives 384. For kernel 52 with caller fragments the factor is 192, which gives
    // 576. An overlap of 64 leaves 63 and so no group, while 65 leaves exactly one.
    const crop_case cases[] = {
        {"50 caller, overlap 256", KA_P2P_PSYS_KERNEL_ID_OUTPUT_CROP, false, 768, 128},
        {"50 caller, overlap 255", KA_P2P_PSYS_KERNEL_ID_OUTPUT_CROP, false, 769, 64},
        {"51 library, overlap 256", KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_BAYER, true, 768, 384},
        {"52 library, overlap 256", KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV, true, 768, 384},
        {"51 library, overlap 64", KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_BAYER, true, 960, 0},
        {"51 library, overlap 65", KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_BAYER, true, 959, 128},
        {"51 caller without record", KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_BAYER, false, 768, 384},
        {"52 caller without record", KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV, false, 768, 576},
        {"52 caller without record, overlap 64", KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV, false, 960, 0},
    };
    for (const crop_case &c : cases)
    {
        // The flag is set in each round because the handle is shared by the cases and would keep
        // the previous choice.
        h->fragments_by_p2p = c.library;
        const std::vector<ka_p2p_fragment_desc> row = {{1024, 1080, 0, 0}, {1024, 1080, c.second_start, 0}};
        std::vector<uint8_t> first(8, 0xAB), second(8, 0xAB);
        ASSERT_EQ(program(c.id, 0, row, 0, first), ka_err_none) << c.name;
        ASSERT_EQ(program(c.id, 0, row, 1, second), ka_err_none) << c.name;
        // The first fragment has no left neighbour, so its crop is 0. The 0xAB fill shows that
        // this 0 was written.
        EXPECT_EQ(u32_at(first, 0), 0u) << c.name;
        EXPECT_EQ(u32_at(second, 0), c.expected) << c.name;
        EXPECT_EQ(u32_at(second, 4), 0u) << c.name;
    }
    // A fragment starting at column 0 has nothing to crop, whatever its index.
    const std::vector<ka_p2p_fragment_desc> restart = {{1024, 1080, 0, 0}, {1024, 1080, 0, 540}};
    std::vector<uint8_t> out(8, 0xAB);
    ASSERT_EQ(program(KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_BAYER, 0, restart, 1, out), ka_err_none);
    EXPECT_EQ(u32_at(out, 0), 0u);
    // The pre-GDC offsets stand for kernel 50 once they were computed.
    h->pregdc_valid = 1;
    // The stored offset is indexed by fragment and wins over the geometry: 77 comes out although
    // the start column 0 would give 0.
    h->pregdc_offsets[1] = 77;
    ASSERT_EQ(program(KA_P2P_PSYS_KERNEL_ID_OUTPUT_CROP, 0, restart, 1, out), ka_err_none);
    EXPECT_EQ(u32_at(out, 0), 77u);
    std::vector<uint8_t> short_crop(7, 0xAB);
    EXPECT_EQ(program(KA_P2P_PSYS_KERNEL_ID_OUTPUT_CROP, 0, restart, 1, short_crop), ka_err_not_found);
    EXPECT_EQ(short_crop, std::vector<uint8_t>(7, 0xAB));
}

TEST_F(P2pGeometryDispatch, OutputCropsOfCallerFragmentsThroughTheCropRecord)
{
    // Bayer crop keeping the whole 1,792 columns, YUV crop behind a 2:1 input scaler.
    parse(p2p_param_buffer({{29163}, {34076, -1, 1, 1792, 1080}, {9082, -1, 1, 896, 540}}));
    buffer.set_u32(34076, 0, 1);
    // Right and bottom are inclusive, so keeping 1,792 columns and 1,080 rows means 1791 and 1079.
    buffer.set_u32(34076, 12, 1791);
    buffer.set_u32(34076, 16, 1079);
    buffer.set_u32(9082, 0, 1);
    buffer.set_u32(9082, 12, 895);
    buffer.set_u32(9082, 16, 539);
    // Bytes 16 and 24 are the two halves of the ratio, 1 over 2. Bytes 104 and 116 are the columns
    // before and after scaling, and byte 112 the rows after it.
    buffer.set_u32(29163, 16, 1);
    buffer.set_u32(29163, 24, 2);
    buffer.set_u32(29163, 104, 1792);
    buffer.set_u32(29163, 112, 540);
    buffer.set_u32(29163, 116, 896);
    const std::vector<ka_p2p_fragment_desc> row = {{1024, 1080, 0, 0}, {1024, 1080, 768, 0}};
    std::vector<uint8_t> bayer(8, 0), yuv(8, 0);
    // The Bayer crop works on unscaled columns even though the scaler is on; the YUV crop below
    // works on scaled ones.
    ASSERT_EQ(program(KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_BAYER, 0, row, 1, bayer), ka_err_none);
    EXPECT_EQ(u32_at(bayer, 0), 384u); // (1,024 - 1 - 768) / 64 x 128
    // Scaled: {512 at 0} and {512 at 384}: (512 - 1 - 384) / 64 x 192.
    ASSERT_EQ(program(KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV, 0, row, 1, yuv), ka_err_none);
    EXPECT_EQ(u32_at(yuv, 0), 192u);
}

TEST_F(P2pGeometryDispatch, AcceleratorControlSizeAfterTheInputScaler)
{
    parse(p2p_param_buffer({{29163}}));
    buffer.set_u32(29163, 16, 1);
    buffer.set_u32(29163, 24, 2);
    buffer.set_u32(29163, 104, 1792);
    buffer.set_u32(29163, 112, 540);
    buffer.set_u32(29163, 116, 896);
    // The first width is not a multiple of 64, neither as it stands nor halved, so the rounding
    // shows in the results.
    const std::vector<ka_p2p_fragment_desc> row = {{1000, 1080, 0, 0}, {1024, 1080, 768, 0}};
    const ka_p2p_kernel_id id = KA_P2P_ISL_PS_KERNEL_ID_ISA_ACC_CTRL;
    std::vector<uint8_t> out(4, 0);
    ASSERT_EQ(program(id, 0, row, 0, out), ka_err_none);
    // A fragment that does not end the row is scaled and then rounded down to 64 columns: 1,000
    // gives 500 and then 448. The last one is not rounded but runs to the scaler's output edge.
    EXPECT_EQ(u16_at(out, 0), 448); // T64(500)
    EXPECT_EQ(u16_at(out, 2), 540);
    ASSERT_EQ(program(id, 0, row, 1, out), ka_err_none);
    EXPECT_EQ(u16_at(out, 0), 512); // the right border: 896 - 384
    // A zero denominator with scaling on leaves the columns unscaled.
    buffer.set_u32(29163, 24, 0);
    ASSERT_EQ(program(id, 0, row, 0, out), ka_err_none);
    // Rounding still applies when the ratio is unusable: 1,000 becomes 960.
    EXPECT_EQ(u16_at(out, 0), 960);
    h->fragments_by_p2p = 1;
    ASSERT_EQ(program(id, 0, row, 0, out), ka_err_none);
    // Once the library has computed the fragments, their descriptors pass unchanged, neither
    // scaled nor rounded, rows included.
    EXPECT_EQ(u16_at(out, 0), 1000);
    EXPECT_EQ(u16_at(out, 2), 1080);
    std::vector<uint8_t> short_out(3, 0xAB);
    EXPECT_EQ(program(id, 0, row, 0, short_out), ka_err_not_found);
    EXPECT_EQ(short_out, std::vector<uint8_t>(3, 0xAB));
}

TEST_F(P2pGeometryDispatch, SymmetricInputCropSplitsOverTheFragments)
{
    parse(p2p_param_buffer({{42521, -1, 1, 1800, 1080}}));
    // Left 5, top 2, width 1,790 and height 1,076. The crop counts as symmetric because 1,800 -
    // 1,790 is twice the left crop.
    buffer.set_u32(42521, 0, 5);
    buffer.set_u32(42521, 4, 2);
    buffer.set_u32(42521, 8, 1790);
    buffer.set_u32(42521, 12, 1076);
    const ka_p2p_kernel_id id = KA_P2P_ISL_PS_KERNEL_ID_INPUT_CROP;
    struct row
    {
        std::vector<ka_p2p_fragment_desc> fragments;
        uint32_t i;
        uint32_t expected[4];
    };
    const std::vector<ka_p2p_fragment_desc> three = {{640, 1080, 0, 0}, {640, 1080, 576, 0}, {648, 1080, 1152, 0}};
    // The first fragment carries the full left crop, 640 - 5 = 635. Later ones start at the crop
    // divided by the fragment count, 5 / 3 = 1, so the middle one keeps 639. The last also loses
    // the right crop: 648 - 1 - 5 = 642. A single fragment gets the record's own window.
    const row rows[] = {
        {three, 0, {5, 2, 635, 1076}},
        {three, 1, {1, 2, 639, 1076}},
        {three, 2, {1, 2, 642, 1076}},
        {{{1800, 1080, 0, 0}}, 0, {5, 2, 1790, 1076}},
    };
    for (const row &r : rows)
    {
        std::vector<uint8_t> out(16, 0);
        ASSERT_EQ(program(id, 0, r.fragments, r.i, out), ka_err_none);
        for (uint32_t w = 0; w < 4; ++w)
            EXPECT_EQ(u32_at(out, 4 * w), r.expected[w])
                << r.fragments.size() << " fragments, " << r.i << " word " << w;
    }
    // One column less kept than both crops leave: not symmetric, the fragment as it is.
    buffer.set_u32(42521, 8, 1789);
    // Here 1,800 - 1,789 is 11, which is not twice 5. The record's left crop of 5 is then sent as
    // it is, next to the fragment's full 640 columns.
    std::vector<uint8_t> out(16, 0);
    ASSERT_EQ(program(id, 0, three, 1, out), ka_err_none);
    EXPECT_EQ(u32_at(out, 0), 5u);
    EXPECT_EQ(u32_at(out, 8), 640u);
    std::vector<uint8_t> short_out(15, 0xAB);
    EXPECT_EQ(program(id, 0, three, 1, short_out), ka_err_not_found);

    // The words decode back into the record; the range check stops at 16 bits.
    ASSERT_EQ(ka_p2p_program_decode_kernel(id, 0, out.data(), 16, &h->params), ka_err_none);
    // The decoder stores the fragment's width, replacing the 1,789 that the record held.
    EXPECT_EQ(i32_at(h->params.slots[97], 8), 640);
    // This variable hides the type alias of the same name until the end of the test.
    payload words(16, {{0, 65535}});
    EXPECT_EQ(ka_p2p_input_crop_check_params(words.data()), ka_err_none);
    // Offset 12 is the last of the four words, so the limit is shown to hold there as well as for
    // the first.
    words.set(12, 65536);
    EXPECT_EQ(ka_p2p_input_crop_check_params(words.data()), ka_err_argument);
}

TEST_F(P2pGeometryDispatch, InputCropWithoutRecordKeepsTheFragment)
{
    const std::vector<ka_p2p_fragment_desc> row = {{640, 1080, 0, 0}, {640, 1080, 576, 0}};
    // Nothing was parsed, so the slot is empty. The section is still written in full: origin 0 and
    // the fragment's own size, which the 0xAB fill makes visible.
    std::vector<uint8_t> out(16, 0xAB);
    ASSERT_EQ(program(KA_P2P_ISL_PS_KERNEL_ID_INPUT_CROP, 0, row, 1, out), ka_err_none);
    EXPECT_EQ(u32_at(out, 0), 0u);
    EXPECT_EQ(u32_at(out, 4), 0u);
    EXPECT_EQ(u32_at(out, 8), 640u);
    EXPECT_EQ(u32_at(out, 12), 1080u);
}

// ---- Pixel crops ----------------------------------------------------------------------------------------------

TEST_F(P2pGeometryDispatch, PixelCropWindowPerFragment)
{
    parse(p2p_param_buffer({{34076, -1, 1, 1920, 1080}, {45913, -1, 1, 1984, 1080}}));
    for (const uint32_t uuid : {34076u, 45913u})
    {
        // Word 0 enables the crop. Left, top, right and bottom follow in the record, with right
        // and bottom inclusive.
        buffer.set_u32(uuid, 0, 1);
        buffer.set_u32(uuid, 4, 8);
        buffer.set_u32(uuid, 8, 4);
        buffer.set_u32(uuid, 16, 1075);
    }
    buffer.set_u32(34076, 12, 1911);
    buffer.set_u32(45913, 12, 1983);
    const std::vector<ka_p2p_fragment_desc> whole = {{1920, 1080, 0, 0}};
    std::vector<uint8_t> window(8, 0), size(4, 0);
    ASSERT_EQ(program(KA_P2P_PSYS_KERNEL_ID_PIXCROP_BAYER_A, 0, whole, 0, window), ka_err_none);
    // The section stores the window as left, right, top, bottom, so the middle pair is swapped
    // compared with the record.
    EXPECT_EQ(u16_at(window, 0), 8);
    EXPECT_EQ(u16_at(window, 2), 1911);
    EXPECT_EQ(u16_at(window, 4), 4);
    EXPECT_EQ(u16_at(window, 6), 1075);
    ASSERT_EQ(program(KA_P2P_PSYS_KERNEL_ID_PIXCROP_BAYER_A, 1, whole, 0, size), ka_err_none);
    // Section 1 holds the size of the fragment going in, which the crop does not reduce.
    EXPECT_EQ(u16_at(size, 0), 1920);
    EXPECT_EQ(u16_at(size, 2), 1080);

    // Kernel 146 starts a later fragment halfway into its 64-column overlap.
    const std::vector<ka_p2p_fragment_desc> two = {{1024, 1080, 0, 0}, {1024, 1080, 960, 0}};
    ASSERT_EQ(program(KA_P2P_PSYS_KERNEL_ID_PIXCROP_PSA, 0, two, 1, window), ka_err_none);
    // The overlap is 1,024 - 960 = 64, so the window starts at 32. Its right edge is the record's
    // 1,983 moved into the fragment: 1,983 - 960 = 1,023.
    EXPECT_EQ(u16_at(window, 0), 32);
    EXPECT_EQ(u16_at(window, 2), 1023);

    // Sections are checked exactly.
    for (const uint32_t bytes : {7u, 9u})
    {
        std::vector<uint8_t> wrong(bytes, 0xAB);
        EXPECT_EQ(program(KA_P2P_PSYS_KERNEL_ID_PIXCROP_BAYER_A, 0, whole, 0, wrong), ka_err_not_found) << bytes;
        EXPECT_EQ(wrong, std::vector<uint8_t>(bytes, 0xAB));
    }
    std::vector<uint8_t> third(4, 0);
    // A section number that does not exist is an error here, whereas the output scaler's encoder
    // succeeds and leaves the destination alone.
    EXPECT_EQ(program(KA_P2P_PSYS_KERNEL_ID_PIXCROP_BAYER_A, 2, whole, 0, third), ka_err_not_found);

    // Without its record a pixel crop writes nothing; one with an empty parameter slot is refused.
    std::vector<uint8_t> untouched(8, 0xAB);
    ASSERT_EQ(program(KA_P2P_PSYS_KERNEL_ID_PIXCROP_YUV_A_OCROP, 0, whole, 0, untouched), ka_err_none);
    EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0xAB));
    EXPECT_EQ(program(KA_P2P_PSYS_KERNEL_ID_PIXCROP_SIS_A, 0, whole, 0, untouched), ka_err_argument);
    EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0xAB));
}

TEST_F(P2pGeometryDispatch, YuvPixelCropBeforeAndAfterTheLibraryFragments)
{
    // The version-2 input scaler halves 1,920 columns; the crop keeps the 960 output columns but the last 8.
    parse(p2p_param_buffer({{9082, -1, 1, 960, 540}, {10913}}));
    buffer.set_u32(9082, 0, 1);
    // The right edge is inclusive, so 951 of 960 columns drops the last eight.
    buffer.set_u32(9082, 12, 951);
    buffer.set_u32(9082, 16, 539);
    buffer.set_u32(10913, 16, 1);
    buffer.set_u32(10913, 24, 2);
    buffer.set_u32(10913, 104, 1920);
    buffer.set_u32(10913, 112, 540);
    buffer.set_u32(10913, 116, 960);
    const ka_p2p_kernel_id id = KA_P2P_PSYS_KERNEL_ID_PIXCROP_YUV_A;
    // At 2:1 these become 500 columns at 0 and a second fragment from 450. The widths are picked
    // so that neither is a multiple of 64 after scaling.
    const std::vector<ka_p2p_fragment_desc> row = {{1000, 1080, 0, 0}, {1020, 1080, 900, 0}};

    // Before: fragment 1 is 960 - 450 = 510 output columns; r = 8 and 510 - T64(510) = 62 start it at 54.
    std::vector<uint8_t> window(8, 0), size(4, 0);
    ASSERT_EQ(program(id, 1, row, 1, size), ka_err_none);
    EXPECT_EQ(u16_at(size, 0), 510);
    EXPECT_EQ(u16_at(size, 2), 540);
    ASSERT_EQ(program(id, 0, row, 1, window), ka_err_none);
    EXPECT_EQ(u16_at(window, 0), 54);
    EXPECT_EQ(u16_at(window, 2), 501); // 951 - 960 + 510
    ASSERT_EQ(program(id, 0, row, 0, window), ka_err_none);
    EXPECT_EQ(u16_at(window, 0), 0);
    // A fragment that is not the last ends on a multiple of 64: 500 is rounded down to 448, and
    // the inclusive edge is one less.
    EXPECT_EQ(u16_at(window, 2), 447); // T64(500) - 1

    // More columns cropped than the partial group holds: the fragment starts at its first column.
    buffer.set_u32(9082, 12, 960 - 1 - 63);
    ASSERT_EQ(program(id, 0, row, 1, window), ka_err_none);
    EXPECT_EQ(u16_at(window, 0), 0);
    buffer.set_u32(9082, 12, 960 - 1 - 62);
    ASSERT_EQ(program(id, 0, row, 1, window), ka_err_none);
    EXPECT_EQ(u16_at(window, 0), 0);
    buffer.set_u32(9082, 12, 960 - 1 - 61);
    ASSERT_EQ(program(id, 0, row, 1, window), ka_err_none);
    EXPECT_EQ(u16_at(window, 0), 1);

    // After the library computed the fragments: the descriptors as they stand.
    h->fragments_by_p2p = 1;
    // The size is neither scaled nor measured to the output edge now, so 1,020 replaces the 510
    // from before.
    ASSERT_EQ(program(id, 1, row, 1, size), ka_err_none);
    EXPECT_EQ(u16_at(size, 0), 1020);
    EXPECT_EQ(u16_at(size, 2), 1080);

    // Without the scaler the fragment's own size.
    h->fragments_by_p2p = 0;
    h->params.slots[41] = nullptr;
    ASSERT_EQ(program(id, 1, row, 1, size), ka_err_none);
    EXPECT_EQ(u16_at(size, 0), 1020);
}

// Kernel 146 takes its enable bit from its own slot, which only the platforms other than the ZEB6 fill; there the
// stream crop's record sits in another slot and the bit cannot be read.
TEST(P2pPixelCrop, StreamCropPsaEnableBitFromItsOwnSlot)
{
    const struct
    {
        ka_p2p_platform platform;
        uint32_t enable;
        ka_err status;
        uint32_t word;
    } cases[] = {
        {1, 1, ka_err_none, 0xFFFFFFFFu}, {3, 0, ka_err_none, 0xFFFFFFFEu}, {4, 3, ka_err_none, 0xFFFFFFFFu},
        {KA_P2P_PLATFORM_ZEB6, 1, ka_err_argument, 0u},
    };
    for (const auto &k : cases)
    {
        // The handle is made anew for each platform, because the platform decides which slot the
        // parser gives the record.
        p2p_handle_ptr h(k.platform);
        p2p_param_buffer buffer({{45913, -1, 1, 1984, 1080}});
        buffer.set_u32(45913, 0, k.enable);
        std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
        const ka_p2p_param_buffer d = buffer.desc();
        ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none) << k.platform;
        std::vector<uint8_t> out(4, 0xFF);
        EXPECT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_PIXCROP_PSA, 0, out.data(), 4),
                  k.status)
            << k.platform;
        EXPECT_EQ(u32_at(out, 0), k.word) << k.platform;
    }

    // One section of exactly four bytes; the decoder writes the bit back into the enable word.
    p2p_handle_ptr h(1);
    p2p_param_buffer buffer({{45913, -1, 1, 1984, 1080}});
    buffer.set_u32(45913, 0, 1);
    std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
    const ka_p2p_param_buffer d = buffer.desc();
    ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
    // One byte less and one byte more are both refused, so the size is matched exactly and not as
    // a minimum.
    for (const uint32_t bytes : {3u, 5u})
    {
        std::vector<uint8_t> wrong(bytes, 0xAB);
        EXPECT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_PIXCROP_PSA, 0, wrong.data(), bytes),
                  ka_err_not_found)
            << bytes;
    }
    std::vector<uint8_t> four(4, 0);
    // The size is right here, so the refusal is due to the section number.
    EXPECT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_PIXCROP_PSA, 1, four.data(), 4),
              ka_err_not_found);
    const std::vector<uint8_t> off(4, 0);
    // The enable word was 1 before, so the 0 read from slot 95 afterwards comes from the decoder.
    ASSERT_EQ(ka_p2p_param_in_decode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_PIXCROP_PSA, 0, off.data(), 4),
              ka_err_none);
    EXPECT_EQ(i32_at(h->params.slots[95], 0), 0);
}

TEST(P2pPixelCrop, DecodersAndRangeCheck)
{
    payload crop(24, {{0, 1}, {4, 8}, {8, 4}, {12, 1911}, {16, 1075}});
    const ka_p2p_fragment_desc whole = {1920, 1080, 0, 0};
    std::vector<uint8_t> window(8, 0);
    // This entry point takes the record's payload directly, so the encoder can be driven without a
    // handle or a parsed buffer.
    ASSERT_EQ(ka_p2p_module_program_encode_from(KA_P2P_PSYS_KERNEL_ID_PIXCROP_BAYER_A, 0, crop.data(), 24, 1920, &whole,
                                                window.data(), 8),
              ka_err_none);
    payload back(24);
    ka_p2p_param_table params = {};
    params.slots[77] = back.data();
    ASSERT_EQ(ka_p2p_pixcrop_bayer_a_program_decode(0, window.data(), 8, &params), ka_err_none);
    // The whole payload is compared. Its word 0 must still be 0, because the window section does
    // not carry the enable bit and the decoder must not invent one.
    EXPECT_EQ(back.bytes, payload(24, {{4, 8}, {8, 4}, {12, 1911}, {16, 1075}}).bytes);
    EXPECT_EQ(ka_p2p_pixcrop_bayer_a_program_decode(1, window.data(), 4, &params), ka_err_none);
    EXPECT_EQ(ka_p2p_pixcrop_bayer_a_check_params(crop.data()), ka_err_none);
    crop.set(16, 65535);
    // 65,535 is the largest edge a 16-bit half of the section can hold, and the check stops right
    // there.
    EXPECT_EQ(ka_p2p_pixcrop_bayer_a_check_params(crop.data()), ka_err_none);
    crop.set(16, 65536);
    EXPECT_EQ(ka_p2p_pixcrop_bayer_a_check_params(crop.data()), ka_err_argument);
    // The edge is made legal again so that the enable value 2 is the single reason for the
    // refusal.
    crop.set(16, 0);
    crop.set(0, 2);
    EXPECT_EQ(ka_p2p_pixcrop_yuv_a_check_params(crop.data()), ka_err_argument);
}

// ---- IDS input scalers ----------------------------------------------------------------------------------------

class P2pIds : public ::testing::Test
{
  protected:
    // The sizes cover the highest byte the tests and encoders here address in the two records. The
    // slots filled in SetUp() point at these members, so a set() in a test takes effect at once.
    payload scaler{3000}, csc{80};
    ka_p2p_param_table params = {};

    void SetUp() override
    {
        // Slot 14 is the scaler and slot 19 the colour conversion. Later tests build tables with
        // the same slots to decode into.
        params.slots[14] = scaler.data();
        params.slots[19] = csc.data();
    }

    std::vector<uint8_t> encode(ka_p2p_kernel_id id, uint32_t section, uint32_t size)
    {
        std::vector<uint8_t> out(size, 0);
        // The check is non-fatal, so after a failure the caller goes on with whatever the buffer
        // holds.
        EXPECT_EQ(ka_p2p_param_in_encode_kernel(&params, id, section, out.data(), size), ka_err_none);
        return out;
    }

    // Bank b's tap t of phase p: a 5-bit and a 3-bit part.
    void tap(uint32_t b, uint32_t p, uint32_t t, int32_t low, int32_t high)
    {
        // A part table has 16 phases of 6 taps in 4-byte words, 384 bytes. The low parts come
        // first and the high parts 384 later, hence 620 and 1004, and the two together give the
        // bank stride of 768.
        scaler.set(620 + 768 * b + 4 * (6 * p + t), low);
        scaler.set(1004 + 768 * b + 4 * (6 * p + t), high);
    }
};

TEST_F(P2pIds, ControlWordsAndScalingOff)
{
    scaler.set(8, 1); // scaling off
    scaler.set(108, 3);
    scaler.set(16, 3);
    scaler.set(24, 4);
    scaler.set(116, 0x2000 | 100); // one bit past the 13-bit field
    scaler.set(112, 540);
    scaler.set(104, 1920);
    scaler.set(128, 1);
    // The words from 40 on are packed as 4-bit values, so number 7 takes the top four bits of its
    // section word: 5 << 28.
    scaler.set(40 + 4 * 7, 5);
    const std::vector<uint8_t> b0 = encode(KA_P2P_ISYS_KERNEL_ID_IDS_VYR_B0, 0, 36);
    EXPECT_EQ(u32_at(b0, 0), 0b1011u); // S0 and S4 zero set their bits, scaling off clears bit 2
    EXPECT_EQ(u32_at(b0, 4), 3u | (4u << 8));
    // Bit 13 of the width is dropped and does not reach the height in the upper half.
    EXPECT_EQ(u32_at(b0, 12), 100u | (540u << 16));
    EXPECT_EQ(u32_at(b0, 16), 1920u);
    EXPECT_EQ(u32_at(b0, 20), 1u);
    EXPECT_EQ(u32_at(b0, 28), 5u << 28);
    // v2.1's second control section starts with the S128 flag, not with the switch bits.
    const std::vector<uint8_t> tail = encode(KA_P2P_ISYS_KERNEL_ID_IDS_V2_1, 1, 16);
    EXPECT_EQ(std::vector<uint8_t>(tail.begin(), tail.end()), std::vector<uint8_t>(b0.begin() + 20, b0.end()));
    const std::vector<uint8_t> head = encode(KA_P2P_ISYS_KERNEL_ID_IDS_V2_1, 0, 12);
    // Together, v2.1's two control sections repeat B0's first one without bytes 12 to 19. Those
    // hold the sizes, which v2.1 sends per fragment in its program section instead.
    EXPECT_EQ(head, std::vector<uint8_t>(b0.begin(), b0.begin() + 12));

    // The v2.1 fragment width with scaling off: its own width to 64, the right border the rest of the output.
    scaler.set(116, 1900);
    p2p_handle_ptr h;
    // The table is copied, but its slots still point at the fixture's payloads.
    h->params = params;
    const ka_p2p_fragment_desc row[2] = {{1000, 540, 0, 0}, {1000, 540, 920, 0}};
    // The 0xFF fill shows which bits the encoder leaves: bits 13 to 15 of both halves survive as
    // 0xE000E000.
    std::vector<uint8_t> out(8, 0xFF);
    ASSERT_EQ(ka_p2p_program_encode_kernel(h, KA_P2P_ISYS_KERNEL_ID_IDS_V2_1, 0, &row[0], out.data(), 8, nullptr, 0, 2),
              ka_err_none);
    EXPECT_EQ(u32_at(out, 0), 960u | (540u << 16) | 0xE000E000u);
    EXPECT_EQ(u32_at(out, 4) & 0x1FFF, 1000u);
    ASSERT_EQ(ka_p2p_program_encode_kernel(h, KA_P2P_ISYS_KERNEL_ID_IDS_V2_1, 0, &row[1], out.data(), 8, nullptr, 1, 2),
              ka_err_none);
    // The last fragment runs to the output edge, 1,900 - 920 = 980, and is not rounded. The first
    // was cut from 1,000 to 960.
    EXPECT_EQ(u32_at(out, 0) & 0x1FFF, 980u);
    payload back(3000);
    ka_p2p_param_table into = {};
    into.slots[14] = back.data();
    ASSERT_EQ(ka_p2p_program_decode_kernel(KA_P2P_ISYS_KERNEL_ID_IDS_V2_1, 0, out.data(), 8, &into), ka_err_none);
    EXPECT_EQ(back.get(116), 980);
    EXPECT_EQ(back.get(112), 540);
    EXPECT_EQ(back.get(104), 1000);
    // IDS B0 has no program section.
    EXPECT_EQ(
        ka_p2p_program_encode_kernel(h, KA_P2P_ISYS_KERNEL_ID_IDS_VYR_B0, 0, &row[0], out.data(), 8, nullptr, 0, 2),
        ka_err_none);
    // The buffer still held the second fragment's words, so reading 0 shows that the dispatcher
    // cleared it although the call succeeded.
    EXPECT_EQ(u32_at(out, 0), 0u);
}

TEST_F(P2pIds, FilterTapsLandInTheirBankHalves)
{
    // A bank takes 128 section bytes split into two halves of 64, with four bytes per phase in
    // each. Taps 0 to 3 go to the first half, taps 4 and 5 to the second. A byte holds the 5-bit
    // part below the 3-bit part.
    tap(1, 3, 2, 0x1F, 0x5);
    tap(1, 3, 4, 0x0A, 0x7);
    tap(2, 15, 5, 0x21, 0x9); // one bit past both parts
    scaler.set(576 + 4 * 10, -1);
    scaler.set(536 + 4 * 0, 0x3FF);
    const std::vector<uint8_t> filter = encode(KA_P2P_ISYS_KERNEL_ID_IDS_VYR_B0, 2, 524);
    EXPECT_EQ(filter[128 + 4 * 3 + 2], 0x1F | (0x5 << 5));
    EXPECT_EQ(filter[128 + 64 + 4 * 3 + 0], 0x0A | (0x7 << 5)); // not after taps 0 to 3
    EXPECT_EQ(filter[128 + 4 * 3 + 4], 0);
    // Phase 15, tap 5 is in the second half of bank 2. The extra bit of each part is dropped: 0x21
    // leaves 1 and 0x9 leaves 1, so neither spills into the other.
    EXPECT_EQ(filter[256 + 64 + 4 * 15 + 1], 0x01 | (0x1 << 5));
    // The value -1 is cut to 12 bits. It is the last of its group, so the upper bits of the word
    // stay 0.
    EXPECT_EQ(u32_at(filter, 496), 0xFFFu); // the eleventh 12-bit value alone
    EXPECT_EQ(u32_at(filter, 500), 0x3FFu << 12);
    // Both versions share the filter layout, but v2.1 splits its control words over two sections,
    // so the filter moves from section 2 to section 3.
    EXPECT_EQ(encode(KA_P2P_ISYS_KERNEL_ID_IDS_V2_1, 3, 524), filter);
}

TEST_F(P2pIds, SectionSizesOnTheLimit)
{
    struct limit
    {
        ka_p2p_kernel_id id;
        uint32_t section, size;
    };
    // The sizes for ids 11 and 12 are those the other tests here use for B0 and v2.1.
    const limit limits[] = {{11, 0, 36}, {11, 1, 24}, {11, 2, 524}, {11, 3, 34}, {12, 0, 12},
                            {12, 1, 16}, {12, 2, 24}, {12, 3, 524}, {12, 4, 34}};
    for (const limit &l : limits)
    {
        std::vector<uint8_t> exact(l.size, 0), short_one(l.size - 1, 0xAB);
        EXPECT_EQ(ka_p2p_module_param_in_encode(&params, l.id, l.section, exact.data(), l.size), ka_err_none)
            << l.id << " " << l.section;
        // Called without the dispatcher, so the refused buffer keeps its fill instead of being
        // cleared.
        EXPECT_EQ(ka_p2p_module_param_in_encode(&params, l.id, l.section, short_one.data(), l.size - 1),
                  ka_err_not_found)
            << l.id << " " << l.section;
        EXPECT_EQ(short_one, std::vector<uint8_t>(l.size - 1, 0xAB));
    }
    const ka_p2p_fragment_desc whole = {1920, 1080, 0, 0};
    std::vector<uint8_t> program(8, 0), short_program(7, 0xAB);
    EXPECT_EQ(ka_p2p_ids_v2_1_program_encode(&params, 0, &whole, program.data(), 8), ka_err_none);
    EXPECT_EQ(ka_p2p_ids_v2_1_program_encode(&params, 0, &whole, short_program.data(), 7), ka_err_not_found);
    EXPECT_EQ(short_program, std::vector<uint8_t>(7, 0xAB));
    std::vector<uint8_t> past(64, 0xAB);
    // Id 11 has sections 0 to 3. Number 4 is not an error; it simply writes nothing.
    EXPECT_EQ(ka_p2p_module_param_in_encode(&params, 11, 4, past.data(), 64), ka_err_none);
    EXPECT_EQ(past, std::vector<uint8_t>(64, 0xAB));
    params.slots[19] = nullptr;
    // Section 4 of id 12 reads the colour conversion slot, so an empty slot 19 is refused even
    // though the scaler is present.
    EXPECT_EQ(ka_p2p_module_param_in_encode(&params, 12, 4, past.data(), 64), ka_err_argument);
}

TEST_F(P2pIds, EverySectionDecodesBack)
{
    // In-range values in every word the sections carry.
    for (uint32_t o = 0; o < 3000; o += 4)
        scaler.set(o, static_cast<int32_t>((o / 4) % 2));
    scaler.set(456, -511);
    scaler.set(580, -7);
    // The ratio words must not be 0, which the pattern above would give some of them. 15 is the
    // highest value the check accepts, as the end of this test shows for the first one.
    for (const uint32_t ratio : {12u, 16u, 20u, 24u})
        scaler.set(ratio, 15);
    scaler.set(32, 11);
    // Negative entries make the colour conversion section depend on sign handling; the first two
    // words are then set to values the range check accepts.
    for (uint32_t o = 0; o < 80; o += 4)
        csc.set(o, -static_cast<int32_t>(o));
    csc.set(0, 1);
    csc.set(4, 3);
    // Both checks run first, so a wrong test value is reported here and not as a decoding error.
    ASSERT_EQ(ka_p2p_ids_v2_1_check_params(scaler.data()), ka_err_none);
    ASSERT_EQ(ka_p2p_ids_v2_1_check_csc_params(csc.data()), ka_err_none);
    const uint32_t sizes[5] = {12, 16, 24, 524, 34};
    for (uint32_t s = 0; s < 5; ++s)
    {
        // Decoded into zeroed payloads, the section encodes again to the same bytes.
        const std::vector<uint8_t> section = encode(KA_P2P_ISYS_KERNEL_ID_IDS_V2_1, s, sizes[s]);
        payload scaler_back(3000), csc_back(80);
        ka_p2p_param_table into = {};
        into.slots[14] = scaler_back.data();
        into.slots[19] = csc_back.data();
        ASSERT_EQ(ka_p2p_param_in_decode_kernel(&into, KA_P2P_ISYS_KERNEL_ID_IDS_V2_1, s, section.data(), sizes[s]),
                  ka_err_none);
        // The fixture's encode() reads the member table, so this local version repeats it for the
        // decoded one. Its ASSERT-free body is needed because it returns a value.
        const std::vector<uint8_t> again = [&] {
            std::vector<uint8_t> out(sizes[s], 0);
            EXPECT_EQ(ka_p2p_param_in_encode_kernel(&into, KA_P2P_ISYS_KERNEL_ID_IDS_V2_1, s, out.data(), sizes[s]),
                      ka_err_none);
            return out;
        }();
        // Sections are compared rather than payloads, since one section carries just part of the
        // record and the rest of the decoded payload stays 0.
        EXPECT_EQ(again, section) << "section " << s;
    }
    // Signed values come back sign-extended.
    const std::vector<uint8_t> s24 = encode(KA_P2P_ISYS_KERNEL_ID_IDS_VYR_B0, 1, 24);
    payload back(3000);
    ka_p2p_param_table into = {};
    into.slots[14] = back.data();
    ASSERT_EQ(ka_p2p_ids_vyr_b0_param_in_decode(1, s24.data(), 24, &into), ka_err_none);
    // -511 is stored in a narrow field and would come back as a large positive number without sign
    // extension.
    EXPECT_EQ(back.get(456), -511);
    // The range check on a limit and one past it.
    scaler.set(12, 16);
    EXPECT_EQ(ka_p2p_ids_v2_1_check_params(scaler.data()), ka_err_argument);
    // Zero is refused as well as 16, so the word has a lower limit too.
    scaler.set(12, 0);
    EXPECT_EQ(ka_p2p_ids_v2_1_check_params(scaler.data()), ka_err_argument);
    csc.set(4, 5);
    // This uses B0's check, whereas the accepted payload above went through v2.1's. The word
    // passed there at 3 and fails here at 5.
    EXPECT_EQ(ka_p2p_ids_vyr_b0_check_csc_params(csc.data()), ka_err_argument);
}

} // namespace
