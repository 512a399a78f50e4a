// A vision library that records what it is asked and answers as its state block says. Built in variants: one
// with only the names a caller needs, one without the eye detector's reset.
#include "rvk/rvk_recorder.h"

#include <cstring>

// C linkage keeps the names unmangled, so a caller can look each one up by its plain string, and
// default visibility keeps them exported even when the library is built with hidden symbols.
#define RVK_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// Zeroed at load, so until a test sets an answer the status calls return 0 and a face run finds no
// faces. Nothing here clears it again: counts add up until the test resets the block itself. It
// has no lock, so a test must order its reads and writes with the calls.
RvkRecorderState g_state = {};
// Handles are addresses inside this block, one per detector.
int g_handles[5];
// A non-zero fill lets a test tell a configuration that came from here from one left zeroed.
constexpr uint8_t kConfigFill = 0x5A;
} // namespace

// Hands out the live block, not a copy: what a test writes through the pointer takes effect on the
// next call.
RVK_EXPORT RvkRecorderState *rvk_recorder_state()
{
    return &g_state;
}

RVK_EXPORT int32_t rvk_face_detection_get_default_config(uint8_t *config)
{
    ++g_state.getDefaultConfig;
    std::memset(config, kConfigFill, 88);
    return 0;
}

// Shared by the four detectors; index is the slot in creates and g_handles: 0 face, 1 eye, 2
// smile, 3 blink. config must have 88 readable bytes.
static int32_t Create(int index, const uint8_t *config, void **handle)
{
    ++g_state.creates[index];
    // One slot serves all detectors, so a later create overwrites the record of an earlier one.
    std::memcpy(g_state.lastConfig, config, 88);
    *handle = &g_handles[index];
    return 0;
}

// The call is counted even when the answer set for it is a failure.
static int32_t Reset(int index)
{
    ++g_state.resets[index];
    return g_state.resetStatus[index];
}

RVK_EXPORT int32_t rvk_face_detection_create(const uint8_t *c, void **h)
{
    return Create(0, c, h);
}
RVK_EXPORT int32_t rvk_eye_detection_create(const uint8_t *c, void **h)
{
    return Create(1, c, h);
}
RVK_EXPORT int32_t rvk_smile_detection_create(const uint8_t *c, void **h)
{
    return Create(2, c, h);
}
RVK_EXPORT int32_t rvk_blink_detection_create(const uint8_t *c, void **h)
{
    return Create(3, c, h);
}

