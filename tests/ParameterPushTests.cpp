/*
 * Drives a prepared processor block by block and checks that values in the parameter tree reach
 * the effect objects each slot owns. Settings go in through setSlot and set. Then a silent block
 * or a rendered signal runs the processor, and the test reads the effect's getters or measures the
 * output. Tempo-dependent values follow a TestPlayHead that lives on the stack, so each test
 * detaches it with setPlayHead(nullptr) before it goes out of scope. Table-driven tests build a
 * fresh processor for each case.
 */
#include "EngineTestSupport.h"

#include "effects/CompressorEffect.h"
#include "effects/DelayEffect.h"
#include "effects/FilterEffect.h"
#include "effects/RepeaterEffect.h"
#include "effects/ReverbEffect.h"

using namespace engine_testing;
using testing_helpers::dominantFrequency;
using testing_helpers::makeSine;

namespace
{
// One block of 512 silent samples, which lets the processor pass the current parameter values to
// its effects.
void runOneBlock (Processor& processor)
{
    runSilence (processor, 1, 512);
}
} // namespace

TEST (ParameterPush, TempoSyncedDelayTimesFollowTheNoteUnitAndTheTempoOfThePreviousBlock)
{
    struct Case
    {
        int noteUnit;
        double bpm;
        float expectedMs;
    };

    // 8nd = 0.75 beats, 1nd = 6 beats (3000 ms, limited by the delay to 2000), 4n = 1 beat.
    const Case cases[] = { { 9, 120.0, 375.0f }, { 0, 120.0, 2000.0f }, { 7, 100.0, 600.0f }, { 10, 150.0, 200.0f } };

    for (const auto& c : cases)
    {
        auto processor = makePrepared (48000.0, 512);
        TestPlayHead playHead;
        playHead.bpm = c.bpm;
        processor->setPlayHead (&playHead);

        processor->addEffectSlot (Type::Delay, 1);
        setSlot (*processor, Type::Delay, 0, "sync", 1.0f);
        setSlot (*processor, Type::Delay, 0, "syncNoteUnit", (float) c.noteUnit);
        auto& delay = *processor->slotEffects.delayEffects[0];

        // The first block still reads 120 BPM, so 4n at 100 BPM first gives 600 × 100 / 120 = 500
        // ms. 1nd stays at the 2000 ms limit either way. Only the second block shows the host
        // tempo.
        runOneBlock (*processor);
        EXPECT_FLOAT_EQ (delay.getDelayTime(), juce::jmin (2000.0f, c.expectedMs * (float) c.bpm / 120.0f))
            << "the first block still uses 120 BPM";
        runOneBlock (*processor);
        EXPECT_FLOAT_EQ (delay.getDelayTime(), c.expectedMs) << "unit " << c.noteUnit << " at " << c.bpm;

        setSlot (*processor, Type::Delay, 0, "sync", 0.0f);
        runOneBlock (*processor);
        // 250 ms is the slot's default time, which applies again once sync is off.
        EXPECT_FLOAT_EQ (delay.getDelayTime(), 250.0f) << "sync off gives the slot's own time";
        processor->setPlayHead (nullptr);
    }
}

TEST (ParameterPush, PlainValuesReachTheirSettersEveryBlock)
{
    auto processor = makePrepared (44100.0, 512);
    processor->addEffectSlot (Type::Compressor, 1);
    processor->addEffectSlot (Type::Compressor, 2);
    processor->addEffectSlot (Type::Filter, 3);
    processor->addEffectSlot (Type::Reverb, 4);

    setSlot (*processor, Type::Compressor, 1, "threshold", -30.0f);
    setSlot (*processor, Type::Compressor, 1, "ratio", 8.0f);
    setSlot (*processor, Type::Compressor, 1, "attack", 2.5f);
    setSlot (*processor, Type::Compressor, 1, "release", 400.0f);
    setSlot (*processor, Type::Filter, 0, "cutoff", 1234.0f);
    setSlot (*processor, Type::Filter, 0, "resonance", 3.0f);
    setSlot (*processor, Type::Filter, 0, "type", 3.0f);
    setSlot (*processor, Type::Reverb, 0, "room", 0.8f);
    setSlot (*processor, Type::Reverb, 0, "dry", 0.25f);
    runOneBlock (*processor);

    const auto& compressor = *processor->slotEffects.compressorEffects[1];
    EXPECT_FLOAT_EQ (compressor.getThreshold(), -30.0f);
    EXPECT_FLOAT_EQ (compressor.getRatio(), 8.0f);
    EXPECT_FLOAT_EQ (compressor.getAttack(), 2.5f);
    EXPECT_FLOAT_EQ (compressor.getRelease(), 400.0f);
    // Only compressor slot 1 was changed; slot 0 keeps the -12 dB default threshold.
    EXPECT_FLOAT_EQ (processor->slotEffects.compressorEffects[0]->getThreshold(), -12.0f) << "slots are separate";

    const auto& filter = *processor->slotEffects.filterEffects[0];
    // The half-hertz tolerance allows for the trip through the normalised, skewed cutoff range.
    EXPECT_NEAR (filter.getCutoffFrequency(), 1234.0f, 0.5f);
    EXPECT_FLOAT_EQ (filter.getResonance(), 3.0f);
    // Choice index 3 is Notch in the filter type list.
    EXPECT_EQ (filter.getFilterType(), 3);

    const auto& reverb = processor->slotEffects.reverbEffects[0]->getReverbParameters();
    EXPECT_FLOAT_EQ (reverb.roomSize, 0.8f);
    EXPECT_FLOAT_EQ (reverb.dryLevel, 0.25f);
}

