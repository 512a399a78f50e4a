/*
 * Exercises the P2P library with small hand-made parameter buffers: which kernels a buffer
 * switches off, how user parameter blocks are sized, laid out, filled, read back and checked, and
 * how an image is cut into stripes. A test builds a parsed_handle, which parses its buffer on
 * construction, and then calls the library on that handle. The block tests replace the handle's
 * per-kernel callbacks with fill_marker and check_marker, so a section shows which kernel and
 * fragment it was filled for. check_marker reports through the shared vector checked, which has to
 * be cleared before a run is compared.
 */
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p_param_fixture.h"
#include "psys/psys_bytes.h"
#include "psys/psys_kernel_bitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using ka_qmz_bytes::load;

// Takes the place of a kernel's own fragment_param and signs the section: kernel id at byte 0,
// fragment index at 2, fragment width at 4. A section therefore needs at least six bytes; those of
// group 188 have 20.
ka_err fill_marker(ka_p2p_handle *, ka_p2p_kernel_id id, uint32_t, uint32_t fragment_index,
                   const ka_p2p_fragment_desc *fragment, uint32_t size, void *destination)
{
    std::memset(destination, 0, size);
    ka_qmz_bytes::store<uint16_t>(destination, 0, static_cast<uint16_t>(id));
    ka_qmz_bytes::store<uint16_t>(destination, 2, static_cast<uint16_t>(fragment_index));
    ka_qmz_bytes::store<uint16_t>(destination, 4, fragment->width);
    return ka_err_none;
}

// The index points into the buffer, so the handle keeps its own copy.
struct parsed_handle
{
    // Members are destroyed in reverse order, so buffer has to stay declared before h: the handle
    // then goes away while the records it points into still exist.
    p2p_param_buffer buffer;
    p2p_handle_ptr h;
    std::vector<uint8_t> work = std::vector<uint8_t>(KA_P2P_WORK_BUFFER_SIZE);
    explicit parsed_handle(p2p_param_buffer records, ka_p2p_platform platform = KA_P2P_PLATFORM_ZEB6)
        : buffer(std::move(records)), h(platform)
    {
        const ka_p2p_param_buffer d = buffer.desc();
        // ASSERT_EQ cannot be used in a constructor because it returns from the function, so a
        // failed parse is only recorded and the test body still runs.
        EXPECT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
    }
};

TEST(P2pKernelBitmaps, GroupKernelsAndDisabledKernelsByEnableByte)
{
    parsed_handle p(p2p_param_buffer({{13506, -1, 1}}));
    const ka_qmz_kernel_bitmap group = ka_p2p_get_pg_kernel_bitmap(p.h, 188);
    // Group 188 has its kernels at indices 1 to 3. Running on to 8 also catches bits set past the
    // last of them.
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(ka_qmz_kernel_bitmap_is_set(group, i) != 0, i >= 1 && i <= 3) << i;
    EXPECT_TRUE(ka_p2p_kernel_bitmap_is_empty(ka_p2p_get_pg_kernel_bitmap(nullptr, 188)));

    // Kernel 49 depends on record 13506 alone: enable byte 1 keeps it, 2 switches it off.
    EXPECT_FALSE(ka_qmz_kernel_bitmap_is_set(ka_p2p_get_disabled_kernel_bitmap(p.h, 1), 49));
    parsed_handle off(p2p_param_buffer({{13506, -1, 2}}));
    const ka_qmz_kernel_bitmap disabled = ka_p2p_get_disabled_kernel_bitmap(off.h, 1);
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_set(disabled, 49));
    EXPECT_FALSE(ka_qmz_kernel_bitmap_is_set(disabled, 48));

    // Kernel 268 (index 2 of group 185) has a rule of its own: its record at enable byte 0 disables it too.
    for (uint8_t enable : {0, 1, 2})
    {
        parsed_handle q(p2p_param_buffer({{46517, -1, enable}}));
        EXPECT_EQ(ka_qmz_kernel_bitmap_is_set(ka_p2p_get_disabled_kernel_bitmap(q.h, 185), 2) != 0, enable != 1)
            << int(enable);
    }
}

