// The driver's description of its last raw capture (set {8D696B3E-...} id 2, GET, 32 bytes): u32 at 4 the frame's
// index, at 8 and 12 its width and height, at 16 its bits per sample, u64 at 24 its time stamp. Answering it, the
// driver leaves the frame's samples (16-bit little-endian, row by row) in the camera data folder as
// "<sensor>_<index>_<width>x<height>_<bits>_<time stamp>.raw", the file the 3A side's raw dump copies.
#pragma once

#include <platform/ks.h>

#include <memory>
#include <mutex>
#include <vector>

class SimRawCapture
{
  public:
    static constexpr ULONG kPropertyId = 2;
    static constexpr ULONG kAnswerSize = 32;
    static constexpr UINT32 kBitsPerSample = 10;

    // The raw frame the driver handed out last (width x height samples, row by row); the samples stay shared with
    // whoever else holds them.
    void Keep(UINT32 frame, UINT64 timestamp, UINT32 width, UINT32 height, std::shared_ptr<const UINT16> pixels);
    // True when the property belongs to the description; *hr is the answer then.
    bool Property(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);

  private:
    std::mutex m_mutex;
    UINT32 m_frame = 0;
    UINT64 m_timestamp = 0;
    UINT32 m_width = 0, m_height = 0;
    std::shared_ptr<const UINT16> m_pixels;
};
