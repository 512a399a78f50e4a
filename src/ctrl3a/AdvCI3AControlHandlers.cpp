// The handlers of the camera controls that reach the 3A controller: the standard camera control, EV
// compensation, the white-balance point, the exposure, focus and white-balance control blocks, the driver's
// settings block, the pending AE flash mode and the flash time stamp; and the region-of-interest control with its
// region mapping.
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3ACallbacks.h"
#include "ctrl3a/AdvCI3AInternal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
UINT32 U32(const BYTE *p, size_t at)
{
    return ctrl3a::RecordU32(p, at);
}

DEFINE_GUID(kSetDriverSettings, 0x87967981, 0xE3E9, 0x4DF8, 0x94, 0xF3, 0x57, 0x95, 0x0F, 0x86, 0xF2, 0xC7);

constexpr UINT32 kNormalized = 8192;
// The settle times are milliseconds for the timer callback: timer 2 waits for a region, timer 0
// for focus (the long value when longFocus is set) and timer 1 for exposure.
constexpr UINT32 kRegionSettleMs = 4500;
constexpr UINT32 kFocusSettleMs = 3500;
constexpr UINT32 kLongFocusSettleMs = 20000;
constexpr UINT32 kExposureSettleMs = 1000;
constexpr UINT32 kRoiControlExposure = 12;
constexpr UINT32 kRoiControlFocus = 13;
// The region-of-interest block: a 16-byte header {size, control count, reserved}, then per control a 16-byte
// header {id, region count, result, reserved} and one 40-byte region {left, top, right, bottom, u64 flags,
// weight, region type, u64 reserved}.
constexpr UINT32 kRoiHeader = 16;
// One control takes its 16-byte header plus one 40-byte region, so the second control of a block
// starts at byte 16 + 56 = 72 and a full block of two ends at byte 128.
constexpr UINT32 kRoiControlBytes = 56;
constexpr UINT32 kRoiMaxControls = 2;

// A GET of the driver's property into `size` bytes.
HRESULT GetProperty(IKsControl *control, REFGUID set, ULONG id, void *data, ULONG size)
{
    KSPROPERTY property = {};
    property.Set = set;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_GET;
    ULONG returned = 0;
    return control->KsProperty(&property, sizeof(property), data, size, &returned);
}

// A computed pixel coordinate as a 32-bit integer: truncated, held to what the integer holds.
INT32 ToPixel(double v)
{
    // The clamp must come before the cast, because converting a double outside the integer's range
    // is undefined. Truncation goes toward zero: 959.9 gives 959 and -0.7 gives 0.
    return static_cast<INT32>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// A pixel coordinate of a frame dimension into 0..8192.
UINT32 Normalize(INT32 pixel, UINT32 size)
{
    // A zero size would divide by zero, and a negative pixel would turn into a huge unsigned
    // number. Otherwise pixel 960 of 1920 gives 960 * 8192 / 1920 = 4096; the product is taken in
    // 64 bits, and a pixel past the edge is held at 8192.
    if (size == 0 || pixel <= 0)
        return 0;
    return static_cast<UINT32>(std::min<UINT64>(kNormalized, static_cast<UINT64>(pixel) * kNormalized / size));
}
} // namespace

// Regions are placed in the frame the application streams: the current entry of the first stream-format table
// (the last preview, capture or still type set), not the size the 3A run last recorded (none before its first run).
void CAdvCI3A::GetFrameSize(UINT32 *width, UINT32 *height) const
{
    const StreamFormatEntry &current = GetCurrentStreamFormat(0);
    *width = current.width;
    *height = current.height;
}

// Chooses between the two ways a control block is acknowledged: true sends the update notification
// at once, false leaves a settle mark for later. In capture modes 1 and 2 a non-zero word 42 is
// enough to defer it; word 43 defers it in any mode.
bool CAdvCI3A::NotifyNow() const
{
    return m_streamConfig[43] == 0 && ((m_captureMode != 1 && m_captureMode != 2) || m_streamConfig[42] == 0);
}

void CAdvCI3A::NotifyRegion()
{
    // The notification argument tells the controls apart: 1 is sent for focus, 2 for exposure, 4
    // for white balance and 8 for regions.
    SendUpdateNotification(8);
}

