// The parameter-layer run over a fake kernel layer: record layout, reuse by age, deferred kernels, the error
// list and the buffer checks.
#include "cipr/ka_log.h"
#include "fake_kernels.h"
#include "ispctl/ka_pal.h"
#include "ispctl/ka_pal_validate.h"
#include "pal/ka_pal_inputs.h"
#include "pal_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace pal_test;

namespace
{

// kA and kB are known only through the fake layer's records, and kB fails because SetUp says so.
// The value of kDeferred matters: nothing in the fixture marks it as deferred, so the run must
// know it by its uuid.
constexpr uint32_t kA = 1001;
constexpr uint32_t kB = 1002; // fails
constexpr uint32_t kDeferred = 10326;
constexpr int32_t kFailure = -7;

// Fixture for runs over the fake kernel layer. Run builds the input blob, the list and the
// descriptor as members, so that a test can look at them afterwards through Header, Computed and
// Context. buffer_ and handle_ carry over from one Run to the next within a test, which is what
// the reuse tests rest on.
class PalRun : public testing::Test
{
  protected:
    void SetUp() override
    {
        fake::current() = {};
        fake::current().records = {{28030, 32}, {kA, 64}, {kB, 48}, {kDeferred, 40}};
        fake::current().failures[kB] = kFailure;
        // The handle is made last, once the fake layer has its records and failures.
        Recreate();
    }

    void TearDown() override
    {
        ka_pal_destroy(handle_);
    }

    void Recreate()
    {
        // On the first call handle_ is still null, which ka_pal_destroy accepts.
        ka_pal_destroy(handle_);
        handle_ = ka_pal_create_with(fake::operations);
        ASSERT_NE(handle_, nullptr);
    }

    void AddRecord(uint32_t uuid, uint32_t size)
    {
        fake::current().records.emplace_back(uuid, size);
        Recreate();
    }

    // A run over the kernels into buffer_, with a call-info record of the timestamp and, when given, a reuse
    // table.
    uint32_t Run(std::vector<ka_isp_vyr_run_kernels> &kernels, uint32_t timestamp,
                 std::vector<std::pair<uint32_t, uint32_t>> reuse = {}, void *const *direct = nullptr)
    {
        // The blob is a member because the context goes on pointing into it after the run, where
        // tests read the inputs back.
        blob_ = Blob{};
        blob_.add(28030, {{0, timestamp}});
        if (!reuse.empty())
        {
            std::vector<std::pair<uint32_t, uint32_t>> words;
            for (size_t e = 0; e < reuse.size(); ++e)
            {
                // The reuse table holds uuids from byte 0 and maximum ages from byte 80. Entry 1,
                // for example, goes to bytes 4 and 84. It has room for 20 entries: the uuid of a
                // 21st would land at byte 80, on the first age.
                words.emplace_back(4 * e, reuse[e].first);
                words.emplace_back(80 + 4 * e, reuse[e].second);
            }
            blob_.add(7495, words);
        }
        ka_binary_data input = blob_.view();
        list_ = {static_cast<uint32_t>(kernels.size()), kernels.data(), 0};
        // The run replaces the size with the bytes it used, so the full size has to be set again
        // before each run.
        descriptor_ = {buffer_.data(), static_cast<uint32_t>(buffer_.size())};
        fake::current().log.clear();
        // A value no test expects, so that a count the run did not write shows up.
        count_ = 0xFFFF;
        return ka_pal_run(handle_, &input, &descriptor_, &list_, direct, errors_, &count_);
    }

    // Takes the byte offset of a record from the start of the buffer. The tests add up the sizes
    // to get it: kA comes at 32 after the call info, kB at 32 + 64 = 96, and a third record at 96
    // + 48 = 144.
    const ka_pal_record_header &Header(uint32_t offset) const
    {
        return *reinterpret_cast<const ka_pal_record_header *>(buffer_.data() + offset);
    }

