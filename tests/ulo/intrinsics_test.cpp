/*
 * Each test builds a characterisation binary in memory, or in one case loads one from disk, parses
 * it, creates an intrinsics handle on the result and configures it with a sensor mode. It then
 * reads back the principal point, the distortion coefficients or the focal length. Expected values
 * come from the same numbers that went into the records, so the record builders and the case
 * tables must change together. The parsed characterisation is declared before the handle made from
 * it, so the handle is destroyed first. Log checks go through one global list of lines, which a
 * capture object clears when it is constructed.
 */
#include "cipr/ka_log.h"
#include "ulo/intrinsics/ka_intrinsics.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo_test_files.h"

#include "sim/ulob/sim_ulob_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A parsed characterisation with the bytes and the view it was parsed from.
struct Cmc
{
    // Must stay unmodified after construction: `view` holds a raw pointer into this buffer.
    std::vector<uint8_t> bytes;
    ka_binary_data view{};
    ka_cmc *cmc = nullptr;
    explicit Cmc(std::vector<uint8_t> b) : bytes(std::move(b))
    {
        // Taken from the member, not from the moved-from parameter `b`, whose contents are gone by
        // now.
        view = {bytes.data(), static_cast<uint32_t>(bytes.size())};
        cmc = ka_cmc_parser_init(&view, nullptr);
    }
    ~Cmc()
    {
        // The destructor body runs before the members are destroyed, so the bytes still exist
        // while the parser result is released.
        ka_cmc_parser_deinit(cmc);
    }
    // A copy would release the same `cmc` twice and keep a view into the other object's bytes.
    Cmc(const Cmc &) = delete;
    Cmc &operator=(const Cmc &) = delete;
};

struct HandleDeleter
{
    void operator()(ka_intrinsics *h) const
    {
        ka_intrinsics_destroy(h);
    }
};
using Handle = std::unique_ptr<ka_intrinsics, HandleDeleter>;

std::vector<uint8_t> Binary(const std::function<void(sim::UlobWriter &)> &fill)
{
    sim::UlobWriter writer;
    // Every binary gets this record first; `fill` adds only what a test is about, and an empty
    // `fill` leaves out both optics and distortion.
    writer.AddRecord(7, 100, sim::ByteWriter().U16(100).Zeros(6).Bytes());
    fill(writer);
    return writer.Finish();
}

// Optics record: focal length (1/100 mm), vertical and horizontal pixel sizes (1/100 um), pixel counts.
void AddOptics(sim::UlobWriter &w, uint16_t focal, uint16_t v_size, uint16_t h_size, uint16_t columns, uint16_t rows)
{
    sim::ByteWriter b;
    // The padding brings the last field to offset 70 of the whole record: 8 bytes of record
    // header, 16 bytes written so far (6 zeros and five 16-bit values), then 46 zeros.
    b.Zeros(6).U16(focal).U16(v_size).U16(h_size).U16(columns).U16(rows).Zeros(70 - 8 - 16).U16(0);
    w.AddRecord(13, 102, b.Bytes());
}

// Distortion record with one grid whose displacements follow d = -k1 * s * (p - c), s the squared distance from
// the centre (cx, cy) over the half diagonal: the fit should find k1 and nothing else.
void AddRadialGrid(sim::UlobWriter &w, int16_t width, int16_t height, int16_t cell_w, int16_t cell_h, double k1,
                   double cx, double cy, int16_t origin_x = 0, int16_t origin_y = 0)
{
    sim::ByteWriter b;
    b.I16(origin_x).I16(origin_y).I16(width).I16(height).I16(cell_w).I16(cell_h).U16(1).U16(100);
    // Squared half diagonal, so s is 1 in the image corner whatever the resolution; for a centre
    // of (960, 540) it is 1213200.
    const double r2 = cx * cx + cy * cy;
    // All x displacements are written first, then all y displacements, each plane row by row.
    for (int axis = 0; axis < 2; ++axis)
        for (int i = 0; i < width * height; ++i)
        {
            const double px = (i % width) * cell_w + origin_x - cx, py = (i / width) * cell_h + origin_y - cy;
            const double s = (px * px + py * py) / r2;
            // Stored as 16.16 fixed point. With k1 = 0.02 and centre (960, 540), the grid point at
            // (0, 0) has px = -960 and s = 1, so d = 19.2 pixels towards the centre, stored as
            // 1258291.
            b.I32(static_cast<int32_t>(std::lround(-k1 * s * (axis == 0 ? px : py) * 65536.0)));
        }
    w.AddRecord(22, 100, b.Bytes());
}

