// Process-wide device-registry settings table: every tunable switch of the transform, its pins and the 3A side,
// read by id. Values come from the driver-reported settings key, "SOFTWARE\Orvex\Camera" and the camera's
// device-node key, which overrides both.
#pragma once

#include <platform/sync.h>
#include <platform/types.h>

// One record of the settings table.
struct RegistrySettingEntry
{
    DWORD id;           // 1 to 139; 0 in an empty record
    const WCHAR *name;  // registry value name; null in an empty record
    DWORD defaultValue; // value before anything was loaded
    DWORD minimum;      // smallest value taken from the machine keys (unsigned compare)
    DWORD maximum;      // largest value taken from the machine keys (unsigned compare)
    DWORD value;        // current value
    DWORD loaded;       // 1 once a value was taken from the registry
};

// Where a setting's current value (or a refused one) came from.
enum class RegistrySettingSource : DWORD
{
    Default = 0,     // nothing loaded
    SettingsKey = 1, // the key whose path the camera driver reports (ids 1 to 128)
    CameraKey = 2,   // "SOFTWARE\Orvex\Camera" (ids 130 to 139)
    DeviceNode = 3,  // the camera device node's software key
};

// Text for a source: "default", "settings key", "camera key", "device node".
const char *RegistrySettingSourceName(RegistrySettingSource source);

// A record with the provenance the host reports: where the value came from and what was refused.
struct RegistrySettingInfo
{
    DWORD position; // position in the table
    DWORD id;
    const WCHAR *name;
    DWORD value;
    DWORD defaultValue;
    DWORD minimum;
    DWORD maximum;
    DWORD loaded;
    RegistrySettingSource source;
    // The current value lies outside minimum..maximum (a device-node value is taken without the range test).
    DWORD outOfRange;
    DWORD outOfRangeValue;
    // A machine-key value was ignored because it lay outside minimum..maximum; the last one refused.
    DWORD refused;
    DWORD refusedValue;
    RegistrySettingSource refusedSource;
};

// Path of the driver-reported settings key below HKEY_LOCAL_MACHINE ("SYSTEM\..." or "BSPDRIVERS\..."), written
// by the transform's registry configuration before it calls LoadAll.
extern WCHAR g_RegistrySettingsKeyPath[MAX_PATH];

class RegistrySettings
{
  public:
    static constexpr DWORD TableSize = 141;

    RegistrySettings();
    ~RegistrySettings();
    RegistrySettings(const RegistrySettings &) = delete;
    RegistrySettings &operator=(const RegistrySettings &) = delete;

    // The process-wide object, created on first use.
    static RegistrySettings *Instance();
    // Deletes the process-wide object (transform destruction); the next Instance() builds a new one. The table's
    // values stay.
    static void DestroyInstance();

    // 1 and the value when the id is in the table and loaded or readable from the device node; else 0 and the
    // out value untouched. Loaded records are answered from the table without a lock.
    BOOL GetValue(DWORD id, DWORD *value);
    // As GetValue, but also 0 when the value lies outside the record's range (the refusal is recorded). For
    // readers that index a table or shift by the value.
    BOOL GetValueInRange(DWORD id, DWORD *value);

    void LoadAll();
    // Reads every record with low < id < high from the open key, then from the device node.
    void Load(LONG low, LONG high);

    BOOL FindCameraDeviceNode();
    BOOL QueryDevNodeDword(LPCWSTR valueName, DWORD *value);
    BOOL QueryDevNodeSubkeyDword(LPCWSTR subkey, LPCWSTR valueName, DWORD *value);
    // Copies the face-detection configuration from the device node to the camera service's key, where the
    // video-conferencing effects library reads it.
    void SyncFaceDetectionConfig();

    // Machine-key helpers (below HKEY_LOCAL_MACHINE); usable without a settings object.
    static void CreateMachineKey(LPCWSTR subkey);
    static BOOL ReadMachineDword(LPCWSTR subkey, LPCWSTR valueName, DWORD *value);
    static LONG WriteMachineDword(LPCWSTR subkey, LPCWSTR valueName, DWORD value);
    static LONG WriteMachineSubkeyDword(LPCWSTR key, LPCWSTR childKey, LPCWSTR valueName, DWORD value);

    // The device node found by the last successful FindCameraDeviceNode, 0 before.
    DWORD GetCameraDevNode() const;
    BOOL AreKeysLoaded() const;

    // The table in its fixed order (TableSize records, the last three empty).
    static const RegistrySettingEntry *GetTable();
    // Record at a position with its provenance; 0 past the table.
    static BOOL GetSettingInfo(DWORD position, RegistrySettingInfo *info);
    // Puts every record back to its default, unloaded, with no provenance; for hosts and tests that start a
    // fresh configuration inside one process.
    static void ResetTable();

  private:
    // Position of the record with this id, or -1.
    static LONG FindPosition(DWORD id);
    BOOL GetValueAt(LONG position, DWORD *value);

    CRITICAL_SECTION *m_lock;
    DWORD m_keysLoaded;
    void *m_openKey; // HKEY of the key Load reads from; null outside a load
    DWORD m_devNode;
};
