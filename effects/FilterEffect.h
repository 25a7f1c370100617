#pragma once

#include "BaseEffect.h"

#include <array>

/** A resonant filter with two faces.

    As the Filter effect it runs a state-variable filter whose response follows the type
    (1 high-pass, 2 band-pass, anything else low-pass). As the input filter that Distortion and
    Decimater own, it runs a four-stage one-pole low-pass cascade in double precision with
    resonance fed back into the first stage; those owners switch cascadeMode on in their prepare().
*/
class FilterEffect final : public BaseEffect
{
public:
    FilterEffect();

    void prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** Clears the state-variable filter; the cascade keeps its stages. */
    void reset() override;
    juce::String getName() const override { return "Filter"; }

    /** Cutoff in Hz, limited to 20..20000 (and to 0.45 x the sample rate for the state-variable filter). */
    void setCutoffFrequency (float frequencyHz);
    /** Resonance, limited to 0.1..20 for the state-variable filter. */
    void setResonance (float newResonance);
    /** 0 low-pass, 1 high-pass, 2 band-pass, 3 "Notch"; every value but 1 and 2 sounds as low-pass. */
    void setFilterType (int newFilterType);

    float getCutoffFrequency() const noexcept { return cutoffFrequency; }
    float getResonance() const noexcept { return resonance; }
    int getFilterType() const noexcept { return filterType; }

    /** The coefficients and running state of one channel of the cascade. */
    struct CascadeChannel
    {
        double cutoffNorm = 0.99;
        double resonanceNorm = 0.3;
        double feedback = 30.3;
        std::array<double, 4> stages {};
    };

    const CascadeChannel& getCascadeChannel (int channel) const noexcept { return cascade[(size_t) channel]; }

    /** False: state-variable filter. True: low-pass cascade, set once by an owning effect. */
    bool cascadeMode = false;

private:
    void updateCascadeFeedback() noexcept;
    void updateStateVariableFilter() noexcept;
    void processStateVariable (juce::AudioBuffer<float>& buffer, int channels) noexcept;
    void processCascade (juce::AudioBuffer<float>& buffer, int channels) noexcept;
    template <int channels>
    void runCascades (float* const* samples, int numSamples) noexcept;

    float cutoffFrequency = 1000.0f;
    float resonance = 0.7f;
    int filterType = 0;
    juce::dsp::StateVariableTPTFilter<float> svf;
    std::array<CascadeChannel, maxChannels> cascade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterEffect)
};
