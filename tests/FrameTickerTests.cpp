#include "TestHelpers.h"
#include "ui/FrameTicker.h"

#include <gtest/gtest.h>

namespace
{
struct TickCount
{
    int ticks = 0;
    double framesThatFit = 0.0;
};

/** Runs the message loop for the given time, and on until at least the given number of ticks has
    come (a starved message thread gets fewer in the time), and counts the ticks that came against
    the frames that fit in the time it ran. */
TickCount countTicksWhileRunning (const int& ticks, int milliseconds, int atLeast)
{
    const auto ticksBefore = ticks;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    testing_helpers::waitFor ([&] { return ticks - ticksBefore >= atLeast; });
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    return { ticks - ticksBefore, elapsed / FrameClock::frameIntervalMs };
}

/** One of a pair of listeners to a window's vertical blank, added one before and one after a
    view's attachment: whichever order the window calls them in, the first opens the blank and the
    second closes it, so the view's callback runs while the flag is set. */
struct BlankSide final : juce::ComponentPeer::VBlankListener
{
    explicit BlankSide (bool& flag) : insideBlank (flag) {}

    void onVBlank() override { insideBlank = ! insideBlank; }

    bool& insideBlank;
};
} // namespace

// On screen a view follows its window's vertical blank, which comes far more often than its frames
// (100 times a second under Xvfb): it must take one blank a frame and leave the shared clock, or it
// ticks two or three times as often, or wakes the message thread for frames of its own. Off
// screen, before it is shown and once taken out of its window, the clock keeps it going.
TEST (FrameTicker, TicksOnceAFrameOnScreenAndOffIt)
{
    if (! testing_helpers::hasDisplay())
        GTEST_SKIP() << "needs a display for a window";

    juce::Component window, view;
    window.setBounds (100, 100, 50, 50);
    view.setBounds (window.getLocalBounds());
    int ticks = 0, ticksOutsideABlank = 0;
    bool insideBlank = false;
    const FrameTicker ticker (view,
                              [&]
                              {
                                  ++ticks;
                                  ticksOutsideABlank += insideBlank ? 0 : 1;
                              });

    const auto expectOneTickAFrame = [&] (const char* where)
    {
        constexpr int fewest = 3;
        const auto count = countTicksWhileRunning (ticks, 600, fewest);
        EXPECT_GE (count.ticks, fewest) << where;
        EXPECT_LE (count.ticks, count.framesThatFit + 2.0) << where;
    };

    expectOneTickAFrame ("before it is shown");

    window.addToDesktop (0);
    auto* const peer = window.getPeer();
    BlankSide before (insideBlank), after (insideBlank);
    peer->addVBlankListener (&before);
    window.addAndMakeVisible (view);
    peer->addVBlankListener (&after);
    window.setVisible (true);

    // On screen the blank takes every frame: none comes from the shared clock as well or instead.
    ticksOutsideABlank = 0;
    expectOneTickAFrame ("on screen");
    EXPECT_EQ (ticksOutsideABlank, 0) << "on screen";

    window.removeChildComponent (&view);
    expectOneTickAFrame ("taken out of its window");

    peer->removeVBlankListener (&after);
    peer->removeVBlankListener (&before);
}
