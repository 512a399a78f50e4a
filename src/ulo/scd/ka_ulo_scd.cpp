/*
 * Scores how far a brightness grid departs from the one before it and keeps a smoothed score.
 * ka_ulo_scd_process takes the grid from the statistics, ka_ulo_scd_analyse measures it against
 * the stored grid, and ka_ulo_scd_score blends the measurements into one number that then feeds
 * the history. The stored grid, the last results and the block arrays live in one ka_ulo_scd_state
 * and are overwritten as frames pass, so frames must arrive in order and calls on one state must
 * not overlap. ka_ulo_scd_init comes first, and ka_ulo_scd_process refuses to run until a tuning
 * has enabled the detector.
 */
#include "ulo/scd/ka_ulo_scd.h"

#include "imath/ka_ulo_history.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// The two difference features rise and the two similarity features fall. Defaults and tuning both
// copy the direction from here, so a tuning record cannot change it.
constexpr uint8_t kRising[ka_ulo_scd_features] = {1, 1, 0, 0};

size_t Align8(size_t n)
{
    return (n + 7) & ~size_t{7};
}

// Rounding up makes the blocks cover the whole grid, at the price of short or empty blocks at the
// end: 9 cells in 8 blocks give a size of 2, so block 4 holds one cell and blocks 5 to 7 hold
// none.
int32_t CeilDiv(uint32_t n, uint32_t d)
{
    return static_cast<int32_t>(std::ceil(static_cast<float>(n) / static_cast<float>(d)));
}

// Maps x onto 0 to 1 along the line from low to high, mirrored for a falling feature. With low
// 0.92 and high 0.97 falling, 0.95 gives t = 0.6 and a membership of 0.4.
float Membership(const ka_ulo_scd_feature &f, float x)
{
    if (f.high != f.low)
    {
        const float t = (x - f.low) / (f.high - f.low);
        const float m = f.rising ? t : 1.0f - t;
        // std::fmax returns its other operand for a NaN, so an undefined feature value ends as 0
        // and does not spread into the score.
        return std::fmin(std::fmax(m, 0.0f), 1.0f);
    }
    // Equal limits would divide by zero, so the ramp becomes a hard threshold; a value exactly on
    // it yields 0 in both directions.
    if (f.rising)
        return x > f.low ? 1.0f : 0.0f;
    return x < f.low ? 1.0f : 0.0f;
}

float ka_ulo_scd_weighted_mean(const float *values, const float *weights, uint32_t n)
{
    if (n == 0)
        return 0.0f;
    float sum = 0.0f, weight = 0.0f;
    for (uint32_t k = 0; k < n; ++k)
    {
        sum += weights[k] * values[k];
        weight += weights[k];
    }
    // Weights that add up to 0 leave the plain weighted sum, which avoids a division by zero.
    return weight == 0.0f ? sum : sum / weight;
}

// Whether frame f is analysed under the skip setting.
bool Analysed(int32_t skip, uint64_t f)
{
    if (skip < 0)
        return false;
    // Zero analyses every frame, 1 the even ones, and a larger skip one frame in skip + 1: with
    // skip 2 these are frames 2, 5, 8 and so on. A negative skip analyses none.
    if (skip == 0)
        return true;
    if (skip == 1)
        return f % 2 == 0;
    return f % (static_cast<uint64_t>(skip) + 1) == 2;
}
} // namespace

void ka_ulo_scd_default_params(ka_ulo_scd_params *p)
{
    if (p == nullptr)
        return;
    *p = {};
    p->skip = 0;
    p->blocks_x = 8;
    p->blocks_y = 6;
    for (uint32_t k = 0; k < ka_ulo_scd_features; ++k)
    {
        ka_ulo_scd_feature &f = p->features[k];
        f.weight = 0.25f;
        // Differences ramp between 0 and 0.15 of full scale, similarities between 0.92 and 0.97,
        // and the four equal weights already add up to 1 as ka_ulo_scd_score expects.
        f.low = k < 2 ? 0.0f : 0.92f;
        f.high = k < 2 ? 0.15f : 0.97f;
        f.rising = kRising[k];
    }
    p->centre_weight = 0.0f;
    p->history_length = ka_ulo_scd_history_depth;
}