    // Lists the uuids in the order they were computed, which is not the order of the list when a
    // deferred kernel is in it. Run clears the log, so the result covers the latest run alone.
    std::vector<uint32_t> Computed() const
    {
        std::vector<uint32_t> uuids;
        for (const fake::computed &c : fake::current().log)
        {
            uuids.push_back(c.uuid);
        }
        return uuids;
    }

    ka_pal_context *Context()
    {
        return ka_pal_get_context(handle_);
    }

    ka_pal_handle *handle_ = nullptr;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(4096, 0);
    Blob blob_;
    ka_isp_vyr_kernel_list list_{};
    ka_binary_data descriptor_{};
    ka_pal_kernel_error errors_[16]{};
    uint32_t count_ = 0;
};

TEST_F(PalRun, EmptyListFillsOnlyTheCallInfoRecordAndClearsTheDolWord)
{
    std::vector<ka_isp_vyr_run_kernels> none;
    // The blob that Run builds has no record 10437, so the zero found afterwards was written by
    // the run itself.
    SetU32(Input(Context(), 10437), 0, 1);
    EXPECT_EQ(Run(none, 77), 0u);
    EXPECT_EQ(descriptor_.data, buffer_.data());
    EXPECT_EQ(descriptor_.size, 32u);
    EXPECT_EQ(Header(0).uuid, 28030u);
    EXPECT_EQ(Header(0).size, 32);
    EXPECT_EQ(U32(buffer_.data(), 24), 77u) << "the call-info payload carries the timestamp";
    EXPECT_EQ(count_, 0u);
    EXPECT_EQ(U32(Input(Context(), 10437)), 0u);
}

TEST_F(PalRun, FreshBufferComputesEveryRecordAndListsTheFailingKernel)
{
    // 4242 has no record in the fake layer. It takes no space, is not computed and does not count
    // as an error.
    std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(kA), Kernel(kB), Kernel(kDeferred), Kernel(4242)};
    ka_isp_vyr_resolution_info info{};
    // Wider than the 16-bit field of the header, to show that the value is cut: 0x12345 is stored
    // as 0x2345.
    info.input_width = 0x12345;
    info.input_height = 480;
    ka_isp_vyr_resolution_info history{};
    history.output_width = 320;
    history.output_height = 200;
    kernels[0].resolution_info = &info;
    kernels[1].resolution_history = &history;
    EXPECT_EQ(Run(kernels, 10), 0u) << "a kernel failure does not change the result";
    EXPECT_EQ(descriptor_.size, 32u + 64 + 48 + 40) << "a uuid without a record lays out nothing";
    const uint32_t offsets[] = {32, 96, 144};
    const uint32_t uuids[] = {kA, kB, kDeferred};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(uuids[i]);
        EXPECT_EQ(Header(offsets[i]).uuid, uuids[i]);
        EXPECT_EQ(Header(offsets[i]).updated, 1);
        EXPECT_EQ(Header(offsets[i]).time_since_update, 0u);
        EXPECT_EQ(Header(offsets[i]).enable, 1);
    }
    EXPECT_EQ(Header(32).width, 0x2345) << "low 16 bits of the resolution info";
    EXPECT_EQ(Header(32).height, 480);
    EXPECT_EQ(Header(96).width, 320) << "the history's output size without resolution info";
    EXPECT_EQ(Header(96).height, 200);
    EXPECT_EQ(Computed(), (std::vector<uint32_t>{kA, kB, kDeferred})) << "the deferred kernel comes last";
    ASSERT_EQ(count_, 1u);
    EXPECT_EQ(errors_[0].uuid, kB);
    EXPECT_EQ(errors_[0].code, kFailure);
}

