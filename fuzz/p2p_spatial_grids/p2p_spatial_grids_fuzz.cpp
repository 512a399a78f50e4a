// The spatial grid kernels over arbitrary grid words: gamma star (85, 112), LSC 1.1 (113-115) and GDC 4.2 (144,
// 145). The input gives the records' grid words, an operation, a section size and stride (each destination
// exactly that size), and a row of up to ten fragments; the spatial sections are also encoded at the size and
// stride the core answers for them, as the spatial terminal encoder lays them out.
#include "fuzz_reader.h"
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_grid.h"
#include "tests/p2p/p2p_param_fixture.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{

struct record_word
{
    uint32_t slot;
    uint32_t offset;
};

// The words each kernel's grid is made of.
constexpr record_word kWords[] = {
    {75, 0}, {75, 24}, {75, 56}, {75, 60},    {75, 320},   {75, 324},   {75, 328},  {1, 0},     {1, 4},     {1, 8},
    {1, 12}, {1, 16},  {1, 20},  {1, 262168}, {1, 262172}, {1, 262176}, {32, 6232}, {32, 6236}, {32, 6248}, {32, 6252},
};
constexpr uint32_t kSlots[] = {1, 32, 75};
// Most sections stay under this, so that the fuzzer keeps its pace; the full gamma-star grid is 3.2 MB.
constexpr uint32_t kMaxSection = 4u << 20;

struct fuzz_state
{
    p2p_handle_ptr handle;
    std::vector<uint8_t> slots[std::size(kSlots)];
    fuzz_state()
    {
        for (uint32_t i = 0; i < std::size(kSlots); ++i)
            slots[i].assign(ka_p2p_slot_payload_size(kSlots[i]), 0);
    }
    uint8_t *slot(uint32_t s)
    {
        for (uint32_t i = 0; i < std::size(kSlots); ++i)
            if (kSlots[i] == s)
                return slots[i].data();
        return nullptr;
    }
};

void encode_spatial(ka_p2p_handle *h, ka_p2p_kernel_id id, uint32_t size, uint32_t stride)
{
    if (size > kMaxSection)
        return;
    std::vector<uint8_t> section(size);
    (void)ka_p2p_spatial_param_in_encode_kernel(&h->params, id, h->work_buffer, 0, section.data(), size, stride);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz_state state;
    ka_p2p_handle *h = state.handle;
    if (!h)
        return 0;
    fuzz_reader::Reader in{data, size};
    const uint8_t operation = in.Take<uint8_t>();
    const uint16_t empty_slots = in.Take<uint8_t>();
    const uint32_t section = in.Take<uint8_t>() % 3;
    const uint32_t length = in.Take<uint32_t>() % (kMaxSection + 1);
    const uint32_t stride = in.Take<uint32_t>();
    const uint32_t count = in.Take<uint8_t>() % 12;
    const uint32_t index = in.Take<uint8_t>() % 11;
    ka_p2p_fragment_desc row[KA_P2P_MAX_FRAGMENTS];
    for (ka_p2p_fragment_desc &f : row)
        f = {in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>()};
    for (const record_word &w : kWords)
    {
        const uint32_t v = in.Take<uint32_t>();
        std::memcpy(state.slot(w.slot) + w.offset, &v, 4);
    }
    std::memset(&h->params, 0, sizeof h->params);
    for (uint32_t i = 0; i < std::size(kSlots); ++i)
        if (!(empty_slots & (1u << i)))
            h->params.slots[kSlots[i]] = state.slots[i].data();

    std::vector<uint8_t> destination(length);
    uint8_t *d = destination.data();
    ka_p2p_grid_rect grid[KA_P2P_MAX_FRAGMENTS] = {};
    const ka_p2p_param_table *params = &h->params;
    const ka_p2p_kernel_id lsc = KA_P2P_ISYS_KERNEL_ID_LSC_V1_1_SENSOR_TYPE_0 + static_cast<int>(operation / 16 % 3);
    const uint32_t fragments = count <= KA_P2P_MAX_FRAGMENTS ? count : KA_P2P_MAX_FRAGMENTS;
    const ka_p2p_fragment_desc *fragment = &row[index < KA_P2P_MAX_FRAGMENTS ? index : 0];
    switch (operation % 16)
    {
    case 0:
        (void)ka_p2p_gammastar_program_encode(params, section, fragment, d, length, grid, index);
        break;
    case 1:
        if (length >= 48)
            (void)ka_p2p_fill_kernel_fragment_param(params, KA_P2P_PSYS_KERNEL_ID_GAMMASTAR, index, fragment, 48, d,
                                                    nullptr);
        break;
    case 2:
        (void)ka_p2p_gammastar_grid_spatial_param_in_encode(params, section, d, length, stride);
        break;
    case 3:
        (void)ka_p2p_get_spatial_frame_grid(params, KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID, row, fragments, grid);
        break;
    case 4:
        (void)ka_p2p_lsc_v1_1_program_encode(params, lsc, section, fragment, d, length, nullptr, grid, index);
        break;
    case 5:
        (void)ka_p2p_spatial_param_in_encode_kernel(params, lsc, nullptr, section, d, length, stride);
        break;
    case 6:
        (void)ka_p2p_lsc_v1_1_frame_grid(params, row, fragments, grid);
        break;
    case 7:
        if (length >= 48)
            (void)ka_p2p_fill_kernel_fragment_param(params, lsc, index, fragment, 48, d, nullptr);
        break;
    case 8:
        (void)ka_p2p_param_in_encode_kernel(params, lsc, section, d, length);
        break;
    case 9:
        (void)ka_p2p_gdc4_2_coords_spatial_param_in_encode(params, section, d, length);
        break;
    case 10:
        (void)ka_p2p_gdc4_2_coords_frame_grid(params, row, fragments, grid);
        break;
    case 11:
        (void)ka_p2p_param_in_encode_kernel(params, KA_P2P_PSYS_KERNEL_ID_GDC4_2_CONFIG, section, d, length);
        break;
    default:
        // The sizes and strides the core lays the sections out at.
        for (const ka_p2p_kernel_id id : {static_cast<ka_p2p_kernel_id>(KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID), lsc,
                                          static_cast<ka_p2p_kernel_id>(KA_P2P_PSYS_KERNEL_ID_GDC4_2_COORDS)})
            encode_spatial(h, id, ka_p2p_get_spatial_in_section_size(h, id, 0), ka_p2p_get_spatial_in_stride(h, id, 0));
        break;
    }
    return 0;
}
