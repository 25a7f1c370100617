/*
 * Filters, quantises and sample-holds the input, then tones it. The inner filter is a FilterEffect
 * switched to its cascade in prepare().
 */
#include "DecimaterEffect.h"

DecimaterEffect::DecimaterEffect() : innerFilter (std::make_unique<FilterEffect>()) {}

void DecimaterEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = juce::jlimit (0, maxChannels, newNumChannels);

    innerFilter->prepare (sampleRate, samplesPerBlock, numChannels);
    toneStage.prepare (sampleRate, samplesPerBlock, numChannels);
    innerFilter->cascadeMode = true;
}

void DecimaterEffect::setBitDepth (float newBitDepth)
{
    bitDepth = juce::jlimit (1.0f, 16.0f, newBitDepth);
}

void DecimaterEffect::setRateReduction (float newRateReduction)
{
    rateReduction = juce::jlimit (0.01f, 1.0f, newRateReduction);
}

void DecimaterEffect::process (juce::AudioBuffer<float>& buffer)
{
    if (! enabled)
        return;

    innerFilter->process (buffer);

    const auto channels = channelsToProcess (buffer, numChannels);
    const auto step = 1.0f / std::pow (2.0f, bitDepth);
    // A rateReduction of 1 gives runs of 31 samples; 0.01 gives (int) 1.3 = 1, which leaves every
    // sample its own run.
    const auto holdLength = (int) (rateReduction * 30.0f + 1.0f);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);

        // Runs are counted from the start of the block, so each block starts a fresh one.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto positionInRun = i % holdLength;
            // std::fmod keeps the sign of its first argument, so with a step of 0.25, 0.3 becomes
            // 0.25 and -0.3 becomes -0.25. Later samples of a run copy the run's first sample,
            // which was already quantised.
            samples[i] = positionInRun == 0 ? samples[i] - std::fmod (samples[i], step) : samples[i - positionInRun];
        }
    }

    toneStage.process (buffer, maxChannels);
}
