/*
 * Settings gathered between frames are joined with each frame's data in one library run, and the
 * result stays in the object for its owner to read. Init has to come before ConfigurePin, which
 * picks the mode, builds a half-resolution configuration and obtains the morph table. Without a
 * library, Configure, Run and the zoom and region setters only record what they were given.
 * Statistics enter a ring and are found again by frame number: from the slot they go to a growing
 * copy, then to converted vectors, then to the library. The enabled word ties both halves
 * together, since BuildConfig may clear it and Execute then leaves out the statistics call.
 */
#include "features/AdvCIDvs.h"

#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr DWORD kSettingEnablePostgdcV4 = 31;
// In half-resolution pixels, like the fields of the library configuration it is used with.
constexpr INT32 kMargin = 6;
constexpr double kVisibleCap = 1.45;
constexpr UINT32 kGyroMotionSource = 16;

bool PostgdcV4()
{
    // Absent settings, an unreadable value and a stored 0 all count as off.
    RegistrySettings *settings = RegistrySettings::Instance();
    DWORD value = 0;
    return settings != nullptr && settings->GetValue(kSettingEnablePostgdcV4, &value) != 0 && value != 0;
}

// The input kept visible is at most 1.45 times the output.
void CapEnvelope(INT32 in, UINT32 out, INT32 *envelope)
{
    // Only ever raises the envelope. With in 1600, out 950 and envelope 100 the cap is
    // trunc(1377.5) = 1377; 1600 - 100 - 6 = 1494 exceeds it, so the envelope becomes 1600 - 1377
    // - 6 = 217.
    const INT32 cap = static_cast<INT32>(std::trunc(kVisibleCap * out));
    if (in - *envelope - kMargin > cap)
        *envelope = in - cap - kMargin;
}

void TraceConfig(const ka_dvs_config_params &c)
{
    DmftTrace(DMFT_TRACE_INFO,
              "CAdvCIDvs::Configure: use case %u readout %.3f in %dx%u out %ux%u envelope %d,%d margin %d,%d "
              "offset %d,%d fine %dx%d cell %dx%d warp %u/%u/%u distortion %u rate %d input %d,%d %dx%d sensor "
              "%d,%d %dx%d check %u float %u limit %.2f gyro %.0f %.0f %.0f",
              c.use_case, static_cast<double>(c.rs_readout_ratio), c.in_width, c.in_height, c.out_width, c.out_height,
              c.envelope_x, c.envelope_y, c.margin_x, c.margin_y, c.offset_x, c.offset_y, c.fine_cell_width,
              c.fine_cell_height, c.cell_width, c.cell_height, c.warp_mode, c.warp_interpolation, c.warp_footprint_mode,
              c.distortion_enable, c.frame_rate, c.input_window.x, c.input_window.y, c.input_window.width,
              c.input_window.height, c.sensor_window.x, c.sensor_window.y, c.sensor_window.width,
              c.sensor_window.height, c.cell_check, c.float_grids_only, static_cast<double>(c.limit_angle),
              static_cast<double>(c.gyro_to_camera[0]), static_cast<double>(c.gyro_to_camera[4]),
              static_cast<double>(c.gyro_to_camera[8]));
}
} // namespace

DvsPinConfiguration DvsPinFromConfiguration(const DvsConfiguration &b)
{
    // Fields the block does not supply, such as crop, orientation and inputWindowOffsetY, stay
    // zero.
    DvsPinConfiguration pin = {};
    pin.inputWidth = b.inputSize[0];
    pin.inputHeight = b.inputSize[1];
    pin.outputWidth = b.outputSize[0];
    pin.outputHeight = b.outputSize[1];
    pin.sensorWindow[0] = b.cropOffset[0];
    pin.sensorWindow[1] = b.cropOffset[1];
    pin.sensorWindow[2] = b.scaledInput[0];
    pin.sensorWindow[3] = b.scaledInput[1];
    pin.marginSumX = b.margins[0] + b.margins[1];
    pin.marginSumY = b.margins[2] + b.margins[3];
    pin.apply = b.stabilise;
    pin.frameRate = b.frameRate;
    pin.readoutRatio = b.readoutRatio;
    return pin;
}

CAdvCIDvs::CAdvCIDvs(IKsControl *control) : m_control(control)
{
    for (Slot &slot : m_slots)
        slot.record = static_cast<BYTE *>(calloc(1, kDvsStatisticsSize));
}

