/*
 * Tests a multi-channel float buffer kept in its own memory mapping. discard gives back only the
 * whole pages inside a sample range, and those pages then read as zero. commit makes the pages
 * holding a range resident without changing their samples. The mapping carries the no-huge-page
 * flag. allocate starts every sample at zero and refuses unusable sizes, leaving the buffer empty.
 * Sizes come from sysconf, so every case scales with the system's page size, counted in floats.
 */
#include "SanitisedBuild.h"
#include "platform/LazyZeroBuffer.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

TEST (LazyZeroBuffer, DiscardGivesBackWholePagesOnlyAndTheyReadAsZero)
{
    const auto page = (int) (sysconf (_SC_PAGESIZE) / (long) sizeof (float));
    const auto length = 10 * page + 100; // the last page is partly used

    struct Case
    {
        // start and end go to discard, and givenBackUntil is the value it must return. Samples in
        // [firstZero, endOfZeros) must read zero afterwards, and all others keep their 1.0.
        int start, end, givenBackUntil, firstZero, endOfZeros;
    };

    // First case: from page/2 to 3*page+10, only pages 1 and 2 lie wholly inside, so samples page
    // to 3*page clear and the return is 3*page. A range that ends at length also gives back the
    // partly used last page. A range holding no whole page clears nothing and returns its start.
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

        // Both channels are checked because discard applies to every channel at once.
        EXPECT_EQ (buffer.discard (c.start, c.end), c.givenBackUntil);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (buffer.getReadPointer (channel)[i], i >= c.firstZero && i < c.endOfZeros ? 0.0f : 1.0f)
                    << "channel " << channel << ", sample " << i;
    }
}

namespace
{
// Counts soft page faults of the calling thread only, so other threads' faults cannot disturb the
// comparison below.
long minorFaultsOfThisThread()
{
    rusage usage{};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}
} // namespace

TEST (LazyZeroBuffer, CommitMakesPagesResidentWithoutChangingThem)
{
    const auto pageBytes = (size_t) sysconf (_SC_PAGESIZE);
    const auto page = (int) (pageBytes / sizeof (float));
    const auto length = 10 * page;

    // The system's own call, and the writes that stand in for it where the system lacks it.
    for (const auto byTouching : { false, true })
    {
        SCOPED_TRACE (byTouching ? "touching each page" : "committed by the system");
        LazyZeroBuffer buffer;
        ASSERT_TRUE (buffer.allocate (2, length));
        if (byTouching)
            buffer.commitByTouchingPages();

        // Page 2 becomes resident by these writes rather than by commit, and its 0.5 values must
        // survive the commit.
        for (int channel = 0; channel < 2; ++channel)
            std::fill_n (buffer.getWritePointer (channel) + 2 * page, page, 0.5f);

        // From within the fourth page to within the sixth: the pages holding those samples.
        buffer.commit (3 * page + 7, 5 * page + 1);

        // Writing there then takes no page fault (a page only read in would take one now). A
        // sanitiser's shadow memory takes faults of its own.
        const auto faultsBefore = minorFaultsOfThisThread();
        // One write into each committed page (3, 4 and 5) on both channels.
        for (int channel = 0; channel < 2; ++channel)
            for (int p = 3; p <= 5; ++p)
                buffer.getWritePointer (channel)[p * page + 1] = 0.0f;
        if (! GYRAFIELD_SANITISED)
            EXPECT_EQ (minorFaultsOfThisThread(), faultsBefore);

        for (int channel = 0; channel < 2; ++channel)
        {
            // One byte per page: length is ten pages, so ten entries.
            std::vector<unsigned char> resident ((size_t) length / (size_t) page);
            ASSERT_EQ (mincore (buffer.getWritePointer (channel), (size_t) length * sizeof (float), resident.data()),
                       0);

            // Bit 0 of each mincore byte marks a resident page. Only page 2 (written) and pages 3
            // to 5 (committed) may be resident.
            for (size_t p = 0; p < resident.size(); ++p)
                EXPECT_EQ ((resident[p] & 1) != 0, p == 2 || (p >= 3 && p <= 5))
                    << "channel " << channel << ", page " << p;

            // Apart from page 2, everything reads 0.0, including the samples just written as 0.0.
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (buffer.getReadPointer (channel)[i], i >= 2 * page && i < 3 * page ? 0.5f : 0.0f) << i;
        }
    }
}

TEST (LazyZeroBuffer, TheMappingTakesNoHugePages)
{
    // Where huge pages are on for every mapping, only this flag keeps a first write to 4 kB.
    LazyZeroBuffer buffer;
    ASSERT_TRUE (buffer.allocate (2, 4 * 1024 * 1024));
    // Channel 0's start is taken to be the start of the mapping, which is how smaps lists it.
    const auto start = (juce::uint64) reinterpret_cast<std::uintptr_t> (buffer.getReadPointer (0));

    std::ifstream smaps ("/proc/self/smaps");
    bool inMapping = false;
    std::string flags;
    for (std::string line; std::getline (smaps, line);)
    {
        // A mapping's header line starts with its hex range "start-end". Only the VmFlags line
        // that follows the matching header is kept.
        if (std::isxdigit ((unsigned char) line[0]) && line.find ('-') != std::string::npos)
            inMapping = std::stoull (line.substr (0, line.find ('-')), nullptr, 16) == start;
        else if (inMapping && line.rfind ("VmFlags:", 0) == 0)
            flags = line;
    }

    ASSERT_FALSE (flags.empty()) << "the mapping is listed";
    // "nh" is the VmFlags token for a mapping marked as not to be backed by huge pages.
    EXPECT_NE (flags.find (" nh"), std::string::npos) << flags;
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

    // Zero channels, zero samples, and one sample past the int range. Each refusal must leave the
    // buffer empty, even after the earlier successful allocate.
    for (const auto& [channels, samples] :
         { std::pair<int, juce::int64>{ 0, 100 }, { 2, 0 }, { 1, (juce::int64) std::numeric_limits<int>::max() + 1 } })
    {
        EXPECT_FALSE (buffer.allocate (channels, samples));
        EXPECT_EQ (buffer.getNumChannels(), 0);
        EXPECT_EQ (buffer.getNumSamples(), 0);
    }
}
