#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Fills the parameter area while no tile is selected and tells the user how to pick one. */
class ParameterPlaceholder final : public juce::Component
{
public:
    ParameterPlaceholder() = default;
    ~ParameterPlaceholder() override = default;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterPlaceholder)
};
