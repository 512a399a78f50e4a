// The formatter (ofa_1, ofa_2) and ISA packer rows: each starts from its default record, keeps it without a
// descriptor (or, for the formatters, without the media format), writes its disabled values when the descriptor
// switches it off and otherwise runs the shared format set-up.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_format_internals.h"
#include "pal/ka_pal_kernels.h"

namespace
{

using setter = void (*)(void *);
using setup = int32_t (*)(const ka_isp_vyr_run_kernels *, const ka_pal_media_format_input *, void *);

// Shared body of the ofa and packer_isa_yuv entries. The order of the tests carries the rules: a
// null output is the one failure raised here, the defaults go in before an input is looked at, and
// the disabled values are written over them. A null compute marks a packer row, which needs no
// media format and runs ka_pal_packer_setup_format instead.
int32_t formatter(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_media_format_input *media, void *output,
                  const char *entry, const char *family, setter defaults, setter disabled, setup compute)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: %s: invalid output pointer, %s will now exit with a -1 failure.", family, entry);
        return -1;
    }
    defaults(output);
    // The packer entries pass a null media on purpose, so a missing media format ends the call
    // just for rows that have their own compute function.
    if (run_kernel == nullptr || (media == nullptr && compute != nullptr))
    {
        return 0;
    }
    // This read of enable relies on the null test above.
    if (run_kernel->enable == 0)
    {
        disabled(output);
        return 0;
    }
    return compute != nullptr ? compute(run_kernel, media, output) : ka_pal_packer_setup_format(run_kernel, output);
}

} // namespace

// Token pasting picks the defaults and disabled setters from the row's name, so a new row needs
// both functions under that exact name. The entry string is used for the log text alone.
#define KA_PAL_OFA_ENTRY(name, family, entry, compute)                                                                 \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_media_format_input *media,    \
                                  void *output)                                                                        \
    {                                                                                                                  \
        return formatter(run_kernel, media, output, entry, family, ka_pal_set_output_defaults_##name,                  \
                         ka_pal_set_output_disabled_##name, compute);                                                  \
    }
// The three ofa_1 rows share one log name, while each ofa_2 row logs its own, so an ofa_1 message
// does not tell which variant was called.
KA_PAL_OFA_ENTRY(ofa_1_dp, "ofa_1", "ka_pal_compute_ofa_1", ka_pal_ofa_1_setup_format)
KA_PAL_OFA_ENTRY(ofa_1_mp, "ofa_1", "ka_pal_compute_ofa_1", ka_pal_ofa_1_setup_format)
KA_PAL_OFA_ENTRY(ofa_1_ppp, "ofa_1", "ka_pal_compute_ofa_1", ka_pal_ofa_1_setup_format)
KA_PAL_OFA_ENTRY(ofa_2_dp, "ofa_2", "ka_pal_compute_ofa_2_dp", ka_pal_ofa_2_setup_format)
KA_PAL_OFA_ENTRY(ofa_2_mp, "ofa_2", "ka_pal_compute_ofa_2_mp", ka_pal_ofa_2_setup_format)
KA_PAL_OFA_ENTRY(ofa_2_ppp, "ofa_2", "ka_pal_compute_ofa_2_ppp", ka_pal_ofa_2_setup_format)
#undef KA_PAL_OFA_ENTRY

#define KA_PAL_PACKER_ENTRY(name)                                                                                      \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *run_kernel, void *output)                              \
    {                                                                                                                  \
        return formatter(run_kernel, nullptr, output, "ka_pal_compute_" #name, "packer_isa_yuv",                       \
                         ka_pal_set_output_defaults_##name, ka_pal_set_output_disabled_##name, nullptr);               \
    }
KA_PAL_PACKER_ENTRY(packer_isa_yuv_a)
KA_PAL_PACKER_ENTRY(packer_isa_yuv_b)
KA_PAL_PACKER_ENTRY(packer_isa_yuv_c)
#undef KA_PAL_PACKER_ENTRY

// The Bayer packer has one format.
int32_t ka_pal_compute_packer_isa_bayer_a(const ka_isp_vyr_run_kernels *, void *output)
{
    // The descriptor is left unnamed because it plays no part: an enable of 0 gives the same
    // record.
    if (output == nullptr)
    {
        return -1;
    }
    // One word is written; the rest of the record keeps what it held.
    static_cast<uint32_t *>(output)[0] = 0;
    return 0;
}
