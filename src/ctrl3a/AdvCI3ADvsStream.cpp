// Stabilisation per stream kind (geometry, rolling-shutter timing, the per-frame run or reset) and the exposure
// brackets of multi-frame stills (computed ahead with AE, sent one by one, applied to the parameter adaptor).
#include "ctrl3a/AdvCI3A.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
// Null until SetAdvCIDvsOps is called. The methods below test it and still keep their own state up
// to date without it.
const AdvCIDvsOps *g_dvsOps = nullptr;

// Modules whose sensors have no rolling shutter to correct.
DEFINE_GUID(kModuleGlobalShutterA, 0x53BBBF18, 0x2914, 0x4485, 0x81, 0x52, 0x12, 0x26, 0xC1, 0xE7, 0xD0, 0xBC);
DEFINE_GUID(kModuleGlobalShutterB, 0xDC65E111, 0x332F, 0x4782, 0xB0, 0x09, 0x08, 0x54, 0x9E, 0x68, 0xF7, 0x4E);
// Property number in the driver's private set, answered with a double; RunDvsForStream reads it
// and keeps it in m_clockFrequency.
constexpr ULONG kDriverPrivateClockFrequency = 15;

// The use cases in which stabilisation really runs; RunDvsForStream turns a run in another one
// into a reset.
bool IsVideoUseCase(UINT32 useCase)
{
    return useCase == 2 || useCase == 5;
}
} // namespace

// Stores the pointer, not a copy, so the table has to outlive its use here; null detaches it.
void SetAdvCIDvsOps(const AdvCIDvsOps *ops)
{
    g_dvsOps = ops;
}

const AdvCIDvsOps *GetAdvCIDvsOps()
{
    return g_dvsOps;
}

// Gives the kernel set's record for a stream kind, or null when the kind is out of range or a
// dimension is zero or negative. Callers may therefore cast the sizes to unsigned without a check.
const ka_isp_vyr_resolution_info *CAdvCI3A::GetDvsResolution(const CKernelSet *kernelSet, UINT32 kind) const
{
    if (kernelSet == nullptr || kind >= kDvsStreamKinds)
        return nullptr;
    const ka_isp_vyr_resolution_info &info = kernelSet->GetResolutionRecord(static_cast<int32_t>(kind));
    if (info.input_width <= 0 || info.input_height <= 0 || info.output_width <= 0 || info.output_height <= 0)
        return nullptr;
    return &info;
}

