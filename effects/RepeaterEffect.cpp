#include "RepeaterEffect.h"

#include <algorithm>

namespace
{
/** The whole repeats a count asks for: at least one, whatever the count holds. */
int wholeRepeats (float count) noexcept
{
    return count >= 1.0f ? (int) juce::jmin (count, 1.0e9f) : 1;
}

/** count + 1 wrapped into 0..period - 1, dividing only when the count is not already below the period. */
int nextCount (int count, int period) noexcept
{
    const auto next = count + 1;
    return next < period ? next : next % period;
}

/** Where a read lands when the recording there is no longer kept: it hears silence. */
constexpr juce::int64 unkept = -1;

constexpr double commitAheadSeconds = 1.0;

juce::uint64 packRecordState (int writePosition, int keptSamples) noexcept
{
    return ((juce::uint64) (juce::uint32) writePosition << 32) | (juce::uint32) keptSamples;
}

int writePositionOf (juce::uint64 state) noexcept
{
    return (int) (state >> 32);
}

int keptSamplesOf (juce::uint64 state) noexcept
{
    return (int) (state & 0xffffffffu);
}
} // namespace

RepeaterEffect::~RepeaterEffect()
{
    trimThread->removeClient (*this);
}

void RepeaterEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    // The trim thread must not look at the record buffer while it is replaced.
    trimThread->removeClient (*this);

    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = newNumChannels;

    const auto length = newSampleRate > 0.0 && newSampleRate * recordSeconds < (double) std::numeric_limits<int>::max()
                            ? (juce::int64) (newSampleRate * recordSeconds)
                            : juce::int64{ 0 };
    {
        const juce::ScopedLock lock (trimLock);
        recordBuffer.allocate (juce::jlimit (0, maxChannels, newNumChannels), length);
        givenBackUntil = committedFrom = 0;
    }

    repeatLength = juce::jmax (1, triggerInterval / wholeRepeats (repeatNum));
    readStart = writePosition = triggerCounter = loopPosition = 0;
    keptSamples = 0;
    publishRecordState();

    if (placed)
        commitNextTake();

    updateTrimClient();
}

void RepeaterEffect::setPlaced (bool isPlaced)
{
    if (isPlaced && ! placed)
        commitNextTake();

    placed = isPlaced;
    updateTrimClient();
}

void RepeaterEffect::commitNextTake()
{
    // The thread's rounds commit only once recording has moved on, and one may come an idle
    // interval after a take begins; a second committed from where the next take records covers that.
    const juce::ScopedLock lock (trimLock);

    if (hasRecordBuffer())
        commitAheadOf (writePositionOf (recordState.load (std::memory_order_acquire)));
}

void RepeaterEffect::updateTrimClient()
{
    if (placed && hasRecordBuffer())
        trimThread->addClient (*this);
    else
        trimThread->removeClient (*this);
}

void RepeaterEffect::reset()
{
    triggerCounter = 0;
    loopPosition = 0;
}

void RepeaterEffect::setPlaying (bool playing) noexcept
{
    // A new take records on from where the last one stopped, so that the memory given back always
    // lies ahead of the write position; nothing recorded before the start is kept, as a loop
    // reading back past the start of a take hears silence.
    if (playing && ! isPlaying)
    {
        readStart = writePosition;
        triggerCounter = loopPosition = 0;
        keptSamples = 0;
    }

    isPlaying = playing;
}

void RepeaterEffect::setRepeatNum (float count) noexcept
{
    repeatNum = count;
    repeatLength = juce::jmax (1, triggerInterval / wholeRepeats (count));
}

juce::int64 RepeaterEffect::wrapToRecord (juce::int64 position) const noexcept
{
    const auto length = (juce::int64) recordBuffer.getNumSamples();

    // Nearly every position is already inside the record: skip the division for those.
    if (position >= 0 && position < length)
        return position;

    const auto wrapped = position % length;
    return wrapped < 0 ? wrapped + length : wrapped;
}

int RepeaterEffect::reachBehindWritePosition (int length) const noexcept
{
    const auto recordLength = (juce::int64) recordBuffer.getNumSamples();
    const auto loopStartBehind = ((juce::int64) writePosition - readStart + recordLength) % recordLength;

    // A backwards loop reads up to a loop length before its start (further in the first sample
    // after the loop was shortened), and its crossfade partner another loop length before that.
    // A fade length at the least keeps every forward crossfade exact when the loop grows.
    const auto reach = loopStartBehind + juce::jmax (length - 1, loopPosition) + juce::jmax (length, fadeLength);
    return (int) juce::jmin (reach, recordLength);
}

