// The kernel operations on any kernel id, operation, section, size and parameters: each slot holds exactly the
// payload size the parser requires, the destination exactly the size asked for, so that a write outside the
// destination or a read outside a slot is caught. The crop window and scaler geometry take a record and a
// scaler of the input's own size.
#include "fuzz_reader.h"
#include "p2p/ka_p2p.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p_fuzz.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static p2p_fuzz_state state;
    ka_p2p_handle *h = state.handle;
    if (!h)
        return 0;
    fuzz_reader::Reader in{data, size};
    const ka_p2p_kernel_id id = static_cast<int16_t>(in.Take<uint16_t>() % 300) - 4;
    const uint8_t operation = in.Take<uint8_t>();
    const uint32_t section = in.Take<uint8_t>() % 24;
    const uint32_t length = in.Take<uint16_t>() % 4096;
    ka_p2p_fragment_desc fragments[2];
    for (ka_p2p_fragment_desc &f : fragments)
        f = {in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>()};
    const uint32_t frame_width = in.Take<uint16_t>();
    const bool empty_slot = in.Take<uint8_t>() == 0xEE;

    // The rest of the input fills the slot the kernel reads, unless it is to stay empty.
    const uint8_t *rest = data + (in.at < size ? in.at : size);
    const size_t rest_size = in.at < size ? size - in.at : 0;
    std::memset(&h->params, 0, sizeof h->params);
    const int32_t slot = ka_p2p_module_slot(ka_p2p_find_kernel_module(id), id);
    if (slot >= 0 && !empty_slot)
    {
        state.fill(h->params, static_cast<uint32_t>(slot), rest, rest_size);
        // The records that kernels over several records read beside their own: TNR5 2.x the shared TNR5 record,
        // DPC the disparity and apply-correction records.
        for (const uint32_t other : {3u, 40u, 50u})
            if (static_cast<int32_t>(other) != slot)
                state.fill(h->params, other, rest, rest_size);
    }

    std::unique_ptr<uint8_t[]> destination(new uint8_t[length ? length : 1]());
    uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};
    switch (operation % 9)
    {
    case 0:
        ka_p2p_param_in_encode_kernel(&h->params, id, section, destination.get(), length);
        break;
    case 1:
        ka_p2p_param_in_decode_kernel(&h->params, id, section, destination.get(), length);
        break;
    case 2:
        ka_p2p_program_encode_kernel(h, id, section, &fragments[0], destination.get(), length, scratch, 0);
        break;
    case 3:
        ka_p2p_program_decode_kernel(id, section, destination.get(), length, &h->params);
        break;
    case 4:
        ka_p2p_fill_kernel_fragment_param(&h->params, id, 0, &fragments[0], length, destination.get(), scratch);
        break;
    case 5:
        ka_p2p_module_check_params(id, slot >= 0 ? h->params.slots[slot] : nullptr);
        break;
    case 6: {
        // A program section from a record payload of the input's size.
        const uint32_t record = length < rest_size ? length : static_cast<uint32_t>(rest_size);
        std::unique_ptr<uint8_t[]> payload(new uint8_t[record ? record : 1]());
        std::memcpy(payload.get(), rest, record);
        std::vector<uint8_t> out(section * 4);
        ka_p2p_module_program_encode_from(id, 0, payload.get(), record, frame_width, &fragments[1], out.data(),
                                          static_cast<uint32_t>(out.size()));
        break;
    }
    case 7: {
        // A crop record of any size: header, then the payload.
        const uint32_t payload_size = length % 64;
        std::unique_ptr<uint8_t[]> record(new uint8_t[KA_P2P_RECORD_HEADER_SIZE + payload_size]());
        const uint32_t total = KA_P2P_RECORD_HEADER_SIZE + payload_size;
        std::memcpy(record.get() + 4, &total, 4);
        std::memcpy(record.get() + KA_P2P_RECORD_WIDTH_OFFSET, &frame_width, 2);
        std::memcpy(record.get() + KA_P2P_RECORD_HEADER_SIZE, rest,
                    payload_size < rest_size ? payload_size : rest_size);
        const ka_p2p_record_entry entry = {record.get(), record.get() + KA_P2P_RECORD_HEADER_SIZE};
        ka_p2p_crop_window window = {};
        ka_p2p_strm_crop_calc_fragment_window(&entry, section % 3, 2, fragments, &window, operation & 0x10);
        break;
    }
    default: {
        const uint32_t scaler_size = length % 160;
        std::unique_ptr<uint8_t[]> scaler(new uint8_t[scaler_size ? scaler_size : 1]());
        std::memcpy(scaler.get(), rest, scaler_size < rest_size ? scaler_size : rest_size);
        uint32_t width = 0, height = 0, start = 0, overlap = 0;
        ka_p2p_isa_acc_ctrl_calc_fragment_output_size(scaler.get(), scaler_size, &fragments[0], &width, &height);
        ka_p2p_isa_acc_ctrl_v2_calc_fragment_output_size(scaler.get(), scaler_size, &fragments[1], &width, nullptr);
        ka_p2p_isa_acc_ctrl_calc_fragment_overlap(scaler.get(), scaler_size, &fragments[0], &fragments[1], &start,
                                                  &overlap);
        break;
    }
    }
    return 0;
}
