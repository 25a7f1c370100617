/*
 * Tests FilterEffect in its two modes: the state-variable filter, and the cascade chosen through
 * cascadeMode. Each test builds fresh filters with makeFilter, which prepares the filter, picks
 * the mode and then applies cutoff, resonance and type. Results are checked by exact sample
 * equality, by gain at one frequency, or by the cascade records that getCascadeChannel exposes.
 * Because every helper makes a new filter, no state carries between measurements. The reset,
 * prepare, chunking and non-finite tests run more than one block through the same object on
 * purpose.
 */
#include "effects/FilterEffect.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
struct FilterSettings
{
    int type = 0;
    float cutoff = 1000.0f;
    float resonance = 0.7f;
};

void configure (FilterEffect& filter, const FilterSettings& settings)
{
    filter.setCutoffFrequency (settings.cutoff);
    filter.setResonance (settings.resonance);
    filter.setFilterType (settings.type);
}

/** A filter prepared the way its owner prepares it: the Filter effect, or an inner cascade. */
std::unique_ptr<FilterEffect> makeFilter (const FilterSettings& settings, bool cascade = false,
                                          double sampleRate = 44100.0, int channels = 2)
{
    auto filter = std::make_unique<FilterEffect>();
    filter->prepare (sampleRate, 512, channels);
    filter->cascadeMode = cascade;
    configure (*filter, settings);
    return filter;
}

// Each call measures a newly made filter, so the points of a sweep, as in the cascade resonance
// test, never share state.
double gainDb (const FilterSettings& settings, double frequencyHz, bool cascade = false, double sampleRate = 44100.0)
{
    auto filter = makeFilter (settings, cascade, sampleRate);
    return gainAtFrequencyDb ([&] (auto& buffer) { filter->process (buffer); }, frequencyHz, sampleRate);
}


// This is a bit-for-bit comparison with no tolerance: a NaN in either buffer makes it false, and
// buffers of different shapes are never identical.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;

    return true;
}

/** Runs a buffer through the filter in chunks of the given size. */
void processInChunks (FilterEffect& filter, juce::AudioBuffer<float>& buffer, int chunk)
{
    // The view points into the buffer's own channels from start onwards, so the filter writes in
    // place; 3000 samples in chunks of 7 run as 428 full chunks and a last one of 4.
    for (int start = 0; start < buffer.getNumSamples(); start += chunk)
    {
        const auto length = juce::jmin (chunk, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        filter.process (view);
    }
}
} // namespace

