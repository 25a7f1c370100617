/*
 * Runs one shared timer that calls every registered listener's frameTick, starting with the first
 * addListener and stopping when the last listener is removed.
 */
#include "FrameClock.h"

FrameClock::~FrameClock()
{
    stopTimer();
}

void FrameClock::addListener (Listener& listener)
{
    listeners.add (&listener);

    if (! isTimerRunning())
        startTimer (frameIntervalMs);
}

void FrameClock::removeListener (Listener& listener)
{
    listeners.remove (&listener);

    if (listeners.isEmpty())
        stopTimer();
}

void FrameClock::timerCallback()
{
    listeners.call ([] (Listener& listener) { listener.frameTick(); });
}
