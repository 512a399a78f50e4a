// The transform's settings report: how the camera's integrator sees which device settings took effect. A tool
// asks the transform for it; the camera pipeline never does.
#pragma once

#include <platform/com.h>

// One record of the settings table with its provenance.
struct DMFT_SETTING_REPORT
{
    DWORD position; // position in the table
    DWORD id;       // 0 for an empty record
    const WCHAR *name;
    DWORD value;
    DWORD defaultValue;
    DWORD minimum;
    DWORD maximum;
    DWORD loaded;              // 1 once a value was taken from the registry
    const char *source;        // where the value came from: "default", "settings key", "camera key", "device node"
    DWORD outOfRange;          // the value lies outside minimum..maximum (device-node values are taken unchecked)
    DWORD refused;             // a machine-key value was ignored for its range
    DWORD refusedValue;        // the last value refused
    const char *refusedSource; // where the refused value came from
};

struct IDMFTSettingsReport : public IUnknown
{
    // Reads the settings as the transform's initialisation does (the camera device node and the machine keys).
    virtual HRESULT STDMETHODCALLTYPE LoadSettings() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSettingCount(DWORD *pCount) = 0;
    // E_INVALIDARG past the table or for a null record.
    virtual HRESULT STDMETHODCALLTYPE GetSetting(DWORD position, DMFT_SETTING_REPORT *pReport) = 0;
};
// {6E0B3C51-2A7D-4F1E-9B8C-3D5A7E19C402}
ORVEX_DECLARE_IID(IDMFTSettingsReport, 0x6E0B3C51, 0x2A7D, 0x4F1E, 0x9B, 0x8C, 0x3D, 0x5A, 0x7E, 0x19, 0xC4, 0x02);