TEST (FilterEffect, StateVariableResponsesShapeTheSpectrumAroundTheCutoff)
{
    // Cutoff 1 kHz, resonance 0.7: the corner sits near -3 dB and the skirts fall 12 dB per octave.
    struct Case
    {
        int type;
        double frequencyHz, expectedDb, toleranceDb;
    };

    // These expectations make type 0 a low-pass, 1 a high-pass and 2 a band-pass: the first two
    // lose about 12 dB one octave past the corner and about 24 dB two octaves past it, while the
    // band-pass loses about 12 dB two octaves either side.
    const Case cases[] = {
        { 0, 100.0, 0.0, 0.2 },    { 0, 1000.0, -3.1, 0.5 },  { 0, 2000.0, -12.3, 1.0 }, { 0, 4000.0, -24.5, 1.0 },
        { 1, 250.0, -24.0, 1.0 },  { 1, 500.0, -12.2, 1.0 },  { 1, 1000.0, -3.1, 0.5 },  { 1, 10000.0, 0.0, 0.2 },
        { 2, 1000.0, -3.1, 0.5 },  { 2, 250.0, -12.1, 1.0 },  { 2, 4000.0, -12.3, 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (gainDb ({ c.type, 1000.0f, 0.7f }, c.frequencyHz), c.expectedDb, c.toleranceDb)
            << "type " << c.type << " at " << c.frequencyHz << " Hz";
}

TEST (FilterEffect, NotchAndUnknownTypesSoundExactlyLikeTheLowPass)
{
    const auto input = makeNoise (2048);
    auto lowPass = makeFilter ({ 0, 800.0f, 3.0f });
    const auto reference = processed (*lowPass, input);

    // Type 3 and the out-of-range types 4, 7 and -1 must reproduce type 0 sample for sample.
    for (int type : { 3, 4, 7, -1 })
    {
        auto filter = makeFilter ({ type, 800.0f, 3.0f });
        EXPECT_TRUE (identical (processed (*filter, input), reference)) << "type " << type;
    }
}

TEST (FilterEffect, ResonanceRaisesThePeakAtTheCutoff)
{
    // The expected gain is 20·log10 of the resonance: 0.1 gives -20 dB, 10 gives +20 dB, and 20
    // gives 26.02 dB, which the 0.5 dB tolerance accepts as 26.
    struct Case
    {
        float resonance;
        double expectedDb;
    };

    // At the cutoff the low-pass gain equals the resonance.
    for (const auto& c : { Case { 0.1f, -20.0 }, Case { 1.0f, 0.0 }, Case { 10.0f, 20.0 }, Case { 20.0f, 26.0 } })
        EXPECT_NEAR (gainDb ({ 0, 2000.0f, c.resonance }, 2000.0), c.expectedDb, 0.5) << c.resonance;
}

TEST (FilterEffect, SettersLimitCutoffAndResonanceForTheStateVariableFilter)
{
    struct Case
    {
        FilterSettings asked, limitedTo;
    };

    // Cutoff is held to 20 Hz to 20 kHz, negative values included, and resonance to 0.1 to 20;
    // each pair must match in sound and in the getters, so the setters store the limited value.
    const Case cases[] = {
        { { 0, 10.0f, 0.7f }, { 0, 20.0f, 0.7f } },       { { 1, -50.0f, 0.7f }, { 1, 20.0f, 0.7f } },
        { { 0, 25000.0f, 0.7f }, { 0, 20000.0f, 0.7f } }, { { 2, 1000.0f, 0.0f }, { 2, 1000.0f, 0.1f } },
        { { 2, 1000.0f, 100.0f }, { 2, 1000.0f, 20.0f } },
    };

    const auto input = makeNoise (4096);

    for (const auto& c : cases)
    {
        auto asked = makeFilter (c.asked, false, 48000.0);
        auto limited = makeFilter (c.limitedTo, false, 48000.0);
        EXPECT_TRUE (identical (processed (*asked, input), processed (*limited, input)))
            << c.asked.cutoff << " Hz, resonance " << c.asked.resonance;
        EXPECT_EQ (asked->getCutoffFrequency(), c.limitedTo.cutoff);
        EXPECT_EQ (asked->getResonance(), c.limitedTo.resonance);
    }
}

TEST (FilterEffect, CutoffAboveWhatLowSampleRatesCarryStaysStable)
{
    // At 22.05 and 32 kHz a 20 kHz cutoff lies above Nyquist, 11.025 and 16 kHz; a second of noise
    // must stay finite and below 2.0 in magnitude for each type.
    for (double sampleRate : { 22050.0, 32000.0 })
        for (int type : { 0, 1, 2 })
        {
            auto filter = makeFilter ({ type, 20000.0f, 0.7f }, false, sampleRate);
            auto buffer = makeNoise ((int) sampleRate);
            filter->process (buffer);

            EXPECT_TRUE (allFinite (buffer)) << sampleRate << " Hz, type " << type;
            EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 2.0f) << sampleRate << " Hz, type " << type;
        }

    // The corner lands just below Nyquist: a low-pass at 22.05 kHz still passes 2 kHz untouched.
    EXPECT_NEAR (gainDb ({ 0, 20000.0f, 0.7f }, 2000.0, false, 22050.0), 0.0, 0.3);
}

TEST (FilterEffect, CascadeIsALowPassWhateverTheType)
{
    const auto input = makeNoise (2048);
    auto reference = makeFilter ({ 0, 3000.0f, 2.0f }, true);
    const auto expected = processed (*reference, input);

    // In cascade mode the type is ignored: types 1 to 3 must give exactly the type-0 output.
    for (int type : { 1, 2, 3 })
    {
        auto filter = makeFilter ({ type, 3000.0f, 2.0f }, true);
        EXPECT_TRUE (identical (processed (*filter, input), expected)) << "type " << type;
    }

    struct Case
    {
        float cutoff;
        double frequencyHz, minDb, maxDb;
    };

    // The cascade's cutoff is a fraction of the sample rate, not a frequency: 50 Hz leaves little
    // above a few hundred hertz, 20 kHz passes nearly everything.
    const Case cases[] = {
        { 50.0f, 20.0, -20.0, -8.0 },       { 50.0f, 1000.0, -200.0, -60.0 }, { 1000.0f, 50.0, -0.5, 0.1 },
        { 1000.0f, 5000.0, -200.0, -60.0 }, { 20000.0f, 1000.0, -0.5, 0.5 },
    };

    for (const auto& c : cases)
    {
        const auto db = gainDb ({ 0, c.cutoff, 0.7f }, c.frequencyHz, true);
        EXPECT_GT (db, c.minDb) << c.cutoff << " Hz cutoff at " << c.frequencyHz << " Hz";
        EXPECT_LT (db, c.maxDb) << c.cutoff << " Hz cutoff at " << c.frequencyHz << " Hz";
    }
}

TEST (FilterEffect, CascadeSettlesAtUnityForASteadyInput)
{
    // A constant 0.25 runs for one second at the top resonance of 20, and the last sample must be
    // within 1e-5 of it, so the cascade's gain at DC is unity.
    auto filter = makeFilter ({ 0, 500.0f, 20.0f }, true);
    juce::AudioBuffer<float> buffer (2, 44100);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, buffer.getNumSamples());

    filter->process (buffer);
    EXPECT_NEAR (buffer.getSample (0, 44099), 0.25f, 1.0e-5f);
    EXPECT_NEAR (buffer.getSample (1, 44099), 0.25f, 1.0e-5f);
}

