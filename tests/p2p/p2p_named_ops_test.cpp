// The kernels' operations called by their own names: each gives, byte for byte and status for status, what the
// engine of its family gives for its kernel on the same parameters, and the kernel's record points at it.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_grid.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p/kernels/ka_p2p_ofs_ofa.h"
#include "p2p/kernels/ka_p2p_pixelformatter.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// Every parameter slot holds a payload of its exact size and random bytes.
struct random_params
{
    // Owns the bytes that the table's raw pointers refer to. Decoders in these tests write through
    // those pointers, so comparing this member between two objects shows what a decoder changed,
    // including a stray write into another kernel's slot.
    std::vector<std::vector<uint8_t>> payloads;
    // Holds addresses inside `payloads`, never bytes of its own. A plain copy of the table
    // therefore still reads and writes this object's buffers and must not outlive it.
    ka_p2p_param_table table{};

    // The seed fixes all the content: `std::mt19937` gives the same sequence for the same seed, so
    // a failure repeats on the next run. Two objects of one seed start out equal, which the
    // decoder comparisons rely on, while objects of different seeds differ.
    explicit random_params(uint32_t seed)
    {
        std::mt19937 random(seed);
        payloads.resize(KA_P2P_N_PARAM_SLOTS);
        for (uint32_t s = 0; s < KA_P2P_N_PARAM_SLOTS; ++s)
        {
            // Each buffer is four bytes longer than the slot's payload size, so a slot whose size
            // is 0 still has a non-null address. The tail is random too and takes part in
            // comparisons of `payloads`, so a decoder that runs up to four bytes past the payload
            // shows up as a difference.
            payloads[s].resize(ka_p2p_slot_payload_size(s) + 4);
            for (uint8_t &b : payloads[s])
                b = static_cast<uint8_t>(random());
            // The address is taken after the inner resize, because growing the vector may move its
            // bytes.
            table.slots[s] = payloads[s].data();
        }
    }
    // Copies the bytes and then points the new table at the new bytes. The implicit copy would
    // keep the other object's addresses, and two decoders meant to write into separate copies
    // would then write into one shared buffer. The slot pointers are rebuilt from the payloads, so
    // a slot set to null in the source is filled again in the copy; null a slot after copying, not
    // before.
    random_params(const random_params &other) : payloads(other.payloads)
    {
        for (uint32_t s = 0; s < KA_P2P_N_PARAM_SLOTS; ++s)
            table.slots[s] = payloads[s].data();
    }
};

// Encodes a section twice, by name and by the engine, into destinations of the same prefill.
template <typename Named, typename Engine>
void expect_same(Named named, Engine engine, uint32_t size, const std::string &what)
{
    // Both buffers start from the same fill, so bytes that neither side touches compare equal, and
    // bytes that one side alone touches do not, unless it writes 0x5A. For a size of 4, a routine
    // that writes 01 02 leaves 01 02 5A 5A, which differs from the 01 02 00 00 of one that also
    // clears the rest.
    std::vector<uint8_t> a(size, 0x5A), b(size, 0x5A);
    const ka_err by_name = named(a.data());
    const ka_err by_engine = engine(b.data());
    // Equal refusals pass here: if both sides return the same error and leave the buffers alone,
    // both checks hold. Tests that need proof of an actual encoding add a check of their own for
    // success or for changed bytes.
    EXPECT_EQ(by_name, by_engine) << what;
    EXPECT_EQ(a, b) << what;
}

// Builds a kernel's record by value from its row, starting from a value-initialised struct.
// Callers compare the function pointers in `ops` with the named functions, or call through them as
// the reference side of a comparison.
ka_p2p_kernel_desc record_of(ka_p2p_kernel_id id)
{
    ka_p2p_kernel_desc record{};
    ka_p2p_desc_init_row(id, &record);
    return record;
}

} // namespace

// Walks the param-in sections that each kernel's module lists and encodes each one both ways, then
// compares the range checks on the kernel's own slot. Random payloads may pass or fail a range
// check; either way the two sides have to agree on status and bytes.
TEST(P2pNamedOps, ModuleKernelsEncodeAndCheckAsTheirRows)
{
    using encoder = ka_err (*)(const ka_p2p_param_table *, uint32_t, void *, uint32_t);
    using checker = ka_err (*)(const uint8_t *);
    // Each row ties a named encoder and a named check to the kernel id that the engine is asked
    // for. A wrong id in a row compares two different kernels, so all three entries have to belong
    // together.
    const struct
    {
        encoder encode;
        checker check;
        ka_p2p_kernel_id id;
    } cases[] = {
        {ka_p2p_wba_param_in_encode, ka_p2p_wba_check_params, KA_P2P_PSYS_KERNEL_ID_WBA_WBA},
        {ka_p2p_tnr5_param_in_encode, ka_p2p_tnr5_check_params, KA_P2P_PSYS_KERNEL_ID_TNR5},
        {ka_p2p_xnr4_still_param_in_encode, ka_p2p_xnr4_still_check_params, KA_P2P_PSYS_KERNEL_ID_XNR4_STILL},
        {ka_p2p_csc2_param_in_encode, ka_p2p_csc2_check_params, KA_P2P_PSYS_KERNEL_ID_CSC2},
        {ka_p2p_rynr_vcud_param_in_encode, ka_p2p_rynr_vcud_check_params, KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD},
        {ka_p2p_hdr_sqrtcomp_3_param_in_encode, ka_p2p_hdr_sqrtcomp_3_check_params,
         KA_P2P_PSYS_KERNEL_ID_HDR_SQRTCOMP_3},
    };
    for (uint32_t seed : {1u, 2u})
    {
        random_params p(seed);
        for (const auto &c : cases)
        {
            // The check is fatal because the loop below reads through the pointer.
            const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(c.id);
            ASSERT_NE(m, nullptr) << c.id;
            uint32_t sections = 0;
            for (uint32_t l = 0; l < m->section_count; ++l)
            {
                const ka_p2p_section_layout &layout = m->sections[l];
                // A module lists sections of several kinds together, so the list index `l` is not
                // the section number. The encoders are given `layout.section`, and sections of
                // other kinds are skipped because a param-in encoder does not serve them.
                if (layout.kind != KA_P2P_SECTION_PARAM_IN)
                    continue;
                ++sections;
                expect_same([&](void *d) { return c.encode(&p.table, layout.section, d, layout.size); },
                            [&](void *d) {
                                return ka_p2p_module_param_in_encode(&p.table, c.id, layout.section, d, layout.size);
                            },
                            layout.size, std::to_string(c.id) + " section " + std::to_string(layout.section));
            }
            // Without this count, a module whose list holds no param-in section would pass with
            // nothing compared.
            EXPECT_GT(sections, 0u) << c.id;
            // The slot is signed and a negative value stands for no slot, so it is tested before
            // it is used as an index.
            const int32_t slot = ka_p2p_module_slot(m, c.id);
            if (c.check && slot >= 0)
            {
                EXPECT_EQ(c.check(p.table.slots[slot]), ka_p2p_module_check_params(c.id, p.table.slots[slot])) << c.id;
            }
        }
    }
}

// The section sizes of these kernels come from a function of the parameters rather than from a
// fixed layout, so the size functions are compared first and their answer then sizes the buffers.
// Section numbers 0 to 3 are tried for each member.
TEST(P2pNamedOps, DefectPixelMembersEncodeAsTheFamilysOperations)
{
    random_params p(9);
    const struct
    {
        ka_err (*encode)(const ka_p2p_param_table *, uint32_t, void *, uint32_t);
        uint32_t (*section_size)(const ka_p2p_param_table *, uint32_t);
        ka_p2p_kernel_id id;
    } cases[] = {
        {ka_p2p_dpc_1_0_param_in_encode, ka_p2p_dpc_1_0_param_in_section_size, KA_P2P_ISYS_KERNEL_ID_DPC_1_0},
        {ka_p2p_dpc_1_0_1_param_in_encode, ka_p2p_dpc_1_0_1_param_in_section_size, KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1},
    };
    uint32_t encoded = 0;
    for (const auto &c : cases)
        for (uint32_t s = 0; s < 4; ++s)
        {
            const uint32_t size = c.section_size(&p.table, s);
            EXPECT_EQ(size, ka_p2p_dpc_1_0_module_param_in_section_size(&p.table, c.id, s)) << c.id;
            // A size of zero means that the section is not there for these parameters; there is
            // nothing to encode, and the sizes have already been found equal.
            if (size == 0)
                continue;
            ++encoded;
            expect_same([&](void *d) { return c.encode(&p.table, s, d, size); },
                        [&](void *d) { return ka_p2p_dpc_1_0_module_param_in_encode(&p.table, c.id, s, d, size); },
                        size, std::to_string(c.id) + " section " + std::to_string(s));
        }
    // Two members with four section numbers each give eight tries. At least four of them have to
    // reach the encoders, so the test cannot pass by skipping them all.
    EXPECT_GE(encoded, 4u);
}

