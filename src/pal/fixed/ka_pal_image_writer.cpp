#include "pal/fixed/ka_pal_image.h"

#include "cipr/ka_cipr_memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// The items of an image, each cut at end (a base image may be longer than the twin built on it).
void write_items(const ka_pal_image &image, uint8_t *p, uint32_t end)
{
    for (uint32_t i = 0; i < image.item_count; ++i)
    {
        const ka_pal_image_item &item = image.items[i];
        if (item.offset >= end)
        {
            continue;
        }
        const uint32_t count = std::min(item.count, (end - item.offset) / 4);
        if (item.table != nullptr)
        {
            std::memcpy(p + item.offset, item.table, size_t{count} * 4);
            continue;
        }
        uint8_t word[4];
        std::memcpy(word, &item.value, 4);
        uint8_t *w = p + item.offset;
        for (uint32_t n = 0; n < count; ++n, w += 4)
        {
            std::memcpy(w, word, 4);
        }
    }
}

// A base's items, then its twin's, over the twin's written bytes.
void write_chain(const ka_pal_image &image, uint8_t *p, uint32_t end)
{
    if (image.base != nullptr)
    {
        write_chain(*image.base, p, end);
    }
    write_items(image, p, end);
}

void write_whole(const ka_pal_image &image, uint8_t *p)
{
    const uint32_t end = image.size - image.not_written;
    // A whole image is mostly zeros (a distortion mesh of a few rows in a record sized for the largest): the pages
    // of the payload that already read as zeros are left unwritten.
    ka_cipr_zero_unless_zero(p, end);
    write_chain(image, p, end);
}

// The default image's bytes over one range of a disabled-state image.
void copy_defaults(const ka_pal_image &defaults, const ka_pal_byte_range *ranges, uint32_t count, uint8_t *p)
{
    const uint32_t written_end = defaults.size - defaults.not_written;
    if (count == 1 && ranges[0].first == 0 && ranges[0].last + 1 == written_end)
    {
        write_whole(defaults, p); // the ranges are the default image's own: render it in place
        return;
    }
    std::vector<uint8_t> rendered(defaults.size, 0);
    write_whole(defaults, rendered.data());
    for (uint32_t r = 0; r < count; ++r)
    {
        const uint32_t last = std::min(ranges[r].last, written_end - 1);
        if (ranges[r].first <= last)
        {
            std::memcpy(p + ranges[r].first, rendered.data() + ranges[r].first, last - ranges[r].first + 1);
        }
    }
}

} // namespace

void ka_pal_write_image(const ka_pal_image *image, void *payload, const ka_pal_image *defaults)
{
    if (image == nullptr || payload == nullptr)
    {
        return;
    }
    auto *p = static_cast<uint8_t *>(payload);
    if (image->whole)
    {
        write_whole(*image, p);
        return;
    }
    for (uint32_t r = 0; r < image->write_count; ++r)
    {
        std::memset(p + image->writes[r].first, 0, image->writes[r].last - image->writes[r].first + 1);
    }
    if (defaults != nullptr && image->as_defaults_count != 0)
    {
        copy_defaults(*defaults, image->as_defaults, image->as_defaults_count, p);
    }
    write_items(*image, p, image->size);
}
