// Values the default and disabled-state images from DRC to the XNR family must hold: quoted words, the shapes
// of the large payloads, the relations between twins and near twins, and the XNR5 record's named fields.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_payload_images.h"
#include "pal/ka_pal_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Fills a payload before a setter runs; a word that still holds it counts as not written. The
// checks rely on no image containing this value as real data.
constexpr int32_t kPattern = 0x5A5A5A5A;

// Turns a kernel name into its registry index. A negative index is reported with the name, through
// EXPECT because GoogleTest's ASSERT macros need a function returning void.
uint32_t Kernel(const char *name)
{
    const int32_t k = ka_pal_kernel_index(name);
    EXPECT_GE(k, 0) << name;
    return static_cast<uint32_t>(k);
}

// A kernel's default image over a pattern-filled payload, as words.
std::vector<int32_t> Defaults(const char *kernel)
{
    const uint32_t k = Kernel(kernel);
    // payload_size is in bytes, hence the division by 4. The pattern must be in place before the
    // setter runs, or the words it skips could not be told from written zeros.
    std::vector<int32_t> w(ka_pal_get_kernel_images(k)->payload_size / 4, kPattern);
    ka_pal_set_output_defaults(k, w.data());
    return w;
}

// Its disabled-state image alone over a pattern-filled payload.
std::vector<int32_t> Disabled(const char *kernel)
{
    const uint32_t k = Kernel(kernel);
    std::vector<int32_t> w(ka_pal_get_kernel_images(k)->payload_size / 4, kPattern);
    // The defaults are deliberately not applied first, so every word the disabled-state setter
    // leaves alone still shows the pattern.
    ka_pal_set_output_disabled(k, w.data());
    return w;
}

// Copies count words starting at a byte offset: offset 8 with count 1024 returns words 2 to 1025.
// The offset must be a multiple of 4 and the range must end within the payload, since neither is
// checked here.
std::vector<int32_t> Slice(const std::vector<int32_t> &w, uint32_t offset, uint32_t count)
{
    return std::vector<int32_t>(w.begin() + offset / 4, w.begin() + offset / 4 + count);
}

struct Word
{
    const char *kernel;
    // Counted in bytes. The rows write it as base + 4 * i, so 4104 + 4 * 7 is element 7 of the
    // array at 4104, which is word 1033 of the payload.
    uint32_t offset;
    int32_t value;
};

