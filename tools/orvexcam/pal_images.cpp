// orvexcam pal images: lays out every record of a zero-filled parameter buffer, runs the set-all default walk
// and then the set-all disabled walk, and prints per kernel the CRC-32 of its first instance's payload after
// each.
#include "pal_images.h"
#include "crc32.h"

#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_payload_images.h"
#include "pal/ka_pal_record.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Pads to eight hex digits, so 0x1f becomes 0000001f; the sixteen bytes hold the digits and the
// terminator.
std::string Crc(const uint8_t *payload, uint32_t size)
{
    char text[16];
    snprintf(text, sizeof(text), "%08x", Crc32(payload, size));
    return text;
}

} // namespace

// Lays out the records once, then runs both walks over the same payloads and hashes after each.
// Returns 2 for an unexpected argument, 1 when the layout fails or either walk reports passed-over
// slots, and 0 otherwise.
int RunPalImagesCommand(int argc, char **argv)
{
    if (argc != 0)
    {
        fprintf(stderr, "orvexcam pal images: bad argument '%s'\n", argv[0]);
        return 2;
    }
    auto context = std::make_unique<ka_pal_context>();
    std::memset(context->output_ptr, 0, sizeof(context->output_ptr));
    std::vector<uint8_t> buffer(ka_pal_get_full_buffer_size(), 0);
    uint8_t *cursor = buffer.data();
    // From here on the context's output pointers lead into buffer, so the vector must keep its
    // size and outlive both walks.
    if (ka_pal_layout_all_records_checked(context.get(), &cursor, buffer.data() + buffer.size()) != 0)
    {
        fprintf(stderr, "orvexcam pal images: the records do not fit the buffer\n");
        return 1;
    }
    const uint32_t passed_over_defaults = ka_pal_set_all_output_defaults(context.get());
    // These hashes must be taken before the disabled walk writes over the same payloads; they are
    // kept by kernel index for the line printed later.
    std::vector<std::string> defaults(ka_pal_kernel_count);
    for (uint32_t k = 0; k < ka_pal_kernel_count; ++k)
    {
        const ka_pal_kernel_row &row = ka_pal_kernel_rows[k];
        // The record size includes the header, so the header's size is taken off to hash the
        // payload alone.
        defaults[k] = Crc(static_cast<const uint8_t *>(context->output_ptr[row.first_slot]),
                          row.record_size - ka_pal_record_header_size);
    }
    const uint32_t passed_over_disabled = ka_pal_set_all_output_disabled(context.get());
    uint32_t slots = 0, disabled_slots = 0, empty = 0;
    for (uint32_t k = 0; k < ka_pal_kernel_count; ++k)
    {
        const ka_pal_kernel_row &row = ka_pal_kernel_rows[k];
        const ka_pal_kernel_images &images = *ka_pal_get_kernel_images(k);
        const uint32_t size = row.record_size - ka_pal_record_header_size;
        const std::string disabled = Crc(static_cast<const uint8_t *>(context->output_ptr[row.first_slot]), size);
        printf("kernel %s slots %u payload %u default %s disabled %s\n", row.name, row.instance_count, size,
               defaults[k].c_str(), disabled.c_str());
        slots += row.instance_count;
        // A kernel whose disabled setter is empty is counted in empty, and its instances stay out
        // of disabled_slots.
        if (ka_pal_disabled_setter_is_empty(images.mark))
        {
            ++empty;
        }
        else
        {
            disabled_slots += row.instance_count;
        }
    }
    slots -= passed_over_defaults;
    disabled_slots -= passed_over_disabled;
    printf("images %u slots %u disabled-slots %u empty %u\n", ka_pal_kernel_count, slots, disabled_slots, empty);
    return passed_over_defaults == 0 && passed_over_disabled == 0 ? 0 : 1;
}
