#include "ispctl/ka_isp_vyr_run.h"

#include "imath/ka_ulo_numeric.h"
#include "ispctl/ka_isp_vyr_records.h"
#include "ispctl/ka_isp_vyr_shading.h"
#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The call_info record that leads a filled parameter buffer, its payload holding the filling run's timestamp.
constexpr uint32_t kCallInfoOutputSize = 32;

// The kernels that read the lens-shading table.
constexpr uint32_t kShadingConsumers[] = {54605, 17897, 19837, 47865, 42418, 8682, 41108, 48964, 57534, 2442,
                                          7320,  11000, 53103, 35640, 43630, 7824, 21293, 41522, 40137, 58858};

enum : uint32_t
{
    kDirectSa = 0,
    kDirectAeWeightGrid = 1,
    kDirectLtm = 2,
    kDirectDvsMorph = 3,
    kDirectSis = 4,
    kDirectPdaf = 5,
    kDirectColorFilter = 6,
    kDirectGdc = 7,
    kDirectDistortion = 8,
    kDirectLca = 9,
    kDirectOptomechanics = 10,
    kDirectStreamInfo = 11,
    kDirectExposureExtra = 12,
    kDirectDecompand = 13,
    kDirectRecord35A = 14,
    kDirectRecord35B = 15,
    kDirectTnr7Sizes = 16,
    kDirectIrGrids = 17,
    kDirectIrModel = 18,
    kDirectRecord38 = 19,
    kDirectGbce = 20,
    kDirectTnr = 21,
};

uint32_t U32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool ChangedByte(const uint8_t *structure, uint32_t offset)
{
    return structure != nullptr && structure[offset] != 0;
}

void *Direct(const void *p)
{
    return const_cast<void *>(p);
}

bool HasShadingConsumer(const ka_isp_vyr_run_kernel_list *list)
{
    if (list == nullptr)
        return true;
    if (list->run_kernels == nullptr)
        return false;
    for (uint32_t i = 0; i < list->count; ++i)
        if (std::find(std::begin(kShadingConsumers), std::end(kShadingConsumers), list->run_kernels[i].kernel_uuid) !=
            std::end(kShadingConsumers))
            return true;
    return false;
}

// The comparison values of the next call-rate check, from the inputs of a run that completed.
ka_isp_vyr_compared_inputs ComparedInputs(const ka_isp_vyr_input_params &p)
{
    ka_isp_vyr_compared_inputs c{};
    c.noise_level = p.noise_reduction.level;
    c.noise_strength = p.noise_reduction.strength;
    c.sharpening_level = p.sharpening.level;
    c.sharpening_strength = p.sharpening.strength;
    c.manual[0] = p.manual_brightness;
    c.manual[1] = p.manual_contrast;
    c.manual[2] = p.manual_hue;
    c.manual[3] = p.manual_saturation;
    c.effect = p.effect;
    c.isp_digital_gain = p.isp_digital_gain;
    if (p.gbce != nullptr)
    {
        c.gbce[0] = p.gbce->base_gamma;
        c.gbce[1] = p.gbce->shape_low;
        c.gbce[2] = p.gbce->shape_high;
    }
    if (p.ae != nullptr)
    {
        c.exposures = p.ae->exposures;
        if (const ka_ulo_ae_exposure_params *first = ka_isp_vyr_first_exposure(p.ae))
        {
            c.exposure_params = first;
            c.sensor_settings_id = first->sensitivity;
        }
    }
    if (p.awb != nullptr)
        c.cct = p.awb->cct;
    return c;
}

// The white-balance gains of record 25130: {m, m / (R/G), m / (B/G), m} with m the largest of the ratios and 1;
// all 1.0 without a white balance or with a ratio of 0.0001 or less.
void WhiteBalanceGains(const ka_isp_vyr_input_params &p, float gains[4])
{
    gains[0] = gains[1] = gains[2] = gains[3] = 1.0f;
    if (p.awb == nullptr)
        return;
    float m = 0, r = 0, b = 0, m2 = 0;
    if (ka_ulo_gains_normalize(p.awb->r_per_g, p.awb->b_per_g, &m, &r, &b, &m2) == ka_err_none)
    {
        gains[0] = m;
        gains[1] = r;
        gains[2] = b;
        gains[3] = m2;
    }
}

