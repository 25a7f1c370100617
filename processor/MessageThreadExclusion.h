#pragma once

#include <juce_events/juce_events.h>

/** Keeps the message thread out of the processor while another thread builds or destroys it.

    A host may create and release an instance on any thread of its own. On Linux the framework
    then runs the message loop on a thread of its own, where the processor's timers and messages
    go on firing: the parameter state starts its timer before it has filled its parameter table,
    and a timer callback under way when the processor is destroyed would go on using what is
    freed. Holding the framework's message manager lock over the whole construction and the whole
    destruction keeps every callback wholly before or after them.

    Nothing is waited for where no callback can run alongside: on the message thread itself, in a
    thread that already holds the lock (the framework releases its VST3 component under it), or
    where there is no message loop any more to post to. */
class MessageThreadExclusion
{
protected:
    MessageThreadExclusion() { holdMessageThread(); }
    ~MessageThreadExclusion() { releaseMessageThread(); }

    void holdMessageThread() noexcept
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            messageThreadLock.tryEnter(); // false, without waiting, where the loop can take no more messages
    }

    void releaseMessageThread() noexcept { messageThreadLock.exit(); }

private:
    juce::MessageManager::Lock messageThreadLock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadExclusion)
};
