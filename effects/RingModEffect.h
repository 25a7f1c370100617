#pragma once

#include "BaseEffect.h"

/** A ring modulator: multiplies channels 0 and 1 by one carrier (sine, triangle, square or
    rising sawtooth) scaled by the square of the depth. The output holds no dry signal.
    A mono block is modulated on its one channel. */
class RingModEffect final : public BaseEffect
{
public:
    RingModEffect() = default;

    /** Records the sample rate; the carrier runs on without restarting. */
    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override {}
    juce::String getName() const override { return "RingMod"; }

    /** Carrier frequency in Hz, stored as given. */
    void setFrequency (float newFrequency) noexcept { frequency = newFrequency; }
    /** Depth, stored as given; the carrier is scaled by its square. */
    void setDepth (float newDepth) noexcept { depth = newDepth; }
    /** Carrier shape, limited to 0 to 3: sine, triangle, square, rising sawtooth. */
    void setWaveform (int newWaveform) noexcept { waveform = juce::jlimit (0, 3, newWaveform); }

private:
    int waveform = 0;
    float frequency = 0.0f;
    float depth = 1.0f;
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingModEffect)
};