TEST(P2pUserParam, SizeAndLayoutForGroup188)
{
    parsed_handle p(p2p_param_buffer({}));
    uint32_t size = 1;
    ASSERT_EQ(ka_p2p_get_user_param_size(p.h, 188, 1, &size), ka_err_none);
    // The header is 24 fixed bytes plus an 8-byte kernel entry and an 8-byte section entry for
    // each of three kernels: 24 + 24 + 24 = 72. Each fragment adds 64 bytes of data.
    EXPECT_EQ(size, 136u);
    ASSERT_EQ(ka_p2p_get_user_param_size(p.h, 188, 3, &size), ka_err_none);
    EXPECT_EQ(size, 72u + 3 * 64);
    // Such a group succeeds with size 0, so a caller cannot take 0 for a failure.
    ASSERT_EQ(ka_p2p_get_user_param_size(p.h, 1, 1, &size), ka_err_none); // no user parameters
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(ka_p2p_get_user_param_size(nullptr, 188, 1, &size), ka_err_argument);

    for (ka_p2p_kernel_id id : {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, KA_P2P_PSYS_KERNEL_ID_OFS_SC0_DP_COMBINED,
                                KA_P2P_PSYS_KERNEL_ID_OFS_SC1_PPP_COMBINED})
        p.h->kernels[id].ops.fragment_param = fill_marker;
    const ka_p2p_fragment_desc fragments[3] = {{704, 480, 0, 0}, {704, 480, 640, 0}, {640, 480, 1280, 0}};
    // With the 0xCC filling, a header field that the fill leaves unwritten fails the comparisons
    // below.
    std::vector<uint8_t> block(72 + 3 * 64, 0xCC);
    ASSERT_EQ(ka_p2p_fill_user_param(p.h, 188, 3, fragments, block.data()), ka_err_none);
    const uint8_t *b = block.data();
    // The block stores the absolute address of its data area, so a copy of the block still points
    // at the old data until ka_p2p_user_param_attach sets another address.
    EXPECT_EQ(load<uint64_t>(b, 0), reinterpret_cast<uintptr_t>(b + 72));
    EXPECT_EQ(load<uint32_t>(b, 8), 192u);
    EXPECT_EQ(load<uint16_t>(b, 12), 24u);
    EXPECT_EQ(load<uint16_t>(b, 14), 3u);
    EXPECT_EQ(load<uint16_t>(b, 16), 3u);
    EXPECT_EQ(load<uint16_t>(b, 18), 64u);
    for (uint32_t e = 0; e < 3; ++e)
    {
        const uint8_t *entry = b + 24 + 8 * e;
        EXPECT_EQ(load<uint32_t>(entry, 0), e + 1); // manifest kernel index
        EXPECT_EQ(load<uint16_t>(entry, 6), 1u);
        // The section offset counts from the kernel entry, not from the block: entry e is at 24 +
        // 8 * e and its section at 48 + 8 * e, so the stored value is 24 for all three.
        const uint8_t *section = entry + load<uint16_t>(entry, 4);
        EXPECT_EQ(section, b + 48 + 8 * e);
        // The sections of one fragment lie back to back at 0, 20 and 40 and end at 60, within the
        // 64 bytes from one fragment to the next.
        EXPECT_EQ(load<uint32_t>(section, 0), 20 * e);
        EXPECT_EQ(load<uint32_t>(section, 4), 20u);
    }
    // Fragment 2's data of the second kernel.
    const uint8_t *data = b + 72 + 2 * 64 + 20;
    // This is byte 72 + 128 + 20 = 220. The width of 640 below belongs to fragment 2 alone, so it
    // proves that the right descriptor reached the callback.
    EXPECT_EQ(load<uint16_t>(data, 0), KA_P2P_PSYS_KERNEL_ID_OFS_SC0_DP_COMBINED);
    EXPECT_EQ(load<uint16_t>(data, 2), 2u);
    EXPECT_EQ(load<uint16_t>(data, 4), 640u);

    // Without its MP record the output formatter's first kernel has no entry to give, and the fill stops there.
    parsed_handle bare(p2p_param_buffer({}));
    EXPECT_EQ(ka_p2p_fill_user_param(bare.h, 188, 1, fragments, block.data()), ka_err_argument);
    EXPECT_EQ(ka_p2p_fill_user_param(bare.h, 188, 11, fragments, block.data()), ka_err_argument);
}

