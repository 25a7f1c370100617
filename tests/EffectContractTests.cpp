// What every effect owes the engine, checked for all effect types at the sample rates, block
// sizes and channel layouts a host may use: finite output, no self-oscillation, repeatable
// output, block boundaries that do not change the sound, and no access outside the buffer.

#include "effects/ChorusEffect.h"
#include "effects/CompressorEffect.h"
#include "effects/DecimaterEffect.h"
#include "effects/DelayEffect.h"
#include "effects/DistortionEffect.h"
#include "effects/FilterEffect.h"
#include "effects/PhasorEffect.h"
#include "effects/PitchShifter.h"
#include "effects/RepeaterEffect.h"
#include "effects/ReverbEffect.h"
#include "effects/RingModEffect.h"
#include "effects/TremoloEffect.h"
#include "effects/VibratoEffect.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testing_helpers;

namespace
{
/** Setter calls the engine makes before every block of a placed slot, for one sample rate. */
using Settings = std::function<void (BaseEffect&, double sampleRate)>;

// Pairs a settings group with its label; the label appears in the SCOPED_TRACE, and
// SilenceInGivesSilenceOrADecayingTail compares it with the string "typical" to decide whether the
// -60 dB check applies.
struct NamedSettings
{
    const char* name;
    Settings apply;
};

/** One effect type as the engine drives it. */
struct EffectRow
{
    // Used as the prefix of each test name by PrintTo and in the message when a test is skipped.
    std::string name;
    // Returns a new, unprepared effect; every test builds its own instances through prepareEffect,
    // so no effect state carries over from one case to another.
    std::function<std::unique_ptr<BaseEffect>()> create;

    /** The slot's default parameter values, or a working value where the default leaves the
        effect idle. */
    Settings typical;

    /** The ends of the slot's parameter ranges: most feedback, resonance, drive and speed. */
    Settings extreme;

    /** Why the effect's own rules make its output follow the block boundaries, or nullptr. */
    const char* dependsOnBlockSize = nullptr;

    /** What a second prepare() keeps, so that the same input may sound different after it, or nullptr. */
    const char* outlivesPrepare = nullptr;

