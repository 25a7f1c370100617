/*
 * Tests EffectComponent, the per-effect panel, against a real AudioPluginAudioProcessor and its
 * apvts. A table of each effect type's expected knobs, choosers and toggles drives a check that
 * every control and its parameter follow each other in both directions. Further case tables check
 * which controls the governing parameters (sync, musical, type) show or hide, and the exact layout
 * at given sizes. They also cover colours and look-and-feel, coverage callbacks, default chooser
 * selections, panels with no slot, teardown while messages are queued, and PNG snapshots. The
 * helpers find controls by dynamic_cast over direct children in child order, so every "combo N"
 * and list position in the tables depends on the order in which the panel adds its children. Where
 * the starting state matters, parameters are set before the panel is constructed.
 */
#include "processor/PluginProcessor.h"
#include "TestHelpers.h"
#include "ui/EffectComponent.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace
{
using Type = EffectComponent::EffectType;

// Expected contents of one type's panel. Each vector is in the order the panel holds them: sliders
// against panel.sliders, comboBoxes against ComboBox children, and buttons against TextButton
// children.
struct PanelContents
{
    Type type;
    std::vector<std::pair<juce::String, juce::String>> sliders; // suffix, caption
    // Each suffix is appended to the slot prefix to form the full parameter ID, as with the slider
    // and button suffixes.
    std::vector<juce::String> comboBoxes;                       // bound suffixes
    std::vector<std::pair<juce::String, juce::String>> buttons; // suffix, text
};

// Builds the table once, as a function-local static, covering 13 effect types. Every slider list
// ends with "pan", which the visibility test relies on when it checks that the last knob is Pan.
const std::vector<PanelContents>& allPanels()
{
    static const std::vector<PanelContents> panels{
        {Type::Distortion,
         {{"drive", "Drive"},
          {"cutoff", "CutOff"},
          {"resonance", "Res"},
          {"mix", "Mix"},
          {"tone", "Tone"},
          {"pan", "Pan"}},
         {"mode"},
         {}},
        {Type::Reverb,
         {{"room", "Size"}, {"damping", "Damping"}, {"wet", "Wet"}, {"dry", "Dry"}, {"tone", "Tone"}, {"pan", "Pan"}},
         {},
         {}},
        {Type::Delay,
         {{"time", "Delay"}, {"feedback", "FeedB"}, {"mix", "Mix"}, {"tone", "Tone"}, {"pan", "Pan"}},
         {"syncNoteUnit"},
         {{"sync", "Sync"}}},
        {Type::Chorus,
         {{"rate", "Rate (Hz)"},
          {"depth", "Depth"},
          {"tone", "Tone"},
          {"feedback", "FBack"},
          {"delay", "Delay"},
          {"pan", "Pan"}},
         {},
         {}},
        {Type::Filter, {{"cutoff", "Cutoff"}, {"resonance", "Q"}, {"pan", "Pan"}}, {"type"}, {}},
        {Type::Compressor,
         {{"threshold", "Thresh"}, {"ratio", "Ratio"}, {"attack", "Attack"}, {"release", "Release"}, {"pan", "Pan"}},
         {},
         {}},
        {Type::PitchShifter,
         {{"pitch", "Pitch Shift"}, {"octave", "Octave"}, {"semi", "Semi"}, {"cent", "Cent"}, {"pan", "Pan"}},
         {},
         {{"musical", "Musical"}}},
        {Type::Decimater,
         {{"cutoff", "CutOff"},
          {"resonance", "Q"},
          {"bitDepth", "Bit"},
          {"sampleRate", "SmpR"},
          {"tone", "Tone"},
          {"pan", "Pan"}},
         {},
         {}},
        {Type::Phasor,
         {{"rate", "Rate"},
          {"depth", "Depth"},
          {"feedback", "FeedB"},
          {"tone", "Tone"},
          {"lfoPhase", "LFPhase"},
          {"pan", "Pan"}},
         {},
         {}},
        {Type::Vibrato,
         {{"rate", "Rate"}, {"depth", "Depth"}, {"mix", "Mix"}, {"pan", "Pan"}},
         {"syncNoteUnit"},
         {{"sync", "Sync"}}},
        {Type::Tremolo,
         {{"rate", "Rate"}, {"depth", "Depth"}, {"pan", "Pan"}},
         {"waveform", "syncNoteUnit"},
         {{"sync", "Sync"}}},
        {Type::Repeater,
         {{"repeatNum", "Repeats"},
          {"trigerInterval", "Trigger"},
          {"note", "Note"},
          {"octave", "Octave"},
          {"cent", "Cent"},
          {"pan", "Pan"}},
         {"syncNoteUnit", "syncTrigertUnit", "type"},
         {{"reverse", "Reverse"}}},
        {Type::RingMod,
         {{"freq", "Freq."},
          {"depth", "Depth"},
          {"note", "Note"},
          {"octave", "Octave"},
          {"cent", "Cent"},
          {"pan", "Pan"}},
         {"waveform"},
         {{"musical", "Musical"}}},
    };
    return panels;
}

// The processor's EffectType runs one above the panel's enum, so the panel type value plus one
// selects the processor type. The same offset indexes effectStringArray for titles elsewhere in
// this file.
juce::String prefixFor (const AudioPluginAudioProcessor& processor, Type type, int slot)
{
    return processor.getSlotParameterPrefix ((AudioPluginAudioProcessor::EffectType) ((int)type + 1), slot);
}

// Looks only at direct children, in child order. A Slider or Label nested inside a ParameterSlider
// is therefore found only when that ParameterSlider is passed as the parent.
template <typename ComponentType> std::vector<ComponentType*> childrenOfType (juce::Component& parent)
{
    std::vector<ComponentType*> found;
    for (auto* child : parent.getChildren())
        if (auto* c = dynamic_cast<ComponentType*> (child))
            found.push_back (c);
    return found;
}

// The count check is non-fatal, so the test keeps running on a mismatch and this returns the first
// match.
template <typename ComponentType> ComponentType& onlyChildOfType (juce::Component& parent)
{
    auto found = childrenOfType<ComponentType> (parent);
    EXPECT_EQ (found.size(), 1u);
    return *found.front();
}

// A ParameterSlider is expected to hold exactly one juce::Slider child, the knob the user turns.
juce::Slider& knobOf (ParameterSlider& s)
{
    return onlyChildOfType<juce::Slider> (s);
}
// The caption is the text of the ParameterSlider's single Label child.
juce::String captionOf (ParameterSlider& s)
{
    return onlyChildOfType<juce::Label> (s).getText();
}

/** The two row sliders: coverage, then volume. */
std::vector<ModernCoverageSlider*> rowSliders (EffectComponent& panel)
{
    // Relies on the panel adding the coverage slider before the volume slider.
    return childrenOfType<ModernCoverageSlider> (panel);
}

// Returns the first direct Label child whose text matches exactly, or nullptr. It locates the
// title, the Volume and Coverage labels and the unit labels.
juce::Label* labelNamed (EffectComponent& panel, const juce::String& text)
{
    for (auto* label : childrenOfType<juce::Label> (panel))
        if (label->getText() == text)
            return label;
    return nullptr;
}

// Takes a value in the parameter's real units and normalises it through the parameter's own range.
// Setting it with host notification lets attachments and listeners react as they would to an
// automation change. On a missing ID, the ASSERT returns from this helper only, and the calling
// test continues.
void setParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float realValue)
{
    auto* parameter = apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

/** What a panel shows of its own controls: knob captions, chooser positions, toggle texts and unit labels. */
std::set<juce::String> visiblePerTypeControls (EffectComponent& panel)
{
    std::set<juce::String> shown;
    for (auto& s : panel.sliders)
        if (s->isVisible())
            shown.insert (captionOf (*s));

    // Boxes are named by their position among all ComboBox children, hidden ones included. This
    // keeps "combo 1" meaning the same box whether or not "combo 0" is shown.
    const auto boxes = childrenOfType<juce::ComboBox> (panel);
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i]->isVisible())
            shown.insert ("combo " + juce::String ((int)i));

    for (auto* button : childrenOfType<juce::TextButton> (panel))
        if (button->isVisible())
            shown.insert (button->getButtonText());

    // Only these two unit labels are collected. The title, Volume and Coverage labels are always
    // present and would add nothing to the per-type comparison.
    for (const auto* text : {"Beat Unit", "Trigger Unit"})
        if (auto* label = labelNamed (panel, text); label != nullptr && label->isVisible())
            shown.insert (text);

    return shown;
}

