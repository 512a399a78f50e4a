// The input-side kernels of the ISA groups: stream PIF and stream crop windows per fragment, the IR motion
// detector's crop, the downscalers' output fragments, the combined output-scaler pipes, RGB-IR, SVE, MD and DOL:
// the words chosen values give, the bits each section leaves alone, the refusals, and encode and decode as inverses.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/ka_p2p_tables.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_grid.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

namespace
{

using bytes = std::vector<uint8_t>;

// Copies instead of casting the pointer, which avoids alignment and aliasing trouble. The index
// counts 32-bit words, and there is no bounds check, so the buffer must hold at least index + 1
// words.
uint32_t word(const bytes &b, uint32_t index)
{
    uint32_t v;
    std::memcpy(&v, b.data() + 4 * index, 4);
    return v;
}

// Unlike word(), this takes a byte offset: the second 16-bit value of a payload is at 2, not 1.
uint16_t half(const bytes &b, uint32_t byte)
{
    uint16_t v;
    std::memcpy(&v, b.data() + byte, 2);
    return v;
}

// Reads a record field as signed, so the tests can tell a decoder that extends the sign from one
// that leaves the raw bits.
int32_t field(const uint8_t *payload, uint32_t offset)
{
    int32_t v;
    std::memcpy(&v, payload + offset, 4);
    return v;
}

// One frame's parameter records, parsed into a platform-5 handle.
class P2pFront : public testing::Test
{
  protected:
    p2p_handle_ptr h;
    p2p_param_buffer buffer;
    std::vector<uint8_t> work = std::vector<uint8_t>(KA_P2P_WORK_BUFFER_SIZE);

    // A record of the uuid with its header's frame size and u32 values at payload offsets.
    void add(uint32_t uuid, std::initializer_list<std::pair<uint32_t, int64_t>> values = {}, uint16_t width = 1920,
             uint16_t height = 1080)
    {
        // Keeps the index of the new record, so the values go into this one even if the buffer
        // holds several. They arrive as int64_t because a braced list would reject -1 as a
        // narrowing conversion to uint32_t; the cast then stores its 32-bit pattern.
        const size_t r = buffer.add({uuid, -1, 1, width, height});
        for (const auto &[offset, value] : values)
            buffer.set_u32_at(r, offset, static_cast<uint32_t>(value));
    }
    void parse()
    {
        const ka_p2p_param_buffer d = buffer.desc();
        ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
    }
    // Drops const so that a test can change a record after parsing. The pointer is null when no
    // record was parsed into that slot, and set() writes through it unchecked.
    uint8_t *slot(uint32_t s)
    {
        return const_cast<uint8_t *>(h->params.slots[s]);
    }
    // Changes the parsed record in place; the next encode sees the new value without another
    // parse.
    void set(uint32_t s, uint32_t offset, int64_t value)
    {
        const uint32_t v = static_cast<uint32_t>(value);
        std::memcpy(slot(s) + offset, &v, 4);
    }
    const ka_p2p_kernel_ops &ops(ka_p2p_kernel_id id)
    {
        return h->kernels[id].ops;
    }
    // Program section `s` of fragment i of the fragments, through the record's operation, into `fill` bytes.
    ka_err program(ka_p2p_kernel_id id, uint32_t s, const std::vector<ka_p2p_fragment_desc> &f, uint32_t i, bytes &out,
                   uint32_t size = 0, uint8_t fill = 0xFF)
    {
        // A size of 0 stands for the section's registered size; the refusal tests pass another
        // one. The 0xFF fill makes bits the encoder leaves alone visible as ones.
        size = size ? size : h->kernels[id].program_sizes[s];
        out.assign(size, fill);
        uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};
        const ka_p2p_kernel_ops &o = ops(id);
        // A kernel offers one of two operations: one that sees a single fragment, or one that gets
        // the entire list and the count because its result depends on neighbouring fragments. The
        // index is passed to both.
        if (o.program_encode)
            return o.program_encode(&h->params, id, s, &f[i], out.data(), size, 0, scratch, i);
        return o.program_encode_all(h, id, s, f.data(), out.data(), size, 0, scratch, i,
                                    static_cast<uint32_t>(f.size()));
    }
    // Encodes one parameter section and returns the destination even if the status is not the
    // expected one, so the caller can go on to compare bytes.
    bytes param_in(ka_p2p_kernel_id id, uint32_t s, uint8_t fill = 0xFF, ka_err expected = ka_err_none)
    {
        const uint32_t size = h->kernels[id].param_in_sizes[s];
        bytes out(size, fill);
        EXPECT_EQ(ops(id).param_in_encode(&h->params, s, out.data(), size), expected) << id << " section " << s;
        return out;
    }
};

// ---- Stream PIF and stream crop windows ------------------------------------------------------------------------

struct window_case
{
    const char *name;
    ka_p2p_kernel_id id;
    uint32_t uuid;
    // Record order is left, top, right, bottom; the expected values below pair left with right and
    // top with bottom, as the payload does.
    uint32_t left, top, right, bottom;
    std::vector<ka_p2p_fragment_desc> fragments;
    uint32_t fragment;
    uint16_t expected[4]; // left, right, top, bottom as the payload holds them
};

