// A sample's first buffer locked for the feature objects that read or draw its pixels (2-D buffers give their own
// pitch, plain buffers none); unlocked when the lock goes.
#pragma once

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
