// What the host's stream measurements print on frames of known content: the reference renderings of the chart and
// the flat scene, a focus run with its in-focus reference and the tone figures of a run; and the host's switch of
// the lens-shading kernel.
#include "sim/lens/sim_lens.h"
#include "sim/psys/sim_isp_model.h"
#include "tools/orvexcam/pngwriter.h"
#include "tools/orvexcam/stream_focus.h"
#include "tools/orvexcam/stream_measure.h"
#include "tools/orvexcam/stream_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr uint32_t kW = 640, kH = 360;

std::vector<uint8_t> Reference(sim::SceneKind scene)
{
    sim::SensorSettings s;
    s.scene = scene;
    std::vector<uint8_t> nv12;
    EXPECT_TRUE(sim::RenderReference(s, kW, kH, 0, kW, kH, &nv12));
    return nv12;
}

TEST(StreamMeasure, TheChartAtD65WithItsGainsIsNamedAndNearItsReference)
{
    const std::vector<uint8_t> frame = Reference(sim::SceneKind::Chart);
    const sim::IspParams defaults = sim::DefaultIspParams(kW, kH);
    orvexhost::StreamMeasure measure(sim::SceneKind::Chart, 2);
    for (uint32_t n = 0; n < 4; ++n)
        measure.Frame(n, frame, kW, kH, defaults.white_balance.gain[0], defaults.white_balance.gain[2]);
    const std::vector<std::string> lines = measure.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("awb: illuminant D65, cct ", 0), 0u) << lines[0];
    // The greys of the last frame: the reference renders the scene at the nominal exposure, where a white surface
    // sits at 0.6 of the range, so every grey shows at 0.6 of its reflectance and none at the clip.
    double greys[6] = {}, midGrey = 0;
    ASSERT_EQ(std::sscanf(lines[2].c_str(),
                          "greys: white to black %lf %lf %lf %lf %lf %lf of 255, mid-grey x%lf of its reference",
                          &greys[0], &greys[1], &greys[2], &greys[3], &greys[4], &greys[5], &midGrey),
              7)
        << lines[2];
    EXPECT_NEAR(midGrey, 0.6, 0.05) << lines[2];
    EXPECT_LT(greys[0], 250) << lines[2];
    for (int i = 1; i < 6; ++i)
        EXPECT_LT(greys[i], greys[i - 1]) << lines[2];
    // The first two delivered frames (numbered from 1) get their own grey error, the reference's near none.
    double first = 99, second = 99;
    ASSERT_EQ(
        std::sscanf(lines[1].c_str(), "start: frame 1 grey delta-E %lf, frame 2 grey delta-E %lf", &first, &second), 2)
        << lines[1];
    EXPECT_LT(first, 1.0);
    EXPECT_LT(second, 1.0);
    // Then the chart's error of the same two frames: the reference's colours are the chart's.
    const size_t chart = lines[1].find(", chart delta-E ");
    ASSERT_NE(chart, std::string::npos) << lines[1];
    double firstChart = 99, secondChart = 99;
    ASSERT_EQ(std::sscanf(lines[1].c_str() + chart, ", chart delta-E %lf, %lf", &firstChart, &secondChart), 2)
        << lines[1];
    EXPECT_LT(firstChart, 2.0);
    EXPECT_LT(secondChart, 2.0);
    // The frames before the first measured one do not count: a black frame there changes nothing of the white
    // balance's line.
    orvexhost::StreamMeasure late(sim::SceneKind::Chart, 2);
    late.Frame(1, std::vector<uint8_t>(frame.size(), 16), kW, kH, 1, 1);
    for (uint32_t n = 2; n < 4; ++n)
        late.Frame(n, frame, kW, kH, defaults.white_balance.gain[0], defaults.white_balance.gain[2]);
    ASSERT_FALSE(late.Lines().empty());
    EXPECT_EQ(late.Lines()[0], lines[0]);
    // Without gains the light is not named.
    orvexhost::StreamMeasure unknown(sim::SceneKind::Chart, 0);
    unknown.Frame(0, frame, kW, kH, 0, 0);
    ASSERT_EQ(unknown.Lines().size(), 2u);
    EXPECT_EQ(unknown.Lines()[0].rfind("awb: illuminant ?, cct 0, ", 0), 0u) << unknown.Lines()[0];
}

