// The entry points the registry generates, called by their own names, against the engine behind them: the
// compute dispatch, the fixed-output writers, the input validator and the input defaults.
#include "pal_context_fixture.h"

#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_record.h"
#include "pal/ka_pal_record_layouts.h"
#include "pal/ka_pal_validators.h"
#include "pal/kernels/ka_pal_awbstatistics_2_0.h"
#include "pal/kernels/ka_pal_rgb_ir.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace
{

// Each test gets a context whose records lie in a buffer the fixture owns, so what the dispatch
// writes can be read back through context_->output_ptr and compared with what a named entry writes
// into a vector of its own.
class PalEntryNamesTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        // The base set-up has to come first, because context_ is used for the layout below.
        PalContextTest::SetUp();
        // The buffer takes its full size before the layout runs and must not be resized
        // afterwards: the context would be left with pointers into freed storage. The zero fill
        // matters too, since the compute test compares these records with vectors that also start
        // at zero.
        buffer_.assign(ka_pal_complete_buffer_size, 0);
        // The layout gets the address of a local copy, so it can move the cursor without
        // disturbing the buffer's own start.
        uint8_t *cursor = buffer_.data();
        ka_pal_layout_all_records(context_.get(), &cursor);
    }

    static uint32_t PayloadSize(const char *kernel)
    {
        // Record sizes in the kernel table include the header, while the writers fill just the
        // payload, so the header is taken off. The name must be in the table, because the index is
        // used unchecked.
        return ka_pal_kernel_rows[ka_pal_kernel_index(kernel)].record_size - ka_pal_record_header_size;
    }

    std::vector<uint8_t> buffer_;
};

} // namespace

TEST_F(PalEntryNamesTest, ComputeEntriesMatchTheDispatchOfTheirUuid)
{
    ka_isp_vyr_resolution_info history{};
    // The descriptor keeps the address of this structure, so it has to live as long as the calls
    // that use rk.
    history.input_width = 1920;
    history.input_height = 1080;
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    rk.resolution_history = &history;
    ka_pal_context &c = *context_;
    struct Case
    {
        const char *kernel;
        uint32_t uuid;
        // Wraps entries whose parameter lists differ: b2i_dm_1_0 takes one input, vyr_ccm takes
        // six. With the inputs bound in the lambda, the loop has to supply just the output.
        std::function<int32_t(void *)> by_name;
    };
    // The lambdas hold rk and the context by reference, so the uuid that the loop stores in rk
    // reaches the named call as well as the dispatch.
    const Case cases[] = {
        {"b2i_dm_1_0", 64138, [&](void *out) { return ka_pal_compute_b2i_dm_1_0(&rk, &c.b2i_dm, out); }},
        {"dma_cropper_dp", 47638,
         [&](void *out) { return ka_pal_compute_dma_cropper_dp(&rk, &c.dma_cropper_dp, out); }},
        {"vyr_ccm", 16559,
         [&](void *out) {
             return ka_pal_compute_vyr_ccm(&rk, &c.luma_coefs, &c.ccm_gains, &c.vyr_ccm, &c.wb_gains, &c.wb_gains_ccm,
                                           &c.dol, out);
         }},
        {"xnr_dss", 42418,
         [&](void *out) {
             return ka_pal_compute_xnr_dss(&rk, &c.wb_gains, &c.shading_poly_xnr4, &c.xnr_dss, &c.luma_coefs,
                                           &c.ccm_gains, &c.nr_setting, out);
         }},
    };
    for (const Case &k : cases)
    {
        rk.kernel_uuid = k.uuid;
        const int32_t slot = ka_pal_record_slot(k.uuid);
        // A negative slot means that the uuid has no record; stopping here keeps it from being
        // used as an index into output_ptr.
        ASSERT_GE(slot, 0) << k.kernel;
        const uint32_t size = PayloadSize(k.kernel);
        ASSERT_EQ(ka_pal_compute_run_kernel(context_.get(), &rk), 0) << k.kernel;
        // Starts at zero like the fixture's buffer, so payload bytes that neither path writes
        // still compare equal.
        std::vector<uint8_t> named(size, 0);
        ASSERT_EQ(k.by_name(named.data()), 0) << k.kernel;
        // The slot's pointer is taken as the start of the payload, which is why size leaves the
        // header out.
        const auto *dispatched = static_cast<const uint8_t *>(context_->output_ptr[slot]);
        EXPECT_EQ(named, std::vector<uint8_t>(dispatched, dispatched + size)) << k.kernel;
    }
}

