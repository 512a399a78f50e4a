// Windows Imaging Component stand-in: imaging factory, memory streams and the JPEG encoder over libjpeg-turbo.
#include <platform/wic.h>

#include <platform/fault_injection.h>

#include "mf_attributes_impl.h"

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

using orvex::mf::QueryInterfaces;

namespace
{

// Holds the reference count for the COM classes below. The derived type is a parameter so that the
// last release can delete the whole object without a virtual destructor here.
template <class Derived> class RefCounted
{
  public:
    ULONG AddRefImpl()
    {
        return ++m_refCount;
    }
    ULONG ReleaseImpl()
    {
        ULONG count = --m_refCount;
        // The derived classes keep their destructors private and befriend this template, so an
        // object ends through Release and not through a stray delete or a stack variable.
        if (count == 0)
            delete static_cast<Derived *>(this);
        return count;
    }

  private:
    // Starts at 1: that reference belongs to whoever called new, which is why the creators either
    // Attach the pointer to a ComPtr or hand it out without an AddRef.
    std::atomic<ULONG> m_refCount{1};
};

// AddRef and Release come in as pure virtuals from the COM interfaces, so each class has to
// override them itself; the macro sends both to the one counter in RefCounted.
#define ORVEX_WIC_REFCOUNT                                                                                             \
    STDMETHODIMP_(ULONG) AddRef() override                                                                             \
    {                                                                                                                  \
        return AddRefImpl();                                                                                           \
    }                                                                                                                  \
    STDMETHODIMP_(ULONG) Release() override                                                                            \
    {                                                                                                                  \
        return ReleaseImpl();                                                                                          \
    }

// A view of the caller's memory: nothing is copied or freed here, so the buffer has to outlive the
// stream. m_data doubles as the initialised flag, and the position stays between 0 and m_size,
// both included.
class CStream final : public IWICStream, public RefCounted<CStream>
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IWICStream, IStream, ISequentialStream>(this, riid, ppv);
    }
    ORVEX_WIC_REFCOUNT

    STDMETHODIMP InitializeFromMemory(BYTE *pbBuffer, DWORD cbBufferSize) override
    {
        if (pbBuffer == nullptr)
            return E_INVALIDARG;
        // A stream is bound once; a second buffer is refused, whatever the position.
        if (m_data != nullptr)
            return WINCODEC_ERR_WRONGSTATE;
        m_data = pbBuffer;
        m_size = cbBufferSize;
        m_position = 0;
        return S_OK;
    }
    STDMETHODIMP Read(void *pv, ULONG cb, ULONG *pcbRead) override
    {
        if (m_data == nullptr)
            return WINCODEC_ERR_WRONGSTATE;
        if (pv == nullptr)
            return E_POINTER;
        // Cuts the request to what is left. With 10 bytes, the position at 8 and cb 4, n is 2 and
        // the call answers S_FALSE; at the end n is 0. The inner min keeps the unsigned
        // subtraction from wrapping.
        const ULONG n = static_cast<ULONG>(std::min<UINT64>(cb, m_size - std::min<UINT64>(m_position, m_size)));
        std::memcpy(pv, m_data + m_position, n);
        m_position += n;
        if (pcbRead != nullptr)
            *pcbRead = n;
        return n == cb ? S_OK : S_FALSE;
    }
    // All or nothing: memory streams do not grow.
    STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *pcbWritten) override
    {
        // Cleared first, so a caller finds 0 on each failing path below.
        if (pcbWritten != nullptr)
            *pcbWritten = 0;
        if (m_data == nullptr)
            return WINCODEC_ERR_WRONGSTATE;
        if (pv == nullptr)
            return E_POINTER;
        // The position is tested first because the subtraction is unsigned. A write that just
        // fills the rest passes: 4 bytes at position 6 of 10.
        if (m_position > m_size || cb > m_size - m_position)
            return STG_E_MEDIUMFULL;
        std::memcpy(m_data + m_position, pv, cb);
        m_position += cb;
        if (pcbWritten != nullptr)
            *pcbWritten = cb;
        return S_OK;
    }
    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER *plibNewPosition) override
    {
        if (m_data == nullptr)
            return WINCODEC_ERR_WRONGSTATE;
        INT64 base = 0;
        switch (dwOrigin)
        {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<INT64>(m_position);
            break;
        case STREAM_SEEK_END:
            base = static_cast<INT64>(m_size);
            break;
        default:
            return E_INVALIDARG;
        }
        const INT64 target = base + dlibMove.QuadPart;
        // The end itself is a valid position: in a stream of 100 bytes, STREAM_SEEK_END with a
        // move of 0 gives 100, while a move of 1 is refused and leaves the position as it was.
        if (target < 0 || static_cast<UINT64>(target) > m_size)
            return E_INVALIDARG;
        m_position = static_cast<UINT64>(target);
        if (plibNewPosition != nullptr)
            plibNewPosition->QuadPart = m_position;
        return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override
    {
        return E_NOTIMPL;
    }

  private:
    friend class RefCounted<CStream>;
    ~CStream() = default;

    BYTE *m_data = nullptr;
    UINT64 m_size = 0;
    UINT64 m_position = 0;
};

