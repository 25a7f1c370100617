/*
 * Checks the fixed answers AudioPluginAudioProcessor gives a host: its name, no tail, no MIDI in
 * or out, an editor, and a single program whose index and name stay the same after being set or
 * renamed. It also checks that the bus layout check accepts only a matching mono or stereo input
 * and output pair.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorBasics, AnswersTheHostAsAPlainStereoEffect)
{
    AudioPluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Gyrafield");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Indices before and past the single program still give the same name, so the name does not
    // depend on the index.
    for (int index : { -1, 0, 1, 99 })
        EXPECT_EQ (processor.getProgramName (index), "No");

    // Choosing a program past the count and renaming program 0 must both leave index 0 and its
    // name as they were.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Other");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "No");
}

TEST (ProcessorBasics, AcceptsOnlyMatchingMonoOrStereoBuses)
{
    AudioPluginAudioProcessor processor;
    using Set = juce::AudioChannelSet;

    // Builds a layout of one input and one output bus. The 5.1 case shows that matching sets alone
    // are not enough, and the disabled input is rejected too.
    const auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
}