// Compares each named encoder with the generic record encoder, which is driven by the kernel's
// description object. Section count and sizes are read from that description, so a section added
// to it is covered without a change here.
TEST(P2pNamedOps, RecordKernelsEncodeAsTheirDescriptions)
{
    using encoder = ka_err (*)(const ka_p2p_param_table *, uint32_t, void *, uint32_t);
    const struct
    {
        encoder encode;
        const ka_p2p_record_kernel *kernel;
    } cases[] = {
        {ka_p2p_b2i_dm_1_0_param_in_encode, &ka_p2p_b2i_dm_1_0_kernel},
        {ka_p2p_gd_dpc_2_1_param_in_encode, &ka_p2p_gd_dpc_2_1_kernel},
        {ka_p2p_xnr_v5_2_lf_param_in_encode, &ka_p2p_xnr_v5_2_lf_kernel},
        {ka_p2p_rynr_bnlm_v3_2_param_in_encode, &ka_p2p_rynr_bnlm_v3_2_kernel},
    };
    random_params p(3);
    for (const auto &c : cases)
    {
        ASSERT_GT(c.kernel->param_in_count, 0u);
        // One past the last section as well: both refuse it alike.
        for (uint32_t s = 0; s <= c.kernel->param_in_count; ++s)
        {
            // The size of the extra round cannot come from the description, since `param_in` has
            // no entry at that index. With a count of 3, `s` runs from 0 to 3, and `s` = 3 takes
            // the stand-by size 4 instead of reading `param_in[3]`.
            const uint32_t size = s < c.kernel->param_in_count ? c.kernel->param_in[s].size : 4;
            expect_same([&](void *d) { return c.encode(&p.table, s, d, size); },
                        [&](void *d) { return ka_p2p_record_kernel_param_in_encode(*c.kernel, &p.table, s, d, size); },
                        size, "section " + std::to_string(s));
        }
    }
}

// Compares whole descriptors, one filled by the kernel's own initialiser and one by its row. The
// comparison is of raw bytes, so it covers the function pointers and sizes together, and a field
// added to the struct is included automatically.
TEST(P2pNamedOps, DescriptorInitialisersWriteTheirRows)
{
    const struct
    {
        void (*init)(ka_p2p_kernel_desc *);
        ka_p2p_kernel_id id;
    } cases[] = {
        {ka_p2p_desc_init_wba_4ppc, KA_P2P_ISYS_KERNEL_ID_WBA_4PPC},
        {ka_p2p_desc_init_espa_1_1_psa_h, KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_H},
        {ka_p2p_desc_init_ds_1_0_1, KA_P2P_ISYS_KERNEL_ID_DS_1_0_1},
        {ka_p2p_b2i_dm_1_0_init_descriptor, KA_P2P_PSYS_KERNEL_ID_B2I_DM_1_0},
        {ka_p2p_xnr_v5_2_se_mf_init_descriptor, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_MF},
        {ka_p2p_gdc5_init_descriptor, KA_P2P_ISYS_KERNEL_ID_GDC5},
    };
    for (const auto &c : cases)
    {
        // Value-initialised like the one in `record_of`, so that fields which neither initialiser
        // sets are equal on both sides.
        ka_p2p_kernel_desc by_name{};
        c.init(&by_name);
        const ka_p2p_kernel_desc by_row = record_of(c.id);
        EXPECT_EQ(std::memcmp(&by_name, &by_row, sizeof by_name), 0) << c.id;
        // Two descriptors that were both left empty would compare equal, so the kernel must also
        // have at least one param-in or program section.
        EXPECT_GT(by_name.param_in_count + by_name.program_count, 0) << c.id;
    }
}

// Checks two things for each kernel: its record holds the very functions that carry the kernel's
// name, and those functions give what the registered-kernel engine gives. The record is read first
// because its section count and sizes drive the encoding loop.
TEST(P2pNamedOps, TableKernelsRecordsTakeTheNamedOperations)
{
    using has = bool (*)(const ka_p2p_param_table *, ka_p2p_kernel_id);
    using enabled = bool (*)(const ka_p2p_param_table *);
    using encoder = ka_err (*)(const ka_p2p_param_table *, uint32_t, void *, uint32_t);
    const struct
    {
        has has_params;
        enabled is_enabled;
        encoder encode;
        ka_p2p_kernel_id id;
        // The parameter slot whose absence must make `has_params` answer false. It is written out
        // here rather than read from the row, so the row is not used to verify itself.
        uint32_t slot;
    } cases[] = {
        {ka_p2p_wba_4ppc_has_params, ka_p2p_wba_4ppc_is_enabled, ka_p2p_wba_4ppc_param_in_encode,
         KA_P2P_ISYS_KERNEL_ID_WBA_4PPC, 0},
        {ka_p2p_sis_1_0_b_has_params, ka_p2p_sis_1_0_b_is_enabled, ka_p2p_sis_1_0_b_param_in_encode,
         KA_P2P_ISA_KERNEL_ID_SIS_1_0_B, 117},
        {ka_p2p_vcsc_2_0_has_params, ka_p2p_vcsc_2_0_is_enabled, ka_p2p_vcsc_2_0_param_in_encode,
         KA_P2P_PSYS_KERNEL_ID_VCSC2_0, 20},
        {ka_p2p_rgbir_has_params, ka_p2p_rgbir_is_enabled, ka_p2p_rgbir_param_in_encode, KA_P2P_ISA_KERNEL_ID_RGBIR,
         165},
        {ka_p2p_md_1_0_has_params, ka_p2p_md_1_0_is_enabled, ka_p2p_md_1_0_param_in_encode, KA_P2P_ISA_KERNEL_ID_MD_1_0,
         167},
        {ka_p2p_dol_has_params, ka_p2p_dol_is_enabled, ka_p2p_dol_param_in_encode, KA_P2P_ISA_KERNEL_ID_DOL, 164},
    };
    for (uint32_t seed : {4u, 5u})
    {
        random_params p(seed);
        for (const auto &c : cases)
        {
            const ka_p2p_kernel_desc record = record_of(c.id);
            // Compares addresses, not results. A different function with the same behaviour would
            // fail here, although it would pass the byte comparison below.
            EXPECT_EQ(record.ops.has_params, c.has_params) << c.id;
            EXPECT_EQ(record.ops.is_enabled, c.is_enabled) << c.id;
            EXPECT_EQ(record.ops.param_in_encode, c.encode) << c.id;
            const ka_p2p_registered_kernel *row = ka_p2p_find_registered_kernel(c.id);
            // Fatal, since `*row` is dereferenced from the next line on.
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(c.is_enabled(&p.table), ka_p2p_registered_is_enabled(&p.table, *row)) << c.id;
            // Runs one step past the last section, with size 4 for the extra step because
            // `param_in_sizes` holds no size for it. Both sides have to answer a section number
            // that is out of range in the same way.
            for (uint32_t s = 0; s <= record.param_in_count; ++s)
            {
                const uint32_t size = s < record.param_in_count ? record.param_in_sizes[s] : 4;
                expect_same([&](void *d) { return c.encode(&p.table, s, d, size); },
                            [&](void *d) { return ka_p2p_registered_param_in_encode(&p.table, *row, s, d, size); },
                            size, std::to_string(c.id) + " section " + std::to_string(s));
            }
            EXPECT_TRUE(c.has_params(&p.table, c.id)) << c.id;
            // The copy shares the payload bytes but has its own pointers, so nulling one slot
            // leaves `p.table` complete for the rows that follow. For VCSC2_0, for example, slot
            // 20 is cleared and the answer has to turn from true to false.
            ka_p2p_param_table without = p.table;
            without.slots[c.slot] = nullptr;
            EXPECT_FALSE(c.has_params(&without, c.id)) << c.id;
        }
    }
    // The other instances of a family keep the copies of their rows.
    EXPECT_NE(record_of(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_SIS_A).ops.param_in_encode, ka_p2p_espa_1_1_param_in_encode);
    // The counterpart of the line above: this instance's record holds the function that bears its
    // full name, while SIS_A must not hold the family's plain one.
    EXPECT_EQ(record_of(KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_H).ops.param_in_encode,
              ka_p2p_espa_1_1_psa_h_param_in_encode);
}

