#include "LayerBlend.h"

#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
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
} // namespace

void LayerBlend::composeRow (juce::PixelRGB* out, const juce::PixelARGB* below, const juce::PixelARGB* middle,
                             const juce::PixelARGB* above, int count) noexcept
{
    static_assert (sizeof (juce::PixelARGB) == 4 && sizeof (juce::PixelRGB) == 3);
    int i = 0;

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
