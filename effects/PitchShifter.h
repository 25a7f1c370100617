#pragma once

#include "BaseEffect.h"

#include <array>
#include <vector>

/** Transposes its input with two read taps sweeping a one-second ring buffer.

    Each tap's delay sweeps a 100 ms window at a speed set by the shift and jumps back at the
    end of every sweep; a half-sine window fades each tap out around its jump, and the two taps,
    half a sweep apart, sum to constant power. The output is the shifted signal only.

    The shift is the engine's value: the pitch ratio is 1 - shift / 10 (so -10 is an octave up,
    5 an octave down), and a shift of exactly 0 passes the input through sample for sample.
*/
class PitchShifterEffect final : public BaseEffect
{
public:
    PitchShifterEffect() = default;

    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override {}
    juce::String getName() const override { return "PitchShifter"; }

    /** Stores the shift as given; a value that is not finite counts as 0 (pass through). */
    void setShift (float newShift) noexcept;

private:
    void stepTap (double& phase, float increment, double& gain, double& readPosition) const noexcept;
    float readRing (int channel, double position) const noexcept;

    float shift = 1.0f;
    std::array<std::vector<float>, maxChannels> ringBuffers;
    int ringLength = 0;
    int writePosition = 0;
    std::array<double, 2> tapPhases{0.0, 0.5}; // each tap's place in its sweep, in cycles

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShifterEffect)
};
