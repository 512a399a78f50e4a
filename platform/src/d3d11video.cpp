// Direct3D 11 video stand-in: enumerators, processors, views and the video context's blitter.
#include "d3d11_impl.h"
#include "d3d11video_impl.h"

#include <platform/crt.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The shuffles are compiled per function through target attributes, so the rest of the file needs
// no special instruction set, and RowGather asks the processor at run time which of them it may
// use. Without this macro, RowGather gathers every byte singly, with the same result.
#define ORVEX_BLIT_SHUFFLE 1
#endif

using namespace orvex::d3d11;

namespace
{

// The graphics driver's private extension channel.
const GUID kDriverExtension = {0xedd1d4b9, 0x8659, 0x4cbc, {0xa4, 0xd6, 0x98, 0x31, 0xa2, 0x16, 0x3a, 0xc3}};
constexpr UINT kMaxVideoStreams = 1;
// Bounds the log of extension calls. Calls past it are still counted in callCount but no longer
// stored, so the log holds the earliest ones.
constexpr size_t kKeptCalls = 256;

// The COM part common to enumerators, processors and views: a count that starts at one for the
// creator, and one reference on the device held for the object's whole life, so the device pointer
// stays valid until the destructor gives it back.
template <class Iface> class CVideoObject : public Iface
{
  public:
    explicit CVideoObject(ID3D11Device *device) : m_device(device)
    {
        m_device->AddRef();
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refs;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The new count is kept in a local because the members are gone once the object has
        // deleted itself. Taking the value from the atomic decrement also means that just one of
        // several releasing threads sees zero.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    void STDMETHODCALLTYPE GetDevice(ID3D11Device **ppDevice) override
    {
        if (ppDevice == nullptr)
            return;
        m_device->AddRef();
        *ppDevice = m_device;
    }
    ID3D11Device *Device() const
    {
        return m_device;
    }

  protected:
    // The derived classes' QueryInterface ends here. The out pointer is cleared before the
    // identifier is compared, so a refused request leaves null, and a reference is added only when
    // a pointer is handed out.
    HRESULT Answer(REFIID riid, REFIID own, void **ppv)
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != own)
            return E_NOINTERFACE;
        *ppv = static_cast<Iface *>(this);
        AddRef();
        return S_OK;
    }
    // Virtual because Release deletes through this base: the derived destructor must run too,
    // which is how a view lets go of its resource. Protected, so outside code has to go through
    // Release.
    virtual ~CVideoObject()
    {
        m_device->Release();
    }

  private:
    std::atomic<ULONG> m_refs{1};
    ID3D11Device *m_device;
};

class CEnumerator final : public CVideoObject<ID3D11VideoProcessorEnumerator>
{
  public:
    CEnumerator(ID3D11Device *device, const D3D11_VIDEO_PROCESSOR_CONTENT_DESC &desc, UINT filterCaps)
        : CVideoObject(device), m_desc(desc), m_filterCaps(filterCaps)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return Answer(riid, IID_ID3D11VideoProcessorEnumerator, ppv);
    }
    STDMETHODIMP GetVideoProcessorContentDesc(D3D11_VIDEO_PROCESSOR_CONTENT_DESC *pDesc) override
    {
        if (pDesc == nullptr)
            return E_INVALIDARG;
        *pDesc = m_desc;
        return S_OK;
    }
    STDMETHODIMP GetVideoProcessorCaps(D3D11_VIDEO_PROCESSOR_CAPS *pCaps) override
    {
        if (pCaps == nullptr)
            return E_INVALIDARG;
        *pCaps = {};
        pCaps->FilterCaps = m_filterCaps;
        pCaps->RateConversionCapsCount = 1;
        pCaps->MaxInputStreams = kMaxVideoStreams;
        pCaps->MaxStreamStates = kMaxVideoStreams;
        return S_OK;
    }
    STDMETHODIMP GetVideoProcessorFilterRange(D3D11_VIDEO_PROCESSOR_FILTER filter,
                                              D3D11_VIDEO_PROCESSOR_FILTER_RANGE *pRange) override
    {
        // The filter's range is tested before it is used as a shift count, since shifting by a
        // negative or too large value is undefined. Bit n of the caps stands for filter n: a
        // filter of value 4 needs bit 0x10.
        if (pRange == nullptr || filter < 0 || filter > D3D11_VIDEO_PROCESSOR_FILTER_ANAMORPHIC_SCALING ||
            (m_filterCaps & (1u << filter)) == 0)
            return E_INVALIDARG;
        *pRange = {0, 100, 0, 1.0f};
        return S_OK;
    }

  private:
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC m_desc;
    // A copy taken when the enumerator was made. A later OrvexD3D11SetVideoCaps changes what new
    // enumerators report, not this one.
    UINT m_filterCaps;
};