void CAdvCI3A::ApplyCameraControl(const KSPROPERTY_CAMERACONTROL_S *control)
{
    if (control == nullptr)
        return;
    // SetAeMode, SetExposureValue and other setters called below take m_mainLock again on the same
    // thread, so it has to stay a lock that its holder can re-enter.
    ScopedCriticalSection lock(&m_mainLock);
    CameraControlFields &c = m_cameraControls;
    const UINT32 id = control->Property.Id;
    const INT32 value = control->Value;
    const UINT32 flags = control->Flags;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplyCameraControl: id %u value %d flags %u", id, value, flags);
    // Copied before the zoom case overwrites m_zoomRatio, since that case needs the old ratio to
    // rescale the window's origin.
    const float z = m_zoomRatio;
    switch (id)
    {
    case KSPROPERTY_CAMERACONTROL_PAN:
    case KSPROPERTY_CAMERACONTROL_TILT: {
        // Maps -180..180 degrees onto the room the window leaves free. With a ratio of 0.5, value
        // 0 gives 0.5 * 0.5 = 0.25, a centred window, and value 180 gives 0.5, the window against
        // the far edge.
        const float origin = (static_cast<float>(value) + 180.0f) / 360.0f * (1.0f - z);
        float window[3] = {m_window[0], m_window[1], z};
        window[id == KSPROPERTY_CAMERACONTROL_PAN ? 0 : 1] = origin;
        SetDigitalWindow(0, window);
        // From here on the zoom case keeps the chosen origin instead of centring the window again.
        c.panTiltSet = 1;
        c.framing = 0;
        break;
    }
    case KSPROPERTY_CAMERACONTROL_ZOOM: {
        // The ratio is the visible share of the frame in steps of 1/64: value 1 gives 1.0, the
        // whole frame, value 33 gives 0.5 and value 64 gives 1/64.
        const float ratio = static_cast<float>(65 - value) * 0.015625f;
        float window[3] = {m_window[0], m_window[1], ratio};
        if (c.panTiltSet != 1)
            window[0] = window[1] = 0.5f - 0.5f * ratio;
        else if ((window[0] > 1.0f - ratio || window[1] > 1.0f - ratio) && z != 1.0f)
        {
            // Shrinks the origin in proportion to the free room when the larger window would run
            // over the edge. Going from ratio 0.25 to 0.5, an origin of 0.6 passes the limit of
            // 0.5 and becomes 0.6 * 0.5 / 0.75 = 0.4. The test for z != 1 keeps the divisor from
            // being zero.
            const float scale = (1.0f - ratio) / (1.0f - z);
            window[0] *= scale;
            window[1] *= scale;
        }
        m_zoomRatio = ratio;
        SetDigitalWindow(0, window);
        c.framing = 0;
        break;
    }
    case KSPROPERTY_CAMERACONTROL_EXPOSURE:
        if (flags != KSPROPERTY_CAMERACONTROL_FLAGS_AUTO)
        {
            c.exposureMode = 1;
            SetAeMode(1);
            // Needs the manual mode set just before: in modes 0 and 3 SetExposureValue records the
            // value but does not hand the time to the AE input.
            SetExposureValue(0, value);
            SetExposureValue(1, m_exposureControl[3]);
            // Reads exposure100ns after SetExposureValue has converted the new value into it; a
            // value that call refused leaves the former time here.
            StoreExposureBlock(2, m_ifState.exposure100ns);
        }
        else
        {
            c.exposureMode = 0;
            SetAeMode(0);
            StoreExposureBlock(1, 0);
        }
        if (MeasuresExposureAtOnce())
            RunExposureMeasurement();
        break;
    case KSPROPERTY_CAMERACONTROL_FOCUS:
        if (flags == KSPROPERTY_CAMERACONTROL_FLAGS_AUTO)
        {
            ApplyAfMode(0, 0);
            StartPendingFocus(&m_sequencer);
        }
        else
        {
            ApplyAfMode(7, 0);
            // This module's control values are offset by 32767, so 33000 becomes lens position
            // 233. Other modules take the value as it is. ApplyFocusControl uses the same rule.
            c.manualLensPosition = IsEqualGUID(m_sensorInfo.moduleId, ORVEX_MODULE_FOCUS_20000) ? value - 32767 : value;
        }
        break;
    case 19: // auto-exposure priority
        // Exposure priority lets the frame rate follow the light; without it the frame duration stays fixed.
        if (c.exposureMode == 0)
        {
            m_aePriority = static_cast<UINT32>(value);
            SetFrameDuration(value == 0 ? 1 : 0);
        }
        break;
    case 24: // zoom with mode
        // For this control the flags word carries the zoom mode, not the automatic or manual flag
        // that exposure and focus read from it.
        m_zoomModeWord = flags;
        m_smoothZoom.state = flags;
        SetZoomLevel(value);
        break;
    default:
        break;
    }
}

