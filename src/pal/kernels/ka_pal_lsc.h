// What the two lens-shading classes share: the checks of their arguments and the words they write on the way.
#pragma once

#include "pal/ka_pal_shading_path.h"

#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_ulo_sa_output;

inline constexpr uint32_t ka_pal_lsc_curve_word = 65545; // the first word after the bypass word

// Grid geometry before any grid is computed.
void ka_pal_lsc_default_set(uint32_t *words);
// Every grid at 4096 and the bypass word and curve section (count words from the bypass word) cleared.
void ka_pal_lsc_bypass_tables(uint32_t *words, uint32_t curve_words);
// Logs the argument message (with the descriptor and shading pointers) when the descriptor, its history, the
// shading results or one of the kernel's other required arguments (others false) is missing.
bool ka_pal_lsc_arguments(const ka_isp_vyr_run_kernels *run_kernel, const void *shading, bool others);
// The plan, slots and grids of the frame, or the bypass word for a code the block cannot take or a frame the grids
// cannot hold; always 0.
int32_t ka_pal_lsc_compute_grids(const ka_isp_vyr_run_kernels *run_kernel, const ka_ulo_sa_output &shading,
                                 bool single_table, bool merged_pair, const void *color_filter, uint32_t *words);