class CProcessor final : public CVideoObject<ID3D11VideoProcessor>
{
  public:
    CProcessor(ID3D11Device *device, const D3D11_VIDEO_PROCESSOR_CONTENT_DESC &desc)
        : CVideoObject(device), m_desc(desc)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return Answer(riid, IID_ID3D11VideoProcessor, ppv);
    }
    void STDMETHODCALLTYPE GetContentDesc(D3D11_VIDEO_PROCESSOR_CONTENT_DESC *pDesc) override
    {
        if (pDesc != nullptr)
            *pDesc = m_desc;
    }
    // Gives null both for a null pointer and for a processor that is not of this class, so callers
    // need a single test before they touch the state.
    static CProcessor *From(ID3D11VideoProcessor *p)
    {
        return p == nullptr ? nullptr : dynamic_cast<CProcessor *>(p);
    }
    // Guards state. The setters write under it, while the blit and OrvexD3D11GetVideoStreamState
    // copy the whole state under it and work on the copy, so the lock is never held during the
    // scaling.
    std::mutex mutex;
    OrvexVideoStreamState state{};

  private:
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC m_desc;
};

template <class Iface, class Desc> class CView final : public CVideoObject<Iface>
{
  public:
    CView(ID3D11Device *device, ID3D11Resource *resource, const Desc &desc, REFIID iid)
        : CVideoObject<Iface>(device), m_resource(resource), m_desc(desc), m_iid(iid)
    {
        m_resource->AddRef();
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return this->Answer(riid, m_iid, ppv);
    }
    void STDMETHODCALLTYPE GetResource(ID3D11Resource **ppResource) override
    {
        if (ppResource == nullptr)
            return;
        m_resource->AddRef();
        *ppResource = m_resource;
    }
    void STDMETHODCALLTYPE GetDesc(Desc *pDesc) override
    {
        if (pDesc != nullptr)
            *pDesc = m_desc;
    }
    CTexture2D *Texture() const
    {
        return CTexture2D::FromResource(m_resource);
    }

  private:
    // Runs before the base destructor, so the resource is released while the object still holds
    // its reference on the device.
    ~CView() override
    {
        m_resource->Release();
    }
    ID3D11Resource *m_resource;
    Desc m_desc;
    // Kept per object because the one template serves both input and output views, and
    // QueryInterface must answer to the right one of the two identifiers.
    GUID m_iid;
};

using CInputView = CView<ID3D11VideoProcessorInputView, D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC>;
using COutputView = CView<ID3D11VideoProcessorOutputView, D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC>;

// A view needs a 2-D NV12 texture of the enumerator's device that the GPU may read or render to.
CTexture2D *ViewTexture(ID3D11Device *device, ID3D11Resource *resource, ID3D11VideoProcessorEnumerator *pEnum)
{
    CTexture2D *texture = CTexture2D::FromResource(resource);
    if (texture == nullptr || pEnum == nullptr || dynamic_cast<CEnumerator *>(pEnum) == nullptr)
        return nullptr;
    if (texture->Desc().Format != DXGI_FORMAT_NV12 || texture->Desc().Usage == D3D11_USAGE_STAGING)
        return nullptr;
    // GetDevice hands out a reference, which is given back at once: only the address is needed for
    // the comparison below, and keeping the reference would leak the device with each view made.
    ID3D11Device *owner = nullptr;
    texture->GetDevice(&owner);
    if (owner != nullptr)
        owner->Release();
    return owner == device ? texture : nullptr;
}

} // namespace

