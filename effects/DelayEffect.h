#pragma once

#include "BaseEffect.h"
#include "dsp/ToneStage.h"

#include <array>
#include <memory>

/** An echo with feedback whose time glides toward the set value, so moving the time bends the
    pitch of the echoes instead of jumping. The line is fed (input + previous echo) x feedback;
    the echoes are mixed with the input and pass the tone stage. */
class DelayEffect final : public BaseEffect
{
public:
    DelayEffect();

    /** Builds a five-second line per channel (allocates) and starts from silence. Like a fresh
        start, it also zeroes time, feedback and mix until the setters run again. */
    void prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** Empties the line and the tone filters; the glide keeps its position. */
    void reset() override;
    juce::String getName() const override { return "Delay"; }

    void setTone (float tone) { toneStage.setTone (tone); }
    /** Milliseconds, limited to 1..2000. */
    void setDelayTime (float milliseconds);
    /** Limited to 0..0.95. */
    void setFeedback (float newFeedback);
    /** Share of the echoes in the output, limited to 0..1. */
    void setMix (float newMix);

    float getDelayTime() const noexcept { return delayTime; }
    float getFeedback() const noexcept { return feedback; }
    float getMix() const noexcept { return mix; }

private:
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    void clearEchoes() noexcept;

    float delayTime = 250.0f;
    float feedback = 0.3f;
    float mix = 0.3f;
    ToneStage toneStage;
    std::array<float, maxChannels> lastOutput {};
    float currentDelayTime = 0.0f;
    std::unique_ptr<Line> delayLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayEffect)
};
