#pragma once

#include "TestHelpers.h"
#include "processor/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

/** A processor with its editor open and laid out (the editor's own delayed first rebuild has run). */
class EditorFixture : public ::testing::Test
{
protected:
    using EffectType = AudioPluginAudioProcessor::EffectType;

    void SetUp() override { openEditor(); }

    void openEditor()
    {
        editor.reset (dynamic_cast<AudioPluginAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (testing_helpers::waitFor ([this] { return workspace().getWidth() > 0; }));
    }

    void closeEditor() { editor.reset(); }

    BlackDisplayArea& workspace() { return editor->getWorkspace(); }

    void drop (const juce::String& description, juce::Point<int> at)
    {
        workspace().itemDropped ({ description, nullptr, at });
    }

    /** Runs the message loop for a fixed time, for checking that something does not happen: what
        should arrive is waited for with testing_helpers::waitFor(), as a busy machine may take longer. */
    static void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    std::vector<AudioPluginAudioProcessor::EffectSlot> slotList()
    {
        const juce::ScopedLock processLock (processor.processLock);
        const juce::SpinLock::ScopedLockType listLock (processor.slotListLock);
        return { processor.activeSlots.begin(), processor.activeSlots.end() };
    }

    void appendSlot (EffectType type, int slotIndex, int instanceId, bool isActive = true)
    {
        AudioPluginAudioProcessor::EffectSlot slot;
        slot.type = type;
        slot.slotIndex = slotIndex;
        slot.isActive = isActive;
        slot.parameterPrefix = processor.getSlotParameterPrefix (type, slotIndex);
        slot.instanceId = instanceId;

        const juce::ScopedLock processLock (processor.processLock);
        const juce::SpinLock::ScopedLockType listLock (processor.slotListLock);
        processor.activeSlots.push_back (slot);
    }

    bool slotIsInUse (EffectType type, int slotIndex) const
    {
        return processor.slotInUse[(size_t) (((int) type - 1) * numSlotsPerType + slotIndex)];
    }

    /** What a position parameter holds for a pixel coordinate: positions are stored in steps of
        0.01 of the workspace's side, i.e. 5 pixels. */
    static float storedPosition (float pixels) { return std::round (pixels / 5.0f) * 0.01f; }

    float value (const juce::String& parameterId) { return processor.apvts.getRawParameterValue (parameterId)->load(); }

    void setValue (const juce::String& parameterId, float realValue)
    {
        auto* parameter = processor.apvts.getParameter (parameterId);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    juce::String slotParameter (EffectType type, int slotIndex, const char* suffix) const
    {
        return processor.getSlotParameterPrefix (type, slotIndex) + suffix;
    }

    EffectInstance* tileWithId (int instanceId)
    {
        for (auto& tile : workspace().effectInstances)
            if (tile->instanceId == instanceId)
                return tile.get();

        return nullptr;
    }

    static juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position,
                                        juce::Point<float> pressPosition,
                                        juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
    {
        return testing_helpers::makeMouseEvent (target, position, pressPosition, modifiers);
    }

    AudioPluginAudioProcessor processor;
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
};
