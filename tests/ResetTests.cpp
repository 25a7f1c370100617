/*
 * Tests Processor::resetAll by filling the processor with random parameters, two effect slots, a
 * custom presets folder and a sequencer step, then resetting it while a listener records every
 * parameter change the host is told of. The first test checks that the slots and step are cleared,
 * the folder survives, and all but five parameters return to their defaults. It also checks that
 * the host hears of 481 parameters in a fixed order, even on a second reset that changes nothing.
 * The second test checks that a reset stops the listening point moving and lets audio through
 * unchanged.
 */
#include "EngineTestSupport.h"
#include "StateTestSupport.h"

using namespace state_testing;

namespace
{
/** Records the index of every parameter change the host hears of, in order. */
struct HostRecorder final : juce::AudioProcessorListener
{
    // Registers on construction and unregisters on destruction, so the referenced processor must
    // outlive the recorder.
    explicit HostRecorder (Processor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    // The index is the parameter's position in getParameters(), which the test later maps back to
    // a paramID.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changed.push_back (index);
    }
    // Required by the listener interface; non-parameter changes are ignored.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    Processor& processor;
    std::vector<int> changed;
};

/** The parameter IDs a reset sets, in the order the host hears of them. */
std::vector<juce::String> expectedResetOrder()
{
    // Each entry pairs an effect's ID word with its own suffixes in host order; a full ID reads
    // word, slot number, underscore, suffix, such as "reverb2_room".
    const std::vector<std::pair<const char*, std::vector<const char*>>> ownSuffixes{
        { "dist", { "drive", "cutoff", "resonance", "mix", "mode", "tone", "volume" } },
        { "reverb", { "room", "damping", "wet", "dry", "tone", "volume" } },
        { "delay", { "time", "feedback", "mix", "tone", "syncNoteUnit", "sync", "volume" } },
        { "chorus", { "rate", "depth", "mix", "tone", "delay", "feedback", "volume" } },
        { "filter", { "cutoff", "resonance", "type", "volume" } },
        { "comp", { "threshold", "ratio", "attack", "release", "volume" } },
        { "pitch", { "pitch", "octave", "semi", "cent", "musical", "volume" } },
        { "dec", { "bitDepth", "sampleRate", "mix", "cutoff", "resonance", "tone", "volume" } },
        { "phasor", { "rate", "depth", "feedback", "mix", "tone", "lfoPhase", "volume" } },
        { "vibrato", { "rate", "depth", "mix", "syncNoteUnit", "sync", "volume" } },
        { "tremolo", { "rate", "depth", "waveform", "syncNoteUnit", "sync", "volume" } },
        { "repeater",
          { "direction", "repeatNum", "sync", "syncNoteUnit", "reverse", "trigerInterval", "syncTrigertUnit", "type",
            "note", "octave", "cent", "volume" } },
        { "ringMod", { "freq", "depth", "note", "octave", "cent", "waveform", "musical", "volume" } },
    };

    // The thirteen global parameters, which the host hears of before any slot parameter.
    std::vector<juce::String> ids{ "distanceControlX",
                                   "distanceControlY",
                                   "movementType",
                                   "autoMoveSmoothness",
                                   "silent",
                                   "autoMoveVerticvalFreq",
                                   "autoMoveHorizontalFreq",
                                   "autoMoveVerticvalAmp",
                                   "autoMoveHorizontalAmp",
                                   "autoMove",
                                   "freeMove",
                                   "noteUnit",
                                   "stepNumber" };

    // Slot is the outer loop, so all thirteen effects of slot 1 come before any of slot 2.
    for (int slot = 1; slot <= 3; ++slot)
    {
        for (const auto& [word, suffixes] : ownSuffixes)
        {
            const auto prefix = juce::String (word) + juce::String (slot) + "_";
            // The four shared suffixes precede each effect's own, giving "dist1_coverage" through
            // "dist1_pan" before "dist1_drive".
            for (auto* common : { "coverage", "posX", "posY", "pan" })
                ids.push_back (prefix + common);
            for (auto* suffix : suffixes)
                ids.push_back (prefix + suffix);
        }
    }

    // Sixteen steps of three parameters each, for example "sequencerStep0_effectType", add 48 IDs.
    for (int step = 0; step < 16; ++step)
        for (auto* suffix : { "_effectType", "_slotIndex", "_slotRepeat" })
            ids.push_back ("sequencerStep" + juce::String (step) + suffix);

    return ids;
}
} // namespace

