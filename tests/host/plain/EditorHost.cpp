// Opens the bundle's editors in X11 windows of a plain VST3 host whose UI thread runs the
// plug-in's message loop, as Linux hosts do: each view's frame hands out the host's run loop
// (IRunLoop), and the UI thread polls the descriptors the plug-in registers there and the
// display's, for 1 ms at most a pass, then calls the plug-in back for those ready and for its
// timers due. The loop belongs to the UI thread: the plug-in may call it on no other.
//
//   EditorHost <bundle>
//   EditorHost <bundle> --shared-run-loop
//   EditorHost <bundle> --never-attached-view-removed
//   EditorHost <bundle> --loop-per-window [--attach-twice] [--clear-frame-first]
//   EditorHost <bundle> --every-view-removed
//   EditorHost <bundle> --view-released-unremoved [--on-a-worker] [--guarded-run-loop]
//                       [--beside-an-open-editor] [--cycles N]
//   EditorHost <bundle> --handler-ready-as-the-last-editor-goes [--view-released]
//   EditorHost <bundle> --editor-swapped-in-an-edit [--on-a-worker] [--cycles N]
//   EditorHost <bundle> --instance-released-in-an-edit [--cycles N]
//   EditorHost <bundle> --channel-named-while-the-ui-thread-sleeps
//   EditorHost <bundle> --bench [--seconds S] [--cycles N]
//
// Instances are restored with ten effects and active. Alone, the program opens A's editor and runs
// the loop for 500 ms, then releases B's component on the UI thread and B's edit controller on a
// worker thread while the UI thread only waits for the worker, as a host closing a project from a
// thread of its own may.
//
// The other ways release instance C on a worker while the UI thread goes on running the loops of
// the windows still open, or only sleeps once no editor is attached. The release waits for the
// plug-in's message thread to deliver a message, which only a loop that the plug-in is still
// registered with can do, or its own message thread once no view is attached, when none of its
// descriptors may be left on the host's loop:
// - --shared-run-loop: A's and B's editors are open at once, their frames handing out one run loop
//   object, as Ardour gives every plug-in window; B's editor closes.
// - --never-attached-view-removed: A's editor is open on a loop shared as above, and a view of B's
//   that was never attached is removed, as a host's window destructor may.
// - --loop-per-window: each window has a loop object of its own; B's window, attached once or
//   twice, closes (its frame cleared first or after removed(), as the SDK's own editor host does
//   with --clear-frame-first), and its loop is destroyed with it; then D's editor opens. The plug-in
//   must make no call into the destroyed loop, and keep its descriptors on a loop still run.
// - --every-view-removed: A's editor is removed, its view kept; C is released; then the view is
//   attached again and D released, the UI thread's loop running the messages once more.
// - --view-released-unremoved: A's editor opens and, once shown, its view is released without
//   removed() or a cleared frame, N times (400 by default) or for two minutes, while another
//   client's window flickers over the editor; on the UI thread or, with --on-a-worker, on a worker
//   while the UI thread runs the loop, which with --guarded-run-loop holds a lock of the host's own
//   over each pass and every call into it. With --beside-an-open-editor, B's editor stays open on
//   the same loop meanwhile and is removed after. It prints what the view releases took.
// - --handler-ready-as-the-last-editor-goes: in one pass, after polling, the host removes A's
//   editor, or with --view-released releases its view unremoved, then calls back the handlers it
//   found ready before, which it holds.
// - --editor-swapped-in-an-edit: the host's loop keeps plain pointers to the handlers, as the SDK's
//   own editor host does. A click on the open editor's "2D Pan" makes the plug-in call the host's
//   beginEdit, performEdit and endEdit from inside the loop's call back; inside endEdit the host
//   removes the editor, releases its view, closes its window and opens the other instance's editor,
//   as a host that swaps the editor it shows may, N times (400 by default) or for two minutes. With
//   --on-a-worker it releases the view on a worker while it opens the other, and waits for the
//   worker before returning. Every call back in which the editors were swapped must return with no
//   thread started: the new editor is attached, and the plug-in's own message thread stays off.
// - --instance-released-in-an-edit: the host owns the X settings selection, as a desktop's settings
//   daemon does, so that the framework reads the settings back whenever they change. A click on
//   "2D Pan" in the only editor: inside endEdit the host removes the editor, hands its view and the
//   instance (every other time only its controller, its component released before the click) to a
//   worker to release, and waits up to 300 ms for it; before returning it has a second connection
//   of its own grab the server while it rewrites the settings, for 300 ms, then move the settings'
//   window for 300 ms, so that the plug-in's call back goes on handling X events after the edit
//   while the worker releases. N times (20 by default) or for two minutes, with a new instance each
//   time. The framework must outlive the call back under way.
// - --channel-named-while-the-ui-thread-sleeps: with A's editor open, B's component is released; on
//   a worker B's channel is named, which has the framework post a message to B's processor, and B's
//   controller released, with that processor, while the UI thread only sleeps; then the loop runs
//   until nothing waits in the framework's queue. The message must find B's processor gone.
// Each prints how long the worker took and exits 0, exits 1 if a check failed (a click that the
// editor left unanswered among them), or prints "not returned after 30 s" and exits 2.
//
// With --bench, A's editor stays open and the loop keeps running while a worker creates and
// releases instances one at a time, for S seconds (10 by default) or N cycles. It prints what a
// create and a release cost and the gaps between the loop's passes meanwhile.
//
// Every way, it exits 77 where there is no X display.
#include "ChannelNaming.h"
#include "Expect.h"
#include "MessageQueueProbe.h"
#include "PlainVst3Host.h"
#include "Timings.h"
#include "Watchdog.h"

#include "pluginterfaces/gui/iplugview.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// After the SDK's headers: Xlib's macros (None, Bool, Status...) would clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace Steinberg
{
DEF_CLASS_IID (IPlugFrame)

namespace Linux
{
DEF_CLASS_IID (IRunLoop)
}
} // namespace Steinberg

