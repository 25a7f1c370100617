#include "LazyZeroBuffer.h"

bool LazyZeroBuffer::allocate (int numChannels, juce::int64 numSamples)
{
    // The old block goes first so that two large blocks never exist at once.
    release();

    if (numChannels < 1 || numSamples < 1 || numSamples > std::numeric_limits<int>::max())
        return false;

    data.calloc ((size_t) numChannels * (size_t) numSamples);

    if (data == nullptr)
        return false;

    channels = numChannels;
    samples = (int) numSamples;
    return true;
}

void LazyZeroBuffer::release() noexcept
{
    data.free();
    channels = 0;
    samples = 0;
}
