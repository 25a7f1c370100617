#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Helpers shared by the readers of stored state (host chunk, preset file) for putting stored
    parameter values into the parameter state. */
namespace stored_parameters
{
/** The tree to hand to replaceState for a stored parameter element. A child whose "value" is
    not a finite number is left out, and every parameter that no child names gets a child with
    its current value, so both keep their values (replaceState alone would reset them to their
    defaults). Every other child holds its value as the number read here, so the parameter
    state cannot read the text differently. Children naming no parameter stay. */
juce::ValueTree replacementTree (const juce::XmlElement& element, juce::AudioProcessorValueTreeState& state);

/** Sets the parameter with this ID, when it exists, to a normalised value, telling the host.
    A value that is not finite is ignored. */
void setNormalised (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, double normalised);
} // namespace stored_parameters
