// Pieces of the backlight analysis: the histogram valley between the dark and the bright population, the
// subject's position weight and the mean over a masked rectangle.
#pragma once

#include "imath/ka_ulo_region.h"

#include <cstddef>
#include <cstdint>

// Each inner bin becomes the integer mean of the bins within distance 3; bin 0 the mean of bins 0 to 3 and the
// last bin the mean of the last four. Returns the largest smoothed inner value.
uint32_t ka_ulo_ae_hist_smooth(uint32_t *bins, uint32_t n);
// Integer mean of the entries from centre - width / 2 to centre + width / 2, clipped to the array.
uint32_t ka_ulo_ae_window_mean(const uint32_t *values, uint32_t n, int32_t centre, uint32_t width);
// The bin between start and end where the smoothed histogram rises clearly out of its lowest point.
uint32_t ka_ulo_ae_find_valley(const uint32_t *smoothed, uint32_t n, uint32_t peak, uint32_t start, uint32_t end);
// Mean of the plane over the rectangle (inclusive bounds) at the cells whose mask byte is set; 0 for none.
float ka_ulo_ae_region_mean(const uint8_t *plane, const uint8_t *mask, uint16_t width, uint16_t height,
                            const ka_ulo_rect &inclusive);
// Weight of a subject centred at (a, b) on a width x height grid seen with the orientation code (0 counts as 1).
float ka_ulo_ae_position_weight(float a, float b, uint32_t width, uint32_t height, uint32_t orientation);

// Grids of up to this many cells per side are analysed.
constexpr uint32_t ka_ulo_ae_backlight_max_side = 100;

// The dark region kept by the region growing.
struct ka_ulo_ae_backlight_region
{
    float score;          // position weight x coverage factor
    float factor;         // brightness factor x contrast factor
    float mean;           // mean level of its cells
    uint32_t count;       // cells
    uint16_t centre_x;    // mean column
    uint16_t centre_y;    // mean row
    uint16_t seed_x;
    uint16_t seed_y;
    ka_ulo_rect bounds;   // inclusive
};

// Grows dark regions from seeds on the width x height plane (at most 100 x 100; 32 otherwise): a seed's round
// 7 x 7 neighbourhood lies at or below threshold with at least one cell at or below dark, at least 3 cells from
// every border; each region is scored against the background mean and the best is kept, marked in mask (one
// byte per cell) by a non-zero index. visited: one byte per cell of work space.
ka_err ka_ulo_ae_backlight_regions(const uint8_t *plane, uint16_t width, uint16_t height, uint8_t threshold,
                                   uint8_t dark, float background_mean, uint32_t orientation, uint8_t *visited,
                                   uint8_t *mask, ka_ulo_ae_backlight_region *kept);

// Whether the first result earns a second look with the brighter band's threshold: its weight below 0.9, the kept
// region under a quarter of the cells, its brightness-contrast factor above 0.1 and the threshold below the
// second percentile bin.
bool ka_ulo_ae_backlight_second_look(float weight, uint32_t kept_cells, size_t cells, float factor,
                                     uint32_t threshold, uint32_t second_bin);

// The head and shoulders found across a subject's mask projection.
struct ka_ulo_ae_shoulders
{
    float score;        // 0 without a head inside the profile
    int32_t head_first; // entries of the head, inclusive
    int32_t head_last;
    int32_t outer_first; // outer ends of the two shoulders
    int32_t outer_last;
};

// Shoulder analysis of a projection p of n entries across the subject, L the length of the other axis.
ka_ulo_ae_shoulders ka_ulo_ae_profile_analyse(const uint16_t *p, uint32_t n, uint32_t cross_length);

// The head found along a subject's mask projection, from its top to its neck.
struct ka_ulo_ae_extent
{
    float score; // 0 without a head
    int32_t top; // entries, in the profile's own order
    int32_t neck;
};

// Height analysis of a projection p of n entries along the subject, L the length of the other axis; reverse
// puts the top at the far end.
ka_ulo_ae_extent ka_ulo_ae_profile_extent(const uint16_t *p, uint32_t n, uint32_t cross_length, bool reverse);

// How much the mask (width x height, non-zero marks) looks like a head over shoulders for the orientation code;
// head: the head's box (inclusive), left >= right when there is none.
float ka_ulo_ae_profile_score(const uint8_t *mask, uint16_t width, uint16_t height, uint32_t orientation,
                              ka_ulo_rect *head);

struct ka_ulo_ae_state;
struct ka_ulo_statistics;

// What the backlight analysis hands the target analysis.
struct ka_ulo_ae_backlight_result
{
    float weight;   // 0 to 1: confidence of a dark subject before a bright background
    float level;    // the subject's level, in bins
    uint32_t count; // cells of the kept region
    uint32_t reserved;
};
static_assert(sizeof(ka_ulo_ae_backlight_result) == 16);

// Backlight analysis of input 0's luminance plane seen with the orientation code; writes the mask, weight, cell
// count and level records to the state's maker note. 32 for missing arguments or a grid larger than 100 x 100
// (the result is then all 0).
ka_err ka_ulo_ae_backlight_analysis(ka_ulo_ae_state *state, ka_ulo_statistics *stats, uint32_t orientation,
                                    ka_ulo_ae_backlight_result *out);
