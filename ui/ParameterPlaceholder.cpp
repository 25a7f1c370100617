/*
 * Paints a translucent rounded card with a light 2-pixel outline, then a centred bold hint asking
 * the user to pick an effect instance, fitted into the area inset by 10 pixels with at most two
 * lines.
 */
#include "ParameterPlaceholder.h"

void ParameterPlaceholder::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (juce::Colour (0x2e555555));
    g.fillRoundedRectangle (bounds, 12.0f);
    g.setColour (juce::Colour (0x40ffffff));
    g.drawRoundedRectangle (bounds, 12.0f, 2.0f);

    g.setColour (juce::Colour (0xb2ffffff));
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawFittedText ("Select an effect instance \non the dropped window \nto view its parameters.",
                      getLocalBounds().reduced (10), juce::Justification::centred, 2, 0.0f);
}
