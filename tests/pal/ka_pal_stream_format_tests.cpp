// The kernels at the edges of the processing program groups: NV12 reader and writer, packers, padders, output
// formatters, pixel compression, pixel formatters, precision adapters, pixel and stream crops, stream-to-memory,
// vertical padding and vltm. One table per family over a pattern-filled payload: what each case must write and
// which words it must leave alone.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_record.h"
#include "pal/ka_pal_registry.h"
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

// A kernel that wrote exactly this value could not be told from one that left the word alone, so
// no word that must be written may have it as its expected value.
constexpr uint32_t F = 0xDEADBEEF; // the pattern of a word the kernel must not write

// Picks what RunTable hands to the kernel: a null pointer for none, otherwise a filled descriptor
// with this enable value. enabled2 separates "equal to 1" from "not zero": the NV12 reader has to
// answer 2 as it answers 1.
enum class Desc
{
    none,    // no descriptor
    off,     // enable 0
    on,      // enable 1
    enabled2 // enable 2
};

// The sizes and crops go into the descriptor as they stand, without a check that they agree, so a
// case can hold a geometry whose output is not input minus crops. With present false the
// descriptor still exists, but its resolution_info stays null.
struct Geometry
{
    int32_t in_w, in_h;
    ka_isp_vyr_crop crop; // left, top, right, bottom
    int32_t out_w, out_h;
    bool present = true;
};

constexpr Geometry k1080p{1920, 1080, {0, 0, 0, 0}, 1920, 1080};
constexpr Geometry kNoGeometry{0, 0, {}, 0, 0, false};

using Entry = std::function<int32_t(const ka_isp_vyr_run_kernels *, void *)>;

// One call and the payload it must leave. The length of expected sets the size of the buffer, so a
// trailing F demands that one more word stays untouched. The result defaults to 0, since a kernel
// still succeeds when it falls back to constants or clamps its values.
struct Case
{
    const char *what;
    Entry entry;
    Desc desc;
    Geometry geometry;
    std::vector<int32_t> metadata;
    std::vector<uint32_t> expected; // F for a word that keeps the pattern
    int32_t result = 0;
};

// rk.resolution_info points at res in the same object. A copy would keep pointing into the object
// it was copied from, so build one in place per case and keep it alive until the kernel has
// returned.
struct Descriptor
{
    ka_isp_vyr_resolution_info res{};
    ka_isp_vyr_run_kernels rk{};
    explicit Descriptor(const Case &c)
    {
        // Desc::none also ends up with enable 1 here, but that never reaches the kernel because
        // get returns null for it.
        rk.enable = c.desc == Desc::off ? 0 : (c.desc == Desc::enabled2 ? 2 : 1);
        if (c.geometry.present)
        {
            res = {c.geometry.in_w, c.geometry.in_h, c.geometry.crop, c.geometry.out_w, c.geometry.out_h, {}};
            rk.resolution_info = &res;
        }
        // There is no bound check: a case must not list more values than rk.metadata holds.
        // Entries that are not listed stay 0 from the initialiser of rk.
        std::copy(c.metadata.begin(), c.metadata.end(), rk.metadata);
    }
    // Expects the case the object was built from, because the choice between null and &rk is made
    // from the argument and not stored.
    const ka_isp_vyr_run_kernels *get(const Case &c) const
    {
        return c.desc == Desc::none ? nullptr : &rk;
    }
};

// Payload words are compared unsigned although some kernels write signed values. The conversion is
// modulo 2^32, so U(-2) is 0xFFFFFFFE, the same bits as a 32-bit -2.
uint32_t U(int32_t v)
{
    return static_cast<uint32_t>(v);
}

// Runs each case on a fresh descriptor and a fresh pattern-filled buffer, so no case sees words of
// an earlier one. The checks are EXPECT, not ASSERT: a failing row is reported by its text and the
// rows after it still run.
void RunTable(const std::vector<Case> &cases)
{
    for (const Case &c : cases)
    {
        Descriptor d(c);
        // Two words more than expected, so a short overrun lands inside the vector. With six
        // expected words the buffer has eight, and p[6] is the one that must still hold F.
        std::vector<uint32_t> p(c.expected.size() + 2, F);
        EXPECT_EQ(c.entry(d.get(c), p.data()), c.result) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ(p[i], c.expected[i]) << c.what << ", word " << i;
        }
        EXPECT_EQ(p[c.expected.size()], F) << c.what << ": wrote past its payload";
    }
}

// Adapts a kernel that takes a typed input to the two-argument Entry of the table. The input
// starts zeroed, not with the registry's defaults, and is rebuilt on each call, so tune has to set
// whatever the case depends on. Name Input explicitly when passing a generic lambda: a lambda
// cannot be matched against std::function to deduce it.
template <typename Input>
Entry WithInput(int32_t (*entry)(const ka_isp_vyr_run_kernels *, const Input *, void *),
                std::function<void(Input &)> tune = nullptr)
{
    return [entry, tune](const ka_isp_vyr_run_kernels *rk, void *out) {
        Input input{};
        // Calling an empty std::function throws, so cases without a tune function skip this step.
        if (tune)
        {
            tune(input);
        }
        return entry(rk, &input, out);
    };
}

} // namespace