ka_ulo_scd_state *ka_ulo_scd_init(ka_ulo_tuning *tuning, uint32_t max_width, uint32_t max_height, ka_mkn *)
{
    if (tuning == nullptr || tuning->records == nullptr)
        return nullptr;
    const size_t head = Align8(sizeof(ka_ulo_scd_state));
    const size_t workspace = ka_ulo_ssim_storage_size(max_width, max_height);
    const size_t grid = static_cast<size_t>(max_width) * max_height;
    // One block holds the state, then the similarity workspace, then the previous grid, so a
    // single free releases all three. The head is rounded up to 8 to keep the workspace aligned
    // behind the state.
    void *block = std::calloc(1, head + workspace + grid);
    if (block == nullptr)
        return nullptr;
    auto *s = new (block) ka_ulo_scd_state{};
    auto *bytes = static_cast<uint8_t *>(block);
    s->workspace = &s->workspace_storage;
    ka_ulo_ssim_workspace_layout(s->workspace, bytes + head, max_width, max_height);
    s->previous_grid = bytes + head + workspace;
    s->max_width = max_width;
    s->max_height = max_height;
    s->result = {-1.0f, -1.0f, -1.0f, -1.0f, 0};
    s->last_similarity = s->last_score = -1.0f;
    s->enabled = 0;
    ka_ulo_scd_default_params(&s->params);
    // The history is an allocation of its own, which is why ka_ulo_scd_deinit destroys it before
    // freeing the block.
    s->history = ka_ulo_history_create_float(0, ka_ulo_scd_history_depth, nullptr, 1);
    s->run_count = 0;
    if (s->history == nullptr)
    {
        std::free(block);
        return nullptr;
    }
    // A refused tuning does not fail the creation: the default parameters stay and enabled stays
    // 0, so ka_ulo_scd_process returns an error until a later tuning is accepted.
    ka_ulo_scd_set_tuning(s, tuning);
    return s;
}

void ka_ulo_scd_deinit(ka_ulo_scd_state *s)
{
    if (s == nullptr)
        return;
    s->enabled = 0;
    ka_ulo_history_destroy(s->history);
    s->history = nullptr;
    // This also releases the workspace and the previous grid, which lie in the same block;
    // pointers to them end here.
    std::free(s);
}

ka_err ka_ulo_scd_set_tuning(ka_ulo_scd_state *s, ka_ulo_tuning *tuning)
{
    if (s == nullptr || tuning == nullptr || tuning->records == nullptr)
        return ka_err_argument;
    const ka_ulo_scd_tuning &t = tuning->records->scd;
    // Changes are gathered in a local copy and stored only after the weight check, so a refusal
    // leaves neither params nor enabled half updated.
    ka_ulo_scd_params p = s->params;
    // Going through int8_t keeps the sign: a stored 255 becomes -1, which Analysed takes as no
    // analysis at all.
    p.skip = static_cast<int8_t>(t.mode_b);
    p.blocks_x = t.values[0];
    p.blocks_y = t.values[1];
    p.history_length = t.slot_flags[0];
    // The slot holds the bit pattern of a float, so it is reinterpreted and not converted:
    // 0x3F800000 reads as 1.0.
    p.centre_weight = std::bit_cast<float>(t.slot_values[0]);
    for (uint32_t k = 0; k < ka_ulo_scd_features; ++k)
    {
        ka_ulo_scd_feature &f = p.features[k];
        f.weight = t.regions[k][0].weight;
        f.low = t.regions[k][0].value_1;
        f.high = t.regions[k][0].value_2;
        f.rising = kRising[k];
    }
    const float sum = ((p.features[0].weight + p.features[1].weight) + p.features[2].weight) + p.features[3].weight;
    // Weights that add up to nothing cannot be normalised: that tuning is refused.
    if (sum == 0.0f || !std::isfinite(sum))
        return ka_err_argument;
    // Scaling to a sum of 1 keeps the score within 0 to 1 for non-negative weights: 2, 1, 1, 0
    // become 0.5, 0.25, 0.25, 0.
    for (ka_ulo_scd_feature &f : p.features)
        f.weight /= sum;
    s->enabled = t.mode_a;
    s->params = p;
    return ka_err_none;
}

