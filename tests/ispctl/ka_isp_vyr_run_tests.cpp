// The ISP-control run: the call-rate check, the caller's records and skip list, the order and conditions of the
// generated records, the tuning entry and the state a run leaves.
#include "isp_run_util.h"
#include "isp_tuning_util.h"
#include "pal_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace isp_run;

namespace
{

// Drives ka_isp_vyr_run with a fake context and a caller's frame, then reads back what the run
// left in the context. A run writes its records one after another into input_buffer, up to
// input_used, and the helpers walk them by id and size. The context and the parameter buffer live
// on between the runs of one test, so a second Run is judged against what the first one left.
// Tests therefore change the frame between two calls and look at the result code, run_count and
// last_timestamp. A few tests call the helpers behind the run directly.
class IspRun : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        context = FakeContext();
        ASSERT_NE(context, nullptr);
        parameter_buffer.assign(4096, 0);
        descriptor = {parameter_buffer.data(), static_cast<uint32_t>(parameter_buffer.size())};
    }

    ka_err Run()
    {
        // Built anew for each run because a test may have reassigned parameter_buffer, which can
        // move its bytes and change its size; the descriptor from SetUp would then point at freed
        // memory.
        descriptor = {parameter_buffer.data(), static_cast<uint32_t>(parameter_buffer.size())};
        return ka_isp_vyr_run(context.get(), &frame.params, &descriptor);
    }

    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (const auto &[id, size] : Records(context->input_buffer, context->input_used))
            ids.push_back(id);
        return ids;
    }

    bool Has(uint32_t id) const
    {
        const auto ids = Ids();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    const uint8_t *Payload(uint32_t id) const
    {
        // Records of this run only: the buffer past them holds what earlier runs wrote.
        uint32_t at = 0;
        // Adds up whole record sizes to find where each record starts. The payload follows the
        // 8-byte header of id and size, the first record of that id wins, and null means the run
        // wrote none. The pointer leads into the context's buffer, so the next run may overwrite
        // what it shows.
        for (const auto &[record_id, size] : Records(context->input_buffer, context->input_used))
        {
            if (record_id == id)
                return context->input_buffer + at + 8;
            at += size;
        }
        return nullptr;
    }

    ContextPtr context;
    // The caller's side of the call. The parameters point at its sub-structures, so a change to
    // frame.awb or frame.sa reaches the next Run without setting a pointer again.
    Frame frame;
    std::vector<uint8_t> parameter_buffer;
    // A view of parameter_buffer that owns nothing.
    ka_binary_data descriptor{};
};

TEST_F(IspRun, MissingArgumentsAre32)
{
    EXPECT_EQ(ka_isp_vyr_run(nullptr, &frame.params, &descriptor), ka_err_argument);
    EXPECT_EQ(ka_isp_vyr_run(context.get(), nullptr, &descriptor), ka_err_argument);
    EXPECT_EQ(ka_isp_vyr_run(context.get(), &frame.params, nullptr), ka_err_argument);
    // A refused call is not counted as a run.
    EXPECT_EQ(context->run_count, 0u);
}

