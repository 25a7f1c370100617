#pragma once

#include "FuzzChecks.h"
#include "HeldState.h"
#include "OwnStateBounds.h"
#include "processor/HostStateFormat.h"

/** One processor that every input of a round-trip fuzz run goes through, with the checks that
    must hold after any input: a bounded slot list that agrees with the slot-in-use table, finite
    parameter values, a parameter state that holds the plug-in's parameters and nothing else, and a
    saved state that reads back to the same chunk, is no larger than any the plug-in makes of its
    own and restores in a new instance to what this one holds. */
struct FuzzHarness
{
    FuzzHarness()
    {
        presetsFolder.createDirectory();
        processor.setCustomPresetsFolder (presetsFolder.getFullPathName());

        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                parameterIds.insert (ranged->paramID);
    }

    ~FuzzHarness() { presetsFolder.deleteRecursively(); }

    /** Whether the host state reader takes the bytes: setStateInformation applies what it reads
        and returns with nothing changed otherwise. */
    bool readsAsState (const void* data, int sizeInBytes) const
    {
        return host_state_format::read (data, sizeInBytes, parameterTreeType).has_value();
    }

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

        checkParameterStateIsOwn();
        const HeldState held (processor);
        const auto first = saveState (processor);
        require (first.getSize() <= stateBound, "the saved state is larger than any of the plug-in's own");
        checkRestoresInNewInstance (held, first);

        // Whatever was read, the state it left writes a chunk that reads back to itself.
        processor.setStateInformation (first.getData(), (int) first.getSize());
        require (first == saveState (processor));
    }

    /** A preset saved from what the processor holds now is no larger than any of the plug-in's
        own and loads in a new instance to the same parameters and slots. */
    void checkSavedPresetLoadsInNewInstance()
    {
        using fuzz_checks::require;
        const HeldState held (processor);
        require (processor.savePreset (savedPresetName), "a preset cannot be saved");
        require (processor.getPresetFile (savedPresetName).getSize() <= (juce::int64) presetBound,
                 "the saved preset is larger than any of the plug-in's own");

        AudioPluginAudioProcessor other;
        other.setCustomPresetsFolder (presetsFolder.getFullPathName());
        require (other.loadPreset (savedPresetName), "the saved preset is refused");
        held.requireSameParametersAndSlots (HeldState (other),
                                            "the saved preset loads in a new instance to other parameters or slots");
    }

    /** Gives the processor a presets folder as the folder chooser hands one over: a folder inside
        the run's own whose name is the bytes, as the framework decodes a file name (see
        fileSystemName). The bytes of a chunk the reader refuses serve as one: the only setting
        that reaches a state from outside other than through the readers. */
    void chooseFolderNamed (const uint8_t* data, size_t size)
    {
        processor.setCustomPresetsFolder (presetsFolder.getFullPathName() + "/" + fileSystemName (data, size));
    }

    void restoreOwnFolder() { processor.setCustomPresetsFolder (presetsFolder.getFullPathName()); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File presetsFolder{ juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("gyrafield-fuzz-" +
                                                 juce::String (juce::Random::getSystemRandom().nextInt64())) };
    AudioPluginAudioProcessor processor;

private:
    static juce::MemoryBlock saveState (AudioPluginAudioProcessor& from)
    {
        juce::MemoryBlock chunk;
        from.getStateInformation (chunk);
        return chunk;
    }

    /** The parameter state holds what the plug-in knows and nothing more: its own type (which a
        preset saves as its tag and a bare state is told by), one PARAM child for each parameter,
        with its id and value, and no property of its own, as the plug-in makes it. */
    void checkParameterStateIsOwn()
    {
        const auto state = processor.apvts.copyState();
        fuzz_checks::require (state.getType().toString() == parameterTreeType,
                              "the parameter state has taken a type other than its own");
        bool own = state.getNumProperties() == 0 && (size_t) state.getNumChildren() == parameterIds.size();
        std::set<juce::String> named;

        for (const auto& child : state)
            own = own && child.hasType ("PARAM") && child.getNumProperties() == 2 && child.hasProperty ("value") &&
                  parameterIds.count (child["id"].toString()) == 1 && named.insert (child["id"].toString()).second;

        fuzz_checks::require (own, "the parameter state holds something other than the plug-in's parameters");
    }

    /** A new instance restores the saved state to what this one holds, and the folder it was
        saved with, or its own where the save leaves the folder out. */
    void checkRestoresInNewInstance (const HeldState& held, const juce::MemoryBlock& saved)
    {
        using fuzz_checks::require;
        const auto stored = host_state_format::read (saved.getData(), (int) saved.getSize(), parameterTreeType);
        require (stored.has_value(), "the saved state is refused by the host state reader");

        AudioPluginAudioProcessor other;
        const auto ownFolder = other.getCustomPresetsFolder();
        other.setStateInformation (saved.getData(), (int) saved.getSize());
        const HeldState restored (other);
        held.requireSameParametersAndSlots (restored,
                                            "the saved state restores in a new instance to other parameters or slots");

        const auto& folder = stored->customPresetsFolder;
        require (restored.folder == (folder.has_value() ? held.folder : ownFolder),
                 "the saved state restores in a new instance to another presets folder");
        require (! folder.has_value() || folder->getNumBytesAsUTF8() <= (size_t) own_state_bounds::maxFolderPathBytes,
                 "the saved folder is longer than the plug-in stores");
    }

    /** The name a file system's bytes give a file, as the framework decodes one: up to the first
        zero byte, each complete and shortest sequence of UTF-8 form one character, surrogates and
        codes up to 0x13ffff included, which the framework decodes without complaint. Other bytes
        are left out: the framework's decoding of them is its own concern, not the plug-in's. */
    static juce::String fileSystemName (const uint8_t* data, size_t size)
    {
        std::vector<juce::juce_wchar> codes;

        for (size_t i = 0; i < size && data[i] != 0;)
        {
            const auto lead = data[i];
            const int extra = lead < 0x80 ? 0 : (lead >= 0xf0 ? 3 : (lead >= 0xe0 ? 2 : 1));
            const juce::uint32 least = extra == 0 ? 0 : (extra == 1 ? 0x80 : (extra == 2 ? 0x800 : 0x10000));
            juce::uint32 code = extra == 0 ? lead : lead & (0x3fu >> extra);
            bool complete = (lead < 0x80 || (lead >= 0xc2 && lead <= 0xf4)) && size - i > (size_t) extra;

            for (int k = 1; complete && k <= extra; ++k)
            {
                complete = (data[i + (size_t) k] & 0xc0) == 0x80;
                code = (code << 6) | (data[i + (size_t) k] & 0x3fu);
            }

            if (complete && code >= least)
            {
                codes.push_back ((juce::juce_wchar) code);
                i += (size_t) extra + 1;
            }
            else
            {
                ++i;
            }
        }

        codes.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (codes.data()));
    }

    inline static const juce::String savedPresetName{ "fuzz-saved" };
    const juce::String parameterTreeType{ processor.apvts.state.getType().toString() };
    std::set<juce::String> parameterIds;
    const size_t stateBound = own_state_bounds::stateBound (processor);
    const size_t presetBound = own_state_bounds::presetBound (processor, savedPresetName);
};
