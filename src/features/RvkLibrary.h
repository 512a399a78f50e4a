// The vision library's records and entry points as the face detector and the object tracker call them. The
// library ("rvk64.dll") is loaded by the extension object from the module's folder; each class binds the names it
// needs from that module through a table of rows of the binding helper.
#pragma once

#include "common/librarybinding.h"

#include <platform/types.h>

#include <cstddef>

// Library pixel-format codes of the image record.
constexpr UINT32 kRvkFormatNv12 = 0;
constexpr UINT32 kRvkFormatYuy2 = 4;

// One frame as the face detector and object tracker keep it per pin; bytes 0-47 are the library's image record.
struct FaceFrameDescriptor
{
    UINT64 pixels;
    UINT32 size;
    UINT32 width;
    UINT32 height;
    UINT32 libraryFormat;
    UINT32 pitch;
    INT32 rotation;
    UINT8 trackOnly;
    UINT8 reserved[15];
    UINT32 defaultStride;
    UINT32 frameFormat;
};
static_assert(sizeof(FaceFrameDescriptor) == 56);
static_assert(offsetof(FaceFrameDescriptor, trackOnly) == 32);
static_assert(offsetof(FaceFrameDescriptor, defaultStride) == 48);

// Filled by the library's get-default-config functions; the 8 bytes at 24 are cleared before a create call.
constexpr size_t kRvkConfigBytes = 88;
constexpr size_t kRvkConfigClearedOffset = 24;
struct RvkConfig
{
    BYTE bytes[kRvkConfigBytes];
};

struct RvkFaceParameters
{
    UINT32 maxFaces;
    float minFaceRatio;
    UINT16 word8;
    UINT16 word10;
    UINT32 profileWord;
    BYTE libraryOwned[8];
    UINT8 trackBetweenDetections;
    BYTE pad[3];
};
static_assert(sizeof(RvkFaceParameters) == 28);
static_assert(offsetof(RvkFaceParameters, trackBetweenDetections) == 24);

struct RvkObjectParameters
{
    UINT32 maxObjects;
    BYTE libraryOwned[4];
};
static_assert(sizeof(RvkObjectParameters) == 8);

struct RvkFaceEntry
{
    INT32 left;
    INT32 top;
    INT32 right;
    INT32 bottom;
    INT32 word16;
    INT32 eyeWord;
    INT32 word24;
    INT32 smileWord;
};
static_assert(sizeof(RvkFaceEntry) == 32);

struct RvkPoint
{
    INT32 x;
    INT32 y;
};

struct RvkEyeEntry
{
    RvkPoint left;
    RvkPoint right;
    UINT32 word16;
};
static_assert(sizeof(RvkEyeEntry) == 20);

struct RvkSmileEntry
{
    UINT32 score;
    UINT32 word4;
};
static_assert(sizeof(RvkSmileEntry) == 8);

struct RvkBlinkEntry
{
    UINT32 left;
    UINT32 word4;
    UINT32 right;
    UINT32 word12;
};
static_assert(sizeof(RvkBlinkEntry) == 16);

struct RvkSkinToneEntry
{
    UINT32 tone;
    float value1;
    float value2;
};
static_assert(sizeof(RvkSkinToneEntry) == 12);

struct RvkObjectEntry
{
    INT32 status; // 1 = tracked
    INT32 word1;
    INT32 reported;
    INT32 left;
    INT32 top;
    INT32 right;
    INT32 bottom;
};
static_assert(sizeof(RvkObjectEntry) == 28);

struct RvkRegion
{
    INT32 left;
    INT32 top;
    INT32 right;
    INT32 bottom;
};

// The library's tracker object: the largest number of objects it supports sits at offset 16.
constexpr size_t kRvkTrackerMaxObjectsOffset = 16;

constexpr UINT32 kRvkMaxResults = 10;

