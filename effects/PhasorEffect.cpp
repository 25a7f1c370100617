#include "PhasorEffect.h"

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr double fixedStageFrequency = 816.075;
constexpr float lowestSweptFrequency = 4629.31f;
constexpr float sweepSpan = 15606.789f;
constexpr int firstSweptStage = 2;
constexpr int endOfSweptStages = 8;
} // namespace

PhasorEffect::PhasorEffect()
{
    prepare (sampleRate, samplesPerBlock, numChannels);

    // An object that has never been prepared from outside starts slower and shallower than
    // prepare() leaves it.
    rate = 0.5f;
    depth = 0.5f;
}

float PhasorEffect::allPassCoefficient (double frequencyHz, double rateHz) noexcept
{
    const auto t = std::tan (frequencyHz * 6.283185307179586 * (0.5 / rateHz));
    return (float) (-(1.0 - t) / (t + 1.0));
}

float PhasorEffect::sweptFrequency (float lfoValue) const noexcept
{
    // Above half the sample rate the tangent passes its pole and the swept stages turn
    // unstable; 0.45 x fs keeps them well inside.
    return limitDesignFrequency (depth * lfoValue * sweepSpan + lowestSweptFrequency, sampleRate);
}

void PhasorEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = newNumChannels;
    chainChannels = juce::jlimit (1, maxChannels, numChannels);

    toneStage.prepare (sampleRate, samplesPerBlock, chainChannels);
    reset();
    rate = 1.0f;
    depth = 1.0f;
    feedback = 0.0f;

    const auto fixedCoefficient = allPassCoefficient (fixedStageFrequency, sampleRate);

    for (auto index : { 0, 1, 8, 9 })
        stages[(size_t) index].coefficient = fixedCoefficient;

    // Channels no longer prepared start from silence when they come back.
    for (auto& stage : stages)
        std::fill (stage.state.begin() + chainChannels, stage.state.end(), 0.0f);
}

void PhasorEffect::reset()
{
    phase = 0.0f;
}

void PhasorEffect::setRate (float newRateHz)
{
    rate = juce::jlimit (0.1f, 10.0f, newRateHz);
}

void PhasorEffect::setDepth (float newDepth)
{
    depth = juce::jlimit (0.0f, 1.0f, newDepth);
}

void PhasorEffect::setFeedback (float newFeedback)
{
    feedback = juce::jlimit (0.0f, 0.9f, newFeedback);
}

void PhasorEffect::setMix (float) {}

void PhasorEffect::setStereoPhase (float offsetRadians)
{
    stereoPhase = offsetRadians;
}

void PhasorEffect::setTone (float tone)
{
    toneStage.setTone (tone);
}

float PhasorEffect::sweptCoefficient (float lfoPhase) const noexcept
{
    const auto lfo = (std::sin (lfoPhase) + 1.0f) * 0.5f;
    return allPassCoefficient (sweptFrequency (lfo), sampleRate);
}

float PhasorEffect::processSample (float input, int channel, float coefficient) noexcept
{
    auto u = input + lastOutput[(size_t) channel] * feedback;

    for (int index = firstSweptStage; index < endOfSweptStages; ++index)
        stages[(size_t) index].coefficient = coefficient;

    for (auto& stage : stages)
        u = stage.process (u, channel);

    lastOutput[(size_t) channel] = u;
    return u + 0.5f * input;
}

void PhasorEffect::process (juce::AudioBuffer<float>& buffer)
{
    const auto channels = juce::jmin (buffer.getNumChannels(), chainChannels);
    const auto numSamples = buffer.getNumSamples();
    const auto increment = rate * twoPi / (float) sampleRate;
    auto* const* samples = buffer.getArrayOfWritePointers();

    // With no stereo offset both channels sweep alike, and the sine and tangent are worked out once.
    const auto channelsShareSweep = stereoPhase == 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        phase += increment;

        if (phase >= twoPi)
            phase -= twoPi;

        if (channels <= 0)
            continue;

        const auto firstCoefficient = sweptCoefficient (phase);

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto coefficient = channel == 0 || channelsShareSweep ? firstCoefficient
                                                                        : sweptCoefficient (phase + stereoPhase);
            samples[channel][i] = processSample (samples[channel][i], channel, coefficient);
        }
    }

    clearChainIfNonFinite();
    toneStage.process (buffer, channels);
}

void PhasorEffect::clearChainIfNonFinite() noexcept
{
    auto finite = true;

    for (int channel = 0; channel < chainChannels; ++channel)
    {
        finite = finite && std::isfinite (lastOutput[(size_t) channel]);

        for (auto& stage : stages)
            finite = finite && std::isfinite (stage.state[(size_t) channel]);
    }

    if (finite)
        return;

    lastOutput.fill (0.0f);

    for (auto& stage : stages)
        stage.state.fill (0.0f);
}