TEST_F(IspRun, WritesTheRecordsInTheirOrderWithoutAList)
{
    frame.params.hdr_black_levels[0] = 5;
    const int32_t yuv[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Handed over by pointer, so the array has to live until the run is over.
    frame.params.rgb_to_yuv = yuv;
    ASSERT_EQ(Run(), ka_err_none);
    // No characterisation: no black levels or statistics circle.
    const std::vector<uint32_t> expected = {34710, 25130, 12936, 43060, 35527, 33507, 43173, 39047,
                                            32569, 30009, 13749, 12967, 28030, 20593, 34135, 5291};
    // Comparing the whole vector checks the order, the number and the absence of other records at
    // once.
    EXPECT_EQ(Ids(), expected);
    EXPECT_EQ(context->run_count, 1u);
    EXPECT_EQ(U32(Payload(12967)), 1u);
    // The parameter layer saw the call-info record first in its buffer.
    EXPECT_EQ(U32(parameter_buffer.data()), 28030u);
    // The slots hold the addresses of the caller's own structures, not of copies.
    EXPECT_EQ(context->direct_inputs[0], &frame.sa);
    EXPECT_EQ(context->direct_inputs[20], &frame.gbce);
}

TEST_F(IspRun, WhiteBalanceGainsAndTheirAbsence)
{
    ASSERT_EQ(Run(), ka_err_none);
    const uint8_t *wb = Payload(25130);
    ASSERT_NE(wb, nullptr);
    // max(0.5, 1, 0.8) = 1: {1, 1 / 0.5, 1 / 0.8, 1}.
    EXPECT_FLOAT_EQ(F32(wb, 0), 1.0f);
    EXPECT_FLOAT_EQ(F32(wb, 4), 2.0f);
    EXPECT_FLOAT_EQ(F32(wb, 8), 1.25f);
    EXPECT_FLOAT_EQ(F32(wb, 12), 1.0f);

    frame.params.awb = nullptr;
    // Mode 0 makes the second run compute instead of being answered as unchanged.
    frame.params.call_rate_mode = 0;
    ASSERT_EQ(Run(), ka_err_none);
    // Looked up again because the second run has written the buffer anew and the old pointer
    // belongs to the first run's layout.
    wb = Payload(25130);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(F32(wb, 4 * i), 1.0f);
    // The tuning conditions have their own fallback: with no awb the colour temperature is taken
    // as 4500.
    const ka_isp_vyr_tuning_conditions c = ka_isp_vyr_tuning_conditions_for(&frame.params, nullptr);
    EXPECT_EQ(c.cct, 4500u);
    EXPECT_FLOAT_EQ(c.analog_gain, 2.0f);
}

TEST_F(IspRun, DigitalGainRecordFollowsTheGainNotTheSkipList)
{
    // One gain, whether the caller brings a record of the same id, and whether the generated
    // record is expected.
    struct Case
    {
        float gain;
        bool skip;
        bool written;
    };
    for (const Case c : {Case{0.5f, false, false}, Case{1.0f, false, true}, Case{1.0f, true, true}})
    {
        frame.params.isp_digital_gain = c.gain;
        std::vector<uint8_t> custom = {0x87, 0x98, 0, 0, 16, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0}; // 39047
        ka_isp_vyr_custom_records records{custom.data(), static_cast<uint32_t>(custom.size())};
        // Set on every pass, since the blob and its descriptor end with the loop body and the
        // pointer must not outlast them.
        frame.params.custom_records = c.skip ? &records : nullptr;
        ASSERT_EQ(Run(), ka_err_none);
        const auto ids = Ids();
        const auto n = std::count(ids.begin(), ids.end(), 39047u);
        // Counts the generated and the caller's record together. Gain 0.5 without a list gives 0,
        // gain 1 without a list gives 1, and gain 1 with the caller's record gives 1 + 1 = 2, so a
        // listed id does not hold this generated record back.
        EXPECT_EQ(n, (c.written ? 1 : 0) + (c.skip ? 1 : 0)) << c.gain << " " << c.skip;
    }
}

TEST_F(IspRun, CallersRecordReplacesTheGeneratedOneAfterTheTuningRecords)
{
    // One record: 8 bytes of header and 16 bytes for four gains, which makes the 24 of its size
    // field.
    std::vector<uint8_t> custom(24, 0);
    const uint32_t header[2] = {34710, 24};
    std::memcpy(custom.data(), header, 8);
    // Gains of 3 tell the caller's record from a generated one of the same id.
    const float gains[4] = {3, 3, 3, 3};
    std::memcpy(custom.data() + 8, gains, 16);
    ka_isp_vyr_custom_records records{custom.data(), 24};
    frame.params.custom_records = &records;
    ASSERT_EQ(Run(), ka_err_none);
    const auto ids = Ids();
    // Stops here on an empty list, because back() on an empty vector is undefined.
    ASSERT_FALSE(ids.empty());
    // One copy means the generated record was left out; standing last means the caller's came
    // after everything generated.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 34710u), 1);
    EXPECT_EQ(ids.back(), 34710u);
    // The record is the last one, so its 16 payload bytes end at input_used and begin 16 before
    // it.
    EXPECT_FLOAT_EQ(F32(context->input_buffer, context->input_used - 16), 3.0f);
}

// The caller's blob has to be covered exactly by its records, each at least as long as its header,
// and may hold no more than a hundred of them.
TEST_F(IspRun, CallersRecordsThatDoNotTileAre32AndChangeNothing)
{
    struct Case
    {
        const char *name;
        std::vector<uint32_t> words; // id, size pairs
        // Given apart from the words so that a blob can end in the middle of a header.
        uint32_t blob_size;
    };
    // The first claims 32 bytes of a 16-byte blob. Size 0 would keep a walk on the spot, size 4 is
    // shorter than the 8-byte header, and the last blob ends after the id.
    std::vector<Case> cases = {
        {"past the blob", {34710, 32, 0, 0}, 16},
        {"size 0", {34710, 0, 0, 0}, 16},
        {"size 4", {34710, 4, 0, 0}, 16},
        {"half a header", {34710, 8}, 4},
    };
    // These records consist of headers alone and tile their 808 bytes exactly, so the count is the
    // one thing left to refuse.
    Case hundred_one{"101 records", {}, 101 * 8};
    for (uint32_t i = 0; i < 101; ++i)
        hundred_one.words.insert(hundred_one.words.end(), {1000 + i, 8});
    cases.push_back(hundred_one);
    for (const Case &c : cases)
    {
        ka_isp_vyr_custom_records records{reinterpret_cast<const uint8_t *>(c.words.data()), c.blob_size};
        frame.params.custom_records = &records;
        frame.params.call_rate_mode = 2;
        EXPECT_EQ(Run(), ka_err_argument) << c.name;
        // All cases share one context, so a count or timestamp changed by any refused call would
        // also show in the cases after it.
        EXPECT_EQ(context->run_count, 0u) << c.name;
        EXPECT_EQ(context->last_timestamp, 0u) << c.name;
    }
    // A hundred records are the most the skip list holds.
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < 100; ++i)
        words.insert(words.end(), {1000 + i, 8});
    ka_isp_vyr_custom_records records{reinterpret_cast<const uint8_t *>(words.data()), 800};
    // Reads the list directly, without a run: ids 1000 to 1099 at 8 bytes each fill the 800 bytes.
    ka_isp_vyr_skip_list list{};
    EXPECT_EQ(ka_isp_vyr_read_skip_list(&records, &list), ka_err_none);
    EXPECT_EQ(list.count, 100u);
}