TEST(PalStreamFormat, Nv12ReaderAndWriter)
{
    // A missing descriptor counts as enabled and gives the constant words, while enable 0 writes
    // zeros instead of leaving the pattern. The row with enable 2 has no geometry either, so the
    // reader's constants must not depend on one.
    RunTable({
        {"reader, no descriptor", ka_pal_compute_nv12reader, Desc::none, k1080p, {}, {1, 1, 12, 12, 16, F}},
        {"reader, enable 0", ka_pal_compute_nv12reader, Desc::off, k1080p, {}, {0, 0, 0, 0, 0, F}},
        {"reader, enable 1", ka_pal_compute_nv12reader, Desc::on, k1080p, {}, {1, 1, 12, 12, 16, F}},
        {"reader, enable 2", ka_pal_compute_nv12reader, Desc::enabled2, kNoGeometry, {}, {1, 1, 12, 12, 16, F}},
        {"writer, no descriptor", ka_pal_compute_nv12writer, Desc::none, k1080p, {}, {12, 16}},
        {"writer, enable 0", ka_pal_compute_nv12writer, Desc::off, k1080p, {}, {0, 0}},
        {"writer, enable 1", ka_pal_compute_nv12writer, Desc::on, k1080p, {}, {12, 16}},
    });
    // The comparison below is exact: each null output gives -1 and a single line naming its
    // kernel, in call order.
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_nv12reader(nullptr, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_nv12writer(nullptr, nullptr), -1);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"REZIR: ERROR: nv12reader: no valid output pointer.",
                                                 "REZIR: ERROR: nv12writer: no valid output pointer."}));
}

TEST(PalStreamFormat, PackersAndPadders)
{
    // Negative crops are padding. The padder halves them and flips the sign: -8 and -6 become 4
    // and 3. The fourth word is half the stated output width, 1928 / 2 = 964; input plus padding
    // would have given (1920 + 14) / 2 = 967, so the row also shows which source is used.
    const Geometry pad_b{1920, 1080, {-8, 0, -6, 0}, 1928, 1080};
    // Positive crops run through the same arithmetic without a clamp at zero: 4 and 2 become -2
    // and -1, and 1914 / 2 is 957.
    const Geometry positive{1920, 1080, {4, 0, 2, 0}, 1914, 1080};
    // Odd values are cut towards zero: a crop of -3 gives 1 and a width of 1923 gives 961. The
    // kernel still returns 0 but logs an error, which is checked after the table.
    const Geometry odd{1920, 1080, {-3, 0, 0, 0}, 1923, 1080};
    // In the YUV packers a code outside 0 to 4 gives 1, as a missing descriptor does. Enable 0
    // does not change the answer: code 1 gives 0 in both yuv_c rows. The Bayer packer gives 0 even
    // with code 3 in the metadata.
    RunTable({
        {"yuv_c code 1", ka_pal_compute_packer_isa_yuv_c, Desc::on, k1080p, {1}, {0, F}},
        {"yuv_c disabled", ka_pal_compute_packer_isa_yuv_c, Desc::off, k1080p, {1}, {0, F}},
        {"yuv_c no descriptor", ka_pal_compute_packer_isa_yuv_c, Desc::none, k1080p, {1}, {1, F}},
        {"yuv_a code 0", ka_pal_compute_packer_isa_yuv_a, Desc::on, k1080p, {0}, {1, F}},
        {"yuv_b code 4, the last of the table", ka_pal_compute_packer_isa_yuv_b, Desc::on, k1080p, {4}, {4, F}},
        {"yuv_b code 5, one past the table", ka_pal_compute_packer_isa_yuv_b, Desc::on, k1080p, {5}, {1, F}},
        {"yuv_b code -1", ka_pal_compute_packer_isa_yuv_b, Desc::on, k1080p, {-1}, {1, F}},
        {"bayer", ka_pal_compute_packer_isa_bayer_a, Desc::on, k1080p, {3}, {0, F}},
        {"padder_yuv_b -8 / -6", ka_pal_compute_padder_yuv_b, Desc::on, pad_b, {}, {1, 4, 3, 964, 0, F}},
        {"padder_bayer_a 4 / 2", ka_pal_compute_padder_bayer_a, Desc::on, positive, {}, {1, U(-2), U(-1), 957, 1, F}},
        {"padder_bayer_a -3", ka_pal_compute_padder_bayer_a, Desc::on, odd, {}, {1, 1, 0, 961, 1, F}},
        {"padder_yuv_a disabled", ka_pal_compute_padder_yuv_a, Desc::off, pad_b, {}, {0, 0, 0, 0, 0, F}},
        {"padder_bayer_a no geometry", ka_pal_compute_padder_bayer_a, Desc::on, kNoGeometry, {}, {0, 0, 0, 0, 1, F}},
    });
    // The capture begins after the table, whose odd padder row runs into the same condition; the
    // list below must hold the line of this one call alone.
    LogCapture log;
    ka_isp_vyr_resolution_info res{1920, 1080, {-3, 0, 0, 0}, 1923, 1080, {}};
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    rk.resolution_info = &res;
    uint32_t p[6] = {};
    EXPECT_EQ(ka_pal_compute_padder_bayer_a(&rk, p), 0);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"REZIR: ERROR: Padder: resolution change must be in quads."}));
    // Drops the padder's line so that the next exact comparison sees only what the packer says.
    g_lines.clear();
    EXPECT_EQ(ka_pal_compute_packer_isa_yuv_a(&rk, nullptr), -1);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"REZIR: ERROR: packer_isa_yuv: invalid output pointer, "
                                                 "ka_pal_compute_packer_isa_yuv_a will now exit with a -1 failure."}));
}