TEST (ParameterPush, EntriesReadTheParametersTheirStoredPrefixNames)
{
    auto processor = makePrepared (44100.0, 512);
    setSlot (*processor, Type::Delay, 0, "time", 100.0f);
    setSlot (*processor, Type::Delay, 1, "time", 700.0f);
    setSlot (*processor, Type::Delay, 1, "mix", 0.9f);
    set (*processor, "dist1_mix", 0.2f);

    // Builds a slot list entry by hand, so the prefix need not match the type and the active flag
    // can be cleared.
    const auto entry = [] (Type type, int slot, const char* prefix)
    {
        Processor::EffectSlot e;
        e.type = type;
        e.slotIndex = slot;
        e.parameterPrefix = prefix;
        return e;
    };

    auto& delay = *processor->slotEffects.delayEffects[0];
    const auto runWith = [&] (std::initializer_list<Processor::EffectSlot> entries)
    {
        {
            // The process lock is taken first, then the slot list spin lock. Both are released
            // before runOneBlock processes the block.
            const juce::ScopedLock sl (processor->processLock);
            const juce::SpinLock::ScopedLockType listLock (processor->slotListLock);
            processor->activeSlots.assign (entries);
        }
        runOneBlock (*processor);
    };

    // Both entries drive delay object 0. The second entry's delay2_ values, 700 ms and 0.9,
    // replace the first entry's 100 ms.
    runWith ({ entry (Type::Delay, 0, "delay1_"), entry (Type::Delay, 0, "delay2_") });
    EXPECT_FLOAT_EQ (delay.getDelayTime(), 700.0f) << "the later entry's values win";
    EXPECT_FLOAT_EQ (delay.getMix(), 0.9f);

    runWith ({ entry (Type::Delay, 0, "dist1_") });
    EXPECT_FLOAT_EQ (delay.getMix(), 0.2f) << "a Distortion prefix has a mix";
    EXPECT_FLOAT_EQ (delay.getDelayTime(), 700.0f) << "but no time: the object keeps its own";

    auto inactive = entry (Type::Delay, 0, "delay1_");
    inactive.isActive = false;
    // Each entry is skipped for a different reason: it is flagged inactive, slot 3 lies beyond 0
    // to 2, type 14 lies beyond the effect types, or the prefix names no parameters.
    runWith ({ inactive, entry (Type::Delay, 3, "delay1_"), entry ((Type) 14, 0, "delay1_"),
               entry (Type::Delay, 0, "nonsense_") });
    EXPECT_FLOAT_EQ (delay.getDelayTime(), 700.0f) << "inactive, invalid and unknown entries touch nothing";
}

