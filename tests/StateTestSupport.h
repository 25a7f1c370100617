#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>

/** Helpers for the host-state, preset and reset tests. */
namespace state_testing
{
using Processor = AudioPluginAudioProcessor;

/** Points HOME at a fresh temporary folder for the life of the object, so nothing a test does
    can reach the real home folder, and tests running side by side never share presets. */
class ScopedTemporaryHome final
{
public:
    ScopedTemporaryHome()
        : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : ""),
          folder (juce::File::createTempFile ("gyrafield-home"))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTemporaryHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::String previous;
    juce::File folder;
};

inline juce::File defaultPresetsFolder (const juce::File& home)
{
    return home.getChildFile ("Library/Audio/Presets/Quorv/Gyrafield/Presets");
}

/** A chunk in the host format around an XML text: magic, length, text, a zero byte. */
inline juce::MemoryBlock makeChunk (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline void restore (Processor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

inline void restore (Processor& processor, const juce::String& xmlText)
{
    restore (processor, makeChunk (xmlText));
}

inline juce::MemoryBlock saveState (Processor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

/** The XML document inside a chunk the processor wrote. */
inline std::unique_ptr<juce::XmlElement> chunkDocument (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

inline float valueOf (Processor& processor, const juce::String& parameterID)
{
    auto* raw = processor.apvts.getRawParameterValue (parameterID);
    return raw != nullptr ? raw->load() : std::numeric_limits<float>::quiet_NaN();
}

inline void setValue (Processor& processor, const juce::String& parameterID, float value)
{
    auto* parameter = processor.apvts.getParameter (parameterID);
    ASSERT_NE (parameter, nullptr) << parameterID;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Every parameter set to a random legal value. */
inline void randomiseParameters (Processor& processor, juce::Random& random)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

/** Places an entry directly, as a drop does, marking its slot. */
inline void placeSlot (Processor& processor, Processor::EffectType type, int slotIndex, int instanceId)
{
    Processor::EffectSlot slot;
    slot.type = type;
    slot.slotIndex = slotIndex;
    slot.parameterPrefix = processor.getSlotParameterPrefix (type, slotIndex);
    slot.instanceId = instanceId;
    slot.guiPositionX = 120;
    slot.guiPositionY = 240;
    slot.distanceVolume = 0.25f;

    const juce::ScopedLock lock (processor.processLock);
    processor.activeSlots.push_back (slot);
    processor.slotInUse[(size_t) ((type - 1) * numSlotsPerType + slotIndex)] = true;
}

struct SlotSummary
{
    int type, slotIndex, instanceId;
    juce::String prefix;

    bool operator== (const SlotSummary& other) const
    {
        return type == other.type && slotIndex == other.slotIndex && instanceId == other.instanceId &&
               prefix == other.prefix;
    }
};

inline void PrintTo (const SlotSummary& s, std::ostream* os)
{
    *os << "{" << s.type << ", " << s.slotIndex << ", " << s.instanceId << ", \"" << s.prefix << "\"}";
}

inline std::vector<SlotSummary> slotSummaries (Processor& processor)
{
    const juce::ScopedLock lock (processor.processLock);
    std::vector<SlotSummary> result;

    for (const auto& slot : processor.activeSlots)
        result.push_back ({ (int) slot.type, slot.slotIndex, slot.instanceId, slot.parameterPrefix });

    return result;
}

/** The indices of the set slot-in-use flags. */
inline std::vector<int> usedSlots (const Processor& processor)
{
    std::vector<int> result;

    for (size_t i = 0; i < processor.slotInUse.size(); ++i)
        if (processor.slotInUse[i])
            result.push_back ((int) i);

    return result;
}

inline int slotIndexInTable (Processor::EffectType type, int slotIndex)
{
    return (type - 1) * numSlotsPerType + slotIndex;
}

/** Every parameter's current value in its own range (a switch is 0 or 1), in layout order. */
inline std::vector<float> parameterValues (Processor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));

    return values;
}
} // namespace state_testing
