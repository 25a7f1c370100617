#pragma once

#include "BaseEffect.h"
#include "dsp/Lfo.h"

/** Moves the level of every channel with an LFO of five shapes.

    The gain swings between 0.5 - depth / 2 and 0.5 + depth / 2, so at depth 0 the signal is
    simply halved (-6 dB) and at depth 1 it swings between silence and full level.
*/
class TremoloEffect final : public BaseEffect
{
public:
    TremoloEffect() = default;

    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override { lfo.reset(); }
    juce::String getName() const override { return "Tremolo"; }

    /** LFO frequency in Hz, limited to 0.1 to 20. */
    void setRate (float newRate) noexcept;
    /** Modulation depth, limited to 0 to 1. */
    void setDepth (float newDepth) noexcept;
    /** LFO shape, limited to 0 to 4: Sine, Triangle, Square, SawUP, SawDown. */
    void setWaveform (int newWaveform) noexcept;
    /** Restarts the LFO of every channel at phase 0. */
    void resetPhase() noexcept { lfo.reset(); }

private:
    float rate = 5.0f;
    float depth = 0.5f;
    int waveform = 0;

    LfoPhases<maxChannels> lfo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TremoloEffect)
};
