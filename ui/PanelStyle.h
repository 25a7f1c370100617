#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the framed, rounded look shared by the editor's panels over an area (a component's local
    bounds, or a group's rectangle inside a larger component). Each panel fills its own background
    before calling this. */
void paintPanelStyle (juce::Graphics&, juce::Rectangle<int> area);
