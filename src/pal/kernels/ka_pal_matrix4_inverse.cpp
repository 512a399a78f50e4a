/*
 * Inverts a row-major 4x4 matrix by cofactors, reusing those of the first row for the determinant
 * that it divides by and returns.
 */
#include "pal/kernels/ka_pal_matrix4_inverse.h"

namespace
{

// Determinant of the 3x3 minor of m without row r and column c.
double minor3(const double m[16], int r, int c)
{
    int rows[3], cols[3];
    // j advances only on kept indices, so r = 1 leaves rows 0, 2 and 3.
    for (int i = 0, j = 0; i < 4; ++i)
    {
        if (i != r)
        {
            rows[j++] = i;
        }
    }
    for (int i = 0, j = 0; i < 4; ++i)
    {
        if (i != c)
        {
            cols[j++] = i;
        }
    }
    const auto at = [&](int i, int j) { return m[rows[i] * 4 + cols[j]]; };
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

} // namespace

double ka_pal_matrix4_inverse(double inv[16], const double m[16])
{
    // Results gather here first, so inv may be the same array as m.
    double adjugate[16];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            const double cofactor = ((r + c) % 2 == 0 ? 1.0 : -1.0) * minor3(m, r, c);
            adjugate[c * 4 + r] = cofactor; // transposed
        }
    }
    // First-row expansion: m[0][c] times its cofactor, which sits at adjugate[c][0].
    double determinant = 0.0;
    for (int c = 0; c < 4; ++c)
    {
        determinant += m[c] * adjugate[c * 4];
    }
    for (int i = 0; i < 16; ++i)
    {
        // For a determinant of exactly 0 the undivided adjugate is stored, so callers must check
        // the return value before using inv as an inverse.
        inv[i] = determinant != 0.0 ? adjugate[i] / determinant : adjugate[i];
    }
    return determinant;
}
