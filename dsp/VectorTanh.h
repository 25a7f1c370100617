#pragma once

#include "VectorTypes.h"

/** tanh of four floats at once, giving in every lane the very float that the C library's tanhf
    gives (glibc's single-precision tanhf and expm1f, the classic fdlibm algorithms): the same
    float operations in the same order, with each branch worked out for all lanes and the lanes'
    own branch selected. A different tanh, however accurate, would round differently on a few per
    cent of the samples, and the filters after the distortion make that audible in a comparison
    of renders. The callers fall back to std::tanh where there are no vector types.
*/
#if GYRAFIELD_HAS_VECTOR_TYPES
namespace vector_tanh
{
using namespace vector_types;

inline Float4 fromBits (Int4 bits) noexcept { return (Float4) bits; }

/** Adds k to the binary exponent of y (y's exponent stays in range for every k used here). */
inline Float4 scaleByPowerOfTwo (Float4 y, Int4 k) noexcept
{
    // Shifted unsigned, since k may be negative.
    return (Float4) ((UInt4) y + ((UInt4) k << 23));
}

/** expm1 of each lane, for the arguments tanh asks for below 22: in (-2, 0] or [2, 44). */
inline Float4 expm1ForTanh (Float4 x) noexcept
{
    const auto ln2Hi = 6.9313812256e-01f, ln2Lo = 9.0580006145e-06f, invLn2 = 1.4426950216e+00f;
    const auto q1 = -3.3333335072e-02f, q2 = 1.5873016091e-03f, q3 = -7.9365076090e-05f,
               q4 = 4.0082177293e-06f, q5 = -2.0109921195e-07f;

    const auto hx = (Int4) x & 0x7fffffff;
    const auto negative = (Int4) x < 0;

    // Reduction to x = k ln2 + (hi - lo): k = 0 up to half ln2; -1 up to 1.5 ln2 (a positive
    // argument is never that small here); beyond, x / ln2 rounded away from zero.
    const auto reduced = hx > 0x3eb17218;
    const auto nearLn2 = hx < 0x3f851592;
    const auto kRounded = __builtin_convertvector (invLn2 * x + select (negative, splat (-0.5f), splat (0.5f)), Int4);
    const auto tRounded = __builtin_convertvector (kRounded, Float4);

    const auto hi = select (nearLn2, x + ln2Hi, x - tRounded * ln2Hi);
    const auto lo = select (nearLn2, splat (-ln2Lo), tRounded * ln2Lo);
    const auto k = reduced & (nearLn2 | (~nearLn2 & kRounded)); // nearLn2 is -1 in its lanes

    const auto r = select (reduced, hi - lo, x);
    const auto c = (hi - r) - lo;

    const auto hfx = 0.5f * r;
    const auto hxs = r * hfx;
    const auto r1 = 1.0f + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    const auto t = 3.0f - r1 * hfx;
    auto e = hxs * ((r1 - t) / (6.0f - r * t));

    const auto whenKIsZero = r - (r * e - hxs);

    e = (r * (e - c) - c);
    e -= hxs;

    const auto whenKIsMinusOne = 0.5f * (r - e) - 0.5f;
    const auto whenKIsFar = scaleByPowerOfTwo (1.0f - (e - r), k) - 1.0f;
    const auto twoToMinusK = fromBits ((0x7f - k) << 23);
    const auto whenKIsBelow23 = scaleByPowerOfTwo ((1.0f - twoToMinusK) - (e - r), k);
    const auto whenKIsLarger = scaleByPowerOfTwo ((r - (e + twoToMinusK)) + 1.0f, k);

    auto result = select (k < 23, whenKIsBelow23, whenKIsLarger);
    result = select ((k <= -2) | (k > 56), whenKIsFar, result);
    result = select (k == -1, whenKIsMinusOne, result);
    result = select (k == 0, whenKIsZero, result);
    return select (hx < 0x33000000, x, result);
}

inline Float4 tanh (Float4 x) noexcept
{
    const auto jx = (Int4) x;
    const auto ix = jx & 0x7fffffff;
    const auto magnitude = fromBits (ix);
    const auto atLeastOne = ix >= 0x3f800000;

    // Lanes from 22 on (infinity and not-a-number among them) take 1 or x + x below; their
    // exponential is worked out from 0, which keeps every lane's integer arithmetic in range.
    const auto bounded = select (ix < 0x41b00000, magnitude, Float4{});
    const auto t = expm1ForTanh (select (atLeastOne, 2.0f * bounded, -2.0f * bounded));
    auto z = select (atLeastOne, 1.0f - 2.0f / (t + 2.0f), -t / (t + 2.0f));
    z = select (ix < 0x41b00000, z, splat (1.0f));
    z = select (jx >= 0, z, -z);

    z = select (ix < 0x24000000, x * (1.0f + x), z); // tiny, and zero with its sign
    return select (ix > 0x7f800000, x + x, z);        // not a number
}
} // namespace vector_tanh
#endif