namespace orvex::d3d11
{

namespace
{
// A null device counts as not removed.
bool IsRemoved(ID3D11Device *device)
{
    return device != nullptr && FAILED(device->GetDeviceRemovedReason());
}
} // namespace

HRESULT CreateVideoProcessorEnumerator(ID3D11Device *device, const D3D11_VIDEO_PROCESSOR_CONTENT_DESC *pDesc,
                                       ID3D11VideoProcessorEnumerator **ppEnum)
{
    if (ppEnum == nullptr || pDesc == nullptr)
        return E_INVALIDARG;
    *ppEnum = nullptr;
    // The out pointer is already null here, so each failure from this point on leaves the caller
    // with null. Only progressive content with four non-zero sizes is accepted.
    if (pDesc->InputWidth == 0 || pDesc->InputHeight == 0 || pDesc->OutputWidth == 0 || pDesc->OutputHeight == 0 ||
        pDesc->InputFrameFormat != D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE)
        return E_INVALIDARG;
    if (IsRemoved(device))
        return DXGI_ERROR_DEVICE_REMOVED;
    // Stays 0, so the enumerator offers no filter, when the device has no video state.
    UINT caps = 0;
    if (CVideoState *state = VideoStateOf(device))
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        caps = state->filterCaps;
    }
    *ppEnum = new (std::nothrow) CEnumerator(device, *pDesc, caps);
    return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateVideoProcessor(ID3D11Device *device, ID3D11VideoProcessorEnumerator *pEnum, UINT rateIndex,
                             ID3D11VideoProcessor **ppProcessor)
{
    if (ppProcessor == nullptr)
        return E_INVALIDARG;
    *ppProcessor = nullptr;
    // Zero is the one valid rate index, matching the single rate conversion that
    // GetVideoProcessorCaps reports.
    if (pEnum == nullptr || rateIndex != 0)
        return E_INVALIDARG;
    if (IsRemoved(device))
        return DXGI_ERROR_DEVICE_REMOVED;
    if (CVideoState *state = VideoStateOf(device))
    {
        // The lock covers only the reading of the switch set by OrvexD3D11RefuseVideoProcessors. A
        // refusal looks to the caller like a lack of memory.
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->refuseProcessors)
            return E_OUTOFMEMORY;
    }
    // The description is copied into the processor, which keeps no reference to the enumerator, so
    // the enumerator may be released first.
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC desc{};
    pEnum->GetVideoProcessorContentDesc(&desc);
    *ppProcessor = new (std::nothrow) CProcessor(device, desc);
    return *ppProcessor != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateVideoProcessorInputView(ID3D11Device *device, ID3D11Resource *pResource,
                                      ID3D11VideoProcessorEnumerator *pEnum,
                                      const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC *pDesc,
                                      ID3D11VideoProcessorInputView **ppView)
{
    if (ppView == nullptr || pDesc == nullptr)
        return E_INVALIDARG;
    *ppView = nullptr;
    // Only mip 0 of slice 0 can be viewed. The blit relies on this: it takes the texture's content
    // from Data() without looking at the view's description again.
    if (pDesc->ViewDimension != D3D11_VPIV_DIMENSION_TEXTURE2D || pDesc->Texture2D.MipSlice != 0 ||
        pDesc->Texture2D.ArraySlice != 0 || ViewTexture(device, pResource, pEnum) == nullptr)
        return E_INVALIDARG;
    if (IsRemoved(device))
        return DXGI_ERROR_DEVICE_REMOVED;
    *ppView = new (std::nothrow) CInputView(device, pResource, *pDesc, IID_ID3D11VideoProcessorInputView);
    return *ppView != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateVideoProcessorOutputView(ID3D11Device *device, ID3D11Resource *pResource,
                                       ID3D11VideoProcessorEnumerator *pEnum,
                                       const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC *pDesc,
                                       ID3D11VideoProcessorOutputView **ppView)
{
    if (ppView == nullptr || pDesc == nullptr)
        return E_INVALIDARG;
    *ppView = nullptr;
    CTexture2D *texture = ViewTexture(device, pResource, pEnum);
    // The texture's null test stands before its bind flags are read. Array views are refused by
    // the dimension test, so a blit's target is slice 0 even when the texture has more slices.
    if (pDesc->ViewDimension != D3D11_VPOV_DIMENSION_TEXTURE2D || pDesc->Texture2D.MipSlice != 0 ||
        texture == nullptr || (texture->Desc().BindFlags & D3D11_BIND_RENDER_TARGET) == 0)
        return E_INVALIDARG;
    if (IsRemoved(device))
        return DXGI_ERROR_DEVICE_REMOVED;
    *ppView = new (std::nothrow) COutputView(device, pResource, *pDesc, IID_ID3D11VideoProcessorOutputView);
    return *ppView != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CVideoContext::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_ID3D11VideoContext || riid == IID_ID3D11VideoContext1)
    {
        *ppv = static_cast<ID3D11VideoContext1 *>(this);
        AddRef();
        return S_OK;
    }
    // Identifiers other than the two video ones, IUnknown among them, go to the device's immediate
    // context. The reference from GetImmediateContext is dropped afterwards; the one the caller
    // receives comes from the inner QueryInterface.
    ID3D11DeviceContext *immediate = nullptr;
    m_device->GetImmediateContext(&immediate);
    const HRESULT hr = immediate->QueryInterface(riid, ppv);
    immediate->Release();
    return hr;
}

// The common path of the three extension methods; kind is 0 for setting an output extension, 1 for
// getting one and 2 for setting a stream one. A call that is refused anywhere returns before the
// end of the function, so only accepted calls are counted and logged.
HRESULT CVideoContext::Extension(UINT kind, ID3D11VideoProcessor *pProcessor, const GUID *pGuid, UINT size, void *pData)
{
    if (CProcessor::From(pProcessor) == nullptr || pGuid == nullptr || pData == nullptr)
        return E_INVALIDARG;
    OrvexVideoExtensionCall call{};
    call.kind = kind;
    call.guid = *pGuid;
    call.dataSize = size;
    if (*pGuid != kDriverExtension || size != 16)
        return E_INVALIDARG;
    // The 16-byte record holds the function number in bytes 0 to 3 and a 64-bit pointer to the
    // parameters in bytes 8 to 15; bytes 4 to 7 are not read. The fields are copied out with
    // memcpy because the caller's memory need not be aligned for them.
    const BYTE *record = static_cast<const BYTE *>(pData);
    UINT64 pointer = 0;
    std::memcpy(&call.function, record, 4);
    std::memcpy(&pointer, record + 8, 8);
    BYTE *parameters = reinterpret_cast<BYTE *>(static_cast<uintptr_t>(pointer));
    if (parameters == nullptr)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    // Taken before the switch because function 48 reads the caps from the shared state, and held
    // to the end so that the count and the log change together.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    switch (call.function)
    {
    case 1:
        call.parameterBytes = 4;
        break;
    case 32:
        call.parameterBytes = 8;
        break;
    case 48:
        if (kind != 1)
            return E_INVALIDARG;
        // The one function that answers: the caps are written into the caller's parameters. The
        // general copy below then reads them back, so the log shows the value that was returned.
        std::memcpy(parameters, &m_state->extensionCaps, 4);
        call.parameterBytes = 4;
        break;
    case 62: {
        // {u64 byte count, u64 pointer to the state, 16 zero bytes}
        UINT64 count = 0, at = 0;
        // The parameters lead to a second block, and it is that block's content which is logged.
        // The count is checked against the size of the log entry's buffer before the copy, so a
        // larger state is refused rather than cut short.
        std::memcpy(&count, parameters, 8);
        std::memcpy(&at, parameters + 8, 8);
        if (kind != 2 || count == 0 || count > sizeof(call.parameters) || at == 0)
            return E_INVALIDARG;
        call.parameterBytes = static_cast<UINT>(count);
        std::memcpy(call.parameters, reinterpret_cast<const void *>(static_cast<uintptr_t>(at)), count);
        break;
    }
    default:
        return E_NOTIMPL;
    }
    // Function 62 has already filled the entry from its second block. Copying here as well would
    // overwrite that with the header, and would read parameterBytes bytes from a header that may
    // be shorter.
    if (call.function != 62)
        std::memcpy(call.parameters, parameters, call.parameterBytes);
    // Counted even when the log is full: after 300 accepted calls on a fresh state, callCount is
    // 300 and calls holds the first 256.
    ++m_state->callCount;
    if (m_state->calls.size() < kKeptCalls)
        m_state->calls.push_back(call);
    return hr;
}

STDMETHODIMP CVideoContext::VideoProcessorSetOutputExtension(ID3D11VideoProcessor *pProcessor, const GUID *pGuid,
                                                             UINT size, void *pData)
{
    return Extension(0, pProcessor, pGuid, size, pData);
}

STDMETHODIMP CVideoContext::VideoProcessorGetOutputExtension(ID3D11VideoProcessor *pProcessor, const GUID *pGuid,
                                                             UINT size, void *pData)
{
    return Extension(1, pProcessor, pGuid, size, pData);
}

STDMETHODIMP CVideoContext::VideoProcessorSetStreamExtension(ID3D11VideoProcessor *pProcessor, UINT stream,
                                                             const GUID *pGuid, UINT size, void *pData)
{
    if (stream >= kMaxVideoStreams)
        return E_INVALIDARG;
    return Extension(2, pProcessor, pGuid, size, pData);
}

void STDMETHODCALLTYPE CVideoContext::VideoProcessorSetStreamSourceRect(ID3D11VideoProcessor *pProcessor, UINT stream,
                                                                        BOOL enable, const RECT *pRect)
{
    CProcessor *p = CProcessor::From(pProcessor);
    if (p == nullptr || stream >= kMaxVideoStreams)
        return;
    std::lock_guard<std::mutex> lock(p->mutex);
    p->state.sourceRectEnabled = enable;
    // The rectangle is stored as given and fitted to the texture only by the blit, which alone
    // knows the texture. Enabling with a null pointer stores an empty rectangle, and the blit then
    // fails with E_INVALIDARG.
    p->state.sourceRect = pRect != nullptr ? *pRect : RECT{};
}

void STDMETHODCALLTYPE CVideoContext::VideoProcessorSetStreamFilter(ID3D11VideoProcessor *pProcessor, UINT stream,
                                                                    D3D11_VIDEO_PROCESSOR_FILTER filter, BOOL enable,
                                                                    int level)
{
    CProcessor *p = CProcessor::From(pProcessor);
    // Noise reduction is the only filter with an effect; a request for another is dropped
    // silently, as the method has no result to report it with.
    if (p == nullptr || stream >= kMaxVideoStreams || filter != D3D11_VIDEO_PROCESSOR_FILTER_NOISE_REDUCTION)
        return;
    std::lock_guard<std::mutex> lock(p->mutex);
    p->state.noiseReductionEnabled = enable;
    // Kept unclamped so that VideoProcessorGetStreamFilter returns what was set. Scale skips
    // levels of 0 and below, and DenoisePlane caps those above 100.
    p->state.noiseReductionLevel = level;
}

void STDMETHODCALLTYPE CVideoContext::VideoProcessorGetStreamFilter(ID3D11VideoProcessor *pProcessor, UINT stream,
                                                                    D3D11_VIDEO_PROCESSOR_FILTER filter, BOOL *pEnabled,
                                                                    int *pLevel)
{
    CProcessor *p = CProcessor::From(pProcessor);
    // These defaults reach the caller when the processor, stream or filter is not accepted, so the
    // out values are written in every case.
    BOOL enabled = FALSE;
    int level = 0;
    if (p != nullptr && stream < kMaxVideoStreams && filter == D3D11_VIDEO_PROCESSOR_FILTER_NOISE_REDUCTION)
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        enabled = p->state.noiseReductionEnabled;
        level = p->state.noiseReductionLevel;
    }
    if (pEnabled != nullptr)
        *pEnabled = enabled;
    if (pLevel != nullptr)
        *pLevel = level;
}