float ka_ulo_scd_mean_abs_diff(const uint8_t *x, const uint8_t *y, uint32_t width, uint32_t height, uint32_t blocks_x,
                               uint32_t blocks_y, bool per_block, float *out)
{
    const uint32_t cells = width * height;
    if (x == nullptr || y == nullptr || out == nullptr || cells == 0)
        return 0.0f;
    // Without per-block output, the one grid mean is copied into each block entry, so
    // ka_ulo_scd_score can read the array the same way in both modes.
    if (!per_block)
    {
        uint64_t total = 0;
        for (uint32_t i = 0; i < cells; ++i)
            total += static_cast<uint32_t>(std::abs(static_cast<int32_t>(x[i]) - y[i]));
        const float mean = static_cast<float>(total) / static_cast<float>(cells);
        for (uint32_t k = 0; k < blocks_x * blocks_y; ++k)
            out[k] = mean;
        return mean;
    }
    if (blocks_x < 1 || blocks_y < 1)
        return 0.0f;
    const int32_t bw = CeilDiv(width, blocks_x), bh = CeilDiv(height, blocks_y);
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    float sum = 0.0f;
    for (int32_t j = 0; j < static_cast<int32_t>(blocks_y); ++j)
        for (int32_t i = 0; i < static_cast<int32_t>(blocks_x); ++i)
        {
            // The end is clipped to the grid. For an empty trailing block the start is already at
            // or past the end, so the loops do not run and count stays 0.
            const int32_t r1 = std::min((j + 1) * bh, h), c1 = std::min((i + 1) * bw, w);
            uint64_t total = 0;
            int32_t count = 0;
            for (int32_t r = j * bh; r < r1; ++r)
                for (int32_t c = i * bw; c < c1; ++c, ++count)
                    total += static_cast<uint32_t>(std::abs(static_cast<int32_t>(x[r * w + c]) - y[r * w + c]));
            // An empty block gets 0 in place of 0 / 0; ka_ulo_scd_score gives the same block a
            // weight of 0, so this filler does not lower the weighted mean.
            const float v = count > 0 ? static_cast<float>(total) / static_cast<float>(count) : 0.0f;
            out[j * blocks_x + i] = v;
            sum += v;
        }
    return sum / static_cast<float>(cells);
}

float ka_ulo_scd_score(const ka_ulo_scd_params *params, uint32_t width, uint32_t height, float difference,
                       float similarity, const float *block_differences, const float *block_similarities,
                       float *weights)
{
    // Values and memberships are written into this copy, so the caller's parameters stay as tuned.
    ka_ulo_scd_params p = *params;
    const uint32_t blocks = p.blocks_x * p.blocks_y;
    for (uint32_t k = 0; k < blocks; ++k)
        weights[k] = 1.0f;
    // Half the grid diagonal serves as the unit of distance from the centre, which makes the block
    // weights independent of the grid size.
    const float r = std::sqrt((width / 2.0f) * (width / 2.0f) + (height / 2.0f) * (height / 2.0f));
    if (p.blocks_x != 0 && p.blocks_y != 0 && r != 0.0f)
    {
        const int32_t bw = CeilDiv(width, p.blocks_x), bh = CeilDiv(height, p.blocks_y);
        for (int32_t j = 0; j < static_cast<int32_t>(p.blocks_y); ++j)
            for (int32_t i = 0; i < static_cast<int32_t>(p.blocks_x); ++i)
            {
                float &w = weights[j * p.blocks_x + i];
                // A trailing block without cells carries no value of its own.
                if (i * bw >= static_cast<int32_t>(width) || j * bh >= static_cast<int32_t>(height))
                {
                    w = 0.0f;
                    continue;
                }
                const float dx = (((2 * i + 1) * bw - 1) * 0.5f - width * 0.5f) / r;
                const float dy = (((2 * j + 1) * bh - 1) * 0.5f - height * 0.5f) / r;
                // The weight is 1 plus the squared distance times centre_weight, so a positive
                // setting favours the border and a negative one the middle. On a 64 x 48 grid with
                // 8 x 6 blocks r is 40, the corner block has dx = -0.7125 and dy = -0.5125, and
                // its weight is 1 + 0.77 * centre_weight.
                w = (dx * dx + dy * dy) * p.centre_weight + 1.0f;
            }
    }
    // Dividing by 255 brings 8-bit differences to the 0 to 1 scale of the ramp limits; the default
    // high of 0.15 is thus reached at a mean difference of about 38.
    p.features[0].value = difference / 255.0f;
    p.features[1].value = ka_ulo_scd_weighted_mean(block_differences, weights, blocks) / 255.0f;
    p.features[2].value = similarity;
    p.features[3].value = ka_ulo_scd_weighted_mean(block_similarities, weights, blocks);
    for (ka_ulo_scd_feature &f : p.features)
        f.membership = Membership(f, f.value);
    const ka_ulo_scd_feature *f = p.features;
    // Four weights of 0.25 with memberships 0.5, 0.5, 1 and 1 give 0.75.
    return ((f[1].membership * f[1].weight + f[0].membership * f[0].weight) + f[2].membership * f[2].weight) +
           f[3].membership * f[3].weight;
}

