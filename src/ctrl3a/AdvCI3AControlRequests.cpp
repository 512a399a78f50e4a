// Camera controls that applications set on the driver: the driver queues each accepted request as an 816-byte
// control record and signals the control event; the controller drains the queue and applies each record to its 3A
// state. Values the controller decides itself go back to the driver as records of the same layout (flags 2).
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3ACallbacks.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/AdvCIFeatureTable.h"

#include <cstring>

namespace
{
// Offsets count in bytes from p, which is either the record's start or a block inside it. The
// value word of a region, for example, is read at 0 of the block that starts at record offset 24.
UINT32 U32(const BYTE *p, size_t at)
{
    return ctrl3a::RecordU32(p, at);
}

// Property sets of the driver's private controls. DispatchControlRecord compares them with the
// GUID in the record's first 16 bytes, so both sides must hold the same values. The payload offset
// differs from set to set and is written out in the matching branch.
DEFINE_GUID(kSetPrivateRegion, 0x9D12D198, 0xF86C, 0x4FED, 0xB0, 0x23, 0x5D, 0x87, 0x65, 0x3D, 0xA7, 0x93);
DEFINE_GUID(kSetImageEffect, 0x852903F0, 0xDA0E, 0x4FC0, 0xA6, 0x7D, 0xFC, 0xEA, 0xA2, 0x15, 0x69, 0xD4);
DEFINE_GUID(kSetAePriority, 0x9361CEBA, 0x9F8D, 0x4604, 0x8E, 0x7E, 0x09, 0xF7, 0xC6, 0xA0, 0x6B, 0x40);
DEFINE_GUID(kSetFaceDetection, 0x8F496EB9, 0x4610, 0x4A28, 0xB5, 0xDB, 0x16, 0x1D, 0xA1, 0xD2, 0xC3, 0x70);
DEFINE_GUID(kSetFaceFraming, 0x9600FB67, 0xC794, 0x4119, 0x81, 0x3A, 0xCB, 0xEB, 0xA0, 0x06, 0x36, 0x81);
DEFINE_GUID(kSetSettingsReload, 0xD1DB1514, 0x29A9, 0x4D63, 0x9F, 0x0A, 0x63, 0x0C, 0xC2, 0x41, 0xB0, 0x26);
DEFINE_GUID(kSetUll, 0xBC2851D0, 0xD901, 0x4FE2, 0xA5, 0x7E, 0xBF, 0x93, 0x79, 0x44, 0xFC, 0x78);
DEFINE_GUID(kSetExposurePriority, 0xADA62E29, 0x1982, 0x43B2, 0x88, 0xA5, 0xBC, 0x12, 0x96, 0xEA, 0x87, 0xDC);
DEFINE_GUID(kSetWhiteBalanceMode, 0x0266B350, 0xA255, 0x4F5B, 0x82, 0x4E, 0x3E, 0x4A, 0x41, 0x54, 0x75, 0x27);
DEFINE_GUID(kSetTestExposure, 0x0AE13303, 0x2F81, 0x49DD, 0xA6, 0x87, 0xEB, 0xC8, 0x89, 0x26, 0xAE, 0x36);
DEFINE_GUID(kSetWhiteBalancePoint, 0xD78E145F, 0xBEAC, 0x4C95, 0xA6, 0xA8, 0x33, 0x03, 0x4C, 0x6B, 0x30, 0x15);
DEFINE_GUID(kSetDvsMotion, 0x43964BD3, 0x7716, 0x404E, 0x8B, 0xE1, 0xD2, 0x99, 0xB2, 0x0E, 0x50, 0xFD);
DEFINE_GUID(kSetBracketing, 0x71811F15, 0x9C38, 0x4781, 0x98, 0x2A, 0x79, 0xFF, 0x68, 0x6E, 0x1C, 0x84);
DEFINE_GUID(kSetHdr, 0xDE06D635, 0x05A3, 0x4787, 0x8C, 0xEB, 0x05, 0x85, 0xC3, 0xB9, 0x1C, 0x0D);
DEFINE_GUID(kSetObjectTracking, 0x9325F1BA, 0x39DF, 0x4146, 0xB2, 0x77, 0xC6, 0xD0, 0x81, 0x8A, 0xDC, 0x44);
DEFINE_GUID(kSetSharpnessMode, 0xE8DA76A0, 0x615E, 0x4DAC, 0xA0, 0x37, 0x2A, 0x74, 0xCD, 0x36, 0x95, 0xA6);
// The driver's mode word, the face-control value and the driver's sensor information.
DEFINE_GUID(kSetDriverMode, 0xEA3CC10E, 0x1443, 0x4398, 0x9E, 0xBD, 0x36, 0x73, 0xD9, 0xF9, 0xF1, 0x19);
DEFINE_GUID(kSetFaceControlValue, 0x5C172D3D, 0xF070, 0x4C63, 0xBA, 0x23, 0x2C, 0x49, 0xA9, 0xF7, 0x66, 0xCE);
DEFINE_GUID(kSetSensorInformation, 0x7D921AFF, 0x5B77, 0x42C7, 0x81, 0x2C, 0xD5, 0xFC, 0x64, 0x99, 0x31, 0x01);
// The face-control block starts here, so the mode word read at record offset 44 is at offset 8 of
// the block handed to the extension object.
constexpr size_t kFaceControlBlockAt = 36;

constexpr ULONG kMethodReadControl = 1;
constexpr UINT32 kFlashTimeId = 3;
// Time the region timer is armed for when the locks wait for the region to settle: 4.5 seconds.
constexpr UINT32 kRegionSettleMs = 4500;
// This bit alone does not count as an HDR request: a config word of 8 masks to 0 and clears the
// run, while 9 leaves 1 and prepares the scene.
constexpr UINT32 kHdrOnlyBit3 = 8;
// These option bits lie above the low byte of the region's flags word, which is masked off and
// passed to ApplyRoiRect as the control code.
constexpr UINT32 kRegionLocksAfterSettle = 1u << 30;
constexpr UINT32 kRegionFocus = 1u << 8;
constexpr UINT32 kRegionExposureMetering = 1u << 9;

// Borrowed pointer, null until it is set. The HDR, ULL and motion handlers test it and skip their
// calls without it.
const AdvCIControlRequestOps *g_controlRequestOps = nullptr;

// Copied byte by byte because the record is a plain byte array with no promise of 8-byte
// alignment.
UINT64 U64(const BYTE *p, size_t at)
{
    UINT64 v = 0;
    std::memcpy(&v, p + at, sizeof(v));
    return v;
}

void Put32(BYTE *p, size_t at, UINT32 v)
{
    std::memcpy(p + at, &v, sizeof(v));
}

// A record of the property set and id, flags 2 (set), the rest zero.
void BuildRecord(BYTE record[kControlRecordBytes], REFGUID set, UINT32 id)
{
    // Cleared first, so the fields a sender does not fill reach the driver as zero and not as
    // stack contents.
    std::memset(record, 0, kControlRecordBytes);
    // The header has the KSPROPERTY layout: 16 bytes of GUID, the id at 16 and the flags at 20.
    // Payload therefore starts at 24 at the earliest.
    std::memcpy(record, &set, sizeof(GUID));
    Put32(record, 16, id);
    Put32(record, 20, KSPROPERTY_TYPE_SET);
}

} // namespace

