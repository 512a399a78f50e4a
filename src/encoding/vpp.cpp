/*
 * Resizes or rotates NV12 and YUY2 frames through a hardware video-processing session, one frame
 * per Process call. The session exists in one of two forms: pass-through, where it works directly
 * on the caller's textures, or with its own device, allocator and surfaces, which are filled from
 * plain memory. A derived class's Setup fills the parameter blocks and then calls SetupSession;
 * ProcessLocked tears the session down and builds the other form when the kind of input buffer
 * changes. The result ends up in the output buffer or, if DeliversIntoInput says so, back in the
 * input buffer. One critical section guards set-up, processing and closing, and it is entered
 * recursively, since these steps call one another.
 */
#include "encoding/vpp.h"

#include "common/Tracing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace
{

constexpr nuqIMPL kImplementation = NUQ_IMPL_HARDWARE_ANY | NUQ_IMPL_VIA_D3D11;
constexpr UINT16 kInputRequestFlag = 0x2000;
constexpr UINT16 kOutputRequestFlag = 0x1000;
constexpr int kRunAttempts = 10;
// Counts calls in a tight loop without a sleep, so this bounds the busy wait by tries and not by
// time.
constexpr int kBusyRetries = 100000;
constexpr UINT32 kSyncWaitMs = 60000;
constexpr UINT32 kFourccNv12 = NUQ_FOURCC_NV12;
constexpr UINT32 kFourccYuy2 = NUQ_FOURCC_YUY2;

// Rounds up to a multiple of 16: 1080 becomes 1088, 1920 stays. SetupSession admits sizes only up
// to 0xFFF0, the largest multiple of 16 that fits the result; 0xFFF1 would round to 0x10000 and be
// cut to 0.
UINT16 Align16(UINT32 value)
{
    return static_cast<UINT16>((value + 15) & ~15u);
}

bool KnownFourcc(UINT32 fourcc)
{
    return fourcc == kFourccNv12 || fourcc == kFourccYuy2;
}

// Also right for NV12 chroma rows: a U and V pair is two bytes and covers two pixels, so a chroma
// row has as many bytes as a luma row. YUY2 packs two pixels in four bytes.
UINT32 BytesPerPixel(UINT32 fourcc)
{
    return fourcc == kFourccYuy2 ? 2 : 1;
}

// One side of a copy: planes, pitch and the area to copy.
struct CopySide
{
    // Both planes share one pitch, given in bytes, while width is in pixels. uv stays null for
    // YUY2, which has a single plane.
    BYTE *y = nullptr;
    BYTE *uv = nullptr;
    UINT32 pitch = 0;
    UINT32 width = 0;
    UINT32 height = 0;
};

// A packed or 2-D buffer of width x height: the pitch is the buffer's own when it has one, else it follows from the
// length. E_INVALIDARG when the frame does not fit the buffer.
HRESULT BufferSide(const VppFrameBuffer &buffer, DWORD length, UINT32 width, UINT32 height, UINT32 fourcc,
                   CopySide *side)
{
    if (width == 0 || height == 0)
        return E_INVALIDARG;
    // A pitch of 0 marks a packed buffer. An NV12 frame takes one and a half times its luma bytes,
    // so 1920x1080 with 3110400 bytes gives 3110400 * 2 / 3 / 1080 = 1920. The product is formed
    // in 64 bits because doubling a large length can overflow 32. The length must belong to this
    // frame alone, as surplus bytes would be spread over the rows.
    UINT32 pitch = buffer.pitch;
    if (pitch == 0)
        pitch = fourcc == kFourccNv12 ? static_cast<UINT32>(UINT64(length) * 2 / 3 / height) : length / height;
    // For 1080 luma rows this makes 1080 + 540 = 1620 rows, and at a pitch of 1920 exactly 3110400
    // bytes. The check below is what lets the copy functions run without bounds tests of their
    // own.
    const UINT64 rows = fourcc == kFourccNv12 ? UINT64(height) + height / 2 : height;
    if (pitch < width * BytesPerPixel(fourcc) || UINT64(pitch) * rows > length)
        return E_INVALIDARG;
    side->y = buffer.data;
    // Chroma starts after the frame's real height and not after an aligned one: at 1920x1080 that
    // is byte 2073600.
    side->uv = fourcc == kFourccNv12 ? buffer.data + size_t(height) * pitch : nullptr;
    side->pitch = pitch;
    side->width = width;
    side->height = height;
    return S_OK;
}

// Planes at least this large are far past the caches by the time anything reads them again (a whole frame goes
// between), so their rows are written around the cache: no line of the destination is read in before it is
// overwritten.
constexpr size_t kStreamPlaneBytes = size_t(512) << 10;

void CopyPlaneRows(BYTE *dst, UINT32 dstPitch, const BYTE *src, UINT32 srcPitch, size_t rowBytes, UINT32 rows)
{
#if defined(__x86_64__)
    // The threshold looks at the bytes really copied, without row padding: a 1920x1080 luma plane
    // (2073600 bytes) is streamed, a 640x480 one (307200 bytes) takes the plain loop below.
    if (size_t(rows) * rowBytes >= kStreamPlaneBytes)
    {
        for (UINT32 row = 0; row < rows; ++row)
        {
            BYTE *d = dst + size_t(row) * dstPitch;
            const BYTE *s = src + size_t(row) * srcPitch;
            // The bytes before the first 16-byte boundary of the row and after the last one go by memcpy.
            const size_t head = std::min(rowBytes, (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15);
            std::memcpy(d, s, head);
            size_t x = head;
            // The streaming store requires a 16-byte aligned destination, which the head copy has
            // established; the source may lie anywhere, hence the unaligned load. With 100 bytes
            // per row and a destination address ending in 5, the head is 11 bytes, this loop takes
            // x from 11 to 91, and 9 bytes are left for the tail.
            for (; x + 16 <= rowBytes; x += 16)
                _mm_stream_si128(reinterpret_cast<__m128i *>(d + x),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x)));
            std::memcpy(d + x, s + x, rowBytes - x);
        }
        // Streaming stores are weakly ordered. The fence makes them visible before any later
        // store, so that nobody who is told the frame is ready can still see old rows.
        _mm_sfence();
        return;
    }
#endif
    for (UINT32 row = 0; row < rows; ++row)
        std::memcpy(dst + size_t(row) * dstPitch, src + size_t(row) * srcPitch, rowBytes);
}

