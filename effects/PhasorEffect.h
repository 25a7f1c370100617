#pragma once

#include "BaseEffect.h"
#include "dsp/ToneStage.h"

#include <array>

/** Phaser: ten first-order all-pass stages in series with feedback of the chain's previous
    output. The six middle stages are swept together by a sine LFO, the two at each end sit at
    816 Hz. Half of the dry input is added to the chain's output, which damps the frequencies
    where the chain turns the phase by half a cycle, and the sum goes through the tone stage.
    Channel 1's LFO runs at an adjustable offset from channel 0's.

    The slot's mix reaches setMix() but does not change the output.
*/
class PhasorEffect final : public BaseEffect
{
public:
    PhasorEffect();

    /** Restarts the LFO and sets rate 1 Hz, depth 1 and feedback 0 until the setters are next called.
        The all-pass memory of the channels that stay prepared carries on. */
    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** Puts the LFO back to the start of its cycle; nothing else changes. */
    void reset() override;
    juce::String getName() const override { return "Phasor"; }

    /** Hertz, limited to 0.1..10. */
    void setRate (float newRateHz);
    /** Limited to 0..1. */
    void setDepth (float newDepth);
    /** Limited to 0..0.9. */
    void setFeedback (float newFeedback);
    /** Accepted for the slot's mix; the output does not depend on it. */
    void setMix (float newMix);
    /** Radians by which channel 1's LFO runs ahead of channel 0's (the slot's lfoPhase of -1..1
        arrives as -1.57..1.57). */
    void setStereoPhase (float offsetRadians);
    /** 0..1, see ToneStage. */
    void setTone (float tone);

    float getRate() const noexcept { return rate; }
    float getDepth() const noexcept { return depth; }
    float getFeedback() const noexcept { return feedback; }
    float getStereoPhase() const noexcept { return stereoPhase; }
    float getPhase() const noexcept { return phase; }

    /** The coefficient a of the all-pass (a + z^-1) / (1 + a z^-1) whose phase turns by a
        quarter cycle at frequencyHz, for the given sample rate. */
    static float allPassCoefficient (double frequencyHz, double sampleRate) noexcept;

    /** The swept stages' frequency for an LFO value of 0..1, limited to 0.45 x the sample rate. */
    float sweptFrequency (float lfoValue) const noexcept;

private:
    static constexpr int numStages = 10;
    static constexpr int maximumRunLength = 64;

    /** One all-pass memory per stage, for each channel. */
    using ChainState = std::array<std::array<float, maxChannels>, numStages>;

    /** The swept stages' coefficient for every sample of a run, per channel. */
    using CoefficientRun = std::array<std::array<float, maximumRunLength>, maxChannels>;

    void sweepCoefficients (const std::array<float, maximumRunLength>& lfoPhases, int length,
                            CoefficientRun& coefficients, int channels) const noexcept;
    template <int channels>
    void runChain (float* const* samples, int start, int length, const CoefficientRun& coefficients) noexcept;
    void clearChainIfNonFinite() noexcept;

    float stereoPhase = 0.0f;
    float rate = 0.5f;
    float depth = 0.5f;
    float feedback = 0.0f;
    float phase = 0.0f;
    ToneStage toneStage;
    float fixedCoefficient = 0.0f;
    ChainState chainState{};
    std::array<float, maxChannels> lastOutput{};
    int chainChannels = maxChannels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhasorEffect)
};
