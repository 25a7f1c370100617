/*
 * Drives a prepared processor through blocks of silence or noise and checks the listening point
 * each movement type produces, how a host play head's transport and tempo start, stop and feed the
 * Repeater effects, and that non-step movements reset the shown step and notify change listeners.
 * Every test builds its own processor with makePrepared, changes parameters with set or setSlot,
 * advances it with runSilence or render, then reads listeningPoint or the processor's state. The
 * tests that install a play head clear it again before returning, as the local play head is
 * destroyed before the processor.
 */
#include "EngineTestSupport.h"

#include "effects/RepeaterEffect.h"

using namespace engine_testing;

namespace
{
// Runs the block count nearest to seconds of audio, so elapsed time is exact only when blockSize
// divides seconds × sampleRate. Each configuration below does: 44100/441 and 48000/480 give 100
// blocks, 48000/64 gives 750, 96000/1000 gives 96.
juce::Point<float> pointAfter (double sampleRate, int blockSize, double seconds, int movement)
{
    auto processor = makePrepared (sampleRate, blockSize);
    set (*processor, "movementType", (float) movement);
    runSilence (*processor, (int) std::lround (seconds * sampleRate / blockSize), blockSize);
    return listeningPoint (*processor);
}
} // namespace

TEST (Movement, SinusoidalCirclesAtOneSpeedWhateverTheBlockSizeAndRate)
{
    // Defaults: a circle of radius 0.25 around the centre, one turn in 2 pi / (0.1 x 0.25 x 44100 / 512) s.
    const auto turnSeconds = juce::MathConstants<double>::twoPi / (0.1 * 0.25 * 44100.0 / 512.0);
    EXPECT_NEAR (turnSeconds, 2.918, 0.001);

    const struct
    {
        double sampleRate;
        int blockSize;
    } configurations[] = { { 44100.0, 441 }, { 48000.0, 480 }, { 48000.0, 64 }, { 96000.0, 1000 } };

    for (const auto& c : configurations)
    {
        // After one second the angle is 2π / 2.918 ≈ 2.153 rad in every configuration, which puts
        // the point near (0.362, 0.709).
        const auto angle = juce::MathConstants<double>::twoPi * 1.0 / turnSeconds;
        const auto point = pointAfter (c.sampleRate, c.blockSize, 1.0, 2);
        EXPECT_NEAR (point.x, 0.5 + 0.25 * std::cos (angle), 1.0e-3) << c.sampleRate << " / " << c.blockSize;
        EXPECT_NEAR (point.y, 0.5 + 0.25 * std::sin (angle), 1.0e-3) << c.sampleRate << " / " << c.blockSize;
    }
}

// 37 blocks of movement type 2 with horizontal amplitude 0.8 move the oscillators away from phase
// 0. The block in which freeMove turns on must then show the phase-0 point (0.9, 0.5), and only
// the following block advances from it.
TEST (Movement, SwitchingFreeMoveRestartsBothOscillators)
{
    auto processor = makePrepared (44100.0, 512);
    set (*processor, "movementType", 2.0f);
    set (*processor, "autoMoveHorizontalAmp", 0.8f);
    runSilence (*processor, 37, 512);

    set (*processor, "freeMove", 1.0f);
    runSilence (*processor, 1, 512);
    EXPECT_NEAR (listeningPoint (*processor).x, 0.9f, 1.0e-6f);
    EXPECT_NEAR (listeningPoint (*processor).y, 0.5f, 1.0e-6f);

    runSilence (*processor, 1, 512);
    EXPECT_LT (listeningPoint (*processor).x, 0.9f) << "the next block advances from phase 0";
}

