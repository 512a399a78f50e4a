// The simulated effects library's image work on one NV12 frame, in place: the people of the frame (the vision
// detector's faces, their eyes, the body below each face found by its colour), the foreground mask, background
// blur or a backdrop, eye-gaze correction (the eyes moved up towards the camera), skin smoothing and face framing
// (the crop around the faces scaled to the whole frame). Plain and deterministic: the same frame gives the same
// answer.
#pragma once

#include "rvk/rvk_detect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace yoqasim
{
// A frame's planes: luma rows at pitch, the interleaved chroma rows of half the height at the same pitch.
struct Nv12Planes
{
    uint8_t *luma;
    uint8_t *chroma;
    uint32_t width;
    uint32_t height;
    uint32_t pitch;
};

constexpr size_t kMaxPeople = 10;

struct Person
{
    rvksim::Box face;
    bool eyes;
    // The eyes lie below the face's centre: the frame shows the person upside down (a camera mounted turned).
    bool upside_down;
    int32_t left_eye_x, left_eye_y, right_eye_x, right_eye_y;
    // The body's extent; empty (right <= left) when no body was found below the face.
    rvksim::Box body;
};

// Whether the planes describe a frame the effects can work on (even sides of 16 to 16384, a pitch that holds a row).
bool ValidPlanes(const Nv12Planes &frame);

// The people of the frame, largest face first: at most max, the count found.
size_t FindPeople(const Nv12Planes &frame, Person *out, size_t max);

// The foreground (faces and the bodies below them) on the chroma grid: (width / 2) x (height / 2) cells, 1 where a
// cell is foreground. The people's bodies are filled in as they are found.
void SegmentForeground(const Nv12Planes &frame, Person *people, size_t count, std::vector<uint8_t> *mask);

// The background (mask 0) blurred by a box of the radius (in pixels, twice), or painted with the backdrop colour.
void BlurBackground(Nv12Planes &frame, const std::vector<uint8_t> &mask, uint32_t radius);
void PaintBackground(Nv12Planes &frame, const std::vector<uint8_t> &mask, uint8_t y, uint8_t u, uint8_t v);

// The eyes moved up (towards the top of the head) by the shift the face's size gives (shift_per_mille of its height);
// the pixels moved, summed over the people.
uint64_t CorrectGaze(Nv12Planes &frame, const Person *people, size_t count, uint32_t shift_per_mille);

// Skin luma drawn towards its local mean (of skin only) by strength / 100; the pixels changed.
uint64_t SmoothSkin(Nv12Planes &frame, const Person *people, size_t count, uint32_t strength);

// The crop around the faces for the preset (0 head and shoulders, 1 close), of the frame's aspect, inside it;
// the whole frame without people. The shoulders lie below the faces, or above them when the first person is
// upside down.
rvksim::Box FramingCrop(const Person *people, size_t count, uint32_t width, uint32_t height, uint32_t preset);
// The crop scaled to the whole frame.
void ApplyCrop(Nv12Planes &frame, const rvksim::Box &crop);

// The frame blanked (privacy).
void Blank(Nv12Planes &frame);
} // namespace yoqasim
