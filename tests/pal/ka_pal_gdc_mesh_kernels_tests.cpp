// The mesh-based GDC kernels gdc3, gdc3_1, gdc3_1_1 and gdc4_2: filter, grid sizes, morph tables and the default
// morph.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_gdc_filter.h"
#include "pal/ka_pal_gdc_mesh.h"
#include "pal/ka_pal_gdc_mesh_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Run uses these ids to pick the payload layout and the entry point. Its switch names the first
// three, and any other id runs gdc4_2, so a kernel added here also needs its own case.
constexpr uint32_t kGdc3 = 14376, kGdc3_1 = 15925, kGdc3_1_1 = 35089, kGdc4_2 = 55837;

// Compares whole lines, so the expected text must carry the trailing newline wherever the logged
// message has one.
bool Logged(const std::string &line)
{
    return std::find(g_lines.begin(), g_lines.end(), line) != g_lines.end();
}

// Each test changes the fixture's inputs and then calls Run, which refills the payload but keeps
// the filter cache. A second Run in the same test therefore sees the filter that the first one
// left behind.
class PalGdcMeshKernels : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The second width and height are the output, which sets the default grid; the first pair
        // is the input. Tests with large hand-made meshes enlarge only the input.
        res_ = {1920, 1080, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
        run_.enable = 1;
        run_.resolution_info = &res_;
        cache_ = std::make_unique<ka_pal_gdc_lut_input>();
        ka_pal_set_input_defaults(60400, cache_.get());
        ka_pal_set_input_defaults(3512, &filter3_);
        ka_pal_set_input_defaults(40507, &filter4_);
        ka_pal_set_input_defaults(7627, &bpp_);
    }
    int32_t Run(uint32_t uuid, const gdc_morph_table *morph = nullptr, bool with_filter = true)
    {
        uuid_ = uuid;
        run_.kernel_uuid = uuid;
        // Every byte starts as 0xEE, so a word the kernel never wrote reads 0xEEEEEEEE. The refill
        // also destroys the previous result, so a test that compares two runs must copy payload_
        // first.
        payload_.assign(gdc_layout_of(uuid).payload_size, 0xEE);
        // The entry points take the table as a plain void pointer, hence the cast.
        void *m = const_cast<gdc_morph_table *>(morph);
        switch (uuid)
        {
        case kGdc3:
            return ka_pal_compute_gdc3(&run_, with_filter ? &filter3_ : nullptr, cache_.get(), m, payload_.data());
        case kGdc3_1:
            return ka_pal_compute_gdc3_1(&run_, with_filter ? &filter3_ : nullptr, cache_.get(), m, payload_.data());
        case kGdc3_1_1:
            return ka_pal_compute_gdc3_1_1(&run_, with_filter ? &filter3_ : nullptr, cache_.get(), m, payload_.data());
        default:
            return ka_pal_compute_gdc4_2(&run_, with_filter ? &filter4_ : nullptr, cache_.get(), m, &bpp_,
                                         payload_.data());
        }
    }
    int32_t Word(uint32_t offset) const
    {
        // Copying the bytes avoids reading an int32_t through a byte pointer. The offset is in
        // bytes and is not range-checked, so offset + 4 must stay within the current kernel's
        // payload.
        int32_t v;
        std::memcpy(&v, payload_.data() + offset, 4);
        return v;
    }
    uint32_t Counts() const
    {
        return gdc_mesh_variant_of(uuid_).counts_at;
    }
    // A morph table over the default morph of the current resolution (the identity warp).
    gdc_morph_table IdentityTable(uint32_t chroma_w, uint32_t chroma_h, uint32_t luma_w, uint32_t luma_h)
    {
        // The returned table points into x_ and y_ and owns nothing. A second call overwrites the
        // points of an earlier table, while a test may edit x_ afterwards and have the table see
        // the change.
        x_.assign(20000, 0.0f);
        y_.assign(20000, 0.0f);
        ka_pal_dewarp_mesh m{};
        EXPECT_EQ(CreateGDCDefaultMorph(&m, x_.data(), y_.data(), &res_, chroma_w, chroma_h, luma_w, luma_h, 6, 20000),
                  0);
        // The luma point counts become the tetragon grid and the chroma point counts the morph
        // grid, because the stored points are the chroma ones.
        return {m.luma_across, m.luma_down, m.chroma_across, m.chroma_down, {}, x_.data(), y_.data(), 0};
    }
    ka_isp_vyr_resolution_info res_{};
    ka_isp_vyr_run_kernels run_{};
    std::unique_ptr<ka_pal_gdc_lut_input> cache_;
    ka_pal_gdc3_input filter3_{};
    ka_pal_gdc4_2_input filter4_{};
    ka_pal_gdc_bpp_input bpp_{};
    std::vector<uint8_t> payload_;
    std::vector<float> x_, y_;
    uint32_t uuid_ = 0;
};