// check_marker gets no context pointer, so the visited addresses are collected at namespace scope,
// in call order.
std::vector<const void *> checked;
ka_err check_marker(const void *data)
{
    checked.push_back(data);
    return ka_err_none;
}

TEST(P2pUserParam, BlockOperationsFindEachSectionOfEachFragment)
{
    parsed_handle p(p2p_param_buffer({}));
    uint32_t header = 0, data_size = 0;
    ASSERT_EQ(ka_p2p_user_param_sizes(p.h, 188, 3, &header, &data_size), ka_err_none);
    EXPECT_EQ(header, 72u);
    EXPECT_EQ(data_size, 3u * 64);
    ASSERT_EQ(ka_p2p_user_param_sizes(p.h, 1, 3, &header, &data_size), ka_err_none);
    EXPECT_EQ(header + data_size, 0u);
    EXPECT_EQ(ka_p2p_user_param_header_size(nullptr, 0), sizeof(ka_p2p_user_param));

    const ka_p2p_kernel_id ids[3] = {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, KA_P2P_PSYS_KERNEL_ID_OFS_SC0_DP_COMBINED,
                                     KA_P2P_PSYS_KERNEL_ID_OFS_SC1_PPP_COMBINED};
    for (ka_p2p_kernel_id id : ids)
        p.h->kernels[id].ops.fragment_param = fill_marker;
    const ka_p2p_fragment_desc fragments[3] = {{704, 480, 0, 0}, {704, 480, 640, 0}, {640, 480, 1280, 0}};
    std::vector<uint8_t> block(72 + 3 * 64, 0);
    // Before the fill the block has no data area to point into.
    EXPECT_EQ(ka_p2p_user_param_section_data(block.data(), 1, 0, 0, nullptr), nullptr);
    ASSERT_EQ(ka_p2p_fill_user_param(p.h, 188, 3, fragments, block.data()), ka_err_none);
    uint8_t *b = block.data();
    for (uint32_t e = 0; e < 3; ++e)
    {
        // This lookup takes the position in the block, counted from 0, while
        // ka_p2p_user_param_section_data below takes the manifest kernel index, which is one
        // higher here.
        uint8_t *kernel = ka_p2p_user_param_kernel_entry(b, e);
        ASSERT_EQ(kernel, b + 24 + 8 * e);
        EXPECT_EQ(ka_p2p_user_param_section_entry(kernel, 0), b + 48 + 8 * e);
        EXPECT_EQ(ka_p2p_user_param_section_entry(kernel, 1), nullptr);
        for (uint32_t f = 0; f < 3; ++f)
        {
            uint32_t size = 0;
            const uint8_t *at = ka_p2p_user_param_section_data(b, e + 1, 0, f, &size);
            // For e = 2 and f = 1 this is 72 + 64 + 40 = 176 bytes into the block.
            ASSERT_EQ(at, b + 72 + 64 * f + 20 * e) << e << " " << f;
            EXPECT_EQ(size, 20u);
            EXPECT_EQ(load<uint16_t>(at, 0), ids[e]);
            EXPECT_EQ(load<uint16_t>(at, 2), f);
        }
        // Fragment 3 of 3, a second section of one.
        EXPECT_EQ(ka_p2p_user_param_section_data(b, e + 1, 0, 3, nullptr), nullptr);
        EXPECT_EQ(ka_p2p_user_param_section_data(b, e + 1, 1, 0, nullptr), nullptr);
    }
    EXPECT_EQ(ka_p2p_user_param_kernel_entry(b, 3), nullptr);
    EXPECT_EQ(ka_p2p_user_param_section_data(b, 0, 0, 0, nullptr), nullptr); // kernel index 0 has no entry

    // The data area must hold the whole data: 192 bytes, not 191.
    uint8_t elsewhere[192];
    // A refused attach leaves the old address in place. After the accepted one only addresses are
    // compared, so elsewhere needs no contents.
    EXPECT_EQ(ka_p2p_user_param_attach(b, elsewhere, 191), ka_err_data);
    EXPECT_EQ(load<uint64_t>(b, 0), reinterpret_cast<uintptr_t>(b + 72));
    EXPECT_EQ(ka_p2p_user_param_attach(b, elsewhere, 192), ka_err_none);
    EXPECT_EQ(ka_p2p_user_param_section_data(b, 2, 0, 1, nullptr), elsewhere + 64 + 20);
    EXPECT_EQ(ka_p2p_user_param_attach(b, nullptr, 192), ka_err_argument);

    // The check walks the kernels' first sections through the data; a kernel without a check of its own is 2.
    EXPECT_EQ(ka_p2p_check_user_param(p.h, 188, b, b + 72), ka_err_data);
    for (ka_p2p_kernel_id id : ids)
        p.h->kernels[id].ops.check_fragment_param = check_marker;
    checked.clear();
    EXPECT_EQ(ka_p2p_check_user_param(p.h, 188, b, b + 72), ka_err_none);
    // These are the three sections of fragment 0; this call does not visit fragments 1 and 2.
    EXPECT_EQ(checked, (std::vector<const void *>{b + 72, b + 92, b + 112}));
    // A block without kernels has nothing to check.
    std::vector<uint8_t> empty(24, 0);
    ASSERT_EQ(ka_p2p_user_param_layout(empty.data(), nullptr, 0, 1), ka_err_none);
    // An empty block is reported as corrupted, not as a success.
    EXPECT_EQ(ka_p2p_check_user_param(p.h, 188, empty.data(), nullptr), ka_err_corrupted);
}