TEST_F(PalRun, ReuseRetainsARecordUntilItsMaximumAge)
{
    std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(kA), Kernel(kB)};
    // Only kA has an entry, so kB is computed in every run however little time has passed.
    const std::vector<std::pair<uint32_t, uint32_t>> reuse = {{kA, 5}};
    ASSERT_EQ(Run(kernels, 100, reuse), 0u);
    ASSERT_EQ(Run(kernels, 103, reuse), 0u);
    // At 103 the record is 3 old, which is below 5, so it is kept. Its header is still written:
    // updated drops to 0 and the age grows by the time since the last run.
    EXPECT_EQ(Header(32).updated, 0);
    EXPECT_EQ(Header(32).time_since_update, 3u);
    EXPECT_EQ(U32(buffer_.data(), 32 + 28), 1u) << "the retained payload stays as it was";
    EXPECT_EQ(Computed(), std::vector<uint32_t>{kB});
    EXPECT_EQ(Header(96).updated, 1);

    ASSERT_EQ(Run(kernels, 106, reuse), 0u);
    EXPECT_EQ(Header(32).updated, 1) << "3 + 3 is not below 5";
    EXPECT_EQ(Header(32).time_since_update, 0u);
    EXPECT_EQ(Computed(), (std::vector<uint32_t>{kA, kB}));
}

TEST_F(PalRun, ACallInfoGoingBackwardsDoesNotAgeRetainedRecords)
{
    std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(kA)};
    const std::vector<std::pair<uint32_t, uint32_t>> reuse = {{kA, 5}};
    ASSERT_EQ(Run(kernels, 100, reuse), 0u);
    // Taken as an unsigned difference, 50 - 100 would be 4294967246 and far above the maximum of
    // 5. The record is kept and its age stays 0.
    ASSERT_EQ(Run(kernels, 50, reuse), 0u);
    EXPECT_EQ(Header(32).updated, 0);
    EXPECT_EQ(Header(32).time_since_update, 0u);
}

TEST_F(PalRun, AnotherListOrderTurnsReuseOffFromThatEntryOn)
{
    std::vector<ka_isp_vyr_run_kernels> first = {Kernel(kA), Kernel(kB), Kernel(kDeferred)};
    const std::vector<std::pair<uint32_t, uint32_t>> reuse = {{kA, 50}, {kB, 50}, {kDeferred, 50}};
    ASSERT_EQ(Run(first, 100, reuse), 0u);
    // With 48 bytes for kDeferred the second layout differs from the first at offset 96 in the
    // uuid alone, not in the size. The new size counts without making the handle again: kB lands
    // at 32 + 64 + 48 = 144, not at 136.
    fake::current().records = {{28030, 32}, {kA, 64}, {kB, 48}, {kDeferred, 48}};
    std::vector<ka_isp_vyr_run_kernels> second = {Kernel(kA), Kernel(kDeferred), Kernel(kB)};
    ASSERT_EQ(Run(second, 101, reuse), 0u);
    EXPECT_EQ(Header(32).updated, 0) << "the first entry still matches";
    EXPECT_EQ(Header(96).uuid, kDeferred);
    EXPECT_EQ(Header(96).updated, 1);
    EXPECT_EQ(Header(144).uuid, kB);
    EXPECT_EQ(Header(144).updated, 1) << "reuse stays off after the first mismatch, though kB's header fits";
    EXPECT_EQ(Computed(), (std::vector<uint32_t>{kB, kDeferred}));
}

TEST_F(PalRun, EnableTwoIsRecordedThenRewrittenToZero)
{
    // The run changes the caller's own list entry. The 2 survives only in the record header, while
    // the kernel and the caller see 0 afterwards, so a caller that wants 2 again must set it
    // before the next run.
    std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(kA, 2)};
    ASSERT_EQ(Run(kernels, 1), 0u);
    EXPECT_EQ(Header(32).enable, 2);
    ASSERT_EQ(fake::current().log.size(), 1u);
    EXPECT_EQ(fake::current().log[0].enable, 0);
    EXPECT_EQ(kernels[0].enable, 0);
}