void CAdvCI3A::ApplyEvCompensation(const BYTE *block)
{
    if (block == nullptr)
        return;
    ScopedCriticalSection lock(&m_mainLock);
    CameraControlFields &c = m_cameraControls;
    const bool special = IsSpecialCameraKind();
    INT32 count = 0;
    // The signed step count lies at byte 16, so the caller must hand over at least 20 bytes; no
    // size is passed to check that.
    std::memcpy(&count, block + 16, sizeof(count));
    c.evStepMode = special ? 2 : 1;
    c.evStep = static_cast<UINT32>(count);
    // Steps are quarters of an EV on the special camera kinds and sixths elsewhere: 6 steps make
    // 1.5 EV or 1.0 EV. The result is held to 3 or 2 EV either way, so 15 sixths (2.5) are applied
    // as 2.0, while evStep keeps the 15.
    const float ev = static_cast<float>(count) / (special ? 4.0f : 6.0f);
    const float bound = special ? 3.0f : 2.0f;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplyEvCompensation: %d steps, EV %.3f", count, static_cast<double>(ev));
    m_aeInput.ev_shift = std::clamp(ev, -bound, bound);
    SyncIrAeInput();
    if (MeasuresExposureAtOnce())
        RunExposureMeasurement();
}

bool CAdvCI3A::MeasuresExposureAtOnce() const
{
    return (IsSpecialCameraKind() || m_cameraKind == 7) && m_useCaseMode[0] == 4;
}

void CAdvCI3A::SetWhiteBalancePoint(const UINT32 point[4])
{
    if (point == nullptr)
        return;
    ScopedCriticalSection lock(&m_mainLock);
    CameraControlFields &c = m_cameraControls;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetWhiteBalancePoint: (%u, %u) in %u x %u", point[0], point[1], point[2],
              point[3]);
    // The point (0, 0) is the request to drop the point, so it cannot be used as a position in the
    // view.
    if (point[0] == 0 && point[1] == 0)
    {
        if (m_ifState.whiteBalanceMode == 5)
        {
            UINT32 restore = c.wbPointSavedMode;
            // The saved mode is 5 when the point was set while mode 5 was already in force, for
            // instance by a second point. There is then no other mode to return to, so white
            // balance goes to mode 0 and the manual temperatures are cleared.
            if (restore == 5)
            {
                restore = 0;
                m_manualCct[0] = m_manualCct[1] = 0;
                m_awbMode = 0;
            }
            SetAwbMode(restore);
        }
        std::memset(c.awbPoint, 0, sizeof(c.awbPoint));
        // The AWB input holds the address of c.awbPoint, not a copy; the pointer has to go, or the
        // input would still present the zeroed point as one to use.
        m_awbInput.manual_white_point = nullptr;
        m_wbCountdownPending = 0;
        m_wbCountdownFrames = 0;
        m_awbCopySwitch = 1;
        return;
    }
    m_awbCopySwitch = 1;
    // Must be read before SetAwbMode(5), which replaces whiteBalanceMode and with it the mode to
    // restore later.
    c.wbPointSavedMode = m_ifState.whiteBalanceMode;
    if (m_ifState.whiteBalanceMode != 5)
        SetAwbMode(5);
    // Has to follow SetAwbMode: that call translates mode 5 to library mode 8, and the point needs
    // library mode 9 in its place.
    m_awbMode = 9;
    UINT32 w = point[2], h = point[3];
    INT32 x = static_cast<INT32>(point[0]), y = static_cast<INT32>(point[1]);
    if (w == 0 || h == 0)
        MapPointToNormalized(point, c.awbPoint);
    else
    {
        // The point is in the zoomed view: back into the whole frame.
        const float z = m_zoomRatio;
        const float halfW = static_cast<float>(w >> 1), halfH = static_cast<float>(h >> 1);
        // The view is taken as centred in the frame. At 1920 wide with a ratio of 0.5 the view
        // starts at 960 - 480 = 480, so view point 960 lands on 480 + 480 = 960 and normalizes to
        // 4096, while view point 0 lands on 480 and gives 2048.
        x = ToPixel(std::trunc(halfW - halfW * z) + static_cast<float>(point[0]) * z);
        y = ToPixel(std::trunc(halfH - halfH * z) + static_cast<float>(point[1]) * z);
        c.awbPoint[0] = Normalize(x, w);
        c.awbPoint[1] = Normalize(y, h);
    }
    m_awbInput.manual_white_point = c.awbPoint;
    StartWhiteBalanceCountdown();
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetWhiteBalancePoint: normalized (%u, %u)", c.awbPoint[0], c.awbPoint[1]);
}

