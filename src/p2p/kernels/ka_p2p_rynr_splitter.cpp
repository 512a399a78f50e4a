// The RYNR splitter (kernel 42, slot 28): per fragment, the fragment's width and the splitter's enable bit.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_kernel_id kId = KA_P2P_PSYS_KERNEL_ID_RYNR_SPLITTER;

constexpr ka_p2p_field kProgram[] = {
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 16),
    {0, 0, 16, 1},
};

} // namespace

const ka_p2p_section_layout ka_p2p_rynr_splitter_sections[] = {
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kProgram)},
};

ka_err ka_p2p_rynr_splitter_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                           const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    return ka_p2p_module_program_encode_params(params, kId, section, fragment, destination, size);
}

ka_err ka_p2p_rynr_splitter_program_decode(uint32_t section, const void *payload, uint32_t size,
                                           ka_p2p_param_table *params)
{
    return ka_p2p_module_program_decode(kId, section, payload, size, params);
}

KA_P2P_DEFINE_CHECK(ka_p2p_rynr_splitter_check_params, kId)