// The fallback and its message are separate: each frame must get the value 1, while a kernel that
// logged per frame would leave three lines here and fail the limit of one.
TEST(PalStreamFormat, PackerCodeOutsideTheTableIsSaidOnce)
{
    LogCapture log;
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    rk.metadata[0] = 9;
    uint32_t p[2] = {F, F};
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_EQ(ka_pal_compute_packer_isa_yuv_c(&rk, p), 0);
        EXPECT_EQ(p[0], 1u);
    }
    // Once per process: an earlier test may already have said it.
    EXPECT_LE(g_lines.size(), 1u);
}

TEST(PalStreamFormat, OutputFormatters)
{
    // Binds the quantization range into a media input with its other fields zero. The entry
    // parameter is generic, so one helper serves the mp, dp and ppp formatters.
    const auto ofa = [](auto entry, uint32_t range) -> Entry {
        return [entry, range](const ka_isp_vyr_run_kernels *rk, void *out) {
            ka_pal_media_format_input media{};
            media.quantization_range = range;
            return entry(rk, &media, out);
        };
    };
    // The one case here that compares a whole payload. The format code is read from metadata[1]
    // and the flags from metadata[2]; metadata[0] is left at 0.
    std::vector<Case> cases = {
        {"ofa_1_mp code 6 flags 3 range 48",
         ofa(ka_pal_compute_ofa_1_mp, 48),
         Desc::on,
         k1080p,
         {0, 6, 3},
         {0, 6, 1, 1, 1, 1, 3, 3, 1, 1}},
    };
    RunTable(cases);

    // A row that looks at a single word of the payload, so one rule can be tested without writing
    // out the words it has nothing to do with.
    struct Word
    {
        const char *what;
        Entry entry;
        int32_t code, bpp;
        Geometry geometry;
        uint32_t word, value;
    };
    // A width that has to be rounded up: 1000 comes out as 1024 for codes 5 and 6 alike. In the
    // 1080p rows the height goes from 1080 to 1088 while 1920 stays as it is.
    const Geometry w1000{1000, 1000, {}, 1000, 1000};
    // The bpp rows pin a clamp to 8 through 12 from both sides: 14 and 13 give 12, 7 and 0 give 8,
    // and the limits 12 and 8 pass unchanged. The value 10 passes through in the ofa_2_ppp row.
    const Word words[] = {
        {"ofa_1_dp code 10: format 2", ofa(ka_pal_compute_ofa_1_dp, 0), 10, 10, k1080p, 1, 2},
        {"ofa_1_dp code 10: tiled", ofa(ka_pal_compute_ofa_1_dp, 0), 10, 10, k1080p, 0, 1},
        {"ofa_2_ppp code 10: width", ofa(ka_pal_compute_ofa_2_ppp, 0), 10, 10, k1080p, 14, 1920},
        {"ofa_2_ppp code 10: height", ofa(ka_pal_compute_ofa_2_ppp, 0), 10, 10, k1080p, 13, 1088},
        {"ofa_2_ppp bpp 10", ofa(ka_pal_compute_ofa_2_ppp, 0), 10, 10, k1080p, 1, 10},
        {"ofa_2_dp code 5 width 1000", ofa(ka_pal_compute_ofa_2_dp, 0), 5, 10, w1000, 14, 1024},
        {"ofa_2_dp code 6 width 1000", ofa(ka_pal_compute_ofa_2_dp, 0), 6, 10, w1000, 14, 1024},
        {"ofa_2_dp bpp 14", ofa(ka_pal_compute_ofa_2_dp, 0), 6, 14, w1000, 1, 12},
        {"ofa_2_dp bpp 12", ofa(ka_pal_compute_ofa_2_dp, 0), 6, 12, w1000, 1, 12},
        {"ofa_2_dp bpp 13", ofa(ka_pal_compute_ofa_2_dp, 0), 6, 13, w1000, 1, 12},
        {"ofa_2_dp bpp 8", ofa(ka_pal_compute_ofa_2_dp, 0), 6, 8, w1000, 1, 8},
        {"ofa_2_dp bpp 7", ofa(ka_pal_compute_ofa_2_dp, 0), 6, 7, w1000, 1, 8},
        {"ofa_2_dp bpp 0", ofa(ka_pal_compute_ofa_2_dp, 0), 6, 0, w1000, 1, 8},
    };
    for (const Word &w : words)
    {
        ka_isp_vyr_resolution_info res{w.geometry.in_w,  w.geometry.in_h,  w.geometry.crop,
                                       w.geometry.out_w, w.geometry.out_h, {}};
        ka_isp_vyr_run_kernels rk{};
        rk.enable = 1;
        rk.resolution_info = &res;
        rk.metadata[1] = w.code;
        // Both members get the same depth, so a row does not depend on which of them the formatter
        // reads.
        rk.bpp_info = {w.bpp, w.bpp};
        // Seventeen words: the row's index stays below 16, and word 16 must keep the pattern for
        // each formatter.
        std::vector<uint32_t> p(17, F);
        EXPECT_EQ(w.entry(&rk, p.data()), 0) << w.what;
        EXPECT_EQ(p[w.word], w.value) << w.what;
        EXPECT_EQ(p[16], F) << w.what;
    }
}