TEST (ParameterPush, RepeaterIntervalsAndLoopLengthsFollowItsMode)
{
    struct Case
    {
        const char* name;
        double sampleRate, bpm;
        int type;
        std::vector<std::pair<const char*, float>> settings;
        int expectedInterval, expectedLength;
    };

    // Interval and length are in samples. Normal mode: 200 ms at 48 kHz is 9600 samples, and 20
    // repeats make 480 each. 1 ms at 44.1 kHz truncates to 44, and 44 / 100 still yields a length
    // of 1. Sync at 120 BPM: 8nd is 375 ms, 18000 samples. Musical A4: 48000 / 220 Hz gives 218.
    const Case cases[] = {
        { "normal", 48000.0, 120.0, 0, { { "trigerInterval", 200.0f }, { "repeatNum", 20.0f } }, 9600, 480 },
        { "normal, 1 ms", 44100.0, 120.0, 0, { { "trigerInterval", 1.0f }, { "repeatNum", 100.0f } }, 44, 1 },
        { "sync 8nd/8nd", 48000.0, 120.0, 1, { { "syncTrigertUnit", 9.0f }, { "syncNoteUnit", 9.0f } }, 18000, 2250 },
        { "sync 128nt at 200", 44100.0, 200.0, 1, { { "syncTrigertUnit", 23.0f }, { "syncNoteUnit", 23.0f } }, 275, 1 },
        { "musical A4", 48000.0, 120.0, 2, { { "note", 9.0f }, { "octave", 4.0f }, { "cent", 0.0f } }, 18000, 218 },
        { "musical A5",
          44100.0,
          120.0,
          2,
          { { "note", 9.0f }, { "octave", 5.0f }, { "syncTrigertUnit", 10.0f } },
          11025,
          100 },
    };

    for (const auto& c : cases)
    {
        auto processor = makePrepared (c.sampleRate, 512);
        TestPlayHead playHead;
        playHead.bpm = c.bpm;
        processor->setPlayHead (&playHead);
        processor->addEffectSlot (Type::Repeater, 1);
        setSlot (*processor, Type::Repeater, 0, "type", (float) c.type);
        for (auto [suffix, value] : c.settings)
            setSlot (*processor, Type::Repeater, 0, suffix, value);

        // Several blocks are run because the delay test shows the first block still uses the
        // previous tempo.
        runSilence (*processor, 3, 512);
        const auto& repeater = *processor->slotEffects.repeaterEffects[0];
        EXPECT_EQ (repeater.triggerInterval, c.expectedInterval) << c.name;
        EXPECT_EQ (repeater.repeatLength, c.expectedLength) << c.name;
        processor->setPlayHead (nullptr);
    }
}

TEST (ParameterPush, PlacingASlotLoadsItsPlainValuesAndTheNextBlockAppliesItsLaws)
{
    auto processor = makePrepared (48000.0, 512);
    auto& delay = *processor->slotEffects.delayEffects[0];
    auto& repeater = *processor->slotEffects.repeaterEffects[0];

    setSlot (*processor, Type::Delay, 0, "sync", 1.0f);
    setSlot (*processor, Type::Delay, 0, "syncNoteUnit", 9.0f);
    // Placing the slot loads values at once, with no block run. The plain 250 ms time arrives even
    // though sync is on.
    processor->addEffectSlot (Type::Delay, 1);
    EXPECT_FLOAT_EQ (delay.getDelayTime(), 250.0f) << "the load ignores sync";

    repeater.setTriggerInterval (4800);
    setSlot (*processor, Type::Repeater, 0, "type", 1.0f); // Sync, but the load uses the Normal law
    processor->addEffectSlot (Type::Repeater, 2);
    // 240 is 4800 / 20, the preset interval divided by the default repeat count. Only afterwards
    // does the interval become 9600, which is 200 ms at 48 kHz.
    EXPECT_EQ (repeater.repeatLength, 240) << "repeat count first, from the interval the object held";
    EXPECT_EQ (repeater.triggerInterval, 9600);

    // After one block, sync with 8nd at 120 BPM gives 375 ms for the delay and 18000 samples for
    // the repeater.
    runOneBlock (*processor);
    EXPECT_FLOAT_EQ (delay.getDelayTime(), 375.0f);
    EXPECT_EQ (repeater.triggerInterval, 18000) << "the push applies the Sync law";
}

TEST (ParameterPush, PitchShiftFollowsTheFreeAndTheMusicalLaw)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        double expectedHz;
    };

    // Free pitch from -1 to 1 spans an octave down to an octave up. Musical mode adds octave,
    // semitone and cent steps, so 7 semitones gives 440 × 2^(7/12), about 659 Hz.
    const Case cases[] = {
        { "free, 0", { { "pitch", 0.0f } }, 440.0 },
        { "free, an octave up", { { "pitch", 1.0f } }, 880.0 },
        { "free, an octave down", { { "pitch", -1.0f } }, 220.0 },
        { "musical, a fifth up", { { "musical", 1.0f }, { "semi", 7.0f } }, 440.0 * std::pow (2.0, 7.0 / 12.0) },
        { "musical, octave and cents down",
          { { "musical", 1.0f }, { "octave", -1.0f }, { "cent", -50.0f } },
          220.0 * std::pow (2.0, -50.0 / 1200.0) },
    };

    constexpr double rate = 48000.0;

    for (const auto& c : cases)
    {
        auto processor = makePrepared (rate, 512);
        placeAtListeningPoint (*processor, Type::PitchShifter);
        for (auto [suffix, value] : c.settings)
            setSlot (*processor, Type::PitchShifter, 0, suffix, value);

        const auto output = render (*processor, makeSine (440.0f, rate, 48000), 512);
        // The search covers only 100 to 1500 Hz, which holds every expected peak, from about 214
        // Hz to 880 Hz.
        const auto measured = dominantFrequency (output, 0, rate, 100.0, 1500.0, 24000, 16384);
        // The error is measured in cents, so the 10 cent tolerance is the same fraction of the
        // frequency at 220 Hz as at 880 Hz.
        EXPECT_NEAR (1200.0 * std::log2 (measured / c.expectedHz), 0.0, 10.0) << c.name << ": " << measured << " Hz";
    }
}

