// White balance estimators: the grey point fused from five classic estimates by their confidences, the
// light-source likelihood of a candidate, and the locus-zone refinement of the grey point.
#include "imath/ka_ulo_history.h"
#include "imath/ka_ulo_numeric.h"
#include "ulo/awb/ka_ulo_awb_state.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>

namespace
{
// Without a locus this is 0, and ka_ulo_awb_band_confidence then gives any point outside its band
// no trust at all.
float Spacing(const ka_ulo_awb_state *s)
{
    return s->locus != nullptr ? s->locus->spacing : 0.0f;
}

// The two outer band lines of the locus segment at a position.
void BandLines(const ka_ulo_awb_state *s, float position, const ka_ulo_segment **l1, const ka_ulo_segment **l2)
{
    const uint32_t n = ka_ulo_awb_locus_count(s);
    const ka_ulo_locus_point_record *r = ka_ulo_awb_locus_records(s, 0);
    const uint32_t last = n > 1 ? n - 2 : 0;
    // The position is raised to 0 before the cast, since a negative float must not be turned into
    // an unsigned index. The last segment starts at point n - 2.
    const uint32_t i = std::min(static_cast<uint32_t>(std::max(position, 0.0f)), last);
    *l1 = &r[i].edge_segments[4];
    *l2 = &r[i].edge_segments[5];
}

// Measures to the whole line through the segment, so a point beyond the segment's ends gets its
// distance from the extended line.
float LineDistance(const ka_ulo_point &p, const ka_ulo_segment &l)
{
    return ka_ulo_point_line_distance(&p, l.a, l.b, l.c);
}

// Whether a point lies on the same side of a line as the reference point.
bool InsideOf(const ka_ulo_segment &l, const ka_ulo_point &p, const ka_ulo_point &inside)
{
    return ka_ulo_point_right_of_segment(&l, &p) == ka_ulo_point_right_of_segment(&l, &inside);
}

// The candidate must have been projected first, because its position picks the band lines. The
// locus point there tells which side of each line is inside; trust reaches 0 at twice the spacing
// outside.
float BandConfidence(const ka_ulo_awb_state *s, const ka_ulo_awb_candidate &c)
{
    const uint32_t n = ka_ulo_awb_locus_count(s);
    const ka_ulo_segment *l1, *l2;
    BandLines(s, c.position, &l1, &l2);
    const ka_ulo_locus_point &q =
        ka_ulo_awb_locus_points(s)[std::min(static_cast<uint32_t>(std::max(c.position, 0.0f)), n > 1 ? n - 2 : 0)];
    return ka_ulo_awb_band_confidence(c.point, *l1, *l2, {q.x, q.y, 0}, 2.0f * Spacing(s));
}

// The brightest cell's trust as a point of the locus' span: full between the lines across the locus at its two
// ends, falling off beyond either.
float SpanConfidence(const ka_ulo_awb_state *s, const ka_ulo_point &p)
{
    const uint32_t n = ka_ulo_awb_locus_count(s);
    const ka_ulo_locus_point *pts = ka_ulo_awb_locus_points(s);
    ka_ulo_point middle{};
    // The middle of the locus serves as the inside point for both end lines, which needs at least
    // two locus points.
    ka_ulo_locus_interpolate_by_position(pts, static_cast<int32_t>(n), 0.5f * static_cast<float>(n - 1), &middle);
    ka_ulo_segment first, last;
    const ka_ulo_point a{pts[0].x, pts[0].y, 0}, b{pts[n - 1].x, pts[n - 1].y, 0};
    ka_ulo_segment_init_from_direction(&first, &a, &pts[0].across);
    ka_ulo_segment_init_from_direction(&last, &b, &pts[n - 1].across);
    return ka_ulo_awb_band_confidence(p, first, last, middle, 2.0f * Spacing(s));
}

// Sets the point and projects it onto the locus, which gives the position and the line across that
// later comparisons use. Without a locus there is nothing to judge against: the confidence is 1
// and no projection takes place. With band false the band test is skipped.
void Candidate(const ka_ulo_awb_state *s, ka_ulo_awb_candidate *c, float x, float y, bool band)
{
    c->point = {x, y, 0};
    if (ka_ulo_awb_locus_count(s) == 0)
    {
        c->confidence = 1.0f;
        return;
    }
    ka_ulo_awb_project(s, c);
    c->confidence = band ? BandConfidence(s, *c) : 1.0f;
}

// A candidate standing for its locus position with another weight.
ka_ulo_awb_candidate WithWeight(const ka_ulo_awb_candidate &c, float t)
{
    ka_ulo_awb_candidate x = c;
    x.confidence = t;
    return x;
}

// Area of the part of a convex polygon on the left of the directed line through p with direction d.
float ClippedArea(const std::vector<ka_ulo_point> &poly, const ka_ulo_point &p, float dx, float dy)
{
    const std::vector<ka_ulo_point> out = ka_ulo_awb_clip_left(poly, p, dx, dy);
    // Fewer than three vertices enclose no area; the line then leaves nothing of the polygon on
    // its left.
    return out.size() >= 3 ? ka_ulo_awb_area(out) : 0.0f;
}

// Tells how evenly the line across the locus at line_of cuts the light polygon at poly_of: the
// smaller part over the larger. Parts of 3 and 1 give 0.33, equal halves give 1, and a line that
// misses the polygon gives 0. The light model must hold at least one polygon.
float Split(const ka_ulo_awb_state *s, const ka_ulo_awb_candidate &poly_of, const ka_ulo_awb_candidate &line_of)
{
    const ka_ulo_awb_light_model *m = s->light_model;
    const uint32_t n = static_cast<uint32_t>(m->segment_polygons.size());
    const uint32_t i = std::min(static_cast<uint32_t>(std::max(poly_of.position, 0.0f)), n - 1);
    const uint32_t li = std::min(static_cast<uint32_t>(std::max(line_of.position, 0.0f)), n - 1);
    const std::vector<ka_ulo_point> &poly = m->segment_polygons[i];
    if (poly.size() < 3)
        return 0.0f;
    const ka_ulo_segment &across = ka_ulo_awb_locus_points(s)[li].across;
    const float dx = across.end_point.x - across.start_point.x, dy = across.end_point.y - across.start_point.y;
    const float total = m->areas[i];
    const float a = ClippedArea(poly, line_of.point, dx, dy);
    const float hi = std::max(a, total - a), lo = std::min(a, total - a);
    // Rounding can make a part slightly negative, so it is raised to 0 before the division.
    return hi > 0.0f ? std::max(lo, 0.0f) / hi : 0.0f;
}
// Lower locus positions lie on the right of the lines across the locus; a point on the line is on neither side.
bool OnLowerSide(const ka_ulo_segment &across, const ka_ulo_point &p)
{
    const ka_ulo_point &a = across.start_point, &b = across.end_point;
    // The cross product of the line's direction and the way to the point, negative on the right.
    // The small margin keeps rounding from pushing a point on the line to the lower side.
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < -1e-12f;
}

// Tests the point of x against the line of y. As each direction uses a different line, Lower(x, y)
// and Lower(y, x) can agree with each other, and callers that need a clear order test both.
bool Lower(const ka_ulo_awb_candidate &x, const ka_ulo_awb_candidate &y)
{
    return OnLowerSide(y.segment, x.point);
}

// The smaller of each point's distance from the other's line across the locus.
float CrossDistance(const ka_ulo_awb_candidate &x, const ka_ulo_awb_candidate &y)
{
    return std::min(LineDistance(x.point, y.segment), LineDistance(y.point, x.segment));
}

// Keeps the position on the locus, interpolates the point there and takes the line's direction
// from the locus point at or before it. The locus must have at least one point.
void PlaceBound(const ka_ulo_awb_state *s, ka_ulo_awb_bound *b, float position)
{
    const uint32_t n = ka_ulo_awb_locus_count(s);
    const ka_ulo_locus_point *pts = ka_ulo_awb_locus_points(s);
    b->position = std::clamp(position, 0.0f, static_cast<float>(n - 1));
    ka_ulo_locus_interpolate_by_position(pts, static_cast<int32_t>(n), b->position, &b->point);
    ka_ulo_segment_init_from_direction(&b->segment, &b->point, &pts[static_cast<uint32_t>(b->position)].across);
}

// Takes over everything from x but the confidence, which the caller sets by its own rule.
void Adopt(ka_ulo_awb_candidate *c, const ka_ulo_awb_candidate &x)
{
    const float confidence = c->confidence;
    *c = x;
    c->confidence = confidence;
}

} // namespace