/** Clicks a button as a user would, and waits for the click, which comes through the message loop. */
void click (juce::Button& button)
{
    // triggerClick posts the click rather than running it at once, so pending messages must be
    // pumped before the click's effect can be checked.
    button.triggerClick();
    ASSERT_TRUE (testing_helpers::deliverPostedMessages()) << "the click never arrived";
}

/** True when the visible knobs fill consecutive grid cells in list order, with no hole left by a hidden one. */
bool knobsArePacked (EffectComponent& panel)
{
    // Collects the visible knobs' bounds in panel.sliders order, skipping hidden ones.
    std::vector<juce::Rectangle<int>> cells;
    for (auto& s : panel.sliders)
        if (s->isVisible())
            cells.push_back (s->getBounds());

    // No cell may lie left of or above the first one, so the first visible knob must hold the
    // top-left cell.
    for (const auto& cell : cells)
        if (cell.getX() < cells.front().getX() || cell.getY() < cells.front().getY())
            return false;

    for (size_t i = 1; i < cells.size(); ++i)
    {
        const auto& a = cells[i - 1];
        const auto& b = cells[i];
        // The next cell in a row starts 5 pixels after the previous right edge. In the Reverb
        // layout case, knob 0 at x 6, width 60, places the next cell at x 71.
        const auto nextInRow = b.getY() == a.getY() && b.getX() == a.getRight() + 5;
        // A new row starts 2 pixels below the previous bottom, back at the first column. Reverb's
        // knob 0 at y 88, height 89, puts the second row at y 179, matching knob 5 at (71, 179).
        const auto nextRow = b.getY() == a.getBottom() + 2 && b.getX() == cells.front().getX();
        if (!nextInRow && !nextRow)
            return false;
    }

    // An empty panel counts as not packed, while a single visible knob counts as packed.
    return !cells.empty();
}

// Counts value changes on one parameter, to prove that building a panel never writes the stored
// choice.
class CountingListener final : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}
    int changes = 0;
};
} // namespace

