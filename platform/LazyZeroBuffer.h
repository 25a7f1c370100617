#pragma once

#include <juce_core/juce_core.h>

/** Linux only (anonymous mmap and madvise).

    Multi-channel sample storage that starts all zero and costs resident memory only where it
    has been written since it was allocated or last discarded.

    The storage is one anonymous memory mapping: the system hands out untouched zero pages and
    commits each page on its first write, so a long recording buffer that is mostly unused stays
    cheap, discard() gives pages back, and commit() commits them ahead of their first write. Each
    channel starts on a page boundary. The mapping never takes huge pages, which would make a
    first write fault in 2 MB at once. allocate() and release() run on the message thread,
    discard() and commit() on any thread but the audio thread; reads and writes are plain array
    accesses.
*/
class LazyZeroBuffer final
{
public:
    LazyZeroBuffer() = default;
    ~LazyZeroBuffer();

    /** Replaces the storage with numChannels zeroed channels of numSamples samples. Returns
        false, leaving the buffer empty, when the memory cannot be had or the size is unusable. */
    bool allocate (int numChannels, juce::int64 numSamples);

    /** Frees the storage; the buffer is then empty. */
    void release() noexcept;

    /** Gives the memory of samples startSample to endSample - 1 of every channel back to the
        system, as far as they fill whole pages; those pages read as zero afterwards. Nothing may
        read or write the range meanwhile. Returns where the pages given back end: endSample when
        it is the buffer's end, else the start of endSample's page (startSample at the least), so
        that a caller can continue from there. */
    int discard (int startSample, int endSample) noexcept;

    /** Commits the pages that hold samples startSample to endSample - 1 of every channel without
        changing what they hold, so that writing there later costs no page fault. Safe while
        another thread reads or writes the range, but not while another thread commits. */
    void commit (int startSample, int endSample) noexcept;

    /** Makes commit() write to each page itself from now on, as it does by itself where the
        system cannot commit pages ahead (before Linux 5.14). For tests of that path. */
    void commitByTouchingPages() noexcept { committingByTouch = true; }

    int getNumChannels() const noexcept { return channels; }
    int getNumSamples() const noexcept { return samples; }

    float* getWritePointer (int channel) noexcept { return data + (size_t) channel * stride; }
    const float* getReadPointer (int channel) const noexcept { return data + (size_t) channel * stride; }

private:
    void commitPages (float* start, size_t numSamples) noexcept;

    float* data = nullptr;
    size_t stride = 0; // samples from one channel's start to the next, a whole number of pages
    int channels = 0;
    int samples = 0;
    bool committingByTouch = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LazyZeroBuffer)
};
