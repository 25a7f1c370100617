#pragma once

#include "FrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Calls a view once a frame, about 30 times a second. On screen the frames fall on the vertical
    blank of the view's window, which wakes the message thread anyway to send out the window's
    repaints: a frame and its repaints then cost one wake-up. Off screen (an editor not shown yet,
    a picture taken of a view), where no blank comes, the shared FrameClock keeps the frames
    coming. A window taken off the desktop sends its views no notice, so views must not outlive
    theirs there (an editor's go with it). Message thread only. */
class FrameTicker final : private FrameClock::Listener, private juce::ComponentListener
{
public:
    FrameTicker (juce::Component& view, std::function<void()> onFrame);
    ~FrameTicker() override;

private:
    void frameTick() override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void followWindow();
    void verticalBlank();

    juce::Component& view;
    const std::function<void()> onFrame;
    juce::SharedResourcePointer<FrameClock> clock;
    bool onClock = false;
    double nextFrameMs = 0.0, lastBlankMs = 0.0;
    juce::VBlankAttachment blanks;

    JUCE_DECLARE_NON_COPYABLE (FrameTicker)
};
