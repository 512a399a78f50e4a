#include "features/AdvCIHDR.h"

#include "common/Tracing.h"
#include "common/filehelpers.h"
#include "ctrl3a/AdvCI3A.h"

#include <platform/sysinfo.h>

#include <cstdio>
#include <cstring>

namespace
{
constexpr UINT32 kDumpBit = 1u << 3;
constexpr size_t kToneCurveBytes = 112;
} // namespace

UINT32 &FrameDumpCounter()
{
    static UINT32 counter = 0;
    return counter;
}

CAdvCIHDR::CAdvCIHDR(IKsControl *control, CAdvCICP *cp, CAdvCI3A *controller)
    : m_control(control), m_controller(controller), m_cp(cp)
{
    InitializeCriticalSection(&m_lock);
    InitializeCriticalSection(&m_requestLock);
    if (control == nullptr)
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCIHDR: pKsControl is null");
    if (cp == nullptr)
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCIHDR: pCPObj is null");
    if (controller == nullptr)
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCIHDR: p3AObj is null");
}

CAdvCIHDR::~CAdvCIHDR()
{
    EnterCriticalSection(&m_lock);
    ReleaseCapture();
    LeaveCriticalSection(&m_lock);
    m_control = nullptr;
    m_controller = nullptr;
    m_cp = nullptr;
    DeleteCriticalSection(&m_requestLock);
    DeleteCriticalSection(&m_lock);
}

HRESULT CAdvCIHDR::SetMediaType(REFGUID category, IMFMediaType *type)
{
    EnterCriticalSection(&m_lock);
    const HRESULT hr = m_frames.SetMediaType(category, type);
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CAdvCIHDR::SetConfig(const UINT32 config[4])
{
    if (config == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    std::memcpy(m_config, config, sizeof(m_config));
    m_state = config[0];
    LeaveCriticalSection(&m_lock);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCIHDR::SetConfig: configuration 0x%x, %s", config[0],
              (config[0] & 1) != 0 ? "enabled" : "not enabled");
    return S_OK;
}

void CAdvCIHDR::SetState(UINT32 state)
{
    EnterCriticalSection(&m_lock);
    m_state = state;
    LeaveCriticalSection(&m_lock);
}

bool CAdvCIHDR::IsConfigured() const
{
    return m_config[0] != 0;
}

bool CAdvCIHDR::IsEnabled() const
{
    EnterCriticalSection(&m_lock);
    const bool enabled = (m_state & 1) != 0;
    LeaveCriticalSection(&m_lock);
    return enabled;
}

bool CAdvCIHDR::IsCapturing() const
{
    EnterCriticalSection(&m_lock);
    const bool running = m_running != 0;
    LeaveCriticalSection(&m_lock);
    return running;
}

UINT32 CAdvCIHDR::GetMode() const
{
    EnterCriticalSection(&m_lock);
    const UINT32 mode = m_config[0];
    LeaveCriticalSection(&m_lock);
    return mode;
}

// Called under the state lock: frames, buffers and the session left from a capture that failed or was stopped
// before its merge are released before a new one collects.
HRESULT CAdvCIHDR::Arm()
{
    if (m_frames.HeldFrames() != 0 || m_frames.BuffersReady())
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCIHDR: %u frames of an earlier capture released", m_frames.HeldFrames());
        ReleaseCapture();
    }
    if (!m_frames.HasGeometry())
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCIHDR: no photo stream geometry, the capture stays idle");
        return E_UNEXPECTED;
    }
    HRESULT hr = m_cp->StartHdrSession(m_frames.Width(), m_frames.Height(), m_tuning, 1);
    if (SUCCEEDED(hr))
    {
        hr = m_frames.PrepareBuffers(m_cp, false);
        if (FAILED(hr))
            m_cp->EndHdrSession();
    }
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCIHDR: the HDR session does not start (0x%08x), stills go unmerged",
                  static_cast<unsigned>(hr));
        return hr;
    }
    m_running = 1;
    m_collected = 0;
    return S_OK;
}

