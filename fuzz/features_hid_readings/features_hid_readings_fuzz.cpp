// Readings of the device's HID motion sensors as the sensor service's gyro, accelerometer and device-motion sensors
// take them: whatever keys, types and values a reading carries, a sensor's ring and copy never pass their bounds
// and a reading enters a ring only with both time stamp halves and a value. Input: readings {u8 kind, u8 property
// count (at most 8), then per property u8 key choice, u8 type, double value}.
#include "features/HIDSensorService.h"
#include "fuzz/fuzz_reader.h"
#include "sim/motion/sim_hid_sensors.h"

#include <platform/mf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
CHIDSensorService *Service()
{
    static CHIDSensorService *service = [] {
        MFStartup(MF_VERSION);
        for (uint32_t kind = 0; kind < sim_motion::kHidKinds; ++kind)
            sim_motion::InstallHidDevice(kind);
        auto *s = new CHIDSensorService;
        s->SetWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED);
        for (UINT32 kind = 0; kind < CHIDSensorService::kSensorKinds; ++kind)
        {
            s->CreateHIDSensor(kind);
            s->WaitForSensor(kind);
            if (!s->HasSensor(kind) || FAILED(s->GetSensor(kind)->StartReporting()))
                std::abort();
        }
        return s;
    }();
    return service;
}

// The keys the sensors read and some they do not.
const UINT32 kKeys[] = {10, 11, 12, 40, 41, 42, 161, 185, 186, 0, 43, 187};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CHIDSensorService *service = Service();
    fuzz_reader::Reader in{data, size};
    while (in.at < size)
    {
        const uint32_t kind = in.Take<uint8_t>() % sim_motion::kHidKinds;
        const uint32_t count = in.Take<uint8_t>() % 9;
        std::wstring keys[8];
        OrvexSensorProperty properties[8];
        for (uint32_t i = 0; i < count; ++i)
        {
            keys[i] = L"{c458f8a7-4ae8-4777-9607-2e9bdd65110a} " +
                      std::to_wstring(kKeys[in.Take<uint8_t>() % (sizeof(kKeys) / sizeof(kKeys[0]))]);
            const auto type = static_cast<PropertyType>(in.Take<uint8_t>() % 10);
            properties[i] = {keys[i].c_str(), type, in.Take<double>()};
        }
        OrvexRaiseCustomSensorReading(sim_motion::HidDeviceId(kind), properties, count, 0);
    }
    SensorReadingEntry ring[101] = {};
    if (service->GetSensor(0)->GetReadings(ring, sizeof(ring)) != 3200 ||
        service->GetSensor(1)->GetReadings(ring, sizeof(ring)) != 96 ||
        service->GetSensor(2)->GetReadings(ring, sizeof(ring)) != 1 ||
        service->GetSensor(0)->GetReadings(ring, 33) != 33)
        std::abort();
    return 0;
}