TEST_F(PalGdcMeshKernels, DefaultMorphAtFullHd)
{
    // 64 x 16 chroma blocks and 64 x 32 luma blocks: Wp 1920, Hp 1088, sizes 31, 35, 16, 35.
    LogCapture log;
    ASSERT_EQ(Run(kGdc3), 0);
    // The four words count tetragons, one less than the points: luma 1920 / 64 = 30 by 1088 / 32 =
    // 34, then chroma on the half-size plane, 960 / 64 = 15 by 544 / 16 = 34.
    EXPECT_EQ(Word(6160), 30);
    EXPECT_EQ(Word(6164), 34);
    EXPECT_EQ(Word(6168), 15);
    EXPECT_EQ(Word(6172), 34);
    // Block sizes are stored as powers of two: luma 2^6 = 64 by 2^5 = 32, then chroma 2^6 = 64 by
    // 2^4 = 16.
    EXPECT_EQ(Word(6176), 6);
    EXPECT_EQ(Word(6180), 5);
    EXPECT_EQ(Word(6184), 6);
    EXPECT_EQ(Word(6188), 4);
    EXPECT_EQ(Word(0), 6);
    EXPECT_EQ(Word(6156), 2); // the tetragon fill clears the default-filter mark
    // The last luma tetragon of the first row starts at column 29 x 64, less the filter support.
    const uint32_t origin_x = 6192;
    EXPECT_EQ(Word(origin_x), 0);
    // Column 29 starts at 29 x 64 = 1856; the looser bound of 1700 leaves room for the filter
    // support that is taken off.
    EXPECT_GT(Word(origin_x + 4 * 29), 1700);
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(PalGdcMeshKernels, ExtraLineAddsARowToBothGridHeights)
{
    // With the extra line both heights go from 34 to 35, while the widths are not affected.
    run_.metadata[1] = 1;
    ASSERT_EQ(Run(kGdc3), 0);
    EXPECT_EQ(Word(6164), 35);
    EXPECT_EQ(Word(6172), 35);
    // gdc3_1 has no extra line.
    ASSERT_EQ(Run(kGdc3_1), 0);
    // Read before the next Run refills the payload. This count was made with the flag set and must
    // equal the one made without it.
    const int32_t rows = Word(6164);
    run_.metadata[1] = 0;
    ASSERT_EQ(Run(kGdc3_1), 0);
    EXPECT_EQ(Word(6164), rows);
}

TEST_F(PalGdcMeshKernels, IdentityFlagWritesTheDefaultFilterAsZeros)
{
    gdc_morph_table morph = IdentityTable(64, 16, 64, 32);
    morph.identity = 1;
    run_.metadata[1] = 1; // dropped with the identity flag
    ASSERT_EQ(Run(kGdc3, &morph), 0);
    EXPECT_EQ(Word(0), 0);    // filter_size
    EXPECT_EQ(Word(6156), 0); // interpolation_type
    // Still 34 and not 35, which shows that the extra line requested above was ignored.
    EXPECT_EQ(Word(6164), 34);
    // The table starts at byte 12 and a phase has six taps, so entry 5 is the last tap of the
    // first phase.
    EXPECT_EQ(Word(12 + 4 * 5), 1024); // the default table: every phase on the last tap
    EXPECT_EQ(Word(12), 0);
    // The cache keeps type 2 with the built-in mark although the payload gets 0, so the cached
    // header differs from that of an ordinary type 2 filter.
    EXPECT_EQ(cache_->interpolation_type, 2 | gdc_builtin_filter_flag);
}

TEST_F(PalGdcMeshKernels, MatchingFilterHeaderIsCopiedUnchanged)
{
    // These values agree with what the default filter3_ asks for, so the kernel takes the cached
    // table as current and does not generate one.
    cache_->interpolation_type = 2;
    cache_->num_of_lut_partitioning = 1;
    cache_->filter_size = 6;
    cache_->kernel_width = 1365;
    for (uint32_t i = 0; i < gdc_filter_entries; ++i)
    {
        // The pattern runs from -3 to 3. Only a straight copy of the cache can bring it into the
        // payload.
        cache_->lut[i] = static_cast<int32_t>(i % 7) - 3; // no generator writes this
    }
    ASSERT_EQ(Run(kGdc3), 0);
    for (uint32_t i = 0; i < gdc_filter_entries; ++i)
    {
        ASSERT_EQ(Word(12 + 4 * i), static_cast<int32_t>(i % 7) - 3) << i;
    }
    // A changed kernel width regenerates the table (and the cache).
    filter3_.kernel_width = 1000;
    ASSERT_EQ(Run(kGdc3), 0);
    EXPECT_EQ(cache_->kernel_width, 1000);
    // Entry 2 of the pattern was 2 - 3 = -1, so any other value shows that the old table is gone.
    EXPECT_NE(Word(12 + 4 * 2), -1);
}

TEST_F(PalGdcMeshKernels, IdentityMorphTableIsUsedAndMatchesTheDefaultMorph)
{
    ASSERT_EQ(Run(kGdc3), 0);
    // A copy, because the next Run refills payload_.
    const std::vector<uint8_t> fallback = payload_;
    run_.metadata[0] = 1; // strict: a used table is no failure
    const gdc_morph_table morph = IdentityTable(64, 16, 64, 32);
    LogCapture log;
    ASSERT_EQ(Run(kGdc3, &morph), 0);
    EXPECT_TRUE(g_lines.empty());
    // The 16 bytes are the four tetragon counts.
    EXPECT_EQ(std::memcmp(payload_.data() + 6160, fallback.data() + 6160, 16), 0);
    // The tetragons of both paths agree.
    EXPECT_EQ(std::memcmp(payload_.data() + 6192, fallback.data() + 6192, 4 * 12 * 10584), 0);
}

TEST_F(PalGdcMeshKernels, RefusedMorphFallsBackAndStrictReportsIt)
{
    struct Case
    {
        uint32_t uuid;
        // The result with metadata[0] set: -2 where the kernel reports that it did not use the
        // table, 0 where it falls back without saying so.
        int32_t strict_result;
        // Whether the fill's refusal also logs "Grid validation failed"; only the second loop
        // reads it.
        bool message;
    };
    // A tetragon grid one point past gdc3's 85; gdc3_1 and gdc3_1_1 accept at most 43.
    for (const Case c :
         {Case{kGdc3, -2, true}, Case{kGdc4_2, -2, true}, Case{kGdc3_1, 0, true}, Case{kGdc3_1_1, 0, false}})
    {
        gdc_morph_table morph = IdentityTable(64, 16, 64, 32);
        // Each kernel gets a grid one point past its own limit: 86 against 85, or 44 against 43.
        morph.tetragon_width = c.uuid == kGdc3 || c.uuid == kGdc4_2 ? 86 : 44;
        morph.morph_width = c.uuid == kGdc3 || c.uuid == kGdc4_2 ? 16 : 44;
        run_.metadata[0] = 1;
        LogCapture log;
        EXPECT_EQ(Run(c.uuid, &morph), c.strict_result) << c.uuid;
        EXPECT_FALSE(Logged("REZIR: ERROR: Grid validation failed\n")) << c.uuid; // out of range: no message
        run_.metadata[0] = 0;
        // Without the strict flag the same refusal counts as success, because the default morph
        // was written instead.
        EXPECT_EQ(Run(c.uuid, &morph), 0) << c.uuid;
    }
    // Within range but flipped: the fill refuses, with the message where the member has it.
    for (const Case c : {Case{kGdc3, -2, true}, Case{kGdc3_1_1, 0, false}})
    {
        const uint32_t cw = c.uuid == kGdc3 ? 64 : 64, lw = c.uuid == kGdc3 ? 64 : 128;
        gdc_morph_table morph = IdentityTable(cw, 16, lw, 32);
        if (c.uuid == kGdc3_1_1)
        {
            morph.tetragon_width = morph.morph_width;
            morph.tetragon_height = morph.morph_height;
        }
        // The first point now lies to the right of its neighbour on the top row. The swap has to
        // follow IdentityTable, which rewrites x_, and it reaches the kernel through the table's
        // pointer.
        std::swap(x_[0], x_[1]);
        run_.metadata[0] = 1;
        LogCapture log;
        EXPECT_EQ(Run(c.uuid, &morph), c.strict_result) << c.uuid;
        EXPECT_TRUE(Logged("REZIR: ERROR: There was at least one flipped coordinate\n")) << c.uuid;
        EXPECT_TRUE(Logged("REZIR: ERROR: Corner check failed -> fallback to default\n")) << c.uuid;
        EXPECT_EQ(Logged("REZIR: ERROR: Grid validation failed\n"), c.message) << c.uuid;
        EXPECT_EQ(Word(gdc_mesh_variant_of(c.uuid).counts_at), c.uuid == kGdc3 ? 30 : 15)
            << c.uuid; // 1920 / 64 or / 128
    }
}

TEST_F(PalGdcMeshKernels, TetragonWiderThanAnyWindowFallsBack)
{
    // One tetragon whose footprint (1,000 pixels plus the support) has no window shape.
    x_ = {10.0f, 510.0f, 10.0f, 510.0f};
    y_ = {10.0f, 10.0f, 30.0f, 30.0f};
    // Two by two points in both grids make a single tetragon. Its 500 chroma pixels across are
    // 1,000 luma pixels.
    const gdc_morph_table morph = {2, 2, 2, 2, {}, x_.data(), y_.data(), 0};
    // The larger input keeps the wide tetragon inside the plane, so clamping cannot shrink it to a
    // size that would fit.
    res_ = {4000, 3000, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
    run_.metadata[0] = 1;
    LogCapture log;
    EXPECT_EQ(Run(kGdc3, &morph), -2);
    EXPECT_TRUE(Logged("REZIR: ERROR: Corner check failed -> fallback to default\n"));
    // The count is the default morph's 1920 / 64 = 30 and not the table's 1.
    EXPECT_EQ(Word(6160), 30);
}

TEST_F(PalGdcMeshKernels, GridLimitsOnAndPastTheEdge)
{
    // gdc3: the tetragon grid up to 85 x (127 - e), the morph grid up to the tetragon grid. A regular grid whose
    // tetragons fit the record is used on the limit and refused one step past it.
    struct Case
    {
        // Tetragon grid points across and down, morph grid points across and down, and the extra
        // line flag that goes to metadata[1].
        uint32_t tw, th, mw, mh, e;
        bool used;
    };
    // Pairs sit on either side of each limit, and the extra line lowers the height limit from 127
    // to 126. In the used cases luma has one or two tetragons per chroma tetragon, for example 84
    // / 42 = 2. The last two cases have a morph grid wider than the tetragon grid and one with a
    // single point across, which spans no tetragon.
    for (const Case c : {Case{85, 2, 43, 2, 0, true}, Case{86, 2, 43, 2, 0, false}, Case{2, 127, 2, 64, 0, true},
                         Case{2, 128, 2, 64, 0, false}, Case{2, 126, 2, 63, 1, true}, Case{2, 127, 2, 64, 1, false},
                         Case{4, 4, 5, 4, 0, false}, Case{4, 4, 1, 4, 0, false}})
    {
        x_.assign(c.mw * c.mh, 0.0f);
        y_.assign(c.mw * c.mh, 0.0f);
        for (uint32_t j = 0; j < c.mh; ++j)
        {
            for (uint32_t i = 0; i < c.mw; ++i)
            {
                // The furthest points are x = 10 + 16 x 42 = 682 and y = 10 + 4 x 63 = 262, well
                // inside the 2000 x 1500 chroma plane of the input set below.
                x_[j * c.mw + i] = 10.0f + 16.0f * i;
                y_[j * c.mw + i] = 10.0f + 4.0f * j;
            }
        }
        // Built after the two assigns, since these may move the buffers the table points to.
        const gdc_morph_table morph = {c.tw, c.th, c.mw, c.mh, {}, x_.data(), y_.data(), 0};
        run_.metadata[0] = 1;
        run_.metadata[1] = static_cast<int32_t>(c.e);
        res_ = {4000, 3000, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
        EXPECT_EQ(Run(kGdc3, &morph), c.used ? 0 : -2) << c.tw << "x" << c.th << " e " << c.e;
        // A used table leaves its own count, 85 - 1 = 84 in the first case; a refused one leaves
        // the default 30.
        EXPECT_EQ(Word(6160), static_cast<int32_t>(c.used ? c.tw - 1 : 30)) << c.tw << "x" << c.th;
    }
}

TEST_F(PalGdcMeshKernels, DisabledRunTakesTheDefaultFilterAndMorph)
{
    run_.enable = 0;
    run_.metadata[0] = 1;
    const gdc_morph_table morph = IdentityTable(64, 16, 64, 32);
    EXPECT_EQ(Run(kGdc3, &morph), -2); // strict: no table was used
    EXPECT_EQ(Word(0), 6);
    EXPECT_EQ(Word(4), 1);
    EXPECT_EQ(Word(8), 0);
    // The built-in mark is cleared from the stored type, which leaves 2.
    EXPECT_EQ(Word(6156), 0x10000002 & ~gdc_builtin_filter_flag);
    EXPECT_EQ(Word(6160), 30);
}

TEST_F(PalGdcMeshKernels, MissingArgumentsWriteNothing)
{
    for (const uint32_t uuid : {kGdc3, kGdc3_1, kGdc3_1_1})
    {
        run_.resolution_info = nullptr;
        EXPECT_EQ(Run(uuid), -1);
        // The word for the luma block width still holds the fill pattern, so the kernel refused
        // before writing its block sizes.
        EXPECT_EQ(Word(6176), static_cast<int32_t>(0xEEEEEEEE)) << uuid;
        run_.resolution_info = &res_;
    }
    EXPECT_EQ(ka_pal_compute_gdc3(&run_, &filter3_, cache_.get(), nullptr, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_gdc3(nullptr, &filter3_, cache_.get(), nullptr, payload_.data()), -1);
    // The direct calls bypass Run, so the payload is refilled by hand before the untouched word is
    // checked again.
    payload_.assign(gdc_layout_of(kGdc3).payload_size, 0xEE);
    EXPECT_EQ(ka_pal_compute_gdc3(&run_, &filter3_, nullptr, nullptr, payload_.data()), -1);
    EXPECT_EQ(Word(6176), static_cast<int32_t>(0xEEEEEEEE));
    // gdc4_2 writes its depths and powers before it refuses.
    run_.resolution_info = nullptr;
    EXPECT_EQ(Run(kGdc4_2), -1);
    EXPECT_EQ(Word(0), 12);
    // Powers of two again: 2^7 = 128 here and 2^4 = 16 in the next check.
    EXPECT_EQ(Word(6248), 7);
    EXPECT_EQ(Word(6260), 4);
}

TEST_F(PalGdcMeshKernels, TooBigImageForTheDefaultMorph)
{
    // With 64 x 32 luma blocks this needs 129 x 257 = 33,153 points. No further fallback exists
    // behind the default morph, so the result is -1 even without the strict flag.
    res_ = {8192, 8192, {0, 0, 0, 0}, 8192, 8192, {0, 0, 0, 0}};
    LogCapture log;
    EXPECT_EQ(Run(kGdc3), -1);
    EXPECT_TRUE(Logged("REZIR: ERROR: Too big image for CreateGDCDefaultMorph\n"));
}

TEST_F(PalGdcMeshKernels, Gdc4_2BitDepthsAndGroups)
{
    struct Case
    {
        int32_t in, out, want_in, want_out;
    };
    // In these cases only an output depth of 12 is written as such; 8 and 10 are written as 0.
    for (const Case c : {Case{10, 10, 10, 0}, Case{8, 8, 8, 0}, Case{12, 12, 12, 12}, Case{10, 12, 10, 12}})
    {
        bpp_.in_bpp = c.in;
        bpp_.out_bpp = c.out;
        ASSERT_EQ(Run(kGdc4_2), 0);
        EXPECT_EQ(Word(0), c.want_in) << c.in << "->" << c.out;
        EXPECT_EQ(Word(16), c.want_out) << c.in << "->" << c.out;
        // Groups at words 5 and 12 repeat the header; the third has only its two constants.
        for (const uint32_t g : {5u, 12u})
        {
            // A group is two constants followed by a copy of header words 0 to 4, so g + 2 matches
            // word 0, g + 3 word 1 and g + 6 word 4.
            EXPECT_EQ(Word(4 * g), 1);
            EXPECT_EQ(Word(4 * (g + 1)), 3);
            EXPECT_EQ(Word(4 * (g + 2)), c.want_in);
            EXPECT_EQ(Word(4 * (g + 3)), Word(4));
            EXPECT_EQ(Word(4 * (g + 6)), c.want_out);
        }
        EXPECT_EQ(Word(4 * 19), 1);
        EXPECT_EQ(Word(4 * 20), 3);
    }
    // The descriptor's depth replaces the input's.
    run_.bpp_info.in = 10;
    bpp_.in_bpp = 12;
    bpp_.out_bpp = 10;
    ASSERT_EQ(Run(kGdc4_2), 0);
    EXPECT_EQ(Word(0), 10);
    EXPECT_EQ(Word(16), 0);
    EXPECT_EQ(Word(4 * 21), 1); // num_of_lut_partitioning
    EXPECT_EQ(Word(6248), 7);
    EXPECT_EQ(Word(6232), 15); // 1920 / 128
}

TEST_F(PalGdcMeshKernels, Gdc4_2KeepsNegativeLanczosTaps)
{
    // No requested filter has a width of -1, so the cached header cannot match.
    cache_->kernel_width = -1; // forces regeneration
    ASSERT_EQ(Run(kGdc4_2), 0);
    bool negative = false;
    for (uint32_t i = 0; i < gdc_filter_entries; ++i)
    {
        // gdc4_2 keeps its filter table at byte 100, where gdc3 has it at byte 12.
        negative = negative || Word(100 + 4 * i) < 0;
    }
    EXPECT_TRUE(negative);
    // The first run left its own table in the cache. Spoiling the width again keeps gdc3 from
    // reusing a table that has negative taps.
    cache_->kernel_width = -1;
    ASSERT_EQ(Run(kGdc3), 0);
    for (uint32_t i = 0; i < gdc_filter_entries; ++i)
    {
        ASSERT_GE(Word(12 + 4 * i), 0) << i;
    }
}

} // namespace