TEST(StreamMeasure, TheFlatSceneGivesTheShadingLine)
{
    const std::vector<uint8_t> frame = Reference(sim::SceneKind::Flat);
    orvexhost::StreamMeasure measure(sim::SceneKind::Flat, 0);
    measure.Frame(0, frame, kW, kH, 0, 0);
    const std::vector<std::string> lines = measure.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("shading: colour ", 0), 0u) << lines[0];
    // A frame shorter than its size is not measured.
    orvexhost::StreamMeasure short_frame(sim::SceneKind::Flat, 0);
    short_frame.Frame(0, std::vector<uint8_t>(frame.begin(), frame.end() - 1), kW, kH, 0, 0);
    EXPECT_TRUE(short_frame.Lines().empty());
}

TEST(StreamMeasure, AFocusRunAgainstItsReference)
{
    const std::vector<uint8_t> frame = Reference(sim::SceneKind::Chart);
    double sharpness = 0;
    ASSERT_TRUE(sim::Sharpness(sim::PackedNv12(frame, kW, kH), orvexhost::StreamMeasure::kSharpnessArea, &sharpness));
    orvexhost::StreamMeasure measure(sim::SceneKind::Flat, 100);
    const int32_t lens[] = {100, 250, 400, 497, 503, 502, 502};
    for (uint32_t n = 0; n < std::size(lens); ++n)
        measure.Frame(n, frame, kW, kH, 0, 0);
    measure.SetLensRun(std::vector<int32_t>(std::begin(lens), std::end(lens)));
    EXPECT_TRUE(measure.Lines().empty()) << "no focus reference";
    measure.SetFocusReference(500, sharpness);
    EXPECT_EQ(measure.Lines(),
              std::vector<std::string>{"af: focused at frame 3, error 2 positions, sharpness ratio 1.000"});
}

// The lens position a scene's distance is sharp at is the simulated lens's: nearer scenes need the lens further out;
// a distance that is not above 0 has none.
TEST(StreamFocus, TheSharpPositionOfADistanceIsTheLenssOwn)
{
    int32_t half = -1, far = -1, near = -1;
    ASSERT_TRUE(orvexhost::FocusPeakOfDistance(500, &half));
    ASSERT_TRUE(orvexhost::FocusPeakOfDistance(10000, &far));
    ASSERT_TRUE(orvexhost::FocusPeakOfDistance(30, &near));
    sim::SimLens lens;
    lens.PlaceScene(500);
    EXPECT_EQ(half, static_cast<int32_t>(std::lround(lens.InFocusPosition())));
    EXPECT_LT(far, half);
    EXPECT_LT(half, near);
    EXPECT_LE(near, sim::LensOptics{}.max_position);
    int32_t untouched = 7;
    EXPECT_FALSE(orvexhost::FocusPeakOfDistance(0, &untouched));
    EXPECT_FALSE(orvexhost::FocusPeakOfDistance(-1, &untouched));
    EXPECT_EQ(untouched, 7);
}

