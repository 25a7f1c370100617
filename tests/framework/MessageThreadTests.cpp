// The plug-in's own message thread, shared by the VST3 wrapper's components, editors and the hosts'
// calls into its run loops. Several of them may ask for a start at once: a host's call returning
// makes the start it put off while a worker releasing the last editor asks for one of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>

#include "LateXServer.h"

// The thread connects to the X display as it starts, through a class that the framework declares only
// with its X headers, as the VST3 wrapper includes them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

namespace
{
/** Far longer than a start that waits for nothing takes, however busy the machine, and well short of
    the 10 s a start waits for a thread's initialisation before it gives up. */
constexpr auto returnsAtOnceDeadline = std::chrono::seconds (5);

/** Far longer than a thread takes to connect to a display that takes its connections, however busy
    the machine. */
constexpr auto connectsDeadline = std::chrono::seconds (60);

bool isTheMessageThread (const juce::MessageThread& messageThread)
{
    return juce::MessageManager::getInstance()->getCurrentMessageThread() == messageThread.getThreadId();
}

/** Points DISPLAY elsewhere for as long as it lives. The framework connects once per process, and
    again only once its connection has gone: the next thread that starts connects to the new display. */
class ScopedDisplay
{
public:
    explicit ScopedDisplay (const std::string& name)
    {
        if (const auto* current = std::getenv ("DISPLAY"))
            previous = current;

        juce::XWindowSystem::deleteInstance();
        ::setenv ("DISPLAY", name.c_str(), 1);
    }

    ~ScopedDisplay()
    {
        juce::XWindowSystem::deleteInstance();

        if (previous.empty())
            ::unsetenv ("DISPLAY");
        else
            ::setenv ("DISPLAY", previous.c_str(), 1);
    }

private:
    std::string previous;
};

/** Lets the server's connections go as it goes: a thread still connecting when a check fails would
    never end, and the message thread's destructor would wait for it for ever. */
struct ConnectionsLetGoOnExit
{
    LateXServer& server;
    ~ConnectionsLetGoOnExit() { server.letGo(); }
};

struct WayToStart
{
    const char* name;
    std::function<void (juce::MessageThread&)> start;
};

const WayToStart waysToStart[] = {
    { "made", [] (juce::MessageThread&) {} },
    { "stopped, then started again",
      [] (juce::MessageThread& messageThread)
      {
          messageThread.stop();
          messageThread.start();
      } },
    { "stopped during a host's call, then started as the call returns",
      [] (juce::MessageThread& messageThread)
      {
          messageThread.hostCallBegins();
          messageThread.stop();
          messageThread.start();
          messageThread.hostCallEnds();
      } },
};
} // namespace

// A start that starts the thread returns once the thread is the message thread; a start asked while
// it runs has nothing to wait for, and used to wait the whole 10 s for an initialisation the first
// start had already seen.
TEST (PluginMessageThread, AStartAskedWhileItRunsReturnsAtOnce)
{
    const juce::ScopedJuceInitialiser_GUI framework;

    for (const auto& way : waysToStart)
    {
        SCOPED_TRACE (way.name);
        juce::MessageThread messageThread;
        way.start (messageThread);

        ASSERT_TRUE (messageThread.isThreadRunning());
        EXPECT_TRUE (isTheMessageThread (messageThread));

        auto secondStart = std::async (std::launch::async, [&] { messageThread.start(); });
        EXPECT_TRUE (secondStart.wait_for (returnsAtOnceDeadline) == std::future_status::ready)
            << "a start asked while the thread runs waited for its initialisation again";
        secondStart.wait(); // ends by itself: a start gives up waiting for the thread after 10 s

        EXPECT_TRUE (messageThread.isThreadRunning());
        EXPECT_TRUE (isTheMessageThread (messageThread));
    }
}

// A thread that initialises later than its start waits (an X server that answers late) signals after
// that start gave up, with no one waiting. The next start that makes a thread must wait for that
// thread's own initialisation: it returned at once on the old signal, before its thread was the
// message thread.
TEST (PluginMessageThread, AStartWaitsForTheThreadItMadeAfterAnEarlierOneInitialisedLate)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    LateXServer xServer;
    ASSERT_TRUE (xServer.isListening());
    const ScopedDisplay display { xServer.displayName() };

    juce::MessageThread messageThread; // its start gives up after 10 s, the thread still connecting
    std::future<void> start;
    const ConnectionsLetGoOnExit connectionsLetGo { xServer }; // before the start and the thread are waited for
    ASSERT_TRUE (xServer.waitForAHeldConnection (connectsDeadline));

    xServer.letGo(); // the connection fails: the thread initialises, and signals with no start waiting
    messageThread.stop();

    juce::XWindowSystem::deleteInstance(); // so that the next thread connects again
    xServer.hold();
    start = std::async (std::launch::async, [&] { messageThread.start(); });
    ASSERT_TRUE (xServer.waitForAHeldConnection (connectsDeadline));

    EXPECT_TRUE (start.wait_for (std::chrono::seconds (0)) == std::future_status::timeout)
        << "the start returned while the thread it made was still connecting";

    xServer.letGo();
    EXPECT_TRUE (start.wait_for (returnsAtOnceDeadline) == std::future_status::ready);
    start.wait();

    EXPECT_TRUE (isTheMessageThread (messageThread));
}
