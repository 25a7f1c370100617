// Every effect's output, with its parameters moving during the render, against renders of the
// same input kept in tests/golden/. A faster form of an effect must sound the same: the
// difference stays at least 80 dB below the output's level.
//
// GYRAFIELD_WRITE_GOLDENS=1 writes the renders afresh from the current code instead of
// comparing; do that only on purpose, when a change of sound is intended.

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

#include <array>
#include <functional>
#include <limits>
#include <optional>

using namespace testing_helpers;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int numChannels = 2;
constexpr int renderLength = 8820; // 0.2 s: the whole set of renders stays under 2 MB
constexpr int maximumBlockSize = 512;
constexpr double allowedDifferenceDb = -80.0;

/** Where the render stands when a block starts: the time, and the host's tempo and transport,
    which ramp and switch during the render so that synced rates move and restart too. */
struct Moment
{
    double seconds;

    /** 0..1 along a sine of the given rate, starting at the given fraction of its cycle. */
    float sweep (double cyclesPerSecond, double startCycle = 0.0) const
    {
        return (float) (0.5 +
                        0.5 * std::sin (juce::MathConstants<double>::twoPi * (cyclesPerSecond * seconds + startCycle)));
    }

    /** A value between two ends along a sweep. */
    float between (float low, float high, double cyclesPerSecond, double startCycle = 0.0) const
    {
        return low + (high - low) * sweep (cyclesPerSecond, startCycle);
    }

    /** One of count choices, stepping on every interval seconds. */
    int step (int count, double interval) const { return (int) (seconds / interval) % count; }

    /** The second half of the render runs synced to the tempo. */
    bool synced() const { return seconds >= 0.1; }

    /** The transport stops for a moment while synced: a synced LFO restarts in every such block. */
    bool hostPlaying() const { return seconds < 0.12 || seconds >= 0.14; }

    float bpm() const { return (float) (90.0 + 300.0 * seconds); }

    /** A note length of 1/32 to 1/4 in beats, stepping through the render. */
    double noteBeats() const { return std::array<double, 4>{ 0.125, 0.25, 0.5, 1.0 }[(size_t) step (4, 0.03)]; }

    float syncedRateHz() const { return (float) (bpm() / 60.0 / noteBeats()); }
    float syncedMilliseconds() const { return (float) (noteBeats() * 60000.0 / bpm()); }
};

/** Moves an effect's parameters before a block, as the engine pushes a slot's parameters. */
using Move = std::function<void (BaseEffect&, const Moment&)>;

struct GoldenRow
{
    std::string name;
    std::function<std::unique_ptr<BaseEffect>()> create;
    Move move;
};

void PrintTo (const GoldenRow& row, std::ostream* os)
{
    *os << row.name;
}

template <typename Effect> GoldenRow makeRow (std::string name, void (*move) (Effect&, const Moment&))
{
    return { std::move (name), []() -> std::unique_ptr<BaseEffect> { return std::make_unique<Effect>(); },
             [move] (BaseEffect& effect, const Moment& moment) { move (static_cast<Effect&> (effect), moment); } };
}

/** A synced LFO effect's rate as the engine sets it: free, or from the tempo with a restart
    while the transport stands. */
template <typename LfoEffect> void moveLfoRate (LfoEffect& effect, const Moment& m, float low, float high)
{
    if (! m.synced())
    {
        effect.setRate (m.between (low, high, 4.0));
        return;
    }

    if (! m.hostPlaying())
        effect.resetPhase();

    effect.setRate (m.syncedRateHz());
}

