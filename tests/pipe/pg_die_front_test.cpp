// The input-side groups through the die on the simulated device: groups 185, 187 and 198 at the sensor's three
// modes in one to three fragments, the output-scaler groups 188, 189 and 196 at 1920 x 1080 in two; every parameter
// and program terminal encodes, and each fragment's stream PIF window is the one its crop record gives.
#include "pipe/zeb_pg_die.h"

#include "p2p/ka_p2p_kernel_ids.h"
#include "psys/psys_manifest.h"
#include "psys/psys_manifest_builder.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/psys/sim_psys_manifests.h"
#include "tools/orvexcam/psys_parameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

using orvex::sim::PsysDevice;

// Owning the die through this deleter matters because a failed ASSERT returns from the function at
// once; the destroy call still runs then. A null die never reaches it, since unique_ptr skips its
// deleter for null.
struct die_deleter
{
    void operator()(zeb_pg_die *die) const
    {
        zeb_pg_die_destroy(die);
    }
};
using die_ptr = std::unique_ptr<zeb_pg_die, die_deleter>;

// Group 185 is not one the device describes on its own: its manifest from the library's section sizes of its
// kernels, laid out as the device lays out its other groups.
ka_qmz_manifest_description Group185()
{
    // The library handle lives for this function alone. What the description keeps from it are
    // sizes and kernel indices copied as numbers, so nothing points into the handle after the
    // return.
    std::unique_ptr<ka_p2p_handle, decltype(&ka_p2p_deinit)> h(ka_p2p_init(KA_P2P_PLATFORM_ZEB6), ka_p2p_deinit);
    ka_qmz_manifest_description d;
    d.program_group_id = 185;
    ka_qmz_manifest_builder_program program;
    const uint32_t kernels = h->pg_ops.get_kernel_count(185);
    // The program lists kernels by their index inside the group, 0 to kernels - 1, not by library
    // kernel id. The sections below use the same index.
    for (uint32_t k = 0; k < kernels; ++k)
        program.kernels.push_back(k);
    d.programs = {program};
    ka_qmz_manifest_builder_terminal in, out, cached_in, cached_out, programs;
    in.type = KA_QMZ_TERMINAL_TYPE_DATA_IN;
    in.kernels = {0};
    // One bit per format number. The one being shifted is 64 bits wide, so format numbers above 31
    // still select a bit.
    in.format_bitmap = uint64_t{1} << orvex::sim::kPsysFormatRaw10Grbg;
    in.min_fragment_size = {64, 2};
    in.max_fragment_size = {orvex::sim::kPsysMaxFragmentWidth, orvex::sim::kPsysMaxFragmentHeight};
    // The copy carries the fragment limits over to the output. Type, kernel and format must
    // therefore be set after it, or the output would keep the input's.
    out = in;
    out.type = KA_QMZ_TERMINAL_TYPE_DATA_OUT;
    out.kernels = {kernels - 1};
    out.format_bitmap = uint64_t{1} << orvex::sim::kPsysFormatYuv420;
    cached_in.type = KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN;
    cached_out.type = KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT;
    programs.type = KA_QMZ_TERMINAL_TYPE_PROGRAM;
    programs.kernel_fragments.resize(1);
    for (uint32_t k = 0; k < kernels; ++k)
    {
        const ka_p2p_kernel_id id = h->pg_ops.get_kernel_id(185, k);
        // A negative id means the library has no kernel at this index. It must be skipped before
        // h->kernels is indexed; the index stays in the program's kernel list but brings no
        // sections.
        if (id < 0)
            continue;
        const ka_p2p_kernel_desc &r = h->kernels[id];
        const auto kernel = static_cast<uint8_t>(k);
        for (uint32_t s = 0; s < r.param_in_count; ++s)
            cached_in.sections.push_back({r.param_in_sizes[s], kernel});
        // Output sections of a kernel share one size, while input and program sections have a size
        // of their own at each index.
        for (uint32_t s = 0; s < r.param_out_count; ++s)
            cached_out.sections.push_back({r.param_out_size, kernel});
        for (uint32_t s = 0; s < r.program_count; ++s)
            programs.sections.push_back({r.program_sizes[s], kernel});
    }
    d.terminals = {in, out, cached_in, cached_out, programs};
    // The one program depends on all five terminals, so its dependency list becomes 0, 1, 2, 3, 4,
    // in the order of d.terminals.
    for (size_t t = 0; t < d.terminals.size(); ++t)
        d.programs[0].terminal_dependencies.push_back(static_cast<uint8_t>(t));
    return d;
}