// The options of one frame. ImageQuality is the one name it knows, a VT_R4 from 0 to 1. The frame
// reads the value at its Commit, so a Write made any time before that still counts.
class CPropertyBag final : public IPropertyBag2, public RefCounted<CPropertyBag>
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IPropertyBag2>(this, riid, ppv);
    }
    ORVEX_WIC_REFCOUNT

    STDMETHODIMP Write(ULONG cProperties, PROPBAG2 *pPropBag, VARIANT *pvarValue) override
    {
        if (cProperties != 0 && (pPropBag == nullptr || pvarValue == nullptr))
            return E_INVALIDARG;
        // Entries take effect in turn: those before a refused one have already been applied when
        // the call fails.
        for (ULONG i = 0; i < cProperties; ++i)
        {
            if (pPropBag[i].pstrName == nullptr || std::wcscmp(pPropBag[i].pstrName, L"ImageQuality") != 0)
                return E_FAIL;
            // Written as a negated range so that a NaN, for which both comparisons are false, is
            // refused as well.
            if (pvarValue[i].vt != VT_R4 || !(pvarValue[i].fltVal >= 0.0f && pvarValue[i].fltVal <= 1.0f))
                return E_INVALIDARG;
            m_quality = pvarValue[i].fltVal;
        }
        return S_OK;
    }
    STDMETHODIMP Read(ULONG cProperties, PROPBAG2 *pPropBag, IUnknown *, VARIANT *pvarValue, HRESULT *phrError) override
    {
        if (cProperties != 0 && (pPropBag == nullptr || pvarValue == nullptr))
            return E_INVALIDARG;
        // A failing entry does not end the loop: the others are still filled in, phrError gets a
        // result for each, and the call returns the last failure.
        HRESULT result = S_OK;
        for (ULONG i = 0; i < cProperties; ++i)
        {
            HRESULT hr = S_OK;
            if (pPropBag[i].pstrName == nullptr || std::wcscmp(pPropBag[i].pstrName, L"ImageQuality") != 0)
                hr = E_FAIL;
            else
            {
                pvarValue[i] = {};
                pvarValue[i].vt = VT_R4;
                pvarValue[i].fltVal = m_quality;
            }
            if (phrError != nullptr)
                phrError[i] = hr;
            if (FAILED(hr))
                result = hr;
        }
        return result;
    }
    float Quality() const
    {
        return m_quality;
    }

  private:
    friend class RefCounted<CPropertyBag>;
    ~CPropertyBag() = default;

    float m_quality = 0.75f; // the platform's default
};

class CEncoder;