TEST_F(IspRun, CallersRecordsThatDoNotFitTheInputBufferAre32)
{
    // The blob is a single well-formed record, so it passes the tiling check. It leaves 1000 bytes
    // of the input buffer for the generated records, which need more.
    std::vector<uint8_t> custom(ka_isp_vyr_input_buffer_size - 1000, 0);
    const uint32_t header[2] = {1234, static_cast<uint32_t>(custom.size())};
    std::memcpy(custom.data(), header, 8);
    ka_isp_vyr_custom_records records{custom.data(), static_cast<uint32_t>(custom.size())};
    frame.params.custom_records = &records;
    EXPECT_EQ(Run(), ka_err_argument);
    // The timestamp is untouched although this refusal depends on the room in the buffer and not
    // on the form of the blob.
    EXPECT_EQ(context->last_timestamp, 0u);
}

// The call-rate check over a buffer an earlier run filled.
TEST_F(IspRun, CallRateCheck)
{
    // Each case makes one computing run, moves the timestamp by advance, applies change to the
    // frame and expects the given result from the second run.
    struct Case
    {
        const char *name;
        uint32_t mode;
        int32_t interval;
        int64_t advance;
        // A plain function pointer, so the lambdas cannot capture and get the frame as their
        // argument.
        void (*change)(Frame &);
        ka_err expected;
    };
    const auto none = [](Frame &) {};
    // Mode 2 computes on a change, mode 1 also once the interval has passed, and mode 0 without
    // either. The noise strength goes from -20 to 236, which share the low byte 236, so that
    // counts as no change. The colour temperature may drift by less than 10 either way: 5009 is
    // the same as 5000, 4990 is not. With advance -1 the second call is at 999999, before the
    // stamp of the first, and computes.
    const Case cases[] = {
        {"mode 2 no change", 2, 0, 1, none, ka_isp_vyr_not_changed},
        {"mode 1 within the interval", 1, 33000, 20000, none, ka_isp_vyr_not_changed},
        {"mode 1 past the interval", 1, 33000, 40000, none, ka_err_none},
        {"mode 0", 0, 0, 0, none, ka_err_none},
        {"sharpening level", 2, 0, 1, [](Frame &f) { f.params.sharpening.level = 2; }, ka_err_none},
        {"noise strength high byte only", 2, 0, 1, [](Frame &f) { f.params.noise_reduction.strength += 256; },
         ka_isp_vyr_not_changed},
        {"manual hue", 2, 0, 1, [](Frame &f) { f.params.manual_hue = 3; }, ka_err_none},
        {"digital gain tiny", 2, 0, 1, [](Frame &f) { f.params.isp_digital_gain += 0.00001f; }, ka_isp_vyr_not_changed},
        {"digital gain", 2, 0, 1, [](Frame &f) { f.params.isp_digital_gain += 0.01f; }, ka_err_none},
        {"base gamma", 2, 0, 1, [](Frame &f) { f.gbce.base_gamma = 1.1f; }, ka_err_none},
        {"not converged", 2, 0, 1, [](Frame &f) { f.exposure_result.converged = 0; }, ka_err_none},
        {"sensor settings", 2, 0, 1, [](Frame &f) { f.exposure.sensitivity = 8; }, ka_err_none},
        {"cct by 9", 2, 0, 1, [](Frame &f) { f.awb.cct += 9; }, ka_isp_vyr_not_changed},
        {"cct by 10", 2, 0, 1, [](Frame &f) { f.awb.cct -= 10; }, ka_err_none},
        {"awb moving", 2, 0, 1, [](Frame &f) { f.awb.convergence_distance = 0.01f; }, ka_err_none},
        {"shading changed", 2, 0, 1, [](Frame &f) { f.sa.updated = 1; }, ka_err_none},
        {"buffer from the future", 2, 0, -1, none, ka_err_none},
    };
    // With a list: the fake kernel layer fills the call-info record only on the list path.
    std::vector<ka_isp_vyr_run_kernels> kernels = {pal_test::Kernel(41108)};
    ka_isp_vyr_run_kernel_list list{1, kernels.data(), 0, nullptr};
    frame.params.run_kernels = &list;
    for (const Case &c : cases)
    {
        // A new context per case, so that neither the run count nor the remembered inputs come
        // from the case before.
        context = FakeContext();
        Frame &f = frame;
        // A set flag counts as a change by itself and would make the mode 2 cases compute whatever
        // else they do.
        f.sa.updated = 0;
        f.params.call_rate_mode = c.mode;
        f.params.call_rate_interval = c.interval;
        f.params.timestamp = 1000000;
        // The frame is shared by the cases, so each value that a change function touches is put
        // back to its start here.
        f.params.sharpening.level = 1;
        f.params.noise_reduction.strength = -20;
        f.params.manual_hue = 0;
        f.params.isp_digital_gain = 1.0f;
        f.gbce.base_gamma = 1.0f;
        f.exposure_result.converged = 1;
        f.exposure.sensitivity = 7;
        f.awb.cct = 5000;
        f.awb.convergence_distance = 0.0f;
        // The first run of a context always computes: its buffer holds no call-info record yet.
        ASSERT_EQ(Run(), ka_err_none) << c.name;
        // Taken after the first run, to show that a call answered as unchanged does not raise it.
        const uint32_t runs = context->run_count;
        f.params.timestamp = static_cast<uint64_t>(1000000 + c.advance);
        c.change(f);
        EXPECT_EQ(Run(), c.expected) << c.name;
        if (c.expected == ka_isp_vyr_not_changed)
        {
            EXPECT_EQ(context->run_count, runs) << c.name;
            // The stamp stays that of the run that computed; a skipped call does not move it.
            EXPECT_EQ(context->last_timestamp, 1000000u) << c.name;
        }
    }
}

