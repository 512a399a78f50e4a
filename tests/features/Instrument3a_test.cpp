// The instrumented controller's frame gate: first-N and every-N-th gating of the 3A iteration and the ISP updates,
// N from setting 90 (never 0), counters per slot that stop at their top.
#include "features/Instrument3a.h"
#include "features_sim.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace features_test;

namespace
{
// Which of the first ten calls of a slot run, as a string of 1 and 0.
std::string Runs(CInstrument3a &c, InstrumentSlot slot, int calls = 10)
{
    std::string runs;
    for (int i = 0; i < calls; ++i)
        runs += c.Pass(slot) ? '1' : '0';
    return runs;
}

struct GateRow
{
    UINT32 flags;
    DWORD limit;
    const char *ulo, *isp;
};
constexpr GateRow kGates[] = {
    {1, 5, "1111100000", "1111111111"},  {32, 3, "1111111111", "1001001001"}, {17, 4, "1000000000", "1111111111"},
    {2, 4, "1111111111", "1111000000"},  {16, 1, "1111111111", "1111111111"}, {1, 0, "1000000000", "1111111111"},
    {34, 2, "1111111111", "1000000000"}, {0, 3, "1111111111", "1111111111"},
};

TEST(InstrumentedController, GatesTheUloRunAndTheIspUpdates)
{
    for (const GateRow &row : kGates)
    {
        SCOPED_TRACE(testing::Message() << "flags " << row.flags << " N " << row.limit);
        ScopedSettings settings;
        settings.Write(L"Instrument3ALimit", row.limit);
        CInstrument3a c(nullptr, nullptr, nullptr, nullptr, row.flags);
        EXPECT_EQ(c.GetLimit(), row.limit != 0 ? row.limit : 1u) << "N is never 0";
        EXPECT_EQ(Runs(c, INSTRUMENT_SLOT_ULO), row.ulo);
        // Every ISP update has a counter of its own: the first one's calls leave the others at 0.
        EXPECT_EQ(Runs(c, INSTRUMENT_SLOT_ISL), row.isp);
        EXPECT_EQ(c.GetCounter(INSTRUMENT_SLOT_PREGDC), 0u);
        EXPECT_EQ(Runs(c, INSTRUMENT_SLOT_POSTGDC), row.isp);
        EXPECT_EQ(c.GetCounter(INSTRUMENT_SLOT_ISL), 10u);
    }
}

TEST(InstrumentedController, WithoutTheLimitSettingNIsOne)
{
    ScopedSettings settings;
    CInstrument3a c(nullptr, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(c.GetLimit(), 1u);
    EXPECT_EQ(Runs(c, INSTRUMENT_SLOT_ULO, 3), "100");
}

// A counter at its top stays there: first-N gating does not start over after 2^32 calls.
TEST(InstrumentedController, CountersSaturate)
{
    constexpr UINT32 kTop = std::numeric_limits<UINT32>::max();
    struct Row
    {
        bool firstN, everyNth;
        UINT32 counter, n;
        bool pass;
        UINT32 after;
    };
    for (const Row &r : {Row{true, false, kTop - 1, 5, false, kTop}, Row{true, false, kTop, 5, false, kTop},
                         Row{false, false, kTop, 5, true, kTop}, Row{false, true, kTop, 1, true, kTop},
                         Row{true, false, 4, 5, true, 5}, Row{true, false, 5, 5, false, 6},
                         Row{false, true, 6, 3, true, 7}, Row{false, true, 7, 3, false, 8}})
    {
        SCOPED_TRACE(testing::Message() << r.counter << " N " << r.n);
        UINT32 counter = r.counter;
        EXPECT_EQ(CInstrument3a::Step(r.firstN, r.everyNth, counter, r.n), r.pass);
        EXPECT_EQ(counter, r.after);
    }
}
} // namespace
