// The HID sensor service and its sensors on the simulated device's motion sensors: creation on the kinds' queues,
// the rings and what a reading must carry to enter them, report intervals, the device-motion byte, the standard
// gyrometer and the copies the 3A side takes.
#include "features/AdvCIFeatures.h"
#include "features/HIDSensorService.h"
#include "tests/features/hid_sensor_feed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using sim_motion::HidReading;

namespace
{
class HidSensors : public testing::Test
{
  protected:
    void SetUp() override
    {
        OrvexSetCustomSensorLookupStalled(FALSE);
    }
    void TearDown() override
    {
        OrvexSetCustomSensorLookupStalled(FALSE);
        OrvexSetGyrometer(FALSE, 0);
    }
    // A reading of the kind with the given time stamp; x carries the stamp too.
    static HidReading Reading(UINT64 t, UINT32 mask = 7, bool low = true, bool high = true)
    {
        HidReading r;
        r.axes[0] = static_cast<double>(t);
        r.axes[1] = 2.0;
        r.axes[2] = 3.0;
        r.axis_mask = mask;
        r.timestamp = t;
        r.low_half = low;
        r.high_half = high;
        return r;
    }
    std::vector<SensorReadingEntry> Ring(UINT32 kind, UINT32 entries)
    {
        std::vector<SensorReadingEntry> out(entries);
        EXPECT_EQ(service.GetSensor(kind)->GetReadings(out.data(), entries * sizeof(SensorReadingEntry)),
                  entries * sizeof(SensorReadingEntry));
        return out;
    }
    CHIDSensorService service;
    HidSensorFeed feed{&service};
};

TEST_F(HidSensors, AHundredAndFirstGyroReadingOverwritesTheOldest)
{
    ASSERT_EQ(feed.Open(kHidGyroSensor), S_OK);
    for (UINT64 t = 1; t <= 100; ++t)
        sim_motion::RaiseHidReading(sim_motion::kHidGyro, Reading(t));
    std::vector<SensorReadingEntry> ring = Ring(kHidGyroSensor, 100);
    EXPECT_EQ(ring[0].timestamp, 1u);
    EXPECT_EQ(ring[99].timestamp, 100u);
    sim_motion::RaiseHidReading(sim_motion::kHidGyro, Reading(101));
    ring = Ring(kHidGyroSensor, 100);
    EXPECT_EQ(ring[0].timestamp, 101u) << "the oldest slot takes the newest reading";
    EXPECT_EQ(ring[1].timestamp, 2u) << "the next slot is now the oldest";
    EXPECT_EQ(ring[0].x, 101.0);
    EXPECT_EQ(ring[0].y, 2.0);
}

TEST_F(HidSensors, WhatAReadingMustCarryToEnterTheRing)
{
    ASSERT_EQ(feed.Open(kHidAccelerometerSensor), S_OK);
    ASSERT_EQ(sim_motion::RaiseHidReading(sim_motion::kHidAccelerometer, Reading(10)), 1u);
    struct Row
    {
        const char *what;
        UINT32 mask;
        bool low, high, added;
    };
    for (const Row &r : {Row{"without Z", 3, true, true, true}, Row{"X alone", 1, true, true, true},
                         Row{"no low half", 7, false, true, false}, Row{"no high half", 7, true, false, false},
                         Row{"no halves", 7, false, false, false}, Row{"no value at all", 0, true, true, false}})
    {
        SCOPED_TRACE(r.what);
        const std::vector<SensorReadingEntry> before = Ring(kHidAccelerometerSensor, 3);
        HidReading reading = Reading(20 + r.mask);
        reading.axes[2] = 99.0;
        reading.axes[1] = 98.0;
        reading.low_half = r.low;
        reading.high_half = r.high;
        reading.axis_mask = r.mask;
        sim_motion::RaiseHidReading(sim_motion::kHidAccelerometer, reading);
        const std::vector<SensorReadingEntry> after = Ring(kHidAccelerometerSensor, 3);
        const bool changed = std::memcmp(before.data(), after.data(), 3 * sizeof(SensorReadingEntry)) != 0;
        EXPECT_EQ(changed, r.added);
    }
    // The entry without Z keeps the Z before it (3.0 of the first reading), the one with X alone Y and Z too.
    const auto *accelerometer = static_cast<CCustomAccelerometer *>(service.GetSensor(kHidAccelerometerSensor));
    EXPECT_EQ(accelerometer->GetLatest().z, 3.0);
    EXPECT_EQ(accelerometer->GetLatest().y, 98.0);
    EXPECT_EQ(accelerometer->GetLatest().x, 21.0);
    const std::vector<SensorReadingEntry> ring = Ring(kHidAccelerometerSensor, 3);
    EXPECT_EQ(ring[1].z, 3.0) << "the reading without key 12";
    EXPECT_EQ(ring[1].timestamp, 23u);
}

TEST_F(HidSensors, TheTimeStampJoinsItsHalves)
{
    ASSERT_EQ(feed.Open(kHidGyroSensor), S_OK);
    const UINT64 t = (UINT64{0xFFFFFFFF} << 32) | 0x89ABCDEFu;
    sim_motion::RaiseHidReading(sim_motion::kHidGyro, Reading(t));
    EXPECT_EQ(Ring(kHidGyroSensor, 1)[0].timestamp, t);
}

TEST_F(HidSensors, CopiesAreBoundedByTheCallersBufferAndTheRing)
{
    ASSERT_EQ(feed.Open(kHidGyroSensor), S_OK);
    ASSERT_EQ(feed.Open(kHidAccelerometerSensor), S_OK);
    std::vector<BYTE> big(8000, 0xCD);
    EXPECT_EQ(service.GetSensor(kHidGyroSensor)->GetReadings(big.data(), 8000), 3200u);
    EXPECT_EQ(big[3200], 0xCD);
    EXPECT_EQ(service.GetSensor(kHidAccelerometerSensor)->GetReadings(big.data(), 8000), 96u);
    EXPECT_EQ(service.GetSensor(kHidGyroSensor)->GetReadings(big.data(), 40), 40u);
    EXPECT_EQ(service.GetSensor(kHidGyroSensor)->GetReadings(nullptr, 40), 0u);
    // The 3A side's copy: whole readings, never past its capacity.
    RegisterAdvCIFeatures();
    const AdvCIMotionSensorOps *ops = GetAdvCIMotionSensorOps();
    ASSERT_NE(ops, nullptr);
    MotionSensorReading readings[101] = {};
    EXPECT_EQ(ops->getReadings(&service, kHidGyroSensor, readings, 101), 100u);
    EXPECT_EQ(ops->getReadings(&service, kHidGyroSensor, readings, 7), 7u);
    EXPECT_EQ(ops->getReadings(&service, kHidAccelerometerSensor, readings, 101), 3u);
    EXPECT_EQ(ops->getReadings(&service, kHidDeviceMotionSensor, readings, 101), 0u);
    EXPECT_EQ(ops->sensorCount(&service), 2u);
}

TEST_F(HidSensors, DeviceMotionKeepsItsLastByte)
{
    BYTE value = 0;
    RegisterAdvCIFeatures();
    const AdvCIMotionSensorOps *ops = GetAdvCIMotionSensorOps();
    EXPECT_EQ(ops->getDeviceMotion(&service, &value), E_FAIL) << "before the sensor exists";
    ASSERT_EQ(feed.FeedDeviceMotion(9), S_OK);
    EXPECT_EQ(ops->getDeviceMotion(&service, &value), S_OK);
    EXPECT_EQ(value, 9);
    // A reading without key 161 keeps the byte.
    const OrvexSensorProperty other = {L"{c458f8a7-4ae8-4777-9607-2e9bdd65110a} 160", PropertyType_UInt8, 4};
    OrvexRaiseCustomSensorReading(sim_motion::HidDeviceId(sim_motion::kHidDeviceMotion), &other, 1, 0);
    EXPECT_EQ(ops->getDeviceMotion(&service, &value), S_OK);
    EXPECT_EQ(value, 9);
}

TEST_F(HidSensors, ReportIntervals)
{
    struct Row
    {
        UINT32 serviceInterval, deviceMinimum, reported;
    };
    UINT32 n = 0;
    for (const Row &r :
         {Row{0, 0, 3}, Row{0, 10, 10}, Row{20, 10, 20}, Row{9, 10, 10}, Row{10, 10, 10}, Row{11, 10, 11}})
    {
        SCOPED_TRACE(testing::Message() << "interval " << r.serviceInterval << " minimum " << r.deviceMinimum);
        CHIDSensorService own;
        own.SetReportInterval(r.serviceInterval);
        ASSERT_EQ(own.SetWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED), S_OK);
        const std::wstring id = L"HID\\INTERVAL\\" + std::to_wstring(n++);
        sim_motion::RemoveHidDevices();
        ASSERT_TRUE(
            OrvexAddCustomSensorDevice(sim_motion::HidTypeId(sim_motion::kHidGyro), id.c_str(), r.deviceMinimum));
        own.CreateHIDSensor(kHidGyroSensor);
        ASSERT_EQ(own.WaitForSensor(kHidGyroSensor), S_OK);
        ASSERT_TRUE(own.HasSensor(kHidGyroSensor));
        ASSERT_EQ(own.GetSensor(kHidGyroSensor)->StartReporting(), S_OK);
        EXPECT_EQ(OrvexCustomSensorReportInterval(id.c_str()), r.reported);
        EXPECT_EQ(OrvexCustomSensorSubscriptionCount(id.c_str()), 1u);
        own.DestroyAll();
        EXPECT_EQ(OrvexCustomSensorSubscriptionCount(id.c_str()), 0u) << "destroying unsubscribes";
        EXPECT_EQ(OrvexCustomSensorReportInterval(id.c_str()), 0u);
    }
    CCustomGyroSensor sensor;
    EXPECT_EQ(sensor.GetWantedReportInterval(), 3u);
    sensor.SetReportInterval(0);
    EXPECT_EQ(sensor.GetWantedReportInterval(), 3u) << "0 keeps the wanted interval";
    sensor.SetReportInterval(7);
    EXPECT_EQ(sensor.GetWantedReportInterval(), 7u);
    EXPECT_EQ(sensor.StartReporting(), E_POINTER) << "no sensor held";
    EXPECT_FALSE(sensor.IsReady());
}