// Entry j stands for the locus position j + 0.5 - n, so 3n entries reach from n before the locus
// to n after its start and end. Each call multiplies the weights, so several candidates combine; a
// confidence of 0 leaves them unchanged.
void ka_ulo_awb_update_locus_weights(uint32_t n, const ka_ulo_awb_candidate &c, float *weights)
{
    if (n == 0 || weights == nullptr)
        return;
    const float fn = static_cast<float>(n), p = c.position, t = c.confidence;
    // A triangle around the candidate, mixed with 1 by its confidence. With n 10, p 4 and t 1,
    // entry 13 is 0.5 away and keeps 0.95, while entry 24 is 10.5 away and becomes 0.
    for (uint32_t j = 0; j < 3 * n; ++j)
        weights[j] *= (1.0f - std::min(1.0f, std::fabs(fn + p - (j + 0.5f)) / fn)) * t + (1.0f - t);
}

// The span of the locus the confident candidates agree on, each candidate beyond it widening it by its
// confidence; the grey world, histogram mean and power mean then lose trust by how far they lie outside.
void ka_ulo_awb_consensus_bounds(ka_ulo_awb_state *s, float norm, ka_ulo_awb_bound *lower, ka_ulo_awb_bound *upper)
{
    // The order counts: the first confident candidate sets both bounds and the later ones only
    // widen them. The brightest cell takes no part, as it is judged against this span afterwards.
    for (ka_ulo_awb_candidate *x : {&s->weighted, &s->grey_world, &s->power_mean, &s->hist_mean})
    {
        const float c = x->confidence;
        // Written as a negated test so that a NaN confidence is skipped too.
        if (!(c > 0.0001f))
            continue;
        if (!lower->set)
        {
            *lower = {true, x->position, x->point, x->segment};
            *upper = *lower;
            continue;
        }
        if (OnLowerSide(lower->segment, x->point))
        {
            // The bound moves towards the candidate by the share of its confidence: from 6 towards
            // 4 at 0.5 gives 5.
            if (lower->position > 0.0f)
                PlaceBound(s, lower, lower->position - (lower->position - x->position) * c);
            else
            {
                // At the locus' start the bound's point itself moves out towards the candidate.
                ka_ulo_awb_candidate moved;
                moved.point = {lower->point.x + c * (x->point.x - lower->point.x),
                               lower->point.y + c * (x->point.y - lower->point.y), 0};
                // The moved point is projected again, so that the bound's position and line belong
                // to it.
                ka_ulo_awb_project(s, &moved);
                lower->point = moved.point;
                lower->position = moved.position;
                lower->segment = moved.segment;
            }
        }
        // The upper bound widens by the same rule: from 6 towards 8 at 0.25 gives 6.5.
        if (!OnLowerSide(upper->segment, x->point))
            PlaceBound(s, upper, upper->position + (x->position - upper->position) * c);
    }
    // Without a confident candidate there is no span, and with a norm near 0 no scale for the
    // distance; the confidences then stay as they are.
    if (!lower->set || !(norm > 0.0001f))
        return;
    // The weighted grey world is not among these, so it keeps its trust even where it lies
    // outside.
    for (ka_ulo_awb_candidate *x : {&s->grey_world, &s->hist_mean, &s->power_mean})
    {
        const float d = OnLowerSide(lower->segment, x->point)    ? LineDistance(x->point, lower->segment)
                        : !OnLowerSide(upper->segment, x->point) ? LineDistance(x->point, upper->segment)
                                                                 : 0.0f;
        // A distance of norm takes all trust away: with norm 0.2, a candidate 0.05 outside keeps
        // 0.75 of its confidence.
        x->confidence *= 1.0f - std::min(1.0f, d / norm);
    }
}

