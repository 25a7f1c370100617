#pragma once

#include "BaseEffect.h"
#include "FilterEffect.h"
#include "dsp/ToneStage.h"

#include <memory>

/** Bit crushing and sample-rate reduction. The input runs through a resonant low-pass cascade of
    its own, every sample is truncated toward zero to a grid of 2^-bitDepth, runs of samples are
    held at the first of the run (runs restart with every block), and the tone stage filters the
    result. The output replaces the input completely. */
class DecimaterEffect final : public BaseEffect
{
public:
    DecimaterEffect();

    void prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** Nothing to clear: the quantiser and the hold keep no state between blocks. */
    void reset() override {}
    juce::String getName() const override { return "Decimater"; }

    /** Bits of resolution, limited to 1..16; fractions allowed. */
    void setBitDepth (float newBitDepth);
    /** 0.01..1: holds runs of rateReduction x 30 + 1 samples (1 to 31). */
    void setRateReduction (float newRateReduction);
    /** Accepted for the slot's mix parameter; the output is always fully processed. */
    void setMix (float) {}
    void setCutoffFrequency (float frequencyHz) { innerFilter->setCutoffFrequency (frequencyHz); }
    void setResonance (float resonance) { innerFilter->setResonance (resonance); }
    void setTone (float tone) { toneStage.setTone (tone); }

    float getBitDepth() const noexcept { return bitDepth; }
    float getRateReduction() const noexcept { return rateReduction; }

private:
    float bitDepth = 16.0f;
    float rateReduction = 1.0f;
    std::unique_ptr<FilterEffect> innerFilter;
    ToneStage toneStage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecimaterEffect)
};
