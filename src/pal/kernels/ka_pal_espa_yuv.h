// The three YUV espa stages: one kernel class template, the stages told apart by their registry row.
#pragma once

#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_espa.h"

#include <cstring>

// Gives the YUV stages their two steps: fixedProfile writes constant words, and perFrame computes
// them from the descriptor and the media format. Both fetch the payload from the output object,
// fail with -1 when there is none, and then let prepare deal with missing arguments and disabled
// stages. When prepare returns true it has written nothing, so the calling step must fill the
// payload itself. The macro below derives a concrete class for each kernel and lists the two steps
// in its table, the stream-constant one first.
template <typename Self, typename Output, size_t Row, ka_pal_espa_profile Profile>
class PalEspaYuvKernel : public pal::PalClassKernel<Self, Output, Row>
{
    using Base = pal::PalClassKernel<Self, Output, Row>;

  public:
    // Taken from the kernel's row in ka_pal_espa_rows: yuv falls back to zero shifts, and yuv_2 to
    // shifts of 2 in the first three shift words.
    static constexpr ka_pal_espa_profile profile = Profile;

    // The default profile without a descriptor or input, zeros for a disabled stage; true when the stage computes.
    static bool prepare(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_media_format_input *format,
                        void *payload)
    {
        // This test has to precede the enable test, which dereferences the descriptor. A missing
        // format counts as much as a missing descriptor, because the per-frame step reads both.
        if (run_kernel == nullptr || format == nullptr)
        {
            ka_pal_espa_write_fixed(profile, payload);
            return false;
        }
        if (run_kernel->enable == 0)
        {
            // A disabled stage differs from the default profile: its format word is 0 as well,
            // where the fixed words hold 12. The length covers words 0 to 44, so a longer record
            // keeps its word 45.
            std::memset(payload, 0, 4 * ka_pal_espa_words);
            return false;
        }
        return true;
    }

    // The stream-constant step of every stage; each stage's class names it after its kernel.
    int32_t fixedProfile(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_media_format_input *format,
                         pal::PalOutputObject *output)
    {
        void *payload = Base::payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        // With a missing argument prepare has already written the same fixed profile, so the two
        // cases end alike; a disabled stage keeps the zeros and skips this write.
        if (prepare(run_kernel, format, payload))
        {
            ka_pal_espa_write_fixed(profile, payload);
        }
        return 0;
    }

    // Does not depend on fixedProfile having run: each path through it writes all of words 0 to
    // 44, so nothing from an earlier frame remains in them.
    int32_t perFrame(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_media_format_input *format,
                     pal::PalOutputObject *output)
    {
        void *payload = Base::payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        if (prepare(run_kernel, format, payload))
        {
            // Both pointers can be dereferenced here because prepare returns true only when
            // neither is null.
            ka_pal_espa_write_yuv(*run_kernel, *format, payload);
        }
        // Zeros for a disabled stage and defaults for missing arguments also count as success; a
        // missing payload is the one error this step reports.
        return 0;
    }
};

// A YUV stage's output class, kernel class and entry.
#define KA_PAL_ESPA_YUV_KERNEL(name, Kernel, Output, stream_constant)                                                  \
    KA_PAL_CLASS_NAMES_HOLD(name, Kernel, Output)                                                                      \
    namespace pal                                                                                                      \
    {                                                                                                                  \
    class Output : public PalOutput<ka_pal_record_bytes<ka_pal_kernel_of(#name)>>                                      \
    {                                                                                                                  \
    };                                                                                                                 \
    }                                                                                                                  \
    class Kernel                                                                                                       \
        : public PalEspaYuvKernel<Kernel, pal::Output, ka_pal_kernel_of(#name), ka_pal_espa_profile_of(#name)>         \
    {                                                                                                                  \
      public:                                                                                                          \
        static Table pacs()                                                                                            \
        {                                                                                                              \
            return Table{{{&Kernel::stream_constant, nullptr}, {&Kernel::perFrame, &Kernel::alwaysChanged}}};          \
        }                                                                                                              \
        int32_t stream_constant(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_media_format_input *format,     \
                                pal::PalOutputObject *output)                                                          \
        {                                                                                                              \
            return fixedProfile(run_kernel, format, output);                                                           \
        }                                                                                                              \
    };                                                                                                                 \
    KA_PAL_CLASS_KERNEL(name, Kernel, pal::Output)