std::vector<GoldenRow> goldenRows()
{
    return {
        makeRow<DistortionEffect> ("Distortion",
                                   [] (DistortionEffect& e, const Moment& m)
                                   {
                                       e.setDrive (m.sweep (5.0));
                                       e.setCutoffFrequency (m.between (200.0f, 20000.0f, 3.0, 0.25));
                                       e.setResonance (m.between (0.1f, 8.0f, 7.0));
                                       e.setMix (m.between (0.3f, 1.0f, 2.0));
                                       e.setMode (m.step (12, 1.0 / 60.0));
                                       e.setTone (m.sweep (6.0, 0.5));
                                   }),
        makeRow<ReverbEffect> ("Reverb",
                               [] (ReverbEffect& e, const Moment& m)
                               {
                                   e.setRoomSize (m.sweep (5.0, 0.75));
                                   e.setDamping (m.sweep (3.0));
                                   e.setWetLevel (m.between (0.5f, 1.0f, 4.0));
                                   e.setDryLevel (m.between (0.0f, 0.5f, 6.0));
                                   e.setTone (m.sweep (5.0, 0.5));
                               }),
        makeRow<DelayEffect> ("Delay",
                              [] (DelayEffect& e, const Moment& m)
                              {
                                  e.setDelayTime (m.synced() ? m.syncedMilliseconds() : m.between (1.0f, 60.0f, 5.0));
                                  e.setFeedback (m.between (0.0f, 0.95f, 3.0));
                                  e.setMix (m.sweep (4.0, 0.25));
                                  e.setTone (m.sweep (6.0));
                              }),
        makeRow<ChorusEffect> ("Chorus",
                               [] (ChorusEffect& e, const Moment& m)
                               {
                                   e.setRate (m.between (0.1f, 10.0f, 5.0));
                                   e.setDepth (m.sweep (3.0));
                                   e.setMix (m.sweep (4.0, 0.5));
                                   e.setTone (m.sweep (6.0, 0.25));
                                   e.setCentreDelay (m.between (0.1f, 30.0f, 2.0));
                                   e.setFeedback (m.between (0.0f, 0.9f, 5.0, 0.5));
                               }),
        makeRow<FilterEffect> ("Filter",
                               [] (FilterEffect& e, const Moment& m)
                               {
                                   e.setCutoffFrequency (m.between (50.0f, 15000.0f, 5.0));
                                   e.setResonance (m.between (0.1f, 10.0f, 3.0));
                                   e.setFilterType (m.step (4, 0.05));
                               }),
        makeRow<CompressorEffect> ("Compressor",
                                   [] (CompressorEffect& e, const Moment& m)
                                   {
                                       e.setThreshold (m.between (-40.0f, 0.0f, 5.0));
                                       e.setRatio (m.between (1.0f, 20.0f, 3.0));
                                       e.setAttack (m.between (0.1f, 20.0f, 4.0));
                                       e.setRelease (m.between (10.0f, 200.0f, 6.0));
                                   }),
        makeRow<PitchShifterEffect> ("PitchShifter",
                                     [] (PitchShifterEffect& e, const Moment& m)
                                     {
                                         const auto octaves = m.between (-1.0f, 1.0f, 5.0);
                                         e.setShift ((1.0f - std::pow (2.0f, octaves)) * 10.0f);
                                     }),
        makeRow<DecimaterEffect> ("Decimater",
                                  [] (DecimaterEffect& e, const Moment& m)
                                  {
                                      e.setBitDepth (m.between (1.0f, 16.0f, 5.0));
                                      e.setRateReduction (m.between (0.01f, 1.0f, 3.0));
                                      e.setCutoffFrequency (m.between (200.0f, 20000.0f, 4.0));
                                      e.setResonance (m.between (0.1f, 8.0f, 6.0));
                                      e.setTone (m.sweep (5.0, 0.5));
                                  }),
        makeRow<PhasorEffect> ("Phasor",
                               [] (PhasorEffect& e, const Moment& m)
                               {
                                   e.setRate (m.between (0.1f, 10.0f, 3.0));
                                   e.setDepth (m.sweep (4.0, 0.25));
                                   e.setFeedback (m.between (0.0f, 0.9f, 5.0));
                                   e.setTone (m.sweep (6.0, 0.5));
                                   // For a while both channels sweep alike, the engine's default.
                                   e.setStereoPhase (m.seconds < 0.05 ? 0.0f : m.between (-1.57f, 1.57f, 5.0));
                               }),
        makeRow<VibratoEffect> ("Vibrato",
                                [] (VibratoEffect& e, const Moment& m)
                                {
                                    e.setDepth (m.sweep (5.0));
                                    e.setMix (m.between (0.5f, 1.0f, 3.0));
                                    moveLfoRate (e, m, 0.1f, 20.0f);
                                }),
        makeRow<TremoloEffect> ("Tremolo",
                                [] (TremoloEffect& e, const Moment& m)
                                {
                                    e.setDepth (m.sweep (5.0));
                                    e.setWaveform (m.step (5, 0.02));
                                    moveLfoRate (e, m, 0.1f, 20.0f);
                                }),
        makeRow<RepeaterEffect> ("Repeater",
                                 [] (RepeaterEffect& e, const Moment& m)
                                 {
                                     // Forwards only: a backwards loop made longer while it plays may read
                                     // silence where older audio used to be, since the Repeater keeps only
                                     // the recording a loop can read back. The next row plays backwards.
                                     e.setPlaying (true);
                                     e.setReverse (false);

                                     if (! m.synced())
                                     {
                                         e.setRepeatNum (m.between (1.0f, 100.0f, 5.0));
                                         e.setTriggerInterval (
                                             (int) (m.between (1.0f, 40.0f, 4.0) * sampleRate * 0.001));
                                         return;
                                     }

                                     const auto interval = (int) (60.0 / m.bpm() * m.noteBeats() * sampleRate);
                                     e.setNoteDivision ((float) m.noteBeats());
                                     e.setTriggerInterval (interval);
                                     e.setRepeatLength ((int) ((float) interval * (float) m.noteBeats() / 6.0f));
                                 }),
        makeRow<RepeaterEffect> ("RepeaterBackwards",
                                 [] (RepeaterEffect& e, const Moment& m)
                                 {
                                     // One interval, and a loop that only ever grows shorter, so that every
                                     // read after the first interval (which reaches back before the take)
                                     // lands on recording the Repeater keeps.
                                     e.setPlaying (true);
                                     e.setReverse (true);
                                     e.setTriggerInterval ((int) (0.025 * sampleRate));
                                     e.setRepeatNum ((float) (1 + (int) (m.seconds / 0.025)));
                                 }),
        makeRow<RingModEffect> ("RingMod",
                                [] (RingModEffect& e, const Moment& m)
                                {
                                    // The engine prepares a RingMod before every block.
                                    e.prepare (sampleRate, maximumBlockSize, numChannels);
                                    e.setFrequency (m.between (20.0f, 5000.0f, 5.0));
                                    e.setDepth (m.sweep (3.0));
                                    e.setWaveform (m.step (4, 0.05));
                                }),
    };
}

