/*
 * Holds a whole number clamped to the box's limits and paints it over a rounded box with two small
 * triangles. Vertical drags, measured from the press point, or single wheel steps change it. Every
 * change goes through setValue, which clamps, repaints and, when asked, calls onValueChange.
 */
#include "NumberBox.h"

NumberBox::NumberBox()
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setValue (minimumValue, juce::sendNotificationSync);
}

void NumberBox::setValue (int newValue, juce::NotificationType notification)
{
    value = juce::jlimit (minimumValue, maximumValue, newValue);
    repaint();

    if (notification != juce::dontSendNotification && onValueChange != nullptr)
        onValueChange (value);
}

void NumberBox::mouseDown (const juce::MouseEvent& event)
{
    dragStartScreenY = event.getScreenY();
    dragStartValue = value;
}

void NumberBox::mouseDrag (const juce::MouseEvent& event)
{
    // Integer division toward zero: 44 px upward gives +2 steps, and 14 px either way gives 0; up
    // counts as positive because screen y grows downward.
    const auto steps = (dragStartScreenY - event.getScreenY()) / pixelsPerStep;
    const auto newValue = juce::jlimit (minimumValue, maximumValue, dragStartValue + steps);

    // Only a real change notifies, so moves within one step send nothing.
    if (newValue != value)
        setValue (newValue, juce::sendNotificationSync);
}

void NumberBox::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Deliberately not passed on: the sequencer strip around the box must not scroll.
    if (wheel.deltaY > 0.0f)
        setValue (juce::jmin (value + 1, maximumValue), juce::sendNotificationSync);
    else if (wheel.deltaY < 0.0f)
        setValue (juce::jmax (value - 1, minimumValue), juce::sendNotificationSync);
}

void NumberBox::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();

    g.setColour (juce::Colour (0xcc555555));
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (juce::Colour (0x99ffffff));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);

    juce::Path arrows;
    // Both triangles sit near the right edge with their tips pointing toward the middle.
    arrows.addTriangle (w - 8.0f, 5.0f, w - 4.0f, 2.0f, w - 12.0f, 2.0f);
    arrows.addTriangle (w - 8.0f, h - 5.0f, w - 4.0f, h - 2.0f, w - 12.0f, h - 2.0f);
    g.setColour (juce::Colour (0xccffff00));
    g.fillPath (arrows);

    g.setColour (juce::Colour (0xff90ee90));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (juce::String (value), getLocalBounds().reduced (2), juce::Justification::centred, true);
}
