#pragma once

#include "PluginProcessor.h"

/** Slot entries read from a host state or a preset, collected before any of them reaches the
    processor, then handed over together with the matching slot-in-use table in one step, so
    the two never disagree and a read that stops half-way leaves the previous list whole.

    Stored data is not trusted: a second entry for a slot already taken is dropped, at most one
    entry per slot of the processor is kept. Entries that name no valid slot are kept (the engine
    passes over them) but mark nothing. A prefix that is no slot's names no parameter, and is kept
    as the empty one, which names none either: a later save writes back no text of the file's. */
class RestoredSlotList final
{
public:
    RestoredSlotList() = default;

    /** Takes the entry unless it repeats a taken slot or the list is full; true when taken. */
    bool add (AudioPluginAudioProcessor::EffectSlot slot);

    const std::list<AudioPluginAudioProcessor::EffectSlot>& getEntries() const noexcept { return entries; }

    /** The slots that the entries taken so far will mark in use. */
    const AudioPluginAudioProcessor::SlotTable& getSlotsInUse() const noexcept { return inUse; }

    /** Makes the entries the processor's slot list and slot-in-use table. The caller holds
        processLock; the slot list lock is taken here while the lists are exchanged. The previous
        entries stay in this object, so they are freed with it, after the caller's locks. */
    void commitTo (AudioPluginAudioProcessor& processor);

    static constexpr int maxEntries = numEffectTypes * numSlotsPerType;

    /** A stored distance gain brought into 0 to 1; 0 when it is not finite. */
    static float storedDistanceGain (double stored) noexcept;

    /** The prefix when it is one of the slots' parameter prefixes, else the empty prefix. */
    static juce::String knownPrefixOrNone (const juce::String& prefix);

    /** Index into the slot-in-use table, or -1 when the pair names no slot. */
    static int tableIndex (int type, int slotIndex) noexcept;

private:
    std::list<AudioPluginAudioProcessor::EffectSlot> entries;
    AudioPluginAudioProcessor::SlotTable inUse{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RestoredSlotList)
};