HRESULT CAdvCI3A::ApplyExposureControl(const CameraControlBlock *block)
{
    if (block == nullptr)
        return E_INVALIDARG;
    ScopedCriticalSection lock(&m_mainLock);
    CameraControlFields &c = m_cameraControls;
    const UINT64 f = block->flags;
    // The earlier mode tells whether ISO was manual (modes 1 and 3), and the switch keeps that.
    // Automatic time turns 1 into 3 and 2 into 0; manual time turns 3 into 1 and 0 into 2.
    const UINT32 m = c.exposureMode;
    UINT32 mode = 0;
    UINT32 lockAe = 0;
    bool notify = false;
    if ((f & 1) != 0)
        mode = m == 1 || m == 3 ? 3 : 0;
    else if ((f & 2) != 0)
    {
        mode = m == 0 || m == 2 ? 2 : 1;
        // Stored before ApplyAeMode runs, because that takes the manual time of modes 1 and 2 from
        // exposure100ns: 100000 units become 10000 microseconds.
        m_ifState.exposure100ns = block->value;
        m_ifState.exposureValue = Convert100nsToKsExposure(block->value);
        notify = true;
    }
    else
        lockAe = f == 4 ? 1 : 0;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplyExposureControl: flags 0x%llx mode %u -> %u",
              static_cast<unsigned long long>(f), m, mode);
    c.exposureMode = mode;
    if (FAILED(ApplyAeMode(mode)))
        return E_INVALIDARG;
    SetAeLock(lockAe);
    c.exposureLock = (f & 4) != 0 ? 1 : 0;
    // A new manual time is reported at once. Otherwise, unless NotifyNow allows it, settleTimer
    // marks the report as owed and timer 1 limits the wait; without a timer callback only the mark
    // is left.
    if (notify || NotifyNow())
        SendUpdateNotification(2);
    else
    {
        c.settleTimer = 1;
        if (m_timerCallback != nullptr)
            m_timerCallback->ArmTimer1(kExposureSettleMs);
    }
    SyncIrAeInput();
    SendCameraControlEcho(KSPROPERTY_CAMERACONTROL_EXPOSURE, m_ifState.exposureValue, mode != 0 ? 2 : 1);
    return S_OK;
}

