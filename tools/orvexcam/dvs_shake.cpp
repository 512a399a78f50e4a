// orvexcam dvs shake [use_case=N] [frames=N] [from=N] [roll=0|1] [planar=0|1] [gaps=0|1]: runs the stabilisation
// library frame by frame on the simulated shaking camera (feature matches or gyroscope samples as the use case needs),
// applies the returned matrices to where scene points truly appear and prints the shake of the input and what
// is left of it, per axis; it ends with the residual against the input shake and the border violations of the
// warp grids.
#include "tools/orvexcam/dvs_shake.h"
#include "tools/orvexcam/forms.h"

#include "dvs/ka_dvs.h"
#include "features/HIDSensorService.h"
#include "sim/motion/sim_hid_sensors.h"
#include "sim/motion/sim_motion.h"

#include <platform/mf.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Measures stabilisation by following nine probe points through a simulated shaking camera. Each
// frame hands the library its motion statistics, executes it, and maps the probes' true input
// positions back through the returned matrices to where the output shows them. The positions
// gather in one track per probe and axis, and after the last frame a moving average splits each
// track into a smooth path and the shake around it. RMS values of the shake before and after give
// the ratio, and the smooth paths give the lag. Gyro samples come from the camera directly or by
// way of the HID sensor service; the rest of the run is the same for both.
constexpr int32_t kInW = 1152, kInH = 648, kOutW = 960, kOutH = 540, kCellW = 32, kCellH = 30;
// Frames taken on each side of the centre, so a full window holds 15 + 1 + 15 = 31 frames.
constexpr uint32_t kWindow = 15; // half a second: the smooth path the shake is measured against

// Inverts a row-major 3x3 matrix as its adjugate divided by the determinant. On false, inv is left
// unwritten and must not be read.
bool Invert(const float m[9], double inv[9])
{
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // Written as a negated comparison so that a NaN determinant is refused as well as one near
    // zero.
    if (!(std::fabs(det) > 1e-12))
        return false;
    const double r[9] = {e * i - f * h, c * h - b * i, b * f - c * e, f * g - d * i, a * i - c * g,
                         c * d - a * f, d * h - e * g, b * g - a * h, a * e - b * d};
    for (int k = 0; k < 9; ++k)
        inv[k] = r[k] / det;
    return true;
}

// Deviation of each frame's value from the centred moving average around it.
std::vector<double> HighPass(const std::vector<double> &v)
{
    std::vector<double> out(v.size(), 0.0);
    for (size_t i = 0; i < v.size(); ++i)
    {
        // The window is cut short at both ends of the track: frame 3 of a long run averages frames
        // 0 to 18, 19 values. An empty track never gets here, so size() - 1 cannot wrap.
        const size_t lo = i >= kWindow ? i - kWindow : 0, hi = std::min(v.size() - 1, i + kWindow);
        double sum = 0;
        for (size_t k = lo; k <= hi; ++k)
            sum += v[k];
        out[i] = v[i] - sum / double(hi - lo + 1);
    }
    return out;
}