TEST(DrcToXnrDefaultImages, QuotedWords)
{
    // Rows pick ends, peaks and turning points of tables. Some offsets step through repeated
    // blocks: in linearizationwb_dss, 4 + 260 * 15 is the start of the sixteenth block of 260
    // bytes and repeats the -120 of the first. In tnr5_21, 524 + 4 * (128 + 26) is element 26 of
    // the third run of 64 words.
    static const Word words[] = {
        {"drc_1", 4, 16},
        {"drc_1", 8, 23978},
        {"drc_1", 8 + 4 * 15, 4885},
        {"drc_1", 8 + 4 * 63 * 16, 3912},
        {"drc_1", 8 + 4 * 1023, 22341},
        {"drc_1", 4104, 655},
        {"drc_1", 4104 + 4 * 7, 8192},
        {"drc_1", 1072808, 240},
        {"drc_1", 1072812, 135},
        {"drc_1", 1072820, -20424},
        {"drc_1", 1072820 + 4 * 32, 21650},
        {"drc_1", 1072820 + 4 * 95, 31744},
        {"drc_1", 1073216, 12},
        {"drc_2", 8, -20424},
        {"drc_2", 392, 32767},
        {"drc_2", 404 + 4 * 63, 1},
        {"drc_2", 660 + 4 * 63, 32256},
        {"drc_2", 660 + 4 * 64, 0},
        {"drc_2", 660 + 4 * 127, 32256},
        {"drc_2", 1176, 10},
        {"drc_2", 1212, 1},
        {"gammastar_1", 0, 1},
        {"gammastar_1", 384 + 4 * 38, 14562},
        {"gammastar_1", 540 + 4 * 8, 256},
        {"gdc4_2", 4, 2},
        {"gdc4_2", 8, 6},
        {"gdc4_2", 84, 1},
        {"gdc4_2", 6248, 7},
        {"gdc5", 1022928, 1},
        {"gdc5", 1022932 + 4 * 255, 65536},
        {"gdc5", 1023956, 16777216},
        {"gdc5", 1024116, 524288},
        {"gdc5", 1024120, 1},
        {"gdc7", 660, 1},
        {"gdc7", 1820, 1},
        {"gdc7", 1832, 1},
        {"espa_psa_h", 24 + 8, 5},
        {"espa_psa_h", 104, 4096},
        {"espa_psa_h", 172, 8},
        {"espa_1_1", 176, 1},
        {"exy", 4, 25787},
        {"fr_grid_1_0", 292, 1},
        {"hdrstats_1", 20, 32734},
        {"hdr_wb_1", 32, 2147483647},
        {"lca_1_0", 28, -1920},
        {"lca_1_0", 5236 + 4 * 15, 16383},
        {"lca_1_0", 5300 + 4 * 14, 4096},
        {"lca_1_0", 5620, 64},
        {"linearizationwb_dss", 4, -120},
        {"linearizationwb_dss", 4 + 260 * 15, -120},
        {"linearizationwb_dss", 4 + 4 * 33, 4617},
        {"linearizationwb_dss", 4 + 4 * 64, 29776},
        {"lsc_1_1", 262188, 2304},
        {"lsc_1_1", 262332 + 4 * 6, 2048},
        {"lsc_1_2", 262188, 8192},
        {"lsc_1_2", 262432 + 4 * 11, 262144},
        {"ltm_de_gamma_1_0", 120 + 4 * 9, 116},
        {"ltm_de_gamma_1_0", 120 + 4 * 1536, 32767},
        {"ltm_de_gamma_1_0", 6356 + 4 * 2048, 1024},
        {"ltm_de_gamma_1_0", 14612 + 4 * 22, 262144},
        {"ltm_fd_1_0", 848, -1},
        {"ltm_fd_1_0", 876 + 4 * 44, 228},
        {"mrc_1_0", 1912, 2048},
        {"mrc_1_0", 1912 + 4 * 16, 4096},
        {"mrc_1_0", 1912 + 4 * 32, 8192},
        {"mrc_1_0", 1912 + 4 * 48, 16384},
        {"mrc_1_0", 1912 + 4 * 63, 31379},
        {"mrc_1_0", 2188 + 4 * 8, 2},
        {"norm_lin_dss", 4 * 128, 4096},
        {"norm_lin_dss", 4 * 140, 10240},
        {"norm_lin_dss", 4 * 184, 14746},
        {"norm_lin_dss", 4 * 227, 32358},
        {"norm_lin_dss", 4 * 228, 32767},
        {"norm_lin_dss", 1028, 1},
        {"nrf_6_00", 128, 200},
        {"nrf_6_00", 528, 1280},
        {"nrf_6_00", 644, 8},
        {"outputscaler_2_0", 32, 881},
        {"outputscaler_2_0", 548 + 4 * 127, 1},
        {"pafstatistics_1_2", 84 + 4 * 383, 128},
        {"pme_1_0", 92, 1},
        {"pme_1_0", 8792, 1},
        {"pme_1_0", 8796, 0},
        {"sc_iefd", 4 * 21, 4426818},
        {"sc_iefd", 4 * 127, 25},
        {"sc_outputscaler_ppp", 64 + 4 * 64, -9},
        {"sc_outputscaler_ppp", 64 + 4 * 120, -2},
        {"sc_outputscaler_ppp", 64 + 4 * 125, 127},
        {"sc_outputscaler_ppp", 576 + 4 * 32, 69},
        {"sc_outputscaler_ppp", 576 + 4 * 63, 10},
        {"sc_outputscaler_ppp", 848, 2016},
        {"sc_outputscaler_ppp", 852, 1},
        {"sc_outputscaler_ppp", 876 + 4 * 6, 1},
        {"sdp_scp", 220, 65535},
        {"sie_vcsc1_1", 40, 10},
        {"sve_1_0", 2708 + 4 * 255, 64},
        {"tm_app", 8228 + 8, 12900},
        {"tm_app", 8316, 450},
        {"tnr5_21", 524, 14762},
        {"tnr5_21", 524 + 4 * 24, 2687},
        {"tnr5_21", 524 + 4 * 63, 11066},
        {"tnr5_21", 524 + 4 * (64 + 13), 918},
        {"tnr5_21", 524 + 4 * (64 + 47), -32767},
        {"tnr5_21", 524 + 4 * (128 + 26), 14620},
        {"tnr5_21", 524 + 4 * (192 + 6), -9184},
        {"tnr5_21", 524 + 4 * (192 + 14), -6479},
        {"tnr5_21", 524 + 4 * (192 + 24), -32767},
        {"tnr5_21", 1572 + 4 * 63, 31379},
        {"tnr5_21", 1868, 32738},
        {"tnr5_21", 1868 + 4 * 11, 31874},
        {"tnr5_21", 1868 + 4 * 52, 3},
        {"tnr5_21", 1868 + 4 * 55, 1},
        {"tnr5_21", 2160 + 4 * 96, 32765},
        {"tnr5_21", 2160 + 4 * 127, 9940},
        {"tnr5_21", 2680, -1520},
        {"tnr5_22", 1572 + 4 * 64, 2048},
        {"tnr5_22", 2084 + 4 * 7, -4500},
        {"tnr5_22", 2372 + 4 * 6, -16384},
        {"tnr5_22", 2928, -1520},
        {"tnr5_25", 2124, 28180},
        {"tnr7_spatial_1_0", 88 + 4 * 15, 3855},
        {"tnr7_spatial_1_0", 188, 1023},
        {"tvs_1_0", 96 + 64, 1},
        {"tvs_1_0", 96 + 196 * 11 + 96, 1},
        {"tvs_1_0", 3852 + 36, 1},
        {"tvs_1_0", 4024 + 4 * 14, 511},
        {"tvs_1_0", 4168 + 28, -256},
        {"tvs_1_0", 4380, 24},
        {"upscaler_1_0", 16, 881},
        {"upscaler_1_0", 1052, 256},
        {"vcsc_2_0", 88, 1},
        {"wb_sis", 40 + 4 * 15, 1},
        {"x2i_md_1_0", 168 + 4 * 47, 201},
        {"x2i_md_1_0", 1228, 3303},
        {"x2i_md_1_0", 1228 + 4 * 183, 98},
        {"x2i_md_1_0", 1972, 96},
        {"xnr_5_2", 5300, 11},
        {"xnr_5_2", 5464, 8},
        {"xnr_dss", 480, 895},
        {"xnr_dss", 1948, 32767},
    };
    for (const Word &w : words)
    {
        // Each row builds its image afresh, so no row depends on another, and EXPECT lets the loop
        // go on to list all mismatches in one run.
        EXPECT_EQ(Defaults(w.kernel)[w.offset / 4], w.value) << w.kernel << " at " << w.offset;
    }
}

