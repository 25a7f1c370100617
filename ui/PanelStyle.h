#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the framed, rounded look shared by the editor's panels over a component's local bounds.
    Each panel fills its own background before calling this. */
void paintPanelStyle (juce::Graphics&, juce::Rectangle<int> localBounds);