// Rebuilds m_dvsConfiguration for one stream kind from the current configuration words and the
// sensor descriptor, then hands it to the stabiliser. The record is filled even when no stabiliser
// exists, because RunDvsForStream takes the crop and scaled height from here for its time window.
HRESULT CAdvCI3A::SetDvsStreamGeometry(UINT32 kind, const UINT32 inputSize[2], const UINT32 outputSize[2],
                                       UINT32 stabilise, const UINT32 window[4])
{
    if (kind >= kDvsStreamKinds)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetDvsStreamGeometry: stream kind %u has no stabilisation", kind);
        return S_OK;
    }
    if (inputSize == nullptr || outputSize == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_dvsLock);
    // A size of zero returns before the record is cleared, so the former configuration stays in
    // force.
    if (inputSize[0] == 0 || inputSize[1] == 0 || outputSize[0] == 0 || outputSize[1] == 0)
        return S_OK;
    CAdvCIDvs *dvs = GetDvs(kind);
    const AdvCIDvsOps *ops = g_dvsOps;
    const UINT32 frameRate = m_streamConfig[0] != 0 ? m_streamConfig[0] : 30;
    // The motion sensor and the frame rate of the stabiliser are set from kind 0 alone; the other
    // kinds leave them as they are.
    if (kind == 0)
    {
        // Comes before the test of m_dvsActive below, which decides whether the motion sensor is
        // switched on or off.
        UpdateDvsActive();
        const AdvCIMotionSensorOps *motion = GetAdvCIMotionSensorOps();
        const UINT32 sensor = GetMotionSensorIndex();
        if (m_hidSensorKind != 0 && m_hidSensorService != nullptr && motion != nullptr && sensor != kHidNoSensor &&
            motion->hasSensor(m_hidSensorService, sensor))
            motion->runSensor(m_hidSensorService, sensor, stabilise != 0 && m_dvsActive != 0);
        if (dvs != nullptr && ops != nullptr)
            ops->setFrameRate(dvs, frameRate);
    }

    const UINT32 *c = m_currentConfig;
    DvsConfiguration &b = m_dvsConfiguration;
    // One record serves the different kinds in turn, so it is cleared to keep nothing of the
    // stream configured before.
    b = {};
    std::memcpy(b.margins, c + kConfigMarginBlock, sizeof(b.margins));
    b.inputSize[0] = inputSize[0];
    b.inputSize[1] = inputSize[1];
    b.outputSize[0] = outputSize[0];
    b.outputSize[1] = outputSize[1];
    // The vertical margins enlarge input and output alike: margins of 4 and 4 turn 1080 lines into
    // 1088. The inputSize argument stays as passed, and the scaling and readout below use it
    // without these lines.
    if (b.margins[2] != 0 || b.margins[3] != 0)
    {
        b.inputSize[1] += b.margins[2] + b.margins[3];
        b.outputSize[1] += b.margins[2] + b.margins[3];
    }
    // The output window, or the stream's own output size when the window gives none.
    const UINT32 noWindow[4] = {};
    const UINT32 *w = window != nullptr ? window : noWindow;
    const UINT32 defaultWidth = kind == 0 ? c[98] : c[96], defaultHeight = kind == 0 ? c[99] : c[97];
    // Each axis of the window is the sum of two parts: 960 and 960 give a width of 1920. An axis
    // whose two parts are zero takes the default by itself, so the width may come from the window
    // and the height from the stream.
    b.outputWindow[0] = w[0] != 0 || w[1] != 0 ? w[0] + w[1] : defaultWidth;
    b.outputWindow[1] = w[2] != 0 || w[3] != 0 ? w[2] + w[3] : defaultHeight;
    b.stabilise = stabilise;
    b.frameRate = frameRate;
    b.configByte = static_cast<BYTE>(m_dvsEnabled);

    // The scale from the ISP input to the sensor output.
    const UINT32 ispWidth = c[96], ispHeight = c[97];
    // The first size pair counts when both of its words are set; otherwise both dimensions come
    // from the second pair, so the two are not mixed.
    const bool sensorSet = c[64] != 0 && c[65] != 0;
    const UINT32 sensorWidth = sensorSet ? c[64] : c[98], sensorHeight = sensorSet ? c[65] : c[99];
    double h = 1.0, v = 1.0;
    // Without an ISP size the scale stays 1.0 on both axes, which also avoids a division by zero.
    if (ispWidth != 0 && ispHeight != 0)
    {
        h = static_cast<double>(sensorWidth) / ispWidth;
        v = static_cast<double>(sensorHeight) / ispHeight;
    }
    // Stored in halves: an input width of 1920 with a scale of 2.0 covers 3840 sensor pixels and
    // is kept as 1920. RunDvsForStream multiplies by 2 again where it needs lines.
    b.scaledInput[0] = static_cast<UINT32>(inputSize[0] * h * 0.5);
    b.scaledInput[1] = static_cast<UINT32>(inputSize[1] * v * 0.5);
    const UINT32 pairX = kind == 0 ? c[100] + c[101] : c[104] + c[105];
    const UINT32 pairY = kind == 0 ? c[102] + c[103] : c[106] + c[107];
    // Offsets measured in the ISP input are scaled to the sensor, while the last word is added
    // unscaled. With margin 0, c[90] 8, pair 16, scale 2.0 and c[112] 4 the sum is 24 * 2 + 4 =
    // 52, stored below as 26.
    const double offsetX = static_cast<double>(b.margins[0] + c[90] + pairX) * h + c[112];
    const double offsetY = static_cast<double>(b.margins[2] + c[92] + pairY) * v + c[113];
    b.cropOffset[0] = static_cast<UINT32>(offsetX) >> 1;
    b.cropOffset[1] = static_cast<UINT32>(offsetY) >> 1;
    // Kept for the time calculation in RunDvsForStream. There is one pair of members, so they hold
    // the values of the geometry set last.
    m_dvsScaledInputHeight = b.scaledInput[1];
    m_dvsCropY = b.cropOffset[1];

    // The rolling shutter: how much of the frame time the readout of the stream's lines takes.
    const double pixelClock = m_sensorDescriptor.pixel_clock;
    const double lineLength = m_sensorDescriptor.line_length;
    const UINT32 frameLength = m_sensorDescriptor.stats_line_end;
    float ratio = 0.0f;
    // Without a pixel clock no time can be computed, and the ratio stays 0.
    if (pixelClock > 0.0)
    {
        // For kind 0 the stream's lines are first turned into sensor lines; the other kinds count
        // them as they are.
        const double f = kind == 0 && ispHeight != 0 ? static_cast<double>(sensorHeight) / ispHeight : 1.0;
        // Lines times line length over pixel clock gives a time. With 1080 lines, readout factor
        // 1, f 2.0, line length 4000 and clock 400 it is 21600; a frame of 3000 lines takes 30000,
        // so the ratio is 0.72. The quotient is held at 1.0.
        const double readout = std::trunc(inputSize[1] * static_cast<double>(m_readoutFactor) * f * lineLength /
                                          pixelClock);
        const double frame = std::trunc(frameLength * lineLength / pixelClock);
        ratio = frame > 0.0 ? static_cast<float>(std::min(1.0, readout / frame)) : 0.0f;
    }
    // Comes after the calculation so that it overrides whatever ratio the timing gave.
    if (IsEqualGUID(m_sensorInfo.moduleId, kModuleGlobalShutterA) ||
        IsEqualGUID(m_sensorInfo.moduleId, kModuleGlobalShutterB))
        ratio = 0.0f;
    b.readoutRatio = ratio;
    DmftTrace(DMFT_TRACE_INFO,
              "CAdvCI3A::SetDvsStreamGeometry: kind %u in %ux%u out %ux%u crop %u,%u scaled %ux%u window %ux%u "
              "readout %.3f",
              kind, b.inputSize[0], b.inputSize[1], b.outputSize[0], b.outputSize[1], b.cropOffset[0], b.cropOffset[1],
              b.scaledInput[0], b.scaledInput[1], b.outputWindow[0], b.outputWindow[1], static_cast<double>(ratio));
    // Having no stabiliser is not an error: the geometry is recorded and the call succeeds.
    if (dvs == nullptr || ops == nullptr)
        return S_OK;
    ops->setMotionMode(dvs, m_hidSensorKind);
    const HRESULT status = ops->configure(dvs, b);
    if (status != 0)
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SetDvsStreamGeometry: kind %u configure 0x%08x", kind,
                  static_cast<unsigned>(status));
    return status;
}

