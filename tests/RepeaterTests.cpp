#include "SanitisedBuild.h"
#include "TestHelpers.h"
#include "effects/RepeaterEffect.h"

#include <gtest/gtest.h>

#include <fstream>

#if JUCE_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace testing_helpers;

namespace
{
constexpr double rate = 48000.0;

void processInBlocks (RepeaterEffect& repeater, juce::AudioBuffer<float>& signal, int blockSize = 512)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start,
                                        juce::jmin (blockSize, signal.getNumSamples() - start));
        repeater.process (block);
    }
}

std::unique_ptr<RepeaterEffect> makePlaying (double sampleRate, int interval, int length, bool reverse)
{
    auto repeater = std::make_unique<RepeaterEffect>();
    repeater->prepare (sampleRate, 512, 2);
    repeater->setTriggerInterval (interval);
    repeater->setRepeatLength (length);
    repeater->setReverse (reverse);
    repeater->setPlaying (true);
    return repeater;
}

/** The input sample a loop position reads: forwards from the interval's first sample, or
    backwards from it into what came before (silence before the take began). */
float loopSource (const juce::AudioBuffer<float>& input, int channel, int intervalStart, int loopPosition, bool reverse)
{
    const auto index = intervalStart + (reverse ? -loopPosition : loopPosition);
    return index >= 0 ? input.getSample (channel, index) : 0.0f;
}
} // namespace

TEST (Repeater, ReplaysTheFirstLoopLengthOfEachIntervalForwardsAndReversed)
{
    // Where an interval has faded in (from its 128th sample), has not begun to fade out (its last
    // 127) and the loop is not in its closing crossfade (its last 127), the output is exactly the
    // recorded sample the loop position points at.
    struct Case
    {
        int interval, length;
        bool reverse;
    };

    for (const auto c : {Case{4800, 480, false}, Case{4800, 480, true}, Case{3000, 1100, false}, Case{3000, 1100, true},
                         Case{2000, 2600, false}, Case{2000, 2600, true}})
    {
        SCOPED_TRACE (juce::String (c.interval) + " / " + juce::String (c.length) + (c.reverse ? " reversed" : ""));
        auto repeater = makePlaying (rate, c.interval, c.length, c.reverse);
        const auto input = makeNoise (5 * c.interval);
        auto output = input;
        processInBlocks (*repeater, output);

        int checked = 0;

        for (int start = 0; start < input.getNumSamples(); start += c.interval)
        {
            for (int j = RepeaterEffect::fadeLength - 1; j <= c.interval - RepeaterEffect::fadeLength; ++j)
            {
                const auto loopPosition = j % c.length;

                if (loopPosition > c.length - RepeaterEffect::fadeLength)
                    continue;

                for (int channel = 0; channel < 2; ++channel)
                    ASSERT_EQ (output.getSample (channel, start + j),
                               loopSource (input, channel, start, loopPosition, c.reverse))
                        << "interval at " << start << ", sample " << j;

                ++checked;
            }
        }

        EXPECT_GT (checked, 5 * c.interval / 3);
    }
}

TEST (Repeater, LoopsOfPeriodicMaterialAreSeamlessThroughTheCrossfade)
{
    // A tone whose period divides the loop length sounds unchanged when looped: the blend at the
    // end of every pass must pair each sample with the one a whole loop earlier.
    const auto input = makeSine (1000.0f, rate, 4 * 4800); // 48 samples a period

    for (const bool reverse : {false, true})
    {
        SCOPED_TRACE (reverse);
        auto repeater = makePlaying (rate, 4800, 480, reverse);
        auto output = input;
        processInBlocks (*repeater, output, 100);

        for (int start = 4800; start < input.getNumSamples(); start += 4800)
            for (int j = RepeaterEffect::fadeLength - 1; j <= 4800 - RepeaterEffect::fadeLength; ++j)
                ASSERT_NEAR (output.getSample (0, start + j), input.getSample (0, reverse ? start - j : start + j),
                             1.0e-5f)
                    << "interval at " << start << ", sample " << j;
    }
}

