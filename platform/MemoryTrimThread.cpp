/*
 * Calls every client's trimMemory() in rounds on one background thread, started with the first
 * client and joined when the last leaves. The thread holds roundMutex through a round and frees it
 * only while waiting, so adding, removing and stopping take it between rounds; lifecycleMutex
 * keeps starting and stopping in order.
 */
#include "MemoryTrimThread.h"

#include <algorithm>

MemoryTrimThread::~MemoryTrimThread()
{
    const std::lock_guard lifecycle (lifecycleMutex);
    stop();
}

void MemoryTrimThread::addClient (Client& client)
{
    const std::lock_guard lifecycle (lifecycleMutex);

    {
        const auto round = lockBetweenRounds();
        if (std::find (clients.begin(), clients.end(), &client) == clients.end())
            clients.push_back (&client);
    }

    if (thread.joinable())
        return;

    // Reset, since an earlier stop() left it true.
    stopping = false;
    running = true;
    thread = std::thread ([this] { run(); });
}

void MemoryTrimThread::removeClient (Client& client)
{
    const std::lock_guard lifecycle (lifecycleMutex);
    bool noneLeft = false;

    {
        const auto round = lockBetweenRounds();
        clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
        noneLeft = clients.empty();
    }

    if (noneLeft)
        stop();
}

void MemoryTrimThread::stop()
{
    if (! thread.joinable())
        return;

    {
        const auto round = lockBetweenRounds();
        // Set under roundMutex so the wait's predicate cannot miss it before sleeping.
        stopping = true;
    }

    wakeUp.notify_one();
    thread.join();
    running = false;
}

std::unique_lock<std::mutex> MemoryTrimThread::lockBetweenRounds()
{
    ++callsWaitingForRound;
    std::unique_lock round (roundMutex);
    --callsWaitingForRound;
    return round;
}

void MemoryTrimThread::run()
{
    juce::Thread::setCurrentThreadName ("Gyrafield trim");
    std::unique_lock round (roundMutex);

    while (! stopping)
    {
        bool anyRecording = false;

        // trimMemory() comes first so the || never skips a client once one records.
        for (auto* client : clients)
            anyRecording = client->trimMemory() || anyRecording;

        ++rounds;
        wakeUp.wait_for (round, std::chrono::milliseconds (anyRecording ? recordingIntervalMs : idleIntervalMs),
                         [this] { return stopping; });
    }
}
