#include "HostStateFormat.h"
#include "PluginProcessor.h"
#include "RestoredSlotList.h"
#include "StateSwap.h"
#include "StoredParameters.h"

namespace
{
/** Counts a restore as in progress for its whole run, whichever way it ends. */
struct RestoreInProgress
{
    explicit RestoreInProgress (std::atomic<int>& counterToUse) : counter (counterToUse) { ++counter; }
    ~RestoreInProgress() { --counter; }

    std::atomic<int>& counter;
};

} // namespace

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A state change landing between the parameters and the slot list would save half of it.
    const juce::ScopedLock serialised (stateChangeLock);

    juce::ValueTree state ("PLUGIN_STATE");

    juce::ValueTree parameters ("PARAMETERS");

    for (const auto& child : apvts.copyState())
    {
        juce::ValueTree element (makeValidXmlName (child.getType().toString()));
        element.copyPropertiesFrom (child, nullptr);
        parameters.appendChild (element, nullptr);
    }

    state.appendChild (parameters, nullptr);

    juce::ValueTree effects ("EFFECTS");

    for (const auto& slot : copySlotList())
    {
        juce::ValueTree effect ("EFFECT");
        effect.setProperty ("type", (int) slot.type, nullptr)
            .setProperty ("slotIndex", slot.slotIndex, nullptr)
            .setProperty ("instanceId", slot.instanceId, nullptr)
            .setProperty ("parameterPrefix", slot.parameterPrefix, nullptr);
        effects.appendChild (effect, nullptr);
    }

    state.appendChild (effects, nullptr);

    const auto folder = getCustomPresetsFolder();

    if (folder.isNotEmpty() && host_state_format::canStoreFolder (folder))
        state.appendChild (juce::ValueTree ("SETTINGS").setProperty ("customPresetsFolder", folder, nullptr), nullptr);

    destData.reset();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto stored = host_state_format::read (data, sizeInBytes, apvts.copyState().getType().toString());

    if (! stored.has_value())
        return;

    // The parameter tree and every host notification are applied outside processLock while the
    // engine holds the state it has; the slot list read with them is swapped in at the end, in
    // one step.
    StateSwap change (*this);
    const RestoreInProgress restoring (stateRestoresInProgress);

    if (stored->customPresetsFolder.has_value())
        setCustomPresetsFolder (*stored->customPresetsFolder);

    if (stored->parameters != nullptr)
        apvts.replaceState (stored_parameters::replacementTree (*stored->parameters, apvts));

    if (stored->listeningPoint.has_value())
    {
        stored_parameters::setNormalised (apvts, "distanceControlX", stored->listeningPoint->x);
        stored_parameters::setNormalised (apvts, "distanceControlY", stored->listeningPoint->y);

        for (const auto& slot : stored->slots->getEntries())
        {
            if (slot.parameterPrefix.isEmpty())
                continue;

            using host_state_format::olderFormWorkspaceSize;
            stored_parameters::setNormalised (apvts, slot.parameterPrefix + "posX",
                                              slot.guiPositionX / olderFormWorkspaceSize);
            stored_parameters::setNormalised (apvts, slot.parameterPrefix + "posY",
                                              slot.guiPositionY / olderFormWorkspaceSize);
        }
    }

    // The replaced entries stay in the stored contents and are freed with them, after the locks.
    if (stored->slots != nullptr)
        change.swapIn (*stored->slots, [] {});
}