float RepeaterEffect::replay (const float* recorded, juce::int64 position, juce::int64 crossfadePartner,
                              float crossfadeWeight) noexcept
{
    const auto sample = position != unkept ? recorded[position] : 0.0f;

    // Below 1 only in the closing crossfade of a pass.
    if (crossfadeWeight >= 1.0f)
        return sample;

    const auto partner = crossfadePartner != unkept ? recorded[crossfadePartner] : 0.0f;
    return crossfadeWeight * sample + (1.0f - crossfadeWeight) * partner;
}

void RepeaterEffect::process (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();

    if (! enabled || ! isPlaying || numSamples <= 0 || ! hasRecordBuffer())
        return;

    const auto channels = channelsToProcess (buffer, recordBuffer.getNumChannels());
    const auto length = juce::jmax (1, repeatLength);
    const auto interval = juce::jmax (1, triggerInterval);
    const auto direction = reverse ? -1 : 1;
    const auto recordLength = recordBuffer.getNumSamples();
    auto* const* samples = buffer.getArrayOfWritePointers();

    float* recorded[maxChannels] = {};
    for (int channel = 0; channel < channels; ++channel)
        recorded[channel] = recordBuffer.getWritePointer (channel);

    // Nothing this block reads lies further behind the write position than this, so the recording
    // beyond it is given up. Less than that is kept only after a start or when the loop grew
    // longer; then each read is checked and what is no longer kept sounds silent.
    const auto reach = reachBehindWritePosition (length);
    const auto everyReadKept = keptSamples >= reach;
    const auto keptBefore = (juce::int64) juce::jmin (keptSamples, reach);
    // Recording a stretch before replaying it hears the same unless a read reaches a whole record back.
    const auto stretchesAllowed = everyReadKept && (juce::int64) reach + numSamples < recordLength;

    // Working copies the compiler can keep in registers: the members might alias the audio.
    auto write = writePosition;
    auto start = readStart;
    auto counter = triggerCounter;
    auto inLoop = loopPosition;
    auto gain = fadeGain;

    // A read position wrapped into the record, or unkept where the recording is no longer kept
    // once sample i has been recorded.
    const auto keptRead = [&] (juce::int64 position, int i)
    {
        const auto wrapped = wrapToRecord (position);

        if (everyReadKept)
            return wrapped;

        auto behind = (juce::int64) write - 1 - wrapped;

        if (behind < 0)
            behind += recordLength;

        return behind < keptBefore + i + 1 ? wrapped : unkept;
    };

    // Away from the fades, the crossfade and the ends of the record, the loop plays the recording
    // at full gain: each sample is a plain copy. The samples from i on that are such a stretch:
    const auto steadyStretch = [&] (int i)
    {
        if (! stretchesAllowed || gain != 1.0f || counter < fadeLength)
            return 0;

        const auto first = (juce::int64) start + direction * (juce::int64) inLoop;
        const auto readRoom = reverse ? first + 1 : recordLength - first;
        const auto stretch =
            std::min ({ (juce::int64) numSamples - i, (juce::int64) interval - fadeLength + 1 - counter,
                        (juce::int64) length - fadeLength + 1 - inLoop, (juce::int64) recordLength - write, readRoom });
        return (int) juce::jmax (juce::int64{ 0 }, stretch);
    };

    // Each sample is recorded just before it is replayed. Every read position lies at or before
    // the sample being recorded, so this hears exactly what recording the whole block first would.
    for (int i = 0; i < numSamples;)
    {
        if (const auto stretch = steadyStretch (i); stretch > 0)
        {
            const auto first = start + direction * inLoop;

            for (int channel = 0; channel < channels; ++channel)
            {
                std::copy_n (samples[channel] + i, stretch, recorded[channel] + write);

                if (reverse)
                    std::reverse_copy (recorded[channel] + first - stretch + 1, recorded[channel] + first + 1,
                                       samples[channel] + i);
                else
                    std::copy_n (recorded[channel] + first, stretch, samples[channel] + i);
            }

            if ((write += stretch) == recordLength)
                write = 0;

            counter += stretch;
            inLoop += stretch;
            i += stretch;
            continue;
        }

        for (int channel = 0; channel < channels; ++channel)
            recorded[channel][write] = samples[channel][i];

        if (++write == recordLength)
            write = 0;

        if (counter < fadeLength)
            gain = juce::jmin (1.0f, gain + 1.0f / (float) fadeLength);

        if (interval - counter < fadeLength)
            gain = juce::jmax (0.0f, gain - 1.0f / (float) fadeLength);

        const auto readPosition = (juce::int64) start + direction * (juce::int64) inLoop;
        const auto position = keptRead (readPosition, i);
        auto partner = unkept;
        auto weight = 1.0f;

        // The last stretch of each pass blends into the material one loop length earlier, so
        // the jump back to the loop start is continuous.
        if (inLoop > length - fadeLength)
        {
            weight = juce::jlimit (0.0f, 1.0f, (float) (length - inLoop) / (float) fadeLength);
            partner = keptRead (readPosition - length, i);
        }

        for (int channel = 0; channel < channels; ++channel)
            samples[channel][i] = gain * replay (recorded[channel], position, partner, weight);

        inLoop = nextCount (inLoop, length);
        counter = nextCount (counter, interval);

        if (counter == 0)
        {
            start = (int) wrapToRecord ((juce::int64) start + interval);
            gain = 0.0f;
            inLoop = 0;
        }

        ++i;
    }

    writePosition = write;
    readStart = start;
    triggerCounter = counter;
    loopPosition = inLoop;
    fadeGain = gain;
    keptSamples = (int) juce::jmin (keptBefore + numSamples, (juce::int64) recordLength);
    publishRecordState();
}