// Gathers the rows of one picture into separate Y, U and V planes and encodes them in one go. The
// order is Initialize, SetSize, WritePixels until m_rows reaches m_height, then Commit; nothing
// reaches the stream earlier.
class CFrame final : public IWICBitmapFrameEncode, public IWICPlanarBitmapFrameEncode, public RefCounted<CFrame>
{
  public:
    CFrame(IStream *stream, CPropertyBag *bag) : m_stream(stream), m_bag(bag)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IWICBitmapFrameEncode, IWICPlanarBitmapFrameEncode>(this, riid, ppv);
    }
    ORVEX_WIC_REFCOUNT

    STDMETHODIMP Initialize(IPropertyBag2 *pIEncoderOptions) override
    {
        if (m_initialized)
            return WINCODEC_ERR_WRONGSTATE;
        // Commit reads the quality from the bag this frame was created with, so another bag would
        // have no effect and is refused. Null is accepted and leaves that same bag in use.
        if (pIEncoderOptions != nullptr && pIEncoderOptions != m_bag.Get())
            return E_INVALIDARG;
        m_initialized = true;
        return S_OK;
    }
    STDMETHODIMP SetSize(UINT uiWidth, UINT uiHeight) override
    {
        // Once rows are stored the size may not change, because the planes are laid out for it and
        // m_rows counts towards it.
        if (!m_initialized || m_rows != 0)
            return WINCODEC_ERR_WRONGSTATE;
        // 65535 is the largest width or height the 16-bit fields of a JPEG frame header can hold.
        if (uiWidth == 0 || uiHeight == 0 || uiWidth > 65535 || uiHeight > 65535)
            return E_INVALIDARG;
        m_width = uiWidth;
        m_height = uiHeight;
        return S_OK;
    }
    STDMETHODIMP SetPixelFormat(WICPixelFormatGUID *pPixelFormat) override
    {
        // Whatever format is asked for, the caller is told 24bppBGR; WritePixels nevertheless
        // takes just the two planes it checks for.
        if (pPixelFormat == nullptr)
            return E_INVALIDARG;
        if (!m_initialized)
            return WINCODEC_ERR_WRONGSTATE;
        *pPixelFormat = GUID_WICPixelFormat24bppBGR;
        return S_OK;
    }
    STDMETHODIMP WritePixels(UINT lineCount, WICBitmapPlane *pPlanes, UINT cPlanes) override
    {
        if (!m_initialized || m_width == 0 || m_committed)
            return WINCODEC_ERR_WRONGSTATE;
        // m_rows does not pass m_height, so the subtraction cannot wrap, and a call that would
        // bring more rows than are left is refused whole.
        if (pPlanes == nullptr || cPlanes != 2 || lineCount == 0 || lineCount > m_height - m_rows)
            return E_INVALIDARG;
        const WICBitmapPlane &y = pPlanes[0];
        const WICBitmapPlane &c = pPlanes[1];
        // Rounded up, as an odd last column still has a chroma sample of its own: a width of 5
        // gives 3 CbCr pairs.
        const UINT chromaWidth = (m_width + 1) / 2;
        if (y.Format != GUID_WICPixelFormat8bppY || c.Format != GUID_WICPixelFormat16bppCbCr || y.pbBuffer == nullptr ||
            c.pbBuffer == nullptr || y.cbStride < m_width || c.cbStride < m_width)
            return E_INVALIDARG;
        // The luma rows must lie inside their buffer; a chroma plane short of its last row (an odd height)
        // repeats the row above.
        if (UINT64(y.cbStride) * (lineCount - 1) + m_width > y.cbBufferSize)
            return E_INVALIDARG;
        // One chroma row serves two luma rows. A call with 3 lines from row 0 fills chroma rows 0
        // and 1; the next 3 lines, from row 3, start at chroma row 1 again and fill 1 and 2. A
        // pair split between two calls thus takes its chroma from the later one.
        const UINT chromaFirst = m_rows / 2;
        const UINT chromaRows = (m_rows + lineCount + 1) / 2 - chromaFirst;
        // An odd width's last pair may lack its Cr byte when the rows are that narrow: it repeats the Cb's.
        const UINT rowBytes = std::min(2 * chromaWidth, c.cbStride);
        // Counts the chroma rows that lie wholly in the buffer; the last one needs rowBytes, not a
        // full stride. With a stride of 8, rowBytes 6 and 22 bytes it is (22 - 6) / 8 + 1 = 3. The
        // stride is at least the width by now, so it is not zero.
        const UINT available =
            c.cbBufferSize >= rowBytes ? static_cast<UINT>((c.cbBufferSize - rowBytes) / c.cbStride + 1) : 0;
        if (available == 0)
            return E_INVALIDARG;
        try
        {
            if (m_y.empty())
            {
                m_y.resize(size_t(LumaStride()) * LumaRows());
                m_u.resize(size_t(chromaWidth) * ((m_height + 1) / 2));
                m_v.resize(m_u.size());
            }
        }
        catch (const std::bad_alloc &)
        {
            return E_OUTOFMEMORY;
        }
        // Copies the visible width only, which drops the source's stride padding; the extra column
        // of an odd width is left for PadLuma.
        for (UINT r = 0; r < lineCount; ++r)
            std::memcpy(&m_y[size_t(m_rows + r) * LumaStride()], y.pbBuffer + size_t(r) * y.cbStride, m_width);
        for (UINT r = 0; r < chromaRows; ++r)
        {
            const BYTE *row = c.pbBuffer + size_t(std::min(r, available - 1)) * c.cbStride;
            const size_t at = size_t(chromaFirst + r) * chromaWidth;
            for (UINT x = 0; x < chromaWidth; ++x)
            {
                m_u[at + x] = row[2 * x];
                m_v[at + x] = row[std::min(2 * x + 1, rowBytes - 1)];
            }
        }
        m_rows += lineCount;
        return S_OK;
    }
    // Needs all rows. m_committed is set only after the stream took the whole JPEG, so a Commit
    // that failed can be called again: the planes are still there and padding them twice changes
    // nothing.
    STDMETHODIMP Commit() override
    {
        if (!m_initialized || m_committed || m_width == 0 || m_rows != m_height)
            return WINCODEC_ERR_WRONGSTATE;
        if (OrvexFaultHit(ORVEX_FAULT_JPEG_FAIL, "WIC"))
            return E_FAIL;
        // 0.75 becomes 75. A quality of 0 is raised to 1, the lowest the encoder accepts.
        const int quality = std::max(1, static_cast<int>(std::lround(m_bag->Quality() * 100.0f)));
        PadLuma();
        const unsigned char *planes[3] = {m_y.data(), m_u.data(), m_v.data()};
        const int chromaWidth = static_cast<int>((m_width + 1) / 2);
        const int strides[3] = {static_cast<int>(LumaStride()), chromaWidth, chromaWidth};
        tjhandle tj = tjInitCompress();
        if (tj == nullptr)
            return E_OUTOFMEMORY;
        // Null and 0 let the library allocate the output itself, so the buffer has to go back
        // through tjFree on the failing path as well as after the write.
        unsigned char *jpeg = nullptr;
        unsigned long size = 0;
        const int rc =
            tjCompressFromYUVPlanes(tj, planes, static_cast<int>(m_width), strides, static_cast<int>(m_height),
                                    TJSAMP_420, &jpeg, &size, quality, TJFLAG_ACCURATEDCT);
        tjDestroy(tj);
        if (rc != 0)
        {
            tjFree(jpeg);
            return E_FAIL;
        }
        // Write takes a 32-bit count, so a larger size is refused before the cast would cut it.
        // The buffer is freed only after the write has read from it.
        HRESULT hr = size > 0xFFFFFFFFul ? STG_E_MEDIUMFULL : m_stream->Write(jpeg, static_cast<ULONG>(size), nullptr);
        tjFree(jpeg);
        if (SUCCEEDED(hr))
            m_committed = true;
        return hr;
    }
    bool Committed() const
    {
        return m_committed;
    }

  private:
    friend class RefCounted<CFrame>;
    ~CFrame() = default;

    // The 4:2:0 encoder reads the luma plane in whole 2x2 blocks, so an odd width or height has a padding
    // column or row, filled from the last real one.
    UINT LumaStride() const
    {
        return m_width + (m_width & 1);
    }
    UINT LumaRows() const
    {
        return m_height + (m_height & 1);
    }
    // The column is padded before the row is copied, so the copied row already carries the corner
    // value. Even sizes need neither step.
    void PadLuma()
    {
        const size_t stride = LumaStride();
        if (m_width & 1)
            for (UINT r = 0; r < m_height; ++r)
                m_y[r * stride + m_width] = m_y[r * stride + m_width - 1];
        if (m_height & 1)
            std::memcpy(&m_y[m_height * stride], &m_y[(m_height - 1) * stride], stride);
    }

    // The frame holds references of its own, so the stream and the bag live on when the encoder or
    // the caller lets go of them first.
    ComPtr<IStream> m_stream;
    ComPtr<CPropertyBag> m_bag;
    bool m_initialized = false;
    bool m_committed = false;
    UINT m_width = 0, m_height = 0, m_rows = 0;
    std::vector<BYTE> m_y, m_u, m_v;
};

