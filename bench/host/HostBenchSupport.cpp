#include "HostBenchSupport.h"

#include "processor/SharedTables.h"

#include <ctime>
#include <fstream>
#include <string>

namespace host_bench
{
juce::File builtBundle()
{
    return juce::File (GYRAFIELD_VST3_BUNDLE);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());

    if (descriptions.isEmpty())
    {
        error = "no plug-in in " + bundle.getFullPathName();
        return {};
    }

    return format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
}

juce::MemoryBlock makeStateChunk (const std::vector<PlacedSlot>& slots, const std::map<juce::String, float>& parameters)
{
    juce::XmlElement state ("PLUGIN_STATE");
    auto* parameterList = state.createNewChildElement ("PARAMETERS");
    auto* effects = state.createNewChildElement ("EFFECTS");

    const auto addParameter = [parameterList] (const juce::String& id, float value)
    {
        auto* parameter = parameterList->createNewChildElement ("PARAM");
        parameter->setAttribute ("id", id);
        parameter->setAttribute ("value", value);
    };

    for (const auto& [id, value] : parameters)
        addParameter (id, value);

    for (size_t i = 0; i < slots.size(); ++i)
    {
        const auto& slot = slots[i];
        const auto prefix = effectPrefixes[(size_t) slot.type] + juce::String (slot.slotIndex + 1) + "_";

        auto* effect = effects->createNewChildElement ("EFFECT");
        effect->setAttribute ("type", slot.type);
        effect->setAttribute ("slotIndex", slot.slotIndex);
        effect->setAttribute ("instanceId", (int) i + 1);
        effect->setAttribute ("parameterPrefix", prefix);

        addParameter (prefix + "posX", slot.position.x);
        addParameter (prefix + "posY", slot.position.y);
        addParameter (prefix + "coverage", slot.coverage);
    }

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return chunk;
}

void restoreChunk (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    // The framework's VST3 host keeps a plug-in's state as the component's and the controller's
    // streams; the component stream is the plug-in's own chunk.
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    plugin.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

//==============================================================================
PlayingTransport::PlayingTransport (double rate, double tempo) : sampleRate (rate), bpm (tempo) {}

juce::Optional<juce::AudioPlayHead::PositionInfo> PlayingTransport::getPosition() const
{
    const auto samples = samplePosition.load();
    const auto seconds = (double) samples / sampleRate;

    PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature{});
    info.setTimeInSamples (samples);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (seconds * bpm / 60.0);
    return info;
}

void PlayingTransport::advance (int numSamples) noexcept
{
    samplePosition += numSamples;
}

//==============================================================================
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

double residentMegabytes()
{
    std::ifstream status ("/proc/self/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;

    return 0.0;
}
} // namespace host_bench
