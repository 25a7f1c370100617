/*
 * Runs the reverb over runs of samples. process() takes from nextRunLength() a stretch in which no
 * delay line wraps, and fillLevels() writes the smoothed levels for it. runChannel() then passes
 * the scaled mono input through each channel's combs and all-passes, and the wet signals are mixed
 * with the dry samples in place. The lines advance only after every channel of a run is done, so
 * runChannel() can index each line's buffer straight from its current position.
 */
#include "ReverbNetwork.h"

namespace
{
/** The framework's guard against denormals, which also rounds small values: kept for the same sound. */
template <typename Value> Value undenormalise (Value value) noexcept
{
    // (value + 0.1f) - 0.1f rounds small values to a multiple of 2^-27, the spacing of floats near
    // 0.1, so any magnitude under about 3.7e-9 comes out as exactly zero.
    value += 0.1f;
    value -= 0.1f;
    return value;
}
} // namespace

ReverbNetwork::ReverbNetwork()
{
    // The parameters come first so that setSampleRate() resetting the smoothed levels snaps them
    // to these targets and the first block does not glide.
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

    const auto wet = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParameters.dryLevel * dryScaleFactor);
    // Width splits the wet level between the own-channel and cross-channel gains: with wetLevel
    // 0.33 and width 1, wet is 0.99, wetGain1 0.99 and wetGain2 0.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    // Freeze mutes the input, stops the damping and sets the feedback to 1, so the combs keep
    // recirculating what they hold; otherwise roomSize 0.5 gives feedback 0.84.
    const auto frozen = newParameters.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    parameters = newParameters;

    damping.setTargetValue (frozen ? 0.0f : parameters.damping * dampScaleFactor);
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

        // Integer arithmetic, truncated: at 48 kHz the first comb is 48000 * 1116 / 44100 = 1214
        // samples on channel 0 and 48000 * 1139 / 44100 = 1239 on channel 1.
        for (int i = 0; i < numCombs; ++i)
            combs[(size_t) (channel * numCombs + i)].setSize ((intSampleRate * (combTunings[i] + spread)) / 44100);

        for (int i = 0; i < numAllPasses; ++i)
            allPasses[(size_t) (channel * numAllPasses + i)].setSize ((intSampleRate * (allPassTunings[i] + spread)) /
                                                                      44100);
    }

    combMemory.fill (Vector::expand (0.0f));

    constexpr double smoothTime = 0.01;
    // A reset with a 0.01 s ramp sets each level's current value to its target, ending any glide.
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
    // Reallocates only when the length changes, then restarts at position 0; a length below 1
    // still gets a one-sample buffer.
    if (size != (int) buffer.size())
    {
        position = 0;
        buffer.assign ((size_t) juce::jmax (1, size), 0.0f);
    }

    clear();
}

void ReverbNetwork::DelayLine::advance (int numSamples) noexcept
{
    // From process() the step never exceeds samplesBeforeWrap(), so one subtraction suffices: size
    // 1214, position 1200 and a run of 14 land on 1214 and wrap to 0.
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
    // Each line these channels use must hold the whole run ahead of its position; as every
    // position is below its size, the result is at least 1 whenever samples are left.
    auto length = juce::jmin (samplesLeft, maximumRunLength);

    for (int i = 0; i < channels * numCombs; ++i)
        length = juce::jmin (length, combs[(size_t) i].samplesBeforeWrap());

    for (int i = 0; i < channels * numAllPasses; ++i)
        length = juce::jmin (length, allPasses[(size_t) i].samplesBeforeWrap());

    return length;
}

