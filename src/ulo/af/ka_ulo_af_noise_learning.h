// Learning of the focus-value fluctuation by lens position: while the contrast search moves the lens, every scaled
// lens index keeps a ring of its last 20 frame-to-frame fluctuations with their mean; means above 7 make the index
// noisy (class B), the others quiet (class A). Each class counts its samples below and above the split index and
// keeps two short lists, of the lowest and of the highest indices seen.
#pragma once

#include "ulo/af/ka_ulo_af.h"

#include <cstdint>

// The per-index data inside the learned block.
struct ka_ulo_af_noise_view
{
    uint8_t *rings;      // 20 per index
    uint32_t *histogram; // samples per index
    uint32_t *sums;      // running sum of each ring
    uint16_t *means;     // mean fluctuation per index
    uint32_t L;
};
ka_ulo_af_noise_view ka_ulo_af_noise_view_of(const ka_ulo_af_learned_data &learned);

void ka_ulo_af_learn_noise(const ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position,
                           int32_t previous);
void ka_ulo_af_count_noise_bin(ka_ulo_af_state *state, int32_t split, uint32_t index, uint16_t old_mean);
void ka_ulo_af_update_noise_lists(ka_ulo_af_state *state, uint32_t index, uint16_t old_mean);
void ka_ulo_af_rebuild_noise_lists(ka_ulo_af_state *state, uint32_t index, uint16_t old_mean);
void ka_ulo_af_low_list_stats(ka_ulo_af_state *state, uint32_t k);
void ka_ulo_af_high_list_stats(ka_ulo_af_state *state, uint32_t k);
bool ka_ulo_af_list_remove(uint16_t value, uint16_t *list, uint16_t *count);

// The lists travel in the persistent record: the low lists in its first index array (class A's P entries, then
// class B's), the high lists in the second, their ends, counts, slots, weights and means in entries of the
// record that the lens learning reads as the noisy class's ends. Loading cuts counts and slots to the capacity.
void ka_ulo_af_store_noise_lists(ka_ulo_af_state *state);
void ka_ulo_af_load_noise_lists(ka_ulo_af_state *state);
