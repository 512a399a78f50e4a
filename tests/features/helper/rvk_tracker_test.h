// The tracker-only vision library of the object-tracking tests: its answers are set and its calls read through
// its state block.
#pragma once

#include <cstdint>

struct RvkTrackerTestState
{
    // The tracker object: the largest number of objects it supports at offset 16.
    uint8_t tracker[32];
    int32_t creates;
    int32_t destroys;
    int32_t resets;
    int32_t adds;
    int32_t runs;
    int32_t setParameters;
    int32_t logDisables;
    uint32_t lastMaxObjects;   // set-parameters' word 0
    int32_t lastRunMaxObjects; // the run's argument
    int32_t lastAddRegion[4];
    uint32_t lastImageFormat; // library code of the image the last run read
    uint32_t lastImagePitch;
    uint32_t lastImageSize;
    uint8_t lastImageFirstLuma;
    uint8_t lastImageFirstChroma[2];
    // Answers.
    int32_t resetStatus;
    int32_t getParametersStatus;
    int32_t setParametersStatus;
    int32_t addStatus;
    int32_t runCount;
    int32_t runBox[4];
    int32_t runStatusWord; // result word 0
    int32_t runReported;   // result word 2
};

extern "C" RvkTrackerTestState *rvk_tracker_test_state();
