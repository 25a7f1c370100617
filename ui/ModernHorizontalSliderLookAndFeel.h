#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the movement-smoothness slider: a rounded slate track, a blue gradient line from the
    left end to the value, a light round thumb and a bold, borderless value box. */
class ModernHorizontalSliderLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    ModernHorizontalSliderLookAndFeel();
    ~ModernHorizontalSliderLookAndFeel() override = default;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    /** Half the slider's height, at most 16; the slider also insets its track by this much. */
    int getSliderThumbRadius (juce::Slider&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernHorizontalSliderLookAndFeel)
};