// Keeps the pointer and copies nothing, so the table must outlive the handlers that use it.
void SetAdvCIControlRequestOps(const AdvCIControlRequestOps *ops)
{
    g_controlRequestOps = ops;
}

const AdvCIControlRequestOps *GetAdvCIControlRequestOps()
{
    return g_controlRequestOps;
}

// Reads and applies records until the queue read fails, a read comes back short, or a dispatch
// asks to stop. Several records can wait behind one signal, so taking a single record per call
// would leave the others queued.
void CAdvCI3A::OnControlEvent()
{
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnControlEvent +");
    BYTE record[kControlRecordBytes];
    for (;;)
    {
        // Cleared on every pass, so bytes of the previous record cannot show through in the next
        // one.
        std::memset(record, 0, sizeof(record));
        KSMETHOD method = {};
        method.Set = KSMETHODSETID_OrvexQueues;
        method.Id = kMethodReadControl;
        method.Flags = KSMETHOD_TYPE_SEND;
        ULONG returned = 0;
        // A failed read is the ordinary end of the drain and is not traced as an error.
        if (FAILED(KsMethodChecked(&method, sizeof(method), record, sizeof(record), &returned)))
            break;
        // The handlers read at fixed offsets up to the record's end, so a partial record is
        // dropped instead of dispatched. Zero bytes end the loop silently; any other short length
        // is traced.
        if (returned < kControlRecordBytes)
        {
            if (returned != 0)
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::OnControlEvent: short record of %u bytes",
                          static_cast<unsigned>(returned));
            break;
        }
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::OnControlEvent: set %08x id %u flags %u value %u %u", U32(record, 0),
                  U32(record, 16), U32(record, 20), U32(record, 24), U32(record, 28));
        // The record is counted even when its handler returns false. False ends this drain and
        // leaves whatever follows in the queue.
        const bool more = DispatchControlRecord(record);
        ++m_cameraControls.records;
        if (!more)
            break;
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnControlEvent -");
}

