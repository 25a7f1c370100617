/*
 * Finds once, for each of the 39 slots, the raw value of every slot parameter, so that lookups
 * later build no ID. build fills the live table from the parameter tree. buildOver gives a second
 * table the live prefixes and the same null pattern, but points it at a separate room, which
 * copyValuesFrom refreshes from the live values.
 */
#include "SlotParameters.h"

#include "PluginProcessor.h"

// The suffixes must stay in the enum's order: the static_assert checks only that the counts agree.
const char* slotParameterSuffix (SlotParameter parameter) noexcept
{
    // clang-format off
    static constexpr const char* suffixes[] = {
        "coverage", "posX", "posY", "pan", "volume",
        "drive", "cutoff", "resonance", "mix", "mode", "tone",
        "room", "damping", "wet", "dry",
        "time", "feedback", "sync", "syncNoteUnit",
        "rate", "depth", "delay",
        "type",
        "threshold", "ratio", "attack", "release",
        "pitch", "octave", "semi", "cent", "musical",
        "bitDepth", "sampleRate",
        "lfoPhase",
        "waveform",
        "direction", "repeatNum", "reverse", "trigerInterval", "syncTrigertUnit", "note",
        "freq",
    };
    // clang-format on
    static_assert (std::size (suffixes) == (size_t) numSlotParameters);

    // parameter must be below SlotParameter::count, which itself names no suffix.
    return suffixes[(size_t) parameter];
}

void SlotParameterTable::build (const AudioPluginAudioProcessor& processor)
{
    // Type 0 is no effect and has no slots, so the loop starts at 1.
    for (int type = 1; type <= numEffectTypes; ++type)
    {
        for (int slot = 0; slot < numSlotsPerType; ++slot)
        {
            const auto index = (size_t) AudioPluginAudioProcessor::slotInUseIndex (type, slot);
            prefixes[index] = processor.getSlotParameterPrefix ((AudioPluginAudioProcessor::EffectType) type, slot);

            // getRawParameterValue gives null for an ID the tree does not hold, so each set
            // records null for the suffixes its type lacks.
            for (int p = 0; p < numSlotParameters; ++p)
                sets[index].values[(size_t) p] =
                    processor.apvts.getRawParameterValue (prefixes[index] + slotParameterSuffix ((SlotParameter) p));
        }
    }
}

void SlotParameterTable::buildOver (const SlotParameterTable& live, Values& room)
{
    prefixes = live.prefixes;

    // A room entry is used only where the live table has a parameter, so has() answers the same on
    // both tables.
    for (size_t slot = 0; slot < sets.size(); ++slot)
        for (size_t p = 0; p < (size_t) numSlotParameters; ++p)
            sets[slot].values[p] = live.sets[slot].values[p] != nullptr ? &room[slot][p] : nullptr;
}

void SlotParameterTable::copyValuesFrom (const SlotParameterTable& live) noexcept
{
    for (size_t slot = 0; slot < sets.size(); ++slot)
        for (size_t p = 0; p < (size_t) numSlotParameters; ++p)
            if (auto* value = sets[slot].values[p])
                value->store (live.sets[slot].values[p]->load (std::memory_order_relaxed), std::memory_order_relaxed);
}

const SlotParameterSet& SlotParameterTable::forSlot (int type, int slotIndex) const noexcept
{
    // The empty set's pointers are all null, so read() on it gives nothing.
    if (! AudioPluginAudioProcessor::isValidSlot (type, slotIndex))
        return empty;

    return sets[(size_t) AudioPluginAudioProcessor::slotInUseIndex (type, slotIndex)];
}

const SlotParameterSet& SlotParameterTable::forPrefix (const juce::String& prefix, int type,
                                                       int slotIndex) const noexcept
{
    if (AudioPluginAudioProcessor::isValidSlot (type, slotIndex))
    {
        const auto own = (size_t) AudioPluginAudioProcessor::slotInUseIndex (type, slotIndex);
        if (prefixes[own] == prefix)
            return sets[own];
    }

    // Fallback: a linear search of all 39 prefixes, where the first match wins if a prefix
    // repeats.
    for (size_t i = 0; i < prefixes.size(); ++i)
        if (prefixes[i] == prefix)
            return sets[i];

    return empty;
}