void ReverbNetwork::fillLevels (LevelRun& levels, int length) noexcept
{
    // Without a glide every sample takes the target, as getNextValue() would; otherwise all five
    // levels step once per sample.
    const auto gliding = damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing() ||
                         wetGain1.isSmoothing() || wetGain2.isSmoothing();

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
    LevelRun levels;
    Run input;
    std::array<Run, (size_t) channels> wet;

    for (int start = 0; start < numSamples;)
    {
        const auto length = nextRunLength<channels> (numSamples - start);
        const auto count = (size_t) length;
        fillLevels (levels, length);

        float* out[] = { samples[0] + start, samples[channels - 1] + start };

        for (size_t i = 0; i < count; ++i)
            input[i] = (channels == 2 ? out[0][i] + out[1][i] : out[0][i]) * gain;

        for (int ch = 0; ch < channels; ++ch)
            runChannel (ch, input, levels, wet[(size_t) ch], length);

        if constexpr (channels == 2)
        {
            for (size_t i = 0; i < count; ++i)
            {
                // Own channel's wet at wetGain1, the other's at wetGain2, dry at dryGain; left is
                // stored only after right is computed from the unchanged samples.
                const auto left = wet[0][i] * levels.wet1[i] + wet[1][i] * levels.wet2[i] + out[0][i] * levels.dry[i];
                out[1][i] = wet[1][i] * levels.wet1[i] + wet[0][i] * levels.wet2[i] + out[1][i] * levels.dry[i];
                out[0][i] = left;
            }
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
                out[0][i] = wet[0][i] * levels.wet1[i] + out[0][i] * levels.dry[i];
        }

        // With one channel only channel 0's lines are advanced.
        for (int k = 0; k < channels * numCombs; ++k)
            combs[(size_t) k].advance (length);

        for (int k = 0; k < channels * numAllPasses; ++k)
            allPasses[(size_t) k].advance (length);

        start += length;
    }
}

void ReverbNetwork::runChannel (int channel, const Run& input, const LevelRun& levels, Run& wet, int length) noexcept
{
    constexpr auto numVectors = (size_t) numCombs / lanes;
    const auto firstComb = (size_t) (channel * numCombs);
    const auto firstAllPass = (size_t) (channel * numAllPasses);

    std::array<float*, numCombs> comb;
    for (size_t k = 0; k < comb.size(); ++k)
        comb[k] = combs[firstComb + k].current();

    std::array<float*, numAllPasses> allPass;
    for (size_t k = 0; k < allPass.size(); ++k)
        allPass[k] = allPasses[firstAllPass + k].current();

    std::array<Vector, numVectors> memory;
    // The damping memory is a local copy for the run, stored back at its end.
    std::copy_n (combMemory.begin() + (long) (numVectors * (size_t) channel), numVectors, memory.begin());

    for (size_t i = 0; i < (size_t) length; ++i)
    {
        const auto damp = levels.damping[i];
        const auto undamped = 1.0f - damp;
        const auto feedbackLevel = levels.feedback[i];

        // Every comb reads its delayed sample before it writes the new one at the same place.
        alignas (Vector::SIMDRegisterSize) std::array<float, numCombs> delayed, written;
        for (size_t k = 0; k < comb.size(); ++k)
            delayed[k] = comb[k][i];

        for (size_t v = 0; v < numVectors; ++v)
        {
            const auto out = Vector::fromRawArray (delayed.data() + v * lanes);
            // A one-pole low-pass on each comb's output; the line then takes input + memory *
            // feedback.
            memory[v] = undenormalise (out * undamped + memory[v] * damp);
            undenormalise (Vector::expand (input[i]) + memory[v] * feedbackLevel)
                .copyToRawArray (written.data() + v * lanes);
        }

        for (size_t k = 0; k < comb.size(); ++k)
            comb[k][i] = written[k];

        // The combs are summed in order, and the all-passes run in series.
        auto sum = 0.0f;
        for (auto value : delayed)
            sum += value;

        for (auto* line : allPass)
        {
            const auto buffered = line[i];
            // Stores the input plus half the delayed sample and passes on delayed - input: sum 1
            // and buffered 0 store 1 and output -1.
            line[i] = undenormalise (sum + buffered * 0.5f);
            sum = buffered - sum;
        }

        wet[i] = sum;
    }

    std::copy_n (memory.begin(), numVectors, combMemory.begin() + (long) (numVectors * (size_t) channel));
}
