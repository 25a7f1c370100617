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

TickCount countTicksWhileRunning (const int& ticks, int milliseconds)
{
    const auto ticksBefore = ticks;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    return { ticks - ticksBefore, elapsed / FrameClock::frameIntervalMs };
}
} // namespace

// On screen a view follows its window's vertical blank, which comes far more often than its frames
// (100 times a second under Xvfb): it must take one blank a frame and leave the shared clock, or it
// ticks two or three times as often. Off screen, before it is shown and once taken out of its window,
// the clock keeps it going.
TEST (FrameTicker, TicksOnceAFrameOnScreenAndOffIt)
{
    if (! testing_helpers::hasDisplay())
        GTEST_SKIP() << "needs a display for a window";

    juce::Component window, view;
    window.setBounds (100, 100, 50, 50);
    view.setBounds (window.getLocalBounds());
    int ticks = 0;
    const FrameTicker ticker (view, [&ticks] { ++ticks; });

    const auto expectOneTickAFrame = [&] (const char* where)
    {
        const auto count = countTicksWhileRunning (ticks, 600);
        EXPECT_GE (count.ticks, 3) << where;
        EXPECT_LE (count.ticks, count.framesThatFit + 2.0) << where;
    };

    expectOneTickAFrame ("before it is shown");

    window.addToDesktop (0);
    window.addAndMakeVisible (view);
    window.setVisible (true);
    expectOneTickAFrame ("on screen");

    window.removeChildComponent (&view);
    expectOneTickAFrame ("taken out of its window");
}
