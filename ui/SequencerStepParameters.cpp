/*
 * Moves the sequencer's whole-number step values between the parameter tree and ints. Read and
 * write convert through each parameter's normalised range, and clearStepsForSlot uses both to
 * reset matching steps.
 */
#include "SequencerStepParameters.h"

#include "processor/PluginProcessor.h"

namespace sequencer_steps
{
int read (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId)
{
    if (auto* parameter = apvts.getParameter (parameterId))
        return (int) parameter->convertFrom0to1 (parameter->getValue());

    return 0;
}

void write (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId, int value)
{
    if (auto* parameter = apvts.getParameter (parameterId))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
}

void clearStepsForSlot (juce::AudioProcessorValueTreeState& apvts, int effectType, int slotIndex)
{
    for (int step = 0; step < numSequencerSteps; ++step)
    {
        const auto typeId = AudioPluginAudioProcessor::getSequencerStepEffectTypeParamID (step);
        const auto slotId = AudioPluginAudioProcessor::getSequencerStepSlotIndexParamID (step);

        // A step is reset only when both its type and its slot match, and both are then set to 0.
        if (read (apvts, typeId) == effectType && read (apvts, slotId) == slotIndex)
        {
            write (apvts, typeId, 0);
            write (apvts, slotId, 0);
        }
    }
}
} // namespace sequencer_steps