void CopyRows(const CopySide &src, const CopySide &dst, UINT32 fourcc)
{
    // Only the area common to both sides is copied, so a size difference crops and never scales. A
    // surface 1088 rows high read into a 1080-row buffer gives 1080 rows.
    const UINT32 rows = std::min(src.height, dst.height);
    const size_t rowBytes = size_t(std::min(src.width, dst.width)) * BytesPerPixel(fourcc);
    // With equal pitch and width a plane goes in a single block, row padding included. The last
    // row counts only its pixel bytes, because a buffer may end right there: 1080 rows of 1920 at
    // pitch 2048 make 1079 * 2048 + 1920 bytes. This relies on there being at least one row, since
    // rows - 1 is unsigned.
    if (src.pitch == dst.pitch && src.width == dst.width)
    {
        std::memcpy(dst.y, src.y, size_t(rows - 1) * src.pitch + rowBytes);
        // A frame of one row has no chroma row; without this test rows / 2 - 1 would wrap around
        // to a huge length.
        if (fourcc == kFourccNv12 && rows / 2 != 0)
            std::memcpy(dst.uv, src.uv, size_t(rows / 2 - 1) * src.pitch + rowBytes);
        return;
    }
    CopyPlaneRows(dst.y, dst.pitch, src.y, src.pitch, rowBytes, rows);
    if (fourcc != kFourccNv12)
        return;
    CopyPlaneRows(dst.uv, dst.pitch, src.uv, src.pitch, rowBytes, rows / 2);
}

// Holds a media buffer locked for the CPU: a 2-D buffer at its own pitch, any other buffer packed.
class LockedBuffer
{
  public:
    // Takes no reference and does not lock yet. The buffer has to outlive this object, whose
    // destructor unlocks it.
    explicit LockedBuffer(IMFMediaBuffer *buffer) : m_buffer(buffer)
    {
    }
    LockedBuffer(const LockedBuffer &) = delete;
    LockedBuffer &operator=(const LockedBuffer &) = delete;
    ~LockedBuffer()
    {
        // The lock must be undone through the interface that took it. If Lock was never called or
        // failed, neither branch applies.
        if (m_2d)
            m_2d->Unlock2D();
        else if (m_locked)
            m_buffer->Unlock();
    }

    HRESULT Lock()
    {
        // Makes a second call harmless. ProcessLocked depends on this when it delivers into an
        // input buffer that was already locked for reading.
        if (m_locked)
            return S_OK;
        ComPtr<IMF2DBuffer2> twoD;
        if (SUCCEEDED(m_buffer->QueryInterface(IID_IMF2DBuffer2, reinterpret_cast<void **>(twoD.GetAddressOf()))))
        {
            BYTE *scan0 = nullptr, *start = nullptr;
            LONG pitch = 0;
            DWORD length = 0;
            HRESULT hr = twoD->Lock2DSize(MF2DBuffer_LockFlags_ReadWrite, &scan0, &pitch, &start, &length);
            if (FAILED(hr))
                return hr;
            // A view is accepted only if its rows run downwards and start inside the buffer, as
            // the copy code works with unsigned pitches.
            if (pitch > 0 && scan0 >= start && DWORD(scan0 - start) <= length)
            {
                m_2d = twoD;
                m_locked = true;
                // The reported length counts from the start of the buffer, but the view begins at
                // scan0. With 1000 bytes and scan0 at offset 100, 900 bytes remain usable.
                m_view = {scan0, static_cast<DWORD>(length - (scan0 - start)), static_cast<UINT32>(pitch)};
                // On the 2-D path the whole view serves both as the bytes to read and as the room
                // to write. The packed path below keeps the two apart as current and maximum
                // length.
                m_current = m_max = m_view.length;
                return S_OK;
            }
            // Bottom-up rows: the packed copy keeps them in memory order.
            twoD->Unlock2D();
        }
        BYTE *data = nullptr;
        HRESULT hr = m_buffer->Lock(&data, &m_max, &m_current);
        if (FAILED(hr))
            return hr;
        m_locked = true;
        // Pitch 0 tells BufferSide to work the pitch out from the length.
        m_view = {data, m_current, 0};
        return S_OK;
    }
    // The frame bytes to read, and the room to write into.
    VppFrameBuffer Source() const
    {
        return {m_view.data, m_current, m_view.pitch};
    }
    VppFrameBuffer Target() const
    {
        return {m_view.data, m_max, m_view.pitch};
    }
    bool Packed() const
    {
        return m_locked && !m_2d;
    }

  private:
    IMFMediaBuffer *m_buffer;
    ComPtr<IMF2DBuffer2> m_2d;
    bool m_locked = false;
    VppFrameBuffer m_view = {};
    DWORD m_current = 0;
    DWORD m_max = 0;
};

