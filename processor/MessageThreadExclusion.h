#pragma once

#include <juce_events/juce_events.h>

/** Keeps the message thread from delivering messages while another thread builds or destroys the
    processor.

    A host may create and release an instance on any thread of its own, while the message thread
    goes on delivering the processor's timers and messages: the parameter state starts its timer
    before it has filled its parameter table, and a timer callback under way when the processor is
    destroyed would go on using what is freed. Holding the message thread out of delivery over the
    whole construction and the whole destruction keeps every callback wholly before or after them.

    This waits only for a message the message thread is delivering at that moment, and for nothing
    on the message thread itself, in a thread that already holds the message manager lock (the
    framework releases its VST3 component under it) or where there is no message queue. It never
    waits for the loop to run: once a host runs the loop on its UI thread, that thread may be
    waiting for the very thread that releases the instance. */
class MessageThreadExclusion
{
protected:
    MessageThreadExclusion() { holdMessageThread(); }
    ~MessageThreadExclusion() { releaseMessageThread(); }

    void holdMessageThread() noexcept { messageThreadLock.enterHoldingOffDelivery(); }
    void releaseMessageThread() noexcept { messageThreadLock.exit(); }

private:
    juce::MessageManager::Lock messageThreadLock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadExclusion)
};