ka_err ka_ulo_scd_analyse(uint64_t frame_id, uint8_t *previous, const uint8_t *current, uint32_t width, uint32_t height,
                          ka_ulo_scd_state *s)
{
    ka_ulo_scd_result &r = s->result;
    const ka_ulo_scd_params &p = s->params;
    // Grids beyond the creation size or block grids beyond the working arrays would overrun them.
    if (previous == nullptr || current == nullptr || width == 0 || height == 0 || width > s->max_width ||
        height > s->max_height || static_cast<uint64_t>(p.blocks_x) * p.blocks_y > ka_ulo_scd_max_blocks)
    {
        r.score = -1.0f;
        return ka_err_argument;
    }
    const size_t cells = static_cast<size_t>(width) * height;
    // Identifier 1 restarts the comparison; so does the first frame seen, whatever its identifier, since the
    // previous grid holds nothing to compare with yet.
    if (frame_id == 1 || s->run_count == 0)
    {
        std::memcpy(previous, current, cells);
        ++s->run_count;
        r.similarity = 1.0f;
        r.difference = 0.0f;
        s->last_similarity = -1.0f;
        r.score = -1.0f;
        s->last_score = -1.0f;
        return ka_err_none;
    }
    // A skipped frame repeats the last analysed score, and ka_ulo_scd_process pushes that repeat
    // into the history as well.
    if (!Analysed(p.skip, frame_id))
    {
        r.similarity = s->last_similarity;
        r.score = s->last_score;
    }
    else
    {
        // A centre_weight of 0 leaves all covered blocks weighted alike, so the cheaper whole-grid
        // mean is enough and features 0 and 1 then agree.
        const bool weighted = p.centre_weight != 0.0f;
        const float d = ka_ulo_scd_mean_abs_diff(current, previous, width, height, p.blocks_x, p.blocks_y, weighted,
                                                 s->block_differences);
        const float sim = ka_ulo_ssim_compute(current, previous, s->workspace, static_cast<int32_t>(width),
                                              static_cast<int32_t>(height), static_cast<int32_t>(p.blocks_x),
                                              static_cast<int32_t>(p.blocks_y), weighted ? 0.0f : 1.0f, p.skip,
                                              s->block_similarities);
        r.score =
            ka_ulo_scd_score(&p, width, height, d, sim, s->block_differences, s->block_similarities, s->block_weights);
        r.similarity = sim;
        r.difference = d;
        s->last_similarity = sim;
        s->last_score = r.score;
    }
    // The copy also happens for skipped frames, so an analysed frame is compared with its direct
    // predecessor and not with the last analysed one. It must follow the measurements, which still
    // read the old grid.
    std::memcpy(previous, current, cells);
    ++s->run_count;
    r.frame_id = frame_id;
    return ka_err_none;
}

ka_err ka_ulo_scd_process(ka_ulo_statistics *set, ka_ulo_scd_state *s)
{
    if (s == nullptr || set == nullptr || s->enabled == 0)
        return ka_err_argument;
    const uint8_t *current = nullptr;
    uint32_t width = 0, height = 0;
    // Without an input or a grid, current stays null and the sizes 0, which ka_ulo_scd_analyse
    // rejects with a score of -1.
    if (set->num_inputs > 0 && ka_ulo_stats_get_rgbs_grid(set, 0) != nullptr)
    {
        current = ka_ulo_stats_get_luma_plane(set, 0);
        width = set->inputs[0].rgbs_grid->width;
        height = set->inputs[0].rgbs_grid->height;
    }
    const ka_err e = ka_ulo_scd_analyse(set->frame_id, s->previous_grid, current, width, height, s);
    // Only real scores enter the history; the -1 of a restart or a rejected frame would pull the
    // smoothed value down. The filtered score is still refreshed from the entries already there.
    if (s->result.score >= 0.0f)
        ka_ulo_history_push_float(s->history, &s->result.score, 0, 0, 0);
    if (ka_ulo_history_get_count(s->history) != 0)
        ka_ulo_history_get_float(s->history, &s->result.filtered_score);
    return e;
}
