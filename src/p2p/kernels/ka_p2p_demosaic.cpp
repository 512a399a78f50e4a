// Demosaic (kernel 18, slot 15): twelve words of filter settings, one word per fragment with the enables and the
// fragment's width, and the fragment's size in its user-parameter entry.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;
constexpr ka_p2p_kernel_id kId = KA_P2P_PSYS_KERNEL_ID_DEMOSAIC_DEMOSAIC;

// Signed 9-bit weights, and the unsigned ones that take one more than the field's top.
constexpr ka_p2p_field up_to_256(uint32_t payload, uint32_t word)
{
    return ka_p2p_field_ranged({payload, word, 9, 9}, 0, 256);
}

constexpr ka_p2p_field kParamIn[] = {
    {8, 0, 0, 5},      {12, 0, 8, 8},     {16, 0, 16, 8},    {20, 0, 24, 8},     {24, 1, 0, 7},      {60, 2, 0, 4},
    {64, 2, 4, 4},     {68, 2, 8, 4},     {76, 2, 12, 4},    {72, 2, 16, 8},     {48, 3, 0, 6},      {56, 3, 8, 8},
    {52, 3, 16, 8},    {80, 4, 0, 9},     {84, 4, 9, 9},     {116, 5, 0, 9, S},  up_to_256(112, 5),  {88, 6, 0, 9},
    {92, 6, 9, 9},     {124, 7, 0, 9, S}, up_to_256(120, 7), {96, 8, 0, 9},      {100, 8, 9, 9},     {132, 9, 0, 9, S},
    up_to_256(128, 9), {104, 10, 0, 9},   {108, 10, 9, 9},   {140, 11, 0, 9, S}, up_to_256(136, 11),
};

constexpr ka_p2p_field kProgram[] = {
    ka_p2p_field_ranged({0, 0, 0, 1, KA_P2P_FIELD_NEGATED}, 0, 1),
    ka_p2p_field_run(28, 0, 1, 1, 5, 4, 0, 1),
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 16, 16),
};

constexpr ka_p2p_field kFragmentParam[] = {
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 32),
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_HEIGHT, 1, 0, 32),
};

} // namespace

const ka_p2p_section_layout ka_p2p_demosaic_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 48, ka_p2p_fields_of(kParamIn)},
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kProgram)},
    {KA_P2P_SECTION_FRAGMENT_PARAM, 0, 8, ka_p2p_fields_of(kFragmentParam)},
};

ka_err ka_p2p_demosaic_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                       uint32_t size)
{
    return ka_p2p_module_param_in_encode(params, kId, section, destination, size);
}

ka_err ka_p2p_demosaic_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    return ka_p2p_module_program_encode_params(params, kId, section, fragment, destination, size);
}

ka_err ka_p2p_demosaic_fill_fragment_param(const ka_p2p_param_table *params, uint32_t fragment_index,
                                           const ka_p2p_fragment_desc *fragment, uint32_t size, void *entry)
{
    return ka_p2p_module_fragment_param(params, kId, fragment_index, fragment, size, entry, nullptr);
}

ka_err ka_p2p_demosaic_param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)
{
    return ka_p2p_module_param_in_decode(params, kId, section, payload, size);
}

ka_err ka_p2p_demosaic_program_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)
{
    return ka_p2p_module_program_decode(kId, section, payload, size, params);
}

KA_P2P_DEFINE_CHECK(ka_p2p_demosaic_check_params, kId)