// The candidate the others are judged against: the weighted grey world, or the grey world where the histogram
// mean sides with it, trusted by how near they lie, and held within the consensus bounds.
void ka_ulo_awb_consensus_candidate(const ka_ulo_awb_state *s, float norm, const ka_ulo_awb_bound &lower,
                                    const ka_ulo_awb_bound &upper, ka_ulo_awb_candidate *c)
{
    const ka_ulo_awb_candidate &v = s->weighted, &g = s->grey_world, &h = s->hist_mean;
    // Falls from 1 at distance 0 to 0 at norm. An unusable norm gives 0, so a missing scale never
    // counts as agreement.
    auto trust = [&](float d) { return norm > 0.0001f ? 1.0f - std::min(1.0f, d / norm) : 0.0f; };
    *c = v;
    c->confidence = 1.0f;
    if (v.confidence > 0.0001f && g.confidence > 0.0001f)
    {
        // The histogram mean lies below the grey world. If the grey world is not below the
        // weighted one, the weighted one stays and is trusted by its distance to the grey world.
        if (Lower(h, g))
        {
            if (!Lower(g, v))
                c->confidence = trust(CrossDistance(g, v));
            else if (!Lower(v, g))
            {
                // By both lines the grey world lies between the histogram mean and the weighted
                // one, so it takes over. If the two line tests contradict each other, the weighted
                // one stays with full trust.
                Adopt(c, g);
                c->confidence = trust(CrossDistance(g, v));
            }
        }
        else
        {
            // The histogram mean is at or above both, so the trust follows whichever of the two
            // lies nearer to it.
            if (!Lower(h, v))
                c->confidence = trust(std::min(CrossDistance(g, h), CrossDistance(v, h)));
            // Independent of the test before it: a grey world at or above the weighted one takes
            // over, and Adopt keeps the trust just worked out.
            if (!Lower(g, v))
                Adopt(c, g);
        }
    }
    else if (v.confidence > 0.0001f && !Lower(h, v))
        c->confidence = trust(CrossDistance(v, h));
    // Below the span the candidate normally moves onto the lower bound. If the histogram mean and
    // the grey world are both below it as well, the higher of those two is used instead. The
    // confidence is not changed by this.
    if (lower.set && OnLowerSide(lower.segment, c->point))
    {
        const bool h_low = OnLowerSide(lower.segment, h.point), g_low = OnLowerSide(lower.segment, g.point);
        if (h_low && g_low && !Lower(h, g))
            Adopt(c, h);
        else if (h_low && g_low)
            Adopt(c, g);
        else
        {
            c->point = lower.point;
            c->position = lower.position;
            c->segment = lower.segment;
        }
    }
    else if (upper.set && !OnLowerSide(upper.segment, c->point))
    {
        // Above the span there is no such exception: the point, its position and its line are
        // always those of the upper bound.
        c->point = upper.point;
        c->position = upper.position;
        c->segment = upper.segment;
    }
}
// The inside point decides which side of each line is the band, so the direction the lines run in
// does not matter. Within the band the trust is 1; outside it falls in a straight line to 0 at
// distance w.
float ka_ulo_awb_band_confidence(const ka_ulo_point &p, const ka_ulo_segment &l1, const ka_ulo_segment &l2,
                                 const ka_ulo_point &inside, float w)
{
    // For a point outside both lines only the distance from l1 counts.
    const ka_ulo_segment *crossed = !InsideOf(l1, p, inside) ? &l1 : !InsideOf(l2, p, inside) ? &l2 : nullptr;
    if (crossed == nullptr)
        return 1.0f;
    // With w 0.1 a point 0.025 outside gets 0.75. A width of 0 or less gives 0 instead of a
    // division by it.
    return w > 0.0f ? std::max(0.0f, 1.0f - std::min(1.0f, LineDistance(p, *crossed) / w)) : 0.0f;
}

// Returns the factor by which the confidence of x is scaled, given the reference c and the trust t
// in it. Without a usable light model or locus it is 1, which leaves the confidence as it was.
float ka_ulo_awb_light_likelihood(const ka_ulo_awb_state *s, const ka_ulo_awb_candidate &c, float t,
                                  const ka_ulo_awb_candidate &x)
{
    const ka_ulo_awb_light_model *m = s->light_model;
    if (m == nullptr || !m->usable || m->segment_polygons.empty() || ka_ulo_awb_locus_count(s) == 0)
        return 1.0f;
    // p cuts the polygon at c by its own line, q the polygon at x by the line of c, and r the
    // polygon at x by its own line.
    const float p = Split(s, c, c);
    const float q = Split(s, x, c);
    const float r = Split(s, x, x);
    // If c does not divide its own polygon, it gives no measure and x is left alone. The next test
    // rules out x when the line of c misses its polygon, and also keeps the division by q valid.
    if (p <= 0.0f)
        return 1.0f;
    if (q <= 0.0f)
        return 0.0f;
    // At t = 0 only p counts; as t grows, q takes over, less a penalty for how much better x
    // divides its own polygon. With p 0.8, q 0.5, r 0.6 and t 0.5: 0.4 + 0.25 - 0.1 = 0.55.
    return std::max(0.0f, (1.0f - t) * p + t * q - (r - q) * t / q);
}

// Needs the histogram filled beforehand, with the bins of red, green and blue one after another.
// On an error the earlier candidate is left in place, so the caller has to clear its confidence.
ka_err ka_ulo_awb_histogram_mean(ka_ulo_statistics *set, ka_ulo_awb_state *s)
{
    const uint32_t bins = s->params.histogram_bins;
    if (bins == 0 || s->hist.size() < 3ull * bins || set == nullptr || set->inputs == nullptr || set->num_inputs == 0 ||
        set->inputs[ka_ulo_stats_middle_index(set)].rgbs_grid == nullptr)
        return ka_err_not_found;
    double mean[3] = {0, 0, 0};
    for (int ch = 0; ch < 3; ++ch)
    {
        double sum = 0, count = 0;
        // Each filled bin counts once, however many cells it holds: bins 2 and 6 with 100 and 1
        // entries give a mean of 4. A large even surface therefore weighs no more than a small
        // one.
        for (uint32_t i = 0; i < bins; ++i)
            if (s->hist[ch * bins + i] != 0)
                sum += i, ++count;
        // A sum of 0 means that at most bin 0 is filled. The green mean is a divisor below, so
        // such a channel ends the estimate.
        if (count == 0 || sum == 0)
            return ka_err_corrupted;
        mean[ch] = sum / count;
    }
    Candidate(s, &s->hist_mean, static_cast<float>(mean[0] / mean[1]), static_cast<float>(mean[2] / mean[1]), true);
    return ka_err_none;
}

