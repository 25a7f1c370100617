#pragma once

#include <juce_core/juce_core.h>

/** Sine and cosine as plain double-precision polynomials, for per-sample loops the compiler can
    vectorise: no calls, no branches. Their error (below 1e-13 within a quarter cycle of 0) is far
    below a float's resolution, so that what is worked out from them and rounded to float is, but
    for the rarest ties, the float that the library's functions in double precision give.
*/
namespace fast_math
{
/** sin (x) for |x| <= pi / 2 (Taylor series to x^17; the first term left out is below 5e-14). */
inline double sinQuarterCycle (double x) noexcept
{
    const auto x2 = x * x;
    auto sum = 1.0 / 355687428096000.0;
    sum = sum * x2 - 1.0 / 1307674368000.0;
    sum = sum * x2 + 1.0 / 6227020800.0;
    sum = sum * x2 - 1.0 / 39916800.0;
    sum = sum * x2 + 1.0 / 362880.0;
    sum = sum * x2 - 1.0 / 5040.0;
    sum = sum * x2 + 1.0 / 120.0;
    sum = sum * x2 - 1.0 / 6.0;
    return x + x * x2 * sum;
}

/** cos (x) for |x| <= pi / 2 (Taylor series to x^18; the first term left out is below 1e-14). */
inline double cosQuarterCycle (double x) noexcept
{
    const auto x2 = x * x;
    auto sum = -1.0 / 6402373705728000.0;
    sum = sum * x2 + 1.0 / 20922789888000.0;
    sum = sum * x2 - 1.0 / 87178291200.0;
    sum = sum * x2 + 1.0 / 479001600.0;
    sum = sum * x2 - 1.0 / 3628800.0;
    sum = sum * x2 + 1.0 / 40320.0;
    sum = sum * x2 - 1.0 / 720.0;
    sum = sum * x2 + 1.0 / 24.0;
    sum = sum * x2 - 0.5;
    return 1.0 + x2 * sum;
}

} // namespace fast_math
