/*
 * Drives auto exposure in a closed loop against a rendered scene. Starting up patches the tuning
 * bytes, parses them and opens the library; one exposure run then sets the sensor before any frame
 * is rendered. Each frame goes from generator to library, through the early steps, the exposure
 * run, the write back to the generator and the late steps. The settings in next_ link the two
 * sides: sensor codes are decoded into it, and the generator receives it whole.
 */
#include "sim/uloloop/sim_ulo_loop.h"

#include "sim/ulob/sim_ulob_writer.h"

#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/sensor/ka_ulo_sensor.h"
#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace sim
{
namespace
{
// Writes the patch over its record, found by the library's own record walk, and renews the binary's checksum;
// false when the binary's header is not whole, it holds no such record or the bytes do not fit inside it.
bool ApplyPatch(std::vector<uint8_t> *binary, const UloTuningPatch &patch)
{
    std::vector<uint8_t> &b = *binary;
    // The header takes 24 bytes, with the binary's total size at byte 4. A total beyond the buffer
    // is refused because the checksum below reads up to it.
    if (b.size() < 24 || ka_ulo_get_u32(b.data() + 4) > b.size())
        return false;
    const ka_binary_data view{b.data(), static_cast<uint32_t>(b.size())};
    ka_ulob_record record{};
    // The offset is tested first so that the subtraction after it cannot wrap. In a 12-byte
    // record, a patch at offset 8 may carry up to 4 bytes.
    if (ka_ulob_find_record(&view, patch.record_id, &record) != ka_err_none || patch.offset > record.size ||
        patch.bytes.size() > record.size - patch.offset)
        return false;
    std::copy(patch.bytes.begin(), patch.bytes.end(), b.begin() + record.offset + patch.offset);
    const uint32_t total = ka_ulo_get_u32(b.data() + 4);
    // The sum covers what follows the header, so it can only be taken after the copy. It is stored
    // low byte first in bytes 20 to 23.
    const uint32_t sum = RecordWordSum(std::span<const uint8_t>(b.data() + 24, total - 24));
    for (int i = 0; i < 4; ++i)
        b[20 + i] = static_cast<uint8_t>(sum >> (8 * i));
    return true;
}
} // namespace

UloTuningPatch UloToneCurveFlags(uint16_t flags)
{
    // Low byte first: flags of 0x0056 become the bytes 0x56 and 0x00 at offset 8 of the record.
    return {268, 8, {static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8)}};
}

ka_ulo_ae_sensor_descriptor UloLoopSensorMode()
{
    ka_ulo_ae_sensor_descriptor d{};
    d.pixel_clock = 100.0f;
    d.line_length = 4000;
    d.fine_integration_min = 0;
    d.fine_integration_margin = 256;
    d.coarse_integration_min = 1;
    d.coarse_integration_margin = 8;
    // The statistics grid spans 800 lines (32 ms of the rolling shutter).
    d.stats_line_start = 0;
    d.stats_line_end = 800;
    return d;
}

bool StartUloLibrary(const UloLoopOptions &options, std::vector<uint8_t> *tuning, ka_cmc **cmc, ka_ulo_handle **handle,
                     std::string *error)
{
    std::ifstream in(options.tuning_path, std::ios::binary);
    tuning->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (tuning->empty())
    {
        *error = "cannot read the tuning binary " + options.tuning_path;
        return false;
    }
    // Where two patches overlap, the later one wins. All of them go in before the parser and the
    // library get their view of the bytes.
    for (const UloTuningPatch &patch : options.tuning_patches)
        if (!ApplyPatch(tuning, patch))
        {
            *error = "the tuning binary " + options.tuning_path + " cannot take a change of record " +
                     std::to_string(patch.record_id);
            return false;
        }
    ka_binary_data view{tuning->data(), static_cast<uint32_t>(tuning->size())};
    *cmc = ka_cmc_parser_init(&view, nullptr);
    std::vector<uint8_t> persistent = options.persistent;
    ka_binary_data ulod{persistent.data(), static_cast<uint32_t>(persistent.size())};
    *handle = ka_ulo_init(&view, nullptr, persistent.empty() ? nullptr : &ulod, options.stats.grid_width,
                          options.stats.grid_height, options.max_inputs, *cmc, options.maker_note);
    // By now *cmc may hold a parsed characterisation even though the start failed. Releasing it
    // stays with the caller, as in UloLoop's destructor.
    if (*handle == nullptr)
    {
        *error = "the 3A library did not start";
        return false;
    }
    return true;
}

UloLoop::UloLoop(const UloLoopOptions &options) : next_(options.scene), mode_(UloLoopSensorMode())
{
    // Created before the library starts, so that the setters and Applied() have a generator to
    // work on even when the start fails.
    generator_.emplace(options.stats, options.scene);
    if (!StartUloLibrary(options, &tuning_, &cmc_, &handle_, &error_))
        return;
    input_.num_exposures = 1;
    input_.frame_use = ka_ulo_ae_frame_preview;
    input_.flash_mode = 2;
    input_.flicker_mode = options.flicker_mode;
    input_.sensor_descriptors = &mode_;
    input_.num_sensor_descriptors = 1;
    input_.manual_convergence_time = options.convergence_time;
    // Before the first frame: the exposure auto exposure starts from.
    ka_ulo_ae_results *ae = nullptr;
    // If the run or the decoding of its codes fails, the generator keeps the exposure given in the
    // options.
    if (ka_ulo_ae_run_v1(handle_, &input_, &ae) == ka_err_none && ae != nullptr && Settings(*ae))
        generator_.emplace(options.stats, next_);
}

