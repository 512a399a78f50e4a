// The gamma and tone-map kernels over the gammatm_v3 record: V3.1 (160) and V3 (155) from one record, the
// words of chosen values, the refused sections and the tone-map curve V3 writes only while it is enabled.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Each test fills a private copy of the slot 64 record with 32-bit values at byte offsets, encodes
// one section of one kernel into a byte vector, and compares 32-bit words of the result with bit
// patterns worked out by hand. The fixture ties these steps together: its table points at its
// record, and the length of the destination vector is the section size the encoder sees. What the
// destination holds beforehand matters as much as the record, since zero, 0xAB, 0xCD and 0xFF
// fills are what reveal bits that were written, kept or refused.
constexpr ka_p2p_kernel_id V3 = KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3, V31 = KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3_1;

struct gamma_frame
{
    // The table stores a raw pointer into the record, so the vector must not be resized, and a
    // copied frame would still point at the record of the frame it came from.
    ka_p2p_param_table table{};
    std::vector<uint8_t> record = std::vector<uint8_t>(ka_p2p_slot_payload_size(64));
    gamma_frame()
    {
        table.slots[64] = record.data();
    }
    // Takes 64 bits so that the tables can hold values such as 0xFFFFFFFF without narrowing; only
    // the low 32 bits are stored. The offset is in bytes and unchecked, so offset + 4 must stay
    // within the record.
    void set(uint32_t offset, int64_t value)
    {
        const uint32_t v = static_cast<uint32_t>(value);
        std::memcpy(record.data() + offset, &v, 4);
    }
    // Any id other than V31 takes the V3 encoder. The size comes from the vector, so a test picks
    // a valid or a refused size just by how long it makes the destination.
    ka_err encode(ka_p2p_kernel_id id, uint32_t section, std::vector<uint8_t> &d) const
    {
        const auto size = static_cast<uint32_t>(d.size());
        return id == V31 ? ka_p2p_gtc_gtm_v3_1_ops.param_in_encode(&table, section, d.data(), size)
                         : ka_p2p_gtc_gtm_v3_param_in_encode(&table, section, d.data(), size);
    }
};