// How many trailing bytes neither setter writes, and how many words of the default image are not 0.
struct Shape
{
    const char *kernel;
    // Given in bytes, so 4 stands for one trailing word and 0 for a payload written to its end.
    uint32_t not_written;
    // A negative value skips the count and leaves just the check of the unwritten tail.
    int nonzero;
};

TEST(DrcToXnrDefaultImages, ImagesHaveTheirShape)
{
    static const Shape shapes[] = {
        {"ds_dynamic", 4, 0},
        {"hdr_blc_1", 0, 0},
        {"ldr_blc_1", 0, 0},
        {"hdr_pwldecomp_1", 4, 1},
        {"hdr_sqrtcomp_2", 4, 1},
        {"input_system_drainer", 4, 0},
        {"io_buffer", 4, 7},
        {"io_buffer_1_1", 0, 7},
        {"lossycomp_1_0", 4, 0},
        {"lossydecomp_1_0", 4, 0},
        {"ltm_vrt_ctrl", 0, 0},
        {"linearizationdg_dss", 0, 1},
        {"packer_isa_bayer_a", 4, 0},
        {"sharpening_1_0", 4, 0},
        {"stream2mmio_c", 0, 0},
        {"vertical_padding_1_0", 0, 0},
        {"pix_crop_ir_md", 4, 0},
        {"pxl_crop_yuv_c", 4, 0},
        {"strm_crop_sis_b", 4, 0},
        {"pixelformatter_b", 0, 2},
        {"padder_yuv_c", 4, 1},
        {"pixprecadapter_post_sis", 4, 4},
        {"pixprecadapter_v2s_4", 4, 3},
        {"tnr7_bc_1_0", 4, 6},
        {"tnr7_bc_1_1", 0, 6},
        {"tnr7_mc_1_0", 4, 1},
        {"ltm_cd_1_0", 4, -1},
        {"ltm_fd_1_0", 0, -1},
        {"xnr_5_1", 4, -1},
        {"xnr_5_2", 4, -1},
        {"sc_outputscaler_dp_1_1", 4, -1},
        {"sve_1_0", 4, -1},
        {"sve_1_1", 0, -1},
        {"gltm_2_0", 4, -1},
        {"glim_2_0", 0, -1},
        {"drc_1", 4, -1},
    };
    for (const Shape &shape : shapes)
    {
        const ka_pal_kernel_images &im = *ka_pal_get_kernel_images(Kernel(shape.kernel));
        // The registry's own figure is checked first; the buffer is then checked against the same
        // number, so table and setter must agree.
        EXPECT_EQ(im.defaults->not_written, shape.not_written) << shape.kernel;
        const std::vector<int32_t> w = Defaults(shape.kernel);
        const size_t written = w.size() - shape.not_written / 4;
        // The tail must hold nothing but the pattern. With not_written at 0 the range is empty and
        // the count is 0, which still matches.
        EXPECT_EQ(std::count(w.begin() + written, w.end(), kPattern), shape.not_written / 4) << shape.kernel;
        if (shape.nonzero >= 0)
        {
            // A word the setter skipped inside the written part holds the pattern and counts as
            // non-zero, so a hole in the image fails here as well as a wrong value.
            EXPECT_EQ(static_cast<int>(written - std::count(w.begin(), w.begin() + written, 0)), shape.nonzero)
                << shape.kernel;
        }
    }
}

