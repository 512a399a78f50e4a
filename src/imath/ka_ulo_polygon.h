// Convex polygon record of the white balance's chromaticity regions and the queries on it. Vertex lists run
// clockwise with y upward, so the inside lies to the right of every edge.
#pragma once

#include "imath/ka_ulo_geometry.h"

#include <cstddef>
#include <cstdint>

struct ka_ulo_polygon
{
    ka_ulo_segment *segments; // segment i runs from vertex i to vertex i + 1
    ka_ulo_point *vertices;   // count + 1 points; the last repeats the first
    int32_t count;
    uint32_t external; // 1 when the record lives in caller memory
    uint32_t has_segments;
    uint32_t valid;
    int32_t vertex_capacity;  // vertex slots, closing copy included
    int32_t segment_capacity; // segment slots
};

// Bytes of caller memory ka_ulo_polygon_create needs for n points (header, n + 1 vertices, n segments).
size_t ka_ulo_polygon_storage_size(int32_t n);

// memory: caller storage of memory_size bytes (8-byte aligned), or null to allocate. Null for fewer than 3
// points, too small or misaligned memory, an allocation failure or fewer than 3 usable edges.
ka_ulo_polygon *ka_ulo_polygon_create(const ka_ulo_point *points, int32_t n, uint32_t with_segments, void *memory,
                                      size_t memory_size);
// An empty record (count 0, not valid) with room for vertex_capacity vertex slots and as many segments.
ka_ulo_polygon *ka_ulo_polygon_alloc(int32_t vertex_capacity);
// Points an empty record at caller storage for the producers (union, clip, blend).
void ka_ulo_polygon_attach(ka_ulo_polygon *p, ka_ulo_point *vertices, int32_t vertex_capacity, ka_ulo_segment *segments,
                           int32_t segment_capacity);
void ka_ulo_polygon_free(ka_ulo_polygon *p);

uint32_t ka_ulo_polygon_is_valid(const ka_ulo_polygon *p);
float ka_ulo_polygon_area(const ka_ulo_polygon *p);
ka_ulo_point *ka_ulo_polygon_centroid(ka_ulo_point *out, const ka_ulo_polygon *p, float area);
float ka_ulo_polygon_roundness(const ka_ulo_polygon *p, const ka_ulo_point *centre);
// out: top, right, bottom, left points.
void ka_ulo_points_extremes(const ka_ulo_point *points, int32_t n, ka_ulo_point out[4]);
void ka_ulo_polygon_rotate_to_leftmost(ka_ulo_polygon *p);
// The same rotation under the name the white balance's cell hull uses.
inline void ka_ulo_polygon_normalize_start(ka_ulo_polygon *p)
{
    ka_ulo_polygon_rotate_to_leftmost(p);
}
uint32_t ka_ulo_point_in_polygon(const ka_ulo_polygon *p, const ka_ulo_point *q, float *min_distance);
void ka_ulo_polygon_closest_point(const ka_ulo_polygon *p, const ka_ulo_point *q, ka_ulo_point *out, float *distance,
                                  uint32_t *inside);
// Keeps the part on the left of the line into out (may be null). Returns the number of crossings; out is left
// empty and not valid when its vertex capacity cannot hold the kept piece.
int32_t ka_ulo_polygon_clip_by_line(const ka_ulo_segment *line, const ka_ulo_polygon *in, ka_ulo_point crossings[2],
                                    ka_ulo_polygon *out);
