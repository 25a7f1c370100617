#pragma once

#include "BaseEffect.h"
#include "dsp/Lfo.h"

/** Bends the pitch periodically: each channel runs through a short delay line whose delay a
    sine LFO sweeps around 10 ms, and the delayed signal is mixed with the dry one.

    The sweep reaches from (1 - depth) to (1 + depth) times 10 ms at any sample rate.
*/
class VibratoEffect final : public BaseEffect
{
public:
    VibratoEffect() = default;

    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "Vibrato"; }

    /** LFO frequency in Hz, limited to 0.1 to 20. */
    void setRate (float newRate) noexcept;
    /** Sweep depth, limited to 0 to 1. */
    void setDepth (float newDepth) noexcept;
    /** Share of the delayed signal, limited to 0 to 1. */
    void setMix (float newMix) noexcept;
    /** Restarts the LFO of every channel at phase 0; the delay lines keep their contents. */
    void resetPhase() noexcept { lfo.reset(); }

private:
    static constexpr double centreDelaySeconds = 0.01;

    float rate = 5.0f;
    float depth = 0.5f;
    float mix = 0.5f;
    float maximumDelay = 0.0f;

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delayLine;
    LfoPhases<maxChannels> lfo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibratoEffect)
};
