// The capture exposure of the sensor-settings scheduler: for one step of a photo sequence the focus and AE runs
// give the step's lens position and sensor exposure, the request's manual exposure time, EV and ISO are applied
// for the step only, and the step's 3A results are written in the frame-settings entry's layout. The controller's
// own settings come back afterwards, whatever happened.
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/IspSettingsEntry.h"

#include <algorithm>
#include <cstring>

static_assert(kIsp3AResultsSize <= kCaptureResultsSize, "the results block holds the entry's 3A results");

namespace
{
constexpr UINT32 kFocusModeManual = 7;
constexpr UINT32 kAfModeAutomatic = 0;
constexpr UINT32 kAfModeManual = 3;
constexpr uint8_t kAfManualByLens = 2;
// Bit values of the exposure-mode word: the exposure time, the ISO set by hand.
constexpr UINT32 kExposureModeManualTime = 1;
constexpr UINT32 kExposureModeManualIso = 2;
// The ISO item's flag that leaves the ISO to AE.
constexpr UINT64 kIsoAuto = 1;
constexpr INT32 kLensOffset20000 = 32767;

void PutU32(BYTE *record, UINT32 offset, UINT32 value)
{
    memcpy(record + offset, &value, sizeof(value));
}

UINT32 GetU32(const BYTE *record, UINT32 offset)
{
    UINT32 value = 0;
    memcpy(&value, record + offset, sizeof(value));
    return value;
}

// The first exposure's sensor exposure (12 bytes of codes, four zero bytes) and its time in 100 ns.
void PutExposure(BYTE *record, const ka_ulo_ae_results &ae)
{
    const ka_ulo_ae_exposure_result &first = ae.exposures[0];
    memset(record + SETTINGS_EXPOSURE, 0, 20);
    if (first.sensor_exposure != nullptr)
        memcpy(record + SETTINGS_EXPOSURE, first.sensor_exposure, 12);
    if (first.exposure != nullptr)
        PutU32(record, SETTINGS_EXPOSURE_TIME, first.exposure->exposure_time * 10);
}

INT16 IsoWord(UINT32 iso)
{
    return static_cast<INT16>(std::min<UINT32>(iso, 32767));
}
} // namespace

// Everything a capture exposure may change, as it was before.
struct CAdvCI3A::CaptureSettings
{
    UINT32 focusMode;
    UINT32 manualLens;
    UINT32 exposureMode;
    UINT64 manualExposureTime;
    INT32 derivedExposure;
    INT32 evSteps;
    UINT64 evStepSize;
    float ev;
    UINT32 iso;
    INT16 manualIso;
    ka_ulo_af_manual lens;
    // The modes as the library inputs had them.
    UINT32 afMode;
    const ka_ulo_af_manual *afManual;
    const int32_t *aeManualTime;
    const int16_t *aeManualIso;
};

void CAdvCI3A::SaveCaptureSettings(CaptureSettings *saved) const
{
    saved->focusMode = m_focusMode;
    saved->manualLens = m_controls.focusPosition;
    saved->exposureMode = m_aeMode;
    saved->manualExposureTime = m_controls.exposureTime;
    saved->derivedExposure = m_manualExposureTime;
    saved->evSteps = m_controls.evValue;
    saved->evStepSize = m_extendedControls[EXT_CONTROL_EV_COMPENSATION].flags;
    saved->ev = m_aeInput.ev_shift;
    saved->iso = m_controls.isoValue;
    saved->manualIso = m_manualIso;
    saved->lens = m_captureLens;
    saved->afMode = m_afInput.af_mode;
    saved->afManual = m_afInput.manual;
    saved->aeManualTime = m_aeInput.manual_exposure_time_us;
    saved->aeManualIso = m_aeInput.manual_iso;
}

void CAdvCI3A::RestoreCaptureSettings(const CaptureSettings &saved)
{
    m_focusMode = saved.focusMode;
    m_controls.focusPosition = saved.manualLens;
    m_aeMode = saved.exposureMode;
    m_controls.exposureTime = saved.manualExposureTime;
    m_manualExposureTime = saved.derivedExposure;
    m_controls.evValue = saved.evSteps;
    m_extendedControls[EXT_CONTROL_EV_COMPENSATION].flags = saved.evStepSize;
    m_aeInput.ev_shift = saved.ev;
    m_controls.isoValue = saved.iso;
    m_manualIso = saved.manualIso;
    m_captureLens = saved.lens;
    m_afInput.af_mode = saved.afMode;
    m_afInput.manual = saved.afManual;
    m_aeInput.manual_exposure_time_us = saved.aeManualTime;
    m_aeInput.manual_iso = saved.aeManualIso;
}