TEST(P2pFragmentDescriptors, RoutingRequestWithoutAKeyIsRefused)
{
    parsed_handle p(p2p_param_buffer({}));
    ka_p2p_fragment_desc_table table{};
    const int request = 1;
    // A request needs a key beside it. With neither given, the call returns what the default
    // function returns.
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_ctx(p.h, 189, 2, &request, nullptr, &table), ka_err_unsupported);
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_ctx(p.h, 189, 2, nullptr, nullptr, &table),
              ka_p2p_get_fragment_descriptors_default(p.h, 189, 2, &table));
    EXPECT_EQ(ka_p2p_get_fragment_descriptors_ctx(p.h, 189, 11, nullptr, nullptr, &table), ka_err_argument);
}

TEST(P2pStripes, InputSystemStripes)
{
    p2p_param_buffer buffer({{51918}});
    buffer.set_u32(51918, 11916, 4000);
    buffer.set_u32(51918, 11920, 3000);
    parsed_handle p(buffer, 3);
    // Ten entries each, so a count of eleven has to be refused before a stripe is written.
    ka_p2p_fragment_desc in[10], bayer[10], yuv[10];
    ASSERT_EQ(ka_p2p_calculate_isl_fragments(p.h, 2, in, bayer, yuv), ka_err_none);
    // Stripe 1 starts at 2048 and takes the remaining 4000 - 2048 = 1952 columns. Stripe 0 runs 64
    // columns past that start, 2048 + 64 = 2112, so the two overlap.
    EXPECT_EQ(in[0].width, 2112);
    EXPECT_EQ(in[0].x, 0);
    EXPECT_EQ(in[1].width, 1952);
    EXPECT_EQ(in[1].x, 2048);
    EXPECT_EQ(in[1].height, 3000);

    // With starts at multiples of 64, five stripes of a 300-column image begin at 0 to 256 and
    // leave 44 columns for the last. A sixth would begin at 320, past the edge.
    struct
    {
        uint32_t width;
        uint32_t fragments;
        ka_err status;
    } cases[] = {
        {300, 5, ka_err_none}, {300, 6, ka_err_argument}, {4000, 0, ka_err_argument}, {4000, 11, ka_err_argument}};
    for (const auto &c : cases)
    {
        buffer.set_u32(51918, 11916, c.width);
        parsed_handle q(buffer, 3);
        EXPECT_EQ(ka_p2p_calculate_isl_fragments(q.h, c.fragments, in, bayer, yuv), c.status)
            << c.width << " / " << c.fragments;
    }
    parsed_handle none(p2p_param_buffer({}), 3);
    EXPECT_EQ(ka_p2p_calculate_isl_fragments(none.h, 2, in, bayer, yuv), ka_err_corrupted);
    // The buffer still holds width 4000, which two stripes cover on platform 3, so the refusal
    // comes from the platform alone.
    parsed_handle zeb6(buffer);
    EXPECT_EQ(ka_p2p_calculate_isl_fragments(zeb6.h, 2, in, bayer, yuv), ka_err_unsupported);
}

