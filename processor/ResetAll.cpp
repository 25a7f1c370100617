/*
 * Puts the processor back to defaults in two phases inside one StateSwap scope. First every listed
 * global, slot and sequencer-step parameter is set to its default with the host told; then an
 * empty slot list and reset movement state go in together through swapIn. The change message
 * follows only after that scope ends.
 */
#include "PluginProcessor.h"
#include "RestoredSlotList.h"
#include "StateSwap.h"

namespace
{
// Takes null because an ID built from a prefix and a suffix may name no parameter, and
// getParameter then returns null.
void resetToDefault (juce::RangedAudioParameter* parameter)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

// The order in which a reset tells the host of each slot's parameters: the four that every
// type has, then each type's own, by effect type number.
constexpr const char* commonSuffixes[]{ "coverage", "posX", "posY", "pan" };

// Row type - 1 holds the suffixes of effect type number type; the order inside a row is the order
// in which the host hears the changes.
const std::array<std::vector<const char*>, numEffectTypes> ownSuffixes{
    { { "drive", "cutoff", "resonance", "mix", "mode", "tone", "volume" },
      { "room", "damping", "wet", "dry", "tone", "volume" },
      { "time", "feedback", "mix", "tone", "syncNoteUnit", "sync", "volume" },
      { "rate", "depth", "mix", "tone", "delay", "feedback", "volume" },
      { "cutoff", "resonance", "type", "volume" },
      { "threshold", "ratio", "attack", "release", "volume" },
      { "pitch", "octave", "semi", "cent", "musical", "volume" },
      { "bitDepth", "sampleRate", "mix", "cutoff", "resonance", "tone", "volume" },
      { "rate", "depth", "feedback", "mix", "tone", "lfoPhase", "volume" },
      { "rate", "depth", "mix", "syncNoteUnit", "sync", "volume" },
      { "rate", "depth", "waveform", "syncNoteUnit", "sync", "volume" },
      { "direction", "repeatNum", "sync", "syncNoteUnit", "reverse", "trigerInterval", "syncTrigertUnit", "type",
        "note", "octave", "cent", "volume" },
      { "freq", "depth", "note", "octave", "cent", "waveform", "musical", "volume" } }
};
} // namespace

void AudioPluginAudioProcessor::resetAll()
{
    // effectType, dryLeakage, reset, sequentialMoveType and spatialPanning keep their values.
    static const char* const globalIDs[]{ "movementType",
                                          "autoMoveSmoothness",
                                          "silent",
                                          "autoMoveVerticvalFreq",
                                          "autoMoveHorizontalFreq",
                                          "autoMoveVerticvalAmp",
                                          "autoMoveHorizontalAmp",
                                          "autoMove",
                                          "freeMove",
                                          "noteUnit",
                                          "stepNumber" };

    {
        StateSwap change (*this);

        // Every parameter tells the host outside processLock, while the engine holds the state
        // it has; the empty slot list and the stopped movement are swapped in afterwards.
        resetToDefault (apvts.getParameter ("distanceControlX"));
        resetToDefault (apvts.getParameter ("distanceControlY"));

        for (auto* id : globalIDs)
            resetToDefault (apvts.getParameter (id));

        // Slot index is the outer loop, so the host hears slot 0 of every type, from Distortion to
        // RingMod, before any slot 1.
        for (int slotIndex = 0; slotIndex < numSlotsPerType; ++slotIndex)
        {
            for (int type = Distortion; type <= RingMod; ++type)
            {
                // Each parameter ID is this prefix with a suffix appended, the common suffixes
                // first.
                const auto prefix = getSlotParameterPrefix ((EffectType) type, slotIndex);

                for (auto* suffix : commonSuffixes)
                    resetToDefault (apvts.getParameter (prefix + suffix));

                for (auto* suffix : ownSuffixes[(size_t) type - 1])
                    resetToDefault (apvts.getParameter (prefix + suffix));
            }
        }

        for (int step = 0; step < numSequencerSteps; ++step)
        {
            resetToDefault (apvts.getParameter (getSequencerStepEffectTypeParamID (step)));
            resetToDefault (apvts.getParameter (getSequencerStepSlotIndexParamID (step)));
            resetToDefault (apvts.getParameter (getSequencerStepSlotRepeatParamID (step)));
        }

        // Committed with nothing added, it empties the processor's slot list and clears its
        // slot-in-use table.
        RestoredSlotList emptyList; // an empty list and a clear slot-in-use table

        change.swapIn (emptyList,
                       [&]
                       {
                           // Runs inside the swap: the sequencer restarts from step 0, the
                           // movement returns to the centre with its phases at zero, and dry gain
                           // jumps to 1 with no ramp.
                           lastStep = 0;
                           autoMovePosition = { 0.5f, 0.5f };
                           bounceVelocity.set ({ 0.01f, 0.01f });
                           autoMovePhaseX = 0.0f;
                           autoMovePhaseY = 0.0f;
                           dryGain.setCurrentAndTargetValue (1.0f);
                       });
    }

    // Sent once the StateSwap scope has closed, so listeners see the whole reset.
    sendChangeMessage();
}
