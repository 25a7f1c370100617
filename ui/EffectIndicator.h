#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The palette of effect types: a two-column grid of coloured swatches. A press highlights an
    entry and tells the editor; a drag from an entry carries "effect:<type>" to the workspace. */
class EffectIndicator final : public juce::Component
{
public:
    struct EffectInfo
    {
        juce::String name;
        juce::Colour colour;
        int type = 0;
    };

    EffectIndicator();
    ~EffectIndicator() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Height that shows every row: header, rows at the item pitch and the margins. */
    int getPreferredHeight() const;

    /** Index of the entry whose hit cell holds the point, or -1. */
    int getIndexAt (juce::Point<int> position) const;

    std::function<void (int index)> onEffectSelected;
    std::vector<EffectInfo> effects;
    int selectedIndex = 0;
    int itemHeight = 28;

private:
    struct Geometry
    {
        int headerHeight = 0;
        int itemWidth = 0;
        int swatchWidth = 0;
        int gap = 0;
        int textWidth = 0;
    };

    Geometry getGeometry() const;
    void paintEntry (juce::Graphics&, const Geometry&, int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectIndicator)
};
