#include "features/FaceOverlay.h"

#include "features/AdvCIYoqa.h"
#include "features/FeatureFrameLock.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr UINT32 kFrameFormatNv12 = 4;
constexpr UINT32 kFrameFormatYuy2 = 6;

// 64-bit arithmetic throughout: box edges are any 32-bit values, and a far box's byte offset does not fit 32 bits.
using Coord = INT64;

Coord TruncTo(Coord value, Coord multiple)
{
    return (value / multiple) * multiple;
}

// Writes into one frame, every write checked against its extent.
class FramePainter
{
  public:
    explicit FramePainter(const FaceFrameDescriptor &frame)
        : m_base(reinterpret_cast<BYTE *>(frame.pixels)), m_pitch(frame.pitch), m_height(frame.height),
          m_yuy2(frame.frameFormat == kFrameFormatYuy2)
    {
        // A row never reaches past its pitch, whatever the width says.
        const Coord visible = m_yuy2 ? m_pitch / 2 : m_pitch;
        m_width = std::min<Coord>(frame.width, visible);
    }
    Coord Width() const
    {
        return m_width;
    }
    Coord Height() const
    {
        return m_height;
    }

    void Luma(Coord x, Coord y)
    {
        if (x >= 0 && x < m_width && y >= 0 && y < m_height)
            m_base[y * m_pitch + x] = kOverlayLuma;
    }
    // The chroma byte at column x of the chroma row under luma row y (only whole chroma rows exist).
    void Chroma(Coord x, Coord y, BYTE value)
    {
        if (x < 0 || x >= m_width || y < 0 || y >= m_height)
            return;
        const Coord row = y / 2;
        if (row >= m_height / 2)
            return;
        m_base[m_pitch * m_height + row * m_pitch + x] = value;
    }
    // U at even, V at odd positions.
    void FaceChroma(Coord x, Coord y)
    {
        Chroma(x, y, (x & 1) == 0 ? kOverlayU : kOverlayV);
    }
    void LumaRun(Coord from, Coord to, Coord y)
    {
        if (y < 0 || y >= m_height)
            return;
        for (Coord x = std::max<Coord>(from, 0); x < std::min(to, m_width); ++x)
            m_base[y * m_pitch + x] = kOverlayLuma;
    }
    // The YUY2 macropixel of pixels x and x + 1 (x even).
    void Macro(Coord x, Coord y)
    {
        if (x < 0 || x + 1 >= m_width || y < 0 || y >= m_height)
            return;
        const UINT32 value = kOverlayMacropixel;
        std::memcpy(m_base + y * m_pitch + x * 2, &value, sizeof(value));
    }
    // count macropixels from pixel x on.
    void MacroRun(Coord x, Coord count, Coord y)
    {
        if (y < 0 || y >= m_height || count <= 0)
            return;
        // Only the macropixels inside the row are visited, however far the box reaches.
        const Coord first = x >= 0 ? 0 : (-x + 1) / 2;
        const Coord last = std::min(count, (m_width - x) / 2);
        for (Coord k = first; k < last; ++k)
            Macro(x + 2 * k, y);
    }

  private:
    BYTE *m_base;
    Coord m_pitch;
    Coord m_height;
    Coord m_width = 0;
    bool m_yuy2;
};

HRESULT CheckFrame(const FaceFrameDescriptor *frame)
{
    if (frame == nullptr || frame->pixels == 0)
        return E_POINTER;
    if (frame->frameFormat != kFrameFormatNv12 && frame->frameFormat != kFrameFormatYuy2)
        return E_UNEXPECTED;
    if (frame->pitch == 0 || frame->width == 0 || frame->height == 0 || frame->size < OverlayFrameBytes(*frame))
        return E_INVALIDARG;
    return S_OK;
}

void DrawFace(FramePainter &paint, bool yuy2, const RvkFaceEntry &face)
{
    Coord left = TruncTo(face.left, 2), top = TruncTo(face.top, 2);
    Coord right = TruncTo(face.right, 2), bottom = TruncTo(face.bottom, 2);
    if (left <= 0 || top <= 0 || left >= paint.Width() || top >= paint.Height())
        return;
    bottom = std::min(bottom, paint.Height());
    const Coord edgeRows[4] = {top, top + 1, bottom - 2, bottom - 1};
    if (!yuy2)
    {
        right = std::min(right, paint.Width());
        for (Coord y : edgeRows)
        {
            paint.LumaRun(left, right, y);
            for (Coord x = std::max<Coord>(left, 0); x < right; ++x)
                paint.FaceChroma(x, y);
        }
        for (Coord y = top; y < bottom; ++y)
        {
            for (Coord x : {left, left + 1, right - 2, right - 1})
                paint.Luma(x, y);
            if (((y - top) & 1) == 0)
                for (Coord x : {left, left + 1, right - 2, right - 1})
                    paint.FaceChroma(x, y);
        }
        return;
    }
    left = TruncTo(face.left, 4);
    right = std::min(TruncTo(face.right, 4), paint.Width());
    const Coord count = (right - left) / 2;
    for (Coord y : edgeRows)
        paint.MacroRun(left, count, y);
    if (count < 1)
        return;
    for (Coord y = top; y < bottom; ++y)
    {
        paint.Macro(left, y);
        paint.Macro(left + 2 * (count - 1), y);
    }
}
} // namespace

