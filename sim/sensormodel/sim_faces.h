// Faces the scene can hold for the face-detection tests: skin-toned ovals, each with two dark eyes and a body in
// bluish clothes below it, that move on a scripted path with the frame number. Their true boxes are known, so a
// detector's answer can be scored (IoU), and so is the foreground (faces and bodies), so a segmentation can be.
// The faces lie in the lower band of the chart scene (where the moving bar runs), clear of the chart's patches,
// so no skin-coloured patch touches a face.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim
{
constexpr uint32_t kMaxSceneFaces = 4;

// A face in fractions of the frame: its centre and half axes, and its eyes' centres and half axes.
struct SceneFace
{
    double cx, cy, rx, ry;
    double eye_dx, eye_dy; // each eye's centre from the face centre (left eye at -eye_dx)
    double eye_rx, eye_ry;
    double body_cy, body_rx, body_ry; // the body's ellipse below the face (same centre x), drawn under the face
};

// A box in pixels: left and top inside, right and bottom one past the last pixel.
struct FaceBox
{
    int32_t left, top, right, bottom;
};

// The faces of frame f for a scene of `count` faces (at most kMaxSceneFaces; more are not drawn).
std::vector<SceneFace> SceneFaces(uint32_t count, uint32_t frame);
// Their true boxes in a w x h frame, in the same order.
std::vector<FaceBox> SceneFaceBoxes(uint32_t count, uint32_t frame, uint32_t w, uint32_t h);

// Reflectance (R, G, B) at (u, v), fractions of the frame, when a face or its body covers it: skin, eye or
// clothing.
bool FaceReflectance(const std::vector<SceneFace> &faces, double u, double v, std::array<double, 3> *out);
// Whether a face or a body covers (u, v): the scene's foreground.
bool InForeground(const std::vector<SceneFace> &faces, double u, double v);

// Intersection over union of two boxes; 0 when either is empty.
double FaceIoU(const FaceBox &a, const FaceBox &b);
// The mean, over the true boxes, of each one's best IoU with any found box (1 when there is neither; 0 when only
// one side has boxes).
double MeanBestIoU(const std::vector<FaceBox> &truth, const std::vector<FaceBox> &found);
// Whether (u, v) lies on the face's plain skin: its inner oval (0.6 of the face's), clear of the eyes by twice their
// width and three times their height.
bool OnInnerSkin(const SceneFace &f, double u, double v);

// The noise of an 8-bit plane (pitch `width`) over the pixels marked non-zero in `in` (width x height): the spread of
// the steps between marked neighbours, sqrt(mean(step^2) / 2), which for white noise is its deviation. A smooth
// shading hardly changes from one pixel to the next, so neither it nor its rounding to whole codes (which steps only
// along the shading's half-code contours) reads as noise. `steps` (may be null) receives the steps counted; 0 when
// there are none.
double StepNoise(const uint8_t *plane, uint32_t width, uint32_t height, const uint8_t *in, uint64_t *steps);
} // namespace sim
