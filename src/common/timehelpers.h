// Wall-clock helpers shared by the encoders and the 3A side.
#pragma once

// Seconds since an arbitrary start, from the performance counter (the tick count when there is none).
double GetTimeSeconds();