TEST_F(PalRun, ADeferredUuidListedTwiceIsComputedOnceForTheLaterEntry)
{
    std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(kDeferred), Kernel(kA), Kernel(kDeferred)};
    ASSERT_EQ(Run(kernels, 1), 0u);
    // Both entries get a record of their own, at 32 and at 136, with kA between them at 72. Only
    // the computation is done once, after kA, and it uses the last entry.
    EXPECT_EQ(Header(32).uuid, kDeferred);
    EXPECT_EQ(Header(72).uuid, kA);
    EXPECT_EQ(Header(136).uuid, kDeferred);
    ASSERT_EQ(Computed(), (std::vector<uint32_t>{kA, kDeferred}));
    EXPECT_EQ(fake::current().log[1].entry, &kernels[2]);
    EXPECT_EQ(U32(buffer_.data(), 136 + 24), kDeferred) << "the later record holds the result";
}

TEST_F(PalRun, AShortInputRecordGivesEightAfterComputingEveryRecord)
{
    std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(kA), Kernel(kB)};
    // Built by hand because Run would replace the blob. The record of size 4 is shorter than its
    // own 8-byte header, so the walk cannot step over it to reach the last record.
    blob_ = Blob{};
    blob_.add(28030, {{0, 5}}).add(6209, {{0, 1}}).raw(51448, 4, {}).add(56116, {{0, 9}});
    ka_binary_data input = blob_.view();
    list_ = {2, kernels.data(), 0};
    descriptor_ = {buffer_.data(), static_cast<uint32_t>(buffer_.size())};
    EXPECT_EQ(ka_pal_run(handle_, &input, &descriptor_, &list_, nullptr, errors_, &count_), 8u);
    EXPECT_EQ(Input(Context(), 28030), blob_.payload(0));
    EXPECT_EQ(Input(Context(), 6209), blob_.payload(1));
    EXPECT_NE(Input(Context(), 56116), blob_.payload(3)) << "records after the short one are not applied";
    // The descriptor is written here in spite of the 8. A buffer that is too small gives the same
    // 8 but leaves the descriptor as it was, so the result alone does not tell the two apart.
    EXPECT_EQ(descriptor_.size, 32u + 64 + 48);
    EXPECT_EQ(Computed(), (std::vector<uint32_t>{kA, kB}));
}

TEST_F(PalRun, ABufferTooSmallIsRefusedBeforeAnythingIsWritten)
{
    // Without a list the whole layout must fit: one byte short of it, nothing is written.
    std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(kA), Kernel(kB)};
    // The full layout takes 32 + 64 + 48 + 40 = 184 bytes, and this is 183.
    const uint32_t size = 32 + 64 + 48 + 39;
    std::vector<uint8_t> buffer(size, 0xAB);
    ka_binary_data descriptor{buffer.data(), size};
    fake::current().log.clear();
    EXPECT_EQ(ka_pal_run(handle_, nullptr, &descriptor, nullptr, nullptr, errors_, &count_), 8u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(size, 0xAB));
    EXPECT_EQ(descriptor.data, buffer.data());
    EXPECT_EQ(descriptor.size, size);
    EXPECT_TRUE(fake::current().log.empty());
}

