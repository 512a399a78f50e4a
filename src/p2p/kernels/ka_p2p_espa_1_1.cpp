// ESPA 1.1, eighteen instances over one 56-byte layout: flags, 3-bit values, eighteen signed 16-bit values and a
// control word with the pixel bit depth. The PSA_H instance also ties bit 16 of the control word to the depth.
#include "p2p/kernels/ka_p2p_kernel_table.h"

#include <cstring>

namespace
{

constexpr uint32_t BIT_DEPTH = 172, DEPTH_FLAG = 176;
constexpr uint32_t CONTROL_WORD = 13, DEPTH_FLAG_BIT = 16;

constexpr ka_p2p_field kParamIn[] = {
    ka_p2p_field_run(0, 0, 0, 1, 6, 4, 0, 1),
    ka_p2p_field_run(24, 1, 0, 3, 6, 4, 0, 3),
    ka_p2p_field_run(48, 2, 0, 1, 6, 4, 0, 1),
    ka_p2p_field_run(72, 3, 0, 1, 6, 4, 0, 1),
    ka_p2p_field_u16_run(96, 8, 18, KA_P2P_FIELD_SIGNED),
    {168, CONTROL_WORD, 0, 1},
    {BIT_DEPTH, CONTROL_WORD, 8, 4},
    {DEPTH_FLAG, CONTROL_WORD, DEPTH_FLAG_BIT, 1},
};

constexpr ka_p2p_section_layout kSections[] = {{KA_P2P_SECTION_PARAM_IN, 0, 56, ka_p2p_fields_of(kParamIn)}};

uint32_t word_at(const uint8_t *bytes, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
}

// Depths above 8 always run with the flag set, whatever the record says; the record keeps 0 for that case.
void psa_h_encode(const ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel, uint32_t,
                  uint8_t *destination)
{
    const uint8_t *record = ka_p2p_registered_payload(params, kernel);
    if (static_cast<int32_t>(word_at(record, BIT_DEPTH)) > 8 && word_at(record, DEPTH_FLAG) == 0)
    {
        const uint32_t word = word_at(destination, 4 * CONTROL_WORD) | (1u << DEPTH_FLAG_BIT);
        std::memcpy(destination + 4 * CONTROL_WORD, &word, sizeof word);
    }
}

void psa_h_decode(ka_p2p_param_table *params, const ka_p2p_registered_kernel &kernel, uint32_t, const uint8_t *)
{
    uint8_t *record = const_cast<uint8_t *>(ka_p2p_registered_payload(params, kernel));
    if (static_cast<int32_t>(word_at(record, BIT_DEPTH)) > 8 && word_at(record, DEPTH_FLAG) == 1)
        std::memset(record + DEPTH_FLAG, 0, 4);
}

} // namespace

// Every instance is active whenever its record is present.
const ka_p2p_kernel_body ka_p2p_espa_1_1_body = {kSections, 1};
const ka_p2p_kernel_body ka_p2p_espa_1_1_psa_h_body = {kSections, 1, -1, 0, psa_h_encode, psa_h_decode};
