#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/** The interface through which the engine prepares and runs every effect.

    prepare() runs on the message thread while no block is processed; process() and the
    setters of each effect run on the audio thread (or under the processor's lock) and never
    allocate. process() works in place on the channels that both the buffer and the last
    prepare() have.
*/
class BaseEffect
{
public:
    virtual ~BaseEffect() = default;

    virtual void prepare (double sampleRate, int samplesPerBlock, int numChannels) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;
    virtual void reset() = 0;
    virtual juce::String getName() const = 0;

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool getEnabled() const noexcept { return enabled; }

    /** Every effect is prepared for at most this many channels. */
    static constexpr int maxChannels = 2;

protected:
    /** The channels a block may touch: those of the buffer that the last prepare() sized state for. */
    int channelsToProcess (const juce::AudioBuffer<float>& buffer, int preparedChannels) const noexcept
    {
        return juce::jmin (buffer.getNumChannels(), preparedChannels);
    }

    bool enabled = true;
    double sampleRate = 44100.0;
    int samplesPerBlock = 512;
    int numChannels = 2;
};
