/*
 * Paints a rounded panel frame onto area: translucent fill, light border, a wider dark ring just
 * outside, a thin tinted inner line and a faint highlight along the top.
 */
#include "PanelStyle.h"

void paintPanelStyle (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto bounds = area.toFloat();

    g.setColour (juce::Colour (0x2e555555));
    g.fillRoundedRectangle (bounds, 12.0f);
    g.setColour (juce::Colour (0x40ffffff));
    g.drawRoundedRectangle (bounds, 12.0f, 2.0f);
    g.setColour (juce::Colour (0x4c000000));
    g.drawRoundedRectangle (bounds.expanded (2.0f), 10.0f, 4.0f);
    g.setColour (juce::Colour (0x4c00d4ff));
    g.drawRoundedRectangle (bounds, 8.0f, 1.0f);
    g.setColour (juce::Colour (0x0dffffff));
    g.drawLine (bounds.getX() + 2.0f, bounds.getY() + 1.0f, bounds.getRight() - 2.0f, bounds.getY() + 1.0f, 0.5f);
}