// With a list each record is checked as the walk reaches it: the records before the one that does not fit are
// laid out and computed and stay, the error count is the run's own, and the descriptor is not written.
TEST_F(PalRun, AListRecordThatDoesNotFitEndsTheRunWithWhatCameBefore)
{
    struct Case
    {
        uint32_t size;
        uint32_t result;
        // The sizes step over each boundary: 95 bytes hold the call info but not kA, 96 to 143
        // hold kA but not kB, and 144 hold both. At 31 not even the call info fits, and nothing at
        // all is written.
        std::vector<uint32_t> computed;
    } cases[] = {{31, 8, {}},
                 {32, 0, {}},
                 {32 + 63, 8, {}},
                 {32 + 64, 8, {kA}},
                 {32 + 64 + 47, 8, {kA}},
                 {32 + 64 + 48, 0, {kA, kB}}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.size);
        std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(kA), Kernel(kB)};
        // The empty list of the 32-byte cases: the call-info record alone.
        list_ = {c.size == 32 ? 0u : 2u, kernels.data(), 0};
        std::vector<uint8_t> buffer(c.size, 0xAB);
        ka_binary_data descriptor{buffer.data(), c.size};
        fake::current().log.clear();
        // A value no run here would produce, to tell a count that was left alone from one set to
        // 0.
        count_ = 9;
        EXPECT_EQ(ka_pal_run(handle_, nullptr, &descriptor, &list_, nullptr, errors_, &count_), c.result);
        EXPECT_EQ(Computed(), c.computed);
        if (c.size < 32)
        {
            EXPECT_EQ(buffer, std::vector<uint8_t>(c.size, 0xAB));
            EXPECT_EQ(count_, 9u);
            continue;
        }
        EXPECT_EQ(reinterpret_cast<const ka_pal_record_header *>(buffer.data())->uuid, 28030u);
        // kB is the kernel that fails, so the count is 1 only when the buffer had room for it.
        EXPECT_EQ(count_, c.computed.size() == 2 ? 1u : 0u);
        if (c.result == 8)
        {
            EXPECT_EQ(descriptor.size, c.size) << "the descriptor is not written";
        }
        if (c.size >= 32 + 64)
        {
            EXPECT_EQ(reinterpret_cast<const ka_pal_record_header *>(buffer.data() + 32)->uuid, kA);
        }
        else if (c.size > 32)
        {
            // The record is checked before its header is written, so the first byte after the call
            // info is untouched.
            EXPECT_EQ(buffer[32], 0xAB);
        }
    }
}

// A failing kernel of the complete computation is logged by it; the error list and its count stay as they were.
TEST_F(PalRun, WithoutAListEveryRecordIsLaidOutAndTheErrorListIsLeftAlone)
{
    descriptor_ = {buffer_.data(), static_cast<uint32_t>(buffer_.size())};
    // kB fails in this run too, so a run that did report errors here would overwrite the 9 and the
    // entry below.
    count_ = 9;
    errors_[0] = ka_pal_kernel_error{77, 5};
    EXPECT_EQ(ka_pal_run(handle_, nullptr, &descriptor_, nullptr, nullptr, errors_, &count_), 0u);
    EXPECT_EQ(descriptor_.size, 32u + 64 + 48 + 40);
    EXPECT_EQ(Header(0).uuid, 28030u);
    EXPECT_EQ(Header(144).uuid, kDeferred);
    EXPECT_EQ(count_, 9u);
    EXPECT_EQ(errors_[0].uuid, 77u);
    EXPECT_EQ(errors_[0].code, 5);
}

TEST_F(PalRun, MissingArgumentsAndTheInternalBuffer)
{
    std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(kA)};
    list_ = {1, kernels.data(), 0};
    ka_binary_data descriptor{};
    // The handle, the descriptor, the error list and the count are required; leaving out any one
    // of them gives 32. The input blob and the direct inputs may be null, as the successful call
    // further down shows.
    EXPECT_EQ(ka_pal_run(nullptr, nullptr, &descriptor, &list_, nullptr, errors_, &count_), 32u);
    EXPECT_EQ(ka_pal_run(handle_, nullptr, nullptr, &list_, nullptr, errors_, &count_), 32u);
    EXPECT_EQ(ka_pal_run(handle_, nullptr, &descriptor, &list_, nullptr, nullptr, &count_), 32u);
    EXPECT_EQ(ka_pal_run(handle_, nullptr, &descriptor, &list_, nullptr, errors_, nullptr), 32u);
    EXPECT_EQ(descriptor.data, nullptr);

    EXPECT_EQ(ka_pal_run(handle_, nullptr, &descriptor, &list_, nullptr, errors_, &count_), 0u);
    EXPECT_NE(descriptor.data, nullptr) << "a null pointer selects the object's own buffer";
    EXPECT_EQ(descriptor.size, 32u + 64);
    EXPECT_EQ(ka_pal_destroy(nullptr), 0u);
}

