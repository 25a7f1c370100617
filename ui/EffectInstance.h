#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One placed effect instance on the workspace: a 55 by 45 tile that stands for one processor
    slot (type, slotIndex). It is moved with the mouse, deleted from its context menu, changes its
    slot's reach with the wheel while selected and, with Ctrl held, is dragged onto the sequencer. */
class EffectInstance final : public juce::Component
{
public:
    /** The processor's effect type numbers; values read from outside may lie beyond RingMod and stay "None" tiles. */
    using EffectType = AudioPluginAudioProcessor::EffectType;

    static constexpr int tileWidth = 55;
    static constexpr int tileHeight = 45;

    EffectInstance (EffectType type, int instanceId);
    ~EffectInstance() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The 55 by 45 picture that follows the mouse while a tile or a palette entry is dragged. */
    static juce::Image createDragImage (juce::Colour colour, const juce::String& name);

    /** A drag hands over an effect once the pointer is this far (whole pixels) from the press point. */
    static bool hasMovedFarEnoughToStartDrag (const juce::MouseEvent&);

    bool ctrlDragPending = false;
    std::function<void (EffectInstance*)> onSelected;
    std::function<void (EffectInstance*)> onDelete;
    juce::Colour colour;
    /** Gives the workspace the first look at a press (0), drag (1) and release (2); true when it
        took the event (the press grabbed the listening point). */
    std::function<bool (int eventCode, const juce::MouseEvent&)> mouseForward;

    const EffectType type;
    const int instanceId;
    int slotIndex = -1;
    juce::String shortName;
    bool isDragging = false;
    bool isSelected = false;
    juce::Point<int> dragStartPosition;
    /** The slot's distance gain as last computed by the workspace, 0 to 1. */
    float displayedVolume = 0.0f;

private:
    void showContextMenu();
    void startDragToSequencer (const juce::MouseEvent&);
    void moveWithMouse (const juce::MouseEvent&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectInstance)
};
