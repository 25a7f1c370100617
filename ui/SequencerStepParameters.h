#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Reading and writing the sequencer's step parameters (effect type, slot index, repeat), which
    hold whole numbers in integer parameters. Message thread. */
namespace sequencer_steps
{
/** The parameter's real value truncated to a whole number; 0 when no parameter has that ID. */
int read (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId);

/** Sets the parameter to a whole number with host notification (no change gesture). */
void write (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId, int value);

/** Empties every step that names the slot, also steps beyond the current step count, so that a
    hidden step cannot later play a slot that has been given to another tile. */
void clearStepsForSlot (juce::AudioProcessorValueTreeState& apvts, int effectType, int slotIndex);
} // namespace sequencer_steps
