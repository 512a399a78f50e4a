// The soak's pairing of the allocator's arenas between two reports: an arena made in between must not shift the
// others onto their neighbours' figures.
#include "tools/orvexcam/soak_arenas.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    size_t at, now, before;
    long expected;
};

TEST(SoakArenas, PairsEachArenaWithItsOwnPlaceBefore)
{
    const Case cases[] = {
        {0, 5, 5, 0},  // the main arena stays first
        {0, 6, 5, 0},  //
        {0, 1, 0, -1}, // nothing before
        {1, 5, 5, 1},  // none made: each keeps its place
        {4, 5, 5, 4},  // the oldest, the last place
        {5, 6, 6, 5},  //
        {1, 6, 5, -1}, // one made: the new one right after the main arena
        {2, 6, 5, 1},  // and every older one a place down
        {5, 6, 5, 4},  // the oldest
        {6, 6, 5, -1}, // one past the list
        {2, 7, 5, -1}, // two made
        {3, 7, 5, 1},  //
        {6, 7, 5, 4},  //
    };
    for (const Case &c : cases)
        EXPECT_EQ(orvexhost::ArenaPlaceBefore(c.at, c.now, c.before), c.expected)
            << "place " << c.at << " of " << c.now << ", " << c.before << " before";
}
} // namespace
