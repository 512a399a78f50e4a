/*
 * Checks how a kernel call is routed: from a uuid or a step table, through the argument list the
 * registry gives, to the entry function and its output record. Probe functions replace real
 * entries and leave what they received in globals, which the tests compare with the context's own
 * members. The fixture first lays the records out in one buffer, and the context's output pointers
 * then lead into it. Other tests run real kernels and judge them by status, log lines and the
 * record written.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "cipr/ka_log.h"
#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_dispatch_call.h"
#include "pal/ka_pal_record.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// What a probe entry received.
struct Received
{
    const ka_isp_vyr_run_kernels *run_kernel;
    std::vector<const void *> args;
    void *output;
};
// One slot serves both probes and is overwritten by each call, so a test must check it before
// calling the next probe.
Received g_received;

// Stores the arguments in parameter order, so a swap in the caller shows up as a different vector.
// The status 7 is there to be found again in the caller's return value.
int32_t ProbeAcm(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_acm_input *acm,
                 const ka_pal_ccm_gains_input *ccm, const ka_pal_acm_lut_input *lut,
                 const ka_pal_media_format_input *format, void *w14, void *w15, void *output)
{
    g_received = {run_kernel, {acm, ccm, lut, format, w14, w15}, output};
    return 7;
}

int32_t ProbeBnlm33(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_bnlm_3_3_input *a,
                    const ka_pal_wb_gains_input *b, void *w6, const ka_pal_shading_table_input *c,
                    const ka_pal_nr_setting_input *d, const ka_pal_sve_input *e, const ka_pal_exposure_input *f,
                    void *w12, const ka_pal_dol_input *g, void *system_api, void *output)
{
    g_received = {run_kernel, {a, b, w6, c, d, e, f, w12, g, system_api}, output};
    return 0;
}

std::vector<int> g_called;
// N and Status are template arguments because the step table takes plain functions, which leaves
// no room for per-step state.
template <int N, int32_t Status> int32_t Step(const ka_isp_vyr_run_kernels *, ka_pal_context *, void *, void *)
{
    g_called.push_back(N);
    return Status;
}

class PalDispatchTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        for (uint32_t w = 0; w < ka_pal_run_info_count; ++w)
        {
            // Each word gets a different value, word 14 holding 0x100E, so a wrong index is
            // visible. The values are not addresses of real objects; the probes just store them.
            context_->run_info[w] = 0x1000 + w;
        }
        buffer_.assign(ka_pal_complete_buffer_size, 0);
        uint8_t *cursor = buffer_.data();
        // This points the context's output pointers into buffer_, so the vector must not be
        // resized afterwards.
        ka_pal_layout_all_records(context_.get(), &cursor);
    }

    ka_isp_vyr_run_kernels Descriptor(uint32_t uuid, void *blob = nullptr, uint32_t size = 0)
    {
        // Zero-initialised, so enable is 0 and resolution_history is null. The blob is borrowed
        // and has to outlive the call.
        ka_isp_vyr_run_kernels d{};
        d.kernel_uuid = uuid;
        d.system_api = {blob, size};
        return d;
    }

    std::vector<uint8_t> buffer_;
};

} // namespace

// The registry's arguments reach the entry in its order: input pointers of the slots, run-information words as
// stored, the system-API payload, then the record's output pointer.
TEST_F(PalDispatchTest, ArgumentsReachTheEntryAsTheRegistryListsThem)
{
    uint64_t ccm[5] = {};
    // The context keeps this pointer, as the comparison below shows, so ccm has to live until the
    // call is done.
    ASSERT_EQ(ka_pal_set_input(context_.get(), 30009, 40, ccm), 0u);
    ka_isp_vyr_run_kernels d = Descriptor(13026);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((ka_pal_call_kernel<ka_pal_kernel_of("acm_1_1"), &ProbeAcm>(&d, context_.get(), nullptr,
                                                                          context_->output_ptr[0])),
              7);
    EXPECT_EQ(g_received.run_kernel, &d);
    const std::vector<const void *> acm = {&context_->acm,
                                           ccm,
                                           &context_->acm_lut,
                                           &context_->media_format,
                                           reinterpret_cast<void *>(0x1000 + 14),
                                           reinterpret_cast<void *>(0x1000 + 15)};
    EXPECT_EQ(g_received.args, acm);
    EXPECT_EQ(g_received.output, buffer_.data() + 24);

    int payload = 0;
    ka_pal_call_kernel<ka_pal_kernel_of("bnlm_3_3"), &ProbeBnlm33>(nullptr, context_.get(), &payload,
                                                                   context_->output_ptr[14]);
    const std::vector<const void *> bnlm = {&context_->bnlm_3_3,
                                            &context_->wb_gains,
                                            reinterpret_cast<void *>(0x1000 + 6),
                                            &context_->shading_table,
                                            &context_->nr_setting,
                                            &context_->sve,
                                            &context_->exposure,
                                            reinterpret_cast<void *>(0x1000 + 12),
                                            &context_->dol,
                                            &payload};
    EXPECT_EQ(g_received.args, bnlm);
    EXPECT_EQ(g_received.output, context_->output_ptr[14]);
}

TEST_F(PalDispatchTest, ComputeAllStopsAtTheFirstKernelThatNeedsADescriptor)
{
    // Kernels read the objects behind the run-information words, so the walk gets none.
    std::fill(std::begin(context_->run_info), std::end(context_->run_info), 0);
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_all(context_.get()), 1);
    // acm_1_1 writes its bypass record, each of its two steps saying so; aestatistics_2_0 then fails.
    const std::string missing = "REZIR: ERROR: acm_1_1: mandatory parameters missing. run_kernels uses defaults";
    EXPECT_EQ(g_lines,
              (std::vector<std::string>{
                  missing, missing, "REZIR: ERROR: ka_pal_compute_aestatistics_2_0: ERROR, Inputs are not available!",
                  "REZIR: ERROR: ka_pal_compute_aestatistics_2_0 returned an error: 1"}));
    uint32_t bypass = 0;
    std::memcpy(&bypass, context_->output_ptr[0], sizeof(bypass));
    EXPECT_EQ(bypass, 1u);
}

TEST_F(PalDispatchTest, AFailingStepStopsTheWalkWithOneLine)
{
    const ka_pal_compute_step steps[] = {
        {"first", &Step<1, 0>, 0},
        {"second", &Step<2, -5>, 1},
        {"third", &Step<3, 0>, 2},
    };
    LogCapture log;
    // g_called is global and would keep entries from an earlier use.
    g_called.clear();
    // The step's -5 comes back as 1, both here and in the log line.
    EXPECT_EQ(ka_pal_compute_steps(context_.get(), steps, 3), 1);
    EXPECT_EQ(g_called, (std::vector<int>{1, 2}));
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: ka_pal_compute_second returned an error: 1");
}

TEST_F(PalDispatchTest, RunKernelRefusesUnknownUuidsAndMissingDescriptors)
{
    LogCapture log;
    // 13027 is next to the valid 13026, and 65536 is the first value that no longer fits 16 bits,
    // where a truncated lookup would see 0.
    for (uint32_t uuid : {0u, 13027u, 65536u, 0xFFFFFFFFu})
    {
        ka_isp_vyr_run_kernels d = Descriptor(uuid);
        EXPECT_EQ(ka_pal_compute_run_kernel(context_.get(), &d), -1) << uuid;
    }
    EXPECT_EQ(ka_pal_compute_run_kernel(context_.get(), nullptr), -1);
    ka_isp_vyr_run_kernels d = Descriptor(13026);
    EXPECT_EQ(ka_pal_compute_run_kernel(nullptr, &d), -1);
    // The same descriptor and context succeed together, so the two refusals above come from the
    // null argument alone.
    EXPECT_EQ(ka_pal_compute_run_kernel(context_.get(), &d), 0);
    EXPECT_TRUE(g_lines.empty());
}

// Each io_buffer uuid computes into its own record: only the instance whose output pointer is missing fails.
TEST_F(PalDispatchTest, EveryIoBufferUuidWritesItsOwnRecord)
{
    const ka_pal_kernel_row &io = ka_pal_kernel_rows[ka_pal_kernel_index("io_buffer")];
    std::vector<uint8_t> blob(144, 0);
    std::memcpy(blob.data(), &io.system_api_uuid, 2);
    for (uint32_t i = 0; i < io.instance_count; ++i)
    {
        void *saved = context_->output_ptr[io.first_slot + i];
        // With one pointer removed at a time, a uuid that led to another instance's record would
        // fail where i and j differ, or succeed where they are equal.
        context_->output_ptr[io.first_slot + i] = nullptr;
        for (uint32_t j = 0; j < io.instance_count; ++j)
        {
            ka_isp_vyr_run_kernels d = Descriptor(io.uuids[j], blob.data(), 144);
            ASSERT_EQ(ka_pal_compute_run_kernel(context_.get(), &d), i == j ? -1 : 0) << i << " " << j;
        }
        context_->output_ptr[io.first_slot + i] = saved;
    }
}

TEST_F(PalDispatchTest, SystemApiBlobsReachTheKernelOnlyWithTheirSizeAndUuid)
{
    struct Case
    {
        const char *what;
        uint32_t uuid;
        uint16_t blob_uuid;
        uint32_t size;
        bool null_data;
        bool payload;
        const char *line;
    };
    // In these cases a log line comes from a wrong uuid alone; a wrong size or null data is
    // dropped silently. 140 bytes is 4 short of io_buffer's 144, while bnlm_3_3 accepts 5. acm_1_1
    // takes no blob, so even a foreign uuid gives no line.
    const Case cases[] = {
        {"io_buffer, right blob", 14288, 47777, 144, false, true, nullptr},
        {"io_buffer, wrong u16", 14288, 47778, 144, false, false,
         "io_buffer (uuid:14288): run_kernel system_api UUID (47778) is different than that kernel system_api UUID "
         "(47777)\n"},
        {"io_buffer, 140 bytes", 14288, 47777, 140, false, false, nullptr},
        {"io_buffer, null data", 14288, 47777, 144, true, false, nullptr},
        {"bnlm_3_3, right blob", 21777, 5901, 5, false, true, nullptr},
        {"bnlm_3_3, io_buffer's uuid", 21777, 47777, 5, false, false,
         "bnlm_3_3 (uuid:21777): run_kernel system_api UUID (47777) is different than that kernel system_api UUID "
         "(5901)\n"},
        {"acm_1_1 takes none", 13026, 47777, 144, false, false, nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Eight spare bytes are allocated, but the descriptor still carries c.size, so the size
        // check sees the case's own value.
        std::vector<uint8_t> blob(c.size + 8, 0);
        std::memcpy(blob.data(), &c.blob_uuid, 2);
        ka_isp_vyr_run_kernels d = Descriptor(c.uuid, c.null_data ? nullptr : blob.data(), c.size);
        LogCapture log;
        // Goes from the uuid to its record slot, then to the kernel row that owns the record.
        const ka_pal_kernel_row &kernel = ka_pal_kernel_rows[ka_pal_record_rows[ka_pal_record_slot(c.uuid)].kernel];
        // The payload is a pointer into the caller's blob, 4 bytes past its start, not a copy.
        EXPECT_EQ(ka_pal_system_api_payload(kernel, d), c.payload ? blob.data() + 4 : nullptr);
        // io_buffer needs its structure: without one it says so and fails; the others run in every case.
        const bool refused = !c.payload && std::string(kernel.name) == "io_buffer";
        EXPECT_EQ(ka_pal_compute_run_kernel(context_.get(), &d), refused ? -1 : 0);
        // One line from the payload check here and one from the run, then io_buffer's own.
        ASSERT_EQ(g_lines.size(), (c.line ? 2u : 0u) + (refused ? 1u : 0u));
        if (refused)
        {
            EXPECT_EQ(g_lines.back().rfind("REZIR: ERROR: Mandatory parameters missing. io_buffer not configured.", 0),
                      0u);
        }
        if (c.line)
        {
            EXPECT_EQ(g_lines[0], c.line);
        }
    }
}