TEST(PalStreamFormat, OutputFormatterCodeWithoutAFormatLeavesTheDefaultNotTheLastFrame)
{
    // Codes 8, 9 and those above 18 name no format: the format word is the default record's, whatever the
    // previous frame's code left there.
    for (int32_t code : {8, 9, 19})
    {
        ka_isp_vyr_resolution_info res{1920, 1080, {}, 1920, 1080, {}};
        ka_isp_vyr_run_kernels rk{};
        rk.enable = 1;
        rk.resolution_info = &res;
        ka_pal_media_format_input media{};
        std::vector<uint32_t> defaults(16, F);
        // The expected format word is taken from the defaults setter instead of being written out,
        // so the test follows a change of the default record.
        ka_pal_set_output_defaults_ofa_2_mp(defaults.data());
        std::vector<uint32_t> p(16, F);
        // Code 4 plays the previous frame. The buffer is not refilled before the second call, so a
        // kernel that skipped the format word would leave the value of code 4 behind.
        rk.metadata[1] = 4;
        ASSERT_EQ(ka_pal_compute_ofa_2_mp(&rk, &media, p.data()), 0);
        rk.metadata[1] = code;
        ASSERT_EQ(ka_pal_compute_ofa_2_mp(&rk, &media, p.data()), 0);
        EXPECT_EQ(p[2], defaults[2]) << code;
    }
}

TEST(PalStreamFormat, PixelCompressionCurve)
{
    // 148 words of payload, with the 128 curve points in words 20 to 147, and word 148 as the
    // guard.
    std::vector<uint32_t> p(149, F);
    // Without a descriptor the kernel writes its full curve. The checked points fit a straight
    // line of 127 steps up to 4095, rounded to nearest: 4095 / 127 = 32.2 gives 32, 64 * 4095 /
    // 127 = 2063.6 gives 2064, and the last point is 4095.
    ASSERT_EQ(ka_pal_compute_pixcomp_1_0(nullptr, p.data()), 0);
    EXPECT_EQ(p[19], 128u);
    EXPECT_EQ(p[20 + 1], 32u);
    EXPECT_EQ(p[20 + 64], 2064u);
    EXPECT_EQ(p[20 + 127], 4095u);
    EXPECT_EQ(p[148], F);
    // A zeroed descriptor means disabled. The buffer still holds the curve of the first call, so
    // the zero check proves that the kernel clears the points and does not merely leave them.
    ka_isp_vyr_run_kernels rk{};
    ASSERT_EQ(ka_pal_compute_pixcomp_1_0(&rk, p.data()), 0);
    EXPECT_EQ(p[19], 1u);
    EXPECT_TRUE(std::all_of(p.begin() + 20, p.begin() + 148, [](uint32_t w) { return w == 0; }));
    EXPECT_EQ(p[148], F);
}

