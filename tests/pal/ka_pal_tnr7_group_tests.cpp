// A TNR7 program group laid out and computed through the dispatch at 1920 x 1080, its three GPU records found
// through the record index and turned into the GPU library's structures and named items by the maps.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_record.h"
#include "pal/ka_pal_record_index.h"
#include "pal/ka_pal_tnr7_gpu.h"
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

// Record ids of the group. The same sequence drives the size sum, the layout and the compute
// calls, so an id added here takes part in all three.
constexpr uint32_t kGroup[] = {33723, 44886, 60056, 4720, 48987, 39981, 54840, 32696, 3133, 28470, 8230, 1886, 43550};

// Owns what the computed records are built from and stored in: resolutions, sizes, run kernels,
// the buffer and the index storage. RunGroup must come before Record, since it fills buffer_ and
// builds index_.
class Tnr7Group : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        res_ = {1920, 1080, {0, 0, 0, 0}, 960, 540, {0, 0, 0, 0}};
        history_ = {1920, 1080, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
        for (const uint32_t uuid : kGroup)
        {
            ka_isp_vyr_run_kernels rk{};
            rk.kernel_uuid = uuid;
            rk.enable = 1;
            rk.resolution_info = &res_;
            rk.resolution_history = &history_;
            rk.bpp_info = {10, 10};
            kernels_.push_back(rk);
        }
        context_->tnr7_ims_1_1.enable = 1;
        // The 3, 9 and 21 set here can be followed to the library structures. The 21, for example,
        // passes through the blend record and comes out as the item value 21.0.
        context_->tnr7_ims_1_1.update_limit = 3;
        context_->tnr7_bc_1_1.enable = 1;
        context_->tnr7_bc_1_1.coeffs[1] = 9;
        context_->tnr7_blend_1_0.enable = 1;
        context_->tnr7_blend_1_0.max_recursive_similarity = 21;
        // run_info takes the address as an integer, so sizes_ has to stay in place until the
        // records are computed; as a fixture member it does.
        context_->run_info[16] = reinterpret_cast<uintptr_t>(sizes_);
    }

    // Lays out every record of the group, computes them and indexes the buffer.
    void RunGroup()
    {
        // The sizes are summed first and the buffer is allocated once, because the layout step
        // works with raw pointers into it and a vector that grew could move them.
        size_t total = 0;
        for (const uint32_t uuid : kGroup)
        {
            total += ka_pal_get_record_size(static_cast<int32_t>(uuid));
        }
        buffer_.assign(total, 0xA5);
        uint8_t *cursor = buffer_.data();
        for (const uint32_t uuid : kGroup)
        {
            ka_pal_layout_record(context_.get(), &cursor, static_cast<int32_t>(uuid));
        }
        // Layout moves the cursor past the records one after another. Stopping exactly at the end
        // shows that the reported sizes and the laid out sizes agree in total.
        ASSERT_EQ(cursor, buffer_.data() + buffer_.size());
        for (const ka_isp_vyr_run_kernels &rk : kernels_)
        {
            ASSERT_EQ(ka_pal_compute_run_kernel(context_.get(), &rk), 0) << rk.kernel_uuid;
        }
        const ka_isp_vyr_kernel_list list{static_cast<uint32_t>(kernels_.size()), kernels_.data(), 0};
        index_ = ka_pal_record_index_build(&storage_, &list);
        ASSERT_NE(index_, nullptr);
        const ka_binary_data view{buffer_.data(), static_cast<uint32_t>(buffer_.size())};
        ASSERT_EQ(ka_pal_buffer_set(index_, &view), 0U);
    }
    void TearDown() override
    {
        ka_pal_record_index_destroy(index_);
    }
    // Returns a reference into buffer_, valid until the buffer is assigned again. The caller must
    // choose the T that belongs to the id, because the payload comes back as an untyped pointer.
    template <typename T> const T &Record(int32_t uuid)
    {
        void *payload = nullptr;
        EXPECT_EQ(ka_pal_record_find(index_, uuid, &payload), 0U) << uuid;
        return *static_cast<const T *>(payload);
    }

    ka_isp_vyr_resolution_info res_{}, history_{};
    int32_t sizes_[4] = {1920, 1080, 960, 540};
    std::vector<ka_isp_vyr_run_kernels> kernels_;
    std::vector<uint8_t> buffer_;
    alignas(ka_pal_record_index) unsigned char storage_[sizeof(ka_pal_record_index)];
    ka_pal_record_index *index_ = nullptr;
    LogCapture log_;
};

