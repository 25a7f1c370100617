#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Horizontal slider of the panel's Volume and Coverage rows: rounded track, orange value fill,
    a thumb that lights up while hovered or dragged, and a percent bubble above it. */
class ModernCoverageSlider final : public juce::Slider
{
public:
    ModernCoverageSlider();
    ~ModernCoverageSlider() override = default;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Text of the value bubble: the value times 100, truncated toward zero, then "%". */
    static juce::String bubbleText (double value);

private:
    void paintValueFill (juce::Graphics&, juce::Rectangle<float> track, float proportion);
    void paintThumb (juce::Graphics&, juce::Point<float> centre, float diameter);
    void paintBubble (juce::Graphics&, juce::Point<float> thumbCentre, float diameter);

    bool isHovered = false;
    bool isDragging = false;
    const juce::Colour backgroundColour{0xff2a2a2a};
    const juce::Colour trackColour{0xff404040};
    const juce::Colour valueColour{juce::Colours::orange};
    const juce::Colour thumbColour{juce::Colours::white};
    const juce::Colour thumbHoverColour{0xff00d4ff};
    const juce::Colour thumbDragColour{0xff0099cc};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernCoverageSlider)
};
