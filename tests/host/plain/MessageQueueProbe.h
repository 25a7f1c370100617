#pragma once

// What the plain host's programs see of the framework's descriptors, from outside the plug-in.
#include <set>
#include <string>
#include <vector>

namespace plain_host
{
/** The descriptors open in this process: the framework holds its message queue's and, where there
    is a display, its X connection's for as long as it is initialised. */
std::set<int> openDescriptors();

/** The framework's message queue, seen from outside: a pair of connected sockets, named at neither
    end, that it opens when it starts. Each message posted writes a byte to the pair, up to 128
    pending, and each message delivered reads one. */
class MessageQueueProbe
{
public:
    /** Finds the pair among the descriptors opened since the given ones were open. */
    explicit MessageQueueProbe (const std::set<int>& descriptorsBeforeTheFramework);

    bool found() const { return ! sockets.empty(); }

    /** The bytes waiting on the pair: messages posted that no thread has taken yet. */
    int countPendingMessages() const;

private:
    std::vector<int> sockets;
};

/** Waits a while, then checks that the messages waiting grew by a few at most: a thread delivers
    them, or none are posted. */
bool expectNoMessagesPileUp (const MessageQueueProbe& queue, const std::string& meanwhile);
} // namespace plain_host
