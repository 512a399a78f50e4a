// The scene's faces and the simulated vision library's detector: the faces come out of the sensor and the ISP model
// where their true boxes say, the detector finds them (and nothing of the chart), and the IoU helper scores boxes.
#include "rvk/rvk_detect.h"
#include "sim/psys/sim_isp_model.h"
#include "sim/sensormodel/sim_faces.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
constexpr uint32_t kRawW = 2048, kRawH = 1152;

// The scene of frame f seen through the sensor and the ISP model's defaults, as NV12 at w x h.
std::vector<uint8_t> Nv12Frame(uint32_t faces, uint32_t frame, uint32_t w, uint32_t h)
{
    sim::SensorSettings s;
    s.faces = faces;
    s.exposure_us = 10000;
    sim::RawFrame raw;
    EXPECT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), s, kRawW, kRawH, frame, &raw));
    std::vector<uint8_t> nv12(static_cast<size_t>(w) * h * 3 / 2);
    const sim::IspRawFrame in{raw.pixels.data(), kRawW, kRawH, static_cast<size_t>(kRawW) * 2};
    const sim::IspNv12Frame out{nv12.data(), w, nv12.data() + static_cast<size_t>(w) * h, w, w, h};
    EXPECT_EQ(sim::IspStatus::Ok, sim::RunIsp(in, sim::DefaultIspParams(kRawW, kRawH), out, 4));
    return nv12;
}

rvksim::ImageRecord Record(const std::vector<uint8_t> &bytes, uint32_t w, uint32_t h, uint32_t format, uint32_t pitch)
{
    rvksim::ImageRecord r{};
    r.pixels = reinterpret_cast<uintptr_t>(bytes.data());
    r.size = static_cast<uint32_t>(bytes.size());
    r.width = w;
    r.height = h;
    r.format = format;
    r.pitch = pitch;
    return r;
}

std::vector<uint8_t> ToYuy2(const std::vector<uint8_t> &nv12, uint32_t w, uint32_t h)
{
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 2);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; x += 2)
        {
            uint8_t *q = &out[static_cast<size_t>(y) * w * 2 + x * 2];
            const uint8_t *c = &nv12[static_cast<size_t>(w) * h + (y / 2) * w + x];
            q[0] = nv12[static_cast<size_t>(y) * w + x];
            q[1] = c[0];
            q[2] = nv12[static_cast<size_t>(y) * w + x + 1];
            q[3] = c[1];
        }
    return out;
}

std::vector<sim::FaceBox> Boxes(const rvksim::Face *faces, size_t n)
{
    std::vector<sim::FaceBox> boxes;
    for (size_t i = 0; i < n; ++i)
        boxes.push_back({faces[i].box.left, faces[i].box.top, faces[i].box.right, faces[i].box.bottom});
    return boxes;
}
} // namespace

TEST(SceneFaces, IoUHelperScoresBoxes)
{
    const struct
    {
        sim::FaceBox a, b;
        double iou;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 1.0},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, 0.0},    // touching edges share nothing
        {{0, 0, 10, 10}, {5, 0, 15, 10}, 1.0 / 3}, // half of each
        {{0, 0, 10, 10}, {0, 0, 0, 10}, 0.0},      // empty box
        {{0, 0, 10, 10}, {2, 2, 8, 8}, 0.36},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(c.iou, sim::FaceIoU(c.a, c.b));
    EXPECT_DOUBLE_EQ(1.0, sim::MeanBestIoU({}, {}));
    EXPECT_DOUBLE_EQ(0.0, sim::MeanBestIoU({{0, 0, 4, 4}}, {}));
    EXPECT_DOUBLE_EQ(0.5, sim::MeanBestIoU({{0, 0, 4, 4}, {10, 10, 14, 14}}, {{0, 0, 4, 4}}));
}

