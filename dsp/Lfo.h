#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

/** The periodic shapes of the Tremolo's LFO and the RingMod's carrier, in the order their
    choice lists number them. Over one cycle (phase 0 to 1) every shape but the sine starts
    at its lowest or highest point; all swing between -1 and 1. */
enum class LfoWaveform
{
    sine,
    triangle,
    square,
    sawUp,
    sawDown
};

/** The value of a waveform at a phase in cycles, 0 <= phase < 1. */
inline float lfoValue (LfoWaveform waveform, float phase) noexcept
{
    switch (waveform)
    {
    case LfoWaveform::sine:
        return std::sin (juce::MathConstants<float>::twoPi * phase);
    case LfoWaveform::triangle:
        return phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
    case LfoWaveform::square:
        return phase < 0.5f ? -1.0f : 1.0f;
    case LfoWaveform::sawUp:
        return 2.0f * phase - 1.0f;
    case LfoWaveform::sawDown:
        return 1.0f - 2.0f * phase;
    }

    return 0.0f;
}

/** Steps a phase in cycles and wraps it into [0, 1), however large or negative the step:
    a carrier set above the sample rate must not run its phase out of the waveform's cycle. */
template <typename FloatType> FloatType advancePhase (FloatType phase, FloatType increment) noexcept
{
    phase += increment;
    phase -= std::floor (phase);

    // A tiny negative phase rounds up to exactly 1 when wrapped.
    return phase < FloatType (1) ? phase : FloatType (0);
}

/** One LFO phase per prepared channel, for at most maxChannels channels. Every channel steps by
    the same amount, so channels processed in the same blocks stay in step; a channel that a
    block leaves out keeps its phase. */
template <int maxChannels>
class LfoPhases final
{
public:
    LfoPhases() = default;

    /** Keeps one phase, at 0, for each of the first numChannels channels (at most maxChannels). */
    void prepare (int numChannels) noexcept
    {
        count = juce::jlimit (0, maxChannels, numChannels);
        reset();
    }

    void reset() noexcept { phases.fill (0.0f); }

    int getNumChannels() const noexcept { return count; }

    /** Returns the channel's current phase and steps it on by the increment (cycles per sample). */
    float next (int channel, float increment) noexcept
    {
        auto& phase = phases[(size_t) channel];
        const auto current = phase;
        phase = advancePhase (phase, increment);
        return current;
    }

private:
    std::array<float, (size_t) maxChannels> phases{};
    int count = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoPhases)
};