// A surface with a non-zero lock count is still in use and is passed over. There is no waiting: if
// all are taken the result is null and ProcessLocked gives up on the frame.
nuqFrameSurface1 *FirstFree(nuqFrameSurface1 **surfaces, UINT16 count)
{
    for (UINT16 i = 0; i < count; ++i)
        if (surfaces[i] != nullptr && surfaces[i]->Data.Locked == 0)
            return surfaces[i];
    return nullptr;
}

// Pairs a surface's memory id with the moment its staging copy is transferred: kCopyOnUnlock when
// the CPU writes the frame, kCopyOnLock when it reads the frame back. The caller provides the
// storage for the pair.
nuqMemId TagOf(D3D11FrameAllocator::TaggedMemId *tag, nuqMemId mid, BYTE access)
{
    tag->mid = reinterpret_cast<UINT64>(mid);
    tag->access = access;
    return D3D11FrameAllocator::Tag(tag);
}

} // namespace

CBaseVpp::CBaseVpp()
{
    InitializeCriticalSection(&m_lock);
}

CBaseVpp::~CBaseVpp()
{
    EnterCriticalSection(&m_lock);
    CloseLocked();
    // The adapter is released here and not in CloseLocked, since it has to survive the closing and
    // rebuilding that ProcessLocked does between frames.
    SafeRelease(m_pAdapter);
    LeaveCriticalSection(&m_lock);
    DeleteCriticalSection(&m_lock);
}

void CBaseVpp::SetAdapter(IDXGIAdapter *pAdapter)
{
    EnterCriticalSection(&m_lock);
    // The new reference is taken before the old one is dropped, so setting the same adapter again
    // cannot destroy it in between. A session that already exists keeps its device; the adapter is
    // used the next time SetupSession creates one.
    if (pAdapter != nullptr)
        pAdapter->AddRef();
    SafeRelease(m_pAdapter);
    m_pAdapter = pAdapter;
    LeaveCriticalSection(&m_lock);
    DmftTrace(DMFT_TRACE_INFO, "CBaseVpp::SetAdapter %p", static_cast<void *>(pAdapter));
}

void CBaseVpp::Close()
{
    EnterCriticalSection(&m_lock);
    CloseLocked();
    LeaveCriticalSection(&m_lock);
}

// Releases whatever exists, also what a set-up that failed half-way left behind.
void CBaseVpp::CloseLocked()
{
    // The order matters: the VPP is closed before the surfaces it works on are deleted, and
    // DeleteFrames returns the frames through the allocator, so the allocator has to go after it.
    // m_config is left as it is, and m_bSetUp is cleared so that a later Setup does its work
    // again.
    if (m_pVpp != nullptr)
    {
        m_pVpp->Close();
        delete m_pVpp;
        m_pVpp = nullptr;
    }
    delete m_pPassThroughTable;
    m_pPassThroughTable = nullptr;
    DeleteFrames();
    if (m_pAllocator != nullptr)
    {
        m_pAllocator->Close();
        delete m_pAllocator;
        m_pAllocator = nullptr;
    }
    if (m_session.handle() != nullptr)
        m_session.Close();
    SafeRelease(m_pDevice);
    m_bPassThrough = false;
    m_bSetUp = false;
}