TEST_F(Tnr7Group, GpuStructuresAndItemsFromTheRecords)
{
    RunGroup();
    // The message is evaluated only if the check fails, and then there is at least one line for
    // front() to return.
    EXPECT_TRUE(g_lines.empty()) << g_lines.front();
    const auto &ims = Record<ka_pal_tnr7_ims_1_1_params>(ka_pal_tnr7_ims_record_uuid);
    const auto &bc = Record<ka_pal_tnr7_bc_1_1_params>(ka_pal_tnr7_bc_record_uuid);
    const auto &blend = Record<ka_pal_tnr7_blend_1_0_params>(ka_pal_tnr7_blend_record_uuid);

    tnr7_ims_1_0_t lib_ims;
    // The 0xEE fill exposes a checked field that the fill function does not set.
    std::memset(&lib_ims, 0xEE, sizeof lib_ims);
    ka_pal_tnr7_fill_ims(ims, &lib_ims);
    EXPECT_EQ(lib_ims.enable, 1);
    EXPECT_EQ(lib_ims.update_limit, 3);
    EXPECT_EQ(lib_ims.d_ml[0], 32);
    EXPECT_EQ(lib_ims.d_slopes[15], 4095);
    EXPECT_EQ(lib_ims.gpu_mode, ims.gpu_mode);
    EXPECT_EQ(lib_ims.outofbounds[15], 1);
    EXPECT_EQ(lib_ims.radial_start, 512);
    EXPECT_EQ(lib_ims.frame_center_y, 540);
    EXPECT_EQ(lib_ims.frame_center_x, 960);
    EXPECT_EQ(lib_ims.r_coeff, 7);

    for (const int32_t first_frame : {0, 1})
    {
        tnr7_bc_1_0_t lib_bc;
        std::memset(&lib_bc, 0xEE, sizeof lib_bc);
        // The first-frame flag is an argument and not taken from the record, so one record serves
        // both cases.
        ka_pal_tnr7_fill_bc(bc, first_frame, &lib_bc);
        EXPECT_EQ(lib_bc.is_first_frame, first_frame);
        EXPECT_EQ(lib_bc.enable, 1);
        EXPECT_EQ(lib_bc.do_update, 1);
        EXPECT_EQ(lib_bc.coeffs[1], 9);
        EXPECT_EQ(lib_bc.tune_sensitivity, 39);
        EXPECT_EQ(lib_bc.global_protection_sensitivity_lut_slopes[1], 1170);
        EXPECT_EQ(lib_bc.reserved, 0);
        EXPECT_EQ(lib_bc.global_protection_inv_num_pixels, 1);
    }

    tnr7_blend_1_0_t lib_blend;
    ka_pal_tnr7_fill_blend(blend, &lib_blend);
    // Compares raw bytes, so the blend record and the library structure must agree in layout over
    // the whole size of the latter.
    EXPECT_EQ(std::memcmp(&lib_blend, &blend, sizeof lib_blend), 0);
    EXPECT_EQ(lib_blend.enable, 1);
    const tnr_scale_1_0_t scale{};
    for (const int32_t w : scale.words)
    {
        EXPECT_EQ(w, 0);
    }

    double values[ka_pal_tnr7_item_values()];
    ka_pal_tnr7_fill_items(ims, bc, blend, 1, values);
    std::set<std::string> keys;
    size_t at = 0;
    // values is one flat array in the order of the item table. at marks the start of the current
    // item and moves on by its count, so d_ml takes 16 places, and the checks for a key must come
    // before the addition.
    for (const ka_pal_tnr7_item &item : ka_pal_tnr7_items)
    {
        keys.insert(item.key);
        if (std::string(item.key) == "tnr7us/pal:d_ml")
        {
            EXPECT_EQ(item.count, 16);
            for (size_t i = 0; i < 16; ++i)
            {
                EXPECT_EQ(values[at + i], 32.0);
            }
        }
        if (std::string(item.key) == "tnr7us/pal:is_first_frame")
        {
            EXPECT_EQ(values[at], 1.0);
        }
        if (std::string(item.key) == "tnr7us/pal:max_recursive_similarity")
        {
            EXPECT_EQ(values[at], 21.0);
        }
        if (std::string(item.key) == "tnr7us/pal:r_coeff")
        {
            EXPECT_EQ(values[at], 7.0);
        }
        at += item.count;
    }
    // A repeated key would make the set smaller than the item table, and the item counts must add
    // up to 85 values.
    EXPECT_EQ(keys.size(), 20U);
    EXPECT_EQ(at, 85U);
}

TEST_F(Tnr7Group, OtherRecordsOfTheGroup)
{
    RunGroup();
    for (const int32_t uuid : {1886, 43550})
    {
        // Both ids share one payload type and must carry the full size first and the half size
        // second, height before width.
        const auto &mc = Record<ka_pal_tnr7_mc_1_0_params>(uuid);
        EXPECT_EQ(mc.first_height, 1080) << uuid;
        EXPECT_EQ(mc.first_width, 1920) << uuid;
        EXPECT_EQ(mc.second_height, 540) << uuid;
        EXPECT_EQ(mc.second_width, 960) << uuid;
    }
    for (const int32_t uuid : {33723, 44886, 60056})
    {
        const auto &scale = Record<ka_pal_tnr_scale_1_0_params>(uuid);
        EXPECT_EQ(scale.enable, 1) << uuid;
        EXPECT_EQ(scale.input_width, 1920) << uuid;
        EXPECT_EQ(scale.bit_reduce_shift, 2) << uuid;
    }
    const auto &rme = Record<ka_pal_tnr7_rme_1_0_params>(8230);
    // A quarter of the 1080 lines of the input.
    EXPECT_EQ(rme.rme4_height, 270);
    EXPECT_EQ(rme.downscale, 1);
    const auto &cme = Record<ka_pal_tnr7_cme_1_0_params>(28470);
    EXPECT_EQ(cme.words[1], 256);
    EXPECT_EQ(cme.words[2], 314);
    const auto &spatial = Record<ka_pal_tnr7_spatial_1_0_params>(3133);
    EXPECT_EQ(spatial.noise_model_coeff, ka_pal_tnr7_noise_model_coeff(22));
}

} // namespace
