/*
 * Runs HDR and ULL frame merges through the function table of libka_cp64. A start call sizes the
 * acceleration threshold from the frame, binds and initialises the library and opens a context;
 * merges then use that context until the end call closes it and releases the library handle. Both
 * kinds of session use the same handle, acceleration object and buffer mode, and ending either one
 * releases the handle. ComposeFrames needs just the function table, and the tone curves are
 * converted into buffers kept from one merge to the next.
 */
#include "features/AdvCICP.h"

#include "common/Tracing.h"
#include "common/librarybinding.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
constexpr UINT32 kSmallWidth = 800;
constexpr UINT32 kSmallHeight = 600;

// Lines from the library are cut at 511 characters. The trace level is the same for all three
// callbacks, so the severity shows only in the `which` label.
void LogLine(const char *which, const char *format, va_list args)
{
    char text[512];
    if (format == nullptr)
        return;
    vsnprintf(text, sizeof(text), format, args);
    DmftTrace(DMFT_TRACE_INFO, "libka_cp64 %s: %s", which, text);
}

// The NV12 size of a session's frame, which the acceleration channel takes as its large-buffer threshold.
bool FrameThreshold(UINT32 width, UINT32 height, UINT32 *threshold)
{
    // The first factor is widened before multiplying, as 65536 x 65536 would wrap to 0 in 32 bits
    // and pass as a tiny frame. A 1920 x 1080 frame gives 3110400 bytes.
    const UINT64 bytes = static_cast<UINT64>(width) * height * 3 / 2;
    if (bytes > 0xFFFFFFFFull)
        return false;
    *threshold = static_cast<UINT32>(bytes);
    return true;
}

// Plane addresses follow the row stride, not the width: with a stride of 2048 and 1080 rows,
// chroma starts at byte 2211840 and the size is 3317760. NV12 interleaves its chroma samples, so
// the second component begins one byte after the first. The descriptor borrows the image's memory.
void DescribeFrame(CpFrameDescriptor *frame, const CpImageDescriptor &image)
{
    std::memset(frame, 0, sizeof(*frame));
    frame->width = image.width;
    frame->height = image.height;
    frame->stride = image.rowStride;
    frame->format = kCpFrameFormatNv12;
    frame->size = static_cast<UINT32>(static_cast<UINT64>(image.rowStride) * image.height * 3 / 2);
    frame->luma = image.data;
    frame->chroma = image.data + static_cast<UINT64>(image.rowStride) * image.height;
    frame->chromaPlusOne = frame->chroma + 1;
}
} // namespace

CAdvCICP::CAdvCICP(IKsControl *control) : m_control(control)
{
}

CAdvCICP::~CAdvCICP()
{
    // The library stays loaded once loaded: its images may outlive this object in its own bookkeeping.
    delete m_acc;
    m_table = nullptr;
    m_module = nullptr;
    FreeToneCurves();
}

