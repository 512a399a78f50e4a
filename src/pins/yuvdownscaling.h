// Power-of-two reduction of still frames for the photo thumbnails: a box filter of integer averages with fixed
// rounding, for planar NV12 and packed YUY2.
#pragma once

#include <platform/types.h>

struct YuvScalingDescriptor
{
    UINT32 bytesPerSample; // 1: NV12 (luma plane, then interleaved CbCr); 2: YUY2
    UINT32 factor;         // 1, 2, 4 or 8: the image shrinks by 2 x factor each way
    const BYTE *source;
    BYTE *destination;
    UINT32 width;  // source pixels
    UINT32 height; // source (luma) rows
    UINT32 pitch;  // source row stride in bytes; NV12 chroma starts at row `height`
    // Bytes the destination holds: repeated edge blocks past it are dropped rather than written.
    UINT32 destinationSize;
};

// Destination rows are packed at width / (2 x factor) bytes (twice that for YUY2); NV12 chroma rows follow the
// luma rows. E_POINTER for a null descriptor; E_INVALIDARG for null buffers, a factor or sample size outside the
// above, a pitch shorter than a row or an image smaller than one block.
HRESULT YuvDownScaling(const YuvScalingDescriptor *descriptor);