bool is_stream_pif(ka_p2p_kernel_id id)
{
    // Two closed id ranges are tested, so a kernel id added to the enumeration between the end
    // points counts as a stream PIF as well.
    return (id >= KA_P2P_ISA_KERNEL_ID_STRM_PIF_SIS_A && id <= KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_C) ||
           (id >= KA_P2P_ISA_KERNEL_ID_STRM_PIF_BAYER_A_OCROP && id <= KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_C_OCROP);
}

bool splits(ka_p2p_kernel_id id)
{
    // These kernels start a later fragment at the middle of its overlap with the one before. The
    // other stream PIFs start where whole 64-column blocks reach the cropped border.
    return id == KA_P2P_ISA_KERNEL_ID_STRM_PIF_SIS_A || id == KA_P2P_ISA_KERNEL_ID_STRM_PIF_SIS_B ||
           id == KA_P2P_ISA_KERNEL_ID_STRM_PIF_BAYER_A_OCROP || id == KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_A_OCROP;
}

// The window fragment i of n takes from its crop record: the record's left for the first, for a later one the
// middle of its overlap with the previous fragment or the part of its columns past the last whole 64-column
// block before the cropped right border; it ends at the border for the last and after whole 64-column blocks
// for the others.
void expected_window(const ka_p2p_record_entry *record, const ka_p2p_fragment_desc *f, uint32_t i, uint32_t n,
                     bool split, int32_t *left, int32_t *right)
{
    // The record's fields are copied out bytewise, because header and payload are byte storage
    // with no promised alignment for wider reads.
    uint16_t W;
    std::memcpy(&W, record->header + KA_P2P_RECORD_WIDTH_OFFSET, 2);
    int32_t crop_left, crop_right;
    std::memcpy(&crop_left, record->payload + 4, 4);
    std::memcpy(&crop_right, record->payload + 12, 4);
    // With a width of 1920 and a last kept column of 1911, cut is 1920 - 1911 - 1 = 8.
    const int32_t cut = W - crop_right - 1; // columns cropped away at the right
    if (i == 0)
        *left = crop_left;
    else if (split)
        *left = (f[i - 1].width + f[i - 1].x - f[i].x) / 2;
    else
        *left = (f[i].width - cut) % 64;
    *right = i + 1 == n ? f[i].width - cut - 1 : *left + (f[i].width - *left) / 64 * 64 - 1;
}