TEST (Repeater, FollowsTheTransport)
{
    auto repeater = std::make_unique<RepeaterEffect>();
    repeater->prepare (rate, 512, 2);
    repeater->setTriggerInterval (1000);
    repeater->setRepeatLength (300);

    const auto expectUnchanged = [&] (int seed)
    {
        const auto input = makeNoise (1500, 2, seed);
        auto output = input;
        processInBlocks (*repeater, output);

        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (1, i), input.getSample (1, i)) << i;
    };

    // Never told the transport plays: the input passes.
    expectUnchanged (1);

    // A take that stops in mid-interval, at full gain.
    repeater->setPlaying (true);
    auto take = makeNoise (1700, 2, 2);
    processInBlocks (*repeater, take);

    repeater->setPlaying (false);
    expectUnchanged (3);
    repeater->setPlaying (false);
    expectUnchanged (4);

    // The next take starts its first loop at the moment the transport starts (and, as the gain
    // was left at full, without a fade-in).
    repeater->setPlaying (true);
    const auto input = makeNoise (1000, 2, 5);
    auto output = input;
    processInBlocks (*repeater, output, 64);

    EXPECT_EQ (output.getSample (0, 0), input.getSample (0, 0));
    for (int j = 0; j <= 1000 - RepeaterEffect::fadeLength; ++j)
    {
        if (j % 300 > 300 - RepeaterEffect::fadeLength)
            continue;

        ASSERT_EQ (output.getSample (0, j), input.getSample (0, j % 300)) << j;
    }

    // Reversed, the first loop after a start reads back from the start of the record buffer into
    // its end, which a fresh recording leaves silent: only each pass's first sample, the one
    // recorded at the start, sounds.
    auto reversed = makePlaying (rate, 1000, 300, true);
    auto fresh = makeNoise (1000);
    processInBlocks (*reversed, fresh);
    for (int j = 0; j < 1000; ++j)
        EXPECT_EQ (fresh.getSample (1, j) != 0.0f, j % 300 == 0) << j;
}

TEST (Repeater, WrapsItsRecordBufferWithoutAGlitch)
{
    // At 100 Hz the record buffer holds 36000 samples, not a whole number of 700-sample intervals,
    // so loops straddle its end. A tone with a period dividing the interval gives an output that
    // repeats every interval: any misread at the wrap would break that.
    constexpr double lowRate = 100.0;
    constexpr int recordLength = 36000, interval = 700;
    const auto input = makeSine (2.0f, lowRate, recordLength + 4 * interval); // 50 samples a period

    for (const bool reverse : {false, true})
    {
        SCOPED_TRACE (reverse);
        auto repeater = makePlaying (lowRate, interval, 350, reverse);
        auto output = input;
        processInBlocks (*repeater, output, 64);

        for (int i = recordLength - 3 * interval; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (0, i), output.getSample (0, i - interval), 1.0e-5f) << i;

        EXPECT_GT (rms (output, 0, recordLength - interval, 2 * interval), 0.2);
    }
}

TEST (Repeater, IntervalAndLoopLengthAreAlwaysWholeSamples)
{
    RepeaterEffect repeater;
    EXPECT_GE (repeater.triggerInterval, 1);
    EXPECT_GE (repeater.repeatLength, 1);

    // Playing with the construction settings (an interval of one sample) is silent, not a fault.
    repeater.prepare (rate, 512, 2);
    repeater.setPlaying (true);
    auto noise = makeNoise (1000);
    repeater.process (noise);
    EXPECT_EQ (noise.getMagnitude (0, 1000), 0.0f);

    repeater.setTriggerInterval (9600);

    struct Case
    {
        float repeats;
        int length;
    };

    for (const auto c : {Case{20.0f, 480}, Case{20.9f, 480}, Case{7.0f, 1371}, Case{0.5f, 9600}, Case{-3.0f, 9600},
                         Case{1.0e20f, 1}, Case{std::numeric_limits<float>::quiet_NaN(), 9600}})
    {
        repeater.setRepeatNum (c.repeats);
        EXPECT_EQ (repeater.repeatLength, c.length) << c.repeats;
    }

    repeater.setTriggerInterval (0);
    repeater.setRepeatLength (-5);
    EXPECT_EQ (repeater.triggerInterval, 1);
    EXPECT_EQ (repeater.repeatLength, 1);

    // prepare() derives the loop length from the interval and the repeat count it holds.
    repeater.setTriggerInterval (4410);
    repeater.setRepeatNum (10.0f);
    repeater.setRepeatLength (17);
    repeater.prepare (44100.0, 512, 2);
    EXPECT_EQ (repeater.repeatLength, 441);
    EXPECT_EQ (repeater.sampleRate, 44100.0);
}

