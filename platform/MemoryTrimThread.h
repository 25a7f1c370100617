#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

/** The thread on which recordings commit memory ahead of their writing and give back memory that
    nothing can read any more. One per process, held through juce::SharedResourcePointer.

    It runs only while it has clients and is joined when the last one leaves, so no code of the
    plug-in runs on it afterwards. Each round serves every client: every 50 ms while any of them
    records, otherwise every half second. The audio thread never wakes it (that would be a system
    call), so the slow rounds are how it notices a recording starting; each client keeps a second
    of recording committed ahead, from before its first take on, which covers that delay.
*/
class MemoryTrimThread final
{
public:
    /** A recording served by the thread. */
    struct Client
    {
        virtual ~Client() = default;

        /** Commits and gives back what the recording needs now. Returns true while it records. */
        virtual bool trimMemory() = 0;
    };

    MemoryTrimThread() = default;
    ~MemoryTrimThread();

    /** Starts serving a client, and the thread with the first one. Not the audio thread. */
    void addClient (Client& client);

    /** Stops serving a client: once this returns, the thread no longer calls it. Removing the last
        one stops and joins the thread. Not the audio thread, nor from within trimMemory(). */
    void removeClient (Client& client);

    /** Whether the thread exists now. */
    bool isRunning() const noexcept { return running.load(); }

    /** Rounds run so far, for tests and benchmarks. */
    int getNumRounds() const noexcept { return rounds.load(); }

    /** Calls that add or remove a client, or stop the thread, waiting now for a round to end, for tests. */
    int getNumCallsWaitingForRound() const noexcept { return callsWaitingForRound.load(); }

    static constexpr int recordingIntervalMs = 50;
    static constexpr int idleIntervalMs = 500;

private:
    void run();
    void stop();
    /** Locks roundMutex from outside the thread, counted as waiting until it has it. */
    std::unique_lock<std::mutex> lockBetweenRounds();

    /** Serialises adding and removing clients with starting and stopping the thread. */
    std::mutex lifecycleMutex;
    /** Guards the clients and the flags below; the thread holds it for a whole round. */
    std::mutex roundMutex;
    std::condition_variable wakeUp;
    std::vector<Client*> clients;
    bool stopping = false;

    std::thread thread;
    std::atomic<bool> running{ false };
    std::atomic<int> rounds{ 0 }, callsWaitingForRound{ 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryTrimThread)
};
