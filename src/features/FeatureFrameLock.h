// A sample's first buffer locked for the feature objects that read or draw its pixels (2-D buffers give their own
// pitch, plain buffers none); unlocked when the lock goes.
#pragma once

#include "features/RvkLibrary.h"

#include <platform/com.h>
#include <platform/mf.h>

class CFeatureFrameLock
{
  public:
    // result: the buffer's or the lock's failure; the lock then holds nothing.
    CFeatureFrameLock(IMFSample *sample, HRESULT *result);
    ~CFeatureFrameLock();
    CFeatureFrameLock(const CFeatureFrameLock &) = delete;
    CFeatureFrameLock &operator=(const CFeatureFrameLock &) = delete;

    BYTE *Data() const
    {
        return m_data;
    }
    // 0 for a plain buffer: the pin's default stride applies.
    LONG Pitch() const
    {
        return m_pitch;
    }
    UINT64 Length() const
    {
        return m_length;
    }

  private:
    ComPtr<IMFMediaBuffer> m_buffer;
    ComPtr<IMF2DBuffer> m_buffer2d;
    BYTE *m_data = nullptr;
    LONG m_pitch = 0;
    UINT64 m_length = 0;
    bool m_locked = false;
};

// Frame-format codes of the media types the feature objects draw and track in.
constexpr UINT32 kFeatureFrameNv12 = 4;
constexpr UINT32 kFeatureFrameYuy2 = 6;

// A pin's frame geometry from its type, as the face detector and the object tracker keep it: width, height, rotation
// 0, the frame-format code, and for YUY2 library code 4 with the stride halved (pixels), else code 0 and the stride.
// Without a usable frame size (absent, zero, beyond 32767) the descriptor is left empty and the read's failure (or
// MF_E_INVALIDMEDIATYPE) returned, so no frame of that pin is examined.
HRESULT ReadFeatureFrameGeometry(IMFMediaType *type, FaceFrameDescriptor *frame);