// Chooses the handler by property set, and by id where a set has several controls, then passes it
// the part of the record it needs. The record must be complete, since offsets up to 811 are read.
// Some branches take the main lock here, others leave locking to the method they call. A set or id
// that matches nothing is ignored and returns true; the sensor-information branch alone returns
// its handler's own result.
bool CAdvCI3A::DispatchControlRecord(const BYTE *record)
{
    GUID set;
    std::memcpy(&set, record, sizeof(set));
    const UINT32 id = U32(record, 16);
    CameraControlFields &c = m_cameraControls;
    if (set == PROPSETID_VIDCAP_VIDEOPROCAMP)
        SetVideoProcAmp(record);
    else if (set == PROPSETID_VIDCAP_CAMERACONTROL)
    {
        // Copied into a real structure so that the handler gets an aligned object rather than a
        // cast of the byte buffer.
        KSPROPERTY_CAMERACONTROL_S control;
        std::memcpy(&control, record, sizeof(control));
        ApplyCameraControl(&control);
    }
    else if (set == PROPSETID_VIDCAP_VIDEOCONTROL)
    {
        // The video control's mode: the driver's still-capture trigger, taken as the transform's trigger is.
        if (id == KSPROPERTY_VIDEOCONTROL_MODE)
        {
            StillTriggerRequest request;
            std::memcpy(&request.header, record, sizeof(request.header));
            request.stream = U32(record, 24);
            request.mode = static_cast<INT32>(U32(record, 28));
            TriggerStillCapture(&request);
        }
    }
    else if (set == KSPROPERTYSETID_ExtendedCameraControl)
    {
        const UINT64 flags = U64(record, 32);
        switch (id)
        {
        case 8: { // torch
            // Bit 2 releases the torch to the still path, except while video records.
            ScopedCriticalSection lock(&m_mainLock);
            // Flags 1 turns the torch on (state 1), 2 does so as well and takes the power from
            // offset 40, and 0 turns it off (state 2). Flags 4 gives state 0 with the torch off,
            // unless the capture mode is 2, where the record changes nothing.
            if ((flags & 4) == 0)
            {
                m_torchState = (flags & 3) != 0 ? 1 : 2;
                SetTorchMode(m_torchState == 1 ? 1 : 0);
                if ((flags & 2) != 0)
                    m_torchPower[0] = U32(record, 40);
            }
            else if (m_captureMode != 2)
            {
                m_torchState = 0;
                SetTorchMode(0);
            }
            break;
        }
        case 9: { // flash
            ScopedCriticalSection lock(&m_mainLock);
            SetFlashMode(flags);
            break;
        }
        case 16: // EV compensation
            ApplyEvCompensation(record + 24);
            break;
        case 19: {
            ScopedCriticalSection lock(&m_mainLock);
            c.focusPriority = U32(record, 32);
            break;
        }
        case 28: // variable frame rate: a fixed frame duration while it is off
            SetVariableFrameRate(flags);
            break;
        // Hands the face block over with a last argument of 1, where ApplyFaceDetectionRecord
        // passes 0.
        case 29: {
            // The extension object's setters run outside the main lock.
            if (const AdvCIExtControlOps *ops = ExtControlOps())
                (void)ops->updateFaceControl(m_ownerUnknown, record + kFaceControlBlockAt, 1);
            ScopedCriticalSection lock(&m_mainLock);
            // Any non-zero word switches detection on here, whereas ApplyFaceDetectionRecord looks
            // at bit 0 alone: a word of 2 means on here and off there.
            SetFaceDetectionMode(U32(record, 44) != 0);
            break;
        }
        default:
            break;
        }
    }
    else if (set == kSetPrivateRegion)
        ApplyPrivateRegion(record + 24);
    else if (set == kSetImageEffect)
        SetImageEffect(U32(record, 24));
    else if (set == kSetAePriority)
        SetAePriorityMode(U32(record, 28));
    else if (set == kSetFaceDetection)
        ApplyFaceDetectionRecord(record);
    else if (set == kSetDriverMode)
    {
        // The driver's own change of its mode word; the extension object keeps it and sends nothing back.
        if (const AdvCIExtControlOps *ops = ExtControlOps())
            (void)ops->setModeFromDriver(m_ownerUnknown, static_cast<UINT32>(U64(record, 32)));
    }
    else if (set == kSetFaceControlValue)
    {
        if (const AdvCIExtControlOps *ops = ExtControlOps())
            (void)ops->setFaceControlValue(m_ownerUnknown, U32(record, 568));
    }
    else if (set == kSetSensorInformation && id == 0)
        return ApplyDriverSensorInformation();
    else if (set == kSetFaceFraming)
        c.faceFramingMode = U32(record, 572) != 0 ? 2 : 1;
    else if (set == kSetObjectTracking)
        SetObjectTracking(record + 500);
    else if (set == kSetSettingsReload)
    {
        // Bit 2 of the word must be set; without it the record has no effect.
        if ((U32(record, 636) & 4) != 0)
            ReloadSettings();
    }
    else if (set == kSetDvsMotion)
        SetDvsMotionMode(U64(record, 24));
    else if (set == kSetBracketing)
    {
        // The settings are stored whatever their mode word says; a mode of 1 also prepares the
        // scene as an HDR request does.
        std::memcpy(c.bracketing, record + 576, sizeof(c.bracketing));
        c.bracketingWords[0] = U64(record, 592);
        c.bracketingWords[1] = U64(record, 600);
        if (U32(record, 576) == 1)
            PrepareSceneForHdr();
    }
    else if (set == kSetHdr)
    {
        // Without an HDR object or the operations table the record is dropped and hdrFlags keeps
        // its former value.
        const AdvCIControlRequestOps *ops = GetAdvCIControlRequestOps();
        if (m_hdr != nullptr && ops != nullptr)
        {
            const UINT32 config[4] = {U32(record, 604), U32(record, 608), U32(record, 612), U32(record, 616)};
            ops->hdrSetConfig(m_hdr, config);
            c.hdrFlags = config[0];
            // The config is handed over before the scene changes. With no bit but bit 3 set, the
            // run is cleared and the scene is left alone.
            if ((config[0] & ~kHdrOnlyBit3) != 0)
                PrepareSceneForHdr();
            else
                m_hdrRun = 0;
        }
    }
    else if (set == kSetUll)
    {
        // The mode is kept even when there is no ULL object to configure.
        m_ullMode = U32(record, 620);
        const AdvCIControlRequestOps *ops = GetAdvCIControlRequestOps();
        if (m_ull != nullptr && ops != nullptr)
            ops->ullSetConfig(m_ull, m_ullMode, GetTuningBlob());
    }
    else if (set == kSetExposurePriority)
        SetExposurePriority(record + 656);
    else if (set == kSetWhiteBalanceMode)
    {
        WhiteBalanceModeRequest request = {U32(record, 692), U32(record, 696)};
        SetWhiteBalanceMode(&request);
    }
    else if (set == kSetTestExposure)
        SetTestExposure(U32(record, 720));
    else if (set == kSetWhiteBalancePoint)
    {
        const UINT32 point[4] = {U32(record, 724), U32(record, 728), U32(record, 732), U32(record, 736)};
        SetWhiteBalancePoint(point);
    }
    else if (set == KSPROPSETID_OrvexFlash && id == kFlashTimeId)
    {
        // A ring of the last three flash times: the index runs 0, 1, 2, 0, so a fourth time
        // overwrites the first.
        m_flashTimestamps[m_flashTimestampIndex % 3] = U64(record, 24);
        m_flashTimestampIndex = (m_flashTimestampIndex + 1) % 3;
    }
    else if (set == kSetSharpnessMode)
    {
        ScopedCriticalSection lock(&m_mainLock);
        const UINT32 mode = U32(record, 808);
        // Mode 0 gives {0, 0}, mode 2 gives {2, 176}, and any other mode, such as 1, gives {2, 0}.
        c.sharpnessMode[0] = mode == 0 ? 0 : 2;
        c.sharpnessMode[1] = mode == 2 ? 176 : 0;
    }
    return true;
}

