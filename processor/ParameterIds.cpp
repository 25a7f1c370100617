/*
 * Builds parameter ID text: a slot prefix from an effect type and a zero-based slot index, and the
 * three IDs of each sequencer step.
 */
#include "PluginProcessor.h"

juce::String AudioPluginAudioProcessor::getSlotParameterPrefix (EffectType type, int slotIndex)
{
    if (!juce::isPositiveAndBelow (slotIndex, numSlotsPerType))
        return {};

    const auto typeNumber = static_cast<int> (type);

    if (typeNumber < Distortion || typeNumber > RingMod)
        return {};

    // The prefix carries the index plus one, so slot 0 of a type ends in "1_", as
    // addSlotParameters numbers its slots.
    return effectPrefixes[(size_t)typeNumber] + juce::String (slotIndex + 1) + "_";
}

namespace
{
juce::String sequencerStepParamID (int step, const char* suffix)
{
    // Step 3 with "_slotIndex" gives "sequencerStep3_slotIndex".
    return "sequencerStep" + juce::String (step) + suffix;
}
} // namespace

juce::String AudioPluginAudioProcessor::getSequencerStepEffectTypeParamID (int step)
{
    return sequencerStepParamID (step, "_effectType");
}

juce::String AudioPluginAudioProcessor::getSequencerStepSlotIndexParamID (int step)
{
    return sequencerStepParamID (step, "_slotIndex");
}

juce::String AudioPluginAudioProcessor::getSequencerStepSlotRepeatParamID (int step)
{
    return sequencerStepParamID (step, "_slotRepeat");
}
