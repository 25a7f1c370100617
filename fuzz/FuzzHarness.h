#pragma once

#include "FuzzChecks.h"

/** One processor that every input of a round-trip fuzz run goes through, with the checks that
    must hold after any input: a bounded slot list that agrees with the slot-in-use table, finite
    parameter values, and a state that reads back to the same chunk. */
struct FuzzHarness
{
    FuzzHarness()
    {
        presetsFolder.createDirectory();
        processor.setCustomPresetsFolder (presetsFolder.getFullPathName());
    }

    ~FuzzHarness() { presetsFolder.deleteRecursively(); }

    void checkInvariants()
    {
        using fuzz_checks::require;
        std::set<int> listed;
        {
            const juce::ScopedLock lock (processor.processLock);
            listed = fuzz_checks::checkSlots (processor.activeSlots);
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

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File presetsFolder{ juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("gyrafield-fuzz-" +
                                                 juce::String (juce::Random::getSystemRandom().nextInt64())) };
    AudioPluginAudioProcessor processor;
};