// Focus mode 7 hands focus the manual lens position; leaving it gives focus back its automatic mode (only when the
// capture exposure had taken it).
// The step keeps a deep copy of its AE result: the head it holds then leads into that copy, not into the library's
// result, which the next run overwrites.
void CAdvCI3A::KeepStepExposure(const ka_ulo_ae_results &ae, SensorSettingsStep *step)
{
    ExposureHistoryEntry *copy = step->history;
    const ka_ulo_ae_results head = ae;
    PointEntry(copy, kExposureHistoryExposures);
    CopyAeResult(&head, copy);
    ka_ulo_ae_results &kept = copy->result;
    kept.num_flashes = head.flashes != nullptr && head.num_flashes != 0 ? 1 : 0;
    kept.scene_level = head.scene_level;
    kept.hints = head.hints;
    kept.flicker_mode = head.flicker_mode;
    kept.aperture = nullptr;
    memcpy(kept.reserved, head.reserved, sizeof(kept.reserved));
    step->aeHead = kept;
}

void CAdvCI3A::ApplyCaptureFocusMode()
{
    if (m_focusMode == kFocusModeManual)
    {
        m_captureLens = {};
        m_captureLens.lens_position = static_cast<INT32>(m_controls.focusPosition);
        m_captureLens.kind = kAfManualByLens;
        m_afInput.af_mode = kAfModeManual;
        m_afInput.manual = &m_captureLens;
    }
    else if (m_afInput.manual == &m_captureLens)
    {
        m_afInput.af_mode = kAfModeAutomatic;
        m_afInput.manual = nullptr;
    }
}

// The exposure-mode word's manual bits point the AE input at the manual time and ISO; without them AE chooses.
void CAdvCI3A::ApplyCaptureExposureMode()
{
    m_aeInput.manual_exposure_time_us =
        (m_aeMode & kExposureModeManualTime) != 0 && m_manualExposureTime >= 1 ? &m_manualExposureTime : nullptr;
    m_aeInput.manual_iso = (m_aeMode & kExposureModeManualIso) != 0 && m_manualIso >= 1 ? &m_manualIso : nullptr;
}

bool CAdvCI3A::RunCaptureFocus(INT32 *lens)
{
    ka_ulo_af_result *af = nullptr;
    EnterCriticalSection(&m_mainLock);
    const ka_err e = m_uloHandle != nullptr ? ka_ulo_af_run(m_uloHandle, &m_afInput, &af) : ka_err_argument;
    LeaveCriticalSection(&m_mainLock);
    if (e != ka_err_none || af == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::ApplyCaptureExposure: focus run gave no result (%d)", e);
        return false;
    }
    *lens = af->next_vcm;
    return true;
}

const ka_ulo_ae_results *CAdvCI3A::RunCaptureAe(SensorSettingsStep *step)
{
    ka_ulo_ae_results *ae = nullptr;
    EnterCriticalSection(&m_mainLock);
    const ka_err e = RunAutoExposure(&ae);
    LeaveCriticalSection(&m_mainLock);
    if (e != ka_err_none || ae == nullptr || ae->exposures == nullptr || ae->num_exposures == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::ApplyCaptureExposure: AE run gave no result (%d)", e);
        return nullptr;
    }
    if (step != nullptr)
    {
        step->aeHead = *ae;
        PutExposure(step->record, *ae);
        if (step->history != nullptr)
            KeepStepExposure(*ae, step);
    }
    return ae;
}

// A focus item with a manual lens position switches to focus mode 7 at that position (the module whose focus block
// starts at 20000 counts its positions from 32767).
void CAdvCI3A::ApplyCaptureLens(const CaptureRequestItem &focus)
{
    INT32 position = static_cast<INT32>(focus.value);
    if (IsEqualGUID(m_sensorInfo.moduleId, ORVEX_MODULE_FOCUS_20000))
        position -= kLensOffset20000;
    m_focusMode = kFocusModeManual;
    m_controls.focusPosition = static_cast<UINT32>(position);
    ApplyCaptureFocusMode();
}