HRESULT CBaseVpp::SetupSession(ID3D11Device *pDevice, VppConfig config)
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    do
    {
        // An existing session is kept and reported as success, even if the given configuration
        // differs. To change the configuration, call Close first.
        if (m_bSetUp)
            break;
        if (config.inputWidth == 0 || config.inputHeight == 0 || config.outputWidth == 0 || config.outputHeight == 0 ||
            config.inputWidth > 0xFFF0 || config.inputHeight > 0xFFF0 || config.outputWidth > 0xFFF0 ||
            config.outputHeight > 0xFFF0 || !KnownFourcc(config.inputFourCC) || !KnownFourcc(config.outputFourCC) ||
            (config.rotation != 0 && config.rotation != 90 && config.rotation != 180 && config.rotation != 270))
        {
            hr = E_INVALIDARG;
            break;
        }
        nuqVersion version = {};
        version.Major = 1;
        version.Minor = 0;
        if (m_session.Init(kImplementation, &version) != NUQ_ERR_NONE)
        {
            hr = E_FAIL;
            break;
        }
        nuqFrameAllocator *table = nullptr;
        if (pDevice != nullptr)
        {
            // Set before the steps that can fail; CloseLocked at the end resets it if one of them
            // does.
            m_bPassThrough = true;
            pDevice->AddRef();
            m_pDevice = pDevice;
            // A private copy of the shared table, because pthis has to point to this object's own
            // session.
            m_pPassThroughTable = new (std::nothrow) nuqFrameAllocator(Nuq::PassThroughAllocator);
            if (m_pPassThroughTable == nullptr)
            {
                hr = E_POINTER;
                break;
            }
            m_pPassThroughTable->pthis = &m_session;
            table = m_pPassThroughTable;
        }
        else
        {
            hr = Nuq::CreateVideoDevice(m_pAdapter, &m_pDevice);
            if (FAILED(hr))
                break;
            m_pAllocator = new (std::nothrow) D3D11FrameAllocator();
            if (m_pAllocator == nullptr)
            {
                hr = E_POINTER;
                break;
            }
            D3D11AllocatorParams params;
            params.pDevice = m_pDevice;
            params.bUseSingleTexture = true;
            if (m_pAllocator->Init(&params) != NUQ_ERR_NONE)
            {
                hr = E_FAIL;
                break;
            }
            table = m_pAllocator->Table();
        }
        if (m_session.SetHandle(NUQ_HANDLE_D3D11_DEVICE, m_pDevice) != NUQ_ERR_NONE ||
            m_session.SetFrameAllocator(table) != NUQ_ERR_NONE)
        {
            hr = E_FAIL;
            break;
        }

        // One frame in flight is enough, as ProcessLocked waits for each run to finish before it
        // returns.
        m_vppParams.AsyncDepth = 1;
        m_vppParams.IOPattern = NUQ_IOPATTERN_IN_VIDEO_MEMORY | NUQ_IOPATTERN_OUT_VIDEO_MEMORY;
        nuqFrameInfo &in = m_vppParams.vpp.In;
        in = {};
        in.FourCC = config.inputFourCC;
        in.PicStruct = NUQ_PICSTRUCT_PROGRESSIVE;
        in.ChromaFormat = NUQ_CHROMAFORMAT_YUV420;
        // The crop holds the true picture size and Width and Height the aligned one: 1920x1080
        // gives a crop of 1920x1080 in a 1920x1088 frame.
        in.CropW = static_cast<UINT16>(config.inputWidth);
        in.CropH = static_cast<UINT16>(config.inputHeight);
        in.Width = Align16(config.inputWidth);
        in.Height = Align16(config.inputHeight);
        in.FrameRateExtN = 30;
        in.FrameRateExtD = 1;
        nuqFrameInfo &out = m_vppParams.vpp.Out;
        out = {};
        out.FourCC = config.outputFourCC;
        out.PicStruct = NUQ_PICSTRUCT_PROGRESSIVE;
        out.ChromaFormat = NUQ_CHROMAFORMAT_YUV420;
        out.FrameRateExtN = 30;
        out.FrameRateExtD = 1;
        out.Width = Align16(config.outputWidth);
        out.Height = Align16(config.outputHeight);
        if (config.rotation == 90 || config.rotation == 270)
        {
            // The turned picture keeps the frame's height and is centred with bars on both sides.
            const double w = double(config.inputHeight) / double(config.inputWidth) * double(config.inputHeight);
            // For 1920x1080 in and out, w is 1080 / 1920 * 1080 = 607.5, cut to 607, and the left
            // bar is (1920 - 607) / 2 = 656 pixels wide. CropY stays 0 because the picture fills
            // the full height.
            out.CropW = static_cast<UINT16>(w);
            out.CropH = static_cast<UINT16>(config.inputHeight);
            out.CropX = static_cast<UINT16>((static_cast<int>(config.inputWidth) - static_cast<int>(out.CropW)) / 2);
        }
        else
        {
            out.CropW = static_cast<UINT16>(config.outputWidth);
            out.CropH = static_cast<UINT16>(config.outputHeight);
        }
        // In pass-through mode ProcessLocked copies these templates for each frame and fills in
        // only the texture, so they must describe the same layout as the VPP parameters.
        m_inputTemplate = {};
        m_inputTemplate.Info = in;
        m_outputTemplate = {};
        m_outputTemplate.Info = out;
        DmftTrace(DMFT_TRACE_INFO, "CBaseVpp: rotation %u, %ux%u -> %ux%u, output crop %u,%u %ux%u", config.rotation,
                  config.inputWidth, config.inputHeight, config.outputWidth, config.outputHeight, out.CropX, out.CropY,
                  out.CropW, out.CropH);

        m_pVpp = new (std::nothrow) NuqVideoVPP(m_session.handle());
        if (m_pVpp == nullptr)
        {
            hr = E_POINTER;
            break;
        }
        // In pass-through mode the caller's textures are the frames, so no surfaces are allocated
        // and both surface lists stay empty.
        if (!m_bPassThrough)
        {
            hr = AllocFrames();
            if (FAILED(hr))
                break;
        }
        const nuqStatus st = m_pVpp->Init(&m_vppParams);
        DmftTrace(DMFT_TRACE_INFO, "CBaseVpp: VPP init %d", st);
        // Positive values are warnings and are accepted; only negative ones are errors.
        if (st < 0)
        {
            hr = E_FAIL;
            break;
        }
        // Set only once everything has succeeded. The stored configuration is what ProcessLocked
        // uses to rebuild the session in its other form.
        m_bSetUp = true;
        m_config = config;
    } while (false);
    // Undoes a set-up at whatever step it stopped, so that the next attempt starts from nothing.
    if (FAILED(hr))
        CloseLocked();
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CBaseVpp::AllocFrames()
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    do
    {
        if (m_pAllocator == nullptr || m_pVpp == nullptr)
        {
            hr = E_POINTER;
            break;
        }
        // Entry 0 describes the input frames and entry 1 the output frames.
        nuqFrameAllocRequest requests[2] = {};
        if (m_pVpp->QueryIOSurf(&m_vppParams, requests) < 0)
        {
            hr = E_FAIL;
            break;
        }
        requests[0].Type |= kInputRequestFlag;
        requests[1].Type |= kOutputRequestFlag;
        if (m_pAllocator->AllocFrames(&requests[0], &m_inputFrames) != NUQ_ERR_NONE ||
            m_pAllocator->AllocFrames(&requests[1], &m_outputFrames) != NUQ_ERR_NONE)
        {
            hr = E_FAIL;
            break;
        }
        // Builds one surface header per allocated frame. The pointer array starts out zeroed and
        // the count is stored before the loop, so after a failure half-way DeleteFrames can walk
        // the whole array and delete null entries without effect.
        auto makeSurfaces = [](const nuqFrameAllocResponse &frames, const nuqFrameInfo &info,
                               nuqFrameSurface1 ***surfaces, UINT16 *count) {
            *surfaces = new (std::nothrow) nuqFrameSurface1 *[frames.NumFrameActual]();
            if (*surfaces == nullptr)
                return false;
            *count = frames.NumFrameActual;
            for (UINT16 i = 0; i < frames.NumFrameActual; ++i)
            {
                (*surfaces)[i] = new (std::nothrow) nuqFrameSurface1();
                if ((*surfaces)[i] == nullptr)
                    return false;
                (*surfaces)[i]->Info = info;
                (*surfaces)[i]->Data.MemId = frames.mids[i];
            }
            return true;
        };
        if (!makeSurfaces(m_inputFrames, m_vppParams.vpp.In, &m_ppInputSurfaces, &m_inputSurfaceCount) ||
            !makeSurfaces(m_outputFrames, m_vppParams.vpp.Out, &m_ppOutputSurfaces, &m_outputSurfaceCount))
            hr = E_POINTER;
    } while (false);
    if (FAILED(hr))
        DeleteFrames();
    LeaveCriticalSection(&m_lock);
    return hr;
}

