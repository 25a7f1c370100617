#include "PhasorEffect.h"

#include "dsp/FastMath.h"

#include <limits>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr double fixedStageFrequency = 816.075;
constexpr float lowestSweptFrequency = 4629.31f;
constexpr float sweepSpan = 15606.789f;
constexpr size_t firstSweptStage = 2;
constexpr size_t endOfSweptStages = 8;

/** One first-order all-pass step: (a + z^-1) / (1 + a z^-1). */
inline float allPass (float input, float coefficient, float& state) noexcept
{
    const auto output = coefficient * input + state;
    state = input - coefficient * output;
    return output;
}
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

    fixedCoefficient = allPassCoefficient (fixedStageFrequency, sampleRate);

    // Channels no longer prepared start from silence when they come back.
    for (auto& stage : chainState)
        std::fill (stage.begin() + chainChannels, stage.end(), 0.0f);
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

void PhasorEffect::sweepCoefficients (const std::array<float, maximumRunLength>& lfoPhases, int length,
                                      CoefficientRun& coefficients, int channels) const noexcept
{
    // The LFO's sine comes from the library: with feedback the chain turns even a few sines one
    // float step off into an audible difference. The swept stages' coefficient (t - 1) / (t + 1)
    // of t = tan (theta) is (sin - cos) / (sin + cos) of theta, from polynomials in double
    // precision that round to the same float as the library's tangent and keep the second loop
    // free of calls, so that it is vectorised.
    const auto highestFrequency = limitDesignFrequency (std::numeric_limits<float>::max(), sampleRate);
    const auto radiansPerHz = 6.283185307179586 * (0.5 / sampleRate);

    // With no stereo offset both channels sweep alike, and the coefficients are worked out once.
    const auto sweeps = stereoPhase == 0.0f ? 1 : channels;

    for (int channel = 0; channel < sweeps; ++channel)
    {
        const auto offset = channel == 0 ? 0.0f : stereoPhase;
        auto& out = coefficients[(size_t) channel];

        for (size_t i = 0; i < (size_t) length; ++i)
            out[i] = std::sin (lfoPhases[i] + offset);

        for (size_t i = 0; i < (size_t) length; ++i)
        {
            const auto lfo = (out[i] + 1.0f) * 0.5f;
            const auto frequency = juce::jmin (depth * lfo * sweepSpan + lowestSweptFrequency, highestFrequency);
            const auto theta = (double) frequency * radiansPerHz;
            const auto sine = fast_math::sinQuarterCycle (theta);
            const auto cosine = fast_math::cosQuarterCycle (theta);
            out[i] = (float) ((sine - cosine) / (sine + cosine));
        }
    }

    if (sweeps < channels)
        coefficients[1] = coefficients[0];
}

template <int channels>
void PhasorEffect::runChain (float* const* samples, int start, int length, const CoefficientRun& coefficients) noexcept
{
    // Both channels in one pass, their memory in locals for the run.
    auto state = chainState;
    auto fedBack = lastOutput;

    for (int i = start; i < start + length; ++i)
    {
        const auto n = (size_t) (i - start);

        for (size_t ch = 0; ch < (size_t) channels; ++ch)
        {
            const auto input = samples[ch][i];
            const auto swept = coefficients[ch][n];
            auto u = input + fedBack[ch] * feedback;

            for (size_t stage = 0; stage < (size_t) numStages; ++stage)
            {
                const auto coefficient =
                    stage >= firstSweptStage && stage < endOfSweptStages ? swept : fixedCoefficient;
                u = allPass (u, coefficient, state[stage][ch]);
            }

            fedBack[ch] = u;
            samples[ch][i] = u + 0.5f * input;
        }
    }

    chainState = state;
    lastOutput = fedBack;
}

void PhasorEffect::process (juce::AudioBuffer<float>& buffer)
{
    const auto channels = juce::jmin (buffer.getNumChannels(), chainChannels);
    const auto numSamples = buffer.getNumSamples();
    const auto increment = rate * twoPi / (float) sampleRate;
    auto* const* samples = buffer.getArrayOfWritePointers();

    std::array<float, maximumRunLength> lfoPhases;
    CoefficientRun coefficients;

    for (int start = 0; start < numSamples; start += maximumRunLength)
    {
        const auto length = juce::jmin (maximumRunLength, numSamples - start);

        for (size_t i = 0; i < (size_t) length; ++i)
        {
            phase += increment;

            if (phase >= twoPi)
                phase -= twoPi;

            lfoPhases[i] = phase;
        }

        if (channels <= 0)
            continue;

        sweepCoefficients (lfoPhases, length, coefficients, channels);

        if (channels == 2)
            runChain<2> (samples, start, length, coefficients);
        else
            runChain<1> (samples, start, length, coefficients);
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

        for (auto& stage : chainState)
            finite = finite && std::isfinite (stage[(size_t) channel]);
    }

    if (finite)
        return;

    lastOutput.fill (0.0f);

    for (auto& stage : chainState)
        stage.fill (0.0f);
}
