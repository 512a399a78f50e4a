// Failing one nothrow allocation on purpose: the test program replaces the global nothrow operator new and
// operator new[], which the platform's own fault injection does not reach. Only the arming thread's allocations
// are counted, so the work-queue threads of the platform never shift the count.
#pragma once

#include <cstddef>

namespace ctrl3a_alloc
{
// Counts this thread's nothrow allocations from now on and fails the `at`-th of them (counted from 1) once;
// `at` 0 only counts.
void Arm(unsigned at);
// Stops counting; returns the number of allocations counted since Arm.
unsigned Disarm();
// Whether the armed allocation was reached and failed.
bool Fired();
// The size asked for by the i-th counted allocation (from 1); 0 past the first kRecorded ones.
constexpr unsigned kRecorded = 256;
std::size_t SizeOf(unsigned i);
// Whether the leak checker finds memory nothing points to any more (false without it).
bool LeaksFound();
} // namespace ctrl3a_alloc