TEST_F(HidSensors, CreationNeedsAQueueAKnownKindAndADevice)
{
    CHIDSensorService own;
    own.CreateHIDSensor(kHidGyroSensor);
    EXPECT_FALSE(own.IsRequested(kHidGyroSensor)) << "no work queue: traced only";
    EXPECT_EQ(own.WaitForSensor(kHidGyroSensor, 0), S_OK) << "nothing requested, nothing to wait for";
    ASSERT_EQ(own.SetWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED), S_OK);
    own.CreateHIDSensor(3);
    EXPECT_FALSE(own.IsRequested(3));
    EXPECT_FALSE(own.IsCreated(3));
    // No device of the kind: the creation ends disabled, for good.
    sim_motion::RemoveHidDevices();
    own.CreateHIDSensor(kHidAccelerometerSensor);
    EXPECT_TRUE(own.IsRequested(kHidAccelerometerSensor));
    ASSERT_EQ(own.WaitForSensor(kHidAccelerometerSensor), S_OK);
    EXPECT_TRUE(own.IsCreated(kHidAccelerometerSensor));
    EXPECT_FALSE(own.IsEnabled(kHidAccelerometerSensor));
    EXPECT_FALSE(own.HasSensor(kHidAccelerometerSensor));
    sim_motion::InstallHidDevice(sim_motion::kHidAccelerometer);
    own.CreateHIDSensor(kHidAccelerometerSensor);
    ASSERT_EQ(own.WaitForSensor(kHidAccelerometerSensor), S_OK);
    EXPECT_FALSE(own.HasSensor(kHidAccelerometerSensor)) << "a disabled kind stays disabled";
}