TEST_F(IspRun, ABufferWithoutCallInfoAlwaysComputes)
{
    std::vector<ka_isp_vyr_run_kernels> kernels = {pal_test::Kernel(41108)};
    ka_isp_vyr_run_kernel_list list{1, kernels.data(), 0, nullptr};
    frame.params.run_kernels = &list;
    frame.params.call_rate_mode = 2;
    frame.sa.updated = 0;
    ASSERT_EQ(Run(), ka_err_none);
    // Wipes the call-info record at the head of the buffer. Inputs and timestamp are the same and
    // mode 2 is set, so the missing record is what makes the second call compute.
    std::fill(parameter_buffer.begin(), parameter_buffer.end(), 0);
    EXPECT_EQ(Run(), ka_err_none);
    EXPECT_EQ(context->run_count, 2u);
}

TEST_F(IspRun, ModeZeroTwiceComputesTwice)
{
    ASSERT_EQ(Run(), ka_err_none);
    ASSERT_EQ(Run(), ka_err_none);
    EXPECT_EQ(context->run_count, 2u);
}

// A run whose parameter layer failed leaves the comparison values alone, so the same inputs compute again.
TEST_F(IspRun, AParameterLayerFailureThenTheSameInputsComputes)
{
    std::vector<ka_isp_vyr_run_kernels> kernels = {pal_test::Kernel(41108)};
    ka_isp_vyr_run_kernel_list list{1, kernels.data(), 0, nullptr};
    frame.params.run_kernels = &list;
    frame.params.call_rate_mode = 2;
    frame.sa.updated = 0;
    ASSERT_EQ(Run(), ka_err_none);
    // A real change, so that mode 2 gets past the check and reaches the parameter layer.
    frame.params.sharpening.level = 2;
    frame.params.timestamp += 1;
    ka_pal_handle *pal = context->pal;
    // Without its handle the parameter layer cannot work and the run fails late. The handle is
    // kept aside and put back for the next call.
    context->pal = nullptr;
    EXPECT_EQ(Run(), ka_err_argument);
    context->pal = pal;
    // Had the failed run stored sharpening level 2, this call would find nothing changed and leave
    // the parameter buffer without the new level.
    EXPECT_EQ(Run(), ka_err_none);
    EXPECT_EQ(context->last_inputs.sharpening_level, 2u);
    frame.params.timestamp += 1;
    // The successful run has stored the values, so the same inputs one tick later are recognised
    // as unchanged.
    EXPECT_EQ(Run(), ka_isp_vyr_not_changed);
}

