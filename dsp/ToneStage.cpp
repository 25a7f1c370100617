/*
 * A high-pass then a low-pass biquad run in place over each channel, sharing one pair of designs
 * while each channel keeps its own memory in channelStates. setTone() turns the knob into corners
 * through cornersForTone() and redesigns only on a change; prepare() sizes the states, designs 200
 * Hz / 8 kHz and clears them. process() sends channels two at a time to processPair() and an odd
 * last one to processChannels<1>().
 */
#include "ToneStage.h"

#include "VectorTypes.h"

using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// The engine prepares effects for at most two channels, also from the audio thread when a slot is
// placed: room for two is made here, so that those prepare() calls never allocate.
ToneStage::ToneStage()
{
    channelStates.reserve (2);
}

// The block size does not matter: the filters keep no per-block storage.
void ToneStage::prepare (double newSampleRate, int, int numChannels)
{
    sampleRate = newSampleRate;
    preparedChannels = numChannels;
    channelStates.resize ((size_t) juce::jmax (1, numChannels));

    // -1 matches no tone in 0..1, so the next setTone() always redesigns for the new rate.
    lastTone = -1.0f;
    design (200.0f, 8000.0f);
    reset();
}

void ToneStage::reset() noexcept
{
    std::fill (channelStates.begin(), channelStates.end(), ChannelState{});
}

ToneStage::Corners ToneStage::cornersForTone (float tone)
{
    // At 0.25 the low-pass is 100 * 200^0.5, about 1414 Hz; at 0.75 the high-pass is 20 * 400^0.5
    // = 400 Hz; both halves give 20 Hz / 20 kHz at 0.5.
    if (tone < 0.5f)
        return { 20.0f, 100.0f * std::pow (200.0f, 2.0f * tone) };

    return { 20.0f * std::pow (400.0f, 2.0f * (tone - 0.5f)), 20000.0f };
}

void ToneStage::setTone (float tone)
{
    // Outside 0..1 the law would push the low-pass corner towards 0 Hz, where the design degenerates.
    if (! std::isfinite (tone))
        return;

    tone = juce::jlimit (0.0f, 1.0f, tone);

    if (tone == lastTone)
        return;

    lastTone = tone;
    const auto corners = cornersForTone (tone);
    design (corners.highPassHz, corners.lowPassHz);
}

void ToneStage::design (float highPassHz, float lowPassHz)
{
    // The stored corners are the requested ones; only the designs are limited, so at 16 kHz a 20
    // kHz low-pass is designed at 7.2 kHz while getLowPassCorner() reports 20000.
    highPassCorner = highPassHz;
    lowPassCorner = lowPassHz;
    highPass = Section::fromArray (
        ArrayCoefficients::makeHighPass (sampleRate, limitDesignFrequency (highPassHz, sampleRate)));
    lowPass =
        Section::fromArray (ArrayCoefficients::makeLowPass (sampleRate, limitDesignFrequency (lowPassHz, sampleRate)));
}

ToneStage::Section ToneStage::Section::fromArray (const std::array<float, 6>& coefficients) noexcept
{
    // The array holds b0, b1, b2, a0, a1, a2.
    const auto a0 = coefficients[3];
    // A zero a0 gives an all-zero section, whose output is silence.
    const auto scale = a0 != 0.0f ? 1.0f / a0 : 0.0f;
    return { coefficients[0] * scale, coefficients[1] * scale, coefficients[2] * scale, coefficients[4] * scale,
             coefficients[5] * scale };
}

void ToneStage::SectionState::snapToZero() noexcept
{
    // Values within 1e-8 of zero become 0; a NaN fails both comparisons and is zeroed too.
    for (auto* value : { &v1, &v2 })
        if (! (*value < -1.0e-8f || *value > 1.0e-8f))
            *value = 0.0f;
}

void ToneStage::process (juce::AudioBuffer<float>& buffer, int numChannels)
{
    // Bounded by preparedChannels so no channel indexes past channelStates; with none prepared
    // nothing runs.
    const auto channels = juce::jmin (numChannels, buffer.getNumChannels(), preparedChannels);

    if (channels <= 0 || buffer.getNumSamples() == 0)
        return;

    auto* const* samples = buffer.getArrayOfWritePointers();
    const auto numSamples = buffer.getNumSamples();
    auto channel = 0;

    for (; channel + 1 < channels; channel += 2)
        processPair (samples + channel, channelStates.data() + channel, numSamples);

    if (channel < channels)
        processChannels<1> (samples + channel, channelStates.data() + channel, numSamples);

    // Only each channel's last sample is checked, and then every channel's memory is cleared.
    if (blockEndsNonFinite (buffer, channels))
        reset();
}

template <int channels>
void ToneStage::processChannels (float* const* samples, ChannelState* state, int numSamples) noexcept
{
    std::array<ChannelState, (size_t) channels> local;
    // Works on a local copy of the state, stored back after the block; the snap to zero happens
    // once per block.
    std::copy (state, state + channels, local.begin());

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& [high, low] = local[(size_t) ch];
            const auto highPassed = SectionState::process (highPass, samples[ch][i], high.v1, high.v2);
            samples[ch][i] = SectionState::process (lowPass, highPassed, low.v1, low.v2);
        }
    }

    for (auto& memory : local)
        memory.snapToZero();

    std::copy (local.begin(), local.end(), state);
}

void ToneStage::processPair (float* const* samples, ChannelState* state, int numSamples) noexcept
{
   #if GYRAFIELD_HAS_VECTOR_TYPES
    // The same operations as processChannels, half as many.
    using vector_types::Float2;
    auto& left = state[0];
    auto& right = state[1];
    Float2 highV1{ left.highPass.v1, right.highPass.v1 }, highV2{ left.highPass.v2, right.highPass.v2 };
    Float2 lowV1{ left.lowPass.v1, right.lowPass.v1 }, lowV2{ left.lowPass.v2, right.lowPass.v2 };

    for (int i = 0; i < numSamples; ++i)
    {
        // Lane 0 is the left channel, lane 1 the right; the scalar coefficients multiply both
        // lanes.
        const Float2 input{ samples[0][i], samples[1][i] };
        const auto output = SectionState::process (lowPass, SectionState::process (highPass, input, highV1, highV2),
                                                   lowV1, lowV2);
        samples[0][i] = output[0];
        samples[1][i] = output[1];
    }

    left = { { highV1[0], highV2[0] }, { lowV1[0], lowV2[0] } };
    right = { { highV1[1], highV2[1] }, { lowV1[1], lowV2[1] } };
    left.snapToZero();
    right.snapToZero();
   #else
    processChannels<2> (samples, state, numSamples);
   #endif
}

bool blockEndsNonFinite (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const auto last = buffer.getNumSamples() - 1;

    // An empty buffer has no last sample and counts as finite.
    if (last < 0)
        return false;

    for (int channel = 0; channel < juce::jmin (numChannels, buffer.getNumChannels()); ++channel)
        if (! std::isfinite (buffer.getSample (channel, last)))
            return true;

    return false;
}
