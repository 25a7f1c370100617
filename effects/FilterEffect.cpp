#include "FilterEffect.h"

#include "ToneStage.h"

namespace
{
constexpr float minimumCutoffHz = 20.0f;
constexpr float maximumCutoffHz = 20000.0f;
constexpr float minimumResonance = 0.1f;
constexpr float maximumResonance = 20.0f;

// The cascade's one-pole coefficient stays inside (0, 1) whatever the cutoff asks for.
double cascadeCoefficient (double cutoffNorm) noexcept
{
    return juce::jlimit (0.001, 0.99, cutoffNorm);
}
} // namespace

FilterEffect::FilterEffect()
{
    // Sized for the defaults so that a block arriving before prepare() finds state for it.
    svf.prepare ({ sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels });
    updateStateVariableFilter();
}

void FilterEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = juce::jmax (0, newNumChannels);

    svf.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlock), (juce::uint32) juce::jmax (1, numChannels) });
    updateStateVariableFilter();
}

void FilterEffect::reset()
{
    svf.reset();
}

void FilterEffect::setCutoffFrequency (float frequencyHz)
{
    if (! std::isfinite (frequencyHz))
        return;

    // The cascade maps the unlimited value, and ignores it when it would fall to its floor.
    const auto norm = (frequencyHz - 20.0f) * 0.999f / 19980.0f + 0.001f;

    if ((double) norm > 0.001)
        for (auto& channel : cascade)
            channel.cutoffNorm = norm;

    updateCascadeFeedback();

    const auto limited = juce::jlimit (minimumCutoffHz, maximumCutoffHz, frequencyHz);

    if (limited != cutoffFrequency)
    {
        cutoffFrequency = limited;
        updateStateVariableFilter();
    }
}

void FilterEffect::setResonance (float newResonance)
{
    if (! std::isfinite (newResonance))
        return;

    const auto norm = (newResonance - 0.1f) * 0.989f / 19.9f + 0.001f;

    for (auto& channel : cascade)
        channel.resonanceNorm = norm;

    updateCascadeFeedback();

    const auto limited = juce::jlimit (minimumResonance, maximumResonance, newResonance);

    if (limited != resonance)
    {
        resonance = limited;
        updateStateVariableFilter();
    }
}

void FilterEffect::setFilterType (int newFilterType)
{
    if (newFilterType != filterType)
    {
        filterType = newFilterType;
        updateStateVariableFilter();
    }
}

void FilterEffect::updateCascadeFeedback() noexcept
{
    for (auto& channel : cascade)
        channel.feedback = channel.resonanceNorm / (1.0 - cascadeCoefficient (channel.cutoffNorm)) + channel.resonanceNorm;
}

void FilterEffect::updateStateVariableFilter() noexcept
{
    using Type = juce::dsp::StateVariableTPTFilterType;

    svf.setType (filterType == 1 ? Type::highpass : filterType == 2 ? Type::bandpass : Type::lowpass);
    svf.setCutoffFrequency (limitDesignFrequency (cutoffFrequency, sampleRate));
    svf.setResonance (resonance);
}

void FilterEffect::process (juce::AudioBuffer<float>& buffer)
{
    if (! enabled)
        return;

    const auto channels = channelsToProcess (buffer, numChannels);

    if (channels <= 0 || buffer.getNumSamples() == 0)
        return;

    if (cascadeMode)
        processCascade (buffer, juce::jmin (channels, maxChannels));
    else
        processStateVariable (buffer, channels);
}

void FilterEffect::processStateVariable (juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) channels);
    svf.process (juce::dsp::ProcessContextReplacing<float> (block));

    if (blockEndsNonFinite (buffer, channels))
        svf.reset();
}

void FilterEffect::processCascade (juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    for (int ch = 0; ch < channels; ++ch)
    {
        auto& record = cascade[(size_t) ch];
        const auto g = cascadeCoefficient (record.cutoffNorm);
        const auto k = record.feedback;
        auto& s = record.stages;
        auto* samples = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = (double) samples[i];
            s[0] += g * ((x - s[0]) + k * (s[0] - s[1]));
            s[1] += g * (s[0] - s[1]);
            s[2] += g * (s[1] - s[2]);
            s[3] += g * (s[2] - s[3]);
            samples[i] = (float) s[3];
        }

        // One non-finite input would otherwise silence this channel for the life of the object.
        if (! std::all_of (s.begin(), s.end(), [] (double v) { return std::isfinite (v); }))
            s.fill (0.0);
    }
}
