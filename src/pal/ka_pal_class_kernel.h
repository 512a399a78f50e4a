// The class-kernel framework: a class kernel is a short, fixed sequence of steps (pacs) run on a kernel object
// that lives on the entry's stack, writing through an output object that wraps the record payload. Everything
// the classes share is written here once, as a template over the kernel class and its registry row: the entry
// pattern, pacCount / pacIsChanged / pacCompute with their index, uuid and system-API checks, and the marshalling
// of the kernel's arguments from a context. A kernel class supplies its steps, predicates, members and payload.
#pragma once

#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_class_catalogue.h"
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_dispatch_call.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_registry.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

namespace pal
{

// Base of every output class; the payload is the record's, never owned.
class PalOutputObject
{
  public:
    virtual ~PalOutputObject() = default;
    virtual void clearState() = 0; // nothing to clear in any output class
    virtual void setPayload(void *payload) = 0;
    virtual int32_t stateCount() const
    {
        return 0;
    }
    virtual int32_t stateFlags() const
    {
        return 0;
    }

    void *payload = nullptr;
};

// Base of every kernel class.
class PalKernel
{
  public:
    virtual ~PalKernel() = default;
    virtual uint32_t pacCount() const = 0;
    virtual bool pacIsChanged(const ka_isp_vyr_run_kernels *run_kernel, ka_pal_context *context, uint32_t index) = 0;
    virtual int32_t pacCompute(const ka_isp_vyr_run_kernels *run_kernel, ka_pal_context *context, uint32_t index,
                               PalOutputObject *output) = 0;

    uint8_t enabled = 1;
};

// The output class of a kernel with a payload structure.
template <typename Payload> class PalOutput : public PalOutputObject
{
  public:
    using payload_type = Payload;
    void clearState() override
    {
    }
    void setPayload(void *p) override
    {
        payload = p;
    }
    Payload *params() const
    {
        return static_cast<Payload *>(payload);
    }
};

// Output classes of the multi-instance kernels carry, after the five base slots, one hook and one getter per
// field that their steps set one at a time. A step calls the field's hook with the value right before storing
// it; the getter reads the field's current word through the payload. Offsets of the fields are the kernel's.
template <typename Output, size_t N> class PalFieldSlots;
template <typename Output> class PalFieldSlots<Output, 0> : public PalOutputObject
{
  public:
    // Where the chain of hooks and getters below ends; no slot of the table.
    void fieldHook() = delete;
    void fieldValue() const = delete;
};
template <typename Output, size_t N> class PalFieldSlots : public PalFieldSlots<Output, N - 1>
{
  public:
    // Every field's hook and getter stays reachable by its field number, beside this level's own.
    using PalFieldSlots<Output, N - 1>::fieldHook;
    using PalFieldSlots<Output, N - 1>::fieldValue;
    virtual void fieldHook(std::integral_constant<size_t, N - 1>, uint32_t /*value*/, uint32_t /*element*/)
    {
    }
    virtual uint32_t fieldValue(std::integral_constant<size_t, N - 1>) const
    {
        uint32_t word = 0;
        if (this->payload != nullptr)
        {
            std::memcpy(&word, static_cast<const uint8_t *>(this->payload) + Output::field_offsets[N - 1],
                        sizeof(word));
        }
        return word;
    }
};

template <typename Output, typename Payload, size_t Pairs> class PalHookedOutput : public PalFieldSlots<Output, Pairs>
{
  public:
    using payload_type = Payload;
    static constexpr size_t hook_pairs = Pairs;
    void clearState() override
    {
    }
    void setPayload(void *p) override
    {
        this->payload = p;
    }
    Payload *params() const
    {
        return static_cast<Payload *>(this->payload);
    }
    // Calls field i's hook; the step stores the value itself.
    template <size_t I> void hook(uint32_t value, uint32_t element = 0)
    {
        static_cast<PalFieldSlots<Output, I + 1> &>(*this).fieldHook(std::integral_constant<size_t, I>{}, value,
                                                                     element);
    }
    template <size_t I> uint32_t field() const
    {
        return static_cast<const PalFieldSlots<Output, I + 1> &>(*this).fieldValue(std::integral_constant<size_t, I>{});
    }
};

// Payload of a kernel whose record layout is not built yet: the bytes of its record.
template <size_t Row> struct ka_pal_record_bytes
{
    uint8_t bytes[ka_pal_kernel_rows[Row].record_size - ka_pal_record_header_size];
};

// The argument types of a kernel as the registry lists them.
template <typename... A> struct PalArgTypes
{
};

template <size_t Row> struct PalKernelArgs;

} // namespace pal