// The gyro path through the HID sensor service: the simulated device's gyroscope reports the camera's samples,
// the service's gyro sensor keeps them in its ring, and each frame takes the ring's readings of its time window.
class HidGyroSource
{
  public:
    // The simulated gyroscope is installed before the service is asked to create its sensor. Every
    // failure leaves m_sensor null, which Ready() reports; the object is still fully constructed,
    // so the destructor undoes the startup in that case too.
    explicit HidGyroSource(const sim_motion::ShakeCamera &camera) : m_player(camera)
    {
        MFStartup(MF_VERSION);
        sim_motion::RemoveHidDevices();
        sim_motion::InstallHidDevice(sim_motion::kHidGyro, 5);
        m_service.SetReportInterval(5);
        if (FAILED(m_service.SetWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED)))
            return;
        m_service.CreateHIDSensor(CHIDSensorService::kGyro);
        if (FAILED(m_service.WaitForSensor(CHIDSensorService::kGyro)) || !m_service.HasSensor(CHIDSensorService::kGyro))
            return;
        m_sensor = m_service.GetSensor(CHIDSensorService::kGyro);
        if (FAILED(m_sensor->StartReporting()))
            m_sensor = nullptr;
    }
    ~HidGyroSource()
    {
        // Members are destroyed only after this body has run, so the sensors are torn down
        // explicitly here, while the simulated devices and Media Foundation are still up.
        m_service.DestroyAll();
        sim_motion::RemoveHidDevices();
        MFShutdown();
    }
    bool Ready() const
    {
        return m_sensor != nullptr;
    }
    // The samples in (from, to], microseconds, oldest first.
    std::vector<ka_dvs_gyro_sample> Samples(uint64_t from_us, uint64_t to_us)
    {
        std::vector<ka_dvs_gyro_sample> out;
        if (m_sensor == nullptr)
            return out;
        // The player has to deliver the reports up to the end of the window before the ring is
        // read, or the newest samples would be missing.
        m_player.PlayUntil(to_us);
        SensorReadingEntry ring[100] = {};
        // GetReadings returns a size in bytes, hence the division to get a count of entries.
        const UINT32 n = m_sensor->GetReadings(ring, sizeof(ring)) / sizeof(SensorReadingEntry);
        for (UINT32 i = 0; i < n; ++i)
        {
            // A zero timestamp marks a slot that holds no reading.
            if (ring[i].timestamp == 0)
                continue;
            const uint64_t t = sim_motion::HidShakePlayer::Microseconds(ring[i].timestamp);
            // The ring can still hold readings from earlier frames. The half-open window drops
            // them, and because each call starts where the last one ended, a reading stamped
            // exactly on a boundary is used once.
            if (t <= from_us || t > to_us)
                continue;
            ka_dvs_gyro_sample s{};
            s.timestamp = t;
            s.rate[0] = static_cast<float>(ring[i].x);
            s.rate[1] = static_cast<float>(ring[i].y);
            s.rate[2] = static_cast<float>(ring[i].z);
            out.push_back(s);
        }
        // The order of the ring's slots is not relied on; sorting gives the oldest-first order
        // promised to the caller.
        std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.timestamp < b.timestamp; });
        return out;
    }

  private:
    sim_motion::HidShakePlayer m_player;
    CHIDSensorService m_service;
    // Borrowed from m_service and not valid after DestroyAll; null means the gyro path is not
    // usable.
    CSensor *m_sensor = nullptr;
};

// Leaves out the last kWindow frames, whose moving average is one-sided. With 300 values and from
// = 60 it uses frames 60 to 284, 225 in all. When no frame is left it returns 0 and avoids
// dividing by zero.
double Rms(const std::vector<double> &v, size_t from)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i + kWindow < v.size(); ++i, ++n)
        sum += v[i] * v[i];
    return n > 0 ? std::sqrt(sum / double(n)) : 0.0;
}
} // namespace