TEST(PalStreamFormat, PixelFormattersAndAdapters)
{
    // The left crop is split into an odd rest and an even part: 9 becomes 1 and 8. The size is
    // input minus both crops: 1936 - 9 - 7 = 1920 and 1096 - 4 - 4 = 1088.
    const Geometry b{1936, 1096, {9, 4, 7, 4}, 1920, 1088};
    // The split keeps the sign, as C++ remainders do: -3 becomes -1 and -2. Negative crops enlarge
    // the frame, 1920 + 3 = 1923 columns and 1080 + 2 = 1082 rows.
    const Geometry negative_odd{1920, 1080, {-3, -2, 0, 0}, 1923, 1082};
    const Geometry all_cropped{100, 50, {60, 25, 40, 25}, 0, 0}; // the crops take the whole frame
    const Geometry one_left{100, 50, {60, 24, 39, 25}, 1, 1};    // one pixel and one row left
    // 100 - 60 - 41 is -1 and 50 - 30 - 30 is -10; both sizes must come out as 0, not as huge
    // unsigned numbers. The offsets 60 and 30 are still written.
    const Geometry past{100, 50, {60, 30, 41, 30}, 0, 0};        // one pixel past the width: no wrap
    // The inner lambda is generic as well, so it fits the different input types that have a bypass
    // field.
    const auto bypass = [](int32_t v) { return [v](auto &input) { input.bypass = v; }; };
    // Word 0 is the bypass. Disabling forces it to 1 but the geometry words are still computed.
    // Without a geometry or a descriptor it is 1 too, even if the input asks for 0, and the other
    // five words are left alone. The adapters give the same words whether the descriptor is
    // missing, disabled or enabled, within the rows shown.
    RunTable({
        {"b enabled, bypass 0",
         WithInput<ka_pal_pixelformatter_b_input>(ka_pal_compute_pixelformatter_b),
         Desc::on,
         b,
         {},
         {0, 1, 8, 4, 1920, 1088}},
        {"a enabled, bypass 1",
         WithInput<ka_pal_pixelformatter_input>(ka_pal_compute_pixelformatter, bypass(1)),
         Desc::on,
         b,
         {},
         {1, 1, 8, 4, 1920, 1088}},
        {"c disabled, words still computed",
         WithInput<ka_pal_pixelformatter_c_input>(ka_pal_compute_pixelformatter_c),
         Desc::off,
         b,
         {},
         {1, 1, 8, 4, 1920, 1088}},
        {"c negative odd crop",
         WithInput<ka_pal_pixelformatter_c_input>(ka_pal_compute_pixelformatter_c),
         Desc::on,
         negative_odd,
         {},
         {0, U(-1), U(-2), U(-2), 1923, 1082}},
        {"c crops take the frame",
         WithInput<ka_pal_pixelformatter_c_input>(ka_pal_compute_pixelformatter_c),
         Desc::on,
         all_cropped,
         {},
         {0, 0, 60, 25, 0, 0}},
        {"c one left",
         WithInput<ka_pal_pixelformatter_c_input>(ka_pal_compute_pixelformatter_c),
         Desc::on,
         one_left,
         {},
         {0, 0, 60, 24, 1, 1}},
        {"c crops wider than the frame",
         WithInput<ka_pal_pixelformatter_c_input>(ka_pal_compute_pixelformatter_c),
         Desc::on,
         past,
         {},
         {0, 0, 60, 30, 0, 0}},
        {"a no geometry",
         WithInput<ka_pal_pixelformatter_input>(ka_pal_compute_pixelformatter, bypass(0)),
         Desc::on,
         kNoGeometry,
         {},
         {1, F, F, F, F, F}},
        {"a no descriptor",
         WithInput<ka_pal_pixelformatter_input>(ka_pal_compute_pixelformatter),
         Desc::none,
         b,
         {},
         {1, F, F, F, F, F}},
        {"post_sis", ka_pal_compute_pixprecadapter_post_sis, Desc::none, k1080p, {}, {16, 16, 16, 1, 0, 0, 0, F}},
        {"s2v_c", ka_pal_compute_pixprecadapter_s2v_c, Desc::off, k1080p, {}, {16, 16, 16, 0, 0, 0, 0, F}},
        {"v2s_4", ka_pal_compute_pixprecadapter_v2s_4, Desc::on, k1080p, {}, {16, 16, 16, 0, 0, 0, 0, F}},
    });
    // A null output counts as success for these two and gives 0, while the NV12, crop, stream2mmio
    // and vertical padding kernels return -1 for it.
    EXPECT_EQ(ka_pal_compute_pixelformatter_b(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ka_pal_compute_pixprecadapter_post_sis(nullptr, nullptr), 0);
}

TEST(PalStreamFormat, CropsAndStreamToMemory)
{
    // The window ends are columns and rows of the input: the last column is width - right crop - 1.
    const Geometry crops{1920, 1080, {8, 4, 8, 4}, 1904, 1072};
    // The last column would be 69999, which the kernel limits to 65535.
    const Geometry wide{70000, 1080, {0, 0, 0, 0}, 70000, 1080};
    // One end sits on the limit and the other one above it, so both come out as 65535: the first
    // unchanged, the second clamped.
    const Geometry at_limit{65536, 65537, {0, 0, 0, 0}, 65536, 65537};      // ends 65535 and 65536
    // 1920 - 1920 - 1 is -1 and is raised to 0, while 1080 - 1079 - 1 is a true 0. The next
    // geometry swaps the roles, so each axis is tested on both sides of the lower limit.
    const Geometry right_is_width{1920, 1080, {0, 0, 1920, 1079}, 0, 1};    // ends -1 and 0
    const Geometry right_below_width{1920, 1080, {0, 0, 1919, 1080}, 1, 0}; // ends 0 and -1
    const auto s2m = [](int32_t v) { return [v](auto &input) { input.bypass = v; }; };
    // For the crops word 0 follows enable, and a disabled crop still gets its window: 1920 - 8 - 1
    // = 1911 and 1080 - 4 - 1 = 1075. Without geometry or descriptor the crops write zeros. The
    // stream2mmio kernels differ: word 0 is 0 for a disabled kernel with bypass 0, and word 1
    // keeps its old content when there is no geometry or descriptor.
    RunTable({
        {"pxl_crop_yuv_b", ka_pal_compute_pxl_crop_yuv_b, Desc::on, crops, {}, {1, 8, 4, 1911, 1075, F}},
        {"strm_crop_psa", ka_pal_compute_strm_crop_psa, Desc::on, crops, {}, {1, 8, 4, 1911, 1075, F}},
        {"strm_crop_sis_a disabled", ka_pal_compute_strm_crop_sis_a, Desc::off, crops, {}, {0, 8, 4, 1911, 1075, F}},
        {"strm_crop_psa_e width 70000", ka_pal_compute_strm_crop_psa_e, Desc::on, wide, {}, {1, 0, 0, 65535, 1079, F}},
        {"pxl_crop_psa at 65535", ka_pal_compute_pxl_crop_psa, Desc::on, at_limit, {}, {1, 0, 0, 65535, 65535, F}},
        {"strm_crop_psa_h right crop = width",
         ka_pal_compute_strm_crop_psa_h,
         Desc::on,
         right_is_width,
         {},
         {1, 0, 0, 0, 0, F}},
        {"pix_crop_ir_md right crop = width - 1",
         ka_pal_compute_pix_crop_ir_md,
         Desc::on,
         right_below_width,
         {},
         {1, 0, 0, 0, 0, F}},
        {"pxl_crop_yuv_b no geometry", ka_pal_compute_pxl_crop_yuv_b, Desc::on, kNoGeometry, {}, {0, 0, 0, 0, 0, F}},
        {"strm_crop_psa_c no descriptor", ka_pal_compute_strm_crop_psa_c, Desc::none, crops, {}, {0, 0, 0, 0, 0, F}},
        {"stream2mmio",
         WithInput<ka_pal_stream2mmio_input>(ka_pal_compute_stream2mmio, s2m(1)),
         Desc::on,
         crops,
         {},
         {1, 4}},
        {"stream2mmio_b disabled",
         WithInput<ka_pal_stream2mmio_b_input>(ka_pal_compute_stream2mmio_b, s2m(0)),
         Desc::off,
         crops,
         {},
         {0, 4}},
        {"stream2mmio_c no geometry",
         WithInput<ka_pal_stream2mmio_c_input>(ka_pal_compute_stream2mmio_c, s2m(1)),
         Desc::on,
         kNoGeometry,
         {},
         {1, F}},
        {"stream2mmio_c no descriptor",
         WithInput<ka_pal_stream2mmio_c_input>(ka_pal_compute_stream2mmio_c, s2m(1)),
         Desc::none,
         crops,
         {},
         {1, F}},
    });
    EXPECT_EQ(ka_pal_compute_strm_crop_psa_d(nullptr, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_stream2mmio(nullptr, nullptr, nullptr), -1);
}

TEST(PalStreamFormat, VerticalPadding)
{
    const auto vp = WithInput<ka_pal_vertical_padding_1_0_input>(ka_pal_compute_vertical_padding_1_0);
    // Varies the top and bottom crops and keeps the output height at 1080, so the expected rows
    // can come from the crops but not from a difference of the heights.
    const auto rows = [](int32_t top, int32_t bottom) { return Geometry{1920, 1080, {0, top, 0, bottom}, 1920, 1080}; };
    // Negative crops turn into padding rows, positive ones into 0, each side on its own. Negating
    // INT32_MIN would overflow, so it must saturate to 0x7FFFFFFF. Enable 0 changes nothing,
    // whereas a missing descriptor or geometry gives two written zeros, not untouched words.
    RunTable({
        {"-8 / -6", vp, Desc::on, rows(-8, -6), {}, {8, 6}},
        {"-8 / -6 disabled", vp, Desc::off, rows(-8, -6), {}, {8, 6}},
        {"positive crops", vp, Desc::on, rows(8, 6), {}, {0, 0}},
        {"-1 / 0", vp, Desc::on, rows(-1, 0), {}, {1, 0}},
        {"0 / -1", vp, Desc::on, rows(0, -1), {}, {0, 1}},
        {"most negative", vp, Desc::on, rows(INT32_MIN, 1), {}, {0x7FFFFFFF, 0}},
        {"no geometry", vp, Desc::on, kNoGeometry, {}, {0, 0}},
        {"no descriptor", vp, Desc::none, rows(-8, -6), {}, {0, 0}},
    });
    EXPECT_EQ(ka_pal_compute_vertical_padding_1_0(nullptr, nullptr, nullptr), -1);
}

TEST(PalStreamFormat, VltmClampsItsCurve)
{
    // One field pushed to or past a limit, and the payload word where the clamped value must
    // appear.
    struct Clamp
    {
        const char *what;
        std::function<void(ka_pal_vltm_1_0_input &)> tune;
        uint32_t word;
        int32_t value;
    };
    // Payload order: bypass, alpha and shift in words 0 to 2, x[0..5] in 3 to 8, y[0..4] in 9 to
    // 13, slopes [0..4] in 14 to 18. So x[5] is word 3 + 5 = 8 and slope[2] is word 14 + 2 = 16.
    // The slope range is symmetric: -32768 fits in 16 bits but still becomes -32767.
    const Clamp clamps[] = {
        {"alpha 0", [](auto &in) { in.alpha = 0; }, 1, 1},
        {"alpha 1", [](auto &in) { in.alpha = 1; }, 1, 1},
        {"alpha 65535", [](auto &in) { in.alpha = 65535; }, 1, 65535},
        {"alpha 65536", [](auto &in) { in.alpha = 65536; }, 1, 65535},
        {"shift 15", [](auto &in) { in.alpha_shift_factor = 15; }, 2, 15},
        {"shift 16", [](auto &in) { in.alpha_shift_factor = 16; }, 2, 15},
        {"shift 20", [](auto &in) { in.alpha_shift_factor = 20; }, 2, 15},
        {"shift -1", [](auto &in) { in.alpha_shift_factor = -1; }, 2, 0},
        {"bypass 2", [](auto &in) { in.bypass = 2; }, 0, 1},
        {"x 4096", [](auto &in) { in.cu_vltm_x[5] = 4096; }, 8, 4095},
        {"x -1", [](auto &in) { in.cu_vltm_x[0] = -1; }, 3, 0},
        {"y 4095", [](auto &in) { in.cu_vltm_y[4] = 4095; }, 13, 4095},
        {"y 4096", [](auto &in) { in.cu_vltm_y[4] = 4096; }, 13, 4095},
        {"slope -40000", [](auto &in) { in.cu_vltm_slope[0] = -40000; }, 14, -32767},
        {"slope -32768", [](auto &in) { in.cu_vltm_slope[4] = -32768; }, 18, -32767},
        {"slope -32767", [](auto &in) { in.cu_vltm_slope[4] = -32767; }, 18, -32767},
        {"slope 32768", [](auto &in) { in.cu_vltm_slope[2] = 32768; }, 16, 32767},
    };
    for (const Clamp &c : clamps)
    {
        ka_pal_vltm_1_0_input input{};
        // Must come before tune, which would otherwise be overwritten. Starting from the defaults
        // leaves the tuned field as the only deviation.
        ka_pal_set_input_defaults_vltm_1_0(&input);
        c.tune(input);
        ka_isp_vyr_run_kernels rk{};
        rk.enable = 1;
        // 19 written words, then the reserved word 19 and the guard word 20; both must keep the
        // pattern. The payload is signed here because slopes can be negative.
        std::vector<int32_t> p(21, static_cast<int32_t>(F));
        ASSERT_EQ(ka_pal_compute_vltm_1_0(&rk, &input, p.data()), 0) << c.what;
        EXPECT_EQ(p[c.word], c.value) << c.what;
        EXPECT_EQ(p[19], static_cast<int32_t>(F)) << c.what << ": the reserved word";
        EXPECT_EQ(p[20], static_cast<int32_t>(F)) << c.what;
    }

    // Fixed sets: defaults without descriptor or input (also the compute-all pass), pass-through when disabled.
    const std::vector<int32_t> defaults = {0, 1, 0, 0, 50, 101, 152, 203, 255, 0, 32, 64, 128, 255, 0, 10, 20, 20, 40};
    // Bypass is 1, the x points are 0, and the y points and slopes are 1, whatever the input
    // holds.
    const std::vector<int32_t> disabled = {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    ka_pal_vltm_1_0_input input{};
    ka_pal_set_input_defaults_vltm_1_0(&input);
    // Differs from the default alpha of 1, so an input that is wrongly used without a descriptor
    // shows up as 7 in word 1.
    input.alpha = 7;
    ka_isp_vyr_run_kernels rk{};
    std::vector<int32_t> p(20, static_cast<int32_t>(F));
    ASSERT_EQ(ka_pal_compute_vltm_1_0(nullptr, &input, p.data()), 0);
    EXPECT_EQ(std::vector<int32_t>(p.begin(), p.begin() + 19), defaults);
    // An enabled descriptor with a null input has to fall back to the same defaults as no
    // descriptor at all.
    rk.enable = 1;
    ASSERT_EQ(ka_pal_compute_vltm_1_0(&rk, nullptr, p.data()), 0);
    EXPECT_EQ(std::vector<int32_t>(p.begin(), p.begin() + 19), defaults);
    rk.enable = 0;
    ASSERT_EQ(ka_pal_compute_vltm_1_0(&rk, &input, p.data()), 0);
    EXPECT_EQ(std::vector<int32_t>(p.begin(), p.begin() + 19), disabled);
    EXPECT_EQ(p[19], static_cast<int32_t>(F));
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_vltm_1_0(&rk, &input, nullptr), -1);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"REZIR: ERROR: vltm_1_0: no valid output pointer."}));
}