    // Built anew on each call, so forEachSettingsGroup runs typical before extreme; a fatal
    // failure in the typical group stops the extreme group from running.
    std::vector<NamedSettings> settings() const { return { { "typical", typical }, { "extreme", extreme } }; }
};

// Turns a setter that takes the concrete effect type into one that takes BaseEffect; the
// static_cast holds only because makeRow pairs it with a create() that makes that same Effect
// type.
template <typename Effect> Settings forEffect (void (*apply) (Effect&, double))
{
    return [apply] (BaseEffect& effect, double sampleRate) { apply (static_cast<Effect&> (effect), sampleRate); };
}

// Ties create() and both setters to one Effect template argument, so a row cannot apply one type's
// setters to another type's object; a reason left as nullptr means the matching test runs.
template <typename Effect>
EffectRow makeRow (std::string name, void (*typical) (Effect&, double), void (*extreme) (Effect&, double),
                   const char* dependsOnBlockSize = nullptr, const char* outlivesPrepare = nullptr)
{
    EffectRow row;
    row.name = std::move (name);
    row.create = [] () -> std::unique_ptr<BaseEffect> { return std::make_unique<Effect>(); };
    row.typical = forEffect (typical);
    row.extreme = forEffect (extreme);
    row.dependsOnBlockSize = dependsOnBlockSize;
    row.outlivesPrepare = outlivesPrepare;
    return row;
}

// Builds new rows on every call; allCases copies each row into every format, so each case holds
// its own copies of the std::function members.
std::vector<EffectRow> effectRows()
{
    return {
        makeRow<DistortionEffect> (
            "Distortion",
            [] (DistortionEffect& e, double)
            {
                e.setDrive (0.5f);
                e.setCutoffFrequency (20000.0f);
                e.setResonance (0.7f);
                e.setMix (1.0f);
                e.setMode (0);
                e.setTone (0.5f);
            },
            [] (DistortionEffect& e, double)
            {
                e.setDrive (1.0f);
                e.setCutoffFrequency (20000.0f);
                e.setResonance (20.0f);
                e.setMix (0.5f);
                e.setMode (10);
                e.setTone (1.0f);
            },
            nullptr, "prepare() leaves the input filter's cascade stages as they were"),

        makeRow<ReverbEffect> (
            "Reverb",
            [] (ReverbEffect& e, double)
            {
                e.setRoomSize (0.5f);
                e.setDamping (0.5f);
                e.setWetLevel (1.0f);
                // Full wet with no dry leaves only the reverb's own output, so the silence and
                // tail checks measure the reverb and not the input.
                e.setDryLevel (0.0f);
                e.setTone (0.5f);
            },
            [] (ReverbEffect& e, double)
            {
                e.setRoomSize (1.0f);
                e.setDamping (0.0f);
                e.setWetLevel (1.0f);
                e.setDryLevel (1.0f);
                e.setTone (0.0f);
            },
            nullptr, "the reverb's level glides start from the values the last settings left, not the initial ones"),

        makeRow<DelayEffect> (
            "Delay",
            [] (DelayEffect& e, double)
            {
                e.setDelayTime (250.0f);
                e.setFeedback (0.3f);
                e.setMix (0.5f);
                e.setTone (0.5f);
            },
            [] (DelayEffect& e, double)
            {
                // A 1 ms delay with 0.95 feedback recirculates most often per second, which makes
                // this group the hardest test of the rule that the tail must not grow.
                e.setDelayTime (1.0f);
                e.setFeedback (0.95f);
                e.setMix (1.0f);
                e.setTone (1.0f);
            }),

        makeRow<ChorusEffect> (
            "Chorus",
            [] (ChorusEffect& e, double)
            {
                e.setRate (1.0f);
                e.setDepth (0.5f);
                e.setMix (0.5f);
                e.setTone (0.5f);
                e.setCentreDelay (30.0f);
                e.setFeedback (0.0f);
            },
            [] (ChorusEffect& e, double)
            {
                e.setRate (10.0f);
                e.setDepth (1.0f);
                e.setMix (1.0f);
                e.setTone (0.0f);
                e.setCentreDelay (0.1f);
                // Full feedback is the case that the 1e-4 tolerance in the block-size comparison
                // is sized for.
                e.setFeedback (1.0f);
            },
            nullptr, "the chorus's depth, mix and feedback glides start from the values the last settings left"),

        makeRow<FilterEffect> (
            "Filter",
            [] (FilterEffect& e, double)
            {
                // The default cutoff of 20 kHz hardly touches the signal; 1 kHz makes the filter work.
                e.setCutoffFrequency (1000.0f);
                e.setResonance (0.7f);
                e.setFilterType (0);
            },
            [] (FilterEffect& e, double)
            {
                e.setCutoffFrequency (20000.0f);
                e.setResonance (20.0f);
                e.setFilterType (2);
            }),

        makeRow<CompressorEffect> (
            "Compressor",
            [] (CompressorEffect& e, double)
            {
                e.setThreshold (-12.0f);
                e.setRatio (4.0f);
                e.setAttack (10.0f);
                e.setRelease (100.0f);
            },
            [] (CompressorEffect& e, double)
            {
                e.setThreshold (-60.0f);
                e.setRatio (20.0f);
                e.setAttack (0.1f);
                e.setRelease (10.0f);
            }),

        makeRow<PitchShifterEffect> (
            "PitchShifter",
            [] (PitchShifterEffect& e, double)
            {
                // The default shift of 0 passes the input through; half an octave up runs both taps.
                e.setShift ((1.0f - std::pow (2.0f, 0.5f)) * 10.0f);
            },
            [] (PitchShifterEffect& e, double)
            {
                // Musical: 3 octaves, 12 semitones and 100 cents up, the widest interval.
                const auto ratio = std::pow (1.0594631f, 3.0f * 12.0f + 12.0f + 1.0f);
                // Uses the same (1 - ratio) form as the typical group, since 1000 / 100 is also
                // 10; the ratio is about 2^(49/12), near 16.95, which gives a shift of about
                // -159.5, against about -4.14 for the typical group.
                e.setShift (((1.0f - ratio) * 1000.0f) / 100.0f);
            },
            nullptr, "prepare() keeps the rings' last second and the taps' phases"),

        makeRow<DecimaterEffect> (
            "Decimater",
            [] (DecimaterEffect& e, double)
            {
                e.setBitDepth (8.0f);
                e.setRateReduction (0.5f);
                e.setMix (1.0f);
                e.setCutoffFrequency (20000.0f);
                e.setResonance (0.7f);
                e.setTone (0.5f);
            },
            [] (DecimaterEffect& e, double)
            {
                e.setBitDepth (1.0f);
                e.setRateReduction (1.0f);
                e.setMix (0.0f);
                e.setCutoffFrequency (20000.0f);
                e.setResonance (20.0f);
                e.setTone (0.0f);
            },
            "its sample-hold runs start afresh at the first sample of every block",
            "prepare() leaves the input filter's cascade stages as they were"),

        makeRow<PhasorEffect> (
            "Phasor",
            [] (PhasorEffect& e, double)
            {
                e.setRate (0.5f);
                e.setDepth (0.5f);
                e.setFeedback (0.1f);
                e.setMix (0.5f);
                e.setTone (0.5f);
                e.setStereoPhase ((float) (0.5 * 3.14 * 0.5));
            },
            [] (PhasorEffect& e, double)
            {
                e.setRate (10.0f);
                e.setDepth (1.0f);
                e.setFeedback (0.99f);
                e.setMix (1.0f);
                e.setTone (1.0f);
                e.setStereoPhase ((float) (-1.0 * 3.14 * 0.5));
            },
            nullptr, "prepare() keeps the all-pass states and the fed-back output"),

        makeRow<VibratoEffect> (
            "Vibrato",
            [] (VibratoEffect& e, double)
            {
                e.setDepth (0.5f);
                e.setMix (1.0f);
                e.setRate (5.0f);
            },
            [] (VibratoEffect& e, double)
            {
                e.setDepth (1.0f);
                e.setMix (1.0f);
                e.setRate (20.0f);
            }),

        makeRow<TremoloEffect> (
            "Tremolo",
            [] (TremoloEffect& e, double)
            {
                e.setDepth (0.5f);
                e.setWaveform (0);
                e.setRate (5.0f);
            },
            [] (TremoloEffect& e, double)
            {
                e.setDepth (1.0f);
                e.setWaveform (2);
                e.setRate (20.0f);
            }),

        makeRow<RepeaterEffect> (
            "Repeater",
            [] (RepeaterEffect& e, double sampleRate)
            {
                // Normal type at its defaults: a trigger every 200 ms, 20 repeats; the transport plays.
                e.setReverse (false);
                e.setRepeatNum (20.0f);
                // 200 ms in samples, e.g. 200 * 44.1 = 8820 at 44.1 kHz; jmax keeps the interval
                // at no less than one sample.
                e.setTriggerInterval (juce::jmax (1, (int) (200.0 * (sampleRate * 0.001))));
                e.setPlaying (true);
            },
            [] (RepeaterEffect& e, double sampleRate)
            {
                // Musical type, backwards: a trigger every 128th-note triplet at 120 BPM and a loop of
                // one period of the highest note (B9 plus 100 cents), shorter than the crossfade.
                const auto triggerBeats = 4.0f / 128.0f * 2.0f / 3.0f;
                // Note number 11 + 12 * 9 = 119 is 50 semitones above note 69 at 440 Hz, about
                // 7902 Hz; the second factor adds 100 cents, giving about 8372 Hz.
                const auto highestNote = 440.0f * std::pow (2.0f, (11.0f + 12.0f * 9.0f - 69.0f) / 12.0f)
                                         * std::pow (2.0f, 100.0f / 1200.0f);
                e.setReverse (true);
                // Seconds per beat (0.5) times 4 / 128 * 2 / 3 beats (about 0.0208) is about
                // 0.0104 s, close to 500 samples at 48 kHz; the int cast truncates.
                e.setTriggerInterval ((int) (float) (60.0 / 120.0 * triggerBeats * sampleRate));
                // At 48 kHz, 48000 / 8372 is about 5.7, truncated to a loop of 5 samples.
                e.setRepeatLength ((int) (sampleRate / highestNote));
                e.setPlaying (true);
            },
            nullptr, "prepare() keeps the fade gain where the last interval left it"),

        makeRow<RingModEffect> (
            "RingMod",
            [] (RingModEffect& e, double sampleRate)
            {
                // The engine prepares a RingMod before every block; A4 is the musical default.
                e.prepare (sampleRate, 512, 2);
                e.setFrequency (220.0f);
                e.setDepth (1.0f);
                e.setWaveform (0);
            },
            [] (RingModEffect& e, double sampleRate)
            {
                e.prepare (sampleRate, 512, 2);
                e.setFrequency (10000.0f);
                e.setDepth (1.0f);
                e.setWaveform (3);
            },
            nullptr, "prepare() only records the sample rate; the carrier runs on"),
    };
}

// One host configuration; numChannels is 1 or 2, and blockSize is both the maximum passed to
// prepare() and the block length processInBlocks uses, except in the long-block comparison.
struct Format
{
    double sampleRate;
    int blockSize;
    int numChannels;
};

std::vector<Format> allFormats()
{
    std::vector<Format> formats;

    // 3 rates × 3 block sizes × 2 layouts make 18 formats, and with 13 rows 234 cases; a block
    // size of 1 forces per-sample processing, and 250 does not divide 512.
    for (auto sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (auto blockSize : { 1, 250, 512 })
            for (auto numChannels : { 2, 1 })
                formats.push_back ({ sampleRate, blockSize, numChannels });

    return formats;
}

/** One effect type in one host format: what each contract test runs on. */
struct ContractCase
{
    EffectRow row;
    Format format;
};

std::vector<ContractCase> allCases()
{
    std::vector<ContractCase> cases;

    for (const auto& row : effectRows())
        for (const auto& format : allFormats())
            cases.push_back ({ row, format });

    return cases;
}

/** Prints a case as its test name, e.g. Delay_44k1_block250_mono, instead of a dump of its bytes. */
void PrintTo (const ContractCase& contractCase, std::ostream* os)
{
    const auto& format = contractCase.format;
    // Rounding to whole hertz lets 44100 print as 44 with a remainder of 100 shown as its hundreds
    // digit; 48000 and 96000 have no remainder and print as 48k and 96k.
    const auto hertz = juce::roundToInt (format.sampleRate);

    *os << contractCase.row.name << '_' << hertz / 1000 << 'k';

    if (hertz % 1000 != 0)
        *os << hertz % 1000 / 100; // 44k1

    *os << "_block" << format.blockSize << (format.numChannels == 2 ? "_stereo" : "_mono");
}

// Truncates toward zero, e.g. 0.1 s at 44.1 kHz is 4410 samples.
int samplesFor (double seconds, const Format& format)
{
    return (int) (seconds * format.sampleRate);
}

// Applies the settings after prepare(), so the first block uses the group's values whatever
// prepare() resets; maximumBlockSize can differ from the block length used later, as in the
// long-block comparison.
std::unique_ptr<BaseEffect> prepareEffect (const EffectRow& row, const Format& format, int maximumBlockSize,
                                           const NamedSettings& settings)
{
    auto effect = row.create();
    effect->prepare (format.sampleRate, maximumBlockSize, format.numChannels);
    settings.apply (*effect, format.sampleRate);
    return effect;
}

/** Runs the signal through the effect in blocks, with the settings pushed before every block as
    the engine pushes a slot's parameters. */
void processInBlocks (BaseEffect& effect, const NamedSettings& settings, double sampleRate,
                      juce::AudioBuffer<float>& signal, int blockSize)
{
    // The last block is shorter when the length is not a multiple of blockSize, e.g. 13230 samples
    // (0.3 s at 44.1 kHz) in blocks of 250 ends with a block of 230.
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // This buffer points into the signal's channel memory from start on, without copying, so
        // the effect's output replaces the signal in place.
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start,
                                        juce::jmin (blockSize, signal.getNumSamples() - start));
        settings.apply (effect, sampleRate);
        effect.process (block);
    }
}