TEST_F(HidSensors, ADeviceThatNeverAnswersDisablesTheKind)
{
    CHIDSensorService own;
    ASSERT_EQ(own.SetWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED), S_OK);
    OrvexSetCustomSensorLookupStalled(TRUE);
    own.CreateHIDSensor(kHidGyroSensor);
    ASSERT_EQ(own.WaitForSensor(kHidGyroSensor), S_OK);
    EXPECT_TRUE(own.IsCreated(kHidGyroSensor));
    EXPECT_FALSE(own.IsEnabled(kHidGyroSensor));
}

TEST_F(HidSensors, TheControllersRequestCreatesOnlyWhatIsNotCreated)
{
    RegisterAdvCIFeatures();
    const AdvCIControlRequestOps *ops = GetAdvCIControlRequestOps();
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->createHidSensor(&service, 3), E_INVALIDARG);
    EXPECT_EQ(ops->createHidSensor(&service, kHidGyroSensor), S_OK);
    ASSERT_EQ(service.WaitForSensor(kHidGyroSensor), S_OK);
    CSensor *first = service.GetSensor(kHidGyroSensor);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ops->createHidSensor(&service, kHidGyroSensor), S_OK);
    EXPECT_EQ(service.WaitForSensor(kHidGyroSensor), S_OK);
    EXPECT_EQ(service.GetSensor(kHidGyroSensor), first) << "a created kind is not made again";
}

