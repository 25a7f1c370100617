#pragma once

// How the plain host's programs end a step stuck in the plug-in, which nothing can unwind.
#include "Timings.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace plain_host
{
/** The longest a step may take before the program counts it as stuck. */
constexpr auto stepLimit = std::chrono::seconds (30);

/** Ends the program with 2 when the step under way has not returned within the limit, whichever
    thread is stuck in it: the host's own threads may all be waiting inside the plug-in. */
class Watchdog
{
public:
    explicit Watchdog (std::string firstStep)
        : step (std::move (firstStep)),
          thread ([this]
                  {
                      std::unique_lock<std::mutex> held (lock);

                      while (! finished)
                      {
                          if (! wake.wait_until (held, deadline, [this] { return finished || restarted; }))
                          {
                              std::fflush (stdout);
                              std::fprintf (stderr, "%s: not returned after %lld s\n", step.c_str(),
                                            (long long) stepLimit.count());
                              std::fflush (stderr);
                              _exit (2);
                          }

                          restarted = false;
                      }
                  })
    {
    }

    ~Watchdog()
    {
        {
            const std::scoped_lock held (lock);
            finished = true;
        }

        wake.notify_one();
        thread.join();
    }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

    /** Starts the next step, with the whole limit before it. */
    void begin (std::string what)
    {
        {
            const std::scoped_lock held (lock);
            step = std::move (what);
            deadline = Clock::now() + stepLimit;
            restarted = true;
        }

        wake.notify_one();
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    std::string step;
    Clock::time_point deadline = Clock::now() + stepLimit;
    bool restarted = false, finished = false;
    std::thread thread; // last: it reads the members above
};
} // namespace plain_host
