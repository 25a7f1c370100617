#include "FrameTicker.h"

#include <utility>

FrameTicker::FrameTicker (juce::Component& viewToTick, std::function<void()> onFrameToCall)
    : view (viewToTick), onFrame (std::move (onFrameToCall)), blanks (&viewToTick, [this] { verticalBlank(); })
{
    view.addComponentListener (this);
    followWindow();
}

FrameTicker::~FrameTicker()
{
    view.removeComponentListener (this);

    if (onClock)
        clock->removeListener (*this);
}

void FrameTicker::frameTick()
{
    onFrame();
}

void FrameTicker::componentParentHierarchyChanged (juce::Component&)
{
    followWindow();
}

void FrameTicker::followWindow()
{
    const auto offScreen = view.getPeer() == nullptr;

    if (offScreen == onClock)
        return;

    if (offScreen)
        clock->addListener (*this);
    else
        clock->removeListener (*this);

    onClock = offScreen;
}

void FrameTicker::verticalBlank()
{
    // A view taken out of its window stays attached to that window's blank while the window lives.
    if (onClock)
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto halfABlank = 0.5 * (now - std::exchange (lastBlankMs, now));

    // The blank nearest each frame's time takes it, so frames keep their rate at any refresh rate;
    // after a stall they start afresh rather than catch up.
    if (now + halfABlank < nextFrameMs)
        return;

    constexpr auto interval = (double) FrameClock::frameIntervalMs;
    nextFrameMs = juce::jmax (nextFrameMs, now - interval) + interval;
    onFrame();
}