TEST (Reset, ReturnsEverythingButFiveParametersToDefaultsAndTellsTheHostOfEach)
{
    ScopedTemporaryHome home;
    Processor processor;
    // A fixed seed keeps the randomised starting state the same on every run.
    juce::Random random (5);
    randomiseParameters (processor, random);
    processor.addEffectSlot (Processor::Reverb, 1);
    processor.addEffectSlot (Processor::Delay, 2);
    processor.setCustomPresetsFolder ("/kept");
    processor.lastStep = 4;

    // These five must keep their randomised values through the reset.
    const std::set<juce::String> kept{ "effectType", "dryLeakage", "reset", "sequentialMoveType", "spatialPanning" };
    std::map<juce::String, float> keptValues;
    // Captured before the listener is attached and before the reset.
    for (const auto& id : kept)
        keptValues[id] = valueOf (processor, id);

    // Declared after processor, so it is destroyed first and unregisters while the processor still
    // exists.
    HostRecorder host (processor);
    processor.resetAll();

    EXPECT_TRUE (processor.activeSlots.empty());
    EXPECT_TRUE (usedSlots (processor).empty());
    EXPECT_EQ (processor.lastStep.load(), 0);
    EXPECT_EQ (processor.getCustomPresetsFolder(), "/kept");

    // Kept parameters are compared against their captured values; every other one must sit exactly
    // at its normalised default.
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (kept.count (ranged->paramID) != 0)
            EXPECT_EQ (valueOf (processor, ranged->paramID), keptValues[ranged->paramID]) << ranged->paramID;
        else
            EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
    }

    std::vector<juce::String> heard;
    for (auto index : host.changed)
        heard.push_back (dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->paramID);
    EXPECT_EQ (heard, expectedResetOrder());
    // 13 globals, 3 slots of 140 (13 effects with 4 shared suffixes each plus 88 own suffixes),
    // and 48 step parameters give 13 + 420 + 48 = 481.
    EXPECT_EQ (heard.size(), 481u);

    // A second reset finds nothing to change but still tells the host of all 481.
    const auto values = parameterValues (processor);
    // Cleared so the count below covers only the second reset.
    host.changed.clear();
    processor.resetAll();
    EXPECT_EQ (parameterValues (processor), values);
    EXPECT_EQ (host.changed.size(), 481u);

    EXPECT_EQ (processor.addEffectSlot (Processor::Reverb, 7), 0);
}

TEST (Reset, StopsTheMovementAndPassesAudioThroughUntilASlotIsPlaced)
{
    auto processor = engine_testing::makePrepared (44100.0, 512);
    engine_testing::placeAtListeningPoint (*processor, Processor::Distortion);
    setValue (*processor, "movementType", 2.0f); // sinusoidal
    // Twenty silent 512-sample blocks with sinusoidal movement move the listening point away from
    // where it started before the reset.
    engine_testing::runSilence (*processor, 20, 512);
    processor->resetAll();

    // 4096 samples, processed as eight blocks of 512.
    const auto input = testing_helpers::makeSine (440.0f, 44100.0, 4096);
    const auto output = engine_testing::render (*processor, input, 512);

    // Exact equality: with no slot placed, the output must be bit-for-bit the input.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));

    // The reset also returns the listening point to the centre and the bounce velocity to 0.01 on
    // each axis.
    EXPECT_EQ (engine_testing::listeningPoint (*processor), juce::Point<float> (0.5f, 0.5f));
    EXPECT_EQ (processor->getBounceVelocity(), juce::Point<float> (0.01f, 0.01f));
}