TEST_F(PalRun, OutputSizeSumsTheListedRecords)
{
    std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(25352), Kernel(28030), Kernel(4242)};
    ka_isp_vyr_kernel_list list{3, kernels.data(), 0};
    // The first 32 bytes are the call-info record that every output begins with. Listing 28030
    // adds its size a second time, and 4242 adds nothing. The sizes do not come from the fake
    // layer, which has no record for 25352 in this test.
    EXPECT_EQ(ka_pal_get_output_size(&list), 32u + 5656 + 32);
    ka_isp_vyr_kernel_list empty{0, nullptr, 0};
    EXPECT_EQ(ka_pal_get_output_size(&empty), 32u);
    // A null list stands for the complete layout, as in the run, and an empty list for the call
    // info alone.
    EXPECT_EQ(ka_pal_get_output_size(nullptr), 10300720u);
}

// The kernels the run treats itself: defect-pixel flags, the correction kernel, dol and the shading sources.
TEST_F(PalRun, DefectPixelKernelsAndTheCorrectionKernel)
{
    // The records are added in one step and the handle made again once, after the last of them.
    fake::current().records.insert(fake::current().records.end(), {{23488, 40}, {45482, 40}, {11842, 40}, {55093, 40}});
    Recreate();
    struct Case
    {
        const char *name;
        bool direct;
        int32_t disparity_enable;
        uint32_t dpc_word;
        uint32_t disparity_word;
    };
    // dpc_1_3 copies its bypass word into input 6323 when computed directly; otherwise applycorrection ORs in 1.
    const Case cases[] = {{"direct inputs", true, 1, 1, 0x40}, {"no direct inputs", false, 0, 0x41, 0x41}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(23488), Kernel(55093, c.disparity_enable), Kernel(45482),
                                                       Kernel(11842, 0)};
        // The context reads the inputs where they lie in the blob, so the run's changes to them
        // land there. The second case therefore needs a new blob: both words must start at 0x40
        // again.
        blob_ = Blob{};
        blob_.add(28030).add(37707, {{120, 1}}).add(6323, {{0, 0x40}}).add(56116, {{0, 0x40}}).add(10437, {{0, 7}});
        ka_binary_data input = blob_.view();
        list_ = {4, kernels.data(), 0};
        descriptor_ = {buffer_.data(), static_cast<uint32_t>(buffer_.size())};
        std::vector<void *> direct(22, nullptr);
        fake::current().log.clear();
        ASSERT_EQ(
            ka_pal_run(handle_, &input, &descriptor_, &list_, c.direct ? direct.data() : nullptr, errors_, &count_),
            0u);
        // The start value 0x40 tells a copy from an OR. A copied bypass word leaves 1, with the
        // 0x40 gone; an OR leaves 0x40 | 1 = 0x41.
        EXPECT_EQ(U32(Input(Context(), 6323)), c.dpc_word);
        EXPECT_EQ(U32(Input(Context(), 56116)), c.disparity_word);
        EXPECT_EQ(U32(Input(Context(), 10437)), 0u) << "dol_1_0 listed with enable 0";
        // 45482 is third in the list but computed last, so the run holds it back until the other
        // kernels are done.
        EXPECT_EQ(Computed(), (std::vector<uint32_t>{23488, 55093, 11842, 45482}));
    }
}