// Starting just raises the flag; the work is in stopping, which undoes what a tracked object may
// have set. The word at block offset 8 tells the two apart.
void CAdvCI3A::SetObjectTracking(const BYTE *block)
{
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnControlEvent: object tracking %u %u", U32(block, 0), U32(block, 8));
    // Called before the lock is taken, as the other extension-object calls are.
    if (const AdvCIExtControlOps *ops = ExtControlOps())
        (void)ops->setObjectTrackingRequest(m_ownerUnknown, block);
    ScopedCriticalSection lock(&m_mainLock);
    CameraControlFields &c = m_cameraControls;
    if (U32(block, 8) != 0)
    {
        c.objectTracking = 1;
        return;
    }
    // Tracking ends: metering, the focus window and the focus mode go back to what they were.
    c.objectTracking = 0;
    if (m_uloRunEnabled[1] == 0)
        SetAeMeteringMode(0);
    std::memset(c.afRegion, 0, sizeof(c.afRegion));
    // The mode to return to is the one ApplyPrivateRegion saved before it switched focus to mode
    // 4.
    if (m_focusAvailable != 0)
        SetAfMode(m_focusModeBeforeRegion);
    // The AE input holds pointers, so clearing them is what takes the point and the window out of
    // it.
    m_aeInput.exposure_coordinate = nullptr;
    m_aeInput.exposure_window = nullptr;
}

// Puts the scene and flash into a neutral state for HDR and for bracketing mode 1. The flicker
// mode is read before the scene change and written back after it, so whatever the scene does to it
// does not last; reading it later could pick up the scene's value.
void CAdvCI3A::PrepareSceneForHdr()
{
    UINT32 flicker = 0;
    GetPowerLineFrequency(&flicker);
    SetSceneModeCode(0);
    SetPowerLineFrequency(flicker);
    SetFlashControlMode(1);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnControlEvent: scene 0, flicker mode %u, flash off", flicker);
}

// The block goes to the extension object first, outside the main lock; the controller's own mode
// follows under the lock, from bit 0 of the word at 44.
void CAdvCI3A::ApplyFaceDetectionRecord(const BYTE *record)
{
    if (const AdvCIExtControlOps *ops = ExtControlOps())
        (void)ops->updateFaceControl(m_ownerUnknown, record + kFaceControlBlockAt, 0);
    ScopedCriticalSection lock(&m_mainLock);
    SetFaceDetectionMode((U32(record, 44) & 1) != 0);
}

// Either word is enough to suppress the reports. Both are read under one lock, so a change to the
// pair is not seen half done.
bool CAdvCI3A::AreFaceReportsSuppressed()
{
    ScopedCriticalSection lock(&m_mainLock);
    return m_faceReportSuppressed[0] != 0 || m_faceReportSuppressed[1] != 0;
}