TEST (FilterEffect, CascadeResonancePeaksAboveTheInput)
{
    const auto peakDb = [] (float resonance)
    {
        double peak = -1000.0;
        // The sweep steps by a factor of 1.12 from 200 Hz, giving 39 points below 15 kHz around
        // the 5 kHz cutoff; the loudest point counts as the peak.
        for (double f = 200.0; f < 15000.0; f *= 1.12)
            peak = std::max (peak, gainDb ({ 0, 5000.0f, resonance }, f, true));
        return peak;
    };

    EXPECT_LT (peakDb (0.1f), 0.2);
    EXPECT_GT (peakDb (20.0f), 9.0);
}

TEST (FilterEffect, CascadeNormalisesCutoffAndResonanceAsDocumented)
{
    struct Case
    {
        float cutoff, resonance;
        double cutoffNorm, feedback;
    };

    // cutoffNorm is the cutoff over 20 kHz: 1000 Hz gives 0.05, 20 Hz gives 0.001 and 25000 Hz
    // gives 1.25, so the record is not limited at the top. 20000 Hz lands on the float just under
    // 1. Feedback is checked to 0.1 percent of itself.
    const Case cases[] = {
        { 20000.0f, 0.7f, 0.99999994, 3.11273 },
        { 1000.0f, 0.7f, 0.05, 0.0632602 },
        { 20000.0f, 20.0f, 0.99999994, 99.99 },
        { 20.0f, 0.7f, 0.001, 0.0617 },
        { 25000.0f, 0.7f, 1.25, 3.11273 },
    };

    for (const auto& c : cases)
    {
        auto filter = makeFilter ({ 0, c.cutoff, c.resonance }, true);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& record = filter->getCascadeChannel (ch);
            EXPECT_NEAR (record.cutoffNorm, c.cutoffNorm, 1.0e-6) << c.cutoff;
            EXPECT_NEAR (record.feedback, c.feedback, 1.0e-3 * c.feedback) << c.cutoff << " / " << c.resonance;
        }
    }

    // 20 Hz sits exactly on the cascade's floor and is taken; anything lower leaves the cutoff alone.
    auto filter = makeFilter ({ 0, 1000.0f, 0.7f }, true);
    // 10 Hz is below the floor: the record keeps the 0.05 from 1 kHz, yet the getter is expected
    // to report 20 Hz.
    filter->setCutoffFrequency (10.0f);
    EXPECT_NEAR (filter->getCascadeChannel (0).cutoffNorm, 0.05, 1.0e-7);
    EXPECT_EQ (filter->getCutoffFrequency(), 20.0f);
    filter->setCutoffFrequency (20.0f);
    EXPECT_GT (filter->getCascadeChannel (0).cutoffNorm, 0.001);
    EXPECT_LT (filter->getCascadeChannel (0).cutoffNorm, 0.0010001);
}

