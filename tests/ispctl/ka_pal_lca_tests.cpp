// The LCA object: its change test against the last success, its run and its place in the parameter-layer run.
#include "fake_kernels.h"
#include "ispctl/ka_pal_lca.h"
#include "pal_test_util.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pal_test;

namespace
{

// The LCA object runs here on a provider, a record index and a compute function that are all under
// the test's control. Each run passes entry 9 of the direct inputs and input 6209 to the fake
// compute function and writes into storage_ through the index. lca_ is built on provider_ and
// index_, so both have to be in place before it.
class LcaObject : public testing::Test
{
  protected:
    void SetUp() override
    {
        fake::current() = {};
        // The uint64_t elements give the record 8-byte alignment, and 8192 bytes leave room beyond
        // the 5656 that the view states.
        storage_.resize(8192 / 8);
        ka_pal_record_index_build(&index_storage_, &list_);
        index_ = reinterpret_cast<ka_pal_record_index *>(&index_storage_);
        ka_binary_data view{storage_.data(), 5656};
        ASSERT_EQ(ka_pal_buffer_set(index_, &view), 0u);
        lca_ = std::make_unique<Lca_1_0>(provider_, *index_, &fake::compute_lca);
        direct_.assign(22, nullptr);
    }

    void TearDown() override
    {
        // The index was built in raw bytes, so no destructor runs for it unless it is destroyed
        // here.
        ka_pal_record_index_destroy(index_);
    }

    void SetCmc(void *cmc)
    {
        direct_[9] = cmc;
        provider_.setDirectInputs(direct_.data());
    }

    ka_isp_vyr_run_kernels lca_kernel_ = Kernel(25352);
    ka_isp_vyr_kernel_list list_{1, &lca_kernel_, 0};
    PalInputProvider provider_{&list_};
    alignas(ka_pal_record_index) unsigned char index_storage_[sizeof(ka_pal_record_index)];
    ka_pal_record_index *index_ = nullptr;
    std::vector<uint64_t> storage_;
    std::unique_ptr<Lca_1_0> lca_;
    std::vector<void *> direct_;
};

TEST_F(LcaObject, ChangesAreMeasuredAgainstTheLastSuccess)
{
    int cmc_a = 0;
    int cmc_b = 0;
    SetCmc(&cmc_a);
    EXPECT_TRUE(lca_->isChanged(lca_kernel_)) << "first use";
    ASSERT_EQ(lca_->run(lca_kernel_), 0u);
    EXPECT_EQ(fake::current().lca_cmc.back(), &cmc_a);
    EXPECT_EQ(U32(storage_.data(), 24), 0x11111111u) << "the payload follows the record header";
    EXPECT_FALSE(lca_->isChanged(lca_kernel_));

    Blob blob;
    blob.add(6209, {{16, 30}});
    ka_binary_data view = blob.view();
    // The provider hands out pointers into the blob, so blob has to live until the last run that
    // reads it.
    provider_.setInputBlob(&view);
    EXPECT_FALSE(lca_->isChanged(lca_kernel_)) << "new tuning values alone are no change";

    SetCmc(&cmc_b);
    EXPECT_TRUE(lca_->isChanged(lca_kernel_)) << "another characterisation";
    fake::current().lca_result = -1;
    // The kernel's own failure value does not come through: -1 here, and 3 in the run test below,
    // both turn into 2.
    EXPECT_EQ(lca_->run(lca_kernel_), 2u);
    EXPECT_EQ(fake::current().lca_tuning.back(), static_cast<const void *>(blob.payload(0)));
    fake::current().lca_result = 0;
    EXPECT_TRUE(lca_->isChanged(lca_kernel_)) << "a failure remembers nothing";
    ASSERT_EQ(lca_->run(lca_kernel_), 0u);
    EXPECT_FALSE(lca_->isChanged(lca_kernel_));
    lca_kernel_.enable = 0;
    EXPECT_TRUE(lca_->isChanged(lca_kernel_));
}

TEST_F(LcaObject, DefaultTuningNullCharacterisationAndMissingRecord)
{
    ASSERT_EQ(lca_->run(lca_kernel_), 0u);
    EXPECT_EQ(fake::current().lca_cmc.back(), nullptr) << "computed with the kernel's own bypass";
    const ka_pal_lca_1_0_input *tuning = fake::current().lca_tuning.back();
    ASSERT_NE(tuning, nullptr);
    EXPECT_EQ(tuning->rmax_measured, 0xFFFF0) << "the provider's default buffer";
    EXPECT_EQ(tuning->correction_power, 64);

    // Rebuilding in the same storage keeps the index that lca_ was given at its address, but now
    // without a buffer. The run then fails before it calls the kernel, which is why the call count
    // stays at 1.
    ka_pal_record_index_destroy(index_);
    ka_pal_record_index_build(&index_storage_, &list_);
    EXPECT_EQ(lca_->run(lca_kernel_), 32u) << "no buffer behind the record index";
    EXPECT_EQ(fake::current().lca_cmc.size(), 1u);
}

// Through the parameter-layer run: forced on a fresh buffer, kept while nothing changed, a failure listed.
TEST(LcaInTheRun, ForcedKeptAndFailing)
{
    fake::current() = {};
    // The record index finds the record by its real size.
    fake::current().records = {{28030, 32}, {25352, 5656}};
    ka_pal_handle *handle = ka_pal_create_with(fake::operations);
    ASSERT_NE(handle, nullptr);
    // The zeroed buffer holds no header for 25352, so the first run cannot keep anything and has
    // to compute. The sizes fit exactly: 32 bytes of call info, then the LCA record, whose payload
    // starts at 32 + 24 = 56.
    std::vector<uint8_t> buffer(32 + 5656);
    std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(25352)};
    ka_isp_vyr_kernel_list list{1, kernels.data(), 0};
    ka_pal_kernel_error errors[4];
    uint32_t count = 0;
    int cmc = 0;
    std::vector<void *> direct(22, nullptr);
    direct[9] = &cmc;
    auto run = [&] {
        // The run writes the used size back into the descriptor, so each call gets a new one.
        ka_binary_data descriptor{buffer.data(), static_cast<uint32_t>(buffer.size())};
        fake::current().log.clear();
        return ka_pal_run(handle, nullptr, &descriptor, &list, direct.data(), errors, &count);
    };
    ASSERT_EQ(run(), 0u);
    EXPECT_EQ(fake::current().log.size(), 1u);
    EXPECT_EQ(U32(buffer.data(), 32 + 24), 0x11111111u);
    ASSERT_EQ(run(), 0u);
    EXPECT_TRUE(fake::current().log.empty()) << "unchanged while reuse is on";
    EXPECT_EQ(count, 0u);

    // The new enable value makes the object report a change. Without it the record would be kept
    // and the failing result never asked for.
    kernels[0].enable = 0;
    fake::current().lca_result = 3;
    ASSERT_EQ(run(), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(errors[0].uuid, 25352u);
    EXPECT_EQ(errors[0].code, 2);
    ka_pal_destroy(handle);
}

} // namespace
