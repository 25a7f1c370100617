#pragma once

#include "BaseEffect.h"
#include "FilterEffect.h"
#include "dsp/ToneStage.h"

#include <memory>

/** Drive and waveshaping. The input first runs through a resonant low-pass cascade of its own;
    that filtered signal is kept as the dry signal, driven, bent by one of twelve curves (the
    order of distChoicesStr), cleared of non-finite samples, toned, and mixed with the dry signal. */
class DistortionEffect final : public BaseEffect
{
public:
    DistortionEffect();

    void prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** Clears the tone filters; the input filter and the settings stay. */
    void reset() override;
    juce::String getName() const override { return "Distortion"; }

    /** Drive 0..1; the shaping works with 100 x the value. */
    void setDrive (float drive);
    void setCutoffFrequency (float frequencyHz);
    void setResonance (float resonance);
    /** Share of the shaped signal in the output, 0..1, stored as given. */
    void setMix (float newMix);
    /** Curve 0..11; any other value drives without a curve. */
    void setMode (int newMode);
    void setTone (float tone) { toneStage.setTone (tone); }

    /** One sample after the drive gain and the curve of a mode, before the tone stage and the mix. */
    static float shapeSample (int mode, float driveAmount, float x) noexcept;

private:
    void processChunk (juce::AudioBuffer<float>& chunk);

    int mode = 0;
    float driveAmount = 50.0f;
    float mix = 1.0f;
    ToneStage toneStage;
    juce::AudioBuffer<float> dryBuffer;
    std::unique_ptr<FilterEffect> innerFilter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistortionEffect)
};