// The middle-fragment row shows the remainder rule: the crop ends 1919 - 1899 = 20 columns before
// the border, so 704 - 20 = 684 columns are usable and the last is 683. 684 mod 64 = 44 is the
// start, leaving a body of 640. In the halfway rows the stripes share 1024 - 896 = 128 columns,
// and half of that gives the start of 64.
const window_case kWindows[] = {
    {"one fragment: left .. right", 203, 34076, 10, 4, 1900, 1075, {{1920, 1080, 0, 0}}, 0, {10, 1900, 4, 1075}},
    {"one narrower fragment: right - (W - width)",
     203,
     34076,
     10,
     4,
     1900,
     1075,
     {{1800, 1080, 0, 0}},
     0,
     {10, 1780, 4, 1075}},
    {"203 fragment 1 starts at the 64-column remainder",
     203,
     34076,
     0,
     0,
     1919,
     1079,
     {{1024, 1080, 0, 0}, {1024, 1080, 896, 0}},
     1,
     {0, 1023, 0, 1079}},
    {"276 fragment 1 starts halfway into the overlap",
     276,
     34076,
     0,
     0,
     1919,
     1079,
     {{1024, 1080, 0, 0}, {1024, 1080, 896, 0}},
     1,
     {64, 1023, 0, 1079}},
    {"276 fragment 0 as 203's",
     276,
     34076,
     0,
     0,
     1919,
     1079,
     {{1024, 1080, 0, 0}, {1024, 1080, 896, 0}},
     0,
     {0, 1023, 0, 1079}},
    {"278 does not split",
     278,
     33476,
     0,
     0,
     1919,
     1079,
     {{1024, 1080, 0, 0}, {1024, 1080, 896, 0}},
     1,
     {0, 1023, 0, 1079}},
    {"201 splits", 201, 38128, 0, 0, 1919, 1079, {{1024, 1080, 0, 0}, {1024, 1080, 896, 0}}, 1, {64, 1023, 0, 1079}},
    {"middle fragment: remainder start, 64-column body",
     204,
     9082,
     0,
     0,
     1899,
     1079,
     {{704, 1080, 0, 0}, {704, 1080, 576, 0}, {768, 1080, 1152, 0}},
     1,
     {44, 683, 0, 1079}},
    {"crop 215 fragment 1 at the remainder",
     215,
     46549,
     0,
     0,
     1919,
     1079,
     {{1024, 1080, 0, 0}, {1024, 1080, 896, 0}},
     1,
     {0, 1023, 0, 1079}},
    {"crop 246 fragment 1 halfway",
     246,
     42698,
     0,
     0,
     1919,
     1079,
     {{1024, 1080, 0, 0}, {1024, 1080, 896, 0}},
     1,
     {64, 1023, 0, 1079}},
    {"right = W - 1, the last column", 203, 34076, 0, 0, 1919, 1079, {{1920, 1080, 0, 0}}, 0, {0, 1919, 0, 1079}},
};

class P2pFrontWindow : public P2pFront, public testing::WithParamInterface<window_case>
{
};

TEST_P(P2pFrontWindow, WindowOfTheFragment)
{
    const window_case &c = GetParam();
    // The header's frame width stays at the default 1920, which the encoder needs to work out how
    // far the crop's right end lies from the border.
    add(c.uuid, {{0, 1}, {4, c.left}, {8, c.top}, {12, c.right}, {16, c.bottom}});
    parse();
    bytes out;
    ASSERT_EQ(program(c.id, 0, c.fragments, c.fragment, out), ka_err_none);
    EXPECT_EQ(word(out, 0), 0xFFFFFFFFu) << "enable 1 in bit 0, bits 1-31 kept";
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(half(out, 4 + 2 * v), c.expected[v]) << "value " << v;
    ASSERT_EQ(program(c.id, 1, c.fragments, c.fragment, out), ka_err_none);
    EXPECT_EQ(half(out, 0), c.fragments[c.fragment].width);
    EXPECT_EQ(half(out, 2), c.fragments[c.fragment].height);
    // The decoder restores the fragment's window into the record.
    bytes encoded;
    // Encoded again over zeros, so the decoder is given a first word that holds nothing but the
    // enable bit.
    ASSERT_EQ(program(c.id, 0, c.fragments, c.fragment, encoded, 0, 0), ka_err_none);
    const ka_p2p_registered_kernel *row = ka_p2p_find_registered_kernel(c.id);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(ops(c.id).program_decode(c.id, 0, encoded.data(), 12, &h->params), ka_err_none);
    const uint8_t *record = h->params.slots[row->slot];
    EXPECT_EQ(field(record, 0), 1);
    // What comes back is the window local to the fragment, not the crop the record started with:
    // in the 276 case for fragment 1 the left end was 0 and is now 64. Decoding is therefore not a
    // way to recover the frame's crop.
    EXPECT_EQ(field(record, 4), c.expected[0]);
    EXPECT_EQ(field(record, 12), c.expected[1]);
    EXPECT_EQ(field(record, 8), c.expected[2]);
    EXPECT_EQ(field(record, 16), c.expected[3]);
}

// The tests are numbered because GoogleTest accepts only letters, digits and underscores in a
// parameter name, which the descriptive texts do not keep to.
INSTANTIATE_TEST_SUITE_P(Cases, P2pFrontWindow, testing::ValuesIn(kWindows),
                         [](const testing::TestParamInfo<window_case> &info) {
                             return "case" + std::to_string(info.index);
                         });

TEST_F(P2pFront, PifEnableWordOnlyOneIsActiveButBitZeroIsWrittenAlways)
{
    add(34076, {{0, 3}, {12, 1919}});
    parse();
    EXPECT_TRUE(ops(203).has_params(&h->params, 203));
    // Two readings of the same word: the kernel counts as enabled only when it equals 1, whereas
    // the payload takes its bit 0. A value of 3 is thus inactive but still writes a 1.
    EXPECT_FALSE(ops(203).is_enabled(&h->params));
    const std::vector<ka_p2p_fragment_desc> f = {{1920, 1080, 0, 0}};
    bytes out;
    ASSERT_EQ(program(203, 0, f, 0, out), ka_err_none);
    EXPECT_EQ(word(out, 0), 0xFFFFFFFFu);
    set(77, 0, 0);
    ASSERT_EQ(program(203, 0, f, 0, out), ka_err_none);
    EXPECT_EQ(word(out, 0), 0xFFFFFFFEu);
    EXPECT_EQ(half(out, 6), 1919) << "the window is written while inactive";
    set(77, 0, 1);
    EXPECT_TRUE(ops(203).is_enabled(&h->params));
    EXPECT_TRUE(ops(276).is_enabled(&h->params)) << "the twin reads the same record";
    // Both stream PIF sections are laid out while inactive; a stream crop's size section only while active.
    EXPECT_EQ(h->kernels[203].program_always[1], 1);
    EXPECT_EQ(h->kernels[215].program_always[0], 1);
    EXPECT_EQ(h->kernels[215].program_always[1], 0);
}