// Hands out its single frame and ties it to the stream. The frame's Commit does the writing; the
// encoder's own Commit, which has to come after it, just checks that this happened and closes the
// encoder.
class CEncoder final : public IWICBitmapEncoder, public RefCounted<CEncoder>
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IWICBitmapEncoder>(this, riid, ppv);
    }
    ORVEX_WIC_REFCOUNT

    STDMETHODIMP Initialize(IStream *pIStream, WICBitmapEncoderCacheOption cacheOption) override
    {
        if (pIStream == nullptr || cacheOption > WICBitmapEncoderNoCache)
            return E_INVALIDARG;
        if (m_stream)
            return WINCODEC_ERR_WRONGSTATE;
        m_stream = pIStream;
        return S_OK;
    }
    STDMETHODIMP CreateNewFrame(IWICBitmapFrameEncode **ppIFrameEncode, IPropertyBag2 **ppIEncoderOptions) override
    {
        if (ppIFrameEncode == nullptr)
            return E_INVALIDARG;
        *ppIFrameEncode = nullptr;
        if (ppIEncoderOptions != nullptr)
            *ppIEncoderOptions = nullptr;
        // A JPEG holds one frame.
        if (!m_stream || m_frame || m_committed)
            return WINCODEC_ERR_WRONGSTATE;
        // Held by the ComPtr until everything has succeeded, so the bag is released if the frame
        // cannot be allocated.
        ComPtr<CPropertyBag> bag;
        bag.Attach(new (std::nothrow) CPropertyBag());
        if (!bag)
            return E_OUTOFMEMORY;
        m_frame.Attach(new (std::nothrow) CFrame(m_stream.Get(), bag.Get()));
        if (!m_frame)
            return E_OUTOFMEMORY;
        // Attach gave the first reference to the encoder; the caller needs a second one.
        m_frame->AddRef();
        *ppIFrameEncode = m_frame.Get();
        // Detach passes the local reference to the caller. Without the out parameter it is dropped
        // on return, and the frame's reference keeps the bag alive.
        if (ppIEncoderOptions != nullptr)
            *ppIEncoderOptions = bag.Detach();
        return S_OK;
    }
    STDMETHODIMP Commit() override
    {
        if (!m_frame || !m_frame->Committed() || m_committed)
            return WINCODEC_ERR_WRONGSTATE;
        m_committed = true;
        return S_OK;
    }

  private:
    friend class RefCounted<CEncoder>;
    ~CEncoder() = default;

    ComPtr<IStream> m_stream;
    ComPtr<CFrame> m_frame;
    bool m_committed = false;
};

