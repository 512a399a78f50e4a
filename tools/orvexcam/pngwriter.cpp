/*
 * Writes RGB pixels as an uncompressed PNG and converts NV12 frames into the packed RGB layout
 * that the writer accepts. WritePngRgb builds the whole file in memory: filtered rows, a zlib
 * stream around them, then the chunks, each with its length and checksum. The output file is
 * opened only after that, so pixel data of the wrong size leaves an existing file untouched.
 */
#include "pngwriter.h"
#include "crc32.h"

#include <algorithm>
#include <cstdio>

namespace
{
// PNG numbers and the zlib checksum are big-endian: 256 is written as 00 00 01 00.
void PutBe32(std::vector<uint8_t> &out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// The length counts the data alone, while the CRC covers the type and the data. An empty IEND thus
// has length 0 but still a CRC over its four type bytes.
void Chunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &data)
{
    PutBe32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBe32(out, Crc32(body.data(), body.size()));
}
} // namespace

bool WritePngRgb(const std::string &path, uint32_t width, uint32_t height, const std::vector<uint8_t> &rgb)
{
    if (width == 0 || height == 0 || rgb.size() != static_cast<size_t>(width) * height * 3)
        return false;
    // Filter byte 0 before each row, then zlib with stored blocks of at most 65535 bytes.
    std::vector<uint8_t> raw;
    raw.reserve((static_cast<size_t>(width) * 3 + 1) * height);
    for (uint32_t y = 0; y < height; ++y)
    {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<size_t>(y) * width * 3,
                   rgb.begin() + static_cast<size_t>(y + 1) * width * 3);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t offset = 0; offset < raw.size() || raw.empty();)
    {
        // A stored block has a 16-bit length, hence the limit. 70000 raw bytes make blocks of
        // 65535 and 4465; the second is marked last and its length, then the complement, are
        // written low byte first as 71 11 8E EE.
        const size_t size = std::min<size_t>(65535, raw.size() - offset);
        const bool last = offset + size == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(size));
        z.push_back(static_cast<uint8_t>(size >> 8));
        z.push_back(static_cast<uint8_t>(~size));
        z.push_back(static_cast<uint8_t>(~size >> 8));
        z.insert(z.end(), raw.begin() + offset, raw.begin() + offset + size);
        offset += size;
        if (last)
            break;
    }
    // Adler-32 over the raw bytes, not over the stored blocks with their headers. The sum starts
    // at 1, so a single zero byte gives 0x00010001.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw)
    {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBe32(z, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBe32(header, width);
    PutBe32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, adaptive filters, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first in the expression so that the file is closed even after a short write;
    // its own failure counts too, since buffered bytes may be flushed only then.
    return std::fclose(file) == 0 && ok;
}

// The chroma plane starts after height rows of stride bytes, and each U, V pair serves a 2x2
// block: columns 2 and 3 both read offset 2.
std::vector<uint8_t> Nv12ToRgb(const uint8_t *nv12, uint32_t width, uint32_t height, uint32_t stride)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const uint8_t *chroma = nv12 + static_cast<size_t>(stride) * height;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const int luma = nv12[static_cast<size_t>(y) * stride + x] - 16;
            const uint8_t *uv = chroma + static_cast<size_t>(y / 2) * stride + (x & ~1u);
            const int u = uv[0] - 128, v = uv[1] - 128;
            // The 128 rounds the later shift by 8. With neutral chroma, luma 235 gives 219 * 298 +
            // 128 = 65390, which shifts to 255, and luma 16 gives 0; values outside the range are
            // clamped below.
            const int c = 298 * luma + 128;
            // 1.164 (Y - 16) + 1.793 Cr, - 0.213 Cb - 0.533 Cr, + 2.112 Cb, in 1/256.
            const int r = (c + 459 * v) >> 8, g = (c - 55 * u - 136 * v) >> 8, bl = (c + 541 * u) >> 8;
            uint8_t *px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            px[0] = static_cast<uint8_t>(std::clamp(r, 0, 255));
            px[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            px[2] = static_cast<uint8_t>(std::clamp(bl, 0, 255));
        }
    return rgb;
}
