#include "RepeaterEffect.h"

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
} // namespace

void RepeaterEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = newNumChannels;

    const auto length = newSampleRate > 0.0 && newSampleRate * recordSeconds < (double) std::numeric_limits<int>::max()
                            ? (juce::int64) (newSampleRate * recordSeconds)
                            : juce::int64 { 0 };
    recordBuffer.allocate (juce::jlimit (0, maxChannels, newNumChannels), length);

    repeatLength = juce::jmax (1, triggerInterval / wholeRepeats (repeatNum));
    readStart = writePosition = triggerCounter = loopPosition = 0;
}

void RepeaterEffect::reset()
{
    triggerCounter = 0;
    loopPosition = 0;
}

void RepeaterEffect::setPlaying (bool playing) noexcept
{
    if (playing && ! isPlaying)
        readStart = writePosition = triggerCounter = loopPosition = 0;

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

void RepeaterEffect::record (const float* const* samples, int channels, int sample) noexcept
{
    for (int channel = 0; channel < channels; ++channel)
        recordBuffer.getWritePointer (channel)[writePosition] = samples[channel][sample];

    if (++writePosition == recordBuffer.getNumSamples())
        writePosition = 0;
}

float RepeaterEffect::replay (int channel, juce::int64 position, juce::int64 crossfadePartner,
                              float crossfadeWeight) const noexcept
{
    const auto* recorded = recordBuffer.getReadPointer (channel);
    const auto sample = recorded[position];

    if (crossfadePartner < 0)
        return fadeGain * sample;

    return fadeGain * (crossfadeWeight * sample + (1.0f - crossfadeWeight) * recorded[crossfadePartner]);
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
    auto* const* samples = buffer.getArrayOfWritePointers();

    // Each sample is recorded just before it is replayed. Every read position lies at or before
    // the sample being recorded, so this hears exactly what recording the whole block first would.
    for (int i = 0; i < numSamples; ++i)
    {
        record (samples, channels, i);

        if (triggerCounter < fadeLength)
            fadeGain = juce::jmin (1.0f, fadeGain + 1.0f / (float) fadeLength);

        if (interval - triggerCounter < fadeLength)
            fadeGain = juce::jmax (0.0f, fadeGain - 1.0f / (float) fadeLength);

        const auto readPosition = (juce::int64) readStart + direction * (juce::int64) loopPosition;
        const auto position = wrapToRecord (readPosition);
        auto partner = juce::int64 { -1 };
        auto weight = 1.0f;

        // The last stretch of each pass blends into the material one loop length earlier, so
        // the jump back to the loop start is continuous.
        if (loopPosition > length - fadeLength)
        {
            weight = juce::jlimit (0.0f, 1.0f, (float) (length - loopPosition) / (float) fadeLength);
            partner = wrapToRecord (readPosition - length);
        }

        for (int channel = 0; channel < channels; ++channel)
            samples[channel][i] = replay (channel, position, partner, weight);

        loopPosition = nextCount (loopPosition, length);
        triggerCounter = nextCount (triggerCounter, interval);

        if (triggerCounter == 0)
        {
            readStart = (int) wrapToRecord ((juce::int64) readStart + interval);
            fadeGain = 0.0f;
            loopPosition = 0;
        }
    }
}