// Either resets the stabiliser of a kind or runs it for one frame with the motion samples that
// belong to the frame's readout. A reset also records itself in m_dvsResetDone, which
// UpdateDvsForStream uses to time a second one.
void CAdvCI3A::RunDvsForStream(UINT32 kind, UINT32 reset, UINT32 value, UINT64 timestamp)
{
    if (kind >= kDvsStreamKinds)
        return;
    CAdvCIDvs *dvs = GetDvs(kind);
    const AdvCIDvsOps *ops = g_dvsOps;
    if (!IsVideoUseCase(m_useCaseMode[0]))
        reset = 1;
    if (reset != 0)
    {
        // A reset passes no frame data. The two flags below are set even when no stabiliser
        // exists, so the sequence in UpdateDvsForStream moves on regardless.
        if (dvs != nullptr && ops != nullptr)
            ops->run(dvs, 1, nullptr, nullptr, nullptr, nullptr, 0, 0);
        m_dvsResetDone[kind] = 1;
        m_dvsRunPending[kind] = 0;
        return;
    }
    if (dvs != nullptr && ops != nullptr)
        ops->setRunValue(dvs, value);
    const AdvCIMotionSensorOps *motion = GetAdvCIMotionSensorOps();
    const UINT32 mode = m_hidSensorKind;
    bool collected = false;
    UINT64 startTime = 0, endTime = 0;
    if (mode != 0 && m_hidSensorService != nullptr && motion != nullptr &&
        motion->sensorCount(m_hidSensorService) != 0)
    {
        // Asks the driver until a usable frequency is known, then keeps it. Writing the test as a
        // negated comparison makes a NaN count as unknown too.
        if (!(m_clockFrequency > 2.220446049250313e-16) && m_ksControl != nullptr)
        {
            double frequency = 0.0;
            ULONG returned = 0;
            const HRESULT hr = GetDriverProperty(KSPROPSETID_OrvexDriverPrivate, kDriverPrivateClockFrequency,
                                                 &frequency, sizeof(frequency), &returned);
            // A short or failed answer leaves the frequency unknown; the collectors then give times of 0.
            if (SUCCEEDED(hr) && returned == sizeof(frequency) && std::isfinite(frequency) && frequency > 0.0)
                m_clockFrequency = frequency;
            else
                DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::RunDvsForStream: no clock frequency (0x%08x)",
                          static_cast<unsigned>(hr));
        }
        const double pixelClock = m_sensorDescriptor.pixel_clock;
        const double lineLength = m_sensorDescriptor.line_length;
        // A timestamp of 30000000 at a frequency of 10 becomes 3000000. An unknown frequency gives
        // 0 instead of a division by zero.
        const UINT64 base = m_clockFrequency > 0.0 ? static_cast<UINT64>(timestamp / m_clockFrequency) : 0;
        // The time the sensor takes to reach the first line of the crop; the factor 2.0 undoes the
        // halving of m_dvsCropY. A stored 26 with line length 4000 and clock 400 gives 52 * 10 =
        // 520.
        const UINT64 cropTime =
            pixelClock > 0.0 ? static_cast<UINT64>(2.0 * m_dvsCropY * lineLength / pixelClock) : 0;
        startTime = base + cropTime;
        // The mode picks one collector. An unlisted mode, or a collector that fails, leaves
        // collected false, and the stabiliser then runs without motion data.
        if (mode == 1)
            collected = SUCCEEDED(CollectAccelerometerSamples(startTime));
        else if (mode == 2)
            collected = SUCCEEDED(CollectDeviceMotion(startTime));
        else if (mode == 16)
        {
            // The gyro is the one source collected over an interval: from the first line of the
            // crop to the end of the scaled input height, again doubled back to lines.
            const UINT64 span =
                pixelClock > 0.0 ? static_cast<UINT64>(2.0 * m_dvsScaledInputHeight * lineLength / pixelClock) : 0;
            endTime = startTime + span;
            collected = SUCCEEDED(CollectGyroSamples(startTime, endTime));
        }
    }
    // The motion block is a member and may still hold samples of an earlier frame, so it is passed
    // on when this call has filled it and replaced by null otherwise. The times are given in mode
    // 16 and are 0 in the others.
    if (dvs != nullptr && ops != nullptr)
        ops->run(dvs, 0, m_ispContexts[0], GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex)), &m_afHead,
                 collected ? &m_motionBlock : nullptr, mode == 16 ? startTime : 0, mode == 16 ? endTime : 0);
}

