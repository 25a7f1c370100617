#include "PitchShifter.h"

#include "dsp/Lfo.h"

void PitchShifterEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = juce::jlimit (0, maxChannels, newNumChannels);

    // One second of audio per ring; what a ring held stays, so a repeated prepare at the same
    // rate keeps the last second. The sweep position carries on as well.
    ringLength =
        newSampleRate >= 1.0 && newSampleRate < (double) std::numeric_limits<int>::max() ? (int) newSampleRate : 0;

    for (auto& ring : ringBuffers)
        ring.resize ((size_t) ringLength, 0.0f);

    writePosition = 0;
}

void PitchShifterEffect::setShift (float newShift) noexcept
{
    shift = std::isfinite (newShift) ? newShift : 0.0f;
}

void PitchShifterEffect::stepTap (double& phase, float increment, double& gain, double& readPosition) const noexcept
{
    phase = advancePhase (phase, (double) increment);

    // The window is silent where the delay jumps (phase 0 and 1) and open at mid-sweep.
    gain = std::sin (juce::MathConstants<double>::pi * phase);

    const auto delayInSamples = phase * ringLength / 10.0;
    readPosition = writePosition - delayInSamples;

    if (readPosition < 0.0)
        readPosition += ringLength;
}

float PitchShifterEffect::readRing (int channel, double position) const noexcept
{
    const auto& ring = ringBuffers[(size_t) channel];
    auto index = (int) position;
    const auto fraction = (float) (position - index);

    if (index >= ringLength)
        index -= ringLength;

    const auto next = index + 1 < ringLength ? index + 1 : 0;
    return ring[(size_t) index] * (1.0f - fraction) + ring[(size_t) next] * fraction;
}

void PitchShifterEffect::process (juce::AudioBuffer<float>& buffer)
{
    if (ringLength < 1)
        return;

    const auto channels = channelsToProcess (buffer, numChannels);
    const auto numSamples = buffer.getNumSamples();
    const auto increment = shift / (float) ringLength;
    auto* const* samples = buffer.getArrayOfWritePointers();

    // Each sample is written before the taps read, so a tap at zero delay reads the current
    // input and no read ever reaches audio the block has not delivered yet, whatever its length.
    for (int i = 0; i < numSamples; ++i)
    {
        for (int channel = 0; channel < channels; ++channel)
            ringBuffers[(size_t) channel][(size_t) writePosition] = samples[channel][i];

        if (shift != 0.0f)
        {
            double gainA, positionA, gainB, positionB;
            stepTap (tapPhases[0], increment, gainA, positionA);
            stepTap (tapPhases[1], increment, gainB, positionB);

            for (int channel = 0; channel < channels; ++channel)
                samples[channel][i] =
                    (float) (readRing (channel, positionA) * gainA) + (float) (readRing (channel, positionB) * gainB);
        }

        if (++writePosition == ringLength)
            writePosition = 0;
    }
}