// The very large payloads receive only a few words: everything else is 0.
TEST(DrcToXnrDefaultImages, LargePayloadsAreZeroBeyondTheirQuotedWords)
{
    const std::vector<int32_t> g = Defaults("gammastar_1");
    EXPECT_EQ(g.size() * 4, 3190576u);
    // The first 576 bytes, 144 words, hold the quoted values. Requiring 0 from there on also
    // proves that the setter wrote those words, because the pattern is not 0.
    EXPECT_TRUE(std::all_of(g.begin() + 576 / 4, g.end(), [](int32_t v) { return v == 0; }));
    const std::vector<int32_t> drc = Defaults("drc_1");
    const std::vector<int32_t> weights = Slice(drc, 8, 1024);
    // The two bounds cover all 1024 weights cheaply: a word left at 0 would break the minimum, and
    // a word still holding the pattern would break the maximum.
    EXPECT_EQ(*std::min_element(weights.begin(), weights.end()), 685);
    EXPECT_EQ(*std::max_element(weights.begin(), weights.end()), 23978);
    // These 1,068,672 bytes are 2 x 133,584 words, the size of the two full DRC grids, and the
    // default image leaves them all at 0.
    EXPECT_TRUE(std::all_of(drc.begin() + 4136 / 4, drc.begin() + 1072808 / 4, [](int32_t v) { return v == 0; }));
    for (const char *gdc : {"gdc3", "gdc3_1", "gdc3_1_1"})
    {
        const std::vector<int32_t> w = Defaults(gdc);
        // The six non-zero words are the two at offset 0 and the four at 6176 checked next, so
        // together the three checks fix the whole payload.
        EXPECT_EQ(w.size() - std::count(w.begin(), w.end(), 0), 6u) << gdc;
        EXPECT_EQ(Slice(w, 0, 2), (std::vector<int32_t>{4, 1})) << gdc;
        EXPECT_EQ(Slice(w, 6176, 4), (std::vector<int32_t>{std::string(gdc) == "gdc3" ? 6 : 7, 5, 6, 4})) << gdc;
    }
}

