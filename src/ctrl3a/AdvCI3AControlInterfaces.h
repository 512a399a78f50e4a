// The 3A controller's camera-control interfaces (exposure, white balance, focus, flash and torch), the controller's
// own mode codes and their kernel-streaming counterparts, and the exposure-unit conversions. The controller
// implements the interfaces itself; their IUnknown operations answer for the controller's owner.
#pragma once

#include "ulo/stats/ka_ulo_stats.h"

#include <platform/com.h>
#include <platform/types.h>

// A one-dimensional array descriptor as the region methods take it: four 4-byte elements.
struct Ci3ARegionArray
{
    UINT16 dimensions;
    UINT32 elementSize;
    UINT32 count;
    UINT32 *data;
};

struct IAdvCIAEControl : public IUnknown
{
    STDMETHOD(GetExposureValue)(UINT32 kind, UINT32 *pValue) = 0;
    STDMETHOD(SetExposureValue)(UINT32 kind, INT32 value) = 0;
    STDMETHOD(GetExposureRange)(UINT32 kind, UINT32 variant, INT32 *pMinimum, INT32 *pMaximum) = 0;
    STDMETHOD(GetAeMode)(UINT32 *pMode) = 0;
    STDMETHOD(SetAeMode)(UINT32 mode) = 0;
    STDMETHOD(GetExposureCompensation)(float *pEv) = 0;
    STDMETHOD(SetExposureCompensation)(float ev) = 0;
    STDMETHOD(GetAeMeteringMode)(UINT32 *pMode) = 0;
    STDMETHOD(SetAeMeteringMode)(UINT32 mode) = 0;
    STDMETHOD(GetPowerLineFrequency)(UINT32 *pMode) = 0;
    STDMETHOD(SetPowerLineFrequency)(UINT32 mode) = 0;
    STDMETHOD(GetBacklightCompensation)(UINT32 *pOn) = 0;
    STDMETHOD(SetBacklightCompensation)(UINT32 on) = 0;
    STDMETHOD(SetAeLock)(UINT32 lock) = 0;
    STDMETHOD(GetAeLock)(UINT32 *pLock) = 0;
    STDMETHOD(SetAeRegionArray)(const Ci3ARegionArray *pArray) = 0;
    STDMETHOD(GetAeRegionArray)(Ci3ARegionArray *pArray) = 0;
    STDMETHOD(ReservedAe1)() = 0;
    STDMETHOD(ReservedAe2)(void *p1, void *p2, void *p3) = 0;
};
ORVEX_DECLARE_IID(IAdvCIAEControl, 0xCD04B478, 0x169B, 0x40AA, 0x91, 0xD2, 0xE0, 0xC4, 0xE0, 0x41, 0xC7, 0x03);

struct IAdvCIAWBControl : public IUnknown
{
    STDMETHOD(SetAwbMode)(UINT32 mode) = 0;
    STDMETHOD(GetAwbMode)(UINT32 *pMode) = 0;
    STDMETHOD(SetAwbParameter)(UINT32 value) = 0;
    STDMETHOD(GetAwbParameter)(UINT32 *pValue) = 0;
    STDMETHOD(SetAwbLock)(UINT32 lock) = 0;
    STDMETHOD(GetAwbLock)(UINT32 *pLock) = 0;
    STDMETHOD(SetColourTemperature)(UINT32 kelvin) = 0;
    STDMETHOD(GetColourTemperature)(UINT32 *pKelvin) = 0;
};
ORVEX_DECLARE_IID(IAdvCIAWBControl, 0xC342FB70, 0xCDED, 0x46EF, 0x8F, 0x18, 0xD2, 0xA2, 0xF7, 0xE9, 0xF9, 0xA8);

struct IAdvCIAFControl : public IUnknown
{
    STDMETHOD(SetAfMode)(UINT32 mode) = 0;
    STDMETHOD(GetAfMode)(UINT32 *pMode) = 0;
    STDMETHOD(ReservedAf1)() = 0;
    STDMETHOD(ReservedAf2)() = 0;
    STDMETHOD(SetAfLock)(UINT32 lock) = 0;
    STDMETHOD(GetAfLock)(UINT32 *pLock) = 0;
    STDMETHOD(SetAfRegionArray)(const Ci3ARegionArray *pArray) = 0;
    STDMETHOD(ReservedAf3)() = 0;
};
ORVEX_DECLARE_IID(IAdvCIAFControl, 0x4AAD740B, 0xC637, 0x4319, 0x96, 0xAC, 0x30, 0x71, 0xB5, 0x89, 0x01, 0x0B);

struct IAdvCIFlashControl : public IUnknown
{
    STDMETHOD(SetFlashControlMode)(UINT32 mode) = 0;
    STDMETHOD(GetFlashControlMode)(UINT32 *pMode) = 0;
    STDMETHOD(SetTorchMode)(UINT32 on) = 0;
    STDMETHOD(GetTorchMode)(UINT32 *pOn) = 0;
    STDMETHOD(SetTorchPower)(UINT32 power) = 0;
    STDMETHOD(GetTorchPower)(UINT32 *pPower) = 0;
};
ORVEX_DECLARE_IID(IAdvCIFlashControl, 0x79F954AA, 0xDBAC, 0x440F, 0x9F, 0x89, 0x5F, 0x74, 0xB3, 0x7A, 0x04, 0x6C);