// Scale factors go in denominator first: (4, 3, 3, 2) stands for 3/4 horizontally and 2/3
// vertically, as the focal length cases expect.
ka_intrinsics_mode Mode(uint16_t width, uint16_t height, uint8_t xd = 1, uint8_t xn = 1, uint8_t yd = 1,
                        uint8_t yn = 1)
{
    return {0, 0, width, height, xd, xn, yd, yn};
}

// The log callback has no context argument, so captured lines have to live outside `LogCapture`.
// Two captures alive at once would share this list.
std::vector<std::string> g_lines;
void Capture(const char *format, va_list args)
{
    // Lines over 255 characters are cut here, and `Saw` could then no longer match their full
    // text.
    char line[256];
    vsnprintf(line, sizeof(line), format, args);
    g_lines.emplace_back(line);
}
// Collects the library's information lines (the intrinsics log at level 2) for one test.
struct LogCapture
{
    LogCapture()
    {
        // Drops lines left by an earlier test, which could otherwise satisfy a check in this one.
        g_lines.clear();
        const ka_log_env env{nullptr, nullptr, Capture, nullptr};
        ka_log_set_env(&env);
    }
    ~LogCapture()
    {
        ka_log_clear_env();
    }
    // Compares whole lines, prefix included; a partial text does not match.
    bool Saw(const std::string &text) const
    {
        for (const std::string &l : g_lines)
            if (l == text)
                return true;
        return false;
    }
};
} // namespace

TEST(CameraIntrinsics, PrincipalPointIsHalfTheModeSize)
{
    const struct
    {
        // Odd sizes round down: 1921 gives 960, not 960.5, and a 1 x 1 mode gives 0.
        uint16_t width, height;
        float x, y;
    } cases[] = {{1920, 1080, 960, 540}, {1921, 1081, 960, 540}, {4096, 3072, 2048, 1536}, {1, 1, 0, 0}, {0, 0, 0, 0}};
    Cmc cmc(Binary([](sim::UlobWriter &) {}));
    Handle h(ka_intrinsics_create(cmc.cmc));
    ASSERT_NE(h, nullptr);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.width);
        const ka_intrinsics_mode mode = Mode(c.width, c.height);
        const ka_intrinsics_config config{&mode, 0, 0};
        ASSERT_EQ(ka_intrinsics_configure(h.get(), &config), ka_err_none);
        // Starts at -1, which no case expects, so an output left unwritten fails even where the
        // answer is 0.
        ka_intrinsics_point p{-1, -1};
        ASSERT_EQ(ka_intrinsics_get_principal_point(h.get(), &p), ka_err_none);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST(CameraIntrinsics, FitFindsTheGridsRadialDistortion)
{
    const struct
    {
        const char *name;
        uint16_t width, height;
        // Each grid spans its image exactly: 8 cells of 240 make 1920 and 6 cells of 180 make
        // 1080.
        int16_t grid_w, grid_h, cell_w, cell_h;
        double k1;
    } cases[] = {
        {"barrel 1080p", 1920, 1080, 9, 7, 240, 180, 0.02},
        {"pincushion 1080p", 1920, 1080, 9, 7, 240, 180, -0.01},
        {"barrel 4:3", 4096, 3072, 17, 13, 256, 256, 0.015},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Cmc cmc(Binary([&](sim::UlobWriter &w) {
            AddRadialGrid(w, c.grid_w, c.grid_h, c.cell_w, c.cell_h, c.k1, c.width / 2, c.height / 2);
        }));
        ASSERT_NE(cmc.cmc, nullptr);
        // Checked separately because configuring succeeds even without a distortion record.
        ASSERT_NE(cmc.cmc->record_22, nullptr);
        Handle h(ka_intrinsics_create(cmc.cmc));
        const ka_intrinsics_mode mode = Mode(c.width, c.height);
        const ka_intrinsics_config config{&mode, 0, 0};
        ASSERT_EQ(ka_intrinsics_configure(h.get(), &config), ka_err_none);
        // Filled with 9 so that zeros read back must have been written by the getter.
        float k[3] = {9, 9, 9}, extra[2] = {9, 9};
        ASSERT_EQ(ka_intrinsics_get_params(h.get(), k, extra), ka_err_none);
        // The tolerances leave room for the grid's rounding to 1/65536 pixel and for float
        // arithmetic; the higher terms should vanish because the displacements contain only the k1
        // term.
        EXPECT_NEAR(k[0], c.k1, 2e-4);
        EXPECT_NEAR(k[1], 0.0, 1e-3);
        EXPECT_NEAR(k[2], 0.0, 1e-3);
        EXPECT_EQ(extra[0], 0.0f);
        EXPECT_EQ(extra[1], 0.0f);
    }
}

