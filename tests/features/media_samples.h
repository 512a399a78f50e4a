// Media types and NV12 samples for the feature tests.
#pragma once

#include <platform/com.h>
#include <platform/mf.h>

#include <algorithm>
#include <cstring>

namespace features_test
{
inline ComPtr<IMFMediaType> VideoType(const GUID &subtype, UINT32 width, UINT32 height, bool withSize = true)
{
    ComPtr<IMFMediaType> type;
    MFCreateMediaType(type.GetAddressOf());
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    // The frame size is one 64-bit attribute with the width in the upper half, so 1920 by 1080 is
    // stored as 0x0000078000000438. Without withSize the attribute is absent, not zero.
    if (withSize)
        type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(width) << 32) | height);
    return type;
}

// An NV12 frame of one luma value (chroma 128) in a memory sample of the given size.
inline ComPtr<IMFSample> Frame(UINT32 width, UINT32 height, BYTE luma, DWORD bytes = 0)
{
    const DWORD size = bytes != 0 ? bytes : width * height * 3 / 2;
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    MFCreateSample(sample.GetAddressOf());
    MFCreateMemoryBuffer(size, buffer.GetAddressOf());
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    // The chroma value fills the whole buffer first and the luma then overwrites its front; the
    // min keeps that second fill inside a buffer whose bytes argument is smaller than the luma
    // plane.
    std::memset(data, 128, size);
    std::memset(data, luma, std::min<DWORD>(size, width * height));
    buffer->Unlock();
    // A new memory buffer reports a current length of 0, so without this a reader would find no
    // data in the sample.
    buffer->SetCurrentLength(size);
    sample->AddBuffer(buffer.Get());
    return sample;
}

inline BYTE FirstLuma(IMFSample *sample)
{
    ComPtr<IMFMediaBuffer> buffer;
    sample->GetBufferByIndex(0, buffer.GetAddressOf());
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    const BYTE value = data[0];
    buffer->Unlock();
    return value;
}
} // namespace features_test