// A JUCE AudioBuffer's constructor does not zero its samples, so clear() is needed to get true
// silence.
juce::AudioBuffer<float> silence (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    return buffer;
}

// Reads b with a's channel and sample counts, so b must be at least that large; callers only
// compare runs of the same input.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    auto largest = 0.0f;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

    return largest;
}

// A length of -1 means from start to the end; the result is the largest magnitude over all
// channels in that window.
float peak (const juce::AudioBuffer<float>& buffer, int start = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;

    auto largest = 0.0f;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        largest = std::max (largest, buffer.getMagnitude (ch, start, length));

    return largest;
}

/** A block whose channels sit inside longer storage, with marked samples before and after
    them, so that a write past either end shows up in a plain Release build. */
class GuardedBlock
{
public:
    // Each channel gets numSamples plus guardLength markers on each side; only the middle is
    // filled with noise in [-0.5, 0.5) drawn from the seed.
    GuardedBlock (int numChannels, int numSamples, int seed)
        : storage ((size_t) numChannels, std::vector<float> ((size_t) (numSamples + 2 * guardLength), marker))
    {
        juce::Random random (seed);
        std::vector<float*> channels;

        for (auto& channel : storage)
        {
            for (int i = 0; i < numSamples; ++i)
                channel[(size_t) (guardLength + i)] = random.nextFloat() - 0.5f;

            // Points into the vector's data; storage is never resized after construction, so the
            // pointers stay valid while the object lives.
            channels.push_back (channel.data() + guardLength);
        }

        // The buffer uses the channels' memory without copying it, so the effect writes between
        // the two runs of markers.
        buffer.setDataToReferTo (channels.data(), numChannels, numSamples);
    }

