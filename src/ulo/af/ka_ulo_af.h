// Auto focus of the 3A library. Until the focus algorithm lands its creation gives no state, so a handle holds
// it absent and its runs answer with their absent status.
#pragma once

#include "cipr/ka_err.h"
#include "ulo/core/ka_ulo_core.h"

#include <cstdint>

struct ka_ulo_tuning;
struct ka_ulo_af_state;
struct ka_ulo_statistics;

ka_ulo_af_state *ka_ulo_af_init(ka_ulo_tuning *tuning, const ka_binary_data *persistent_data, ka_mkn *maker_note,
                                const char *record_key);
void ka_ulo_af_deinit(ka_ulo_af_state *state);
ka_err ka_ulo_af_set_tuning(ka_ulo_af_state *state, ka_ulo_tuning *tuning);
ka_err ka_ulo_af_write_ulod(ka_ulo_af_state *state, ka_mkn *ulod);

// The result of a focus run, as the scene analyses read it.
struct ka_ulo_af_output
{
    uint32_t status;   // 0 idle, 1 probing, 2 climbing, 3 focused, 4 failed, 5 following a phase shift
    uint16_t distance; // focus distance of the current lens position, mm (10000 at start)
    int32_t next_vcm;
    uint32_t image_distance; // micrometres
    uint32_t action;         // 1 when the lens must move to next_vcm
    uint8_t if_use_ast;
    uint8_t if_LFR;
};
