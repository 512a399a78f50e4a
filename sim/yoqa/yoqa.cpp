// The simulated camera's effects library ("yoqa.dll" as the system loads it): a context per processing size whose
// switches the effects object toggles, and the per-frame run that applies the switched-on effects in place to the
// NV12 frame of the sample it is given (yoqa_effects.cpp). Statuses: 0 success, -1 nothing to give, -3 an argument
// it cannot use, -7 out of memory. The frames it processed are kept for the host's query (yoqa_sim.h).
#include "yoqa/yoqa_effects.h"
#include "yoqa/yoqa_sim.h"

#include <platform/mf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#define YOQA_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
constexpr int32_t kNothing = -1;
constexpr int32_t kInvalidArgument = -3;
constexpr int32_t kOutOfMemory = -7;
constexpr uint32_t kMaxResults = 10;
// The blur of a concealed background, in pixels of the frame.
constexpr uint32_t kBlurRadius = 12;
// The eyes move up by this share of the face's height (per mille): about half an eye.
constexpr uint32_t kGazeShiftPerMille = 40;
// The backdrop of a replaced background when its image cannot be read.
constexpr uint8_t kBackdrop[3] = {96, 150, 112};
// Frames kept for the host's query.
constexpr size_t kKeptFrames = 16;

#pragma pack(push, 1)
struct FrameParams
{
    // Four 4-byte words, the 8-byte pixel pointer, two words, four single bytes and the last word
    // make 16 + 8 + 8 + 4 + 4 = 40 bytes. The packing keeps padding out, and the assertion below
    // stops a build in which the layout has moved.
    uint32_t vision_width, vision_height, vision_pitch, word12;
    uint64_t vision_pixels;
    uint32_t rotation, word28;
    uint8_t video_conference, pad[2], sync;
    uint32_t max_faces;
};
#pragma pack(pop)
static_assert(sizeof(FrameParams) == 40);

struct RawFace
{
    // Thirteen 4-byte values, 4 + 4 + 4 + 1, so 52 bytes with no padding.
    // yoqa_get_raw_face_results fills an array of these in the caller's memory, so the size is
    // also the stride from one face to the next.
    int32_t left, top, right, bottom;
    uint32_t words[4];
    int32_t left_eye_x, left_eye_y, right_eye_x, right_eye_y;
    uint32_t eye_word;
};
static_assert(sizeof(RawFace) == 52);

struct FaceRecord
{
    // 16 bytes of box and 324 of the rest make 340. The score's offset counts from the start of
    // the record, so inside rest it sits at 336 - 16 = 320.
    int32_t x, y, width, height;
    uint8_t rest[324];
};
static_assert(sizeof(FaceRecord) == 340);
constexpr size_t kFaceScoreAt = 336;

struct Context
{
    // Guards the switches and the detection results. A frame run holds it from start to end, so a
    // toggle from another thread waits and a frame never sees its switches change halfway. The
    // sizes are written before the context is handed out.
    std::mutex lock;
    uint32_t width = 0, height = 0, memory_kind = 1;
    uint32_t ecc = 0, concealment = 0, replacement = 0, privacy = 0, beautify = 0, centering = 0, detection = 0;
    uint32_t crop_preset = 0, smooth = 0, circles = 0, eye_bags = 0, wrinkles = 0, verbose = 0, ac_line = 255;
    std::string background;
    // The people of the last run: only the first people_count entries count. They outlive the
    // frame so that the face queries can answer between runs.
    yoqasim::Person people[yoqasim::kMaxPeople] = {};
    size_t people_count = 0;
    bool fresh = false;
};

struct KeptFrame
{
    yoqasim::SimFrameResult result;
    std::vector<uint8_t> mask;
};

// Guards the kept frames and the counter, which all contexts share. The frame run takes it while
// it holds its context's lock, so code that needs both must take them in that order or it can
// deadlock.
std::mutex g_keptLock;
std::deque<KeptFrame> g_kept;
uint32_t g_processed = 0;

Context *From(void *context)
{
    return static_cast<Context *>(context);
}

int32_t Set(void *context, uint32_t Context::*field, uint32_t value)
{
    // The pointer to member lets one body serve the switches and levels below: a null context is
    // refused, and the write happens under the context's lock.
    Context *c = From(context);
    if (c == nullptr)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(c->lock);
    c->*field = value;
    return 0;
}

