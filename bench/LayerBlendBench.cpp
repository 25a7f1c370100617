/*
 * Measures what one step of a dragged circle costs a pixel, over an 801-pixel square inside
 * 1000-pixel images. Three steps are timed: composing the circle row by row between the layers
 * below and above it into an RGB picture, the framework clearing that square of an ARGB window
 * image, and the framework copying the picture into the window clipped to the square. Every image
 * is filled once before any timing, so only the steps themselves are measured. nanosecondsPerPixel
 * runs each step 20 times a run over 9 runs and reports the median.
 */
#include "LayerBlendBench.h"

#include "Measurements.h"
#include "ui/LayerBlend.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

namespace
{
constexpr int imageSide = 1000; // the workspace at scale 2
constexpr int squareSide = 801; // a circle of 200 units at scale 2, with a pixel for its rim
constexpr int squareOrigin = 100;
constexpr int stepsPerRun = 20;

/** CPU nanoseconds a pixel of the square for one step, median of 9 runs. */
double nanosecondsPerPixel (const std::function<void()>& step)
{
    std::array<double, 9> runs{};

    for (auto& run : runs)
    {
        const auto start = measurements::threadCpuSeconds();

        for (int i = 0; i < stepsPerRun; ++i)
            step();

        // Divides by every pixel the run touched: 20 steps times 801 by 801 is 12,832,020 pixels.
        run = (measurements::threadCpuSeconds() - start) * 1.0e9 / (stepsPerRun * squareSide * squareSide);
    }

    std::sort (runs.begin(), runs.end());
    // With 9 sorted runs, index 4 is the median, so a few runs slowed by the scheduler do not move
    // the result.
    return runs[runs.size() / 2];
}

juce::Image filledImage (juce::Image::PixelFormat format, int side, juce::Colour colour, bool circle)
{
    // The true clears the image, so the corners outside a filled ellipse stay transparent.
    juce::Image image (format, side, side, true);
    juce::Graphics g (image);
    g.setColour (colour);

    if (circle)
        g.fillEllipse (image.getBounds().toFloat());
    else
        g.fillAll();

    return image;
}
} // namespace

int runLayerBlendBenchmark()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto below = filledImage (juce::Image::ARGB, imageSide, juce::Colours::black, false);
    const auto above = filledImage (juce::Image::ARGB, imageSide, juce::Colours::green.withAlpha (0.3f), true);
    const auto circle = filledImage (juce::Image::ARGB, squareSide, juce::Colours::blue.withAlpha (0.4f), true);
    auto picture = filledImage (juce::Image::RGB, imageSide, juce::Colours::darkred, false);
    juce::Image window (juce::Image::ARGB, imageSide, imageSide, true);
    const juce::Rectangle<int> square (squareOrigin, squareOrigin, squareSide, squareSide);

    const auto compose = [&]
    {
        const juce::Image::BitmapData out (picture, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData lower (below, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData upper (above, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData own (circle, juce::Image::BitmapData::readOnly);

        // The circle's image is only the square's size, so its rows count from 0, while the other
        // images are offset by 100; 100 + 801 = 901 stays inside 1000.
        for (int y = square.getY(); y < square.getBottom(); ++y)
            LayerBlend::composeRow (
                reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (square.getX(), y)),
                reinterpret_cast<const juce::PixelARGB*> (lower.getPixelPointer (square.getX(), y)),
                reinterpret_cast<const juce::PixelARGB*> (own.getPixelPointer (0, y - square.getY())),
                reinterpret_cast<const juce::PixelARGB*> (upper.getPixelPointer (square.getX(), y)), squareSide);
    };

    const auto copyIntoWindow = [&]
    {
        juce::Graphics g (window);
        // Clipping to the square makes the copy touch the same pixel count that the division
        // assumes.
        g.reduceClipRegion (square);
        g.drawImageAt (picture, 0, 0);
    };

    std::printf ("One step of a dragged circle at display scale 2, %d by %d pixels, nanoseconds a pixel:\n",
                 squareSide, squareSide);
    // The label only reports whether the CPU has AVX2.
    std::printf ("  composing the circle between its layers (%s)  %.2f\n",
                 juce::SystemStats::hasAVX2() ? "AVX2" : "SSE2", nanosecondsPerPixel (compose));
    std::printf ("  the framework clearing the window image        %.2f\n",
                 nanosecondsPerPixel ([&] { window.clear (square); }));
    std::printf ("  the framework copying the picture into it      %.2f\n", nanosecondsPerPixel (copyIntoWindow));
    return 0;
}