HRESULT CAdvCI3A::ApplyFocusControl(const CameraControlBlock *block)
{
    if (block == nullptr)
        return E_INVALIDARG;
    ScopedCriticalSection lock(&m_mainLock);
    CameraControlFields &c = m_cameraControls;
    if (m_focusAvailable == 0)
        return S_OK;
    const UINT64 f = block->flags;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplyFocusControl: flags 0x%llx value %u", static_cast<unsigned long long>(f),
              block->value);
    // Bit 63 cancels a focus operation: the settle and lock marks are cleared and timer 0 is
    // stopped. E_FAIL is returned even though the cancel was carried out, and no mode is applied.
    if ((f >> 63) != 0)
    {
        c.focusSettle = 0;
        c.focusLock = 0;
        c.timerActive = 0;
        if (m_timerCallback != nullptr)
            m_timerCallback->CancelTimer0();
        return E_FAIL;
    }
    // A control that arrives while focus is locked releases the lock and asks for a new autofocus
    // run, even if it goes on to lock again below.
    if (c.focusLock != 0)
        m_afRestart = 1;
    c.focusLock = 0;
    c.focusLockRequested = 0;
    bool notify = false;
    // Bit 2 asks for a lock. Alone (flags 4) it locks focus where it is; together with bit 0
    // (flags 5) it records the request and leaves focusLock clear. Bit 9 also records just the
    // request.
    if ((f & 4) != 0)
    {
        c.focusLockRequested = 1;
        if ((f & 1) == 0)
            c.focusLock = 1;
    }
    else if ((f & 0x200) != 0)
        c.focusLockRequested = 1;
    else
        notify = (f & 0x400) != 0;
    m_holdLensOnStatus4 = (f & 0x800) != 0 ? 1 : 0;
    UINT64 converted = 0;
    // The result is not checked: flags without a mode bit, such as a bare 4, write 0 to converted
    // and so carry on as mode 0.
    ConvertFocusMode(f, &converted, 1);
    const UINT32 a = static_cast<UINT32>(converted);
    m_afMode = a;
    if (FAILED(ApplyAfMode(a, 0)))
        return E_INVALIDARG;
    if (a == 7)
    {
        const INT32 value = static_cast<INT32>(block->value);
        c.manualLensPosition = IsEqualGUID(m_sensorInfo.moduleId, ORVEX_MODULE_FOCUS_20000) ? value - 32767 : value;
        notify = true;
    }
    if (notify || f == 4 || NotifyNow())
        SendUpdateNotification(1);
    else
    {
        c.focusSettle = 1;
        // Modes 0, 3 and 5 get their own focus run. The others have nothing started here, so timer
        // 0 bounds their wait, and timerActive is set only when a callback exists to arm it.
        if (a == 0 || a == 3 || a == 5)
            StartPendingFocus(&m_sequencer);
        else if (m_timerCallback != nullptr)
        {
            m_timerCallback->ArmTimer0(c.longFocus != 0 ? kLongFocusSettleMs : kFocusSettleMs);
            c.timerActive = 1;
        }
    }
    // A focus control while a region holds focus changes the mode the region gives back; region focus starts
    // on the region at once.
    if (m_regionValid != 0)
    {
        m_focusModeBeforeRegion = a;
        if (a == 4)
            StartRegionFocus(&m_sequencer);
    }
    return S_OK;
}

HRESULT CAdvCI3A::ApplyWhiteBalanceControl(const CameraControlBlock *block)
{
    if (block == nullptr)
        return E_INVALIDARG;
    ScopedCriticalSection lock(&m_mainLock);
    CameraControlFields &c = m_cameraControls;
    const UINT64 f = block->flags;
    UINT32 w = 0;
    bool notify = false;
    if ((f & 1) == 0 && (f & 2) != 0)
    {
        if (block->mode == 1)
        {
            // Equal ends of the range pin white balance to one temperature. The input gets the
            // address of m_manualCct, so later changes to that pair show through it.
            m_manualCct[0] = m_manualCct[1] = block->value;
            m_awbInput.manual_cct_range = m_manualCct;
            w = 5;
        }
        else
        {
            UINT64 converted = 0;
            // An unknown preset leaves converted at 0, which selects mode 0; preset 3, for
            // example, becomes mode 7.
            ConvertWhiteBalancePreset(block->preset, &converted, 1);
            w = static_cast<UINT32>(converted);
        }
        notify = true;
    }
    // The automatic bit outranks the lock: flags 5 record a lock request but leave white balance
    // running, while flags 4 or 6 lock it.
    const bool lockAwb = (f & 4) != 0 && (f & 1) == 0;
    m_awbLockRequested = (f & 4) != 0 ? 1 : 0;
    c.whiteBalanceLock = lockAwb ? 1 : 0;
    m_awbLocked = lockAwb ? 1 : 0;
    m_ifState.whiteBalanceMode = w;
    if (FAILED(SetUloAwbMode(w)))
        return E_INVALIDARG;
    if (lockAwb || notify || NotifyNow())
        SendUpdateNotification(4);
    else
        c.awbSettle = 1;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplyWhiteBalanceControl: flags 0x%llx mode %u",
              static_cast<unsigned long long>(f), w);
    return S_OK;
}

HRESULT CAdvCI3A::ReadDriverSettings(BYTE block[kDriverSettingsSize])
{
    if (block == nullptr || m_ksControl == nullptr)
        return E_POINTER;
    const HRESULT hr = GetProperty(m_ksControl, kSetDriverSettings, 0, block, kDriverSettingsSize);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::ReadDriverSettings: 0x%08x", static_cast<unsigned>(hr));
    return hr;
}

