/*
 * Loads a VST3 bundle through the framework's hosting, builds and restores the plug-in's state
 * chunk, and drives the loaded plug-in in blocks at real-time pace for the host benchmarks.
 * makeStateChunk writes parameters and placed effect slots as XML in copyXmlToBinary's binary
 * form, and restoreChunk wraps that chunk as the component stream of a host's VST3 state.
 * RealTimeRenderer owns a PlayingTransport: start installs it as the play head, run advances it
 * after each processBlock, and stop detaches it once the thread has ended. processCpuSeconds and
 * median give the figures the benchmarks report.
 */
#include "HostBenchSupport.h"

#include "processor/SharedTables.h"

#include <sys/resource.h>

#include <algorithm>
#include <string>

namespace host_bench
{
juce::File builtBundle()
{
    // The path comes from a compile-time definition, so it names whatever bundle the build
    // produced.
    return juce::File (GYRAFIELD_VST3_BUNDLE);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());

    // An empty list means the file held no loadable VST3 type; otherwise only the first type found
    // is instantiated.
    if (descriptions.isEmpty())
    {
        error = "no plug-in in " + bundle.getFullPathName();
        return {};
    }

    // On failure this returns nullptr and writes the reason into error.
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
        // slotIndex counts from 0 but the prefix counts from 1, so slot 0 gets the type's prefix
        // followed by "1_"; type must index into effectPrefixes.
        const auto prefix = effectPrefixes[(size_t) slot.type] + juce::String (slot.slotIndex + 1) + "_";

        auto* effect = effects->createNewChildElement ("EFFECT");
        effect->setAttribute ("type", slot.type);
        effect->setAttribute ("slotIndex", slot.slotIndex);
        // Instance IDs follow the vector's order, starting at 1.
        effect->setAttribute ("instanceId", (int) i + 1);
        effect->setAttribute ("parameterPrefix", prefix);

        // Position and coverage are stored as ordinary parameters under the slot's prefix, such as
        // the prefix followed by "posX".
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
    // The whole wrapper, not the bare chunk, is what the hosted instance expects to parse.
    plugin.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

//==============================================================================
PlayingTransport::PlayingTransport (double rate, double tempo) : sampleRate (rate), bpm (tempo) {}

juce::Optional<juce::AudioPlayHead::PositionInfo> PlayingTransport::getPosition() const
{
    // A single load keeps samples, seconds and ppq consistent while the audio thread advances the
    // position.
    const auto samples = samplePosition.load();
    const auto seconds = (double) samples / sampleRate;

    PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature{});
    info.setTimeInSamples (samples);
    info.setTimeInSeconds (seconds);
    // At 120 bpm, 48000 samples at 48 kHz is 1 second, giving a ppq position of 2.
    info.setPpqPosition (seconds * bpm / 60.0);
    return info;
}

void PlayingTransport::advance (int numSamples) noexcept
{
    samplePosition += numSamples;
}

//==============================================================================
RealTimeRenderer::RealTimeRenderer (juce::AudioPluginInstance& pluginToUse, double rate, int size)
    : juce::Thread ("benchmark audio"), plugin (pluginToUse), sampleRate (rate), blockSize (size), transport (rate),
      buffer (2, size), noise (2, size * 64)
{
    // A fixed seed feeds every run the same noise, which spans 64 blocks and stays within ±0.25.
    juce::Random random (1);

    for (int channel = 0; channel < noise.getNumChannels(); ++channel)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (channel, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
}

RealTimeRenderer::~RealTimeRenderer()
{
    stop();
}

void RealTimeRenderer::start()
{
    // The play head is set and the plug-in prepared before the thread starts, so the first
    // processBlock already sees both.
    plugin.setPlayHead (&transport);
    plugin.prepareToPlay (sampleRate, blockSize);
    startThread (juce::Thread::Priority::high);
}

void RealTimeRenderer::stop()
{
    // The destructor calls stop too; this guard makes a repeated call, or one made before start,
    // do nothing.
    if (! isThreadRunning())
        return;

    // Waits up to 2000 ms for run to see threadShouldExit before resources are released.
    stopThread (2000);
    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
}

void RealTimeRenderer::run()
{
    // At 48 kHz and 512 samples per block, each block is due about 10.67 ms after the previous
    // one.
    const auto blockMs = 1000.0 * blockSize / sampleRate;
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto noiseBlocks = noise.getNumSamples() / blockSize;

    for (juce::int64 block = 0; ! threadShouldExit(); ++block)
    {
        // The noise repeats every 64 blocks, so block 65 reads from offset blockSize.
        const auto offset = (int) (block % noiseBlocks) * blockSize;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom (channel, 0, noise, channel, offset, blockSize);

        plugin.processBlock (buffer, midi);
        transport.advance (blockSize);
        ++blocksRendered;

        // Deadlines count from the start, so a late block is made up by the next ones.
        const auto dueMs = startMs + (double) (block + 1) * blockMs;

        // Rounding the wait up means no block starts before its deadline; a late block gets no
        // wait at all.
        if (const auto waitMs = dueMs - juce::Time::getMillisecondCounterHiRes(); waitMs > 0.0)
            wait ((int) std::ceil (waitMs));
    }
}

//==============================================================================
double processCpuSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    // tv_usec is in microseconds.
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// The values are taken by copy, so sorting leaves the caller's vector in its original order.
double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    // For {3, 1, 2, 4}, the sorted values are 1, 2, 3, 4 and middle is 2, giving 0.5 × (2 + 3) =
    // 2.5.
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}
} // namespace host_bench
