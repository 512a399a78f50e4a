// A stand-in of the effects library with a few of its names; the effects object binds it like the real one.
#include "yoqa_test.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#define YOQA_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
YoqaTestState g_state;
// Its address serves as a non-null context handle; the value is not used.
int g_context;

// Appends one entry to the log and cuts it at the end of the buffer. snprintf returns the length
// it wanted, not what it wrote, so the advance is clamped: "destroy(0) " needs 11 characters, and
// with room for 10 it writes 9 and moves on by 9. That leaves room 1, the terminator, and later
// calls return at once.
void Log(const char *name, long long value)
{
    const int room = static_cast<int>(sizeof(g_state.log)) - g_state.logLength;
    if (room <= 1)
        return;
    const int n = std::snprintf(g_state.log + g_state.logLength, room, "%s(%lld) ", name, value);
    if (n > 0)
        g_state.logLength += n < room ? n : room - 1;
}
} // namespace

YOQA_EXPORT YoqaTestState *yoqa_test_state()
{
    return &g_state;
}
YOQA_EXPORT void *yoqa_create_context(uint32_t width, uint32_t height, void *device, uint32_t kind)
{
    // Set before the wait, so a test can tell that creation has begun while it is held. The count
    // and the log entry come after the hold ends.
    g_state.inCreate = 1;
    while (g_state.holdCreate.load() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++g_state.creates;
    g_state.lastCreate[0] = width;
    g_state.lastCreate[1] = height;
    g_state.lastCreate[2] = device != nullptr ? 1 : 0;
    g_state.lastCreate[3] = kind;
    Log("create", width);
    // Cleared after the plain fields are written. A test that has seen 1 and then reads 0 from
    // this atomic therefore also sees those fields.
    g_state.inCreate = 0;
    // A failing creation is still counted and logged; just the returned context is null.
    return g_state.createFails != 0 ? nullptr : &g_context;
}
YOQA_EXPORT int32_t yoqa_destroy_context(void *)
{
    ++g_state.destroys;
    Log("destroy", 0);
    return 0;
}
// Defines an export that logs its own name and value and succeeds: yoqa_toggle_ecc with 1 adds
// "yoqa_toggle_ecc(1) ".
#define YOQA_TOGGLE(name)                                                                                              \
    YOQA_EXPORT int32_t name(void *, uint32_t value)                                                                   \
    {                                                                                                                  \
        Log(#name, value);                                                                                             \
        return 0;                                                                                                      \
    }
YOQA_TOGGLE(yoqa_toggle_ecc)
YOQA_TOGGLE(yoqa_toggle_refinerynet)
YOQA_TOGGLE(yoqa_toggle_background_concealment)
YOQA_TOGGLE(yoqa_toggle_background_replacement)
YOQA_TOGGLE(yoqa_toggle_face_beautify)
YOQA_TOGGLE(yoqa_toggle_face_detection)
YOQA_TOGGLE(yoqa_set_fb_skin_smooth)
YOQA_TOGGLE(yoqa_set_fb_circles_removal)
YOQA_TOGGLE(yoqa_set_fb_eye_bags_removal)
YOQA_TOGGLE(yoqa_set_fb_eye_wrinkles_removal)
YOQA_TOGGLE(yoqa_set_verbose)
YOQA_EXPORT int32_t yoqa_set_background_url(void *, const char *path)
{
    // Logs the length of the path, not its text.
    Log("yoqa_set_background_url", static_cast<long long>(std::strlen(path)));
    return 0;
}
// Does nothing and leaves no trace in the log; it exists so that a lookup of the name succeeds.
YOQA_EXPORT void yoqa_process_frame()
{
}
YOQA_EXPORT int32_t yoqa_process_frame_v2(void **context, void *input, void *output, const void *params)
{
    ++g_state.processes;
    g_state.lastInput = input;
    g_state.lastOutput = output;
    // Copies 40 bytes of parameters, since the caller's block may be gone when the test looks.
    // Input and output are kept as bare pointers and not read.
    std::memcpy(g_state.lastParams, params, sizeof(g_state.lastParams));
    (void)context;
    return g_state.processStatus;
}
YOQA_EXPORT int32_t yoqa_get_raw_face_results(void *, int32_t *faces, uint32_t *fresh)
{
    *fresh = g_state.rawFresh;
    // Writes only what the effects object's buffer holds; the count it answers may be larger.
    const int32_t written = g_state.rawCount < 10 ? g_state.rawCount : 10;
    // A face is 13 words, packed without gaps, so face 2 starts at word 26. With rawCount 12, ten
    // faces are written and 12 is returned.
    for (int32_t i = 0; i < written; ++i)
        std::memcpy(faces + i * 13, g_state.rawFaces[i], 13 * sizeof(int32_t));
    return g_state.rawCount;
}
YOQA_EXPORT int32_t yoqa_get_face_number(void *)
{
    return g_state.faceNumber;
}
YOQA_EXPORT int32_t yoqa_get_face_result(void *, uint8_t *records, int32_t count)
{
    // A record is 340 bytes: the box in its first 16, the score at byte 336, the rest left as it
    // was. The second record's score thus lands at byte 676. The limit of 16 is what the state
    // block holds.
    for (int32_t i = 0; i < count && i < 16; ++i)
    {
        std::memcpy(records + i * 340, g_state.faceRecords[i], 16);
        records[i * 340 + 336] = g_state.faceScores[i];
    }
    return 0;
}