/** Stereo noise, then a stereo sine sweeping from 20 Hz to 20 kHz, the right channel a quarter
    cycle ahead. */
juce::AudioBuffer<float> makeInput (int signal)
{
    if (signal == 0)
        return makeNoise (renderLength, numChannels, 16);

    juce::AudioBuffer<float> sweep (numChannels, renderLength);
    const auto duration = renderLength / sampleRate;
    const auto octaves = std::log2 (1000.0);

    for (int i = 0; i < renderLength; ++i)
    {
        // The phase of an exponential sweep: the integral of 20 Hz x 1000^(t / duration).
        const auto t = i / sampleRate;
        const auto cycles = 20.0 * duration / (octaves * std::log (2.0)) * (std::pow (1000.0, t / duration) - 1.0);

        for (int ch = 0; ch < numChannels; ++ch)
            sweep.setSample (ch, i,
                             0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * (cycles + 0.25 * ch)));
    }

    return sweep;
}

/** Renders one input through a fresh effect in blocks of changing sizes, moving its parameters
    before every block. */
juce::AudioBuffer<float> render (const GoldenRow& row, int signal)
{
    auto effect = row.create();
    effect->prepare (sampleRate, maximumBlockSize, numChannels);

    auto buffer = makeInput (signal);
    constexpr int blockSizes[] = { 64, 13, 512, 100, 1, 256, 37 };
    size_t next = 0;

    for (int start = 0; start < renderLength;)
    {
        const auto length = juce::jmin (blockSizes[next++ % std::size (blockSizes)], renderLength - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, start, length);
        row.move (*effect, { start / sampleRate });
        effect->process (block);
        start += length;
    }

    return buffer;
}

