#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

/** Lets the audio thread ask for a change message without touching the message queue:
    request() only sets a flag, and a message-thread timer sends the message when it finds
    the flag set. Requests raised between two timer ticks fold into one message. */
class ChangeMessagePoster final : private juce::Timer
{
public:
    explicit ChangeMessagePoster (juce::ChangeBroadcaster& broadcasterToUse) : broadcaster (broadcasterToUse)
    {
        startTimer (intervalMs);
    }

    ~ChangeMessagePoster() override { stopTimer(); }

    /** Any thread; never blocks or allocates. */
    void request() noexcept { pending.store (true, std::memory_order_release); }

private:
    void timerCallback() override
    {
        if (pending.exchange (false, std::memory_order_acq_rel))
            broadcaster.sendChangeMessage();
    }

    // Faster than the editor's 33 ms polls, so a view never lags a whole frame behind.
    static constexpr int intervalMs = 15;

    juce::ChangeBroadcaster& broadcaster;
    std::atomic<bool> pending{ false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangeMessagePoster)
};
