// The HID motion sensors' readings as the 3A controller's collectors take them: whatever count a sensor object
// reports and whatever its time stamps and the clock frequency are, the gyro samples stay within the ring of 100
// and inside the collection window, the accelerometer samples within the ring of 3. Input: double clock
// frequency, u32 reported gyro count, u32 reported accelerometer count, u64 previous end, u64 end, u64 frame
// time, u8 device-motion byte, then readings {double x, y, z; u64 time stamp} (the gyro ring, then the
// accelerometer's).
#include "ctrl3a/AdvCI3A.h"
#include "fuzz/fuzz_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
struct Feed
{
    UINT32 reported[2] = {};
    MotionSensorReading gyro[kGyroRingReadings] = {};
    MotionSensorReading accelerometer[kAccelerometerRingReadings] = {};
    BYTE deviceMotion = 0;
};
Feed g_feed;

const AdvCIMotionSensorOps kOps = {
    [](const CHIDSensorService *) -> UINT32 { return 3; },
    [](const CHIDSensorService *, UINT32) { return true; },
    [](CHIDSensorService *, UINT32, bool) {},
    [](CHIDSensorService *, UINT32 index, MotionSensorReading *out, UINT32 capacity) -> UINT32 {
        const MotionSensorReading *ring = index == kHidGyroSensor ? g_feed.gyro : g_feed.accelerometer;
        const UINT32 held = index == kHidGyroSensor ? kGyroRingReadings : kAccelerometerRingReadings;
        for (UINT32 i = 0; i < capacity && i < held; ++i)
            out[i] = ring[i];
        return g_feed.reported[index == kHidGyroSensor ? 0 : 1];
    },
    [](CHIDSensorService *, BYTE *value) -> HRESULT {
        *value = g_feed.deviceMotion;
        return S_OK;
    },
    [](CHIDSensorService *, UINT32, UINT32) -> HRESULT { return S_OK; },
};

class Controller : public CAdvCI3A
{
  public:
    Controller(double frequency, UINT64 previousEnd)
    {
        static BYTE service;
        m_hidSensorService = reinterpret_cast<CHIDSensorService *>(&service);
        m_clockFrequency = frequency;
        m_gyroPreviousEnd = previousEnd;
    }
    ~Controller() override
    {
        m_hidSensorService = nullptr;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader in{data, size};
    const double frequency = in.Take<double>();
    g_feed = {};
    g_feed.reported[0] = in.Take<UINT32>();
    g_feed.reported[1] = in.Take<UINT32>();
    const UINT64 previousEnd = in.Take<UINT64>(), end = in.Take<UINT64>(), frameTime = in.Take<UINT64>();
    g_feed.deviceMotion = in.Take<BYTE>();
    for (MotionSensorReading &r : g_feed.gyro)
        r = in.Take<MotionSensorReading>();
    for (MotionSensorReading &r : g_feed.accelerometer)
        r = in.Take<MotionSensorReading>();
    SetAdvCIMotionSensorOps(&kOps);
    {
        Controller controller(frequency, previousEnd);
        controller.CollectGyroSamples(0, end);
        controller.CollectAccelerometerSamples(frameTime);
        controller.CollectDeviceMotion(frameTime);
        const DvsMotionBlock &block = controller.GetMotionBlock();
        if (block.gyro.count > kGyroRingReadings || block.accelerometer.count > kAccelerometerRingReadings)
            __builtin_trap();
        for (UINT32 i = 0; i < block.gyro.count; ++i)
        {
            const UINT64 t = controller.GetGyroSamples()[i].time;
            if (static_cast<double>(t) < static_cast<double>(previousEnd) ||
                static_cast<double>(t) > static_cast<double>(end))
                __builtin_trap();
        }
        if (controller.GetAccelerometerSamples() != nullptr && block.accelerometer.count != 0 &&
            controller.GetAccelerometerSamples()[0].frameTime != frameTime)
            __builtin_trap();
    }
    SetAdvCIMotionSensorOps(nullptr);
    return 0;
}