namespace
{
using namespace Steinberg;
using plain_host::Clock;
using plain_host::expect;
using plain_host::Milliseconds;
using plain_host::Watchdog;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int pollTimeoutMilliseconds = 1;
constexpr int noDisplayExitCode = 77;
constexpr long defaultViewCycles = 400;
constexpr long defaultInstancesReleasedInAnEdit = 20;

// The views' cycles also stop after this, so that a starved machine still ends well within CTest's
// limit.
constexpr auto viewCyclesTimeLimit = std::chrono::minutes (2);

enum class Mode
{
    releaseWhileTheUiThreadWaits,
    sharedRunLoop,
    neverAttachedViewRemoved,
    loopPerWindow,
    everyViewRemoved,
    viewReleasedUnremoved,
    handlerReadyAsTheLastEditorGoes,
    editorSwappedInAnEdit,
    instanceReleasedInAnEdit,
    channelNamedWhileTheUiThreadSleeps,
    bench
};

/** Whether the host's run loop holds a lock of its own over each pass, and over every call the
    plug-in makes into it, as a host guarding its loop's registrations does. */
enum class LoopLock
{
    none,
    heldOverEachPass
};

/** How the host's run loop keeps the handlers registered with it: holding a reference to each, for as
    long as it is registered and through the pass that calls it, or by plain pointers, as the SDK's own
    editor host does, so that what a call back closes may free the handler under way. */
enum class HandlerHold
{
    referenced,
    plainPointers
};

struct Settings
{
    std::string bundle;
    Mode mode = Mode::releaseWhileTheUiThreadWaits;
    int timesAttached = 1;
    bool clearFrameFirst = false;
    bool onAWorker = false;
    bool lastViewReleased = false;
    bool besideAnOpenEditor = false;
    LoopLock loopLock = LoopLock::none;
    int seconds = 10;
    long cycles = 0; // none: as many as the seconds allow
};

Settings readSettings (int argc, char** argv)
{
    Settings settings;
    settings.bundle = argc > 1 ? argv[1] : "";
    const std::pair<const char*, Mode> modes[]{ { "--shared-run-loop", Mode::sharedRunLoop },
                                                { "--never-attached-view-removed", Mode::neverAttachedViewRemoved },
                                                { "--loop-per-window", Mode::loopPerWindow },
                                                { "--every-view-removed", Mode::everyViewRemoved },
                                                { "--view-released-unremoved", Mode::viewReleasedUnremoved },
                                                { "--handler-ready-as-the-last-editor-goes",
                                                  Mode::handlerReadyAsTheLastEditorGoes },
                                                { "--editor-swapped-in-an-edit", Mode::editorSwappedInAnEdit },
                                                { "--instance-released-in-an-edit", Mode::instanceReleasedInAnEdit },
                                                { "--channel-named-while-the-ui-thread-sleeps",
                                                  Mode::channelNamedWhileTheUiThreadSleeps },
                                                { "--bench", Mode::bench } };
    const std::pair<const char*, std::function<void()>> flags[]{
        { "--attach-twice", [&] { settings.timesAttached = 2; } },
        { "--clear-frame-first", [&] { settings.clearFrameFirst = true; } },
        { "--on-a-worker", [&] { settings.onAWorker = true; } },
        { "--view-released", [&] { settings.lastViewReleased = true; } },
        { "--beside-an-open-editor", [&] { settings.besideAnOpenEditor = true; } },
        { "--guarded-run-loop", [&] { settings.loopLock = LoopLock::heldOverEachPass; } }
    };

    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        const auto mode = std::find_if (std::begin (modes), std::end (modes), [&] (auto& m) { return option == m.first; });

        if (mode != std::end (modes))
        {
            settings.mode = mode->second;
            continue;
        }

        const auto flag =
            std::find_if (std::begin (flags), std::end (flags), [&] (auto& f) { return option == f.first; });

        if (flag != std::end (flags))
        {
            flag->second();
            continue;
        }

        const auto value = i + 1 < argc ? std::atol (argv[++i]) : 0;

        if (option == "--seconds")
            settings.seconds = (int) std::max (1L, value);
        else if (option == "--cycles")
            settings.cycles = std::max (0L, value);
    }

    return settings;
}

/** A top-level window and, filling it, the child window an editor is embedded in. */
class HostWindow
{
public:
    explicit HostWindow (Display& displayToUse)
        : display (displayToUse),
          topLevel (XCreateSimpleWindow (&display, DefaultRootWindow (&display), 0, 0, 1, 1, 0, 0, 0)),
          child (XCreateSimpleWindow (&display, topLevel, 0, 0, 1, 1, 0, 0, 0))
    {
        XStoreName (&display, topLevel, "EditorHost");
        XMapWindow (&display, child);
        XMapWindow (&display, topLevel);
        XSync (&display, False); // the plug-in reaches the windows through a connection of its own
    }

    ~HostWindow()
    {
        XDestroyWindow (&display, topLevel);
        XSync (&display, False);
    }

    ::Window getEmbeddingWindow() const { return child; }

    /** Whether a window embedded in ours, the editor's, is mapped and visible on the screen. */
    bool showsAnEmbeddedWindow() const
    {
        ::Window root, parent, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (&display, child, &root, &parent, &children, &count) == 0)
            return false;

        const auto shown = std::any_of (children, children + count,
                                        [this] (::Window window)
                                        {
                                            XWindowAttributes attributes;
                                            return XGetWindowAttributes (&display, window, &attributes) != 0
                                                   && attributes.map_state == IsViewable;
                                        });
        XFree (children);
        return shown;
    }

    void resize (int width, int height)
    {
        for (const auto window : { topLevel, child })
            XResizeWindow (&display, window, (unsigned) std::max (1, width), (unsigned) std::max (1, height));

        XFlush (&display);
    }

private:
    Display& display;
    const ::Window topLevel, child;
};

/** The host's run loop: the plug-in registers its descriptors and timers here and, once it has found
    the loop through a view's frame, its messages run only where the UI thread calls runOnce(). The
    framework drops and registers again all its descriptors whenever their set changes, on the
    thread that changes it, which may be inside one of its callbacks, so a pass calls out over a
    copy of the registrations and skips those that went meanwhile.

    Like a host's, the loop belongs to the thread that runs it, the one that made it: it counts the
    plug-in's calls into it made on any other thread. */
