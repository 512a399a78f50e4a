// Boxes from the vision and effects libraries drawn by the face and object overlays: a frame of any small geometry
// (NV12 or YUY2, pitch at least the row, odd heights) in a buffer of exactly its size, then up to ten faces and one
// tracked box with any 32-bit edges. Every write must stay inside the buffer; the sanitizer watches its ends.
#include "features/FaceOverlay.h"
#include "fuzz/fuzz_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader in{data, size};
    const bool yuy2 = (in.Take<UINT8>() & 1) != 0;
    const UINT32 width = 1 + in.Take<UINT16>() % 256, height = 1 + in.Take<UINT16>() % 256;
    const UINT32 row = yuy2 ? width * 2 : width;
    const UINT32 pitch = row + in.Take<UINT8>() % 64;
    FaceFrameDescriptor frame = {};
    frame.frameFormat = yuy2 ? 6 : 4;
    frame.libraryFormat = yuy2 ? kRvkFormatYuy2 : kRvkFormatNv12;
    // The width may claim more than the pitch holds: the painter keeps to the pitch.
    frame.width = (in.Take<UINT8>() & 1) != 0 ? width + in.Take<UINT8>() : width;
    frame.height = height;
    frame.pitch = pitch;
    std::vector<BYTE> pixels(OverlayFrameBytes(frame), 0);
    frame.pixels = reinterpret_cast<UINT64>(pixels.data());
    frame.size = static_cast<UINT32>(pixels.size());

    RvkFaceEntry faces[kRvkMaxResults] = {};
    FaceResultSet set = {};
    set.faces = faces;
    set.count = in.Take<INT32>();
    for (RvkFaceEntry &face : faces)
    {
        face.left = in.Take<INT32>();
        face.top = in.Take<INT32>();
        face.right = in.Take<INT32>();
        face.bottom = in.Take<INT32>();
    }
    DrawFaceRectsOnImage(&set, &frame, nullptr);
    const RvkRegion box = {in.Take<INT32>(), in.Take<INT32>(), in.Take<INT32>(), in.Take<INT32>()};
    DrawObjectBox(&box, &frame);
    return 0;
}
