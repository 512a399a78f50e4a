// The gamma and tone-map stage over the gammatm_v3 record (slot 64): kernel 160 (V3.1, registered) sends each
// curve as plain 16-bit items with its last entry in 15 bits, then the segment descriptors and the control
// word; kernel 155 (V3, reached by kernel id) sends the control word and the curve sizes alone, then both
// curves in 15-bit pairs and the segment words, the tone-map curve only while its enable is set.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"

namespace
{

constexpr uint8_t PI = KA_P2P_SECTION_PARAM_IN;

// Record layout: the gamma curve of 1,537 entries and the tone-map curve of 2,049, each with its segments.
constexpr uint32_t kGammaSegments = 24, kGammaSize = 120, kGamma = 124, kGammaEntries = 1537;
constexpr uint32_t kToneEnable = 6272, kToneSegments = 6276, kToneSize = 6312, kTone = 6316, kToneEntries = 2049;

constexpr std::array<ka_p2p_field, 8> control(uint32_t word)
{
    return {{ka_p2p_field{0, word, 0, 1}, ka_p2p_field{20, word, 1, 1}, ka_p2p_field{kToneEnable, word, 2, 1},
             ka_p2p_field{4, word, 3, 1}, ka_p2p_field{8, word, 4, 2}, ka_p2p_field{12, word, 8, 2},
             ka_p2p_field{16, word, 12, 2}, ka_p2p_field{14512, word, 16, 4}}};
}

constexpr std::array<ka_p2p_field, 2> curve_sizes(uint32_t word)
{
    return {{ka_p2p_field{kGammaSize, word, 0, 11}, ka_p2p_field{kToneSize, word, 16, 12}}};
}

// The eight gamma and three tone-map segment words from `word` on; the tone-map start bins have `tone_bits`.
constexpr auto segments(uint32_t word, uint8_t tone_bits)
{
    return ka_p2p_rows_join(
        ka_p2p_segment_rows(kGammaSegments, kGammaSegments + 32, kGammaSegments + 64, 8, word, 11),
        ka_p2p_segment_rows(kToneSegments, kToneSegments + 12, kToneSegments + 24, 3, word + 8, tone_bits));
}

// A curve's last entry in 15 bits at `word`.
constexpr ka_p2p_field last_entry(uint32_t curve, uint32_t entries, uint32_t word)
{
    return {curve + 4 * (entries - 1), word, 0, 15};
}

// A curve's entries but the last in 15-bit pairs from `word` on, then its last entry at `last_word`.
constexpr std::array<ka_p2p_field, 3> paired(uint32_t curve, uint32_t entries, uint32_t word, uint32_t last_word)
{
    const auto pairs = static_cast<uint16_t>((entries - 1) / 2);
    return {{ka_p2p_field_run(curve, word, 0, 15, pairs, 8), ka_p2p_field_run(curve + 4, word, 16, 15, pairs, 8),
             last_entry(curve, entries, last_word)}};
}

// ---- V3.1 ------------------------------------------------------------------------------------------------------

constexpr ka_p2p_field kGamma31[] = {
    ka_p2p_field_u16_run(kGamma, 0, kGammaEntries - 1),
    last_entry(kGamma, kGammaEntries, (kGammaEntries - 1) / 2),
};
constexpr ka_p2p_field kTone31[] = {
    ka_p2p_field_u16_run(kTone, 0, kToneEntries - 1),
    last_entry(kTone, kToneEntries, (kToneEntries - 1) / 2),
};
constexpr auto kControl31 = ka_p2p_rows_join(segments(0, 12), control(11), curve_sizes(12));

constexpr ka_p2p_section_layout kV31Sections[] = {
    {PI, 0, 3076, ka_p2p_fields_of(kGamma31)},
    {PI, 1, 4100, ka_p2p_fields_of(kTone31)},
    {PI, 2, 52, ka_p2p_fields_of(kControl31)},
};
KA_P2P_ONE_RECORD_SECTIONS(kV31, kV31Sections)

// ---- V3 --------------------------------------------------------------------------------------------------------

constexpr auto kControl3 = control(0);
constexpr auto kSizes3 = curve_sizes(0);
constexpr auto kTables3 = ka_p2p_rows_join(paired(kGamma, kGammaEntries, 0, 768), segments(1808, 11));
constexpr auto kToneTable3 = paired(kTone, kToneEntries, 776, 1800);

} // namespace

// Active while the record's enable word is 1.
const ka_p2p_record_kernel ka_p2p_gtc_gtm_v3_1_kernel =
    ka_p2p_one_record_kernel(64, kV31_param_in, kV31_program, KA_P2P_ACTIVE_WHEN_EQUAL, 0, 1);
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_gtc_gtm_v3_1_ops, ka_p2p_gtc_gtm_v3_1_kernel, ka_p2p_gtc_gtm_v3_1_has_params,
                                ka_p2p_gtc_gtm_v3_1_is_enabled, ka_p2p_gtc_gtm_v3_1_param_in_encode,
                                ka_p2p_gtc_gtm_v3_1_param_in_decode, ka_p2p_gtc_gtm_v3_1_program_encode,
                                ka_p2p_gtc_gtm_v3_1_program_decode)

const ka_p2p_section_layout ka_p2p_gtc_gtm_v3_sections[3] = {
    {PI, 0, 4, ka_p2p_fields_of(kControl3)},
    {PI, 1, 4, ka_p2p_fields_of(kSizes3)},
    {PI, 2, 7276, ka_p2p_fields_of(kTables3), ka_p2p_fields_of(kToneTable3), static_cast<int32_t>(kToneEnable)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_gtc_gtm_v3_param_in_encode, ka_p2p_gtc_gtm_v3_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3)
KA_P2P_DEFINE_CHECK(ka_p2p_gtc_gtm_v3_check_params, KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3)
