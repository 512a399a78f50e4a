// The input crop (kernel 54, record 42521 in slot 97): which part of the sensor frame each fragment keeps. A crop
// that is the same on both sides is split over the fragments so that only the outer ones lose the border columns.
#include "p2p/ka_p2p_fragments.h"
#include "p2p/kernels/ka_p2p_encoders.h"

#include <cstring>

namespace
{

// Writes four words per fragment, the columns and rows to skip and the size to keep, from the crop
// record of the whole frame. The module entry looks up the record and, when there is none, takes
// the variant that keeps the fragment uncut. With a record, split turns a centred crop into the
// fragment's share in each direction, while an uneven crop goes out as it stands. The range check
// and the decoder use the same field table as write_words.
constexpr uint32_t kSlot = 97;

// u32 crop left, crop top, kept width, kept height: the payload's own four words.
constexpr ka_p2p_field kWords[] = {
    ka_p2p_field_ranged({0, 0, 0, 32}, 0, 65535),
    ka_p2p_field_ranged({4, 1, 0, 32}, 0, 65535),
    ka_p2p_field_ranged({8, 2, 0, 32}, 0, 65535),
    ka_p2p_field_ranged({12, 3, 0, 32}, 0, 65535),
};

// The words must come in the order of kWords: left, top, width, height. They are copied to bytes
// because the field encoder reads a byte payload.
ka_err write_words(const int32_t (&words)[4], void *destination, uint32_t size)
{
    uint8_t payload[16];
    std::memcpy(payload, words, 16);
    return ka_p2p_fields_encode(ka_p2p_fields_of(kWords), {payload, 16}, destination, size);
}

// One direction: crop at the start (L, or its remainder by 2 for an inner fragment) and what stays kept.
void split(int32_t crop, int32_t start, int32_t length, int32_t frame, int32_t *first, int32_t *kept)
{
    *first = start != 0 ? crop % 2 : crop;
    *kept = static_cast<int32_t>(static_cast<int64_t>(length) - *first);
    // A fragment that touches the far border loses that crop too. With crop 11 and frame 1000, a
    // fragment at 0 of 500 skips 11 and keeps 489, and one at 500 of 500 skips 1 and keeps 499 -
    // 11 = 488. A fragment as wide as the frame loses both borders: 1000 - 11 - 11 = 978.
    if (int64_t{start} + length == frame)
        *kept = static_cast<int32_t>(static_cast<int64_t>(*kept) - crop);
}

} // namespace

ka_err ka_p2p_input_crop_program_encode(const ka_p2p_record_entry *entry, uint32_t section,
                                        const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                        void *destination, uint32_t size)
{
    const ka_p2p_record_view crop = ka_p2p_record_view_of(entry);
    // Without a header there is no frame size to compare with, so the fragment is kept whole as if
    // no record had been found.
    if (!crop || !entry->header)
        return ka_p2p_input_crop_program_encode_no_record(section, fragments, fragment_index, destination, size);
    if (section != 0)
        return ka_err_none;
    if (!fragments)
        return ka_err_argument;
    const ka_p2p_fragment_desc &f = fragments[fragment_index];
    uint16_t W, H;
    std::memcpy(&W, entry->header + KA_P2P_RECORD_WIDTH_OFFSET, 2);
    std::memcpy(&H, entry->header + KA_P2P_RECORD_HEIGHT_OFFSET, 2);
    const int32_t L = static_cast<int32_t>(crop.u32(0)), T = static_cast<int32_t>(crop.u32(4));
    const int64_t Wc = crop.u32(8), Hc = crop.u32(12);
    // Both directions must be centred: if either misses the frame size, neither is split and L and
    // T go out with the fragment's full size. The 64-bit sums keep large words from wrapping into
    // a false match.
    if (Wc + 2 * int64_t{L} != W || Hc + 2 * int64_t{T} != H)
        return write_words({L, T, f.width, f.height}, destination, size);
    int32_t words[4];
    split(L, f.x, f.width, W, &words[0], &words[2]);
    split(T, f.y, f.height, H, &words[1], &words[3]);
    return write_words(words, destination, size);
}

ka_err ka_p2p_input_crop_program_encode_no_record(uint32_t section, const ka_p2p_fragment_desc *fragments,
                                                  uint32_t fragment_index, void *destination, uint32_t size)
{
    if (section != 0)
        return ka_err_none;
    if (!fragments)
        return ka_err_argument;
    const ka_p2p_fragment_desc &f = fragments[fragment_index];
    return write_words({0, 0, f.width, f.height}, destination, size);
}

// Writes the four words over the payload in slot 97, which then holds the crop of that one
// fragment.
ka_err ka_p2p_input_crop_program_decode(uint32_t section, const void *payload, uint32_t size,
                                        ka_p2p_param_table *params)
{
    if (section != 0)
        return ka_err_not_found;
    if (!params || !params->slots[kSlot])
        return ka_err_argument;
    return ka_p2p_fields_decode(ka_p2p_fields_of(kWords), payload, size, const_cast<uint8_t *>(params->slots[kSlot]),
                                ka_p2p_slot_payload_size(kSlot));
}

ka_err ka_p2p_input_crop_check_params(const uint8_t *payload)
{
    return ka_p2p_fields_check(ka_p2p_fields_of(kWords), payload, ka_p2p_slot_payload_size(kSlot));
}

ka_err ka_p2p_input_crop_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t section,
                                               const ka_p2p_fragment_desc *fragments, uint32_t fragment_index, uint32_t,
                                               void *destination, uint32_t size)
{
    if (const ka_p2p_record_entry *entry = ka_p2p_find_param_record(&handle->records, 42521))
        return ka_p2p_input_crop_program_encode(entry, section, fragments, fragment_index, destination, size);
    return ka_p2p_input_crop_program_encode_no_record(section, fragments, fragment_index, destination, size);
}

ka_err ka_p2p_input_crop_program_decode_module(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size,
                                               ka_p2p_param_table *params)
{
    return ka_p2p_input_crop_program_decode(section, source, size, params);
}