// Whether the shading table is written depends on the kernels of the list and on the adaptor's
// updated flag together.
TEST_F(IspRun, ShadingTableOnlyForAListWithAConsumer)
{
    std::vector<ka_isp_vyr_run_kernels> kernels = {pal_test::Kernel(41108), pal_test::Kernel(54605)};
    ka_isp_vyr_run_kernel_list list{2, kernels.data(), 0, nullptr};
    frame.params.run_kernels = &list;
    ASSERT_EQ(Run(), ka_err_none);
    EXPECT_TRUE(Has(12936));
    EXPECT_TRUE(Has(8767)); // bnlm at the built-in geometry
    EXPECT_FALSE(Has(33093));

    std::vector<ka_isp_vyr_run_kernels> plain = {pal_test::Kernel(28030), pal_test::Kernel(1234)};
    // Assigned in place: frame.params.run_kernels still points at this object, so the next run
    // sees the new kernels.
    list = {2, plain.data(), 0, nullptr};
    ASSERT_EQ(Run(), ka_err_none);
    EXPECT_FALSE(Has(12936));
    EXPECT_FALSE(Has(8767));
    EXPECT_FALSE(Has(4787));
    EXPECT_FALSE(Has(33093));
    // Without a change the table is still written for nobody's harm.
    frame.sa.updated = 0;
    ASSERT_EQ(Run(), ka_err_none);
    EXPECT_TRUE(Has(12936));
}

// Which array the layer worked on shows in the address of the last kernel it logged.
TEST_F(IspRun, TheParameterLayerGetsACopyOfAShortListAndTheCallersOwnOfALongOne)
{
    std::vector<ka_isp_vyr_run_kernels> kernels(3, pal_test::Kernel(41108));
    ka_isp_vyr_run_kernel_list list{3, kernels.data(), 0, nullptr};
    frame.params.run_kernels = &list;
    ASSERT_EQ(Run(), ka_err_none);
    ASSERT_FALSE(fake::current().log.empty());
    EXPECT_NE(fake::current().log.back().entry, &kernels[2]);
    // The context remembers the caller's array even when the layer was given a copy.
    EXPECT_EQ(context->last_run_kernels, kernels.data());

    // Filling the vector with 127 kernels may move its storage, so the list below takes the
    // address again.
    kernels.assign(127, pal_test::Kernel(41108));
    parameter_buffer.assign(16384, 0);
    list = {127, kernels.data(), 0, nullptr};
    // Cleared so that the last log entry can only come from the second run.
    fake::current().log.clear();
    ASSERT_EQ(Run(), ka_err_none);
    EXPECT_EQ(fake::current().log.back().entry, &kernels[126]);
}