CAdvCIDvs::~CAdvCIDvs()
{
    // Deinit leaves the slot buffers alone, because they live as long as the object and not as
    // long as one library start; they are freed here only.
    Deinit();
    for (Slot &slot : m_slots)
    {
        free(slot.record);
        slot.record = nullptr;
    }
}

HRESULT CAdvCIDvs::Init(const ka_binary_data *tuning, const ka_cmc *cmc)
{
    // Releases the previous state, morph table and copy first, so a restart does not leak them.
    // Init does not configure the new state: Configure or ConfigurePin has to follow.
    Deinit();
    const HRESULT hr = KaErrToHResult(ka_dvs_init(&m_state, tuning, cmc));
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIDvs::Init: 0x%08X", static_cast<unsigned>(hr));
    // Starts with capacity 0 and no data, so the first record found makes it grow. A failed
    // allocation is tolerated, as CopyRequestedStatistics also accepts a null copy.
    m_copy = static_cast<Copy *>(calloc(1, sizeof(Copy)));
    m_transformation = {};
    return hr;
}

void CAdvCIDvs::Deinit()
{
    if (m_morph != nullptr)
        ka_dvs_free_morph_table(m_morph);
    m_morph = nullptr;
    // The vectors point into a converter's list and not into memory of this object, so they are
    // dropped, not freed. Clearing every pointer here lets the destructor call Deinit after an
    // explicit one without freeing twice.
    m_vectors = {};
    free(m_copy);
    m_copy = nullptr;
    ka_dvs_deinit(m_state);
    m_state = nullptr;
}

ka_dvs_config_params CAdvCIDvs::BuildConfig(const DvsPinConfiguration &pin)
{
    // Everything not set below stays zero; a use_case still 0 at the end means the pin runs
    // without stabilisation.
    ka_dvs_config_params c = {};
    c.in_width = static_cast<INT32>(pin.inputWidth / 2);
    c.in_height = pin.inputHeight / 2;
    c.out_width = pin.outputWidth / 2;
    c.out_height = pin.outputHeight / 2;
    c.margin_x = c.margin_y = kMargin;
    // Margin, envelope and output add up to the input: 2304 in, 1920 out and a margin sum of 384
    // give 1152, 960 and 192 - 6 = 186, and 1152 - 186 - 6 = 960. The subtraction is signed so
    // that sums below 12 end at 0 instead of wrapping.
    c.envelope_x = std::max(static_cast<INT32>(pin.marginSumX / 2) - kMargin, 0);
    c.envelope_y = std::max(static_cast<INT32>(pin.marginSumY / 2) - kMargin, 0);
    CapEnvelope(c.in_width, c.out_width, &c.envelope_x);
    CapEnvelope(static_cast<INT32>(c.in_height), c.out_height, &c.envelope_y);
    c.fine_cell_width = PostgdcV4() ? 128 : 64;
    c.fine_cell_height = 32;
    c.cell_width = 64;
    c.cell_height = 16;
    c.warp_interpolation = 2;
    c.distortion_enable = 1;
    c.float_grids_only = 1;
    c.limit_angle = 3.5f;
    c.rs_readout_ratio = pin.readoutRatio;
    c.frame_rate = static_cast<INT32>(pin.frameRate);
    c.input_window = {0, -(pin.inputWindowOffsetY / 2), c.in_width, static_cast<INT32>(c.in_height)};
    c.sensor_window = {static_cast<INT32>(pin.sensorWindow[0]), static_cast<INT32>(pin.sensorWindow[1]),
                       static_cast<INT32>(pin.sensorWindow[2]), static_cast<INT32>(pin.sensorWindow[3])};
    // 4 gives the identity, 5 reverses the first two axes, and any other value leaves the matrix
    // all zero.
    if (pin.orientation == 4)
        c.gyro_to_camera[0] = c.gyro_to_camera[4] = c.gyro_to_camera[8] = 1.0f;
    else if (pin.orientation == 5)
    {
        c.gyro_to_camera[0] = c.gyro_to_camera[4] = -1.0f;
        c.gyro_to_camera[8] = 1.0f;
    }
    if (m_enabled != 0 && pin.apply != 0)
    {
        // Compares the halved sizes, so full sizes of 1921 and 1920 count as equal.
        const bool equal = static_cast<UINT32>(c.in_width) == c.out_width && c.in_height == c.out_height;
        if (m_cropRequired == 0 || !equal)
            c.use_case = m_mode;
        else
            m_enabled = 0; // no room for correction
    }
    // Reached only when a crop is not required and the pin brings no margins: the envelope then
    // has to be made up from the input itself.
    if (c.use_case != 0 && m_cropRequired == 0 && pin.marginSumX == 0 && pin.marginSumY == 0)
    {
        // The 20 % rule on the full-resolution sizes.
        const double inW = pin.inputWidth, inH = pin.inputHeight;
        // An output height of 0 takes a square aspect instead of dividing by zero.
        const double aspect = pin.outputHeight != 0 ? static_cast<double>(pin.outputWidth) / pin.outputHeight : 1.0;
        double envW = 0, envH = 0;
        if (inH > 0 && aspect >= inW / inH)
        {
            // The output is at least as wide in shape as the input: a fifth of the width is given
            // up and the height follows from the aspect. For 1920x1080 to 1920x1080 that is 384
            // and trunc(1080 - 1524 / 1.778 - 12) = 210. The 12 is the margin of 6 at full
            // resolution.
            envW = std::trunc(0.2 * inW);
            envH = std::trunc(inH - (inW - 12 - envW) / aspect - 12);
        }
        else
        {
            // The narrower output starts from the height: 1920x1080 to 1080x1080 gives 216 and
            // 1920 - 852 - 12 = 1056, which leaves a square of 426x426 visible at half resolution.
            envH = std::trunc(0.2 * inH);
            envW = std::trunc(inW - (inH - 12 - envH) * aspect - 12);
        }
        const INT32 a = static_cast<INT32>(envW) / 2, b = static_cast<INT32>(envH) / 2;
        const INT32 dx = c.in_width - static_cast<INT32>(c.out_width) - kMargin;
        const INT32 dy = static_cast<INT32>(c.in_height) - static_cast<INT32>(c.out_height) - kMargin;
        // The whole surplus over the output is used only if it is larger on both axes; otherwise
        // both values come from the aspect rule, so the two are never mixed. For 1920x1080 to
        // 1280x720, 314 and 174 beat 192 and 105.
        c.envelope_x = dx > a && dy > b ? dx : a;
        c.envelope_y = dx > a && dy > b ? dy : b;
        // The envelopes were just replaced, so the earlier cap no longer covers them.
        CapEnvelope(c.in_width, c.out_width, &c.envelope_x);
        CapEnvelope(static_cast<INT32>(c.in_height), c.out_height, &c.envelope_y);
    }
    return c;
}

