#include "sim/motion/sim_motion.h"

#include <algorithm>
#include <cmath>

namespace sim_motion
{
namespace
{
constexpr double kPi = M_PI;
constexpr uint64_t kStart = 1'000'000;
// Gyroscope axes as the library's default axis matrix maps them to the camera's (it is its own inverse).
constexpr double kAxes[9] = {0, -1, 0, -1, 0, 0, 0, 0, -1};

void RotationMatrix(const double v[3], double r[9])
{
    // Rodrigues; the camera turns by the inverse of the rotation the gyroscope reports.
    const double a = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    double k[3] = {0, 0, 0};
    if (a > 1e-15)
        for (int i = 0; i < 3; ++i)
            k[i] = -v[i] / a;
    const double c = std::cos(a), s = std::sin(a), t = 1 - c;
    const double m[9] = {t * k[0] * k[0] + c,        t * k[0] * k[1] - s * k[2], t * k[0] * k[2] + s * k[1],
                         t * k[0] * k[1] + s * k[2], t * k[1] * k[1] + c,        t * k[1] * k[2] - s * k[0],
                         t * k[0] * k[2] - s * k[1], t * k[1] * k[2] + s * k[0], t * k[2] * k[2] + c};
    for (int i = 0; i < 9; ++i)
        r[i] = m[i];
}
} // namespace

ka_dvs_config_params StreamConfig(uint32_t use_case, uint32_t cell_check)
{
    ka_dvs_config_params c{};
    c.use_case = use_case;
    c.rs_readout_ratio = 0.5f;
    c.in_width = 1152;
    c.in_height = 648;
    c.out_width = 960;
    c.out_height = 540;
    c.envelope_x = c.in_width - static_cast<int32_t>(c.out_width);
    c.envelope_y = static_cast<int32_t>(c.in_height - c.out_height);
    c.margin_x = c.margin_y = 16;
    c.fine_cell_width = 16;
    c.fine_cell_height = 15;
    c.cell_width = 32;
    c.cell_height = 30;
    c.warp_interpolation = 1;
    c.warp_footprint_mode = 1;
    c.frame_rate = 30;
    c.input_window = {0, 0, 1152, 648};
    c.cell_check = cell_check;
    c.limit_angle = 3.5f;
    for (int i = 0; i < 9; ++i)
        c.gyro_to_camera[i] = static_cast<float>(kAxes[i]);
    return c;
}

ShakeCamera::ShakeCamera(const ShakeConfig &config)
    : config_(config),
      scale_(0.5 * std::sqrt(double(config.in_width) * config.in_width + double(config.in_height) * config.in_height)),
      period_us_(1e6 / config.frame_rate), rng_(config.seed)
{
    std::uniform_real_distribution<double> ux(-0.95 * config.in_width / 2 / scale_,
                                              0.95 * config.in_width / 2 / scale_);
    std::uniform_real_distribution<double> uy(-0.95 * config.in_height / 2 / scale_,
                                              0.95 * config.in_height / 2 / scale_);
    for (uint32_t i = 0; i < config.features; ++i)
    {
        scene_x_.push_back(ux(rng_));
        scene_y_.push_back(uy(rng_));
    }
}

uint64_t ShakeCamera::FrameStart(uint32_t frame) const
{
    return kStart + static_cast<uint64_t>(std::llround(frame * period_us_));
}

uint64_t ShakeCamera::FrameEnd(uint32_t frame) const
{
    return FrameStart(frame) + static_cast<uint64_t>(std::llround(config_.readout * period_us_));
}

void ShakeCamera::Rotation(double t_us, double rv[3], bool pan) const
{
    const double t = (t_us - kStart) / 1e6;
    // Image shift of a yaw or pitch is the angle times the focal length of 1 normalised unit.
    const double a = config_.shake_px / scale_;
    const double yaw = a * (0.6 * std::sin(2 * kPi * 2 * t) + 0.3 * std::sin(2 * kPi * 5 * t + 1) +
                            0.1 * std::sin(2 * kPi * 10 * t + 2)) +
                       (pan ? config_.pan_deg_per_s * t * kPi / 180 : 0.0);
    const double pitch = a * (0.6 * std::sin(2 * kPi * 3 * t + 0.4) + 0.3 * std::sin(2 * kPi * 7 * t + 2) +
                              0.1 * std::sin(2 * kPi * 9 * t + 1));
    const double roll = config_.roll_deg * kPi / 180 *
                        (0.6 * std::sin(2 * kPi * 2.5 * t + 0.3) + 0.4 * std::sin(2 * kPi * 6 * t + 1.1));
    const double cam[3] = {pitch, yaw, roll};
    for (int i = 0; i < 3; ++i)
        rv[i] = kAxes[3 * i] * cam[0] + kAxes[3 * i + 1] * cam[1] + kAxes[3 * i + 2] * cam[2];
}

void ShakeCamera::Project(double t_us, double x, double y, double *px, double *py, bool pan) const
{
    double rv[3], r[9], h[9];
    Rotation(t_us, rv, pan);
    if (config_.planar)
    {
        // Gyroscope x and y are the camera's yaw and pitch; z the negated roll.
        const double roll = -rv[2], c = std::cos(roll), sn = std::sin(roll);
        *px = c * x - sn * y - rv[0];
        *py = sn * x + c * y - rv[1];
        return;
    }
    RotationMatrix(rv, r);
    // H = G^T R G with the unit focal length.
    double a[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            a[3 * i + j] = 0;
            for (int k = 0; k < 3; ++k)
                a[3 * i + j] += kAxes[3 * k + i] * r[3 * k + j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            h[3 * i + j] = 0;
            for (int k = 0; k < 3; ++k)
                h[3 * i + j] += a[3 * i + k] * kAxes[3 * k + j];
        }
    const double w = h[6] * x + h[7] * y + h[8];
    *px = (h[0] * x + h[1] * y + h[2]) / w;
    *py = (h[3] * x + h[4] * y + h[5]) / w;
}

void ShakeCamera::ProjectInFrame(uint32_t frame, double x, double y, double *px, double *py, bool pan) const
{
    // Two passes find the row the shutter reads the point on.
    double qx = x, qy = y;
    for (int i = 0; i < 2; ++i)
    {
        const double row = (qy * scale_ + config_.in_height / 2.0) / config_.in_height;
        const double t = FrameStart(frame) + std::clamp(row, 0.0, 1.0) * (FrameEnd(frame) - FrameStart(frame));
        Project(t, x, y, &qx, &qy, pan);
    }
    *px = qx;
    *py = qy;
}

std::vector<ka_dvs_motion_vector> ShakeCamera::Vectors(uint32_t frame)
{
    std::vector<ka_dvs_motion_vector> out;
    if (frame == 0)
        return out;
    std::uniform_real_distribution<double> unit(0.0, 1.0), offset(-20.0 / scale_, 20.0 / scale_);
    const double wx = config_.in_width / 2.0 / scale_, wy = config_.in_height / 2.0 / scale_;
    for (size_t i = 0; i < scene_x_.size(); ++i)
    {
        double ax, ay, bx, by;
        ProjectInFrame(frame - 1, scene_x_[i], scene_y_[i], &ax, &ay);
        ProjectInFrame(frame, scene_x_[i], scene_y_[i], &bx, &by);
        if (unit(rng_) < config_.outlier_share)
        {
            bx = ax + offset(rng_);
            by = ay + offset(rng_);
        }
        if (std::fabs(ax) > wx || std::fabs(ay) > wy || std::fabs(bx) > wx || std::fabs(by) > wy)
            continue; // the feature left the frame
        out.push_back({float(ax), float(ay), float(bx), float(by), 1.0f});
    }
    return out;
}

std::vector<ka_dvs_gyro_sample> ShakeCamera::Gyro(uint64_t from_us, uint64_t to_us) const
{
    std::vector<ka_dvs_gyro_sample> out;
    const double step = 1e6 / config_.gyro_hz;
    for (double t = std::ceil((from_us + 1) / step) * step; t <= to_us; t += step)
    {
        // The rate over the interval the sample stands for, up to the next one.
        double a[3], b[3];
        Rotation(t, a);
        Rotation(t + step, b);
        ka_dvs_gyro_sample g{};
        g.timestamp = static_cast<uint64_t>(t);
        for (int i = 0; i < 3; ++i)
            g.rate[i] = static_cast<float>((b[i] - a[i]) / (step / 1e6) * 180 / kPi);
        out.push_back(g);
    }
    return out;
}
} // namespace sim_motion
