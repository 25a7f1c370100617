#pragma once

#include "ModernLookAndFeels.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A captioned rotary knob on a rounded card, attached to one host parameter by its ID.
    The card lights up while the pointer is over its own uncovered area. Message thread only. */
class ParameterSlider final : public juce::Component
{
public:
    /** An ID that names no parameter leaves the knob unattached. */
    ParameterSlider (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramID,
                     const juce::String& labelText);
    ~ParameterSlider() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Slider slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    std::unique_ptr<ModernSliderLookAndFeel> lookAndFeel;
    bool isHovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