UloLoop::~UloLoop()
{
    // The handle was started with the characterisation and the bytes in tuning_, so it goes first;
    // tuning_ is a member and is freed only after this body.
    ka_ulo_deinit(handle_);
    ka_cmc_parser_deinit(cmc_);
}

void UloLoop::AddStep(const std::string &name, Step step, Stage stage)
{
    steps_.push_back({name, std::move(step), stage});
}

void UloLoop::SetSceneBrightness(double brightness)
{
    // The next exposure result hands next_ whole to the generator, so it must carry the new
    // brightness too.
    next_.scene_brightness = brightness;
    generator_->SetSceneBrightness(brightness);
}

void UloLoop::SetIlluminant(const std::string &illuminant, double kelvin)
{
    next_.illuminant = illuminant;
    next_.kelvin = kelvin;
    generator_->SetIlluminant(illuminant, kelvin);
}

std::vector<uint8_t> UloLoop::PersistentData() const
{
    ka_binary_data out{};
    // The bytes are copied out of the library's buffer. Failure gives an empty vector, which
    // StartUloLibrary takes as no earlier data when it comes back through the options.
    if (handle_ == nullptr || ka_ulo_get_ulod_data(handle_, &out) != ka_err_none || out.data == nullptr)
        return {};
    const auto *p = static_cast<const uint8_t *>(out.data);
    return std::vector<uint8_t>(p, p + out.size);
}

bool UloLoop::Settings(const ka_ulo_ae_results &ae)
{
    if (ae.exposures == nullptr || ae.num_exposures == 0)
        return false;
    // The sensor takes the codes; what it realises is what the codes stand for.
    return UloRealisedExposure(mode_, cmc_, ae.exposures[0].sensor_exposure[0], &next_);
}

bool UloRealisedExposure(const ka_ulo_ae_sensor_descriptor &mode, const ka_cmc *cmc,
                         const ka_ulo_ae_sensor_params &codes, UloSceneSettings *out)
{
    uint32_t time = 0;
    // With the loop's 40 us lines, 250 coarse lines and no fine part come to 10000 us. A time of
    // zero counts as a refused code.
    if (ka_exc_lines_to_time(&mode, codes.coarse_integration_time, codes.fine_integration_time, &time) != ka_err_none ||
        time == 0)
        return false;
    out->exposure_us = time;
    // Unity stands for any stage that the characterisation does not list, and for both when there
    // is none.
    out->analog_gain = out->digital_gain = 1.0f;
    const ka_cmc_gain_stages *stages = cmc != nullptr ? cmc->gain_stages : nullptr;
    for (uint32_t k = 0; stages != nullptr && k < stages->num_stages; ++k)
    {
        float g = 1.0f;
        // A refused code returns after the time, and perhaps one gain, has been written, so *out
        // is meaningful only when the result is true.
        if (ka_exc_code_to_gain(&stages->stages[k], codes.stage_codes[k], &g) != ka_err_none)
            return false;
        if (stages->stages[k].stage_kind == 0)
            out->analog_gain = g;
        else if (stages->stages[k].stage_kind == 1)
            out->digital_gain = g;
    }
    return true;
}

bool UloLoop::Next(UloLoopFrame *out)
{
    if (handle_ == nullptr || out == nullptr)
        return false;
    *out = {};
    ka_ulo_statistics_input stats{};
    if (!generator_->Next(&stats))
        return false;
    // These are the settings the frame was rendered with, not next_, which already holds the
    // newest exposure result.
    const UloSceneSettings &applied = generator_->Applied();
    out->frame = frame_++;
    out->scene_brightness = applied.scene_brightness;
    out->exposure_us = applied.exposure_us;
    out->analog_gain = applied.analog_gain;
    out->digital_gain = applied.digital_gain;
    out->raw_mean = generator_->RawMean();
    // The pointer leads to a local of this call, so steps may read through it but must not keep
    // it.
    out->statistics = &stats;
    if (ka_ulo_statistics_set(handle_, &stats) != ka_err_none)
        return false;
    // These steps find the statistics already in the library, while out->ae is still null.
    for (NamedStep &s : steps_)
        if (s.stage == Stage::before_exposure && !s.step(*this, *out))
            return false;
    ka_ulo_ae_results *ae = nullptr;
    out->ae_status = ka_ulo_ae_run_v1(handle_, &input_, &ae);
    out->ae = ae;
    // Settings stands last in the condition so that next_ is filled only from a result that has
    // passed the other tests.
    if (out->ae_status != ka_err_none || ae == nullptr || ae->num_exposures == 0 || !Settings(*ae))
        return false;
    const ka_ulo_ae_exposure_result &r = ae->exposures[0];
    out->total = r.exposure[0].total_target_exposure;
    out->distance = r.distance_from_convergence;
    out->converged = r.converged != 0;
    // Written before the late steps run, so a brightness or illuminant set by one of them comes on
    // top of this write.
    generator_->Write(next_);
    for (NamedStep &s : steps_)
        if (s.stage == Stage::after_exposure && !s.step(*this, *out))
            return false;
    out->statistics = nullptr;
    return true;
}
} // namespace sim
