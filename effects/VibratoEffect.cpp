/*
 * Vibrato processing: prepare sizes a linear-interpolating delay line for twice the 10 ms centre
 * delay and sets up one LFO phase per channel. Then, for each sample, process advances that
 * channel's sine LFO and sweeps the delay between (1 - depth) and (1 + depth) times the centre. It
 * blends the delayed sample with the dry one by mix. The setters clamp their parameters.
 */
#include "VibratoEffect.h"

void VibratoEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = juce::jlimit (0, maxChannels, newNumChannels);

    lfo.prepare (numChannels);

    // With no channels the delay line is left unprepared.
    if (numChannels == 0)
        return;

    // Room for the deepest sweep, twice the centre delay, at this sample rate.
    const auto maximumDelayInSamples = (int) std::ceil (2.0 * centreDelaySeconds * sampleRate);
    // At 48 kHz: ceil (2 * 0.01 * 48000) = 960 samples.
    maximumDelay = (float) maximumDelayInSamples;

    delayLine.prepare ({sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlock), (juce::uint32) numChannels});
    delayLine.setMaximumDelayInSamples (maximumDelayInSamples);
    delayLine.reset();
}

void VibratoEffect::reset()
{
    delayLine.reset();
    lfo.reset();
}

void VibratoEffect::setRate (float newRate) noexcept
{
    rate = juce::jlimit (0.1f, 20.0f, newRate);
}
void VibratoEffect::setDepth (float newDepth) noexcept
{
    depth = juce::jlimit (0.0f, 1.0f, newDepth);
}
void VibratoEffect::setMix (float newMix) noexcept
{
    mix = juce::jlimit (0.0f, 1.0f, newMix);
}

void VibratoEffect::process (juce::AudioBuffer<float>& buffer)
{
    const auto channels = channelsToProcess (buffer, lfo.getNumChannels());
    const auto fs = (float) sampleRate;
    const auto centreDelay = fs * (float) centreDelaySeconds;
    // LFO phase step in cycles per sample: 5 Hz at 48 kHz gives about 0.000104.
    const auto increment = rate / fs;

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto input = samples[i];
            const auto phase = lfo.next (channel, increment);
            // At 48 kHz with depth 0.5 the centre is 480 samples, so the delay sweeps from 240 to
            // 720.
            const auto delay = (lfoValue (LfoWaveform::sine, phase) * depth + 1.0f) * centreDelay;

            delayLine.pushSample (channel, input);
            // The clamp keeps the requested delay within the 0 to maximumDelay range that prepare
            // allocated.
            const auto delayed = delayLine.popSample (channel, juce::jlimit (0.0f, maximumDelay, delay));
            samples[i] = delayed * mix + input * (1.0f - mix);
        }
    }
}
