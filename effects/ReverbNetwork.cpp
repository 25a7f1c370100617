/*
 * Runs a bank of feedback comb filters into a chain of all-pass filters for each channel, with a
 * one-pole low-pass inside every comb loop and the five levels gliding over 10 ms. process()
 * splits each block into runs that stop before any delay line wraps. Within a run every line is
 * then a plain array indexed from its current position, and the comb low-pass states are worked on
 * in SIMD vectors, one lane per comb.
 */
#include "ReverbNetwork.h"

namespace
{
/** The framework's guard against denormals, which also rounds small values: kept for the same sound. */
template <typename Value> Value undenormalise (Value value) noexcept
{
    // Adding and taking away 0.1 flushes values far below 0.1 to zero, so decaying feedback never
    // turns denormal.
    value += 0.1f;
    value -= 0.1f;
    return value;
}
} // namespace

ReverbNetwork::ReverbNetwork()
{
    // Parameters come before the sample rate because resetting the smoothers there makes them jump
    // straight to these targets instead of gliding.
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void ReverbNetwork::setParameters (const Parameters& newParameters) noexcept
{
    constexpr auto wetScaleFactor = 3.0f;
    constexpr auto dryScaleFactor = 2.0f;
    constexpr auto roomScaleFactor = 0.28f;
    constexpr auto roomOffset = 0.7f;
    constexpr auto dampScaleFactor = 0.4f;

    // With ReverbEffect's initial settings, wet 0.3 becomes 0.9; width 1 gives wetGain1 0.9 and
    // wetGain2 0, so neither channel's reverb crosses into the other, while width 0 gives 0.45 to
    // each.
    const auto wet = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParameters.dryLevel * dryScaleFactor);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    // Freezing stops the input feed (gain 0), removes damping and sets feedback to 1, so the combs
    // hold what they have.
    const auto frozen = newParameters.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    parameters = newParameters;

    damping.setTargetValue (frozen ? 0.0f : parameters.damping * dampScaleFactor);
    // Room size 0 to 1 maps to feedback 0.7 to 0.98; 0.5 gives 0.84.
    feedback.setTargetValue (frozen ? 1.0f : parameters.roomSize * roomScaleFactor + roomOffset);
}

