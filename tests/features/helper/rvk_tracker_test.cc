// A vision library with only the tracker's names (no face functions): records what the object tracker passes and
// answers what the test set.
#include "rvk_tracker_test.h"

#include <cstring>

// C linkage keeps the names unmangled and default visibility exports them, so they can be looked
// up by name at run time.
#define TRACKER_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// Static storage starts at zero, so until a test sets an answer the status calls return 0 and a
// run reports no objects. The counts add up over calls until the test clears them.
RvkTrackerTestState g_state;

// Layout of the image record the run receives: the pixel address in the first 8 bytes, then five
// 32-bit words, with the pitch at offset 24.
struct Image
{
    uint64_t pixels;
    uint32_t size, width, height, format, pitch;
};
} // namespace

TRACKER_EXPORT RvkTrackerTestState *rvk_tracker_test_state()
{
    return &g_state;
}
TRACKER_EXPORT void rvk_log_disable()
{
    ++g_state.logDisables;
}
TRACKER_EXPORT int32_t rvk_object_tracking_get_default_config(uint8_t *config)
{
    // Fills 88 bytes, which the caller's buffer must hold, with a non-zero pattern that can be
    // told from an untouched buffer.
    std::memset(config, 0x5A, 88);
    return 0;
}
TRACKER_EXPORT int32_t rvk_object_tracking_create(const uint8_t *, void **handle)
{
    // The handle points into the state block, so a caller can read the tracker's fields through it
    // and destroy has nothing to free.
    ++g_state.creates;
    *handle = g_state.tracker;
    return 0;
}
TRACKER_EXPORT int32_t rvk_object_tracking_destroy(void *)
{
    ++g_state.destroys;
    return 0;
}
TRACKER_EXPORT int32_t rvk_object_tracking_reset(void *)
{
    ++g_state.resets;
    return g_state.resetStatus;
}
TRACKER_EXPORT int32_t rvk_object_tracking_get_parameters(void *, uint8_t *parameters)
{
    // The bytes are filled even when the status set by the test is a failure.
    std::memset(parameters, 0x33, 8);
    return g_state.getParametersStatus;
}
TRACKER_EXPORT int32_t rvk_object_tracking_set_parameters(void *, const uint8_t *parameters)
{
    ++g_state.setParameters;
    std::memcpy(&g_state.lastMaxObjects, parameters, 4);
    return g_state.setParametersStatus;
}
TRACKER_EXPORT int32_t rvk_object_tracking_add_object(void *, const void *, const int32_t *region)
{
    ++g_state.adds;
    std::memcpy(g_state.lastAddRegion, region, sizeof(g_state.lastAddRegion));
    return g_state.addStatus;
}
TRACKER_EXPORT int32_t rvk_object_tracking_remove_object(void *)
{
    return 0;
}
TRACKER_EXPORT int32_t rvk_object_tracking_run(void *, const void *image, int32_t *results, int32_t maxObjects)
{
    ++g_state.runs;
    g_state.lastRunMaxObjects = maxObjects;
    Image record;
    std::memcpy(&record, image, sizeof(record));
    g_state.lastImageFormat = record.format;
    g_state.lastImagePitch = record.pitch;
    g_state.lastImageSize = record.size;
    const uint8_t *pixels = reinterpret_cast<const uint8_t *>(record.pixels);
    g_state.lastImageFirstLuma = pixels[0];
    // The chroma plane follows the luma rows directly: pitch 640 and height 480 put its first byte
    // at 307200.
    g_state.lastImageFirstChroma[0] = pixels[static_cast<size_t>(record.pitch) * record.height];
    g_state.lastImageFirstChroma[1] = pixels[static_cast<size_t>(record.pitch) * record.height + 1];
    // Fills one record, words 0 to 6, whatever positive count is returned. With a count of 0 or
    // below the results stay untouched.
    if (g_state.runCount > 0)
    {
        results[0] = g_state.runStatusWord;
        results[1] = 0;
        results[2] = g_state.runReported;
        std::memcpy(results + 3, g_state.runBox, sizeof(g_state.runBox));
    }
    return g_state.runCount;
}