// Lens shading: four gain grids, 883 non-zero entries each within the first 2,138, then the two tails.
TEST(DrcToXnrDefaultImages, LensShadingGrids)
{
    const std::vector<int32_t> a = Defaults("lsc_1_1"), b = Defaults("lsc_1_2");
    // Both images agree up to the tail at 262168, so the grid checks below read lsc_1_1 alone and
    // hold for lsc_1_2 too.
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 262168 / 4, b.begin()));
    struct Grid
    {
        uint32_t offset;
        // The first gains of the grid, as many as are worth quoting; the comparison takes its
        // length from this list, so rows may differ in size.
        std::vector<int32_t> begins;
        int32_t largest;
    };
    // After a 24-byte head the payload is laid out in steps of 4096 words, or 16384 bytes: 24,
    // 16408, 32792 and so on. Sixteen such steps end at 262168, and the four filled grids stand at
    // steps 0, 1, 4 and 5.
    const Grid grids[] = {
        {24, {15856, 14304, 13112, 11960, 11000, 10200, 9472, 8872}, 26592},
        {16408, {15792, 14208, 13040, 11736, 10768, 9928, 9272, 8616}, 30256},
        {65560, {17920, 16328, 14728, 13416, 12208, 11288}, 27640},
        {81944, {15960, 14472, 13248, 12112}, 26544},
    };
    for (const Grid &g : grids)
    {
        const std::vector<int32_t> grid = Slice(a, g.offset, 4096);
        EXPECT_EQ(Slice(grid, 0, static_cast<uint32_t>(g.begins.size())), g.begins) << g.offset;
        EXPECT_EQ(*std::max_element(grid.begin(), grid.end()), g.largest) << g.offset;
        // The count of non-zero entries together with the zero tail below confines the gains to
        // the first 2138 words without quoting each of them.
        EXPECT_EQ(grid.size() - std::count(grid.begin(), grid.end(), 0), 883u) << g.offset;
        EXPECT_TRUE(std::all_of(grid.begin() + 2138, grid.end(), [](int32_t v) { return v == 0; })) << g.offset;
    }
    // The steps between and after the filled grids must be 0: two of them from 32792 to 65560, and
    // ten from 98328 to 262168.
    EXPECT_TRUE(std::all_of(a.begin() + 32792 / 4, a.begin() + 65560 / 4, [](int32_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(a.begin() + 98328 / 4, a.begin() + 262168 / 4, [](int32_t v) { return v == 0; }));
    EXPECT_EQ(Slice(a, 0, 6), (std::vector<int32_t>{1, 3, 3, 0, 0, 2}));
    // The tails part at their fourth word, 1 in lsc_1_1 and 0 in lsc_1_2, which is why the
    // comparison of the two images above stops at 262168.
    EXPECT_EQ(Slice(a, 262168, 4), (std::vector<int32_t>{8, 8, 0, 1}));
    EXPECT_EQ(Slice(b, 262168, 7), (std::vector<int32_t>{8, 8, 0, 0, 0, 8192, 16384}));
}

// Near twins: byte ranges [first, last) in which b may differ from a over a's length; elsewhere they agree.
struct NearTwins
{
    const char *a;
    const char *b;
    uint32_t length; // bytes compared from 0
    // Byte ranges in multiples of 4, with the end excluded. The test asks every word inside a
    // range to differ: {332, 344} covers the words at 332, 336 and 340. An empty list asks for
    // equality over the whole length.
    std::vector<std::pair<uint32_t, uint32_t>> differ;
};

TEST(DrcToXnrDefaultImages, NearTwinsDifferOnlyWhereTheyShould)
{
    // The length must fit both payloads, as the loop indexes the two images with the same word
    // number. The last pair has length 0 and so compares nothing there; its shared filter sits at
    // shifted offsets and is compared by slices further down.
    static const NearTwins twins[] = {
        {"xnr_5_1", "xnr_5_2", 5300, {{332, 344}, {348, 360}, {1552, 1564}, {1568, 1580}}},
        {"glim_1_0", "glim_2_0", 1648, {{0, 4}, {100, 104}}},
        {"gltm_1_0", "gltm_2_0", 1684, {{0, 4}}},
        {"rgb_ir_2_1", "rgb_ir_2_0", 3576, {}},
        {"sc_outputscaler_dp", "sc_outputscaler_dp_1_1", 904, {}},
        {"sc_outputscaler_ppp", "sc_outputscaler_ppp_1_1", 904, {}},
        {"sve_1_0", "sve_1_1", 3732, {}},
        {"tnr5_21", "tnr5_22", 1828, {}},
        {"tnr5_21", "tnr5_25", 1828, {}},
        {"io_buffer", "io_buffer_1_1", 420, {}},
        {"gdc3_1_1", "gdc3_1", 514224, {}},
        {"gdc3", "gdc5", 1022256, {}},
        {"rgbs_grid_1_0", "rgbs_statistics_1_0", 188, {{16, 20}, {180, 184}}},
        {"espa_psa_4", "espa_psa_g", 180, {}},
        {"espa_isa_bayer_a", "espa_isa_wb", 180, {}},
        {"espa_isa_yuv_a", "espa_psa_1", 180, {}},
        {"wb_1_1", "wb_sis", 104, {}},
        {"see", "see2", 264, {}},
        {"outputscaler_2_0", "upscaler_1_0", 0, {}},
    };
    for (const NearTwins &t : twins)
    {
        const std::vector<int32_t> a = Defaults(t.a), b = Defaults(t.b);
        for (uint32_t i = 0; i < t.length / 4; ++i)
        {
            bool may = false;
            for (const auto &[first, last] : t.differ)
            {
                may = may || (4 * i >= first && 4 * i < last);
            }
            // ASSERT stops at the first wrong word, so one shifted table does not flood the log
            // with thousands of lines.
            ASSERT_TRUE(may ? a[i] != b[i] : a[i] == b[i]) << t.a << " " << t.b << " at " << 4 * i;
        }
    }
    // This word is 6 in gdc3 but 7 in gdc3_1 and gdc3_1_1. The table pairs gdc3 with gdc5 instead,
    // where the word agrees.
    EXPECT_EQ(Defaults("gdc3")[6176 / 4], 6);
    // The first word past the 904 bytes compared above, where the longer twin goes on alone. The
    // same holds for the 17 words of sve_1_1 from 3732.
    EXPECT_EQ(Defaults("sc_outputscaler_dp_1_1")[904 / 4], 2);
    EXPECT_EQ(Slice(Defaults("sve_1_1"), 3732, 17),
              (std::vector<int32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The filter of the output scaler stands twice in the upscaler, 16 bytes lower.
    const std::vector<int32_t> os = Defaults("outputscaler_2_0"), up = Defaults("upscaler_1_0");
    // One copy is 129 words, or 516 bytes, so the second follows directly: 32 + 516 = 548 in the
    // output scaler and 16 + 516 = 532 in the upscaler.
    EXPECT_EQ(Slice(os, 32, 129), Slice(up, 16, 129));
    EXPECT_EQ(Slice(os, 548, 129), Slice(up, 532, 129));
    // ltm_fd_1_0 repeats two blocks of ltm_cd_1_0.
    const std::vector<int32_t> cd = Defaults("ltm_cd_1_0"), fd = Defaults("ltm_fd_1_0");
    // Both blocks lie 176 bytes further on in ltm_fd_1_0: 356 becomes 532 and 528 becomes 704.
    EXPECT_EQ(Slice(cd, 356, 42), Slice(fd, 532, 42));
    EXPECT_EQ(Slice(cd, 528, 33), Slice(fd, 704, 33));
    // The mrc gain table stands in the TNR5.2x images, twice in tnr5_22.
    const std::vector<int32_t> mrc = Defaults("mrc_1_0"), t22 = Defaults("tnr5_22");
    // The table is 64 words, or 256 bytes, so the second copy in tnr5_22 begins at 1828. That is
    // just where the twin comparison of tnr5_21 with tnr5_22 ends.
    EXPECT_EQ(Slice(mrc, 1912, 64), Slice(t22, 1572, 64));
    EXPECT_EQ(Slice(mrc, 1912, 64), Slice(t22, 1572 + 256, 64));
}

// The XNR5 record by its named fields.
TEST(DrcToXnrDefaultImages, Xnr5FieldsHoldTheirDefaults)
{
    for (const char *kernel : {"xnr_5_1", "xnr_5_2"})
    {
        const std::vector<int32_t> w = Defaults(kernel);
        // The offsets come in neighbouring pairs, such as 28 and 32 or 56 and 60, and the defaults
        // leave both words of each pair at 0.
        for (uint32_t offset : {0u, 4u, 12u, 16u, 28u, 32u, 56u, 60u, 84u, 88u, 112u, 116u})
        {
            EXPECT_EQ(w[offset / 4], 0) << kernel << " width or height at " << offset;
        }
        for (uint32_t offset : {1496u, 2764u, 3988u, 5160u, 5296u})
        {
            EXPECT_EQ(w[offset / 4], 1) << kernel << " min_distance_clamp at " << offset;
        }
        // The same ten words are repeated at five places, so a change to one copy alone fails and
        // names its offset.
        for (uint32_t radial : {888u, 2124u, 3344u, 4564u, 5248u})
        {
            EXPECT_EQ(Slice(w, radial, 10), (std::vector<int32_t>{0, 83, 330, 592, 384, 364, 327, -243, -153, -276}))
                << kernel << " radial gains at " << radial;
        }
        EXPECT_EQ(Slice(w, 5056, 6), (std::vector<int32_t>{0, 1023, 1023, 1023, 1023, 1023})) << kernel;
        EXPECT_EQ(Slice(w, 1388, 6), (std::vector<int32_t>{0, 405, 473, 538, 594, 1023})) << kernel;
        // Bypass is off by default; the disabled-state setter of xnr_5_2 turns this same word to
        // 1.
        EXPECT_EQ(w[8 / 4], 0) << kernel << " top_xnr_bypass";
    }
}

// Disabled-state images quoted whole: what the setter alone writes over a pattern.
TEST(DrcToXnrDisabledImages, QuotedImages)
{
    for (const char *gdc : {"gdc3", "gdc3_1", "gdc3_1_1"})
    {
        const std::vector<int32_t> w = Disabled(gdc);
        EXPECT_EQ(std::count(w.begin(), w.end(), kPattern), 0) << gdc << ": the whole payload is written";
        // The first word is 6 here and 4 in the default image, and offset 6156 holds 2 where the
        // default has 0. The four words at 6176 are the same in both states.
        EXPECT_EQ(Slice(w, 0, 2), (std::vector<int32_t>{6, 1})) << gdc;
        EXPECT_EQ(w[6156 / 4], 2) << gdc;
        EXPECT_EQ(Slice(w, 6176, 4), (std::vector<int32_t>{std::string(gdc) == "gdc3" ? 6 : 7, 5, 6, 4})) << gdc;
        // Seven non-zero words: two at offset 0, one at 6156 and four at 6176. Everything else is
        // therefore 0.
        EXPECT_EQ(w.size() - std::count(w.begin(), w.end(), 0), 7u) << gdc;
    }
    for (const char *bnlm : {"bnlm_3_0", "bnlm_3_1", "bnlm_3_2"})
    {
        const std::vector<int32_t> w = Disabled(bnlm);
        // Exactly 360 words are 0. Words the setter skips keep the pattern and stay out of this
        // count.
        EXPECT_EQ(std::count(w.begin(), w.end(), 0), 1440 / 4) << bnlm;
    }
    // tnr5_3 and tnr5_3_1 off (enable 0 or the input's bypass): the default image under the disabled one is
    // all zero but 10 at 2576.
    for (const char *tnr : {"tnr5_3", "tnr5_3_1"})
    {
        std::vector<int32_t> w = Defaults(tnr);
        // Here the disabled setter runs over the default image instead of the pattern, so a word
        // it does not write keeps its default. The combined result is what is checked.
        ka_pal_set_output_disabled(Kernel(tnr), w.data());
        EXPECT_EQ(w[2576 / 4], 10) << tnr;
        // 5328 bytes are 1332 words; taking away the 10 at offset 2576 leaves 1331 zeros.
        EXPECT_EQ(std::count(w.begin(), w.end(), 0), 5328 / 4 - 1) << tnr;
    }
    // XNR5: xnr_5_1 clears words 0-1324 and leaves its last word; xnr_5_2 writes only its two bypass words.
    const std::vector<int32_t> x51 = Disabled("xnr_5_1");
    // The range stops before the last word, which the next check wants unwritten. Words 0 to 1324
    // make the 1325 zeros.
    EXPECT_EQ(std::count(x51.begin(), x51.end() - 1, 0), 1325);
    EXPECT_EQ(x51.back(), kPattern);
    const std::vector<int32_t> x52 = Disabled("xnr_5_2");
    EXPECT_EQ(x52[8 / 4], 1);
    EXPECT_EQ(x52[140 / 4], 1);
    // 5472 bytes are 1368 words, so 1366 must still hold the pattern once the two bypass words are
    // set.
    EXPECT_EQ(std::count(x52.begin(), x52.end(), kPattern), 5472 / 4 - 2);
    // The rewritten-as-the-defaults images take the default words where they do not differ.
    EXPECT_EQ(Disabled("x2i_md_1_0"), Defaults("x2i_md_1_0"));
    // The expected image is the default with one word changed. Comparing whole vectors also covers
    // any unwritten words, since both sides start from the same pattern.
    std::vector<int32_t> nrf = Defaults("nrf_6_00");
    nrf[0] = 1;
    EXPECT_EQ(Disabled("nrf_6_00"), nrf);
    std::vector<int32_t> up = Defaults("upscaler_1_0");
    up[0] = 0;
    up[8 / 4] = kPattern; // 8..15 are not written by the disabled-state setter
    up[12 / 4] = kPattern;
    // Offset 1048 is where the second filter copy ends, 532 + 516. The disabled setter stops
    // there, so the rest of the payload keeps the pattern.
    for (uint32_t i = 1048 / 4; i < up.size(); ++i)
    {
        up[i] = kPattern;
    }
    EXPECT_EQ(Disabled("upscaler_1_0"), up);
    // tm_app: 0-8211 and 8316-8327, all 0 but 1000 at 8316.
    const std::vector<int32_t> tm = Disabled("tm_app");
    EXPECT_EQ(std::count(tm.begin(), tm.begin() + 8212 / 4, 0), 8212 / 4);
    // The words just after the first written range and just before the second must keep the
    // pattern, which pins both edges of the gap.
    EXPECT_EQ(tm[8212 / 4], kPattern);
    EXPECT_EQ(tm[8312 / 4], kPattern);
    EXPECT_EQ(Slice(tm, 8316, 3), (std::vector<int32_t>{1000, 0, 0}));
    // The identity ramp of norm_lin_dss.
    const std::vector<int32_t> nl = Disabled("norm_lin_dss");
    // 257 points in steps of 128, from 0 to 32768. The last exceeds 32767, the value at which the
    // default curve levels off, so the ramp must not be clamped to 15 bits.
    for (uint32_t i = 0; i <= 256; ++i)
    {
        ASSERT_EQ(nl[i], static_cast<int32_t>(128 * i)) << i;
    }
    // Offset 1028 is 4 x 257, the first word after the ramp.
    EXPECT_EQ(Slice(nl, 1028, 3), (std::vector<int32_t>{0, 0, 1}));
}

} // namespace