    juce::AudioBuffer<float>& get() { return buffer; }

    // Exact float comparison works because the markers are only ever assigned and never computed,
    // so any write to a guard sample shows up here.
    bool guardsIntact() const
    {
        const auto intact = [] (auto begin, auto end)
        { return std::all_of (begin, end, [] (float v) { return v == marker; }); };

        for (auto& channel : storage)
            if (! intact (channel.begin(), channel.begin() + guardLength)
                || ! intact (channel.end() - guardLength, channel.end()))
                return false;

        return true;
    }

private:
    static constexpr int guardLength = 64;
    static constexpr float marker = 1234.5f;

    std::vector<std::vector<float>> storage;
    juce::AudioBuffer<float> buffer;
};

class EffectContract : public ::testing::TestWithParam<ContractCase>
{
protected:
    /** Runs the check in the case's format once for every group of settings. */
    template <typename Check> void forEachSettingsGroup (Check&& check)
    {
        // Binds references into the test parameter instead of copying the row and its
        // std::function members.
        const auto& [row, format] = GetParam();

        for (const auto& settings : row.settings())
        {
            SCOPED_TRACE (std::string (settings.name) + " settings");
            check (row, format, settings);

            // A fatal ASSERT inside check only returns from the lambda, so this check stops the
            // remaining settings groups once one group has failed fatally.
            if (HasFatalFailure())
                return;
        }
    }
};