// Builds the five candidates from the sums in the state, finds the consensus, scales each
// confidence by its likelihood and writes the weighted mean to grey. On an error grey is not
// written. The locus weights left behind are read later by ka_ulo_awb_brightness_window.
ka_err ka_ulo_awb_grey_point(ka_ulo_statistics *set, ka_ulo_awb_state *s, float grey[2])
{
    const uint32_t n = ka_ulo_awb_locus_count(s);
    const bool locus = n > 0;
    // If the weight buffer does not fit the locus, wn is 0 and the weight updates below do
    // nothing.
    const uint32_t wn = s->locus_weights.size() == 3ull * n ? n : 0; // the weights cover positions -n to 2n
    std::fill(s->locus_weights.begin(), s->locus_weights.end(), 1.0f);
    // Green is the divisor of both ratios, so without a green sum there is no grey point.
    if (s->sum_g < 1)
    {
        s->grey_world.confidence = 0.0f;
        return ka_err_corrupted;
    }
    const float sg = static_cast<float>(s->sum_g);
    Candidate(s, &s->grey_world, s->sum_r / sg, s->sum_b / sg, true);
    s->grey_average[0] = s->grey_world.point.x;
    s->grey_average[1] = s->grey_world.point.y;

    if (s->bright_r > 0 && s->bright_g > 0 && s->bright_b > 0)
    {
        Candidate(s, &s->brightest, static_cast<float>(s->bright_r) / s->bright_g,
                  static_cast<float>(s->bright_b) / s->bright_g, true);
        // The first confidence judges the distance from the locus, this one the place along it;
        // the stricter of the two holds.
        if (locus && n >= 2)
            s->brightest.confidence = std::min(s->brightest.confidence, SpanConfidence(s, s->brightest.point));
    }
    else
        s->brightest.position = -1.0f, s->brightest.confidence = 0.0f;

    // No band test here: the weighted grey world starts with full confidence wherever it lies.
    if (s->wsum_g > 0.0001f)
        Candidate(s, &s->weighted, s->wsum_r / s->wsum_g, s->wsum_b / s->wsum_g, false);
    else
    {
        s->weighted.point = {0.5f, 0.5f, 0}, s->weighted.confidence = 0.0f;
        ka_ulo_awb_project(s, &s->weighted); // its line across the locus still places the consensus
    }

    // The exponent is held between 1 and 4, so a stored 0 acts as 1, a plain mean. The root below
    // undoes the power: with k 2, a ratio of sums of 4 gives 2.
    const uint32_t k = std::max<uint32_t>(std::min<uint32_t>(s->params.pnorm_exponent, 4), 1);
    if (s->psum_g != 0)
    {
        const double inv = 1.0 / k;
        Candidate(s, &s->power_mean, static_cast<float>(std::pow(static_cast<double>(s->psum_r) / s->psum_g, inv)),
                  static_cast<float>(std::pow(static_cast<double>(s->psum_b) / s->psum_g, inv)), true);
    }
    else
        s->power_mean.confidence = 0.0f;

    // Any failure of the histogram mean, also a missing grid or null statistics, is reported as
    // corrupted. This also means that set is not null further down.
    if (ka_ulo_awb_histogram_mean(set, s) != ka_err_none)
    {
        s->hist_mean.confidence = 0.0f;
        return ka_err_corrupted;
    }
    if (locus && s->cell_hull != nullptr && !s->band_width.empty())
    {
        float d = 0.0f;
        ka_ulo_point foot{};
        uint32_t inside = 0;
        // Gives the distance from the polygon around the cells and whether the point lies inside
        // it.
        ka_ulo_polygon_closest_point(s->cell_hull, &s->hist_mean.point, &foot, &d, &inside);
        if (!inside)
        {
            const uint32_t i = std::min(static_cast<uint32_t>(std::max(s->hist_mean.position, 0.0f)), n - 1);
            // Outside the polygon the trust falls to 0 over the band width at that locus position:
            // 0.01 away with a width of 0.04 keeps 0.75.
            s->hist_mean.confidence *= std::max(s->band_width[i] - d, 0.0f) / s->band_width[i];
        }
    }

    s->face_choice_point[0] = s->face_choice_point[1] = 1.0f;
    ka_ulo_awb_bound lower, upper;
    // The distance at which trust in agreement ends. It grows with the length of the locus:
    // spacing 0.02, scale 0.5 and 12 points give 0.02 * 0.5 * 10 = 0.1.
    const float norm = Spacing(s) * s->params.band_distance_scale * static_cast<float>(n > 2 ? n - 2 : 1);
    // Without a locus the weighted grey world stays the consensus, with full trust.
    s->consensus = s->weighted;
    s->consensus.confidence = 1.0f;
    if (locus)
    {
        // The bounds come first, as they also lower the confidences of candidates outside the
        // span, and the choice of the consensus tests those lowered values.
        ka_ulo_awb_consensus_bounds(s, norm, &lower, &upper);
        ka_ulo_awb_consensus_candidate(s, norm, lower, upper, &s->consensus);
    }

    const float spread = s->spread_factor;
    float sum[2] = {0, 0}, total = 0;
    ka_ulo_awb_candidate *order[5] = {&s->grey_world, &s->brightest, &s->weighted, &s->power_mean, &s->hist_mean};
    for (ka_ulo_awb_candidate *c : order)
    {
        if (!(c->confidence > 0.0001f))
            continue;
        c->confidence *= spread;
        if (locus)
        {
            const float cc = s->consensus.confidence;
            if (c != &s->brightest)
                c->confidence *= ka_ulo_awb_light_likelihood(s, s->consensus, cc, *c);
            else
            {
                // The distances below are divided by norm, which a scale or spacing of 0 would
                // make 0. Such a setup, or a locus of only two points, ends the run before grey
                // and the face decision are written.
                if (std::fabs(s->params.band_distance_scale) < 0.0001f || std::fabs(Spacing(s)) < 0.0001f || n == 2)
                    return ka_err_argument;
                // The brightest cell is trusted by how far it lies beyond the span the others agree on.
                if (!upper.set || OnLowerSide(upper.segment, c->point))
                {
                    float t = cc;
                    if (lower.set && cc > 0.0f && OnLowerSide(lower.segment, c->point))
                    {
                        const float d = LineDistance(c->point, lower.segment);
                        // Rises from cc at the bound towards 1 further below it. With cc 0.5, a
                        // distance of 0.2 norm gives 0.5 / 0.8 = 0.625, and from 0.5 norm on it is
                        // 1.
                        t = cc / std::max(std::min(1.0f, cc), 1.0f - std::min(1.0f, d / norm));
                    }
                    c->confidence *= ka_ulo_awb_light_likelihood(s, s->consensus, t, *c);
                }
                else
                {
                    const float d = LineDistance(c->point, upper.segment);
                    // Above the span the trust in the consensus fades with distance. The smaller
                    // of this likelihood and the one at full trust is used, so a far brightest
                    // cell gains nothing from the fading.
                    const float t = cc * (1.0f - std::min(1.0f, d / norm));
                    c->confidence *= std::min(ka_ulo_awb_light_likelihood(s, s->consensus, t, *c),
                                              ka_ulo_awb_light_likelihood(s, s->consensus, 1.0f, *c));
                }
            }
        }
        // Taken after all scaling of the confidence; the sums are divided by total only once it is
        // known to be above the threshold.
        sum[0] += c->confidence * c->point.x;
        sum[1] += c->confidence * c->point.y;
        total += c->confidence;
    }
    // Gets the consensus by pointer and may change it. It runs after the sums, so a change does
    // not reach the confidences the candidates were given above.
    const bool chosen = ka_ulo_awb_face_choice(set, s, &s->consensus);
    s->face_decision = chosen ? 1 : 0;
    s->face_choice_taken = s->face_decision;
    set->face_decision = s->face_decision;
    if (chosen && total > 0.0001f)
    {
        const float a[2] = {sum[0] / total, sum[1] / total};
        const float h = static_cast<float>(std::min<uint32_t>(ka_ulo_history_get_count(s->face_history), 8));
        // A longer face history gives the consensus more say: 0.5 with none, 0.75 with 4 entries
        // and 1 from 8 on.
        const float sh = (h * 0.125f + 1.0f) * 0.5f;
        float v = std::min(std::max(s->params.gamut_zone_weight, 0.0f), 0.5f);
        const ka_ulo_point &c = s->consensus.point;
        // Positive when the consensus has more red or less blue than the fused mean.
        const float e = (c.x - a[0]) + (a[1] - c.y);
        if (e >= 0.2f)
            v = 1.0f;
        else if (e > 0.0f)
            v += e / 0.2f * (1.0f - v);
        // With v starting at 0.4 and e at 0.1, v becomes 0.4 + 0.5 * 0.6 = 0.7; with 4 history
        // entries w is 0.7 * 0.75 = 0.525.
        const float w = v * sh;
        grey[0] = (1 - w) * a[0] + w * c.x;
        grey[1] = (1 - w) * a[1] + w * c.y;
        ka_ulo_awb_candidate ac;
        ac.point = {a[0], a[1], 0};
        // The fused mean needs a locus position of its own before it can shape the weights. Both
        // points then pull with the same shares as in the grey point.
        ka_ulo_awb_project(s, &ac);
        ka_ulo_awb_update_locus_weights(wn, WithWeight(s->consensus, w), s->locus_weights.data());
        ka_ulo_awb_update_locus_weights(wn, WithWeight(ac, 1 - w), s->locus_weights.data());
    }
    else if (chosen)
    {
        // No candidate kept any confidence, so the consensus alone gives the grey point.
        grey[0] = s->consensus.point.x, grey[1] = s->consensus.point.y;
        ka_ulo_awb_update_locus_weights(wn, WithWeight(s->consensus, 1.0f), s->locus_weights.data());
    }
    else if (total > 0.0001f)
    {
        // The larger of the two keeps a weak set weak: with a spread of 1 and a total of 0.4, a
        // lone candidate shapes the weights with 0.4 and not with 1. The grey point itself is
        // divided by total.
        const float d = std::max(total, spread);
        for (ka_ulo_awb_candidate *c : order)
            if (c->confidence > 0.0001f)
            {
                c->confidence /= d;
                ka_ulo_awb_update_locus_weights(wn, *c, s->locus_weights.data());
            }
        grey[0] = sum[0] / total;
        grey[1] = sum[1] / total;
    }
    else
    {
        ka_ulo_awb_candidate m;
        // With every confidence near 0, the middle of the grey world and the histogram mean is
        // used. Both points are set by now, since a failure of either has already returned.
        Candidate(s, &m, (s->grey_world.point.x + s->hist_mean.point.x) * 0.5f,
                  (s->grey_world.point.y + s->hist_mean.point.y) * 0.5f, false);
        grey[0] = m.point.x;
        grey[1] = m.point.y;
        ka_ulo_awb_update_locus_weights(wn, WithWeight(m, spread), s->locus_weights.data());
    }
    if (locus && n > 2)
    {
        // The scale comes from the entries n to 2n - 2, the locus itself. Entries before or after
        // it can therefore end up above 1, which ka_ulo_awb_peak_window makes use of when it
        // compares the ends with its threshold.
        float top = 0.0f;
        for (uint32_t j = n; j <= 2 * n - 2; ++j)
            top = std::max(top, s->locus_weights[j]);
        if (top != 0.0f)
            for (float &w : s->locus_weights)
                w /= top;
    }
    return ka_err_none;
}

