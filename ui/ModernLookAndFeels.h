#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Dark rounded combo boxes and drop-down lists. Each owner keeps its own instance and gives it to
    its combo boxes (and to the buttons beside them, which draw as with the plain V4 look). */
class ModernComboBoxLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    ModernComboBoxLookAndFeel();
    ~ModernComboBoxLookAndFeel() override = default;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    int getPopupMenuBorderSize() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** The downward chevron at the right end of a box. */
    void drawArrow (juce::Graphics&, juce::Rectangle<float> area, juce::ComboBox&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernComboBoxLookAndFeel)
};

/** Knob look of ParameterSlider: dark body, value arc (centred for ranges around zero) and pointer. */
class ModernSliderLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    ModernSliderLookAndFeel();
    ~ModernSliderLookAndFeel() override = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernSliderLookAndFeel)
};
