// One entry of the frame-settings ring: what the 3A step decided for a frame, handed to the output pins that
// attach it to the frame they deliver. The fields from exposureMode to zoomState are the entry's 3A-results block,
// copied as one piece from entry to entry.
#pragma once

#include <platform/types.h>

#include <cstddef>
#include <cstdint>

// The frame descriptor an entry belongs to; its seventh word is a status code (3: a flash frame).
struct IspFrameKey
{
    UINT32 frameNumber;
    UINT32 word1;
    UINT64 timeStamp;
    UINT32 words[4];
};
static_assert(sizeof(IspFrameKey) == 32);

constexpr UINT32 kIspFlashFrameStatus = 3;
constexpr UINT32 kIspMakerNoteBufferSize = 194592;
constexpr UINT32 kIspHistogramBlobSize = 8376;
constexpr UINT32 kIspMetadataBlockSize = 48;
constexpr UINT32 kIspModuleNameSize = 64;
constexpr UINT32 kIspManualIsoNone = 0xFFFFFFFF;

struct IspSettingsEntry
{
    IspFrameKey frameKey;

    // 3A-results block.
    UINT32 exposureMode;       // 0 automatic, 1..3 manual variants of exposure time and ISO
    UINT32 aeControlState;     // read as the metering mode 0, 1, 2
    UINT32 privateControlMode; // not 0: bracketing
    UINT32 evCompensation;     // steps
    UINT64 evStepFlags;
    float evShift;       // EV
    float aeResultValue; // a float of the frame's exposure-history entry
    UINT32 exposureTime; // microseconds
    float digitalGain;
    float analogGain;
    UINT32 isoSpeed;
    UINT32 manualIso; // kIspManualIsoNone when automatic
    UINT32 lensPosition;
    UINT32 afState;
    // The module's focal length, 1/100 mm; 0 when the characterisation gives none.
    UINT32 focalLength;
    UINT32 awbMode; // 0 automatic
    UINT32 colourTemperature;
    float awbGains[3]; // red, green (1.0), blue
    UINT32 flashState; // not 0 when the flash fired
    UINT32 flashPower;
    UINT32 sceneMode; // 0..13
    UINT32 brightness;
    float zoomFactor; // 1.0 no zoom
    UINT32 runFlag;   // 1 when the 3A run stored its results
    UINT32 frameRate;
    char moduleName[kIspModuleNameSize]; // zero-terminated
    BYTE *makerNoteData;                 // the entry's own buffer of kIspMakerNoteBufferSize bytes
    UINT32 makerNoteSize;
    BYTE histogramValid;
    BYTE *histogram; // the entry's own buffer of kIspHistogramBlobSize bytes
    UINT64 exposureStartTime;
    UINT64 exposureEndTime;
    UINT64 timingWord;
    UINT32 timingKind;
    BYTE metadataBlocks[3][kIspMetadataBlockSize]; // camera-intrinsics records of the three slots
    UINT32 zoomState[3];

    // Ring bookkeeping.
    HANDLE event;   // manual reset: signalled when published
    UINT32 state;   // 0 free, 1 claimed, 2 published
    INT32 useCount; // one for being the latest published entry, one per pin holding it
    UINT32 runStatus;
    UINT32 flashStatus;
};

// The 3A-results block spans exposureMode .. zoomState.
constexpr size_t kIsp3AResultsOffset = offsetof(IspSettingsEntry, exposureMode);
constexpr size_t kIsp3AResultsSize =
    offsetof(IspSettingsEntry, zoomState) + sizeof(IspSettingsEntry::zoomState) - kIsp3AResultsOffset;
