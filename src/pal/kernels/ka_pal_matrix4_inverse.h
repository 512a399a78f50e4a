// Inverse of a 4x4 double matrix (row-major) by cofactors.
#pragma once

// inv = adjugate / determinant, the determinant expanded along the first row; a determinant of exactly 0 leaves
// the adjugate undivided. Returns the determinant.
double ka_pal_matrix4_inverse(double inv[16], const double m[16]);
