/*
 * Drives the kernel classes through their visitor and checks what their steps and change
 * predicates answer. Catalogue rows supply the kernel indices, uuids and sizes, and a descriptor
 * helper builds a matching run for one uuid. Small probe classes over real rows replace the
 * computations with steps that append to a global call list, which exposes step order, early
 * stops, gating and the system-API pointer handed over. Those globals outlive a test, so a test
 * that reads them has to set or clear them before its run.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "pal/ka_pal_class_catalogue.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using Visit = std::function<void(pal::PalKernel &, pal::PalOutputObject &)>;

// A capturing callable cannot become a plain function pointer, so its address travels through the
// user pointer and a captureless lambda casts it back. The const_cast is undone by that cast, so
// the callable is not modified. ASSERT_TRUE leaves this helper alone: after a failed visit the
// calling test goes on, with its callback not run.
void VisitClass(uint32_t kernel, const Visit &visit)
{
    ASSERT_TRUE(ka_pal_visit_class_kernel(
        kernel,
        [](pal::PalKernel &k, pal::PalOutputObject &o, void *user) { (*static_cast<const Visit *>(user))(k, o); },
        const_cast<Visit *>(&visit)));
}

// A descriptor for one uuid of a kernel, with a full-HD resolution and a well-formed system-API blob when the
// kernel takes one.
struct Descriptor
{
    // Member initialisers run before this body, so the addresses taken here belong to finished
    // members. The descriptor points into its own object and must not outlive it.
    explicit Descriptor(const ka_pal_kernel_row &row, uint32_t uuid)
    {
        run_kernel.kernel_uuid = uuid;
        run_kernel.enable = 1;
        run_kernel.resolution_info = &resolution;
        run_kernel.resolution_history = &resolution;
        if (row.system_api_size != 0)
        {
            blob.assign(row.system_api_size, 0);
            // The blob begins with the two-byte system-API uuid that the kernel compares with its
            // row; the rest stays zero. The copy relies on a non-zero system_api_size being at
            // least 2.
            std::memcpy(blob.data(), &row.system_api_uuid, sizeof(uint16_t));
            run_kernel.system_api = {blob.data(), row.system_api_size};
        }
    }
    // A copy would keep pointers to the resolution and blob of the object it came from.
    Descriptor(const Descriptor &) = delete;
    ka_isp_vyr_resolution_info resolution{1920, 1080, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
    ka_isp_vyr_run_kernels run_kernel{};
    std::vector<uint8_t> blob;
};

class ClassKernelTest : public PalContextTest
{
  protected:
    // Braces would be read as a list of two bytes instead of a size and a fill value, hence the
    // spelled-out constructor call.
    std::vector<uint8_t> payload_ = std::vector<uint8_t>(20000, 0);
};

TEST_F(ClassKernelTest, EveryClassAnswersItsCatalogueFacts)
{
    uint32_t count = 0;
    const ka_pal_class_row *rows = ka_pal_get_class_rows(&count);
    ASSERT_EQ(count, 88u);
    LogCapture log;
    // The statistics kernels need the frame they cover.
    ka_isp_vyr_resolution_info history{};
    history.input_width = history.output_width = 1920;
    history.input_height = history.output_height = 1080;
    for (uint32_t c = 0; c < count; ++c)
    {
        const ka_pal_kernel_row &row = ka_pal_kernel_rows[rows[c].kernel];
        SCOPED_TRACE(row.name);
        Descriptor d(row, row.uuids[0]);
        d.run_kernel.resolution_history = &history;
        const bool stub = ka_pal_class_is_stub(row.name);
        // The lens-shading classes refuse a run without the 3A shading results, and sve_1_0 one without the
        // sensor's colour-filter record; this context holds neither.
        const std::string_view name = row.name;
        // This is the status expected from step 0 with an otherwise good descriptor: -1 for the
        // three classes whose further input is absent, 0 for the rest.
        const int32_t first_step = name == "lsc_1_1" || name == "lsc_1_2" || name == "sve_1_0" ? -1 : 0;
        // The buffer grows to the largest record met so far and does not shrink. Refilling it with
        // zeros also removes the output of the class before.
        payload_.assign(std::max<size_t>(payload_.size(), row.record_size), 0);
        VisitClass(rows[c].kernel, [&](pal::PalKernel &kernel, pal::PalOutputObject &output) {
            output.payload = payload_.data();
            const uint32_t n = kernel.pacCount();
            EXPECT_EQ(n, static_cast<uint32_t>(row.pac_length));
            EXPECT_EQ(kernel.enabled, 1);
            EXPECT_FALSE(kernel.pacIsChanged(&d.run_kernel, context_.get(), 0));
            EXPECT_FALSE(kernel.pacIsChanged(&d.run_kernel, context_.get(), n));
            // Valid indices run from 0 to n - 1, so n is the first one past the end. Compute
            // answers -1 there and the predicate false.
            EXPECT_EQ(kernel.pacCompute(&d.run_kernel, context_.get(), n, &output), -1);
            if (stub)
            {
                // The bound includes n on purpose: a stub refuses its own steps in the same way as
                // an index past the end.
                for (uint32_t i = 0; i <= n; ++i)
                {
                    EXPECT_EQ(kernel.pacCompute(&d.run_kernel, context_.get(), i, &output), -1);
                    EXPECT_FALSE(kernel.pacIsChanged(&d.run_kernel, context_.get(), i));
                }
            }
            else if (n > 0)
            {
                // Step 0 exists just when n is above 0. The two calls after it take away the
                // descriptor and then the output, and each must be refused.
                EXPECT_EQ(kernel.pacCompute(&d.run_kernel, context_.get(), 0, &output), first_step);
                EXPECT_EQ(kernel.pacCompute(nullptr, context_.get(), 0, &output), -1);
                EXPECT_EQ(kernel.pacCompute(&d.run_kernel, context_.get(), 0, nullptr), -1);
            }
        });
    }
    // The lens-shading refusals log their arguments, which are expected here and removed by
    // prefix. What remains must be empty, so the other -1 answers above, for a bad index, a null
    // descriptor or a null output, have to come without a message.
    std::erase_if(g_lines, [](const std::string &line) {
        return line.starts_with("REZIR: ERROR: LSC: error in arguments! run_kernels: ");
    });
    // The streamed part is evaluated on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(g_lines.empty()) << g_lines.front();
}

TEST_F(ClassKernelTest, MultiInstanceClassesServeTheirOwnUuidsOnly)
{
    const ka_pal_kernel_row &io = ka_pal_kernel_rows[ka_pal_kernel_of("io_buffer")];
    const ka_pal_kernel_row &io11 = ka_pal_kernel_rows[ka_pal_kernel_of("io_buffer_1_1")];
    ASSERT_EQ(io.instance_count, 61);
    ASSERT_EQ(io11.instance_count, 36);
    LogCapture log;
    VisitClass(ka_pal_kernel_of("io_buffer"), [&](pal::PalKernel &kernel, pal::PalOutputObject &output) {
        output.payload = payload_.data();
        for (uint16_t i = 0; i < io.instance_count; ++i)
        {
            Descriptor d(io, io.uuids[i]);
            EXPECT_EQ(kernel.pacCompute(&d.run_kernel, context_.get(), 0, &output), 0) << io.uuids[i];
        }
        // This has to stand before the foreign uuid is tried, because the later check counts
        // exactly one line.
        EXPECT_TRUE(g_lines.empty());
        // The blob is built from the io_buffer row and just the uuid is borrowed from
        // io_buffer_1_1, so the uuid is the one thing wrong with this descriptor.
        Descriptor foreign(io, io11.uuids[0]);
        EXPECT_EQ(kernel.pacCompute(&foreign.run_kernel, context_.get(), 0, &output), -1);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], "REZIR: ERROR: PalKernel_io_buffer::pacCompute - unknown uuid " +
                                  std::to_string(io11.uuids[0]) + " was provided.");
    });

    const ka_pal_kernel_row &gdc7 = ka_pal_kernel_rows[ka_pal_kernel_of("gdc7")];
    VisitClass(ka_pal_kernel_of("gdc7"), [&](pal::PalKernel &kernel, pal::PalOutputObject &output) {
        output.payload = payload_.data();
        // The same LogCapture is still in force and holds the line from the io_buffer visit.
        g_lines.clear();
        for (uint32_t uuid : {21644u, 59334u})
        {
            Descriptor d(gdc7, uuid);
            EXPECT_EQ(kernel.pacCompute(&d.run_kernel, context_.get(), 0, &output), 0);
            EXPECT_TRUE(kernel.pacIsChanged(&d.run_kernel, context_.get(), 1));
        }
        EXPECT_TRUE(g_lines.empty());
        Descriptor other(gdc7, 13026);
        EXPECT_EQ(kernel.pacCompute(&other.run_kernel, context_.get(), 0, &output), -1);
        // The two accepted uuids answer true at this index, so false here comes from the uuid
        // check, which also logs a line of its own.
        EXPECT_FALSE(kernel.pacIsChanged(&other.run_kernel, context_.get(), 1));
        ASSERT_EQ(g_lines.size(), 2u);
        EXPECT_EQ(g_lines[0], "REZIR: ERROR: PalKernel_gdc7::pacCompute - unknown uuid 13026 was provided.");
        EXPECT_EQ(g_lines[1], "REZIR: ERROR: PalKernel_gdc7::pacIsChanged - unknown uuid 13026 was provided.");
    });
}

// Kernels over real registry rows whose steps record what they were given.
std::vector<std::string> g_calls;
// Pointer that the io_buffer probe step received last.
void *g_system_api = nullptr;

class ka_pal_probe_output : public pal::PalOutput<uint32_t>
{
};

// The base class gets the probe itself, an output type and a catalogue index, and reads the steps
// from pacs(). Each table entry pairs a step with its change predicate; a null predicate leaves
// the step unconditional.
class ProbeIoBuffer : public pal::PalClassKernel<ProbeIoBuffer, ka_pal_probe_output, ka_pal_kernel_of("io_buffer")>
{
  public:
    static Table pacs()
    {
        return {{{&ProbeIoBuffer::step, nullptr}}};
    }
    int32_t step(const ka_isp_vyr_run_kernels *, void *system_api, pal::PalOutputObject *)
    {
        g_calls.emplace_back("step");
        g_system_api = system_api;
        return 0;
    }
};

// Status returned by the first acm probe step. The test that varies it leaves it at -1, and the
// gating test leaves g_gate false, so a new test has to set both itself.
int32_t g_first_status = 0;
bool g_gate = true;

class ProbeAcm : public pal::PalClassKernel<ProbeAcm, ka_pal_probe_output, ka_pal_kernel_of("acm_1_1")>
{
  public:
    static Table pacs()
    {
        return {{{&ProbeAcm::first, nullptr}, {&ProbeAcm::second, &ProbeAcm::alwaysChanged}}};
    }
    // The variadic tail lets the step match whatever input list the acm_1_1 entry passes after the
    // descriptor, without naming those types.
    template <typename... A> int32_t first(const ka_isp_vyr_run_kernels *, A...)
    {
        g_calls.emplace_back("first");
        return g_first_status;
    }
    template <typename... A> int32_t second(const ka_isp_vyr_run_kernels *, A...)
    {
        g_calls.emplace_back("second");
        return 0;
    }
};

class ProbeLinearization
    : public pal::PalClassKernel<ProbeLinearization, ka_pal_probe_output, ka_pal_kernel_of("linearization2_0")>
{
  public:
    static Table pacs()
    {
        return {{{&ProbeLinearization::step<0>, nullptr},
                 {&ProbeLinearization::step<1>, &ProbeLinearization::gate},
                 {&ProbeLinearization::step<2>, &ProbeLinearization::alwaysChanged}}};
    }
    template <int I, typename... A> int32_t step(const ka_isp_vyr_run_kernels *, A...)
    {
        g_calls.emplace_back("step" + std::to_string(I));
        return 0;
    }
    template <typename... A> bool gate(const ka_isp_vyr_run_kernels *, A...)
    {
        return g_gate;
    }
};

TEST_F(ClassKernelTest, SystemApiBlobIsCheckedBeforeTheStepRuns)
{
    const ka_pal_kernel_row &io = ka_pal_kernel_rows[ka_pal_kernel_of("io_buffer")];
    // A blob of 144 bytes is a 4-byte header plus the 140 bytes named in the messages. The reaches
    // field tells whether the step gets the part after the header or null; line is the expected
    // message, or null for silence.
    struct Case
    {
        const char *what;
        uint32_t size;
        uint16_t uuid;
        bool data;
        bool reaches;
        const char *line;
    } cases[] = {
        {"well formed", 144, 47777, true, true, nullptr},
        {"one byte short", 143, 47777, true, false,
         "io_buffer (uuid:36665): run_kernels->system_api.size(143) != sizeof(ka_pal_system_api_io_buffer_t) (140)\n"},
        {"no blob", 0, 47777, false, false,
         "io_buffer (uuid:36665): run_kernels->system_api.size(0) != sizeof(ka_pal_system_api_io_buffer_t) (140)\n"},
        {"null data with its size", 144, 47777, false, false, nullptr},
        {"another kernel's uuid", 144, 60738, true, false,
         "io_buffer (uuid:36665): run_kernel system_api UUID (60738) is different than that kernel system_api UUID "
         "(47777)\n"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Descriptor d(io, 36665);
        // Overwrites the uuid that the Descriptor constructor put there, so the blob can claim to
        // belong to another kernel.
        std::memcpy(d.blob.data(), &c.uuid, sizeof(c.uuid));
        d.run_kernel.system_api = {c.data ? d.blob.data() : nullptr, c.size};
        LogCapture log;
        g_calls.clear();
        // Neither null nor a blob address: if the step did not run, this value would remain and
        // fail the comparison below.
        g_system_api = reinterpret_cast<void *>(1);
        ProbeIoBuffer kernel;
        ka_pal_probe_output output;
        output.payload = payload_.data();
        // A bad blob does not stop the computation. The step still runs once and the call returns
        // 0; the step just sees a null system-API pointer, so it has to cope with one.
        EXPECT_EQ(kernel.pacCompute(&d.run_kernel, context_.get(), 0, &output), 0);
        EXPECT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_system_api, c.reaches ? d.blob.data() + 4 : nullptr);
        ASSERT_EQ(g_lines.size(), c.line ? 1u : 0u);
        if (c.line)
        {
            EXPECT_EQ(g_lines[0], c.line);
        }
    }
}

TEST_F(ClassKernelTest, EntryRunsStepsInOrderAndStopsAtTheFirstFailure)
{
    ka_isp_vyr_run_kernels rk{};
    rk.kernel_uuid = 13026;
    for (int32_t status : {0, 5, -1})
    {
        g_calls.clear();
        g_first_status = status;
        // Any non-zero status ends the run and comes back unchanged: both 5 and -1 leave "second"
        // out of the call list.
        EXPECT_EQ(ProbeAcm::run(&rk, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, payload_.data()), status);
        EXPECT_EQ(g_calls,
                  (status == 0 ? std::vector<std::string>{"first", "second"} : std::vector<std::string>{"first"}));
    }
    LogCapture log;
    g_calls.clear();
    // The output pointer is tested before the first step, so the call list stays empty.
    EXPECT_EQ(ProbeAcm::run(&rk, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: acm_1_1: no valid output pointer."});
}

TEST_F(ClassKernelTest, GatedEntrySkipsAStepWhosePredicateFails)
{
    for (bool gate : {true, false})
    {
        g_gate = gate;
        g_calls.clear();
        EXPECT_EQ(ProbeLinearization::run(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, payload_.data()),
                  0);
        // A false predicate skips its own step and nothing else: step2 still runs and the result
        // stays 0.
        EXPECT_EQ(g_calls, (gate ? std::vector<std::string>{"step0", "step1", "step2"}
                                 : std::vector<std::string>{"step0", "step2"}));
    }
}

TEST_F(ClassKernelTest, PredicatesThatTestSomething)
{
    // Each call makes its own visit, so use it for single questions; checks that depend on what a
    // kernel object remembers need one visit around several calls. The false start value means
    // that a failed visit reads as unchanged.
    auto changed = [&](const char *kernel, uint32_t index, ka_isp_vyr_run_kernels *rk) {
        bool result = false;
        VisitClass(static_cast<uint32_t>(ka_pal_kernel_index(kernel)), [&](pal::PalKernel &k, pal::PalOutputObject &) {
            result = k.pacIsChanged(rk, context_.get(), index);
        });
        return result;
    };
    auto descriptor = [](const char *kernel) {
        const ka_pal_kernel_row &row = ka_pal_kernel_rows[ka_pal_kernel_index(kernel)];
        // Returned as a temporary, the Descriptor is built directly in the caller's variable. That
        // is why this compiles with the copy deleted and why its inner pointers stay right.
        return Descriptor(row, row.uuids[0]);
    };
    Descriptor acm = descriptor("acm_1_1");
    EXPECT_TRUE(changed("acm_1_1", 1, &acm.run_kernel));

    // fr_grid_1_0: the blending weight against the stored 0.
    Descriptor fr = descriptor("fr_grid_1_0");
    context_->af_y_blending.af_y_blending_weight = 0;
    EXPECT_FALSE(changed("fr_grid_1_0", 1, &fr.run_kernel));
    context_->af_y_blending.af_y_blending_weight = 3;
    EXPECT_TRUE(changed("fr_grid_1_0", 1, &fr.run_kernel));
    // The weight is still 3, so the false answer comes from the null input slot.
    context_->input_ptr[ka_pal_input_slot(20593)] = nullptr;
    EXPECT_FALSE(changed("fr_grid_1_0", 1, &fr.run_kernel));

    // wb_1_1: word 14 absent or its byte 8 not 1.
    Descriptor wb = descriptor("wb_1_1");
    uint8_t curve[16] = {};
    EXPECT_TRUE(changed("wb_1_1", 1, &wb.run_kernel));
    // Run-info words hold addresses as integers. The records behind them are locals of this test
    // and have to live until the last question that reads them.
    context_->run_info[14] = reinterpret_cast<uintptr_t>(curve);
    curve[8] = 1;
    EXPECT_FALSE(changed("wb_1_1", 1, &wb.run_kernel));

    // aestatistics_2_1: no grid, no weights, then a grid other than the stored 0 x 0.
    Descriptor ae = descriptor("aestatistics_2_1");
    uint8_t weights[16 * 16] = {};
    ka_pal_ae_weight_grid grid{16, 16, nullptr};
    EXPECT_FALSE(changed("aestatistics_2_1", 1, &ae.run_kernel));
    context_->run_info[1] = reinterpret_cast<uintptr_t>(&grid);
    EXPECT_FALSE(changed("aestatistics_2_1", 1, &ae.run_kernel));
    // A grid of 16 x 16 without weights was not enough; with them the size is compared with 0 x 0
    // and differs.
    grid.weights = weights;
    EXPECT_TRUE(changed("aestatistics_2_1", 1, &ae.run_kernel));

    // lsc_1_2: byte 140 of word 0.
    Descriptor lsc = descriptor("lsc_1_2");
    uint8_t shading[144] = {};
    EXPECT_FALSE(changed("lsc_1_2", 1, &lsc.run_kernel));
    context_->run_info[0] = reinterpret_cast<uintptr_t>(shading);
    shading[140] = 1;
    EXPECT_TRUE(changed("lsc_1_2", 1, &lsc.run_kernel));

    // gd_dpc_2_1 and b2i_bnr_1_0 keep what they compared, so a second question on the same object is false.
    Descriptor dpc = descriptor("gd_dpc_2_1");
    ka_isp_vyr_resolution_info history{};
    dpc.run_kernel.resolution_history = nullptr;
    EXPECT_FALSE(changed("gd_dpc_2_1", 2, &dpc.run_kernel));
    dpc.run_kernel.resolution_history = &history;
    VisitClass(ka_pal_kernel_of("gd_dpc_2_1"), [&](pal::PalKernel &k, pal::PalOutputObject &) {
        // An all-zero record still counts as changed the first time. The repeat is false, and
        // moving the left crop edge to 8 makes it true again.
        EXPECT_TRUE(k.pacIsChanged(&dpc.run_kernel, context_.get(), 2));
        EXPECT_FALSE(k.pacIsChanged(&dpc.run_kernel, context_.get(), 2));
        history.input_crop.left = 8;
        EXPECT_TRUE(k.pacIsChanged(&dpc.run_kernel, context_.get(), 2));
    });

    Descriptor bnr = descriptor("b2i_bnr_1_0");
    EXPECT_TRUE(changed("b2i_bnr_1_0", 3, &bnr.run_kernel));
    EXPECT_FALSE(changed("b2i_bnr_1_0", 4, &bnr.run_kernel));
    context_->shading_table.update = 0;
    EXPECT_TRUE(changed("b2i_bnr_1_0", 2, &bnr.run_kernel)); // the base enabled flag
    context_->input_ptr[ka_pal_input_slot(12936)] = nullptr;
    EXPECT_FALSE(changed("b2i_bnr_1_0", 2, &bnr.run_kernel));

    // linearization2_0: no curve in use unless an enabled record says so.
    Descriptor lin = descriptor("linearization2_0");
    uint8_t decompand[16] = {}, linearization[16] = {};
    EXPECT_TRUE(changed("linearization2_0", 1, &lin.run_kernel));
    context_->run_info[13] = reinterpret_cast<uintptr_t>(decompand);
    decompand[8] = 1;
    EXPECT_TRUE(changed("linearization2_0", 2, &lin.run_kernel));
    // With byte 8 of word 13 set, byte 12 decides index 2: the 0 before gave true, 10 gives false.
    decompand[12] = 10;
    EXPECT_FALSE(changed("linearization2_0", 2, &lin.run_kernel));
    decompand[8] = 0;
    context_->run_info[19] = reinterpret_cast<uintptr_t>(linearization);
    linearization[8] = 1;
    EXPECT_FALSE(changed("linearization2_0", 1, &lin.run_kernel));
}

TEST(ClassKernelConstants, VectorLanes)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(pal::ka_pal_vec_half[lane], 0.5f);
        uint32_t bits = 0;
        // Comparing bits pins the exact value: 0x34000000 has exponent field 104, and 104 - 127 =
        // -23, with an empty mantissa.
        std::memcpy(&bits, &pal::ka_pal_vec_exp2_minus_23[lane], 4);
        EXPECT_EQ(bits, 0x34000000u);
        EXPECT_EQ(pal::ka_pal_vec_mantissa_mask[lane], 0x007FFFFFu);
        EXPECT_EQ(pal::ka_pal_vec_minus_126[lane], -126.0f);
        EXPECT_EQ(pal::ka_pal_vec_one[lane], 1.0f);
        EXPECT_EQ(pal::ka_pal_vec_exp2_23[lane], 8388608.0f);
        EXPECT_EQ(pal::ka_pal_vec_zero[lane], 0.0f);
    }
    EXPECT_EQ(pal::ka_pal_sixteenth, 0.0625f);
}

TEST(ClassKernelCatalogue, HookedOutputsCarryTheirPairs)
{
    uint32_t pairs = 0;
    for (const ka_pal_hooked_output_row &row : ka_pal_hooked_outputs)
    {
        pairs += row.pairs;
    }
    EXPECT_EQ(pairs, 32u + 5 + 87 + 90 + 10 + 8 + 5 + 6);
    EXPECT_EQ(ka_pal_hook_pairs("gdc7"), 32u);
    // A kernel without hooked outputs answers 0, not an error.
    EXPECT_EQ(ka_pal_hook_pairs("acm_1_1"), 0u);
}

} // namespace
