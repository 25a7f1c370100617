/*
 * Checks that views holding FrameClock through a SharedResourcePointer share one instance and are
 * ticked together, and that a view stops ticking once removed while the others go on.
 */
#include "TestHelpers.h"
#include "ui/FrameClock.h"

#include <gtest/gtest.h>

namespace
{
struct CountingView final : FrameClock::Listener
{
    void frameTick() override { ++ticks; }

    juce::SharedResourcePointer<FrameClock> clock;
    int ticks = 0;
};
} // namespace

// Views off screen, in every open editor, must tick in one wake-up of the message thread.
TEST (FrameClock, TicksEveryListenerInTheSameFrameAndNoneAfterItLeaves)
{
    CountingView workspace, sequencer;
    ASSERT_EQ (&*workspace.clock, &*sequencer.clock);

    workspace.clock->addListener (workspace);
    sequencer.clock->addListener (sequencer);

    ASSERT_TRUE (testing_helpers::waitFor ([&] { return workspace.ticks >= 3; }));
    // Equal counts after three or more ticks mean both listeners were called in the same frames.
    EXPECT_EQ (sequencer.ticks, workspace.ticks);

    sequencer.clock->removeListener (sequencer);
    const auto ticksWhenLeaving = sequencer.ticks;
    const auto target = workspace.ticks + 3;

    ASSERT_TRUE (testing_helpers::waitFor ([&] { return workspace.ticks >= target; }));
    EXPECT_EQ (sequencer.ticks, ticksWhenLeaving);

    // With workspace also removed, no listener stays registered when the views are destroyed.
    workspace.clock->removeListener (workspace);
}
