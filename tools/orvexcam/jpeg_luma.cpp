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
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void Fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Failure *>(info->err)->back, 1);
}

void Quiet(j_common_ptr, int)
{
}

constexpr JDIMENSION kLargestSide = 16384;
} // namespace

bool JpegLuma(const std::vector<uint8_t> &jpeg, std::vector<uint8_t> *luma, uint32_t *width, uint32_t *height)
{
    if (jpeg.empty() || luma == nullptr || width == nullptr || height == nullptr)
        return false;
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = Fail;
    failure.manager.emit_message = Quiet;
    // Nothing the jump skips owns anything: the rows are written straight into the plane.
    std::vector<uint8_t> &plane = *luma;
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
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    if (info.output_components != 1)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    plane.assign(static_cast<size_t>(info.output_width) * info.output_height, 0);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = plane.data() + static_cast<size_t>(info.output_scanline) * info.output_width;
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