// Tests pack and unpack routines that serve a single section, so they take neither a section
// number nor a size. The record's generic operations, called with the section number, are the
// reference in both directions.
TEST(P2pNamedOps, SectionPackersAreTheirSectionsEncoders)
{
    using packer = void (*)(const ka_p2p_param_table *, void *);
    using unpacker = void (*)(const void *, ka_p2p_param_table *);
    const struct
    {
        packer pack;
        unpacker unpack;
        ka_p2p_kernel_id id;
        uint32_t section;
    } cases[] = {
        {ka_p2p_sve_1_0_pack_section2, ka_p2p_sve_1_0_unpack_section2, KA_P2P_ISA_KERNEL_ID_SVE_1_0, 2},
        {ka_p2p_sve_1_0_pack_section7, ka_p2p_sve_1_0_unpack_section7, KA_P2P_ISA_KERNEL_ID_SVE_1_0, 7},
        {ka_p2p_rgbir_pack_section1, ka_p2p_rgbir_unpack_section1, KA_P2P_ISA_KERNEL_ID_RGBIR, 1},
        {ka_p2p_gddpc_pext_pack_section0, ka_p2p_gddpc_pext_unpack_section0, KA_P2P_ISYS_KERNEL_ID_GDDPC_PEXT, 0},
        {ka_p2p_lca_1_0_2_pack_section1, ka_p2p_lca_1_0_2_unpack_section1, KA_P2P_ISYS_KERNEL_ID_LCA_1_0_2, 1},
        {ka_p2p_xnr_v5_2_se_lf_pack_table, ka_p2p_xnr_v5_2_se_lf_unpack_table, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_LF, 0},
    };
    for (const auto &c : cases)
    {
        // The two destinations share seed 7 and start out equal, so bytes that a decoder leaves
        // alone still match. The source has seed 6, so the bytes read back differ from what the
        // destinations held, and decoding has something to change.
        random_params p(6), back_by_name(7), back_by_op(7);
        const ka_p2p_kernel_desc record = record_of(c.id);
        // Guards the read of `param_in_sizes` just below, and fails if the record no longer has
        // the section named in the row.
        ASSERT_LT(c.section, record.param_in_count) << c.id;
        const uint32_t size = record.param_in_sizes[c.section];
        // The packers return nothing, so both lambdas report `ka_err_none` and the status
        // comparison carries no information here. A refusal by the record's operation is seen
        // through the bytes alone.
        expect_same(
            [&](void *d) {
                c.pack(&p.table, d);
                return ka_err_none;
            },
            [&](void *d) {
                record.ops.param_in_encode(&p.table, c.section, d, size);
                return ka_err_none;
            },
            size, std::to_string(c.id));
        // Packs once more into a buffer that the test keeps, because those inside `expect_same`
        // are gone when it returns. Both decoders then read these same bytes.
        std::vector<uint8_t> packed(size, 0);
        c.pack(&p.table, packed.data());
        c.unpack(packed.data(), &back_by_name.table);
        record.ops.param_in_decode(&back_by_op.table, c.section, packed.data(), size);
        // Compares all slots, not just the kernel's own, so a write into a neighbouring record
        // also fails the test.
        EXPECT_EQ(back_by_name.payloads, back_by_op.payloads) << c.id;
    }
}

// These packers receive the address of one record instead of the whole table. The test has to pick
// the slot itself, while the record's operation finds it from the table; equal bytes show that
// both read the same record.
TEST(P2pNamedOps, RecordPackersReadTheRecordTheyAreGiven)
{
    random_params p(8);
    const struct
    {
        void (*pack)(const uint8_t *, void *);
        ka_p2p_kernel_id id;
        uint32_t section;
        // Has to be the slot that the kernel's own operation reads. With another slot the packer
        // would be given a different random record, and the bytes would not match.
        uint32_t slot;
    } cases[] = {
        {ka_p2p_espa_1_1_pack, KA_P2P_PSA_KERNEL_ID_ESPA_1_1, 0, 110},
        {ka_p2p_pcnl_hdr_pack, KA_P2P_ISA_KERNEL_ID_PCNL_HDR, 0, 112},
        {ka_p2p_ds_pack_tables, KA_P2P_ISYS_KERNEL_ID_DS_1_0_0, 1, 105},
        {ka_p2p_dol_pack_section1, KA_P2P_ISA_KERNEL_ID_DOL, 1, 164},
        {ka_p2p_iefd_v4_pack_section2, KA_P2P_PSA_KERNEL_ID_YUV1_IEFD_V4, 2, 38},
    };
    for (const auto &c : cases)
    {
        const ka_p2p_kernel_desc record = record_of(c.id);
        const uint32_t size = record.param_in_sizes[c.section];
        // The second lambda uses the comma operator to call the encoder, drop its status and
        // return `ka_err_none`, which matches the first lambda, whose packer has no status to
        // give.
        expect_same(
            [&](void *d) {
                c.pack(p.table.slots[c.slot], d);
                return ka_err_none;
            },
            [&](void *d) { return record.ops.param_in_encode(&p.table, c.section, d, size), ka_err_none; }, size,
            std::to_string(c.id));
        // Something was written: the packer found its section.
        std::vector<uint8_t> zero(size, 0), packed(size, 0);
        // Here the buffer starts from zero rather than the usual fill, so a packer that writes
        // nothing, or nothing but zeros, fails.
        c.pack(p.table.slots[c.slot], packed.data());
        EXPECT_NE(packed, zero) << c.id;
    }
}

// Checks only which functions the records point at; none of them is called here. Replacing one of
// these operations in a record means changing the matching line.
TEST(P2pNamedOps, KernelsWithCodeOfTheirOwnTakeTheirNamedOperations)
{
    const ka_p2p_kernel_desc awb = record_of(KA_P2P_ISA_KERNEL_ID_AWB_STATISTICS);
    EXPECT_EQ(awb.ops.has_params, ka_p2p_awb_stats_has_params);
    EXPECT_EQ(awb.ops.param_in_encode, ka_p2p_awb_stats_param_in_encode);
    EXPECT_EQ(awb.ops.grid_width, ka_p2p_awb_stats_grid_width);
    EXPECT_EQ(awb.ops.spatial_out_stride, ka_p2p_awb_stats_spatial_out_stride);
    EXPECT_EQ(record_of(KA_P2P_ISA_KERNEL_ID_AE_STATISTICS).ops.param_in_encode, ka_p2p_ae_stats_param_in_encode);
    EXPECT_EQ(record_of(KA_P2P_ISA_KERNEL_ID_AF_STATISTICS).ops.grid_height, ka_p2p_af_stats_grid_height);
    EXPECT_EQ(record_of(KA_P2P_ISA_KERNEL_ID_AF_STATISTICS).ops.param_in_encode, ka_p2p_af_stats_param_in_encode);
    EXPECT_EQ(record_of(KA_P2P_ISA_KERNEL_ID_LSC_HDR).ops.param_in_encode, ka_p2p_lsc_hdr_param_in_encode);
    EXPECT_EQ(record_of(KA_P2P_ISA_KERNEL_ID_LSC_HDR_GRID).ops.grid_width, ka_p2p_lsc_hdr_grid_width);
    const ka_p2p_kernel_desc tnr = record_of(KA_P2P_PSA_KERNEL_ID_TNR_6_0);
    EXPECT_EQ(tnr.ops.param_in_encode, ka_p2p_tnr_6_0_param_in_encode);
    EXPECT_EQ(tnr.ops.grid_width, ka_p2p_tnr_6_0_grid_width);
    // One function answers for both directions of this kernel, so a change to it alters the size
    // of the spatial input and of the spatial output together.
    EXPECT_EQ(tnr.ops.spatial_in_size, ka_p2p_tnr_6_0_spatial_size);
    EXPECT_EQ(tnr.ops.spatial_out_size, ka_p2p_tnr_6_0_spatial_size);
    EXPECT_EQ(record_of(KA_P2P_ISYS_KERNEL_ID_DS_1_0_1).ops.program_decode, ka_p2p_ds_program_decode);
    EXPECT_EQ(record_of(KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_B_OCROP).ops.program_decode, ka_p2p_strm_pif_program_decode);
    EXPECT_EQ(record_of(KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_H).ops.program_decode, ka_p2p_strm_crop_program_decode);
    // Each downscaler reads its own record.
    EXPECT_NE(record_of(KA_P2P_ISYS_KERNEL_ID_DS_1_0_0).ops.param_in_encode,
              record_of(KA_P2P_ISYS_KERNEL_ID_DS_1_0_1).ops.param_in_encode);
}

namespace
{

// Finds a kernel's param-in section by its number. The result points into the module's own list,
// so nothing has to be freed. It is null both for an unknown kernel, where the loop condition
// stops at once, and for a kernel without that section; callers that need the layout assert on it.
const ka_p2p_section_layout *param_in_layout(ka_p2p_kernel_id id, uint32_t section)
{
    const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
    for (uint32_t l = 0; m && l < m->section_count; ++l)
        if (m->sections[l].kind == KA_P2P_SECTION_PARAM_IN && m->sections[l].section == section)
            return &m->sections[l];
    return nullptr;
}

// One row for a routine that works on a bare record. Either `encode` or `decode` is set and the
// other is null; the test takes its branch from that.
struct section_routine
{
    const char *name;
    void (*encode)(const uint8_t *, void *);
    void (*decode)(const void *, uint8_t *);
    ka_p2p_kernel_id id;
    uint32_t section;
};

// The list macros call these row macros once per routine. `#name` turns the function's name into
// the text for failure messages, and the plain `name` gives its address, so the two cannot drift
// apart.
#define ENCODER_ROW(name, id, section) {#name, name, nullptr, id, section},
#define DECODER_ROW(name, id, section) {#name, nullptr, name, id, section},
// The table is generated from the kernels' own lists, so a routine added to a list is tested
// without an edit here. The row macros are undefined right after, which keeps their short names
// free.
const section_routine kSectionRoutines[] = {KA_P2P_MODULE_SECTION_ENCODERS(ENCODER_ROW)
                                                KA_P2P_MODULE_SECTION_DECODERS(DECODER_ROW)};
#undef ENCODER_ROW
#undef DECODER_ROW

} // namespace