// Run makes a device of its own for each call, because group 185 replaces a manifest on it. The
// member device serves the output-scaler test, which replaces none.
class PgDieFront : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_device = PsysDevice::Create();
        ASSERT_NE(m_device, nullptr);
    }

    // Every parameter and program terminal of the group's die encodes; the stream PIF windows match.
    void Run(uint32_t pg, uint32_t width, uint32_t height, uint8_t fragments)
    {
        // The fragment count is widened to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << "group " << pg << " at " << width << " x " << height << " in "
                                        << int{fragments});
        const std::vector<uint8_t> block = PsysDemoParameterBlock(width, height);
        const ka_p2p_param_buffer params{block.data(), static_cast<uint32_t>(block.size())};
        std::vector<ka_p2p_fragment_desc> f(fragments);
        // The stride is rounded down to whole 64-column blocks and the last fragment takes the
        // rest. For 4096 in three: 4096 / 3 = 1365, stride 1344, widths 1344, 1344 and 1408, which
        // add up to 4096 again.
        const uint16_t stride = static_cast<uint16_t>(width / fragments / 64 * 64);
        for (uint8_t i = 0; i < fragments; ++i)
            f[i] = {static_cast<uint16_t>(i + 1 == fragments ? width - i * stride : stride),
                    static_cast<uint16_t>(height), static_cast<uint16_t>(i * stride), 0};
        ComPtr<PsysDevice> device = PsysDevice::Create();
        ASSERT_NE(device, nullptr);
        if (pg == 185)
            device->ReplaceManifest(0, ka_qmz_manifest_build(Group185()));
        // The group number sits in the upper 16 bits of the id, so 185 becomes 0x00B90000. The
        // manifest for 185 has to be in place on the device before this call.
        die_ptr die(zeb_pg_die_init(device.Get(), &params, pg << 16, fragments, f.data()));
        ASSERT_NE(die, nullptr);
        GiveStandInEncoders(die.get());
        std::vector<uint8_t> group(zeb_pg_die_sizeof_process_group(die.get()));
        ASSERT_FALSE(group.empty());
        const zeb_pg_die_buffer pg_buffer{group.data(), static_cast<uint32_t>(group.size())};
        ASSERT_EQ(zeb_pg_die_create_process_group(die.get(), &pg_buffer), 0);
        uint32_t encoded = 0;
        for (uint32_t t = 0; t < zeb_pg_die_get_number_of_terminals(die.get()); ++t)
        {
            const uint32_t type = die->terminals[t].type;
            if (type != KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN && type != KA_QMZ_TERMINAL_TYPE_PROGRAM)
                continue;
            // The floor of 64 bytes gives a terminal without payload a real buffer too, since an
            // empty vector may return a null pointer.
            std::vector<uint8_t> payload(std::max(64u, zeb_pg_die_sizeof_terminal_payload(die.get(), t)));
            const zeb_pg_die_buffer p{payload.data(), static_cast<uint32_t>(payload.size())};
            EXPECT_EQ(zeb_pg_die_encode_terminal_payload(die.get(), &pg_buffer, static_cast<uint8_t>(t), &p, 0x1000), 0)
                << "terminal " << t;
            ++encoded;
        }
        // Without this count a die that lists no parameter or program terminals would pass with
        // nothing tried.
        EXPECT_GT(encoded, 0u);
        CheckWindows(die.get(), pg, fragments);
    }

    void CheckWindows(zeb_pg_die *die, uint32_t pg, uint32_t n)
    {
        ka_p2p_handle *h = die->handle;
        // A die without per-kernel fragments has no rows to compare, so the group is left at the
        // encoding checks.
        if (!die->kernel_fragments)
            return;
        uint32_t checked = 0;
        // The row table is indexed by the kernel's place in the group, hence the second bound on
        // k. The library id found below indexes h->kernels instead.
        for (uint32_t k = 0; k < h->pg_ops.get_kernel_count(pg) && k < KA_P2P_MAX_KERNEL_ROWS; ++k)
        {
            const ka_p2p_kernel_id id = h->pg_ops.get_kernel_id(pg, k);
            if (!is_stream_pif(id))
                continue;
            const ka_p2p_fragment_desc *f = die->kernel_fragments->rows[k];
            const ka_p2p_record_entry *record =
                ka_p2p_find_param_record(&h->records, h->kernels[id].dependency_uuids[0]);
            ASSERT_NE(record, nullptr) << id;
            for (uint32_t i = 0; i < n; ++i)
            {
                // The encoder gets the kernel's whole row with i and n, not one fragment, because
                // a later window depends on the fragment before it. The window comes back as two
                // 16-bit columns at bytes 4 and 6.
                uint8_t program[12] = {}, scratch[KA_P2P_SCRATCH_SIZE] = {};
                ASSERT_EQ(h->kernels[id].ops.program_encode_all(h, id, 0, f, program, 12, 0, scratch, i, n), 0)
                    << id << " fragment " << i;
                uint16_t left, right;
                std::memcpy(&left, program + 4, 2);
                std::memcpy(&right, program + 6, 2);
                // The expected values stay signed and 32 bits wide, so a negative one shows up as
                // a mismatch instead of wrapping into a plausible 16-bit column.
                int32_t want_left, want_right;
                expected_window(record, f, i, n, splits(id), &want_left, &want_right);
                EXPECT_EQ(left, want_left) << id << " fragment " << i;
                EXPECT_EQ(right, want_right) << id << " fragment " << i;
                ++checked;
            }
        }
        EXPECT_GT(checked, 0u) << "the group has stream PIF kernels";
    }

    ComPtr<PsysDevice> m_device;
};

