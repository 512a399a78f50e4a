// What the HDR and ultra-low-light captures share: the photo stream's geometry, the three source frames and the
// output frame they hold while a capture collects, their library images and the locks on their buffers. Frames
// are never copied on the way in: the sources are the locked sample buffers and the merge writes straight into
// the locked output buffer.
#pragma once

#include "features/AdvCICP.h"
#include "features/FeatureFrameLock.h"

#include <platform/mf.h>

#include <memory>

// Set to 1 on an output sample that carries a source frame because the merge failed.
// {7B0E5C31-4AF2-4C5B-9E1D-3C8A5F20B6D4}
DEFINE_GUID(ORVEX_SAMPLE_MERGE_FALLBACK, 0x7b0e5c31, 0x4af2, 0x4c5b, 0x9e, 0x1d, 0x3c, 0x8a, 0x5f, 0x20, 0xb6, 0xd4);

constexpr UINT32 kCpFormatNv12 = 4;
constexpr UINT32 kCpFormatYuy2 = 6;

class CCpCaptureFrames
{
  public:
    CCpCaptureFrames() = default;
    ~CCpCaptureFrames();
    CCpCaptureFrames(const CCpCaptureFrames &) = delete;
    CCpCaptureFrames &operator=(const CCpCaptureFrames &) = delete;

    // The photo stream's geometry: S_FALSE and nothing changes for another pin, or for a type without a frame
    // size; E_POINTER without a type. The row stride is halved for YUY2 (the NV12 luma row of the same width).
    HRESULT SetMediaType(REFGUID category, IMFMediaType *type);
    // Library images of kind 0 for the three sources and the output; small (w x h at most 800 x 600 when
    // shrinkToFrame, else always 800 x 600). E_POINTER (and nothing kept) on any failure.
    HRESULT PrepareBuffers(CAdvCICP *cp, bool shrinkToFrame);
    HRESULT FreeBuffers(CAdvCICP *cp);
    bool BuffersReady() const
    {
        return m_buffersReady;
    }

    void Hold(UINT32 slot, IMFSample *sample);
    IMFSample *GetSource(UINT32 slot) const
    {
        return m_sources[slot];
    }
    // Locks every held source's buffer 0, a GPU surface through the still path's buffer cache (when there is one)
    // with the photo stream's stride and height; a buffer smaller than the frame is refused. On failure nothing
    // stays locked.
    HRESULT LockSourceFrames(const FeatureBufferCache *cache = nullptr);
    // A new NV12 (or YUY2) memory sample shaped like the model (time, duration, attributes), locked as the output;
    // for an NV12 surface model, a surface made through the still path's buffer cache and locked through it.
    HRESULT CreateOutputFrame(IMFSample *model, UINT32 format, const FeatureBufferCache *cache = nullptr);
    // The fallback: a source frame's bytes into the output, which is marked.
    void CopySourceToOutput(UINT32 slot);
    // Unlocks the output (its length set) and hands it out with a reference.
    void DeliverOutput(IMFSample **out);
    // Unlocks everything and drops every held sample.
    void ReleaseFrames();
    UINT32 HeldFrames() const;

    CpFrameSet &Sources()
    {
        return m_sourceSet;
    }
    const CpFrameSet &Sources() const
    {
        return m_sourceSet;
    }
    CpFrameSet &Output()
    {
        return m_outputSet;
    }
    const CpImageDescriptor &Template() const
    {
        return m_template;
    }
    UINT32 Width() const
    {
        return m_template.width;
    }
    UINT32 Height() const
    {
        return m_template.height;
    }
    UINT32 Format() const
    {
        return m_format;
    }
    UINT32 Stride() const
    {
        return m_stride;
    }
    bool HasGeometry() const
    {
        return m_template.width != 0 && m_template.height != 0;
    }

  private:
    struct LockedBuffer
    {
        IMFMediaBuffer *buffer = nullptr;
        BYTE *data = nullptr;
        // A surface locked through the buffer cache (buffer is then null).
        std::unique_ptr<CFeatureFrameLock> surface;
    };
    HRESULT Lock(IMFSample *sample, LockedBuffer *lock, const FeatureBufferCache *cache = nullptr);
    static void Unlock(LockedBuffer *lock);

    UINT32 m_stride = 0;
    UINT32 m_format = 0;
    CpImageDescriptor m_template = {};
    // Bytes of one frame as it lies in the buffers (YUY2 frames are 2 bytes a pixel, NV12 1.5).
    UINT64 m_frameBytes = 0;
    IMFSample *m_sources[3] = {};
    IMFSample *m_output = nullptr;
    LockedBuffer m_sourceLocks[3];
    LockedBuffer m_outputLock;
    CpFrameSet m_sourceSet = {};
    CpFrameSet m_outputSet = {};
    void *m_smallImages[4] = {};
    bool m_buffersReady = false;
};

// The mean luma of an NV12 frame's first plane, for traces and checks.
double CpLumaMean(const BYTE *luma, UINT32 width, UINT32 height, UINT32 stride);