// Movement type 3 starts at the centre and moves 0.005 per axis per block, so after one block x is
// 0.505.
TEST (Movement, BouncingReflectsOffTheEdgesAndStaysInside)
{
    auto processor = makePrepared (44100.0, 512);
    set (*processor, "movementType", 3.0f);

    // 0.005 per axis per 512-sample block at 44.1 kHz with the default smoothness.
    runSilence (*processor, 1, 512);
    EXPECT_NEAR (listeningPoint (*processor).x, 0.505f, 1.0e-6f);

    float highest = 0.0f;
    // 250 blocks cover 1.25 per axis, more than the 0.495 left before the right edge, so at least
    // one reflection happens, and every point along the way must stay inside the unit square.
    for (int block = 0; block < 250; ++block)
    {
        runSilence (*processor, 1, 512);
        const auto p = listeningPoint (*processor);
        ASSERT_TRUE (p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f) << block;
        highest = std::max (highest, p.x);
    }

    // Steps of 0.005 from 0.505 do not land exactly on 1 in float, so equality shows the
    // coordinate was clamped rather than reached.
    EXPECT_EQ (highest, 1.0f) << "a coordinate passing 1 is set to exactly 1";
    EXPECT_LT (processor->getBounceVelocity().x, 0.0f) << "turned at the right edge";

    set (*processor, "autoMoveSmoothness", 0.0f);
    const auto stopped = listeningPoint (*processor);
    runSilence (*processor, 20, 512);
    EXPECT_EQ (listeningPoint (*processor), stopped) << "smoothness 0 stops the movement";
}

// Smoothness 0 keeps both modes still: in manual mode the user's point (0.1, 0.9) stays, and after
// the switch to movement type 3 the block does not move, which exposes the start point: the
// centre, not the user's point.
TEST (Movement, AutomaticMovementStartsFromItsOwnPointNotTheUsers)
{
    auto processor = makePrepared (44100.0, 512);
    processor->setDistanceControlPositionNormalized (0.1f, 0.9f);
    set (*processor, "autoMoveSmoothness", 0.0f);
    runSilence (*processor, 3, 512);
    EXPECT_LT (listeningPoint (*processor).getDistanceFrom ({ 0.1f, 0.9f }), 1.0e-6f) << "manual: nothing moves";

    set (*processor, "movementType", 3.0f);
    runSilence (*processor, 1, 512);
    EXPECT_EQ (listeningPoint (*processor), juce::Point (0.5f, 0.5f));
}

// Without a play head the Repeaters stay idle and the tempo reads 120. With a playing head at 90
// bpm every Repeater plays, placed or not, and its loop replaces the input. When the head stops,
// the input passes through from the second block on. Invalid tempos keep the last valid one, a
// position without a tempo resets to 120, and a block without a position changes nothing.
TEST (Movement, TheTransportStartsAndStopsTheRepeatersAndTheTempoIsKeptForTheNextBlock)
{
    auto processor = makePrepared (48000.0, 512);
    placeAtListeningPoint (*processor, Type::Repeater);
    setSlot (*processor, Type::Repeater, 0, "trigerInterval", 20.0f); // short loops, so the replay shows
    setSlot (*processor, Type::Repeater, 0, "repeatNum", 4.0f);
    const auto& repeaters = processor->slotEffects.repeaterEffects;

    runSilence (*processor, 2, 512);
    EXPECT_FALSE (repeaters[1]->isPlaying) << "no play head: the Repeaters keep their state";
    EXPECT_EQ (processor->getHostBpm(), 120.0f);

    TestPlayHead playHead;
    playHead.bpm = 90.0;
    processor->setPlayHead (&playHead);
    // Eight blocks of two-channel noise, so the loops have material to replay.
    const auto input = testing_helpers::makeNoise (8 * 512, 2, 1);
    auto output = render (*processor, input, 512);

    for (const auto& repeater : repeaters)
        EXPECT_TRUE (repeater->isPlaying) << "placed or not";
    EXPECT_EQ (processor->getHostBpm(), 90.0f);
    EXPECT_TRUE (processor->isHostPlaying());
    // Checks the level over the render's second half, from 4 × 512 onward.
    EXPECT_GT (testing_helpers::rms (output, 0, 4 * 512, 4 * 512), 0.01);
    EXPECT_GT (std::abs (output.getSample (0, 5 * 512 + 300) - input.getSample (0, 5 * 512 + 300)), 1.0e-4f)
        << "playing: the loop replaces the input";

    playHead.playing = false;
    output = render (*processor, input, 512);
    // The first block after the stop is left out, and every later sample must equal the input.
    for (int i = 512; i < input.getNumSamples(); ++i)
        ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i), 1.0e-6f) << "stopped: passed through";

    // Unusable tempos keep the last usable one; no position keeps everything.
    for (double bpm : { 0.0, -10.0, std::numeric_limits<double>::infinity(), std::nan (""), 1.0e300 })
    {
        playHead.bpm = bpm;
        runSilence (*processor, 1, 512);
        EXPECT_EQ (processor->getHostBpm(), 90.0f) << bpm;
    }

    // An empty tempo differs from an invalid one: it falls back to 120 instead of keeping 90.
    playHead.bpm.reset();
    runSilence (*processor, 1, 512);
    EXPECT_EQ (processor->getHostBpm(), 120.0f) << "a position without a tempo means 120";

    playHead.bpm = 140.0;
    playHead.givesPosition = false;
    runSilence (*processor, 1, 512);
    EXPECT_EQ (processor->getHostBpm(), 120.0f);
    EXPECT_FALSE (repeaters[0]->isPlaying) << "no position leaves the stopped Repeaters stopped";

    processor->setPlayHead (nullptr);
}

