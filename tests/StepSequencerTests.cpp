/*
 * Checks that a processor in Sequential movement walks its sequencer steps in time with the host
 * transport and moves the listening point to each step's slot. SequencerRig builds a prepared
 * processor wired to a test play head, names a slot with a distinct stored position for each of
 * four steps, and runs one stopped block. Each test then feeds silent blocks and reads lastStep,
 * currentStep and the listening point after them. Step lengths follow from note unit, tempo and
 * the 44.1 kHz rate.
 */
#include "EngineTestSupport.h"

using namespace engine_testing;

namespace
{
constexpr double rate = 44100.0;

/** A processor in Sequential movement whose four steps name four Delay slots at distinct
    places. The slots need not be placed: the sequencer reads their stored positions. */
struct SequencerRig
{
    // The play head is attached before any block runs, because the step count follows its
    // transport.
    explicit SequencerRig (int blockSize, int noteUnit = 10) : processor (makePrepared (rate, blockSize))
    {
        processor->setPlayHead (&playHead);
        set (*processor, "movementType", 1.0f);
        set (*processor, "stepNumber", 4.0f);
        set (*processor, "noteUnit", (float) noteUnit); // 8n: 11025 samples at 120 BPM
        // With no smoothness the point jumps straight onto each step's target, so the tests can
        // compare points exactly.
        set (*processor, "autoMoveSmoothness", 0.0f);

        for (int step = 0; step < 4; ++step)
        {
            // step % 3 gives Delay slots 0, 1, 2, 0; step 3 is then retyped to Reverb, so it aims
            // at Reverb slot 0 instead.
            nameSlot (step, Type::Delay, step % 3, 1);
            if (step == 3)
                set (*processor, Processor::getSequencerStepEffectTypeParamID (3), (float) Type::Reverb);
        }

        // All four targets lie at different places, so a wrong step always shows up as a wrong
        // point.
        processor->setEffectPositionNormalized (Type::Delay, 0, 0.10f, 0.10f);
        processor->setEffectPositionNormalized (Type::Delay, 1, 0.30f, 0.60f);
        processor->setEffectPositionNormalized (Type::Delay, 2, 0.60f, 0.20f);
        processor->setEffectPositionNormalized (Type::Reverb, 0, 0.80f, 0.80f);

        // A stopped block first: the first playing sample then begins step 0.
        playHead.playing = false;
        runSilence (*processor, 1, blockSize);
        playHead.playing = true;
    }

    ~SequencerRig() { processor->setPlayHead (nullptr); }

    void nameSlot (int step, Type type, int slot, int repeats)
    {
        set (*processor, Processor::getSequencerStepEffectTypeParamID (step), (float) type);
        set (*processor, Processor::getSequencerStepSlotIndexParamID (step), (float) slot);
        set (*processor, Processor::getSequencerStepSlotRepeatParamID (step), (float) repeats);
    }

    // Reads the step's type and slot back from the parameters, so it follows any later nameSlot or
    // set call.
    juce::Point<float> targetOf (int step)
    {
        const auto type = (Type) (int) valueOf (*processor, Processor::getSequencerStepEffectTypeParamID (step));
        const auto slot = (int) valueOf (*processor, Processor::getSequencerStepSlotIndexParamID (step));
        return tileCentre (*processor, type, slot);
    }

    /** The steps shown after each of n blocks of one step length each. */
    std::vector<int> stepsOverBlocks (int n, int stepLength)
    {
        std::vector<int> steps;
        for (int i = 0; i < n; ++i)
        {
            // After the rig's stopped block, each block of exactly one step length ends on a
            // step's last sample, so the step recorded is the one that block covered.
            runSilence (*processor, 1, stepLength);
            steps.push_back (processor->lastStep.load());
        }
        return steps;
    }

    TestPlayHead playHead;
    std::unique_ptr<Processor> processor;
};
} // namespace

TEST (StepSequencer, StepsChangeAtTheSampleTheNoteLengthGivesWhateverTheBlockSize)
{
    struct Case
    {
        int noteUnit;
        int stepLength; // 8n is 11025 samples; 8nd is 16537.5, so each step lasts 16538
    };

    for (const auto c : { Case{ 10, 11025 }, Case{ 9, 16538 } })
    {
        for (int blockSize : { 1, 441, 512, 1000 })
        {
            SequencerRig rig (blockSize, c.noteUnit);

            // Five step lengths, so the count passes step 3 and wraps back to step 0.
            const int total = 5 * c.stepLength;
            int sample = 0;
            while (sample < total)
            {
                // The last block is cut short so the run ends exactly at total. For example, with
                // blocks of 1000 and steps of 11025, after 12 blocks sample is 12000 and (11999 /
                // 11025) % 4 gives step 1.
                const auto length = juce::jmin (blockSize, total - sample);
                runSilence (*rig.processor, 1, length);
                sample += length;

                // The block's last sample decides the point the block leaves behind.
                const auto expectedStep = ((sample - 1) / c.stepLength) % 4;
                ASSERT_EQ (rig.processor->lastStep.load(), expectedStep)
                    << "unit " << c.noteUnit << ", blocks of " << blockSize << ", sample " << sample;

                // With the glide off, the point must already sit on the target, whatever the block
                // size.
                const auto point = listeningPoint (*rig.processor);
                const auto target = rig.targetOf (expectedStep);
                ASSERT_NEAR (point.x, target.x, 1.0e-6f) << "blocks of " << blockSize << ", sample " << sample;
                ASSERT_NEAR (point.y, target.y, 1.0e-6f);
            }
        }
    }
}