TEST_F(P2pFront, PifRefusalsWriteNothing)
{
    const std::vector<ka_p2p_fragment_desc> f = {{1920, 1080, 0, 0}};
    // Parses a buffer without records, so the kernel has nothing to encode from.
    parse();
    bytes out;
    EXPECT_EQ(program(203, 1, f, 0, out), ka_err_not_found) << "no record, whatever the section";
    EXPECT_EQ(program(203, 0, f, 0, out), ka_err_not_found);

    struct refusal
    {
        const char *name;
        uint32_t left, right;
        uint16_t W;
        uint16_t fragment_width;
        uint32_t section, size;
    };
    // The window is checked after it has been made local to the fragment. In the narrow case a
    // right end of 1000 lies within the frame, but 1000 - (1920 - 10) = -910 does not lie within
    // the fragment. The last rows keep a good window and vary the section or its size, which must
    // be exactly 12 or 4 bytes.
    const refusal cases[] = {
        {"right = W: past the border", 0, 1920, 1920, 1920, 0, 12},
        {"W below right", 0, 1919, 1800, 1800, 0, 12},
        {"negative left", static_cast<uint32_t>(-5), 1900, 1920, 1920, 0, 12},
        {"negative right of a narrow fragment", 0, 1000, 1920, 10, 0, 12},
        {"section 2", 0, 1900, 1920, 1920, 2, 4},
        {"section 0 of 8 bytes", 0, 1900, 1920, 1920, 0, 8},
        {"section 1 of 12 bytes", 0, 1900, 1920, 1920, 1, 12},
    };
    for (const refusal &c : cases)
    {
        // A new handle for each row, so that no record of the previous row is left to encode from.
        p2p_handle_ptr fresh;
        buffer = p2p_param_buffer();
        add(34076, {{0, 1}, {4, c.left}, {12, c.right}, {16, 1079}}, c.W);
        const ka_p2p_param_buffer d = buffer.desc();
        ASSERT_EQ(ka_p2p_parse(fresh, &d, work.data()), ka_err_none);
        const std::vector<ka_p2p_fragment_desc> g = {{c.fragment_width, 1080, 0, 0}};
        // The pattern differs from both fill values used elsewhere and would show even a partial
        // write before the refusal.
        bytes dest(c.size, 0xA5);
        uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};
        EXPECT_EQ(fresh->kernels[203].ops.program_encode_all(fresh, 203, c.section, g.data(), dest.data(), c.size, 0,
                                                             scratch, 0, 1),
                  ka_err_not_found)
            << c.name;
        EXPECT_EQ(dest, bytes(c.size, 0xA5)) << c.name;
    }
}

TEST_F(P2pFront, PsaCropFollowsTheParsersSlot)
{
    add(45913, {{0, 1}, {12, 1919}});
    parse();
    EXPECT_TRUE(ops(216).has_params(&h->params, 216));
    EXPECT_TRUE(ops(216).is_enabled(&h->params));
    p2p_handle_ptr other(4);
    ASSERT_NE(other.h, nullptr);
    const ka_p2p_param_buffer d = buffer.desc();
    ASSERT_EQ(ka_p2p_parse(other, &d, work.data()), ka_err_none);
    // On platform 4 the parser stores this record in a different slot, so the platform-5 slot
    // stays empty. The two checks after it hold only if the kernel looks in the slot that belongs
    // to the platform of the parsed parameters.
    ASSERT_EQ(other->params.slots[KA_P2P_STRM_CROP_PSA_SLOT_V5], nullptr);
    EXPECT_TRUE(other->kernels[216].ops.has_params(&other->params, 216));
    EXPECT_TRUE(other->kernels[216].ops.is_enabled(&other->params));
}

TEST_F(P2pFront, IrMdCarriesTheFirstFragmentsSizeAndItsOwnWindow)
{
    add(54005, {{0, 3}, {4, 8}, {8, 2}, {12, 1911}, {16, 1077}});
    parse();
    // The word 3 is again not active, yet its bit 0 goes into the payload, here at bit 4.
    EXPECT_FALSE(ops(259).is_enabled(&h->params));
    const std::vector<ka_p2p_fragment_desc> f = {{1024, 1080, 0, 0}, {1024, 1080, 896, 0}};
    bytes out;
    ASSERT_EQ(program(259, 0, f, 1, out, 0, 0), ka_err_none);
    EXPECT_EQ(word(out, 0), 1u << 4) << "enable bit 0 in bit 4";
    EXPECT_EQ(half(out, 4), 1024);
    EXPECT_EQ(half(out, 6), 1080);
    // Fragment 1 of a crop 8 columns short of the right border: (1024 - 8) mod 64 = 56 .. 1024 - 9.
    EXPECT_EQ(half(out, 8), 56);
    EXPECT_EQ(half(out, 10), 1015);
    EXPECT_EQ(half(out, 12), 2);
    EXPECT_EQ(half(out, 14), 1077);
    // With unequal stripes the size written is that of entry 0, 640, while the window still
    // belongs to fragment 1: (1344 - 8) mod 64 = 56 up to 1335.
    const std::vector<ka_p2p_fragment_desc> g = {{640, 1080, 0, 0}, {1344, 1080, 576, 0}};
    ASSERT_EQ(program(259, 0, g, 1, out, 0, 0), ka_err_none);
    EXPECT_EQ(half(out, 4), 640) << "entry 0's width in every fragment";
    ASSERT_EQ(ops(259).program_decode(259, 0, out.data(), 16, &h->params), ka_err_none);
    EXPECT_EQ(field(h->params.slots[168], 0), 1);
    EXPECT_EQ(field(h->params.slots[168], 4), half(out, 8));
    EXPECT_EQ(field(h->params.slots[168], 12), half(out, 10));
    // Section 1 does not exist for this kernel, and section 0 takes 16 bytes and no fewer.
    EXPECT_EQ(program(259, 1, f, 0, out, 4), ka_err_not_found);
    EXPECT_EQ(program(259, 0, f, 0, out, 12), ka_err_not_found);
}