// Per-frame entry for one stream kind. It first applies a pending window or a changed geometry,
// then either runs the stabiliser or, when it is inactive or the use case is not video, steps
// through the reset sequence at the end.
void CAdvCI3A::UpdateDvsForStream(const CKernelSet *kernelSet, UINT32 kind, UINT32 value, UINT64 timestamp,
                                  UINT32 stabilise, const UINT32 window[4])
{
    if (kernelSet == nullptr || kind >= kDvsStreamKinds)
        return;
    const ka_isp_vyr_resolution_info *info = GetDvsResolution(kernelSet, kind);
    if (info != nullptr)
    {
        const UINT32 in[2] = {static_cast<UINT32>(info->input_width), static_cast<UINT32>(info->input_height)};
        const UINT32 out[2] = {static_cast<UINT32>(info->output_width), static_cast<UINT32>(info->output_height)};
        // The input crop as {left, top, right margin, bottom margin}; negative crops count as none.
        const ka_isp_vyr_crop &ic = info->input_crop;
        const UINT32 crop[4] = {static_cast<UINT32>(std::max(ic.left, 0)), static_cast<UINT32>(std::max(ic.top, 0)),
                                static_cast<UINT32>(std::max(ic.right, 0)),
                                static_cast<UINT32>(std::max(ic.bottom, 0))};
        // Must come before the tail of this method, which clears the pending mark.
        if (m_digitalWindowPending != 0 && kind < 4)
            UpdateDvsCropWindow(m_window, in, crop, kind);
        if (m_dvsGeometryChanged[kind] != 0)
        {
            // The zoom or window is applied after the new geometry and before the reset, so the
            // reset finds both in place.
            SetDvsStreamGeometry(kind, in, out, stabilise, window);
            if (m_windowMode == 1)
                ApplyZoomRatio(GetZoomRatio());
            else if (m_windowMode == 2 && kind < 4)
                UpdateDvsCropWindow(m_window, in, crop, kind);
            RunDvsForStream(kind, 1, value, timestamp);
            // The still kinds are configured again on every update.
            if (kind == 0 || kind == 3)
                m_dvsGeometryChanged[kind] = 0;
        }
    }
    // An active stabiliser in a video use case needs no reset sequence: it runs and the method
    // returns.
    if (m_dvsActive != 0 && IsVideoUseCase(m_useCaseMode[0]))
    {
        RunDvsForStream(kind, 0, value, timestamp);
        return;
    }
    // Follows a reset with a second one. After a zoom change the first update resets, the next
    // turns m_dvsResetDone into m_dvsRunPending, and the third resets again and clears both; later
    // updates do nothing until something changes.
    if (m_zoomChanged == 0 && m_digitalWindowPending == 0)
    {
        if (m_dvsResetDone[kind] != 0)
        {
            m_dvsResetDone[kind] = 0;
            m_dvsRunPending[kind] = 1;
        }
        else if (m_dvsRunPending[kind] != 0)
        {
            RunDvsForStream(kind, 1, value, timestamp);
            // RunDvsForStream has just set this flag again. Left set, it would restart the
            // sequence and the resets would not end.
            m_dvsResetDone[kind] = 0;
            m_dvsRunPending[kind] = 0;
        }
    }
    else
    {
        RunDvsForStream(kind, 1, value, timestamp);
        m_zoomChanged = 0;
        m_digitalWindowPending = 0;
    }
}

