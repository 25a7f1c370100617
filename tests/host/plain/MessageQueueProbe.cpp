#include "MessageQueueProbe.h"

#include "Expect.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>

namespace plain_host
{
namespace
{
/** One of a pair made by socketpair(): a local socket whose peer has no name. An X connection's
    peer is the server's named socket. */
bool isOneOfAnUnnamedPair (int descriptor)
{
    struct stat status;

    if (fstat (descriptor, &status) != 0 || ! S_ISSOCK (status.st_mode))
        return false;

    sockaddr_un peer{};
    auto size = (socklen_t) sizeof (peer);
    return getpeername (descriptor, reinterpret_cast<sockaddr*> (&peer), &size) == 0 && peer.sun_family == AF_UNIX
           && size == sizeof (sa_family_t);
}
} // namespace

std::set<int> openDescriptors()
{
    std::set<int> descriptors;

    if (auto* folder = opendir ("/proc/self/fd"))
    {
        while (const auto* entry = readdir (folder))
            if (entry->d_name[0] != '.')
                descriptors.insert (std::atoi (entry->d_name));

        descriptors.erase (dirfd (folder));
        closedir (folder);
    }

    return descriptors;
}

MessageQueueProbe::MessageQueueProbe (const std::set<int>& descriptorsBeforeTheFramework)
{
    for (const auto descriptor : openDescriptors())
        if (descriptorsBeforeTheFramework.count (descriptor) == 0 && isOneOfAnUnnamedPair (descriptor))
            sockets.push_back (descriptor);
}

int MessageQueueProbe::countPendingMessages() const
{
    int pending = 0;

    // The framework writes at one end and reads at the other: the bytes wait at the reading end.
    for (const auto socket : sockets)
        if (int bytes = 0; ioctl (socket, FIONREAD, &bytes) == 0)
            pending += bytes;

    return pending;
}

bool expectNoMessagesPileUp (const MessageQueueProbe& queue, const std::string& meanwhile)
{
    // The framework's timer thread posts its message twice every 300 ms that it goes undelivered:
    // undelivered, its messages alone grow by 10 in this window. Delivered, a few may be caught in
    // flight on a busy machine.
    constexpr auto window = std::chrono::milliseconds (1500);
    constexpr int allowedGrowth = 4;

    if (! expect (queue.found(), "the framework's message queue is found among the descriptors it opened"))
        return false;

    const auto before = queue.countPendingMessages();
    std::this_thread::sleep_for (window);
    const auto after = queue.countPendingMessages();
    std::printf ("messages waiting in the framework's queue while %s: %d, then %d after %lld ms\n", meanwhile.c_str(),
                 before, after, (long long) window.count());
    return expect (after <= before + allowedGrowth, ("no messages pile up while " + meanwhile).c_str());
}
} // namespace plain_host
