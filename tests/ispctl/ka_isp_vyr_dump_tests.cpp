// The parameter dump and its relinker.
#include "isp_run_util.h"
#include "ispctl/ka_isp_vyr_dump.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace isp_run;

namespace
{

// ShadingPresenceMapAndEmptySectorSet finds the presence map 360 bytes past the dumped structure,
// so a change of this size must also move that offset.
static_assert(sizeof(ka_ulo_sa_output) == 360);

// A frame with most of what a dump carries.
struct DumpFrame : Frame
{
    // Params and pa point at these members, so a copied DumpFrame would still point into the frame
    // it came from, and the frame must outlive each call that reads its params.
    ka_isp_vyr_sensor_frame sensor{0, 0, 4000, 3000, 0};
    uint8_t weights[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ka_ulo_ae_weight_grid weight_grid{3, 3, weights};
    uint32_t hues[2] = {100, 200};
    float matrices[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
    ka_ulo_pa_sector_matrices acm{2, hues, matrices, 3};
    ka_isp_vyr_resolution_info history{};
    std::vector<ka_isp_vyr_run_kernels> kernels;
    ka_isp_vyr_run_kernel_list list{};
    float conditions[3] = {0.5f, 1.5f, 2.5f};
    ka_isp_vyr_extra_conditions extra{3, conditions};
    uint8_t records[24] = {0x96, 0x87, 0, 0, 24, 0, 0, 0};
    ka_isp_vyr_custom_records custom{records, 24};
    uint8_t view[224];
    uint8_t crop[104];
    int32_t yuv[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

    // The body runs after all the members are built, so the addresses and sizes stored here are
    // final.
    DumpFrame() : Frame(16, 12)
    {
        params.sensor_frame = &sensor;
        params.ae_weight_grid = &weight_grid;
        pa.sector_matrices = &acm;
        history.output_width = 640;
        // One kernel has a resolution history and one has none, so the dump meets a nested pointer
        // that is set and one that is null.
        kernels = {{1, 54605, 1, nullptr, &history, {}, {}, 0, {}}, {1, 1234, 2, nullptr, nullptr, {}, {}, 0, {}}};
        // Built after the assignment above, which may reallocate the vector; a data pointer taken
        // earlier could dangle.
        list = {2, kernels.data(), 0, nullptr};
        params.run_kernels = &list;
        params.extra_conditions = &extra;
        params.custom_records = &custom;
        // The indices 0 to 223 fit a byte, so each byte of the view is distinct and a shifted copy
        // cannot compare equal.
        for (int i = 0; i < 224; ++i)
            view[i] = static_cast<uint8_t>(i);
        std::memset(crop, 7, sizeof crop);
        params.gdc5_view = view;
        params.stream_crop = crop;
        params.rgb_to_yuv = yuv;
        // Grids 0, 5, 10 and 15 share one buffer. The shading test expects exactly these indices
        // to be marked present.
        sa.grids[0] = grid.data();
        sa.grids[5] = grid.data();
        sa.grids[10] = grid.data();
        sa.grids[15] = grid.data();
        sa.grids[1] = sa.grids[4] = nullptr;
    }
};

// Words of 64 bits give the alignment that relinked structures with pointers need. The extra word
// covers a remainder: 232 bytes give 30 words, or 240 bytes.
std::vector<uint64_t> Storage(uint32_t bytes)
{
    return std::vector<uint64_t>(bytes / 8 + 1, 0);
}

TEST(IspDump, RejectsMissingArguments)
{
    DumpFrame frame;
    auto storage = Storage(1024);
    ka_binary_data dump{storage.data(), 1024};
    EXPECT_EQ(ka_isp_vyr_dump_params(nullptr, &dump), ka_err_argument);
    EXPECT_EQ(ka_isp_vyr_dump_params(&frame.params, nullptr), ka_err_argument);
    // A descriptor that exists but has no data is an argument error too, whatever size it claims.
    ka_binary_data none{nullptr, 1024};
    EXPECT_EQ(ka_isp_vyr_dump_params(&frame.params, &none), ka_err_argument);
    ka_isp_vyr_input_params *relinked = nullptr;
    EXPECT_EQ(ka_isp_vyr_relink_dump(nullptr, reinterpret_cast<uint8_t *>(storage.data()), 1024), ka_err_argument);
    EXPECT_EQ(ka_isp_vyr_relink_dump(&relinked, nullptr, 1024), ka_err_argument);
}

TEST(IspDump, BlockLayout)
{
    DumpFrame frame;
    auto storage = Storage(200000);
    // The size is the capacity on the way in and the dump's length on the way out, so each dump
    // needs a freshly set descriptor.
    ka_binary_data dump{storage.data(), 200000};
    ASSERT_EQ(ka_isp_vyr_dump_params(&frame.params, &dump), ka_err_none);
    const auto *bytes = reinterpret_cast<const uint8_t *>(storage.data());
    // The first 92 bytes of the inputs are copied unchanged. The word at 92 is the marker: 0 for a
    // complete dump, 1 when a block was left out.
    EXPECT_EQ(std::memcmp(bytes, &frame.params, 92), 0);
    EXPECT_EQ(U32(bytes, 92), 0u);
    // The sensor frame follows the header at 16 bytes, then the white balance.
    EXPECT_EQ(std::memcmp(bytes + 232, &frame.sensor, 12), 0);
    // The 12 bytes compared above end at 244 and this block starts at 248, a multiple of 8 like
    // the total size.
    EXPECT_EQ(std::memcmp(bytes + 248, &frame.awb, 24), 0);
    EXPECT_EQ(dump.size % 8, 0u);

    // The same frame with a gbce curve of size 0: the tone-map table alone follows the tone-curve block.
    frame.gbce.gamma_lut_size = 0;
    auto second = Storage(200000);
    ka_binary_data shorter{second.data(), 200000};
    ASSERT_EQ(ka_isp_vyr_dump_params(&frame.params, &shorter), ka_err_none);
    // A size of 0 takes 3 * 1024 entries of 4 bytes out of the dump, 12288 bytes in all.
    EXPECT_EQ(dump.size - shorter.size, 3u * 1024 * 4);
}

TEST(IspDump, ABlockThatDoesNotFitIsReportedAndMarked)
{
    DumpFrame frame;
    auto storage = Storage(200000);
    // A roomy first dump gives the exact length on which the tight capacity below is based.
    ka_binary_data full{storage.data(), 200000};
    ASSERT_EQ(ka_isp_vyr_dump_params(&frame.params, &full), ka_err_none);
    // Capacity exactly the full size: the last block would end at the capacity and is left out.
    auto exact = Storage(full.size);
    // A block has to end below the capacity, not at it, so a caller needs more than full.size
    // bytes for a complete dump.
    ka_binary_data cut{exact.data(), full.size};
    EXPECT_EQ(ka_isp_vyr_dump_params(&frame.params, &cut), ka_err_corrupted);
    // The size counts only what was written, here everything but the last block's 40 bytes.
    EXPECT_EQ(cut.size, full.size - 40);
    EXPECT_EQ(U32(reinterpret_cast<uint8_t *>(exact.data()), 92), 1u);
    ka_isp_vyr_input_params *relinked = nullptr;
    // The relinker refuses a marked dump even though the size passed matches the bytes written,
    // and the output pointer stays null.
    EXPECT_EQ(ka_isp_vyr_relink_dump(&relinked, reinterpret_cast<uint8_t *>(exact.data()), cut.size), ka_err_corrupted);
    EXPECT_EQ(relinked, nullptr);

    // Capacity 232: no header, the sensor frame at offset 0.
    auto tiny = Storage(232);
    // The header would end at 232, exactly the capacity, so it is left out by the same rule. Later
    // blocks are still tried and take the free space from offset 0.
    ka_binary_data small{tiny.data(), 232};
    EXPECT_EQ(ka_isp_vyr_dump_params(&frame.params, &small), ka_err_corrupted);
    EXPECT_EQ(std::memcmp(tiny.data(), &frame.sensor, 12), 0);
}

TEST(IspDump, ShadingPresenceMapAndEmptySectorSet)
{
    DumpFrame frame;
    // The sector pointers stay set and only the count is 0; the dump treats the set as absent, so
    // it relinks to null.
    frame.acm.num_sectors = 0;
    auto storage = Storage(200000);
    ka_binary_data dump{storage.data(), 200000};
    ASSERT_EQ(ka_isp_vyr_dump_params(&frame.params, &dump), ka_err_none);
    ka_isp_vyr_input_params *p = nullptr;
    ASSERT_EQ(ka_isp_vyr_relink_dump(&p, reinterpret_cast<uint8_t *>(storage.data()), dump.size), ka_err_none);
    EXPECT_EQ(p->pa->sector_matrices, nullptr);
    // One signed byte per grid follows the structure: 1 for a grid that was dumped, -1 for one
    // that was null.
    const auto *map = reinterpret_cast<const int8_t *>(p->sa) + 360;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(map[i], (i % 5 == 0) ? 1 : -1) << i;
    for (int i : {0, 5, 10, 15})
    {
        ASSERT_NE(p->sa->grids[i], nullptr);
        EXPECT_EQ(std::memcmp(p->sa->grids[i], frame.grid.data(), frame.grid.size() * 2), 0);
    }
    EXPECT_EQ(p->sa->grids[1], nullptr);
}

// Relinking a complete dump and following every pointer gives the live structures' bytes.
TEST(IspDump, RelinkGivesTheInputsBack)
{
    DumpFrame frame;
    auto storage = Storage(200000);
    ka_binary_data dump{storage.data(), 200000};
    ASSERT_EQ(ka_isp_vyr_dump_params(&frame.params, &dump), ka_err_none);
    ka_isp_vyr_input_params *p = nullptr;
    ASSERT_EQ(ka_isp_vyr_relink_dump(&p, reinterpret_cast<uint8_t *>(storage.data()), dump.size), ka_err_none);
    // Relinking works in place: the result is the start of the storage, so the storage must
    // outlive p and everything reached through it.
    ASSERT_EQ(reinterpret_cast<void *>(p), storage.data());
    EXPECT_EQ(p->sensor_frame->width, 4000);
    EXPECT_EQ(std::memcmp(p->awb, &frame.awb, 24), 0);
    EXPECT_EQ(std::memcmp(p->gbce->gamma_lut_2, frame.gamma.data(), frame.gamma.size() * 4), 0);
    EXPECT_EQ(std::memcmp(p->gbce->tone_map_lut, frame.tone_map.data(), frame.tone_map.size() * 4), 0);
    EXPECT_EQ(p->ae->num_exposures, 1u);
    EXPECT_EQ(std::memcmp(p->ae->exposures[0].exposure, &frame.exposure, 72), 0);
    EXPECT_EQ(std::memcmp(p->pa->color_matrix, frame.pa.color_matrix, 100), 0);
    EXPECT_EQ(p->pa->sector_matrices->sector_keys[1], 200u);
    // The first value of the second matrix shows that the matrices keep their stride of nine
    // floats.
    EXPECT_FLOAT_EQ(p->pa->sector_matrices->matrices[1][0], 9.0f);
    EXPECT_EQ(p->ae_weight_grid->weights[8], 9);
    EXPECT_EQ(p->run_kernels->count, 2u);
    EXPECT_EQ(p->run_kernels->run_kernels[1].kernel_uuid, 1234u);
    // This pointer sits inside a dumped array element, so it checks that relinking goes below the
    // top level.
    EXPECT_EQ(p->run_kernels->run_kernels[0].resolution_history->output_width, 640);
    EXPECT_FLOAT_EQ(p->extra_conditions->values[2], 2.5f);
    EXPECT_EQ(std::memcmp(p->custom_records->data, frame.records, 24), 0);
    EXPECT_EQ(std::memcmp(p->gdc5_view, frame.view, 224), 0);
    EXPECT_EQ(std::memcmp(p->stream_crop, frame.crop, 104), 0);
    EXPECT_EQ(p->rgb_to_yuv[8], 9);

    // The relinked inputs run to the same records as the live ones.
    ContextPtr live = FakeContext(), relinked = FakeContext();
    std::vector<uint8_t> buffer(8192);
    ka_binary_data descriptor{buffer.data(), 8192};
    // The kernel lists are dropped on both sides, so the two runs compare the remaining inputs
    // alone.
    frame.params.run_kernels = nullptr;
    p->run_kernels = nullptr;
    ASSERT_EQ(ka_isp_vyr_run(live.get(), &frame.params, &descriptor), ka_err_none);
    // The descriptor is set back to the full capacity, so that the second run starts as the first
    // did.
    descriptor = {buffer.data(), 8192};
    ASSERT_EQ(ka_isp_vyr_run(relinked.get(), p, &descriptor), ka_err_none);
    // Equal lengths are asserted first because the comparison below reads that many bytes from
    // both buffers.
    ASSERT_EQ(live->input_used, relinked->input_used);
    EXPECT_EQ(std::memcmp(live->input_buffer, relinked->input_buffer, live->input_used), 0);
}

// Every prefix of a dump is refused, and reading it stays inside it.
TEST(IspDump, EveryTruncatedPrefixIsRefused)
{
    // The loop copies and checks each prefix, so its cost grows with the square of the dump's
    // length; a 4 x 3 frame without gbce keeps it short.
    Frame frame(4, 3);
    frame.params.gbce = nullptr;
    auto storage = Storage(4096);
    ka_binary_data dump{storage.data(), 4096};
    ASSERT_EQ(ka_isp_vyr_dump_params(&frame.params, &dump), ka_err_none);
    const auto *bytes = reinterpret_cast<const uint8_t *>(storage.data());
    for (uint32_t size = 0; size < dump.size; ++size)
    {
        // Each prefix gets a heap block of its own size, so a memory checker can catch a read past
        // the end. Only the empty prefix has a spare byte.
        std::unique_ptr<uint8_t[]> prefix(new uint8_t[size == 0 ? 1 : size]);
        std::memcpy(prefix.get(), bytes, size);
        ka_isp_vyr_input_params *p = nullptr;
        EXPECT_EQ(ka_isp_vyr_relink_dump(&p, prefix.get(), size), ka_err_corrupted) << size;
        EXPECT_EQ(p, nullptr);
        // A successful relink writes pointers into the buffer, so a refusal has to come before the
        // first of those writes.
        EXPECT_EQ(std::memcmp(prefix.get(), bytes, size), 0) << size;
    }
}

} // namespace
