#include "ChorusEffect.h"

namespace
{
// The parameter's full depth gives a fifteenth of the chorus's own full sweep: a subtle
// +-2/3 ms rather than +-10 ms.
constexpr float depthScale = 1.0f / 15.0f;
} // namespace

ChorusEffect::ChorusEffect()
{
    prepare (sampleRate, samplesPerBlock, numChannels);
}

void ChorusEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = newNumChannels;

    // A zero or negative channel count still gives one chorus channel; any count above two gives
    // two.
    chorusChannels = juce::jlimit (1, maxChannels, numChannels);
    const auto blockSize = juce::jmax (1, samplesPerBlock);

    chorus.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) chorusChannels });
    // Each prepare() puts the centre delay back to 1 ms, so setCentreDelay() must run again
    // afterwards to keep any other value.
    chorus.setCentreDelay (1.0f);
    standInChannels.setSize (chorusChannels, blockSize);
    toneStage.prepare (sampleRate, blockSize, chorusChannels);
}

void ChorusEffect::reset()
{
    chorus.reset();
}

void ChorusEffect::setTone (float tone)
{
    toneStage.setTone (tone);
}

void ChorusEffect::setRate (float newRateHz)
{
    chorus.setRate (juce::jlimit (0.1f, 10.0f, newRateHz));
}

void ChorusEffect::setDepth (float newDepth)
{
    chorus.setDepth (juce::jlimit (0.0f, 1.0f, newDepth) * depthScale);
}

void ChorusEffect::setMix (float newMix)
{
    chorus.setMix (juce::jlimit (0.0f, 1.0f, newMix));
}

void ChorusEffect::setCentreDelay (float newDelayMs)
{
    chorus.setCentreDelay (juce::jlimit (1.0f, 100.0f, newDelayMs));
}

void ChorusEffect::setFeedback (float newFeedback)
{
    chorus.setFeedback (juce::jlimit (-1.0f, 1.0f, newFeedback));
}

void ChorusEffect::process (juce::AudioBuffer<float>& buffer)
{
    if (! enabled)
        return;

    const auto channels = juce::jmin (buffer.getNumChannels(), chorusChannels);
    const auto numSamples = buffer.getNumSamples();

    if (channels == 0 || numSamples == 0)
        return;

    // Chunks match the prepared block size: a 1024-sample block after prepare (…, 512, …) runs as
    // two chunks of 512.
    const auto chunkSize = standInChannels.getNumSamples();

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto length = juce::jmin (chunkSize, numSamples - start);
        float* chunk[maxChannels]{};

        for (int channel = 0; channel < chorusChannels; ++channel)
        {
            if (channel < channels)
            {
                chunk[channel] = buffer.getWritePointer (channel, start);
            }
            else
            {
                // Fed with channel 0, the missing channel's state stays close to what a later
                // stereo block will bring.
                standInChannels.copyFrom (channel, 0, buffer, 0, start, length);
                chunk[channel] = standInChannels.getWritePointer (channel);
            }
        }

        juce::dsp::AudioBlock<float> block (chunk, (size_t) chorusChannels, (size_t) length);
        chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    // A non-finite input would otherwise keep circulating through the feedback.
    if (blockEndsNonFinite (buffer, channels))
        chorus.reset();

    toneStage.process (buffer, channels);
}