UINT64 OverlayFrameBytes(const FaceFrameDescriptor &frame)
{
    const UINT64 pitch = frame.pitch, height = frame.height;
    return frame.frameFormat == kFrameFormatYuy2 ? pitch * height : pitch * height + pitch * (height / 2);
}

HRESULT DrawFaceRectsOnImage(FaceResultSet *results, const FaceFrameDescriptor *frame, CAdvCIYoqa *effects)
{
    if (results == nullptr || results->faces == nullptr)
        return E_POINTER;
    const HRESULT hr = CheckFrame(frame);
    if (FAILED(hr))
        return hr;
    const INT32 count = std::clamp<INT32>(results->count, 0, static_cast<INT32>(kRvkMaxResults));
    if (count == 0)
        return S_OK;
    // The effects library's own detection moves its faces between hand-overs: draw where they are now.
    if (effects != nullptr && effects->IsFaceDetectionRunning())
        effects->RefreshFaceRects(results->faces, kRvkMaxResults);
    FramePainter paint(*frame);
    for (INT32 i = 0; i < count; ++i)
        DrawFace(paint, frame->frameFormat == kFrameFormatYuy2, results->faces[i]);
    return S_OK;
}

HRESULT DrawFaceRects(IMFSample *sample, FaceFrameDescriptor *frame, FaceResultSet *results, CAdvCIYoqa *effects,
                      const FeatureBufferCache &cache)
{
    if (sample == nullptr || frame == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    const UINT64 rowsTimes8 = static_cast<UINT64>(frame->height) * (frame->frameFormat == kFrameFormatYuy2 ? 8 : 12);
    CFeatureFrameLock lock(sample, &hr, cache, static_cast<INT32>(frame->defaultStride), frame->height, rowsTimes8,
                           FALSE);
    if (FAILED(hr))
        return hr;
    const LONG pitch = lock.Pitch() != 0
                           ? lock.Pitch()
                           : static_cast<LONG>(frame->frameFormat == kFrameFormatYuy2 ? frame->defaultStride * 2
                                                                                      : frame->defaultStride);
    if (lock.Data() == nullptr || pitch <= 0)
        return E_POINTER;
    FaceFrameDescriptor drawn = *frame;
    drawn.pixels = reinterpret_cast<UINT64>(lock.Data());
    drawn.pitch = static_cast<UINT32>(pitch);
    drawn.size = static_cast<UINT32>(std::min<UINT64>(lock.Length(), UINT32_MAX));
    if (lock.Length() < OverlayFrameBytes(drawn))
        return E_INVALIDARG;
    frame->pixels = drawn.pixels;
    frame->pitch = drawn.pitch;
    hr = DrawFaceRectsOnImage(results, &drawn, effects);
    if (SUCCEEDED(hr))
        lock.SetWriteBack();
    return hr;
}

HRESULT DrawObjectBox(const RvkRegion *box, const FaceFrameDescriptor *frame)
{
    if (box == nullptr)
        return E_POINTER;
    const HRESULT hr = CheckFrame(frame);
    if (FAILED(hr))
        return hr;
    FramePainter paint(*frame);
    Coord left = TruncTo(box->left, 2), top = TruncTo(box->top, 2);
    Coord right = TruncTo(box->right, 2), bottom = TruncTo(box->bottom, 2);
    if (box->left >= box->right && box->top >= box->bottom)
        return S_OK;
    if (left < 1 || top < 1 || right >= paint.Width() || bottom >= paint.Height())
        return S_OK;
    const Coord edgeRows[4] = {top, top + 1, bottom, bottom + 1};
    if (frame->frameFormat == kFrameFormatNv12)
    {
        for (Coord y : edgeRows)
        {
            paint.LumaRun(left, right, y);
            // The chroma row under the edge row, as every NV12 frame pairs them.
            for (Coord x = left; x < right; ++x)
                paint.Chroma(x, y, kOverlayV);
        }
        for (Coord y = top; y < bottom; ++y)
        {
            for (Coord x : {left, left + 1, right - 2, right - 1})
                paint.Luma(x, y);
            if (((y - top) & 1) == 0)
                for (Coord x : {left, left + 1, right - 2, right - 1})
                    paint.Chroma(x, y, kOverlayV);
        }
        return S_OK;
    }
    left = TruncTo(box->left, 4);
    right = TruncTo(box->right, 4);
    const Coord count = (right - left) / 2;
    for (Coord y : edgeRows)
        paint.MacroRun(left, count, y);
    if (count < 1)
        return S_OK;
    for (Coord y = top; y < bottom; ++y)
    {
        paint.Macro(left, y);
        paint.Macro(left + 2 * (count - 1), y);
    }
    return S_OK;
}