void CBaseVpp::DeleteFrames()
{
    EnterCriticalSection(&m_lock);
    // The headers only carry memory ids and do not own the frames, which go back through the
    // allocator below. Resetting pointer and count makes a second call do nothing.
    auto freeSurfaces = [](nuqFrameSurface1 **&surfaces, UINT16 &count) {
        if (surfaces != nullptr)
            for (UINT16 i = 0; i < count; ++i)
                delete surfaces[i];
        delete[] surfaces;
        surfaces = nullptr;
        count = 0;
    };
    freeSurfaces(m_ppInputSurfaces, m_inputSurfaceCount);
    freeSurfaces(m_ppOutputSurfaces, m_outputSurfaceCount);
    if (m_pAllocator != nullptr)
    {
        // The ids are null if allocation never got as far as this set, as when the input request
        // fails and the output one is not made.
        if (m_inputFrames.mids != nullptr)
            m_pAllocator->FreeFrames(&m_inputFrames);
        if (m_outputFrames.mids != nullptr)
            m_pAllocator->FreeFrames(&m_outputFrames);
    }
    m_inputFrames = {};
    m_outputFrames = {};
    LeaveCriticalSection(&m_lock);
}

HRESULT CBaseVpp::CopyFrame(void *pSource, void *pDestination, DWORD sourceLength, UINT32 direction, UINT32 fourcc,
                            DWORD destinationLength)
{
    // The direction decides what the untyped pointers are: a buffer end is a VppFrameBuffer, a
    // surface end a nuqFrameSurface1 that has already been locked, so that its plane pointers and
    // pitch are valid. destinationLength is not looked at when the destination is a surface.
    if (pSource == nullptr || pDestination == nullptr)
        return E_POINTER;
    if (sourceLength == 0 || direction > COPY_BUFFER_TO_BUFFER)
        return E_INVALIDARG;
    if (!KnownFourcc(fourcc))
        return E_NOTIMPL;
    CopySide src, dst;
    HRESULT hr = S_OK;
    if (direction == COPY_BUFFER_TO_SURFACE)
    {
        const nuqFrameInfo &in = m_vppParams.vpp.In;
        UINT32 w = in.CropW, h = in.CropH;
        if (w == 0 || h == 0)
            w = in.Width, h = in.Height;
        hr = BufferSide(*static_cast<VppFrameBuffer *>(pSource), sourceLength, w, h, fourcc, &src);
        const auto *surface = static_cast<nuqFrameSurface1 *>(pDestination);
        const nuqFrameInfo &fi = surface->Info;
        dst.width = fi.CropW, dst.height = fi.CropH;
        if (dst.width == 0 || dst.height == 0)
            dst.width = fi.Width, dst.height = fi.Height;
        dst.pitch = surface->Data.Pitch;
        // The picture goes to the crop position inside the surface. In the chroma plane the row
        // offset is halved but CropX is used unchanged, since pairs are two bytes wide: CropX 4
        // leads to byte 4, the pair for pixels 4 and 5.
        dst.y = surface->Data.Y + size_t(fi.CropY) * dst.pitch + size_t(fi.CropX) * BytesPerPixel(fourcc);
        if (fourcc == kFourccNv12)
            dst.uv = surface->Data.UV + size_t(fi.CropY / 2) * dst.pitch + fi.CropX;
    }
    else if (direction == COPY_SURFACE_TO_BUFFER)
    {
        const auto *surface = static_cast<nuqFrameSurface1 *>(pSource);
        // The surface is read from its corner at full aligned size and not from its crop, so the
        // bars beside a turned picture are copied along. CopyRows then cuts the alignment rows
        // off.
        src.width = surface->Info.Width;
        src.height = surface->Info.Height;
        src.pitch = surface->Data.Pitch;
        src.y = surface->Data.Y;
        src.uv = surface->Data.UV;
        UINT32 w = m_config.outputWidth, h = m_config.outputHeight;
        if (w == 0 || h == 0)
            w = src.width, h = src.height;
        hr = BufferSide(*static_cast<VppFrameBuffer *>(pDestination), destinationLength, w, h, fourcc, &dst);
    }
    else
    {
        // The processed frame lies in the output buffer at the output size (its rows, not the aligned ones).
        hr = BufferSide(*static_cast<VppFrameBuffer *>(pSource), sourceLength, m_config.outputWidth,
                        m_config.outputHeight, fourcc, &src);
        UINT32 w = m_config.inputWidth, h = m_config.inputHeight;
        if (w == 0 || h == 0)
            w = m_config.outputWidth, h = m_config.outputHeight;
        if (SUCCEEDED(hr))
            hr = BufferSide(*static_cast<VppFrameBuffer *>(pDestination), destinationLength, w, h, fourcc, &dst);
    }
    if (FAILED(hr))
        return hr;
    // BufferSide has vetted the buffer ends only; this also covers the surface ends, whose
    // pointers and pitch come from the allocator.
    if (src.y == nullptr || dst.y == nullptr || (fourcc == kFourccNv12 && (src.uv == nullptr || dst.uv == nullptr)) ||
        src.pitch < src.width * BytesPerPixel(fourcc) || dst.pitch < dst.width * BytesPerPixel(fourcc))
        return E_INVALIDARG;
    CopyRows(src, dst, fourcc);
    return S_OK;
}

