// The YUV1 splitter (kernel 21): one program word per fragment holding the fragment's width; no parameters.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_field kProgram[] = {ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 16)};

} // namespace

const ka_p2p_section_layout ka_p2p_yuv1_splitter_sections[] = {
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kProgram)},
};

ka_err ka_p2p_yuv1_splitter_program_encode(uint32_t section, const ka_p2p_fragment_desc *fragment, void *destination,
                                           uint32_t size)
{
    return ka_p2p_module_program_encode_params(nullptr, KA_P2P_PSYS_KERNEL_ID_YUV1_SPLITTER, section, fragment,
                                               destination, size);
}

ka_err ka_p2p_yuv1_splitter_program_decode(ka_p2p_kernel_id, uint32_t section, const void *payload, uint32_t size,
                                           ka_p2p_param_table *params)
{
    return ka_p2p_module_program_decode(KA_P2P_PSYS_KERNEL_ID_YUV1_SPLITTER, section, payload, size, params);
}