TEST (StepSequencer, EachOrderVisitsTheStepsAsItShould)
{
    struct Case
    {
        int order, stepNumber;
        std::vector<int> expected;
    };

    // Order 0 counts up and order 1 counts down, both wrapping. Order 2 bounces off both ends
    // without repeating them. With a single step every order stays on step 0.
    const Case cases[] = {
        { 0, 4, { 0, 1, 2, 3, 0, 1 } },
        { 1, 4, { 2, 1, 0, 3, 2, 1 } },
        { 2, 4, { 0, 1, 2, 3, 2, 1, 0, 1, 2 } },
        { 2, 1, { 0, 0, 0 } },
        { 1, 1, { 0, 0 } },
        { 0, 3, { 0, 1, 2, 0 } },
    };

    for (const auto& c : cases)
    {
        // A block of 11025 is exactly one 8n step at the rig's default tempo.
        SequencerRig rig (11025);
        set (*rig.processor, "sequentialMoveType", (float) c.order);
        set (*rig.processor, "stepNumber", (float) c.stepNumber);
        EXPECT_EQ (rig.stepsOverBlocks ((int) c.expected.size(), 11025), c.expected)
            << "order " << c.order << " over " << c.stepNumber << " steps";
    }

    SequencerRig rig (11025);
    set (*rig.processor, "sequentialMoveType", 3.0f);
    // Random order is checked only for range, and for reaching every step within 200 steps.
    const auto steps = rig.stepsOverBlocks (200, 11025);
    for (int s = 0; s < 4; ++s)
        EXPECT_NE (std::find (steps.begin(), steps.end(), s), steps.end()) << "random order reaches step " << s;
    for (auto s : steps)
        ASSERT_TRUE (s >= 0 && s < 4);
}

TEST (StepSequencer, RepeatsHoldAStepForSeveralStepLengths)
{
    SequencerRig rig (11025);
    // Step 0 now repeats 3 times while the other steps keep the rig's single repeat, so step 0
    // shows for three step lengths in each cycle.
    rig.nameSlot (0, Type::Delay, 0, 3);
    EXPECT_EQ (rig.stepsOverBlocks (9, 11025), (std::vector<int>{ 0, 0, 0, 1, 2, 3, 0, 0, 0 }));
}

TEST (StepSequencer, LoweringTheStepCountBelowThePlayingStepWrapsItIntoRange)
{
    for (int order : { 0, 1, 2 })
    {
        SequencerRig rig (11025);
        set (*rig.processor, "sequentialMoveType", (float) order);
        set (*rig.processor, "stepNumber", 16.0f);
        rig.stepsOverBlocks (order == 1 ? 3 : 12, 11025); // well past step 3
        // Whatever step was playing, every later step must fall in 0 to 2 for each of the three
        // orders.
        set (*rig.processor, "stepNumber", 3.0f);

        for (auto s : rig.stepsOverBlocks (8, 11025))
            ASSERT_TRUE (s >= 0 && s < 3) << "order " << order << " gave " << s;
    }
}

TEST (StepSequencer, EmptyStepsKeepThePointAndTargetsStayOffTheEdges)
{
    SequencerRig rig (11025);
    // Step 1 gets type 0 and step 2 gets type 14, and step 3 names Delay slot 3. The test expects
    // all three steps to leave the point where step 0 put it.
    set (*rig.processor, Processor::getSequencerStepEffectTypeParamID (1), 0.0f);
    set (*rig.processor, Processor::getSequencerStepEffectTypeParamID (2), 14.0f);
    rig.nameSlot (3, Type::Delay, 3, 1);

    rig.stepsOverBlocks (1, 11025);
    const auto first = listeningPoint (*rig.processor);
    for (int step = 1; step < 4; ++step)
    {
        rig.stepsOverBlocks (1, 11025);
        EXPECT_EQ (rig.processor->lastStep.load(), step);
        EXPECT_EQ (listeningPoint (*rig.processor), first) << "step " << step << " is empty";
    }

    // After the loop the next block is step 0. Its slot is moved to the corner (1, 0), and the
    // point is expected at 0.05 from each edge.
    rig.processor->setEffectPositionNormalized (Type::Delay, 0, 1.0f, 0.0f);
    rig.stepsOverBlocks (1, 11025);
    EXPECT_EQ (listeningPoint (*rig.processor), juce::Point (0.95f, 0.05f));
}