void CBaseVpp::CopyNv12Planes(BYTE *pDestination, const BYTE *pSource)
{
    if (pDestination == nullptr || pSource == nullptr)
        return;
    if (m_config.outputFourCC != kFourccNv12)
    {
        DmftTrace(DMFT_TRACE_INFO, "CBaseVpp::CopyNv12Planes: output is not NV12");
        return;
    }
    // Closes the gap that height alignment leaves between the planes. With a 1920x1088 output
    // frame and an input crop height of 1080, 2073600 luma bytes are copied, then 1036800 chroma
    // bytes from offset 1920 * 1088 = 2088960 to directly behind the luma. Both sides must have
    // rows of exactly the aligned output width.
    const size_t width = m_vppParams.vpp.Out.Width, height = m_vppParams.vpp.Out.Height;
    const size_t cropHeight = m_vppParams.vpp.In.CropH;
    const size_t luma = width * cropHeight;
    std::memcpy(pDestination, pSource, luma);
    std::memcpy(pDestination + luma, pSource + width * height, luma / 2);
}

HRESULT CBaseVpp::Process(IMFMediaBuffer *pInput, IMFMediaBuffer *pOutput)
{
    // Held for the whole frame, including the wait for the device, so Close and SetAdapter on
    // another thread block until the frame is done.
    EnterCriticalSection(&m_lock);
    const HRESULT hr = ProcessLocked(pInput, pOutput);
    LeaveCriticalSection(&m_lock);
    DmftTrace(DMFT_TRACE_INFO, "CBaseVpp::Process 0x%08X", static_cast<unsigned>(hr));
    return hr;
}

// A frame in plain memory of an even width (and height, in NV12) at the surface's corner: its rows go straight into
// the surface's texture, luma and then chroma as the buffer holds them, one copy instead of the staging copy's two
// (the staging copy is left untouched). Any other frame, or one the allocator does not take, goes through the
// staging copy.
bool CBaseVpp::UploadInput(const VppFrameBuffer &source, nuqFrameSurface1 *surface)
{
    const nuqFrameInfo &fi = surface->Info;
    const UINT32 fourcc = m_config.inputFourCC;
    // Chroma is shared between neighbouring pixels, and Direct3D accepts only even box edges on
    // such formats.
    if (fi.CropX != 0 || fi.CropY != 0 || fi.CropW == 0 || fi.CropH == 0 || (fi.CropW & 1) != 0 ||
        (fourcc == kFourccNv12 && (fi.CropH & 1) != 0))
        return false;
    const nuqFrameInfo &in = m_vppParams.vpp.In;
    if (in.CropW != fi.CropW || in.CropH != fi.CropH)
        return false;
    CopySide src;
    if (FAILED(BufferSide(source, source.length, fi.CropW, fi.CropH, fourcc, &src)))
        return false;
    // The order is left, top, front, right, bottom, back, with the last three exclusive. Passing
    // only the luma pointer suffices, because BufferSide places the chroma directly after the luma
    // rows at the same pitch.
    const D3D11_BOX box = {0, 0, 0, fi.CropW, fi.CropH, 1};
    return m_pAllocator->UploadFrame(surface->Data.MemId, box, src.y, src.pitch) == NUQ_ERR_NONE;
}