TEST (FilterEffect, CutoffBelowTheCascadeFloorKeepsThePreviousSound)
{
    const auto input = makeNoise (2048);
    auto reference = makeFilter ({ 0, 1000.0f, 0.7f }, true);
    const auto expected = processed (*reference, input);

    // This checks sound rather than records: a filter told 10 Hz must match one left at 1 kHz, and
    // 20 Hz must change the output.
    auto ignored = makeFilter ({ 0, 1000.0f, 0.7f }, true);
    ignored->setCutoffFrequency (10.0f);
    EXPECT_TRUE (identical (processed (*ignored, input), expected));

    auto taken = makeFilter ({ 0, 1000.0f, 0.7f }, true);
    taken->setCutoffFrequency (20.0f);
    EXPECT_FALSE (identical (processed (*taken, input), expected));
}

TEST (FilterEffect, ChannelsRunThroughIndependentStateInBothModes)
{
    for (bool cascade : { false, true })
    {
        const FilterSettings settings { 0, 2000.0f, 4.0f };
        auto stereoInput = makeNoise (1024, 2, 7);
        // Channel 1 is zeroed, so any output on it would mean signal or state crossing over from
        // channel 0.
        juce::FloatVectorOperations::clear (stereoInput.getWritePointer (1), 1024);

        auto stereo = makeFilter (settings, cascade);
        const auto out = processed (*stereo, stereoInput);
        EXPECT_EQ (out.getMagnitude (1, 0, 1024), 0.0f) << "a silent channel stays silent, cascade " << cascade;

        // A mono block through a filter prepared for two channels: the same as channel 0 of a stereo one.
        juce::AudioBuffer<float> monoInput (1, 1024);
        monoInput.copyFrom (0, 0, stereoInput, 0, 0, 1024);
        auto mono = makeFilter (settings, cascade);
        const auto monoOut = processed (*mono, monoInput);
        // Exact equality means channel 0 must not depend on what channel 1 carries, or on whether
        // a second channel is present.
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (monoOut.getSample (0, i), out.getSample (0, i)) << "cascade " << cascade;
    }
}

TEST (FilterEffect, ChannelsBeyondThePreparedCountAreLeftAlone)
{
    for (bool cascade : { false, true })
    {
        // The filter is prepared for one channel but fed two: channel 0 must be filtered and
        // channel 1 must come back untouched.
        auto filter = makeFilter ({ 0, 200.0f, 0.7f }, cascade, 44100.0, 1);
        const auto input = makeNoise (512);
        const auto out = processed (*filter, input);

        EXPECT_NE (out.getSample (0, 100), input.getSample (0, 100));
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (1, i), input.getSample (1, i)) << "cascade " << cascade;
    }
}