void CAdvCI3A::ApplySettings(const BYTE *block)
{
    if (block == nullptr)
        return;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplySettings +");
    CameraControlFields &c = m_cameraControls;
    for (UINT32 i = 0; i < 3; ++i)
        c.settings[i] = static_cast<BYTE>(U32(block, 4 * i));
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplySettings: adjustments %u %u %u", c.settings[0], c.settings[1],
              c.settings[2]);
    // The member keeps whatever the driver reported; SetPowerLineFrequency refuses a code above 3
    // and then leaves the AE input's flicker mode alone.
    m_powerLineFrequency = U32(block, 28);
    SetPowerLineFrequency(m_powerLineFrequency);
    if (m_flashCapability != 0)
    {
        UINT64 flags = 0;
        std::memcpy(&flags, block + 32, sizeof(flags));
        c.flashFlags = flags;
        // The pairs match those of SetFlashControlMode: state 1 goes with mode 2, state 2 with
        // mode 1 and state 0 with mode 0. Flags that are non-zero but have neither bit 0 nor bit 2
        // keep the previous state and mode.
        if (flags == 0)
        {
            m_flashState = 1;
            m_flashMode = 2;
        }
        else if ((flags & 1) != 0)
        {
            m_flashState = 2;
            m_flashMode = 1;
        }
        else if ((flags & 4) != 0)
        {
            m_flashState = 0;
            m_flashMode = 0;
        }
        c.singleFlash = (flags & 0x20) != 0 ? 1 : 0;
        m_aeInput.flash_mode = m_flashMode;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplySettings: flash mode %u", m_flashMode);
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplySettings -");
}

void CAdvCI3A::ReloadSettings()
{
    BYTE block[kDriverSettingsSize] = {};
    if (SUCCEEDED(ReadDriverSettings(block)))
        ApplySettings(block);
    else
    {
        // Without the driver's block the controller falls back on what it already holds, and
        // ApplyAfMode writes the AF inputs again from the current mode.
        UINT32 parameter = 0;
        GetAwbParameter(&parameter);
        SetAwbParameter(parameter);
        ApplyAfMode(m_afMode, 0);
    }
}

void CAdvCI3A::SetPendingFlashMode(UINT32 fromTorch)
{
    // With the torch word at 0, a call that does not come from the torch yields 2, and one that
    // does yields 0; a non-zero torch word is passed on in both cases.
    const UINT32 value = fromTorch != 0 || m_torchState != 0 ? m_torchState : 2;
    m_pendingFlashMode = value;
    UINT32 expected = 0;
    // The mode is written before the flag is raised, and the exchange acts just on 0, so a flag
    // already set by an earlier request is left as it is.
    std::atomic_ref<UINT32>(m_pendingFlashFlag).compare_exchange_strong(expected, 1);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetPendingFlashMode: %u", value);
}

void CAdvCI3A::GetFlashTimestamp(UINT64 *out)
{
    CameraControlFields &c = m_cameraControls;
    if (c.flashFired != 0 && m_ksControl != nullptr)
    {
        UINT64 stamp = 0;
        // A failed read keeps the previous stamp, which is then what the caller receives.
        if (SUCCEEDED(GetProperty(m_ksControl, KSPROPSETID_OrvexFlash, 3, &stamp, sizeof(stamp))))
            c.flashTimestamp = stamp;
    }
    if (out != nullptr)
        *out = c.flashTimestamp;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::GetFlashTimestamp: %llu", static_cast<unsigned long long>(c.flashTimestamp));
}

void CAdvCI3A::ScaleRectToFrame(UINT32 width, UINT32 height, const UINT32 rect[4], INT32 out[4])
{
    if (rect == nullptr || out == nullptr)
        return;
    constexpr double kUnit = 1.0 / 2147483648.0;
    for (UINT32 i = 0; i < 4; ++i)
    {
        const double dimension = (i % 2) == 0 ? width : height;
        // Coordinates are fractions of 2^31, with x at even and y at odd indexes. 0x40000000 is
        // one half, so at 1920 wide it gives 960; the 0.5 added below makes the truncation round
        // to the nearest pixel.
        const double scaled = static_cast<double>(static_cast<float>(rect[i])) * kUnit * dimension;
        out[i] = ToPixel(scaled + 0.5);
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::ScaleRectToFrame: {%u, %u, %u, %u} -> {%d, %d, %d, %d}", rect[0], rect[1],
              rect[2], rect[3], out[0], out[1], out[2], out[3]);
}