juce::File goldenFile (const GoldenRow& row)
{
    return juce::File (GYRAFIELD_GOLDEN_DIR).getChildFile (row.name + ".f32");
}

// The file: "GYGR", then the channel count and the frame count of each render as 32-bit
// integers, then every render's channels one after another as 32-bit floats, little-endian.
constexpr int fileMagic = 0x52475947;
constexpr int numSignals = 2;

void writeGolden (const juce::File& file, const std::array<juce::AudioBuffer<float>, numSignals>& renders)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();

    out.writeInt (fileMagic);
    out.writeInt (numChannels);
    out.writeInt (renderLength);

    for (const auto& buffer : renders)
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < renderLength; ++i)
                out.writeFloat (buffer.getSample (ch, i));
}

std::optional<std::array<juce::AudioBuffer<float>, numSignals>> readGolden (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk() || in.readInt() != fileMagic || in.readInt() != numChannels || in.readInt() != renderLength)
        return std::nullopt;

    std::array<juce::AudioBuffer<float>, numSignals> renders;

    for (auto& buffer : renders)
    {
        buffer.setSize (numChannels, renderLength);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < renderLength; ++i)
                buffer.setSample (ch, i, in.readFloat());
    }

    if (in.isExhausted() && in.getPosition() == in.getTotalLength())
        return renders;

    return std::nullopt;
}

/** The difference's level relative to the expected output's, over all channels, in dB. */
double differenceDb (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
{
    double signal = 0.0, difference = 0.0;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int i = 0; i < renderLength; ++i)
        {
            const auto e = (double) expected.getSample (ch, i);
            const auto a = (double) actual.getSample (ch, i);
            signal += e * e;
            difference += (a - e) * (a - e);
        }
    }

    // A non-finite sample makes the difference infinite.
    if (! std::isfinite (difference))
        return std::numeric_limits<double>::infinity();

    return 10.0 * std::log10 (juce::jmax (difference, 1.0e-30) / juce::jmax (signal, 1.0e-30));
}

class GoldenRenderTest : public ::testing::TestWithParam<GoldenRow>
{
};

TEST_P (GoldenRenderTest, SoundsAsTheKeptRenders)
{
    const auto& row = GetParam();
    const std::array<juce::AudioBuffer<float>, numSignals> renders{ render (row, 0), render (row, 1) };
    const auto file = goldenFile (row);

    if (juce::SystemStats::getEnvironmentVariable ("GYRAFIELD_WRITE_GOLDENS", {}) == "1")
    {
        writeGolden (file, renders);
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }

    const auto golden = readGolden (file);
    ASSERT_TRUE (golden.has_value()) << "missing or unreadable: " << file.getFullPathName();

    const char* signalNames[] = { "noise", "sweep" };

    for (int signal = 0; signal < numSignals; ++signal)
    {
        const auto& expected = (*golden)[(size_t) signal];
        ASSERT_GT (rms (expected, 0), 1.0e-3) << "a silent render would compare nothing";

        const auto db = differenceDb (expected, renders[(size_t) signal]);
        RecordProperty (std::string (signalNames[signal]) + "DifferenceDb", juce::String (db, 1).toStdString());
        EXPECT_LE (db, allowedDifferenceDb) << signalNames[signal];
    }
}

INSTANTIATE_TEST_SUITE_P (AllEffects, GoldenRenderTest, ::testing::ValuesIn (goldenRows()),
                          [] (const ::testing::TestParamInfo<GoldenRow>& row) { return row.param.name; });
} // namespace
