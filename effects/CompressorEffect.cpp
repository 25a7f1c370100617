/*
 * Runs a JUCE compressor over the prepared channels, then raises the result by a make-up gain
 * derived from threshold and ratio. The setters limit and store each value and pass it on at once.
 * prepare() hands all four stored values to the compressor again and restarts the make-up glide
 * from 0 dB, so the first 20 ms after prepare() rise toward the target. process() renews the glide
 * target every block before applying the gain.
 */
#include "CompressorEffect.h"

#include "dsp/ToneStage.h"

CompressorEffect::CompressorEffect()
{
    // Sized for the defaults at once, so that nothing can reach unsized detector state.
    prepare (sampleRate, samplesPerBlock, numChannels);
}

void CompressorEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = newNumChannels;

    compressor.prepare (
        { sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlock), (juce::uint32) juce::jmax (1, numChannels) });
    compressor.setThreshold (threshold);
    compressor.setRatio (ratio);
    compressor.setAttack (attack);
    compressor.setRelease (release);

    // 20 ms glide, whatever the rate.
    makeupGainDb.reset ((int) std::floor (0.02 * sampleRate));
    makeupGainDb.setCurrentAndTargetValue (0.0f);
}

void CompressorEffect::reset()
{
    compressor.reset();
}

void CompressorEffect::setThreshold (float newThresholdDb)
{
    threshold = juce::jlimit (-60.0f, 0.0f, newThresholdDb);
    compressor.setThreshold (threshold);
}

void CompressorEffect::setRatio (float newRatio)
{
    ratio = juce::jlimit (1.0f, 20.0f, newRatio);
    compressor.setRatio (ratio);
}

void CompressorEffect::setAttack (float newAttackMs)
{
    attack = juce::jlimit (0.1f, 100.0f, newAttackMs);
    compressor.setAttack (attack);
}

void CompressorEffect::setRelease (float newReleaseMs)
{
    release = juce::jlimit (10.0f, 1000.0f, newReleaseMs);
    compressor.setRelease (release);
}

float CompressorEffect::makeupTargetDb() const noexcept
{
    // Example: threshold -12 dB and ratio 4 give (-3 + 12) x 0.5 = 4.5 dB; threshold -60 and ratio
    // 20 give 28.5, which is limited to 12.
    return juce::jlimit (-12.0f, 12.0f, (threshold / ratio - threshold) * 0.5f);
}

void CompressorEffect::process (juce::AudioBuffer<float>& buffer)
{
    if (! enabled)
        return;

    // A prepared count of zero still lets channel 0 through.
    const auto channels = channelsToProcess (buffer, juce::jmax (1, numChannels));

    if (channels > 0 && buffer.getNumSamples() > 0)
    {
        auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) channels);
        compressor.process (juce::dsp::ProcessContextReplacing<float> (block));

        // A non-finite input would otherwise stay in the level detector for good.
        if (blockEndsNonFinite (buffer, channels))
            compressor.reset();
    }

    // Setting the same target again leaves a glide in progress undisturbed.
    makeupGainDb.setTargetValue (makeupTargetDb());

    if (channels > 0)
        applyMakeupGain (buffer, channels);
}

void CompressorEffect::applyMakeupGain (juce::AudioBuffer<float>& buffer, int channels)
{
    const auto numSamples = buffer.getNumSamples();

    // Without a glide, one gain serves the whole block. During a glide, each sample steps the
    // smoother once and all channels share that step.
    if (! makeupGainDb.isSmoothing())
    {
        const auto gain = juce::Decibels::decibelsToGain (makeupGainDb.getCurrentValue());

        for (int channel = 0; channel < channels; ++channel)
            buffer.applyGain (channel, 0, numSamples, gain);

        return;
    }

    auto* const* samples = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = juce::Decibels::decibelsToGain (makeupGainDb.getNextValue());

        for (int channel = 0; channel < channels; ++channel)
            samples[channel][i] *= gain;
    }
}