class HostRunLoop final : public Linux::IRunLoop
{
public:
    explicit HostRunLoop (Display& displayToPoll, LoopLock lockToHold = LoopLock::none,
                          HandlerHold handlerHold = HandlerHold::referenced)
        : display (displayToPoll), loopLock (lockToHold), handlersReferenced (handlerHold == HandlerHold::referenced)
    {
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // The framework queries frames for the run loop and never releases what it got: the host owns
    // the loop outright, for longer than every view.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        const auto entered = enterFromThePlugIn();

        if (handler == nullptr || calledAfterDestroyed())
            return kInvalidArgument;

        const std::scoped_lock held (lock);
        const auto reference = handlersReferenced ? IPtr<Linux::IEventHandler> (handler) : nullptr;
        eventHandlers.push_back ({ ++lastId, handler, reference, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        const auto entered = enterFromThePlugIn();
        return calledAfterDestroyed() ? kInvalidArgument : removeAll (eventHandlers, handler);
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        const auto entered = enterFromThePlugIn();

        if (handler == nullptr || calledAfterDestroyed())
            return kInvalidArgument;

        const std::chrono::milliseconds interval (milliseconds);
        const std::scoped_lock held (lock);
        timers.push_back ({ ++lastId, handler, interval, Clock::now() + interval });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        const auto entered = enterFromThePlugIn();
        return calledAfterDestroyed() ? kInvalidArgument : removeAll (timers, handler);
    }

    /** As a host destroys a window's loop with the window. The object stays, to count what the
        plug-in still calls on it: each such call would be a use after free. */
    void destroy()
    {
        const std::scoped_lock held (lock);
        eventHandlers.clear();
        timers.clear();
        destroyed = true;
    }

    int countCallsAfterDestroyed() const { return callsAfterDestroyed; }

    /** The plug-in's calls into every loop made on a thread other than the loop's own. */
    static int countCallsOffItsThread() { return callsOffItsThread; }

    /** Waits up to the poll timeout for the display or a registered descriptor, takes the display's
        events, then calls the plug-in back for the descriptors ready and the timers due.

        Given something to do between, a pass that finds a descriptor ready does it after polling,
        then calls back every handler it found ready, those unregistered meanwhile too, as a host
        that walks the list it polled does; it returns whether it did. */
    bool runOnce (const std::function<void()>& betweenPollAndCallbacks = {})
    {
        const auto passHeld = holdTheLoop();
        const auto handlers = copyOf (eventHandlers, [] (auto&) { return true; });
        std::vector<pollfd> descriptors{ { ConnectionNumber (&display), POLLIN, 0 } };

        for (const auto& registration : handlers)
            descriptors.push_back ({ registration.fd, POLLIN, 0 });

        poll (descriptors.data(), (nfds_t) descriptors.size(), pollTimeoutMilliseconds);
        takeDisplayEvents();

        std::vector<EventRegistration> ready;

        for (size_t i = 0; i < handlers.size(); ++i)
            if (descriptors[i + 1].revents != 0)
                ready.push_back (handlers[i]);

        const auto calledBetween = betweenPollAndCallbacks != nullptr && ! ready.empty();

        if (calledBetween)
            betweenPollAndCallbacks();

        for (const auto& registration : ready)
            if (calledBetween || isStillRegistered (eventHandlers, registration.id))
                callBack (registration);

        const auto now = Clock::now();

        for (const auto& timer : copyOf (timers, [now] (auto& t) { return t.due <= now; }))
            if (scheduleNext (timer.id, now))
                timer.handler->onTimer();

        return calledBetween;
    }

    void runFor (Clock::duration duration)
    {
        for (const auto end = Clock::now() + duration; Clock::now() < end;)
            runOnce();
    }

    size_t countRegisteredDescriptors()
    {
        const std::scoped_lock held (lock);
        return eventHandlers.size();
    }

    /** Has every call back into the plug-in's event handlers made through watch, on the loop's
        thread, so that the host can check what each call leaves behind. */
    void watchCallBacks (std::function<void (const std::function<void()>& callBack)> watch)
    {
        callBackWatch = std::move (watch);
    }

private:
    struct EventRegistration
    {
        uint64_t id;
        Linux::IEventHandler* handler;
        IPtr<Linux::IEventHandler> reference; // none where the loop keeps plain pointers
        Linux::FileDescriptor fd;
    };

    struct TimerRegistration
    {
        uint64_t id;
        IPtr<Linux::ITimerHandler> handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    void callBack (const EventRegistration& registration)
    {
        const std::function<void()> call = [&registration] { registration.handler->onFDIsSet (registration.fd); };

        if (callBackWatch != nullptr)
            callBackWatch (call);
        else
            call();
    }

    std::unique_lock<std::recursive_mutex> holdTheLoop()
    {
        if (loopLock == LoopLock::heldOverEachPass)
            return std::unique_lock<std::recursive_mutex> (passLock);

        return {};
    }

    /** Every call of the plug-in's: counted if it comes off the loop's thread, and held as long as a
        pass where the host guards its loop. */
    std::unique_lock<std::recursive_mutex> enterFromThePlugIn()
    {
        if (std::this_thread::get_id() != loopThread)
            ++callsOffItsThread;

        return holdTheLoop();
    }

    template <typename Registration, typename Predicate>
    std::vector<Registration> copyOf (const std::vector<Registration>& registrations, Predicate&& wanted)
    {
        std::vector<Registration> copy;
        const std::scoped_lock held (lock);
        std::copy_if (registrations.begin(), registrations.end(), std::back_inserter (copy), wanted);
        return copy;
    }

    template <typename Registration>
    bool isStillRegistered (const std::vector<Registration>& registrations, uint64_t id)
    {
        const std::scoped_lock held (lock);
        return std::any_of (registrations.begin(), registrations.end(), [id] (auto& r) { return r.id == id; });
    }

    bool scheduleNext (uint64_t timerId, Clock::time_point now)
    {
        const std::scoped_lock held (lock);
        const auto timer = std::find_if (timers.begin(), timers.end(), [timerId] (auto& t) { return t.id == timerId; });

        if (timer == timers.end())
            return false;

        timer->due = now + timer->interval;
        return true;
    }

    /** The handlers' last references go outside the lock, where they may call back in. */
    template <typename Registration, typename Handler>
    tresult removeAll (std::vector<Registration>& registrations, Handler* handler)
    {
        std::vector<Registration> removed;

        {
            const std::scoped_lock held (lock);
            const auto kept = std::stable_partition (registrations.begin(), registrations.end(),
                                                     [handler] (auto& r) { return r.handler != handler; });
            removed.assign (std::make_move_iterator (kept), std::make_move_iterator (registrations.end()));
            registrations.erase (kept, registrations.end());
        }

        return removed.empty() ? kInvalidArgument : kResultOk;
    }

    /** The host's windows need nothing done for their events, but the connection must be read. */
    void takeDisplayEvents()
    {
        while (XPending (&display) > 0)
        {
            XEvent event;
            XNextEvent (&display, &event);
        }
    }

    bool calledAfterDestroyed()
    {
        const std::scoped_lock held (lock);
        callsAfterDestroyed += destroyed ? 1 : 0;
        return destroyed;
    }

    Display& display;
    const LoopLock loopLock;
    const bool handlersReferenced;
    const std::thread::id loopThread = std::this_thread::get_id();
    std::recursive_mutex passLock;
    std::mutex lock;
    uint64_t lastId = 0;
    std::vector<EventRegistration> eventHandlers;
    std::vector<TimerRegistration> timers;
    std::function<void (const std::function<void()>&)> callBackWatch;
    bool destroyed = false;
    std::atomic<int> callsAfterDestroyed{ 0 };
    static inline std::atomic<int> callsOffItsThread{ 0 };
};

/** Repeats a step, such as a pass of a loop, until it says that what it waits for has come. */
template <typename Step>
void repeatUntil (const char* what, Step&& step)
{
    for (const Watchdog watchdog (what); ! step();)
    {
    }
}

/** The frame an editor's view is given: it sizes the view's window and hands out the host's run
    loop, which a host may share between every view it shows. */
class HostFrame final : public IPlugFrame
{
public:
    HostFrame (HostWindow& windowToUse, HostRunLoop& runLoopToShare) : window (windowToUse), runLoop (runLoopToShare) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }

        return runLoop.queryInterface (iid, obj);
    }

    // Owned outright by the host, as the run loop is.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;

        window.resize (newSize->getWidth(), newSize->getHeight());
        return view->onSize (newSize);
    }

private:
    HostWindow& window;
    HostRunLoop& runLoop;
};

/** The order in which a host takes a view out of its window: VST3 leaves it open. */
enum class Removal
{
    removedThenFrameCleared,
    frameClearedThenRemoved // as the SDK's own editor host does
};

/** An edit controller's editor view, given a frame that hands out the host's run loop and attached
    to a window of its own the given number of times (none: a view a host made but never showed).
    It is removed when it goes, unless close() removed it already or it was handed over. */