// Does nothing once the table is there. If an earlier call loaded the module but got no table, the
// entry point is looked up again in that module instead of loading it a second time.
HRESULT CAdvCICP::Bind()
{
    if (m_table != nullptr)
        return S_OK;
    PFN_GetCpLibrary getLibrary = nullptr;
    if (m_module == nullptr)
    {
        const LibraryBindingRow row = {"GetCpLibrary", true, reinterpret_cast<void **>(&getLibrary)};
        if (FAILED(BindModuleLibrary(L"libka_cp64.dll", &row, 1, &m_module)))
            return E_FAIL;
    }
    else
        getLibrary = reinterpret_cast<PFN_GetCpLibrary>(GetProcAddress(m_module, "GetCpLibrary"));
    m_table = getLibrary != nullptr ? getLibrary() : nullptr;
    if (m_table == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCICP: libka_cp64 gave no function table");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CAdvCICP::LoadLibraryAndInit(UINT32 threshold, UINT32 bufferMode)
{
    // The mode is remembered because ReleaseLibraryHandle later decides by it whether the
    // acceleration channel has to be shut down.
    m_bufferMode = bufferMode;
    if (m_acc == nullptr)
    {
        m_acc = new (std::nothrow) CAccAPI(m_control);
        if (m_acc == nullptr)
            return E_OUTOFMEMORY;
    }
    if (FAILED(Bind()))
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCICP: the computational-photography library is not available");
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    // With a buffer mode other than 0 both pointers stay null, and the library is initialised
    // without acceleration or memory callbacks.
    const AccInterfaceBlock *acc = nullptr;
    const AccMemoryCallbacks *memory = nullptr;
    if (bufferMode == 0)
    {
        hr = m_acc->InitAPI(threshold);
        m_acc->BuildInterface(&m_accBlock);
        m_acc->BuildMemoryCallbacks(&m_memoryBlock);
        acc = &m_accBlock;
        memory = &m_memoryBlock;
    }
    // The blocks handed to the library are members, so their addresses outlast this call.
    m_logBlock = {CpLogCallback1, CpLogCallback2, CpLogCallback3};
    m_table->init(&m_libraryHandle, acc, &m_logBlock, memory);
    UINT32 version[3] = {};
    m_table->version(version);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCICP: libka_cp64 %u.%u.%u", version[0], version[1], version[2]);
    return hr;
}

// The library is shut down before the acceleration tables it was given are reset. The handle is
// cleared so that a repeated call does not release it twice; m_acc itself stays for the next
// session.
void CAdvCICP::ReleaseLibraryHandle()
{
    if (m_table != nullptr && m_libraryHandle != nullptr)
    {
        m_table->deinit(m_libraryHandle);
        m_libraryHandle = nullptr;
    }
    if (m_acc != nullptr && m_bufferMode == 0)
    {
        m_acc->DeinitAPI();
        m_acc->ResetTables();
    }
}

HRESULT CAdvCICP::StartHdrSession(UINT32 width, UINT32 height, const void *tuning, UINT32 bufferMode)
{
    UINT32 threshold = 0;
    // The size is checked before a running session is ended, so a frame that is too large leaves
    // that session alone.
    if (!FrameThreshold(width, height, &threshold))
        return E_INVALIDARG;
    // A second start would leak the first session's context: it is ended first.
    if (m_hdrSession != 0)
        EndHdrSession();
    HRESULT hr = LoadLibraryAndInit(threshold, bufferMode);
    if (FAILED(hr))
        return hr;
    if (m_table->hdrStart(&m_hdrContext, m_libraryHandle, width, height, tuning, bufferMode == 0 ? 1 : 0) != 0)
        return E_FAIL;
    // The session is marked open only after the library has accepted it, and MergeHdr refuses to
    // run without this mark.
    m_hdrSession = 1;
    return S_OK;
}

// The context is closed before the library handle it was created with. The cleanup runs whatever
// hdrEnd answers, and its error is returned afterwards. With no session open the handle is still
// released.
HRESULT CAdvCICP::EndHdrSession()
{
    INT32 answer = 0;
    if (m_hdrSession != 0)
    {
        if (m_hdrContext != nullptr && m_table != nullptr)
            answer = m_table->hdrEnd(m_hdrContext);
        m_hdrContext = nullptr;
        m_hdrSession = 0;
        CAccAPI::FreeFirmwareCache();
    }
    ReleaseLibraryHandle();
    return answer != 0 ? E_FAIL : S_OK;
}

HRESULT CAdvCICP::MergeHdr(const CpFrameSet *source, CpFrameSet *output, const CpCurveBlock *curves)
{
    if (source == nullptr || output == nullptr || m_table == nullptr || m_hdrSession == 0)
        return E_POINTER;
    // A failed conversion has released the arrays: the library merges with no tone curves.
    const HRESULT converted = ConvertToneCurves(curves);
    if (FAILED(converted))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCICP::MergeHdr: the tone curves do not convert (0x%08x)",
                  static_cast<unsigned>(converted));
    // m_curveSet belongs to this object, and the next conversion overwrites or frees its arrays.
    const INT32 answer = m_table->hdrMerge(m_hdrContext, output->full, output->small, source->full, source->small,
                                           source->count, &m_curveSet);
    return answer != 0 ? E_FAIL : S_OK;
}

HRESULT CAdvCICP::StartUllSession(UINT32 width, UINT32 height, const void *tuning, UINT32 bufferMode)
{
    UINT32 threshold = 0;
    if (!FrameThreshold(width, height, &threshold))
        return E_INVALIDARG;
    if (m_ullSession != 0)
        EndUllSession(1);
    HRESULT hr = LoadLibraryAndInit(threshold, bufferMode);
    if (FAILED(hr))
        return hr;
    INT32 answer = m_table->ullStart(&m_ullContext, m_libraryHandle, width, height, tuning, bufferMode == 0 ? 1 : 0);
    // Acceleration is started only for a context that opened and only in buffer mode 0, the mode
    // in which the library received the acceleration tables.
    if (answer == 0 && bufferMode == 0)
        answer = m_table->ullAccelerationStart(m_libraryHandle);
    if (answer != 0)
        return E_FAIL;
    m_ullSession = 1;
    return S_OK;
}

HRESULT CAdvCICP::EndUllSession(UINT32 inPlace)
{
    INT32 answer = 0;
    if (m_ullSession != 0)
    {
        if (m_table != nullptr)
        {
            answer = m_table->ullEnd(m_ullContext, inPlace);
            if (inPlace == 0)
            {
                answer = m_table->ullAccelerationEnd(m_libraryHandle);
                if (answer != 0)
                    DmftTrace(DMFT_TRACE_WARNING, "CAdvCICP::EndUllSession: acceleration end %d", answer);
            }
        }
        // The context and the mark are cleared even after a failed end, so a later call cannot
        // close the same context twice.
        m_ullContext = nullptr;
        m_ullSession = 0;
        CAccAPI::FreeFirmwareCache();
    }
    ReleaseLibraryHandle();
    return answer != 0 ? E_FAIL : S_OK;
}

HRESULT CAdvCICP::MergeUll(const CpFrameSet *source, CpFrameSet *output, const BYTE parameters[28])
{
    if (source == nullptr || output == nullptr || parameters == nullptr || m_table == nullptr || m_ullSession == 0)
        return E_POINTER;
    // The block is reused between merges, so clearing it keeps old values out of the bytes not
    // copied below.
    std::memset(m_ullParameters, 0, sizeof(m_ullParameters));
    // Five words, a byte and a word of the caller's record, then the block's own tail.
    for (UINT32 offset : {0u, 4u, 8u, 12u, 16u, 24u})
        std::memcpy(m_ullParameters + offset, parameters + offset, 4);
    // A single byte is taken here; bytes 21 to 23 stay zero whatever the caller's record holds
    // there.
    m_ullParameters[20] = parameters[20];
    const UINT32 one = 1;
    // This word lies beyond the caller's 28 bytes and is 1 for every merge.
    std::memcpy(m_ullParameters + 80, &one, 4);
    const INT32 answer = m_table->ullMerge(m_ullContext, output->full, output->small, source->full, source->small,
                                           source->count, m_ullParameters);
    return answer != 0 ? E_FAIL : S_OK;
}

// Fills the small image of each source frame by scaling its full image through two library frames.
// On success the caller holds both frames in `handles` and has to destroy them. A count of 0 still
// creates them, and `a` and `b` end up describing the last frame handled.
HRESULT CAdvCICP::ComposeFrames(INT32 count, CpFrameSet *source, void *handles[2], CpFrameDescriptor *a,
                                CpFrameDescriptor *b, const CpImageDescriptor *frameTemplate)
{
    if (m_table == nullptr || source == nullptr || handles == nullptr || a == nullptr || b == nullptr ||
        frameTemplate == nullptr || count < 0 || count > 3)
        return E_POINTER;
    void *full = m_table->createFrame(frameTemplate->width, frameTemplate->height, 4);
    if (full == nullptr)
        return E_POINTER;
    void *small = m_table->createFrame(kSmallWidth, kSmallHeight, 4);
    if (small == nullptr)
    {
        // The first frame is destroyed here because the caller never receives its handle.
        m_table->destroyFrame(full);
        handles[0] = nullptr;
        return E_POINTER;
    }
    handles[0] = full;
    handles[1] = small;
    // The same two library frames serve each round, so the copy into `b` must finish a picture
    // before the next one overwrites them.
    for (INT32 i = 0; i < count; ++i)
    {
        DescribeFrame(a, source->full[i]);
        DescribeFrame(b, source->small[i]);
        m_table->copyFrame(a, full);
        m_table->resize(full, small, 2, 0);
        m_table->copyFrame(small, b);
    }
    return S_OK;
}

// Turns three curves of fractions into 16-bit tables on a 0 to 255 scale. An unusable block frees
// the tables, so a merge after a failure cannot pick up the curves of an earlier one.
HRESULT CAdvCICP::ConvertToneCurves(const CpCurveBlock *block)
{
    if (block == nullptr || block->count == 0 || block->curves[0] == nullptr || block->curves[1] == nullptr ||
        block->curves[2] == nullptr)
    {
        FreeToneCurves();
        return block == nullptr ? E_POINTER : E_INVALIDARG;
    }
    const UINT32 n = block->count;
    // A curve of 2048 points is halved by taking every second one, so entry 5 comes from point 10.
    // Other lengths are copied point by point.
    const UINT32 used = n == 2048 ? 1024 : n;
    const UINT32 step = n == 2048 ? 2 : 1;
    // Buffers only grow: after 1024 entries, a curve of 256 reuses them and just the length
    // changes.
    if (m_curveCapacity < used)
    {
        // This also nulls the pointers, so if an allocation below fails, the cleanup meets either
        // a new array or null.
        FreeToneCurves();
        for (UINT16 *&curve : m_curveSet.curves)
        {
            curve = new (std::nothrow) UINT16[used];
            if (curve == nullptr)
            {
                FreeToneCurves();
                return E_POINTER;
            }
        }
        m_curveCapacity = used;
    }
    // Adding 0.5 before floor rounds to the nearest step: 0.5 gives 127.5 and becomes 128, and 1.0
    // becomes 255.
    for (UINT32 c = 0; c < 3; ++c)
        for (UINT32 i = 0; i < used; ++i)
            m_curveSet.curves[c][i] =
                static_cast<UINT16>(static_cast<INT64>(std::floor(block->curves[c][i * step] * 255.0 + 0.5)));
    m_curveSet.length = used;
    return S_OK;
}

// Resetting the capacity along with the pointers makes the next conversion allocate again instead
// of writing through null.
void CAdvCICP::FreeToneCurves()
{
    for (UINT16 *&curve : m_curveSet.curves)
    {
        delete[] curve;
        curve = nullptr;
    }
    m_curveSet.length = 0;
    m_curveCapacity = 0;
}

// The module and its function table stay bound, so a later start does not load the library again.
HRESULT CAdvCICP::Deinit()
{
    ReleaseLibraryHandle();
    return S_OK;
}

// Passes the log callbacks alone, with no acceleration or memory tables, and creates no m_acc. The
// result is that of the configure call.
HRESULT CAdvCICP::InitWithoutAcc()
{
    if (FAILED(Bind()))
        return E_FAIL;
    m_logBlock = {CpLogCallback1, CpLogCallback2, CpLogCallback3};
    m_table->init(&m_libraryHandle, nullptr, &m_logBlock, nullptr);
    return m_table->configure(7) != 0 ? E_FAIL : S_OK;
}

void CAdvCICP::CpLogCallback1(const char *format, va_list args)
{
    LogLine("error", format, args);
}

void CAdvCICP::CpLogCallback2(const char *format, va_list args)
{
    LogLine("info", format, args);
}

void CAdvCICP::CpLogCallback3(const char *format, va_list args)
{
    LogLine("debug", format, args);
}