void STDMETHODCALLTYPE CVideoContext::VideoProcessorSetStreamMirror(ID3D11VideoProcessor *pProcessor, UINT stream,
                                                                    BOOL enable, BOOL flipHorizontal, BOOL flipVertical)
{
    CProcessor *p = CProcessor::From(pProcessor);
    if (p == nullptr || stream >= kMaxVideoStreams)
        return;
    std::lock_guard<std::mutex> lock(p->mutex);
    p->state.mirrorEnabled = enable;
    // The flips are stored even while the mirror is disabled; Scale applies them only together
    // with mirrorEnabled.
    p->state.flipHorizontal = flipHorizontal;
    p->state.flipVertical = flipVertical;
}

namespace
{
// The spatial noise reduction: each sample becomes the mean of the samples of its 5 x 5 neighbourhood that lie
// within a threshold of it, so flat areas are smoothed and edges (steps above the threshold) are kept. `step` is 1
// for luma and 2 for one component of interleaved chroma. The level (0 to 100) sets the threshold.
void DenoisePlane(BYTE *base, size_t pitch, UINT width, UINT height, UINT step, UINT offset, UINT level)
{
    constexpr int kRadius = 2;
    // Integer arithmetic, from 2 at level 0 to 42 at level 100: level 50 gives 2 + 2000 / 100 =
    // 22, while level 1 still gives 2 because 40 / 100 is 0.
    const int threshold = 2 + static_cast<int>(std::min<UINT>(level, 100)) * 40 / 100;
    // The plane is written in place, so the means are taken from a packed copy. Reading from base
    // would mix already smoothed samples into the neighbours to the right and below.
    std::vector<BYTE> source(static_cast<size_t>(width) * height);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            source[static_cast<size_t>(y) * width + x] = base[y * pitch + x * step + offset];
    for (UINT y = 0; y < height; ++y)
    {
        // The window is cut off at the plane's borders rather than padded: a corner sample of a
        // large enough plane has 3 x 3 = 9 candidates instead of 25.
        const int y0 = std::max(0, static_cast<int>(y) - kRadius);
        const int y1 = std::min(static_cast<int>(height) - 1, static_cast<int>(y) + kRadius);
        for (UINT x = 0; x < width; ++x)
        {
            const int x0 = std::max(0, static_cast<int>(x) - kRadius);
            const int x1 = std::min(static_cast<int>(width) - 1, static_cast<int>(x) + kRadius);
            const int centre = source[static_cast<size_t>(y) * width + x];
            int sum = 0, count = 0;
            for (int yy = y0; yy <= y1; ++yy)
            {
                const BYTE *row = source.data() + static_cast<size_t>(yy) * width;
                for (int xx = x0; xx <= x1; ++xx)
                    if (std::abs(row[xx] - centre) <= threshold)
                    {
                        sum += row[xx];
                        ++count;
                    }
            }
            // The centre differs from itself by 0 and so is always counted, which keeps count at 1
            // or more and the division valid. Adding count / 2 rounds to nearest: 10, 10, 11, 11
            // sum to 42, and (42 + 2) / 4 is 11.
            base[y * pitch + x * step + offset] = static_cast<BYTE>((sum + count / 2) / count);
        }
    }
}
} // namespace

