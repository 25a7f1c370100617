#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
/** Calls abort() on a lock over and over while told to, from a thread of its own: each call holds
    the lock's event for a moment, which is what stretches the message thread's signalling of it
    when the two meet. */
class Aborter
{
public:
    Aborter()
        : thread (
              [this]
              {
                  while (! quit)
                      if (auto* lock = target.load())
                      {
                          while (! stopRequested)
                              lock->abort();

                          target = nullptr;
                      }
              })
    {
    }

    ~Aborter()
    {
        quit = true;
        thread.join();
    }

    void start (const juce::MessageManager::Lock& lock)
    {
        stopRequested = false;
        target = &lock;
    }

    /** Returns once the last abort() has ended. */
    void stop()
    {
        stopRequested = true;

        while (target.load() != nullptr)
            std::this_thread::yield();
    }

    /** Ends the aborting and the thread without waiting for either, for a lock whose taker is left
        waiting: the thread would otherwise spin for the rest of the process. */
    void abandon()
    {
        stopRequested = true;
        quit = true;
    }

private:
    std::atomic<const juce::MessageManager::Lock*> target{ nullptr };
    std::atomic<bool> stopRequested{ false }, quit{ false };
    std::thread thread;
};
} // namespace

// The wrapper and the processor take the framework's message manager lock on a host's thread, in
// objects freed as soon as they let go of it. Once a thread holds the lock, the message thread
// must have stopped touching it: AddressSanitizer reports a message thread that still signals a
// lock its taker has freed.
TEST (MessageManagerLock, IsNoLongerTouchedByTheMessageThreadOnceTheThreadThatTookItHasIt)
{
    // Every meeting of the two is a chance to catch it; a loaded machine, or AddressSanitizer, makes
    // each lock slower, so the locks stop at a time limit too, well within CTest's.
    constexpr int maxLocks = 20000;
    constexpr int takingMs = 120000;
    const auto stopTakingAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (takingMs);

    // Held by the taking thread too: a lock that never comes cannot be called off (enter() is
    // mandatory), so a thread stuck waiting for it is left behind, and what it uses must outlive the test.
    struct Taking
    {
        std::atomic<int> taken{ 0 };
        std::atomic<bool> finished{ false };
        Aborter aborter;
    };

    const auto taking = std::make_shared<Taking>();

    std::thread host (
        [taking, stopTakingAt]
        {
            while (taking->taken.load() < maxLocks && std::chrono::steady_clock::now() < stopTakingAt)
            {
                auto lock = std::make_unique<juce::MessageManager::Lock>();
                taking->aborter.start (*lock);
                lock->enter();
                taking->aborter.stop();
                lock->exit();
                ++taking->taken;
            }

            taking->finished = true;
        });

    const auto finishedInTime = testing_helpers::waitFor ([&] { return taking->finished.load(); },
                                                          takingMs + testing_helpers::arrivalDeadlineMs);
    EXPECT_TRUE (finishedInTime) << "a lock was not gained in " << testing_helpers::arrivalDeadlineMs / 1000
                                 << " s, after " << taking->taken.load() << " locks";

    // The thread's last lock is gained only through the message loop: it runs on a while for a lock
    // that comes late, and a thread still waiting after that fails the test instead of hanging it.
    if (! testing_helpers::waitFor ([&] { return taking->finished.load(); }))
    {
        taking->aborter.abandon();
        host.detach();
        FAIL() << "the thread taking the locks still waits for one after " << testing_helpers::arrivalDeadlineMs / 1000
               << " s more of the message loop, after " << taking->taken.load()
               << " locks: it is left waiting, as a lock's enter() cannot be called off";
    }

    host.join();
    RecordProperty ("locks", taking->taken.load());
}

// A framework object built or destroyed with a processor may take the message manager lock itself.
// The thread holding delivery off must count as the lock's holder until it lets go: otherwise such
// a nested lock posts the message thread a message that it cannot deliver while held off, and waits
// for ever. The message thread stays out of its loop here, so a nested lock that posted waits only
// until it is aborted.
TEST (MessageManagerLock, AThreadHoldingDeliveryOffHoldsTheLockUntilItLetsGo)
{
    juce::MessageManager::Lock holdingOff, nested;
    bool lockedWhileHolding = false, nestedGained = false, lockedAfterwards = true;
    std::atomic<bool> finished{ false };

    std::thread host (
        [&]
        {
            holdingOff.enterHoldingOffDelivery();
            lockedWhileHolding = juce::MessageManager::existsAndIsLockedByCurrentThread();
            nestedGained = nested.tryEnter();

            if (nestedGained)
                nested.exit();

            holdingOff.exit();
            lockedAfterwards = juce::MessageManager::existsAndIsLockedByCurrentThread();
            finished = true;
        });

    if (! testing_helpers::spinUntil ([&] { return finished.load(); }))
        nested.abort();

    host.join();
    EXPECT_TRUE (lockedWhileHolding);
    EXPECT_TRUE (nestedGained) << "the nested lock waited for the message thread";
    EXPECT_FALSE (lockedAfterwards);
}