// For each listed routine, the layout gives the section size and the module gives the slot. An
// encoder is compared with the module's param-in encoder and a decoder with its param-in decoder,
// both working on the same bytes.
TEST(P2pNamedOps, EverySectionRoutineIsItsKernelsSection)
{
    random_params p(10);
    for (const section_routine &r : kSectionRoutines)
    {
        const ka_p2p_section_layout *layout = param_in_layout(r.id, r.section);
        // Fatal, because the layout's size is used below for the buffers on both branches. It also
        // catches a list entry that names a section its kernel does not have.
        ASSERT_NE(layout, nullptr) << r.name;
        const int32_t slot = ka_p2p_module_slot(ka_p2p_find_kernel_module(r.id), r.id);
        ASSERT_GE(slot, 0) << r.name;
        // The payload of the kernel's range check, so that the checked kernels encode it.
        std::vector<uint8_t> payload(ka_p2p_slot_payload_size(static_cast<uint32_t>(slot)), 0);
        for (size_t i = 0; i < payload.size(); i += 4)
            payload[i] = static_cast<uint8_t>(i % 2);
        // All slots but the kernel's own stay null, so the engine works from this one record, just
        // as the named routine does.
        ka_p2p_param_table table{};
        table.slots[slot] = payload.data();
        if (r.encode)
        {
            expect_same(
                [&](void *d) {
                    r.encode(payload.data(), d);
                    return ka_err_none;
                },
                [&](void *d) {
                    // The status is dropped because the named encoder has none. If the engine
                    // refused the record and wrote nothing, its buffer would keep the fill and
                    // differ from what the named routine wrote.
                    ka_p2p_module_param_in_encode(&table, r.id, r.section, d, layout->size);
                    return ka_err_none;
                },
                layout->size, r.name);
            std::vector<uint8_t> out(layout->size, 0x5A);
            r.encode(payload.data(), out.data());
            EXPECT_NE(out, std::vector<uint8_t>(layout->size, 0x5A)) << r.name << " wrote nothing";
            continue;
        }
        // A decoder writes back what the kernel's own decoder writes from the same section bytes.
        std::vector<uint8_t> section(layout->size);
        // A pattern that varies along the section, so that entries taken from the wrong place are
        // noticed. The cast keeps the low byte: 36 gives 252, and 37 gives 259, stored as 3.
        for (size_t i = 0; i < section.size(); ++i)
            section[i] = static_cast<uint8_t>(i * 7);
        std::vector<uint8_t> by_name(payload.size(), 0xCC), by_engine(payload.size(), 0xCC);
        r.decode(section.data(), by_name.data());
        // Points the slot at the engine's output buffer, because the module decoder writes through
        // the table while the named one is given its destination directly. Left as it was, the
        // engine would write into `payload` and `by_engine` would keep its fill.
        table.slots[slot] = by_engine.data();
        ka_p2p_module_param_in_decode(&table, r.id, r.section, section.data(), layout->size);
        EXPECT_EQ(by_name, by_engine) << r.name;
        EXPECT_NE(by_name, std::vector<uint8_t>(payload.size(), 0xCC)) << r.name;
    }
}

// These encoders take the whole table instead of one record, since a single address would not give
// them both records. Apart from that they are compared with the module's encoder like the other
// section routines.
TEST(P2pNamedOps, TnrTwoSectionRoutinesReadBothRecords)
{
    random_params p(11);
    const struct
    {
        void (*encode)(const ka_p2p_param_table *, void *);
        ka_p2p_kernel_id id;
        uint32_t section;
        // Used both to allocate the two buffers and as the size handed to the engine. The named
        // routine gets no size at all, so this value has to cover the whole section that it
        // writes.
        uint32_t size;
    } cases[] = {
        {ka_p2p_tnr5_2_1_encode_section_0, KA_P2P_PSYS_KERNEL_ID_TNR5_2_1, 0, 624},
        {ka_p2p_tnr5_2_1_encode_section_3, KA_P2P_PSYS_KERNEL_ID_TNR5_2_1, 3, 384},
        {ka_p2p_tnr5_2_2_encode_section_1, KA_P2P_PSYS_KERNEL_ID_TNR5_2_2, 1, 1408},
    };
    for (const auto &c : cases)
        expect_same(
            [&](void *d) {
                c.encode(&p.table, d);
                return ka_err_none;
            },
            [&](void *d) {
                ka_p2p_module_param_in_encode(&p.table, c.id, c.section, d, c.size);
                return ka_err_none;
            },
            c.size, std::to_string(c.id));
}

namespace
{

// One row for a routine that works on the parameter table. Unlike `section_routine`, a row may
// carry both directions at once: `PACKER_ROW` sets both pointers, while the writer and reader rows
// set one and leave the other null.
struct registered_routine
{
    const char *name;
    void (*pack)(const ka_p2p_param_table *, void *);
    void (*unpack)(const void *, ka_p2p_param_table *);
    ka_p2p_kernel_id id;
    uint32_t section;
};

#define PACKER_ROW(pack, unpack, id, section) {#pack, pack, unpack, id, section},
#define WRITER_ROW(name, id, section) {#name, name, nullptr, id, section},
#define READER_ROW(name, id, section) {#name, nullptr, name, id, section},
const registered_routine kRegisteredRoutines[] = {
    KA_P2P_PARAM_IN_PACKERS(PACKER_ROW) KA_P2P_PARAM_IN_WRITERS(WRITER_ROW) KA_P2P_PARAM_IN_READERS(READER_ROW)};
#undef PACKER_ROW
#undef WRITER_ROW
#undef READER_ROW

} // namespace

// Compares each listed routine with the param-in operations of its kernel's record. Encoders read
// from `p`; decoders write into fresh copies of `before`, so no row sees what an earlier one
// wrote.
TEST(P2pNamedOps, EveryRegisteredSectionRoutineIsItsKernelsSection)
{
    const random_params p(12), before(13);
    for (const registered_routine &r : kRegisteredRoutines)
    {
        const ka_p2p_kernel_desc record = record_of(r.id);
        ASSERT_LT(r.section, record.param_in_count) << r.name;
        const uint32_t size = record.param_in_sizes[r.section];
        if (r.pack)
        {
            std::vector<uint8_t> by_name(size, 0x5A), by_op(size, 0x5A);
            r.pack(&p.table, by_name.data());
            record.ops.param_in_encode(&p.table, r.section, by_op.data(), size);
            EXPECT_EQ(by_name, by_op) << r.name;
            EXPECT_NE(by_name, std::vector<uint8_t>(size, 0x5A)) << r.name << " wrote nothing";
        }
        // A separate test rather than an else branch, because rows that come from packer pairs
        // have to go through both directions.
        if (r.unpack)
        {
            std::vector<uint8_t> section(size);
            for (size_t i = 0; i < section.size(); ++i)
                section[i] = static_cast<uint8_t>(i * 13);
            // Both copies start from the same bytes, each with its own buffers. `before` stays
            // unchanged and serves afterwards as the reference that shows whether the decoder
            // wrote anything.
            random_params by_name(before), by_op(before);
            r.unpack(section.data(), &by_name.table);
            record.ops.param_in_decode(&by_op.table, r.section, section.data(), size);
            EXPECT_EQ(by_name.payloads, by_op.payloads) << r.name;
            EXPECT_NE(by_name.payloads, before.payloads) << r.name << " read nothing";
        }
    }
}

// Collects the bands from two lists, one with param-in encoders and one with program encoders,
// then walks each band's module and compares the encoder that fits the kind of each section.
// Sections of other kinds are passed over.
TEST(P2pNamedOps, EveryXnr5BandEncodesAsItsLayouts)
{
    using encoder = ka_err (*)(const ka_p2p_param_table *, uint32_t, void *, uint32_t);
    using program_encoder =
        ka_err (*)(const ka_p2p_param_table *, uint32_t, const ka_p2p_fragment_desc *, void *, uint32_t);
    struct band
    {
        ka_p2p_kernel_id id;
        encoder encode;
        program_encoder program;
    };
    std::vector<band> bands;
// The list also supplies a decoder, which is not used here. The program pointer starts as null and
// is filled in by the second list.
#define BAND_ROW(id, encode, decode) bands.push_back({id, encode, nullptr});
// Adds a program encoder to a band that is already in the vector, matching by id. It therefore has
// to expand after `BAND_ROW`; the other way round it would loop over an empty vector and set
// nothing.
#define PROGRAM_ROW(kernel, encode, decode)                                                                            \
    for (band & b : bands)                                                                                             \
        if (b.id == kernel)                                                                                            \
            b.program = encode;
    KA_P2P_XNR5_BANDS(BAND_ROW)
    KA_P2P_XNR5_BAND_PROGRAMS(PROGRAM_ROW)
#undef BAND_ROW
#undef PROGRAM_ROW
    ASSERT_EQ(bands.size(), 10u);
    const random_params p(14);
    const ka_p2p_fragment_desc fragment = {1920, 1080, 0, 0};
    uint32_t programs = 0;
    for (const band &b : bands)
    {
        const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(b.id);
        ASSERT_NE(m, nullptr) << b.id;
        for (uint32_t l = 0; l < m->section_count; ++l)
        {
            const ka_p2p_section_layout &layout = m->sections[l];
            const std::string what = std::to_string(b.id) + " kind " + std::to_string(layout.kind) + " section " +
                                     std::to_string(layout.section);
            if (layout.kind == KA_P2P_SECTION_PARAM_IN)
                expect_same([&](void *d) { return b.encode(&p.table, layout.section, d, layout.size); },
                            [&](void *d) {
                                return ka_p2p_module_param_in_encode(&p.table, b.id, layout.section, d, layout.size);
                            },
                            layout.size, what);
            else if (layout.kind == KA_P2P_SECTION_PROGRAM)
            {
                // A module that lists a program section needs a program encoder in the second
                // list. The check is fatal since the lambda below calls through the pointer.
                ASSERT_NE(b.program, nullptr) << what;
                ++programs;
                expect_same([&](void *d) { return b.program(&p.table, layout.section, &fragment, d, layout.size); },
                            [&](void *d) {
                                return ka_p2p_module_program_encode_params(&p.table, b.id, layout.section, &fragment, d,
                                                                           layout.size);
                            },
                            layout.size, what);
            }
        }
    }
    // Eleven program sections over ten bands, so at least one band has more than one. Adding or
    // removing a program section in a module means changing this count.
    EXPECT_EQ(programs, 11u);
}

