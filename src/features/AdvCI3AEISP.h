// The 3A controller of cameras whose image processor and 3A run outside this program (camera kinds 1 and 2): it
// never starts the 3A loop and turns each application control into the driver's standard camera properties,
// sent as pass-through requests. It keeps no control state of its own: every getter asks the driver.
#pragma once

#include "ctrl3a/AdvCI3A.h"

// The pass-through request's embedded property request (816 bytes, zeroed before it is filled).
constexpr UINT32 kEispRequestSize = 816;
enum : UINT32
{
    EISP_AT_SET = 0,          // property set GUID
    EISP_AT_ID = 16,          // u32 property id
    EISP_AT_FLAGS = 20,       // u32: 1 get, 2 set
    EISP_AT_VALUE = 24,       // standard controls: i32 value
    EISP_AT_VALUE_FLAGS = 28, // standard controls: u32 flags (1 auto, 2 manual)
    EISP_AT_MODE_FLAGS = 32,  // extended controls: u64 mode flags (1 auto, 2 manual, 4 lock)
    EISP_AT_EXT_VALUE = 40,   // extended controls: i32 value
    EISP_AT_WB_KIND = 44,     // white balance: u32 setting kind (1 temperature, 2 preset)
    EISP_AT_WB_PRESET = 48,   // white balance: u32 preset value
};
enum : UINT32
{
    EISP_PROCAMP_BACKLIGHT = 8,
    EISP_PROCAMP_POWERLINE = 13,
    EISP_CAMERA_EXPOSURE = 4,
    EISP_EXT_SCENE = 7,
    EISP_EXT_WHITE_BALANCE = 11,
    EISP_EXT_EXPOSURE = 12,
    EISP_EXT_ISO = 14,
    EISP_EXT_EV = 16,
};
// ERROR_NOT_SUPPORTED as an HRESULT.
constexpr HRESULT kEispNotSupported = static_cast<HRESULT>(0x80070032);

class CAdvCI3AEISP final : public CAdvCI3A
{
  public:
    // The base gets a zeroed tuning block: nothing of the installed tuning is used.
    CAdvCI3AEISP(void *owner, const CAdvCISensorInfo *sensorInfo, IClassCallback *const *callbacks);
    ~CAdvCI3AEISP() override;

    // Binds the driver (not referenced) and reads its capability record; the 3A start-up is not run. S_OK.
    HRESULT Initialize(IKsControl *control) override;
    void FinalRelease() override;
    void ApplySettings(const BYTE *block) override;
    void ReloadSettings() override;

    HRESULT GetSceneModeCode(UINT32 *pMode) override;
    HRESULT SetSceneModeCode(UINT32 mode) override;
    HRESULT GetControlPreset(UINT32 *pPreset) override;
    HRESULT SetControlPreset(UINT32 preset) override;
    // The scene check: its AWB mode, power-line mode and AE mode word, applied through the controls on request.
    HRESULT ApplySceneMode(UINT32 mode, UINT32 apply) override;

    STDMETHODIMP GetExposureValue(UINT32 kind, UINT32 *pValue) override;
    STDMETHODIMP SetExposureValue(UINT32 kind, INT32 value) override;
    STDMETHODIMP GetAeMode(UINT32 *pMode) override;
    STDMETHODIMP SetAeMode(UINT32 mode) override;
    STDMETHODIMP GetExposureCompensation(float *pEv) override;
    STDMETHODIMP SetExposureCompensation(float ev) override;
    STDMETHODIMP GetAeMeteringMode(UINT32 *pMode) override;
    STDMETHODIMP SetAeMeteringMode(UINT32 mode) override;
    STDMETHODIMP GetPowerLineFrequency(UINT32 *pMode) override;
    STDMETHODIMP SetPowerLineFrequency(UINT32 mode) override;
    STDMETHODIMP GetBacklightCompensation(UINT32 *pOn) override;
    STDMETHODIMP SetBacklightCompensation(UINT32 on) override;
    STDMETHODIMP SetAeLock(UINT32 lock) override;
    STDMETHODIMP GetAeLock(UINT32 *pLock) override;
    STDMETHODIMP SetAeRegionArray(const Ci3ARegionArray *pArray) override;
    STDMETHODIMP GetAeRegionArray(Ci3ARegionArray *pArray) override;
    STDMETHODIMP ReservedAe1() override;
    STDMETHODIMP ReservedAe2(void *p1, void *p2, void *p3) override;

    STDMETHODIMP SetAwbMode(UINT32 mode) override;
    STDMETHODIMP GetAwbMode(UINT32 *pMode) override;
    STDMETHODIMP SetAwbParameter(UINT32 value) override;
    STDMETHODIMP GetAwbParameter(UINT32 *pValue) override;
    STDMETHODIMP SetAwbLock(UINT32 lock) override;
    STDMETHODIMP GetAwbLock(UINT32 *pLock) override;
    STDMETHODIMP SetColourTemperature(UINT32 kelvin) override;
    STDMETHODIMP GetColourTemperature(UINT32 *pKelvin) override;

    STDMETHODIMP SetAfMode(UINT32 mode) override;
    STDMETHODIMP GetAfMode(UINT32 *pMode) override;
    STDMETHODIMP SetAfLock(UINT32 lock) override;
    STDMETHODIMP GetAfLock(UINT32 *pLock) override;
    STDMETHODIMP SetAfRegionArray(const Ci3ARegionArray *pArray) override;
    STDMETHODIMP ReservedAf3() override;

    STDMETHODIMP SetFlashControlMode(UINT32 mode) override;
    STDMETHODIMP GetFlashControlMode(UINT32 *pMode) override;
    STDMETHODIMP SetTorchMode(UINT32 on) override;
    STDMETHODIMP GetTorchMode(UINT32 *pOn) override;
    STDMETHODIMP SetTorchPower(UINT32 power) override;
    STDMETHODIMP GetTorchPower(UINT32 *pPower) override;

    STDMETHODIMP GetTuningValue(const GUID *pId, UINT32 *pValue) override;
    STDMETHODIMP SetTuningValue(const GUID *pId, UINT32 value) override;
    STDMETHODIMP ReloadTuning(BSTR nvmFileName, const CAdvCISensorInfo *pTuningRecord) override;
    STDMETHODIMP GetDumpFileName(const GUID *pKind, BSTR *pName) override;
    STDMETHODIMP GetMakerNote(Ci3ABufferDescriptor *pBuffer) override;
    STDMETHODIMP SetExposureParameters(const UINT32 *pValues) override;
    STDMETHODIMP GetSensorExposure(UINT16 *pExposure) override;
    STDMETHODIMP SetStatisticsWindow(const Ci3AStatisticsWindow *pWindow) override;
    STDMETHODIMP GetRawHeader(Ci3ABufferDescriptor *pBuffer, UINT32 width, UINT32 height) override;

    // The upper colour temperature of this camera module: 12500 for the wide-range modules, else 7500.
    UINT32 GetColourTemperatureLimit() const;

  private:
    // One pass-through request: the record's set, id and flags are filled here, the caller fills the values
    // before (set) or reads them after (get). The driver's answer.
    HRESULT Request(BYTE (&record)[kEispRequestSize], REFGUID set, UINT32 id, UINT32 flags);
    HRESULT GetControl(BYTE (&record)[kEispRequestSize], REFGUID set, UINT32 id);
    HRESULT SetControl(BYTE (&record)[kEispRequestSize], REFGUID set, UINT32 id);
};