UINT32 CAdvCI3A::ApplyRoiRect(const UINT32 rect[4], INT32 out[4], UINT32 controlId)
{
    UINT32 width = 0, height = 0;
    GetFrameSize(&width, &height);
    CameraControlFields &c = m_cameraControls;
    UINT32 usable = 0;
    // A frame of no size cannot place a region.
    if (width != 0 && height != 0 && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF)
    {
        ScaleRectToFrame(width, height, rect, out);
        out[0] = std::max(out[0], 0);
        out[1] = std::max(out[1], 0);
        out[2] = std::min(out[2], static_cast<INT32>(width));
        out[3] = std::min(out[3], static_cast<INT32>(height));
        RotateRegion(out, m_orientation, static_cast<INT32>(height), static_cast<INT32>(width));
        // Measured after clamping and rotation, so a region outside the frame or with swapped
        // sides shows up as a size of zero or less and is not used.
        const INT32 w = out[2] - out[0], h = out[3] - out[1];
        if (w > 0 && h > 0)
        {
            if (controlId == kRoiControlFocus)
            {
                const UINT32 pixels[4] = {static_cast<UINT32>(out[0]), static_cast<UINT32>(out[1]),
                                          static_cast<UINT32>(out[2]), static_cast<UINT32>(out[3])};
                MapRectToNormalized(pixels, c.afRegion);
                usable = 1;
            }
            else if (controlId == kRoiControlExposure)
            {
                const UINT32 centre[2] = {static_cast<UINT32>(out[0] + w / 2), static_cast<UINT32>(out[1] + h / 2)};
                MapPointToNormalized(centre, c.aePoint);
                m_aeInput.exposure_coordinate = c.aePoint;
                usable = 1;
            }
        }
    }
    else
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::ApplyRoiRect: frame %u x %u, region refused", width, height);
    // Combined with OR so that an unusable region does not cancel a usable one from the same
    // block. HandleExtendedControl clears the word before its loop.
    m_regionValid |= usable;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplyRoiRect: control %u usable %u", controlId, usable);
    return usable;
}