// On failure err is nonzero and the shake figures keep their initial values. A run that breaks off
// in the middle of the loop still reaches the common release at the end.
DvsShakeResult RunDvsShake(const DvsShakeOptions &o)
{
    DvsShakeResult result;
    sim_motion::ShakeConfig sc;
    sc.roll_deg = o.roll ? 0.3 : 0.0;
    sc.planar = o.planar;
    sim_motion::ShakeCamera camera(sc);
    ka_dvs_state *state = nullptr;
    ka_dvs_morph_table *table = nullptr;
    ka_dvs_config_params config = sim_motion::StreamConfig(o.use_case);
    if ((result.err = ka_dvs_init(&state, nullptr, nullptr)) != ka_err_none ||
        (result.err = ka_dvs_config(state, &config, 1.0f)) != ka_err_none ||
        (result.err = ka_dvs_allocate_morph_table(state, &table)) != ka_err_none)
    {
        ka_dvs_deinit(state);
        return result;
    }
    // The caller's hook runs on a configured state, after the table is allocated and before the
    // first frame.
    if (o.prepare != nullptr)
        o.prepare(state, o.context);
    // Declared after camera, so it is destroyed first and its player never outlives the camera it
    // was built from.
    std::unique_ptr<HidGyroSource> hid;
    if (o.hid)
    {
        hid = std::make_unique<HidGyroSource>(camera);
        result.hid_sensor = hid->Ready();
        if (!result.hid_sensor)
        {
            result.err = -1;
            ka_dvs_free_morph_table(table);
            ka_dvs_deinit(state);
            return result;
        }
    }
    // Only these use cases are given gyro samples; the others get a null block even though samples
    // are fetched for every frame.
    const bool gyro = o.use_case == 10 || o.use_case == 110 || o.use_case == 210;
    // Probe points over the output, in full-resolution output pixels.
    std::vector<std::pair<double, double>> probes;
    // Nine points at the quarter positions: x is 480, 960 or 1440 and y is 270, 540 or 810. Full
    // resolution is twice the stream size in each direction.
    for (int py = 1; py <= 3; ++py)
        for (int px = 1; px <= 3; ++px)
            probes.push_back({2.0 * kOutW * px / 4, 2.0 * kOutH * py / 4});
    // Pixels of the 1152x648 input per unit of the camera's normalised coordinates.
    const double s = camera.PixelScale();
    const size_t np = probes.size();
    // One track per probe, with one value appended per completed frame, so the index within a
    // track is the frame number.
    std::vector<std::vector<double>> in_x(np), in_y(np), out_x(np), out_y(np), pan_x(np), pan_y(np);
    std::vector<double> ref_x(np), ref_y(np);
    // End of the previous frame's gyro window. Starting the next window here, and not at the
    // frame's own start, also catches the samples that fall between two frames.
    uint64_t gyro_until = 0;
    for (uint32_t f = 0; f < o.frames; ++f)
    {
        // With gaps on, frames 36, 73, 110 and so on have no feature matches. Gyro samples drop
        // out at 52, 105 and so on; as 37 and 53 are both prime, the two first coincide at frame
        // 1960.
        std::vector<ka_dvs_motion_vector> vectors =
            o.gaps && f % 37 == 36 ? std::vector<ka_dvs_motion_vector>{} : camera.Vectors(f);
        const uint64_t t0 = camera.FrameStart(f), t1 = camera.FrameEnd(f);
        std::vector<ka_dvs_gyro_sample> samples = hid ? hid->Samples(gyro_until, t1) : camera.Gyro(gyro_until, t1);
        // Moved on before the samples may be cleared, so a dropped window is lost for good and
        // does not turn up in the next frame.
        gyro_until = t1;
        if (o.gaps && f % 53 == 52)
            samples.clear();
        if (gyro)
            result.gyro_samples += static_cast<uint32_t>(samples.size());
        // mv and block only point into vectors and samples, which live until the end of this
        // iteration and so outlast the execute call that follows.
        ka_dvs_motion_vectors mv{vectors.size(), vectors.data()};
        ka_dvs_sample_block block{};
        block.gyro_samples = samples.data();
        block.gyro_count = static_cast<uint32_t>(samples.size());
        // Statistics must be set before execute, which works on this frame's data. An empty sample
        // set is passed as a null block.
        ka_dvs_set_statistics(state, &mv, nullptr, nullptr, gyro && !samples.empty() ? &block : nullptr, t0, t1);
        if ((result.err = ka_dvs_execute(state, 0)) != ka_err_none)
            break;
        ka_dvs_image_transformation t{};
        if ((result.err = ka_dvs_get_image_transformation(state, &t)) != ka_err_none ||
            (result.err = ka_dvs_get_morph_table(state, table)) != ka_err_none)
            break;
        // Counts single matrix elements, so one bad matrix can add up to nine.
        for (uint32_t k = 0; k < t.count; ++k)
            for (float v : t.entries[k].matrix)
                result.non_finite += std::isfinite(v) ? 0 : 1;
        for (uint32_t r = 0; r < table->coarse_height; ++r)
            for (uint32_t c = 0; c < table->coarse_width; ++c)
            {
                if (int64_t{c} * kCellW > kOutW || int64_t{r} * kCellH > kOutH)
                    continue; // never read
                const int64_t x = table->coarse_x[r * table->coarse_width + c];
                const int64_t y = table->coarse_y[r * table->coarse_width + c];
                // The limits are inclusive and in 1/256 pixel: 294912 for x and 165888 for y.
                if (x < 0 || y < 0 || x > int64_t{kInW} * 256 || y > int64_t{kInH} * 256)
                    ++result.border_violations;
            }
        for (size_t p = 0; p < np; ++p)
        {
            // The scene point under the probe at rest, where the camera shows it now, and where the output shows it.
            const double ix0 = (probes[p].first + 2.0 * (kInW - kOutW) / 2) / 2,
                         iy0 = (probes[p].second + 2.0 * (kInH - kOutH) / 2) / 2;
            // The output is centred in the input, 96 columns and 54 rows in. Probe (480, 270)
            // becomes input pixel (336, 189), which is (-240, -135) from the centre before the
            // division by s.
            const double nx = (ix0 - kInW / 2) / s, ny = (iy0 - kInH / 2) / s;
            double qx, qy, sx, sy;
            camera.ProjectInFrame(f, nx, ny, &qx, &qy);
            // The second projection differs only in its last flag. Subtracting it from the full
            // position below cancels what the two share and leaves the pan.
            camera.ProjectInFrame(f, nx, ny, &sx, &sy, false);
            // Back to full-resolution input pixels. The probe at (336, 189) yields (672, 378) when
            // the camera has not moved.
            const double full_x = 2 * (qx * s + kInW / 2), full_y = 2 * (qy * s + kInH / 2);
            // Picks the last matrix whose start_row is not below the probe, which relies on the
            // rows ascending. Entry 0 is the fallback. With start rows 0, 300, 600 and 900, a
            // probe at row 540 uses entry 1.
            uint32_t band = 0;
            for (uint32_t k = 1; k < t.count; ++k)
                if (t.entries[k].start_row <= probes[p].second)
                    band = k;
            double inv[9];
            double ox = full_x, oy = full_y;
            // The matrices lead from output to input, so the inverse is needed to find where a
            // scene point lands in the output. If there is no inverse, the input position is kept
            // and the frame counts as unstabilised.
            if (Invert(t.entries[band].matrix, inv))
            {
                // The transform is projective, so both coordinates have to be divided by this
                // third component.
                const double w = inv[6] * full_x + inv[7] * full_y + inv[8];
                ox = (inv[0] * full_x + inv[1] * full_y + inv[2]) / w;
                oy = (inv[3] * full_x + inv[4] * full_y + inv[5]) / w;
            }
            in_x[p].push_back(full_x);
            in_y[p].push_back(full_y);
            out_x[p].push_back(ox);
            out_y[p].push_back(oy);
            // The pan alone, for the lag of the stabilised path.
            pan_x[p].push_back(full_x - 2 * (sx * s + kInW / 2) + probes[p].first);
            pan_y[p].push_back(full_y - 2 * (sy * s + kInH / 2) + probes[p].second);
        }
    }
    double sums[4] = {0, 0, 0, 0};
    // An aborted run is skipped here; its sums stay zero and the ratio becomes 0.
    for (size_t p = 0; p < np && result.err == 0; ++p)
    {
        // The order is input x, input y, output x, output y. Adding squares lets the division by
        // the probe count below give an RMS over all probes.
        const double r[4] = {Rms(HighPass(in_x[p]), o.from_frame), Rms(HighPass(in_y[p]), o.from_frame),
                             Rms(HighPass(out_x[p]), o.from_frame), Rms(HighPass(out_y[p]), o.from_frame)};
        for (int k = 0; k < 4; ++k)
            sums[k] += r[k] * r[k];
        for (size_t f = o.from_frame; f < out_x[p].size(); ++f)
        {
            // The stabilised path against the camera's pan, both freed of the shake.
            const size_t lo = f >= kWindow ? f - kWindow : 0, hi = std::min(out_x[p].size() - 1, f + kWindow);
            double ax = 0, px = 0;
            for (size_t k = lo; k <= hi; ++k)
            {
                ax += out_x[p][k];
                px += pan_x[p][k];
            }
            (void)pan_y;
            // Both sums cover the same frames, so their difference over the count is the distance
            // between the two smooth paths: sums 62 px apart over 31 frames mean a lag of 2 px.
            // The worst frame of any probe is kept, on the x axis alone.
            result.max_lag = std::max(result.max_lag, std::fabs(ax - px) / double(hi - lo + 1));
        }
    }
    for (int k = 0; k < 2; ++k)
    {
        result.input_rms[k] = std::sqrt(sums[k] / double(np));
        result.residual_rms[k] = std::sqrt(sums[k + 2] / double(np));
    }
    // Joins the two axes into one length, so 3 px and 4 px give 5 px.
    result.input = std::hypot(result.input_rms[0], result.input_rms[1]);
    result.residual = std::hypot(result.residual_rms[0], result.residual_rms[1]);
    // Without any input shake the ratio is set to 0, as there is nothing to divide by.
    result.ratio = result.input > 0 ? result.residual / result.input : 0.0;
    ka_dvs_free_morph_table(table);
    ka_dvs_deinit(state);
    return result;
}