// A row's gather of nearest samples, sixteen output bytes at a time where the sixteen source bytes they take lie
// within one sixteen-byte window of the row: the window's start and each byte's place in it, found once per blit.
// Where no window holds them (a far down-scale) or the window would pass the row's end, the bytes are gathered one by
// one. `offsets` holds, for every output byte, its source byte's offset in the row.
class RowGather
{
  public:
    RowGather(const std::vector<UINT> &offsets, UINT rowBytes) : m_offsets(offsets)
    {
#if defined(ORVEX_BLIT_SHUFFLE)
        m_shuffle = __builtin_cpu_supports("ssse3") != 0;
        // The wide path also asks for SSSE3 because it falls back to Block for single blocks.
        m_wide = m_shuffle && __builtin_cpu_supports("avx2") != 0;
#endif
        // Only whole blocks get a window; Row's byte loop does the rest. For 1000 output bytes
        // that is 62 blocks and 8 single bytes. Without the shuffle there are no blocks, and the
        // loop does the whole row.
        const size_t blocks = m_shuffle ? offsets.size() / 16 : 0;
        m_windows.assign(blocks, kNoWindow);
        m_masks.assign(blocks * 16, 0);
        for (size_t b = 0; b < blocks; ++b)
        {
            const auto first = offsets.begin() + static_cast<std::ptrdiff_t>(16 * b);
            const auto [low, high] = std::minmax_element(first, first + 16);
            // A block qualifies if its offsets span at most 15 and a 16-byte load from the lowest
            // stays in the row. Doubling takes 0, 0, 1, 1 .. 7, 7, a span of 7, and fits; halving
            // takes 0, 2 .. 30, a span of 30, and does not. In a row of 1920 bytes the last start
            // allowed is 1904. The sum is made in 64 bits so that it cannot wrap.
            if (*high - *low >= 16 || static_cast<UINT64>(*low) + 16 > rowBytes)
                continue;
            m_windows[b] = *low;
            // Each place is 0 to 15. The shuffle writes zero for a mask byte with its top bit set,
            // which these values never have. Descending offsets of a mirrored row work alike, as
            // the window starts at the minimum and not at the first offset.
            for (UINT k = 0; k < 16; ++k)
                m_masks[16 * b + k] = static_cast<BYTE>(offsets[16 * b + k] - *low);
        }
    }
    // The row into out and, when twin is not null, into twin as well (an output row that shares its source row
    // with the next: both are written from the same registers, so the second is not a copy read back).
    void Row(const BYTE *source, BYTE *out, BYTE *twin = nullptr) const
    {
        size_t x = 0;
#if defined(ORVEX_BLIT_SHUFFLE)
        if (m_wide)
            x = twin != nullptr ? ShuffledWide<true>(source, out, twin) : ShuffledWide<false>(source, out, nullptr);
        else if (m_shuffle)
            x = twin != nullptr ? Shuffled<true>(source, out, twin) : Shuffled<false>(source, out, nullptr);
#endif
        // Continues where the shuffles stopped, or at 0 if none ran.
        const UINT *offset = m_offsets.data();
        for (; x < m_offsets.size(); ++x)
        {
            out[x] = source[offset[x]];
            if (twin != nullptr)
                twin[x] = out[x];
        }
    }