TEST_P (EffectContract, NoiseInGivesFiniteOutput)
{
    forEachSettingsGroup (
        [] (const EffectRow& row, const Format& format, const NamedSettings& settings)
        {
            auto effect = prepareEffect (row, format, format.blockSize, settings);
            auto signal = makeNoise (samplesFor (0.5, format), format.numChannels, 7, 1.0f);

            processInBlocks (*effect, settings, format.sampleRate, signal, format.blockSize);

            EXPECT_TRUE (allFinite (signal));

            // Resonance and feedback may lift the level, but a state that runs away while staying
            // finite is a fault as well.
            EXPECT_LT (peak (signal), 100.0f) << "full-scale noise comes out more than 40 dB louder";
        });
}

TEST_P (EffectContract, SilenceInGivesSilenceOrADecayingTail)
{
    forEachSettingsGroup (
        [] (const EffectRow& row, const Format& format, const NamedSettings& settings)
        {
            auto effect = prepareEffect (row, format, format.blockSize, settings);

            // Exact zero is required: after prepare(), the effect must not produce any sound from
            // silence alone.
            auto before = silence (format.numChannels, samplesFor (0.1, format));
            processInBlocks (*effect, settings, format.sampleRate, before, format.blockSize);
            EXPECT_EQ (peak (before), 0.0f) << "a freshly prepared effect makes sound from silence";

            auto burst = makeNoise (samplesFor (0.2, format), format.numChannels, 3, 0.5f);
            processInBlocks (*effect, settings, format.sampleRate, burst, format.blockSize);

            // The tail in windows of 100 ms: it may ring, but never grow into self-oscillation.
            const auto window = samplesFor (0.1, format);
            // Thirty windows of 100 ms make up the 3 s tail that the typical check refers to.
            auto tail = silence (format.numChannels, 30 * window);
            processInBlocks (*effect, settings, format.sampleRate, tail, format.blockSize);
            ASSERT_TRUE (allFinite (tail));

            auto loudestEarlier = 0.0f;

            // start + window < length stops before the last window, so loudestEarlier covers
            // windows 0 to 28 and the last window is compared against all of them.
            for (int start = 0; start + window < tail.getNumSamples(); start += window)
                loudestEarlier = std::max (loudestEarlier, peak (tail, start, window));

            const auto last = peak (tail, tail.getNumSamples() - window, window);
            // The 1e-6 of slack lets a tail that has settled at a tiny constant level pass.
            EXPECT_LE (last, loudestEarlier + 1.0e-6f) << "the tail grows";

            if (std::string (settings.name) == "typical")
            {
                // Extreme settings such as 0.95 delay feedback may still ring after 3 s, so only
                // the typical group must have decayed.
                EXPECT_LT (last, 1.0e-3f) << "the tail is still above -60 dB after 3 s";
            }
        });
}

