// Face boxes from outside the system through the face detector and both overlays: an NV12 or YUY2 frame of a small
// geometry with any pixels, faces from the transform's own face source (the external callback: any count, any
// 32-bit edges), the simulated vision library's detector, eye finder and box tracker on the same pixels and box,
// then the faces the detector kept drawn by the face overlay and the box by the object overlay.
#include "features/AdvCIFace.h"
#include "features/FaceOverlay.h"
#include "fuzz/fuzz_reader.h"
#include "rvk/rvk_detect.h"

#include <platform/mf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
struct Source
{
    INT32 count;
    RvkFaceEntry faces[kRvkMaxResults];
};
Source g_source;

INT32 ExternalFaces(RvkFaceEntry *faces, RvkEyeEntry *eyes, UINT8 *fresh)
{
    std::memcpy(faces, g_source.faces, sizeof(g_source.faces));
    std::memset(eyes, 0, sizeof(RvkEyeEntry) * kRvkMaxResults);
    *fresh = 1;
    return g_source.count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader in{data, size};
    const bool yuy2 = (in.Take<UINT8>() & 1) != 0;
    const UINT32 width = 2 * (1 + in.Take<UINT8>() % 128), height = 2 * (1 + in.Take<UINT8>() % 96);
    g_source.count = in.Take<INT32>();
    for (RvkFaceEntry &face : g_source.faces)
    {
        face.left = in.Take<INT32>();
        face.top = in.Take<INT32>();
        face.right = in.Take<INT32>();
        face.bottom = in.Take<INT32>();
    }
    RvkRegion box = {in.Take<INT32>(), in.Take<INT32>(), in.Take<INT32>(), in.Take<INT32>()};
    const double ratio = in.Take<UINT8>() / 255.0;

    // The frame: the rest of the input, repeated.
    const UINT32 row = yuy2 ? width * 2 : width;
    const size_t bytes = yuy2 ? static_cast<size_t>(row) * height : static_cast<size_t>(row) * height * 3 / 2;
    std::vector<BYTE> pixels(bytes, 0x80);
    if (in.at < size)
        for (size_t i = 0; i < bytes; ++i)
            pixels[i] = data[in.at + i % (size - in.at)];

    // The simulated vision library on the pixels and the outside box.
    rvksim::ImageRecord image = {};
    image.pixels = reinterpret_cast<uintptr_t>(pixels.data());
    image.size = static_cast<uint32_t>(bytes);
    image.width = width;
    image.height = height;
    image.format = yuy2 ? rvksim::kFormatYuy2 : rvksim::kFormatNv12;
    image.pitch = row;
    rvksim::Face found[kRvkMaxResults];
    rvksim::DetectFaces(image, ratio, found, kRvkMaxResults);
    rvksim::Face eyes = {};
    rvksim::FindEyes(image, {box.left, box.top, box.right, box.bottom}, &eyes);
    rvksim::Box tracked = {box.left, box.top, box.right, box.bottom};
    rvksim::TrackBox(image, &tracked);

    // The face detector on the same frame with the outside faces.
    HRESULT hr = E_FAIL;
    CAdvCIFace face(&hr, nullptr, nullptr, nullptr);
    if (FAILED(hr))
        return 0;
    ComPtr<IMFMediaType> type;
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(MFCreateMediaType(type.GetAddressOf())) || FAILED(MFCreateSample(sample.GetAddressOf())) ||
        FAILED(MFCreateMemoryBuffer(static_cast<DWORD>(bytes), buffer.GetAddressOf())))
        return 0;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, yuy2 ? MFVideoFormat_YUY2 : MFVideoFormat_NV12);
    type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(width) << 32) | height);
    type->SetUINT32(MF_MT_DEFAULT_STRIDE, row);
    BYTE *target = nullptr;
    if (SUCCEEDED(buffer->Lock(&target, nullptr, nullptr)))
    {
        std::memcpy(target, pixels.data(), bytes);
        buffer->Unlock();
    }
    buffer->SetCurrentLength(static_cast<DWORD>(bytes));
    sample->AddBuffer(buffer.Get());
    face.UpdateMediaType(PINNAME_VIDEO_PREVIEW, type.Get(), 0);
    const FaceDetectionControl on = {kRvkMaxResults, 0, kFaceFlag3A | kFaceFlagReport | kFaceFlagDraw};
    face.ChangeFaceControl(&on, 0);
    face.SetExternalFaceDetector(1, &ExternalFaces);
    for (LONGLONG t = 0; t < 2; ++t)
    {
        sample->SetSampleTime(t * 333333);
        face.RunFaceDetection(sample.Get(), FaceFrameInfo{1, 0, 0}, nullptr);
    }

    // Both overlays on the frame: the faces the detector kept, then the box.
    FaceFrameDescriptor frame = face.PreviewDescriptor();
    frame.pitch = row;
    frame.pixels = reinterpret_cast<UINT64>(pixels.data());
    frame.size = static_cast<UINT32>(bytes);
    DrawFaceRectsOnImage(&face.Results(), &frame, nullptr);
    DrawObjectBox(&box, &frame);
    return 0;
}