HRESULT CAdvCIHDR::SetCaptureMode(UINT32 on, const void *tuning)
{
    EnterCriticalSection(&m_lock);
    if (on != 0)
    {
        m_tuning = tuning;
        EnterCriticalSection(&m_requestLock);
        m_requests = 0;
        LeaveCriticalSection(&m_requestLock);
        if (m_cp == nullptr)
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCIHDR::SetCaptureMode: no wrapper (E_POINTER)");
        else if ((m_state & 1) != 0 && m_running == 0)
            Arm();
    }
    else
    {
        m_running = 0;
        m_tuning = nullptr;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCIHDR::SetCaptureMode: off");
    }
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT CAdvCIHDR::StartCapture()
{
    EnterCriticalSection(&m_lock);
    EnterCriticalSection(&m_requestLock);
    m_requests = 0;
    LeaveCriticalSection(&m_requestLock);
    HRESULT hr = S_OK;
    if (m_cp == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIHDR::StartCapture: no wrapper (E_POINTER)");
    else if ((m_state & 1) == 0)
        hr = E_FAIL;
    else if (m_running == 0)
        Arm();
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CAdvCIHDR::StopCapture()
{
    EnterCriticalSection(&m_lock);
    m_running = 0;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

void CAdvCIHDR::GetFrameRequest(UINT32 *take)
{
    EnterCriticalSection(&m_requestLock);
    const UINT32 n = m_requests;
    UINT32 answer = 1;
    // Every fourth frame after arming is the still; the next bracket exposure goes out as each one starts and
    // once more right after, the regular exposure comes back in between.
    if (n == 0 || n % 4 == 1)
    {
        ++m_bracketSends;
        if (m_controller != nullptr)
            m_controller->SendBracketExposure();
    }
    else if (n % 4 == 3)
    {
        if (m_controller != nullptr)
            m_controller->ApplyNextBracket();
    }
    else if (n % 4 == 0)
    {
        answer = 0;
        ++m_bracketSends;
        if (m_controller != nullptr)
            m_controller->SendBracketExposure();
    }
    ++m_requests;
    LeaveCriticalSection(&m_requestLock);
    if (take != nullptr)
        *take = answer;
}

HRESULT CAdvCIHDR::AddFrame(IMFSample *in, IMFSample **out, void *bufferCache, const void *toneCurve)
{
    if (in == nullptr || out == nullptr || m_collected >= 3)
    {
        m_frames.ReleaseFrames();
        if (in == nullptr || out == nullptr)
            return E_POINTER;
        return E_FAIL;
    }
    *out = nullptr;
    m_frames.Hold((3 - m_collected) % 3, in);
    ++m_collected;
    if (m_collected < 3)
        return MF_E_TRANSFORM_NEED_MORE_INPUT;
    HRESULT hr = m_frames.LockSourceFrames(static_cast<const FeatureBufferCache *>(bufferCache));
    if (SUCCEEDED(hr))
        hr = m_frames.CreateOutputFrame(m_frames.GetSource(1), kCpFormatNv12,
                                        static_cast<const FeatureBufferCache *>(bufferCache));
    if (FAILED(hr))
    {
        // The held frames would otherwise stay locked and referenced until the next arming.
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIHDR::AddFrame: frames not ready (0x%08x), capture released",
                  static_cast<unsigned>(hr));
        EnterCriticalSection(&m_lock);
        ReleaseCapture();
        LeaveCriticalSection(&m_lock);
        return hr;
    }
    if (toneCurve != nullptr)
        MergeFrames(toneCurve);
    else
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCIHDR::AddFrame: no tone curve, the second frame goes out");
        m_frames.CopySourceToOutput(1);
        m_lastMerge = S_FALSE;
    }
    m_frames.DeliverOutput(out);
    EnterCriticalSection(&m_lock);
    ReleaseCapture();
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

void CAdvCIHDR::Dump(UINT32 counter, UINT32 index, const CpImageDescriptor &image)
{
    if (image.data == 0)
        return;
    char folder[MAX_PATH] = {};
    const DWORD length = ExpandEnvironmentStringsA("%ProgramData%\\Orvex\\Camera", folder, MAX_PATH);
    if (length == 0 || length > MAX_PATH)
        return;
    char name[MAX_PATH];
    const int n = std::snprintf(name, sizeof(name), "%s\\MFT0\\HDR_%ux%u_%04u_%u.nv12", folder, image.width,
                                image.height, counter, index);
    if (n <= 0 || n >= static_cast<int>(sizeof(name)) || !CreateDirectoryTreeA(name))
        return;
    WCHAR wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH) <= 0)
        return;
    SaveBufferToFile(wide, reinterpret_cast<const void *>(image.data), image.size);
}

HRESULT CAdvCIHDR::MergeFrames(const void *toneCurve)
{
    EnterCriticalSection(&m_lock);
    const bool dumps = (m_config[0] & kDumpBit) != 0;
    CpFrameSet &sources = m_frames.Sources();
    UINT32 counter = FrameDumpCounter();
    if (dumps)
    {
        for (UINT32 i = 0; i < 3; ++i)
            Dump(counter, i, sources.full[i]);
        ++FrameDumpCounter();
    }
    void *images[2] = {};
    CpFrameDescriptor a = {}, b = {};
    HRESULT hr = m_cp != nullptr ? m_cp->ComposeFrames(3, &sources, images, &a, &b, &m_frames.Template()) : E_POINTER;
    if (SUCCEEDED(hr))
    {
        BYTE curves[kToneCurveBytes];
        std::memcpy(curves, toneCurve, sizeof(curves));
        CpCurveBlock block;
        std::memcpy(&block, curves, sizeof(block));
        hr = m_cp->MergeHdr(&sources, &m_frames.Output(), &block);
        if (dumps)
            Dump(counter + 1, 4, m_frames.Output().full[0]);
        if (FAILED(hr))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCIHDR::MergeFrames: merge failed (0x%08x), the second frame goes out",
                      static_cast<unsigned>(hr));
            m_frames.CopySourceToOutput(1);
        }
        const CpLibraryTable *table = m_cp->GetTable();
        if (table != nullptr)
        {
            table->destroyFrame(images[0]);
            table->destroyFrame(images[1]);
        }
    }
    else
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIHDR::MergeFrames: no merge images (0x%08x), the second frame goes out",
                  static_cast<unsigned>(hr));
        m_frames.CopySourceToOutput(1);
    }
    m_lastMerge = hr;
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CAdvCIHDR::ReleaseCapture()
{
    m_running = 0;
    m_frames.ReleaseFrames();
    if (m_cp == nullptr)
        return E_POINTER;
    if (m_frames.BuffersReady())
        m_frames.FreeBuffers(m_cp);
    return m_cp->EndHdrSession();
}
