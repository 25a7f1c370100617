/*
 * Checks the ID strings the processor builds for slot and sequencer-step parameters, and that
 * those IDs name real parameters in its value tree state. Slot prefixes join an effect word, the
 * one-based slot number and an underscore. They come back empty outside effect types 1 to 13 or
 * slots 0 to 2. Step IDs embed any integer step as written, and the 16 real steps have integer
 * parameters with fixed ranges and defaults.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <climits>

using Type = AudioPluginAudioProcessor::EffectType;

TEST (ParameterIds, SlotPrefixJoinsTypeWordSlotNumberAndUnderscore)
{
    AudioPluginAudioProcessor processor;
    // Indexed by type minus one: entry 0 belongs to effect type 1, so words[type - 1] lines up
    // with the cast in the loop below.
    const char* const words[]{"dist", "reverb", "delay",   "chorus",  "filter",   "comp",   "pitch",
                              "dec",  "phasor", "vibrato", "tremolo", "repeater", "ringMod"};

    // Covers every valid pair, 13 types times 3 slots. The zero-based slot shows up one-based in
    // the prefix, so type 2 with slot 0 gives reverb1_.
    for (int type = 1; type <= 13; ++type)
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ (processor.getSlotParameterPrefix ((Type)type, slot),
                       juce::String (words[type - 1]) + juce::String (slot + 1) + "_")
                << "type " << type << " slot " << slot;

    EXPECT_EQ (processor.getSlotParameterPrefix (Type::Reverb, 1), "reverb2_");
    EXPECT_EQ (processor.getSlotParameterPrefix (Type::Decimater, 0), "dec1_");
    EXPECT_EQ (processor.getSlotParameterPrefix (Type::RingMod, 2), "ringMod3_");
}

TEST (ParameterIds, SlotPrefixIsEmptyForAnInvalidTypeOrSlot)
{
    AudioPluginAudioProcessor processor;

    // Types 0 and 14 are included to show that a bad slot empties the prefix whatever the type.
    // INT_MIN and INT_MAX probe the far ends of the slot range.
    for (int type = 0; type <= 14; ++type)
        for (int slot : {INT_MIN, -1, 3, 4, INT_MAX})
            EXPECT_EQ (processor.getSlotParameterPrefix ((Type)type, slot), "") << "type " << type << " slot " << slot;

    // Types 0 and 14 sit just outside the valid band of 1 to 13, so empty prefixes here cover both
    // edges of it.
    for (int type : {INT_MIN, -1, 0, 14, 99})
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ (processor.getSlotParameterPrefix ((Type)type, slot), "") << "type " << type << " slot " << slot;
}

TEST (ParameterIds, EveryPrefixedSlotParameterExists)
{
    AudioPluginAudioProcessor processor;

    for (int type = 1; type <= 13; ++type)
        for (int slot = 0; slot < 3; ++slot)
            for (const auto* suffix : {"coverage", "posX", "posY", "pan", "volume"})
            {
                const auto id = processor.getSlotParameterPrefix ((Type)type, slot) + suffix;
                EXPECT_NE (processor.apvts.getParameter (id), nullptr) << id;
            }
}

// The step ID builders are static and do no range check: -1, 16 and INT_MIN are formatted as plain
// decimal numbers.
TEST (ParameterIds, StepIdsCarryTheStepIndexUnchecked)
{
    struct Case
    {
        int step;
        const char* effectType;
        const char* slotIndex;
        const char* slotRepeat;
    };

    const Case cases[]{
        {0, "sequencerStep0_effectType", "sequencerStep0_slotIndex", "sequencerStep0_slotRepeat"},
        {9, "sequencerStep9_effectType", "sequencerStep9_slotIndex", "sequencerStep9_slotRepeat"},
        {15, "sequencerStep15_effectType", "sequencerStep15_slotIndex", "sequencerStep15_slotRepeat"},
        {-1, "sequencerStep-1_effectType", "sequencerStep-1_slotIndex", "sequencerStep-1_slotRepeat"},
        {16, "sequencerStep16_effectType", "sequencerStep16_slotIndex", "sequencerStep16_slotRepeat"},
        {INT_MIN, "sequencerStep-2147483648_effectType", "sequencerStep-2147483648_slotIndex",
         "sequencerStep-2147483648_slotRepeat"},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (AudioPluginAudioProcessor::getSequencerStepEffectTypeParamID (c.step), c.effectType);
        EXPECT_EQ (AudioPluginAudioProcessor::getSequencerStepSlotIndexParamID (c.step), c.slotIndex);
        EXPECT_EQ (AudioPluginAudioProcessor::getSequencerStepSlotRepeatParamID (c.step), c.slotRepeat);
    }
}

TEST (ParameterIds, StepIdsNameTheStepParametersAndTheirRanges)
{
    AudioPluginAudioProcessor processor;

    for (int step = 0; step < 16; ++step)
    {
        // Each tuple is ID, minimum, maximum, default. Compare these with the types 1 to 13 and
        // slots 0 to 2 that getSlotParameterPrefix accepts: the effect type range reaches 14 and
        // the slot index range reaches 3.
        const std::tuple<juce::String, int, int, int> cases[]{
            {AudioPluginAudioProcessor::getSequencerStepEffectTypeParamID (step), 0, 14, 0},
            {AudioPluginAudioProcessor::getSequencerStepSlotIndexParamID (step), 0, 3, 0},
            {AudioPluginAudioProcessor::getSequencerStepSlotRepeatParamID (step), 1, 8, 1},
        };

        for (const auto& [id, minimum, maximum, defaultValue] : cases)
        {
            auto* parameter = dynamic_cast<juce::AudioParameterInt*> (processor.apvts.getParameter (id));
            // ASSERT rather than EXPECT, because the two checks below dereference the pointer. A
            // missing ID and a non-integer parameter both stop here.
            ASSERT_NE (parameter, nullptr) << id;
            EXPECT_EQ (parameter->getRange(), juce::Range<int> (minimum, maximum)) << id;
            EXPECT_EQ (parameter->get(), defaultValue) << id;
        }
    }
}