// Covers the kernels of the module list, whether their section sizes are fixed by a layout or
// worked out from the parameters. Section numbers 0 to 7 are tried for each kernel.
TEST(P2pNamedOps, FurtherModuleKernelsEncodeAsTheirRows)
{
    using encoder = ka_err (*)(const ka_p2p_param_table *, uint32_t, void *, uint32_t);
    struct kernel
    {
        ka_p2p_kernel_id id;
        encoder encode;
    };
    const kernel kernels[] = {
#define KERNEL_ROW(id, encode, decode) {id, encode},
        KA_P2P_MODULE_PARAM_IN_OPS(KERNEL_ROW)
#undef KERNEL_ROW
    };
    const random_params p(15);
    uint32_t sections = 0;
    for (const kernel &k : kernels)
    {
        const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(k.id);
        ASSERT_NE(m, nullptr) << k.id;
        // Every section a layout or the module's own size operation gives.
        for (uint32_t s = 0; s < 8; ++s)
        {
            const ka_p2p_section_layout *layout = param_in_layout(k.id, s);
            // The layout's size comes first, then the module's size function, and 0 if there is
            // neither. The order matters because the size function may be null and is called only
            // after that has been ruled out.
            const uint32_t size =
                layout ? layout->size : (m->param_in_section_size ? m->param_in_section_size(&p.table, k.id, s) : 0);
            if (size == 0)
                continue;
            ++sections;
            expect_same([&](void *d) { return k.encode(&p.table, s, d, size); },
                        [&](void *d) { return ka_p2p_module_param_in_encode(&p.table, k.id, s, d, size); }, size,
                        std::to_string(k.id) + " section " + std::to_string(s));
        }
    }
    EXPECT_GE(sections, 8u);
    // The first function has the kernel in its name, the second is told the kernel by its id; for
    // section 0 of the same parameters they must give the same size.
    EXPECT_EQ(ka_p2p_ofs_isp_ofa_1_expanded_param_in_section_size(&p.table, 0),
              ka_p2p_ofs_ofa_1_param_in_section_size(&p.table, KA_P2P_PSYS_KERNEL_ID_OFS_ISP_OFA_1_EXPANDED, 0));
    EXPECT_EQ(record_of(KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A).ops.param_in_encode,
              ka_p2p_pixelformatter_a_param_in_encode);
}

// Checks that the named statistics operations succeed on a sensible grid and that they agree with
// the shared functions that take the kernel's id. Random grid settings would not be sure to fit
// the fragments, so the start of both records is overwritten first.
TEST(P2pNamedOps, StatisticsKernelsAnswerAsTheirModuleRows)
{
    // Grids that fit the fragment: 8 x 6 cells of 16 pixels from the origin, enabled.
    random_params p(16);
    for (uint32_t slot : {9u, 7u})
    {
        uint8_t *payload = p.payloads[slot].data();
        // Ten 32-bit words, 40 bytes, replace the head of the payload and the rest stays random.
        // They are copied as bytes, which avoids any alignment requirement on the buffer.
        const uint32_t words[] = {8, 6, 4, 4, 0, 1, 1, 1, 0, 0};
        std::memcpy(payload, words, sizeof words);
    }
    // Two fragments side by side that together cover the grid: 8 cells of 16 pixels are 128
    // pixels, which is 64 + 64, and 6 cells of 16 are 96. The second fragment starts at 64, where
    // the first one ends.
    const ka_p2p_fragment_desc fragments[2] = {{64, 96, 0, 0}, {64, 96, 64, 0}};
    const struct
    {
        ka_err (*frame_grid)(const ka_p2p_param_table *, const ka_p2p_fragment_desc *, uint32_t, void *);
        ka_err (*fill)(const ka_p2p_param_table *, uint32_t, const ka_p2p_fragment_desc *, void *);
        ka_p2p_kernel_id id;
    } cases[] = {
        {ka_p2p_3a_stat_awb_frame_grid, ka_p2p_3a_stat_awb_fill_fragment_param, KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB},
        {ka_p2p_3a_stat_af_frame_grid, ka_p2p_3a_stat_af_fill_fragment_param, KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF},
    };
    for (const auto &c : cases)
    {
        std::vector<uint8_t> grid(256, 0), entry(48, 0);
        // Success is checked separately, because `expect_same` would also accept two equal errors.
        EXPECT_EQ(c.frame_grid(&p.table, fragments, 2, grid.data()), ka_err_none) << c.id;
        EXPECT_EQ(c.fill(&p.table, 1, &fragments[1], entry.data()), ka_err_none) << c.id;
        expect_same([&](void *d) { return c.frame_grid(&p.table, fragments, 2, d); },
                    [&](void *d) { return ka_p2p_3a_stat_frame_grid(&p.table, c.id, fragments, 2, d); }, 256,
                    "frame grid " + std::to_string(c.id));
        // The fragment number and the descriptor passed with it have to go together, so both are
        // taken from `f`.
        for (uint32_t f = 0; f < 2; ++f)
            expect_same(
                [&](void *d) { return c.fill(&p.table, f, &fragments[f], d); },
                [&](void *d) { return ka_p2p_module_fragment_param(&p.table, c.id, f, &fragments[f], 48, d, nullptr); },
                48, "fragment " + std::to_string(f) + " of " + std::to_string(c.id));
    }
}

// The names of the two frame-grid functions stand for a kind of correction, so they take no kernel
// id, while the shared function needs one; the id of sensor type 0 stands for each kind here.
// Random records are used, so the comparison covers the status as well as the bytes.
TEST(P2pNamedOps, GridFamilyOperationsByTheirKindsNames)
{
    const random_params p(17);
    const ka_p2p_fragment_desc fragments[2] = {{960, 1080, 0, 0}, {960, 1080, 960, 0}};
    expect_same([&](void *d) { return ka_p2p_blc_frame_grid(&p.table, fragments, 2, d); },
                [&](void *d) {
                    return ka_p2p_blc_lsc_frame_grid(&p.table, KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0, fragments, 2,
                                                     d);
                },
                64, "BLC frame grid");
    expect_same([&](void *d) { return ka_p2p_lsc_v1_0_frame_grid(&p.table, fragments, 2, d); },
                [&](void *d) {
                    return ka_p2p_blc_lsc_frame_grid(&p.table, KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_0, fragments,
                                                     2, d);
                },
                64, "LSC frame grid");
    // The LSC param-in and program functions still take an id, because one name serves several
    // sensor types. Two types are tried, so that an id which is ignored has a chance to show.
    for (ka_p2p_kernel_id id :
         {KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_0, KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_2})
    {
        const ka_p2p_section_layout *layout = param_in_layout(id, 0);
        ASSERT_NE(layout, nullptr);
        expect_same([&](void *d) { return ka_p2p_lsc_v1_0_param_in_encode(&p.table, id, 0, d, layout->size); },
                    [&](void *d) { return ka_p2p_module_param_in_encode(&p.table, id, 0, d, layout->size); },
                    layout->size, "LSC param-in " + std::to_string(id));
        for (uint32_t f = 0; f < 2; ++f)
        {
            // Each side gets its own zeroed work area, so the second call cannot pick up anything
            // that the first one left there. New ones are made for each fragment; their contents
            // are not compared, only the status and the eight output bytes.
            ka_p2p_program_work_area by_name{}, by_family{};
            expect_same(
                [&](void *d) {
                    return ka_p2p_lsc_v1_0_program_encode(&p.table, id, 0, &fragments[f], d, 8, 0, &by_name, f);
                },
                [&](void *d) {
                    return ka_p2p_blc_program_encode(&p.table, id, 0, &fragments[f], d, 8, 0, &by_family, f);
                },
                8, "LSC program " + std::to_string(id));
        }
    }
}