// Returns S_OK on every path, so acceptance shows in *handled alone. It is written only when a
// region or face was taken, and the caller has to set it to 0 beforehand.
HRESULT CAdvCI3A::HandleExtendedControl(const BYTE *data, UINT32 size, UINT32 maxControls, UINT32 *handled)
{
    if (data == nullptr || size < kRoiHeader)
        return S_OK;
    ScopedCriticalSection lock(&m_mainLock);
    CameraControlFields &c = m_cameraControls;
    if (m_capturePending != 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::HandleExtendedControl: still capture pending");
        NotifyRegion();
        return S_OK;
    }
    const UINT32 blockSize = U32(data, 0);
    const UINT32 count = U32(data, 4);
    SetFaceDetectionInfo(0, 7);
    const Ci3AFaceDetectionResult noFaces = {};
    UINT32 width = 0, height = 0;
    GetFrameSize(&width, &height);
    if (count == 0)
    {
        if (m_timerCallback != nullptr)
            m_timerCallback->CancelTimer2();
        m_settleRequested = 0;
        c.regionActive = 0;
        if (m_regionValid != 0)
        {
            // The regions go as a region reset takes them: metering, the exposure lock and focus as before.
            ResetRegions();
            m_regionValid = 0;
            std::memset(c.aePoint, 0, sizeof(c.aePoint));
            std::memset(c.afRegion, 0, sizeof(c.afRegion));
            m_aeInput.exposure_coordinate = nullptr;
            SetFaceState(&noFaces, width, height, 0, 0);
        }
        NotifyRegion();
        return S_OK;
    }
    // Limiting the count to 2 first also keeps the size product in the next check at 112 at most,
    // so it cannot wrap.
    if (count > maxControls || count > kRoiMaxControls)
        return S_OK;
    // The block's size and its controls come from outside: they must lie in the bytes handed over.
    if (blockSize > size || blockSize < kRoiHeader + count * kRoiControlBytes)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::HandleExtendedControl: block of %u bytes for %u controls in %u",
                  blockSize, count, size);
        return S_OK;
    }
    m_afRequest = m_focusAvailable;
    m_still.runRequest = 1;
    m_regionValid = 0;
    m_regionFocusDone = 1;
    if (c.regionActive != 0)
    {
        if (m_timerCallback != nullptr)
            m_timerCallback->CancelTimer2();
    }
    else
        c.regionActive = 1;
    if (m_timerCallback != nullptr)
        m_timerCallback->ArmTimer2(kRegionSettleMs);
    UINT64 bestArea = 0;
    bool face = false;
    for (UINT32 i = 0; i < count; ++i)
    {
        const BYTE *control = data + kRoiHeader + i * kRoiControlBytes;
        const UINT32 id = U32(control, 0);
        // The 56-byte stride holds for one region per control; a block that announces more cannot
        // be walked and ends the handling.
        if (U32(control, 4) > 1)
            return S_OK;
        const BYTE *region = control + 16;
        const UINT32 rect[4] = {U32(region, 0), U32(region, 4), U32(region, 8), U32(region, 12)};
        UINT64 regionFlags = 0;
        std::memcpy(&regionFlags, region + 16, sizeof(regionFlags));
        const UINT32 type = U32(region, 28);
        if (id == kRoiControlExposure)
        {
            // The lock left by the previous exposure region is released first, so that the new
            // region can be metered before its own lock flag takes effect.
            if (m_aeRegionLock != 0)
                SetAeLock(0);
            m_aeRegionLock = (regionFlags & 4) != 0 ? 1 : 0;
        }
        else if (id == kRoiControlFocus && m_focusAvailable == 0)
            continue;
        if (type == 1)
        {
            // Region coordinates are fractions of 2^31: the area needs 64 bits, and a reversed side has none.
            const UINT64 area = rect[2] > rect[0] && rect[3] > rect[1]
                                    ? static_cast<UINT64>(rect[2] - rect[0]) * (rect[3] - rect[1])
                                    : 0;
            // The largest face wins; of equal ones the first.
            if ((!face || area > bestArea) && width != 0 && height != 0)
            {
                ScaleRectToFrame(width, height, rect, c.faceRect);
                RotateRegion(c.faceRect, m_orientation, static_cast<INT32>(height), static_cast<INT32>(width));
                bestArea = area;
                face = true;
            }
            continue;
        }
        INT32 pixels[4] = {};
        if (id == kRoiControlExposure)
        {
            SetIrRoiAsFace(rect, 1);
            if (ApplyRoiRect(rect, pixels, kRoiControlExposure) != 0 && m_uloRunEnabled[1] != 0)
            {
                SetFaceState(&noFaces, width, height, 0, 0);
                // A change of metering mode points the AE input at m_ifState.aeCoordinate, so the
                // region's own point has to be set after this call.
                SetAeMeteringMode(1);
                // The region's point is what the exposure meters.
                m_aeInput.exposure_coordinate = c.aePoint;
            }
        }
        else if (id == kRoiControlFocus)
        {
            ApplyRoiRect(rect, pixels, kRoiControlFocus);
            // Modes 0 and 1 are saved before ApplyAfMode(4) overwrites m_afMode, so they can be
            // given back later. If mode 4 is already active, the saved mode stays and focus
            // restarts on the new region; other modes, such as manual 7, are left alone.
            if (m_afMode == 0 || m_afMode == 1)
            {
                m_focusModeBeforeRegion = m_afMode;
                ApplyAfMode(4, 1);
            }
            else if (m_afMode != 4)
                continue;
            m_regionFocusDone = 0;
            StartRegionFocus(&m_sequencer);
        }
    }
    if (face)
    {
        Ci3AFaceBox box = {};
        std::memcpy(box.rect, c.faceRect, sizeof(box.rect));
        const Ci3AFaceScore score = {0, 0.9f, 0};
        const Ci3AFaceDetectionResult one = {1, &box, nullptr, nullptr, nullptr, &score, 0};
        SetFaceState(&one, width, height, 0, 0);
        m_regionValid = 1;
    }
    // Nothing usable was found, so the notification goes out now. Otherwise the region is marked
    // as awaited in bit 10 of the completion mask.
    if (m_regionValid == 0)
    {
        NotifyRegion();
        return S_OK;
    }
    m_completionMask |= 1u << 10;
    if (handled != nullptr)
        *handled = 1;
    return S_OK;
}
