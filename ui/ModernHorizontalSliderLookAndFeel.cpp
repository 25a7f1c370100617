/*
 * Draws linear sliders: a stroked background line across the width, a gradient line from the left
 * end to sliderPos, and a layered round thumb centred there. The colour ids set in the constructor
 * are read back in drawLinearSlider and createSliderTextBox through the slider's findColour, so
 * colours set on a slider itself win. getSliderThumbRadius sizes the drawn thumb.
 */
#include "ModernHorizontalSliderLookAndFeel.h"

ModernHorizontalSliderLookAndFeel::ModernHorizontalSliderLookAndFeel()
{
    setColour (juce::Slider::thumbColourId, juce::Colour (0xff5e81ac));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff5e81ac));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff4c566a));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffffffff));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::trackColourId, juce::Colour (0xff4c566a));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff3b4252));
}

void ModernHorizontalSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                          float sliderPos, float, float,
                                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Bar styles get only a flat track-colour fill at 0,0, with no value line or thumb.
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.fillRect (0, 0, width, height);
        return;
    }

    const auto left = (float)x;
    const auto centreY = (float)y + 0.5f * (float)height;
    // The line width is a quarter of the height, capped at 6 px, with round ends.
    const juce::PathStrokeType stroke (juce::jmin (0.25f * (float)height, 6.0f), juce::PathStrokeType::curved,
                                       juce::PathStrokeType::rounded);

    juce::Path track;
    track.startNewSubPath (left, centreY);
    track.lineTo (left + (float)width, centreY);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (track, stroke);

    // The value line always grows from the left end, whatever the range's sign.
    juce::Path valueLine;
    valueLine.startNewSubPath (left, centreY);
    // sliderPos is already a pixel x coordinate from the slider, not a proportion.
    valueLine.lineTo (sliderPos, centreY);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff88c0d0), left, centreY, juce::Colour (0xff5e81ac),
                                             sliderPos, centreY, false));
    g.strokePath (valueLine, stroke);

    const auto radius = (float)getSliderThumbRadius (slider);
    // A square with sides twice the radius, centred on the value position.
    const juce::Rectangle<float> thumb (sliderPos - radius, centreY - radius, 2.0f * radius, 2.0f * radius);

    g.setColour (juce::Colour (0x33000000));
    // The shadow is the thumb offset 1 px right and down, drawn first.
    g.fillEllipse (thumb.translated (1.0f, 1.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeceff4), thumb.getTopLeft(), juce::Colour (0xffd8dee9),
                                             thumb.getBottomRight(), true));
    g.fillEllipse (thumb);

    g.setColour (juce::Colour (0xff5e81ac));
    g.drawEllipse (thumb, 1.0f);

    g.setColour (juce::Colour (0x4cffffff));
    // Faint inner ring 2 px inside the outline.
    g.drawEllipse (thumb.reduced (2.0f), 0.5f);
}

int ModernHorizontalSliderLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    // Integer division: a height of 25 gives 12; any height of 32 or more gives 16.
    return juce::jmin (slider.getHeight() / 2, 16);
}

juce::Label* ModernHorizontalSliderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The slider takes ownership of the returned label.
    auto* label = new juce::Label();
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::Label::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));
    label->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    label->setFont (juce::Font (14.0f, juce::Font::bold));
    // Edits start on a single click; losing focus keeps the typed text rather than discarding it.
    label->setEditable (true, false, false);
    return label;
}