class Editor
{
public:
    Editor (Vst::IEditController& controller, Display& display, HostRunLoop& runLoop, int timesAttached = 1,
            Removal removalOrder = Removal::removedThenFrameCleared)
        : window (display),
          frame (window, runLoop),
          view (owned (controller.createView (Vst::ViewType::kEditor))),
          removal (removalOrder)
    {
        if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            throw std::runtime_error ("editor host: no X11 editor");

        if (ViewRect size; view->getSize (&size) == kResultOk)
            window.resize (size.getWidth(), size.getHeight());

        view->setFrame (&frame);
        framed = true;

        for (int i = 0; i < timesAttached; ++i)
            attach();
    }

    ~Editor() { close(); }

    /** Sets the frame if the view has none, and attaches the view to the window. */
    void attach()
    {
        if (! std::exchange (framed, true))
            view->setFrame (&frame);

        if (view->attached (reinterpret_cast<void*> ((uintptr_t) window.getEmbeddingWindow()),
                            kPlatformTypeX11EmbedWindowID)
            != kResultOk)
            throw std::runtime_error ("editor host: IPlugView::attached");
    }

    /** Removes the view and clears its frame, in the order chosen, but keeps the view. */
    void close()
    {
        if (! std::exchange (framed, false))
            return;

        if (removal == Removal::frameClearedThenRemoved)
            view->setFrame (nullptr);

        view->removed();

        if (removal == Removal::removedThenFrameCleared)
            view->setFrame (nullptr);
    }

    /** Whether the view's window is on the screen. */
    bool isShown() const { return window.showsAnEmbeddedWindow(); }

    /** Hands the view over as it is, attached and framed, for the caller to release without removing
        it, as a host may from a thread of its own. The window and the frame stay until the editor
        goes, which must be after the view. */
    IPtr<IPlugView> abandonView()
    {
        framed = false;
        return std::move (view);
    }

    /** Releases the view, the host's last reference, without removing it or clearing its frame. */
    void releaseViewUnremoved()
    {
        auto handedOver = abandonView();
        handedOver = nullptr;
    }

    /** Removes the view and clears its frame, then hands it over for the caller to release. */
    IPtr<IPlugView> closeAndHandOver()
    {
        close();
        return std::move (view);
    }

private:
    HostWindow window;
    HostFrame frame;
    IPtr<IPlugView> view;
    const Removal removal;
    bool framed = false;
};

/** Xlib's own handler ends the process on any error, and the framework leaves the choice to its
    host: with no window manager, its windows set a property by an atom the server lacks. */
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

/** An instance restored with ten effects, the component released first when it goes. */
std::unique_ptr<plain_host::Instance> makeInstance (const plain_host::Module& module)
{
    static const auto state = plain_host::componentStateWithEffects (10);
    return std::make_unique<plain_host::Instance> (module, state, sampleRate, blockSize,
                                                   plain_host::ReleaseOrder::componentFirst);
}

/** Runs a release on a worker thread and returns how long it took, in milliseconds, while the UI
    thread calls meanwhile() over and over. A release that has not returned after 30 s is stuck in
    the plug-in, which nothing can unwind: the program ends with 2. */
template <typename Release, typename Meanwhile>
double timeReleaseOnAWorker (const char* what, Release&& release, Meanwhile&& meanwhile)
{
    const Watchdog watchdog (what);
    std::promise<double> released;
    auto took = released.get_future();
    std::thread worker (
        [&]
        {
            const auto start = Clock::now();
            release();
            released.set_value (Milliseconds (Clock::now() - start).count());
        });

    while (took.wait_for (std::chrono::seconds (0)) != std::future_status::ready)
        meanwhile();

    worker.join();
    return took.get();
}

/** What a UI thread does that waits for a worker without running the plug-in's loop. */
void sleepAMillisecond()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

/** Runs the loop until the editor is on the screen. */
void showEditor (const Editor& editor, HostRunLoop& runLoop)
{
    repeatUntil ("showing an editor",
                 [&]
                 {
                     runLoop.runOnce();
                     return editor.isShown();
                 });
}

int releaseWhileTheUiThreadWaits (const plain_host::Module& module, Display& display)
{
    const auto a = makeInstance (module);
    const auto b = makeInstance (module);
    HostRunLoop runLoop (display);
    const Editor editor (a->getController(), display, runLoop);
    showEditor (editor, runLoop);

    b->releaseComponent();
    const auto took = timeReleaseOnAWorker (
        "B's controller released on a worker thread", [&] { b->releaseController(); },
        sleepAMillisecond);
    std::printf ("B's controller released on a worker thread in %.2f ms while the UI thread waited\n", took);
    runLoop.runFor (std::chrono::milliseconds (100));
    return 0;
}

/** Releases an instance on a worker while the UI thread calls meanwhile(), and says how long it took. */
template <typename Meanwhile>
void releaseOnAWorker (const std::string& what, std::unique_ptr<plain_host::Instance>& instance, Meanwhile&& meanwhile)
{
    const auto took = timeReleaseOnAWorker (what.c_str(), [&] { instance.reset(); }, meanwhile);
    std::printf ("%s in %.2f ms\n", what.c_str(), took);
}

/** Runs a pass of each loop given. */
template <typename... Loops>
void runEachOnce (Loops&... loops)
{
    (loops.runOnce(), ...);
}

/** B's view, attached the given times (none: never shown), is removed while A's editor, sharing its
    run loop object, stays open. */
int removeOneOfTwoViewsSharingARunLoop (const plain_host::Module& module, Display& display, int timesBAttached)
{
    const auto a = makeInstance (module);
    const auto b = makeInstance (module);
    auto c = makeInstance (module);
    HostRunLoop runLoop (display);
    const Editor editorA (a->getController(), display, runLoop);
    showEditor (editorA, runLoop);
    const auto registeredBefore = runLoop.countRegisteredDescriptors();

    {
        const Editor editorB (b->getController(), display, runLoop, timesBAttached);

        if (timesBAttached > 0)
            showEditor (editorB, runLoop);
    }

    const auto registered = runLoop.countRegisteredDescriptors();
    std::printf ("B's view removed, A's editor open: the plug-in has %zu descriptors registered with the run loop "
                 "(%zu before B's view)\n",
                 registered, registeredBefore);
    const auto kept = expect (registered == registeredBefore && registered > 0,
                              "A's editor keeps the plug-in's descriptors on the loop it shares");

    // Disconnecting C's component waits for the plug-in's message thread to deliver a message.
    releaseOnAWorker ("C released on a worker thread while the UI thread ran the loop", c, [&] { runLoop.runOnce(); });
    return kept ? 0 : 1;
}