//==============================================================================
TEST (EffectComponent, EveryControlOfEveryTypeAndSlotIsBoundBothWays)
{
    // Every type in the table is checked in slots 0 to 2, with a fresh processor each time so that
    // no earlier write leaks into the next case.
    for (const auto& contents : allPanels())
    {
        for (int slot = 0; slot < 3; ++slot)
        {
            AudioPluginAudioProcessor processor;
            auto& apvts = processor.apvts;
            const auto prefix = prefixFor (processor, contents.type, slot);
            ASSERT_TRUE (prefix.isNotEmpty());
            EffectComponent panel (apvts, contents.type, prefix);
            // This 230 x 296 size recurs in most tests as an ordinary panel size.
            panel.setSize (230, 296);
            const auto where = prefix + " (" + effectStringArray[(int)contents.type + 1] + ")";

            // The title is the Label whose text is the type's name from effectStringArray.
            EXPECT_NE (labelNamed (panel, effectStringArray[(int)contents.type + 1]), nullptr) << where;

            // Knobs: caption, parameter, and each side following the other.
            ASSERT_EQ (panel.sliders.size(), contents.sliders.size()) << where;
            for (size_t i = 0; i < contents.sliders.size(); ++i)
            {
                const auto& [suffix, caption] = contents.sliders[i];
                auto* parameter = apvts.getParameter (prefix + suffix);
                ASSERT_NE (parameter, nullptr) << where << suffix;
                EXPECT_EQ (captionOf (*panel.sliders[i]), caption) << where << suffix;

                auto& knob = knobOf (*panel.sliders[i]);
                const auto before = parameter->getValue();
                // Moves the knob to whichever of 20% or 80% of its length lies on the far side of
                // the current normalised value, so the parameter must change. Synchronous
                // notification makes the attachment write before the next line.
                knob.setValue (knob.proportionOfLengthToValue (before < 0.5f ? 0.8 : 0.2), juce::sendNotificationSync);
                EXPECT_NE (parameter->getValue(), before) << where << suffix;
                // The comparison is in real units: the parameter's denormalised value must equal
                // the knob's value.
                EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), knob.getValue(), 1.0e-4)
                    << where << suffix;

                // Reverse direction: a host-side change to normalised 0.37 is checked immediately,
                // with no message pumping, so it must reach the knob synchronously on this thread.
                parameter->setValueNotifyingHost (0.37f);
                EXPECT_NEAR (knob.getValue(), parameter->convertFrom0to1 (parameter->getValue()), 1.0e-4)
                    << where << suffix;
            }

            // Choosers list exactly their parameter's choices and follow it both ways.
            auto boxes = childrenOfType<juce::ComboBox> (panel);
            ASSERT_EQ (boxes.size(), contents.comboBoxes.size()) << where;
            for (size_t i = 0; i < boxes.size(); ++i)
            {
                auto* choice =
                    dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (prefix + contents.comboBoxes[i]));
                ASSERT_NE (choice, nullptr) << where << contents.comboBoxes[i];
                // Item IDs are the index plus one, because a ComboBox reserves ID 0 for "nothing
                // selected".
                ASSERT_EQ (boxes[i]->getNumItems(), choice->choices.size()) << where << contents.comboBoxes[i];
                for (int item = 0; item < boxes[i]->getNumItems(); ++item)
                {
                    EXPECT_EQ (boxes[i]->getItemText (item), choice->choices[item]);
                    EXPECT_EQ (boxes[i]->getItemId (item), item + 1);
                }

                // Selecting the last item from the UI must move the parameter to that index.
                // Assigning index 1 to the parameter must then move the box.
                const auto last = boxes[i]->getNumItems() - 1;
                boxes[i]->setSelectedItemIndex (last, juce::sendNotificationSync);
                EXPECT_EQ (choice->getIndex(), last) << where << contents.comboBoxes[i];

                *choice = 1;
                EXPECT_EQ (boxes[i]->getSelectedItemIndex(), 1) << where << contents.comboBoxes[i];
            }

            // Toggles.
            auto toggles = childrenOfType<juce::TextButton> (panel);
            ASSERT_EQ (toggles.size(), contents.buttons.size()) << where;
            for (size_t i = 0; i < toggles.size(); ++i)
            {
                const auto& [suffix, text] = contents.buttons[i];
                auto* parameter = apvts.getParameter (prefix + suffix);
                ASSERT_NE (parameter, nullptr) << where << suffix;
                EXPECT_EQ (toggles[i]->getButtonText(), text);
                EXPECT_EQ (toggles[i]->getName(), text);

                // A normalised value above 0.5 counts as on. A click must flip the parameter from
                // the toggle's starting state.
                const auto wasOn = toggles[i]->getToggleState();
                click (*toggles[i]);
                EXPECT_EQ (parameter->getValue() > 0.5f, !wasOn) << where << suffix;

                // Writing the original state back from the host side must return the toggle to it.
                parameter->setValueNotifyingHost (wasOn ? 1.0f : 0.0f);
                EXPECT_EQ (toggles[i]->getToggleState(), wasOn) << where << suffix;
            }

            // Volume and Coverage rows.
            const auto rows = rowSliders (panel);
            ASSERT_EQ (rows.size(), 2u);
            // Each row is set to 90% of its length, and the parameter's normalised value must land
            // within 0.01 of 0.9. This means the row's scale matches the parameter's
            // normalisation, and the same holds in reverse at 0.25.
            for (const auto& [row, suffix] : {std::pair (rows[0], "coverage"), std::pair (rows[1], "volume")})
            {
                auto* parameter = apvts.getParameter (prefix + suffix);
                ASSERT_NE (parameter, nullptr) << where << suffix;
                row->setValue (row->proportionOfLengthToValue (0.9), juce::sendNotificationSync);
                EXPECT_NEAR (parameter->getValue(), 0.9f, 0.01f) << where << suffix;
                parameter->setValueNotifyingHost (0.25f);
                EXPECT_NEAR (row->valueToProportionOfLength (row->getValue()), 0.25, 0.01) << where << suffix;
            }
        }
    }
}

