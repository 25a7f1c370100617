/*
 * Tests how the engine's block processing mixes its effect slots into the input: pass-through with
 * no slots, a new slot's one-block fade-in, per-channel gains from distance, volume, pan and
 * spatial panning, the dry-leakage crossfade, mono and changed layouts, empty blocks, duplicate or
 * unknown slot entries, and when the listening point's movement takes effect. Each test builds a
 * prepared processor, renders seeded noise in 512-sample blocks and compares each channel with the
 * input scaled by an expected gain. Most comparisons start at sample blockSize, so the fade-in
 * block does not count.
 */
#include "EngineTestSupport.h"

using namespace engine_testing;
using testing_helpers::makeNoise;

namespace
{
// At 48 kHz a 480-sample ramp lasts 10 ms, which the dry-leakage test relies on.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Largest difference between out and gain x in over a range of one channel. */
float worstError (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int channel, float gain,
                  int from, int to)
{
    // Starts at zero, so an empty range (from >= to) reports no error and passes any tolerance.
    float worst = 0.0f;
    for (int i = from; i < to; ++i)
        worst = std::max (worst, std::abs (out.getSample (channel, i) - gain * in.getSample (channel, i)));
    return worst;
}

/** A PitchShifter at shift 0 passes its input unchanged, so the output shows the engine's gains alone. */
std::unique_ptr<Processor> withTransparentSlot (int channels = 2)
{
    auto processor = makePrepared (rate, blockSize, channels);
    placeAtListeningPoint (*processor, Type::PitchShifter);
    return processor;
}
} // namespace

TEST (BlockMixing, AnEmptySlotListPassesTheInputBitForBit)
{
    for (int channels : { 1, 2 })
    {
        auto processor = makePrepared (rate, blockSize, channels);
        TestPlayHead playHead;
        processor->setPlayHead (&playHead);
        set (*processor, "dryLeakage", 0.7f);
        set (*processor, "spatialPanning", 1.0f);

        for (int movement : { 0, 1, 2, 3 })
        {
            set (*processor, "movementType", (float) movement);
            // 3 * 512 + 17 samples makes the last block a partial one; the seed differs per
            // movement, so each pass gets new noise.
            const auto input = makeNoise (3 * blockSize + 17, channels, movement + 1);
            const auto output = render (*processor, input, blockSize);

            // Exact equality: with no slots, leakage, spatial panning and movement must not touch
            // a single bit.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i))
                        << channels << " channels, movement " << movement << ", sample " << i;
        }

        // The play head is declared after the processor and so is destroyed first; detaching it
        // keeps the processor from holding a dangling pointer.
        processor->setPlayHead (nullptr);
    }
}

TEST (BlockMixing, ASlotFadesInOverItsFirstBlockThenPassesAtFullGain)
{
    auto processor = withTransparentSlot();
    const auto input = makeNoise (3 * blockSize, 2, 7);
    const auto output = render (*processor, input, blockSize);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Gain rises linearly across the first block: sample 256 gets 256/512 = 0.5 and the last
        // gets 511/512.
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i) * (float) i / blockSize, 1.0e-5f) << i;

        EXPECT_LT (worstError (input, output, ch, 1.0f, blockSize, 3 * blockSize), 1.0e-5f);
    }
}