int closeAWindowWithARunLoopOfItsOwn (const plain_host::Module& module, Display& display, const Settings& settings)
{
    const auto a = makeInstance (module);
    const auto b = makeInstance (module);
    auto c = makeInstance (module);
    const auto d = makeInstance (module);

    // Members lie at rising addresses: the framework attaches to the lowest loop it knows, so a
    // closed window's loop that it failed to forget would be the one it uses.
    struct WindowLoops
    {
        HostRunLoop closed, kept, opened;
    } loops{ HostRunLoop (display), HostRunLoop (display), HostRunLoop (display) };

    const Editor editorA (a->getController(), display, loops.kept);

    {
        const Editor editorB (b->getController(), display, loops.closed, settings.timesAttached,
                              settings.clearFrameFirst ? Removal::frameClearedThenRemoved
                                                       : Removal::removedThenFrameCleared);

        repeatUntil ("showing A's and B's editors",
                     [&]
                     {
                         runEachOnce (loops.closed, loops.kept);
                         return editorA.isShown() && editorB.isShown();
                     });
    }

    loops.closed.destroy();
    const Editor editorD (d->getController(), display, loops.opened);
    repeatUntil ("showing D's editor",
                 [&]
                 {
                     runEachOnce (loops.kept, loops.opened);
                     return editorD.isShown();
                 });

    const auto registered = loops.kept.countRegisteredDescriptors() + loops.opened.countRegisteredDescriptors();
    std::printf ("B's window and loop gone, A's and D's open: the plug-in has %zu descriptors registered with their "
                 "loops\n",
                 registered);
    std::printf ("%d calls into B's destroyed loop\n", loops.closed.countCallsAfterDestroyed());
    auto passed = expect (loops.closed.countCallsAfterDestroyed() == 0, "no call into the closed window's destroyed loop");
    passed &= expect (registered > 0, "the plug-in's descriptors are on a loop still run");

    releaseOnAWorker ("C released on a worker thread while the UI thread ran the open windows' loops", c,
                      [&] { runEachOnce (loops.kept, loops.opened); });
    return passed ? 0 : 1;
}

/** Once no view is attached, the plug-in must leave none of its descriptors on the host's loop, and
    its own message thread must run its messages: C's release on a worker, which waits for one,
    returns while the UI thread only sleeps. */
bool expectItsOwnThreadRunsTheMessages (HostRunLoop& runLoop, std::unique_ptr<plain_host::Instance>& c,
                                        const std::string& after)
{
    const auto left = runLoop.countRegisteredDescriptors();
    std::printf ("%s: %zu descriptors of the plug-in left on the host's loop\n", after.c_str(), left);
    const auto none =
        expect (left == 0, ("no descriptor of the plug-in is left on the host's loop once " + after).c_str());
    releaseOnAWorker ("C released on a worker thread while the UI thread only slept, " + after, c, sleepAMillisecond);
    return none;
}

int removeEveryViewButKeepOne (const plain_host::Module& module, Display& display)
{
    const auto a = makeInstance (module);
    auto c = makeInstance (module);
    auto d = makeInstance (module);
    HostRunLoop runLoop (display);
    Editor editorA (a->getController(), display, runLoop);
    showEditor (editorA, runLoop);
    editorA.close();
    auto passed = expectItsOwnThreadRunsTheMessages (runLoop, c, "A's view was removed but kept");

    editorA.attach();
    passed &= expect (runLoop.countRegisteredDescriptors() > 0,
                      "A's view, attached again, puts the plug-in's descriptors on the loop");
    releaseOnAWorker ("D released on a worker thread once A's view was attached again", d, [&] { runLoop.runOnce(); });
    return passed ? 0 : 1;
}

/** Another client's window, mapped and unmapped over the editors every millisecond with the pointer
    over it, on an X connection and a thread of its own: each change sends the editor's window
    beneath expose, enter and leave events, which the framework's thread handles while a view goes. */
class FlickeringWindow
{
public:
    FlickeringWindow()
        : display (XOpenDisplay (nullptr), XCloseDisplay),
          window (makeWindow (*display)),
          thread ([this]
                  {
                      for (auto mapped = false; running; mapped = ! mapped)
                      {
                          if (mapped)
                              XUnmapWindow (display.get(), window);
                          else
                              XMapRaised (display.get(), window);

                          XSync (display.get(), False);
                          std::this_thread::sleep_for (std::chrono::microseconds (500));
                      }
                  })
    {
    }

    ~FlickeringWindow()
    {
        running = false;
        thread.join();
        XDestroyWindow (display.get(), window);
    }

private:
    // Editors' windows open at the screen's corner, with no window manager to place them.
    static constexpr int left = 8, top = 8, size = 48;

    static ::Window makeWindow (Display& display)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const auto root = DefaultRootWindow (&display);
        const auto window = XCreateWindow (&display, root, left, top, size, size, 0, CopyFromParent, InputOutput,
                                           CopyFromParent, CWOverrideRedirect, &attributes);
        XWarpPointer (&display, 0, root, 0, 0, 0, 0, left + size / 2, top + size / 2);
        XSync (&display, False);
        return window;
    }

    const std::unique_ptr<Display, int (*) (Display*)> display;
    const ::Window window;
    std::atomic<bool> running{ true };
    std::thread thread; // last: it uses the members above
};

/** Opens A's editor and releases its view, its last reference, without removing it or clearing its
    frame, as a host may when it closes a window, on the UI thread or on a worker while the UI thread
    runs the loop, the given number of times while another client's window flickers over the editor.
    Beside an open editor of B's sharing the loop, each release must give back A's entry of the loop,
    which B's removal then leaves with none. Prints what the releases took, then checks that the
    framework's own thread runs its messages. */
int releaseViewsUnremoved (const plain_host::Module& module, Display& display, const Settings& settings)
{
    const auto a = makeInstance (module);
    const auto b = makeInstance (module);
    auto c = makeInstance (module);
    HostRunLoop runLoop (display, settings.loopLock);
    std::optional<Editor> editorB;

    if (settings.besideAnOpenEditor)
        showEditor (editorB.emplace (b->getController(), display, runLoop), runLoop);

    const FlickeringWindow overTheEditors;
    const auto cycles = settings.cycles > 0 ? settings.cycles : defaultViewCycles;
    const std::string where = settings.onAWorker ? "on a worker while the UI thread ran the loop" : "on the UI thread";
    std::vector<double> releases;
    const auto stopCyclesAt = Clock::now() + viewCyclesTimeLimit;

    for (long cycle = 0; cycle < cycles && Clock::now() < stopCyclesAt; ++cycle)
    {
        Editor editor (a->getController(), display, runLoop);
        showEditor (editor, runLoop);
        auto view = editor.abandonView();
        const auto release = [&] { view = nullptr; };

        if (settings.onAWorker)
        {
            releases.push_back (timeReleaseOnAWorker ("A's view released on a worker without being removed", release,
                                                      [&] { runLoop.runOnce(); }));
        }
        else
        {
            const auto begun = Clock::now();
            release();
            releases.push_back (Milliseconds (Clock::now() - begun).count());
        }
    }

    std::printf ("%zu views of A released without being removed, %s\n", releases.size(), where.c_str());
    plain_host::printTimes ("view release", releases);

    if (editorB.has_value())
        editorB->close();

    const auto passed =
        expectItsOwnThreadRunsTheMessages (runLoop, c,
                                           "A's view was released without being removed " + where
                                               + (editorB.has_value() ? ", then B's editor removed" : ""));
    return passed ? 0 : 1;
}