TEST (StepSequencer, TheGlideEasesFromTheStartToTheTarget)
{
    SequencerRig rig (1);
    set (*rig.processor, "autoMoveSmoothness", 2.5f); // a glide of 5512.5 samples

    // 11025 blocks of one sample play the whole of step 0. With the glide starting at the centre,
    // step 0 still ends on its own tile.
    runSilence (*rig.processor, 11025, 1); // step 0, from the centre to step 0's tile
    const auto start = listeningPoint (*rig.processor);
    ASSERT_EQ (start, rig.targetOf (0));
    const auto target = rig.targetOf (1);

    std::vector<juce::Point<float>> path;
    // 5600 samples take the path past the end of the 5512.5-sample glide.
    for (int i = 0; i < 5600; ++i)
    {
        runSilence (*rig.processor, 1, 1);
        path.push_back (listeningPoint (*rig.processor));
    }

    EXPECT_EQ (path[0], start) << "the step's first sample still shows the glide's start";
    EXPECT_NE (path[5500], target);
    EXPECT_EQ (path[5512], target) << "from the step's 5513th sample on the point stands on the target";

    // Sample 2756 is halfway through the glide, where a smoothstep crosses the midpoint.
    const auto halfway = path[2756];
    EXPECT_NEAR (halfway.x, (start.x + target.x) / 2.0f, 2.0e-3f) << "smoothstep is symmetric";
    // The distance to the target may never grow, so the glide does not overshoot or turn back.
    for (size_t i = 1; i < path.size(); ++i)
        ASSERT_LE (path[i].getDistanceFrom (target), path[i - 1].getDistanceFrom (target) + 1.0e-6f) << i;
}

TEST (StepSequencer, StoppingShowsNoStepAndStartingBeginsStepZero)
{
    SequencerRig rig (512);
    // The rig's stopped block plus 30 blocks of 512 is 15360 playing samples. 15360 / 11025 puts
    // the sequencer in step 1.
    runSilence (*rig.processor, 30, 512);
    ASSERT_EQ (rig.processor->lastStep.load(), 1);

    rig.playHead.playing = false;
    runSilence (*rig.processor, 1, 512);
    EXPECT_EQ (rig.processor->lastStep.load(), -1);
    EXPECT_EQ (rig.processor->currentStep.load(), -1);
    const auto held = listeningPoint (*rig.processor);
    // Fifty stopped blocks must leave the point exactly where the last playing block put it.
    runSilence (*rig.processor, 50, 512);
    EXPECT_EQ (listeningPoint (*rig.processor), held) << "a stopped sequencer leaves the point alone";

    rig.playHead.playing = true;
    // Restarting begins at step 0 again, not at step 1 where it stopped, and the point lands on
    // step 0's target at once.
    runSilence (*rig.processor, 1, 512);
    EXPECT_EQ (rig.processor->lastStep.load(), 0);
    EXPECT_EQ (listeningPoint (*rig.processor), rig.targetOf (0));
}

TEST (StepSequencer, BlocksWithoutAPositionGoOnWithTheLastTransport)
{
    constexpr int stepLength = 22050; // 8n at 60 BPM
    SequencerRig rig (512);
    auto& processor = *rig.processor;
    rig.playHead.bpm = 60.0;
    rig.playHead.playing = false;
    // The stopped block records 60 BPM before the gap.
    runSilence (processor, 1, 512);

    // A gap while stopped: still stopped, still at 60 BPM, so the first playing sample begins step 0.
    rig.playHead.givesPosition = false;
    runSilence (processor, 1, 512);
    EXPECT_EQ (processor.lastStep.load(), -1);

    rig.playHead.givesPosition = true;
    rig.playHead.playing = true;
    // One block of 512 starts step 0. The next block finishes step 0's remaining 21538 samples, so
    // the following whole-step blocks show steps 1 and 2.
    runSilence (processor, 1, 512);
    EXPECT_EQ (processor.lastStep.load(), 0);
    runSilence (processor, 1, stepLength - 512);
    EXPECT_EQ (rig.stepsOverBlocks (2, stepLength), (std::vector<int>{ 1, 2 }));

    // A gap while playing (a seek or a loop jump in the host) neither stops nor restarts the steps.
    rig.playHead.givesPosition = false;
    // Without a position, the processor keeps counting on from the last transport: steps 3 and 0.
    // It also keeps reporting playing at 60 BPM.
    EXPECT_EQ (rig.stepsOverBlocks (2, stepLength), (std::vector<int>{ 3, 0 }));
    EXPECT_TRUE (processor.isHostPlaying());
    EXPECT_EQ (processor.getHostBpm(), 60.0f);

    rig.playHead.givesPosition = true;
    // When the position comes back, counting goes on to step 1 instead of restarting at 0.
    EXPECT_EQ (rig.stepsOverBlocks (1, stepLength), (std::vector<int>{ 1 }));
}

TEST (StepSequencer, WithoutAPlayHeadItWaitsStopped)
{
    auto processor = makePrepared (rate, 512);
    set (*processor, "movementType", 1.0f);
    processor->setDistanceControlPositionNormalized (0.2f, 0.3f);
    // No play head is ever attached, so 100 blocks show no step. The point stays on the distance
    // control position set just before.
    runSilence (*processor, 100, 512);
    EXPECT_EQ (processor->lastStep.load(), -1);
    EXPECT_EQ (listeningPoint (*processor), juce::Point (0.2f, 0.3f));
}