//==============================================================================
TEST (EffectComponent, GoverningControlsShowWhatTheirStateNeeds)
{
    // One starting state for a type, and the exact set of visiblePerTypeControls it must produce.
    struct Case
    {
        Type type;
        std::vector<std::pair<juce::String, float>> parameters; // suffix, real value, set before the panel opens
        std::set<juce::String> expected;
    };

    // Types with no governing parameter show every knob. Delay with sync on swaps its Delay knob
    // for the note chooser. The RingMod case with no parameters set expects the note knobs, so
    // that state is its starting one. The Repeater's type values 0, 1 and 2 each show a different
    // group of knobs and choosers.
    const Case cases[]{
        {Type::Distortion, {}, {"Drive", "CutOff", "Res", "Mix", "Tone", "Pan", "combo 0"}},
        {Type::Reverb, {}, {"Size", "Damping", "Wet", "Dry", "Tone", "Pan"}},
        {Type::Chorus, {}, {"Rate (Hz)", "Depth", "Tone", "FBack", "Delay", "Pan"}},
        {Type::Filter, {}, {"Cutoff", "Q", "Pan", "combo 0"}},
        {Type::Compressor, {}, {"Thresh", "Ratio", "Attack", "Release", "Pan"}},
        {Type::Decimater, {}, {"CutOff", "Q", "Bit", "SmpR", "Tone", "Pan"}},
        {Type::Phasor, {}, {"Rate", "Depth", "FeedB", "Tone", "LFPhase", "Pan"}},
        {Type::Delay, {{"sync", 0.0f}}, {"Delay", "FeedB", "Mix", "Tone", "Pan", "Sync"}},
        {Type::Delay, {{"sync", 1.0f}}, {"FeedB", "Mix", "Tone", "Pan", "Sync", "combo 0"}},
        {Type::Vibrato, {{"sync", 0.0f}}, {"Rate", "Depth", "Mix", "Pan", "Sync"}},
        {Type::Vibrato, {{"sync", 1.0f}}, {"Depth", "Mix", "Pan", "Sync", "combo 0"}},
        {Type::Tremolo, {{"sync", 0.0f}}, {"Rate", "Depth", "Pan", "Sync", "combo 0"}},
        {Type::Tremolo, {{"sync", 1.0f}}, {"Depth", "Pan", "Sync", "combo 0", "combo 1"}},
        {Type::PitchShifter, {{"musical", 0.0f}}, {"Pitch Shift", "Pan", "Musical"}},
        {Type::PitchShifter, {{"musical", 1.0f}}, {"Octave", "Semi", "Cent", "Pan", "Musical"}},
        {Type::RingMod, {}, {"Depth", "Note", "Octave", "Cent", "Pan", "Musical", "combo 0"}},
        {Type::RingMod, {{"musical", 0.0f}}, {"Freq.", "Depth", "Pan", "Musical", "combo 0"}},
        {Type::Repeater, {{"type", 0.0f}}, {"Reverse", "Repeats", "Trigger", "Pan", "combo 2"}},
        {Type::Repeater,
         {{"type", 1.0f}},
         {"Reverse", "combo 0", "Beat Unit", "combo 1", "Trigger Unit", "Pan", "combo 2"}},
        {Type::Repeater,
         {{"type", 2.0f}},
         {"Reverse", "Note", "Octave", "Cent", "combo 1", "Trigger Unit", "Pan", "combo 2"}},
        // The Repeater's own "sync" parameter governs nothing on its panel.
        {Type::Repeater, {{"type", 0.0f}, {"sync", 1.0f}}, {"Reverse", "Repeats", "Trigger", "Pan", "combo 2"}},
    };

    for (const auto& c : cases)
    {
        AudioPluginAudioProcessor processor;
        const auto prefix = prefixFor (processor, c.type, 1);
        juce::String where = prefix;
        // Parameters are written before the panel exists, so the visibility checked below comes
        // from the state read at construction, not from a later change.
        for (const auto& [suffix, value] : c.parameters)
        {
            setParameter (processor.apvts, prefix + suffix, value);
            where << " " << suffix << "=" << value;
        }

        EffectComponent panel (processor.apvts, c.type, prefix);
        panel.setSize (230, 296);
        EXPECT_EQ (visiblePerTypeControls (panel), c.expected) << where;

        // In every state, both rows and the last knob, Pan, stay visible.
        for (auto* row : rowSliders (panel))
            EXPECT_TRUE (row->isVisible()) << where;
        EXPECT_TRUE (panel.sliders.back()->isVisible()) << where;
        EXPECT_EQ (captionOf (*panel.sliders.back()), "Pan") << where;
    }
}