UINT32 CAdvCIDvs::ConfigurePin(const DvsPinConfiguration &pin)
{
    // Must precede BuildConfig, which copies the mode into use_case.
    m_mode = m_motionSource == kGyroMotionSource ? 10 : 6;
    m_pin = pin;
    m_inputWidth = pin.inputWidth;
    m_inputHeight = pin.inputHeight;
    const ka_dvs_config_params c = BuildConfig(pin);
    TraceConfig(c);
    // SetZoom lets only finite positive factors into m_zoom, so the division is defined. A zoom
    // set before the library was started takes effect here.
    const ka_err err = ka_dvs_config(m_state, &c, 1.0f / m_zoom);
    if (err != ka_err_none)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIDvs::Configure: ka_dvs_config %d", static_cast<int>(err));
        return 0;
    }
    // The table is allocated from the configured state, so each successful configuration replaces
    // it. When ka_dvs_config refuses, the earlier table is still in place.
    if (m_morph != nullptr)
        ka_dvs_free_morph_table(m_morph);
    m_morph = nullptr;
    if (ka_dvs_allocate_morph_table(m_state, &m_morph) != ka_err_none || m_morph == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIDvs::Configure: no morph table");
        m_morph = nullptr;
        return 0;
    }
    return 1;
}

HRESULT CAdvCIDvs::Configure(const DvsConfiguration &configuration)
{
    m_configuration = configuration;
    ++m_configures;
    // The controller's stabilisation switch comes with the block.
    m_enabled = configuration.configByte;
    const DvsPinConfiguration pin = DvsPinFromConfiguration(configuration);
    // The pin is only remembered here and Init does not replay it; a library started later needs
    // another Configure or ConfigurePin.
    if (m_state == nullptr)
    {
        m_pin = pin;
        m_inputWidth = pin.inputWidth;
        m_inputHeight = pin.inputHeight;
        return S_OK;
    }
    return ConfigurePin(pin) != 0 ? S_OK : E_FAIL;
}