/** In one pass of the loop, after polling, the host removes the last editor, or releases its view
    without removing it, and then calls back the handlers it found ready before, which it holds, as a
    host walking the list it polled does. */
int closeTheLastEditorWithAHandlerReady (const plain_host::Module& module, Display& display, const Settings& settings)
{
    const auto a = makeInstance (module);
    auto c = makeInstance (module);
    HostRunLoop runLoop (display);
    Editor editor (a->getController(), display, runLoop);
    showEditor (editor, runLoop);
    repeatUntil ("a pass finding a descriptor of the plug-in ready",
                 [&]
                 {
                     return runLoop.runOnce (
                         [&]
                         {
                             if (settings.lastViewReleased)
                                 editor.releaseViewUnremoved();
                             else
                                 editor.close();
                         });
                 });
    const auto passed = expectItsOwnThreadRunsTheMessages (
        runLoop, c,
        std::string ("the last editor's view was ") + (settings.lastViewReleased ? "released unremoved" : "removed")
            + " in a pass that then called back the handlers ready before");
    return passed ? 0 : 1;
}

/** The host's side of the edits made in its editors: it does what it chooses at the end of each, on
    the thread that made it, inside the plug-in's call. */
class EditHandler final : public plain_host::Unowned<Vst::IComponentHandler>
{
public:
    std::function<void()> onEndEdit;

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    tresult PLUGIN_API endEdit (Vst::ParamID) override
    {
        if (onEndEdit != nullptr)
            onEndEdit();

        return kResultOk;
    }
};

/** Where "2D Pan" is on the screen: editors open at its corner, with no window manager to place
    them, at their default size, and the button's centre lies there. */
constexpr int panButtonX = 525, panButtonY = 653;

/** Whether the screen shows more than one colour around a point. A host window opens black, and an
    editor in it takes clicks once it has drawn itself: a click before may go unanswered. */
bool isDrawnAround (Display& display, int x, int y)
{
    constexpr int half = 12;
    auto* image = XGetImage (&display, DefaultRootWindow (&display), x - half, y - half, 2 * half, 2 * half,
                             AllPlanes, ZPixmap);

    if (image == nullptr)
        return false;

    const auto first = XGetPixel (image, 0, 0);
    auto drawn = false;

    for (int row = 0; row < 2 * half && ! drawn; ++row)
        for (int column = 0; column < 2 * half && ! drawn; ++column)
            drawn = XGetPixel (image, column, row) != first;

    XDestroyImage (image);
    return drawn;
}

/** A click of the pointer's first button, as the user makes it. */
void clickAt (Display& display, int x, int y)
{
    XTestFakeMotionEvent (&display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent (&display, 1, True, CurrentTime);
    XTestFakeButtonEvent (&display, 1, False, CurrentTime);
    XSync (&display, False);
}

/** How long the loop may run on after a click before the click counts as unanswered: within the
    watchdog's limit, so that a click that missed its button is not taken for a hang. */
constexpr auto clickAnswerLimit = std::chrono::seconds (20);

/** Clicks "2D Pan" once the editor has drawn itself around it, then runs the loop until answered()
    says that the click's edit came. The button's place on the screen is fixed here: a click the loop
    runs on past clickAnswerLimit without answering missed it, and says so. */
template <typename Answered>
bool clickPanButton (Display& display, HostRunLoop& runLoop, Answered&& answered)
{
    repeatUntil ("the editor drawing \"2D Pan\"",
                 [&]
                 {
                     runLoop.runOnce();
                     return isDrawnAround (display, panButtonX, panButtonY);
                 });
    clickAt (display, panButtonX, panButtonY);

    const auto giveUpAt = Clock::now() + clickAnswerLimit;
    auto answeredInTime = false;
    repeatUntil ("a click on \"2D Pan\" and the loop's passes that answer it",
                 [&]
                 {
                     runLoop.runOnce();
                     answeredInTime = answered();
                     return answeredInTime || Clock::now() >= giveUpAt;
                 });

    if (! answeredInTime)
        std::printf ("the click at (%d, %d) went unanswered for %lld s while the loop ran: has \"2D Pan\" moved?\n",
                     panButtonX, panButtonY, (long long) clickAnswerLimit.count());

    return expect (answeredInTime, "the click on \"2D Pan\" makes an edit");
}

/** The system's IDs of this process's threads. The framework's own message thread has a name too
    long for the system to show, so its threads are told apart by ID. */
using ThreadIds = std::set<std::string>;

ThreadIds threadIds()
{
    ThreadIds ids;
    std::error_code error;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
        ids.insert (task.path().filename().string());

    return ids;
}

/** Whether a thread runs now that ran neither before nor is one of the host's own. A thread the host
    joined may linger a moment in the system's list after the join: it counts as the host's. */
bool aThreadStartedSince (const ThreadIds& before, const ThreadIds& hostsOwn = {})
{
    const auto now = threadIds();
    return std::any_of (now.begin(), now.end(),
                        [&] (const auto& id) { return before.count (id) == 0 && hostsOwn.count (id) == 0; });
}

/** Removes the editor, as a host does inside an edit, and says whether that started a thread: the
    framework's own message thread would, taking over while the host's thread is still inside the
    call back. */
bool removingStartsAThread (std::optional<Editor>& editor, IPtr<IPlugView>& closed)
{
    const auto before = threadIds();
    closed = editor->closeAndHandOver();
    editor.reset();
    return aThreadStartedSince (before);
}

/** The host's thread delivers the framework's events and messages through the call back in which
    an edit removed the last editor: the framework's own thread takes over only once it returns, so
    that one thread at a time delivers. */
bool expectNoOtherThreadDeliversDuringTheCallBack (bool plugInThreadRanInAnEdit)
{
    return expect (! plugInThreadRanInAnEdit,
                   "the plug-in's own message thread does not run while the host's thread is inside the call "
                   "back in which an edit removed the last editor");
}

/** Clicks "2D Pan" in the open editor, over and over. At the end of the edit each click makes, inside
    the plug-in's call back from the loop, the host closes that editor and its window and opens the
    other instance's, releasing the closed view there or on a worker meanwhile. */
int swapEditorsInAnEdit (const plain_host::Module& module, Display& display, const Settings& settings)
{
    EditHandler edits; // first: the controllers let go of it as they go
    const auto a = makeInstance (module);
    const auto b = makeInstance (module);
    auto c = makeInstance (module);
    HostRunLoop runLoop (display, LoopLock::none, HandlerHold::plainPointers);
    auto* shown = &a->getController();
    auto* other = &b->getController();

    for (auto* controller : { shown, other })
        controller->setComponentHandler (&edits);

    std::optional<Editor> editor;
    editor.emplace (*shown, display, runLoop);
    long swaps = 0;

    auto plugInThreadRanInAnEdit = false;

    // Each call back in which the host swaps the editors returns with the new editor attached: the
    // host's thread is still the message thread, and no thread of the framework's may have started.
    ThreadIds workersOfTheCall;
    long callsStartingAThread = 0;
    runLoop.watchCallBacks (
        [&] (const std::function<void()>& callBack)
        {
            const auto before = threadIds();
            const auto swapsBefore = swaps;
            workersOfTheCall.clear();
            callBack();

            if (swaps != swapsBefore && aThreadStartedSince (before, workersOfTheCall))
                ++callsStartingAThread;
        });

    edits.onEndEdit = [&]
    {
        IPtr<IPlugView> closed;
        plugInThreadRanInAnEdit |= removingStartsAThread (editor, closed);
        std::swap (shown, other);

        if (settings.onAWorker)
        {
            std::string workerId;
            std::thread worker (
                [view = std::move (closed), &workerId]() mutable
                {
                    workerId = std::to_string (gettid());
                    view = nullptr;
                });
            editor.emplace (*shown, display, runLoop);
            worker.join();
            workersOfTheCall.insert (workerId);
        }
        else
        {
            closed = nullptr;
            editor.emplace (*shown, display, runLoop);
        }

        ++swaps;
    };

    const auto clicks = settings.cycles > 0 ? settings.cycles : defaultViewCycles;
    const auto stopClicksAt = Clock::now() + viewCyclesTimeLimit;

    for (long click = 0; click < clicks && Clock::now() < stopClicksAt; ++click)
        if (! clickPanButton (display, runLoop, [&] { return swaps > click; }))
            return 1;

    const std::string where = settings.onAWorker ? "on a worker" : "there";
    std::printf ("%ld clicks on \"2D Pan\", each swapping the editor inside its edit, the closed view released %s; "
                 "%ld of the call backs returned with a thread started\n",
                 swaps, where.c_str(), callsStartingAThread);
    auto passed = expectNoOtherThreadDeliversDuringTheCallBack (plugInThreadRanInAnEdit);
    passed &= expect (callsStartingAThread == 0,
                      "every call back in which the host swapped the editors returns with no thread started: the "
                      "plug-in's own message thread stays off while the new editor is attached");
    editor->close();
    passed &= expectItsOwnThreadRunsTheMessages (runLoop, c, "the editor last opened inside an edit was removed");
    return passed ? 0 : 1;
}

/** The owner of the display's X settings, as a desktop's settings daemon is, on an X connection of
    its own: the framework reads the settings from its window when it connects, and again whenever
    they change. Disturbing them keeps the framework's X callback busy, reading them back from a
    server that the owner holds grabbed, then taking the events of their window moving. */
class XSettingsOwner
{
public:
    XSettingsOwner()
        : display (XOpenDisplay (nullptr), XCloseDisplay),
          settingsAtom (XInternAtom (display.get(), "_XSETTINGS_SETTINGS", False)),
          window (XCreateSimpleWindow (display.get(), DefaultRootWindow (display.get()), 0, 0, 1, 1, 0, 0, 0))
    {
        writeSettings();
        XSetSelectionOwner (display.get(), XInternAtom (display.get(), "_XSETTINGS_S0", False), window, CurrentTime);
        XSync (display.get(), False);
    }

    ~XSettingsOwner()
    {
        if (disturbing.joinable())
            disturbing.join();

        XDestroyWindow (display.get(), window);
        XSync (display.get(), False);
    }

    /** Grabs the server, rewrites the settings and returns; a thread holds the grab for 300 ms,
        then moves the settings' window over and over for 300 ms. */
    void disturb()
    {
        if (disturbing.joinable())
            disturbing.join();

        XGrabServer (display.get());
        writeSettings();
        XSync (display.get(), False);

        disturbing = std::thread (
            [this]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (300));
                XUngrabServer (display.get());

                for (const auto end = Clock::now() + std::chrono::milliseconds (300); Clock::now() < end;)
                {
                    XMoveWindow (display.get(), window, (int) (++moves % 2), 0);
                    XSync (display.get(), False);
                }
            });
    }