// The fixed record size of every id the input filling builds.
struct RecordSize
{
    uint32_t id, size;
};
constexpr RecordSize kFilledRecords[] = {
    {ka_isp_vyr_id_pa_gains, ka_isp_vyr_size_gains},
    {ka_isp_vyr_id_wb_gains, ka_isp_vyr_size_gains},
    {ka_isp_vyr_id_black_level_pattern, ka_isp_vyr_size_black_level_pattern},
    {ka_isp_vyr_id_black_levels, ka_isp_vyr_size_black_levels},
    {ka_isp_vyr_id_hdr_black_levels, ka_isp_vyr_size_gains},
    {ka_isp_vyr_id_sharpening, ka_isp_vyr_size_level_strength},
    {ka_isp_vyr_id_noise_reduction, ka_isp_vyr_size_level_strength},
    {ka_isp_vyr_id_ir_model, ka_isp_vyr_size_ir_model},
    {ka_isp_vyr_id_image_effects, ka_isp_vyr_size_image_effects},
    {ka_isp_vyr_id_digital_gain, ka_isp_vyr_size_digital_gain},
    {ka_isp_vyr_id_gamma, ka_isp_vyr_size_gamma},
    {ka_isp_vyr_id_acm, ka_isp_vyr_size_acm},
    {ka_isp_vyr_id_ccm, ka_isp_vyr_size_ccm},
    {ka_isp_vyr_id_gdc5_view, ka_isp_vyr_size_gdc5_view},
    {ka_isp_vyr_id_stats_circle, ka_isp_vyr_size_stats_circle},
    {ka_isp_vyr_id_exposures, ka_isp_vyr_size_exposures},
    {ka_isp_vyr_id_debug_info, ka_isp_vyr_size_debug_info},
    {ka_isp_vyr_id_call_info, ka_isp_vyr_size_call_info},
    {ka_isp_vyr_id_af_blending, ka_isp_vyr_size_af_blending},
    {ka_isp_vyr_id_media_format, ka_isp_vyr_size_media_format},
    {ka_isp_vyr_id_rgb2yuv, ka_isp_vyr_size_rgb2yuv},
};

uint32_t FilledRecordSize(uint32_t id)
{
    for (const RecordSize &r : kFilledRecords)
        if (r.id == id)
            return r.size;
    return 0;
}

// A descriptor's 48-byte resolution-history record, or zeros without one.
void CopyResolution(const ka_isp_vyr_run_kernels &kernel, uint8_t out[48])
{
    if (kernel.resolution_history != nullptr)
        std::memcpy(out, kernel.resolution_history, 48);
    else
        std::memset(out, 0, 48);
}

bool Differs(float a, float b)
{
    return std::fabs(a - b) >= 0.0001f;
}

// Writer of the run's records: each record is written only when its fixed size fits what is left of the input
// buffer, so no source can push a record past the buffer's end.
struct Writer
{
    uint8_t *start;
    uint32_t capacity;
    uint32_t used = 0;
    const ka_isp_vyr_skip_list &skip;

    uint8_t *Room(uint32_t size)
    {
        return capacity - used >= size ? start + used : nullptr;
    }
    bool Wants(uint32_t id) const
    {
        return !ka_isp_vyr_is_skipped(skip, id);
    }
    template <typename Build> uint8_t *Write(uint32_t id, uint32_t size, Build build)
    {
        if (!Wants(id))
            return nullptr;
        uint8_t *at = Room(size);
        if (at == nullptr)
            return nullptr;
        const uint32_t written = build(at);
        used += written;
        return written != 0 ? at : nullptr;
    }
    // A record the input filling builds from the run's inputs.
    uint8_t *Fill(const ka_isp_vyr_context *context, const ka_isp_vyr_input_params *params, uint32_t id)
    {
        const uint32_t size = FilledRecordSize(id);
        return Write(id, size,
                     [&](uint8_t *at) { return ka_isp_vyr_fill_input_by_uuid(context, params, id, at, size); });
    }
};

} // namespace

bool ka_isp_vyr_is_skipped(const ka_isp_vyr_skip_list &list, uint32_t id)
{
    return std::find(list.ids, list.ids + list.count, id) != list.ids + list.count;
}