  private:
    // Cannot be mistaken for a real start, since a start plus 16 is at most rowBytes, itself a
    // UINT.
    static constexpr UINT kNoWindow = UINT_MAX;
#if defined(ORVEX_BLIT_SHUFFLE)
    // One block of sixteen output bytes: its window shuffled, or its bytes one by one.
    template <bool Twin>
    __attribute__((target("ssse3"), always_inline)) inline void Block(const BYTE *source, BYTE *out, BYTE *twin,
                                                                      size_t b) const
    {
        if (m_windows[b] == kNoWindow)
        {
            const UINT *offset = m_offsets.data() + 16 * b;
            for (size_t k = 0; k < 16; ++k)
            {
                out[16 * b + k] = source[offset[k]];
                if (Twin)
                    twin[16 * b + k] = out[16 * b + k];
            }
            return;
        }
        // Unaligned, as a window may start at any byte. The constructor has made sure that the 16
        // bytes read here end within the row.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + m_windows[b]));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_masks.data() + 16 * b));
        const __m128i r = _mm_shuffle_epi8(v, m);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * b), r);
        if (Twin)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(twin + 16 * b), r);
    }
    // The row's whole blocks; returns the bytes done.
    template <bool Twin>
    __attribute__((target("ssse3"))) size_t Shuffled(const BYTE *source, BYTE *out, BYTE *twin) const
    {
        for (size_t b = 0; b < m_windows.size(); ++b)
            Block<Twin>(source, out, twin, b);
        return 16 * m_windows.size();
    }
    // The same two blocks a step where both have a window: each window in one half of a 256-bit register (the
    // shuffle works within halves), one shuffle and one store for the pair.
    template <bool Twin>
    __attribute__((target("avx2"))) size_t ShuffledWide(const BYTE *source, BYTE *out, BYTE *twin) const
    {
        const size_t blocks = m_windows.size();
        size_t b = 0;
        for (; b + 2 <= blocks; b += 2)
        {
            // If either block lacks a window, both go through Block, which still shuffles the one
            // that has it. Block can be inlined here because the AVX2 target includes SSSE3.
            if (m_windows[b] == kNoWindow || m_windows[b + 1] == kNoWindow)
            {
                Block<Twin>(source, out, twin, b);
                Block<Twin>(source, out, twin, b + 1);
                continue;
            }
            // The intrinsic takes the high half first, hence b + 1 before b. Block b then lies in
            // the low half, in line with its mask, and the single store writes both blocks in
            // output order. Swapping the two would exchange their pixels.
            const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(source + m_windows[b + 1]),
                                                  reinterpret_cast<const __m128i *>(source + m_windows[b]));
            const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(m_masks.data() + 16 * b));
            const __m256i r = _mm256_shuffle_epi8(v, m);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 16 * b), r);
            if (Twin)
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(twin + 16 * b), r);
        }
        // The last block of an odd number.
        for (; b < blocks; ++b)
            Block<Twin>(source, out, twin, b);
        return 16 * blocks;
    }
#endif
    // A reference, not a copy: the vector must outlive this object and stay unchanged, because the
    // windows and masks were derived from it. Scale keeps both as locals, with the vector declared
    // first.
    const std::vector<UINT> &m_offsets;
    bool m_shuffle = false;
    bool m_wide = false;
    std::vector<UINT> m_windows;
    std::vector<BYTE> m_masks;
};

// The rows 0 .. rows - 1 of an output plane, row y gathered from source row sourceRow(y): a run of output rows that
// share their source row has its first two written by one gather (gather(sy, first, second), second null for a run
// of one) and any further ones copied from the first.
template <class SourceRow, class Gather>
void GatherRows(UINT rows, BYTE *plane, size_t pitch, size_t rowBytes, const SourceRow &sourceRow, const Gather &gather)
{
    for (UINT y = 0; y < rows;)
    {
        const UINT sy = sourceRow(y);
        UINT end = y + 1;
        // Looks only at neighbouring rows, which is enough because the source row of a scaled
        // plane moves in one direction. At three times the height, output rows 0 to 2 form a run:
        // one gather writes rows 0 and 1, and row 2 is copied.
        while (end < rows && sourceRow(end) == sy)
            ++end;
        BYTE *first = plane + y * pitch;
        // The second pointer is given only if the run has a second row, so nothing is written past
        // the plane's last row.
        gather(sy, first, end - y >= 2 ? first + pitch : nullptr);
        for (UINT r = y + 2; r < end; ++r)
            std::memcpy(plane + r * pitch, first, rowBytes);
        y = end;
    }
}

