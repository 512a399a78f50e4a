// Motion samples for the stabilisation run: the latest readings of the HID gyro, accelerometer and device-motion
// sensors, copied into the controller's sample buffers and pointed at by the motion block.
#include "ctrl3a/AdvCI3A.h"

#include "common/Tracing.h"
#include "imath/ka_ulo_saturate.h"

#include <algorithm>

namespace
{
const AdvCIMotionSensorOps *g_motionOps = nullptr;

// Seconds of the high-resolution clock, truncated; 0 while the frequency is unknown. The driver's frequency can
// be any positive number, so a quotient past the 64-bit range saturates.
UINT64 SampleTime(UINT64 timestamp, double frequency)
{
    if (!(frequency > 0.0))
        return 0;
    const double t = static_cast<double>(timestamp) / frequency;
    return t > 0.0 ? ka_ulo_saturate<UINT64>(t) : 0;
}

// The first slot holding the smallest time stamp.
UINT32 OldestReading(const MotionSensorReading *readings, UINT32 count)
{
    UINT32 oldest = 0;
    for (UINT32 i = 1; i < count; ++i)
        if (readings[i].timestamp < readings[oldest].timestamp)
            oldest = i;
    return oldest;
}
} // namespace

void SetAdvCIMotionSensorOps(const AdvCIMotionSensorOps *ops)
{
    g_motionOps = ops;
}

const AdvCIMotionSensorOps *GetAdvCIMotionSensorOps()
{
    return g_motionOps;
}

UINT32 CAdvCI3A::GetMotionSensorIndex() const
{
    switch (m_hidSensorKind)
    {
    case 1:
        return kHidAccelerometerSensor;
    case 2:
        return kHidDeviceMotionSensor;
    case 16:
        return kHidGyroSensor;
    default:
        return kHidNoSensor;
    }
}

HRESULT CAdvCI3A::CollectAccelerometerSamples(UINT64 frameTime)
{
    const AdvCIMotionSensorOps *ops = g_motionOps;
    if (m_hidSensorService == nullptr || ops == nullptr || !ops->hasSensor(m_hidSensorService, kHidAccelerometerSensor))
        return E_FAIL;
    MotionSensorReading readings[kAccelerometerRingReadings] = {};
    // The sensor's own count is not trusted past the ring this side holds.
    const UINT32 reported =
        ops->getReadings(m_hidSensorService, kHidAccelerometerSensor, readings, kAccelerometerRingReadings);
    const UINT32 count = std::min(reported, kAccelerometerRingReadings);
    if (m_accelerometerSamples == nullptr)
        return E_FAIL;
    auto *out = reinterpret_cast<AccelerometerSample *>(m_accelerometerSamples);
    const UINT32 first = count != 0 ? OldestReading(readings, count) : 0;
    for (UINT32 i = 0; i < count; ++i)
    {
        const MotionSensorReading &r = readings[(first + i) % count];
        out[i] = {SampleTime(r.timestamp, m_clockFrequency), static_cast<float>(r.x), static_cast<float>(r.y),
                  static_cast<float>(r.z), frameTime};
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::CollectAccelerometerSamples: %u t %llu (%f %f %f) frame %llu", i,
                  static_cast<unsigned long long>(out[i].time), out[i].x, out[i].y, out[i].z,
                  static_cast<unsigned long long>(frameTime));
    }
    m_motionBlock.accelerometer = {m_accelerometerSamples, count};
    return S_OK;
}

HRESULT CAdvCI3A::CollectDeviceMotion(UINT64 frameTime)
{
    const AdvCIMotionSensorOps *ops = g_motionOps;
    if (m_hidSensorService == nullptr || ops == nullptr || !ops->hasSensor(m_hidSensorService, kHidDeviceMotionSensor))
        return E_FAIL;
    BYTE value = 0;
    if (FAILED(ops->getDeviceMotion(m_hidSensorService, &value)))
        return E_FAIL;
    if (m_deviceMotion != nullptr)
    {
        *reinterpret_cast<DeviceMotionRecord *>(m_deviceMotion) = {frameTime, value, frameTime};
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::CollectDeviceMotion: %u at %llu", value,
                  static_cast<unsigned long long>(frameTime));
    }
    m_motionBlock.deviceMotion = {m_deviceMotion, 1};
    return S_OK;
}

