#pragma once

#include <juce_events/juce_events.h>

/** The frame tick, 30 times a second, of the animated views that have no window whose vertical
    blank they could follow (see FrameTicker). They all run on this one timer, so a frame wakes the
    message thread once instead of once per view. Held through juce::SharedResourcePointer; it
    ticks while anyone listens. Message thread only. */
class FrameClock final : private juce::Timer
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        /** Called once a frame. */
        virtual void frameTick() = 0;
    };

    ~FrameClock() override;

    void addListener (Listener&);
    void removeListener (Listener&);

    static constexpr int frameIntervalMs = 33;

private:
    void timerCallback() override;

    juce::ListenerList<Listener> listeners;
};
