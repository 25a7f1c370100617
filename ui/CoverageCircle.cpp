#include "CoverageCircle.h"

#include <cmath>

namespace
{
float toRendererPrecision (float position)
{
    return std::round (position * 256.0f) / 256.0f;
}

// A filled ellipse with a radial gradient, the way both the direct and the cached drawing make it.
void fillCircle (juce::Graphics& g, juce::Point<float> c, float radius, juce::Colour colour)
{
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x80), c,
                                             colour.withAlpha ((juce::uint8) 0), { c.x + radius, c.y }, true));
    g.fillEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
}
} // namespace

juce::Point<float> CoverageCircle::edgeOnDevice (float scale, juce::Point<float> origin) const noexcept
{
    return { toRendererPrecision ((centre.x - radius) * scale + origin.x),
             toRendererPrecision ((centre.y - radius) * scale + origin.y) };
}

juce::Rectangle<int> CoverageCircle::pixelsAt (juce::Point<float> edge, float scale) const noexcept
{
    // The edge lies less than a pixel into the first one, and antialiasing ends inside the last.
    const auto size = (int) std::ceil (2.0f * radius * scale) + 1;
    return { (int) std::floor (edge.x), (int) std::floor (edge.y), size, size };
}

void CoverageCircle::paint (juce::Graphics& g) const
{
    fillCircle (g, centre, radius, colour);
}

void CoverageCircle::CachedImage::update (const CoverageCircle& circle, float scale, juce::Point<float> edge,
                                         bool keepPlaceBetweenPixels)
{
    const auto sameDrawing =
        image.isValid() && circle.radius == drawnRadius && circle.colour == drawnColour && scale == drawnScale;

    if (sameDrawing && keepPlaceBetweenPixels)
    {
        // Moved by the whole pixels nearest to where it belongs: at a fractional scale a tile dragged
        // by whole units lands on another place between the pixels at almost every step.
        area.setPosition ((edge - drawnFraction).roundToInt());
        return;
    }

    area = circle.pixelsAt (edge, scale);
    const auto fraction = edge - area.getPosition().toFloat();

    if (sameDrawing && fraction == drawnFraction)
        return;

    drawnRadius = circle.radius;
    drawnColour = circle.colour;
    drawnScale = scale;
    drawnFraction = fraction;

    if (image.getWidth() != area.getWidth() || image.getHeight() != area.getHeight())
        image = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    else
        image.clear (image.getBounds());

    const auto deviceRadius = circle.radius * scale;
    juce::Graphics g (image);
    fillCircle (g, fraction + juce::Point<float> (deviceRadius, deviceRadius), deviceRadius, circle.colour);
}

void CoverageCircle::CachedImage::drawOver (juce::Graphics& devicePixels) const
{
    devicePixels.drawImageAt (image, area.getX(), area.getY());
}
