#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Helpers shared by the readers of stored state (host chunk, preset file) for putting stored
    parameter values into the parameter state. */
namespace stored_parameters
{
/** The tree to hand to replaceState for a stored parameter element: of the parameter state's own
    type whatever the element's tag, with one child for each parameter, holding its ID and its
    value and nothing else. The first child that names a parameter with a finite number, or with
    no value (the parameter's default), stands for it, and holds its value as the number read
    here, so the parameter state cannot read the text differently. Every parameter that no such
    child names gets a child with its current value, so it keeps it (replaceState alone would
    reset it to its default). Children naming no parameter, further children for one, other
    attributes, grandchildren and the tag are left out: a later save writes back only what a state
    of the plug-in's own holds, under the plug-in's own names, which a host under any locale reads
    back (the framework's check of a name's characters follows the process's locale). */
juce::ValueTree replacementTree (const juce::XmlElement& element, juce::AudioProcessorValueTreeState& state);

/** Sets the parameter with this ID, when it exists, to a normalised value, telling the host.
    A value that is not finite is ignored. */
void setNormalised (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, double normalised);
} // namespace stored_parameters