// Entry points (the library uses the C calling convention; a status is 0 on success, negative on failure).
using RvkStatus = INT32;
using RvkHandle = void *;
using RvkGetDefaultConfigFn = RvkStatus (*)(RvkConfig *config);
using RvkCreateFn = RvkStatus (*)(const RvkConfig *config, RvkHandle *handle);
using RvkHandleFn = RvkStatus (*)(RvkHandle handle);
using RvkFaceParametersFn = RvkStatus (*)(RvkHandle handle, RvkFaceParameters *parameters);
using RvkFaceDefaultParametersFn = RvkStatus (*)(INT32 profile, RvkFaceParameters *parameters);
using RvkFaceRunFn = INT32 (*)(RvkHandle handle, const FaceFrameDescriptor *image, RvkFaceEntry *faces, INT32 maxFaces);
using RvkEyeRunFn = RvkStatus (*)(RvkHandle handle, const FaceFrameDescriptor *image, const RvkFaceEntry *face,
                                  INT32 eyeWord, RvkEyeEntry *eyes);
using RvkSmileRunFn = RvkStatus (*)(RvkHandle handle, const FaceFrameDescriptor *image, RvkPoint leftEye,
                                    RvkPoint rightEye, INT32 smileWord, RvkSmileEntry *smile);
using RvkBlinkRunFn = RvkStatus (*)(RvkHandle handle, const FaceFrameDescriptor *image, RvkPoint leftEye,
                                    RvkPoint rightEye, RvkBlinkEntry *blink);
using RvkVoidFn = void (*)();
using RvkSkinCreateFn = RvkStatus (*)(void *reserved, RvkHandle *handle);
using RvkSkinRunFn = RvkStatus (*)(RvkHandle handle, const FaceFrameDescriptor *image, RvkPoint leftEye,
                                   RvkPoint rightEye, INT32 *smileWord, RvkSkinToneEntry *skin);
using RvkObjectParametersFn = RvkStatus (*)(RvkHandle handle, RvkObjectParameters *parameters);
using RvkObjectAddFn = RvkStatus (*)(RvkHandle handle, const FaceFrameDescriptor *image, const RvkRegion *region);
using RvkObjectRunFn = INT32 (*)(RvkHandle handle, const FaceFrameDescriptor *image, RvkObjectEntry *objects,
                                 INT32 maxObjects);

// The face detector's entry points.
struct RvkFaceFunctions
{
    RvkGetDefaultConfigFn getDefaultConfig;
    RvkCreateFn faceCreate;
    RvkCreateFn eyeCreate;
    RvkCreateFn smileCreate;
    RvkCreateFn blinkCreate;
    RvkFaceParametersFn setParameters;
    RvkFaceParametersFn getParameters;
    RvkFaceDefaultParametersFn defaultParameters;
    RvkFaceRunFn faceRun;
    RvkEyeRunFn eyeRun;
    RvkSmileRunFn smileRun;
    RvkBlinkRunFn blinkRun;
    RvkHandleFn faceReset;
    RvkHandleFn eyeReset;
    RvkHandleFn smileReset;
    RvkHandleFn blinkReset;
    RvkHandleFn faceDestroy;
    RvkHandleFn eyeDestroy;
    RvkHandleFn smileDestroy;
    RvkHandleFn blinkDestroy;
    RvkVoidFn logDisable;
    RvkSkinCreateFn skinCreate;
    RvkSkinRunFn skinRun;
    RvkHandleFn skinDestroy;
    RvkVoidFn skinPredict;
    RvkVoidFn skinInitialize;
    RvkVoidFn skinFinalize;
};

// The object tracker's entry points.
struct RvkObjectFunctions
{
    RvkObjectAddFn addObject;
    RvkCreateFn create;
    RvkHandleFn destroy;
    RvkGetDefaultConfigFn getDefaultConfig;
    RvkObjectParametersFn getParameters;
    RvkHandleFn removeObject;
    RvkHandleFn reset;
    RvkObjectRunFn run;
    RvkObjectParametersFn setParameters;
    RvkVoidFn logDisable;
};

constexpr size_t kRvkFaceFunctionCount = 27;
constexpr size_t kRvkObjectFunctionCount = 10;

// The rows that bind functions from a module; every destination points into functions.
void RvkFaceRows(RvkFaceFunctions *functions, LibraryBindingRow (&rows)[kRvkFaceFunctionCount]);
void RvkObjectRows(RvkObjectFunctions *functions, LibraryBindingRow (&rows)[kRvkObjectFunctionCount]);

// The library's status as an HRESULT: -6, -8 and -9 are failure HRESULTs of their own, unknown values unexpected.
HRESULT ConvertRvkError(RvkStatus status);
