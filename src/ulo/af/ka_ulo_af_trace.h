// The AF frame trace: at the end of every run that completes, the lens request and focus distance of the result
// and rolling 24-frame records of the search's values and of every cell's focus values go into the maker note.
#pragma once

#include "ulo/af/ka_ulo_af.h"

// p: the lens position the caller passed to the run. The trace's per-cell rings are freed with the state.
void ka_ulo_af_write_trace(ka_ulo_af_state *state, const ka_ulo_af_cell_stats *cells, int32_t p);
void ka_ulo_af_free_trace(ka_ulo_af_state *state);
