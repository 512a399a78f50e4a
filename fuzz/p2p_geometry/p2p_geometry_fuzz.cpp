// The kernels whose words depend on where a fragment sits: any of them, on any row of up to ten fragments, with
// every parameter slot and crop record they read filled from the input (each slot exactly the size the parser
// requires, each destination exactly the size asked for), either fragment source, and the scaler configuration,
// the scaled YUV crop and the decoders called directly.
#include "fuzz_reader.h"
#include "p2p/ka_p2p.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "tests/p2p/p2p_param_fixture.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace
{

// The first input byte picks an entry modulo the length of this list, so adding or reordering ids
// changes which kernel a saved input reaches.
constexpr ka_p2p_kernel_id kKernels[] = {11, 12, 34, 35, 36, 37, 50, 51, 52, 53, 54, 125, 126, 143, 146, 178, 274, 275};
// A slot's position here, not its number, selects its bit in the 16-bit empty_slots mask: slot 41
// is entry 7, so bit 7 leaves it out. A seventeenth entry could never be left out.
constexpr uint32_t kSlots[] = {14, 19, 22, 23, 24, 25, 26, 41, 45, 46, 47, 77, 78, 94, 97};
// Crop records found by uuid, with the slot that holds the same payload.
constexpr uint32_t kRecords[][2] = {{34076, 77}, {9082, 78}, {38128, 94}, {45913, 136}, {42521, 97}};

struct fuzz_state
{
    p2p_handle_ptr handle;
    // Indexed by slot number; slots outside kSlots keep an empty vector and a null entry in the
    // parameter table.
    std::vector<std::vector<uint8_t>> slots = std::vector<std::vector<uint8_t>>(KA_P2P_N_PARAM_SLOTS);
    std::vector<uint8_t> records[std::size(kRecords)];
    fuzz_state()
    {
        for (const uint32_t s : kSlots)
            slots[s].resize(ka_p2p_slot_payload_size(s));
        for (uint32_t r = 0; r < std::size(kRecords); ++r)
            records[r].resize(KA_P2P_RECORD_HEADER_SIZE + 24);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built on the first call and kept, so the handle carries its fields from one input to the
    // next; each field set below is therefore written again on every run.
    static fuzz_state state;
    ka_p2p_handle *h = state.handle;
    if (!h)
        return 0;
    // The order of the Take calls is the input format: moving one gives every later field of a
    // saved input another meaning.
    fuzz_reader::Reader in{data, size};
    const ka_p2p_kernel_id id = kKernels[in.Take<uint8_t>() % std::size(kKernels)];
    const uint8_t operation = in.Take<uint8_t>();
    const uint32_t section = in.Take<uint8_t>() % 8;
    const uint32_t length = in.Take<uint16_t>() % 1100;
    const uint32_t count = in.Take<uint8_t>() % 12; // 0 and 11: a count the row does not have
    const uint32_t index = in.Take<uint8_t>() % 11;
    const uint8_t flags = in.Take<uint8_t>();
    const uint16_t frame_width = in.Take<uint16_t>(), frame_height = in.Take<uint16_t>();
    ka_p2p_fragment_desc row[KA_P2P_MAX_FRAGMENTS];
    for (ka_p2p_fragment_desc &f : row)
        f = {in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>()};
    const uint16_t empty_slots = in.Take<uint16_t>();

    // The rest fills every slot and record, each from its own offset into it.
    const uint8_t *rest = data + (in.at < size ? in.at : size);
    const size_t rest_size = in.at < size ? size - in.at : 0;
    // Writes from byte at to the end, repeating the rest as often as needed: with from 37 and 10
    // bytes left, the first byte written is rest[7]. Clearing first removes the previous input's
    // bytes when nothing is left, and the rest_size test also keeps the modulo from dividing by
    // zero.
    auto fill = [&](std::vector<uint8_t> &bytes, size_t from, size_t at) {
        std::memset(bytes.data() + at, 0, bytes.size() - at);
        for (size_t b = at; b < bytes.size() && rest_size; ++b)
            bytes[b] = rest[(from + b - at) % rest_size];
    };
    std::memset(&h->params, 0, sizeof h->params);
    for (uint32_t i = 0; i < std::size(kSlots); ++i)
    {
        fill(state.slots[kSlots[i]], 37 * i, 0);
        // A set bit leaves the table entry null, so kernels also run with some of their parameters
        // absent.
        if (!(empty_slots & (1u << i)))
            h->params.slots[kSlots[i]] = state.slots[kSlots[i]].data();
    }
    h->records.count = 0;
    for (uint32_t r = 0; r < std::size(kRecords); ++r)
    {
        std::vector<uint8_t> &record = state.records[r];
        fill(record, 53 * r, KA_P2P_RECORD_HEADER_SIZE);
        // The size in the header counts the header itself as well as the 24 payload bytes.
        const uint32_t total = static_cast<uint32_t>(record.size());
        std::memcpy(record.data(), &kRecords[r][0], 4);
        std::memcpy(record.data() + 4, &total, 4);
        std::memcpy(record.data() + KA_P2P_RECORD_WIDTH_OFFSET, &frame_width, 2);
        std::memcpy(record.data() + KA_P2P_RECORD_HEIGHT_OFFSET, &frame_height, 2);
        // Flag bits 0 to 4 each drop one record, and the others close up: with only bit 0 set,
        // uuid 9082 becomes entry 0.
        if (!(flags & (1u << r)))
            h->records.entries[h->records.count++] = {record.data(), record.data() + KA_P2P_RECORD_HEADER_SIZE};
    }
    h->fragments_by_p2p = (flags >> 5) & 1;
    h->pregdc_valid = (flags >> 6) & 1;
    // The offsets reuse the fragment widths, so they take no input bytes of their own.
    for (uint32_t f = 0; f < KA_P2P_MAX_FRAGMENTS; ++f)
        h->pregdc_offsets[f] = row[f].width;

    // A length of 0 still gets one byte of storage, while the callee is told 0.
    std::unique_ptr<uint8_t[]> destination(new uint8_t[length ? length : 1]());
    // The calls that take the whole row get a valid pair: count 11 gives n = 1, and index 10 with
    // count 5 gives i = 0.
    const uint32_t n = count >= 1 && count <= KA_P2P_MAX_FRAGMENTS ? count : 1;
    const uint32_t i = index < n ? index : 0;
    switch (operation % 6)
    {
    case 0:
        ka_p2p_param_in_encode_kernel(&h->params, id, section, destination.get(), length);
        break;
    case 1:
        // Index and count go in unclamped, but the fragment pointer must stay inside the row:
        // index 10 with count 11 passes &row[0].
        ka_p2p_program_encode_kernel(h, id, section, &row[index < count && index < KA_P2P_MAX_FRAGMENTS ? index : 0],
                                     destination.get(), length, nullptr, index, count);
        break;
    case 2:
        // No encoder has run on this path, so the destination is still all zeros. Anything written
        // to the slots is replaced by the next input's fill.
        ka_p2p_param_in_decode_kernel(&h->params, id, section, destination.get(), length);
        ka_p2p_program_decode_kernel(id, section, destination.get(), length, &h->params);
        break;
    case 3: {
        uint8_t configuration[KA_P2P_OFS_SC_CONFIG_SIZE];
        ka_p2p_ofs_sc_calc_config(&h->params, index, count, configuration);
        break;
    }
    case 4: {
        const ka_p2p_record_entry *entry = ka_p2p_find_param_record(&h->records, 9082);
        // The record is not in the index when flag bit 1 is set, and slot 41 is null when bit 7 of
        // empty_slots is set.
        ka_p2p_pixcrop_yuv_a_program_encode_scaled(entry, i, n, h->params.slots[41], section, row, destination.get(),
                                                   length);
        break;
    }
    default:
        // These three share one destination in turn; the first two take the row and an index, the
        // last a pointer to the fragment itself.
        ka_p2p_output_crop_yuv_program_encode(h, ka_p2p_find_param_record(&h->records, 9082), section, row, i, n,
                                              destination.get(), length);
        ka_p2p_input_crop_program_encode(ka_p2p_find_param_record(&h->records, 42521), section, row, i,
                                         destination.get(), length);
        ka_p2p_ofs_isp_program_encode(&h->params, section, &row[i], i, n, destination.get(), length);
        break;
    }
    return 0;
}