TEST (EffectComponent, RulesFollowClicksAndChangesFromElsewhere)
{
    struct Change
    {
        // When the suffix is empty, value is unused and the toggle is clicked instead.
        juce::String suffix; // parameter changed from elsewhere; empty: click the panel's toggle
        float value;
        std::set<juce::String> expected;
    };

    struct Case
    {
        Type type;
        std::vector<Change> changes;
    };

    // Changes within a case apply in sequence, each starting from the state the previous one left.
    // Tremolo's first click turns sync on, because its governing parameters start at 0.
    const Case cases[]{
        {Type::Delay,
         {{"sync", 1.0f, {"FeedB", "Mix", "Tone", "Pan", "Sync", "combo 0"}},
          {{}, 0.0f, {"Delay", "FeedB", "Mix", "Tone", "Pan", "Sync"}}}},
        {Type::Vibrato,
         {{"sync", 1.0f, {"Depth", "Mix", "Pan", "Sync", "combo 0"}},
          {"sync", 0.0f, {"Rate", "Depth", "Mix", "Pan", "Sync"}}}},
        {Type::Tremolo,
         {{{}, 0.0f, {"Depth", "Pan", "Sync", "combo 0", "combo 1"}},
          {"sync", 0.0f, {"Rate", "Depth", "Pan", "Sync", "combo 0"}}}},
        {Type::PitchShifter,
         {{{}, 0.0f, {"Octave", "Semi", "Cent", "Pan", "Musical"}},
          {"musical", 0.0f, {"Pitch Shift", "Pan", "Musical"}}}},
        {Type::RingMod,
         {{"musical", 0.0f, {"Freq.", "Depth", "Pan", "Musical", "combo 0"}},
          {{}, 0.0f, {"Depth", "Note", "Octave", "Cent", "Pan", "Musical", "combo 0"}}}},
        {Type::Repeater,
         {{"type", 1.0f, {"Reverse", "combo 0", "Beat Unit", "combo 1", "Trigger Unit", "Pan", "combo 2"}},
          {"sync", 1.0f, {"Reverse", "combo 0", "Beat Unit", "combo 1", "Trigger Unit", "Pan", "combo 2"}},
          {"type", 2.0f, {"Reverse", "Note", "Octave", "Cent", "combo 1", "Trigger Unit", "Pan", "combo 2"}},
          {"type", 0.0f, {"Reverse", "Repeats", "Trigger", "Pan", "combo 2"}}}},
    };

    for (const auto& c : cases)
    {
        AudioPluginAudioProcessor processor;
        const auto prefix = prefixFor (processor, c.type, 2);
        // Any of sync, musical or type that the type has is set to 0 before the panel opens, so
        // each case starts with every rule off.
        for (const auto* governing : {"sync", "musical", "type"})
            if (processor.apvts.getParameter (prefix + governing) != nullptr)
                setParameter (processor.apvts, prefix + governing, 0.0f);

        EffectComponent panel (processor.apvts, c.type, prefix);
        panel.setSize (230, 296);

        for (const auto& change : c.changes)
        {
            if (change.suffix.isEmpty())
            {
                // Each case's panel has exactly one toggle, which this finds and clicks through
                // the message loop.
                click (onlyChildOfType<juce::TextButton> (panel));
            }
            else
            {
                setParameter (processor.apvts, prefix + change.suffix, change.value);
            }

            const auto where = prefix + " after " + (change.suffix.isEmpty() ? "click" : change.suffix);
            EXPECT_EQ (visiblePerTypeControls (panel), change.expected) << where;

            // After each change, the knobs still shown must close up with no empty cell. For
            // example, hiding Delay's knob moves FeedB into the first cell, as the layout test
            // expects.
            EXPECT_TRUE (knobsArePacked (panel)) << where;
        }
    }
}

