#pragma once

#include "FuzzChecks.h"
#include "processor/HostStateFormat.h"
#include "processor/PresetFormat.h"

#include <limits>

/** Sizes no saved state or preset of the plug-in's own can exceed: every parameter with the
    longest value text, a full slot list whose numbers and prefixes are all the longest, and in
    the state the longest folder path the plug-in stores with every byte written as the longest
    escape. A save larger than these holds something the plug-in never made. */
namespace own_state_bounds
{
/** The longest presets folder path the plug-in stores, in bytes of UTF-8. */
constexpr int maxFolderPathBytes = (int) host_state_format::maxFolderPathBytes;

/** The framework writes a double with at most 20 decimals after "0." for magnitudes from 1e-5 to
    1e-4, and with 15 significant digits and an exponent beyond: this text is as long as any. */
inline const juce::String longestNumberText ("-0.00001234567890123456");

inline const juce::String longestIntText (std::numeric_limits<int>::min());

/** The longest prefix the plug-in gives a slot of its own. */
inline juce::String longestOwnPrefix()
{
    juce::String longest;

    for (int type = 1; type <= numEffectTypes; ++type)
        for (int slot = 0; slot < numSlotsPerType; ++slot)
        {
            const auto prefix =
                AudioPluginAudioProcessor::getSlotParameterPrefix ((AudioPluginAudioProcessor::EffectType) type, slot);

            if (prefix.getNumBytesAsUTF8() > longest.getNumBytesAsUTF8())
                longest = prefix;
        }

    return longest;
}

/** The parameter element of the parameter state, every parameter at the longest value text. */
inline std::unique_ptr<juce::XmlElement> longestParameters (AudioPluginAudioProcessor& processor,
                                                            const juce::String& tag)
{
    auto parameters = std::make_unique<juce::XmlElement> (tag);

    for (auto* parameter : processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            auto* child = parameters->createNewChildElement ("PARAM");
            child->setAttribute ("id", ranged->paramID);
            child->setAttribute ("value", longestNumberText);
        }
    }

    return parameters;
}

/** Bytes of the largest host state chunk the plug-in can save of its own. */
inline size_t stateBound (AudioPluginAudioProcessor& processor)
{
    juce::XmlElement state ("PLUGIN_STATE");
    state.addChildElement (longestParameters (processor, "PARAMETERS").release());
    auto* effects = state.createNewChildElement ("EFFECTS");

    for (int i = 0; i < RestoredSlotList::maxEntries; ++i)
    {
        auto* effect = effects->createNewChildElement ("EFFECT");
        effect->setAttribute ("type", longestIntText);
        effect->setAttribute ("slotIndex", longestIntText);
        effect->setAttribute ("instanceId", longestIntText);
        effect->setAttribute ("parameterPrefix", longestOwnPrefix());
    }

    // A quote is the character with the longest escape for its bytes: six for one.
    state.createNewChildElement ("SETTINGS")
        ->setAttribute ("customPresetsFolder", juce::String::repeatedString ("\"", maxFolderPathBytes));

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return chunk.getSize();
}

/** Bytes of the largest preset file the plug-in can save of its own under this name. */
inline size_t presetBound (AudioPluginAudioProcessor& processor, const juce::String& presetName)
{
    preset_format::Snapshot snapshot;
    snapshot.parameters = longestParameters (processor, processor.apvts.state.getType().toString());

    const auto longestInt = std::numeric_limits<int>::min();
    AudioPluginAudioProcessor::EffectSlot slot;
    slot.type = (AudioPluginAudioProcessor::EffectType) longestInt;
    slot.slotIndex = slot.instanceId = slot.guiPositionX = slot.guiPositionY = longestInt;
    slot.parameterPrefix = longestOwnPrefix();
    slot.distanceVolume = 0.0000123456789f;
    snapshot.slots.assign ((size_t) RestoredSlotList::maxEntries, slot);
    snapshot.steps.fill ({ longestInt, longestInt, longestInt });
    snapshot.presetName = presetName;
    snapshot.saveTime = juce::Time::getCurrentTime();

    return (size_t) preset_format::write (snapshot).getNumBytesAsUTF8();
}
} // namespace own_state_bounds
