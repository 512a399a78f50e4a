// Fixed output images: the records a kernel's default and disabled-state setters write, kept as data. An image
// is a list of items over the payload (the bytes behind the record header) and one writer applies any of them.
#pragma once

#include <cstddef>
#include <cstdint>

// count little-endian words from a payload byte offset: each the value, or the words of a constant table.
struct ka_pal_image_item
{
    uint32_t offset;
    uint32_t count;
    int32_t value;
    const void *table = nullptr; // count words of read-only data, or null
};

// Payload bytes first to last, both included.
struct ka_pal_byte_range
{
    uint32_t first;
    uint32_t last;
};

struct ka_pal_image
{
    uint32_t size;                  // payload bytes
    bool whole;                     // a default image: every byte but the not-written tail is written
    uint32_t not_written;           // trailing bytes that neither setter writes
    const ka_pal_image *base;       // written before the items (a twin told by its differences), or null; its
                                    // items are cut at this image's written end
    const ka_pal_image_item *items; // in the order they are written
    uint32_t item_count;
    const ka_pal_byte_range *writes; // a partial image: zero-filled before the items
    uint32_t write_count;
    const ka_pal_byte_range *as_defaults; // a partial image: written as the kernel's default image writes them
    uint32_t as_defaults_count;
};

// A default image: the payload but its not-written tail is zero-filled, then the base and the items are written.
template <size_t N>
consteval ka_pal_image ka_pal_default_image(uint32_t size, const ka_pal_image_item (&items)[N],
                                            uint32_t not_written = 0, const ka_pal_image *base = nullptr)
{
    return ka_pal_image{size, true, not_written, base, items, N, nullptr, 0, nullptr, 0};
}
consteval ka_pal_image ka_pal_default_image(uint32_t size, uint32_t not_written = 0, const ka_pal_image *base = nullptr)
{
    return ka_pal_image{size, true, not_written, base, nullptr, 0, nullptr, 0, nullptr, 0};
}

// A disabled-state image: its ranges are zero-filled, the as-the-defaults ranges take the default image's bytes,
// then the items are written; everything else keeps what it held. No range at all is an image that writes
// nothing.
template <size_t W, size_t N>
consteval ka_pal_image ka_pal_partial_image(uint32_t size, const ka_pal_byte_range (&writes)[W],
                                            const ka_pal_image_item (&items)[N])
{
    return ka_pal_image{size, false, 0, nullptr, items, N, writes, W, nullptr, 0};
}
template <size_t W> consteval ka_pal_image ka_pal_partial_image(uint32_t size, const ka_pal_byte_range (&writes)[W])
{
    return ka_pal_image{size, false, 0, nullptr, nullptr, 0, writes, W, nullptr, 0};
}
// A disabled-state image that rewrites its ranges as the default image writes them, the items being the words
// in which it differs.
template <size_t W, size_t N>
consteval ka_pal_image ka_pal_as_defaults_image(uint32_t size, const ka_pal_byte_range (&ranges)[W],
                                                const ka_pal_image_item (&items)[N])
{
    return ka_pal_image{size, false, 0, nullptr, items, N, ranges, W, ranges, W};
}
template <size_t W> consteval ka_pal_image ka_pal_as_defaults_image(uint32_t size, const ka_pal_byte_range (&ranges)[W])
{
    return ka_pal_image{size, false, 0, nullptr, nullptr, 0, ranges, W, ranges, W};
}
consteval ka_pal_image ka_pal_empty_image(uint32_t size)
{
    return ka_pal_image{size, false, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
}

// An item copying a whole constant table or record; its size must be whole words.
template <typename T> consteval ka_pal_image_item ka_pal_table_item(uint32_t offset, const T &table)
{
    static_assert(sizeof(T) % 4 == 0, "a table item copies whole words");
    return ka_pal_image_item{offset, static_cast<uint32_t>(sizeof(T) / 4), 0, &table};
}
// The first count words of a constant record (for a record whose last word is not written).
template <typename T> consteval ka_pal_image_item ka_pal_table_item(uint32_t offset, const T &table, uint32_t count)
{
    if (count * 4 > sizeof(T))
    {
        throw "a table item copies no more than its table holds";
    }
    return ka_pal_image_item{offset, count, 0, &table};
}

// Writes the image into a payload of at least image->size bytes. For a partial image, defaults is the kernel's
// default image that its as-the-defaults ranges copy (null: those ranges are left alone).
void ka_pal_write_image(const ka_pal_image *image, void *payload, const ka_pal_image *defaults = nullptr);

// The checks every image of the table passes while compiling: items and ranges inside the payload, items
// outside the not-written tail, word-aligned offsets, a base that is itself a default image.
consteval bool ka_pal_image_holds(const ka_pal_image &image)
{
    const uint64_t end = uint64_t{image.size} - image.not_written;
    if (image.size % 4 != 0 || image.not_written > image.size || image.not_written % 4 != 0)
    {
        return false;
    }
    if (image.base != nullptr && (!image.base->whole || !image.whole || !ka_pal_image_holds(*image.base)))
    {
        return false;
    }
    for (uint32_t i = 0; i < image.item_count; ++i)
    {
        const ka_pal_image_item &item = image.items[i];
        if (item.offset % 4 != 0 || item.count == 0 || uint64_t{item.offset} + uint64_t{item.count} * 4 > end)
        {
            return false;
        }
        bool covered = image.whole;
        for (uint32_t r = 0; r < image.write_count && !covered; ++r)
        {
            covered = item.offset >= image.writes[r].first &&
                      uint64_t{item.offset} + uint64_t{item.count} * 4 - 1 <= image.writes[r].last;
        }
        if (!covered)
        {
            return false; // a partial image names only words inside the ranges it writes
        }
    }
    const ka_pal_byte_range *ranges[2] = {image.writes, image.as_defaults};
    const uint32_t counts[2] = {image.write_count, image.as_defaults_count};
    for (int set = 0; set < 2; ++set)
    {
        for (uint32_t r = 0; r < counts[set]; ++r)
        {
            if (ranges[set][r].first > ranges[set][r].last || ranges[set][r].last >= image.size)
            {
                return false;
            }
        }
    }
    return !image.whole || (image.write_count == 0 && image.as_defaults_count == 0);
}

// One row of the image table: a kernel's image of one form ("default", "disabled", or a record of the kernel's
// own such as "fixed").
struct ka_pal_payload_image
{
    const char *kernel; // k of ka_pal_compute_<k>
    const char *form;
    const ka_pal_image *image;
    uint16_t row; // the kernel's registry row
};

// A row of kernel k's image of one form; a k that is no kernel of the registry fails the build.
#define KA_PAL_IMAGE_ROW(k, form, image)                                                                               \
    ka_pal_payload_image                                                                                               \
    {                                                                                                                  \
#k, #form, &(image), ka_pal_kernel_of(#k)                                                                      \
    }
