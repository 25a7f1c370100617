#pragma once

#include <cstdint>

/** Small float and integer vectors in the GCC and Clang vector extensions, for loops that must
    give exactly the floats of the scalar code they replace: each lane runs the very same IEEE
    operations in the same order, only several at once. Code using them keeps a scalar path for
    other compilers.
*/
#if defined(__GNUC__) || defined(__clang__)
 #define GYRAFIELD_HAS_VECTOR_TYPES 1

namespace vector_types
{
using Float2 = float __attribute__ ((vector_size (8)));
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));
using UInt4 = std::uint32_t __attribute__ ((vector_size (16)));

/** Per lane, ifTrue where the mask is all ones and ifFalse where it is zero. */
inline Float4 select (Int4 mask, Float4 ifTrue, Float4 ifFalse) noexcept
{
    return (Float4) ((mask & (Int4) ifTrue) | (~mask & (Int4) ifFalse));
}

inline Float4 splat (float value) noexcept { return Float4{} + value; }
} // namespace vector_types
#endif
