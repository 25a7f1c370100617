/*
 * Runs a feedback echo sample by sample: the delay time glides toward its setting, the line is fed
 * and read once per channel, and the echo is blended with the input before the tone stage.
 * prepare() swaps in a new line only once it is built, and process() does nothing while no line
 * exists.
 */
#include "DelayEffect.h"

namespace
{
constexpr double maximumLineSeconds = 5.0;
// Each sample closes 0.1% of the remaining gap, so about 63% of a change is covered after 1000
// samples.
constexpr double glidePerSample = 0.001;
} // namespace

DelayEffect::DelayEffect() = default;

void DelayEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = juce::jlimit (0, maxChannels, newNumChannels);

    toneStage.prepare (sampleRate, samplesPerBlock, numChannels);

    delayTime = 0.0f;
    feedback = 0.0f;
    mix = 0.0f;
    currentDelayTime = 0.0f;
    lastOutput.fill (0.0f);

    // At 48 kHz the line holds 240000 samples, more than the 2000 ms the setter allows.
    auto line = std::make_unique<Line> ((int) (maximumLineSeconds * sampleRate));
    line->prepare ({ sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlock), (juce::uint32) juce::jmax (1, numChannels) });
    line->reset();
    delayLine = std::move (line);
}

void DelayEffect::reset()
{
    clearEchoes();
    toneStage.reset();
}

void DelayEffect::clearEchoes() noexcept
{
    if (delayLine != nullptr)
        delayLine->reset();

    lastOutput.fill (0.0f);
}

void DelayEffect::setDelayTime (float milliseconds)
{
    delayTime = juce::jlimit (1.0f, 2000.0f, milliseconds);
}

void DelayEffect::setFeedback (float newFeedback)
{
    feedback = juce::jlimit (0.0f, 0.95f, newFeedback);
}

void DelayEffect::setMix (float newMix)
{
    mix = juce::jlimit (0.0f, 1.0f, newMix);
}

void DelayEffect::process (juce::AudioBuffer<float>& buffer)
{
    if (! enabled || delayLine == nullptr)
        return;

    const auto channels = channelsToProcess (buffer, numChannels);
    auto* const* samples = buffer.getArrayOfWritePointers();
    bool fedNonFinite = false;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto difference = delayTime - currentDelayTime;
        currentDelayTime = (float) ((double) currentDelayTime + (double) difference * glidePerSample);
        const auto delayInSamples = (float) ((double) currentDelayTime * sampleRate / 1000.0);

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto x = samples[ch][i];
            // The input is scaled by the feedback too. With feedback 0 the line stays silent and
            // only (1 - mix) x input is heard. With feedback 0.3, an impulse of 1 gives echoes of
            // 0.3, 0.09 and 0.027.
            const auto fed = (x + lastOutput[(size_t) ch]) * feedback;
            fedNonFinite = fedNonFinite || ! std::isfinite (fed);

            delayLine->pushSample (ch, fed);
            const auto y = delayLine->popSample (ch, delayInSamples);
            lastOutput[(size_t) ch] = y;
            samples[ch][i] = y * mix + (1.0f - mix) * x;
        }
    }

    // A non-finite sample would otherwise circle in the feedback loop for good.
    if (fedNonFinite)
        clearEchoes();

    toneStage.process (buffer, channels);
}