//==============================================================================
TEST (EffectComponent, LaysOutRowsAndKnobGridForItsSize)
{
    using R = juce::Rectangle<int>;

    // Starting parameters and a panel size, with expected bounds for chosen knobs by list index
    // and for other controls by name.
    struct Case
    {
        Type type;
        std::vector<std::pair<juce::String, float>> parameters;
        int width, height;
        std::vector<std::pair<int, R>> knobs;           // position in the list, bounds
        std::vector<std::pair<juce::String, R>> others; // "combo N", a toggle's text or a label's text
    };

    const Case cases[]{
        // Working area 250 wide: four columns of the minimum 60, two rows of 89, centred 2 left of the area.
        {Type::Reverb, {}, 266, 300, {{0, {6, 88, 60, 89}}, {3, {201, 88, 60, 89}}, {5, {71, 179, 60, 89}}}, {}},
        // Working area 120: two columns of 60 reach 2 past the area on the left, 3 on the right.
        {Type::PitchShifter,
         {{"musical", 0.0f}},
         136,
         300,
         {{0, {6, 118, 60, 120}}, {4, {71, 118, 60, 120}}},
         {{"Musical", {32, 88, 76, 24}}}},
        {Type::RingMod,
         {{"musical", 0.0f}},
         266,
         400,
         {{0, {8, 118, 80, 120}}, {1, {93, 118, 80, 120}}, {5, {178, 118, 80, 120}}},
         {{"combo 0", {17, 88, 90, 24}}, {"Musical", {117, 88, 90, 24}}}},
        {Type::Tremolo,
         {{"sync", 0.0f}},
         216,
         400,
         {{0, {8, 148, 63, 120}}, {2, {144, 148, 63, 120}}},
         {{"combo 0", {32, 88, 156, 24}}, {"Sync", {10, 118, 76, 24}}, {"combo 1", {90, 118, 116, 24}}}},
        {Type::Distortion,
         {},
         216,
         400,
         {{0, {8, 118, 63, 120}}, {3, {8, 240, 63, 120}}},
         {{"combo 0", {22, 88, 176, 24}}}},
        {Type::Filter, {}, 216, 400, {{0, {8, 118, 63, 120}}}, {{"combo 0", {22, 88, 176, 24}}}},
        {Type::Delay,
         {{"sync", 1.0f}},
         216,
         400,
         {{1, {8, 118, 63, 120}}, {3, {144, 118, 63, 120}}, {4, {8, 240, 63, 120}}},
         {{"Sync", {10, 88, 76, 24}}, {"combo 0", {90, 88, 116, 24}}}},
        // The unit choosers sit one knob height below the Repeater row, without a gap after that row.
        {Type::Repeater,
         {{"type", 1.0f}},
         216,
         400,
         {{5, {48, 112, 120, 120}}},
         {{"combo 2", {13, 88, 90, 24}},
          {"Reverse", {113, 88, 90, 24}},
          {"Beat Unit", {13, 232, 90, 25}},
          {"combo 0", {13, 257, 90, 25}},
          {"Trigger Unit", {113, 232, 90, 25}},
          {"combo 1", {113, 257, 90, 25}}}},
        // Narrower than one column: a single column of 60, cells never lower than 40.
        {Type::Reverb, {}, 60, 300, {{0, {0, 88, 60, 40}}, {2, {0, 172, 60, 40}}}, {}},
    };

    for (const auto& c : cases)
    {
        AudioPluginAudioProcessor processor;
        const auto prefix = prefixFor (processor, c.type, 0);
        for (const auto& [suffix, value] : c.parameters)
            setParameter (processor.apvts, prefix + suffix, value);

        EffectComponent panel (processor.apvts, c.type, prefix);
        panel.setSize (c.width, c.height);
        const auto where = prefix + " " + juce::String (c.width) + "x" + juce::String (c.height);

        // Knob positions index panel.sliders including hidden knobs, so position 1 in the synced
        // Delay case is FeedB.
        for (const auto& [position, bounds] : c.knobs)
            EXPECT_EQ (panel.sliders[(size_t)position]->getBounds(), bounds) << where << " knob " << position;

        const auto boxes = childrenOfType<juce::ComboBox> (panel);
        for (const auto& [name, bounds] : c.others)
        {
            juce::Component* control = nullptr;
            // "combo N" picks the N-th ComboBox child. Any other name is first tried as a label's
            // text and otherwise taken as the panel's only toggle.
            if (name.startsWith ("combo "))
                control = boxes[(size_t)name.getTrailingIntValue()];
            else if (auto* label = labelNamed (panel, name))
                control = label;
            else
                control = &onlyChildOfType<juce::TextButton> (panel);

            EXPECT_EQ (control->getBounds(), bounds) << where << " " << name;
        }

        // Both rows: the label column is measured on "Coverage" for both, the sliders end 6 before the right edge.
        const auto rows = rowSliders (panel);
        // The working area is the width less 16, 8 on each side. The title centre at 8 + areaWidth
        // / 2 relies on that.
        const auto areaWidth = c.width - 16;
        // Comparing with width zeroed requires the volume row to share the coverage row's x, at y
        // 32 and 22 high, whatever its width.
        EXPECT_EQ (rows[1]->getBounds().withWidth (0), R (rows[0]->getX(), 32, 0, 22)) << where;
        EXPECT_EQ (rows[0]->getY(), 62) << where;
        // The coverage row ends at areaWidth + 6, which is width - 10, unless its x already lies
        // beyond that. In that case its width collapses to zero, since the right edge is never
        // left of x.
        EXPECT_EQ (rows[0]->getRight(), juce::jmax (areaWidth + 6, rows[0]->getX())) << where;
        // Both labels start at x 10 and end 4 pixels before the slider's x, because the width is
        // sliderX - 14. They are 30 high, at y 28 and y 58.
        EXPECT_EQ (labelNamed (panel, "Volume")->getBounds(), R (10, 28, rows[0]->getX() - 14, 30)) << where;
        EXPECT_EQ (labelNamed (panel, "Coverage")->getBounds(), R (10, 58, rows[0]->getX() - 14, 30)) << where;

        // The title is centred on the working area, 20 high, at the top.
        const auto& title = *labelNamed (panel, effectStringArray[(int)c.type + 1]);
        EXPECT_EQ (title.getY(), 8) << where;
        EXPECT_EQ (title.getHeight(), 20) << where;
        // A tolerance of one pixel allows for rounding when centring.
        EXPECT_NEAR (title.getBounds().getCentreX(), 8 + areaWidth / 2, 1) << where;
    }
}

// Shrinking the panel to tiny sizes must keep the title at 20 high and never give any child a
// negative size.
TEST (EffectComponent, TinyPanelsKeepTitleHeightAndNeverInvertSizes)
{
    AudioPluginAudioProcessor processor;
    EffectComponent panel (processor.apvts, Type::Repeater, prefixFor (processor, Type::Repeater, 0));

    for (const auto& size : {juce::Point<int> (0, 0), juce::Point<int> (10, 20), juce::Point<int> (40, 30)})
    {
        panel.setSize (size.x, size.y);
        const auto& title = *labelNamed (panel, "Repeater");
        // The title's usable height is clamped to 0..20. Height 30 gives 14 and y = 8 - 3 = 5;
        // height 20 gives 4 and y = 0; height 0 gives 0 and y = -2.
        const auto titleHeight = juce::jmin (juce::jmax (size.y - 16, 0), 20);
        EXPECT_EQ (title.getHeight(), 20);
        EXPECT_EQ (title.getY(), 8 - (20 - titleHeight) / 2);

        for (auto* child : panel.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
    }
}

// Before the first layout the button reads black; once laid out it carries the panel's colour.
TEST (EffectComponent, ButtonsGetTheirDarkColourBackOnEveryLayout)
{
    AudioPluginAudioProcessor processor;
    const auto prefix = prefixFor (processor, Type::Delay, 0);
    EffectComponent panel (processor.apvts, Type::Delay, prefix);
    auto& sync = onlyChildOfType<juce::TextButton> (panel);

    EXPECT_EQ (sync.findColour (juce::TextButton::buttonColourId), juce::Colours::black);
    panel.setSize (230, 296);
    EXPECT_EQ (sync.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff161616));

    // Overriding both colours with red and then clicking must leave the panel's colours back in
    // place, so the click's layout reapplies all four button colours.
    sync.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    sync.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    click (sync);
    EXPECT_EQ (sync.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff161616));
    EXPECT_EQ (sync.findColour (juce::TextButton::textColourOffId), juce::Colours::thistle);
    EXPECT_EQ (sync.findColour (juce::TextButton::buttonOnColourId), juce::Colours::orange);
    EXPECT_EQ (sync.findColour (juce::TextButton::textColourOnId), juce::Colours::black);
}