TEST_F(PalEntryNamesTest, OutputSettersMatchTheImageWriterOfTheirRow)
{
    struct Case
    {
        const char *kernel;
        void (*defaults)(void *);
        void (*disabled)(void *);
    };
    const Case cases[] = {
        {"acm_1_1", ka_pal_set_output_defaults_acm_1_1, ka_pal_set_output_disabled_acm_1_1},
        {"glim_2_0", ka_pal_set_output_defaults_glim_2_0, ka_pal_set_output_disabled_glim_2_0},
        {"vyr_blc", ka_pal_set_output_defaults_vyr_blc, ka_pal_set_output_disabled_vyr_blc},
        {"xnr_dss", ka_pal_set_output_defaults_xnr_dss, ka_pal_set_output_disabled_xnr_dss},
    };
    for (const Case &k : cases)
    {
        // The engine's writers choose their row by table index, not by uuid, so the name is turned
        // into an index first.
        const uint32_t kernel = static_cast<uint32_t>(ka_pal_kernel_index(k.kernel));
        const uint32_t size = PayloadSize(k.kernel);
        // Both buffers start from the same non-zero pattern. If one writer stores a zero where the
        // other leaves the byte alone, the two differ; a zero fill would hide that.
        std::vector<uint8_t> named(size, 0xA5), engine(size, 0xA5);
        k.defaults(named.data());
        ka_pal_set_output_defaults(kernel, engine.data());
        EXPECT_EQ(named, engine) << k.kernel;
        // The pattern is restored so that the disabled writers are not compared over what the
        // default writers left behind.
        named.assign(size, 0xA5);
        engine.assign(size, 0xA5);
        k.disabled(named.data());
        ka_pal_set_output_disabled(kernel, engine.data());
        EXPECT_EQ(named, engine) << k.kernel;
    }
}

TEST_F(PalEntryNamesTest, ValidatorsAndDefaultWritersMatchTheWritersOfTheirId)
{
    ka_pal_context &c = *context_;
    struct Case
    {
        uint32_t id;
        // Address of the input inside the context. The lambdas reach the same object by its type,
        // while the loop treats it as plain bytes.
        void *structure;
        std::function<void()> spoil; // one field out of its range
        std::function<bool()> validate;
        std::function<void()> set_defaults;
    };
    // Each spoil stores one value that the validator must reject, such as 101 for
    // spatial_denoise_power or 0 for number_of_sectors.
    const Case cases[] = {
        {13749, &c.exposure, [&] { c.exposure.shdr_ldr_mode = 9; },
         [&] { return ka_pal_validate_input_exposure(&c.exposure); },
         [&] { ka_pal_set_input_defaults_exposure(&c.exposure); }},
        {50162, &c.b2i_bnr, [&] { c.b2i_bnr.spatial_denoise_power = 101; },
         [&] { return ka_pal_validate_input_b2i_bnr(&c.b2i_bnr); },
         [&] { ka_pal_set_input_defaults_b2i_bnr(&c.b2i_bnr); }},
        {51448, &c.acm, [&] { c.acm.number_of_sectors = 0; }, [&] { return ka_pal_validate_input_acm(&c.acm); },
         [&] { ka_pal_set_input_defaults_acm(&c.acm); }},
        {22233, &c.xnr_dss, [&] { c.xnr_dss.rad_enable = 2; },
         [&] { return ka_pal_validate_input_xnr_dss(&c.xnr_dss); },
         [&] { ka_pal_set_input_defaults_xnr_dss(&c.xnr_dss); }},
    };
    for (const Case &k : cases)
    {
        const uint32_t size = ka_pal_get_input_size(k.id);
        auto *bytes = static_cast<uint8_t *>(k.structure);
        // The field is spoiled before the copy is taken, so both validators start from identical
        // bytes.
        k.spoil();
        std::vector<uint8_t> engine(bytes, bytes + size);
        // The engine works on the copy and the named validator on the context's own structure, so
        // neither sees what the other may have changed.
        const bool engine_valid = ka_pal_validate_input(k.id, engine.data());
        EXPECT_FALSE(engine_valid) << k.id;
        EXPECT_EQ(k.validate(), engine_valid) << k.id;
        // The verdict alone is not enough: both routes must also leave the same bytes in the
        // structure they were given.
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), engine) << k.id;

        // Overwriting the whole structure removes the values left from validation, so a field that
        // just one of the two default writers sets shows up as a difference.
        std::memset(bytes, 0x5A, size);
        engine.assign(size, 0x5A);
        k.set_defaults();
        ka_pal_set_input_defaults(k.id, engine.data());
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), engine) << k.id;
    }
}

