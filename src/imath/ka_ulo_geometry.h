// Plane geometry of the colour estimation: points, directed segments with their line equation, side tests,
// distances, projections, line intersections and the colour-locus operations. y grows upward.
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

struct ka_ulo_point
{
    float x;
    float y;
    uint32_t id;
};

struct ka_ulo_segment
{
    ka_ulo_point start_point;
    ka_ulo_point end_point;
    float a; // a*x + b*y + c is the cross product (end - start) x (p - start)
    float b;
    float c;
    float slope;
    float intercept;
    float length;
    float x_min;
    float x_max;
    float y_min;
    float y_max;
};

struct ka_ulo_locus_point
{
    float x;
    float y;
    uint32_t aux;
    ka_ulo_segment along;
    ka_ulo_segment across;
    uint32_t key;
};

// The leading fields of the white balance's locus container, the only ones the imaging math reads.
struct ka_ulo_locus
{
    uint32_t count;
    const ka_ulo_locus_point *points;
    float ref_x;
    float ref_y;
    float line_slope;
    float line_intercept;
    const float *position_table;
    const float *correction_table;
    float table_scale;
};

ka_err ka_ulo_segment_init(const ka_ulo_point *p0, const ka_ulo_point *p1, ka_ulo_segment *out);
ka_ulo_segment *ka_ulo_segment_init_from_direction(ka_ulo_segment *out, const ka_ulo_point *p,
                                                   const ka_ulo_segment *direction);
uint32_t ka_ulo_point_right_of_segment(const ka_ulo_segment *s, const ka_ulo_point *p);
uint32_t ka_ulo_point_right_of_line(const ka_ulo_segment *s, const ka_ulo_point *p);
float ka_ulo_point_distance(const ka_ulo_point *p, const ka_ulo_point *q);
float ka_ulo_point_line_distance(const ka_ulo_point *p, float a, float b, float c);
float ka_ulo_point_segment_line_distance(const ka_ulo_point *p, const ka_ulo_segment *s);
float ka_ulo_segment_line_distance(const ka_ulo_point *p, const ka_ulo_segment *s);
ka_ulo_point *ka_ulo_segment_point_at_distance(ka_ulo_point *out, const ka_ulo_segment *s, float d);
ka_ulo_point *ka_ulo_point_along(ka_ulo_point *out, const ka_ulo_point *p, const ka_ulo_point *q, float w);
uint32_t ka_ulo_segment_project_point(const ka_ulo_segment *s, const ka_ulo_point *p, ka_ulo_point *foot, float *value,
                                      uint32_t *inside);
void ka_ulo_segment_closest_point(const ka_ulo_segment *s, const ka_ulo_point *p, ka_ulo_point *out);
void ka_ulo_line_intersection(const ka_ulo_segment *s1, const ka_ulo_segment *s2, ka_ulo_point *out);
float ka_ulo_segment_angle_sin(const ka_ulo_segment *s0, const ka_ulo_segment *s1);
// Cosine of the angle between the two segments' directions; 0 when either is degenerate.
float ka_ulo_segment_angle_cos(const ka_ulo_segment *s0, const ka_ulo_segment *s1);

void ka_ulo_locus_interpolate_by_position(const ka_ulo_locus_point *points, int32_t count, float position,
                                          ka_ulo_point *out);
void ka_ulo_locus_find_segment(const ka_ulo_locus *l, uint32_t key, uint32_t *index);
ka_err ka_ulo_locus_interpolate_by_key(const ka_ulo_locus *l, uint32_t key, int32_t index, ka_ulo_point *out);
ka_err ka_ulo_locus_project_point(const ka_ulo_locus_point *points, const ka_ulo_point *p, int32_t count,
                                  float *position, uint32_t *key, float *weight);
float ka_ulo_line_table_lookup(const ka_ulo_locus *l, const ka_ulo_point *p);
// Projection of p onto the extension that continues the locus beyond its end point `index` of the projection
// table (0 or the last point). The extension table starts with that end point; every record's `across` has the
// end's side on its right. A point on the locus' side of the end gives the end point, fraction 0 and the end's
// key; a point beyond it its projection on the extension (as ka_ulo_locus_project_point), the fractional
// position along the extension from the end and the temperature there. 32 for a null argument, an index
// outside the locus or an extension of fewer than two records (outputs then unchanged); a failed projection
// passes its status on.
ka_err ka_ulo_locus_project_extension(const ka_ulo_locus *locus, const ka_ulo_locus_point *projection, int32_t index,
                                      const ka_ulo_locus_point *extension, int32_t extension_count,
                                      const ka_ulo_point *p, ka_ulo_point *projected, float *fraction,
                                      uint32_t *temperature);

// factors: the two consecutive factors of the caller's parameter block whose product turns a chromaticity
// distance into mired.
void ka_ulo_locus_mired_at_point(const float *factors, const ka_ulo_locus_point *points, int32_t index,
                                 const ka_ulo_locus_point *projection_points, int32_t projection_count,
                                 const ka_ulo_point *p, ka_ulo_point *out, float *slope, float *mired);
