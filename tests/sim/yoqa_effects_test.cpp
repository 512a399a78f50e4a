// The simulated effects library's image work judged on the faces scene through the sensor and the ISP model: the
// people and the foreground mask against the scene's truth (upright and turned half round, as a camera mounted
// turned delivers them), and what each effect changes and leaves alone.
#include "sim/psys/sim_isp_model.h"
#include "sim/sensormodel/sim_faces.h"
#include "sim/sensormodel/sim_sensor_model.h"
#include "yoqa/yoqa_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Renders synthetic faces to NV12 and checks person detection, the foreground mask, blur, gaze
// correction, skin smoothing and framing against the scene's known geometry or an untouched copy
// of the frame. Nv12Frame makes the picture and Planes wraps its buffer for the effects, which
// work in place, so a test copies the original before calling one. FindPeople runs ahead of the
// effects because its array of people feeds the mask, gaze, smoothing and framing calls. The
// remaining helpers turn pixels and masks into figures that can be compared.
constexpr uint32_t kRawW = 2048, kRawH = 1152;
// Both sizes are 16:9, the raw one 3.2 times larger each way, so a scene position in 0..1 means
// the same spot in the raw frame and in the NV12 frame.
constexpr uint32_t kW = 640, kH = 360;

// The level of a well-exposed frame: the ISP adds no gain of its own.
constexpr uint32_t kExposureUs = 16667;

std::vector<uint8_t> Nv12Frame(uint32_t faces, uint32_t frame, uint32_t exposure_us = kExposureUs)
{
    sim::SensorSettings s;
    s.faces = faces;
    s.exposure_us = exposure_us;
    sim::RawFrame raw;
    EXPECT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), s, kRawW, kRawH, frame, &raw));
    std::vector<uint8_t> nv12(static_cast<size_t>(kW) * kH * 3 / 2);
    const sim::IspRawFrame in{raw.pixels.data(), kRawW, kRawH, static_cast<size_t>(kRawW) * 2};
    const sim::IspNv12Frame out{nv12.data(), kW, nv12.data() + static_cast<size_t>(kW) * kH, kW, kW, kH};
    // The parameters are built for the raw size, while the smaller output size comes from the
    // frame description.
    EXPECT_EQ(sim::IspStatus::Ok, sim::RunIsp(in, sim::DefaultIspParams(kRawW, kRawH), out, 4));
    return nv12;
}

// The frame turned half round: luma and chroma pairs in reverse order.
std::vector<uint8_t> Turned(const std::vector<uint8_t> &nv12)
{
    std::vector<uint8_t> out(nv12.size());
    const size_t luma = static_cast<size_t>(kW) * kH;
    std::reverse_copy(nv12.begin(), nv12.begin() + luma, out.begin());
    // Chroma moves as whole pairs; reversing its bytes like the luma would swap the two
    // components. Of 345600 bytes, pair 0 at 230400 and 230401 takes the last pair, 345598 and
    // 345599, in the same order.
    for (size_t i = 0; i < luma / 4; ++i)
    {
        out[luma + 2 * i] = nv12[nv12.size() - 2 - 2 * i];
        out[luma + 2 * i + 1] = nv12[nv12.size() - 1 - 2 * i];
    }
    return out;
}

// The planes point into the vector, so it must outlive them and must not be resized or replaced
// while they are in use. The parameter is not const because the effects write through these
// pointers.
yoqasim::Nv12Planes Planes(std::vector<uint8_t> &nv12)
{
    return {nv12.data(), nv12.data() + static_cast<size_t>(kW) * kH, kW, kH, kW};
}

// The mask's share of the scene's foreground cells, and the share of its cells outside it.
void Score(const std::vector<uint8_t> &mask, uint32_t faces, uint32_t frame, bool turned, double *covered,
           double *spill)
{
    // The face count and frame number must be those the picture was rendered with, or the truth
    // describes another scene.
    const auto scene = sim::SceneFaces(faces, frame);
    const uint32_t cw = kW / 2, ch = kH / 2;
    double truth = 0, hit = 0, marked = 0, outside = 0;
    for (uint32_t y = 0; y < ch; ++y)
        for (uint32_t x = 0; x < cw; ++x)
        {
            // The truth is known only for the upright scene, so a turned mask's cell is mapped
            // back first: of 320 x 180 cells, (0, 0) looks up (319, 179).
            const uint32_t sx = turned ? cw - 1 - x : x, sy = turned ? ch - 1 - y : y;
            // A cell spans two pixels each way, so its centre lies at 2 * sx + 1 pixels: cell 159
            // is looked up at 319 / 640, just left of the middle.
            const bool fg = sim::InForeground(scene, (2 * sx + 1.0) / kW, (2 * sy + 1.0) / kH);
            const bool m = mask[static_cast<size_t>(y) * cw + x] != 0;
            truth += fg, hit += fg && m, marked += m, outside += m && !fg;
        }
    *covered = truth > 0 ? hit / truth : 0;
    *spill = marked > 0 ? outside / marked : 0;
}

