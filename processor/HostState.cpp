#include "BoundedParsing.h"
#include "PluginProcessor.h"
#include "RestoredSlotList.h"
#include "StoredParameters.h"

#include <algorithm>

namespace
{
constexpr juce::uint32 chunkMagic = 0x21324356; // "VC2!"
constexpr int chunkHeaderSize = 8;

/** The XML document of a chunk, or nothing when the bytes are no chunk of ours. */
std::unique_ptr<juce::XmlElement> readChunkDocument (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < chunkHeaderSize + 1)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != chunkMagic)
        return {};

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (textLength <= 0)
        return {};

    const auto* text = bytes + chunkHeaderSize;
    const auto available = (size_t) juce::jmin (sizeInBytes - chunkHeaderSize, textLength);
    const auto length = (size_t) (std::find (text, text + available, '\0') - text);

    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};

    return bounded_parsing::parseXml (juce::String::fromUTF8 (text, (int) length));
}

int intAttribute (const juce::XmlElement& element, const char* name, int valueWhenMissing)
{
    return element.hasAttribute (name) ? bounded_parsing::readInt (element.getStringAttribute (name))
                                       : valueWhenMissing;
}

/** A stored effect entry's type, slot and instance ID, read the same way in every form. */
AudioPluginAudioProcessor::EffectSlot readEffectIdentity (const juce::XmlElement& effect)
{
    AudioPluginAudioProcessor::EffectSlot slot;
    slot.type = (AudioPluginAudioProcessor::EffectType) intAttribute (effect, "type", 0);
    slot.slotIndex = intAttribute (effect, "slotIndex", 0);
    slot.instanceId = intAttribute (effect, "instanceId", 0);
    return slot;
}

/** Counts a restore as in progress for its whole run, whichever way it ends. */
struct RestoreInProgress
{
    explicit RestoreInProgress (std::atomic<int>& counterToUse) : counter (counterToUse) { ++counter; }
    ~RestoreInProgress() { --counter; }

    std::atomic<int>& counter;
};

} // namespace

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state ("PLUGIN_STATE");

    juce::ValueTree parameters ("PARAMETERS");

    for (const auto& child : apvts.copyState())
    {
        juce::ValueTree element (makeValidXmlName (child.getType().toString()));
        element.copyPropertiesFrom (child, nullptr);
        parameters.appendChild (element, nullptr);
    }

    state.appendChild (parameters, nullptr);

    juce::ValueTree effects ("EFFECTS");
    {
        const juce::ScopedLock lock (processLock);

        for (const auto& slot : activeSlots)
        {
            juce::ValueTree effect ("EFFECT");
            effect.setProperty ("type", (int) slot.type, nullptr)
                .setProperty ("slotIndex", slot.slotIndex, nullptr)
                .setProperty ("instanceId", slot.instanceId, nullptr)
                .setProperty ("parameterPrefix", slot.parameterPrefix, nullptr);
            effects.appendChild (effect, nullptr);
        }
    }

    state.appendChild (effects, nullptr);

    const auto folder = getCustomPresetsFolder();

    if (folder.isNotEmpty())
        state.appendChild (juce::ValueTree ("SETTINGS").setProperty ("customPresetsFolder", folder, nullptr), nullptr);

    destData.reset();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto document = readChunkDocument (data, sizeInBytes);

    if (document == nullptr)
        return;

    const juce::ScopedLock lock (processLock);
    const RestoreInProgress restoring (stateRestoresInProgress);

    if (document->hasTagName ("PLUGIN_STATE"))
    {
        if (const auto* settings = document->getChildByName ("SETTINGS"))
            if (settings->hasAttribute ("customPresetsFolder"))
                setCustomPresetsFolder (settings->getStringAttribute ("customPresetsFolder"));

        if (const auto* parameters = document->getChildByName ("PARAMETERS"))
            apvts.replaceState (stored_parameters::replacementTree (*parameters, apvts));

        RestoredSlotList slots;

        if (const auto* effects = document->getChildByName ("EFFECTS"))
        {
            for (const auto* effect : effects->getChildWithTagNameIterator ("EFFECT"))
            {
                auto slot = readEffectIdentity (*effect);
                slot.parameterPrefix = effect->hasAttribute ("parameterPrefix")
                                           ? effect->getStringAttribute ("parameterPrefix")
                                           : getSlotParameterPrefix (slot.type, slot.slotIndex);
                slots.add (std::move (slot));
            }
        }

        slots.commitTo (*this);
    }
    else if (document->hasTagName (apvts.copyState().getType().toString()))
    {
        apvts.replaceState (stored_parameters::replacementTree (*document, apvts));
    }
    else if (const auto* gui = document->getChildByName ("GUI_STATE"))
    {
        // Positions in this form are pixels of the 500-pixel workspace.
        constexpr double workspaceSize = 500.0;

        stored_parameters::setNormalised (apvts, "distanceControlX",
                                          gui->getDoubleAttribute ("distanceControlX", 0.5) / workspaceSize);
        stored_parameters::setNormalised (apvts, "distanceControlY",
                                          gui->getDoubleAttribute ("distanceControlY", 0.5) / workspaceSize);

        RestoredSlotList slots;

        if (const auto* effects = gui->getChildByName ("EFFECTS"))
        {
            for (const auto* effect : effects->getChildWithTagNameIterator ("EFFECT"))
            {
                auto slot = readEffectIdentity (*effect);
                slot.parameterPrefix = getSlotParameterPrefix (slot.type, slot.slotIndex);
                slot.guiPositionX = intAttribute (*effect, "positionX", 50);
                slot.guiPositionY = intAttribute (*effect, "positionY", 50);
                slot.distanceVolume =
                    RestoredSlotList::storedDistanceGain (effect->getDoubleAttribute ("distanceVolume", 1.0));

                if (! slots.add (slot))
                    continue;

                auto* posX = apvts.getParameter (slot.parameterPrefix + "posX");
                auto* posY = apvts.getParameter (slot.parameterPrefix + "posY");

                if (slot.parameterPrefix.isNotEmpty() && posX != nullptr && posY != nullptr)
                {
                    posX->setValueNotifyingHost ((float) juce::jlimit (0.0, 1.0, slot.guiPositionX / workspaceSize));
                    posY->setValueNotifyingHost ((float) juce::jlimit (0.0, 1.0, slot.guiPositionY / workspaceSize));
                }
            }
        }

        slots.commitTo (*this);
    }
}
