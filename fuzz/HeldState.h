#pragma once

#include "FuzzChecks.h"

#include <tuple>
#include <vector>

/** What a processor holds that its saved state must carry to another instance: every parameter's
    value (as the host sees it and as the engine reads it), the slot list in order, the slot-in-use
    table and the presets folder. */
struct HeldState
{
    explicit HeldState (AudioPluginAudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
        {
            values.push_back (parameter->getValue());

            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values.push_back (processor.apvts.getRawParameterValue (ranged->paramID)->load());
        }

        {
            const juce::ScopedLock lock (processor.processLock);

            for (const auto& slot : processor.activeSlots)
                slots.emplace_back ((int) slot.type, slot.slotIndex, slot.instanceId, slot.parameterPrefix);

            slotInUse = processor.slotInUse;
        }

        folder = processor.getCustomPresetsFolder();
    }

    /** Stops the run when the other holds other parameter values, slots or slot-in-use table. */
    void requireSameParametersAndSlots (const HeldState& other, const char* where) const
    {
        using fuzz_checks::require;

        if (values != other.values)
            std::fprintf (stderr, "%s: parameter values differ\n", where);

        if (slots != other.slots || slotInUse != other.slotInUse)
            std::fprintf (stderr, "%s: slot lists differ (%zu and %zu entries)\n", where, slots.size(),
                          other.slots.size());

        require (values == other.values && slots == other.slots && slotInUse == other.slotInUse, where);
    }

    std::vector<float> values; // per parameter: its value, then for a ranged one its raw value
    std::vector<std::tuple<int, int, int, juce::String>> slots; // type, slot index, instance ID, prefix
    std::array<bool, numEffectTypes * numSlotsPerType> slotInUse{};
    juce::String folder;
};