void ReverbNetwork::setSampleRate (double sampleRate)
{
    // Lengths at 44.1 kHz; the second channel's are a little longer, which widens the image.
    static constexpr short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    static constexpr short allPassTunings[] = { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;
    const auto intSampleRate = (int) sampleRate;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto spread = channel * stereoSpread;

        // At 48 kHz the first comb of channel 0 gets 48000 * 1116 / 44100 = 1214 samples, the
        // integer division rounding down; channel 1 adds 23 to each tuning first.
        for (int i = 0; i < numCombs; ++i)
            combs[(size_t) (channel * numCombs + i)].setSize ((intSampleRate * (combTunings[i] + spread)) / 44100);

        for (int i = 0; i < numAllPasses; ++i)
            allPasses[(size_t) (channel * numAllPasses + i)].setSize ((intSampleRate * (allPassTunings[i] + spread)) /
                                                                      44100);
    }

    combMemory.fill (Vector::expand (0.0f));

    constexpr double smoothTime = 0.01;
    // reset() takes the new rate for the 10 ms ramps and sets each level to its target at once.
    for (auto* level : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        level->reset (sampleRate, smoothTime);
}

void ReverbNetwork::reset() noexcept
{
    for (auto& comb : combs)
        comb.clear();

    for (auto& allPass : allPasses)
        allPass.clear();

    combMemory.fill (Vector::expand (0.0f));
}

void ReverbNetwork::DelayLine::setSize (int size)
{
    // Only a change of size reallocates and rewinds; clear() runs on every call, so even an
    // unchanged size loses its contents.
    if (size != (int) buffer.size())
    {
        position = 0;
        buffer.assign ((size_t) juce::jmax (1, size), 0.0f);
    }

    clear();
}

void ReverbNetwork::DelayLine::advance (int numSamples) noexcept
{
    // One subtraction suffices only because callers never advance by more than
    // samplesBeforeWrap(), which nextRunLength() ensures.
    position += numSamples;

    if (position >= (int) buffer.size())
        position -= (int) buffer.size();
}

void ReverbNetwork::processStereo (float* left, float* right, int numSamples) noexcept
{
    float* samples[] = { left, right };
    process<2> (samples, numSamples);
}

void ReverbNetwork::processMono (float* samples, int numSamples) noexcept
{
    process<1> (&samples, numSamples);
}

template <int channels> int ReverbNetwork::nextRunLength (int samplesLeft) const noexcept
{
    // maximumRunLength bounds the run and with it how far the LevelRun arrays are filled; only the
    // lines of the channels in use limit it, so a mono run ignores channel 1's lines.
    auto length = juce::jmin (samplesLeft, maximumRunLength);

    for (int i = 0; i < channels * numCombs; ++i)
        length = juce::jmin (length, combs[(size_t) i].samplesBeforeWrap());

    for (int i = 0; i < channels * numAllPasses; ++i)
        length = juce::jmin (length, allPasses[(size_t) i].samplesBeforeWrap());

    return length;
}

void ReverbNetwork::fillLevels (LevelRun& levels, int length) noexcept
{
    const auto gliding = damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing() ||
                         wetGain1.isSmoothing() || wetGain2.isSmoothing();

    // With nothing gliding the targets are copied; otherwise every level steps once per sample,
    // those already at their target repeating it.
    if (! gliding)
    {
        std::fill_n (levels.damping.begin(), length, damping.getTargetValue());
        std::fill_n (levels.feedback.begin(), length, feedback.getTargetValue());
        std::fill_n (levels.dry.begin(), length, dryGain.getTargetValue());
        std::fill_n (levels.wet1.begin(), length, wetGain1.getTargetValue());
        std::fill_n (levels.wet2.begin(), length, wetGain2.getTargetValue());
        return;
    }

    for (size_t i = 0; i < (size_t) length; ++i)
    {
        levels.damping[i] = damping.getNextValue();
        levels.feedback[i] = feedback.getNextValue();
        levels.dry[i] = dryGain.getNextValue();
        levels.wet1[i] = wetGain1.getNextValue();
        levels.wet2[i] = wetGain2.getNextValue();
    }
}

template <int channels> void ReverbNetwork::process (float* const* samples, int numSamples) noexcept
{
    constexpr auto numChannelCombs = (size_t) (channels * numCombs);
    LevelRun levels;

    for (int start = 0; start < numSamples;)
    {
        const auto length = nextRunLength<channels> (numSamples - start);
        fillLevels (levels, length);

        // These pointers stay valid for the whole run because no line wraps within it, so
        // comb[k][i] is sample i of the run.
        std::array<float*, numChannelCombs> comb;
        for (size_t k = 0; k < numChannelCombs; ++k)
            comb[k] = combs[k].current();

        std::array<float*, (size_t) (channels * numAllPasses)> allPass;
        for (size_t k = 0; k < allPass.size(); ++k)
            allPass[k] = allPasses[k].current();

        constexpr auto numVectors = numChannelCombs / lanes;
        std::array<Vector, numVectors> memory;
        std::copy_n (combMemory.begin(), numVectors, memory.begin());

        for (int i = 0; i < length; ++i)
        {
            const auto n = (size_t) i;
            const auto s = start + i;
            // Stereo input is the sum of both channels, scaled by 0.015 or by 0 when frozen, and
            // the same input feeds every comb of both channels.
            const auto input = (channels == 2 ? samples[0][s] + samples[channels - 1][s] : samples[0][s]) * gain;
            const auto damp = levels.damping[n];
            const auto undamped = 1.0f - damp;
            const auto feedbackLevel = levels.feedback[n];

            // Every comb reads its delayed sample before it writes the new one at the same place.
            alignas (Vector::SIMDRegisterSize) std::array<float, numChannelCombs> delayed, written;
            for (size_t k = 0; k < numChannelCombs; ++k)
                delayed[k] = comb[k][i];

            for (size_t v = 0; v < numVectors; ++v)
            {
                const auto out = Vector::fromRawArray (delayed.data() + v * lanes);
                // Each lane is one comb: its low-pass state blends the delayed sample with the old
                // state by damp, and the sample written back is the input plus that state times
                // feedback.
                memory[v] = undenormalise (out * undamped + memory[v] * damp);
                undenormalise (Vector::expand (input) + memory[v] * feedbackLevel)
                    .copyToRawArray (written.data() + v * lanes);
            }

            for (size_t k = 0; k < numChannelCombs; ++k)
                comb[k][i] = written[k];

            std::array<float, (size_t) channels> out{};
            for (size_t ch = 0; ch < (size_t) channels; ++ch)
            {
                // The combs are summed in order, and the all-passes run in series.
                for (size_t k = 0; k < (size_t) numCombs; ++k)
                    out[ch] += delayed[ch * numCombs + k];

                // Each all-pass writes the sum plus half its buffered sample and passes on the
                // buffered sample minus the sum.
                for (size_t k = 0; k < (size_t) numAllPasses; ++k)
                {
                    auto* line = allPass[ch * numAllPasses + k];
                    const auto buffered = line[i];
                    line[i] = undenormalise (out[ch] + buffered * 0.5f);
                    out[ch] = buffered - out[ch];
                }
            }

            if constexpr (channels == 2)
            {
                // wet1 mixes a channel's own reverb and wet2 the other channel's; dry scales the
                // input still in the buffer.
                samples[0][s] = out[0] * levels.wet1[n] + out[1] * levels.wet2[n] + samples[0][s] * levels.dry[n];
                samples[1][s] = out[1] * levels.wet1[n] + out[0] * levels.wet2[n] + samples[1][s] * levels.dry[n];
            }
            else
            {
                samples[0][s] = out[0] * levels.wet1[n] + samples[0][s] * levels.dry[n];
            }
        }

        std::copy_n (memory.begin(), numVectors, combMemory.begin());

        for (size_t k = 0; k < numChannelCombs; ++k)
            combs[k].advance (length);

        for (size_t k = 0; k < allPass.size(); ++k)
            allPasses[k].advance (length);

        start += length;
    }
}
