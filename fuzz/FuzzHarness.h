#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <set>

/** One processor that every input of a fuzz run goes through, with the checks that must hold
    after any input: a bounded slot list that agrees with the slot-in-use table, finite parameter
    values, and a state that reads back to the same chunk. */
struct FuzzHarness
{
    FuzzHarness()
    {
        presetsFolder.createDirectory();
        processor.setCustomPresetsFolder (presetsFolder.getFullPathName());
    }

    ~FuzzHarness() { presetsFolder.deleteRecursively(); }

    static void require (bool condition)
    {
        if (! condition)
            std::abort();
    }

    void checkInvariants()
    {
        std::set<int> listed;
        {
            const juce::ScopedLock lock (processor.processLock);
            require (processor.activeSlots.size() <= (size_t) (numEffectTypes * numSlotsPerType));

            for (const auto& slot : processor.activeSlots)
            {
                require (std::isfinite (slot.distanceVolume) && slot.distanceVolume >= 0.0f &&
                         slot.distanceVolume <= 1.0f);

                if (slot.type >= 1 && slot.type <= numEffectTypes && slot.slotIndex >= 0 &&
                    slot.slotIndex < numSlotsPerType)
                    require (listed.insert ((slot.type - 1) * numSlotsPerType + slot.slotIndex).second);
            }
        }

        for (size_t i = 0; i < processor.slotInUse.size(); ++i)
            require (processor.slotInUse[i] == (listed.count ((int) i) == 1));

        for (auto* parameter : processor.getParameters())
            require (std::isfinite (parameter->getValue()));

        // Whatever was read, the state it left writes a chunk that reads back to itself.
        juce::MemoryBlock first, second;
        processor.getStateInformation (first);
        processor.setStateInformation (first.getData(), (int) first.getSize());
        processor.getStateInformation (second);
        require (first == second);
    }

    static int clampedSize (size_t size)
    {
        return (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max());
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File presetsFolder{ juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("gyrafield-fuzz-" +
                                                 juce::String (juce::Random::getSystemRandom().nextInt64())) };
    AudioPluginAudioProcessor processor;
};