// The in-focus reference is the sharpest rendering of the frame: sharper than the same frame rendered with the lens
// away from focus, as sharp as the reference rendering at the lens position; a light the model does not know has
// none.
TEST(StreamFocus, TheInFocusReferenceIsTheSharpestRenderingOfTheFrame)
{
    sim::SceneChoice choice;
    const orvexhost::FocusFrame frame{12, 10000, 1.0, 1.0};
    double reference = 0;
    ASSERT_TRUE(orvexhost::FocusReferenceSharpness(choice, frame, 215, kW, kH, kW, kH, &reference));
    sim::SensorSettings away;
    away.focus_position = 215;
    away.lens_position = 515;
    std::vector<uint8_t> blurred;
    ASSERT_TRUE(sim::RenderReference(away, kW, kH, frame.frame, kW, kH, &blurred));
    double blur = 0;
    ASSERT_TRUE(sim::Sharpness(sim::PackedNv12(blurred, kW, kH), orvexhost::StreamMeasure::kSharpnessArea, &blur));
    EXPECT_GT(reference, 1.5 * blur);
    sim::SensorSettings sharp;
    sharp.focus_position = sharp.lens_position = 215;
    std::vector<uint8_t> same;
    ASSERT_TRUE(sim::RenderReference(sharp, kW, kH, frame.frame, kW, kH, &same));
    double expected = 0;
    ASSERT_TRUE(sim::Sharpness(sim::PackedNv12(same, kW, kH), orvexhost::StreamMeasure::kSharpnessArea, &expected));
    EXPECT_DOUBLE_EQ(reference, expected);
    choice.illuminant = "candle";
    EXPECT_FALSE(orvexhost::FocusReferenceSharpness(choice, frame, 215, kW, kH, kW, kH, &reference));
    choice.illuminant = "D65";
    EXPECT_FALSE(orvexhost::FocusReferenceSharpness(choice, frame, 215, kW, kH, kW + 1, kH, &reference))
        << "an odd picture width";
}

// The tone line counts the frames whose picture took the host's curve and found it never falling, and gives the
// mid-grey of the frame furthest from the target, so that one bad frame shows; a frame without the host's curve
// counts as not monotone and as a mid-grey of 0.
TEST(StreamMeasure, TheToneLineCountsMonotoneFramesAndGivesTheWorstMidGrey)
{
    using Tone = orvexhost::StreamMeasure::ToneFrame;
    const struct
    {
        const char *name;
        std::vector<Tone> run;
        const char *line;
    } cases[] = {
        {"all held",
         {{true, true, 0.46}, {true, true, 0.47}, {true, true, 0.455}},
         "tone: monotone on 3 of 3 frames, mid-grey 0.470 target 0.461"},
        {"one falls",
         {{true, true, 0.46}, {true, false, 0.46}},
         "tone: monotone on 1 of 2 frames, mid-grey 0.460 target 0.461"},
        {"one without the curve",
         {{true, true, 0.46}, {}},
         "tone: monotone on 1 of 2 frames, mid-grey 0.000 target 0.461"},
    };
    for (const auto &c : cases)
    {
        orvexhost::StreamMeasure measure(sim::SceneKind::Flat, 0);
        measure.SetToneRun(c.run, 0.461);
        const std::vector<std::string> lines = measure.Lines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], c.line) << c.name;
    }
    // No frames, no line.
    orvexhost::StreamMeasure none(sim::SceneKind::Flat, 0);
    none.SetToneRun({}, 0.461);
    EXPECT_TRUE(none.Lines().empty());
}

// The switch disables the named kernel's element and nothing else; a descriptor without it, or with it disabled
// already, is left alone.
TEST(StreamShading, TheSwitchDisablesTheNamedKernelOnly)
{
    const std::string graph =
        "<kernel name=\"video_lsc\" id=\"23\" enabled=\"1\"/>\n"
        "<kernel name=\"video_lsc_hdr\" id=\"24\" pal_uuid=\"16882\" enabled=\"1\" metadata=\"0\"/>\n"
        "<kernel name=\"still_lsc_hdr\" id=\"10\" pal_uuid=\"16882\" enabled=\"1\"/>\n";
    std::string out;
    ASSERT_TRUE(orvexhost::DisableGraphKernel(graph, "video_lsc_hdr", &out));
    std::string expected = graph;
    expected.replace(expected.find("enabled=\"1\" metadata"), 11, "enabled=\"0\"");
    EXPECT_EQ(out, expected);
    std::string twice;
    EXPECT_FALSE(orvexhost::DisableGraphKernel(out, "video_lsc_hdr", &twice));
    EXPECT_FALSE(orvexhost::DisableGraphKernel(graph, "video_lsc_hd", &twice));
    EXPECT_FALSE(
        orvexhost::DisableGraphKernel("<port name=\"video_lsc_hdr\" enabled=\"1\"/>", "video_lsc_hdr", &twice));
}
} // namespace