// The two words are independent: clearing one leaves reports suppressed while the other is set. An
// index above 1 is ignored.
void CAdvCI3A::SetFaceReportSuppressed(UINT32 word, UINT32 value)
{
    ScopedCriticalSection lock(&m_mainLock);
    if (word < 2)
        m_faceReportSuppressed[word] = value;
}

// Takes no lock itself; its callers here hold the main lock. The mode is 2 for on and 1 for off.
// Switching off also clears both suppression words, so an old suppression does not carry over into
// the next time detection is on.
void CAdvCI3A::SetFaceDetectionMode(bool on)
{
    m_facePriorityMode = on ? 2 : 1;
    if (!on)
        m_faceReportSuppressed[0] = m_faceReportSuppressed[1] = 0;
    const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
    // The IR companion gets the same mode word; with no companion or no feature table this step is
    // skipped.
    if (m_irCompanion != nullptr && features != nullptr)
        features->setIRWord(m_irCompanion, IR_WORD_FACE_PRIORITY_MODE, m_facePriorityMode);
}

HRESULT CAdvCI3A::SendCameraControlEcho(UINT32 id, INT32 value, UINT32 flags)
{
    BYTE record[kControlRecordBytes];
    BuildRecord(record, PROPSETID_VIDCAP_CAMERACONTROL, id);
    // The cast keeps the bits, so a negative log2 exposure survives: -5 travels as 0xFFFFFFFB.
    // Value and flags sit at 24 and 28, where incoming camera-amp records carry theirs.
    Put32(record, 24, static_cast<UINT32>(value));
    Put32(record, 28, flags);
    const HRESULT hr = SendControlRecord(record);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SendControlRecord: camera control %u value %d flags %u 0x%08x", id, value,
              flags, static_cast<unsigned>(hr));
    return hr;
}

HRESULT CAdvCI3A::SendFaceAuthMode(UINT32 mode)
{
    BYTE record[kControlRecordBytes];
    BuildRecord(record, KSPROPERTYSETID_ExtendedCameraControl, 35);
    // The mode travels in the record's last word, bytes 812 to 815, and not at the start of the
    // payload.
    Put32(record, 812, mode);
    const HRESULT hr = SendControlRecord(record);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SendFaceAuthMode: mode %u 0x%08x", mode, static_cast<unsigned>(hr));
    return hr;
}

// Applies one video-amp property under the main lock. The flags follow the kernel-streaming
// convention, 1 for automatic and 2 for manual.
void CAdvCI3A::SetVideoProcAmp(const BYTE *record)
{
    if (record == nullptr)
        return;
    ScopedCriticalSection lock(&m_mainLock);
    CameraControlFields &c = m_cameraControls;
    const UINT32 id = U32(record, 16);
    const UINT32 value = U32(record, 24);
    const UINT32 flags = U32(record, 28);
    // Brightness, contrast, hue, saturation and sharpness keep just this low byte, so a value of
    // 300 would be stored as 44.
    const BYTE low = static_cast<BYTE>(value);
    switch (id)
    {
    case 0: // brightness
    case 9: // gain
        // Gain and brightness share one slot, so the later of the two wins. Camera kind 7 records
        // the value but leaves the adjustment as it was.
        c.brightness = low;
        if (m_cameraKind != 7)
            c.adjustments[0] = low;
        break;
    case 1: // contrast, hue, saturation
    case 2:
    case 3:
        // The id doubles as the index: slots 1 to 3 are contrast, hue and saturation, slot 0 being
        // brightness.
        c.adjustments[id] = low;
        break;
    case 4:
        c.sharpness = low;
        break;
    case 5: // gamma
        // Automatic drops the override and passes the present exponent along unchanged. Otherwise
        // the value is in hundredths: 220 becomes 2.2.
        if (flags == 1)
            SetToneCurveOverride(0, m_toneCurveExponent);
        else
            SetToneCurveOverride(1, static_cast<float>(value) / 100.0f);
        break;
    case 6: // colour enable
        // The Locked form is used because the main lock is already held. Zero, colour off, selects
        // effect 3; anything else selects effect 0.
        SetImageEffectLocked(value != 0 ? 0 : 3);
        break;
    case 7: // white balance
        if (flags == 1)
        {
            SetUloAwbMode(0);
            m_ifState.whiteBalanceMode = 0;
        }
        else
        {
            SetUloAwbMode(5);
            m_ifState.whiteBalanceMode = 5;
            // Both ends of the range get the same temperature, which pins white balance to it. The
            // AWB input keeps a pointer to this member array, so later writes to the array reach
            // it too.
            m_manualCct[0] = m_manualCct[1] = value;
            m_awbInput.manual_cct_range = m_manualCct;
            StoreWhiteBalanceBlock(flags == 2 ? 2 : 0, flags == 2 ? 1 : 0, value);
        }
        break;
    case 8: // backlight compensation
        m_aeInput.priority_mode = value != 0 ? 2 : 0;
        break;
    case 13: // power-line frequency
        // Automatic gives 3. Manual values 0 to 2 pass through, and anything larger is also taken
        // as 3.
        m_aeInput.flicker_mode = flags == 1 ? 3 : (value <= 2 ? value : 3);
        break;
    case 10: // digital multiplier
        SetZoomLevel(static_cast<INT32>(value));
        break;
    default: // 11, 12 and others are not ours
        break;
    }
}