TEST (ParameterPush, RingModCarrierFollowsTheFreeAndTheNoteLaw)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        double carrierHz;
    };

    // The octave 4 A is 220 Hz and the octave 5 A is 440 Hz, so the sidebands are 780 and 1220 Hz,
    // and 560 and 1440 Hz. Free 300 Hz gives 700 and 1300 Hz.
    const Case cases[] = {
        { "free 300 Hz", { { "musical", 0.0f }, { "freq", 300.0f } }, 300.0 },
        { "A of octave 4", { { "musical", 1.0f }, { "note", 9.0f }, { "octave", 4.0f } }, 220.0 },
        { "A of octave 5", { { "musical", 1.0f }, { "note", 9.0f }, { "octave", 5.0f } }, 440.0 },
    };

    constexpr double rate = 48000.0;

    for (const auto& c : cases)
    {
        auto processor = makePrepared (rate, 512);
        placeAtListeningPoint (*processor, Type::RingMod);
        for (auto [suffix, value] : c.settings)
            setSlot (*processor, Type::RingMod, 0, suffix, value);

        // A sine carrier moves a 1 kHz tone to the two sidebands 1000 +- carrier.
        const auto output = render (*processor, makeSine (1000.0f, rate, 24000), 512);
        // Both windows stop 1 Hz short of 1000, so the input tone itself lies outside each search.
        const auto lower = dominantFrequency (output, 0, rate, 400.0, 999.0, 8000, 16000);
        const auto upper = dominantFrequency (output, 0, rate, 1001.0, 1600.0, 8000, 16000);
        EXPECT_NEAR (lower, 1000.0 - c.carrierHz, 2.0) << c.name;
        EXPECT_NEAR (upper, 1000.0 + c.carrierHz, 2.0) << c.name;
    }
}

TEST (ParameterPush, ASyncedTremoloRestartsEveryBlockWhileTheHostIsStopped)
{
    struct Case
    {
        const char* name;
        bool sync, playing, blocksRepeat;
    };

    // Only a synced tremolo with a stopped host is expected to restart every block. While the host
    // plays, or when the tremolo runs free, the LFO keeps its phase across blocks.
    const Case cases[] = {
        { "synced, host stopped", true, false, true },
        { "synced, host playing", true, true, false },
        { "free, host stopped", false, false, false },
    };

    for (const auto& c : cases)
    {
        auto processor = makePrepared (48000.0, 512);
        TestPlayHead playHead;
        playHead.playing = c.playing;
        processor->setPlayHead (&playHead);
        placeAtListeningPoint (*processor, Type::Tremolo);
        setSlot (*processor, Type::Tremolo, 0, "depth", 1.0f);
        setSlot (*processor, Type::Tremolo, 0, "rate", 7.0f);
        setSlot (*processor, Type::Tremolo, 0, "sync", c.sync ? 1.0f : 0.0f);

        // A steady input shows the LFO itself; blocks 3 and 4 begin in the same phase only if it restarts.
        juce::AudioBuffer<float> input (2, 4 * 512);
        input.clear();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (input.getWritePointer (ch), 0.5f, input.getNumSamples());
        const auto output = render (*processor, input, 512);

        // Compares block 3 (samples 1024 to 1535) with block 4 (1536 to 2047), sample by sample,
        // on channel 0.
        float largestDifference = 0.0f;
        for (int i = 0; i < 512; ++i)
            largestDifference = std::max (
                largestDifference, std::abs (output.getSample (0, 2 * 512 + i) - output.getSample (0, 3 * 512 + i)));

        // The two thresholds are far apart, so tiny numeric noise cannot pass for a running LFO,
        // and a moving LFO cannot pass for a restart.
        if (c.blocksRepeat)
            EXPECT_LT (largestDifference, 1.0e-6f) << c.name;
        else
            EXPECT_GT (largestDifference, 1.0e-2f) << c.name;

        processor->setPlayHead (nullptr);
    }
}
