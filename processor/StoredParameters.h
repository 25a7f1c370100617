#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Helpers shared by the readers of stored state (host chunk, preset file) for putting stored
    parameter values into the parameter state. */
namespace stored_parameters
{
/** The parameter tree that an element describes, leaving out every child whose "value" is not a
    finite number, so the parameter it names keeps its current value. */
juce::ValueTree treeFromXml (const juce::XmlElement& element);

/** Sets the parameter with this ID, when it exists, to a normalised value, telling the host.
    A value that is not finite is ignored. */
void setNormalised (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, double normalised);
} // namespace stored_parameters