// The payload layouts name the words the kernels write: a computed record read through its layout.
TEST_F(PalEntryNamesTest, PayloadLayoutsReadTheWordsTheKernelsWrite)
{
    ka_isp_vyr_resolution_info info{};
    // Negative crops come out as padding, halved: -6 gives pad_left 3 and -10 gives pad_right 5.
    // The output width is halved in the same way, 1920 becoming 960 pairs.
    info.input_crop.left = -6;
    info.input_crop.right = -10;
    info.output_width = 1920;
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    rk.resolution_info = &info;

    ka_pal_padder_params padder{};
    ASSERT_EQ(ka_pal_compute_padder_bayer_a(&rk, &padder), 0);
    EXPECT_EQ(padder.enable, 1u);
    EXPECT_EQ(padder.pad_left, 3);
    EXPECT_EQ(padder.pad_right, 5);
    EXPECT_EQ(padder.width_pairs, 960);
    EXPECT_EQ(padder.is_bayer, 1u);

    ka_pal_pixprecadapter_params adapter{};
    ASSERT_EQ(ka_pal_compute_pixprecadapter_post_sis(&rk, &adapter), 0);
    EXPECT_EQ(adapter.adapter_value_0, 16u);
    EXPECT_EQ(adapter.adapter_value_3, 1u);
    EXPECT_EQ(adapter.adapter_value_6, 0u);

    ka_pal_sie_vcsc1_1_params vcsc{};
    ASSERT_EQ(ka_pal_compute_sie_vcsc1_1(&rk, &context_->sie_vcsc1_1, &vcsc), 0);
    EXPECT_EQ(vcsc.enable, 1);
    EXPECT_EQ(vcsc.matrix_shift, 10);
    EXPECT_EQ(vcsc.chroma_filter_row1[1], 3);
    EXPECT_EQ(vcsc.chroma_filter_shift, 4);

    ka_pal_rgbs_statistics_1_0_params statistics;
    // A zeroed record could not tell a stored zero from an untouched word. With the pattern,
    // reserved_192 is seen to be written as 0 while the word after it keeps its fill.
    std::memset(&statistics, 0xA5, sizeof(statistics));
    ASSERT_EQ(ka_pal_compute_rgbs_statistics_1_0(&rk, &statistics), 0);
    EXPECT_EQ(statistics.grid.reserved, 0u);
    EXPECT_EQ(statistics.reserved_192, 0u);
    EXPECT_EQ(statistics.reserved_196, 0xA5A5A5A5u); // not written

    ka_pal_spa_sis_a_params spa{};
    ASSERT_EQ(ka_pal_compute_spa_sis_a(&rk, &spa), 0);
    EXPECT_EQ(spa.spa_value_0, 16u);
    EXPECT_EQ(spa.spa_value_2, 14u);
}

// The later RGB-IR records carry a block their default records alone write; read through its layout.
TEST_F(PalEntryNamesTest, RgbIrExtensionBlockSitsWhereTheDefaultsWriteIt)
{
    // Both records must outlive the case table below, which holds pointers into them.
    ka_pal_rgb_ir_2_1_params full{};
    ka_pal_set_output_defaults_rgb_ir_2_1(&full);
    ka_pal_rgb_ir_2_1_bbb_params bbb{};
    ka_pal_set_output_defaults_rgb_ir_2_1_bbb(&bbb);
    struct Case
    {
        const char *kernel;
        const int32_t *params;
        // The expected value sits at a different index in each record: 256 at ext_params[1] for
        // rgb_ir_2_1, 2047 at ext_params[9] for rgb_ir_2_1_bbb.
        int32_t last_param;
        // Plain pointers to the fields let one loop check two record types that share no common
        // type here.
        const int32_t *recip, *grid_shift, *grid_width, *grid_height;
        const int32_t *sign_row;
    };
    const Case cases[] = {
        {"rgb_ir_2_1", full.ext.ext_params, 256, full.ext.recip_table, &full.ext.grid_shift, &full.ext.grid_width,
         &full.ext.grid_height, full.ext.ext_sign_table[15]},
        {"rgb_ir_2_1_bbb", bbb.ext.ext_params, 2047, bbb.ext.recip_table, &bbb.ext.grid_shift, &bbb.ext.grid_width,
         &bbb.ext.grid_height, bbb.ext.ext_sign_table[15]},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(c.params[0], 10) << c.kernel;
        // The string_view makes this a comparison of text; two char pointers would be compared by
        // address.
        EXPECT_EQ(c.kernel == std::string_view("rgb_ir_2_1") ? c.params[1] : c.params[9], c.last_param) << c.kernel;
        // From entry 2 on, the values are 32768 divided by the index and rounded down: 16384,
        // 10922, 8192. Entry 1 would be 32768 and is held at 32767, and entry 0, which has no
        // quotient, holds 32767 too.
        EXPECT_EQ(std::vector<int32_t>(c.recip, c.recip + 5), (std::vector<int32_t>{32767, 32767, 16384, 10922, 8192}))
            << c.kernel;
        EXPECT_EQ(*c.grid_shift, 6) << c.kernel;
        EXPECT_EQ(*c.grid_width, 17) << c.kernel;
        EXPECT_EQ(*c.grid_height, 10) << c.kernel;
        // The last checked row lies behind fifteen others, so a wrong row length in the layout
        // would shift these values and fail here.
        EXPECT_EQ(std::vector<int32_t>(c.sign_row, c.sign_row + 16),
                  (std::vector<int32_t>{-4, -4, -4, 0, -4, 4, 0, -4, 0, 4, 4, -4, 4, 0, 4, 4}))
            << c.kernel;
    }
}
