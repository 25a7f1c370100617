#pragma once

#include "processor/PluginProcessor.h"
#include "processor/RestoredSlotList.h"
#include "processor/StoredParameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <set>

/** What must hold for whatever a reader makes of an input, shared by the fuzz targets. */
namespace fuzz_checks
{
inline void require (bool condition)
{
    if (! condition)
        std::abort();
}

inline int clampedSize (size_t size)
{
    return (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max());
}

/** A slot list is bounded, takes each slot once and keeps its gains within 0 to 1. Returns the
    slot-in-use table indices it takes. */
inline std::set<int> checkSlots (const std::list<AudioPluginAudioProcessor::EffectSlot>& slots)
{
    require (slots.size() <= (size_t) RestoredSlotList::maxEntries);
    std::set<int> taken;

    for (const auto& slot : slots)
    {
        require (std::isfinite (slot.distanceVolume) && slot.distanceVolume >= 0.0f && slot.distanceVolume <= 1.0f);
        const auto index = RestoredSlotList::tableIndex (slot.type, slot.slotIndex);
        require (index < 0 || taken.insert (index).second);
    }

    return taken;
}

/** One processor for a whole run, used only for its parameter list: nothing is restored into it. */
struct ParameterChecks
{
    /** The tree a restore would give the parameter state names every parameter, with finite values. */
    void checkParameters (const juce::XmlElement& stored)
    {
        const auto tree = stored_parameters::replacementTree (stored, processor.apvts);
        std::set<juce::String> named;

        for (const auto& child : tree)
        {
            if (child.hasProperty ("value"))
            {
                const auto value = (double) child["value"];
                require (std::isfinite (value) && std::abs (value) <= std::numeric_limits<float>::max());
            }

            named.insert (child["id"].toString());
        }

        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                require (named.count (ranged->paramID) == 1);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    AudioPluginAudioProcessor processor;
};
} // namespace fuzz_checks