// Computes the exposures of a bracketed still ahead of time: for each bracket it moves the EV
// control, runs AE and stores the answer. The user's EV is put back afterwards. The result is S_OK
// even when some brackets got no answer.
HRESULT CAdvCI3A::PrepareEvBracketing(UINT32 useThree)
{
    UINT32 count = 3;
    if (useThree == 0)
    {
        UINT32 requested = 0;
        std::memcpy(&requested, m_cameraControls.bracketing + 4, sizeof(requested));
        // The record holds three to five brackets; a request outside that takes the nearest.
        count = std::clamp<UINT32>(requested, 3, kMaxBrackets);
    }
    BracketingRecord record = {};
    record.count = count;
    record.ev[0] = -2.0f;
    // Spaces the brackets evenly from -2 to +2 EV: three give -2, 0, 2 and five give -2, -1, 0, 1,
    // 2. The count is at least 3, so the divisor is not zero.
    for (UINT32 k = 1; k < count; ++k)
        record.ev[k] = record.ev[k - 1] + 4.0f / static_cast<float>(count - 1);
    float current = 0.0f;
    // An unreadable control counts as EV 0, which is then also the value restored at the end.
    if (FAILED(GetExposureCompensation(&current)))
        current = 0.0f;
    for (UINT32 k = 0; k < count; ++k)
    {
        // The control refuses an EV beyond -2 to +2 and would leave the last bracket's: such a bracket is taken at
        // the bound. A change of EV makes the AE answer its target at once, so each run gives its bracket.
        SetExposureCompensation(std::clamp(current + record.ev[k], -2.0f, 2.0f));
        ka_ulo_ae_results *result = nullptr;
        {
            ScopedCriticalSection lock(&m_mainLock);
            if (RunAutoExposure(&result) != ka_err_none)
                result = nullptr;
        }
        // A bracket without a result keeps its EV but has zeroed sensor words and parameters; the
        // remaining brackets are still computed.
        if (result == nullptr || result->exposures == nullptr || result->num_exposures == 0)
        {
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::PrepareEvBracketing: no AE result for bracket %u", k);
            continue;
        }
        const ka_ulo_ae_exposure_result &first = result->exposures[0];
        if (first.sensor_exposure != nullptr)
            record.sensor[k] = *first.sensor_exposure;
        if (first.exposure != nullptr)
        {
            record.params[k] = *first.exposure;
            // A negative sensitivity would become a huge unsigned number, so it is held at 0.
            record.iso[k] = static_cast<UINT32>(std::max<INT32>(first.exposure->sensitivity, 0));
        }
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::PrepareEvBracketing: bracket %u EV %+.3f coarse %u gain %u", k,
                  static_cast<double>(record.ev[k]), record.sensor[k].coarse_integration_time,
                  record.sensor[k].analog_gain_code);
    }
    SetExposureCompensation(current);
    // Works on the local record, so m_bracketing receives the finished set in one assignment. The
    // cursor at 0 then starts the sequence anew.
    SpreadUnmeteredBracket(&record);
    m_bracketing = record;
    m_bracketing.cursor = 0;
    return S_OK;
}

