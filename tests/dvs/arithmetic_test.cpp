// The stabilisation's arithmetic to the bit: each case computes its value in the order the library's formulas
// give (left to right, one rounding per operation) and the library must hand out exactly that value. A product or
// sum evaluated in another order passes every tolerance test and fails here.
#include "dvs_fixture.h"

#include <cmath>
#include <limits>

using namespace dvs_test;

namespace
{
// M_PI is rounded to float once, here. Used as a double it would promote the expected expressions
// to double, and their results would no longer match single-precision arithmetic bit for bit.
constexpr float kPi = static_cast<float>(M_PI);

// Gives the float adjacent to v on the side of `towards`. The band test calls it with -1 and 1 to
// get the values just below and just above an edge, which holds for an edge strictly between those
// two.
float Next(float v, float towards)
{
    return std::nextafter(v, towards);
}

// ---- quaternions, least squares and the synthetic motion

TEST(DvsExactNumeric, RotationVectorToQuaternion)
{
    // No case may be the zero vector: the expected value divides by the vector's length, and 0/0
    // gives NaN, which EXPECT_EQ treats as unequal even to itself.
    const float cases[][3] = {{0.37f, -1.9f, 2.3f}, {0.011f, 0.0f, 0.0f},        {-0.003f, 0.0071f, 0.0009f},
                              {1.1f, 0.2f, -0.7f},  {0.05f, 0.05f, 0.05f},       {-2.9f, 0.13f, 0.61f},
                              {0.7f, 0.3f, 0.1f},   {0.0013f, -0.0021f, 0.0177f}};
    for (const auto &v : cases)
    {
        const float a = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Each component is multiplied by the sine first and divided by the length afterwards.
        // Sharing a precomputed sin(a/2)/a among the components would round at a different point.
        const float want[4] = {v[0] * std::sin(a / 2) / a, v[1] * std::sin(a / 2) / a, v[2] * std::sin(a / 2) / a,
                               std::cos(a / 2)};
        float q[4];
        dvs_rotvec_to_quat(q, v);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(q[i], want[i]) << v[0] << " " << v[1] << " " << v[2] << " component " << i;
    }
}

TEST(DvsExactNumeric, SoftLimitedQuaternion)
{
    // The inputs need not be exactly unit length, because the angle comes from the ratio of vector
    // part to scalar part. The vector part must not be zero, since the expected value divides by
    // its length.
    struct Case
    {
        float q[4];
        float limit;
        uint8_t exponent;
    } cases[] = {{{0.1f, 0.02f, -0.03f, 0.99f}, 3.2f, 4},  {{0.0f, 0.0871557f, 0.0f, 0.9961947f}, 5.0f, 4},
                 {{0.3f, -0.2f, 0.1f, 0.92f}, 10.0f, 4},   {{0.01f, 0.013f, 0.007f, 0.9998f}, 2.5f, 255},
                 {{-0.05f, 0.11f, 0.02f, 0.99f}, 7.0f, 3}, {{0.2f, 0.2f, 0.2f, 0.93f}, 1.0f, 4}};
    for (const Case &c : cases)
    {
        float q[4];
        memcpy(q, c.q, sizeof(q));
        const float r = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        // The full rotation angle, twice the half angle a quaternion stores. The second case has r
        // = 0.0871557 and a scalar part of 0.9961947, so the half angle is 5 degrees and t is
        // about 0.1745 rad, or 10 degrees.
        const float t = 2.0f * std::atan(r / q[3]);
        const float lr = c.limit * kPi / 180.0f;
        const float b = t / lr;
        // An odd exponent is raised to the next even one, and the result wraps at 256: 3 becomes
        // 4, 4 stays, and 255 becomes 256 and so 0. The 255 case is there to reach the n == 0
        // branch below.
        const uint32_t n = (static_cast<uint32_t>(c.exponent) + (c.exponent & 1u)) % 256u;
        // The limiter is t / (b^n + 1)^(1/n), with |b| + 1 as the divisor when n is 0. For 10
        // degrees against a limit of 5, b = 2 and n = 4, so the divisor is 17^(1/4), about 2.03,
        // and the angle comes down to about 4.92 degrees, just under the limit.
        const float limited =
            n == 0 ? t / (std::fabs(b) + 1.0f)
                   : t / std::pow(std::pow(b, static_cast<float>(n)) + 1.0f, 1.0f / static_cast<float>(n));
        const float want[4] = {q[0] * std::sin(limited / 2) / r, q[1] * std::sin(limited / 2) / r,
                               q[2] * std::sin(limited / 2) / r, std::cos(limited / 2)};
        // The call overwrites q in place, so the expected components have to be computed from it
        // beforehand.
        dvs_quat_soft_limit(q, c.limit, c.exponent);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(q[i], want[i]) << c.q[0] << " limit " << c.limit << " component " << i;
    }
}

// One rotation of a two-row column: its length is the square root of the sum of the squares.
TEST(DvsExactNumeric, GivensRotationLength)
{
    const float cases[][2] = {{3.0f, 4.0f},     {0.1f, 0.2f},    {1.7f, -0.3f},    {123.456f, 0.001f},
                              {-0.77f, 0.66f},  {1e-3f, 7e-4f},  {0.3f, 0.7f},     {2.2f, 9.1f},
                              {0.123f, 0.456f}, {5.55f, -6.66f}, {0.011f, 0.019f}, {17.0f, 0.5f},
                              {0.9f, 0.45f},    {-3.3f, -1.1f},  {0.64f, 0.48f},   {1.01f, 0.99f}};
    for (const auto &v : cases)
    {
        // The factorisation works in place: a goes in as the column and comes back holding the
        // triangular factor, so the expected values below are built from v and not from a.
        float a[2] = {v[0], v[1]}, q[4];
        ASSERT_EQ(dvs_qr_decompose(a, q, 2, 1), ka_err_none);
        // Written out as a plain root of the summed squares because std::hypot may round the last
        // bit differently.
        const float r = std::sqrt(v[0] * v[0] + v[1] * v[1]);
        const float c = v[0] / r, s = v[1] / r;
        // q is a 2x2 matrix stored row by row, so q[0] and q[2] form its first column, the
        // normalised input. For {3, 4} the length is 5 and the column is 0.6, 0.8.
        EXPECT_EQ(q[0], c) << v[0] << " " << v[1];
        EXPECT_EQ(q[2], s) << v[0] << " " << v[1];
        // The leading entry is expected as the rotation applied to the column, not as r itself.
        // Both are 5 for {3, 4} on paper, but the rotated sum carries its own roundings and may
        // differ from r in the last bit.
        EXPECT_EQ(a[0], c * v[0] + s * v[1]) << v[0] << " " << v[1];
    }
}

// An upper-triangular system with a positive diagonal passes the factorisation unchanged, so the solve is the back
// substitution alone: the known terms are summed and their sum is taken from the right-hand side at once.
TEST(DvsExactNumeric, BackSubstitutionSubtractsTheWholeKnownSum)
{
    // r is a 4x4 matrix stored row by row with zeros below the diagonal. Any new case must keep
    // that shape and a positive diagonal, or the factorisation would alter the matrix and the
    // expected values would no longer apply.
    struct Case
    {
        float r[16];
        float b[4];
    } cases[] = {
        {{1.3f, 0.77f, -2.1f, 0.31f, 0, 0.9f, 1.7f, -0.45f, 0, 0, 2.3f, 0.66f, 0, 0, 0, 1.1f},
         {0.3f, -1.7f, 2.9f, 0.41f}},
        {{0.7f, 3.3f, 1.9f, -2.7f, 0, 1.1f, -0.37f, 0.83f, 0, 0, 0.51f, 1.3f, 0, 0, 0, 0.93f},
         {1.1f, 0.2f, -0.6f, 1.7f}},
        {{2.0f, 0.1f, 0.2f, 0.3f, 0, 3.0f, 0.7f, 0.9f, 0, 0, 1.5f, -0.3f, 0, 0, 0, 0.25f},
         {0.123f, 0.456f, 0.789f, 0.1f}},
    };
    for (const Case &c : cases)
    {
        float a[16], q[16], work[4], x[4];
        memcpy(a, c.r, sizeof(a));
        ASSERT_EQ(dvs_least_squares_solve(a, 4, 4, c.b, q, work, x), ka_err_none);
        float want[4];
        // Rows are solved from the last upwards, as row i needs the unknowns after it. In the
        // third case x3 = 0.1 / 0.25 = 0.4; row 2 then has known = -0.3 * 0.4 = -0.12 and gives
        // (0.789 + 0.12) / 1.5 = 0.606.
        for (int i = 3; i >= 0; --i)
        {
            // The terms are gathered from zero in ascending k. Taking them off b[i] one at a time
            // is equal on paper but rounds after each subtraction against a different partial
            // value.
            float known = 0.0f;
            for (int k = i + 1; k < 4; ++k)
                known += c.r[4 * i + k] * want[k];
            want[i] = (c.b[i] - known) / c.r[4 * i + i];
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(x[i], want[i]) << c.b[0] << " entry " << i;
    }
}

// Frame numbers above 2^24: the frame index is counted before it becomes a float.
TEST(DvsExactNumeric, SyntheticMotionCountsTheFrameBeforeConverting)
{
    State s = NewState();
    s->frame_rate = 30;
    // With a focal length of 1 the expected entries are plain rotation-matrix terms with no focal
    // factor in them.
    s->focal_length = 1.0f;
    for (uint32_t frame : {16777219u, 16777221u, 33554439u})
    {
        s->frame_count = frame;
        float h[9];
        dvs_synthetic_rotation_homography(s.get(), h);
        // The subtraction is done on the integer. For 16777219 it gives 16777218, which a float
        // holds exactly; converting first rounds to 16777220, and taking 1.0f from that rounds
        // back to 16777220, two frames off.
        const float n = static_cast<float>(frame - 1);
        const float angle = std::sin(2.0f * kPi * n / 30.0f);
        // The sine is an angle in degrees, so the swing is at most one degree either way. It is
        // turned into radians and then halved for the quaternion, in that order.
        const float half = angle * kPi / 180.0f / 2.0f;
        // A rotation about the y axis has only the y and scalar parts, so the remaining products
        // are zero. They are written out to keep the shape of the full matrix formula.
        EXPECT_EQ(h[2], 2 * std::cos(half) * std::sin(half) + 2 * 0.0f * 0.0f) << frame;
        EXPECT_EQ(h[0], 1 - 2 * std::sin(half) * std::sin(half) - 0.0f) << frame;
    }
}

// ---- the second path: gyroscope integration, rotation budget, orientation smoothing

TEST(DvsExactGyro, RatesBecomeRadiansByOneFactor)
{
    const float cases[][3] = {{0.37f, -1.9f, 2.3f},      {10.1f, 0, 0},          {-0.7f, 3.3f, 0.2f},
                              {0.013f, 0.021f, -0.017f}, {45.0f, -30.0f, 12.5f}, {1.9f, 1.9f, -1.9f}};
    for (const auto &rate : cases)
    {
        ka_dvs_gyro_sample sample{};
        memcpy(sample.rate, rate, sizeof(sample.rate));
        float q[4];
        dvs_integrate_gyro(&sample, 1, q);
        float v[3];
        // The factor pi/180 is formed first and then applied to the rate. The soft limit and the
        // synthetic motion multiply by pi and divide by 180 afterwards, which can round
        // differently, so the two forms are not interchangeable.
        for (int i = 0; i < 3; ++i)
            v[i] = rate[i] * (kPi / 180.0f);
        const float a = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        float qi[4] = {v[0] * std::sin(a / 2) / a, v[1] * std::sin(a / 2) / a, v[2] * std::sin(a / 2) / a,
                       std::cos(a / 2)};
        const float identity[4] = {0, 0, 0, 1};
        float want[4];
        // Integration starts from the identity and the sample's rotation is multiplied on the
        // left. The expected value goes through the library's own product, so this case checks the
        // conversion of the rates and not the multiplication.
        dvs_quat_multiply(want, qi, identity);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(q[i], want[i]) << rate[0] << " component " << i;
    }
}

// A still camera with a power-of-two focal length maps the grid onto itself, so the margins of the last pass are
// those of the unwarped grid and the leak weight is gain x (B - m)^2 / B^2 + 1 - gain, the square taken first.
TEST(DvsExactGyro, LeakWeightSquaresTheRoomFirst)
{
    struct Case
    {
        int32_t envelope_x, envelope_y;
        float gain_x, gain_y;
    } configurations[] = {{96, 54, 0.0f, 0.0f}, {64, 40, 0.0f, 0.0f}, {80, 48, 0.0f, 0.0f}};
    // Each configuration with a sweep of gains, the two axes' gains apart.
    std::vector<Case> cases;
    // Gains run from 0.01 to 0.99. Since 37 shares no factor with 100, (g * 37) % 100 visits the
    // values 1 to 99 once each in another order and does not hit zero: g = 3 pairs 0.03 with 0.11.
    for (const Case &k : configurations)
        for (int g = 1; g < 100; ++g)
            cases.push_back({k.envelope_x, k.envelope_y, 0.01f * static_cast<float>(g),
                             0.01f * static_cast<float>((g * 37) % 100)});
    int orders_differ = 0;
    for (const Case &c : cases)
    {
        State state = NewState();
        ka_dvs_state *s = state.get();
        ka_dvs_config_params config = BaseConfig();
        config.use_case = 10;
        config.envelope_x = c.envelope_x;
        config.envelope_y = c.envelope_y;
        ASSERT_EQ(ka_dvs_config(s, &config, 1.0f), ka_err_none);
        s->smoothing_method = 0;
        // Multiplying or dividing by 2 changes only a float's exponent, so passing the grid
        // through the focal length and back adds no rounding. These fields are set after
        // ka_dvs_config so that the test's values are the ones in force.
        s->focal_length = 2.0f;
        s->leak_gain_x = c.gain_x;
        s->leak_gain_y = c.gain_y;
        const float identity[4] = {0, 0, 0, 1};
        memcpy(s->q_correction, identity, sizeof(identity));
        dvs_estimate_rotation_budget(s);

        const dvs_mesh &mesh = s->mesh;
        const float sc = mesh.pixel_scale, cx = mesh.grid_center_x, cy = mesh.grid_center_y;
        const uint32_t m = mesh.grid_cols, n = mesh.grid_rows;
        // Half the margin converted from pixels to the mesh's normalised coordinates, by
        // subtracting the grid centre and dividing by the pixel scale. The opposite border is
        // taken as -bx.
        const float bx = (static_cast<float>(s->margin_x) / 2 - cx) / sc;
        const float by = (static_cast<float>(s->margin_y) / 2 - cy) / sc;
        const float ex = static_cast<float>(s->out_width) / (2 * sc), ey = static_cast<float>(s->out_height) / (2 * sc);
        // The last grid row may reach past the lower edge of the output when the height is not a
        // whole number of cells; its y is then cut to that edge. Both indices lie in the last row,
        // at its last and its first vertex.
        const float y_last = mesh.grid_y[(m + 1) * (n + 1) - 1] > ey ? ey : mesh.grid_y[(m + 1) * n];
        const float gsx = mesh.grid_scale_x, gsy = mesh.grid_scale_y;
        // The margin on each axis is the smaller of the distances on its two sides, so the tighter
        // side decides.
        const float mx = std::min(std::fabs(bx - mesh.grid_x[0] * gsx), std::fabs(-bx - mesh.grid_x[m] * gsx));
        const float my = std::min(std::fabs(by - mesh.grid_y[0] * gsy), std::fabs(-by - y_last * gsy));
        const float big_x = std::fabs(-bx - ex), big_y = std::fabs(-by - ey);
        // The weight is 1 when no margin is left (m = 0) and falls to 1 - gain when the margin
        // equals the whole room B. With gain 0.5 and m = B/2 it is 0.5 * 0.25 + 1 - 0.5 = 0.625.
        const float lx = c.gain_x * ((big_x - mx) * (big_x - mx)) / (big_x * big_x) + 1 - c.gain_x;
        const float ly = c.gain_y * ((big_y - my) * (big_y - my)) / (big_y * big_y) + 1 - c.gain_y;
        // The same weight with the gain multiplied in before the second factor. It serves just to
        // count the cases in which the two orders give different floats.
        const float lx_in_turn = c.gain_x * (big_x - mx) * (big_x - mx) / (big_x * big_x) + 1 - c.gain_x;
        const float ly_in_turn = c.gain_y * (big_y - my) * (big_y - my) / (big_y * big_y) + 1 - c.gain_y;
        // Compared after taking the smaller axis, because that minimum is what leak_weight
        // exposes; a difference in the larger axis alone could not be seen by the check.
        orders_differ += std::min(lx, ly) != std::min(lx_in_turn, ly_in_turn);
        EXPECT_EQ(s->limit_angle, 3.2f);
        EXPECT_EQ(s->leak_weight, std::min(lx, ly)) << c.envelope_x << " gains " << c.gain_x << " " << c.gain_y;
    }
    EXPECT_GT(orders_differ, 0); // the table holds weights that the order changes
}

// The weight sum of the filled slots runs from the newest weight back to the oldest filled one.
TEST(DvsExactSmoothing, FirWeightSumFromTheNewestSlot)
{
    const float weight_sets[][8] = {{0.013f, 0.057f, 0.11f, 0.19f, 0.23f, 0.31f, 0.47f, 0.61f},
                                    {3.7f, 0.0011f, 1.9f, 0.0007f, 2.3f, 0.017f, 0.9f, 0.33f},
                                    {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}};
    const float ring_values[4] = {0.011f, -0.027f, 0.0039f, 0.9995f};
    const float orientation[4] = {0.021f, 0.013f, -0.0071f, 0.9997f};
    int differing_sums = 0;
    for (const auto &w : weight_sets)
        for (uint32_t frames = 1; frames <= 8; ++frames)
        {
            State state = NewState();
            ka_dvs_state *s = state.get();
            memcpy(s->fir_weights, w, sizeof(s->fir_weights));
            for (uint32_t slot = 0; slot < 8; ++slot)
                for (int j = 0; j < 4; ++j)
                    s->fir_ring[slot][j] = ring_values[j] * static_cast<float>(slot + 1);
            // The position counts floats, not slots: 8 is the start of slot 2, as each slot holds
            // four components.
            s->fir_pos = 8;
            s->frame_count = frames;
            memcpy(s->q_orientation, orientation, sizeof(orientation));
            float ring[32];
            memcpy(ring, s->fir_ring, sizeof(ring));
            // The expected ring is copied before the call and receives the current orientation at
            // position 8, where the smoothing is expected to store it before filtering.
            memcpy(ring + 8, orientation, sizeof(orientation));
            dvs_fir_smooth_orientation(s);

            float sum = 0.0f, oldest_first = 0.0f;
            // The decrement happens inside the condition, so the unsigned counter can run down to
            // slot 0 without wrapping within the body. With frames = 3 it visits 7, 6, 5; with
            // frames = 8 it visits 7 down to 0.
            for (uint32_t t = 8; t-- > 8 - frames;)
                sum += w[t];
            for (uint32_t t = 8 - frames; t < 8; ++t)
                oldest_first += w[t];
            differing_sums += sum != oldest_first;
            float c[4];
            for (uint32_t j = 0; j < 4; ++j)
            {
                c[j] = 0.0f;
                // Reading starts one slot after the newest, which is the oldest. For j = 0, t = 0
                // reads index 12 and t = 7 reads (8 + 4 + 28) % 32 = 8, the orientation just
                // stored. All eight slots enter the sum even when fewer frames are filled.
                for (uint32_t t = 0; t < 8; ++t)
                    c[j] += ring[(8 + j + 4 + 4 * t) % 32] * w[t];
                // On paper this divisor cancels in the normalisation below, so the order in which
                // the weights were summed shows up only in the last bits of the result.
                c[j] /= sum;
            }
            const float norm = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(s->q_smoothed[j], c[j] / norm) << w[0] << " frames " << frames << " component " << j;
        }
    EXPECT_GT(differing_sums, 0); // the table holds sums that the order changes
}

// ---- the main path: line fit, bands, stream modes, test motion

TEST(DvsExactMotion, LineFitAddsTheSquaredConfidence)
{
    // Weights act as a switch here: an entry with weight 0 is left out, as the third one of the
    // second case, and others count once whatever their weight.
    struct Case
    {
        uint32_t count;
        float value[4], position[4];
        uint32_t weight[4];
        float c, skew, intercept_sum;
    } cases[] = {
        {3, {0.013f, 0.021f, 0.034f}, {-0.4f, 0.05f, 0.37f}, {12, 9, 7}, 0.3f, 0.0011f, -0.0007f},
        {4, {0.11f, -0.02f, 0.07f, 0.019f}, {-0.41f, -0.13f, 0.17f, 0.39f}, {5, 6, 0, 8}, 0.7f, 0.0f, 0.0f},
        {2, {-0.031f, 0.017f}, {-0.2f, 0.3f}, {4, 4}, 0.123f, 0.01f, 0.02f},
        {3, {0.0047f, 0.0091f, 0.0133f}, {-0.33f, 0.01f, 0.29f}, {3, 3, 3}, 0.9f, -0.003f, 0.004f},
        {3, {0.21f, 0.19f, 0.23f}, {-0.3f, 0.0f, 0.3f}, {10, 10, 10}, 0.41f, 0.0f, 0.1f},
    };
    for (const Case &k : cases)
    {
        dvs_skew_fit fit{};
        fit.count = k.count;
        for (uint32_t i = 0; i < k.count; ++i)
        {
            fit.value[i] = k.value[i];
            fit.position[i] = k.position[i];
            fit.weight[i] = k.weight[i];
        }
        fit.skew = k.skew;
        fit.intercept_sum = k.intercept_sum;
        dvs_line_fit(&fit, k.c);

        float n = 0, sv = 0, sp = 0, spv = 0, spp = 0;
        for (uint32_t i = 0; i < k.count; ++i)
            if (k.weight[i] != 0)
            {
                n += 1;
                sv += k.value[i];
                sp += k.position[i];
                spv += k.position[i] * k.value[i];
                spp += k.position[i] * k.position[i];
            }
        // The denominator is zero when the positions all coincide; the slope is then taken as 0
        // and the intercept becomes the mean value. The third case gives n = 2, den = 0.01 - 0.26
        // = -0.25, slope 0.096 and intercept -0.0118.
        const float den = sp * sp - n * spp;
        const float slope = std::fabs(den) <= dvs_eps ? 0.0f : (sv * sp - n * spv) / den;
        const float intercept = (sv - slope * sp) / n;
        EXPECT_EQ(fit.skew_step, slope * k.c);
        EXPECT_EQ(fit.intercept, intercept * k.c);
        // The step carries the confidence once and the running sum carries it squared, with c * c
        // formed first. Adding skew_step * c instead would round slope * c on the way.
        EXPECT_EQ(fit.skew, k.skew + slope * (k.c * k.c)) << k.c;
        EXPECT_EQ(fit.intercept_sum, k.intercept_sum + intercept * (k.c * k.c)) << k.c;
    }
}

// A block without an entry of non-zero count fits nothing: its step, intercept and both sums stay as they were.
TEST(DvsExactMotion, LineFitOfNoEntryChangesNothing)
{
    struct Case
    {
        // The two ways to have no usable entry: a count of zero, and three entries whose weights
        // are all zero. In both the number of points is 0, and an intercept computed from it would
        // be 0/0.
        uint32_t count;
        uint32_t weight[3];
    } cases[] = {{0, {0, 0, 0}}, {3, {0, 0, 0}}};
    for (const Case &k : cases)
    {
        dvs_skew_fit fit{};
        fit.count = k.count;
        for (uint32_t i = 0; i < 3; ++i)
        {
            fit.value[i] = 0.01f * static_cast<float>(i + 1);
            fit.position[i] = 0.2f * static_cast<float>(i) - 0.2f;
            fit.weight[i] = k.weight[i];
        }
        // Non-zero starting values, so that fields left alone can be told from fields reset to
        // zero.
        fit.skew_step = 0.0021f;
        fit.intercept = -0.0035f;
        fit.skew = 0.0125f;
        fit.intercept_sum = 0.033f;
        dvs_line_fit(&fit, 0.8f);
        EXPECT_EQ(fit.skew_step, 0.0021f) << k.count;
        EXPECT_EQ(fit.intercept, -0.0035f) << k.count;
        EXPECT_EQ(fit.skew, 0.0125f) << k.count;
        EXPECT_EQ(fit.intercept_sum, 0.033f) << k.count;
    }
}

// A vector belongs to row band i when top + i*h <= y < top + (i+1)*h and y lies above the bottom; one that no band
// bounds (rounding at the bottom) belongs to none.
TEST(DvsExactMotion, BandBoundsDecideTheBand)
{
    State state = NewState();
    ka_dvs_state *s = state.get();
    ka_dvs_config_params config = BaseConfig();
    ASSERT_EQ(ka_dvs_config(s, &config, 1.0f), ka_err_none);
    s->stream_mode = 1;
    for (uint32_t bands : {10u, 7u, 3u})
    {
        s->row_bands = bands;
        const float top = s->mesh.grid_y[0];
        // The grid is symmetric about zero and its top is negative, so -2 * top is the full
        // height. A top of -0.5 with 10 bands would give bands 0.1 high.
        const float h = -2.0f * top / static_cast<float>(bands);
        std::vector<float> ys;
        // Runs to i == bands so that the computed bottom edge is probed as well. Each edge
        // contributes the value itself and its two neighbouring floats, the closest inputs that
        // can fall on either side.
        for (uint32_t i = 0; i <= bands; ++i)
        {
            const float b = top + static_cast<float>(i) * h;
            ys.insert(ys.end(), {b, Next(b, -1.0f), Next(b, 1.0f)});
        }
        // top + bands * h may round to something other than -top, so the true bottom and its lower
        // neighbour are added separately.
        ys.insert(ys.end(), {-top, Next(-top, -1.0f)});
        // Filler vectors lift the count above min_vectors, so that the estimate is not short of
        // input. They are classified by the same loop as the edge values.
        while (ys.size() < s->min_vectors + 8)
            ys.push_back(0.013f * static_cast<float>(ys.size() % 7));
        ASSERT_LE(ys.size(), ka_dvs_max_vectors);
        s->vector_count = static_cast<uint32_t>(ys.size());
        uint32_t want[dvs_max_bands] = {};
        for (uint32_t k = 0; k < ys.size(); ++k)
        {
            // The same y is stored for both points of the pair, so the vector has no vertical
            // motion and its band does not depend on which of the two is read.
            s->vectors[k] = {0.01f, ys[k], 0.02f, ys[k], 1.0f};
            s->motion.accepted[k] = k;
            // The edges are computed with the same expression as the probes, so equality at an
            // edge is exact. The first matching band takes the vector; a y at or past -top matches
            // none and is left out of the counts.
            for (uint32_t i = 0; i < bands; ++i)
                if (top + static_cast<float>(i) * h <= ys[k] && ys[k] < top + static_cast<float>(i + 1) * h &&
                    ys[k] < -top)
                {
                    ++want[i];
                    break;
                }
        }
        s->motion.accepted_count = s->vector_count;
        dvs_estimate_translation(s);
        for (uint32_t i = 0; i < bands; ++i)
            EXPECT_EQ(s->motion.row_band[i].count, want[i]) << bands << " bands, band " << i;
    }
}

// A stream mode the main path does not handle ends the frame at once: the frame's measurement is not carried into
// the next frame.
TEST(DvsExactMotion, UnhandledStreamModeEndsTheFrameAtOnce)
{
    State state = NewState();
    ka_dvs_state *s = state.get();
    ka_dvs_config_params config = BaseConfig();
    ASSERT_EQ(ka_dvs_config(s, &config, 1.0f), ka_err_none);
    s->stream_mode = 7;
    // The previous values are chosen to differ from the current ones, 1.5 against 1.25 for the
    // focal length, so that a carry-over at the end of the frame would be visible.
    s->motion_status_prev = 0.25f;
    s->focal_length_prev = 1.5f;
    s->focal_length = 1.25f;
    float output[9];
    memcpy(output, s->output_matrix, sizeof(output));
    EXPECT_EQ(ka_dvs_execute(s, 300), ka_err_argument);
    EXPECT_EQ(s->motion_status_prev, 0.25f);
    EXPECT_EQ(s->focal_length_prev, 1.5f);
    EXPECT_EQ(memcmp(output, s->output_matrix, sizeof(output)), 0);
}

TEST(DvsExactMotion, TestMotionCountsTheFrameBeforeConverting)
{
    State state = NewState();
    ka_dvs_state *s = state.get();
    ka_dvs_config_params config = BaseConfig();
    ASSERT_EQ(ka_dvs_config(s, &config, 1.0f), ka_err_none);
    for (uint32_t frame : {16777219u, 16777221u, 16777283u, 33554439u})
    {
        s->frame_count = frame;
        dvs_test_motion(s);
        const float fs = static_cast<float>(s->frame_rate);
        // One sine period lasts frame_rate frames. The factor 50 is applied before the division by
        // half_diagonal, and the frame is reduced by one as an integer, as in the synthetic
        // rotation.
        const float v = std::sin(2 * kPi * static_cast<float>(frame - 1) / fs) * 50 / s->half_diagonal;
        // The motion changes axis every two seconds' worth of frames. At 30 frames per second the
        // cycle is 120 frames: remainders 0 to 59 move index 2, the x translation, and 60 to 119
        // move index 5, the y translation.
        const bool vertical =
            (frame - 1) % (4u * static_cast<uint32_t>(s->frame_rate)) >= 2u * static_cast<uint32_t>(s->frame_rate);
        EXPECT_EQ(s->translation_matrix[vertical ? 5 : 2], v) << frame;
        EXPECT_EQ(s->translation_matrix[vertical ? 2 : 5], 0.0f) << frame;
    }
}

// ---- the sampling mesh

struct LensTables
{
    // The vectors own the displacement data, while table points into them and record points at
    // table. An object must therefore outlive the use of its record and must not be copied, since
    // the copy's record would still point at the original's table.
    std::vector<int32_t> dx, dy;
    dvs_lens_table table{};
    dvs_lens_record record{};
    // Displacements are fixed-point with 16 fractional bits: 65536 is read back as 1.0 and -65536
    // as -1.0. Opposite signs make a mix-up of the two axes visible.
    LensTables(int16_t width, int16_t height, uint16_t step)
        : dx(static_cast<size_t>(width) * height, 65536), dy(static_cast<size_t>(width) * height, -65536)
    {
        table = {100, dx.data(), dy.data()};
        record = {0, 0, width, height, step, step, 1, &table};
    }
};

TEST(DvsExactMesh, LensGridUpdateTakesGridsBelowTheBufferOnly)
{
    struct Case
    {
        int16_t width, height;
        uint16_t step;
        bool taken;
    } cases[] = {
        {200, 200, 16, false}, // 40,000 vertices: skipped
        {13333, 3, 16, true},  // 39,999
        {2, 2, 0, true},       // a zero step still refreshes the grid (the lookup gives no displacement)
        {3, 3, 16, true},
    };
    for (const Case &c : cases)
    {
        State state = NewState();
        ka_dvs_state *s = state.get();
        ka_dvs_config_params config = BaseConfig();
        ASSERT_EQ(ka_dvs_config(s, &config, 1.0f), ka_err_none);
        LensTables lens(c.width, c.height, c.step);
        // Pins the key that configuration leaves behind, so that an unchanged key afterwards shows
        // a skipped update and 100 shows a taken one.
        ASSERT_EQ(s->mesh.lens_key, 32768u);
        dvs_lens_grid_update(&s->mesh, &lens.record, 100);
        EXPECT_EQ(s->mesh.lens_key, c.taken ? 100u : 32768u) << c.width << "x" << c.height;
        if (c.taken)
        {
            EXPECT_EQ(s->mesh.distortion_dx[0], 1.0f);
            // The first vertex of one table and the last of the other are checked, so the
            // conversion has to reach the end of the grid.
            EXPECT_EQ(s->mesh.distortion_dy[static_cast<size_t>(c.width) * c.height - 1], -1.0f);
        }
    }
}

struct VertexCase
{
    float inv_zoom, grid_scale_x, grid_scale_y;
    int32_t window_x, window_y, offset_x, offset_y;
};

// Xp = s*X + cx + window x + offset x, each sum rounded in turn, with X = (x + dx)*z*inv_zoom*grid_scale_x.
float VertexPixel(float coordinate, float z, float inv_zoom, float grid_scale, float scale, float centre,
                  int32_t window, int32_t offset)
{
    // The added zero stands for the lens displacement, as no lens table is loaded in the tests
    // that use this helper.
    float v = (coordinate + 0.0f) * z;
    v = v * inv_zoom * grid_scale;
    // Window and offset are converted and added one after the other. Adding the two integers first
    // would save a rounding and could change the last bit.
    return scale * v + centre + static_cast<float>(window) + static_cast<float>(offset);
}

TEST(DvsExactMesh, VertexScalingAndPixelSums)
{
    // The expected positions contain no clamping, so a new case must keep its vertices within the
    // input limits.
    const VertexCase cases[] = {{0.9f, 0.97f, 0.93f, 3, 5, 7, -3},
                                {0.77f, 1.03f, 0.99f, 1, 1, -5, 6},
                                {0.93f, 0.91f, 0.87f, 0, 11, 13, 0},
                                {0.85f, 1.0f, 1.01f, 17, 0, 1, 9}};
    for (const VertexCase &c : cases)
    {
        State state = NewState();
        ka_dvs_state *s = state.get();
        ka_dvs_config_params config = BaseConfig();
        ASSERT_EQ(ka_dvs_config(s, &config, 1.0f), ka_err_none);
        dvs_mesh &m = s->mesh;
        m.inv_zoom = c.inv_zoom;
        m.grid_scale_x = c.grid_scale_x;
        m.grid_scale_y = c.grid_scale_y;
        m.input_window.x = c.window_x;
        m.input_window.y = c.window_y;
        m.offset_x = c.offset_x;
        m.offset_y = c.offset_y;
        // Without skew the expected position of a vertex depends on its own grid coordinate and
        // the constants alone, with no term that varies by row.
        s->rs_skew_x = s->rs_skew_y = 0.0f;
        ASSERT_EQ(dvs_build_grid(s), ka_err_none);
        const float z = 1.0f / m.zoom_floor;
        uint32_t checked = 0;
        for (uint32_t i = 0; i < (m.grid_cols + 1) * (m.grid_rows + 1); ++i)
        {
            const float xp = VertexPixel(m.grid_x[i], z, c.inv_zoom, c.grid_scale_x, m.pixel_scale, m.grid_center_x,
                                         c.window_x, c.offset_x);
            const float yp = VertexPixel(m.grid_y[i], z, c.inv_zoom, c.grid_scale_y, m.pixel_scale, m.grid_center_y,
                                         c.window_y, c.offset_y);
            EXPECT_EQ(m.warped_x[i], xp) << c.inv_zoom << " vertex " << i;
            EXPECT_EQ(m.warped_y[i], yp) << c.inv_zoom << " vertex " << i;
            ++checked;
        }
        // 30 by 18 cells have 31 by 19 vertices. The count keeps the test from passing on an empty
        // or smaller grid.
        EXPECT_EQ(checked, 31u * 19u);
    }
}

// An output width that is not a multiple of the cell width puts the last column past the window edge; a zoomed-out
// warp carries it past the right limit, and it is pulled back along its row by the value at the edge,
// (E - xr') * (Xp - Xp') / (xr - xr') + Xp'.
TEST(DvsExactMesh, LastColumnPulledBackByTheEdgeValue)
{
    uint32_t pulled = 0;
    // Sweeps the horizontal scale from 1.175 to 1.250 in steps of 0.001, as the pull-back applies
    // just in the range where the last column passes the limit and its neighbour does not.
    for (int step = 0; step <= 75; ++step)
    {
        const float scale_x = 1.175f + 0.001f * static_cast<float>(step);
        State state = NewState();
        ka_dvs_state *s = state.get();
        ka_dvs_config_params config = BaseConfig();
        // 950 / 30 is not whole, so 32 cells are needed and the 33rd vertex lies at 960, 10 pixels
        // past the window edge. The edge is then two thirds of the way across the last cell, from
        // 930 to 960.
        config.out_width = 950;
        config.cell_width = 30;
        ASSERT_EQ(ka_dvs_config(s, &config, 1.0f), ka_err_none);
        dvs_mesh &m = s->mesh;
        m.inv_zoom = 1.0f;
        m.grid_scale_x = scale_x;
        m.grid_scale_y = 1.0f;
        s->rs_skew_x = s->rs_skew_y = 0.0f;
        ASSERT_EQ(dvs_build_grid(s), ka_err_none);
        const float sc = m.pixel_scale, cx = m.grid_center_x, cy = m.grid_center_y, z = 1.0f / m.zoom_floor;
        const uint32_t cols = m.grid_cols + 1;
        ASSERT_EQ(cols, 33u);
        const float edge_x = sc * m.grid_x[0] + cx + static_cast<float>(m.out_width);
        const float limit_x = static_cast<float>(static_cast<int32_t>(m.in_width) - m.margin_x / 2 + m.input_window.x);
        for (uint32_t r = 0; r <= m.grid_rows; ++r)
        {
            const uint32_t i = r * cols + cols - 1, p = i - 1;
            const float xr = sc * m.grid_x[i] + cx, xr_prev = sc * m.grid_x[p] + cx;
            ASSERT_GE(xr, edge_x);
            const float xp_prev = VertexPixel(m.grid_x[p], z, 1.0f, scale_x, sc, cx, 0, 0);
            const float yp_prev = VertexPixel(m.grid_y[p], z, 1.0f, 1.0f, sc, cy, 0, 0);
            if (xp_prev > limit_x)
                continue; // the previous vertex is clamped itself: this scale does not reach the pull-back
            ASSERT_EQ(m.warped_x[p], xp_prev);
            float xp = VertexPixel(m.grid_x[i], z, 1.0f, scale_x, sc, cx, 0, 0);
            float yp = VertexPixel(m.grid_y[i], z, 1.0f, 1.0f, sc, cy, 0, 0);
            ASSERT_GT(xp, limit_x);
            // The warped x at the output edge, interpolated between the last two vertices. With
            // the edge at two thirds, xp_prev = 1000 and xp = 1036 give 1024. The product is
            // formed before the division.
            const float x_edge = (edge_x - xr_prev) * (xp - xp_prev) / (xr - xr_prev) + xp_prev;
            // The decision rests on the value at the visible edge, not on the vertex: a last
            // vertex beyond the limit stays where it is while the edge value is still inside.
            if (x_edge > limit_x)
            {
                // t shrinks the last cell until the edge value lands on the limit. Continuing with
                // a limit of 1012, t = 12 / 24 = 0.5 and xp becomes 1018, and two thirds of the
                // way from 1000 to 1018 is 1012. The same t is applied to y, so the vertex slides
                // along the line to its neighbour.
                const float t = (limit_x - xp_prev) / (x_edge - xp_prev);
                xp = xp_prev + t * (xp - xp_prev);
                yp = yp_prev + t * (yp - yp_prev);
                ++pulled;
            }
            EXPECT_EQ(m.warped_x[i], xp) << scale_x << " row " << r;
            EXPECT_EQ(m.warped_y[i], yp) << scale_x << " row " << r;
        }
    }
    // Guards the sweep: were the scales or sizes changed so that no row is pulled back, the
    // comparisons above would pass without having tested it.
    EXPECT_GT(pulled, 0u);
}
} // namespace