// The host's pictures decode the frames as the ISP codes them: a flat colour through the ISP model (unit gains, no
// matrix, a straight curve) comes back from the host's NV12 decoding as the colour it was, on the video road's
// BT.709 limited-range codes; decoded as BT.601 the red lost some 20 levels. The still road codes full-range
// BT.601 for JPEG: white 255, black 0.
TEST(StreamMeasure, TheHostsPicturesDecodeTheIspsCoding)
{
    constexpr uint32_t w = 64, h = 32;
    struct Case
    {
        const char *what;
        float r, g, b; // linear, 0 to 1
        sim::IspCoding coding;
    };
    const Case cases[] = {
        {"red", 0.8f, 0.0f, 0.0f, sim::IspCoding::Video709},   {"green", 0.0f, 0.8f, 0.0f, sim::IspCoding::Video709},
        {"blue", 0.0f, 0.0f, 0.8f, sim::IspCoding::Video709},  {"grey", 0.5f, 0.5f, 0.5f, sim::IspCoding::Video709},
        {"white", 1.0f, 1.0f, 1.0f, sim::IspCoding::Video709},
    };
    sim::IspParams p;
    p.curve.points = {0.0f, 1.0f};
    for (const Case &c : cases)
    {
        // GRBG quads above the black of 64, 959 levels to white.
        std::vector<uint16_t> raw(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                const float v = y % 2 == 0 ? (x % 2 == 0 ? c.g : c.r) : (x % 2 == 0 ? c.b : c.g);
                raw[size_t(y) * w + x] = static_cast<uint16_t>(std::lround(64 + 959 * v));
            }
        p.coding = c.coding;
        std::vector<uint8_t> nv12(size_t(w) * h * 3 / 2);
        const sim::IspRawFrame in{raw.data(), w, h, size_t(w) * 2};
        const sim::IspNv12Frame out{nv12.data(), w, nv12.data() + size_t(w) * h, w, w, h};
        ASSERT_EQ(sim::RunIsp(in, p, out), sim::IspStatus::Ok) << c.what;
        const std::vector<uint8_t> rgb = Nv12ToRgb(nv12.data(), w, h, w);
        const size_t centre = (size_t(h / 2) * w + w / 2) * 3;
        EXPECT_NEAR(rgb[centre], 255 * c.r, 3) << c.what;
        EXPECT_NEAR(rgb[centre + 1], 255 * c.g, 3) << c.what;
        EXPECT_NEAR(rgb[centre + 2], 255 * c.b, 3) << c.what;
    }
    // The still coding: white at 255, black at 0, grey half way, no colour.
    for (const auto &[level, code] : {std::pair{1.0f, 255}, std::pair{0.0f, 0}, std::pair{0.5f, 128}})
    {
        std::vector<uint16_t> raw(size_t(w) * h, static_cast<uint16_t>(std::lround(64 + 959 * level)));
        p.coding = sim::IspCoding::Still601Full;
        std::vector<uint8_t> nv12(size_t(w) * h * 3 / 2);
        const sim::IspRawFrame in{raw.data(), w, h, size_t(w) * 2};
        const sim::IspNv12Frame out{nv12.data(), w, nv12.data() + size_t(w) * h, w, w, h};
        ASSERT_EQ(sim::RunIsp(in, p, out), sim::IspStatus::Ok);
        EXPECT_NEAR(nv12[size_t(h / 2) * w + w / 2], code, 1) << level;
        EXPECT_NEAR(nv12[size_t(w) * h + size_t(h / 4) * w + w / 2], 128, 1) << level;
        EXPECT_NEAR(nv12[size_t(w) * h + size_t(h / 4) * w + w / 2 + 1], 128, 1) << level;
    }
}
