// The photo stream's media type and the still samples as the HDR and low-light captures take them: the input
// gives the frame size, default stride and format of the type, and the size of each of three sample buffers;
// the captures take their geometry and the three frames (without the merge library, the fallback copy runs).
#include "features/AdvCIHDR.h"
#include "features/AdvCIULL.h"

#include <platform/com.h>
#include <platform/mf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
UINT32 Word(const uint8_t *data, size_t size, size_t at)
{
    UINT32 value = 0;
    if (at + 4 <= size)
        std::memcpy(&value, data + at, 4);
    return value;
}

ComPtr<IMFSample> Sample(DWORD bytes)
{
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(MFCreateSample(sample.GetAddressOf())) || FAILED(MFCreateMemoryBuffer(bytes, buffer.GetAddressOf())))
        return nullptr;
    buffer->SetCurrentLength(bytes);
    sample->AddBuffer(buffer.Get());
    return sample;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Frames up to 2047 x 2047 keep a run fast; the sizes themselves are the captures' to check.
    const UINT32 width = Word(data, size, 0) % 2048, height = Word(data, size, 4) % 2048;
    const UINT32 stride = Word(data, size, 8);
    const BYTE format = size > 12 ? data[12] : 0;
    ComPtr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.GetAddressOf())))
        return 0;
    type->SetGUID(MF_MT_SUBTYPE,
                  format % 3 == 0 ? MFVideoFormat_NV12 : (format % 3 == 1 ? MFVideoFormat_YUY2 : GUID_NULL));
    if ((format & 0x10) == 0)
        type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(width) << 32) | height);
    if ((format & 0x20) != 0)
        type->SetUINT32(MF_MT_DEFAULT_STRIDE, stride);
    CAdvCICP cp(nullptr);
    CAdvCIHDR hdr(nullptr, &cp, nullptr);
    CAdvCIULL ull(nullptr, &cp, nullptr);
    hdr.SetMediaType(PINNAME_IMAGE, type.Get());
    ull.SetMediaType(PINNAME_IMAGE, type.Get());
    BYTE exposure[72] = {};
    for (UINT32 i = 0; i < 3; ++i)
    {
        ComPtr<IMFSample> in = Sample(Word(data, size, 13 + 4 * i) % (6u << 20));
        if (in == nullptr)
            return 0;
        ComPtr<IMFSample> out;
        hdr.AddFrame(in.Get(), out.GetAddressOf(), nullptr, nullptr);
        ComPtr<IMFSample> ullOut;
        ull.AddFrame(in.Get(), ullOut.GetAddressOf(), nullptr, exposure);
    }
    return 0;
}
