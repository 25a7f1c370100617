/*
 * Checks that the filter, delay, distortion and decimater allocate no heap memory while their
 * setters change values between blocks, and that each survives blocks run before prepare. A shared
 * helper prepares an effect for stereo 256-sample blocks. It then runs four rounds, under one
 * allocation counter, of setter calls followed by stereo, mono, one-sample and 1000-sample blocks.
 * The allocation tests skip in sanitised builds.
 */
#include "effects/DecimaterEffect.h"
#include "effects/DelayEffect.h"
#include "effects/DistortionEffect.h"
#include "effects/FilterEffect.h"
#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
/** Allocations seen while the setters change every value and process() runs stereo, mono,
    one-sample and longer-than-prepared blocks. */
template <typename Effect, typename SetAll>
std::size_t allocationsWhileRunning (Effect& effect, SetAll&& setAll)
{
    // Preparing for two channels and 256 samples means the mono and 1000-sample blocks exercise
    // sizes the prepare was not given.
    effect.prepare (48000.0, 256, 2);
    // Every buffer is built before the counter starts, so their own allocations stay out of the
    // count.
    auto stereo = makeNoise (256, 2);
    auto mono = makeNoise (256, 1);
    auto single = makeNoise (1, 2);
    auto longBlock = makeNoise (1000, 2);

    ScopedAllocationCounter counter;

    // Rounds 0 to 3 give each setter four values. Round 0 passes zero to most of them, a corner
    // such as zero feedback or zero mix.
    for (int round = 0; round < 4; ++round)
    {
        setAll (round);
        effect.process (stereo);
        effect.process (mono);
        effect.process (single);
        effect.process (longBlock);
    }

    // The count covers everything from the first setter call to the last block.
    return counter.getCount();
}
} // namespace

TEST (RealtimeSafety, FilterEffectAllocatesNothingOnTheAudioThread)
{
    GYRAFIELD_SKIP_WHEN_SANITISED();

    // Each cascade setting gets a fresh filter, so one run's state cannot hide allocations the
    // other would make.
    for (bool cascade : { false, true })
    {
        FilterEffect filter;
        const auto count = allocationsWhileRunning (filter,
                                                    [&] (int round)
                                                    {
                                                        filter.cascadeMode = cascade;
                                                        filter.setCutoffFrequency (300.0f + 1000.0f * (float) round);
                                                        filter.setResonance (0.5f + (float) round);
                                                        // setFilterType receives 0 to 3, one type per round.
                                                        filter.setFilterType (round);
                                                    });
        EXPECT_EQ (count, 0u) << "cascade " << cascade;
    }
}

TEST (RealtimeSafety, DelayEffectAllocatesNothingOnTheAudioThread)
{
    GYRAFIELD_SKIP_WHEN_SANITISED();

    DelayEffect delay;
    const auto count = allocationsWhileRunning (delay,
                                                [&] (int round)
                                                {
                                                    delay.setDelayTime (10.0f + 300.0f * (float) round);
                                                    delay.setFeedback (0.2f * (float) round);
                                                    delay.setMix (0.25f * (float) round);
                                                    delay.setTone (0.3f * (float) round);
                                                });
    EXPECT_EQ (count, 0u);
}

TEST (RealtimeSafety, DistortionEffectAllocatesNothingOnTheAudioThread)
{
    GYRAFIELD_SKIP_WHEN_SANITISED();

    DistortionEffect distortion;
    const auto count = allocationsWhileRunning (distortion,
                                                [&] (int round)
                                                {
                                                    distortion.setDrive (0.3f * (float) round);
                                                    distortion.setCutoffFrequency (500.0f + 3000.0f * (float) round);
                                                    distortion.setResonance (0.5f + 2.0f * (float) round);
                                                    distortion.setMix (0.3f * (float) round);
                                                    // setMode receives 0, 3, 6 and 9 across the rounds.
                                                    distortion.setMode (round * 3);
                                                    distortion.setTone (0.25f * (float) round);
                                                });
    EXPECT_EQ (count, 0u);
}

TEST (RealtimeSafety, DecimaterEffectAllocatesNothingOnTheAudioThread)
{
    GYRAFIELD_SKIP_WHEN_SANITISED();

    DecimaterEffect decimater;
    const auto count = allocationsWhileRunning (decimater,
                                                [&] (int round)
                                                {
                                                    // Bit depth runs 2, 6, 10 and 14 while the mix stays
                                                    // fixed at 0.5.
                                                    decimater.setBitDepth (2.0f + 4.0f * (float) round);
                                                    decimater.setRateReduction (0.3f * (float) round);
                                                    decimater.setMix (0.5f);
                                                    decimater.setCutoffFrequency (800.0f + 4000.0f * (float) round);
                                                    decimater.setResonance (0.3f + 3.0f * (float) round);
                                                    decimater.setTone (0.25f * (float) round);
                                                });
    EXPECT_EQ (count, 0u);
}

TEST (UnpreparedEffects, ABlockBeforePrepareNeitherHangsNorCorrupts)
{
    FilterEffect filter;
    DelayEffect delay;
    DistortionEffect distortion;
    DecimaterEffect decimater;

    // Each effect gets blocks of 1, 300 and 2000 samples with no prepare. The output must stay
    // finite, and reaching the end shows that no call hangs.
    for (BaseEffect* effect : std::initializer_list<BaseEffect*> { &filter, &delay, &distortion, &decimater })
        for (int length : { 1, 300, 2000 })
        {
            auto buffer = makeNoise (length);
            effect->process (buffer);
            EXPECT_TRUE (allFinite (buffer)) << effect->getName() << ", " << length;
        }
}
