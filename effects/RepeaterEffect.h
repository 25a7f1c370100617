#pragma once

#include "BaseEffect.h"
#include "platform/LazyZeroBuffer.h"
#include "platform/MemoryTrimThread.h"

#include <atomic>

/** Records its input without pause into a 360-second circular buffer while the host plays,
    and replays a short loop out of it.

    Every triggerInterval samples (a trigger) a new loop begins at the sample arriving at that
    moment; until the next trigger the output repeats the first repeatLength samples recorded
    from there, forwards, or backwards into the material before the trigger. Each interval fades
    in over its first 128 samples and out over its last 127, and the end of every pass through
    the loop is crossfaded with the material one loop length earlier. While the transport is
    stopped the effect passes audio through and records nothing.

    The record buffer is reserved in prepare() but costs memory only for what the loop can still
    read back: the recording is kept from the write position back to as far before the current
    loop's start as a backwards loop and its crossfade reach. Older material reads as silence (a
    backwards loop made longer may reach it). A background thread gives its memory back, and
    commits the memory of the next second ahead of the recording, so that the audio thread takes
    no page faults; the second a take begins with is committed already when the Repeater is placed
    or prepared. When the buffer cannot be reserved at all, the effect passes audio through.
*/
class RepeaterEffect final : public BaseEffect, private MemoryTrimThread::Client
{
public:
    RepeaterEffect() = default;
    ~RepeaterEffect() override;

    void prepare (double sampleRate, int samplesPerBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    /** Restarts the interval and the loop; the recording and the loop start stay. */
    void reset() override;
    juce::String getName() const override { return "Repeater"; }

    /** Told by the engine in every block whether the host's transport plays. A start restarts
        the recording and the loop; what was recorded before it reads as silence. */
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

    /** Told whether the Repeater is on the workspace. The background thread serves only placed
        Repeaters that have a record buffer, so that with none placed it does not run at all.
        Placing one commits the memory its next take records into first (as prepare() does for a
        placed one): tell it before the engine can run it. Not the audio thread, and never while
        prepare() runs on another thread. */
    void setPlaced (bool isPlaced);

    /** False when the last prepare() could not reserve the record buffer. */
    bool hasRecordBuffer() const noexcept { return recordBuffer.getNumChannels() > 0; }

    /** Samples of the recording kept behind the write position: all that the loop can read back
        with the interval and loop length it has. Audio thread. */
    int getKeptSamples() const noexcept { return keptSamples; }

    /** Gives the memory of the recording that is no longer kept back to the system. Runs on the
        background thread; any thread but the audio thread may call it. */
    void giveBackUnkeptMemory();

    /** Commits the memory that recording reaches within the next second, so that the audio
        thread records into pages that are already there. Runs with giveBackUnkeptMemory().
        Returns whether recording moved on since the last call. */
    bool commitMemoryAhead();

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
    bool trimMemory() override;

    static float replay (const float* recorded, juce::int64 position, juce::int64 crossfadePartner,
                         float crossfadeWeight) noexcept;
    juce::int64 wrapToRecord (juce::int64 position) const noexcept;
    int reachBehindWritePosition (int length) const noexcept;
    void publishRecordState() noexcept;
    /** Commits the second from where the next take starts recording, before any block can run. */
    void commitNextTake();
    /** Commits the second of the record buffer from the write position on. trimLock held, and a
        record buffer there. */
    void commitAheadOf (int write);
    /** Makes the Repeater a client of the background thread exactly while it is placed and has a
        record buffer; stopping being one also stops the thread when no client is left. */
    void updateTrimClient();

    int readStart = 0;
    int writePosition = 0;
    int triggerCounter = 0;
    int loopPosition = 0;
    float fadeGain = 0.0f;
    int keptSamples = 0;
    LazyZeroBuffer recordBuffer;

    // The write position and the kept samples as the audio thread last left them, for the trim thread.
    std::atomic<juce::uint64> recordState{ 0 };
    juce::CriticalSection trimLock;
    int givenBackUntil = 0;
    int committedFrom = 0;
    bool placed = false;
    juce::SharedResourcePointer<MemoryTrimThread> trimThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepeaterEffect)
};