namespace
{

// Every kernel of the families above, by registry name.
constexpr const char *kFamilies[] = {
    "nv12reader",
    "nv12writer",
    "packer_isa_bayer_a",
    "packer_isa_yuv_a",
    "packer_isa_yuv_b",
    "packer_isa_yuv_c",
    "padder_bayer_a",
    "padder_yuv_a",
    "padder_yuv_b",
    "padder_yuv_c",
    "ofa_1_dp",
    "ofa_1_mp",
    "ofa_1_ppp",
    "ofa_2_dp",
    "ofa_2_mp",
    "ofa_2_ppp",
    "pixcomp_1_0",
    "pixelformatter",
    "pixelformatter_b",
    "pixelformatter_c",
    "pixprecadapter_post_sis",
    "pixprecadapter_s2v_c",
    "pixprecadapter_v2s_4",
    "pxl_crop_bayer_a",
    "pxl_crop_psa",
    "pxl_crop_sis_a",
    "pxl_crop_sis_b",
    "pxl_crop_yuv_a",
    "pxl_crop_yuv_b",
    "pxl_crop_yuv_c",
    "pix_crop_ir_md",
    "strm_crop_psa",
    "strm_crop_psa_c",
    "strm_crop_psa_d",
    "strm_crop_psa_e",
    "strm_crop_psa_f",
    "strm_crop_psa_g",
    "strm_crop_psa_h",
    "strm_crop_sis_a",
    "strm_crop_sis_b",
    "stream2mmio",
    "stream2mmio_b",
    "stream2mmio_c",
    "vertical_padding_1_0",
    "vltm_1_0",
};

// Gives the dispatch tests their own suite name on top of the shared fixture, which provides
// context_ and the pattern byte.
class PalStreamFormatDispatch : public PalContextTest
{
};

} // namespace