TEST_F(HidSensors, StandardGyrometer)
{
    CGyroMeterSensor absent;
    EXPECT_EQ(absent.Initialize(), S_OK);
    EXPECT_FALSE(absent.IsReady()) << "no gyrometer on this device";
    EXPECT_EQ(absent.StartReporting(), E_POINTER);

    OrvexSetGyrometer(TRUE, 4);
    CGyroMeterSensor gyro;
    ASSERT_EQ(gyro.Initialize(), S_OK);
    ASSERT_TRUE(gyro.IsReady());
    gyro.SetReportInterval(50);
    ASSERT_EQ(gyro.StartReporting(), S_OK);
    EXPECT_EQ(OrvexGyrometerReportInterval(), 4u) << "the gyrometer runs at its minimum interval";
    EXPECT_EQ(OrvexRaiseGyrometerReading(0.25, 0.5, 0.75, 1000), 1u);
    EXPECT_EQ(OrvexRaiseGyrometerReading(1.25, 1.5, 1.75, 2000), 1u);
    SensorReadingEntry ring[100] = {};
    EXPECT_EQ(gyro.GetReadings(ring, sizeof(ring)), 3200u);
    EXPECT_EQ(ring[0].timestamp, 1000u);
    EXPECT_EQ(ring[1].x, 1.25);
    EXPECT_EQ(ring[2].timestamp, 0u);
    // The current reading is the latest entry only.
    ASSERT_EQ(gyro.StopReporting(), S_OK);
    EXPECT_EQ(OrvexGyrometerReportInterval(), 0u);
    EXPECT_EQ(gyro.ReadCurrent(), S_OK);
    EXPECT_EQ(gyro.GetLatest().timestamp, 2000u);
    EXPECT_EQ(gyro.GetReadings(ring, sizeof(ring)), 3200u);
    EXPECT_EQ(ring[2].timestamp, 0u);
}
} // namespace

namespace
{
// Readings arrive on the device's thread while the 3A side copies the ring: every copied entry is whole (its X
// carries its own time stamp) and the last copy holds the latest 100.
TEST_F(HidSensors, CopiesDuringReadingsSeeWholeEntries)
{
    ASSERT_EQ(feed.Open(kHidGyroSensor), S_OK);
    constexpr UINT64 kReadings = 2000;
    std::atomic<bool> finished{false};
    std::thread device([&finished] {
        for (UINT64 t = 1; t <= kReadings; ++t)
            sim_motion::RaiseHidReading(sim_motion::kHidGyro, Reading(t));
        finished = true;
    });
    UINT32 torn = 0, copies = 0;
    SensorReadingEntry ring[100];
    auto copy = [&] {
        EXPECT_EQ(service.GetSensor(kHidGyroSensor)->GetReadings(ring, sizeof(ring)), sizeof(ring));
        for (const SensorReadingEntry &e : ring)
            torn += e.timestamp != 0 && e.x != static_cast<double>(e.timestamp) ? 1 : 0;
        ++copies;
    };
    while (!finished)
        copy();
    device.join();
    copy();
    EXPECT_EQ(torn, 0u) << copies << " copies";
    for (UINT32 i = 0; i < 100; ++i)
        EXPECT_GT(ring[i].timestamp, kReadings - 100);
}
} // namespace
