// The input-side kernels' operations (stream PIF and crop windows, IR MD crop, downscalers, combined output
// pipes, RGB-IR, SVE, MD) on any section, size, fragment row, header width and record: the records sit in the
// parameter slots at exactly their parsed size and in the record index behind a header of the fuzzer's width, so
// that a read past a record or a write past a destination is caught.
#include "fuzz_reader.h"
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p_fuzz.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

namespace
{

constexpr ka_p2p_kernel_id kKernels[] = {201, 202, 203, 204, 205, 206, 276, 277, 278, 279, 209, 210, 211, 212,
                                         213, 214, 215, 216, 246, 259, 157, 175, 207, 208, 256, 257, 258, 255};
constexpr uint32_t kOfaSlots[] = {103, 104};
constexpr uint32_t kScalerSlots[] = {25, 26};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static p2p_fuzz_state state;
    static uint8_t header[KA_P2P_RECORD_HEADER_SIZE];
    ka_p2p_handle *h = state.handle;
    if (!h)
        return 0;
    fuzz_reader::Reader in{data, size};
    const ka_p2p_kernel_id id = kKernels[in.Take<uint8_t>() % std::size(kKernels)];
    const uint8_t operation = in.Take<uint8_t>();
    const uint32_t section = in.Take<uint8_t>() % 4;
    const uint32_t length = in.Take<uint16_t>() % 1024;
    const uint32_t count = in.Take<uint8_t>() % (KA_P2P_MAX_FRAGMENTS + 1);
    const uint32_t index = in.Take<uint8_t>() % KA_P2P_MAX_FRAGMENTS;
    ka_p2p_fragment_desc fragments[KA_P2P_MAX_FRAGMENTS];
    for (ka_p2p_fragment_desc &f : fragments)
        f = {in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>()};
    const uint16_t width = in.Take<uint16_t>();

    const uint8_t *rest = data + (in.at < size ? in.at : size);
    const size_t rest_size = in.at < size ? size - in.at : 0;
    std::memset(&h->params, 0, sizeof h->params);
    h->records.count = 0;
    const ka_p2p_registered_kernel *row = ka_p2p_find_registered_kernel(id);
    if (!row)
        return 0;
    const bool combined =
        id == KA_P2P_PSYS_KERNEL_ID_OFS_SC0_DP_COMBINED || id == KA_P2P_PSYS_KERNEL_ID_OFS_SC1_PPP_COMBINED;
    if (combined)
        for (uint32_t s = 0; s < 2; ++s)
        {
            state.fill(h->params, kOfaSlots[s], rest, rest_size);
            state.fill(h->params, kScalerSlots[s], rest, rest_size);
        }
    else if (row->slot >= 0)
    {
        const uint32_t slot = static_cast<uint32_t>(row->slot);
        state.fill(h->params, slot, rest, rest_size);
        // The program encoders find their record by uuid in the index.
        const uint32_t uuid = h->kernels[id].dependency_uuids[0];
        const uint32_t record_size = ka_p2p_slot_payload_size(slot) + KA_P2P_RECORD_HEADER_SIZE;
        std::memcpy(header, &uuid, 4);
        std::memcpy(header + 4, &record_size, 4);
        std::memcpy(header + KA_P2P_RECORD_WIDTH_OFFSET, &width, 2);
        h->records.entries[0] = {header, h->params.slots[slot]};
        h->records.count = 1;
    }

    const ka_p2p_kernel_ops &ops = h->kernels[id].ops;
    std::unique_ptr<uint8_t[]> destination(new uint8_t[length ? length : 1]());
    uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};
    if (!ops.has_params || !ops.has_params(&h->params, id))
        return 0;
    switch (operation % 4)
    {
    case 0:
        // The core hands 1 to 10 fragments and an index below their count.
        if (count == 0 || index >= count)
            break;
        if (ops.program_encode)
            ops.program_encode(&h->params, id, section, &fragments[index], destination.get(), length, 0, scratch,
                               index);
        else if (ops.program_encode_all)
            ops.program_encode_all(h, id, section, fragments, destination.get(), length, 0, scratch, index, count);
        break;
    case 1:
        if (ops.program_decode)
            ops.program_decode(id, section, destination.get(), length, &h->params);
        break;
    case 2:
        if (ops.fragment_param && count != 0 && index < count && length >= h->kernels[id].fragment_param_size)
            ops.fragment_param(h, id, count, index, &fragments[index], h->kernels[id].fragment_param_size,
                               destination.get());
        break;
    default:
        if (ops.param_in_encode)
            ops.param_in_encode(&h->params, section, destination.get(), length);
        if (ops.param_in_decode)
            ops.param_in_decode(&h->params, section, destination.get(), length);
        break;
    }
    return 0;
}
