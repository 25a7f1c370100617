/*
 * Scales each channel by an LFO stepped separately for every channel through lfo.next(), prepared
 * for the clamped channel count.
 */
#include "TremoloEffect.h"

void TremoloEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = juce::jlimit (0, maxChannels, newNumChannels);
    lfo.prepare (numChannels);
}

void TremoloEffect::setRate (float newRate) noexcept
{
    rate = juce::jlimit (0.1f, 20.0f, newRate);
}
void TremoloEffect::setDepth (float newDepth) noexcept
{
    depth = juce::jlimit (0.0f, 1.0f, newDepth);
}
void TremoloEffect::setWaveform (int newWaveform) noexcept
{
    // Five shapes, 0 to 4.
    waveform = juce::jlimit (0, 4, newWaveform);
}

void TremoloEffect::process (juce::AudioBuffer<float>& buffer)
{
    const auto channels = channelsToProcess (buffer, lfo.getNumChannels());
    const auto increment = rate / (float) sampleRate;
    const auto shape = (LfoWaveform) waveform;

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto modulation = lfoValue (shape, lfo.next (channel, increment));
            // Gain is modulation * depth / 2 + 0.5, clamped to 0..2: at depth 1 a modulation of 1
            // gives 1 and -1 gives 0, while at depth 0 it stays 0.5 whatever the shape.
            samples[i] *= juce::jlimit (0.0f, 2.0f, modulation * depth * 0.5f + 0.5f);
        }
    }
}