// The mean row of the dark pixels inside a box of the luma plane.
double DarkRow(const std::vector<uint8_t> &nv12, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Each pixel darker than 70 counts equally: dark pixels on rows 100, 100 and 103 give 101. The
    // box is clipped to the frame, and -1, which no row can be, reports that nothing dark was
    // found.
    double sum = 0, n = 0;
    for (int32_t y = std::max(0, y0); y < std::min<int32_t>(kH, y1); ++y)
        for (int32_t x = std::max(0, x0); x < std::min<int32_t>(kW, x1); ++x)
            if (nv12[static_cast<size_t>(y) * kW + x] < 70)
                sum += y, n += 1;
    return n > 0 ? sum / n : -1;
}

// The standard deviation of the luma in a patch spanning 60 to 80 % of the box's height and 30 to
// 70 % of its width. The face must be upright for that to lie below the eyes, and the box must lie
// inside the frame, since nothing is clipped here.
double SkinSpread(const std::vector<uint8_t> &nv12, const rvksim::Box &b)
{
    // The lower part of the face, below the eyes.
    double s = 0, ss = 0, n = 0;
    const int32_t w = b.right - b.left, h = b.bottom - b.top;
    for (int32_t y = b.top + h * 6 / 10; y < b.top + h * 8 / 10; ++y)
        for (int32_t x = b.left + w * 3 / 10; x < b.left + w * 7 / 10; ++x)
        {
            const double l = nv12[static_cast<size_t>(y) * kW + x];
            s += l, ss += l * l, n += 1;
        }
    // Rounding can leave the variance of an even patch slightly below zero, and its square root
    // would then be NaN.
    return std::sqrt(std::max(0.0, ss / n - (s / n) * (s / n)));
}

// The scene's skin on the face at kW x kH.
std::vector<uint8_t> InnerSkin(const sim::SceneFace &f)
{
    // One byte per luma pixel, 1 on the skin, tested at the pixel's centre. The map comes from the
    // scene's geometry alone, so it does not depend on what the effects detect.
    std::vector<uint8_t> in(static_cast<size_t>(kW) * kH);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
            in[static_cast<size_t>(y) * kW + x] = sim::OnInnerSkin(f, (x + 0.5) / kW, (y + 0.5) / kH) ? 1 : 0;
    return in;
}
} // namespace

TEST(YoqaEffects, PlanesTheEffectsTake)
{
    // Some cases describe frames far larger than this buffer: 16384 x 16 needs 262144 luma bytes
    // and 65544 are here. The check may judge the numbers and pointers but must not read pixels.
    std::vector<uint8_t> bytes(static_cast<size_t>(16386) * 4, 0);
    // Sizes must be even and within 16 to 16384, and the pitch at least the width. Each refused
    // case breaks one rule only: 17 wide comes with a pitch of 18, so the odd width alone refuses
    // it, and 16386 is even with enough pitch, so only the upper limit does.
    const struct
    {
        uint32_t width, height, pitch;
        bool valid;
    } cases[] = {
        {16, 16, 16, true},        {14, 16, 16, false},   {16, 14, 16, false},      {17, 16, 18, false},
        {16, 17, 16, false},       {16, 16, 15, false},   {16384, 2, 16384, false}, {16384, 16, 16384, true},
        {16386, 16, 16386, false}, {16, 16384, 16, true}, {16, 16386, 16, false},
    };
    for (const auto &c : cases)
    {
        const yoqasim::Nv12Planes p{bytes.data(), bytes.data() + 1, c.width, c.height, c.pitch};
        EXPECT_EQ(c.valid, yoqasim::ValidPlanes(p)) << c.width << "x" << c.height << " pitch " << c.pitch;
    }
    EXPECT_FALSE(yoqasim::ValidPlanes({nullptr, bytes.data(), 16, 16, 16}));
    EXPECT_FALSE(yoqasim::ValidPlanes({bytes.data(), nullptr, 16, 16, 16}));
}

