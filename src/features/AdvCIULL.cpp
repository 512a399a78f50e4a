/*
 * Collects three still frames and merges them into one photo through the CP object. StartCapture
 * or ArmCapture resets the frame count, AddFrame then takes one frame per call, and the third call
 * creates the output and lets MergeFrames fill it, with a copy of the second frame when the merge
 * fails. Both arming calls fail while bit 0 of the mode flags is clear. ReleaseCapture drops the
 * frames, buffers and session and runs with m_lock held.
 */
#include "features/AdvCIULL.h"

#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"

#include <cstring>

namespace
{
constexpr DWORD kSettingEnableAutoUll = 60;

// A row matches when one of its sensors and one of its hardware ids match; null entries pad the
// fixed arrays and are skipped.
struct AutoUllRow
{
    const char *sensors[2];
    const char *hardwareIds[9];
};
constexpr AutoUllRow kAutoUll[] = {
    {{"OV5693", nullptr},
     {"QHWX0170", "QHWX0190", "QHWX0210", "QHWX0200", "QHWX0220", "QHWX0260", "QHWX0340", "QHWX0430", nullptr}},
    {{"OV8865", "OV13858"},
     {"QHWX0191", "QHWX0201", "QHWX0211", "QHWX0221", "QHWX0261", "QHWX0341", "QHWX0431", nullptr, nullptr}},
    {{"OV7251", "VD55G0"},
     {"QHWX0072", "QHWX0074", "QHWX0192", "QHWX0202", "QHWX0212", "QHWX0176", "QHWX0222", "QHWX0342", "QHWX0432"}},
};
} // namespace

// Both names must be found in the same row: OV8865 with QHWX0201 gives true, while OV5693 with
// QHWX0201 gives false, because that id stands in the second row only.
bool CAdvCIULL::IsAutoUllModule(const char *sensorName, const char *hardwareId)
{
    if (sensorName == nullptr || hardwareId == nullptr)
        return false;
    for (const AutoUllRow &row : kAutoUll)
    {
        bool sensor = false, module = false;
        for (const char *name : row.sensors)
            sensor = sensor || (name != nullptr && std::strcmp(name, sensorName) == 0);
        for (const char *id : row.hardwareIds)
            module = module || (id != nullptr && std::strcmp(id, hardwareId) == 0);
        if (sensor && module)
            return true;
    }
    return false;
}

// The driver's control is not needed: the capture goes through the 3A controller and the CP object.
CAdvCIULL::CAdvCIULL(IKsControl *, CAdvCICP *cp, CAdvCI3A *controller) : m_cp(cp)
{
    // Comes before the early returns because the destructor enters this lock whichever way the
    // constructor ended.
    InitializeCriticalSection(&m_lock);
    if (controller == nullptr)
        return;
    DWORD autoUll = 0;
    RegistrySettings *settings = RegistrySettings::Instance();
    if (settings == nullptr || !settings->GetValue(kSettingEnableAutoUll, &autoUll) || autoUll != 1)
        return;
    const CAdvCISensorInfo &info = controller->GetSensorInfo();
    // One byte longer than the source and zeroed, so a field filled to its last byte still ends in
    // a terminator for strcmp.
    char sensor[sizeof(info.sensorName) + 1] = {}, module[sizeof(info.moduleString) + 1] = {};
    std::memcpy(sensor, info.sensorName, sizeof(info.sensorName));
    std::memcpy(module, info.moduleString, sizeof(info.moduleString));
    if (IsAutoUllModule(sensor, module))
        m_config[0] = 2;
}

CAdvCIULL::~CAdvCIULL()
{
    EnterCriticalSection(&m_lock);
    ReleaseCapture();
    LeaveCriticalSection(&m_lock);
    DeleteCriticalSection(&m_lock);
}

HRESULT CAdvCIULL::SetConfig(const UINT32 config[4], const void *tuning)
{
    if (config == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    m_tuning = tuning;
    // The first word decides: with {2, 0, 0, 0} stored, {2, 5, 0, 0} leaves the stored words as
    // they are, while {0, 5, 0, 0} replaces all four.
    if (config[0] != m_config[0])
        std::memcpy(m_config, config, sizeof(m_config));
    const UINT32 word = m_config[0];
    LeaveCriticalSection(&m_lock);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCIULL::SetConfig: configuration word %u, %s", word,
              word != 0 ? "active" : "inactive");
    return S_OK;
}

