/*
 * Holds two filters behind one interface, chosen by cascadeMode: a JUCE state-variable filter, and
 * a four-stage one-pole cascade with resonance feedback. The setters keep both up to date at once.
 * Each maps its value onto the cascade's normalised per-channel settings and recomputes the
 * cascade feedback, and redesigns the state-variable filter only when its limited value changes.
 * Both paths clear their state after a non-finite result.
 */
#include "FilterEffect.h"

#include "dsp/ToneStage.h"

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
    // A non-finite value changes nothing, neither the cascade nor the state-variable filter.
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

    // Example: resonance 0.1 maps to 0.001 and 20 maps to 0.99. Unlike the cutoff, this value is
    // never ignored, even outside 0.1..20.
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
    // The feedback grows as the coefficient nears 1: resonance 0.99 at the top coefficient 0.99
    // gives 0.99 / 0.01 + 0.99 = 99.99, while a coefficient of 0.5 gives 2.97.
    for (auto& channel : cascade)
        channel.feedback = channel.resonanceNorm / (1.0 - cascadeCoefficient (channel.cutoffNorm)) + channel.resonanceNorm;
}

void FilterEffect::updateStateVariableFilter() noexcept
{
    using Type = juce::dsp::StateVariableTPTFilterType;

    // Type 1 selects high-pass, type 2 band-pass, and every other value low-pass.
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
    auto* const* samples = buffer.getArrayOfWritePointers();

    if (channels == 2)
        runCascades<2> (samples, buffer.getNumSamples());
    else
        runCascades<1> (samples, buffer.getNumSamples());

    // One non-finite input would otherwise silence a channel for the life of the object.
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& stages = cascade[(size_t) ch].stages;

        if (! std::all_of (stages.begin(), stages.end(), [] (double v) { return std::isfinite (v); }))
            stages.fill (0.0);
    }
}

template <int channels>
void FilterEffect::runCascades (float* const* samples, int numSamples) noexcept
{
    // The channels' chains are independent: running them side by side in one loop lets the
    // processor overlap their serial stage updates. The state lives in locals for the loop.
    std::array<std::array<double, 4>, channels> s;
    std::array<double, channels> g, k;

    // Coefficient and feedback are read once at the start of the block, so a setter's change takes
    // effect from the next block.
    for (int ch = 0; ch < channels; ++ch)
    {
        s[(size_t) ch] = cascade[(size_t) ch].stages;
        g[(size_t) ch] = cascadeCoefficient (cascade[(size_t) ch].cutoffNorm);
        k[(size_t) ch] = cascade[(size_t) ch].feedback;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& t = s[(size_t) ch];
            const auto x = (double) samples[ch][i];
            // Four one-pole low-passes in series. The first also takes k times (t[0] - t[1]),
            // which is where the resonance enters. Example: with g = 0.5, k = 0 and a constant
            // input of 1 from rest, t[0] reaches 0.5 after one sample.
            t[0] += g[(size_t) ch] * ((x - t[0]) + k[(size_t) ch] * (t[0] - t[1]));
            t[1] += g[(size_t) ch] * (t[0] - t[1]);
            t[2] += g[(size_t) ch] * (t[1] - t[2]);
            t[3] += g[(size_t) ch] * (t[2] - t[3]);
            samples[ch][i] = (float) t[3];
        }
    }

    // Writing the locals back carries the stages into the next block.
    for (int ch = 0; ch < channels; ++ch)
        cascade[(size_t) ch].stages = s[(size_t) ch];
}
