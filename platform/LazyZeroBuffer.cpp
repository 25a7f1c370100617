#include "LazyZeroBuffer.h"

#include <cerrno>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
size_t samplesPerPage() noexcept
{
    static const auto pageSize = (size_t) sysconf (_SC_PAGESIZE);
    return pageSize / sizeof (float);
}
} // namespace

LazyZeroBuffer::~LazyZeroBuffer()
{
    release();
}

bool LazyZeroBuffer::allocate (int numChannels, juce::int64 numSamples)
{
    // The old block goes first so that two large blocks never exist at once.
    release();

    if (numChannels < 1 || numSamples < 1 || numSamples > std::numeric_limits<int>::max())
        return false;

    const auto page = samplesPerPage();
    const auto channelStride = ((size_t) numSamples + page - 1) / page * page;
    auto* block = mmap (nullptr, (size_t) numChannels * channelStride * sizeof (float), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (block == MAP_FAILED)
        return false;

    // Where huge pages back every mapping, a first write would fault in 2 MB at once and a
    // second committed ahead would hold whole huge pages. Kernels without them refuse this; fine.
    madvise (block, (size_t) numChannels * channelStride * sizeof (float), MADV_NOHUGEPAGE);

    data = static_cast<float*> (block);
    stride = channelStride;
    channels = numChannels;
    samples = (int) numSamples;
    return true;
}

void LazyZeroBuffer::release() noexcept
{
    if (data != nullptr)
        munmap (data, (size_t) channels * stride * sizeof (float));

    data = nullptr;
    stride = 0;
    channels = 0;
    samples = 0;
}

int LazyZeroBuffer::discard (int startSample, int endSample) noexcept
{
    const auto page = samplesPerPage();
    const auto start = (size_t) juce::jlimit (0, samples, startSample);
    const auto endsBuffer = endSample >= samples;
    // A channel's last page counts as whole: the stride pads it.
    const auto end = endsBuffer ? stride : (size_t) juce::jmax (0, endSample) / page * page;
    const auto firstPage = (start + page - 1) / page * page;

    if (firstPage < end)
        for (int channel = 0; channel < channels; ++channel)
            madvise (getWritePointer (channel) + firstPage, (end - firstPage) * sizeof (float), MADV_DONTNEED);

    return endsBuffer ? samples : (int) juce::jmax (start, end);
}

void LazyZeroBuffer::commit (int startSample, int endSample) noexcept
{
    const auto page = samplesPerPage();
    const auto first = (size_t) juce::jlimit (0, samples, startSample) / page * page;
    const auto end = juce::jmin (stride, ((size_t) juce::jlimit (0, samples, endSample) + page - 1) / page * page);

    if (first < end)
        for (int channel = 0; channel < channels; ++channel)
            commitPages (getWritePointer (channel) + first, end - first);
}

void LazyZeroBuffer::commitPages (float* start, size_t numSamples) noexcept
{
   #ifdef MADV_POPULATE_WRITE
    if (! committingByTouch)
    {
        if (madvise (start, numSamples * sizeof (float), MADV_POPULATE_WRITE) == 0 || errno != EINVAL)
            return;

        committingByTouch = true; // a kernel before 5.14
    }
   #endif

    // Writing each page's first word back as it is commits the page without changing it, even
    // while another thread writes there: the exchange succeeds and stores on every processor.
    const auto page = samplesPerPage();
    for (size_t offset = 0; offset < numSamples; offset += page)
    {
        auto* word = reinterpret_cast<juce::uint32*> (start + offset);
        auto expected = __atomic_load_n (word, __ATOMIC_RELAXED);
        while (! __atomic_compare_exchange_n (word, &expected, expected, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
        {
        }
    }
}
