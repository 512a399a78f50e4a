// Plane copy routines between the frame layouts the camera produces and the ones its consumers want: NV12 (luma,
// then interleaved CbCr at half height), planar 4:2:0 (luma, then the Cb and the Cr plane, each a quarter of the
// luma at half the pitch), YUY2 (Y0 Cb Y1 Cr per pixel pair) and 24-bit BGR.
//
// Every routine takes (destination, destination pitch, source, source pitch, width, height), pitches in bytes; a
// chroma plane starts right after its luma rows at the same pitch (half the pitch for planar chroma). A null
// buffer, a zero size, a pitch shorter than a row or a size the layout cannot hold (odd where chroma is shared)
// leaves the destination unwritten and gives false.
#pragma once

#include <platform/types.h>

bool DownsampleCopyEvery2ndByte(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width,
                                UINT32 height);
bool CopyNv12ToYuy2(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height);
// A quarter turn clockwise: the output is height pixels wide and width rows high; the source height must be a
// multiple of 8.
bool RotateNv12By90(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height);
// A quarter turn clockwise; each output pixel pair takes the rounded mean of its two source rows' chroma.
bool RotateYuy2By90(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height);
bool CopyNv12ToI420(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height);
bool CopyI420ToNv12(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height);
bool CopyI420ToYuy2(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height);
bool CopyYuy2ToI420(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, UINT32 width, UINT32 height);

struct BgrConversionDescriptor
{
    const BYTE *luma; // luma plane, or the packed YUY2 rows
    const BYTE *chroma1;
    const BYTE *chroma2;
    UINT32 lumaPitch;
    UINT32 chroma1Pitch;
    UINT32 chroma2Pitch;
    UINT32 width;
    UINT32 height;
    BYTE *bgr;           // width x 3 bytes per row, rows packed
    UINT32 chromaLayout; // 1: interleaved NV12 chroma (Cb at chroma1, Cr at chroma2 = chroma1 + 1); other: planes
};

// flip 1 writes the rows bottom-up.
bool ConvertYuv420ToBgr24(const BgrConversionDescriptor *descriptor, UINT32 flip);
// Source rows are 2 x width bytes apart.
bool ConvertYuy2ToBgr24(const BgrConversionDescriptor *descriptor, UINT32 flip);
