// A sample's first buffer locked for the feature objects that read or draw its pixels (2-D buffers give their own
// pitch, plain buffers none); unlocked when the lock goes.
#pragma once

#include "features/RvkLibrary.h"

#include <platform/com.h>
#include <platform/mf.h>

class CMediaBufferCache;

// How the feature objects lock a GPU surface through the pins' buffer cache; the pins fill it in and hand it over
// with the cache (CAdvCIExtControl::SetD3D11Device).
struct FeatureBufferLockOps
{
    // A lock of the buffer through the cache; null when out of memory.
    void *(*open)(CMediaBufferCache *cache, IMFMediaBuffer *buffer);
    // stride: the row stride hint in pixels; height: the frame's rows; gpuCopy: a DXGI NV12 or YUY2 surface may be
    // copied into a system block whose pitch is the stride (doubled for YUY2).
    HRESULT (*lock)(void *lock, INT32 stride, UINT32 height, BYTE **data, LONG *pitch, BOOL gpuCopy);
    // Unlocks (with the pixels written back to the surface when asked) and deletes the lock.
    void (*close)(void *lock, BOOL writeBack);
    // A new NV12 sample shaped like the model (its kind of buffer, its times and capture metadata): a surface of
    // the texture size made on the cache's device for a surface model (a render target when asked), else a frame of
    // width x height. Null in a table that makes no samples.
    HRESULT (*createSampleLike)
    (CMediaBufferCache *cache, IMFSample *model, UINT32 width, UINT32 height, UINT32 textureWidth, UINT32 textureHeight,
     BOOL renderTarget, IMFSample **sample);
};

// The cache a feature object reads GPU frames through; both null before a device arrives.
struct FeatureBufferCache
{
    CMediaBufferCache *cache = nullptr;
    const FeatureBufferLockOps *ops = nullptr;
};

class CFeatureFrameLock
{
  public:
    // result: the buffer's or the lock's failure; the lock then holds nothing.
    CFeatureFrameLock(IMFSample *sample, HRESULT *result);
    // A DXGI buffer goes through the cache when there is one: stride (pixels) and height as for the cache's lock;
    // rowsTimes8 is eight times the frame's rows of every plane (12 x height for NV12, 8 x height for YUY2), the
    // locked length being the pitch times those rows. Other buffers lock as above.
    CFeatureFrameLock(IMFSample *sample, HRESULT *result, const FeatureBufferCache &cache, INT32 stride, UINT32 height,
                      UINT64 rowsTimes8, BOOL gpuCopy);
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

    // A lock through the cache writes its pixels back to the surface when it goes.
    void SetWriteBack()
    {
        m_writeBack = TRUE;
    }

  private:
    void LockInMemory(HRESULT *result);

    ComPtr<IMFMediaBuffer> m_buffer;
    const FeatureBufferLockOps *m_ops = nullptr;
    void *m_cacheLock = nullptr;
    BOOL m_writeBack = FALSE;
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