// The simulated module's characterisation carries a barrel grid of -0.015 (displacement towards the centre):
// over its whole pixel array the fit gives k1 = +0.015.
TEST(CameraIntrinsics, FitOnTheSimulatedModule)
{
    // If the file can't be opened, the iterators yield no bytes and the parse result is what the
    // first assertion checks.
    std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob", std::ios::binary);
    Cmc cmc({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    ASSERT_NE(cmc.cmc, nullptr);
    ASSERT_NE(cmc.cmc->record_22, nullptr);
    Handle h(ka_intrinsics_create(cmc.cmc));
    const ka_intrinsics_mode mode = Mode(4096, 3072);
    const ka_intrinsics_config config{&mode, 0, 0};
    ASSERT_EQ(ka_intrinsics_configure(h.get(), &config), ka_err_none);
    float k[3], extra[2];
    ASSERT_EQ(ka_intrinsics_get_params(h.get(), k, extra), ka_err_none);
    EXPECT_GT(k[0], 0.0f);
    EXPECT_NEAR(k[0], 0.015, 2e-4);
    EXPECT_NEAR(k[1], 0.0, 1e-3);
}

// A grid that pins nothing down (one point, at the centre) or lies beyond its record leaves the coefficients as
// they were; configuring still succeeds.
TEST(CameraIntrinsics, FailedFitKeepsTheCoefficients)
{
    const struct
    {
        const char *name;
        std::function<void(sim::UlobWriter &)> fill;
        // Result of calling the fit directly: a data error when the grid is there but all its
        // points coincide with the centre, an argument error when the record is absent.
        ka_err fit;
    } cases[] = {
        {"single centre point", [](sim::UlobWriter &w) { AddRadialGrid(w, 1, 1, 0, 0, 0.02, 960, 540, 960, 540); }, ka_err_data},
        {"row of cell width 0 at the centre", [](sim::UlobWriter &w) { AddRadialGrid(w, 5, 1, 0, 10, 0.02, 960, 540, 960, 540); }, ka_err_data},
        {"no distortion record", [](sim::UlobWriter &) {}, ka_err_argument},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Cmc cmc(Binary(c.fill));
        ASSERT_NE(cmc.cmc, nullptr);
        Handle h(ka_intrinsics_create(cmc.cmc));
        // Non-zero values that a float holds exactly, set before configuring, so any write by a
        // failed fit shows up in the exact comparisons below.
        h->k[0] = 0.5f, h->k[1] = -0.25f, h->k[2] = 0.125f;
        const ka_intrinsics_mode mode = Mode(1920, 1080);
        const ka_intrinsics_config config{&mode, 0, 0};
        LogCapture log;
        ASSERT_EQ(ka_intrinsics_configure(h.get(), &config), ka_err_none);
        // Configuring does not report the failed fit, so the fit is called again by itself to see
        // its error code.
        EXPECT_EQ(ka_intrinsics_fit_distortion(h.get()), c.fit);
        EXPECT_EQ(h->k[0], 0.5f);
        EXPECT_EQ(h->k[1], -0.25f);
        EXPECT_EQ(h->k[2], 0.125f);
        // The line must appear when the record is missing and must not appear for a grid that
        // merely can't be solved.
        EXPECT_EQ(log.Saw("KAINTRINSICS: ERROR: Invalid geometric distortion correction in cmc"),
                  c.fit == ka_err_argument);
    }
}

// A record whose header claims a grid larger than the record is refused before any value is read.
TEST(CameraIntrinsics, GridBeyondItsRecordIsRefused)
{
    Cmc cmc(Binary([](sim::UlobWriter &w) { AddRadialGrid(w, 9, 7, 240, 180, 0.02, 960, 540); }));
    ASSERT_NE(cmc.cmc, nullptr);
    ASSERT_NE(cmc.cmc->record_22, nullptr);
    // Offsets into the record include its 8-byte header: the grid width sits at 12, the height at
    // 14 and the field `AddRadialGrid` writes as 1 at 20.
    uint8_t *r = cmc.cmc->record_22->record;
    Handle h(ka_intrinsics_create(cmc.cmc));
    const ka_intrinsics_mode mode = Mode(1920, 1080);
    const ka_intrinsics_config config{&mode, 0, 0};
    // Width 10 claims 70 points and height 8 claims 72, while 63 were written; 0x8000 is negative
    // as a signed 16-bit width.
    for (const auto &[at, value] : std::vector<std::pair<int, uint16_t>>{{12, 10}, {14, 8}, {12, 0x8000}, {20, 0}})
    {
        SCOPED_TRACE(at);
        // Values are little-endian. The old one is put back after each round, so each case has
        // just one wrong field.
        const uint16_t saved = static_cast<uint16_t>(r[at] | r[at + 1] << 8);
        r[at] = static_cast<uint8_t>(value), r[at + 1] = static_cast<uint8_t>(value >> 8);
        ASSERT_EQ(ka_intrinsics_configure(h.get(), &config), ka_err_none);
        EXPECT_EQ(ka_intrinsics_fit_distortion(h.get()), ka_err_data);
        EXPECT_EQ(h->k[0], 0.0f);
        r[at] = static_cast<uint8_t>(saved), r[at + 1] = static_cast<uint8_t>(saved >> 8);
    }
    // With all fields restored the same handle fits again, which shows that the refusals came from
    // the patched values.
    EXPECT_EQ(ka_intrinsics_fit_distortion(h.get()), ka_err_none);
    EXPECT_NEAR(h->k[0], 0.02, 2e-4);
}

TEST(CameraIntrinsics, FocalLengthFromOpticsOrLensRecord)
{
    // 300 is 3 mm, or 3000 um, and the pixels are 1.4 um high and 1.12 um wide. The unequal sizes
    // give fx = 2678.57 and fy = 2142.86, so swapped axes would be noticed.
    Cmc cmc(Binary([](sim::UlobWriter &w) { AddOptics(w, 300, 140, 112, 4096, 3072); }));
    ASSERT_NE(cmc.cmc, nullptr);
    ASSERT_NE(cmc.cmc->optomechanics, nullptr);
    const struct
    {
        const char *name;
        // 0 takes the focal length from the optics record, 1 from the lens array passed to the
        // getter. The first case passes 9999 there to show that it is ignored.
        uint8_t caller_focal;
        int32_t lens_focal; // the lens record's fourth u32, micrometres
        ka_intrinsics_mode mode;
        float fx, fy;
    } cases[] = {
        {"characterisation", 0, 9999, Mode(4096, 3072), 3000 / 1.12f, 3000 / 1.4f},
        {"halved horizontally", 0, 0, Mode(2048, 3072, 2, 1), 3000 / 1.12f / 2, 3000 / 1.4f},
        {"scaled 3/4 and 2/3", 0, 0, Mode(1920, 1080, 4, 3, 3, 2), 3000 / 1.12f * 0.75f, 3000 / 1.4f * 2 / 3},
        {"lens record", 1, 3500, Mode(4096, 3072), 3500 / 1.12f, 3500 / 1.4f},
        {"negative lens value", 1, -3500, Mode(4096, 3072), -3500 / 1.12f, -3500 / 1.4f},
    };
    Handle h(ka_intrinsics_create(cmc.cmc));
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        const ka_intrinsics_config config{&c.mode, c.caller_focal, 0};
        ASSERT_EQ(ka_intrinsics_configure(h.get(), &config), ka_err_none);
        // The 7s expose a read from the wrong element. The value is signed: -3500 has to come out
        // as a negative focal length.
        const int32_t lens[4] = {7, 7, 7, c.lens_focal};
        ka_intrinsics_point f{};
        ASSERT_EQ(ka_intrinsics_get_focal_length(h.get(), lens, &f), ka_err_none);
        // The tolerance is relative, and `fabs` keeps it positive for the negative case.
        EXPECT_NEAR(f.x, c.fx, std::fabs(c.fx) * 1e-5);
        EXPECT_NEAR(f.y, c.fy, std::fabs(c.fy) * 1e-5);
    }
}

TEST(CameraIntrinsics, NullArgumentsGive32)
{
    Cmc cmc(Binary([](sim::UlobWriter &w) { AddOptics(w, 300, 112, 112, 4096, 3072); }));
    Handle h(ka_intrinsics_create(cmc.cmc));
    const ka_intrinsics_mode mode = Mode(1920, 1080);
    const ka_intrinsics_config config{&mode, 0, 0};
    const ka_intrinsics_config no_mode{nullptr, 0, 0};
    const int32_t lens[4] = {};
    float k[3], extra[2];
    ka_intrinsics_point p{};
    LogCapture log;
    EXPECT_EQ(ka_intrinsics_configure(nullptr, &config), ka_err_argument);
    EXPECT_EQ(ka_intrinsics_configure(h.get(), nullptr), ka_err_argument);
    EXPECT_EQ(ka_intrinsics_configure(h.get(), &no_mode), ka_err_argument);
    // Not configured yet: no mode to scale by.
    EXPECT_EQ(ka_intrinsics_get_focal_length(h.get(), lens, &p), ka_err_argument);
    // None of the rejected configure calls may leave a mode behind.
    EXPECT_EQ(h->mode, nullptr);
    EXPECT_EQ(ka_intrinsics_get_params(nullptr, k, extra), ka_err_argument);
    EXPECT_EQ(ka_intrinsics_get_params(h.get(), nullptr, extra), ka_err_argument);
    EXPECT_EQ(ka_intrinsics_get_params(h.get(), k, nullptr), ka_err_argument);
    EXPECT_EQ(ka_intrinsics_get_principal_point(nullptr, &p), ka_err_argument);
    EXPECT_EQ(ka_intrinsics_get_principal_point(h.get(), nullptr), ka_err_argument);
    // From here a mode is set, so the errors below can only come from the null argument in each
    // call.
    ASSERT_EQ(ka_intrinsics_configure(h.get(), &config), ka_err_none);
    EXPECT_EQ(ka_intrinsics_get_focal_length(nullptr, lens, &p), ka_err_argument);
    EXPECT_EQ(ka_intrinsics_get_focal_length(h.get(), nullptr, &p), ka_err_argument);
    EXPECT_EQ(ka_intrinsics_get_focal_length(h.get(), lens, nullptr), ka_err_argument);
    // Shows that the line was logged at least once, not once for each rejected call.
    EXPECT_TRUE(log.Saw("KAINTRINSICS: ERROR: Invalid argument"));

    // A handle made without a characterisation: logged at creation, and no focal length.
    Handle bare(ka_intrinsics_create(nullptr));
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(log.Saw("KAINTRINSICS: ERROR: Invalid CMC struct"));
    ASSERT_EQ(ka_intrinsics_configure(bare.get(), &config), ka_err_none);
    // All arguments are valid and a mode is set, so the missing characterisation is the only
    // reason left to fail.
    EXPECT_EQ(ka_intrinsics_get_focal_length(bare.get(), lens, &p), ka_err_argument);
    EXPECT_TRUE(log.Saw("KAINTRINSICS: ERROR: Error No cmc provided in init"));
    // Called directly because `unique_ptr` skips its deleter for a null pointer, so `Handle` would
    // never exercise this case.
    ka_intrinsics_destroy(nullptr);
}
