#pragma once

#include "BaseEffect.h"
#include "dsp/ToneStage.h"

/** Chorus and flanger: a delay line swept by a sine LFO, with feedback and a dry/wet mix,
    followed by the tone stage.

    Works on channels 0 and 1 and leaves any further channel alone; a one-channel block is
    processed on channel 0 only. Rate, depth, mix and feedback glide to new values; a new centre
    delay applies from the next sample.
*/
class ChorusEffect final : public BaseEffect
{
public:
    ChorusEffect();

    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** Clears the delay memory, the feedback, the LFO and the mix glide; the tone stage keeps its state. */
    void reset() override;
    juce::String getName() const override { return "Chorus"; }

    /** 0..1, see ToneStage. */
    void setTone (float tone);
    /** Hertz, limited to 0.1..10. */
    void setRate (float newRateHz);
    /** 0..1; the full value sweeps the delay by +-2/3 ms. */
    void setDepth (float newDepth);
    /** Wet share, limited to 0..1. */
    void setMix (float newMix);
    /** Milliseconds, limited to 1..100. */
    void setCentreDelay (float newDelayMs);
    /** Share of the delayed signal fed back (the parameter gives 0..1); limited to -1..1. */
    void setFeedback (float newFeedback);

private:
    ToneStage toneStage;
    juce::dsp::Chorus<float> chorus;

    // Stands in for channel 1 when a block has only channel 0, so the chorus always runs on the
    // channel count it was prepared for.
    juce::AudioBuffer<float> standInChannels;
    int chorusChannels = maxChannels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusEffect)
};
