// The effects test library: a few of the effects library's names, each call written to a log; answers set by the
// test in the state block.
#pragma once

#include <atomic>
#include <cstdint>

struct YoqaTestState
{
    // "name(value) " for every call, in order.
    char log[4096];
    int32_t logLength;
    int32_t creates;
    int32_t destroys;
    int32_t processes;
    uint32_t lastCreate[4]; // width, height, device present, memory kind
    uint8_t lastParams[40];
    void *lastInput;
    void *lastOutput;
    // Answers.
    int32_t createFails;
    int32_t processStatus;
    int32_t rawCount;
    int32_t rawFaces[16][13];
    uint32_t rawFresh;
    int32_t faceNumber;
    int32_t faceRecords[16][4];
    uint8_t faceScores[16]; // the record's byte 336
    // While set, context creation waits (the work item is running meanwhile).
    std::atomic<int32_t> holdCreate;
    std::atomic<int32_t> inCreate;
};

extern "C" YoqaTestState *yoqa_test_state();