//==============================================================================
TEST (EffectComponent, CoverageChangesAreReportedAndVolumeChangesAreNot)
{
    // A unique_ptr holds the panel so it can be built before the callback is attached.
    AudioPluginAudioProcessor processor;
    const auto prefix = prefixFor (processor, Type::Chorus, 2);
    auto panel = std::make_unique<EffectComponent> (processor.apvts, Type::Chorus, prefix);
    int calls = 0;
    // The callback must fire once per coverage change, whether that change comes from the host
    // side or from the slider. Volume changes must not fire it.
    panel->onCoverageChanged = [&calls] { ++calls; };

    const auto rows = rowSliders (*panel);
    auto& coverage = *rows[0];
    auto& volume = *rows[1];

    setParameter (processor.apvts, prefix + "coverage", 0.6f);
    EXPECT_EQ (calls, 1);
    coverage.setValue (0.2, juce::sendNotificationSync);
    EXPECT_EQ (calls, 2);
    // The volume row is moved from both sides too, but the count must stay at 2.
    setParameter (processor.apvts, prefix + "volume", -3.0f);
    volume.setValue (-12.0, juce::sendNotificationSync);
    EXPECT_EQ (calls, 2);
    // The raw values show that both slider writes reached apvts in real units.
    EXPECT_NEAR (processor.apvts.getRawParameterValue (prefix + "coverage")->load(), 0.2f, 1.0e-6f);
    EXPECT_NEAR (processor.apvts.getRawParameterValue (prefix + "volume")->load(), -12.0f, 1.0e-4f);
}

TEST (EffectComponent, DefaultSelectionsNeverOverwriteTheStoredChoice)
{
    // The stored choice and the text the box must show, with boxPosition as the box's index among
    // the panel's ComboBox children.
    struct Case
    {
        Type type;
        juce::String suffix;
        int storedIndex;
        juce::String shownText;
        int boxPosition;
    };

    const Case cases[]{
        {Type::Distortion, "mode", 3, "Hard Clip", 0}, {Type::Filter, "type", 2, "Band Pass", 0},
        {Type::Delay, "syncNoteUnit", 4, "2n", 0},     {Type::RingMod, "waveform", 3, "InSaw", 0},
        {Type::Tremolo, "waveform", 4, "SawDown", 0},  {Type::Repeater, "syncTrigertUnit", 0, "1nd", 1},
    };

    for (const auto& c : cases)
    {
        AudioPluginAudioProcessor processor;
        const auto prefix = prefixFor (processor, c.type, 0);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (prefix + c.suffix));
        ASSERT_NE (choice, nullptr) << prefix << c.suffix;
        *choice = c.storedIndex;

        CountingListener listener;
        choice->addListener (&listener);
        {
            // The panel lives only inside this scope, so anything it writes during construction or
            // while messages are pumped happens before the listener is removed.
            EffectComponent panel (processor.apvts, c.type, prefix);
            auto* box = childrenOfType<juce::ComboBox> (panel)[(size_t)c.boxPosition];
            EXPECT_EQ (box->getText(), c.shownText) << prefix << c.suffix;
            // Pumping messages delivers any notification queued by the box's initial selection.
            // The box must still show the stored choice after that.
            EXPECT_TRUE (testing_helpers::deliverPostedMessages()) << "the default selection's notification";
            EXPECT_EQ (box->getText(), c.shownText) << prefix << c.suffix;
        }
        choice->removeListener (&listener);

        // The unchanged index and zero counted changes show that neither construction nor the
        // pumped messages wrote the parameter.
        EXPECT_EQ (choice->getIndex(), c.storedIndex) << prefix << c.suffix;
        EXPECT_EQ (listener.changes, 0) << prefix << c.suffix;
    }
}

TEST (EffectComponent, PanelWithoutASlotStaysUnboundAndStartsWithRulesOff)
{
    AudioPluginAudioProcessor processor;
    // Each case holds the visible set expected when the panel has no prefix, so governing
    // parameters can't be read and their rules stay off.
    const struct
    {
        Type type;
        std::set<juce::String> expected;
    } cases[]{
        {Type::Delay, {"Delay", "FeedB", "Mix", "Tone", "Pan", "Sync"}},
        {Type::RingMod, {"Freq.", "Depth", "Pan", "Musical", "combo 0"}},
        {Type::PitchShifter, {"Pitch Shift", "Pan", "Musical"}},
        {Type::Repeater, {"Reverse", "Pan", "combo 2"}},
    };

    for (const auto& c : cases)
    {
        // An empty prefix means no control is bound to a parameter.
        EffectComponent panel (processor.apvts, c.type, {});
        panel.setSize (230, 296);
        EXPECT_EQ (visiblePerTypeControls (panel), c.expected) << (int)c.type;

        // Moving an unbound control reaches no parameter and breaks nothing.
        knobOf (*panel.sliders.front()).setValue (3.0, juce::sendNotificationSync);
        rowSliders (panel)[0]->setValue (0.7, juce::sendNotificationSync);
    }
}

