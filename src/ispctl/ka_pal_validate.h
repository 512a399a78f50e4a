// Range checks of the inputs whose out-of-range values would make their kernels index or size past their
// tables: each listed field is forced into its range before a run computes anything. The ranges are those of
// the field rows (pal/ka_pal_input_fields.h); the whole-structure validators are in pal/ka_pal_validators.h.
#pragma once

#include "pal/ka_pal_validators.h"

#include <cstdint>

// Clamps the listed fields of every input the context currently points at (the caller's payload where this
// run's blob carried the id, else the built-in structure); true when nothing had to change.
bool ka_pal_validate_run_inputs(ka_pal_context *context);
