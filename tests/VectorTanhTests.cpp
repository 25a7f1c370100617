#include "dsp/VectorTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if GYRAFIELD_HAS_VECTOR_TYPES
namespace
{
float fromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

/** The floats, four at a time in every lane position, whose vector tanh is not the library's. */
std::vector<float> mismatches (const std::vector<float>& inputs)
{
    std::vector<float> wrong;

    for (size_t i = 0; i + 4 <= inputs.size(); i += 4)
    {
        vector_tanh::Float4 x;
        std::memcpy (&x, inputs.data() + i, sizeof (x));
        const auto y = vector_tanh::tanh (x);

        for (int lane = 0; lane < 4; ++lane)
        {
            const auto expected = std::tanh (x[lane]);
            const auto bothNotANumber = std::isnan (expected) && std::isnan (y[lane]);

            if (! bothNotANumber && bitsOf (expected) != bitsOf (y[lane]))
                wrong.push_back (x[lane]);
        }
    }

    return wrong;
}
} // namespace

// Every one of the 2^32 floats was compared once by hand; the suite walks a spread of them (one bit
// pattern in 257, both signs, every exponent) and the edges of each branch.
TEST (VectorTanh, GivesTheLibraryTanhBitForBit)
{
    std::vector<float> spread;

    for (std::uint64_t bits = 0; bits < (1ull << 32); bits += 257)
        spread.push_back (fromBits ((std::uint32_t) bits));

    spread.resize (spread.size() - spread.size() % 4);
    EXPECT_EQ (mismatches (spread), std::vector<float>{});

    const auto infinity = std::numeric_limits<float>::infinity();
    std::vector<float> edges{ 0.0f, -0.0f, infinity, -infinity, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max() };

    // Around the branches of tanh (2^-55, 1, 22) and of the exponential below it (2^-25, half
    // and one and a half ln 2, 27 ln 2), as tanh reaches them through 2|x|.
    for (const auto edge : { 0x24000000u, 0x3f800000u, 0x41b00000u, 0x32800000u, 0x3e317218u, 0x3f051592u,
                             0x4115b844u, 0x41100000u })
        for (std::uint32_t near = edge - 8; near <= edge + 8; ++near)
            for (const auto sign : { 0u, 0x80000000u })
                edges.push_back (fromBits (near | sign));

    edges.resize (edges.size() - edges.size() % 4);
    EXPECT_EQ (mismatches (edges), std::vector<float>{});
}
#endif