HRESULT CBaseVpp::ProcessLocked(IMFMediaBuffer *pInput, IMFMediaBuffer *pOutput)
{
    // The query results are ignored on purpose: a pointer that stays null marks the buffer as
    // plain memory, and this choice steers everything below.
    ComPtr<IMFDXGIBuffer> inputDxgi, outputDxgi;
    if (pInput != nullptr)
        pInput->QueryInterface(IID_IMFDXGIBuffer, reinterpret_cast<void **>(inputDxgi.GetAddressOf()));
    if (pOutput != nullptr)
        pOutput->QueryInterface(IID_IMFDXGIBuffer, reinterpret_cast<void **>(outputDxgi.GetAddressOf()));
    if (!m_bSetUp)
        return E_FAIL;
    if (pInput == nullptr || pOutput == nullptr)
        return E_POINTER;

    // Nothing is locked yet. Whatever gets locked later is unlocked on every return path by the
    // destructors.
    LockedBuffer inputLock(pInput), outputLock(pOutput);
    ComPtr<ID3D11Texture2D> inputTexture, outputTexture;
    nuqFrameSurface1 inputDx = {}, outputDx = {};
    nuqFrameSurface1 *inputSurface = nullptr, *outputSurface = nullptr;
    D3D11FrameAllocator::TaggedMemId tag = {};
    HRESULT hr = S_OK;

    if (inputDxgi)
    {
        hr = inputDxgi->GetResource(IID_ID3D11Texture2D, reinterpret_cast<void **>(inputTexture.GetAddressOf()));
        if (FAILED(hr))
            return hr;
        if (!m_bPassThrough)
        {
            // A frame in a texture after frames in plain memory: from now on the VPP works on the texture's device
            // and the caller's textures, as it was set up for them.
            ComPtr<ID3D11Device> textureDevice;
            inputTexture->GetDevice(textureDevice.GetAddressOf());
            if (textureDevice == nullptr)
                return E_FAIL;
            // A copy, because Setup takes its configuration by reference and SetupSession writes
            // m_config. CloseLocked has to come first: with m_bSetUp still true, Setup would
            // return S_OK and leave the session in its old form.
            const VppConfig config = m_config;
            CloseLocked();
            hr = Setup(textureDevice.Get(), config);
            if (FAILED(hr))
                return hr;
        }
        inputDx = m_inputTemplate;
        // The texture itself serves as the memory id. inputTexture keeps it alive until this call
        // returns, which is after the run has been waited for.
        inputDx.Data.MemId = inputTexture.Get();
        inputSurface = &inputDx;
    }
    else
    {
        if (m_bPassThrough)
        {
            // A frame in plain memory: from now on the VPP works on its own device and frames.
            const VppConfig config = m_config;
            CloseLocked();
            hr = Setup(nullptr, config);
            if (FAILED(hr))
                return hr;
        }
        inputSurface = FirstFree(m_ppInputSurfaces, m_inputSurfaceCount);
        if (inputSurface == nullptr)
            return E_FAIL;
        hr = inputLock.Lock();
        if (FAILED(hr))
            return hr;
        const nuqMemId mid = inputSurface->Data.MemId;
        inputSurface->Info.FrameFlags = 0;
        VppFrameBuffer source = inputLock.Source();
        if (!UploadInput(source, inputSurface))
        {
            // The copy goes into the staging memory, and unlocking with the same tag carries it to
            // the texture. The unlock runs even if CopyFrame failed, so the surface is not left
            // locked; only then is the copy's result checked.
            if (m_pAllocator->LockFrame(TagOf(&tag, mid, D3D11FrameAllocator::kCopyOnUnlock), &inputSurface->Data) !=
                NUQ_ERR_NONE)
                return E_FAIL;
            hr = CopyFrame(&source, inputSurface, source.length, COPY_BUFFER_TO_SURFACE, m_config.inputFourCC, 0);
            if (m_pAllocator->UnlockFrame(TagOf(&tag, mid, D3D11FrameAllocator::kCopyOnUnlock), &inputSurface->Data) !=
                NUQ_ERR_NONE)
                return E_FAIL;
            if (FAILED(hr))
                return hr;
        }
    }

    if (outputDxgi)
    {
        hr = outputDxgi->GetResource(IID_ID3D11Texture2D, reinterpret_cast<void **>(outputTexture.GetAddressOf()));
        if (FAILED(hr))
            return hr;
        outputDx = m_outputTemplate;
        outputDx.Data.MemId = outputTexture.Get();
        outputSurface = &outputDx;
    }
    else
    {
        // No surfaces were allocated in pass-through mode, so an input texture combined with an
        // output buffer in plain memory ends here with E_FAIL.
        outputSurface = FirstFree(m_ppOutputSurfaces, m_outputSurfaceCount);
        if (outputSurface == nullptr)
            return E_FAIL;
        hr = outputLock.Lock();
        if (FAILED(hr))
            return hr;
    }

    nuqStatus syncStatus = NUQ_ERR_NONE;
    // Submits the same pair of surfaces again only when the wait ends in a positive status, a
    // warning. Success and errors both leave the loop at once.
    for (int attempt = 0; attempt < kRunAttempts; ++attempt)
    {
        nuqSyncPoint sync = nullptr;
        nuqStatus st = NUQ_ERR_NONE;
        int busy = 0;
        do
            st = m_pVpp->RunFrameVPPAsync(inputSurface, outputSurface, nullptr, &sync);
        while (st == NUQ_WRN_DEVICE_BUSY && ++busy < kBusyRetries);
        DmftTrace(DMFT_TRACE_INFO, "CBaseVpp: run %d", st);
        syncStatus = st < 0 ? st : m_session.SyncOperation(sync, kSyncWaitMs);
        DmftTrace(DMFT_TRACE_INFO, "CBaseVpp: sync %d", syncStatus);
        if (syncStatus <= 0)
            break;
    }
    // Stricter than the set-up: a warning that is still there after the last attempt also counts
    // as failure.
    if (syncStatus != NUQ_ERR_NONE)
        return E_FAIL;

    if (!inputDxgi && !outputDxgi)
    {
        const nuqMemId mid = outputSurface->Data.MemId;
        // Locking with kCopyOnLock brings the finished frame from the texture into staging memory,
        // where CopyFrame can read it.
        if (m_pAllocator->LockFrame(TagOf(&tag, mid, D3D11FrameAllocator::kCopyOnLock), &outputSurface->Data) !=
            NUQ_ERR_NONE)
            return E_FAIL;
        // Both buffers were locked earlier on this path, so either can be written without a
        // further lock.
        LockedBuffer &target = DeliversIntoInput() ? inputLock : outputLock;
        VppFrameBuffer destination = target.Target();
        hr = CopyFrame(outputSurface, &destination, destination.length, COPY_SURFACE_TO_BUFFER, m_config.outputFourCC,
                       destination.length);
        if (m_pAllocator->UnlockFrame(TagOf(&tag, mid, D3D11FrameAllocator::kCopyOnLock), &outputSurface->Data) !=
            NUQ_ERR_NONE)
            return E_FAIL;
        // A packed buffer carries a separate count of valid bytes that its reader goes by, and
        // writing through the pointer does not change it. The input buffer keeps the length it
        // came with.
        if (SUCCEEDED(hr) && !DeliversIntoInput() && target.Packed())
            pOutput->SetCurrentLength(destination.length);
        return hr;
    }
    if (DeliversIntoInput() && inputTexture != nullptr && outputTexture != nullptr)
    {
        // Both frames are textures: the result goes back on the device. Each texture's chroma follows its own luma
        // rows, and the output texture may be taller than the frame.
        ComPtr<ID3D11Device> device;
        inputTexture->GetDevice(device.GetAddressOf());
        ComPtr<ID3D11DeviceContext> context;
        if (device != nullptr)
            device->GetImmediateContext(context.GetAddressOf());
        if (context == nullptr)
            return E_FAIL;
        // A media buffer may stand for one slice of a texture array, so the index is asked for on
        // both sides and not assumed to be 0.
        UINT inputIndex = 0, outputIndex = 0;
        inputDxgi->GetSubresourceIndex(&inputIndex);
        outputDxgi->GetSubresourceIndex(&outputIndex);
        context->CopySubresourceRegion(inputTexture.Get(), inputIndex, 0, 0, 0, outputTexture.Get(), outputIndex,
                                       nullptr);
        return S_OK;
    }
    if (DeliversIntoInput())
    {
        hr = inputLock.Lock();
        if (SUCCEEDED(hr))
            hr = outputLock.Lock();
        if (FAILED(hr))
            return hr;
        // The source uses the maximum length, since nothing on this path has set the output
        // buffer's current length after the VPP wrote the frame.
        VppFrameBuffer source = outputLock.Target(), destination = inputLock.Target();
        hr = CopyFrame(&source, &destination, source.length, COPY_BUFFER_TO_BUFFER, m_config.outputFourCC,
                       destination.length);
    }
    // When nothing is to be delivered into the input, the VPP has already written into the
    // caller's output texture and hr is still S_OK.
    return hr;
}

