#pragma once

#include "SharedTables.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

class AudioPluginAudioProcessor;

/** Every suffix that a slot parameter ID can end with, across all effect types. */
// clang-format off
enum class SlotParameter
{
    coverage, posX, posY, pan, volume,
    drive, cutoff, resonance, mix, mode, tone,
    room, damping, wet, dry,
    time, feedback, sync, syncNoteUnit,
    rate, depth, delay,
    type,
    threshold, ratio, attack, release,
    pitch, octave, semi, cent, musical,
    bitDepth, sampleRate,
    lfoPhase,
    waveform,
    direction, repeatNum, reverse, trigerInterval, syncTrigertUnit, note,
    freq,
    count
};
// clang-format on

constexpr int numSlotParameters = (int) SlotParameter::count;

/** The ID suffix of a slot parameter ("drive", "syncNoteUnit", ...). */
const char* slotParameterSuffix (SlotParameter parameter) noexcept;

/** The raw values of the parameters that exist under one slot prefix; null where the prefix
    followed by a suffix names no parameter. */
class SlotParameterSet final
{
public:
    std::atomic<float>* get (SlotParameter parameter) const noexcept { return values[(size_t) parameter]; }

    bool has (SlotParameter parameter) const noexcept { return get (parameter) != nullptr; }

    /** The current value, read afresh, or nothing when the parameter does not exist. */
    std::optional<float> read (SlotParameter parameter) const noexcept
    {
        if (auto* value = get (parameter))
            return value->load (std::memory_order_relaxed);
        return std::nullopt;
    }

private:
    friend class SlotParameterTable;
    std::array<std::atomic<float>*, numSlotParameters> values{};
};

/** The parameter sets of all 39 slots, looked up once so that the audio thread never builds
    an ID or searches the parameter tree. */
class SlotParameterTable final
{
    static constexpr int numSlots = numEffectTypes * numSlotsPerType;

public:
    /** Room for a copy of every slot parameter's value. */
    using Values = std::array<std::array<std::atomic<float>, numSlotParameters>, numSlots>;

    /** Message thread, once: finds every slot's parameters in the tree. */
    void build (const AudioPluginAudioProcessor& processor);

    /** Message thread, once: names the same parameters as the live table, but reads their
        values from the given room, which copyValuesFrom fills. */
    void buildOver (const SlotParameterTable& live, Values& room);

    /** Copies the live table's current values into the room this table reads; allocation-free. */
    void copyValuesFrom (const SlotParameterTable& live) noexcept;

    /** The set of a valid slot (type 1 to 13, slot 0 to 2), or the empty set. */
    const SlotParameterSet& forSlot (int type, int slotIndex) const noexcept;

    /** The set that a slot entry's stored prefix names. Entries restored from a chunk or a preset
        may carry any prefix; the usual case, a prefix that matches the entry's own slot, costs one
        short comparison. A prefix that names no slot gives the empty set. */
    const SlotParameterSet& forPrefix (const juce::String& prefix, int type, int slotIndex) const noexcept;

private:
    std::array<juce::String, numSlots> prefixes;
    std::array<SlotParameterSet, numSlots> sets;
    SlotParameterSet empty;
};