yoqasim::SimBox ToSim(const rvksim::Box &b)
{
    return {b.left, b.top, b.right, b.bottom};
}

// The sample's NV12 frame, locked for the run: through its 2-D buffer when it has one (the rows at their pitch),
// else the contiguous buffer at the width.
class LockedFrame
{
  public:
    LockedFrame(IMFSample *sample, uint32_t width, uint32_t height)
    {
        // Each early return leaves m_valid false, and the destructor undoes just what was reached:
        // the flags say which lock is held, and the non-null pointers say which references to
        // release.
        if (sample == nullptr || FAILED(sample->GetBufferByIndex(0, &m_buffer)) || m_buffer == nullptr)
            return;
        BYTE *data = nullptr;
        LONG pitch = 0;
        if (SUCCEEDED(m_buffer->QueryInterface(__uuidof(IMF2DBuffer), reinterpret_cast<void **>(&m_2d))) &&
            m_2d != nullptr)
        {
            DWORD length = 0;
            if (FAILED(m_2d->Lock2D(&data, &pitch)))
                return;
            // Set before the checks below, because their early return must still lead to Unlock2D
            // in the destructor.
            m_locked2d = true;
            // A bottom-up frame, or one whose rows or planes the buffer does not hold, is not worked on.
            if (pitch <= 0 || FAILED(m_2d->GetContiguousLength(&length)) ||
                static_cast<uint64_t>(length) < static_cast<uint64_t>(pitch) * height * 3 / 2)
                return;
        }
        else
        {
            DWORD max = 0, current = 0;
            if (FAILED(m_buffer->Lock(&data, &max, &current)))
                return;
            m_locked = true;
            pitch = static_cast<LONG>(width);
            // NV12 takes one and a half bytes per pixel: 1280 x 720 needs 1,382,400 bytes. The
            // product is formed in 64 bits so that large sizes cannot wrap.
            if (static_cast<uint64_t>(current) < static_cast<uint64_t>(width) * height * 3 / 2)
                return;
        }
        // The context's width is the processing width, a multiple of 64 at or above the frame's.
        const uint32_t w = std::min<uint32_t>(width, static_cast<uint32_t>(pitch));
        // The chroma plane starts right after height rows of luma at the pitch. FindPeople refuses
        // a frame whose planes are laid out in another way.
        m_planes = {data, data + static_cast<size_t>(pitch) * height, w, height, static_cast<uint32_t>(pitch)};
        m_valid = yoqasim::ValidPlanes(m_planes);
    }
    ~LockedFrame()
    {
        // Unlocking comes before the releases, since a released interface may no longer be called.
        if (m_locked2d)
            m_2d->Unlock2D();
        if (m_locked)
            m_buffer->Unlock();
        if (m_2d != nullptr)
            m_2d->Release();
        if (m_buffer != nullptr)
            m_buffer->Release();
    }
    // A copy would unlock and release the same buffer a second time.
    LockedFrame(const LockedFrame &) = delete;
    LockedFrame &operator=(const LockedFrame &) = delete;

    bool Valid() const
    {
        return m_valid;
    }
    yoqasim::Nv12Planes &Planes()
    {
        return m_planes;
    }

  private:
    IMFMediaBuffer *m_buffer = nullptr;
    IMF2DBuffer *m_2d = nullptr;
    bool m_locked = false, m_locked2d = false, m_valid = false;
    yoqasim::Nv12Planes m_planes{};
};

