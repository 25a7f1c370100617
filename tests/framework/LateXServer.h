// A stand-in for an X server that answers late, for the plug-in's message thread, which connects to
// the display as it starts.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** Accepts connections on the loopback interface as display 127.0.0.1:N and, while it holds them,
    leaves each unanswered, so a client stays inside its connect. Let go, it closes those it holds and,
    until told to hold again, every later one as it comes: the client's connection fails then, as
    where no server answers.
*/
class LateXServer
{
public:
    LateXServer()
    {
        // An X server listens on 6000 + its display number; the first free one past those in common use.
        for (int display = 100; display < 1000 && listener < 0; ++display)
        {
            const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons (static_cast<uint16_t> (6000 + display));
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

            if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
                && ::listen (fd, 8) == 0)
            {
                listener = fd;
                displayNumber = display;
            }
            else
            {
                ::close (fd);
            }
        }

        if (listener >= 0 && ::pipe2 (stopPipe, O_CLOEXEC) == 0)
            server = std::thread ([this] { acceptConnections(); });
    }

    ~LateXServer()
    {
        if (server.joinable())
        {
            [[maybe_unused]] const auto written = ::write (stopPipe[1], "x", 1);
            server.join();
            ::close (stopPipe[0]);
            ::close (stopPipe[1]);
        }

        letGo();

        if (listener >= 0)
            ::close (listener);
    }

    bool isListening() const { return server.joinable(); }

    std::string displayName() const { return "127.0.0.1:" + std::to_string (displayNumber); }

    void hold()
    {
        const std::lock_guard<std::mutex> lock { mutex };
        holding = true;
    }

    void letGo()
    {
        const std::lock_guard<std::mutex> lock { mutex };
        holding = false;

        for (const int connection : held)
            ::close (connection);

        held.clear();
    }

    /** Whether a connection is held, or comes within the deadline while the server holds them. */
    bool waitForAHeldConnection (std::chrono::milliseconds deadline)
    {
        std::unique_lock<std::mutex> lock { mutex };
        return connectionHeld.wait_for (lock, deadline, [this] { return ! held.empty(); });
    }

private:
    void acceptConnections()
    {
        pollfd watched[] = { { listener, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };

        for (;;)
        {
            if (::poll (watched, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;

                return;
            }

            if ((watched[1].revents & POLLIN) != 0)
                return;

            if ((watched[0].revents & POLLIN) == 0)
                continue;

            const int connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

            if (connection < 0)
                continue;

            const std::lock_guard<std::mutex> lock { mutex };

            if (! holding)
            {
                ::close (connection);
                continue;
            }

            held.push_back (connection);
            connectionHeld.notify_all();
        }
    }

    int listener = -1;
    int displayNumber = 0;
    int stopPipe[2] = { -1, -1 };
    std::thread server;

    std::mutex mutex;
    std::condition_variable connectionHeld;
    bool holding = true;
    std::vector<int> held;
};