TEST_F(PalRun, ShadingKernelsStayWhileTheirSourceIsUnchanged)
{
    fake::current().records.emplace_back(53711, 40);
    Recreate();
    std::vector<uint8_t> source(256, 0);
    std::vector<void *> direct(22, nullptr);
    direct[0] = source.data();
    std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(53711)};
    // No reuse table is passed in this test, so whatever is kept is kept because of the source and
    // not because of its age.
    ASSERT_EQ(Run(kernels, 1, {}, direct.data()), 0u);
    EXPECT_EQ(Computed(), std::vector<uint32_t>{53711}) << "reuse is off on a fresh buffer";
    ASSERT_EQ(Run(kernels, 2, {}, direct.data()), 0u);
    EXPECT_TRUE(Computed().empty());
    // A shading record kept in this way still reads as updated, whereas a record kept by its age
    // has 0 here.
    EXPECT_EQ(Header(32).updated, 1);
    source[140] = 1;
    ASSERT_EQ(Run(kernels, 3, {}, direct.data()), 0u);
    EXPECT_EQ(Computed(), std::vector<uint32_t>{53711}) << "byte 140 forces the computation";
    // Put back to 0, so that the next computation can come only from the missing direct inputs and
    // not from this byte.
    source[140] = 0;
    ASSERT_EQ(Run(kernels, 4), 0u);
    EXPECT_EQ(Computed(), std::vector<uint32_t>{53711}) << "without direct inputs the generic compute runs";
}

} // namespace

namespace
{

std::vector<std::string> g_warnings;

// Collects the lines that begin with the warning prefix and drops all other log text. A message
// longer than 255 characters is cut at the end, which leaves the prefix intact.
void CaptureWarning(const char *format, va_list args)
{
    char text[256];
    vsnprintf(text, sizeof(text), format, args);
    // Searching backwards from position 0 can match only at the very start, so a line that merely
    // contains the prefix does not count.
    if (std::string(text).rfind("REZIR: WARNING:", 0) == 0)
    {
        g_warnings.emplace_back(text);
    }
}

// Both TNR5.3 kernels advance the one frame counter: a list holding both warns once, and both still run.
TEST_F(PalRun, BothTnr53KernelsInOneListWarnOnce)
{
    constexpr uint32_t kTnr53 = 35640, kTnr531 = 43630;
    AddRecord(kTnr53, 40);
    AddRecord(kTnr531, 40);
    const ka_log_env env = {nullptr, nullptr, CaptureWarning, nullptr};
    ka_log_set_env(&env);
    struct Row
    {
        std::vector<uint32_t> uuids;
        size_t warnings;
    } rows[] = {{{kTnr53}, 0}, {{kTnr531, kA}, 0}, {{kTnr53, kA, kTnr531}, 1}, {{kTnr531, kTnr53}, 1}};
    // The rows put the two kernels in both orders, once with another kernel between them, so the
    // warning cannot depend on their being neighbours or on which comes first.
    for (const Row &row : rows)
    {
        std::vector<ka_isp_vyr_run_kernels> kernels;
        for (uint32_t uuid : row.uuids)
        {
            kernels.push_back(Kernel(uuid));
        }
        g_warnings.clear();
        // No reuse table is passed, so all the listed kernels are computed in each row although
        // the timestamp stays at 1.
        ASSERT_EQ(Run(kernels, 1), 0u);
        EXPECT_EQ(g_warnings.size(), row.warnings) << row.uuids.size();
        EXPECT_EQ(Computed(), row.uuids);
    }
    // The log environment belongs to no handle and would outlast the fixture, so messages of later
    // tests would still go to CaptureWarning.
    ka_log_clear_env();
}

// A context with every input at its default, made apart from any handle.
struct DefaultContext
{
    // calloc gives zeroed bytes, so whatever the defaults do not set, padding included, is the
    // same in each run and can be compared byte by byte.
    DefaultContext() : context(static_cast<ka_pal_context *>(std::calloc(1, sizeof(ka_pal_context))))
    {
        ka_pal_set_all_input_defaults(context);
        ka_pal_init_input_table(context);
    }
    ~DefaultContext()
    {
        std::free(context);
    }
    // The destructor frees the context, so a copy would lead to freeing it twice.
    DefaultContext(const DefaultContext &) = delete;
    DefaultContext &operator=(const DefaultContext &) = delete;
    ka_pal_context *context;
};

// Compares the raw bytes up to input_ptr. From there on the context holds pointers into itself,
// which differ between two contexts even when all the inputs are equal.
bool InputsEqual(const ka_pal_context &a, const ka_pal_context &b)
{
    return std::memcmp(&a, &b, offsetof(ka_pal_context, input_ptr)) == 0;
}

TEST_F(PalRun, ContextTakesItsDefaultsAtFirstUseOnceAndKeepsWhatIsWrittenLater)
{
    const DefaultContext reference;
    ka_pal_context *context = Context();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(InputsEqual(*context, *reference.context));
    // Until a blob supplies an input, its pointer leads to the slot inside the context itself.
    // These are the addresses that InputsEqual has to leave out.
    for (uint32_t slot = 0; slot < ka_pal_input_count; ++slot)
        ASSERT_EQ(context->input_ptr[slot], reinterpret_cast<uint8_t *>(context) + ka_pal_input_offsets[slot]) << slot;
    EXPECT_NE(context->buffer, nullptr);
    EXPECT_EQ(context->buffer_size, fake::operations.get_full_buffer_size());

    // A written input is the run's to read: asking for the context again, or running, does not set it back.
    SetU32(Input(context, 10437), 4, 0xABCD);
    EXPECT_EQ(Context(), context);
    EXPECT_EQ(U32(Input(context, 10437), 4), 0xABCDu);
    std::vector<ka_isp_vyr_run_kernels> none;
    EXPECT_EQ(Run(none, 5), 0u);
    EXPECT_EQ(Context(), context);
    // The word at byte 4 is used because the run sets the first word of 10437 to 0 when the list
    // has no dol kernel. The blob of this run does not bring the input, so the value in the
    // context is still the one in use.
    EXPECT_EQ(U32(Input(context, 10437), 4), 0xABCDu);
}

// The inputs a kernel computes from, as the fake layer's compute saw them.
std::vector<uint8_t> g_seenInputs;

// Copies the context's input bytes before it calls the fake compute, so the copy shows what the
// kernel was given. The operations table takes a plain function, which cannot capture anything,
// hence the global.
int32_t ComputeSeeingInputs(ka_pal_context *context, const ka_isp_vyr_run_kernels *rk)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(context);
    g_seenInputs.assign(bytes, bytes + offsetof(ka_pal_context, input_ptr));
    return fake::compute(context, rk);
}

