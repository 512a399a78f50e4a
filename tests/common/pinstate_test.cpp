// Pin-state objects.
#include "common/pinstate.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

TEST(PinState, OpenAcceptsClosedRefuses)
{
    // An output pin keeps one object per pin state: closed for 0, 1 and 3, open for 2.
    std::unique_ptr<CPinState> states[4] = {std::make_unique<CPinClosedState>(), std::make_unique<CPinClosedState>(),
                                            std::make_unique<CPinOpenState>(nullptr),
                                            std::make_unique<CPinClosedState>()};
    struct Case
    {
        int pinState;
        UINT32 reported;
        HRESULT check;
    } cases[] = {{0, 0, static_cast<HRESULT>(0x8070000B)},
                 {1, 0, static_cast<HRESULT>(0x8070000B)}, // paused reports stopped and refuses
                 {2, 2, S_OK},
                 {3, 0, static_cast<HRESULT>(0x8070000B)}};
    for (const auto &c : cases)
    {
        EXPECT_EQ(c.reported, states[c.pinState]->GetStateId()) << c.pinState;
        EXPECT_EQ(c.check, states[c.pinState]->Check()) << c.pinState;
    }
    EXPECT_EQ(DMFT_E_PIN_NOT_RUNNING, static_cast<HRESULT>(0x8070000B));
}

} // namespace