void CAdvCI3A::SpreadUnmeteredBracket(BracketingRecord *record)
{
    // Without statistics to meter, the AE answers its own defaults whatever the EV: a bracket of one exposure
    // would merge three copies of the same frame. The brackets then take the integration time of that exposure
    // scaled by their EV, the gains kept.
    if (record->count < 2)
        return;
    const ka_ulo_ae_sensor_params &base = record->sensor[0];
    // The six words the sensor takes.
    constexpr size_t kSentBytes = offsetof(ka_ulo_ae_sensor_params, stage_codes);
    // One bracket that differs from the first in these words shows that AE did respond to the EV,
    // and the record is left alone.
    for (UINT32 k = 1; k < record->count; ++k)
        if (std::memcmp(&record->sensor[k], &base, kSentBytes) != 0)
            return;
    // A zero integration time cannot be scaled. This also catches the case where no bracket got a
    // result and the zeroed entries compare equal.
    if (base.coarse_integration_time == 0)
        return;
    // Copies are needed: base refers to the first entry, which the loop below overwrites in its
    // first pass, so later brackets would be scaled from an already scaled value.
    const ka_ulo_ae_sensor_params sensor = base;
    const ka_ulo_ae_exposure_params params = record->params[0];
    for (UINT32 k = 0; k < record->count; ++k)
    {
        // One EV is a factor of two: a coarse time of 1000 becomes 250, 1000 and 4000 for -2, 0
        // and +2.
        const double scale = std::exp2(static_cast<double>(record->ev[k]));
        record->sensor[k] = sensor;
        // Held within the 16-bit field and above zero: 20000 lines at +2 EV would be 80000 and
        // become 65535, and 1 line at -2 EV would round to 0 and stays 1.
        record->sensor[k].coarse_integration_time =
            static_cast<UINT16>(std::clamp(std::lround(sensor.coarse_integration_time * scale), 1L, 65535L));
        record->params[k] = params;
        record->params[k].exposure_time =
            static_cast<UINT32>(std::clamp(std::llround(params.exposure_time * scale), 1LL, 0xFFFFFFFFLL));
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::PrepareEvBracketing: unmetered, bracket %u EV %+.3f coarse %u", k,
                  static_cast<double>(record->ev[k]), record->sensor[k].coarse_integration_time);
    }
}

// Sends the bracket at the cursor without advancing it; ApplyNextBracket does that. Repeated calls
// in between send the same bracket again.
HRESULT CAdvCI3A::SendBracketExposure()
{
    const UINT32 count = m_bracketing.count;
    // Covers both an empty record, which would divide by zero below, and a finished sequence.
    if (count == 0 || m_bracketing.cursor >= count)
        return E_FAIL;
    // The order is the first bracket, then from the last one down: with a count of 3 the cursors
    // 0, 1, 2 give the brackets 0, 2, 1, which is EV -2, +2, 0.
    const UINT32 k = (count - m_bracketing.cursor) % count;
    const ka_ulo_ae_sensor_params &s = m_bracketing.sensor[k];
    // The six sensor words, exposure time 0: the sensor takes the lines and gains as they are.
    BYTE record[20] = {};
    const UINT16 words[6] = {s.fine_integration_time, s.coarse_integration_time, s.analog_gain_code,
                             s.digital_gain_code,     s.line_length,             s.frame_length};
    std::memcpy(record, words, sizeof(words));
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SendBracketExposure: bracket %u (EV %+.3f)", k,
              static_cast<double>(m_bracketing.ev[k]));
    return SendSensorExposure(record);
}

// Puts the parameters of the bracket at the cursor into the current exposure history entry, lets
// the parameter adaptor use them and moves on to the next bracket.
void CAdvCI3A::ApplyNextBracket()
{
    const UINT32 count = m_bracketing.count;
    if (count == 0 || m_bracketing.cursor >= count)
        return;
    // Has to match the formula in SendBracketExposure; otherwise a frame would be processed with
    // the parameters of another bracket.
    const UINT32 k = (count - m_bracketing.cursor) % count;
    ExposureHistoryEntry *entry = GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex));
    entry->params[0] = m_bracketing.params[k];
    // Points into the history entry rather than at a copy, so the adaptor input follows later
    // changes of that entry.
    m_paInput.exposure = &entry->params[0];
    if (m_paSaEnabled != 0 && m_uloHandle != nullptr)
    {
        // The lock covers the adaptor run and is released before the result is applied.
        EnterCriticalSection(&m_pipelineLock);
        m_paInput.awb = &m_awbCopy;
        RunColourAdaptor();
        LeaveCriticalSection(&m_pipelineLock);
        ApplyISPResult(1);
    }
    // Advances even when the adaptor was skipped. Once the cursor reaches the count, this method
    // and SendBracketExposure do nothing more until PrepareEvBracketing sets it back to 0.
    ++m_bracketing.cursor;
}