// ---- Downscalers -----------------------------------------------------------------------------------------------

struct ds_case
{
    const char *name;
    uint32_t enable, scale, offset;
    ka_p2p_fragment_desc fragment;
    uint16_t W;
    ka_err status;
    // These stay 0 for the refused cases, where the test returns before comparing them.
    uint32_t width = 0, x = 0, height = 0;
};

// Scale factors are 16.16 fixed point, so 131072 is 2.0. A fragment that is not the last is cut to
// a multiple of 4 after scaling: 32767 / 8 = 4095 becomes 4092. The position is not cut, so 32767
// gives 4095. The start offset comes off before scaling, (2008 - 8) / 2 = 1000. Width and column
// offset are accepted up to 32767, and a scale of 0 is refused even when the scaler is disabled.
const ds_case kDownscales[] = {
    {"first of 2 x 2000 at 2.0", 1, 131072, 0, {2000, 1080, 0, 0}, 4000, ka_err_none, 1000, 0, 540},
    {"last of 2 x 2000: output width less the offset",
     1,
     131072,
     0,
     {2000, 1080, 2000, 0},
     4000,
     ka_err_none,
     1000,
     1000,
     540},
    {"non-last 1001 cut to 1000", 1, 131072, 0, {2002, 1080, 0, 0}, 4000, ka_err_none, 1000, 0, 540},
    {"start offset taken off the first fragment", 1, 131072, 8, {2008, 1080, 0, 0}, 4000, ka_err_none, 1000, 0, 540},
    {"S = 0", 1, 0, 0, {2000, 1080, 0, 0}, 4000, ka_err_argument},
    {"S = 0 with enable 0", 0, 0, 0, {2000, 1080, 0, 0}, 4000, ka_err_argument},
    {"row offset while downscaling", 1, 131072, 0, {2000, 1080, 0, 16}, 4000, ka_err_argument},
    {"row offset with enable 0", 0, 131072, 0, {2000, 1080, 0, 16}, 4000, ka_err_none, 2000, 0, 1080},
    {"width 32767", 1, 8 * 65536, 0, {32767, 1, 0, 0}, 65535, ka_err_none, 4092, 0, 540},
    {"width 32768", 1, 8 * 65536, 0, {32768, 1, 0, 0}, 65535, ka_err_argument},
    {"column offset 32767", 1, 8 * 65536, 0, {64, 1, 32767, 0}, 65535, ka_err_none, 8, 4095, 540},
    {"column offset 32768", 1, 8 * 65536, 0, {64, 1, 32768, 0}, 65535, ka_err_argument},
    {"start offset past the fragment", 1, 131072, 3000, {2000, 1080, 0, 0}, 4000, ka_err_argument},
};

class P2pFrontDownscale : public P2pFront, public testing::WithParamInterface<ds_case>
{
};

TEST_P(P2pFrontDownscale, OutputFragment)
{
    const ds_case &c = GetParam();
    // 540 and 2000 are the output height and width. The width matters only for the last fragment,
    // which takes 2000 less its own start.
    add(10497, {{0, c.enable}, {4, c.scale}, {8, c.offset}, {12, 77}, {16, 540}, {20, 2000}, {1056, 99}}, c.W);
    parse();
    const ka_p2p_record_entry *record = ka_p2p_find_param_record(&h->records, 10497);
    // Values no case can produce, so the refused cases can show that the outputs were left alone.
    uint32_t width = 0xDEAD, x = 0xDEAD, height = 0xDEAD;
    ASSERT_EQ(ka_p2p_ds_calc_output_fragment(record, &c.fragment, &width, &x, &height), c.status);
    bytes out;
    const std::vector<ka_p2p_fragment_desc> f = {c.fragment};
    // The helper and the section encoder must reach the same verdict, because the encoder's size
    // word has to match what the helper reports to other callers.
    ASSERT_EQ(program(157, 0, f, 0, out), c.status);
    if (c.status != ka_err_none)
    {
        EXPECT_EQ(width, 0xDEADu);
        EXPECT_EQ(out, bytes(16, 0xFF)) << "nothing written";
        return;
    }
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(height, c.height);
    // The start offset applies at the left edge of the frame only, so a fragment further right
    // writes 0. The two top bits belong to the destination and are kept.
    EXPECT_EQ(word(out, 0), 0xC0000000u | (c.fragment.x == 0 ? c.offset : 0));
    EXPECT_EQ(word(out, 1), 0xC0000000u | 77);
    // Width and height are 14-bit fields in the two halves of the word; bits 14, 15, 30 and 31
    // keep the fill.
    EXPECT_EQ(word(out, 2), 0xC000C000u | (c.width << 16) | c.height);
    EXPECT_EQ(word(out, 3), 0xFFFFC000u | 99);
    // The decoder stores the fragment's own output size.
    ASSERT_EQ(ops(157).program_decode(157, 0, out.data(), 16, &h->params), ka_err_none);
    // The record held the output width of the whole frame, 2000; after decoding it holds that of
    // this one fragment.
    EXPECT_EQ(field(h->params.slots[105], 20), static_cast<int32_t>(c.width));
}