namespace
{
/** Noise whose every sample can be had again from its index alone. */
float noiseAt (int channel, juce::int64 index)
{
    auto x = (juce::uint64) (2 * index + channel + 1) * 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return (float) ((x ^ (x >> 31)) >> 40) / (float) (1 << 24) - 0.5f;
}
} // namespace

TEST (Repeater, KeepsOnlyTheRecordingItsLoopCanReadBack)
{
    // Longer than the record buffer, with the longest loops the types allow and loops shorter than
    // the interval, played backwards, while the memory of what is not kept goes back (every block
    // in the last intervals): the recording kept behind the write position stays within an
    // interval and two loop lengths (a backwards loop's crossfade partner lies a loop length
    // before what it reads), a fade and a block, and the last intervals still replay the recorded
    // input exactly, crossfades included. At 8 kHz, to keep the six minutes quick.
    constexpr double lowRate = 8000.0;
    constexpr int blockSize = 512;

    struct Case
    {
        const char* name;
        int interval, length;
    };

    const auto total = (juce::int64) ((RepeaterEffect::recordSeconds + 10.0) * lowRate) / blockSize * blockSize;

    for (const auto c : {Case{"Normal, 1000 ms played once", 8000, 8000},
                         Case{"Sync, dotted whole notes at 120 BPM", 24000, 24000},
                         Case{"Normal, 1000 ms played four times", 8000, 2000},
                         Case{"Normal, 200 ms and 20 repeats", 1600, 80}})
    {
        SCOPED_TRACE (c.name);
        auto repeater = makePlaying (lowRate, c.interval, c.length, true);
        juce::AudioBuffer<float> block (2, blockSize);
        const auto checkedFrom = total - 2 * c.interval;
        int mostKept = 0, checked = 0;

        for (juce::int64 start = 0; start < total; start += blockSize)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (channel, i, noiseAt (channel, start + i));

            repeater->process (block);
            mostKept = juce::jmax (mostKept, repeater->getKeptSamples());

            if (start >= checkedFrom - c.interval || start % (100 * blockSize) == 0)
                repeater->giveBackUnkeptMemory();

            for (int i = 0; i < blockSize && start + i >= checkedFrom; ++i)
            {
                const auto j = (int) ((start + i) % c.interval);
                const auto loopPosition = j % c.length;

                if (j < RepeaterEffect::fadeLength - 1 || j > c.interval - RepeaterEffect::fadeLength)
                    continue;

                const auto read = start + i - j - loopPosition;
                const auto weight = juce::jmin (1.0f, (float) (c.length - loopPosition) / RepeaterEffect::fadeLength);

                for (int channel = 0; channel < 2; ++channel)
                    ASSERT_NEAR (block.getSample (channel, i),
                                 weight * noiseAt (channel, read) + (1.0f - weight) * noiseAt (channel, read - c.length),
                                 1.0e-6f)
                        << "sample " << start + i;

                ++checked;
            }
        }

        EXPECT_LE (mostKept, c.interval + 2 * c.length + RepeaterEffect::fadeLength + blockSize);
        EXPECT_GT (checked, c.interval);
    }
}

TEST (Repeater, ANewTakeHearsNothingOfTheLastOne)
{
    // The record buffer still holds the last take, but a loop reaching back past the start of the
    // new one hears silence, as it would from a fresh recording: only each reversed pass's first
    // sample, the one recorded at the start, sounds.
    auto repeater = makePlaying (rate, 1000, 300, true);
    auto lastTake = makeNoise (4500, 2, 1);
    processInBlocks (*repeater, lastTake);

    repeater->setPlaying (false);
    repeater->setPlaying (true);
    auto newTake = makeNoise (1000, 2, 2);
    processInBlocks (*repeater, newTake);

    for (int j = 0; j < 1000; ++j)
        EXPECT_EQ (newTake.getSample (1, j) != 0.0f, j % 300 == 0) << j;
}