// ---- Tuning control ----
struct CAdvCISensorInfo;
// A caller's buffer: {null, 0} asks for the size, {pointer, exact size} receives the bytes.
struct Ci3ABufferDescriptor
{
    void *data;
    UINT32 size;
};
// The statistics window a tuning client sets: origin, size and the scale word.
struct Ci3AStatisticsWindow
{
    UINT16 x;
    UINT16 y;
    UINT16 width;
    UINT16 height;
    UINT32 scale;
};
static_assert(sizeof(Ci3AStatisticsWindow) == 12, "the statistics window is 12 bytes");

// Run and dump switches by GUID, tuning and NVM reload, the maker note and the raw-image header, and the
// exposure of the current exposure-history entry, for tuning clients.
struct IAdvCITuningControl : public IUnknown
{
    STDMETHOD(GetTuningValue)(const GUID *pId, UINT32 *pValue) = 0;
    STDMETHOD(SetTuningValue)(const GUID *pId, UINT32 value) = 0;
    STDMETHOD(ReloadTuning)(BSTR nvmFileName, const CAdvCISensorInfo *pTuningRecord) = 0;
    STDMETHOD(GetDumpFileName)(const GUID *pKind, BSTR *pName) = 0;
    STDMETHOD(GetMakerNote)(Ci3ABufferDescriptor *pBuffer) = 0;
    STDMETHOD(SetExposureParameters)(const UINT32 *pValues) = 0;
    STDMETHOD(GetSensorExposure)(UINT16 *pExposure) = 0;
    STDMETHOD(SetStatisticsWindow)(const Ci3AStatisticsWindow *pWindow) = 0;
    STDMETHOD(GetRawHeader)(Ci3ABufferDescriptor *pBuffer, UINT32 width, UINT32 height) = 0;
};
ORVEX_DECLARE_IID(IAdvCITuningControl, 0xB925C6BB, 0x5CC3, 0x40F0, 0xB2, 0x75, 0x41, 0x24, 0x02, 0x9D, 0x4E, 0x7E);

// Tuning values.
DEFINE_GUID(TUNING_MAKER_NOTE_DUMP, 0x90ACFF1F, 0xD0A4, 0x4B32, 0xA2, 0x5D, 0x2E, 0x64, 0x72, 0x62, 0x90, 0x72);
DEFINE_GUID(TUNING_LONG_FOCUS, 0xB5B122B1, 0x3D5C, 0x419B, 0x9C, 0xF4, 0xD2, 0x49, 0x26, 0xAB, 0x92, 0xAC);
DEFINE_GUID(TUNING_SPARE_WORD, 0xCFC80E54, 0x10B2, 0x482D, 0xA6, 0x05, 0x50, 0x56, 0x99, 0x1B, 0x2B, 0xCE);
DEFINE_GUID(TUNING_RAW_DUMP, 0x7F7579BD, 0x59CA, 0x4869, 0x81, 0x07, 0x52, 0x8B, 0xFC, 0x6A, 0x6B, 0x8E);
DEFINE_GUID(TUNING_PA_SA_ENABLED, 0x2BD36342, 0xD66A, 0x4587, 0xA0, 0xD2, 0xDA, 0xA5, 0xB3, 0xDD, 0xFC, 0x08);
DEFINE_GUID(TUNING_GBCE_ENABLED, 0x7AF4C148, 0x5B22, 0x4636, 0xB9, 0x97, 0x12, 0x45, 0x15, 0x3D, 0x01, 0x6B);
// Dump-file kinds.
DEFINE_GUID(TUNING_DUMP_FILE_RAW, 0xC46E8A98, 0xF2B4, 0x4211, 0xBC, 0xE9, 0x3F, 0x7C, 0xE8, 0x5C, 0x94, 0xDE);
DEFINE_GUID(TUNING_DUMP_FILE_MAKER_NOTE, 0x17ACB694, 0xEC80, 0x4BE5, 0x98, 0x46, 0x79, 0xF9, 0x8A, 0x91, 0x7A, 0xFB);
// ---- end of tuning control ----

// The camera's exposure range in 100-ns units when the start-up has not set one.
constexpr UINT32 kDefaultExposureMinimum100ns = 5000;
constexpr UINT32 kDefaultExposureMaximum100ns = 5000000;

// A camera-control exposure value (log2 seconds) in 100-ns units, rounded to the nearest 0.5 ms. The value is
// first held inside the camera's exposure range [minimum, maximum] (100-ns units), so a value from outside never
// overflows the 100-ns word.
UINT32 ConvertKsExposureTo100ns(INT32 value, UINT32 minimum100ns = kDefaultExposureMinimum100ns,
                                UINT32 maximum100ns = kDefaultExposureMaximum100ns);