//==============================================================================
TEST (EffectComponent, DestroyedCleanlyWhileUpdatesArePending)
{
    // One processor is shared across all types, so parameter changes persist between iterations.
    AudioPluginAudioProcessor processor;

    for (const auto& contents : allPanels())
    {
        const auto prefix = prefixFor (processor, contents.type, 0);

        // Panel destroyed inside its parent, with a default selection and a parameter update from another
        // thread still queued.
        {
            juce::Component parent;
            auto panel = std::make_unique<EffectComponent> (processor.apvts, contents.type, prefix);
            parent.addAndMakeVisible (*panel);
            panel->setBounds (0, 0, 230, 296);

            // The parameter is set from another thread, so the panel's update must go through the
            // message queue. join() ensures the change is queued before the panel is destroyed.
            std::thread ([&] { setParameter (processor.apvts, prefix + "pan", 0.5f); }).join();
            panel.reset();
        }
        // Delivering the queued update after the panel is gone must succeed.
        ASSERT_TRUE (testing_helpers::deliverPostedMessages());

        // Parent destroyed first; the panel goes afterwards on its own.
        {
            // The parent is destroyed first, which detaches the panel, as Component's destructor
            // removes its children without deleting them. The panel is then destroyed on its own.
            auto panel = std::make_unique<EffectComponent> (processor.apvts, contents.type, prefix);
            {
                juce::Component parent;
                parent.addAndMakeVisible (*panel);
            }
            EXPECT_EQ (panel->getParentComponent(), nullptr);
        }
        ASSERT_TRUE (testing_helpers::deliverPostedMessages());

        // With no panel left, one more cross-thread change must still deliver cleanly.
        std::thread ([&] { setParameter (processor.apvts, prefix + "pan", -0.5f); }).join();
        ASSERT_TRUE (testing_helpers::deliverPostedMessages());
    }

    SUCCEED();
}

TEST (EffectComponent, WritesOneImagePerType)
{
    const auto folder = testing_helpers::testOutputFolder();

    for (const auto& contents : allPanels())
    {
        AudioPluginAudioProcessor processor;
        // A '/' in a type name would act as a path separator in the file name, so it is replaced.
        const auto name = effectStringArray[(int)contents.type + 1].replaceCharacter ('/', '-');
        EffectComponent panel (processor.apvts, contents.type, prefixFor (processor, contents.type, 0));
        panel.setSize (230, 296);

        // The snapshot covers the panel's own bounds at scale 1.0.
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        const auto file = folder.getChildFile ("effect-panel-" + name + ".png");
        // The file is deleted first because a FileOutputStream appends to an existing file, which
        // would leave old image data in front of the new one.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
        stream.flush();
        // An image over 1000 bytes shows more than an empty PNG was written.
        EXPECT_GT (file.getSize(), 1000) << file.getFullPathName();

        // Something is drawn: the yellow title at the top.
        bool foundTitleColour = false;
        // Scans the 20-pixel title band from x 8 to 221 for a pixel with strong red and little
        // blue.
        for (int y = 8; y < 28 && !foundTitleColour; ++y)
            for (int x = 8; x < 222 && !foundTitleColour; ++x)
                foundTitleColour = image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getBlue() < 80;
        EXPECT_TRUE (foundTitleColour) << name;
    }
}

TEST (EffectComponent, ChoosersAndRowTogglesWearTheComboLook)
{
    struct Case
    {
        Type type;
        std::vector<bool> comboLooks;
        bool buttonLook;
        std::vector<juce::String> comboTitles;
    };

    // The Repeater's three boxes carry titles "", "syncTrigertUnit" and "Type". Its Reverse toggle
    // is the only toggle without the combo look, and PitchShifter has toggles but no boxes.
    const Case cases[]{
        {Type::Distortion, {true}, false, {""}},
        {Type::Filter, {true}, false, {""}},
        {Type::Delay, {true}, true, {""}},
        {Type::Vibrato, {true}, true, {""}},
        {Type::Tremolo, {true, true}, true, {"", ""}},
        {Type::PitchShifter, {}, true, {}},
        {Type::RingMod, {true}, true, {""}},
        {Type::Repeater, {true, true, true}, false, {"", "syncTrigertUnit", "Type"}},
    };

    // Checks the component's current LookAndFeel by dynamic_cast, so a subclass of
    // ModernComboBoxLookAndFeel also counts.
    const auto wearsComboLook = [] (juce::Component* c)
    { return dynamic_cast<ModernComboBoxLookAndFeel*> (&c->getLookAndFeel()) != nullptr; };

    for (const auto& c : cases)
    {
        AudioPluginAudioProcessor processor;
        const auto prefix = prefixFor (processor, c.type, 0);
        EffectComponent panel (processor.apvts, c.type, prefix);
        panel.setSize (230, 296);

        const auto boxes = childrenOfType<juce::ComboBox> (panel);
        ASSERT_EQ (boxes.size(), c.comboLooks.size()) << prefix;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            EXPECT_EQ (wearsComboLook (boxes[i]), c.comboLooks[i]) << prefix << " combo " << i;
            EXPECT_EQ (boxes[i]->getTitle(), c.comboTitles[i]) << prefix << " combo " << i;
            // Every box must have an empty name, whatever its title.
            EXPECT_TRUE (boxes[i]->getName().isEmpty());
        }

        for (auto* button : childrenOfType<juce::TextButton> (panel))
            EXPECT_EQ (wearsComboLook (button), c.buttonLook) << prefix;

        // No knob may wear the combo look.
        for (auto& knob : panel.sliders)
            EXPECT_FALSE (wearsComboLook (knob.get())) << prefix;
    }
}