// First checks that the rows of the listed kernels hold the functions that the named operations
// stand for, then calls a few of the names and compares them with the module's own entry points.
TEST(P2pNamedOps, ModuleRowOperationsByTheirKernelsNames)
{
    // Every named operation stands for a function its row holds.
#define HAS_DECODER(id, name) EXPECT_NE(ka_p2p_find_kernel_module(id)->spatial_out_decode, nullptr) << #name;
#define HAS_GRID(id, name) EXPECT_NE(ka_p2p_find_kernel_module(id)->frame_grid, nullptr) << #name;
// Spatial input is listed as a pair, so the row must hold both directions; a row with an encoder
// alone fails on the second check.
#define HAS_SPATIAL_IN(id, encode, decode)                                                                             \
    EXPECT_NE(ka_p2p_find_kernel_module(id)->spatial_in_encode, nullptr) << #encode;                                   \
    EXPECT_NE(ka_p2p_find_kernel_module(id)->spatial_in_decode, nullptr) << #decode;
    // The lists expand to one check per kernel, so an entry added to a list is checked here
    // without further changes.
    KA_P2P_MODULE_SPATIAL_OUT_DECODERS(HAS_DECODER)
    KA_P2P_MODULE_FRAME_GRIDS(HAS_GRID)
    KA_P2P_MODULE_SPATIAL_IN_OPS(HAS_SPATIAL_IN)
#undef HAS_DECODER
#undef HAS_GRID
#undef HAS_SPATIAL_IN
    const random_params p(18);
    const ka_p2p_fragment_desc fragments[2] = {{960, 1080, 0, 0}, {960, 1080, 960, 0}};
    const ka_p2p_kernel_module *ydrc = ka_p2p_find_kernel_module(KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT);
    // The row's function is shared and is told the kernel by id, while the named one has the id
    // built in. The fragments are two halves of 960 pixels, the second starting at 960.
    expect_same(
        [&](void *d) { return ka_p2p_hdr_stat_1_ydrc_out_frame_grid(&p.table, fragments, 2, d); },
        [&](void *d) { return ydrc->frame_grid(&p.table, KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT, fragments, 2, d); },
        64, "YDRC frame grid");
    const std::vector<uint8_t> section(64, 0x3C);
    // Two copies of the same parameters, so that each decoder writes into its own buffers and
    // bytes left alone still match.
    random_params by_name(p), by_engine(p);
    EXPECT_EQ(ka_p2p_drc_1_program_decode(0, section.data(), 4, &by_name.table),
              ka_p2p_module_program_decode(KA_P2P_PSYS_KERNEL_ID_DRC_1, 0, section.data(), 4, &by_engine.table));
    EXPECT_EQ(by_name.payloads, by_engine.payloads);
    // The named check and the module's check are both given the record of slot 44, so even a
    // refused random record has to be refused with the same status.
    EXPECT_EQ(ka_p2p_drc_check_params(p.table.slots[44]),
              ka_p2p_module_check_params(KA_P2P_PSYS_KERNEL_ID_DRC, p.table.slots[44]));
}

// For most of these operations the rows must point at the named functions themselves. The binning
// flag is the exception: its named encoder takes a bare payload, so it is compared by what it
// writes.
TEST(P2pNamedOps, DvsOperationsByTheirKernelsNames)
{
    EXPECT_EQ(ka_p2p_find_kernel_module(KA_P2P_PSYS_KERNEL_ID_DVS_L0_OUT)->spatial_out_decode_ex,
              ka_p2p_dvs_level_out_spatial_param_out_decode);
    EXPECT_EQ(ka_p2p_find_kernel_module(KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L0_OUT)->spatial_out_decode_ex,
              ka_p2p_dvs_2_mv_spatial_param_out_decode);
    const ka_p2p_kernel_module *stats = ka_p2p_find_kernel_module(KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L1);
    // The statistics kernel uses the same spatial output decoder as the motion vector kernel
    // above, so a change to that function affects both.
    EXPECT_EQ(stats->spatial_out_decode_ex, ka_p2p_dvs_2_mv_spatial_param_out_decode);
    EXPECT_EQ(stats->program_section_size, ka_p2p_dvs_2_stats_program_section_size);
    EXPECT_EQ(stats->param_out_section_size, ka_p2p_dvs_2_stats_param_out_section_size);
    // The binning flag from a payload given alone is the kernel's section from its slot.
    const random_params p(19);
    const int32_t slot =
        ka_p2p_module_slot(ka_p2p_find_kernel_module(KA_P2P_PSYS_KERNEL_ID_DVS_YBIN), KA_P2P_PSYS_KERNEL_ID_DVS_YBIN);
    ASSERT_GE(slot, 0);
    // The same section is requested with two sizes. Status and bytes are both compared, so the
    // named encoder has to treat the size as the module does, whether it accepts or refuses it.
    for (uint32_t size : {4u, 8u})
        expect_same([&](void *d) { return ka_p2p_dvs_param_in_encode(p.table.slots[slot], 0, d, size); },
                    [&](void *d) {
                        return ka_p2p_module_param_in_encode(&p.table, KA_P2P_PSYS_KERNEL_ID_DVS_YBIN, 0, d, size);
                    },
                    size, "DVS binning flag, size " + std::to_string(size));
}

// Compares writers that produce one section each with the general encoders of the 1.1 and the
// 1.1-to-1.0.1 members. The writers are given no size, so the buffer must first be sized by the
// member's size function.
TEST(P2pNamedOps, DefectPixelSectionWritersAreTheirMembersSections)
{
    random_params p(20);
    // The 1.1 record's extension sections are there while its flag word (byte 11900) is 1.
    const uint32_t one = 1;
    // The flag word takes bytes 11900 to 11903, so the payload has to be at least 11904 bytes
    // long. The check is fatal because the copy below would otherwise write outside the buffer.
    ASSERT_GE(p.payloads[51].size(), 11904u);
    std::memcpy(p.payloads[51].data() + 11900, &one, 4);
    const ka_p2p_fragment_desc fragment = {1920, 1080, 0, 0};
    uint32_t written = 0;
    const struct
    {
        void (*write)(const ka_p2p_param_table *, void *);
        // Chooses which pair of pointers a row uses: `param_in` with `param_in_size` when false,
        // `program_encode` with `program_size` when true. The other pair is null, so a wrong flag
        // leads to a call through a null pointer.
        bool program;
        uint32_t section;
        ka_err (*param_in)(const ka_p2p_param_table *, uint32_t, void *, uint32_t);
        ka_err (*program_encode)(const ka_p2p_param_table *, uint32_t, const ka_p2p_fragment_desc *, void *, uint32_t);
        uint32_t (*param_in_size)(const ka_p2p_param_table *, uint32_t);
        uint32_t (*program_size)(const ka_p2p_param_table *, uint32_t);
    } cases[] = {
        {ka_p2p_dpc_write_pattern_table, false, 1, ka_p2p_dpc_1_1_param_in_encode, nullptr,
         ka_p2p_dpc_1_1_param_in_section_size, nullptr},
        {ka_p2p_dpc_write_gain_tables, false, 2, ka_p2p_dpc_1_1_param_in_encode, nullptr,
         ka_p2p_dpc_1_1_param_in_section_size, nullptr},
        {ka_p2p_dpc_write_flag_word, false, 3, ka_p2p_dpc_1_1_param_in_encode, nullptr,
         ka_p2p_dpc_1_1_param_in_section_size, nullptr},
        {ka_p2p_dpc_write_curves, true, 0, nullptr, ka_p2p_dpc_1_1_program_encode, nullptr,
         ka_p2p_dpc_1_1_program_section_size},
        {ka_p2p_dpc_write_lut, true, 1, nullptr, ka_p2p_dpc_1_1_program_encode, nullptr,
         ka_p2p_dpc_1_1_program_section_size},
        {ka_p2p_dpc_write_short_lut, true, 2, nullptr, ka_p2p_dpc_1_1_to_1_0_1_program_encode, nullptr,
         ka_p2p_dpc_1_1_to_1_0_1_program_section_size},
    };
    for (const auto &c : cases)
    {
        const uint32_t size = c.program ? c.program_size(&p.table, c.section) : c.param_in_size(&p.table, c.section);
        if (size == 0) // a section its flag leaves out
            continue;
        ++written;
        std::vector<uint8_t> by_name(size, 0x5A), by_member(size, 0x5A);
        c.write(&p.table, by_name.data());
        if (c.program)
            c.program_encode(&p.table, c.section, &fragment, by_member.data(), size);
        else
            c.param_in(&p.table, c.section, by_member.data(), size);
        EXPECT_EQ(by_name, by_member) << c.section;
        EXPECT_NE(by_name, std::vector<uint8_t>(size, 0x5A)) << c.section << " wrote nothing";
    }
    // All six writers must have run. If the flag word did not bring in the extension sections,
    // their sizes would be zero, the rows would be skipped, and this count would fall short.
    EXPECT_EQ(written, 6u);
}

// The lists give each routine together with its general counterpart, section index and byte count.
// The check macros expand to whole blocks inside this test and use its `p` and its counters, so
// those names must exist before the lists are expanded.
TEST(P2pNamedOps, InputScalerSectionRoutinesAreTheirGenerationsSections)
{
    const random_params p(21);
    uint32_t encoders = 0, decoders = 0;
// The braces give each expansion a scope of its own, so `by_name` and `by_op` can be declared
// again for the next routine.
#define ENCODER_CHECK(name, encode, index, bytes)                                                                      \
    {                                                                                                                  \
        ++encoders;                                                                                                    \
        std::vector<uint8_t> by_name(bytes, 0x5A), by_op(bytes, 0x5A);                                                 \
        name(&p.table, by_name.data());                                                                                \
        encode(&p.table, index, by_op.data(), bytes);                                                                  \
        EXPECT_EQ(by_name, by_op) << #name;                                                                            \
        EXPECT_NE(by_name, std::vector<uint8_t>(bytes, 0x5A)) << #name << " wrote nothing";                            \
    }
// Decodes one patterned section into two copies of `p` and then compares with `p` itself, which
// shows that something was read. The pattern wraps at a byte: index 51 gives 255, and index 52
// gives 260, stored as 4.
#define DECODER_CHECK(name, decode, index, bytes)                                                                      \
    {                                                                                                                  \
        ++decoders;                                                                                                    \
        std::vector<uint8_t> source(bytes);                                                                            \
        for (size_t i = 0; i < source.size(); ++i)                                                                     \
            source[i] = static_cast<uint8_t>(i * 5);                                                                   \
        random_params by_name(p), by_op(p);                                                                            \
        name(source.data(), &by_name.table);                                                                           \
        decode(index, source.data(), bytes, &by_op.table);                                                             \
        EXPECT_EQ(by_name.payloads, by_op.payloads) << #name;                                                          \
        EXPECT_NE(by_name.payloads, p.payloads) << #name << " read nothing";                                           \
    }
    KA_P2P_IDS_SECTION_ENCODERS(ENCODER_CHECK)
    KA_P2P_IDS_SECTION_DECODERS(DECODER_CHECK)
#undef ENCODER_CHECK
#undef DECODER_CHECK
    EXPECT_EQ(encoders, 5u);
    // The counts pin the length of the lists, so a list that expands to nothing cannot pass, and a
    // routine added to a list needs its count raised here.
    EXPECT_EQ(decoders, 7u);
}

