/*
 * Runs a high-pass and then a low-pass filter over the first channels of a block, their corners
 * set by one tone control. prepare() has to run before process(), since the filters start with
 * placeholder coefficients. A block whose last sample is not finite clears both filters.
 */
#include "ToneStage.h"

using Coefficients = juce::dsp::IIR::Coefficients<float>;
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

ToneStage::ToneStage()
    : highPassFilter (new Coefficients (0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f)),
      lowPassFilter (new Coefficients (0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f))
{
}

void ToneStage::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    preparedChannels = numChannels;

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize),
                                        (juce::uint32) juce::jmax (1, numChannels) };
    highPassFilter.prepare (spec);
    lowPassFilter.prepare (spec);

    // -1 lies outside the tone range, so the next setTone() always redesigns; until then the
    // corners sit at 200 Hz and 8 kHz.
    lastTone = -1.0f;
    design (200.0f, 8000.0f);
    reset();
}

void ToneStage::reset() noexcept
{
    highPassFilter.reset();
    lowPassFilter.reset();
}

ToneStage::Corners ToneStage::cornersForTone (float tone)
{
    // Below the centre only the low-pass moves: tone 0 gives 100 Hz, 0.25 about 1414 Hz, and close
    // to 0.5 nearly 20 kHz.
    if (tone < 0.5f)
        return { 20.0f, 100.0f * std::pow (200.0f, 2.0f * tone) };

    // From the centre up only the high-pass moves: 0.5 gives 20 Hz and 1 gives 8 kHz, so at the
    // centre the corners sit at 20 Hz and 20 kHz.
    return { 20.0f * std::pow (400.0f, 2.0f * (tone - 0.5f)), 20000.0f };
}

void ToneStage::setTone (float tone)
{
    // Outside 0..1 the law would push the low-pass corner towards 0 Hz, where the design degenerates.
    if (! std::isfinite (tone))
        return;

    tone = juce::jlimit (0.0f, 1.0f, tone);

    // A repeated tone skips the coefficient design.
    if (tone == lastTone)
        return;

    lastTone = tone;
    const auto corners = cornersForTone (tone);
    design (corners.highPassHz, corners.lowPassHz);
}

void ToneStage::design (float highPassHz, float lowPassHz)
{
    highPassCorner = highPassHz;
    lowPassCorner = lowPassHz;
    *highPassFilter.state = ArrayCoefficients::makeHighPass (sampleRate, limitDesignFrequency (highPassHz, sampleRate));
    *lowPassFilter.state = ArrayCoefficients::makeLowPass (sampleRate, limitDesignFrequency (lowPassHz, sampleRate));
}

void ToneStage::process (juce::AudioBuffer<float>& buffer, int numChannels)
{
    // Limited also by the prepared count, so the filters never get more channels than their spec
    // holds.
    const auto channels = juce::jmin (numChannels, buffer.getNumChannels(), preparedChannels);

    if (channels <= 0 || buffer.getNumSamples() == 0)
        return;

    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) channels);
    juce::dsp::ProcessContextReplacing<float> context (block);
    highPassFilter.process (context);
    lowPassFilter.process (context);

    if (blockEndsNonFinite (buffer, channels))
        reset();
}

bool blockEndsNonFinite (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    // Only the last sample of each channel is checked; an empty buffer counts as finite.
    const auto last = buffer.getNumSamples() - 1;

    if (last < 0)
        return false;

    for (int channel = 0; channel < juce::jmin (numChannels, buffer.getNumChannels()); ++channel)
        if (! std::isfinite (buffer.getSample (channel, last)))
            return true;

    return false;
}