TEST(YoqaEffects, TheMaskCoversTheFacesAndBodiesEitherWayUp)
{
    for (const bool turned : {false, true})
        for (const uint32_t frame : {0u, 50u})
        {
            std::vector<uint8_t> nv12 = Nv12Frame(2, frame);
            if (turned)
                nv12 = Turned(nv12);
            // The planes are taken after the turn, because assigning the turned frame replaces the
            // vector's buffer and earlier pointers would dangle.
            const yoqasim::Nv12Planes planes = Planes(nv12);
            yoqasim::Person people[yoqasim::kMaxPeople];
            ASSERT_EQ(2u, yoqasim::FindPeople(planes, people, yoqasim::kMaxPeople)) << turned << " " << frame;
            std::vector<uint8_t> mask;
            yoqasim::SegmentForeground(planes, people, 2, &mask);
            ASSERT_EQ(static_cast<size_t>(kW / 2) * (kH / 2), mask.size());
            // The array holds kMaxPeople entries but only two were filled. Since p is a reference
            // into the array, its address tells the filled entries from the rest.
            for (const yoqasim::Person &p : people)
                if (&p < people + 2)
                {
                    EXPECT_EQ(turned, p.upside_down);
                    EXPECT_GT(p.body.right, p.body.left) << "a body below each face";
                }
            double covered = 0, spill = 0;
            Score(mask, 2, frame, turned, &covered, &spill);
            // Neither bound is enough alone: a mask marking everything would cover all of the
            // foreground, and an empty one would spill nothing.
            EXPECT_GE(covered, 0.9) << turned << " " << frame;
            EXPECT_LE(spill, 0.1) << turned << " " << frame;
        }
    // No people: no foreground, and an empty crop asks for the whole frame.
    std::vector<uint8_t> empty = Nv12Frame(0, 0);
    yoqasim::Person none[yoqasim::kMaxPeople];
    EXPECT_EQ(0u, yoqasim::FindPeople(Planes(empty), none, yoqasim::kMaxPeople));
    std::vector<uint8_t> mask;
    yoqasim::SegmentForeground(Planes(empty), none, 0, &mask);
    EXPECT_EQ(0, std::count(mask.begin(), mask.end(), 1));
    const rvksim::Box whole = yoqasim::FramingCrop(none, 0, kW, kH, 0);
    EXPECT_EQ(0, whole.left);
    EXPECT_EQ(static_cast<int32_t>(kW), whole.right);
}

TEST(YoqaEffects, BlurChangesOnlyTheBackground)
{
    std::vector<uint8_t> nv12 = Nv12Frame(2, 10);
    const std::vector<uint8_t> original = nv12;
    yoqasim::Nv12Planes planes = Planes(nv12);
    yoqasim::Person people[yoqasim::kMaxPeople];
    const size_t n = yoqasim::FindPeople(planes, people, yoqasim::kMaxPeople);
    std::vector<uint8_t> mask;
    yoqasim::SegmentForeground(planes, people, n, &mask);
    // The mask is computed from the sharp frame and kept, so the check below judges the pixels by
    // the same mask the blur was given.
    yoqasim::BlurBackground(planes, mask, 8);
    size_t changedFg = 0, changedBg = 0;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
        {
            const size_t i = static_cast<size_t>(y) * kW + x;
            // One mask cell stands for 2 x 2 luma pixels: pixel (101, 51) belongs to cell (50,
            // 25), index 25 * 320 + 50 = 8050.
            const bool fg = mask[static_cast<size_t>(y / 2) * (kW / 2) + x / 2] != 0;
            (fg ? changedFg : changedBg) += nv12[i] != original[i];
        }
    EXPECT_EQ(0u, changedFg);
    // More than 57600 luma pixels must change, so a blur that does nothing cannot pass on its
    // untouched foreground.
    EXPECT_GT(changedBg, static_cast<size_t>(kW) * kH / 4);
    // A mask of another size is not this frame's: nothing happens.
    std::vector<uint8_t> again = original;
    yoqasim::Nv12Planes other = Planes(again);
    // This mask is one cell short and marks everything as background, so if it were accepted the
    // blur would show across the frame.
    yoqasim::BlurBackground(other, std::vector<uint8_t>(mask.size() - 1, 0), 8);
    EXPECT_EQ(original, again);
}

