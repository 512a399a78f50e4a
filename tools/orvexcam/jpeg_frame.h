// The size a JPEG's frame header gives, read from the bytes themselves so that the host's photo line says what was
// written. Segments are skipped by their lengths (an EXIF block's thumbnail has its own frame header inside its APP1
// segment); false when the bytes end, or a length runs past them, before a frame header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline bool JpegFrameSize(const std::vector<uint8_t> &jpeg, uint32_t *width, uint32_t *height)
{
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return false;
    size_t at = 2;
    while (at + 4 <= jpeg.size())
    {
        if (jpeg[at] != 0xFF)
            return false;
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF)
        {
            ++at; // a fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
        {
            at += 2; // no length
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return false; // the image ends, or its scan starts, with no frame header before
        const size_t length = (size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            return false;
        // The start-of-frame markers: every 0xC0 to 0xCF but the tables' (0xC4 Huffman, 0xC8 reserved, 0xCC
        // arithmetic conditioning).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        {
            if (length < 7)
                return false;
            *height = (uint32_t(jpeg[at + 5]) << 8) | jpeg[at + 6];
            *width = (uint32_t(jpeg[at + 7]) << 8) | jpeg[at + 8];
            return true;
        }
        at += 2 + length;
    }
    return false;
}