// The tuning entry comes from the first live descriptor's record id and the list's bank.
TEST_F(IspRun, TuningRecordsOfTheProgramGroupsEntry)
{
    using isp_test::Binary;
    using isp_test::Item;
    // Both records hold an item with the same id but different values, so the first word of the
    // payload tells which entry was used: 11 for 60001, 21 for 60002.
    const std::vector<uint8_t> bytes =
        Binary().Record(60001, {Item(7000, {11, 12})}).Record(60002, {Item(7000, {21, 22})}).Finish();
    ka_binary_data tuning{const_cast<uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    context = FakeContext(&tuning);
    ASSERT_EQ(context->tuning_bank_count, 1u);
    std::vector<ka_isp_vyr_run_kernels> kernels = {pal_test::Kernel(41108), pal_test::Kernel(54605)};
    kernels[0].stream_id = 60001;
    // A disabled descriptor does not name the entry, so the choice falls to the second kernel and
    // its stream id 60002.
    kernels[0].enable = KA_ISP_VYR_KERNEL_DISABLED;
    kernels[1].stream_id = 60002;
    ka_isp_vyr_run_kernel_list list{2, kernels.data(), 0, nullptr};
    frame.params.run_kernels = &list;
    ASSERT_EQ(Run(), ka_err_none);
    const uint8_t *payload = Payload(7000);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(U32(payload, 0), 21u);

    // Without a list the caller's entry id selects.
    frame.params.run_kernels = nullptr;
    frame.params.tuning_entry_id = 60001;
    ASSERT_EQ(Run(), ka_err_none);
    EXPECT_EQ(U32(Payload(7000), 0), 11u);
    // A graph stream id below the tuning ids finds no entry.
    kernels[1].stream_id = 2;
    frame.params.run_kernels = &list;
    ASSERT_EQ(Run(), ka_err_none);
    EXPECT_EQ(Payload(7000), nullptr);
}

TEST_F(IspRun, AwbStatisticsResolutionIsCapturedOnce)
{
    ka_isp_vyr_resolution_info first{}, second{};
    first.output_width = 64;
    first.output_height = 48;
    second.output_width = 32;
    second.output_height = 24;
    std::vector<ka_isp_vyr_run_kernels> kernels = {pal_test::Kernel(33260)};
    kernels[0].resolution_history = &first;
    ka_isp_vyr_run_kernel_list list{1, kernels.data(), 0, nullptr};
    frame.params.run_kernels = &list;
    ASSERT_EQ(Run(), ka_err_none);
    // The context already holds the first resolution, so the other one offered to the second run
    // is ignored.
    kernels[0].resolution_history = &second;
    ASSERT_EQ(Run(), ka_err_none);
    // The output width lies at byte 24 of the captured record and is still the first run's 64, not
    // 32.
    EXPECT_EQ(U32(context->awb_stats_resolution, 24), 64u);
}

// Every record the input filling builds is the run's own record of that id, byte for byte; ids it does not build,
// missing sources and too little room give nothing.
TEST_F(IspRun, FillingAnInputByItsIdGivesTheRunsRecord)
{
    const int32_t yuv[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    frame.params.rgb_to_yuv = yuv;
    // At 1 or more, so that the run also writes the digital gain record and it takes part in the
    // comparison.
    frame.params.isp_digital_gain = 1.5f;
    frame.params.sharpening = {3, -2};
    ASSERT_EQ(Run(), ka_err_none);
    uint32_t compared = 0;
    uint32_t at = 0;
    for (const auto &[id, size] : Records(context->input_buffer, context->input_used))
    {
        const uint8_t *record = context->input_buffer + at;
        at += size;
        if (id == 12936) // the lens-shading table is the run's alone
            continue;
        // Eight bytes more than the record, filled with a pattern; the byte just behind the record
        // shows whether the filling wrote too far.
        std::vector<uint8_t> filled(size + 8, 0xA5);
        // The records' unset words keep what the buffer held: start from the run's bytes.
        std::memcpy(filled.data(), record, size);
        // Clears the copied header, so that the id and size compared below have to be written by
        // the filling itself.
        std::memset(filled.data(), 0, 8);
        ASSERT_EQ(ka_isp_vyr_fill_input_by_uuid(context.get(), &frame.params, id, filled.data(), size), size) << id;
        EXPECT_EQ(std::memcmp(filled.data(), record, size), 0) << id;
        EXPECT_EQ(filled[size], 0xA5) << id;
        // One byte too little room gives 0, not a shortened record.
        EXPECT_EQ(ka_isp_vyr_fill_input_by_uuid(context.get(), &frame.params, id, filled.data(), size - 1), 0u) << id;
        ++compared;
    }
    // The sixteen records of a run without a list, less the shading table skipped above.
    EXPECT_EQ(compared, 15u);
    // Large enough for a shading table, so that a 0 below cannot come from lack of room.
    std::vector<uint8_t> room(ka_isp_vyr_size_shading_table, 0);
    const auto fill = [&](uint32_t id) {
        return ka_isp_vyr_fill_input_by_uuid(context.get(), &frame.params, id, room.data(),
                                             static_cast<uint32_t>(room.size()));
    };
    for (uint32_t id : {12936u, 8767u, 4787u, 33093u, 47936u, 0u})
        EXPECT_EQ(fill(id), 0u) << id;
    // Below 1 there is no digital gain record, by the same rule as in a run.
    frame.params.isp_digital_gain = 0.5f;
    EXPECT_EQ(fill(39047), 0u);
    // Taking the parameter adaptor away removes the records that draw on it, while the white
    // balance style record 34710 is still filled: 8 bytes of header and four floats make 24.
    frame.params.pa = nullptr;
    for (uint32_t id : {45817u, 43173u, 51448u, 30009u})
        EXPECT_EQ(fill(id), 0u) << id;
    EXPECT_EQ(fill(34710), 24u) << "four 1.0 without the parameter adaptor";
    frame.params.gbce = nullptr;
    EXPECT_EQ(fill(32569), 0u);
    EXPECT_EQ(ka_isp_vyr_fill_input_by_uuid(nullptr, &frame.params, 34710, room.data(), 24), 0u);
    EXPECT_EQ(ka_isp_vyr_fill_input_by_uuid(context.get(), nullptr, 34710, room.data(), 24), 0u);
}

// The call-rate check's two parts: the call_info record that leads a filled parameter buffer, and the change test.
TEST_F(IspRun, CallTimestampAndChangeTest)
{
    // The record is 32 bytes long, with the timestamp at byte 24 behind the header and 16 bytes of
    // payload. The remaining bytes keep the vector longer than any view of it.
    std::vector<uint8_t> bytes(40, 0);
    const uint32_t head[2] = {28030, 32};
    std::memcpy(bytes.data(), head, 8);
    const uint64_t stamp = 0x1122334455667788ull;
    std::memcpy(bytes.data() + 24, &stamp, 8);
    uint64_t read = 0;
    ka_binary_data view{bytes.data(), 32};
    EXPECT_TRUE(ka_isp_vyr_read_call_timestamp(&view, &read));
    EXPECT_EQ(read, stamp);
    // One thing is broken at a time and mended before the next: a view one byte short, a size
    // field of 16, then an id whose low byte is cleared.
    view.size = 31;
    EXPECT_FALSE(ka_isp_vyr_read_call_timestamp(&view, &read));
    view.size = 32;
    bytes[4] = 16;
    EXPECT_FALSE(ka_isp_vyr_read_call_timestamp(&view, &read));
    bytes[4] = 32, bytes[0] = 0;
    EXPECT_FALSE(ka_isp_vyr_read_call_timestamp(&view, &read));
    EXPECT_FALSE(ka_isp_vyr_read_call_timestamp(nullptr, &read));

    ASSERT_EQ(Run(), ka_err_none);
    // Nothing differs from the run just made, but the adaptor's updated flag is still set and is
    // enough.
    EXPECT_TRUE(ka_isp_vyr_inputs_changed(context.get(), &frame.params)) << "a new shading table";
    frame.sa.updated = 0;
    EXPECT_FALSE(ka_isp_vyr_inputs_changed(context.get(), &frame.params));
    frame.params.effect = 3;
    EXPECT_TRUE(ka_isp_vyr_inputs_changed(context.get(), &frame.params));
    // Put back so that the colour temperature is the only difference in the next check.
    frame.params.effect = 0;
    frame.awb.cct += 9;
    EXPECT_FALSE(ka_isp_vyr_inputs_changed(context.get(), &frame.params)) << "under 10 K";
    // The test compares with the values of the last run and stores none itself, so the 9 from
    // before and this 1 add up to 10.
    frame.awb.cct += 1;
    EXPECT_TRUE(ka_isp_vyr_inputs_changed(context.get(), &frame.params));
    EXPECT_TRUE(ka_isp_vyr_inputs_changed(nullptr, &frame.params));
}

// The AWB statistics resolution of a list: the first AWB statistics kernel's record, zeros without one.
TEST_F(IspRun, AwbStatisticsResolutionOfAList)
{
    ka_isp_vyr_resolution_info first{}, second{};
    first.output_width = 64;
    second.output_width = 32;
    // Two kernels of the statistics id follow an unrelated one, to show that the first match
    // decides.
    std::vector<ka_isp_vyr_run_kernels> kernels = {pal_test::Kernel(5), pal_test::Kernel(33260),
                                                   pal_test::Kernel(33260)};
    kernels[1].resolution_history = &first;
    kernels[2].resolution_history = &second;
    ka_isp_vyr_run_kernel_list list{3, kernels.data(), 0, nullptr};
    uint8_t out[48];
    std::memset(out, 0xFF, sizeof out);
    ka_isp_vyr_copy_awb_stats_resolution(&list, out);
    EXPECT_EQ(U32(out, 24), 64u);
    // The search ends at the first match even without a record: the result is zeros, not the 32 of
    // the kernel behind it.
    kernels[1].resolution_history = nullptr;
    ka_isp_vyr_copy_awb_stats_resolution(&list, out);
    EXPECT_EQ(std::count(out, out + 48, 0), 48) << "the first one has no record";
    // Shortens the list to the unrelated kernel alone.
    list.count = 1;
    // Filled with 0xFF again, so that the zeros counted next must have been written by this call.
    std::memset(out, 0xFF, sizeof out);
    ka_isp_vyr_copy_awb_stats_resolution(&list, out);
    EXPECT_EQ(std::count(out, out + 48, 0), 48);
    std::memset(out, 0xFF, sizeof out);
    ka_isp_vyr_copy_awb_stats_resolution(nullptr, out);
    EXPECT_EQ(std::count(out, out + 48, 0), 48);
    // A null destination has to be tolerated; there is no result to check.
    ka_isp_vyr_copy_awb_stats_resolution(&list, nullptr);
}

// The context's input buffer, its direct inputs and the last kernel errors, as a run leaves them.
TEST_F(IspRun, ContextBuffersAndKernelErrors)
{
    ASSERT_EQ(Run(), ka_err_none);
    ka_binary_data out{};
    ASSERT_EQ(ka_isp_vyr_get_input_buffer(context.get(), &out), ka_err_none);
    EXPECT_EQ(out.data, context->input_buffer);
    EXPECT_EQ(out.size, 328920u);
    ASSERT_EQ(ka_isp_vyr_get_direct_inputs(context.get(), &out), ka_err_none);
    EXPECT_EQ(out.data, static_cast<void *>(context->direct_inputs));
    // Room for 22 pointers of 8 bytes each.
    EXPECT_EQ(out.size, 176u);
    EXPECT_EQ(static_cast<void **>(out.data)[0], &frame.sa);
    EXPECT_EQ(ka_isp_vyr_get_input_buffer(nullptr, &out), ka_err_argument);
    EXPECT_EQ(ka_isp_vyr_get_input_buffer(context.get(), nullptr), ka_err_argument);
    EXPECT_EQ(ka_isp_vyr_get_direct_inputs(nullptr, &out), ka_err_argument);
    EXPECT_EQ(ka_isp_vyr_get_direct_inputs(context.get(), nullptr), ka_err_argument);
    // Set by hand, since no kernel failed in this run; the getter hands out the context's own
    // array and this count.
    context->kernel_error_count = 2;
    ka_pal_kernel_error *errors = nullptr;
    uint32_t count = 0;
    ka_isp_vyr_get_kernel_errors(context.get(), &errors, &count);
    EXPECT_EQ(errors, context->kernel_errors);
    EXPECT_EQ(count, 2u);
    // Either a null output or a null context must be accepted without a crash.
    ka_isp_vyr_get_kernel_errors(context.get(), nullptr, &count);
    ka_isp_vyr_get_kernel_errors(nullptr, &errors, &count);
}

} // namespace
