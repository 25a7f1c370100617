#pragma once

#include "BaseEffect.h"

/** Compressor with an automatic make-up gain.

    The user sets threshold, ratio, attack and release; the output is raised again by half the
    static gain reduction a full-scale signal would get, (threshold / ratio - threshold) / 2 dB,
    gliding to a new value over 20 ms whenever threshold or ratio change.
*/
class CompressorEffect final : public BaseEffect
{
public:
    CompressorEffect();

    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** Clears the level detection only; the make-up gain and any glide in progress go on. */
    void reset() override;
    juce::String getName() const override { return "Compressor"; }

    /** Decibels, limited to -60..0. */
    void setThreshold (float newThresholdDb);
    /** Limited to 1..20. */
    void setRatio (float newRatio);
    /** Milliseconds, limited to 0.1..100. */
    void setAttack (float newAttackMs);
    /** Milliseconds, limited to 10..1000. */
    void setRelease (float newReleaseMs);

    float getThreshold() const noexcept { return threshold; }
    float getRatio() const noexcept { return ratio; }
    float getAttack() const noexcept { return attack; }
    float getRelease() const noexcept { return release; }

    /** The make-up gain, in decibels, that the next sample will receive. */
    float getCurrentMakeupGainDb() const noexcept { return makeupGainDb.getCurrentValue(); }

private:
    float makeupTargetDb() const noexcept;
    void applyMakeupGain (juce::AudioBuffer<float>& buffer, int channels);

    float threshold = -12.0f;
    float ratio = 4.0f;
    float attack = 10.0f;
    float release = 100.0f;
    juce::dsp::Compressor<float> compressor;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeupGainDb{ 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorEffect)
};
