// The recording vision library the face and tracking tests load: every call is counted and the answers a test
// wants are set in its state block (rvk_recorder_state).
#pragma once

#include <cstdint>

struct RvkRecorderState
{
    // Calls seen.
    int32_t logDisable;
    int32_t getDefaultConfig;
    int32_t creates[4]; // face, eye, smile, blink
    int32_t resets[4];
    int32_t destroys[4];
    int32_t skinCreate;
    int32_t skinDestroy;
    int32_t setParameters;
    int32_t getParameters;
    int32_t defaultParameters;
    int32_t lastDefaultProfile;
    // The record the last set-parameters call carried (28 bytes).
    uint8_t lastParameters[28];
    // The configuration record the last create call was given (88 bytes).
    uint8_t lastConfig[88];
    // Answers.
    int32_t skinCreateStatus;
    int32_t resetStatus[4];
    int32_t getParametersStatus;
    int32_t defaultParametersStatus;
    int32_t setParametersStatus;
    // Maximum faces the default parameters give.
    uint32_t defaultMaxFaces;
    // Face runs: how many faces a run finds (their boxes below) and what the last run was given.
    int32_t faceCount;
    int32_t faceBoxes[10][4];
    int32_t faceRuns;
    int32_t lastMaxFaces;
    uint32_t lastPitch;
    uint32_t lastSize;
    uint8_t lastTrackOnly;
    int32_t eyeRuns;
    int32_t smileRuns;
    int32_t blinkRuns;
    // The left-eye point (x in the low, y in the high 32 bits) the last smile run was given.
    int64_t lastSmileLeftEye;
};

extern "C" RvkRecorderState *rvk_recorder_state();