INSTANTIATE_TEST_SUITE_P(Cases, P2pFrontDownscale, testing::ValuesIn(kDownscales),
                         [](const testing::TestParamInfo<ds_case> &info) {
                             return "case" + std::to_string(info.index);
                         });

TEST_F(P2pFront, DownscalerTablesAndTheCoresRuleAgree)
{
    add(20739, {{0, 1}, {4, 0x3FFFFF}, {24, 0x12345}, {536, 7}, {540, 0xABCD}, {1052, 9}, {16, 540}, {20, 960}});
    parse();
    EXPECT_TRUE(ops(175).is_enabled(&h->params));
    const bytes control = param_in(175, 0);
    EXPECT_EQ(word(control, 0), 0xFFFFFFFFu);
    EXPECT_EQ(word(control, 1), 0xFFFFFFFFu) << "21 bits of the scale factor";
    // Two tables of 129 entries stored as 32-bit words in the record and as 16-bit values here.
    // Each takes 258 bytes and is followed by 2 bytes left unwritten, so the other table starts at
    // 260. 0x12345 is cut to its low 16 bits, 0x2345.
    const bytes tables = param_in(175, 1);
    EXPECT_EQ(half(tables, 0), 0xABCD) << "the second table first";
    EXPECT_EQ(half(tables, 256), 9);
    EXPECT_EQ(half(tables, 258), 0xFFFF) << "not written";
    EXPECT_EQ(half(tables, 260), 0x2345);
    EXPECT_EQ(half(tables, 516), 7);
    EXPECT_EQ(half(tables, 518), 0xFFFF);
    set(111, 4, 2 << 16);
    ka_p2p_fragment_desc out;
    // Runs the stripe calculation on the very slot the encoder reads: the two have to agree, or
    // the programmed size would differ from the stripe the rest of the chain expects.
    ASSERT_EQ(ka_p2p_downscale_fragment_desc({960, 1080, 960, 0}, ka_p2p_slot_view(h, 111), 1920, &out), ka_err_none);
    EXPECT_EQ(out.width, 480);
    EXPECT_EQ(out.height, 540);
    EXPECT_EQ(out.x, 480);
    uint32_t w, x, height;
    EXPECT_EQ(ka_p2p_ds_calc_output_fragment(nullptr, &out, &w, &x, &height), ka_err_argument);
}

// ---- Combined output-scaler pipes ------------------------------------------------------------------------------

TEST_F(P2pFront, OfsBypassTwoIsInactiveYetTakesTheComputedZeroProgram)
{
    add(18275, {{0, 3}, {8, 0x1F}, {12, 3}, {16, 2}, {20, 1}, {44, 64}, {48, 8}});
    // The scaler's first word is 2, so it does not run, and the sizes 1234 and 567 given here must
    // not show up in the fragment entries below.
    add(5852, {{0, 2}, {44, 1234}, {48, 567}});
    parse();
    EXPECT_TRUE(ops(207).has_params(&h->params, 207));
    EXPECT_TRUE(ops(207).is_enabled(&h->params));
    const bytes format = param_in(207, 0);
    EXPECT_EQ(word(format, 0), 0xFFFFFFFFu);
    EXPECT_EQ(word(format, 1), 0xFFFFFFFFu);
    EXPECT_EQ(word(format, 2), 0xFFFFFFFEu);
    EXPECT_EQ(word(format, 3), 0xFFFFFFFFu);
    const std::vector<ka_p2p_fragment_desc> f = {{1024, 1080, 0, 0}, {1024, 1080, 896, 0}};
    bytes out;
    ASSERT_EQ(program(207, 0, f, 0, out, 0, 0), ka_err_none);
    EXPECT_EQ(out, bytes(92, 0)) << "a zero configuration gives 23 zero words";
    for (uint32_t i = 0; i < 2; ++i)
    {
        // Five words: row offset, column offset, width, height and a last word that is 0 here and
        // 1 for a running scaler. With no scaler at work, the size is the fragment's own 1024 x
        // 1080.
        bytes entry(20, 0xFF);
        ASSERT_EQ(ops(207).fragment_param(h, 207, 2, i, &f[i], 20, entry.data()), ka_err_none);
        EXPECT_EQ(word(entry, 0), 8u);
        EXPECT_EQ(word(entry, 1), i == 0 ? 64u : 0u) << "only fragment 0 carries the column offset";
        EXPECT_EQ(word(entry, 2), 1024u);
        EXPECT_EQ(word(entry, 3), 1080u);
        EXPECT_EQ(word(entry, 4), 0u);
    }
    bytes entry(24, 0xFF);
    // A wrong size is refused even when it is larger than needed: the entry is 20 bytes and the
    // program 92.
    EXPECT_EQ(ops(207).fragment_param(h, 207, 2, 0, &f[0], 24, entry.data()), ka_err_not_found);
    EXPECT_EQ(program(207, 0, f, 0, out, 88), ka_err_not_found);
}