// The switched-on effects on one frame, in the order that keeps each one's input clean: the mask and the faces are
// found on the frame as it came, the face effects run before the background is blurred, framing last.
void Apply(Context &c, yoqasim::Nv12Planes &frame, KeptFrame *kept)
{
    yoqasim::SimFrameResult &r = kept->result;
    // Privacy goes first and ends the run: the frame is blanked, no detection takes place, the
    // mask stays empty, and the people of the previous frame are forgotten.
    if (c.privacy != 0)
    {
        yoqasim::Blank(frame);
        r.applied |= yoqasim::kAppliedPrivacy;
        c.people_count = 0;
        return;
    }
    // The effects below share this one detection. The result counts as fresh even when nobody was
    // found, so a reader can tell an empty frame from an old answer.
    c.people_count = yoqasim::FindPeople(frame, c.people, yoqasim::kMaxPeople);
    c.fresh = true;
    // Both background effects need the mask. It is built before smoothing and gaze change any
    // pixel, because it compares colours.
    const bool segment = c.concealment != 0 || c.replacement != 0;
    if (segment)
        yoqasim::SegmentForeground(frame, c.people, c.people_count, &kept->mask);
    if (c.beautify != 0 && c.smooth != 0)
    {
        r.smoothed_pixels = yoqasim::SmoothSkin(frame, c.people, c.people_count, c.smooth);
        r.smooth_strength = c.smooth;
        r.applied |= yoqasim::kAppliedBeautify;
    }
    if (c.ecc != 0)
    {
        r.gaze_pixels = yoqasim::CorrectGaze(frame, c.people, c.people_count, kGazeShiftPerMille);
        r.applied |= yoqasim::kAppliedGaze;
        // Repeats the shift CorrectGaze works out for a face and keeps the largest. A face 130
        // high gives 130 * 40 / 1000 = 5, made even as 4; small faces still get 2.
        for (size_t i = 0; i < c.people_count; ++i)
            r.gaze_shift = std::max<uint32_t>(
                r.gaze_shift,
                std::max<uint32_t>(2, static_cast<uint32_t>(c.people[i].face.bottom - c.people[i].face.top) *
                                          kGazeShiftPerMille / 1000) &
                    ~1u);
    }
    // Replacement wins when both background switches are on, so a frame is painted or blurred but
    // not both.
    if (c.replacement != 0)
    {
        yoqasim::PaintBackground(frame, kept->mask, kBackdrop[0], kBackdrop[1], kBackdrop[2]);
        r.applied |= yoqasim::kAppliedBackdrop;
    }
    else if (c.concealment != 0)
    {
        yoqasim::BlurBackground(frame, kept->mask, kBlurRadius);
        r.applied |= yoqasim::kAppliedBlur;
    }
    // With framing off, the crop reported is the whole frame.
    r.crop = {0, 0, static_cast<int32_t>(frame.width), static_cast<int32_t>(frame.height)};
    if (c.centering != 0)
    {
        // The crop comes from the boxes found on the frame as it came. They still fit, because the
        // effects above move no face; ApplyCrop then scales the crop back to the full frame size.
        const rvksim::Box crop =
            yoqasim::FramingCrop(c.people, c.people_count, frame.width, frame.height, c.crop_preset);
        yoqasim::ApplyCrop(frame, crop);
        r.crop = ToSim(crop);
        r.applied |= yoqasim::kAppliedFraming;
    }
}
} // namespace

YOQA_EXPORT void *yoqa_create_context(uint32_t width, uint32_t height, void *device, uint32_t memory_kind)
{
    (void)device;
    // Zero sizes, sides above 16384 and memory kinds other than 1 and 5 give no context.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || (memory_kind != 1 && memory_kind != 5))
        return nullptr;
    // The nothrow form reports lack of memory as null, so no exception leaves through the C
    // interface.
    Context *c = new (std::nothrow) Context;
    if (c == nullptr)
        return nullptr;
    c->width = width;
    c->height = height;
    c->memory_kind = memory_kind;
    return c;
}

YOQA_EXPORT int32_t yoqa_destroy_context(void *context)
{
    if (context == nullptr)
        return kInvalidArgument;
    // The mutex goes with the context, so no other call may still be using it.
    delete From(context);
    return 0;
}