CRotationVpp::CRotationVpp()
{
    // Id and size of each block stay fixed for the object's life; Setup fills in only the values.
    m_doUse.Header = {NUQ_EXTBUFF_VPP_DOUSE, sizeof(m_doUse)};
    m_rotation.Header = {NUQ_EXTBUFF_VPP_ROTATION, sizeof(m_rotation)};
    m_scaling.Header = {NUQ_EXTBUFF_VPP_SCALING, sizeof(m_scaling)};
}

HRESULT CRotationVpp::Setup(ID3D11Device *pDevice, const VppConfig &config)
{
    EnterCriticalSection(&m_lock);
    // Returns before touching the blocks, because m_vppParams of the running session points to
    // them.
    if (m_bSetUp)
    {
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    m_algorithms[0] = NUQ_EXTBUFF_VPP_ROTATION;
    m_algorithms[1] = NUQ_EXTBUFF_VPP_SCALING;
    m_doUse.NumAlg = 2;
    m_doUse.AlgList = m_algorithms;
    m_rotation.Angle = static_cast<UINT16>(config.rotation);
    m_scaling.ScalingMode = 2;
    // m_vppParams stores only pointers, which are read later in QueryIOSurf and Init. The blocks,
    // the algorithm list and this array are therefore members and not locals, and NumExtParam has
    // to match the number of entries filled here.
    m_extBuffers[0] = &m_doUse.Header;
    m_extBuffers[1] = &m_scaling.Header;
    m_extBuffers[2] = &m_rotation.Header;
    m_vppParams.ExtParam = m_extBuffers;
    m_vppParams.NumExtParam = 3;
    // The angle is checked only in there; a value other than 0, 90, 180 or 270 comes back as
    // E_INVALIDARG.
    const HRESULT hr = SetupSession(pDevice, config);
    LeaveCriticalSection(&m_lock);
    return hr;
}

CScalingVpp::CScalingVpp()
{
    m_doUse.Header = {NUQ_EXTBUFF_VPP_DOUSE, sizeof(m_doUse)};
    m_scaling.Header = {NUQ_EXTBUFF_VPP_SCALING, sizeof(m_scaling)};
}

HRESULT CScalingVpp::Setup(ID3D11Device *pDevice, const VppConfig &config)
{
    EnterCriticalSection(&m_lock);
    if (m_bSetUp)
    {
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    // Same scheme as the rotation class without the rotation block. config.rotation should be 0
    // here, because SetupSession narrows the output crop for 90 and 270 while nothing would turn
    // the picture.
    m_algorithms[0] = NUQ_EXTBUFF_VPP_SCALING;
    m_doUse.NumAlg = 1;
    m_doUse.AlgList = m_algorithms;
    m_scaling.ScalingMode = 2;
    m_extBuffers[0] = &m_doUse.Header;
    m_extBuffers[1] = &m_scaling.Header;
    m_vppParams.ExtParam = m_extBuffers;
    m_vppParams.NumExtParam = 2;
    const HRESULT hr = SetupSession(pDevice, config);
    LeaveCriticalSection(&m_lock);
    return hr;
}