private:
    /** A settings blob with no setting in it, its serial new each time. */
    void writeSettings()
    {
        const uint32_t serial = ++serials, count = 0;
        unsigned char blob[12]{ LSBFirst };
        std::memcpy (blob + 4, &serial, sizeof (serial)); // the x86 host's byte order, which LSBFirst says
        std::memcpy (blob + 8, &count, sizeof (count));
        XChangeProperty (display.get(), window, settingsAtom, settingsAtom, 8, PropModeReplace, blob,
                         (int) sizeof (blob));
    }

    const std::unique_ptr<Display, int (*) (Display*)> display;
    const Atom settingsAtom;
    const ::Window window;
    uint32_t serials = 0;
    long moves = 0;
    std::thread disturbing;
};

/** Clicks "2D Pan" in the only editor, a new instance's each time. Inside the click's endEdit the host
    removes the editor and hands its view and the instance to a worker to release, waits up to 300 ms
    for it, then disturbs the X settings before returning: the plug-in's call back, the X callback
    that made the click, goes on handling X events while the worker releases the instance, the last,
    with the framework. */
int releaseTheInstanceInAnEdit (const plain_host::Module& module, Display& display, const Settings& settings)
{
    EditHandler edits; // first: the controllers let go of it as they go
    XSettingsOwner xSettings; // before any instance: the framework looks for it when it connects
    HostRunLoop runLoop (display);
    std::unique_ptr<plain_host::Instance> instance;
    std::optional<Editor> editor;
    std::thread worker;
    std::atomic<bool> released{ false };
    long editsMade = 0;
    auto plugInThreadRanInAnEdit = false;

    edits.onEndEdit = [&]
    {
        IPtr<IPlugView> closed;
        plugInThreadRanInAnEdit |= removingStartsAThread (editor, closed);
        released = false;
        worker = std::thread ([view = std::move (closed), toRelease = std::move (instance), &released]() mutable
                              {
                                  view = nullptr;
                                  toRelease.reset();
                                  released = true;
                              });

        for (const auto end = Clock::now() + std::chrono::milliseconds (300); ! released && Clock::now() < end;)
            sleepAMillisecond();

        xSettings.disturb();
        ++editsMade;
    };

    const auto cycles = settings.cycles > 0 ? settings.cycles : defaultInstancesReleasedInAnEdit;
    const auto stopCyclesAt = Clock::now() + viewCyclesTimeLimit;
    long cycle = 0;

    for (; cycle < cycles && Clock::now() < stopCyclesAt; ++cycle)
    {
        instance = makeInstance (module);
        instance->getController().setComponentHandler (&edits);
        editor.emplace (instance->getController(), display, runLoop);

        // Every other time the component goes first, so that the worker's release needs nothing of the
        // message thread: the controller's processor then holds the framework last.
        if (cycle % 2 == 1)
            instance->releaseComponent();

        if (! clickPanButton (display, runLoop, [&] { return editsMade > cycle; }))
            return 1;

        repeatUntil ("the worker releasing the instance while the loop runs",
                     [&]
                     {
                         runLoop.runOnce();
                         return released.load();
                     });
        worker.join();
    }

    std::printf ("%ld instances released on a worker inside the edit a click on \"2D Pan\" made, while the X "
                 "callback that made it went on\n",
                 cycle);
    return expectNoOtherThreadDeliversDuringTheCallBack (plugInThreadRanInAnEdit) ? 0 : 1;
}