TEST_F(P2pFront, OfsLoneActiveScalerAndPassThrough)
{
    add(16427, {{44, 32}, {48, 4}});
    add(60118, {{0, 0}, {44, 1280}, {48, 720}, {28, 1920}, {32, 1080}, {832, 3072}});
    parse();
    const std::vector<ka_p2p_fragment_desc> f = {{1920, 1080, 0, 0}};
    bytes entry(20, 0);
    ASSERT_EQ(ops(208).fragment_param(h, 208, 1, 0, &f[0], 20, entry.data()), ka_err_none)
        << "a lone running scaler has nothing to agree with";
    // A running scaler reports its own output size, 1280 x 720, in place of the fragment's 1920 x
    // 1080.
    EXPECT_EQ(word(entry, 2), 1280u);
    EXPECT_EQ(word(entry, 3), 720u);
    EXPECT_EQ(word(entry, 4), 1u);
    bytes out;
    ASSERT_EQ(program(208, 0, f, 0, out), ka_err_none);
    EXPECT_EQ(word(out, 0) & 0x1FFF, 1920u);
    set(26, 0, 1);
    ASSERT_EQ(program(208, 0, f, 0, out), ka_err_none);
    EXPECT_EQ(word(out, 0) & 0x1FFF, 1920u) << "pass-through: the fragment's width";
    EXPECT_EQ(word(out, 13) & 0xFFF, 2048u);
    // Decoding the pass-through program writes its values into slot 26, replacing fields that the
    // test had not set.
    ASSERT_EQ(ops(208).program_decode(208, 0, out.data(), 92, &h->params), ka_err_none);
    EXPECT_EQ(field(h->params.slots[26], 4), 128);
    EXPECT_EQ(field(h->params.slots[26], 16), 32);
}

// Two running scalers whose input windows for fragment 1 of 2 cannot be made to agree: neither pipe encodes a
// program or fragment entry over them.
TEST_F(P2pFront, OfsScalersThatCannotAgreeAreRefused)
{
    add(18275);
    add(16427);
    add(5852, {{4, 16}, {12, 64}, {28, 1920}, {44, 640}, {832, 4122}, {840, 1844}, {848, 1360}});
    add(60118, {{4, 6}, {12, 64}, {28, 1920}, {44, 1216}, {832, 4562}, {840, 15}, {848, 1088}});
    parse();
    uint8_t configuration[KA_P2P_OFS_SC_CONFIG_SIZE];
    // Asks for the shared configuration of fragment 1 of 2 directly, which pins the cause of the
    // refusals that follow.
    ASSERT_EQ(ka_p2p_ofs_sc_calc_config(&h->params, 1, 2, configuration), ka_err_not_found);
    const std::vector<ka_p2p_fragment_desc> f = {{1024, 1080, 0, 0}, {1024, 1080, 896, 0}};
    for (const ka_p2p_kernel_id id : {207, 208})
    {
        bytes out;
        EXPECT_EQ(program(id, 0, f, 1, out), ka_err_not_found) << id;
        EXPECT_EQ(out, bytes(92, 0xFF)) << id;
        bytes entry(20, 0xFF);
        EXPECT_EQ(ops(id).fragment_param(h, id, 2, 1, &f[1], 20, entry.data()), ka_err_not_found) << id;
        EXPECT_EQ(entry, bytes(20, 0xFF)) << id;
    }
    set(26, 0, 1); // SC1 bypassed: SC0 runs alone
    bytes out;
    EXPECT_EQ(program(207, 0, f, 1, out), ka_err_none);
    EXPECT_EQ(program(208, 0, f, 1, out), ka_err_none) << "the pass-through program";
}

// ---- RGB-IR, SVE, MD, DOL ------------------------------------------------------------------------------------------

TEST_F(P2pFront, RgbirFragmentSizeAndDivisor)
{
    add(14488, {{108, 2}, {2300, -1}});
    parse();
    struct size_case
    {
        int32_t mode;
        uint16_t width, height;
        uint32_t word0, word1;
    };
    // Modes above 1 halve the size and the others divide it by 4: 1928 x 1084 becomes 964 x 542 or
    // 482 x 271. Width is in the upper half of each word. Division rounds down, so 1930 / 4 gives
    // 482. The rows with 0, -1 and 3 show that values outside 1 and 2 fall on one side of that
    // limit and are not refused.
    const size_case cases[] = {
        {2, 1928, 1084, 0x0788043C, 0x03C4021E},    {1, 1928, 1084, 0x0788043C, 0x01E2010F},
        {0, 1928, 1084, 0x0788043C, 0x01E2010F},    {-1, 1928, 1084, 0x0788043C, 0x01E2010F},
        {3, 1928, 1084, 0x0788043C, 0x03C4021E},    {1, 1930, 8, 0x078A0008, (482u << 16) | 2},
        {2, 1930, 8, 0x078A0008, (965u << 16) | 4},
    };
    for (const size_case &c : cases)
    {
        set(165, 108, c.mode);
        const std::vector<ka_p2p_fragment_desc> f = {{c.width, c.height, 0, 0}};
        bytes out;
        ASSERT_EQ(program(256, 0, f, 0, out, 0, 0), ka_err_none);
        EXPECT_EQ(word(out, 0), c.word0) << c.mode;
        EXPECT_EQ(word(out, 1), c.word1) << c.mode;
        ASSERT_EQ(ops(256).program_decode(256, 0, out.data(), 8, &h->params), ka_err_none);
        // Decoding stores the fragment's size and the divided size in the record, so later reads
        // see fragment values there.
        EXPECT_EQ(field(h->params.slots[165], 96), c.width);
        EXPECT_EQ(field(h->params.slots[165], 104), static_cast<int32_t>(c.word1 >> 16));
    }
    const std::vector<ka_p2p_fragment_desc> f = {{64, 64, 0, 0}};
    bytes out;
    ASSERT_EQ(program(256, 1, f, 0, out), ka_err_none);
    EXPECT_EQ(word(out, 0), 0xC000FFFFu) << "-1 as 0x3FFF, 0 beside it, bits 14-15 and 30-31 kept";
    ASSERT_EQ(ops(256).program_decode(256, 1, out.data(), 4, &h->params), ka_err_none);
    EXPECT_EQ(field(h->params.slots[165], 2300), -1);
    EXPECT_EQ(program(256, 2, f, 0, out, 4), ka_err_not_found);
    bytes p(476);
    // 476 bytes is the size of section 1; section 2 takes 712, so a size that is right for a
    // neighbour is still refused.
    EXPECT_EQ(ops(256).param_in_encode(&h->params, 2, p.data(), 476), ka_err_not_found);
    EXPECT_EQ(ops(256).param_in_encode(&h->params, 4, p.data(), 20), ka_err_not_found);
    EXPECT_TRUE(ops(256).is_enabled(&h->params)) << "bypass 0";
}

