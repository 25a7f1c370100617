#pragma once

#include "BaseEffect.h"
#include "LazyZeroBuffer.h"

/** Records its input without pause into a 360-second circular buffer while the host plays,
    and replays a short loop out of it.

    Every triggerInterval samples (a trigger) a new loop begins at the sample arriving at that
    moment; until the next trigger the output repeats the first repeatLength samples recorded
    from there, forwards, or backwards into the material before the trigger. Each interval fades
    in over its first 128 samples and out over its last 127, and the end of every pass through
    the loop is crossfaded with the material one loop length earlier. While the transport is
    stopped the effect passes audio through and records nothing.

    The record buffer is reserved in prepare() but costs memory only as it is recorded into;
    when it cannot be reserved at all, the effect passes audio through.
*/
class RepeaterEffect final : public BaseEffect
{
public:
    RepeaterEffect() = default;

    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    /** Restarts the interval and the loop; the recording and the loop start stay. */
    void reset() override;
    juce::String getName() const override { return "Repeater"; }

    /** Told by the engine in every block whether the host's transport plays. A start
        restarts the recording and the loop at the beginning of the record buffer. */
    void setPlaying (bool playing) noexcept;
    void setReverse (bool shouldReverse) noexcept { reverse = shouldReverse; }
    /** Stores the repeat count and sets the loop length to the current interval divided by it. */
    void setRepeatNum (float count) noexcept;
    /** Samples from one trigger to the next, at least 1. */
    void setTriggerInterval (int samples) noexcept { triggerInterval = juce::jmax (1, samples); }
    /** Loop length in samples, at least 1. */
    void setRepeatLength (int samples) noexcept { repeatLength = juce::jmax (1, samples); }
    /** Length in beats of the note unit that sets the loop length in the tempo-synced type. */
    void setNoteDivision (float beats) noexcept { noteDivision = beats; }

    /** False when the last prepare() could not reserve the record buffer. */
    bool hasRecordBuffer() const noexcept { return recordBuffer.getNumChannels() > 0; }

    static constexpr double recordSeconds = 360.0;
    static constexpr int fadeLength = 128;

    // Read by the engine's parameter push (the sample rate of the last prepare() included);
    // change them only through the setters above.
    using BaseEffect::sampleRate;
    bool isPlaying = false;
    float noteDivision = 1.0f;
    bool reverse = false;
    int triggerInterval = 1;
    float repeatNum = 0.0f;
    int repeatLength = 1;

private:
    void record (const float* const* samples, int channels, int sample) noexcept;
    float replay (int channel, juce::int64 position, juce::int64 crossfadePartner,
                  float crossfadeWeight) const noexcept;
    juce::int64 wrapToRecord (juce::int64 position) const noexcept;

    int readStart = 0;
    int writePosition = 0;
    int triggerCounter = 0;
    int loopPosition = 0;
    float fadeGain = 0.0f;
    LazyZeroBuffer recordBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepeaterEffect)
};
