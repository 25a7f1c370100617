#include "LayerBlend.h"

#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// Eight pixels at once where the processor has AVX2, chosen when the plug-in runs: the build
// itself targets every x86-64 processor.
#if JUCE_INTEL && (defined(__GNUC__) || defined(__clang__))
 #define GYRAFIELD_LAYER_BLEND_AVX2 1
 #include <immintrin.h>
#endif

namespace
{
void composeOne (juce::PixelRGB& out, juce::PixelARGB below, const juce::PixelARGB* middle,
                 const juce::PixelARGB& above) noexcept
{
    if (middle != nullptr)
        below.blend (*middle);

    below.blend (above);
    out.set (below);
}

#if defined(__SSE2__)
/** Four premultiplied pixels over four others, per channel min (255, src + (dst * (256 - srcAlpha) >> 8)):
    the framework's blend. */
__m128i over (__m128i dst, __m128i src) noexcept
{
    const auto zero = _mm_setzero_si128();
    const auto full = _mm_set1_epi16 (256);

    // Each pixel's alpha (its fourth byte) spread over its four 16-bit lanes.
    const auto alphaOf = [zero] (__m128i pixels)
    {
        return _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (pixels, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
    };

    const auto srcLow = _mm_unpacklo_epi8 (src, zero);
    const auto srcHigh = _mm_unpackhi_epi8 (src, zero);
    // At most 255 * 256: the low 16 bits of the product are the whole of it.
    const auto low = _mm_srli_epi16 (
        _mm_mullo_epi16 (_mm_unpacklo_epi8 (dst, zero), _mm_sub_epi16 (full, alphaOf (srcLow))), 8);
    const auto high = _mm_srli_epi16 (
        _mm_mullo_epi16 (_mm_unpackhi_epi8 (dst, zero), _mm_sub_epi16 (full, alphaOf (srcHigh))), 8);

    return _mm_adds_epu8 (_mm_packus_epi16 (low, high), src);
}

__m128i loadFour (const juce::PixelARGB* pixels) noexcept
{
    return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pixels));
}
#endif

#if GYRAFIELD_LAYER_BLEND_AVX2
 #define GYRAFIELD_AVX2 __attribute__ ((target ("avx2")))

/** Each of eight widened pixels' alpha spread over its four 16-bit lanes. */
GYRAFIELD_AVX2 __m256i alphaOfEight (__m256i pixels) noexcept
{
    return _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (pixels, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
}

/** over() for eight pixels: the same steps, in each 128-bit half. */
GYRAFIELD_AVX2 __m256i overEight (__m256i dst, __m256i src) noexcept
{
    const auto zero = _mm256_setzero_si256();
    const auto full = _mm256_set1_epi16 (256);
    const auto srcLow = _mm256_unpacklo_epi8 (src, zero);
    const auto srcHigh = _mm256_unpackhi_epi8 (src, zero);
    const auto low = _mm256_srli_epi16 (
        _mm256_mullo_epi16 (_mm256_unpacklo_epi8 (dst, zero), _mm256_sub_epi16 (full, alphaOfEight (srcLow))), 8);
    const auto high = _mm256_srli_epi16 (
        _mm256_mullo_epi16 (_mm256_unpackhi_epi8 (dst, zero), _mm256_sub_epi16 (full, alphaOfEight (srcHigh))), 8);

    return _mm256_adds_epu8 (_mm256_packus_epi16 (low, high), src);
}

GYRAFIELD_AVX2 __m256i loadEight (const juce::PixelARGB* pixels) noexcept
{
    return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (pixels));
}

/** Stores the blue, green and red of four pixels packed at the bottom of a register: twelve bytes. */
GYRAFIELD_AVX2 void storeTwelveBytes (juce::uint8* bytes, __m128i packed) noexcept
{
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (bytes), packed);
    const auto last = _mm_cvtsi128_si32 (_mm_srli_si128 (packed, 8));
    std::memcpy (bytes + 8, &last, 4);
}

/** Composes whole groups of eight pixels and returns how many pixels it composed. */
GYRAFIELD_AVX2 int composeEights (juce::PixelRGB* out, const juce::PixelARGB* below, const juce::PixelARGB* middle,
                                  const juce::PixelARGB* above, int count) noexcept
{
    // Drops every fourth byte (alpha) in each half, packing its four pixels into twelve bytes.
    const auto dropAlpha = _mm256_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                             0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int i = 0;

    for (; i + 8 <= count; i += 8)
    {
        auto pixels = loadEight (below + i);

        if (middle != nullptr)
            pixels = overEight (pixels, loadEight (middle + i));

        pixels = _mm256_shuffle_epi8 (overEight (pixels, loadEight (above + i)), dropAlpha);

        auto* bytes = reinterpret_cast<juce::uint8*> (out + i);
        storeTwelveBytes (bytes, _mm256_castsi256_si128 (pixels));
        storeTwelveBytes (bytes + 4 * sizeof (juce::PixelRGB), _mm256_extracti128_si256 (pixels, 1));
    }

    return i;
}
#endif
} // namespace

void LayerBlend::composeRow (juce::PixelRGB* out, const juce::PixelARGB* below, const juce::PixelARGB* middle,
                             const juce::PixelARGB* above, int count) noexcept
{
    static_assert (sizeof (juce::PixelARGB) == 4 && sizeof (juce::PixelRGB) == 3);
    int i = 0;

#if GYRAFIELD_LAYER_BLEND_AVX2
    static const auto hasAvx2 = juce::SystemStats::hasAVX2();

    if (hasAvx2)
        i = composeEights (out, below, middle, above, count);
#endif

#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4)
    {
        auto pixels = loadFour (below + i);

        if (middle != nullptr)
            pixels = over (pixels, loadFour (middle + i));

        pixels = over (pixels, loadFour (above + i));

        juce::uint32 four[4];
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (four), pixels);

        // Blue, green and red lead each pixel in both formats.
        auto* bytes = reinterpret_cast<juce::uint8*> (out + i);
        for (int p = 0; p < 4; ++p)
            std::memcpy (bytes + p * (int) sizeof (juce::PixelRGB), four + p, sizeof (juce::PixelRGB));
    }
#endif

    for (; i < count; ++i)
        composeOne (out[i], below[i], middle != nullptr ? middle + i : nullptr, above[i]);
}