YOQA_EXPORT int32_t yoqa_toggle_ecc(void *c, uint32_t v)
{
    return Set(c, &Context::ecc, v);
}
YOQA_EXPORT int32_t yoqa_toggle_refinerynet(void *c, uint32_t v)
{
    return Set(c, &Context::ac_line, v);
}
YOQA_EXPORT int32_t yoqa_toggle_background_concealment(void *c, uint32_t v)
{
    return Set(c, &Context::concealment, v);
}
YOQA_EXPORT int32_t yoqa_toggle_background_replacement(void *c, uint32_t v)
{
    return Set(c, &Context::replacement, v);
}
YOQA_EXPORT int32_t yoqa_toggle_privacy_mode(void *c, uint32_t v)
{
    return Set(c, &Context::privacy, v);
}
YOQA_EXPORT int32_t yoqa_toggle_face_beautify(void *c, uint32_t v)
{
    return Set(c, &Context::beautify, v);
}
YOQA_EXPORT int32_t yoqa_toggle_face_centering(void *c, uint32_t v)
{
    return Set(c, &Context::centering, v);
}
YOQA_EXPORT int32_t yoqa_toggle_face_detection(void *c, uint32_t v)
{
    return Set(c, &Context::detection, v);
}
YOQA_EXPORT int32_t yoqa_set_fc_crop_preset(void *c, uint32_t v)
{
    // Only the value 1 selects the close crop in FramingCrop; other values give the wider one.
    return Set(c, &Context::crop_preset, v);
}
YOQA_EXPORT int32_t yoqa_set_fb_skin_smooth(void *c, uint32_t v)
{
    // The strength is a percentage of the blend in SmoothSkin, so 250 is stored as 100. Zero turns
    // smoothing off even with the beautify switch on.
    return Set(c, &Context::smooth, std::min<uint32_t>(v, 100));
}
YOQA_EXPORT int32_t yoqa_set_fb_circles_removal(void *c, uint32_t v)
{
    return Set(c, &Context::circles, std::min<uint32_t>(v, 100));
}
YOQA_EXPORT int32_t yoqa_set_fb_eye_bags_removal(void *c, uint32_t v)
{
    return Set(c, &Context::eye_bags, std::min<uint32_t>(v, 100));
}
YOQA_EXPORT int32_t yoqa_set_fb_eye_wrinkles_removal(void *c, uint32_t v)
{
    return Set(c, &Context::wrinkles, std::min<uint32_t>(v, 100));
}
YOQA_EXPORT int32_t yoqa_set_verbose(void *c, uint32_t v)
{
    return Set(c, &Context::verbose, v);
}

YOQA_EXPORT int32_t yoqa_set_background_url(void *context, const char *url)
{
    Context *c = From(context);
    if (c == nullptr || url == nullptr)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(c->lock);
    // Reads at most 260 bytes, so a longer string is cut there and a missing terminator within
    // that length does no harm.
    c->background.assign(url, strnlen(url, 260));
    return 0;
}

YOQA_EXPORT int32_t yoqa_process_frame_v2(void **context, IMFSample *input, IMFSample *output, const void *parameters)
{
    // The caller passes the address of its context handle, not the handle itself, so both levels
    // are checked.
    Context *c = context != nullptr ? From(*context) : nullptr;
    // The effects work in place: the output is the input.
    if (c == nullptr || input == nullptr || output != input || parameters == nullptr)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(c->lock);
    // Declared after the guard and so destroyed before it: on every return the buffer is unlocked
    // first and the context's lock released after.
    LockedFrame frame(input, c->width, c->height);
    if (!frame.Valid())
        return kInvalidArgument;
    // Value-initialised, so the results of effects that do not run stay zero.
    KeptFrame kept{};
    LONGLONG time = 0;
    kept.result.sample_time = SUCCEEDED(input->GetSampleTime(&time)) ? time : -1;
    kept.result.width = frame.Planes().width;
    kept.result.height = frame.Planes().height;
    try
    {
        Apply(*c, frame.Planes(), &kept);
    }
    catch (const std::bad_alloc &)
    {
        // The frame is neither kept nor counted, but effects that finished before the failure
        // remain in its pixels.
        return kOutOfMemory;
    }
    kept.result.people = static_cast<uint32_t>(std::min<size_t>(c->people_count, kMaxResults));
    for (uint32_t i = 0; i < kept.result.people; ++i)
    {
        kept.result.faces[i] = ToSim(c->people[i].face);
        kept.result.bodies[i] = ToSim(c->people[i].body);
    }
    // The first person speaks for the whole frame, as in FramingCrop.
    kept.result.upside_down = c->people_count != 0 && c->people[0].upside_down ? 1 : 0;
    // One mask cell covers 2 x 2 luma pixels. Without a background effect the mask is empty and
    // the count is 0.
    kept.result.mask_cells = static_cast<uint32_t>(std::count(kept.mask.begin(), kept.mask.end(), 1));
    std::lock_guard<std::mutex> keptGuard(g_keptLock);
    // Numbers start at 0 and run across all contexts. Taking the number under the same lock as the
    // push keeps the queue in sequence order.
    kept.result.sequence = g_processed++;
    if (g_kept.size() == kKeptFrames)
        g_kept.pop_front();
    g_kept.push_back(std::move(kept));
    return 0;
}

// Resolved by the effects object, never called.
YOQA_EXPORT void yoqa_process_frame()
{
}