TEST(P2pStripes, PostGdcStripes)
{
    p2p_param_buffer buffer({{55837}});
    buffer.set_u32(55837, 6232, 2000);
    buffer.set_u32(55837, 6236, 1500);
    buffer.set_u32(55837, 6248, 1); // both sizes are kept halved
    buffer.set_u32(55837, 6252, 1);
    parsed_handle p(buffer, 3);
    ka_p2p_fragment_desc gdc[10], main[10];
    // The null output between gdc and main is accepted, while a null gdc is refused below.
    ASSERT_EQ(ka_p2p_calculate_postgdc_fragments(p.h, 3, gdc, nullptr, main), ka_err_none);
    // The stored 2000 x 1500 doubles to 4000 x 3000. Two stripes of 1408 leave 4000 - 2816 = 1184
    // for the last, and these stripes do not overlap.
    const uint16_t widths[3] = {1408, 1408, 1184};
    for (uint32_t f = 0; f < 3; ++f)
    {
        EXPECT_EQ(gdc[f].width, widths[f]) << f;
        EXPECT_EQ(gdc[f].x, 1408 * f) << f;
        EXPECT_EQ(gdc[f].height, 3000) << f;
        EXPECT_EQ(main[f].width, widths[f]) << f;
    }
    parsed_handle none(p2p_param_buffer({}), 3);
    // A missing record gives ka_err_argument here but ka_err_corrupted for the input system
    // stripes.
    EXPECT_EQ(ka_p2p_calculate_postgdc_fragments(none.h, 3, gdc), ka_err_argument);
    EXPECT_EQ(ka_p2p_calculate_postgdc_fragments(p.h, 3, nullptr), ka_err_argument);
}

TEST(P2pStripes, PreGdcStripes)
{
    parsed_handle p(p2p_param_buffer({}), 3);
    ka_p2p_fragment_desc in[10], out[10];
    // This has to run on the fresh handle: once a good call has set pregdc_valid, a refused call
    // could not be seen to leave it at 0.
    ASSERT_EQ(ka_p2p_calculate_pregdc_fragments(p.h, 11, 4000, 3000, 8, 8, in, out), ka_err_argument);
    EXPECT_EQ(p.h->pregdc_valid, 0);
    ASSERT_EQ(ka_p2p_calculate_pregdc_fragments(p.h, 2, 4000, 3000, 8, 16, in, out), ka_err_none);
    EXPECT_EQ(p.h->pregdc_valid, 1);
    // Output vectors of 64, input vectors of 128 pixels and a 128-pixel margin.
    EXPECT_EQ(out[0].width, 2048);
    EXPECT_EQ(out[1].width, 1952);
    EXPECT_EQ(out[1].x, 2048);
    EXPECT_EQ(in[0].x, 0);
    EXPECT_EQ(in[0].width, 2048 + 128);
    EXPECT_EQ(in[1].x, 2048 - 128);
    EXPECT_EQ(in[1].width, 4000 - 1920);
    // An offset tells where the output stripe starts inside its input stripe: 2048 - 1920 = 128
    // for stripe 1, and 0 for stripe 0, which has no margin on its left.
    EXPECT_EQ(p.h->pregdc_offsets[0], 0u);
    EXPECT_EQ(p.h->pregdc_offsets[1], 128u);
    // The last stripe would have no columns; zero or oversized bits per pixel are refused before any division.
    EXPECT_EQ(ka_p2p_calculate_pregdc_fragments(p.h, 10, 1000, 100, 8, 8, in, out), ka_err_argument);
    EXPECT_EQ(ka_p2p_calculate_pregdc_fragments(p.h, 2, 4000, 3000, 0, 8, in, out), ka_err_argument);
    EXPECT_EQ(ka_p2p_calculate_pregdc_fragments(p.h, 2, 4000, 3000, 8, 513, in, out), ka_err_argument);
}

} // namespace