TEST(SceneFaces, PathMovesAndStaysInTheLowerBand)
{
    for (uint32_t count = 1; count <= sim::kMaxSceneFaces; ++count)
        for (uint32_t f = 0; f < 120; f += 7)
        {
            const auto boxes = sim::SceneFaceBoxes(count, f, 1920, 1080);
            ASSERT_EQ(count, boxes.size());
            for (size_t i = 0; i < boxes.size(); ++i)
            {
                // Below the chart (which ends at 45 % of the height) and the gradient (55 %), inside the frame.
                EXPECT_GE(boxes[i].top, 1080 * 0.56);
                EXPECT_LE(boxes[i].bottom, 1080);
                EXPECT_GE(boxes[i].left, 0);
                EXPECT_LE(boxes[i].right, 1920);
                for (size_t j = 0; j < i; ++j)
                    EXPECT_EQ(0.0, sim::FaceIoU(boxes[i], boxes[j])) << "faces overlap";
            }
        }
    EXPECT_EQ(sim::kMaxSceneFaces, sim::SceneFaces(sim::kMaxSceneFaces + 1, 0).size());
    EXPECT_NE(sim::SceneFaceBoxes(2, 0, 1920, 1080)[0].left, sim::SceneFaceBoxes(2, 15, 1920, 1080)[0].left);
}

TEST(SceneFaces, DetectorFindsTheFacesAndNothingOfTheChart)
{
    constexpr uint32_t w = 1920, h = 1080;
    for (uint32_t faces : {0u, 1u, 2u, 4u})
        for (uint32_t frame : {0u, 40u})
        {
            const std::vector<uint8_t> nv12 = Nv12Frame(faces, frame, w, h);
            rvksim::Face found[10];
            const size_t n = rvksim::DetectFaces(Record(nv12, w, h, rvksim::kFormatNv12, w), 0.1, found, 10);
            const auto truth = sim::SceneFaceBoxes(faces, frame, w, h);
            ASSERT_EQ(faces, n) << "faces " << faces << " frame " << frame;
            EXPECT_GE(sim::MeanBestIoU(truth, Boxes(found, n)), 0.85) << "faces " << faces << " frame " << frame;
            for (size_t i = 0; i < n; ++i)
            {
                // The eyes lie in the upper half of the box, left eye left of the right one.
                EXPECT_LT(found[i].left_eye_x, found[i].right_eye_x);
                EXPECT_LT(found[i].left_eye_y, (found[i].box.top + found[i].box.bottom) / 2);
                if (i > 0)
                {
                    EXPECT_GE((found[i - 1].box.right - found[i - 1].box.left) *
                                  (found[i - 1].box.bottom - found[i - 1].box.top),
                              (found[i].box.right - found[i].box.left) * (found[i].box.bottom - found[i].box.top));
                }
            }
            // The same pixels in YUY2 give the same faces.
            const std::vector<uint8_t> yuy2 = ToYuy2(nv12, w, h);
            rvksim::Face again[10];
            ASSERT_EQ(n, rvksim::DetectFaces(Record(yuy2, w, h, rvksim::kFormatYuy2, w * 2), 0.1, again, 10));
            for (size_t i = 0; i < n; ++i)
                EXPECT_EQ(found[i].box.left, again[i].box.left);
        }
}

TEST(SceneFaces, DetectorKeepsToItsLimits)
{
    constexpr uint32_t w = 1280, h = 720;
    const std::vector<uint8_t> nv12 = Nv12Frame(2, 0, w, h);
    rvksim::Face found[10];
    // At most max faces, the larger first.
    EXPECT_EQ(1u, rvksim::DetectFaces(Record(nv12, w, h, rvksim::kFormatNv12, w), 0.1, found, 1));
    EXPECT_EQ(2u, rvksim::DetectFaces(Record(nv12, w, h, rvksim::kFormatNv12, w), 0.1, found, 10));
    // Faces smaller than the ratio asks are left out (a face is 20 % of the height tall, 10 % of the width wide).
    EXPECT_EQ(0u, rvksim::DetectFaces(Record(nv12, w, h, rvksim::kFormatNv12, w), 0.3, found, 10));
    // A size one byte short of the frame, a pitch below the row, an odd NV12 height or an unknown format: nothing.
    rvksim::ImageRecord r = Record(nv12, w, h, rvksim::kFormatNv12, w);
    EXPECT_TRUE(rvksim::ValidImage(r));
    r.size = w * h * 3 / 2 - 1;
    EXPECT_FALSE(rvksim::ValidImage(r));
    EXPECT_EQ(0u, rvksim::DetectFaces(r, 0.1, found, 10));
    r = Record(nv12, w, h, rvksim::kFormatNv12, w - 1);
    EXPECT_FALSE(rvksim::ValidImage(r));
    r = Record(nv12, w, h - 1, rvksim::kFormatNv12, w);
    EXPECT_FALSE(rvksim::ValidImage(r));
    r = Record(nv12, w, h, 2, w);
    EXPECT_FALSE(rvksim::ValidImage(r));
    r = Record(nv12, rvksim::kMaxSide + 1, 1, rvksim::kFormatYuy2, 2 * (rvksim::kMaxSide + 1));
    EXPECT_FALSE(rvksim::ValidImage(r));
}

