// The steps both IMS versions share over their common words 0-115; the two tuning inputs have the same fields there.
#pragma once

#include "pal/kernels/ka_pal_tnr7.h"

#include <algorithm>

// Entry A's common words: do_update, the update controls, the second copies of the curves and the out-of-bounds mask.
template <typename Input> void ka_pal_tnr7_ims_write_a(ka_pal_tnr7_ims_common &c, const Input &in)
{
    c.do_update = in.update_limit > 0 ? 1 : 0;
    c.update_limit = in.update_limit;
    c.update_coeff = in.update_coeff;
    std::copy_n(in.d_ml, 16, c.d_ml_b);
    std::copy_n(in.d_slopes, 16, c.d_slopes_b);
    std::copy_n(in.d_top, 16, c.d_top_b);
    std::fill_n(c.outofbounds, 16, 1);
}

// Entry B's common words: the three curves.
template <typename Input> void ka_pal_tnr7_ims_write_b(ka_pal_tnr7_ims_common &c, const Input &in)
{
    std::copy_n(in.d_ml, 16, c.d_ml);
    std::copy_n(in.d_slopes, 16, c.d_slopes);
    std::copy_n(in.d_top, 16, c.d_top);
}
