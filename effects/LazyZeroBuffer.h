#pragma once

#include <juce_core/juce_core.h>

/** Multi-channel sample storage that starts all zero and costs resident memory only where it
    has been written.

    The storage is one zero-filled block from calloc: for blocks this large the system hands out
    untouched zero pages and commits each page on its first write, so a long recording buffer
    that is mostly unused stays cheap. allocate() runs on the message thread; reads and writes
    are plain array accesses.
*/
class LazyZeroBuffer final
{
public:
    LazyZeroBuffer() = default;

    /** Replaces the storage with numChannels zeroed channels of numSamples samples. Returns
        false, leaving the buffer empty, when the memory cannot be had or the size is unusable. */
    bool allocate (int numChannels, juce::int64 numSamples);

    /** Frees the storage; the buffer is then empty. */
    void release() noexcept;

    int getNumChannels() const noexcept { return channels; }
    int getNumSamples() const noexcept { return samples; }

    float* getWritePointer (int channel) noexcept { return data.get() + (size_t) channel * (size_t) samples; }
    const float* getReadPointer (int channel) const noexcept { return data.get() + (size_t) channel * (size_t) samples; }

private:
    juce::HeapBlock<float> data;
    int channels = 0;
    int samples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LazyZeroBuffer)
};