TEST_F(P2pFront, RgbirWeightsAndCurves)
{
    add(14488, {{116, -1}, {120, 8}, {1780, -4}, {2380 + 48, -38}, {2380, 4096}, {3564, 65536}, {112, 1}});
    parse();
    const bytes s1 = param_in(256, 1);
    EXPECT_EQ(word(s1, 0) & 0xFF, 0xE1u) << "control 1 in bits 0-4, bits 5-7 kept";
    EXPECT_EQ(s1[4], 0xFF) << "-1 as nibble F, upper nibble kept";
    EXPECT_EQ(s1[5], 0xF8) << "8 packs as 8";
    const bytes s2 = param_in(256, 2);
    // The curve starts at word 11 with one 13-bit entry per word, so the record entry 48 bytes in,
    // the twelfth after the first, lands in word 23. There -38 is 8192 - 38 = 8154, or 0x1FDA.
    EXPECT_EQ(word(s2, 11) & 0x1FFF, 4096u);
    EXPECT_EQ(word(s2, 23) & 0x1FFF, 0x1FDAu);
    EXPECT_EQ(s2[98 * 4], 0xFC) << "3-bit -4 as 4";
    const bytes s3 = param_in(256, 3);
    EXPECT_EQ(word(s3, 1) & 0x1FFFF, 0x10000u);
    bytes fresh = s1;
    ASSERT_EQ(ops(256).param_in_decode(&h->params, 1, fresh.data(), 476), ka_err_none);
    // Encoding cuts the value to 4 bits without a range check, and 8 has the sign bit of a signed
    // nibble set. Only -8 to 7 survive the way out and back.
    EXPECT_EQ(field(h->params.slots[165], 120), -8) << "a 4-bit 8 decodes as -8";
    ASSERT_EQ(ops(256).param_in_decode(&h->params, 2, s2.data(), 712), ka_err_none);
    EXPECT_EQ(field(h->params.slots[165], 1780), -4);
    EXPECT_EQ(field(h->params.slots[165], 2428), -38);
}

TEST_F(P2pFront, SveRadialCentreIsFragmentRelative)
{
    add(11000, {{0, 1}, {2696, 100}, {2700, 50}, {2688, -1}, {2544, -8}, {68, 0x12345}, {3728, 0x3FF}});
    parse();
    EXPECT_TRUE(ops(257).is_enabled(&h->params));
    bytes out;
    // The fragment's position is subtracted from the centre in both directions: 100 - 200 = -100,
    // stored as 8192 - 100 = 8092, and 50 - 20 = 30.
    const std::vector<ka_p2p_fragment_desc> f = {{1024, 1080, 200, 20}};
    ASSERT_EQ(program(257, 2, f, 0, out), ka_err_none);
    EXPECT_EQ(word(out, 0), 0xFFFFE000u | 8092) << "100 - 200 as 13 bits";
    EXPECT_EQ(word(out, 1), 0xFFFFE000u | 30);
    ASSERT_EQ(ops(257).program_decode(257, 2, out.data(), 8, &h->params), ka_err_none);
    // The field is not sign-extended and the fragment's position is not added back, so encoding
    // this record again for the same fragment would give a different centre.
    EXPECT_EQ(field(h->params.slots[166], 2696), 8092) << "decoded as it stands";
    const bytes s6 = param_in(257, 6, 0);
    EXPECT_EQ(word(s6, 0), 0x1FFFFFu);
    const bytes s4 = param_in(257, 4, 0);
    // In contrast to the centre, this 4-bit field is read back as signed: 8 decodes to -8.
    EXPECT_EQ((word(s4, 1) >> 8) & 0xF, 8u);
    ASSERT_EQ(ops(257).param_in_decode(&h->params, 4, s4.data(), 72), ka_err_none);
    EXPECT_EQ(field(h->params.slots[166], 2544), -8);
    const bytes s1 = param_in(257, 1);
    EXPECT_EQ(word(s1, 0), 0xFFFF2345u);
    // Three 10-bit entries share a word, so entry 255 is the first of word 85 and the other two
    // places stay empty.
    const bytes s7 = param_in(257, 7, 0);
    EXPECT_EQ(word(s7, 85), 0x3FFu) << "entry 255 alone in word 85";
    EXPECT_EQ(word(s7, 84), 0u);
    bytes d(504, 0x77);
    EXPECT_EQ(ops(257).param_in_encode(&h->params, 3, d.data(), 500), ka_err_not_found);
    EXPECT_EQ(ops(257).param_in_encode(&h->params, 8, d.data(), 4), ka_err_not_found);
    EXPECT_EQ(d, bytes(504, 0x77));
}

