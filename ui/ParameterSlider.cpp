/*
 * Builds a knob card. The constructor styles a rotary slider with a popup value and a bold
 * caption, gives both the card's own look-and-feel object, and binds the slider to the named
 * parameter through an attachment. Mouse enter and exit set a hover flag that paint uses to choose
 * between a thin grey outline and a cyan highlight. resized stacks the caption above the knob.
 */
#include "ParameterSlider.h"

ParameterSlider::ParameterSlider (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramID,
                                  const juce::String& labelText)
    : lookAndFeel (std::make_unique<ModernSliderLookAndFeel>())
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Parented to this card so that the value bubble stays inside the panel.
    slider.setPopupDisplayEnabled (true, true, this, 2000);
    // The look-and-feel object is owned by this card, so the destructor must detach it from every
    // user before the members are destroyed.
    slider.setLookAndFeel (lookAndFeel.get());
    addAndMakeVisible (slider);

    label.setText (labelText, juce::dontSendNotification);
    label.setFont (juce::Font (14.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, juce::Colours::bisque);
    label.setJustificationType (juce::Justification::centred);
    label.setLookAndFeel (lookAndFeel.get());
    addAndMakeVisible (label);

    // Created after the slider is styled; from here on the slider follows the parameter's value.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, paramID, slider);
}

ParameterSlider::~ParameterSlider()
{
    setLookAndFeel (nullptr);
    slider.setLookAndFeel (nullptr);
    label.setLookAndFeel (nullptr);
}

void ParameterSlider::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void ParameterSlider::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

void ParameterSlider::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    constexpr float corner = 10.0f;

    g.setColour (juce::Colour (0x33000000));
    // A dark copy shifted down one pixel shows as a drop shadow below the card.
    g.fillRoundedRectangle (bounds.translated (0.0f, 1.0f), corner);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xe61a1a1a), 0.0f, juce::Colour (0xe6181818),
                                                       bounds.getHeight()));
    g.fillRoundedRectangle (bounds, corner);

    if (isHovered)
    {
        g.setColour (juce::Colour (0x2600d4ff));
        g.fillRoundedRectangle (bounds, corner);
        g.setColour (juce::Colour (0x6600d4ff));
        g.drawRoundedRectangle (bounds, corner, 1.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xff444444));
        g.drawRoundedRectangle (bounds, corner, 0.5f);
    }
}

void ParameterSlider::resized()
{
    auto area = getLocalBounds().reduced (6);
    // The caption takes up to 20 pixels of the 6-pixel inset, then a 4-pixel gap. The jmin calls
    // keep small cards from going negative: a 24-pixel-high inset gives caption 20, gap 4, knob 0.
    label.setBounds (area.removeFromTop (juce::jmin (20, area.getHeight())));
    area.removeFromTop (juce::jmin (4, area.getHeight()));
    slider.setBounds (area);
}