// The exposure time (manual with the item's flag, else automatic), the EV and the ISO of the request; true when
// the request carried any of them.
bool CAdvCI3A::ApplyCaptureManualItems(const CaptureRequest &request)
{
    const CaptureRequestItem &time = request.items[CAPTURE_ITEM_EXPOSURE_TIME];
    const CaptureRequestItem &ev = request.items[CAPTURE_ITEM_EV_COMPENSATION];
    const CaptureRequestItem &iso = request.items[CAPTURE_ITEM_ISO];
    if (time.present != 0 && (time.flags & kCaptureItemManual) != 0)
    {
        m_aeMode |= kExposureModeManualTime;
        m_controls.exposureTime = time.value;
        m_manualExposureTime = static_cast<INT32>(std::min<UINT64>(time.value / 10, 0x7FFFFFFF));
    }
    else
        m_aeMode &= ~kExposureModeManualTime;
    if (ev.present != 0)
    {
        const INT32 steps = static_cast<INT32>(ev.value);
        m_controls.evValue = steps;
        m_extendedControls[EXT_CONTROL_EV_COMPENSATION].flags = ev.flags;
        m_aeInput.ev_shift = std::clamp(CaptureEvStops(ev), -kCaptureEvMaxStops, kCaptureEvMaxStops);
    }
    const bool isoRequested = iso.present != 0 && (iso.flags != 0 || iso.value != 0);
    if (isoRequested)
    {
        // The ISO control's own rule: its automatic flag or no value leaves the ISO to AE.
        const bool automatic = (iso.flags & kIsoAuto) != 0 || iso.value == 0;
        m_controls.isoValue = automatic ? 0 : static_cast<UINT32>(std::min<UINT64>(iso.value, 0xFFFFFFFF));
        m_manualIso = automatic ? 0 : IsoWord(m_controls.isoValue);
        if (automatic)
            m_aeMode &= ~kExposureModeManualIso;
        else
            m_aeMode |= kExposureModeManualIso;
    }
    ApplyCaptureExposureMode();
    return time.present != 0 || ev.present != 0 || isoRequested;
}