// Returns 2 for a bad argument, 1 for a failed run or a broken check, and 0 otherwise.
int RunDvsShakeCommand(int argc, char **argv)
{
    DvsShakeOptions o;
    bool useCaseGiven = false;
    std::vector<orvexcam::Argument> arguments;
    if (!orvexcam::ReadArguments("dvs", argc, argv, &arguments))
        return 2;
    for (const orvexcam::Argument &argument : arguments)
    {
        const std::string &key = argument.key;
        const std::string a = key + "=" + argument.value;
        // An empty key marks a bare word that is not in key=value form.
        if (key.empty())
        {
            fprintf(stderr, "orvexcam dvs shake: bad argument '%s'\n", argument.value.c_str());
            return 2;
        }
        // Handled ahead of the numeric parse because its value is a word, which strtol would
        // reject.
        if (key == "source")
        {
            const std::string &value = argument.value;
            if (value != "camera" && value != "hid")
            {
                fprintf(stderr, "orvexcam: source is camera or hid, not %s\n", value.c_str());
                return 2;
            }
            o.hid = value == "hid";
            continue;
        }
        char *end = nullptr;
        const long v = strtol(argument.value.c_str(), &end, 10);
        // The range lets every accepted value fit the casts to uint32_t. For the switches any
        // nonzero number means on.
        if (argument.value.empty() || *end != '\0' || v < 0 || v > 100000)
        {
            fprintf(stderr, "orvexcam: bad value in %s\n", a.c_str());
            return 2;
        }
        if (key == "use_case")
        {
            o.use_case = static_cast<uint32_t>(v);
            useCaseGiven = true;
        }
        else if (key == "frames")
            o.frames = static_cast<uint32_t>(v);
        else if (key == "from")
            o.from_frame = static_cast<uint32_t>(v);
        else if (key == "roll")
            o.roll = v != 0;
        else if (key == "planar")
            o.planar = v != 0;
        else if (key == "gaps")
            o.gaps = v != 0;
        else
        {
            fprintf(stderr, "orvexcam dvs shake: %s is a form of `dvs mesh`\n", a.c_str());
            return 2;
        }
    }
    // The HID sensors feed the gyroscope path: without a use case given it is the one stabilised.
    if (o.hid && !useCaseGiven)
        o.use_case = 10;
    const DvsShakeResult r = RunDvsShake(o);
    printf("dvs shake use_case=%u frames=%u from=%u source=%s\n", o.use_case, o.frames, o.from_frame,
           o.hid ? "hid" : "camera");
    // Printed before the error check, so a sensor that could not be created is named as missing
    // ahead of the failure line.
    if (o.hid)
        printf("dvs shake hid: gyro sensor %s, %u samples through its ring\n", r.hid_sensor ? "created" : "missing",
               r.gyro_samples);
    if (r.err != 0)
    {
        printf("dvs shake: failed (%d)\n", r.err);
        return 1;
    }
    printf("dvs shake band x: input %.3f px, residual %.3f px\n", r.input_rms[0], r.residual_rms[0]);
    printf("dvs shake band y: input %.3f px, residual %.3f px\n", r.input_rms[1], r.residual_rms[1]);
    printf("dvs shake pan lag %.1f px, non-finite values %u\n", r.max_lag, r.non_finite);
    printf("dvs shake: residual %.3f px of %.3f px (ratio %.3f), border violations %u\n", r.residual, r.input, r.ratio,
           r.border_violations);
    // The residual and its ratio are only reported; the status depends on the border violations
    // and non-finite values alone.
    return r.border_violations == 0 && r.non_finite == 0 ? 0 : 1;
}
