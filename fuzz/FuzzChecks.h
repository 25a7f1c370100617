#pragma once

#include "processor/PluginProcessor.h"
#include "processor/RestoredSlotList.h"
#include "processor/StoredParameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>

/** What must hold for whatever a reader makes of an input, shared by the fuzz targets. */
namespace fuzz_checks
{
/** Stops the run on a failed check, naming it when a name is given, so that a finding says
    which check it broke. */
inline void require (bool condition, const char* failure = nullptr)
{
    if (condition)
        return;

    if (failure != nullptr)
        std::fprintf (stderr, "check failed: %s\n", failure);

    std::abort();
}

inline int clampedSize (size_t size)
{
    return (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max());
}

/** Every character of the text is one the readers take back, so a save can hold it: no surrogate
    (a pair read from an escape or UTF-16 is one character), nothing past U+10FFFF. */
inline void requireStorable (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (juce::uint32) p.getAndAdvance();
        require (c <= 0x10ffff && (c < 0xd800 || c > 0xdfff), "a text read holds a character no save can hold");
    }
}

inline void requireStorable (const juce::XmlElement& element)
{
    if (element.isTextElement())
    {
        requireStorable (element.getText());
        return;
    }

    requireStorable (element.getTagName());

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        requireStorable (element.getAttributeName (i));
        requireStorable (element.getAttributeValue (i));
    }

    for (const auto* child : element.getChildIterator())
        requireStorable (*child);
}

/** A slot list is bounded, takes each slot once, keeps its gains within 0 to 1 and its prefixes
    storable. Returns the slot-in-use table indices it takes. */
inline std::set<int> checkSlots (const std::list<AudioPluginAudioProcessor::EffectSlot>& slots)
{
    require (slots.size() <= (size_t) RestoredSlotList::maxEntries);
    std::set<int> taken;

    for (const auto& slot : slots)
    {
        require (std::isfinite (slot.distanceVolume) && slot.distanceVolume >= 0.0f && slot.distanceVolume <= 1.0f);
        requireStorable (slot.parameterPrefix);
        const auto index = RestoredSlotList::tableIndex (slot.type, slot.slotIndex);
        require (index < 0 || taken.insert (index).second);
    }

    return taken;
}

/** One processor for a whole run, used only for its parameter list: nothing is restored into it. */
struct ParameterChecks
{
    /** The tree a restore would give the parameter state is of its own type, whatever the stored
        tag, and names every parameter, with finite values. */
    void checkParameters (const juce::XmlElement& stored)
    {
        const auto tree = stored_parameters::replacementTree (stored, processor.apvts);
        require (tree.getType() == ownType, "the parameter state would take a type other than its own");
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
    const juce::Identifier ownType{ processor.apvts.state.getType() };
};
} // namespace fuzz_checks
