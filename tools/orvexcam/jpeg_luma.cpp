/*
 * Decodes JPEG bytes with libjpeg into packed rows, either as luma alone or as NV12. Both public
 * functions go through Decode, which asks libjpeg for a colour space and reads one row at a time,
 * while Fail turns a fatal libjpeg error into a jump back into Decode. JpegNv12 decodes to a
 * temporary YCbCr buffer first and writes its output only after the decode has succeeded and both
 * sides are even.
 */
#include "jpeg_luma.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace
{
// libjpeg's default on a fault ends the process: the decode jumps back here instead.
struct Failure
{
    // Has to stay the first member: Fail gets a pointer to this manager from libjpeg and casts it
    // back to the whole Failure.
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// libjpeg requires that error_exit does not return to it, hence the jump.
[[noreturn]] void Fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Failure *>(info->err)->back, 1);
}

// Drops warnings and trace messages. Data that libjpeg can carry on from with a warning therefore
// still counts as decoded.
void Quiet(j_common_ptr, int)
{
}

// Bounds the allocation: at this limit three components take 16384 * 16384 * 3 = 805306368 bytes.
constexpr JDIMENSION kLargestSide = 16384;

// The picture in the colour space asked for (components samples a site, rows packed); false, nothing kept, as
// JpegLuma and JpegNv12 say.
bool Decode(const std::vector<uint8_t> &jpeg, J_COLOR_SPACE space, int components, std::vector<uint8_t> *samples,
            uint32_t *width, uint32_t *height)
{
    if (jpeg.empty() || samples == nullptr || width == nullptr || height == nullptr)
        return false;
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = Fail;
    failure.manager.emit_message = Quiet;
    // Nothing the jump skips owns anything: the rows are written straight into the plane.
    std::vector<uint8_t> &plane = *samples;
    // Set before the decompressor is created, since creation can itself report a fatal error; info
    // is zeroed above so that destroying it is valid even then.
    if (setjmp(failure.back) != 0)
    {
        jpeg_destroy_decompress(&info);
        plane.clear();
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
        info.image_width > kLargestSide || info.image_height > kLargestSide)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Reading the header sets a default output colour space, so the choice must come after it and
    // before decompression starts.
    info.out_color_space = space;
    jpeg_start_decompress(&info);
    if (info.output_components != components)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const size_t row_bytes = static_cast<size_t>(info.output_width) * static_cast<size_t>(components);
    plane.assign(row_bytes * info.output_height, 0);
    // jpeg_read_scanlines advances output_scanline, which is both the loop's counter and the index
    // of the next row.
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = plane.data() + static_cast<size_t>(info.output_scanline) * row_bytes;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
        {
            jpeg_destroy_decompress(&info);
            plane.clear();
            return false;
        }
    }
    *width = info.output_width;
    *height = info.output_height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}
} // namespace

bool JpegLuma(const std::vector<uint8_t> &jpeg, std::vector<uint8_t> *luma, uint32_t *width, uint32_t *height)
{
    return Decode(jpeg, JCS_GRAYSCALE, 1, luma, width, height);
}

bool JpegNv12(const std::vector<uint8_t> &jpeg, std::vector<uint8_t> *nv12, uint32_t *width, uint32_t *height)
{
    if (nv12 == nullptr || width == nullptr || height == nullptr)
        return false;
    std::vector<uint8_t> sites;
    uint32_t w = 0, h = 0;
    if (!Decode(jpeg, JCS_YCbCr, 3, &sites, &w, &h) || w % 2 != 0 || h % 2 != 0)
        return false;
    // Luma as it came; each 2 x 2 block's chroma as the mean of its four sites, rounded.
    std::vector<uint8_t> &out = *nv12;
    // One luma byte a site plus half as many chroma bytes: a 4 x 2 picture takes 8 + 4 = 12.
    out.assign(static_cast<size_t>(w) * h * 3 / 2, 0);
    const size_t stride = static_cast<size_t>(w) * 3;
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i)
        out[i] = sites[3 * i];
    uint8_t *chroma = out.data() + static_cast<size_t>(w) * h;
    for (uint32_t y = 0; y < h; y += 2)
        for (uint32_t x = 0; x < w; x += 2)
            for (uint32_t c = 1; c < 3; ++c)
            {
                // Sites are 3 bytes apart, so top[3] is the same component one site to the right,
                // and stride leads to the row below. c is 1 for Cb and 2 for Cr.
                const uint8_t *top = sites.data() + y * stride + static_cast<size_t>(x) * 3 + c;
                const unsigned sum = top[0] + top[3] + top[stride] + top[stride + 3];
                // Adding 2 rounds to nearest: 10, 11, 11 and 11 sum to 43, and 45 / 4 gives 11.
                // With w = 4, the block at x = 2, y = 2 puts Cb at offset 6 and Cr at 7.
                chroma[static_cast<size_t>(y / 2) * w + x + c - 1] = static_cast<uint8_t>((sum + 2) / 4);
            }
    *width = w;
    *height = h;
    return true;
}