TEST (FilterEffect, OutputDoesNotDependOnHowTheSignalIsCutIntoBlocks)
{
    for (bool cascade : { false, true })
    {
        const auto input = makeNoise (3000);
        auto whole = makeFilter ({ 2, 1500.0f, 5.0f }, cascade);
        const auto expected = processed (*whole, input);

        for (int chunk : { 1, 7, 250, 512, 2000 })
        {
            auto chunked = makeFilter ({ 2, 1500.0f, 5.0f }, cascade);
            auto buffer = input;
            processInChunks (*chunked, buffer, chunk);
            EXPECT_TRUE (identical (buffer, expected)) << "chunk " << chunk << ", cascade " << cascade;
        }
    }
}

TEST (FilterEffect, ANonFiniteSampleDoesNotLatch)
{
    for (bool cascade : { false, true })
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            auto filter = makeFilter ({ 0, 1000.0f, 2.0f }, cascade);
            auto poisoned = makeNoise (256);
            // After the bad sample, the next block, from another seed, must be finite with an RMS
            // above 0.01, so the filter neither keeps the NaN or infinity nor goes silent.
            poisoned.setSample (0, 100, bad);
            filter->process (poisoned);

            auto next = makeNoise (256, 2, 3);
            filter->process (next);
            EXPECT_TRUE (allFinite (next)) << "cascade " << cascade;
            EXPECT_GT (rms (next, 0), 0.01) << "cascade " << cascade;
        }
}

TEST (FilterEffect, DisabledOrEmptyBlocksLeaveEverythingAsItWas)
{
    for (bool cascade : { false, true })
    {
        auto filter = makeFilter ({ 1, 500.0f, 1.0f }, cascade);
        filter->setEnabled (false);
        const auto input = makeNoise (512);
        EXPECT_TRUE (identical (processed (*filter, input), input)) << "cascade " << cascade;

        // Neither a disabled block nor an empty one moves the state.
        filter->setEnabled (true);
        // An empty block comes after re-enabling, then a comparison with a fresh filter; any state
        // moved by the disabled block or the empty block would break identity.
        juce::AudioBuffer<float> empty (2, 0);
        filter->process (empty);
        auto fresh = makeFilter ({ 1, 500.0f, 1.0f }, cascade);
        EXPECT_TRUE (identical (processed (*filter, input), processed (*fresh, input))) << "cascade " << cascade;
    }
}

TEST (FilterEffect, ResetClearsTheStateVariableFilterButNotTheCascade)
{
    const auto first = makeNoise (512, 2, 11);
    const auto second = makeNoise (512, 2, 12);

    auto svf = makeFilter ({ 0, 300.0f, 3.0f });
    processed (*svf, first);
    svf->reset();
    auto freshSvf = makeFilter ({ 0, 300.0f, 3.0f });
    EXPECT_TRUE (identical (processed (*svf, second), processed (*freshSvf, second)));

    // For the cascade, reset changes nothing: a reset filter and one never reset give identical
    // output on the second block.
    auto cascade = makeFilter ({ 0, 300.0f, 3.0f }, true);
    auto continuous = makeFilter ({ 0, 300.0f, 3.0f }, true);
    processed (*cascade, first);
    processed (*continuous, first);
    cascade->reset();
    EXPECT_TRUE (identical (processed (*cascade, second), processed (*continuous, second)));
}

TEST (FilterEffect, PrepareClearsTheStateVariableFilterAndKeepsItsSettings)
{
    auto filter = makeFilter ({ 1, 700.0f, 2.0f }, false, 48000.0);
    processed (*filter, makeNoise (512));
    // Preparing again clears the state yet keeps type 1, 700 Hz and resonance 2, since the filter
    // must match a fresh one with those settings.
    filter->prepare (48000.0, 512, 2);

    auto fresh = makeFilter ({ 1, 700.0f, 2.0f }, false, 48000.0);
    const auto input = makeNoise (512, 2, 5);
    EXPECT_TRUE (identical (processed (*filter, input), processed (*fresh, input)));
    EXPECT_EQ (filter->getName(), "Filter");
}