ka_err ka_isp_vyr_read_skip_list(const ka_isp_vyr_custom_records *records, ka_isp_vyr_skip_list *list)
{
    if (records == nullptr || list == nullptr)
        return ka_err_argument;
    list->count = 0;
    if (records->size != 0 && records->data == nullptr)
        return ka_err_argument;
    uint32_t offset = 0;
    while (offset < records->size)
    {
        // A record needs its whole 8-byte header inside the blob and a size that moves past it.
        if (records->size - offset < sizeof(ka_isp_vyr_input_record))
            return ka_err_argument;
        const uint32_t id = U32(records->data + offset);
        const uint32_t size = U32(records->data + offset + 4);
        if (size < sizeof(ka_isp_vyr_input_record) || size > records->size - offset ||
            list->count == ka_isp_vyr_skip_list_max)
            return ka_err_argument;
        list->ids[list->count++] = id;
        offset += size;
    }
    return ka_err_none;
}

void ka_isp_vyr_copy_awb_stats_resolution(const ka_isp_vyr_run_kernel_list *list, uint8_t out[48])
{
    if (out == nullptr)
        return;
    std::memset(out, 0, 48);
    if (list == nullptr || list->run_kernels == nullptr)
        return;
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->run_kernels[i].kernel_uuid == ka_isp_vyr_awb_stats_uuid)
        {
            CopyResolution(list->run_kernels[i], out);
            return;
        }
}

bool ka_isp_vyr_read_call_timestamp(const ka_binary_data *buffer, uint64_t *timestamp)
{
    if (buffer == nullptr || buffer->data == nullptr || buffer->size < kCallInfoOutputSize || timestamp == nullptr)
        return false;
    const uint8_t *bytes = static_cast<const uint8_t *>(buffer->data);
    if (U32(bytes) != ka_isp_vyr_id_call_info || U32(bytes + 4) != kCallInfoOutputSize)
        return false;
    std::memcpy(timestamp, bytes + 24, 8);
    return true;
}

bool ka_isp_vyr_inputs_changed(const ka_isp_vyr_context *context, const ka_isp_vyr_input_params *params)
{
    if (context == nullptr || params == nullptr)
        return true;
    const ka_isp_vyr_input_params &p = *params;
    const ka_isp_vyr_compared_inputs &last = context->last_inputs;
    if (p.run_kernels != nullptr && p.run_kernels->run_kernels != context->last_run_kernels)
        return true;
    if (p.noise_reduction.level != last.noise_level ||
        static_cast<int8_t>(p.noise_reduction.strength) != static_cast<int8_t>(last.noise_strength) ||
        p.sharpening.level != last.sharpening_level ||
        static_cast<int8_t>(p.sharpening.strength) != static_cast<int8_t>(last.sharpening_strength))
        return true;
    const int8_t manual[4] = {p.manual_brightness, p.manual_contrast, p.manual_hue, p.manual_saturation};
    if (std::memcmp(manual, last.manual, 4) != 0 || p.effect != last.effect)
        return true;
    if (Differs(p.isp_digital_gain, last.isp_digital_gain))
        return true;
    if (p.gbce != nullptr && (Differs(p.gbce->base_gamma, last.gbce[0]) || Differs(p.gbce->shape_low, last.gbce[1]) ||
                              Differs(p.gbce->shape_high, last.gbce[2])))
        return true;
    if (const ka_ulo_ae_exposure_params *first = ka_isp_vyr_first_exposure(p.ae))
        if (p.ae->exposures[0].converged == 0 || first->sensitivity != last.sensor_settings_id)
            return true;
    if (p.awb != nullptr && (p.awb->convergence_distance >= 0.0001f ||
                             std::abs(static_cast<int64_t>(static_cast<int32_t>(p.awb->cct - last.cct))) >= 10))
        return true;
    if (p.sa != nullptr && p.sa->updated != 0)
        return true;
    return ChangedByte(p.gdc_params, ka_isp_vyr_gdc_changed_offset) ||
           ChangedByte(p.dvs_morph, ka_isp_vyr_morph_changed_offset);
}