void CAdvCIDvs::SetStatistics(const BYTE *record, UINT32 size, UINT32 frameId, UINT64 timestamp)
{
    // A refused record leaves both the slot and m_next unchanged, so the next record is tried on
    // the same slot.
    Slot &slot = m_slots[m_next];
    if (record == nullptr || slot.record == nullptr || size > kDvsStatisticsSize)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIDvs::SetStatistics: frame %u record of %u bytes refused%s", frameId, size,
                  slot.record == nullptr ? " (slot without buffer)" : "");
        return;
    }
    std::memcpy(slot.record, record, size);
    slot.size = size;
    slot.frameNumber = frameId;
    slot.timestamp = timestamp;
    m_next = (m_next + 1) % kDvsStatisticsSlots;
}

bool CAdvCIDvs::CopyRequestedStatistics()
{
    for (const Slot &slot : m_slots)
    {
        // The size test matters for frame 0: slots never written also carry frame number 0 and
        // would otherwise match.
        if (slot.frameNumber != m_requestedFrame || slot.record == nullptr || slot.size == 0)
            continue;
        if (m_copy == nullptr || m_copy->capacity < slot.size)
        {
            // The result goes into its own variable, so on failure m_copy still owns the old
            // block.
            auto *grown = static_cast<Copy *>(realloc(m_copy, sizeof(Copy) + slot.size));
            if (grown == nullptr)
            {
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCIDvs::Execute: statistics copy of %u bytes 0x%08X", slot.size,
                          static_cast<unsigned>(E_OUTOFMEMORY));
                return false;
            }
            if (m_copy == nullptr)
                grown->capacity = 0;
            m_copy = grown;
            // Has to be set again after each growth, since realloc may move the block and the data
            // lies right behind the header.
            m_copy->data = reinterpret_cast<BYTE *>(m_copy + 1);
            m_copy->capacity = slot.size;
        }
        std::memcpy(m_copy->data, slot.record, slot.size);
        return true;
    }
    DmftTrace(DMFT_TRACE_WARNING, "CAdvCIDvs::Execute: no statistics of frame %u", m_requestedFrame);
    return false;
}

void CAdvCIDvs::FailRun(const char *step, ka_err err)
{
    DmftTrace(DMFT_TRACE_ERROR, "CAdvCIDvs::Execute: %s %d", step, static_cast<int>(err));
    // The record stays, but no longer as news: the ISP side must not apply it again as this frame's.
    m_transformation.updated = 0;
    ++m_failedRuns;
}

void CAdvCIDvs::Execute(bool skip, ka_isp_vyr_context *ispContext, const ka_dvs_exposure *exposure,
                        const double *timing, const ka_dvs_sample_block *samples, UINT64 frameStart, UINT64 frameEnd)
{
    if (!skip)
    {
        // Only this frame's statistics give this frame's vectors: an older copy would report old motion.
        const bool fresh = m_mode == 6 && CopyRequestedStatistics();
        if (m_enabled != 0)
        {
            if (fresh && m_copy != nullptr && m_copy->capacity != 0)
            {
                ka_binary_data buffer = {m_copy->data, m_copy->capacity};
                ka_isp_vyr_motion_vectors *list = nullptr;
                // The sizes are the full-resolution input sizes of the last configuration, not the
                // halved ones.
                const ka_err err =
                    ka_isp_vyr_convert_stats_104(ispContext, &buffer, m_inputWidth, m_inputHeight, &list);
                if (err != ka_err_none || list == nullptr)
                    return FailRun("convert_stats_104", err);
                // The entries are reinterpreted in place, not copied, so both element types must
                // have the same size and the list must outlast the ka_dvs_set_statistics call
                // below.
                static_assert(sizeof(ka_isp_vyr_motion_vector) == sizeof(ka_dvs_motion_vector));
                m_vectors.count = std::min<uint64_t>(list->count, ka_dvs_max_vectors);
                m_vectors.vectors = reinterpret_cast<const ka_dvs_motion_vector *>(list->entries);
            }
            else if (m_mode == 6)
                m_vectors = {}; // this frame brought none: an empty list, not the last frame's
            const ka_err err =
                ka_dvs_set_statistics(m_state, &m_vectors, exposure, timing, samples, frameStart, frameEnd);
            if (err != ka_err_none)
                return FailRun("ka_dvs_set_statistics", err);
        }
    }
    // Also runs when stabilisation is off or skip is set, so a transformation is fetched in those
    // cases too.
    ka_err err = ka_dvs_execute(m_state, 0);
    if (err != ka_err_none)
        return FailRun("ka_dvs_execute", err);
    err = ka_dvs_get_image_transformation(m_state, &m_transformation);
    if (err != ka_err_none)
        return FailRun("ka_dvs_get_image_transformation", err);
    if (m_transformation.updated != 0)
        ++m_updatedRuns;
}

