// The gdc5 kernel entry: mesh or wide-field-of-view mode, the cropped output window, fill values and mode words.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_gdc5_layout.h"
#include "pal/ka_pal_gdc5_params.h"
#include "pal/ka_pal_gdc_mesh.h"
#include "pal/ka_pal_gdc_mesh_kernel.h"
#include "pal/ka_pal_gdc_view.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// The capacity is the number of entries per field of a block list, and the other two are byte
// offsets into the payload. They fit together: 12 fields of 10584 four-byte words take 508032
// bytes, and 6192 + 508032 = 514224, so the chroma list starts where the luma list ends.
constexpr uint32_t kCapacity = 10584, kLuma = 6192, kChroma = 514224;

// Holds a full set of inputs for ka_pal_compute_gdc5 on a 1920 x 1080 frame. The run kernel points
// into res_, so a test may edit res_ after SetUp and the kernel sees the change.
class PalGdc5Kernel : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The output crop of 8 and 4 takes that many pixels off the active width and height,
        // leaving 1912 x 1076.
        res_ = {1920, 1080, {0, 0, 0, 0}, 1920, 1080, {0, 0, 8, 4}};
        run_.kernel_uuid = 41165;
        run_.enable = 1;
        run_.resolution_info = &res_;
        ldc_ = std::make_unique<ka_pal_gdc5_ldc_input>();
        ka_pal_set_input_defaults(50057, ldc_.get());
        cache_ = std::make_unique<ka_pal_gdc_lut_input>();
        ka_pal_set_input_defaults(60400, cache_.get());
        ka_pal_set_input_defaults(44420, &mode_);
        ka_pal_set_input_defaults(40386, &filter_);
        ka_pal_set_input_defaults(10384, &bpp_);
        ka_pal_set_input_defaults(13205, &limits_);
        mode_.luma_block_width_power = 6;
        // A non-zero fill makes the later checks for 0 prove that the word was written.
        payload_.assign(gdc5_at::payload_size, 0xEE);
    }
    // The four optional inputs default to null, so a plain Run() exercises the kernel's own
    // fallbacks for the morph table, distortion data, transform list and view block.
    int32_t Run(void *morph = nullptr, void *distortion = nullptr, void *views = nullptr, void *view = nullptr)
    {
        return ka_pal_compute_gdc5(&run_, &filter_, &bpp_, &mode_, cache_.get(), morph, &size_, distortion, views, view,
                                   ldc_.get(), &limits_, payload_.data());
    }
    int32_t Word(uint32_t offset) const
    {
        return gdc5_word(payload_.data(), offset);
    }
    ka_isp_vyr_resolution_info res_{};
    ka_isp_vyr_run_kernels run_{};
    std::unique_ptr<ka_pal_gdc5_ldc_input> ldc_;
    std::unique_ptr<ka_pal_gdc_lut_input> cache_;
    ka_pal_gdc5_mode_input mode_{};
    ka_pal_gdc5_filter_input filter_{};
    ka_pal_gdc5_bpp_input bpp_{};
    ka_pal_gdc5_view_input limits_{};
    ka_cmc_module_size_record size_{{0, 0, 0, 0}, 1920, 1080};
    std::vector<uint8_t> payload_;
};

TEST_F(PalGdc5Kernel, OperatingModeFromTheConfiguration)
{
    // -1 and no view block: mesh mode; 2: wide-field mode even without a view block.
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Word(gdc5_at::operating_mode), 0);
    // 1920 / 64 is 30 because SetUp sets the luma width power to 6.
    EXPECT_EQ(Word(6160), 30); // the default morph: 1920 / 64-pixel blocks
    EXPECT_EQ(Word(gdc5_at::computed), 1);
    EXPECT_EQ(Word(gdc5_at::active_width), 1920 - 8 - 0);
    EXPECT_EQ(Word(gdc5_at::active_height), 1080 - 4);
    EXPECT_EQ(Word(1022272), 0);

    mode_.gdc_operating_mode = 2;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Word(gdc5_at::operating_mode), 2);
    EXPECT_EQ(Word(6160), 0); // no tetragons in wide-field mode
    EXPECT_EQ(Word(gdc5_at::modep), 0);
}

TEST_F(PalGdc5Kernel, FillValuesFollowTheOutputDepth)
{
    mode_.gdc_operating_mode = 2;
    struct Case
    {
        int32_t depth;
        int32_t fill[4];
    };
    // The neutral value 128 is an 8-bit level scaled to the output depth: 128 << 2 is 512 at 10
    // bits and 128 << 4 is 2048 at 12 bits.
    for (const Case &c : {Case{8, {0, 128, 128, 128}}, Case{10, {0, 512, 512, 512}}, Case{12, {0, 2048, 2048, 2048}}})
    {
        bpp_.out_bpp = c.depth;
        ASSERT_EQ(Run(), 0);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(Word(gdc5_at::fill_values + 4 * i), c.fill[i]) << c.depth;
        }
    }
}