// ---------------------------------------------------------------------------------------------------------------
// Locus-zone estimator.

void ka_ulo_awb_clamp_window(float *lower, float *upper, float a, float b, float c, float d, float m, float big_m,
                             float r)
{
    float l, h;
    // Fits the wanted window c to d into the range a to b, with sizes counted inclusively, at
    // least m and at most big_m, and r as the position to stay near. If too little of the wanted
    // window fits, the nearest m positions of the range are taken: a 0, b 9, c 8 and m 4 give 6 to
    // 9.
    if (b - c + 1 < m)
        l = std::max(a, b - m + 1), h = b;
    else if (d - a + 1 < m)
        l = a, h = std::min(b, a + m - 1);
    else
    {
        l = std::max(a, c), h = std::min(b, d);
        const float half = std::trunc(big_m / 2);
        if (h - l + 1 > big_m)
        {
            // Too wide: the window is cut to big_m around r, or at the end nearer to r when r lies
            // close to or beyond it. For 2 to 12 with big_m 5 and r 7, half is 2 and the result is
            // 5 to 9.
            if (l >= r)
                h = l + big_m - 1;
            else if (r >= h)
                l = h - big_m + 1;
            else if (l >= r - half)
                h = l + big_m - 1;
            else if (r + half < h)
                l = r - half, h = r - half + big_m - 1;
            else
                l = h - big_m + 1;
        }
        else if (h - std::trunc(l) + 1 < m)
        {
            // Too narrow: with r outside, the end facing r moves until m positions are covered.
            // With r inside, a window of big_m around r replaces it.
            if (l >= r)
                l = h - m + 1;
            else if (r >= h)
                h = l + m - 1;
            else
                l = r - half, h = r - half + big_m - 1;
        }
    }
    *lower = l;
    *upper = h;
}

namespace
{
// Blends the two tables whose keys enclose the brightness. At or below the first key, or with
// fewer than two tables, the selection stays as it was constructed.
ka_ulo_awb_table_selection SelectTables(const ka_ulo_awb_state *s, float brightness)
{
    ka_ulo_awb_table_selection t;
    // The smaller of the two counts, so that neither the keys nor the tables are read past their
    // end.
    const uint32_t groups =
        std::min<uint32_t>(s->locus->group_count, static_cast<uint32_t>(s->locus->point_tables.size()));
    if (groups < 2)
        return t;
    const uint32_t *k = s->locus->group_keys;
    if (brightness <= k[0])
        return t;
    if (brightness >= k[groups - 1])
    {
        t.table[0] = t.table[1] = groups - 1;
        return t;
    }
    for (uint32_t i = 1; i < groups; ++i)
        if (brightness <= k[i] && k[i] > k[i - 1])
        {
            // With keys 100 and 300 a brightness of 150 gives 0.25, so the lower table weighs
            // 0.75. Equal neighbouring keys were skipped by the test above, which keeps the
            // divisor from being 0.
            const float f = (brightness - k[i - 1]) / static_cast<float>(k[i] - k[i - 1]);
            t.table[0] = i - 1, t.table[1] = i;
            t.weight[0] = 1.0f - f, t.weight[1] = f;
            break;
        }
    return t;
}

// An edge point (offset into the record's floats) of locus point i, blended over the two tables.
ka_ulo_point EdgePoint(const ka_ulo_awb_state *s, const ka_ulo_awb_table_selection &t, uint32_t i, uint32_t offset)
{
    ka_ulo_point p{0, 0, 0};
    for (int k = 0; k < 2; ++k)
    {
        // The record is read as a plain row of floats, so the offsets in kEdges depend on its
        // layout and must change with it.
        const auto *r = reinterpret_cast<const float *>(&ka_ulo_awb_locus_records(s, t.table[k])[i]);
        p.x += t.weight[k] * r[offset];
        p.y += t.weight[k] * r[offset + 1];
    }
    return p;
}

// f is not limited: below 0 or above 1 it runs on past the segment, which ka_ulo_awb_zone_polygon
// uses for scaled zones. Point i + 1 is read, so i may be at most n - 2.
ka_ulo_point EdgeBetween(const ka_ulo_awb_state *s, const ka_ulo_awb_table_selection &t, uint32_t i, float f, uint32_t offset)
{
    const ka_ulo_point a = EdgePoint(s, t, i, offset), b = EdgePoint(s, t, i + 1, offset);
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, 0};
}

