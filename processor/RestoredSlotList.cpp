/*
 * Checks slot entries against a table of taken slots as they are gathered, then swaps the entries
 * and the table into the processor in one commit.
 */
#include "RestoredSlotList.h"

int RestoredSlotList::tableIndex (int type, int slotIndex) noexcept
{
    if (type < 1 || type > numEffectTypes || slotIndex < 0 || slotIndex >= numSlotsPerType)
        return -1;

    // Row-major by type from 1: type 2, slot 1 gives numSlotsPerType + 1.
    return (type - 1) * numSlotsPerType + slotIndex;
}

float RestoredSlotList::storedDistanceGain (double stored) noexcept
{
    // NaN or infinity gives 0; 1.5 gives 1 and -0.2 gives 0.
    return std::isfinite (stored) ? (float) juce::jlimit (0.0, 1.0, stored) : 0.0f;
}

juce::String RestoredSlotList::knownPrefixOrNone (const juce::String& prefix)
{
    using Processor = AudioPluginAudioProcessor;

    for (int type = 1; type <= numEffectTypes; ++type)
        for (int slotIndex = 0; slotIndex < numSlotsPerType; ++slotIndex)
            if (prefix == Processor::getSlotParameterPrefix ((Processor::EffectType) type, slotIndex))
                return prefix;

    return {};
}

bool RestoredSlotList::add (AudioPluginAudioProcessor::EffectSlot slot)
{
    // The limit counts every entry, including those that name no slot.
    if ((int) entries.size() >= maxEntries)
        return false;

    const auto index = tableIndex (slot.type, slot.slotIndex);

    if (index >= 0)
    {
        if (inUse[(size_t) index])
            return false;

        inUse[(size_t) index] = true;
    }

    slot.parameterPrefix = knownPrefixOrNone (slot.parameterPrefix);
    entries.push_back (std::move (slot));
    return true;
}

void RestoredSlotList::commitTo (AudioPluginAudioProcessor& processor)
{
    {
        const juce::SpinLock::ScopedLockType lock (processor.slotListLock);
        // Swapped, not copied: the old list ends up in entries and is freed with this object.
        std::swap (processor.activeSlots, entries);
    }

    processor.slotInUse = inUse;
    ++processor.slotListGeneration; // tells an open editor that its tiles name the old slots
    // Cleared so that a later commit of this object marks no slot.
    inUse = {};
}