TEST_F(PalGdc5Kernel, MeshModeChromaIsTheLumaHalved)
{
    ASSERT_EQ(Run(), 0);
    // Lists are stored field by field: all entries of field 0, then all of field 1. Entry 1 of
    // luma field 6 is therefore at 6192 + 4 x (6 x 10584 + 1).
    const auto at = [](uint32_t list, uint32_t field, uint32_t i) { return list + 4 * (field * kCapacity + i); };
    for (uint32_t i : {0u, 1u, 100u, 500u})
    {
        EXPECT_EQ(Word(at(kChroma, 0, i)), Word(at(kLuma, 0, i)) >> 1) << i;
        EXPECT_EQ(Word(at(kChroma, 2, i)), Word(at(kLuma, 2, i)) >> 1) << i;
        EXPECT_EQ(Word(at(kChroma, 4, i)), Word(at(kLuma, 4, i)) >> 1) << i; // origins are 0: corners halve
        EXPECT_EQ(Word(at(kChroma, 11, i)), Word(at(kLuma, 11, i)) >> 1) << i;
    }
    // Rules out a list of zeros, for which the halving checks above would pass without proving
    // anything.
    EXPECT_GT(Word(at(kLuma, 6, 1)), 0);
}

TEST_F(PalGdc5Kernel, ModeWordsFromTheConfiguration)
{
    mode_.gdc_mode = 5;
    mode_.gdc_modep = 3;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Word(gdc5_at::mode), 5);
    EXPECT_EQ(Word(gdc5_at::modep), 3);
    // A strict run without a morph table reports it; illegal powers end the mesh routine with -1.
    run_.metadata[0] = 1;
    EXPECT_EQ(Run(), -2);
    run_.metadata[0] = 0;
    // The mesh routine rejects a luma height power of 6, but the payload is still marked as
    // computed.
    mode_.luma_block_height_power = 6;
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Word(gdc5_at::computed), 1);
    EXPECT_EQ(Word(6180), 5); // the block powers fall back to the defaults after the routine
}

TEST_F(PalGdc5Kernel, MeshLdcWithoutSensorTransformKeepsTheDefaults)
{
    // gdc_mode 2 needs the sensor transform for the aspect ratio: without it the default ratio stays.
    std::vector<float> points(64);
    for (size_t i = 0; i < points.size(); ++i)
    {
        points[i] = 10.0f * static_cast<float>(i);
    }
    const direct_cmc_distortion_curve curve{1.0f, 90.0f, 0, 64, points.data()};
    // The two null members are the module table and the optical data; the aspect ratio stays at
    // 65536, 1.0 with 16 fractional bits.
    direct_cmc_parsed_geometric_distortion2 cmc{2, nullptr, 120.0f, &curve, nullptr};
    ka_isp_vyr_resolution_info history = res_;
    run_.resolution_history = &history;
    ASSERT_EQ(Run(nullptr, &cmc), 0);
    EXPECT_EQ(Word(gdc5_at::ldc_aspect), 65536);
    EXPECT_EQ(Word(gdc5_at::mode), 1);
    // The centre is half the width less one: 1920 / 2 - 1, with nothing cropped from the left.
    EXPECT_EQ(Word(gdc5_at::ldc_centre_x), 959);
}

TEST_F(PalGdc5Kernel, WideFieldWithAViewBlock)
{
    ka_pal_wfov_view view{};
    // With all scale factors at 1 and equal window and output sizes, nothing rescales the result.
    // The operating mode is left at its default here, so the view block alone selects wide-field
    // mode.
    view.enable = 1;
    view.projection_type = 0;
    view.zoom = 1.0f;
    view.vertical_stretch = 1.0f;
    view.sensor_sf = 1.0f;
    view.gdc_in_sf = 1.0f;
    view.gdc_out_sf = 1.0f;
    view.pipe_output_sf = 1.0f;
    view.gdc_out_width = 1920;
    view.gdc_out_height = 1080;
    view.window_width = 1920;
    view.window_height = 1080;
    view.fill[1] = 100;
    view.derived_projection_type = 0;
    ASSERT_EQ(Run(nullptr, nullptr, nullptr, &view), 0);
    EXPECT_EQ(Word(gdc5_at::operating_mode), 2);
    // The 8-bit fill of 100 moves up four bits to 1600.
    EXPECT_EQ(Word(gdc5_at::fill_values + 4), 100 << 4); // 12-bit output
    EXPECT_EQ(Word(gdc5_at::view_matrix), 32768);        // cos 0 in Q15
    EXPECT_EQ(Word(gdc5_at::modep), 2);                  // rotation derived, no module data
    // The view list takes precedence.
    ka_pal_gdc_transform_list list{};
    // Two entries with identity matrices, of which the second alone gets a tag. Reading 7 at the
    // second tag word shows that the list is copied in order, and modep changes from 2 to 3
    // although the view block is still passed.
    list.count = 2;
    list.entries[1].tag = 7;
    for (auto &e : list.entries)
    {
        e.m[0] = e.m[4] = e.m[8] = 1.0f;
    }
    ASSERT_EQ(Run(nullptr, nullptr, &list, &view), 0);
    EXPECT_EQ(Word(gdc5_at::modep), 3);
    EXPECT_EQ(Word(gdc5_at::transform_count), 2);
    EXPECT_EQ(Word(gdc5_at::transform_tags + 4), 7);
}

TEST_F(PalGdc5Kernel, NullOutput)
{
    // Every other fixed input is valid, so the -1 can be put down to the null payload.
    EXPECT_EQ(ka_pal_compute_gdc5(&run_, &filter_, &bpp_, &mode_, cache_.get(), nullptr, nullptr, nullptr, nullptr,
                                  nullptr, ldc_.get(), &limits_, nullptr),
              -1);
}

} // namespace