// Goes through the registry and the context instead of calling entries directly. For each instance
// the record is laid out first, because ka_pal_compute_run_kernel gets no output pointer and has
// to find the record through the context.
TEST_F(PalStreamFormatDispatch, EveryInstanceAnswersAndWritesOnlyItsOwnPayload)
{
    ka_isp_vyr_resolution_info res{1920, 1080, {}, 1920, 1080, {}};
    size_t instances = 0;
    for (const char *name : kFamilies)
    {
        const int32_t kernel = ka_pal_kernel_index(name);
        // Stops the test on an unknown name before the index is cast to size_t, where a negative
        // value would become a huge one.
        ASSERT_GE(kernel, 0) << name;
        const ka_pal_kernel_row &row = ka_pal_kernel_rows[static_cast<size_t>(kernel)];
        for (uint16_t i = 0; i < row.instance_count; ++i)
        {
            const uint32_t uuid = row.uuids[i];
            // The 64 bytes behind the record keep the pattern and reveal a kernel that writes too
            // far.
            std::vector<uint8_t> buffer(row.record_size + 64, PalContextTest::kPattern);
            uint8_t *cursor = buffer.data();
            ka_pal_layout_record(context_.get(), &cursor, static_cast<int32_t>(uuid));
            // Layout must advance the cursor by exactly the registry's record size; the check on
            // the tail below relies on that boundary.
            ASSERT_EQ(cursor, buffer.data() + row.record_size) << name;
            // Copied after layout has written the header and before the kernel runs, so a later
            // difference can only come from the run.
            const std::vector<uint8_t> header(buffer.begin(), buffer.begin() + ka_pal_record_header_size);
            ka_isp_vyr_run_kernels rk{};
            // The uuid selects the instance; the descriptor carries no index or slot of its own.
            rk.kernel_uuid = uuid;
            rk.enable = 1;
            rk.resolution_info = &res;
            LogCapture log;
            EXPECT_EQ(ka_pal_compute_run_kernel(context_.get(), &rk), 0) << name << " " << uuid;
            EXPECT_TRUE(g_lines.empty()) << name << ": " << (g_lines.empty() ? "" : g_lines[0]);
            EXPECT_TRUE(std::equal(header.begin(), header.end(), buffer.begin())) << name << ": header";
            EXPECT_TRUE(std::all_of(buffer.begin() + row.record_size, buffer.end(),
                                    [](uint8_t b) { return b == PalContextTest::kPattern; }))
                << name << ": wrote past its record";
            ++instances;
        }
    }
    // A row with an instance_count of 0 would pass the loops without a single check, so the total
    // is pinned. Adjust it when kFamilies or the instance counts change.
    EXPECT_EQ(instances, 45u);
}