HRESULT CAdvCI3A::CollectGyroSamples(UINT64 startTime, UINT64 endTime)
{
    const AdvCIMotionSensorOps *ops = g_motionOps;
    if (m_hidSensorService == nullptr || ops == nullptr || !ops->hasSensor(m_hidSensorService, kHidGyroSensor))
        return E_FAIL;
    // The window runs from the previous collection's end; the start time does not narrow it.
    (void)startTime;
    UINT32 stored = 0;
    if (m_gyroSamples != nullptr)
    {
        MotionSensorReading readings[kGyroRingReadings] = {};
        const UINT32 reported = ops->getReadings(m_hidSensorService, kHidGyroSensor, readings, kGyroRingReadings);
        const UINT32 count = std::min(reported, kGyroRingReadings);
        auto *out = reinterpret_cast<GyroSample *>(m_gyroSamples);
        const UINT32 first = count != 0 ? OldestReading(readings, count) : 0;
        const double from = static_cast<double>(m_gyroPreviousEnd), to = static_cast<double>(endTime);
        for (UINT32 i = 0; i < count && stored < kGyroRingReadings; ++i)
        {
            const MotionSensorReading &r = readings[(first + i) % count];
            if (r.timestamp == 0)
                continue;
            const UINT64 t = SampleTime(r.timestamp, m_clockFrequency);
            const double td = static_cast<double>(t);
            if (td < from || td > to)
                continue;
            out[stored] = {t, static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z)};
            DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::CollectGyroSamples: %u t %llu (%f %f %f)", stored,
                      static_cast<unsigned long long>(t), out[stored].x, out[stored].y, out[stored].z);
            ++stored;
        }
    }
    m_motionBlock.gyro = {m_gyroSamples, stored};
    m_gyroPreviousEnd = endTime;
    return S_OK;
}

HRESULT CAdvCI3A::WaitForDvsMotionSensor()
{
    const UINT32 mode = m_hidSensorKind;
    const AdvCIMotionSensorOps *ops = g_motionOps;
    if (m_dvsActive == 0 || m_hidSensorService == nullptr || ops == nullptr)
        return S_OK;
    const UINT32 sensor = GetMotionSensorIndex();
    if (sensor == kHidNoSensor)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::WaitForDvsMotionSensor: motion mode %u uses no sensor", mode);
        return S_OK;
    }
    constexpr UINT32 kWaitMs = 30000;
    const HRESULT hr = ops->waitForSensor(m_hidSensorService, sensor, kWaitMs);
    if (FAILED(hr) || !ops->hasSensor(m_hidSensorService, sensor))
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::WaitForDvsMotionSensor: sensor %u absent (0x%08x), motion off",
                  sensor, static_cast<unsigned>(hr));
        m_hidSensorKind = 0;
        return FAILED(hr) ? hr : E_FAIL;
    }
    return S_OK;
}

void CAdvCI3A::TrackFramingRegion(const INT32 region[4], UINT32 width, UINT32 height)
{
    if (region == nullptr || width == 0 || height == 0)
        return;
    INT32 eased[4] = {};
    bool moved = false;
    for (UINT32 i = 0; i < 4; ++i)
    {
        const float window = static_cast<float>(i % 2 == 0 ? width : height) / 10.0f;
        eased[i] = static_cast<INT32>(EaseCoordinate(static_cast<float>(region[i]),
                                                     static_cast<float>(m_framingRegion[i]), window, 1));
        const INT64 d = static_cast<INT64>(eased[i]) - m_framingRegion[i];
        moved = moved || d >= 20 || d <= -20;
    }
    if (!moved)
        return;
    std::copy(eased, eased + 4, m_framingRegion);
    // Above the region more room than below (0.6 and 0.3 of its height), within the frame.
    const double left = eased[0], top = eased[1], right = eased[2], bottom = eased[3];
    const double regionHeight = std::max(0.0, bottom - top);
    const double y0 = std::clamp(top - 0.6 * regionHeight, 0.0, static_cast<double>(height));
    const double y1 = std::clamp(bottom + 0.3 * regionHeight, y0, static_cast<double>(height));
    const double h = y1 - y0;
    const double w = std::min(static_cast<double>(width), h * width / height);
    const double x = std::clamp((left + right) / 2.0 - w / 2.0, 0.0, static_cast<double>(width) - w);
    m_framingWindow[0] = static_cast<INT32>(x);
    m_framingWindow[1] = static_cast<INT32>(y0);
    m_framingWindow[2] = static_cast<INT32>(w);
    m_framingWindow[3] = static_cast<INT32>(h);
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::TrackFramingRegion: window %d,%d %dx%d", m_framingWindow[0],
              m_framingWindow[1], m_framingWindow[2], m_framingWindow[3]);
}
