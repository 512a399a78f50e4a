/*
 * Parses the front of a JPEG byte stream with libjpeg and turns its dimensions into a frame
 * description, decoding no pixels. Fatal library errors jump back into the reading function, which
 * separates bytes that ended early from streams it cannot take by a flag the warning hook sets
 * beforehand. The output description is written only on success.
 */
#include "nuqjpegheader.h"

#include <cstdio>

// The platform's INT16 and INT32 stand; libjpeg skips its own when XMD_H is set.
#define XMD_H
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

namespace nuqsim
{
namespace
{
struct Errors
{
    // Must stay the first member: the callbacks cast libjpeg's pointer to it back to the whole
    // struct.
    jpeg_error_mgr mgr;
    jmp_buf exit;
    bool ranOut = false;
};

// libjpeg requires that this hook never return, hence the jump.
void ErrorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<Errors *>(cinfo->err)->exit, 1);
}

// Warnings are not printed; the one that says the bytes ended is remembered.
void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<Errors *>(cinfo->err)->ranOut = true;
}

// Rounds up to a multiple of 16: 1080 becomes 1088, 1920 stays. The side limit, checked first,
// keeps the result within 16 bits.
UINT16 Align16(UINT32 v)
{
    return static_cast<UINT16>((v + 15) & ~15u);
}
} // namespace

nuqStatus ReadJpegHeader(const BYTE *data, UINT32 length, nuqFrameInfo &info)
{
    if (data == nullptr || length < 2)
        return NUQ_ERR_MORE_DATA;
    // Zeroed so that destroying it is harmless even if creation itself fails.
    jpeg_decompress_struct cinfo = {};
    Errors errors;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = ErrorExit;
    errors.mgr.emit_message = EmitMessage;
    // Nothing below may own memory outside libjpeg's pools: a longjmp skips destructors.
    nuqStatus st = NUQ_ERR_UNSUPPORTED;
    if (setjmp(errors.exit) != 0)
    {
        st = errors.ranOut ? NUQ_ERR_MORE_DATA : NUQ_ERR_UNSUPPORTED;
        jpeg_destroy_decompress(&cinfo);
        return st;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<BYTE *>(data), length);
    const int header = jpeg_read_header(&cinfo, TRUE);
    if (header != JPEG_HEADER_OK)
        st = NUQ_ERR_MORE_DATA;
    else if (cinfo.num_components == 3 && cinfo.image_width <= kJpegDecodeMaxSide &&
             cinfo.image_height <= kJpegDecodeMaxSide && cinfo.comp_info[0].h_samp_factor == 2 &&
             cinfo.comp_info[0].v_samp_factor == 2 && cinfo.comp_info[1].h_samp_factor == 1 &&
             cinfo.comp_info[1].v_samp_factor == 1 && cinfo.comp_info[2].h_samp_factor == 1 &&
             cinfo.comp_info[2].v_samp_factor == 1)
    {
        info = {};
        info.FourCC = NUQ_FOURCC_NV12;
        info.ChromaFormat = NUQ_CHROMAFORMAT_YUV420;
        info.Width = Align16(cinfo.image_width);
        info.Height = Align16(cinfo.image_height);
        info.CropW = static_cast<UINT16>(cinfo.image_width);
        info.CropH = static_cast<UINT16>(cinfo.image_height);
        st = NUQ_ERR_NONE;
    }
    jpeg_destroy_decompress(&cinfo);
    return st;
}
} // namespace nuqsim