// Offsets of the first and second edge points in a point record, per zone (0 inner, 1 middle, 2 outer).
constexpr uint32_t kEdges[3][2] = {{8, 10}, {2, 4}, {14, 16}};

// The point pulled into the inner band at its own locus position: the band's upper edge point when the point lies
// above it, its lower when below it. Inside the band the point stays, or, for the grey point projected onto a
// locus point itself (the projection's weight exactly 1 or 0), gives way to the middle of the two edge points.
ka_ulo_point IntoBand(const ka_ulo_awb_state *s, const ka_ulo_awb_table_selection &t, const ka_ulo_awb_candidate &c,
                      bool midpoint_on_a_locus_point)
{
    const uint32_t n = ka_ulo_awb_locus_count(s);
    // A position beyond n - 2 is treated as n - 2, as the interpolation needs a following point.
    // This takes at least two locus points.
    const float position = std::min(c.position, static_cast<float>(n - 2));
    const uint32_t i = std::min(static_cast<uint32_t>(std::max(position, 0.0f)), n - 2);
    const float f = std::clamp(position - static_cast<float>(i), 0.0f, 1.0f);
    const ka_ulo_point e1 = EdgeBetween(s, t, i, f, kEdges[0][0]), e2 = EdgeBetween(s, t, i, f, kEdges[0][1]);
    // The locus keeps its first inner edge below the second: the band's bounds are taken by height.
    const ka_ulo_point &top = e1.y >= e2.y ? e1 : e2, &bottom = e1.y >= e2.y ? e2 : e1;
    if (c.point.y > top.y)
        return top;
    if (c.point.y < bottom.y)
        return bottom;
    if (midpoint_on_a_locus_point && (c.weight == 1.0f || c.weight == 0.0f))
        return {(e1.x + e2.x) * 0.5f, (e1.y + e2.y) * 0.5f, 0};
    return c.point;
}

// Projects p onto the segment and stops at its ends; if both ends coincide, a is the answer. From
// (0, 0) to (4, 0), the point (5, 3) gives t = 1.25, held at 1, so (4, 0).
ka_ulo_point ClosestOnEdge(const ka_ulo_point &a, const ka_ulo_point &b, const ka_ulo_point &p)
{
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const float t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return {a.x + t * dx, a.y + t * dy, 0};
}

} // namespace

void ka_ulo_awb_peak_window(uint32_t edge, const float *w, float factor, uint32_t count, uint32_t n, float max_width,
                            float *lower, float *upper)
{
    const int32_t size = static_cast<int32_t>(count);
    if (w == nullptr || size < 1)
    {
        *lower = 0.0f, *upper = 0.0f;
        return;
    }
    float t = 0.0f;
    // The threshold comes from the entries of the locus itself, n to 2n - 2, although the search
    // runs over all of them.
    for (uint32_t j = n; j + 2 <= 2 * n && j < count; ++j)
        t = std::max(t, w[j]);
    t *= factor;
    int32_t left = 0, right = size - 1;
    // Drops the lighter end until at most max_width entries remain, or stops earlier when both
    // ends exceed the threshold; the window can then still be wider than max_width. On a tie the
    // left end goes.
    while (right - left >= max_width && !(w[left] > t && w[right] > t))
    {
        if (w[left] <= w[right])
            ++left;
        else
            --right;
    }
    const int32_t mw = static_cast<int32_t>(max_width);
    // Only with mw entries free on both sides, so that the reads around the window stay inside the
    // array.
    if (mw > 0 && left >= mw && right + mw <= size - 1)
    {
        // Peaks just outside the window pull its ends out to them.
        int32_t new_left = left, new_right = right;
        for (int32_t i = 1; i <= mw; ++i)
        {
            // An entry must outweigh the end it replaces and the first entry beyond the other end.
            // The old ends are used for every comparison, so the farthest entry that passes wins.
            if (w[left - i] > w[left] && w[left - i] > w[right + 1])
                new_left = left - i;
            if (w[right + i] > w[right] && w[right + i] > w[left - 1])
                new_right = right + i;
        }
        left = new_left, right = new_right;
    }
    const int32_t e = static_cast<int32_t>(edge);
    float lo = static_cast<float>(left), hi = static_cast<float>(right);
    // Needs at least e entries on both sides, which are averaged to judge whether the window
    // should slide.
    if (e > 0 && left > e && right < size - e)
    {
        float ml = 0, mu = 0;
        for (int32_t i = 1; i <= e; ++i)
            ml += w[left - i], mu += w[right + i];
        ml /= e, mu /= e;
        if (w[left] > mu && w[right] > ml)
        {
            // Slides the window by part of an entry towards its heavier side without changing its
            // width. With dl 0.3 and du 0.1 both ends move by -0.25; with equal values they stay.
            // Both are positive here, so the divisor is not 0.
            const float dl = w[left] - mu, du = w[right] - ml;
            lo = left - dl / (dl + du) + 0.5f;
            hi = right + du / (dl + du) - 0.5f;
        }
    }
    *lower = lo - static_cast<float>(n);
    *upper = hi - static_cast<float>(n);
}

std::vector<ka_ulo_point> ka_ulo_awb_zone_polygon(const ka_ulo_awb_state *s, uint32_t zone, const ka_ulo_awb_table_selection &t,
                                                  float lo, float hi)
{
    // Walks along the second edge from lo to hi and back along the first, which gives k + 2
    // vertices on each side. ka_ulo_awb_locus_zone_estimate finds the end edges by this order and
    // count.
    const float scale = zone == 2 ? s->params.zone_scale_outer : zone == 1 ? s->params.zone_scale_middle : 1.0f;
    const int32_t n = static_cast<int32_t>(ka_ulo_awb_locus_count(s));
    const int32_t l = std::max(static_cast<int32_t>(lo), 0);
    const int32_t u = std::min(n - 2, static_cast<int32_t>(std::ceil(hi)));
    const int32_t k = std::max(u - l, 0);
    // Where the outline starts within segment l. With lo 2.25 it is 0.25 at scale 1, and 0.05 at
    // scale 1.2, a fifth of a segment earlier.
    const float f0 = 1.0f - scale + (lo - static_cast<float>(l));
    // The segment at hi belongs to the window, so the outline ends one segment further: hi 4.5
    // gives u 5 and, at scale 1, f1 0.5, which is position 5.5.
    const float f1 = scale - (static_cast<float>(u) - hi);
    std::vector<ka_ulo_point> v;
    v.reserve(2ull * k + 4);
    const uint32_t first = kEdges[zone][0], second = kEdges[zone][1];
    v.push_back(EdgeBetween(s, t, l, f0, second));
    for (int32_t i = l + 1; i <= u; ++i)
        v.push_back(EdgePoint(s, t, i, second));
    v.push_back(EdgeBetween(s, t, std::min(u, n - 2), f1, second));
    v.push_back(EdgeBetween(s, t, std::min(u, n - 2), f1, first));
    for (int32_t i = u; i >= l + 1; --i)
        v.push_back(EdgePoint(s, t, i, first));
    v.push_back(EdgeBetween(s, t, l, f0, first));
    return v;
}