uint32_t word_at(const std::vector<uint8_t> &bytes, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// Byte offsets into the record, one 32-bit word per curve entry. Gamma entries 0 to 1536 fill 124
// to 6271, ending where the tone enable word starts (124 + 4 * 1537 = 6272); tone entries 0 to
// 2048 end at 6316 + 4 * 2049 = 14512, the offset of the last field set below.
constexpr uint32_t kGamma = 124, kToneEnable = 6272, kTone = 6316;

TEST(P2pGammaToneMap, RecordIsSlot64)
{
    // The record vector takes its length from this size, and the tests write up to offset 14512,
    // so a smaller payload would put those writes outside the vector.
    EXPECT_EQ(ka_p2p_slot_payload_size(64), 14520u);
}

TEST(P2pGammaToneMap, ChosenValues)
{
    // Curves pack two entries per word, the even one in the low half: entry 1535 lands in the high
    // half of word 767, byte 3068, and entry 1536 sits alone at 3072. Values too wide for their
    // field lose the upper bits: 40000 in 15 bits gives 40000 - 32768 = 7232, and 17 in 4 bits
    // gives 1. The limits differ by field, so start bin 2048 survives in the V3.1 tone word but
    // becomes 0 in the gamma word, which has 11 bits for it.
    const struct
    {
        const char *name;
        ka_p2p_kernel_id id;
        uint32_t section, size;
        std::vector<std::pair<uint32_t, int64_t>> record;
        uint32_t byte;     // of the u32 checked
        uint32_t mask;     // bits of it checked
        uint32_t expected; // those bits
    } cases[] = {
        {"v31_gamma_40000_whole", V31, 0, 3076, {{kGamma, 40000}, {kGamma + 4, 7}}, 0, ~0u, 40000 | 7u << 16},
        {"v31_gamma_entry_1535", V31, 0, 3076, {{kGamma + 4 * 1535, 40000}}, 3068, 0xFFFF0000u, 40000u << 16},
        {"v31_gamma_entry_1536_15_bits", V31, 0, 3076, {{kGamma + 4 * 1536, 40000}}, 3072, ~0u, 7232},
        {"v31_tone_entry_2047", V31, 1, 4100, {{kTone + 4 * 2047, 0xFFFF}}, 4092, ~0u, 0xFFFFu << 16},
        {"v31_tone_entry_2048_15_bits", V31, 1, 4100, {{kTone + 4 * 2048, 0x18001}}, 4096, ~0u, 1},
        {"v31_tone_start_bin_2048", V31, 2, 52, {{6300, 2048}}, 32, ~0u, 2048u << 20},
        {"v31_tone_start_bin_4096", V31, 2, 52, {{6300 + 8, 4096}}, 40, ~0u, 0},
        {"v31_gamma_start_bin_2048", V31, 2, 52, {{88, 2048}}, 0, ~0u, 0},
        {"v31_gamma_start_bin_2047", V31, 2, 52, {{88 + 28, 2047}}, 28, ~0u, 2047u << 20},
        {"v31_gamma_segment", V31, 2, 52, {{24, 0x8005}, {56, 17}}, 0, ~0u, 5 | 1u << 16},
        {"v31_tone_segment", V31, 2, 52, {{6276 + 4, 0x7FFF}, {6288 + 4, 7}}, 36, ~0u, 0x7FFF | 7u << 16},
        {"v31_control",
         V31,
         2,
         52,
         {{0, 1}, {20, 1}, {kToneEnable, 1}, {4, 1}, {8, 3}, {12, 2}, {16, 1}, {14512, 15}},
         44,
         ~0u,
         1 | 2 | 4 | 8 | 3u << 4 | 2u << 8 | 1u << 12 | 15u << 16},
        {"v31_control_wide_values", V31, 2, 52, {{0, 2}, {8, 4}, {14512, 16}}, 44, ~0u, 0},
        {"v31_curve_sizes", V31, 2, 52, {{120, 1537}, {6312, 2049}}, 48, ~0u, 1537 | 2049u << 16},
        {"v31_curve_sizes_cut", V31, 2, 52, {{120, 2048}, {6312, 4096}}, 48, ~0u, 0},
        {"v3_control", V3, 0, 4, {{0, 1}, {kToneEnable, 1}, {14512, 9}}, 0, ~0u, 1 | 4 | 9u << 16},
        {"v3_curve_sizes", V3, 1, 4, {{120, 1537}, {6312, 2049}}, 0, ~0u, 1537 | 2049u << 16},
        {"v3_gamma_40000_cut", V3, 2, 7276, {{kGamma, 40000}, {kGamma + 4, 40000}}, 0, ~0u, 7232 | 7232u << 16},
        {"v3_gamma_entry_1535", V3, 2, 7276, {{kGamma + 4 * 1535, 0x7FFF}}, 3068, ~0u, 0x7FFFu << 16},
        {"v3_gamma_entry_1536", V3, 2, 7276, {{kGamma + 4 * 1536, 40000}}, 3072, ~0u, 7232},
        {"v3_tone_pairs", V3, 2, 7276, {{kToneEnable, 1}, {kTone, 3}, {kTone + 4, 4}}, 3104, ~0u, 3 | 4u << 16},
        {"v3_tone_entry_2048", V3, 2, 7276, {{kToneEnable, 1}, {kTone + 4 * 2048, 40000}}, 7200, ~0u, 7232},
        {"v3_gamma_segment_7", V3, 2, 7276, {{24 + 28, 9}, {88 + 28, 1536}}, 7260, ~0u, 9 | 1536u << 20},
        {"v3_tone_start_bin_2048", V3, 2, 7276, {{6300, 2048}}, 7264, ~0u, 0},
        {"v3_tone_start_bin_2047", V3, 2, 7276, {{6300 + 8, 2047}}, 7272, ~0u, 2047u << 20},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        gamma_frame f;
        for (const auto &[offset, value] : c.record)
            f.set(offset, value);
        // A zeroed destination lets whole words be compared, because bits the encoder leaves alone
        // read as 0.
        std::vector<uint8_t> d(c.size, 0);
        ASSERT_EQ(f.encode(c.id, c.section, d), ka_err_none);
        EXPECT_EQ(word_at(d, c.byte) & c.mask, c.expected);
    }
}

// Bits and bytes no field names keep what the destination held.
TEST(P2pGammaToneMap, UnnamedBitsKept)
{
    const struct
    {
        ka_p2p_kernel_id id;
        // The last member is a mask of the bits that must not be written. For V3.1 control at byte
        // 44 it is 0xFFF0CCC0, the complement of the 0x000F333F that the fields occupy.
        uint32_t section, size, byte, kept;
    } cases[] = {
        {V31, 0, 3076, 3072, 0xFFFF8000u}, {V31, 1, 4100, 4096, 0xFFFF8000u}, {V31, 2, 52, 0, 0x80008000u},
        {V31, 2, 52, 32, 0x00008000u},     {V31, 2, 52, 44, 0xFFF0CCC0u},     {V31, 2, 52, 48, 0xF000F800u},
        {V3, 2, 7276, 0, 0x80008000u},     {V3, 2, 7276, 3076, ~0u},          {V3, 2, 7276, 7204, ~0u},
        {V3, 2, 7276, 7264, 0x80008000u},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " section " << c.section << " byte " << c.byte);
        gamma_frame f;
        // With every record bit set, any field that spills beyond its width puts a 1 into the
        // zeroed destination, where the mask catches it.
        for (uint32_t o = 0; o + 4 <= f.record.size(); o += 4)
            f.set(o, 0xFFFFFFFF);
        f.set(kToneEnable, 1);
        std::vector<uint8_t> d(c.size, 0);
        ASSERT_EQ(f.encode(c.id, c.section, d), ka_err_none);
        EXPECT_EQ(word_at(d, c.byte) & c.kept, 0u);
    }
}

