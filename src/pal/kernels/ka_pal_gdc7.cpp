// The gdc7 kernel class: the stream constant (pipe geometry, output window, default lens-distortion table) and the
// per-frame view computation (optical centre, view transform, projection, rotation, sensor transform, views).
#include "pal/kernels/ka_pal_gdc7.h"

#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_gdc5_params.h"
#include "pal/ka_pal_gdc7_params.h"
#include "pal/ka_pal_gdc_view.h"
#include "pal/ka_pal_run_info.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace pal
{

// Computes the gdc7 record in two steps that share state kept in the kernel object. The stream
// step fixes the pipe geometry and output window and, when the module has no distortion curve,
// builds a default lens table and remembers its focal length. The per-frame step reads that
// geometry and focal length, so it depends on the stream step having run. Both steps start with
// the same argument check, which writes bypass values itself when the block is not to run. Values
// reach the payload through a writer that first calls the hook of the field concerned.
class ka_pal_gdc7_output : public PalHookedOutput<ka_pal_gdc7_output, ka_pal_gdc7_params, 32>
{
  public:
    // The position in this list is the hook number, so entries must keep their order and stay in
    // step with the count of 32. Array fields are listed once, by the offset of their first
    // element.
    static constexpr uint32_t field_offsets[32] = {
        offsetof(ka_pal_gdc7_params, gdc_enable),       offsetof(ka_pal_gdc7_params, out_row_start),
        offsetof(ka_pal_gdc7_params, out_col_start),    offsetof(ka_pal_gdc7_params, out_row_end),
        offsetof(ka_pal_gdc7_params, out_col_end),      offsetof(ka_pal_gdc7_params, view_matrix),
        offsetof(ka_pal_gdc7_params, view_perspective), offsetof(ka_pal_gdc7_params, view_offset),
        offsetof(ka_pal_gdc7_params, view_id),          offsetof(ka_pal_gdc7_params, view_count),
        offsetof(ka_pal_gdc7_params, ldc_lut),          offsetof(ka_pal_gdc7_params, frame_config_valid),
        offsetof(ka_pal_gdc7_params, rotation),         offsetof(ka_pal_gdc7_params, proj_trig),
        offsetof(ka_pal_gdc7_params, proj_scale),       offsetof(ka_pal_gdc7_params, projection_type),
        offsetof(ka_pal_gdc7_params, proj_inv_focal),   offsetof(ka_pal_gdc7_params, ldc_scale),
        offsetof(ka_pal_gdc7_params, ldc_inv_scale),    offsetof(ka_pal_gdc7_params, ldc_shift),
        offsetof(ka_pal_gdc7_params, sensor_matrix),    offsetof(ka_pal_gdc7_params, sensor_offset),
        offsetof(ka_pal_gdc7_params, fill_value),       offsetof(ka_pal_gdc7_params, rotation_offset),
        offsetof(ka_pal_gdc7_params, proj_param_int),   offsetof(ka_pal_gdc7_params, proj_param_frac),
        offsetof(ka_pal_gdc7_params, gdc_active),       offsetof(ka_pal_gdc7_params, input_height),
        offsetof(ka_pal_gdc7_params, input_width),      offsetof(ka_pal_gdc7_params, GDC_SP_coord_conv_enable),
        offsetof(ka_pal_gdc7_params, sysapi_flag),      offsetof(ka_pal_gdc7_params, reserved_zero),
    };

    // Where the record's writers store a value: through the hook of the field at that offset, then into the payload.
    gdc7_output writer()
    {
        // The writer borrows the payload and this object, so it must not outlive the output.
        return {static_cast<uint8_t *>(payload), this, &ka_pal_gdc7_output::hookAt};
    }
    void set(uint32_t offset, uint32_t value)
    {
        // Element 0 is fixed here, so this form suits scalar fields; arrays go through writer()
        // with an element index.
        writer().set(offset, 0, static_cast<int32_t>(value));
    }

  private:
    // Static with an untyped object pointer, so that the writer can hold it as a plain function
    // pointer and needs no knowledge of this class.
    static void hookAt(void *object, uint32_t offset, uint32_t element, uint32_t value)
    {
        dispatch(*static_cast<ka_pal_gdc7_output *>(object), offset, element, value, std::make_index_sequence<32>{});
    }
    // Turns a run-time offset into the compile-time index that hook needs. The fold stops at the
    // first match: offset 664, the start of ldc_lut, is entry 10 and calls hook<10>. An offset
    // inside an array, such as 676, matches no entry and calls no hook.
    template <size_t... I>
    static void dispatch(ka_pal_gdc7_output &o, uint32_t offset, uint32_t element, uint32_t value,
                         std::index_sequence<I...>)
    {
        (void)((field_offsets[I] == offset ? (o.template hook<I>(value, element), true) : false) || ...);
    }
};

// Members below keep their values between the two steps, which is how the stream step hands its
// results to perFrame.
class PalKernel_gdc7 : public PalClassKernel<PalKernel_gdc7, ka_pal_gdc7_output, ka_pal_kernel_of("gdc7")>
{
  public:
    static Table pacs()
    {
        // The stream step is entered without a change test, while perFrame is paired with
        // alwaysChanged.
        return Table{{{&PalKernel_gdc7::ka_pac_compute_gdc7_stream_constant, nullptr},
                      {&PalKernel_gdc7::perFrame, &PalKernel_gdc7::alwaysChanged}}};
    }

    int32_t ka_pac_compute_gdc7_stream_constant(const ka_isp_vyr_run_kernels *run_kernel, void *colour_filter,
                                                void *distortion, void *view_list, void *view_block, void *system_api,
                                                PalOutputObject *output)
    {
        ka_pal_gdc7_output *out = nullptr;
        const int32_t check = checkArguments(run_kernel, colour_filter, view_block, system_api, output, &out);
        // Both other results end the step: -1 is an error, and 0 means the bypass values are
        // already written.
        if (check != 1)
        {
            return check;
        }
        (void)view_list;
        const auto *sa = static_cast<const ka_pal_system_api_gdc7_t *>(system_api);
        const auto *view = static_cast<const ka_pal_wfov_view *>(view_block);
        const ka_isp_vyr_resolution_info &res = *run_kernel->resolution_info;
        const uint8_t *view_geometry = reinterpret_cast<const uint8_t *>(view) + kViewGeometry;
        // Only the value 1 turns conversion off; 0 or 2 takes the whole geometry from the view
        // block.
        if (sa->coord_conv_disable != 1)
        {
            out->set(offsetof(ka_pal_gdc7_params, GDC_SP_coord_conv_enable), 1);
            // A raw byte copy, so the layout of gdc7_geometry must match the bytes of the view
            // block from kViewGeometry on.
            std::memcpy(&geometry, view_geometry, sizeof geometry);
        }
        else
        {
            out->set(offsetof(ka_pal_gdc7_params, GDC_SP_coord_conv_enable), 0);
            // Only the first five words, 20 bytes, come from the view; the resolution descriptor
            // supplies the pipe geometry after that.
            std::memcpy(&geometry, view_geometry, 5 * sizeof(uint32_t));
            gdc7_geometry_from_resolution(run_kernel, &geometry);
        }
        out->set(offsetof(ka_pal_gdc7_params, out_col_start), 0);
        out->set(offsetof(ka_pal_gdc7_params, out_row_start), 0);
        // End positions are inclusive, so a width of 1920 gives 1919. The size comes from the
        // geometry chosen above, not directly from the descriptor.
        out->set(offsetof(ka_pal_gdc7_params, out_col_end), static_cast<uint32_t>(geometry.output_width - 1));
        out->set(offsetof(ka_pal_gdc7_params, out_row_end), static_cast<uint32_t>(geometry.output_height - 1));
        out->set(offsetof(ka_pal_gdc7_params, input_height), static_cast<uint32_t>(res.input_height));
        out->set(offsetof(ka_pal_gdc7_params, input_width), static_cast<uint32_t>(res.input_width));
        out->set(offsetof(ka_pal_gdc7_params, gdc_enable), 1);
        out->set(offsetof(ka_pal_gdc7_params, gdc_active), 1);
        out->set(offsetof(ka_pal_gdc7_params, sysapi_flag), sa->flag_b != 0 ? 1 : 0);
        out->set(offsetof(ka_pal_gdc7_params, reserved_zero), 0);

        const auto *cmc = static_cast<const direct_cmc_parsed_geometric_distortion2 *>(distortion);
        // A distortion record without a curve is treated like no record at all.
        if (cmc == nullptr || cmc->curve == nullptr)
        {
            // Without the module's table: an ideal lens of 100 degrees over the sensor diagonal.
            const float focal = static_cast<float>(gdc7_focal_from_fov(static_cast<uint32_t>(geometry.word0),
                                                                       static_cast<uint32_t>(geometry.word1), 50.0));
            float radii[256];
            for (uint32_t i = 0; i < 256; ++i)
            {
                // The 256 samples span 0 to 50 degrees, half the field of view, in equal steps.
                // Sample 0 is 0, and sample 255 is tan(50°) = 1.19175, rounded to 1.1918. Rounding
                // to four decimals comes before the focal length is applied.
                const double t = std::tan(i * 50.0 / 255.0 * 3.14159265358979323846 / 180.0);
                radii[i] = static_cast<float>(std::round(t * 10000.0) / 10000.0) * focal;
            }
            // The curve points at the local radii array, so it is usable only until this block
            // ends.
            const direct_cmc_distortion_curve curve = {focal, 100.0f, 0, 256, radii};
            const direct_cmc_parsed_geometric_distortion2 ideal = {2, nullptr, 100.0f, &curve, nullptr};
            gdc7_fill_ldc_lut(&ideal, geometry, out->writer());
            // Tells perFrame to start from default_focal, the focal length these radii were scaled
            // with.
            default_lut = 1;
            default_focal = focal;
        }
        return 0;
    }

    int32_t perFrame(const ka_isp_vyr_run_kernels *run_kernel, void *colour_filter, void *distortion, void *view_list,
                     void *view_block, void *system_api, PalOutputObject *output)
    {
        ka_pal_gdc7_output *out = nullptr;
        const int32_t check = checkArguments(run_kernel, colour_filter, view_block, system_api, output, &out);
        if (check != 1)
        {
            return check;
        }
        auto *view = static_cast<ka_pal_wfov_view *>(view_block);
        const auto *cmc = static_cast<const direct_cmc_parsed_geometric_distortion2 *>(distortion);
        // Set before gdc7_view_from_cmc so that the call sees the default focal length; a real
        // curve replaces it afterwards.
        if (default_lut != 0)
        {
            view->focal_scale = default_focal;
        }
        gdc7_view_from_cmc(view, static_cast<const ka_cmc_module_size_record *>(colour_filter), cmc);
        // Comes after gdc7_view_from_cmc, so the curve's own scale is what the view computation
        // uses.
        if (cmc != nullptr && cmc->curve != nullptr)
        {
            view->focal_scale = cmc->curve->scale;
        }
        const gdc7_output writer = out->writer();
        // checkArguments has already required a non-zero enable, so this tests the value again
        // after gdc7_view_from_cmc has had the view.
        if (view->enable != 0)
        {
            // Must precede the writers below, which take their values from the view, and relies on
            // the geometry stored by the stream step.
            gdc7_compute_view(view, geometry);
        }
        gdc7_write_projection(*view, writer);
        gdc7_write_rotation(*view, writer);
        gdc7_write_sensor_affine(*view, writer);
        gdc7_write_fill_values(*view, writer);
        gdc7_fill_ldc_lut(cmc, geometry, writer);
        gdc7_set_transforms(*view, static_cast<const ka_pal_gdc_transform_list *>(view_list), writer);
        // Only this step sets the flag, after the other per-frame fields; neither the stream step
        // nor the bypass writes it.
        out->set(offsetof(ka_pal_gdc7_params, frame_config_valid), 1);
        return 0;
    }

    uint8_t mesh[48] = {};
    uint64_t mesh_address = 0;
    uint32_t mesh_size = 0;
    uint8_t mesh_valid = 0;
    uint32_t mesh_stride = 0;
    // All zero until the stream step fills it.
    gdc7_geometry geometry = {};
    uint8_t default_lut = 0;
    // Meaningful only while default_lut is non-zero.
    float default_focal = 0.0f;

  private:
    // Byte offset of the geometry inside ka_pal_wfov_view; it has to follow any change to that
    // layout.
    static constexpr uint32_t kViewGeometry = 112;

    // 1 when the step computes; else its result, after the bypass values where the block is not to run.
    static int32_t checkArguments(const ka_isp_vyr_run_kernels *run_kernel, const void *colour_filter,
                                  const void *view_block, const void *system_api, PalOutputObject *output,
                                  ka_pal_gdc7_output **out)
    {
        // Checked first because even the bypass values need a payload. On either -1 return, *out
        // is left untouched.
        if (payloadOf(output) == nullptr)
        {
            return -1;
        }
        if (run_kernel == nullptr || run_kernel->resolution_info == nullptr)
        {
            // The logged number tells the two causes apart: 0 means run_kernel is null, 1 means
            // its resolution info is.
            ka_log_write(0, "REZIR: ERROR: run_kernels missing or no resolution info. run_kernels=%d.",
                         run_kernel != nullptr ? 1 : 0);
            return -1;
        }
        *out = static_cast<ka_pal_gdc7_output *>(output);
        const auto *view = static_cast<const ka_pal_wfov_view *>(view_block);
        const auto *sa = static_cast<const ka_pal_system_api_gdc7_t *>(system_api);
        // All of these must hold for the block to run. The distortion table and view list are not
        // tested, so their absence does not cause a bypass.
        if (run_kernel->enable != 0 && sa != nullptr && view != nullptr && view->enable != 0 &&
            colour_filter != nullptr)
        {
            return 1;
        }
        const ka_isp_vyr_resolution_info &res = *run_kernel->resolution_info;
        ka_pal_gdc7_output &o = **out;
        // Bypass clears both enables but still describes the full frame, using the descriptor's
        // sizes because the view may be null here.
        o.set(offsetof(ka_pal_gdc7_params, gdc_enable), 0);
        o.set(offsetof(ka_pal_gdc7_params, gdc_active), 0);
        o.set(offsetof(ka_pal_gdc7_params, reserved_zero), 0);
        o.set(offsetof(ka_pal_gdc7_params, out_row_start), 0);
        o.set(offsetof(ka_pal_gdc7_params, out_col_start), 0);
        o.set(offsetof(ka_pal_gdc7_params, input_height), static_cast<uint32_t>(res.input_height));
        o.set(offsetof(ka_pal_gdc7_params, input_width), static_cast<uint32_t>(res.input_width));
        // Inclusive ends again: an output of 1920 by 1080 gives 1919 and 1079.
        o.set(offsetof(ka_pal_gdc7_params, out_col_end), static_cast<uint32_t>(res.output_width - 1));
        o.set(offsetof(ka_pal_gdc7_params, out_row_end), static_cast<uint32_t>(res.output_height - 1));
        // The system-API pointer can be null on this path, so it is tested before the flag is
        // read, and a null gives 0.
        o.set(offsetof(ka_pal_gdc7_params, sysapi_flag), sa != nullptr && sa->flag_b != 0 ? 1 : 0);
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(gdc7, pal::PalKernel_gdc7, pal::ka_pal_gdc7_output)