// Takes the locus range allowed at the scene's brightness and narrows it to the peak of the locus
// weights. ka_ulo_awb_grey_point has to run first, as it builds those weights.
void ka_ulo_awb_brightness_window(ka_ulo_statistics *set, const ka_ulo_awb_state *s, float *lower, float *upper)
{
    const ka_ulo_awb_params &p = s->params;
    const uint32_t n = ka_ulo_awb_locus_count(s);
    const ka_ulo_locus_point *pts = ka_ulo_awb_locus_points(s);
    float lo = 0.0f, hi = static_cast<float>(n - 2);
    if (p.range_table_count > 0)
    {
        const int32_t b = static_cast<int32_t>(ka_ulo_stats_get_scene_brightness(set));
        const auto *keys = reinterpret_cast<const int32_t *>(p.range_table_brightness);
        const int32_t cnt = static_cast<int32_t>(p.range_table_count);
        const uint32_t low = static_cast<uint32_t>(
            ka_ulo_pwl_interpolate(keys, reinterpret_cast<const int32_t *>(p.range_table_low), cnt, b, nullptr));
        const uint32_t high = static_cast<uint32_t>(
            ka_ulo_pwl_interpolate(keys, reinterpret_cast<const int32_t *>(p.range_table_high), cnt, b, nullptr));
        const ka_ulo_locus view = ka_ulo_color_locus_view(s->locus, 0);
        uint32_t il = 0, ih = 0;
        ka_ulo_locus_find_segment(&view, low, &il);
        ka_ulo_locus_find_segment(&view, high, &ih);
        // A limit outside the locus is marked by a position beyond its end, -1 or n - 1, so that
        // it can be told from one in the first or last segment.
        lo = (il == 0 && low < pts[0].key) ? -1.0f : static_cast<float>(il);
        hi = (ih == n - 2 && high > pts[n - 1].key) ? static_cast<float>(n - 1) : static_cast<float>(ih);
    }
    *lower = lo, *upper = hi;
    // A range already below the minimum width is handed back as it is, without a look at the
    // weights.
    if (hi - lo < static_cast<float>(p.range_min_segments))
        return;
    float pl, pu;
    ka_ulo_awb_peak_window(p.range_edge_window, s->locus_weights.data(), 1.0f,
                           static_cast<uint32_t>(s->locus_weights.size()), n, static_cast<float>(p.range_max_segments),
                           &pl, &pu);
    // The brightness range is the outer limit and the peak window the wanted part; the reference
    // segment decides what stays when the size has to change.
    ka_ulo_awb_clamp_window(lower, upper, lo, hi, pl, pu, static_cast<float>(p.range_min_segments),
                            static_cast<float>(p.range_max_segments), static_cast<float>(s->reference_segment));
}
// Gives sums that are not yet divided by the weight, and counts for the inner, middle and outer
// zone. Each cell counts once, in the innermost zone that holds it.
void ka_ulo_awb_classify_cells(const ka_ulo_awb_state *s, const std::vector<ka_ulo_point> zones[3], bool full_weight,
                               float sum[2], float *weight, uint32_t counts[3])
{
    const ka_ulo_awb_params &p = s->params;
    sum[0] = sum[1] = 0.0f;
    *weight = 0.0f;
    counts[0] = counts[1] = counts[2] = 0;
    const std::vector<ka_ulo_point> &outer = zones[2];
    // Without an outer polygon all results stay 0, which the caller takes as no cell found.
    if (outer.size() < 3)
        return;
    // The box around the outer zone sorts out most distant cells before the costlier polygon
    // tests. A cell outside it is dropped for every zone, so the outer polygon has to enclose the
    // other two.
    float x0 = outer[0].x, x1 = x0, y0 = outer[0].y, y1 = y0;
    for (const ka_ulo_point &v : outer)
        x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    const float zw[3] = {p.zone_weight_inner, p.zone_weight_middle, p.zone_weight_outer};
    for (uint32_t i = 0; i < s->cell_count; ++i)
    {
        const float *c = s->cell_points.data() + 3ull * i;
        const ka_ulo_point q{c[0], c[1], 0};
        if (!(q.x > x0 && q.x < x1 && q.y > y0 && q.y < y1))
            continue;
        // A cell holds red and blue relative to green, then the green level, so this is the mean
        // of the three channels: 0.5, 0.5 and 100 give (100 + 50 + 50) / 3, about 66.7.
        const float level = (c[2] + c[2] * c[0] + c[2] * c[1]) * 0.333333f;
        // Between the two limits the weight follows a straight line kept in the state; at
        // bright_low or darker it is the fixed minimum.
        const float v = (level > p.bright_full || full_weight) ? 1.0f
                        : level > p.bright_low                 ? level * s->bright_slope + s->bright_offset
                                                               : p.bright_min_weight;
        for (int z = 0; z < 3; ++z)
            if (zones[z].size() >= 3 && ka_ulo_awb_contains(zones[z], q))
            {
                sum[0] += q.x * zw[z] * v;
                sum[1] += q.y * zw[z] * v;
                *weight += zw[z] * v;
                ++counts[z];
                break;
            }
    }
}