// Starts the Repeaters with a playing head, then renders eight blocks with no position. More than
// half of those samples must still differ from the input, so the loop goes on.
TEST (Movement, BlocksWithoutAPositionLeaveThePlayingRepeatersLooping)
{
    auto processor = makePrepared (48000.0, 512);
    placeAtListeningPoint (*processor, Type::Repeater);
    setSlot (*processor, Type::Repeater, 0, "trigerInterval", 20.0f);
    setSlot (*processor, Type::Repeater, 0, "repeatNum", 4.0f);

    TestPlayHead playHead;
    processor->setPlayHead (&playHead);
    const auto input = testing_helpers::makeNoise (8 * 512, 2, 5);
    render (*processor, input, 512);

    // A host that cannot tell the position for a while (a seek, a loop jump) must not cut the
    // loop: the input would break through the Repeater for those blocks.
    playHead.givesPosition = false;
    const auto output = render (*processor, input, 512);

    for (const auto& repeater : processor->slotEffects.repeaterEffects)
        EXPECT_TRUE (repeater->isPlaying);

    int replaced = 0;
    for (int i = 512; i < input.getNumSamples(); ++i)
        replaced += std::abs (output.getSample (0, i) - input.getSample (0, i)) > 1.0e-4f ? 1 : 0;
    EXPECT_GT (replaced, input.getNumSamples() / 2) << "the loop goes on replacing the input";

    processor->setPlayHead (nullptr);
}

// Setting lastStep to 5 and then switching to movement type 2 must bring it back to 0 within three
// blocks. The change listener must also be called at least once and at most three times within the
// wait.
TEST (Movement, OtherMovementsShowStepZeroAndAskTheEditorToLook)
{
    auto processor = makePrepared (44100.0, 512);
    struct Listener final : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }
        int messages = 0;
    } listener;
    processor->addChangeListener (&listener);

    processor->lastStep = 5;
    set (*processor, "movementType", 2.0f);
    runSilence (*processor, 3, 512);
    EXPECT_EQ (processor->lastStep.load(), 0);

    // A timer tick and then an update posted by the broadcaster; any more would come soon after.
    EXPECT_TRUE (testing_helpers::waitForThenRun ([&] { return listener.messages >= 1; }, 200))
        << "posted from the message thread";
    EXPECT_LE (listener.messages, 3);

    processor->removeChangeListener (&listener);
}