TEST(YoqaEffects, GazeMovesTheEyesTowardsTheTopOfTheHead)
{
    for (const bool turned : {false, true})
    {
        std::vector<uint8_t> nv12 = Nv12Frame(1, 0);
        if (turned)
            nv12 = Turned(nv12);
        const std::vector<uint8_t> original = nv12;
        yoqasim::Nv12Planes planes = Planes(nv12);
        yoqasim::Person people[yoqasim::kMaxPeople];
        ASSERT_EQ(1u, yoqasim::FindPeople(planes, people, yoqasim::kMaxPeople));
        const yoqasim::Person &p = people[0];
        // The eye positions are used below only once the detection says it found them.
        ASSERT_TRUE(p.eyes);
        const int32_t fh = p.face.bottom - p.face.top, fw = p.face.right - p.face.left;
        // The expected shift is worked out from the strength of 40 passed below, in thousandths of
        // the face's height, rounded down to even and at least 2: a face 130 rows high gives 5,
        // then 4. An even shift is a whole number of chroma rows.
        const int32_t shift = std::max<int32_t>(2, fh * 40 / 1000) & ~1;
        EXPECT_GT(yoqasim::CorrectGaze(planes, people, 1, 40), 0u);
        const int32_t r = fw / 6;
        // Both measurements use the same box around the eye's position before the correction, so
        // the difference is the movement of the dark pixels and not of the box.
        const double before = DarkRow(original, p.left_eye_x - r, p.left_eye_y - r, p.left_eye_x + r, p.left_eye_y + r);
        const double after = DarkRow(nv12, p.left_eye_x - r, p.left_eye_y - r, p.left_eye_x + r, p.left_eye_y + r);
        ASSERT_GE(before, 0);
        // Rows count downwards: towards the top of an upright head the row falls, and in the
        // turned frame it rises. One row of tolerance allows for skin and eye pixels crossing the
        // darkness threshold.
        EXPECT_NEAR(turned ? shift : -shift, after - before, 1.0) << turned;
    }
}

TEST(YoqaEffects, SmoothingCalmsTheSkinByItsStrength)
{
    std::vector<uint8_t> nv12 = Nv12Frame(1, 0);
    const std::vector<uint8_t> original = nv12;
    yoqasim::Nv12Planes planes = Planes(nv12);
    yoqasim::Person people[yoqasim::kMaxPeople];
    ASSERT_EQ(1u, yoqasim::FindPeople(planes, people, yoqasim::kMaxPeople));
    // Strength 0 must report no work and leave every byte alone, so the run at full strength still
    // starts from the original frame.
    EXPECT_EQ(0u, yoqasim::SmoothSkin(planes, people, 1, 0));
    EXPECT_EQ(original, nv12);
    EXPECT_GT(yoqasim::SmoothSkin(planes, people, 1, 100), 0u);
    const double before = SkinSpread(original, people[0].face), after = SkinSpread(nv12, people[0].face);
    EXPECT_GT(before, 0.0);
    EXPECT_LT(after, 0.5 * before);
    // Nothing outside the face changes.
    const rvksim::Box &b = people[0].face;
    size_t outsideChanged = 0;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
        {
            // The box is half open, right and bottom excluded, the same way the effect's own boxes
            // are walked in SkinSpread.
            const bool inside = static_cast<int32_t>(x) >= b.left && static_cast<int32_t>(x) < b.right &&
                                static_cast<int32_t>(y) >= b.top && static_cast<int32_t>(y) < b.bottom;
            const size_t i = static_cast<size_t>(y) * kW + x;
            outsideChanged += !inside && original[i] != nv12[i] ? 1 : 0;
        }
    EXPECT_EQ(0u, outsideChanged);
}