YOQA_EXPORT int32_t yoqa_fd_reset_controller(void *context)
{
    Context *c = From(context);
    if (c == nullptr)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(c->lock);
    // Forgets the people only; the switches and levels keep their values.
    c->people_count = 0;
    c->fresh = false;
    return 0;
}

YOQA_EXPORT int32_t yoqa_get_raw_face_results(void *context, RawFace *faces, uint32_t *fresh)
{
    Context *c = From(context);
    if (c == nullptr || faces == nullptr || fresh == nullptr)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(c->lock);
    // With detection off, neither the caller's memory nor the fresh flag is touched.
    if (c->detection == 0)
        return kNothing;
    // The caller passes no size, so its array must have room for kMaxResults faces.
    const size_t n = std::min<size_t>(c->people_count, kMaxResults);
    for (size_t i = 0; i < n; ++i)
    {
        const yoqasim::Person &p = c->people[i];
        faces[i] = {p.face.left,  p.face.top,   p.face.right,  p.face.bottom, {100, static_cast<uint32_t>(i), 0, 0},
                    p.left_eye_x, p.left_eye_y, p.right_eye_x, p.right_eye_y, p.eyes ? 100u : 0u};
    }
    *fresh = c->fresh ? 1 : 0;
    // Reading uses the flag up: a second call before the next run returns the same faces with
    // fresh at 0.
    c->fresh = false;
    return static_cast<int32_t>(n);
}

YOQA_EXPORT int32_t yoqa_get_parameter(void *context, const char *name, int32_t *value)
{
    // The library keeps no parameters by name: the caller's value stands.
    return context == nullptr || name == nullptr || value == nullptr ? kInvalidArgument : kNothing;
}

YOQA_EXPORT int32_t yoqa_get_face_number(void *context)
{
    Context *c = From(context);
    if (c == nullptr)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(c->lock);
    return c->detection != 0 ? static_cast<int32_t>(std::min<size_t>(c->people_count, kMaxResults)) : 0;
}

YOQA_EXPORT int32_t yoqa_get_face_result(void *context, FaceRecord *faces, int32_t count)
{
    Context *c = From(context);
    if (c == nullptr || faces == nullptr || count < 0)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(c->lock);
    // The smallest of the people found, the caller's room and the library's limit: 3 people with
    // room for 2 gives 2. The cast is sound because negative counts were refused above.
    const size_t n = std::min({c->people_count, static_cast<size_t>(count), static_cast<size_t>(kMaxResults)});
    for (size_t i = 0; i < n; ++i)
    {
        const rvksim::Box &b = c->people[i].face;
        // Turns edges into position and size: left 100 and right 220 become x 100 and width 120.
        // The empty braces zero the rest before the score is written.
        faces[i] = {b.left, b.top, b.right - b.left, b.bottom - b.top, {}};
        faces[i].rest[kFaceScoreAt - offsetof(FaceRecord, rest)] = 100;
    }
    return static_cast<int32_t>(n);
}

// Resolved by the effects object and kept, never called.
YOQA_EXPORT void yoqa_set_manual_weight()
{
}
YOQA_EXPORT void yoqa_set_wbf_turbo()
{
}
YOQA_EXPORT void yoqa_set_power_saving_mode()
{
}
YOQA_EXPORT void yoqa_set_ng_net()
{
}
YOQA_EXPORT void yoqa_get_weights()
{
}

YOQA_EXPORT int32_t yoqa_sim_frame_result(int64_t sample_time, yoqasim::SimFrameResult *result, uint8_t *mask,
                                          uint32_t mask_bytes)
{
    if (result == nullptr)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(g_keptLock);
    // Searched from the newest back, so of two frames with the same sample time the later one
    // answers.
    for (auto it = g_kept.rbegin(); it != g_kept.rend(); ++it)
        if (it->result.sample_time == sample_time)
        {
            *result = it->result;
            if (mask != nullptr && !it->mask.empty() && mask_bytes >= it->mask.size())
                std::memcpy(mask, it->mask.data(), it->mask.size());
            return 0;
        }
    return kNothing;
}

YOQA_EXPORT uint32_t yoqa_sim_frames_processed()
{
    // Counts frames already dropped from the queue too, so it can exceed kKeptFrames.
    std::lock_guard<std::mutex> guard(g_keptLock);
    return g_processed;
}
