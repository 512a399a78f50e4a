// Failing one allocation on purpose: the test program replaces the global operator new, so that a container's
// growth can be made to throw std::bad_alloc at a chosen point. Only the arming thread's allocations are counted.
#pragma once

namespace ulo_alloc
{
// Counts this thread's operator new calls from now on and fails the `at`-th of them (counted from 1) once.
void Arm(unsigned at);
// Stops counting; returns the number of allocations counted since Arm.
unsigned Disarm();
// Whether the armed allocation was reached and failed.
bool Fired();
} // namespace ulo_alloc
