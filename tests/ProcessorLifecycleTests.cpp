/*
 * Exercises the engine Processor's lifecycle through the engine_testing helpers: what a fresh
 * instance holds, what a second prepareToPlay keeps and what it recomputes, and how preset
 * listeners are registered and told of a load. Effect objects are looked up by type and slot, and
 * exist from construction whether placed or not. A position, a parameter and two active slots set
 * before the second prepare must all survive it.
 */
#include "EngineTestSupport.h"

#include "effects/RepeaterEffect.h"

using namespace engine_testing;

TEST (ProcessorLifecycle, ANewProcessorStartsEmptyAndCentred)
{
    Processor processor;
    EXPECT_TRUE (processor.activeSlots.empty());
    EXPECT_EQ (std::count (processor.slotInUse.begin(), processor.slotInUse.end(), true), 0);
    EXPECT_EQ (processor.getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (processor.getHostBpm(), 120.0f);
    EXPECT_EQ (processor.lastStep.load(), 0);
    EXPECT_EQ (processor.currentStep.load(), 0);
    EXPECT_EQ (listeningPoint (processor), juce::Point (0.5f, 0.5f));
    EXPECT_EQ (processor.getTotalNumInputChannelsInUse(), 2);

    // Each type from 1 to numEffectTypes has an object in every slot before any is placed. Lookups
    // outside those ranges, as in the three checks below, give nullptr.
    for (int type = 1; type <= numEffectTypes; ++type)
        for (int slot = 0; slot < numSlotsPerType; ++slot)
            EXPECT_NE (processor.slotEffects.get ((Type) type, slot), nullptr) << type << "/" << slot;

    EXPECT_EQ (processor.slotEffects.get (Type::NoEffect, 0), nullptr);
    EXPECT_EQ (processor.slotEffects.get ((Type) 14, 0), nullptr);
    EXPECT_EQ (processor.slotEffects.get (Type::Delay, 3), nullptr);
}

TEST (ProcessorLifecycle, PreparingAgainKeepsSlotsPositionsAndParameters)
{
    auto processor = makePrepared (48000.0, 256);
    // A reference to a Repeater object that is never placed here shows that prepareToPlay reaches
    // unplaced objects. It also shows that the same object is still there after the second
    // prepare.
    const auto& repeater = *processor->slotEffects.repeaterEffects[2];
    EXPECT_EQ (repeater.sampleRate, 48000.0) << "every object is prepared, placed or not";

    placeAtListeningPoint (*processor, Type::PitchShifter);
    processor->addEffectSlot (Type::Delay, 2);
    processor->setEffectPositionNormalized (Type::Delay, 0, 0.2f, 0.7f);
    setSlot (*processor, Type::Delay, 0, "time", 820.0f);
    runSilence (*processor, 3, 256);

    // Preparing again at a new rate and block size must keep both active slots, the Delay position
    // and its time value, read back as delay1_time, while the effects take the new rate.
    processor->prepareToPlay (96000.0, 1024);
    EXPECT_EQ (processor->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (repeater.sampleRate, 96000.0);
    EXPECT_EQ (processor->activeSlots.size(), 2u);
    EXPECT_TRUE (processor->slotInUse[(size_t) Processor::slotInUseIndex (Type::Delay, 0)]);
    EXPECT_LT (processor->getEffectPositionNormalized (Type::Delay, 0).getDistanceFrom ({ 0.2f, 0.7f }), 1.0e-6f);
    EXPECT_EQ (valueOf (*processor, "delay1_time"), 820.0f);

    // The dry weight now ramps over 10 ms at the new rate: 960 samples.
    set (*processor, "dryLeakage", 1.0f);
    // With dryLeakage at full, moving the distance control starts a dry weight ramp. The ramp has
    // ended by index 959, where the output matches the input, while at index 900 it still differs.
    processor->setDistanceControlPositionNormalized (0.95f, 0.95f);
    const auto input = testing_helpers::makeNoise (2048, 2, 1);
    const auto output = render (*processor, input, 1024);
    EXPECT_NEAR (output.getSample (0, 959), input.getSample (0, 959), 1.0e-6f);
    EXPECT_GT (std::abs (output.getSample (0, 900) - input.getSample (0, 900)), 0.0f);
}

TEST (ProcessorLifecycle, PresetListenersAreRegisteredOnceAndToldNewestFirst)
{
    Processor processor;
    std::vector<juce::String> calls;

    // Each listener appends its tag to a shared log, so the order of presetLoaded calls can be
    // compared.
    struct Listener final : Processor::PresetListener
    {
        Listener (std::vector<juce::String>& log, const char* tag) : calls (log), name (tag) {}
        void presetLoaded (const juce::String&) override { calls.push_back (name); }
        std::vector<juce::String>& calls;
        juce::String name;
    };

    // Adding sequencerView a second time must not register it twice, and removing a listener that
    // was never added must change nothing.
    Listener sequencerView (calls, "sequencer view"), editor (calls, "editor"), stranger (calls, "stranger");
    processor.addPresetListener (&sequencerView);
    processor.addPresetListener (&editor);
    processor.addPresetListener (&sequencerView);
    processor.removePresetListener (&stranger);

    // The save must succeed for the load to find the preset. The load then calls each listener
    // once, the last added first.
    ASSERT_TRUE (processor.savePreset ("listeners"));
    processor.loadPreset ("listeners");
    EXPECT_EQ (calls, (std::vector<juce::String>{ "editor", "sequencer view" }));

    // Once both listeners are removed, a load must call no one.
    processor.removePresetListener (&editor);
    processor.removePresetListener (&sequencerView);
    calls.clear();
    processor.loadPreset ("listeners");
    EXPECT_TRUE (calls.empty());
}