// The named encoder takes a whole record and finds the payload and frame width through it, while
// the module function is handed payload, size and width as separate arguments. The header built
// here has to carry the same values for the two to match.
TEST(P2pNamedOps, SecondPadderProgramFromItsRecordAsItsLayouts)
{
    const random_params p(22);
    const int32_t slot = ka_p2p_module_slot(ka_p2p_find_kernel_module(KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A_V2),
                                            KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A_V2);
    ASSERT_GE(slot, 0);
    // A record of the slot's payload whose header gives a 1920-pixel frame.
    std::vector<uint8_t> header(KA_P2P_RECORD_HEADER_SIZE, 0);
    const uint16_t width = 1920;
    // The width is a 16-bit field, so exactly two bytes are copied; the rest of the header stays
    // zero apart from the size field set below.
    std::memcpy(header.data() + KA_P2P_RECORD_WIDTH_OFFSET, &width, 2);
    const uint32_t payload_size = ka_p2p_slot_payload_size(static_cast<uint32_t>(slot));
    // The stored size counts the header as well as the payload. Storing the payload size alone
    // would make the record appear shorter than it is by the length of the header.
    const uint32_t record_size = payload_size + KA_P2P_RECORD_HEADER_SIZE;
    std::memcpy(header.data() + 4, &record_size, 4);
    ka_p2p_record_entry record{};
    // The entry only borrows both addresses, so `header` and `p` have to stay alive and unmoved
    // until the last call.
    record.header = header.data();
    record.payload = p.payloads[slot].data();
    // The right half of the frame: it starts at 960 and is 960 wide, which ends at the 1920 given
    // in the header.
    const ka_p2p_fragment_desc fragment = {960, 1080, 960, 0};
    for (uint32_t section : {0u, 1u})
    {
        expect_same([&](void *d) { return ka_p2p_padder_bayer_a_v2_program_encode(&record, section, &fragment, d, 4); },
                    [&](void *d) {
                        return ka_p2p_module_program_encode_from(KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A_V2, section,
                                                                 p.payloads[slot].data(), payload_size, width,
                                                                 &fragment, d, 4);
                    },
                    4, "section " + std::to_string(section));
        std::vector<uint8_t> out(4, 0x5A);
        // Called again on its own to demand success and changed bytes, since the comparison above
        // would also pass if both sides refused.
        EXPECT_EQ(ka_p2p_padder_bayer_a_v2_program_encode(&record, section, &fragment, out.data(), 4), ka_err_none);
        EXPECT_NE(out, std::vector<uint8_t>(4, 0x5A)) << section;
    }
}

// The common section is decoded once by a function that knows nothing of the kernel and once by
// the kernel's decoder, for two kernels. Both must change the same bytes of the same record.
TEST(P2pNamedOps, OutputFormatterCommonSectionDecodesIntoTheMainRecord)
{
    const random_params p(23);
    std::vector<uint8_t> section(KA_P2P_OFA_2_ENTRY_SIZE);
    // Gives 0x11, 0x22 and so on up to 0xFF at index 14; index 15 gives 0x110, of which the cast
    // keeps 0x10. Neighbouring bytes differ, so swapped fields are noticed.
    for (size_t i = 0; i < section.size(); ++i)
        section[i] = static_cast<uint8_t>(0x11 * (i + 1));
    for (ka_p2p_kernel_id id : {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2, KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP})
    {
        random_params by_name(p), by_kernel(p);
        EXPECT_EQ(ka_p2p_ofs_ofa_2_decode_common(section.data(), &by_name.table), ka_err_none);
        EXPECT_EQ(ka_p2p_ofs_ofa_2_kernel_param_in_decode(&by_kernel.table, id, 0, section.data(), 20), ka_err_none);
        EXPECT_EQ(by_name.payloads, by_kernel.payloads) << id;
        EXPECT_NE(by_name.payloads, p.payloads) << id;
    }
    // The section that is no common one is refused by the kernel's own decoder alike.
    random_params untouched(p);
    // Section 2 is outside what this decoder accepts and has to be reported as `ka_err_not_found`,
    // not taken as an empty success.
    EXPECT_EQ(ka_p2p_ofs_ofa_2_mp_param_in_decode(&untouched.table, 2, section.data(), 20), ka_err_not_found);
}

// Each routine handles a run of entries that several sections share, and `start` says at which
// entry of the section the run begins. The run is checked against the full section, then decoded
// and encoded again.
TEST(P2pNamedOps, SharedEntryRunsAreWhatTheirSectionsHoldFromTheirStartEntry)
{
    using encoder = ka_err (*)(const uint8_t *, void *, uint32_t);
    using decoder = ka_err (*)(const void *, uint32_t, uint8_t *);
    const struct
    {
        encoder encode;
        decoder decode;
        ka_p2p_kernel_id id;
        // `start` counts 16-bit entries, as the check against `2u * c.start` shows: 4 leaves the
        // first 8 bytes alone and 128 the first 256. Which routine serves which sections differs
        // by kernel: for XNR4_STILL the block routines take sections 0 and 2, for XNR4_2_VIDEO_DSS
        // the table routines do.
        uint32_t slot, section, start;
    } cases[] = {
        {ka_p2p_xnr4_still_encode_block, ka_p2p_xnr4_still_decode_block, KA_P2P_PSYS_KERNEL_ID_XNR4_STILL, 36, 0, 4},
        {ka_p2p_xnr4_still_encode_block, ka_p2p_xnr4_still_decode_block, KA_P2P_PSYS_KERNEL_ID_XNR4_STILL, 36, 2, 0},
        {ka_p2p_xnr4_still_encode_tables, ka_p2p_xnr4_still_decode_tables, KA_P2P_PSYS_KERNEL_ID_XNR4_STILL, 36, 1,
         128},
        {ka_p2p_xnr4_still_encode_tables, ka_p2p_xnr4_still_decode_tables, KA_P2P_PSYS_KERNEL_ID_XNR4_STILL, 36, 3, 0},
        {ka_p2p_xnr4_video_encode_block, ka_p2p_xnr4_video_decode_block, KA_P2P_PSYS_KERNEL_ID_XNR4_VIDEO, 37, 0, 4},
        {ka_p2p_xnr4_video_encode_tables, ka_p2p_xnr4_video_decode_tables, KA_P2P_PSYS_KERNEL_ID_XNR4_VIDEO, 37, 1,
         128},
        {ka_p2p_xnr4_2_video_dss_encode_table, ka_p2p_xnr4_2_video_dss_decode_table,
         KA_P2P_PSYS_KERNEL_ID_XNR4_2_VIDEO_DSS, 53, 0, 4},
        {ka_p2p_xnr4_2_video_dss_encode_table, ka_p2p_xnr4_2_video_dss_decode_table,
         KA_P2P_PSYS_KERNEL_ID_XNR4_2_VIDEO_DSS, 53, 2, 0},
        {ka_p2p_xnr4_2_video_dss_encode_block, ka_p2p_xnr4_2_video_dss_decode_block,
         KA_P2P_PSYS_KERNEL_ID_XNR4_2_VIDEO_DSS, 53, 1, 128},
        {ka_p2p_xnr4_2_video_dss_encode_block, ka_p2p_xnr4_2_video_dss_decode_block,
         KA_P2P_PSYS_KERNEL_ID_XNR4_2_VIDEO_DSS, 53, 3, 0},
    };
    const random_params p(24);
    for (const auto &c : cases)
    {
        const ka_p2p_section_layout *layout = param_in_layout(c.id, c.section);
        ASSERT_NE(layout, nullptr);
        const std::string what = std::to_string(c.id) + " section " + std::to_string(c.section);
        // Both buffers start from zero, not from the usual fill, because the loop below takes a
        // non-zero byte as a sign that the run wrote there.
        std::vector<uint8_t> section(layout->size, 0), run(layout->size, 0);
        // The section as the kernel writes it, without its range check.
        ASSERT_EQ(ka_p2p_fields_encode(layout->fields, {p.table.slots[c.slot], ka_p2p_slot_payload_size(c.slot)},
                                       section.data(), layout->size),
                  ka_err_none)
            << what;
        ASSERT_EQ(c.encode(p.table.slots[c.slot], run.data(), c.start), ka_err_none) << what;
        uint32_t written = 0;
        // Compares only the bytes that the run set to something other than zero. A zero may be an
        // untouched byte or a written one, and the section may hold other entries there, so those
        // bytes prove nothing and are skipped.
        for (size_t i = 0; i < run.size(); ++i)
            if (run[i] != 0)
            {
                ++written;
                EXPECT_EQ(run[i], section[i]) << what << " byte " << i;
                EXPECT_GE(i, 2u * c.start) << what;
            }
        // The loop checks nothing if the run is all zero, so more than 100 non-zero bytes are
        // required.
        EXPECT_GT(written, 100u) << what;
        // Read back into a payload and written again: the same run.
        std::vector<uint8_t> back(ka_p2p_slot_payload_size(c.slot), 0), again(layout->size, 0);
        // Decodes from the complete section into a zeroed payload. Encoding that payload again
        // must give the first run, which shows that the decoder restores all that the encoder uses
        // for it.
        ASSERT_EQ(c.decode(section.data(), c.start, back.data()), ka_err_none) << what;
        ASSERT_EQ(c.encode(back.data(), again.data(), c.start), ka_err_none) << what;
        EXPECT_EQ(again, run) << what;
    }
}

