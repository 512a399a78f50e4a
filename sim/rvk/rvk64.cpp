// The simulated camera's vision library: the face, eye, smile, blink and skin-tone entry points and the object
// tracker, over the plain detector of rvk_detect.cpp. Statuses: 0 success, -3 an argument it cannot use.
#include "rvk/rvk_detect.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

// C linkage keeps each name unmangled and default visibility exports it even from a build that
// hides symbols, so a host can look the entry points up by name.
#define RVK_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
constexpr int32_t kInvalidArgument = -3;
// Also the size of the stack array in the face run, so that run must cap its limit with this value
// whatever the caller asks for.
constexpr uint32_t kMaxFaces = 10;

// Copied whole by the set and get calls. The face run reads max_faces and min_face_ratio; the
// other fields are only carried.
struct FaceParameters
{
    uint32_t max_faces;
    float min_face_ratio;
    uint16_t word8;
    uint16_t word10;
    uint32_t profile_word;
    uint8_t library_owned[8];
    uint8_t track_between;
    uint8_t pad[3];
};
// Callers pass their own storage for this layout, so a field added or widened here would make the
// library read or write past it.
static_assert(sizeof(FaceParameters) == 28);

// Edges are in pixels, with right and bottom exclusive.
struct FaceEntry
{
    int32_t left, top, right, bottom;
    int32_t score;
    int32_t eye_word;
    int32_t word24;
    int32_t smile_word;
};
static_assert(sizeof(FaceEntry) == 32);

struct Point
{
    int32_t x, y;
};
struct EyeEntry
{
    Point left, right;
    uint32_t confidence;
};
static_assert(sizeof(EyeEntry) == 20);

// status and reported are both 1 on a frame where the box overlapped skin and both 0 where it did
// not; the edges are then the last ones known.
struct ObjectEntry
{
    int32_t status;
    int32_t id;
    int32_t reported;
    int32_t left, top, right, bottom;
};
static_assert(sizeof(ObjectEntry) == 28);

// The state behind the four detector handles. It holds no frame data, so one run does not depend
// on the run before.
struct Detector
{
    uint32_t kind;
    FaceParameters parameters;
};

// The tracker object: the largest number of objects it follows lies at offset 16.
struct Tracker
{
    uint32_t magic[4];
    uint32_t max_objects;
    // Set by add_object and cleared by reset; box has a meaning only while this is 1.
    uint32_t has_object;
    rvksim::Box box;
    uint32_t parameters[2];
};
static_assert(offsetof(Tracker, max_objects) == 16);

// Expected in the first byte of a config: the default-config call writes it and both create paths
// refuse another value.
constexpr uint8_t kConfigVersion = 1;
// Face runs on a frame the detector could read, for the host to compare with the driver's reports.
int32_t g_face_runs = 0;
// Of them, the runs that found a face (a frame whose skin is far off its tone finds none).
int32_t g_face_finds = 0;

// Clearing the struct first leaves every field not set here at zero. On a 640 x 480 frame, profile
// 1 admits faces from about 24 pixels (0.05 of 480), any other profile from about 48.
void DefaultParameters(int32_t profile, FaceParameters *p)
{
    *p = {};
    p->max_faces = kMaxFaces;
    p->min_face_ratio = profile == 1 ? 0.05f : 0.1f;
}

// Null stands for both a null pointer and a record that ValidImage refuses, so one check in the
// caller covers both before the frame is read.
const rvksim::ImageRecord *Image(const void *image)
{
    const auto *im = static_cast<const rvksim::ImageRecord *>(image);
    return im != nullptr && rvksim::ValidImage(*im) ? im : nullptr;
}

// Writes *handle on success only; the caller then owns the detector until it passes the handle to
// Destroy.
int32_t Create(uint32_t kind, const uint8_t *config, void **handle)
{
    if (config == nullptr || handle == nullptr || config[0] != kConfigVersion)
        return kInvalidArgument;
    // The nothrow form turns a failed allocation into status -7 instead of an exception crossing
    // the C interface.
    Detector *d = new (std::nothrow) Detector{kind, {}};
    if (d == nullptr)
        return -7;
    DefaultParameters(0, &d->parameters);
    *handle = d;
    return 0;
}