TEST (BlockMixing, DistanceVolumeAndPanSetEachChannelsGain)
{
    struct Case
    {
        const char* name;
        juce::Point<float> pointOffset;
        float coverage, volumeDb, pan;
        bool spatial;
        float expectedLeft, expectedRight;
    };

    // The distance cases fit (1 - d/r)^2: 0.15 of a 0.3 radius gives 0.25, 0.2 gives 1/9, 0.1
    // gives 4/9 and 0.01 gives 0.934444. The dB cases are 10^(dB/20), so -60 gives 0.001 and +6
    // gives 1.9952623. Pan only lowers the far side, linearly. With spatial panning on, pan -1
    // still yields equal channels.
    const Case cases[] = {
        { "at the point", {}, 0.3f, 0.0f, 0.0f, false, 1.0f, 1.0f },
        { "half the radius away", { 0.15f, 0.0f }, 0.3f, 0.0f, 0.0f, false, 0.25f, 0.25f },
        { "on the rim", { 0.3f, 0.0f }, 0.3f, 0.0f, 0.0f, false, 0.0f, 0.0f },
        { "beyond the rim", { 0.0f, 0.4f }, 0.3f, 0.0f, 0.0f, false, 0.0f, 0.0f },
        { "coverage 0", {}, 0.0f, 0.0f, 0.0f, false, 0.0f, 0.0f },
        { "-60 dB", {}, 0.3f, -60.0f, 0.0f, false, 0.001f, 0.001f },
        { "+6 dB", {}, 0.3f, 6.0f, 0.0f, false, 1.9952623f, 1.9952623f },
        { "pan right", {}, 0.3f, 0.0f, 1.0f, false, 0.0f, 1.0f },
        { "pan left", {}, 0.3f, 0.0f, -1.0f, false, 1.0f, 0.0f },
        { "pan half right", {}, 0.3f, 0.0f, 0.5f, false, 0.5f, 1.0f },
        { "spatial, tile straight above", { 0.0f, 0.2f }, 0.3f, 0.0f, -1.0f, true, 1.0f / 9.0f, 1.0f / 9.0f },
        { "spatial, tile far right", { -0.1f, 0.0f }, 0.3f, 0.0f, 0.0f, true, 0.0f, 4.0f / 9.0f },
        { "spatial, tile a little right", { -0.01f, 0.0f }, 0.3f, 0.0f, 0.0f, true, 0.6f * 0.934444f, 0.934444f },
        { "spatial, tile far left", { 0.1f, 0.0f }, 0.3f, 0.0f, 0.0f, true, 4.0f / 9.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto processor = withTransparentSlot();
        // The slot was placed at the listening point, so the offset is the point's distance from
        // the tile; a negative x puts the tile to the point's right.
        const auto point = listeningPoint (*processor) + c.pointOffset;
        processor->setDistanceControlPositionNormalized (point.x, point.y);
        setSlot (*processor, Type::PitchShifter, 0, "coverage", c.coverage);
        setSlot (*processor, Type::PitchShifter, 0, "volume", c.volumeDb);
        setSlot (*processor, Type::PitchShifter, 0, "pan", c.pan);
        set (*processor, "spatialPanning", c.spatial ? 1.0f : 0.0f);

        const auto input = makeNoise (4 * blockSize, 2, 3);
        const auto output = render (*processor, input, blockSize);

        // Checked from blockSize onward, so the fade-in block is left out.
        EXPECT_LT (worstError (input, output, 0, c.expectedLeft, blockSize, 4 * blockSize), 2.0e-5f) << c.name;
        EXPECT_LT (worstError (input, output, 1, c.expectedRight, blockSize, 4 * blockSize), 2.0e-5f) << c.name;
    }
}

TEST (BlockMixing, DryLeakageCrossfadesTowardTheInputAsTheSlotsFade)
{
    {
        // Every slot out of reach: within 10 ms the output is the dry input.
        auto processor = withTransparentSlot();
        // A corner far from the tile, beyond the default coverage, so every slot's distance gain
        // is zero.
        processor->setDistanceControlPositionNormalized (0.95f, 0.95f);
        set (*processor, "dryLeakage", 1.0f);

        const auto input = makeNoise (4 * blockSize, 2, 5);
        const auto output = render (*processor, input, blockSize);
        const int ramp = 480;

        // The range [239, 240) holds one sample, halfway along the 480-sample ramp, where the dry
        // gain should be 0.5.
        EXPECT_LT (worstError (input, output, 0, 0.5f, ramp / 2 - 1, ramp / 2), 1.0e-5f) << "halfway up the ramp";
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (worstError (input, output, ch, 1.0f, ramp, 4 * blockSize), 1.0e-5f);
    }
    {
        // Gain sum 0.5 and leakage 0.5: a quarter of the dry signal over three quarters of the mix.
        auto processor = withTransparentSlot();
        // A linear 0.5 expressed in dB, since the slot's volume parameter is in decibels.
        setSlot (*processor, Type::PitchShifter, 0, "volume", juce::Decibels::gainToDecibels (0.5f));
        set (*processor, "dryLeakage", 0.5f);

        const auto input = makeNoise (6 * blockSize, 2, 6);
        const auto output = render (*processor, input, blockSize);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (worstError (input, output, ch, 0.25f + 0.75f * 0.5f, 2 * blockSize, 6 * blockSize), 2.0e-5f);
    }
}

TEST (BlockMixing, MonoBlocksUseTheLeftGainAlone)
{
    // Pairs of pan and expected gain. These match the left column of the stereo pan cases: 0 and
    // -1 give 1, 1 gives 0, and 0.5 gives 0.5.
    const std::pair<float, float> panToGain[] = { { 0.0f, 1.0f }, { -1.0f, 1.0f }, { 1.0f, 0.0f }, { 0.5f, 0.5f } };

    for (auto [pan, gain] : panToGain)
    {
        auto processor = withTransparentSlot (1);
        setSlot (*processor, Type::PitchShifter, 0, "pan", pan);

        const auto input = makeNoise (3 * blockSize, 1, 9);
        const auto output = render (*processor, input, blockSize);

        EXPECT_EQ (processor->getTotalNumInputChannelsInUse(), 1);
        EXPECT_LT (worstError (input, output, 0, gain, blockSize, 3 * blockSize), 1.0e-5f) << "pan " << pan;
    }
}

TEST (BlockMixing, ALayoutChangeWithoutPreparationNeverReachesUnpreparedChannels)
{
    auto processor = withTransparentSlot (1);

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout becomes stereo without prepareToPlay, so only one channel's worth of state
    // exists.
    ASSERT_TRUE (processor->setBusesLayout (stereo));

    const auto input = makeNoise (3 * blockSize, 2, 4);
    auto output = render (*processor, input, blockSize);
    EXPECT_EQ (processor->getTotalNumInputChannelsInUse(), 1) << "clamped to the prepared channel";
    EXPECT_LT (worstError (input, output, 0, 1.0f, blockSize, 3 * blockSize), 1.0e-5f);
    EXPECT_TRUE (testing_helpers::allFinite (output));

    // Only after preparing again are both channels processed.
    processor->prepareToPlay (rate, blockSize);
    output = render (*processor, input, blockSize);
    EXPECT_EQ (processor->getTotalNumInputChannelsInUse(), 2);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (worstError (input, output, ch, 1.0f, blockSize, 3 * blockSize), 1.0e-5f);
}

TEST (BlockMixing, ABlockOfZeroSamplesChangesNothing)
{
    auto processor = withTransparentSlot();
    set (*processor, "movementType", 3.0f);
    // Two silent blocks with bouncing movement give the slot a recorded gain and the point a moved
    // position to compare against.
    runSilence (*processor, 2, blockSize);

    const auto point = listeningPoint (*processor);
    const auto gain = processor->activeSlots.front().lastGainL;

    juce::AudioBuffer<float> empty (2, 0);
    // A zero-sample block must neither advance the movement nor touch the gains; both checks below
    // use exact equality.
    process (*processor, empty);

    EXPECT_EQ (listeningPoint (*processor), point);
    EXPECT_EQ (processor->activeSlots.front().lastGainL, gain);
}

TEST (BlockMixing, TheFirstOfTwoEntriesForOneSlotTakesTheDistanceGain)
{
    auto processor = withTransparentSlot();

    {
        // Both processLock and slotListLock are held while the list is edited, so no block can run
        // on a half-changed list.
        const juce::ScopedLock sl (processor->processLock);
        Processor::EffectSlot duplicate = processor->activeSlots.front();
        duplicate.distanceVolume = 0.7f;
        Processor::EffectSlot unknownType;
        // A type value outside the enum's named entries.
        unknownType.type = (Type) 14;
        Processor::EffectSlot unknownSlot;
        unknownSlot.type = Type::Delay;
        // A Delay entry at slot index 3; the output check below expects it to add nothing.
        unknownSlot.slotIndex = 3;

        const juce::SpinLock::ScopedLockType listLock (processor->slotListLock);
        processor->activeSlots.push_back (duplicate);
        processor->activeSlots.push_back (unknownType);
        processor->activeSlots.push_back (unknownSlot);
    }

    const auto point = listeningPoint (*processor) + juce::Point (0.15f, 0.0f);
    processor->setDistanceControlPositionNormalized (point.x, point.y);

    const auto input = makeNoise (4 * blockSize, 2, 2);
    const auto output = render (*processor, input, blockSize);

    auto entry = processor->activeSlots.begin();
    // 0.15 away within a radius of 0.3 gives (1 - 0.5)^2 = 0.25, the same as the "half the radius
    // away" case.
    EXPECT_NEAR (entry->distanceVolume, 0.25f, 1.0e-5f);
    EXPECT_EQ ((++entry)->distanceVolume, 0.7f) << "the second entry keeps the workspace's value";

    // The object runs once per entry on the same input: both passes sum, the unknown entries add nothing.
    EXPECT_LT (worstError (input, output, 0, 0.25f + 0.7f, blockSize, 4 * blockSize), 2.0e-5f);
}

TEST (BlockMixing, DistanceGainsUseThePointFromBeforeTheBlocksMovement)
{
    auto processor = withTransparentSlot();
    set (*processor, "movementType", 3.0f); // bouncing from (0.5, 0.5) along (+, +)
    set (*processor, "autoMoveSmoothness", 1.0f);

    // The slot sits just beyond the user's point, but the bouncing point will land on it.
    processor->setEffectPositionNormalized (Type::PitchShifter, 0, 0.47f, 0.47f);
    // A radius of 0.05 around (0.47, 0.47) puts (0.1, 0.1) far out of reach.
    setSlot (*processor, Type::PitchShifter, 0, "coverage", 0.05f);
    processor->setDistanceControlPositionNormalized (0.1f, 0.1f);

    const auto input = makeNoise (2 * blockSize, 2, 8);
    const auto output = render (*processor, input, blockSize);

    // Exactly zero, because the first block's distance gain comes from (0.1, 0.1), before the
    // bounce moves the point.
    EXPECT_EQ (testing_helpers::rms (output, 0, 0, blockSize), 0.0) << "the first block measured from (0.1, 0.1)";
    EXPECT_GT (testing_helpers::rms (output, 0, blockSize, blockSize), 0.05) << "the second from the moved point";
}

TEST (BlockMixing, SpatialPanFollowsThePointAfterTheBlocksMovement)
{
    // The point starts on the tile; in the same block the sinusoidal movement carries it far to
    // the tile's right, so the tile sounds from the left already in that block.
    auto processor = withTransparentSlot();
    // Coverage 1 keeps the distance gain near full wherever the sinusoidal movement carries the
    // point.
    setSlot (*processor, Type::PitchShifter, 0, "coverage", 1.0f);
    set (*processor, "spatialPanning", 1.0f);
    set (*processor, "movementType", 2.0f);

    const auto input = makeNoise (blockSize, 2, 11);
    const auto output = render (*processor, input, blockSize);

    // Confirms that one block of movement carried the point well to the right of where it started.
    EXPECT_GT (listeningPoint (*processor).x, 0.7f);

    // Measured from the point before the move the tile would be centred, both channels equal.
    const auto left = testing_helpers::rms (output, 0);
    const auto right = testing_helpers::rms (output, 1);
    EXPECT_GT (left, 0.05) << "full distance gain, from the point before the move";
    EXPECT_LT (right, 0.05 * left) << "panned almost fully left by the point after the move";
}