TEST_F(PalRun, FirstRunOnAContextNeverAskedForComputesFromTheDefaults)
{
    const DefaultContext reference;
    // Some inputs' defaults are not zero: a run that skipped them would compute from zeros there.
    const auto *defaults = reinterpret_cast<const uint8_t *>(reference.context);
    const std::vector<uint8_t> expected(defaults, defaults + offsetof(ka_pal_context, input_ptr));
    // Guards the test itself: if the defaults were all zero, a context whose defaults were never
    // set would pass as well.
    ASSERT_NE(std::count(expected.begin(), expected.end(), uint8_t{0}), static_cast<ptrdiff_t>(expected.size()));
    ka_pal_operations seeing = fake::operations;
    seeing.compute_run_kernel = &ComputeSeeingInputs;
    ka_pal_destroy(handle_);
    // Recreate would install the plain fake operations, so the handle is replaced by hand. Context
    // must not be called before the run, because asking for the context already sets the defaults.
    handle_ = ka_pal_create_with(seeing);
    ASSERT_NE(handle_, nullptr);
    g_seenInputs.clear();
    std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(kA)};
    EXPECT_EQ(Run(kernels, 9), 0u);
    // The call-info input from the blob does not disturb the comparison: applying a record
    // redirects the input's pointer and leaves the bytes in the context at their defaults.
    EXPECT_TRUE(g_seenInputs == expected);
}
} // namespace