// A null handle is accepted, since deleting null does nothing. The handle must come from Create: a
// Tracker is another type and has its own destroy call.
int32_t Destroy(void *handle)
{
    delete static_cast<Detector *>(handle);
    return 0;
}

// There is no per-frame state to clear, so this only checks the handle; parameters set earlier
// survive.
int32_t Reset(void *handle)
{
    return handle != nullptr ? 0 : kInvalidArgument;
}
} // namespace

// ---- faces ----
RVK_EXPORT int32_t rvk_face_detection_get_default_config(uint8_t *config)
{
    if (config == nullptr)
        return kInvalidArgument;
    // The caller's buffer must hold 88 bytes.
    std::memset(config, 0, 88);
    config[0] = kConfigVersion;
    return 0;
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
// Values are stored as given. Limits are applied at run time: the face run caps max_faces and
// DetectFaces clamps the ratio to 0 to 1.
RVK_EXPORT int32_t rvk_face_detection_set_parameters(void *h, const FaceParameters *p)
{
    if (h == nullptr || p == nullptr)
        return kInvalidArgument;
    static_cast<Detector *>(h)->parameters = *p;
    return 0;
}
RVK_EXPORT int32_t rvk_face_detection_get_parameters(void *h, FaceParameters *p)
{
    if (h == nullptr || p == nullptr)
        return kInvalidArgument;
    *p = static_cast<Detector *>(h)->parameters;
    return 0;
}
RVK_EXPORT int32_t rvk_face_detection_default_parameters(int32_t profile, FaceParameters *p)
{
    if (p == nullptr)
        return kInvalidArgument;
    DefaultParameters(profile, p);
    return 0;
}
RVK_EXPORT int32_t rvk_face_detection_run_in_preview(void *h, const void *image, FaceEntry *faces, int32_t max)
{
    const rvksim::ImageRecord *im = Image(image);
    if (h == nullptr || im == nullptr || faces == nullptr || max < 0)
        return kInvalidArgument;
    // Counted once the arguments pass, before detection, so a run that finds nothing, or has a
    // limit of 0, still counts.
    ++g_face_runs;
    const FaceParameters &p = static_cast<Detector *>(h)->parameters;
    // The negative check above must come before this cast, or -1 would turn into a huge limit.
    // With max 5, max_faces 10 and the cap of 10, the limit is 5.
    const uint32_t limit = std::min<uint32_t>({static_cast<uint32_t>(max), p.max_faces, kMaxFaces});
    rvksim::Face found[kMaxFaces];
    const size_t n = rvksim::DetectFaces(*im, p.min_face_ratio, found, limit);
    if (n != 0)
        ++g_face_finds;
    // Faces arrive largest first, so index 0 is the largest. The score is a fixed 100, and
    // eye_word and smile_word both carry the face's own index.
    for (size_t i = 0; i < n; ++i)
        faces[i] = {found[i].box.left,
                    found[i].box.top,
                    found[i].box.right,
                    found[i].box.bottom,
                    100,
                    static_cast<int32_t>(i),
                    0,
                    static_cast<int32_t>(i)};
    return static_cast<int32_t>(n);
}
// Searches only the box of the given face and samples the frame afresh, so the box need not come
// from an earlier run on this handle.
RVK_EXPORT int32_t rvk_eye_detection_run(void *h, const void *image, const FaceEntry *face, int32_t, EyeEntry *eyes)
{
    const rvksim::ImageRecord *im = Image(image);
    if (h == nullptr || im == nullptr || face == nullptr || eyes == nullptr)
        return kInvalidArgument;
    rvksim::Face f{};
    // Finding no pair of eyes is -1, apart from the bad-argument status, and leaves *eyes
    // unwritten.
    if (!rvksim::FindEyes(*im, {face->left, face->top, face->right, face->bottom}, &f))
        return -1;
    *eyes = {{f.left_eye_x, f.left_eye_y}, {f.right_eye_x, f.right_eye_y}, 100};
    return 0;
}
RVK_EXPORT int32_t rvk_smile_detection_run_in_preview(void *h, const void *image, Point, Point, int32_t,
                                                      uint32_t *smile)
{
    // The scene's faces do not smile.
    if (h == nullptr || Image(image) == nullptr || smile == nullptr)
        return kInvalidArgument;
    smile[0] = 0;
    smile[1] = 0;
    return 0;
}
RVK_EXPORT int32_t rvk_blink_detection_run(void *h, const void *image, Point, Point, uint32_t *blink)
{
    // Nor do they blink: both eyes open.
    if (h == nullptr || Image(image) == nullptr || blink == nullptr)
        return kInvalidArgument;
    // Clears four 32-bit words, so the caller's buffer must hold 16 bytes.
    std::memset(blink, 0, 16);
    return 0;
}
RVK_EXPORT int32_t rvk_face_detection_reset(void *h)
{
    return Reset(h);
}
RVK_EXPORT int32_t rvk_eye_detection_reset(void *h)
{
    return Reset(h);
}
RVK_EXPORT int32_t rvk_smile_detection_reset(void *h)
{
    return Reset(h);
}
RVK_EXPORT int32_t rvk_blink_detection_reset(void *h)
{
    return Reset(h);
}
RVK_EXPORT int32_t rvk_face_detection_destroy(void *h)
{
    return Destroy(h);
}
RVK_EXPORT int32_t rvk_eye_detection_destroy(void *h)
{
    return Destroy(h);
}
RVK_EXPORT int32_t rvk_smile_detection_destroy(void *h)
{
    return Destroy(h);
}
RVK_EXPORT int32_t rvk_blink_detection_destroy(void *h)
{
    return Destroy(h);
}
RVK_EXPORT void rvk_log_disable()
{
}

// Not a name the system binds: the simulated library's own count of face runs.
RVK_EXPORT int32_t rvk_sim_face_runs()
{
    return g_face_runs;
}
RVK_EXPORT int32_t rvk_sim_face_finds()
{
    return g_face_finds;
}

// ---- skin tone: the tone of the face's cheeks, from the chroma under the eyes ----
RVK_EXPORT int32_t rvk_skin_tone_predict_create(void *, void **h)
{
    if (h == nullptr)
        return kInvalidArgument;
    // All callers share this one static object as a non-null handle; nothing is allocated, so the
    // destroy call has nothing to free.
    static uint32_t skin_handle;
    *h = &skin_handle;
    return 0;
}
RVK_EXPORT int32_t rvk_skin_tone_predict_run(void *h, const void *image, Point left, Point right, int32_t *,
                                             uint8_t *entry)
{
    const rvksim::ImageRecord *im = Image(image);
    if (h == nullptr || im == nullptr || entry == nullptr)
        return kInvalidArgument;
    // The midpoint between the eyes, summed in 64 bits because two large 32-bit coordinates could
    // overflow.
    const int64_t x = (static_cast<int64_t>(left.x) + right.x) / 2, y = (static_cast<int64_t>(left.y) + right.y) / 2;
    if (x < 0 || y < 0 || x >= im->width || y >= im->height)
        return kInvalidArgument;
    // The tone is a constant; the image contributes only its size, through the bounds check and
    // the scaling below.
    const uint32_t tone = 1;
    // The midpoint as a share of the frame: eyes at x 200 and 280 in a 640-wide frame give 240 /
    // 640 = 0.375.
    const float values[2] = {static_cast<float>(x) / im->width, static_cast<float>(y) / im->height};
    // The entry takes 12 bytes, the tone and then two floats. Copying bytes avoids assuming any
    // alignment of the caller's pointer.
    std::memcpy(entry, &tone, 4);
    std::memcpy(entry + 4, values, 8);
    return 0;
}
RVK_EXPORT int32_t rvk_skin_tone_predict_destroy(void *)
{
    return 0;
}
RVK_EXPORT int32_t rvk_skin_tone_predict()
{
    return 0;
}
RVK_EXPORT int32_t rvk_skin_tone_predict_initialize()
{
    return 0;
}
RVK_EXPORT int32_t rvk_skin_tone_predict_finalize()
{
    return 0;
}

// ---- object tracking: one box, following the skin part it overlaps most ----
RVK_EXPORT int32_t rvk_object_tracking_get_default_config(uint8_t *config)
{
    return rvk_face_detection_get_default_config(config);
}
RVK_EXPORT int32_t rvk_object_tracking_create(const uint8_t *config, void **h)
{
    if (config == nullptr || h == nullptr || config[0] != kConfigVersion)
        return kInvalidArgument;
    // Starts with room for one object, none held yet, and a first parameter of 1, which the set
    // call would also accept.
    Tracker *t = new (std::nothrow) Tracker{{0x4B525654, 0, 0, 0}, 1, 0, {}, {1, 0}};
    if (t == nullptr)
        return -7;
    *h = t;
    return 0;
}
RVK_EXPORT int32_t rvk_object_tracking_destroy(void *h)
{
    delete static_cast<Tracker *>(h);
    return 0;
}
RVK_EXPORT int32_t rvk_object_tracking_reset(void *h)
{
    if (h == nullptr)
        return kInvalidArgument;
    static_cast<Tracker *>(h)->has_object = 0;
    return 0;
}
RVK_EXPORT int32_t rvk_object_tracking_get_parameters(void *h, uint32_t *p)
{
    if (h == nullptr || p == nullptr)
        return kInvalidArgument;
    std::memcpy(p, static_cast<Tracker *>(h)->parameters, 8);
    return 0;
}
RVK_EXPORT int32_t rvk_object_tracking_set_parameters(void *h, const uint32_t *p)
{
    Tracker *t = static_cast<Tracker *>(h);
    // With max_objects at 1 from creation, 1 is the only first word accepted; the second is stored
    // as given.
    if (t == nullptr || p == nullptr || p[0] == 0 || p[0] > t->max_objects)
        return kInvalidArgument;
    std::memcpy(t->parameters, p, 8);
    return 0;
}
RVK_EXPORT int32_t rvk_object_tracking_add_object(void *h, const void *image, const int32_t *region)
{
    Tracker *t = static_cast<Tracker *>(h);
    // The region is left, top, right, bottom and must have a positive width and height. The image
    // is only validated here; its pixels are first read by the next run.
    if (t == nullptr || Image(image) == nullptr || region == nullptr || region[2] <= region[0] ||
        region[3] <= region[1])
        return kInvalidArgument;
    // There is a single slot, so adding again replaces the box being followed.
    t->box = {region[0], region[1], region[2], region[3]};
    t->has_object = 1;
    return 0;
}
// With one object at most, removing it is the same as a reset; the old box stays in memory but is
// ignored.
RVK_EXPORT int32_t rvk_object_tracking_remove_object(void *h)
{
    return rvk_object_tracking_reset(h);
}
RVK_EXPORT int32_t rvk_object_tracking_run(void *h, const void *image, ObjectEntry *objects, int32_t max)
{
    Tracker *t = static_cast<Tracker *>(h);
    const rvksim::ImageRecord *im = Image(image);
    if (t == nullptr || im == nullptr || objects == nullptr || max < 0)
        return kInvalidArgument;
    // Nothing to follow or no room to report is a success with a count of 0, and objects is left
    // untouched.
    if (t->has_object == 0 || max == 0)
        return 0;
    // TrackBox moves the stored box on success, so the next frame searches from the new place. On
    // a miss the box stays, and the object can be picked up again there later.
    const bool tracked = rvksim::TrackBox(*im, &t->box);
    // A lost object is still reported, so the count is 1 either way; callers must read status to
    // tell the two apart.
    objects[0] = {tracked ? 1 : 0, 0, tracked ? 1 : 0, t->box.left, t->box.top, t->box.right, t->box.bottom};
    return 1;
}
