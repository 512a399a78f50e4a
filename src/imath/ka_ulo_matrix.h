// Small dense linear algebra on f32 matrices addressed by a base pointer and two strides in bytes:
// element (i, j) lies at base + i * row_stride + j * col_stride.
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

// C (m x n) = A (m x k) * B (k x n). 32 when the two inner sizes differ; nothing written for m < 1.
ka_err ka_ulo_matrix_multiply(const float *a, int32_t a_row_stride, int32_t a_col_stride, int32_t a_k, int32_t m,
                              const float *b, int32_t b_row_stride, int32_t b_col_stride, int32_t n, int32_t b_k,
                              float *c, int32_t c_row_stride, int32_t c_col_stride);
// y (m) = A (m x k) * x (k).
ka_err ka_ulo_matrix_multiply_strided(const float *a, int32_t a_row_stride, int32_t a_col_stride, int32_t a_k,
                                      int32_t m, const float *x, int32_t x_stride, int32_t x_len, float *y,
                                      int32_t y_stride);
// The same products with the inner index running only over the interior points of a grid_rows x grid_cols
// grid (margins left out on every side). 32 also when the grid does not fit the inner size.
ka_err ka_ulo_matrix_multiply_interior(const float *a, int32_t a_row_stride, int32_t a_col_stride, int32_t a_k,
                                       int32_t m, const float *b, int32_t b_row_stride, int32_t b_col_stride, int32_t n,
                                       int32_t b_k, float *c, int32_t c_row_stride, int32_t c_col_stride,
                                       int32_t grid_rows, int32_t grid_cols, int32_t margin_rows, int32_t margin_cols);
ka_err ka_ulo_matrix_vector_interior(const float *a, int32_t a_row_stride, int32_t a_col_stride, int32_t a_k, int32_t m,
                                     const float *x, int32_t x_stride, int32_t x_len, float *y, int32_t y_stride,
                                     int32_t grid_rows, int32_t grid_cols, int32_t margin_rows, int32_t margin_cols);
// Copies rows x cols 32-bit values; swapping the destination strides transposes.
ka_err ka_ulo_matrix_copy_strided(const void *src, int32_t src_row_stride, int32_t src_col_stride, int32_t cols,
                                  int32_t rows, void *dst, int32_t dst_col_stride, int32_t dst_row_stride);
// out (n x n) = A^T * A for a row-major m x n matrix A.
void ka_ulo_matrix_gram(float *out, const float *a, int32_t m, int32_t n);

// Doolittle LU factors without pivoting (the permutation is the identity). 32 for n < 1 or a matrix whose
// elimination meets a zero or non-finite pivot, with the output untouched; 4 when out of memory.
ka_err ka_ulo_lu_decompose(const float *in, int32_t in_row_stride, int32_t in_col_stride, uint32_t *permutation,
                           float *out, int32_t out_row_stride, int32_t out_col_stride, int32_t n);
// x with L * U * x = b. 32 for n < 1, a zero diagonal or a non-finite solution (x untouched); 4 out of memory.
ka_err ka_ulo_lu_solve(const float *lu, int32_t lu_row_stride, int32_t lu_col_stride, const uint32_t *permutation,
                       const float *b, int32_t b_stride, float *x, int32_t x_stride, int32_t n);
// out = in^-1 for 1 <= n <= 10, scratch at least n * n floats.
ka_err ka_ulo_matrix_inverse(const float *in, int32_t in_row_stride, int32_t in_col_stride, float *scratch, float *out,
                             int32_t out_row_stride, int32_t out_col_stride, int32_t n);

float ka_ulo_matrix3_sym_det(const float m[9]);
ka_err ka_ulo_matrix3_sym_inverse(float out[9], const float in[9]);
void ka_ulo_matrix3_set_identity(float *matrices, uint32_t count);