// Nearest-sample scaling of the source rectangle {left, top, right, bottom} of src (whose content is at sBase) onto
// the whole of slice 0 of an output of the description at dBase, plane by plane, then the mirror, then the noise
// reduction when it is on.
static void Scale(const D3D11_TEXTURE2D_DESC &sd, const BYTE *sBase, size_t sPitch, const D3D11_TEXTURE2D_DESC &dd,
                  BYTE *dBase, size_t dPitch, const OrvexVideoStreamState &st, LONG left, LONG top, LONG right,
                  LONG bottom)
{
    const bool mirrorX = st.mirrorEnabled && st.flipHorizontal;
    const bool mirrorY = st.mirrorEnabled && st.flipVertical;
    const UINT outW = dd.Width, outH = dd.Height;
    // The caller must pass a rectangle that lies in the source with right > left and bottom > top;
    // otherwise the unsigned sizes would wrap. VideoProcessorBlt guarantees at least 2 each way.
    const UINT srcW = static_cast<UINT>(right - left), srcH = static_cast<UINT>(bottom - top);
    // The source column of each output column (of each CbCr byte for the chroma), found once per blit; an output
    // row whose source row is the one before's is a copy of that row.
    std::vector<UINT> columns(outW);
    for (UINT x = 0; x < outW; ++x)
    {
        // Mirroring reverses the output coordinate before it is scaled, so it costs no extra pass.
        // With left 100, a source width of 640 and an output width of 1280, column 3 reads 100 + 3
        // * 640 / 1280 = 101; mirrored, column 0 becomes 1279 and reads 739.
        const UINT ox = mirrorX ? outW - 1 - x : x;
        columns[x] = static_cast<UINT>(left) + static_cast<UINT>(static_cast<UINT64>(ox) * srcW / outW);
    }
    const RowGather luma(columns, sd.Width);
    auto lumaRow = [&](UINT y) {
        const UINT oy = mirrorY ? outH - 1 - y : y;
        return static_cast<UINT>(top) + static_cast<UINT>(static_cast<UINT64>(oy) * srcH / outH);
    };
    GatherRows(outH, dBase, dPitch, outW, lumaRow,
               [&](UINT sy, BYTE *row, BYTE *twin) { luma.Row(sBase + sy * sPitch, row, twin); });
    // Chroma: one CbCr pair per 2 x 2 block, taken at the block's even source column and row.
    const BYTE *sChroma = sBase + static_cast<size_t>(sd.Height) * sPitch;
    // In NV12 the chroma plane follows the luma rows at the same pitch. Its place depends on the
    // full texture height, not on the source rectangle's.
    BYTE *dChroma = dBase + static_cast<size_t>(outH) * dPitch;
    const UINT chromaW = outW / 2, chromaH = (outH + 1) / 2;
    const UINT srcChromaRows = (sd.Height + 1) / 2;
    std::vector<UINT> chromaBytes(2 * static_cast<size_t>(chromaW));
    for (UINT cx = 0; cx < chromaW; ++cx)
    {
        const UINT ox = mirrorX ? chromaW - 1 - cx : cx;
        // Halving, adding and only then doubling keeps the offset even, so it points at a Cb byte
        // with its Cr next: left 101 and a scaled step of 1 give (50 + 1) * 2 = 102. The mirror
        // reverses whole pairs, so Cb and Cr keep their order.
        const UINT pair = (static_cast<UINT>(left) / 2 + static_cast<UINT>(static_cast<UINT64>(ox) * srcW / outW)) * 2;
        chromaBytes[2 * cx] = pair;
        chromaBytes[2 * cx + 1] = pair + 1;
    }
    const RowGather chroma(chromaBytes, sd.Width);
    auto chromaRow = [&](UINT cy) {
        const UINT oy = mirrorY ? chromaH - 1 - cy : cy;
        // The bound is the last row of the source's chroma plane, whose row count is rounded up: a
        // height of 1081 has 541 rows, the last being 540.
        return std::min(static_cast<UINT>(top) / 2 + static_cast<UINT>(static_cast<UINT64>(oy) * srcH / outH),
                        srcChromaRows - 1);
    };
    GatherRows(chromaH, dChroma, dPitch, 2 * static_cast<size_t>(chromaW), chromaRow,
               [&](UINT sy, BYTE *row, BYTE *twin) { chroma.Row(sChroma + sy * sPitch, row, twin); });
    // Works on the finished output, so the 5 x 5 neighbourhood is measured in output samples. The
    // test for a positive level must come before the cast: a negative level would turn into a huge
    // unsigned one and be capped to full strength.
    if (st.noiseReductionEnabled && st.noiseReductionLevel > 0)
    {
        const UINT level = static_cast<UINT>(st.noiseReductionLevel);
        DenoisePlane(dBase, dPitch, outW, outH, 1, 0, level);
        // Cb and Cr are interleaved, so each is smoothed in a pass of its own; together they would
        // be averaged with each other.
        DenoisePlane(dChroma, dPitch, chromaW, chromaH, 2, 0, level);
        DenoisePlane(dChroma, dPitch, chromaW, chromaH, 2, 1, level);
    }
}