// The inverse: a 100-ns exposure time as a camera-control exposure value (log2 seconds, truncated toward zero).
INT32 Convert100nsToKsExposure(UINT32 time100ns);

// The controller's state words of the control interfaces.
struct Ci3AInterfaceState
{
    // Exposure.
    INT32 exposureValue = -5;     // log2 seconds
    UINT32 exposure100ns = 315000; // ConvertKsExposureTo100ns(exposureValue)
    INT32 manualExposureUs = 0;
    UINT32 isoFlags = 1;
    UINT32 meteringMode = 0;
    UINT32 backlight = 0;
    float evCompensation = 0.0f;
    INT32 evSixthSteps = 0;
    UINT64 evChanged = 0;
    UINT32 aeLock = 0;
    INT32 aeRegion[4] = {}; // left, top, right, bottom
    UINT32 aeCoordinate[2] = {4096, 4096};
    // Focus.
    UINT32 afLock = 0;
    UINT32 afRegionFlag = 0;
    UINT32 manualFocus = 0;
    UINT16 manualLensPosition = 0;
    // White balance.
    UINT32 whiteBalanceMode = 0;
    UINT32 awbChanged = 0;
    UINT32 awbLock = 0;
    UINT32 awbParameter = 0;
    // Flash and torch.
    UINT32 flashRequest = 4;
    UINT32 aeTorch = 2;
    // Scene and effect.
    UINT32 sceneMode = 0;
    UINT32 effectMode = 0;
    UINT32 nightFlag = 0;
};

// The face detector's result as the controller takes it: a count and five per-face arrays (entry i belongs to
// face i), and a flag.
struct Ci3AFaceBox
{
    INT32 rect[4]; // left, top, right, bottom
    UINT32 b4, b5, b6, b7;
};
struct Ci3AFaceLandmarks
{
    INT32 x1, y1, x2, y2;
    UINT32 word;
};
struct Ci3AFacePair
{
    UINT32 first, second;
};
struct Ci3AFaceQuad
{
    UINT32 words[4];
};
struct Ci3AFaceScore
{
    UINT32 word;
    float confidence; // 0 to 1
    UINT32 word2;
};
static_assert(sizeof(Ci3AFaceBox) == 32 && sizeof(Ci3AFaceLandmarks) == 20 && sizeof(Ci3AFacePair) == 8 &&
              sizeof(Ci3AFaceQuad) == 16 && sizeof(Ci3AFaceScore) == 12);
struct Ci3AFaceDetectionResult
{
    INT32 count;
    const Ci3AFaceBox *boxes;
    const Ci3AFaceLandmarks *landmarks;
    const Ci3AFacePair *pairs;
    const Ci3AFaceQuad *quads;
    const Ci3AFaceScore *scores;
    UINT32 flag;
};

// The 3A face input holds at most this many faces; the maker note records the first three.
constexpr UINT32 kFaceInputRecords = 10;
constexpr UINT32 kFaceMakerNoteFaces = 3;
constexpr UINT32 kFaceMakerNoteRecordId = 257;

// The face record of the maker note (176 bytes).
struct FaceMakerNoteEntry
{
    UINT32 scaled[4];     // left, top, right, bottom in the face frame
    UINT32 normalized[4]; // the face record's rectangle, 0 to 8192
    UINT32 field8;        // the face record's 8th word
    UINT32 zero[4];
};
struct FaceMakerNoteRecord
{
    UINT32 count;
    UINT8 flag;
    UINT8 secondFlag;
    UINT8 padding[2];
    UINT32 source;
    UINT32 state;
    UINT32 detectionMode; // 1 off, 2 on
    FaceMakerNoteEntry faces[kFaceMakerNoteFaces];
};
static_assert(sizeof(FaceMakerNoteEntry) == 52 && sizeof(FaceMakerNoteRecord) == 176);

// What the faces' sensor window and the maker note's scaled faces are built from: the sensor mode in use (its crop
// pairs, its size, the sensor output size and the ISYS crop origin), the windows, the digital zoom, and the
// sensor descriptor's output scaling.
struct FaceSensorGeometry
{
    UINT32 crop[4];       // {a, c, b, d}: horizontal pair a and c, vertical pair b and d
    UINT32 size[2];       // {e, f}
    UINT32 outputSize[2]; // the sensor output Wo x Ho
    UINT32 isysOrigin[2]; // X0, Y0 of the ISYS crop
    UINT32 fixedWindowFlag;
    UINT32 fixedWindow[4];   // width, height, x offset, y offset
    UINT32 currentWindow[4]; // width, height, x offset, y offset
    UINT32 modeOffset[2];    // the mode's entry of the per-mode offset table (sensor kinds 13 and 14)
    UINT32 sensorKind;
    UINT32 zoomMode;  // 1 zoom factor, 2 region
    float zoomFactor; // mode 1
    float regionFactor, regionX, regionY; // mode 2
    UINT32 scalingWord;   // 2: recorded faces scaled from the sensor size to the second size
    UINT32 sensorSize[2]; // width, height
    UINT32 secondSize[2];
};
