/*
 * Draws a horizontal slider with no text box wholly in its own paint, on top of juce::Slider's
 * value and mouse handling. Each mouse override passes the event to the base class first, so
 * dragging still sets the value, then sets isHovered or isDragging and repaints. paint maps the
 * value to a proportion of the range and draws the background and track. It then hands the value
 * fill, the thumb and, while hovered or dragging, the percent bubble to private helpers that read
 * the same two flags.
 */
#include "ModernCoverageSlider.h"

namespace
{
juce::ColourGradient horizontalGradient (float x1, float x2, float y, juce::Colour start, juce::Colour middle,
                                         juce::Colour end)
{
    juce::ColourGradient gradient (start, x1, y, end, x2, y, false);
    gradient.addColour (0.5, middle);
    return gradient;
}

juce::Rectangle<float> circleAt (juce::Point<float> centre, float diameter)
{
    return juce::Rectangle<float> (diameter, diameter).withCentre (centre);
}
} // namespace

ModernCoverageSlider::ModernCoverageSlider()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    // No text box: the value appears only in the bubble above the thumb.
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

void ModernCoverageSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    isHovered = true;
    repaint();
}

void ModernCoverageSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    isHovered = false;
    repaint();
}

void ModernCoverageSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);
    isDragging = true;
    repaint();
}

void ModernCoverageSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    isDragging = false;
    repaint();
}

juce::String ModernCoverageSlider::bubbleText (double value)
{
    return juce::String ((int)(value * 100.0)) + "%";
}

void ModernCoverageSlider::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto lo = getMinimum();
    // Fraction of the range: value 3 in 0..4 gives 0.75, which sets both the fill width and the
    // thumb's x.
    const auto proportion = (float)((getValue() - lo) / (getMaximum() - lo));

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);

    // Inset 10 px on each side and spanning 0.3h to 0.7h; jmax keeps the width from going negative
    // when the slider is under 20 px wide.
    const juce::Rectangle<float> track (10.0f, 0.3f * h, juce::jmax (w - 20.0f, 0.0f), juce::jmax (0.4f * h, 0.0f));
    const auto cy = track.getCentreY();
    g.setGradientFill (horizontalGradient (10.0f, track.getRight(), cy, trackColour.darker (0.3f), trackColour,
                                           trackColour.darker (0.3f)));
    g.fillRoundedRectangle (track, 0.5f * track.getHeight());

    // At the minimum there is nothing to fill.
    if (getValue() > lo)
        paintValueFill (g, track, proportion);

    // On a 220 px wide slider the track is 200 px, so proportion 0.75 puts the thumb at x = 160,
    // the fill's right end.
    const juce::Point<float> thumbCentre (10.0f + track.getWidth() * proportion, cy);
    const auto diameter = 0.8f * track.getHeight();
    paintThumb (g, thumbCentre, diameter);

    if (isHovered || isDragging)
        paintBubble (g, thumbCentre, diameter);
}

void ModernCoverageSlider::paintValueFill (juce::Graphics& g, juce::Rectangle<float> track, float proportion)
{
    const auto corner = 0.5f * track.getHeight();
    const auto fill = track.withWidth (juce::jmax (track.getWidth() * proportion, 0.0f));

    // Halo 2 px bigger on every side, drawn before the fill so only its rim shows.
    if (isHovered || isDragging)
    {
        g.setColour (valueColour.withAlpha ((juce::uint8)0x4c));
        g.fillRoundedRectangle (fill.expanded (2.0f), corner + 2.0f);
    }

    // The gradient spans from the track's left edge to the fill's end, so it stretches with the
    // value.
    g.setGradientFill (horizontalGradient (10.0f, fill.getRight(), track.getCentreY(), valueColour.brighter (0.2f),
                                           valueColour, valueColour.darker (0.2f)));
    g.fillRoundedRectangle (fill, corner);

    if (isHovered)
    {
        g.setColour (juce::Colour (0x33ffffff));
        g.fillRoundedRectangle (fill.getX() + 0.7f * fill.getWidth() - 1.0f, fill.getY(), 2.0f, fill.getHeight(),
                                corner);
    }
}

void ModernCoverageSlider::paintThumb (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.setColour (juce::Colour (0x4c000000));
    g.fillEllipse (circleAt (centre.translated (1.0f, 1.0f), diameter));

    if (isHovered || isDragging)
    {
        // The glow is 1.8 diameters while dragging and 1.4 while hovered, fading radially to
        // transparent at its edge.
        const auto glow = (isDragging ? 1.8f : 1.4f) * diameter;
        const auto glowColour = isDragging ? thumbDragColour : thumbHoverColour;
        g.setGradientFill (juce::ColourGradient (glowColour.withAlpha ((juce::uint8)0x66), centre,
                                                 juce::Colour (0x00000000), centre.translated (0.5f * glow, 0.0f),
                                                 true));
        g.fillEllipse (circleAt (centre, glow));
    }

    // Dragging wins over hovering; each state picks a top and bottom shade.
    const auto [top, bottom] = isDragging ? std::pair (thumbDragColour.brighter (0.1f), thumbDragColour.darker (0.1f))
                               : isHovered
                                   ? std::pair (thumbHoverColour.brighter (0.1f), thumbHoverColour.darker (0.1f))
                                   : std::pair (thumbColour, thumbColour.darker (0.2f));
    g.setGradientFill (
        juce::ColourGradient::vertical (top, centre.y - 0.3f * diameter, bottom, centre.y + 0.3f * diameter));
    g.fillEllipse (circleAt (centre, diameter));

    const auto highlight = 0.3f * diameter;
    g.setColour (juce::Colour (0x99ffffff));
    g.fillEllipse (centre.x - 0.5f * highlight, centre.y - highlight, highlight, highlight);
}

void ModernCoverageSlider::paintBubble (juce::Graphics& g, juce::Point<float> thumbCentre, float diameter)
{
    const juce::Font font (11.0f, juce::Font::bold);
    const auto text = bubbleText (getValue());
    const auto textWidth = (int)std::ceil (font.getStringWidthFloat (text));
    const auto tx = thumbCentre.x - 0.5f * (float)textWidth;
    // The bubble's top is 1.2 thumb diameters plus 15 px above the thumb centre.
    const auto ty = thumbCentre.y - 1.2f * diameter - 15.0f;

    g.setColour (juce::Colour (0xb2000000));
    // The background reaches 4 px past the text on each side and 2 px above it.
    g.fillRoundedRectangle (tx - 4.0f, ty - 2.0f, (float)textWidth + 8.0f, 16.0f, 4.0f);

    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, (int)tx, (int)ty, textWidth, 12, juce::Justification::centred, true);
}
