#pragma once

#include <juce_events/juce_events.h>

/** Keeps the framework initialised, and the message thread from delivering messages, while another
    thread builds or destroys the processor.

    A host may create and release an instance on any thread of its own, while the message thread
    goes on delivering the processor's timers and messages: the parameter state starts its timer
    before it has filled its parameter table, and a timer callback under way when the processor is
    destroyed would go on using what is freed. Holding the message thread out of delivery over the
    whole construction and the whole destruction keeps every callback wholly before or after them.

    The hold waits while the message thread is delivering a message, which includes the message by
    which another thread holds the message manager lock (delivered until that thread lets go), and
    while another thread holds delivery off the same way, building or destroying an instance of its
    own. It takes nothing on the message thread itself, in a thread that already holds the message
    manager lock (the framework releases its VST3 component under it) or where there is no message
    queue. It never waits for the loop to come round: once a host runs the loop on its UI thread,
    that thread may be waiting for the very thread that releases the instance.

    The framework is initialised from before the hold until after it, for the processor's whole
    life, as this is its first base: the VST3 wrapper's edit controller holds no initialiser of its
    own, so a processor it destroys last would otherwise outlive the framework and meet its shutdown
    on another thread. */
class MessageThreadExclusion
{
protected:
    MessageThreadExclusion() { holdMessageThread(); }
    ~MessageThreadExclusion() { releaseMessageThread(); }

    void holdMessageThread() noexcept { messageThreadLock.enterHoldingOffDelivery(); }
    void releaseMessageThread() noexcept { messageThreadLock.exit(); }

private:
    const juce::ScopedJuceInitialiser_GUI framework;
    juce::MessageManager::Lock messageThreadLock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadExclusion)
};
