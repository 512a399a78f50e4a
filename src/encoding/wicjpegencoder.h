// Software JPEG encoding of an NV12 image through the imaging component: the thumbnail of every photo, and
// the photo itself when the media runtime is not to be used.
#pragma once

#include <platform/wic.h>

class CWICJpegEncoder
{
  public:
    CWICJpegEncoder() = default;
    CWICJpegEncoder(const CWICJpegEncoder &) = delete;
    CWICJpegEncoder &operator=(const CWICJpegEncoder &) = delete;
    virtual ~CWICJpegEncoder();

    HRESULT Init();
    HRESULT EncodeFrame();
    // The coded bytes stay the encoder's, valid until the next EncodeFrame or Close.
    HRESULT LockBs(BYTE **data, UINT32 *length);
    HRESULT Close();

    // Before Init.
    void SetSize(UINT32 width, UINT32 height)
    {
        m_nWidth = width;
        m_nHeight = height;
    }
    // Before each encode: the luma plane of height rows, then the interleaved chroma plane of height / 2 rows,
    // both stride bytes per row, in size bytes.
    void SetInput(const BYTE *data, UINT32 size, UINT32 stride)
    {
        m_pInput = data;
        m_nInputSize = size;
        m_nStride = stride;
    }
    void SetQuality(float quality)
    {
        m_fQuality = quality;
    }
    float Quality() const
    {
        return m_fQuality;
    }
    UINT32 OutputCapacity() const
    {
        return m_nOutputCapacity;
    }
    // The largest baseline 4:2:0 JPEG of that size: three bytes per pixel of the 16-aligned image and room
    // for the headers; a detailed photo at high quality can exceed one byte per pixel.
    static UINT64 MaxCodedSize(UINT32 width, UINT32 height);

  private:
    bool m_bInitialized = false;
    BYTE *m_pOutput = nullptr;
    UINT32 m_nOutputCapacity = 0;
    const BYTE *m_pInput = nullptr;
    UINT32 m_nWidth = 0;
    UINT32 m_nHeight = 0;
    UINT32 m_nCodedLength = 0;
    UINT32 m_nInputSize = 0;
    UINT32 m_nStride = 0;
    float m_fQuality = 0.98f;
    IWICImagingFactory *m_pFactory = nullptr;
};