#if JUCE_LINUX
namespace
{
juce::int64 pageSize()
{
    return (juce::int64) sysconf (_SC_PAGESIZE);
}

/** Virtual size and resident size of this process, in bytes. */
std::pair<juce::int64, juce::int64> processMemory()
{
    std::ifstream statm ("/proc/self/statm");
    juce::int64 size = 0, resident = 0;
    statm >> size >> resident;
    return {size * pageSize(), resident * pageSize()};
}
} // namespace

TEST (Repeater, RecordBufferCostsResidentMemoryOnlyForWhatTheLoopCanReadBack)
{
    GYRAFIELD_SKIP_WHEN_SANITISED();

    constexpr double megabyte = 1024.0 * 1024.0;
    const auto block = makeNoise (512);
    auto work = block;

    const auto before = processMemory().second;
    std::array<RepeaterEffect, 3> repeaters;
    for (auto& repeater : repeaters)
        repeater.prepare (rate, 512, 2);
    const auto prepared = processMemory().second;

    // Three objects reserve 3 x 2 x 360 s x 48000 x 4 bytes (about 400 MB) between them.
    for (auto& repeater : repeaters)
        ASSERT_TRUE (repeater.hasRecordBuffer());

    const auto preparedGrowth = (prepared - before) / megabyte;
    std::cout << "resident growth for three prepared Repeaters at 48 kHz: " << preparedGrowth << " MB\n";
    EXPECT_LT (preparedGrowth, 2.0);

    // Ten seconds of stereo play record 10 x 48000 x 2 x 4 bytes into the one playing object, but
    // a 200 ms interval with a 10 ms loop reads back a fraction of a second at most. The memory
    // of the rest goes back, and that of the next second of recording is committed (here without
    // waiting for the background thread to do either).
    repeaters[0].setTriggerInterval (9600);
    repeaters[0].setRepeatLength (480);
    repeaters[0].setPlaying (true);
    for (int i = 0; i < 10 * 48000 / 512; ++i)
    {
        work.makeCopyOf (block, true);
        repeaters[0].process (work);
    }
    repeaters[0].giveBackUnkeptMemory();
    repeaters[0].commitMemoryAhead();

    const auto recorded = 10 * 48000 / 512 * 512 * 2 * 4 / megabyte;
    const auto playedGrowth = (processMemory().second - prepared) / megabyte;
    std::cout << "resident growth after 10 s of stereo play: " << playedGrowth << " MB (recorded " << recorded
              << " MB)\n";
    EXPECT_GT (playedGrowth, 48000 * 2 * 4 / megabyte);
    EXPECT_LT (playedGrowth, 1.0);
}

TEST (Repeater, PassesAudioThroughWhenItsRecordBufferCannotBeHad)
{
    // With the address space limited to a little above what the process uses, the 138 MB record
    // buffer of a stereo Repeater at 48 kHz cannot be reserved.
    rlimit original{};
    ASSERT_EQ (getrlimit (RLIMIT_AS, &original), 0);
    rlimit limited = original;
    limited.rlim_cur = (rlim_t) (processMemory().first + 64 * 1024 * 1024);
    ASSERT_EQ (setrlimit (RLIMIT_AS, &limited), 0);

    RepeaterEffect repeater;
    repeater.prepare (rate, 512, 2);
    const auto reserved = repeater.hasRecordBuffer();
    setrlimit (RLIMIT_AS, &original);

    EXPECT_FALSE (reserved);
    repeater.setTriggerInterval (1000);
    repeater.setRepeatLength (100);
    repeater.setPlaying (true);

    const auto input = makeNoise (3000);
    auto output = input;
    processInBlocks (repeater, output);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i));

    // Once memory is there again, the next prepare records as usual.
    repeater.prepare (rate, 512, 2);
    EXPECT_TRUE (repeater.hasRecordBuffer());
}
#endif
