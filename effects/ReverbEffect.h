#pragma once

#include "BaseEffect.h"
#include "dsp/ReverbNetwork.h"
#include "dsp/ToneStage.h"

/** Room reverb followed by the tone stage. The reverb mixes its wet and dry levels itself, so
    the output replaces the input; it is always fully wide and never frozen.

    A one-channel block gets the mono reverb, a two-channel block the stereo reverb; a block of
    any other width gets only the tone stage.
*/
class ReverbEffect final : public BaseEffect
{
public:
    ReverbEffect();

    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** Clears the reverb's tail; the tone stage and the settings are kept. */
    void reset() override;
    juce::String getName() const override { return "Reverb"; }

    /** Each level is limited to 0..1; every call re-applies the whole set to the reverb. */
    void setRoomSize (float newRoomSize);
    void setDamping (float newDamping);
    void setWetLevel (float newWetLevel);
    void setDryLevel (float newDryLevel);

    /** 0..1, see ToneStage. */
    void setTone (float tone);

    const juce::Reverb::Parameters& getReverbParameters() const noexcept { return reverbParameters; }

private:
    void setLevel (float juce::Reverb::Parameters::*level, float value);

    ReverbNetwork reverb;
    juce::Reverb::Parameters reverbParameters = makeInitialParameters();
    ToneStage toneStage;

    static juce::Reverb::Parameters makeInitialParameters();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbEffect)
};
