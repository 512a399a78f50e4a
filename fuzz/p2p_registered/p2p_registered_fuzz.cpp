// The registered kernels' operations on any row, section, size and parameter record, and the fragment-grid
// calculator on any fragment, grid, alignment and earlier rects. Each slot holds exactly the payload size the
// parser requires and each destination exactly the size asked for, so that a write outside the destination or a
// read outside a record is caught.
#include "fuzz_reader.h"
#include "p2p/ka_p2p.h"
#include "p2p/kernels/ka_p2p_grid.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"
#include "p2p_fuzz.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace
{

constexpr uint32_t GRID_BASED_SLOT = 4;

void calculate_grid(fuzz_reader::Reader &in)
{
    const uint32_t mode = in.Take<uint8_t>() % 4;
    const ka_p2p_fragment_desc fragment{in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>(),
                                        in.Take<uint16_t>()};
    const ka_p2p_grid_config grid{in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>(),
                                  in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>()};
    const int16_t alignment = in.Take<int16_t>();
    const uint32_t limit = in.Take<uint32_t>();
    const uint32_t index = in.Take<uint8_t>() % KA_P2P_MAX_FRAGMENTS;
    ka_p2p_grid_rect rects[KA_P2P_MAX_FRAGMENTS];
    for (ka_p2p_grid_rect &r : rects)
        r = {in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>()};
    ka_p2p_frame_grid_desc frame{};
    ka_p2p_grid_summary summary{};
    const bool outputs = in.Take<uint8_t>() & 1;
    ka_p2p_grid_calculate(mode, &fragment, &grid, alignment, limit, outputs ? &frame : nullptr, rects, index,
                          outputs ? &summary : nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static p2p_fuzz_state state;
    ka_p2p_handle *h = state.handle;
    if (!h || ka_p2p_registered_kernel_count == 0)
        return 0;
    fuzz_reader::Reader in{data, size};
    const uint8_t operation = in.Take<uint8_t>();
    if (operation % 7 == 4)
    {
        calculate_grid(in);
        return 0;
    }
    const ka_p2p_registered_kernel &row =
        ka_p2p_registered_kernels[in.Take<uint8_t>() % ka_p2p_registered_kernel_count];
    const uint32_t section = in.Take<uint8_t>() % 24;
    const uint32_t length = in.Take<uint16_t>() % 9000;
    const ka_p2p_fragment_desc fragment{in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>(),
                                        in.Take<uint16_t>()};
    const uint8_t slots = in.Take<uint8_t>(); // bit 0: the kernel's record, bit 1: the grid-based record

    // The rest of the input fills the kernel's record (and the grid-based record, which the BLC kernels read).
    const uint8_t *rest = data + (in.at < size ? in.at : size);
    const size_t rest_size = in.at < size ? size - in.at : 0;
    std::memset(&h->params, 0, sizeof h->params);
    if ((slots & 1) && row.slot >= 0)
        state.fill(h->params, static_cast<uint32_t>(row.slot), rest, rest_size);
    if (slots & 2)
        state.fill(h->params, GRID_BASED_SLOT, rest, rest_size);
    // Kernels over several records get all of them, and the record their activity test reads.
    if (const ka_p2p_record_kernel *k = ka_p2p_find_record_kernel(row.id); k && (slots & 1))
    {
        for (uint32_t r = 0; r < k->record_count; ++r)
            state.fill(h->params, k->slots[r], rest, rest_size);
        if (slots & 4)
            state.fill(h->params, k->active_slot, rest, rest_size);
    }
    uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};

    const ka_p2p_kernel_ops &ops = h->kernels[row.id].ops;
    std::unique_ptr<uint8_t[]> destination(new uint8_t[length ? length : 1]());
    switch (operation % 7)
    {
    case 0:
        // The core asks for parameters first; an operation without its record is not called.
        if (ops.param_in_encode && ops.has_params(&h->params, row.id))
            ops.param_in_encode(&h->params, section, destination.get(), length);
        if (ops.program_encode && ops.has_params(&h->params, row.id))
            ops.program_encode(&h->params, row.id, section, &fragment, destination.get(), length, 0, scratch,
                               slots >> 4);
        break;
    case 1:
        if (ops.param_in_decode && ops.has_params(&h->params, row.id))
            ops.param_in_decode(&h->params, section, destination.get(), length);
        if (ops.program_decode && ops.has_params(&h->params, row.id))
            ops.program_decode(row.id, section, destination.get(), length, &h->params);
        break;
    case 2:
        // Asked after has_params, as the core asks it.
        if (ops.is_enabled && ops.has_params(&h->params, row.id))
            ops.is_enabled(&h->params);
        break;
    case 5:
        if (ops.program_encode && ops.has_params(&h->params, row.id))
            ops.program_encode(&h->params, row.id, section, &fragment, destination.get(), length, 0, nullptr, 0);
        break;
    case 6:
        if (ops.program_decode && ops.has_params(&h->params, row.id))
            ops.program_decode(row.id, section, destination.get(), length, &h->params);
        break;
    default:
        if (ops.fragment_param && length >= row.fragment_param_size)
            ops.fragment_param(h, row.id, 1, 0, &fragment, row.fragment_param_size, destination.get());
        break;
    }
    return 0;
}