// Looks the request up in a table and sets the library mode, the controls' mode and the stored
// control block together. While the white-balance lock is set the request is dropped without a
// trace.
void CAdvCI3A::SetWhiteBalanceMode(const WhiteBalanceModeRequest *request)
{
    CameraControlFields &c = m_cameraControls;
    if (request == nullptr || c.whiteBalanceLock != 0)
        return;
    // Per request mode: library AWB mode, controls' mode, block flags (0: block unchanged) and preset.
    struct Row
    {
        UINT32 awb;
        UINT32 mode;
        UINT32 flags;
        UINT32 preset;
    };
    // Request 5, for example, sets library mode 1 and controls' mode 2, and stores the block as
    // (2, 2, 2). The first two columns pair up as in SetUloAwbMode's table, so a change to one
    // table must be made in the other.
    static const Row kRows[15] = {
        {0, 0, 0, 0}, {0, 0, 1, 0},   {8, 5, 2, 0},   {0, 0, 0, 0}, {2, 4, 2, 1},
        {1, 2, 2, 2}, {12, 7, 2, 3},  {4, 3, 2, 4},   {5, 1, 2, 5}, {11, 6, 2, 6},
        {6, 8, 0, 0}, {14, 13, 0, 0}, {13, 12, 0, 0}, {3, 9, 2, 1}, {7, 10, 1, 0},
    };
    const UINT32 mode = request->mode;
    // Rows 0 and 3 are fillers that keep the index equal to the request mode; above 14 the table
    // ends.
    if (mode == 0 || mode == 3 || mode > 14)
        return;
    ScopedCriticalSection lock(&m_mainLock);
    m_awbCopySwitch = 1;
    const Row &row = kRows[mode];
    m_awbMode = row.awb;
    m_ifState.whiteBalanceMode = row.mode;
    // Mode 2 carries a temperature instead of a preset, so the block's second argument is 1 here
    // and 2 for the presets.
    if (mode == 2)
    {
        StoreWhiteBalanceBlock(2, 1, request->temperature);
        m_manualCct[0] = m_manualCct[1] = request->temperature;
        m_awbInput.manual_cct_range = m_manualCct;
    }
    else if (row.flags != 0)
    {
        StoreWhiteBalanceBlock(row.flags, 2, row.preset);
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetWhiteBalanceMode: %u awb %u", mode, m_awbMode);
}

// Sets AE mode, exposure time, gain and ISO from one request, then stores the result and reports
// it to the driver. The offsets count from record offset 656. An exposure lock, which a region can
// set, makes the whole request a no-op.
void CAdvCI3A::SetExposurePriority(const BYTE *request)
{
    CameraControlFields &c = m_cameraControls;
    if (request == nullptr || c.exposureLock != 0)
        return;
    const UINT32 mode = U32(request, 0);
    const UINT32 value = U32(request, 4);
    const INT32 iso = static_cast<INT32>(U32(request, 8));
    float gain = 0.0f;
    std::memcpy(&gain, request + 28, sizeof(gain));
    const UINT32 microseconds = U32(request, 32);
    ScopedCriticalSection lock(&m_mainLock);
    // Modes 1 and 2 both run operation 0; what sets mode 2 apart is the manual exposure pointer
    // filled in below. Modes 4, 5 and 6 become AE modes 4, 5 and 6 with operations 1, 2 and 3, the
    // same pairs as in ApplyAeMode.
    static const UINT32 kAeMode[7] = {0, 0, 1, 0, 4, 5, 6};
    static const UINT32 kOperation[7] = {0, 0, 0, 0, 1, 2, 3};
    if (mode == 0 || mode == 3 || mode > 6)
        return;
    m_controlState.aeMode = kAeMode[mode];
    m_aeInput.operation_mode = kOperation[mode];
    // Cleared before anything is chosen, so a manual time, ISO or gain from an earlier request
    // does not survive into this one.
    m_aeInput.manual_exposure_time_us = nullptr;
    m_aeInput.manual_iso = nullptr;
    m_aeInput.manual_analog_gain = nullptr;
    if (mode == 2)
    {
        // The microseconds word says how to read the value. Non-zero, it is a time in
        // microseconds: 10000 is stored as 100000 units of 100 ns. Zero, it is log2 seconds: -5 is
        // 1/32 s, which rounds to 315000 units, or 31500 microseconds.
        if (microseconds != 0)
        {
            m_manualExposureTime = static_cast<INT32>(value);
            m_ifState.exposure100ns = value * 10;
        }
        else
        {
            const UINT32 t = ConvertKsExposureTo100ns(static_cast<INT32>(value));
            m_ifState.exposure100ns = t;
            m_manualExposureTime = static_cast<INT32>(t / 10);
        }
        // A gain of zero or below is not applied and leaves the gain pointer null.
        if (gain > 0.0f)
        {
            c.analogGain = gain;
            m_aeInput.manual_analog_gain = &c.analogGain;
        }
        // The AE input points at the member, not at a local, because it is read after this method
        // has returned.
        m_aeInput.manual_exposure_time_us = &m_manualExposureTime;
        c.exposureMode = 2;
    }
    UINT64 converted = 0;
    // ISO 1 means automatic and needs no lookup; the ISO pointer stays null from the clearing
    // above.
    if (iso == 1)
        c.manualIsoWord = 0;
    else if (SUCCEEDED(ConvertIsoPreset(static_cast<UINT32>(iso), &converted, 1)))
    {
        m_manualIso = static_cast<INT16>(converted);
        m_aeInput.manual_iso = &m_manualIso;
        c.manualIsoWord = 1;
    }
    else
    {
        // An ISO of no preset would fix the sensitivity at nothing: it stays automatic.
        c.manualIsoWord = 0;
    }
    // A variant may fix the ISO of a manual exposure itself (the live-tuning controller's manual ISO).
    SetISOForManualExposure(request, static_cast<UINT32>(iso),
                            reinterpret_cast<BYTE *>(&ControlBlock(EXT_CONTROL_ISO)));
    if (MeasuresExposureAtOnce())
        RunExposureMeasurement();
    // The block marks mode 2 alone as manual, while the echo marks any non-zero AE mode so:
    // request mode 4 stores 1 here and sends 2.
    StoreExposureBlock(mode == 2 ? 2 : 1, m_ifState.exposure100ns);
    SendCameraControlEcho(KSPROPERTY_CAMERACONTROL_EXPOSURE, m_ifState.exposureValue,
                          m_controlState.aeMode != 0 ? 2 : 1);
    StoreIsoBlock(static_cast<UINT32>(iso), static_cast<UINT32>(m_manualIso));
    // Comes last, when the AE input has its final mode and pointers.
    SyncIrAeInput();
}

// Values above 2 are ignored. Backlight compensation writes the same word as 0 or 2, so the later
// of the two controls decides.
void CAdvCI3A::SetAePriorityMode(UINT32 mode)
{
    ScopedCriticalSection lock(&m_mainLock);
    if (mode <= 2)
        m_aeInput.priority_mode = mode;
}

void CAdvCI3A::SetImageEffect(UINT32 code)
{
    ScopedCriticalSection lock(&m_mainLock);
    SetImageEffectLocked(code);
}

void CAdvCI3A::SetDvsMotionMode(UINT64 mode)
{
    CameraControlFields &c = m_cameraControls;
    const AdvCIControlRequestOps *ops = GetAdvCIControlRequestOps();
    if (mode != 0 && m_hidSensorService != nullptr && ops != nullptr)
    {
        const UINT32 kind = m_hidSensorKind;
        // Sensor kinds 1, 2 and 16 map to sensors 1, 2 and 0; 3 stands for no sensor to create. A
        // failed creation is traced and the mode is still taken.
        const UINT32 sensor = kind == 1 ? 1 : (kind == 2 ? 2 : (kind == 16 ? 0 : 3));
        if (sensor != 3 && FAILED(ops->createHidSensor(m_hidSensorService, sensor)))
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::SetDvsMotionMode: motion sensor %u not created", sensor);
    }
    c.dvsMotionMode = mode;
    // Use cases 2 and 5 have their DVS stream marked as changed after the new mode is stored, so
    // whoever reacts to the mark finds the new value.
    if (m_useCaseMode[0] == 2 || m_useCaseMode[0] == 5)
        MarkDvsStreamChanged(0);
    c.motionActive = mode != 0 ? 1 : 0;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetDvsMotionMode: %llu", static_cast<unsigned long long>(mode));
}

// The caller must hold the main lock. The code is recorded before the table judges it, so
// imageEffect can name an effect that the ISP input does not carry.
void CAdvCI3A::SetImageEffectLocked(UINT32 code)
{
    m_cameraControls.imageEffect = code;
    // The effect reaches the ISP through the image-effect flags of its input; a code outside the table changes
    // nothing there.
    const HRESULT hr = ApplyImageEffectFlags(&m_ispInput, code);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetImageEffect: %u 0x%08x", code, static_cast<unsigned>(hr));
}

// Value 0 sets the exposure side, 1 the white-balance side, and others do nothing. The numbers
// agree with the mode tables: operation 4 belongs to AE mode 7, and library mode 10 to
// white-balance mode 11.
void CAdvCI3A::SetTestExposure(UINT32 value)
{
    ScopedCriticalSection lock(&m_mainLock);
    if (value == 0)
    {
        m_aeInput.operation_mode = 4;
        m_aeInput.manual_exposure_time_us = nullptr;
        m_aeInput.manual_iso = nullptr;
        m_controlState.aeMode = 7;
        StoreExposureBlock(1, 0);
        SendCameraControlEcho(KSPROPERTY_CAMERACONTROL_EXPOSURE, m_ifState.exposureValue, 1);
        StoreIsoBlock(1, 0);
    }
    else if (value == 1)
    {
        m_awbMode = 10;
        m_ifState.whiteBalanceMode = 11;
        StoreWhiteBalanceBlock(1, 0, 0);
    }
}

// Takes a region of interest with its locks and options. Words 0 to 3 are the rectangle, 4 the
// focus lock, 5 the exposure lock and 7 the flags; word 6 is just kept with the last region. A
// pending capture, an all-zero rectangle and an unusable one each end early, after notifying, so a
// requester is not left waiting.
void CAdvCI3A::ApplyPrivateRegion(const BYTE *block)
{
    ScopedCriticalSection lock(&m_mainLock);
    CameraControlFields &c = m_cameraControls;
    UINT32 words[8] = {};
    for (UINT32 i = 0; i < 8; ++i)
        words[i] = U32(block, 4 * i);
    const UINT32 *rect = words;
    const UINT32 focusLock = words[4];
    const UINT32 exposureLock = words[5];
    const UINT32 flags = words[7];
    // The region is dropped, not postponed: nothing of the state below has been touched yet.
    if (m_capturePending != 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnControlEvent: region while a still capture is pending");
        NotifyRegion();
        return;
    }
    // Settle and focus results of the previous region are cleared first, so they cannot be taken
    // for this one's. Focus is requested just where the camera has it.
    m_regionFocusDone = 0;
    m_settlePending = 0;
    m_afRequest = m_focusAvailable;
    m_still.runRequest = 1;
    if (rect[0] == 0 && rect[1] == 0 && rect[2] == 0 && rect[3] == 0)
    {
        // The regions go as a region reset takes them: metering, the exposure lock and focus as before the region.
        ResetRegions();
        m_regionValid = 0;
        std::memset(c.aePoint, 0, sizeof(c.aePoint));
        std::memset(c.afRegion, 0, sizeof(c.afRegion));
        m_aeInput.exposure_coordinate = nullptr;
        // The cleared region is kept as the last one; its extra words mean nothing without a rectangle.
        std::memcpy(c.lastRegion, words, sizeof(UINT32) * 8);
        std::memset(c.lastRegion + 4, 0, sizeof(UINT32) * 4);
        std::memset(c.regionPixels, 0, sizeof(c.regionPixels));
        NotifyRegion();
        return;
    }
    // Locks of the previous region go before the new rectangle is tried, so they stay released
    // even if it proves unusable. Clearing exposureLock also lets SetExposurePriority work again.
    m_aeRegionLock = 0;
    c.focusLockOnSettle = 0;
    c.exposureLock = 0;
    c.focusLock = 0;
    INT32 pixels[4] = {};
    // The flags word's low byte names the control (12 exposure, 13 focus); bits 8, 9 and 30 are its options.
    if (ApplyRoiRect(rect, pixels, flags & 0xFF) == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::OnControlEvent: region {%d, %d, %d, %d} unusable", pixels[0], pixels[1],
                  pixels[2], pixels[3]);
        NotifyRegion();
        return;
    }
    if ((flags & kRegionLocksAfterSettle) != 0)
    {
        // The locks follow once the region settles.
        if (focusLock != 0)
            c.focusLockOnSettle = 1;
        if (exposureLock != 0)
        {
            m_aeRegionLock = 1;
            m_settleRequested = 1;
        }
        // regionActive still describes the previous region here. If one was active the notice goes
        // out at once; for a first region the timer is armed instead.
        if (c.regionActive != 0)
            NotifyRegion();
        else if (m_timerCallback != nullptr)
            m_timerCallback->ArmTimer2(kRegionSettleMs);
    }
    else
    {
        NotifyRegion();
        if (focusLock != 0)
        {
            c.focusLock = 1;
            m_afLockRequested = 1;
            // The flag records the lock for the handlers here, and this call carries it out. The
            // notice has already been sent by then.
            SetAfLock(1);
        }
        if (exposureLock != 0)
        {
            c.exposureLock = 1;
            SetAeLock(1);
        }
    }
    if (m_focusAvailable != 0 && (flags & kRegionFocus) != 0)
    {
        // In mode 4 already, the saved mode is left alone. Saving again would store 4 itself, and
        // the end of object tracking would then have no earlier mode to return to.
        if (m_afMode != 4)
        {
            m_focusModeBeforeRegion = m_afMode;
            ApplyAfMode(4, 1);
        }
        StartRegionFocus(&m_sequencer);
    }
    if ((flags & kRegionExposureMetering) != 0 && m_uloRunEnabled[1] != 0)
    {
        SetAeMeteringMode(1);
        // Points at the member array, so the point stays valid after this method returns; the
        // all-zero region clears both the array and this pointer.
        m_aeInput.exposure_coordinate = c.aePoint;
    }
    // Recorded last, so the checks above see the previous region's state, and a rejected rectangle
    // does not replace the last good one.
    c.regionActive = 1;
    std::memcpy(c.lastRegion, words, sizeof(c.lastRegion));
    std::memcpy(c.regionPixels, pixels, sizeof(c.regionPixels));
}