TEST_P (EffectContract, SameInputGivesSameOutputAgain)
{
    forEachSettingsGroup (
        [] (const EffectRow& row, const Format& format, const NamedSettings& settings)
        {
            // The input is built once and copied into each run, so every run starts from the same
            // samples.
            const auto input = makeNoise (samplesFor (0.3, format), format.numChannels, 11, 0.5f);

            const auto run = [&] (BaseEffect& effect)
            {
                auto signal = input;
                processInBlocks (effect, settings, format.sampleRate, signal, format.blockSize);
                return signal;
            };

            auto first = prepareEffect (row, format, format.blockSize, settings);
            const auto reference = run (*first);

            auto second = prepareEffect (row, format, format.blockSize, settings);
            // Requires a match to the last bit, so output that differs between two fresh instances
            // of the same type fails here.
            EXPECT_EQ (largestDifference (run (*second), reference), 0.0f) << "two fresh objects differ";

            // Rows that say what survives prepare() skip only the re-prepare check; the check on
            // two fresh objects above has already run.
            if (row.outlivesPrepare != nullptr)
                return;

            // Re-prepares the object that has already processed the input and applies the settings
            // again, in the same order as prepareEffect.
            first->prepare (format.sampleRate, format.blockSize, format.numChannels);
            settings.apply (*first, format.sampleRate);
            EXPECT_EQ (largestDifference (run (*first), reference), 0.0f) << "a second prepare() does not start afresh";
        });
}

