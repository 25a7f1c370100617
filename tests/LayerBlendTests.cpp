#include "ui/LayerBlend.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
/** A premultiplied pixel: no channel above its alpha. */
juce::PixelARGB premultiplied (std::mt19937& random)
{
    // Many pixels fully clear or fully opaque, as the circles' rims and the field have.
    const auto pick = random() % 4;
    const auto alpha = pick == 0 ? 0u : pick == 1 ? 255u : (juce::uint32) (random() % 256);
    const auto channel = [&] { return (juce::uint8) (alpha == 0 ? 0 : random() % (alpha + 1)); };
    juce::PixelARGB pixel;
    pixel.setARGB ((juce::uint8) alpha, channel(), channel(), channel());
    return pixel;
}

/** The three drawn in turn into an RGB image through the framework's graphics, as a repaint would. */
juce::Image drawnInTurn (const juce::Image& below, const juce::Image& middle, juce::Point<int> middleAt,
                         const juce::Image& above)
{
    juce::Image out (juce::Image::RGB, below.getWidth(), below.getHeight(), true);
    juce::Graphics g (out);
    g.drawImageAt (below, 0, 0);
    g.drawImageAt (middle, middleAt.x, middleAt.y);
    g.drawImageAt (above, 0, 0);
    return out;
}
} // namespace

// Rows of every length up to a group of eight, one of four and one pixel across the middle image,
// which covers part of each row: the eight- and four-pixel groups (where the processor has them)
// and the pixels left over all meet clear, opaque and partial pixels, with and without a middle.
TEST (LayerBlend, ComposesAsTheFrameworkDrawsTheThreeImagesInTurnBitForBit)
{
    std::mt19937 random (7);

    for (int width = 1; width <= 25; ++width)
    {
        SCOPED_TRACE ("width " + juce::String (width));
        juce::Image below (juce::Image::ARGB, width, 3, false), above (juce::Image::ARGB, width, 3, false);
        const auto middleWidth = (width + 1) / 2;
        const juce::Point<int> middleAt (width / 3, 1);
        juce::Image middle (juce::Image::ARGB, middleWidth, 1, false);

        {
            const juce::Image::BitmapData belowPixels (below, juce::Image::BitmapData::writeOnly);
            const juce::Image::BitmapData middlePixels (middle, juce::Image::BitmapData::writeOnly);
            const juce::Image::BitmapData abovePixels (above, juce::Image::BitmapData::writeOnly);
            const auto at = [] (const juce::Image::BitmapData& pixels, int x, int y)
            { return reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y)); };

            for (int y = 0; y < 3; ++y)
            {
                for (int x = 0; x < width; ++x)
                {
                    *at (belowPixels, x, y) = premultiplied (random);
                    at (belowPixels, x, y)->setAlpha (255);
                    *at (abovePixels, x, y) = premultiplied (random);
                }
            }

            for (int x = 0; x < middleWidth; ++x)
                *at (middlePixels, x, 0) = premultiplied (random);
        }

        const auto expected = drawnInTurn (below, middle, middleAt, above);
        juce::Image composed (juce::Image::RGB, width, 3, true);

        {
            const juce::Image::BitmapData out (composed, juce::Image::BitmapData::writeOnly);
            const juce::Image::BitmapData under (below, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData own (middle, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData over (above, juce::Image::BitmapData::readOnly);
            const auto row = [&] (int y, int x, int count, const void* middleStart)
            {
                LayerBlend::composeRow (reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (x, y)),
                                        reinterpret_cast<const juce::PixelARGB*> (under.getPixelPointer (x, y)),
                                        static_cast<const juce::PixelARGB*> (middleStart),
                                        reinterpret_cast<const juce::PixelARGB*> (over.getPixelPointer (x, y)), count);
            };

            row (0, 0, width, nullptr);
            row (2, 0, width, nullptr);
            row (1, 0, middleAt.x, nullptr);
            row (1, middleAt.x, middleWidth, own.getPixelPointer (0, 0));
            row (1, middleAt.x + middleWidth, width - middleAt.x - middleWidth, nullptr);
        }

        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_EQ (composed.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB())
                    << "pixel " << x << ", " << y;
    }
}
