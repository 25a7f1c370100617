#include "effects/LazyZeroBuffer.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST (LazyZeroBuffer, DiscardGivesBackWholePagesOnlyAndTheyReadAsZero)
{
    const auto page = (int) (sysconf (_SC_PAGESIZE) / (long) sizeof (float));
    const auto length = 10 * page + 100; // the last page is partly used

    struct Case
    {
        int start, end, givenBackUntil, firstZero, endOfZeros;
    };

    for (const auto c :
         { Case{ page / 2, 3 * page + 10, 3 * page, page, 3 * page }, Case{ page, 3 * page, 3 * page, page, 3 * page },
           Case{ 7 * page + 1, length, length, 8 * page, length }, Case{ 5, 9, 5, 0, 0 },
           Case{ 2 * page + 3, 2 * page + 9, 2 * page + 3, 0, 0 } })
    {
        SCOPED_TRACE (juce::String (c.start) + " to " + juce::String (c.end));
        LazyZeroBuffer buffer;
        ASSERT_TRUE (buffer.allocate (2, length));

        for (int channel = 0; channel < 2; ++channel)
            std::fill_n (buffer.getWritePointer (channel), length, 1.0f);

        EXPECT_EQ (buffer.discard (c.start, c.end), c.givenBackUntil);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (buffer.getReadPointer (channel)[i], i >= c.firstZero && i < c.endOfZeros ? 0.0f : 1.0f)
                    << "channel " << channel << ", sample " << i;
    }
}

TEST (LazyZeroBuffer, StartsZeroAndRefusesUnusableSizes)
{
    LazyZeroBuffer buffer;
    ASSERT_TRUE (buffer.allocate (2, 100000));
    EXPECT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (buffer.getNumSamples(), 100000);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 100000; i += 997)
            ASSERT_EQ (buffer.getReadPointer (channel)[i], 0.0f);

    for (const auto& [channels, samples] :
         { std::pair<int, juce::int64>{ 0, 100 }, { 2, 0 }, { 1, (juce::int64) std::numeric_limits<int>::max() + 1 } })
    {
        EXPECT_FALSE (buffer.allocate (channels, samples));
        EXPECT_EQ (buffer.getNumChannels(), 0);
        EXPECT_EQ (buffer.getNumSamples(), 0);
    }
}