/** With A's editor open, the UI thread delivers the framework's messages. B's processor, which B's
    channel naming has a message posted to, goes with B's controller on a worker while the UI thread
    sleeps: the loop then delivers the message, which must find the processor gone. */
int nameAChannelWhileTheUiThreadSleeps (const plain_host::Module& module, Display& display)
{
    const auto descriptorsBefore = plain_host::openDescriptors();
    const auto a = makeInstance (module);
    const plain_host::MessageQueueProbe queue (descriptorsBefore);
    auto b = makeInstance (module);
    auto c = makeInstance (module);
    HostRunLoop runLoop (display);
    const Editor editorA (a->getController(), display, runLoop);
    showEditor (editorA, runLoop);

    b->releaseComponent();
    bool named = false;
    const auto took = timeReleaseOnAWorker (
        "B's channel named and B's controller released on a worker",
        [&]
        {
            named = plain_host::nameChannel (b->getController(), u"Lead vocal");
            b->releaseController();
        },
        sleepAMillisecond);
    std::printf ("B's channel named and B's controller released on a worker in %.2f ms while the UI thread slept\n",
                 took);
    auto passed = expect (named, "B's controller takes its channel's name");
    passed &= expect (queue.found(), "the framework's message queue is found among the descriptors it opened");

    repeatUntil ("the loop delivering every message waiting in the framework's queue",
                 [&]
                 {
                     runLoop.runOnce();
                     return queue.countPendingMessages() == 0;
                 });
    releaseOnAWorker ("C released on a worker thread while the UI thread ran the loop", c, [&] { runLoop.runOnce(); });
    return passed ? 0 : 1;
}

int bench (const plain_host::Module& module, Display& display, const Settings& settings)
{
    const auto a = makeInstance (module);
    HostRunLoop runLoop (display);
    const Editor editor (a->getController(), display, runLoop);
    runLoop.runFor (std::chrono::milliseconds (500));

    plain_host::Costs costs;
    std::exception_ptr failure;
    std::atomic<bool> finished{ false };
    const auto start = Clock::now();
    std::thread worker (
        [&]
        {
            try
            {
                const auto end = start + std::chrono::seconds (settings.seconds);

                while (settings.cycles > 0 ? (long) costs.release.size() < settings.cycles : Clock::now() < end)
                {
                    auto begun = Clock::now();
                    auto instance = makeInstance (module);
                    costs.create.push_back (Milliseconds (Clock::now() - begun).count());

                    begun = Clock::now();
                    instance.reset();
                    costs.release.push_back (Milliseconds (Clock::now() - begun).count());
                }
            }
            catch (...)
            {
                failure = std::current_exception();
            }

            finished = true;
        });

    std::vector<double> gaps;

    for (auto previous = Clock::now(); ! finished;)
    {
        runLoop.runOnce();
        const auto now = Clock::now();
        gaps.push_back (Milliseconds (now - previous).count());
        previous = now;
    }

    worker.join();

    if (failure != nullptr)
        std::rethrow_exception (failure);

    std::printf ("%zu cycles in %.1f s on a worker thread, each releasing the component then the controller, "
                 "while A's editor stayed open\n",
                 costs.release.size(), std::chrono::duration<double> (Clock::now() - start).count());
    costs.print();
    plain_host::printTimes ("UI loop gap", gaps);
    std::printf ("(the UI loop gap runs from one pass of the UI thread's loop to the next: a pass waits up to %d ms "
                 "for a descriptor, so an idle loop's gap is about that, and anything longer is the time the "
                 "plug-in held the UI thread in its callbacks)\n",
                 pollTimeoutMilliseconds);
    return 0;
}

int runMode (const plain_host::Module& module, Display& display, const Settings& settings)
{
    switch (settings.mode)
    {
        case Mode::sharedRunLoop: return removeOneOfTwoViewsSharingARunLoop (module, display, 1);
        case Mode::neverAttachedViewRemoved: return removeOneOfTwoViewsSharingARunLoop (module, display, 0);
        case Mode::loopPerWindow: return closeAWindowWithARunLoopOfItsOwn (module, display, settings);
        case Mode::everyViewRemoved: return removeEveryViewButKeepOne (module, display);
        case Mode::viewReleasedUnremoved: return releaseViewsUnremoved (module, display, settings);
        case Mode::handlerReadyAsTheLastEditorGoes:
            return closeTheLastEditorWithAHandlerReady (module, display, settings);
        case Mode::editorSwappedInAnEdit: return swapEditorsInAnEdit (module, display, settings);
        case Mode::instanceReleasedInAnEdit: return releaseTheInstanceInAnEdit (module, display, settings);
        case Mode::channelNamedWhileTheUiThreadSleeps: return nameAChannelWhileTheUiThreadSleeps (module, display);
        case Mode::bench: return bench (module, display, settings);
        case Mode::releaseWhileTheUiThreadWaits: break;
    }

    return releaseWhileTheUiThreadWaits (module, display);
}
} // namespace

int main (int argc, char** argv)
{
    // Line by line: a crash in the plug-in still leaves the steps it got through.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    const auto settings = readSettings (argc, argv);

    if (settings.bundle.empty())
    {
        std::fprintf (stderr, "usage: EditorHost <bundle> [--shared-run-loop | --never-attached-view-removed | "
                              "--loop-per-window [--attach-twice] [--clear-frame-first] | --every-view-removed | "
                              "--view-released-unremoved [--on-a-worker] [--guarded-run-loop] [--beside-an-open-editor] "
                              "[--cycles N] | "
                              "--handler-ready-as-the-last-editor-goes [--view-released] | "
                              "--editor-swapped-in-an-edit [--on-a-worker] [--cycles N] | "
                              "--instance-released-in-an-edit [--cycles N] | "
                              "--channel-named-while-the-ui-thread-sleeps | "
                              "--bench [--seconds S] [--cycles N]]\n");
        return 1;
    }

    // Before any other Xlib call: the plug-in's connection is used from its message thread and ours.
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    const auto* displayName = std::getenv ("DISPLAY");
    const std::unique_ptr<Display, int (*) (Display*)> display (
        displayName != nullptr ? XOpenDisplay (displayName) : nullptr, XCloseDisplay);

    if (display == nullptr)
    {
        std::printf ("no X display: skipped\n");
        return noDisplayExitCode;
    }

    try
    {
        const plain_host::Module module (settings.bundle);
        const auto result = runMode (module, *display, settings);
        const auto callsOffItsThread = HostRunLoop::countCallsOffItsThread();
        std::printf ("%d calls into the host's run loop off the thread that runs it\n", callsOffItsThread);
        const auto onItsThread = expect (callsOffItsThread == 0,
                                         "the plug-in calls the host's run loop only on the thread that runs it");
        return result != 0 ? result : (onItsThread ? 0 : 1);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s\n", e.what());
        return 1;
    }
}