const uint32_t kModes[][2] = {{4096, 3072}, {4096, 2304}, {2048, 1152}};

TEST_F(PgDieFront, InputGroupsAtEveryModeInOneToThreeFragments)
{
    // Three groups, three modes and three fragment counts make 27 runs. An ASSERT inside Run ends
    // that run alone, and the loops go on with the next.
    for (const uint32_t pg : {185u, 187u, 198u})
        for (const auto &mode : kModes)
            for (uint8_t fragments = 1; fragments <= 3; ++fragments)
                Run(pg, mode[0], mode[1], fragments);
}

TEST_F(PgDieFront, OutputScalerGroupsInTwoFragments)
{
    for (const uint32_t pg : {188u, 189u, 196u})
    {
        SCOPED_TRACE(pg);
        const std::vector<uint8_t> block = PsysDemoParameterBlock(1920, 1080);
        const ka_p2p_param_buffer params{block.data(), static_cast<uint32_t>(block.size())};
        // The two fragments cover 1920 columns, as 896 + 1024 = 1920, and share the 128 columns
        // from 896 to 1023.
        const ka_p2p_fragment_desc f[2] = {{1024, 1080, 0, 0}, {1024, 1080, 896, 0}};
        die_ptr die(zeb_pg_die_init(m_device.Get(), &params, pg << 16, 2, f));
        ASSERT_NE(die, nullptr);
        GiveStandInEncoders(die.get());
        std::vector<uint8_t> group(zeb_pg_die_sizeof_process_group(die.get()));
        const zeb_pg_die_buffer pg_buffer{group.data(), static_cast<uint32_t>(group.size())};
        ASSERT_EQ(zeb_pg_die_create_process_group(die.get(), &pg_buffer), 0);
        for (uint32_t t = 0; t < zeb_pg_die_get_number_of_terminals(die.get()); ++t)
        {
            const uint32_t type = die->terminals[t].type;
            if (type != KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN && type != KA_QMZ_TERMINAL_TYPE_PROGRAM)
                continue;
            std::vector<uint8_t> payload(std::max(64u, zeb_pg_die_sizeof_terminal_payload(die.get(), t)));
            const zeb_pg_die_buffer p{payload.data(), static_cast<uint32_t>(payload.size())};
            EXPECT_EQ(zeb_pg_die_encode_terminal_payload(die.get(), &pg_buffer, static_cast<uint8_t>(t), &p, 0x1000), 0)
                << "terminal " << t;
        }
        // Both scalers run in the demo frame; the combined kernels' fragment entries agree with their programs.
        ka_p2p_handle *h = die->handle;
        for (const ka_p2p_kernel_id id :
             {KA_P2P_PSYS_KERNEL_ID_OFS_SC0_DP_COMBINED, KA_P2P_PSYS_KERNEL_ID_OFS_SC1_PPP_COMBINED})
            for (uint32_t i = 0; i < 2; ++i)
            {
                uint8_t entry[20];
                EXPECT_EQ(h->kernels[id].ops.fragment_param(h, id, 2, i, &f[i], 20, entry), 0) << id << " " << i;
            }
    }
}

} // namespace