bool ka_isp_vyr_should_run(const ka_isp_vyr_context *context, const ka_isp_vyr_input_params *params,
                           const ka_binary_data *buffer)
{
    if (context == nullptr || params == nullptr)
        return true;
    const ka_isp_vyr_input_params &p = *params;
    if (p.call_rate_mode == 0)
        return true;
    uint64_t filled_at = 0;
    if (!ka_isp_vyr_read_call_timestamp(buffer, &filled_at) || filled_at > p.timestamp)
        return true;
    if (ka_isp_vyr_inputs_changed(context, params))
        return true;
    if (p.call_rate_mode == 2)
        return false;
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(p.timestamp - context->last_timestamp));
    return elapsed > p.call_rate_interval;
}

ka_isp_vyr_tuning_conditions ka_isp_vyr_tuning_conditions_for(const ka_isp_vyr_input_params *params,
                                                              const ka_isp_vyr_skip_list *skip)
{
    ka_isp_vyr_tuning_conditions c{ka_isp_vyr_default_cct, 1.0f, 1.0f, 1.0f, nullptr, 0, nullptr, 0};
    if (skip != nullptr)
    {
        c.skip_list = skip->ids;
        c.skip_count = skip->count;
    }
    if (params == nullptr)
        return c;
    if (params->awb != nullptr)
        c.cct = params->awb->cct;
    if (const ka_ulo_ae_exposure_params *first = ka_isp_vyr_first_exposure(params->ae))
    {
        c.analog_gain = first->analog_gain;
        c.digital_gain = first->digital_gain;
        ka_isp_vyr_digital_stage(first, &c.digital_gain);
    }
    if (params->sis_params != nullptr)
        std::memcpy(&c.gain_factor, params->sis_params + ka_isp_vyr_sis_gain_factor_offset, 4);
    if (params->extra_conditions != nullptr && params->extra_conditions->values != nullptr)
    {
        c.extra_conditions = params->extra_conditions->values;
        c.extra_condition_count = params->extra_conditions->count;
    }
    return c;
}

uint32_t ka_isp_vyr_fill_input_by_uuid(const ka_isp_vyr_context *context, const ka_isp_vyr_input_params *params,
                                       uint32_t uuid, uint8_t *at, uint32_t capacity)
{
    const uint32_t size = FilledRecordSize(uuid);
    if (context == nullptr || params == nullptr || at == nullptr || size == 0 || capacity < size)
        return 0;
    const ka_isp_vyr_input_params &p = *params;
    const ka_cmc *cmc = context->cmc;
    const bool colour_filter = cmc != nullptr && cmc->color_filter != nullptr && p.pa != nullptr;
    switch (uuid)
    {
    case ka_isp_vyr_id_pa_gains:
        return ka_isp_vyr_write_pa_gains(at, p.pa);
    case ka_isp_vyr_id_wb_gains: {
        float gains[4];
        WhiteBalanceGains(p, gains);
        return ka_isp_vyr_write_wb_gains(at, gains);
    }
    case ka_isp_vyr_id_black_level_pattern:
        return colour_filter ? ka_isp_vyr_write_black_level_pattern(at, p.pa->black_levels) : 0;
    case ka_isp_vyr_id_black_levels:
        return colour_filter ? ka_isp_vyr_write_black_levels(at, p.pa->black_levels, cmc->color_filter->color_order)
                             : 0;
    case ka_isp_vyr_id_hdr_black_levels:
        return ka_isp_vyr_write_hdr_black_levels(at, p.hdr_black_levels);
    case ka_isp_vyr_id_sharpening:
        return ka_isp_vyr_write_level_strength(at, uuid, p.sharpening.level, p.sharpening.strength);
    case ka_isp_vyr_id_noise_reduction:
        return ka_isp_vyr_write_level_strength(at, uuid, p.noise_reduction.level, p.noise_reduction.strength);
    case ka_isp_vyr_id_ir_model:
        return p.pa != nullptr ? ka_isp_vyr_write_ir_model(at, p.pa->color_params) : 0;
    case ka_isp_vyr_id_image_effects: {
        if (p.pa == nullptr)
            return 0;
        const int8_t manual[4] = {p.manual_brightness, p.manual_contrast, p.manual_hue, p.manual_saturation};
        return ka_isp_vyr_write_image_effects(at, p.effect, p.pa->grid_ratio, p.pa->color_factor, manual);
    }
    case ka_isp_vyr_id_digital_gain:
        return p.isp_digital_gain >= 1.0f ? ka_isp_vyr_write_digital_gain(at, p.isp_digital_gain) : 0;
    case ka_isp_vyr_id_gamma:
        return p.gbce != nullptr ? ka_isp_vyr_write_gamma(at, p.gbce) : 0;
    case ka_isp_vyr_id_acm:
        return p.pa != nullptr ? ka_isp_vyr_write_acm(at, p.pa->sector_matrices) : 0;
    case ka_isp_vyr_id_ccm:
        return p.pa != nullptr ? ka_isp_vyr_write_ccm(at, p.pa) : 0;
    case ka_isp_vyr_id_gdc5_view:
        return p.stream_crop != nullptr && p.gdc5_view != nullptr ? ka_isp_vyr_write_gdc5_view(at, p.gdc5_view) : 0;
    case ka_isp_vyr_id_stats_circle: {
        uint32_t cx = 0, cy = 0, radius = 0;
        return ka_isp_vyr_stats_circle(cmc, &cx, &cy, &radius) ? ka_isp_vyr_write_stats_circle(at, cx, cy, radius) : 0;
    }
    case ka_isp_vyr_id_exposures:
        return ka_isp_vyr_write_exposures(at, p.ae);
    case ka_isp_vyr_id_debug_info:
        return ka_isp_vyr_write_debug_info(at, context->run_count);
    case ka_isp_vyr_id_call_info:
        return ka_isp_vyr_write_call_info(at, p.timestamp);
    case ka_isp_vyr_id_af_blending:
        return ka_isp_vyr_write_af_blending(at, p.ae);
    case ka_isp_vyr_id_media_format:
        return ka_isp_vyr_write_media_format(at, p.media_format);
    case ka_isp_vyr_id_rgb2yuv:
        return p.rgb_to_yuv != nullptr ? ka_isp_vyr_write_rgb2yuv(at, p.rgb_to_yuv) : 0;
    default:
        return 0;
    }
}

