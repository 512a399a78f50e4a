// Convex gamut polygons from point sets, the union hull of two gamuts, a running union and the blend that morphs
// one gamut toward a neighbouring one.
#pragma once

#include "imath/ka_ulo_polygon.h"

#include <cstddef>
#include <cstdint>

// Caller memory ka_ulo_convex_hull needs for n points: three working lists and a polygon with segments.
size_t ka_ulo_convex_hull_memory_size(int32_t n);

// mode 0: exact hull; 1: extreme points, each followed by at most one farthest point; 2: the extreme points.
// Null for fewer than 3 points, too small caller memory, an allocation failure, another mode or a hull with
// fewer than 3 usable edges.
ka_ulo_polygon *ka_ulo_convex_hull(const ka_ulo_point *points, int32_t n, uint32_t with_segments, void *memory,
                                   size_t memory_size, uint32_t mode);

// Convex hull of the union of p and q into out, clockwise, starting at the first vertex of the polygon that
// starts further left. Both inputs must start at their leftmost (highest) vertex. The switch list records up to
// switch_capacity output positions where the boundary passes from one polygon to the other. out is left
// empty and not valid when its vertex or segment capacity cannot hold the result.
void ka_ulo_polygon_union_hull(const ka_ulo_polygon *p, const ka_ulo_polygon *q, ka_ulo_polygon *out,
                               uint32_t with_segments, uint32_t *switches, uint32_t *switch_count,
                               uint32_t switch_capacity, uint32_t *which);
void ka_ulo_polygon_union_accumulate(const ka_ulo_polygon *next, ka_ulo_polygon *scratch, ka_ulo_polygon *accumulator);
// union_io holds the union hull of a and b with its switch list (at least two entries); it receives the union
// of the moved gamuts. w = 0 keeps a in place, w = 1 keeps b.
void ka_ulo_polygon_blend(const ka_ulo_polygon *a, const ka_ulo_polygon *b, ka_ulo_polygon *a_moved,
                          ka_ulo_polygon *b_moved, ka_ulo_polygon *union_io, const uint32_t *switches,
                          uint32_t switch_count, float w);