HRESULT CAdvCIULL::SetModeFlags(UINT32 flags, const void *tuning)
{
    EnterCriticalSection(&m_lock);
    m_tuning = tuning;
    m_modeFlags = flags;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT CAdvCIULL::SetMediaType(REFGUID category, IMFMediaType *type)
{
    EnterCriticalSection(&m_lock);
    const HRESULT hr = m_frames.SetMediaType(category, type);
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CAdvCIULL::StartCapture(UINT32 on, const void *tuning)
{
    if (on == 0)
        return S_OK;
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    if ((m_modeFlags & 1) == 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCIULL::StartCapture: the mode flags allow no capture");
        hr = E_FAIL;
    }
    else if (m_cp == nullptr)
        hr = E_POINTER;
    else if (m_frames.Format() == kCpFormatYuy2)
    {
        // The library would read YUY2 data as NV12: no capture, the stills go out unmerged.
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCIULL::StartCapture: a YUY2 photo stream is not merged");
        hr = MF_E_INVALIDMEDIATYPE;
    }
    else
    {
        // Frames left from an unfinished capture go first, with their buffers and session. This
        // must precede the arming below, since ReleaseCapture clears m_armed.
        if (m_frames.HeldFrames() != 0)
            ReleaseCapture();
        m_armed = 1;
        m_collected = 0;
        hr = m_cp->StartUllSession(m_frames.Width(), m_frames.Height(), tuning, 1);
        if (SUCCEEDED(hr))
            hr = m_frames.PrepareBuffers(m_cp, true);
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

// Arms without opening a library session; when no buffers are ready, AddFrame sends out the second
// frame unmerged.
HRESULT CAdvCIULL::ArmCapture()
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    if ((m_modeFlags & 1) == 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCIULL::ArmCapture: the mode flags allow no capture");
        hr = E_FAIL;
    }
    else
    {
        m_armed = 1;
        m_collected = 0;
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CAdvCIULL::EndCapture()
{
    m_armed = 0;
    return S_OK;
}

// The count runs 0, 1, 2 as slot numbers; the third frame brings it to 3 and goes on to the
// output. ReleaseCapture leaves it at 3, so a fourth call fails until StartCapture or ArmCapture
// resets it.
HRESULT CAdvCIULL::AddFrame(IMFSample *in, IMFSample **out, void *bufferCache, const BYTE *exposure)
{
    if (in == nullptr || out == nullptr)
        return E_POINTER;
    if (m_collected >= 3)
        return E_FAIL;
    *out = nullptr;
    m_frames.Hold(m_collected, in);
    ++m_collected;
    if (m_collected < 3)
        return MF_E_TRANSFORM_NEED_MORE_INPUT;
    HRESULT hr = m_frames.LockSourceFrames(static_cast<const FeatureBufferCache *>(bufferCache));
    if (SUCCEEDED(hr))
        hr = m_frames.CreateOutputFrame(m_frames.GetSource(2),
                                        m_frames.Format() == kCpFormatYuy2 ? kCpFormatYuy2 : kCpFormatNv12,
                                        static_cast<const FeatureBufferCache *>(bufferCache));
    if (FAILED(hr))
    {
        EnterCriticalSection(&m_lock);
        ReleaseCapture();
        LeaveCriticalSection(&m_lock);
        return hr;
    }
    // The merge result is not checked here: MergeFrames copies the second frame itself when the
    // library fails.
    if (m_frames.BuffersReady() && exposure != nullptr)
        MergeFrames(exposure);
    else
    {
        // Armed without a session (the mode flags' path): the second frame goes out.
        m_frames.CopySourceToOutput(1);
    }
    m_frames.DeliverOutput(out);
    EnterCriticalSection(&m_lock);
    ReleaseCapture();
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT CAdvCIULL::MergeFrames(const BYTE *exposure)
{
    EnterCriticalSection(&m_lock);
    if (m_cp == nullptr)
    {
        LeaveCriticalSection(&m_lock);
        return E_POINTER;
    }
    void *images[2] = {};
    CpFrameDescriptor a = {}, b = {};
    HRESULT hr = m_cp->ComposeFrames(3, &m_frames.Sources(), images, &a, &b, &m_frames.Template());
    if (SUCCEEDED(hr))
    {
        // The library gets a local copy, so exposure must point to at least 72 bytes.
        BYTE record[72];
        std::memcpy(record, exposure, sizeof(record));
        hr = m_cp->MergeUll(&m_frames.Sources(), &m_frames.Output(), record);
        if (FAILED(hr))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCIULL::MergeFrames: merge failed (0x%08x), the second frame goes out",
                      static_cast<unsigned>(hr));
            m_frames.CopySourceToOutput(1);
        }
        // The two images are destroyed whether or not the merge worked; after a failed compose
        // they are not touched.
        m_cp->GetTable()->destroyFrame(images[0]);
        m_cp->GetTable()->destroyFrame(images[1]);
    }
    else
        m_frames.CopySourceToOutput(1);
    LeaveCriticalSection(&m_lock);
    return hr;
}

// The caller holds m_lock. Buffers are freed before the session ends, and the session is ended
// even after ArmCapture, which opened none.
void CAdvCIULL::ReleaseCapture()
{
    m_armed = 0;
    m_frames.ReleaseFrames();
    if (m_cp == nullptr)
        return;
    if (m_frames.BuffersReady())
        m_frames.FreeBuffers(m_cp);
    m_cp->EndUllSession(1);
}
