#include "CoverageLayer.h"

#include <cmath>

namespace
{
// Ten tiles at most in normal use: the descriptions never grow while the point moves.
constexpr size_t usualCircleCount = 10;

bool isWholeNumber (float scale)
{
    return scale >= 1.0f && std::abs (scale - std::round (scale)) < 1.0e-3f;
}
} // namespace

CoverageLayer::CoverageLayer()
{
    for (auto* picture : { &described, &drawn, &inImage })
        picture->circles.reserve (usualCircleCount);
}

void CoverageLayer::describe (int width, int height, bool showHints)
{
    described.width = width;
    described.height = height;
    described.showHints = showHints;
    described.circles.clear();
}

void CoverageLayer::addCircle (juce::Point<float> centre, float radius, juce::Colour colour)
{
    described.circles.push_back ({ centre, radius, colour });
}

bool CoverageLayer::needsRedraw() const
{
    return described != drawn;
}

void CoverageLayer::draw (juce::Graphics& g)
{
    drawn = described;
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! isWholeNumber (scale))
    {
        paintPicture (g, described);
        return;
    }

    if (! image.isValid() || imageScale != scale || inImage != described)
        redrawImage (scale);

    if (image.isValid())
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

void CoverageLayer::redrawImage (float scale)
{
    inImage = described;
    imageScale = scale;

    const auto width = juce::roundToInt ((float) described.width * scale);
    const auto height = juce::roundToInt ((float) described.height * scale);

    if (width <= 0 || height <= 0)
    {
        image = {};
        return;
    }

    if (image.getWidth() != width || image.getHeight() != height)
        image = juce::Image (juce::Image::ARGB, width, height, false);

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paintPicture (g, described);
}

void CoverageLayer::paintPicture (juce::Graphics& g, const Picture& picture)
{
    const auto w = (float) picture.width;
    const auto h = (float) picture.height;

    g.fillAll (juce::Colours::black);

    g.setColour (juce::Colour (0x4c000000));
    g.drawRoundedRectangle (-2.0f, -2.0f, w + 4.0f, h + 4.0f, 10.0f, 4.0f);
    g.setColour (juce::Colour (0x4c00d4ff));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 8.0f, 1.0f);
    g.setColour (juce::Colour (0x0dffffff));
    g.drawLine (2.0f, 1.0f, w - 2.0f, 1.0f, 0.5f);

    paintCoverageCircles (g, picture.circles);

    if (picture.showHints)
    {
        const juce::Rectangle<int> area (picture.width, picture.height);

        g.setColour (juce::Colour (0xff808080));
        g.setFont (juce::Font (16.0f));
        g.drawFittedText ("Drag effects here", area, juce::Justification::centred, 2);

        const auto stripHeight = juce::jmin (picture.height, 30);
        g.setFont (juce::Font (12.0f));
        g.drawFittedText ("Orange circle controls effect volumes by distance",
                          area.withTop (area.getBottom() - stripHeight), juce::Justification::centred, 1);
    }
}

void CoverageLayer::paintCoverageCircles (juce::Graphics& g, const std::vector<Circle>& circles)
{
    for (const auto& circle : circles)
    {
        const auto c = circle.centre;
        const auto radius = circle.radius;

        g.setGradientFill (juce::ColourGradient (circle.colour.withAlpha ((juce::uint8) 0x80), c,
                                                 circle.colour.withAlpha ((juce::uint8) 0), { c.x + radius, c.y },
                                                 true));
        g.fillEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
    }
}