ka_err ka_isp_vyr_run(ka_isp_vyr_context *context, const ka_isp_vyr_input_params *params, ka_binary_data *buffer)
{
    if (context == nullptr || params == nullptr || buffer == nullptr)
        return ka_err_argument;
    if (!ka_isp_vyr_should_run(context, params, buffer))
        return ka_isp_vyr_not_changed;
    const ka_isp_vyr_input_params &p = *params;
    ka_isp_vyr_run_kernel_list *list = p.run_kernels;
    const ka_cmc *cmc = context->cmc;

    // Caller's records that do not tile change nothing.
    ka_isp_vyr_skip_list skip{};
    if (p.custom_records != nullptr)
    {
        const ka_err read = ka_isp_vyr_read_skip_list(p.custom_records, &skip);
        if (read != ka_err_none)
            return read;
    }

    // The AWB statistics kernel's resolution, captured once it carries an output size; of several such kernels
    // the last one listed wins.
    uint32_t captured[12];
    std::memcpy(captured, context->awb_stats_resolution, sizeof captured);
    if ((captured[6] == 0 || captured[7] == 0) && list != nullptr && list->run_kernels != nullptr)
        for (uint32_t i = 0; i < list->count; ++i)
            if (list->run_kernels[i].kernel_uuid == ka_isp_vyr_awb_stats_uuid)
                CopyResolution(list->run_kernels[i], context->awb_stats_resolution);

    void **direct = context->direct_inputs;
    std::fill(direct, direct + ka_pal_direct_input_count, nullptr);
    if (cmc != nullptr)
    {
        direct[kDirectColorFilter] = cmc->color_filter;
        direct[kDirectLca] = cmc->record_29;
        direct[kDirectOptomechanics] = cmc->optomechanics;
        direct[kDirectDecompand] = cmc->record_36;
        direct[kDirectRecord35A] = cmc->record_35_a;
        direct[kDirectRecord35B] = cmc->record_35_b;
        direct[kDirectRecord38] = cmc->record_38;
    }
    direct[kDirectAeWeightGrid] = Direct(p.ae_weight_grid);

    Writer w{context->input_buffer, context->input_buffer_capacity, 0, skip};
    w.Fill(context, params, ka_isp_vyr_id_pa_gains);
    w.Fill(context, params, ka_isp_vyr_id_wb_gains);
    if (p.sa != nullptr)
    {
        direct[kDirectSa] = Direct(p.sa);
        const uint32_t consumer = HasShadingConsumer(list) ? 1 : 0;
        const uint8_t *table_record =
            w.Write(ka_isp_vyr_id_shading_table, ka_isp_vyr_size_shading_table,
                    [&](uint8_t *at) { return ka_isp_vyr_write_shading_table(at, p.sa, consumer); });
        const auto *table =
            table_record != nullptr ? reinterpret_cast<const ka_isp_vyr_shading_table *>(table_record + 8) : nullptr;
        w.Write(ka_isp_vyr_id_bnlm_model, ka_isp_vyr_size_bnlm_model,
                [&](uint8_t *at) { return ka_isp_vyr_write_bnlm_shading_model(context, at, params, table); });
        w.Write(ka_isp_vyr_id_xnr4_model, ka_isp_vyr_size_radial_model,
                [&](uint8_t *at) { return ka_isp_vyr_write_xnr4_shading_model(context, at, list, table); });
        w.Write(ka_isp_vyr_id_vcud_model, ka_isp_vyr_size_radial_model,
                [&](uint8_t *at) { return ka_isp_vyr_write_vcud_shading_model(context, at, list, table); });
    }
    if (cmc != nullptr && cmc->color_filter != nullptr && p.pa != nullptr)
    {
        w.Fill(context, params, ka_isp_vyr_id_black_level_pattern);
        w.Fill(context, params, ka_isp_vyr_id_black_levels);
    }
    w.Fill(context, params, ka_isp_vyr_id_hdr_black_levels);
    w.Fill(context, params, ka_isp_vyr_id_sharpening);
    w.Fill(context, params, ka_isp_vyr_id_noise_reduction);
    if (p.pa != nullptr)
    {
        w.Fill(context, params, ka_isp_vyr_id_ir_model);
        w.Fill(context, params, ka_isp_vyr_id_image_effects);
    }
    // The digital gain is the ISP's own: the caller cannot replace it.
    if (p.isp_digital_gain >= 1.0f)
        if (uint8_t *at = w.Room(ka_isp_vyr_size_digital_gain))
            w.used += ka_isp_vyr_fill_input_by_uuid(context, params, ka_isp_vyr_id_digital_gain, at,
                                                    ka_isp_vyr_size_digital_gain);
    if (p.gbce != nullptr)
        w.Fill(context, params, ka_isp_vyr_id_gamma);
    direct[kDirectGbce] = Direct(p.gbce);
    if (p.pa != nullptr)
    {
        direct[kDirectIrGrids] = p.pa->color_grids;
        direct[kDirectIrModel] = p.pa->color_params;
        w.Fill(context, params, ka_isp_vyr_id_acm);
        w.Fill(context, params, ka_isp_vyr_id_ccm);
    }
    if (p.stream_crop != nullptr && p.gdc5_view != nullptr)
        w.Fill(context, params, ka_isp_vyr_id_gdc5_view);

    direct[kDirectDvsMorph] = Direct(p.dvs_morph);
    direct[kDirectGdc] = Direct(p.gdc_params);
    if (list != nullptr)
    {
        if (p.stream_crop != nullptr)
        {
            ka_isp_vyr_fill_stream_info(&context->stream_info, list->count, list->run_kernels, p.stream_crop,
                                        reinterpret_cast<const uint8_t *>(p.sensor_frame));
            direct[kDirectStreamInfo] = &context->stream_info;
        }
        ka_isp_vyr_fill_tnr7_sizes(context->tnr7_sizes, list->count, list->run_kernels);
        direct[kDirectTnr7Sizes] = context->tnr7_sizes;
    }
    if (cmc != nullptr && cmc->record_22 != nullptr && cmc->record_22->record != nullptr &&
        U32(cmc->record_22->record) >= 20 && U32(cmc->record_22->record + 16) != 0)
        direct[kDirectDistortion] = cmc->record_22;
    if (!ka_isp_vyr_is_skipped(skip, ka_isp_vyr_id_ltm))
        direct[kDirectLtm] = Direct(p.ltm_results);
    direct[kDirectTnr] = Direct(p.tnr_params);
    direct[kDirectSis] = Direct(p.sis_params);
    if (cmc != nullptr)
        direct[kDirectPdaf] = cmc->record_30;
    direct[kDirectExposureExtra] = Direct(p.exposure_extra);

    w.Fill(context, params, ka_isp_vyr_id_stats_circle);
    w.Fill(context, params, ka_isp_vyr_id_exposures);
    ++context->run_count;
    w.Fill(context, params, ka_isp_vyr_id_debug_info);
    w.Fill(context, params, ka_isp_vyr_id_call_info);
    w.Fill(context, params, ka_isp_vyr_id_af_blending);
    w.Fill(context, params, ka_isp_vyr_id_media_format);
    if (p.rgb_to_yuv != nullptr)
        w.Fill(context, params, ka_isp_vyr_id_rgb2yuv);

    // The tuning entry of the program group: the record id the list's first live descriptor carries.
    uint32_t record_id = p.tuning_entry_id, bank = 0;
    if (list != nullptr && list->run_kernels != nullptr && list->count != 0)
    {
        const ka_isp_vyr_run_kernels *first = &list->run_kernels[0];
        for (uint32_t i = 0; i < list->count; ++i)
            if (list->run_kernels[i].enable != KA_ISP_VYR_KERNEL_DISABLED)
            {
                first = &list->run_kernels[i];
                break;
            }
        record_id = static_cast<uint32_t>(first->stream_id);
        bank = list->tuning_bank;
    }
    ka_isp_vyr_collect_tuning_items(context, record_id, bank);
    const ka_isp_vyr_tuning_conditions conditions = ka_isp_vyr_tuning_conditions_for(params, &skip);
    w.used += ka_isp_vyr_write_tuning_records(&context->tuning_items, &conditions, w.start + w.used,
                                              w.capacity - w.used, context->tuning_scratch);

    if (p.custom_records != nullptr && p.custom_records->size != 0)
    {
        if (p.custom_records->size > w.capacity - w.used)
            return ka_err_argument;
        std::memcpy(w.start + w.used, p.custom_records->data, p.custom_records->size);
        w.used += p.custom_records->size;
    }
    const ka_binary_data blob{w.start, w.used};
    context->input_used = w.used;

    ka_isp_vyr_kernel_list pal_list{};
    ka_isp_vyr_run_kernels copies[ka_isp_vyr_run_kernel_copy_max];
    ka_isp_vyr_kernel_list *pal_list_ref = nullptr;
    if (list != nullptr)
    {
        pal_list = {list->count, list->run_kernels, list->tuning_bank};
        if (list->count <= ka_isp_vyr_run_kernel_copy_limit && list->run_kernels != nullptr)
        {
            std::copy(list->run_kernels, list->run_kernels + list->count, copies);
            pal_list.run_kernels = copies;
        }
        pal_list_ref = &pal_list;
    }
    const ka_err result =
        static_cast<ka_err>(ka_pal_run(context->pal, &blob, buffer, pal_list_ref, context->direct_inputs,
                                       context->kernel_errors, &context->kernel_error_count));
    // Only a run that filled the buffer may answer for the next identical call.
    if (result == ka_err_none)
    {
        context->last_timestamp = p.timestamp;
        if (list != nullptr)
        {
            context->last_run_kernel_count = list->count;
            context->last_run_kernels = list->run_kernels;
        }
        context->last_inputs = ComparedInputs(p);
    }
    return result;
}

ka_err ka_isp_vyr_find_input_record(const ka_isp_vyr_context *context, uint32_t id, const uint8_t **payload,
                                    uint32_t *payload_size)
{
    if (payload_size != nullptr)
        *payload_size = 0;
    if (context == nullptr || payload == nullptr || payload_size == nullptr)
        return ka_err_argument;
    const uint8_t *buffer = context->input_buffer;
    for (uint32_t at = 0; context->input_buffer_capacity - at >= 8;)
    {
        const uint32_t record_id = U32(buffer + at), size = U32(buffer + at + 4);
        if (record_id == 0 || size < 8 || size > context->input_buffer_capacity - at)
            break;
        if (record_id == id)
        {
            *payload = buffer + at + 8;
            *payload_size = size - 8;
            return ka_err_none;
        }
        at += size;
    }
    return ka_err_argument;
}
