/*
 * Multiplies every processed channel by one carrier whose single phase is shared by all channels
 * and runs on from block to block.
 */
#include "RingModEffect.h"

#include "dsp/Lfo.h"

void RingModEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = juce::jlimit (0, maxChannels, newNumChannels);
}

void RingModEffect::process (juce::AudioBuffer<float>& buffer)
{
    const auto channels = channelsToProcess (buffer, numChannels);
    // The phase step is in cycles per sample: 440 Hz at 44.1 kHz gives about 0.00998.
    const auto increment = frequency / (float) sampleRate;
    const auto shape = (LfoWaveform) waveform;
    auto* const* samples = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Depth is applied here and again below, so depth 0.5 scales the carrier by 0.25.
        const auto carrier = lfoValue (shape, phase) * depth;

        for (int channel = 0; channel < channels; ++channel)
            samples[channel][i] *= carrier * depth;

        phase = advancePhase (phase, increment);
    }
}