void RepeaterEffect::publishRecordState() noexcept
{
    recordState.store (packRecordState (writePosition, keptSamples), std::memory_order_release);
}

bool RepeaterEffect::trimMemory()
{
    const auto recording = commitMemoryAhead();
    giveBackUnkeptMemory();
    return recording;
}

bool RepeaterEffect::commitMemoryAhead()
{
    const juce::ScopedLock lock (trimLock);
    const auto write = writePositionOf (recordState.load (std::memory_order_acquire));

    // A Repeater that records nothing (not placed, or the transport stopped) commits nothing more.
    if (! hasRecordBuffer() || write == committedFrom)
        return false;

    commitAheadOf (write);
    return true;
}

void RepeaterEffect::commitAheadOf (int write)
{
    const auto recordLength = recordBuffer.getNumSamples();
    committedFrom = write;

    // Well clear of the pages given back, which lie half the record ahead.
    const auto end = write + (juce::int64) juce::jmin (sampleRate * commitAheadSeconds, recordLength / 4.0);
    recordBuffer.commit (write, (int) juce::jmin (end, (juce::int64) recordLength));

    if (end > recordLength)
        recordBuffer.commit (0, (int) (end - recordLength));
}

void RepeaterEffect::giveBackUnkeptMemory()
{
    const juce::ScopedLock lock (trimLock);
    const auto recordLength = recordBuffer.getNumSamples();

    if (recordLength == 0)
        return;

    // From the write position on, around the record, lie the samples no longer kept, up to the
    // oldest kept one. Only those at least half the record ahead of the write position go back:
    // recording reaches them no sooner than half the record's length of audio later.
    const auto state = recordState.load (std::memory_order_acquire);
    const auto write = writePositionOf (state);
    const auto nearest = recordLength / 2;
    const auto farthest = recordLength - keptSamplesOf (state);

    if (farthest <= nearest)
        return;

    // Continue where the last call stopped, unless recording has passed that point since. Ending
    // at the write position itself means a whole record ahead of it.
    auto from = (givenBackUntil - write + recordLength) % recordLength;

    if (from == 0)
        from = recordLength;

    if (from < nearest || from > farthest)
        from = nearest;

    // Recording moves on meanwhile; give up should it ever come within a quarter record of the range.
    const auto discard = [this, write, recordLength] (int start, int end)
    {
        const auto moved =
            (writePositionOf (recordState.load (std::memory_order_acquire)) - write + recordLength) % recordLength;
        return moved < recordLength / 4 ? recordBuffer.discard (start, end) : start;
    };

    const auto start = (int) (((juce::int64) write + from) % recordLength);
    const auto end = (juce::int64) start + (farthest - from);

    if (end <= recordLength)
    {
        givenBackUntil = discard (start, (int) end) % recordLength;
    }
    else
    {
        const auto firstPartEnd = discard (start, recordLength);
        givenBackUntil = firstPartEnd == recordLength ? discard (0, (int) (end - recordLength)) : firstPartEnd;
    }
}
