#pragma once

#include "TestHelpers.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <optional>

/** Drives the processor the way a host and the workspace do: parameters through the host
    interface, slots through the processor's own operations, audio through processBlock. */
namespace engine_testing
{
using Processor = AudioPluginAudioProcessor;
using Type = AudioPluginAudioProcessor::EffectType;

inline juce::RangedAudioParameter& parameter (Processor& processor, const juce::String& id)
{
    auto* p = processor.apvts.getParameter (id);
    if (p == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *p;
}

/** Sets a parameter in its own range, as host automation would. */
inline void set (Processor& processor, const juce::String& id, float value)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

inline float valueOf (Processor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

inline juce::String slotId (Processor& processor, Type type, int slot, const char* suffix)
{
    return processor.getSlotParameterPrefix (type, slot) + suffix;
}

inline void setSlot (Processor& processor, Type type, int slot, const char* suffix, float value)
{
    set (processor, slotId (processor, type, slot, suffix), value);
}

inline juce::Point<float> listeningPoint (Processor& processor)
{
    return { valueOf (processor, "distanceControlX"), valueOf (processor, "distanceControlY") };
}

/** The tile centre the engine measures distances from. */
inline juce::Point<float> tileCentre (Processor& processor, Type type, int slot)
{
    return processor.getEffectPositionNormalized (type, slot) + juce::Point{ 0.055f, 0.045f };
}

/** A processor prepared as a host would: layout first, then prepareToPlay. */
inline std::unique_ptr<Processor> makePrepared (double sampleRate, int blockSize, int channels = 2)
{
    auto processor = std::make_unique<Processor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** Places a slot whose tile centre lies on the listening point: distance gain 1. The corner is
    on the positions' 0.01 grid, the point on its 0.001 grid, so both are stored exactly. */
inline int placeAtListeningPoint (Processor& processor, Type type, int instanceId = 1)
{
    const auto slot = processor.addEffectSlot (type, instanceId);
    processor.setEffectPositionNormalized (type, slot, 0.40f, 0.40f);
    processor.setDistanceControlPositionNormalized (0.455f, 0.445f);
    return slot;
}

inline void process (Processor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

/** Runs a whole signal through in blocks of blockSize; returns the output. */
inline juce::AudioBuffer<float> render (Processor& processor, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output (input);
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        process (processor, block);
    }
    return output;
}

/** Runs blocks of silence, for tests that only watch the engine's state. */
inline void runSilence (Processor& processor, int numBlocks, int blockSize, int channels = 2)
{
    juce::AudioBuffer<float> block (channels, blockSize);
    for (int i = 0; i < numBlocks; ++i)
    {
        block.clear();
        process (processor, block);
    }
}

/** A host play head with a settable tempo and transport. */
struct TestPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! givesPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }

    bool givesPosition = true;
    bool playing = true;
    std::optional<double> bpm = 120.0;
};
} // namespace engine_testing