// Lays the records out one behind another in a single buffer, builds a step for each instance and
// runs them in one walk. It must succeed silently even though no kernel has a descriptor.
TEST_F(PalStreamFormatDispatch, TheComputeWalkPassesOverTheFamiliesWithoutADescriptor)
{
    std::vector<uint8_t> buffer(8192, PalContextTest::kPattern);
    uint8_t *cursor = buffer.data();
    std::vector<ka_pal_compute_step> steps;
    for (const char *name : kFamilies)
    {
        const size_t kernel = static_cast<size_t>(ka_pal_kernel_index(name));
        const ka_pal_kernel_row &row = ka_pal_kernel_rows[kernel];
        for (uint16_t i = 0; i < row.instance_count; ++i)
        {
            ka_pal_layout_record(context_.get(), &cursor, static_cast<int32_t>(row.uuids[i]));
            // The slot is the row's first slot plus the instance number. The cast is needed
            // because the sum of two uint16_t values is an int, which braces would refuse to
            // narrow.
            steps.push_back({name, ka_pal_get_kernel_call(static_cast<uint32_t>(kernel)),
                             static_cast<uint16_t>(row.first_slot + i)});
        }
    }
    // The records of the whole list share these 8192 bytes; enlarge the buffer when added families
    // no longer fit. Checked before the walk starts, so no kernel runs on records beyond the end.
    ASSERT_LE(cursor, buffer.data() + buffer.size());
    // Clears the run information of each slot, so the walk finds no descriptor for any step,
    // whatever the fixture had set up.
    std::fill(std::begin(context_->run_info), std::end(context_->run_info), 0);
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_steps(context_.get(), steps.data(), static_cast<uint32_t>(steps.size())), 0);
    EXPECT_TRUE(g_lines.empty()) << (g_lines.empty() ? "" : g_lines[0]);
    // The NV12 reader's record is its constant words without a descriptor.
    const uint32_t nv12_slot = static_cast<uint32_t>(ka_pal_record_slot(27990));
    // Five payload words and the one after them, which the reader must leave alone, as in its
    // table above.
    uint32_t words[6];
    // output_ptr leads to the payload, not to the record header. The bytes are copied out because
    // the buffer is a plain byte vector.
    std::memcpy(words, context_->output_ptr[nv12_slot], sizeof(words));
    EXPECT_EQ(std::vector<uint32_t>(words, words + 5), (std::vector<uint32_t>{1, 1, 12, 12, 16}));
    // Four pattern bytes read as one word.
    EXPECT_EQ(words[5], 0xA5A5A5A5u);
}