STDMETHODIMP CVideoContext::VideoProcessorBlt(ID3D11VideoProcessor *pProcessor, ID3D11VideoProcessorOutputView *pView,
                                              UINT outputFrame, UINT streamCount,
                                              const D3D11_VIDEO_PROCESSOR_STREAM *pStreams)
{
    OrvexD3D11EngineWork engine;
    CProcessor *p = CProcessor::From(pProcessor);
    auto *out = pView != nullptr ? dynamic_cast<COutputView *>(pView) : nullptr;
    // The order matters: the stream count and pointer are checked before pStreams[0] is read.
    if (p == nullptr || out == nullptr || outputFrame != 0 || streamCount == 0 || streamCount > kMaxVideoStreams ||
        pStreams == nullptr || !pStreams[0].Enable || pStreams[0].pInputSurface == nullptr)
        return E_INVALIDARG;
    auto *in = dynamic_cast<CInputView *>(pStreams[0].pInputSurface);
    if (in == nullptr || in->Texture() == nullptr || out->Texture() == nullptr)
        return E_INVALIDARG;
    if (IsRemoved(m_device))
        return DXGI_ERROR_DEVICE_REMOVED;
    CTexture2D *src = in->Texture();
    CTexture2D *dst = out->Texture();
    OrvexVideoStreamState st;
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        // The state is copied so that a setter called during the blit, or before a queued one
        // runs, does not alter it. The count goes up before the rectangle is checked, so a blit
        // refused for its rectangle is counted too.
        ++p->state.blits;
        st = p->state;
    }
    LONG left = 0, top = 0, right = static_cast<LONG>(src->Desc().Width),
         bottom = static_cast<LONG>(src->Desc().Height);
    if (st.sourceRectEnabled)
    {
        // Left and top are clamped first and then serve as lower bounds for right and bottom, so
        // the result is never inverted. With a width of 1920, -10 to 2000 becomes 0 to 1920, while
        // 1900 to 100 becomes 1900 to 1900 and is refused below.
        left = std::clamp<LONG>(st.sourceRect.left, 0, right);
        top = std::clamp<LONG>(st.sourceRect.top, 0, bottom);
        right = std::clamp<LONG>(st.sourceRect.right, left, right);
        bottom = std::clamp<LONG>(st.sourceRect.bottom, top, bottom);
        if (right - left < 2 || bottom - top < 2)
            return E_INVALIDARG;
    }
    // Descriptions and pitches are taken by value because the queued write may run after this
    // method has returned. The closure holds no texture pointer; the two storage addresses are
    // passed to it when it runs.
    const D3D11_TEXTURE2D_DESC sd = src->Desc(), dd = dst->Desc();
    const size_t sPitch = src->Pitch(), dPitch = dst->Pitch();
    // Every row of slice 0 is written; the rest of an array, and what a blit within one texture reads, is kept.
    const bool whole = src != dst && dd.ArraySize == 1;
    if (whole && dst->DeferWrite(src, [=](const BYTE *sBase, BYTE *dBase) {
            Scale(sd, sBase, sPitch, dd, dBase, dPitch, st, left, top, right, bottom);
        }))
        return S_OK;
    // Must come before the Data() calls below, as it can give the texture other storage and an
    // address fetched earlier would then be the wrong one. For a blit within one texture, whole is
    // false, so the content still to be read is kept.
    dst->BeginWrite(whole);
    Scale(sd, src->Data(), sPitch, dd, dst->Data(), dPitch, st, left, top, right, bottom);
    return S_OK;
}

} // namespace orvex::d3d11

extern "C" ORVEX_PLATFORM_API UINT OrvexD3D11GetVideoExtensionCalls(ID3D11Device *device,
                                                                    OrvexVideoExtensionCall *calls, UINT capacity)
{
    CVideoState *state = VideoStateOf(device);
    if (state == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(state->mutex);
    // Null calls just asks for the count. The count returned can exceed the entries copied, which
    // are limited by both the capacity and the log's size.
    for (UINT i = 0; calls != nullptr && i < capacity && i < state->calls.size(); ++i)
        calls[i] = state->calls[i];
    return state->callCount;
}

extern "C" ORVEX_PLATFORM_API void OrvexD3D11SetVideoCaps(ID3D11Device *device, UINT filterCaps, UINT extensionCaps)
{
    if (CVideoState *state = VideoStateOf(device))
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // The two take effect at different times: filterCaps is copied by each enumerator as it is
        // created, while extensionCaps is read anew by every function 48 query, also on existing
        // processors.
        state->filterCaps = filterCaps;
        state->extensionCaps = extensionCaps;
    }
}

extern "C" ORVEX_PLATFORM_API void OrvexD3D11RefuseVideoProcessors(ID3D11Device *device, BOOL refuse)
{
    if (CVideoState *state = VideoStateOf(device))
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Concerns only later calls of CreateVideoProcessor; processors that exist go on working.
        state->refuseProcessors = refuse != FALSE;
    }
}

extern "C" ORVEX_PLATFORM_API HRESULT OrvexD3D11GetVideoStreamState(ID3D11VideoProcessor *processor,
                                                                    OrvexVideoStreamState *state)
{
    CProcessor *p = CProcessor::From(processor);
    if (p == nullptr || state == nullptr)
        return E_INVALIDARG;
    // Copies the state under the processor's lock, so the caller never sees a setter's change half
    // made.
    std::lock_guard<std::mutex> lock(p->mutex);
    *state = p->state;
    return S_OK;
}