// Mixes three points: the mean of the cells in the zones, that mean pulled into the inner band,
// and the grey point pulled into it. The fewer cells the zones hold, the more the grey point
// counts. A locus of fewer than two points gives an estimate of 0, and score is not written.
ka_err ka_ulo_awb_locus_zone_estimate(ka_ulo_statistics *set, ka_ulo_awb_state *s, const uint32_t range[2],
                                      const float grey[2], float estimate[2], float *score)
{
    const uint32_t n = ka_ulo_awb_locus_count(s);
    if (n < 2)
    {
        estimate[0] = estimate[1] = 0.0f;
        return ka_err_data;
    }
    const ka_ulo_awb_params &p = s->params;
    ka_ulo_awb_candidate g;
    g.point = {grey[0], grey[1], 0};
    ka_ulo_awb_project(s, &g);
    float lo, hi;
    ka_ulo_awb_brightness_window(set, s, &lo, &hi);
    // A range of two zeros means the same as no range.
    const bool ranged = range != nullptr && (range[0] != 0 || range[1] != 0);
    if (ranged)
    {
        // The two positions are sorted, so the result does not depend on whether the range or the
        // locus runs upwards or downwards in temperature.
        const float a = ka_ulo_awb_position_of_cct(s, range[0]), b = ka_ulo_awb_position_of_cct(s, range[1]);
        const float c = lo, d = hi;
        // Here the given range is the outer limit and the brightness window only the wanted part
        // inside it.
        ka_ulo_awb_clamp_window(&lo, &hi, std::min(a, b), std::max(a, b), c, d,
                                static_cast<float>(p.range_min_segments), static_cast<float>(p.range_max_segments),
                                static_cast<float>(s->reference_segment));
        lo = std::min(lo, static_cast<float>(n - 2));
        hi = std::min(hi, static_cast<float>(n - 2));
    }
    // The limits applied above can leave hi below lo; the window then shrinks to a single
    // position.
    hi = std::max(hi, lo);
    // A window is limited to the boundary segments' room.
    hi = std::min(hi, lo + 74.0f);

    const uint32_t range_rec[2] = {ranged ? range[0] : 0, ranged ? range[1] : 0};
    ka_ulo_awb_add_record(s, ka_mkn_format_u32, ka_ulo_mkn_awb_zone_range, range_rec, 2);
    const float brightness = ka_ulo_stats_get_scene_brightness(set);
    const int32_t b_int = static_cast<int32_t>(brightness);
    ka_ulo_awb_add_record(s, ka_mkn_format_i32, ka_ulo_mkn_awb_zone_brightness, &b_int, 1);
    const ka_ulo_awb_table_selection t = SelectTables(s, static_cast<float>(b_int));
    const int32_t tables[2] = {static_cast<int32_t>(t.table[0]), static_cast<int32_t>(t.table[1])};
    ka_ulo_awb_add_record(s, ka_mkn_format_i32, ka_ulo_mkn_awb_zone_tables, tables, 2);
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_zone_table_weights, t.weight, 2);

    std::vector<ka_ulo_point> zones[3];
    zones[2] = ka_ulo_awb_zone_polygon(s, 2, t, lo, hi);
    zones[1] = ka_ulo_awb_zone_polygon(s, 1, t, lo, hi);
    zones[0] = ka_ulo_awb_zone_polygon(s, 0, t, lo, hi);
    {
        // Per vertex x, y and a third value, -1.0 on the inner polygon's last vertex.
        std::vector<float> rec(6ull * n + 3, 0.0f);
        // The outline has at most 2n vertices and the record room for 2n + 1, so the marked last
        // vertex always fits and the rest stays 0.
        for (size_t i = 0; i < zones[0].size() && 3 * i + 2 < rec.size(); ++i)
            rec[3 * i] = zones[0][i].x, rec[3 * i + 1] = zones[0][i].y,
                    rec[3 * i + 2] = i + 1 == zones[0].size() ? -1.0f : 0.0f;
        ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_zone_polygon, rec.data(),
                              static_cast<uint32_t>(rec.size()));
    }
    // Near a remembered non-skin colour every cell counts fully, however dark.
    const float nx = s->non_skin[0] - s->result.r_per_g, ny = s->non_skin[1] - s->result.b_per_g;
    // A squared distance below 0.01 means less than 0.1 between the two ratio pairs.
    const bool full_weight = s->non_skin_recent && nx * nx + ny * ny < 0.01f;
    float sum[2], w;
    uint32_t counts[3];
    ka_ulo_awb_classify_cells(s, zones, full_weight, sum, &w, counts);

    ka_ulo_point x;
    const std::vector<ka_ulo_point> &inner = zones[0];
    const size_t kk = inner.size() / 2 - 2; // vertices 0..k+1 on one side
    // Within the window the grey point is pulled into the band. Beyond hi it goes to the nearest
    // point of the polygon's far end, the edge between the vertices kk + 1 and kk + 2; before lo,
    // to the near end between the last vertex and the first.
    if (g.position >= lo && g.position < hi)
        x = IntoBand(s, t, g, true);
    else if (g.position >= hi)
        x = ClosestOnEdge(inner[kk + 1], inner[kk + 2], g.point);
    else
        x = ClosestOnEdge(inner.back(), inner[0], g.point);

    ka_ulo_point z = x, y = x;
    float a = 0, b = 0, c = 1, sc = 0.01f;
    if (w > 0.0f)
    {
        ka_ulo_awb_candidate zc;
        zc.point = {sum[0] / w, sum[1] / w, 0};
        ka_ulo_awb_project(s, &zc);
        z = zc.point;
        y = IntoBand(s, t, zc, false);
        const float cells = static_cast<float>(s->cell_count);
        const float t1 = cells * p.zone_fraction_inner, t2 = cells * p.zone_fraction_middle,
                    t3 = cells * p.zone_fraction_outer;
        // a, b and c weigh z, y and x. With t1 100, t2 50 and t3 20, a w of 75 gives 0.5, 0.5 and
        // 0, a w of 35 gives 0, 1 and 0.5, and from 100 on only the mean of the cells counts.
        a = w >= t1 ? 1.0f : w <= t2 ? 0.0f : (w - t2) / (t1 - t2);
        if (w >= t2)
            b = 1.0f - a, c = 0.0f;
        else
            b = 1.0f, c = w <= t3 ? 1.0f : 1.0f - (w - t3) / (t2 - t3);
        // The brightness term follows the truncated scene brightness, as the records do.
        const float bt = static_cast<float>(b_int);
        // Adds up to half of smooth_max_score in bright scenes: nothing up to 3000, a quarter of
        // it at 5000 and the full half from 7000 on.
        const float h = bt <= 3000.0f   ? 0.0f
                        : bt >= 7000.0f ? p.smooth_max_score / 2
                                        : (bt - 3000.0f) / 4000.0f * p.smooth_max_score / 2;
        // The share of cells in each zone, scaled by the zone's weight. It uses plain counts, so
        // the brightness weights of the cells do not enter here.
        sc = cells > 0 ? (counts[1] * p.zone_weight_middle + counts[0] * p.zone_weight_inner +
                          counts[2] * p.zone_weight_outer) *
                                 p.score_scale / cells +
                             h
                       : h;
    }
    // Written under four consecutive record numbers, 85 to 88, so the order of the rows has to
    // match the enumerators.
    const float recs[4][2] = {{z.x, z.y}, {y.x, y.y}, {x.x, x.y}, {grey[0], grey[1]}};
    for (uint32_t i = 0; i < 4; ++i)
        ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_zone_mean + i, recs[i], 2);
    // The three weights can add up to more than 1, so the mix is divided by their sum.
    const float den = a + b + c + 1e-20f;
    estimate[0] = (a * z.x + b * y.x + c * x.x) / den;
    estimate[1] = (a * z.y + b * y.y + c * x.y) / den;
    *score = sc;
    return ka_err_none;
}