// The reading side of the defect pixel sections, for the 1.0 members. Each reader is compared with
// the param-in or program decoder of its member, depending on the kind given in the list.
TEST(P2pNamedOps, DefectPixelSectionReadersAreTheirMembersDecoders)
{
    random_params p(25);
    // The 1.0 record's extension sections are there while its flag word (byte 11516) is 1.
    const uint32_t one = 1;
    // The flag word ends at 11516 + 4 = 11520, so a shorter payload has to stop the test before
    // the copy.
    ASSERT_GE(p.payloads[39].size(), 11520u);
    std::memcpy(p.payloads[39].data() + 11516, &one, 4);
    uint32_t readers = 0;
// `kind` chooses both the size function and the decoder, so the two always speak of the same
// section. A size of zero is fatal here, unlike in the writers' test: each listed reader must have
// its section, which is why the flag word is set first. The added 1 keeps the pattern from
// starting with a zero byte.
#define READER_CHECK(name, id, kind, index)                                                                            \
    {                                                                                                                  \
        ++readers;                                                                                                     \
        const uint32_t bytes =                                                                                         \
            kind == KA_P2P_SECTION_PARAM_IN                                                                            \
                ? ka_p2p_dpc_1_0_module_param_in_section_size(&p.table, id, index)                                     \
                : ka_p2p_dpc_1_0_module_program_section_size(&p.table, nullptr, id, index, nullptr, 0);                \
        ASSERT_GT(bytes, 0u) << #name;                                                                                 \
        std::vector<uint8_t> source(bytes);                                                                            \
        for (size_t i = 0; i < source.size(); ++i)                                                                     \
            source[i] = static_cast<uint8_t>(i * 3 + 1);                                                               \
        random_params by_name(p), by_member(p);                                                                        \
        name(source.data(), &by_name.table);                                                                           \
        if (kind == KA_P2P_SECTION_PARAM_IN)                                                                           \
            ka_p2p_dpc_1_0_module_param_in_decode(&by_member.table, id, index, source.data(), bytes);                  \
        else                                                                                                           \
            ka_p2p_dpc_1_0_module_program_decode(id, index, source.data(), bytes, &by_member.table);                   \
        EXPECT_EQ(by_name.payloads, by_member.payloads) << #name;                                                      \
        EXPECT_NE(by_name.payloads, p.payloads) << #name << " read nothing";                                           \
    }
    KA_P2P_DPC_SECTION_READERS(READER_CHECK)
#undef READER_CHECK
    EXPECT_EQ(readers, 8u);
}

// The named encoder is handed two records, the kernel's own and the one in slot 4, while the
// registered encoder finds both through the table. The test compares their three sections and then
// looks at the control word itself.
TEST(P2pNamedOps, BlackLevelSectionsFromTheTwoRecordsGiven)
{
    random_params p(26);
    // The grid-based correction on, so that the control word's grid bit is set.
    const uint32_t zero = 0;
    // The correction is turned on by clearing this word, not by setting it. Random bytes would
    // leave it non-zero in nearly all cases, and the bit checked at the end would then not be set.
    std::memcpy(p.payloads[4].data() + 262172, &zero, 4);
    for (ka_p2p_kernel_id id : {KA_P2P_ISA_KERNEL_ID_BLC_A, KA_P2P_ISA_KERNEL_ID_BLC_C})
    {
        const ka_p2p_registered_kernel *row = ka_p2p_find_registered_kernel(id);
        ASSERT_NE(row, nullptr);
        // Pairs of section number and byte size. Only the first names its type; the element type
        // is deduced from it and the other two follow.
        for (const auto &[section, size] : {std::pair{0u, 4u}, {1u, 32u}, {2u, 4u}})
        {
            expect_same(
                [&](void *d) {
                    return ka_p2p_blc_encode_sections(p.table.slots[row->slot], p.table.slots[4], section, d, size);
                },
                [&](void *d) { return ka_p2p_registered_param_in_encode(&p.table, *row, section, d, size); }, size,
                std::to_string(id) + " section " + std::to_string(section));
        }
        std::vector<uint8_t> control(4, 0);
        ASSERT_EQ(ka_p2p_blc_encode_sections(p.table.slots[row->slot], p.table.slots[4], 0, control.data(), 4),
                  ka_err_none);
        // Bit 0 of the second byte is bit 8 of the control word when its low byte is stored first.
        // Equal output on both sides would not show that the second record was used; this bit
        // does.
        EXPECT_EQ(control[1] & 1, 1) << "grid bit of " << id;
    }
}

// Two record generations live in slots 31 and 96. The function that takes a kernel id must match
// the 1.1 name when slot 96 is there and the older name when slot 31 stands alone.
TEST(P2pNamedOps, CoordinateGenerationsReadTheirOwnRecords)
{
    random_params both(27);
    // Small chroma grids, so that the records fit the section (height and width words at the record's head).
    for (uint32_t slot : {31u, 96u})
    {
        // Random grid dimensions would be far too large for the buffer, so both records get 2 and
        // 3 in their first two words. This comes before the copy below, which takes over the
        // patched bytes.
        const uint32_t grid[2] = {2, 3};
        std::memcpy(both.payloads[slot].data() + 0, grid, sizeof grid);
    }
    random_params first_only(both);
    // Cleared after the copy, because the copy constructor fills in all the slot pointers again.
    first_only.table.slots[96] = nullptr;
    constexpr uint32_t kSize = 4096;
    // The reference for both comparisons. It is called with the same kernel id each time, so any
    // change in its choice of record comes from the table alone.
    const auto kernel_41 = [](const ka_p2p_param_table *params, void *d) {
        return ka_p2p_gdc3_coords_spatial_param_in_encode(params, KA_P2P_PSYS_KERNEL_ID_GDC3_1_COORDS, nullptr, 0, d,
                                                          kSize, 0);
    };
    expect_same(
        [&](void *d) { return ka_p2p_gdc3_1_1_coords_spatial_param_in_encode(&both.table, nullptr, 0, d, kSize, 0); },
        [&](void *d) { return kernel_41(&both.table, d); }, kSize, "slot 96 present");
    expect_same(
        [&](void *d) {
            return ka_p2p_gdc3_1_coords_spatial_param_in_encode(&first_only.table, nullptr, 0, d, kSize, 0);
        },
        [&](void *d) { return kernel_41(&first_only.table, d); }, kSize, "slot 31 alone");
    // Without its own record, the 1.1 function reports success and writes nothing, and does not
    // fall back to slot 31. Callers cannot tell from the status that the buffer was left as it
    // was.
    std::vector<uint8_t> untouched(kSize, 0x5A);
    EXPECT_EQ(ka_p2p_gdc3_1_1_coords_spatial_param_in_encode(&first_only.table, nullptr, 0, untouched.data(), kSize, 0),
              ka_err_none);
    EXPECT_EQ(untouched, std::vector<uint8_t>(kSize, 0x5A));
}

// These writers take a size but no section number, and they return a status, so status and bytes
// can both be compared with the general encoder.
TEST(P2pNamedOps, SecondInputScalerSectionWritersAreTheirKernelsSections)
{
    const random_params p(28);
    const struct
    {
        ka_err (*write)(const ka_p2p_param_table *, void *, uint32_t);
        ka_err (*encode)(const ka_p2p_param_table *, uint32_t, void *, uint32_t);
        // The section number goes only to the general encoder; the size goes to both sides and
        // also sets the length of the buffers. The first three rows are sections of one encoder,
        // the last belongs to another.
        uint32_t section, size;
    } cases[] = {
        {ka_p2p_ids_write_control_section, ka_p2p_ids_wub_param_in_encode, 0, 36},
        {ka_p2p_ids_write_setup_section, ka_p2p_ids_wub_param_in_encode, 1, 24},
        {ka_p2p_ids_write_coeff_section, ka_p2p_ids_wub_param_in_encode, 2, 524},
        {ka_p2p_ids_v3_1_write_control_tail, ka_p2p_ids_v3_1_param_in_encode, 1, 16},
    };
    for (const auto &c : cases)
    {
        expect_same([&](void *d) { return c.write(&p.table, d, c.size); },
                    [&](void *d) { return c.encode(&p.table, c.section, d, c.size); }, c.size,
                    "section " + std::to_string(c.section));
        // Run once more into a buffer of its own, since two refusals with equal status would have
        // passed the comparison above.
        std::vector<uint8_t> out(c.size, 0x5A);
        c.write(&p.table, out.data(), c.size);
        EXPECT_NE(out, std::vector<uint8_t>(c.size, 0x5A)) << c.section << " wrote nothing";
    }
}