HRESULT CAdvCI3A::ApplyCaptureExposure(const CaptureRequest *request, SensorSettingsStep *lensOutput,
                                       SensorSettingsStep *aeOutput, BYTE *results, UINT32 runAfAe, UINT32 setLens,
                                       UINT32 applyManual)
{
    CTraceScope scope("CAdvCI3A::ApplyCaptureExposure");
    if (request == nullptr || lensOutput == nullptr || aeOutput == nullptr)
        return E_POINTER;
    CaptureSettings saved = {};
    SaveCaptureSettings(&saved);
    HRESULT hr = S_OK;
    do
    {
        if (runAfAe != 0)
        {
            INT32 lens = 0;
            if (SupportsFocus())
            {
                if (!RunCaptureFocus(&lens))
                {
                    hr = E_POINTER;
                    break;
                }
                PutU32(aeOutput->record, SETTINGS_LENS, static_cast<UINT32>(lens));
            }
            if (RunCaptureAe(aeOutput) == nullptr)
            {
                hr = E_POINTER;
                break;
            }
        }
        if (setLens != 0)
        {
            const CaptureRequestItem &focus = request->items[CAPTURE_ITEM_FOCUS];
            UINT32 lens = GetU32(aeOutput->record, SETTINGS_LENS);
            if (focus.present != 0 && (focus.flags & kCaptureItemManual) != 0)
            {
                ApplyCaptureLens(focus);
                INT32 focused = static_cast<INT32>(m_controls.focusPosition);
                if (SupportsFocus() && !RunCaptureFocus(&focused))
                {
                    hr = E_POINTER;
                    break;
                }
                lens = static_cast<UINT32>(focused);
            }
            PutU32(lensOutput->record, SETTINGS_LENS, lens);
            PutU32(lensOutput->record, SETTINGS_LENS_VALID, 1);
        }
        if (applyManual != 0)
        {
            if (ApplyCaptureManualItems(*request))
            {
                if (RunCaptureAe(lensOutput) == nullptr)
                {
                    hr = E_POINTER;
                    break;
                }
            }
            else
            {
                if (lensOutput != aeOutput)
                {
                    memcpy(lensOutput->record + SETTINGS_EXPOSURE, aeOutput->record + SETTINGS_EXPOSURE, 20);
                    if (lensOutput->history != nullptr && aeOutput->history != nullptr)
                        KeepStepExposure(aeOutput->history->result, lensOutput);
                    else
                        lensOutput->aeHead = aeOutput->aeHead;
                }
            }
            PutU32(lensOutput->record, SETTINGS_EXPOSURE_VALID, 1);
        }
        if (results != nullptr)
        {
            IspSettingsEntry entry = {};
            const UINT32 lens = GetU32(lensOutput->record, SETTINGS_LENS);
            entry.lensPosition =
                lens + (IsEqualGUID(m_sensorInfo.moduleId, ORVEX_MODULE_FOCUS_20000) ? kLensOffset20000 : 0u);
            entry.afState = 3;
            entry.privateControlMode = GetPrivateControlMode();
            entry.exposureMode = m_aeMode;
            entry.aeControlState = m_exposureControlFlags;
            const ka_ulo_ae_results &head = aeOutput->aeHead;
            if (head.exposures != nullptr && head.num_exposures != 0 && head.exposures[0].exposure != nullptr)
                entry.aeResultValue = head.exposures[0].exposure->aperture;
            GetEvCompensationState(&entry.evCompensation, &entry.evStepFlags, &entry.evShift);
            entry.isoSpeed = m_controls.isoValue;
            entry.manualIso =
                m_aeInput.manual_iso != nullptr ? static_cast<UINT32>(*m_aeInput.manual_iso) : kIspManualIsoNone;
            // The step's exposure time, from 100 ns to microseconds.
            entry.exposureTime = GetU32(lensOutput->record, SETTINGS_EXPOSURE_TIME) / 10;
            memset(results, 0, kCaptureResultsSize);
            memcpy(results, reinterpret_cast<const BYTE *>(&entry) + kIsp3AResultsOffset, kIsp3AResultsSize);
        }
    } while (false);

    // The controller's own settings, and the library back on them.
    RestoreCaptureSettings(saved);
    RunCaptureAe(nullptr);
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::ApplyCaptureExposure: lens %u, %u x 100 ns, hr 0x%08X",
              GetU32(lensOutput->record, SETTINGS_LENS), GetU32(lensOutput->record, SETTINGS_EXPOSURE_TIME),
              static_cast<UINT32>(hr));
    return hr;
}

HRESULT CAdvCI3A::SaveExposureSettings(const CaptureRequest *request, SavedExposureSettings *record)
{
    if (request == nullptr || record == nullptr)
        return E_POINTER;
    record->ev = m_aeInput.ev_shift;
    record->manualLens = m_controls.focusPosition;
    record->iso = m_controls.isoValue;
    record->derivedExposure = m_manualExposureTime;
    record->manualExposureTime = static_cast<UINT32>(m_controls.exposureTime);
    record->focusMode = m_focusMode;
    record->exposureMode = m_aeMode;
    const CaptureRequestItem &focus = request->items[CAPTURE_ITEM_FOCUS];
    if (focus.present != 0 && (focus.flags & kCaptureItemManual) != 0)
        ApplyCaptureLens(focus);
    ApplyCaptureManualItems(*request);
    return S_OK;
}

HRESULT CAdvCI3A::RestoreExposureSettings(const SavedExposureSettings *record)
{
    if (record == nullptr)
        return E_POINTER;
    m_aeInput.ev_shift = record->ev;
    m_controls.focusPosition = record->manualLens;
    m_controls.isoValue = record->iso;
    m_manualIso = IsoWord(record->iso);
    m_manualExposureTime = record->derivedExposure;
    m_controls.exposureTime = record->manualExposureTime;
    m_focusMode = record->focusMode;
    m_aeMode = record->exposureMode;
    ApplyCaptureFocusMode();
    ApplyCaptureExposureMode();
    return S_OK;
}
