// What sets the 88 class kernels apart beyond their registry rows (pac-table length, uuids, arguments): where
// the kernel class is declared, how the entry runs its table, which classes answer every pac operation with a
// refusal, and which output classes carry per-field hook slots. Checked against the registry while compiling.
#pragma once

#include "pal/ka_pal_registry.h"

#include <cstdint>
#include <string_view>

namespace pal
{

class PalKernel;
class PalOutputObject;
using PalClassVisitor = void (*)(PalKernel &kernel, PalOutputObject &output, void *user);

// How a kernel entry runs the table.
enum class PalEntryVariant : uint8_t
{
    walk,  // every step in order, the first non-zero result ends the sequence
    gated, // step 0, then every later step whose predicate holds
};

} // namespace pal

// Kernel classes declared at global scope; every other kernel class is in pal.
inline constexpr std::string_view ka_pal_global_scope_classes[] = {
    "b2i_bnr_1_0",
    "b2i_dm_1_0",
    "b2i_ds_1_0_0",
    "b2i_sie_1_0",
    "b2i_sie_1_1",
    "bnlm_3_2",
    "compression",
    "cvt_1_0",
    "decompand_1_0",
    "decompression",
    "dol_mapper",
    "dpc_2_0",
    "espa_isa_yuv_a",
    "espa_isa_yuv_b",
    "espa_isa_yuv_c",
    "input_system_drainer",
    "io_buffer_1_1",
    "irs_1_0",
    "lossycomp_1_0",
    "lossydecomp_1_0",
    "lsc_1_1",
    "nrf_6_00",
    "nv12reader",
    "nv12writer",
    "pafstatistics_1",
    "pafstatistics_1_2",
    "sdp_scp",
    "sharpening_1_0",
    "sie_vcsc1_1",
    "tnr7_bc_1_1",
    "tnr7_ims_1_1",
    "upscaler_1_0",
    "vcr3",
    "vyr_applycorrection",
    "vyr_disparity",
    "vyr_tnr5v1",
    "vyr_wb",
    "xnr_5_1",
};

// Classes whose pacCompute answers -1 and pacIsChanged false whatever they are given.
inline constexpr std::string_view ka_pal_stub_classes[] = {
    "cvt_1_0",           "decompand_1_0", "dol_mapper",  "irs_1_0",     "nv12reader",   "nv12writer",
    "pafstatistics_1_2", "sdp_scp",       "sie_vcsc1_1", "tnr7_bc_1_1", "tnr7_ims_1_1",
};

// Classes whose entry runs a later step only when its predicate holds.
inline constexpr std::string_view ka_pal_gated_classes[] = {"linearization2_0"};

// Output classes with a hook and a getter per field that their steps set one at a time.
struct ka_pal_hooked_output_row
{
    std::string_view kernel;
    uint16_t pairs;
};
inline constexpr ka_pal_hooked_output_row ka_pal_hooked_outputs[] = {
    {"gdc7", 32},
    {"input_system_drainer", 5},
    {"io_buffer", 87},
    {"io_buffer_1_1", 90},
    {"outputscaler_2_0", 10},
    {"tnr_scale_1_0", 8},
    {"tnr7_mc_1_0", 5},
    {"vcsc_2_0", 6},
};

template <size_t N> constexpr bool ka_pal_named_in(const std::string_view (&names)[N], std::string_view name)
{
    for (std::string_view n : names)
    {
        if (n == name)
        {
            return true;
        }
    }
    return false;
}

constexpr bool ka_pal_class_is_global(std::string_view name)
{
    return ka_pal_named_in(ka_pal_global_scope_classes, name);
}
constexpr bool ka_pal_class_is_stub(std::string_view name)
{
    return ka_pal_named_in(ka_pal_stub_classes, name);
}
constexpr bool ka_pal_class_is_gated(std::string_view name)
{
    return ka_pal_named_in(ka_pal_gated_classes, name);
}
// Hook pairs of a kernel's output class, 0 for one with the five base slots only.
constexpr uint16_t ka_pal_hook_pairs(std::string_view name)
{
    for (const ka_pal_hooked_output_row &row : ka_pal_hooked_outputs)
    {
        if (row.kernel == name)
        {
            return row.pairs;
        }
    }
    return 0;
}

namespace ka_pal_catalogue_detail
{
template <size_t N> consteval bool all_are_classes(const std::string_view (&names)[N])
{
    for (std::string_view n : names)
    {
        const int32_t k = ka_pal_kernel_index(n);
        if (k < 0 || ka_pal_kernel_rows[k].kind != ka_pal_kind_class)
        {
            return false;
        }
    }
    return true;
}
consteval uint32_t class_count()
{
    uint32_t n = 0;
    for (const ka_pal_kernel_row &row : ka_pal_kernel_rows)
    {
        n += row.kind == ka_pal_kind_class;
    }
    return n;
}
} // namespace ka_pal_catalogue_detail

inline constexpr uint32_t ka_pal_class_count = 88;
static_assert(ka_pal_catalogue_detail::class_count() == ka_pal_class_count, "88 class kernels");
static_assert(std::size(ka_pal_global_scope_classes) == 38 &&
                  ka_pal_catalogue_detail::all_are_classes(ka_pal_global_scope_classes),
              "38 global-scope classes, each a class kernel");
static_assert(std::size(ka_pal_stub_classes) == 11 && ka_pal_catalogue_detail::all_are_classes(ka_pal_stub_classes),
              "11 stub classes, each a class kernel");

// The visitors of the class kernels, one per class in registry order.
#define KA_PAL_WHEN_class(...) __VA_ARGS__
#define KA_PAL_WHEN_plain(...)
#define KA_PAL_VISIT_DECLARATION(name, kind, pac, record_size, sa_size, sa_uuid, uuid_list, arg_list)                  \
    KA_PAL_WHEN_##kind(void ka_pal_class_visit_##name(pal::PalClassVisitor visitor, void *user);)
KA_PAL_KERNEL_TABLE(KA_PAL_VISIT_DECLARATION)
#undef KA_PAL_VISIT_DECLARATION

struct ka_pal_class_row
{
    uint16_t kernel; // row of the kernel table
    void (*visit)(pal::PalClassVisitor visitor, void *user);
};

// The class kernels in registry order.
const ka_pal_class_row *ka_pal_get_class_rows(uint32_t *count);

// Builds the kernel and output objects of a kernel row on the stack and hands them to the visitor; false for a
// row that is not a class kernel's (nothing called).
bool ka_pal_visit_class_kernel(uint32_t kernel, pal::PalClassVisitor visitor, void *user);