// Whatever exposure the AE settles on near the well-exposed one, the skin stays skin and the smoothing calms it: the
// faces' tone lies nowhere near the skin test's bounds, and the noise is judged so that the rounding of the face's
// smooth shading to whole codes does not read as noise.
TEST(YoqaEffects, SmoothingCalmsTheSkinAtEveryExposureNearTheSettledOne)
{
    for (int percent = -5; percent <= 5; ++percent)
    {
        // Eleven exposures one percent apart, from 15834 to 17500 microseconds; lround keeps the
        // fraction from being cut off.
        const uint32_t exposure = static_cast<uint32_t>(std::lround(kExposureUs * (1 + percent / 100.0)));
        std::vector<uint8_t> nv12 = Nv12Frame(2, 0, exposure);
        const std::vector<uint8_t> original = nv12;
        yoqasim::Nv12Planes planes = Planes(nv12);
        yoqasim::Person people[yoqasim::kMaxPeople];
        ASSERT_EQ(2u, yoqasim::FindPeople(planes, people, yoqasim::kMaxPeople)) << exposure;
        EXPECT_GT(yoqasim::SmoothSkin(planes, people, 2, 100), 0u) << exposure;
        // The faces come from the scene rather than from FindPeople, so the pixels judged do not
        // depend on how closely the detected box fits. The arguments match the two faces and frame
        // 0 rendered above.
        for (const sim::SceneFace &f : sim::SceneFaces(2, 0))
        {
            const std::vector<uint8_t> in = InnerSkin(f);
            size_t skin = 0, marked = 0;
            for (size_t i = 0; i < in.size(); ++i)
                if (in[i] != 0)
                {
                    // The index of the chroma pair shared by the pixel's 2 x 2 block. Pixel (5, 3)
                    // has i = 1925, chroma row 1 and even column 4, so its pair sits at 230400 +
                    // 640 + 4 = 231044 and the byte after it.
                    const size_t c = static_cast<size_t>(kW) * kH + (i / kW / 2) * kW + (i % kW & ~size_t{1});
                    skin += rvksim::IsSkin(original[i], original[c], original[c + 1]) ? 1 : 0;
                    ++marked;
                }
            // The original is tested, not the smoothed frame: every pixel the scene calls inner
            // skin has to pass the skin test at this exposure.
            EXPECT_EQ(marked, skin) << exposure;
            uint64_t steps = 0;
            // Both figures use the same skin map, so the number of steps is asked for once. It
            // must exceed 100 for the comparison to rest on enough samples.
            const double before = sim::StepNoise(original.data(), kW, kH, in.data(), &steps);
            const double after = sim::StepNoise(nv12.data(), kW, kH, in.data(), nullptr);
            ASSERT_GT(steps, 100u);
            EXPECT_GT(before, 0.0) << exposure;
            EXPECT_LT(after, 0.7 * before) << exposure << " " << before << " " << after;
        }
    }
}

TEST(YoqaEffects, FramingCropsAroundTheFacesAtTheFramesAspect)
{
    std::vector<uint8_t> nv12 = Nv12Frame(1, 0);
    yoqasim::Nv12Planes planes = Planes(nv12);
    yoqasim::Person people[yoqasim::kMaxPeople];
    ASSERT_EQ(1u, yoqasim::FindPeople(planes, people, yoqasim::kMaxPeople));
    // The last argument sets how tight the framing is, 0 the widest and 1 the closest used here;
    // the width checks after the loop rely on that order.
    const rvksim::Box wide = yoqasim::FramingCrop(people, 1, kW, kH, 0);
    const rvksim::Box close = yoqasim::FramingCrop(people, 1, kW, kH, 1);
    for (const rvksim::Box &c : {wide, close})
    {
        EXPECT_LE(c.left, people[0].face.left);
        EXPECT_LE(c.top, people[0].face.top);
        EXPECT_GE(c.right, people[0].face.right);
        EXPECT_GE(c.bottom, people[0].face.bottom);
        EXPECT_GE(c.left, 0);
        EXPECT_GE(c.top, 0);
        EXPECT_LE(c.right, static_cast<int32_t>(kW));
        EXPECT_LE(c.bottom, static_cast<int32_t>(kH));
        // The frame's aspect is 1.778. The tolerance leaves room for whole-pixel edges: a crop of
        // 320 x 182 has 1.758 and passes, one of 320 x 174 has 1.839 and does not.
        EXPECT_NEAR(static_cast<double>(kW) / kH, static_cast<double>(c.right - c.left) / (c.bottom - c.top), 0.05);
    }
    EXPECT_LT(close.right - close.left, wide.right - wide.left);
    EXPECT_LT(wide.right - wide.left, static_cast<int32_t>(kW));
    // The crop fills the frame: the face comes out larger.
    const std::vector<uint8_t> original = nv12;
    // The crop is applied in place, so the earlier boxes no longer fit the picture and the face
    // has to be found again. The planes stay usable because the buffer is the same.
    yoqasim::ApplyCrop(planes, close);
    EXPECT_NE(original, nv12);
    yoqasim::Person framed[yoqasim::kMaxPeople];
    ASSERT_EQ(1u, yoqasim::FindPeople(planes, framed, yoqasim::kMaxPeople));
    EXPECT_GT(framed[0].face.right - framed[0].face.left, people[0].face.right - people[0].face.left);
    // A crop that leaves the frame, or is the frame, changes nothing.
    std::vector<uint8_t> again = original;
    yoqasim::Nv12Planes other = Planes(again);
    // One edge past the right side, one before the left and the exact frame are tried in turn on
    // one buffer. None may write, so the single comparison at the end covers all three.
    yoqasim::ApplyCrop(other, {0, 0, static_cast<int32_t>(kW) + 2, static_cast<int32_t>(kH)});
    yoqasim::ApplyCrop(other, {-2, 0, 100, 100});
    yoqasim::ApplyCrop(other, {0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH)});
    EXPECT_EQ(original, again);
}
