// The colour-space conversion class vcsc_2_0: its three value sets by run-kernel state, the hooks that see every
// value before it is stored, and the element getters.
#include "pal_log_capture.h"

#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/kernels/ka_pal_vcsc_2_0.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Marks all 24 words of the record, so a word that still holds 0x5A5A5A5A after a run was not
// written.
std::vector<int32_t> patterned()
{
    return std::vector<int32_t>(24, 0x5A5A5A5A);
}

int32_t run(const ka_isp_vyr_run_kernels *rk, std::vector<int32_t> &w)
{
    return ka_pal_compute_vcsc_2_0(rk, w.data());
}

TEST(Vcsc20, ComputeAllIsTheDefaultRecord)
{
    auto w = patterned(), expected = patterned();
    ASSERT_EQ(run(nullptr, w), 0);
    // The setter runs on an identically filled buffer, so the comparison also covers words that
    // neither path writes.
    ka_pal_set_output_defaults_vcsc_2_0(expected.data());
    EXPECT_EQ(w, expected);
    EXPECT_EQ(w[22], 1); // aux_flag
    EXPECT_EQ((std::vector<int32_t>(w.begin() + 12, w.begin() + 16)), (std::vector<int32_t>{0, 1, 1, 0}));
}

TEST(Vcsc20, DisabledIsTheIdentity)
{
    ka_isp_vyr_run_kernels rk{};
    // The value-initialised descriptor leaves enable at 0: a descriptor is present, but the kernel
    // is off.
    rk.kernel_uuid = 6086;
    auto w = patterned(), expected = patterned();
    ASSERT_EQ(run(&rk, w), 0);
    ka_pal_set_output_disabled_vcsc_2_0(expected.data());
    EXPECT_EQ(w, expected);
    EXPECT_EQ((std::vector<int32_t>{w[0], w[4], w[8], w[21]}), (std::vector<int32_t>{16383, 16383, 16383, 1}));
    EXPECT_EQ(w[23], 0x5A5A5A5A); // the reserved word is never written
}

TEST(Vcsc20, EnabledInstancesAgree)
{
    std::vector<int32_t> first;
    for (uint32_t uuid : {6086u, 13708u, 21802u})
    {
        ka_isp_vyr_run_kernels rk{};
        rk.kernel_uuid = uuid;
        rk.enable = 1;
        auto w = patterned();
        ASSERT_EQ(run(&rk, w), 0);
        EXPECT_EQ((std::vector<int32_t>(w.begin(), w.begin() + 9)),
                  (std::vector<int32_t>{6963, 23436, 2369, -3482, -11718, 15200, 12902, -11718, -1184}));
        EXPECT_EQ((std::vector<int32_t>(w.begin() + 9, w.begin() + 23)),
                  (std::vector<int32_t>{0, 0, 0, 1, 3, 3, 1, 1, 3, 3, 1, 4, 1, 0}));
        // The chroma rows sum to zero.
        EXPECT_EQ(w[3] + w[4] + w[5], 0);
        EXPECT_EQ(w[6] + w[7] + w[8], 0);
        // The first uuid supplies the reference, and the two later ones must match it in all 24
        // words, including the unwritten last one.
        if (first.empty())
        {
            first = w;
        }
        EXPECT_EQ(w, first) << uuid;
        pal::ka_pal_vcsc_2_0_output out;
        out.setPayload(w.data());
        EXPECT_EQ(out.matrixAt(4), -11718);
        EXPECT_EQ(out.matrixAt(9), 0); // past the array
        EXPECT_EQ(out.filterCoeffAt(1), 3);
        EXPECT_EQ(out.offsetAt(2), 0);
    }
}

TEST(Vcsc20, NullPayload)
{
    LogCapture log;
    ka_isp_vyr_run_kernels rk{};
    // Enabled, so the call is not answered by the disabled case; the missing output alone must
    // give -1 and exactly one log line.
    rk.enable = 1;
    EXPECT_EQ(ka_pal_compute_vcsc_2_0(&rk, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: vcsc_2_0: no valid output pointer.");
}

// Records each matrix value with the word the payload held when the hook saw it.
class WatchingOutput : public pal::ka_pal_vcsc_2_0_output
{
  public:
    // The field index travels in the type of the first argument, so overload resolution picks this
    // override for matrix values at compile time. It reads the payload itself, which is why
    // setPayload has to come before setMatrix.
    void fieldHook(std::integral_constant<size_t, matrix_field>, uint32_t value, uint32_t element) override
    {
        seen.push_back({static_cast<int32_t>(value), params()->matrix[element]});
    }
    // First is the value about to be stored, second the word it is going to replace.
    std::vector<std::pair<int32_t, int32_t>> seen;
};

TEST(Vcsc20, HooksSeeEachValueBeforeItIsStored)
{
    auto w = patterned();
    WatchingOutput out;
    out.setPayload(w.data());
    const int32_t m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    out.setMatrix(m);
    ASSERT_EQ(out.seen.size(), 9u);
    for (size_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(out.seen[i].first, m[i]);
        // The old pattern proves the order: had the store come before the hook, second would equal
        // m[i].
        EXPECT_EQ(out.seen[i].second, 0x5A5A5A5A);
        EXPECT_EQ(w[i], m[i]);
    }
    EXPECT_EQ(out.field<pal::ka_pal_vcsc_2_0_output::matrix_field>(), 1u);
}

} // namespace
