// A 3A controller whose per-frame, control, ISP-update and timer operations count their calls.
#pragma once

#include "common/RegistrySettings.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3ACallbacks.h"
#include "features/AdvCIFeatures.h"

#include <platform/crt.h>
#include <platform/registry.h>

#include <platform/sync.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

// A test's own empty registry with the transform's settings key, and the camera features registered; the
// second call puts the process's registry back as it was.
constexpr WCHAR kTestSettingsPath[] = L"SYSTEM\\CurrentControlSet\\Services\\OrvexCamera\\Parameters";

inline void IsolateRegistry()
{
    OrvexRegSetAutoLoad(false);
    OrvexRegReset();
    RegistrySettings::DestroyInstance();
    RegistrySettings::ResetTable();
    wcscpy_s(g_RegistrySettingsKeyPath, MAX_PATH, kTestSettingsPath);
    RegisterAdvCIFeatures();
}

inline void RestoreRegistry()
{
    RegistrySettings::DestroyInstance();
    RegistrySettings::ResetTable();
    OrvexRegReset();
    g_RegistrySettingsKeyPath[0] = L'\0';
}

// Writes one device setting and reloads the settings table; settings above 128 live in the camera key.
inline void WriteTestSetting(const WCHAR *name, DWORD value, bool cameraKey)
{
    // The key must match where the setting is looked up, so the caller picks it with cameraKey.
    const WCHAR *key = cameraKey ? L"SOFTWARE\\Orvex\\Camera" : kTestSettingsPath;
    RegistrySettings::CreateMachineKey(key);
    RegistrySettings::WriteMachineDword(key, name, value);
    // The write above reaches only the registry. Dropping the instance and the table before
    // LoadAll makes the settings come from the registry again, so the write has to come first.
    RegistrySettings::DestroyInstance();
    RegistrySettings::ResetTable();
    RegistrySettings::Instance()->LoadAll();
}

inline CAdvCISensorInfo SimSensorRecord()
{
    // The lengths count the terminating null: "SIMS4K" is 6 characters and copies 7 bytes. The
    // fields not set here stay zero, the tuning folder switch among them.
    CAdvCISensorInfo info = {};
    memcpy(info.sensorName, "SIMS4K", 7);
    memcpy(info.moduleString, "QHWX9001", 9);
    memcpy(info.tuningVariant, "DEFAULT", 8);
    return info;
}

// The overrides do not call the base class, so none of the controller's real work runs in them; a
// test sees only that they were called. The counters are atomic so that a test can poll them while
// another thread makes the calls.
class CountingController : public CAdvCI3A
{
  public:
    explicit CountingController(const CAdvCISensorInfo &info = SimSensorRecord())
        : CAdvCI3A(nullptr, &info, nullptr, nullptr)
    {
    }
    void PrepareFrame() override
    {
        ++prepared;
    }
    void SetExposureControlValue(INT32 value)
    {
        m_exposureControl[0] = value;
    }
    void OnNewFrameReady() override
    {
        ++frames;
    }
    void OnControlEvent() override
    {
        ++controls;
    }
    void OnISPUpdate() override
    {
        ++updates;
    }
    void OnTimer0() override
    {
        ++timers[0];
    }
    void OnTimer2() override
    {
        if (slowTimer2)
        {
            // Set before the sleep, while the count rises only after it. A test that sees
            // timer2Started has about 50 ms in which the callback is still running, and can tell
            // from timers[2] whether it has finished.
            timer2Started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ++timers[2];
    }
    std::atomic<bool> slowTimer2{false}, timer2Started{false};
    void SendUpdateNotification(UINT32 flags) override
    {
        // Keeps the flags of the latest call, not a sum. They are stored before the count rises,
        // so a test that waits on timers[1] does not read flags older than that call.
        notifications = flags;
        ++timers[1];
    }
    void DropEvent(UINT32 index)
    {
        // The index is not checked, so it must name an existing event. Clearing the slot keeps the
        // closed handle from being used or closed again through m_events.
        CloseHandle(m_events[index]);
        m_events[index] = nullptr;
    }
    void SetDeadline(UINT64 deadline)
    {
        m_deadline = deadline;
    }
    void SetLppMask(UINT32 mask)
    {
        m_lppMask = mask;
    }
    void SetCameraKind(UINT32 kind)
    {
        m_cameraKind = kind;
    }
    std::atomic<UINT32> prepared{0}, frames{0}, controls{0}, updates{0};
    // Slots 0 and 2 count the timer callbacks of those numbers; slot 1 counts the update
    // notifications.
    std::atomic<UINT32> timers[3] = {};
    std::atomic<UINT32> notifications{0};
};

// Polls until the condition holds or two seconds pass.
inline bool WaitFor(const std::function<bool()> &condition)
{
    // 400 rounds of 5 ms make the two seconds; sleeps may overrun, so the real limit can be
    // longer.
    for (int i = 0; i < 400; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more check after the last sleep, so a condition that came true during it still counts.
    // The condition can run up to 401 times and should bear repeating.
    return condition();
}