void CAdvCIDvs::Run(UINT32 mode, ka_isp_vyr_context *ispContext, const DvsMotionBlock *motion, UINT64 startTime,
                    UINT64 endTime)
{
    // Recorded and counted before the library test, so the run record and the counters also work
    // without a library.
    m_lastRun = {mode,      m_runValue, motion != nullptr, motion != nullptr ? *motion : DvsMotionBlock{},
                 startTime, endTime};
    ++(mode == 0 ? m_runs : m_resets);
    if (m_state == nullptr)
        return;
    // The motion sensors' samples, in the library's sample layout.
    ka_dvs_sample_block samples = {};
    if (motion != nullptr)
    {
        // Only pointers are passed on, so the caller's samples must stay valid during the call.
        // The casts remove const because the library's block holds non-const pointers.
        samples.aux_samples = static_cast<ka_dvs_aux_sample *>(const_cast<void *>(motion->accelerometer.samples));
        samples.aux_count = motion->accelerometer.count;
        samples.gyro_samples = static_cast<ka_dvs_gyro_sample *>(const_cast<void *>(motion->gyro.samples));
        samples.gyro_count = motion->gyro.count;
        samples.status_samples = static_cast<ka_dvs_status_sample *>(const_cast<void *>(motion->deviceMotion.samples));
        samples.status_count = motion->deviceMotion.count;
    }
    // Without motion the library gets a null block, not an empty one. This path supplies neither
    // exposure nor timing.
    Execute(mode != 0, ispContext, nullptr, nullptr, motion != nullptr ? &samples : nullptr, startTime, endTime);
}

void CAdvCIDvs::SetZoom(float zoom)
{
    // Refuses NaN, infinity, zero and negative factors before the reciprocal is taken; a factor of
    // 2 becomes the ratio 0.5.
    if (!std::isfinite(zoom) || zoom <= 0.0f)
        return;
    m_zoom = zoom;
    if (m_state == nullptr)
        return;
    const ka_err err = ka_dvs_set_zoom_ratio(m_state, 1.0f / zoom);
    if (err != ka_err_none)
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCIDvs::SetZoom: ratio %.3f refused (%d)", static_cast<double>(1.0f / zoom),
                  static_cast<int>(err));
    // Each zoom change switches off a rectangle set through SetRoi, so a region that should apply
    // together with a zoom has to be set after it.
    ka_dvs_set_roi_mode(m_state, ka_dvs_roi_none);
}

UINT32 CAdvCIDvs::SetRoi(const INT32 rect[4])
{
    if (rect == nullptr)
        return 0;
    // The values are edges, not a position with a size: 400, 200, 1520, 880 becomes 200, 100, 760,
    // 440.
    const ka_dvs_rect half = {rect[0] / 2, rect[1] / 2, rect[2] / 2, rect[3] / 2};
    if (m_state != nullptr)
    {
        const ka_err err = ka_dvs_set_roi(m_state, &half);
        if (err != ka_err_none)
        {
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCIDvs::SetRoi: %d,%d,%d,%d refused (%d)", half.left, half.top,
                      half.right, half.bottom, static_cast<int>(err));
            return 0;
        }
        ka_dvs_set_roi_mode(m_state, ka_dvs_roi_rectangle);
    }
    else if (half.right <= half.left || half.bottom <= half.top)
        return 0;
    // Reached only for an accepted region, so a refusal keeps the previous one. The stored values
    // are the halved ones. Without a library only emptiness after halving is checked: left 10 and
    // right 11 both become 5 and are refused.
    m_roi[0] = half.left;
    m_roi[1] = half.top;
    m_roi[2] = half.right;
    m_roi[3] = half.bottom;
    return 1;
}

UINT32 CAdvCIDvs::SetCropRect(const UINT32 rect[4])
{
    if (rect == nullptr)
        return 0;
    // Larger values would turn negative in the signed conversion below.
    for (UINT32 i = 0; i < 4; ++i)
        if (rect[i] > 0x7FFFFFFFu)
            return 0;
    const INT32 signedRect[4] = {static_cast<INT32>(rect[0]), static_cast<INT32>(rect[1]), static_cast<INT32>(rect[2]),
                                 static_cast<INT32>(rect[3])};
    return SetRoi(signedRect);
}
