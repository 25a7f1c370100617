#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A small box showing a whole number from 1 to 8, changed by dragging up or down or by the
    mouse wheel. Message thread only. */
class NumberBox final : public juce::Component
{
public:
    static constexpr int minimumValue = 1;
    static constexpr int maximumValue = 8;

    NumberBox();
    ~NumberBox() override = default;

    /** Called with the new value whenever the value is set with notification. */
    std::function<void (int)> onValueChange;

    /** Clamps to 1..8, repaints, and with notification calls onValueChange (also when unchanged). */
    void setValue (int newValue, juce::NotificationType notification);
    int getValue() const noexcept { return value; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    /** Screen pixels of vertical drag per step. */
    static constexpr int pixelsPerStep = 15;

    int value = minimumValue;
    int dragStartValue = minimumValue;
    int dragStartScreenY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberBox)
};