TEST(SceneFaces, TrackerFollowsAFace)
{
    constexpr uint32_t w = 1280, h = 720;
    const auto start = sim::SceneFaceBoxes(1, 0, w, h)[0];
    rvksim::Box box{start.left, start.top, start.right, start.bottom};
    for (uint32_t frame = 4; frame <= 40; frame += 4)
    {
        const std::vector<uint8_t> nv12 = Nv12Frame(1, frame, w, h);
        ASSERT_TRUE(rvksim::TrackBox(Record(nv12, w, h, rvksim::kFormatNv12, w), &box)) << frame;
        const auto truth = sim::SceneFaceBoxes(1, frame, w, h)[0];
        EXPECT_GE(sim::FaceIoU(truth, {box.left, box.top, box.right, box.bottom}), 0.85) << frame;
    }
    // A box over no skin loses it and stays where it was.
    rvksim::Box nowhere{0, 0, 8, 8};
    const std::vector<uint8_t> nv12 = Nv12Frame(1, 0, w, h);
    EXPECT_FALSE(rvksim::TrackBox(Record(nv12, w, h, rvksim::kFormatNv12, w), &nowhere));
    EXPECT_EQ(8, nowhere.right);
}

// The noise helper: a rounded smooth shading steps only along its half-code contours, white steps count in full, and
// only marked neighbours in the same row or column are compared.
TEST(SceneFaces, StepNoiseCountsStepsBetweenMarkedNeighbours)
{
    constexpr uint32_t w = 16, h = 16;
    std::vector<uint8_t> plane(w * h), all(w * h, 1);
    // A shading from 100.3 to 101.05 across each row, rounded: 100 left of x = 4, 101 from there.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            plane[y * w + x] = static_cast<uint8_t>(std::lround(100.3 + 0.05 * x));
    uint64_t steps = 0;
    EXPECT_NEAR(std::sqrt(16.0 / 480 / 2), sim::StepNoise(plane.data(), w, h, all.data(), &steps), 1e-12);
    EXPECT_EQ(480u, steps);
    // A checkerboard of 100 and 102: every step is 2.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            plane[y * w + x] = (x + y) % 2 == 0 ? 100 : 102;
    EXPECT_NEAR(std::sqrt(2.0), sim::StepNoise(plane.data(), w, h, all.data(), &steps), 1e-12);
    EXPECT_EQ(480u, steps);
    const struct
    {
        std::vector<std::pair<uint32_t, uint32_t>> marked; // (x, y)
        uint64_t steps;
    } cases[] = {
        {{}, 0},
        {{{w - 2, 0}, {w - 1, 0}}, 1}, // the last pair of a row
        {{{w - 1, 0}, {0, 1}}, 0},     // a row's last pixel and the next row's first are no neighbours
        {{{3, h - 2}, {3, h - 1}}, 1}, // the last pair of a column
        {{{w - 1, h - 1}}, 0},
        {{{5, 5}, {7, 5}}, 0},
    };
    for (const auto &c : cases)
    {
        std::vector<uint8_t> in(w * h, 0);
        for (const auto &[x, y] : c.marked)
            in[y * w + x] = 1;
        steps = 99;
        const double noise = sim::StepNoise(plane.data(), w, h, in.data(), &steps);
        EXPECT_EQ(c.steps, steps) << c.marked.size();
        EXPECT_NEAR(c.steps != 0 ? std::sqrt(2.0) : 0.0, noise, 1e-12) << c.marked.size();
    }
    EXPECT_NEAR(std::sqrt(2.0), sim::StepNoise(plane.data(), w, h, all.data(), nullptr), 1e-12);
}