TEST_F(P2pFront, MdSignedFieldsAndTables)
{
    add(59520, {{0, 0}, {36, -1}, {120, 0x2001}, {168, -2}, {1228, 0xFFFE}});
    parse();
    EXPECT_TRUE(ops(258).is_enabled(&h->params)) << "a first word of 0 is active";
    // Activity is the other way round from the stream crops: here a first word of 0 means active,
    // and 1 at the end of the test switches the kernel off.
    const bytes s3 = param_in(258, 3, 0);
    EXPECT_EQ(word(s3, 0), 0x7Fu) << "bits 0-6 set, the rest untouched";
    ASSERT_EQ(ops(258).param_in_decode(&h->params, 3, s3.data(), 4), ka_err_none);
    EXPECT_EQ(field(h->params.slots[167], 36), -1);
    // The field has 13 bits, so bit 13 of 0x2001 is dropped and 1 remains.
    EXPECT_EQ(word(param_in(258, 1, 0), 0) & 0x1FFF, 1u);
    const bytes s4 = param_in(258, 4, 0);
    ASSERT_EQ(ops(258).param_in_decode(&h->params, 4, s4.data(), 376), ka_err_none);
    // The same 16 bits, 0xFFFE, mean different things by table: this one is unsigned and gives
    // 65534, the program table below is signed and gives -2.
    EXPECT_EQ(field(h->params.slots[167], 1228), 65534);
    bytes out;
    const std::vector<ka_p2p_fragment_desc> f = {{64, 64, 0, 0}};
    ASSERT_EQ(program(258, 1, f, 0, out), ka_err_none);
    EXPECT_EQ(half(out, 0), 0xFFFE);
    ASSERT_EQ(ops(258).program_decode(258, 1, out.data(), 512, &h->params), ka_err_none);
    EXPECT_EQ(field(h->params.slots[167], 168), -2);
    bytes d(36, 0x33);
    EXPECT_EQ(ops(258).param_in_encode(&h->params, 2, d.data(), 32), ka_err_not_found);
    EXPECT_EQ(program(258, 1, f, 0, out, 256), ka_err_not_found);
    set(167, 0, 1);
    EXPECT_FALSE(ops(258).is_enabled(&h->params));
}

TEST_F(P2pFront, DolWideValuesAndSignedFields)
{
    add(11842, {{0, 1}, {4, 0x40001}, {240, -2}, {76, -2}});
    parse();
    EXPECT_TRUE(ops(255).is_enabled(&h->params));
    // Bit 18 of 0x40001 lies beyond the field and is dropped, which leaves 1.
    EXPECT_EQ(word(param_in(255, 0, 0), 1), 1u);
    const bytes s1 = param_in(255, 1);
    // Both -2 values are stored as the 15-bit 32766. Only the field at 240 is signed, so it
    // decodes to -2, while the one at 76 comes back as 32766.
    EXPECT_EQ(word(s1, 30) & 0x7FFF, 32766u);
    EXPECT_EQ(word(s1, 5), 0x8000FFFEu) << "bits 15 and 31 kept";
    ASSERT_EQ(ops(255).param_in_decode(&h->params, 1, s1.data(), 492), ka_err_none);
    EXPECT_EQ(field(h->params.slots[164], 240), -2);
    EXPECT_EQ(field(h->params.slots[164], 76), 32766);
    EXPECT_EQ(h->kernels[255].ops.fragment_param, ka_p2p_copy_u16_pair);
}

// Every section of the table kernels: encode a random record into a 0xFF-filled destination, decode it into the
// record, encode again: the same bytes, so each field comes back and no unwritten bit moved.
TEST_F(P2pFront, EverySectionRoundTrips)
{
    const std::pair<ka_p2p_kernel_id, uint32_t> kernels[] = {{157, 10497}, {256, 14488}, {257, 11000},
                                                             {258, 59520}, {255, 11842}, {207, 18275}};
    for (const auto &[id, uuid] : kernels)
        add(uuid);
    // Kernel 207 draws on a second record, that of its scaler, which the loop above does not add.
    add(5852);
    parse();
    // A fixed seed makes a failure repeatable, since the standard defines this generator's
    // sequence exactly.
    std::mt19937 random(7);
    for (uint32_t s = 0; s < KA_P2P_N_PARAM_SLOTS; ++s)
        if (uint8_t *p = slot(s))
            for (uint32_t b = 0; b < ka_p2p_slot_payload_size(s); ++b)
                p[b] = static_cast<uint8_t>(random());
    // Slot 105 is the downscaler's record, which rejects a scale of 0 and a start offset beyond
    // the fragment. Plausible values replace the random ones so that its program can be encoded.
    for (const auto &[offset, value] : {std::pair{0u, 1}, {4u, 131072}, {8u, 0}, {16u, 540}, {20u, 960}})
        set(105, offset, value);
    for (const auto &[id, uuid] : kernels)
    {
        const ka_p2p_kernel_desc &k = h->kernels[id];
        for (uint32_t s = 0; s < k.param_in_count; ++s)
        {
            const bytes first = param_in(id, s);
            ASSERT_EQ(k.ops.param_in_decode(&h->params, s, first.data(), k.param_in_sizes[s]), ka_err_none);
            EXPECT_EQ(param_in(id, s), first) << id << " param-in " << s;
        }
    }
    // (The crop windows decode fragment-local, so they come back only as the window table shows.)
    const std::vector<ka_p2p_fragment_desc> f = {{1024, 1080, 0, 0}};
    for (const ka_p2p_kernel_id id : {157, 256, 257, 258})
    {
        const ka_p2p_kernel_desc &k = h->kernels[id];
        for (uint32_t s = 0; s < k.program_count; ++s)
        {
            bytes first, again;
            ASSERT_EQ(program(id, s, f, 0, first), ka_err_none) << id << " program " << s;
            ASSERT_EQ(k.ops.program_decode(id, s, first.data(), k.program_sizes[s], &h->params), ka_err_none);
            // The second encode reads the record the decoder has just written, so a field missing
            // from either direction shows up as a difference.
            ASSERT_EQ(program(id, s, f, 0, again), ka_err_none);
            EXPECT_EQ(again, first) << id << " program " << s;
        }
    }
}

} // namespace