TEST(P2pGammaToneMap, V3ToneCurveOnlyWhileEnabled)
{
    // V3 treats any nonzero enable as on, so 2 writes the curve too; the V3.1 activity check below
    // gives false for the same value.
    for (const int64_t enable : {0, 1, 2})
    {
        SCOPED_TRACE(enable);
        gamma_frame f;
        f.set(kToneEnable, enable);
        f.set(kTone, 5);
        f.set(kTone + 4 * 2048, 6);
        f.set(kGamma, 9);
        std::vector<uint8_t> d(7276, 0xAB);
        ASSERT_EQ(f.encode(V3, 2, d), ka_err_none);
        // The gamma curve is written whatever the tone enable says; the mask drops bit 15 of each
        // half, which still comes from the 0xAB fill.
        EXPECT_EQ(word_at(d, 0) & 0x7FFF7FFF, 9u);
        // Each half keeps its old bit 15 and takes 15 new bits: 0xABAB with entry value 5 becomes
        // 0x8005, and the unset entry 1 gives 0x8000 in the high half.
        EXPECT_EQ(word_at(d, 3104), enable ? 0x80008005u : 0xABABABABu);
        // Entry 2048 has no partner, so the high half stays 0xABAB even when the curve is written.
        EXPECT_EQ(word_at(d, 7200), enable ? 0xABAB8006u : 0xABABABABu);
    }
}

TEST(P2pGammaToneMap, RefusedSectionsWriteNothing)
{
    // Sizes must match exactly: one byte short, one word long and the size of another section are
    // all refused, as is section 3, which neither kernel has.
    const struct
    {
        ka_p2p_kernel_id id;
        uint32_t section, size;
    } cases[] = {
        {V31, 0, 3075}, {V31, 0, 3080}, {V31, 1, 4096}, {V31, 2, 44},  {V31, 2, 7276}, {V31, 2, 56},
        {V31, 3, 52},   {V3, 0, 8},     {V3, 1, 0},     {V3, 2, 7275}, {V3, 2, 52},    {V3, 3, 4},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " section " << c.section << " size " << c.size);
        gamma_frame f;
        // Nonzero source values, so that a write made before the refusal would disturb the 0xCD
        // fill.
        f.set(0, 1);
        f.set(kGamma, 3);
        f.set(120, 5);
        // Allocating four spare bytes and then shrinking keeps the storage, so data() is not null
        // even in the size 0 case and the refusal there rests on the size.
        std::vector<uint8_t> d(c.size + 4, 0xCD);
        d.resize(c.size);
        ASSERT_EQ(f.encode(c.id, c.section, d), ka_err{16});
        for (uint8_t b : d)
            ASSERT_EQ(b, 0xCD);
    }
}

TEST(P2pGammaToneMap, V31Activity)
{
    gamma_frame f;
    EXPECT_TRUE(ka_p2p_gtc_gtm_v3_1_ops.has_params(&f.table, V31));
    // Only bit 0 of the word at offset 0 counts, so 2 reads as disabled.
    for (const auto &[enable, active] : {std::pair{0, false}, {1, true}, {2, false}})
    {
        f.set(0, enable);
        EXPECT_EQ(ka_p2p_gtc_gtm_v3_1_ops.is_enabled(&f.table), active) << enable;
    }
    // With no record in slot 64 both queries must answer false.
    ka_p2p_param_table empty{};
    EXPECT_FALSE(ka_p2p_gtc_gtm_v3_1_ops.has_params(&empty, V31));
    EXPECT_FALSE(ka_p2p_gtc_gtm_v3_1_ops.is_enabled(&empty));
}

// Disabled, V3.1 still writes all of its control section: word 11 bit 0 clear, the rest as the record says.
TEST(P2pGammaToneMap, V31DisabledStillWrites)
{
    gamma_frame f;
    f.set(0, 0);
    f.set(24, 3);
    f.set(kToneEnable, 1);
    // Filling with ones makes each zero found in a field proof that the encoder wrote it.
    std::vector<uint8_t> d(52, 0xFF);
    ASSERT_EQ(f.encode(V31, 2, d), ka_err_none);
    EXPECT_EQ(word_at(d, 0) & 0x7FFF7FFF, 3u);
    // The mask selects the bits that control fields occupy; of these only bit 2, the tone enable,
    // may be set, giving 4.
    EXPECT_EQ(word_at(d, 44) & 0x000F333F, 4u);
}

} // namespace
