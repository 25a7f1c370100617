#pragma once

#include <juce_events/juce_events.h>

/** The frame tick that the animated views share, 30 times a second. Every view of every open
    editor runs on this one timer, so a frame wakes the message thread once instead of once per
    view. Held through juce::SharedResourcePointer; it ticks while anyone listens. Message thread only. */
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

private:
    static constexpr int frameIntervalMs = 33;

    void timerCallback() override;

    juce::ListenerList<Listener> listeners;
};
