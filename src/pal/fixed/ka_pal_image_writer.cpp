#include "pal/fixed/ka_pal_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

void write_items(const ka_pal_image &image, uint8_t *p)
{
    for (uint32_t i = 0; i < image.item_count; ++i)
    {
        const ka_pal_image_item &item = image.items[i];
        if (item.table != nullptr)
        {
            std::memcpy(p + item.offset, item.table, size_t{item.count} * 4);
            continue;
        }
        uint8_t word[4];
        std::memcpy(word, &item.value, 4);
        uint8_t *w = p + item.offset;
        for (uint32_t n = 0; n < item.count; ++n, w += 4)
        {
            std::memcpy(w, word, 4);
        }
    }
}

void write_whole(const ka_pal_image &image, uint8_t *p)
{
    if (image.base != nullptr)
    {
        write_whole(*image.base, p);
    }
    else
    {
        std::memset(p, 0, image.size - image.not_written);
    }
    write_items(image, p);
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
    write_items(*image, p);
    if (defaults == nullptr || image->as_defaults_count == 0)
    {
        return;
    }
    // The default image rendered once, then copied over the ranges it shares with the disabled state.
    std::vector<uint8_t> rendered(p, p + defaults->size);
    write_whole(*defaults, rendered.data());
    for (uint32_t r = 0; r < image->as_defaults_count; ++r)
    {
        const ka_pal_byte_range &range = image->as_defaults[r];
        const uint32_t last = std::min(range.last, defaults->size - 1);
        if (range.first <= last)
        {
            std::memcpy(p + range.first, rendered.data() + range.first, last - range.first + 1);
        }
    }
}
