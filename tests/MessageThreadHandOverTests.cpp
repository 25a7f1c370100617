#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
/** What a hand-over's messages share: held by each of them, as one delivered after a test that gave
    up on it must still find its flags. */
struct HandOver
{
    static constexpr int numQueuedBehind = 8;

    /** Made the message thread by the first message, which is the main thread's last. */
    std::thread newMessageThread;
    std::atomic<juce::Thread::ThreadID> newMessageThreadId{ nullptr };
    std::atomic<bool> handedOver{ false }, firstMessageReturned{ false }, abandoned{ false };
    std::atomic<bool> newThreadDelivers{ false }, newThreadStops{ false };

    std::array<std::atomic<juce::Thread::ThreadID>, numQueuedBehind> deliveredOn{};
    std::atomic<int> numDelivered{ 0 };
};
} // namespace

// In a plug-in, a host's UI thread gives back the last run loop inside a message, and the plug-in's
// own thread becomes the message thread and delivers from then on. The messages queued behind that
// one are the new thread's: the one that gave the loop up must not go on delivering them, or two
// threads deliver at once.
TEST (MessageThreadHandOver, MessagesQueuedBehindTheOneThatHandsTheLoopOverAreDeliveredByTheNewMessageThreadOnly)
{
    auto* messageManager = juce::MessageManager::getInstance();
    ASSERT_TRUE (testing_helpers::deliverPostedMessages());

    const auto handOver = std::make_shared<HandOver>();

    juce::MessageManager::callAsync (
        [handOver, messageManager]
        {
            if (handOver->abandoned)
                return;

            // The test outlives the thread (it joins it), so the thread needs no share of its own.
            handOver->newMessageThread = std::thread (
                [&state = *handOver, messageManager]
                {
                    messageManager->setCurrentThreadAsMessageThread();
                    state.newMessageThreadId = juce::Thread::getCurrentThreadId();

                    while (! state.newThreadStops)
                    {
                        if (state.newThreadDelivers)
                            messageManager->runDispatchLoopUntil (5);
                        else
                            std::this_thread::yield();
                    }
                });

            handOver->handedOver = testing_helpers::spinUntil (
                [&] { return handOver->newMessageThreadId.load() != nullptr; }, testing_helpers::arrivalDeadlineMs);
            handOver->firstMessageReturned = true;
        });

    for (int i = 0; i < HandOver::numQueuedBehind; ++i)
        juce::MessageManager::callAsync (
            [handOver, i]
            {
                handOver->deliveredOn[(size_t) i] = juce::Thread::getCurrentThreadId();
                ++handOver->numDelivered;
            });

    // One pass of the loop at a time, so that the main thread stops with the pass that delivered the
    // first message: the framework's dispatch keeps state of its own that two threads dispatching at
    // once would share, so the new message thread starts delivering only once the main thread is out.
    const auto dispatchUntil = juce::Time::getMillisecondCounter() + (juce::uint32) testing_helpers::arrivalDeadlineMs;

    while (! handOver->firstMessageReturned && juce::Time::getMillisecondCounter() <= dispatchUntil)
        messageManager->runDispatchLoopUntil (0);

    const bool firstMessageReturned = handOver->firstMessageReturned;
    bool allDelivered = false;

    if (firstMessageReturned)
    {
        handOver->newThreadDelivers = true;
        allDelivered =
            testing_helpers::spinUntil ([&] { return handOver->numDelivered.load() == HandOver::numQueuedBehind; },
                                        testing_helpers::arrivalDeadlineMs);
    }
    else
    {
        handOver->abandoned = true;
    }

    handOver->newThreadStops = true;

    if (handOver->newMessageThread.joinable())
        handOver->newMessageThread.join();

    // The rest of the tests rely on the main thread being the message thread.
    messageManager->setCurrentThreadAsMessageThread();

    ASSERT_TRUE (firstMessageReturned) << "the first message was not delivered in "
                                       << testing_helpers::arrivalDeadlineMs / 1000 << " s";
    ASSERT_TRUE (handOver->handedOver) << "the new thread did not become the message thread in "
                                       << testing_helpers::arrivalDeadlineMs / 1000 << " s";
    EXPECT_TRUE (allDelivered) << "only " << handOver->numDelivered.load() << " of the " << HandOver::numQueuedBehind
                               << " messages queued behind were delivered in "
                               << testing_helpers::arrivalDeadlineMs / 1000 << " s";

    const auto mainThread = juce::Thread::getCurrentThreadId();
    int onMainThread = 0, onNewMessageThread = 0;

    for (const auto& thread : handOver->deliveredOn)
    {
        onMainThread += thread.load() == mainThread ? 1 : 0;
        onNewMessageThread += thread.load() == handOver->newMessageThreadId.load() ? 1 : 0;
    }

    EXPECT_EQ (onMainThread, 0) << onMainThread << " of the " << HandOver::numQueuedBehind
                                << " messages queued behind were delivered by the thread that had given the loop up";
    EXPECT_EQ (onNewMessageThread, HandOver::numQueuedBehind);
}