TEST_P (EffectContract, OneLongBlockSoundsLikeTheSameSignalInSmallBlocks)
{
    // Rows whose own rules tie the output to block boundaries skip this test entirely, and the
    // skip message gives the reason.
    if (const auto* reason = GetParam().row.dependsOnBlockSize)
        GTEST_SKIP() << GetParam().row.name << ": " << reason;

    forEachSettingsGroup (
        [] (const EffectRow& row, const Format& format, const NamedSettings& settings)
        {
            // Longer than a second at 96 kHz would be slow with one-sample blocks; 0.3 s is still
            // longer than any effect's internal scratch block.
            auto whole = makeNoise (samplesFor (0.3, format), format.numChannels, 5, 0.5f);
            auto pieces = whole;

            // Prepared with the whole length as its maximum so that one process() call covers it;
            // the second object gets the case's block size, so each receives at most its prepared
            // maximum.
            auto effect = prepareEffect (row, format, whole.getNumSamples(), settings);
            processInBlocks (*effect, settings, format.sampleRate, whole, whole.getNumSamples());

            // Replaces the first effect; the comparison only needs the two processed buffers.
            effect = prepareEffect (row, format, format.blockSize, settings);
            processInBlocks (*effect, settings, format.sampleRate, pieces, format.blockSize);

            // The framework's processors take block-wise shortcuts when a glide has ended, which
            // round differently; full chorus feedback lifts that to a few millionths.
            EXPECT_LE (largestDifference (whole, pieces), 1.0e-4f);
        });
}

TEST_P (EffectContract, LongerBlocksAndOtherChannelCountsStayInsideTheBuffer)
{
    forEachSettingsGroup (
        [] (const EffectRow& row, const Format& format, const NamedSettings& settings)
        {
            auto effect = prepareEffect (row, format, format.blockSize, settings);
            const auto prepared = format.numChannels;
            // Formats only use 1 or 2 channels, so 3 - prepared always gives the other count.
            const auto other = 3 - prepared; // mono after a stereo prepare, stereo after a mono one
            const auto size = format.blockSize;

            // Covers lengths above the prepared maximum, lengths that do not divide it, the other
            // channel count and empty blocks, then ends with a normal block to show the effect
            // still works; 1 s + 100 samples is longer than 512 at every rate.
            const std::pair<int, int> blocks[] = { { prepared, size },
                                                   { prepared, 3 * size + 17 },
                                                   { other, size },
                                                   { other, 5 * size + 3 },
                                                   { prepared, 0 },
                                                   { prepared, samplesFor (1.0, format) + 100 },
                                                   { other, 0 },
                                                   { prepared, size } };
            // Each block gets its own seed, so no two blocks hold the same noise.
            auto seed = 0;

            for (auto [channels, length] : blocks)
            {
                SCOPED_TRACE (std::to_string (channels) + " channels, " + std::to_string (length) + " samples");
                // A new guarded block for each entry, so every process() call is checked for
                // writes past either end on its own.
                GuardedBlock block (channels, length, ++seed);
                settings.apply (*effect, format.sampleRate);
                effect->process (block.get());

                EXPECT_TRUE (block.guardsIntact());
                EXPECT_TRUE (allFinite (block.get()));
            }
        });
}

INSTANTIATE_TEST_SUITE_P (AllEffects, EffectContract, ::testing::ValuesIn (allCases()),
                          ::testing::PrintToStringParamName());
} // namespace