class CFactory final : public IWICImagingFactory, public RefCounted<CFactory>
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IWICImagingFactory>(this, riid, ppv);
    }
    ORVEX_WIC_REFCOUNT

    STDMETHODIMP CreateEncoder(REFGUID guidContainerFormat, const GUID *, IWICBitmapEncoder **ppIEncoder) override
    {
        if (ppIEncoder == nullptr)
            return E_INVALIDARG;
        *ppIEncoder = nullptr;
        // JPEG is the one container that can be encoded.
        if (guidContainerFormat != GUID_ContainerFormatJpeg)
            return WINCODEC_ERR_COMPONENTNOTFOUND;
        *ppIEncoder = new (std::nothrow) CEncoder();
        return *ppIEncoder != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP CreateStream(IWICStream **ppIWICStream) override
    {
        if (ppIWICStream == nullptr)
            return E_INVALIDARG;
        *ppIWICStream = new (std::nothrow) CStream();
        return *ppIWICStream != nullptr ? S_OK : E_OUTOFMEMORY;
    }

  private:
    friend class RefCounted<CFactory>;
    ~CFactory() = default;
};

HRESULT CreateFactory(REFIID riid, void **ppv)
{
    // QueryInterface adds the caller's reference and the ComPtr drops the first one on return, so
    // a factory asked for an unknown interface is destroyed here.
    ComPtr<CFactory> factory;
    factory.Attach(new (std::nothrow) CFactory());
    if (!factory)
        return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
}

// Runs during static initialisation: the comma expression registers the class and yields true, so
// no explicit set-up call is needed.
const bool g_registered = (OrvexRegisterClass(CLSID_WICImagingFactory, CreateFactory), true);

} // namespace
