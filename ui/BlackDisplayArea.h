#pragma once

#include "CoverageLayer.h"
#include "EffectInstance.h"
#include "FrameTicker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AudioPluginAudioProcessor;

/** The square workspace: owns the effect tiles and the selection, accepts "effect:" drops from
    the palette, claims processor slots for new tiles, computes each tile's distance gain from the
    listening point (the orange handle) and lets the user drag that point. Message thread only. */
class BlackDisplayArea final : public juce::Component, public juce::DragAndDropTarget
{
public:
    explicit BlackDisplayArea (juce::AudioProcessorValueTreeState& apvts);
    ~BlackDisplayArea() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;

    /** Recomputes every slotted tile's distance gain, shows it on the tile and stores it in the
        processor's slot entry. */
    void updateEffectVolumesBasedOnDistance();

    /** Creates a tile centred on the drop point (kept inside) and claims a slot of its type. */
    void addEffectInstance (EffectInstance::EffectType type, juce::Point<int> dropPoint);

    /** Removes a tile; a tile with a slot also frees the slot and empties the steps naming it. */
    void deleteEffectInstance (EffectInstance* tile);

    void selectInstance (EffectInstance* tile);

    /** Destroys every tile, the last first, and drops the selections without telling anyone. */
    void removeAllEffectInstances();

    /** Resets the processor and removes every tile. The emptied slot list is no replacement to
        rebuild from, so the next dropped tile goes on numbering from the last one. */
    void resetWithProcessor (AudioPluginAudioProcessor& processor);

    /** Replaces the tiles with one per entry of the processor's slot list, placed at the slots'
        stored positions after pushing overlapping tiles apart. Needs the workspace's size. */
    void restoreEffectInstancesFromProcessor();

    /** Called by a tile after the mouse moved it: stores its position for its slot. */
    void instanceMoved (EffectInstance& tile);

    /** Repaints the area where the background changed (a tile moved or let go, a coverage)
        since it was drawn. */
    void repaintIfBackgroundChanged();

    /** True once the processor's slot list has been replaced (host state, preset, reset) since
        the tiles were built; such tiles must not act on the slots they name. */
    bool hasStaleInstances() const;

    /** The processor of the editor this workspace sits in, or nullptr. */
    AudioPluginAudioProcessor* findProcessor() const;

    std::function<void (EffectInstance*)> onInstanceSelected;
    std::function<void (int type, int slot)> onEffectRemoved;
    bool showSpatial = false;

    juce::AudioProcessorValueTreeState& apvts;
    std::vector<std::unique_ptr<EffectInstance>> effectInstances;
    EffectInstance* selectedInstance = nullptr;
    int nextInstanceId = 1;
    juce::Point<float> distanceCentre{ 250.0f, 250.0f };
    float handleRadius = 8.0f;
    bool draggingHandle = false;
    juce::Point<float> grabOffset;
    EffectInstance* stepSelectedInstance = nullptr;

private:
    /** A slot's distance gain on its way into the processor's slot list. */
    struct SlotGain
    {
        int type = 0;
        int slotIndex = 0;
        float gain = 0.0f;
    };

    void frameTick();

    EffectInstance& createInstance (EffectInstance::EffectType type, int instanceId);
    bool forwardMouseEvent (int eventCode, const juce::MouseEvent&);
    void showLimitAlert (const juce::String& title, const juce::String& message);
    void paintListeningPoint (juce::Graphics&);
    int countInstancesOfType (int type) const;

    /** The value of the tile's slot's "coverage" parameter, or nullptr for a tile without a slot. */
    std::atomic<float>* coverageOf (const EffectInstance& tile) const;

    /** Moves the handle, repainting only the areas it leaves and enters. */
    void moveListeningPoint (juce::Point<float> newCentre);

    /** Describes the background as the tiles and their coverages make it now. */
    void describeBackground();

    /** Where the workspace's origin falls between the pixels of the window it paints on. */
    juce::Point<float> pixelPhase() const;

    static void storeDistanceVolumes (AudioPluginAudioProcessor&, const std::vector<SlotGain>&);

    int seenSlotListGeneration = 0;
    /** Every slot's coverage value, looked up once: the frame tick and paint run up to 30 times a second. */
    std::array<std::atomic<float>*, numEffectTypes * numSlotsPerType> coverageValues{};
    std::vector<SlotGain> slotGains;
    CoverageLayer background;
    FrameTicker frames { *this, [this] { frameTick(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlackDisplayArea)
};