RVK_EXPORT int32_t rvk_face_detection_set_parameters(void *, const uint8_t *parameters)
{
    // Count and record are taken before the status is answered, so a test can still see what a
    // refused call carried.
    ++g_state.setParameters;
    std::memcpy(g_state.lastParameters, parameters, 28);
    return g_state.setParametersStatus;
}
RVK_EXPORT int32_t rvk_face_detection_get_parameters(void *, uint8_t *parameters)
{
    ++g_state.getParameters;
    // Answers zeros, not the record last set; the buffer is cleared even when the status is a
    // failure.
    std::memset(parameters, 0, 28);
    return g_state.getParametersStatus;
}
RVK_EXPORT int32_t rvk_face_detection_default_parameters(int32_t profile, uint8_t *parameters)
{
    ++g_state.defaultParameters;
    g_state.lastDefaultProfile = profile;
    std::memset(parameters, 0, 28);
    // Fills the 28-byte record by offset: face limit at 0 to 3, ratio at 4 to 7, 0x33 at 16 to 23,
    // zeros elsewhere. memcpy is used because a byte buffer need not be aligned for wider types.
    std::memcpy(parameters, &g_state.defaultMaxFaces, 4);
    const float ratio = 0.2f;
    std::memcpy(parameters + 4, &ratio, 4);
    std::memset(parameters + 16, 0x33, 8);
    return g_state.defaultParametersStatus;
}
RVK_EXPORT int32_t rvk_face_detection_run_in_preview(void *, const uint8_t *image, int32_t *faces, int32_t maxFaces)
{
    ++g_state.faceRuns;
    g_state.lastMaxFaces = maxFaces;
    // The image record is read by byte offset: size at 8, pitch at 24, the track-only flag at 32,
    // so it must be at least 33 bytes long.
    std::memcpy(&g_state.lastSize, image + 8, 4);
    std::memcpy(&g_state.lastPitch, image + 24, 4);
    g_state.lastTrackOnly = image[32];
    // Writes no more entries than the caller's array holds; the count it answers may say more.
    const int32_t written = g_state.faceCount < maxFaces ? g_state.faceCount : maxFaces;
    // The bound of 10 is the length of faceBoxes. With faceCount 3 and maxFaces 2, two entries are
    // written and 3 is returned; a negative faceCount writes nothing and is returned as it is.
    for (int32_t i = 0; i < written && i < 10; ++i)
    {
        // An entry is eight int32 values, 32 bytes: the box fills the first 16 and the rest stay
        // zero.
        std::memset(faces + i * 8, 0, 32);
        std::memcpy(faces + i * 8, g_state.faceBoxes[i], 16);
    }
    return g_state.faceCount;
}
RVK_EXPORT int32_t rvk_eye_detection_run(void *, const void *, const void *, int32_t, void *)
{
    ++g_state.eyeRuns;
    return 0;
}
RVK_EXPORT int32_t rvk_smile_detection_run_in_preview(void *, const void *, int64_t leftEye, int64_t, int32_t, void *)
{
    ++g_state.smileRuns;
    // Of the two points, just the left eye is kept, still packed in its 64 bits.
    g_state.lastSmileLeftEye = leftEye;
    return 0;
}
RVK_EXPORT int32_t rvk_blink_detection_run(void *, const void *, int64_t, int64_t, void *)
{
    ++g_state.blinkRuns;
    return 0;
}
RVK_EXPORT int32_t rvk_face_detection_reset(void *)
{
    return Reset(0);
}
#ifndef RVK_NO_EYE_RESET
// Has a switch of its own, so a build can lack this name while the other resets are present.
RVK_EXPORT int32_t rvk_eye_detection_reset(void *)
{
    return Reset(1);
}
#endif
#ifndef RVK_REQUIRED_ONLY
RVK_EXPORT int32_t rvk_smile_detection_reset(void *)
{
    return Reset(2);
}
RVK_EXPORT int32_t rvk_blink_detection_reset(void *)
{
    return Reset(3);
}
#endif
RVK_EXPORT int32_t rvk_face_detection_destroy(void *)
{
    // Destroying frees nothing, since handles point into static memory; a test compares this count
    // with creates.
    ++g_state.destroys[0];
    return 0;
}
RVK_EXPORT int32_t rvk_eye_detection_destroy(void *)
{
    ++g_state.destroys[1];
    return 0;
}
RVK_EXPORT int32_t rvk_smile_detection_destroy(void *)
{
    ++g_state.destroys[2];
    return 0;
}
RVK_EXPORT int32_t rvk_blink_detection_destroy(void *)
{
    ++g_state.destroys[3];
    return 0;
}
#ifndef RVK_REQUIRED_ONLY
RVK_EXPORT void rvk_log_disable()
{
    ++g_state.logDisable;
}
RVK_EXPORT int32_t rvk_skin_tone_predict_create(void *, void **handle)
{
    ++g_state.skinCreate;
    // A failure set by the test is counted but leaves *handle unwritten.
    if (g_state.skinCreateStatus != 0)
        return g_state.skinCreateStatus;
    *handle = &g_handles[4];
    return 0;
}
RVK_EXPORT int32_t rvk_skin_tone_predict_run(void *, const void *, int64_t, int64_t, int32_t *, void *)
{
    return 0;
}
RVK_EXPORT int32_t rvk_skin_tone_predict_destroy(void *)
{
    ++g_state.skinDestroy;
    return 0;
}
RVK_EXPORT void rvk_skin_tone_predict()
{
}
RVK_EXPORT void rvk_skin_tone_predict_initialize()
{
}
RVK_EXPORT void rvk_skin_tone_predict_finalize()
{
}
#endif

// The tracker's names.
RVK_EXPORT int32_t rvk_object_tracking_add_object(void *, const void *, const void *)
{
    return 0;
}
// Shares the face detector's address and counts nothing: the tracker's calls leave no trace in the
// state block.
RVK_EXPORT int32_t rvk_object_tracking_create(const uint8_t *, void **handle)
{
    *handle = &g_handles[0];
    return 0;
}
RVK_EXPORT int32_t rvk_object_tracking_destroy(void *)
{
    return 0;
}
RVK_EXPORT int32_t rvk_object_tracking_get_default_config(uint8_t *config)
{
    std::memset(config, kConfigFill, 88);
    return 0;
}
RVK_EXPORT int32_t rvk_object_tracking_get_parameters(void *, uint8_t *parameters)
{
    std::memset(parameters, 0, 8);
    return 0;
}
RVK_EXPORT int32_t rvk_object_tracking_remove_object(void *)
{
    return 0;
}
RVK_EXPORT int32_t rvk_object_tracking_reset(void *)
{
    return 0;
}
RVK_EXPORT int32_t rvk_object_tracking_run(void *, const void *, void *, int32_t)
{
    return 0;
}
#ifndef RVK_REQUIRED_ONLY
RVK_EXPORT int32_t rvk_object_tracking_set_parameters(void *, const uint8_t *)
{
    return 0;
}
#endif