#define KA_PAL_ARG_TYPES_OF(...) pal::PalArgTypes<__VA_ARGS__>
#define KA_PAL_KERNEL_ARG_TYPES(name, kind, pac, record_size, sa_size, sa_uuid, uuid_list, arg_list)                   \
    template <> struct pal::PalKernelArgs<ka_pal_kernel_of(#name)>                                                     \
    {                                                                                                                  \
        using type = KA_PAL_APPLY(KA_PAL_ARG_TYPES_OF, arg_list);                                                      \
    };
KA_PAL_KERNEL_TABLE(KA_PAL_KERNEL_ARG_TYPES)
#undef KA_PAL_KERNEL_ARG_TYPES

namespace pal
{

// The four-lane constants of the vectorised exponential and power approximations, and the one scalar of lca_1_0.
extern const float ka_pal_vec_half[4];
extern const float ka_pal_vec_exp2_minus_23[4];
extern const uint32_t ka_pal_vec_mantissa_mask[4];
extern const float ka_pal_vec_minus_126[4];
extern const float ka_pal_vec_one[4];
extern const float ka_pal_vec_exp2_23[4];
extern const float ka_pal_vec_zero[4];
extern const float ka_pal_sixteenth;

// The system-API structure of a descriptor for a kernel row: blob + 4 when the blob has the expected size, a data
// pointer and the kernel's system-API uuid; else null, logging a wrong size or a wrong uuid.
void *ka_pal_checked_system_api(const ka_pal_kernel_row &row, const ka_isp_vyr_run_kernels &run_kernel);

template <typename Kernel, typename Output, size_t Row, typename Args = typename PalKernelArgs<Row>::type>
class PalClassKernel;

template <typename Kernel, typename Output, size_t Row, typename... A>
class PalClassKernel<Kernel, Output, Row, PalArgTypes<A...>> : public PalKernel
{
  public:
    using Step = int32_t (Kernel::*)(const ka_isp_vyr_run_kernels *, A..., PalOutputObject *);
    using Predicate = bool (Kernel::*)(const ka_isp_vyr_run_kernels *, A...);
    struct PacEntry
    {
        Step compute;
        Predicate isChanged;
    };
    static constexpr const ka_pal_kernel_row &row = ka_pal_kernel_rows[Row];
    static constexpr PalEntryVariant variant =
        ka_pal_class_is_gated(row.name) ? PalEntryVariant::gated : PalEntryVariant::walk;
    static constexpr bool stub_pac_operations = ka_pal_class_is_stub(row.name);

    static constexpr size_t pac_count = static_cast<size_t>(row.pac_length);
    using Table = std::array<PacEntry, pac_count>;
    // Filled during static initialisation, read-only afterwards.
    static inline const Table pac_table = Kernel::pacs();

    uint32_t pacCount() const override
    {
        return static_cast<uint32_t>(pac_count);
    }

    bool pacIsChanged(const ka_isp_vyr_run_kernels *run_kernel, ka_pal_context *context, uint32_t index) override
    {
        if constexpr (Kernel::stub_pac_operations)
        {
            return false;
        }
        else
        {
            const auto &table = pac_table;
            if (index >= table.size() || table[index].isChanged == nullptr || run_kernel == nullptr)
            {
                return false;
            }
            void *system_api = row.system_api_size != 0 ? ka_pal_checked_system_api(row, *run_kernel) : nullptr;
            if (!serves(run_kernel->kernel_uuid))
            {
                ka_log_write(0, "REZIR: ERROR: PalKernel_%s::pacIsChanged - unknown uuid %d was provided.", row.name,
                             static_cast<int>(run_kernel->kernel_uuid));
                return false;
            }
            return invoke(table[index].isChanged, run_kernel, context, system_api,
                          std::make_index_sequence<sizeof...(A)>{});
        }
    }

    int32_t pacCompute(const ka_isp_vyr_run_kernels *run_kernel, ka_pal_context *context, uint32_t index,
                       PalOutputObject *output) override
    {
        if constexpr (Kernel::stub_pac_operations)
        {
            return -1;
        }
        else
        {
            const auto &table = pac_table;
            if (index >= table.size() || table[index].compute == nullptr || run_kernel == nullptr || output == nullptr)
            {
                return -1;
            }
            void *system_api = row.system_api_size != 0 ? ka_pal_checked_system_api(row, *run_kernel) : nullptr;
            if (!serves(run_kernel->kernel_uuid))
            {
                ka_log_write(0, "REZIR: ERROR: PalKernel_%s::pacCompute - unknown uuid %d was provided.", row.name,
                             static_cast<int>(run_kernel->kernel_uuid));
                return -1;
            }
            return invoke(table[index].compute, run_kernel, context, system_api,
                          std::make_index_sequence<sizeof...(A)>{}, output);
        }
    }

    // The kernel entry: both objects on the stack, then the table.
    static int32_t run(const ka_isp_vyr_run_kernels *run_kernel, A... args, void *output_payload)
    {
        Output output;
        Kernel kernel;
        if (output_payload == nullptr)
        {
            logNoOutput();
            return -1;
        }
        output.payload = output_payload;
        const auto &table = pac_table;
        for (size_t i = 0; i < pac_count; ++i)
        {
            if constexpr (Kernel::variant == PalEntryVariant::gated)
            {
                if (i > 0 && (table[i].isChanged == nullptr || !(kernel.*table[i].isChanged)(run_kernel, args...)))
                {
                    continue;
                }
            }
            if (const int32_t status = (kernel.*table[i].compute)(run_kernel, args..., &output); status != 0)
            {
                return status;
            }
        }
        return 0;
    }

    static bool serves(uint32_t uuid)
    {
        for (uint16_t i = 0; i < row.instance_count; ++i)
        {
            if (row.uuids[i] == uuid)
            {
                return true;
            }
        }
        return false;
    }

    static void logNoOutput()
    {
        ka_log_write(0, "REZIR: ERROR: %s: no valid output pointer.", row.name);
    }

    // The payload behind an output object, or null after logging the kernel's missing-output line.
    static typename Output::payload_type *payloadOf(PalOutputObject *output)
    {
        if (output == nullptr || output->payload == nullptr)
        {
            logNoOutput();
            return nullptr;
        }
        return static_cast<typename Output::payload_type *>(output->payload);
    }

    bool alwaysChanged(const ka_isp_vyr_run_kernels *, A...)
    {
        return true;
    }

  private:
    template <typename Member, size_t... I, typename... Tail>
    auto invoke(Member member, const ka_isp_vyr_run_kernels *run_kernel, [[maybe_unused]] ka_pal_context *context,
                [[maybe_unused]] void *system_api, std::index_sequence<I...>, Tail... tail)
    {
        return (static_cast<Kernel &>(*this).*member)(
            run_kernel, static_cast<A>(ka_pal_dispatch_detail::value_of(row.args[I], context, system_api))..., tail...);
    }
};

} // namespace pal

// Named parameter lists of up to 14 kernel arguments, for defining an entry from its registry argument list.
#define KA_PAL_NTH_ARG(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, N, ...) N
#define KA_PAL_ARG_COUNT(...)                                                                                          \
    KA_PAL_NTH_ARG(__VA_ARGS__ __VA_OPT__(, ) 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define KA_PAL_CAT_(a, b) a##b
#define KA_PAL_CAT(a, b) KA_PAL_CAT_(a, b)
#define KA_PAL_NP_0()
#define KA_PAL_NP_1(t1) , t1 a1
#define KA_PAL_NP_2(t1, t2) KA_PAL_NP_1(t1), t2 a2
#define KA_PAL_NP_3(t1, t2, t3) KA_PAL_NP_2(t1, t2), t3 a3
#define KA_PAL_NP_4(t1, t2, t3, t4) KA_PAL_NP_3(t1, t2, t3), t4 a4
#define KA_PAL_NP_5(t1, t2, t3, t4, t5) KA_PAL_NP_4(t1, t2, t3, t4), t5 a5
#define KA_PAL_NP_6(t1, t2, t3, t4, t5, t6) KA_PAL_NP_5(t1, t2, t3, t4, t5), t6 a6
#define KA_PAL_NP_7(t1, t2, t3, t4, t5, t6, t7) KA_PAL_NP_6(t1, t2, t3, t4, t5, t6), t7 a7
#define KA_PAL_NP_8(t1, t2, t3, t4, t5, t6, t7, t8) KA_PAL_NP_7(t1, t2, t3, t4, t5, t6, t7), t8 a8
#define KA_PAL_NP_9(t1, t2, t3, t4, t5, t6, t7, t8, t9) KA_PAL_NP_8(t1, t2, t3, t4, t5, t6, t7, t8), t9 a9
#define KA_PAL_NP_10(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10) KA_PAL_NP_9(t1, t2, t3, t4, t5, t6, t7, t8, t9), t10 a10
#define KA_PAL_NP_11(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11)                                                     \
    KA_PAL_NP_10(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10), t11 a11
#define KA_PAL_NP_12(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12)                                                \
    KA_PAL_NP_11(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11), t12 a12
#define KA_PAL_NP_13(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13)                                           \
    KA_PAL_NP_12(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12), t13 a13
#define KA_PAL_NP_14(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14)                                      \
    KA_PAL_NP_13(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13), t14 a14
#define KA_PAL_NA_0
#define KA_PAL_NA_1 , a1
#define KA_PAL_NA_2 KA_PAL_NA_1, a2
#define KA_PAL_NA_3 KA_PAL_NA_2, a3
#define KA_PAL_NA_4 KA_PAL_NA_3, a4
#define KA_PAL_NA_5 KA_PAL_NA_4, a5
#define KA_PAL_NA_6 KA_PAL_NA_5, a6
#define KA_PAL_NA_7 KA_PAL_NA_6, a7
#define KA_PAL_NA_8 KA_PAL_NA_7, a8
#define KA_PAL_NA_9 KA_PAL_NA_8, a9
#define KA_PAL_NA_10 KA_PAL_NA_9, a10
#define KA_PAL_NA_11 KA_PAL_NA_10, a11
#define KA_PAL_NA_12 KA_PAL_NA_11, a12
#define KA_PAL_NA_13 KA_PAL_NA_12, a13
#define KA_PAL_NA_14 KA_PAL_NA_13, a14
#define KA_PAL_NAMED_PARAMS_OF(...) KA_PAL_CAT(KA_PAL_NP_, KA_PAL_ARG_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define KA_PAL_NAMED_ARGS_OF(...) KA_PAL_CAT(KA_PAL_NA_, KA_PAL_ARG_COUNT(__VA_ARGS__))

// A kernel class or output class written out by a family macro is the name the framework expects of it.
#define KA_PAL_CLASS_NAMES_HOLD(name, Kernel, Output)                                                                  \
    static_assert(std::string_view(#Kernel) == "PalKernel_" #name, "the kernel class is named after its kernel");      \
    static_assert(std::string_view(#Output) == "ka_pal_" #name "_output", "the output class is named so too");

// Defines the entry ka_pal_compute_<name> of a class kernel and its visitor for the class catalogue.
#define KA_PAL_CLASS_KERNEL(name, Kernel, Output)                                                                      \
    static_assert(ka_pal_class_is_global(#name) == !std::string_view(#Kernel).starts_with("pal::"),                    \
                  "the kernel class is declared where the catalogue puts it");                                         \
    static_assert(std::is_base_of_v<pal::PalClassKernel<Kernel, Output, ka_pal_kernel_of(#name)>, Kernel>,             \
                  "a class kernel derives from the framework over its own registry row");                              \
    static_assert(std::is_same_v<decltype(Kernel::pacs()), typename Kernel::Table>,                                    \
                  "the pac table has the catalogue's length");                                                         \
    int32_t ka_pal_compute_##name(                                                                                     \
        const ka_isp_vyr_run_kernels *run_kernel KA_PAL_APPLY(KA_PAL_NAMED_PARAMS_OF, KA_PAL_ARGS_##name),             \
        void *output_payload)                                                                                          \
    {                                                                                                                  \
        return Kernel::run(run_kernel KA_PAL_APPLY(KA_PAL_NAMED_ARGS_OF, KA_PAL_ARGS_##name), output_payload);         \
    }                                                                                                                  \
    void ka_pal_class_visit_##name(pal::PalClassVisitor visitor, void *user)                                           \
    {                                                                                                                  \
        Output output;                                                                                                 \
        Kernel kernel;                                                                                                 \
        visitor(kernel, output, user);                                                                                 \
    }
